#pragma once
// Inside the kriging module: the parameter records, the block-kriging estimator and
// its linear solver, open to the parameter dialog, the tests and the benchmarks.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::terrain {

// The 220-byte parameter record of the variogram files, field by field in file order.
struct KrigingParameters {
  std::int32_t DialogStatus = 0;
  std::int32_t xCells = 0;
  std::int32_t yCells = 0;
  double MinTrimLim = 0;
  double MaxTrimLim = 0;
  std::int32_t NdiscX = 0;
  std::int32_t NdiscY = 0;
  std::int32_t MinDataNum = 0;
  std::int32_t MaxDataNum = 0;
  double MaxPntRadius = 0;
  std::int32_t KrigeType = 0;
  double zMean = 0;
  double Nugget = 0;
  std::int32_t TotalVariograms = 0;
  std::array<std::int32_t, 4> VariogramType{};
  std::array<double, 4> Scale{};
  std::array<double, 4> Azimuth{};
  std::array<double, 4> Coeff{};
  std::array<double, 4> Aniso{};
};

inline constexpr std::size_t kKrigingRecordSize = 220;

// Both zero at load: the record kriging uses, and the copy the parameter dialog edits.
KrigingParameters& WorkingParameters();
KrigingParameters& DialogParameters();

// The record as the 220 bytes of a variogram file, and back. A shorter byte string
// throws Error 62.
std::string KrigingRecordBytes(const KrigingParameters& p);
KrigingParameters KrigingRecordFromBytes(std::string_view bytes);

inline constexpr double kUnestimated = -999.0;

// How KTB2D finds the samples of a node: the bucket index, or the scan of all data
// it must match slot for slot (kept as its oracle).
enum class SampleSearch { kIndexed, kScanAll };

// A grid of estimates: node (ix, iy), 1-based, at z[(ix - 1) + (iy - 1) * nx];
// estimated says which nodes got an estimate (the others hold kUnestimated).
struct KrigingGrid {
  std::int32_t nx = 0, ny = 0;
  double xmin = 0, xsiz = 0, ymin = 0, ysiz = 0;
  // Node positions from their index alone, for the estimate and the quads alike: a
  // node shared by four quads is one point.
  double X(std::int32_t ix) const { return xmin + (ix - 1) * xsiz; }
  double Y(std::int32_t iy) const { return ymin + (iy - 1) * ysiz; }
  std::vector<double> z;
  std::vector<unsigned char> estimated;
};

// Block kriging of the data (X, Y, Z, 0-based) onto grid, whose geometry the caller
// set. Returns 0, or the capacity exceeded: 1 more than 10,000 data, 2 more than 120
// samples, 3 more than 4 structures, 5 more than 64 discretisation points (grid
// untouched); or kKrigingInterrupted when the user cancelled (Esc, through the library's
// reporter, which hears of every row of nodes). May change MinDataNum and
// TotalVariograms of p as the estimator does.
inline constexpr int kKrigingInterrupted = -1;
int KTB2D(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
          KrigingParameters& p, KrigingGrid& grid, SampleSearch search = SampleSearch::kIndexed);

// Gaussian elimination without pivoting of the symmetric system whose upper triangle
// a holds column by column (entry (i, j), i <= j, 1-based, at j (j - 1) / 2 + i - 1);
// r is overwritten. Returns 0 with the solution in s, -1 for fewer than 2
// equations, or the number of the first pivot below 1e-7 in magnitude.
int SolveKrigingSystem(int neq, std::span<double> a, std::span<double> r, std::span<double> s);

}  // namespace mdv::terrain
