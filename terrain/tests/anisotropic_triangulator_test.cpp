// The anisotropic mesher: its working tables checked after every step, the kernel's
// operations, the metric, segments and refinement, the caller-visible effects, bad
// input, and the indexed lookups against the plain scans.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/scripted_host.h"
#include "terrain/generators/anisotropic_mesher_p.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain {
namespace anisotropic_triangulator_test {

using mesher::Mesher;
using mesher::Metric;
using testing::InsideRegion;
using testing::IsValidTin;
using testing::TinOf;

std::size_t At(std::int32_t i) { return static_cast<std::size_t>(i); }

// The three enclosing vertices, far out on a circle, as records 1..3.
void AppendEnclosing(Mesher& m) {
  for (int k = 0; k < 3; ++k) m.AppendVertex(1e20 * std::cos(k * 2.0), 1e20 * std::sin(k * 2.0), 0);
}

// The enclosing vertices where a run places them, as records 1..3.
void AppendRunEnclosing(Mesher& m) {
  for (int k = 0; k < 3; ++k) {
    const double a = 0.123 + k * 2 * kPi / 3;
    m.AppendVertex(1e20 * std::cos(a), 1e20 * std::sin(a), 0);
  }
}

// Enclosing vertices as a plain triangle around everything, as records 1..3.
void AppendEnclosingTriangle(Mesher& m) {
  m.AppendVertex(-1e20, -1e20, 0);
  m.AppendVertex(1e20, -1e20, 0);
  m.AppendVertex(0, 1e20, 0);
}

// A fast mesher and one with the plain scans, each built by `build` after its
// enclosing vertices, with room for 1000 vertices.
template <class Build>
void BuildPair(Mesher& fast, Mesher& plain, Build build) {
  plain.plain_scans = true;
  for (Mesher* m : {&fast, &plain}) {
    m->MaxVert = 1000;
    AppendEnclosing(*m);
    build(*m);
  }
}

// The fast lookups at (x, y) give what the plain scans give: the nearest vertex, the
// corner test of each triple `corners` makes of the nearest's number, the encroached
// segments.
template <class Corners>
::testing::AssertionResult LookupsAsScans(const Mesher& fast, const Mesher& plain, double x, double y,
                                          Corners corners) {
  const std::int32_t n = plain.NearestVertex(x, y);
  if (fast.NearestVertex(x, y) != n) return ::testing::AssertionFailure() << "nearest at " << x << " " << y;
  for (const std::array<std::int32_t, 3>& c : corners(n)) {
    if (fast.NearestIsCorner(x, y, c[0], c[1], c[2]) != (n == c[0] || n == c[1] || n == c[2])) {
      return ::testing::AssertionFailure() << "corner test at " << x << " " << y << " of " << c[0];
    }
  }
  std::vector<std::int32_t> a, b;
  fast.EncroachedSegments(fast.SegmentCount(), x, y, a);
  plain.EncroachedSegments(plain.SegmentCount(), x, y, b);
  if (a != b) return ::testing::AssertionFailure() << "encroached segments at " << x << " " << y;
  return ::testing::AssertionSuccess();
}

// --- The table checker ------------------------------------------------------------------

// The invariants of the working tables: every edge's T1 and T2 list it, T1 running
// from V1 to V2; every triangle's edges join its corners in order; finite triangles
// counter-clockwise; stored ratings equal a recomputation; a segment edge
// joins a segment's ends.
::testing::AssertionResult TablesHold(const Mesher& m, const std::string& step,
                                      bool segment_flags = true) {
  auto fail = [&]() { return ::testing::AssertionFailure() << "after " << step << ": "; };
  for (std::int32_t k = 1; k <= 3 && k <= m.VertexCount(); ++k) {
    const double a = 0.123 + (k - 1) * 2 * kPi / 3;
    if (m.vertices[At(k)].X != 1e20 * std::cos(a) || m.vertices[At(k)].Y != 1e20 * std::sin(a)) {
      return fail() << "enclosing vertex " << k << " moved";
    }
  }
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const mesher::MesherTriangle& r = m.triangles[At(t)];
    const std::int32_t v[4] = {r.V0, r.V1, r.V2, r.V0};
    const std::int32_t e[3] = {r.E0, r.E1, r.E2};
    for (int k = 0; k < 3; ++k) {
      if (e[k] < 1 || e[k] > m.EdgeCount()) return fail() << "triangle " << t << " edge index";
      const mesher::MesherEdge& edge = m.edges[At(e[k])];
      const bool forward = edge.V1 == v[k] && edge.V2 == v[k + 1];
      const bool backward = edge.V1 == v[k + 1] && edge.V2 == v[k];
      if (!forward && !backward) return fail() << "edge " << e[k] << " does not join triangle " << t;
      if ((forward ? edge.T1 : edge.T2) != t) {
        return fail() << "edge " << e[k] << " does not name triangle " << t << " on its side";
      }
    }
    if (t != 2 && !Mesher::TouchesEnclosingVertex(r.V0, r.V1, r.V2)) {
      const mesher::MesherVertex &a = m.vertices[At(r.V0)], &b = m.vertices[At(r.V1)],
                                 &c = m.vertices[At(r.V2)];
      // Split points on a segment lie on it only up to rounding: a flat triangle of
      // them may come out a hair clockwise.
      const double area2 = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
      const double size = std::hypot(b.X - a.X, b.Y - a.Y) * std::hypot(c.X - a.X, c.Y - a.Y);
      if (area2 < -1e-12 * size || (area2 == 0 && size == 0)) {
        return fail() << "triangle " << t << " is not counter-clockwise: " << r.V0 << " " << r.V1
                      << " " << r.V2 << " (" << a.X << ", " << a.Y << ") (" << b.X << ", " << b.Y
                      << ") (" << c.X << ", " << c.Y << ")";
      }
    }
    const mesher::Quality q = m.TriangleQuality(r.V0, r.V1, r.V2);
    if (q.MinAngle != r.MinAngle || q.Quality != r.Quality || q.LeastCosine != r.LeastCosine) {
      return fail() << "triangle " << t << " rating " << r.MinAngle << "/" << r.Quality << "/"
                    << r.LeastCosine << " against " << q.MinAngle << "/" << q.Quality << "/"
                    << q.LeastCosine;
    }
  }
  for (std::int32_t e = 1; e <= m.EdgeCount(); ++e) {
    const mesher::MesherEdge& r = m.edges[At(e)];
    for (std::int32_t t : {r.T1, r.T2}) {
      if (t < 1 || t > m.TriangleCount()) return fail() << "edge " << e << " triangle index";
      const mesher::MesherTriangle& tr = m.triangles[At(t)];
      if (tr.E0 != e && tr.E1 != e && tr.E2 != e) {
        return fail() << "edge " << e << " names triangle " << t << " that does not list it";
      }
    }
    if (segment_flags && r.IsSegment && m.FindSegment(r.V1, r.V2) == 0) {
      return fail() << "edge " << e << " flagged without a segment";
    }
  }
  for (std::int32_t s = 1; s <= m.SegmentCount(); ++s) {
    const mesher::MesherSegment& r = m.segments[At(s)];
    if (r.A < 4 || r.B < 4 || r.A > m.VertexCount() || r.B > m.VertexCount() || r.A == r.B) {
      return fail() << "segment " << s << " (" << r.A << ", " << r.B << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

std::shared_ptr<PointList> ListOf(cEnumModel model, const std::vector<TerrainPoint>& pts) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z);
  return list;
}

std::vector<TerrainPoint> Square(double x0, double y0, double side, double z = 0) {
  return {{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z},
          {x0, y0, z}};
}

// The ring's plan points, scaled by f about (cx, cy): the region checks use a hull a
// hair larger and holes a hair smaller, as split points on a slanted segment lie on
// it only up to rounding.
std::vector<PlanPoint> Plan(const std::vector<TerrainPoint>& pts, double f = 1, double cx = 0,
                            double cy = 0) {
  std::vector<PlanPoint> out;
  for (const TerrainPoint& p : pts) out.push_back({cx + (p.X - cx) * f, cy + (p.Y - cy) * f});
  return out;
}

// One mesher call with the checker after every step and on the result.
struct MeshRun {
  platform::ScriptedHost host;
  platform::ScopedHost scope{host};
  AnisotropicTriangulator mesher;
  std::unique_ptr<TriangleMesh> mesh;
  std::vector<std::string> steps;

