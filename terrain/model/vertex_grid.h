#pragma once
// The library-wide vertex list and vertex grid: how Reindex finds coinciding vertices,
// and the working vertex list of the butterfly subdivision.
//
// One set of state for the whole library, on the caller's one thread: Reindex and the
// butterfly subdivision must not run at the same time. Every operation resets what it
// uses.
//
// The grid has 101 x 101 cells over the bounds E of the vertices (cell size one
// hundredth of the extent). A vertex is filed in the cell (i, j) nearest to its
// position, i = CLng((X - E.Min.X) / CellWidth), j likewise; two vertices coincide
// when they share a cell and differ by 0.001 or less in X, Y and Z. When all vertices
// share one X (or one Y) the cell size on that axis is 0 and every vertex goes to
// cell 0 along it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class MeshTriangleTable;
class PointList;

// The vertex list: vertex k is GridVertices()[k]; slot 0 is unused, so the count is
// the size minus one. The butterfly subdivision fills and resizes it directly.
std::vector<TerrainPoint>& GridVertices();
std::int32_t GridVertexCount();

// Size of one cell: one hundredth of E's extent in X and in Y (0 for a flat extent).
double GridCellWidth();
double GridCellHeight();

// Sets the cell size from E and empties every cell.
void InitVertexGrid(const Extents& E);

// Hands back the vertex list, the grid and their room: the state of a library just
// loaded. A re-index ends with it (the list is as large as the mesh, and nothing reads
// it between calls).
void ReleaseVertexGrid();

// The number of the vertex that coincides with P in P's cell (the first filed one),
// adding P to the list and the cell when there is none. A cell outside the grid shows
// base::Word::kVertexOffGrid ("AddQuadVertex error: a vertex outside the given bounds
// cannot be added", in the program's language) and gives 0, adding nothing.
std::int32_t AddQuadVertex(const Extents& E, const TerrainPoint& P);

// X, Y and Z each differ by 0.001 or less.
bool GridPointsEqual(const TerrainPoint& A, const TerrainPoint& B);

// Appends P (all four fields) to the vertex list without any test, grid untouched;
// returns its number.
std::int32_t AppendGridVertex(const TerrainPoint& P);

// What IndexTriangleVertices found out about the numbers it gives.
enum class VertexNumbering {
  kOther,
  // Every vertex's number names the vertex list entry filed from that vertex's own
  // point (so X, Y and Z are exact copies).
  kCopies,
  // kCopies, every number is the point number the vertex had, and every point of the
  // table is named: the vertex list is the point table itself.
  kSame,
};

// Empties the vertex list, sets up the grid over the bounds of all vertices of
// triangles 1..TriangleCount and returns, for every vertex (V1, V2, V3 of each
// triangle in order), the number AddQuadVertex gives it; `numbering`, when given,
// tells how those numbers stand. With `numbering` given, a compact table whose
// triangles name their points first in the order 1, 2, 3 ... and keep every one (each
// number is then the corner itself) gives no numbers: an empty vector.
std::vector<std::int32_t> IndexTriangleVertices(const MeshTriangleTable& Triangles,
                                                std::int32_t TriangleCount,
                                                VertexNumbering* numbering = nullptr);

// A new point list holding vertices 1..GridVertexCount in order (AddVertex X, Y, Z, T).
std::unique_ptr<PointList> GridVerticesToPointList();

// A hash of plan buckets for "which filed items may lie within 0.001 of (x, y)".
// Items are filed with increasing ids; FindFirst visits, bucket by bucket, the ids of
// every bucket that a position within 0.002 of (x, y) could fall in, and returns the
// smallest id the caller's exact test accepts (0 when none). Bucket of a coordinate:
// floor(v times the inverse of the bucket size), a monotone map, so no item within the
// tolerance is missed whatever the rounding, also for huge coordinates. Non-finite
// queries find nothing. The bucket size (at least kMinBucket) is best near the typical
// point spacing.
class CoincidenceHash {
 public:
  CoincidenceHash();
  ~CoincidenceHash();
  CoincidenceHash(const CoincidenceHash&) = delete;
  CoincidenceHash& operator=(const CoincidenceHash&) = delete;

  // Empties the hash and sets the bucket size (kMinBucket when smaller or not finite).
  void Clear(double bucket = kMinBucket);
  // Clear, the room of the tables handed back too.
  void Release();
  void Reserve(std::size_t items);
  // Files `id` (> every id filed before) at (x, y); non-finite positions are not filed.
  void Add(std::int32_t id, double x, double y);

