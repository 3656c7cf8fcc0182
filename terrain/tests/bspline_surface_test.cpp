// B-spline surfaces of a TIN: the knots and basis, the control grid, affine
// invariance on a planar TIN, the sum of the non-zero terms against the full sum,
// and the refused and cancelled calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/scripted_host.h"
#include "terrain/analysis/cubic_surface_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace bspline_surface_test {

template <class F>
std::unique_ptr<TriangleMesh> Tin(double w, double h, int nx, int ny, F z, bool half = false) {
  PointList pts;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double x = w * i / nx, y = h * j / ny;
      // The half below the diagonal from (0, h) to (w, 0).
      if (half && x / w + y / h > 1.0001) continue;
      pts.AddVertex(x, y, z(x, y), 0);
    }
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  return tri.GetTriangleMesh();
}

double Plane(double x, double y) { return 0.3 * x + 0.2 * y + 5; }
double Bumps(double x, double y) { return 20 + 7 * std::sin(x / 9) * std::cos(y / 13); }

TEST(CubicSurfaceTest, KnotsAndBasis) {
  std::vector<std::int32_t> k;
  cCubicSurface::FillKnotVector(k, 4, 3);
  EXPECT_EQ(k, (std::vector<std::int32_t>{0, 0, 0, 1, 2, 3, 3, 3}));
  // Partition of unity inside, every value 0 at the last knot.
  for (double t : {0.0, 0.4, 1.0, 2.75}) {
    double sum = 0;
    for (std::int32_t i = 0; i <= 4; ++i) sum += cCubicSurface::BasisValue(i, 3, k, t);
    EXPECT_NEAR(sum, 1, 1e-15) << t;
  }
  for (std::int32_t i = 0; i <= 4; ++i) EXPECT_EQ(cCubicSurface::BasisValue(i, 3, k, 3.0), 0);
  EXPECT_EQ(cCubicSurface::BasisValue(0, 3, k, 0.5), 0.25);  // (1 - t)^2
}

TEST(CubicSurfaceTest, ControlAndNodeGrids) {
  struct Case {
    std::int32_t accuracy, columns, rows;
  };
  const Case cases[] = {{100, 10, 10}, {50, 7, 8}, {300, 17, 28}, {9, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accuracy);
    cCubicSurface s;
    s.CellSize = 7;
    s.Accuracy = c.accuracy;
    s.SetGridSize(0, 0, 0, 100, 60, 1);
    s.Init();
    EXPECT_EQ(s.Columns(), c.columns);
    EXPECT_EQ(s.Rows(), c.rows);
    EXPECT_EQ(s.KnotCount, c.columns * c.rows);
    EXPECT_EQ(s.NodesX, 15);
    EXPECT_EQ(s.NodesY, 9);
    double x = 0, y = 0, z = 0;
    s.GetKnot(s.KnotCount, x, y, z);
    EXPECT_NEAR(x, 100, 1e-4);
    EXPECT_NEAR(y, 60, 1e-4);
    // Outside the table nothing is read or written.
    x = 7;
    s.GetKnot(0, x, y, z);
    s.GetKnot(s.KnotCount + 1, x, y, z);
    s.SetKnot(s.KnotCount + 1, 1, 2, 3);
    EXPECT_EQ(x, 7);
  }
}

TEST(CubicSurfaceTest, NonZeroTermsSumAsTheFullSum) {
  for (std::int32_t accuracy : {9, 50, 300}) {
    SCOPED_TRACE(accuracy);
    cCubicSurface fast, full;
    for (cCubicSurface* s : {&fast, &full}) {
      s->CellSize = 3.3;
      s->Accuracy = accuracy;
      s->SetGridSize(-20, 10, 0, 95, 70, 9);
      s->Init();
      for (std::int32_t k = 1; k <= s->KnotCount; ++k) {
        double x = 0, y = 0, z = 0;
        s->GetKnot(k, x, y, z);
        s->SetKnot(k, x, y, Bumps(x, y) - 40);  // negative heights too
      }
    }
    fast.SPlineSurface();
    full.SPlineSurface(0, true);
    for (std::int32_t r = 1; r <= fast.NodesY; ++r) {
      for (std::int32_t c = 1; c <= fast.NodesX; ++c) {
        double a[3], b[3];
        fast.GetNode(c, r, a[0], a[1], a[2]);
        full.GetNode(c, r, b[0], b[1], b[2]);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(a[k], b[k]) << c << "," << r;
      }
    }
  }
}

