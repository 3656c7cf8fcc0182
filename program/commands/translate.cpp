/*
 * Shifts or turns a whole survey model, its points and the TIN built on them, from a two-tab
 * dialog. ShowTranslationDialog hands the model's shared objects to the form, and the rows
 * selected in the list give up to two reference points, P1 and P2, that both tabs work from. Each
 * command button turns its boxes into a motion and passes it to MoveAll, which tests every point
 * before it changes one. Angles are in gon, 400 to the circle, measured clockwise from the second
 * axis of the plane in use. After a motion the form lets go of the model and closes.
 */
#include "program/commands/translate.h"

#include <cmath>
#include <initializer_list>
#include <optional>

#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/shown_number.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

// The surveyors' value, kept as written so azimuths match their tables to the digit.
constexpr double kPi = 3.14159265358979;
// These are the exact half, three halves and double of the shortened kPi above, so 200 * az / kPi
// gives 100 and 300 gon along the axes. Change them together with kPi or not at all.
constexpr double kHalfPi = 1.570796326794895;
constexpr double kThreeHalfPi = 4.712388980384685;
constexpr double kTwoPi = 6.28318530717958;

// True for an empty string too; a tab or other whitespace counts as content.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Rounding noise just below zero reads as zero; just above stays.
double Snap(double v) { return (v > -0.0005 && v < 0) ? 0 : v; }

// The two coordinates a plane mode turns in; the third is left alone.
struct PlaneFrame {
  // 1 turns in Y and Z, 2 in X and Z, and any other value in X and Y, so 0 and 3 both mean the
  // plan.
  int mode;
  void To(double X, double Y, double Z, double& u, double& v) const {
    switch (mode) {
      case 1: u = Y, v = Z; break;
      case 2: u = X, v = Z; break;
      default: u = X, v = Y; break;
    }
  }
  // Writes two coordinates only, so the caller must pass the point's own X, Y and Z for the third
  // to keep its value.
  void From(double u, double v, double& X, double& Y, double& Z) const {
    switch (mode) {
      case 1: Y = u, Z = v; break;
      case 2: X = u, Z = v; break;
      default: X = u, Y = v; break;
    }
  }
};

}  // namespace

// Returns the azimuth from A to B in gon, from 0 up to 400, clockwise from the n axis, and puts
// the length in `dist`. Two equal points give 0 for both.
double Distaz(double eA, double nA, double eB, double nB, double& dist) {
  const double de = eB - eA;
  const double dn = nB - nA;
  double az = 0;
  // Due east or west has no quotient to take: de > 0 gives 100 gon, de < 0 gives 300.
  if (dn == 0) {
    if (de > 0) az = kHalfPi;
    if (de < 0) az = kThreeHalfPi;
  } else {
    // The arctangent covers half the circle, so the signs pick the quadrant. With de = 1, dn = -1
    // it gives -50 gon, and adding a half turn makes 150; with de = -1, dn = 1 it gives -50 again,
    // and a full turn makes 350.
    az = std::atan(de / dn);
    if (dn < 0) az += kPi;
    if (de < 0 && dn > 0) az += kTwoPi;
  }
  dist = std::sqrt(de * de + dn * dn);
  return 200 * az / kPi;
}

// Brings an angle in gon into one turn: 450 becomes 50 and -30 becomes 370. Rounding noise just
// under a full turn reads as zero: 399.99998 drops to -0.00002, which is above -0.00005 and so
// ends as 0.
double Angoli(double a) {
  while (a >= 399.9999) a -= 400;
  while (a < -0.00005) a += 400;
  if (a < 0) a = 0;
  return a;
}

