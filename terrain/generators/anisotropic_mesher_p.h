#pragma once
// The working tables and operations of the anisotropic mesher, behind
// AnisotropicTriangulator. Kept in a header of their own so that the tests can drive
// single operations and check the tables after every step.
//
// All tables are 1-based (slot 0 unused) and grow one record at a time. Vertices 1..3
// are the enclosing vertices, 1e20 from the origin; triangle 1 is the enclosing
// triangle (1, 2, 3) and triangle 2 the outer triangle (1, 3, 2), so every edge has
// two triangles. Triangles are counter-clockwise; edge Ek joins Vk and Vk+1. An
// edge's T1 runs along it from V1 to V2, T2 the other way.
//
// Lookups that the plain reading does by scanning (FindVertex, FindEdge, FindSegment,
// the worst triangle, the encroachment test of a Steiner point, NearestVertex, the
// saved triangle holding a new vertex) are served by indexes that give the scan's
// answer, first match and ties included (FindEdge turns around a vertex). With `plain_scans` set the scans run as they
// stand: the tests keep them as the oracle.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "terrain/model/key_table_p.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {
class PointList;
}

namespace mdv::terrain::mesher {

struct MesherVertex {
  double X = 0;
  double Y = 0;
  double Z = 0;
};

struct MesherEdge {
  std::int32_t V1 = 0;
  std::int32_t V2 = 0;
  std::int32_t T1 = 0;
  std::int32_t T2 = 0;
  bool IsSegment = false;
};

// One cache line each: the flip loop and the walks read a triangle's record, its hints
// and its stamp together.
struct alignas(64) MesherTriangle {
  std::int32_t V0 = 0;
  std::int32_t V1 = 0;
  std::int32_t V2 = 0;
  std::int32_t E0 = 0;
  std::int32_t E1 = 0;
  std::int32_t E2 = 0;
  // Beside the indexes: walks and flips read them together from one cache line.
  bool Live = false;
  // The cosine of the rating's least corner (in the padding after Live), the flip
  // test's bound; infinite where none holds.
  float LeastCosine = std::numeric_limits<float>::infinity();
  double MinAngle = 0;  // degrees
  double Quality = 0;
  // Working state beside the tables (the operations keep them; SetTriangle leaves
  // them): the triangles last known across E0, E1, E2, a hint only (the edge records
  // decide), and the stamp of the refinement heap's entries.
  std::int32_t Across[3] = {0, 0, 0};
  std::uint32_t Stamp = 0;
};
static_assert(sizeof(MesherTriangle) == 64);

// A saved triangle: its corners only, all the 3D step reads.
struct SavedTriangle {
  std::int32_t V0 = 0;
  std::int32_t V1 = 0;
  std::int32_t V2 = 0;
};

struct MesherSegment {
  std::int32_t A = 0;
  std::int32_t B = 0;
};

// A 2 x 2 metric; a difference (dx, dy) maps to (m11 dx + m21 dy, m12 dx + m22 dy).
struct Metric {
  double m11 = 1;
  double m12 = 0;
  double m21 = 0;
  double m22 = 1;
};

struct Quality {
  double MinAngle = 0;
  double Quality = 0;
  // The cosine of MinAngle (at most 8e-7 above it, and below it by no more than the
  // float's rounding), infinite from 63 degrees.
  float LeastCosine = std::numeric_limits<float>::infinity();
};

// The keywords of the metric, in list order (anything else composes nothing).
enum class Keyword : std::uint8_t {
  None,
  HStretch,
  VStretch,
  DStretch,
  Sink,
  Swirl,
  HLine,
  VLine,
  DLine,
  Center,
  Perimeter,
  Left,
  Right,
  Top,
  Bottom,
};
// The keyword an item's text names: upper-cased, not trimmed.
Keyword KeywordOf(const std::string& text);

// x >= 0: its integer part; x < 0: x itself when it rounds (half to even) to 0,
// otherwise -floor(1 - x).
double FloorValue(double x);

// The symmetric matrix scaling by s1 along (dx, dy) and s2 across; dx, dy become the
// unit direction ((1, 0) for a zero vector).
Metric DirectionalTensor(double& dx, double& dy, double s1, double s2);

// |d| for d = alpha - beta brought into (-pi, pi].
double AngleBetweenDirections(double alpha, double beta);

// A triangle's sides in the metric at its centroid: u1 = B - A, u2 = C - B, u3 = A - C.
struct MetricSides {
  double u1x = 0, u1y = 0, u2x = 0, u2y = 0, u3x = 0, u3y = 0;
};

// Whether the angle at A or at B (the ends of side u1) lies clearly below a bound
// (degrees), so that the arc-tangent rating's MinAngle > bound is false; false near a
// tie, on degenerate sides and for an infinite or NaN cosine. The bound comes as its
// cosine (a rating's LeastCosine for the flip test).
bool EdgeAngleBelow(const MetricSides& s, double bound_cosine);

class Mesher;

// A vertex pair key to a small record.
template <class Value>
using PairMap = KeyTable<Value>;

// A grid of plan cells holding item numbers; a hash map of occupied cells, so it grows
// with the items and not with the extent.
class CellGrid {
 public:
  void Reset(double cell);
  // The same with the cells over the box in a plain array (others still hashed).
  void Reset(double cell, double minx, double miny, double maxx, double maxy);
  double cell() const { return cell_; }
  std::int64_t CellOf(double v) const {
    constexpr double kLimit = 4e18;
    const double q = std::floor(v / cell_);
    if (!(q > -kLimit)) return static_cast<std::int64_t>(-kLimit);
    if (q > kLimit) return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(q);
  }
  void Add(std::int64_t cx, std::int64_t cy, std::int32_t item);
  void Remove(std::int64_t cx, std::int64_t cy, std::int32_t item);
  // The cell's items in the order added (empty for a cell never used); valid until the
  // next Add or Remove.
  std::span<const std::int32_t> At(std::int64_t cx, std::int64_t cy) const;
  bool empty() const { return cells_.empty(); }
  void Clear() {
    cells_.clear();
    pool_.clear();
    slots_.clear();
    mask_ = 0;
    dense_.clear();
    dense_nx_ = dense_ny_ = 0;
  }

