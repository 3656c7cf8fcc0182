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

// Circumcentre of the plan triangle; false when it has no plan area. Worked relative
// to the first vertex: squaring survey coordinates (x near 5e6) would cancel away
// centimetres, while the differences of nearby coordinates are exact.
bool Circumcentre(const MeshTriangle& t, double& cx, double& cy) {
  const double bx = t.V2.X - t.V1.X, by = t.V2.Y - t.V1.Y;
  const double qx = t.V3.X - t.V1.X, qy = t.V3.Y - t.V1.Y;
  const double D = 2 * (bx * qy - by * qx);
  if (D == 0 || !std::isfinite(D)) return false;
  const double b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
  cx = t.V1.X + (qy * b2 - by * q2) / D;
  cy = t.V1.Y + (bx * q2 - qx * b2) / D;
  return true;
}

// A vertex number read from T, rounded half to even; 0 when it names no point (not a
// number, or beyond the whole numbers a Long holds).
std::int32_t VertexOf(double t) {
  if (!(std::abs(t) < 2147483647.0)) return 0;
  return base::CLng(t);
}

// The edge records: record r = 3 (i - 1) + k is edge k of triangle i, from corner k to
// corner k + 1 (V1-V2, V2-V3, V3-V1). They live as the corners' vertex numbers alone;
// a record's partner is the owner of the record it pairs with, 0 while unpaired (a
// triangle number is never 0).
struct EdgeRecords {
  std::vector<std::int32_t> corner;  // 3 per triangle
  std::vector<std::int32_t> partner;  // 3 per triangle
  std::int32_t First(std::size_t r) const { return corner[r]; }
  std::int32_t Second(std::size_t r) const { return corner[r % 3 == 2 ? r - 2 : r + 1]; }
  static std::int32_t Owner(std::size_t r) { return static_cast<std::int32_t>(r / 3) + 1; }
  std::int32_t Lo(std::size_t r) const { return std::min(First(r), Second(r)); }
  std::int32_t Hi(std::size_t r) const { return std::max(First(r), Second(r)); }
};

// A segment of a cell: the centres of the triangles on the two sides of an edge at the
// cell's vertex.
struct FanSegment {
  PlanPoint from;
  PlanPoint to;
};
// Segments per block of the fans (1 MB).
constexpr std::int64_t kFanBlock = std::int64_t{1} << 15;

// Pairs the records of one group (same two vertices, ascending record numbers) as the
// plain loop does: each unpaired record, in order, with the first unpaired record of
// another triangle.
void PairGroup(EdgeRecords& e, const std::uint32_t* g, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = g[i];
    if (e.partner[r] != 0) continue;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t m = g[j];
      if (e.partner[m] != 0 || EdgeRecords::Owner(m) == EdgeRecords::Owner(r)) continue;
      e.partner[r] = EdgeRecords::Owner(m);
      e.partner[m] = EdgeRecords::Owner(r);
      break;
    }
  }
}

