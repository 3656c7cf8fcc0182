// The drawing window's 3D preview on a headless box: the active TIN pushed by Send3D
// reaches the box's pixels, also when the box gets its surface after the window loaded.

#include "program/drawing_window/preview3d.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview_surface.h"
#include "program/drawing_window/tin_thinning.h"
#include "program/drawing_window/tests/site_tin.h"
#include "program/workspace/prop_handler.h"
#include "program/services/layers.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace preview3d_test {

constexpr int kW = 200, kH = 150;

// A host that notes the bar's percentage at each look for Esc and presses it at the
// look `esc_at` (1-based; 0 never) of those at `esc_from` % or more.
struct EscHost : platform::ScriptedHost {
  std::vector<std::int32_t> looks;
  std::int32_t esc_from = 0;
  std::size_t esc_at = 0, counted = 0;
  bool EscKeyDown() override {
    const bool queued = ScriptedHost::EscKeyDown();
    looks.push_back(terrain::CurrentStatus().LastPercent());
    return (looks.back() >= esc_from && ++counted == esc_at) || queued;
  }
};

struct Env {
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  EscHost host;
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::unique_ptr<GrafWindow> graf;

  // `late`: the box arrives after the load, as the Qt view gives it.
  explicit Env(bool late, int width = kW, int height = kH)
      : box(std::make_shared<platform::HeadlessPictureBox>(width, height)) {
    SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    if (!late) graf->P3D.Surface(box.get());
    graf->Load();
    if (late) {
      graf->P3D.Surface(box.get());
      graf->preview3d().BoxReady();
    }
    graf->P3D.Visible(true);
    // A small hill of four triangles around a raised centre.
    auto tr = std::make_shared<terrain::TriangleMesh>();
    const double c[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const auto& p : c) tr->AddPoint(p[0], p[1], 0);
    tr->AddPoint(5, 5, 6);
    for (int i = 0; i < 4; ++i) {
      const auto& a = c[i];
      const auto& b = c[(i + 1) % 4];
      tr->AddTriangle(a[0], a[1], 0, i + 1, b[0], b[1], 0, (i + 1) % 4 + 1, 5, 5, 6, 5);
      tr->SetColor(i + 1, 0x0000FF);
    }
    auto mesh = std::make_shared<workspace::Mesh>();
    mesh->Tr = tr;
    graf->doc().ActiveMesh = mesh;
  }
  ~Env() {
    graf.reset();
    program::ResetLayers();
  }
  void Execute(int id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
  void Activate(std::shared_ptr<terrain::TriangleMesh> tr) {
    auto mesh = std::make_shared<workspace::Mesh>();
    mesh->Tr = std::move(tr);
    graf->doc().ActiveMesh = mesh;
  }
  drawing::Daviv3I& Viewer() { return *graf->preview3d().Viewer(); }
  // Pixels of the box that differ from its corner, the background.
  int Ink() const { return static_cast<int>(Inked(*box).size()); }
  static std::vector<int> Inked(platform::HeadlessPictureBox& b) {
    const auto back = platform::gdi::GetPixel(b.hDC(), 0, 0);
    std::vector<int> at;
    for (int y = 0; y < b.PixelHeight(); ++y)
      for (int x = 0; x < b.PixelWidth(); ++x)
        if (platform::gdi::GetPixel(b.hDC(), x, y) != back) at.push_back(y * b.PixelWidth() + x);
    return at;
  }
};

// The sign of the plan's turn from east to north as drawn (screen y runs down): the
// plan seen from above gives -1, seen mirrored +1.
int Handedness(const drawing::Daviv3I& v) {
  const drawing::SceneObject& o = v.SceneObjectAt(1);
  const drawing::SceneVertex &a = o.Vertex(1), &east = o.Vertex(2), &north = o.Vertex(4);
  const double cross = (east.ScreenX - a.ScreenX) * (north.ScreenY - a.ScreenY) -
                       (east.ScreenY - a.ScreenY) * (north.ScreenX - a.ScreenX);
  return cross < 0 ? -1 : 1;
}

// The box stayed blank when the viewer was bound before the box had its surface.
TEST(Preview3DTest, Send3DDrawsTheActiveTinOnTheBoxBoundAtLoadOrLater) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "surface after load" : "surface at load");
    Env env(late);
    ASSERT_NE(env.graf->preview3d().Viewer(), nullptr);
    EXPECT_EQ(env.Ink(), 0);
    env.Execute(7840);
    EXPECT_EQ(env.graf->preview3d().Viewer()->Count, 1);
    EXPECT_GT(env.Ink(), 20);
    // Q3DClear empties the scene; Send3D fills it again.
    env.graf->doc().Q3DClear();
    EXPECT_EQ(env.graf->preview3d().Viewer()->Count, 0);
    env.Execute(7840);
    EXPECT_GT(env.Ink(), 20);
  }
}

TEST(Preview3DTest, HiddenPreviewIsNotRebuiltAndTimer2SpinsOnlyWithAnimation) {
  Env env(false);
  env.graf->P3D.Visible(false);
  env.Execute(7840);
  EXPECT_EQ(env.graf->preview3d().Viewer()->Count, 0);
  env.graf->P3D.Visible(true);
  for (bool animate : {false, true}) {
    env.graf->doc().Panel().Value("v3DAnimate", base::Variant(animate));
    env.Execute(6820);
    EXPECT_EQ(env.graf->Timer2.Enabled(), animate);
  }
  // A spin step turns the scene: the frame changes.
  const short angle = env.graf->preview3d().Viewer()->AngleY();
  env.graf->Timer2.TimerEvent();
  EXPECT_NE(env.graf->preview3d().Viewer()->AngleY(), angle);
  EXPECT_GT(env.Ink(), 0);
}

