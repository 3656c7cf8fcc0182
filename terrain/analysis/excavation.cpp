// Pits, slabs and curtains: the excavations of a TIN along a closed boundary, the
// extrusion of a surface into a slab or wall rings, and a wall curtain between two
// surfaces. Walls and floors are SolidMesh faces.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/excavation_p.h"
#include "terrain/analysis/solid_mesh.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/ring_offset.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

cExitCodes site_triangulation_fault_for_tests = ecNoErrors;

using base::Variant;

namespace {

std::vector<TerrainPoint> PointsOf(const PointList& pl) {
  std::vector<TerrainPoint> p(At(pl.Count()) + 1);
  for (std::int32_t i = 1; i <= pl.Count(); ++i) pl.GetPoint(i, p[At(i)].X, p[At(i)].Y, p[At(i)].Z, p[At(i)].T);
  return p;
}

// Appends a copy of the first point unless the last lies within 0.001 of it in plan.
void CloseOutlineRing(PointList& pl) {
  const std::int32_t n = pl.Count();
  if (n == 0) return;
  TerrainPoint a, b;
  pl.GetPoint(1, a.X, a.Y, a.Z);
  pl.GetPoint(n, b.X, b.Y, b.Z);
  if (!PointsEqual2D(a, b)) pl.AddVertex(a.X, a.Y, a.Z, 0);
}

// A ring closed a click past its start closes where the click landed (ClosedRing): the
// point left out goes from the path too, so that the rim starts at its first corner.
void CloseWhereClicked(PointList& pl) {
  std::vector<PlanPoint> ring;
  for (std::int32_t i = 1; i <= pl.Count(); ++i) {
    TerrainPoint p;
    pl.GetPoint(i, p.X, p.Y, p.Z);
    ring.push_back({p.X, p.Y});
  }
  const RingClose kept = ClosedRing(ring);
  if (kept.begin == 0 && kept.end == ring.size()) return;
  std::vector<std::int32_t> gone;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    if (i < kept.begin || i >= kept.end) gone.push_back(static_cast<std::int32_t>(i + 1));
  }
  pl.RemovePoints(gone);
  CloseOutlineRing(pl);
}

// Heights of the bottom points B[1..n] taken from the boundary P[1..m]: a vertex
// within 0.001, else the segment the point lies on (interpolated along it).
void PathHeights(std::vector<TerrainPoint>& B, std::int32_t n, const std::vector<TerrainPoint>& P,
                 std::int32_t m, bool secondEnd) {
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& b = B[At(i)];
    const std::int32_t last = secondEnd ? m : m - 1;
    for (std::int32_t k = 1; k <= last; ++k) {
      const TerrainPoint& p = P[At(k)];
      if (std::abs(b.X - p.X) < 0.001 && std::abs(b.Y - p.Y) < 0.001) {
        b.Z = p.Z;
        break;
      }
      if (k >= m) continue;
      const TerrainPoint& q = P[At(k + 1)];
      if (secondEnd && std::abs(b.X - q.X) < 0.001 && std::abs(b.Y - q.Y) < 0.001) {
        b.Z = q.Z;
        break;
      }
      if (PointOnSegment(p.X, p.Y, q.X, q.Y, b.X, b.Y) == 2) {
        const double d = PointDistance2D(p, b);
        const double L = PointDistance2D(p, q);
        b.Z = p.Z + (q.Z - p.Z) * d / L;
        break;
      }
    }
  }
}

double FloorZ(const TerrainPoint& b, std::int32_t Mode, double Height) {
  if (Mode == 0) return b.Z - Height;
  if (Mode == 1) return Height;
  return b.Z;
}

void AddFace(SolidMesh& s, const std::vector<std::int32_t>& corners, bool unplanar = false) {
  auto f = std::make_shared<cFace>();
  for (const std::int32_t c : corners) f->Indexes->Add(Variant(c));
  f->UnPlanarFace = unplanar;
  s.Faces->Add(Variant(f));
}

// The outline of Extrude and ExtrudeOnMesh: a copy of the given one, or the convex
// hull of the mesh's points.
std::shared_ptr<PointList> Perimeter(const TriangleMesh& mesh, const PointList* given) {
  if (given != nullptr) return given->Clone();
  return mesh.GetPointList()->GetConvexHull();
}

// Merges `part` and gives the triangles it added a new group of their own.
void MergeAsGroup(TriangleMesh& into, const TriangleMesh& part) {
  const std::int32_t before = into.TriangleCount();
  into.MergeTriangleMesh(&part, false);
  into.SetGroupCount(into.GroupCount() + 1);
  for (std::int32_t t = before + 1; t <= into.TriangleCount(); ++t) into.SetGroup(t, into.GroupCount());
}

// Pit triangles are the group a solid's faces get.
constexpr std::int32_t kPitGroup = 1000;

// A triangle the excavation adds, with its group and colour.
struct NewTriangle {
  std::array<TerrainPoint, 3> v;
  std::int32_t group = 0;
  std::int32_t color = 0;
};

// Runs clockwise, as the triangulator's do; a triangle without plan area (a vertical
// wall) stays as it is.
NewTriangle Clockwise(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c, std::int32_t group,
                      std::int32_t color) {
  if (Orient2d(a.X, a.Y, b.X, b.Y, c.X, c.Y) > 0) return {{a, c, b}, group, color};
  return {{a, b, c}, group, color};
}

PlanPoint PlanPointOf(const TerrainPoint& p) { return {p.X, p.Y}; }

