// The drawing window's 3D view on a headless box: the engine's start, the switch by
// the command 7870 and the push of the active TIN.

#include "program/drawing_window/view3d.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/gdi/bmp.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/tests/site_tin.h"
#include "program/services/frame.h"
#include "program/services/progress.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/dx8_engine.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace view3d_test {

// The main window's command 7870 and progress bar, which the view drives.
struct TestFrame : program::Frame {
  TestFrame() : Frame("frmMain") {
    CommandBars1.QuickAccess().Add(platform::CommandType::kButton, 7870);
    program::SetCurrentFrame(this);
    program::SetProgressBar(&PB);
  }
  ~TestFrame() override {
    program::SetProgressBar(nullptr);
    program::SetCurrentFrame(nullptr);
  }
  void Status(std::int32_t index, const std::string& text, bool) override {
    if (index == 2) status = text;
  }
  std::string status;  // what status pane 2 says
  void DrawStatusBar() override {}
  void RefreshLayers() override {}
  std::string ShowLanguageWindow() override { return ""; }
  bool Pressed() const { return CommandBars1.FindControl(7870)->Checked(); }
};

// A host that notes, at each look for Esc, what the status pane says and how far the
// bar is, and presses Esc at the look `esc_at` (1-based; 0 never).
struct LookingHost : platform::ScriptedHost {
  struct Look {
    std::string status;
    double value, max;
    bool shown;
  };
  const TestFrame* frame = nullptr;
  std::vector<Look> looks;
  std::size_t esc_at = 0;
  bool EscKeyDown() override {
    const bool queued = ScriptedHost::EscKeyDown();
    if (frame == nullptr) return queued;
    looks.push_back({frame->status, frame->PB.Value(), frame->PB.Max(), frame->PB.Visible()});
    return queued || looks.size() == esc_at;
  }
};

struct Env {
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  LookingHost host;
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  TestFrame frame;
  platform::HeadlessPictureBox box;
  std::unique_ptr<GrafWindow> graf;

