// PointList members that change a list's geometry or derive a new list from it: the
// band outline of a line, thinning, inset, cutting to a length, duplicate search and
// the outline of the overlap of two polygons.
//
// Thinning and the duplicate search are greedy in list order: a point is dropped when
// it lies near an earlier point that was kept. Read plainly that compares every pair
// of points; on a million survey points (the duplicate check runs before every
// triangulation) that is 5e11 comparisons. A point can only be near points of the
// grid cells around it, and kept points are never near each other, so a cell one box
// wide holds at most four of them. Walking the points in list order against a hash
// grid of the kept points thus finds, for each point, exactly the kept points the
// plain scan would have found near it, with the same comparisons on the same numbers.
// The decisions, the owner of each dropped point (the first kept point near it, whose
// average it joins) and the order of every sum are those of the plain scan.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/near_pairs_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/status.h"

namespace mdv::terrain {

namespace {

// Removal marks kept in T while a member runs.
constexpr double kMarkTolerance = -1;  // Decimate, CheckForDuplicates, Reduce mode 1
constexpr double kMarkRadius = 1e30;   // Reduce modes 2 and 3

// --- Hash grid of points ---------------------------------------------------------------

// How two points are near: each of the used axes differs by less than its half-width
// (a box), or the plan distance is below the radius (a disc, plan only).
enum class Nearness { kBox, kDisc };

// Points in cells two half-widths wide, so that the box or disc around a point touches
// at most two cells per axis. Cell numbers are counted from the smallest coordinate and
// clamped: the map from a coordinate to its cell never decreases, so every point of the
// query range [v - h, v + h], rounded as the plain comparison rounds, lies in a cell
// between the cells of the range's rounded ends.
class PointGrid {
 public:
  // Half-widths per axis; hz is used only when use_z. Half-widths must be > 0 (they
  // may be infinite: the axis then has one cell). With `ids` (point numbers), the grid
  // takes those points alone, and is as large as they are few, not as the list.
  PointGrid(const PointTable& pts, std::int32_t n, double hx, double hy, double hz,
            bool use_z, Nearness nearness, std::int32_t inserted, std::span<const std::int32_t> ids = {})
      : pts_(pts),
        ids_(ids),
        use_z_(use_z),
        nearness_(nearness),
        hx_(hx),
        hy_(hy),
        hz_(hz),
        next_(ids.empty() ? pts.size() : ids.size() + 1) {
    // A disc test d < R (or d <= R) implies |dx| <= R only up to the rounding of the
    // distance: the range is widened a little so that no candidate can fall outside it.
    if (nearness_ == Nearness::kDisc) {
      qx_ = hx * (1 + 1e-7);
      qy_ = hy * (1 + 1e-7);
    } else {
      qx_ = hx;
      qy_ = hy;
    }
    qz_ = hz;
    ox_ = oy_ = oz_ = std::numeric_limits<double>::infinity();
    const std::int32_t slots = ids.empty() ? n : static_cast<std::int32_t>(ids.size());
    for (std::int32_t s = 1; s <= slots; ++s) {
      const TerrainPoint& p = pts[static_cast<std::size_t>(PointOf(s))];
      if (!Usable(p)) continue;
      ox_ = std::min(ox_, p.X);
      oy_ = std::min(oy_, p.Y);
      if (use_z_) oz_ = std::min(oz_, p.Z);
    }
    sx_ = 2 * hx;
    sy_ = 2 * hy;
    sz_ = 2 * hz;
    // Room for every point at half load from the start: growing on the way would
    // rehash the table a dozen times.
    std::size_t cap = 1024;
    while (cap < 2 * static_cast<std::size_t>(std::max<std::int32_t>(inserted, 0))) cap *= 2;
    slots_.resize(cap);
    mask_ = slots_.size() - 1;
  }

  // A point with a coordinate that is not finite is near nothing: every comparison
  // with it fails.
  bool Usable(const TerrainPoint& p) const {
    return std::isfinite(p.X) && std::isfinite(p.Y) && (!use_z_ || std::isfinite(p.Z));
  }

