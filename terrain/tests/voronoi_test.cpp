// Voronoi cells and the outline of a TIN. Every diagram is held to the Voronoi
// checker: each corner is the circumcentre of a triangle around the cell's vertex; an
// interior cell is closed, convex and holds its vertex; each edge between interior
// cells lies in exactly two cells. The member is compared with the plain pairing and
// chaining loops, and the interior cells with CGAL's dual and with qvoronoi's cells and
// ridges (each when installed).

#if MDV_HAVE_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "base/tests/scratch_dir.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"

namespace mdv::terrain {
namespace voronoi_test {

using testing::SoupMesh;
using testing::Tri;
using testing::TriangleOf;

// Items keep their order in the collection. One that is not a PointList becomes a null pointer in
// its place, and each non-null entry holds its own share of the list, so the lists stay usable
// after a temporary collection has gone.
std::vector<std::shared_ptr<PointList>> ListsOf(const base::CollectionPtr& c) {
  std::vector<std::shared_ptr<PointList>> out;
  for (const base::Variant& v : *c) out.push_back(std::dynamic_pointer_cast<PointList>(v.ToObject()));
  return out;
}

// GetPoint counts from 1 and the vector from 0, hence the i - 1. The result is a copy, which later
// changes to the list, or its release, do not touch.
std::vector<TerrainPoint> PointsOf(const PointList& l) {
  std::vector<TerrainPoint> out(static_cast<std::size_t>(l.Count()));
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    TerrainPoint& p = out[static_cast<std::size_t>(i - 1)];
    l.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  return out;
}

// X, Y and Z go in and T is left out. The point list and the triangulator both end with this call,
// so the mesh has to stand without them. Callers assert on the pointer before relying on it.
std::unique_ptr<TriangleMesh> Tin(const std::vector<TerrainPoint>& pts) {
  PointList list;
  for (const TerrainPoint& p : pts) list.AddVertex(p.X, p.Y, p.Z);
  Triangulator t;
  t.Initialise(list, nullptr);
  return t.GetTriangleMesh();
}

// The seed fixes the points, so a test can feed one set both to Tin and to a peer. X and Y run
// from 0 to 1000 and Z from 0 to 100. The braces matter: they fix left-to-right evaluation, so the
// three draws go to X, Y and Z in that order.
std::vector<TerrainPoint> RandomPoints(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<TerrainPoint> pts;
  for (int k = 0; k < n; ++k) pts.push_back({u(rng), u(rng), u(rng) / 10, 0});
  return pts;
}

// The tolerance is absolute once the scale is chosen: a scale of 1000 allows 1e-6. A NaN on either
// side compares false, so a corner that could not be computed does not pass as near.
bool Near(double a, double b, double scale) { return std::abs(a - b) <= 1e-9 * scale; }

// --- The plain reading, as the oracle ------------------------------------------------------

struct PlainCell {
  // Counted from 1 as in the mesh, and compared with the Tag of the member's cell.
  std::int32_t vertex;
  // Corners in chain order. A closed cell repeats its first corner at the end; the cell of an
  // outline vertex may stay open.
  std::vector<TerrainPoint> points;
};

// Works in three passes: a circumcentre for each triangle, a partner for each triangle edge, then
// for each vertex a chain of segments joining the centres on both sides of the edges that leave
// it. Order and arithmetic count as much as the geometry, because ExpectSameAsPlain compares
// corner by corner and without tolerance.
std::vector<PlainCell> PlainVoronoi(const TriangleMesh& m) {
  const std::int32_t nt = m.TriangleCount();
  // Slot 0 stays unused, so triangle numbers, which start at 1, index directly.
  std::vector<TerrainPoint> centre(static_cast<std::size_t>(nt) + 1);
  std::vector<bool> has(static_cast<std::size_t>(nt) + 1, false);
  struct Rec {
    // One side of triangle owner, running from vertex a to vertex b.
    std::int32_t a, b, owner;
    bool paired;
    // The triangle across the edge. It stays 0 when no partner is found, which marks the edge as
    // outline.
    std::int32_t nb;
  };
  std::vector<Rec> e;
  // For each vertex, the positions in e of the edges that start there, in triangle order. Where
  // triangles all turn the same way, each spoke between two of them leaves the vertex in one
  // triangle and arrives in the other, so it is listed once.
  std::vector<std::vector<std::size_t>> fan(static_cast<std::size_t>(m.PointCount()) + 1);
  for (std::int32_t i = 1; i <= nt; ++i) {
    const Tri t = TriangleOf(m, i);
    // The circumcentre relative to the first vertex.
    const double bx = t.b.X - t.a.X, by = t.b.Y - t.a.Y, qx = t.c.X - t.a.X, qy = t.c.Y - t.a.Y;
    // D is four times the signed plan area. For (0,0), (4,0), (0,4) it is 2 * (4 * 4 - 0 * 0) =
    // 32, both squared lengths are 16, and the centre comes out at (4 * 16 / 32, 4 * 16 / 32) =
    // (2, 2), the value SmallMeshes expects.
    const double D = 2 * (bx * qy - by * qx);
    // The test is for exact zero: a sliver with any area left in the arithmetic still gets a
    // centre, however remote. A triangle without one is skipped later through has.
    if (D != 0) {
      const double b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
      // Working from differences to the first vertex keeps the squares small at large coordinates;
      // the vertex is added back last.
      centre[static_cast<std::size_t>(i)] = {t.a.X + (qy * b2 - by * q2) / D, t.a.Y + (bx * q2 - qx * b2) / D, 0, 0};
      has[static_cast<std::size_t>(i)] = true;
    }
    std::int32_t v[3];
    m.GetTriangleIndexes(i, v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k) {
      e.push_back({v[k], v[(k + 1) % 3], i, false, 0});
      // A position is stored and not a pointer, because e is still growing and may move its
      // records. Vertex numbers outside the mesh's range are left out of the fans.
      if (v[k] >= 1 && v[k] <= m.PointCount()) fan[static_cast<std::size_t>(v[k])].push_back(e.size() - 1);
    }
  }
  // Pairs greedily in record order, quadratic in the number of edges. When three triangles share
  // an edge, the first two pair up and the third keeps nb at 0; a fourth would pair with the
  // third. The member has to choose the same partners for the results to match.
  for (Rec& r : e) {
    if (r.paired) continue;
    for (Rec& q : e) {
      // Comparing owners keeps a record from pairing with itself, and a degenerate triangle from
      // pairing two of its own sides.
      if (q.paired || q.owner == r.owner) continue;
      // Both directions match, so neighbours that turn opposite ways are still paired.
      if ((q.a == r.a && q.b == r.b) || (q.a == r.b && q.b == r.a)) {
        r.nb = q.owner, q.nb = r.owner, r.paired = q.paired = true;
        break;
      }
    }
  }
  std::vector<PlainCell> cells;
  for (std::int32_t v = 1; v <= m.PointCount(); ++v) {
    std::vector<std::array<TerrainPoint, 2>> segs;
    for (const std::size_t k : fan[static_cast<std::size_t>(v)]) {
      const Rec& r = e[k];
      // No segment crosses an outline edge, nor one with a flat triangle on either side.
      if (r.nb == 0 || !has[static_cast<std::size_t>(r.owner)] || !has[static_cast<std::size_t>(r.nb)]) continue;
      // The segment runs from the owner's centre to the neighbour's. Around a vertex with
      // consistently turning triangles, the neighbour's own segment then starts where this one
      // ends, which is what the chaining below follows.
      segs.push_back({centre[static_cast<std::size_t>(r.owner)], centre[static_cast<std::size_t>(r.nb)]});
    }
    // Two triangles with one common edge give a single segment at each end of that edge, so
    // neither vertex gets a cell.
    if (segs.size() < 2) continue;
    PlainCell cell{v, {}};
    std::vector<bool> used(segs.size(), false);
    // The chain starts at the first segment of the fan and runs forward, so the start corner
    // depends on triangle order. The comparison needs the member to start there too.
    std::size_t cur = 0;
    for (;;) {
      used[cur] = true;
      cell.points.push_back(segs[cur][0]);
      std::size_t next = segs.size();
      for (std::size_t s = 0; s < segs.size(); ++s) {
        // Links are found by comparing points, not triangle numbers, and the first unused match
        // wins. With coincident centres, as in a square grid, several segments may qualify, so the
        // scanning order decides the path.
        if (!used[s] && PointsEqual3D(segs[s][0], segs[cur][1])) {
          next = s;
          break;
        }
      }
      if (next == segs.size()) {
        // The last segment's end closes the chain. On a full fan it is the first corner again: six
        // triangles give six segments and seven points. The loop is sure to end here, since each
        // round uses up one segment.
        cell.points.push_back(segs[cur][1]);
        break;
      }
      cur = next;
    }
    cells.push_back(cell);
  }
  return cells;
}

// Cells must come in ascending vertex order with equal corners in equal order, X and Y compared
// exactly. A failed ASSERT leaves this helper but not the calling test, which carries on with its
// next check.
void ExpectSameAsPlain(TriangleMesh& m) {
  const std::vector<PlainCell> want = PlainVoronoi(m);
  const auto got = ListsOf(m.VoronoiDiagram(tdPolygon));
  // Must stop here on a mismatch, because the loop below indexes both vectors with one counter.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(got[c]->Model, tdPolygon);
    EXPECT_EQ(got[c]->Tag, base::Variant(want[c].vertex));
    const std::vector<TerrainPoint> p = PointsOf(*got[c]);
    ASSERT_EQ(p.size(), want[c].points.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_EQ(p[k].X, want[c].points[k].X);
      EXPECT_EQ(p[k].Y, want[c].points[k].Y);
    }
  }
}

// --- The checker ------------------------------------------------------------------------

// Vertices on the outline (an edge with one triangle).
std::set<std::int32_t> OutlineVertices(TriangleMesh& m) {
  // The edge list is rebuilt before it is counted and read, so it reflects the triangles as they
  // are now. This is also why the mesh is taken as non-const.
  m.GenerateEdgeList();
  std::set<std::int32_t> out;
  for (std::int32_t e = 1; e <= m.EdgeCount(); ++e) {
    std::int32_t a = 0, b = 0, v1 = 0, v2 = 0;
    m.GetEdge(e, a, b, v1, v2);
    // A second triangle number of 0 means that the edge has nothing on its other side, so both its
    // ends are on the outline.
    if (b == 0) out.insert(v1), out.insert(v2);
  }
  return out;
}

::testing::AssertionResult IsVoronoiOf(TriangleMesh& m, const base::CollectionPtr& cells) {
  // Cells of these vertices are checked for their corners alone. Their fans do not go all the way
  // round, so closure and convexity cannot be asked of them.
  const std::set<std::int32_t> outline = OutlineVertices(m);
  std::map<std::int32_t, std::vector<std::int32_t>> around;  // vertex -> triangles
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    std::int32_t v[3];
    m.GetTriangleIndexes(t, v[0], v[1], v[2]);
    for (const std::int32_t k : v) around[k].push_back(t);
  }
  double xmin, ymin, zmin, xmax, ymax, zmax;
  m.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double scale = std::max(xmax - xmin, ymax - ymin);
  // Keyed by exact coordinates. That works because two neighbouring cells take the ends of their
  // common edge from the same two triangles. An edge towards an outline cell is counted once, so
  // the final test asks for no more than two uses and not for exactly two.
  std::map<std::array<double, 4>, int> edge_uses;
  for (const auto& cell : ListsOf(cells)) {
    const std::int32_t v = cell->Tag.ToLong();
    double vx, vy, vz;
    m.GetPoint(v, vx, vy, vz);
    const std::vector<TerrainPoint> p = PointsOf(*cell);
    for (const TerrainPoint& q : p) {
      bool found = false;
      for (const std::int32_t t : around[v]) {
        double cx = 0, cy = 0, r = 0;
        m.GetCircumCenter(t, cx, cy, r);
        // The tolerance grows with the circumradius: a thin triangle's centre lies far out and its
        // rounding error grows with that distance.
        found |= Near(q.X, cx, scale + r) && Near(q.Y, cy, scale + r);
      }
      if (!found) return ::testing::AssertionFailure() << "corner of cell " << v << " is no circumcentre around it";
    }
    if (outline.count(v) != 0) continue;
    // Four points are the least for a closed ring: a triangle with its first corner repeated.
    // First and last must agree exactly.
    if (p.size() < 4 || p.front().X != p.back().X || p.front().Y != p.back().Y) {
      return ::testing::AssertionFailure() << "interior cell " << v << " is not closed";
    }
    // Convex and holding its vertex: the vertex lies on the same side of every edge,
    // and the edges turn one way.
    int sign = 0;
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
      const double ex = p[k + 1].X - p[k].X, ey = p[k + 1].Y - p[k].Y;
      // The direction of so short an edge is rounding, so its side test would mean nothing. It is
      // left out of the edge count as well.
      if (std::hypot(ex, ey) <= 1e-9 * scale) continue;  // co-circular corners
      // Cross product of the edge with the direction to the vertex, positive when the vertex lies
      // to the left. For an edge from (1,-1) to (1,1) and a vertex at (0,0) it is 0 * 1 - 2 * (-1)
      // = 2.
      const double side = ex * (vy - p[k].Y) - ey * (vx - p[k].X);
      const int s = side > 0 ? 1 : -1;
      // The first usable edge sets the side; the ring may run either way as long as the rest agree
      // with it.
      if (sign == 0) sign = s;
      if (s != sign) return ::testing::AssertionFailure() << "cell " << v << " does not hold its vertex convexly";
      std::array<double, 4> key{p[k].X, p[k].Y, p[k + 1].X, p[k + 1].Y};
      // The neighbour walks the same edge in the opposite direction, so the ends are sorted to
      // make one key: (2,5) to (1,7) is stored as 1, 7, 2, 5.
      if (std::make_pair(key[0], key[1]) > std::make_pair(key[2], key[3])) key = {key[2], key[3], key[0], key[1]};
      ++edge_uses[key];
    }
  }
  for (const auto& [edge, uses] : edge_uses) {
    if (uses > 2) return ::testing::AssertionFailure() << "a Voronoi edge lies in " << uses << " cells";
  }
  return ::testing::AssertionSuccess();
}

