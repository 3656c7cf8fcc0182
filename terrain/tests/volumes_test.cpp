// Volumes and areas of a TIN against closed forms, and cut and fill between two TINs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <cstdint>
#include <ios>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/volume_split_p.h"
#include "terrain/analysis/volumes.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "mesh_oracles.h"
#include "overlay_oracle.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/footprints.h"
#include "terrain/analysis/near_pairs_p.h"
#include "terrain/analysis/overlay_volumes_p.h"
#include "terrain/tests/result_mesh_oracle.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain {
namespace volumes_test {

using testing::GridMesh;
using testing::OracleVolumes;
using testing::OverlayOracle;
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


double Valley(double x, double y) { return 100 + 30 * std::sin(x / 70) * std::cos(y / 90); }

// A Delaunay TIN of the corners of (x0, y0)-(x0 + w, y0 + h) and n random points
// inside, with elevations f(x - x0, y - y0); with `bay`, the triangles whose centroid
// lies in a notch cut into the lower side are removed (an outline that is not convex).
template <class F>
std::unique_ptr<TriangleMesh> Survey(int n, double x0, double y0, double w, double h, unsigned seed, F f,
                                     bool bay) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(0, w), uy(0, h);
  PointList pts;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) pts.AddVertex(x0 + x, y0 + y, f(x, y));
  for (int k = 0; k < n; ++k) {
    const double x = ux(rng), y = uy(rng);
    pts.AddVertex(x0 + x, y0 + y, f(x, y));
  }
  Triangulator t;
  t.Initialise(pts, nullptr);
  std::unique_ptr<TriangleMesh> m = t.GetTriangleMesh();
  if (bay) {
    std::vector<bool> drop(static_cast<std::size_t>(m->TriangleCount()) + 1, false);
    for (std::int32_t i = 1; i <= m->TriangleCount(); ++i) {
      const Tri v = TriangleOf(*m, i);
      const double cx = (v.a.X + v.b.X + v.c.X) / 3 - x0, cy = (v.a.Y + v.b.Y + v.c.Y) / 3 - y0;
      drop[static_cast<std::size_t>(i)] = cx > 0.3 * w && cx < 0.6 * w && cy < 0.4 * h;
    }
    m->RemoveTriangles(drop);
    m->Reindex();
  }
  return m;
}

// n points on a band 30 m wide bent three quarters round a centre at (x0, y0), as a
// road's curve, with elevations f: the TIN covers the band's convex hull, long thin
// triangles across the open quarter.
template <class F>
std::unique_ptr<TriangleMesh> Bend(int n, double x0, double y0, unsigned seed, F f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(100, 130), angle(0, 4.71238898038469);
  PointList pts;
  for (int k = 0; k < n; ++k) {
    const double r = radius(rng), a = angle(rng);
    const double x = r * std::cos(a), y = r * std::sin(a);
    pts.AddVertex(x0 + x, y0 + y, f(x, y));
  }
  Triangulator t;
  t.Initialise(pts, nullptr);
  return t.GetTriangleMesh();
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
}

// A triangle the plane crosses is split along the crossing: each part goes to its own
// side (booked whole by its mean difference, the volume moved between the sides).
TEST(VolumeTest, BetweenTinAndPlaneSplitsCrossingTriangles) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> mesh;
    double p[9];
    double pos, neg;
  };
  auto moved = [](std::unique_ptr<TriangleMesh> m, double dx, double dy) {
    m->Translate(dx, dy, 0);
    return m;
  };
  const double X = 1.5e6, Y = 5e6;
  Case cases[] = {
      // d = -2, -2, 7: the corner of 7 is cut off at 7/9 along both sides.
      {"one triangle", Mesh({{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 9, 0}}}), {0, 0, 2, 1, 0, 2, 0, 1, 2},
       50.0 * 343 / 243, -50.0 * 100 / 243},
      // Above z = 3 a pyramid of half the height (1/8 of 800); below, 3 x 400 - 700.
      {"pyramid through a level", Pyramid(10, 6), {0, 0, 3, 1, 0, 3, 0, 1, 3}, 100, -500},
      {"pyramid at survey coordinates", moved(Pyramid(10, 6), X, Y), {X, Y, 3, X + 1, Y, 3, X, Y + 1, 3}, 100,
       -500},
      // A frustum against the level of its top: all below, the top touching.
      {"the level of a frustum's top", Frustum(5, 2.5, 4), {0, 0, 4, 1, 0, 4, 0, 1, 4}, 0,
       -(4 * 100 - 4.0 / 3 * 175)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    double pos = -1, neg = 1;
    c.mesh->VolumiSterroRiporto(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], c.p[8], pos, neg);
    EXPECT_LT(std::abs(pos - c.pos), 1e-9 * std::max(1.0, c.pos));
    EXPECT_LT(std::abs(neg - c.neg), 1e-9 * std::max(1.0, -c.neg));
  }
}

