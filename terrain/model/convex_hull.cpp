// PointList::GetConvexHull: gift wrapping by compass bearings.
//
// The walk starts at the westernmost point, goes clockwise and at each step takes the
// point with the smallest bearing from the current one, the first in list order among
// equal bearings, measured from north until the easternmost point is reached and from
// south after it. Which collinear or nearly coinciding points end up in the hull
// depends on those floating-point bearings and on list order, so the result is defined
// by the walk itself, not by the geometric hull.
//
// Scanning every point at every step costs points x hull vertices: a survey grid of a
// million points has thousands of border points on its hull, and each step would read
// the whole million. A point can only win a step when it lies on or next to the hull
// boundary, though: a point deeper than the band below is clockwise of the winning
// direction by a million times more than the rounding of the bearings. So the walk
// reads only the points of that band, and chooses exactly what the full scan chooses.
// (Points closer to each other than the rounding of their coordinates have meaningless
// bearings between them; the library treats such points as repeats.)
//
// A band of thousands of points (a round tank densified to millimetres) would still
// cost band x hull vertices, so the band is ordered round a point inside the hull and
// each step reads only the stretch that can hold the winner (see ForwardWalk): the
// points from the current one on, up to a hull vertex that lies clockwise of the best
// so far by far more than the bearings' rounding. Beyond that vertex the boundary
// only turns further away, and a point inside the hull is seen from the current
// point in the direction of a boundary point beyond it. Hulls too thin for a point
// inside to order them by (all points nearly on a line) keep the plain walk over the
// band.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <limits>
#include <memory>
#include <vector>

#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"