  explicit MeshRun(bool plain = false) {
    mesher.Tables().plain_scans = plain;
    mesher.Tables().after_step = [this](const char* step) {
      steps.push_back(step);
      EXPECT_TRUE(TablesHold(mesher.Tables(), step));
    };
  }
  void Go(const PointList& points, const base::Collection* cons, bool grading, std::int32_t max_vert,
          double angle = 30, bool is3d = false) {
    mesh = mesher.GetTriangleMesh(points, cons, grading, max_vert, angle, is3d);
    ASSERT_TRUE(mesh);
    if (cons && cons->Count() > 0 && mesh->TriangleCount() > 0) {
      EXPECT_TRUE(IsValidTin(TinOf(*mesh)));
    }
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const platform::HostCall& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
};

std::unique_ptr<PointList> RandomPoints(std::int32_t n, double side, unsigned seed) {
  auto pl = std::make_unique<PointList>();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.5, side - 0.5);
  for (std::int32_t i = 0; i < n; ++i) {
    const double x = u(rng), y = u(rng);
    pl->AddVertex(x, y, u(rng));
  }
  return pl;
}

// --- Kernel ----------------------------------------------------------------------------------

// A mesher holding the given vertices from 4 on, triangulated, without segments.
Mesher Triangulated(const std::vector<PlanPoint>& pts, bool grading = true) {
  Mesher m;
  m.Grading = grading;
  AppendRunEnclosing(m);
  for (const PlanPoint& p : pts) m.AppendVertex(p.X, p.Y, 0);
  m.ComputeNormalisation();
  m.BuildEnclosingTriangulation();
  return m;
}

TEST(MesherKernelTest, RatesTrianglesInTheMetric) {
  Mesher m = Triangulated({{0, 0}, {2, 0}, {1, std::sqrt(3.0)}, {0, 2}, {5, 0}, {5, 5}});
  const mesher::Quality eq = m.TriangleQuality(4, 5, 6);
  EXPECT_NEAR(eq.MinAngle, 60, 1e-9);
  EXPECT_NEAR(eq.Quality, 60, 1e-9);
  m.Grading = false;
  EXPECT_NEAR(m.TriangleQuality(4, 5, 6).Quality, (kPi / 3) / 36, 1e-12);  // side 2
  // A right isosceles triangle rates 45 whichever corner holds the right angle.
  for (auto [a, b, c] : {std::array{4, 8, 9}, std::array{8, 9, 4}, std::array{9, 4, 8}}) {
    EXPECT_NEAR(m.TriangleQuality(a, b, c).MinAngle, 45, 1e-9);
  }
  // A corner between two segments at an input vertex counts as 60 in Quality only.
  m.Grading = true;
  m.input_count = m.VertexCount();
  m.SetSegment(m.NewSegment(), 4, 5);
  m.SetSegment(m.NewSegment(), 4, 7);
  const mesher::Quality q = m.TriangleQuality(4, 5, 7);  // 90, 45, 45 degrees
  EXPECT_NEAR(q.MinAngle, 45, 1e-9);
  EXPECT_NEAR(q.Quality, 45, 1e-9);
  // With the third side a segment too every corner counts as 60.
  m.SetSegment(m.NewSegment(), 7, 5);
  const mesher::Quality q2 = m.TriangleQuality(4, 5, 7);
  EXPECT_NEAR(q2.MinAngle, 45, 1e-9);
  EXPECT_NEAR(q2.Quality, 60, 1e-9);
}

// The cosine of a bound in degrees, NaN outside (0, 90) as the flip test's bounds.
double CosineOf(double bound) {
  return bound > 0 && bound < 90 ? std::cos(bound * kPi / 180)
                                 : std::numeric_limits<double>::quiet_NaN();
}

// The flip test's shortcut: "the angle at A or B clearly below the bound" never
// contradicts the arc-tangent rating, at the rating itself, one step either side of it
// and further off, on regular, sliver, huge and metric-stretched triangles.
TEST(MesherKernelTest, AngleVerdictNeverContradictsTheRating) {
  for (const char* keyword : {"", "SINK", "DSTRETCH"}) {
    SCOPED_TRACE(keyword);
    Mesher m;
    AppendEnclosingTriangle(m);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 100);
    const PlanPoint fixed[] = {{0, 0}, {2, 0}, {1, std::sqrt(3.0)}, {0, 2}, {2, 2},
                               {50, 50}, {50, 50.000001}, {100, 50}, {1e-3, 0}, {0, 1e-3}};
    for (const PlanPoint& p : fixed) m.AppendVertex(p.X, p.Y, 0);
    for (int i = 0; i < 60; ++i) m.AppendVertex(u(rng), u(rng), 0);
    if (*keyword) m.keywords = {mesher::KeywordOf(keyword)};
    m.ComputeNormalisation();
    std::uniform_int_distribution<std::int32_t> pick(1, m.VertexCount());
    std::vector<std::array<std::int32_t, 3>> corners = {
        {4, 5, 6}, {5, 4, 6}, {4, 5, 8}, {8, 5, 4}, {4, 5, 7}, {9, 10, 11}, {11, 10, 9},
        {4, 12, 13}, {13, 12, 4}, {1, 2, 9}, {1, 4, 5}, {5, 4, 1}};
    for (int i = 0; i < 3000; ++i) corners.push_back({pick(rng), pick(rng), pick(rng)});
    int decided = 0, asked = 0;
    // Bounds at, beside and away from a rating; the verdicts are kept by place.
    const auto bounds = [](double rating) {
      return std::array{rating,         std::nextafter(rating, -1.0), std::nextafter(rating, 100.0),
                        rating - 1e-9,  rating + 1e-9, rating - 1e-4, rating + 1e-4,
                        rating - 1,     rating + 1,    0.0,           30.0,
                        60.0,           90.0};
    };
    for (const auto& [a, b, c] : corners) {
      if (a == b || b == c || a == c) continue;
      // The triangle and its turn (b, c, a): together they ask all three corners.
      std::array<bool, std::tuple_size_v<decltype(bounds(0.0))>> either{};
      for (const auto& [p, q, r] : {std::array{a, b, c}, std::array{b, c, a}}) {
        const mesher::Quality rated = m.TriangleQuality(p, q, r);
        const double rating = rated.MinAngle;
        const mesher::MetricSides sides = m.SidesOf(p, q, r);
        // The rating's own cosine stands for its MinAngle: never clearly below itself.
        ASSERT_FALSE(mesher::EdgeAngleBelow(sides, rated.LeastCosine)) << p << " " << q << " " << r;
        int k = 0;
        for (const double bound : bounds(rating)) {
          const bool below = mesher::EdgeAngleBelow(sides, CosineOf(bound));
          if (below) {
            ASSERT_FALSE(rating > bound) << p << " " << q << " " << r << " at " << bound;
          }
          either[k++] |= below;
        }
      }
      const double rating = m.TriangleQuality(a, b, c).MinAngle;
      int k = 0;
      for (const double bound : bounds(rating)) {
        if (bound - rating >= 1 && bound < 90) {
          ++asked;
          decided += either[k] ? 1 : 0;
        }
        ++k;
      }
    }
    // A degree below the bound, the shortcut settles nearly everything.
    EXPECT_GT(decided * 100, asked * 95);
  }
}

// A side of 1e-161 beside one of 1e47: its squared length is subnormal, rounded far
// short, and taken as it stands made the corner beside it look clearly below a bound
// that the rating's MinAngle lies above.
TEST(MesherKernelTest, ASubnormalSquaredSideSettlesNoCorner) {
  Mesher m;
  AppendEnclosingTriangle(m);
  m.AppendVertex(0, 0, 0);
  m.AppendVertex(5.9089742924271142e-162, 7.42540880764511e-162, 0);
  m.AppendVertex(4.8127830366835438e+46, 6.0479021494141929e+46, 0);
  for (const auto& [a, b, c] : {std::array{5, 4, 6}, std::array{4, 6, 5}}) {
    const double rating = m.TriangleQuality(a, b, c).MinAngle;
    ASSERT_GT(rating, 0);
    for (const double bound : {rating / 2, rating * 0.9}) {
      EXPECT_FALSE(mesher::EdgeAngleBelow(m.SidesOf(a, b, c), CosineOf(bound)))
          << a << " " << b << " " << c << " at " << bound;
    }
  }
}

// The flip test's plain differences for the identity metric: the same verdict as the
// metric's products, also where they differ in a zero's sign or overflow to infinity.
TEST(MesherKernelTest, PlainSidesGiveTheMetricSidesVerdict) {
  for (const char* keyword : {"", "SINK"}) {
    SCOPED_TRACE(keyword);
    Mesher m;
    AppendEnclosingTriangle(m);
    const PlanPoint points[] = {{0, 0}, {-0.0, 3}, {-0.0, -0.0}, {2, -0.0}, {-2, 0},
                                {1, std::sqrt(3.0)}, {1e-3, 0}, {1.7e308, 0}, {-1.7e308, 1},
                                {0, 1.7e308}, {-1, -1.7e308}, {50, 50.000001}};
    for (const PlanPoint& p : points) m.AppendVertex(p.X, p.Y, 0);
    if (*keyword) m.keywords = {mesher::KeywordOf(keyword)};
    m.ComputeNormalisation();
    for (std::int32_t a = 1; a <= m.VertexCount(); ++a) {
      for (std::int32_t b = 1; b <= m.VertexCount(); ++b) {
        for (std::int32_t c = 1; c <= m.VertexCount(); ++c) {
          if (a == b || b == c || a == c) continue;
          const mesher::MetricSides plain = m.CosineSidesOf(a, b, c), full = m.SidesOf(a, b, c);
          for (double bound : {1.0, 30.0, 45.0, 59.9, 60.0, 89.0}) {
            const double c0 = CosineOf(bound);
            ASSERT_EQ(mesher::EdgeAngleBelow(plain, c0), mesher::EdgeAngleBelow(full, c0))
                << a << " " << b << " " << c << " at " << bound;
          }
        }
      }
    }
  }
}

