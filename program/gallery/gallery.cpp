// A window to look at every Qt binding at once: a ribbon with its quick-access bar,
// menus, keys and status panes; a form with every control kind; a grid of 100,000 rows
// with headings, colours and editors; a drawing box with a terrain drawn on the canvas.
// scripts/screenshots starts it under Xvfb and takes pictures of it.
//
//   mendrova_gallery [--page controls|grid|drawing] [--ribbon-tab N]

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/command_bars.h"
#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/command_bars_view.h"
#include "platform/qt/flex_grid_view.h"
#include "platform/qt/form_view.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv {
namespace {

using platform::CommandBars;
using platform::CommandControl;
using platform::CommandType;

// --- Ribbon ---------------------------------------------------------------------------

struct Entry {
  int id;
  const char* caption;
  // The tables below fill these two flags by position and may leave them off: {1047, "Export DXF",
  // true} begins a group at normal size, {2003, "Undo", false, true} is large without beginning
  // one.
  bool begin_group = false;
  bool large = false;
};

// Takes the control list itself, so the same tables serve menus, ribbon groups, the quick-access
// bar and the context menu. Buttons are added in table order.
void AddAll(platform::CommandBarControls& controls, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    controls.Add(CommandType::kButton, e.id, e.caption, e.begin_group).Large(e.large);
  }
}

