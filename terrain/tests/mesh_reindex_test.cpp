#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/words.h"
#include "platform/scripted_host.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"
#include "terrain/tests/mesh_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {
namespace mesh_reindex_test {

using testing::IsIndexedTin;

std::vector<std::int32_t> Indexes(const TriangleMesh& m, std::int32_t t) {
  std::int32_t a = 0, b = 0, c = 0;
  m.GetTriangleIndexes(t, a, b, c);
  return {a, b, c};
}

void AddTri(TriangleMesh& m, TerrainPoint a, TerrainPoint b, TerrainPoint c) {
  m.AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
}

// The fast Reindex gives the vertex numbers and the point table of the cell scan.
void ExpectSameAsPlain(TriangleMesh& m) {
  const testing::PlainIndexing want = testing::PlainReindex(m);
  m.Reindex();
  ASSERT_EQ(m.PointCount(), static_cast<std::int32_t>(want.points.size()) - 1);
  for (std::int32_t i = 1; i <= m.PointCount(); ++i) {
    TerrainPoint p;
    m.GetPoint(i, p.X, p.Y, p.Z, &p.T);
    const TerrainPoint& w = want.points[static_cast<std::size_t>(i)];
    ASSERT_TRUE(p.X == w.X && p.Y == w.Y && p.Z == w.Z && p.T == w.T) << "point " << i;
  }
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const auto got = Indexes(m, t);
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(got[static_cast<std::size_t>(k)],
                want.vertex_numbers[static_cast<std::size_t>(3 * (t - 1) + k)])
          << "triangle " << t << " vertex " << k + 1;
    }
  }
  EXPECT_TRUE(IsIndexedTin(m, false));
}

