// The drawing window's Qt view: widgets where the model's layout puts them, the
// wheel over the drawing box reaching the zoom, the panel's buttons and the splitter.

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "drawing/canvas/plandrix.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/ui/graf_view.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

using mdv::drawing_window::GrafWindow;

TEST(GrafView, WidgetsFollowTheLayoutAndTheWheelZoomsTheDrawing) {
  App();
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  {
    GrafWindow graf;
    graf.Load();
    std::unique_ptr<QWidget> view = mdv::program::ui::MakeGrafView(graf);
    view->resize(900, 600);
    view->show();
    QApplication::processEvents();

    auto* p = view->findChild<mdv::platform::qt::DrawingBox*>("P");
    ASSERT_NE(p, nullptr);
    const GrafWindow::Rect want = GrafWindow::Pixels(graf.P);
    EXPECT_EQ(p->geometry(), QRect(0, 0, qRound(want.Width), qRound(want.Height)));
    EXPECT_EQ(p->width(), 900 - (qRound(GrafWindow::Pixels(graf.PInfo).Width) + 10));
    // The canvas draws on the box's own surface, and the bars sit inside it.
    EXPECT_EQ(graf.doc().Box.get(), p->surface().get());
    auto* hs = p->findChild<QScrollBar*>("Hs");
    ASSERT_NE(hs, nullptr);
    EXPECT_EQ(hs->geometry().bottom(), p->height() - 1);

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    graf.doc().CAD->GetCurrentView(x1, y1, x2, y2);
    QWheelEvent wheel(QPointF(200, 200), p->mapToGlobal(QPointF(200, 200)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p, &wheel);
    double z1 = 0, w1 = 0, z2 = 0, w2 = 0;
    graf.doc().CAD->GetCurrentView(z1, w1, z2, w2);
    EXPECT_LT(z2 - z1, x2 - x1);

    // The strip's second button lists the panel without categories.
    const auto radios = view->findChildren<QRadioButton*>();
    ASSERT_GE(radios.size(), 2);
    radios[1]->click();
    EXPECT_EQ(graf.doc().Panel().DrawMode, 1);

    // A drop of the splitter on the preview widens the panel.
    const float before = GrafWindow::Pixels(graf.PInfo).Width;
    graf.xdrag_DragDrop("P3D", "xDrag", -40);
    QApplication::processEvents();
    EXPECT_EQ(GrafWindow::Pixels(graf.PInfo).Width, before + 20);
    EXPECT_EQ(p->width(), 900 - (qRound(before + 20) + 10));
    view.reset();
  }
  mdv::platform::SetHost(nullptr);
}

}  // namespace
