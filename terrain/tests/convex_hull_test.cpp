#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {
namespace convex_hull_test {

constexpr double kPi = 3.14159265358979;

using Points = std::vector<TerrainPoint>;  // 0-based here, T = 1-based list index

std::shared_ptr<PointList> MakeList(const Points& pts) {
  auto list = std::make_shared<PointList>();
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z, 0);
  return list;
}

Points Read(const PointList& list) {
  Points out(static_cast<std::size_t>(list.Count()));
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    TerrainPoint& p = out[static_cast<std::size_t>(i) - 1];
    list.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  return out;
}

// The walk as written: every point is read at every step.
double OracleBearing(double dx, double dy) {
  if (dy != 0) {
    double b = std::atan(dx / dy);
    if (dy < 0) b += kPi;
    if (b < 0) b += 2 * kPi;
    return b;
  }
  if (dx > 0) return kPi / 2;
  if (dx < 0) return 3 * kPi / 2;
  return 999;
}

struct OracleResult {
  Points hull;
  bool closed = false;  // false: the extents rectangle
};

OracleResult OracleHull(const Points& in) {
  const std::size_t n = in.size();
  std::vector<TerrainPoint> p(n + 1);
  for (std::size_t i = 0; i < n; ++i) p[i + 1] = {in[i].X, in[i].Y, in[i].Z, double(i + 1)};
  std::size_t s = 1;
  std::size_t e = 1;
  for (std::size_t i = 1; i <= n; ++i) {
    if (p[i].X < p[s].X) s = i;
    if (p[i].X > p[e].X) e = i;
  }
  std::vector<std::size_t> walk;
  std::size_t c = s;
  std::size_t cand = 0;
  bool past = false;
  bool closed = false;
  for (;;) {
    double best = 100;
    for (std::size_t k = 1; k <= n; ++k) {
      if (k == c) continue;
      double b = OracleBearing(p[k].X - p[c].X, p[k].Y - p[c].Y);
      if (past) {
        b += kPi;
        if (b >= 2 * kPi) b -= 2 * kPi;
      }
      if (b < best) {
        best = b;
        cand = k;
      }
    }
    if (cand == 0 || walk.size() + 1 > n) break;
    walk.push_back(cand);
    if (cand == s) {
      closed = true;
      break;
    }
    if (cand == e) past = true;
    c = cand;
  }
  OracleResult out;
  out.closed = closed;
  if (closed) {
    for (std::size_t k : walk) out.hull.push_back(p[k]);
    return out;
  }
  TerrainPoint lo{1e30, 1e30, 1e30, 0}, hi{-1e30, -1e30, -1e30, 0};
  for (std::size_t i = 1; i <= n; ++i) {
    lo.X = std::min(lo.X, p[i].X), lo.Y = std::min(lo.Y, p[i].Y), lo.Z = std::min(lo.Z, p[i].Z);
    hi.X = std::max(hi.X, p[i].X), hi.Y = std::max(hi.Y, p[i].Y);
  }
  // The fallback corners are added with T 0, which AddVertex turns into their index.
  out.hull = {
      {lo.X, lo.Y, lo.Z, 1}, {lo.X, hi.Y, lo.Z, 2}, {hi.X, hi.Y, lo.Z, 3}, {hi.X, lo.Y, lo.Z, 4}};
  return out;
}