  // The point number of a slot: the point itself, or its 1-based place in the ids.
  std::int32_t PointOf(std::int32_t slot) const {
    return ids_.empty() ? slot : ids_[static_cast<std::size_t>(slot) - 1];
  }

  // Inserts the point of slot `idx`.
  void Insert(std::int32_t idx) {
    const TerrainPoint& p = pts_[static_cast<std::size_t>(PointOf(idx))];
    const Key key{Cell(p.X, ox_, sx_), Cell(p.Y, oy_, sy_), use_z_ ? Cell(p.Z, oz_, sz_) : 0};
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot& s = FindSlot(key);
    if (s.head == 0) {
      s.key = key;
      ++used_;
    }
    next_[static_cast<std::size_t>(idx)] = s.head;
    s.head = idx;
  }

  // The plain comparison of two points, in the order (earlier, later).
  bool Near(const TerrainPoint& a, const TerrainPoint& b) const {
    if (nearness_ == Nearness::kDisc) return Distance2D(a.X, a.Y, b.X, b.Y) < hx_;
    return std::abs(a.X - b.X) < hx_ && std::abs(a.Y - b.Y) < hy_ &&
           (!use_z_ || std::abs(a.Z - b.Z) < hz_);
  }

  // Calls f(point number) for every inserted point of the cells around p, until f
  // returns false. Returns false when stopped.
  template <class F>
  bool ForEachAround(const TerrainPoint& p, F&& f) const {
    const std::int32_t x0 = Cell(p.X - qx_, ox_, sx_);
    const std::int32_t x1 = Cell(p.X + qx_, ox_, sx_);
    const std::int32_t y0 = Cell(p.Y - qy_, oy_, sy_);
    const std::int32_t y1 = Cell(p.Y + qy_, oy_, sy_);
    const std::int32_t z0 = use_z_ ? Cell(p.Z - qz_, oz_, sz_) : 0;
    const std::int32_t z1 = use_z_ ? Cell(p.Z + qz_, oz_, sz_) : 0;
    for (std::int32_t cz = z0; cz <= z1; ++cz) {
      for (std::int32_t cy = y0; cy <= y1; ++cy) {
        for (std::int32_t cx = x0; cx <= x1; ++cx) {
          const Slot& s = slots_[SlotOf(Key{cx, cy, cz})];
          for (std::int32_t k = s.head; k != 0; k = next_[static_cast<std::size_t>(k)]) {
            if (!f(PointOf(k))) return false;
          }
        }
      }
    }
    return true;
  }

 private:
  struct Key {
    std::int32_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key{};
    std::int32_t head = 0;  // last point inserted into the cell; 0 marks a free slot
  };

  static std::int32_t Cell(double v, double origin, double size) {
    constexpr double kLimit = 1 << 30;
    if (!(size < std::numeric_limits<double>::infinity())) return 0;
    double q = std::floor((v - origin) / size);
    if (!(q > -kLimit)) q = -kLimit;  // NaN cannot occur: query ends of usable points
    if (q > kLimit) q = kLimit;
    return static_cast<std::int32_t>(q);
  }

  std::size_t Hash(const Key& k) const {
    // Neighbouring cells of a row land in neighbouring slots.
    std::uint64_t h = static_cast<std::uint32_t>(k.y) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint32_t>(k.z) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h + static_cast<std::uint32_t>(k.x));
  }

  // The slot of the key, or the free slot where it would go.
  std::size_t SlotOf(const Key& key) const {
    std::size_t i = Hash(key) & mask_;
    while (slots_[i].head != 0 && !(slots_[i].key == key)) i = (i + 1) & mask_;
    return i;
  }
  Slot& FindSlot(const Key& key) { return slots_[SlotOf(key)]; }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.head != 0) FindSlot(s.key) = s;
    }
  }

  const PointTable& pts_;
  std::span<const std::int32_t> ids_;
  bool use_z_;
  Nearness nearness_;
  double hx_, hy_, hz_;             // the comparison's half-widths
  double qx_, qy_, qz_;             // half-widths of the query range
  double ox_, oy_, oz_;             // cell origin
  double sx_, sy_, sz_;             // cell sizes
  std::vector<std::int32_t> next_;  // next (earlier inserted) point of the same cell
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