// --- Tests -------------------------------------------------------------------------------

TEST(VoronoiTest, SmallMeshes) {
  // The circumcentre of a right triangle is the middle of its longest side, here (2, 2).
  auto one = Tin({{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}});
  ASSERT_TRUE(one);
  auto points = ListsOf(one->VoronoiDiagram(tdPoint));
  ASSERT_EQ(points.size(), 1u);
  ASSERT_EQ(points[0]->Count(), 1);
  const TerrainPoint c = PointsOf(*points[0])[0];
  EXPECT_EQ(c.X, 2);
  EXPECT_EQ(c.Y, 2);
  // The tests read a centre's T as the number of its triangle.
  EXPECT_EQ(c.T, 1);
  // A lone triangle has no paired edge, hence no segments and no cell.
  EXPECT_EQ(one->VoronoiDiagram(tdPolygon)->Count(), 0);
  const std::unique_ptr<PointList> hull = one->GetConcaveHull();
  ASSERT_TRUE(hull);
  EXPECT_EQ(hull->Model, tdPolyline);
  const std::vector<TerrainPoint> h = PointsOf(*hull);
  // Three corners and the first one repeated.
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h.front().X, h.back().X);
  EXPECT_EQ(h.front().Y, h.back().Y);

  auto two = Tin({{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}, {5, 5, 0, 0}});
  EXPECT_EQ(ListsOf(two->VoronoiDiagram(tdPoint))[0]->Count(), 2);
  EXPECT_EQ(two->VoronoiDiagram(tdPolyline)->Count(), 0);

  // On a mesh without triangles the point form still returns one list, which is empty, while the
  // polygon form returns no lists. The hull is null even when a rebuild of the edges is asked for.
  TriangleMesh empty;
  EXPECT_EQ(empty.VoronoiDiagram(tdPolygon)->Count(), 0);
  auto none = ListsOf(empty.VoronoiDiagram(tdPoint));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0]->Count(), 0);
  EXPECT_FALSE(empty.GetConcaveHull(true));
}

