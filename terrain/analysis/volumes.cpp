// Volumes and areas of a TIN: net volume above a base level, true area, and the
// volume between the TIN and a plane split by side.

#include "terrain/analysis/volumes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "terrain/analysis/mesh_intersection.h"
#include "terrain/analysis/volume_split_p.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

void TriangleCentroid(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                      double y3, double z3, double& cx, double& cy, double& cz) {
  cx = (x1 + x2 + x3) / 3;
  cy = (y1 + y2 + y3) / 3;
  cz = (z1 + z2 + z3) / 3;
}

double VectorLength(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

void CrossProduct(double a1, double a2, double a3, double b1, double b2, double b3, double& c1,
                  double& c2, double& c3) {
  c1 = a2 * b3 - a3 * b2;
  c2 = a3 * b1 - a1 * b3;
  c3 = a1 * b2 - a2 * b1;
}

void TriangleArea3D(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                    double y3, double z3, double& area) {
  double c1 = 0, c2 = 0, c3 = 0;
  CrossProduct(x2 - x1, y2 - y1, z2 - z1, x3 - x1, y3 - y1, z3 - z1, c1, c2, c3);
  area = VectorLength(c1, c2, c3) / 2;
}

double PlanTriangleArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  return std::abs((y3 - y1) * x2 + (y2 - y3) * x1 + (y1 - y2) * x3) * 0.5;
}

double VolumeBetweenTriangles(double x1, double y1, double z1, double w1, double x2, double y2,
                              double z2, double w2, double x3, double y3, double z3, double w3) {
  return PlanTriangleArea(x1, y1, x2, y2, x3, y3) * ((z1 + z2 + z3) / 3 - (w1 + w2 + w3) / 3);
}

double TriangleMesh::Volume(double BaseElevation) const {
  double total = 0;
  const std::int32_t n = TriangleCount();
  for (std::int32_t i = 1; i <= n; ++i) {
    // Twenty million triangles take a second or two; nothing to stop.
    if ((i & 0xFFFF) == 0) ReportQuietly(static_cast<double>(i) / n);
    double v = 0;
    TriangleInfo(i, nullptr, nullptr, &v, BaseElevation);
    total += v;
  }
  return total;
}

void TriangleMesh::Superfici3D(double& area3d) const {
  if (TriangleCount() == 0) return;
  area3d = 0;
  const MeshTriangleTable& tris = triangles_;
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    const MeshTriangle t = tris[static_cast<std::size_t>(i)];
    double a = 0;
    TriangleArea3D(t.V1.X, t.V1.Y, t.V1.Z, t.V2.X, t.V2.Y, t.V2.Z, t.V3.X, t.V3.Y, t.V3.Z, a);
    area3d += a;
  }
}

void TriangleMesh::VolumiSterroRiporto(double xT1, double yT1, double zT1, double xT2, double yT2,
                                       double zT2, double xT3, double yT3, double zT3,
                                       double& VolPos, double& VolNeg) {
  VolPos = 0;
  VolNeg = 0;
  if (TriangleCount() == 0) return;
  const Plane p = PlaneFromPoints(xT1, yT1, zT1, xT2, yT2, zT2, xT3, yT3, zT3);
  const MeshTriangleReader tris = triangles_.reader();
  // A vertical plane (or three points on a line) has no elevation: the first point's
  // stands in. -(a x + b y + d) / c, with d taken from the second point, worked out
  // relative to that point so that survey coordinates keep their precision.
  auto w = [&](const TerrainPoint& v) {
    return p.c == 0 ? zT1 : zT2 - (p.a * (v.X - xT2) + p.b * (v.Y - yT2)) / p.c;
  };
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    const MeshTriangle t = tris[static_cast<std::size_t>(i)];
    // A triangle the plane crosses is split along the crossing, each part booked to
    // its own side (whole by its mean difference, it moved volume between the two).
    const double area = PlanAreaRelative(t.V1.X, t.V1.Y, t.V2.X, t.V2.Y, t.V3.X, t.V3.Y);
    double above = 0, below = 0;
    SplitLinearVolume(area, t.V1.Z - w(t.V1), t.V2.Z - w(t.V2), t.V3.Z - w(t.V3), above, below);
    VolPos += above;
    VolNeg -= below;
  }
}

}  // namespace mdv::terrain
