/*
 * Implements the editing, lookup and measuring of a numbered point list kept in one table, whose
 * slot 0 is a placeholder, so that loops start at 1. Appends go through AddVertex or AppendPoints,
 * which also widen the stored bounds; edits that move, remove or reorder points drop the search
 * index instead, and FindPoint fills it again on demand. Property sets are matched to points by
 * number alone, so a removal has to shift both in step. Bags and index share one lazily made
 * block, and code that only reads or removes must cope with its absence.
 */
#include "terrain/model/point_list.h"

#include <algorithm>
#include <limits>
#include <span>

#include "base/error.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_index_p.h"

namespace mdv::terrain {

PointList::PointList() : points_(1) { ResetBounds(bounds_); }

PointList::PointList(BlockArena& arena, std::int32_t capacity)
    : points_(PointTable::Allocator(&arena)) {
  // The extra entry is for slot 0. Reserving before the resize lets that slot and the promised
  // points share one allocation; a negative capacity counts as 0.
  points_.reserve(static_cast<std::size_t>(std::max(capacity, 0)) + 1);
  points_.resize(1);
  ResetBounds(bounds_);
}

PointList::~PointList() = default;

// Defined here because the header only forward-declares PointIndex, and destroying the unique_ptr
// to it needs the complete type.
PointList::Rare::Rare() = default;
PointList::Rare::~Rare() = default;

// Reading must not create the bags, so a list without any answers from one shared empty bag.
const PropertyBag& PointList::props() const {
  static const PropertyBag kNone{KeyCompare::kIgnoreCase};
  return rare_ ? rare_->props : kNone;
}

PropertyBag& PointList::Props() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return rare_->props;
}

// With no index made yet there is nothing to drop: the first FindPoint starts from the points as
// they are then.
void PointList::InvalidateIndex() {
  if (rare_ && rare_->index) rare_->index->Invalidate();
}

bool PointList::InsertVertex(double X, double Y, double MinRadius, double zMean) {
  const std::int32_t n = Count();
  // On an empty list these limits stay crossed, so an ordinary X is below 1e30 and the point goes
  // in by the front branch.
  double min_x = 1e30;
  double max_x = -1e30;
  for (std::int32_t i = 1; i <= n; ++i) {
    min_x = std::min(min_x, points_.Xyz(static_cast<std::size_t>(i)).X);
    max_x = std::max(max_x, points_.Xyz(static_cast<std::size_t>(i)).X);
  }
  // Tested before any branch changes the table, so the error leaves the list as it was.
  if (n == std::numeric_limits<std::int32_t>::max()) throw base::Error(base::kErrOverflow);
  if (X < min_x) {
    points_.Insert(1, TerrainPoint{X, Y, zMean, 0});
    InvalidateIndex();
    return true;
  }
  if (X > max_x) {
    points_.push_back(TerrainPoint{X, Y, zMean, 0});  // an append: the index catches up
    return true;
  }

  // The segment whose perpendicular foot lies on it and is nearest; ties keep the first.
  std::int32_t best = 0;
  // MinRadius is the starting record and the test below is strict, so a foot exactly MinRadius
  // away is refused.
  double best_distance = MinRadius;
  const TerrainPoint P{X, Y, 0, 0};
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const TerrainPoint A = points_[static_cast<std::size_t>(i)];
    const TerrainPoint B = points_[static_cast<std::size_t>(i) + 1];
    const TerrainPoint F = ProjectPointOnLine(A, B, P);
    if (PointOnSegment(A.X, A.Y, B.X, B.Y, F.X, F.Y) != 2) continue;
    const double d = Distance2D(X, Y, F.X, F.Y);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  if (best == 0) {
    LastErrorCode = ecGeneralFailure;
    return false;
  }
  // The new point goes into the slot of the segment's end point. With best = 3 it becomes point 4,
  // the old point 4 becomes point 5, and both then carry the same T.
  const auto at = static_cast<std::size_t>(best) + 1;
  points_.Insert(at, TerrainPoint{X, Y, zMean, points_.T(at)});
  InvalidateIndex();
  return true;
}