// An id may appear in several places: 2003 is in the Edit tab, the quick-access bar and a key
// binding. The handlers in main look only at the id, so all of them act as one command. The tabs
// are added in the order that --ribbon-tab counts, from 1.
void BuildRibbon(CommandBars& bars) {
  bars.SystemButton().Caption("FLE");
  bars.SystemButton().IconId(0);
  AddAll(bars.SystemButton().Controls(),
         {{1010, "New"}, {1020, "Open"}, {1030, "Save"}, {1040, "Save as"}, {1047, "Export DXF", true},
          {1110, "Print", true}, {1080, "Print preview"}, {1100, "Close", true}});

  platform::RibbonTab& home = bars.AddTab(1000, "HOME");
  AddAll(home.AddGroup(1000, "File").controls,
         {{4300, "New model", true, true}, {4310, "Import", true}, {4320, "Random points", true}});
  // The group is kept by reference because its combo box has to go in before the buttons that
  // AddAll appends.
  platform::RibbonGroup& models = home.AddGroup(4000, "Models");
  CommandControl& dtm = models.controls.Add(CommandType::kComboBox, 230, "Layer", true);
  for (const char* name : {"Rilievo 1", "Rilievo 2", "SEC Strada"}) dtm.AddItem(name);
  dtm.ListIndex(1);
  AddAll(models.controls, {{4330, "Data grid", true}, {4340, "Models"}});
  AddAll(home.AddGroup(8060, "Constraints").controls,
         {{8062, "Hull", true}, {8064, "Hole"}, {8066, "Breakline"}, {5540, "Check", true}});

  platform::RibbonTab& edit = bars.AddTab(2000, "Edit");
  AddAll(edit.AddGroup(2000, "Edit").controls,
         {{2003, "Undo", false, true}, {2050, "Cut", true}, {2010, "Copy", true}, {2020, "Paste"},
          {2030, "Delete", true}, {2080, "Properties", true}});

  platform::RibbonTab& view = bars.AddTab(3000, "View");
  platform::RibbonGroup& layers = view.AddGroup(220, "Layers");
  CommandControl& layer = layers.controls.Add(CommandType::kComboBox, 220, "");
  for (const char* name : {"0", "Punti", "Triangoli", "Curve di livello"}) layer.AddItem(name);
  layer.ListIndex(2);
  AddAll(layers.controls, {{2120, "Visible", true}, {2130, "Locked"}, {6510, "Edit layers"}});
  AddAll(view.AddGroup(3000, "Zoom").controls,
         {{3010, "Redraw", false, true}, {3035, "Zoom all"}, {3045, "Extents"}, {8180, "Window", true},
          {8190, "Zoom realtime"}, {3034, "Zoom in"}, {3036, "Zoom out"}, {8200, "Pan", true, true}});

  platform::RibbonTab& draw = bars.AddTab(8000, "Draw");
  AddAll(draw.AddGroup(8000, "Draw").controls,
         {{8005, "Select", false, true}, {8070, "Point", true, true}, {8080, "Line"}, {8090, "Polyline"},
          {8100, "Polygon"}, {8110, "Text"}});
  AddAll(draw.AddGroup(2500, "Aids").controls,
         {{2510, "Ortho"}, {2520, "Grid snap"}, {2540, "Snap to survey points"}, {2530, "Distance", true, true}});

  platform::RibbonTab& model = bars.AddTab(5500, "Model");
  AddAll(model.AddGroup(5500, "Surface").controls,
         {{5550, "Triangulate", false, true}, {5560, "Contours", true, true}, {5510, "Convex hull", true},
          {5520, "Concave hull"}, {5570, "Iso zones"}, {5660, "Section", true}, {5670, "Sections on path"}});

  platform::RibbonTab& three = bars.AddTab(10979, "3D");
  AddAll(three.AddGroup(10979, "3D").controls,
         {{7820, "3D window", false, true}, {7840, "Update 3D", true}, {7850, "Animation"}, {7870, "Direct3D", true}});

  platform::RibbonTab& help = bars.AddTab(7000, "Help");
  AddAll(help.AddGroup(7000, "Help").controls,
         {{7010, "Help", false, true}, {7034, "Web site"}, {10850, "Language", true, true}});

  CommandControl& options = bars.RibbonControls().Add(CommandType::kPopup, 6800, "Options", true);
  AddAll(options.Controls(), {{6810, "Restore settings"}, {6840, "Settings panel"}, {10850, "Language - IT"}});

  AddAll(bars.QuickAccess(), {{1030, "Save"}, {2003, "Undo"}, {8005, "Select"}, {8180, "Window"},
                              {3034, "Zoom in"}, {3036, "Zoom out"}, {3045, "Extents"}, {8200, "Pan"},
                              {2530, "Distance"}});
  // Menu number 10 is what the drawing box's MouseUp handler in main asks for; change both
  // together.
  AddAll(bars.AddContextMenu(10, "Context Menu1").controls,
         {{8005, "Select"}, {8080, "Line", true}, {5550, "Triangulate", true}, {5660, "Section", true}});
  // The keys only name command ids that the menus and the ribbon also use, so a key needs no
  // handler of its own. The two loops differ in the first argument of AddKeyBinding, 2 here and 4
  // below.
  const std::pair<int, int> keys[] = {{'N', 1010}, {'O', 1020}, {'Z', 2003}, {'C', 2010},
                                      {'V', 2020}, {'T', 5550}, {'S', 5660}};
  for (const auto& [key, command] : keys) bars.AddKeyBinding(2, key, command);
  // Only the first element spells out std::pair: it fixes the type of the list, and the braced
  // ones after it take that type.
  for (const auto& [key, command] : {std::pair{'W', 8180}, {'X', 8200}, {'A', 3045}}) {
    bars.AddKeyBinding(4, key, command);
  }
}

// The status bar's panes, the command box among them.
class Shell : public platform::Form {
 public:
  Shell() : Form("MDIForm1") {}
  platform::TextBox TXTINFO{*this, "TXTINFO"};
};

// Panes are found again by id, without a null check, here and in main's mouse handler, so 13 and
// 15 have to be added before they are looked up. Pane 13 is given a pointer to the shell's text
// box, so the shell must exist for as long as the pane uses it.
void BuildPanes(CommandBars& bars, Shell& shell) {
  bars.AddPane(15).Width(300);
  bars.FindPane(15)->Text("X 512034.250  Y 4581220.125");
  bars.AddPane(14).IconId(7010);
  bars.AddPane(13).Field(&shell.TXTINFO);
  bars.FindPane(13)->Width(420);
  // These pane ids are also the command ids of Ortho and Grid snap; PaneClick in main relies on
  // that to find the command for a clicked pane.
  for (int id : {2510, 2520}) {
    platform::StatusPane& pane = bars.AddPane(id);
    pane.IconId(id);
    pane.Text(id == 2510 ? "ORTO" : "SNAP");
    pane.TextColor(0x808080);
  }
  platform::StatusPane& language = bars.AddPane(10850);
  language.IconId(10850);
  language.Text("IT");
  language.TextColor(0x808080);
}