  explicit Env(bool dx_enable, int width = 200, int height = 150) : box(width, height) {
    store.Save(program::kAppKey, "10457", "DxEnable", dx_enable ? "1" : "0");
    SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    graf->PX.Surface(&box);
    graf->Load();
    host.frame = &frame;
  }
  ~Env() {
    graf.reset();
    scene3d::SetPresentWindow(box.hWnd(), nullptr);
    scene3d::Globals().g_dev.reset();
    program::ResetLayers();
  }
  void Execute(int id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
  // A TIN of n triangles in a strip, colour of triangle i from `colour`.
  template <class Colour>
  void ActiveTin(int n, Colour colour) {
    auto tr = std::make_shared<terrain::TriangleMesh>();
    for (int i = 0; i < n; ++i) {
      const double x = i;
      tr->AddTriangle(x, 0, 1, 0, x + 1, 0, 2, 0, x, 1, 3, 0);
      tr->SetColor(i + 1, colour(i + 1));
    }
    Activate(tr);
  }
  void Activate(std::shared_ptr<terrain::TriangleMesh> tr) {
    auto mesh = std::make_shared<workspace::Mesh>();
    mesh->Tr = std::move(tr);
    graf->doc().ActiveMesh = mesh;
  }
  scene3d::Dx8Engine& Engine() { return *graf->view3d().Engine3D(); }
  // Faces over all meshes of the scene.
  std::int64_t Faces() {
    std::int64_t n = 0;
    for (int m = 1; m <= Engine().Mesh_Count(); ++m)
      n += Engine().Mesh_GetObject(static_cast<std::int16_t>(m))->Mesh->GetNumFaces();
    return n;
  }
  // The bounding box of the back buffer's pixels that are not the white background.
  struct Ink {
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    std::set<std::uint32_t> colours;
  };
  Ink Drawn() {
    Ink ink;
    auto& dev = *scene3d::Globals().g_dev;
    for (int y = 0; y < dev.BackBufferHeight(); ++y) {
      for (int x = 0; x < dev.BackBufferWidth(); ++x) {
        const std::uint32_t c = dev.Pixel(x, y) & 0xFFFFFF;
        if (c == 0xFFFFFF) continue;
        ++ink.count;
        ink.colours.insert(c);
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }
};

// Where a point of the pushed site (engine axes: x east, y up, z north, from the
// centre of the site's extents) falls on the view, in pixels from the top left.
struct Spot {
  double x, y;
};
Spot OnView(scene3d::Dx8Engine& e, float x, float y, float z) {
  auto& dev = *scene3d::Globals().g_dev;
  const scene3d::D3DMATRIX m = scene3d::D3DXMatrixMultiply(
      scene3d::D3DXMatrixMultiply(e.Root()->GetMatrix(), dev.GetTransform(scene3d::D3DTS_VIEW)),
      dev.GetTransform(scene3d::D3DTS_PROJECTION));
  const double cx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  const double cy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  const double cw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
  return {(cx / cw + 1) / 2 * dev.BackBufferWidth(), (1 - cy / cw) / 2 * dev.BackBufferHeight()};
}

// The eye's height over the site's centre, in the site's own axes.
double EyeHeight(scene3d::Dx8Engine& e) {
  auto& dev = *scene3d::Globals().g_dev;
  scene3d::D3DMATRIX inv;
  const scene3d::D3DMATRIX wv = scene3d::D3DXMatrixMultiply(e.Root()->GetMatrix(), dev.GetTransform(scene3d::D3DTS_VIEW));
  EXPECT_TRUE(scene3d::D3DXMatrixInverse(inv, nullptr, wv));
  return inv.m[3][1];
}

// The view's first frame after a push sees the site from the south and above, whole
// and large (level with it, the site was a strip a few pixels high), on a view of any
// shape: the site's box as seen fills the view (the site's sphere fitted to the
// narrower angle had inked 11 % of a view twice as wide as high).
TEST(View3DTest, TheFirstFrameSeesTheSiteFromAboveWhole) {
  struct View {
    int width, height;
    double ink;  // the least share of the view inked
  };
  // The sphere had inked about 15 % of the view twice as wide as high.
  for (const View view : {View{320, 200, 0.4}, View{400, 200, 0.35}, View{200, 300, 0.22}})
  for (const double e0 : {0.0, site_tin::kNationalE}) {
    SCOPED_TRACE(e0);
    SCOPED_TRACE(view.width);
    const int w = view.width, h = view.height;
    Env env(true, w, h);
    auto tr = site_tin::SiteTin(60, 20, e0, e0 == 0 ? 0 : site_tin::kNationalN, 8);
    for (int i = 1; i <= tr->TriangleCount(); ++i) tr->SetColor(i, 0x008000);
    env.Activate(tr);
    env.Execute(7830);
    env.Execute(7870);
    const Env::Ink ink = env.Drawn();
    EXPECT_GE(ink.count, view.ink * w * h) << static_cast<double>(ink.count) / (w * h);
    EXPECT_GT(ink.left, 0);
    EXPECT_GT(ink.top, 0);
    EXPECT_LT(ink.right, w - 1);
    EXPECT_LT(ink.bottom, h - 1);
    // As much free on either side (within a few pixels).
    EXPECT_NEAR(ink.left, w - 1 - ink.right, 3);

    // The south edge nearer the eye, so lower on the view, than the north one.
    const float half = 590;
    EXPECT_GT(OnView(env.Engine(), 0, 0, -half).y, OnView(env.Engine(), 0, 0, half).y);
    EXPECT_NEAR(env.graf->view3d().Rise(), kStartRise, 1e-12);
  }
}

// "One colour" shades the relief and keeps its colour: flat ground is neither the
// background's white nor clamped to cream, slopes to and from the light differ. "By
// group" on a survey without groups (its triangles never coloured), or with groups
// given no colour, shades it so too: it was a black silhouette.
TEST(View3DTest, OneColourAndByGroupWithoutGroupsShadeTheRelief) {
  struct Case {
    std::int32_t colouring;
    int groups;  // 0 none, else triangles in that many groups without a colour
  };
  for (const Case c : {Case{5, 0}, Case{6, 0}, Case{6, 2}}) {
  SCOPED_TRACE(c.groups);
  SCOPED_TRACE(c.colouring);
  Env env(true, 320, 200);
  auto tr = site_tin::SiteTin(60, 20, site_tin::kNationalE, site_tin::kNationalN);
  for (int i = 1; c.groups > 0 && i <= tr->TriangleCount(); ++i) tr->SetGroup(i, 1 + i % c.groups);
  env.graf->doc().Panel().Value("ColorTri", base::Variant(c.colouring));
  env.graf->doc().SetTrColors(*tr);
  env.Activate(tr);
  env.Execute(7830);
  env.Execute(7870);
  auto& dev = *scene3d::Globals().g_dev;
  std::vector<int> grey;
  int pale = 0;
  for (int y = 0; y < dev.BackBufferHeight(); ++y) {
    for (int x = 0; x < dev.BackBufferWidth(); ++x) {
      const std::uint32_t c = dev.Pixel(x, y) & 0xFFFFFF;
      if (c == 0xFFFFFF) continue;
      const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
      grey.push_back((299 * r + 587 * g + 114 * b) / 1000);
      if ((r + g + b) / 3 >= 230) ++pale;
      // Green stays the strongest channel.
      EXPECT_GE(g, r);
      EXPECT_GE(g, b);
    }
  }
  ASSERT_GT(grey.size(), 10000u);
  std::sort(grey.begin(), grey.end());
  EXPECT_GE(grey[grey.size() * 9 / 10] - grey[grey.size() / 10], 5);
  EXPECT_LE(pale, static_cast<int>(grey.size() / 10));
  EXPECT_GE(grey[grey.size() / 10], 100);
  }
}

// A drag down raises the eye to straight above and no further, a drag up lowers it to
// the horizon and no further: the site is never seen from below. The same drag turns
// the view and the preview the same way.
TEST(View3DTest, ADragKeepsTheEyeAboveTheSiteAndTurnsAsThePreview) {
  Env env(true, 200, 150);
  auto preview_box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
  env.graf->P3D.Surface(preview_box.get());
  env.graf->preview3d().BoxReady();
  env.graf->P3D.Visible(true);
  const double e0 = site_tin::kNationalE, n0 = site_tin::kNationalN;
  auto tr = site_tin::SiteTin(11, 10, e0, n0);
  env.Activate(tr);
  env.Execute(7840);
  env.Execute(7870);
  scene3d::Dx8Engine& e = env.Engine();
  View3D& view = env.graf->view3d();
  const double distance = std::abs(env.graf->view3d().Vsx().Value());
  env.graf->PX.MouseDown(1, 0, 100, 10);
  for (int y = 60; y <= 410; y += 50) {
    env.graf->PX.MouseMove(1, 0, 100, static_cast<float>(y));
    EXPECT_GT(EyeHeight(e), 0);
  }
  EXPECT_DOUBLE_EQ(view.Rise(), 3.14159265358979323846 / 2);
  EXPECT_NEAR(EyeHeight(e), distance, 1e-3 * distance);
  // Straight above, north is up the view and east to the right: the plan unmirrored.
  EXPECT_LT(OnView(e, 0, 0, 40).y, OnView(e, 0, 0, -40).y);
  EXPECT_GT(OnView(e, 40, 0, 0).x, OnView(e, -40, 0, 0).x);
  for (int y = 360; y >= -290; y -= 50) {
    env.graf->PX.MouseMove(1, 0, 100, static_cast<float>(y));
    EXPECT_GE(EyeHeight(e), -1e-3 * distance);
  }
  env.graf->PX.MouseUp(1, 0, 100, -290);
  EXPECT_EQ(view.Rise(), 0);
  // A drag right from the same height in both views: the south-east corner goes the
  // same way up or down the view.
  env.graf->PX.MouseDown(1, 0, 100, 100);
  env.graf->PX.MouseMove(1, 0, 100, 100 + static_cast<float>(kStartRise / kTurnPerPixel));
  env.graf->PX.MouseUp(1, 0, 100, 100 + static_cast<float>(kStartRise / kTurnPerPixel));
  EXPECT_NEAR(view.Rise(), kStartRise, 1e-6);
  drawing::Daviv3I& v = *env.graf->preview3d().Viewer();
  v.RotAngleX(drawing::Daviv3I::kTiltSide + 61);  // about 35 degrees above the horizon
  v.RotAngleY(0);
  v.DrawScene();
  const int corner = 11;  // the south-east point
  const double preview_before = v.SceneObjectAt(1).Vertex(corner).ScreenY;
  env.graf->P3D.MouseDown(1, 0, 50, 50);
  env.graf->P3D.MouseMove(1, 0, 150, 50);
  const double preview_moved = v.SceneObjectAt(1).Vertex(corner).ScreenY - preview_before;
  ASSERT_NE(preview_moved, 0);
  const Spot before = OnView(e, 50, 0, -50);
  env.graf->PX.MouseDown(1, 0, 50, 50);
  env.graf->PX.MouseMove(1, 0, 150, 50);
  const double view_moved = OnView(e, 50, 0, -50).y - before.y;
  EXPECT_EQ(view_moved > 0, preview_moved > 0) << view_moved << " " << preview_moved;
}

// A TIN past kDragTriangles turns as a stand-in of about that many triangles while the
// mouse drags, and the frame after the release shows every triangle again; the
// stand-in covers the same ground.
TEST(View3DTest, ALargeTinTurnsAsAStandInAndStopsWhole) {
  Env env(true);
  auto tr = site_tin::SiteTin(260, 2, site_tin::kNationalE, site_tin::kNationalN);  // 134,162 triangles
  ASSERT_GT(tr->TriangleCount(), kDragTriangles);
  for (int i = 1; i <= tr->TriangleCount(); ++i) tr->SetColor(i, 0x008000);
  env.Activate(tr);
  env.Execute(7830);
  env.Execute(7870);
  scene3d::Dx8Engine& e = env.Engine();
  View3D& view = env.graf->view3d();
  ASSERT_FALSE(view.DragFrame().empty());
  const std::int64_t stand_in = env.Faces() - tr->TriangleCount();
  EXPECT_LE(stand_in, kDragTriangles);
  EXPECT_GE(stand_in, kDragTriangles * 9 / 10);
  EXPECT_TRUE(e.Frame_Visible(view.WholeFrame()));
  EXPECT_FALSE(e.Frame_Visible(view.DragFrame()));
  env.graf->PX.MouseDown(1, 0, 100, 75);
  EXPECT_FALSE(e.Frame_Visible(view.WholeFrame()));
  EXPECT_TRUE(e.Frame_Visible(view.DragFrame()));
  env.graf->PX.MouseMove(1, 0, 140, 95);
  const int drawn = env.box.RefreshCount();
  const Env::Ink dragged = env.Drawn();
  env.graf->PX.MouseUp(1, 0, 140, 95);
  EXPECT_TRUE(e.Frame_Visible(view.WholeFrame()));
  EXPECT_FALSE(e.Frame_Visible(view.DragFrame()));
  EXPECT_GT(env.box.RefreshCount(), drawn);
  const Env::Ink still = env.Drawn();
  EXPECT_NEAR(dragged.count, still.count, 0.01 * still.count);
  EXPECT_NEAR(dragged.left, still.left, 1);
  EXPECT_NEAR(dragged.bottom, still.bottom, 1);
  // The right button's move shows the stand-in too.
  env.graf->PX.MouseDown(2, 0, 100, 75);
  EXPECT_TRUE(e.Frame_Visible(view.DragFrame()));
  env.graf->PX.MouseUp(2, 0, 100, 75);
  EXPECT_FALSE(e.Frame_Visible(view.DragFrame()));
  // Below the threshold there is no stand-in.
  env.Execute(7870);
  env.ActiveTin(4, [](int) { return 0x00FF00; });
  env.Execute(7870);
  EXPECT_TRUE(view.DragFrame().empty());
  EXPECT_EQ(e.Frame_Count(), 1);
}

// The preview's wireframe, which the view takes, fills the view of a large TIN; the
// stand-in turns solid, else its grid lines left a lattice of background pixels inside
// the site, and the release brings the wireframe back.
TEST(View3DTest, TheStandInHasNoPinholesInWireframe) {
  for (const double e0 : {0.0, site_tin::kNationalE}) {
    SCOPED_TRACE(e0);
    Env env(true, 900, 700);
    auto tr = site_tin::SiteTin(260, 2, e0, e0 == 0 ? 0 : site_tin::kNationalN);
    for (int i = 1; i <= tr->TriangleCount(); ++i) tr->SetColor(i, 0x008000);
    env.Activate(tr);
    env.Execute(7870);
    auto& dev = *scene3d::Globals().g_dev;
    env.Engine().RenderMode(0);  // the preview's first mode
    ASSERT_FALSE(env.graf->view3d().DragFrame().empty());
    // From straight above, a grid cell a few pixels wide.
    env.graf->PX.MouseDown(1, 0, 10, 0);
    env.graf->PX.MouseMove(1, 0, 10, 400);
    const Env::Ink ink = env.Drawn();
    const int x0 = ink.left + 3, x1 = ink.right - 3, y0 = ink.top + 3, y1 = ink.bottom - 3;
    ASSERT_GT(x1 - x0, 400);
    int background = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) background += (dev.Pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(background, 0) << x0 << "-" << x1 << " x " << y0 << "-" << y1;
    env.graf->PX.MouseUp(1, 0, 10, 400);
    EXPECT_EQ(dev.GetRenderState(scene3d::D3DRS_FILLMODE), scene3d::D3DFILL_WIREFRAME);
  }
}

// A release the view never got (the button let go outside it): the next move with no
// button down shows the whole TIN again, in the fill it had.
TEST(View3DTest, AMissedReleaseBringsTheWholeTinBack) {
  Env env(true);
  auto tr = site_tin::SiteTin(260, 2, site_tin::kNationalE, site_tin::kNationalN);
  for (int i = 1; i <= tr->TriangleCount(); ++i) tr->SetColor(i, 0x008000);
  env.Activate(tr);
  env.Execute(7870);
  scene3d::Dx8Engine& e = env.Engine();
  const View3D& view = env.graf->view3d();
  auto& dev = *scene3d::Globals().g_dev;
  e.RenderMode(0);
  const auto fill = dev.GetRenderState(scene3d::D3DRS_FILLMODE);
  env.graf->PX.MouseDown(1, 0, 100, 75);
  env.graf->PX.MouseMove(1, 0, 120, 80);
  ASSERT_TRUE(e.Frame_Visible(view.DragFrame()));
  env.graf->PX.MouseMove(0, 0, 130, 85);
  EXPECT_TRUE(e.Frame_Visible(view.WholeFrame()));
  EXPECT_FALSE(e.Frame_Visible(view.DragFrame()));
  EXPECT_EQ(dev.GetRenderState(scene3d::D3DRS_FILLMODE), fill);
}

// The stand-in's triangles are wound as the whole TIN's, so the same side of the ground
// faces up: wound the other way, it showed its back faces while turning.
TEST(View3DTest, TheStandInIsWoundAsTheWholeTin) {
  Env env(true);
  auto tr = site_tin::SiteTin(260, 2, site_tin::kNationalE, site_tin::kNationalN);
  env.Activate(tr);
  env.Execute(7870);
  scene3d::Dx8Engine& e = env.Engine();
  const View3D& view = env.graf->view3d();
  ASSERT_FALSE(view.DragFrame().empty());
  // The sign of the up component (the engine's Y) of each face's normal, by frame.
  std::map<std::string, std::set<int>> signs;
  for (int m = 1; m <= e.Mesh_Count(); ++m) {
    const std::string name = e.Mesh_GetObject(static_cast<std::int16_t>(m))->ObjectName;
    e.Mesh_ExposeData(name);
    const std::string frame = e.Mesh_GetParentFrame(name);
    const std::int32_t faces = e.Mesh_GetNumFaces(name);
    for (std::int32_t f = 1; f <= faces; f += 97) {
      std::int32_t k[3] = {};
      e.Mesh_GetFaceT(name, f, k[0], k[1], k[2]);
      float v[3][3] = {};
      for (int j = 0; j < 3; ++j) e.Mesh_GetVertex(name, k[j], v[j][0], v[j][1], v[j][2]);
      const double ux = v[1][0] - v[0][0], uz = v[1][2] - v[0][2];
      const double wx = v[2][0] - v[0][0], wz = v[2][2] - v[0][2];
      const double up = uz * wx - ux * wz;
      if (up != 0) signs[frame].insert(up > 0 ? 1 : -1);
    }
  }
  ASSERT_EQ(signs[view.WholeFrame()].size(), 1u);
  ASSERT_EQ(signs[view.DragFrame()].size(), 1u);
  EXPECT_EQ(*signs[view.DragFrame()].begin(), *signs[view.WholeFrame()].begin());
}

// Triangles of one colour whose groups carry different textures go into different
// meshes; texture names that differ only in case are one texture.
TEST(View3DTest, OneColourWithTwoTexturesMakesTwoMeshes) {
  Env env(true);
  auto tr = std::make_shared<terrain::TriangleMesh>();
  for (int i = 0; i < 6; ++i) {
    tr->AddTriangle(i, 0, 1, 0, i + 1, 0, 2, 0, i, 1, 3, 0);
    tr->SetColor(i + 1, 0x00FF00);
    tr->SetGroup(i + 1, i % 3 + 1);
  }
  tr->SetClassProperty("K1-Texture", base::Variant(std::string("rock.bmp")));
  tr->SetClassProperty("K2-Texture", base::Variant(std::string("grass.bmp")));
  tr->SetClassProperty("K3-Texture", base::Variant(std::string("ROCK.BMP")));
  env.Activate(tr);
  env.Execute(7870);
  ASSERT_EQ(env.Engine().Mesh_Count(), 2);
  std::multiset<std::uint32_t> faces;
  for (int m = 1; m <= 2; ++m) faces.insert(env.Engine().Mesh_GetObject(static_cast<std::int16_t>(m))->Mesh->GetNumFaces());
  EXPECT_EQ(faces, (std::multiset<std::uint32_t>{2, 4}));
}

// The sun turns with the site: flat ground keeps its shade whichever way the eye looks
// (fixed to the eye, it darkened as the eye rose or turned).
TEST(View3DTest, FlatGroundKeepsItsShadeAsTheEyeTurns) {
  Env env(true);
  auto tr = std::make_shared<terrain::TriangleMesh>();
  const double e0 = site_tin::kNationalE, n0 = site_tin::kNationalN;
  tr->AddPoint(e0, n0, 50);
  tr->AddPoint(e0 + 100, n0 + 100, 50);
  tr->AddTriangle(e0, n0, 50, 0, e0 + 100, n0, 50, 0, e0 + 100, n0 + 100, 50, 0);
  tr->AddTriangle(e0, n0, 50, 0, e0 + 100, n0 + 100, 50, 0, e0, n0 + 100, 50, 0);
  for (int i = 1; i <= 2; ++i) tr->SetColor(i, 0x00C000);
  env.Activate(tr);
  env.Execute(7830);
  env.Execute(7870);
  auto& dev = *scene3d::Globals().g_dev;
  auto centre = [&] { return dev.Pixel(dev.BackBufferWidth() / 2, dev.BackBufferHeight() / 2) & 0xFFFFFF; };
  const std::uint32_t first = centre();
  ASSERT_NE(first, 0xFFFFFFu);
  env.graf->PX.MouseDown(1, 0, 100, 20);
  env.graf->PX.MouseMove(1, 0, 160, 130);
  env.graf->PX.MouseUp(1, 0, 160, 130);
  EXPECT_GT(env.graf->view3d().Rise(), kStartRise);
  EXPECT_EQ(centre(), first);
}

// "Direct3D view not available" said nothing of what turns it on: the pane names the
// setting, where it is and that it takes a restart; once it is on, only the restart.
TEST(View3DTest, WithoutDxEnableThereIsNoEngineAnd7870OnlyTellsSo) {
  struct NumberedTexts {
    NumberedTexts() { program::LanguageDebug = true; }
    ~NumberedTexts() { program::LanguageDebug = false; }
  } numbered;
  Env env(false);
  std::vector<std::string> panes;
  env.graf->OnStatus = [&panes](std::int32_t idx, const std::string& text, bool) {
    panes.push_back(std::to_string(idx) + ":" + text);
  };
  EXPECT_EQ(env.graf->view3d().Engine3D(), nullptr);
  EXPECT_FALSE(env.graf->Direct3DReady);
  env.Execute(7870);
  EXPECT_FALSE(env.graf->PX.Visible());
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0],
            "2:10764-Direct3D view not available: 11966-turn on the setting \"10447-Direct3D view at start\" "
            "(10457-General) 11967-in the settings panel and start the program again.");
  env.graf->doc().Panel().Value("DxEnable", base::Variant(true));
  env.Execute(7870);
  EXPECT_FALSE(env.graf->PX.Visible());
  ASSERT_EQ(panes.size(), 2u);
  EXPECT_EQ(panes[1],
            "2:10764-Direct3D view not available: 11968-the setting \"10447-Direct3D view at start\" "
            "11969-takes effect when the program starts again.");
}

// Triangles of one colour share meshes however they are spread over the TIN, a mesh
// holding at most 31,902 indices: the green ones before and after the red one go into
// two full-size pieces, not three.
TEST(View3DTest, PushOfTheActiveTinGroupsItsTrianglesByColour) {
  Env env(true);
  ASSERT_TRUE(env.graf->Direct3DReady);
  constexpr int kTriangles = 12000;
  env.ActiveTin(kTriangles, [](int i) { return i == 2 ? 0x0000FF : 0x00FF00; });
  env.Execute(7870);
  EXPECT_TRUE(env.graf->PX.Visible());
  EXPECT_TRUE(env.graf->Timer3.Enabled());
  scene3d::Dx8Engine& e = *env.graf->view3d().Engine3D();
  ASSERT_EQ(e.Frame_Count(), 1);
  EXPECT_EQ(e.Frame_Name(1).substr(0, 2), "F-");
  // Green [1, 3 … 10635] (31,902 indices), green [10636 … 12000], red [2].
  ASSERT_EQ(e.Mesh_Count(), 3);
  const int faces[] = {10634, kTriangles - 1 - 10634, 1};
  for (int m = 1; m <= 3; ++m) {
    const auto mesh = e.Mesh_GetObject(static_cast<std::int16_t>(m));
    EXPECT_EQ(mesh->ObjectName.substr(0, 2), "M-");
    EXPECT_EQ(mesh->Mesh->GetNumFaces(), static_cast<std::uint32_t>(faces[m - 1])) << m;
  }
  // Host red (0x0000FF) reaches the material as red, shaded down so that the ambient
  // and the sun together do not clamp it.
  const auto red = e.Mesh_GetObject(3)->GetMaterial(0);
  EXPECT_NEAR(red.Diffuse.r, 0.7f, 0.005f);
  EXPECT_EQ(red.Diffuse.g, 0.0f);
  EXPECT_NEAR(red.Ambient.r, 0.45f, 0.005f);
  EXPECT_NEAR(e.Mesh_GetObject(1)->GetMaterial(0).Diffuse.g, 0.7f, 0.005f);
  // Off again: the preview comes back and the scene is emptied.
  env.Execute(7870);
  EXPECT_FALSE(env.graf->PX.Visible());
  EXPECT_EQ(e.Frame_Count(), 0);
}

// "b1.bmp" of the program folder becomes the 3D view's background.
TEST(View3DTest, PictureB1OfTheProgramFolderIsTheBackground) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("mdv-view3d-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::gdi::BmpImage red;
  red.width = red.height = 1;
  red.pixels = {0, 0, 255, 0};
  std::ofstream((folder / "b1.bmp").string(), std::ios::binary) << platform::gdi::EncodeBmp(red);
  program::SetInstallFolder(folder.string());
  {
    Env env(true);
    env.ActiveTin(2, [](int) { return 0x00FF00; });
    env.Execute(7870);
    EXPECT_EQ(env.graf->view3d().Engine3D()->BackGroundImage(), (folder / "b1.bmp").string());
    EXPECT_EQ(scene3d::Globals().g_dev->Pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  }
  program::SetInstallFolder("");
  std::filesystem::remove_all(folder);
}

// PX's keys steer the fly camera; a code the engine refuses leaves the window working.
TEST(View3DTest, KeysOfTheBoxReachTheEnginesFlyCamera) {
  Env env(true);
  env.ActiveTin(4, [](int) { return 0x00FF00; });
  env.Execute(7870);
  scene3d::Dx8Engine& e = *env.graf->view3d().Engine3D();
  e.EditState = scene3d::esUseKeys;
  e.LinearSpeed = 1;
  auto z = [] { return scene3d::Globals().g_dev->GetTransform(scene3d::D3DTS_VIEW).m[3][2]; };
  env.graf->Timer3.TimerEvent();
  const float before = z();
  int key = 38, bad = -1;
  EXPECT_NO_THROW(env.graf->PX.KeyDown(bad, 0));
  env.graf->PX.KeyDown(key, 0);
  env.host.AdvanceClock(100);
  env.graf->Timer3.TimerEvent();
  EXPECT_LT(z(), before);
  env.graf->PX.KeyUp(key, 0);
  e.InertiaSpeed = 0;
  env.host.AdvanceClock(100);
  env.graf->Timer3.TimerEvent();
  const float stopped = z();
  env.host.AdvanceClock(100);
  env.graf->Timer3.TimerEvent();
  EXPECT_FLOAT_EQ(z(), stopped);
}

// A press with the left button turns the scene, one with the right button moves it; a
// move without a button does neither.
TEST(View3DTest, TheMouseOfTheBoxTurnsAndMovesTheScene) {
  Env env(true);
  env.ActiveTin(4, [](int) { return 0x00FF00; });
  env.Execute(7870);
  scene3d::Dx8Engine& e = *env.graf->view3d().Engine3D();
  const auto root = e.Root();
  ASSERT_NE(root, nullptr);
  auto same = [](const scene3d::D3DVECTOR& a, const scene3d::D3DVECTOR& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  const scene3d::D3DVECTOR turn0 = root->GetRotation(), at0 = root->GetPosition();
  env.graf->PX.MouseDown(1, 0, 50, 50);
  env.graf->PX.MouseMove(1, 0, 90, 70);
  env.graf->PX.MouseUp(1, 0, 90, 70);
  const scene3d::D3DVECTOR turn1 = root->GetRotation(), at1 = root->GetPosition();
  EXPECT_FALSE(same(turn1, turn0));
  EXPECT_TRUE(same(at1, at0));
  env.graf->PX.MouseMove(0, 0, 150, 120);
  EXPECT_TRUE(same(root->GetRotation(), turn1));
  env.graf->PX.MouseDown(2, 0, 50, 50);
  env.graf->PX.MouseMove(2, 0, 90, 50);
  env.graf->PX.MouseUp(2, 0, 90, 50);
  EXPECT_FALSE(same(root->GetPosition(), at1));
  EXPECT_TRUE(same(root->GetRotation(), turn1));
}

// The scroll bar beside the 3D view sets the eye's distance and keeps its other two
// coordinates; without frames it does nothing.
TEST(View3DTest, VsxSetsTheCamerasDistance) {
  Env env(true);
  scene3d::Dx8Engine& e = *env.graf->view3d().Engine3D();
  platform::HostScrollBar& vsx = env.graf->view3d().Vsx();
  float x = 0, y = 0, z = 0;
  e.GetCameraView(x, y, z);
  vsx.Value(vsx.Min() == vsx.Value() ? vsx.Max() : vsx.Min());  // no frames yet
  float x1 = 0, y1 = 0, z1 = 0;
  e.GetCameraView(x1, y1, z1);
  EXPECT_EQ(z1, z);
  env.ActiveTin(4, [](int) { return 0x00FF00; });
  env.Execute(7870);
  e.GetCameraView(x, y, z);
  EXPECT_EQ(z, static_cast<float>(vsx.Value()));
  const std::int32_t nearer = vsx.Value() == vsx.Max() ? vsx.Min() : vsx.Max();
  vsx.Value(nearer);
  e.GetCameraView(x1, y1, z1);
  EXPECT_EQ(x1, x);
  EXPECT_EQ(y1, y);
  EXPECT_EQ(z1, static_cast<float>(nearer));
}

// A device that does not start: the reason in pane 2, the question, and "Yes" turns the
// engine off for the next start; the window goes on without it.
TEST(View3DTest, AFailedStartSaysWhyAndYesTurnsTheEngineOff) {
  struct NumberedTexts {  // every text shows its number
    NumberedTexts() { program::LanguageDebug = true; }
    ~NumberedTexts() { program::LanguageDebug = false; }
  } numbered;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    platform::MemorySettingsStore store;
    platform::ScopedSettings settings{store};
    platform::ScriptedHost host;
    platform::ScopedHost scoped{host};
    store.Save(program::kAppKey, "10457", "DxEnable", "1");
    host.QueueMessageBox(yes ? platform::kMbResYes : platform::kMbResNo);
    platform::HeadlessPictureBox box{200, 150};
    scene3d::Direct3DTestSeam().refuse_all = true;  // no device starts
    SetCommandLine("");
    {
      GrafWindow graf;
      std::vector<std::string> panes;
      graf.OnStatus = [&panes](std::int32_t idx, const std::string& text, bool) {
        panes.push_back(std::to_string(idx) + ":" + text);
      };
      graf.PX.Surface(&box);
      graf.Load();
      EXPECT_EQ(graf.view3d().Engine3D(), nullptr);
      EXPECT_FALSE(graf.Direct3DReady);
      ASSERT_EQ(host.calls("MessageBox").size(), 1u);
      EXPECT_EQ(std::count(panes.begin(), panes.end(), "2:10408-"), 1);  // the device failed
      EXPECT_EQ(graf.doc().Panel().Value("DxEnable").ToBool(), !yes);
      EXPECT_EQ(store.Get(program::kAppKey, "10457", "DxEnable", "1"), yes ? "0" : "1");
      platform::CommandBars bars;
      platform::CommandControl control(bars, platform::CommandType::kButton, 7870);
      graf.Doaction_Execute(control);
      EXPECT_FALSE(graf.PX.Visible());
      // Why, not the setting: it was on.
      EXPECT_EQ(panes.back(), "2:10764-Direct3D view not available: 10408-");
    }
    scene3d::Direct3DTestSeam().refuse_all = false;
    scene3d::SetPresentWindow(box.hWnd(), nullptr);
    scene3d::Globals().g_dev.reset();
    program::ResetLayers();
  }
}

// A large TIN coloured by elevation (1,280 colours) or in 16 colours: every triangle
// reaches the scene, in meshes of at most 31,902 indices, without a box. The push ran
// one mesh per change of colour into the engine's limit of 32,767 and lost the rest.
TEST(View3DTest, EveryTriangleOfALargeTinReachesTheViewAtEveryColouring) {
  struct Case {
    int colouring;  // "ColorTri": 0 by elevation in 1,280 colours, 2 in 16
    std::size_t least_colours;
  } cases[] = {{0, 1000}, {2, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colouring);
    Env env(true);
    // 50,176 points, 99,458 triangles at a national-grid origin.
    auto tr = site_tin::SiteTin(224, 2, site_tin::kNationalE, site_tin::kNationalN);
    env.graf->doc().Panel().Value("ColorTri", base::Variant(std::int32_t{c.colouring}));
    env.graf->doc().SetTrColors(*tr);
    std::set<std::int32_t> colours;
    for (int i = 1; i <= tr->TriangleCount(); ++i) colours.insert(tr->Color(i));
    ASSERT_GE(colours.size(), c.least_colours);
    env.Activate(tr);
    env.Execute(7870);
    EXPECT_TRUE(env.frame.Pressed());
    EXPECT_EQ(env.Faces(), tr->TriangleCount());
    EXPECT_LE(env.Engine().Mesh_Count(), static_cast<std::int32_t>(colours.size()) + tr->TriangleCount() / 10634);
    for (int m = 1; m <= env.Engine().Mesh_Count(); ++m)
      EXPECT_LE(env.Engine().Mesh_GetObject(static_cast<std::int16_t>(m))->Mesh->GetNumFaces(), 10634u);
    EXPECT_TRUE(env.host.calls("MessageBox").empty());
    EXPECT_FALSE(env.frame.PB.Visible());
  }
}

// More colours than the engine has meshes: the largest groups are shown and a box says
// how many triangles are not.
TEST(View3DTest, WhatTheEngineCannotHoldIsNamedInABox) {
  struct NumberedTexts {
    NumberedTexts() { program::LanguageDebug = true; }
    ~NumberedTexts() { program::LanguageDebug = false; }
  } numbered;
  Env env(true);
  constexpr int kTriangles = 32770;
  // Triangles 1 and 2 share a colour; every other triangle has its own.
  env.ActiveTin(kTriangles, [](int i) { return i <= 2 ? 0 : i; });
  env.Execute(7870);
  EXPECT_EQ(env.Engine().Mesh_Count(), 32767);
  EXPECT_EQ(env.Faces(), kTriangles - 2);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("2 14300-of 32770 14301-"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("14302-"), std::string::npos);
}

// Esc during a push stops it and leaves the window as it was before the command: the
// preview shown, the scene empty, the command not pressed, the bar gone; the next push
// runs whole.
TEST(View3DTest, EscStopsALargePushLeavingTheViewAsItWas) {
  Env env(true);
  auto tr = site_tin::SiteTin(60, 5, site_tin::kNationalE, site_tin::kNationalN);  // 6,962 triangles
  env.Activate(tr);
  env.host.QueueEscKey(true);
  env.Execute(7870);
  EXPECT_FALSE(env.graf->PX.Visible());
  EXPECT_TRUE(env.graf->P3D.Visible());
  EXPECT_FALSE(env.graf->Direct3DShowing);
  EXPECT_FALSE(env.graf->Timer3.Enabled());
  EXPECT_EQ(env.Engine().Frame_Count(), 0);
  EXPECT_FALSE(env.frame.Pressed());
  EXPECT_FALSE(env.frame.PB.Visible());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  env.Execute(7870);
  EXPECT_TRUE(env.graf->Direct3DShowing);
  EXPECT_TRUE(env.frame.Pressed());
  EXPECT_EQ(env.Faces(), tr->TriangleCount());
}

// Each step of a large push (reading, the stand-in for drags, the meshes and the scene
// taking them, the first frame) looks for Esc more than once and moves the bar by its
// share: the bar is never full before the view shows (it was full for the last two
// thirds of the push). Esc at the first and the last look of each step (the last in the
// first frame) stops the push with the preview back and the scene empty.
TEST(View3DTest, EscInEachStepOfALargePushPutsThePreviewBack) {
  Env env(true);
  auto tr = site_tin::SiteTin(230, 5, site_tin::kNationalE, site_tin::kNationalN);  // 104,882 triangles
  ASSERT_GT(tr->TriangleCount(), kDragTriangles);
  env.Activate(tr);
  env.Execute(7870);
  ASSERT_TRUE(env.graf->Direct3DShowing);
  const std::vector<LookingHost::Look> looks = env.host.looks;
  // The steps in order, each by its status words, and where each begins and ends.
  std::vector<std::string> steps;
  std::vector<std::size_t> first, last;
  for (std::size_t k = 0; k < looks.size(); ++k) {
    if (steps.empty() || looks[k].status != steps.back()) {
      steps.push_back(looks[k].status);
      first.push_back(k + 1);
      last.push_back(k + 1);
    }
    last.back() = k + 1;
  }
  // Reading; the stand-in; the meshes, the scene taking them and the first frame.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(std::set<std::string>(steps.begin(), steps.end()).size(), 3u);
  double before = 0;
  for (const LookingHost::Look& look : looks) {
    ASSERT_TRUE(look.shown);
    EXPECT_GE(look.value, before);
    EXPECT_LT(look.value, 0.99 * look.max);
    before = look.value;
  }
  // The first frame, the push's last half, looks for Esc as its parts are drawn and
  // moves the bar near its end (it read the key once before the frame, at half the bar).
  EXPECT_GT(looks.back().value, 0.9 * looks.back().max);
  // Every step moves it: its looks span some of the bar.
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(steps[k]);
    EXPECT_GE(last[k] - first[k], 2u);
    EXPECT_GT(looks[last[k] - 1].value - looks[first[k] - 1].value, 0.03 * looks[0].max);
  }
  env.Execute(7870);
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < steps.size(); ++k) at.insert(at.end(), {first[k], last[k]});
  for (const std::size_t esc : at) {
    SCOPED_TRACE(esc);
    env.host.looks.clear();
    env.host.esc_at = esc;
    env.Execute(7870);
    EXPECT_EQ(env.host.looks.size(), esc);
    EXPECT_FALSE(env.graf->PX.Visible());
    EXPECT_TRUE(env.graf->P3D.Visible());
    EXPECT_FALSE(env.graf->Direct3DShowing);
    EXPECT_EQ(env.Engine().Frame_Count(), 0);
    EXPECT_FALSE(env.frame.Pressed());
    EXPECT_FALSE(env.frame.PB.Visible());
  }
  env.host.esc_at = 0;
}

