/*
 * Writes a text map of the widgets on screen, with their captions and screen rectangles, so that
 * another program can find and click them. A timer started from an environment variable runs the
 * walk on the GUI thread; each pass builds the whole text in memory and then swaps it in for the
 * previous file. Tabs, menu entries and list rows are not widgets, so they get lines of their own.
 */
#include "program/ui/control_map.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace mdv::program::ui {

namespace {

// Keeps a text within one column of one line, and drops the mnemonic mark: "&Open", a tab and
// "Ctrl+O" become "Open Ctrl+O".
QString Clean(QString s) {
  s.replace('\t', ' ');
  s.replace('\n', ' ');
  s.replace('\r', ' ');
  s.remove('&');
  return s;
}

// The eighth column, `more`: "checked" for a pressed button, a list row's other cells.
void Line(QTextStream& out, const QWidget* w, const QString& name, const QString& text, QRect r,
          const QString& more = QString()) {
  // Columns are window title, name, text, x, y, width, height and `more`; readers depend on this
  // order.
  out << Clean(w->window()->windowTitle()) << '\t' << name << '\t' << Clean(text) << '\t' << r.x() << '\t'
      << r.y() << '\t' << r.width() << '\t' << r.height() << '\t' << Clean(more) << '\n';
}

void Write(const QString& path) {
  QString text;
  QTextStream out(&text);
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isVisible() || !w->window()->isVisible()) continue;
    // A widget scrolled or clipped out of sight cannot be clicked.
    // (A drop-down's list lives in a popup window, which reports no region of its own.)
    if (!w->isWindow() && w->window()->windowType() != Qt::Popup && w->visibleRegion().isEmpty())
      continue;
    // Global coordinates, so a reader need not know where the window lies.
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) caption = e->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) caption = c->currentText();
    else if (w->isWindow()) caption = w->windowTitle();
    const auto* button = qobject_cast<QAbstractButton*>(w);
    Line(out, w, w->objectName(), caption, r,
         button != nullptr && button->isChecked() ? QStringLiteral("checked") : QString());
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        const QRect t = tabs->tabRect(i);
        Line(out, w, "tab", tabs->tabText(i), QRect(w->mapToGlobal(t.topLeft()), t.size()));
      }
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
      for (QAction* a : menu->actions()) {
        const QRect t = menu->actionGeometry(a);
        if (!a->isSeparator() && a->isVisible())
          Line(out, w, "menu", a->text(), QRect(w->mapToGlobal(t.topLeft()), t.size()));
      }
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view != nullptr && view->model() != nullptr) {
      const QAbstractItemModel* m = view->model();
      // Stopping at 200 rows bounds the work of a pass, which holds up the user interface while it
      // runs.
      for (int row = 0; row < m->rowCount() && row < 200; ++row) {
        const QModelIndex index = m->index(row, 0, view->rootIndex());
        const QRect t = view->visualRect(index);
        // Rows scrolled out of the viewport are left out, as they cannot be clicked.
        if (!t.isValid() || !view->viewport()->rect().intersects(t)) continue;
        QStringList others;
        // Column 0 is the line's text; columns 1 to 7 at most go into `more`.
        for (int col = 1; col < m->columnCount(view->rootIndex()) && col < 8; ++col)
          others << m->data(m->index(row, col, view->rootIndex())).toString();
        Line(out, w, "item", m->data(index).toString(),
             QRect(view->viewport()->mapToGlobal(t.topLeft()), t.size()), others.join(QStringLiteral(" | ")));
      }
    }
  }
  // Replaced whole, so a reader never sees half a map.
  QFile file(path + ".tmp");
  // On failure the previous map stays in place, and the next tick tries again.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(text.toUtf8());
  file.close();
  // QFile::rename does not overwrite an existing file, so the old map has to go first.
  QFile::remove(path);
  QFile::rename(path + ".tmp", path);
}

}  // namespace

// Unset or empty, the variable leaves the map off. Call it once the QApplication exists, since the
// timer is owned by it.
void StartControlMapFromEnvironment() {
  const char* env = std::getenv("MDV_CONTROL_MAP");
  if (env == nullptr || *env == '\0') return;
  const QString path = QString::fromLocal8Bit(env);
  auto* timer = new QTimer(qApp);
  // "<path>.pause" stops the walk, so that a road measuring an idle program measures the
  // program and not its map.
  QObject::connect(timer, &QTimer::timeout, qApp, [path] {
    // While paused, the last map written stays on disk.
    if (!QFile::exists(path + QStringLiteral(".pause"))) Write(path);
  });
  // Runs four times a second, so the first map appears about 250 ms after the event loop starts.
  timer->start(250);
}

}  // namespace mdv::program::ui
