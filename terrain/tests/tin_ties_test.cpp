// Ties decided by the ground: four survey points on one circle and rows of points on
// one line give one TIN wherever the survey lies, and no triangle without area.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/tin_ties_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace tin_ties_test {

struct Origin {
  double x, y;
};
constexpr Origin kOrigins[] = {{0, 0}, {3'500'000, 6'200'000}, {2'618'400, 1'187'300}};

double Mm(double v) { return std::round(v * 1000) / 1000; }

double Ground(double x, double y) { return 180 + 0.08 * x - 0.05 * y + 3 * std::sin(x / 23) * std::cos(y / 17); }

// A jittered 3 m field on 150 x 90 m, nothing within 16 m of (75, 45) but 24 points at
// 15 m on a circle about it (a tank's rim from a CAD circle), all to the millimetre.
std::vector<TerrainPoint> RimSurvey() {
  std::mt19937_64 rng(93);
  std::uniform_real_distribution<double> jitter(-0.8, 0.8);
  std::vector<TerrainPoint> pts;
  for (double y = 0; y <= 90; y += 3) {
    for (double x = 0; x <= 150; x += 3) {
      const double px = x + jitter(rng), py = y + jitter(rng);
      if (std::hypot(px - 75, py - 45) < 16) continue;
      pts.push_back({Mm(px), Mm(py), Mm(Ground(px, py)), 0});
    }
  }
  for (int k = 0; k < 24; ++k) {
    const double a = k * std::numbers::pi / 12;
    const double px = 75 + 15 * std::cos(a), py = 45 + 15 * std::sin(a);
    pts.push_back({Mm(px), Mm(py), Mm(Ground(px, py)), 0});
  }
  return pts;
}

// A pentagon whose sides run in whole millimetre steps (every side point on its side
// in decimals, not in binary), a row of points across it the same way, and a jittered
// 0.5 m field inside.
std::vector<TerrainPoint> StraightSidedSurvey() {
  const std::array<std::array<double, 2>, 5> corner = {{{0, 0}, {12, 0}, {18, 8}, {6, 14}, {-3, 8}}};
  std::vector<TerrainPoint> pts;
  auto row = [&](std::array<double, 2> p, std::array<double, 2> q, int steps) {
    for (int i = 0; i < steps; ++i) {
      const double x = Mm(p[0] + (q[0] - p[0]) * i / steps), y = Mm(p[1] + (q[1] - p[1]) * i / steps);
      pts.push_back({x, y, Mm(Ground(x, y)), 0});
    }
  };
  for (size_t k = 0; k < corner.size(); ++k) row(corner[k], corner[(k + 1) % corner.size()], 1000);
  row({1, 1}, {7, 9}, 500);  // steps of 12 x 16 mm
  std::mt19937_64 rng(81);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (double y = 0.5; y < 14; y += 0.5) {
    for (double x = -2.5; x < 18; x += 0.5) {
      const double px = Mm(x + jitter(rng)), py = Mm(y + jitter(rng));
      // inside every side by 5 cm
      bool inside = true;
      for (size_t k = 0; k < corner.size(); ++k) {
        const auto& p = corner[k];
        const auto& q = corner[(k + 1) % corner.size()];
        const double cross = (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]);
        inside = inside && cross > 0.05 * std::hypot(q[0] - p[0], q[1] - p[1]);
      }
      if (inside) pts.push_back({px, py, Mm(Ground(px, py)), 0});
    }
  }
  return pts;
}

// The TIN of `pts` placed at `o`; triangles as sets of the survey numbers of their
// corners, the plan area summed relative to each triangle's first corner.
struct Made {
  Tin tin;
  std::set<std::array<std::int32_t, 3>> triangles;
  double area = 0;
};

