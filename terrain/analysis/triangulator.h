#pragma once
// Triangulator: the library's constrained Delaunay triangulator.
//
// Two calls on one object: Initialise takes the survey points and the constraints
// (hull, holes, breaklines) and prepares the vertices and constraint segments;
// GetTriangleMesh triangulates them, makes every constraint segment an edge, removes
// the triangles outside the hull and inside the holes, and returns a new mesh whose
// points are the kept vertices sorted by X (each keeping its T from the survey list).
// Each GetTriangleMesh needs its own Initialise.
//
// Triangles run clockwise. A vertex within 0.001 in X and Y of one already in the
// triangulation keeps its place in the point table but gets no triangle. Every
// constraint segment becomes a chain of edges, bending through the vertices within
// 0.001 of it; one that crosses an earlier segment (or leaves a given hull) is left
// out (ecWrongConstraints), and the earlier one stays.
//
// Result codes (LastErrorCode, set only by GetTriangleMesh): ecNoErrors;
// ecMissingData (nothing to triangulate, no mesh); ecInterruptByUser (cancelled
// through Status during Initialise's setup or the sweep, no mesh); ecWrongConstraints (a constraint
// segment could not be inserted, or no triangle is left: the mesh is returned as far
// as it got); ecWrongFormat (otherwise fine, but Initialise left out survey points or
// constraint vertices with a NaN or infinite X, Y or Z: the mesh is that of the
// others).
//
// Progress and phases go to the library-wide Status reporter: "INITTRI",
// "START_TRIANGULATION", "SET_CONSTRAINTS", "REMOVING_EXTERNAL_HULL", "MAKING_AREAS",
// "SAVING_TRIANGLES", "IDLE".

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::base {
class Collection;
class Object;
}  // namespace mdv::base

namespace mdv::terrain {

class PointList;
class TriangleMesh;
struct TriangulationSetup;

class Triangulator {
 public:
  Triangulator();
  ~Triangulator();
  Triangulator(const Triangulator&) = delete;
  Triangulator& operator=(const Triangulator&) = delete;

  // A plain field for the caller; never read by the class.
  cEnumModel Model = static_cast<cEnumModel>(0);
  // Result of the last GetTriangleMesh (0 at creation).
  cExitCodes LastErrorCode = ecNoErrors;

  // Prepares a triangulation of Points (Model tdPoint; any other model: nothing
  // happens) under the constraints of cCon (nullptr, or a collection of objects told
  // apart by their Model: csHull the outer boundary, a PointList, the last one
  // counting; csHole holes and csPath breaklines, any objects with the members Model,
  // Count and GetPoint; other models skipped). A constraint
  // vertex with no point within 0.001 in X and Y is appended to Points. Without a
  // hull the convex hull of the points is used; with one, points outside it are left
  // out. A path gives the segments between consecutive vertices; a hull or hole ring
  // is closed, its last vertex joined back to its first when it does not repeat it
  // (vertices within 0.001 count as one). A survey point or constraint vertex
  // with a NaN or infinite X, Y or Z takes no part (a breakline is broken there, a
  // ring closes over it) and is never appended. Faults of the constraint objects
  // reach the caller as base::Error.
  void Initialise(PointList& Points, const base::Collection* cCon);

  // Colors := BuildColorTable(nColors) (color_table.h); the prepared state is untouched.
  void GetColorTable(std::vector<std::int32_t>& Colors, std::int32_t nColors) const;

  // Does nothing and returns nullptr.
  std::unique_ptr<TriangleMesh> GetTriangleMes_ASC();

  // The triangulation prepared by Initialise as a new mesh, or nullptr with
  // LastErrorCode ecMissingData or ecInterruptByUser (see above). A second call
  // without a new Initialise reports ecMissingData.
  std::unique_ptr<TriangleMesh> GetTriangleMesh();

