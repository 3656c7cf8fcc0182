/*
 * Judges a finished triangle table by its geometry alone, so a result can be checked without
 * knowing how it was built. TinOf copies a mesh into such a table; the checks then test that the
 * triangles are well formed and do not overlap, contain given segments as edges, stay inside a
 * region or cover the convex hull. Point numbers start at 1 and slot 0 of the points is a filler,
 * which is why loops start at 1 and counts subtract one. Triangles are expected to run clockwise,
 * and side tests go through Orient2d, with tolerances added only where the tie rule allows a bend.
 * Each check stops at the first violation and names it in its result.
 */
#include "terrain/tests/tin_invariants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/reference_triangulator.h"

namespace mdv::terrain::testing {
namespace {

// Positive for counterclockwise, negative for clockwise, 0 for three corners on one line. It
// indexes the points directly, so the corner numbers must have been range checked before.
int Turn(const Tin& tin, const std::array<std::int32_t, 3>& t) {
  const TerrainPoint& a = tin.points[static_cast<size_t>(t[0])];
  const TerrainPoint& b = tin.points[static_cast<size_t>(t[1])];
  const TerrainPoint& c = tin.points[static_cast<size_t>(t[2])];
  return Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

// A corner within the collinear reach of the line of the longest side, measured from
// the first corner: three points on one line make no triangle.
bool Flat(const Tin& tin, const std::array<std::int32_t, 3>& t) {
  // The exact test comes first; the rest catches triangles that are not quite degenerate but too
  // thin to count.
  if (Turn(tin, t) == 0) return true;
  const TerrainPoint& a = tin.points[static_cast<size_t>(t[0])];
  const TerrainPoint& b = tin.points[static_cast<size_t>(t[1])];
  const TerrainPoint& c = tin.points[static_cast<size_t>(t[2])];
  const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y;
  const double longest = std::max({std::hypot(bx, by), std::hypot(cx, cy), std::hypot(cx - bx, cy - by)});
  // The cross product is twice the area, which is the longest side times the height over it. The
  // comparison therefore asks whether that height is at most half the reach, without dividing.
  // With a longest side of 10 and a cross product of 1, the height is 0.1.
  return std::abs(bx * cy - by * cx) <= 0.5 * kCollinearReach * longest;
}

// Interiors of two triangles with non-zero area meet: no edge line separates them.
bool Overlap(const Tin& tin, const std::array<std::int32_t, 3>& s,
             const std::array<std::int32_t, 3>& t) {
  // Looks for an edge of `own` that has the whole of `other` on its far side or on its line. Two
  // triangles with disjoint interiors have such an edge in at least one of them, so both
  // directions must be asked.
  auto separated = [&](const std::array<std::int32_t, 3>& own,
                       const std::array<std::int32_t, 3>& other) {
    const int turn = Turn(tin, own);
    for (int e = 0; e < 3; ++e) {
      const TerrainPoint& a = tin.points[static_cast<size_t>(own[e])];
      const TerrainPoint& b = tin.points[static_cast<size_t>(own[(e + 1) % 3])];
      bool outside = true;
      for (int k = 0; k < 3 && outside; ++k) {
        const TerrainPoint& p = tin.points[static_cast<size_t>(other[k])];
        // Only a corner strictly on the inner side counts against the edge. A corner on the line
        // gives 0, so neighbours sharing an edge or a corner are not reported. This needs `turn`
        // to be non-zero.
        if (Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y) == turn) outside = false;
      }
      if (outside) return true;
    }
    return false;
  };
  return !separated(s, t) && !separated(t, s);
}

std::int16_t Code(const std::vector<PlanPoint>& ring, double x, double y) {
  // PointInPolygon gets its ring with the corners from index 1, so an unused element goes in front
  // and the count passed is that of the ring without it.
  std::vector<PlanPoint> poly(1);
  poly.insert(poly.end(), ring.begin(), ring.end());
  std::int16_t code = 0;
  PointInPolygon(poly, static_cast<std::int32_t>(ring.size()), x, y, code);
  return code;
}

std::int16_t ExactCode(const std::vector<PlanPoint>& ring, double x, double y) {
  std::vector<PlanPoint> poly(1);
  poly.insert(poly.end(), ring.begin(), ring.end());
  // Same layout as in Code, but decided by the reference. InsideRegion uses this one for
  // centroids, which can lie extremely close to a ring's edge in a thin triangle.
  return ReferenceRingCode(poly, static_cast<std::int32_t>(ring.size()), x, y);
}

// Andrew's monotone chain over the points `idx` of the table: the corners of their
// convex hull, counterclockwise, without the points inside its edges.
std::vector<std::int32_t> StrictHull(const Tin& tin, std::vector<std::int32_t> idx) {
  auto at = [&](std::int32_t i) -> const TerrainPoint& { return tin.points[static_cast<size_t>(i)]; };
  std::sort(idx.begin(), idx.end(), [&](std::int32_t a, std::int32_t b) {
    // Equal X is settled by Y, so the first and last points are true corners of the hull even when
    // a side is vertical.
    return at(a).X < at(b).X || (at(a).X == at(b).X && at(a).Y < at(b).Y);
  });
  if (idx.size() < 3) return idx;
  // The two chains together visit fewer than twice the number of points, so the array can't
  // overflow before it is cut to size.
  std::vector<std::int32_t> hull(2 * idx.size());
  size_t k = 0;
  auto add = [&](std::int32_t i, size_t floor) {
    // The floor protects the finished lower chain: while the upper chain is built, its start, the
    // last point in the order, can't be removed.
    while (k >= floor + 2) {
      const TerrainPoint& a = at(hull[k - 2]);
      const TerrainPoint& b = at(hull[k - 1]);
      // Only a strict left turn keeps the middle point. For (0, 0), (1, 0), (2, 0) the result is
      // 0, so (1, 0) is dropped as a point inside an edge. Repeated points go the same way.
      if (Orient2d(a.X, a.Y, b.X, b.Y, at(i).X, at(i).Y) > 0) break;
      --k;
    }
    hull[k++] = i;
  };
  for (const std::int32_t i : idx) add(i, 0);
  const size_t lower = k - 1;
  // Starts at the last but one point, because the last one already ends the lower chain, and runs
  // down to the first.
  for (size_t j = idx.size() - 1; j-- > 0;) add(idx[j], lower);
  // The upper chain ends on the point the lower one began with, so that repeated entry is cut off.
  // Points all on one line leave just their two ends.
  hull.resize(k - 1);
  return hull;
}

}  // namespace

Tin TinOf(const TriangleMesh& mesh) {
  Tin tin;
  for (std::int32_t i = 1; i <= mesh.PointCount(); ++i) {
    TerrainPoint p;
    // Mesh points are numbered from 1 and are appended behind the filler slot, so a point keeps
    // its number as its index and the triangles can be copied unchanged.
    mesh.GetPoint(i, p.X, p.Y, p.Z, &p.T);
    tin.points.push_back(p);
  }
  for (std::int32_t t = 1; t <= mesh.TriangleCount(); ++t) {
    std::array<std::int32_t, 3> idx{};
    mesh.GetTriangleIndexes(t, idx[0], idx[1], idx[2]);
    tin.triangles.push_back(idx);
  }
  return tin;
}

::testing::AssertionResult IsValidTin(const Tin& tin) {
  const auto n = static_cast<std::int32_t>(tin.points.size()) - 1;
  std::map<std::pair<std::int32_t, std::int32_t>, int> uses;  // directed edges
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (size_t k = 0; k < tin.triangles.size(); ++k) {
    const auto& t = tin.triangles[k];
    for (int e = 0; e < 3; ++e) {
      // This has to come before the orientation tests, which use the numbers as indexes without
      // checking them.
      if (t[e] < 1 || t[e] > n) {
        return ::testing::AssertionFailure() << "triangle " << k + 1 << " names point " << t[e];
      }
    }
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      return ::testing::AssertionFailure() << "triangle " << k + 1 << " repeats a corner";
    }
    // Only a positive turn is an error of direction. A turn of 0 passes here and is reported as
    // having no area by the next test.
    if (Turn(tin, t) > 0) {
      return ::testing::AssertionFailure() << "triangle " << k + 1 << " runs counterclockwise";
    }
    if (Flat(tin, t)) {
      return ::testing::AssertionFailure() << "triangle " << k + 1 << " (" << t[0] << " " << t[1] << " " << t[2]
                                           << ") has no area: its corners lie on one line";
    }
    for (int e = 0; e < 3; ++e) {
      const std::int32_t a = t[e], b = t[(e + 1) % 3];
      // In clockwise triangles two neighbours run their shared edge in opposite directions, a to b
      // in one and b to a in the other. The same direction twice means both lie on the same side
      // of the edge, so one is folded over the other.
      if (++uses[{a, b}] > 1 && Turn(tin, t) != 0) {
        return ::testing::AssertionFailure()
               << "edge " << a << "-" << b << " runs the same way in two triangles";
      }
      if (uses[{a, b}] + uses[{b, a}] > 2) {
        return ::testing::AssertionFailure()
               << "edge " << a << "-" << b << " has more than two triangles";
      }
      const TerrainPoint& p = tin.points[static_cast<size_t>(a)];
      xmin = std::min(xmin, p.X), xmax = std::max(xmax, p.X);
      ymin = std::min(ymin, p.Y), ymax = std::max(ymax, p.Y);
    }
  }
  // Overlaps: triangles bucketed by their boxes on a grid, pairs tested per cell.
  const size_t count = tin.triangles.size();
  if (count < 2) return ::testing::AssertionSuccess();
  // About as many cells as triangles, so that a cell holds few of them: 10000 triangles give a
  // grid of 100 by 100. The limit of 512 bounds the memory for very large tables.
  const int g = std::max(1, std::min(512, static_cast<int>(std::sqrt(static_cast<double>(count)))));
  const double cw = (xmax - xmin) / g, ch = (ymax - ymin) / g;
  auto cell = [&](double v, double lo, double size) {
    // A box without width or height gives a cell size of 0; all goes into cell 0 instead of
    // dividing by it.
    if (!(size > 0)) return 0;
    // The upper border would fall one cell too far and is pulled back. With 5 cells of size 2 from
    // 0, the value 10 gives 5 and is clamped to 4.
    return std::clamp(static_cast<int>((v - lo) / size), 0, g - 1);
  };
  std::vector<std::vector<std::int32_t>> cells(static_cast<size_t>(g) * g);
  for (size_t k = 0; k < count; ++k) {
    const auto& t = tin.triangles[k];
    if (Turn(tin, t) == 0) continue;
    double bx0 = 1e300, bx1 = -1e300, by0 = 1e300, by1 = -1e300;
    for (int e = 0; e < 3; ++e) {
      const TerrainPoint& p = tin.points[static_cast<size_t>(t[e])];
      bx0 = std::min(bx0, p.X), bx1 = std::max(bx1, p.X);
      by0 = std::min(by0, p.Y), by1 = std::max(by1, p.Y);
    }
    // A triangle is entered in each cell its box touches. Two triangles that overlap have a common
    // point, and the cell of that point lists both, so testing within cells misses no pair.
    for (int cx = cell(bx0, xmin, cw); cx <= cell(bx1, xmin, cw); ++cx) {
      for (int cy = cell(by0, ymin, ch); cy <= cell(by1, ymin, ch); ++cy) {
        cells[static_cast<size_t>(cy) * g + cx].push_back(static_cast<std::int32_t>(k));
      }
    }
  }
  std::set<std::pair<std::int32_t, std::int32_t>> tested;
  for (const auto& list : cells) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        // Two large triangles can meet in many cells; the set lets the pair be tested once.
        // Triangles were entered in rising order, so a pair has the same order in each cell.
        if (!tested.insert({list[i], list[j]}).second) continue;
        if (Overlap(tin, tin.triangles[static_cast<size_t>(list[i])],
                    tin.triangles[static_cast<size_t>(list[j])])) {
          return ::testing::AssertionFailure()
                 << "triangles " << list[i] + 1 << " and " << list[j] + 1 << " overlap";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult HasEdges(const Tin& tin,
                                    const std::vector<std::array<PlanPoint, 2>>& segments) {
  std::map<std::pair<double, double>, std::int32_t> index;
  for (size_t i = 1; i < tin.points.size(); ++i) {
    // Looked up by exact coordinates, so a segment end must equal its vertex to the last bit. For
    // points with the same coordinates emplace keeps the first number.
    index.emplace(std::make_pair(tin.points[i].X, tin.points[i].Y), static_cast<std::int32_t>(i));
  }
  std::set<std::pair<std::int32_t, std::int32_t>> edges;
  for (const auto& t : tin.triangles) {
    for (int e = 0; e < 3; ++e) {
      // Stored with the smaller number first, because a segment has no direction and may be run
      // either way by a triangle.
      edges.insert({std::min(t[e], t[(e + 1) % 3]), std::max(t[e], t[(e + 1) % 3])});
    }
  }
  for (const auto& s : segments) {
    const auto a = index.find({s[0].X, s[0].Y});
    const auto b = index.find({s[1].X, s[1].Y});
    if (a == index.end() || b == index.end()) {
      return ::testing::AssertionFailure() << "segment (" << s[0].X << ", " << s[0].Y << ")-("
                                           << s[1].X << ", " << s[1].Y << ") has no vertex";
    }
    // Both ends are the same vertex, so there is no edge to look for.
    if (a->second == b->second) continue;
    if (!edges.count({std::min(a->second, b->second), std::max(a->second, b->second)})) {
      return ::testing::AssertionFailure() << "segment (" << s[0].X << ", " << s[0].Y << ")-("
                                           << s[1].X << ", " << s[1].Y << ") is no edge";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult InsideRegion(const Tin& tin, const std::vector<PlanPoint>& hull,
                                        const std::vector<std::vector<PlanPoint>>& holes) {
  for (size_t k = 0; k < tin.triangles.size(); ++k) {
    const auto& t = tin.triangles[k];
    double gx = 0, gy = 0;
    for (int e = 0; e < 3; ++e) {
      const TerrainPoint& p = tin.points[static_cast<size_t>(t[e])];
      gx += p.X / 3;
      gy += p.Y / 3;
      // Code 1 is outside. A corner on the hull's border has another code and is accepted, as is a
      // corner on the edge of a hole below, where only code 4, inside, is refused. A hull of fewer
      // than three points sets no limit.
      if (hull.size() >= 3 && Code(hull, p.X, p.Y) == 1) {
        return ::testing::AssertionFailure()
               << "triangle " << k + 1 << " has a corner outside the hull";
      }
      for (const auto& hole : holes) {
        if (Code(hole, p.X, p.Y) == 4) {
          return ::testing::AssertionFailure()
                 << "triangle " << k + 1 << " has a corner inside a hole";
        }
      }
    }
    // The centroid decided exactly against the hull and the holes: thin triangles
    // inside the hull along it stay, those inside a hole along it go.
    if (hull.size() >= 3 && ExactCode(hull, gx, gy) != 4) {
      // Corners alone don't settle it: across a notch in the hull a triangle can have all three
      // corners on the border and still lie outside. Its centroid then falls in the notch and does
      // not get code 4.
      return ::testing::AssertionFailure() << "triangle " << k + 1 << " is not inside the hull";
    }
    for (const auto& hole : holes) {
      if (ExactCode(hole, gx, gy) == 4) {
        return ::testing::AssertionFailure() << "triangle " << k + 1 << " lies in a hole";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CoversHull(const Tin& tin) {
  const auto n = static_cast<std::int32_t>(tin.points.size()) - 1;
  // Marks the points used by some triangle. Those left unmarked must be explained below as
  // duplicates of a marked one.
  std::vector<char> corner(tin.points.size(), 0);
  std::map<std::pair<std::int32_t, std::int32_t>, int> directed;
  for (const auto& t : tin.triangles) {
    for (int e = 0; e < 3; ++e) {
      corner[static_cast<size_t>(t[e])] = 1;
      ++directed[{t[e], t[(e + 1) % 3]}];
    }
  }
  std::vector<std::int32_t> corners;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (corner[static_cast<size_t>(i)]) corners.push_back(i);
  }
  if (corners.empty()) {
    // Nothing to cover only when the points lie on one line.
    std::int32_t other = 2;
    // Skips the points that coincide with point 1, since they give no direction for a line. If all
    // of them coincide, the next loop has nothing to do and the empty table is accepted.
    while (other <= n && tin.points[static_cast<size_t>(other)].X == tin.points[1].X &&
           tin.points[static_cast<size_t>(other)].Y == tin.points[1].Y) {
      ++other;
    }
    for (std::int32_t i = other + 1; i <= n; ++i) {
      const TerrainPoint& a = tin.points[1];
      const TerrainPoint& b = tin.points[static_cast<size_t>(other)];
      const TerrainPoint& c = tin.points[static_cast<size_t>(i)];
      if (Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y) != 0) {
        return ::testing::AssertionFailure() << "no triangle on points that span an area";
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Points left out must be duplicates of a corner: corners by X, looked up by range.
  std::vector<std::int32_t> by_x = corners;
  auto x_of = [&](std::int32_t i) { return tin.points[static_cast<size_t>(i)].X; };
  std::sort(by_x.begin(), by_x.end(), [&](std::int32_t a, std::int32_t b) { return x_of(a) < x_of(b); });
  for (std::int32_t i = 1; i <= n; ++i) {
    if (corner[static_cast<size_t>(i)]) continue;
    const TerrainPoint& p = tin.points[static_cast<size_t>(i)];
    // The comparison uses <= so that the search stops at the first corner strictly beyond the
    // lower limit, matching the strict upper limit. For X = 5 it visits corners between 4.999 and
    // 5.001, both ends excluded.
    auto it = std::lower_bound(by_x.begin(), by_x.end(), p.X - 0.001,
                               [&](std::int32_t c, double x) { return x_of(c) <= x; });
    bool near = false;
    for (; it != by_x.end() && x_of(*it) < p.X + 0.001 && !near; ++it) {
      // X is already within reach here, so only Y is left to compare. Both have to differ by less
      // than 0.001 for the point to count as a duplicate.
      near = std::abs(tin.points[static_cast<size_t>(*it)].Y - p.Y) < 0.001;
    }
    if (!near) return ::testing::AssertionFailure() << "point " << i << " is in no triangle";
  }
  // Triangles run clockwise: beyond a boundary edge a -> b is its left.
  const std::vector<std::int32_t> hull = StrictHull(tin, corners);
  for (const auto& [edge, uses] : directed) {
    // An edge that is also run the other way has a triangle on both sides and is no boundary.
    if (directed.count({edge.second, edge.first})) continue;
    const TerrainPoint& a = tin.points[static_cast<size_t>(edge.first)];
    const TerrainPoint& b = tin.points[static_cast<size_t>(edge.second)];
    for (const std::int32_t h : hull) {
      const TerrainPoint& p = tin.points[static_cast<size_t>(h)];
      // The points of a straight side of the hull lie on hull edges (the tie rule), so
      // a side may bend inwards at them by the collinear reach; an edge's line then
      // passes a far point on that side by the reach times the distance over its length.
      const double ux = b.X - a.X, uy = b.Y - a.Y, px = p.X - a.X, py = p.Y - a.Y;
      const double length = std::hypot(ux, uy);
      // The cross product is the point's distance from the edge's line times the edge's length.
      // Divided by that length, the limit is the reach times 1 + 2 * distance / length: for an
      // edge of length 10 and a point 100 from its start, 21 times the reach.
      if (Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y) > 0 &&
          ux * py - uy * px > kCollinearReach * (length + 2 * std::hypot(px, py))) {
        return ::testing::AssertionFailure()
               << "boundary edge " << edge.first << "-" << edge.second
               << " leaves hull point " << h << " uncovered";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::int32_t HullPointCount(const Tin& tin) {
  std::vector<std::int32_t> all;
  for (std::int32_t i = 1; i < static_cast<std::int32_t>(tin.points.size()); ++i) all.push_back(i);
  const std::vector<std::int32_t> hull = StrictHull(tin, all);
  // With fewer than three corners the points lie on one line or are too few. The result is then
  // the number of ends, not of points on the line.
  if (hull.size() < 3) return static_cast<std::int32_t>(hull.size());
  std::int32_t count = 0;
  for (const std::int32_t i : all) {
    const TerrainPoint& p = tin.points[static_cast<size_t>(i)];
    for (size_t k = 0; k < hull.size(); ++k) {
      const TerrainPoint& a = tin.points[static_cast<size_t>(hull[k])];
      const TerrainPoint& b = tin.points[static_cast<size_t>(hull[(k + 1) % hull.size()])];
      // On the edge's line and within its box means on the edge itself. This brings back the
      // points inside straight sides that StrictHull drops: a 3 by 3 grid has 4 corners but a
      // count of 8.
      if (Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y) == 0 && std::min(a.X, b.X) <= p.X &&
          p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y)) {
        ++count;
        // A corner of the hull lies on two edges and must be counted once.
        break;
      }
    }
  }
  return count;
}

}  // namespace mdv::terrain::testing
