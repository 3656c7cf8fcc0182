#include "program/commands/tin_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/workspace/line_marks.h"
#include "terrain/analysis/outline_clip.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using workspace::Document;

// The progress strip goes however the command ends.
struct StripHidden {
  StripHidden() = default;
  StripHidden(const StripHidden&) = delete;
  StripHidden& operator=(const StripHidden&) = delete;
  ~StripHidden() { program::ProgressValue(0); }
};

bool Constrains(const Document& d, const terrain::PointList& list) { return ShapesActiveSurvey(d, list); }

}  // namespace

bool ShapesActiveSurvey(const workspace::Document& d, const terrain::PointList& list) {
  const terrain::cEnumModel m = list.Model;
  if (m != terrain::csHull && m != terrain::csPath && m != terrain::csHole) return false;
  return !workspace::BoundElsewhere(list, d.ActiveMesh ? d.ActiveMesh->Id : std::string());
}

std::shared_ptr<base::Collection> SurveyConstraints(Document& d, bool* has_hull) {
  auto out = std::make_shared<base::Collection>();
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list || !Constrains(d, **list)) continue;
    out->Add(base::Variant(std::static_pointer_cast<base::Object>(*list)));
    if ((*list)->Model == terrain::csHull && has_hull != nullptr) *has_hull = true;
  }
  return out;
}

std::int32_t GiveVerticesGround(const terrain::PointList& list, std::int32_t last,
                                const std::function<bool(std::int32_t i, double x, double y, double z)>& wants,
                                const std::function<double(double x, double y)>& ground,
                                std::shared_ptr<terrain::PointList>& copy) {
  for (std::int32_t i = 1; i <= last; ++i) {
    double x = 0, y = 0, z = 0;
    list.GetPoint(i, x, y, z);
    if (!wants(i, x, y, z)) continue;
    const double at = ground(x, y);
    if (std::isnan(at)) return i;
    if (!copy) copy = list.Clone();
    copy->ChangePoint(i, std::nullopt, std::nullopt, at);
  }
  return 0;
}

namespace {

// A constraint vertex that no survey point takes over joins the TIN with its own Z. One
// drawn on the plan holds the elevation the TIN had under it when it was drawn, and
// off the TIN the lookup's 0, which pulled the new surface down to sea level (and gave
// volumes thousands of cubic metres off). Such a vertex is marked as having no
// elevation (line_marks.h); a 0 typed or imported is an elevation like any other (a
// shoreline, a local datum). A vertex without one takes the ground's elevation in a copy
// of its outline, from the model's TIN or, off it (a TIN clipped to an earlier outline),
// from the surface of the survey itself. Off both, the first such vertex is returned,
// 1-based, with the outline's place among the drawing objects, and nothing is to be
// triangulated. Objects without the marks keep the older rule (every vertex at 0 has
// no elevation); how many of their vertices took the ground is counted.
//
// A hull drawn on the plan every vertex of which lies on the ground (without an
// elevation of its own, on a survey point, or drawn on the TIN and holding its
// elevation within 1 mm) follows the ground along its sides too: `ground_hull` is its
// place among the constraints when it is the last hull (the one that bounds the TIN),
// else 0. A ring of survey points alone (the hull command's) keeps its sides as
// edges between them.
struct Unplaced {
  std::int32_t object = 0, vertex = 0;
  std::int64_t older_rule = 0;
  std::int32_t ground_hull = 0;
};

Unplaced GiveConstraintsElevations(Document& d, base::Collection& constraints,
                                   const terrain::PointList& input) {
  const terrain::TriangleMesh* tin =
      d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0 ? d.ActiveMesh->Tr.get() : nullptr;
  std::unique_ptr<terrain::TriangleMesh> survey;  // made only when needed
  const double none = std::numeric_limits<double>::quiet_NaN();
  auto ground = [&](double x, double y) {
    double z = tin != nullptr ? tin->InterpolateZ(x, y, none) : none;
    if (!std::isnan(z)) return z;
    if (!survey) {
      std::shared_ptr<terrain::PointList> points = input.Clone();
      terrain::Triangulator t;
      t.Initialise(*points, nullptr);
      survey = t.GetTriangleMesh();
      if (!survey) survey = std::make_unique<terrain::TriangleMesh>();
    }
    return survey->TriangleCount() > 0 ? survey->InterpolateZ(x, y, none) : none;
  };
  std::int32_t object = 0, k = 0, ground_hull = 0;
  std::int64_t older_rule = 0;
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    ++object;
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list || !Constrains(d, **list)) continue;
    ++k;
    const terrain::PointList& outline = **list;
    const bool marked = workspace::HasVertexMarks(outline);
    std::shared_ptr<terrain::PointList> copy;
    std::int64_t taken = 0;
    const bool hull = outline.Model == terrain::csHull;
    bool on_ground = hull, drawn = false;
    const std::int32_t off = GiveVerticesGround(
        outline, outline.Count(),
        [&](std::int32_t i, double x, double y, double z) {
          const bool none = marked ? workspace::HasNoElevation(outline, i) : z == 0;
          const bool on_point = input.FindPoint(x, y, 0.001) > 0;
          if (hull && !on_point) {
            drawn = true;
            if (on_ground && !none) on_ground = std::abs(z - ground(x, y)) <= 0.001;
          }
          if (!none || on_point) {
            return false;
          }
          ++taken;
          return true;
        },
        ground, copy);
    if (off != 0) return {object, off, 0, 0};
    if (!marked) older_rule += taken;
    if (copy) constraints.Item(k) = base::Variant(std::static_pointer_cast<base::Object>(copy));
    if (hull) ground_hull = on_ground && drawn ? k : 0;
  }
  return {0, 0, older_rule, ground_hull};
}