struct GreedyRule {
  double hx, hy, hz;
  bool use_z;
  Nearness nearness;
};

// The smallest inserted point near pk, 0 for none: the owner the greedy walk gives it.
std::int32_t FirstNear(const PointTable& pts, const PointGrid& grid, const TerrainPoint& pk) {
  std::int32_t best = 0;
  grid.ForEachAround(pk, [&](std::int32_t i) {
    if ((best == 0 || i < best) && grid.Near(pts[static_cast<std::size_t>(i)], pk)) best = i;
    return true;
  });
  return best;
}

// The greedy thinning in list order. skipped[i] points take no part. For every other
// point: owner[i] = the first (smallest) earlier kept point near it, or 0 when there is
// none and the point is kept. With `first_only` the walk stops at the first point that
// gets an owner, and only the owners up to it are meaningful. Returns the number of
// points that got an owner.
std::int32_t GreedyOwners(const PointTable& pts, std::int32_t n,
                          const std::vector<char>& skipped, const GreedyRule& rule,
                          std::vector<std::int32_t>& owner, bool first_only = false) {
  owner.assign(static_cast<std::size_t>(n) + 1, 0);
  const auto taking =
      static_cast<std::int32_t>(std::count(skipped.begin() + 1, skipped.begin() + n + 1, char{0}));
  PointGrid grid(pts, n, rule.hx, rule.hy, rule.hz, rule.use_z, rule.nearness, taking);
  std::int32_t owned = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    if (skipped[static_cast<std::size_t>(k)]) continue;
    const TerrainPoint& pk = pts[static_cast<std::size_t>(k)];
    if (!grid.Usable(pk)) continue;
    const std::int32_t best = FirstNear(pts, grid, pk);
    if (best != 0) {
      owner[static_cast<std::size_t>(k)] = best;
      ++owned;
      if (first_only) return owned;
    } else {
      grid.Insert(k);
    }
  }
  return owned;
}

// GreedyOwners with every point skipped but `ids` (ascending point numbers): how many
// get an owner. Its grid and walk are as large as the ids are few, whatever the list.
std::int32_t GreedyCount(const PointTable& pts, std::span<const std::int32_t> ids, const GreedyRule& rule) {
  const auto m = static_cast<std::int32_t>(ids.size());
  PointGrid grid(pts, 0, rule.hx, rule.hy, rule.hz, rule.use_z, rule.nearness, m, ids);
  std::int32_t owned = 0;
  for (std::int32_t slot = 1; slot <= m; ++slot) {
    const TerrainPoint& pk = pts[static_cast<std::size_t>(grid.PointOf(slot))];
    if (!grid.Usable(pk)) continue;
    if (FirstNear(pts, grid, pk) != 0) {
      ++owned;
    } else {
      grid.Insert(slot);
    }
  }
  return owned;
}

// Each of the used half-widths is a positive number (NaN and 0 match no pair).
bool Positive(double h) { return h > 0; }

void FlagDeleted(PropertyBag& props, std::int32_t index) {
  props.SetDeleted(index, -1);
}

// Keeps points 1..n that are neither skipped nor owned by another point, in order;
// the property sets of the dropped ones are flagged for the next compaction.
void KeepUnownedPoints(PointTable& points, PropertyBag& props, std::int32_t n,
                       const std::vector<char>& skipped, const std::vector<std::int32_t>& owner) {
  std::size_t w = 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    if (skipped[ui] || owner[ui] != 0) {
      FlagDeleted(props, i);
      continue;
    }
    if (w != ui) points.Set(w, points[ui]);
    ++w;
  }
  points.resize(w);
}

// Progress of step `done` out of `total`, as a whole percentage at most 100.
std::int32_t PercentDone(std::int32_t done, std::int32_t total) {
  return std::min<std::int32_t>(100, base::CLng(static_cast<double>(done) / total * 100));
}

// --- Offsets ---------------------------------------------------------------------------

