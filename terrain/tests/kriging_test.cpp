// Block kriging onto a grid: the estimator against what kriging must reproduce, the
// bucket search against the scan of all data, the solver against a dense solve, and
// the failures a caller sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/words.h"
#include "platform/scripted_host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

KrigingParameters Defaults() {
  KrigingParameters p;
  p.xCells = p.yCells = 25;
  p.MinTrimLim = -1e21, p.MaxTrimLim = 1e21;
  p.NdiscX = p.NdiscY = 1;
  p.MinDataNum = 4, p.MaxDataNum = 8;
  p.MaxPntRadius = 1e6;
  p.KrigeType = 1;
  p.zMean = 2.302;
  p.Nugget = 2.0;
  p.TotalVariograms = 1;
  p.VariogramType[0] = KG_Spherical;
  p.Scale[0] = 8.0, p.Coeff[0] = 1.0, p.Aniso[0] = 1.0;
  return p;
}

struct Data {
  std::vector<double> x, y, z;
  void Add(double a, double b, double c) { x.push_back(a), y.push_back(b), z.push_back(c); }
};

KrigingGrid GridOver(std::int32_t nx, std::int32_t ny, double x0, double x1, double y0, double y1) {
  KrigingGrid g;
  g.nx = nx, g.ny = ny, g.xmin = x0, g.ymin = y0;
  g.xsiz = (x1 - x0) / (nx - 1), g.ysiz = (y1 - y0) / (ny - 1);
  return g;
}

double At(const KrigingGrid& g, std::int32_t ix, std::int32_t iy) {
  return g.z[static_cast<std::size_t>((ix - 1) + (iy - 1) * g.nx)];
}

// The system kriging reproduces: data at the nodes of a 6 x 5 grid.
Data Lattice(double (*f)(double, double)) {
  Data d;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 6; ++i) d.Add(10 + 2 * i, 20 + 3 * j, f(10 + 2 * i, 20 + 3 * j));
  }
  return d;
}

TEST(KrigingTest, ReproducesWhatItMust) {
  struct Case {
    const char* name;
    std::int32_t type, model;
    double nugget;
  };
  const Case cases[] = {{"ordinary spherical", 1, KG_Spherical, 0},
                        {"ordinary exponential", 1, KG_Exponential, 0},
                        {"simple gaussian", 0, KG_Gaussian, 0},
                        {"ordinary power", 1, KG_PowerAndLinear, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KrigingParameters p = Defaults();
    p.KrigeType = c.type, p.VariogramType[0] = c.model, p.Nugget = c.nugget;
    p.Coeff[0] = p.Aniso[0] = c.model == KG_PowerAndLinear ? 1.5 : 9.0;
    p.Scale[0] = c.model == KG_PowerAndLinear ? 0.5 : 8.0;
    p.MaxDataNum = 12;
    // Without a nugget, the data at data nodes.
    const Data d = Lattice([](double x, double y) { return x * 0.5 - y * y * 0.01 + 3; });
    KrigingGrid g = GridOver(6, 5, 10, 20, 20, 32);
    ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
    for (std::size_t n = 0; n < d.z.size(); ++n) {
      ASSERT_TRUE(g.estimated[n]);
      EXPECT_NEAR(g.z[n], d.z[n], 1e-9 * std::abs(d.z[n])) << n;
    }
    // Ordinary kriging gives a constant back anywhere, here between the data.
    if (c.type == 1) {
      const Data k = Lattice([](double, double) { return 7.25; });
      KrigingGrid between = GridOver(7, 9, 9, 21, 19, 33);
      p.Nugget = 1.5;
      ASSERT_EQ(KTB2D(k.x, k.y, k.z, p, between), 0);
      for (const double z : between.z) EXPECT_NEAR(z, 7.25, 1e-9);
    }
  }
}

TEST(KrigingTest, SingleSampleEstimates) {
  KrigingParameters p = Defaults();
  p.MinDataNum = 1, p.MaxDataNum = 1, p.Nugget = 0.5;
  Data d;
  d.Add(0, 0, 10);
  d.Add(100, 100, 20);
  KrigingGrid g = GridOver(2, 2, 0, 1, 0, 1);
  ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
  EXPECT_EQ(At(g, 2, 2), 10);  // ordinary: the sample itself
  p.KrigeType = 0;
  ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
  // Simple: w v + (1 - w) zMean, w = cov(h) / cov(0): 0 beyond the range of 1, and 1
  // on the sample.
  EXPECT_DOUBLE_EQ(At(g, 2, 2), 2.302);
  EXPECT_DOUBLE_EQ(At(g, 1, 1), 10);
  // Half the range away: w = 8 (1 - 0.5 (1.5 - 0.125)) / 8.5.
  KrigingGrid half = GridOver(2, 2, 0, 0.5, 0, 1e-9);
  ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, half), 0);
  const double w = 8 * (1 - 0.5 * (1.5 - 0.5 * 0.25)) / 8.5;
  EXPECT_NEAR(At(half, 2, 1), w * 10 + (1 - w) * 2.302, 1e-12);
}