// A survey against a tilted plane: each side equals the independent overlay oracle
// (the plane as a two-triangle TIN over a larger square).
TEST(VolumeTest, BetweenTinAndPlaneMatchesTheOverlayOracle) {
  for (const double X : {0.0, 1.5e6}) {
    SCOPED_TRACE(X);
    auto tin = Survey(300, X, 5e6 * (X != 0), 400, 300, 21, Valley, false);
    const double ox = X - 100, oy = 5e6 * (X != 0) - 100;
    // z = 110 + 0.02 (x - ox) - 0.03 (y - oy) through three points of that plane.
    auto z = [&](double x, double y) { return 110 + 0.02 * (x - ox) - 0.03 * (y - oy); };
    double pos = 0, neg = 0;
    tin->VolumiSterroRiporto(ox, oy, z(ox, oy), ox + 600, oy, z(ox + 600, oy), ox, oy + 500, z(ox, oy + 500), pos,
                             neg);
    auto plane = std::make_unique<TriangleMesh>();
    const TerrainPoint c[4] = {{ox, oy, z(ox, oy), 0}, {ox + 600, oy, z(ox + 600, oy), 0},
                               {ox + 600, oy + 500, z(ox + 600, oy + 500), 0}, {ox, oy + 500, z(ox, oy + 500), 0}};
    for (const auto& t : {std::array{c[0], c[1], c[2]}, std::array{c[0], c[2], c[3]}}) {
      plane->AddTriangle(t[0].X, t[0].Y, t[0].Z, 0, t[1].X, t[1].Y, t[1].Z, 0, t[2].X, t[2].Y, t[2].Z, 0);
    }
    const OracleVolumes want = OverlayOracle(*tin, *plane);
    ASSERT_GT(want.fill, 1000);
    ASSERT_GT(want.cut, 1000);
    EXPECT_LT(Rel(pos, want.fill), 1e-9);
    EXPECT_LT(Rel(-neg, want.cut), 1e-9);
  }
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
  cExitCodes code1 = ecNoErrors, code2 = ecNoErrors;  // of the plain walks' triangulations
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
    } else {
      // The level crosses the triangles: above it a pyramid of half the height (1/8 of
      // 800); below it, level x area minus the 700 under the pyramid.
      EXPECT_LT(Rel(r.fill, 100), 1e-9);
      EXPECT_LT(Rel(r.cut, 500), 1e-9);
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

// Two surveys, each against the independent overlay oracle: samplings of one surface,
// crossing surfaces, different outlines (bays, partial overlap: only the common part
// counts), a level through a valley, and all of it at survey coordinates.
TEST(CutAndFillTest, MatchesTheOverlayOracle) {
  auto lifted = [](double x, double y) { return Valley(x, y) + 0.5 + 8 * std::sin(x / 45 + y / 80); };
  auto level = [](double, double) { return 104.0; };
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
  };
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
    SCOPED_TRACE(X);
    Case cases[] = {
        {"two samplings of one surface", Survey(150, X, Y, 400, 300, 1, Valley, false),
         Survey(130, X, Y, 400, 300, 2, Valley, false)},
        {"crossing surfaces", Survey(150, X, Y, 400, 300, 3, Valley, false),
         Survey(110, X, Y, 400, 300, 4, lifted, false)},
        {"different outlines", Survey(150, X, Y, 400, 300, 5, Valley, true),
         Survey(120, X + 37.25, Y - 21.5, 380, 310, 6,
                [](double x, double y) { return Valley(x + 37.25, y - 21.5) + 1; }, true)},
        {"a level through the valley", Survey(200, X, Y, 400, 300, 7, Valley, true),
         Survey(0, X - 100, Y - 100, 600, 500, 8, level, false)},
    };
    for (Case& c : cases) {
      SCOPED_TRACE(c.name);
      const OracleVolumes want = OverlayOracle(*c.a, *c.b);
      ASSERT_GT(want.cut + want.fill, 1000);
      const CafRun r = CutAndFill(*c.a, *c.b, 55);
      ASSERT_TRUE(r.r1 && r.r2);
      EXPECT_LT(Rel(r.fill, want.fill), 1e-9) << r.fill << " vs " << want.fill;
      EXPECT_LT(Rel(r.cut, want.cut), 1e-9) << r.cut << " vs " << want.cut;
    }
  }
}

// Against a level, the net is the TIN's own volume above that level.
TEST(CutAndFillTest, NetAgainstALevelIsTheVolume) {
  auto tin = Survey(400, 1.5e6, 5e6, 400, 300, 9, Valley, true);
  auto plane = Plane(1.5e6 - 100, 5e6 - 100, 1.5e6 + 500, 5e6 + 400, 101.5);
  const CafRun r = CutAndFill(*tin, *plane);
  ASSERT_GT(r.cut, 1000);
  ASSERT_GT(r.fill, 1000);
  EXPECT_LT(Rel(r.fill - r.cut, tin->Volume(101.5)), 1e-9);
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
      // The level 2 crosses the pyramid: above it a pyramid of 4/6 the height, below it
      // 2 x 400 less the rest; the two are equal (they cancelled when each triangle went
      // whole to one side).
      {"survey coordinates", moved(Pyramid(10, 6), 5.1e6, 4.3e6),
       moved(Plane(-50, -50, 50, 50, 2), 5.1e6, 4.3e6), 800.0 * 8 / 27, 800.0 * 8 / 27},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CafRun r = CutAndFill(*c.a, *c.b);
    ASSERT_TRUE(r.r1 && r.r2);
    EXPECT_LT(std::abs(r.cut - c.cut), 1e-9 * std::max(1.0, c.cut));
    EXPECT_LT(Rel(r.fill, c.fill), 1e-9);
  }
}

// The first triangle holding (x, y), else the first whose outline lies within 1e-6
// of it (overlay ends rounded just off a side); the elevation on its plane.
std::int32_t PlainNear(const TriangleMesh& m, double x, double y, double dflt, double& z) {
  std::int32_t at = testing::PlainTriangleAt(m, x, y);
  for (std::int32_t i = 1; i <= m.TriangleCount() && at == 0; ++i) {
    const Tri t = TriangleOf(m, i);
    const TerrainPoint v[4] = {t.a, t.b, t.c, t.a};
    for (int k = 0; k < 3 && at == 0; ++k) {
      const double ax = v[k].X - x, ay = v[k].Y - y, dx = v[k + 1].X - v[k].X, dy = v[k + 1].Y - v[k].Y;
      const double len2 = dx * dx + dy * dy;
      const double f = std::clamp(len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0.0, 0.0, 1.0);
      if (std::hypot(ax + f * dx, ay + f * dy) <= 1e-6) at = i;
    }
  }
  z = dflt;
  if (at != 0) {
    const Tri t = TriangleOf(m, at);
    const double c = (t.b.X - t.c.X) * (t.a.Y - t.c.Y) - (t.b.Y - t.c.Y) * (t.a.X - t.c.X);
    z = c == 0 ? 0 : m.GetZ(at, x, y);
  }
  return at;
}

// The procedure's working points and triangulations as plain walks: line objects read
// one by one, points removed one at a time, every end looked up. The two lists are one
// set of plan points, each in both meshes: P1 with the first mesh's elevations, P2 the
// same points in the same order with the second's.
CafRun PlainCutAndFill(const TriangleMesh& a, const TriangleMesh& b) {
  CafRun r;
  const std::unique_ptr<TriangleMesh> m1 = a.Clone(), m2 = b.Clone();
  m1->Mesh_Intersects_Mesh_2D(m2.get(), r.lines);
  std::unique_ptr<PointList> P1 = m1->GetPointList(), P2 = m2->GetPointList();
  const std::int32_t limit = P2->Count();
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
    double z = 0;
    if (PlainNear(*m1, x, y, 1e30, z) != 0) P1->AddVertex(x, y, z);
  });
  std::vector<double> z2;
  for (std::int32_t i = 1; i <= P1->Count(); ++i) {
    double x = 0, y = 0, z = 0, zi = 0;
    P1->GetPoint(i, x, y, z);
    if (PlainNear(*m2, x, y, 0, zi) == 0) {
      P1->RemovePoint(i--);
      continue;
    }
    const std::int32_t j = P2->FindPoint(x, y, 0.001);
    double xj = 0, yj = 0, zj = 0;
    if (j != 0) P2->GetPoint(j, xj, yj, zj);
    z2.push_back(j != 0 && xj == x && yj == y ? zj : zi);
  }
  for (std::int32_t i = 1; i <= limit; ++i) {
    double x = 0, y = 0, z = 0, z1 = 0;
    P2->GetPoint(i, x, y, z);
    if (PlainNear(*m1, x, y, 0, z1) == 0 || P1->FindPoint(x, y, 0.001) != 0) continue;
    P1->AddVertex(x, y, z1);
    z2.push_back(z);
  }
  each_end([&](double x, double y) {
    if (P1->FindPoint(x, y, 0.001) != 0) return;
    double z1 = 0, zi = 0;
    PlainNear(*m1, x, y, 0, z1);
    PlainNear(*m2, x, y, 0, zi);
    P1->AddVertex(x, y, z1);
    z2.push_back(zi);
  });
  P1->UpdateBounds();
  Triangulator t1;
  t1.Initialise(*P1, r.lines.get());
  r.r1 = t1.GetTriangleMesh();
  r.code1 = t1.LastErrorCode;
  PointList same;
  for (std::int32_t i = 1; i <= P1->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    P1->GetPoint(i, x, y, z);
    same.AddVertex(x, y, z2[static_cast<std::size_t>(i - 1)]);
  }
  Triangulator t2;
  t2.Initialise(same, r.lines.get());
  r.r2 = t2.GetTriangleMesh();
  r.code2 = t2.LastErrorCode;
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

