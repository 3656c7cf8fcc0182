/*
 * Drives the DXF import window with mouse and key events and checks both its widgets and the form
 * behind them. The fixture loads and shows the form first and then builds the view from it. The
 * filter record is shared by the whole process, so it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_import_form.h"
#include "drawing/ui/dxf_import_view.h"
#include "platform/host_objects.h"

namespace mdv::drawing::ui {
namespace {

// The one application of the test process, whichever test asks first.
QApplication& App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  // QApplication keeps references to argc and argv, so they must live as long as it does; the
  // application itself is never deleted.
  static int argc = 1;
  static char name[] = "mdv_drawing_ui_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// Tops and heights also go through the horizontal scale, so the expected places hold where both
// scales are equal. At 15 twips per pixel, 975 by 435 becomes 65 by 29.
int Px(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelX()));
}

// Compares captions without the & that marks the shortcut letter. Gives null when none matches, so
// callers assert before using the result.
QPushButton* Button(QWidget& view, const QString& caption) {
  for (QPushButton* b : view.findChildren<QPushButton*>()) {
    if (QString(b->text()).remove('&') == caption) return b;
  }
  return nullptr;
}

class DxfImportView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application before the first widget is made.
    App();
    DxfFilter() = DxfFilterRecord{};
    DxfFilter().LayerList = "|0|A";
    DxfFilter().ScaleX = 2;
    form_.Load();
    form_.Show();
    view_ = MakeDxfImportView(form_);
    view_->show();
  }
  void TearDown() override {
    view_.reset();
    DxfFilter() = DxfFilterRecord{};
  }

  // Declared before view_ and so destroyed after it, since the view refers to the form.
  FImpDXF form_;
  std::unique_ptr<QWidget> view_;
};

TEST_F(DxfImportView, ControlsStandAtTheirPlaces) {
  EXPECT_EQ(view_->windowTitle(), "DXF Import");
  EXPECT_EQ(view_->findChildren<QLineEdit*>().size(), 11);
  QPushButton* ok = Button(*view_, "Continua");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->geometry(), QRect(Px(4440), Px(4860), Px(975), Px(435)));
  auto* list = view_->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  // As many rows as "|0|A" has parts when cut at the bars: an empty one, 0 and A.
  EXPECT_EQ(list->count(), 3);
  EXPECT_NE(list->selectionMode(), QAbstractItemView::SingleSelection);
  auto* line = view_->findChild<QFrame*>("Line1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->x(), Px(120));
}

TEST_F(DxfImportView, NoCaptionIsCut) {
  // "Dimensioni in bytes", "Filtro coordinate" and "Angolo di rotazione" were cut short
  // (wrapped onto a second line no one sees) in the display's font.
  int checked = 0;
  for (QLabel* l : view_->findChildren<QLabel*>()) {
    const QFontMetrics fm(l->font());
    // The same exemption as in the view's own fitting: with a line spacing of 12, a label 24
    // pixels high may wrap and is not measured.
    if (l->text().isEmpty() || l->height() >= 2 * fm.lineSpacing()) continue;
    EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
    ++checked;
  }
  auto* filter = view_->findChild<QCheckBox*>();
  ASSERT_NE(filter, nullptr);
  EXPECT_LE(filter->sizeHint().width(), filter->width());
  // The select-all button says what it does ("s" said nothing), whole.
  QPushButton* all = Button(*view_, "Seleziona tutti");
  ASSERT_NE(all, nullptr);
  // The 6 matches the room the view reserves for a button's frame.
  EXPECT_LE(QFontMetrics(all->font()).horizontalAdvance(all->text()) + 6, all->width());
  // Keeps the test from passing because the loop skipped nearly everything.
  EXPECT_GE(checked, 12);
  // The view stops shrinking its font at this size, so captions may not be made to fit by going
  // below it.
  EXPECT_GE(view_->font().pointSizeF(), 6.5);
}

TEST_F(DxfImportView, AClickIntoAnEditBoxSelectsItsWholeText) {
  // Typing after the click replaced nothing: the press put the caret after the
  // selection the focus had made ("1.00" became "1.007").
  QApplication::setActiveWindow(view_.get());
  QLineEdit* scale = nullptr;
  // The box is picked out by its place in the layout.
  for (QLineEdit* e : view_->findChildren<QLineEdit*>())
    if (e->geometry().topLeft() == QPoint(Px(1380), Px(1740))) scale = e;
  ASSERT_NE(scale, nullptr);
  // Near the right edge, where the press would put the caret behind a short text.
  QTest::mouseClick(scale, Qt::LeftButton, {}, QPoint(scale->width() - 3, scale->height() / 2));
  // The selection is made again by a zero timer, which runs only when events are processed; the
  // key must come after it.
  QApplication::processEvents();
  ASSERT_TRUE(scale->hasFocus());
  QTest::keyClicks(scale, "7");
  EXPECT_EQ(scale->text(), "7");
  // The typed text must reach the form as well as the widget.
  EXPECT_EQ(form_.Text1(2).Text(), "7");
}

TEST_F(DxfImportView, ClicksReachTheHandlersAndChangesTheWidgets) {
  auto* filter = view_->findChild<QCheckBox*>();
  ASSERT_NE(filter, nullptr);
  int disabled = 0;
  for (QLineEdit* e : view_->findChildren<QLineEdit*>()) disabled += e->isEnabled() ? 0 : 1;
  // With the filter off, six of the eleven edit boxes are disabled; the click below enables them.
  EXPECT_EQ(disabled, 6);
  QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(5, filter->height() / 2));
  EXPECT_EQ(form_.FiltroC.Value(), 1);
  EXPECT_TRUE(form_.Text1(4).Enabled());
  disabled = 0;
  for (QLineEdit* e : view_->findChildren<QLineEdit*>()) disabled += e->isEnabled() ? 0 : 1;
  EXPECT_EQ(disabled, 0);

  // Set on the form rather than typed. 3.25 is exact in binary, so it can be compared for equality
  // after the trip through text.
  form_.Text1(2).Text("3.25");
  QPushButton* ok = Button(*view_, "Continua");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(DxfFilter().Result, "OK");
  EXPECT_EQ(DxfFilter().ScaleX, 3.25);
  EXPECT_EQ(DxfFilter().FilterOn, 1);
  // Accepting also unloads the form, while the view still exists until TearDown.
  EXPECT_FALSE(form_.Loaded());
}

}  // namespace
}  // namespace mdv::drawing::ui
