// Pits, slabs and curtains on small terrains whose volumes and heights are known.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {

struct ExcavationTestAccess {
  static void MergePit(TriangleMesh& m, const TriangleMesh* pit) { m.MergePitAndReindex(pit); }
  static void Expand(TriangleMesh& m) { m.triangles_.expand(); }
};

namespace excavation_test {

using base::Variant;

// The TIN of a grid of (n + 1)^2 points, `cell` apart, at heights z(x, y).
template <class F>
std::unique_ptr<TriangleMesh> Tin(int n, double cell, F z) {
  PointList pts;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) pts.AddVertex(i * cell, j * cell, z(i * cell, j * cell), 0);
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  return tri.GetTriangleMesh();
}

std::shared_ptr<PointList> Path(std::vector<std::array<double, 3>> pts, cEnumModel model = tdPolygon) {
  auto pl = std::make_shared<PointList>();
  pl->Model = model;
  for (const auto& p : pts) pl->AddVertex(p[0], p[1], p[2], 0);
  return pl;
}

// An open square 20 x 20 from (10, 10), its points at height z.
std::shared_ptr<PointList> Square(double z = 0) {
  return Path({{10, 10, z}, {30, 10, z}, {30, 30, z}, {10, 30, z}});
}

double Flat(double, double) { return 10; }

TEST(ExcavationTest, PitFloorByMode) {
  // Flat terrain at 10 over 40 x 40; the pit's floor replaces 20 x 20 of it.
  struct Case {
    const char* name;
    std::int32_t mode;
    double height;
    double floor;
  };
  const Case cases[] = {{"depth below the terrain", 0, 5, 5},
                        {"absolute floor", 1, 3, 3},
                        {"floor above the rim", 1, 12, 12},
                        {"heights of the boundary", 2, 99, 4},
                        {"other mode: no depth", 7, 5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tin = Tin(8, 5, Flat);
    auto path = Square(4);
    auto m = tin->Excavation(path.get(), c.height, nullptr, c.mode);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(tin->LastErrorCode(), ecNoErrors);
    EXPECT_TRUE(testing::IsIndexedTin(*m, false));
    EXPECT_NEAR(m->Volume(0), 1600 * 10 - 400 * (10 - c.floor), 1e-6);
    // The floor: the pit's triangles with plan area (walls are vertical).
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      double area = 0;
      m->TriangleInfo(t, &area);
      if (m->Group(t) != 1000 || std::abs(area) < 1e-9) continue;
      double c9[9];
      m->GetTriangle(t, c9[0], c9[1], c9[2], c9[3], c9[4], c9[5], c9[6], c9[7], c9[8]);
      EXPECT_EQ(c9[2], c.floor);
      EXPECT_EQ(c9[5], c.floor);
      EXPECT_EQ(c9[8], c.floor);
    }
  }
}