TEST(VoronoiTest, InteriorVertexGetsAClosedRingTaggedWithIt) {
  // A centre vertex (index found by position) ringed by six triangles.
  std::vector<TerrainPoint> pts{{0, 0, 0, 0}};
  for (int k = 0; k < 6; ++k) {
    // Sixty degrees apart and turned by 0.1 radian, so that no ring point shares a coordinate axis
    // with the centre.
    const double a = k * kPi / 3 + 0.1;
    pts.push_back({10 * std::cos(a), 10 * std::sin(a), 0, 0});
  }
  auto m = Tin(pts);
  const auto cells = ListsOf(m->VoronoiDiagram(tdPolygon));
  ASSERT_EQ(cells.size(), 1u);
  double x, y, z;
  // The tag leads back to the centre's coordinates, so the test does not depend on the number the
  // mesh gave that point.
  m->GetPoint(cells[0]->Tag.ToLong(), x, y, z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // One corner for each of the six triangles, plus the first repeated to close the ring.
  EXPECT_EQ(cells[0]->Count(), 7);
  EXPECT_TRUE(IsVoronoiOf(*m, m->VoronoiDiagram(tdPolygon)));
}

TEST(VoronoiTest, RandomTinsPassTheCheckerAndMatchThePlainLoops) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    auto m = Tin(RandomPoints(300, seed));
    ASSERT_TRUE(m);
    EXPECT_TRUE(IsVoronoiOf(*m, m->VoronoiDiagram(tdPolygon)));
    ExpectSameAsPlain(*m);
  }
  // A grid: co-circular quadruples, coincident corners.
  std::vector<TerrainPoint> grid;
  // Both triangles of a grid square have the same centre: (2.5, 2.5) for the square from (0,0) to
  // (5,5). The segment across the diagonal has no length. The checker passes over such edges,
  // while the plain comparison still expects the repeated corners.
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j) grid.push_back({i * 5.0, j * 5.0, 0, 0});
  }
  auto g = Tin(grid);
  EXPECT_TRUE(IsVoronoiOf(*g, g->VoronoiDiagram(tdPolygon)));
  ExpectSameAsPlain(*g);
  // Overlapping, flat and non-manifold triangles.
  auto soup = SoupMesh(80, 12);
  ExpectSameAsPlain(*soup);
}

// The cells' points are written over the fans of the vertices already made: a TIN of
// 7,000 points, whose tens of thousands of segments the cells overtake one by one.
TEST(VoronoiTest, CellsOverTheirSpentFansMatchThePlainLoops) {
  auto m = Tin(RandomPoints(7000, 4));
  ASSERT_TRUE(m);
  // A TIN has nearly two triangles for each point, and each triangle lists three edges, so there
  // are about six segments for each point: 6 * 7,000 = 42,000, above the 32,768 asked for here.
  ASSERT_GT(6 * m->PointCount(), 32768);
  ExpectSameAsPlain(*m);
}

// The cells share one block of memory: each outlives the diagram, the mesh and the
// other cells, and may grow, be copied and be reloaded like any list.
TEST(VoronoiTest, CellsOutliveTheirDiagramMeshAndEachOther) {
  auto m = Tin(RandomPoints(300, 5));
  ASSERT_TRUE(m);
  // The collection is a temporary and ends with this statement; from here on these pointers are
  // what keeps the cells alive.
  std::vector<std::shared_ptr<PointList>> cells = ListsOf(m->VoronoiDiagram(tdPolygon));
  ASSERT_GT(cells.size(), 200u);
  // Plain copies, taken before anything is released or changed, to compare with at the end.
  std::vector<std::vector<TerrainPoint>> want;
  for (const auto& c : cells) want.push_back(PointsOf(*c));
  m.reset();
  // Drops every other cell, so the survivors lose their immediate neighbours in the block.
  for (std::size_t k = 0; k < cells.size(); k += 2) cells[k].reset();
  std::shared_ptr<PointList>& grown = cells[1];
  // Twenty more points make the list outgrow its place. The expected points are read again
  // afterwards, so the final loop checks that the later steps leave the grown cell alone.
  for (int k = 0; k < 20; ++k) grown->AddVertex(k, k, k);
  want[1] = PointsOf(*grown);
  std::ostringstream bytes;
  cells[3]->SaveToStream(bytes);
  // The cell is replaced by its own saved bytes. Its expected points stay those taken at the
  // start, so the round trip has to preserve them.
  cells[3]->LoadFromBytes(bytes.str());
  const std::shared_ptr<PointList> copy = cells[5]->Clone();
  // Releases cells 7, 11, 15 and so on, after the growing, reloading and copying. Cells 1, 3, 5,
  // 9, 13 and on are left to compare.
  for (std::size_t k = 7; k < cells.size(); k += 4) cells[k].reset();
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (!cells[k]) continue;
    SCOPED_TRACE(k);
    const std::vector<TerrainPoint> got = PointsOf(*cells[k]);
    ASSERT_EQ(got.size(), want[k].size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].X, want[k][i].X);
      EXPECT_EQ(got[i].Y, want[k][i].Y);
      EXPECT_EQ(got[i].T, want[k][i].T);
    }
  }
  // With the last cell gone, the clone must still hold its points by itself.
  cells.clear();
  EXPECT_EQ(PointsOf(*copy).size(), want[5].size());
}