// Results and lines bit for bit those of the plain walks, volumes those of the oracle,
// also where the surfaces overlap in part (points leave both working lists) and at
// survey coordinates.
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
    const CafRun want = PlainCutAndFill(*c.a, *c.b);
    const CafRun got = CutAndFill(*c.a, *c.b, 7);
    ASSERT_TRUE(got.r1 && got.r2 && got.lines && want.r1 && want.r2);
    const OracleVolumes exact = OverlayOracle(*c.a, *c.b);
    EXPECT_LT(Rel(got.cut, exact.cut), 1e-9);
    EXPECT_LT(Rel(got.fill, exact.fill), 1e-9);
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


// The commands' call checks a survey's own points first and copies it only when two lie
// within 1 mm: a spare point that no triangle names is not in the copy and stops
// nothing; two named points do, said in a box, the volumes as they were.
TEST(CutAndFillTest, TheCommandsCallSaysDuplicatesOfTheCopyAlone) {
  const double X = 1.5e6, Y = 5e6;
  const auto plane = Plane(X - 50, Y - 50, X + 450, Y + 350, 90);
  double want_cut = 0, want_fill = 0;
  {
    const auto survey = Survey(300, X, Y, 400, 300, 61, Valley, false);
    ASSERT_TRUE(survey->CutAndFillVolumesOnly(plane.get(), nullptr, want_cut, want_fill));
  }
  const struct {
    const char* name;
    bool spare, named, merged;
  } cases[] = {{"no point within 1 mm", false, false, false},
               {"a spare point 0.5 mm from a corner", true, false, false},
               {"two named points 0.5 mm apart", false, true, false},
               {"two named points 0.5 mm apart at one elevation, one in the copy", false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ScriptedHost host;
    platform::ScopedHost scope(host);
    std::unique_ptr<TriangleMesh> survey =
        c.named ? Mesh({{{X, Y, 0, 0}, {X + 10, Y, 0, 0}, {X, Y + 10, 0, 0}},
                        {{X + 10.0005, Y, 5, 0}, {X + 10, Y + 10, 0, 0}, {X, Y + 10, 0, 0}}})
                : Survey(300, X, Y, 400, 300, 61, Valley, false);
    if (c.merged) {
      // Numbered as they stand, so the copy's re-index is the first to merge them.
      survey = std::make_unique<TriangleMesh>();
      const double p[5][3] = {{X, Y, 95}, {X + 10, Y, 95}, {X, Y + 10, 95}, {X + 10.0005, Y, 95}, {X + 10, Y + 10, 95}};
      for (const auto& q : p) survey->AddPoint(q[0], q[1], q[2]);
      survey->AddTriangle(X, Y, 95, 1, X + 10, Y, 95, 2, X, Y + 10, 95, 3);
      survey->AddTriangle(X + 10.0005, Y, 95, 4, X + 10, Y + 10, 95, 5, X, Y + 10, 95, 3);
    }
    if (c.spare) {
      double x = 0, y = 0, z = 0;
      survey->GetPoint(5, x, y, z);
      survey->AddPoint(x + 0.0005, y, z);
    }
    double cut = 1, fill = 2;
    EXPECT_TRUE(survey->CutAndFillVolumesOnly(plane.get(), nullptr, cut, fill));
    std::vector<std::string> boxes;
    for (const platform::HostCall& call : host.calls()) {
      if (call.kind == "MessageBox") boxes.push_back(call.args[0]);
    }
    if (c.named) {
      EXPECT_EQ(boxes, std::vector<std::string>{"Punti doppi sulla 1° mesh, impossibile continuare"});
      EXPECT_EQ(cut, 1);
      EXPECT_EQ(fill, 2);
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    if (c.merged) {
      EXPECT_GT(fill, 2 + 400);  // 5 m above the plane over about 100 m2
      continue;
    }
    EXPECT_EQ(cut, want_cut + 1);
    EXPECT_EQ(fill, want_fill + 2);
  }
}

// --- Surveys of different outlines against the oracle -------------------------------------

// A survey of n random points over a 200 m patch (its outline the hull of the points,
// so two surveys' outlines differ), with elevations f of the local position, placed
// at (x0, y0). `near` are local positions taken as they are (points placed beside
// another survey's corners).
template <class F>
std::unique_ptr<TriangleMesh> RandomSurvey(int n, double x0, double y0, double dx, double dy, std::mt19937& rng,
                                           F f, const std::vector<std::pair<double, double>>& near = {}) {
  std::uniform_real_distribution<double> u(0, 200);
  PointList pts;
  for (const auto& [x, y] : near) pts.AddVertex(x0 + x, y0 + y, f(x, y));
  for (int k = 0; k < n; ++k) {
    const double x = dx + u(rng), y = dy + u(rng);
    pts.AddVertex(x0 + x, y0 + y, f(x, y));
  }
  Triangulator t;
  t.Initialise(pts, nullptr);
  return t.GetTriangleMesh();
}

// Cut and fill within 1e-9 of the oracle, relative to the larger of the two and 1 m3.
void ExpectOracleVolumes(const CafRun& r, const OracleVolumes& want) {
  const double scale = std::max({1.0, want.cut, want.fill});
  EXPECT_LE(std::abs(r.cut - want.cut), 1e-9 * scale) << r.cut << " vs " << want.cut;
  EXPECT_LE(std::abs(r.fill - want.fill), 1e-9 * scale) << r.fill << " vs " << want.fill;
}

int CountFromEnvironment(const char* name, int dflt) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : dflt;
}

// Random pairs of 20-220-point surveys over 200 m whose outlines differ, half of them
// with points within 0.5 mm of the other survey's corners, at the origin and at survey
// coordinates: cut and fill are the oracle's (they were up to 0.14 % off where overlay
// ends fell outside the other mesh or a line was left out). MDV_CAF_PAIRS=1000 for the
// long run.
TEST(CutAndFillTest, RandomSurveysOfDifferentOutlines) {
  const int pairs = CountFromEnvironment("MDV_CAF_PAIRS", 40);
  std::mt19937 rng(55);
  std::uniform_int_distribution<int> count(20, 220);
  std::uniform_real_distribution<double> shift(-60, 60), phase(0, 6.283), half_mm(-0.0005, 0.0005);
  int compared = 0;
  for (int k = 0; k < pairs; ++k) {
    const double p1 = phase(rng), p2 = phase(rng), lift = shift(rng) / 20;
    auto f1 = [=](double x, double y) { return 100 + 6 * std::sin(x / 31 + p1) * std::cos(y / 43) + 0.02 * x; };
    auto f2 = [=](double x, double y) { return 100 + lift + 5 * std::cos(x / 47 + p2) * std::sin(y / 29 + p1); };
    const int n1 = count(rng), n2 = count(rng);
    const double dx = shift(rng), dy = shift(rng);
    for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
      SCOPED_TRACE(::testing::Message() << "pair " << k << " at " << X);
      std::mt19937 local(static_cast<unsigned>(1000 + k));
      auto a = RandomSurvey(n1, X, Y, 0, 0, local, f1);
      std::vector<std::pair<double, double>> near;
      if (k % 2 == 1) {
        for (std::int32_t i = 1; i <= a->TriangleCount(); i += 3) {
          const Tri t = TriangleOf(*a, i);
          near.push_back({t.a.X - X + half_mm(local), t.a.Y - Y + half_mm(local)});
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end(), [](auto p, auto q) {
          return std::abs(p.first - q.first) < 0.01 && std::abs(p.second - q.second) < 0.01;
        }), near.end());
      }
      auto b = RandomSurvey(n2, X, Y, dx, dy, local, f2, near);
      ASSERT_TRUE(a && b);
      const OracleVolumes want = OverlayOracle(*a, *b);
      if (want.cut + want.fill < 1) continue;  // barely overlapping
      const CafRun r = CutAndFill(*a, *b, 17);
      ASSERT_TRUE(r.r1 && r.r2 && r.lines);
      ExpectOracleVolumes(r, want);
      if (near.empty()) {
        // The overlay lines meet only at their ends, so both re-triangulations keep
        // them all. (Beside the other survey's corners the 0.001 merging of line ends
        // can still make a triangulation leave a line out; the volumes do not move.)
        const CafRun plain = PlainCutAndFill(*a, *b);
        EXPECT_EQ(plain.code1, ecNoErrors);
        EXPECT_EQ(plain.code2, ecNoErrors);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, pairs);
}

// What the call hands back beside the volumes, against the independent checks: both
// results valid TINs over their points' hull without flat triangles, every vertex of the first on the
// first survey and of the second on the second, every overlay line a chain of edges
// of both, and the two the same triangles in plan (a caller pairs them).
void ExpectResultMeshes(const CafRun& r, const TriangleMesh& a, const TriangleMesh& b) {
  ASSERT_TRUE(r.r1 && r.r2 && r.lines);
  for (const TriangleMesh* m : {r.r1.get(), r.r2.get()}) {
    const testing::Tin tin = testing::TinOf(*m);
    EXPECT_TRUE(testing::IsValidTin(tin));
    EXPECT_TRUE(testing::CoversHull(tin));
    std::int32_t flat = 0;
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      const Tri v = TriangleOf(*m, t);
      if (Orient2d(v.a.X, v.a.Y, v.b.X, v.b.Y, v.c.X, v.c.Y) == 0) ++flat;
    }
    EXPECT_EQ(flat, 0);
    EXPECT_TRUE(testing::LinesAreEdgeChains(*m, *r.lines));
  }
  EXPECT_TRUE(testing::VerticesOnSurvey(*r.r1, a));
  EXPECT_TRUE(testing::VerticesOnSurvey(*r.r2, b));
  EXPECT_TRUE(testing::SameTrianglesInPlan(*r.r1, *r.r2));
}