// The plan positions of the points and the constraint vertices all lie on one line (or
// at fewer than two places).
bool InOneLine(const terrain::PointList& input, const base::Collection& constraints) {
  std::vector<std::array<double, 2>> at;
  auto take = [&](const terrain::PointList& list) {
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      list.GetPoint(i, x, y, z);
      at.push_back({x, y});
    }
  };
  take(input);
  for (const base::Variant& v : constraints) {
    if (const auto list = std::dynamic_pointer_cast<terrain::PointList>(v.ToObject())) take(*list);
  }
  if (at.empty()) return true;
  // From the first point, the farthest one gives the line's direction; distances are
  // taken relative to the first, as survey coordinates would cancel centimetres.
  const std::array<double, 2> a = at.front();
  std::array<double, 2> far = a;
  double most = 0;
  for (const auto& p : at) {
    const double d = std::hypot(p[0] - a[0], p[1] - a[1]);
    if (d > most) most = d, far = p;
  }
  if (most == 0) return true;
  const double ux = (far[0] - a[0]) / most, uy = (far[1] - a[1]) / most;
  return std::all_of(at.begin(), at.end(), [&](const auto& p) {
    return std::abs((p[0] - a[0]) * uy - (p[1] - a[1]) * ux) <= 1e-9 * most;
  });
}

// The points that take part: those whose "prj" reads as 0. The key is looked up once
// per run of sets that share their keys, and a value shared by a run is read once.
// A survey of millions takes seconds: the bar is kept alive and Esc stops the reading
// (null), before anything has changed.
std::shared_ptr<terrain::PointList> Input(const terrain::PointList& pt) {
  auto read = [](const base::Variant& v) {
    try {
      return program::ToDouble(v);
    } catch (const base::Error&) {
      return 1.0;
    }
  };
  const double absent = read(base::Variant());
  terrain::PropertyLookup prj("prj", terrain::KeyCompare::kIgnoreCase);
  const base::Variant* last = nullptr;
  double last_value = absent;
  terrain::PercentSpan span(0, 0, pt.Count());
  // Straight into the copy as they are found: a table of them first was one more copy.
  auto input = std::make_shared<terrain::PointList>();
  input->Reserve(pt.Count());
  std::int32_t i = 0;
  bool stopped = false;
  const auto next = [&](std::array<double, 3>& p) {
    while (++i <= pt.Count()) {
      if (!span.Step(i)) {
        stopped = true;
        return false;
      }
      const base::Variant* v = prj.In(pt.PointProperties(i));
      if (v != last) {
        last = v;
        last_value = v == nullptr ? absent : read(*v);
      }
      if (last_value != 0) continue;
      pt.GetPoint(i, p[0], p[1], p[2]);
      return true;
    }
    return false;
  };
  input->AddVertices(next, {}, [](std::int32_t, std::size_t) { return base::Variant(); });
  if (stopped) return nullptr;
  return input;
}

// Mode 0's TIN of `points` under `constraints`. When the hull at `ground_hull` (1-based;
// 0 for none) follows the ground, the TIN is that of the points and the other lines,
// bounded by their convex hull, clipped to the hull: its sides then meet the ground's
// edges where the ground is, and the surface inside is the survey's whatever number of
// vertices the hull was drawn with. `boundary` receives the hull with those crossings.
std::unique_ptr<terrain::TriangleMesh> Mode0(terrain::Triangulator& t, terrain::PointList& points,
                                             base::Collection& constraints, std::int32_t ground_hull,
                                             std::int32_t& code, terrain::PointList* boundary = nullptr) {
  if (ground_hull == 0) {
    t.Initialise(points, &constraints);
    std::unique_ptr<terrain::TriangleMesh> tin = t.GetTriangleMesh();
    code = static_cast<std::int32_t>(t.LastErrorCode);
    return tin;
  }
  base::Collection lines;
  for (std::int32_t k = 1; k <= constraints.Count(); ++k) {
    const auto list = std::dynamic_pointer_cast<terrain::PointList>(constraints.Item(k).ToObject());
    if (list && list->Model == terrain::csHull) continue;
    lines.Add(constraints.Item(k));
  }
  t.Initialise(points, &lines);
  std::unique_ptr<terrain::TriangleMesh> ground = t.GetTriangleMesh();
  code = static_cast<std::int32_t>(t.LastErrorCode);
  if (!ground || ground->TriangleCount() == 0) return ground;
  const auto hull = std::dynamic_pointer_cast<terrain::PointList>(constraints.Item(ground_hull).ToObject());
  std::int32_t clipped = 0;
  std::unique_ptr<terrain::TriangleMesh> tin = terrain::ClipToOutline(*ground, *hull, clipped, boundary);
  if (code == 0) code = clipped;
  return tin;
}