// Solves a x = b densely with partial pivoting: the oracle of the packed solver.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i) {
      if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
    }
    std::swap(a[k], a[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
    x[i] = s / a[i][i];
  }
  return x;
}

TEST(KrigingTest, WeightsEqualADenseSolve) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 50);
  KrigingParameters p = Defaults();
  p.Coeff[0] = p.Aniso[0] = 30;
  p.Nugget = 0.3;
  for (const bool ordinary : {false, true}) {
    for (const int na : {2, 7, 30, 120}) {
      SCOPED_TRACE(::testing::Message() << na << (ordinary ? " ordinary" : " simple"));
      // The covariances of kriging na samples at random places.
      std::vector<double> x(static_cast<std::size_t>(na)), y(x.size());
      for (auto& v : x) v = u(rng);
      for (auto& v : y) v = u(rng);
      const int neq = na + (ordinary ? 1 : 0);
      const std::size_t n = static_cast<std::size_t>(neq);
      std::vector<std::vector<double>> dense(n, std::vector<double>(n, 1.0));
      auto cov = [&](std::size_t i, std::size_t j) {
        const double h = std::hypot(x[i] - x[j], y[i] - y[j]) / 30;
        return i == j ? 8.3 : h < 1 ? 8 * (1 - h * (1.5 - 0.5 * h * h)) : 0.0;
      };
      std::vector<double> packed, r(n), s(n);
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i <= j; ++i) {
          const bool lagrange = j == static_cast<std::size_t>(na);
          const double v = lagrange ? (i == j ? 0.0 : 1.0) : cov(i, j);
          dense[i][j] = dense[j][i] = v;
          packed.push_back(v);
        }
        r[j] = j == static_cast<std::size_t>(na) ? 1.0 : u(rng) / 10;
      }
      const std::vector<double> want = DenseSolve(dense, r);
      ASSERT_EQ(SolveKrigingSystem(neq, packed, r, s), 0);
      for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(s[i], want[i], 1e-9 * (1 + std::abs(want[i])));
    }
  }
}

TEST(KrigingTest, SolverReportsItsSingularPivot) {
  std::vector<double> r(3, 1), s(3);
  std::vector<double> one = {4};
  EXPECT_EQ(SolveKrigingSystem(1, one, r, s), -1);
  std::vector<double> first = {0, 1, 2};  // (1,1) = 0
  EXPECT_EQ(SolveKrigingSystem(2, first, r, s), 1);
  std::vector<double> last = {1, 1, 1};  // rank 1: the last pivot vanishes
  EXPECT_EQ(SolveKrigingSystem(2, last, r, s), 2);
  std::vector<double> nan = {std::nan(""), 1, 2};
  EXPECT_EQ(SolveKrigingSystem(2, nan, r, s), 1);
}

