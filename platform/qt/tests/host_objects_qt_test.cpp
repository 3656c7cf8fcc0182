// The drawing box shows its raster and reports input in the toolkit's terms; scroll
// bars and the screen.
#include "platform/qt/host_objects_qt.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/bindings.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/tests/qt_test_app.h"

namespace mdv::platform::qt {
namespace {

// Exercises the drawing box, scroll bar and screen adapters that give Qt widgets the toolkit's
// units, codes and events. The fixture puts a 100 by 80 box in a shown parent, which owns it.
// Tests send Qt events to the box and compare what its handlers received, or draw on its surface
// and grab the widget. The scroll bar and screen tests stand apart and need just the application.
class DrawingBoxTest : public ::testing::Test {
 protected:
  DrawingBoxTest() {
    parent_.resize(200, 150);
    box_ = new DrawingBox(&parent_);
    box_->setGeometry(0, 0, 100, 80);
    parent_.show();
  }
  QApplication& app_ = TestApp();
  QWidget parent_;
  DrawingBox* box_;
  std::vector<std::string> log_;
};

TEST_F(DrawingBoxTest, ShowsItsRasterTheRightWayUp) {
  ASSERT_EQ(box_->surface()->PixelWidth(), 100);
  const gdi::HDC dc = box_->surface()->hDC();
  // The colour has red in its low byte, so 0x0000FF is red and not blue.
  const gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
  // Right and bottom are exclusive: columns 0 to 9 and rows 0 to 4 are filled. Pixel (2, 2) must
  // be red and (2, 77), near the bottom, white; an upside-down raster would swap them.
  const gdi::RECT top_left{0, 0, 10, 5};
  gdi::FillRect(dc, &top_left, red);
  gdi::DeleteObject(red);
  box_->surface()->Refresh();
  const QImage shot = box_->grab().toImage();
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(2, 77), QColor(255, 255, 255));
  // The surface's window id and the widget must lead to each other in both directions.
  EXPECT_EQ(WidgetOfHwnd(box_->surface()->hWnd()), box_);
  EXPECT_EQ(HwndOf(box_), box_->surface()->hWnd());
}

TEST_F(DrawingBoxTest, MouseAndKeysInTheToolkitsTerms) {
  box_->MouseDown = [this](int b, int s, float x, float y) {
    log_.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " +
                   std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
  };
  box_->MouseUp = [this](int b, int, float, float) { log_.push_back("up " + std::to_string(b)); };
  box_->Click = [this] { log_.push_back("click"); };
  box_->DblClick = [this] { log_.push_back("dblclick"); };
  box_->KeyDown = [this](int& k, int s) {
    log_.push_back("keydown " + std::to_string(k) + " " + std::to_string(s));
  };
  box_->KeyPress = [this](int& k) { log_.push_back("keypress " + std::to_string(k)); };
  // Twips by default: 15 to the pixel.
  QTest::mousePress(box_, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 20));
  QTest::mouseRelease(box_, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
  // From here positions are reported in pixels: (3, 4) stays 3 4, where (10, 20) in twips gave 150
  // 300.
  box_->surface()->ScaleMode(kScalePixels);
  QTest::mousePress(box_, Qt::MiddleButton, Qt::AltModifier, QPoint(3, 4));
  QTest::mouseRelease(box_, Qt::MiddleButton, Qt::NoModifier, QPoint(3, 4));
  QTest::mouseDClick(box_, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(box_, Qt::Key_A);
  QTest::keyClick(box_, Qt::Key_F5);
  QTest::keyClick(box_, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(box_, Qt::Key_7, Qt::KeypadModifier);
  // Buttons are 1 left, 2 right, 4 middle; modifiers add up from 1 Shift, 2 Ctrl, 4 Alt, so Shift
  // with Ctrl gives 3. KeyDown carries a key code and KeyPress a character: A gives 65, then 97
  // for the small letter. F5 and Left type nothing and so have no KeyPress. Shift held for Left is
  // reported first as key 16. Keypad 7 has its own key code, 103, but types the ordinary character
  // 55.
  const std::vector<std::string> expected = {
      "down 2 3 150 300", "up 2", "click", "down 4 4 3 4", "up 4", "click",
      "dblclick",
      "keydown 65 0", "keypress 97", "keydown 116 0", "keydown 16 1", "keydown 37 1",
      "keydown 103 0", "keypress 55"};
  EXPECT_EQ(log_, expected);
}

TEST_F(DrawingBoxTest, WheelIsReportedAndPassedOnTouchpadsAddUp) {
  std::vector<int> rotations;
  box_->MouseWheel = [&](int r, int, float, float) { rotations.push_back(r); };
  int accepted = 0;
  // The empty point is the pixel delta; the rotation travels in the angle delta, where 120 is one
  // notch.
  const auto wheel = [&](QPoint delta) {
    QWheelEvent event(QPointF(10, 10), box_->mapToGlobal(QPointF(10, 10)), QPoint(), delta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box_, &event);
    // Left unaccepted, the application hands a real wheel on to the parent.
    accepted += event.isAccepted() ? 1 : 0;
  };
  wheel(QPoint(0, -240));
  wheel(QPoint(0, 120));
  wheel(QPoint(120, 0));  // sideways: no wheel message
  for (int i = 0; i < 4; ++i) wheel(QPoint(0, 30));  // a touchpad: one notch in four
  wheel(QPoint(0, 100));   // most of a notch up, left over...
  wheel(QPoint(0, -120));  // ...does not eat a whole notch down
  // Only the direction is reported: -240 gives a single -1. Four steps of 30 reach 120 and give
  // one 1. The 100 left over is dropped when the direction turns; kept, it would leave -20 and the
  // last -1 would be missing.
  EXPECT_EQ(rotations, (std::vector<int>{-1, 1, 1, -1}));
  EXPECT_EQ(accepted, 0);  // never consumed
}

TEST_F(DrawingBoxTest, DroppedFilesWithoutFoldersAndResize) {
  QTemporaryDir dir;
  const QString file = dir.filePath("rilievo.mdv");
  // The file has to exist on disk, since the box must tell files from folders.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  std::vector<std::string> dropped;
  int drops = 0;
  box_->OLEDragDrop = [&](const std::vector<std::string>& files) {
    ++drops;
    dropped = files;
  };
  const auto drop = [this](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The event is delivered through a QObject pointer because event() is public there and
    // protected in QWidget.
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: without a drag in progress the application drops it.
    static_cast<QObject*>(box_)->event(&event);
  };
  drop({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.path()),
        QUrl("https://example.invalid/x.mdv")});
  // Of three addresses one remains: the folder and the web address are left out.
  EXPECT_EQ(dropped, (std::vector<std::string>{file.toStdString()}));
  drop({QUrl::fromLocalFile(dir.path())});  // a folder alone: nothing to open
  // When nothing is left after filtering, the handler isn't called at all, not even with an empty
  // list.
  EXPECT_EQ(drops, 1);

  int resizes = 0;
  box_->Resize = [&] { ++resizes; };
  // The widget is on show, so the resize event arrives within this call and the surface has its
  // new size straight after.
  box_->resize(120, 90);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(box_->surface()->PixelWidth(), 120);
  EXPECT_EQ(box_->surface()->PixelHeight(), 90);
}

TEST_F(DrawingBoxTest, APictureBoxModelGetsTheSurfaceAndTheEvents) {
  Form form("frmDraw");
  PictureBox pic(form, "P");
  // The widget is created from the model, which then shares its surface and receives its events.
  auto* box = dynamic_cast<DrawingBox*>(CreateControlWidget(pic, &parent_));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(pic.Surface(), box->surface().get());
  int downs = 0;
  pic.MouseDown = [&](int, int, float, float) { ++downs; };
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(downs, 1);
  // The model outlives its widget here, so it must drop its pointer to the surface when the widget
  // goes.
  delete box;
  EXPECT_EQ(pic.Surface(), nullptr);  // the surface went with the widget
}

TEST(QtScrollBarTest, ModelAndWidgetAgreeEvenBackwards) {
  TestApp();
  QScrollBar widget(Qt::Vertical);
  // The wrapper works on a widget declared before it, which therefore outlives it.
  QtScrollBar bar(&widget);
  int changes = 0;
  bar.SetOnChange([&] { ++changes; });
  bar.Min(0);
  bar.Max(30000);
  bar.Value(1000);
  EXPECT_EQ(widget.value(), 1000);
  widget.setValue(2000);  // the user
  EXPECT_EQ(bar.Value(), 2000);
  // Min above Max: the bar runs backwards.
  bar.Min(100);
  bar.Max(0);
  bar.Value(100);
  // A Qt scroll bar can't have its minimum above its maximum, so the widget keeps 0 to 100 and the
  // value is mirrored: 100 becomes 0, and 30 on the widget reads as 100 - 30 = 70.
  EXPECT_EQ(widget.minimum(), 0);
  EXPECT_EQ(widget.maximum(), 100);
  EXPECT_EQ(widget.value(), 0);
  widget.setValue(30);
  EXPECT_EQ(bar.Value(), 70);
  // A lower bound, so the test doesn't fix how many notices the range changes themselves raise.
  EXPECT_GE(changes, 3);
  bar.Left(5);
  bar.Top(6);
  bar.Width(16);
  bar.Height(200);
  EXPECT_EQ(widget.geometry(), QRect(5, 6, 16, 200));
}

TEST(QtScreenTest, TwipsPerPixelFromTheResolution) {
  TestApp();
  QtScreen screen;
  // An inch has 1440 twips, so at 96 dots per inch a pixel is 15 twips.
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  EXPECT_FLOAT_EQ(screen.TwipsPerPixelX(), static_cast<float>(1440.0 / dpi));
  EXPECT_GT(screen.TwipsPerPixelY(), 0.0f);
}

}  // namespace
}  // namespace mdv::platform::qt