bool PointList::MergePointList(const PointList& Plist) {
  if (Plist.Model != Model) {
    LastErrorCode = ecWrongFormat;
    return false;
  }
  // The count is taken once, so merging a list into itself doubles it; each point is
  // copied out before AddVertex may move the table.
  const std::int32_t n = Plist.Count();
  // A T other than 0 travels along unchanged: merging a three-point list tagged 1, 2, 3 into
  // itself gives points 4 to 6 the tags 1, 2, 3 again.
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint p = Plist.points_[static_cast<std::size_t>(i)];
    AddVertex(p.X, p.Y, p.Z, p.T);
  }
  UpdateBounds();
  return true;
}

base::Variant PointList::PointProperty(std::int32_t Index, const std::string& key) const {
  return props().ElementProperty(Index, key);
}

base::Variant PointList::ClassProperty(const std::string& key) const {
  return props().ClassProperty(key);
}

void PointList::PointProperty(std::int32_t Index, const std::string& key,
                              const base::Variant& value) {
  // An index that stores nothing makes no bags either.
  if (Index <= 0 && !rare_) return;
  Props().SetElementProperty(Index, key, value);
}

void PointList::ClassProperty(const std::string& key, const base::Variant& value) {
  Props().SetClassProperty(key, value);
}

void PointList::RemoveProperty(std::int32_t Index, std::size_t k) {
  // Without bags there is no entry to remove, and calling Props() would create them for nothing.
  if (rare_) Props().RemoveEntry(Index, k);
}

void PointList::Translate(double X, double Y, double z) {
  for (std::size_t i = 1; i < points_.size(); ++i) {
    PointXyz& p = points_.Xyz(i);
    p.X = p.X + X;
    p.Y = p.Y + Y;
    p.Z = p.Z + z;
  }
  InvalidateIndex();
  UpdateBounds();
}

// The coordinates stay the same, so the bounds still hold, but FindPoint promises the first match
// in list order, and that order has just changed.
void PointList::InvertArray() {
  points_.Reverse(1);
  InvalidateIndex();
}

// Takes each point i with the next two and compares the directions from i to both. For the last
// pair the third point wraps round to point 1: with n = 5 the final triple is 4, 5, 1. A result of
// 0 or less counts as a right turn.
bool PointList::IsCCWPoly() const {
  const std::int32_t n = Count();
  std::int64_t left = 0;
  std::int64_t right = 0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    const std::int32_t j = i + 1;
    const std::int32_t k = j == n ? 1 : i + 2;
    const PointXyz& pi = points_.Xyz(static_cast<std::size_t>(i));
    const PointXyz& pj = points_.Xyz(static_cast<std::size_t>(j));
    const PointXyz& pk = points_.Xyz(static_cast<std::size_t>(k));
    const std::int32_t t = TurnDirection(pj.X - pi.X, pj.Y - pi.Y, pk.X - pi.X, pk.Y - pi.Y);
    if (t > 0) {
      ++left;
    } else {
      ++right;
    }
  }
  return left >= right;
}

// The bounds of the copy grow from its points, so they can be tighter than the bounds here if
// points were removed or changed since the last UpdateBounds. The index is not copied; the new
// list makes its own when searched.
std::shared_ptr<PointList> PointList::Clone() const {
  auto copy = std::make_shared<PointList>();
  copy->points_.reserve(points_.size());
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const TerrainPoint p = points_[i];
    copy->AddVertex(p.X, p.Y, p.Z, p.T);
  }
  copy->Model = Model;
  if (rare_) copy->Props() = rare_->props;
  return copy;
}

// Flagged property sets go first. RemovePoints relies on this: it only flags sets, and they line
// up with the moved points again once this has run.
void PointList::UpdateBounds() {
  if (rare_) rare_->props.RemoveDeletedSets();
  ResetBounds(bounds_);
  for (std::size_t i = 1; i < points_.size(); ++i) ExtendBounds(bounds_, points_[i]);
}

void PointList::RemovePoint(std::int32_t Index) {
  if (Index < 1 || Index > Count()) return;
  points_.Erase(static_cast<std::size_t>(Index));
  InvalidateIndex();
  if (rare_) rare_->props.RemoveSet(Index);
}