// The flip test's rejection with the old pair's least cosines for the bound: wherever
// it rejects, the ratings keep the edge too (the new pair's least angle is not above
// the old pair's), on random quads and on rotated rectangles and cocircular quads
// nudged by a few roundings, where the two pairs' least angles tie.
TEST(MesherKernelTest, FlipRejectionsAgreeWithTheRatings) {
  for (const char* keyword : {"", "SINK"}) {
    SCOPED_TRACE(keyword);
    Mesher m;
    AppendEnclosingTriangle(m);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    // Each quad: the edge (V1, V2) between (V1, V2, c1) and (V2, V1, c2), both
    // diagonals of four points (counter-clockwise when they are).
    std::vector<std::array<std::int32_t, 4>> quads;
    const auto add = [&](const PlanPoint (&p)[4]) {
      const std::int32_t first = m.VertexCount() + 1;
      for (const PlanPoint& q : p) m.AppendVertex(q.X, q.Y, 0);
      quads.push_back({first, first + 2, first + 3, first + 1});
      quads.push_back({first + 1, first + 3, first, first + 2});
    };
    for (int i = 0; i < 3000; ++i) {
      const double cx = 100 * u(rng), cy = 100 * u(rng), r = std::pow(10.0, 4 * u(rng) - 2);
      const double turn = 2 * kPi * u(rng), nudge = std::pow(10.0, -16 + 12 * u(rng));
      PlanPoint p[4];
      if (i % 3 == 0) {
        for (PlanPoint& q : p) q = {cx + r * u(rng), cy + r * u(rng)};
      } else {
        // A rectangle or, from four sorted angles, a cocircular quad.
        double a[4] = {0, kPi / 2 * (0.2 + u(rng)), kPi, 0};
        a[3] = a[1] + kPi;
        if (i % 3 == 2) {
          for (double& x : a) x = 2 * kPi * u(rng);
          std::sort(a, a + 4);
        }
        for (int k = 0; k < 4; ++k) {
          p[k] = {cx + r * std::cos(a[k] + turn) * (1 + nudge * (u(rng) - 0.5)),
                  cy + r * std::sin(a[k] + turn)};
        }
      }
      add(p);
    }
    if (*keyword) m.keywords = {mesher::KeywordOf(keyword)};
    m.ComputeNormalisation();
    int clear = 0, rejected = 0, ties = 0;
    for (const auto& [V1, V2, c1, c2] : quads) {
      const mesher::Quality o1 = m.TriangleQuality(V1, V2, c1), o2 = m.TriangleQuality(V2, V1, c2);
      const double c0 = std::max(o1.LeastCosine, o2.LeastCosine);
      const bool reject = mesher::EdgeAngleBelow(m.CosineSidesOf(c2, c1, V1), c0) ||
                          mesher::EdgeAngleBelow(m.CosineSidesOf(c1, c2, V2), c0);
      mesher::Quality n1, n2;
      m.FlipQualities(c2, c1, V1, V2, n1, n2);
      const double old_q = std::min(o1.MinAngle, o2.MinAngle);
      const double new_q = std::min(n1.MinAngle, n2.MinAngle);
      if (reject) {
        ASSERT_FALSE(new_q > old_q) << V1 << " " << V2 << " " << c1 << " " << c2;
      }
      // Counter-clockwise pairs the shape test passes: convex quads, where the flip test
      // asks all the corners that may settle.
      const bool convex = m.OrientationOf(V1, V2, c1) > 0 && m.OrientationOf(V1, V2, c2) < 0 &&
                          m.OrientationOf(c2, c1, V1) > 0 && m.OrientationOf(c2, c1, V2) < 0;
      if (convex && new_q < old_q - 1) {
        ++clear;
        rejected += reject ? 1 : 0;
      }
      ties += std::abs(new_q - old_q) < 1e-6 ? 1 : 0;
    }
    // Ties were met (the metric stretches them apart), and a degree off one the
    // rejection settles nearly every quad the shape test passes.
    EXPECT_TRUE(*keyword || ties > 1000) << ties;
    EXPECT_GT(rejected * 100, clear * 95);
  }
}

// The ratings' shortcuts (plain differences for the identity, cached arc tangents, a
// shared side's angle taken both ways round from one lookup) give the plain rating's
// bits, also on sides with a signed zero part, a product of parts that underflows, a
// difference that overflows, in either order of corners, and after the vertices moved
// by a rounding (a cache must not answer for the old sides).
TEST(MesherKernelTest, CachedRatingsEqualThePlainRatings) {
  const PlanPoint points[] = {{0, 0}, {-0.0, 3}, {-0.0, -0.0}, {2, -0.0}, {-2, 0},
                              {1, std::sqrt(3.0)}, {1e-3, 0}, {1e-200, 1e-200}, {-1e-170, 2e-170},
                              {1.7e308, 0}, {-1.7e308, 1}, {0, 1.7e308}, {-1, -1.7e308},
                              {50, 50.000001}, {-3, -4}};
  for (const char* keyword : {"", "SINK"}) {
    for (const bool grading : {true, false}) {
      SCOPED_TRACE(std::string(keyword) + (grading ? " graded" : " plain quality"));
      Mesher fast, plain;
      plain.plain_scans = true;
      for (Mesher* m : {&fast, &plain}) {
        m->Grading = grading;
        AppendEnclosingTriangle(*m);
        for (const PlanPoint& p : points) m->AppendVertex(p.X, p.Y, 0);
        if (*keyword) m->keywords = {mesher::KeywordOf(keyword)};
        m->ComputeNormalisation();
      }
      // Both ratings bit for bit (a signed zero or a NaN's payload included).
      const auto same = [](const mesher::Quality& x, const mesher::Quality& y) {
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        return bits(x.MinAngle) == bits(y.MinAngle) && bits(x.Quality) == bits(y.Quality);
      };
      // Three times over, so later passes read what the earlier left in the caches.
      for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2) {
          for (Mesher* m : {&fast, &plain}) {
            for (std::int32_t v = 4; v <= m->VertexCount(); ++v) {
              const mesher::MesherVertex& p = m->vertices[At(v)];
              m->SetVertex(v, p.X, std::nextafter(p.Y, 1e300), 0);
            }
          }
        }
        for (std::int32_t a = 1; a <= fast.VertexCount(); ++a) {
          for (std::int32_t b = 1; b <= fast.VertexCount(); ++b) {
            for (std::int32_t c = 1; c <= fast.VertexCount(); ++c) {
              if (a == b || b == c || a == c) continue;
              const mesher::Quality f = fast.TriangleQuality(a, b, c);
              const mesher::Quality p = plain.TriangleQuality(a, b, c);
              ASSERT_TRUE(same(f, p)) << a << " " << b << " " << c;
            }
          }
        }
        // The fans of an insertion (three) and a split (four), and a flip's pair.
        std::mt19937 rng(pass);
        std::uniform_int_distribution<std::int32_t> pick(1, fast.VertexCount());
        for (int i = 0; i < 4000; ++i) {
          const std::int32_t v[5] = {pick(rng), pick(rng), pick(rng), pick(rng), pick(rng)};
          const int n = i % 2 == 0 ? 3 : 4;  // repeated corners too
          mesher::Quality fan[4];
          fast.FanQualities(v, n, v[n], fan);
          for (int k = 0; k < n; ++k) {
            const mesher::Quality p = plain.TriangleQuality(v[k], v[(k + 1) % n], v[n]);
            ASSERT_TRUE(same(fan[k], p)) << i << " fan " << k;
          }
          mesher::Quality q1, q2;
          fast.FlipQualities(v[0], v[1], v[2], v[3], q1, q2);
          const mesher::Quality p1 = plain.TriangleQuality(v[0], v[1], v[2]);
          const mesher::Quality p2 = plain.TriangleQuality(v[1], v[0], v[3]);
          ASSERT_TRUE(same(q1, p1)) << i << " flip";
          ASSERT_TRUE(same(q2, p2)) << i << " flip";
        }
      }
    }
  }
}