Made Triangulate(const std::vector<TerrainPoint>& pts, Origin o, const base::Collection* constraints = nullptr) {
  PointList list;
  for (const TerrainPoint& p : pts) list.AddVertex(p.X + o.x, p.Y + o.y, p.Z, 0);
  Triangulator tri;
  tri.Initialise(list, constraints);
  const std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
  Made m;
  if (!mesh) return m;
  m.tin = TinOf(*mesh);
  for (const auto& t : m.tin.triangles) {
    std::array<std::int32_t, 3> key{};
    for (int k = 0; k < 3; ++k) key[static_cast<size_t>(k)] = static_cast<std::int32_t>(m.tin.points[static_cast<size_t>(t[static_cast<size_t>(k)])].T);
    std::sort(key.begin(), key.end());
    m.triangles.insert(key);
    const TerrainPoint& a = m.tin.points[static_cast<size_t>(t[0])];
    const TerrainPoint& b = m.tin.points[static_cast<size_t>(t[1])];
    const TerrainPoint& c = m.tin.points[static_cast<size_t>(t[2])];
    m.area += std::abs((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X)) / 2;
  }
  return m;
}

TEST(TinTies, OneSurveyGivesOneTinAtEveryOrigin) {
  const struct {
    const char* name;
    std::vector<TerrainPoint> pts;
  } cases[] = {
      {"rim on one circle", RimSurvey()},
      {"straight-sided pentagon", StraightSidedSurvey()},
  };
  for (const auto& c : cases) {
    std::vector<Made> made;
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(o.x));
      made.push_back(Triangulate(c.pts, o));
      EXPECT_TRUE(IsValidTin(made.back().tin));
      ASSERT_FALSE(made.back().triangles.empty());
      EXPECT_EQ(made.back().triangles, made.front().triangles);
    }
  }
}

// The pentagon's area by the shoelace of its corners, against the triangles' sum: the
// slivers cleared along its straight sides leave no gap, and no triangle counts twice.
TEST(TinTies, StraightSidesCoverTheSiteExactly) {
  const std::vector<TerrainPoint> pts = StraightSidedSurvey();
  const std::array<std::array<double, 2>, 5> corner = {{{0, 0}, {12, 0}, {18, 8}, {6, 14}, {-3, 8}}};
  double area = 0;
  for (size_t k = 0; k < corner.size(); ++k) {
    const auto& p = corner[k];
    const auto& q = corner[(k + 1) % corner.size()];
    area += (p[0] * q[1] - q[0] * p[1]) / 2;
  }
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    const Made m = Triangulate(pts, o);
    EXPECT_NEAR(m.area, area, 1e-6);
  }
}


// The origin and the national-grid origins the surveys of this file also run at.
constexpr Origin kNationalGrid[] = {{0, 0},
                                    {431'200, 4'587'300},
                                    {1'725'000, 5'610'000},
                                    {2'690'250, 1'251'750},
                                    {7'500'000, 3'200'000},
                                    {3'500'000, 6'200'000}};

// A lattice, turned by the 3-4-5 angle or not, its nodes on whole millimetres: node
// (i, j) at (x0, y0) + i * (0.8, 0.6) * step + j * (-0.6, 0.8) * step, or at
// (x0, y0) + (i, j) * step.
struct Lattice {
  int nx, ny;
  double step;
  double (*height)(int i, int j);
  bool turned = true;
  double x0 = 10.003, y0 = 20.001;
  double X(int i, int j) const { return Mm(x0 + (turned ? 0.8 * i - 0.6 * j : i) * step); }
  double Y(int i, int j) const { return Mm(y0 + (turned ? 0.6 * i + 0.8 * j : j) * step); }
  TerrainPoint Node(int i, int j) const { return {X(i, j), Y(i, j), Mm(height(i, j)), 0}; }
  std::int32_t Id(int i, int j) const { return j * nx + i; }
};

// The lattice's nodes, in node order or shuffled; `id[k]` is the node of point k + 1.
std::vector<TerrainPoint> Nodes(const Lattice& g, bool shuffled, std::vector<std::int32_t>& id) {
  id.clear();
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i) id.push_back(g.Id(i, j));
  if (shuffled) std::shuffle(id.begin(), id.end(), std::mt19937_64(103));
  std::vector<TerrainPoint> pts;
  for (const std::int32_t k : id) pts.push_back(g.Node(k % g.nx, k / g.nx));
  return pts;
}