// The place among the drawing objects of the first closed breakline or hole of
// `constraints` (as SurveyConstraints collects them) with a vertex where `on` says
// there is no ground; 0 when none.
std::int32_t OffTheGround(Document& d, const base::Collection& constraints,
                          const std::function<bool(double x, double y)>& on) {
  std::int32_t object = 0, k = 0;
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    ++object;
    const auto* drawn = std::get_if<workspace::PointListPtr>(&o);
    if (drawn == nullptr || !*drawn || !Constrains(d, **drawn)) continue;
    if (++k > constraints.Count()) break;
    const auto list = std::dynamic_pointer_cast<terrain::PointList>(constraints.Item(k).ToObject());
    if (!list || list->Count() < 3 || list->Model == terrain::csHull) continue;
    double fx = 0, fy = 0, fz = 0, lx = 0, ly = 0, lz = 0;
    list->GetPoint(1, fx, fy, fz);
    list->GetPoint(list->Count(), lx, ly, lz);
    const bool closed = list->Model == terrain::csHole || (std::abs(fx - lx) <= 0.001 && std::abs(fy - ly) <= 0.001);
    if (!closed) continue;
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      list->GetPoint(i, x, y, z);
      if (!on(x, y)) return object;
    }
  }
  return 0;
}

// Why the anisotropic mesher's TIN is not taken, in words, from what its call could
// not do; empty when it did everything.
std::string MesherShortfall(std::uint32_t shortfalls, std::int32_t code, double extra) {
  using M = terrain::AnisotropicTriangulator;
  std::vector<std::string> why;
  if (shortfalls & M::kBudgetSpent) {
    why.push_back(L(13451) + " " + std::to_string(static_cast<std::int64_t>(extra)) + ". " + L(13452));
  }
  if (shortfalls & M::kLinesTooClose) why.push_back(L(13453));
  if (shortfalls & M::kCrossingLeftOut) why.push_back(L(13454));
  if (shortfalls & M::kNothingInside) why.push_back(L(13455));
  if (shortfalls & M::kNotFinite) why.push_back(L(13456));
  if (shortfalls & M::kInconsistent) why.push_back(L(13457));
  if (why.empty() && code != 0) why.push_back(program::ProcessErrorText(code));
  std::string out;
  for (const std::string& w : why) out += (out.empty() ? "" : "\r\n") + w;
  return out;
}

}  // namespace

bool ConstraintsHaveElevations(GrafWindow& Graf, base::Collection& constraints, const terrain::PointList& input,
                               std::int64_t* older_rule, std::int32_t* ground_hull) {
  const Unplaced off = GiveConstraintsElevations(Graf.doc(), constraints, input);
  if (older_rule != nullptr) *older_rule = off.older_rule;
  if (ground_hull != nullptr) *ground_hull = off.ground_hull;
  if (off.object == 0) return true;
  platform::Host().MessageBox(L(10768) + " " + std::to_string(off.object) + ", " + L(11418) + " " +
                                  std::to_string(off.vertex) + " " + L(11419),
                              platform::kMbCritical, L(10756));
  return false;
}