 private:
  static std::uint64_t Key(std::int64_t cx, std::int64_t cy);
  // Open addressing from a cell's key to its place in cells_; cells are never dropped.
  struct Slot {
    std::uint64_t key = 0;
    std::int32_t cell = -1;  // -1: empty
  };
  std::int32_t Find(std::uint64_t key) const;
  // At least `slots` slots (a power of two, 64 or more).
  void Rehash(std::size_t slots);
  // A cell's place in dense_, -1 outside the box.
  std::int64_t DenseIndex(std::int64_t cx, std::int64_t cy) const {
    const std::int64_t x = cx - dense_x0_, y = cy - dense_y0_;
    if (x < 0 || y < 0 || x >= dense_nx_ || y >= dense_ny_) return -1;
    return y * dense_nx_ + x;
  }
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
  }
  double cell_ = 1;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  // A cell's items lie together in one pool (no allocation per cell); a full cell
  // moves to the pool's end with twice the room.
  struct Cell {
    std::int32_t offset = 0;
    std::int32_t count = 0;
    std::int32_t room = 0;
  };
  std::vector<Cell> cells_;
  std::vector<std::int32_t> pool_;
  std::int32_t NewCell();
  void Append(std::int32_t c, std::int32_t item);
  std::vector<std::int32_t> dense_;  // -1: no cell yet
  std::int64_t dense_x0_ = 0, dense_y0_ = 0, dense_nx_ = 0, dense_ny_ = 0;
};

