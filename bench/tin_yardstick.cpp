/*
 * Triangulates a private clone of the given points with a new triangulator and hands the resulting
 * mesh to the caller, who owns it.
 */
#include "bench/tin_yardstick.h"

#include <chrono>

#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::bench {

std::unique_ptr<terrain::TriangleMesh> Triangulate(const terrain::PointList& pts, double* seconds) {
  std::shared_ptr<terrain::PointList> copy = pts.Clone();
  // Started after the cloning, so the time covers just the triangulator's work.
  const auto t0 = std::chrono::steady_clock::now();
  terrain::Triangulator t;
  t.Initialise(*copy, nullptr);
  std::unique_ptr<terrain::TriangleMesh> m = t.GetTriangleMesh();
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return m;
}

}  // namespace mdv::bench
