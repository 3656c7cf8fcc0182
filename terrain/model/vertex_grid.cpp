#include "terrain/model/vertex_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/words.h"
#include "platform/host.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

constexpr std::int32_t kGridLast = 100;  // cells 0..100 on each axis

// The module state. The grid cells are not kept as member lists: a vertex's cell is
// remembered beside it, and the hash finds the vertices near a position, so a cell
// with many members costs no scan. A scan of the cell's list in filing order would
// stop at the coinciding member with the smallest number, which is what we return.
struct GridState {
  std::vector<TerrainPoint> vertices = std::vector<TerrainPoint>(1);
  double cell_width = 0;
  double cell_height = 0;
  std::vector<std::int32_t> cell_of;  // by vertex number: i * 101 + j, -1 when not filed
  CoincidenceHash near;
  // A re-index of a point table files its vertices in a grid of its own (DenseIndex);
  // vertices 1..unfiled_to - 1 go into `near` and `cell_of`, against the bounds it
  // used, only when a later lookup asks.
  std::size_t unfiled_to = 1;
  Extents unfiled_bounds{};
  // The dense grid's buckets (their newest vertex) and by vertex the next older one.
  std::vector<std::int32_t> heads;
  std::vector<std::int32_t> links;
};

GridState& State() {
  static GridState s;
  return s;
}

// Cell number on one axis, or -1 outside 0..100. A zero cell size (every vertex on
// one X or one Y) puts every coordinate in cell 0 instead of dividing by zero.
std::int32_t CellNumber(double v, double min, double size) {
  if (size == 0) return std::isfinite(v) ? 0 : -1;
  const double q = (v - min) / size;
  // CLng rounds halves to even: -0.5 gives 0 and 100.5 gives 100.
  if (!(q >= -0.5 && q <= kGridLast + 0.5)) return -1;
  // In range, so CLng cannot overflow: round half to even as it does.
  return static_cast<std::int32_t>(std::nearbyint(q));
}

// P's cell against E as i * 101 + j, or -1 when it lies outside the grid.
std::int32_t CellIndex(const GridState& s, const Extents& E, const TerrainPoint& P) {
  const std::int32_t i = CellNumber(P.X, E.Min.X, s.cell_width);
  const std::int32_t j = CellNumber(P.Y, E.Min.Y, s.cell_height);
  return i < 0 || j < 0 ? -1 : i * (kGridLast + 1) + j;
}

// Leaves the vertex list's filing in `near` and `cell_of` to the first lookup after a
// re-index through its own grid over E.
void LeaveUnfiled(GridState& s, const Extents& E) {
  s.unfiled_to = s.vertices.size();
  s.unfiled_bounds = E;
}

}  // namespace

// --- CoincidenceHash -------------------------------------------------------------------

CoincidenceHash::CoincidenceHash() { Clear(); }
CoincidenceHash::~CoincidenceHash() = default;

void CoincidenceHash::Clear(double bucket) {
  bucket_ = std::isfinite(bucket) && bucket > kMinBucket ? bucket : kMinBucket;
  inverse_ = 1 / bucket_;
  slots_.assign(16, Slot{0, 0, 0});
  used_ = 0;
  next_.assign(1, 0);
}

void CoincidenceHash::Release() {
  std::vector<Slot>().swap(slots_);
  std::vector<std::int32_t>().swap(next_);
  Clear();
}

double CoincidenceHash::BucketFor(const Extents& E, double items) {
  // Buckets about as wide as the spacing of the points, so that a lookup mostly
  // touches one short bucket.
  const double w = E.Max.X - E.Min.X, h = E.Max.Y - E.Min.Y;
  const double n = std::max(1.0, items);
  return w > 0 && h > 0 ? std::sqrt(w * h / n) : std::max(w, h) / n;
}

void CoincidenceHash::Reserve(std::size_t items) {
  next_.reserve(items + 1);
  std::size_t want = 16;
  while (want < items * 2) want *= 2;
  if (want > slots_.size()) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(want, Slot{0, 0, 0});
    for (const Slot& s : old) {
      if (s.tail != 0) slots_[SlotOfKey(s.bx, s.by)] = s;
    }
  }
}

void CoincidenceHash::Grow() { Reserve(slots_.size()); }

void CoincidenceHash::Add(std::int32_t id, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || id <= 0) return;
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::int64_t bx = Bucket(x);
  const std::int64_t by = Bucket(y);
  File(SlotOf(bx, by), bx, by, id);
}

