/*
 * Tests traced contour lines against the mesh they came from and reports the first broken rule as
 * a gtest failure. One pass over the triangles gathers corners, edge use counts and the extents
 * that set the tolerances. A second pass checks each line by itself and collects its pieces as
 * segments. Those segments then feed the checks between lines: repeated pieces, when unsmoothed,
 * and contact between different levels.
 */
#include "terrain/tests/contour_invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "terrain/analysis/contours_p.h"
#include "terrain/analysis/exact_predicates_p.h"

namespace mdv::terrain::testing {
namespace {

struct CornerTri {
  TerrainPoint a, b, c;
};

// One piece of a line with its plan bounding box, which the sweep uses to discard pairs cheaply.
// The line index counts from 0; messages add 1.
struct Segment {
  PlanPoint p, q;
  double level;
  std::size_t line;
  double minx, maxx, miny, maxy;
};

using Key = std::pair<double, double>;

// The plane of t at (x, y) when the point lies in t, edges included (within eps of
// the barycentric coordinates); false outside or without plan area.
bool ElevationIn(const CornerTri& t, double x, double y, double& z) {
  // Twice the signed plan area. Its sign follows the winding and cancels in the divisions below,
  // so either orientation works.
  const double d = (t.b.X - t.a.X) * (t.c.Y - t.a.Y) - (t.c.X - t.a.X) * (t.b.Y - t.a.Y);
  if (d == 0) return false;
  // Each weight is the area facing a corner over the whole. For a (0, 0), b (2, 0), c (0, 2) and
  // the point (0.5, 0.5), d is 4 and the weights are 0.5, 0.25 and 0.25.
  const double l1 = ((t.b.X - x) * (t.c.Y - y) - (t.c.X - x) * (t.b.Y - y)) / d;
  const double l2 = ((t.c.X - x) * (t.a.Y - y) - (t.a.X - x) * (t.c.Y - y)) / d;
  const double l3 = 1 - l1 - l2;
  constexpr double eps = 1e-9;
  if (l1 < -eps || l2 < -eps || l3 < -eps) return false;
  z = l1 * t.a.Z + l2 * t.b.Z + l3 * t.c.Z;
  return true;
}

double DistanceToSegment(const PlanPoint& p, const TerrainPoint& a, const TerrainPoint& b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  // Projects p onto the line through a and b; the clamp moves a foot beyond either end back to
  // that end. A segment of no length gives s = 0, the distance to a.
  double s = len2 == 0 ? 0 : ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2;
  s = std::clamp(s, 0.0, 1.0);
  return std::hypot(p.X - (a.X + s * dx), p.Y - (a.Y + s * dy));
}

// Only a bounding box test, so it answers correctly just for a p already known to be collinear
// with a and b.
bool OnSegment(const PlanPoint& p, const PlanPoint& a, const PlanPoint& b) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// The closed segments share a point (exact orientation tests).
bool SegmentsMeet(const PlanPoint& p1, const PlanPoint& p2, const PlanPoint& q1,
                  const PlanPoint& q2) {
  const int o1 = Orient2d(p1.X, p1.Y, p2.X, p2.Y, q1.X, q1.Y);
  const int o2 = Orient2d(p1.X, p1.Y, p2.X, p2.Y, q2.X, q2.Y);
  const int o3 = Orient2d(q1.X, q1.Y, q2.X, q2.Y, p1.X, p1.Y);
  const int o4 = Orient2d(q1.X, q1.Y, q2.X, q2.Y, p2.X, p2.Y);
  // Opposite signs on both segments mean a proper crossing. Otherwise contact needs an endpoint
  // collinear with the other segment and within its box, which also covers overlapping collinear
  // segments.
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && OnSegment(q1, p1, p2)) || (o2 == 0 && OnSegment(q2, p1, p2)) ||
         (o3 == 0 && OnSegment(p1, q1, q2)) || (o4 == 0 && OnSegment(p2, q1, q2));
}

}  // namespace

