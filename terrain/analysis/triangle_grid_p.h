#pragma once
// Private to the terrain library: triangles filed by their bounding boxes on a
// uniform grid, for the constraint phase of the triangulation. A triangle is filed
// in every cell its box meets; when it changes it is filed again, and the old
// entries stay behind: readers check the current geometry of what they get, so
// stale and repeated entries only cost time.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace mdv::terrain {

// A triangle (its slot) and its box.
struct TriangleGridEntry {
  std::int32_t id;
  double xmin, ymin, xmax, ymax;
};

class TriangleGrid {
 public:
  using Entry = TriangleGridEntry;
  // Cells over [x0, x1] x [y0, y1] for about `count` triangles, filed by Build.
  TriangleGrid(double x0, double y0, double x1, double y1, std::int64_t count);

  // The cells a box meets, packed for Build.
  std::uint64_t Cells(double xmin, double ymin, double xmax, double ymax) const;
  // Files ids 1..cells.size() - 1 at once; cells[id] from Cells, cells[0] unused.
  void Build(const std::vector<std::uint64_t>& cells);

  void Add(const Entry& e);

  // Cell columns and rows meeting [xmin, xmax] x [ymin, ymax], clamped to the grid.
  void Range(double xmin, double ymin, double xmax, double ymax, std::int32_t& c0, std::int32_t& r0,
             std::int32_t& c1, std::int32_t& r1) const;
  // Box of a cell.
  void CellBox(std::int32_t c, std::int32_t r, double& xmin, double& ymin, double& xmax,
               double& ymax) const;
  // The ids filed in a cell: the first part from the initial build, the second added.
  std::span<const std::int32_t> Built(std::int32_t c, std::int32_t r) const;
  std::span<const std::int32_t> Added(std::int32_t c, std::int32_t r) const;

 private:
  std::int32_t Column(double x) const;
  std::int32_t Row(double y) const;

  double x0_, y0_, cw_, ch_;
  double inv_cw_, inv_ch_;  // cells per unit: a product, not a quotient, per lookup
  std::int32_t nc_, nr_;
  std::vector<std::int64_t> start_;  // CSR offsets, nc_ * nr_ + 1
  std::vector<std::int32_t> ids_;
  std::unordered_map<std::int64_t, std::vector<std::int32_t>> added_;
};

}  // namespace mdv::terrain