// --- Module routines ------------------------------------------------------------------

std::vector<TerrainPoint>& GridVertices() { return State().vertices; }

std::int32_t GridVertexCount() { return static_cast<std::int32_t>(State().vertices.size()) - 1; }

double GridCellWidth() { return State().cell_width; }
double GridCellHeight() { return State().cell_height; }

void InitVertexGrid(const Extents& E) {
  GridState& s = State();
  s.cell_width = (E.Max.X - E.Min.X) / 100;
  s.cell_height = (E.Max.Y - E.Min.Y) / 100;
  // Vertices already in the list belong to no cell of the new grid.
  s.cell_of.assign(s.vertices.size(), -1);
  s.near.Clear();
  s.unfiled_to = 1;
}

void ReleaseVertexGrid() {
  GridState& s = State();
  s.vertices = std::vector<TerrainPoint>(1);
  s.cell_width = s.cell_height = 0;
  // A new vector, not "= {}": that assigns an empty list and keeps the room.
  s.cell_of = std::vector<std::int32_t>();
  s.near.Release();
  s.unfiled_to = 1;
  s.unfiled_bounds = {};
  s.heads = std::vector<std::int32_t>();
  s.links = std::vector<std::int32_t>();
}

bool GridPointsEqual(const TerrainPoint& A, const TerrainPoint& B) {
  return std::abs(A.X - B.X) <= 0.001 && std::abs(A.Y - B.Y) <= 0.001 &&
         std::abs(A.Z - B.Z) <= 0.001;
}

namespace {

// Files the vertices a re-index left out of `near` and `cell_of`, as it would have.
[[gnu::noinline]] void FileUnfiled(GridState& s) {
  const Extents& E = s.unfiled_bounds;
  const std::size_t to = std::min(s.unfiled_to, s.vertices.size());
  s.cell_of.resize(s.vertices.size(), -1);
  s.near.Clear(CoincidenceHash::BucketFor(E, static_cast<double>(to)));
  s.near.Reserve(to);
  for (std::size_t k = 1; k < to; ++k) {
    const TerrainPoint& p = s.vertices[k];
    s.cell_of[k] = CellIndex(s, E, p);
    s.near.Add(static_cast<std::int32_t>(k), p.X, p.Y);
  }
  s.unfiled_to = 1;
}

// AddQuadVertex on the module state s.
std::int32_t AddVertex(GridState& s, const Extents& E, const TerrainPoint& P) {
  if (s.unfiled_to > 1) FileUnfiled(s);
  const std::int32_t cell = CellIndex(s, E, P);
  if (cell < 0) {
    // In the program's language: the Italian text had shown in the English program.
    platform::Host().MessageBox(base::Say(base::Word::kVertexOffGrid), platform::kMbOkOnly, "");
    return 0;
  }
  // Filed under the number it gets when nothing coincides.
  const auto k = static_cast<std::int32_t>(s.vertices.size());
  const std::int32_t found = s.near.FindFirstOrAdd(k, P.X, P.Y, [&](std::int32_t m) {
    const auto at = static_cast<std::size_t>(m);
    // The list may have been cut since m was filed (the subdivision fills it itself).
    return at < s.vertices.size() && at < s.cell_of.size() && s.cell_of[at] == cell &&
           GridPointsEqual(s.vertices[at], P);
  });
  if (found != 0) return found;

  s.vertices.push_back(P);
  if (s.cell_of.size() == static_cast<std::size_t>(k)) {
    s.cell_of.push_back(cell);
  } else {
    s.cell_of.resize(s.vertices.size(), -1);
    s.cell_of[static_cast<std::size_t>(k)] = cell;
  }
  return k;
}

}  // namespace

std::int32_t AddQuadVertex(const Extents& E, const TerrainPoint& P) { return AddVertex(State(), E, P); }

std::int32_t AppendGridVertex(const TerrainPoint& P) {
  GridState& s = State();
  s.vertices.push_back(P);
  s.cell_of.resize(s.vertices.size(), -1);
  return static_cast<std::int32_t>(s.vertices.size()) - 1;
}

