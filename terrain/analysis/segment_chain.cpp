// Chaining segments from the first one (see segment_chain_p.h).

#include "terrain/analysis/segment_chain_p.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "terrain/model/geometry.h"

namespace mdv::terrain {

namespace {

// Below this many segments the scan is cheaper than the hash.
constexpr std::size_t kScanLimit = 24;

// The cell side is twice the 0.001 matching tolerance, so points that match lie in one cell or in
// neighbouring ones: X 0.0019 falls in cell 0 and X 0.0021 in cell 1. NaN fails the comparisons
// and returns false, as does a cell number too large to convert.
bool CellOf(const TerrainPoint& p, std::int64_t& cx, std::int64_t& cy) {
  const double fx = std::floor(p.X / 0.002), fy = std::floor(p.Y / 0.002);
  if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) return false;
  cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
  return true;
}

// Two cells may share a key. That costs extra comparisons but no wrong match, since ChainFromFirst
// tests a candidate with PointsEqual3D before taking it.
std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
  return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
}

}  // namespace

std::vector<TerrainPoint> ChainFromFirst(const std::vector<ChainSegment>& segments) {
  std::vector<TerrainPoint> out;
  std::vector<std::uint8_t> used;
  ChainFromFirst(segments, out, used);
  return out;
}

void ChainFromFirst(const std::vector<ChainSegment>& segments, std::vector<TerrainPoint>& out,
                    std::vector<std::uint8_t>& used) {
  out.clear();
  const std::size_t n = segments.size();
  if (n == 0) return;
  used.assign(n, 0);
  // Starts by plan cell of 0.002 (ascending segment numbers per cell); a start that
  // is not finite equals nothing and is left out.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
  const bool hashed = n > kScanLimit;
  if (hashed) {
    for (std::size_t s = 0; s < n; ++s) {
      std::int64_t cx = 0, cy = 0;
      if (CellOf(segments[s].start, cx, cy)) cells[Key(cx, cy)].push_back(s);
    }
  }
  std::size_t cur = 0;
  // A pass marks one more segment used, so the loop ends after at most n passes. Four segments
  // that close a square give five points, the last repeating the first within the tolerance.
  for (;;) {
    const TerrainPoint& A = segments[cur].start;
    const TerrainPoint& B = segments[cur].end;
    used[cur] = 1;
    out.push_back(A);
    std::size_t next = n;
    if (!hashed) {
      for (std::size_t s = 0; s < n; ++s) {
        if (!used[s] && PointsEqual3D(segments[s].start, B)) {
          next = s;
          break;
        }
      }
    } else {
      std::int64_t cx = 0, cy = 0;
      if (CellOf(B, cx, cy)) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          for (std::int64_t dx = -1; dx <= 1; ++dx) {
            auto it = cells.find(Key(cx + dx, cy + dy));
            if (it == cells.end()) continue;
            for (const std::size_t s : it->second) {
              // The lists ascend, so a number at or past the best match so far ends this cell.
              // With 7 found, a list of 3 and 9 tests 3 and stops at 9, which keeps the table
              // order of the plain scan.
              if (s >= next) break;
              if (!used[s] && PointsEqual3D(segments[s].start, B)) {
                next = s;
                break;
              }
            }
          }
        }
      }
    }
    if (next == n) {
      out.push_back(B);
      return;
    }
    cur = next;
  }
}

}  // namespace mdv::terrain
