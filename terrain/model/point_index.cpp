#include "terrain/model/point_index_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "terrain/analysis/on_threads_p.h"

namespace mdv::terrain {

namespace {

// Cell exponents: cells finer than 2^-20 map units buy nothing for real data and would
// push cell numbers of large coordinates towards the clamp; 2^1000 keeps 2^-e normal.
constexpr int kMinExponent = -20;
constexpr int kMaxExponent = 1000;
// Cell numbers are clamped to +-2^62: far beyond any real coordinate / cell ratio, and
// differences of two clamped numbers still fit in 64 bits.
constexpr double kCellLimit = 4611686018427387904.0;  // 2^62
// A query whose box would touch more cells than this scans instead (only absurd
// tolerances beyond 2^999 get here).
constexpr std::uint64_t kMaxCellsPerQuery = 64;

// The cell exponent for a tolerance: the smallest e with 2^e > 8 * Tolerance, so that a
// query box mostly lies in one cell (1.3 cells on average, against 2.3 with cells just
// wider than the box). Taken from the tolerance, not from the rounded box, so one
// tolerance always meets one grid.
int ExponentFor(double Tolerance) {
  const double span = 2 * Tolerance;
  if (!(span > 0)) return kMinExponent;
  if (std::isinf(span)) return kMaxExponent;
  int e = 0;
  std::frexp(span, &e);
  return std::clamp(e + 2, kMinExponent, kMaxExponent);
}

std::uint64_t Mix(std::int64_t cx, std::int64_t cy) {
  std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(cy);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

// Monotone in v: multiplying by a power of two, flooring and clamping all keep order.
// The borders are shifted off the multiples of the cell side, where points on a
// regular grid lie: there every query box would straddle four cells.
std::int64_t CellOf(double v, double scale) {
  double q = std::floor(v * scale + 0.381966011250105);
  if (!(q >= -kCellLimit)) q = -kCellLimit;  // NaN too; NaN points are never stored
  if (q > kCellLimit) q = kCellLimit;
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::int32_t ScanFindBox(const PointTable& pts, const FindBox& box,
                         std::int64_t* scanned) {
  const std::size_t n = pts.empty() ? 0 : pts.size() - 1;
  for (std::size_t i = 1; i <= n; ++i) {
    if (box.Contains(pts.Xyz(i))) {
      if (scanned != nullptr) *scanned = static_cast<std::int64_t>(i);
      return static_cast<std::int32_t>(i);
    }
  }
  if (scanned != nullptr) *scanned = static_cast<std::int64_t>(n);
  return 0;
}

struct PointIndex::Grid {
  // A cell is known by 32 bits of a hash of its two numbers (a slot of 12 bytes: a
  // grid over a million points is 25 MB, not 34). Two cells that shared them would
  // share one list: harmless, since every candidate is tested exactly anyway.
  struct Slot {
    std::uint32_t key = 0;
    std::int32_t head = 0;  // first point of the cell; 0 marks a free slot
    std::int32_t tail = 0;  // last point, where the next one is linked on
  };

  explicit Grid(int e) : exponent(e), scale(std::ldexp(1.0, -e)) {}

  std::int64_t Cell(double v) const { return CellOf(v, scale); }

  const Slot* Lookup(std::int64_t cx, std::int64_t cy) const {
    if (slots.empty()) return nullptr;
    const auto key = static_cast<std::uint32_t>(Mix(cx, cy));
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = key & mask;; s = (s + 1) & mask) {
      const Slot& slot = slots[s];
      if (slot.head == 0) return nullptr;
      if (slot.key == key) return &slot;
    }
  }

  // Makes room for `cells` occupied cells at a load of at most one half, in one step
  // (a grid built over a long list is sized once instead of doubling twenty times).
  void Reserve(std::size_t cells) {
    std::size_t size = slots.empty() ? 1024 : slots.size();
    while (cells * 2 > size) size *= 2;
    if (size != slots.size()) Rehash(size);
  }

  void Rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(size, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& o : old) {
      if (o.head == 0) continue;
      std::size_t s = o.key & mask;
      while (slots[s].head != 0) s = (s + 1) & mask;
      slots[s] = o;
    }
  }

  void Insert(std::int32_t i, const TerrainPoint& p) {
    next[static_cast<std::size_t>(i)] = 0;
    if (std::isnan(p.X) || std::isnan(p.Y)) return;  // never inside any box
    if ((used + 1) * 2 > slots.size()) Reserve(used + 1);
    const auto key = static_cast<std::uint32_t>(Mix(Cell(p.X), Cell(p.Y)));
    const std::size_t mask = slots.size() - 1;
    std::size_t s = key & mask;
    while (slots[s].head != 0 && slots[s].key != key) s = (s + 1) & mask;
    Slot& slot = slots[s];
    if (slot.head == 0) {
      slot = Slot{key, i, i};
      ++used;
    } else {
      next[static_cast<std::size_t>(slot.tail)] = i;
      slot.tail = i;
    }
  }

  // Takes in the points appended since the last query (all of them after a shrink).
  void CatchUp(const PointTable& pts) {
    const auto n = static_cast<std::int32_t>(pts.size() - 1);
    if (indexed > n) {
      slots.clear();
      used = 0;
      indexed = 0;
    }
    next.resize(pts.size());
    // At most one new cell per new point.
    Reserve(used + static_cast<std::size_t>(n - indexed));
    for (std::int32_t i = indexed + 1; i <= n; ++i) Insert(i, pts[static_cast<std::size_t>(i)]);
    indexed = n;
  }

  const int exponent;
  const double scale;  // 2^-exponent
  std::int32_t indexed = 0;
  std::uint64_t last_use = 0;
  std::vector<std::int32_t> next;  // next[i]: the following point of i's cell, 0 at the end
  std::vector<Slot> slots;         // open addressing, size a power of two
  std::size_t used = 0;
};

PointIndex::PointIndex() = default;
PointIndex::~PointIndex() = default;

void PointIndex::Invalidate() {
  grids_.clear();
  scans_.clear();
}

PointIndex::Grid* PointIndex::GridFor(int exponent) {
  for (auto& g : grids_) {
    if (g->exponent == exponent) return g.get();
  }
  return nullptr;
}

PointIndex::Grid& PointIndex::NewGrid(int exponent) {
  if (grids_.size() >= kMaxGrids) {
    auto oldest = std::min_element(grids_.begin(), grids_.end(), [](const auto& a, const auto& b) {
      return a->last_use < b->last_use;
    });
    grids_.erase(oldest);
  }
  grids_.push_back(std::make_unique<Grid>(exponent));
  return *grids_.back();
}

std::int64_t& PointIndex::WorkFor(int exponent) {
  for (ScanCount& s : scans_) {
    if (s.exponent == exponent) return s.work;
  }
  // Tolerances seldom vary much; an unbounded variety only restarts some counts.
  if (scans_.size() >= 8) scans_.erase(scans_.begin());
  scans_.push_back(ScanCount{exponent, 0});
  return scans_.back().work;
}

std::int32_t PointIndex::Find(const PointTable& pts, double X, double Y,
                              double Tolerance, double z) {
  const FindBox box(X, Y, Tolerance, z);
  if (pts.size() < 2 || !box.CanMatch()) return 0;
  const auto n = static_cast<std::int32_t>(pts.size() - 1);
  if (n < kMinIndexed) return ScanFindBox(pts, box);

  const int exponent = ExponentFor(Tolerance);
  Grid* grid = GridFor(exponent);
  if (grid == nullptr) {
    std::int64_t& work = WorkFor(exponent);
    if (work < n) {
      std::int64_t scanned = 0;
      const std::int32_t found = ScanFindBox(pts, box, &scanned);
      work += scanned;
      return found;
    }
    grid = &NewGrid(exponent);
  }
  grid->last_use = ++clock_;
  grid->CatchUp(pts);

  const std::int64_t cx0 = grid->Cell(box.lo_x);
  const std::int64_t cx1 = grid->Cell(box.hi_x);
  const std::int64_t cy0 = grid->Cell(box.lo_y);
  const std::int64_t cy1 = grid->Cell(box.hi_y);
  // Unsigned differences: clamped cell numbers span up to 2^63.
  const std::uint64_t wx = static_cast<std::uint64_t>(cx1) - static_cast<std::uint64_t>(cx0) + 1;
  const std::uint64_t wy = static_cast<std::uint64_t>(cy1) - static_cast<std::uint64_t>(cy0) + 1;
  if (wx > kMaxCellsPerQuery || wy > kMaxCellsPerQuery || wx * wy > kMaxCellsPerQuery) {
    return ScanFindBox(pts, box);
  }

  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      const Grid::Slot* slot = grid->Lookup(cx, cy);
      if (slot == nullptr) continue;
      // Ascending list order: the first hit is the cell's answer, and nothing at or
      // beyond the best answer so far can improve it.
      for (std::int32_t i = slot->head; i != 0 && i < best;
           i = grid->next[static_cast<std::size_t>(i)]) {
        if (box.Contains(pts.Xyz(static_cast<std::size_t>(i)))) {
          best = i;
          break;
        }
      }
    }
  }
  return best == std::numeric_limits<std::int32_t>::max() ? 0 : best;
}