// --- Every control kind ---------------------------------------------------------------

class AllControls : public platform::Form {
 public:
  // The controls are members declared further down, but they are built before this body runs, so
  // it can place and fill them. Positions are first given in the form's own coordinates, also for
  // the controls that end up inside the frame.
  AllControls() : Form("frmGallery") {
    Caption("Controls");
    Resize(9600, 6600);
    Place(fraOptions, 120, 120, 4200, 2300, "Printer");
    Place(lblName, 240, 420, 1200, 300, "Name");
    Place(cboPrinter, 1500, 380, 2600, 330, "");
    for (const char* p : {"Print to PDF", "Office laser", "Plotter A0"}) cboPrinter.AddItem(p);
    cboPrinter.Style(2);
    cboPrinter.ListIndex(0);
    Place(optOrient0, 240, 900, 1800, 300, "Portrait");
    Place(optOrient1, 2100, 900, 1800, 300, "Landscape");
    optOrient0.Value(true);
    Place(chkColor, 240, 1350, 2400, 300, "Print in colour");
    chkColor.Value(1);
    Place(sldScale, 240, 1800, 3800, 400, "");
    sldScale.SetRange(1, 20);
    sldScale.Value(8);
    // The casts give the list one element type; pointers to different control classes would not
    // deduce to a common one.
    for (platform::Control* c : {static_cast<platform::Control*>(&lblName), static_cast<platform::Control*>(&cboPrinter),
                                 static_cast<platform::Control*>(&optOrient0), static_cast<platform::Control*>(&optOrient1),
                                 static_cast<platform::Control*>(&chkColor), static_cast<platform::Control*>(&sldScale)}) {
      // Once inside the frame a control is positioned from the frame's corner, so the frame's own
      // 120, 120 is taken off. The name label goes from 240, 420 to 120, 300 and stays at the same
      // place on the form. Moving the frame means changing these offsets too.
      c->Container(&fraOptions);
      c->Move(c->Left() - 120, c->Top() - 120, c->Width(), c->Height());
    }
    Place(txtTitle, 4500, 180, 4800, 330, "");
    txtTitle.Text("Rilievo strada provinciale");
    Place(lstLayers, 4500, 600, 2300, 1800, "");
    for (const char* l : {"0", "Punti", "Triangoli", "Curve", "Testi"}) lstLayers.AddItem(l);
    lstLayers.ListIndex(2);
    Place(tree, 7000, 600, 2300, 1800, "");
    // AddNode returns the number that its children pass as their parent; -1 stands for no parent.
    // Both upper levels are expanded below so that the leaves show.
    const int root = tree.AddNode(-1, "root", "DTM");
    const int d = tree.AddNode(root, "D01", "Rilievo 1");
    tree.AddNode(d, "D01|PT", "Punti");
    tree.AddNode(d, "D01|TRI", "Triangoli");
    tree.Expanded(root, true);
    tree.Expanded(d, true);
    Place(tabs, 120, 2550, 9200, 400, "");
    for (const char* t : {"Generale", "Curve", "Stampa"}) tabs.AddTab(t);
    tabs.CurrentTab(0);
    Place(list, 120, 3050, 9200, 1900, "");
    list.AddColumn("Nome", 2000);
    list.AddColumn("X", 2000);
    list.AddColumn("Y", 2000);
    list.AddColumn("Z", 1500);
    // The first text fills the first column and the list fills the rest, so each row needs three
    // more values for the four columns.
    list.AddItem("P1", {"512034.250", "4581220.125", "101.320"});
    list.AddItem("P2", {"512040.000", "4581231.500", "102.010"});
    list.AddItem("P3", {"512051.750", "4581228.250", "101.875"});
    Place(pb, 120, 5100, 5000, 300, "");
    // The bar and the percentage in the label beside it are set separately; keep the two figures
    // equal.
    pb.Value(62);
    Place(lblStatus, 5300, 5100, 4000, 300, "Triangolazione: 62%");
    lblStatus.ForeColor(0x800000);
    Place(cmdOK, 6400, 5700, 1300, 420, "OK");
    cmdOK.Default(true);
    Place(cmdCancel, 7900, 5700, 1300, 420, "Annulla");
    cmdCancel.Cancel(true);
    Place(cmdDisabled, 120, 5700, 1800, 420, "Disabled");
    cmdDisabled.Enabled(false);
  }
  // Members are built in the order they are declared, the frame ahead of the controls it will
  // contain. The strings are the controls' names on the form and need not match the member names.
  platform::Frame fraOptions{*this, "frame1"};
  platform::Label lblName{*this, "Lblnome"};
  platform::ComboBox cboPrinter{*this, "Combo1"};
  // The two buttons share one name and are told apart by the index, as in a control array.
  platform::OptionButton optOrient0{*this, "optOrient", 0};
  platform::OptionButton optOrient1{*this, "optOrient", 1};
  platform::CheckBox chkColor{*this, "chkColor"};
  platform::Slider sldScale{*this, "Slider1"};
  platform::TextBox txtTitle{*this, "Text1"};
  platform::ListBox lstLayers{*this, "List1"};
  platform::TreeView tree{*this, "TV"};
  platform::TabControl tabs{*this, "SSTab1"};
  platform::ListView list{*this, "ListView1"};
  platform::ProgressBar pb{*this, "PB"};
  platform::Label lblStatus{*this, "lblStatus"};
  platform::CommandButton cmdOK{*this, "cmdOK"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};
  platform::CommandButton cmdDisabled{*this, "cmdDisabled"};

