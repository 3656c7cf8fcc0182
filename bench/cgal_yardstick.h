#pragma once
// A peer yardstick for the triangulator: CGAL's constrained Delaunay triangulation
// on the same input, when the benchmarks were built with CGAL (Debian libcgal-dev,
// optional; never needed by the build or the tests).

#include <cstddef>
#include <utility>
#include <vector>

namespace mdv::bench {

struct PeerPoint {
  double x, y;
};

// Whether this build has the peer.
bool HaveCgal();

// Seconds for CGAL's Constrained_Delaunay_triangulation_2 (exact predicates, inexact
// constructions) to take `points` by range insertion and then `segments` as
// constraints: the best of `runs`. Negative without CGAL.
double CgalCdtSeconds(const std::vector<PeerPoint>& points,
                      const std::vector<std::pair<PeerPoint, PeerPoint>>& segments, int runs);

// One such run for a fresh process: `points` become CGAL's points and are released
// before the clock starts, so the process holds one copy of the input, as ours does.
// cpu_seconds, when given, receives the process CPU time of the same span.
double CgalCdtSecondsOnce(std::vector<PeerPoint> points,
                          const std::vector<std::pair<PeerPoint, PeerPoint>>& segments,
                          double* cpu_seconds = nullptr);

// The same for a fresh process, the way a caller that knows which points a segment
// joins hands them over: `segments` are pairs of indexes into `points`, and CGAL
// takes them by insert_constraints (spatially sorted insertion with hints, then each
// segment between its two vertex handles).
double CgalCdtIndexedSecondsOnce(std::vector<PeerPoint> points,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& segments,
                                 double* cpu_seconds = nullptr);

}  // namespace mdv::bench
