// Volumes and areas of a TIN against closed forms, and cut and fill between two TINs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/volumes.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"

namespace mdv::terrain {
namespace {

using testing::GridMesh;
using testing::Tri;
using testing::TriangleOf;

std::unique_ptr<TriangleMesh> Mesh(const std::vector<Tri>& tris) {
  auto m = std::make_unique<TriangleMesh>();
  for (const Tri& t : tris) m->AddTriangle(t.a.X, t.a.Y, t.a.Z, 0, t.b.X, t.b.Y, t.b.Z, 0, t.c.X, t.c.Y, t.c.Z, 0);
  m->Reindex();
  return m;
}

// A square pyramid over (-a, -a)-(a, a) at z = 0 with its apex at height h.
std::unique_ptr<TriangleMesh> Pyramid(double a, double h) {
  const TerrainPoint top{0, 0, h, 0};
  const TerrainPoint c[4] = {{-a, -a, 0, 0}, {a, -a, 0, 0}, {a, a, 0, 0}, {-a, a, 0, 0}};
  std::vector<Tri> t;
  for (int k = 0; k < 4; ++k) t.push_back({c[k], c[(k + 1) % 4], top});
  return Mesh(t);
}

// A frustum: square of half side a at z = 0, top square of half side b at height h.
std::unique_ptr<TriangleMesh> Frustum(double a, double b, double h) {
  const TerrainPoint lo[4] = {{-a, -a, 0, 0}, {a, -a, 0, 0}, {a, a, 0, 0}, {-a, a, 0, 0}};
  const TerrainPoint hi[4] = {{-b, -b, h, 0}, {b, -b, h, 0}, {b, b, h, 0}, {-b, b, h, 0}};
  std::vector<Tri> t;
  for (int k = 0; k < 4; ++k) {
    t.push_back({lo[k], lo[(k + 1) % 4], hi[(k + 1) % 4]});
    t.push_back({lo[k], hi[(k + 1) % 4], hi[k]});
  }
  t.push_back({hi[0], hi[1], hi[2]});
  t.push_back({hi[0], hi[2], hi[3]});
  return Mesh(t);
}

// Two triangles over (x0, y0)-(x1, y1) on the plane z = z0 + sx x + sy y.
std::unique_ptr<TriangleMesh> Plane(double x0, double y0, double x1, double y1, double z0, double sx = 0,
                                    double sy = 0) {
  auto z = [&](double x, double y) { return z0 + sx * x + sy * y; };
  const TerrainPoint p[4] = {{x0, y0, z(x0, y0), 0}, {x1, y0, z(x1, y0), 0}, {x1, y1, z(x1, y1), 0}, {x0, y1, z(x0, y1), 0}};
  return Mesh({{p[0], p[1], p[2]}, {p[0], p[2], p[3]}});
}

// A grid over (0, 0)-(size, size) with its inner points moved off the grid (so that
// no four points lie on one circle) and z = base + 0..50.
std::unique_ptr<TriangleMesh> Square(int n, double size, double base, unsigned seed) {
  auto m = GridMesh(n, size / n, 0.3, seed, false);
  auto out = std::make_unique<TriangleMesh>();
  auto fix = [&](TerrainPoint p) {
    if (std::abs(p.X) < 0.3 * size / n + 1e-9 || std::abs(p.X - size) < 0.3 * size / n + 1e-9) {
      p.X = std::round(p.X / (size / n)) * (size / n);
    }
    if (std::abs(p.Y) < 0.3 * size / n + 1e-9 || std::abs(p.Y - size) < 0.3 * size / n + 1e-9) {
      p.Y = std::round(p.Y / (size / n)) * (size / n);
    }
    p.Z += base;
    return p;
  };
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
    const Tri v = TriangleOf(*m, t);
    const TerrainPoint a = fix(v.a), b = fix(v.b), c = fix(v.c);
    out->AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
  }
  out->Reindex();
  return out;
}

double Rel(double got, double want) { return std::abs(got - want) / std::max(1.0, std::abs(want)); }

TEST(VolumeTest, ClosedForms) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> mesh;
    double base, want;
  };
  const double frustum = 4.0 / 3 * (100 + 25 + 50);  // h/3 (A1 + A2 + sqrt(A1 A2)), h = 4
  Case cases[] = {
      {"pyramid", Pyramid(10, 6), 0, 400.0 * 6 / 3},
      {"prism", Plane(0, 0, 5, 8, 3), 0, 120},
      {"prism below its base", Plane(0, 0, 5, 8, 3), 10, -280},
      {"frustum", Frustum(5, 2.5, 4), 0, frustum},
      {"tilted plane", Plane(0, 0, 10, 10, 1, 0.5, 0.2), 0, 100 * (1 + 2.5 + 1)},
      {"empty", std::make_unique<TriangleMesh>(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(Rel(c.mesh->Volume(c.base), c.want), 1e-12);
  }
}

TEST(VolumeTest, TrueAreaOfATiltedPlane) {
  // Slope: rise 0.75 per unit in X, so cos = 1 / 1.25.
  auto m = Plane(0, 0, 4, 6, 2, 0.75);
  double area = -1;
  m->Superfici3D(area);
  EXPECT_LT(Rel(area, 24 * 1.25), 1e-12);
  Plane(0, 0, 4, 6, 2)->Superfici3D(area);
  EXPECT_EQ(area, 24);
  TriangleMesh empty;
  area = -1;
  empty.Superfici3D(area);
  EXPECT_EQ(area, -1);
}

TEST(VolumeTest, BetweenTinAndPlane) {
  auto pyr = Pyramid(10, 6);
  double pos = -1, neg = -1;
  // The plane z = -2 - 0.1 x lies below the whole pyramid: the exact solid between.
  pyr->VolumiSterroRiporto(0, 0, -2, 1, 0, -2.1, 0, 1, -2, pos, neg);
  EXPECT_LT(Rel(pos, 800 + 400 * 2), 1e-12);  // the x term cancels over the symmetric footprint
  EXPECT_EQ(neg, 0);
  // Above it: all negative.
  pyr->VolumiSterroRiporto(0, 0, 7, 1, 0, 7, 0, 1, 7, pos, neg);
  EXPECT_EQ(pos, 0);
  EXPECT_LT(Rel(neg, 800 - 400 * 7), 1e-12);
  // A vertical plane (and three points on a line) stands at the first point's height.
  pyr->VolumiSterroRiporto(0, 0, 1, 0, 1, 5, 0, 2, 9, pos, neg);
  EXPECT_LT(Rel(pos - -neg, 800 - 400), 1e-12);
  // A triangle the plane crosses counts whole, on the side of its mean.
  auto one = Mesh({{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 9, 0}}});
  one->VolumiSterroRiporto(0, 0, 2, 1, 0, 2, 0, 1, 2, pos, neg);
  EXPECT_DOUBLE_EQ(pos, 50);
  EXPECT_EQ(neg, 0);
}

