#include "program/commands/volumes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/excavation.h"
#include "program/commands/model_chooser.h"
#include "program/commands/volume_dialog.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/services/geometry3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "terrain/analysis/footprints.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

VolumeTable LastVolumeTable;
bool DtmChooserCancelled = false;

namespace {

using program::FormatNum;
using program::GetLangString;
using workspace::Document;

// Magenta: apart from the TIN's edges they mostly lie along, and from red roads.
constexpr std::int32_t kCutFillColour = 0xFF00FF;

// The plane over the drawing extents and the TIN, widened by 100, triangulated. The
// extents alone stay those of a new project when the points were typed, generated or
// put in through the data grid: a plane beside a survey at national-grid coordinates
// missed its TIN, and one over part of it gave the volumes of that part alone.
template <typename ZAt>
std::shared_ptr<terrain::TriangleMesh> Plane(Document& d, const terrain::TriangleMesh& tin, ZAt z_at) {
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  tin.GetExtents(x0, y0, z0, x1, y1, z1);
  const double xmin = std::min(e.xMin, x0) - 100, ymin = std::min(e.yMin, y0) - 100;
  const double xmax = std::max(e.xMax, x1) + 100, ymax = std::max(e.yMax, y1) + 100;
  terrain::PointList corners;
  for (auto [x, y] : {std::pair{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}}) {
    corners.AddVertex(x, y, z_at(x, y), 0);
  }
  terrain::Triangulator& t = *d.Triangulator;
  t.Initialise(corners, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

struct CutFill {
  double cut = 0, fill = 0;  // as the library names them: vCut, vFill
  base::CollectionPtr lines;
};

// The volumes, and the lines the surfaces were cut along when the command draws them:
// the library's two re-triangulations are read by no command, and took most of the
// time and memory (two surveys of 200,000 points: 21 s and 2.5 GB). The progress bar
// moves through the phases and Esc stops the run: nothing then, said in a box, and the
// command changes nothing. The phases' texts share the status field with the extents
// and counts, which a finished run's redraw shows again: a stopped run puts them back
// itself.
std::optional<CutFill> Compute(GrafWindow& Graf, const terrain::TriangleMesh& a, const terrain::TriangleMesh& b,
                               bool lines) {
  CutFill r;
  program::ProgressStart(100);
  bool done = false;
  {
    EscStops esc;
    done = a.CutAndFillVolumesOnly(&b, lines ? &r.lines : nullptr, r.cut, r.fill);
  }
  if (done) return r;
  Graf.redraw().ShowExtents();
  platform::Host().MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation,
                              GetLangString(10729));
  return std::nullopt;
}

// The lines the surfaces were cut along, drawn as a result to look at: plain lines on
// a layer of their own, never breaklines of a later triangulation (as paths they
// reshaped every survey triangulated afterwards) and never picked before the user's
// own lines.
void AddLines(Document& d, const base::CollectionPtr& lines) {
  if (!lines) return;
  program::LayerRecord layer;
  for (const program::LayerRecord& l : program::LayerTable) {
    if (base::EqualsNoCase(l.Key, workspace::kCutFillLayerKey)) layer = l;
  }
  const base::Variant caption(layer.Caption);
  const base::Variant visible(static_cast<std::int16_t>(layer.Visible ? 1 : 0));
  const base::Variant locked(static_cast<std::int16_t>(layer.Locked ? 1 : 0));
  const base::Variant mark(std::int16_t{1});
  d.DrawingObjects.reserve(d.DrawingObjects.size() + static_cast<std::size_t>(lines->Count()));
  for (std::int32_t i = 1; i <= lines->Count(); ++i) {
    auto list = std::dynamic_pointer_cast<terrain::PointList>(lines->Item(i).ToObject());
    if (!list) continue;
    list->Model = terrain::tdPolyline;
    list->Color = kCutFillColour;
    list->ClassProperty(workspace::kCutFillLine, mark);
    list->ClassProperty("Layer", caption);
    list->ClassProperty("LayerVisible", visible);
    list->ClassProperty("LayerLocked", locked);
    d.DrawingObjects.emplace_back(list);
  }
}

// The command works on the active survey's TIN; without one it says so (the plane and
// the library's call failed with a bare run-time error).
bool HasTin(Document& d) {
  if (d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0) return true;
  platform::Host().MessageBox(GetLangString(11703), platform::kMbExclamation, GetLangString(10729));
  return false;
}

// The checks a command runs before its question take as long as the volumes on a large
// survey: the bar moves through them and Esc stops the command, said as a stopped
// computation is, nothing changed. The bar goes again before the question.
enum class CheckEnd { kPassed, kRefused, kStopped };

class CheckScope {
 public:
  CheckScope() { program::ProgressStart(100); }
  ~CheckScope() { program::ProgressValue(0); }
  CheckScope(const CheckScope&) = delete;
  CheckScope& operator=(const CheckScope&) = delete;

 private:
  PointerScope pointer_;
  EscStops esc_;
};

bool Stopped(GrafWindow& Graf, CheckEnd c) {
  if (c != CheckEnd::kStopped) return false;
  Graf.redraw().ShowExtents();
  platform::Host().MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation,
                              GetLangString(10729));
  return true;
}

// Two vertices of a TIN at one plan position leave no single surface over that point
// to compare. The library refuses such a TIN with a bare message and the command showed
// a table of zeros; here the refusal comes first, says why and what to do, and shows no
// table. The two ends of a vertical wall (an excavation with shrink 0) are one point to
// the volumes: the wall has no plan area and the ground on either side is one surface.
// Any other pair the excavation left is named as its own; else it is two survey points
// within 1 mm of each other.
CheckEnd OneVertexPerPlanPosition(const workspace::Mesh& survey, const terrain::CheckSpan& span) {
  std::int32_t found = 0;
  std::unique_ptr<terrain::PointList> points;
  {
    CheckScope scope;
    found = terrain::PlanDuplicateBesideWalls(*survey.Tr, &span);
    if (found < 0) return CheckEnd::kStopped;
    if (found < 1) return CheckEnd::kPassed;
    points = survey.Tr->GetPointList();
  }
  double x = 0, y = 0, z = 0;
  points->GetPoint(found, x, y, z);
  const base::Variant mark = survey.Tr->ClassProperty(kVerticalWallsMark);
  const bool dug = mark.IsNumeric() && mark.ToDouble() != 0;
  platform::Host().MessageBox(GetLangString(11933) + " \"" + survey.Name + "\" " + GetLangString(11934) + " X " +
                                  FormatNum(x) + ", Y " + FormatNum(y) + ".\r\n\r\n" +
                                  GetLangString(dug ? 11935 : 13001),
                              platform::kMbExclamation, GetLangString(10729));
  return CheckEnd::kRefused;
}

// One survey's plane commands: its TIN has one vertex per plan position, else nothing.
bool SurveyChecked(GrafWindow& Graf, const workspace::Mesh& survey) {
  const CheckEnd c = OneVertexPerPlanPosition(survey, {0, 100});
  return !Stopped(Graf, c) && c == CheckEnd::kPassed;
}

// A TIN whose triangles all stand upright (walls with the ground around them gone)
// covers no ground in plan: against a plane it has no cut or fill, and the library
// fails on it with a bare run-time error. Said by name before the question.
bool CoversGround(GrafWindow& Graf, const workspace::Mesh& survey, const terrain::TriangleMesh& plane) {
  std::optional<bool> ground;
  {
    CheckScope scope;
    ground = terrain::FootprintsOverlap(*survey.Tr, plane, terrain::CheckSpan{0, 100});
  }
  if (Stopped(Graf, ground ? CheckEnd::kPassed : CheckEnd::kStopped)) return false;
  if (*ground) return true;
  platform::Host().MessageBox(GetLangString(15465) + " \"" + survey.Name + "\" " + GetLangString(15466),
                              platform::kMbExclamation, GetLangString(10729));
  return false;
}

}  // namespace