// The hull is a clockwise convex ring (straight runs allowed) ending at the first
// westernmost point, with every input point inside or on it.
void ExpectHullInvariants(const Points& in, const Points& hull) {
  ASSERT_GE(hull.size(), 2u);
  double scale = 1;
  for (const TerrainPoint& p : in) scale = std::max({scale, std::abs(p.X), std::abs(p.Y)});
  const double tol = 1e-9 * scale * scale;
  std::size_t s = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i].X < in[s].X) s = i;
  }
  EXPECT_EQ(hull.back().T, double(s + 1)) << "the ring ends at the start point";
  auto cross = [](const TerrainPoint& o, const TerrainPoint& a, const TerrainPoint& b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
  };
  const std::size_t m = hull.size();
  for (std::size_t i = 0; i < m; ++i) {
    const TerrainPoint& a = hull[i];
    const TerrainPoint& b = hull[(i + 1) % m];
    const TerrainPoint& c = hull[(i + 2) % m];
    EXPECT_LE(cross(a, b, c), tol) << "left turn at hull vertex " << (i + 1) % m + 1;
    for (const TerrainPoint& p : in) {
      ASSERT_LE(cross(a, b, p), tol)
          << "point (" << p.X << ", " << p.Y << ") outside edge " << i + 1;
    }
  }
}

// Returns whether the walk closed.
bool ExpectSameAsOracle(const Points& in) {
  auto list = MakeList(in);
  auto hull = list->GetConvexHull();
  EXPECT_NE(hull, nullptr);
  if (!hull) return false;
  EXPECT_EQ(hull->Model, csHull);
  const Points got = Read(*hull);
  const OracleResult oracle = OracleHull(in);
  const Points& want = oracle.hull;
  EXPECT_EQ(got.size(), want.size());
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("hull vertex " + std::to_string(i + 1));
    EXPECT_EQ(got[i].X, want[i].X);
    EXPECT_EQ(got[i].Y, want[i].Y);
    EXPECT_EQ(got[i].Z, want[i].Z);
    EXPECT_EQ(got[i].T, want[i].T);
  }
  if (oracle.closed) ExpectHullInvariants(in, got);
  return oracle.closed;
}