// Cursors 9 (left) and 4 (other buttons) while pressed, 15 after; only the right
// button's release opens the pop-up menu.
TEST(Preview3DTest, PressedButtonSetsTheCursorAndRightReleaseOpensThePopupMenu) {
  Env env(false);
  Preview3D& p = env.graf->preview3d();
  std::vector<int> cursors;
  int popups = 0;
  p.OnCursor = [&](std::int32_t n) { cursors.push_back(n); };
  p.OnPopupMenu = [&] { ++popups; };
  const struct {
    int button, pressed, popups;
  } cases[] = {{1, 9, 0}, {2, 4, 1}, {4, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    cursors.clear();
    env.graf->P3D.MouseDown(c.button, 0, 10, 10);
    EXPECT_EQ(p.MousePointer, c.pressed);
    env.graf->P3D.MouseUp(c.button, 0, 10, 10);
    EXPECT_EQ(cursors, (std::vector<int>{c.pressed, 15}));
    EXPECT_EQ(popups, c.popups);
  }
}

// "Max" then "Restore" brings back the layout's rectangle, also after "Max" twice
// (the second must not keep the maximised one).
TEST(Preview3DTest, MaxCoversTheWindowAndRestoreBringsBackTheLayoutRectangle) {
  Env env(false);
  env.graf->doc().Panel().Value("Win3D", base::Variant(true));
  env.graf->Layout();
  env.Execute(7840);
  const GrafWindow::Rect laid = GrafWindow::Pixels(env.graf->P3D);
  ASSERT_GT(laid.Left, 0);
  Preview3D& p = env.graf->preview3d();
  for (int maxes : {1, 2}) {
    SCOPED_TRACE(maxes);
    for (int i = 0; i < maxes; ++i) p.mnuMax_Click();
    const GrafWindow::Rect max = GrafWindow::Pixels(env.graf->P3D);
    EXPECT_EQ(max.Left, 0);
    EXPECT_EQ(max.Top, 0);
    EXPECT_FLOAT_EQ(max.Width, env.graf->InnerWidthPixels());
    EXPECT_FLOAT_EQ(max.Height, env.graf->InnerHeightPixels());
    EXPECT_GT(env.Ink(), 20);
    p.mnuRestore_Click();
    const GrafWindow::Rect back = GrafWindow::Pixels(env.graf->P3D);
    EXPECT_FLOAT_EQ(back.Left, laid.Left);
    EXPECT_FLOAT_EQ(back.Width, laid.Width);
    EXPECT_FLOAT_EQ(back.Height, laid.Height);
  }
}

// Seen from above at a maximised size, the preview of a large TIN covers its plan: it
// kept every k-th triangle, 41 % of a site of 50,000 points.
TEST(Preview3DTest, FromAboveTheMaximisedPreviewCoversTheSite) {
  constexpr int kBoxW = 640, kBoxH = 480;
  Env env(false, kBoxW, kBoxH);
  // 50,176 points at a national-grid origin, corners cut so that the outline is not
  // the grid's box.
  auto tr = site_tin::SiteTin(224, 2, site_tin::kNationalE, site_tin::kNationalN, 30);
  env.graf->doc().SetTrColors(*tr);
  env.Activate(tr);
  env.Viewer().RenderMode = drawing::kRenderFlat;
  env.Execute(7840);
  env.Viewer().RotAngleX(drawing::Daviv3I::kTiltTop);
  env.Viewer().RotAngleY(0);
  env.Viewer().DrawScene();
  EXPECT_LE(env.Viewer().SceneObjectAt(1).PolyCount(), 20000);
  // The whole TIN drawn the same way is the footprint.
  auto whole_box = std::make_shared<platform::HeadlessPictureBox>(kBoxW, kBoxH);
  drawing::Daviv3I whole;
  whole.Init(whole_box);
  whole.Resize();
  whole.RenderMode = drawing::kRenderFlat;
  tr->InitQ3D(&whole);
  whole.RotAngleX(drawing::Daviv3I::kTiltTop);
  whole.RotAngleY(0);
  whole.DrawScene();
  const std::vector<int> footprint = Env::Inked(*whole_box);
  const std::vector<int> drawn = Env::Inked(*env.box);
  ASSERT_GT(footprint.size(), 100000u);
  std::vector<int> both;
  std::set_intersection(footprint.begin(), footprint.end(), drawn.begin(), drawn.end(), std::back_inserter(both));
  EXPECT_GE(static_cast<double>(both.size()), 0.97 * static_cast<double>(footprint.size()));
  // Nor does it spill far past it.
  EXPECT_LE(static_cast<double>(drawn.size()), 1.01 * static_cast<double>(footprint.size()));
}

// A preview tilted to look from above and turned half-way by the mouse or the spin
// shows the plan turned, never mirrored; a drag cannot tilt it past the top or below
// the horizon.
TEST(Preview3DTest, ATiltedPreviewTurnedHalfWayKeepsThePlansHandedness) {
  Env env(false);
  env.Execute(7840);
  drawing::Daviv3I& v = env.Viewer();
  // Down the box: tilts towards the top view, and stops there.
  env.graf->P3D.MouseDown(1, 0, 100, 10);
  for (int y = 110; y <= 610; y += 100) env.graf->P3D.MouseMove(1, 0, 100, static_cast<float>(y));
  env.graf->P3D.MouseUp(1, 0, 100, 610);
  EXPECT_EQ(v.AngleX(), drawing::Daviv3I::kTiltTop);
  const int plan = Handedness(v);
  EXPECT_EQ(plan, -1);
  for (const int tilt : {int{drawing::Daviv3I::kTiltTop}, 240, 200}) {
    SCOPED_TRACE(tilt);
    v.RotAngleX(static_cast<float>(tilt));
    for (const int turn : {0, 157, 314, 471}) {
      v.RotAngleY(static_cast<float>(turn));
      v.DrawScene();
      EXPECT_EQ(Handedness(v), plan) << turn;
    }
  }
  // The spin turns about the ground's vertical too.
  v.RotAngleX(240);
  for (int i = 0; i < 105; ++i) env.graf->Timer2.TimerEvent();
  EXPECT_EQ(Handedness(v), plan);
  // Up the box: back to the horizon, not under it.
  env.graf->P3D.MouseDown(1, 0, 100, 140);
  for (int y = 40; y >= -560; y -= 100) env.graf->P3D.MouseMove(1, 0, 100, static_cast<float>(y));
  EXPECT_EQ(v.AngleX(), drawing::Daviv3I::kTiltSide);
}

// A square site of 1 km turned by 30 degrees, surveyed in strips: 1,100 points along
// each of ten lines 111 m apart, so its outline has sides of 111 m on two sides.
std::shared_ptr<terrain::TriangleMesh> TurnedStrips(double e0, double n0) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  constexpr int kU = 1100, kV = 10;
  const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
  auto at = [&](int i, int j, double& x, double& y, double& z) {
    const double u = 1000.0 * i / (kU - 1), v = 1000.0 * j / (kV - 1);
    x = e0 + (u * c - v * s);
    y = n0 + (u * s + v * c);
    z = site_tin::Elevation(u / 1000, v / 1000);
  };
  for (int j = 0; j < kV; ++j) {
    for (int i = 0; i < kU; ++i) {
      double x = 0, y = 0, z = 0;
      at(i, j, x, y, z);
      tr->AddPoint(x, y, z);
    }
  }
  for (int j = 0; j + 1 < kV; ++j) {
    for (int i = 0; i + 1 < kU; ++i) {
      double p[4][3];
      at(i, j, p[0][0], p[0][1], p[0][2]);
      at(i + 1, j, p[1][0], p[1][1], p[1][2]);
      at(i + 1, j + 1, p[2][0], p[2][1], p[2][2]);
      at(i, j + 1, p[3][0], p[3][1], p[3][2]);
      auto n = [&](int a, int b) { return static_cast<std::int32_t>((j + b) * kU + i + a + 1); };
      tr->AddTriangle(p[0][0], p[0][1], p[0][2], n(0, 0), p[1][0], p[1][1], p[1][2], n(1, 0), p[2][0], p[2][1],
                      p[2][2], n(1, 1));
      tr->AddTriangle(p[0][0], p[0][1], p[0][2], n(0, 0), p[2][0], p[2][1], p[2][2], n(1, 1), p[3][0], p[3][1],
                      p[3][2], n(0, 1));
    }
  }
  return tr;
}

