#pragma once
// gstat (R) as an optional peer of the kriging estimator: the same data, grid and
// variogram kriged by gstat's krige() in a fresh Rscript process.

#include <span>
#include <string>
#include <vector>

#include "terrain/generators/kriging_p.h"

namespace mdv::test {

struct GstatResult {
  bool ran = false;          // false: Rscript or gstat is missing, or the run failed
  std::string why;           // what failed
  std::vector<double> z;     // per node in KrigingGrid::z order; NaN where gstat made nothing
  double krige_seconds = 0;  // krige() alone: R's start and the package load excluded
};

// Whether Rscript runs and loads gstat (asked once).
bool GstatInstalled();

// Ordinary or simple kriging of the data onto the grid's nodes as KTB2D does it with one
// structure (spherical, exponential or Gaussian) and point support. dir is a scratch
// folder for the exchange files.
GstatResult KrigeWithGstat(std::span<const double> x, std::span<const double> y,
                           std::span<const double> z, const terrain::KrigingParameters& p,
                           const terrain::KrigingGrid& grid, const std::string& dir);

}  // namespace mdv::test