namespace {

// AddVertex for a re-index whose named points all have finite plan positions, over
// bounds whose extent is 0 or of a normal size on each axis: a dense grid of buckets of
// about one point each over the bounds (no hash to probe, nor its table of two slots a
// point), and a vertex's 101 x 101 cell worked out only for one within the tolerance.
// Such points never fall outside the cells, and the answer is still the smallest
// number of a coinciding vertex in the point's cell.
class DenseIndex {
 public:
  static bool Fits(const Extents& E) {
    auto fits = [](double w) { return w == 0 || (w >= 1e-300 && w <= 1e15); };
    return fits(E.Max.X - E.Min.X) && fits(E.Max.Y - E.Min.Y);
  }

  DenseIndex(GridState& s, const Extents& E, std::size_t points) : s_(s), E_(E) {
    const double w = E.Max.X - E.Min.X, h = E.Max.Y - E.Min.Y;
    const double n = static_cast<double>(std::max<std::size_t>(points, 1));
    const double b = std::max(CoincidenceHash::BucketFor(E, n), CoincidenceHash::kMinBucket);
    auto count = [&](double extent) {
      return extent > 0 ? static_cast<std::int32_t>(std::clamp(std::ceil(extent / b), 1.0, n + 1)) : 1;
    };
    nx_ = count(w);
    ny_ = count(h);
    last_x_ = nx_ - 1;
    last_y_ = ny_ - 1;
    inv_x_ = w > 0 ? nx_ / w : 0;
    inv_y_ = h > 0 ? ny_ / h : 0;
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    ReserveFresh(s.heads, cells);
    s.heads.assign(cells, 0);
    ReserveFresh(s.links, points + 1);
    s.links.resize(points + 1);
  }

  std::int32_t FindFirstOrAdd(const TerrainPoint& P) {
    constexpr double kReach = CoincidenceHash::kReach;
    const std::int32_t x0 = Bin(P.X - kReach, E_.Min.X, inv_x_, last_x_);
    const std::int32_t x1 = Bin(P.X + kReach, E_.Min.X, inv_x_, last_x_);
    const std::int32_t y0 = Bin(P.Y - kReach, E_.Min.Y, inv_y_, last_y_);
    const std::int32_t y1 = Bin(P.Y + kReach, E_.Min.Y, inv_y_, last_y_);
    std::int32_t best = 0;
    std::int32_t cell = -1;
    if (x0 == x1 && y0 == y1) {
      // The reach lies in one bucket, so P does too: the bucket searched is the one to
      // file in.
      std::int32_t& head = s_.heads[Slot(x0, y0)];
      for (std::int32_t m = head; m != 0; m = s_.links[static_cast<std::size_t>(m)]) {
        const TerrainPoint& v = s_.vertices[static_cast<std::size_t>(m)];
        if (!GridPointsEqual(v, P)) continue;
        if (cell < 0) cell = CellOf(P);
        if (CellOf(v) == cell) best = m;
      }
      return best != 0 ? best : Append(P, head);
    }
    for (std::int32_t x = x0; x <= x1; ++x) {
      for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t m = s_.heads[Slot(x, y)]; m != 0; m = s_.links[static_cast<std::size_t>(m)]) {
          const TerrainPoint& v = s_.vertices[static_cast<std::size_t>(m)];
          if (!GridPointsEqual(v, P) || (best != 0 && m > best)) continue;
          if (cell < 0) cell = CellOf(P);
          if (CellOf(v) == cell) best = m;
        }
      }
    }
    if (best != 0) return best;
    return Append(P, s_.heads[Slot(Bin(P.X, E_.Min.X, inv_x_, last_x_), Bin(P.Y, E_.Min.Y, inv_y_, last_y_))]);
  }

 private:
  // P as a new vertex at the front of its bucket's list; its number.
  std::int32_t Append(const TerrainPoint& P, std::int32_t& head) {
    const auto k = static_cast<std::int32_t>(s_.vertices.size());
    s_.vertices.push_back(P);
    Link(k) = head;
    head = k;
    return k;
  }
  // Monotone in v, so a point within the tolerance lies in the reach's buckets.
  static std::int32_t Bin(double v, double min, double inverse, double last) {
    // Finite here: clamped without branches.
    return static_cast<std::int32_t>(std::min(std::max((v - min) * inverse, 0.0), last));
  }
  // Vertex k's link; the list grows when more vertices come than were expected.
  std::int32_t& Link(std::int32_t k) {
    const auto at = static_cast<std::size_t>(k);
    if (at >= s_.links.size()) s_.links.resize(2 * at);
    return s_.links[at];
  }
  std::size_t Slot(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(ny_) + static_cast<std::size_t>(y);
  }
  std::int32_t CellOf(const TerrainPoint& p) const { return CellIndex(s_, E_, p); }

  GridState& s_;
  const Extents E_;
  std::int32_t nx_ = 1;
  std::int32_t ny_ = 1;
  double inv_x_ = 0;
  double inv_y_ = 0;
  double last_x_ = 0;
  double last_y_ = 0;
};