namespace {

// The segments of `lines` (a ring's closing side included) that are no chain of edges
// of the surface whose corners are `corners` (1-based, as `next` numbers them): each
// must run from a corner within 0.001 of its first end, corner to corner along edges
// within 0.001 of it, to one within 0.001 of its other end. The first such segment's
// first end goes to `first`.
std::int64_t SegmentsNotEdges(const terrain::PointList& corners, const std::vector<std::vector<std::int32_t>>& next,
                              const base::Collection& lines, double& fx, double& fy) {
  std::int64_t missing = 0;
  auto chain = [&](double ax, double ay, double bx, double by) {
    const std::int32_t from = corners.FindPoint(ax, ay, 0.001), to = corners.FindPoint(bx, by, 0.001);
    if (from == 0 || to == 0) return false;
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    if (len2 == 0) return true;
    const double len = std::sqrt(len2);
    auto along = [&](std::int32_t v, double& t) {
      double x = 0, y = 0, z = 0;
      corners.GetPoint(v, x, y, z);
      t = ((x - ax) * dx + (y - ay) * dy) / len2;
      return std::abs((x - ax) * dy - (y - ay) * dx) / len <= 0.001 + 1e-9 * len;
    };
    std::int32_t at = from;
    double t_at = 0;
    along(at, t_at);
    for (std::size_t steps = 0; at != to && steps <= next.size(); ++steps) {
      std::int32_t best = 0;
      double t_best = 0;
      for (const std::int32_t n : next[static_cast<std::size_t>(at)]) {
        double t = 0;
        if (n == to) {
          best = n;
          break;
        }
        if (!along(n, t) || !(t > t_at) || t > 1 || (best != 0 && t >= t_best)) continue;
        best = n, t_best = t;
      }
      if (best == 0) return false;
      at = best, t_at = t_best;
    }
    return at == to;
  };
  for (const base::Variant& item : lines) {
    const auto list = std::dynamic_pointer_cast<terrain::PointList>(item.ToObject());
    if (!list || list->Count() < 2) continue;
    const bool ring = list->Model == terrain::csHull || list->Model == terrain::csHole;
    const std::int32_t n = list->Count();
    for (std::int32_t i = 1; i < n + (ring ? 1 : 0); ++i) {
      double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
      list->GetPoint(i, ax, ay, az);
      list->GetPoint(i == n ? 1 : i + 1, bx, by, bz);
      if (std::abs(ax - bx) <= 0.001 && std::abs(ay - by) <= 0.001) continue;
      if (chain(ax, ay, bx, by)) continue;
      if (missing++ == 0) fx = ax, fy = ay;
    }
  }
  return missing;
}

}  // namespace

std::string AnisotropicFault(const terrain::TriangleMesh& tin, const terrain::PointList& input,
                             const terrain::TriangleMesh& ground, const base::Collection* lines) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  auto where = [](double x, double y) {
    return program::FormatNum(base::Variant(x)) + ", " + program::FormatNum(base::Variant(y));
  };
  // The surface's corners: points of its table in no triangle are none.
  terrain::PointList corners;
  std::vector<std::vector<std::int32_t>> next(1);
  std::int64_t off = 0;
  std::string first_off;
  {
    struct PlanHash {
      std::size_t operator()(const std::pair<double, double>& p) const {
        return std::hash<double>()(p.first) * 31 + std::hash<double>()(p.second);
      }
    };
    std::unordered_map<std::pair<double, double>, std::int32_t, PlanHash> number;
    for (std::int32_t j = 1; j <= tin.TriangleCount(); ++j) {
      double c[9];
      tin.GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      std::int32_t v[3];
      for (int k = 0; k < 3; ++k) {
        const double x = c[3 * k], y = c[3 * k + 1], z = c[3 * k + 2];
        auto [it, added] = number.emplace(std::pair{x + 0.0, y + 0.0}, 0);
        if (added) {
          // The mesher gave every vertex the ground's elevation where the ground has
          // one; off it (the enclosing vertices, a band or an island it did not carve)
          // there is none.
          const double g = ground.InterpolateZ(x, y, none);
          if (!(std::abs(z - g) <= 1e-6 * std::max(1.0, std::abs(g))) && off++ == 0) first_off = where(x, y);
          corners.AddVertex(x, y, z);
          it->second = corners.Count();
          next.emplace_back();
        }
        v[k] = it->second;
      }
      for (int k = 0; k < 3; ++k) {
        for (const std::int32_t w : {v[(k + 1) % 3], v[(k + 2) % 3]}) {
          std::vector<std::int32_t>& around = next[static_cast<std::size_t>(v[k])];
          if (std::find(around.begin(), around.end(), w) == around.end()) around.push_back(w);
        }
      }
    }
  }
  // A survey point on the ground is a corner of the new surface too, or lies within
  // 0.001 of one it was merged with; one in no triangle of it counts as well.
  std::int64_t missing = 0;
  std::string first_missing;
  for (std::int32_t i = 1; i <= input.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    input.GetPoint(i, x, y, z);
    if (ground.TriangleAt(x, y) == 0 || corners.FindPoint(x, y, 0.001) != 0) continue;
    if (missing++ == 0) first_missing = where(x, y);
  }
  // Every line the mesher was given is a chain of edges of its surface, whatever it
  // said of its own shortfalls.
  double fx = 0, fy = 0;
  const std::int64_t loose = lines != nullptr ? SegmentsNotEdges(corners, next, *lines, fx, fy) : 0;
  std::string out;
  auto say = [&](const std::string& what, std::int64_t count, const std::string& first) {
    if (count == 0) return;
    if (!out.empty()) out += "\r\n";
    out += what + " " + std::to_string(count) + ", " + L(13102) + " " + first + ".";
  };
  say(L(13450), off, first_off);
  say(L(13101), missing, first_missing);
  say(L(14062), loose, where(fx, fy));
  return out;
}

