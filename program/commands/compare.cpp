/*
 * Pairs the points of the active model with those of a reference model, lists the differences in a
 * grid and draws the ticked pairs in 3D. LoadPT1 fills rows_ from a point list. Command1_Click
 * asks for a model and a rule and has MatchReference write the partners into rows_. Refresh then
 * rebuilds the grid from rows_ with the factor and tolerances ReadSettings last accepted. Ticks
 * live in column 0 of the grid alone, and Draw3D reads the amplified differences back from its
 * cells, so both depend on what Refresh last wrote. Drawing needs a surface of P, which BindViewer
 * attaches to the viewer.
 */
#include "program/commands/compare.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/numbers.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/commands/command_helpers.h"
#include "program/commands/model_chooser.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

// Red goes in the low byte and blue in the third: Rgb(0, 255, 255) gives 0xFFFF00. The parts are
// not masked, so each has to lie in 0 to 255 or it spills into its neighbour.
constexpr std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
// The label font as the window has always named it.
constexpr const char* kFont = "Thaoma";

std::string PointText(const terrain::PointList& pt, std::int32_t i, const char* key) {
  return pt.PointProperty(i, key).ToString();
}

// Overwrites whatever partner the row had. When two references match one row, the later one in the
// reference list therefore stays.
void TakeRow(CheckRow& row, double x, double y, double z, std::string name) {
  row.RefX = x;
  row.RefY = y;
  row.RefZ = z;
  row.RefName = std::move(name);
  row.HasRef = true;
}

}  // namespace

// Points count from 1 and rows from 0, so point i lands in rows[i - 1], and row order is point
// order. The max keeps a negative count from turning into a huge size in the cast.
std::vector<CheckRow> CheckRowsOf(const terrain::PointList& points) {
  std::vector<CheckRow> rows(static_cast<std::size_t>(std::max(points.Count(), 0)));
  for (std::int32_t i = 1; i <= points.Count(); ++i) {
    CheckRow& r = rows[static_cast<std::size_t>(i - 1)];
    points.GetPoint(i, r.X, r.Y, r.Z);
    r.Name = PointText(points, i, "name");
  }
  return rows;
}

// The names of the rows are indexed once, then each reference is looked up in turn. Pairs from an
// earlier call are not cleared first, so a second run with another rule adds to or replaces them
// row by row.
void MatchReference(std::vector<CheckRow>& rows, const terrain::PointList& reference, int rule) {
  if (rule < 1 || rule > 3) return;
  const auto n = static_cast<std::int32_t>(rows.size());
  // The limit holds for the name rules too: with 3 rows and 5 references, references 4 and 5 are
  // not looked at, even if their names would match.
  const std::int32_t m = std::min(reference.Count(), n);
  // Each name's first row, as the scan from the top finds it. The keys view the rows'
  // own names, which stay put while matching.
  FirstNameTable first(rule == 1 ? 0 : rows.size());
  // The set is ordered, and the search below relies on it to stop at the first length longer than
  // the description.
  std::set<std::size_t> lengths;  // of the names, for the description's pieces
  std::int32_t first_empty = -1;
  if (rule == 2) {
    for (std::int32_t r = 0; r < n; ++r) first.Add(TrimSpaces(rows[static_cast<std::size_t>(r)].Name), r);
  } else if (rule == 3) {
    for (std::int32_t r = 0; r < n; ++r) {
      const std::string& name = rows[static_cast<std::size_t>(r)].Name;
      // An empty name has no piece to look up, so its first row is kept apart and used as the
      // starting candidate for a description that is not empty.
      if (name.empty()) {
        if (first_empty < 0) first_empty = r;
      } else if (first.Add(name, r)) {
        lengths.insert(name.size());
      }
    }
  }
  for (std::int32_t i = 1; i <= m; ++i) {
    double x = 0, y = 0, z = 0;
    reference.GetPoint(i, x, y, z);
    std::string name = PointText(reference, i, "name");
    std::int32_t row = -1;
    if (rule == 1) {
      // In range because m is at most the number of rows.
      row = i - 1;
    } else if (rule == 2) {
      row = first.Find(TrimSpaces(name));
    } else {
      // The first row whose name lies anywhere in the description: every piece of the
      // description as long as some name is looked up, the lowest row wins.
      const std::string description = PointText(reference, i, "description");
      if (!description.empty()) {
        // With rows "P12", "" and "P1" and the description "near P12", the search starts at row 1,
        // the empty name. Length 2 finds "P1" at row 2, which is not lower; length 3 finds "P12"
        // at row 0, which wins.
        row = first_empty;
        const std::string_view d(description);
        for (const std::size_t len : lengths) {
          if (len > d.size()) break;
          // A description of 8 characters and a name length of 3 give the starts 0 to 5, so the
          // last piece ends exactly at the end of the text.
          for (std::size_t s = 0; s + len <= d.size(); ++s) {
            const std::int32_t hit = first.Find(d.substr(s, len));
            if (hit >= 0 && (row < 0 || hit < row)) row = hit;
          }
        }
      }
    }
    // A reference without a match is dropped, and no row changes for it.
    if (row >= 0) TakeRow(rows[static_cast<std::size_t>(row)], x, y, z, std::move(name));
  }
}

