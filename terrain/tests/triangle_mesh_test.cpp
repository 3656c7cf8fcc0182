/*
 * Exercises a triangle mesh through its public members, checking results against hand-worked
 * numbers or against slow, plain reference computations. Most tests build a small mesh from raw
 * corner coordinates, call Reindex to fill the point table and number the corners, apply one
 * operation, then read points, triangles, edges or properties back. Points, triangles and edges
 * count from 1, and 0 stands for an unnumbered vertex, a missing neighbour or a search without a
 * hit. Larger generated meshes go through both the member under test and an exhaustive scan, so
 * that order and tolerance are compared as well as counts. Each test makes its own meshes, so none
 * depends on another having run.
 */
#include "terrain/model/triangle_mesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/collection.h"
#include "platform/scripted_host.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/tests/mesh_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {
namespace triangle_mesh_test {

using testing::IsIndexedTin;

struct P3 {
  double x, y, z;
};

// The vertex numbers default to 0, which is how a triangle looks before Reindex. Tests that need
// particular numbers pass them, and AddTriangle stores them as given.
void AddTri(TriangleMesh& m, P3 a, P3 b, P3 c, std::int32_t ia = 0, std::int32_t ib = 0,
            std::int32_t ic = 0) {
  // AddTriangle takes each vertex as x, y, z and then its number, so the three numbers sit between
  // the coordinates instead of following them.
  m.AddTriangle(a.x, a.y, a.z, ia, b.x, b.y, b.z, ib, c.x, c.y, c.z, ic);
}

// Two triangles sharing the edge (1,0)-(0,1):
//   (0,1) +---+ (1,1)
//         | \ |
//   (0,0) +---+ (1,0)
std::unique_ptr<TriangleMesh> Square() {
  // Reindex numbers the points in the order the triangles first use them: 1 is (0,0,1), 2 is
  // (0,1,2), 3 is (1,0,3) and 4 is (1,1,4). Many expected values below rest on this order and on
  // the four different heights, so changing either means reworking them.
  auto m = std::make_unique<TriangleMesh>();
  AddTri(*m, {0, 0, 1}, {0, 1, 2}, {1, 0, 3});
  AddTri(*m, {1, 0, 3}, {0, 1, 2}, {1, 1, 4});
  m->Reindex();
  return m;
}

std::vector<std::int32_t> Indexes(const TriangleMesh& m, std::int32_t t) {
  // -7 is a number no test stores in a mesh, so getting it back shows that GetTriangleIndexes left
  // its outputs alone.
  std::int32_t a = -7, b = -7, c = -7;
  m.GetTriangleIndexes(t, a, b, c);
  return {a, b, c};
}

TEST(TriangleMeshTest, NewMeshIsEmpty) {
  TriangleMesh m;
  EXPECT_EQ(m.Model(), tdTriangleMesh);
  EXPECT_EQ(m.PointCount(), 0);
  EXPECT_EQ(m.TriangleCount(), 0);
  EXPECT_EQ(m.EdgeCount(), 0);
  EXPECT_EQ(m.LabelCount(), 0);
  EXPECT_TRUE(m.Tag().IsEmpty());
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  // The bounds of an empty mesh are inverted, with the minimum at 1e30 and the maximum at -1e30,
  // so a first ordinary point lies below one and above the other and sets both.
  EXPECT_EQ(e[0], 1e30);
  EXPECT_EQ(e[5], -1e30);
}

TEST(TriangleMeshTest, AddTriangleKeepsGivenIndexesUntilReindex) {
  TriangleMesh m;
  AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(Indexes(m, 1), (std::vector<std::int32_t>{0, 0, 0}));
  // Adding a triangle does not touch the point table. Only Reindex turns the three corners into
  // points 1, 2 and 3.
  EXPECT_EQ(m.PointCount(), 0);
  m.Reindex();
  EXPECT_EQ(Indexes(m, 1), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(IsIndexedTin(m));
}

// Without a T argument a point gets its own number as T, here 1 for the first, while a given T
// such as 42 is kept. Extents come as three minima followed by three maxima, so e[0] is the
// smallest x (1), e[3] the largest x (5) and e[5] the largest z (7).
TEST(TriangleMeshTest, AddPointNumbersAndGrowsBounds) {
  TriangleMesh m;
  m.AddPoint(5, 6, 7);
  m.AddPoint(1, 2, 3, 42);
  double x = 0, y = 0, z = 0, t = 0;
  m.GetPoint(1, x, y, z, &t);
  EXPECT_EQ(t, 1);
  m.GetPoint(2, x, y, z, &t);
  EXPECT_EQ(t, 42);
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[3], 5);
  EXPECT_EQ(e[5], 7);
}

// AddPoints takes an empty mesh's table over and appends to one with points; either
// way the mesh must end as AddPoint one by one leaves it (numbers, T, bounds).
TEST(TriangleMeshTest, AddPointsEqualsAddPointOneByOne) {
  // Slot 0 of a point table is a filler, not a point. Its 9s exceed every real coordinate here
  // (the largest are 5, 8 and 7), so counting it by mistake would show in the upper bounds as well
  // as in the point count. A T of 0 and a T of 42 cover both the numbered and the given case.
  const std::vector<TerrainPoint> given = {{9, 9, 9, 9}, {5, 6, 7, 0}, {1, 2, 3, 42}, {-4, 8, 0, 0}};
  for (const bool had_points : {false, true}) {
    SCOPED_TRACE(had_points ? "appended" : "taken over");
    TriangleMesh bulk, single;
    if (had_points) {
      bulk.AddPoint(0, -1, 2);
      single.AddPoint(0, -1, 2);
    }
    // AddPoints is handed the table by move, so each pass gives away a fresh copy and the original
    // stays intact for the one-by-one loop and for the next pass.
    std::vector<TerrainPoint> table = given;
    bulk.AddPoints(std::move(table));
    for (size_t i = 1; i < given.size(); ++i) {
      single.AddPoint(given[i].X, given[i].Y, given[i].Z, given[i].T);
    }
    ASSERT_EQ(bulk.PointCount(), single.PointCount());
    for (std::int32_t i = 1; i <= bulk.PointCount(); ++i) {
      double a[4] = {}, b[4] = {};
      bulk.GetPoint(i, a[0], a[1], a[2], &a[3]);
      single.GetPoint(i, b[0], b[1], b[2], &b[3]);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(a[k], b[k]) << "point " << i << " field " << k;
    }
    double e[6], f[6];
    bulk.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    single.GetExtents(f[0], f[1], f[2], f[3], f[4], f[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(e[k], f[k]);
  }
}

TEST(TriangleMeshTest, IndexOutsideTableLeavesOutputs) {
  auto m = Square();
  // The square has two triangles, so 0 and -1 lie below the table and 3 is the first number beyond
  // it.
  for (std::int32_t bad : {0, -1, 3}) {
    SCOPED_TRACE(bad);
    double v[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    m->GetTriangle(bad, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (double d : v) EXPECT_EQ(d, -1);
    // Reuses the array that still holds -1 everywhere. This call is given only the first six
    // slots, yet the whole array is checked again.
    m->GetTriangleExtents(bad, v[0], v[1], v[2], v[3], v[4], v[5]);
    for (double d : v) EXPECT_EQ(d, -1);
    EXPECT_EQ(Indexes(*m, bad), (std::vector<std::int32_t>{-7, -7, -7}));
    EXPECT_EQ(m->Color(bad), 0);
    EXPECT_EQ(m->Group(bad), 0);
    EXPECT_FALSE(m->Selected(bad));
    // Writes to a bad number must be ignored as well. The structure check after the loop would
    // catch an inversion or a write that damaged the real triangles.
    m->SetColor(bad, 5);
    m->SetGroup(bad, 5);
    m->SetSelected(bad, true);
    m->InvertTriangleOrientation(bad);
  }
  double x = -1, y = -1, z = -1, t = -1;
  m->GetPoint(5, x, y, z, &t);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(t, -1);
  EXPECT_TRUE(IsIndexedTin(*m));
}

TEST(TriangleMeshTest, TriangleFieldsReadBack) {
  auto m = Square();
  m->SetColor(2, 0xFF00);
  m->SetGroup(2, 7);
  m->SetSelected(1, true);
  EXPECT_EQ(m->Color(2), 0xFF00);
  EXPECT_EQ(m->Group(2), 7);
  EXPECT_TRUE(m->Selected(1));
  EXPECT_FALSE(m->Selected(2));
  double v[6];
  m->GetTriangleExtents(2, v[0], v[1], v[2], v[3], v[4], v[5]);
  // Triangle 2 has the corners (1,0,3), (0,1,2) and (1,1,4), which gives minima 0, 0, 2 and maxima
  // 1, 1, 4. Its own box is narrower than the mesh's, whose z starts at 1.
  EXPECT_EQ((std::vector<double>(v, v + 6)), (std::vector<double>{0, 0, 2, 1, 1, 4}));
}

// Exchanging the outer two vertices reverses the direction of travel and leaves the middle one in
// place. The vertex numbers must move along with the coordinates, or a triangle would name points
// other than its own corners.
TEST(TriangleMeshTest, InvertTriangleOrientationSwapsFirstAndLastVertex) {
  auto m = Square();
  m->InvertTriangleOrientation(1);
  EXPECT_EQ(Indexes(*m, 1), (std::vector<std::int32_t>{3, 2, 1}));
  double v[9];
  m->GetTriangle(1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  EXPECT_EQ(v[0], 1);  // old V3 (1, 0, 3)
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v[8], 1);  // old V1 (0, 0, 1)
}

TEST(TriangleMeshTest, ChangePoint) {
  {
    SCOPED_TRACE("no triangles: nothing, not even for a valid index");
    TriangleMesh m;
    m.AddPoint(1, 1, 1);
    // Without triangles the call returns early and reports no error, so a caller cannot tell from
    // LastErrorCode that the point was left unmoved.
    m.ChangePoint(1, 9, 9, 9);
    double x = 0, y = 0, z = 0;
    m.GetPoint(1, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(m.LastErrorCode(), 0);
  }
  {
    SCOPED_TRACE("index beyond the table");
    auto m = Square();
    // The square has four points, so this asks for point 5. Unlike the case without triangles,
    // this one sets an error code.
    m->ChangePoint(m->PointCount() + 1, 9, 9, 9);
    EXPECT_EQ(m->LastErrorCode(), ecMissingData);
  }
  {
    SCOPED_TRACE("a shared vertex moves in every triangle");
    auto m = Square();
    // Point 2 is (0, 1, 2), used by both triangles.
    m->ChangePoint(2, -1, 2, 5);
    EXPECT_EQ(m->LastErrorCode(), 0);
    // Point 2 is the middle vertex of both triangles, so slots 3 to 5 hold its new position in
    // each. Vertices are read through their triangle, so moving the point table entry alone would
    // not be enough.
    for (std::int32_t t = 1; t <= 2; ++t) {
      double v[9];
      m->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      EXPECT_EQ(v[3], -1);
      EXPECT_EQ(v[4], 2);
      EXPECT_EQ(v[5], 5);
    }
    EXPECT_EQ(Indexes(*m, 2), (std::vector<std::int32_t>{3, 2, 4}));
  }
  {
    SCOPED_TRACE("an unindexed mesh is re-indexed first");
    TriangleMesh m;
    AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // At this moment the point table is empty and the vertex numbers are 0, so number 3 means
    // something only after the re-index inside ChangePoint. That makes (0,1,0) point 3, which then
    // moves to y = 2.
    m.ChangePoint(3, 0, 2, 0);
    EXPECT_EQ(m.PointCount(), 3);
    EXPECT_EQ(Indexes(m, 1), (std::vector<std::int32_t>{1, 2, 3}));
    double x = 0, y = 0, z = 0;
    m.GetPoint(3, x, y, z);
    EXPECT_EQ(y, 2);
  }
}

TEST(TriangleMeshTest, FindTriangle) {
  // Five triangles of a strip; triangle 5 has the corners (4,0), (5,1), (5,0).
  TriangleMesh m;
  // Triangle k + 1 has the corners (k,0), (k+1,1) and (k+1,0). Neighbouring triangles touch at
  // corner points, which lets a case mix corners of two triangles.
  for (int k = 0; k < 5; ++k) AddTri(m, {double(k), 0, 0}, {double(k) + 1, 1, 0}, {double(k) + 1, 0, 0});
  m.Reindex();
  struct Case {
    const char* name;
    P3 a, b, c;
    bool check_z;
    std::int32_t want;
  };
  // All three corners must belong to one triangle, in either direction of travel. An offset of
  // 0.0009 still matches, while a height of 9 against 0 rules the triangle out only when z is
  // checked. The mixed case guards against accepting corners that each exist somewhere in the mesh
  // but not together.
  const Case cases[] = {
      {"corners in order", {4, 0, 0}, {5, 1, 0}, {5, 0, 0}, true, 5},
      {"corners reversed", {5, 0, 0}, {5, 1, 0}, {4, 0, 0}, true, 5},
      {"within tolerance", {4.0009, 0, 0}, {5, 1.0009, 0}, {5, 0, 0}, true, 5},
      {"two of triangle 1, one of triangle 2", {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, true, 0},
      {"z differs, checked", {4, 0, 9}, {5, 1, 0}, {5, 0, 0}, true, 0},
      {"z differs, not checked", {4, 0, 9}, {5, 1, 0}, {5, 0, 0}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m.FindTriangle(c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z, c.c.x, c.c.y, c.c.z,
                             c.check_z),
              c.want);
  }
}

TEST(TriangleMeshTest, GetPointListCopiesThePointTable) {
  auto m = Square();
  // The list comes back as a point model whatever the mesh's own model is, and each entry carries
  // its point number as T, so point 4 reads (1, 1, 4) with T = 4.
  auto list = m->GetPointList();
  ASSERT_EQ(list->Count(), 4);
  EXPECT_EQ(list->Model, tdPoint);
  double x = 0, y = 0, z = 0, t = 0;
  list->GetPoint(4, x, y, z, t);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(t, 4);
}

// --- Edge list ---------------------------------------------------------------------------------

TEST(TriangleMeshTest, EdgeListOfTwoTrianglesSharingAnEdge) {
  auto m = Square();
  m->GenerateEdgeList();
  // Each triangle contributes three entries, and a shared edge is not merged into one: two
  // triangles give 6 entries although the square has only 5 distinct edges.
  ASSERT_EQ(m->EdgeCount(), 6);
  // An entry runs in the direction its own triangle travels, with that triangle as tri_a and the
  // one across as tri_b. The shared edge therefore appears as 2-3 with triangles 1 and 2, and
  // again as 3-2 with 2 and 1. An outer edge has 0 for tri_b.
  struct Want {
    std::int32_t v1, v2, tri_a, tri_b;
  };
  // Triangle 1 is points 1, 2, 3 and triangle 2 is 3, 2, 4: the shared edge 2-3.
  const Want want[] = {{1, 2, 1, 0}, {2, 3, 1, 2}, {3, 1, 1, 0},
                       {3, 2, 2, 1}, {2, 4, 2, 0}, {4, 3, 2, 0}};
  for (std::int32_t i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    std::int32_t a = -1, b = -1, v1 = -1, v2 = -1;
    m->GetEdge(i, a, b, v1, v2);
    const Want& w = want[i - 1];
    EXPECT_EQ(v1, w.v1);
    EXPECT_EQ(v2, w.v2);
    EXPECT_EQ(a, w.tri_a);
    EXPECT_EQ(b, w.tri_b);
  }
  // Entry 7 is one past the end, and reading it must leave the outputs as they were.
  std::int32_t a = -1, b = -1, v1 = -1, v2 = -1;
  m->GetEdge(7, a, b, v1, v2);
  EXPECT_EQ(a, -1);
}

// Compares entry by entry, so the order of the list and the choice of neighbour must match the
// reference, not just the set of edges. The reference keeps slot 0 unused, hence the size less
// one, and an empty mesh compares as 0 edges.
void ExpectSameEdges(TriangleMesh& m) {
  const std::vector<MeshEdge> plain = testing::PlainEdgeList(m);
  m.GenerateEdgeList();
  ASSERT_EQ(m.EdgeCount(), static_cast<std::int32_t>(plain.size()) - 1);
  for (std::int32_t i = 1; i <= m.EdgeCount(); ++i) {
    std::int32_t a = 0, b = 0, v1 = 0, v2 = 0;
    m.GetEdge(i, a, b, v1, v2);
    const MeshEdge& e = plain[static_cast<std::size_t>(i)];
    ASSERT_TRUE(a == e.TriA && b == e.TriB && v1 == e.Vertex1 && v2 == e.Vertex2)
        << "edge " << i << ": got " << v1 << "-" << v2 << " " << a << "/" << b << ", plain "
        << e.Vertex1 << "-" << e.Vertex2 << " " << e.TriA << "/" << e.TriB;
  }
}

TEST(TriangleMeshTest, EdgeListMatchesPlainPairing) {
  {
    SCOPED_TRACE("jittered grid");
    auto m = testing::GridMesh(12, 1.0, 0.3, 1);
    ExpectSameEdges(*m);
  }
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("soup with non-manifold, repeated and degenerate triangles, seed " +
                 std::to_string(seed));
    auto m = testing::SoupMesh(150, seed);
    // Repeat some triangles whole and reversed, so edges have 3 and 4 triangles.
    for (std::int32_t t = 1; t <= 20; ++t) {
      double v[9];
      m->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      std::int32_t a, b, c;
      m->GetTriangleIndexes(t, a, b, c);
      // Passes the corners as c, b, a with their existing numbers, so each copy shares its edges
      // with the original at once and needs no Reindex.
      m->AddTriangle(v[6], v[7], v[8], c, v[3], v[4], v[5], b, v[0], v[1], v[2], a);
    }
    ExpectSameEdges(*m);
  }
  {
    SCOPED_TRACE("unindexed: every vertex number 0");
    auto m = testing::GridMesh(5, 1.0, 0.0, 2, false);
    ExpectSameEdges(*m);
  }
  {
    SCOPED_TRACE("vertex numbers far apart (not a point table)");
    TriangleMesh m;
    // The numbers span 4,000,000,000, more than a 32-bit signed integer can hold, so neither their
    // difference in that type nor a table indexed by vertex number would work. The edge between
    // -2000000000 and 7 occurs in all three triangles, so pairing also has to cope with a third
    // user.
    AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -2000000000, 7, 2000000000);
    AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 7, -2000000000, 5);
    AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2000000000, 7, -2000000000);
    ExpectSameEdges(m);
  }
  {
    SCOPED_TRACE("empty mesh");
    TriangleMesh m;
    ExpectSameEdges(m);
  }
}

// The list is built when first read: whatever changes the triangles in between, it
// shows them as they were when it was asked for, and a copy or a load leaves it be.
TEST(TriangleMeshTest, EdgeListShowsTheTrianglesWhenAskedFor) {
  // Flattens the list for comparison as a whole. Reading it is also what makes a requested list
  // get built, so the test calls this only where a build is meant to happen.
  auto edges = [](const TriangleMesh& m) {
    std::vector<std::array<std::int32_t, 4>> out;
    for (std::int32_t i = 1; i <= m.EdgeCount(); ++i) {
      std::array<std::int32_t, 4> e{};
      m.GetEdge(i, e[0], e[1], e[2], e[3]);
      out.push_back(e);
    }
    return out;
  };
  const std::string file = ::testing::TempDir() + "edge_list_asked.bin";
  // The file holds the plain square, without the inversion applied to the mesh under test below,
  // so loading it really changes the triangles.
  Square()->SaveToBinary(file);
  auto plain = Square();
  plain->GenerateEdgeList();
  const std::vector<std::array<std::int32_t, 4>> square = edges(*plain);
  ASSERT_EQ(square.size(), 6u);
  const struct Change {
    const char* name;
    std::function<void(TriangleMesh&)> apply;
  } changes[] = {
      {"AddTriangle", [](TriangleMesh& m) { AddTri(m, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}, 7, 8, 9); }},
      {"RemoveTriangle", [](TriangleMesh& m) { m.RemoveTriangle(1); }},
      {"InvertTriangleOrientation", [](TriangleMesh& m) { m.InvertTriangleOrientation(2); }},
      {"Reindex after a merge", [](TriangleMesh& m) { m.MergeTriangleMesh(Square().get()); }},
      {"LoadFromBinary", [&](TriangleMesh& m) { ASSERT_TRUE(m.LoadFromBinary(file)); }},
      {"Clone", [](TriangleMesh& m) { EXPECT_EQ(m.Clone()->EdgeCount(), 0); }},
      {"Color, Group, Selected", [](TriangleMesh& m) {
         m.SetColor(1, 255);
         m.SetGroup(2, 3);
         m.SetSelected(1, true);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    auto m = Square();
    m->InvertTriangleOrientation(1);  // a list unlike the square's own
    // The expected list is built and read from a separate mesh. Reading it from m itself would
    // force the build before the change and leave nothing to test.
    const std::vector<std::array<std::int32_t, 4>> asked = [&] {
      auto copy = Square();
      copy->InvertTriangleOrientation(1);
      copy->GenerateEdgeList();
      return edges(*copy);
    }();
    // Makes sure the comparison can fail: if both lists were equal, a list wrongly built from the
    // freshly loaded square would pass unnoticed.
    ASSERT_NE(asked, square);
    // Nothing reads the list between this request and the change, so it is still only asked for
    // when the triangles are altered.
    m->GenerateEdgeList();
    c.apply(*m);
    EXPECT_EQ(edges(*m), asked);
    m->GenerateEdgeList();
    // A new request must follow the present triangles, at three entries each: 3 after
    // RemoveTriangle, 9 after AddTriangle and 12 after the merge.
    EXPECT_EQ(static_cast<std::int32_t>(edges(*m).size()), 3 * m->TriangleCount());
  }
  std::remove(file.c_str());
}

// --- Removal -------------------------------------------------------------------------------

TEST(TriangleMeshTest, RemoveTriangle) {
  {
    SCOPED_TRACE("every vertex still used: the point table stays");
    // A fan of three triangles around (0,0); triangle 2's vertices are all shared.
    TriangleMesh m;
    AddTri(m, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    AddTri(m, {0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    AddTri(m, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    m.Reindex();
    m.AddPoint(50, 50, 50);  // unused: would vanish with a re-index
    m.RemoveTriangle(2);
    EXPECT_EQ(m.TriangleCount(), 2);
    // The fan has four distinct corners, and the extra point makes five. Still finding five shows
    // that no re-index took place.
    EXPECT_EQ(m.PointCount(), 5);
  }
  {
    SCOPED_TRACE("the only user of a vertex: re-indexed, the point dropped");
    auto m = Square();
    m->RemoveTriangle(2);  // point 4 (1, 1) was only in triangle 2
    EXPECT_EQ(m->TriangleCount(), 1);
    // Points 1 to 3 remain in use by triangle 1. Removing a triangle can thus renumber points, so
    // point numbers held by a caller may no longer be valid afterwards.
    EXPECT_EQ(m->PointCount(), 3);
    EXPECT_TRUE(IsIndexedTin(*m));
  }
  {
    SCOPED_TRACE("outside the table: nothing");
    auto m = Square();
    m->RemoveTriangle(0);
    m->RemoveTriangle(3);
    EXPECT_EQ(m->TriangleCount(), 2);
  }
}

TEST(TriangleMeshTest, RemoveTriangleDropsItsPropertySetAtTheNextReindex) {
  // A fan around (0,0) whose triangle 2 uses only shared vertices: removing it does
  // not re-index at once, so its flagged set is still there until the next Reindex.
  TriangleMesh m;
  AddTri(m, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  AddTri(m, {0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  AddTri(m, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  m.Reindex();
  m.SetTriProperty(1, "Name", base::Variant("one"));
  m.SetTriProperty(2, "Name", base::Variant("two"));
  m.SetTriProperty(3, "Name", base::Variant("three"));
  m.RemoveTriangle(2);
  // Until the re-index, property sets keep the numbers from before the removal. Number 2 still
  // answers for the removed triangle, although the mesh now counts only two triangles.
  EXPECT_EQ(m.TriProperty(2, "Name").ToString(), "two");
  m.Reindex();
  // Reindex drops the flagged set and closes the gap: the set of former triangle 3 moves to number
  // 2, and number 3 has nothing left.
  EXPECT_EQ(m.TriProperty(1, "Name").ToString(), "one");
  EXPECT_EQ(m.TriProperty(2, "Name").ToString(), "three");
  EXPECT_TRUE(m.TriProperty(3, "Name").IsEmpty());
}

TEST(TriangleMeshTest, RemoveUnusedPointsMatchesPlainScan) {
  auto m = testing::SoupMesh(80, 11);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 10);
  std::vector<TerrainPoint> extra;
  for (int k = 0; k < 60; ++k) {
    TerrainPoint p{u(rng), u(rng), u(rng), 0};
    if (k % 3 == 0) {
      // Near a used point: 0.0009 is still equal, 0.001 no longer.
      double x, y, z;
      m->GetPoint(1 + k % m->PointCount(), x, y, z);
      // Among the multiples of 3, the odd ones (3, 9, 15) get the offset 0.0009 and the even ones
      // (0, 6, 12) get 0.001, so both sides of the tolerance are tried.
      p = {x + (k % 2 ? 0.0009 : 0.001), y, z, 0};
    }
    m->AddPoint(p.X, p.Y, p.Z);
  }
  // The reference has to be gathered before the call, while the full table is still there: it
  // keeps a point when some triangle corner equals it within the tolerance.
  std::vector<TerrainPoint> want;
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    TerrainPoint p;
    m->GetPoint(i, p.X, p.Y, p.Z, &p.T);
    bool used = false;
    for (std::int32_t t = 1; t <= m->TriangleCount() && !used; ++t) {
      const testing::Tri tri = testing::TriangleOf(*m, t);
      used = PointsEqual(p, tri.a, true) || PointsEqual(p, tri.b, true) ||
             PointsEqual(p, tri.c, true);
    }
    if (used) want.push_back(p);
  }
  m->RemoveUnusedPoints();
  ASSERT_EQ(m->PointCount(), static_cast<std::int32_t>(want.size()));
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    TerrainPoint p;
    m->GetPoint(i, p.X, p.Y, p.Z, &p.T);
    const TerrainPoint& w = want[static_cast<std::size_t>(i - 1)];
    // Survivors keep their order and the T they had. T is not renumbered, so after a removal it
    // can differ from the point's place in the table.
    EXPECT_TRUE(p.X == w.X && p.Y == w.Y && p.Z == w.Z && p.T == w.T) << "point " << i;
  }
}

// --- Merging, moving, cloning -----------------------------------------------------------

TEST(TriangleMeshTest, MergeWithItselfAddsNoPointsAndDoublesTriangles) {
  auto m = Square();
  // Source and receiver are the same object, so the merge must work from the triangle count it
  // started with, or it would chase its own additions. Every point already exists, which leaves
  // the table at 4, and triangle 3 names the same points as triangle 1.
  m->MergeTriangleMesh(m.get());
  EXPECT_EQ(m->PointCount(), 4);
  EXPECT_EQ(m->TriangleCount(), 4);
  EXPECT_EQ(m->LastErrorCode(), 0);
  EXPECT_EQ(Indexes(*m, 3), Indexes(*m, 1));
  EXPECT_TRUE(IsIndexedTin(*m, false));
}

TEST(TriangleMeshTest, MergeKeepsColourAndGroupAndCanSkipReindex) {
  auto a = Square();
  TriangleMesh b;
  AddTri(b, {5, 5, 0}, {6, 5, 0}, {5, 6, 0});
  b.Reindex();
  b.SetColor(1, 255);
  b.SetGroup(1, 3);
  // Without a re-index the three new points are still added (4 + 3 = 7), but the new triangle's
  // numbers become 0. Its old numbers 1, 2, 3 referred to b's table and would name the wrong
  // points here.
  a->MergeTriangleMesh(&b, false);
  EXPECT_EQ(a->TriangleCount(), 3);
  EXPECT_EQ(a->PointCount(), 7);
  EXPECT_EQ(a->Color(3), 255);
  EXPECT_EQ(a->Group(3), 3);
  EXPECT_EQ(Indexes(*a, 3), (std::vector<std::int32_t>{0, 0, 0}));
  // A null source is accepted and changes nothing.
  a->MergeTriangleMesh(nullptr);
  EXPECT_EQ(a->TriangleCount(), 3);
}

TEST(TriangleMeshTest, MergeSkipsPointsWithinToleranceLikeThePlainScan) {
  // Points of b at offsets straddling the tolerance from a's points and from each other.
  auto a = testing::GridMesh(6, 1.0, 0.2, 5);
  TriangleMesh b;
  std::mt19937 rng(9);
  const double offsets[] = {0, 0.0005, 0.00099, 0.001, 0.0011, 0.5};
  for (int k = 0; k < 120; ++k) {
    double x, y, z;
    a->GetPoint(1 + k % a->PointCount(), x, y, z);
    const double d = offsets[rng() % 6];
    b.AddPoint(x + d, y - d, z + (k % 4 == 0 ? d : 0));
  }
  // The plain result: scan every point of the receiving mesh for each new point.
  std::vector<TerrainPoint> want;
  for (std::int32_t i = 1; i <= a->PointCount(); ++i) {
    TerrainPoint p;
    a->GetPoint(i, p.X, p.Y, p.Z);
    want.push_back(p);
  }
  for (std::int32_t i = 1; i <= b.PointCount(); ++i) {
    TerrainPoint p;
    b.GetPoint(i, p.X, p.Y, p.Z);
    bool dup = false;
    for (const TerrainPoint& q : want) dup = dup || PointsEqual3D(q, p);
    // Accepted points join the list at once, so later points of b are also compared with earlier
    // ones of b. Of two near points the first one stays, which makes the result depend on the
    // order.
    if (!dup) want.push_back(p);
  }
  a->MergeTriangleMesh(&b, false);
  ASSERT_EQ(a->PointCount(), static_cast<std::int32_t>(want.size()));
  for (std::int32_t i = 1; i <= a->PointCount(); ++i) {
    TerrainPoint p;
    a->GetPoint(i, p.X, p.Y, p.Z, &p.T);
    EXPECT_TRUE(p.X == want[i - 1].X && p.Y == want[i - 1].Y && p.Z == want[i - 1].Z) << i;
  }
}

TEST(TriangleMeshTest, MergeStopsOnCancel) {
  // Declared first, so it is destroyed last, after the ScopedHost and the Status declared below
  // it.
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  Status status;
  status.EscKeyPressed = [](bool& cancel) { cancel = true; };
  status.Listen();
  host.QueueEscKey(true);
  auto a = Square();
  TriangleMesh b;
  AddTri(b, {5, 5, 0}, {6, 5, 0}, {5, 6, 0});
  b.Reindex();
  a->MergeTriangleMesh(&b);
  EXPECT_EQ(a->LastErrorCode(), ecInterruptByUser);
  EXPECT_EQ(a->PointCount(), 4);  // stopped before the first point
  EXPECT_EQ(a->TriangleCount(), 2);
  // The merge uses up the cancel request. If it stayed pending, the next long operation would stop
  // for a key press meant for this one.
  EXPECT_FALSE(CancelPending());
}

// Every report of the loop but the first fell inside the delay, the 100 % one too: the
// program's progress bar stayed shown after an extrusion merged its solid.
TEST(TriangleMeshTest, MergeLastProgressDroppedByTheDelayRegression) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  Status status;
  std::vector<std::int32_t> shown;
  status.Progress = [&](std::int32_t p) { shown.push_back(p); };
  status.SetDelay(3600);
  status.Listen();
  auto a = Square();
  TriangleMesh b;
  AddTri(b, {5, 5, 0}, {6, 5, 0}, {5, 6, 0});
  b.Reindex();
  a->MergeTriangleMesh(&b);
  EXPECT_EQ(a->LastErrorCode(), 0);
  // Three points are merged, so the first report is 100 / 3, cut to 33. The delay swallows what
  // follows, but the closing 100 has to get through, since it tells the listener that the work is
  // over.
  EXPECT_EQ(shown, (std::vector<std::int32_t>{33, 100}));
}

TEST(TriangleMeshTest, TranslateMovesPointsAndVerticesButNotExtents) {
  auto m = Square();
  m->Translate(10, 0, 0);
  double x, y, z;
  m->GetPoint(4, x, y, z);
  EXPECT_EQ(x, 11);
  double v[9];
  m->GetTriangle(2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  EXPECT_EQ(v[6], 11);
  double e[6];
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  // The extents still describe the position before the move, 0 to 1 in x, although points and
  // vertices already stand at 10 to 11. Code that needs the true bounds after Translate has to
  // call Reindex first.
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[3], 1);
  m->Reindex();
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[0], 10);
  EXPECT_EQ(e[3], 11);
  EXPECT_TRUE(IsIndexedTin(*m));
}

TEST(TriangleMeshTest, CloneCopiesContentButNotSelectionOrEdges) {
  auto m = Square();
  m->SetModel(31);
  m->SetTag(base::Variant("DTM 1"));
  m->SetEdgeColor(1);
  m->SetFillColor(2);
  m->SetGroupCount(3);
  m->SetColor(2, 77);
  m->SetGroup(2, 4);
  m->SetSelected(1, true);
  m->SetClassProperty("Layer", base::Variant("TRI"));
  m->SetTriProperty(2, "K", base::Variant(int32_t{5}));
  m->SetLabelCount(2);
  // The edge list, the error code and the selection are set on the original only to show that they
  // stay behind: the clone reports 0 edges, code 0 and nothing selected.
  m->GenerateEdgeList();
  m->SetLastErrorCode(3);
  auto c = m->Clone();
  EXPECT_EQ(c->Model(), 31);
  EXPECT_EQ(c->Tag().ToString(), "DTM 1");
  EXPECT_EQ(c->EdgeColor(), 1);
  EXPECT_EQ(c->FillColor(), 2);
  EXPECT_EQ(c->GroupCount(), 3);
  EXPECT_EQ(c->Color(2), 77);
  EXPECT_EQ(c->Group(2), 4);
  EXPECT_FALSE(c->Selected(1));
  EXPECT_EQ(c->EdgeCount(), 0);
  EXPECT_EQ(c->LastErrorCode(), 0);
  EXPECT_EQ(c->LabelCount(), 2);
  EXPECT_EQ(c->ClassProperty("Layer").ToString(), "TRI");
  EXPECT_EQ(c->TriProperty(2, "K").ToLong(), 5);
  EXPECT_EQ(c->PointCount(), 4);
  EXPECT_TRUE(IsIndexedTin(*c));
  for (std::int32_t t = 1; t <= 2; ++t) {
    const testing::Tri a = testing::TriangleOf(*m, t), b = testing::TriangleOf(*c, t);
    EXPECT_TRUE(a.a.X == b.a.X && a.b.Y == b.b.Y && a.c.Z == b.c.Z);
  }
  // The clone is independent of the original.
  c->SetColor(2, 1);
  EXPECT_EQ(m->Color(2), 77);
}

// When no triangle has been numbered, the clone is a blank mesh, and even settings such as the
// fill colour are missing from it. Callers that want a real copy must Reindex first.
TEST(TriangleMeshTest, CloneOfUnindexedMeshIsEmpty) {
  TriangleMesh m;
  AddTri(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  m.SetFillColor(5);
  auto c = m.Clone();
  EXPECT_EQ(c->TriangleCount(), 0);
  EXPECT_EQ(c->PointCount(), 0);
  EXPECT_EQ(c->FillColor(), 0);
}

TEST(TriangleMeshTest, CloneKeepsLaterUnindexedTriangles) {
  // A merge without re-index leaves triangles with vertex numbers 0 behind the first
  // one. Copying through the mesh file would rebuild them from point 0 (the origin);
  // the clone keeps their own vertices.
  auto m = Square();
  TriangleMesh b;
  // b is never re-indexed and so has no points to hand over. After the merge, the coordinates of
  // triangle 3 exist only in its own vertices.
  AddTri(b, {5, 5, 1}, {6, 5, 1}, {5, 6, 1});
  m->MergeTriangleMesh(&b, false);
  auto c = m->Clone();
  ASSERT_EQ(c->TriangleCount(), 3);
  const testing::Tri t = testing::TriangleOf(*c, 3);
  EXPECT_EQ(t.a.X, 5);
  EXPECT_EQ(t.b.X, 6);
  EXPECT_EQ(t.c.Y, 6);
  EXPECT_TRUE(IsIndexedTin(*c));
}

TEST(TriangleMeshTest, CloneSharesAnObjectTag) {
  auto m = Square();
  auto tag = std::make_shared<base::Collection>();
  m->SetTag(base::Variant(tag));
  auto c = m->Clone();
  // Compares addresses: an object held as the tag is shared, not duplicated, so a change made
  // through the clone's tag also shows in the original's.
  EXPECT_EQ(c->Tag().ToObject().get(), tag.get());
  EXPECT_EQ(c->TriangleCount(), 2);
}

// --- Property bags ----------------------------------------------------------------------------

TEST(TriangleMeshTest, PropertyKeysAreCaseSensitive) {
  TriangleMesh m;
  // The mesh has no triangles, yet a property for number 3 is stored and found again. The number
  // serves as a plain key and is not checked against the triangle table.
  m.SetTriProperty(3, "Layer", base::Variant("A"));
  EXPECT_EQ(m.TriProperty(3, "Layer").ToString(), "A");
  EXPECT_TRUE(m.TriProperty(3, "LAYER").IsEmpty());
  EXPECT_TRUE(m.TriProperty(0, "Layer").IsEmpty());
  m.SetClassProperty("LayerVisible", base::Variant(int32_t{1}));
  // Key and value start with other contents to show that reading past the last entry clears them
  // to an empty string and an empty value. GetPoint and GetEdge behave differently and leave their
  // outputs untouched.
  std::string key = "x";
  base::Variant value(2.0);
  m.ClassProperties(1, key, value);
  EXPECT_EQ(key, "LayerVisible");
  EXPECT_EQ(value.ToLong(), 1);
  m.ClassProperties(2, key, value);
  EXPECT_EQ(key, "");
  EXPECT_TRUE(value.IsEmpty());
}

}  // namespace triangle_mesh_test
}  // namespace mdv::terrain
