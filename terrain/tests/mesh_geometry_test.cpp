#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {

struct MeshQueryTestAccess {
  static std::int32_t TriangleAtAndZ(const TriangleMesh& m, double x, double y, double dflt, double& z,
                                     double reach = 0) {
    return m.TriangleAtAndZ(x, y, dflt, z, reach);
  }
  static std::int32_t NearestTriangle(const TriangleMesh& m, double x, double y) {
    return m.NearestTriangle(x, y);
  }
  static double ContinuedElevation(const TriangleMesh& m, double x, double y, double fallback) {
    return m.ContinuedElevation(x, y, fallback);
  }
};

namespace mesh_geometry_test {

struct P3 {
  double x, y, z;
};

void AddTri(TriangleMesh& m, P3 a, P3 b, P3 c) {
  m.AddTriangle(a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0);
}

std::unique_ptr<TriangleMesh> OneTriangle(P3 a, P3 b, P3 c) {
  auto m = std::make_unique<TriangleMesh>();
  AddTri(*m, a, b, c);
  m->Reindex();
  return m;
}

// --- Elevation and containment -------------------------------------------------------------

TEST(MeshGeometryTest, InterpolateZTakesTheFirstTriangleInIndexOrder) {
  // Triangles 3 and 7 share the plan edge (10,0)-(0,10): 3 is the plane z = y,
  // 7 is flat at 100. The others lie far away.
  TriangleMesh m;
  for (int k = 1; k <= 7; ++k) {
    if (k == 3) {
      AddTri(m, {0, 0, 0}, {10, 0, 0}, {0, 10, 10});
    } else if (k == 7) {
      AddTri(m, {10, 0, 100}, {0, 10, 100}, {10, 10, 100});
    } else {
      AddTri(m, {100.0 * k, 0, 0}, {100.0 * k + 1, 0, 0}, {100.0 * k, 1, 0});
    }
  }
  m.Reindex();
  struct Case {
    const char* name;
    double x, y, dflt, want;
  };
  const Case cases[] = {
      {"on the shared edge", 5, 5, -1, 5},
      {"on a shared vertex", 10, 0, -1, 0},
      {"inside triangle 7 only", 9, 9, -1, 100},
      {"outside every triangle", 50, 50, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(m.InterpolateZ(c.x, c.y, c.dflt), c.want);
  }
  EXPECT_EQ(m.InterpolateZ(50, 50), 0);  // DefaultValue omitted
  EXPECT_EQ(m.TriangleAt(5, 5), 3);
  EXPECT_EQ(m.TriangleAt(9, 9), 7);
  EXPECT_EQ(m.TriangleAt(50, 50), 0);
}

// Containment is exact: a point a hair outside a corner or a side is outside, whatever
// tolerance the summed angles of PointInPolygon would give it; the cut and fill's
// steps ask for a reach of their own. Only a point within rounding of the triangle
// (a few units in the last place of its coordinates) reads its plane.
TEST(MeshGeometryTest, NearACornerOrASideIsOutside) {
  auto m = OneTriangle({0, 0, 3}, {10, 0, 3}, {0, 10, 3});
  for (const auto& [x, y] : {std::pair{-1e-300, 5.0}, {5.0, -1e-14}, {std::nextafter(5.0, 6.0), 5.0}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_EQ(m->TriangleAt(x, y), 0);
    EXPECT_FALSE(m->PointInsideTriangle(1, x, y));
    EXPECT_EQ(m->InterpolateZ(x, y, -1), 3);
    double z = 0;
    EXPECT_EQ(MeshQueryTestAccess::TriangleAtAndZ(*m, x, y, -1, z), 1);
    EXPECT_EQ(z, 3);
  }
  for (const auto& [x, y] : {std::pair{-0.0005, 0.0}, {5.0, -1e-12}, {5 + 1e-12, 5.0}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_EQ(m->InterpolateZ(x, y, -1), -1);
    EXPECT_EQ(m->TriangleAt(x, y), 0);
    EXPECT_FALSE(m->PointInsideTriangle(1, x, y));
    double z = 0;
    EXPECT_EQ(MeshQueryTestAccess::TriangleAtAndZ(*m, x, y, -1, z), 0);
    EXPECT_EQ(z, -1);
    EXPECT_EQ(MeshQueryTestAccess::TriangleAtAndZ(*m, x, y, -1, z, 0.001), 1);
    EXPECT_EQ(z, 3);
  }
  double z = 0;
  EXPECT_EQ(MeshQueryTestAccess::TriangleAtAndZ(*m, -0.0015, 0, -1, z, 0.001), 0);
}

// A triangle without plan area holds its own segment and nothing else on its line:
// beyond the ends the point belongs to the next triangle along, or to none. Its
// corners read their own elevations, and elsewhere the elevation comes from the
// next triangle holding the point (it read 0).
TEST(MeshGeometryTest, TriangleWithoutPlanArea) {
  TriangleMesh m;
  AddTri(m, {0, 0, 1}, {10, 0, 2}, {5, 0, 3});  // collinear
  AddTri(m, {0, 0, 7}, {10, 0, 7}, {0, 10, 7});
  AddTri(m, {12, 0, 4}, {20, 0, 4}, {16, 5, 4});  // its lower side on the same line
  m.Reindex();
  EXPECT_EQ(m.InterpolateZ(2, 0, -1), 7);  // the degenerate triangle matches first
  EXPECT_EQ(m.GetZ(1, 2, 0), 1);           // Z of V1
  EXPECT_EQ(m.GetZ(2, 2, 0), 7);
  struct Case {
    double x;
    bool flat_holds;
    std::int32_t at;
    double z;
  };
  const Case cases[] = {{0, true, 1, 1},     {10, true, 1, 2},    {5, true, 1, 3},
                        {-3, false, 0, -1},  {11, false, 0, -1},  {16, false, 3, 4},
                        {-1e9, false, 0, -1}, {10.000001, false, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(m.PointInsideTriangle(1, c.x, 0), c.flat_holds);
    EXPECT_EQ(m.TriangleAt(c.x, 0), c.at);
    EXPECT_EQ(m.InterpolateZ(c.x, 0, -1), c.z);
  }
}

// A site near the origin, turned, its outline densified with points rounded to the
// millimetre: the hull's slivers between them have planes of rounding alone, and the
// first triangle holding a vertex was often one of them, which read 0 or millimetres to
// metres off. Every vertex reads its own elevation; a point on a sliver reads
// between its ends.
TEST(MeshGeometryTest, VerticesOfADensifiedSiteReadTheirOwnElevations) {
  constexpr double kPi = 3.14159265358979323846;
  const double c = std::cos(35 * kPi / 180), s = std::sin(35 * kPi / 180);
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  auto ground = [](double x, double y) { return 50 + 0.3 * x - 0.2 * y + 0.002 * x * y; };
  PointList pts;
  auto add = [&](double u, double v) {
    const double x = mm(u * c - v * s + 20), y = mm(u * s + v * c - 15);
    pts.AddVertex(x, y, ground(x, y), 0);
  };
  const double corners[4][2] = {{-60, -40}, {60, -40}, {60, 40}, {-60, 40}};
  for (int k = 0; k < 4; ++k) {
    const double* p = corners[k];
    const double* q = corners[(k + 1) % 4];
    for (int i = 0; i < 30; ++i) add(p[0] + (q[0] - p[0]) * i / 30, p[1] + (q[1] - p[1]) * i / 30);
  }
  for (int j = -3; j <= 3; ++j) {
    for (int i = -5; i <= 5; ++i) add(i * 10.5, j * 10.5);
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x, y, z;
    m->GetPoint(i, x, y, z);
    EXPECT_EQ(m->InterpolateZ(x, y, -999), z) << i << ": " << x << ", " << y;
  }
  // Along the hull, where the slivers are: halfway between two neighbours on it,
  // where the point lies in the mesh, the elevation lies between theirs.
  std::int32_t between = 0;
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
    const testing::Tri v = testing::TriangleOf(*m, t);
    const TerrainPoint* p[3] = {&v.a, &v.b, &v.c};
    for (int k = 0; k < 3; ++k) {
      const TerrainPoint& a = *p[k];
      const TerrainPoint& b = *p[(k + 1) % 3];
      const double x = (a.X + b.X) / 2, y = (a.Y + b.Y) / 2;
      const double z = m->InterpolateZ(x, y, -999);
      if (z == -999) continue;
      ++between;
      EXPECT_GE(z, std::min(a.Z, b.Z) - 1e-9) << x << ", " << y;
      EXPECT_LE(z, std::max(a.Z, b.Z) + 1e-9) << x << ", " << y;
    }
  }
  EXPECT_GT(between, 2 * m->TriangleCount());
}

// A turned site near the origin whose outline is densified by working points out
// along each side: they lie on it within rounding, either way, and the hull's slivers
// between them are as thin, with planes of rounding alone. The oracle, in long double:
// a triangle is sound when it stands more than 1 mm tall, a sliver when less than
// 1e-9 m (nothing between); a point must read the plane of a sound triangle within
// 1e-9 m of it. The last resort read along a sliver's long side: 2e-15 m from an
// outline vertex 1.5 m off, and along the sides of the site metres off.
struct DensifiedSite {
  std::unique_ptr<TriangleMesh> mesh;
  std::vector<std::pair<double, double>> corners;  // the outline, turned, counterclockwise
  std::vector<std::pair<double, double>> outline;  // its densified points
};

DensifiedSite MakeDensifiedSite(int per_side) {
  constexpr double kPi = 3.14159265358979323846;
  const double c = std::cos(35 * kPi / 180), s = std::sin(35 * kPi / 180);
  auto ground = [](double x, double y) { return 50 + 0.3 * x - 0.2 * y + 0.002 * x * y; };
  auto turn = [&](double u, double v) { return std::pair{u * c - v * s + 20, u * s + v * c - 15}; };
  DensifiedSite site;
  PointList pts;
  const double box[4][2] = {{-60, -40}, {60, -40}, {60, 40}, {-60, 40}};
  for (const auto& b : box) site.corners.push_back(turn(b[0], b[1]));
  for (int k = 0; k < 4; ++k) {
    const auto [px, py] = site.corners[static_cast<std::size_t>(k)];
    const auto [qx, qy] = site.corners[static_cast<std::size_t>((k + 1) % 4)];
    for (int i = 0; i < per_side; ++i) {
      const double f = static_cast<double>(i) / per_side;
      site.outline.emplace_back(px + (qx - px) * f, py + (qy - py) * f);
    }
  }
  for (const auto& [x, y] : site.outline) pts.AddVertex(x, y, ground(x, y), 0);
  for (int j = -3; j <= 3; ++j) {
    for (int i = -5; i <= 5; ++i) {
      const auto [x, y] = turn(i * 10.5, j * 10.5);
      pts.AddVertex(x, y, ground(x, y), 0);
    }
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  site.mesh = tri.GetTriangleMesh();
  return site;
}

// Checks z read at (x, y) against the sound triangles of `tris` within 1e-9 m.
struct SoundOracle {
  struct LTri {
    long double x[3], y[3], z[3];
    bool sound;
  };
  std::vector<LTri> tris;
  explicit SoundOracle(const TriangleMesh& m) {
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      const testing::Tri v = testing::TriangleOf(m, t);
      LTri l{{v.a.X, v.b.X, v.c.X}, {v.a.Y, v.b.Y, v.c.Y}, {v.a.Z, v.b.Z, v.c.Z}, false};
      const long double area2 = std::fabs((l.x[1] - l.x[0]) * (l.y[2] - l.y[0]) - (l.x[2] - l.x[0]) * (l.y[1] - l.y[0]));
      long double longest = 0;
      for (int k = 0; k < 3; ++k) longest = std::max(longest, std::hypot(l.x[(k + 1) % 3] - l.x[k], l.y[(k + 1) % 3] - l.y[k]));
      const long double height = area2 / longest;
      EXPECT_TRUE(height > 1e-3L || height < 1e-9L) << "triangle " << t << " stands " << static_cast<double>(height);
      l.sound = height > 1e-3L;
      tris.push_back(l);
    }
  }
  static long double Distance(const LTri& t, long double px, long double py) {
    long double d = HUGE_VALL;
    int inside = 0;
    for (int k = 0; k < 3; ++k) {
      const long double ax = t.x[k], ay = t.y[k], bx = t.x[(k + 1) % 3], by = t.y[(k + 1) % 3];
      const long double dx = bx - ax, dy = by - ay;
      const long double cross = dx * (py - ay) - dy * (px - ax);
      inside += cross > 0 ? 1 : cross < 0 ? -1 : 0;
      long double s = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
      s = std::clamp(s, 0.0L, 1.0L);
      d = std::min(d, std::hypot(ax + s * dx - px, ay + s * dy - py));
    }
    return std::abs(inside) == 3 ? 0 : d;
  }
  static long double Plane(const LTri& t, long double px, long double py) {
    const long double det = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
    const long double l1 = ((t.x[1] - px) * (t.y[2] - py) - (t.x[2] - px) * (t.y[1] - py)) / det;
    const long double l2 = ((t.x[2] - px) * (t.y[0] - py) - (t.x[0] - px) * (t.y[2] - py)) / det;
    return l1 * t.z[0] + l2 * t.z[1] + (1 - l1 - l2) * t.z[2];
  }
  // How far z lies from the nearest reading of a sound triangle within 1e-9 m; -1
  // when there is none.
  double Off(double x, double y, double z) const {
    double best = -1;
    for (const LTri& t : tris) {
      if (!t.sound || Distance(t, x, y) > 1e-9L) continue;
      const double off = static_cast<double>(std::fabs(Plane(t, x, y) - z));
      if (best < 0 || off < best) best = off;
    }
    return best;
  }
};

TEST(MeshGeometryTest, PointsWithinRoundingOfADensifiedOutlineReadTheSoundTriangles) {
  for (const int per_side : {30, 7}) {
    SCOPED_TRACE(per_side);
    const DensifiedSite site = MakeDensifiedSite(per_side);
    ASSERT_NE(site.mesh, nullptr);
    const TriangleMesh& m = *site.mesh;
    const SoundOracle oracle(m);
    // The densified sides are straight: their points lie on hull edges, with no
    // sliver between them (the readings below held beside such slivers too).
    std::int32_t slivers = 0;
    for (const auto& t : oracle.tris) slivers += !t.sound;
    EXPECT_EQ(slivers, 0);
    int checked = 0;
    auto check = [&](double x, double y, const char* what) {
      const double z = m.InterpolateZ(x, y, -999);
      const double off = oracle.Off(x, y, z);
      if (off < 0) return;
      ++checked;
      EXPECT_LE(off, 1e-6) << what << " at " << x << ", " << y << " reads " << z;
    };
    // A hair from each outline vertex, every way round.
    for (const auto& [x, y] : site.outline) {
      for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979323846 / 4;
        check(x + 2e-15 * std::cos(a), y + 2e-15 * std::sin(a), "beside a vertex");
        check(std::nextafter(x, x + std::cos(a)), std::nextafter(y, y + std::sin(a)), "a unit off a vertex");
      }
    }
    // Along the site's sides, as a section or a pick along them takes them.
    for (std::size_t k = 0; k < 4; ++k) {
      const auto [px, py] = site.corners[k];
      const auto [qx, qy] = site.corners[(k + 1) % 4];
      for (int i = 0; i <= 823; ++i) check(px + (qx - px) * i / 823, py + (qy - py) * i / 823, "on a side");
    }
    // On the mesh's edges.
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      const testing::Tri v = testing::TriangleOf(m, t);
      const TerrainPoint* p[3] = {&v.a, &v.b, &v.c};
      for (int k = 0; k < 3; ++k) {
        for (const double f : {0.1, 0.5, 0.7}) {
          const TerrainPoint& a = *p[k];
          const TerrainPoint& b = *p[(k + 1) % 3];
          check(a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f, "on an edge");
        }
      }
    }
    EXPECT_GT(checked, 4000);
    // A section along the outline meets it: each of its points reads a sound
    // triangle, none is taken for off the mesh.
    PointList ring;
    ring.Model = tdPolyline;
    for (std::size_t k = 0; k <= 4; ++k) {
      const auto [x, y] = site.corners[k % 4];
      ring.AddVertex(x, y, 0, 0);
    }
    const std::unique_ptr<PointList> section = site.mesh->GetCrossSection(&ring, true);
    ASSERT_NE(section, nullptr);
    EXPECT_GT(section->Count(), 3 * per_side);
    for (std::int32_t i = 1; i <= section->Count(); ++i) {
      double x, y, z;
      section->GetPoint(i, x, y, z);
      const double off = oracle.Off(x, y, z);
      EXPECT_GE(off, 0) << "section point " << i << " at " << x << ", " << y << " lies off the mesh";
      EXPECT_LE(off, 1e-6) << "section point " << i << " at " << x << ", " << y << " reads " << z;
    }
  }
}

// A sliver with no sound triangle beside it: three points worked out along one turned
// line, the middle one 40 m higher. Its plane is rounding alone; near the middle
// corner and along the line the sliver reads through that corner, not along its long
// side (which read 10 a hair from a corner at 50).
TEST(MeshGeometryTest, ALoneSliverReadsThroughItsMiddleCorner) {
  constexpr double kPi = 3.14159265358979323846;
  for (const double angle : {0.0, 23.0, 35.0, 67.0, 141.0}) {
    SCOPED_TRACE(angle);
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    auto at = [&](double u) { return std::pair{u * c + 3.7, u * s - 1.9}; };
    const auto [ax, ay] = at(0);
    const auto [bx, by] = at(40);
    const auto [cx, cy] = at(80);
    auto m = OneTriangle({ax, ay, 10}, {bx, by, 50}, {cx, cy, 10});
    struct Case {
      double u, want;
    };
    for (const Case& k : {Case{40, 50}, Case{20, 30}, Case{60, 30}, Case{10, 20}}) {
      const auto [x, y] = at(k.u);
      for (const double d : {0.0, 2e-15, -2e-15}) {
        const double z = m->InterpolateZ(x + d * s, y - d * c, -999);
        EXPECT_NEAR(z, k.want, 1e-6) << k.u << " along, " << d << " across";
      }
    }
  }
}

// A duplicate shot beside a point of a turned outline, along the side, is merged into
// that point; its own position lies on the hull within rounding and reads the ground
// there (it read "no elevation" in one set of three).
TEST(MeshGeometryTest, DuplicateShotsBesideATurnedOutlineReadTheirGround) {
  constexpr double kPi = 3.14159265358979323846;
  int read = 0;
  for (const double angle : {17.0, 35.0, 61.0, 122.0}) {
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    auto turn = [&](double u, double v) { return std::pair{u * c - v * s + 7.3, u * s + v * c - 3.1}; };
    auto ground = [](double x, double y) { return 20 + 0.1 * x + 0.05 * y + 0.001 * x * y; };
    PointList pts;
    std::vector<std::pair<double, double>> shots;
    for (int i = 0; i <= 10; ++i) {
      for (int j = 0; j <= 6; ++j) {
        const auto [x, y] = turn(i * 9.7, j * 8.3);
        pts.AddVertex(x, y, ground(x, y), 0);
        if (j != 0) continue;
        // 0.1 to 0.9 mm along the lower side.
        const auto [dx, dy] = turn(i * 9.7 + (i < 10 ? 1 : -1) * 0.0001 * (1 + (i * 3) % 9), 0);
        shots.emplace_back(dx, dy);
        pts.AddVertex(dx, dy, ground(dx, dy), 0);
      }
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
    ASSERT_NE(m, nullptr);
    for (const auto& [x, y] : shots) {
      SCOPED_TRACE(::testing::Message() << angle << " degrees, at " << x << ", " << y);
      const double z = m->InterpolateZ(x, y, -999);
      ASSERT_NE(z, -999);
      EXPECT_NEAR(z, ground(x, y), 0.01);
      double zt = 0;
      EXPECT_NE(MeshQueryTestAccess::TriangleAtAndZ(*m, x, y, -999, zt), 0);
      EXPECT_EQ(zt, z);
      ++read;
    }
  }
  EXPECT_EQ(read, 44);
}

TEST(MeshGeometryTest, GetZExtrapolatesAndRejectsBadIndexes) {
  auto m = OneTriangle({0, 0, 0}, {10, 0, 0}, {0, 10, 10});  // z = y
  EXPECT_DOUBLE_EQ(m->GetZ(1, 20, 30), 30);
  EXPECT_EQ(m->GetZ(0, 1, 1), 0);
  EXPECT_EQ(m->GetZ(2, 1, 1), 0);
}

TEST(MeshGeometryTest, PointInsideTriangleOnEdgesAndVertices) {
  auto m = OneTriangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  struct Case {
    const char* name;
    double x, y;
    bool want;
  };
  const Case cases[] = {
      {"inside", 2, 2, true},        {"edge V1-V2", 5, 0, true}, {"edge V2-V3", 5, 5, true},
      {"edge V3-V1", 0, 5, true},    {"vertex V1", 0, 0, true},  {"vertex V2", 10, 0, true},
      {"vertex V3", 0, 10, true},    {"outside", 6, 6, false},   {"far", -5, -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m->PointInsideTriangle(1, c.x, c.y), c.want);
  }
  EXPECT_FALSE(m->PointInsideTriangle(0, 2, 2));
  EXPECT_FALSE(m->PointInsideTriangle(2, 2, 2));
}

// Points exactly on a side (dyadic corners and fractions, so the positions are exact)
// are inside, whichever way the triangle turns.
TEST(MeshGeometryTest, EdgesOfBothTurnsAreInside) {
  const P3 corners[][3] = {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
                           {{1, 1, 0}, {7, 3, 0}, {2, 9, 0}},
                           {{-3.75, 2.25, 0}, {5.125, -4.875, 0}, {8.25, 6.5, 0}}};
  for (const auto& c : corners) {
    for (bool clockwise : {false, true}) {
      auto m = clockwise ? OneTriangle(c[0], c[2], c[1]) : OneTriangle(c[0], c[1], c[2]);
      for (int e = 0; e < 3; ++e) {
        const P3 a = c[e], b = c[(e + 1) % 3];
        for (double s : {0.0, 0.125, 0.25, 0.5, 0.75, 0.875}) {
          const double x = a.x + s * (b.x - a.x), y = a.y + s * (b.y - a.y);
          SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) +
                       (clockwise ? " clockwise" : " counter-clockwise"));
          EXPECT_TRUE(m->PointInsideTriangle(1, x, y));
          EXPECT_EQ(m->TriangleAt(x, y), 1);
          EXPECT_NE(m->InterpolateZ(x, y, -1), -1);
        }
      }
    }
  }
}

// The summed angles took a point just outside a sliver for the sliver, which then
// extrapolated its steep plane. Random points on a survey TIN with slivers along its
// hull, at the origin and at survey coordinates: the elevation is that of the
// triangle holding the point, found by brute force in extended precision (points too
// near a side to tell are left out), and outside the hull it is the default.
TEST(MeshGeometryTest, ElevationsAreThoseOfTheHoldingTriangle) {
  for (const double off : {0.0, 1.5e6}) {
    SCOPED_TRACE(off);
    const double ox = off, oy = off * 10 / 3;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 2000), dz(0, 40);
    auto m = std::make_unique<TriangleMesh>();
    // A jittered grid of 40 x 40 cells, triangulated by hand, plus a row of slivers
    // along the lower side: each from a side vertex to a point 1 mm below the side.
    auto grid = testing::GridMesh(40, 2000.0 / 40, 0.3, 5, false);
    for (std::int32_t t = 1; t <= grid->TriangleCount(); ++t) {
      const testing::Tri v = testing::TriangleOf(*grid, t);
      AddTri(*m, {v.a.X + ox, v.a.Y + oy, v.a.Z}, {v.b.X + ox, v.b.Y + oy, v.b.Z}, {v.c.X + ox, v.c.Y + oy, v.c.Z});
    }
    for (std::int32_t t = 1; t <= grid->TriangleCount(); ++t) {
      const testing::Tri v = testing::TriangleOf(*grid, t);
      // A lower side of the grid: both ends among the bottom row of points.
      const TerrainPoint* p[3] = {&v.a, &v.b, &v.c};
      for (int k = 0; k < 3; ++k) {
        const TerrainPoint& a = *p[k];
        const TerrainPoint& b = *p[(k + 1) % 3];
        if (a.Y > 2000.0 / 40 * 0.31 || b.Y > 2000.0 / 40 * 0.31) continue;
        const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2 - 0.001;
        AddTri(*m, {a.X + ox, a.Y + oy, a.Z}, {mx + ox, my + oy, 500 + dz(rng)}, {b.X + ox, b.Y + oy, b.Z});
      }
    }
    m->Reindex();
    std::vector<testing::Tri> tris;
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) tris.push_back(testing::TriangleOf(*m, t));
    int checked = 0, outside = 0;
    for (int k = 0; k < 6000; ++k) {
      // Half the points near the lower side, where the slivers are.
      const double x = ox + u(rng), y = oy + (k % 2 == 0 ? u(rng) : u(rng) / 200 - 2);
      long double best = -1;
      std::size_t holder = 0;
      bool clear = true;
      for (std::size_t t = 0; t < tris.size(); ++t) {
        const testing::Tri& v = tris[t];
        const long double ax = v.a.X - ox, ay = v.a.Y - oy, bx = v.b.X - ox, by = v.b.Y - oy, cx = v.c.X - ox,
                          cy = v.c.Y - oy, px = x - ox, py = y - oy;
        const long double det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        if (det == 0) continue;
        const long double l1 = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / det;
        const long double l2 = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / det;
        const long double l3 = 1 - l1 - l2;
        const long double lo = std::min({l1, l2, l3});
        if (std::fabs(lo) < 1e-9L) clear = false;
        if (lo > best) best = lo, holder = t + 1;
      }
      if (!clear) continue;
      ++checked;
      const double got = m->InterpolateZ(x, y, -999);
      if (best < 0) {
        ++outside;
        EXPECT_EQ(got, -999) << x << ", " << y;
        EXPECT_EQ(m->TriangleAt(x, y), 0);
        continue;
      }
      const auto h = static_cast<std::int32_t>(holder);
      EXPECT_EQ(m->TriangleAt(x, y), h) << x << ", " << y;
      EXPECT_EQ(got, m->GetZ(h, x, y)) << x << ", " << y;
      EXPECT_TRUE(m->PointInsideTriangle(h, x, y));
    }
    EXPECT_GT(checked, 5700);
    EXPECT_GT(outside, 300);
  }
}