TEST(VolumeTest, HelperFormulas) {
  double cx, cy, cz, area;
  TriangleCentroid(0, 0, 0, 3, 0, 3, 0, 3, 6, cx, cy, cz);
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cz, 3);
  TriangleArea3D(0, 0, 0, 2, 0, 0, 0, 2, 2, area);
  EXPECT_DOUBLE_EQ(area, 2 * std::sqrt(2.0));
  EXPECT_EQ(PlanTriangleArea(0, 0, 4, 0, 0, 3), 6);
  EXPECT_EQ(VolumeBetweenTriangles(0, 0, 3, 1, 4, 0, 3, 1, 0, 3, 3, 1), 12);
}

// --- Cut and fill -------------------------------------------------------------------------

struct CafRun {
  double cut = 0, fill = 0;
  std::unique_ptr<TriangleMesh> r1, r2;
  base::CollectionPtr lines;
};

CafRun CutAndFill(TriangleMesh& a, const TriangleMesh& b, double base = 0) {
  CafRun r;
  a.CutAndFillVolumes(&b, base, r.r1, r.r2, r.lines, r.cut, r.fill);
  return r;
}

TEST(CutAndFillTest, AgainstALargerPlane) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> mesh;
    double level;
    double volume;  // of the mesh above 0 over its footprint
    double area;
    bool exact_each;
  };
  Case cases[] = {
      {"pyramid under the plane", Pyramid(10, 6), 8, 800, 400, true},
      {"pyramid over the plane", Pyramid(10, 6), 0, 800, 400, true},
      {"pyramid through the plane", Pyramid(10, 6), 3, 800, 400, false},
      {"frustum", Frustum(5, 2.5, 4), -1, 4.0 / 3 * 175, 100, true},
      {"tilted plane", Plane(0, 0, 10, 10, 1, 0.5, 0.2), 0.5, 450, 100, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plane = Plane(-50, -50, 50, 50, c.level);
    const CafRun r = CutAndFill(*c.mesh, *plane, 2);  // the base cancels out
    ASSERT_TRUE(r.r1 && r.r2 && r.lines);
    const double net = c.volume - c.level * c.area;
    EXPECT_LT(Rel(r.fill - r.cut, net), 1e-9);
    if (c.exact_each) {
      EXPECT_LT(Rel(r.fill, std::max(net, 0.0)), 1e-9);
      EXPECT_LT(Rel(r.cut, std::max(-net, 0.0)), 1e-9);
    }
    for (const base::Variant& v : *r.lines) {
      EXPECT_EQ(std::dynamic_pointer_cast<PointList>(v.ToObject())->Model, csPath);
    }
  }
}