FCompare::FCompare(drawing_window::GrafWindow& graf) : Form("FCompare"), graf_(graf) {
  Tag("10163");
  Caption("Verifica misure");
  Resize(11520, 6480);
  Command1.Move(120, 60, 420, 420);
  Command1.Caption("...");
  Command1.ToolTipText(program::GetLangString(10916, base::Variant(std::string("Apri rilievo da verificare"))));
  Command2.Move(600, 60, 420, 420);
  Command2.Caption("R");
  Command2.ToolTipText(program::GetLangString(10917, base::Variant(std::string("Aggiorna griglia dati"))));
  Command3.Move(1080, 60, 420, 420);
  Command3.Caption("<>");
  Command3.ToolTipText(program::GetLangString(10918, base::Variant(std::string("Inverti selezioni"))));
  Check1.Caption("3D");
  Check1.Move(1680, 120, 720, 300);
  Label2.Tag("10117");
  Label2.Caption("   Opzioni 3D");
  Label2.Move(2400, 150, 1200, 255);
  Check2.Tag("10118");
  Check2.Caption("Disegna nome punto");
  Check2.Move(3600, 120, 1920, 300);
  Check3.Tag("10119");
  Check3.Caption("Disegna Delta XYZ");
  Check3.Move(5520, 120, 1920, 300);
  Label1_0.Tag("10115");
  Label1_0.Caption("Toll. +");
  Label1_0.Move(7560, 150, 600, 255);
  Text1_0.Move(8160, 120, 600, 315);
  Label1_1.Tag("10116");
  Label1_1.Caption("Toll. -");
  Label1_1.Move(8820, 150, 600, 255);
  Text1_1.Move(9420, 120, 600, 315);
  Label1_2.Caption("Amplifica");
  Label1_2.Move(10080, 0, 900, 255);
  Text1_2.Move(10080, 240, 900, 315);
  P.Move(GridLeft, GridTop, GridWidth, GridHeight);
  P.Visible(false);

  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Check1.Click = [this] { Check1_Click(); };
  // The three boxes share their handlers: a change in one rereads all three, while leaving one
  // checks that box alone. The pointer is captured by value because the loop variable is gone when
  // the event comes.
  for (platform::TextBox* box : {&Text1_0, &Text1_1, &Text1_2}) {
    box->Change = [this] { ReadSettings(); };
    box->LostFocus = [this, box] { CheckSetting(*box); };
  }
  Flex.Click = [this] { Flex_Click(); };
  // Binding comes first because P may have a new surface by now. A size of zero is skipped, as
  // there is nothing to project onto.
  P.Resize = [this] {
    BindViewer();
    if (bound_ != nullptr && bound_->ScaleWidth() > 0 && bound_->ScaleHeight() > 0) {
      program::IgnoringViewerErrors([&] { viewer_->Resize(); });
      DrawScene();
    }
  };
  P.MouseDown = [this](int button, int, float x, float y) {
    BindViewer();
    if (bound_ != nullptr) program::IgnoringViewerErrors([&] { viewer_->TrackBall_Init(x, y, button == 1 ? 0 : 2); });
  };
  // A drag goes on with the surface MouseDown bound, so moves do not bind again. Without a pressed
  // button or a bound surface the move is ignored.
  P.MouseMove = [this](int button, int, float x, float y) {
    if (button == 0 || bound_ == nullptr) return;
    program::IgnoringViewerErrors([&] { viewer_->TrackBall_Run(x, y); });
    DrawScene();
  };
}

