// The drawing window's 3D view on a headless box: the engine's start, the switch by
// the command 7870 and the push of the active TIN.

#include "program/drawing_window/view3d.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/command_bars.h"
#include "platform/gdi/bmp.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/dx8_engine.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace view3d_test {

struct Env {
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host;
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  platform::HeadlessPictureBox box{200, 150};
  std::unique_ptr<GrafWindow> graf;

  explicit Env(bool dx_enable) {
    store.Save(program::kAppKey, "10457", "DxEnable", dx_enable ? "1" : "0");
    SetCommandLine("");
    graf = std::make_unique<GrafWindow>();
    graf->PX.Surface(&box);
    graf->Load();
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
    auto mesh = std::make_shared<workspace::Mesh>();
    mesh->Tr = tr;
    graf->doc().ActiveMesh = mesh;
  }
};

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
  env.Execute(7870);
  EXPECT_FALSE(env.graf->PX.Visible());
  ASSERT_EQ(panes.size(), 2u);  // switching off says nothing
  EXPECT_EQ(panes[1],
            "2:10764-Direct3D view not available: 11968-the setting \"10447-Direct3D view at start\" "
            "11969-takes effect when the program starts again.");
}

// A piece whose last index passes 31,899 is flushed and the push goes on: the whole
// TIN arrives, one mesh per run of a colour, each with its own colour.
TEST(View3DTest, PushOfTheActiveTinIsNotCutAtTheFirstFullPiece) {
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
  // [1], [2], [3 … 10636] (31,902 indices), [10637 … 12000].
  ASSERT_EQ(e.Mesh_Count(), 4);
  const int faces[] = {1, 1, 10634, kTriangles - 10636};
  for (int m = 1; m <= 4; ++m) {
    const auto mesh = e.Mesh_GetObject(static_cast<std::int16_t>(m));
    EXPECT_EQ(mesh->ObjectName.substr(0, 2), "M-");
    EXPECT_EQ(mesh->Mesh->GetNumFaces(), static_cast<std::uint32_t>(faces[m - 1])) << m;
  }
  // Host red (0x0000FF) reaches the material as red.
  EXPECT_FLOAT_EQ(e.Mesh_GetObject(2)->GetMaterial(0).Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(e.Mesh_GetObject(3)->GetMaterial(0).Diffuse.g, 1.0f);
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

}  // namespace view3d_test
}  // namespace mdv::drawing_window