// An n x n grid survey at `step` from (x0, y0), elevations f of the local position.
template <class F>
std::unique_ptr<TriangleMesh> GridSurvey(int n, double step, double x0, double y0, F f) {
  PointList pts;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) pts.AddVertex(x0 + i * step, y0 + j * step, f(i * step, j * step));
  }
  Triangulator t;
  t.Initialise(pts, nullptr);
  return t.GetTriangleMesh();
}

// Random pairs of surveys whose second one holds points beside the first one's
// corners: none, within 0.5 mm, exact copies, copies 0.3 mm and 1.2 mm away (with the
// second survey's elevations), at the origin and at survey coordinates; and surveys
// against a larger plane. Lines had run through result triangles up to 12 m deep
// beside the other survey's corners, a first result's vertex had taken the second
// survey's elevation where a line end merged into a point that then left, and up to
// 3 % of the triangles differed between the results. Pairs 89 and 131 run always: there
// two lines, each moved by its end's merging, cross each other. MDV_CAF_MESH_PAIRS=1000
// for the long run, which goes on past a failing pair and names them all at the end
// (pair 69 is the known limit: a crossing within 0.001 of a point its lines pass
// farther from).
TEST(CutAndFillTest, ResultMeshesAreTheSurveys) {
  const int pairs = CountFromEnvironment("MDV_CAF_MESH_PAIRS", 30);
  const int always[] = {89, 131};
  const int last = std::max(pairs - 1, always[std::size(always) - 1]);
  auto failures = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
  std::string failing;
  std::mt19937 rng(91);
  std::uniform_int_distribution<int> count(20, 220);
  std::uniform_real_distribution<double> shift(-60, 60), phase(0, 6.283), half_mm(-0.0005, 0.0005);
  const double away[] = {0, 0, 0, 0.0003, 0.0012};  // by kind 0..4 (1: within 0.5 mm)
  for (int k = 0; k <= last; ++k) {
    const int kind = k % 5;
    const double p1 = phase(rng), p2 = phase(rng), lift = shift(rng) / 20;
    auto f1 = [=](double x, double y) { return 100 + 6 * std::sin(x / 31 + p1) * std::cos(y / 43) + 0.02 * x; };
    auto f2 = [=](double x, double y) { return 100 + lift + 5 * std::cos(x / 47 + p2) * std::sin(y / 29 + p1); };
    const int n1 = count(rng), n2 = count(rng);
    const double dx = shift(rng), dy = shift(rng);
    if (k >= pairs && std::find(std::begin(always), std::end(always), k) == std::end(always)) continue;
    for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
      SCOPED_TRACE(::testing::Message() << "pair " << k << " (kind " << kind << ") at " << X);
      std::mt19937 local(static_cast<unsigned>(7000 + k));
      auto a = RandomSurvey(n1, X, Y, 0, 0, local, f1);
      ASSERT_TRUE(a);
      std::vector<std::pair<double, double>> near;
      for (std::int32_t i = 1; kind != 0 && i <= a->PointCount(); i += 2) {
        double x = 0, y = 0, z = 0;
        a->GetPoint(i, x, y, z);
        const double angle = phase(local);
        const double ox = kind == 1 ? half_mm(local) : away[kind] * std::cos(angle);
        const double oy = kind == 1 ? half_mm(local) : away[kind] * std::sin(angle);
        near.push_back({x - X + ox, y - Y + oy});
      }
      auto b = RandomSurvey(n2, X, Y, dx, dy, local, f2, near);
      ASSERT_TRUE(b);
      const OracleVolumes want = OverlayOracle(*a, *b);
      if (want.cut + want.fill < 1) continue;  // barely overlapping
      const int before = failures();
      const CafRun r = CutAndFill(*a, *b, 17);
      ExpectOracleVolumes(r, want);
      ExpectResultMeshes(r, *a, *b);
      if (failures() != before) failing += " " + std::to_string(k) + (X == 0 ? "" : "s");
    }
  }
  EXPECT_EQ(failing, "") << "the failing pairs (s: at survey coordinates)";
  // Against a larger plane, and two grids whose points meet 0.5 mm apart: there an
  // overlay end merges into a point 0.001 away up to the rounding of survey coordinates.
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
    std::mt19937 local(77);
    struct Case {
      const char* name;
      std::unique_ptr<TriangleMesh> a, b;
    } cases[] = {
        {"against a plane", RandomSurvey(2000, X, Y, 0, 0, local, [](double x, double y) { return Valley(x, y); }),
         Plane(X - 100, Y - 100, X + 300, Y + 300, 104)},
        {"grids 0.5 mm apart", GridSurvey(21, 5, X, Y, [](double x, double y) { return 100 + 0.05 * x + 0.02 * y; }),
         GridSurvey(12, 7, X + 20.0005, Y + 20,
                    [](double x, double y) { return 101 + std::sin(x / 13) * std::cos(y / 17); })},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << X);
      ASSERT_TRUE(c.a && c.b);
      const CafRun r = CutAndFill(*c.a, *c.b);
      ExpectOracleVolumes(r, OverlayOracle(*c.a, *c.b));
      ExpectResultMeshes(r, *c.a, *c.b);
    }
  }
}