void ShowVol(GrafWindow& Graf, double vol, double sterro, double riporto, double qv,
             const std::string& dex, const std::string& upper, const std::string& lower,
             std::optional<double> plane) {
  // Named, the rows say which surface is which: 'Cut: "ground" above "design"'.
  const bool named = !upper.empty() && !lower.empty();
  const std::string quoted = "\"" + upper + "\"";
  const auto sense = [&](std::int32_t caption, std::int32_t where) {
    const std::string c = GetLangString(caption);
    return named ? c + ": " + quoted + " " + GetLangString(where) + " " + lower : c;
  };
  LastVolumeTable.Title = dex;
  LastVolumeTable.Rows = {
      {GetLangString(2080), GetLangString(10239)},
      {GetLangString(10723), FormatNum(qv)},
      {GetLangString(10724) + (named ? " " + quoted : ""), FormatNum(vol)},
      {sense(10982, 14150), FormatNum(sterro)},
      {sense(10983, 14151), FormatNum(riporto)},
  };
  // Tables at several planes differ by it alone.
  if (plane) LastVolumeTable.Rows.push_back({GetLangString(16200), FormatNum(*plane)});
  Graf.RunSeam("fDett");
}

void Spiana1(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!HasTin(d) || !SurveyChecked(Graf, *d.ActiveMesh)) return;
  terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  // Cancel or Esc ends the command; an empty answer confirmed with OK reads 0.
  const std::optional<std::string> typed = host.AskText(GetLangString(10361), d.AppTitle, "");
  if (!typed) return;
  const std::optional<double> typed_z =
      program::CheckedNumber(GetLangString(10361), *typed, program::TypedKind::kElevation);
  if (!typed_z) return;
  const double z = *typed_z;
  std::shared_ptr<terrain::TriangleMesh> plane = Plane(d, tin, [z](double, double) { return z; });
  if (!CoversGround(Graf, *d.ActiveMesh, *plane)) return;
  const double r = Setting(d, "TriRifVol");
  const std::string question = GetLangString(10726) + " " + FormatNum(z) + "\r\n" +
                               GetLangString(10727) + " " + FormatNum(r) + "\r\n" +
                               GetLangString(10728);
  const int answer = host.MessageBox(question, platform::kMbYesNoCancel, GetLangString(10729));
  if (answer == platform::kMbResCancel) return;
  CutFill v;
  {
    PointerScope pointer;
    std::optional<CutFill> got = Compute(Graf, tin, *plane, answer == platform::kMbResYes);
    if (!got) return;
    v = std::move(*got);
    if (answer == platform::kMbResYes) {
      if (!d.Undo_Add()) return;
      AddLines(d, v.lines);
    }
    Graf.Redraw();
  }
  // Earthwork terms: cut is where the model lies above the plane (the library's fill
  // with the model as this mesh), fill where it lies below.
  ShowVol(Graf, tin.Volume(r), v.fill, v.cut, r, GetLangString(10730), d.ActiveMesh->Name, GetLangString(14152), z);
}