// Parallel offset of P[1..n] by side x distance into out[1..n]: each segment is moved,
// consecutive moved segments meet at their lines' intersection (left at the origin
// when parallel), and a ring (first and last point equal in plan) closes at the
// intersection of its first and last moved segments. False for fewer than 2 points.
bool OffsetPolyline(std::span<const TerrainPoint> P, std::int32_t n,
                    std::vector<TerrainPoint>& out, double distance, std::int32_t side) {
  if (n < 2) return false;
  distance = side * distance;
  out.assign(static_cast<std::size_t>(n) + 1, TerrainPoint{});
  std::vector<TerrainPoint> s1(static_cast<std::size_t>(n));
  std::vector<TerrainPoint> s2(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const TerrainPoint& a = P[static_cast<std::size_t>(i)];
    const TerrainPoint& b = P[static_cast<std::size_t>(i) + 1];
    s1[static_cast<std::size_t>(i)] = OffsetPointFromLine(a, b, a, distance);
    s2[static_cast<std::size_t>(i)] = OffsetPointFromLine(a, b, b, distance);
  }
  if (n == 2) {
    out[1] = s1[1];
    out[2] = s2[1];
  } else {
    // One pair of output variables serves every intersection: a parallel pair leaves
    // the values of the last one computed.
    double xi = 0;
    double yi = 0;
    for (std::int32_t k = 1; k <= n - 2; ++k) {
      const TerrainPoint& a1 = s1[static_cast<std::size_t>(k)];
      const TerrainPoint& a2 = s2[static_cast<std::size_t>(k)];
      const TerrainPoint& b1 = s1[static_cast<std::size_t>(k) + 1];
      const TerrainPoint& b2 = s2[static_cast<std::size_t>(k) + 1];
      if (!IntersectLines(a1.X, a1.Y, a2.X, a2.Y, b1.X, b1.Y, b2.X, b2.Y, xi, yi)) {
        out[static_cast<std::size_t>(k) + 1] = TerrainPoint{xi, yi, 0, 0};
      }
    }
    const TerrainPoint& first = P[1];
    const TerrainPoint& last = P[static_cast<std::size_t>(n)];
    if (first.X == last.X && first.Y == last.Y) {
      const auto m = static_cast<std::size_t>(n) - 1;
      IntersectLines(s1[1].X, s1[1].Y, s2[1].X, s2[1].Y, s1[m].X, s1[m].Y, s2[m].X, s2[m].Y, xi,
                     yi);
      out[1] = TerrainPoint{xi, yi, 0, 0};
      out[static_cast<std::size_t>(n)] = out[1];
    } else {
      out[1] = s1[1];
      out[static_cast<std::size_t>(n)] = s2[static_cast<std::size_t>(n) - 1];
    }
  }
  for (std::int32_t k = 1; k <= n; ++k) {
    out[static_cast<std::size_t>(k)].Z = P[static_cast<std::size_t>(k)].Z;
  }
  return true;
}

// --- Overlap outline -----------------------------------------------------------------

struct Segment {
  TerrainPoint start;
  TerrainPoint end;
};

// Joins segs[1..] into one polyline, starting with segment 1 and following, each time,
// the first unused segment that starts where the current one ends (X, Y and Z within
// 0.001). Segments not reached are dropped. Null for fewer than 2 segments.
std::shared_ptr<PointList> ChainSegments(std::vector<Segment>& segs, std::int32_t n) {
  if (n < 2) return nullptr;
  auto line = std::make_shared<PointList>();
  line->Model = tdPolyline;
  std::int32_t current = 1;
  TerrainPoint end;
  for (;;) {
    Segment& s = segs[static_cast<std::size_t>(current)];
    line->AddVertex(s.start.X, s.start.Y, s.start.Z, 0);
    end = s.end;
    s.end.X = 1e30;  // used
    std::int32_t found = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
      const Segment& c = segs[static_cast<std::size_t>(k)];
      if (c.end.X != 1e30 && PointsEqual3D(c.start, end)) {
        found = k;
        break;
      }
    }
    if (found == 0) break;
    current = found;
  }
  line->AddVertex(end.X, end.Y, end.Z, 0);
  return line;
}

}  // namespace

// --- Members -----------------------------------------------------------------------------