TEST(ExcavationTest, BoundaryIsClosedInPlaceAndShrinkInsetsTheFloor) {
  auto tin = Tin(8, 5, Flat);
  auto path = Square();
  ASSERT_EQ(path->Count(), 4);
  auto plain = tin->Excavation(path.get(), 5);
  ASSERT_EQ(path->Count(), 5);
  double x = 0, y = 0, z = 0;
  path->GetPoint(5, x, y, z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  // A closed boundary is left as it is.
  tin->Excavation(path.get(), 5);
  EXPECT_EQ(path->Count(), 5);

  // Shrink 2 and -2 give the same inset floor: walls slope inwards.
  auto in = tin->Excavation(Square().get(), 5, nullptr, 0, 2);
  auto in2 = tin->Excavation(Square().get(), 5, nullptr, 0, -2);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(in2, nullptr);
  ASSERT_EQ(in->PointCount(), in2->PointCount());
  for (std::int32_t i = 1; i <= in->PointCount(); ++i) {
    double a[3], b[3];
    in->GetPoint(i, a[0], a[1], a[2]);
    in2->GetPoint(i, b[0], b[1], b[2]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
  }
  // The floor at 5 covers less than the 20 x 20 of the unshrunk pit.
  double floor_plain = 0, floor_in = 0;
  for (auto [mesh, sum] : {std::pair{plain.get(), &floor_plain}, std::pair{in.get(), &floor_in}}) {
    for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
      double s = 0, zmean = 0;
      mesh->TriangleInfo(t, &s, nullptr, nullptr, 0, nullptr, nullptr, &zmean);
      if (zmean == 5) *sum += s;
    }
  }
  EXPECT_NEAR(floor_plain, 400, 1e-9);
  EXPECT_LT(floor_in, 400 - 1);
}

TEST(ExcavationTest, PathFollowingHeightsInterpolateAlongTheBoundary) {
  // The boundary's heights are a plane, so interpolation along its segments must give
  // the plane at every floor vertex, between the vertices too.
  auto tin = Tin(8, 5, Flat);
  auto plane = [](double x, double y) { return 0.1 * x + 0.2 * y - 3; };
  auto path = Path({{10, 10, plane(10, 10)}, {30, 10, plane(30, 10)}, {30, 30, plane(30, 30)},
                    {10, 30, plane(10, 30)}});
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "Excavation" : "Excavation2");
    auto m = which == 0 ? tin->Excavation(path.get(), 0, nullptr, 2)
                        : tin->Excavation2(path.get(), 0, nullptr, 2);
    ASSERT_NE(m, nullptr);
    std::int32_t below = 0;
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      if (z < 10) {
        ++below;
        EXPECT_NEAR(z, plane(x, y), 1e-9) << x << " " << y;
      }
    }
    EXPECT_GE(below, 4);
  }
}

