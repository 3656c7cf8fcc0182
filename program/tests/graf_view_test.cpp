// The drawing window's Qt view: widgets where the model's layout puts them, the
// window's wheel catcher (zoom over the drawing box, guard and redraw elsewhere), the panel's buttons and the splitter.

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

namespace graf_view_test {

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
    // One notch, one zoom: the window's catcher alone, as the model's own wheel does.
    graf.doc().CAD->SetView(x1, y1, x2, y2);
    graf.doc().CAD->SetViewPort();
    graf.MouseScroll(0, 1, 0, 0, p->surface()->hWnd());
    double m1 = 0, n1 = 0, m2 = 0, n2 = 0;
    graf.doc().CAD->GetCurrentView(m1, n1, m2, n2);
    EXPECT_NEAR(m2 - m1, z2 - z1, 1e-9 * (x2 - x1));

    // The wheel over the settings grid: the grid scrolls, and the window's catcher runs
    // the zoom guard (here: a view zoomed in too far goes back to the extents) and a
    // redraw; it zooms nothing itself.
    auto* grid = view->findChild<QTableView*>("Flex1");
    ASSERT_NE(grid, nullptr);
    double t1 = 0, u1 = 0, t2 = 0.01, u2 = 0.01;
    graf.doc().CAD->SetView(t1, u1, t2, u2);
    graf.doc().CAD->SetViewPort();
    const QPoint inside = grid->viewport()->rect().center();
    QWheelEvent over_grid(QPointF(inside), grid->viewport()->mapToGlobal(QPointF(inside)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    over_grid.setTimestamp(1000);
    QApplication::sendEvent(grid->viewport(), &over_grid);
    graf.doc().CAD->GetCurrentView(m1, n1, m2, n2);
    EXPECT_GT(m2 - m1, 1.0);
    const double guarded = m2 - m1;
    QWheelEvent again(QPointF(inside), grid->viewport()->mapToGlobal(QPointF(inside)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    again.setTimestamp(2000);
    QApplication::sendEvent(grid->viewport(), &again);
    graf.doc().CAD->GetCurrentView(m1, n1, m2, n2);
    EXPECT_DOUBLE_EQ(m2 - m1, guarded);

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

}  // namespace graf_view_test