void PointList::OffSet(double Thickness, std::int32_t /*Mode*/) {
  if (Count() == 0 || Model == tdPoint || Model == tdPolygon || Model == csHole ||
      Model == csHull || Thickness == 0) {
    return;
  }
  // Points closer than 5 cm to the last kept one would give offset segments without a
  // direction.
  std::vector<TerrainPoint> base(1);
  base.push_back(points_[1]);
  for (std::size_t i = 2; i < points_.size(); ++i) {
    if (PointDistance2D(points_[i], base.back()) > 0.05) base.push_back(points_[i]);
  }
  const auto n = static_cast<std::int32_t>(base.size()) - 1;
  std::vector<TerrainPoint> out;
  // A line that thins to one point has no band; it is left as it was.
  if (!OffsetPolyline(base, n, out, Thickness, 1)) return;

  // A moved point at X = 0 or Y = 0 stands for an intersection that was never
  // computed; the last good one takes its place.
  std::vector<TerrainPoint> shifted(static_cast<std::size_t>(n) + 1);
  TerrainPoint accepted;
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& o = out[static_cast<std::size_t>(i)];
    if (o.X != 0 && o.Y != 0) accepted = o;
    shifted[static_cast<std::size_t>(i)] = accepted;
  }

  points_.Clear();
  ResetBounds(bounds_);
  InvalidateIndex();
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = base[static_cast<std::size_t>(i)];
    AddVertex(p.X, p.Y, p.Z, 0);
  }
  for (std::int32_t i = n; i >= 1; --i) {
    const TerrainPoint& p = shifted[static_cast<std::size_t>(i)];
    AddVertex(p.X, p.Y, p.Z, 0);
  }
  Model = tdPolyline;
  AddVertex(base[1].X, base[1].Y, base[1].Z, 0);
}

std::int32_t PointList::Reduce(std::int32_t Mode, double xTol, double yTol, double Radius) {
  LastErrorCode = ecNoErrors;
  if (Mode < 1 || Mode > 3) {
    LastErrorCode = ecMissingData;
    return 0;
  }
  const std::int32_t n = Count();

  if (Mode == 1) {
    if (!(xTol > 0) || !(yTol > 0)) {
      LastErrorCode = ecMissingData;
      return 0;
    }
    std::vector<char> skipped(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = 1; i <= n; ++i) {
      skipped[static_cast<std::size_t>(i)] =
          points_.T(static_cast<std::size_t>(i)) == kMarkTolerance;
    }
    std::vector<std::int32_t> owner;
    GreedyOwners(points_, n, skipped, GreedyRule{xTol, yTol, 0, false, Nearness::kBox}, owner);
    KeepUnownedPoints(points_, Props(), n, skipped, owner);
    InvalidateIndex();
    return 0;
  }

  const std::int32_t R = base::CLng(Radius);
  if (R < 1 || R > bounds_.Max.X - bounds_.Min.X || R > bounds_.Max.Y - bounds_.Min.Y) {
    LastErrorCode = ecMissingData;
    return 0;
  }
  const double r = R;
  std::vector<char> skipped(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t i = 1; i <= n; ++i) {
    skipped[static_cast<std::size_t>(i)] = points_.T(static_cast<std::size_t>(i)) == kMarkRadius;
  }

  // Pass 1 decides every mark up front; the reporting loop then walks the points as
  // the plain scan does, so that a cancel at point i leaves exactly the marks the plain
  // scan had set before reaching i.
  std::vector<std::int32_t> owner;  // mode 2: the kept point whose disc holds the point
  std::vector<char> lonely;         // mode 3: no later point within R
  if (Mode == 2) {
    GreedyOwners(points_, n, skipped, GreedyRule{r, r, 0, false, Nearness::kDisc}, owner);
  } else {
    lonely.assign(static_cast<std::size_t>(n) + 1, 0);
    PointGrid grid(points_, n, r, r, 0, false, Nearness::kDisc, n);
    for (std::int32_t i = n; i >= 1; --i) {
      const auto ui = static_cast<std::size_t>(i);
      if (skipped[ui]) continue;
      const TerrainPoint& p = points_[ui];
      // The plain scan keeps the smallest distance and removes the point when R is
      // below it: the point stays exactly when some later distance is at most R.
      bool has_neighbour = false;
      if (grid.Usable(p)) {
        grid.ForEachAround(p, [&](std::int32_t k) {
          const TerrainPoint& q = points_[static_cast<std::size_t>(k)];
          has_neighbour = Distance2D(p.X, p.Y, q.X, q.Y) <= r;
          return !has_neighbour;
        });
        grid.Insert(i);
      }
      lonely[ui] = !has_neighbour;
    }
  }
  auto marked_before = [&](std::int32_t k, std::int32_t i) {
    const auto uk = static_cast<std::size_t>(k);
    if (Mode == 2) return owner[uk] != 0 && owner[uk] < i;
    return k < i && !skipped[uk] && lonely[uk] != 0;
  };
  auto set_marks_before = [&](std::int32_t i) {
    for (std::int32_t k = 1; k <= n; ++k) {
      if (marked_before(k, i)) points_.SetT(static_cast<std::size_t>(k), kMarkRadius);
    }
  };

  Status& status = CurrentStatus();
  for (std::int32_t i = 1; i <= n; ++i) {
    status.SendEvents(PercentDone(i, n), true);
    if (TakeCancel()) {
      set_marks_before(i);
      LastErrorCode = ecInterruptByUser;
      return 0;
    }
  }
  set_marks_before(n + 1);

  // Pass 2: the plain compaction shifts the tail down at every marked point; the same
  // walk over a read and a write position gives the same list at every step.
  std::int32_t count = n;
  std::int32_t written = 0;
  std::size_t read = 1;
  while (written < count) {
    status.SendEvents(PercentDone(written, count), true);
    if (TakeCancel()) {
      // The unvisited tail moves down behind the compacted head, as the shifting left it.
      const std::size_t tail = points_.size() - read;
      for (std::size_t k = 0; k < tail; ++k) {
        const std::size_t to = static_cast<std::size_t>(written) + 1 + k;
        if (to != read + k) points_.Set(to, points_[read + k]);
      }
      points_.resize(static_cast<std::size_t>(written) + 1 + tail);
      InvalidateIndex();
      LastErrorCode = ecInterruptByUser;
      return 0;
    }
    if (points_.T(read) == kMarkRadius) {
      // Unlike mode 1, the radius modes leave the property sets where they are.
      --count;
    } else {
      const auto to = static_cast<std::size_t>(++written);
      if (to != read) points_.Set(to, points_[read]);
    }
    ++read;
  }
  points_.resize(static_cast<std::size_t>(count) + 1);
  InvalidateIndex();
  status.SendEvents(100, false);
  return n - count;
}