// Off the mesh the surface goes on as the ground beside it: the plane of the corners
// nearest to where the mesh comes nearest. Beside an outline densified with points
// along its sides those corners lie nearly in a row, whose plane across the row is
// rounding and curvature alone (1.32 m off where the ground is 0.08 m off). Curved
// ground, a turned rectangle densified every 4 m with a coarse grid inside, at the
// origin and at survey coordinates: points 0.5 to 20 m beyond the sides and the
// corners read within 0.13 to 0.6 m of the ground (1 to 4 m without the guard for
// corners in a row; 0.18 m at 5 m with the corners nearest to the point itself, which
// puts the row first), and the same whether the triangles are found by the index or
// by a plain scan.
TEST(MeshGeometryTest, OffTheMeshTheSurfaceGoesOnAsTheGroundBeside) {
  constexpr double kPi = 3.14159265358979323846;
  const double c = std::cos(25 * kPi / 180), s = std::sin(25 * kPi / 180);
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {1500000.0, 5000000.0}}) {
    SCOPED_TRACE(ox);
    auto ground = [&](double x, double y) {
      const double u = x - ox, v = y - oy;
      return 100 + 0.02 * u - 0.01 * v + 8 * (u * u + v * v) / (150.0 * 150.0);
    };
    auto at = [&](double u, double v) { return std::pair{ox + u * c - v * s, oy + u * s + v * c}; };
    PointList pts;
    const double box[4][2] = {{-120, -80}, {120, -80}, {120, 80}, {-120, 80}};
    for (int k = 0; k < 4; ++k) {
      const double* p = box[k];
      const double* q = box[(k + 1) % 4];
      const int n = static_cast<int>(std::hypot(q[0] - p[0], q[1] - p[1]) / 4);
      for (int i = 0; i < n; ++i) {
        const auto [x, y] = at(p[0] + (q[0] - p[0]) * i / n, p[1] + (q[1] - p[1]) * i / n);
        pts.AddVertex(x, y, ground(x, y), 0);
      }
    }
    for (int j = -2; j <= 2; ++j) {
      for (int i = -3; i <= 3; ++i) {
        const auto [x, y] = at(i * 30.0, j * 30.0);
        pts.AddVertex(x, y, ground(x, y), 0);
      }
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> m = tri.GetTriangleMesh();
    ASSERT_NE(m, nullptr);
    // Beyond each side and each corner, by d: the ground's own bend over d and the
    // corners' spread bounds how far a plane can go on.
    for (const auto& [d, bound] : {std::pair{0.5, 0.2}, {5.0, 0.13}, {20.0, 0.6}}) {
      std::vector<std::pair<double, double>> q;
      for (int i = -11; i <= 11; ++i) {
        q.push_back(at(i * 10.0 + 3, -80 - d));
        q.push_back(at(i * 10.0 - 2, 80 + d));
      }
      for (int j = -7; j <= 7; ++j) {
        q.push_back(at(120 + d, j * 10.0 + 1));
        q.push_back(at(-120 - d, j * 10.0 - 4));
      }
      q.push_back(at(120 + d, 80 + d));
      q.push_back(at(-120 - d, -80 - d / 2));
      double worst = 0;
      for (const auto& [x, y] : q) {
        const double z = MeshQueryTestAccess::ContinuedElevation(*m, x, y, -999);
        worst = std::max(worst, std::abs(z - ground(x, y)));
        // A fresh copy has no index yet: its first query scans.
        const std::unique_ptr<TriangleMesh> fresh = m->Clone();
        EXPECT_EQ(MeshQueryTestAccess::ContinuedElevation(*fresh, x, y, -999), z) << x - ox << ", " << y - oy;
      }
      EXPECT_LE(worst, bound) << d << " m off the mesh";
    }
  }
}

