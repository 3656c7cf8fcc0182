// One pass of refinement: the mesh's vertices plus points chosen triangle by triangle
// (incircle centres, edge midpoints, or the midpoint of the longest edge of a
// wide-angled triangle), triangulated again with the caller's constraints.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr std::int32_t kIncircleCentres = 0;
constexpr std::int32_t kEdgeMidpoints = 1;
constexpr std::int32_t kWideAngles = 3;

// Appends (x, y, z) unless a point of the list lies within 0.001 in X and in Y.
void AddNew(PointList& list, double x, double y, double z) {
  if (list.FindPoint(x, y, 0.001, 0) == 0) list.AddVertex(x, y, z, 0);
}

}  // namespace

std::unique_ptr<TriangleMesh> TriangleMesh::MultiPass(const base::Collection* Constr, double Tolerance,
                                                      std::int32_t Mode) {
  PointList list;
  for (std::int32_t i = 1; i <= PointCount(); ++i) {
    const TerrainPoint& p = points()[static_cast<std::size_t>(i)];
    list.AddVertex(p.X, p.Y, p.Z, p.T);
  }
  const MeshTriangleTable& tris = triangles_;
  // The incircle's centre keeps its last value where the bisectors are parallel.
  TerrainPoint centre, tab, tbc, tca;
  double radius = 0;
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    const MeshTriangle t = tris[static_cast<std::size_t>(i)];
    const TerrainPoint& A = t.V1;
    const TerrainPoint& B = t.V2;
    const TerrainPoint& C = t.V3;
    if (Mode == kIncircleCentres) {
      InscribedCircle(A, B, C, centre, radius, tab, tbc, tca, false);
      if (!(Tolerance <= 0 || radius >= Tolerance)) continue;
      const double zmin = MinDouble(MinDouble(A.Z, B.Z), C.Z), zmax = MaxDouble(MaxDouble(A.Z, B.Z), C.Z);
      const double zmid = zmin + (zmax - zmin) * 0.5;
      const double zi = InterpolateZ(centre.X, centre.Y, 0);
      list.AddVertex(centre.X, centre.Y, (zi + zmid) / 2, 0);
    } else if (Mode == kEdgeMidpoints) {
      const TerrainPoint* edges[3][2] = {{&A, &B}, {&B, &C}, {&C, &A}};
      for (const auto& e : edges) {
        const bool qualifies =
            Tolerance == 0 || (Tolerance > 0 && Distance2D(e[0]->X, e[0]->Y, e[1]->X, e[1]->Y) >= Tolerance);
        if (!qualifies) continue;
        const TerrainPoint M = SegmentMidPoint(*e[0], *e[1]);
        AddNew(list, M.X, M.Y, (e[0]->Z + e[1]->Z) / 2);
      }
    } else if (Mode == kWideAngles) {
      bool wide = static_cast<double>(ThreePointAngle(A, B, C)) > Tolerance;
      if (!wide) wide = static_cast<double>(ThreePointAngle(B, A, C)) > Tolerance;
      if (!wide) wide = static_cast<double>(ThreePointAngle(C, A, B)) > Tolerance;
      if (!wide) continue;
      const double lab = Distance2D(A.X, A.Y, B.X, B.Y);
      const double lbc = Distance2D(B.X, B.Y, C.X, C.Y);
      const double lca = Distance2D(C.X, C.Y, A.X, A.Y);
      const TerrainPoint* a = nullptr;
      const TerrainPoint* b = nullptr;
      if (lab > lbc && lab > lca) a = &A, b = &B;
      if (lbc > lab && lbc > lca) a = &B, b = &C;
      if (lca > lab && lca > lbc) a = &C, b = &A;
      if (a == nullptr) continue;
      const double z = (a->Z + b->Z) / 2;
      if (z <= -999) continue;
      const TerrainPoint M = SegmentMidPoint(*a, *b);
      AddNew(list, M.X, M.Y, z);
    }
  }
  Triangulator triangulator;
  triangulator.Initialise(list, Constr);
  return triangulator.GetTriangleMesh();
}

}  // namespace mdv::terrain
