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
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/segment_chain_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/block_arena_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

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

// A plan ring without its closing point, relative to the cell's vertex.
using Ring = std::vector<PlanPoint>;

// Keeps the part of `ring` where (p - o) . n <= 0 (Sutherland-Hodgman, one side).
void Clip(Ring& ring, PlanPoint o, PlanPoint n, Ring& scratch) {
  scratch.clear();
  const std::size_t m = ring.size();
  for (std::size_t i = 0; i < m; ++i) {
    const PlanPoint& p = ring[i];
    const PlanPoint& q = ring[(i + 1) % m];
    const double dp = (p.X - o.X) * n.X + (p.Y - o.Y) * n.Y;
    const double dq = (q.X - o.X) * n.X + (q.Y - o.Y) * n.Y;
    if (dp <= 0) scratch.push_back(p);
    if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
      const double t = dp / (dp - dq);
      scratch.push_back({p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)});
    }
  }
  ring.swap(scratch);
}

// The ring cut at the box's four sides (relative to the vertex, like the ring).
void ClipToBox(Ring& ring, double x0, double y0, double x1, double y1, Ring& scratch) {
  Clip(ring, {x1, 0}, {1, 0}, scratch);
  Clip(ring, {x0, 0}, {-1, 0}, scratch);
  Clip(ring, {0, y1}, {0, 1}, scratch);
  Clip(ring, {0, y0}, {0, -1}, scratch);
}

// The ring (relative to its vertex) goes around the origin: a crossing count.
bool HoldsOrigin(const Ring& ring) {
  bool in = false;
  const std::size_t m = ring.size();
  for (std::size_t i = 0; i < m; ++i) {
    const PlanPoint& a = ring[i];
    const PlanPoint& b = ring[(i + 1) % m];
    if ((a.Y > 0) == (b.Y > 0)) continue;
    if (a.X + (0 - a.Y) * (b.X - a.X) / (b.Y - a.Y) > 0) in = !in;
  }
  return in;
}

bool Inside(const Ring& ring, double x0, double y0, double x1, double y1) {
  return std::all_of(ring.begin(), ring.end(),
                     [&](const PlanPoint& p) { return p.X >= x0 && p.X <= x1 && p.Y >= y0 && p.Y <= y1; });
}

// Whether the circumcentre, worked out as Circumcentre does, lies within `tol` of the
// true one: a bound of its rounding, each product's magnitude carried through the
// division by the plan area. A sliver along a densified outline or a turned grid's
// hull has a centre of rounding alone, anywhere along its bisector and on either side.
bool CentreSound(const MeshTriangle& t, double tol) {
  const double bx = t.V2.X - t.V1.X, by = t.V2.Y - t.V1.Y;
  const double qx = t.V3.X - t.V1.X, qy = t.V3.Y - t.V1.Y;
  const double D = 2 * (bx * qy - by * qx);
  if (D == 0 || !std::isfinite(D)) return false;
  const double b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
  const double mD = 2 * (std::abs(bx * qy) + std::abs(by * qx));
  const double mx = std::abs(qy * b2) + std::abs(by * q2), my = std::abs(bx * q2) + std::abs(qx * b2);
  const double ox = (qy * b2 - by * q2) / D, oy = (bx * q2 - qx * b2) / D;
  const double err =
      8 * DBL_EPSILON * (std::max(mx, my) + std::max(std::abs(ox), std::abs(oy)) * mD) / std::abs(D);
  return err <= tol;
}

// Each vertex's Voronoi neighbours: the plan positions at[start[v] .. start[v + 1]).
struct Neighbours {
  std::vector<std::int64_t> start;
  std::vector<PlanPoint> at;
};

// Lists built from pairs (v, position) counted per vertex 1..np.
Neighbours Gather(std::int32_t np, const std::vector<std::pair<std::int32_t, PlanPoint>>& pairs) {
  Neighbours n;
  n.start.assign(At(np) + 2, 0);
  for (const auto& [v, p] : pairs) ++n.start[At(v) + 1];
  for (std::size_t v = 1; v < n.start.size(); ++v) n.start[v] += n.start[v - 1];
  n.at.resize(pairs.size());
  std::vector<std::int64_t> fill(n.start.begin(), n.start.end() - 1);
  for (const auto& [v, p] : pairs) n.at[At(fill[At(v)]++)] = p;
  return n;
}