TEST(MesherKernelTest, SplitsAnEdgeUnderAVertexAndKeepsTheSquaresFirstDiagonal) {
  Mesher m = Triangulated({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ASSERT_TRUE(TablesHold(m, "square"));
  // A perfect square: the other diagonal is no better, so no flip chose it.
  const std::int32_t d1 = m.FindEdge(4, 6), d2 = m.FindEdge(5, 7);
  EXPECT_NE(d1 != 0, d2 != 0);
  const std::int32_t diagonal = d1 != 0 ? d1 : d2;
  m.edges[At(diagonal)].IsSegment = true;
  const std::int32_t triangles = m.TriangleCount();
  const std::int32_t v = m.AppendVertex(2, 2, 0);
  m.InsertVertex(v);
  EXPECT_TRUE(TablesHold(m, "centre on the diagonal", false));
  EXPECT_EQ(m.TriangleCount(), triangles + 2);  // two triangles split in two each
  std::int32_t flagged = 0;
  for (std::int32_t e = 1; e <= m.EdgeCount(); ++e) flagged += m.edges[At(e)].IsSegment ? 1 : 0;
  EXPECT_EQ(flagged, 2);  // both halves of the segment edge
}

// A walk that ends strictly inside lets the insertion skip its own orientations: a
// point exactly on an edge (beside an enclosing corner, where no near-edge test follows)
// must still split that edge, as in the plain run, which never takes the walk's word.
TEST(MesherKernelTest, APointExactlyOnAnEdgeSplitsItAsThePlainRunDoes) {
  const std::vector<std::vector<PlanPoint>> cases = {
      {{0, 0}, {8, 0}, {4, 0}},
      {{0, 0}, {8, 0}, {0, 8}, {4, 0}, {0, 4}, {4, 4}},
      {{1, 1}, {3, 3}, {2, 2}, {5, 5}, {4, 4}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    Mesher tables[2];
    for (int plain = 0; plain < 2; ++plain) {
      Mesher& m = tables[plain];
      m.plain_scans = plain == 1;
      AppendRunEnclosing(m);
      for (const PlanPoint& p : cases[c]) m.AppendVertex(p.X, p.Y, 0);
      m.ComputeNormalisation();
      m.BuildEnclosingTriangulation();
      ASSERT_TRUE(TablesHold(m, "case " + std::to_string(c)));
    }
    const Mesher &fast = tables[0], &plain = tables[1];
    ASSERT_EQ(fast.TriangleCount(), plain.TriangleCount()) << c;
    for (std::int32_t t = 1; t <= fast.TriangleCount(); ++t) {
      const auto &x = fast.triangles[At(t)], &y = plain.triangles[At(t)];
      ASSERT_TRUE(x.V0 == y.V0 && x.V1 == y.V1 && x.V2 == y.V2 && x.E0 == y.E0 &&
                  x.E1 == y.E1 && x.E2 == y.E2)
          << c << " triangle " << t;
    }
  }
}

TEST(MesherKernelTest, WorstTriangleFollowsTheScanAcrossTheQueuesRange) {
  // Ratings at and beyond the ends of the queue's buckets, signed zeros, ties, and
  // rewrites below, at and above the current worst, with and without grading.
  const double ratings[] = {29.5,  0.0,   -0.0,  5e-324, 1e-300, 1e-12, 0.5,     7,     7,
                            7,     29.999, 30,   30.001, 45,     1e29,  1e30,    1e300, kPi,
                            1e-7,  3e-5,  12.25, 12.25,  0.75,   1e20,  std::nan(""), 2.5e-3};
  for (const bool grading : {true, false}) {
    SCOPED_TRACE(grading);
    Mesher fast, plain;
    plain.plain_scans = true;
    for (Mesher* m : {&fast, &plain}) {
      m->Grading = grading;
      AppendEnclosing(*m);
      for (int k = 0; k < 3; ++k) m->AppendVertex(k, k * k, 0);
      for (const double q : ratings) m->SetTriangle(m->NewTriangle(), 4, 5, 6, 0, 0, 0, {q, q});
      m->StartRefinementIndexes();
    }
    std::size_t next = 0;
    for (int step = 0; step < 120; ++step) {
      const std::int32_t p = plain.WorstTriangle();
      const bool picked = p != 0 && !(grading && plain.triangles[static_cast<std::size_t>(p)].Quality >= 30);
      ASSERT_EQ(fast.WorstTriangle(), picked ? p : 0) << step;
      if (p == 0) break;
      // The pick is rewritten (or dropped, every fifth step) as an insertion would, and
      // so is another triangle, written twice: only the last state of a round counts.
      const double q = ratings[next++ % std::size(ratings)] * (step % 3 == 0 ? 0.25 : 1.5);
      const double q1 = ratings[next % std::size(ratings)];
      const double q2 = ratings[(next + 7) % std::size(ratings)];
      const auto other = static_cast<std::int32_t>(1 + (step * 7) % std::size(ratings));
      for (Mesher* m : {&fast, &plain}) {
        if (step % 5 == 4) {
          m->SetLive(p, false);
        } else {
          m->SetTriangle(p, 4, 5, 6, 0, 0, 0, {q, q});
        }
        if (other != p) {
          m->SetTriangle(other, 4, 5, 6, 0, 0, 0, {q1, q1});
          m->SetTriangle(other, 4, 5, 6, 0, 0, 0, {q2, q2});
        }
      }
    }
  }
  // With grading, a worst rating exactly at the bound is never picked.
  for (const double q : {30.0, std::nextafter(30.0, 0.0)}) {
    Mesher fast;
    fast.Grading = true;
    AppendEnclosing(fast);
    for (int k = 0; k < 3; ++k) fast.AppendVertex(k, k * k, 0);
    fast.SetTriangle(fast.NewTriangle(), 4, 5, 6, 0, 0, 0, {45, 45});
    fast.SetTriangle(fast.NewTriangle(), 4, 5, 6, 0, 0, 0, {q, q});
    fast.StartRefinementIndexes();
    EXPECT_EQ(fast.WorstTriangle(), q < 30 ? 2 : 0) << q;
  }
}

TEST(MesherKernelTest, PlainDistancesGiveTheIdentityMetricsAnswers) {
  // Without keywords the encroachment and corner tests take plain squared distances; a
  // keyword that composes nothing keeps the identity but takes the metric's formula.
  // Differences that overflow, and coordinates far beyond the grids, included.
  Mesher plain, metric;
  metric.keywords = {mesher::Keyword::None};
  const PlanPoint points[] = {{0, 0},        {-0.0, 3},     {2, -0.0},    {1, std::sqrt(3.0)},
                              {1e-3, 0},     {1.7e308, 0},  {-1.7e308, 1}, {0, 1.7e308},
                              {-1, -1.7e308}, {1e154, 1e154}, {50, 50.000001}, {4, 4}};
  for (Mesher* m : {&plain, &metric}) {
    m->MaxVert = 1000;
    AppendEnclosing(*m);
    for (const PlanPoint& p : points) m->AppendVertex(p.X, p.Y, 0);
    m->ComputeNormalisation();
    m->StartRefinementIndexes();
  }
  const std::int32_t n = plain.VertexCount();
  for (const PlanPoint& q : {PlanPoint{1, 1}, {-0.0, 1.5}, {1.7e308, 1.7e308}, {-1e300, 0},
                             {3, 3}, {1e154, -1e154}, {0.5, 0.8}, {50, 50}}) {
    for (std::int32_t a = 1; a <= n; ++a) {
      for (std::int32_t b = 1; b <= n; ++b) {
        ASSERT_EQ(plain.IsEncroached(a, b, q.X, q.Y), metric.IsEncroached(a, b, q.X, q.Y))
            << a << " " << b << " at " << q.X << " " << q.Y;
        for (std::int32_t c = 4; c <= n; c += 3) {
          ASSERT_EQ(plain.NearestIsCorner(q.X, q.Y, a, b, c), metric.NearestIsCorner(q.X, q.Y, a, b, c))
              << a << " " << b << " " << c << " at " << q.X << " " << q.Y;
        }
      }
    }
  }
}

TEST(MesherKernelTest, FindsVerticesWithinTheTolerance) {
  for (bool plain : {false, true}) {
    Mesher m;
    m.plain_scans = plain;
    m.AppendVertex(10, 10, 0);
    m.AppendVertex(10.0005, 10, 0);
    EXPECT_EQ(m.FindVertex(10.0009, 10.0009), 1);
    EXPECT_EQ(m.FindVertex(10.0011, 10), 2);
    EXPECT_EQ(m.FindVertex(9.9989, 10), 0);
    EXPECT_EQ(m.FindVertex(10.0016, 10), 0);
  }
  // Around the lookup grid's cell bounds, both signs, at and near the tolerance.
  Mesher fast, plain;
  plain.plain_scans = true;
  for (Mesher* m : {&fast, &plain}) {
    for (int i = -6; i <= 6; ++i) m->AppendVertex(0.0005 * i + 0.0000001 * (i % 3), -0.0005 * i, 0);
    for (int i = -6; i <= 6; ++i) m->AppendVertex(1e6 + 0.0007 * i, 1e6 - 0.0011 * i, 0);
  }
  for (int i = -16; i <= 16; ++i) {
    for (int j = -16; j <= 16; ++j) {
      for (const double base : {0.0, 1e6}) {
        const double x = base + 0.00025 * i, y = base + 0.00025 * j;
        ASSERT_EQ(fast.FindVertex(x, y), plain.FindVertex(x, y)) << x << " " << y;
      }
    }
  }
}

// The flip test's orientation at a vertex reads the vertex's flag: it must take the
// formula Orientation picks from the position, also for vertices moved onto or off
// an enclosing vertex (the formulas round differently there).
TEST(MesherKernelTest, OrientationAtAVertexFollowsItsMovesOntoAndOffEnclosingVertices) {
  Mesher m;
  AppendRunEnclosing(m);
  const mesher::MesherVertex e1 = m.vertices[1], e2 = m.vertices[2];
  for (const PlanPoint& p : std::vector<PlanPoint>{{3, 1}, {-2, 5}, {7, -4}, {1, 1}}) {
    m.AppendVertex(p.X, p.Y, 0);
  }
  auto agree = [&](const std::string& step) {
    for (std::int32_t p = 1; p <= m.VertexCount(); ++p) {
      for (std::int32_t a = 1; a <= m.VertexCount(); ++a) {
        for (std::int32_t b = 1; b <= m.VertexCount(); ++b) {
          const mesher::MesherVertex& P = m.vertices[At(p)];
          const double want = m.Orientation(a, b, P.X, P.Y), got = m.OrientationOf(a, b, p);
          if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(got)) {
            ADD_FAILURE() << step << ": " << a << " " << b << " " << p << ": " << got << " for "
                          << want;
            return;
          }
        }
      }
    }
  };
  agree("inputs apart");
  struct Move {
    const char* step;
    std::int32_t v;
    double x, y;
  };
  const Move moves[] = {
      {"4 onto 1", 4, e1.X, e1.Y + 0.0005},     {"5 onto 2", 5, e2.X - 0.0004, e2.Y},
      {"4 off again", 4, 3, 1},                 {"6 onto 1", 6, e1.X, e1.Y},
      {"5 off again", 5, -2, 5},                {"6 off again", 6, 7, -4},
      {"7 onto 2 after all left", 7, e2.X, e2.Y},
      // Enclosing vertices brought near the others and the origin, then back.
      {"7 near the origin", 7, 0.0004, 0.0004}, {"1 next to 7", 1, 0.001, 0.0005},
      {"1 next to 4", 1, 3.0007, 1},            {"1 back", 1, e1.X, e1.Y},
  };
  for (const Move& move : moves) {
    m.SetVertex(move.v, move.x, move.y, 0);
    agree(move.step);
  }
  m.AppendVertex(e2.X, e2.Y - 0.0006, 0);
  agree("appended next to 2");
}

// --- Metric ------------------------------------------------------------------------------------

TEST(MesherMetricTest, ComposesKeywordsFromTheLeft) {
  struct Case {
    std::vector<std::string> items;
    double u, v;
    Metric want;
  };
  const double r2 = std::sqrt(2.0) + 0.4;
  const Case cases[] = {
      {{}, 0.3, 0.7, {1, 0, 0, 1}},
      {{"HSTRETCH", "VSTRETCH"}, 0.3, 0.2, {1, 0, 0, 1}},
      {{"HSTRETCH", "hstretch"}, 0.3, 0.2, {0.25, 0, 0, 4}},
      {{" HSTRETCH"}, 0.3, 0.2, {1, 0, 0, 1}},
      {{"CENTER"}, 0, 0, {2.5, 0, 0, 2.5}},
      {{"PERIMETER"}, 0, 0, {0.4, 0, 0, 0.4}},
      {{"PERIMETER"}, 1, 1, {r2, 0, 0, r2}},
      {{"SINK"}, 1, 0, {0.5, 0, 0, 2}},
      {{"SINK"}, 0, 0, {1, 0, 0, 1}},
      {{"SINK", "CENTER"}, 0.5, 0, {1 / 1.4 / (std::sqrt(0.5) + 1), 0, 0,
                                    (std::sqrt(0.5) + 1) / 1.4}},
      {{"NOSUCH", "HSTRETCH"}, 0.3, 0.2, {0.5, 0, 0, 2}},
      {{"DSTRETCH"}, 0.1, 0.9, {1.25, -0.75, -0.75, 1.25}},
      {{"LEFT"}, 0.5, 0, {std::exp(-0.5) + 0.6, 0, 0, std::exp(-0.5) + 0.6}},
  };
  for (const Case& c : cases) {
    // Extent -1..1 in both directions: (u, v) is the plan point itself.
    Mesher m = Triangulated({{-1, -1}, {1, 1}});
    for (const std::string& item : c.items) m.keywords.push_back(mesher::KeywordOf(item));
    const Metric got = m.MetricAt(c.u, c.v);
    SCOPED_TRACE(c.items.empty() ? std::string("(none)") : c.items[0]);
    EXPECT_NEAR(got.m11, c.want.m11, 1e-12);
    EXPECT_NEAR(got.m12, c.want.m12, 1e-12);
    EXPECT_NEAR(got.m21, c.want.m21, 1e-12);
    EXPECT_NEAR(got.m22, c.want.m22, 1e-12);
  }
}

TEST(MesherMetricTest, NormalisesTheLongerSideAndTakesScaleOneWithoutExtent) {
  Mesher m = Triangulated({{10, 20}, {30, 25}});
  EXPECT_EQ(m.cx, 20);
  EXPECT_EQ(m.cy, 22.5);
  EXPECT_EQ(m.scale, 0.1);
  Mesher flat = Triangulated({{5, 5}, {5, 5}});
  EXPECT_EQ(flat.scale, 1);
}

TEST(MesherMetricTest, FloorValueAndDirectionalTensor) {
  const std::pair<double, double> cases[] = {{2.82, 2}, {0, 0},    {-0.3, -0.3}, {-0.5, -0.5},
                                             {-1.4, -2}, {-1, -2}, {-2.5, -3}};
  for (auto [x, want] : cases) EXPECT_EQ(mesher::FloorValue(x), want) << x;
  double dx = 0, dy = 0;
  const Metric id = mesher::DirectionalTensor(dx, dy, 3, 5);
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(id.m11, 3);
  EXPECT_EQ(id.m22, 5);
  EXPECT_NEAR(mesher::AngleBetweenDirections(3, -3), 2 * kPi - 6, 1e-12);
}

// --- Segments -----------------------------------------------------------------------------

TEST(MesherSegmentTest, SplitPointsLieOnPowerOfTwoShellsAroundInputVertices) {
  Mesher m = Triangulated({{0, 0}, {10, 0}, {20, 3}});
  m.input_count = 4;  // only vertex 4 is an input vertex
  const std::int32_t v = m.AppendVertex(0, 0, 0);
  m.SegmentSplitPoint(v, 5, 4);  // length 10 from the input vertex: at 4
  EXPECT_DOUBLE_EQ(m.vertices[At(v)].X, 4);
  EXPECT_DOUBLE_EQ(m.vertices[At(v)].Y, 0);
  m.SegmentSplitPoint(v, 5, 6);  // between two other vertices: the midpoint
  EXPECT_DOUBLE_EQ(m.vertices[At(v)].X, 15);
  EXPECT_DOUBLE_EQ(m.vertices[At(v)].Y, 1.5);
}

TEST(MesherSegmentTest, AClosedHullGetsNoZeroLengthSegment) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 10))));
  PointList none;
  run.Go(none, &cons, true, 4);  // no budget: the tables are those of the input
  EXPECT_EQ(run.mesher.Tables().SegmentCount(), 4);
}