// Even-odd test of (x, y) against the closed ring; a point on it may go either way.
template <class Pt>
bool InsideRing(const std::vector<Pt>& ring, double x, double y) {
  bool in = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = ring[i].X, yi = ring[i].Y, xj = ring[j].X, yj = ring[j].Y;
    if ((yi > y) != (yj > y) && x < xj + (y - yj) / (yi - yj) * (xi - xj)) in = !in;
  }
  return in;
}

double SegmentDistance(const PlanPoint& p, const PlanPoint& a, const PlanPoint& b) {
  return PointToSegmentDistance(p.X, p.Y, a.X, a.Y, b.X, b.Y);
}

// Whether the segment A-B passes within `half` of p in X and in Y at once: where the
// section keeps p for a crossing of A-B (a crossing that close to an outline vertex is
// that vertex, though the side may pass it a little over a millimetre away).
bool SegmentMeetsSquare(const TerrainPoint& p, const TerrainPoint& A, const TerrainPoint& B, double half) {
  double lo = 0, hi = 1;
  for (const auto& [a, b] : {std::pair{A.X - p.X, B.X - p.X}, std::pair{A.Y - p.Y, B.Y - p.Y}}) {
    const double d = b - a;
    if (d == 0) {
      if (!(std::abs(a) < half)) return false;
      continue;
    }
    double t0 = (-half - a) / d, t1 = (half - a) / d;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0), hi = std::min(hi, t1);
  }
  return lo < hi;
}

struct PlanBox2 {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void Add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  bool Meets(const PlanBox2& o, double grow) const {
    return !(o.x0 > x1 + grow || x0 > o.x1 + grow || o.y0 > y1 + grow || y0 > o.y1 + grow);
  }
};

// The triangles an outline changes: those it meets or comes within 0.001 of (remade
// outside it) and those wholly inside it (dropped).
struct ExcavationSite {
  std::vector<bool> replaced;         // by triangle number, slot 0 unused
  std::vector<std::int32_t> crossed;  // the triangles remade outside the outline
};

std::array<TerrainPoint, 3> Corners3(const TriangleMesh& m, std::int32_t t) {
  std::array<TerrainPoint, 3> v;
  m.GetTriangle(t, v[0].X, v[0].Y, v[0].Z, v[1].X, v[1].Y, v[1].Z, v[2].X, v[2].Y, v[2].Z);
  return v;
}

bool SideMeetsTriangle(const PlanPoint& a, const PlanPoint& b, const std::array<TerrainPoint, 3>& v) {
  const PlanPoint p[3] = {PlanPointOf(v[0]), PlanPointOf(v[1]), PlanPointOf(v[2])};
  for (int k = 0; k < 3; ++k) {
    if (SegmentDistance(p[k], a, b) < kGeomTolerance) return true;
    if (PlanSegmentsMeet(a, b, p[k], p[(k + 1) % 3])) return true;
  }
  // Wholly inside the triangle.
  const int s0 = Orient2d(p[0].X, p[0].Y, p[1].X, p[1].Y, a.X, a.Y);
  const int s1 = Orient2d(p[1].X, p[1].Y, p[2].X, p[2].Y, a.X, a.Y);
  const int s2 = Orient2d(p[2].X, p[2].Y, p[0].X, p[0].Y, a.X, a.Y);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

bool ClassifyTriangles(const TriangleMesh& mesh, const std::vector<PlanPoint>& corners, PercentSpan& progress,
                       ExcavationSite& site) {
  const std::int32_t T = mesh.TriangleCount();
  site.replaced.assign(At(T) + 1, false);
  PlanBox2 box;
  std::vector<PlanBox2> sides(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const PlanPoint& a = corners[k];
    const PlanPoint& b = corners[(k + 1) % corners.size()];
    box.Add(a.X, a.Y);
    sides[k].Add(a.X, a.Y);
    sides[k].Add(b.X, b.Y);
  }
  for (std::int32_t t = 1; t <= T; ++t) {
    if (!progress.Step(t)) return false;
    const std::array<TerrainPoint, 3> v = Corners3(mesh, t);
    PlanBox2 tb;
    for (const TerrainPoint& p : v) tb.Add(p.X, p.Y);
    if (!box.Meets(tb, 0.002)) continue;
    bool meets = false;
    for (std::size_t k = 0; k < corners.size() && !meets; ++k) {
      if (!sides[k].Meets(tb, 0.002)) continue;
      meets = SideMeetsTriangle(corners[k], corners[(k + 1) % corners.size()], v);
    }
    if (meets) {
      site.replaced[At(t)] = true;
      site.crossed.push_back(t);
    } else if (InsideRing(corners, (v[0].X + v[1].X + v[2].X) / 3, (v[0].Y + v[1].Y + v[2].Y) / 3)) {
      site.replaced[At(t)] = true;
    }
  }
  return true;
}

// Plan cells of 0.002 for finding points within 0.001.
struct NearCells {
  static std::int64_t Cell(double v) { return static_cast<std::int64_t>(std::floor(v / 0.002)); }
  static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  }
  void Add(const TerrainPoint& p) { cells[Key(Cell(p.X), Cell(p.Y))].push_back(p); }
  // The point within 0.001 in X and in Y nearest to p, if any.
  const TerrainPoint* Near(const TerrainPoint& p) const {
    const TerrainPoint* best = nullptr;
    double best_d = 0;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const auto it = cells.find(Key(Cell(p.X) + dx, Cell(p.Y) + dy));
        if (it == cells.end()) continue;
        for (const TerrainPoint& q : it->second) {
          if (std::abs(q.X - p.X) >= kGeomTolerance || std::abs(q.Y - p.Y) >= kGeomTolerance) continue;
          const double dd = std::hypot(q.X - p.X, q.Y - p.Y);
          if (best == nullptr || dd < best_d) best = &q, best_d = dd;
        }
      }
    }
    return best;
  }
  std::unordered_map<std::uint64_t, std::vector<TerrainPoint>> cells;
};