FTrasla::FTrasla() : Form("FTrasla") {
  Tag("10330");
  Caption("Traslazioni");
  Resize(9720, 5520);
  Label4.Tag("10306");
  Label4.Move(120, 120, 3000, 255);
  List1.Move(120, 420, 3000, 4080);
  List1.MultiSelect(1);
  Label2.Tag("10305");
  Label2.Move(120, 4560, 3000, 300);
  SSTab1.Move(3360, 120, 6120, 375);

  Frame3.Move(3360, 540, 6120, 3060);
  platform::OptionButton* tax[] = {&TAx0, &TAx1, &TAx2, &TAx3, &TAx4, &TAx5};
  for (int i = 0; i < 6; ++i) {
    tax[i]->Container(&Frame3);
    // The tags run from 10309 to 10314 in option order, so the array order and the string numbers
    // must stay in step.
    tax[i]->Tag(std::to_string(10309 + i));
    tax[i]->Move(120, 180 + 360.0F * static_cast<float>(i), 3000, 315);
    tax[i]->Click = [this] { TAx_Click(); };
  }
  Frame2.Container(&Frame3);
  Frame2.Move(3240, 120, 2760, 900);
  Label1_0.Container(&Frame2);
  Label1_0.Tag("10316");
  Label1_0.Move(120, 300, 1080, 255);
  Text1_3.Container(&Frame2);
  Text1_3.Move(1260, 270, 1380, 315);
  Frame1_1.Container(&Frame3);
  Frame1_1.Tag("10315");
  Frame1_1.Move(3240, 1080, 2760, 1260);
  platform::Label* heads[] = {&Label1_1, &Label1_2, &Label1_3};
  platform::TextBox* target[] = {&Text1_0, &Text1_1, &Text1_2};
  for (int i = 0; i < 3; ++i) {
    const float left = 120 + 880.0F * static_cast<float>(i);
    heads[i]->Container(&Frame1_1);
    heads[i]->Tag(std::to_string(10215 + i));
    heads[i]->Move(left, 300, 840, 255);
    target[i]->Container(&Frame1_1);
    target[i]->Move(left, 600, 840, 315);
  }
  Command1.Container(&Frame3);
  Command1.Tag("10317");
  Command1.Move(4680, 2520, 1320, 375);

  Frame1_2.Tag("10910");
  // Lies on the same rectangle as Frame3; SSTab1_Click shows one of the two at a time.
  Frame1_2.Move(3360, 540, 6120, 3060);
  platform::Label* rheads[] = {&Label1_4, &Label1_5, &Label1_6};
  // The box numbers run backwards: X is in Text1_6, Y in Text1_5 and Z in Text1_4, and likewise 9,
  // 8, 7 for the second point. List1_Click and Command2_Click rely on this order.
  platform::TextBox* row1[] = {&Text1_6, &Text1_5, &Text1_4};
  platform::TextBox* row2[] = {&Text1_9, &Text1_8, &Text1_7};
  for (int i = 0; i < 3; ++i) {
    const float left = 1920 + 1020.0F * static_cast<float>(i);
    rheads[i]->Container(&Frame1_2);
    rheads[i]->Tag(std::to_string(10215 + i));
    rheads[i]->Move(left, 300, 960, 255);
    row1[i]->Container(&Frame1_2);
    row1[i]->Move(left, 600, 960, 315);
    row2[i]->Container(&Frame1_2);
    row2[i]->Move(left, 1000, 960, 315);
  }
  Label1_9.Container(&Frame1_2);
  Label1_9.Tag("10175");
  Label1_9.Move(120, 630, 1740, 300);
  Label1_10.Container(&Frame1_2);
  Label1_10.Tag("10175");
  Label1_10.Move(120, 1030, 1740, 300);
  Label1_7.Container(&Frame1_2);
  Label1_7.Tag("10318");
  Label1_7.Move(120, 1560, 900, 255);
  Text1_10.Container(&Frame1_2);
  Text1_10.Move(1020, 1530, 900, 315);
  Frame4.Container(&Frame1_2);
  Frame4.Move(2040, 1440, 2400, 1200);
  platform::OptionButton* rax[] = {&RAx0, &RAx1, &RAx2};
  for (int i = 0; i < 3; ++i) {
    rax[i]->Container(&Frame4);
    rax[i]->Tag(std::to_string(10319 + i));
    rax[i]->Move(120, 240 + 300.0F * static_cast<float>(i), 2160, 285);
  }
  Command2.Container(&Frame1_2);
  Command2.Tag("10911");
  Command2.Move(4680, 2520, 1320, 375);

  platform::Label* info[] = {&Label3_0, &Label3_1, &Label3_2};
  for (int i = 0; i < 3; ++i) info[i]->Move(3360, 3720 + 360.0F * static_cast<float>(i), 6120, 315);

  List1.Click = [this] { List1_Click(); };
  SSTab1.Click = [this](int) { SSTab1_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
}

void FTrasla::Form_Load() {
  program::TranslateForm(*this);
  SSTab1.ClearTabs();
  SSTab1.AddTab(L(10330));
  SSTab1.AddTab(L(10910));
  for (platform::TextBox* box : {&Text1_3, &Text1_4, &Text1_5, &Text1_6, &Text1_7, &Text1_8,
                                 &Text1_9, &Text1_10})
    box->Text("");
  Label3_0.Caption(L(10325));
  // Along X and in plan: the moves a surveyor reaches for first.
  TAx0.Value(true);
  RAx2.Value(true);
  SSTab1.CurrentTab(0);
  SSTab1_Click();
}

void FTrasla::Form_Unload(int& /*Cancel*/) { Release(); }

// Drops the form's share of the points and the TIN. Both command handlers return at once when pt_
// is empty, and a second call from Form_Unload finds nothing left to drop.
void FTrasla::Release() {
  pt_.reset();
  tin_.reset();
}

// Fills the list with one row per point, so row i holds point i + 1, a mapping List1_Click depends
// on. `tin` may be null; MoveAll then moves the points alone.
void FTrasla::LoadDati(std::shared_ptr<terrain::PointList> points,
                       std::shared_ptr<terrain::TriangleMesh> tin) {
  pt_ = std::move(points);
  tin_ = std::move(tin);
  List1.Clear();
  if (pt_) {
    // Ticks are set before the click handler may read a half-filled list.
    auto click = std::move(List1.Click);
    for (std::int32_t i = 1; i <= pt_->Count(); ++i) {
      std::string name = pt_->PointProperty(i, "Name").ToString();
      if (Blank(name)) name = L(10321) + ", " + L(10322) + " " + std::to_string(i);
      List1.AddItem(std::move(name));
      bool ticked = false;
      try {
        // A property that cannot be read as a yes or no leaves the row unticked instead of
        // stopping the load.
        ticked = pt_->PointProperty(i, "selected").ToBool();
      } catch (const base::Error&) {
      }
      if (ticked) List1.Selected(List1.ListCount() - 1, true);
    }
    List1.Click = std::move(click);
  }
  // Called by hand once the handler is back, so the captions, boxes and enabled states match the
  // ticks just set, or the empty list.
  List1_Click();
}

FTrasla::Chosen FTrasla::Read(std::int32_t index) const {
  Chosen c;
  if (!pt_) return c;
  pt_->GetPoint(index, c.X, c.Y, c.Z);
  c.Name = pt_->PointProperty(index, "Name").ToString();
  return c;
}

std::string FTrasla::PointLine(const char* tag, const Chosen& p) const {
  return std::string(tag) + " [" + p.Name + "]  " + NumText(p.X) + "  " + NumText(p.Y) + "  " + NumText(p.Z);
}

// Rebuilds count_, P1_ and P2_ from the selected rows and fits the controls to them. The first two
// selected rows count, from the top and not in click order: rows 2, 5 and 7 give points 3 and 6,
// and row 7 is passed over.
void FTrasla::List1_Click() {
  count_ = 0;
  p1_ = 0;
  p2_ = 0;
  Label3_1.Caption(L(10326));
  Label3_2.Caption(L(10327));
  for (int i = 0; i < List1.ListCount(); ++i) {
    if (!List1.Selected(i)) continue;
    if (count_ == 2) break;
    ++count_;
    if (p1_ == 0) {
      // Point indices start at 1, which leaves 0 free to mean that none is chosen.
      p1_ = i + 1;
    } else {
      p2_ = i + 1;
    }
  }
  Label2.Caption(std::to_string(count_) + " " + L(10328) + ".");
  TAx3.Enabled(count_ == 2);
  TAx4.Enabled(count_ == 2);
  TAx5.Enabled(count_ >= 1);
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Text1_6, &Text1_5, &Text1_4, &Command2, &Label1_9})
    c->Enabled(count_ >= 1);
  for (platform::Control* c :
       std::initializer_list<platform::Control*>{&Text1_9, &Text1_8, &Text1_7, &Label1_10})
    c->Visible(count_ == 2);
  // An angle and a plane are offered for a single point; with two, Command2_Click works the angle
  // out from the typed positions.
  Text1_10.Visible(count_ == 1);
  Label1_7.Visible(count_ == 1);
  Frame4.Visible(count_ == 1);
  // P1_ and P2_ keep their former values here, and P2_ does so with one point selected, so code
  // that uses them must look at count_ first.
  if (count_ == 0) return;
  P1_ = Read(p1_);
  Label3_1.Caption(PointLine("P1", P1_));
  Label1_9.Caption("P1 [" + P1_.Name + "]  ");
  program::ShowNumber(Text1_0, P1_.X);
  program::ShowNumber(Text1_1, P1_.Y);
  program::ShowNumber(Text1_2, P1_.Z);
  if (count_ == 1) {
    Label3_2.Caption(L(10329));
    program::ShowNumber(Text1_6, P1_.X);
    program::ShowNumber(Text1_5, P1_.Y);
    program::ShowNumber(Text1_4, P1_.Z);
    return;
  }
  P2_ = Read(p2_);
  Label3_2.Caption(PointLine("P2", P2_));
  Label1_10.Caption("P2 [" + P2_.Name + "]  ");
  program::ShowNumber(Text1_9, P2_.X);
  program::ShowNumber(Text1_8, P2_.Y);
  program::ShowNumber(Text1_7, P2_.Z);
}