// What the call hands back, pinned: a hash over both results' triangles, the lines'
// points and the two volumes, taken before the steps were made leaner. A change meant
// for speed, memory or progress must leave every bit of them as it was; the commands'
// call gives the same volumes and lines.
struct Hash {
  std::uint64_t h = 0xCBF29CE484222325ull;
  void Mix(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    h = (h ^ b) * 0x100000001B3ull + (h >> 29);
  }
  void Mix(const TriangleMesh& m) {
    for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
      double v[9];
      m.GetTriangle(i, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      for (const double d : v) Mix(d);
    }
  }
  void Mix(const base::Collection& lines) {
    for (std::int32_t i = 1; i <= lines.Count(); ++i) {
      const auto l = std::dynamic_pointer_cast<PointList>(lines.Item(i).ToObject());
      EXPECT_TRUE(l && l->Model == csPath && l->Count() == 2);
      if (!l) continue;
      for (std::int32_t k = 1; k <= l->Count(); ++k) {
        double x = 0, y = 0, z = 0, t = 0;
        l->GetPoint(k, x, y, z, t);
        Mix(x), Mix(y), Mix(z), Mix(t);
      }
    }
  }
};

TEST(CutAndFillTest, ResultsPinned) {
  const double X = 1.5e6, Y = 5e6;
  auto lifted = [](double x, double y) { return Valley(x, y) + 4 - 0.01 * x; };
  auto tilted = [](double x, double y) { return Valley(x, y) + 0.02 * x; };
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
    double cut, fill;
    std::int32_t triangles, lines;
    std::uint64_t hash;
  } cases[] = {
      {"two surveys, crossing, different outlines", Survey(1500, X, Y, 400, 300, 31, Valley, true),
       Survey(1200, X + 37.25, Y - 21.5, 380, 310, 32, lifted, false), 0x1.5a54b3219814p+18,
       0x1.00f9fbb4eba64p+18, 21297, 23265, 0x456d9b217f371915ull},
      {"a survey against a larger plane", Survey(1500, X, Y, 400, 300, 33, Valley, false),
       Plane(X - 100, Y - 100, X + 500, Y + 400, 104), 0x1.0302ffe2bef0fp+20, 0x1.17c37afd23c81p+19, 3236, 4741,
       0xd13b3f088c9e89b1ull},
      {"a bent corridor against its design", Bend(1500, X, Y, 34, Valley), Bend(1400, X, Y, 35, tilted),
       0x1.5fc7a5db40ac8p+15, 0x1.d898e5016b08dp+14, 27283, 30182, 0x7fa4831784f37d6cull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.a && c.b);
    const CafRun r = CutAndFill(*c.a, *c.b, 5);
    ASSERT_TRUE(r.r1 && r.r2 && r.lines);
    EXPECT_EQ(r.cut, c.cut) << std::hexfloat << r.cut;
    EXPECT_EQ(r.fill, c.fill) << std::hexfloat << r.fill;
    EXPECT_EQ(r.r1->TriangleCount(), c.triangles);
    EXPECT_EQ(r.r2->TriangleCount(), c.triangles);
    EXPECT_EQ(r.lines->Count(), c.lines);
    Hash all;
    all.Mix(*r.r1), all.Mix(*r.r2), all.Mix(*r.lines), all.Mix(r.cut), all.Mix(r.fill);
    EXPECT_EQ(all.h, c.hash) << std::hex << all.h;

    for (const bool with_lines : {false, true}) {
      double cut = 1, fill = 2;
      base::CollectionPtr lines;
      ASSERT_TRUE(c.a->CutAndFillVolumesOnly(c.b.get(), with_lines ? &lines : nullptr, cut, fill));
      EXPECT_EQ(cut, c.cut + 1);
      EXPECT_EQ(fill, c.fill + 2);
      ASSERT_EQ(lines != nullptr, with_lines);
      if (!with_lines) continue;
      Hash got, want;
      got.Mix(*lines), want.Mix(*r.lines);
      EXPECT_EQ(got.h, want.h);
    }
  }
}

// Two samplings of one smooth surface (MDV_CAF_SAMPLINGS=5000,20000,100000 for the long
// run), at the origin and at survey coordinates: cut and fill are the oracle's (a
// re-triangulation that left a line out had moved them by up to 7e-4).
TEST(CutAndFillTest, TwoSamplingsOfASmoothSurface) {
  std::vector<int> counts;
  const char* env = std::getenv("MDV_CAF_SAMPLINGS");
  for (const char* p = env; p != nullptr && *p != 0;) {
    counts.push_back(std::atoi(p));
    p = std::strchr(p, ',');
    if (p != nullptr) ++p;
  }
  if (counts.empty()) counts = {5000};
  for (const int n : counts) {
    for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1.5e6, 5e6}}) {
      SCOPED_TRACE(::testing::Message() << n << " points at " << X);
      auto a = Survey(n, X, Y, 400, 300, 21, Valley, false);
      auto b = Survey(n, X, Y, 400, 300, 22, Valley, false);
      const OracleVolumes want = OverlayOracle(*a, *b);
      ASSERT_GT(want.cut, 1);
      ASSERT_GT(want.fill, 1);
      const CafRun r = CutAndFill(*a, *b, 3);
      ASSERT_TRUE(r.r1 && r.r2 && r.lines);
      ExpectOracleVolumes(r, want);
    }
  }
}

