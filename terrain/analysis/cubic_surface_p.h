#pragma once
// Private to the terrain library: the tensor-product B-spline surface behind
// TriangleMesh::BSPSurface. A grid of control points over a box, order 3 (quadratic
// pieces) both ways on open uniform knots, evaluated on a grid of nodes.

#include <cstdint>
#include <span>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class cCubicSurface {
 public:
  std::int32_t NodesX = 0;
  std::int32_t NodesY = 0;
  double CellSize = 0;      // asked for, before Init
  std::int32_t Accuracy = 0;  // control points asked for, before Init
  std::int32_t KnotCount = 0;  // control points made by Init
  std::int32_t LastErrorCode = 0;

  void SetGridSize(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);
  // The node grid (NodesX x NodesY) and the control grid: Int(Sqr(Accuracy)) columns
  // and as many rows as make up Accuracy (300: 17 x 28).
  void Init();
  // Control point index (1..KnotCount); indexes outside leave the outputs alone and
  // writes do nothing.
  void GetKnot(std::int32_t index, double& X, double& Y, double& Z) const;
  void SetKnot(std::int32_t index, double X, double Y, double Z);
  // Evaluates the surface into the nodes, reporting 1, 25, 50, 75 and 100 through the
  // library's Status; a cancel stops it with LastErrorCode ecInterruptByUser. Each node
  // sums only the basis terms that can be non-zero (the same values, in the same
  // order, as the sum over every control point); `fullSum` sums them all.
  void SPlineSurface(double unused = 0, bool fullSum = false);
  // Node (column 1..NodesX, row 1..NodesY); outside, the outputs are left alone.
  void GetNode(std::int32_t column, std::int32_t row, double& X, double& Y, double& Z) const;
  void GetOriginalNode(std::int32_t column, std::int32_t row, float& x, float& y) const;

  // Cox-de Boor: order k basis function i at t; a term whose divisor is 0 is left out.
  static double BasisValue(std::int32_t i, std::int32_t k, std::span<const std::int32_t> knots, double t);
  // Open uniform integer knots 0..n + k for n + 1 control points of order k.
  static void FillKnotVector(std::vector<std::int32_t>& knots, std::int32_t n, std::int32_t k);

  // Control grid: n + 1 columns, m + 1 rows.
  std::int32_t Columns() const { return n_ + 1; }
  std::int32_t Rows() const { return m_ + 1; }

 private:
  double maxX_ = 0, maxY_ = 0, maxZ_ = 0, minX_ = 0, minY_ = 0, minZ_ = 0;
  std::int32_t n_ = 0, m_ = 0;
  std::vector<TerrainPoint> nodes_;  // row-major, (row - 1) * NodesX + column - 1
  std::vector<TerrainPoint> knots_;  // 1-based, row by row
};

}  // namespace mdv::terrain
