// The labels dialog in its Qt view: the sample label sits inside the preview box and
// lets the mouse through, so the box holds a press on it and a release elsewhere
// moves it there.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/host_objects.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/commands/labels.h"
#include "program/ui/command_views.h"

namespace label_dialog_view_test {

QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

void Mouse(QWidget* w, QEvent::Type type, QPointF at) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(LabelDialogView, ASampleDraggedInThePreviewLandsWhereItIsDropped) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  {
    mdv::program::ui::RegisterCommandViews();
    mdv::commands::fEtichi form;
    host.ShowForm(form, false);
    QApplication::processEvents();
    QWidget* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !w->findChildren<QLabel*>().isEmpty()) view = w;
    ASSERT_NE(view, nullptr);
    // The box class has no meta-object of its own: tell it apart by its type.
    std::vector<mdv::platform::qt::DrawingBox*> boxes;
    for (QWidget* w : view->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<mdv::platform::qt::DrawingBox*>(w)) boxes.push_back(b);
    ASSERT_EQ(boxes.size(), 1u);
    mdv::platform::qt::DrawingBox* box = boxes.front();
    const auto labels = box->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);  // the sample, inside the box
    QLabel* sample = labels.front();
    const QPoint start = sample->pos();
    EXPECT_EQ(start.x(), qRound(form.SampleLeft()));

    EXPECT_TRUE(sample->testAttribute(Qt::WA_TransparentForMouseEvents));
    Mouse(box, QEvent::MouseButtonPress, QPointF(start + QPoint(4, 3)));
    EXPECT_FALSE(form.Label3.Visible());
    Mouse(box, QEvent::MouseButtonRelease, QPointF(start.x() - 30 + 4, start.y() + 20 + 3));
    EXPECT_TRUE(form.Label3.Visible());
    EXPECT_FLOAT_EQ(form.SampleLeft(), static_cast<float>(start.x() - 30));
    EXPECT_FLOAT_EQ(form.SampleTop(), static_cast<float>(start.y() + 20));
    QApplication::processEvents();
    EXPECT_EQ(sample->pos(), start + QPoint(-30, 20));
    form.Unload();
  }
  mdv::platform::SetHost(nullptr);
}

}  // namespace label_dialog_view_test