// The preview of `tr` in a 320 x 240 box, drawn flat, tilted and turned; `inked` the
// pixels that are not the background.
std::vector<platform::gdi::COLORREF> TiltedPreview(std::shared_ptr<terrain::TriangleMesh> tr, int* inked = nullptr) {
  Env env(false, 320, 240);
  env.graf->doc().SetTrColors(*tr);
  env.Activate(std::move(tr));
  env.Viewer().RenderMode = drawing::kRenderFlat;
  env.Execute(7840);
  env.Viewer().RotAngleX(240);
  env.Viewer().RotAngleY(100);
  env.Viewer().DrawScene();
  if (inked != nullptr) *inked = env.Ink();
  std::vector<platform::gdi::COLORREF> picture;
  for (int y = 0; y < env.box->PixelHeight(); ++y)
    for (int x = 0; x < env.box->PixelWidth(); ++x) picture.push_back(platform::gdi::GetPixel(env.box->hDC(), x, y));
  return picture;
}

int PixelsApart(const std::vector<platform::gdi::COLORREF>& a, const std::vector<platform::gdi::COLORREF>& b) {
  EXPECT_EQ(a.size(), b.size());
  int differ = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i];
  return differ;
}

// The same survey at the origin and at a national-grid origin draws the same preview,
// pixel for pixel (polygons without area along the outline, their normals rounding
// noise, had set the shade range and shaded the two 6 % apart).
TEST(Preview3DTest, TheSameSurveyDrawsTheSamePreviewAtEveryOrigin) {
  EXPECT_EQ(PixelsApart(TiltedPreview(TurnedStrips(0, 0)), TiltedPreview(TurnedStrips(site_tin::kNationalE, site_tin::kNationalN))),
            0);
}

// A TIN of kx x ky grid points sx, sy apart from (e0, n0), at the heights z(i, j),
// two triangles a cell.
template <class Z>
std::shared_ptr<terrain::TriangleMesh> GridTin(int kx, int ky, double sx, double sy, double e0, double n0, Z z) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  for (int j = 0; j < ky; ++j)
    for (int i = 0; i < kx; ++i) tr->AddPoint(e0 + sx * i, n0 + sy * j, z(i, j));
  auto n = [&](int i, int j) { return static_cast<std::int32_t>(j * kx + i + 1); };
  tr->ReserveTriangles(2 * (kx - 1) * (ky - 1));
  for (int j = 0; j + 1 < ky; ++j) {
    for (int i = 0; i + 1 < kx; ++i) {
      const double x0 = e0 + sx * i, x1 = e0 + sx * (i + 1), y0 = n0 + sy * j, y1 = n0 + sy * (j + 1);
      tr->AddTriangle(x0, y0, z(i, j), n(i, j), x1, y0, z(i + 1, j), n(i + 1, j), x1, y1, z(i + 1, j + 1), n(i + 1, j + 1));
      tr->AddTriangle(x0, y0, z(i, j), n(i, j), x1, y1, z(i + 1, j + 1), n(i + 1, j + 1), x0, y1, z(i, j + 1), n(i, j + 1));
    }
  }
  return tr;
}

// A quarry pit surveyed on a grid at a national-grid origin: 224 x 224 points 5.4 m
// apart, six benches 10 m high and 30 m wide round a floor, faces 6 m across, on
// ground rolling half a metre.
std::shared_ptr<terrain::TriangleMesh> BenchedPit(int k = 224) {
  const double step = 5.4 * 223 / (k - 1);
  const double e0 = site_tin::kNationalE, n0 = site_tin::kNationalN, mid = step * (k - 1) / 2;
  auto z = [&](int i, int j) {
    const double r = std::hypot(step * i - mid, (step * j - mid) * 1.3);
    double h = 0;
    for (int b = 0; b < 6; ++b) h += 10 * std::clamp((r - 120 - 36.0 * b) / 6, 0.0, 1.0);
    // Ground that rolls a little everywhere, so that no part is a plane.
    return 200 + h + 0.5 * std::sin(step * i / 37) * std::cos(step * j / 53);
  };
  return GridTin(k, k, step, step, e0, n0, z);
}