// A rim point within 0.001 of a vertex of the triangles it crosses becomes that vertex:
// two vertices that close would be one place with two elevations. Repeats that leaves
// are dropped.
void SnapRimToVertices(std::vector<TerrainPoint>& rim, const TriangleMesh& mesh, const ExcavationSite& site) {
  NearCells vertices;
  for (const std::int32_t t : site.crossed) {
    for (const TerrainPoint& p : Corners3(mesh, t)) vertices.Add(p);
  }
  for (TerrainPoint& r : rim) {
    if (const TerrainPoint* v = vertices.Near(r)) r = TerrainPoint{v->X, v->Y, v->Z, 0};
  }
  std::vector<TerrainPoint> kept;
  for (const TerrainPoint& r : rim) {
    if (!kept.empty() && kept.back().X == r.X && kept.back().Y == r.Y) continue;
    kept.push_back(r);
  }
  while (kept.size() > 1 && kept.back().X == kept.front().X && kept.back().Y == kept.front().Y) kept.pop_back();
  rim = std::move(kept);
}

// Every rim point, and the middle of every piece between two of them (each piece lies
// in one triangle or in none, the rim holding every crossing), stands on the mesh: a pit
// beyond it would have nothing to be dug from.
bool RimOnMesh(const TriangleMesh& mesh, const std::vector<TerrainPoint>& rim) {
  for (std::size_t i = 0; i < rim.size(); ++i) {
    const TerrainPoint& a = rim[i];
    const TerrainPoint& b = rim[(i + 1) % rim.size()];
    if (mesh.TriangleAt(a.X, a.Y) == 0 || mesh.TriangleAt((a.X + b.X) / 2, (a.Y + b.Y) / 2) == 0) return false;
  }
  return true;
}

// The rim index of each corner, in order from the first; false when the rim does not
// run through the corners in order.
bool RimCorners(const std::vector<TerrainPoint>& rim, const std::vector<PlanPoint>& corners,
                std::vector<std::int32_t>& at) {
  auto near = [](const TerrainPoint& r, const PlanPoint& c) {
    return std::abs(r.X - c.X) <= 2 * kGeomTolerance && std::abs(r.Y - c.Y) <= 2 * kGeomTolerance;
  };
  at.clear();
  if (rim.size() < 3 || !near(rim[0], corners[0])) return false;
  at.push_back(0);
  for (std::size_t j = 1; j < rim.size() && at.size() < corners.size(); ++j) {
    if (near(rim[j], corners[at.size()])) at.push_back(static_cast<std::int32_t>(j));
  }
  return at.size() == corners.size();
}

// A point of the floor ring: where it stands, the rim point it stands in from, and
// whether it stands straight in from it (a wall point, or an offset corner whose
// corner's path comes to it without a node).
struct FloorPoint {
  TerrainPoint p;
  std::size_t partner = 0;
  bool straight = false;
};

// The floor of a pit with sloping walls: its ring, the points on the walls where sides
// of the outline vanished on the way in, and the corners' paths down to the floor
// through them, which part the walls side by side.
struct PitFloor {
  std::vector<FloorPoint> ring;
  std::vector<TerrainPoint> nodes;
  std::vector<std::array<TerrainPoint, 2>> paths;
};

// The floor: the outline offset inwards by d, each side carrying the offsets of the rim
// points on it that stay in front of that side all the way in (a point near a corner
// has none: its wall runs to the path from the corner). A wall point where a side
// vanished stands as far between the rim and the floor as it lies in.
PitFloor FloorOf(const std::vector<TerrainPoint>& rim, const std::vector<std::int32_t>& corner_at,
                 const std::vector<PlanPoint>& corners, const RingOffset& offset, double d,
                 const std::vector<double>& floor_z) {
  const std::size_t m = corners.size();
  const std::size_t N = rim.size();
  PitFloor floor;
  if (offset.ring.empty()) return floor;
  std::vector<TerrainPoint> at;  // by path point number: corners, floor corners, nodes
  for (std::size_t k = 0; k < m; ++k) at.push_back(rim[At(corner_at[k])]);
  std::vector<bool> direct(offset.ring.size(), false);
  for (const auto& [a, b] : offset.paths) {
    if (a >= 0 && At(a) < m && At(b) >= m && At(b) - m < direct.size()) direct[At(b) - m] = true;
  }
  for (std::size_t i = 0; i < offset.ring.size(); ++i) {
    const std::size_t partner = At(corner_at[At(offset.from[i])]);
    const PlanPoint& M0 = offset.ring[i];
    at.push_back(TerrainPoint{M0.X, M0.Y, floor_z[partner], 0});
    floor.ring.push_back({at.back(), partner, direct[i]});
    const std::int32_t k = offset.side[i];
    const PlanPoint& a = corners[At(k)];
    const PlanPoint& b = corners[(At(k) + 1) % m];
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    const PlanPoint e{(b.X - a.X) / len, (b.Y - a.Y) / len};
    const PlanPoint n{-e.Y, e.X};
    const std::size_t c0 = At(corner_at[At(k)]);
    const std::size_t c1 = At(k) + 1 < m ? At(corner_at[At(k) + 1]) : N;
    const auto& [lo, hi] = offset.reach[At(k)];
    for (std::size_t j = c0 + 1; j < c1; ++j) {
      const double u = (rim[j].X - a.X) * e.X + (rim[j].Y - a.Y) * e.Y;
      if (!(u > lo + kGeomTolerance && u < hi - kGeomTolerance)) continue;
      floor.ring.push_back({TerrainPoint{rim[j].X + d * n.X, rim[j].Y + d * n.Y, floor_z[j], 0}, j, true});
    }
  }
  for (std::size_t j = 0; j < offset.nodes.size(); ++j) {
    const std::size_t p = At(corner_at[At(offset.node_from[j])]);
    const double z = rim[p].Z + (floor_z[p] - rim[p].Z) * (offset.node_depth[j] / d);
    floor.nodes.push_back(TerrainPoint{offset.nodes[j].X, offset.nodes[j].Y, z, 0});
    at.push_back(floor.nodes.back());
  }
  for (const auto& [a, b] : offset.paths) floor.paths.push_back({at[At(a)], at[At(b)]});
  return floor;
}

