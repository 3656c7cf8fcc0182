// Cut and fill between this TIN and a second one: both are cut along the plan overlay
// of their triangles and re-triangulated on a common vertex set with the overlay lines
// as breaklines, for the caller; the volumes are integrated over the overlay pieces
// themselves (overlay_volumes.cpp), split where the two surfaces cross, over the plan
// area both surfaces cover.
//
// The common vertex set is one list of plan points, each lying in both meshes, handed
// to both triangulations in the same order with the same bounds: the first with the
// first mesh's elevations, the second with the second's. So the two results are the
// same triangles in plan, every vertex lies on its own survey, and a line end always
// finds its point in the list (the triangulation never adds one with the line's own
// elevation). The working lists had kept a point outside the other mesh when a point
// of that mesh lay within 0.001 of it, kept both of two such points at their own
// places (one in each list), and let a line end merge into a point that then left.
//
// The reporter's Enabled setting is switched off around the two triangulations; it is
// put back on every way out, a failing step included (it stayed off when a
// triangulation gave no mesh).
//
// The steps give what the plain walks give, faster: the overlay lines are read from
// arrays of their ends (the line objects are made once, for the triangulations and the
// caller), an end met again with the very same coordinates is passed over (its second
// visit cannot change a list), an end lying exactly on a point of the first list (a
// corner of its mesh) is known to be found there without a look-up, a point's triangle
// and elevation come from one walk of the other mesh's index, and the points that
// leave a list go in one pass.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "platform/host.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/footprints.h"
#include "terrain/analysis/mesh_intersection_p.h"
#include "terrain/analysis/near_pairs_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/overlay_volumes_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr double kOutside = 1e30;  // the elevation asked for outside a mesh
// Overlay ends are crossings worked out on the meshes' sides, which rounding may put
// just outside them: within this reach a side's triangle still takes them.
constexpr double kTriangleReach = 1e-6;

// Puts the reporter's Enabled setting back when the operation ends, however it ends.
class EnabledGuard {
 public:
  explicit EnabledGuard(Status& s) : status_(s), enabled_(s.Enabled()) {}
  ~EnabledGuard() { status_.SetEnabled(enabled_); }
  EnabledGuard(const EnabledGuard&) = delete;
  EnabledGuard& operator=(const EnabledGuard&) = delete;
  bool Remembered() const { return enabled_; }

 private:
  Status& status_;
  bool enabled_;
};

// Remembers recent plan positions by their bits, each with an answer. Seen() is true
// only for a position met before (a finite one, bit for bit), `answer` then pointing at
// what was kept for it; a new position takes a slot (its answer 0), and a position
// pushed out of the small table just counts as new.
class RecentEnds {
 public:
  RecentEnds() : slots_(kSize, Slot{kEmpty, kEmpty, 0}) {}
  bool Seen(double x, double y, std::int32_t*& answer) {
    answer = &spare_;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
    std::uint64_t h = bx * 0x9E3779B97F4A7C15ull ^ by * 0xC2B2AE3D27D4EB4Full;
    Slot& s = slots_[static_cast<std::size_t>((h ^ (h >> 29)) >> 50)];
    answer = &s.answer;
    if (s.x == bx && s.y == by) return true;
    s = Slot{bx, by, 0};
    return false;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 14;
  static constexpr std::uint64_t kEmpty = 0x7FF8DEADBEEF0001ull;  // a NaN: never finite
  struct Slot {
    std::uint64_t x, y;
    std::int32_t answer;
  };
  std::vector<Slot> slots_;
  std::int32_t spare_ = 0;
};

// The line ends in order, each position once as far as RecentEnds tells. A second
// visit of a position finds the point that the first one found or added, or, when the
// first added nothing, finds a point or adds nothing again: the callers' lists come
// out the same.
template <class F>
void ForEachLineEnd(const std::vector<PlanPoint>& ends, F&& f) {
  RecentEnds recent;
  std::int32_t* answer = nullptr;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    if (!recent.Seen(ends[e].X, ends[e].Y, answer)) f(e, ends[e].X, ends[e].Y);
  }
}