// The diagonal each cell's TIN holds, by its first node; -1 when it holds neither.
std::vector<std::int32_t> CellDiagonals(const Lattice& g, const Made& m, const std::vector<std::int32_t>& id) {
  std::set<std::array<std::int32_t, 3>> tris;
  for (const auto& t : m.triangles) {
    std::array<std::int32_t, 3> k{id[static_cast<size_t>(t[0] - 1)], id[static_cast<size_t>(t[1] - 1)], id[static_cast<size_t>(t[2] - 1)]};
    std::sort(k.begin(), k.end());
    tris.insert(k);
  }
  auto has = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    std::array<std::int32_t, 3> k{a, b, c};
    std::sort(k.begin(), k.end());
    return tris.count(k) != 0;
  };
  std::vector<std::int32_t> out;
  for (int j = 0; j + 1 < g.ny; ++j) {
    for (int i = 0; i + 1 < g.nx; ++i) {
      const std::int32_t a = g.Id(i, j), b = g.Id(i + 1, j), c = g.Id(i, j + 1), d = g.Id(i + 1, j + 1);
      out.push_back(has(a, d, b) && has(a, d, c) ? a : has(b, c, a) && has(b, c, d) ? b : -1);
    }
  }
  return out;
}

// What the rule should pick in each cell, from the nodes' decimal coordinates: the
// diagonal shorter in space; of two as long, the one whose lower end (by X, then Y)
// comes first.
std::vector<std::int32_t> ExpectedDiagonals(const Lattice& g) {
  std::vector<std::int32_t> out;
  for (int j = 0; j + 1 < g.ny; ++j) {
    for (int i = 0; i + 1 < g.nx; ++i) {
      const TerrainPoint a = g.Node(i, j), b = g.Node(i + 1, j), c = g.Node(i, j + 1), d = g.Node(i + 1, j + 1);
      const double ad = std::abs(d.Z - a.Z), bc = std::abs(c.Z - b.Z);  // the plan lengths are one
      if (std::abs(ad - bc) > 1e-6) {
        out.push_back(ad < bc ? g.Id(i, j) : g.Id(i + 1, j));
        continue;
      }
      auto first = [](const TerrainPoint& p, const TerrainPoint& q) {
        return std::pair{std::min(std::pair{p.X, p.Y}, std::pair{q.X, q.Y}), std::max(std::pair{p.X, p.Y}, std::pair{q.X, q.Y})};
      };
      out.push_back(first(a, d) < first(b, c) ? g.Id(i, j) : g.Id(i + 1, j));
    }
  }
  return out;
}

// Every cell of a lattice is a tie in plan. On a warped slope the rule keeps each
// cell's diagonal shorter in space; on benches whose height runs along one axis the
// diagonals are as long in space too, and the one from the lowest node is kept. The
// same at every origin, whatever order the points come in.
TEST(TinTies, LatticeCellsTakeTheDiagonalTheRuleNames) {
  const Lattice warped{9, 7, 2.5, [](int i, int j) { return 120 + 0.4 * i - 0.3 * j + 0.09 * (i - 3.3) * (j - 2.6); }};
  const Lattice benches{9, 13, 2.0, [](int, int j) { return 200 + 1.5 * (j / 4) + 0.1 * (j % 4); }};
  const Lattice spaced{9, 13, 2.0, [](int i, int) { return 200 + 0.05 * i; }};
  // A pad's corner: cells of 0.25 m whose columns share their X.
  const Lattice pad{7, 7, 0.25, [](int, int j) { return 120 + 0.02 * j; }, false};
  for (const Lattice* g : {&warped, &benches, &spaced, &pad}) {
    const std::vector<std::int32_t> want = ExpectedDiagonals(*g);
    for (const bool shuffled : {false, true}) {
      std::vector<std::int32_t> id;
      const std::vector<TerrainPoint> pts = Nodes(*g, shuffled, id);
      for (const Origin o : kNationalGrid) {
        SCOPED_TRACE(::testing::Message() << "lattice of " << g->ny << " rows, shuffled " << shuffled << " at " << o.x);
        const Made m = Triangulate(pts, o);
        EXPECT_TRUE(IsValidTin(m.tin));
        EXPECT_EQ(CellDiagonals(*g, m, id), want);
      }
    }
  }
}