TEST(CutAndFillTest, TwoTinsOfOneFootprint) {
  // Both over (0, 0)-(50, 50), triangulated differently; z in 0..50 and 100..150.
  auto low = Square(5, 50, 0, 3);
  auto high = Square(4, 50, 100, 4);
  CafRun r = CutAndFill(*low, *high);
  ASSERT_TRUE(r.r1 && r.r2);
  EXPECT_EQ(r.fill, 0);
  EXPECT_LT(Rel(r.cut, high->Volume(0) - low->Volume(0)), 1e-9);
  // Crossing surfaces: the difference is still exact.
  auto mid = Square(4, 50, 5, 4);
  r = CutAndFill(*low, *mid);
  EXPECT_GT(r.fill, 0);
  EXPECT_GT(r.cut, 0);
  EXPECT_LT(Rel(r.fill - r.cut, low->Volume(0) - mid->Volume(0)), 1e-9);
  // Calling again adds to what is passed in.
  double cut = r.cut, fill = r.fill;
  std::unique_ptr<TriangleMesh> r1, r2;
  base::CollectionPtr lines;
  low->CutAndFillVolumes(mid.get(), 0, r1, r2, lines, cut, fill);
  EXPECT_LT(Rel(cut, 2 * r.cut), 1e-12);
  EXPECT_LT(Rel(fill, 2 * r.fill), 1e-12);
}

// Layouts where the two surfaces coincide, touch along their outlines or lie at
// survey coordinates: the volumes stay exact.
TEST(CutAndFillTest, CoincidentTouchingAndSurveyLayouts) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
    double cut, fill;
  };
  auto moved = [](std::unique_ptr<TriangleMesh> m, double dx, double dy) {
    m->Translate(dx, dy, 0);
    return m;
  };
  Case cases[] = {
      // The same surface twice: nothing to move.
      {"coincident", Square(5, 50, 0, 3), Square(5, 50, 0, 3), 0, 0},
      // A pyramid on a plane of exactly its footprint (outlines touching all round).
      {"same footprint", Pyramid(10, 6), Plane(-10, -10, 10, 10, 0), 0, 800},
      {"survey coordinates", moved(Pyramid(10, 6), 5.1e6, 4.3e6),
       moved(Plane(-50, -50, 50, 50, 2), 5.1e6, 4.3e6), 0, 800 - 2 * 400},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CafRun r = CutAndFill(*c.a, *c.b);
    ASSERT_TRUE(r.r1 && r.r2);
    EXPECT_LT(std::abs(r.cut - c.cut), 1e-9 * std::max(1.0, c.fill));
    EXPECT_LT(Rel(r.fill, c.fill), 1e-9);
  }
}