// Option 5 asks for a target position, the other options for a distance, so the two frames take
// turns.
void FTrasla::TAx_Click() {
  Frame1_1.Visible(TAx5.Value());
  Frame2.Visible(!TAx5.Value());
}

void FTrasla::SSTab1_Click() {
  Frame3.Visible(SSTab1.CurrentTab() == 0);
  Frame1_2.Visible(SSTab1.CurrentTab() == 1);
}

// Applies `move` to the points and the TIN, or returns false with nothing changed when a result is
// refused. pt_ must be set. `move` runs twice on a point, first on a copy as a test and then for
// real, so it must depend on its arguments alone. `plan` and `height` are the field names passed
// on with a refused coordinate.
template <class F>
bool FTrasla::MoveAll(F&& move, const std::string& plan, const std::string& height) {
  // A point already far off may move back; none may go farther beyond what a survey
  // holds, nor lose its position (the file would leave it out).
  const auto refused = [&](double x, double y, double z) {
    double u = x, v = y, w = z;
    move(u, v, w);
    // Written as a negated <= so that a NaN result, which fails every comparison, also counts as
    // farther and goes to the check.
    const auto farther = [](double from, double to) { return !(std::fabs(to) <= std::fabs(from)); };
    if (farther(x, u) && RefuseBeyondSurvey(plan, u, SurveyAxis::kPlan)) return true;
    if (farther(y, v) && RefuseBeyondSurvey(plan, v, SurveyAxis::kPlan)) return true;
    return farther(z, w) && RefuseBeyondSurvey(height, w, SurveyAxis::kElevation);
  };
  for (std::int32_t i = 1; i <= pt_->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    pt_->GetPoint(i, x, y, z);
    if (refused(x, y, z)) return false;
  }
  // The TIN's points are tested before the first change to either set, so a refusal cannot leave
  // the points moved and the TIN behind.
  for (std::int32_t i = 1; tin_ && i <= tin_->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    tin_->GetPoint(i, x, y, z);
    if (refused(x, y, z)) return false;
  }
  for (std::int32_t i = 1; i <= pt_->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    pt_->GetPoint(i, x, y, z);
    move(x, y, z);
    pt_->ChangePoint(i, x, y, z);
  }
  pt_->UpdateBounds();
  // The TIN keeps its own copy of the points: it takes the same motion, so the model
  // moves whole without a new triangulation.
  if (tin_ && tin_->TriangleCount() > 0) {
    for (std::int32_t i = 1; i <= tin_->PointCount(); ++i) {
      double x = 0, y = 0, z = 0;
      tin_->GetPoint(i, x, y, z);
      move(x, y, z);
      tin_->ChangePoint(i, x, y, z);
    }
    // The TIN's extents follow its points.
    tin_->Reindex();
  }
  return true;
}