 private:
  // Works on the base class, so one call suits every kind of control; those without a text of
  // their own pass an empty caption.
  static void Place(platform::Control& c, float left, float top, float width, float height,
                    const char* caption) {
    c.Move(left, top, width, height);
    c.Caption(caption);
  }
};

// --- The grid -------------------------------------------------------------------------

void FillGrid(platform::FlexGrid& grid) {
  // Row 0 holds the headings, so the data runs from 1 to 100,000 and the grid needs one row more.
  // Ten of those rows are category headings, at 1, 10,001 and so on to 90,001, which leaves 99,990
  // points.
  constexpr int kRows = 100'000;
  constexpr int kPerCategory = 10'000;
  const char* headings[] = {"Punto", "Nome", "X", "Y", "Z", "Tipo", "Descrizione", "Colore",
                            "Simbolo", "NdP", "Escluso", "Layer", ""};
  // Redrawing stays off while the cells are filled and is turned on again by the last statement; a
  // return added in between would leave it off.
  grid.Redraw(false);
  // The headings and widths arrays must both have this many entries, as the loops below index them
  // up to 12.
  grid.Cols(13);
  grid.Rows(kRows + 1);
  grid.FixedRows(1);
  grid.FixedCols(1);
  for (int c = 0; c < 13; ++c) grid.TextMatrix(0, c, headings[c]);
  const int widths[] = {1300, 1300, 1500, 1600, 1000, 1700, 1800, 2100, 1000, 700, 900, 1100, 300};
  for (int c = 0; c < 13; ++c) grid.ColWidth(c, widths[c]);
  char buf[64];
  for (int r = 1; r <= kRows; ++r) {
    // A category heading opens each block of 10,000 rows: r = 1 gives "Settore 1" and r = 10,001
    // gives 10,000 / 10,000 + 1, "Settore 2". The continue skips the point's texts and its
    // RowData.
    if ((r - 1) % kPerCategory == 0) {
      grid.IsSubtotal(r, true);
      std::snprintf(buf, sizeof buf, "Settore %d", (r - 1) / kPerCategory + 1);
      grid.TextMatrix(r, 1, buf);
      for (int c = 0; c < 13; ++c) grid.CellFontBold(r, c, true);
      continue;
    }
    std::snprintf(buf, sizeof buf, "%d) P%d", r, r);
    grid.TextMatrix(r, 0, buf);
    std::snprintf(buf, sizeof buf, "P%d", r);
    grid.TextMatrix(r, 1, buf);
    const double x = 512000 + (r % 317) * 1.25, y = 4581000 + (r / 317) * 1.5;
    std::snprintf(buf, sizeof buf, "%.3f", x);
    grid.TextMatrix(r, 2, buf);
    std::snprintf(buf, sizeof buf, "%.3f", y);
    grid.TextMatrix(r, 3, buf);
    std::snprintf(buf, sizeof buf, "%.3f", 100 + 20 * std::sin(r * 0.01));
    grid.TextMatrix(r, 4, buf);
    grid.TextMatrix(r, 5, r % 7 == 0 ? "Quota" : "Punto rilievo");
    // DrawCell reads the colour back from this text, so the &H and the eight hex digits after it
    // must stay. The low byte is red, which is why every fifth row also gets 0x0000FF as its text
    // colour.
    grid.TextMatrix(r, 7, r % 5 == 0 ? "     &H000000FF&" : "     &H00000000&");
    if (r % 5 == 0) grid.CellForeColor(r, 7, 0x0000FF);
    grid.TextMatrix(r, 11, "Punti");
    if (r % 1000 == 0) grid.TextMatrix(r, 6, "Vertice di poligonale");
    grid.RowData(r, r);
  }
  // Edited cells show blue and bold, as the data browser marks them.
  for (int r : {3, 4, 9}) {
    // Rows 3, 4 and 9 are points, since row 1 is the heading of their category. AfterEdit below
    // applies the same two marks to a cell the user really edits.
    grid.CellForeColor(r, 4, 0xFF0000);
    grid.CellFontBold(r, 4, true);
  }
  // Done after the filling, so that the longer descriptions in every thousandth row are already
  // there. It replaces the width of 1800 set above for this column.
  grid.AutoSize(6, 300);
  // This is row 10,001, the heading of the second category, marked as a subtotal in the loop.
  grid.IsCollapsed(kPerCategory + 1, 2);
  grid.Editable(2);
  // Category headings and the first column refuse editing; the other cells accept it. The list is
  // chosen here, just before the editor opens, because it depends on the column. The handlers hold
  // the grid by reference, so it must outlive their use.
  grid.BeforeEdit = [&grid](int row, int col, bool& cancel) {
    cancel = grid.IsSubtotal(row) || col == 0;
    if (col == 5) grid.ComboList("Punto rilievo|Quota|Vertice|Testo");
    if (col == 7) grid.ComboList("...");
    if (col == 11) grid.ComboList("|0|Punti|Triangoli");
  };
  // A negative result means no colour was chosen, and the cell keeps its text. Otherwise the text
  // is written in the form the fill loop uses: 255 becomes &H000000FF& after five spaces, 16
  // characters in all, which fits the buffer.
  grid.CellButtonClick = [&grid](int row, int col) {
    const std::int32_t color = platform::Host().ChooseColor(0);
    if (color < 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "     &H%08X&", static_cast<unsigned>(color));
    grid.TextMatrix(row, col, text);
  };
  grid.AfterEdit = [&grid](int row, int col) {
    grid.CellForeColor(row, col, 0xFF0000);
    grid.CellFontBold(row, col, true);
  };
  grid.DrawCell = [&grid](int row, int col, std::int32_t& swatch) {
    if (col != 7 || row < 1) return;
    const std::string_view text = grid.TextMatrix(row, col);
    const auto h = text.find("&H");
    // Takes the eight digits after &H and leaves out the closing &: with five leading spaces h is
    // 5, and the digits from position 7, 000000FF, give 255. The copy into a string is needed
    // because strtol wants a terminating zero, which a view does not promise. Without &H the
    // swatch stays as it came in.
    if (h != std::string_view::npos) swatch = static_cast<std::int32_t>(std::strtol(std::string(text.substr(h + 2, 8)).c_str(), nullptr, 16));
  };
  grid.DblClick = [&grid] {
    if (grid.IsSubtotal(grid.Row())) grid.UserToggleCollapsed(grid.Row());
  };
  // Row 2 is the first point, as row 1 is a category heading.
  grid.Row(2);
  grid.Col(2);
  grid.Redraw(true);
}