TEST(MeshReindexTest, SharedEdgeGivesFourPointsAndSharedNumbers) {
  TriangleMesh m;
  AddTri(m, {0, 0, 1, 0}, {0, 1, 2, 0}, {1, 0, 3, 0});
  AddTri(m, {1, 0, 3, 0}, {0, 1, 2, 0}, {1, 1, 4, 0});
  m.Reindex();
  EXPECT_EQ(m.PointCount(), 4);
  EXPECT_EQ(Indexes(m, 1), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(Indexes(m, 2), (std::vector<std::int32_t>{3, 2, 4}));
  EXPECT_TRUE(IsIndexedTin(m));
}

TEST(MeshReindexTest, NearbyVerticesMergeWithinTolerance) {
  struct Case {
    const char* name;
    double dx, dz;
    std::int32_t points;
  };
  const Case cases[] = {
      {"0.0005 apart in X", 0.0005, 0, 4},
      {"0.001 apart in X (still equal)", 0.001, 0, 4},
      {"0.002 apart in X", 0.002, 0, 5},
      {"0.0005 apart in Z", 0, 0.0005, 4},
      {"0.002 apart in Z", 0, 0.002, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    AddTri(m, {10, 10, 0, 0}, {20, 10, 0, 0}, {10, 20, 0, 0});
    AddTri(m, {10 + c.dx, 10, c.dz, 0}, {20, 20, 0, 0}, {20, 10, 0, 0});
    m.Reindex();
    EXPECT_EQ(m.PointCount(), c.points);
    // A merged vertex moves onto the point, the first one seen.
    const bool merged = c.points == 4;
    double v[9];
    m.GetTriangle(2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    EXPECT_EQ(v[0], merged ? 10 : 10 + c.dx);
    EXPECT_EQ(v[2], merged ? 0 : c.dz);
    EXPECT_TRUE(IsIndexedTin(m, false));
  }
}

// Iso-zones left triangles naming one point twice and corners off their points: the
// re-index merged corners within 1 mm while the triangles kept their own coordinates,
// so a save and an open gave another TIN. Merged corners now take their point, and a
// triangle that collapses goes with its property set and the points only it used.
TEST(MeshReindexTest, MergedCornersTakeTheirPointAndCollapsedTrianglesGo) {
  for (const double origin : {0.0, 1.5e6}) {
    SCOPED_TRACE(origin);
    const double o = origin;
    TriangleMesh m;
    AddTri(m, {o + 0, 0, 1, 0}, {o + 10, 0, 2, 0}, {o + 0, 10, 3, 0});
    // A sliver whose two corners lie 0.0004 apart, and one lone point only it uses.
    AddTri(m, {o + 10, 0, 2, 0}, {o + 10.0004, 0, 2, 0}, {o + 20, 20, 9, 0});
    AddTri(m, {o + 0, 10, 3, 0}, {o + 10.0004, 0.0003, 2.0002, 0}, {o + 10, 10, 4, 0});
    m.SetTriProperty(1, "k", base::Variant(std::string("one")));
    m.SetTriProperty(2, "k", base::Variant(std::string("two")));
    m.SetTriProperty(3, "k", base::Variant(std::string("three")));
    m.Reindex();
    ASSERT_EQ(m.TriangleCount(), 2);
    EXPECT_EQ(m.PointCount(), 4);
    EXPECT_EQ(Indexes(m, 2), (std::vector<std::int32_t>{3, 2, 4}));
    EXPECT_EQ(m.TriProperty(2, "k").ToString(), "three");
    double v[9];
    m.GetTriangle(2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    EXPECT_EQ(v[3], o + 10);
    EXPECT_EQ(v[4], 0);
    EXPECT_EQ(v[5], 2);
    EXPECT_TRUE(IsIndexedTin(m, false));

    std::ostringstream saved;
    ASSERT_TRUE(m.SaveToStream(saved));
    TriangleMesh back;
    ASSERT_TRUE(back.LoadFromBytes(saved.str()));
    ASSERT_EQ(back.TriangleCount(), m.TriangleCount());
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      double w[9];
      m.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      back.GetTriangle(t, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]);
      for (int k = 0; k < 9; ++k) EXPECT_EQ(v[k], w[k]) << "triangle " << t;
    }
  }
}

TEST(MeshReindexTest, VerticesInDifferentCellsAreNotMerged) {
  // Extent 0..100: cells are 1 wide and centred on whole numbers, so 0.4996 and
  // 0.5004 (0.0008 apart) fall in cells 0 and 1.
  TriangleMesh m;
  AddTri(m, {0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0});
  AddTri(m, {0.4996, 50, 0, 0}, {0.5004, 50, 0, 0}, {0.4996, 60, 0, 0});
  m.Reindex();
  EXPECT_EQ(m.PointCount(), 6);
  ExpectSameAsPlain(m);
}

TEST(MeshReindexTest, EmptyMeshGivesNoPointsAndEmptyBounds) {
  TriangleMesh m;
  m.AddPoint(1, 2, 3);
  m.Reindex();
  EXPECT_EQ(m.PointCount(), 0);
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[0], 1e30);
  EXPECT_EQ(e[2], 1e30);
  EXPECT_EQ(e[3], -1e30);
  EXPECT_EQ(e[5], -1e30);
}

TEST(MeshReindexTest, UnusedPointsDisappearAndNumbersFollowFirstUse) {
  TriangleMesh m;
  m.AddPoint(50, 50, 50);
  AddTri(m, {5, 5, 0, 0}, {5, 5, 0, 0}, {6, 5, 0, 0});  // V2 coincides with V1: it goes
  AddTri(m, {7, 7, 0, 0}, {6, 5, 0, 0}, {5, 5, 0, 0});
  m.SetLastErrorCode(3);
  m.Reindex();
  EXPECT_EQ(m.LastErrorCode(), 0);
  EXPECT_EQ(m.PointCount(), 3);
  ASSERT_EQ(m.TriangleCount(), 1);
  EXPECT_EQ(Indexes(m, 1), (std::vector<std::int32_t>{1, 2, 3}));
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[3], 7);
}