// The command shows the view's state: not pressed while the view cannot be shown.
TEST(View3DTest, TheCommandIsNotPressedWhileTheViewCannotShow) {
  Env env(false);
  env.Execute(7870);
  EXPECT_FALSE(env.frame.Pressed());
  EXPECT_FALSE(env.graf->PX.Visible());
}

// Seen from straight above on a view twice as wide as high, a square of ground spans as
// many pixels across as down (it was stretched four times across), and the planes
// around a site 4 km across hold all of it from the starting eye.
TEST(View3DTest, AGroundSquareStaysSquareOnAWideView) {
  for (const double e0 : {0.0, site_tin::kNationalE}) {
    SCOPED_TRACE(e0);
    Env env(true, 400, 200);
    auto tr = site_tin::SiteTin(3, 2000, e0, e0 == 0 ? 0 : site_tin::kNationalN);
    for (int i = 1; i <= tr->TriangleCount(); ++i) tr->SetColor(i, 0x008000);
    env.Activate(tr);
    env.Execute(7870);
    auto& dev = *scene3d::Globals().g_dev;
    // Every corner of the site's box lies inside the starting eye's view volume.
    const scene3d::D3DMATRIX vp = scene3d::D3DXMatrixMultiply(
        scene3d::D3DXMatrixMultiply(env.Engine().Root()->GetMatrix(), dev.GetTransform(scene3d::D3DTS_VIEW)),
        dev.GetTransform(scene3d::D3DTS_PROJECTION));
    for (const float x : {-2000.0f, 2000.0f})
      for (const float y : {-25.0f, 25.0f})
        for (const float z : {-2000.0f, 2000.0f}) {
          const float cx = x * vp.m[0][0] + y * vp.m[1][0] + z * vp.m[2][0] + vp.m[3][0];
          const float cy = x * vp.m[0][1] + y * vp.m[1][1] + z * vp.m[2][1] + vp.m[3][1];
          const float cz = x * vp.m[0][2] + y * vp.m[1][2] + z * vp.m[2][2] + vp.m[3][2];
          const float cw = x * vp.m[0][3] + y * vp.m[1][3] + z * vp.m[2][3] + vp.m[3][3];
          EXPECT_LE(std::abs(cx), cw);
          EXPECT_LE(std::abs(cy), cw);
          EXPECT_GE(cz, 0);
          EXPECT_LE(cz, cw);
        }
    // From straight above, a drag down the view away, the eye moved back so that the
    // whole square shows (the first frame fits the site seen slantwise).
    env.graf->view3d().Vsx().Value(env.graf->view3d().Vsx().Value() * 2);
    env.graf->PX.MouseDown(1, 0, 10, 0);
    env.graf->PX.MouseMove(1, 0, 10, 400);
    const Env::Ink ink = env.Drawn();
    ASSERT_GT(ink.count, 0);
    const int across = ink.right - ink.left + 1, down = ink.bottom - ink.top + 1;
    EXPECT_NEAR(across, down, 2) << across << " x " << down;
  }
}