// Starts a re-index's filing over E (the module's grid set up, room taken for `room`
// vertices): through a dense index of its own, sized for `points`, when every position
// is finite (`spread` 0) and E fits one; otherwise through the hash, with buckets for
// half of `n`.
std::optional<DenseIndex> StartFiling(GridState& s, const Extents& E, double spread,
                                      std::size_t points, std::size_t room, double n) {
  InitVertexGrid(E);
  ReserveFresh(s.vertices, room);
  if (spread == 0 && DenseIndex::Fits(E)) return std::optional<DenseIndex>(std::in_place, s, E, points);
  s.near.Clear(CoincidenceHash::BucketFor(E, n / 2.0));
  s.cell_of.reserve(room);
  s.near.Reserve(room);
  return std::nullopt;
}

// A large mesh takes seconds to number: the reading of the triangles is the first
// share of the work, their filing the rest.
constexpr double kReadShare = 0.3;
inline void Tick(std::int32_t t, std::int32_t n, double from, double to) {
  if ((t & 0xFFFF) == 0) ReportQuietly(from + (to - from) * t / n);
}

// IndexTriangleVertices of a compact table: its corners are point numbers, so each
// point's coordinates are read and looked up once, not once per triangle around it.
// The bounds take every point at its first use (a repeat cannot move them), and the
// lookups come in the general path's order; a point's later uses take its first
// answer, which a repeated lookup would give too (vertices filed since have greater
// numbers).
std::vector<std::int32_t> IndexNumberedTriangles(const MeshTriangleTable& Triangles,
                                                 std::int32_t n, VertexNumbering* numbering) {
  GridState& s = State();
  const std::span<const CompactTriangle> tris = Triangles.compact_triangles();
  const std::vector<TerrainPoint>& pts = Triangles.points();
  auto corner = [&](std::int32_t t, int j) {
    const CompactTriangle& c = tris[static_cast<std::size_t>(t)];
    return j == 0 ? c.I1 : j == 1 ? c.I2 : c.I3;
  };
  // While the triangles name points 1, 2, 3 ... first in that order (as a re-index
  // leaves them), no record of the points seen is needed, nor, while every lookup
  // gives point k the number k, of their numbers: on a large mesh the random reads of
  // such a record are much of the cost. Where that order breaks, `known` takes over:
  // by point, -1 once named (first pass), then the number its lookup gave.
  std::vector<std::int32_t> known;
  constexpr std::int32_t kAhead = 8;
  Extents E;
  ResetBounds(E);
  std::int32_t in_order = 0;  // points 1..in_order named so far, in that order
  // 0 while every named point has a finite X and Y (NaN from an infinite or NaN one).
  double spread = 0;
  std::int32_t t = 1;
  int j = 0;
  // In order, the points are read in order too: nothing to fetch ahead.
  for (; t <= n; ++t) {
    Tick(t, n, 0, kReadShare);
    // Most triangles name no new point.
    const CompactTriangle& c = tris[static_cast<std::size_t>(t)];
    const auto seen = [&](std::int32_t k) { return static_cast<std::uint32_t>(k) - 1u; };
    if (std::max({seen(c.I1), seen(c.I2), seen(c.I3)}) < static_cast<std::uint32_t>(in_order)) continue;
    for (j = 0; j < 3; ++j) {
      const std::int32_t k = corner(t, j);
      if (static_cast<std::uint32_t>(k - 1) < static_cast<std::uint32_t>(in_order)) continue;
      if (k != in_order + 1) break;
      in_order = k;
      const TerrainPoint& p = pts[static_cast<std::size_t>(k)];
      spread += (p.X - p.X) + (p.Y - p.Y);
      ExtendBounds(E, p);
    }
    if (j < 3) break;
  }
  const bool ordered = t > n;
  std::size_t distinct = static_cast<std::size_t>(in_order);
  if (!ordered) {
    ReserveFresh(known, pts.size());
    known.assign(pts.size(), 0);
    std::fill_n(known.begin() + 1, in_order, -1);
    for (; t <= n; ++t, j = 0) {
      Tick(t, n, 0, kReadShare);
      if (t + kAhead <= n) {
        const CompactTriangle& ahead = tris[static_cast<std::size_t>(t + kAhead)];
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I1)]);
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I2)]);
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I3)]);
      }
      for (; j < 3; ++j) {
        const std::int32_t k = corner(t, j);
        std::int32_t& seen = known[static_cast<std::size_t>(k)];
        if (seen == 0) {
          seen = -1;
          ++distinct;
          const TerrainPoint& p = pts[static_cast<std::size_t>(k)];
          spread += (p.X - p.X) + (p.Y - p.Y);
          ExtendBounds(E, p);
        }
      }
    }
  }
  // No more vertices than points named.
  std::optional<DenseIndex> dense = StartFiling(s, E, spread, distinct, distinct + 1, n);

  bool fresh = true;  // every lookup so far filed its own point
  auto file = [&](std::int32_t k) {
    const TerrainPoint& p = pts[static_cast<std::size_t>(k)];
    const TerrainPoint v{p.X, p.Y, p.Z, static_cast<double>(k)};
    return dense ? dense->FindFirstOrAdd(v) : AddVertex(s, E, v);
  };
  auto look_up = [&](std::int32_t k) {
    const std::size_t before = s.vertices.size();
    const std::int32_t got = file(k);
    fresh = fresh && s.vertices.size() > before;
    return got;
  };
  std::vector<std::int32_t> numbers;
  std::int32_t* out = nullptr;
  t = 1;
  j = 0;
  bool same = false;
  if (ordered) {
    // Points below `next` have their own numbers, so while every lookup gives k its
    // own, the numbers are the corners themselves and are not written out.
    // The lookups come in the order 1, 2, 3 ..., without the triangles.
    std::int32_t next = 1;
    std::int32_t got = 0;
    for (; next <= in_order; ++next) {
      Tick(next, in_order, kReadShare, 1);
      // A vertex numbered k is k's own (k - 1 were there); any other answer filed
      // nothing.
      got = file(next);
      if (got != next) {
        fresh = false;
        break;
      }
    }
    t = n + 1;
    if (next <= in_order) {
      // Where `next` is first named.
      for (t = 1; t <= n; ++t) {
        for (j = 0; j < 3 && corner(t, j) != next; ++j) {
        }
        if (j < 3) break;
      }
    }
    same = t > n && static_cast<std::size_t>(in_order) + 1 == pts.size();
    if (t <= n) {
      // A merged or refused point: the numbers so far are the corners, the rest by
      // the record.
      ReserveFresh(numbers, 3 * static_cast<std::size_t>(n));
      numbers.resize(3 * static_cast<std::size_t>(n));
      out = numbers.data();
      for (std::int32_t u = 1; u < t; ++u) {
        const CompactTriangle& c = tris[static_cast<std::size_t>(u)];
        *out++ = c.I1;
        *out++ = c.I2;
        *out++ = c.I3;
      }
      for (int i = 0; i < j; ++i) *out++ = corner(t, i);
      *out++ = got;
      ReserveFresh(known, pts.size());
      known.assign(pts.size(), 0);
      for (std::int32_t k = 1; k < next; ++k) known[static_cast<std::size_t>(k)] = k;
      known[static_cast<std::size_t>(corner(t, j))] = got;
      ++j;
    } else if (numbering == nullptr) {
      ReserveFresh(numbers, 3 * static_cast<std::size_t>(n));
      numbers.assign(3 * static_cast<std::size_t>(n), 0);
      for (std::int32_t u = 1; u <= n; ++u) {
        const CompactTriangle& c = tris[static_cast<std::size_t>(u)];
        const std::size_t at = 3 * static_cast<std::size_t>(u - 1);
        numbers[at] = c.I1;
        numbers[at + 1] = c.I2;
        numbers[at + 2] = c.I3;
      }
    }
  } else {
    ReserveFresh(numbers, 3 * static_cast<std::size_t>(n));
    numbers.resize(3 * static_cast<std::size_t>(n));
    out = numbers.data();
  }
  for (; t <= n; ++t, j = 0) {
    Tick(t, n, kReadShare, 1);
    for (; j < 3; ++j) {
      const std::int32_t k = corner(t, j);
      std::int32_t& number = known[static_cast<std::size_t>(k)];
      if (number > 0) {
        *out++ = number;
        continue;
      }
      // A failed lookup (0) is made again at the next use, as in the general path.
      number = look_up(k);
      *out++ = number;
    }
  }
  if (dense) LeaveUnfiled(s, E);
  if (numbering != nullptr) {
    *numbering = same ? VertexNumbering::kSame : fresh ? VertexNumbering::kCopies : VertexNumbering::kOther;
  }
  return numbers;
}

}  // namespace