// The bucket search must leave every node's slots as the scan of all data does: same
// samples in the same slots, ties at equal distances included.
TEST(KrigingTest, BucketSearchFillsTheSlotsAsTheScan) {
  struct Case {
    const char* name;
    std::int32_t max_data, min_data;
    double radius;
    bool lattice;  // data on a lattice: many equal distances
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{"random, 30 samples", 30, 4, 1e6, false},
                        {"lattice ties, 8 samples", 8, 1, 1e6, true},
                        {"lattice ties, 5 samples", 5, 1, 3.0, true},
                        {"small radius", 16, 1, 4.0, false},
                        {"radius 0", 8, 1, 0.0, true},
                        {"radius NaN takes all", 12, 1, nan, false},
                        {"no slots", 0, 0, 1e6, false},
                        {"120 slots", 120, 3, 1e6, false}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d;
    for (int i = 0; i < 600; ++i) {
      if (c.lattice) {
        d.Add(std::floor(u(rng) / 10) * 10, std::floor(u(rng) / 10) * 10, u(rng));
      } else {
        d.Add(u(rng), u(rng) * 0.5, u(rng));
      }
    }
    d.Add(d.x[5], d.y[5], 3);  // a coinciding pair
    KrigingParameters p = Defaults();
    p.MaxDataNum = c.max_data, p.MinDataNum = c.min_data, p.MaxPntRadius = c.radius;
    p.Coeff[0] = p.Aniso[0] = 40, p.Nugget = 0.5;
    KrigingParameters q = p;
    KrigingGrid indexed = GridOver(41, 23, -5, 105, -3, 55);
    KrigingGrid scan = indexed;
    ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, indexed, SampleSearch::kIndexed), 0);
    ASSERT_EQ(KTB2D(d.x, d.y, d.z, q, scan, SampleSearch::kScanAll), 0);
    ASSERT_EQ(indexed.z.size(), scan.z.size());
    EXPECT_EQ(std::memcmp(indexed.z.data(), scan.z.data(), scan.z.size() * sizeof(double)), 0);
    EXPECT_EQ(indexed.estimated, scan.estimated);
  }
}

// Each node with four samples as far from it (corners of a rectangle about it, to the
// millimetre) and two slots: the first two in plan order at every origin, whichever
// rounds nearer there.
TEST(KrigingTest, SamplesAsFarFromANodeGoInPlanOrderAtEveryOrigin) {
  std::mt19937 rng(93);
  std::uniform_int_distribution<int> mm(400, 2400), value(0, 1000);
  std::vector<std::array<double, 3>> local;
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 6; ++i) {
      const double a = mm(rng) / 1000.0, b = mm(rng) / 1000.0;
      for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
        const double x = std::round((0.5 + 10 * i + sx * a) * 1000) / 1000, y = std::round((0.25 + 10 * j + sy * b) * 1000) / 1000;
        local.push_back({x, y, static_cast<double>(value(rng))});
      }
    }
  }
  std::vector<double> first;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{3.5e6, 6.2e6}, std::pair{2.6184e6, 1.1873e6}}) {
    SCOPED_TRACE(ox);
    Data d;
    for (const auto& p : local) d.Add(p[0] + ox, p[1] + oy, p[2]);
    KrigingParameters p = Defaults();
    p.MinDataNum = 1, p.MaxDataNum = 2;
    KrigingGrid g = GridOver(6, 6, ox + 0.5, ox + 50.5, oy + 0.25, oy + 50.25);
    ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g, SampleSearch::kIndexed), 0);
    if (first.empty()) first = g.z;
    ASSERT_EQ(g.z.size(), first.size());
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_NEAR(g.z[k], first[k], 1e-6) << "node " << k;
  }
}