// Crossed triangles by plan cells, for finding the one that holds a point.
class CrossedCells {
 public:
  CrossedCells(const TriangleMesh& mesh, const std::vector<std::int32_t>& crossed) {
    PlanBox2 all;
    for (const std::int32_t t : crossed) {
      tris_.push_back({t, Corners3(mesh, t)});
      for (const TerrainPoint& p : tris_.back().v) all.Add(p.X, p.Y);
    }
    if (tris_.empty()) return;
    x0_ = all.x0, y0_ = all.y0;
    const double w = std::max(all.x1 - all.x0, 1e-9), h = std::max(all.y1 - all.y0, 1e-9);
    cell_ = std::sqrt(w * h / static_cast<double>(tris_.size())) + 1e-9;
    nx_ = std::min<std::int64_t>(static_cast<std::int64_t>(w / cell_) + 1, 4096);
    ny_ = std::min<std::int64_t>(static_cast<std::int64_t>(h / cell_) + 1, 4096);
    cells_.resize(At(nx_ * ny_));
    for (std::size_t i = 0; i < tris_.size(); ++i) {
      PlanBox2 b;
      for (const TerrainPoint& p : tris_[i].v) b.Add(p.X, p.Y);
      for (std::int64_t cy = Cy(b.y0); cy <= Cy(b.y1); ++cy) {
        for (std::int64_t cx = Cx(b.x0); cx <= Cx(b.x1); ++cx) cells_[At(cy * nx_ + cx)].push_back(i);
      }
    }
  }
  // The crossed triangle whose closed plan area holds (x, y); 0 when none.
  std::int32_t At2(double x, double y) const {
    if (tris_.empty()) return 0;
    const std::int64_t cx = Cx(x), cy = Cy(y);
    for (const std::size_t i : cells_[At(cy * nx_ + cx)]) {
      const auto& v = tris_[i].v;
      const int s0 = Orient2d(v[0].X, v[0].Y, v[1].X, v[1].Y, x, y);
      const int s1 = Orient2d(v[1].X, v[1].Y, v[2].X, v[2].Y, x, y);
      const int s2 = Orient2d(v[2].X, v[2].Y, v[0].X, v[0].Y, x, y);
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return tris_[i].t;
    }
    return 0;
  }

 private:
  struct Tri {
    std::int32_t t;
    std::array<TerrainPoint, 3> v;
  };
  std::int64_t Cx(double x) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - x0_) / cell_)), 0, nx_ - 1);
  }
  std::int64_t Cy(double y) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - y0_) / cell_)), 0, ny_ - 1);
  }
  std::vector<Tri> tris_;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  std::int64_t nx_ = 1, ny_ = 1;
  std::vector<std::vector<std::size_t>> cells_;
};

double SpaceLength2(const TerrainPoint& a, const TerrainPoint& b) {
  return (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y) + (b.Z - a.Z) * (b.Z - a.Z);
}

