// A TIN clipped to an outline. The triangles well inside the ring are the ground's own;
// those within reach of the ring (the band) are triangulated again with the ring as
// the hull and every side of a band triangle, cut where the ring crosses it, as a
// breakline: each new piece then lies in one triangle of the ground, and the corners
// it gets on the ring read the ground's elevation, so the pieces are the ground's
// planes. The band's sides towards the inner triangles are breaklines too, so the
// inner triangles meet the pieces along their own edges.

#include "terrain/analysis/outline_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// How near the ring a triangle belongs to the band: beyond the triangulator's 0.001
// merge and bend reach, so nothing it does to the ring touches an inner triangle.
constexpr double kBand = 0.002;
constexpr double kNear = 0.001;

struct PlanKey {
  std::uint64_t x, y;
  bool operator==(const PlanKey&) const = default;
};
struct PlanKeyHash {
  std::size_t operator()(const PlanKey& k) const {
    return static_cast<std::size_t>(k.x * 0x9E3779B97F4A7C15ull ^ (k.y + 0x632BE59BD9B4E019ull));
  }
};
PlanKey KeyOf(double x, double y) {
  PlanKey k{};
  // +0 and -0 are one place.
  x += 0.0, y += 0.0;
  std::memcpy(&k.x, &x, sizeof x);
  std::memcpy(&k.y, &y, sizeof y);
  return k;
}

// Sides of the ring, each box grown by `reach`, filed by plan cells (BoxPairs), for the
// triangles and edges near them.
class SideGrid {
 public:
  SideGrid(const std::vector<TerrainPoint>& ring, double reach) : pairs_(Boxes(ring, reach, extent_)) {}
  bool Outside(double x0, double y0, double x1, double y1) const {
    return x1 < extent_.xmin || y1 < extent_.ymin || x0 > extent_.xmax || y0 > extent_.ymax;
  }
  // Calls f(side) once for every side whose grown box may meet the box.
  template <class F>
  void Sides(double x0, double y0, double x1, double y1, F f) {
    if (Outside(x0, y0, x1, y1)) return;
    pairs_.Candidates(PlanBox{x0, y0, x1, y1}, found_);
    for (const std::int32_t s : found_) f(s - 1);
  }

 private:
  // Side s's box at s + 1 (BoxPairs numbers from 1); `extent` gets their union.
  static std::vector<PlanBox> Boxes(const std::vector<TerrainPoint>& ring, double reach, PlanBox& extent) {
    const std::size_t n = ring.size();
    const double inf = std::numeric_limits<double>::infinity();
    extent = {inf, inf, -inf, -inf};
    std::vector<PlanBox> boxes(n + 1);
    for (std::size_t s = 0; s < n; ++s) {
      const TerrainPoint& p = ring[s];
      const TerrainPoint& q = ring[(s + 1) % n];
      PlanBox& b = boxes[s + 1];
      b = {std::min(p.X, q.X) - reach, std::min(p.Y, q.Y) - reach, std::max(p.X, q.X) + reach,
           std::max(p.Y, q.Y) + reach};
      extent = {std::min(extent.xmin, b.xmin), std::min(extent.ymin, b.ymin), std::max(extent.xmax, b.xmax),
                std::max(extent.ymax, b.ymax)};
    }
    return boxes;
  }
  PlanBox extent_;  // before pairs_, which fills it
  BoxPairs pairs_;
  std::vector<std::int32_t> found_;
};

// Whether the segment p-q meets the box [x0, x1] x [y0, y1], worked relative to p.
bool SegmentMeetsBox(const TerrainPoint& p, const TerrainPoint& q, double x0, double y0, double x1, double y1) {
  const double dx = q.X - p.X, dy = q.Y - p.Y;
  double t0 = 0, t1 = 1;
  auto clip = [&](double den, double num) {  // keeps den * t <= num
    if (den == 0) return num >= 0;
    const double t = num / den;
    if (den > 0) {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    } else {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    }
    return t0 <= t1;
  };
  return clip(-dx, p.X - x0) && clip(dx, x1 - p.X) && clip(-dy, p.Y - y0) && clip(dy, y1 - p.Y);
}

