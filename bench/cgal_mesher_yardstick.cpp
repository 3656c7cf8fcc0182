/*
 * Times CGAL building a constrained Delaunay triangulation of points and a hull ring and then
 * refining it to an angle bound. Both public calls run the same template, and its flag decides
 * whether writing the mesh out as arrays falls inside the timed span. Without CGAL the calls
 * return a default PeerMesh, whose negative times mark the figure as absent.
 */
#include "bench/cgal_mesher_yardstick.h"

#if MDV_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_mesh_face_base_2.h>
#include <CGAL/Delaunay_mesh_size_criteria_2.h>
#include <CGAL/Delaunay_mesher_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <chrono>
#include <cmath>
#include <type_traits>
#include <vector>

#include "bench/process_figures.h"
#endif

namespace mdv::bench {

#if MDV_HAVE_CGAL

namespace {
using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// The mesher; kWritten: the timed span also writes the mesh out as arrays (vertex
// coordinates, domain triangles as vertex numbers), as a program using it would, and
// the vertices carry their numbers for it.
template <bool kWritten>
PeerMesh Mesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
              double min_angle_degrees) {
  using Vb = std::conditional_t<kWritten, CGAL::Triangulation_vertex_base_with_info_2<int, K>,
                                CGAL::Triangulation_vertex_base_2<K>>;
  using Fb = CGAL::Delaunay_mesh_face_base_2<K>;
  using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
  using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds>;
  using Criteria = CGAL::Delaunay_mesh_size_criteria_2<Cdt>;
  std::vector<K::Point_2> pts;
  pts.reserve(points.size());
  for (const PeerPoint& p : points) pts.emplace_back(p.x, p.y);
  // CGAL's shape bound is the squared sine of the smallest angle, so s is squared where the
  // criteria are built: 20 degrees gives s = 0.342 and a bound of 0.117.
  const double s = std::sin(min_angle_degrees * 3.14159265358979 / 180);
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  Cdt cdt;
  cdt.insert(pts.begin(), pts.end());
  // The ring must repeat its first point at the end, as no closing edge is added here: 5 entries
  // give 4 edges. Comparing k + 1 keeps an empty hull from wrapping the unsigned size.
  for (std::size_t k = 0; k + 1 < hull.size(); ++k) {
    cdt.insert_constraint(K::Point_2(hull[k].x, hull[k].y), K::Point_2(hull[k + 1].x, hull[k + 1].y));
  }
  CGAL::refine_Delaunay_mesh_2(cdt, Criteria(s * s, 0));
  PeerMesh out;
  // Kept past the timed span, as a returned mesh is.
  std::vector<double> xy;
  std::vector<int> corners;
  if constexpr (kWritten) {
    xy.reserve(2 * cdt.number_of_vertices());
    // A planar triangulation has fewer than two triangles per vertex, at three corners each, so 6
    // per vertex avoids any regrowth inside the timed span.
    corners.reserve(6 * cdt.number_of_vertices());
    int k = 0;
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
      // Numbers follow the order of the coordinates in xy, not the input order, and must all be
      // set before the face loop reads them.
      v->info() = k++;
      xy.push_back(v->point().x());
      xy.push_back(v->point().y());
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      // Faces between the ring and the convex hull exist in the triangulation but lie outside the
      // domain.
      if (!f->is_in_domain()) continue;
      for (int i = 0; i < 3; ++i) corners.push_back(f->vertex(i)->info());
    }
    out.triangles = static_cast<std::int64_t>(corners.size() / 3);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.cpu_seconds = CpuSeconds() - c0;
  out.vertices = static_cast<std::int64_t>(cdt.number_of_vertices());
  // Counted after both clocks are read, so the plain variant's times hold no pass over the faces.
  if constexpr (!kWritten) {
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      if (f->is_in_domain()) ++out.triangles;
    }
  }
  return out;
}

}  // namespace

PeerMesh CgalMesh(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                  double min_angle_degrees) {
  return Mesh<false>(points, hull, min_angle_degrees);
}

PeerMesh CgalMeshWritten(const std::vector<PeerPoint>& points, const std::vector<PeerPoint>& hull,
                         double min_angle_degrees) {
  return Mesh<true>(points, hull, min_angle_degrees);
}

#else

PeerMesh CgalMesh(const std::vector<PeerPoint>&, const std::vector<PeerPoint>&, double) { return {}; }
PeerMesh CgalMeshWritten(const std::vector<PeerPoint>&, const std::vector<PeerPoint>&, double) {
  return {};
}

#endif

}  // namespace mdv::bench