// The procedure as plain walks: line objects read one by one, points removed one at a
// time, every end looked up, centres and triangles taken in triangle order.
CafRun PlainCutAndFill(const TriangleMesh& a, const TriangleMesh& b, double base) {
  CafRun r;
  const std::unique_ptr<TriangleMesh> m1 = a.Clone(), m2 = b.Clone();
  m1->Mesh_Intersects_Mesh_2D(m2.get(), r.lines);
  std::unique_ptr<PointList> P1 = m1->GetPointList(), P2 = m2->GetPointList();
  std::int32_t limit = P2->Count();
  auto each_end = [&](auto&& f) {
    for (const base::Variant& v : *r.lines) {
      const auto line = std::dynamic_pointer_cast<PointList>(v.ToObject());
      for (const std::int32_t k : {1, 2}) {
        double x = 0, y = 0, z = 0;
        line->GetPoint(k, x, y, z);
        f(x, y);
      }
    }
  };
  each_end([&](double x, double y) {
    if (P1->FindPoint(x, y, 0.001) != 0) return;
    const double z = m1->InterpolateZ(x, y, 1e30);
    if (z != 1e30) P1->AddVertex(x, y, z);
  });
  for (std::int32_t i = 1; i <= P1->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    P1->GetPoint(i, x, y, z);
    if (P2->FindPoint(x, y, 0.001) != 0) continue;
    if (m2->TriangleAt(x, y) == 0) {
      P1->RemovePoint(i--);
    } else {
      P2->AddVertex(x, y, m2->InterpolateZ(x, y, 0));
    }
  }
  for (std::int32_t i = 1; i <= limit; ++i) {
    double x = 0, y = 0, z = 0;
    P2->GetPoint(i, x, y, z);
    if (P1->FindPoint(x, y, 0.001) != 0) continue;
    if (m1->TriangleAt(x, y) == 0) {
      P2->RemovePoint(i--);
      --limit;
    } else {
      P1->AddVertex(x, y, m1->InterpolateZ(x, y, 0));
    }
  }
  Triangulator t1;
  t1.Initialise(*P1, r.lines.get());
  r.r1 = t1.GetTriangleMesh();
  each_end([&](double x, double y) {
    if (P2->FindPoint(x, y, 0.001) == 0) P2->AddVertex(x, y, m2->InterpolateZ(x, y, 0));
  });
  Triangulator t2;
  t2.Initialise(*P2, r.lines.get());
  r.r2 = t2.GetTriangleMesh();
  double cx = 0, cy = 0, radius = 0;
  for (std::int32_t i = 1; i <= r.r1->TriangleCount(); ++i) {
    r.r1->GetBestFitInscribedCircle(i, cx, cy, radius);
    const std::int32_t j = r.r2->TriangleAt(cx, cy);
    if (j == 0) continue;
    double v1 = 0, v2 = 0;
    r.r1->TriangleInfo(i, nullptr, nullptr, &v1, base);
    r.r2->TriangleInfo(j, nullptr, nullptr, &v2, base);
    if (v1 > v2) r.fill += v1 - v2;
    if (v2 > v1) r.cut += v2 - v1;
  }
  return r;
}

void ExpectSameMesh(const TriangleMesh& got, const TriangleMesh& want) {
  ASSERT_EQ(got.TriangleCount(), want.TriangleCount());
  for (std::int32_t t = 1; t <= want.TriangleCount(); ++t) {
    const Tri g = TriangleOf(got, t), w = TriangleOf(want, t);
    for (const auto& [p, q] : {std::pair{g.a, w.a}, std::pair{g.b, w.b}, std::pair{g.c, w.c}}) {
      ASSERT_TRUE(p.X == q.X && p.Y == q.Y && p.Z == q.Z) << "triangle " << t;
    }
  }
}