TEST(ExcavationTest, RefusedInput) {
  auto tin = Tin(4, 5, Flat);
  struct Case {
    const char* name;
    std::shared_ptr<PointList> path;
    std::int32_t code;
  };
  const Case cases[] = {{"point list", Path({{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, tdPoint), ecWrongPolygon},
                        {"hull", Path({{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, csHull), ecWrongPolygon},
                        {"no boundary", nullptr, ecWrongPolygon},
                        {"empty boundary", Path({}), ecMissingData}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int which = 0; which < 2; ++which) {
      auto m = which == 0 ? tin->Excavation(c.path.get(), 2) : tin->Excavation2(c.path.get(), 2);
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(tin->LastErrorCode(), c.code);
    }
  }
}

TEST(ExcavationTest, CallerConstraintsJoinThePitAndAreLeftAsTheyWere) {
  auto tin = Tin(8, 5, Flat);
  auto con = std::make_shared<base::Collection>();
  auto breakline = Path({{2, 37, 10}, {38, 33, 10}}, csPath);
  con->Add(Variant(breakline));
  base::CollectionPtr keep = con;
  auto m = tin->Excavation(Square().get(), 5, &con, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(con, keep);
  EXPECT_EQ(con->Count(), 1);
  // The breakline's ends are points of the result.
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m->GetPoint(i, x, y, z);
    found += (x == 2 && y == 37) || (x == 38 && y == 33);
  }
  EXPECT_EQ(found, 2);
}

TEST(Excavation2Test, OnePlanTriangulationWithoutTheInsidePoints) {
  auto tin = Tin(8, 5, Flat);
  base::CollectionPtr con;
  auto path = Square();
  auto m = tin->Excavation2(path.get(), 5, &con, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(tin->LastErrorCode(), ecNoErrors);
  // pCon receives the floor and the rim, both breaklines.
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->Count(), 2);
  auto floor = std::dynamic_pointer_cast<PointList>(con->Item(1).ToObject());
  auto rim = std::dynamic_pointer_cast<PointList>(con->Item(2).ToObject());
  EXPECT_EQ(floor->Model, csPath);
  EXPECT_EQ(rim->Model, csPath);
  // The rim is closed by a copy of its first point, whether it was closed or not.
  EXPECT_EQ(floor->Count(), rim->Count());
  // No point is left strictly inside the boundary; the floor outline falls on the rim
  // in plan (Shrink 0), so every point is at the terrain's 10 or the floor's 5.
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m->GetPoint(i, x, y, z);
    const bool inside = x > 10.01 && x < 29.99 && y > 10.01 && y < 29.99;
    if (inside) ADD_FAILURE() << "point " << x << " " << y << " kept inside";
    EXPECT_TRUE(z == 10 || z == 5) << z;
  }
}

// The points left for the plan triangulation are those the plain walk (removing each
// point inside the boundary, one at a time) leaves.
TEST(Excavation2Test, KeepsThePointsThePlainWalkKeeps) {
  auto tin = testing::GridMesh(30, 2.0, 0.3, 11);
  // Through grid points and across cells; some points lie on the outline.
  auto path = Path({{10, 10, 0}, {40, 12, 0}, {50, 44, 0}, {30, 30, 0}, {12, 48, 0}, {10, 10, 0}});
  auto plain = tin->GetPointList();
  for (std::int32_t i = 1; i <= plain->Count();) {
    double x = 0, y = 0, z = 0;
    plain->GetPoint(i, x, y, z);
    if (path->IsPointInside(x, y)) {
      plain->RemovePoint(i);
    } else {
      ++i;
    }
  }
  base::CollectionPtr con;
  auto m = tin->Excavation2(path.get(), 3, &con, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(con, nullptr);
  auto floor = std::dynamic_pointer_cast<PointList>(con->Item(1).ToObject());
  auto rim = std::dynamic_pointer_cast<PointList>(con->Item(2).ToObject());
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m->GetPoint(i, x, y, z);
    if (plain->FindPoint(x, y, 0.0) != 0) {
      ++kept;
    } else {
      EXPECT_TRUE(floor->FindPoint(x, y, 0.001) != 0 || rim->FindPoint(x, y, 0.001) != 0) << x << " " << y;
    }
  }
  EXPECT_EQ(kept, plain->Count());
}

void ExpectSameMesh(const TriangleMesh& a, const TriangleMesh& b) {
  ASSERT_EQ(a.PointCount(), b.PointCount());
  ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
  for (std::int32_t i = 1; i <= a.PointCount(); ++i) {
    double p[4], q[4];
    a.GetPoint(i, p[0], p[1], p[2], &p[3]);
    b.GetPoint(i, q[0], q[1], q[2], &q[3]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(p[k], q[k]) << "point " << i;
  }
  for (std::int32_t t = 1; t <= a.TriangleCount(); ++t) {
    double p[9], q[9];
    a.GetTriangle(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    b.GetTriangle(t, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    for (int k = 0; k < 9; ++k) ASSERT_EQ(p[k], q[k]) << "triangle " << t;
    std::int32_t i[3], j[3];
    a.GetTriangleIndexes(t, i[0], i[1], i[2]);
    b.GetTriangleIndexes(t, j[0], j[1], j[2]);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(i[k], j[k]) << "triangle " << t;
    ASSERT_EQ(a.Group(t), b.Group(t));
    ASSERT_EQ(a.Color(t), b.Color(t));
  }
  double e[6], f[6];
  a.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  b.GetExtents(f[0], f[1], f[2], f[3], f[4], f[5]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(e[k], f[k]);
}

// The pit is merged as MergeTriangleMesh(pit, true) merges it, on compact and
// expanded meshes, with pit corners on, near and off the mesh's points.
TEST(ExcavationTest, PitMergeIsTheMeshMerge) {
  for (int expanded = 0; expanded < 2; ++expanded) {
    SCOPED_TRACE(expanded ? "expanded" : "compact");
    auto base = testing::GridMesh(12, 3.0, 0.3, 5);
    auto pit = testing::GridMesh(4, 3.0, 0.0, 6);
    pit->Translate(6, 6, -20);
    pit->AddTriangle(0, 0, 0, 0, 3.0004, 0, 0, 0, 3, 3, 1e-4, 0);  // near grid corners
    for (std::int32_t t = 1; t <= pit->TriangleCount(); ++t) pit->SetGroup(t, 1000 + t % 3), pit->SetColor(t, t);
    auto plain = base->Clone();
    auto fast = base->Clone();
    if (expanded) ExcavationTestAccess::Expand(*fast), ExcavationTestAccess::Expand(*plain);
    plain->MergeTriangleMesh(pit.get(), true);
    ExcavationTestAccess::MergePit(*fast, pit.get());
    ExpectSameMesh(*plain, *fast);
  }
}

// The pit merge re-indexes a large compact mesh; Reindex then numbers each copy of a
// point as that point's first copy was numbered. Points near one another (merged by
// the vertex grid) and copies that are not exact must still come out as the plain
// cell scan numbers them.
TEST(ExcavationTest, ReindexOfNamedCopiesIsThePlainOne) {
  for (int expanded = 0; expanded < 2; ++expanded) {
    SCOPED_TRACE(expanded ? "expanded" : "compact");
    auto m = testing::GridMesh(10, 2.0, 0.3, 9);
    const std::int32_t n = m->PointCount();
    for (std::int32_t i = 1; i <= n; i += 7) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      m->AddPoint(x + 0.0004, y, z + 0.0009, 0);  // merged with point i's copies
      double a[3], b[3];
      m->GetPoint(i % n + 1, a[0], a[1], a[2]);
      m->GetPoint((i + 3) % n + 1, b[0], b[1], b[2]);
      m->AddTriangle(x + 0.0004, y, z + 0.0009, m->PointCount(), a[0], a[1], a[2], i % n + 1, b[0],
                     b[1], b[2], (i + 3) % n + 1);
      m->AddTriangle(x, y, z, 0, a[0], a[1], a[2], 0, b[0], b[1], b[2], 0);  // not named
    }
    if (expanded) ExcavationTestAccess::Expand(*m);
    const testing::PlainIndexing want = testing::PlainReindex(*m);
    m->Reindex();
    ASSERT_EQ(m->PointCount(), static_cast<std::int32_t>(want.points.size()) - 1);
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      TerrainPoint p;
      m->GetPoint(i, p.X, p.Y, p.Z, &p.T);
      const TerrainPoint& w = want.points[static_cast<std::size_t>(i)];
      ASSERT_TRUE(p.X == w.X && p.Y == w.Y && p.Z == w.Z && p.T == w.T) << "point " << i;
    }
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      std::int32_t got[3];
      m->GetTriangleIndexes(t, got[0], got[1], got[2]);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], want.vertex_numbers[static_cast<std::size_t>(3 * (t - 1) + k)]);
    }
  }
}

TEST(Excavation2Test, ByNameTheConstraintsComeBackInTheArgument) {
  auto tin = Tin(8, 5, Flat);
  std::array<Variant, 3> args{Variant(Square()), Variant(5.0), Variant::Nothing()};
  const Variant r = base::CallByName(*tin, "Excavation2", base::InvokeKind::Method, args);
  ASSERT_TRUE(r.IsObject());
  auto con = std::dynamic_pointer_cast<base::Collection>(args[2].ToObject());
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->Count(), 2);
}