// One plan triangulation of the place the excavation changes: the parts of the crossed
// triangles outside the rim, with every side of those triangles kept as an edge (so
// each new triangle lies in one old one and on its plane: the ground outside the
// outline is the same surface), and the pit inside the rim. Sloping walls run from the
// rim to the floor ring, each side's band closed by the paths from the corners to the
// offset corners; vertical walls (no floor ring) stand on the rim, and the floor is
// then the rim's triangles at floor height. One triangulation cannot fold, and slivers
// along near-straight rings stay where it put them.
cExitCodes TriangulateSite(const TriangleMesh& mesh, const ExcavationSite& site, const std::vector<TerrainPoint>& rim,
                           const PitFloor& pit, const std::vector<double>& floor_z, std::vector<NewTriangle>& made) {
  const std::vector<FloorPoint>& floor = pit.ring;
  // Points by exact plan position: the rim first (its ids are its indexes), then the
  // floor ring, then the crossed triangles' corners.
  struct KeyHash {
    std::size_t operator()(const std::pair<double, double>& k) const {
      return std::hash<double>()(k.first) * 31 + std::hash<double>()(k.second);
    }
  };
  std::unordered_map<std::pair<double, double>, std::int32_t, KeyHash> ids;
  std::vector<TerrainPoint> pts;
  auto id_of = [&](const TerrainPoint& p) {
    const auto [it, fresh] = ids.emplace(std::pair{p.X, p.Y}, static_cast<std::int32_t>(pts.size()));
    if (fresh) pts.push_back(TerrainPoint{p.X, p.Y, p.Z, 0});
    return it->second;
  };
  for (const TerrainPoint& r : rim) id_of(r);
  for (const FloorPoint& f : floor) id_of(f.p);
  for (const TerrainPoint& p : pit.nodes) id_of(p);
  const std::size_t own_ids = pts.size();
  if (own_ids != rim.size() + floor.size() + pit.nodes.size()) return ecWrongPolygon;  // a floor point on the rim

  auto constraints = std::make_shared<base::Collection>();
  auto add_path = [&](const TerrainPoint& a, const TerrainPoint& b) {
    auto line = std::make_shared<PointList>();
    line->Model = csPath;
    line->AddVertex(a.X, a.Y, a.Z, 0);
    line->AddVertex(b.X, b.Y, b.Z, 0);
    constraints->Add(Variant(line));
  };
  auto add_ring = [&](auto first, auto last, auto point) {
    auto ring = std::make_shared<PointList>();
    ring->Model = csPath;
    for (auto it = first; it != last; ++it) {
      ring->AddVertex(point(*it).X, point(*it).Y, point(*it).Z, 0);
    }
    ring->AddVertex(point(*first).X, point(*first).Y, point(*first).Z, 0);
    constraints->Add(Variant(ring));
  };
  add_ring(rim.begin(), rim.end(), [](const TerrainPoint& p) -> const TerrainPoint& { return p; });
  if (!floor.empty()) {
    add_ring(floor.begin(), floor.end(), [](const FloorPoint& f) -> const TerrainPoint& { return f.p; });
    for (const auto& [a, b] : pit.paths) add_path(a, b);
    // A wall quad between two rim points in a row and the floor points straight in from
    // them is a rectangle or an isosceles trapezoid: its corners lie on one circle, and
    // the triangulation's pick of a diagonal went by rounding, so by where the pit lay.
    // The wall bends along the shorter diagonal in space, the one from the rim point
    // first in the ring's order when the two are as long.
    // On a noisy outline a path from a node may cross such a quad: its diagonal would
    // meet the path (or bend through a path's end within a millimetre of it) and the
    // triangulation fail, so it is left to the triangulation.
    std::vector<PlanBox> path_boxes(1);
    for (const auto& [a, b] : pit.paths) {
      path_boxes.push_back({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)});
    }
    const BoxPairs path_index(path_boxes);
    std::vector<std::int32_t> near_paths;
    auto clear_of_paths = [&](const TerrainPoint& a, const TerrainPoint& b) {
      const double g = 2 * kGeomTolerance;
      path_index.Candidates(PlanBox{std::min(a.X, b.X) - g, std::min(a.Y, b.Y) - g, std::max(a.X, b.X) + g, std::max(a.Y, b.Y) + g},
                            near_paths);
      auto same = [](const TerrainPoint& p, const TerrainPoint& q) { return p.X == q.X && p.Y == q.Y; };
      for (const std::int32_t j : near_paths) {
        const auto& [p, q] = pit.paths[At(j - 1)];
        const bool shared = same(p, a) || same(p, b) || same(q, a) || same(q, b);
        if (!shared && PlanSegmentsMeet(PlanPointOf(a), PlanPointOf(b), PlanPointOf(p), PlanPointOf(q))) return false;
        for (const TerrainPoint* e : {&p, &q}) {
          if (!same(*e, a) && !same(*e, b) && SegmentMeetsSquare(*e, a, b, kGeomTolerance)) return false;
        }
      }
      return true;
    };
    for (std::size_t i = 0; i < floor.size(); ++i) {
      const FloorPoint& f0 = floor[i];
      const FloorPoint& f1 = floor[(i + 1) % floor.size()];
      if (!f0.straight || !f1.straight || f1.partner != (f0.partner + 1) % rim.size()) continue;
      const TerrainPoint& r0 = rim[f0.partner];
      const TerrainPoint& r1 = rim[f1.partner];
      const double rising = SpaceLength2(r0, f1.p), falling = SpaceLength2(r1, f0.p);
      const bool fall = falling < rising - 1e-6 * (rising + falling);
      const TerrainPoint& from = fall ? r1 : r0;
      const TerrainPoint& to = fall ? f0.p : f1.p;
      if (clear_of_paths(from, to)) add_path(from, to);
    }
  }

  // Rim points by X, to find those on a side of a crossed triangle.
  std::vector<std::size_t> by_x(rim.size());
  for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) { return rim[a].X < rim[b].X; });
  std::set<std::pair<std::int32_t, std::int32_t>> done;
  for (const std::int32_t t : site.crossed) {
    const std::array<TerrainPoint, 3> v = Corners3(mesh, t);
    for (int k = 0; k < 3; ++k) {
      const TerrainPoint& A = v[At(k)];
      const TerrainPoint& B = v[At((k + 1) % 3)];
      const std::int32_t ia = id_of(A), ib = id_of(B);
      if (!done.insert({std::min(ia, ib), std::max(ia, ib)}).second) continue;
      // The rim points on this side, in order from A; the pieces outside the rim stay.
      std::vector<std::pair<double, const TerrainPoint*>> on;
      const double lo = std::min(A.X, B.X) - kGeomTolerance, hi = std::max(A.X, B.X) + kGeomTolerance;
      auto first = std::lower_bound(by_x.begin(), by_x.end(), lo, [&](std::size_t i, double x) { return rim[i].X < x; });
      const double ll = (B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y);
      for (auto it = first; it != by_x.end() && rim[*it].X <= hi; ++it) {
        const TerrainPoint& r = rim[*it];
        if ((r.X == A.X && r.Y == A.Y) || (r.X == B.X && r.Y == B.Y)) continue;
        if (!SegmentMeetsSquare(r, A, B, kGeomTolerance)) continue;
        const double u = ll > 0 ? ((r.X - A.X) * (B.X - A.X) + (r.Y - A.Y) * (B.Y - A.Y)) / ll : 0;
        if (u <= 0 || u >= 1) continue;
        on.push_back({u, &r});
      }
      std::sort(on.begin(), on.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
      const TerrainPoint* prev = &A;
      for (std::size_t i = 0; i <= on.size(); ++i) {
        const TerrainPoint* next = i < on.size() ? on[i].second : &B;
        if (!InsideRing(rim, (prev->X + next->X) / 2, (prev->Y + next->Y) / 2)) add_path(*prev, *next);
        prev = next;
      }
    }
  }

  // The corners of crossed triangles inside the rim go with the ground they stood on.
  PointList all;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TerrainPoint& p = pts[i];
    if (i >= own_ids && InsideRing(rim, p.X, p.Y)) continue;
    all.AddVertex(p.X, p.Y, p.Z, static_cast<double>(i + 1));
  }
  Triangulator tri;
  tri.Initialise(all, constraints.get());
  const std::unique_ptr<TriangleMesh> plan = tri.GetTriangleMesh();
  if (site_triangulation_fault_for_tests != ecNoErrors) tri.LastErrorCode = site_triangulation_fault_for_tests;
  // A triangulation that could not keep its edges (an outline corner within about a
  // millimetre of a triangle's side, whose crossing the section merged into the corner)
  // would fold the TIN: refused.
  if (!plan || tri.LastErrorCode != ecNoErrors) {
    return tri.LastErrorCode != ecNoErrors ? tri.LastErrorCode : ecGeneralFailure;
  }
  std::vector<std::array<std::size_t, 3>> tris;
  std::vector<bool> in_pit;
  for (std::int32_t t = 1; t <= plan->TriangleCount(); ++t) {
    std::array<std::size_t, 3> id{};
    std::int32_t idx[3];
    plan->GetTriangleIndexes(t, idx[0], idx[1], idx[2]);
    // Back to the exact points given, by the numbers they carried.
    for (int k = 0; k < 3; ++k) {
      double x = 0, y = 0, z = 0, carried = 0;
      plan->GetPoint(idx[k], x, y, z, &carried);
      const auto i = static_cast<std::int64_t>(std::llround(carried)) - 1;
      if (i < 0 || i >= static_cast<std::int64_t>(pts.size())) return ecGeneralFailure;
      id[At(k)] = At(i);
    }
    tris.push_back(id);
    const std::array<TerrainPoint, 3> v{pts[id[0]], pts[id[1]], pts[id[2]]};
    in_pit.push_back(InsideRing(rim, (v[0].X + v[1].X + v[2].X) / 3, (v[0].Y + v[1].Y + v[2].Y) / 3));
  }
  const CrossedCells cells(mesh, site.crossed);
  for (std::size_t t = 0; t < tris.size(); ++t) {
    const std::array<std::size_t, 3>& id = tris[t];
    std::array<TerrainPoint, 3> v{pts[id[0]], pts[id[1]], pts[id[2]]};
    const double cx = (v[0].X + v[1].X + v[2].X) / 3, cy = (v[0].Y + v[1].Y + v[2].Y) / 3;
    if (in_pit[t]) {
      if (floor.empty()) {
        for (int k = 0; k < 3; ++k) {
          if (id[At(k)] < rim.size()) v[At(k)].Z = floor_z[id[At(k)]];
        }
      }
      made.push_back(Clockwise(v[0], v[1], v[2], kPitGroup, 0));
      continue;
    }
    const std::int32_t owner = cells.At2(cx, cy);
    if (owner != 0) made.push_back(Clockwise(v[0], v[1], v[2], mesh.Group(owner), mesh.Color(owner)));
  }
  if (floor.empty()) {
    // Vertical walls: each side of the rim down to the floor below it.
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const std::size_t j = (i + 1) % rim.size();
      TerrainPoint fi = rim[i], fj = rim[j];
      fi.Z = floor_z[i];
      fj.Z = floor_z[j];
      made.push_back({{rim[i], rim[j], fj}, kPitGroup, 0});
      made.push_back({{rim[i], fj, fi}, kPitGroup, 0});
    }
  }
  return ecNoErrors;
}

}  // namespace