TEST(ConvexHullTest, WalkOrderAndTieRules) {
  struct Case {
    const char* name;
    Points in;
    std::vector<std::pair<double, double>> hull;
  };
  const Case cases[] = {
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"collinear points come back to the start",
       {{0, 0}, {1, 0}, {2, 0}},
       {{1, 0}, {2, 0}, {0, 0}}},
      {"equal smallest X: the first listed starts, Y does not decide",
       {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
       {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
      {"point on an edge listed first is taken",
       {{0, 0}, {0.5, 1}, {1, 0}, {1, 1}, {0, 1}},
       {{0, 1}, {0.5, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"point on an edge listed after the far corner is skipped",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 1}},
       {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"interior and repeated points are left out",
       {{0, 0}, {4, 0}, {2, 1}, {4, 0}, {2, 3}, {0, 0}},
       {{2, 3}, {4, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.in);
    auto hull = list->GetConvexHull();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->Model, csHull);
    const Points got = Read(*hull);
    ASSERT_EQ(got.size(), c.hull.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].X, c.hull[i].first) << "vertex " << i + 1;
      EXPECT_EQ(got[i].Y, c.hull[i].second) << "vertex " << i + 1;
    }
    EXPECT_EQ(list->Count(), static_cast<std::int32_t>(c.in.size())) << "source list unchanged";
  }
}

TEST(ConvexHullTest, HullPointsKeepTheirOwnZAndT) {
  PointList list;
  list.AddVertex(0, 0, 5, 11);
  list.AddVertex(2, 0, 6, 12);
  list.AddVertex(1, 2, 7, 13);
  auto hull = list.GetConvexHull();
  ASSERT_NE(hull, nullptr);
  const Points got = Read(*hull);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Z, 7);
  EXPECT_EQ(got[0].T, 13);
  EXPECT_EQ(got[2].Z, 5);
  EXPECT_EQ(got[2].T, 11);
}

TEST(ConvexHullTest, EmptyListGivesNothing) {
  PointList list;
  EXPECT_EQ(list.GetConvexHull(), nullptr);
}

TEST(ConvexHullTest, WalkThatCannotCloseFallsBackToTheExtents) {
  struct Case {
    const char* name;
    Points in;
  };
  const Case cases[] = {
      {"one point", {{3, 4, 5}}},
      {"coinciding points", {{3, 4, 5}, {3, 4, 2}, {3, 4, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.in);
    auto hull = list->GetConvexHull();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->Model, csHull);
    const Points got = Read(*hull);
    ASSERT_EQ(got.size(), 4u);
    double zmin = 1e30;
    for (const TerrainPoint& p : c.in) zmin = std::min(zmin, p.Z);
    for (const TerrainPoint& p : got) {
      EXPECT_EQ(p.X, 3);
      EXPECT_EQ(p.Y, 4);
      EXPECT_EQ(p.Z, zmin);
    }
    EXPECT_FALSE(ExpectSameAsOracle(c.in));
  }
}

// The band-limited walk against the full walk on inputs full of ties: grids in
// several orders, points on a circle, duplicates, large map coordinates, collinear
// sets.
TEST(ConvexHullTest, SameHullAsTheFullWalk) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Case {
    std::string name;
    Points in;
  };
  std::vector<Case> cases;

  for (int seed = 0; seed < 6; ++seed) {
    Points pts;
    const int n = 50 + seed * 300;
    for (int i = 0; i < n; ++i) pts.push_back({unit(rng) * 100, unit(rng) * 60, unit(rng) * 10});
    cases.push_back({"uniform " + std::to_string(n), pts});
  }
  {
    Points pts;  // small integer coordinates: many collinear and repeated points
    for (int i = 0; i < 800; ++i) {
      pts.push_back(
          {std::floor(unit(rng) * 12), std::floor(unit(rng) * 9), std::floor(unit(rng) * 5)});
    }
    cases.push_back({"integer lattice with repeats", pts});
  }
  {
    Points row_major, column_major;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 30; ++x) row_major.push_back({x * 2.5, y * 2.5, double(x + y)});
    }
    for (int x = 0; x < 30; ++x) {
      for (int y = 0; y < 40; ++y) column_major.push_back({x * 2.5, y * 2.5, double(x + y)});
    }
    Points shuffled = row_major;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    Points reversed(row_major.rbegin(), row_major.rend());
    cases.push_back({"grid by rows", row_major});
    cases.push_back({"grid by columns", column_major});
    cases.push_back({"grid shuffled", shuffled});
    cases.push_back({"grid reversed", reversed});
  }
  {
    Points pts;  // every point on the hull, plus a few inside
    for (int i = 0; i < 360; ++i) {
      const double a = i * 2 * kPi / 360;
      pts.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a), 1});
    }
    for (int i = 0; i < 100; ++i) pts.push_back({30 + unit(rng) * 40, 30 + unit(rng) * 40, 0});
    std::shuffle(pts.begin(), pts.end(), rng);
    cases.push_back({"circle", pts});
  }
  {
    Points pts;  // survey points in map coordinates, 0.001 apart near the border
    for (int i = 0; i < 1500; ++i) {
      pts.push_back({4500000.0 + unit(rng) * 250, 5100000.0 + unit(rng) * 180, 200 + unit(rng)});
    }
    for (int i = 0; i < 50; ++i) {
      pts.push_back({4500000.0 + i * 0.001, 5100000.0 + 90 + i * 0.0007, 201});
    }
    cases.push_back({"map coordinates", pts});
  }
  {
    Points pts;  // hull corners repeated, listed before and after
    const Points corners = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 200; ++i) pts.push_back({unit(rng) * 10, unit(rng) * 10});
    for (const TerrainPoint& c : corners) {
      pts.insert(pts.begin(), c);
      pts.push_back(c);
    }
    cases.push_back({"repeated corners", pts});
  }
  cases.push_back({"diagonal line", {{0, 0}, {3, 3}, {1, 1}, {2, 2}, {-1, -1}}});
  cases.push_back({"vertical line", {{5, 0}, {5, 3}, {5, 1}, {5, -2}}});
  cases.push_back({"two points", {{1, 1}, {0, 0}}});
  cases.push_back({"tiny extent", {{0, 0}, {1e-7, 0}, {1e-7, 1e-7}, {0, 1e-7}, {5e-8, 5e-8}}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ExpectSameAsOracle(c.in)) << "every one of these walks closes";
  }
}

