#include "bench/cgal_mesher_yardstick.h"

#if MDV_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <type_traits>
#include <vector>
#endif

namespace mdv::bench {

#if MDV_HAVE_CGAL

namespace {
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// The mesher on vertex base Vb; with `extract`, the timed span also writes the mesh out
// as arrays (vertex coordinates, domain triangles as vertex numbers), as a program
// using it would.
template <class Vb>
PeerMesh Mesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
              double min_angle_degrees, bool extract) {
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
  // Kept past the timed span, as a returned mesh is.
  std::vector<double> xy;
  std::vector<int> corners;
  if constexpr (!std::is_same_v<Vb, CGAL::Triangulation_vertex_base_2<K>>) {
    if (extract) {
      xy.reserve(2 * cdt.number_of_vertices());
      corners.reserve(6 * cdt.number_of_vertices());
      int k = 0;
      for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
        v->info() = k++;
        xy.push_back(v->point().x());
        xy.push_back(v->point().y());
      }
      for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->is_in_domain()) continue;
        for (int i = 0; i < 3; ++i) corners.push_back(f->vertex(i)->info());
      }
      out.triangles = static_cast<std::int64_t>(corners.size() / 3);
    }
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.cpu_seconds = ProcessCpuSeconds() - c0;
  out.vertices = static_cast<std::int64_t>(cdt.number_of_vertices());
  if (!extract) {
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      if (f->is_in_domain()) ++out.triangles;
    }
  }
  return out;
}

}  // namespace

PeerMesh CgalMesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                  double min_angle_degrees) {
  return Mesh<CGAL::Triangulation_vertex_base_2<K>>(points, hull, min_angle_degrees, false);
}

PeerMesh CgalMeshWritten(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                         double min_angle_degrees) {
  return Mesh<CGAL::Triangulation_vertex_base_with_info_2<int, K>>(points, hull, min_angle_degrees,
                                                                   true);
}

#else

PeerMesh CgalMesh(const std::vector<PeerPoint>&, const std::vector<PeerPoint>&, double) { return {}; }
PeerMesh CgalMeshWritten(const std::vector<PeerPoint>&, const std::vector<PeerPoint>&, double) {
  return {};
}

#endif

}  // namespace mdv::bench
