// The triangle table of TriangleMesh in its two forms (see MeshTriangleTable).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// Bit for bit: -0 and +0 differ, a NaN equals its own copy.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SamePlace(const TerrainPoint& a, const TerrainPoint& b) {
  return SameBits(a.X, b.X) && SameBits(a.Y, b.Y) && SameBits(a.Z, b.Z);
}

}  // namespace

std::int32_t MeshTriangleTable::Named(const TerrainPoint& v) const {
  if (!(v.T >= 0 && v.T < static_cast<double>(points_.size()))) return -1;
  const auto k = static_cast<std::int32_t>(v.T);
  if (!SameBits(static_cast<double>(k), v.T)) return -1;
  return SamePlace(points_[static_cast<std::size_t>(k)], v) ? k : -1;
}

bool MeshTriangleTable::Compacted(const MeshTriangle& t, CompactTriangle& c) const {
  c = CompactTriangle{Named(t.V1), Named(t.V2), Named(t.V3), t.Color};
  return c.I1 >= 0 && c.I2 >= 0 && c.I3 >= 0;
}

void MeshTriangleTable::expand() {
  if (expanded_) return;
  std::vector<MeshTriangle> records(compact_.size());
  const MeshTriangleReader read = reader();
  for (std::size_t i = 1; i < records.size(); ++i) records[i] = read[i];
  records_ = std::move(records);
  TriangleBuffer().swap(compact_);
  DropMarks();
  expanded_ = true;
}

void MeshTriangleTable::FitMarks() {
  if (!groups_.empty()) groups_.resize(compact_.size(), 0);
  if (!selected_.empty()) selected_.resize(compact_.size(), 0);
}

void MeshTriangleTable::DropMarks() {
  std::vector<std::int32_t>().swap(groups_);
  std::vector<std::uint8_t>().swap(selected_);
}

void MeshTriangleTable::MarkGroup(std::size_t i, std::int32_t v) {
  if (groups_.empty()) {
    if (v == 0) return;
    groups_.assign(compact_.size(), 0);
  }
  groups_[i] = v;
}

void MeshTriangleTable::MarkSelected(std::size_t i, bool v) {
  if (selected_.empty()) {
    if (!v) return;
    selected_.assign(compact_.size(), 0);
  }
  selected_[i] = v ? 1 : 0;
}

void MeshTriangleTable::push_back(const MeshTriangle& t) {
  Touch();
  CompactTriangle c;
  if (!expanded_ && Compacted(t, c)) {
    compact_.push_back(c);
    FitMarks();
    MarkGroup(compact_.size() - 1, t.Group);
    MarkSelected(compact_.size() - 1, t.Selected);
    return;
  }
  expand();
  records_.push_back(t);
}

void MeshTriangleTable::Append(TriangleBuffer&& triangles) {
  Touch();
  if (triangles.size() <= 1) return;
  if (count() == 0) {
    // No triangles yet: nothing stands in the way of the compact form.
    std::vector<MeshTriangle>().swap(records_);
    expanded_ = false;
    DropMarks();
    compact_ = std::move(triangles);
    compact_[0] = CompactTriangle{};
    // A triangulation hands over its working room, three entries a record of its
    // sweep: only the table stays held.
    compact_.shrink_to_fit();
    return;
  }
  if (!expanded_) {
    compact_.append(std::span<const CompactTriangle>(triangles).subspan(1));
    FitMarks();
    return;
  }
  for (std::size_t k = 1; k < triangles.size(); ++k) {
    const CompactTriangle& c = triangles[k];
    records_.push_back(MeshTriangle{Copy(c.I1), Copy(c.I2), Copy(c.I3), c.Color});
  }
}

void MeshTriangleTable::resize(std::int32_t n) {
  Touch();
  const std::size_t size = static_cast<std::size_t>(std::max(n, 0)) + 1;
  if (size == 1) {
    // No triangles: nothing stands in the way of the compact form.
    std::vector<MeshTriangle>().swap(records_);
    compact_.resize(1);
    DropMarks();
    expanded_ = false;
    return;
  }
  // New triangles are all zero: compact only while slot 0 is the zero point.
  if (!expanded_ && size > compact_.size() && Named(TerrainPoint{}) != 0) expand();
  if (expanded_) {
    records_.resize(size);
  } else {
    compact_.resize(size);
    FitMarks();
  }
}

void MeshTriangleTable::reserve(std::size_t n) {
  if (expanded_) {
    records_.reserve(n);
  } else {
    compact_.reserve(n);
  }
}