// A level tank rim of 36 points on a circle of 15 m, its floor without points, in a
// field of survey points to the millimetre: the rim written to 6, 7, 8 and 9 decimals
// and at full precision gives one TIN at every origin.
TEST(TinTies, LevelRimsGiveOneTinAtEveryPrecision) {
  std::vector<TerrainPoint> field;
  std::mt19937_64 rng(36);
  std::uniform_real_distribution<double> jitter(-0.7, 0.7);
  for (double y = 0; y <= 60; y += 2.5) {
    for (double x = 0; x <= 80; x += 2.5) {
      const double px = x + jitter(rng), py = y + jitter(rng);
      if (std::hypot(px - 40, py - 30) > 15 + 1.5) field.push_back({Mm(px), Mm(py), Mm(Ground(px, py)), 0});
    }
  }
  for (const int decimals : {6, 7, 8, 9, 17}) {
    const double unit = std::pow(10.0, decimals);
    auto written = [&](double v) { return decimals > 9 ? v : std::round(v * unit) / unit; };
    std::vector<TerrainPoint> pts = field;
    for (int k = 0; k < 36; ++k) {
      const double a = k * std::numbers::pi / 18;
      pts.push_back({written(40.0 + 15 * std::cos(a)), written(30.0 + 15 * std::sin(a)), 150.25, 0});
    }
    std::vector<Made> made;
    for (const Origin o : kNationalGrid) {
      SCOPED_TRACE(::testing::Message() << decimals << " decimals at " << o.x);
      made.push_back(Triangulate(pts, o));
      EXPECT_TRUE(IsValidTin(made.back().tin));
      EXPECT_EQ(made.back().triangles, made.front().triangles);
    }
  }
}

// The answers kept by the quads' differences are the tests' own: the cells of the
// lattices above at every origin, each again with one corner a millimetre or a metre
// off (no tie) and among random quads, so that kept answers are read many times,
// overwritten, and share their place in the table with quads that differ in one
// corner only.
TEST(TinTies, KeptAnswersAreTheTestsOwn) {
  const Lattice turned{6, 6, 2.5, [](int i, int j) { return 120 + 0.4 * i - 0.3 * j; }};
  const Lattice square{6, 6, 0.25, [](int, int j) { return 120 + 0.02 * j; }, false};
  std::mt19937_64 rng(105);
  std::uniform_real_distribution<double> field(0, 20);
  TieAnswers answers;
  int ties = 0, others = 0;
  auto check = [&](const std::array<TerrainPoint, 4>& q) {
    const bool want = SettlesTie(q[0], q[1], q[2], q[3]);
    EXPECT_EQ(answers.Settles(q[0], q[1], q[2], q[3]), want);
    (want ? ties : others) += 1;
  };
  for (const Origin o : kNationalGrid) {
    for (const Lattice* g : {&turned, &square}) {
      for (int j = 0; j + 1 < g->ny; ++j) {
        for (int i = 0; i + 1 < g->nx; ++i) {
          SCOPED_TRACE(::testing::Message() << "cell " << i << ", " << j << " at " << o.x);
          auto at = [&](int di, int dj) {
            TerrainPoint p = g->Node(i + di, j + dj);
            return TerrainPoint{p.X + o.x, p.Y + o.y, p.Z, 0};
          };
          // Edge a-b, the diagonal, with c and d across it.
          const std::array<TerrainPoint, 4> cell{at(0, 0), at(1, 1), at(1, 0), at(0, 1)};
          for (size_t k = 0; k < 4; ++k) {
            for (const double off : {0.001, -1.0}) {
              std::array<TerrainPoint, 4> q = cell;
              (off > 0 ? q[k].X : q[k].Y) += off;
              check(cell);
              check(q);
            }
          }
          std::array<TerrainPoint, 4> q{};
          for (TerrainPoint& p : q) p = {o.x + field(rng), o.y + field(rng), 0, 0};
          check(q);
        }
      }
    }
  }
  EXPECT_GT(ties, 1000);
  EXPECT_GT(others, 1000);
}