// --- The drawing box ------------------------------------------------------------------

double Hill(double x, double y) {
  // A round hill centred on (50, 40) over a plane that climbs gently with x. At the centre the
  // height is 100 + 20 + 2.5 = 122.5; at the origin the hill has almost faded and about 100.1
  // remains.
  const double dx = x - 50, dy = y - 40;
  return 100 + 20 * std::exp(-(dx * dx + dy * dy) / 800) + 0.05 * x;
}

// Builds everything once, in the constructor; DrawTerrain then only draws it. The points are
// declared first and so are destroyed last, after the mesh and the contours made from them.
struct Terrain {
  Terrain() {
    points = std::make_shared<terrain::PointList>();
    // The fixed start value makes the scatter, and so the pictures, the same on every run.
    std::uint64_t state = 20261214;
    const auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The shift keeps the upper 53 bits, which a double holds exactly. Dividing by 2 to the 52nd
      // gives 0 up to but not including 2, and subtracting 1 moves that to -1 up to but not
      // including 1. The multiplication above wraps at 64 bits, which unsigned arithmetic defines.
      return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    };
    // 17 lines of 21 points, 357 in all, 5 apart and shifted by at most 1.5 each way. Two
    // neighbours in a line therefore stay at least 2 apart, and no points coincide.
    for (int j = 0; j < 17; ++j) {
      for (int i = 0; i < 21; ++i) {
        const double x = i * 5 + 1.5 * next(), y = j * 5 + 1.5 * next();
        points->AddVertex(x, y, Hill(x, y));
      }
    }
    terrain::Triangulator tri;
    tri.Initialise(*points, nullptr);
    mesh = tri.GetTriangleMesh();
    // With no mesh the contours stay null too; DrawTerrain checks for both.
    if (mesh) contours = mesh->InterpolateCurveLevel(2, 100);
  }
  std::shared_ptr<terrain::PointList> points;
  std::unique_ptr<terrain::TriangleMesh> mesh;
  base::CollectionPtr contours;
};

