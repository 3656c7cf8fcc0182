#pragma once
// The mesher benchmarks' domain: random points inside a square hull, the same for ours
// and the peer, in this process and in a fresh one.

#include <cstdint>
#include <random>
#include <vector>

#include "bench/cgal_yardstick.h"

namespace mdv::bench {

inline constexpr double kMesherSide = 1000;

inline std::vector<PeerPoint> MesherPoints(std::int32_t n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(1, kMesherSide - 1);
  std::vector<PeerPoint> pts(static_cast<std::size_t>(n));
  for (auto& p : pts) p = {u(rng), u(rng)};
  return pts;
}

// Closed: the first corner again at the end.
inline std::vector<PeerPoint> MesherHull() {
  return {{0, 0}, {kMesherSide, 0}, {kMesherSide, kMesherSide}, {0, kMesherSide}, {0, 0}};
}

}  // namespace mdv::bench