TEST(MeshReindexTest, FlatExtentUsesOneCellOnThatAxis) {
  // All vertices share one X (or one Y): the cell size is 0 on that axis.
  struct Case {
    const char* name;
    bool same_x;
  };
  for (const Case c : {Case{"one X", true}, Case{"one Y", false}}) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    auto pt = [&](double a, double z) {
      return c.same_x ? TerrainPoint{3, a, z, 0} : TerrainPoint{a, 3, z, 0};
    };
    AddTri(m, pt(0, 0), pt(1, 5), pt(2, 0));
    AddTri(m, pt(2, 0), pt(1, 5), pt(1.0004, 1));
    AddTri(m, pt(1.0004, 5.0003), pt(4, 0), pt(2.0009, 0));
    ExpectSameAsPlain(m);
    EXPECT_EQ(m.PointCount(), 5);
  }
  {
    SCOPED_TRACE("a single point");
    TriangleMesh m;
    AddTri(m, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0});
    m.Reindex();
    EXPECT_EQ(m.PointCount(), 0);
    EXPECT_EQ(m.TriangleCount(), 0);
  }
}

TEST(MeshReindexTest, MatchesCellScanOnRandomMeshes) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("grid, seed " + std::to_string(seed));
    auto m = testing::GridMesh(20, 0.7, 0.45, seed, false);
    ExpectSameAsPlain(*m);
  }
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("soup, seed " + std::to_string(seed));
    auto m = testing::SoupMesh(300, seed);
    ExpectSameAsPlain(*m);
  }
  {
    // Clusters of vertices a few thousandths apart, where chains of near points
    // (a~b, b~c, not a~c) make the first-filed rule matter.
    SCOPED_TRACE("clusters");
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> off(-0.0025, 0.0025);
    TriangleMesh m;
    const TerrainPoint centres[] = {{1, 1, 0, 0}, {1.5, 1.01, 0, 0}, {50, 50, 0, 0}, {100, 100, 0, 0}};
    auto near = [&](const TerrainPoint& c) {
      return TerrainPoint{c.X + off(rng), c.Y + off(rng), c.Z + off(rng) * 0.3, 0};
    };
    for (int k = 0; k < 400; ++k) {
      AddTri(m, near(centres[k % 4]), near(centres[(k + 1) % 4]), near(centres[(k + 2) % 4]));
    }
    ExpectSameAsPlain(m);
  }
  {
    SCOPED_TRACE("large coordinates");
    auto m = testing::GridMesh(10, 1.0, 0.3, 9, false);
    TriangleMesh big;
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      const testing::Tri tri = testing::TriangleOf(*m, t);
      auto shift = [](TerrainPoint p) { return TerrainPoint{p.X + 4.5e6, p.Y + 5.1e6, p.Z, 0}; };
      AddTri(big, shift(tri.a), shift(tri.b), shift(tri.c));
    }
    ExpectSameAsPlain(big);
  }
}

TEST(MeshReindexTest, ReindexKeepsATinValid) {
  auto m = testing::GridMesh(30, 2.0, 0.3, 4);
  EXPECT_EQ(m->PointCount(), 31 * 31);
  EXPECT_TRUE(IsIndexedTin(*m));
}

