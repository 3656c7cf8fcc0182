#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>

#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_import_form.h"
#include "drawing/ui/dxf_import_view.h"
#include "platform/host_objects.h"

namespace mdv::drawing::ui {
namespace {

// The one application of the test process, whichever test asks first.
QApplication& App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "mdv_drawing_ui_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

int Px(float twips) {
  return static_cast<int>(std::lround(twips / platform::Screen().TwipsPerPixelX()));
}

QPushButton* Button(QWidget& view, const QString& caption) {
  for (QPushButton* b : view.findChildren<QPushButton*>()) {
    if (QString(b->text()).remove('&') == caption) return b;
  }
  return nullptr;
}

class DxfImportView : public ::testing::Test {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(list->count(), 3);
  EXPECT_NE(list->selectionMode(), QAbstractItemView::SingleSelection);
  auto* line = view_->findChild<QFrame*>("Line1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->x(), Px(120));
}

TEST_F(DxfImportView, ClicksReachTheHandlersAndChangesTheWidgets) {
  auto* filter = view_->findChild<QCheckBox*>();
  ASSERT_NE(filter, nullptr);
  int disabled = 0;
  for (QLineEdit* e : view_->findChildren<QLineEdit*>()) disabled += e->isEnabled() ? 0 : 1;
  EXPECT_EQ(disabled, 6);
  QTest::mouseClick(filter, Qt::LeftButton, {}, QPoint(5, filter->height() / 2));
  EXPECT_EQ(form_.FiltroC.Value(), 1);
  EXPECT_TRUE(form_.Text1(4).Enabled());
  disabled = 0;
  for (QLineEdit* e : view_->findChildren<QLineEdit*>()) disabled += e->isEnabled() ? 0 : 1;
  EXPECT_EQ(disabled, 0);

  form_.Text1(2).Text("3.25");
  QPushButton* ok = Button(*view_, "Continua");
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(DxfFilter().Result, "OK");
  EXPECT_EQ(DxfFilter().ScaleX, 3.25);
  EXPECT_EQ(DxfFilter().FilterOn, 1);
  EXPECT_FALSE(form_.Loaded());
}

}  // namespace
}  // namespace mdv::drawing::ui