// Vertex numbers by plan cell for the nearest-vertex searches. Over the box given to
// Reset a cell holds its first numbers in place, so a search fetches one record per
// cell instead of an index, a list and the list's items; the rest, and the cells
// outside the box, go to a CellGrid (itself dense over the box, so that a crowded
// cell's rest is found without hashing). The order within a cell is arbitrary.
class PointCells {
 public:
  void Reset(double cell, double minx, double miny, double maxx, double maxy);
  void Clear();
  // Room for grids of up to `cells` cells, so that a rebuild reuses the pages one
  // before it touched.
  void Reserve(std::size_t cells) { cells_.reserve(cells); }
  double cell() const { return rest_.cell(); }
  std::int64_t CellOf(double v) const { return rest_.CellOf(v); }
  void Add(std::int64_t cx, std::int64_t cy, std::int32_t item);
  void Remove(std::int64_t cx, std::int64_t cy, std::int32_t item);
  // Half a cache line: a row's cells come two to a line, and a grid touches half the
  // pages.
  struct Cell {
    std::int16_t count = 0;
    std::int16_t spilled = 0;  // some of its items went to rest_
    std::int32_t items[7] = {};
  };
  // Cells x0..x1 of row y held in place, or null when some lie outside the box.
  const Cell* Row(std::int64_t y, std::int64_t x0, std::int64_t x1) const {
    if (y < y0_ || y >= y0_ + ny_ || x0 < x0_ || x1 >= x0_ + nx_) return nullptr;
    return &cells_[static_cast<std::size_t>((y - y0_) * nx_ + (x0 - x0_))];
  }
  // A cell's items beyond those held in place (all of them for a cell outside the box).
  std::span<const std::int32_t> Rest(std::int64_t cx, std::int64_t cy) const {
    return rest_.At(cx, cy);
  }
  // Calls stop(item) for the cell's items until it answers true; whether it did.
  template <class F>
  bool Visit(std::int64_t cx, std::int64_t cy, F&& stop) const {
    const Cell* c = Dense(cx, cy);
    if (c) {
      for (std::int32_t k = 0; k < c->count; ++k) {
        if (stop(c->items[k])) return true;
      }
      if (!c->spilled) return false;
    }
    for (const std::int32_t v : rest_.At(cx, cy)) {
      if (stop(v)) return true;
    }
    return false;
  }

 private:
  const Cell* Dense(std::int64_t cx, std::int64_t cy) const {
    const std::int64_t x = cx - x0_, y = cy - y0_;
    if (x < 0 || y < 0 || x >= nx_ || y >= ny_) return nullptr;
    return &cells_[static_cast<std::size_t>(y * nx_ + x)];
  }
  Cell* Dense(std::int64_t cx, std::int64_t cy) {
    return const_cast<Cell*>(static_cast<const PointCells*>(this)->Dense(cx, cy));
  }
  CellGrid rest_;
  std::vector<Cell> cells_;
  std::int64_t x0_ = 0, y0_ = 0, nx_ = 0, ny_ = 0;
};

class Mesher {
 public:
  Mesher();
  ~Mesher();

  // --- Options of the current call ------------------------------------------------
  bool Grading = false;
  double AngleBound = 30;
  std::int32_t MaxVert = 300;
  bool Is3DTriangulation = true;
  bool plain_scans = false;
  // Called after every step of the run with the step's name (tests check the tables).
  std::function<void(const char*)> after_step;

