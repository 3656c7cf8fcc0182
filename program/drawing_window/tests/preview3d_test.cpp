// The drawing window's 3D preview on a headless box: the active TIN pushed by Send3D
// reaches the box's pixels, also when the box gets its surface after the window loaded.

#include "program/drawing_window/preview3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {
namespace preview3d_test {

constexpr int kW = 200, kH = 150;

struct Env {
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host;
  platform::ScopedHost scoped{host};
  platform::CommandBars bars;
  std::shared_ptr<platform::HeadlessPictureBox> box = std::make_shared<platform::HeadlessPictureBox>(kW, kH);
  std::unique_ptr<GrafWindow> graf;

  // `late`: the box arrives after the load, as the Qt view gives it.
  explicit Env(bool late) {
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
  // Pixels of the box that differ from its corner, the background.
  int Ink() const {
    const auto back = platform::gdi::GetPixel(box->hDC(), 0, 0);
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += platform::gdi::GetPixel(box->hDC(), x, y) != back;
    return n;
  }
};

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

}  // namespace preview3d_test
}  // namespace mdv::drawing_window