// Squaring survey coordinates cancelled centimetres away: the same points moved by a
// survey offset give the same cells moved, to 1e-9 m, and every corner stays
// equidistant from its triangle's vertices.
TEST(VoronoiTest, SurveyCoordinatesGiveTheSameCellsMoved) {
  // Coordinates on a 1/1024 grid, so that the moved points are exactly the points moved.
  std::vector<TerrainPoint> local = RandomPoints(400, 7);
  // Moved coordinates stay below 2^23 = 8,388,608 in size and keep 10 binary places, 33 bits in
  // all, well within the 53 of a double. The sums below are therefore exact. As an example, 1.2345
  // becomes 1264 / 1024 = 1.234375.
  for (TerrainPoint& p : local) p.X = std::round(p.X * 1024) / 1024, p.Y = std::round(p.Y * 1024) / 1024;
  auto near = Tin(local);
  ASSERT_TRUE(near);
  const auto want = ListsOf(near->VoronoiDiagram(tdPolygon));
  ASSERT_GT(want.size(), 300u);
  const std::array<double, 2> offsets[] = {{500000, 5000000}, {1500000, 5000000}, {-2000000, 7500000}};
  for (const auto& [ox, oy] : offsets) {
    SCOPED_TRACE(ox);
    std::vector<TerrainPoint> moved = local;
    for (TerrainPoint& p : moved) p.X += ox, p.Y += oy;
    auto far = Tin(moved);
    ASSERT_TRUE(far);
    // Corner-by-corner comparison makes sense only for the same triangulation, so the triangle
    // count, the cell count and each tag are checked first.
    ASSERT_EQ(far->TriangleCount(), near->TriangleCount());
    const auto got = ListsOf(far->VoronoiDiagram(tdPolygon));
    ASSERT_EQ(got.size(), want.size());
    double worst = 0;
    for (std::size_t c = 0; c < got.size(); ++c) {
      ASSERT_EQ(got[c]->Tag, want[c]->Tag);
      const std::vector<TerrainPoint> g = PointsOf(*got[c]), w = PointsOf(*want[c]);
      ASSERT_EQ(g.size(), w.size());
      for (std::size_t k = 0; k < g.size(); ++k) {
        worst = std::max({worst, std::abs(g[k].X - ox - w[k].X), std::abs(g[k].Y - oy - w[k].Y)});
      }
    }
    // Doubles between 4,194,304 and 8,388,608 lie 2^-30 apart, about 9.3e-10. At a northing of
    // 5,000,000 the bound therefore allows hardly more than one step of the number format.
    EXPECT_LE(worst, 1e-9);
    const auto centres = PointsOf(*ListsOf(far->VoronoiDiagram(tdPoint))[0]);
    for (const TerrainPoint& c : centres) {
      // T is turned back into the triangle number to fetch the vertices this centre belongs to.
      const Tri t = TriangleOf(*far, static_cast<std::int32_t>(c.T));
      const double ra = std::hypot(c.X - t.a.X, c.Y - t.a.Y);
      // The tolerance is relative for large radii, where thin triangles on the outline put their
      // centres far away, and 1e-9 at the small end.
      ASSERT_NEAR(std::hypot(c.X - t.b.X, c.Y - t.b.Y), ra, 1e-9 * (1 + ra));
      ASSERT_NEAR(std::hypot(c.X - t.c.X, c.Y - t.c.Y), ra, 1e-9 * (1 + ra));
    }
  }
}

// A triangle without plan area has no circumcentre; the previous triangle's centre
// stood in for it, joining cells to an unrelated point.
TEST(VoronoiTest, FlatTriangleGivesNoCentre) {
  auto m = std::make_unique<TriangleMesh>();
  m->AddTriangle(0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0);
  // The points (0,0), (2,0), (4,0) give 2 * 0 - 0 * 4 = 0 for the cross product. The flat triangle
  // comes second on purpose of the check: a centre carried over from triangle 1 would show up as a
  // second point.
  m->AddTriangle(0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0);  // flat
  m->Reindex();
  const auto points = ListsOf(m->VoronoiDiagram(tdPoint));
  ASSERT_EQ(points[0]->Count(), 1);
  EXPECT_EQ(PointsOf(*points[0])[0].T, 1);
}

TEST(ConcaveHullTest, OutlineOfATin) {
  auto m = Tin(RandomPoints(200, 4));
  const std::unique_ptr<PointList> hull = m->GetConcaveHull(true);
  ASSERT_TRUE(hull);
  std::int32_t outline_edges = 0;
  // The edges can be read at once, because the hull call above was asked to rebuild them.
  for (std::int32_t e = 1; e <= m->EdgeCount(); ++e) {
    std::int32_t a = 0, b = 0, v1 = 0, v2 = 0;
    m->GetEdge(e, a, b, v1, v2);
    outline_edges += b == 0;
  }
  // A closed ring of n edges lists n + 1 points. The count matches only if the whole outline is
  // joined into one ring.
  EXPECT_EQ(hull->Count(), outline_edges + 1);
  const std::vector<TerrainPoint> h = PointsOf(*hull);
  EXPECT_EQ(h.front().X, h.back().X);
  // The current edge list is used as it stands unless a rebuild is asked for: a
  // triangle added since does not show.
  m->AddTriangle(-10, -10, 0, 1, -20, -10, 0, 2, -10, -20, 0, 3);
  EXPECT_EQ(m->GetConcaveHull(false)->Count(), hull->Count());
}