void MeshTriangleTable::erase(std::int32_t i) {
  if (i < 1 || i > count()) return;
  Touch();
  if (expanded_) {
    records_.erase(records_.begin() + i);
  } else {
    compact_.erase(static_cast<std::size_t>(i));
    if (!groups_.empty()) groups_.erase(groups_.begin() + i);
    if (!selected_.empty()) selected_.erase(selected_.begin() + i);
  }
}

void MeshTriangleTable::erase_marked(const std::vector<bool>& drop) {
  Touch();
  auto compact = [&drop](auto& table) {
    std::size_t out = 1;
    for (std::size_t i = 1; i < table.size(); ++i) {
      if (i < drop.size() && drop[i]) continue;
      if (out != i) table[out] = table[i];
      ++out;
    }
    table.resize(out);
  };
  if (expanded_) {
    compact(records_);
  } else {
    compact(compact_);
    if (!groups_.empty()) compact(groups_);
    if (!selected_.empty()) compact(selected_);
  }
}

void MeshTriangleTable::SetColor(std::size_t i, std::int32_t v) {
  TouchFields();
  (expanded_ ? records_[i].Color : compact_[i].Color) = v;
}

void MeshTriangleTable::SetColors(const std::function<std::int32_t(std::size_t)>& colour) {
  TouchFields();
  const auto n = static_cast<std::int64_t>(size()) - 1;
  // Runs of 64K triangles (the threads' least chunk), the calling thread reporting after
  // each of its own and once at the end, so that Esc is read whatever the threads took.
  const std::int64_t kRun = std::max<std::int64_t>(1, LeastChunk());
  const auto runs = static_cast<std::int32_t>((n + kRun - 1) / kRun);
  const bool report = n >= kQuietItems;
  std::atomic<std::int64_t> done{0};
  RunChunksReporting(
      runs, TriangulationThreads(),
      [&](std::int32_t r) {
        const std::int64_t lo = r * kRun + 1, hi = std::min(n, lo + kRun - 1);
        for (std::int64_t i = lo; i <= hi; ++i) {
          const auto at = static_cast<std::size_t>(i);
          (expanded_ ? records_[at].Color : compact_[at].Color) = colour(at);
        }
        done.fetch_add(hi - lo + 1, std::memory_order_relaxed);
      },
      [&] {
        if (report) ReportQuietly(static_cast<double>(done.load(std::memory_order_relaxed)) / static_cast<double>(n));
        return true;
      });
  if (report) ReportQuietly(1);
}

void MeshTriangleTable::SetGroup(std::size_t i, std::int32_t v) {
  TouchFields();
  if (expanded_) {
    records_[i].Group = v;
  } else {
    MarkGroup(i, v);
  }
}

void MeshTriangleTable::SetSelected(std::size_t i, bool v) {
  TouchFields();
  if (expanded_) {
    records_[i].Selected = v;
  } else {
    MarkSelected(i, v);
  }
}

void MeshTriangleTable::ClearSelection() {
  TouchFields();
  if (expanded_) {
    for (MeshTriangle& t : records_) t.Selected = false;
  } else {
    std::vector<std::uint8_t>().swap(selected_);
  }
}

void MeshTriangleTable::SwapEnds(std::size_t i) {
  Touch();
  if (expanded_) {
    std::swap(records_[i].V1, records_[i].V3);
  } else {
    std::swap(compact_[i].I1, compact_[i].I3);
  }
}

std::vector<MeshTriangle>& MeshTriangleTable::records() {
  Touch();
  expand();
  return records_;
}

std::vector<TerrainPoint>& MeshTriangleTable::EditPoints() {
  ++revision_;
  if (count() > 0) expand();
  return points_;
}

void MeshTriangleTable::ReplacePoints(std::vector<TerrainPoint>&& points) {
  ++revision_;
  if (points.empty()) points.resize(1);
  if (!expanded_) {
    for (std::size_t t = 1; t < compact_.size(); ++t) {
      const CompactTriangle& c = compact_[t];
      for (const std::int32_t k : {c.I1, c.I2, c.I3}) {
        const auto at = static_cast<std::size_t>(k);
        if (at >= points.size() || !SamePlace(points[at], points_[at])) {
          expand();
          break;
        }
      }
      if (expanded_) break;
    }
  }
  points_ = std::move(points);
}

