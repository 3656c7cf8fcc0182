#pragma once
// Private to the terrain library: the working triangulation of GetTriangleMesh.
//
// Triangulate (triangulation_core.cpp) leaves the triangles as corners by slot, slots
// 1..count, each triangle's corners clockwise. The constraints (breaklines.cpp) change
// triangles in place, the region removal (region_removal.cpp) clears them, and the
// cleared ones go as the plain move-last loop removes them: the last triangle moves
// into the freed slot. Slot order is what the result shows (triangle order).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/key_table_p.h"

namespace mdv::terrain {

class PolygonLocator;
class TriangleGrid;
struct TriangleGridEntry;

// Edge keys (never 0) in one flat open-addressing table: a node-based hash set spent
// a tenth of a cut and fill's re-triangulations, which insert a key per segment.
// Keys are (smaller vertex) << 32 | larger vertex. Told the number of vertices, the
// table files a key by its smaller vertex, in order: the segments of a line, and the
// lines of a cut and fill, come in along the vertices' order (sorted by X), so their
// keys land near each other instead of one cache miss each.
class EdgeKeySet {
 public:
  void SetVertices(std::int32_t n) {
    vertices_ = n;
    Rehash(slots_.size());
  }
  // Room for n keys at once: growing by doubling touches as many slots again.
  void Reserve(std::size_t n) {
    std::size_t size = 64;
    while ((n + 1) * 2 > size) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }
  std::size_t count(std::uint64_t key) const {
    if (slots_.empty()) return 0;
    for (std::size_t s = Slot(key);; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == key) return 1;
      if (slots_[s] == 0) return 0;
    }
  }
  void insert(std::uint64_t key) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : 2 * slots_.size());
    std::size_t s = Slot(key);
    for (; slots_[s] != 0; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == key) return;
    }
    slots_[s] = key;
    ++used_;
  }

 private:
  std::size_t Slot(std::uint64_t key) const {
    if (scale_ > 0) {
      const auto by_vertex = static_cast<std::size_t>(static_cast<double>(key >> 32) * scale_);
      return (by_vertex + (key & 7)) & (slots_.size() - 1);
    }
    const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  // Filed by vertex once there are four slots a vertex or more (fewer would crowd
  // the keys of a busy stretch of vertices), hashed before.
  void Rehash(std::size_t size) {
    std::vector<std::uint64_t> old = std::move(slots_);
    ReserveFresh(slots_, size);
    slots_.assign(size, 0);
    const double per_vertex = static_cast<double>(size) / (vertices_ + 1.0);
    scale_ = vertices_ > 0 && per_vertex >= 4 ? per_vertex : 0;
    used_ = 0;
    for (const std::uint64_t k : old) {
      if (k != 0) insert(k);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
  std::int32_t vertices_ = 0;
  double scale_ = 0;  // slots per vertex, 0 for hashed keys
};

// The candidate triangles of the pieces of a segment a-b cut at vertices on it or within
// 0.001 beside it (the exact insertion, breaklines.cpp): for each piece, in slot order,
// the triangles of `slots` that may meet it. The pieces keep within a band of 0.002
// around a-b, and a triangle meeting an open piece has a point there whose projection
// on a-b lies between the piece's ends. Each triangle's extent along a-b is that of its
// part in the band (its edges clipped to the band, their ends projected, all widened by
// a bound on the rounding), so the pieces find every triangle that a scan of all of
// `slots` finds meeting them, while a segment through many vertices in a row no longer
// scans every triangle along it once per piece (the fans of an inner point over a dense
// row of boundary points reach far along a-b, their parts in the band do not). The
// triangles come in by where their extent starts and leave once the pieces have passed
// where it ends. With one piece, or a figure that is not finite, every piece gets all
// of `slots`.
class PieceReach {
 public:
  // pt and corners indexed by vertex and by slot; `slots` is kept by reference.
  PieceReach(const PlanPoint* pt, const IndexTriangle* corners, const PlanPoint& a, const PlanPoint& b,
             const std::vector<std::int32_t>& slots, bool pieces);
  // The candidates of the piece u-w, ascending; pieces are asked in order from a to b.
  const std::vector<std::int32_t>& For(const PlanPoint& u, const PlanPoint& w);

 private:
  struct Extent {
    double lo, hi;
    std::int32_t slot;
  };
  // The projection NearSegment gives the stops, and the offset from a-b, both times the
  // length of a-b.
  double Along(const PlanPoint& p) const { return (p.X - a_.X) * dx_ + (p.Y - a_.Y) * dy_; }
  double Offset(const PlanPoint& p) const { return dx_ * (p.Y - a_.Y) - dy_ * (p.X - a_.X); }

  PlanPoint a_;
  double dx_, dy_;
  const std::vector<std::int32_t>& slots_;
  bool sweep_ = false;
  double slack_ = 0;
  std::vector<Extent> extents_, active_;
  size_t next_ = 0;
  std::vector<std::int32_t> found_;
};

// MayBeTied's first test inline, for the millions of quads p, r, q, d (p-q their
// diagonal) far from a circle: true when surely no tie.
inline bool FarFromOneCircle(const PlanPoint& pp, const PlanPoint& pq, const PlanPoint& pr, const PlanPoint& pd) {
  const double ux = pp.X - pr.X, uy = pp.Y - pr.Y, vx = pq.X - pr.X, vy = pq.Y - pr.Y;
  const double wx = pp.X - pd.X, wy = pp.Y - pd.Y, zx = pq.X - pd.X, zy = pq.Y - pd.Y;
  const double sine = std::fabs(ux * vy - uy * vx) * (wx * zx + wy * zy) +
                      (ux * vx + uy * vy) * std::fabs(wx * zy - wy * zx);
  const double u2 = ux * ux + uy * uy, v2 = vx * vx + vy * vy, w2 = wx * wx + wy * wy, z2 = zx * zx + zy * zy;
  const double nearest2 = std::min(std::min(u2, v2), std::min(w2, z2));
  return sine * sine * nearest2 > 1e-12 * (u2 * v2) * (w2 * z2);
}

// A sweep's percentages: reported where the figure changes and at least every 256th
// item (for the timer and the Esc key); a report per item costs a clock reading each,
// about a twentieth of the sweep.
class SweepProgress {
 public:
  SweepProgress(TriangulationProgress& progress, std::int32_t n) : progress_(progress), n_(n) {}
  // Item i of 1..n comes next: false when a cancel was confirmed.
  bool At(std::int32_t i) {
    if (i != due_) return true;
    const std::int32_t percent = Percent(i);
    if (progress_.SendEvents(percent, true)) return false;
    std::int32_t lo = i, hi = std::min(n_, i + 256);
    if (Percent(hi) != percent) {
      while (hi - lo > 1) {  // the percentage never falls: the first change
        const std::int32_t mid = lo + (hi - lo) / 2;
        (Percent(mid) == percent ? lo : hi) = mid;
      }
    }
    due_ = hi > i ? hi : i + 1;
    return true;
  }
  // Items before i are done, counted in steps: reports if a report fell due among them.
  bool Reach(std::int32_t i) {
    if (i < due_) return true;
    due_ = i;
    return At(i);
  }

 private:
  std::int32_t Percent(std::int32_t i) const {
    return std::min<std::int32_t>(100, base::CLng(static_cast<double>(i) / n_ * 100));
  }
  TriangulationProgress& progress_;
  std::int32_t n_;
  std::int32_t due_ = 1;
};

// The vertices 1..n of pt (in X order) that go in: none within 0.001 in X and Y of an
// earlier one that does. The same on any number of threads. Its marks in the memory
// of `room` (left empty) when that has enough. False when Esc stopped it.
bool KeptVertices(const PlanPoint* pt, std::int32_t n, unsigned threads, TriangulationProgress& progress,
                  std::vector<std::int32_t>& kept, std::vector<std::int32_t>* room = nullptr);

// The order the kept vertices (numbers into pt, in X order) go in: along a Hilbert
// curve over their bounds, round by round; the same on any number of threads. Its
// tables in `scratch` when that holds 16 bytes a vertex. False when Esc stopped it.
bool InsertionOrder(const PlanPoint* pt, const std::vector<std::int32_t>& kept, unsigned threads,
                    TriangulationProgress& progress, std::vector<std::int32_t>& order,
                    std::span<std::byte> scratch = {});

class TinBuilder {
 public:
  // The corners by slot (slot 0 unused), in the buffer of a mesh triangle table, so
  // that the result can be written over them and handed on (TakeRoom): a table of its
  // own would touch as many pages again.
  class Corners {
   public:
    Corners() = default;
    Corners(Corners&& o) noexcept
        : storage_(std::move(o.storage_)), data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)) {}
    Corners& operator=(Corners&& o) noexcept {
      storage_ = std::move(o.storage_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      return *this;
    }
    IndexTriangle& operator[](size_t k) { return data_[k]; }
    const IndexTriangle& operator[](size_t k) const { return data_[k]; }
    const IndexTriangle* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Shorter only.
    void resize(size_t n) { size_ = n < size_ ? n : size_; }
    // Whether `count` triangles after a slot 0 can be written over the buffer from its
    // start while the corners are read in order, each entry ending before the next
    // corner to read.
    bool CanWriteOver(size_t count) const {
      if (storage_.capacity() < count + 1) return false;
      const auto* base = reinterpret_cast<const unsigned char*>(storage_.data());
      const auto offset = static_cast<size_t>(reinterpret_cast<const unsigned char*>(data_) - base);
      return (sizeof(CompactTriangle) - sizeof(IndexTriangle)) * (count + 1) <= offset;
    }
    // The buffer, empty: its room holds the corners, which stay readable where they
    // are until written over.
    TriangleBuffer TakeRoom() { return std::move(storage_); }

   private:
    friend class TinBuilder;
    TriangleBuffer storage_;
    IndexTriangle* data_ = nullptr;
    size_t size_ = 0;
  };

  // Plan coordinates of vertices 1..n (sorted by X), in the working frame; slot 0
  // unused.
  TinBuilder(std::vector<PlanPoint> points, std::int32_t n, TriangulationStats* stats);
  ~TinBuilder();
  TinBuilder(const TinBuilder&) = delete;
  TinBuilder& operator=(const TinBuilder&) = delete;

  // The Delaunay triangulation of vertices 1..n, its triangles in slots of their own
  // (triangulation_core.cpp), ready for the constraints; false when cancelled through
  // `progress`.
  bool Triangulate(TriangulationProgress& progress);

  std::int32_t Count() const { return count_; }
  // After DropClearedTriangles: the corners by slot (slot 0 unused), taken out so that
  // the builder and its tables can go before the result is filled. Nothing else is
  // asked of the builder afterwards.
  Corners TakeCorners() { return std::move(corners_); }

  // Drops the triangles cleared by the region removal as the plain move-last loop
  // does.
  void DropClearedTriangles();
  // After Triangulate: false when the triangles surely hold no place the tie rule
  // would change (no quad near one circle, no triangle near a line), so that a survey
  // in general position, without constraints, skips the rule's pass.
  bool MayHoldTies() const { return !triangulated_ || may_hold_ties_; }
  // After DropClearedTriangles: SettleTinTies (tin_ties_p.h) on the corners, the
  // inserted segments kept; `points` are the vertices 1..n with their Z. A cleared
  // triangle stays in its slot with corners 0.
  void SettleTies(const TerrainPoint* points);

  // Makes P1-P2 a chain of edges (see breaklines.cpp): 0 done or nothing to do, -1
  // not possible (it crosses an earlier segment, or an end is no vertex).
  std::int32_t InsertBreakline(const PlanPoint& P1, const PlanPoint& P2);
  // The edge path pays for its per-vertex tables only when lines are many: a few
  // breaklines on a large survey would spend more memory and time building them.
  void PlanLines(std::int32_t lines) {
    edge_path_ = lines >= n_ / 16;
    planned_lines_ = lines;
  }
  // Fetches ahead what the edge path will read for the segment P1-P2, in `stage`
  // 0..2 (the position table's slots, then the ends' star lines, points and fan
  // bounds, then the first end's triangles), each stage run a few lines after the
  // one before: the
  // lines' reads are misses one after another otherwise. Reads only; the result does
  // not depend on it.
  void Prefetch(const PlanPoint& P1, const PlanPoint& P2, int stage) const;
  static constexpr int kPrefetchStages = 3;
  // Clears the triangles whose centroid is not inside (outer) or inside (hole) the
  // closed ring polygon[1..np].
  void RemoveOuterTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np);
  void RemoveHoleTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np);

 private:
  // --- constraints (breaklines.cpp, region_removal.cpp) ---
  void Candidates(const PlanPoint& P1, const PlanPoint& P2, double mSeg,
                  std::vector<std::int32_t>& slots);
  // The plain refill insertion over the candidate slots: 0 or -1 (unchanged).
  std::int32_t InsertByRefill(const PlanPoint& P1, const PlanPoint& P2,
                              const std::vector<std::int32_t>& slots);
  // Whether P1-P2 is an edge between the corners exactly at its ends with no vertex on
  // it or within 0.001 beside it, among the candidate slots; then its edge is marked.
  bool AlreadyEdge(const PlanPoint& P1, const PlanPoint& P2, const std::vector<std::int32_t>& slots);
  // The exact insertion over the same slots: split at the vertices on the segment or
  // within 0.001 of it, each piece flipped in; 0, or -1 (unchanged). `plain` is the
  // refill's answer, kept when an end is no vertex.
  std::int32_t InsertExact(const PlanPoint& P1, const PlanPoint& P2, std::int32_t plain,
                           const std::vector<std::int32_t>& slots);
  // The triangles that replace `crossed` (the slots whose triangles the piece u-w
  // crosses) once u-w is an edge, paired with those slots in `placed`; false when a
  // constrained edge would go.
  bool RefillPiece(std::int32_t u, std::int32_t w, const std::vector<std::int32_t>& crossed,
                   std::vector<std::pair<std::int32_t, IndexTriangle>>& placed) const;
  // The refill of one insertion: crossed slots (1-based) to fill in order, the cavity
  // polygon, and what has been accepted so far.
  struct Refill {
    const std::vector<std::int32_t>& crossed;
    // The cavity polygon (1-based, closed) and, when it has many vertices, the
    // locator that answers PointInPolygon's codes for it.
    const std::vector<PlanPoint>& poly;
    std::int32_t np;
    const PolygonLocator* cavity;
    bool ends_edge;  // a tiling has a triangle on both ends from each side
    std::vector<IndexTriangle> accepted;
    std::vector<std::pair<std::int32_t, IndexTriangle>> placed;  // slot, triangle
    size_t next_slot;
  };
  // Fills one side of the segment (side list L: the two ends, then the side's
  // vertices); false when a triangle would have to be appended.
  bool FillBreaklineSide(const std::vector<std::int32_t>& L, Refill& refill) const;
  void EnsureGrid();
  TriangleGridEntry BoxOf(std::int32_t slot) const;
  // A segment between two vertices that already share an edge, shown to leave the
  // triangles as they are, or that face each other across one edge, shown to need
  // the plain refill of those two triangles alone: put in, its edge marked, and true.
  // False, nothing changed, when that cannot be shown from the stars of its ends;
  // the plain steps then decide.
  bool InsertAsEdge(const PlanPoint& P1, const PlanPoint& P2);
  void EnsureStars();
  // The vertex exactly at P, a corner of some triangle; 0 none, -1 more than one.
  std::int32_t VertexAt(const PlanPoint& P) const;
  // The triangles with corner v, or an empty span when not known (see star_).
  std::span<const std::int32_t> Star(std::int32_t v) const;
  // What the edge path keeps of the fan around a vertex, worked out when first asked
  // and again after a triangle at the vertex changed: r, the least distance from the
  // vertex to the far side of a triangle around it, and the least sine of the angle
  // between two of its edges less than a right angle apart (acute, 1 without such a
  // pair). r < 0: the fan is not closed, not known to the stars, or has an edge too
  // short for the sines to be trusted; NaN: not worked out.
  struct FanBound {
    double r, acute;
  };
  const FanBound& FanOf(std::int32_t v);
  // The side of the triangle in `slot` facing its corner v; false when v is no corner
  // or the side ends at no vertex.
  bool FarSide(std::int32_t slot, std::int32_t v, std::int32_t& p, std::int32_t& q) const;
  // Puts tri in slot, keeping the grid and the stars up to date.
  void Place(std::int32_t slot, const IndexTriangle& tri);

  struct Core;
  bool triangulated_ = false;   // by Triangulate
  bool may_hold_ties_ = false;  // its answer for MayHoldTies
  // Edges (TieEdgeKey) whose quads the tie rule may settle, for SettleTies: those
  // Triangulate found near one circle, the sides of the triangles it found near a
  // line, and every side of a triangle placed since; unless tie_edges_all_, when the
  // rule looks at every edge. tie_flat_: a triangle among them may be flat.
  std::vector<std::uint64_t> tie_edges_;
  bool tie_edges_all_ = true;
  bool tie_flat_ = false;

  std::int32_t n_;
  std::vector<PlanPoint> pt_;
  TriangulationStats* stats_;
  std::int32_t count_ = 0;

  std::vector<std::int32_t> cleared_;  // slots cleared by the region removal
  Corners corners_;

  std::unique_ptr<TriangleGrid> grid_;   // constraint phase: triangle slots by position
  std::vector<std::int32_t> grid_seen_;  // slot -> last query that met it
  std::int32_t grid_query_ = 0;
  EdgeKeySet constrained_;  // edges of inserted segments
  std::int32_t planned_lines_ = 0;
  // The slots of the triangles around a vertex, in one cache line: a line's two
  // ends cost a miss each instead of two. The count is -1 once there were more than
  // fit (not known any more).
  struct alignas(64) StarLine {
    std::int32_t count;
    std::int32_t slot[15];
  };
  std::vector<StarLine> star_;  // by vertex
  std::vector<FanBound> fan_;     // by vertex
  std::vector<std::int32_t> at_;  // open table of the corners by position; 0 free
  double reach_ = 0;              // 1 + the largest coordinate's magnitude
  bool edge_path_ = true;
};

}  // namespace mdv::terrain
