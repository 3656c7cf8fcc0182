/*
 * Hooks a set of dialogs into the Qt host by giving it, for each form name, a function that builds
 * the form's widget. Each function casts the form to its own class, lets MakeFormView build the
 * ordinary controls, then adds what that dialog lacks, mostly flex grids placed from twip measures
 * held by the form. Small QObject helpers, owned through Qt parents, carry the behaviour that goes
 * on after building: hiding, resizing and following visibility changes. Callbacks and helpers keep
 * references to the form and its members, so the form has to outlive its view.
 */
#include "program/ui/command_views.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QSlider>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/form_view.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "program/commands/compare.h"
#include "program/commands/data_browser.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/info_table.h"
#include "program/commands/layer_commands.h"
#include "program/commands/model_groups.h"
#include "program/commands/palette.h"
#include "program/commands/point_input.h"
#include "program/commands/raster_import.h"
#include "program/services/string_table.h"

namespace mdv::program::ui {

namespace {

// Converts twips to whole pixels, rounding to the nearest: at 15 twips per pixel, 1500 gives 100
// and 1510 (100.67) gives 101.
int Px(float twips, float per_pixel) { return static_cast<int>(std::lround(twips / per_pixel)); }

// The desktop's colour for a system colour index, as 0x00BBGGRR.
std::int32_t SystemRgb(int index) {
  // The position in this table is the system colour index, so the order matters: index 5 gives
  // Base. Several indices share a role, as Mid does for 3, 10 and 16.
  static const QPalette::ColorRole kRoles[commands::frmPalette::kSystemColours] = {
      QPalette::Button,     QPalette::Window,         QPalette::Highlight,  QPalette::Mid,
      QPalette::Button,     QPalette::Base,           QPalette::Shadow,     QPalette::ButtonText,
      QPalette::Text,       QPalette::HighlightedText, QPalette::Mid,       QPalette::Midlight,
      QPalette::Dark,       QPalette::Highlight,      QPalette::HighlightedText, QPalette::Button,
      QPalette::Mid,        QPalette::PlaceholderText, QPalette::ButtonText, QPalette::WindowText,
      QPalette::Light,      QPalette::Shadow,         QPalette::Midlight,   QPalette::ToolTipText,
      QPalette::ToolTipBase};
  // Callers may pass a full byte, 0 to 255, so an index beyond the table is turned into black here
  // instead of reading past its end.
  if (index < 0 || index >= commands::frmPalette::kSystemColours) return 0;
  // The palette is asked on each call, so a change of desktop theme shows the next time a cell is
  // drawn.
  const QColor c = QApplication::palette().color(kRoles[index]);
  // Red goes in the lowest byte: red 0x12, green 0x34 and blue 0x56 pack to 0x563412.
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Hides the palette when its window loses activation.
class DeactivateFilter : public QObject {
 public:
  DeactivateFilter(commands::frmPalette& palette, QObject* parent)
      : QObject(parent), palette_(palette) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The Visible test keeps Form_Deactivate from running for a palette that is already hidden.
    if (event->type() == QEvent::WindowDeactivate && palette_.Visible()) palette_.Form_Deactivate();
    // The base class returns false, so the window still handles the event itself after the filter
    // has looked at it.
    return QObject::eventFilter(watched, event);
  }

 private:
  // A reference, not owned: the form has to live at least as long as the view that is this
  // filter's parent.
  commands::frmPalette& palette_;
};

// Keeps a model subscription for as long as the view lives.
class Subscription : public QObject {
 public:
  Subscription(platform::Changed::Connection connection, QObject* parent)
      : QObject(parent), connection_(std::move(connection)) {}