  // --- Tables ---------------------------------------------------------------------
  std::vector<MesherVertex> vertices{1};
  std::vector<MesherEdge> edges{1};
  std::vector<MesherTriangle> triangles{1};
  std::vector<MesherSegment> segments{1};
  // The saved triangulation's vertices are records 1..saved_vertex_count, which no
  // later step moves (the new vertices come after them), so they are not copied.
  std::int32_t saved_vertex_count = 0;
  std::vector<SavedTriangle> saved_triangles{1};
  // Vertices made by segment enforcement and refinement; those get elevations.
  std::vector<bool> created{false};
  std::int32_t last_located = 0;
  std::int32_t input_count = 0;
  bool segments_enforced = false;
  double cx = 0, cy = 0, scale = 1;
  std::vector<Keyword> keywords;
  std::int32_t VertexCount() const { return static_cast<std::int32_t>(vertices.size()) - 1; }
  std::int32_t EdgeCount() const { return static_cast<std::int32_t>(edges.size()) - 1; }
  std::int32_t TriangleCount() const { return static_cast<std::int32_t>(triangles.size()) - 1; }
  std::int32_t SegmentCount() const { return static_cast<std::int32_t>(segments.size()) - 1; }

  // Empties every table and index (step 1 of the run).
  void Clear();
  // Room for `input` input points and the vertices the run may add, taken before the
  // first is appended: tables grown by doubling would copy into fresh pages each time.
  void ReserveVertices(std::int64_t input);

  // --- Append and write -------------------------------------------------------------
  // A zeroed vertex; its index, or 0 once the count reaches MaxVert (the record stays).
  std::int32_t NewVertex();
  // The same made (flagged created) at (X, Y): filed in the grids once, where it stays.
  std::int32_t NewVertex(double X, double Y);
  // A vertex outside the budget: enclosing and input vertices always get one.
  std::int32_t AppendVertex(double X, double Y, double Z);
  std::int32_t NewEdge();
  std::int32_t NewTriangle();
  std::int32_t NewSegment();
  void SetVertex(std::int32_t v, double X, double Y, double Z);
  void SetSegment(std::int32_t s, std::int32_t A, std::int32_t B);
  void SetEdge(std::int32_t e, std::int32_t V1, std::int32_t V2, std::int32_t T1, std::int32_t T2);
  void SetTriangle(std::int32_t t, std::int32_t V0, std::int32_t V1, std::int32_t V2,
                   std::int32_t E0, std::int32_t E1, std::int32_t E2);
  // The same with the rating TriangleQuality(V0, V1, V2) gave just before.
  void SetTriangle(std::int32_t t, std::int32_t V0, std::int32_t V1, std::int32_t V2,
                   std::int32_t E0, std::int32_t E1, std::int32_t E2, const Quality& q);
  void SetLive(std::int32_t t, bool live);

  // --- Lookups ------------------------------------------------------------------------
  std::int32_t FindVertex(double X, double Y) const;
  std::int32_t FindEdge(std::int32_t a, std::int32_t b) const;
  std::int32_t FindSegment(std::int32_t a, std::int32_t b) const;
  std::int32_t OppositeVertex(std::int32_t e, std::int32_t t);
  // (next edge, following edge, opposite vertex); false (and a message) when e is not
  // an edge of t, the outputs then untouched.
  bool OtherEdges(std::int32_t e, std::int32_t t, std::int32_t& next, std::int32_t& following,
                  std::int32_t& opposite);
  void ReplaceNeighbour(std::int32_t e, std::int32_t old_t, std::int32_t new_t);
  static bool TouchesEnclosingVertex(std::int32_t a, std::int32_t b, std::int32_t c) {
    return a < 4 || b < 4 || c < 4;
  }

  // --- Geometry -----------------------------------------------------------------------
  double Orientation(std::int32_t a, std::int32_t b, double px, double py) const;
  // The same at vertex p.
  double OrientationOf(std::int32_t a, std::int32_t b, std::int32_t p) const;
  // Three survey vertices on one line up to rounding (never one at an enclosing vertex).
  bool Flat(std::int32_t a, std::int32_t b, std::int32_t c) const;
  bool NearEnclosing(double px, double py) const;
  bool IsSmallInputAngle(std::int32_t p, std::int32_t a, std::int32_t q) const;
  Quality TriangleQuality(std::int32_t a, std::int32_t b, std::int32_t c) const;
  // The ratings of the fan (ring[k], ring[k + 1], v), k < n <= 4, the ring closed, and
  // of the pair (c2, c1, V1), (c1, c2, V2): TriangleQuality's, each shared side's arc
  // tangent looked up once for both its triangles.
  void FanQualities(const std::int32_t* ring, int n, std::int32_t v, Quality* out) const;
  void FlipQualities(std::int32_t c2, std::int32_t c1, std::int32_t V1, std::int32_t V2,
                     Quality& q1, Quality& q2) const;
  MetricSides SidesOf(std::int32_t a, std::int32_t b, std::int32_t c) const;
  // The same for EdgeAngleBelow only (a zero part's sign may differ).
  MetricSides CosineSidesOf(std::int32_t a, std::int32_t b, std::int32_t c) const;

