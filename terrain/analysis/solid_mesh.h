#pragma once
// SolidMesh: a polyhedral solid given as vertices and faces, triangulated face by face
// into one TriangleMesh; cFace: one face.
//
// Each face is triangulated in its own plane: a four-corner face (UnPlanarFace False)
// is split along corners 1-3; another face is turned into the horizontal
// (RotatePlane), triangulated in plan and turned back; an UnPlanarFace is
// triangulated in plan as it lies. The triangles of a face get Group = GroupID + 1000
// and the solid's Color; the mesh is re-indexed at the end, so faces that share
// corners share points.
//
// Faces are read by member name (Indexes, with its Count and Item, GroupID,
// UnPlanarFace): any late-bound object offering them serves as a face.
//
// LastErrorCode of GetTriangleMesh: 0; ecWrongPolygon (4, no mesh) for a face naming
// a vertex outside 1..VertexCount, a face without corners, a flat face of fewer than
// three corners or one still 1.0 or more high after turning; a face that cannot be
// turned (RotatePlane's message), or whose triangulation gives no mesh, is left out
// with 4 or the triangulator's code, and the others are kept.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/collection.h"
#include "base/object.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PointList;
class TriangleMesh;

class cFace : public base::Dispatch<cFace> {
 public:
  static std::vector<base::DispatchMember<cFace>> Members();

  // Corners as vertex numbers (1-based), in order around the face; read as Longs.
  base::CollectionPtr Indexes = std::make_shared<base::Collection>();
  // True: triangulated in plan as it lies, without turning.
  bool UnPlanarFace = false;
  // Its triangles get Group = GroupID + 1000.
  std::int32_t GroupID = 0;
};

class SolidMesh {
 public:
  SolidMesh();
  ~SolidMesh();
  SolidMesh(const SolidMesh&) = delete;
  SolidMesh& operator=(const SolidMesh&) = delete;

  std::int32_t VertexCount() const { return static_cast<std::int32_t>(vertices_.size()) - 1; }
  // Faces (cFace or any object with their members), triangulated in collection order.
  base::CollectionPtr Faces = std::make_shared<base::Collection>();
  std::int32_t LastErrorCode = ecNoErrors;
  // Colour of every triangle of the result (0: the mesh's fill colour).
  std::int32_t Color = 0;
  // Corner of the box Add3DBox builds.
  double OffsetX = 0, OffsetY = 0, OffsetZ = 0;
  // 0: faces are triangulated by Triangulator; else by the anisotropic mesher with
  // this vertex budget.
  std::int32_t AnisotropicVertex = 0;

  // Appends vertex VertexCount + 1 (its T is its number).
  void AddVertex(double X, double Y, double z);
  // Eight vertices and six faces of the axis-parallel box from the offset corner;
  // LastErrorCode ecMissingData and nothing added when a size is 0.
  void Add3DBox(double Width, double Height, double Depth);
  // Prism of the outline Pt, Height high: ExtendModel 0 a flat top, 1 the first half
  // of the outline rising half as high (top triangulated in plan). A closed outline
  // (last point within 0.001 of the first in X, Y and Z) gets base and top (groups
  // 1001, 1002), every outline walls (1003). Pt null, empty or Height 0: ecMissingData
  // and null; an ExtendModel other than 0 or 1: ecWrongPolygon (4) and null, the code
  // such a solid's GetTriangleMesh would end with.
  std::unique_ptr<TriangleMesh> ExtrudePointList(const PointList* Pt, double Height,
                                                 std::int32_t ExtendModel = 0);
  // Triangulates every face (see above). The solid is not changed.
  std::unique_ptr<TriangleMesh> GetTriangleMesh();

  // Vertex i (1..VertexCount).
  const TerrainPoint& Vertex(std::int32_t i) const { return vertices_[static_cast<std::size_t>(i)]; }

 private:
  // Adds a face of the given corners.
  void AddFace(std::initializer_list<std::int32_t> corners, std::int32_t group = 0,
               bool unplanar = false);

  std::vector<TerrainPoint> vertices_;  // slot 0 unused
};

// Turns the face FacePts[1..n] (slot 0 unused) into the horizontal in place: first
// about the Y axis by AngleY through the centre of its bounds (C2), then about the X
// axis by AngleX through the centre of the bounds after the first turn (C1). Turning
// each point back, X first (-AngleX about C1), then Y (-AngleY about C2), restores
// it. Returns the height range left after turning; -1 for fewer than 3 points; 0 for
// a face already horizontal. A stage whose cut line meets the outline fewer than
// twice shows "Error rotating plane (Function RotatePlane)", returns 0 and sets
// *failed (when given).
double RotatePlane(std::span<TerrainPoint> FacePts, std::int32_t n, TerrainPoint& C1,
                   TerrainPoint& C2, float& AngleX, float& AngleY, bool* failed = nullptr);

// P turned about X, then Y, then Z by the given degrees (an angle of exactly 0 skips
// its turn). In each turn the first new coordinate passes through single precision.
// T is kept.
TerrainPoint RotatePoint3D(const TerrainPoint& P, float AngleX, float AngleY, float AngleZ);

}  // namespace mdv::terrain