// Two L-shaped surveys over one 100 m box whose only ground in common is a 2 m square in
// one corner of that box (the cell there holds it alone), each corner in turn; moved to
// touch along a side instead, they share none. At the origin and at survey coordinates.
TEST(FootprintsTest, GroundSharedInOneCornerCellIsFound) {
  // A strip of 2 m squares, each two triangles, from (x0, y0) to (x1, y1), flipped
  // about the box's middle when asked.
  const auto l_shape = [](std::vector<Tri>& out, double x0, double y0, double x1, double y1, double X, double Y,
                          bool flip_x, bool flip_y) {
    const auto at = [&](double x, double y) {
      return TerrainPoint{X + (flip_x ? 100 - x : x), Y + (flip_y ? 100 - y : y), 50 + 0.01 * x, 0};
    };
    for (double x = x0; x < x1 - 1e-9; x += 2) {
      for (double y = y0; y < y1 - 1e-9; y += 2) {
        out.push_back({at(x, y), at(x + 2, y), at(x + 2, y + 2)});
        out.push_back({at(x, y), at(x + 2, y + 2), at(x, y + 2)});
      }
    }
  };
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    for (int corner = 0; corner < 4; ++corner) {
      for (const bool touching : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "corner " << corner << (touching ? " touching" : "") << " at " << X);
        const bool fx = corner % 2 == 1, fy = corner / 2 == 1;
        std::vector<Tri> a, b;
        l_shape(a, 0, 0, 100, 2, X, Y, fx, fy);  // along the bottom
        l_shape(a, 0, 2, 2, 86, X, Y, fx, fy);   // up the left, short of the top arm
        l_shape(b, 98, touching ? 2 : 0, 100, 98, X, Y, fx, fy);  // up the right
        l_shape(b, 0, 98, 100, 100, X, Y, fx, fy);                // along the top
        const auto ma = Mesh(a), mb = Mesh(b);
        EXPECT_EQ(FootprintsOverlap(*ma, *mb), !touching);
        EXPECT_EQ(FootprintsOverlap(*mb, *ma), !touching);
      }
    }
  }
}

// A step over 10 x 10 m: the left half at 0, the right at 2, a vertical wall between
// them at x = 5. Its ends count once, and the volumes against the plane at 1 are the
// two halves' prisms; the same halves without the wall, or a right half 0.5 mm off it,
// are two sheets and are found, at their first point past the one kept.
TEST(FootprintsTest, AVerticalWallsEndsAreOnePoint) {
  const auto step = [](double gap, bool wall) {
    const TerrainPoint l0{0, 0, 0, 0}, l1{5, 0, 0, 0}, l2{5, 10, 0, 0}, l3{0, 10, 0, 0};
    const TerrainPoint r0{5 + gap, 0, 2, 0}, r1{10, 0, 2, 0}, r2{10, 10, 2, 0}, r3{5 + gap, 10, 2, 0};
    std::vector<Tri> t = {{l0, l1, l2}, {l0, l2, l3}, {r0, r1, r2}, {r0, r2, r3}};
    if (wall) t.insert(t.end(), {{l1, r0, r3}, {l1, r3, l2}});
    return Mesh(t);
  };
  const struct Case {
    const char* name;
    double gap;
    bool wall;
    bool found;
  } cases[] = {
      {"a wall", 0, true, false},
      {"no wall", 0, false, true},
      {"0.5 mm off the wall", 0.0005, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = step(c.gap, c.wall);
    const std::int32_t k = PlanDuplicateBesideWalls(*m);
    EXPECT_EQ(k != 0, c.found);
    if (k == 0) continue;
    double x = 0, y = 0, z = 0;
    m->GetPointList()->GetPoint(k, x, y, z);
    EXPECT_NEAR(x, 5, 0.001);
    EXPECT_EQ(z, 2);
  }
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  const auto plane = Plane(-50, -50, 50, 50, 1);
  double cut = 0, fill = 0;
  ASSERT_TRUE(step(0, true)->CutAndFillVolumesOnly(plane.get(), nullptr, cut, fill));
  EXPECT_TRUE(host.calls("MessageBox").empty());
  EXPECT_NEAR(cut, 50, 1e-12);
  EXPECT_NEAR(fill, 50, 1e-12);
}

// A basin's sloping floor beside its vertical wall, the plane through the floor: over
// 10 x 10 m the left half is a floor at 0.1 y, the right half ground 2 m above it, a
// wall between at x = 5. Against the plane at 0.5 each side of the floor holds 6.25 m3
// and the ground 100: with and without the lines, the wall's ends one point or two.
TEST(FootprintsTest, APlaneThroughASlopingFloorBesideAWall) {
  const auto basin = [](bool split) {
    const TerrainPoint l0{0, 0, 0, 0}, l1{5, 0, 0, 0}, l2{5, 10, 1, 0}, l3{0, 10, 1, 0};
    const TerrainPoint r0{5, 0, 2, 0}, r1{10, 0, 2, 0}, r2{10, 10, 3, 0}, r3{5, 10, 3, 0};
    const TerrainPoint lm{5, 5, 0.5, 0}, rm{5, 5, 2.5, 0};
    std::vector<Tri> t = {{l0, l1, l2}, {l0, l2, l3}, {r0, r1, r2}, {r0, r2, r3}, {l1, r0, r3}, {l1, r3, l2}};
    if (split) {
      t = {{l0, l1, lm}, {l0, lm, l2}, {l0, l2, l3}, {r0, r1, r2}, {rm, r2, r3}, {r0, r2, rm},
           {l1, r0, rm}, {l1, rm, lm}, {lm, rm, r3}, {lm, r3, l2}};
    }
    return Mesh(t);
  };
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  for (const double X : {0.0, 2487300.0}) {
    for (const bool split : {false, true}) {
      for (const bool lines : {false, true}) {
        SCOPED_TRACE(std::to_string(X) + (split ? " split" : "") + (lines ? " lines" : ""));
        auto m = basin(split);
        m->Translate(X, X / 2, 0);
        const auto plane = Plane(X - 50, X / 2 - 50, X + 50, X / 2 + 50, 0.5);
        double cut = 0, fill = 0;
        base::CollectionPtr got;
        ASSERT_TRUE(m->CutAndFillVolumesOnly(plane.get(), lines ? &got : nullptr, cut, fill));
        EXPECT_TRUE(host.calls("MessageBox").empty());
        EXPECT_NEAR(cut, 6.25, 1e-9);
        EXPECT_NEAR(fill, 106.25, 1e-9);
      }
    }
  }
}

// A basin dug at constant depth under sloping ground, shrink 0 (a sloping floor, vertical
// walls), against planes under the floor, through it beside the walls, through the walls
// alone and over the rim: cut and fill are the oracle's, with and without the lines, at
// the origin and at survey coordinates.
TEST(FootprintsTest, ADugBasinAgainstPlanesThroughItsSlopingFloor) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  const auto slope = [](double x, double y) { return 410 + 0.03 * x + 0.02 * y; };
  for (const double X : {0.0, 2487300.0}) {
    const double Y = X == 0 ? 0 : 1108650.0;
    const auto ground = Survey(900, X, Y, 300, 200, 17, slope, false);
    const auto path = std::make_shared<PointList>();
    path->Model = tdPolygon;
    for (const auto& [x, y] : {std::pair{90.0, 60.0}, {210.0, 60.0}, {210.0, 140.0}, {90.0, 140.0}}) {
      path->AddVertex(X + x, Y + y, 0);
    }
    const auto basin = ground->Excavation(path.get(), 2.35, nullptr, 0, 0);
    ASSERT_NE(basin, nullptr);
    // The floor runs from slope(90, 60) - 2.35 to slope(210, 140) - 2.35.
    for (const double z : {410.0, slope(150, 100) - 2.35, slope(200, 130) - 2.35, slope(150, 100) - 1, 430.0}) {
      for (const bool lines : {false, true}) {
        SCOPED_TRACE(std::to_string(X) + " plane " + std::to_string(z) + (lines ? " lines" : ""));
        const auto plane = Plane(X - 50, Y - 50, X + 350, Y + 250, z);
        double cut = 0, fill = 0;
        base::CollectionPtr got;
        ASSERT_TRUE(basin->CutAndFillVolumesOnly(plane.get(), lines ? &got : nullptr, cut, fill));
        const OracleVolumes want = OverlayOracle(*basin, *plane);
        EXPECT_NEAR(cut, want.cut, 1e-6 * std::max(1.0, want.cut));
        EXPECT_NEAR(fill, want.fill, 1e-6 * std::max(1.0, want.fill));
      }
    }
  }
}