// The largest vertical distance of the TIN's points from the viewer's first object (a
// surface in the TIN's frame less its centre); points beyond the surface count none.
double LargestVerticalError(const terrain::TriangleMesh& tr, const drawing::SceneObject& o) {
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double cx = xmin + (xmax - xmin) * 0.5, cy = ymin + (ymax - ymin) * 0.5, cz = zmin + (zmax - zmin) * 0.5;
  constexpr int kCells = 64;
  const double w = xmax - xmin, h = ymax - ymin;
  auto cell = [&](double x, double wide, double from) {
    return std::clamp(static_cast<int>((x - from) / wide * kCells), 0, kCells - 1);
  };
  std::vector<std::vector<int>> grid(kCells * kCells);
  for (int p = 1; p <= o.PolyCount(); ++p) {
    double lx = 1e300, hx = -1e300, ly = 1e300, hy = -1e300;
    for (int c = 1; c <= 3; ++c) {
      const auto& m = o.Vertex(o.Corner(o.Polygon(p), c)).ModelPos;
      lx = std::min(lx, m.X), hx = std::max(hx, m.X), ly = std::min(ly, m.Y), hy = std::max(hy, m.Y);
    }
    for (int j = cell(ly, h, ymin - cy); j <= cell(hy, h, ymin - cy); ++j)
      for (int i = cell(lx, w, xmin - cx); i <= cell(hx, w, xmin - cx); ++i) grid[j * kCells + i].push_back(p);
  }
  double worst = 0;
  for (int q = 1; q <= tr.PointCount(); ++q) {
    double x = 0, y = 0, z = 0;
    tr.GetPoint(q, x, y, z);
    x -= cx, y -= cy, z -= cz;
    for (const int p : grid[cell(y, h, ymin - cy) * kCells + cell(x, w, xmin - cx)]) {
      const auto& a = o.Vertex(o.Corner(o.Polygon(p), 1)).ModelPos;
      const auto& b = o.Vertex(o.Corner(o.Polygon(p), 2)).ModelPos;
      const auto& c = o.Vertex(o.Corner(o.Polygon(p), 3)).ModelPos;
      const double area = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
      if (area == 0) continue;
      const double wa = ((b.X - x) * (c.Y - y) - (b.Y - y) * (c.X - x)) / area;
      const double wb = ((c.X - x) * (a.Y - y) - (c.Y - y) * (a.X - x)) / area;
      const double wc = 1 - wa - wb;
      if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) continue;
      worst = std::max(worst, std::abs(wa * a.Z + wb * b.Z + wc * c.Z - z));
      break;
    }
  }
  return worst;
}

