#pragma once
// Private to the terrain library: the triangulator's working records and the core of
// GetTriangleMesh on plain arrays, apart from PointList, TriangleMesh and Status so
// that it can be run, measured and compared on its own.
//
// The core returns exactly what the reference loop (the plain Bowyer-Watson loop in X
// order, kept in the tests) returns: the same points in the same order, the same
// triangles in the same order with the same corner order. The triangulation is one
// for one point set whatever the insertion order (triangulation_core.cpp), and its
// slots are given by the triangles themselves.

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_buffer.h"

namespace mdv::terrain {

class PointTable;

// X, Y and Z all finite.
inline bool AllFinite(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// Corners of a working triangle as indexes into Vertices; all three 0: cleared.
struct IndexTriangle {
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::int32_t C = 0;
};

// Ends of a working edge as indexes into Vertices; both 0: cancelled.
struct IndexEdge {
  std::int32_t A = 0;
  std::int32_t B = 0;
};

// What Initialise prepares and GetTriangleMesh consumes (the Triangulator's state).
struct TriangulationSetup {
  // Bounds of the kept vertices; the working frame's origin is taken from them.
  Extents VertexBounds;
  // Points of the survey list after merging the constraints (0 before Initialise).
  std::int32_t AllPointCount = 0;
  // Kept vertices 1..VertexCount after an empty slot 0; the core sorts them by X.
  std::vector<TerrainPoint> Vertices = std::vector<TerrainPoint>(1);
  std::int32_t VertexCount = 0;
  // Set by SortSetupVertices: Vertices are already in the core's X order, Framed holds
  // their plan points relative to VertexBounds.Min, and SourceIndex[k] is where vertex
  // k came from (a position in the list the kept vertices were read from, in
  // ascending order before the sort). The core takes Framed over and drops
  // SourceIndex.
  bool Sorted = false;
  std::vector<PlanPoint> Framed;
  std::vector<std::int32_t> SourceIndex;
  // Constraint segment ends in pairs (2s - 1, 2s) after an empty slot 0: hull
  // segments, then breaklines, then each hole.
  std::vector<PlanPoint> SegmentEnds = std::vector<PlanPoint>(1);
  std::int32_t SegmentEndCount = 0;
  // Last SegmentEnds entry of the hull; 0 or below when no hull was given.
  std::int32_t HullSegmentEnd = 0;
  // Holes: row h (1..HoleCount) holds the vertex count, first and last entry in
  // SegmentEnds. Row 0 is unused.
  std::int32_t HoleCount = 0;
  std::vector<std::array<std::int32_t, 3>> HoleTable = std::vector<std::array<std::int32_t, 3>>(1);
  // The ties settled by the ground (tin_ties_p.h); off only to measure the rule, or to
  // see the sweep's own triangles.
  bool SettleTies = true;
};

// Where the core reports (the library's Status reporter in production).
class TriangulationProgress {
 public:
  virtual ~TriangulationProgress() = default;
  virtual void SendPhase(const char* code) = 0;
  // Reports a percentage; true when a cancel was confirmed (the flag is taken).
  virtual bool SendEvents(std::int32_t percent, bool check_timer) = 0;
  // Keeps the bar alive through a long stretch without a stop of its own (throttled,
  // Esc not read); nothing by default.
  virtual void KeepAlive(std::int32_t /*percent*/) {}
};

// Receives the result mesh (a TriangleMesh in production).
class TriangulationSink {
 public:
  virtual ~TriangulationSink() = default;
  virtual void AddPoint(const TerrainPoint& p) = 0;
  // The points V[1..n] in order, as AddPoint one by one. A sink may take V over: the
  // result is where the points now are (slot 0 unused), for reading the corners.
  virtual const TerrainPoint* AddPoints(std::vector<TerrainPoint>& V, std::int32_t n) {
    for (std::int32_t i = 1; i <= n; ++i) AddPoint(V[static_cast<size_t>(i)]);
    return V.data();
  }
  // Corners in the order written, each with its index (1..n) in the point table.
  virtual void AddTriangle(const TerrainPoint& v1, std::int32_t i1, const TerrainPoint& v2,
                           std::int32_t i2, const TerrainPoint& v3, std::int32_t i3) = 0;
  // The triangles table[1..] in order (Color, Group and selection 0), as AddTriangle
  // with the points they name in the table AddPoints returned. A sink may take the
  // table over.
  virtual void AddTriangles(TriangleBuffer& table, const TerrainPoint* points) {
    for (size_t k = 1; k < table.size(); ++k) {
      const CompactTriangle& c = table[k];
      AddTriangle(points[c.I1], c.I1, points[c.I2], c.I2, points[c.I3], c.I3);
    }
  }
};

struct TriangulationOutcome {
  cExitCodes code = ecNoErrors;
  // False when the call returns Nothing (missing data, cancel); the sink is then
  // untouched.
  bool has_mesh = false;
};

// Counters of the constraint phase, for tests and benchmarks.
struct TriangulationStats {
  std::int64_t constraint_scans = 0;  // segments searched by a full scan
  std::int64_t constraint_edges = 0;  // segments shown to be edges already by their ends
  std::int64_t constraint_flips = 0;  // segments put in by one flip, shown by their ends
  std::int64_t left_out = 0;          // triangles not handed over: cleared, or corners coinciding
};

// GetTriangleMesh from step 1 on: sorts setup.Vertices by X, sweeps, inserts the
// constraints, removes the outer and hole triangles and fills `sink`.
TriangulationOutcome BuildTriangulation(TriangulationSetup& setup, TriangulationProgress& progress,
                                        TriangulationSink& sink,
                                        TriangulationStats* stats = nullptr);

// Fills setup.Vertices[1..n] with points[ids[1..n]] (ids null: points[1..n]), T
// included, sorted as the core sorts those vertices in that order (ids ascending; slot
// 0 unused), so that a caller reading the points from a list copies each once; sets
// VertexCount, Framed, SourceIndex and Sorted. VertexBounds must be set. It reports
// through `progress` and stops on a confirmed cancel: false, the tables unfilled.
bool SortSetupVertices(TriangulationSetup& setup, const PointTable& points, std::int32_t n,
                       const std::int32_t* ids, TriangulationProgress& progress);

// The threads the steps of the core that can run apart take: 0 (the default) one a
// core the process may run on; a table is cut for them in chunks of `least` items at
// least, and the insertion runs a round on them when it holds twice that many. The
// result is the same bits whatever the numbers; tests set them, the chunks small.
void SetTriangulationThreads(unsigned threads, std::int64_t least = std::int64_t{1} << 16);
unsigned TriangulationThreads();

// Hands the whole pages within [begin, end) back to the system; they read as zeros
// when touched again.
void ReleasePages(const void* begin, const void* end);

// The origin of the sweep's working frame along one axis: the lower bound when every
// coordinate less it is exact (all within a factor 2 of it), else 0. A frame that
// rounded the points could turn three nearly in a row the other way: the exact
// predicates then decided a triangulation of other points, and a sliver along the
// hull folded over its neighbours in the points' own coordinates.
inline double FrameOrigin(double lo, double hi) {
  if (lo > 0 && hi <= 2 * lo) return lo;
  if (hi < 0 && lo >= 2 * hi) return hi;
  return 0;
}

// CircumCircle up to its last step: rr is what the radius is the square root of, so
// r == std::sqrt(rr) bit for bit. False for collinear corners: rr 0, the centre
// untouched.
inline bool CircumCircleSquared(double x1, double y1, double x2, double y2, double x3, double y3,
                                double& xc, double& yc, double& rr) {
  const double d = 2 * ((y2 - y3) * (x1 - x2) - (y1 - y2) * (x2 - x3));
  if (d == 0) {
    rr = 0;
    return false;
  }
  const double s12 = (x1 * x1 - x2 * x2) + (y1 * y1 - y2 * y2);
  const double s23 = (x2 * x2 - x3 * x3) + (y2 * y2 - y3 * y3);
  xc = (s12 * (y2 - y3) - s23 * (y1 - y2)) / d;
  yc = (s23 * (x1 - x2) - s12 * (x2 - x3)) / d;
  rr = (x1 - xc) * (x1 - xc) + (y1 - yc) * (y1 - yc);
  return true;
}

// Whether the circle CircumCircleSquared computes for the corners (0, 0), (bx, by),
// (cx, cy) decides the circle test as exact arithmetic would, but for points within
// about 1e-10 of its squared radius: the triangle is no flatter than 1 to 1024 (its
// longest side at most 1024 times its height). The centre of a flatter one can be off
// by more than the distances the test compares, so such triangles are tested exactly.
inline bool CircleIsSharp(double bx, double by, double cx, double cy) {
  const double twice_area = bx * cy - by * cx;
  const double ex = cx - bx, ey = cy - by;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy, e2 = ex * ex + ey * ey;
  const double longest2 = b2 > c2 ? (b2 > e2 ? b2 : e2) : (c2 > e2 ? c2 : e2);
  return std::fabs(twice_area) * 1024 >= longest2;
}

// sqrt(sq) < sqrt(rr) with the roots rounded, as the circle tests compare a distance
// with a radius. The rounded root is monotone, so sq >= rr answers no; well below rr
// (and clear of subnormals) the roots differ too. Only the few roundings around rr
// need the roots themselves.
inline bool RootLess(double sq, double rr) {
  if (sq >= rr) return false;
  if (sq < rr * (1 - 16 * DBL_EPSILON) && rr >= DBL_MIN) return true;
  return std::sqrt(sq) < std::sqrt(rr);
}

// Centre and radius of the circle through (x1, y1), (x2, y2), (x3, y3) by the
// library's formula. Collinear corners (d exactly 0): r = 0 and xc, yc untouched.
inline void CircumCircle(double x1, double y1, double x2, double y2, double x3, double y3,
                         double& xc, double& yc, double& r) {
  double rr = 0;
  CircumCircleSquared(x1, y1, x2, y2, x3, y3, xc, yc, rr);
  r = std::sqrt(rr);
}

// The slope the breakline routines use: dy / dx, or 9e9 for dx exactly 0.
inline double PlanSlope(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  return dx == 0 ? 9e9 : (y2 - y1) / dx;
}

}  // namespace mdv::terrain