bool Near(double ax, double ay, double bx, double by) {
  return std::abs(ax - bx) <= kNear && std::abs(ay - by) <= kNear;
}

struct Split {
  double t;  // along the edge from its first end
  TerrainPoint at;
};

}  // namespace

std::unique_ptr<TriangleMesh> ClipToOutline(const TriangleMesh& ground, const PointList& outline,
                                            std::int32_t& code, PointList* boundary) {
  code = ecNoErrors;
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The ring's places, one per place within 0.001, without the closing repeat.
  std::vector<TerrainPoint> ring;
  for (std::int32_t i = 1; i <= outline.Count(); ++i) {
    TerrainPoint p;
    outline.GetPoint(i, p.X, p.Y, p.Z);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) continue;
    if (!ring.empty() && Near(p.X, p.Y, ring.back().X, ring.back().Y)) continue;
    ring.push_back(p);
  }
  while (ring.size() > 1 && Near(ring.front().X, ring.front().Y, ring.back().X, ring.back().Y)) ring.pop_back();
  if (ring.size() < 3) {
    code = ecMissingData;
    return nullptr;
  }
  for (TerrainPoint& p : ring) {
    const double z = ground.InterpolateZ(p.X, p.Y, none);
    if (!std::isnan(z)) p.Z = z;
  }
  const std::size_t sides = ring.size();
  std::vector<PlanPoint> poly(sides + 2);
  for (std::size_t i = 0; i < sides; ++i) poly[i + 1] = {ring[i].X, ring[i].Y};
  poly[sides + 1] = poly[1];
  const PolygonLocator locator(poly, static_cast<std::int32_t>(sides + 1));
  SideGrid grid(ring, kBand);

  // The ground's triangles: in the band, inside, or neither.
  const std::int32_t nt = ground.TriangleCount();
  std::vector<std::array<TerrainPoint, 3>> tri(static_cast<std::size_t>(nt) + 1);
  std::vector<std::int8_t> kind(static_cast<std::size_t>(nt) + 1, 0);  // 1 band, 2 inside
  for (std::int32_t j = 1; j <= nt; ++j) {
    auto& c = tri[static_cast<std::size_t>(j)];
    ground.GetTriangle(j, c[0].X, c[0].Y, c[0].Z, c[1].X, c[1].Y, c[1].Z, c[2].X, c[2].Y, c[2].Z);
    const double x0 = std::min({c[0].X, c[1].X, c[2].X}) - kBand, x1 = std::max({c[0].X, c[1].X, c[2].X}) + kBand;
    const double y0 = std::min({c[0].Y, c[1].Y, c[2].Y}) - kBand, y1 = std::max({c[0].Y, c[1].Y, c[2].Y}) + kBand;
    if (grid.Outside(x0, y0, x1, y1)) continue;
    bool band = false;
    grid.Sides(x0, y0, x1, y1, [&](std::int32_t s) {
      if (!band) band = SegmentMeetsBox(ring[static_cast<std::size_t>(s)], ring[(static_cast<std::size_t>(s) + 1) % sides],
                                        x0, y0, x1, y1);
    });
    if (band) {
      kind[static_cast<std::size_t>(j)] = 1;
      continue;
    }
    // Wholly on one side of the ring: its centroid tells which.
    const double cx = c[0].X + ((c[1].X - c[0].X) + (c[2].X - c[0].X)) / 3;
    const double cy = c[0].Y + ((c[1].Y - c[0].Y) + (c[2].Y - c[0].Y)) / 3;
    if (locator.LocateExact(cx, cy) == 4) kind[static_cast<std::size_t>(j)] = 2;
  }

  // The band's points: its corners, the ring's vertices, and where the ring crosses the
  // band's edges (each edge cut once, from its lower end, so both triangles on it get
  // the same points). Every edge of the band, in pieces, becomes a breakline where it
  // lies inside the ring.
  PointList points;
  std::unordered_set<PlanKey, PlanKeyHash> placed;
  auto place = [&](const TerrainPoint& p) {
    if (!placed.insert(KeyOf(p.X, p.Y)).second) return;
    if (points.Count() > 0 && points.FindPoint(p.X, p.Y, kNear, 0) != 0) return;
    points.AddVertex(p.X, p.Y, p.Z, 0);
  };
  for (std::int32_t j = 1; j <= nt; ++j) {
    if (kind[static_cast<std::size_t>(j)] != 1) continue;
    for (const TerrainPoint& v : tri[static_cast<std::size_t>(j)]) place(v);
  }
  if (points.Count() == 0 && std::none_of(kind.begin(), kind.end(), [](std::int8_t k) { return k == 2; })) {
    code = ecWrongConstraints;
    return nullptr;
  }
  for (const TerrainPoint& p : ring) place(p);

  auto constraints = std::make_shared<base::Collection>();
  {
    auto hull = std::make_shared<PointList>();
    for (const TerrainPoint& p : ring) hull->AddVertex(p.X, p.Y, p.Z, 0);
    hull->AddVertex(ring.front().X, ring.front().Y, ring.front().Z, 0);
    hull->Model = csHull;
    constraints->Add(base::Variant(std::static_pointer_cast<base::Object>(hull)));
  }
  // Crossings by side, for the boundary: (side, parameter along it, point).
  std::vector<std::vector<std::pair<double, TerrainPoint>>> on_side(sides);
  std::unordered_map<PlanKey, std::vector<PlanKey>, PlanKeyHash> done;  // edges cut, by lower end
  std::vector<Split> splits;
  auto cut_edge = [&](TerrainPoint a, TerrainPoint b) {
    if (b.X < a.X || (b.X == a.X && b.Y < a.Y)) std::swap(a, b);
    const PlanKey ka = KeyOf(a.X, a.Y), kb = KeyOf(b.X, b.Y);
    std::vector<PlanKey>& ends = done[ka];
    if (std::find(ends.begin(), ends.end(), kb) != ends.end()) return;
    ends.push_back(kb);
    splits.clear();
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    grid.Sides(a.X - kBand, std::min(a.Y, b.Y) - kBand, b.X + kBand, std::max(a.Y, b.Y) + kBand, [&](std::int32_t s) {
      const TerrainPoint& p = ring[static_cast<std::size_t>(s)];
      const TerrainPoint& q = ring[(static_cast<std::size_t>(s) + 1) % sides];
      // A ring vertex on the edge (or within the bend reach of it) splits it there.
      const SegmentFoot foot = NearestOnSegment(p.X, p.Y, a.X, a.Y, b.X, b.Y);
      if (std::hypot(foot.dx, foot.dy) <= kNear && !Near(p.X, p.Y, a.X, a.Y) && !Near(p.X, p.Y, b.X, b.Y)) {
        splits.push_back({foot.s, p});
      }
      const int o1 = Orient2d(p.X, p.Y, q.X, q.Y, a.X, a.Y), o2 = Orient2d(p.X, p.Y, q.X, q.Y, b.X, b.Y);
      const int o3 = Orient2d(a.X, a.Y, b.X, b.Y, p.X, p.Y), o4 = Orient2d(a.X, a.Y, b.X, b.Y, q.X, q.Y);
      if (!(o1 * o2 < 0 && o3 * o4 < 0)) return;
      // The crossing along the edge, relative to its lower end.
      const double ex = q.X - p.X, ey = q.Y - p.Y;
      const double den = dx * ey - dy * ex;
      if (den == 0) return;
      const double u = std::clamp(((p.X - a.X) * ey - (p.Y - a.Y) * ex) / den, 0.0, 1.0);
      TerrainPoint c{a.X + dx * u, a.Y + dy * u, a.Z + (b.Z - a.Z) * u, 0};
      splits.push_back({u, c});
      const double e2 = ex * ex + ey * ey;
      on_side[static_cast<std::size_t>(s)].emplace_back(((c.X - p.X) * ex + (c.Y - p.Y) * ey) / e2, c);
    });
    std::sort(splits.begin(), splits.end(), [](const Split& l, const Split& r) { return l.t < r.t; });
    TerrainPoint from = a;
    auto piece = [&](const TerrainPoint& to) {
      if (Near(from.X, from.Y, to.X, to.Y)) return;
      const double mx = from.X + (to.X - from.X) / 2, my = from.Y + (to.Y - from.Y) / 2;
      if (locator.LocateExact(mx, my) == 4) {
        auto line = std::make_shared<PointList>();
        line->AddVertex(from.X, from.Y, from.Z, 0);
        line->AddVertex(to.X, to.Y, to.Z, 0);
        line->Model = csPath;
        constraints->Add(base::Variant(std::static_pointer_cast<base::Object>(line)));
      }
      from = to;
    };
    for (const Split& s : splits) {
      place(s.at);
      piece(s.at);
    }
    piece(b);
  };
  for (std::int32_t j = 1; j <= nt; ++j) {
    if (kind[static_cast<std::size_t>(j)] != 1) continue;
    const auto& c = tri[static_cast<std::size_t>(j)];
    cut_edge(c[0], c[1]);
    cut_edge(c[1], c[2]);
    cut_edge(c[2], c[0]);
  }

  if (boundary != nullptr) {
    for (std::size_t s = 0; s < sides; ++s) {
      auto& along = on_side[s];
      std::sort(along.begin(), along.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      const TerrainPoint& p = ring[s];
      boundary->AddVertex(p.X, p.Y, p.Z, 0);
      double lx = p.X, ly = p.Y;
      const TerrainPoint& q = ring[(s + 1) % sides];
      // Crossings nearer than 1 cm to a vertex kept are left out: the anisotropic
      // mesher, which takes this ring, cannot split pieces of a few millimetres.
      constexpr double kApart = 0.01;
      for (const auto& [u, c] : along) {
        if (std::hypot(c.X - lx, c.Y - ly) < kApart || std::hypot(c.X - q.X, c.Y - q.Y) < kApart) continue;
        boundary->AddVertex(c.X, c.Y, c.Z, 0);
        lx = c.X, ly = c.Y;
      }
    }
    boundary->AddVertex(ring.front().X, ring.front().Y, ring.front().Z, 0);
    boundary->Model = outline.Model;
  }

  // The pieces of the band that lie in its triangles (the rest of the ring's inside is
  // the inner triangles' place).
  std::unique_ptr<TriangleMesh> pieces;
  if (points.Count() >= 3) {
    Triangulator t;
    t.Initialise(points, constraints.get());
    pieces = t.GetTriangleMesh();
    code = static_cast<std::int32_t>(t.LastErrorCode);
    if (!pieces && code == ecInterruptByUser) return nullptr;
  }

  auto out = std::make_unique<TriangleMesh>();
  std::unordered_map<PlanKey, std::int32_t, PlanKeyHash> index;
  auto at = [&](const TerrainPoint& p) {
    auto [it, added] = index.emplace(KeyOf(p.X, p.Y), 0);
    if (added) {
      out->AddPoint(p.X, p.Y, p.Z, 0);
      it->second = out->PointCount();
    }
    return it->second;
  };
  auto add = [&](const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
    const std::int32_t ia = at(a), ib = at(b), ic = at(c);
    out->AddTriangle(a.X, a.Y, a.Z, ia, b.X, b.Y, b.Z, ib, c.X, c.Y, c.Z, ic);
  };
  for (std::int32_t j = 1; j <= nt; ++j) {
    if (kind[static_cast<std::size_t>(j)] != 2) continue;
    const auto& c = tri[static_cast<std::size_t>(j)];
    add(c[0], c[1], c[2]);
  }
  if (pieces) {
    for (std::int32_t j = 1; j <= pieces->TriangleCount(); ++j) {
      std::array<TerrainPoint, 3> c;
      pieces->GetTriangle(j, c[0].X, c[0].Y, c[0].Z, c[1].X, c[1].Y, c[1].Z, c[2].X, c[2].Y, c[2].Z);
      const double cx = c[0].X + ((c[1].X - c[0].X) + (c[2].X - c[0].X)) / 3;
      const double cy = c[0].Y + ((c[1].Y - c[0].Y) + (c[2].Y - c[0].Y)) / 3;
      const std::int32_t g = ground.TriangleAt(cx, cy);
      if (g > 0 && kind[static_cast<std::size_t>(g)] == 1) add(c[0], c[1], c[2]);
    }
  }
  if (out->TriangleCount() == 0 && code == ecNoErrors) code = ecWrongConstraints;
  return out;
}

}  // namespace mdv::terrain