  // --- Services that neither use nor change the prepared data or LastErrorCode ---------
  // Z at (xp, yp) of the plane through the three points; z1 when they have no plan
  // area.
  double GetZFromPlane(double x1, double y1, double z1, double x2, double y2, double z2,
                       double x3, double y3, double z3, double xp, double yp) const;
  // Both meshes triangulated again within the overlap of their outlines (m1's
  // outline heights from m1, m2's from m2); each becomes null when its triangulation
  // gives no mesh. Nothing changes when a mesh is null or has no outline, when every
  // outline point of m1 lies on m2's outline, or when the outlines do not overlap.
  void OptimizeMeshes(std::unique_ptr<TriangleMesh>& m1, std::unique_ptr<TriangleMesh>& m2);
  // TriTriIntersect3D of the two triangles: 0 no crossing, 1 the segment in the six
  // outputs, 2 coplanar.
  std::int32_t TriangleIntersectTriangle(double t1x1, double t1y1, double t1z1, double t1x2,
                                         double t1y2, double t1z2, double t1x3, double t1y3,
                                         double t1z3, double t2x1, double t2y1, double t2z1,
                                         double t2x2, double t2y2, double t2z2, double t2x3,
                                         double t2y3, double t2z3, double& xInt1, double& yInt1,
                                         double& zInt1, double& xInt2, double& yInt2,
                                         double& zInt2) const;
  // The IndexedFaceSet of a VRML 2.0 file (see wrl_reader.h); null with the message
  // "Error reading WRL file" when it has none, or a face names a missing point.
  // Errors of the file (53 and the like) reach the caller.
  std::unique_ptr<TriangleMesh> LoadFromWRL(const std::string& WRLFile);
  // The library's version, "major.minor.revision".
  std::string Version() const;

 private:
  friend struct TriangulatorTestPeer;  // lets tests run the core on the prepared state

  // Reads a constraint list: a PointList or any object with Count and GetPoint.
  class ConstraintReader;

  // Initialise's work; Esc read in its quiet reports throws QuietWorkStopped.
  void Prepare(PointList& Points, const base::Collection* cCon);
  // HullIndexes from the vertices of Hull, each merged into Points.
  void LoadHull(PointList& Points, const ConstraintReader& Hull);
  // Appends to Points, as MergeVertex would, each vertex of the convex hull Hull that
  // is not one of Points' own points. The walk's hull is made of them; FindPoint would
  // build its index over all of Points only to say so.
  void MergeOutside(PointList& Points, const PointList& Hull);
  // Index in Points of the point within 0.001 of (x, y), appended when none.
  std::int32_t MergeVertex(PointList& Points, double x, double y, double z);
  // MergeVertex's answers by exact (x, y) during one Initialise.
  class MergeMemo;
  MergeMemo* memo_ = nullptr;

  std::int32_t AllPointCount = 0;
  std::vector<std::int32_t> HullIndexes;  // 1-based; a given hull's only
  std::int32_t HullIndexCount = 0;
  std::vector<std::int32_t> PathIndexes;  // 1-based, segment ends in pairs
  std::int32_t PathIndexCount = 0;
  std::vector<std::vector<std::int32_t>> HoleIndexes;  // [hole][vertex], both 1-based
  std::int16_t HullKind = 0;                           // 1 convex hull, 2 given hull
  // VertexBounds, Vertices, SegmentEnds, HullSegmentEnd, HoleTable and the counts:
  // the part of the state GetTriangleMesh consumes.
  std::unique_ptr<TriangulationSetup> setup_;
  bool consumed_ = false;
  // Initialise left out a point or constraint vertex that is no place (NaN or
  // infinite X, Y or Z).
  bool dropped_ = false;
  // Initialise was stopped by Esc: GetTriangleMesh builds nothing and says so.
  bool stopped_ = false;
};

// Sorts A[lo..hi] by X, ascending, with the library's quicksort (middle pivot, not
// stable: points with equal X may change order). The order it leaves equal X values
// in decides the vertex numbering of a triangulation.
void QuickSortByX(std::int32_t lo, std::int32_t hi, std::span<TerrainPoint> A);

}  // namespace mdv::terrain