void Spiana3(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  const std::vector<program::Point3D> p = program::PickedPoints();
  if (p.size() < 3) {
    host.MessageBox(GetLangString(10734), platform::kMbOkOnly, d.AppTitle);
    return;
  }
  if (!HasTin(d) || !SurveyChecked(Graf, *d.ActiveMesh)) return;
  terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  terrain::Triangulator& t = *d.Triangulator;
  std::shared_ptr<terrain::TriangleMesh> plane = Plane(d, tin, [&](double x, double y) {
    return t.GetZFromPlane(p[0].X, p[0].Y, p[0].Z, p[1].X, p[1].Y, p[1].Z, p[2].X, p[2].Y, p[2].Z, x, y);
  });
  if (!CoversGround(Graf, *d.ActiveMesh, *plane)) return;
  const double r = Setting(d, "TriRifVol");
  const std::string question =
      GetLangString(10735) + " " + FormatNum(r) + "\r\n" + GetLangString(10736);
  const int answer = host.MessageBox(question, platform::kMbYesNoCancel, GetLangString(10729));
  if (answer == platform::kMbResCancel) return;
  CutFill v;
  {
    PointerScope pointer;
    std::optional<CutFill> got = Compute(Graf, tin, *plane, answer == platform::kMbResYes);
    if (!got) return;
    v = std::move(*got);
    // Only the lines change the project: No leaves no empty undo step.
    if (answer == platform::kMbResYes) {
      if (!d.Undo_Add()) return;
      AddLines(d, v.lines);
    }
    Graf.Redraw();
  }
  ShowVol(Graf, tin.Volume(r), v.fill, v.cut, r, GetLangString(10737), d.ActiveMesh->Name, GetLangString(14152));
}