void MeshTriangleTable::ChangePoint(std::size_t index, const TerrainPoint& p) {
  Touch();
  points_[index] = p;
  // A compact vertex is its point: exactly the vertices whose T is index follow.
  if (!expanded_) return;
  const double t = static_cast<double>(index);
  for (std::size_t k = 1; k < records_.size(); ++k) {
    MeshTriangle& tri = records_[k];
    if (tri.V1.T == t) tri.V1 = p;
    if (tri.V2.T == t) tri.V2 = p;
    if (tri.V3.T == t) tri.V3 = p;
  }
}

void MeshTriangleTable::Translate(double x, double y, double z) {
  Touch();
  for (std::size_t i = 1; i < points_.size(); ++i) {
    points_[i].X += x;
    points_[i].Y += y;
    points_[i].Z += z;
  }
  // A compact vertex reads its moved point already; vertex 0 names no moved point.
  if (!expanded_) return;
  const auto n = static_cast<std::int32_t>(points_.size()) - 1;
  auto recopy = [&](TerrainPoint& v) {
    if (!(v.T >= -2147483648.5 && v.T < 2147483647.5)) return;
    const std::int32_t k = base::CLng(v.T);
    if (k < 1 || k > n) return;
    v = points_[static_cast<std::size_t>(k)];
    v.T = k;
  };
  for (std::size_t t = 1; t < records_.size(); ++t) {
    recopy(records_[t].V1);
    recopy(records_[t].V2);
    recopy(records_[t].V3);
  }
}

void MeshTriangleTable::Renumber(const std::vector<std::int32_t>& numbers,
                                 std::vector<TerrainPoint>&& points, bool copies) {
  const std::size_t n = size() - 1;
  if (copies && !expanded_) {
    // A pending edge list is not built for the change: it remembers what each new
    // number was.
    TouchFields();
    if (edges_.pending && !numbers.empty()) {
      std::vector<std::int32_t> old(points.size(), 0);
      const auto was = [&](std::int32_t k) {
        return edges_.old_numbers.empty() ? k : edges_.old_numbers[static_cast<std::size_t>(k)];
      };
      for (std::size_t t = 1; t <= n; ++t) {
        const std::int32_t* m = numbers.data() + 3 * (t - 1);
        old[static_cast<std::size_t>(m[0])] = was(compact_[t].I1);
        old[static_cast<std::size_t>(m[1])] = was(compact_[t].I2);
        old[static_cast<std::size_t>(m[2])] = was(compact_[t].I3);
      }
      edges_.old_numbers = std::move(old);
    }
    // No numbers: every corner keeps its own.
    for (std::size_t t = 1; t <= n && !numbers.empty(); ++t) {
      const std::int32_t* m = numbers.data() + 3 * (t - 1);
      compact_[t].I1 = m[0];
      compact_[t].I2 = m[1];
      compact_[t].I3 = m[2];
    }
    points_ = std::move(points);
    return;
  }
  Touch();
  // Every corner takes the point it now names: a vertex merged into a nearby point
  // moves onto it, so the table is what a save and an open give back.
  TriangleBuffer compact(n + 1);
  for (std::size_t t = 1; t <= n; ++t) {
    const std::int32_t* m = numbers.data() + 3 * (t - 1);
    compact[t] = CompactTriangle{m[0], m[1], m[2], expanded_ ? records_[t].Color : compact_[t].Color};
  }
  compact_ = std::move(compact);
  if (expanded_) {
    // The records' groups and selection go beside the table, where any is held.
    for (std::size_t t = 1; t <= n; ++t) {
      MarkGroup(t, records_[t].Group);
      MarkSelected(t, records_[t].Selected);
    }
  }
  std::vector<MeshTriangle>().swap(records_);
  expanded_ = false;
  points_ = std::move(points);
}

void MeshTriangleTable::NumberPoints() {
  // The corners keep their numbers: a pending edge list stays so.
  TouchFields();
  points_[0] = TerrainPoint{};
  for (std::size_t i = 1; i < points_.size(); ++i) points_[i].T = static_cast<double>(i);
}

void MeshTriangleTable::Assign(std::vector<TerrainPoint>&& points, TriangleBuffer&& triangles,
                               std::vector<std::int32_t>&& groups) {
  Touch();
  points_ = std::move(points);
  if (points_.empty()) points_.resize(1);
  compact_ = std::move(triangles);
  if (compact_.empty()) compact_.resize(1);
  compact_.shrink_to_fit();
  DropMarks();
  groups_ = std::move(groups);
  FitMarks();
  std::vector<MeshTriangle>().swap(records_);
  expanded_ = false;
}

}  // namespace mdv::terrain