// Turns the chosen option into one shift for the whole model: 0 to 2 go along X, Y or Z, 3 and 4
// along the line through P1 and P2, and 5 takes P1 to a typed position.
void FTrasla::Command1_Click() {
  if (!pt_) return;
  platform::HostServices& host = platform::Host();
  int mode = 0;
  if (TAx5.Value()) {
    mode = 5;
  } else if (TAx4.Value()) {
    mode = 4;
  } else if (TAx3.Value()) {
    mode = 3;
  } else if (TAx2.Value()) {
    mode = 2;
  } else if (TAx1.Value()) {
    mode = 1;
  }
  const std::optional<double> typed_d = CheckedBox(Label1_0.Caption(), Text1_3, SurveyAxis::kPlan);
  if (!typed_d) return;
  const double d = *typed_d;
  if (mode != 5 && d == 0) {
    host.MessageBox(L(10323), platform::kMbCritical, L(10284));
    return;
  }
  // An option left chosen after its points were unticked has nothing to move by.
  if ((mode == 5 && count_ < 1) || ((mode == 3 || mode == 4) && count_ < 2)) {
    host.MessageBox(L(10324), platform::kMbOkOnly, "Mendrova");
    return;
  }
  double sx = 0, sy = 0, sz = 0;
  if (mode == 0) sx = d;
  if (mode == 1) sy = d;
  if (mode == 2) sz = d;
  if (mode == 3 || mode == 4) {
    // Mode 3 runs the line from P1 to P2 and mode 4 from P2 to P1, so the same distance shifts the
    // model in opposite directions.
    const Chosen& from = mode == 3 ? P1_ : P2_;
    const Chosen& to = mode == 3 ? P2_ : P1_;
    // Two points on one plan position give the line no direction.
    if (from.X == to.X && from.Y == to.Y) {
      host.MessageBox(L(10323), platform::kMbCritical, L(10284));
      return;
    }
    // A scratch line borrows ResizePolyLine for the direction; how far its second vertex ends up
    // from `to` is the shift.
    terrain::PointList line;
    line.Model = terrain::tdPolyline;
    line.AddVertex(from.X, from.Y, from.Z);
    line.AddVertex(to.X, to.Y, to.Z);
    line.ResizePolyLine(d);
    double x = 0, y = 0, z = 0;
    line.GetPoint(2, x, y, z);
    // The resized end is a plan position with no elevation: the move stays in plan.
    sx = x - to.X;
    sy = y - to.Y;
  }
  if (mode == 5) {
    const std::optional<double> x = CheckedBox(Label1_1.Caption(), Text1_0, SurveyAxis::kPlan);
    if (!x) return;
    const std::optional<double> y = CheckedBox(Label1_2.Caption(), Text1_1, SurveyAxis::kPlan);
    if (!y) return;
    const std::optional<double> z = CheckedBox(Label1_3.Caption(), Text1_2, SurveyAxis::kElevation);
    if (!z) return;
    // With P1 at X 1000 and 1010.5 typed, every point gains 10.5, so P1 lands on the typed
    // position and the rest keep their places around it.
    sx = *x - P1_.X;
    sy = *y - P1_.Y;
    sz = *z - P1_.Z;
  }
  const bool typed = mode == 5;
  const std::string plan = typed ? Label1_1.Caption() : Label1_0.Caption();
  const bool moved = MoveAll(
      [&](double& x, double& y, double& z) {
        x += sx;
        y += sy;
        z += sz;
      },
      plan, typed ? Label1_3.Caption() : Label1_0.Caption());
  // After a refusal the form stays open with its boxes as typed, so the value can be changed and
  // tried again.
  if (!moved) return;
  Release();
  Unload();
}