// The mended fault: a refinement step whose encroached segments have all lost their
// edge changed nothing and was repeated forever.
TEST(MesherSegmentTest, RefinementEndsWhenEverySplitWasKickedOut) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  Mesher m = Triangulated({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
  m.MaxVert = 1000;
  m.input_count = 7;
  // The diagonal that is not an edge, as a segment.
  const bool first = m.FindEdge(4, 6) != 0;
  m.SetSegment(m.NewSegment(), first ? 5 : 4, first ? 7 : 6);
  m.RemoveEnclosingTriangles();
  m.RefineMesh();
  EXPECT_EQ(m.VertexCount(), 7);
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args.at(0), "some segment was kicked out of the triangulation");
}

// --- Whole runs ------------------------------------------------------------------------------

TEST(AnisotropicTriangulatorTest, GradingReachesTheAngleBoundWithinTheBudget) {
  for (const char* keyword : {"", "PERIMETER", "HSTRETCH", "SWIRL"}) {
    SCOPED_TRACE(keyword);
    MeshRun run;
    if (*keyword) run.mesher.TransformationList()->Add(base::Variant(keyword));
    base::Collection cons;
    // A hull with a sharp corner (small input angle) and a hole.
    cons.Add(base::Variant(ListOf(csHull, {{0, 0}, {100, 0}, {100, 100}, {20, 8}, {0, 0}})));
    cons.Add(base::Variant(ListOf(csHole, Square(60, 10, 20))));
    auto points_list = RandomPoints(20, 50, 7);
    PointList& points = *points_list;
    run.Go(points, &cons, true, 5000);
    const Mesher& m = run.mesher.Tables();
    ASSERT_LT(m.VertexCount(), 5000);
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      if (m.triangles[At(t)].Live) {
        EXPECT_GE(m.triangles[At(t)].Quality, 30) << t;
      }
    }
    EXPECT_EQ(run.mesher.LastErrorCode(), 0);
    EXPECT_TRUE(InsideRegion(TinOf(*run.mesh),
                             Plan({{0, 0}, {100, 0}, {100, 100}, {20, 8}, {0, 0}}, 1 + 1e-9, 60, 20),
                             {Plan(Square(60, 10, 20), 1 - 1e-9, 70, 20)}));
    EXPECT_GT(run.mesh->TriangleCount(), 40);
    const std::vector<std::string> want_steps = {"input", "initial", "segments", "carved",
                                                 "segment edges", "refined", "holes"};
    EXPECT_EQ(run.steps, want_steps);
  }
}

TEST(AnisotropicTriangulatorTest, WithoutGradingTheBudgetIsSpent) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 10))));
  PointList none;
  run.Go(none, &cons, false, 100);
  EXPECT_EQ(run.mesher.Tables().VertexCount(), 100);
  EXPECT_LE(run.mesh->PointCount(), 96);
  EXPECT_GT(run.mesh->PointCount(), 80);
  EXPECT_EQ(run.mesher.LastErrorCode(), 0);
}

TEST(AnisotropicTriangulatorTest, CallerVisibleEffects) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  {
    AnisotropicTriangulator mesher;
    base::CollectionPtr list = mesher.TransformationList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(mesher.TransformationList(), list);
  }
  auto points_list = RandomPoints(30, 20, 3);
    PointList& points = *points_list;
  // AngleBound above 30 is written back; 20 stays; an unset cCon becomes empty.
  for (auto [given, used] : {std::pair{45.0, 30.0}, std::pair{20.0, 20.0}}) {
    AnisotropicTriangulator mesher;
    base::CollectionPtr cons;
    double bound = given;
    auto mesh = mesher.GetTriangleMesh(points, cons, true, 300, bound, true);
    EXPECT_EQ(bound, used);
    ASSERT_TRUE(cons);
    EXPECT_EQ(cons->Count(), 0);
    EXPECT_EQ(mesher.Tables().AngleBound, used);
    // No constraints: the unrefined triangulation of the points, not re-indexed.
    EXPECT_EQ(mesher.Tables().VertexCount(), 33);
    EXPECT_EQ(mesh->PointCount(), 30);
    auto copy = mesh->Clone();
    copy->Reindex();
    EXPECT_TRUE(IsValidTin(TinOf(*copy)));
    EXPECT_TRUE(testing::CoversHull(TinOf(*copy)));
  }
  // A clockwise hull comes back counter-clockwise; only a hole: the convex hull serves
  // for the call and leaves cCon again.
  auto hull = ListOf(csHull, {{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}});
  base::Collection cons;
  cons.Add(base::Variant(hull));
  AnisotropicTriangulator mesher;
  mesher.GetTriangleMesh(points, &cons, true, 300);
  EXPECT_TRUE(hull->IsCCWPoly());
  double x = 0, y = 0, z = 0;
  hull->GetPoint(2, x, y, z);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 0);
  base::Collection only_hole;
  only_hole.Add(base::Variant(ListOf(csHole, Square(5, 5, 4))));
  auto mesh = mesher.GetTriangleMesh(points, &only_hole, true, 300);
  EXPECT_EQ(only_hole.Count(), 1);
  EXPECT_GT(mesh->TriangleCount(), 0);
  EXPECT_TRUE(InsideRegion(TinOf(*mesh), {}, {Plan(Square(5, 5, 4))}));
}

TEST(AnisotropicTriangulatorTest, OutputIsClockwiseAndKeepsConstraintVerticesOnce) {
  MeshRun run;
  base::Collection cons;
  auto hull = ListOf(csHull, Square(0, 0, 10, 5));
  cons.Add(base::Variant(hull));
  PointList points;
  points.AddVertex(10.0004, 0.0004, 7);  // a corner of the hull again
  points.AddVertex(4, 6, 2);
  run.Go(points, &cons, true, 300, 30, true);
  // With elevations the constraint vertex took the point's coordinates and Z first.
  double x = 0, y = 0, z = 0;
  hull->GetPoint(2, x, y, z);
  EXPECT_EQ(x, 10.0004);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(run.mesher.Tables().input_count, 8);  // 3 enclosing, 4 corners, 1 point
  const auto tin = TinOf(*run.mesh);
  for (const auto& tri : tin.triangles) {
    const TerrainPoint &a = tin.points[At(tri[0])], &b = tin.points[At(tri[1])],
                       &c = tin.points[At(tri[2])];
    EXPECT_LT((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y), 0);
  }
}

TEST(AnisotropicTriangulatorTest, NewVerticesTakeTheElevationOfTheirSavedTriangle) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, {{0, 0, 10}, {30, 0, 20}, {0, 30, 30}, {0, 0, 10}})));
  PointList none;
  run.Go(none, &cons, false, 60, 30, true);
  const Mesher& m = run.mesher.Tables();
  ASSERT_GT(m.VertexCount(), 10);
  for (std::int32_t v = 7; v <= m.VertexCount(); ++v) {
    const mesher::MesherVertex& p = m.vertices[At(v)];
    if (!m.created[At(v)]) continue;
    EXPECT_NEAR(p.Z, 10 + p.X / 3 + 2 * p.Y / 3, 1e-9) << v;
  }
}