  // --- Metric -------------------------------------------------------------------------
  void ComputeNormalisation();
  Metric MetricAt(double X, double Y) const;

  // --- Triangulation ------------------------------------------------------------------
  void BuildEnclosingTriangulation();
  std::int32_t LocateTriangle(double X, double Y);
  void InsertVertex(std::int32_t v);
  void SplitEdge(std::int32_t v, std::int32_t e);
  bool LegalizeEdge(std::int32_t e);
  // LegalizeEdge of edges[0], ..., edges[n - 1] in turn, from one stack; whether the
  // first flipped.
  bool LegalizeEdges(const std::int32_t* edges, int n);

  // --- Segments, carving, refinement ----------------------------------------------------
  bool IsEncroached(std::int32_t a, std::int32_t b, double px, double py) const;
  bool IsEdgeEncroached(std::int32_t e);
  void SegmentSplitPoint(std::int32_t v, std::int32_t a, std::int32_t b);
  // False when the segment's edge was missing ("kicked out") or the segment is too
  // short to split (TooShortToSplit).
  bool SplitEncroachedSegment(std::int32_t s);
  bool TooShortToSplit(std::int32_t a, std::int32_t b) const;
  void SaveInitialTriangulation();
  void EnforceSegments();
  void CarveOutside();
  void EatTriangles(std::int32_t t);
  void RemoveEnclosingTriangles();
  void MarkSegmentEdges();
  void SteinerPoint(std::int32_t t, double& px, double& py);
  std::int32_t NearestVertex(double X, double Y) const;
  // Whether NearestVertex(X, Y) is a, b or c.
  bool NearestIsCorner(double X, double Y, std::int32_t a, std::int32_t b, std::int32_t c) const;
  void RefineMesh();
  // Each hole: its plan points, closed.
  void RemoveHoleTriangles(const std::vector<std::vector<PlanPoint>>& holes);
  void InterpolateNewElevations();

  // Shown messages: a box each, or to `messages` when set.
  void Message(const std::string& text);
  // A message of tables that contradict themselves; the run's result is not to be trusted.
  void Inconsistency(const std::string& text);
  std::function<void(const std::string&)> messages;
  bool inconsistent = false;

  // --- Indexes ------------------------------------------------------------------------
  // Builds the grids for refinement (nearest vertex, segment encroachment, worst
  // triangle); afterwards the writes keep them up to date.
  void StartRefinementIndexes();
  void StopRefinementIndexes();
  // The worst live triangle (smallest Quality below 1e30, first on ties), 0 when none.
  std::int32_t WorstTriangle();
  // Segments 1..count encroached by P, ascending.
  void EncroachedSegments(std::int32_t count, double px, double py,
                          std::vector<std::int32_t>& out) const;
  // The first saved triangle holding (x, y) for the 3D step, 0 when none.
  std::int32_t SavedTriangleAt(double x, double y) const;