// The default light comes from above: the four flanks of a hill drawn solid show four
// shades (lit from below, all showed the same ambient colour).
TEST(View3DTest, TheSolidViewsFlanksDifferInShade) {
  Env env(true);
  auto tr = std::make_shared<terrain::TriangleMesh>();
  const double e0 = site_tin::kNationalE, n0 = site_tin::kNationalN;
  const double c[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (int i = 0; i < 4; ++i) {
    const auto& a = c[i];
    const auto& b = c[(i + 1) % 4];
    tr->AddPoint(e0 + a[0], n0 + a[1], 0);
    tr->AddTriangle(e0 + a[0], n0 + a[1], 0, 0, e0 + b[0], n0 + b[1], 0, 0, e0 + 50, n0 + 50, 40, 0);
    tr->SetColor(i + 1, 0x00C000);
  }
  tr->AddPoint(e0 + 50, n0 + 50, 40);
  env.Activate(tr);
  env.Execute(7830);  // the preview's render mode, which the push takes: solid
  env.Execute(7870);
  env.Engine().SetCameraView(0, 400, -150);
  env.Engine().DrawScene();
  const Env::Ink ink = env.Drawn();
  EXPECT_GE(ink.colours.size(), 4u);
}

// An idle view draws nothing on its timer; the eye's bar and the wheel over the view
// draw it again, the wheel moving the eye and leaving the plan alone.
TEST(View3DTest, AnIdleViewDoesNotDrawAndTheWheelMovesTheEye) {
  Env env(true);
  env.Activate(site_tin::SiteTin(3, 100, 0, 0));  // a bar of some 1,800 steps
  env.Execute(7870);
  const int drawn = env.box.RefreshCount();
  for (int i = 0; i < 50; ++i) env.graf->Timer3.TimerEvent();
  EXPECT_EQ(env.box.RefreshCount(), drawn);
  platform::HostScrollBar& vsx = env.graf->view3d().Vsx();
  const std::int32_t before = vsx.Value();
  const double plan = env.graf->doc().CAD->xToPix(1) - env.graf->doc().CAD->xToPix(0);
  std::int32_t keys = 0, rotation = 120, x = 50, y = 50, hwnd = env.box.hWnd();
  env.graf->MouseScroll(keys, rotation, static_cast<float>(x), static_cast<float>(y), hwnd);
  // A notch is a sixtieth of the bar (at a twentieth five notches passed the site).
  EXPECT_NEAR(vsx.Value() - before, (vsx.Max() - vsx.Min()) / 60.0, 1);
  float ex = 0, ey = 0, ez = 0;
  env.Engine().GetCameraView(ex, ey, ez);
  EXPECT_EQ(ez, static_cast<float>(vsx.Value()));
  EXPECT_GT(env.box.RefreshCount(), drawn);
  EXPECT_EQ(env.graf->doc().CAD->xToPix(1) - env.graf->doc().CAD->xToPix(0), plan);
}

}  // namespace view3d_test
}  // namespace mdv::drawing_window