// Outlines with hundreds of points on them, where the walk reads only the stretch
// ahead of each point: densified arcs, sides with points listed in any order and
// repeated, a coarse lattice full of collinear and coinciding points, all at survey
// coordinates, against the full walk.
TEST(ConvexHullTest, LongOutlinesSameAsTheFullWalk) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr double kX = 1500000.0, kY = 5000000.0;
  struct Case {
    std::string name;
    Points in;
  };
  std::vector<Case> cases;
  auto inside = [&](Points& pts, int n, double cx, double cy, double r) {
    while (n > 0) {
      const double x = 2 * unit(rng) - 1, y = 2 * unit(rng) - 1;
      if (x * x + y * y >= 0.9) continue;
      pts.push_back({cx + r * x, cy + r * y, 1});
      --n;
    }
  };
  for (int round = 0; round < 3; ++round) {
    Points arc;  // a tank densified to 2 mm, some of it rounded to the millimetre
    const int m = 400 + 200 * round;
    const double r = m * 0.002 / (2 * kPi);
    for (int i = 0; i < m; ++i) {
      const double a = 0.1 * round + i * 2 * kPi / m;
      double x = kX + r * std::cos(a), y = kY + r * std::sin(a);
      if (round == 2) x = std::round(x * 1000) / 1000, y = std::round(y * 1000) / 1000;
      arc.push_back({x, y, 2});
    }
    inside(arc, m, kX, kY, r);
    Points reversed(arc.rbegin(), arc.rend());
    Points shuffled = arc;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    cases.push_back({"arc " + std::to_string(round) + " in order", arc});
    cases.push_back({"arc " + std::to_string(round) + " reversed", reversed});
    cases.push_back({"arc " + std::to_string(round) + " shuffled", shuffled});
  }
  for (int round = 0; round < 4; ++round) {
    // A polygon whose sides hold evenly spaced points (rounded to the millimetre on
    // odd rounds), corners and some side points repeated, listed in any order.
    Points pts;
    const int sides = 5 + 4 * round;
    std::vector<std::pair<double, double>> corner;
    for (int k = 0; k < sides; ++k) {
      const double a = 2 * kPi * (k + 0.5 * unit(rng)) / sides, r = 60 + 5 * unit(rng);
      corner.push_back({kX + r * std::cos(a), kY + r * std::sin(a)});
    }
    for (int k = 0; k < sides; ++k) {
      const auto [px, py] = corner[static_cast<std::size_t>(k)];
      const auto [qx, qy] = corner[static_cast<std::size_t>((k + 1) % sides)];
      const int on_side = 40 + 10 * round;
      for (int j = 0; j < on_side; ++j) {
        const double t = double(j) / on_side;
        double x = px + (qx - px) * t, y = py + (qy - py) * t;
        if (round % 2) x = std::round(x * 1000) / 1000, y = std::round(y * 1000) / 1000;
        pts.push_back({x, y, double(k)});
        if (j % 7 == 0) pts.push_back({x, y, double(k) + 0.5});
      }
    }
    inside(pts, 300, kX, kY, 40);
    std::shuffle(pts.begin(), pts.end(), rng);
    cases.push_back({"polygon of " + std::to_string(sides) + " sides", pts});
  }
  {
    Points pts;  // a 1 m lattice: rows and columns of collinear and repeated points
    for (int i = 0; i < 1500; ++i) {
      pts.push_back({kX + std::floor(unit(rng) * 40), kY + std::floor(unit(rng) * 25), 3});
    }
    cases.push_back({"survey lattice", pts});
  }
  for (int round = 0; round < 2; ++round) {
    // Hull points each with a few neighbours a few units in the last place away,
    // which the order round the inside may put on either side of it.
    Points pts;
    const int m = 300;
    for (int i = 0; i < m; ++i) {
      const double a = i * 2 * kPi / m;
      const double x = kX + 30 * std::cos(a), y = kY + 30 * std::sin(a);
      pts.push_back({x, y, 0});
      for (int j = 0; j < 3; ++j) {
        const double ulp = 2.3283064365386963e-10 * (round + 1);
        pts.push_back({x + ulp * std::floor(unit(rng) * 7 - 3), y + ulp * std::floor(unit(rng) * 7 - 3), 1});
      }
    }
    inside(pts, 200, kX, kY, 25);
    if (round == 1) std::shuffle(pts.begin(), pts.end(), rng);
    cases.push_back({"blurred ring " + std::to_string(round), pts});
  }
  {
    Points pts;  // a square's sides walked point by point, each side in list order
    for (int j = 0; j < 100; ++j) pts.push_back({kX + j * 0.5, kY + 50, 1});
    for (int j = 0; j < 100; ++j) pts.push_back({kX + 50, kY + 50 - j * 0.5, 1});
    for (int j = 0; j < 100; ++j) pts.push_back({kX + 50 - j * 0.5, kY, 1});
    for (int j = 0; j < 100; ++j) pts.push_back({kX, kY + j * 0.5, 1});
    inside(pts, 200, kX + 25, kY + 25, 20);
    cases.push_back({"square's sides in order", pts});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ExpectSameAsOracle(c.in)) << "every one of these walks closes";
  }
}