std::set<std::int32_t> Groups(const TriangleMesh& m) {
  std::set<std::int32_t> g;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) g.insert(m.Group(t));
  return g;
}

TEST(ExtrudeTest, WallRingsAndFloorAreGroupsOfTheirOwn) {
  auto tin = Tin(2, 5, [](double x, double y) { return 20 + 0.1 * x + 0.3 * y; });
  const std::int32_t surface = tin->TriangleCount();
  struct Case {
    const char* name;
    std::int32_t mode, copies;
    std::set<std::int32_t> groups;
  };
  const Case cases[] = {{"base, one ring", 0, 1, {0, 1}},
                        {"slab, one ring", 1, 1, {0, 1, 2}},
                        {"slab, three rings", 1, 3, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = tin->Extrude(c.mode, 4, nullptr, c.copies);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Groups(*m), c.groups);
    EXPECT_EQ(m->GroupCount(), static_cast<std::int32_t>(c.groups.size()) - 1);
    EXPECT_TRUE(testing::IsIndexedTin(*m, false));
    if (c.mode == 1) {
      // The floor: the surface turned over, Height x Copies lower.
      std::int32_t floor = 0;
      for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
        if (m->Group(t) != m->GroupCount()) continue;
        ++floor;
        double v[9];
        m->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[3 * k + 2], 20 + 0.1 * v[3 * k] + 0.3 * v[3 * k + 1] - 4 * c.copies, 1e-9);
        EXPECT_EQ(m->GetTriangleOrientation(t), -tin->GetTriangleOrientation(1));
      }
      EXPECT_EQ(floor, surface);
    }
  }
  // Mode 0's base lies at the absolute Height.
  auto m = tin->Extrude(0, -3, nullptr, 1);
  ASSERT_NE(m, nullptr);
  double e[6];
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[2], -3);
}