// Results, lines and volumes bit for bit those of the plain walks, also where the
// surfaces overlap in part (points leave both working lists) and at survey coordinates.
TEST(CutAndFillTest, MatchesThePlainWalks) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
  };
  auto moved = [](std::unique_ptr<TriangleMesh> m, double dx, double dy) {
    m->Translate(dx, dy, 0);
    return m;
  };
  Case cases[] = {
      {"pyramid on a larger plane", Pyramid(10, 6), Plane(-50, -50, 50, 50, 3)},
      {"two tins of one footprint", Square(6, 50, 0, 3), Square(5, 50, 20, 4)},
      {"overlapping in part", Square(6, 50, 0, 5), moved(Square(5, 50, 20, 6), 17.3, -11.9)},
      {"plane over part of a tin", Square(7, 50, 0, 7), Plane(10.5, -5, 80, 31.25, 25)},
      {"survey coordinates", moved(Square(6, 50, 0, 8), 5.1e6, 4.3e6),
       moved(Square(4, 60, 10, 9), 5.1e6 - 3.7, 4.3e6 + 2.9)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CafRun want = PlainCutAndFill(*c.a, *c.b, 7);
    const CafRun got = CutAndFill(*c.a, *c.b, 7);
    ASSERT_TRUE(got.r1 && got.r2 && got.lines && want.r1 && want.r2);
    EXPECT_EQ(got.cut, want.cut);
    EXPECT_EQ(got.fill, want.fill);
    ExpectSameMesh(*got.r1, *want.r1);
    ExpectSameMesh(*got.r2, *want.r2);
    ASSERT_EQ(got.lines->Count(), want.lines->Count());
    for (std::int32_t k = 1; k <= want.lines->Count(); ++k) {
      const auto g = std::dynamic_pointer_cast<PointList>(got.lines->Item(k).ToObject());
      const auto w = std::dynamic_pointer_cast<PointList>(want.lines->Item(k).ToObject());
      ASSERT_TRUE(g && w);
      EXPECT_EQ(g->Model, csPath);
      ASSERT_EQ(g->Count(), 2);
      for (const std::int32_t i : {1, 2}) {
        double gx = 0, gy = 0, gz = 0, gt = 0, wx = 0, wy = 0, wz = 0, wt = 0;
        g->GetPoint(i, gx, gy, gz, gt);
        w->GetPoint(i, wx, wy, wz, wt);
        EXPECT_TRUE(gx == wx && gy == wy && gz == wz && gt == wt) << "line " << k;
      }
    }
  }
}

TEST(CutAndFillTest, PhasesInOrderAndTheReporterLeftAsItWas) {
  Status status;
  std::vector<std::string> phases;
  status.StatusPhase = [&](const std::string& code) { phases.push_back(code); };
  status.Listen();
  auto pyr = Pyramid(10, 6);
  auto plane = Plane(-50, -50, 50, 50, 2);
  CutAndFill(*pyr, *plane);
  EXPECT_EQ(phases, (std::vector<std::string>{"OPTIMIZING_MESHES", "MESH_INTERSECTIONS", "CAF_STEP1", "CAF_STEP2",
                                              "CAF_STEP3", "CAF_TRIANGULATING_STEP1", "CAF_STEP4",
                                              "CAF_TRIANGULATING_STEP2", "CAF_CALC_VOLUME", "IDLE"}));
  EXPECT_TRUE(status.Enabled());
}

// A triangulation that gave no mesh ended the operation with the reporter still
// switched off.
TEST(CutAndFillTest, FailedStepRestoresTheReporter) {
  Status status;
  status.Listen();
  auto pyr = Pyramid(10, 6);
  auto apart = Plane(100, 100, 200, 200, 0);
  CafRun r;
  EXPECT_THROW(pyr->CutAndFillVolumes(apart.get(), 0, r.r1, r.r2, r.lines, r.cut, r.fill), base::Error);
  EXPECT_TRUE(status.Enabled());
  EXPECT_FALSE(r.lines);
  status.SetEnabled(false);
  EXPECT_THROW(pyr->CutAndFillVolumes(apart.get(), 0, r.r1, r.r2, r.lines, r.cut, r.fill), base::Error);
  EXPECT_FALSE(status.Enabled());
}

TEST(CutAndFillTest, DuplicatePointsStopWithAMessage) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  auto dup = Mesh({{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}, {{10.0005, 0, 5, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}});
  auto plane = Plane(-50, -50, 50, 50, 2);
  CafRun r;
  r.cut = 3, r.fill = 4;
  dup->CutAndFillVolumes(plane.get(), 0, r.r1, r.r2, r.lines, r.cut, r.fill);
  plane->CutAndFillVolumes(dup.get(), 0, r.r1, r.r2, r.lines, r.cut, r.fill);
  ASSERT_EQ(host.calls().size(), 2u);
  EXPECT_EQ(host.calls()[0].args[0], "Punti doppi sulla 1° mesh, impossibile continuare");
  EXPECT_EQ(host.calls()[1].args[0], "Punti doppi sulla 2° mesh, impossibile continuare");
  EXPECT_EQ(r.cut, 3);
  EXPECT_EQ(r.fill, 4);
  EXPECT_FALSE(r.r1 || r.lines);
}

}  // namespace
}  // namespace mdv::terrain