// The preview of a benched pit keeps its benches: at the same triangle budget its
// largest vertical distance from the TIN is a small share of the regular grid's (the
// grid cut the benches into a saw-tooth, 5.6 m off; thinned, 0.02 m; from the finer
// grid, 2.7 m against 6.3 m).
TEST(Preview3DTest, ThePreviewOfABenchedPitKeepsItsBenches) {
  // 99,458 triangles thinned whole; 178,802 thinned from a grid of eight times the
  // budget.
  for (const int k : {224, 300}) {
  SCOPED_TRACE(k);
  Env env(false, 320, 240);
  auto tr = BenchedPit(k);
  env.graf->doc().SetTrColors(*tr);
  env.Activate(tr);
  env.Execute(7840);
  const drawing::SceneObject& thin = env.Viewer().SceneObjectAt(1);
  auto grid_box = std::make_shared<platform::HeadlessPictureBox>(320, 240);
  drawing::Daviv3I grid;
  grid.Init(grid_box);
  grid.Resize();
  const std::int32_t budget = 18000;
  SendSampledTin(*tr, grid, budget);
  EXPECT_LE(thin.PolyCount(), budget);
  EXPECT_GE(thin.PolyCount(), budget * 9 / 10);
  EXPECT_LE(grid.SceneObjectAt(1).PolyCount(), budget * 101 / 100);
  const double thin_error = LargestVerticalError(*tr, thin), grid_error = LargestVerticalError(*tr, grid.SceneObjectAt(1));
  EXPECT_GT(grid_error, 5);
  // Thinned from the finer grid, a bench edge may fall between its nodes.
  EXPECT_LE(thin_error, (k == 224 ? 0.25 : 0.5) * grid_error);
  // The thinning's own bound holds.
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  // Each triangle takes the colour of the TIN where it lies (within two cells of 1/64
  // of the site): the elevation's colour, not one from elsewhere on the site.
  {
    constexpr int kCells = 64;
    const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
    auto cell = [&](double v, double lo, double hi) {
      return std::clamp(static_cast<int>((v - lo) / (hi - lo) * kCells), 0, kCells - 1);
    };
    std::vector<std::vector<std::int32_t>> colours(kCells * kCells);
    for (std::int32_t t = 1; t <= tr->TriangleCount(); ++t) {
      double p[9];
      tr->GetTriangle(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
      colours[cell((p[1] + p[4] + p[7]) / 3, ymin, ymax) * kCells + cell((p[0] + p[3] + p[6]) / 3, xmin, xmax)].push_back(
          tr->Color(t));
    }
    int far = 0;
    for (int q = 1; q <= thin.PolyCount(); ++q) {
      double x = 0, y = 0;
      for (int c = 1; c <= 3; ++c) {
        const auto& m = thin.Vertex(thin.Corner(thin.Polygon(q), c)).ModelPos;
        x += m.X / 3, y += m.Y / 3;
      }
      const int i = cell(x + cx, xmin, xmax), j = cell(y + cy, ymin, ymax);
      bool near = false;
      for (int b = std::max(j - 2, 0); b <= std::min(j + 2, kCells - 1) && !near; ++b)
        for (int a = std::max(i - 2, 0); a <= std::min(i + 2, kCells - 1) && !near; ++a) {
          const auto& here = colours[b * kCells + a];
          near = std::find(here.begin(), here.end(), thin.Polygon(q).Color) != here.end();
        }
      far += !near;
    }
    EXPECT_EQ(far, 0);
  }
  // The budget goes where the relief is: the rolling ground of the site's southern and
  // northern quarters, half the site away from the pit, holds under a third of the
  // triangles (3,428 of 18,000 through the finer grid; half had the grid's bands kept
  // their shares).
  {
    int rolling = 0;
    for (int q = 1; q <= thin.PolyCount(); ++q) {
      double y = 0;
      for (int c = 1; c <= 3; ++c) y += thin.Vertex(thin.Corner(thin.Polygon(q), c)).ModelPos.Y / 3;
      rolling += std::abs(y) > (ymax - ymin) / 4;
    }
    EXPECT_LT(rolling, thin.PolyCount() / 3);
  }
  const ThinTin bound = ThinTinToBudget(*tr, budget, (xmin + xmax) / 2, (ymin + ymax) / 2, (zmin + zmax) / 2);
  if (k == 224) {
    EXPECT_GE(bound.error, thin_error - 1e-9);
    EXPECT_LT(bound.error, 1.0);
  }
  }
}

// A river valley surveyed on a grid `step` apart, kx x ky points from (e0, n0): two
// benches on the west bank (8 m high, faces 4 m across), a steep east bank, a dam
// across the valley with a flat reservoir behind it, and a spillway chute (10 m wide,
// 3 m deep, walls within a cell) down the east abutment that ends abruptly; ground
// that rolls a little elsewhere; the grid's first point at (vx, vy) of the valley.
// `reversed` numbers the points and triangles from the
// north-east, as a triangulation at another origin may.
double Valley(double x, double y) {
  double z = 50 + 0.3 * std::sin(x / 37) * std::cos(y / 53);
  z += 8 * std::clamp((0.4 * 1800 - x) / 4, 0.0, 1.0) + 8 * std::clamp((0.3 * 1800 - x) / 4, 0.0, 1.0);
  z += std::clamp((x - 1000) * 0.8, 0.0, 40.0);
  const double off = std::abs(y - 800);
  if (off < 25) z = std::max(z, 72 - 2 * std::max(0.0, off - 5));
  if (y > 825 && z < 65) z = 65;
  if (x >= 1010 && x <= 1020 && y >= 690 && y <= 830) z = std::min(z, 50 + (y - 690) / 140 * 15) - 3;
  return z;
}

std::shared_ptr<terrain::TriangleMesh> ValleyTin(int kx, int ky, double step, double e0, double n0,
                                                 bool reversed = false, double vx = 0, double vy = 0) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  const auto ix = [&](int i) { return reversed ? kx - 1 - i : i; };
  const auto jy = [&](int j) { return reversed ? ky - 1 - j : j; };
  const auto z = [&](int i, int j) { return Valley(vx + step * i, vy + step * j); };
  for (int j = 0; j < ky; ++j)
    for (int i = 0; i < kx; ++i) tr->AddPoint(e0 + step * ix(i), n0 + step * jy(j), z(ix(i), jy(j)));
  // The point number of grid node (i, j).
  const auto n = [&](int i, int j) { return static_cast<std::int32_t>(jy(j) * kx + ix(i) + 1); };
  tr->ReserveTriangles(2 * (kx - 1) * (ky - 1));
  for (int b = 0; b + 1 < ky; ++b) {
    for (int a = 0; a + 1 < kx; ++a) {
      const int i = reversed ? kx - 2 - a : a, j = reversed ? ky - 2 - b : b;
      const double x0 = e0 + step * i, x1 = e0 + step * (i + 1), y0 = n0 + step * j, y1 = n0 + step * (j + 1);
      const auto first = [&] {
        tr->AddTriangle(x0, y0, z(i, j), n(i, j), x1, y0, z(i + 1, j), n(i + 1, j), x1, y1, z(i + 1, j + 1), n(i + 1, j + 1));
      };
      const auto second = [&] {
        tr->AddTriangle(x1, y1, z(i + 1, j + 1), n(i + 1, j + 1), x0, y1, z(i, j + 1), n(i, j + 1), x0, y0, z(i, j), n(i, j));
      };
      if (reversed) {
        second(), first();
      } else {
        first(), second();
      }
    }
  }
  return tr;
}

// At a million triangles the preview keeps the chute, the benches and the dam: its
// largest vertical distance from the TIN is at most half a regular grid's of as many
// triangles (the TIN sampled on a grid first, the preview was 1.04 times the grid's).
// The preview of `tr` holds its budget and keeps within half a regular grid's largest
// vertical distance from the TIN, at the same budget.
void ExpectHalfAGridsError(std::shared_ptr<terrain::TriangleMesh> tr) {
  Env env(false, 320, 240);
  env.graf->doc().SetTrColors(*tr);
  env.Activate(tr);
  env.Execute(7840);
  const drawing::SceneObject& thin = env.Viewer().SceneObjectAt(1);
  const std::int32_t budget = 18000;
  EXPECT_LE(thin.PolyCount(), budget);
  EXPECT_GE(thin.PolyCount(), budget * 9 / 10);
  auto grid_box = std::make_shared<platform::HeadlessPictureBox>(320, 240);
  drawing::Daviv3I grid;
  grid.Init(grid_box);
  grid.Resize();
  SendSampledTin(*tr, grid, budget);
  const double thin_error = LargestVerticalError(*tr, thin), grid_error = LargestVerticalError(*tr, grid.SceneObjectAt(1));
  EXPECT_GT(grid_error, 3);
  EXPECT_LE(thin_error, 0.5 * grid_error) << thin_error << " against " << grid_error;
}

TEST(Preview3DTest, ThePreviewOfAMillionTrianglesKeepsTheChuteAndTheBenches) {
  auto tr = ValleyTin(866, 578, 1800.0 / 865, site_tin::kNationalE, site_tin::kNationalN);
  ASSERT_GT(tr->TriangleCount(), 990000);
  ExpectHalfAGridsError(tr);
}