namespace {

// A tolerance as typed, all its decimals (the project's count of decimals read 0.005
// as 0.01).
std::string Tolerance(double tol) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(15);
  out << tol;
  return out.str();
}

// Thins the active survey's points out by the duplicate tolerance and says what it did:
// how many of how many points went, the tolerance and the mode it went by, and what is
// to follow (`then`; nothing when empty). Nothing removed takes no undo step.
void ThinOut(GrafWindow& Graf, const std::string& then) {
  Document& d = Graf.doc();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  const std::int32_t before = pt.Count();
  Graf.SetPanel(2, GetLangString(14402, "decimazione punti in corso"), 0, 0);
  const double tol = Setting(d, "pntDecTol");
  if (!(tol > 0)) return;
  const bool average = Setting(d, "pntDecMode") == 1;
  const workspace::Document::UndoMark mark = d.Undo_Mark();
  if (!d.Undo_Add()) return;
  pt.Decimate(tol, false, average);
  const std::int32_t removed = before - pt.Count();
  Graf.SetPanel(2, std::to_string(removed) + " " + L(10391), 0, 1);
  if (removed == 0) d.Undo_TakeBack(mark);
  std::string said = removed == 0 ? L(13560)
                                  : std::to_string(removed) + " " + L(13557) + " " + std::to_string(before) + " " +
                                        L(10391);
  said += "\r\n" + L(10500) + ": " + Tolerance(tol) + " (" + L(13558) + ")";
  if (removed > 0) said += "\r\n" + L(10502) + ": " + L(average ? 10505 : 10504);
  if (removed > 0 && !then.empty()) said += "\r\n\r\n" + then;
  Graf.Redraw();
  platform::Host().MessageBox(said, platform::kMbInformation, L(4360));
}

}  // namespace

void DecimaPunti(GrafWindow& Graf) {
  // The TIN is built from the points as they were: said, or it is taken for thinned too.
  const workspace::MeshPtr& m = Graf.doc().ActiveMesh;
  ThinOut(Graf, m && m->Tr && m->Tr->TriangleCount() > 0 ? L(13559) : std::string());
}