 private:
  struct PairSlot {
    std::int32_t pick = 0;  // the segment (highest) a scan finds first
    std::int32_t count = 0;
  };
  static std::uint64_t PairKey(std::int32_t a, std::int32_t b);
  // Inline in the vertex writes: most take one grid's add.
  [[gnu::always_inline]] inline void IndexVertex(std::int32_t v, bool add);
  // The edge joining a and b found by turning around a, as the scan finds it.
  std::int32_t EdgeAround(std::int32_t a, std::int32_t b) const;
  void IndexSegment(std::int32_t s, bool add);
  void IndexSegmentForRefinement(std::int32_t s);
  // Inline in every triangle write (a call each for a test or two).
  [[gnu::always_inline]] inline void PushWorst(std::int32_t t);
  void PushWorstNow(std::int32_t t);
  // Into the heap with its current stamp.
  [[gnu::always_inline]] inline void Enqueue(std::int32_t t, std::uint32_t stamp);
  void FlushWorst();
  void BuildRefinementGrids();
  void HintTriangle(std::int32_t t);
  void BuildHints();
  std::int32_t WalkFrom(std::int32_t t, double X, double Y, bool& inside) const;
  std::int32_t Walk(double X, double Y);
  bool SavedTriangleHolds(std::int32_t t, double x, double y) const;
  // ArcTan2(y, x) through a small cache of the ratio's arc tangent: a side's ratio
  // recurs in the ratings of the triangles around it (both ways round give one ratio),
  // and the library call is most of a rating's cost.
  double SideAngle(double y, double x) const;
  // The arc tangent of a ratio through the cache, keyed by the ratio's bits.
  double RatioAtan(double r) const;
  // ArcTan2(y, x) and ArcTan2(-y, -x) from one lookup.
  void SideAngles(double y, double x, double& forward, double& backward) const;
  // Sides as the identity's without its products, when no keyword sets a metric and
  // no difference overflows.
  bool PlainSides(std::int32_t a, std::int32_t b, std::int32_t c, MetricSides& s) const;
  // FanQualities for a ring of N.
  template <int N>
  void FanOf(const std::int32_t* ring, std::int32_t v, Quality* out) const;
  // Whether Quality's rule for corners between two segments at an input vertex can
  // apply at all: asked once per fan or pair (the library calls between the ratings
  // keep the compiler from reading it once).
  bool InputAngles() const { return SegmentCount() > 0 && input_count >= 4; }
  // The rating from the sides and their ArcTan2 angles.
  Quality RateSides(std::int32_t a, std::int32_t b, std::int32_t c, const MetricSides& s,
                    double t1, double t2, double t3, bool input_angles) const;
  struct AtanSlot {
    std::uint64_t key = 0;  // the ratio's bits; 0 is +0, whose arc tangent is +0
    double value = 0;
  };
  mutable std::vector<AtanSlot> atan_cache_ = std::vector<AtanSlot>(256);

  mutable CellGrid find_vertex_grid_;  // cells of 0.002, vertex records 1..filed
  mutable std::int32_t find_vertex_filed_ = 0;
  // For each vertex a triangle holding it as a corner (0: none yet), where FindEdge
  // starts turning.
  std::vector<std::int32_t> vertex_triangle_{0};
  void SetVertexTriangle(std::int32_t v, std::int32_t t);
  // SetTriangle without the corners' vertex_triangle_.
  void WriteTriangle(std::int32_t t, std::int32_t V0, std::int32_t V1, std::int32_t V2,
                     std::int32_t E0, std::int32_t E1, std::int32_t E2, const Quality& q);
  // A triangle's Across hints let the flip loop and walks fetch a neighbour's record
  // while its edge's record is still on the way. Kept by the inserts, splits and
  // flips; the flip loop mends a stale one when it reads the edge.
  void SetAcross(std::int32_t t, std::int32_t a0, std::int32_t a1, std::int32_t a2);
  // Starts fetching triangle t's record (with its hints) when t is a triangle.
  void FetchTriangle(std::int32_t t) const;
  // For each vertex whether it lies within the tolerance of an enclosing vertex.
  std::vector<std::uint8_t> near_enclosing_{0};
  std::int32_t near_enclosing_later_ = 0;  // how many of vertices 4 on are flagged
  // Points within this of the origin in X and Y are near no enclosing vertex (-1: none
  // known to be).
  double enclosing_clear_ = -1;
  void MarkNearEnclosing(std::int32_t v);
  // The room the tables take for a run that starts with `count` vertices.
  std::size_t RoomFor(std::int64_t count) const;
  PairMap<PairSlot> segment_pairs_;
  std::vector<std::int32_t> segment_ends_;  // by vertex: indexed segment records ending there