// The mended fault: a surveyed elevation of exactly 0 counted as "no elevation" and
// was overwritten from a neighbour.
TEST(AnisotropicTriangulatorTest, SurveyedZeroElevationIsKept) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 20, 5))));
  PointList points;
  points.AddVertex(10, 10, 0);
  points.AddVertex(5, 12, 0);
  run.Go(points, &cons, true, 300, 30, true);
  EXPECT_EQ(run.mesher.Tables().vertices[8].Z, 0);
  EXPECT_EQ(run.mesher.Tables().vertices[9].Z, 0);
  std::int32_t zeros = 0;
  for (std::int32_t p = 1; p <= run.mesh->PointCount(); ++p) {
    double x = 0, y = 0, z = 0;
    run.mesh->GetPoint(p, x, y, z);
    zeros += z == 0 ? 1 : 0;
    EXPECT_GE(z, 0);
    EXPECT_LE(z, 5);
  }
  EXPECT_GE(zeros, 2);
}

TEST(AnisotropicTriangulatorTest, AnInputThatFillsTheBudgetLeavesTheSegmentsUnenforced) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 10))));
  PointList none;
  run.Go(none, &cons, true, 7);
  const std::vector<std::string> want = {" Not enough vertices to make all the segments"};
  EXPECT_EQ(run.Messages(), want);
  EXPECT_EQ(run.mesher.LastErrorCode(), ecWrongConstraints);
  EXPECT_FALSE(run.mesher.Tables().segments_enforced);
  EXPECT_EQ(run.mesh->TriangleCount(), 2);  // the triangles off the enclosing ones
  EXPECT_EQ(run.mesher.Shortfalls(), AnisotropicTriangulator::kBudgetSpent);
  // A caller that words the shortfall itself takes the message instead of a box.
  std::vector<std::string> taken;
  run.mesher.SetMessages([&](const std::string& text) { taken.push_back(text); });
  run.Go(none, &cons, true, 7);
  EXPECT_EQ(taken, want);
  EXPECT_EQ(run.Messages(), want);
  EXPECT_EQ(run.mesher.Shortfalls(), AnisotropicTriangulator::kBudgetSpent);
}

// 300 points on a gentle slope over a 200 m square, at multiples of 1/64 from (0, 0):
// moved to any origin a survey takes, the run sees the same numbers.
std::vector<TerrainPoint> SixtyFourthsSite(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 200 * 64);
  std::vector<TerrainPoint> site;
  for (int i = 0; i < 300; ++i) {
    const double x = u(rng) / 64.0, y = u(rng) / 64.0;
    site.push_back({x, y, 100 + x / 32 + y / 64});
  }
  return site;
}

// A site at survey coordinates meshes as the same site at the origin: the whole run
// was in the survey's coordinates, where flips between the enclosing triangles turned
// triangle 1 inside and carving ate the site (an offset of 1e5 kept 138 of 1123
// points, some at 1e20). The site's coordinates are multiples of 1/64 from (0, 0), so
// at either origin the run sees the same numbers: the same mesh, the input points
// exactly where they were, the new ones within a rounding of the offset.
TEST(AnisotropicTriangulatorTest, ASiteAtSurveyCoordinatesMeshesAsAtTheOrigin) {
  const std::vector<TerrainPoint> site = SixtyFourthsSite(5);
  struct Run {
    std::unique_ptr<TriangleMesh> mesh;
    std::int32_t code = -1;
  };
  auto run = [&](double ox, double oy, bool grading) {
    MeshRun r;
    PointList points;
    for (const TerrainPoint& p : site) points.AddVertex(ox + p.X, oy + p.Y, p.Z);
    base::Collection cons;
    cons.Add(base::Variant(ListOf(csHull, Square(ox, oy, 200, 100))));
    std::vector<TerrainPoint> hole = Square(ox + 80, oy + 80, 30);
    cons.Add(base::Variant(ListOf(csHole, hole)));
    cons.Add(base::Variant(ListOf(csPath, {{ox + 20, oy + 40, 101}, {ox + 60, oy + 170, 105}})));
    r.Go(points, &cons, grading, static_cast<std::int32_t>(site.size()) + 3 + 400, 30, true);
    return Run{std::move(r.mesh), r.mesher.LastErrorCode()};
  };
  for (const bool grading : {false, true}) {
    const Run at_origin = run(0, 0, grading);
    ASSERT_EQ(at_origin.code, 0);
    ASSERT_GT(at_origin.mesh->TriangleCount(), 400);
    for (const auto& [ox, oy] : {std::pair{1e5, 1e5}, std::pair{1.5e6, 5e6}, std::pair{6.5e5, 4.9e6}}) {
      SCOPED_TRACE(std::to_string(ox) + ", " + std::to_string(oy) + (grading ? ", grading" : ""));
      const Run there = run(ox, oy, grading);
      EXPECT_EQ(there.code, 0);
      ASSERT_EQ(there.mesh->PointCount(), at_origin.mesh->PointCount());
      ASSERT_EQ(there.mesh->TriangleCount(), at_origin.mesh->TriangleCount());
      for (std::int32_t p = 1; p <= there.mesh->PointCount(); ++p) {
        double x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
        at_origin.mesh->GetPoint(p, x0, y0, z0);
        there.mesh->GetPoint(p, x, y, z);
        EXPECT_NEAR(x - ox, x0, 1e-9) << p;
        EXPECT_NEAR(y - oy, y0, 1e-9) << p;
        EXPECT_EQ(z, z0) << p;
      }
      for (std::int32_t t = 1; t <= there.mesh->TriangleCount(); ++t) {
        std::int32_t a0 = 0, b0 = 0, c0 = 0, a = 0, b = 0, c = 0;
        at_origin.mesh->GetTriangleIndexes(t, a0, b0, c0);
        there.mesh->GetTriangleIndexes(t, a, b, c);
        EXPECT_EQ((std::array<std::int32_t, 3>{a, b, c}), (std::array<std::int32_t, 3>{a0, b0, c0})) << t;
      }
      // Every survey point off the hole is a corner, where it was.
      PointList corners;
      for (std::int32_t p = 1; p <= there.mesh->PointCount(); ++p) {
        double x = 0, y = 0, z = 0;
        there.mesh->GetPoint(p, x, y, z);
        corners.AddVertex(x, y, z);
      }
      for (const TerrainPoint& q : site) {
        if (q.X > 80 && q.X < 110 && q.Y > 80 && q.Y < 110) continue;
        const std::int32_t k = corners.FindPoint(ox + q.X, oy + q.Y, 0);
        ASSERT_GT(k, 0) << q.X << ", " << q.Y;
        double x = 0, y = 0, z = 0;
        corners.GetPoint(k, x, y, z);
        EXPECT_EQ(z, q.Z);
      }
    }
  }
}