// As ForEachLineEnd, and every end, a position met again included, is handed the
// answer `f` gave for its position: each(e, answer). A position asked again gets the
// same answer.
template <class F, class Each>
void ForEachLineEndAnswered(const std::vector<PlanPoint>& ends, F&& f, Each&& each) {
  RecentEnds recent;
  std::int32_t* answer = nullptr;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    if (!recent.Seen(ends[e].X, ends[e].Y, answer)) *answer = f(e, ends[e].X, ends[e].Y);
    each(e, *answer);
  }
}

// A line end that merged into a point elsewhere, and that point's place.
struct MovedEnd {
  std::size_t end;
  PlanPoint to;
};

// The overlay lines meet only at their ends, but an end merged into a point up to
// 0.001 away moves its line, and two lines nearly side by side (an edge of each
// survey through copies of the same points) can then cross: the triangulation keeps
// the first and refuses the second. Each such crossing joins the points (with both
// meshes' elevations), unless a point lies within 0.001 of it: both lines then bend
// through it. Only a line with a merged end can cross another. `moved` are the merged
// ends in order, a few in a hundred: the other lines are read where they lie.
// `elevations(x, y, z1, z2)` gives both meshes' elevations at a point, false outside.
template <class Elevations>
void AddCrossingsOfMergedLines(const std::vector<PlanPoint>& ends, const std::vector<MovedEnd>& moved,
                               Elevations&& elevations, PointList& P1, std::vector<double>& z2) {
  if (moved.empty()) return;
  auto box_of = [](const PlanPoint& a, const PlanPoint& b) {
    return PlanBox{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  };
  // The moved lines in order, their ends where they moved.
  struct MovedLine {
    std::size_t line;
    PlanPoint a, b;
  };
  std::vector<MovedLine> shifted;
  for (const MovedEnd& m : moved) {
    const std::size_t s = m.end / 2;
    if (shifted.empty() || shifted.back().line != s) shifted.push_back({s, ends[2 * s], ends[2 * s + 1]});
    (m.end % 2 == 0 ? shifted.back().a : shifted.back().b) = m.to;
  }
  std::vector<PlanBox> boxes;
  boxes.reserve(shifted.size() + 1);
  boxes.emplace_back();
  for (const MovedLine& m : shifted) boxes.push_back(box_of(m.a, m.b));
  const BoxPairs pairs(boxes);
  std::vector<std::int32_t> near;
  const std::size_t lines = ends.size() / 2;
  std::size_t next = 0;  // the first moved line from s on
  for (std::size_t s = 0; s < lines; ++s) {
    const bool s_moved = next < shifted.size() && shifted[next].line == s;
    const PlanPoint a = s_moved ? shifted[next].a : ends[2 * s];
    const PlanPoint b = s_moved ? shifted[next].b : ends[2 * s + 1];
    if (s_moved) ++next;
    pairs.Candidates(box_of(a, b), near);
    for (const std::int32_t j : near) {
      const MovedLine& t = shifted[static_cast<std::size_t>(j - 1)];
      // Two moved lines meet once.
      if (t.line == s || (t.line < s && s_moved)) continue;
      const PlanPoint c = t.a, d = t.b;
      if (Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y) * Orient2d(a.X, a.Y, b.X, b.Y, d.X, d.Y) >= 0 ||
          Orient2d(c.X, c.Y, d.X, d.Y, a.X, a.Y) * Orient2d(c.X, c.Y, d.X, d.Y, b.X, b.Y) >= 0) {
        continue;
      }
      double x = 0, y = 0;
      if (IntersectLines(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, x, y)) continue;
      if (P1.FindPoint(x, y, 0.001) != 0) continue;
      double z1 = 0, zi = 0;
      if (!elevations(x, y, z1, zi)) continue;
      P1.AddVertex(x, y, z1);
      z2.push_back(zi);
    }
  }
}