// A vertex with a NaN coordinate was left unnumbered by the re-index; the save wrote
// point number 0, the reader took slot 0 for a point, and the next re-index put the
// corner at (0, 0, 0). Now the vertex keeps a point of its own, and a file holding such
// a point is refused (a triangle naming point 0 too: see the model file tests).
TEST(MeshReindexTest, NonFiniteVertexBecameTheZeroPointAfterTwoSaves) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  for (const bool compact : {true, false}) {
    for (const TerrainPoint bad : {TerrainPoint{1, nan, 5, 0}, TerrainPoint{inf, 1, 5, 0}}) {
      SCOPED_TRACE(std::string(compact ? "numbered" : "by coordinates") + " " +
                   std::to_string(bad.X));
      TriangleMesh m;
      if (compact) {
        m.AddPoints({{}, {0, 0, 1, 0}, {10, 0, 2, 0}, {0, 10, 3, 0}, bad});
        m.AddTriangles({{}, {1, 2, 3}, {3, 2, 4}});
      } else {
        AddTri(m, {0, 0, 1, 0}, {10, 0, 2, 0}, {0, 10, 3, 0});
        AddTri(m, {0, 10, 3, 0}, {10, 0, 2, 0}, bad);
      }
      m.Reindex();
      ASSERT_EQ(m.PointCount(), 4);
      const auto second = Indexes(m, 2);
      EXPECT_EQ(second[0], 3);
      EXPECT_EQ(second[1], 2);
      ASSERT_EQ(second[2], 4);
      TerrainPoint p;
      m.GetPoint(4, p.X, p.Y, p.Z, &p.T);
      EXPECT_EQ(std::isnan(p.Y), std::isnan(bad.Y));
      EXPECT_EQ(p.X, bad.X);
      EXPECT_EQ(p.Z, 5);
      double x0, y0, z0, x1, y1, z1;
      m.GetExtents(x0, y0, z0, x1, y1, z1);
      EXPECT_EQ(z0, 1);  // the extents did not take in (0, 0, 0)
      EXPECT_EQ(y0, 0);
      EXPECT_FALSE(std::isnan(y1));

      std::ostringstream saved;
      ASSERT_TRUE(m.SaveToStream(saved));
      TriangleMesh back;
      EXPECT_FALSE(back.LoadFromBytes(saved.str()));
      EXPECT_EQ(back.LastErrorCode(), ecWrongFormat);
    }
  }
}

// A re-index of many points reports while it builds their table too (seconds at 10M
// points), within its caller's share; where the caller lets Esc stop it, a stop at any
// of its last reports (that table's, and the one before the mesh changes) leaves the
// mesh as it was, and the re-index then gives what an unstopped one gives.
TEST(MeshReindexTest, ALargeReindexReportsAndStopsBeforeTheMeshChanges) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  host.SetClockStep(1000);
  Status status;
  std::vector<std::int32_t> shown;
  status.Progress = [&](std::int32_t p) { shown.push_back(p); };
  status.EscKeyPressed = [](bool& cancel) { cancel = true; };
  status.Listen();
  // 67,600 points met as the triangles name them, none numbered yet.
  const auto grid = [] {
    auto m = std::make_unique<TriangleMesh>();
    constexpr int kSide = 260;
    for (int j = 0; j + 1 < kSide; ++j) {
      for (int i = 0; i + 1 < kSide; ++i) {
        const double x = 500000 + i, y = 5000000 + j, z = 100 + 0.1 * i;
        AddTri(*m, {x, y, z}, {x + 1, y, z + 0.1}, {x + 1, y + 1, z + 0.1});
        AddTri(*m, {x, y, z}, {x + 1, y + 1, z + 0.1}, {x, y + 1, z});
      }
    }
    return m;
  };
  const auto reindex = [](TriangleMesh& m) {
    const ProgressShare share(0, 100);
    const QuietWorkStops stops;
    try {
      m.Reindex();
    } catch (const QuietWorkStopped&) {
      return false;
    }
    return true;
  };
  auto whole = grid();
  ASSERT_TRUE(reindex(*whole));
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](std::int32_t p) { return p > 85 && p < 90; }));
  const std::size_t reads = host.calls("EscKeyDown").size();
  ASSERT_GE(reads, 3u);
  for (const std::size_t at : {reads - 1, reads}) {
    SCOPED_TRACE(at);
    auto m = grid();
    const std::vector<double> before = testing::MeshShape(*m);
    for (std::size_t k = 1; k < at; ++k) host.QueueEscKey(false);
    host.QueueEscKey(true);
    EXPECT_FALSE(reindex(*m));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_TRUE(testing::MeshShape(*m) == before);
    EXPECT_FALSE(m->AsReindexed());
    ASSERT_TRUE(reindex(*m));
    EXPECT_TRUE(testing::MeshShape(*m) == testing::MeshShape(*whole));
    EXPECT_TRUE(IsIndexedTin(*m));
  }
}