std::vector<std::shared_ptr<PointList>> ContourLists(const base::Collection& lines) {
  std::vector<std::shared_ptr<PointList>> out;
  for (const base::Variant& item : lines) out.push_back(ContourListOf(item));
  return out;
}

::testing::AssertionResult ContoursAreSound(const TriangleMesh& mesh,
                                            const base::Collection& lines, bool smoothed) {
  std::vector<CornerTri> tris;
  double zmin = 1e300, zmax = -1e300, span = 0;
  // Counts triangles per plan edge, keyed by coordinates rather than vertex numbers. Ordering the
  // two ends with minmax lets neighbours that run along the edge in opposite directions share one
  // entry.
  std::map<std::pair<Key, Key>, int> edge_uses;
  for (std::int32_t i = 1; i <= mesh.TriangleCount(); ++i) {
    CornerTri t;
    mesh.GetTriangle(i, t.a.X, t.a.Y, t.a.Z, t.b.X, t.b.Y, t.b.Z, t.c.X, t.c.Y, t.c.Z);
    tris.push_back(t);
    for (const TerrainPoint* v : {&t.a, &t.b, &t.c}) {
      zmin = std::min(zmin, v->Z), zmax = std::max(zmax, v->Z);
      span = std::max({span, std::abs(v->X), std::abs(v->Y)});
    }
    const TerrainPoint* c[3] = {&t.a, &t.b, &t.c};
    for (int k = 0; k < 3; ++k) {
      Key p{c[k]->X, c[k]->Y}, q{c[(k + 1) % 3]->X, c[(k + 1) % 3]->Y};
      ++edge_uses[std::minmax(p, q)];
    }
  }
  // Tolerances grow with the size of the data but never drop below 1e-9: heights reaching 500 give
  // 5e-7.
  const double ztol = 1e-9 * std::max({1.0, std::abs(zmin), std::abs(zmax)});
  const double ptol = 1e-9 * std::max(1.0, span);

  auto on_border = [&](const PlanPoint& p) {
    for (const auto& [edge, uses] : edge_uses) {
      // An edge used once has a triangle on one side only, which makes it border; inner edges
      // count two or more.
      if (uses != 1) continue;
      const TerrainPoint a{edge.first.first, edge.first.second, 0, 0};
      const TerrainPoint b{edge.second.first, edge.second.second, 0, 0};
      if (DistanceToSegment(p, a, b) <= ptol) return true;
    }
    return false;
  };
  auto at_vertex_on_level = [&](const PlanPoint& p, double level) {
    for (const CornerTri& t : tris) {
      for (const TerrainPoint* v : {&t.a, &t.b, &t.c}) {
        if (std::abs(v->X - p.X) <= ptol && std::abs(v->Y - p.Y) <= ptol &&
            std::abs(v->Z - level) <= ztol) {
          return true;
        }
      }
    }
    return false;
  };

  std::vector<Segment> segments;
  const std::vector<std::shared_ptr<PointList>> lists = ContourLists(lines);
  for (std::size_t li = 0; li < lists.size(); ++li) {
    const PointList* l = lists[li].get();
    if (!l) return ::testing::AssertionFailure() << "item " << li + 1 << " is not a point list";
    if (l->Model != tdCurveLevel) {
      return ::testing::AssertionFailure() << "line " << li + 1 << " has model " << l->Model;
    }
    const std::int32_t n = l->Count();
    if (n < 2) return ::testing::AssertionFailure() << "line " << li + 1 << " has " << n << " points";
    const double level = l->Elevation;
    std::vector<PlanPoint> pts;
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      l->GetPoint(i, x, y, z, t);
      // Compared exactly, with no tolerance: the third point must carry T = 3 and the very
      // Elevation of its list.
      if (z != level || t != i) {
        return ::testing::AssertionFailure() << "line " << li + 1 << " point " << i << " has Z " << z
                                             << " T " << t << " at level " << level;
      }
      pts.push_back({x, y});
      if (smoothed) continue;
      bool on_surface = false;
      // A point on a shared edge lies in several triangles, and one whose plane is at the level is
      // enough.
      for (const CornerTri& tri : tris) {
        double zt = 0;
        if (ElevationIn(tri, x, y, zt) && std::abs(zt - level) <= ztol) {
          on_surface = true;
          break;
        }
      }
      if (!on_surface) {
        return ::testing::AssertionFailure() << "line " << li + 1 << " point " << i << " (" << x
                                             << ", " << y << ") is off the surface at " << level;
      }
    }
    const PlanPoint& first = pts.front();
    const PlanPoint& last = pts.back();
    // Closure needs bitwise equal coordinates, so ends that differ by rounding count as open and
    // must pass the end test.
    if (!(first.X == last.X && first.Y == last.Y)) {
      for (const PlanPoint* end : {&first, &last}) {
        if (!on_border(*end) && !at_vertex_on_level(*end, level)) {
          return ::testing::AssertionFailure()
                 << "line " << li + 1 << " at " << level << " is open and ends inside the mesh at ("
                 << end->X << ", " << end->Y << ")";
        }
      }
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const PlanPoint& p = pts[i];
      const PlanPoint& q = pts[i + 1];
      if (p.X == q.X && p.Y == q.Y) {
        // Smoothed lines may repeat a point; the empty piece is dropped and never reaches the
        // segment list.
        if (smoothed) continue;
        return ::testing::AssertionFailure() << "line " << li + 1 << " at " << level << " repeats point "
                                             << i + 1 << " (a piece of no length)";
      }
      segments.push_back({p, q, level, li, std::min(p.X, q.X), std::max(p.X, q.X),
                          std::min(p.Y, q.Y), std::max(p.Y, q.Y)});
    }
  }

  if (!smoothed) {
    // No piece of a level is drawn twice, in one line or in two.
    std::map<std::pair<double, std::pair<Key, Key>>, std::size_t> pieces;
    for (const Segment& s : segments) {
      // The key orders the piece's ends, so drawing it backwards is still a repeat. The minmax
      // result refers to temporaries that last only for this full expression; emplace copies them
      // in time, but holding the result in a variable first would leave dangling references.
      const auto [it, added] =
          pieces.emplace(std::make_pair(s.level, std::minmax(Key{s.p.X, s.p.Y}, Key{s.q.X, s.q.Y})), s.line);
      if (!added) {
        return ::testing::AssertionFailure()
               << "lines " << it->second + 1 << " and " << s.line + 1 << " at " << s.level
               << " both draw (" << s.p.X << ", " << s.p.Y << ")-(" << s.q.X << ", " << s.q.Y << ")";
      }
    }
  }

  // Sorting by minx lets the inner loop stop at the first piece starting right of s. If s spans x
  // from 0 to 2, a piece starting at 2 is still tested, because touching counts, while one at 2.1
  // ends the scan. Looking only forward from i visits each pair once.
  std::sort(segments.begin(), segments.end(),
            [](const Segment& a, const Segment& b) { return a.minx < b.minx; });
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    for (std::size_t j = i + 1; j < segments.size() && segments[j].minx <= s.maxx; ++j) {
      const Segment& o = segments[j];
      // Lines of one level may meet, for instance at a mesh vertex, so only different levels are
      // compared. The strict inequalities keep boxes that merely touch in y for the exact test.
      if (o.level == s.level || o.miny > s.maxy || o.maxy < s.miny) continue;
      if (SegmentsMeet(s.p, s.q, o.p, o.q)) {
        return ::testing::AssertionFailure()
               << "line " << s.line + 1 << " at " << s.level << " meets line " << o.line + 1
               << " at " << o.level << " near (" << s.p.X << ", " << s.p.Y << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mdv::terrain::testing