#if MDV_HAVE_CGAL
// Interior cells against CGAL's Delaunay dual, coincident corners merged.
TEST(VoronoiTest, InteriorCellsMatchCgal) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Dt = CGAL::Delaunay_triangulation_2<Kernel>;
  const std::vector<TerrainPoint> pts = RandomPoints(400, 9);
  auto m = Tin(pts);
  Dt dt;
  for (const TerrainPoint& p : pts) dt.insert(Kernel::Point_2(p.X, p.Y));
  // CGAL's interior cells by vertex position.
  std::map<std::pair<double, double>, std::vector<std::pair<double, double>>> peer;
  // Walks the faces around each vertex. One infinite face among them puts the vertex on the hull,
  // and its corners are dropped.
  for (auto v = dt.finite_vertices_begin(); v != dt.finite_vertices_end(); ++v) {
    auto f = dt.incident_faces(v), done = f;
    bool interior = true;
    std::vector<std::pair<double, double>> corners;
    do {
      if (dt.is_infinite(f)) {
        interior = false;
        break;
      }
      const Kernel::Point_2 c = dt.circumcenter(f);
      corners.emplace_back(c.x(), c.y());
    } while (++f != done);
    // Keyed by exact position, since CGAL and the mesh number their vertices differently. The
    // lookup below relies on the mesh returning coordinates unchanged to the last bit.
    if (interior) peer[{v->point().x(), v->point().y()}] = corners;
  }
  const std::set<std::int32_t> outline = OutlineVertices(*m);
  // Sorting drops the ring order, so start corner and direction no longer matter. Neighbours
  // within 1e-6 (1e-9 * 1000) become one corner, which also removes the repeated closing point.
  auto merged = [](std::vector<std::pair<double, double>> c) {
    std::sort(c.begin(), c.end());
    std::vector<std::pair<double, double>> out;
    for (const auto& p : c) {
      if (out.empty() || !(Near(p.first, out.back().first, 1000) && Near(p.second, out.back().second, 1000))) {
        out.push_back(p);
      }
    }
    return out;
  };
  int compared = 0;
  for (const auto& cell : ListsOf(m->VoronoiDiagram(tdPolygon))) {
    const std::int32_t v = cell->Tag.ToLong();
    if (outline.count(v) != 0) continue;
    double x, y, z;
    m->GetPoint(v, x, y, z);
    auto it = peer.find({x, y});
    ASSERT_NE(it, peer.end());
    std::vector<std::pair<double, double>> ours;
    for (const TerrainPoint& p : PointsOf(*cell)) ours.emplace_back(p.X, p.Y);
    const auto a = merged(ours), b = merged(it->second);
    ASSERT_EQ(a.size(), b.size()) << v;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_TRUE(Near(a[k].first, b[k].first, 1000) && Near(a[k].second, b[k].second, 1000)) << v;
    }
    ++compared;
  }
  // Guards against a pass by comparing next to nothing: of 400 points, more than 300 must have
  // been interior.
  EXPECT_GT(compared, 300);
}
#endif

// qvoronoi (Debian's qhull-bin) as a peer: its Voronoi vertices (0 at infinity), the
// region of each input site, and the ridges between sites.
struct QhullVoronoi {
  std::vector<std::pair<double, double>> vertices;
  // One entry for each site in input order, holding positions in vertices.
  std::vector<std::vector<int>> regions;
  struct Ridge {
    // The two sites the ridge separates, then the two Voronoi vertices it joins. A vertex of 0
    // means that the ridge runs to infinity.
    int s1, s2, va, vb;
  };
  std::vector<Ridge> ridges;
};

// Writes the points to a file, runs the program on it and parses the answer into q. False covers a
// missing program, a failed run and output that does not have the expected form; q may then be
// partly filled.
bool RunQvoronoi(const std::vector<TerrainPoint>& pts, QhullVoronoi& q) {
  if (std::system("command -v qvoronoi > /dev/null 2>&1") != 0) return false;
  // Stays in scope until the output has been read, as both files live in it.
  const test::ScratchDir dir("mdv-qvoronoi");
  const std::string in = dir.File("in.txt"), out = dir.File("out.txt");
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "2\n%zu\n", pts.size());
    // Seventeen significant digits bring a double back exactly, so the peer works on the very same
    // points.
    for (const TerrainPoint& p : pts) std::fprintf(f, "%.17g %.17g\n", p.X, p.Y);
    std::fclose(f);
  }
  // The parsing below depends on the order of the two output options: first the vertices and
  // regions, then the ridges.
  const std::string cmd = "qvoronoi o Fv TI '" + in + "' TO '" + out + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(out);
  int dim = 0, nv = 0, nr = 0, one = 0, nridges = 0;
  // The header gives the dimension, the number of vertices and the number of regions; the fourth
  // number is read just to step over it.
  f >> dim >> nv >> nr >> one;
  q.vertices.resize(static_cast<std::size_t>(nv));
  for (auto& v : q.vertices) f >> v.first >> v.second;
  q.regions.resize(static_cast<std::size_t>(nr));
  for (auto& r : q.regions) {
    int n = 0;
    f >> n;
    r.resize(static_cast<std::size_t>(n));
    for (int& k : r) f >> k;
  }
  f >> nridges;
  for (int k = 0; k < nridges; ++k) {
    int n = 0;
    QhullVoronoi::Ridge r{};
    f >> n >> r.s1 >> r.s2 >> r.va >> r.vb;
    // Each ridge must announce four numbers. With any other count the next read would start in the
    // middle of a row.
    if (n != 4) return false;
    q.ridges.push_back(r);
  }
  // The stream is still good only if each number was there to read. As many regions as points lets
  // region k stand for input point k.
  return static_cast<bool>(f) && dim == 2 && nr == static_cast<int>(pts.size());
}

// Interior cells against qvoronoi on random points: the same corners, coincident ones
// merged, and each ridge between two interior sites an edge of both our cells.
TEST(VoronoiTest, InteriorCellsMatchQvoronoi) {
  for (const unsigned seed : {31u, 32u}) {
    SCOPED_TRACE(seed);
    const std::vector<TerrainPoint> pts = RandomPoints(2000, seed);
    QhullVoronoi q;
    if (!RunQvoronoi(pts, q)) GTEST_SKIP() << "qvoronoi (qhull-bin) is not installed";
    auto m = Tin(pts);
    std::map<std::pair<double, double>, int> site;
    // Position in the input, counted from 0, which is also how the peer numbers its sites.
    for (std::size_t k = 0; k < pts.size(); ++k) site[{pts[k].X, pts[k].Y}] = static_cast<int>(k);
    const std::set<std::int32_t> outline = OutlineVertices(*m);
    auto same = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      return Near(a.first, b.first, 1000) && Near(a.second, b.second, 1000);
    };
    // Our interior cells by site, as rings of distinct corners.
    std::map<int, std::vector<std::pair<double, double>>> ours;
    for (const auto& cell : ListsOf(m->VoronoiDiagram(tdPolygon))) {
      const std::int32_t v = cell->Tag.ToLong();
      if (outline.count(v) != 0) continue;
      double x, y, z;
      m->GetPoint(v, x, y, z);
      const auto it = site.find({x, y});
      ASSERT_NE(it, site.end());
      std::vector<std::pair<double, double>> ring;
      for (const TerrainPoint& p : PointsOf(*cell)) {
        // Skips a corner that repeats the one before it. The closing point is taken off after the
        // loop, so the adjacency test can count round the ring without a corner appearing twice.
        if (ring.empty() || !same(ring.back(), {p.X, p.Y})) ring.emplace_back(p.X, p.Y);
      }
      while (ring.size() > 1 && same(ring.front(), ring.back())) ring.pop_back();
      ours[it->second] = ring;
    }
    ASSERT_GT(ours.size(), 1800u);
    // Position of the first corner within tolerance, or -1 when there is none.
    auto index_in = [&](const std::vector<std::pair<double, double>>& ring, const std::pair<double, double>& c) {
      for (std::size_t k = 0; k < ring.size(); ++k) {
        if (same(ring[k], c)) return static_cast<int>(k);
      }
      return -1;
    };
    // Corners: the region's vertices, coincident ones merged, are the cell's corners.
    for (const auto& [s, ring] : ours) {
      std::vector<std::pair<double, double>> peer;
      for (const int k : q.regions[static_cast<std::size_t>(s)]) {
        // A vertex interior to our mesh must have a bounded region for the peer as well.
        ASSERT_NE(k, 0) << "site " << s << " is unbounded for the peer";
        const auto& c = q.vertices[static_cast<std::size_t>(k)];
        if (index_in(peer, c) < 0) peer.push_back(c);
      }
      // Equal counts, together with each peer corner being found in the ring, make the two sets of
      // corners agree.
      ASSERT_EQ(peer.size(), ring.size()) << "site " << s;
      for (const auto& c : peer) EXPECT_GE(index_in(ring, c), 0) << "site " << s;
    }
    // Adjacency: a ridge of positive length between interior sites joins two
    // consecutive corners of both cells.
    int ridges = 0;
    for (const QhullVoronoi::Ridge& r : q.ridges) {
      if (r.va == 0 || r.vb == 0) continue;
      const auto& a = q.vertices[static_cast<std::size_t>(r.va)];
      const auto& b = q.vertices[static_cast<std::size_t>(r.vb)];
      // A ridge between coincident vertices has shrunk to one merged corner, so there are no two
      // corners to be neighbours.
      if (same(a, b)) continue;
      for (const int s : {r.s1, r.s2}) {
        const auto it = ours.find(s);
        // Sites on our outline have no entry; the other side of the ridge is still checked.
        if (it == ours.end()) continue;
        const int n = static_cast<int>(it->second.size());
        const int ia = index_in(it->second, a), ib = index_in(it->second, b);
        ASSERT_TRUE(ia >= 0 && ib >= 0) << "site " << s;
        // Neighbours counted round the ring, in either direction. With n = 5, corners 0 and 4 give
        // (0 - 4 + 5) % 5 = 1.
        EXPECT_TRUE((ia - ib + n) % n == 1 || (ib - ia + n) % n == 1) << "site " << s;
        ++ridges;
      }
    }
    // A ridge counts once for each interior site beside it. A planar triangulation has about three
    // edges for each point, so 2,000 points give close to 6,000 ridges and 12,000 counts.
    EXPECT_GT(ridges, 10000);
  }
}