// Runs `call` with the Esc key down at every look and every report due; `connect` sets
// the reporter's events (its EscKeyPressed confirms the stop where a test wants it).
template <class Call>
auto WithEscDown(const std::function<void(Status&)>& connect, Call&& call) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  for (int k = 0; k < 1000; ++k) host.QueueEscKey(true);
  Status status;
  status.SetDelay(0);
  connect(status);
  status.Listen();
  return call();
}

// Esc confirmed at each report of the commands' call, with and without the lines: the
// call stops there, false, the volumes and the lines as they were. The reports are
// the first of each step, some within the overlay, the lines and the volumes (each
// loop hands its share of the bar on), and the last, at 100.
TEST(CutAndFillTest, EscAtEveryReportStopsTheCommandsCall) {
  const double X = 1.5e6, Y = 5e6;
  const auto a = Survey(2400, X, Y, 400, 300, 41, Valley, false);
  const auto b = Survey(2200, X + 13, Y - 7, 400, 300, 42, [](double x, double y) { return Valley(x, y) + 1; }, true);
  struct Run {
    bool done = false;
    double cut = 1, fill = 2;
    base::CollectionPtr lines;
    std::vector<int> percents;  // the bar at each report Esc is looked at
  };
  const auto run = [&](bool with_lines, std::size_t esc_at) {
    Run r;
    int percent = -1;
    r.done = WithEscDown(
        [&](Status& status) {
          status.Progress = [&](std::int32_t p) { percent = p; };
          status.EscKeyPressed = [&](bool& cancel) {
            r.percents.push_back(percent);
            cancel = r.percents.size() == esc_at;
          };
        },
        [&] { return a->CutAndFillVolumesOnly(b.get(), with_lines ? &r.lines : nullptr, r.cut, r.fill); });
    return r;
  };
  for (const bool with_lines : {false, true}) {
    SCOPED_TRACE(with_lines ? "with the lines" : "the volumes alone");
    const Run whole = run(with_lines, 0);
    ASSERT_TRUE(whole.done);
    ASSERT_NE(whole.cut, 1);
    const std::vector<int>& p = whole.percents;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), 100);
    // Within each loop's share of the bar, not only at its start.
    const auto within = [&p](int from, int to) {
      return std::any_of(p.begin(), p.end(), [&](int v) { return v > from && v < to; });
    };
    const int volumes_from = with_lines ? 70 : 10;
    EXPECT_TRUE(within(volumes_from, 100));
    if (with_lines) {
      EXPECT_TRUE(within(10, 50)) << "the overlay";
      EXPECT_TRUE(within(50, 70)) << "the lines";
    }
    for (std::size_t k = 1; k <= p.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "Esc at report " << k << " of " << p.size() << ", at " << p[k - 1] << " %");
      const Run stopped = run(with_lines, k);
      EXPECT_FALSE(stopped.done);
      EXPECT_EQ(stopped.cut, 1);
      EXPECT_EQ(stopped.fill, 2);
      EXPECT_EQ(stopped.lines, nullptr);
      EXPECT_EQ(stopped.percents.size(), k);
    }
  }
}

// The check of the surveys for points within 1 mm before the overlay hears Esc through
// its passes over a large survey's points: a stop at any report of it ends the call
// there, false, the volumes as they were, the key read no more.
TEST(CutAndFillTest, EscAtEveryReportOfTheSurveysCheckStopsTheCall) {
  const double X = 1.5e6, Y = 5e6;
  const auto a = Survey(70000, X, Y, 400, 300, 61, Valley, false);
  const auto b = Survey(2000, X + 13, Y - 7, 400, 300, 62, [](double x, double y) { return Valley(x, y) + 1; }, false);
  struct Run {
    bool done = false;
    double cut = 1, fill = 2;
    int checks = 0, after = 0;  // the key read in the check; after a stop
  };
  const auto run = [&](int esc_at) {
    Run r;
    bool checking = false, stopped = false;
    r.done = WithEscDown(
        [&](Status& status) {
          status.StatusPhase = [&](const std::string& code) { checking = code == "OPTIMIZING_MESHES"; };
          status.EscKeyPressed = [&](bool& cancel) {
            r.after += stopped;
            r.checks += checking;
            cancel = stopped = stopped || (checking && r.checks == esc_at);
          };
        },
        [&] { return a->CutAndFillVolumesOnly(b.get(), nullptr, r.cut, r.fill); });
    return r;
  };
  const Run whole = run(0);
  ASSERT_TRUE(whole.done);
  ASSERT_NE(whole.cut, 1);
  // The start's report, the bounds' and the keys' passes, the sort's, the scan's.
  EXPECT_GE(whole.checks, 12);
  for (int k = 1; k <= whole.checks; ++k) {
    SCOPED_TRACE(::testing::Message() << "Esc at report " << k << " of " << whole.checks);
    const Run stopped = run(k);
    EXPECT_FALSE(stopped.done);
    EXPECT_EQ(stopped.cut, 1);
    EXPECT_EQ(stopped.fill, 2);
    EXPECT_EQ(stopped.after, 0);
  }
}