// A node's samples and their order do not depend on the order the data come in nor on
// where the survey lies: a terraced 2 m lattice (heights to the millimetre) and a
// straight-sided survey (millimetre steps along its sides), kriged with 8 and 5 slots
// (the lattice onto its cells' centres, ties at the last slot), in three orders at five
// origins.
TEST(KrigingTest, ANodesSamplesAreTheSameInAnyDataOrderAtEveryOrigin) {
  struct Survey {
    const char* name;
    std::vector<std::array<double, 3>> points;
    std::int32_t nx, ny;
    double cell;  // a lattice's step, kriged onto its cells' centres; 0 for none
  };
  std::vector<Survey> surveys(3);
  // The terraces at 2 m, and a detail survey at 0.3 m, whose samples lie within a
  // metre of the nodes: there a billionth of their squared distances is below the
  // rounding of coordinates at E 7.5M.
  for (const int k : {0, 2}) {
    const double step = k == 0 ? 2.0 : 0.3;
    surveys[static_cast<std::size_t>(k)] = {k == 0 ? "terraced lattice" : "detail lattice", {}, 30, 20, step};
    for (int j = 0; j <= 20; ++j) {
      for (int i = 0; i <= 30; ++i) {
        const double z = 200 + 0.5 * std::floor(i / 6.0) + std::round(37 * std::sin(i * 0.7 + j * 0.3)) / 1000;
        // From a corner at millimetres that binary fractions do not hold.
        const double x = std::round((0.123 + step * i) * 1000) / 1000, y = std::round((0.457 + step * j) * 1000) / 1000;
        surveys[static_cast<std::size_t>(k)].points.push_back({x, y, z});
      }
    }
  }
  surveys[1].name = "straight sides";
  const std::array<std::array<double, 2>, 5> corners = {
      {{0, 0}, {48.25, 3.125}, {61.5, 40}, {20.75, 52.5}, {-3.5, 30.25}}};
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const auto& a = corners[c];
    const auto& b = corners[(c + 1) % corners.size()];
    for (int k = 0; k < 16; ++k) {
      const double x = std::round((a[0] + (b[0] - a[0]) * k / 16) * 1000) / 1000;
      const double y = std::round((a[1] + (b[1] - a[1]) * k / 16) * 1000) / 1000;
      surveys[1].points.push_back({x, y, std::round((150 + 0.1 * x - 0.05 * y) * 1000) / 1000});
    }
  }
  for (int k = 0; k < 40; ++k) {
    const double x = std::round((5 + 50 * std::fmod(k * 0.618034, 1.0)) * 1000) / 1000;
    const double y = std::round((5 + 40 * std::fmod(k * 0.754878, 1.0)) * 1000) / 1000;
    surveys[1].points.push_back({x, y, std::round((151 + 0.1 * x - 0.05 * y + std::sin(x)) * 1000) / 1000});
  }
  surveys[1].nx = 25, surveys[1].ny = 25, surveys[1].cell = 0;
  const std::array<std::array<double, 2>, 5> origins = {
      {{0, 0}, {431200, 4587300}, {1725000, 5610000}, {2690250, 1251750}, {7500000, 3200000}}};
  for (const Survey& s : surveys) {
    for (const std::int32_t slots : {8, 5}) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(slots) + " slots");
      std::vector<double> first;
      for (const auto& o : origins) {
        for (int order = 0; order < 3; ++order) {
          std::vector<std::array<double, 3>> pts = s.points;
          if (order == 1) std::reverse(pts.begin(), pts.end());
          if (order == 2) std::shuffle(pts.begin(), pts.end(), std::mt19937(5));
          Data d;
          double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
          for (const auto& p : pts) {
            d.Add(o[0] + p[0], o[1] + p[1], p[2]);
            x0 = std::min(x0, d.x.back()), x1 = std::max(x1, d.x.back());
            y0 = std::min(y0, d.y.back()), y1 = std::max(y1, d.y.back());
          }
          KrigingParameters p = Defaults();
          p.MaxDataNum = slots, p.MinDataNum = 1;
          p.Coeff[0] = p.Aniso[0] = s.cell > 0 ? 4.5 * s.cell : 9, p.Nugget = 0.1;
          // A lattice's cell centres: four samples as far from each node.
          const double h = s.cell / 2;
          KrigingGrid g = GridOver(s.nx, s.ny, x0 + h, x1 - h, y0 + h, y1 - h);
          ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
          if (first.empty()) first = g.z;
          ASSERT_EQ(g.z.size(), first.size());
          int apart = 0;
          for (std::size_t k = 0; k < first.size(); ++k) apart += std::abs(g.z[k] - first[k]) > 1e-9 ? 1 : 0;
          EXPECT_EQ(apart, 0) << "at " << o[0] << ", order " << order;
        }
      }
    }
  }
}