// A triangulation of the working points with the overlay lines as breaklines; the
// reporter is silent meanwhile.
std::unique_ptr<TriangleMesh> Retriangulate(PointList& points, const base::Collection& lines,
                                            Status& status, bool enabled) {
  status.SetEnabled(false);
  Triangulator t;
  t.Initialise(points, &lines);
  std::unique_ptr<TriangleMesh> mesh = t.GetTriangleMesh();
  status.SetEnabled(enabled);
  return mesh;
}


}  // namespace

std::unique_ptr<TriangleMesh> TriangleMesh::SamePlanTriangulation(const TriangleMesh* mesh,
                                                                 const PointList& first,
                                                                 const PointList& second) {
  // The triangulation reads nothing of a point but its plan position and its place in
  // the list (its vertices keep more than 0.001 apart, so no elevation decides a
  // triangle), and the lines are the same: its triangles are `mesh`'s, each vertex
  // the point of `second` at its position. Not shown (null) when a point is no place,
  // two share a position, or the mesh holds a point of neither list.
  if (mesh == nullptr || !mesh->triangles_.compact()) return nullptr;
  const std::int32_t n = first.Count();
  if (second.Count() != n) return nullptr;
  const PointTable& p1 = first.StoredPoints();
  const PointTable& p2 = second.StoredPoints();
  std::size_t size = 16;
  while (size < 2 * static_cast<std::size_t>(n) + 2) size *= 2;
  const std::size_t mask = size - 1;
  // The tables are mapped at once (large pages where the system gives them): their
  // first touches were most of this step.
  std::vector<std::int32_t> at;
  ReserveFresh(at, size);
  at.resize(size, 0);
  // Open addressing by the positions' bits: the slot of (x, y), or the free slot
  // where it would go.
  auto slot_of = [&](double x, double y) {
    std::uint64_t h = std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(y);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    std::size_t s = static_cast<std::size_t>(h) & mask;
    for (; at[s] != 0; s = (s + 1) & mask) {
      const TerrainPoint& q = p1[at[s]];
      if (q.X == x && q.Y == y) break;
    }
    return s;
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& a = p1[i];
    const TerrainPoint& b = p2[i];
    if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(a.Z) || !std::isfinite(b.Z) ||
        a.X != b.X || a.Y != b.Y) {
      return nullptr;
    }
    const std::size_t s = slot_of(a.X, a.Y);
    if (at[s] != 0) return nullptr;
    at[s] = i;
  }
  const std::vector<TerrainPoint>& from = mesh->points();
  std::vector<TerrainPoint> points;
  ReserveFresh(points, from.size());
  points.resize(from.size());
  for (std::size_t i = 1; i < from.size(); ++i) {
    const std::int32_t k = at[slot_of(from[i].X, from[i].Y)];
    if (k == 0) return nullptr;
    points[i] = p2[k];
  }
  const std::span<const CompactTriangle> tris = mesh->triangles_.compact_triangles();
  auto out = std::make_unique<TriangleMesh>();
  out->AddPoints(std::move(points));
  TriangleBuffer copy;
  ReserveFresh(copy, tris.size());
  copy.assign(tris);
  out->AddTriangles(std::move(copy));
  return out;
}

namespace {

// Survey `which` (1 or 2) with points within 1 mm of each other ends the operation,
// said in a box. `walls`: the two ends of a vertical wall count as one point (only the
// volumes are asked for, and a wall holds none; the full call's re-triangulation takes
// one point per plan position).
bool SaidDuplicates(const TriangleMesh& mesh, int which, bool walls = false) {
  if (walls ? PlanDuplicateBesideWalls(mesh) == 0
            : mesh.GetPointList()->CheckForDuplicates(0.001, false, true) < 1) {
    return false;
  }
  platform::Host().MessageBox(which == 1 ? "Punti doppi sulla 1° mesh, impossibile continuare"
                                         : "Punti doppi sulla 2° mesh, impossibile continuare",
                              platform::kMbOkOnly, "");
  return true;
}

}  // namespace