// Colouring a large TIN keeps the bar alive; building its preview in tiles moves the bar
// through every step (filing the triangles, the tiles, the last pass) to its end and
// looks for Esc in each (it read no key, and the bar stopped at 95 %). Esc at the first
// and the last look of filing and of the last pass and at the first two of the tiles
// (taken by the threads as they come, so their looks vary in number) stops the build
// with the preview as it was; the next build runs whole. So does Esc in a preview
// thinned whole.
TEST(Preview3DTest, TheTiledPreviewMovesTheBarToItsEndAndEscInEachStepKeepsThePreview) {
  Env env(false);
  auto tr = ValleyTin(300, 300, 1800.0 / 299, site_tin::kNationalE, site_tin::kNationalN);
  ASSERT_GT(tr->TriangleCount(), 8 * 18000);  // thinned in tiles
  const auto hill = env.graf->doc().ActiveMesh;
  env.Execute(7860);  // still: the reports let the spin's timer run
  terrain::Status& status = terrain::CurrentStatus();
  const auto shown = status.Progress;
  std::vector<std::int32_t> percents;
  status.Progress = [&](std::int32_t percent) {
    percents.push_back(percent);
    if (shown) shown(percent);
  };
  env.host.SetClockStep(1000);  // every report is due
  env.graf->doc().SetTrColors(*tr);
  EXPECT_GE(percents.size(), 2u);  // at each 65536th of its 178,802 triangles
  const auto build = [&](std::int32_t esc_from, std::size_t esc_at) {
    percents.clear();
    env.host.looks.clear();
    env.host.esc_from = esc_from, env.host.esc_at = esc_at, env.host.counted = 0;
    env.Execute(7840);
  };
  env.Activate(tr);
  build(0, 0);
  ASSERT_GT(env.Viewer().SceneObjectAt(1).PolyCount(), 9 * 18000 / 10);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  // Each step's looks: filing below 10 %, the tiles to 80 %, the last pass after.
  std::vector<std::pair<std::int32_t, std::size_t>> marks;
  for (const auto& [lo, hi] : {std::pair{0, 10}, std::pair{10, 80}, std::pair{80, 100}}) {
    const auto in = static_cast<std::size_t>(std::count_if(env.host.looks.begin(), env.host.looks.end(),
                                                           [&](std::int32_t p) { return p >= lo && p < hi; }));
    SCOPED_TRACE(lo);
    ASSERT_GE(in, 2u);
    marks.insert(marks.end(), {{lo, 1}, {lo, lo == 10 ? 2 : in}});
  }
  EXPECT_GE(env.host.looks.back(), 95);
  for (const auto& [from, at] : marks) {
    SCOPED_TRACE(testing::Message() << from << " " << at);
    env.graf->doc().ActiveMesh = hill;
    build(0, 0);
    const std::vector<int> before = env.Inked(*env.box);
    env.Activate(tr);
    build(from, at);
    EXPECT_EQ(env.host.counted, at);
    EXPECT_EQ(env.Viewer().SceneObjectAt(1).PolyCount(), 4);
    EXPECT_EQ(env.Inked(*env.box), before);
    EXPECT_EQ(percents.back(), 100);  // the bar gone
  }
  build(0, 0);
  EXPECT_GT(env.Viewer().SceneObjectAt(1).PolyCount(), 9 * 18000 / 10);
  // Thinned whole, below eight times the budget: Esc at its first and its last look.
  auto whole = ValleyTin(150, 150, 1800.0 / 149, site_tin::kNationalE, site_tin::kNationalN);
  env.Activate(whole);
  build(0, 0);
  const std::size_t looks = env.host.looks.size();
  ASSERT_GE(looks, 2u);
  for (const std::size_t at : {std::size_t{1}, looks}) {
    SCOPED_TRACE(at);
    env.graf->doc().ActiveMesh = hill;
    build(0, 0);
    const std::vector<int> before = env.Inked(*env.box);
    env.Activate(whole);
    build(0, at);
    EXPECT_EQ(env.Viewer().SceneObjectAt(1).PolyCount(), 4);
    EXPECT_EQ(env.Inked(*env.box), before);
  }
  status.Progress = shown;
}

// The preview's triangles do not depend on how many threads thin them: two TINs thinned
// in tiles, their triangles filed in several parts, give on one and three threads the
// triangles, vertices and error that a build on four threads gave before the filing
// ran on threads (digests of that build).
TEST(Preview3DTest, ThePreviewsTrianglesAreTheSameOnAnyNumberOfThreads) {
  const struct {
    int k;
    std::uint64_t digest;
  } cases[] = {{300, 13476167208342149069ull}, {420, 238971478423325920ull}};
  for (const auto& c : cases) {
    const auto tr = ValleyTin(c.k, c.k, 1800.0 / (c.k - 1), site_tin::kNationalE, site_tin::kNationalN);
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << c.k << " on " << threads);
      SetPreviewThreads(threads);
      const ThinTin thin = ThinPreview(*tr, 18000);
      std::uint64_t h = 1469598103934665603ull;
      const auto add = [&](auto v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (std::size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
      };
      for (std::size_t i = 0; i < thin.x.size(); ++i) add(thin.x[i]), add(thin.y[i]), add(thin.z[i]);
      for (const ThinTin::Triangle& t : thin.triangles) add(t.v[0]), add(t.v[1]), add(t.v[2]), add(t.source);
      add(thin.error);
      EXPECT_GT(thin.triangles.size(), 9u * 18000 / 10);
      EXPECT_EQ(h, c.digest);
    }
  }
  SetPreviewThreads(0);
}

#if defined(__linux__)
// Held to one core, the preview thins on one thread, not on one a processor taking
// turns; a count set (the tests') wins until set back.
TEST(Preview3DTest, ThePreviewThinsOnTheCoresTheProcessMayRunOn) {
  struct Kept {
    cpu_set_t all;
    ~Kept() { sched_setaffinity(0, sizeof(all), &all); }
  } kept;
  const cpu_set_t& all = kept.all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(kept.all), &kept.all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(PreviewThreads(), 1u);
  SetPreviewThreads(3);
  EXPECT_EQ(PreviewThreads(), 3u);
  SetPreviewThreads(0);
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(PreviewThreads(), static_cast<unsigned>(CPU_COUNT(&all)));
}
#endif

