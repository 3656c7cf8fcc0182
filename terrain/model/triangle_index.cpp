#include "terrain/model/triangle_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// Plan box of a triangle grown by the reach of its point tests; false when a corner
// is not finite.
bool GrownBox(const MeshTriangle& t, double& lo_x, double& lo_y, double& hi_x, double& hi_y) {
  const double xs[3] = {t.V1.X, t.V2.X, t.V3.X};
  const double ys[3] = {t.V1.Y, t.V2.Y, t.V3.Y};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) return false;
  }
  lo_x = std::min({xs[0], xs[1], xs[2]});
  hi_x = std::max({xs[0], xs[1], xs[2]});
  lo_y = std::min({ys[0], ys[1], ys[2]});
  hi_y = std::max({ys[0], ys[1], ys[2]});
  // 0.001 around the corners (the vertex test), plus four times the widest edge lens
  // (an edge of length L bulges at most L x tan(0.0005) / 2 from its line; L is at
  // most width + height).
  const double reach = 0.002 + 0.001 * ((hi_x - lo_x) + (hi_y - lo_y));
  lo_x -= reach;
  hi_x += reach;
  lo_y -= reach;
  hi_y += reach;
  return std::isfinite(lo_x) && std::isfinite(hi_x) && std::isfinite(lo_y) && std::isfinite(hi_y);
}

}  // namespace

bool TriangleIndex::Reach(const MeshTriangleReader& tris, double& x0, double& y0, double& x1,
                          double& y1) {
  // An empty extent when there are no triangles: every position lies outside it.
  x0 = y0 = std::numeric_limits<double>::infinity();
  x1 = y1 = -std::numeric_limits<double>::infinity();
  for (std::size_t t = 1; t < tris.size(); ++t) {
    double lx, ly, hx, hy;
    if (!GrownBox(tris[t], lx, ly, hx, hy)) return false;
    x0 = std::min(x0, lx), y0 = std::min(y0, ly);
    x1 = std::max(x1, hx), y1 = std::max(y1, hy);
  }
  return true;
}

TriangleIndex::TriangleIndex(const MeshTriangleReader& tris) {
  const std::size_t n = tris.size() > 0 ? tris.size() - 1 : 0;

  // Extent of all grown boxes.
  double ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;
  std::size_t finite = 0;
  for (std::size_t t = 1; t <= n; ++t) {
    double x0, y0, x1, y1;
    if (!GrownBox(tris[t], x0, y0, x1, y1)) continue;
    if (finite == 0) {
      ex0 = x0, ey0 = y0, ex1 = x1, ey1 = y1;
    } else {
      ex0 = std::min(ex0, x0), ey0 = std::min(ey0, y0);
      ex1 = std::max(ex1, x1), ey1 = std::max(ey1, y1);
    }
    ++finite;
  }

  if (finite > 0) {
    const double w = ex1 - ex0;
    const double h = ey1 - ey0;
    // About one cell per triangle, square cells, at most 4M cells.
    const double cells = std::min<double>(static_cast<double>(finite), 4.0e6);
    double fx = std::sqrt(cells * w / h);
    if (!std::isfinite(fx)) fx = 1;
    nx_ = static_cast<std::int32_t>(std::clamp(fx, 1.0, 65536.0));
    ny_ = static_cast<std::int32_t>(std::clamp(cells / nx_, 1.0, 65536.0));
    min_x_ = ex0;
    min_y_ = ey0;
    inv_w_ = nx_ / w;
    inv_h_ = ny_ / h;
    if (!std::isfinite(inv_w_) || !std::isfinite(inv_h_)) {
      // An extent too wide for doubles: one cell holds everything.
      nx_ = ny_ = 1;
      inv_w_ = inv_h_ = 0;
    }
  }

  const std::size_t ncells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
  start_.assign(ncells + 1, 0);

  // Pass 1: count per cell; the short list is filled in ascending order on the way.
  // Each filed triangle's cell range is kept packed (first column and row, then the
  // extra columns and rows, 16 bits each), so that pass 2 need not work its box out
  // again; kWide marks the short list's.
  constexpr std::uint64_t kWide = ~std::uint64_t{0};
  std::vector<std::uint64_t> cover(n + 1, kWide);
  for (std::size_t t = 1; t <= n; ++t) {
    double x0, y0, x1, y1;
    if (nx_ == 0 || !GrownBox(tris[t], x0, y0, x1, y1)) {
      wide_.push_back(static_cast<std::int32_t>(t));
      continue;
    }
    const std::int32_t cx0 = CellX(x0), cx1 = CellX(x1), cy0 = CellY(y0), cy1 = CellY(y1);
    const std::int64_t covered = static_cast<std::int64_t>(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (covered > kMaxCellsPerTriangle) {
      wide_.push_back(static_cast<std::int32_t>(t));
      continue;
    }
    // Columns and rows below 65536, and at most kMaxCellsPerTriangle of them a side.
    cover[t] = static_cast<std::uint64_t>(cx0) | static_cast<std::uint64_t>(cy0) << 16 |
               static_cast<std::uint64_t>(cx1 - cx0) << 32 | static_cast<std::uint64_t>(cy1 - cy0) << 48;
    for (std::int32_t cy = cy0; cy <= cy1; ++cy) {
      for (std::int32_t cx = cx0; cx <= cx1; ++cx) {
        ++start_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) +
                 static_cast<std::size_t>(cx) + 1];
      }
    }
  }
  for (std::size_t c = 1; c <= ncells; ++c) start_[c] += start_[c - 1];
  members_.resize(static_cast<std::size_t>(start_[ncells]));

  // Pass 2: fill in ascending triangle order.
  std::vector<std::int64_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t t = 1; t <= n; ++t) {
    const std::uint64_t k = cover[t];
    if (k == kWide) continue;
    const auto cx0 = static_cast<std::size_t>(k & 0xFFFF), cy0 = static_cast<std::size_t>((k >> 16) & 0xFFFF);
    const auto cx1 = cx0 + static_cast<std::size_t>((k >> 32) & 0xFFFF);
    const auto cy1 = cy0 + static_cast<std::size_t>(k >> 48);
    for (std::size_t cy = cy0; cy <= cy1; ++cy) {
      for (std::size_t cx = cx0; cx <= cx1; ++cx) {
        members_[static_cast<std::size_t>(fill[cy * static_cast<std::size_t>(nx_) + cx]++)] =
            static_cast<std::int32_t>(t);
      }
    }
  }
}

}  // namespace mdv::terrain