std::unique_ptr<TriangleMesh> TriangleMesh::Excavation(PointList* path, double Height,
                                                       base::CollectionPtr* pCon, std::int32_t Mode,
                                                       double Shrink) {
  // The ground outside the outline is this mesh as it stands, breaklines and all: the
  // caller's constraints have nothing left to shape and are not read.
  (void)pCon;
  last_error_code_ = ecNoErrors;
  if (path == nullptr || (path->Model != tdPolygon && path->Model != tdPolyline)) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  CloseExcavationOutline(*path);
  const std::vector<TerrainPoint> P = PointsOf(*path);
  // The bar moves through the passes over every triangle and the site's triangulation;
  // Esc stops the dig with nothing made.
  auto stopped = [this] {
    last_error_code_ = ecInterruptByUser;
    return nullptr;
  };
  const auto triangle_count = static_cast<std::int64_t>(TriangleCount());
  PercentSpan gathering(0, 30, triangle_count);
  if (!gathering.Report(0)) return stopped();
  // Point queries along the outline (its section, the rim's checks) go to the triangles
  // near it, in their order: one that can answer a query there has its box, grown as
  // the point index grows it, meet the outline's box, so the answers are the whole
  // mesh's, without an index of every triangle, which cost most of a cold excavation.
  TriangleMesh near;
  {
    PlanBox2 box;
    for (std::size_t i = 1; i < P.size(); ++i) box.Add(P[i].X, P[i].Y);
    const MeshTriangleReader tris = triangles_.reader();
    for (std::size_t t = 1; t < tris.size(); ++t) {
      if (!gathering.Step(static_cast<std::int64_t>(t))) return stopped();
      const MeshTriangle m = tris[t];
      PlanBox2 tb;
      bool finite = true;
      for (const TerrainPoint* v : {&m.V1, &m.V2, &m.V3}) {
        finite = finite && std::isfinite(v->X) && std::isfinite(v->Y);
        tb.Add(v->X, v->Y);
      }
      // Twice the index's growth, and every triangle that no box can hold.
      if (!finite || box.Meets(tb, 0.004 + 0.002 * ((tb.x1 - tb.x0) + (tb.y1 - tb.y0)))) near.triangles_.push_back(m);
    }
  }
  const std::unique_ptr<PointList> section = near.GetCrossSection(path, true);
  if (section->Count() == 0) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  std::vector<PlanPoint> outline;
  for (std::size_t i = 1; i < P.size(); ++i) outline.push_back({P[i].X, P[i].Y});
  bool reversed = false;
  const std::vector<PlanPoint> corners = RingCorners(outline, &reversed);
  // Below twice the merge tolerance the floor ring would fall on the rim: the least
  // slope a wall takes. A command that weighed the offset first finds it kept.
  const double d = PitInset(Shrink);
  const RingOffset offset = OffsetRing(corners, d);
  if (corners.empty() || offset.ring.empty()) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }

  // The rim: the section, counterclockwise, from the first corner.
  std::vector<TerrainPoint> rim;
  for (std::int32_t i = 1; i <= section->Count(); ++i) {
    TerrainPoint p;
    section->GetPoint(i, p.X, p.Y, p.Z);
    rim.push_back(p);
  }
  if (reversed) std::reverse(rim.begin() + 1, rim.end());
  // The triangles the outline meets, and those wholly inside it.
  ExcavationSite site;
  PercentSpan sorting(30, 50, triangle_count);
  if (!sorting.Report(0) || !ClassifyTriangles(*this, corners, sorting, site)) return stopped();
  SnapRimToVertices(rim, *this, site);
  std::vector<std::int32_t> corner_at;  // rim index of each corner
  if (!RimOnMesh(near, rim) || !RimCorners(rim, corners, corner_at)) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }

  // Floor heights come from the rim point each floor point stands in from.
  std::vector<TerrainPoint> base(rim.size() + 1);
  for (std::size_t i = 0; i < rim.size(); ++i) base[i + 1] = rim[i];
  if (Mode == 2) {
    // The heights along the boundary as given; the rim runs its way round.
    PathHeights(base, static_cast<std::int32_t>(rim.size()), P, path->Count(), false);
  }
  std::vector<double> floor_z(rim.size());
  for (std::size_t i = 0; i < rim.size(); ++i) floor_z[i] = FloorZ(base[i + 1], Mode, Height);

  PitFloor floor;
  if (d > 0) {
    floor = FloorOf(rim, corner_at, corners, offset, d, floor_z);
    if (floor.ring.empty()) {
      last_error_code_ = ecWrongPolygon;
      return nullptr;
    }
  }
  std::vector<NewTriangle> made;
  const cExitCodes code = TriangulateSite(*this, site, rim, floor, floor_z, made);
  if (code != ecNoErrors) {
    last_error_code_ = code;
    return nullptr;
  }
  PercentSpan making(95, 100, 1);
  if (!making.Report(0)) return stopped();

  auto result = std::make_unique<TriangleMesh>();
  result->triangles_ = triangles_;
  result->triangles_.ClearSelection();
  result->triangles_.erase_marked(site.replaced);
  result->triangles_.reserve(result->triangles_.size() + made.size());
  for (const NewTriangle& n : made) {
    MeshTriangle t;
    TerrainPoint* v[3] = {&t.V1, &t.V2, &t.V3};
    for (int k = 0; k < 3; ++k) {
      const TerrainPoint& s = n.v[k];
      result->triangles_.AppendPoint(TerrainPoint{s.X, s.Y, s.Z, static_cast<double>(result->PointCount() + 1)});
      *v[k] = TerrainPoint{s.X, s.Y, s.Z, static_cast<double>(result->PointCount())};
    }
    t.Color = n.color;
    t.Group = n.group;
    result->triangles_.push_back(t);
  }
  result->group_count_ = group_count_;
  result->Reindex();
  CurrentStatus().SendEvents(100);
  if (TakeCancel()) return stopped();
  return result;
}