// The overlay is cut into tiles worked by threads: at a national-grid origin, any
// number of threads gives the single thread's sums bit for bit, and these are the
// oracle's (a pair worked in two tiles, or in none, would move them). The cases hold
// narrow triangles against narrow ones, a plane's two wide triangles on either side,
// and the hull's slivers across a bend against the other bend's.
TEST(OverlayThreadsTest, AnyNumberOfThreadsGivesTheSingleThreadsSums) {
  const double X = 2618400, Y = 1187300;
  auto lifted = [](double x, double y) { return Valley(x, y) + 4 - 0.01 * x; };
  auto tilted = [](double x, double y) { return Valley(x, y) + 0.02 * x; };
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> a, b;
  } cases[] = {
      {"two surveys of different outlines", Survey(5000, X, Y, 400, 300, 51, Valley, true),
       Survey(4500, X + 37.25, Y - 21.5, 380, 310, 52, lifted, false)},
      {"a survey against a larger plane", Survey(4000, X, Y, 400, 300, 53, Valley, false),
       Plane(X - 100, Y - 100, X + 500, Y + 400, 104)},
      {"a larger plane against a survey", Plane(X - 100, Y - 100, X + 500, Y + 400, 104),
       Survey(4000, X, Y, 400, 300, 54, Valley, false)},
      {"a bent corridor against its design", Bend(5000, X, Y, 55, Valley), Bend(4500, X, Y, 56, tilted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.a && c.b);
    double above1 = 0, below1 = 0, shared1 = 0;
    ASSERT_TRUE(OverlayVolumes(*c.a, *c.b, above1, below1, nullptr, &shared1, 1));
    const OracleVolumes want = OverlayOracle(*c.a, *c.b);
    const double scale = std::max({1.0, want.cut, want.fill});
    EXPECT_LE(std::abs(above1 - want.fill), 1e-9 * scale) << above1 << " vs " << want.fill;
    EXPECT_LE(std::abs(below1 - want.cut), 1e-9 * scale) << below1 << " vs " << want.cut;
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      double above = 0, below = 0, shared = 0;
      ASSERT_TRUE(OverlayVolumes(*c.a, *c.b, above, below, nullptr, &shared, threads));
      EXPECT_EQ(above, above1) << std::hexfloat << above << " vs " << above1;
      EXPECT_EQ(below, below1) << std::hexfloat << below << " vs " << below1;
      EXPECT_EQ(shared, shared1);
    }
  }
}

// Esc at each report of a threaded run stops it there: false, the sums as they were,
// no report after; the reports fall where a single thread's do.
TEST(OverlayThreadsTest, EscAtEveryReportOfAThreadedRunLeavesTheSums) {
  const double X = 2618400, Y = 1187300;
  const auto a = Survey(9000, X, Y, 400, 300, 57, Valley, false);
  const auto b = Survey(8000, X + 13, Y - 7, 400, 300, 58, [](double x, double y) { return Valley(x, y) + 1; }, true);
  const auto run = [&](int threads, std::size_t esc_at, std::vector<int>& percents, double& above, double& below) {
    int percent = -1;
    return WithEscDown(
        [&](Status& status) {
          status.Progress = [&](std::int32_t p) { percent = p; };
          status.EscKeyPressed = [&](bool& cancel) {
            percents.push_back(percent);
            cancel = percents.size() == esc_at;
          };
        },
        [&] {
          PercentSpan span(0, 100, a->TriangleCount());
          return OverlayVolumes(*a, *b, above, below, &span, nullptr, threads);
        });
  };
  std::vector<int> single, threaded;
  double a1 = 1, b1 = 2, a4 = 1, b4 = 2;
  ASSERT_TRUE(run(1, 0, single, a1, b1));
  ASSERT_TRUE(run(4, 0, threaded, a4, b4));
  EXPECT_EQ(threaded, single);
  // The plan's five passes before the tiles report after each half, at the span's start.
  EXPECT_EQ(std::count(single.begin(), single.end(), 0), 10);
  EXPECT_EQ(a4, a1);
  EXPECT_EQ(b4, b1);
  ASSERT_GE(single.size(), 3u);
  for (std::size_t k = 1; k <= single.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "Esc at report " << k << " of " << single.size());
    std::vector<int> percents;
    double above = 1, below = 2;
    EXPECT_FALSE(run(4, k, percents, above, below));
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 2);
    EXPECT_EQ(percents.size(), k);
  }
}

// The volume commands' duplicate check says what the list's own check says: a table
// at a national-grid origin, the first point setting the cells (2 mm from it).
TEST(VolumeDuplicateCheck, SaysWhatTheListsCheckSays) {
  constexpr double E = 2618400, N = 1187300;
  struct Case {
    const char* what;
    std::vector<TerrainPoint> pts;
    bool near;
  };
  std::vector<TerrainPoint> lattice;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) lattice.push_back({E + 0.0015 * i, N + 0.0015 * j, 0, 1});
  }
  std::vector<TerrainPoint> lattice_dup = lattice;
  lattice_dup.push_back({E + 0.0015 * 7 + 0.0005, N + 0.0015 * 4 - 0.0005, 0, 1});
  const std::vector<Case> cases = {
      {"0.999 mm", {{E, N, 0, 1}, {E + 0.000999, N, 0, 1}}, true},
      {"1.001 mm", {{E, N, 0, 1}, {E, N + 0.001001, 0, 1}}, false},
      {"1 mm exactly", {{0, 0, 0, 1}, {0.001, 0, 0, 1}}, false},
      {"across a column border", {{E, N, 0, 1}, {E + 0.00195, N, 0, 1}, {E + 0.00205, N, 0, 1}}, true},
      {"across a row border", {{E, N, 0, 1}, {E, N + 0.00205, 0, 1}, {E, N + 0.00195, 0, 1}}, true},
      {"up and left", {{E, N, 0, 1}, {E + 0.00205, N + 0.00195, 0, 1}, {E + 0.00195, N + 0.00205, 0, 1}},
       true},
      {"up and right", {{E, N, 0, 1}, {E + 0.00195, N + 0.00195, 0, 1}, {E + 0.00205, N + 0.00205, 0, 1}},
       true},
      {"near on X only", {{E, N, 0, 1}, {E + 0.0005, N + 0.5, 0, 1}}, false},
      {"one marked", {{E, N, 0, 1}, {E + 0.0005, N, 0, -1}}, false},
      {"one not finite", {{E, N, 0, 1}, {E, NAN, 0, 1}}, false},
      {"a lattice 1.5 mm apart", lattice, false},
      {"the lattice and a point by one of it", lattice_dup, true},
  };
  for (const Case& c : cases) {
    PointList list;
    for (const TerrainPoint& p : c.pts) list.AddVertex(p.X, p.Y, p.Z, p.T);
    const bool listed = list.CheckForDuplicates(0.001, false, true) >= 1;
    const std::vector<char> take(c.pts.size(), 1);
    EXPECT_EQ(AnyPairNear(c.pts, take, 0.001), listed) << c.what;
    EXPECT_EQ(listed, c.near) << c.what;
  }
}

}  // namespace volumes_test
}  // namespace mdv::terrain