// --- Per-triangle measures ----------------------------------------------------------------

TEST(MeshGeometryTest, TriangleSlope) {
  struct Case {
    const char* name;
    P3 a, b, c;
    double want;
  };
  const Case cases[] = {
      // Ties go to V2: from V2 (highest) to V3 (lowest), 4 apart in plan.
      {"heights 5, 5, 0", {0, 0, 5}, {3, 0, 5}, {3, 4, 0}, 125},
      // V3 highest; lowest of V1 and V2 tied, so V2.
      {"heights 0, 0, 5", {0, 0, 0}, {3, 0, 0}, {3, 4, 5}, 125},
      {"heights within 0.0009", {0, 0, 0}, {3, 0, 0.0009}, {3, 4, 0}, 0},
      {"highest above lowest", {0, 0, 0}, {0, 0, 10}, {5, 5, 5},
       std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    AddTri(m, c.a, c.b, c.c);
    EXPECT_DOUBLE_EQ(m.GetTriangleSlope(1), c.want);
  }
}

TEST(MeshGeometryTest, OrientationAndNormal) {
  struct Case {
    const char* name;
    P3 a, b, c;
    std::int32_t orientation;
    double nz_sign;
  };
  const Case cases[] = {
      {"counter-clockwise", {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 1, 1},
      {"clockwise, as the triangulation writes", {0, 0, 0}, {0, 10, 0}, {10, 0, 0}, -1, -1},
      {"collinear", {0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    AddTri(m, c.a, c.b, c.c);
    EXPECT_EQ(m.GetTriangleOrientation(1), c.orientation);
    double nx = 9, ny = 9, nz = 9;
    m.GetTriangleNormal(1, nx, ny, nz);
    EXPECT_EQ(nz, c.nz_sign);  // flat triangles: a unit normal straight up or down
    EXPECT_EQ(nx, 0);
  }
  TriangleMesh m;
  EXPECT_EQ(m.GetTriangleOrientation(1), 0);
  double nx = 9, ny = 9, nz = 9;
  m.GetTriangleNormal(1, nx, ny, nz);
  EXPECT_EQ(nz, 9);
}

TEST(MeshGeometryTest, TriDegrees) {
  const P3 a{0, 0, 0}, b{1, 5, 0}, c{4, 2, 0};  // clockwise, all Y different
  auto interior = [](P3 p, P3 q, P3 r) {
    const double ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
    return std::acos((ux * vx + uy * vy) / std::hypot(ux, uy) / std::hypot(vx, vy)) * 180 / M_PI;
  };
  {
    SCOPED_TRACE("clockwise: the interior angles");
    TriangleMesh m;
    AddTri(m, a, b, c);
    float a1, a2, a3;
    m.GetTriDegrees(1, a1, a2, a3);
    EXPECT_NEAR(a1, interior(a, b, c), 1e-3);
    EXPECT_NEAR(a2, interior(b, c, a), 1e-3);
    EXPECT_NEAR(a3, interior(c, a, b), 1e-3);
    EXPECT_NEAR(a1 + a2 + a3, 180, 1e-3);
  }
  {
    SCOPED_TRACE("counter-clockwise: 360 minus the interior angles");
    TriangleMesh m;
    AddTri(m, a, c, b);
    float a1, a2, a3;
    m.GetTriDegrees(1, a1, a2, a3);
    EXPECT_NEAR(a1, 360 - interior(a, c, b), 1e-3);
    EXPECT_NEAR(a2, 360 - interior(c, b, a), 1e-3);
    EXPECT_NEAR(a3, 360 - interior(b, a, c), 1e-3);
  }
  {
    SCOPED_TRACE("equal Ys: the stored vertices do not change");
    TriangleMesh m;
    AddTri(m, {0, 0, 0}, {5, 0, 0}, {2, 3, 0});
    float a1, a2, a3;
    m.GetTriDegrees(1, a1, a2, a3);
    double v[9];
    m.GetTriangle(1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    EXPECT_EQ(v[4], 0);
    EXPECT_EQ(v[1], 0);
  }
}

TEST(MeshGeometryTest, CircumscribedCircle) {
  auto m = OneTriangle({0, 0, 0}, {4, 0, 0}, {0, 3, 0});
  double x = -1, y = -1, r = -1;
  m->GetCircumCenter(1, x, y, r);
  EXPECT_DOUBLE_EQ(x, 2);
  EXPECT_DOUBLE_EQ(y, 1.5);
  EXPECT_DOUBLE_EQ(r, 2.5);
  auto flat = OneTriangle({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
  x = y = r = -1;
  flat->GetCircumCenter(1, x, y, r);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(r, -1);
}

// A 0.2 m triangle at national-grid coordinates: the centre and radius of the formula
// worked relative to the first corner (squares of the coordinates put it millimetres
// off), and the same circle, moved, as at the origin.
TEST(MeshGeometryTest, CircumscribedCircleAtNationalGridCoordinates) {
  std::mt19937 rng(81);
  std::uniform_real_distribution<double> u(0, 0.2);
  for (int k = 0; k < 50; ++k) {
    const double ox = 1512000.123, oy = 5034000.789;
    const P3 a{u(rng), u(rng), 0}, b{u(rng), u(rng), 0}, c{u(rng), u(rng), 0};
    const double d = 2 * ((b.y - c.y) * (a.x - b.x) - (b.x - c.x) * (a.y - b.y));
    if (std::abs(d) < 1e-4) continue;
    auto at = OneTriangle({ox + a.x, oy + a.y, 0}, {ox + b.x, oy + b.y, 0}, {ox + c.x, oy + c.y, 0});
    // The relative formula, with the corners as the shifted mesh holds them.
    const double ax = (ox + a.x) - ox, ay = (oy + a.y) - oy, bx = (ox + b.x) - ox - ax, by = (oy + b.y) - oy - ay,
                 cx = (ox + c.x) - ox - ax, cy = (oy + c.y) - oy - ay;
    const double e = 2 * (bx * cy - by * cx);
    const double xc = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / e;
    const double yc = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / e;
    double x = 0, y = 0, r = 0;
    at->GetCircumCenter(1, x, y, r);
    EXPECT_NEAR(x - ox, ax + xc, 1e-8);
    EXPECT_NEAR(y - oy, ay + yc, 1e-8);
    EXPECT_NEAR(r, std::hypot(xc, yc), 1e-8);
  }
}

TEST(MeshGeometryTest, InscribedCircleOfTheRightTriangle) {
  auto m = OneTriangle({0, 0, 0}, {4, 0, 0}, {0, 3, 0});
  double x = 0, y = 0, r = 0, tab[2], tbc[2], tca[2];
  m->GetBestFitInscribedCircle(1, x, y, r, &tab[0], &tab[1], &tbc[0], &tbc[1], &tca[0], &tca[1]);
  EXPECT_NEAR(x, 1, 1e-9);
  EXPECT_NEAR(y, 1, 1e-9);
  EXPECT_NEAR(r, 1, 1e-9);
  EXPECT_NEAR(tab[0], 1, 1e-9);
  EXPECT_NEAR(tab[1], 0, 1e-9);
  EXPECT_NEAR(tbc[0], 1.6, 1e-9);
  EXPECT_NEAR(tbc[1], 1.8, 1e-9);
  EXPECT_NEAR(tca[0], 0, 1e-9);
  EXPECT_NEAR(tca[1], 1, 1e-9);
  // Without the tangent arguments, and for an index outside the table.
  double x2 = 0, y2 = 0, r2 = 0;
  m->GetBestFitInscribedCircle(1, x2, y2, r2);
  EXPECT_EQ(x2, x);
  x2 = -7;
  m->GetBestFitInscribedCircle(2, x2, y2, r2);
  EXPECT_EQ(x2, -7);
}

TEST(MeshGeometryTest, TriangleInfo) {
  TriangleMesh m;
  AddTri(m, {0, 0, 2}, {4, 0, 2}, {0, 3, 5});
  AddTri(m, {0, 0, 1}, {0, 3, 1}, {4, 0, 1});  // clockwise, at the base level
  m.Reindex();
  double surface = 10, perimeter = 1, volume = -1, quote = -1, bx = 0, by = 0;
  m.TriangleInfo(1, &surface, &perimeter, &volume, 1, &bx, &by, &quote);
  EXPECT_DOUBLE_EQ(surface, 16);  // added to
  EXPECT_DOUBLE_EQ(perimeter, 13);
  EXPECT_DOUBLE_EQ(quote, 2);     // (1 + 1 + 4) / 3
  EXPECT_DOUBLE_EQ(volume, 12);   // plan area 6 x 2
  EXPECT_DOUBLE_EQ(bx, 4.0 / 3);
  EXPECT_DOUBLE_EQ(by, 1);
  m.TriangleInfo(2, &surface, &perimeter, &volume, 1, &bx, &by, &quote);
  EXPECT_DOUBLE_EQ(surface, 22);  // the plan area of both
  EXPECT_EQ(volume, 0);
  m.TriangleInfo(1, nullptr, nullptr, &volume, 3);
  EXPECT_DOUBLE_EQ(volume, 0);    // (-1 - 1 + 2) / 3 = 0
  m.TriangleInfo(1, nullptr, nullptr, &volume, 5);
  EXPECT_DOUBLE_EQ(volume, -12);  // below the base on average: (-3 - 3 + 0) / 3 x 6
  volume = 5;
  m.TriangleInfo(3, nullptr, nullptr, &volume);
  EXPECT_EQ(volume, 5);
}

// A triangle's plan area and volume at survey coordinates are those of its sides: the
// corners' products at 1.5e6/5e6 had lost half a nanometre squared and more.
TEST(MeshGeometryTest, TriangleInfoAtSurveyCoordinatesIsThatOfItsSides) {
  const double x0 = 1512000.1, y0 = 5034000.3;
  const struct {
    P3 b, c;  // from the first corner, all exact in binary
    double area;
  } cases[] = {{{1.5, 0.25, 1}, {0.5, 2.75, 4}, 2.0},
               {{0.25, 0, 1}, {0.125, 0.375, 4}, 0.046875},
               {{30.5, -2.25, 1}, {-7.75, 18.5, 4}, 273.40625}};
  for (const auto& c : cases) {
    TriangleMesh m;
    AddTri(m, {x0, y0, 1}, {x0 + c.b.x, y0 + c.b.y, c.b.z}, {x0 + c.c.x, y0 + c.c.y, c.c.z});
    m.Reindex();
    double surface = 0, volume = 0;
    m.TriangleInfo(1, &surface, nullptr, &volume, 0);
    EXPECT_DOUBLE_EQ(surface, c.area) << c.area;
    EXPECT_DOUBLE_EQ(volume, c.area * 2) << c.area;  // mean height (1 + 1 + 4) / 3
  }
}

TEST(MeshGeometryTest, TextureCoordinates) {
  TriangleMesh m;
  AddTri(m, {0, 0, 0}, {10, 20, 0}, {10, 0, 0});  // spans the bounds
  AddTri(m, {5, 2, 0}, {5, 8, 0}, {5, 4, 0});     // one X
  AddTri(m, {2, 5, 0}, {8, 5, 0}, {4, 5, 0});     // one Y
  m.Reindex();
  float u[3], v[3];
  m.TextureCoord(1, u[0], v[0], u[1], v[1], u[2], v[2]);
  EXPECT_EQ(u[0], 0);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(u[1], 1);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(u[2], 1);
  EXPECT_EQ(v[2], 0);
  m.TextureCoord(2, u[0], v[0], u[1], v[1], u[2], v[2]);
  EXPECT_EQ(u[0], 0);
  EXPECT_EQ(u[1], 0);
  EXPECT_EQ(u[2], 0);
  m.TextureCoord(3, u[0], v[0], u[1], v[1], u[2], v[2]);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
}

// --- Plan constructions ---------------------------------------------------------------------

TEST(MeshGeometryTest, PerpendicularFoot) {
  struct Case {
    const char* name;
    double px, py, wx, wy;
  };
  const Case cases[] = {
      {"between the ends", 3, 4, 3, 0},
      {"0.005 from the line: the point itself", 5, 0.005, 5, 0.005},
      {"foot 0.005 from A: A", 0.005, 3, 0, 0},
      {"foot 0.005 from B: B", 9.995, 3, 10, 0},
      {"beyond B: on the extension", 12, 3, 12, 0},
      {"before A: on the extension", -2, 3, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerrainPoint f = PerpendicularFoot(0, 0, 10, 0, c.px, c.py);
    EXPECT_NEAR(f.X, c.wx, 1e-12);
    EXPECT_NEAR(f.Y, c.wy, 1e-12);
  }
  const TerrainPoint zero = PerpendicularFoot(1, 1, 1, 1, 5, 5);
  EXPECT_EQ(zero.X, 0);
  EXPECT_EQ(zero.Y, 0);
}

TEST(MeshGeometryTest, ExtendSegment) {
  struct Case {
    const char* name;
    TerrainPoint p1, p2;
    double d;
    std::int16_t mode;
    TerrainPoint w1, w2;
  };
  const Case cases[] = {
      {"mode 1 moves P2", {0, 0, 1, 2}, {3, 4, 5, 6}, 5, 1, {0, 0, 1, 2}, {6, 8, 5, 6}},
      {"mode 2 moves P1", {0, 0, 1, 2}, {3, 4, 5, 6}, 5, 2, {-3, -4, 1, 2}, {3, 4, 5, 6}},
      {"shorter", {0, 0, 0, 0}, {3, 4, 0, 0}, -2.5, 1, {0, 0, 0, 0}, {1.5, 2, 0, 0}},
      {"d = 0", {0, 0, 0, 0}, {3, 4, 0, 0}, 0, 1, {0, 0, 0, 0}, {3, 4, 0, 0}},
      {"P1 = P2", {2, 2, 0, 0}, {2, 2, 0, 0}, 5, 1, {2, 2, 0, 0}, {2, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainPoint p1 = c.p1, p2 = c.p2;
    ExtendSegment(p1, p2, c.d, c.mode);
    EXPECT_DOUBLE_EQ(p1.X, c.w1.X);
    EXPECT_DOUBLE_EQ(p1.Y, c.w1.Y);
    EXPECT_EQ(p1.Z, c.w1.Z);
    EXPECT_EQ(p1.T, c.w1.T);
    EXPECT_DOUBLE_EQ(p2.X, c.w2.X);
    EXPECT_DOUBLE_EQ(p2.Y, c.w2.Y);
    EXPECT_EQ(p2.Z, c.w2.Z);
  }
}

TEST(MeshGeometryTest, InscribedCircleCentreOnlyLeavesTheRest) {
  const TerrainPoint A{0, 0, 0, 0}, B{4, 0, 0, 0}, C{0, 3, 0, 0};
  TerrainPoint centre{9, 9, 7, 8}, t1{5, 5, 5, 5}, t2 = t1, t3 = t1;
  double r = -1;
  InscribedCircle(A, B, C, centre, r, t1, t2, t3, true);
  EXPECT_NEAR(centre.X, 1, 1e-9);
  EXPECT_EQ(centre.Z, 7);
  EXPECT_EQ(centre.T, 8);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(t1.X, 5);
}

// --- The point queries against the linear scan ---------------------------------------------

// Query positions that stress the tie rules: random ones, every vertex, points on
// edges, points just off vertices and edges, and positions outside.
std::vector<std::pair<double, double>> Queries(const TriangleMesh& m, unsigned seed) {
  std::vector<std::pair<double, double>> q;
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(e[0] - 1, e[3] + 1), uy(e[1] - 1, e[4] + 1);
  std::uniform_real_distribution<double> small(-0.0015, 0.0015), f(0, 1);
  for (int k = 0; k < 1500; ++k) q.push_back({ux(rng), uy(rng)});
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const testing::Tri tri = testing::TriangleOf(m, t);
    const double s = f(rng);
    q.push_back({tri.a.X, tri.a.Y});
    q.push_back({tri.a.X + small(rng), tri.a.Y + small(rng)});
    q.push_back({tri.a.X + s * (tri.b.X - tri.a.X), tri.a.Y + s * (tri.b.Y - tri.a.Y)});
    q.push_back({tri.b.X + s * (tri.c.X - tri.b.X) + small(rng) * 0.1,
                 tri.b.Y + s * (tri.c.Y - tri.b.Y)});
  }
  return q;
}

void ExpectQueriesMatch(const TriangleMesh& m, unsigned seed) {
  for (const auto& [x, y] : Queries(m, seed)) {
    ASSERT_EQ(m.TriangleAt(x, y), testing::PlainTriangleAt(m, x, y)) << x << ", " << y;
    const double got = m.InterpolateZ(x, y, -999);
    const double want = testing::PlainInterpolateZ(m, x, y, -999);
    ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
        << x << ", " << y << ": " << got << " vs " << want;
    // Both answers from one walk.
    double z = 0;
    double plain_z = 0;
    ASSERT_EQ(MeshQueryTestAccess::TriangleAtAndZ(m, x, y, -999, z), testing::PlainElevation(m, x, y, -999, plain_z));
    ASSERT_TRUE(z == want || (std::isnan(z) && std::isnan(want))) << x << ", " << y;
  }
}

TEST(MeshGeometryTest, PointQueriesMatchTheLinearScan) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("grid, seed " + std::to_string(seed));
    ExpectQueriesMatch(*testing::GridMesh(20, 1.5, 0.35, seed), seed);
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("soup, seed " + std::to_string(seed));
    ExpectQueriesMatch(*testing::SoupMesh(300, seed), seed);
  }
  {
    SCOPED_TRACE("long slivers and a huge triangle among small ones");
    auto m = testing::GridMesh(15, 1.0, 0.2, 7, false);
    AddTri(*m, {-1000, -1000, 1}, {1000, -1000, 2}, {0, 1000, 3});
    AddTri(*m, {0, 7.5, 1}, {15, 7.5005, 2}, {0, 7.5001, 3});
    AddTri(*m, {3.3, -50, 1}, {3.3, 60, 2}, {3.3005, 0, 3});
    m->Reindex();
    ExpectQueriesMatch(*m, 9);
  }
  {
    SCOPED_TRACE("large coordinates");
    auto m = testing::GridMesh(12, 2.0, 0.3, 4, false);
    TriangleMesh big;
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      const testing::Tri tri = testing::TriangleOf(*m, t);
      AddTri(big, {tri.a.X + 512345.5, tri.a.Y + 4987654.25, tri.a.Z},
             {tri.b.X + 512345.5, tri.b.Y + 4987654.25, tri.b.Z},
             {tri.c.X + 512345.5, tri.c.Y + 4987654.25, tri.c.Z});
    }
    big.Reindex();
    ExpectQueriesMatch(big, 5);
  }
}

// The nearest triangle, by the plain scan and through the index once queries have
// built it, against distances in extended precision: the least distance, and inside a
// triangle the first that holds the point. Grids with triangles taken out (bays and
// holes), a soup, survey coordinates, positions near and far.
TEST(MeshGeometryTest, NearestTriangleAgainstExtendedDistances) {
  auto distance = [](const testing::Tri& t, double x, double y) {
    const long double px[3] = {t.a.X - static_cast<long double>(x), t.b.X - static_cast<long double>(x),
                               t.c.X - static_cast<long double>(x)};
    const long double py[3] = {t.a.Y - static_cast<long double>(y), t.b.Y - static_cast<long double>(y),
                               t.c.Y - static_cast<long double>(y)};
    long double best = HUGE_VALL;
    for (int k = 0; k < 3; ++k) {
      const long double dx = px[(k + 1) % 3] - px[k], dy = py[(k + 1) % 3] - py[k];
      const long double len2 = dx * dx + dy * dy;
      const long double s = len2 > 0 ? std::clamp(-(px[k] * dx + py[k] * dy) / len2, 0.0L, 1.0L) : 0;
      const long double cx = px[k] + s * dx, cy = py[k] + s * dy;
      best = std::min(best, std::sqrt(cx * cx + cy * cy));
    }
    return best;
  };
  auto holed = [](double dx, double dy) {
    auto grid = testing::GridMesh(16, 1.5, 0.3, 3, false);
    auto m = std::make_unique<TriangleMesh>();
    for (std::int32_t t = 1; t <= grid->TriangleCount(); ++t) {
      const testing::Tri tri = testing::TriangleOf(*grid, t);
      const double cx = (tri.a.X + tri.b.X + tri.c.X) / 3, cy = (tri.a.Y + tri.b.Y + tri.c.Y) / 3;
      // A hole in the middle and a bay from one side.
      if (std::abs(cx - 12) < 4 && std::abs(cy - 12) < 3) continue;
      if (cx > 15 && std::abs(cy - 6) < 2.5) continue;
      AddTri(*m, {tri.a.X + dx, tri.a.Y + dy, tri.a.Z}, {tri.b.X + dx, tri.b.Y + dy, tri.b.Z},
             {tri.c.X + dx, tri.c.Y + dy, tri.c.Z});
    }
    m->Reindex();
    return m;
  };
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> mesh;
  };
  Case cases[] = {{"grid with a hole and a bay", holed(0, 0)},
                  {"the same at survey coordinates", holed(1512345.5, 4987654.25)},
                  {"soup", testing::SoupMesh(300, 4)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh& m = *c.mesh;
    std::vector<std::pair<double, double>> q = Queries(m, 11);
    double e[6];
    m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    for (int k = 0; k < 40; ++k) {
      q.push_back({e[0] - 50 + 3.1 * k, e[1] - 70});
      q.push_back({e[3] + 1000 * k, e[4] - 3.3 * k});
    }
    for (const auto& [x, y] : q) {
      const std::int32_t got = MeshQueryTestAccess::NearestTriangle(m, x, y);
      ASSERT_GE(got, 1);
      long double least = HUGE_VALL;
      for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
        least = std::min(least, distance(testing::TriangleOf(m, t), x, y));
      }
      const std::int32_t holder = testing::PlainTriangleAt(m, x, y);
      if (holder != 0) {
        ASSERT_EQ(got, holder) << x << ", " << y;
      } else {
        ASSERT_NEAR(static_cast<double>(distance(testing::TriangleOf(m, got), x, y)), static_cast<double>(least),
                    1e-9 * (1 + static_cast<double>(least))) << x << ", " << y;
      }
    }
  }
}

// After a miss on a fresh mesh, positions around it are answered without a scan or an
// index; those still within a triangle's tolerance (near a corner, in an edge's lens)
// must keep their triangle.
TEST(MeshGeometryTest, PointQueriesAroundAMeshAfterAMiss) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TriangleMesh>()> make;
  };
  const Case cases[] = {
      {"grid", [] { return testing::GridMesh(12, 1.5, 0.3, 5, false); }},
      {"a long sliver on the border",
       [] {
         auto m = testing::GridMesh(8, 1.0, 0.2, 6, false);
         AddTri(*m, {0, 8, 1}, {8, 8.0004, 2}, {0, 8.0002, 3});
         m->Reindex();
         return m;
       }},
      {"survey coordinates",
       [] {
         auto m = std::make_unique<TriangleMesh>();
         AddTri(*m, {512345.5, 4987654.25, 1}, {512355.5, 4987654.25, 2}, {512345.5, 4987664.25, 3});
         m->Reindex();
         return m;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> probes;
    {
      const auto m = c.make();
      std::mt19937 rng(11);
      std::uniform_real_distribution<double> f(0, 1);
      const double near[] = {0.0009, 0.00099, 0.0011, 0.002, 0.5};
      for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
        const testing::Tri tri = testing::TriangleOf(*m, t);
        const TerrainPoint v[4] = {tri.a, tri.b, tri.c, tri.a};
        for (int k = 0; k < 3; ++k) {
          for (const double d : near) {
            probes.push_back({v[k].X - d, v[k].Y - d});
            probes.push_back({v[k].X + d, v[k].Y});
            probes.push_back({v[k].X, v[k].Y + d});
          }
          // Across the edge's line, a little either side.
          const double s = f(rng), dx = v[k + 1].X - v[k].X, dy = v[k + 1].Y - v[k].Y;
          for (const double d : {-0.0003, -0.0002, 0.0002, 0.0003}) {
            probes.push_back({v[k].X + s * dx - d * dy, v[k].Y + s * dy + d * dx});
          }
        }
      }
    }
    for (const auto& [x, y] : probes) {
      const auto m = c.make();
      ASSERT_EQ(m->TriangleAt(-1e7, 3e7), 0);  // the miss
      ASSERT_EQ(m->TriangleAt(x, y), testing::PlainTriangleAt(*m, x, y)) << x << ", " << y;
      const double want = testing::PlainInterpolateZ(*m, x, y, -999);
      ASSERT_EQ(m->InterpolateZ(x, y, -999), want) << x << ", " << y;
      double z = 0;
      double plain_z = 0;
      ASSERT_EQ(MeshQueryTestAccess::TriangleAtAndZ(*m, x, y, -999, z), testing::PlainElevation(*m, x, y, -999, plain_z));
      ASSERT_EQ(z, want) << x << ", " << y;
    }
  }
}

TEST(MeshGeometryTest, PointQueriesWithOddValues) {
  auto m = testing::GridMesh(10, 1.0, 0.3, 2);
  // A triangle with a corner that is not a number, and one reaching to infinity.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  m->AddTriangle(2, 2, 0, 0, nan, 3, 0, 0, 3, 2, 0, 0);
  m->AddTriangle(4, 4, 0, 0, inf, 4, 0, 0, 4, 5, 0, 0);
  ExpectQueriesMatch(*m, 3);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {nan, 1}, {1, nan}, {inf, 4.5}, {-inf, 0}, {2.5, 2}, {4.5, 4}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_EQ(m->TriangleAt(x, y), testing::PlainTriangleAt(*m, x, y));
    const double got = m->InterpolateZ(x, y, -5), want = testing::PlainInterpolateZ(*m, x, y, -5);
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << got << " vs " << want;
  }
}

TEST(MeshGeometryTest, PointQueriesFollowChangesOfTheMesh) {
  auto m = testing::GridMesh(15, 1.0, 0.3, 8);
  ExpectQueriesMatch(*m, 1);  // enough queries for the index to be built
  m->Translate(3.25, -1, 0);
  ExpectQueriesMatch(*m, 2);
  m->ChangePoint(20, 7.1, 2.2, 40);
  ExpectQueriesMatch(*m, 3);
  m->RemoveTriangle(5);
  m->InvertTriangleOrientation(9);
  ExpectQueriesMatch(*m, 4);
  auto other = testing::GridMesh(4, 1.0, 0.3, 9);
  m->MergeTriangleMesh(other.get());
  ExpectQueriesMatch(*m, 5);
}

}  // namespace mesh_geometry_test
}  // namespace mdv::terrain
