#pragma once
// Private to the terrain library: the triangles of one mesh whose plan boxes may meet
// a given box, in increasing index order, so that a loop over the pairs of two meshes
// visits exactly the pairs of the plain double loop that can pass a box test, in the
// same order.
//
// Boxes are filed on a uniform grid (about one cell per box). A box that is not
// finite, or covers too many cells, goes to a short list that every query returns; a
// query box that is not finite returns every index. Candidates are a superset: the
// caller still makes its own test.
//
// Filed as triangles, each goes only into the cells its outline reaches (a thousandth
// of a cell beyond, for rounding), not every cell of its box: the long thin triangles
// that a convex hull lays across the bend of a curved survey then meet the few they
// cross instead of everything inside their boxes. A pair of triangles whose closed
// outlines share a point always shares a cell.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace mdv::terrain {

// The cell of a place q in cell units along a row or column of n cells, those beyond
// either end in the end cell.
inline std::int32_t GridSlot(double q, std::int32_t n) {
  const double f = std::floor(q);
  if (!(f > 0)) return 0;
  if (f >= n - 1) return n - 1;
  return static_cast<std::int32_t>(f);
}

// Widens [umin, umax] by the part of side a-b (in cell units) with v in [lo, hi].
inline void SideSpan(double ua, double va, double ub, double vb, double lo, double hi, double& umin, double& umax) {
  if (va > vb) std::swap(ua, ub), std::swap(va, vb);
  if (vb < lo || va > hi) return;
  double u0 = ua, u1 = ub;
  if (vb > va) {
    const double k = (ub - ua) / (vb - va);
    if (va < lo) u0 = ua + (lo - va) * k;
    if (vb > hi) u1 = ua + (hi - va) * k;
  }
  umin = std::min({umin, u0, u1});
  umax = std::max({umax, u0, u1});
}

// The span [umin, umax] (in cell units) of triangle (u, v) across row r of nr rows,
// widened by margin above and below it; the end rows take everything beyond them.
// False when the triangle does not reach the row.
inline bool RowSpan(const double (&u)[3], const double (&v)[3], std::int32_t r, std::int32_t nr, double margin, double& umin,
                    double& umax) {
  const double lo = r == 0 ? -INFINITY : r - margin;
  const double hi = r == nr - 1 ? INFINITY : r + 1 + margin;
  umin = INFINITY, umax = -INFINITY;
  for (int k = 0; k < 3; ++k) {
    const int l = k == 2 ? 0 : k + 1;
    SideSpan(u[k], v[k], u[l], v[l], lo, hi, umin, umax);
  }
  return umin <= umax;
}

struct PlanBox {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  // All four finite and ordered.
  bool Finite() const;
};

struct PlanTriangle {
  double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
  PlanBox Box() const;
};

class BoxPairs {
 public:
  // Boxes 1..boxes.size() - 1 (boxes[0] unused).
  explicit BoxPairs(const std::vector<PlanBox>& boxes);
  // Triangles 1..triangles.size() - 1 (triangles[0] unused).
  explicit BoxPairs(const std::vector<PlanTriangle>& triangles);
  // The indexes whose boxes may meet `box` (edges touching included), ascending.
  void Candidates(const PlanBox& box, std::vector<std::int32_t>& out) const;
  // The indexes whose triangles (or boxes) may meet triangle `t`, ascending.
  void Candidates(const PlanTriangle& t, std::vector<std::int32_t>& out) const;
  // Candidates(t, out) less the indexes i whose boxes[i] does not meet `box` (sides
  // touching meet): the list a caller's own box test would leave, without sorting or
  // handing back the rest. `boxes` is indexed as the filed triangles.
  void CandidatesMeeting(const PlanTriangle& t, const PlanBox& box, std::span<const PlanBox> boxes,
                         std::vector<std::int32_t>& out) const;
  // At least as many as Candidates gives for `box`, counted without gathering them.
  std::int64_t CandidateBound(const PlanBox& box) const;

 private:
  template <class Shape>
  void Grid(const std::vector<Shape>& shapes);
  // Calls row(r, c0, c1) for each row of cells `box` (or triangle `t`, when given)
  // reaches, with the columns it reaches there.
  template <class Row>
  void Rows(const PlanBox& box, const PlanTriangle* t, Row&& row) const;
  template <class Shape>
  void File(const std::vector<Shape>& shapes);
  // With `boxes`, only the indexes whose boxes meet `keep`.
  void Gather(const PlanBox& box, const PlanTriangle* t, std::vector<std::int32_t>& out, const PlanBox* boxes = nullptr,
              const PlanBox& keep = {}) const;
  std::int32_t Column(double x) const;
  std::int32_t Row(double y) const;

  std::int32_t n_ = 0;  // boxes
  std::int32_t nc_ = 0, nr_ = 0;
  double x0_ = 0, y0_ = 0, inv_w_ = 0, inv_h_ = 0;
  double margin_u_ = 0, margin_v_ = 0;  // a triangle's reach beyond its outline, in cells
  std::vector<std::int64_t> start_;
  std::vector<std::int32_t> members_;  // ascending within a cell
  std::vector<std::int32_t> wide_;     // ascending
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t stamp_ = 0;
};

}  // namespace mdv::terrain