 private:
  // Nothing reads this member; it is held so that its lifetime matches that of the QObject, which
  // ends with the parent.
  platform::Changed::Connection connection_;
};

// Keeps a grid filling its panel below the panel's heading line.
class FillPanel : public QObject {
 public:
  FillPanel(QWidget* grid, int top, QObject* parent) : QObject(parent), grid_(grid), top_(top) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Show is handled as well as Resize, so the grid gets its place when the panel first appears
    // even if its size has not changed since the filter was installed.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      // The cast is unchecked, so the filter may be installed on widgets alone.
      auto* panel = static_cast<QWidget*>(watched);
      // A panel shorter than the heading gives the grid no height rather than a negative one: 30
      // pixels high with a top of 40 gives 0.
      grid_->setGeometry(0, top_, panel->width(), std::max(0, panel->height() - top_));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* grid_;
  int top_;
};

}  // namespace

void RegisterCommandViews() {
  auto* host = dynamic_cast<platform::qt::QtHost*>(&platform::Host());
  if (host == nullptr) return;
  // The format editor: the generic view with the column grid inside its frame's area.
  host->RegisterView("fImp", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    // The cast is unchecked and rests on the registered name: a form of another class under "fImp"
    // would be undefined behaviour. The other views pair name and class in the same way.
    auto& editor = static_cast<commands::fImp&>(form);
    // The form view comes first because the grid is then created with it as parent and placed in
    // its coordinates.
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(editor.Flex1, view.get());
    // Both scales are read when the view is built, not at registration, and are kept apart because
    // pixels need not be square.
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(editor.GridLeft, tx), Px(editor.GridTop, ty), Px(editor.GridWidth, tx),
                      Px(editor.GridHeight, ty));
    // The object name identifies the grid to code that walks the widgets, such as the control map,
    // which writes it in its name column.
    grid->setObjectName("Flex1");
    // Lifts the grid above its sibling widgets, since it shares the area of a frame that could
    // otherwise cover it.
    grid->raise();
    return view;
  });
  host->RegisterView("frmLayers", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& layers = static_cast<commands::frmLayers&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(layers.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(layers.GridLeft, tx), Px(layers.GridTop, ty), Px(layers.GridWidth, tx),
                      Px(layers.GridHeight, ty));
    return view;
  });
  host->RegisterView("frmPalette", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& palette = static_cast<commands::frmPalette&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    // A negative coordinate means that no place was asked for; if either one is negative, the
    // window is not moved.
    if (palette.PlaceLeft >= 0 && palette.PlaceTop >= 0)
      view->move(Px(palette.PlaceLeft, tx), Px(palette.PlaceTop, ty));
    QTableView* colours = platform::qt::MakeFlexGridView(palette.fgPalette, view.get());
    colours->setGeometry(Px(palette.PaletteLeft, tx), Px(palette.PaletteTop, ty),
                         Px(palette.PaletteWidth, tx), Px(palette.PaletteHeight, ty));
    colours->setObjectName("fgPalette");
    // The system rows carry colour numbers; the swatch shows what the desktop uses.
    palette.fgSystem.DrawCell = [&palette](int row, int col, std::int32_t& swatch) {
      // Column 0 holds the swatch; other columns keep the colour they came with. The mask leaves
      // the low byte, so a value such as 0x80000005 becomes index 5.
      if (col == 0) swatch = SystemRgb(palette.SystemSwatch(row) & 0xFF);
    };
    QTableView* system = platform::qt::MakeFlexGridView(palette.fgSystem, view.get());
    system->setGeometry(Px(palette.SystemLeft, tx), Px(palette.SystemTop, ty),
                        Px(palette.SystemWidth, tx), Px(palette.SystemHeight, ty));
    system->setObjectName("fgSystem");
    // Settings common to both palette grids; the loop saves repeating them, and what differs
    // between the two follows after it.
    for (QTableView* grid : {colours, system}) {
      grid->horizontalHeader()->hide();
      grid->verticalHeader()->hide();
      // The cells share the area exactly: no least section size, no scroll bars.
      grid->horizontalHeader()->setMinimumSectionSize(1);
      // Styles set a least section size of their own, which would stop small cells from shrinking
      // to fit the grid.
      grid->verticalHeader()->setMinimumSectionSize(1);
      grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // With selection off, a click does not lay the highlight colour over a swatch.
      grid->setSelectionMode(QAbstractItemView::NoSelection);
    }
    // Set for the colour grid alone: the system list keeps the policy it was made with, so its
    // rows need not all fit.
    colours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The colours share the client area equally whatever the screen's resolution.
    colours->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Stretch works out the sizes from the space there is, so 8 rows in 160 pixels get 20 each,
    // and sizes set by hand have no effect.
    colours->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A shortcut works for the whole window, so Escape arrives whichever child has the focus, even
    // a grid that would use the key itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view.get());
    QObject::connect(escape, &QShortcut::activated, view.get(), [&palette] {
      // 27 is the key code of Escape, handed to the form's own key handler so that closing follows
      // the same path as a key press there.
      int key = 27;
      palette.Form_KeyDown(key, 0);
    });
    // The view is both the watched object and the filter's parent, so the filter goes away with
    // it.
    view->installEventFilter(new DeactivateFilter(palette, view.get()));
    return view;
  });
  // The labels dialog: the sample label lets the mouse through to the preview box under
  // it, so the box holds the press and gets the release even while the sample hides.
  host->RegisterView("fEtichi", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    for (QLabel* label : view->findChildren<QLabel*>()) {
      // Picks out labels lying directly in a drawing box; labels elsewhere in the dialog go on
      // receiving the mouse.
      if (dynamic_cast<platform::qt::DrawingBox*>(label->parentWidget()) != nullptr) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
    }
    return view;
  });
  // The check window: the 3D view's box takes the grid's place while it is shown.
  host->RegisterView("FCompare", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& check = static_cast<commands::FCompare&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(check.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(check.GridLeft, tx), Px(check.GridTop, ty), Px(check.GridWidth, tx),
                      Px(check.GridHeight, ty));
    grid->setObjectName("Flex");
    // Sets the starting state, because the subscription below acts on later changes and not on the
    // present one.
    grid->setVisible(!check.P.Visible());
    // Not leaked: the grid is the parent and deletes the subscription, which ties the callback to
    // the life of the grid pointer it captures.
    new Subscription(check.P.OnChanged().Connect([grid, &check] {
                       grid->setVisible(!check.P.Visible());
                     }),
                     grid);
    return view;
  });
  // The model manager: the extents grid belongs to the first tab's frame and hides with it.
  host->RegisterView("frmGroups", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& groups = static_cast<commands::frmGroups&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    // The grid's parent is the view, not the frame, so Qt does not hide it along with the frame;
    // the subscription below does that.
    QTableView* grid = platform::qt::MakeFlexGridView(groups.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(groups.GridLeft, tx), Px(groups.GridTop, ty), Px(groups.GridWidth, tx),
                      Px(groups.GridHeight, ty));
    grid->setObjectName("Flex");
    // Matches the frame as it stands now; the callback takes over from the next change.
    grid->setVisible(groups.Frame1.Visible());
    new Subscription(groups.Frame1.OnChanged().Connect([grid, &groups] {
                       grid->setVisible(groups.Frame1.Visible());
                     }),
                     grid);
    return view;
  });
  host->RegisterView("fDett", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& table = static_cast<commands::fDett&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    // A plain table: once placed, the grid needs no further wiring in this view.
    QTableView* grid = platform::qt::MakeFlexGridView(table.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(table.GridLeft, tx), Px(table.GridTop, ty), Px(table.GridWidth, tx),
                      Px(table.GridHeight, ty));
    grid->setObjectName("Flex");
    return view;
  });
  // The data browser: each panel (a frame, in the order of the form's panels) holds its
  // grid below its labels and buttons.
  host->RegisterView("frmGrid", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& browser = static_cast<commands::frmGrid&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    // Taking direct children alone keeps frames nested inside a panel from shifting the positions,
    // which have to match the panel numbers used below.
    const QList<QGroupBox*> panels = view->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    const float ty = platform::Screen().TwipsPerPixelY();
    // Indexed by panel number, so the empty first entry fills the place of panel 0, which gets no
    // grid.
    static const char* const kNames[] = {"", "Flex", "FlexT", "FlexLvL", "FlexS", "FlexC", "FlexL"};
    // The second test guards against a form with fewer frames: with 4 in the list, the loop ends
    // after panel 3.
    for (int i = 1; i <= 6 && i < panels.size(); ++i) {
      platform::FlexGrid* grid = browser.PanelGrid(i);
      if (grid == nullptr || i == 3) continue;  // the contour grid is never shown
      QTableView* table = platform::qt::MakeFlexGridView(*grid, panels[i]);
      table->setObjectName(kNames[i]);
      if (i == 1) {
        // The points grid's context menu: insert, copy, cut, delete, paste.
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(table, &QWidget::customContextMenuRequested, table, [&browser, table](const QPoint& at) {
          // Captions are looked up each time the menu opens, so they follow the language in use at
          // that moment.
          auto text = [](int n) { return QString::fromStdString(program::GetLangString(n)); };
          QMenu menu;
          QMenu* insert = menu.addMenu(text(10229));
          insert->addAction(text(10230), [&browser] { browser.InsertAtEnd(); });
          insert->addAction(text(10231), [&browser] { browser.InsertAtCurrent(); });
          insert->addAction(text(10232), [&browser] { browser.InsertRows(); });
          menu.addSeparator();
          menu.addAction(text(2010), [&browser] { browser.CopyRows(); });
          menu.addAction(text(2050), [&browser] { browser.CutRows(); });
          menu.addAction(text(2030), [&browser] { browser.DeleteRows(); });
          menu.addSeparator();
          menu.addAction(text(2020), [&browser] { browser.PasteRows(); });
          // The position is relative to the viewport, as it is for scroll areas, so it is mapped
          // from there and not from the table. The call blocks until the menu closes, which lets
          // the menu live on the stack.
          menu.exec(table->viewport()->mapToGlobal(at));
        });
      }
      // No geometry is set here: the filter places the grid when the panel is shown or resized,
      // and the width follows the panel, so the vertical scale is enough.
      panels[i]->installEventFilter(new FillPanel(table, Px(browser.GridTop, ty), panels[i]));
    }
    return view;
  });
  // The picture window: the scale grid in its frame; the preview's scroll bar beside the
  // box runs vertically.
  host->RegisterView("ImportaRaster", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& window = static_cast<commands::ImportaRaster&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    QTableView* grid = platform::qt::MakeFlexGridView(window.Flex, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(window.GridLeft, tx), Px(window.GridTop, ty), Px(window.GridWidth, tx),
                      Px(window.GridHeight, ty));
    grid->setObjectName("Flex");
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    // Keeps the grid above the frame whose area it shares.
    grid->raise();
    for (QSlider* bar : view->findChildren<QSlider*>()) {
      // The shape tells the direction: a bar 12 wide and 200 high turns vertical, one 200 wide and
      // 12 high stays as it is. This needs the sizes already set by MakeFormView.
      if (bar->height() > bar->width()) {
        bar->setOrientation(Qt::Vertical);
        bar->setInvertedAppearance(true);  // 0 at the top, as a scroll bar
      }
    }
    // Comes last, when the controls, grid and scroll bars are in place.
    window.DrawPreview();
    return view;
  });
  // The point dialog: the linked elevations' grid in its right-hand column.
  host->RegisterView("FPnt", [](platform::Form& form) -> std::unique_ptr<QWidget> {
    auto& dialog = static_cast<commands::FPnt&>(form);
    std::unique_ptr<QWidget> view = platform::qt::MakeFormView(form);
    // The grid shows the dialog's own Flex1 model, so the dialog has to outlive this view.
    QTableView* grid = platform::qt::MakeFlexGridView(dialog.Flex1, view.get());
    const float tx = platform::Screen().TwipsPerPixelX();
    const float ty = platform::Screen().TwipsPerPixelY();
    grid->setGeometry(Px(dialog.GridLeft, tx), Px(dialog.GridTop, ty), Px(dialog.GridWidth, tx),
                      Px(dialog.GridHeight, ty));
    grid->setObjectName("Flex1");
    return view;
  });
}

}  // namespace mdv::program::ui