void Triangulate(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  // The snapshot and the duplicate check take seconds on a large survey: the strip and
  // a status text show the command at work from the click on.
  program::ProgressStart(100);
  StripHidden strip_hidden;
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  workspace::Mesh& m = *d.ActiveMesh;
  // A section holds a profile, not survey points: its TIN would be the breaklines'
  // alone, at the plan's coordinates under the section's view.
  if (m.IsSection()) {
    host.MessageBox(L(14350), platform::kMbCritical, "Mendrova");
    Graf.SetPanel(2, L(14350), 0, 0);
    return;
  }
  bool has_hull = false;
  std::shared_ptr<base::Collection> constraints = SurveyConstraints(d, &has_hull);
  std::shared_ptr<terrain::PointList> input;
  {
    EscStops esc;
    input = Input(*m.pt);
  }
  if (!input) {
    program::ProgressValue(0);
    host.MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation, L(10756));
    return;
  }
  // A refusal changes nothing, so it comes before the snapshot: no empty undo step.
  if (input->Count() <= 2 && constraints->Count() == 0) {
    host.MessageBox(L(10738) + " \r\n" + L(10739), platform::kMbCritical, "Mendrova");
    Graf.SetPanel(2, L(10740), 0, 0);
    return;
  }
  std::int64_t older_rule = 0;
  std::int32_t ground_hull = 0;
  if (!ConstraintsHaveElevations(Graf, *constraints, *input, &older_rule, &ground_hull)) {
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  Graf.SetPanel(2, L(11471), 0, 1);
  const workspace::Document::UndoMark mark = d.Undo_Mark();
  const auto interrupted = [&] {
    program::ProgressValue(0);
    host.MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation, L(10756));
  };
  // A large survey's snapshot is written on a thread of its own while its points are
  // checked and triangulated: mode 0 without lines reads nothing of the project but its
  // own copy of the points, and the project changes only once the snapshot is in.
  std::unique_ptr<workspace::SnapshotAlongside> alongside;
  if (constraints->Count() == 0 && Setting(d, "trimode") == 0 && input->Count() >= terrain::kQuietItems) {
    alongside = d.Undo_AddAlongside();
  } else {
    bool snapshot_whole = true;
    {
      // The snapshot of a large project takes seconds: the bar moves and Esc stops the
      // command there, nothing changed.
      EscStops esc;
      snapshot_whole = d.Undo_Add(true);
    }
    if (!snapshot_whole) {
      Graf.SetPanel(2, "", 0, 0);
      interrupted();
      return;
    }
  }
  Graf.SetPanel(2, "", 0, 0);
  // Waits for the snapshot written alongside, before a question or a change.
  const auto snapshot_in = [&] {
    if (!alongside) return true;
    Graf.SetPanel(2, L(11471), 0, 1);
    bool whole = true;
    {
      EscStops esc;
      whole = d.Undo_Join(std::move(alongside));
    }
    Graf.SetPanel(2, "", 0, 0);
    return whole;
  };
  // Work whose result is the command's own until the TIN goes into the survey: Esc
  // read in its reports stops the command with nothing changed (the current layer,
  // which the colouring selects, as well).
  const program::LayerRecord layer = program::CurrentLayer;
  const auto stoppable = [&](auto&& work) {
    EscStops esc;
    const terrain::QuietWorkStops stops;
    try {
      work();
    } catch (const terrain::QuietWorkStopped&) {
      program::CurrentLayer = layer;
      alongside.reset();
      d.Undo_TakeBack(mark);
      Graf.SetPanel(2, "", 0, 0);
      interrupted();
      return false;
    }
    return true;
  };
  Graf.SetPanel(2, L(11472), 0, 1);
  const double tol = Setting(d, "pntDecTol");
  // The check and the question's two counts in one scan of the points.
  std::optional<std::array<std::int32_t, 2>> duplicates;
  if (!stoppable([&] {
        duplicates = input->DuplicatesToAsk(tol, 0.001);
        if (input->Count() >= terrain::kQuietItems) terrain::ReportQuietly(0);
      })) {
    return;
  }
  Graf.SetPanel(2, "", 0, 0);
  if (duplicates) {
    // The count between "Points:" and "to triangulate." is what the question weighs.
    // Each answer says what it costs: Yes how many points go and how near, No how many
    // stay within 1 mm of another, which cut and fill then refuses.
    const auto [near, close] = *duplicates;
    const std::string yes =
        L(13553) + " " + std::to_string(near) + " (" + L(13554) + " " + Tolerance(tol) + " " + L(13561) + ".";
    const std::string no = close > 0 ? L(13555) + " " + std::to_string(close) + ". " + L(13562) : L(13556);
    const std::string text = L(10741) + "\r\n" + L(10742) + " " + std::to_string(input->Count()) + " " +
                             L(10743) + "\r\n" + L(10744) + " \r\n\r\n" + L(10745) + "\r\n    " + yes +
                             "\r\n" + L(10746) + "\r\n    " + no + "\r\n" + L(10747) + "\r\n\r\n" + L(10748);
    const int answer =
        host.MessageBox(text, platform::kMbYesNoCancel + platform::kMbInformation, L(10749));
    if (answer == platform::kMbResCancel) {
      // Nothing changed: no step either, which would push a real one out of the ring.
      alongside.reset();
      d.Undo_TakeBack(mark);
      return;
    }
    if (answer == platform::kMbResYes) {
      // The thinning's own step is the one Undo takes back.
      alongside.reset();
      d.Undo_TakeBack(mark);
      ThinOut(Graf, L(10750));
      return;
    }
  }
  std::unique_ptr<terrain::TriangleMesh> tin;
  std::int32_t code = 0;
  std::string failed;  // why the anisotropic mesher's TIN is not taken
  {
    PointerScope pointer;
    EscStops esc;
    program::ProgressStart(100);
    const double mode = Setting(d, "trimode");
    auto delaunay = [&](bool texts) {
      if (texts) Graf.SetPanel(2, L(10751), 0, 1);
      terrain::Triangulator own;
      terrain::Triangulator& t = d.Triangulator ? *d.Triangulator : own;
      tin = Mode0(t, *input, *constraints, ground_hull, code);
      // A refusal or a stop (Esc) is not done: the box that follows says what it was.
      if (texts) Graf.SetPanel(2, code == 0 ? L(10752) : std::string(), 0, 1);
    };
    if (mode == 0) {
      delaunay(true);
    } else if (mode == 1) {
      if (m.Tr && m.Tr->TriangleCount() > 0) {
        tin = m.Tr->MultiPass(constraints.get(), 0, 0);
      } else {
        delaunay(false);
      }
    } else if (mode == 2) {
      // The mesher's vertices lie on the ground mode 0 makes of the same points and
      // lines: the vertices it adds have no elevation of their own (0, pits to sea
      // level in a site hundreds of metres up), and a line's vertex on a survey point
      // takes the point's elevation as it does there. The user's lines are not touched.
      std::unique_ptr<terrain::TriangleMesh> ground;
      // A hull that follows the ground goes to the mesher with its crossings of the
      // ground's edges, so its sides keep to the ground there as well.
      auto follows = std::make_shared<terrain::PointList>();
      {
        terrain::Triangulator own;
        terrain::Triangulator& t = d.Triangulator ? *d.Triangulator : own;
        std::shared_ptr<terrain::PointList> points = input->Clone();
        ground = Mode0(t, *points, *constraints, ground_hull, code, follows.get());
      }
      const double none = std::numeric_limits<double>::quiet_NaN();
      // Without a ground there is nothing to refine: the model keeps its TIN.
      if (!ground || ground->TriangleCount() == 0) {
        failed = InOneLine(*input, *constraints) ? L(11936)
                                                 : program::ProcessErrorText(code != 0 ? code : terrain::ecMissingData);
      } else if (const std::int32_t island = OffTheGround(d, *constraints, [&](double x, double y) {
                   return !std::isnan(ground->InterpolateZ(x, y, none));
                 });
                 island != 0) {
        // A closed breakline (or a hole) off the ground, beyond the outline that bounds
        // the TIN, keeps an island the mesher cannot carve: named, with what to do.
        failed = L(14060) + " " + std::to_string(island) + " " + L(14061);
      } else {
        // The mesher takes the lines mode 0 takes: there a later hull replaces an earlier
        // one (an outline drawn inside the survey's hull bounds the TIN), so it gets the
        // last hull only. With both it kept the ring between them, off the ground.
        auto lines = std::make_shared<base::Collection>();
        std::int32_t last_hull = 0;
        for (std::int32_t k = 1; k <= constraints->Count(); ++k) {
          const auto list = std::dynamic_pointer_cast<terrain::PointList>(constraints->Item(k).ToObject());
          if (list && list->Model == terrain::csHull) last_hull = k;
        }
        for (std::int32_t k = 1; k <= constraints->Count(); ++k) {
          const auto list = std::dynamic_pointer_cast<terrain::PointList>(constraints->Item(k).ToObject());
          if (list && list->Model == terrain::csHull && k != last_hull) continue;
          if (k == ground_hull && follows->Count() > 0) {
            lines->Add(base::Variant(std::static_pointer_cast<base::Object>(follows)));
            continue;
          }
          lines->Add(constraints->Item(k));
        }
        if (!has_hull) {
          std::shared_ptr<terrain::PointList> hull = input->GetConvexHull();
          if (hull) lines->Add(base::Variant(std::static_pointer_cast<base::Object>(hull)));
        }
        terrain::AnisotropicTriangulator mesher;
        mesher.SetGround([&](double x, double y) { return ground->InterpolateZ(x, y, none); });
        // What its messages say (in English, a box each, mid-run) is said once below.
        mesher.SetMessages([](const std::string&) {});
        // The added vertices come on top of the survey's, so any survey meshes.
        const double extra = std::max(0.0, Setting(d, "trianimaxv"));
        const double most = std::min(2.0e9, extra + input->Count() + 3);
        try {
          tin = mesher.GetTriangleMesh(*input, lines.get(), SettingFlag(d, "trianisca"), static_cast<std::int32_t>(most),
                                       30.0, false);
          code = mesher.LastErrorCode();
          failed = MesherShortfall(mesher.Shortfalls(), code, extra);
          // The surface itself is checked whatever the mesher said: a shortfall it did
          // not report (or that went unworded) must not let it in.
          const std::string fault = tin ? AnisotropicFault(*tin, *input, *ground, lines.get()) : std::string();
          if (!fault.empty()) failed += (failed.empty() ? "" : "\r\n") + fault;
        } catch (const base::Error& e) {
          failed = e.description();
        } catch (const std::bad_alloc&) {
          failed = base::Error(base::kErrOutOfMemory).description();
        }
      }
    }
  }
  if (alongside) {
    // Stopped, or no TIN: the snapshot goes unfinished. A TIN waits for it.
    if (!tin) {
      alongside.reset();
    } else if (!snapshot_in()) {
      interrupted();
      return;
    }
  }
  if (!failed.empty()) {
    // The model keeps the TIN it had, and the step that changed nothing goes.
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    d.Undo_TakeBack(mark);
    host.MessageBox(L(13100) + "\r\n" + failed, platform::kMbCritical, L(10756));
    Graf.Redraw();
    return;
  }
  if (code != 0) {
    program::ProgressValue(0);
    // Points in one line make no triangle: the triangulator's code speaks of constraints
    // and crossings, which were none.
    const bool in_line = code == terrain::ecWrongConstraints && tin && tin->TriangleCount() == 0 &&
                         InOneLine(*input, *constraints);
    host.MessageBox(in_line ? L(11936) : program::ProcessErrorText(code), platform::kMbCritical, L(10756));
  }
  if (!tin) {
    // Interrupted or without data: the model keeps the TIN it had, and the step that
    // changed nothing goes.
    d.Undo_TakeBack(mark);
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    Graf.Redraw();
    return;
  }
  // The new TIN is coloured before it goes into the survey (a second at 10M points).
  tin->SetEdgeColor(static_cast<std::int32_t>(Setting(d, "ColorEdge")));
  Graf.SetPanel(2, L(10753), 0, 1);
  if (!stoppable([&] {
        const terrain::ProgressShare colours(0, 100);
        d.SetTrColors(*tin);
      })) {
    return;
  }
  m.Tr = std::shared_ptr<terrain::TriangleMesh>(std::move(tin));
  terrain::TriangleMesh& tr = *m.Tr;
  const double group = Setting(d, "triGRP");
  if (group != 0) {
    for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) tr.SetGroup(i, static_cast<std::int32_t>(group));
  }
  if (SettingFlag(d, "exttri")) {
    Graf.SetPanel(2, L(10754), 0, 1);
    tr.GenerateEdgeList();
    Graf.SetPanel(2, "", 0, 0);
  }
  program::SelectLayer("TRI");
  tr.SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  tr.SetClassProperty("LayerVisible",
                      base::Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));
  // The preview of a large TIN after the command, when it is built.
  Graf.SetPanel(2, L(10755), 0, 1);
  Graf.RunSeam("Send3DLater");
  Graf.SetPanel(2, "", 0, 0);
  program::ProgressValue(0);
  // A large TIN is painted once the command is done (20M triangles: 2.5 s): Esc
  // meanwhile finds the command over.
  Graf.Redraw();
  // Said where the user looks after the command: how many vertices the older rule moved.
  if (older_rule > 0) Graf.SetPanel(2, std::to_string(older_rule) + " " + L(11702), 0, 0);
}