void CloseExcavationOutline(PointList& outline) {
  CloseOutlineRing(outline);
  CloseWhereClicked(outline);
}

std::unique_ptr<TriangleMesh> TriangleMesh::Excavation2(PointList* path, double Height,
                                                        base::CollectionPtr* pCon, std::int32_t Mode,
                                                        double Shrink) {
  last_error_code_ = ecNoErrors;
  if (path == nullptr || (path->Model != tdPolygon && path->Model != tdPolyline)) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  CloseOutlineRing(*path);

  // The points outside the boundary, in order; only those in its box need the test.
  PointList all;
  {
    Extents box;
    ResetBounds(box);
    for (std::int32_t i = 1; i <= path->Count(); ++i) {
      TerrainPoint p;
      path->GetPoint(i, p.X, p.Y, p.Z);
      ExtendBounds(box, p);
    }
    // Beyond the on-the-outline tolerance of the point test, with room for rounding.
    const double margin = 0.01 + 1e-9 * (std::abs(box.Min.X) + std::abs(box.Max.X) +
                                         std::abs(box.Min.Y) + std::abs(box.Max.Y));
    for (std::size_t i = 1; i < points().size(); ++i) {
      const TerrainPoint& p = points()[i];
      const bool nearBox = p.X >= box.Min.X - margin && p.X <= box.Max.X + margin &&
                           p.Y >= box.Min.Y - margin && p.Y <= box.Max.Y + margin;
      if (nearBox && path->IsPointInside(p.X, p.Y)) continue;
      all.AddVertex(p.X, p.Y, p.Z, 0);
    }
  }

  std::unique_ptr<PointList> section = GetCrossSection(path, true);
  if (section->Count() == 0) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  {
    TerrainPoint first;
    section->GetPoint(1, first.X, first.Y, first.Z);
    section->AddVertex(first.X, first.Y, first.Z, 0);
  }
  const std::int32_t N = section->Count();
  std::vector<TerrainPoint> B = PointsOf(*section);
  if (Mode == 2) PathHeights(B, N, PointsOf(*path), path->Count(), true);
  if (Shrink != 0) ShrinkPolygon(B, N, Shrink);

  auto floor = std::make_shared<PointList>();
  for (std::int32_t i = 1; i <= N; ++i) floor->AddVertex(B[At(i)].X, B[At(i)].Y, FloorZ(B[At(i)], Mode, Height), 0);
  floor->Model = csPath;
  std::shared_ptr<PointList> rim(section.release());
  rim->Model = csPath;
  auto constraints = std::make_shared<base::Collection>();
  constraints->Add(Variant(floor));
  constraints->Add(Variant(rim));

  Triangulator tri;
  tri.Initialise(all, constraints.get());
  std::unique_ptr<TriangleMesh> result = tri.GetTriangleMesh();
  last_error_code_ = tri.LastErrorCode;
  if (last_error_code_ == ecNoErrors && pCon != nullptr) *pCon = constraints;
  return result;
}