// Compacts in place: r reads, kept is the next slot to fill. Removing 2 from four points moves 3
// to slot 2 and 4 to slot 3, leaves kept at 4, and the resize to 4 entries gives a Count of 3.
void PointList::RemovePoints(std::span<const std::int32_t> ascending) {
  std::size_t k = 0;
  std::size_t kept = 1;
  bool removed = false;
  for (std::size_t r = 1; r < points_.size(); ++r) {
    while (k < ascending.size() && ascending[k] < static_cast<std::int32_t>(r)) ++k;
    // k stays on the match and is passed at the next r, so a number listed twice removes one point
    // only.
    if (k < ascending.size() && ascending[k] == static_cast<std::int32_t>(r)) {
      if (rare_) rare_->props.SetDeleted(static_cast<std::int32_t>(r), 1);
      removed = true;
      continue;
    }
    if (kept != r) points_.Set(kept, points_[r]);
    ++kept;
  }
  if (!removed) return;
  points_.resize(kept);
  InvalidateIndex();
  UpdateBounds();
}

// Compacts like RemovePoints, but notes the numbers actually removed, because the property sets
// are taken out directly afterwards rather than flagged for UpdateBounds.
void PointList::ErasePoints(std::span<const std::int32_t> ascending) {
  std::vector<std::int32_t> removed;
  std::size_t k = 0;
  std::size_t kept = 1;
  for (std::size_t r = 1; r < points_.size(); ++r) {
    const auto index = static_cast<std::int32_t>(r);
    while (k < ascending.size() && ascending[k] < index) ++k;
    if (k < ascending.size() && ascending[k] == index) {
      removed.push_back(index);
      continue;
    }
    if (kept != r) points_.Set(kept, points_[r]);
    ++kept;
  }
  if (removed.empty()) return;
  points_.resize(kept);
  InvalidateIndex();
  // Property sets are rare on these lists: they go one by one, the last first.
  if (props().SetCount() == 0) return;
  // A nonzero set count means the bags exist, so rare_ is not null here. Going backwards keeps the
  // remaining numbers valid: with 2 and 5 removed, dropping set 2 first would turn set 5 into set
  // 4.
  for (std::size_t j = removed.size(); j-- > 0;) rare_->props.RemoveSet(removed[j]);
}

// Although const, this creates the shared block and the index on first use, and the search updates
// the index, so calls on one list must not overlap across threads.
std::int32_t PointList::FindPoint(double X, double Y, double Tolerance, double z) const {
  if (!rare_) rare_ = std::make_unique<Rare>();
  if (!rare_->index) rare_->index = std::make_unique<PointIndex>();
  return rare_->index->Find(points_, X, Y, Tolerance, z);
}

void PointList::AddVertex(double X, double Y, double z, double t) {
  const std::int32_t n = Count();
  if (n == std::numeric_limits<std::int32_t>::max()) throw base::Error(base::kErrOverflow);
  if (t == 0) {
    points_.PushIndexed(X, Y, z);
  } else {
    points_.push_back(TerrainPoint{X, Y, z, t});  // a T of its own makes the T table
  }
  ExtendBounds(bounds_, TerrainPoint{X, Y, z, 0});
}

void PointList::AppendPoints(std::span<const std::array<double, 3>> xyz) {
  const auto room = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - Count());
  // The whole batch is checked up front, so an overflow appends none of it.
  if (xyz.size() > room) throw base::Error(base::kErrOverflow);
  // Doubling keeps a run of small batches linear.
  if (points_.capacity() - points_.size() < xyz.size()) {
    // With a capacity of 100 and 90 entries, a batch of 20 reserves 200, while a batch of 150
    // reserves the 240 it needs.
    points_.reserve(std::max(points_.size() + xyz.size(), 2 * points_.capacity()));
  }
  for (const auto& e : xyz) {
    points_.PushIndexed(e[0], e[1], e[2]);
    ExtendBounds(bounds_, TerrainPoint{e[0], e[1], e[2], 0});
  }
}

