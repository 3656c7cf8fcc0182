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
#include <span>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "terrain/analysis/segment_chain_p.h"
#include "terrain/model/block_arena_p.h"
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
  std::span<std::int32_t> corner;   // 3 per triangle
  std::span<std::int32_t> partner;  // 3 per triangle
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
// the higher one; vertex numbers outside 0..np go through a plain sort. `scratch` has
// room for PairScratch(n, np) words.
std::size_t PairScratch(std::size_t n, std::int32_t np) { return n + 2 * (static_cast<std::size_t>(np) + 2); }

void PairEdges(EdgeRecords& e, std::int32_t np, std::uint32_t* scratch) {
  const std::size_t n = e.corner.size();
  const std::span<std::uint32_t> start(scratch, static_cast<std::size_t>(np) + 2);
  std::fill(start.begin(), start.end(), 0u);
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
  std::uint32_t* const order = start.data() + start.size();
  {
    std::uint32_t* const fill = order + start.back();
    std::copy(start.begin(), start.end() - 1, fill);
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t a = e.Lo(k), b = e.Hi(k);
      if (a >= 0 && b <= np) order[fill[static_cast<std::size_t>(a)]++] = static_cast<std::uint32_t>(k);
    }
  }
  for (std::size_t v = 0; v + 1 < start.size(); ++v) {
    std::uint32_t* b = order + start[v];
    std::uint32_t* end = order + start[v + 1];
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

// A million cells are a million lists. Everything the cells need is laid out in one
// block (BlockArena): the records and the centres at the bottom, the fans just below
// where the cells' points will end, the fan starts at the top. The cells' objects then
// fill the bottom over the spent records and centres, and their points fill upwards
// over the fans they have already read, so each page is touched once, in large pages,
// and what the step touches beyond the cells is the table of fan starts.
base::CollectionPtr TriangleMesh::VoronoiDiagram(std::int32_t ReturnAs) {
  auto result = std::make_shared<base::Collection>();
  const std::int32_t nt = TriangleCount();
  const std::int32_t np = PointCount();
  const MeshTriangleReader tris = std::as_const(triangles_).reader();

  if (ReturnAs == tdPoint) {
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
    auto list = std::make_shared<PointList>();
    list->Model = tdPoint;
    list->Reserve(centre_count);
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (has_centre[At(i)]) list->AddVertex(centres[At(i)].X, centres[At(i)].Y, 0, i);
    }
    result->Add(base::Variant(std::move(list)));
    return result;
  }

  // The layout, in bytes. A vertex of s >= 1 fan segments may take s + 2 points (a
  // chain of at most s + 1 and slot 0); a cell's object, with its shared count, at
  // most kObject.
  constexpr std::size_t kObject = (sizeof(PointList) + 64 + 7) / 8 * 8;
  auto words = [](std::size_t n) { return (4 * n + 7) / 8 * 8; };
  const std::size_t n = 3 * At(nt);
  const std::size_t vertex_slots = At(np) + 2;
  const std::size_t corner_at = 0;
  const std::size_t partner_at = corner_at + words(n);
  const std::size_t scratch_at = partner_at + words(n);
  const std::size_t bottom_end =
      scratch_at + std::max(sizeof(PlanPoint) * (At(nt) + 1), 4 * PairScratch(n, np));
  const std::size_t fans_most = sizeof(FanSegment) * n;
  const std::size_t cells_most = kObject * At(np) + sizeof(TerrainPoint) * (n + 2 * At(np));
  const std::size_t start_at = std::max(cells_most, bottom_end + fans_most);
  BlockArena* const arena = BlockArena::Make(start_at + sizeof(std::int64_t) * vertex_slots);
  struct Hold {
    BlockArena* arena;
    ~Hold() { arena->Release(); }
  } hold{arena};
  std::byte* const block = arena->data();

  EdgeRecords edges{{reinterpret_cast<std::int32_t*>(block + corner_at), n},
                    {reinterpret_cast<std::int32_t*>(block + partner_at), n}};
  for (std::int32_t i = 1; i <= nt; ++i) {
    const std::size_t r = 3 * At(i - 1);
    edges.corner[r] = VertexOf(tris.Vertex(At(i), 0).T);
    edges.corner[r + 1] = VertexOf(tris.Vertex(At(i), 1).T);
    edges.corner[r + 2] = VertexOf(tris.Vertex(At(i), 2).T);
  }
  std::fill(edges.partner.begin(), edges.partner.end(), 0);
  PairEdges(edges, np, reinterpret_cast<std::uint32_t*>(block + scratch_at));

  // The centres take the place of the pairing's scratch.
  PlanPoint* const centres = reinterpret_cast<PlanPoint*>(block + scratch_at);
  std::vector<bool> has_centre(At(nt) + 1, false);
  centres[0] = {};
  for (std::int32_t i = 1; i <= nt; ++i) {
    double cx = 0, cy = 0;
    const bool has = Circumcentre(tris[At(i)], cx, cy);
    centres[At(i)] = has ? PlanPoint{cx, cy} : PlanPoint{};
    has_centre[At(i)] = has;
  }

  // A record gives its vertex a segment when both triangles of its edge have a centre.
  auto gives_segment = [&](std::size_t r) {
    const std::int32_t other = edges.partner[r];
    return other != 0 && has_centre[At(EdgeRecords::Owner(r))] && has_centre[At(other)];
  };
  // Fans: the segments of each vertex 1..PointCount, in record order; start[v] is the
  // first of vertex v.
  const std::span<std::int64_t> start(reinterpret_cast<std::int64_t*>(block + start_at), vertex_slots);
  std::fill(start.begin(), start.end(), 0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t v = edges.corner[k];
    if (v >= 1 && v <= np && gives_segment(k)) ++start[At(v) + 1];
  }
  std::int32_t cells = 0;
  std::size_t points_most = 0;
  for (std::int32_t v = 1; v <= np + 1; ++v) {
    if (v <= np) {
      const std::int64_t s = start[At(v) + 1];
      cells += s >= 2;
      if (s >= 1) points_most += sizeof(TerrainPoint) * (At(s) + 2);
    }
    start[At(v)] += start[At(v) - 1];
  }
  const std::int64_t total = start[At(np) + 1];
  const std::size_t objects_end = kObject * At(cells);
  const std::size_t points_end = objects_end + points_most;
  // The fans end where the cells' points may end at most: the points of the cells up to
  // a vertex never reach the fans of the later vertices, since no vertex's fan is
  // longer than the points it may take.
  const std::size_t fans_at =
      std::max(points_end - sizeof(FanSegment) * At(total), bottom_end);
  FanSegment* const fans = reinterpret_cast<FanSegment*>(block + fans_at);
  // start[v] serves as the fill position of vertex v, then takes back its value.
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t v = edges.corner[k];
    if (v >= 1 && v <= np && gives_segment(k)) {
      fans[start[At(v)]++] = {centres[At(EdgeRecords::Owner(k))], centres[At(edges.partner[k])]};
    }
  }
  for (std::int32_t v = np; v >= 1; --v) start[At(v)] = start[At(v) - 1];
  start[0] = 0;
  std::vector<bool>().swap(has_centre);

  // The records and the centres are spent: the cells' objects go over them.
  arena->SetLane(BlockArena::kObjects, 0, objects_end);
  arena->SetLane(BlockArena::kPoints, objects_end, points_end);
  result->Reserve(At(cells));
  AdviseLargePages(std::to_address(result->begin()), sizeof(base::Variant) * At(cells));
  const BlockAllocator<PointList> in_block(arena);
  std::vector<ChainSegment> segs;
  std::vector<TerrainPoint> chain;
  std::vector<std::uint8_t> used;
  auto at = [](const PlanPoint& p) { return TerrainPoint{p.X, p.Y, 0, 0}; };
  for (std::int32_t v = 1; v <= np; ++v) {
    const std::int64_t first = start[At(v)], last = start[At(v) + 1];
    if (last - first < 2) continue;
    segs.clear();
    for (std::int64_t k = first; k < last; ++k) segs.push_back({at(fans[k].from), at(fans[k].to)});
    ChainFromFirst(segs, chain, used);
    auto list = std::allocate_shared<PointList>(in_block, *arena, static_cast<std::int32_t>(chain.size()));
    list->Model = static_cast<cEnumModel>(ReturnAs);
    list->Tag = base::Variant(v);
    for (const TerrainPoint& p : chain) list->AddVertex(p.X, p.Y, p.Z);
    result->Add(base::Variant(std::move(list)));
  }
  // Later growth of a cell goes to the heap; the pages past the cells go back.
  arena->CloseLanes(objects_end);
  return result;
}

}  // namespace mdv::terrain
