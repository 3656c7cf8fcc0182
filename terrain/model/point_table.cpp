/*
 * Edits a point table in place while keeping the coordinate buffer and the optional T table the
 * same length. An edit that would separate a point from its index first calls MakeTTable, so the
 * old indexes are written down as T's before anything moves. Clear and Assign drop the T table;
 * Assign's push_back makes a new one only if some T differs from its index.
 */
#include "terrain/model/point_table.h"

#include <algorithm>

namespace mdv::terrain {

void PointTable::MakeTTable() {
  auto t = std::make_unique<std::vector<double>>();
  // Matches the coordinate buffer's capacity, so appends within it reallocate neither vector.
  t->reserve(xyz_.capacity());
  for (std::size_t i = 0; i < xyz_.size(); ++i) t->push_back(static_cast<double>(i));
  t_ = std::move(t);
}

void PointTable::Insert(std::size_t i, const TerrainPoint& p) {
  if (i >= xyz_.size()) {
    push_back(p);
    return;
  }
  // The points from i on keep their T's at new indexes.
  if (!t_) MakeTTable();
  xyz_.insert(xyz_.begin() + static_cast<std::ptrdiff_t>(i), PointXyz{p.X, p.Y, p.Z});
  t_->insert(t_->begin() + static_cast<std::ptrdiff_t>(i), p.T);
}

void PointTable::Erase(std::size_t i) {
  // Erasing the last point shifts nothing, so it needs no table.
  if (i + 1 < xyz_.size() && !t_) MakeTTable();  // later points keep their T's
  xyz_.erase(xyz_.begin() + static_cast<std::ptrdiff_t>(i));
  if (t_) t_->erase(t_->begin() + static_cast<std::ptrdiff_t>(i));
}

void PointTable::Reverse(std::size_t first) {
  if (first + 1 >= xyz_.size()) return;
  if (!t_) MakeTTable();
  std::reverse(xyz_.begin() + static_cast<std::ptrdiff_t>(first), xyz_.end());
  std::reverse(t_->begin() + static_cast<std::ptrdiff_t>(first), t_->end());
}

void PointTable::ResizeWithTs(std::size_t n) {
  // Zero points past the old end hold T = 0, no index of theirs.
  if (!t_) MakeTTable();
  xyz_.resize(n);
  t_->resize(n, 0.0);
}

void PointTable::Clear() {
  // Also gives an empty table its slot 0.
  xyz_.resize(1);
  xyz_[0] = PointXyz{};
  t_.reset();
}

std::vector<TerrainPoint> PointTable::ToVector() const {
  std::vector<TerrainPoint> out;
  out.reserve(xyz_.size());
  for (std::size_t i = 0; i < xyz_.size(); ++i) out.push_back((*this)[i]);
  return out;
}

void PointTable::Assign(const std::vector<TerrainPoint>& points) {
  xyz_.clear();
  t_.reset();
  xyz_.reserve(points.size());
  for (const TerrainPoint& p : points) push_back(p);
}

}  // namespace mdv::terrain