// Whether the triangles are the Delaunay triangulation of the vertices they use: all
// turn the same way (exactly, none flat), each side has one triangle or two running
// it opposite ways, no corner lies strictly inside the circle of the triangle across
// a side, the sides with one triangle make a single ring that never turns against the
// triangles, and there are no handles. Such triangles tile the hull of their
// vertices, and each vertex's neighbours in them are its Voronoi neighbours. False for
// any other triangulation (a breakline, a boundary ring, a hole, a wall without plan
// area).
// `corner` and `partner` are the plain diagram's edge records, paired.
bool IsDelaunay(const std::vector<std::int32_t>& corner, const std::vector<std::int32_t>& partner, std::int32_t nt,
                std::int32_t np, const std::vector<TerrainPoint>& at) {
  const std::size_t n = 3 * At(nt);
  if (corner.size() != n || partner.size() != n) return false;
  int turn = 0;
  for (std::int32_t i = 1; i <= nt; ++i) {
    const std::int32_t* c = &corner[3 * At(i - 1)];
    for (int k = 0; k < 3; ++k) {
      if (c[k] < 1 || c[k] > np) return false;
    }
    const TerrainPoint &a = at[At(c[0])], &b = at[At(c[1])], &d = at[At(c[2])];
    for (const double x : {a.X, a.Y, b.X, b.Y, d.X, d.Y}) {
      if (!std::isfinite(x)) return false;
    }
    const int s = Orient2d(a.X, a.Y, b.X, b.Y, d.X, d.Y);
    if (s == 0 || (turn != 0 && s != turn)) return false;
    turn = s;
  }
  if (turn == 0) return false;
  auto first = [&](std::size_t r) { return corner[r]; };
  auto second = [&](std::size_t r) { return corner[r % 3 == 2 ? r - 2 : r + 1]; };
  auto third = [&](std::size_t r) { return corner[r % 3 == 0 ? r + 2 : r - 1]; };
  std::vector<std::int64_t> out_side(At(np) + 1, -1);
  std::vector<bool> used(At(np) + 1, false);
  std::int64_t vertices = 0, paired = 0, boundary = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::int32_t a = first(r), b = second(r);
    if (a == b) return false;
    if (!used[At(a)]) used[At(a)] = true, ++vertices;
    if (partner[r] == 0) {
      if (out_side[At(a)] >= 0) return false;  // two rings meet at a
      out_side[At(a)] = static_cast<std::int64_t>(r);
      ++boundary;
      continue;
    }
    // The record across: the partner's side from b to a.
    const std::size_t base = 3 * At(partner[r] - 1);
    std::size_t o = n;
    for (std::size_t k = base; k < base + 3; ++k) {
      if (first(k) == b && second(k) == a) o = k;
    }
    if (o == n) return false;
    ++paired;
    if (r < o) {
      const TerrainPoint &p = at[At(a)], &q = at[At(b)], &c = at[At(third(r))], &d = at[At(third(o))];
      if (StrictlyInCircle(p.X, p.Y, q.X, q.Y, c.X, c.Y, d.X, d.Y)) return false;
    }
  }
  if (vertices - (paired / 2 + boundary) + nt != 1 || boundary < 3) return false;
  // One ring through every outline side, convex at every corner.
  std::int64_t r = -1;
  for (std::size_t v = 1; v <= At(np) && r < 0; ++v) r = out_side[v];
  const std::int64_t start = r;
  std::int64_t walked = 0;
  do {
    const std::int32_t a = first(At(r)), b = second(At(r));
    const std::int64_t next = out_side[At(b)];
    if (next < 0) return false;
    const TerrainPoint &p = at[At(a)], &q = at[At(b)], &c = at[At(second(At(next)))];
    const int s = Orient2d(p.X, p.Y, q.X, q.Y, c.X, c.Y);
    if (s != 0 && s != turn) return false;
    r = next;
    ++walked;
  } while (r != start && walked <= boundary);
  return walked == boundary;
}

// The plain diagram leaves a copy of its paired edge records here while the diagram in
// a box calls it, which then asks them whether the TIN is Delaunay instead of pairing
// the sides again.
struct KeptRecords {
  std::vector<std::int32_t> corner, partner;
};
KeptRecords* keep_records = nullptr;