// Moves P1 to its typed position within the chosen plane, then turns the model about that
// position. The typed value for the axis outside the plane passes the number check but moves
// nothing.
void FTrasla::Command2_Click() {
  if (!pt_) return;
  const PlaneFrame plane{RAx0.Value() ? 1 : RAx1.Value() ? 2 : RAx2.Value() ? 3 : 0};
  // The typed positions and angle through the number check, before anything moves.
  const platform::TextBox* boxes[2][3] = {{&Text1_6, &Text1_5, &Text1_4}, {&Text1_9, &Text1_8, &Text1_7}};
  const platform::Label* rows[2] = {&Label1_9, &Label1_10};
  const platform::Label* heads[3] = {&Label1_4, &Label1_5, &Label1_6};
  double typed[2][3] = {};
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::optional<double> v = CheckedBox(rows[i]->Caption() + " " + heads[k]->Caption(), *boxes[i][k],
                                                 k == 2 ? SurveyAxis::kElevation : SurveyAxis::kPlan);
      if (!v) return;
      typed[i][k] = *v;
    }
  }
  const std::optional<double> angle = CheckedBox(Label1_7.Caption(), Text1_10, SurveyAxis::kAny);
  if (!angle) return;
  double n1u = 0, n1v = 0, n2u = 0, n2v = 0, p1u = 0, p1v = 0, p2u = 0, p2v = 0;
  plane.To(typed[0][0], typed[0][1], typed[0][2], n1u, n1v);
  plane.To(typed[1][0], typed[1][1], typed[1][2], n2u, n2v);
  plane.To(P1_.X, P1_.Y, P1_.Z, p1u, p1v);
  plane.To(P2_.X, P2_.Y, P2_.Z, p2u, p2v);
  double a = *angle;
  if (count_ == 0) {
    platform::Host().MessageBox(L(10324), platform::kMbOkOnly, "Mendrova");
    return;
  }
  if (count_ == 2) {
    double dist = 0;
    // The turn is the typed azimuth from P1 to P2 less the present one: 10 less 350 is -340, which
    // wraps to 60. The distances are not used, so the model keeps its size and P2 ends in the
    // typed direction at its own distance from P1.
    a = Angoli(Distaz(n1u, n1v, n2u, n2v, dist) - Distaz(p1u, p1v, p2u, p2v, dist));
  }
  // Old position less new, hence the subtraction in the move below.
  const double du = p1u - n1u;
  const double dv = p1v - n1v;
  const std::string field = Label1_9.Caption();
  // The shift has to come before the turn, because the turn is centred on n1u, n1v, where P1
  // stands only after it.
  if (du != 0 || dv != 0) {
    const bool moved = MoveAll(
        [&](double& x, double& y, double& z) {
          double u = 0, v = 0;
          plane.To(x, y, z, u, v);
          plane.From(Snap(u - du), Snap(v - dv), x, y, z);
        },
        field, field);
    if (!moved) return;
  }
  if (a != 0) {
    MoveAll([&](double& x, double& y, double& z) {
      double u = 0, v = 0, r = 0;
      plane.To(x, y, z, u, v);
      // The point's azimuth and distance from the centre, with the turn added; a positive angle
      // therefore turns clockwise, with u to the right and v up.
      const double h = Distaz(n1u, n1v, u, v, r) + a;
      // Changes an azimuth, clockwise from v, into the angle counterclockwise from u that cos and
      // sin expect: 30 becomes 70 and 150 becomes 350. A point 10 along v turned by 100 has h =
      // 100 and theta = 0, and lands 10 along u.
      const double theta = Angoli(h <= 100 ? 100 - h : 500 - h);
      u = n1u + r * std::cos(theta * kPi / 200);
      v = n1v + r * std::sin(theta * kPi / 200);
      plane.From(Snap(u), Snap(v), x, y, z);
    }, field, field);
  }
  Release();
  Unload();
}

void ShowTranslationDialog(drawing_window::GrafWindow& Graf) {
  const auto& mesh = Graf.doc().ActiveMesh;
  // Without a mesh or its points there is nothing to move, and no dialog appears.
  if (!mesh || !mesh->pt) return;
  FTrasla f;
  // The form gets the document's own points and TIN, not copies, so a move changes the model in
  // place. Load comes before LoadDati because Form_Load blanks boxes that LoadDati fills through
  // List1_Click.
  f.Load();
  f.LoadDati(mesh->pt, mesh->Tr);
  platform::Host().ShowForm(f, true);
}

}  // namespace mdv::commands
