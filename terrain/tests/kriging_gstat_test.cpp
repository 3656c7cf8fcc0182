// The kriging estimator against gstat's krige() on the same data, grid and variogram,
// when R and gstat are installed: the estimates must agree to 1e-9 relative and both
// must leave the same nodes unestimated.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/tests/scratch_dir.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/tests/gstat_peer.h"

namespace mdv::terrain {
namespace kriging_gstat_test {

struct Case {
  const char* name;
  std::int32_t type;
  double azimuth, minor;  // minor range of the structure (the major is 250)
  std::int32_t krige_type;
  double radius;
};

TEST(KrigingAgainstGstat, SameEstimatesOnEveryVariogramAndKrigingType) {
  if (!test::GstatInstalled()) GTEST_SKIP() << "R with gstat is not installed";
  // Survey coordinates, a gentle surface with noise, a grid reaching past the data so
  // that the search radius leaves nodes without enough samples.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<double> x, y, z;
  for (int i = 0; i < 1500; ++i) {
    x.push_back(500000 + u(rng)), y.push_back(5000000 + u(rng));
    z.push_back(200 + 30 * std::sin(x.back() / 97.0) * std::cos(y.back() / 131.0) + u(rng) * 0.01);
  }
  const Case cases[] = {
      {"spherical", KG_Spherical, 0, 250, 1, 1500},
      {"exponential", KG_Exponential, 0, 250, 1, 1500},
      {"Gaussian", KG_Gaussian, 0, 250, 1, 1500},
      {"anisotropic", KG_Spherical, 30, 125, 1, 1500},
      {"simple", KG_Spherical, 0, 250, 0, 1500},
      {"short radius", KG_Spherical, 0, 250, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KrigingParameters p;
    p.MinTrimLim = -1e21, p.MaxTrimLim = 1e21;
    p.NdiscX = p.NdiscY = 1;
    p.MinDataNum = 4, p.MaxDataNum = 30;
    p.MaxPntRadius = c.radius;
    p.KrigeType = c.krige_type;
    p.zMean = 205;
    p.Nugget = 0.5;
    p.TotalVariograms = 1;
    p.VariogramType[0] = c.type;
    p.Scale[0] = 400, p.Coeff[0] = 250, p.Aniso[0] = c.minor, p.Azimuth[0] = c.azimuth;
    KrigingGrid grid;
    grid.nx = grid.ny = 41;
    grid.xmin = 499950, grid.ymin = 4999950;
    grid.xsiz = grid.ysiz = 27.5;
    KrigingParameters ours = p;
    ASSERT_EQ(KTB2D(x, y, z, ours, grid), 0);

    test::ScratchDir dir("mdv-gstat");
    const test::GstatResult peer = test::KrigeWithGstat(x, y, z, p, grid, dir.path());
    ASSERT_TRUE(peer.ran) << peer.why;
    ASSERT_EQ(peer.z.size(), grid.z.size());
    int estimated = 0, worst = -1;
    double worst_rel = 0;
    for (std::size_t i = 0; i < grid.z.size(); ++i) {
      ASSERT_EQ(grid.estimated[i] != 0, !std::isnan(peer.z[i])) << "node " << i;
      if (!grid.estimated[i]) continue;
      ++estimated;
      const double rel = std::abs(grid.z[i] - peer.z[i]) /
                         std::max(std::abs(grid.z[i]), std::abs(peer.z[i]));
      if (rel > worst_rel) worst_rel = rel, worst = static_cast<int>(i);
    }
    EXPECT_GT(estimated, 0);
    EXPECT_LE(worst_rel, 1e-9) << "node " << worst << ": " << grid.z[static_cast<std::size_t>(worst)]
                               << " against gstat's " << peer.z[static_cast<std::size_t>(worst)];
  }
}

}  // namespace kriging_gstat_test
}  // namespace mdv::terrain
