// Voronoi diagram dual to the TIN: one cell per vertex, whose corners are the
// circumcentres of the triangles around it, chained from the first edge of its fan.
//
// The plain reading pairs every edge record with every other; here records are grouped
// by their two vertices (a counting sort by the lower one), and each record
// still takes the first unpaired record of another triangle in its group, in record
// order, as its partner. Cells are chained through a hash of segment starts when long.
//
// A triangle without plan area has no circumcentre (its centre lies at infinity): it
// gives no point, and the cell segments to or from it are left out, so the cells
// around it stay open instead of running to an unrelated centre.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "terrain/analysis/segment_chain_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

std::size_t At(std::int64_t i) { return static_cast<std::size_t>(i); }

struct EdgeRecord {
  std::int32_t v1, v2, owner;
  bool paired;
  std::int32_t neighbour;
};

// Circumcentre of the plan triangle; false when it has no plan area.
bool Circumcentre(const MeshTriangle& t, double& cx, double& cy) {
  const double x1 = t.V1.X, y1 = t.V1.Y, x2 = t.V2.X, y2 = t.V2.Y, x3 = t.V3.X, y3 = t.V3.Y;
  const double a = x1 - x2, b = y1 - y2, c = x2 - x3, e = y2 - y3;
  const double D = 2 * (a * e - b * c);
  if (D == 0 || !std::isfinite(D)) return false;
  const double s12 = x1 * x1 - x2 * x2 + y1 * y1 - y2 * y2;
  const double s23 = x2 * x2 - x3 * x3 + y2 * y2 - y3 * y3;
  cx = (s12 * e - s23 * b) / D;
  cy = (s23 * a - s12 * c) / D;
  return true;
}

// A vertex number read from T, rounded half to even; 0 when it names no point (not a
// number, or beyond the whole numbers a Long holds).
std::int32_t VertexOf(double t) {
  if (!(std::abs(t) < 2147483647.0)) return 0;
  return base::CLng(t);
}

// Pairs the records of one group (same two vertices, ascending record numbers) as the
// plain loop does: each unpaired record, in order, with the first unpaired record of
// another triangle.
void PairGroup(std::vector<EdgeRecord>& e, const std::uint32_t* g, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    EdgeRecord& r = e[g[i]];
    if (r.paired) continue;
    for (std::size_t j = 0; j < n; ++j) {
      EdgeRecord& m = e[g[j]];
      if (m.paired || m.owner == r.owner) continue;
      r.neighbour = m.owner, m.neighbour = r.owner;
      r.paired = m.paired = true;
      break;
    }
  }
}

// Groups the records by their two vertices: a counting sort by the lower vertex
// (stable, so record order holds within a bucket), then each small bucket ordered by
// the higher one; vertex numbers outside 0..np go through a plain sort.
void PairEdges(std::vector<EdgeRecord>& e, std::int32_t np) {
  const std::size_t n = e.size();
  auto lo = [&](std::size_t k) { return std::min(e[k].v1, e[k].v2); };
  auto hi = [&](std::size_t k) { return std::max(e[k].v1, e[k].v2); };
  std::vector<std::uint32_t> start(static_cast<std::size_t>(np) + 2, 0);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> odd;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t a = lo(k), b = hi(k);
    if (a >= 0 && b <= np) {
      ++start[static_cast<std::size_t>(a) + 1];
    } else {
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
                                static_cast<std::uint32_t>(b);
      odd.emplace_back(key, static_cast<std::uint32_t>(k));
    }
  }
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  std::vector<std::uint32_t> order(start.back());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t a = lo(k), b = hi(k);
      if (a >= 0 && b <= np) order[fill[static_cast<std::size_t>(a)]++] = static_cast<std::uint32_t>(k);
    }
  }
  for (std::size_t v = 0; v + 1 < start.size(); ++v) {
    std::uint32_t* b = order.data() + start[v];
    std::uint32_t* end = order.data() + start[v + 1];
    // Insertion sort by the higher vertex keeps record order among equals.
    for (std::uint32_t* p = b + 1; p < end; ++p) {
      const std::uint32_t x = *p;
      std::uint32_t* q = p;
      while (q > b && hi(q[-1]) > hi(x)) *q = q[-1], --q;
      *q = x;
    }
    for (std::uint32_t* g = b; g < end;) {
      std::uint32_t* h = g + 1;
      while (h < end && hi(*h) == hi(*g)) ++h;
      PairGroup(e, g, static_cast<std::size_t>(h - g));
      g = h;
    }
  }
  std::sort(odd.begin(), odd.end());
  std::vector<std::uint32_t> group;
  for (std::size_t g = 0; g < odd.size();) {
    std::size_t h = g + 1;
    while (h < odd.size() && odd[h].first == odd[g].first) ++h;
    group.clear();
    for (std::size_t k = g; k < h; ++k) group.push_back(odd[k].second);
    PairGroup(e, group.data(), group.size());
    g = h;
  }
}

}  // namespace