namespace mdv::terrain {
namespace {

// Bearing from c to k clockwise from north in radians; 999 for k on top of c.
double Bearing(const TerrainPoint& c, const TerrainPoint& k) {
  const double dx = k.X - c.X;
  const double dy = k.Y - c.Y;
  if (dy != 0) {
    double b = std::atan(dx / dy);
    if (dy < 0) b += kPi;
    if (b < 0) b += 2 * kPi;
    return b;
  }
  if (dx > 0) return kPi / 2;
  if (dx < 0) return 3 * kPi / 2;
  return 999;
}

// One half of a convex hull as a function along the axis a: vertices with a
// non-decreasing, each holding (a, b).
struct ChainVertex {
  double a;
  double b;
};
using Chain = std::vector<ChainVertex>;

double Cross(const ChainVertex& o, const ChainVertex& p, const ChainVertex& q) {
  return (p.a - o.a) * (q.b - o.b) - (p.b - o.b) * (q.a - o.a);
}

// Lower and upper chains of the hull of (a, b) pairs (monotone chain), both with a
// ascending. Collinear vertices are dropped; the band test does not need them.
void HullChains(std::vector<ChainVertex> v, Chain& lower, Chain& upper) {
  std::sort(v.begin(), v.end(), [](const ChainVertex& p, const ChainVertex& q) {
    return p.a < q.a || (p.a == q.a && p.b < q.b);
  });
  lower.clear();
  upper.clear();
  for (const ChainVertex& p : v) {
    while (lower.size() >= 2 && Cross(lower[lower.size() - 2], lower.back(), p) <= 0) {
      lower.pop_back();
    }
    lower.push_back(p);
  }
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    while (upper.size() >= 2 && Cross(upper[upper.size() - 2], upper.back(), *it) <= 0) {
      upper.pop_back();
    }
    upper.push_back(*it);
  }
  std::reverse(upper.begin(), upper.end());
}

// The chain's b at a: the lowest (want_max false) or highest of the vertices at exactly
// a, else interpolated on the segment spanning a.
double ChainAt(const Chain& chain, double a, bool want_max) {
  auto it = std::lower_bound(chain.begin(), chain.end(), a,
                             [](const ChainVertex& v, double x) { return v.a < x; });
  if (it == chain.end())
    return want_max ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (it->a == a) {
    double b = it->b;
    for (auto jt = it + 1; jt != chain.end() && jt->a == a; ++jt) {
      b = want_max ? std::max(b, jt->b) : std::min(b, jt->b);
    }
    return b;
  }
  if (it == chain.begin())
    return want_max ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  const ChainVertex& p = *(it - 1);
  const ChainVertex& q = *it;
  return p.b + (q.b - p.b) * ((a - p.a) / (q.a - p.a));
}

// The points extreme in the directions 0, 45, ..., 315 degrees (counterclockwise),
// the first in list order where several are, with their projections; and whether
// every coordinate is finite. One pass: it also gives the westernmost and easternmost
// points and the ranges of the coordinates.
struct Extremes {
  std::size_t ext[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  double best[8] = {};
  bool finite = true;
};

Extremes FindExtremes(const PointTable& pts) {
  const std::size_t n = pts.size() - 1;
  // The projections on the unit axes are the coordinates themselves (a zero term adds
  // nothing a comparison sees), and each best one is kept, not measured again.
  auto project = [](const TerrainPoint& p, double v[8]) {
    v[0] = p.X, v[1] = p.X + p.Y, v[2] = p.Y, v[3] = -p.X + p.Y;
    v[4] = -p.X, v[5] = -p.X + -p.Y, v[6] = -p.Y, v[7] = p.X + -p.Y;
  };
  Extremes x;
  project(pts[1], x.best);
  bool finite = std::isfinite(pts[1].X) && std::isfinite(pts[1].Y);
  for (std::size_t i = 2; i <= n; ++i) {
    if ((i & 0xFFFF) == 0) ReportQuietly(0);
    double v[8];
    project(pts[i], v);
    finite = finite && std::isfinite(pts[i].X) && std::isfinite(pts[i].Y);
    for (int d = 0; d < 8; ++d) {
      const bool further = v[d] > x.best[d];
      x.best[d] = further ? v[d] : x.best[d];
      x.ext[d] = further ? i : x.ext[d];
    }
  }
  x.finite = finite;
  return x;
}

// Indexes (ascending) of the points that may lie within `delta` of the hull boundary.
//
// First the cheap cut: the eight extreme points span a convex polygon inside the
// hull, and whatever lies more than 2 * delta inside that polygon lies at least as
// deep inside the hull. On scattered points this drops nearly all of them before
// anything is sorted.
//
// The rest are measured along the four axis directions against the hull chains: a
// point whose perpendicular distance to the boundary is d reaches it within
// d * sqrt(2) along one axis, so every point within delta of the boundary is kept.
std::vector<std::int32_t> BoundaryBand(const PointTable& pts, const Extremes& x,
                                       double delta) {
  const std::size_t n = pts.size() - 1;
  const double margin = 2 * delta;
  const std::size_t* ext = x.ext;
  struct Edge {
    double ax, ay, ux, uy;  // start and unit direction
  };
  std::vector<Edge> edges;
  for (int d = 0; d < 8; ++d) {
    const TerrainPoint& a = pts[ext[d]];
    const TerrainPoint& b = pts[ext[(d + 1) % 8]];
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    if (len > 0) edges.push_back({a.X, a.Y, (b.X - a.X) / len, (b.Y - a.Y) / len});
  }
  auto deep_inside = [&](const TerrainPoint& p) {
    if (edges.size() < 3) return false;
    for (const Edge& e : edges) {
      if (e.ux * (p.Y - e.ay) - e.uy * (p.X - e.ax) <= margin) return false;
    }
    return true;
  };

  std::vector<std::int32_t> near;
  std::vector<ChainVertex> xy;
  std::vector<ChainVertex> yx;
  for (std::size_t i = 1; i <= n; ++i) {
    if ((i & 0xFFFF) == 0) ReportQuietly(0);
    if (deep_inside(pts[i])) continue;
    near.push_back(static_cast<std::int32_t>(i));
    xy.push_back({pts[i].X, pts[i].Y});
    yx.push_back({pts[i].Y, pts[i].X});
  }
  Chain south, north, west, east;
  HullChains(std::move(xy), south, north);
  HullChains(std::move(yx), west, east);

  const double reach = 2 * delta;
  std::vector<std::int32_t> band;
  for (std::int32_t i : near) {
    const double x = pts[static_cast<std::size_t>(i)].X;
    const double y = pts[static_cast<std::size_t>(i)].Y;
    if (ChainAt(north, x, true) - y <= reach || y - ChainAt(south, x, false) <= reach ||
        ChainAt(east, y, true) - x <= reach || x - ChainAt(west, y, false) <= reach) {
      band.push_back(i);
    }
  }
  return band;
}

// Bearing of the walk: from south once past the easternmost point.
double WalkBearing(const TerrainPoint& from, const TerrainPoint& to, bool past_east) {
  double b = Bearing(from, to);
  if (past_east) {
    b += kPi;
    if (b >= 2 * kPi) b -= 2 * kPi;
  }
  return b;
}

// One step's choice over some of the points: the smallest bearing below 100, the first
// in list order among equal ones, as the scan in list order takes it.
struct StepChoice {
  double best = 100;
  std::int32_t k = 0;
  void Offer(double b, std::int32_t i) {
    if (b < best || (b == best && i < k)) {
      best = b;
      k = i;
    }
  }
};

// The band in clockwise order round a point inside its hull, with the hull's corners
// marked, for steps that read only the stretch ahead of the current point.
class ForwardWalk {
 public:
  // False when the points are too close to a line for an order round an inside point.
  bool Build(const PointTable& pts, const std::vector<std::int32_t>& band) {
    pts_ = &pts;
    const std::size_t m = band.size();
    // The local frame: the first band point; products of absolute coordinates lose
    // the digits a survey's differences live in.
    ox_ = pts[static_cast<std::size_t>(band[0])].X;
    oy_ = pts[static_cast<std::size_t>(band[0])].Y;
    std::vector<ChainVertex> xy(m);
    for (std::size_t i = 0; i < m; ++i) {
      const TerrainPoint& p = pts[static_cast<std::size_t>(band[i])];
      xy[i] = {p.X - ox_, p.Y - oy_};
    }
    Chain lower, upper;
    HullChains(xy, lower, upper);
    // The ring clockwise: the upper chain west to east, the lower back.
    std::vector<ChainVertex> ring(upper.begin(), upper.end());
    for (std::size_t i = lower.size(); i-- > 0;) {
      if (i + 1 < lower.size() && i > 0) ring.push_back(lower[i]);
    }
    if (ring.size() < 3) return false;
    double area2 = 0, cx = 0, cy = 0, xmin = ring[0].a, xmax = xmin, ymin = ring[0].b, ymax = ymin;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const ChainVertex& p = ring[i];
      const ChainVertex& q = ring[(i + 1) % ring.size()];
      const double w = p.b * q.a - p.a * q.b;  // clockwise: positive
      area2 += w;
      cx += (p.a + q.a) * w;
      cy += (p.b + q.b) * w;
      xmin = std::min(xmin, p.a), xmax = std::max(xmax, p.a);
      ymin = std::min(ymin, p.b), ymax = std::max(ymax, p.b);
    }
    const double diameter = std::max(xmax - xmin, ymax - ymin);
    // A hull of at least this area has no corner sharper than about 2e-4: a point just
    // behind the current one in the order is then never ahead of it in bearing.
    if (!(area2 > 2e-4 * diameter * diameter)) return false;
    cx /= 3 * area2;
    cy /= 3 * area2;
    min_step_ = 1e-7 * diameter;

