// Points of a TIN within 1 mm of each other in plan, the ends of its vertical walls
// counted once: each end of a wall edge joins the first point kept at its plan position.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "terrain/analysis/footprints.h"
#include "terrain/analysis/near_pairs_p.h"
#include "terrain/model/status.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

std::int32_t PlanDuplicateBesideWalls(const TriangleMesh& tin, const CheckSpan* span) {
  std::optional<PercentSpan> progress;
  if (span != nullptr) progress.emplace(span->from, span->to, 3);
  const auto stopped = [&](std::int64_t done) { return progress && !progress->Report(done); };
  if (stopped(0)) return -1;
  // No two points of the table within 1 mm: none of those kept below are either. The
  // check of the whole table runs on the threads; the exact search, on one thread, runs
  // only for a TIN with such a pair (walls, or a duplicate to name).
  const std::vector<TerrainPoint>& table = tin.points();
  if (table.size() < 2 || !AnyPairNear(std::span<const TerrainPoint>(table).subspan(1), {}, 0.001)) return 0;
  if (stopped(1)) return -1;
  // The ends of every edge that stands straight up: its two corners at one plan
  // position, bit for bit, at different elevations.
  std::vector<std::array<double, 3>> ends;
  for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
    std::array<std::array<double, 3>, 3> v;
    tin.GetTriangle(t, v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0], v[2][1], v[2][2]);
    for (int k = 0; k < 3; ++k) {
      const auto& a = v[static_cast<std::size_t>(k)];
      const auto& b = v[static_cast<std::size_t>((k + 1) % 3)];
      if (a[0] == b[0] && a[1] == b[1] && a[2] != b[2]) {
        ends.push_back(a);
        ends.push_back(b);
      }
    }
  }
  const std::unique_ptr<PointList> points = tin.GetPointList();
  const std::int32_t n = points->Count();
  // Without walls the list is checked as it stands.
  std::vector<std::int32_t> from;  // the point of `points` each checked point is
  PointList* checked = points.get();
  PointList kept;
  if (!ends.empty()) {
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<std::pair<double, double>> places;
    places.reserve(ends.size());
    for (const auto& e : ends) places.emplace_back(e[0], e[1]);
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<char> taken(places.size(), 0);
    from.reserve(static_cast<std::size_t>(n) + 1);
    from.push_back(0);
    kept.Reserve(n);
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      points->GetPoint(i, x, y, z, t);
      const std::array<double, 3> p{x, y, z};
      if (std::binary_search(ends.begin(), ends.end(), p)) {
        const auto at = static_cast<std::size_t>(
            std::lower_bound(places.begin(), places.end(), std::pair{x, y}) - places.begin());
        if (taken[at] != 0) continue;
        taken[at] = 1;
      }
      kept.AddVertex(x, y, z, t);
      from.push_back(i);
    }
    checked = &kept;
  }
  if (stopped(2)) return -1;
  std::string found;
  if (checked->CheckForDuplicates(0.001, false, true, &found) < 1) return 0;
  std::int32_t first = 0;
  for (const char c : found) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
  }
  return from.empty() ? first : from[static_cast<std::size_t>(first)];
}

}  // namespace mdv::terrain