std::vector<std::int32_t> FirstInBoxes(const PointTable& pts, std::span<const PlanPoint> at,
                                       double Tolerance, unsigned threads) {
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();
  std::vector<std::int32_t> first(at.size(), kNone);
  const auto n = static_cast<std::int32_t>(pts.empty() ? 0 : pts.size() - 1);
  // The boxes by the cells they touch (cells as the index's for this tolerance): a
  // point meets only the boxes of its own cell. Each cell's boxes are chained.
  const double scale = std::ldexp(1.0, -ExponentFor(Tolerance));
  struct Cell {
    std::int64_t cx, cy;
    std::int32_t head;  // 1 + the first link; 0: a free slot
  };
  struct Link {
    std::int32_t box, next;  // next: 1 + the following link, 0 at the end
  };
  std::vector<Link> links;
  std::vector<Cell> cells(16);
  std::size_t used = 0;
  const auto slot_of = [&](std::int64_t cx, std::int64_t cy) {
    const std::size_t mask = cells.size() - 1;
    std::size_t s = Mix(cx, cy) & mask;
    while (cells[s].head != 0 && (cells[s].cx != cx || cells[s].cy != cy)) s = (s + 1) & mask;
    return s;
  };
  double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
  for (std::size_t b = 0; b < at.size(); ++b) {
    const FindBox box(at[b].X, at[b].Y, Tolerance, 0);
    if (n == 0 || !box.CanMatch()) {
      first[b] = 0;
      continue;
    }
    const std::int64_t cx0 = CellOf(box.lo_x, scale), cx1 = CellOf(box.hi_x, scale);
    const std::int64_t cy0 = CellOf(box.lo_y, scale), cy1 = CellOf(box.hi_y, scale);
    const std::uint64_t wx = static_cast<std::uint64_t>(cx1) - static_cast<std::uint64_t>(cx0) + 1;
    const std::uint64_t wy = static_cast<std::uint64_t>(cy1) - static_cast<std::uint64_t>(cy0) + 1;
    if (wx > kMaxCellsPerQuery || wy > kMaxCellsPerQuery || wx * wy > kMaxCellsPerQuery) {
      first[b] = ScanFindBox(pts, box);
      continue;
    }
    lo_x = std::min(lo_x, box.lo_x), hi_x = std::max(hi_x, box.hi_x);
    lo_y = std::min(lo_y, box.lo_y), hi_y = std::max(hi_y, box.hi_y);
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
      for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        if (2 * (used + 1) > cells.size()) {
          std::vector<Cell> old(2 * cells.size());
          old.swap(cells);
          for (const Cell& c : old) {
            if (c.head != 0) cells[slot_of(c.cx, c.cy)] = c;
          }
        }
        Cell& c = cells[slot_of(cx, cy)];
        if (c.head == 0) {
          c = Cell{cx, cy, 0};
          ++used;
        }
        links.push_back({static_cast<std::int32_t>(b), c.head});
        c.head = static_cast<std::int32_t>(links.size());
      }
    }
  }
  // Each chunk of points keeps, box by box, the least index it has met: the first
  // point, whatever the threads.
  const std::int32_t chunks = links.empty() ? 0 : ChunksFor(n, threads);
  RunChunks(chunks, threads, [&](std::int32_t ch) {
    const auto [lo, hi] = ChunkRange(n, chunks, ch);
    for (std::int32_t i = lo; i <= hi; ++i) {
      const PointXyz& p = pts.Xyz(static_cast<std::size_t>(i));
      // NaN and far points fail here.
      if (!(lo_x <= p.X && p.X <= hi_x && lo_y <= p.Y && p.Y <= hi_y)) continue;
      const Cell& c = cells[slot_of(CellOf(p.X, scale), CellOf(p.Y, scale))];
      for (std::int32_t k = c.head; k != 0; k = links[static_cast<std::size_t>(k - 1)].next) {
        const auto b = static_cast<std::size_t>(links[static_cast<std::size_t>(k - 1)].box);
        std::atomic_ref<std::int32_t> best(first[b]);
        std::int32_t now = best.load(std::memory_order_relaxed);
        if (now <= i || !FindBox(at[b].X, at[b].Y, Tolerance, 0).Contains(p)) continue;
        while (i < now && !best.compare_exchange_weak(now, i, std::memory_order_relaxed)) {
        }
      }
    }
  });
  for (std::int32_t& f : first) f = f == kNone ? 0 : f;
  return first;
}

}  // namespace mdv::terrain