base::CollectionPtr TriangleMesh::VoronoiDiagram(std::int32_t ReturnAs) {
  auto result = std::make_shared<base::Collection>();
  const std::int32_t nt = TriangleCount();
  const std::int32_t np = PointCount();
  const MeshTriangleTable& tris = std::as_const(triangles_);

  std::vector<TerrainPoint> centres(At(nt) + 1);
  std::vector<bool> has_centre(At(nt) + 1, false);
  for (std::int32_t i = 1; i <= nt; ++i) {
    double cx = 0, cy = 0;
    if (Circumcentre(tris[At(i)], cx, cy)) {
      centres[At(i)] = {cx, cy, 0, static_cast<double>(i)};
      has_centre[At(i)] = true;
    }
  }

  if (ReturnAs == tdPoint) {
    auto list = std::make_shared<PointList>();
    list->Model = tdPoint;
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (has_centre[At(i)]) list->AddVertex(centres[At(i)].X, centres[At(i)].Y, 0, i);
    }
    result->Add(base::Variant(std::move(list)));
    return result;
  }

  std::vector<EdgeRecord> edges;
  edges.reserve(3 * At(nt));
  for (std::int32_t i = 1; i <= nt; ++i) {
    const MeshTriangle t = tris[At(i)];
    const std::int32_t a = VertexOf(t.V1.T), b = VertexOf(t.V2.T), c = VertexOf(t.V3.T);
    edges.push_back({a, b, i, false, 0});
    edges.push_back({b, c, i, false, 0});
    edges.push_back({c, a, i, false, 0});
  }
  PairEdges(edges, np);

  // Fans: the records starting at each vertex 1..PointCount, in record order.
  std::vector<std::int64_t> fan_start(At(np) + 2, 0);
  for (const EdgeRecord& r : edges) {
    if (r.v1 >= 1 && r.v1 <= np) ++fan_start[At(r.v1) + 1];
  }
  for (std::int32_t v = 1; v <= np + 1; ++v) fan_start[At(v)] += fan_start[At(v) - 1];
  std::vector<std::uint32_t> fan(At(fan_start[At(np) + 1]));
  {
    std::vector<std::int64_t> fill(fan_start.begin(), fan_start.end() - 1);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      const std::int32_t v = edges[k].v1;
      if (v >= 1 && v <= np) fan[At(fill[At(v)]++)] = static_cast<std::uint32_t>(k);
    }
  }

  std::vector<ChainSegment> segs;
  for (std::int32_t v = 1; v <= np; ++v) {
    segs.clear();
    for (std::int64_t k = fan_start[At(v)]; k < fan_start[At(v) + 1]; ++k) {
      const EdgeRecord& r = edges[fan[At(k)]];
      if (r.neighbour == 0 || !has_centre[At(r.owner)] || !has_centre[At(r.neighbour)]) continue;
      segs.push_back({centres[At(r.owner)], centres[At(r.neighbour)]});
    }
    if (segs.size() < 2) continue;
    auto list = std::make_shared<PointList>();
    list->Model = static_cast<cEnumModel>(ReturnAs);
    list->Tag = base::Variant(v);
    for (const TerrainPoint& p : ChainFromFirst(segs)) list->AddVertex(p.X, p.Y, p.Z);
    result->Add(base::Variant(std::move(list)));
  }
  return result;
}

}  // namespace mdv::terrain