FCompare::~FCompare() = default;

void FCompare::Form_Load() {
  program::TranslateForm(*this);
  Text1_0.Text("1");
  Text1_1.Text("-1");
  Text1_2.Text("1");
  // Read here directly, so the three values agree with the starting texts without counting on a
  // Change event.
  ReadSettings();
  // Column 0 holds the tick, 1 the name, 2 to 4 the point, 5 to 7 its reference and 8 to 10 the
  // differences. Refresh, SetDiff and Draw3D use these numbers directly.
  Flex.Cols(11);
  Flex.Rows(1);
  Flex.FixedRows(1);
  Flex.ColWidth(0, 270);
  Flex.ColWidth(1, 1155);
  for (int c = 2; c <= 10; ++c) Flex.ColWidth(c, 960);
  // The null entries are the headings set from the string table further down.
  const char* heads[] = {"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Dif X", "Dif Y", "Dif Z"};
  for (int c = 0; c <= 10; ++c) {
    if (heads[c] != nullptr) Flex.TextMatrix(0, c, heads[c]);
  }
  // The coordinate headers in the user's language; the defaults are the Italian ones.
  const struct {
    int col;
    int id;
    const char* fallback;
  } coords[] = {{2, 14600, "Est P (X)"}, {3, 14601, "Nord P  (Y)"}, {5, 14602, "Est R (X)"}, {6, 14603, "Nord R (Y)"}};
  for (const auto& h : coords) {
    Flex.TextMatrix(0, h.col, program::GetLangString(h.id, base::Variant(std::string(h.fallback))));
  }
  Flex.TextMatrix(0, 1, program::GetLangString(10175, base::Variant(std::string("Nome"))) + " P");
  Flex.TextMatrix(0, 4, program::GetLangString(10968, base::Variant(std::string("Quota P (Z)"))));
  Flex.TextMatrix(0, 7, program::GetLangString(10919, base::Variant(std::string("Quota R (Z)"))));
  // Created before the call below, since BindViewer returns at once without a viewer.
  viewer_ = std::make_shared<drawing::Daviv3I>();
  BindViewer();
}

void FCompare::Form_Unload(int& /*Cancel*/) {
  // Cleared together with the viewer: the mouse, resize and draw paths test bound_ before they
  // touch viewer_, and Check1_Click tests viewer_ itself.
  bound_ = nullptr;
  viewer_.reset();
}

// Attaches the viewer to the surface P has now and does nothing when that one is already bound, so
// callers may call it before each use. A changed surface leads to a new Init.
void FCompare::BindViewer() {
  if (!viewer_) return;
  platform::HostSurface* s = P.Surface();
  if (s == nullptr || s == bound_) return;
  bound_ = nullptr;
  program::IgnoringViewerErrors([&] {
    viewer_->Init(std::static_pointer_cast<platform::HostSurface>(s->shared_from_this()));
    viewer_->BackColor(Rgb(255, 255, 255));
    // Set after Init and BackColor have returned. If either fails, bound_ stays null, drawing is
    // skipped and the next call tries again.
    bound_ = s;
    // Without a projection the whole scene falls on one pixel.
    if (s->ScaleWidth() > 0 && s->ScaleHeight() > 0) viewer_->Resize();
  });
}