// Simple kriging works around the mean given, and without one (NaN, the default)
// around the data's: ten rain gauges of about 53 mm at a national-grid origin, kriged
// with the default variogram, give about ordinary kriging's grid, not one pulled
// towards 2.302.
TEST(KrigingTest, SimpleKrigingWithoutAMeanWorksAroundTheDatas) {
  const double gauges[10][3] = {{0, 0, 51.2},        {8200, 1500, 55.8},  {15300, 400, 49.6},
                                {3100, 9800, 57.1},  {11700, 7600, 52.4}, {19400, 10200, 54.9},
                                {600, 18900, 50.3},  {9900, 16400, 56.6}, {17800, 19700, 53.7},
                                {13200, 12900, 51.9}};
  Data d;
  for (const auto& g : gauges) d.Add(1634800 + g[0], 5203600 + g[1], g[2]);
  double data_mean = 0;
  for (const double z : d.z) data_mean += z / 10;
  auto krige = [&](std::int32_t type, double mean) {
    KrigingParameters p = Defaults();
    p.MaxPntRadius = 30000;
    p.KrigeType = type, p.zMean = mean;
    KrigingGrid g = GridOver(25, 25, 1634800, 1654200, 5203600, 5223300);
    EXPECT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
    double sum = 0;
    for (const double z : g.z) sum += z;
    return sum / static_cast<double>(g.z.size());
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double ordinary = krige(1, nan);
  const double simple = krige(0, nan);
  EXPECT_NEAR(simple, ordinary, 0.01 * ordinary);
  EXPECT_NEAR(simple, data_mean, 0.01 * data_mean);
  // A mean the user gives is the one it works around.
  EXPECT_LT(krige(0, 2.302), 0.9 * ordinary);
  EXPECT_NEAR(krige(0, 60), 60, 1);
  // A single sample: w v + (1 - w) mean, the mean of both data here.
  KrigingParameters p = Defaults();
  p.MinDataNum = 1, p.MaxDataNum = 1, p.KrigeType = 0, p.zMean = nan;
  Data two;
  two.Add(0, 0, 10);
  two.Add(100, 100, 20);
  KrigingGrid g = GridOver(2, 2, 0, 1, 0, 1);
  ASSERT_EQ(KTB2D(two.x, two.y, two.z, p, g), 0);
  EXPECT_DOUBLE_EQ(At(g, 2, 2), 15);
  EXPECT_DOUBLE_EQ(At(g, 1, 1), 10);
}

TEST(KrigingTest, CoincidingSamplesLeaveTheNodeUnestimated) {
  KrigingParameters p = Defaults();
  p.MinDataNum = 1, p.MaxDataNum = 3;
  Data d;
  d.Add(0, 0, 1);
  d.Add(0, 0, 2);
  d.Add(5, 5, 3);
  KrigingGrid g = GridOver(2, 2, 0, 10, 0, 10);
  ASSERT_EQ(KTB2D(d.x, d.y, d.z, p, g), 0);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_FALSE(g.estimated[n]);
    EXPECT_EQ(g.z[n], kUnestimated);
  }
}

// --- Through KrigeToQuadMesh: what a caller of GetKriging sees ----------------------------

class KrigeToQuadMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WorkingParameters();
    WorkingParameters() = Defaults();
    platform::SetHost(&host_);
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    WorkingParameters() = saved_;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& c : host_.calls("MessageBox")) out.push_back(c.args[0] + "|" + c.args[1]);
    return out;
  }

  platform::ScriptedHost host_;
  KrigingParameters saved_;
};

void AddTiltedPlane(PointList& pl) {
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) pl.AddVertex(i * 10.0, j * 10.0, 100 + i * 2.0 + j);
  }
}

TEST_F(KrigeToQuadMeshTest, DefaultsEstimateEveryNode) {
  WorkingParameters().MaxPntRadius = std::hypot(40.0, 40.0);
  PointList pl;
  AddTiltedPlane(pl);
  auto quads = KrigeToQuadMesh(pl);
  ASSERT_TRUE(quads);
  EXPECT_EQ(quads->QuadCount(), 24 * 24);
  double x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4;
  quads->GetQuad(1, x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 40.0 / 24);
  EXPECT_EQ(y4, 40.0 / 24);
  EXPECT_TRUE(Messages().empty());
  // The same points as mesh vertices give the same grid.
  TriangleMesh mesh;
  for (int i = 1; i <= pl.Count(); ++i) {
    double x, y, z;
    pl.GetPoint(i, x, y, z);
    mesh.AddPoint(x, y, z);
  }
  auto from_mesh = KrigeToQuadMesh(mesh);
  ASSERT_TRUE(from_mesh);
  double m1, n1, o1, m2, n2, o2, m3, n3, o3, m4, n4, o4;
  from_mesh->GetQuad(300, m1, n1, o1, m2, n2, o2, m3, n3, o3, m4, n4, o4);
  quads->GetQuad(300, x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4);
  EXPECT_EQ(o3, z3);
}