// A rim of more than 256 points on one circle is one polygon of ties: it is a fan from
// its first corner in the rule's order (the least X), at every origin.
TEST(TinTies, ALongRimIsAFanFromItsFirstCorner) {
  constexpr int kCorners = 300;
  std::vector<TerrainPoint> pts;
  for (int k = 0; k < kCorners; ++k) {
    const double a = 2 * std::numbers::pi * k / kCorners;
    pts.push_back({40 + 20 * std::cos(a), 30 + 20 * std::sin(a), 150.25, 0});
  }
  const std::int32_t first = kCorners / 2 + 1;  // the point at (20, 30), survey numbers from 1
  for (const Origin o : kNationalGrid) {
    SCOPED_TRACE(o.x);
    const Made m = Triangulate(pts, o);
    EXPECT_TRUE(IsValidTin(m.tin));
    ASSERT_EQ(m.triangles.size(), static_cast<size_t>(kCorners - 2));
    for (const auto& t : m.triangles) EXPECT_TRUE(std::find(t.begin(), t.end(), first) != t.end());
  }
}

// Four points a few millimetres apart along a circle of 1.688 m, one moved 8 um off
// it: their angles sum to a half turn within the angles' reach, but the point lies
// 7.4 um from the circle of the other three, no tie to settle by rounding: the
// Delaunay pick stays. A square cell of the same size is one.
TEST(TinTies, AQuadMicrometresOffItsCircleIsNoTie) {
  constexpr double kR = 1.688;
  const double t[4] = {0.001735, 0.003014, 0.003330, 0.003718};  // radians
  for (const Origin o : kNationalGrid) {
    SCOPED_TRACE(o.x);
    TerrainPoint q[4];
    for (int k = 0; k < 4; ++k) q[k] = {o.x + kR * std::cos(t[k]), o.y + kR * std::sin(t[k]), 0, 0};
    q[2].X += 8e-6 * std::cos(0.8941);
    q[2].Y += 8e-6 * std::sin(0.8941);
    // Edge q0-q2 with q1 and q3 across it.
    EXPECT_TRUE(OnOneCircle(q[0], q[2], q[1], q[3]));
    EXPECT_FALSE(SettlesTie(q[0], q[2], q[1], q[3]));
    const TerrainPoint sw{o.x, o.y, 0, 0}, se{o.x + 0.004, o.y, 0, 0}, ne{o.x + 0.004, o.y + 0.004, 0, 0},
        nw{o.x, o.y + 0.004, 0, 0};
    EXPECT_TRUE(SettlesTie(sw, ne, se, nw));
  }
}

