/*
 * Times CGAL's constrained Delaunay triangulation of given points and segments, as wall time and,
 * on request, process CPU time. Input is converted to CGAL's point type before the clocks start,
 * so the figures cover insertion only. Without CGAL the timing calls return -1 and leave
 * cpu_seconds unwritten, so the result has to be tested first.
 */
#include "bench/cgal_yardstick.h"

#if MDV_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <chrono>

#include "bench/process_figures.h"
#endif

namespace mdv::bench {

#if MDV_HAVE_CGAL

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

// Keeps one output point per input point in the same order, which the indexed variant relies on.
std::vector<Kernel::Point_2> ToCgal(const std::vector<PeerPoint>& points) {
  std::vector<Kernel::Point_2> pts;
  pts.reserve(points.size());
  for (const PeerPoint& p : points) pts.emplace_back(p.x, p.y);
  return pts;
}

double RunOnce(const std::vector<Kernel::Point_2>& pts,
               const std::vector<std::pair<PeerPoint, PeerPoint>>& segments,
               double* cpu_seconds = nullptr) {
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  Cdt cdt;
  cdt.insert(pts.begin(), pts.end());
  // Segment ends are passed as coordinates, so CGAL has to locate each one again; an end equal to
  // an inserted point reuses its vertex. Unlike the indexed variant, this triangulation type has
  // no tag for building crossing points, so segments must not cross.
  for (const auto& [a, b] : segments) {
    cdt.insert_constraint(Kernel::Point_2(a.x, a.y), Kernel::Point_2(b.x, b.y));
  }
  // The triangulation's teardown is not timed, as ours is not.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (cpu_seconds) *cpu_seconds = CpuSeconds() - c0;
  return wall;
}

}  // namespace

bool HaveCgal() { return true; }

double CgalCdtSeconds(const std::vector<PeerPoint>& points,
                      const std::vector<std::pair<PeerPoint, PeerPoint>>& segments, int runs) {
  const std::vector<Kernel::Point_2> pts = ToCgal(points);
  // Negative means no run yet, so zero runs return -1, as a build without CGAL does. Runs of 0.30,
  // 0.25 and 0.28 s return 0.25.
  double best = -1;
  for (int r = 0; r < runs; ++r) {
    const double s = RunOnce(pts, segments);
    best = best < 0 ? s : std::min(best, s);
  }
  return best;
}

double CgalCdtSecondsOnce(std::vector<PeerPoint> points,
                          const std::vector<std::pair<PeerPoint, PeerPoint>>& segments,
                          double* cpu_seconds) {
  const std::vector<Kernel::Point_2> pts = ToCgal(points);
  // Swapping with an empty vector gives the buffer back, where clear() would keep its capacity. A
  // caller must move its vector in, or its own copy stays in memory.
  std::vector<PeerPoint>().swap(points);
  return RunOnce(pts, segments, cpu_seconds);
}

double CgalCdtIndexedSecondsOnce(std::vector<PeerPoint> points,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& segments,
                                 double* cpu_seconds) {
  const std::vector<Kernel::Point_2> pts = ToCgal(points);
  std::vector<PeerPoint>().swap(points);
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  // Lines that cross (an overlay's ends are rounded) are split where they cross.
  CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Default, CGAL::Exact_predicates_tag> cdt;
  // The index pairs refer to positions in pts, so each must be below its size.
  cdt.insert_constraints(pts.begin(), pts.end(), segments.begin(), segments.end());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (cpu_seconds) *cpu_seconds = CpuSeconds() - c0;
  return wall;
}

#else

bool HaveCgal() { return false; }

double CgalCdtSeconds(const std::vector<PeerPoint>&,
                      const std::vector<std::pair<PeerPoint, PeerPoint>>&, int) {
  return -1;
}

double CgalCdtSecondsOnce(std::vector<PeerPoint>, const std::vector<std::pair<PeerPoint, PeerPoint>>&,
                          double*) {
  return -1;
}

double CgalCdtIndexedSecondsOnce(std::vector<PeerPoint>,
                                 const std::vector<std::pair<std::size_t, std::size_t>>&, double*) {
  return -1;
}

#endif

}  // namespace mdv::bench