// --- The module routines ------------------------------------------------------------------

// A release hands back all the grid holds, its duplicate-point hash too: kept, it held
// its room (the size of the last mesh's vertices) for good after a re-index.
TEST(VertexGridTest, AReleaseHandsBackTheVerticesAndTheirHash) {
  const auto heap = [] {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
  };
  constexpr int kSide = 300;
  const Extents E{{0, 0, 0, 0}, {kSide, kSide, 0, 0}};
  const auto fill = [&](int side) {
    InitVertexGrid(E);
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) ASSERT_GT(AddQuadVertex(E, {i + 0.5, j + 0.5, 0, 0}), 0);
    }
  };
  fill(2);  // what the first use sets up for good
  ReleaseVertexGrid();
  const double before = heap();
  fill(kSide);
  ASSERT_EQ(GridVertexCount(), kSide * kSide);
  // The vertices (32 bytes each) and, beside them, the hash.
  EXPECT_GT(heap() - before, 40.0 * kSide * kSide);
  ReleaseVertexGrid();
  EXPECT_LT(heap() - before, 4096.0);
  EXPECT_EQ(GridVertexCount(), 0);

  // A re-index's own grid (its buckets and their chains) goes with the release too.
  MeshTriangleTable table;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const double x = i, y = j;
      table.push_back({{x, y, 0, 0}, {x + 1, y, 0, 0}, {x + 1, y + 1, 0, 0}});
    }
  }
  const double with_table = heap();
  EXPECT_EQ(IndexTriangleVertices(table, table.count()).size(), 3u * kSide * kSide);
  EXPECT_GT(GridVertexCount(), kSide * kSide);
  ReleaseVertexGrid();
  EXPECT_LT(heap() - with_table, 4096.0);
}

TEST(VertexGridTest, AddQuadVertexOutsideTheGridShowsTheMessage) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  Extents E{{0, 0, 0, 0}, {100, 100, 0, 0}};
  MeshTriangleTable none;
  IndexTriangleVertices(none, 0);  // empties the list
  InitVertexGrid(E);
  EXPECT_DOUBLE_EQ(GridCellWidth(), 1);
  EXPECT_EQ(AddQuadVertex(E, {5, 5, 0, 0}), 1);
  EXPECT_EQ(AddQuadVertex(E, {5.0005, 4.9995, 0.0005, 0}), 1);
  EXPECT_EQ(AddQuadVertex(E, {100.5, 3, 0, 0}), 2);  // rounds to cell 100 (halves to even)
  struct Case {
    const char* name;
    TerrainPoint p;
  };
  const Case outside[] = {{"beyond X", {100.6, 3, 0, 0}},
                          {"beyond Y", {3, 101, 0, 0}},
                          {"before X", {-0.6, 3, 0, 0}},
                          {"not a number", {std::nan(""), 3, 0, 0}}};
  for (const Case& c : outside) {
    SCOPED_TRACE(c.name);
    host.ClearCalls();
    EXPECT_EQ(AddQuadVertex(E, c.p), 0);
    const auto boxes = host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args[0], "AddQuadVertex error: a vertex outside the given bounds cannot be added");
  }
  EXPECT_EQ(GridVertexCount(), 2);
  // The box speaks the program's language (the Italian text had shown in the English
  // program): its words come from the program's source of words.
  base::SetWordSource([](base::Word word, const char* english) {
    return word == base::Word::kVertexOffGrid ? std::string("program's words") : std::string(english);
  });
  host.ClearCalls();
  EXPECT_EQ(AddQuadVertex(E, {3, 101, 0, 0}), 0);
  base::SetWordSource(nullptr);
  const auto boxes = host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], "program's words");
}