void InterpolateLevels(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->Tr || d.ActiveMesh->Tr->TriangleCount() == 0) {
    host.MessageBox(L(10810), platform::kMbCritical, "Mendrova");
    return;
  }
  // The step is checked before the model's contours are erased: a step that gives no
  // levels, or more than the library cuts in one run, would leave the model without
  // contours and draw none.
  const base::Variant text = d.Panel().Value("lvlstepz");
  double step = std::nan("");
  try {
    step = program::ValDot(text).ToDouble();
  } catch (const base::Error&) {
  }
  if (!(step > 0) || !std::isfinite(step)) {
    host.MessageBox(GetLangString(12910, "The contour step must be a number greater than 0, not") + " \"" +
                        text.ToString() + "\".",
                    platform::kMbCritical, "Mendrova");
    return;
  }
  const double start = SettingFlag(d, "lvlstart") ? Setting(d, "lvlstartz") : -999;
  double x0, y0, z0, x1, y1, z1;
  d.ActiveMesh->Tr->GetExtents(x0, y0, z0, x1, y1, z1);
  constexpr double kMostLevels = 100000;
  const double from = start == -999 ? z0 : start;
  if ((z1 - from) / step >= kMostLevels) {
    host.MessageBox(GetLangString(12911, "A contour step of") + " " + text.ToString() + " " +
                        GetLangString(12912, "gives more than 100000 levels from") + " " +
                        program::FormatNum(base::Variant(from)) + " " + GetLangString(12913, "to") + " " +
                        program::FormatNum(base::Variant(z1)) + ". " +
                        GetLangString(11553, "Choose a larger step."),
                    platform::kMbCritical, "Mendrova");
    return;
  }
  program::ProgressStart(100);
  StripHidden strip_hidden;
  Graf.SetPanel(2, L(11471), 0, 1);
  if (!d.Undo_Add()) {
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  PointerScope pointer;
  // Kept for an Esc: a stopped run leaves the contours the model had.
  std::vector<std::shared_ptr<terrain::PointList>> before = d.ActiveMesh->Levels;
  d.ActiveMesh->EraseLevels();
  Graf.SetPanel(2, L(10811), 0, 1);
  try {
    EscStops esc;
    d.ActiveMesh->InterpolateCurveLevel(step, start);
  } catch (const base::Error& e) {
    Graf.SetPanel(2, "", 0, 0);
    host.MessageBox(e.description(), platform::kMbCritical, "Mendrova");
    return;
  }
  if (d.ActiveMesh->Tr->LastErrorCode() == terrain::ecInterruptByUser) {
    d.ActiveMesh->Levels = std::move(before);
    // Said in a box, as the triangulation says it: the status pane goes with the strip.
    Graf.SetPanel(2, "", 0, 0);
    host.MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation,
                    "Mendrova");
    return;
  }
  Graf.SetPanel(2, "", 0, 0);
  if (d.ActiveMesh->Levels.empty()) {
    // An interval wider than the relief makes no line: said, or the user takes the empty
    // drawing for a finished one.
    host.MessageBox(L(11850) + "\n\n" + L(11851) + " " + program::FormatNum(base::Variant(step)) + ", " +
                        L(11852) + " " + program::FormatNum(base::Variant(from)) + "\n" + L(11853) +
                        " " + program::FormatNum(base::Variant(z0)) + " - " +
                        program::FormatNum(base::Variant(z1)) + "\n\n" + L(11854),
                    platform::kMbInformation, L(5560));
  }
}

}  // namespace mdv::commands
