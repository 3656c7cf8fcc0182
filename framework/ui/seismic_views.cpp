/*
 * Builds the Qt widgets for two forms, an accelerogram import and an Arias intensity form, and
 * registers the functions that make them with the host. Each builder lays out widgets bound to the
 * form's own control models, so the form keeps the state and the widgets mirror it. Charts and the
 * line list have no such binding: a refresh closure copies the form's data into them, once while
 * building and again on each change notice. Those closures hold references into the form, so their
 * connections are cut when the widget they serve is destroyed.
 */
#include "framework/ui/seismic_views.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <memory>

#include "framework/services/arias.h"
#include "framework/services/earthquake_import.h"
#include "platform/qt/bindings.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/qt_host.h"

namespace mdv::framework::ui {

namespace {

using platform::qt::Bind;

// Creates the widget under its parent, which then owns it, so callers use the returned pointer for
// layout and never delete it. The model is taken by reference and is not copied here.
template <class W, class M>
W* Bound(M& model, QWidget* parent) {
  auto* w = new W(parent);
  Bind(model, w);
  return w;
}

// A chart of line series over value axes, without legend markers on the points.
struct Plot {
  QChart* chart = new QChart;
  QValueAxis* x = new QValueAxis;
  QValueAxis* y = new QValueAxis;
  QChartView* view = nullptr;

  // The view takes ownership of the chart, and the chart owns its axes and series, so this struct
  // only carries pointers. Copying or dropping a Plot frees none of them.
  explicit Plot(QWidget* parent) {
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 240);
  }
  QLineSeries* Add(const QString& name, const QColor& colour) {
    auto* s = new QLineSeries;
    s->setName(name);
    s->setPointsVisible(false);
    s->setColor(colour);
    // A series can be attached only to axes of the chart it already belongs to, so addSeries has
    // to come before the two attachAxis calls.
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
    return s;
  }
};

// A screen's width in pixel columns, four points each, is all a line can show.
QList<QPointF> Points(const SampleArray& x, const SampleArray& y, size_t from) {
  QList<QPointF> points;
  // One list of indices picks from both arrays, which keeps each time paired with its own value; y
  // must therefore reach as far as x. The limit of 16384 is 4096 pixel columns at four points
  // each.
  const std::vector<size_t> drawn = DrawnSamples(y, from, x.size(), 16384);
  points.reserve(static_cast<qsizetype>(drawn.size()));
  for (const size_t i : drawn) points.append(QPointF(x[i], y[i]));
  return points;
}

// The file's lines as a model the view reads a row at a time when it shows it: a
// list widget of a million items took seconds to fill, and one of the same count kept
// the previous file's lines.
class LinesModel : public QAbstractListModel {
 public:
  // Keeps a reference to the box and no copy of its lines, so the box must outlive this model.
  LinesModel(platform::ListBox& box, QObject* parent) : QAbstractListModel(parent), box_(box) {}
  int rowCount(const QModelIndex& parent) const override {
    // The list is flat: only the invisible root has rows, and a valid parent has no children.
    return parent.isValid() ? 0 : box_.ListCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The box may already have shrunk while the view still waits for its queued refill and asks
    // for old rows, so the row is checked against the present count.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= box_.ListCount()) {
      return {};
    }
    return QString::fromStdString(box_.List(index.row()));
  }
  // The box has changed by the time this runs, so nothing happens between the two calls. They make
  // the view drop what it knew and ask for the row count again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  platform::ListBox& box_;
};