    std::vector<std::pair<double, std::int32_t>> keyed(m);
    for (std::size_t i = 0; i < m; ++i) {
      keyed[i] = {std::atan2(xy[i].a - cx, xy[i].b - cy), band[i]};
    }
    std::sort(keyed.begin(), keyed.end());
    order_.resize(m);
    angle_.resize(m);
    for (std::size_t i = 0; i < m; ++i) angle_[i] = keyed[i].first, order_[i] = keyed[i].second;
    at_.assign(pts.size(), -1);
    for (std::size_t i = 0; i < m; ++i) at_[static_cast<std::size_t>(order_[i])] = static_cast<std::int32_t>(i);
    // Corners: band points at a vertex of the chains (the first of repeats).
    corner_.assign(m, 0);
    std::vector<ChainVertex> corners(upper.begin(), upper.end());
    corners.insert(corners.end(), lower.begin(), lower.end());
    std::sort(corners.begin(), corners.end(), [](const ChainVertex& p, const ChainVertex& q) {
      return p.a < q.a || (p.a == q.a && p.b < q.b);
    });
    for (std::size_t q = 0; q < m; ++q) {
      const TerrainPoint& p = pts[static_cast<std::size_t>(order_[q])];
      const ChainVertex v{p.X - ox_, p.Y - oy_};
      corner_[q] = std::binary_search(corners.begin(), corners.end(), v,
                                      [](const ChainVertex& a, const ChainVertex& b) {
                                        return a.a < b.a || (a.a == b.a && a.b < b.b);
                                      });
    }
    return true;
  }