// Nodes out of reach of enough samples have no elevation: their quads are left out
// instead of dropping to -999, and they do not count in the flatness test.
TEST_F(KrigeToQuadMeshTest, UnestimatedNodesDropTheirQuads) {
  WorkingParameters().MaxPntRadius = 12;
  WorkingParameters().MinDataNum = 3;
  PointList pl;
  AddTiltedPlane(pl);
  pl.AddVertex(200, 200, 100);  // stretches the grid far from the data
  auto quads = KrigeToQuadMesh(pl);
  ASSERT_TRUE(quads);
  ASSERT_GT(quads->QuadCount(), 0);
  EXPECT_LT(quads->QuadCount(), 24 * 24);
  for (std::int32_t q = 1; q <= quads->QuadCount(); ++q) {
    double c[12];
    quads->GetQuad(q, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    for (const int k : {2, 5, 8, 11}) ASSERT_GE(c[k], 100) << q;
  }
}

TEST_F(KrigeToQuadMeshTest, FailuresAreReportedAndGiveNothing) {
  struct Case {
    const char* name;
    void (*set)(KrigingParameters&);
    int points;
    std::string message;  // "" for a grid
  };
  const std::string critical = "|16";
  // In the program's language (English without a program).
  const std::string flat = base::English(base::Word::kKrigedGridFlat) + std::string("|0");
  const Case cases[] = {
      {"10,001 points", [](KrigingParameters&) {}, 10001, "Error 1 in KTB2D" + critical},
      {"121 samples", [](KrigingParameters& p) { p.MaxDataNum = 121; }, 25, "Error 2 in KTB2D" + critical},
      {"5 structures", [](KrigingParameters& p) { p.TotalVariograms = 5; }, 25, "Error 3 in KTB2D" + critical},
      {"9 x 8 block", [](KrigingParameters& p) { p.NdiscX = 9, p.NdiscY = 8; }, 25,
       "Error 5 in KTB2D" + critical},
      {"8 x 8 block", [](KrigingParameters& p) { p.NdiscX = 8, p.NdiscY = 8; }, 25, ""},
      {"radius 0", [](KrigingParameters& p) { p.MaxPntRadius = 0; }, 25, flat},
      {"no points", [](KrigingParameters&) {}, 0, flat},
      {"no variogram", [](KrigingParameters& p) { p.TotalVariograms = 0; }, 25,
       "Missing Krige's parameters. |0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingParameters() = Defaults();
    c.set(WorkingParameters());
    host_.ClearCalls();
    PointList pl;
    for (int i = 0; i < c.points; ++i) pl.AddVertex(i % 5 * 10.0, i / 5 % 5 * 10.0, i % 7);
    auto quads = KrigeToQuadMesh(pl);
    EXPECT_EQ(quads != nullptr, c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(Messages().empty());
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
  }
}

TEST_F(KrigeToQuadMeshTest, PointsWithoutPositionAreNoSamples) {
  WorkingParameters().MaxPntRadius = 100;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  PointList pl;
  AddTiltedPlane(pl);
  pl.AddVertex(nan, 5, 1e9);
  pl.AddVertex(5, inf, 1e9);
  pl.AddVertex(5, 5, nan);
  auto quads = KrigeToQuadMesh(pl);
  ASSERT_TRUE(quads);
  EXPECT_EQ(quads->QuadCount(), 24 * 24);
  for (std::int32_t q = 1; q <= quads->QuadCount(); ++q) {
    double c[12];
    quads->GetQuad(q, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    for (const double v : c) ASSERT_TRUE(std::isfinite(v)) << q;
    ASSERT_LT(c[2], 1000) << q;
  }
  // Grids of fewer than two nodes a side have no quads.
  WorkingParameters().xCells = 1;
  EXPECT_FALSE(KrigeToQuadMesh(pl));
}

}  // namespace
}  // namespace mdv::terrain