  bool refining_ = false;
  // The vertex count past which the grids are rebuilt (0: none built yet).
  std::int64_t grids_rebuild_at_ = 0;
  PointCells near_grid_;   // vertices from 4 on
  CellGrid segment_grid_;  // segments by the plan reach of their diametral ellipse
  std::vector<std::int32_t> wide_segments_;  // those reaching too many cells
  // Ordered by (Quality, t) as integers: the Quality's bits mapped so that they order
  // as the doubles do (-0 taken as +0).
  struct HeapItem {
    std::uint64_t quality;
    std::uint32_t t;
    std::uint32_t stamp;
  };
  // Heap order: whether a comes after b.
  struct Later {
    bool operator()(const HeapItem& a, const HeapItem& b) const {
      return a.quality > b.quality || (a.quality == b.quality && a.t > b.t);
    }
  };
  // Whether refinement may pick the triangle: live, rated, and below the bound when grading.
  bool Queueable(const MesherTriangle& r) const;
  double queue_limit_ = 1e30;  // ratings from here on are not queued (set as refinement starts)
  // The queue: buckets by the key's leading bits (64 a factor of two of the rating, a
  // window of 32 factors of two, ratings beyond it in the end buckets), each a heap,
  // and bitmaps of the buckets holding entries; the least entry heads the first of them.
  static constexpr std::int32_t kBuckets = 2048;
  static constexpr int kBucketShift = 46;  // sign, exponent and 6 fraction bits
  std::vector<std::vector<HeapItem>> buckets_;
  std::uint64_t bucket_bits_[kBuckets / 64] = {};
  std::uint32_t bucket_words_ = 0;  // bit w set: bucket_bits_[w] is not zero
  std::int64_t bucket_base_ = 0;     // the leading bits of bucket 0
  static std::uint64_t QueueKey(double quality);
  std::uint32_t BucketOf(std::uint64_t key) const;
  void ClearQueue();
  std::vector<std::int32_t> pending_;  // written since the last pick, each once
  static constexpr std::uint32_t kQueued = 0x80000000u;  // in a Stamp: in pending_
  std::vector<std::int32_t> legalize_stack_;
  mutable std::vector<std::int32_t> candidates_;  // a lookup's grid candidates, reused

  // Where to start a walk: for each cell of a grid over the input, the last triangle
  // written with its centroid there.
  std::vector<std::int32_t> hints_;
  std::int32_t hint_side_ = 0;
  std::int32_t hints_built_at_ = 0;
  double hint_x0_ = 0, hint_y0_ = 0, hint_cell_ = 1;
  std::int32_t walk_start_ = 0;  // instead of the grid's hint when set

  // Bumped by every write a walk reads; the last walk's answer holds while it stays.
  std::uint64_t generation_ = 0;
  struct LocateMemo {
    double x = 0, y = 0;
    std::int32_t result = 0;
    std::int32_t located = 0;  // last_located after the walk
    std::uint64_t generation = ~std::uint64_t{0};
    std::int32_t vertices = 0;  // the vertex count then
    bool inside = false;
  };
  LocateMemo locate_memo_;
  // Whether the last located triangle holds the point strictly inside by the plain
  // orientations (then the insertion's own on-edge tests are all nonzero).
  bool located_inside_ = false;

  CellGrid saved_grid_;
  std::vector<std::int32_t> saved_wide_;
};

}  // namespace mdv::terrain::mesher