void Spiana2(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  d.UnselDTM();
  DtmChooserCancelled = false;
  // The chooser says what the survey ticked is compared with and what Cut then means:
  // the two volumes swap with the survey that is active.
  NextDtmChooser = {GetLangString(10731) + " ", ""};
  if (d.ActiveMesh && !d.ActiveMesh->IsSection()) {
    NextDtmChooser.note = GetLangString(14153) + " \"" + d.ActiveMesh->Name + "\". " + GetLangString(14154);
  }
  // The model chooser ticks the models' Selected flags; without one nothing is chosen.
  const bool shown = Graf.RunSeam("ChooseDTM");
  NextDtmChooser = {};
  if (!shown || DtmChooserCancelled) return;
  workspace::MeshPtr a, b;
  int ticked = 0;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    if (!m->Selected) continue;
    ++ticked;
    if (!a) {
      a = m;
    } else if (!b) {
      b = m;
    }
  }
  // One other survey ticked: it goes against the active one, the survey on screen.
  if (ticked == 1 && d.ActiveMesh && a != d.ActiveMesh && !d.ActiveMesh->IsSection()) {
    b = a;
    a = d.ActiveMesh;
  }
  if (!a || !b || !a->Tr || !b->Tr) {
    host.MessageBox(GetLangString(10731), platform::kMbExclamation, d.AppTitle);
    return;
  }
  // One bar through the three checks, about as their time goes.
  for (const auto& [survey, span] : {std::pair{a.get(), terrain::CheckSpan{0, 15}}, {b.get(), {15, 30}}}) {
    const CheckEnd c = OneVertexPerPlanPosition(*survey, span);
    if (Stopped(Graf, c) || c != CheckEnd::kPassed) return;
  }
  // Surveys of different places have no ground in common: said in words, no table (the
  // library found no point of one in the other and failed with a bare run-time error).
  std::optional<bool> overlap;
  {
    CheckScope scope;
    overlap = terrain::FootprintsOverlap(*a->Tr, *b->Tr, terrain::CheckSpan{30, 100});
  }
  if (Stopped(Graf, overlap ? CheckEnd::kPassed : CheckEnd::kStopped)) return;
  if (!*overlap) {
    host.MessageBox(GetLangString(13550) + " \"" + a->Name + "\" " + GetLangString(13551) + " \"" + b->Name +
                        "\" " + GetLangString(13552),
                    platform::kMbExclamation, GetLangString(10733));
    return;
  }
  const std::optional<std::string> typed =
      host.AskText(GetLangString(10861, "Quota di riferimento volume"), d.AppTitle, "");
  if (!typed) return;
  const std::optional<double> typed_r = program::CheckedNumber(
      GetLangString(10861, "Quota di riferimento volume"), *typed, program::TypedKind::kElevation);
  if (!typed_r) return;
  const double r = *typed_r;
  // The question shows the reference the computation uses: the typed one.
  const std::string question =
      GetLangString(10732) + " " + FormatNum(r) + "\r\n" + GetLangString(10860);
  if (host.MessageBox(question, platform::kMbYesNoCancel, d.AppTitle) == platform::kMbResCancel) {
    return;
  }
  CutFill v;
  {
    PointerScope pointer;
    std::optional<CutFill> got = Compute(Graf, *a->Tr, *b->Tr, false);
    if (!got) return;
    v = std::move(*got);
    Graf.Redraw();
  }
  ShowVol(Graf, a->Tr->Volume(r), v.fill, v.cut, r, GetLangString(10733), a->Name, "\"" + b->Name + "\"");
}

void InstallVolumeCommands(GrafWindow& Graf) {
  GrafWindow* g = &Graf;
  g->SetSeam("Graf.Spiana1", [g] { Spiana1(*g); });
  g->SetSeam("Graf.Spiana2", [g] { Spiana2(*g); });
  g->SetSeam("Graf.Spiana3", [g] { Spiana3(*g); });
  g->SetSeam("FrmVolumi", [g] { ShowFrmVolumi(g->doc()); });
  g->SetSeam("FrmVolumi.Unload", [] { UnloadFrmVolumi(); });
}

}  // namespace mdv::commands