// Told the edges to look at, the rule settles flat triangles inside the TIN as its pass
// over every edge does: each flat one flipped to the triangle across its longest side
// and the corner's edges flipped on, reading only the triangles round the places it
// reaches. A 1 m grid, jittered on its left half, split on one diagonal a cell, with a
// point 5e-8 m off the diagonal of a few cells (two side by side) and a node among the
// ties of the right half 5e-8 m off the line of its neighbours, at every origin.
TEST(TinTies, FlatTrianglesToldAboutSettleAsTheWholePassDoes) {
  constexpr int kSide = 24;
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    std::mt19937_64 rng(117);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    std::vector<TerrainPoint> P(1);  // numbers from 1
    auto node = [](int i, int j) { return 1 + i * kSide + j; };
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        // The right half whole metres: every square there a tie.
        const double x = i + (i < kSide / 2 ? jitter(rng) : 0), y = j + (i < kSide / 2 ? jitter(rng) : 0);
        P.push_back({o.x + x, o.y + y, Ground(x, y), 0});
      }
    }
    std::vector<IndexTriangle> tris(1);
    for (int i = 0; i + 1 < kSide; ++i) {
      for (int j = 0; j + 1 < kSide; ++j) {
        // Clockwise: p, q, c below the diagonal p-q, p, d, q above it.
        const std::int32_t p = node(i, j), q = node(i + 1, j + 1), c = node(i + 1, j), d = node(i, j + 1);
        bool split = false;
        for (const auto& [cell_i, cell_j] : {std::pair{5, 5}, {6, 5}, {9, 15}}) {
          split = split || (i == cell_i && j == cell_j);
        }
        if (split) {
          const TerrainPoint &a = P[static_cast<size_t>(p)], &b = P[static_cast<size_t>(q)], &e = P[static_cast<size_t>(c)];
          const double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
          double nx = -dy / len, ny = dx / len;
          if (nx * (e.X - a.X) + ny * (e.Y - a.Y) < 0) nx = -nx, ny = -ny;
          const double mx = (a.X - o.x + b.X - o.x) / 2 + 5e-8 * nx, my = (a.Y - o.y + b.Y - o.y) / 2 + 5e-8 * ny;
          P.push_back({o.x + mx, o.y + my, Ground(mx, my), 0});
          const auto m = static_cast<std::int32_t>(P.size() - 1);
          tris.insert(tris.end(), {{p, q, m}, {q, c, m}, {c, p, m}});
        } else {
          tris.push_back({p, q, c});
        }
        tris.push_back({p, d, q});
      }
    }
    // Among the ties: node (17, 17) moved 5e-8 m left of the line of (17, 16) and
    // (17, 18), which the fan on its right now shares, leaving it a flat triangle; its
    // flip makes squares round the node again, ties the rule then looks at.
    {
      const std::int32_t v = node(17, 17), below = node(17, 16), above = node(17, 18), right = node(18, 17),
                         corner = node(18, 18);
      P[static_cast<size_t>(v)].X -= 5e-8;
      const std::array<std::array<std::int32_t, 3>, 3> fan{{{below, v, right}, {v, corner, right}, {v, above, corner}}};
      const std::array<IndexTriangle, 3> made{{{below, v, above}, {below, right, above}, {right, corner, above}}};
      size_t k = 0;
      for (IndexTriangle& t : tris) {
        for (const auto& f : fan) {
          const auto holds = [&](std::int32_t x) { return t.A == x || t.B == x || t.C == x; };
          if (holds(f[0]) && holds(f[1]) && holds(f[2])) t = made[k++];
        }
      }
      ASSERT_EQ(k, 3u);
    }
    // Clockwise, each worked from its first corner.
    for (IndexTriangle& t : tris) {
      const TerrainPoint &a = P[static_cast<size_t>(t.A)], &b = P[static_cast<size_t>(t.B)], &c = P[static_cast<size_t>(t.C)];
      if ((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X) > 0) std::swap(t.B, t.C);
    }
    const auto count = static_cast<std::int32_t>(tris.size() - 1);
    const auto n = static_cast<std::int32_t>(P.size() - 1);
    std::vector<std::uint64_t> edges;
    for (std::int32_t s = 1; s <= count; ++s) {
      const IndexTriangle& t = tris[static_cast<size_t>(s)];
      edges.insert(edges.end(), {TieEdgeKey(t.A, t.B), TieEdgeKey(t.B, t.C), TieEdgeKey(t.C, t.A)});
    }
    const auto free = [](std::int32_t, std::int32_t) { return false; };
    std::vector<IndexTriangle> whole = tris, near = tris;
    EXPECT_EQ(SettleTinTies(P.data(), n, whole.data(), count, free), 0);
    EXPECT_EQ(SettleTinTies(P.data(), n, near.data(), count, free, &edges, true), 0);
    int changed = 0;
    for (std::int32_t s = 1; s <= count; ++s) {
      const IndexTriangle &a = whole[static_cast<size_t>(s)], &b = near[static_cast<size_t>(s)];
      EXPECT_TRUE(a.A == b.A && a.B == b.B && a.C == b.C) << "slot " << s;
      const IndexTriangle& t = tris[static_cast<size_t>(s)];
      changed += a.A != t.A || a.B != t.B || a.C != t.C;
    }
    EXPECT_GE(changed, 10);
  }
}

}  // namespace tin_ties_test
}  // namespace mdv::terrain::testing
