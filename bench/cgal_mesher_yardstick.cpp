#include "bench/cgal_mesher_yardstick.h"

#if MDV_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <time.h>

#include <chrono>
#include <cmath>
#endif

namespace mdv::bench {

#if MDV_HAVE_CGAL

namespace {
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
}  // namespace

PeerMesh CgalMesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                  double min_angle_degrees) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Vb = CGAL::Triangulation_vertex_base_2<K>;
  using Fb = CGAL::Delaunay_mesh_face_base_2<K>;
  using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
  using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds>;
  using Criteria = CGAL::Delaunay_mesh_size_criteria_2<Cdt>;
  std::vector<K::Point_2> pts;
  pts.reserve(points.size());
  for (const PeerPoint& p : points) pts.emplace_back(p.x, p.y);
  const double s = std::sin(min_angle_degrees * 3.14159265358979 / 180);
  const double c0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  Cdt cdt;
  cdt.insert(pts.begin(), pts.end());
  for (std::size_t k = 0; k + 1 < hull.size(); ++k) {
    cdt.insert_constraint(K::Point_2(hull[k].x, hull[k].y), K::Point_2(hull[k + 1].x, hull[k + 1].y));
  }
  CGAL::refine_Delaunay_mesh_2(cdt, Criteria(s * s, 0));
  PeerMesh out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.cpu_seconds = ProcessCpuSeconds() - c0;
  out.vertices = static_cast<std::int64_t>(cdt.number_of_vertices());
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    if (f->is_in_domain()) ++out.triangles;
  }
  return out;
}

#else

PeerMesh CgalMesh(const std::vector<PeerPoint>&, const std::vector<PeerPoint>&, double) { return {}; }

#endif

}  // namespace mdv::bench