void PointList::Shrink(double size) {
  const std::int32_t n = Count();
  std::vector<TerrainPoint> copy = points_.ToVector();
  if (!ShrinkPolygon(copy, n, size)) return;
  points_.Assign(copy);
  InvalidateIndex();
}

void PointList::ResizePolyLine(double size) {
  if (Model != tdPolyline) return;
  const std::int32_t n = Count();
  // One point has no direction to cut or extend along.
  if (n < 2) return;
  const double want = std::abs(size);
  double sum = 0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const TerrainPoint& a = points_[static_cast<std::size_t>(i)];
    const TerrainPoint& b = points_[static_cast<std::size_t>(i) + 1];
    const double len = PointDistance2D(a, b);
    sum = sum + len;
    // The first segment is never cut: a shorter size cuts segment 2 before its start.
    if (i > 1 && want < sum) {
      const TerrainPoint end = PointAtDistance(a, b, len - (sum - want), 0);
      points_.resize(static_cast<std::size_t>(i) + 2);
      points_.Set(static_cast<std::size_t>(i) + 1, end);
      InvalidateIndex();
      return;
    }
  }
  const TerrainPoint& a = points_[static_cast<std::size_t>(n) - 1];
  const TerrainPoint& b = points_[static_cast<std::size_t>(n)];
  const TerrainPoint end = PointAtDistance(a, b, PointDistance2D(a, b) + (want - sum), 0);
  points_.Set(static_cast<std::size_t>(n), end);
  InvalidateIndex();
}

