#pragma once
// A surveyed site as a TIN for the 3D views' tests: k x k points `step` apart from
// (e0, n0), a hill in the west, a valley in the east and a road cut across the south;
// `cut` cells off each corner (an octagon outline whose sides still touch the box).
// Built straight from the grid, so that a large site costs no triangulation.

#include <cmath>
#include <cstdint>
#include <memory>

#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window::site_tin {

inline constexpr double kNationalE = 1512000, kNationalN = 5034000;

inline double Elevation(double u, double v) {
  const double hill = 40 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.5) * (v - 0.5)) / 0.02);
  const double valley = 25 * std::exp(-((u - 0.75) * (u - 0.75) + (v - 0.45) * (v - 0.45)) / 0.015);
  const double cut = std::abs(v - 0.2) < 0.03 ? 6 : 0;
  return 100 + hill - valley - cut;
}

inline std::shared_ptr<terrain::TriangleMesh> SiteTin(int k, double step, double e0, double n0, int cut = 0) {
  auto tr = std::make_shared<terrain::TriangleMesh>();
  auto x = [&](int i) { return e0 + step * i; };
  auto y = [&](int j) { return n0 + step * j; };
  auto z = [&](int i, int j) { return Elevation(static_cast<double>(i) / (k - 1), static_cast<double>(j) / (k - 1)); };
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) tr->AddPoint(x(i), y(j), z(i, j));
  const int cells = k - 1;
  auto kept = [&](int i, int j) {
    const int a = std::min(i, cells - 1 - i), b = std::min(j, cells - 1 - j);
    return a + b >= cut;
  };
  tr->ReserveTriangles(2 * cells * cells);
  auto number = [&](int i, int j) { return static_cast<std::int32_t>(j * k + i + 1); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      if (!kept(i, j)) continue;
      // Counter-clockwise seen from above.
      tr->AddTriangle(x(i), y(j), z(i, j), number(i, j), x(i + 1), y(j), z(i + 1, j), number(i + 1, j), x(i + 1),
                      y(j + 1), z(i + 1, j + 1), number(i + 1, j + 1));
      tr->AddTriangle(x(i), y(j), z(i, j), number(i, j), x(i + 1), y(j + 1), z(i + 1, j + 1), number(i + 1, j + 1),
                      x(i), y(j + 1), z(i, j + 1), number(i, j + 1));
    }
  }
  return tr;
}

}  // namespace mdv::drawing_window::site_tin