// The corners of a 140 x 100 m site and eight points inside: a corner's cell came out
// as a back-and-forth line or a triangle that did not hold its corner, and the cells of
// the outline reached kilometres out. Bounded by a box, every vertex lies in a closed
// cell of its own, the cells tile the box, and a cell inside the box is the plain one.
std::vector<TerrainPoint> SiteOfTwelve(double x0, double y0) {
  std::vector<TerrainPoint> pts;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {0, 0}, {140, 0}, {140, 100}, {0, 100}, {30, 20}, {70, 15}, {110, 25}, {25, 55},
           {60, 50}, {100, 60}, {45, 85}, {115, 80}})
    pts.push_back({x0 + x, y0 + y, 100, 0});
  return pts;
}

TEST(VoronoiTest, BoundedCellsHoldTheirVerticesAndTileTheBox) {
  std::vector<TerrainPoint> far = RandomPoints(200, 7);
  for (TerrainPoint& p : far) p.X += 1500000, p.Y += 5000000;
  const struct Case {
    const char* name;
    std::vector<TerrainPoint> points;
  } cases[] = {
      {"site of twelve", SiteOfTwelve(0, 0)},
      {"site of twelve at survey coordinates", SiteOfTwelve(1500000, 5000000)},
      {"random", RandomPoints(200, 5)},
      {"random at survey coordinates", far},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Tin(c.points);
    ASSERT_TRUE(m);
    double x0, y0, z0, x1, y1, z1;
    m->GetExtents(x0, y0, z0, x1, y1, z1);
    const double w = x1 - x0, h = y1 - y0;
    // The box reaches one full width and height beyond the points on each side. The site of
    // twelve, 140 by 100, gets a box of 420 by 300. Both sizes are taken beforehand, because the
    // extents are overwritten here.
    x0 -= w, x1 += w, y0 -= h, y1 += h;
    std::map<std::int32_t, std::vector<TerrainPoint>> plain;
    // The unbounded cells, by vertex, for comparison with those the box leaves uncut.
    for (const auto& cell : ListsOf(m->VoronoiDiagram(tdPolygon))) plain[cell->Tag.ToLong()] = PointsOf(*cell);
    const auto cells = ListsOf(m->VoronoiDiagram(tdPolygon, x0, y0, x1, y1));
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(m->PointCount()));
    std::set<std::int32_t> tags;
    double area = 0;
    for (const auto& cell : cells) {
      const std::int32_t v = cell->Tag.ToLong();
      tags.insert(v);
      EXPECT_EQ(cell->Model, tdPolygon);
      double vx, vy, vz;
      m->GetPoint(v, vx, vy, vz);
      const std::vector<TerrainPoint> ring = PointsOf(*cell);
      ASSERT_GE(ring.size(), 4u) << v;
      EXPECT_TRUE(PointsEqual3D(ring.front(), ring.back())) << v;
      double a = 0;
      bool holds = false;
      for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        // Taken relative to the vertex, so the products stay small at survey coordinates; the ray
        // test below can then start at the origin.
        const double ax = ring[k].X - vx, ay = ring[k].Y - vy;
        const double bx = ring[k + 1].X - vx, by = ring[k + 1].Y - vy;
        // Adds up twice the signed area; the sign depends on the way the ring turns and is dropped
        // later.
        a += ax * by - bx * ay;
        // Counts crossings of a ray from the vertex towards +X, an odd number meaning inside. An
        // edge from (1,-1) to (1,1) straddles the ray and meets it at 1 - (-1) * 0 / 2 = 1, so it
        // toggles. The straddle test comes first and so keeps by - ay from being zero in the
        // division.
        if ((ay > 0) != (by > 0) && ax - ay * (bx - ax) / (by - ay) > 0) holds = !holds;
        // No tolerance here: corners made by cutting must not pass the box's sides even by
        // rounding.
        EXPECT_TRUE(ring[k].X >= x0 && ring[k].X <= x1 && ring[k].Y >= y0 && ring[k].Y <= y1) << v;
      }
      EXPECT_TRUE(holds) << "cell " << v << " does not hold its vertex";
      area += std::abs(a) / 2;
      const auto it = plain.find(v);
      // Compared only where the plain cell is closed and has as many points as the bounded one;
      // the next test adds that it lies strictly inside the box. The corners must then agree in
      // order, starting corner included.
      if (it != plain.end() && it->second.size() == ring.size() && PointsEqual3D(it->second.front(), it->second.back())) {
        bool inside = true;
        for (const TerrainPoint& p : it->second) inside = inside && p.X > x0 && p.X < x1 && p.Y > y0 && p.Y < y1;
        if (inside) {
          for (std::size_t k = 0; k < ring.size(); ++k) EXPECT_TRUE(PointsEqual3D(ring[k], it->second[k])) << v;
        }
      }
    }
    // No vertex has two cells. Together with the cell count above, each vertex has exactly one.
    EXPECT_EQ(tags.size(), cells.size());
    // Gaps would make the sum too small and overlaps too large. For the site of twelve the box is
    // 420 * 300 = 126,000, with 1.26e-4 allowed.
    EXPECT_NEAR(area, (x1 - x0) * (y1 - y0), 1e-9 * (x1 - x0) * (y1 - y0));
    // The centres: those within the box.
    const auto centres = PointsOf(*ListsOf(m->VoronoiDiagram(tdPoint, x0, y0, x1, y1))[0]);
    const auto all = PointsOf(*ListsOf(m->VoronoiDiagram(tdPoint))[0]);
    std::size_t within = 0;
    // Centres on the box's sides count as within.
    for (const TerrainPoint& p : all) within += p.X >= x0 && p.X <= x1 && p.Y >= y0 && p.Y <= y1;
    EXPECT_EQ(centres.size(), within);
  }
}