void TriangleMesh::CutAndFillVolumes(const TriangleMesh* InputMesh, double BaseElevation,
                                     std::unique_ptr<TriangleMesh>& Retm1,
                                     std::unique_ptr<TriangleMesh>& Retm2,
                                     base::CollectionPtr& Constraints, double& vCut, double& vFill) {
  if (InputMesh == nullptr) throw base::Error(base::kErrObjectNotSet);
  // Matched prisms stand on the same plan triangle, so their base level cancels.
  static_cast<void>(BaseElevation);
  const std::unique_ptr<TriangleMesh> m1 = Clone();
  const std::unique_ptr<TriangleMesh> m2 = InputMesh->Clone();
  if (SaidDuplicates(*m1, 1) || SaidDuplicates(*m2, 2)) return;

  Status& status = CurrentStatus();
  const EnabledGuard guard(status);
  const bool enabled = guard.Remembered();
  status.SendPhase("OPTIMIZING_MESHES");
  status.SetEnabled(false);
  status.SetEnabled(enabled);

  status.SendPhase("MESH_INTERSECTIONS");
  base::CollectionPtr lines;
  std::vector<PlanPoint> line_ends;  // end 1 and end 2 of each line, in line order
  std::vector<std::int32_t> corners;  // the corner of mesh 1 each end lies on, if any
  {
    std::vector<TerrainPoint> ends1, ends2;
    OverlaySegments(*m1, m2.get(), ends1, ends2, &corners);
    lines = PathLines(ends1, ends2);
    ReserveFresh(line_ends, 2 * ends1.size());
    for (std::size_t s = 0; s < ends1.size(); ++s) {
      line_ends.push_back({ends1[s].X, ends1[s].Y});
      line_ends.push_back({ends2[s].X, ends2[s].Y});
    }
  }
  std::unique_ptr<PointList> P1 = m1->GetPointList();
  std::unique_ptr<PointList> P2 = m2->GetPointList();
  const std::int32_t limit = P2->Count();

  // The point of P1 that a line end lies on exactly: the end is a corner of a triangle
  // of mesh 1 and the corner's vertex number names a point at that very position (0
  // when not known so). FindPoint would find that point or an earlier one; only
  // whether it finds one matters below.
  const std::int32_t n1_start = P1->Count();
  std::vector<std::int32_t> on_p1;
  ReserveFresh(on_p1, line_ends.size());
  on_p1.resize(line_ends.size(), 0);
  {
    const MeshTriangleReader tris = m1->triangles_.reader();
    for (std::size_t e = 0; e < line_ends.size(); ++e) {
      const std::int32_t c = corners[e];
      if (c == 0) continue;
      const TerrainPoint v = tris.Vertex(static_cast<std::size_t>(c / 4), static_cast<int>(c % 4) - 1);
      if (!(v.T >= 1 && v.T <= n1_start) || v.T != std::floor(v.T)) continue;
      const auto k = static_cast<std::int32_t>(v.T);
      double x = 0, y = 0, z = 0;
      P1->GetPoint(k, x, y, z);
      if (x == line_ends[e].X && y == line_ends[e].Y) on_p1[e] = k;
    }
    std::vector<std::int32_t>().swap(corners);  // not needed again
  }

  // Line ends inside mesh 1 join its points. Each end's point is remembered (0 for an
  // end outside), so that an end whose point leaves in step 2 is known.
  status.SendPhase("CAF_STEP1");
  std::vector<std::int32_t> end_point;
  ReserveFresh(end_point, line_ends.size());
  end_point.resize(line_ends.size(), 0);
  ForEachLineEnd(line_ends, [&](std::size_t e, double x, double y) {
    // P1 only grows in this step: an end on one of its points is found there.
    std::int32_t k = on_p1[e];
    if (k == 0) k = P1->FindPoint(x, y, 0.001);
    double z = kOutside;
    if (k == 0 && m1->TriangleAtAndZ(x, y, kOutside, z, kTriangleReach) != 0) {
      P1->AddVertex(x, y, z);
      k = P1->Count();
    }
    end_point[e] = k;
  });

  // Both results are triangulations of one set of plan points, each point lying in
  // both meshes: P1 is that set, with the first mesh's elevations, and z2 holds the
  // second mesh's at each point. A point outside the other mesh leaves even when a
  // point of the other list lies within 0.001 of it (its counterpart would have no
  // elevation there, and the two lists would differ in plan); a point of mesh 2
  // within 0.001 of a point of P1 is that point.
  //
  // Points of mesh 1 outside mesh 2 go.
  status.SendPhase("CAF_STEP2");
  std::vector<std::int32_t> gone;
  std::vector<double> z2;
  const std::int32_t n1 = P1->Count();
  z2.reserve(static_cast<std::size_t>(n1) + static_cast<std::size_t>(limit));
  for (std::int32_t i = 1; i <= n1; ++i) {
    double x = 0, y = 0, z = 0;
    P1->GetPoint(i, x, y, z);
    double zi = 0;
    if (m2->TriangleAtAndZ(x, y, 0, zi, kTriangleReach) == 0) {
      gone.push_back(i);
      continue;
    }
    // A point of mesh 2 at this very place gives its own elevation.
    const std::int32_t j = P2->FindPoint(x, y, 0.001);
    if (j != 0) {
      double xj = 0, yj = 0, zj = 0;
      P2->GetPoint(j, xj, yj, zj);
      if (xj == x && yj == y) zi = zj;
    }
    z2.push_back(zi);
  }
  P1->ErasePoints(gone);
  // The first index of P1 each old index moved to, 0 for a point gone.
  std::vector<std::int32_t> moved(static_cast<std::size_t>(n1) + 1, 0);
  for (std::int32_t i = 1, g = 0, to = 0; i <= n1; ++i) {
    if (g < std::ssize(gone) && gone[static_cast<std::size_t>(g)] == i) {
      ++g;
    } else {
      moved[static_cast<std::size_t>(i)] = ++to;
    }
  }

  // Mesh 2's own points inside mesh 1 that no point of P1 stands for join it.
  status.SendPhase("CAF_STEP3");
  for (std::int32_t i = 1; i <= limit; ++i) {
    double x = 0, y = 0, z = 0;
    P2->GetPoint(i, x, y, z);
    double z1 = 0;
    if (m1->TriangleAtAndZ(x, y, 0, z1, kTriangleReach) == 0) continue;
    if (P1->FindPoint(x, y, 0.001) != 0) continue;
    P1->AddVertex(x, y, z1);
    z2.push_back(z);
  }
  // A line end whose point left (a corner of mesh 1 just outside mesh 2) joins P1
  // itself, unless a point within 0.001 stands for it: otherwise the triangulation
  // would add it with the line's own elevation, taken from either mesh. An end that
  // merges into a point elsewhere is remembered with that point's place.
  std::vector<PlanPoint> targets;  // answer a > 0: the end merged into targets[a - 1]
  std::vector<MovedEnd> moved_ends;
  ForEachLineEndAnswered(
      line_ends,
      [&](std::size_t e, double x, double y) -> std::int32_t {
        std::int32_t k = end_point[e];
        k = k != 0 ? moved[static_cast<std::size_t>(k)] : 0;
        if (k == 0) k = P1->FindPoint(x, y, 0.001);
        if (k == 0) {
          double z1 = 0, zi = 0;
          // An end lies on both meshes up to rounding; the wider reach is a safeguard.
          if (m1->TriangleAtAndZ(x, y, 0, z1, kTriangleReach) == 0) m1->TriangleAtAndZ(x, y, 0, z1, 0.001);
          if (m2->TriangleAtAndZ(x, y, 0, zi, kTriangleReach) == 0) m2->TriangleAtAndZ(x, y, 0, zi, 0.001);
          P1->AddVertex(x, y, z1);
          z2.push_back(zi);
          return 0;
        }
        double px = 0, py = 0, pz = 0;
        P1->GetPoint(k, px, py, pz);
        if (px == x && py == y) return 0;
        targets.push_back({px, py});
        return static_cast<std::int32_t>(targets.size());
      },
      [&](std::size_t e, std::int32_t a) {
        if (a != 0) moved_ends.push_back({e, targets[static_cast<std::size_t>(a - 1)]});
      });
  std::vector<std::int32_t>().swap(end_point);
  std::vector<std::int32_t>().swap(moved);
  AddCrossingsOfMergedLines(
      line_ends, moved_ends,
      [&](double x, double y, double& z1, double& zi) {
        return m1->TriangleAtAndZ(x, y, 0, z1, 0.001) != 0 && m2->TriangleAtAndZ(x, y, 0, zi, 0.001) != 0;
      },
      *P1, z2);

  // The triangulator works about the list's stored extents, which the removals left
  // as they were: both lists must hand it the bounds of their points, or the same
  // points round differently and the two triangulations part (a flat triangle in one).
  P1->UpdateBounds();

  status.SendPhase("CAF_TRIANGULATING_STEP1");
  std::unique_ptr<TriangleMesh> r1 = Retriangulate(*P1, *lines, status, enabled);

  // The second list: the same points in the same order, with the second mesh's
  // elevations. Every line end finds its point in it as in P1, so nothing more joins.
  status.SendPhase("CAF_STEP4");
  {
    auto same = std::make_unique<PointList>();
    const std::int32_t n = P1->Count();
    same->Reserve(n);
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0, z = 0;
      P1->GetPoint(i, x, y, z);
      same->AddVertex(x, y, z2[static_cast<std::size_t>(i - 1)]);
    }
    P2 = std::move(same);
  }
  std::vector<double>().swap(z2);

  status.SendPhase("CAF_TRIANGULATING_STEP2");
  std::unique_ptr<TriangleMesh> r2 = SamePlanTriangulation(r1.get(), *P1, *P2);
  if (!r2) r2 = Retriangulate(*P2, *lines, status, enabled);

  // The volumes come from the two surfaces themselves, over the plan overlay of their
  // triangles: neither the snapping of the working points nor a line that a
  // triangulation could not keep moves them. A triangulation that gave no mesh still
  // ends the operation here.
  status.SendPhase("CAF_CALC_VOLUME");
  if (!r1) throw base::Error(base::kErrObjectNotSet);
  if (r1->TriangleCount() >= 1 && !r2) throw base::Error(base::kErrObjectNotSet);
  {
    double cut = 0, fill = 0;
    OverlayVolumes(*m1, *m2, fill, cut);
    vCut += cut;
    vFill += fill;
  }

  status.SendPhase("IDLE");
  Retm1 = std::move(r1);
  Retm2 = std::move(r2);
  Constraints = std::move(lines);
}