std::int32_t PointList::Decimate(double Radius, bool VerifyZ, bool KeepsAverage) {
  const std::int32_t n = Count();
  std::vector<char> skipped(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t i = 1; i <= n; ++i) {
    skipped[static_cast<std::size_t>(i)] = points_.T(static_cast<std::size_t>(i)) == kMarkTolerance;
  }
  std::vector<std::int32_t> owner(static_cast<std::size_t>(n) + 1, 0);
  if (Positive(Radius)) {
    GreedyOwners(points_, n, skipped, GreedyRule{Radius, Radius, Radius, VerifyZ, Nearness::kBox},
                 owner);
  }
  if (KeepsAverage) {
    // Sums run from the kept point through its dropped points in list order; the
    // dropped points themselves never change, so the sums can collect in place once
    // every decision is made.
    std::vector<std::int32_t> members(static_cast<std::size_t>(n) + 1, 1);
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t i = owner[static_cast<std::size_t>(k)];
      if (i == 0) continue;
      PointXyz& kept = points_.Xyz(static_cast<std::size_t>(i));
      const PointXyz& p = points_.Xyz(static_cast<std::size_t>(k));
      kept.X = kept.X + p.X;
      kept.Y = kept.Y + p.Y;
      kept.Z = kept.Z + p.Z;
      ++members[static_cast<std::size_t>(i)];
    }
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t c = members[static_cast<std::size_t>(i)];
      if (c < 2) continue;
      PointXyz& kept = points_.Xyz(static_cast<std::size_t>(i));
      kept.X = kept.X / c;
      kept.Y = kept.Y / c;
      kept.Z = kept.Z / c;
    }
  }
  KeepUnownedPoints(points_, Props(), n, skipped, owner);
  InvalidateIndex();
  UpdateBounds();
  return n - Count();
}

std::int32_t PointList::CheckForDuplicates(double Radius, bool VerifyZ, bool CheckAll,
                                           std::string* DupIndexes) {
  const std::int32_t n = Count();
  const GreedyRule rule{Radius, Radius, Radius, VerifyZ, Nearness::kBox};
  std::vector<std::int32_t> owner;
  if (!CheckAll) {
    // Marks are ignored: some pair is near exactly when the greedy walk drops a point,
    // which on the plan alone the cell check says on the threads.
    if (!Positive(Radius)) return 0;
    if (!VerifyZ) return AnyPairNear(points_, Radius) ? 1 : 0;
    const std::vector<char> none(static_cast<std::size_t>(n) + 1, 0);
    return GreedyOwners(points_, n, none, rule, owner, true) > 0 ? 1 : 0;
  }
  std::vector<char> skipped(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t i = 1; i <= n; ++i) {
    skipped[static_cast<std::size_t>(i)] = points_.T(static_cast<std::size_t>(i)) == kMarkTolerance;
  }
  std::int32_t count = 0;
  if (Positive(Radius)) {
    // A point near no other in plan (most of a survey) owns none and is owned by none:
    // the walk, on one thread, takes only those near another, found on the threads.
    std::vector<char> alone = NearPartners(points_, skipped, Radius);
    for (std::size_t i = 1; i < alone.size(); ++i) alone[i] = skipped[i] != 0 || alone[i] == 0;
    count = GreedyOwners(points_, n, alone, rule, owner);
  } else {
    owner.assign(static_cast<std::size_t>(n) + 1, 0);
  }
  if (DupIndexes) {
    // Points marked before the call count as marked copies too.
    std::string list;
    char buf[16];
    for (std::int32_t i = 1; i <= n; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      if (!skipped[ui] && owner[ui] == 0) continue;
      const auto res = std::to_chars(buf, buf + sizeof buf, i);
      list.append(buf, res.ptr);
      list.push_back('|');
    }
    *DupIndexes = std::move(list);
  }
  return count;
}

std::array<std::int32_t, 2> PointList::CountDuplicates(double Radius, double Within) {
  return CountDuplicatesFrom(Radius, Within, nullptr);
}

std::optional<std::array<std::int32_t, 2>> PointList::DuplicatesToAsk(double Radius, double Within) {
  if (!Positive(Radius)) return std::nullopt;
  if (!Positive(Within) || !(Within <= Radius)) {
    if (CheckForDuplicates(Radius) == 0) return std::nullopt;
    return CountDuplicates(Radius, Within);
  }
  // One scan answers both: the check's pairs, marks ignored, are those the count walks.
  // A point whose partners are all marked is near but owns none and is owned by none in
  // the walk, which skips the marked ones.
  std::vector<std::int32_t> near = NearPoints(points_, Radius);
  if (near.empty()) return std::nullopt;
  return CountDuplicatesFrom(Radius, Within, &near);
}