  template <class Match>
  std::int32_t FindFirst(double x, double y, Match&& match) const {
    std::int64_t bx0, bx1, by0, by1;
    if (!Range(x, y, bx0, bx1, by0, by1)) return 0;
    std::int32_t best = 0;
    for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
      for (std::int64_t by = by0; by <= by1; ++by) {
        const std::int32_t tail = slots_[SlotOf(bx, by)].tail;
        if (tail == 0) continue;
        for (std::int32_t id = next_[static_cast<std::size_t>(tail)]; best == 0 || id < best;
             id = next_[static_cast<std::size_t>(id)]) {
          if (match(id)) {
            best = id;
            break;
          }
          if (id == tail) break;
        }
      }
    }
    return best;
  }

  // FindFirst(x, y, match), and when that finds nothing, Add(id, x, y).
  template <class Match>
  std::int32_t FindFirstOrAdd(std::int32_t id, double x, double y, Match&& match) {
    std::int64_t bx0, bx1, by0, by1;
    if (!Range(x, y, bx0, bx1, by0, by1)) return 0;
    if (bx0 != bx1 || by0 != by1) {
      const std::int32_t found = FindFirst(x, y, match);
      if (found == 0) Add(id, x, y);
      return found;
    }
    // The reach lies in one bucket, so (x, y) does too: the slot searched is the one
    // to file in.
    std::size_t k = SlotOf(bx0, by0);
    if (const std::int32_t tail = slots_[k].tail; tail != 0) {
      for (std::int32_t i = next_[static_cast<std::size_t>(tail)];;
           i = next_[static_cast<std::size_t>(i)]) {
        if (match(i)) return i;
        if (i == tail) break;
      }
    }
    if (id <= 0) return 0;
    if ((used_ + 1) * 2 > slots_.size()) {
      Grow();
      k = SlotOf(bx0, by0);
    }
    File(k, bx0, by0, id);
    return 0;
  }

  // A bucket size for `items` points spread over E: about their typical spacing.
  static double BucketFor(const Extents& E, double items);

  static constexpr double kMinBucket = 0.01;
  static constexpr double kReach = 0.002;

 private:
  // A bucket's key is its numbers' low 32 bits: buckets 2^32 apart share a chain,
  // which the caller's exact test sorts out. A bucket's ids form a ring through next_
  // from its last (the first follows the last), so a slot takes 12 bytes.
  struct Slot {
    std::uint32_t bx;
    std::uint32_t by;
    std::int32_t tail;  // 0: empty slot
  };
  static std::uint32_t Key(std::int64_t b) { return static_cast<std::uint32_t>(b); }

  // Bucket ranges covering (x, y) +- kReach; false for a non-finite position.
  bool Range(double x, double y, std::int64_t& bx0, std::int64_t& bx1, std::int64_t& by0,
             std::int64_t& by1) const {
    if (!(x - x == 0) || !(y - y == 0)) return false;  // infinite or NaN
    // A position within the tolerance lies between x - kReach and x + kReach as
    // computed here, also where rounding swallows part of kReach (there the only such
    // position is x itself); the monotone bucket map keeps that order.
    bx0 = Bucket(x - kReach);
    bx1 = Bucket(x + kReach);
    by0 = Bucket(y - kReach);
    by1 = Bucket(y + kReach);
    return true;
  }
  // Bucket of a coordinate, clamped so that it fits and stays monotone.
  std::int64_t Bucket(double v) const {
    constexpr double kLimit = 4.0e18;
    double q = v * inverse_;
    if (!(q >= -kLimit)) q = -kLimit;  // NaN too
    if (q > kLimit) q = kLimit;
    // floor: truncation, one down for a negative non-whole value.
    const auto t = static_cast<std::int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
  }
  std::size_t SlotOf(std::int64_t bx, std::int64_t by) const {
    // Buckets of one 4 x 4 block share neighbouring slots: lookups of nearby points,
    // which follow each other in a mesh, stay in the same few cache lines.
    return SlotOfKey(Key(bx), Key(by));
  }
  std::size_t SlotOfKey(std::uint32_t bx, std::uint32_t by) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t block = Mix(bx >> 2, by >> 2);
    std::size_t k = static_cast<std::size_t>((block << 4) | ((bx & 3u) << 2) | (by & 3u)) & mask;
    while (slots_[k].tail != 0 && (slots_[k].bx != bx || slots_[k].by != by)) k = (k + 1) & mask;
    return k;
  }
  static std::uint64_t Mix(std::uint32_t bx, std::uint32_t by) {
    std::uint64_t h = static_cast<std::uint64_t>(bx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(by) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
  }
  // Files id in slot k, which holds bucket (bx, by) or is the empty slot for it.
  [[gnu::always_inline]] void File(std::size_t k, std::int64_t bx, std::int64_t by, std::int32_t id) {
    const auto at = static_cast<std::size_t>(id);
    if (next_.size() == at) {
      next_.push_back(0);
    } else if (next_.size() < at) {
      next_.resize(at + 1, 0);
    }
    Slot& s = slots_[k];
    if (s.tail == 0) {
      s = Slot{Key(bx), Key(by), id};
      next_[at] = id;
      ++used_;
    } else {
      const auto last = static_cast<std::size_t>(s.tail);
      next_[at] = next_[last];
      next_[last] = id;
      s.tail = id;
    }
  }
  void Grow();

  double bucket_ = kMinBucket;
  double inverse_ = 1 / kMinBucket;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  // By id: the next id of the same bucket, its first after its last.
  std::vector<std::int32_t> next_;
};

}  // namespace mdv::terrain
