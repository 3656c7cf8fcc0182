// mdv_cold_mesher: one graded mesher call in a fresh process, as a program meets it.
//
//   mdv_cold_mesher ours|cgal|cgal-written N
//
// Builds N random points inside a square with the square as the hull constraint, then
// times AnisotropicTriangulator::GetTriangleMesh (grading on, angle bound 30, a budget
// the bound stops first, identity metric), or CGAL's Delaunay mesher on the same
// domain and bound (cgal-written: and its mesh written out as arrays in the timed
// span, as our call returns its mesh), and prints one line:
//
//   cpu_ms=<process CPU time of the call> minflt=<its minor page faults> triangles=<count>
//
// No allocator tuning: whatever the call touches first, it pays for. anisotropic_
// mesher_bench runs it, alternating the sides.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/collection.h"
#include "bench/cgal_mesher_yardstick.h"
#include "bench/mesher_cases.h"
#include "bench/process_figures.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

int main(int argc, char** argv) {
  using namespace mdv;
  const std::string side = argc == 3 ? argv[1] : "";
  const long n = argc == 3 ? std::atol(argv[2]) : 0;
  if ((side != "ours" && side != "cgal" && side != "cgal-written") || n < 1 || n > 10'000'000) {
    std::fprintf(stderr, "usage: %s ours|cgal|cgal-written N\n", argv[0]);
    return 2;
  }
  double cpu_ms = 0;
  long faults = 0, triangles = 0;
  if (side == "ours") {
    terrain::PointList points;
    base::Collection cons;
    bench::MesherInput(static_cast<std::int32_t>(n), points, cons);
    terrain::AnisotropicTriangulator mesher;
    const long f0 = bench::MinorFaults();
    const double c0 = bench::CpuMs();
    const auto mesh = mesher.GetTriangleMesh(points, &cons, true, 2'000'000, 30, false);
    cpu_ms = bench::CpuMs() - c0;
    faults = bench::MinorFaults() - f0;
    triangles = mesh ? mesh->TriangleCount() : 0;
  } else {
    if (!bench::HaveCgal()) {
      std::fprintf(stderr, "built without CGAL\n");
      return 3;
    }
    const auto pts = bench::MesherPoints(static_cast<std::int32_t>(n));
    const auto hull = bench::MesherHull();
    const long f0 = bench::MinorFaults();
    const bench::PeerMesh m = side == "cgal" ? bench::CgalMesh(pts, hull, 30)
                                             : bench::CgalMeshWritten(pts, hull, 30);
    faults = bench::MinorFaults() - f0;
    cpu_ms = 1000 * m.cpu_seconds;
    triangles = static_cast<long>(m.triangles);
  }
  std::printf("cpu_ms=%.3f minflt=%ld triangles=%ld\n", cpu_ms, faults, triangles);
  return 0;
}