// Runs on every resize of the box and once after the window is shown. The order matters: the back
// buffer, then the viewport in pixels, then the window in terrain units, and only after
// SetViewPort accepts them the drawing, which Refresh finally brings to the box.
void DrawTerrain(drawing::Plandrix& canvas, platform::qt::DrawingBox& box, Terrain& t) {
  if (!t.mesh) return;
  const auto& surface = box.surface();
  float v0 = 0, v1 = 0;
  // The surface reports its size in its own scale mode, while the viewport is wanted in pixels.
  float v2 = surface->ScaleX(surface->ScaleWidth(), surface->ScaleMode(), platform::kScalePixels);
  float v3 = surface->ScaleY(surface->ScaleHeight(), surface->ScaleMode(), platform::kScalePixels);
  // A box without a usable size is left alone, before a back buffer is made for it; a later resize
  // draws it.
  if (v2 < 2 || v3 < 2) return;
  // The back buffer takes the box's new size.
  canvas.Init(surface);
  canvas.SetBoxViewPort(v0, v1, v2, v3);
  double xmin, ymin, zmin, xmax, ymax, zmax;
  t.mesh->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  // In terrain units: a mesh from -1 to 101 is shown from -5 to 105, so its outer edges do not
  // touch the border.
  const double margin = 4;
  xmin -= margin;
  ymin -= margin;
  xmax += margin;
  ymax += margin;
  canvas.SetBoxWindow(xmin, ymin, xmax, ymax);
  if (!canvas.SetViewPort()) return;
  canvas.BackColor(0xFFFFFF);
  canvas.Cls();
  t.mesh->SetFillColor(0xB0E0C0);
  t.mesh->SetEdgeColor(0x909090);
  t.mesh->Draw(&canvas, 2);
  if (t.contours) {
    // The contours come after the mesh so that its filled triangles do not cover them. Items that
    // are not point lists are passed over.
    for (const base::Variant& item : *t.contours) {
      auto line = std::dynamic_pointer_cast<terrain::PointList>(item.ToObject());
      if (!line) continue;
      line->Color = 0x1040A0;
      line->Draw(canvas, 1);
    }
  }
  canvas.Refresh();  // the back buffer onto the box
}

}  // namespace
}  // namespace mdv