// The same survey with a flat reservoir at the origin and at a national-grid origin,
// its points and triangles numbered the other way round there (as a triangulation may
// order them), thins to the same preview pixel for pixel: ties between collapses of
// the reservoir's flat ground are decided by where the points lie. Below and above the
// size thinned in tiles first, to a million triangles: the points 2.47 m apart, which
// the shift rounds otherwise below the micrometre (tiled, 44 to 13,412 pixels had
// differed; thinned whole, the TIN's numbering had decided ties in a fan).
TEST(Preview3DTest, TheThinnedPreviewIsTheSameAtEveryOriginAndNumbering) {
  for (const int k : {222, 290, 500, 708}) {
    SCOPED_TRACE(k);
    // Over the part of the valley round the dam, the reservoir and the chute.
    int inked = 0;
    const auto here = TiltedPreview(ValleyTin(k, k, 2.47, 0, 0, false, 700, 550), &inked);
    const auto there = TiltedPreview(ValleyTin(k, k, 2.47, site_tin::kNationalE, site_tin::kNationalN, true, 700, 550));
    EXPECT_GT(inked, 320 * 240 / 4);
    EXPECT_EQ(PixelsApart(here, there), 0);
  }
}

// A long site (400 x 100 m) with a bay cut into its north side (x 180-220 m, y past
// 60 m), surveyed every 10 m on curved ground, so that no triangle's plane is
// symmetric in its corners.
struct LongSite {
  static double Z(double x, double y) { return 0.002 * (x - 130) * (x - 130) + 0.03 * y * y + 0.1 * x; }
  static bool InBay(int i, int j) { return i >= 18 && i < 22 && j >= 6; }
  static std::shared_ptr<terrain::TriangleMesh> Tin(double e0, double n0) {
    auto tr = std::make_shared<terrain::TriangleMesh>();
    for (int j = 0; j <= 10; ++j)
      for (int i = 0; i <= 40; ++i) tr->AddPoint(e0 + 10 * i, n0 + 10 * j, Z(10 * i, 10 * j));
    auto n = [](int i, int j) { return static_cast<std::int32_t>(j * 41 + i + 1); };
    for (int j = 0; j < 10; ++j) {
      for (int i = 0; i < 40; ++i) {
        if (InBay(i, j)) continue;
        const double x0 = e0 + 10 * i, x1 = x0 + 10, y0 = n0 + 10 * j, y1 = y0 + 10;
        tr->AddTriangle(x0, y0, Z(10 * i, 10 * j), n(i, j), x1, y0, Z(10 * i + 10, 10 * j), n(i + 1, j), x1, y1,
                        Z(10 * i + 10, 10 * j + 10), n(i + 1, j + 1));
        tr->AddTriangle(x0, y0, Z(10 * i, 10 * j), n(i, j), x1, y1, Z(10 * i + 10, 10 * j + 10), n(i + 1, j + 1), x0,
                        y1, Z(10 * i, 10 * j + 10), n(i, j + 1));
      }
    }
    return tr;
  }
  // The TIN's elevation at (x, y) (metres from its south-west corner), NaN off it;
  // within `tol` of the outline counts as on it.
  static double At(double x, double y, double tol) {
    const int i = std::clamp(static_cast<int>(std::floor(x / 10)), 0, 39), j = std::clamp(static_cast<int>(std::floor(y / 10)), 0, 9);
    const bool off = x < -tol || x > 400 + tol || y < -tol || y > 100 + tol ||
                     (x > 180 + tol && x < 220 - tol && y > 60 + tol);
    if (off) return std::nan("");
    // The cell's two planes: below its diagonal (x - x0 >= y - y0) and above.
    const double u = x - 10 * i, v = y - 10 * j;
    const double z00 = Z(10 * i, 10 * j), z10 = Z(10 * i + 10, 10 * j), z11 = Z(10 * i + 10, 10 * j + 10),
                 z01 = Z(10 * i, 10 * j + 10);
    return u >= v ? z00 + (z10 - z00) * u / 10 + (z11 - z10) * v / 10 : z00 + (z11 - z01) * u / 10 + (z01 - z00) * v / 10;
  }
};

