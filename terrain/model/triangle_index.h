#pragma once
// Private to the terrain library: the bucket grid of triangle boxes behind the point
// queries of TriangleMesh (InterpolateZ, TriangleAt).
//
// Those queries answer "the first triangle, in index order, that passes a test at
// (x, y)", where the test (the exact containment, or nearness within at most 0.001
// for the cut and fill's steps) can pass only near the triangle. Each triangle is
// filed in every cell its plan box, grown by 0.002 + 0.001 x (width + height),
// touches; a query walks the list of its cell in index order and stops at the first
// triangle that passes.
// Triangles with a non-finite corner, or whose grown box covers too many cells, sit
// in a short list that every query also walks. The result is exactly the linear
// scan's, without looking at the other triangles.
//
// The caller handles non-finite query positions with the plain scan.

#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class MeshTriangleReader;

class TriangleIndex {
 public:
  // Triangles 1..tris.size() - 1 (tris[0] is the unused slot 0).
  explicit TriangleIndex(const MeshTriangleReader& tris);

  // The smallest triangle number t, among those that may pass at (x, y), for which
  // test(t) holds; 0 when none. Candidates are tried in increasing order; ahead(t) is
  // told every candidate of the cell first (to ask for its memory).
  template <class Test, class Ahead>
  std::int32_t FindFirst(double x, double y, Test&& test, Ahead&& ahead) const {
    const std::int32_t* cell = nullptr;
    const std::int32_t* cell_end = nullptr;
    if (nx_ > 0) {
      const std::size_t c = static_cast<std::size_t>(CellY(y)) * static_cast<std::size_t>(nx_) +
                            static_cast<std::size_t>(CellX(x));
      cell = members_.data() + start_[c];
      cell_end = members_.data() + start_[c + 1];
      for (const std::int32_t* p = cell; p != cell_end; ++p) ahead(*p);
    }
    const std::int32_t* wide = wide_.data();
    const std::int32_t* wide_end = wide + wide_.size();
    // Merge the two ascending lists.
    while (cell != cell_end || wide != wide_end) {
      std::int32_t t;
      if (wide == wide_end || (cell != cell_end && *cell < *wide)) {
        t = *cell++;
      } else {
        t = *wide++;
      }
      if (test(t)) return t;
    }
    return 0;
  }
  template <class Test>
  std::int32_t FindFirst(double x, double y, Test&& test) const {
    return FindFirst(x, y, test, [](std::int32_t) {});
  }

  // Calls f(t) for every triangle filed in a cell that the finite box [x0, x1] x
  // [y0, y1] meets and for every one of the short list, so every triangle whose grown
  // box meets the box is among them (some more than once, in no particular order).
  template <class F>
  void ForEachInBox(double x0, double y0, double x1, double y1, F&& f) const {
    if (nx_ > 0) {
      const std::int32_t c0 = CellX(x0), c1 = CellX(x1), r0 = CellY(y0), r1 = CellY(y1);
      for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
          const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(nx_) +
                                   static_cast<std::size_t>(c);
          for (std::int64_t k = start_[cell]; k < start_[cell + 1]; ++k) {
            f(members_[static_cast<std::size_t>(k)]);
          }
        }
      }
    }
    for (const std::int32_t t : wide_) f(t);
  }

  // The extent of every triangle's grown box: no point test can pass outside it. False
  // when some triangle has a corner that is not finite (nothing bounds its test).
  static bool Reach(const MeshTriangleReader& tris, double& x0, double& y0, double& x1, double& y1);

  // Triangles filed in the short list that every query walks.
  std::size_t WideCount() const { return wide_.size(); }
  std::int32_t CellsX() const { return nx_; }
  std::int32_t CellsY() const { return ny_; }

  // A triangle whose grown box covers more cells than this goes to the short list.
  static constexpr std::int64_t kMaxCellsPerTriangle = 1024;

 private:
  std::int32_t CellX(double x) const { return Cell(x, min_x_, inv_w_, nx_); }
  std::int32_t CellY(double y) const { return Cell(y, min_y_, inv_h_, ny_); }
  // A monotone map of a coordinate to 0..n - 1, so a box's cells bracket the cells of
  // every point inside it.
  static std::int32_t Cell(double v, double min, double inv, std::int32_t n) {
    const double q = std::floor((v - min) * inv);
    if (!(q > 0)) return 0;
    if (q >= n - 1) return n - 1;
    return static_cast<std::int32_t>(q);
  }

  std::int32_t nx_ = 0;
  std::int32_t ny_ = 0;
  double min_x_ = 0;
  double min_y_ = 0;
  double inv_w_ = 0;  // cells per map unit
  double inv_h_ = 0;
  std::vector<std::int64_t> start_;     // by cell, then one past the last cell
  std::vector<std::int32_t> members_;   // triangle numbers, ascending within a cell
  std::vector<std::int32_t> wide_;      // ascending
};

}  // namespace mdv::terrain