TEST(ExtrudeTest, RefusedInput) {
  auto tin = Tin(2, 5, Flat);
  const std::int32_t before = 77;
  struct Case {
    const char* name;
    std::int32_t mode;
    std::shared_ptr<PointList> per;
    std::int32_t code;
  };
  // A mode other than 0 or 1 stopped the program on the missing mesh.
  const Case cases[] = {{"mode 2", 2, nullptr, ecWrongPolygon},
                        {"mode -1", -1, nullptr, ecWrongPolygon},
                        {"one outline point", 0, Path({{1, 1, 1}}), ecMissingData},
                        {"empty outline", 1, Path({}), ecMissingData}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tin->SetLastErrorCode(before);
    EXPECT_EQ(tin->Extrude(c.mode, 3, c.per.get()), nullptr);
    EXPECT_EQ(tin->LastErrorCode(), c.code);
  }
  // Success leaves the code alone.
  tin->SetLastErrorCode(before);
  EXPECT_NE(tin->Extrude(1, 3, nullptr), nullptr);
  EXPECT_EQ(tin->LastErrorCode(), before);
}

TEST(ExtrudeOnMeshTest, CurtainBetweenTwoSurfaces) {
  auto top = Tin(4, 5, Flat);
  auto down = Tin(4, 5, [](double, double) { return 2.0; });
  struct Case {
    const char* name;
    std::shared_ptr<PointList> line;
    double upper, lower;
  };
  const Case cases[] = {
      {"across both", Path({{1, 1, 0}, {9, 3, 0}, {15, 12, 0}}), 10, 2},
      {"outside both: flat at zMean", Path({{-50, -50, 0}, {-40, -50, 0}, {-40, -45, 0}}), 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top->SetLastErrorCode(55);
    auto m = top->ExtrudeOnMesh(7, down.get(), c.line.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(top->LastErrorCode(), 55);
    EXPECT_EQ(m->TriangleCount(), 2 * (c.line->Count() - 1));
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      EXPECT_TRUE(z == c.upper || z == c.lower) << z;
    }
  }
  EXPECT_EQ(top->ExtrudeOnMesh(7, down.get(), Path({{1, 1, 0}}).get()), nullptr);
  EXPECT_EQ(top->LastErrorCode(), ecMissingData);
  EXPECT_EQ(top->ExtrudeOnMesh(7, nullptr, Path({{1, 1, 0}, {2, 2, 0}}).get()), nullptr);
}

}  // namespace excavation_test
}  // namespace mdv::terrain