void FCompare::DrawScene() {
  if (bound_ == nullptr || bound_->ScaleWidth() <= 0 || bound_->ScaleHeight() <= 0) return;
  program::IgnoringViewerErrors([&] { viewer_->DrawScene(); });
}

// Stores the numbers without touching the grid. A new factor or tolerance shows in the cells at
// the next Refresh, for example through Command2.
void FCompare::ReadSettings() {
  // Read as typed, a keystroke at a time: a text the number check refuses keeps the
  // value before it (the check says so when the box is left).
  const auto read = [](const platform::TextBox& box, double& value) {
    program::TypedFault fault = program::TypedFault::kNone;
    const double v = program::ReadTyped(box.Text(), program::TypedKind::kAny, fault);
    if (fault == program::TypedFault::kNone) value = v;
  };
  read(Text1_0, upper_);
  read(Text1_1, lower_);
  read(Text1_2, factor_);
}

void FCompare::CheckSetting(platform::TextBox& box) {
  const std::string field = &box == &Text1_0 ? Label1_0.Caption() : &box == &Text1_1 ? Label1_1.Caption() : Label1_2.Caption();
  if (program::CheckedNumber(field, box.Text(), program::TypedKind::kAny)) return;
  // ReadSettings left the field at the last number it accepted, so this is what the box goes back
  // to.
  const double kept = &box == &Text1_0 ? upper_ : &box == &Text1_1 ? lower_ : factor_;
  box.Text(ShortText(kept));
}

// Replaces the rows, so earlier pairs are gone, and the ticks go with the rebuilt grid.
void FCompare::LoadPT1(const terrain::PointList& points, const std::string& /*name*/) {
  rows_ = CheckRowsOf(points);
  Refresh();
}

// The cell shows the amplified difference, while the tolerances apply to the plain one, hence the
// division. With factor 10 and a difference of 1.2 the cell shows 12, and 12 / 10 = 1.2 lies above
// an upper limit of 1: red. A value exactly on a limit is still blue.
void FCompare::SetDiff(int row, int col, double value) {
  const std::string text = NumText(value);
  Flex.TextMatrix(row, col, text);
  // The colour follows the number the cell shows.
  const double c = program::ToDouble(base::Variant(text));
  // A zero keeps the plain look. This also covers a factor of 0: the amplified differences are
  // then 0, and the division below is not reached.
  if (c == 0) return;
  const double d = c / factor_;
  Flex.CellForeColor(row, col, (d < lower_ || d > upper_) ? kRed : kBlue);
  Flex.CellFontBold(row, col, true);
}

void FCompare::Refresh() {
  Flex.Redraw(false);
  // Shrinking to the heading first drops the old rows with their ticks, colours and bold, which
  // would otherwise stay on cells that are now equal or unpaired.
  Flex.Rows(1);
  Flex.Rows(static_cast<int>(rows_.size()) + 1);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const CheckRow& r = rows_[i];
    const int row = static_cast<int>(i) + 1;
    Flex.TextMatrix(row, 1, r.Name);
    Flex.TextMatrix(row, 2, NumText(r.X));
    Flex.TextMatrix(row, 3, NumText(r.Y));
    Flex.TextMatrix(row, 4, NumText(r.Z));
    // An unpaired row leaves columns 5 to 10 empty rather than showing a difference against zero
    // coordinates.
    if (!r.HasRef) continue;
    Flex.TextMatrix(row, 5, NumText(r.RefX));
    Flex.TextMatrix(row, 6, NumText(r.RefY));
    Flex.TextMatrix(row, 7, NumText(r.RefZ));
    // Point minus reference: a positive value means the measured point has the larger coordinate.
    SetDiff(row, 8, (r.X - r.RefX) * factor_);
    SetDiff(row, 9, (r.Y - r.RefY) * factor_);
    SetDiff(row, 10, (r.Z - r.RefZ) * factor_);
  }
  Flex.Redraw(true);
}

