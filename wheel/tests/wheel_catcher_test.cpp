#include "wheel/wheel_catcher.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/hwnd.h"
#include "platform/scripted_host.h"

namespace mdv::wheel {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_wheel_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// A host form with a drawing box; counts the wheels that reach the form itself.
class HostForm : public QWidget {
 public:
  HostForm() {
    resize(300, 200);
    box = new platform::qt::DrawingBox(this);
    box->setGeometry(50, 0, 100, 100);
    show();
  }
  platform::qt::DrawingBox* box;
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

struct Scroll {
  std::int32_t keys, rotation, x, y, control;
  bool operator==(const Scroll&) const = default;
};

void Listen(WheelCatcher& catcher, std::vector<Scroll>& out) {
  catcher.MouseScroll = [&out](std::int32_t& k, std::int32_t& r, std::int32_t& x,
                               std::int32_t& y, std::int32_t& c) { out.push_back({k, r, x, y, c}); };
}

// A wheel turn at a client point of the form, delivered to the form.
void Turn(HostForm& form, QPoint client, int delta,
          Qt::MouseButtons buttons = Qt::NoButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool vertical = true) {
  QWheelEvent event(QPointF(client), form.mapToGlobal(QPointF(client)), QPoint(),
                    vertical ? QPoint(0, delta) : QPoint(delta, 0), buttons, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&form, &event);
}

class WheelCatcherTest : public ::testing::Test {
 protected:
  QApplication& app_ = App();
};

TEST_F(WheelCatcherTest, OneEventPerNotchInTheFormsUnitsAndTheWheelGoesOn) {
  HostForm form;
  WheelCatcher catcher(&form);
  std::vector<Scroll> seen;
  Listen(catcher, seen);
  catcher.FormLoad();
  const std::int32_t box = form.box->surface()->hWnd();
  const std::int32_t self = platform::qt::HwndOf(&form);
  Turn(form, QPoint(60, 20), -240);  // two notches towards the user: one event
  Turn(form, QPoint(10, 20), 120, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
  Turn(form, QPoint(10, 20), 120, Qt::NoButton, Qt::NoModifier, false);  // sideways
  for (int i = 0; i < 3; ++i) Turn(form, QPoint(10, 20), 40);  // a touchpad: one notch
  Turn(form, QPoint(10, 20), 100);   // most of a notch up, left over, does not eat...
  Turn(form, QPoint(10, 20), -120);  // ...a whole notch down
  const std::vector<Scroll> expected = {
      {0, -1, 900, 300, box},  // twips: 15 to the pixel
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL, 1, 150, 300, self},
      {0, 1, 150, 300, self},
      {0, -1, 150, 300, self},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(form.wheels, 8);  // every event reached the form
  EXPECT_EQ(catcher.Information(), "Quorvex version 3.2");
  EXPECT_EQ(catcher.LocalHwnd(), self);
}

// An error in the host's handler went through Qt's event loop and ended the program.
TEST_F(WheelCatcherTest, AHandlerErrorIsShownAndTheWheelStillReachesTheForm) {
  platform::ScriptedHost host;
  platform::ScopedHost installed(host);
  HostForm form;
  WheelCatcher catcher(&form);
  catcher.MouseScroll = [](std::int32_t&, std::int32_t&, std::int32_t&, std::int32_t&,
                           std::int32_t&) { throw base::Error(6); };
  catcher.FormLoad();
  Turn(form, QPoint(10, 20), 120);
  EXPECT_EQ(form.wheels, 1);
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Run-time error '6':\n\nOverflow");
}

TEST_F(WheelCatcherTest, PixelsWhenTheFormScalesInPixelsAndANegativeScreenX) {
  HostForm form;
  platform::HeadlessPictureBox scale(300, 200);
  scale.ScaleMode(platform::kScalePixels);
  WheelCatcher catcher(&form, &scale);
  std::vector<Scroll> seen;
  Listen(catcher, seen);
  const QPoint origin = form.mapToGlobal(QPoint(0, 0));
  catcher.MouseWheel(0, 0, -5, origin.y() + 20);  // a delta of 0 counts as +1
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rotation, 1);
  EXPECT_EQ(seen[0].x, -5 - origin.x());
  EXPECT_EQ(seen[0].y, 20);  // unaffected by the sign of X
}

TEST_F(WheelCatcherTest, ClosingTheSecondFormLeavesTheFirstHookedEvenWhenTheFirstIsCurrent) {
  const int before = WheelCatcher::HookedCount();
  HostForm drawing;
  HostForm preview;
  WheelCatcher on_drawing(&drawing);
  WheelCatcher on_preview(&preview);
  std::vector<Scroll> drawing_seen;
  std::vector<Scroll> preview_seen;
  Listen(on_drawing, drawing_seen);
  Listen(on_preview, preview_seen);
  on_drawing.FormLoad();
  on_preview.FormLoad();
  EXPECT_EQ(WheelCatcher::CurrentFormHwnd(), on_preview.hWndForm());
  on_drawing.FormActivate();  // the drawing window is current while the preview closes
  on_preview.FormUnload(false);
  EXPECT_TRUE(on_drawing.Hooked());
  EXPECT_FALSE(on_preview.Hooked());
  EXPECT_EQ(WheelCatcher::HookedCount(), before + 1);
  EXPECT_EQ(WheelCatcher::CurrentFormHwnd(), on_drawing.hWndForm());
  Turn(drawing, QPoint(10, 10), 120);
  Turn(preview, QPoint(10, 10), 120);
  EXPECT_EQ(drawing_seen.size(), 1u);
  EXPECT_TRUE(preview_seen.empty());
  EXPECT_EQ(preview.wheels, 1);  // an unhooked form still gets its wheel
}

TEST_F(WheelCatcherTest, ACancelledUnloadKeepsTheWheelAndTheEndUnhooks) {
  const int before = WheelCatcher::HookedCount();
  HostForm form;
  std::vector<Scroll> seen;
  {
    WheelCatcher catcher(&form);
    Listen(catcher, seen);
    catcher.FormLoad();
    catcher.FormLoad();  // once only
    EXPECT_EQ(WheelCatcher::HookedCount(), before + 1);
    catcher.FormUnload(true);
    Turn(form, QPoint(10, 10), -120);
    EXPECT_EQ(seen.size(), 1u);
  }
  EXPECT_EQ(WheelCatcher::HookedCount(), before);
  Turn(form, QPoint(10, 10), -120);
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace mdv::wheel