std::vector<std::int32_t> IndexTriangleVertices(const MeshTriangleTable& Triangles,
                                                std::int32_t TriangleCount,
                                                VertexNumbering* numbering) {
  GridState& s = State();
  s.vertices.assign(1, TerrainPoint{});
  const std::int32_t n = std::max(std::min(TriangleCount, Triangles.count()), 0);
  if (numbering != nullptr) *numbering = VertexNumbering::kOther;
  if (Triangles.compact()) return IndexNumberedTriangles(Triangles, n, numbering);
  const MeshTriangleReader tris = Triangles.reader();

  // Triangles are read in order, the points they name from anywhere: those of a
  // triangle a few ahead are fetched meanwhile.
  constexpr std::int32_t kAhead = 8;
  Extents E;
  ResetBounds(E);
  double spread = 0;  // 0 while every vertex has a finite X and Y
  for (std::int32_t t = 1; t <= n; ++t) {
    Tick(t, n, 0, kReadShare);
    if (t + kAhead <= n) tris.Prefetch(static_cast<std::size_t>(t + kAhead));
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    ExtendBounds(E, tri.V1);
    ExtendBounds(E, tri.V2);
    ExtendBounds(E, tri.V3);
    spread += (tri.V1.X - tri.V1.X) + (tri.V1.Y - tri.V1.Y) + (tri.V2.X - tri.V2.X) +
              (tri.V2.Y - tri.V2.Y) + (tri.V3.X - tri.V3.X) + (tri.V3.Y - tri.V3.Y);
  }
  // A TIN has about half as many points as triangles.
  const std::size_t expected = static_cast<std::size_t>(n) / 2 + 16;
  std::optional<DenseIndex> dense = StartFiling(s, E, spread, expected, expected, n);
  auto file = [&](const TerrainPoint& v) { return dense ? dense->FindFirstOrAdd(v) : AddVertex(s, E, v); };

  // A finite vertex that is an exact copy of the point its T names gets the number
  // that point's first copy got: the lookup answers the smallest matching number, and
  // every number below it was there already then.
  const std::vector<TerrainPoint>& pts = Triangles.points();
  std::vector<std::int32_t> known;
  ReserveFresh(known, pts.size());
  known.assign(pts.size(), 0);
  auto number = [&](const TerrainPoint& v) {
    const double t = v.T;
    if (t >= 1 && t < static_cast<double>(pts.size()) && std::isfinite(v.X) &&
        std::isfinite(v.Y) && std::isfinite(v.Z)) {
      const auto k = static_cast<std::size_t>(t);
      const TerrainPoint& p = pts[k];
      if (static_cast<double>(k) == t && p.X == v.X && p.Y == v.Y && p.Z == v.Z) {
        if (known[k] == 0) known[k] = file(v);
        return known[k];
      }
    }
    return file(v);
  };
  std::vector<std::int32_t> numbers;
  ReserveFresh(numbers, 3 * static_cast<std::size_t>(n));
  numbers.resize(3 * static_cast<std::size_t>(n));
  for (std::int32_t t = 1; t <= n; ++t) {
    Tick(t, n, kReadShare, 1);
    if (t + kAhead <= n) tris.Prefetch(static_cast<std::size_t>(t + kAhead));
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    const std::size_t at = 3 * static_cast<std::size_t>(t - 1);
    numbers[at] = number(tri.V1);
    numbers[at + 1] = number(tri.V2);
    numbers[at + 2] = number(tri.V3);
  }
  if (dense) LeaveUnfiled(s, E);
  return numbers;
}

std::unique_ptr<PointList> GridVerticesToPointList() {
  auto list = std::make_unique<PointList>();
  const std::vector<TerrainPoint>& v = State().vertices;
  for (std::size_t k = 1; k < v.size(); ++k) list->AddVertex(v[k].X, v[k].Y, v[k].Z, v[k].T);
  return list;
}

}  // namespace mdv::terrain