void FCompare::Command1_Click() {
  workspace::Document& d = graf_.doc();
  platform::HostServices& host = platform::Host();
  // Clears earlier selections, so what is selected after the chooser is what the user ticked
  // there. If several are ticked, the loop below takes the first in collection order.
  d.UnselDTM();
  graf_.Tag("");
  ShowModelChooser(d.MeshCollection, L(10121));
  if (DtmChooserCancelled) return;
  workspace::MeshPtr reference;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    if (m && m->Selected) {
      reference = m;
      break;
    }
  }
  // OK with nothing ticked: there is nothing to pair with.
  if (!reference || !reference->pt) return;
  const std::string prompt = L(10122) + " \r\n" + L(10123) + " \r\n \r\n" + L(10124) + "\r\n" +
                             L(10125) + "\r\n" + L(10126) + "\r\n" + L(10127) + "\r\n";
  const std::string answer = host.InputBox(prompt, "", "1");
  // An empty answer ends the command with rows and grid as they were.
  if (answer.empty()) return;
  const std::optional<std::int32_t> rule = CheckedWhole(L(10122), answer);
  if (!rule) return;
  const std::int32_t m = reference->pt->Count();
  const auto n = static_cast<std::int32_t>(rows_.size());
  bool go = true;
  // Different counts are allowed, but the user is asked first, with a text that depends on which
  // side has more points. Answering no skips the pairing, yet the grid is still rebuilt and its
  // ticks are lost.
  if (m != n) {
    go = host.MessageBox(L(m > n ? 10129 : 10128), platform::kMbYesNo, "Attenzione") ==
         platform::kMbResYes;
  }
  if (go) {
    // A number outside 1 to 3 is turned into 0, for which MatchReference returns without pairing.
    MatchReference(rows_, *reference->pt, *rule >= 1 && *rule <= 3 ? *rule : 0);
  }
  Refresh();
}

void FCompare::Command2_Click() { Refresh(); }

// A cell that reads as zero becomes "1" and any other "0". The heading row is left out.
void FCompare::Command3_Click() {
  for (int r = 1; r < Flex.Rows(); ++r)
    Flex.TextMatrix(r, 0, program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 0)))) == 0 ? "1" : "0");
}

// Acts on the tick column below the headings alone; clicks on other cells leave the ticks as they
// are.
void FCompare::Flex_Click() {
  const int r = Flex.Row();
  if (Flex.Col() != 0 || r < Flex.FixedRows()) return;
  const bool on = program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 0)))) != 0;
  Flex.TextMatrix(r, 0, on ? "0" : "1");
}

// Unticking the box also empties the scene. The 3D picture is built anew from the current ticks
// each time the box is ticked; later changes of ticks do not reach it by themselves.
void FCompare::Check1_Click() {
  const bool on = Check1.Value() == 1;
  P.Visible(on);
  if (!viewer_) return;
  if (!on) {
    viewer_->ClearScene();
    return;
  }
  Draw3D();
}