// A re-index hands the library's vertex list and grid back when it ends (kept, they held
// a copy of the TIN's points): the list is empty after it, and a lookup over a grid set
// up anew files from the start.
TEST(VertexGridTest, AReindexLeavesNoVertexListBehind) {
  TriangleMesh m;
  m.AddPoints({{}, {0, 0, 0, 0}, {100, 0, 1, 0}, {0, 100, 2, 0}, {100, 100, 3, 0}});
  m.AddTriangles({{}, {1, 2, 3}, {3, 2, 4}});
  m.Reindex();
  EXPECT_EQ(GridVertexCount(), 0);
  EXPECT_EQ(m.PointCount(), 4);
  const Extents E{{0, 0, 0, 0}, {100, 100, 3, 0}};
  InitVertexGrid(E);
  EXPECT_EQ(AddQuadVertex(E, {100, 0, 1, 0}), 1);
  EXPECT_EQ(AddQuadVertex(E, {100.0005, 0, 1, 0}), 1);
  EXPECT_EQ(AddQuadVertex(E, {50, 50, 0, 0}), 2);
  EXPECT_EQ(AddQuadVertex(E, {50.001, 50, 0, 0}), 2);
}

TEST(VertexGridTest, CoincidenceHashTellsApartItemsOfBucketsThatShareAKey) {
  // Buckets 2^32 apart share a slot's chain; the caller's exact test must still see
  // every item near a position, and only those.
  const double far = 4294967296.0 * CoincidenceHash::kMinBucket;
  const PlanPoint items[] = {{0.005, 0.005}, {far + 0.005, 0.005}, {0.005, far + 0.005},
                             {far + 0.005, far + 0.005}};
  auto near = [&items](double x, double y) {
    return [&items, x, y](std::int32_t id) {
      const PlanPoint& p = items[static_cast<std::size_t>(id - 1)];
      return std::abs(p.X - x) <= 0.001 && std::abs(p.Y - y) <= 0.001;
    };
  };
  CoincidenceHash hash;
  hash.Clear(CoincidenceHash::kMinBucket);
  for (std::int32_t id = 1; id <= 4; ++id) {
    const PlanPoint& p = items[static_cast<std::size_t>(id - 1)];
    EXPECT_EQ(hash.FindFirstOrAdd(id, p.X, p.Y, near(p.X, p.Y)), 0) << "item " << id;
  }
  for (std::int32_t id = 1; id <= 4; ++id) {
    const PlanPoint& p = items[static_cast<std::size_t>(id - 1)];
    EXPECT_EQ(hash.FindFirst(p.X + 0.0005, p.Y - 0.0005, near(p.X + 0.0005, p.Y - 0.0005)), id)
        << "item " << id;
    EXPECT_EQ(hash.FindFirstOrAdd(9, p.X, p.Y, near(p.X, p.Y)), id) << "item " << id;
  }
}

TEST(VertexGridTest, AppendAndListVertices) {
  MeshTriangleTable none;
  IndexTriangleVertices(none, 0);
  EXPECT_EQ(GridVertexCount(), 0);
  EXPECT_EQ(AppendGridVertex({1, 2, 3, 4}), 1);
  EXPECT_EQ(AppendGridVertex({1, 2, 3, 4}), 2);  // no test for coincidence
  auto list = GridVerticesToPointList();
  ASSERT_EQ(list->Count(), 2);
  double x, y, z, t;
  list->GetPoint(2, x, y, z, t);
  EXPECT_EQ(t, 4);
  EXPECT_TRUE(GridPointsEqual({0, 0, 0, 0}, {0.001, -0.001, 0.001, 9}));
  EXPECT_FALSE(GridPointsEqual({0, 0, 0, 0}, {0, 0, 0.0011, 0}));
}

}  // namespace mesh_reindex_test
}  // namespace mdv::terrain