  // The step from c: what the scan of the whole band would choose.
  StepChoice Step(std::int32_t c, bool past_east) const {
    StepChoice choice;
    const auto m = static_cast<std::int32_t>(order_.size());
    const std::int32_t p = at_[static_cast<std::size_t>(c)];
    const TerrainPoint& from = (*pts_)[static_cast<std::size_t>(c)];
    std::int32_t ahead = 1;
    for (; ahead < m; ++ahead) {
      const std::int32_t q = p + ahead < m ? p + ahead : p + ahead - m;
      const std::int32_t k = order_[static_cast<std::size_t>(q)];
      const TerrainPoint& to = (*pts_)[static_cast<std::size_t>(k)];
      choice.Offer(WalkBearing(from, to, past_east), k);
      if (!corner_[static_cast<std::size_t>(q)] || choice.k == 0 || choice.k == k) continue;
      // Past a corner well clockwise of the best so far, nothing further can win.
      const TerrainPoint& best = (*pts_)[static_cast<std::size_t>(choice.k)];
      const double ux = best.X - from.X, uy = best.Y - from.Y;
      const double vx = to.X - from.X, vy = to.Y - from.Y;
      if (std::max(std::abs(vx), std::abs(vy)) < min_step_) continue;
      if (std::atan2(uy * vx - ux * vy, ux * vx + uy * vy) > 1e-6) break;
    }
    // Just behind in the order: points as good as on top of c, whose order against it
    // is the rounding's.
    for (std::int32_t back = 1; back < m - ahead; ++back) {
      const std::int32_t q = p - back >= 0 ? p - back : p - back + m;
      double gap = angle_[static_cast<std::size_t>(p)] - angle_[static_cast<std::size_t>(q)];
      if (gap < 0) gap += 2 * kPi;
      if (gap > 1e-9) break;
      const std::int32_t k = order_[static_cast<std::size_t>(q)];
      choice.Offer(WalkBearing(from, (*pts_)[static_cast<std::size_t>(k)], past_east), k);
    }
    return choice;
  }

 private:
  const PointTable* pts_ = nullptr;
  double ox_ = 0, oy_ = 0, min_step_ = 0;
  std::vector<std::int32_t> order_;  // band indexes, clockwise
  std::vector<double> angle_;        // their bearings from the inside point
  std::vector<std::int32_t> at_;     // position in order_ by point index
  std::vector<std::uint8_t> corner_;
};

}  // namespace