std::array<std::int32_t, 2> PointList::CountDuplicatesFrom(double Radius, double Within,
                                                           std::vector<std::int32_t>* near_radius) {
  if (!Positive(Within) || !(Within <= Radius)) {
    return {CheckForDuplicates(Radius, false, true), CheckForDuplicates(Within, false, true)};
  }
  // As CheckForDuplicates(Radius, false, true): a point near no other owns none and is
  // owned by none, and a marked one takes no part, so the walks take the unmarked
  // points near another, few in a survey, and nothing as large as the list. One whose
  // partners are all marked owns none and is owned by none either.
  std::vector<std::int32_t> near = near_radius != nullptr ? std::move(*near_radius) : NearPoints(points_, Radius);
  std::erase_if(near, [&](std::int32_t i) { return points_.T(static_cast<std::size_t>(i)) == kMarkTolerance; });
  const std::int32_t count = GreedyCount(points_, near, GreedyRule{Radius, Radius, Radius, false, Nearness::kBox});
  return {count, GreedyCount(points_, NearPointsAmong(points_, near, Within),
                             GreedyRule{Within, Within, Within, false, Nearness::kBox})};
}

std::shared_ptr<PointList> PointList::BooleanXOR(const PointList& PLPolygon) {
  const std::int32_t np = PLPolygon.Count();
  std::vector<TerrainPoint> other(static_cast<std::size_t>(np) + 1);
  for (std::int32_t i = 1; i <= np; ++i) {
    TerrainPoint& p = other[static_cast<std::size_t>(i)];
    PLPolygon.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  std::vector<Segment> segs(1);
  // One pair of crossing variables serves every search: a collinear crossing leaves
  // the values of the previous one.
  double xi = 0;
  double yi = 0;

  // Clips the segment A-B of one list against the polygon of the other.
  auto clip = [&](const TerrainPoint& A, const TerrainPoint& B, bool a_in, bool b_in,
                  const PointList& against) {
    const std::int32_t nc = against.Count();
    if (a_in && b_in) {
      segs.push_back({A, B});
      return;
    }
    if (!against.GetIntersectingPoint(A.X, A.Y, B.X, B.Y, xi, yi)) return;
    const TerrainPoint I1{xi, yi, 0, 0};
    if (a_in) {
      segs.push_back({A, I1});
    } else if (b_in) {
      segs.push_back({I1, B});
    } else {
      // A segment that enters the polygon must leave it; one that only touches the
      // boundary once (or meets an open outline) has no piece inside and is skipped.
      std::int32_t idx1 = 0;
      against.GetIntersectingPoint(A.X, A.Y, B.X, B.Y, xi, yi, false, &idx1, nullptr, 2);
      if (idx1 >= nc) return;
      segs.push_back({I1, TerrainPoint{xi, yi, 0, 0}});
    }
  };

  const std::int32_t n = Count();
  auto inside_other = [&](const TerrainPoint& p) {
    return PLPolygon.FindPoint(p.X, p.Y, kGeomTolerance, 0) >= 1 ||
           PLPolygon.IsPointInside(p.X, p.Y);
  };
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const TerrainPoint A = points_[static_cast<std::size_t>(i)];
    const TerrainPoint B = points_[static_cast<std::size_t>(i) + 1];
    clip(A, B, inside_other(A), inside_other(B), PLPolygon);
  }
  for (std::int32_t i = 1; i <= np - 1; ++i) {
    const TerrainPoint& A = other[static_cast<std::size_t>(i)];
    const TerrainPoint& B = other[static_cast<std::size_t>(i) + 1];
    clip(A, B, IsPointInside(A.X, A.Y), IsPointInside(B.X, B.Y), *this);
  }
  return ChainSegments(segs, static_cast<std::int32_t>(segs.size()) - 1);
}

}  // namespace mdv::terrain