// The list is filled one line at a time, so the view refills once after the changes of
// an event instead of once per line.
QListView* LineList(platform::ListBox& model, QWidget* parent) {
  auto* list = new QListView(parent);
  // Lets the view measure one row and use that size for the rest, which matters with very long
  // files.
  list->setUniformItemSizes(true);
  auto* lines = new LinesModel(model, list);
  list->setModel(lines);
  // Shared by the change callback and the refill, both of which outlive this function: true means
  // a refill is already queued.
  auto pending = std::make_shared<bool>(false);
  const auto refill = [&model, list, lines, pending] {
    *pending = false;
    // Restoring the current row below would otherwise raise currentRowChanged and come back to the
    // model as if the user had picked it.
    const QSignalBlocker block(list->selectionModel());
    lines->Reset();
    // A negative index means no line is selected, and after the reset the view is left without a
    // current row.
    if (model.ListIndex() >= 0) {
      const QModelIndex current = lines->index(model.ListIndex());
      list->setCurrentIndex(current);
      list->scrollTo(current);
    }
  };
  refill();
  auto connection = std::make_shared<platform::Changed::Connection>(model.OnChanged().Connect([list, pending, refill] {
    if (*pending) return;
    *pending = true;
    // A zero timer fires once control is back in the event loop, so 1000 lines added in one
    // handler cost one refill. With the list as context, a queued refill is dropped if the list is
    // destroyed first.
    QTimer::singleShot(0, list, refill);
  }));
  QObject::connect(list, &QObject::destroyed, [connection] { connection->Disconnect(); });
  // Must come after setModel, which gives the view a new selection model. The row is -1 when
  // nothing is current, and a row the model already holds is not sent back to it.
  QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, list,
                   [&model](const QModelIndex& current, const QModelIndex&) {
                     const int row = current.row();
                     if (row >= 0 && row != model.ListIndex()) model.UserSelect(row);
                   });
  return list;
}

}  // namespace

std::unique_ptr<QWidget> MakeEarthquakeImportView(platform::Form& form) {
  // The cast is unchecked: it relies on this function being registered under the name of this form
  // type.
  auto& f = static_cast<FRM_Earthquake_Import&>(form);
  auto view = std::make_unique<QWidget>();
  QWidget* w = view.get();
  auto* grid = new QGridLayout(w);

  // The chart takes the info label's place once data exist.
  auto* top = new QStackedWidget(w);
  auto* info = Bound<QLabel>(f.Lblinfo, top);
  info->setWordWrap(true);
  // Order matters here: the label becomes page 0 and the chart page 1, the indices that refresh
  // switches between.
  top->addWidget(info);
  auto plot = std::make_shared<Plot>(top);
  plot->chart->legend()->setVisible(true);
  QLineSeries* series = plot->Add(QString::fromStdString(f.ChartDiagram2D.series_name), QColor(0, 0, 255));
  top->addWidget(plot->view);
  grid->addWidget(top, 0, 0, 1, 4);

  grid->addWidget(Bound<QLabel>(f.lblFirstLine, w), 1, 0);
  grid->addWidget(Bound<QLineEdit>(f.Fla, w), 1, 1);
  grid->addWidget(Bound<QLabel>(f.lblCharacterSeparator, w), 2, 0);
  grid->addWidget(Bound<QComboBox>(f.ComboSep, w), 2, 1);
  grid->addWidget(Bound<QLabel>(f.lblUnitOf, w), 3, 0);
  grid->addWidget(Bound<QComboBox>(f.ComboUnit, w), 3, 1);
  // Spans rows 4 to 6 in columns 0 and 1, beside the grid in columns 2 and 3, which leaves row 7
  // for the buttons.
  grid->addWidget(LineList(f.List1_E, w), 4, 0, 3, 2);
  grid->addWidget(Bound<QPushButton>(f.PusOpenFile, w), 7, 0);
  grid->addWidget(Bound<QPushButton>(f.PusEstrai, w), 7, 1);
  grid->addWidget(Bound<QLabel>(f.lblPGAFactor, w), 1, 2);
  grid->addWidget(Bound<QLineEdit>(f.FlaPga, w), 1, 3);
  grid->addWidget(Bound<QLabel>(f.lblScale, w), 2, 2);
  grid->addWidget(Bound<QLineEdit>(f.FlaScale, w), 2, 3);
  grid->addWidget(Bound<QLabel>(f.lblNewStep, w), 3, 2);
  grid->addWidget(Bound<QLineEdit>(f.FlaNewStep, w), 3, 3);
  grid->addWidget(platform::qt::MakeFlexGridView(f.VSFlexGrid1, w), 4, 2, 3, 2);
  grid->addWidget(Bound<QPushButton>(f.PusOK, w), 7, 2);
  grid->addWidget(Bound<QPushButton>(f.PusAnnulla, w), 7, 3);

  const auto refresh = [&f, plot, series, top] {
    const LineChart& c = f.ChartDiagram2D;
    if (!c.visible) {
      series->clear();
      top->setCurrentIndex(0);
      return;
    }
    // One replace per refill keeps 100k points quick.
    series->replace(Points(c.x, c.y, 1));
    // Sample data start at index 1, so element 0 is left out here, in the points and in the time
    // range. A visible chart must thus hold at least one sample past element 0.
    const auto [lo, hi] = std::minmax_element(c.y.begin() + 1, c.y.end());
    plot->x->setRange(c.x[1], c.x.back());
    const float m = std::max(std::fabs(*lo), std::fabs(*hi));
    // Keeps zero in the middle: extremes of -3 and 2 give -3 to 3. A record of zeros gets -1 to 1,
    // as an axis needs some height.
    plot->y->setRange(-(m > 0 ? m : 1), m > 0 ? m : 1);
    top->setCurrentIndex(1);
  };
  refresh();
  // The stored callback holds a share of the Plot, keeping the struct alive after this function
  // returns.
  auto connection = std::make_shared<platform::Changed::Connection>(f.ChartDiagram2D.changed.Connect(refresh));
  QObject::connect(w, &QObject::destroyed, [connection] { connection->Disconnect(); });
  w->setWindowTitle(QString::fromStdString(f.Caption()));
  w->resize(900, 640);
  return view;
}

