#pragma once
// The mesher benchmarks' domain: random points inside a square hull, the same for ours
// and the peer, in this process and in a fresh one.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "bench/cgal_yardstick.h"
#include "terrain/model/point_list.h"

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

// The same points as our mesher's input: the point list, and the hull as its one
// constraint.
inline void MesherInput(std::int32_t n, terrain::PointList& points, base::Collection& constraints) {
  for (const PeerPoint& p : MesherPoints(n)) points.AddVertex(p.x, p.y, 0);
  auto hull = std::make_shared<terrain::PointList>();
  hull->Model = terrain::csHull;
  for (const PeerPoint& p : MesherHull()) hull->AddVertex(p.x, p.y, 0);
  constraints.Add(base::Variant(hull));
}

}  // namespace mdv::bench