// The host and the screen are registered first, before any form, grid or view that may ask for
// them, and withdrawn after the event loop ends, since both are locals of this function.
int main(int argc, char* argv[]) {
  using namespace mdv;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mendrova gallery");
  platform::qt::QtHost host;
  platform::SetHost(&host);
  platform::qt::QtScreen screen;
  platform::SetScreen(&screen);

  std::string page = "controls";
  int ribbon_tab = 1;
  // An option counts only if a value follows it, which is why the loop stops one short of the end;
  // the value is then skipped. Unknown arguments are ignored, and a tab that is not a number
  // becomes 0, which is clamped to 1 further down.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--page") == 0) page = argv[++i];
    else if (std::strcmp(argv[i], "--ribbon-tab") == 0) ribbon_tab = std::atoi(argv[++i]);
  }

  CommandBars bars;
  Shell shell;
  BuildRibbon(bars);
  BuildPanes(bars, shell);
  shell.TXTINFO.Text("Pronto");
  // The state behind the three toggles. Execute flips a flag and Update copies it to the control's
  // check, so every control with that id shows the same state.
  bool ortho = false, snap = true, window3d = true;
  bars.Execute = [&](CommandControl& c) {
    if (c.Id() == 2510) ortho = !ortho;
    if (c.Id() == 2520) snap = !snap;
    if (c.Id() == 7820) window3d = !window3d;
    const std::string text = c.Type() == CommandType::kComboBox ? " " + c.Text() : std::string();
    shell.TXTINFO.Text("Execute " + std::to_string(c.Id()) + text);
  };
  bars.Update = [&](CommandControl& c) {
    if (c.Id() == 2510) c.Checked(ortho);
    if (c.Id() == 2520) c.Checked(snap);
    if (c.Id() == 7820) c.Checked(window3d);
    if (c.Id() == 1100) c.Enabled(false);
  };
  // A click on a pane is passed to the command with the same id instead of flipping the flag here,
  // so the toggling stays in one place.
  bars.PaneClick = [&](platform::StatusPane& pane) {
    if (pane.Id() == 2510 || pane.Id() == 2520) {
      if (CommandControl* c = bars.FindControl(pane.Id())) c->Execute();
    }
  };

  QMainWindow window;
  window.setWindowTitle("Mendrova gallery");
  platform::qt::InstallCommandBars(bars, &window);
  // The clamp needs at least one tab, so it has to follow BuildRibbon; a number past the last tab
  // selects the last.
  bars.SelectTab(std::clamp(ribbon_tab, 1, bars.TabCount()));

  auto* pages = new QTabWidget(&window);
  // Every control kind, on the generic form view.
  AllControls controls;
  std::unique_ptr<QWidget> form_view = platform::qt::MakeFormView(controls);
  // Makes the form an ordinary child widget, so that it sits in the tab page and does not open as
  // a window of its own. The tab widget takes ownership, hence the release in the next line.
  form_view->setWindowFlags(Qt::Widget);
  pages->addTab(form_view.release(), "Controls");
  // 100,000 rows.
  platform::FlexGrid grid;
  FillGrid(grid);
  pages->addTab(platform::qt::MakeFlexGridView(grid, pages), "Grid");
  // The canvas in a drawing box.
  Terrain terrain;
  auto* box = new platform::qt::DrawingBox(pages);
  drawing::Plandrix canvas;
  // The canvas is fitted to the box anew at each size, so the terrain always fills it.
  box->Resize = [&] { DrawTerrain(canvas, *box, terrain); };
  // Shows the position as the box reports it, not converted to terrain coordinates, and replaces
  // the sample text that BuildPanes put in pane 15.
  box->MouseMove = [&](int, int, float x, float y) {
    char text[64];
    std::snprintf(text, sizeof text, "X %.1f  Y %.1f", x, y);
    bars.FindPane(15)->Text(text);
  };
  box->MouseUp = [&](int button, int, float, float) {
    if (button == 2) bars.ShowContextMenu(10);
  };
  pages->addTab(box, "Drawing");
  window.setCentralWidget(pages);
  // The indexes follow the order of the addTab calls above. Any other page name leaves the
  // controls in front.
  if (page == "grid") pages->setCurrentIndex(1);
  if (page == "drawing") pages->setCurrentIndex(2);

  window.resize(1280, 800);
  window.show();
  // Draws once more after show, when the layout has had a chance to give the box its size.
  DrawTerrain(canvas, *box, terrain);
  const int result = QApplication::exec();
  platform::SetScreen(nullptr);
  platform::SetHost(nullptr);
  return result;
}