// The exact oracle of a bounded cell: the box cut by the bisector of every other
// point, plainly, in long double.
using LRing = std::vector<std::array<long double, 2>>;

LRing TrueCell(const std::vector<TerrainPoint>& sites, std::size_t i, double x0, double y0, double x1, double y1) {
  // Starts from the whole box, anticlockwise; next takes the result of each cut and is swapped
  // back in, so both buffers are reused.
  LRing ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, next;
  const long double px = sites[i].X, py = sites[i].Y;
  for (std::size_t j = 0; j < sites.size() && !ring.empty(); ++j) {
    const long double nx = sites[j].X - px, ny = sites[j].Y - py;
    // Skips the site itself, and any other at the same place, for which there is no bisector.
    if (nx == 0 && ny == 0) continue;
    // The bisector passes through the midpoint m at right angles to n. Since n points away from
    // the cell's own site, negative distances are on the side to keep.
    const long double mx = px + nx / 2, my = py + ny / 2;
    next.clear();
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const auto& a = ring[k];
      const auto& b = ring[(k + 1) % ring.size()];
      const long double da = (a[0] - mx) * nx + (a[1] - my) * ny, db = (b[0] - mx) * nx + (b[1] - my) * ny;
      // A corner exactly on the bisector is kept here, and the strict signs in the next test stop
      // it from being added a second time as a crossing.
      if (da <= 0) next.push_back(a);
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        // For sites (0,0) and (4,0), an edge from (1,0) to (5,0) has da = -4 and db = 12, so t =
        // -4 / -16 = 0.25 and the cut falls at x = 1 + 0.25 * 4 = 2, on the bisector.
        const long double t = da / (da - db);
        next.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    ring.swap(next);
  }
  return ring;
}

// Signed: positive for an anticlockwise ring, negative for a clockwise one. The ring is given
// without a repeated closing point, as the last corner is joined to the first by the modulo.
long double Area(const LRing& r) {
  long double a = 0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const auto& p = r[k];
    const auto& q = r[(k + 1) % r.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

// Distance from p to the convex ring's region (0 inside).
long double Outside(const LRing& r, long double x, long double y) {
  // Makes the side test below positive inside for rings that turn either way.
  const long double turn = Area(r) > 0 ? 1 : -1;
  long double worst = 0;
  bool in = true;
  long double nearest = HUGE_VALL;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const auto& a = r[k];
    const auto& b = r[(k + 1) % r.size()];
    const long double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
    // An edge without length has no direction, and dividing by len would fail.
    if (len == 0) continue;
    const long double side = turn * (dx * (y - a[1]) - dy * (x - a[0])) / len;
    if (side < 0) in = false, worst = std::max(worst, -side);
    long double s = ((x - a[0]) * dx + (y - a[1]) * dy) / (len * len);
    // Clamping keeps the nearest point on the edge itself and not on its extension. For the unit
    // square and the point (2, 2) the result is the distance to the corner (1, 1), about 1.414.
    s = std::clamp(s, 0.0L, 1.0L);
    nearest = std::min(nearest, std::hypot(a[0] + s * dx - x, a[1] + s * dy - y));
  }
  return in ? 0 : nearest;
}

// Every bounded cell against the true cell of its vertex: convex, turning one way,
// the same region (each corner of one within 1e-9 of the box's size of the other),
// the same area; together they tile the box.
::testing::AssertionResult CellsAreTrue(const TriangleMesh& m, const base::CollectionPtr& cells, double x0,
                                        double y0, double x1, double y1) {
  std::vector<TerrainPoint> sites;
  // Sites are taken from the triangles and not from the point list, so a point that a boundary
  // leaves outside the mesh neither cuts a cell nor is expected to have one.
  std::set<std::int32_t> used;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    std::int32_t a, b, c;
    m.GetTriangleIndexes(t, a, b, c);
    used.insert({a, b, c});
  }
  // From the mesh's vertex number to the position in sites, which TrueCell expects.
  std::map<std::int32_t, std::size_t> site_of;
  for (const std::int32_t v : used) {
    double x, y, z;
    m.GetPoint(v, x, y, z);
    site_of[v] = sites.size();
    sites.push_back({x, y, z, 0});
  }
  // Lengths are judged against size and areas against box, so the same limits serve a box of any
  // scale.
  const long double size = std::max(x1 - x0, y1 - y0), box = static_cast<long double>(x1 - x0) * (y1 - y0);
  long double total = 0;
  std::set<std::int32_t> seen;
  for (const auto& cell : ListsOf(cells)) {
    const std::int32_t v = cell->Tag.ToLong();
    if (!site_of.count(v)) return ::testing::AssertionFailure() << "cell of vertex " << v << ", which no triangle uses";
    seen.insert(v);
    const std::vector<TerrainPoint> pts = PointsOf(*cell);
    if (pts.size() < 4 || !PointsEqual3D(pts.front(), pts.back())) {
      return ::testing::AssertionFailure() << "cell " << v << " is not a closed ring";
    }
    LRing ours;
    // The repeated last point is dropped, because the ring functions close the ring themselves.
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) ours.push_back({pts[k].X, pts[k].Y});
    const LRing want = TrueCell(sites, site_of[v], x0, y0, x1, y1);
    // Absolute values, as the member's ring may turn the other way from the box's.
    const long double a = std::abs(Area(ours)), w = std::abs(Area(want));
    total += a;
    if (std::abs(a - w) > 1e-9L * box) {
      return ::testing::AssertionFailure() << "cell " << v << " has area " << static_cast<double>(a) << " against "
                                           << static_cast<double>(w) << " (" << static_cast<double>((a - w) / w * 100)
                                           << " %)";
    }
    // Convex and turning one way: no corner turns against the ring.
    const long double sense = Area(ours) > 0 ? 1 : -1;
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const auto& p = ours[k];
      const auto& q = ours[(k + 1) % ours.size()];
      const auto& r = ours[(k + 2) % ours.size()];
      const long double cross = (q[0] - p[0]) * (r[1] - q[1]) - (q[1] - p[1]) * (r[0] - q[0]);
      const long double scale = std::hypot(q[0] - p[0], q[1] - p[1]) * std::hypot(r[0] - q[0], r[1] - q[1]);
      // The first allowance is relative to the two edge lengths and so limits the angle turned
      // back. The second covers very short edges, whose direction is mostly rounding.
      if (sense * cross < -1e-9L * scale - 1e-12L * size * size) {
        return ::testing::AssertionFailure() << "cell " << v << " turns back at corner " << k + 1;
      }
    }
    for (const auto& p : ours) {
      // Tested in both directions: this loop finds a cell that reaches too far, the next one a
      // cell that falls short. Both regions are convex, so testing the corners is enough.
      if (Outside(want, p[0], p[1]) > 1e-9L * size) {
        return ::testing::AssertionFailure() << "cell " << v << " reaches " << static_cast<double>(Outside(want, p[0], p[1]))
                                             << " beyond its true cell";
      }
    }
    for (const auto& p : want) {
      if (Outside(ours, p[0], p[1]) > 1e-9L * size) {
        return ::testing::AssertionFailure() << "cell " << v << " misses " << static_cast<double>(Outside(ours, p[0], p[1]))
                                             << " of its true cell";
      }
    }
  }
  // Each cell seen belongs to a used vertex, as checked above, so equal counts mean that none is
  // missing. A second cell for the same vertex would not show here, but it would in the total area
  // below.
  if (seen.size() != used.size()) {
    return ::testing::AssertionFailure() << seen.size() << " cells for " << used.size() << " vertices";
  }
  if (std::abs(total - box) > 1e-9L * box) {
    return ::testing::AssertionFailure() << "the cells cover " << static_cast<double>(total / box * 100)
                                         << " % of the box";
  }
  return ::testing::AssertionSuccess();
}

