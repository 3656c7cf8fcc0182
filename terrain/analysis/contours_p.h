#pragma once
// Private to the terrain library: the stages of the contour tracing behind
// TriangleMesh::InterpolateCurveLevel, on plain tables so that tests can run each stage
// alone and hold it against the straightforward forms kept in terrain/tests.
//
//   levels -> cut (segments per level) -> chain (polylines) -> finish -> corner cut
//   -> optional B-spline smoothing
//
// Tables follow the library's numbering: ContourLevel::Segments and
// ContourPolyline::Points hold an unused slot 0 ahead of entry 1. Point equality is
// exact (==) throughout: the chaining relies on both triangles of an edge computing
// bit-identical crossings.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/analysis/bspline.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

// --- Contour lists as collection items ----------------------------------------------------
inline base::Variant ContourListItem(std::shared_ptr<PointList> list) {
  return base::Variant(std::move(list));
}

// The list an item of a contour collection holds; null for anything else.
inline std::shared_ptr<PointList> ContourListOf(const base::Variant& item) {
  if (!item.IsObject()) return nullptr;
  return std::dynamic_pointer_cast<PointList>(item.ToObject());
}

// The most levels one run cuts; more is refused before anything is done (Error 6).
inline constexpr std::int64_t kMaxContourLevels = 100000;

// The levels a run visits, made one at a time: start, then each previous level plus
// offset, while the level is at most maxZ (at least maxZ for a negative offset). The
// series also ends when adding offset no longer changes the level, so huge levels
// with a tiny offset cannot loop forever. Empty for a zero offset or when offset,
// start or maxZ is not finite.
class ContourLevelSeries {
 public:
  ContourLevelSeries(double start, double offset, double maxZ);
  // The next level into `level`; false when the series has ended.
  bool Next(double& level);

 private:
  double level_, offset_, max_z_;
  bool up_, done_;
};

// The number of levels of the series, counted up to limit + 1 at most.
std::int64_t CountContourLevels(double start, double offset, double maxZ, std::int64_t limit);

// The contour segment of triangle t at level. A vertex on the level counts as above
// it, so a segment joins the crossings of the two edges from the triangle's corners
// below to those at or above (a crossing at a vertex on the level is the vertex);
// start and end follow the case table's cases 7 to 9. False when all three corners
// lie on one side. Two corners below and one on the level give a segment of no
// length: it joins the two crossed edges in the chaining. `ends`, when given,
// receives the edges the start and the end cross.
bool CutTriangle(const MeshTriangle& t, double level, ContourSegment& segment,
                 ContourEnd* ends = nullptr);

// Cuts triangles 1..n of a table (slot 0 unused) level by level, the levels of one
// series in their order. A level's segments come in triangle order, exactly as
// cutting every triangle in turn gives them, each with the edges its ends cross
// (ContourLevel::Ends). Each triangle is tried only at the levels
// between its lowest and highest Z (all levels when a Z is NaN): the triangles wait
// in buckets by the level they start at (start + k * offset, a guess that only
// orders them; the exact test is against the level itself), and a level walks the
// triangles it spans in index order.
class ContourCutter {
 public:
  // `levels`: the number of levels of the series (the bucket count).
  ContourCutter(const MeshTriangleReader& triangles, double start, double offset,
                std::int64_t levels);
  // Cuts the next level of the series: the segments go to out.Segments (slot 0
  // first), which stays empty when the level has none.
  void Cut(double level, ContourLevel& out);

 private:
  // A triangle with float bounds of its Z range (lo at or below the lowest Z, hi at
  // or above the highest; -inf and +inf when a Z is NaN).
  struct Entry {
    float lo, hi;
    std::int32_t tri;
  };

  MeshTriangleReader triangles_;
  bool up_;
  std::vector<Entry> order_;          // triangles grouped by bucket, ascending
  std::vector<std::int32_t> first_;   // bucket b holds order_[first_[b]..first_[b + 1])
  std::vector<double> reach_;         // by bucket: its lowest start (highest when down)
  std::size_t next_bucket_ = 0;
  std::vector<Entry> active_, incoming_, merged_;  // in triangle order
  std::vector<std::int32_t> spanned_;  // the triangles a level may cut, in order
};

// Chains the segments of one level into polylines appended to `out` (Level set,
// Closed false). Two ends meet when they cross the same edge (ContourLevel::Ends), or
// where the level has no edges, when their coordinates are equal. A polyline starts with the first unused segment and grows by the
// first unused segment (in table order) that starts or ends at its first or last
// point, tested in that order: start at first (its end goes in front), end at first,
// start at last (its end is appended), end at last. Linear time on average: each
// point keeps its segments in table order and a cursor past the used ones.
class ContourChainer {
 public:
  void Chain(const ContourLevel& level, std::vector<ContourPolyline>& out);

 private:
  struct Slot {
    std::uint64_t key[4] = {};  // coordinate bits, -0 folded into +0
    std::int32_t id = 0;        // 0: free
  };
  std::int32_t PointId(const ContourEnd& e);
  std::int32_t Root(std::int32_t id);
  // Drops the two segments along each crest (an edge on the level with ground below
  // on both sides: ground at the level of no width) and joins the ends on each side
  // of it, so a line that meets a crest goes on round it instead of out and back.
  void FoldCrests(const ContourLevel& level);
  std::int32_t FirstUnused(std::int32_t id);

  // Working tables, reused from level to level.
  std::vector<Slot> slots_;                 // open addressing, size a power of two
  std::int32_t ids_ = 0;                    // distinct points of the level
  std::vector<std::int32_t> start_id_;      // by segment: id of its start, 0 when NaN
  std::vector<std::int32_t> end_id_;
  std::vector<std::int32_t> first_;         // by id: its segments are at_[first_[id]..first_[id + 1])
  std::vector<std::int32_t> at_;            // segment numbers grouped by point, ascending
  std::vector<std::int32_t> cursor_;        // by id: first entry of at_ not known to be used
  std::vector<char> used_;                  // by segment
  std::vector<std::int32_t> root_;          // by id: the id it was joined to, itself when none
  std::vector<PlanPoint> front_;            // points put in front, in the order put
  std::vector<PlanPoint> back_;             // the first segment, then points appended
};

// Marks the polyline Closed when its first and last points are equal, then drops
// every point equal to the one before it. A polyline left with fewer than two points
// should then be discarded.
void FinishContourPolyline(ContourPolyline& p);

// The corner-cut expansion of points 1..n (n >= 3) of p with divisor S, 0-based,
// 3n - 1 points: a_j and b_j lie 1/S of segment j from its first and its second end;
// open: P1, b_1, {Pj, a_j, b_j} for j = 2..n-1, Pn, Pn, Pn; closed: a_1, b_1,
// {Pj, a_j, b_j} for j = 2..n-1, Pn, a_1, a_1.
void CornerCutSequence(const ContourPolyline& p, double S, std::vector<PlanPoint>& out);

// Number of points of a smoothed line: 100 over |(larger plan range of bounds) /
// (length of the control polygon from C1 on)|, rounded half to even; 1000 when it is
// larger (or not a number); 5 when it rounds below 2.
std::int32_t SmoothPointCount(std::span<const PlanPoint> controls, const Extents& bounds);

}  // namespace mdv::terrain