// The preview's regular grid (the drag stand-in and the yardstick of the thinning) on a
// long site with a bay, at the origin and at a national-grid origin: about its budget
// of triangles, on cells about square, each node at the TIN's own elevation, the nodes
// beside the outline moved onto it so the surface covers the site and nothing more; the
// same grid at both origins.
TEST(Preview3DTest, TheSampledGridHoldsTheBudgetSquareCellsAndTheTinsOutline) {
  const double tin_area = 400 * 100 - 40 * 40;
  std::vector<SampledTin> grids;
  for (const bool national : {false, true}) {
    SCOPED_TRACE(national);
    const double e0 = national ? site_tin::kNationalE : 0, n0 = national ? site_tin::kNationalN : 0;
    auto tr = LongSite::Tin(e0, n0);
    // Relative to the middle of the extents, as the preview takes it.
    const double cx = e0 + 200, cy = n0 + 50, cz = 20;
    grids.push_back(SampleTin(*tr, 2000, cx, cy, cz));
    const SampledTin& g = grids.back();
    EXPECT_LE(g.triangles.size(), 2000u);
    EXPECT_GE(g.triangles.size(), 1800u);
    double area = 0;
    std::vector<double> shape;
    for (const SampledTin::Triangle& t : g.triangles) {
      double lx = 1e300, hx = -1e300, ly = 1e300, hy = -1e300;
      for (const std::int32_t v : t.v) {
        const auto k = static_cast<std::size_t>(v);
        lx = std::min(lx, g.x[k]), hx = std::max(hx, g.x[k]), ly = std::min(ly, g.y[k]), hy = std::max(hy, g.y[k]);
      }
      shape.push_back((hx - lx) / (hy - ly));
      const auto a = static_cast<std::size_t>(t.v[0]), b = static_cast<std::size_t>(t.v[1]), c = static_cast<std::size_t>(t.v[2]);
      area += ((g.x[b] - g.x[a]) * (g.y[c] - g.y[a]) - (g.y[b] - g.y[a]) * (g.x[c] - g.x[a])) / 2;
    }
    std::sort(shape.begin(), shape.end());
    EXPECT_NEAR(shape[shape.size() / 2], 1.0, 0.2);
    // Within a few cells' area: a triangle may cut across the bay's corner.
    EXPECT_NEAR(area, tin_area, 0.005 * tin_area) << area;
    int off = 0, wrong = 0;
    for (std::size_t k = 0; k < g.x.size(); ++k) {
      const double z = LongSite::At(g.x[k] + 200, g.y[k] + 50, 1e-6);
      off += std::isnan(z);
      wrong += !(std::abs(z - (g.z[k] + cz)) <= 1e-6);
    }
    EXPECT_EQ(off, 0);
    EXPECT_EQ(wrong, 0);
    // A node moved onto the outline went to its nearest point there: straight across
    // a side of the bay, so it keeps its column or its row (the grid's columns and
    // rows hold ten nodes or more, a side of the bay fewer).
    std::map<double, int> xs, ys;
    for (std::size_t k = 0; k < g.x.size(); ++k) ++xs[g.x[k]], ++ys[g.y[k]];
    const auto on_line = [](const std::map<double, int>& lines, double v, double tol) {
      for (const auto& [at, n] : lines)
        if (n >= 10 && std::abs(at - v) <= tol) return true;
      return false;
    };
    int moved = 0, askew = 0;
    for (std::size_t k = 0; k < g.x.size(); ++k) {
      if (on_line(xs, g.x[k], 0) && on_line(ys, g.y[k], 0)) continue;
      ++moved;
      askew += !on_line(xs, g.x[k], 1e-6) && !on_line(ys, g.y[k], 1e-6);
    }
    EXPECT_GT(moved, 10);
    EXPECT_EQ(askew, 0);
  }
  ASSERT_EQ(grids[0].x.size(), grids[1].x.size());
  for (std::size_t k = 0; k < grids[0].x.size(); ++k) {
    EXPECT_NEAR(grids[0].x[k], grids[1].x[k], 1e-6);
    EXPECT_NEAR(grids[0].y[k], grids[1].y[k], 1e-6);
    EXPECT_NEAR(grids[0].z[k], grids[1].z[k], 1e-6);
  }
}

// "Lock rotation" holds the preview still against the mouse and the spin, and frees it
// when chosen again.
TEST(Preview3DTest, LockRotationHoldsThePreviewStill) {
  Env env(false);
  env.Execute(7840);
  drawing::Daviv3I& v = env.Viewer();
  env.Execute(7860);
  const short x = v.AngleX(), y = v.AngleY();
  env.graf->P3D.MouseDown(1, 0, 10, 10);
  env.graf->P3D.MouseMove(1, 0, 120, 120);
  env.graf->Timer2.TimerEvent();
  EXPECT_EQ(v.AngleX(), x);
  EXPECT_EQ(v.AngleY(), y);
  env.Execute(7860);
  env.graf->P3D.MouseMove(1, 0, 130, 130);
  env.graf->Timer2.TimerEvent();
  EXPECT_NE(v.AngleY(), y);
}

// A new "Triangle colouring" recolours the preview along with the plan.
TEST(Preview3DTest, ANewTriangleColouringRecoloursThePreview) {
  Env env(false);
  env.Execute(7840);
  auto colours = [&] {
    std::set<std::int32_t> c;
    const drawing::SceneObject& o = env.Viewer().SceneObjectAt(1);
    for (int j = 1; j <= o.PolyCount(); ++j) c.insert(o.Polygon(j).Color);
    return c;
  };
  ASSERT_EQ(colours(), std::set<std::int32_t>{0x0000FF});
  workspace::cProp& colouring = env.graf->doc().Panel().Prop("ColorTri");
  colouring.Value = base::Variant(std::int32_t{5});  // one pale green
  env.graf->doc().ApplySetting(&colouring);
  const std::set<std::int32_t> now = colours();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(*now.begin(), env.graf->doc().ActiveMesh->Tr->Color(1));
  EXPECT_NE(*now.begin(), 0x0000FF);
}


// A ten-bench pit (benches 10 m high and 30 m wide round a floor 100 m across, faces 6 m
// across) in the middle of a site `w` x `h` m on ground rolling half a metre, surveyed
// on a grid of kx x ky points from (e0, n0).
std::shared_ptr<terrain::TriangleMesh> PitSite(int kx, int ky, double w, double h, double e0, double n0) {
  const double sx = w / (kx - 1), sy = h / (ky - 1);
  auto z = [&](int i, int j) {
    const double x = sx * i, y = sy * j;
    const double r = std::hypot(x - w / 2, (y - h / 2) * 1.3);
    double d = 0;
    for (int b = 0; b < 10; ++b) d += 10 * std::clamp((r - 100 - 36.0 * b) / 6, 0.0, 1.0);
    return 200 + d + 0.5 * std::sin(x / 37) * std::cos(y / 53);
  };
  return GridTin(kx, ky, sx, sy, e0, n0, z);
}

// A pit on a wide site (4 x 2.8 km, a million triangles) keeps its benches in the
// preview: its largest vertical distance from the TIN is at most half a regular grid's
// of as many triangles. The tiles' shares by their triangles alone had left the pit's
// tiles too few for its benches (1.26 times the grid's error).
TEST(Preview3DTest, ThePreviewOfAPitOnAWideSiteKeepsItsBenches) {
  auto tr = PitSite(845, 592, 4000, 2800, site_tin::kNationalE, site_tin::kNationalN);
  ASSERT_GT(tr->TriangleCount(), 990000);
  ExpectHalfAGridsError(tr);
}

}  // namespace preview3d_test
}  // namespace mdv::drawing_window