// Near the origin, a turned survey grid (its hull rows nearly in a row, its squares
// nearly on one circle) and a turned outline densified with points worked out along
// its sides gave hull cells up to 62 % off, cells crossing themselves and 1.45 % of
// the box missed: the circumcentres of the hull's slivers are rounding alone. The same
// shapes at survey coordinates; a breakline and a concave boundary, whose TIN is not
// Delaunay; every cell against the plain half-plane cut of the box in long double.
TEST(VoronoiTest, BoundedCellsAreTheTrueCellsAgainstAnExactOracle) {
  constexpr double kPi = 3.14159265358979323846;
  auto turned = [&](double deg, double ox, double oy) {
    const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    // Captures by value, since the returned function outlives c, s and the offsets. It turns a
    // point about the origin first and shifts it afterwards.
    return [=](double u, double v) { return TerrainPoint{u * c - v * s + ox, u * s + v * c + oy, 0, 0}; };
  };
  auto grid = [&](double deg, double ox, double oy) {
    const auto at = turned(deg, ox, oy);
    std::vector<TerrainPoint> pts;
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 15; ++i) pts.push_back(at(i * 5.0, j * 5.0));
    }
    return pts;
  };
  auto densified = [&](double deg, double ox, double oy) {
    const auto at = turned(deg, ox, oy);
    std::vector<TerrainPoint> pts;
    const double box[4][2] = {{-60, -40}, {60, -40}, {60, 40}, {-60, 40}};
    for (int k = 0; k < 4; ++k) {
      const TerrainPoint p = at(box[k][0], box[k][1]), q = at(box[(k + 1) % 4][0], box[(k + 1) % 4][1]);
      // The points are interpolated between the turned corners, not turned one by one, so rounding
      // may put them slightly off the side. Stopping at i = 19 leaves the next corner to the next
      // side: 80 outline points without a repeat.
      for (int i = 0; i < 20; ++i) pts.push_back({p.X + (q.X - p.X) * i / 20, p.Y + (q.Y - p.Y) * i / 20, 0, 0});
    }
    for (int j = -3; j <= 3; ++j) {
      // Seven rows of eleven, each row shifted by 0.3 against the next. The farthest is at 5 *
      // 10.5 + 0.9 = 53.4 by 31.5, inside the 60 by 40 half-sizes of the outline.
      for (int i = -5; i <= 5; ++i) pts.push_back(at(i * 10.5 + 0.3 * j, j * 10.5));
    }
    return pts;
  };
  struct Case {
    std::string name;
    std::vector<TerrainPoint> points;
    std::vector<std::vector<PlanPoint>> lines;  // breaklines
    std::vector<PlanPoint> hull;                // a boundary ring, when given
  };
  std::vector<Case> cases;
  for (const auto& [ox, oy, where] : {std::tuple{3.7, -2.1, "near the origin"}, {1500003.7, 4999997.9, "at survey coordinates"}}) {
    for (const double deg : {30.0, 17.0}) {
      cases.push_back({std::string("grid turned ") + std::to_string(deg) + " " + where, grid(deg, ox, oy), {}, {}});
    }
    cases.push_back({std::string("densified outline ") + where, densified(35, ox, oy), {}, {}});
    std::vector<TerrainPoint> random = RandomPoints(150, 3);
    // Scales the points down to a square of 100 by 100, which the breaklines and the L below are
    // laid out for.
    for (TerrainPoint& p : random) p.X = p.X / 10 + ox, p.Y = p.Y / 10 + oy;
    cases.push_back({std::string("random with a breakline ") + where, random,
                     {{{ox + 5, oy + 5}, {ox + 95, oy + 61}}, {{ox + 10, oy + 90}, {ox + 90, oy + 20}}}, {}});
    cases.push_back({std::string("random within an L ") + where, random, {},
                     {{ox, oy}, {ox + 100, oy}, {ox + 100, oy + 40}, {ox + 40, oy + 40}, {ox + 40, oy + 100}, {ox, oy + 100}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointList list;
    // Points and constraints all get the height 10, so they agree where they meet.
    for (const TerrainPoint& p : c.points) list.AddVertex(p.X, p.Y, 10);
    auto constraints = std::make_shared<base::Collection>();
    for (const auto& line : c.lines) {
      auto l = std::make_shared<PointList>();
      l->Model = csPath;
      for (const PlanPoint& p : line) l->AddVertex(p.X, p.Y, 10);
      constraints->Add(base::Variant(std::move(l)));
    }
    if (!c.hull.empty()) {
      auto l = std::make_shared<PointList>();
      l->Model = csHull;
      for (const PlanPoint& p : c.hull) l->AddVertex(p.X, p.Y, 10);
      // The case lists the boundary open; the first point is repeated here to close it.
      l->AddVertex(c.hull.front().X, c.hull.front().Y, 10);
      constraints->Add(base::Variant(std::move(l)));
    }
    Triangulator t;
    // The triangulator is given a bare pointer, so constraints has to stay alive until the mesh
    // has been taken.
    t.Initialise(list, constraints.get());
    const std::unique_ptr<TriangleMesh> m = t.GetTriangleMesh();
    ASSERT_NE(m, nullptr);
    double x0, y0, z0, x1, y1, z1;
    m->GetExtents(x0, y0, z0, x1, y1, z1);
    const double w = x1 - x0, h = y1 - y0;
    // The same margin as in the tiling test: one width and one height on each side, giving hull
    // cells room to be cut by the box.
    x0 -= w, x1 += w, y0 -= h, y1 += h;
    EXPECT_TRUE(CellsAreTrue(*m, m->VoronoiDiagram(tdPolygon, x0, y0, x1, y1), x0, y0, x1, y1));
  }
}

}  // namespace voronoi_test
}  // namespace mdv::terrain