TEST(BSPSurfaceTest, PlanarTinGivesNodesOnItsPlane) {
  // 11 x 11 control points fall on whole tenths of the box, inside the TIN.
  auto m = Tin(100, 60, 10, 6, Plane);
  auto s = m->BSPSurface(7, 121);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(m->LastErrorCode(), ecNoErrors);
  EXPECT_EQ(s->TriangleCount(), 14 * 8 * 2);
  for (std::int32_t i = 1; i <= s->PointCount(); ++i) {
    double x, y, z;
    s->GetPoint(i, x, y, z);
    EXPECT_NEAR(z, Plane(x, y), 1e-9);
  }
  // Corners at the corner control points; every triangle clockwise in plan.
  double e[6];
  s->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_NEAR(e[0], 0, 1e-9);
  EXPECT_NEAR(e[1], 0, 1e-9);
  EXPECT_NEAR(e[3], 100, 1e-9);
  EXPECT_NEAR(e[4], 60, 1e-9);
  bool first = false, last = false;
  for (std::int32_t i = 1; i <= s->PointCount(); ++i) {
    double x, y, z;
    s->GetPoint(i, x, y, z);
    first = first || (x == 0 && y == 0 && z == Plane(0, 0));
    last = last || (x == 100 && y == 60 && z == m->InterpolateZ(100, 60));
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(last);
  for (std::int32_t t = 1; t <= s->TriangleCount(); ++t) EXPECT_EQ(s->GetTriangleOrientation(t), -1);
}

// The control spacing is held in single precision; where it rounded up, the last row
// and column of control points fell just off the mesh and took its lowest elevation.
TEST(BSPSurfaceTest, PlanarTinAtSurveyCoordinatesWithWidthsInexactInSingle) {
  struct Case {
    double x0, y0, w, h;
    std::int32_t accuracy;
  };
  const Case cases[] = {{1500000, 5000000, 137.3, 93.7, 300},
                        {500000.25, 4999000.5, 93.7, 137.3, 300},
                        {0, 0, 137.3, 93.7, 300},
                        {1500000, 5000000, 211.9, 77.1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    auto plane = [&](double x, double y) { return 100 + 0.03 * (x - c.x0) - 0.02 * (y - c.y0); };
    PointList pts;
    for (int j = 0; j <= 6; ++j) {
      for (int i = 0; i <= 9; ++i) {
        const double x = c.x0 + c.w * i / 9, y = c.y0 + c.h * j / 6;
        pts.AddVertex(x, y, plane(x, y), 0);
      }
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    auto m = tri.GetTriangleMesh();
    ASSERT_NE(m, nullptr);
    auto s = m->BSPSurface(std::max(c.w, c.h) / 25, c.accuracy);
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->PointCount(), 100);
    for (std::int32_t i = 1; i <= s->PointCount(); ++i) {
      double x, y, z;
      s->GetPoint(i, x, y, z);
      ASSERT_NEAR(z, plane(x, y), 1e-6) << i;
    }
  }
}

// Smoothing in place reads the surface at every vertex, the box's edges and corners
// included: a surface a few micrometres short of the upper edges gave those vertices
// the lookup's default 0. Sizes inexact in single precision, both ways of rounding, at
// the origin and at survey coordinates, at the command's three densities.
TEST(BSPSurfaceTest, SmoothingInPlaceKeepsAPlaneToItsEdges) {
  const double origins[][2] = {{0, 0}, {1500000, 5000000}, {1499999.87, 4999999.93}};
  const double sizes[][2] = {{137.3, 93.7}, {93.7, 137.3}, {211.9, 77.1}, {0.7, 0.3},
                             {1234.567, 987.654}, {100.1, 100.1}};
  int checked = 0;
  for (const auto& o : origins) {
    for (const auto& sz : sizes) {
      const double x0 = o[0], y0 = o[1], w = sz[0], h = sz[1];
      auto plane = [&](double x, double y) { return 250 + 0.03 * (x - x0) - 0.02 * (y - y0); };
      PointList pts;
      for (int j = 0; j <= 5; ++j) {
        for (int i = 0; i <= 7; ++i) {
          // The last row and column exactly at the far edges.
          const double x = i == 7 ? x0 + w : x0 + w * i / 7, y = j == 5 ? y0 + h : y0 + h * j / 5;
          pts.AddVertex(x, y, plane(x, y), 0);
        }
      }
      Triangulator tri;
      tri.Initialise(pts, nullptr);
      const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
      ASSERT_NE(m, nullptr);
      for (double divisor : {15.0, 25.0, 50.0}) {
        SCOPED_TRACE(::testing::Message() << x0 << " " << w << " x " << h << " / " << divisor);
        auto s = m->Clone();
        EXPECT_EQ(s->BSPSurface(std::max(w, h) / divisor, 300, true), nullptr);
        ASSERT_EQ(s->LastErrorCode(), ecNoErrors);
        ASSERT_EQ(s->PointCount(), 48);
        for (std::int32_t i = 1; i <= s->PointCount(); ++i) {
          double x, y, z;
          s->GetPoint(i, x, y, z);
          ASSERT_NEAR(z, plane(x, y), 1e-7) << i << ": " << x - x0 << ", " << y - y0;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 54);
}

TEST(BSPSurfaceTest, CutToBoundary) {
  // The TIN covers the half of its box below the diagonal.
  auto m = Tin(100, 60, 10, 6, Bumps, true);
  auto all = m->BSPSurface(7, 100);
  auto cut = m->BSPSurface(7, 100, false, true);
  ASSERT_NE(all, nullptr);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(all->TriangleCount(), 224);
  EXPECT_LT(cut->TriangleCount(), 224 * 3 / 4);
  EXPECT_GT(cut->TriangleCount(), 224 / 4);
  for (std::int32_t t = 1; t <= cut->TriangleCount(); ++t) {
    double e[6];
    cut->GetTriangleExtents(t, e[0], e[1], e[2], e[3], e[4], e[5]);
    EXPECT_NE(m->InterpolateZ((e[0] + e[3]) / 2, (e[1] + e[4]) / 2, 0), 0);
  }
}

// A planar TIN whose outline is not its box: the control points off the mesh took the
// lowest elevation (and those on it at elevation 0 did too), so the surface left the
// plane by metres. Convex outlines, at the origin and at survey coordinates, both
// ways of smoothing, the command's three densities; the plane equation is the check.
TEST(BSPSurfaceTest, PlanarTinsOfAnyOutlineStayOnTheirPlane) {
  constexpr double kPi = 3.14159265358979323846;
  struct Outline {
    const char* name;
    // Whether (u, v) in [0, 1]^2 of a square lies inside; the ring's own points.
    bool (*inside)(double u, double v);
    std::vector<std::pair<double, double>> (*ring)();
  };
  const Outline outlines[] = {
      {"triangle", [](double u, double v) { return v <= 1 - std::abs(2 * u - 1); },
       [] { return std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {0.5, 1}}; }},
      {"diamond", [](double u, double v) { return std::abs(u - 0.5) + std::abs(v - 0.5) <= 0.5; },
       [] { return std::vector<std::pair<double, double>>{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}; }},
      {"disc", [](double u, double v) { return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.24; },
       [] {
         std::vector<std::pair<double, double>> r;
         for (int k = 0; k < 40; ++k) {
           r.emplace_back(0.5 + 0.5 * std::cos(2 * kPi * k / 40), 0.5 + 0.5 * std::sin(2 * kPi * k / 40));
         }
         return r;
       }},
      {"rotated rectangle",
       [](double u, double v) {
         // A 0.8 x 0.4 rectangle about the centre, turned by 30 degrees.
         const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
         const double a = (u - 0.5) * c + (v - 0.5) * s, b = -(u - 0.5) * s + (v - 0.5) * c;
         return std::abs(a) <= 0.4 && std::abs(b) <= 0.2;
       },
       [] {
         const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
         std::vector<std::pair<double, double>> r;
         for (const auto& [a, b] : {std::pair{0.4, 0.2}, {-0.4, 0.2}, {-0.4, -0.2}, {0.4, -0.2}}) {
           r.emplace_back(0.5 + a * c - b * s, 0.5 + a * s + b * c);
         }
         return r;
       }},
  };
  struct Place {
    double x0, y0, side;
    // The plane z = z0 + gx (x - x0) + gy (y - y0).
    double z0, gx, gy;
    std::int32_t accuracy;
  };
  // At the origin the plane is 0 along the box's diagonal, where the 10 x 10 control
  // points of Accuracy 100 on a side of 90 lie on the mesh exactly at 0.
  const Place places[] = {{0, 0, 90, 0, 1, -1, 100},
                          {0, 0, 137.3, 250, 0.03, -0.02, 300},
                          {1500000, 5000000, 211.9, 100, -0.05, 0.04, 300},
                          {1499999.87, 4999999.93, 93.7, 12, 0.2, 0.1, 300}};
  for (const Outline& o : outlines) {
    for (const Place& p : places) {
      auto plane = [&](double x, double y) { return p.z0 + p.gx * (x - p.x0) + p.gy * (y - p.y0); };
      PointList pts;
      auto add = [&](double u, double v) {
        const double x = p.x0 + p.side * u, y = p.y0 + p.side * v;
        pts.AddVertex(x, y, plane(x, y), 0);
      };
      for (const auto& [u, v] : o.ring()) add(u, v);
      for (int j = 1; j < 12; ++j) {
        for (int i = 1; i < 12; ++i) {
          if (o.inside(i / 12.0, j / 12.0)) add(i / 12.0, j / 12.0);
        }
      }
      Triangulator tri;
      tri.Initialise(pts, nullptr);
      const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
      ASSERT_NE(m, nullptr);
      double e[6];
      m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
      const double tol = 1e-9 * (1 + std::abs(p.x0) + std::abs(p.y0));
      for (double divisor : {15.0, 25.0, 50.0}) {
        SCOPED_TRACE(::testing::Message() << o.name << " at " << p.x0 << ", side " << p.side << " / " << divisor);
        const double cell = std::max(e[3] - e[0], e[4] - e[1]) / divisor;
        const std::unique_ptr<TriangleMesh> surface = m->BSPSurface(cell, p.accuracy);
        ASSERT_NE(surface, nullptr);
        for (std::int32_t i = 1; i <= surface->PointCount(); ++i) {
          double x, y, z;
          surface->GetPoint(i, x, y, z);
          ASSERT_NEAR(z, plane(x, y), tol) << i << ": " << x - p.x0 << ", " << y - p.y0;
        }
        const std::unique_ptr<TriangleMesh> smoothed = m->Clone();
        EXPECT_EQ(smoothed->BSPSurface(cell, p.accuracy, true), nullptr);
        ASSERT_EQ(smoothed->LastErrorCode(), ecNoErrors);
        for (std::int32_t i = 1; i <= smoothed->PointCount(); ++i) {
          double x, y, z;
          smoothed->GetPoint(i, x, y, z);
          ASSERT_NEAR(z, plane(x, y), tol) << i << ": " << x - p.x0 << ", " << y - p.y0;
        }
      }
    }
  }
}

// Smoothing of curved ground (a paraboloid of 10 m relief) on outlines with long
// sides: the control points off the mesh took the plane of the nearest triangle and
// those around it, which along such a side reach across hundreds of metres, and the
// outline's corners moved by 1.5 to 3.4 m against 0.16 m inside. Against the true
// ground, the corners now stay within the error of the vertices well inside: a
// triangle and a turned rectangle, at the origin and at survey coordinates, the
// command's three densities.
TEST(BSPSurfaceTest, SmoothingKeepsTheOutlineOnCurvedGround) {
  constexpr double kPi = 3.14159265358979323846;
  using Ring = std::vector<std::pair<double, double>>;
  Ring rectangle;
  for (const auto& [a, b] : {std::pair{200.0, 100.0}, {-200.0, 100.0}, {-200.0, -100.0}, {200.0, -100.0}}) {
    rectangle.emplace_back(a * std::cos(kPi / 6) - b * std::sin(kPi / 6), a * std::sin(kPi / 6) + b * std::cos(kPi / 6));
  }
  const std::pair<const char*, Ring> sites[] = {{"triangle", {{-250, -144}, {250, -144}, {0, 289}}},
                                                 {"turned rectangle", rectangle}};
  for (const auto& [ox, oy] : {std::pair(0.0, 0.0), {1500000.0, 5000000.0}}) {
    for (const auto& [name, ring] : sites) {
      auto ground = [&](double x, double y) {
        return 100 + 10 * ((x - ox) * (x - ox) + (y - oy) * (y - oy)) / (250.0 * 250.0);
      };
      // Signed distance inside the ring (counterclockwise).
      auto depth = [&](double x, double y) {
        double d = HUGE_VAL;
        for (std::size_t k = 0; k < ring.size(); ++k) {
          const auto [ax, ay] = ring[k];
          const auto [bx, by] = ring[(k + 1) % ring.size()];
          d = std::min(d, ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / std::hypot(bx - ax, by - ay));
        }
        return d;
      };
      PointList pts;
      for (const auto& [x, y] : ring) pts.AddVertex(ox + x, oy + y, ground(ox + x, oy + y), 0);
      for (double y = -300; y <= 300; y += 20) {
        for (double x = -300; x <= 300; x += 20) {
          if (depth(x, y) >= 3) pts.AddVertex(ox + x, oy + y, ground(ox + x, oy + y), 0);
        }
      }
      Triangulator tri;
      tri.Initialise(pts, nullptr);
      const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
      ASSERT_NE(m, nullptr);
      double e[6];
      m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
      for (const double divisor : {15.0, 25.0, 50.0}) {
        SCOPED_TRACE(::testing::Message() << name << " at " << ox << " / " << divisor);
        const std::unique_ptr<TriangleMesh> smoothed = m->Clone();
        EXPECT_EQ(smoothed->BSPSurface(std::max(e[3] - e[0], e[4] - e[1]) / divisor, 300, true), nullptr);
        ASSERT_EQ(smoothed->LastErrorCode(), ecNoErrors);
        double corners = 0, inside = 0;
        for (std::int32_t i = 1; i <= smoothed->PointCount(); ++i) {
          double x, y, z;
          smoothed->GetPoint(i, x, y, z);
          const double off = std::abs(z - ground(x, y));
          const double d = depth(x - ox, y - oy);
          if (d < 1e-6) corners = std::max(corners, off);
          if (d > 60) inside = std::max(inside, off);
        }
        EXPECT_GT(inside, 0.01);
        EXPECT_LE(corners, 1.25 * inside);
      }
    }
  }
}

// A control point on the mesh where the mesh's elevation is 0 keeps that 0: it is not
// off the mesh. A curved TIN over the whole box, 0 along two columns of control
// points; the surface must be the one whose control points all take the mesh's own
// elevations.
TEST(BSPSurfaceTest, ControlPointsAtElevationZeroOnTheMeshKeepIt) {
  auto ground = [](double x, double y) { return (x - 30) * (x - 60) * (1 + y / 90) / 100; };
  auto m = Tin(90, 90, 18, 18, ground);
  double e[6];
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  cCubicSurface want;
  want.CellSize = 7;
  want.Accuracy = 100;
  want.SetGridSize(e[0], e[1], e[2], e[3], e[4], e[5]);
  want.Init();
  std::int32_t zeros = 0;
  for (std::int32_t k = 1; k <= want.KnotCount; ++k) {
    double x = 0, y = 0, z = 0;
    want.GetKnot(k, x, y, z);
    z = m->InterpolateZ(x, y, -999);
    ASSERT_NE(z, -999);
    zeros += z == 0;
    want.SetKnot(k, x, y, z);
  }
  EXPECT_EQ(zeros, 20);
  want.SPlineSurface();
  const std::unique_ptr<TriangleMesh> got = m->BSPSurface(7, 100);
  ASSERT_NE(got, nullptr);
  for (std::int32_t r = 1; r <= want.NodesY; ++r) {
    for (std::int32_t c = 1; c <= want.NodesX; ++c) {
      double x = 0, y = 0, z = 0;
      want.GetNode(c, r, x, y, z);
      ASSERT_EQ(got->InterpolateZ(x, y, -999), z) << c << ", " << r;
    }
  }
}

TEST(BSPSurfaceTest, SmoothingInPlace) {
  auto m = Tin(100, 60, 10, 6, Bumps);
  auto reference = m->BSPSurface(5, 100);
  ASSERT_NE(reference, nullptr);
  for (int expanded = 0; expanded < 2; ++expanded) {
    SCOPED_TRACE(expanded ? "expanded table" : "compact table");
    auto s = m->Clone();
    if (expanded) s->SetGroup(1, 0), s->AddTriangle(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0), s->RemoveTriangle(s->TriangleCount());
    EXPECT_EQ(s->BSPSurface(5, 100, true), nullptr);
    EXPECT_EQ(s->LastErrorCode(), ecNoErrors);
    std::int32_t moved = 0;
    for (std::int32_t i = 1; i <= s->PointCount(); ++i) {
      double x, y, z, z0;
      s->GetPoint(i, x, y, z);
      EXPECT_EQ(z, reference->InterpolateZ(x, y, 0));
      m->GetPoint(i, x, y, z0);
      moved += z != z0;
    }
    EXPECT_GT(moved, s->PointCount() / 2);
    // The triangles follow their points.
    for (std::int32_t t = 1; t <= s->TriangleCount(); ++t) {
      double v[9];
      s->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      std::int32_t idx[3];
      s->GetTriangleIndexes(t, idx[0], idx[1], idx[2]);
      for (int k = 0; k < 3; ++k) {
        double x, y, z;
        s->GetPoint(idx[k], x, y, z);
        EXPECT_EQ(v[3 * k + 2], z);
      }
    }
  }
}

TEST(BSPSurfaceTest, RefusedInput) {
  auto m = Tin(100, 60, 4, 3, Plane);
  TriangleMesh empty;
  empty.AddPoint(1, 1, 1);
  struct Case {
    const char* name;
    TriangleMesh* mesh;
    double cell;
    std::int32_t accuracy;
  };
  const Case cases[] = {{"accuracy 8", m.get(), 5, 8},      {"accuracy 0", m.get(), 5, 0},
                        {"cell 0", m.get(), 0, 100},        {"negative cell", m.get(), -2, 100},
                        {"cell NaN", m.get(), std::nan(""), 100},
                        {"one node across", m.get(), 61, 100}, {"no triangles", &empty, 5, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool smooth : {false, true}) {
      EXPECT_EQ(c.mesh->BSPSurface(c.cell, c.accuracy, smooth), nullptr);
      EXPECT_EQ(c.mesh->LastErrorCode(), ecMissingData);
    }
  }
}

TEST(BSPSurfaceTest, CancelReturnsNothingAndLeavesTheMesh) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  Status status;
  status.SetDelay(0);
  status.EscKeyPressed = [](bool& cancel) { cancel = true; };
  status.Listen();
  auto m = Tin(100, 60, 10, 6, Bumps);
  double z0, z1, x, y;
  m->GetPoint(5, x, y, z0);
  host.QueueEscKey(false);
  host.QueueEscKey(true);  // at the report of 25
  EXPECT_EQ(m->BSPSurface(5, 100, true), nullptr);
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  m->GetPoint(5, x, y, z1);
  EXPECT_EQ(z0, z1);
}

}  // namespace bspline_surface_test
}  // namespace mdv::terrain