struct QuietProgress final : TriangulationProgress {
  void SendPhase(const char*) override {}
  bool SendEvents(std::int32_t, bool) override { return false; }
};

// Receives the Delaunay triangles of the distinct positions; T carries the position's
// number through the core's sort.
struct SideSink final : TriangulationSink {
  std::vector<std::int32_t> number{0};
  std::vector<std::pair<std::int32_t, std::int32_t>> sides;
  void AddPoint(const TerrainPoint& p) override { number.push_back(static_cast<std::int32_t>(p.T)); }
  void AddTriangle(const TerrainPoint&, std::int32_t i1, const TerrainPoint&, std::int32_t i2, const TerrainPoint&,
                   std::int32_t i3) override {
    const std::int32_t a = number[At(i1)], b = number[At(i2)], c = number[At(i3)];
    sides.emplace_back(a, b), sides.emplace_back(b, c), sides.emplace_back(c, a);
  }
};

// The neighbours in the Delaunay triangulation of the positions of the vertices that
// triangles use (vertices sharing a position share its neighbours). Positions in one
// line, which have no triangles, neighbour the next along it.
Neighbours DelaunayOfPositions(const MeshTriangleReader& tris, std::int32_t nt, std::int32_t np,
                               const std::vector<TerrainPoint>& at) {
  std::vector<std::int32_t> verts;
  {
    std::vector<bool> used(At(np) + 1, false);
    for (std::int32_t i = 1; i <= nt; ++i) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t v = VertexOf(tris.Vertex(At(i), k).T);
        if (v >= 1 && v <= np && !used[At(v)] && std::isfinite(at[At(v)].X) && std::isfinite(at[At(v)].Y)) {
          used[At(v)] = true;
          verts.push_back(v);
        }
      }
    }
  }
  auto less = [&](std::int32_t a, std::int32_t b) {
    return at[At(a)].X != at[At(b)].X ? at[At(a)].X < at[At(b)].X : at[At(a)].Y < at[At(b)].Y;
  };
  std::sort(verts.begin(), verts.end(), less);
  // Distinct positions, each with the vertices standing on it.
  std::vector<PlanPoint> pos;
  std::vector<std::int32_t> pos_of(At(np) + 1, -1);
  for (std::size_t k = 0; k < verts.size(); ++k) {
    const TerrainPoint& p = at[At(verts[k])];
    if (pos.empty() || pos.back().X != p.X || pos.back().Y != p.Y) pos.push_back({p.X, p.Y});
    pos_of[At(verts[k])] = static_cast<std::int32_t>(pos.size()) - 1;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> sides;
  if (pos.size() >= 3) {
    TriangulationSetup setup;
    setup.AllPointCount = static_cast<std::int32_t>(pos.size());
    setup.VertexCount = setup.AllPointCount;
    ResetBounds(setup.VertexBounds);
    for (std::size_t k = 0; k < pos.size(); ++k) {
      // Elevations a metre apart: the core never takes two of them for one point.
      const TerrainPoint p{pos[k].X, pos[k].Y, static_cast<double>(k), static_cast<double>(k)};
      setup.Vertices.push_back(p);
      ExtendBounds(setup.VertexBounds, p);
    }
    QuietProgress quiet;
    SideSink sink;
    if (BuildTriangulation(setup, quiet, sink).has_mesh) sides = std::move(sink.sides);
  }
  for (auto& [a, b] : sides) {
    if (a > b) std::swap(a, b);
  }
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  if (sides.empty()) {
    for (std::size_t k = 1; k < pos.size(); ++k) {
      sides.emplace_back(static_cast<std::int32_t>(k - 1), static_cast<std::int32_t>(k));
    }
  }
  // Per position, then per vertex standing on it.
  std::vector<std::pair<std::int32_t, PlanPoint>> by_pos;
  by_pos.reserve(2 * sides.size());
  for (const auto& [a, b] : sides) {
    by_pos.emplace_back(a + 1, pos[At(b)]);
    by_pos.emplace_back(b + 1, pos[At(a)]);
  }
  const Neighbours of_pos = Gather(static_cast<std::int32_t>(pos.size()), by_pos);
  std::vector<std::pair<std::int32_t, PlanPoint>> pairs;
  for (const std::int32_t v : verts) {
    const std::size_t p = At(pos_of[At(v)]) + 1;
    for (std::int64_t k = of_pos.start[p]; k < of_pos.start[p + 1]; ++k) pairs.emplace_back(v, of_pos.at[At(k)]);
  }
  return Gather(np, pairs);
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
  // Rounded up so that the fans and the fan starts that may follow it sit on their
  // doubles' and counts' alignment (the pairing's scratch may end on a 4-byte word).
  constexpr std::size_t kAlign = std::max(alignof(FanSegment), alignof(std::int64_t));
  const std::size_t bottom_end =
      (scratch_at + std::max(sizeof(PlanPoint) * (At(nt) + 1), 4 * PairScratch(n, np)) + kAlign - 1) / kAlign *
      kAlign;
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
  if (keep_records != nullptr) {
    keep_records->corner.assign(edges.corner.begin(), edges.corner.end());
    keep_records->partner.assign(edges.partner.begin(), edges.partner.end());
  }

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

base::CollectionPtr TriangleMesh::VoronoiDiagram(std::int32_t ReturnAs, double xMin, double yMin, double xMax,
                                                 double yMax) {
  KeptRecords kept;
  base::CollectionPtr cells;
  {
    struct Keep {
      explicit Keep(KeptRecords* k) { keep_records = k; }
      ~Keep() { keep_records = nullptr; }
    } keep(ReturnAs == tdPoint ? nullptr : &kept);
    cells = VoronoiDiagram(ReturnAs);
  }
  const std::int32_t np = PointCount();
  const std::int32_t nt = TriangleCount();
  if (ReturnAs == tdPoint) {
    auto kept = std::make_shared<PointList>();
    kept->Model = tdPoint;
    for (const base::Variant& v : *cells) {
      const auto list = std::dynamic_pointer_cast<PointList>(v.ToObject());
      for (std::int32_t i = 1; list && i <= list->Count(); ++i) {
        double x = 0, y = 0, z = 0, t = 0;
        list->GetPoint(i, x, y, z, t);
        if (x >= xMin && x <= xMax && y >= yMin && y <= yMax) kept->AddVertex(x, y, z, t);
      }
    }
    auto result = std::make_shared<base::Collection>();
    result->Add(base::Variant(std::move(kept)));
    return result;
  }
  const std::vector<TerrainPoint>& at = points();
  std::vector<std::shared_ptr<PointList>> by_vertex(At(np) + 1);
  for (const base::Variant& v : *cells) {
    auto list = std::dynamic_pointer_cast<PointList>(v.ToObject());
    const std::int32_t k = list ? VertexOf(list->Tag.ToDouble()) : 0;
    if (k >= 1 && k <= np) by_vertex[At(k)] = std::move(list);
  }
  const MeshTriangleReader tris = std::as_const(triangles_).reader();
  // The Voronoi neighbours: the TIN's own when it is the Delaunay triangulation of its
  // vertices, else those of the Delaunay triangulation of their positions.
  const bool delaunay = IsDelaunay(kept.corner, kept.partner, nt, np, at);
  std::vector<std::int32_t>().swap(kept.corner);
  std::vector<std::int32_t>().swap(kept.partner);
  Neighbours near;
  if (!delaunay) near = DelaunayOfPositions(tris, nt, np, at);
  // A plain ring stands where the TIN is Delaunay and every centre around the vertex
  // lies within a billionth of the box of the true one.
  std::vector<bool> plain_ok(At(np) + 1, delaunay);
  if (delaunay) {
    const double tol = 1e-9 * std::max(std::abs(xMax - xMin), std::abs(yMax - yMin));
    for (std::int32_t i = 1; i <= nt; ++i) {
      if (CentreSound(tris[At(i)], tol)) continue;
      for (int k = 0; k < 3; ++k) {
        const std::int32_t v = VertexOf(tris.Vertex(At(i), k).T);
        if (v >= 1 && v <= np) plain_ok[At(v)] = false;
      }
    }
  }
  // The vertices of triangles whose cells are to be made from their neighbours: those
  // without a sound closed cell holding them. Numbered in `open` (0: none).
  std::vector<std::int32_t> open(At(np) + 1, 0);
  std::vector<std::int32_t> opened;
  Ring ring, scratch;
  auto make = [&](std::int32_t v, const Ring& r) {
    auto list = std::make_shared<PointList>();
    list->Model = static_cast<cEnumModel>(ReturnAs);
    list->Tag = base::Variant(v);
    const TerrainPoint& c = at[At(v)];
    // Back from the vertex, a corner on the box may round a hair beyond it.
    auto add = [&](const PlanPoint& p) {
      list->AddVertex(std::clamp(c.X + p.X, xMin, xMax), std::clamp(c.Y + p.Y, yMin, yMax), 0);
    };
    for (const PlanPoint& p : r) add(p);
    add(r.front());
    by_vertex[At(v)] = std::move(list);
  };
  for (std::int32_t i = 1; i <= nt; ++i) {
    for (int k = 0; k < 3; ++k) {
      const std::int32_t v = VertexOf(tris.Vertex(At(i), k).T);
      if (v < 1 || v > np || open[At(v)] != 0) continue;
      const TerrainPoint& c = at[At(v)];
      const std::shared_ptr<PointList>& cell = by_vertex[At(v)];
      bool closed = false;
      if (plain_ok[At(v)] && cell && cell->Count() >= 4) {
        ring.clear();
        double x = 0, y = 0, z = 0, fx = 0, fy = 0;
        cell->GetPoint(1, fx, fy, z);
        cell->GetPoint(cell->Count(), x, y, z);
        closed = PointsEqual3D(TerrainPoint{fx, fy, 0, 0}, TerrainPoint{x, y, 0, 0});
        for (std::int32_t j = 1; closed && j < cell->Count(); ++j) {
          cell->GetPoint(j, x, y, z);
          ring.push_back({x - c.X, y - c.Y});
        }
        closed = closed && HoldsOrigin(ring);
      }
      if (!closed) {
        opened.push_back(v);
        open[At(v)] = static_cast<std::int32_t>(opened.size());
        continue;
      }
      // Checked: the vertex is not looked at again.
      open[At(v)] = -1;
      const double x0 = xMin - c.X, y0 = yMin - c.Y, x1 = xMax - c.X, y1 = yMax - c.Y;
      if (Inside(ring, x0, y0, x1, y1)) continue;
      ClipToBox(ring, x0, y0, x1, y1, scratch);
      if (ring.size() >= 3) {
        make(v, ring);
      } else {
        by_vertex[At(v)].reset();  // wholly beyond the box
      }
    }
  }
  // The open cells: the box cut by the bisector of each neighbour, in a Delaunay TIN
  // the vertex's own neighbours in it.
  if (delaunay) {
    std::vector<std::pair<std::int32_t, PlanPoint>> pairs;
    for (std::int32_t i = 1; i <= nt && !opened.empty(); ++i) {
      std::int32_t v[3];
      for (int k = 0; k < 3; ++k) v[k] = VertexOf(tris.Vertex(At(i), k).T);
      for (int k = 0; k < 3; ++k) {
        if (open[At(v[k])] <= 0) continue;
        for (int o = 1; o <= 2; ++o) {
          const TerrainPoint& u = at[At(v[(k + o) % 3])];
          pairs.emplace_back(v[k], PlanPoint{u.X, u.Y});
        }
      }
    }
    near = Gather(np, pairs);
  }
  for (std::size_t k = 0; k < opened.size(); ++k) {
    const std::int32_t v = opened[k];
    const TerrainPoint& c = at[At(v)];
    const double x0 = xMin - c.X, y0 = yMin - c.Y, x1 = xMax - c.X, y1 = yMax - c.Y;
    ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (std::int64_t j = near.start[At(v)]; j < near.start[At(v) + 1]; ++j) {
      const PlanPoint d{near.at[At(j)].X - c.X, near.at[At(j)].Y - c.Y};
      if (d.X == 0 && d.Y == 0) continue;
      Clip(ring, {d.X / 2, d.Y / 2}, d, scratch);
    }
    if (ring.size() >= 3) {
      make(v, ring);
    } else {
      by_vertex[At(v)].reset();  // a vertex outside the box
    }
  }
  auto result = std::make_shared<base::Collection>();
  for (std::shared_ptr<PointList>& cell : by_vertex) {
    if (cell) result->Add(base::Variant(std::move(cell)));
  }
  return result;
}

}  // namespace mdv::terrain