std::unique_ptr<TriangleMesh> TriangleMesh::Extrude(std::int32_t Mode, double Height,
                                                    const PointList* ConstrainPerimeter,
                                                    std::int32_t Copies) {
  // Another mode would name lower vertices that do not exist.
  if (Mode != 0 && Mode != 1) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  const std::shared_ptr<PointList> per = Perimeter(*this, ConstrainPerimeter);
  const std::int32_t N = per ? per->Count() : 0;
  if (N < 2) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  const std::vector<TerrainPoint> P = PointsOf(*per);

  std::unique_ptr<TriangleMesh> floor;
  if (Mode == 1) {
    floor = Clone();
    floor->Translate(0, 0, -Height * Copies);
    for (std::int32_t t = 1; t <= floor->TriangleCount(); ++t) floor->InvertTriangleOrientation(t);
  }
  SolidMesh solid;
  for (std::int32_t i = 1; i <= N; ++i) {
    const TerrainPoint& p = P[At(i)];
    solid.AddVertex(p.X, p.Y, Mode == 0 ? Height : p.Z - Height);
  }
  for (std::int32_t i = 1; i <= N; ++i) solid.AddVertex(P[At(i)].X, P[At(i)].Y, P[At(i)].Z);
  if (Mode == 0) {
    std::vector<std::int32_t> base(At(N));
    for (std::int32_t i = 1; i <= N; ++i) base[At(i - 1)] = i;
    AddFace(solid, base);
  }
  for (std::int32_t i = 1; i <= N - 1; ++i) AddFace(solid, {i, N + i, N + i + 1, i + 1});
  AddFace(solid, {N, 2 * N, N + 1, 1});

  std::unique_ptr<TriangleMesh> result = Clone();
  const std::unique_ptr<TriangleMesh> walls = solid.GetTriangleMesh();
  if (!walls) {
    last_error_code_ = solid.LastErrorCode;
    return nullptr;
  }
  for (std::int32_t k = 1; k <= Copies; ++k) {
    const std::unique_ptr<TriangleMesh> ring = walls->Clone();
    ring->Translate(0, 0, -(k - 1) * Height);
    MergeAsGroup(*result, *ring);
  }
  if (floor) MergeAsGroup(*result, *floor);
  result->Reindex();
  return result;
}

std::unique_ptr<TriangleMesh> TriangleMesh::ExtrudeOnMesh(double zMean, const TriangleMesh* DownMesh,
                                                          const PointList* ConstrainPerimeter) {
  const std::shared_ptr<PointList> per = Perimeter(*this, ConstrainPerimeter);
  const std::int32_t N = per ? per->Count() : 0;
  if (N < 2 || DownMesh == nullptr) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  const std::vector<TerrainPoint> P = PointsOf(*per);
  SolidMesh solid;
  for (int pass = 0; pass < 2; ++pass) {
    const TriangleMesh& m = pass == 0 ? *this : *DownMesh;
    for (std::int32_t i = 1; i <= N; ++i) {
      double z = m.InterpolateZ(P[At(i)].X, P[At(i)].Y, 0);
      if (z == 0) z = zMean;
      solid.AddVertex(P[At(i)].X, P[At(i)].Y, z);
    }
  }
  for (std::int32_t i = 1; i <= N - 1; ++i) AddFace(solid, {i, N + i, N + i + 1, i + 1});
  std::unique_ptr<TriangleMesh> result = solid.GetTriangleMesh();
  if (solid.LastErrorCode != ecNoErrors) {
    last_error_code_ = solid.LastErrorCode;
    return nullptr;
  }
  result->Reindex();
  return result;
}

}  // namespace mdv::terrain