std::shared_ptr<PointList> PointList::GetConvexHull() const {
  const std::int32_t count = Count();
  if (count == 0) return nullptr;
  const auto has_position = [](const PointXyz& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
  };
  bool all_placed = true;
  for (std::size_t i = 1; i < points_.size() && all_placed; ++i) all_placed = has_position(points_.Xyz(i));
  if (!all_placed) {
    // A point without a position has no place on a hull (nor in a triangulation, which
    // drops it too): the hull of the others, or none when no other is left.
    PointList finite;
    for (std::size_t i = 1; i < points_.size(); ++i) {
      const TerrainPoint& p = points_[i];
      if (has_position(points_.Xyz(i))) finite.AddVertex(p.X, p.Y, p.Z, p.T);
    }
    return finite.Count() == 0 ? nullptr : finite.GetConvexHull();
  }

  // Start at the first westernmost point; the bearings turn at the first easternmost
  // (the extremes in the directions 180 and 0 degrees, NaNs passed over alike).
  const Extremes x = FindExtremes(points_);
  const auto s = static_cast<std::int32_t>(x.ext[4]);
  const auto e = static_cast<std::int32_t>(x.ext[0]);

  std::vector<std::int32_t> band;
  if (x.finite) {
    // The band is a million times wider than the bearings' rounding, relative to the
    // extent of the points and to the size of their coordinates.
    const double xmax = x.best[0], xmin = -x.best[4], ymax = x.best[2], ymin = -x.best[6];
    const double max_abs = std::max({0.0, xmax, -xmin, ymax, -ymin});
    const double diameter = std::max(xmax - xmin, ymax - ymin);
    band = BoundaryBand(points_, x, 1e-6 * diameter + 1e-10 * max_abs);
  } else {
    // Without an order on the coordinates there is no band: walk over every point.
    band.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i) band[static_cast<std::size_t>(i) - 1] = i;
  }

  ForwardWalk walker;
  const bool forward = band.size() > 64 && walker.Build(points_, band);

  std::vector<std::int32_t> walk;
  // A walk that comes back to a (point, past east) state it has already left can only
  // go round until it is too long: stop it at once.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(count) + 1, 0);
  bool closed = false;
  bool past_east = false;
  std::int32_t c = s;
  std::int32_t candidate = 0;
  for (;;) {
    const std::uint8_t state = past_east ? 2 : 1;
    if (seen[static_cast<std::size_t>(c)] & state) break;
    seen[static_cast<std::size_t>(c)] |= state;

    StepChoice choice;
    if (forward) {
      choice = walker.Step(c, past_east);
    } else {
      const TerrainPoint& from = points_[static_cast<std::size_t>(c)];
      for (std::int32_t k : band) {
        if (k != c) choice.Offer(WalkBearing(from, points_[static_cast<std::size_t>(k)], past_east), k);
      }
    }
    if (choice.k != 0) candidate = choice.k;
    // No candidate yet: every point lies on top of the start.
    if (candidate == 0) break;
    if (walk.size() >= static_cast<std::size_t>(count)) break;
    walk.push_back(candidate);
    if (candidate == s) {
      closed = true;
      break;
    }
    if (candidate == e) past_east = true;
    c = candidate;
  }

  auto hull = std::make_shared<PointList>();
  hull->Model = csHull;
  if (closed) {
    for (std::int32_t k : walk) {
      const TerrainPoint& p = points_[static_cast<std::size_t>(k)];
      hull->AddVertex(p.X, p.Y, p.Z, p.T);
    }
  } else {
    // A walk that does not close within Count steps falls back to the extents.
    hull->AddVertex(bounds_.Min.X, bounds_.Min.Y, bounds_.Min.Z, 0);
    hull->AddVertex(bounds_.Min.X, bounds_.Max.Y, bounds_.Min.Z, 0);
    hull->AddVertex(bounds_.Max.X, bounds_.Max.Y, bounds_.Min.Z, 0);
    hull->AddVertex(bounds_.Max.X, bounds_.Min.Y, bounds_.Min.Z, 0);
  }
  return hull;
}

}  // namespace mdv::terrain