std::unique_ptr<QWidget> MakeAriasView(platform::Form& form) {
  auto& f = static_cast<FRM_ARIAS&>(form);
  auto view = std::make_unique<QWidget>();
  QWidget* w = view.get();
  auto* outer = new QVBoxLayout(w);

  auto* group = Bound<QGroupBox>(f.grp_LetturaAccelerogramma, w);
  auto* g = new QGridLayout(group);
  g->addWidget(Bound<QLabel>(f.Label2, group), 0, 0);
  g->addWidget(Bound<QLineEdit>(f.TbNomeAccelerogramma, group), 0, 1);
  g->addWidget(Bound<QPushButton>(f.cmd_LetturaAccelerogramma, group), 0, 2);
  g->addWidget(Bound<QLabel>(f.lbl_SeparatoreFile, group), 1, 0);
  g->addWidget(Bound<QComboBox>(f.cmb_SeparatoreFile, group), 1, 1);
  g->addWidget(Bound<QLabel>(f.lbl_FattoreConversioneTempi, group), 2, 0);
  g->addWidget(Bound<QLineEdit>(f.txt_FattoreConversioneTempi, group), 2, 1);
  g->addWidget(Bound<QLabel>(f.lbl_FattoreConversioneAccelerazioni, group), 3, 0);
  g->addWidget(Bound<QLineEdit>(f.txt_FattoreConversioneAccelerazioni, group), 3, 1);
  QTableView* table = platform::qt::MakeFlexGridView(f.FgImportazioneAccelerogramma, group);
  table->setMinimumWidth(340);
  // The table fills column 3 beside all five rows of inputs, and the stretch below gives it the
  // group's spare width.
  g->addWidget(table, 0, 3, 5, 1);
  g->setColumnStretch(3, 1);
  g->addWidget(Bound<QLabel>(f.lbl_DurataNominaleAccelerogramma, group), 4, 0);
  g->addWidget(Bound<QLineEdit>(f.txt_DurataNominaleAccelerogramma, group), 4, 1);
  g->addWidget(Bound<QPushButton>(f.cmd_VisualizzaAccelerogramma, group), 4, 2);
  outer->addWidget(group);

  auto* tabs = Bound<QTabBar>(f.TabControl1, w);
  outer->addWidget(tabs);
  auto* pages = new QStackedWidget(w);
  outer->addWidget(pages, 1);

  auto* page1 = new QWidget(pages);
  auto* p1 = new QGridLayout(page1);
  auto plot = std::make_shared<Plot>(page1);
  plot->chart->legend()->setVisible(false);
  // This series is the zero line, filled by refresh with just two points.
  QLineSeries* axis = plot->Add("t", QColor(255, 0, 0));
  QLineSeries* record = plot->Add("a", QColor(0, 0, 255));
  p1->addWidget(plot->view, 0, 0, 1, 4);
  p1->addWidget(Bound<QLabel>(f.lbl_Scalaasut, page1), 1, 0);
  p1->addWidget(Bound<QLineEdit>(f.txt_ScalaAsuT, page1), 1, 1);
  p1->addWidget(Bound<QLabel>(f.lbl_ScalaAQuadrot, page1), 1, 2);
  p1->addWidget(Bound<QLineEdit>(f.txt_ScalaAQuadroSuT, page1), 1, 3);
  pages->addWidget(page1);

  auto* page2 = new QWidget(pages);
  auto* p2 = new QGridLayout(page2);
  // Puts one result on a line as title, symbol, box and unit; a null symbol leaves column 1 empty
  // so the boxes stay aligned.
  const auto row = [&](int r, platform::Label& title, platform::TextBox& box, platform::Label* symbol,
                       platform::Label& unit) {
    auto* t = Bound<QLabel>(title, page2);
    t->setWordWrap(true);
    p2->addWidget(t, r, 0);
    if (symbol) p2->addWidget(Bound<QLabel>(*symbol, page2), r, 1);
    p2->addWidget(Bound<QLineEdit>(box, page2), r, 2);
    p2->addWidget(Bound<QLabel>(unit, page2), r, 3);
  };
  row(0, f.lbl_IntensitaArias, f.txt_IntensitaArias, &f.lbl_Ia, f.Label1);
  row(1, f.lbl_IntensitaIncrociAsseTempi, f.txt_IntensitaIncrociAsseTempi, &f.lbl_n, f.Label3);
  row(2, f.lbl_DurataEffettivaEventoSismico, f.txt_DurataTrifunac, &f.lbl_TD, f.Label5);
  row(3, f.Label7, f.Text_Vmax, nullptr, f.Label6);
  p2->addWidget(Bound<QPushButton>(f.cmd_Calcolo, page2), 4, 2);
  // Row 5 is empty and takes the spare height, which holds the results at the top.
  p2->setRowStretch(5, 1);
  pages->addWidget(page2);

  // Pages must be added in the order of the tabs, since the tab number is used as the page index.
  // A negative number, meaning no tab, shows the first page.
  const auto show_tab = [&f, pages] { pages->setCurrentIndex(std::max(0, f.TabControl1.CurrentTab())); };
  show_tab();
  // The model's tab decides the page, whoever changed it.
  auto tab_watch = std::make_shared<platform::Changed::Connection>(f.TabControl1.OnChanged().Connect(show_tab));
  QObject::connect(pages, &QObject::destroyed, [tab_watch] { tab_watch->Disconnect(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Bound<QPushButton>(f.PushOk, w));
  buttons->addWidget(Bound<QPushButton>(f.PushAnnulla, w));
  buttons->addWidget(Bound<QPushButton>(f.PushHelp, w));
  outer->addLayout(buttons);

  const auto refresh = [&f, plot, axis, record] {
    const RecordPlot& p = f.Picture1;
    if (!p.drawn) {
      axis->clear();
      record->clear();
      return;
    }
    axis->replace(QList<QPointF>{QPointF(p.t_first, 0), QPointF(p.t_last, 0)});
    // Unlike the import chart, this record is drawn from index 0.
    record->replace(Points(p.t, p.a, 0));
    // Time zero stays on the axis whatever the sign of the last time: 20 gives 0 to 20, and -5
    // gives -5 to 0.
    plot->x->setRange(std::min(0.0f, p.t_last), std::max(0.0f, p.t_last));
    plot->y->setRange(-p.amax, p.amax);
  };
  refresh();
  auto connection = std::make_shared<platform::Changed::Connection>(f.PlotChanged.Connect(refresh));
  QObject::connect(w, &QObject::destroyed, [connection] { connection->Disconnect(); });
  w->setWindowTitle(QString::fromStdString(f.Caption()));
  w->resize(900, 700);
  return view;
}

void RegisterSeismicViews(platform::qt::QtHost& host) {
  // The string is the key for the form, and must name the type its builder casts to.
  host.RegisterView("FRM_Earthquake_Import", MakeEarthquakeImportView);
  host.RegisterView("FRM_ARIAS", MakeAriasView);
}

}  // namespace mdv::framework::ui