// Without constraints the run is the triangulation of the points less the triangles at
// the enclosing vertices, and at survey coordinates it is the one at the origin, moved:
// the same triangles in the same order, each corner exactly where it was.
TEST(AnisotropicTriangulatorTest, ASiteWithoutConstraintsAtSurveyCoordinatesMeshesAsAtTheOrigin) {
  const std::vector<TerrainPoint> site = SixtyFourthsSite(9);
  auto run = [&](double ox, double oy) {
    MeshRun r;
    PointList points;
    for (const TerrainPoint& p : site) points.AddVertex(ox + p.X, oy + p.Y, p.Z);
    r.Go(points, nullptr, false, 400);
    EXPECT_EQ(r.mesher.LastErrorCode(), 0);
    return std::move(r.mesh);
  };
  const std::unique_ptr<TriangleMesh> at_origin = run(0, 0);
  ASSERT_GT(at_origin->TriangleCount(), 500);
  for (const auto& [ox, oy] : {std::pair{1e5, 1e5}, std::pair{1.5e6, 5e6}, std::pair{6.5e5, 4.9e6}}) {
    SCOPED_TRACE(std::to_string(ox) + ", " + std::to_string(oy));
    const std::unique_ptr<TriangleMesh> there = run(ox, oy);
    ASSERT_EQ(there->TriangleCount(), at_origin->TriangleCount());
    for (std::int32_t t = 1; t <= there->TriangleCount(); ++t) {
      double a[9], b[9];
      at_origin->GetTriangle(t, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      there->GetTriangle(t, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
      for (int k = 0; k < 9; k += 3) {
        ASSERT_EQ(b[k] - ox, a[k]) << t;
        ASSERT_EQ(b[k + 1] - oy, a[k + 1]) << t;
        ASSERT_EQ(b[k + 2], a[k + 2]) << t;
      }
    }
  }
}

// Sites hundreds of kilometres wide near the origin: the ratings at the enclosing
// vertices are no longer all ties there. Triangle 1 was flipped inside (carving then
// ate the site and kept the outside) and a flip that made fewer triangles touch an
// enclosing vertex was flipped back for its angles without end.
TEST(AnisotropicTriangulatorTest, AWideSiteIsCarvedFromTheEnclosingTrianglesAndEnds) {
  for (const double side : {3e5, 5e5, 1e7}) {
    SCOPED_TRACE(side);
    MeshRun run;
    auto points = RandomPoints(624, side, 5);
    auto hull = points->GetConvexHull();
    auto ring_of = std::make_unique<std::vector<TerrainPoint>>();
    for (std::int32_t k = 1; k <= hull->Count(); ++k) {
      double x = 0, y = 0, z = 0;
      hull->GetPoint(k, x, y, z);
      ring_of->push_back({x, y, z});
    }
    base::Collection cons;
    cons.Add(base::Variant(std::static_pointer_cast<base::Object>(hull)));
    run.Go(*points, &cons, false, 624 + 3 + 500);
    EXPECT_EQ(run.mesher.LastErrorCode(), 0);
    EXPECT_TRUE(run.Messages().empty());
    const testing::Tin tin = TinOf(*run.mesh);
    EXPECT_TRUE(InsideRegion(tin, Plan(*ring_of, 1 + 1e-9, side / 2, side / 2), {}));
    for (std::int32_t i = 1; i <= points->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      points->GetPoint(i, x, y, z);
      EXPECT_NE(run.mesh->TriangleAt(x, y), 0) << i;
    }
  }
}

// --- Bad input ---------------------------------------------------------------------------

TEST(AnisotropicTriangulatorTest, BadInputEndsWithAValidMeshAndACode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<TerrainPoint> points;
    std::vector<std::pair<cEnumModel, std::vector<TerrainPoint>>> cons;
    std::int32_t max_vert;
    double angle;
    std::int32_t code;
    std::uint32_t shortfalls;
  };
  using M = AnisotropicTriangulator;
  const std::vector<TerrainPoint> some = {{1, 1, 1}, {5, 2, 1}, {3, 6, 1}, {7, 7, 1}};
  const Case cases[] = {
      {"nothing", {}, {}, 300, 30, ecMissingData, M::kNothingInside},
      {"one point", {{1, 2, 3}}, {}, 300, 30, ecMissingData, M::kNothingInside},
      {"one point with hull", {{1, 2, 3}}, {{csHole, Square(0, 0, 1)}}, 300, 30, ecMissingData,
       M::kNothingInside},
      {"duplicates", {{1, 1, 0}, {1, 1, 0}, {1.0005, 1, 0}, {4, 1, 0}, {2, 3, 0}}, {}, 300, 30, 0, 0},
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, {}, 300, 30, ecMissingData,
       M::kNothingInside},
      {"collinear with path", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {{csPath, {{0, 0}, {2, 2}}}}, 300,
       30, ecMissingData, M::kNothingInside},
      {"budget below 4", some, {{csHull, Square(0, 0, 8)}}, 2, 30, ecWrongConstraints, M::kBudgetSpent},
      {"angle 0", some, {{csHull, Square(0, 0, 8)}}, 300, 0, 0, 0},
      {"angle negative", some, {{csHull, Square(0, 0, 8)}}, 300, -5, 0, 0},
      {"angle NaN", some, {{csHull, Square(0, 0, 8)}}, 300, nan, 0, 0},
      {"NaN point", {{1, 1, 1}, {nan, 2, 2}, {5, 2, 1}, {3, 6, 1}}, {{csHull, Square(0, 0, 8)}}, 300,
       30, ecWrongFormat, M::kNotFinite},
      {"self-crossing hull", some, {{csHull, {{0, 0}, {8, 8}, {8, 0}, {0, 8}, {0, 0}}}}, 300, 30,
       ecWrongConstraints, M::kCrossingLeftOut | M::kNothingInside},
      {"crossing breaklines", some,
       {{csHull, Square(0, 0, 8)}, {csPath, {{1, 4}, {7, 4}}}, {csPath, {{4, 1}, {4, 7}}}}, 2000,
       30, ecWrongConstraints, M::kCrossingLeftOut},
      {"breakline through a point", some, {{csHull, Square(0, 0, 8)}, {csPath, {{0, 1}, {8, 1}}}},
       2000, 30, 0, 0},
      {"zero extent", {{3, 3, 1}, {3, 3, 1}, {3.0001, 3, 2}}, {{csPath, {{3, 3}, {3, 3}}}}, 300, 30,
       ecMissingData, M::kNothingInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshRun run;
    PointList points;
    for (const TerrainPoint& p : c.points) points.AddVertex(p.X, p.Y, p.Z);
    base::Collection cons;
    for (const auto& [model, pts] : c.cons) cons.Add(base::Variant(ListOf(model, pts)));
    run.Go(points, &cons, true, c.max_vert, c.angle);
    EXPECT_EQ(run.mesher.LastErrorCode(), c.code);
    EXPECT_EQ(run.mesher.Shortfalls(), c.shortfalls);
    EXPECT_LE(run.mesher.Tables().VertexCount(), std::max(c.max_vert, 3 + 5 * 2 + 8));
  }
  // Items that are no point lists raise before anything is changed.
  auto hull = ListOf(csHull, {{0, 0}, {0, 8}, {8, 8}, {8, 0}, {0, 0}});
  for (base::Variant bad : {base::Variant(std::shared_ptr<base::Object>()), base::Variant(3)}) {
    base::Collection cons;
    cons.Add(base::Variant(hull));
    cons.Add(bad);
    AnisotropicTriangulator mesher;
    PointList points;
    EXPECT_THROW(mesher.GetTriangleMesh(points, &cons), base::Error);
    EXPECT_FALSE(hull->IsCCWPoly());
  }
}

// --- Indexes against the plain scans -----------------------------------------------------------

TEST(AnisotropicTriangulatorTest, IndexedLookupsGiveThePlainScansTables) {
  struct Case {
    const char* keyword;
    bool grading;
    std::int32_t max_vert;
    bool is3d;
  };
  for (const Case& c : {Case{"", true, 400, true}, Case{"SINK", true, 600, false},
                        Case{"PERIMETER", false, 300, true}, Case{"DSTRETCH", true, 500, true},
                        Case{"", false, 1500, false}}) {
    SCOPED_TRACE(c.keyword);
    std::vector<std::unique_ptr<MeshRun>> runs;
    // Each run installs its own host: they must go in the reverse order.
    struct Reverse {
      std::vector<std::unique_ptr<MeshRun>>& runs;
      ~Reverse() {
        while (!runs.empty()) runs.pop_back();
      }
    } reverse{runs};
    for (bool plain : {true, false}) {
      auto run = std::make_unique<MeshRun>(plain);
      if (*c.keyword) run->mesher.TransformationList()->Add(base::Variant(c.keyword));
      base::Collection cons;
      cons.Add(base::Variant(ListOf(csHull, {{0, 0, 1}, {60, 0, 2}, {60, 40, 3}, {30, 45, 4},
                                             {0, 40, 5}, {0, 0, 1}})));
      cons.Add(base::Variant(ListOf(csHole, Square(40, 10, 8, 2))));
      cons.Add(base::Variant(ListOf(csPath, {{5, 5, 1}, {25, 30, 6}, {45, 35, 2}})));
      auto points_list = RandomPoints(60, 40, 11);
    PointList& points = *points_list;
      points.AddVertex(0, 0, 9);  // a hull corner again
      run->Go(points, &cons, c.grading, c.max_vert, 30, c.is3d);
      runs.push_back(std::move(run));
    }
    const Mesher& a = runs[0]->mesher.Tables();
    const Mesher& b = runs[1]->mesher.Tables();
    ASSERT_EQ(a.VertexCount(), b.VertexCount());
    ASSERT_EQ(a.EdgeCount(), b.EdgeCount());
    ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
    ASSERT_EQ(a.SegmentCount(), b.SegmentCount());
    for (std::int32_t v = 1; v <= a.VertexCount(); ++v) {
      ASSERT_EQ(a.vertices[At(v)].X, b.vertices[At(v)].X) << v;
      ASSERT_EQ(a.vertices[At(v)].Y, b.vertices[At(v)].Y) << v;
      ASSERT_EQ(a.vertices[At(v)].Z, b.vertices[At(v)].Z) << v;
    }
    for (std::int32_t e = 1; e <= a.EdgeCount(); ++e) {
      const auto &x = a.edges[At(e)], &y = b.edges[At(e)];
      ASSERT_TRUE(x.V1 == y.V1 && x.V2 == y.V2 && x.T1 == y.T1 && x.T2 == y.T2 &&
                  x.IsSegment == y.IsSegment)
          << e;
    }
    for (std::int32_t t = 1; t <= a.TriangleCount(); ++t) {
      const auto &x = a.triangles[At(t)], &y = b.triangles[At(t)];
      ASSERT_TRUE(x.V0 == y.V0 && x.V1 == y.V1 && x.V2 == y.V2 && x.E0 == y.E0 && x.E1 == y.E1 &&
                  x.E2 == y.E2 && x.Live == y.Live && x.Quality == y.Quality &&
                  x.MinAngle == y.MinAngle && x.LeastCosine == y.LeastCosine)
          << t;
    }
    for (std::int32_t s = 1; s <= a.SegmentCount(); ++s) {
      ASSERT_EQ(a.segments[At(s)].A, b.segments[At(s)].A);
      ASSERT_EQ(a.segments[At(s)].B, b.segments[At(s)].B);
    }
    EXPECT_EQ(runs[0]->Messages(), runs[1]->Messages());
    // Every pair, joined or not (enclosing vertices with their large fans included).
    Mesher& fast = runs[1]->mesher.Tables();
    const std::int32_t n = std::min(fast.VertexCount(), 90);
    std::vector<std::int32_t> found;
    for (bool plain : {false, true}) {
      fast.plain_scans = plain;
      for (std::int32_t p = 1; p <= n; ++p) {
        for (std::int32_t q = 1; q <= n; ++q) found.push_back(fast.FindEdge(p, q));
      }
    }
    fast.plain_scans = false;
    ASSERT_TRUE(std::equal(found.begin(), found.begin() + n * n, found.begin() + n * n));
  }
}

// The input stage's own lookup must merge input points as the scan does: near pairs
// just within and just beyond the tolerance, chains of them, a hull corner and a
// breakline vertex given again a hair off, a point a hair off a breakline.
TEST(AnisotropicTriangulatorTest, InputPointsMergeAsTheScanMerges) {
  auto points = RandomPoints(40, 20, 5);
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> off(-0.0015, 0.0015);
  const std::int32_t n = points->Count();
  for (std::int32_t k = 1; k <= n; ++k) {
    double x = 0, y = 0, z = 0;
    points->GetPoint(k, x, y, z);
    for (int j = 0; j < 3; ++j) points->AddVertex(x + off(rng), y + off(rng), z);
  }
  points->AddVertex(19.9995, 0.0009, 1);
  points->AddVertex(10.0009, 9.9991, 1);
  points->AddVertex(6, 6.0005, 1);
  std::vector<double> tables[2];
  for (const bool plain : {true, false}) {
    MeshRun run(plain);
    base::Collection cons;
    cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 20))));
    cons.Add(base::Variant(ListOf(csPath, {{2, 2, 0}, {10, 10, 0}, {18, 3, 0}})));
    run.Go(*points, &cons, true, 3000);
    const Mesher& m = run.mesher.Tables();
    std::vector<double>& t = tables[plain ? 0 : 1];
    for (std::int32_t v = 1; v <= m.VertexCount(); ++v) {
      t.insert(t.end(), {m.vertices[At(v)].X, m.vertices[At(v)].Y, m.vertices[At(v)].Z});
    }
    for (std::int32_t k = 1; k <= m.SegmentCount(); ++k) {
      t.insert(t.end(), {static_cast<double>(m.segments[At(k)].A), static_cast<double>(m.segments[At(k)].B)});
    }
    t.push_back(static_cast<double>(run.mesh->TriangleCount()));
  }
  EXPECT_EQ(tables[0], tables[1]);
}

