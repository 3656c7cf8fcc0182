#include "program/commands/volumes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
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
#include "program/commands/volume_dialog.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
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

double Typed(const std::string& answer) {
  return program::ToDouble(base::Variant(answer));
}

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
// command changes nothing.
std::optional<CutFill> Compute(const terrain::TriangleMesh& a, const terrain::TriangleMesh& b, bool lines) {
  CutFill r;
  program::ProgressStart(100);
  bool done = false;
  {
    EscStops esc;
    done = a.CutAndFillVolumesOnly(&b, lines ? &r.lines : nullptr, r.cut, r.fill);
  }
  if (done) return r;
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

// Two vertices of a TIN at one plan position leave no single surface over that point
// to compare. The library refuses such a TIN with a bare message and the command showed
// a table of zeros; here the refusal comes first, says why and what to do, and shows no
// table. Walls dug straight down put such pairs on the outline, and that excavation
// marks its TIN; any other pair is two survey points within 1 mm of each other.
bool OneVertexPerPlanPosition(const workspace::Mesh& survey) {
  std::string found;
  const std::unique_ptr<terrain::PointList> points = survey.Tr->GetPointList();
  if (!points || points->CheckForDuplicates(0.001, false, true, &found) < 1) return true;
  double x = 0, y = 0, z = 0;
  try {
    points->GetPoint(std::stoi(found), x, y, z);
  } catch (const std::exception&) {
  }
  const base::Variant mark = survey.Tr->ClassProperty(kVerticalWallsMark);
  const bool dug = mark.IsNumeric() && mark.ToDouble() != 0;
  platform::Host().MessageBox(GetLangString(11933) + " \"" + survey.Name + "\" " + GetLangString(11934) + " X " +
                                  FormatNum(x) + ", Y " + FormatNum(y) + ".\r\n\r\n" +
                                  GetLangString(dug ? 11935 : 13001),
                              platform::kMbExclamation, GetLangString(10729));
  return false;
}

// Whether the plan footprints of two TINs share ground: some triangle of each covering
// more than a sliver (1 mm) of the same place. Two triangles share none when a side of
// one has the whole other beyond it, or within 1 mm of its line. Only triangles over
// the common box take part, bucketed on a grid over it, so each meets its neighbours
// alone; the first pair that shares ground ends the search. Coordinates are taken
// relative to the box's corner: survey sites lie at national-grid coordinates.
bool FootprintsOverlap(const terrain::TriangleMesh& a, const terrain::TriangleMesh& b) {
  constexpr double kSliver = 0.001;
  double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, z = 0;
  a.GetExtents(ax0, ay0, z, ax1, ay1, z);
  b.GetExtents(bx0, by0, z, bx1, by1, z);
  const double x0 = std::max(ax0, bx0), y0 = std::max(ay0, by0);
  const double w = std::min(ax1, bx1) - x0, h = std::min(ay1, by1) - y0;
  if (!(w > kSliver && h > kSliver)) return false;

  using Tri = std::array<double, 6>;  // x1, y1, x2, y2, x3, y3 about (x0, y0)
  // Triangle i of m about (x0, y0), when it is finite and reaches into the common box.
  const auto over_box = [&](const terrain::TriangleMesh& m, std::int32_t i, Tri& t) {
    double z1 = 0, z2 = 0, z3 = 0;
    m.GetTriangle(i, t[0], t[1], z1, t[2], t[3], z2, t[4], t[5], z3);
    for (std::size_t k = 0; k < 6; k += 2) t[k] -= x0, t[k + 1] -= y0;
    if (!std::all_of(t.begin(), t.end(), [](double v) { return std::isfinite(v); })) return false;
    return !(std::max({t[0], t[2], t[4]}) <= 0 || std::min({t[0], t[2], t[4]}) >= w ||
             std::max({t[1], t[3], t[5]}) <= 0 || std::min({t[1], t[3], t[5]}) >= h);
  };
  // Every side of p, read inwards, leaves some corner of q more than a sliver inside.
  const auto reaches = [](const Tri& p, const Tri& q) {
    const double turn = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
    if (turn == 0) return false;
    const double sense = turn > 0 ? 1 : -1;
    for (std::size_t i = 0; i < 6; i += 2) {
      const std::size_t j = (i + 2) % 6;
      const double ex = p[j] - p[i], ey = p[j + 1] - p[i + 1];
      const double len = std::hypot(ex, ey);
      double inside = -std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < 6; k += 2) {
        inside = std::max(inside, sense * (ex * (q[k + 1] - p[i + 1]) - ey * (q[k] - p[i])) / len);
      }
      if (!(inside > kSliver)) return false;
    }
    return true;
  };
  std::vector<Tri> tb;
  for (std::int32_t i = 1; i <= b.TriangleCount(); ++i) {
    Tri t{};
    if (over_box(b, i, t)) tb.push_back(t);
  }
  if (tb.empty()) return false;
  const auto side = static_cast<std::int32_t>(std::clamp(std::sqrt(static_cast<double>(tb.size())), 1.0, 1024.0));
  const auto cells = [&](const Tri& t, std::int32_t& i0, std::int32_t& i1, std::int32_t& j0, std::int32_t& j1) {
    const auto cell = [side](double v, double size) {
      return static_cast<std::int32_t>(std::clamp(std::floor(v / size * side), 0.0, side - 1.0));
    };
    i0 = cell(std::min({t[0], t[2], t[4]}), w), i1 = cell(std::max({t[0], t[2], t[4]}), w);
    j0 = cell(std::min({t[1], t[3], t[5]}), h), j1 = cell(std::max({t[1], t[3], t[5]}), h);
  };
  // The grid in one array: cell c holds entries first[c] .. first[c + 1] - 1.
  const auto cell_count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  std::vector<std::uint32_t> first(cell_count + 1, 0);
  std::vector<std::uint32_t> in_cell;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < tb.size(); ++n) {
      std::int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
      cells(tb[n], i0, i1, j0, j1);
      for (std::int32_t j = j0; j <= j1; ++j) {
        for (std::int32_t i = i0; i <= i1; ++i) {
          const std::size_t c = static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i);
          if (pass == 0) {
            ++first[c + 1];
          } else {
            in_cell[first[c]++] = static_cast<std::uint32_t>(n);
          }
        }
      }
    }
    if (pass == 0) {
      for (std::size_t c = 0; c < cell_count; ++c) first[c + 1] += first[c];
      in_cell.resize(first[cell_count]);
    } else {
      // Filling moved each start to the next cell's: put them back.
      for (std::size_t c = cell_count; c > 0; --c) first[c] = first[c - 1];
      first[0] = 0;
    }
  }
  std::vector<std::int32_t> seen(tb.size(), 0);  // the last triangle of `a` each was weighed against
  for (std::int32_t m = 1; m <= a.TriangleCount(); ++m) {
    Tri p{};
    if (!over_box(a, m, p)) continue;
    std::int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    cells(p, i0, i1, j0, j1);
    for (std::int32_t j = j0; j <= j1; ++j) {
      for (std::int32_t i = i0; i <= i1; ++i) {
        const std::size_t c = static_cast<std::size_t>(j) * static_cast<std::size_t>(side) + static_cast<std::size_t>(i);
        for (std::uint32_t e = first[c]; e < first[c + 1]; ++e) {
          const std::uint32_t n = in_cell[e];
          if (seen[n] == m) continue;
          seen[n] = m;
          if (reaches(p, tb[n]) && reaches(tb[n], p)) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

void ShowVol(GrafWindow& Graf, double vol, double sterro, double riporto, double qv,
             const std::string& dex) {
  LastVolumeTable.Title = dex;
  LastVolumeTable.Rows = {
      {GetLangString(2080), GetLangString(10239)},
      {GetLangString(10723), FormatNum(qv)},
      {GetLangString(10724), FormatNum(vol)},
      {GetLangString(10982), FormatNum(sterro)},
      {GetLangString(10983), FormatNum(riporto)},
  };
  Graf.RunSeam("fDett");
}

void Spiana1(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!HasTin(d) || !OneVertexPerPlanPosition(*d.ActiveMesh)) return;
  terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  // Cancel or Esc ends the command; an empty answer confirmed with OK reads 0.
  const std::optional<std::string> typed = host.AskText(GetLangString(10361), d.AppTitle, "");
  if (!typed) return;
  const double z = Typed(*typed);
  const double r = Setting(d, "TriRifVol");
  const std::string question = GetLangString(10726) + " " + FormatNum(z) + "\r\n" +
                               GetLangString(10727) + " " + FormatNum(r) + "\r\n" +
                               GetLangString(10728);
  const int answer = host.MessageBox(question, platform::kMbYesNoCancel, GetLangString(10729));
  if (answer == platform::kMbResCancel) return;
  CutFill v;
  {
    PointerScope pointer;
    std::shared_ptr<terrain::TriangleMesh> plane = Plane(d, tin, [z](double, double) { return z; });
    std::optional<CutFill> got = Compute(tin, *plane, answer == platform::kMbResYes);
    if (!got) return;
    v = std::move(*got);
    if (answer == platform::kMbResYes) {
      d.Undo_Add();
      AddLines(d, v.lines);
    }
    Graf.Redraw();
  }
  // Earthwork terms: cut is where the model lies above the plane (the library's fill
  // with the model as this mesh), fill where it lies below.
  ShowVol(Graf, tin.Volume(r), v.fill, v.cut, r, GetLangString(10730));
}

void Spiana3(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  const std::vector<program::Point3D> p = program::PickedPoints();
  if (p.size() < 3) {
    host.MessageBox(GetLangString(10734), platform::kMbOkOnly, d.AppTitle);
    return;
  }
  if (!HasTin(d) || !OneVertexPerPlanPosition(*d.ActiveMesh)) return;
  terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  const double r = Setting(d, "TriRifVol");
  const std::string question =
      GetLangString(10735) + " " + FormatNum(r) + "\r\n" + GetLangString(10736);
  const int answer = host.MessageBox(question, platform::kMbYesNoCancel, GetLangString(10729));
  if (answer == platform::kMbResCancel) return;
  CutFill v;
  {
    PointerScope pointer;
    terrain::Triangulator& t = *d.Triangulator;
    std::shared_ptr<terrain::TriangleMesh> plane = Plane(d, tin, [&](double x, double y) {
      return t.GetZFromPlane(p[0].X, p[0].Y, p[0].Z, p[1].X, p[1].Y, p[1].Z, p[2].X, p[2].Y,
                             p[2].Z, x, y);
    });
    std::optional<CutFill> got = Compute(tin, *plane, answer == platform::kMbResYes);
    if (!got) return;
    v = std::move(*got);
    // Only the lines change the project: No leaves no empty undo step.
    if (answer == platform::kMbResYes) {
      d.Undo_Add();
      AddLines(d, v.lines);
    }
    Graf.Redraw();
  }
  ShowVol(Graf, tin.Volume(r), v.fill, v.cut, r, GetLangString(10737));
}

void Spiana2(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  d.UnselDTM();
  DtmChooserCancelled = false;
  // The model chooser ticks the models' Selected flags; without one nothing is chosen.
  if (!Graf.RunSeam("ChooseDTM") || DtmChooserCancelled) return;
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
  if (!OneVertexPerPlanPosition(*a) || !OneVertexPerPlanPosition(*b)) return;
  // Surveys of different places have no ground in common: said in words, no table (the
  // library found no point of one in the other and failed with a bare run-time error).
  if (!FootprintsOverlap(*a->Tr, *b->Tr)) {
    host.MessageBox(GetLangString(13550) + " \"" + a->Name + "\" " + GetLangString(13551) + " \"" + b->Name +
                        "\" " + GetLangString(13552),
                    platform::kMbExclamation, GetLangString(10733));
    return;
  }
  const std::optional<std::string> typed =
      host.AskText(GetLangString(10861, "Quota di riferimento volume"), d.AppTitle, "");
  if (!typed) return;
  const double r = Typed(*typed);
  // The question shows the reference the computation uses: the typed one.
  const std::string question =
      GetLangString(10732) + " " + FormatNum(r) + "\r\n" + GetLangString(10860);
  if (host.MessageBox(question, platform::kMbYesNoCancel, d.AppTitle) == platform::kMbResCancel) {
    return;
  }
  CutFill v;
  {
    PointerScope pointer;
    std::optional<CutFill> got = Compute(*a->Tr, *b->Tr, false);
    if (!got) return;
    v = std::move(*got);
    Graf.Redraw();
  }
  ShowVol(Graf, a->Tr->Volume(r), v.fill, v.cut, r, GetLangString(10733));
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