void PointList::Reserve(std::int32_t more) {
  if (more <= 0) return;
  // size() already includes slot 0, so want counts table entries, not points.
  const std::size_t want = points_.size() + static_cast<std::size_t>(more);
  if (want <= points_.capacity()) return;
  points_.reserve(want);
  // The room is for points about to come: mapped at once, not a page a point, and on
  // the threads (a command's copy of ten million points: 240 MB of fresh pages).
  PopulateOnThreads(points_.XyzData(), want * sizeof(PointXyz), TriangulationThreads(), [] { return true; });
}

void PointList::ChangePoint(std::int32_t idx, std::optional<double> X, std::optional<double> Y,
                            std::optional<double> z, std::optional<double> t) {
  const std::int32_t n = Count();
  if (idx < 1 || idx > n) return;
  PointXyz& p = points_.Xyz(static_cast<std::size_t>(idx));
  if (X) p.X = *X;
  if (Y) p.Y = *Y;
  if (z) p.Z = *z;
  if (t) points_.SetT(static_cast<std::size_t>(idx), *t);
  // A new Z or T alone keeps the index, whose cells are laid out by X and Y.
  bool moved = X.has_value() || Y.has_value();
  if (IsClosed()) {
    // Keep the ring closed: the first and the last point are one vertex.
    if (idx == 1) {
      const TerrainPoint first = points_[1];
      // The partner takes the coordinates but its own number as T: in a ring of 5, giving point 1
      // a T of 7 still leaves point 5 with T = 5.
      points_.Set(static_cast<std::size_t>(n), {first.X, first.Y, first.Z, static_cast<double>(n)});
      moved = true;
    } else if (idx == n) {
      const TerrainPoint last = points_[static_cast<std::size_t>(n)];
      points_.Set(1, {last.X, last.Y, last.Z, 1});
      moved = true;
    }
  }
  if (moved) InvalidateIndex();
}

void PointList::GetExtents(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                           double& zmax) const {
  xmin = bounds_.Min.X;
  ymin = bounds_.Min.Y;
  zmin = bounds_.Min.Z;
  xmax = bounds_.Max.X;
  ymax = bounds_.Max.Y;
  zmax = bounds_.Max.Z;
}

void PointList::GetPoint(std::int32_t idx, double& X, double& Y, double& z) const {
  if (idx < 1 || idx > Count()) return;
  const PointXyz& p = points_.Xyz(static_cast<std::size_t>(idx));
  X = p.X;
  Y = p.Y;
  z = p.Z;
}

void PointList::GetPoint(std::int32_t idx, double& X, double& Y, double& z, double& t) const {
  if (idx < 1 || idx > Count()) return;
  const PointXyz& p = points_.Xyz(static_cast<std::size_t>(idx));
  X = p.X;
  Y = p.Y;
  z = p.Z;
  t = points_.T(static_cast<std::size_t>(idx));
}

double PointList::Length() const {
  const std::int32_t n = Count();
  double sum = 0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    sum = sum + PointDistance2D(points_[static_cast<std::size_t>(i)],
                                points_[static_cast<std::size_t>(i) + 1]);
  }
  // Where the last point already repeats the first, this adds 0. A tdPolygon is left out and
  // depends on that repeated point for its full perimeter.
  if (n > 0 && (Model == csHull || Model == csHole)) {
    sum = sum + PointDistance2D(points_[1], points_[static_cast<std::size_t>(n)]);
  }
  return sum;
}

// Uses the same closing rule as Length, so the two differ only by the height differences along the
// segments.
double PointList::Length3D() const {
  const std::int32_t n = Count();
  double sum = 0;
  for (std::int32_t i = 1; i <= n - 1; ++i) {
    sum = sum + PointDistance3D(points_[static_cast<std::size_t>(i)],
                                points_[static_cast<std::size_t>(i) + 1]);
  }
  if (n > 0 && (Model == csHull || Model == csHole)) {
    sum = sum + PointDistance3D(points_[1], points_[static_cast<std::size_t>(n)]);
  }
  return sum;
}

}  // namespace mdv::terrain