// Breaklines the input stage rewrites (one through an input point becomes a chain, one
// crossing an earlier one is left out, one given twice is kept once): the segment
// index must forget the pieces that are gone.
TEST(AnisotropicTriangulatorTest, SegmentLookupsForgetPiecesTheInputStageDropped) {
  MeshRun run;
  base::Collection cons;
  cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 20))));
  cons.Add(base::Variant(ListOf(csPath, {{2, 10, 0}, {18, 10, 0}})));   // through (10, 10)
  cons.Add(base::Variant(ListOf(csPath, {{10, 2, 0}, {12, 18, 0}})));   // crosses it
  cons.Add(base::Variant(ListOf(csPath, {{3, 3, 0}, {6, 15, 0}, {3, 3, 0}})));  // twice
  PointList points;
  points.AddVertex(10, 10.0004, 1);
  points.AddVertex(15, 5, 1);
  run.Go(points, &cons, true, 200);
  Mesher& m = run.mesher.Tables();
  std::vector<std::int32_t> found;
  for (bool plain : {false, true}) {
    m.plain_scans = plain;
    for (std::int32_t p = 1; p <= m.VertexCount(); ++p) {
      for (std::int32_t q = 1; q <= m.VertexCount(); ++q) found.push_back(m.FindSegment(p, q));
    }
  }
  const auto half = found.size() / 2;
  EXPECT_TRUE(std::equal(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(half),
                         found.begin() + static_cast<std::ptrdiff_t>(half)));
}

TEST(AnisotropicTriangulatorTest, NearestVertexAndSegmentsAgreeWithTheScansOnTies) {
  // A lattice: many points at equal distances from the query points, in the plain
  // metric (ties on the corner test's disk) and a stretched one.
  for (const std::vector<mesher::Keyword>& keywords :
       {std::vector<mesher::Keyword>{}, std::vector<mesher::Keyword>{mesher::Keyword::HStretch}}) {
    SCOPED_TRACE(keywords.size());
    Mesher fast, plain;
    BuildPair(fast, plain, [&](Mesher& m) {
      for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) m.AppendVertex(i, j, 0);
      }
      for (int i = 0; i + 1 < 12; ++i) m.SetSegment(m.NewSegment(), 4 + i, 5 + i);
      m.keywords = keywords;
      m.ComputeNormalisation();
      m.StartRefinementIndexes();
    });
    // The corner test of a Steiner point: the nearest among the corners, beside others
    // as near with a lower or higher number, or none of them.
    const auto corners = [](std::int32_t n) {
      return std::vector<std::array<std::int32_t, 3>>{
          {n + 13, n, 2}, {n + 1, n + 12, n + 13}, {n - 1, n - 12, n + 1}, {n + 24, n + 25, n - 24}};
    };
    for (double x = -3; x <= 14; x += 0.25) {
      for (double y = -3; y <= 14; y += 0.5) ASSERT_TRUE(LookupsAsScans(fast, plain, x, y, corners));
    }
  }
}

TEST(AnisotropicTriangulatorTest, GridsRebuiltAsTheCountGrowsKeepTheScansAnswers) {
  // Refinement's vertices made one by one, from 20 to 20 times as many: the grids are
  // rebuilt on the way and must still hold every vertex and segment.
  Mesher fast, plain;
  BuildPair(fast, plain, [](Mesher& m) {
    for (int k = 0; k < 20; ++k) m.AppendVertex(k % 5 * 3, k / 5 * 4, 0);
    for (int k = 4; k < 8; ++k) m.SetSegment(m.NewSegment(), k, k + 1);
    m.StartRefinementIndexes();
  });
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 13);
  const auto corners = [](std::int32_t n) {
    return std::vector<std::array<std::int32_t, 3>>{{n, n + 1, 4}, {n - 1, n + 2, n + 3}};
  };
  while (fast.VertexCount() < 480) {
    const double x = u(rng), y = u(rng);
    ASSERT_EQ(fast.NewVertex(x, y), plain.NewVertex(x, y));
    if (fast.VertexCount() % 40 != 0) continue;
    for (double qx = -1; qx <= 13; qx += 0.7) {
      for (double qy = -1; qy <= 13; qy += 0.9) {
        ASSERT_TRUE(LookupsAsScans(fast, plain, qx, qy, corners)) << fast.VertexCount() << " vertices";
      }
    }
  }
}

TEST(AnisotropicTriangulatorTest, NearestVertexAgreesWithTheScansWhereGridCellsOverflow) {
  // A tight cluster fills one cell past what it holds in place; vertices then appear
  // outside the grid's box, move out of and into the cluster, and are made in it.
  Mesher fast, plain;
  plain.plain_scans = true;
  for (Mesher* m : {&fast, &plain}) {
    m->MaxVert = 1000;
    AppendEnclosing(*m);
    for (const PlanPoint p : {PlanPoint{0, 0}, {100, 0}, {100, 100}, {0, 100}}) m->AppendVertex(p.X, p.Y, 0);
    for (int k = 0; k < 40; ++k) m->AppendVertex(50 + 0.01 * (k % 7), 50 + 0.013 * (k / 7), 0);
    m->StartRefinementIndexes();
    m->AppendVertex(130, 40, 0);
    m->AppendVertex(-25, 60, 0);
    m->SetVertex(10, 120, 120, 0);  // out of the cluster and the box
    m->SetVertex(12, 20, 80, 0);
    m->SetVertex(8, 50.02, 50.005, 0);  // a corner into the cluster
    // Refinement's vertices are filed where they are made; past the budget the record
    // stays zeroed and unflagged.
    m->MaxVert = 52;
    ASSERT_EQ(m->NewVertex(75, 30), 50);
    ASSERT_EQ(m->NewVertex(49.995, 50.03), 51);
    ASSERT_EQ(m->NewVertex(10, 10), 0);
    ASSERT_EQ(m->VertexCount(), 52);
    EXPECT_TRUE(m->created[50] && m->created[51] && !m->created[52]);
    EXPECT_TRUE(m->vertices[52].X == 0 && m->vertices[52].Y == 0 && m->vertices[52].Z == 0);
  }
  for (double x = -30; x <= 135; x += 7.5) {
    for (double y = -5; y <= 125; y += 6.5) {
      const std::int32_t n = plain.NearestVertex(x, y);
      ASSERT_EQ(fast.NearestVertex(x, y), n) << x << " " << y;
    }
  }
  for (double x = 49.9; x <= 50.2; x += 0.0125) {
    for (double y = 49.9; y <= 50.2; y += 0.015) {
      const std::int32_t n = plain.NearestVertex(x, y);
      ASSERT_EQ(fast.NearestVertex(x, y), n) << x << " " << y;
      for (const std::array<std::int32_t, 3>& c :
           {std::array<std::int32_t, 3>{n, 4, 5}, {n + 1, n + 7, 6}, {n - 1, n - 7, 9}}) {
        ASSERT_EQ(fast.NearestIsCorner(x, y, c[0], c[1], c[2]), n == c[0] || n == c[1] || n == c[2])
            << x << " " << y << " " << c[0];
      }
    }
  }
}

}  // namespace anisotropic_triangulator_test
}  // namespace mdv::terrain

namespace mdv::terrain {
namespace anisotropic_triangulator_test {

// Random inputs of every awkward kind (points on a coarse lattice, so duplicates and
// collinear runs are common; breaklines through points and along the hull; random
// budgets and keywords): the tables hold after every step and the result is a TIN.
TEST(AnisotropicTriangulatorTest, RandomAwkwardInputsKeepTheTablesValid) {
  const char* keywords[] = {"", "PERIMETER", "SINK", "DSTRETCH", "TOP", "DLINE"};
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> lattice(0, 12), coin(0, 3);
    MeshRun run(seed % 5 == 0);
    const char* keyword = keywords[seed % 6];
    if (*keyword) run.mesher.TransformationList()->Add(base::Variant(keyword));
    PointList points;
    const int n = 3 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) points.AddVertex(lattice(rng), lattice(rng), lattice(rng));
    base::Collection cons;
    if (coin(rng) != 0) cons.Add(base::Variant(ListOf(csHull, Square(0, 0, 12, 1))));
    for (int k = coin(rng); k > 0; --k) {
      std::vector<TerrainPoint> path;
      for (int j = 0; j < 2 + coin(rng); ++j) {
        path.push_back({static_cast<double>(lattice(rng)), static_cast<double>(lattice(rng)), 2});
      }
      cons.Add(base::Variant(ListOf(coin(rng) == 0 ? csHole : csPath, path)));
    }
    const auto max_vert = static_cast<std::int32_t>(4 + rng() % 600);
    run.Go(points, &cons, seed % 2 == 0, max_vert, 30, seed % 3 == 0);
    // Refused requests still count: a step splitting several segments passes the budget
    // by at most one each.
    EXPECT_LE(run.mesher.Tables().VertexCount(),
              std::max(max_vert, 3 + n + 40) + run.mesher.Tables().SegmentCount());
  }
}

}  // namespace anisotropic_triangulator_test
}  // namespace mdv::terrain