// Whether two of the points a compact mesh's triangles name lie within `radius` of
// each other, as the list of them would say.
bool TriangleMesh::NamedPointsNear(const TriangleMesh& mesh, double radius) {
  const std::vector<TerrainPoint>& points = mesh.points();
  std::vector<char> named(points.size(), 0);
  for (const CompactTriangle& t : mesh.triangles_.compact_triangles().subspan(1)) {
    named[static_cast<std::size_t>(t.I1)] = 1;
    named[static_cast<std::size_t>(t.I2)] = 1;
    named[static_cast<std::size_t>(t.I3)] = 1;
  }
  if (!named.empty()) named[0] = 0;
  return AnyPairNear(points, named, radius);
}

bool TriangleMesh::CutAndFillVolumesOnly(const TriangleMesh* InputMesh, base::CollectionPtr* Lines, double& vCut,
                                         double& vFill) const {
  if (InputMesh == nullptr) throw base::Error(base::kErrObjectNotSet);
  Status& status = CurrentStatus();
  auto stopped = [&status] {
    status.SendPhase("IDLE");
    return false;
  };
  // The copies, as the full call makes them, and the checks on them: a second each at a
  // million points, so the bar moves on and Esc is looked at after each. A copy keeps
  // its survey's triangles as they are (an unindexed survey copies to none), so it
  // answers the check and goes, and the volumes are measured on the surveys themselves:
  // two copies held through the overlay were most of its memory. The lines, when asked,
  // are cut from the copies as before. The share of the bar each phase takes, about as
  // the time goes.
  const double start_to = 10, volumes_from = Lines != nullptr ? 70 : start_to;
  status.SendPhase("OPTIMIZING_MESHES");
  PercentSpan start(0, start_to, 4);
  if (!start.Report(0)) return stopped();
  // A compact survey's copy holds some of the points its triangles name (near copies
  // merged), so when none of those lies within 1 mm of another, none of the copy's
  // does: the copy (a re-index of the whole survey, most of this phase) is made only
  // to say so otherwise, or for the lines. The two surveys are looked at together, the
  // second on a thread of its own that touches no report or Esc. Esc is heard in the
  // first's check and, that one done, while the second's ends: it stops both there.
  bool clear[2] = {false, false};
  if (Lines == nullptr) {
    const auto check = [](const TriangleMesh& survey) {
      const QuietWorkStops stops;
      return survey.triangles_.compact() && !NamedPointsNear(survey, 0.001);
    };
    std::atomic<bool> stop{false}, second_done{false};
    std::exception_ptr failed;
    std::thread second([&] {
      const SilentThread silent(&stop);
      try {
        clear[1] = check(*InputMesh);
      } catch (const QuietWorkStopped&) {
      } catch (...) {
        failed = std::current_exception();
      }
      second_done.store(true);
    });
    bool heard = false;
    try {
      clear[0] = check(*this);
      const QuietWorkStops stops;
      while (!second_done.load()) {
        ReportQuietly(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } catch (const QuietWorkStopped&) {
      heard = true;
    } catch (...) {
      stop.store(true);
      second.join();
      throw;
    }
    stop.store(heard);
    second.join();
    if (heard) return stopped();
    if (failed) std::rethrow_exception(failed);
  }
  std::unique_ptr<TriangleMesh> m1, m2;
  for (const int which : {1, 2}) {
    const TriangleMesh& survey = which == 1 ? *this : *InputMesh;
    if (clear[which - 1]) {
      if (!start.Report(2 * which)) return stopped();
      continue;
    }
    std::unique_ptr<TriangleMesh> copy = survey.Clone();
    if (!start.Report(2 * which - 1)) return stopped();
    if (SaidDuplicates(*copy, which, true)) {
      status.SendPhase("IDLE");
      return true;
    }
    if (!start.Report(2 * which)) return stopped();
    if (Lines != nullptr) (which == 1 ? m1 : m2) = std::move(copy);
  }
  const TriangleMesh none;
  const TriangleMesh& s1 = Indexed() ? *this : none;
  const TriangleMesh& s2 = InputMesh->Indexed() ? *InputMesh : none;
  base::CollectionPtr lines;
  if (Lines != nullptr) {
    status.SendPhase("MESH_INTERSECTIONS");
    std::vector<TerrainPoint> ends1, ends2;
    PercentSpan overlay(start_to, 50, m1->TriangleCount());
    if (!overlay.Report(0) || !OverlaySegments(*m1, m2.get(), ends1, ends2, nullptr, &overlay)) return stopped();
    PercentSpan made(50, volumes_from, static_cast<std::int64_t>(ends1.size()));
    lines = PathLines(ends1, ends2, &made);
    if (!lines) return stopped();
    m1.reset();
    m2.reset();
  }
  status.SendPhase("CAF_CALC_VOLUME");
  double cut = 0, fill = 0, shared = 0;
  PercentSpan volumes(volumes_from, 100, s1.TriangleCount());
  if (!volumes.Report(0) || !OverlayVolumes(s1, s2, fill, cut, &volumes, &shared)) return stopped();
  // The full call has no points to triangulate there, and fails.
  if (!(shared > 0)) throw base::Error(base::kErrObjectNotSet);
  status.SendEvents(100);
  if (TakeCancel()) return stopped();
  status.SendPhase("IDLE");
  vCut += cut;
  vFill += fill;
  if (Lines != nullptr) *Lines = std::move(lines);
  return true;
}

}  // namespace mdv::terrain