// Groups the records by their two vertices: a counting sort by the lower vertex
// (stable, so record order holds within a bucket), then each small bucket ordered by
// the higher one; vertex numbers outside 0..np go through a plain sort.
void PairEdges(EdgeRecords& e, std::int32_t np) {
  const std::size_t n = e.corner.size();
  std::vector<std::uint32_t> start(static_cast<std::size_t>(np) + 2, 0);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> odd;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t a = e.Lo(k), b = e.Hi(k);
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
      const std::int32_t a = e.Lo(k), b = e.Hi(k);
      if (a >= 0 && b <= np) order[fill[static_cast<std::size_t>(a)]++] = static_cast<std::uint32_t>(k);
    }
  }
  for (std::size_t v = 0; v + 1 < start.size(); ++v) {
    std::uint32_t* b = order.data() + start[v];
    std::uint32_t* end = order.data() + start[v + 1];
    // Insertion sort by the higher vertex keeps record order among equals.
    for (std::uint32_t* p = b + 1; p < end; ++p) {
      const std::uint32_t x = *p;
      const std::int32_t hx = e.Hi(x);
      std::uint32_t* q = p;
      while (q > b && e.Hi(q[-1]) > hx) *q = q[-1], --q;
      *q = x;
    }
    for (std::uint32_t* g = b; g < end;) {
      std::uint32_t* h = g + 1;
      const std::int32_t hg = e.Hi(*g);
      while (h < end && e.Hi(*h) == hg) ++h;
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

// A million cells are a million lists: the working tables are kept small (the records
// as vertex numbers, the centres in plan), what only pairing needs goes before the
// cells are made and the fans go block by block as the cells are made; each cell's
// list and the collection are sized once, and the chain of a cell is built in buffers
// kept from cell to cell.
base::CollectionPtr TriangleMesh::VoronoiDiagram(std::int32_t ReturnAs) {
  auto result = std::make_shared<base::Collection>();
  const std::int32_t nt = TriangleCount();
  const std::int32_t np = PointCount();
  const MeshTriangleReader tris = std::as_const(triangles_).reader();

  std::vector<PlanPoint> centres(At(nt) + 1);
  std::vector<bool> has_centre(At(nt) + 1, false);
  std::int32_t centre_count = 0;
  for (std::int32_t i = 1; i <= nt; ++i) {
    double cx = 0, cy = 0;
    if (Circumcentre(tris[At(i)], cx, cy)) {
      centres[At(i)] = {cx, cy};
      has_centre[At(i)] = true;
      ++centre_count;
    }
  }

  if (ReturnAs == tdPoint) {
    auto list = std::make_shared<PointList>();
    list->Model = tdPoint;
    list->Reserve(centre_count);
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (has_centre[At(i)]) list->AddVertex(centres[At(i)].X, centres[At(i)].Y, 0, i);
    }
    result->Add(base::Variant(std::move(list)));
    return result;
  }

  EdgeRecords edges;
  edges.corner.resize(3 * At(nt));
  for (std::int32_t i = 1; i <= nt; ++i) {
    const std::size_t r = 3 * At(i - 1);
    edges.corner[r] = VertexOf(tris.Vertex(At(i), 0).T);
    edges.corner[r + 1] = VertexOf(tris.Vertex(At(i), 1).T);
    edges.corner[r + 2] = VertexOf(tris.Vertex(At(i), 2).T);
  }
  edges.partner.assign(edges.corner.size(), 0);
  PairEdges(edges, np);

  // A record gives its vertex a segment when both triangles of its edge have a centre.
  auto gives_segment = [&](std::size_t r) {
    const std::int32_t other = edges.partner[r];
    return other != 0 && has_centre[At(EdgeRecords::Owner(r))] && has_centre[At(other)];
  };
  // Fans: the segments of each vertex 1..PointCount, in record order; start[v] is the
  // first of vertex v.
  std::vector<std::int64_t> start(At(np) + 2, 0);
  for (std::size_t k = 0; k < edges.corner.size(); ++k) {
    const std::int32_t v = edges.corner[k];
    if (v >= 1 && v <= np && gives_segment(k)) ++start[At(v) + 1];
  }
  std::int32_t cells = 0;
  for (std::int32_t v = 1; v <= np + 1; ++v) {
    if (v <= np) cells += start[At(v) + 1] >= 2;
    start[At(v)] += start[At(v) - 1];
  }
  // The segments live in blocks that go as soon as the cells have passed them, so the
  // cells take their place instead of adding to it; they carry the centres themselves,
  // so the table of centres goes before the cells are made.
  const std::int64_t total = start[At(np) + 1];
  std::vector<std::unique_ptr<FanSegment[]>> blocks(At((total + kFanBlock - 1) / kFanBlock));
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::int64_t size = std::min(kFanBlock, total - static_cast<std::int64_t>(b) * kFanBlock);
    blocks[b].reset(new FanSegment[At(size)]);
  }
  auto segment = [&](std::int64_t at) -> FanSegment& {
    return blocks[At(at / kFanBlock)][At(at % kFanBlock)];
  };
  // start[v] serves as the fill position of vertex v, then takes back its value.
  for (std::size_t k = 0; k < edges.corner.size(); ++k) {
    const std::int32_t v = edges.corner[k];
    if (v >= 1 && v <= np && gives_segment(k)) {
      segment(start[At(v)]++) = {centres[At(EdgeRecords::Owner(k))], centres[At(edges.partner[k])]};
    }
  }
  for (std::int32_t v = np; v >= 1; --v) start[At(v)] = start[At(v) - 1];
  start[0] = 0;
  std::vector<std::int32_t>().swap(edges.corner);
  std::vector<std::int32_t>().swap(edges.partner);
  std::vector<bool>().swap(has_centre);
  std::vector<PlanPoint>().swap(centres);
  result->Reserve(At(cells));

  std::vector<ChainSegment> segs;
  std::vector<TerrainPoint> chain;
  std::vector<std::uint8_t> used;
  auto at = [](const PlanPoint& p) { return TerrainPoint{p.X, p.Y, 0, 0}; };
  std::size_t released = 0;
  for (std::int32_t v = 1; v <= np; ++v) {
    const std::int64_t first = start[At(v)], last = start[At(v) + 1];
    if (last - first >= 2) {
      segs.clear();
      for (std::int64_t k = first; k < last; ++k) {
        const FanSegment& f = segment(k);
        segs.push_back({at(f.from), at(f.to)});
      }
      ChainFromFirst(segs, chain, used);
      auto list = std::make_shared<PointList>();
      list->Model = static_cast<cEnumModel>(ReturnAs);
      list->Tag = base::Variant(v);
      list->Reserve(static_cast<std::int32_t>(chain.size()));
      for (const TerrainPoint& p : chain) list->AddVertex(p.X, p.Y, p.Z);
      result->Add(base::Variant(std::move(list)));
    }
    while (released < blocks.size() && static_cast<std::int64_t>(released + 1) * kFanBlock <= last) {
      blocks[released++].reset();
    }
  }
  return result;
}

}  // namespace mdv::terrain
