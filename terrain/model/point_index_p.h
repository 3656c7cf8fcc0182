#pragma once
// Private to the terrain library: the search index behind PointList::FindPoint.
//
// FindPoint answers "the first point, in list order, inside a box around (X, Y)".
// The index answers exactly that, for any tolerance, without scanning the list:
//
//  - Hash grids. A grid has square cells of side 2^e and keeps, per occupied cell, the
//    points of that cell as a linked list in ascending list order. A query picks the
//    grid whose cell is at least as wide as its box (e from the tolerance), so the box
//    touches at most a few cells; in each cell the walk stops at the first point that
//    passes the exact test, and the smallest such index over the cells is the answer.
//    The cell of a coordinate is floor(v * 2^-e), clamped: a monotone map, so every
//    point inside the box lies in a cell of the box's cell range, also on the box's
//    edges, at infinities and with tolerances that round away.
//  - Lazy upkeep. Grids remember how many points they hold and take the newly
//    appended points in at the next query, so appending a point costs nothing here.
//    Moving, removing or reordering points must call Invalidate().
//  - Ski rental. A grid is built only once plain scans with the same cell exponent
//    have looked at as many points as the list holds; a scan that ends early (a huge
//    tolerance finds point 1) thus never pays for a grid. At most kMaxGrids grids are
//    kept, the least recently used goes first.
//
// Candidates are always checked with the same expressions as the plain scan
// (X - Tolerance <= p.X <= X + Tolerance, ...), so results agree bit for bit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "terrain/model/point_table.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// The box of one FindPoint query, with the bounds computed as the plain scan does.
struct FindBox {
  FindBox(double X, double Y, double Tolerance, double z)
      : lo_x(X - Tolerance),
        hi_x(X + Tolerance),
        lo_y(Y - Tolerance),
        hi_y(Y + Tolerance),
        use_z(z > 0),
        lo_z(z - Tolerance),
        hi_z(z + Tolerance) {}

  bool Contains(const PointXyz& p) const {
    return lo_x <= p.X && p.X <= hi_x && lo_y <= p.Y && p.Y <= hi_y &&
           (!use_z || (lo_z <= p.Z && p.Z <= hi_z));
  }
  // False when no point at all can pass (bounds crossed or NaN).
  bool CanMatch() const {
    return lo_x <= hi_x && lo_y <= hi_y && (!use_z || lo_z <= hi_z);
  }

  double lo_x, hi_x, lo_y, hi_y;
  bool use_z;
  double lo_z, hi_z;
};

class PointIndex {
 public:
  PointIndex();
  ~PointIndex();
  PointIndex(const PointIndex&) = delete;
  PointIndex& operator=(const PointIndex&) = delete;

  // The first index i in 1..pts.size() - 1 with pts[i] inside the box, 0 when none
  // (pts[0] is the unused slot 0).
  std::int32_t Find(const PointTable& pts, double X, double Y, double Tolerance,
                    double z);
  // Forgets every grid and every scan count.
  void Invalidate();

  // Lists shorter than this are always scanned.
  static constexpr std::int32_t kMinIndexed = 64;
  static constexpr std::size_t kMaxGrids = 2;

 private:
  struct Grid;
  struct ScanCount {
    int exponent;
    std::int64_t work;
  };

  Grid* GridFor(int exponent);
  Grid& NewGrid(int exponent);
  std::int64_t& WorkFor(int exponent);

  std::vector<std::unique_ptr<Grid>> grids_;
  std::vector<ScanCount> scans_;
  std::uint64_t clock_ = 0;
};

// The plain scan: the first point inside the box, 0 when none. `scanned` receives the
// number of points looked at.
std::int32_t ScanFindBox(const PointTable& pts, const FindBox& box,
                         std::int64_t* scanned = nullptr);

// For each (X, Y) of `at`, the first point of pts inside the box of
// Find(pts, X, Y, Tolerance, 0), 0 when none: ScanFindBox's answers, in one pass over
// the points (on up to `threads` threads) instead of an index over all of them.
std::vector<std::int32_t> FirstInBoxes(const PointTable& pts, std::span<const PlanPoint> at,
                                       double Tolerance, unsigned threads);

}  // namespace mdv::terrain