// Needs a viewer, which Check1_Click has tested. Grid row r stands for rows_[r - 1], so the grid
// must come from the last Refresh of the same rows.
void FCompare::Draw3D() {
  BindViewer();
  viewer_->ClearScene();
  std::vector<int> ticked;
  for (int r = 1; r < Flex.Rows(); ++r) {
    if (program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 0)))) != 0) ticked.push_back(r);
  }
  if (ticked.empty()) {
    platform::Host().MessageBox(L(10120), platform::kMbOkOnly, "Mendrova");
    return;
  }
  // The centre of the reference points' box becomes the origin, which keeps large map coordinates
  // small in the scene. References at X 1000 and 1010 give cx = 1005, and a point at 1000.2 is
  // drawn at -4.8.
  program::Box3D box = program::EmptyBox3D();
  for (int r : ticked) {
    const CheckRow& c = rows_[static_cast<std::size_t>(r - 1)];
    program::Point3D ref;
    ref.X = c.RefX;
    ref.Y = c.RefY;
    ref.Z = c.RefZ;
    program::ExtendBox3D(box, ref);
  }
  const double cx = (box.Min.X + box.Max.X) / 2, cy = (box.Min.Y + box.Max.Y) / 2,
               cz = (box.Min.Z + box.Max.Z) / 2;
  program::IgnoringViewerErrors([&] {
    drawing::Daviv3I& v = *viewer_;
    const std::int32_t A = v.NewObject();
    const std::int32_t B = v.NewObject();
    const std::int32_t white = Rgb(255, 255, 255);
    // White on the white background set by BindViewer, so it does not show. It gives both objects
    // some content even if no point goes into B.
    v.Add3DLine(A, 0, 0, 0, 0, 0, 0.1, white);
    v.Add3DLine(B, 0, 0, 0, 0, 0, 0.1, white);
    for (int r : ticked) {
      const CheckRow& c = rows_[static_cast<std::size_t>(r - 1)];
      program::Point3D p, q;
      p.X = c.X - cx;
      p.Y = c.Y - cy;
      p.Z = c.Z - cz;
      // Taken from the cells, so already amplified and rounded as shown. A factor typed since the
      // last Refresh has no effect here.
      const double dx = program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 8))));
      const double dy = program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 9))));
      const double dz = program::ToDouble(base::Variant(std::string(Flex.TextMatrix(r, 10))));
      // The blue point is the red one moved by the amplified difference: p.X = -4.8 and dx = 2
      // give q.X = -2.8.
      q.X = p.X + dx;
      q.Y = p.Y + dy;
      q.Z = p.Z + dz;
      std::string label;
      if (dx != 0 || dy != 0 || dz != 0) label = "(" + NumText(dx) + ";" + NumText(dy) + ";" + NumText(dz) + ")";
      v.Add3Dpoint(A, p.X, p.Y, p.Z, kRed);
      // The vertex count right after adding a point is the number of that point, so the text must
      // be set before anything else is added.
      if (Check2.Value() == 1) v.Set3DText(A, v.GetVertexCount(A), c.Name, kFont, 7, 0);
      // A point without a visible difference is drawn as the red one alone.
      if (program::SamePoint3D(p, q)) continue;
      v.Add3Dpoint(B, q.X, q.Y, q.Z, kBlue);
      if (Check2.Value() == 1) v.Set3DText(B, v.GetVertexCount(B), c.Name, kFont, 7, 0);
      if (Check3.Value() == 1 && !label.empty()) v.Add3DText(B, q.X, q.Y, q.Z - 2, label, kFont, 7, kBlue);
      // Up to three lines leave the blue point, each going back along one axis to the red point's
      // coordinate: green for X, cyan for Y, magenta for Z. An axis without a difference gets no
      // line.
      if (dx != 0) v.Add3DLine(B, q.X, q.Y, q.Z, p.X, q.Y, q.Z, Rgb(0, 255, 0));
      if (dy != 0) v.Add3DLine(B, q.X, q.Y, q.Z, q.X, p.Y, q.Z, Rgb(0, 255, 255));
      if (dz != 0) v.Add3DLine(B, q.X, q.Y, q.Z, q.X, q.Y, p.Z, Rgb(255, 0, 255));
    }
    // Both work on the finished scene, so they come after the last object has been added.
    v.NormalizeScene();
    v.AutoCenter();
  });
  DrawScene();
}

void InstallCompare(drawing_window::GrafWindow& Graf) {
  // The window lives with the drawing window's seams, so it never outlives the window.
  auto holder = std::make_shared<std::unique_ptr<FCompare>>();
  drawing_window::GrafWindow* g = &Graf;
  Graf.SetSeam("FCompare.LoadPT1", [g, holder] {
    const auto& mesh = g->doc().ActiveMesh;
    if (!mesh || !mesh->pt) return;
    if (!*holder) *holder = std::make_unique<FCompare>(*g);
    FCompare& f = **holder;
    // Loaded before LoadPT1, whose Refresh writes into the columns that Form_Load sets up.
    f.Load();
    f.LoadPT1(*mesh->pt, mesh->Name);
    platform::Host().ShowForm(f, false);
  });
}

}  // namespace mdv::commands