// A list whose points were all NaN gave a square of +-1e30 (the extents of nothing),
// and a point at infinity became a hull vertex. Points without a position are dropped,
// as the triangulator drops them: the hull is that of the others, their numbers kept.
TEST(ConvexHullTest, NonFinitePointsGaveASquareOfTheEmptyExtents) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Points in;
  };
  const Case cases[] = {
      {"two points at minus infinity", {{0, 0}, {-kInf, 1}, {2, 3}, {-kInf, 5}, {3, 1}}},
      {"east at infinity", {{0, 0}, {kInf, 1}, {1, 3}, {kInf, -2}, {-1, 1}}},
      {"an infinite Y", {{0, 0}, {2, -kInf}, {4, 1}, {1, 2}}},
      {"a NaN first", {{nan, 0}, {1, 1}, {2, 0}, {1, -1}}},
      {"a NaN among them", {{1, 1}, {0, 0}, {nan, 3}, {2, 0}, {1, -1}}},
      {"a NaN height", {{1, 1, nan}, {0, 0}, {1, 3}, {2, 0}, {1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points finite;
    std::vector<double> number;  // the original list's number of each finite point
    for (std::size_t i = 0; i < c.in.size(); ++i) {
      const TerrainPoint& p = c.in[i];
      if (std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z)) {
        finite.push_back(p);
        number.push_back(static_cast<double>(i + 1));
      }
    }
    const std::shared_ptr<PointList> hull = MakeList(c.in)->GetConvexHull();
    ASSERT_NE(hull, nullptr);
    const Points got = Read(*hull);
    const OracleResult want = OracleHull(finite);
    ASSERT_TRUE(want.closed);
    ASSERT_EQ(got.size(), want.hull.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const TerrainPoint& w = want.hull[i];
      EXPECT_TRUE(got[i].X == w.X && got[i].Y == w.Y && got[i].Z == w.Z &&
                  got[i].T == number[static_cast<std::size_t>(w.T) - 1])
          << "hull vertex " << i + 1;
    }
  }
  EXPECT_EQ(MakeList({{nan, 0}, {1, nan}, {kInf, 2}})->GetConvexHull(), nullptr);
}

}  // namespace convex_hull_test
}  // namespace mdv::terrain
