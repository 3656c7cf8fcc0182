#pragma once
// Private to the terrain library: the working triangulation of GetTriangleMesh.
//
// Triangles live in two numberings:
//  - slots 1..count, exactly the specified working array: removals move the last
//    triangle into the freed slot, new triangles are appended. Slot order is what
//    the result shows (triangle order), so it is kept bit for bit;
//  - ids, stable handles for the data (corners, neighbours, circle), recycled
//    through a free list. slot_id_ and id_slot_ map between the two, so moving a
//    triangle between slots costs two writes and no neighbour fix-ups.
// Corners keep the specified order; the sweep's triangles all run clockwise.

#include <cstdint>
#include <vector>

#include "terrain/analysis/triangulation_p.h"

namespace mdv::terrain {

class TriangleGrid;
struct TriangleGridEntry;

class TinBuilder {
 public:
  // Plan coordinates of vertices 1..n (sorted by X) and of the super-triangle
  // corners n+1..n+3, in the working frame; slot 0 unused.
  TinBuilder(std::vector<double> x, std::vector<double> y, std::int32_t n,
             TriangulationStats* stats);
  ~TinBuilder();
  TinBuilder(const TinBuilder&) = delete;
  TinBuilder& operator=(const TinBuilder&) = delete;

  // The incremental insertion of vertices 1..n into the super-triangle; false when
  // cancelled through `progress`.
  bool Sweep(TriangulationProgress& progress);

  std::int32_t Count() const { return count_; }
  // Plan coordinates of vertex v in the working frame.
  double X(std::int32_t v) const { return x_[static_cast<size_t>(v)]; }
  double Y(std::int32_t v) const { return y_[static_cast<size_t>(v)]; }
  IndexTriangle Triangle(std::int32_t slot) const;

  // Drops the triangles with a super-triangle corner, then those cleared by the
  // region removal (the specified move-last loop).
  void DropSuperTriangles();
  void DropClearedTriangles();

  // Makes P1-P2 an edge: 0 done or nothing to do, -1 not possible (unchanged).
  std::int32_t InsertBreakline(const PlanPoint& P1, const PlanPoint& P2);
  // Clears the triangles whose centroid is not inside (outer) or inside (hole) the
  // closed ring polygon[1..np].
  void RemoveOuterTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np);
  void RemoveHoleTriangles(const std::vector<PlanPoint>& polygon, std::int32_t np);

 private:
  struct Tri {
    std::int32_t v[3];
    std::int32_t nb[3];  // id across edge k = (v[k], v[k+1]); -1 none
  };
  struct Circle {
    double xc, yc, r;
  };
  enum class Conflict : std::uint8_t { kNo, kYes, kNear };

  // --- sweep (delaunay_sweep.cpp) ---
  std::int32_t NewId();
  void SetCircle(std::int32_t id);
  Conflict Test(std::int32_t id, double px, double py);
  std::int32_t Locate(double px, double py, std::int32_t start);
  std::int32_t StartTriangle(std::int32_t i);
  bool FindCavity(std::int32_t i, std::int32_t t0);
  void ScanCavity(std::int32_t i);
  bool IsDuplicate(std::int32_t i, std::int32_t t0) const;
  void RemoveCavity();
  void InsertFast(std::int32_t i);
  void InsertPlain(std::int32_t i);
  void Degrade();

  // --- constraints (breaklines.cpp, region_removal.cpp) ---
  void DropWhere(bool super);
  void Candidates(const PlanPoint& P1, const PlanPoint& P2, double mSeg,
                  std::vector<std::int32_t>& slots);
  void EnsureGrid();
  TriangleGridEntry BoxOf(std::int32_t id) const;

  std::int32_t n_;
  std::vector<double> x_, y_;
  TriangulationStats* stats_;

  std::vector<Tri> tri_;
  std::vector<Circle> circle_;
  std::vector<std::int32_t> free_;
  std::vector<std::int32_t> slot_id_;  // slot -> id, slot 0 unused
  std::vector<std::int32_t> id_slot_;  // id -> slot, 0 when dead
  std::int32_t count_ = 0;

  // Sweep scratch.
  std::vector<std::int32_t> inc_;        // vertex -> a triangle id using it, -1 none
  std::vector<std::int32_t> mark_;       // id -> vertex whose search looked at it
  std::vector<std::int32_t> in_cavity_;  // id -> vertex whose cavity holds it
  std::vector<std::int32_t> start_;      // vertex -> new id whose outer edge starts there
  std::vector<std::int32_t> start_mark_;
  std::vector<std::int32_t> cavity_;     // ids of the current cavity
  std::vector<std::int32_t> stack_;
  struct Border {
    std::int32_t a, b, outside;
  };
  std::vector<Border> border_;
  std::vector<std::int32_t> order_;      // cavity ids in the sweep's removal order
  std::vector<std::int32_t> hint_;       // y band -> last vertex inserted there
  double hint_y0_ = 0, hint_scale_ = 0;
  std::vector<PlanPoint> outside_sweep_;  // vertices not in the triangulation
  std::vector<std::int32_t> active_;      // plain mode: ids not yet complete
  bool plain_ = false;                    // adjacency given up (see Degrade)
  std::uint64_t rng_ = 0x9E3779B97F4A7C15ull;

  TriangleGrid* grid_ = nullptr;          // constraint phase: triangles by position
  std::vector<std::int32_t> grid_seen_;   // id -> last query that met it
  std::int32_t grid_query_ = 0;
};

}  // namespace mdv::terrain
