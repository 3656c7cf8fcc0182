#pragma once
// Private to the terrain library: PointInPolygon's answers for many points of one
// polygon, without its per-edge trigonometry for each point.
//
// PointInPolygon sums the angles under which the edges are seen. Away from the edges
// that sum is 2 pi times the winding number (less the unsummed closing edge when the
// ring is not closed), so the answer follows from a winding count along a ray. Near
// an edge (within the reach of the "on the edge" angle test and of the vertex test)
// of a closed ring, only the near edges can stop the sum early, so their tests and
// the winding count decide (points along a boundary through survey points asked
// PointInPolygon's trigonometry for every edge of the ring). Near an edge of an
// unclosed ring, or where its sum comes close to a threshold, the locator asks
// PointInPolygon itself. The answers are therefore PointInPolygon's, undecided cases
// included.

#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PolygonLocator {
 public:
  // What PointInPolygon would leave Code as: the code's own value.
  static constexpr std::int16_t kUndecided = -1;

  // poly[1..n] exactly as PointInPolygon takes it; kept by reference.
  PolygonLocator(const std::vector<PlanPoint>& poly, std::int32_t n);

  // PointInPolygon's code for (x, y), or kUndecided.
  std::int16_t Locate(double x, double y) const;
  // Where (x, y) lies against the ring, decided exactly (no 0.001 reach): 1 outside,
  // 3 on an edge or a vertex, 4 inside (a winding number other than 0); 0 for fewer
  // than 3 vertices. An unclosed ring counts its closing edge. A vertex or a point
  // that is not finite gets PointInPolygon's code.
  std::int16_t LocateExact(double x, double y) const;

  // Every point outside this box gets the answer of a point far away.
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;

 private:
  struct Edge {
    double x0, y0, x1, y1;
    double bx0, by0, bx1, by1;  // box widened by the reach of the tests
    double reach;               // how near the tests can reach
  };
  std::int16_t Full(double x, double y) const;
  // Full's answer for a point of a closed ring's cell edges [b, e) near one of them,
  // from those edges and the winding count.
  std::int16_t NearEdges(double x, double y, std::int32_t b, std::int32_t e) const;
  bool Near(const Edge& e, double x, double y) const;
  std::int32_t Winding(double x, double y) const;
  std::int16_t Decide(double x, double y, std::int32_t winding) const;

  const std::vector<PlanPoint>& poly_;
  std::int32_t n_;
  bool closed_ = true;
  bool full_only_ = false;  // a vertex is NaN or infinite
  std::vector<Edge> edges_;
  // Cells: the edges whose widened box meets each cell; a cell without any has one
  // winding number for all its points (no edge passes through it).
  std::int32_t g_ = 0;
  double cw_ = 1, ch_ = 1;
  std::vector<std::int32_t> cell_start_, cell_edges_, cell_winding_;
  bool cells_exact_ = true;  // every edgeless cell's centre falls in that cell
  // Horizontal slabs: the edges but the level ones whose Y range meets each slab, for
  // the ray count.
  std::int32_t slabs_ = 0;
  double sh_ = 1;
  std::vector<std::int32_t> slab_start_, slab_edges_;
  // The level edges (both ends at one Y), by Y: they are in no slab.
  struct Level {
    double y, x0, x1;
  };
  std::vector<Level> level_;
};

}  // namespace mdv::terrain
