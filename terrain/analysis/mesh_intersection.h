#pragma once
// Spatial routines shared by the analyses: planes through three points, where a
// triangle meets a plane, and the segment along which two triangles in space cross.
// None of them keeps state or changes a mesh.

#include <array>
#include <cstdint>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// A plane a x + b y + c z + d = 0; (a, b, c) is the unnormalised normal.
struct Plane {
  double a = 0, b = 0, c = 0, d = 0;
};

// The points where a triangle meets a plane (at most three: a triangle lying in it).
// P[0..Count-1] hold them in the order found; T is not used.
struct PlaneCrossings {
  std::int32_t Count = 0;
  std::array<TerrainPoint, 3> P{};
  void Append(double x, double y, double z) { P[static_cast<std::size_t>(Count++)] = {x, y, z, 0}; }
};

// Result codes of TriTriIntersect3D.
inline constexpr std::int16_t kNoCrossing = 0;
inline constexpr std::int16_t kCrossingSegment = 1;
inline constexpr std::int16_t kCoplanar = 2;

// The plane through P1, P2, P3: (P2 - P1) x (P3 - P1), d taken at P2.
Plane PlaneFromPoints(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                      double y3, double z3);
// Z of the plane through the three points at (x, y); 0 when they are collinear in plan.
double PlaneZAt(double x, double y, double x1, double y1, double z1, double x2, double y2,
                double z2, double x3, double y3, double z3);
// Appends where the edge A-B meets the plane, given the signed distances dA, dB of its
// ends: A when dA = 0, else B when dB = 0, else the crossing when they differ in sign.
void EdgePlaneCrossing(const TerrainPoint& A, const TerrainPoint& B, double dA, double dB,
                       PlaneCrossings& out);
// Fills `out` with the points where triangle P1 P2 P3 meets the plane: the vertices
// lying exactly in it, then the crossings of the edges of the vertex alone on its side.
void TrianglePlaneCrossing(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                           const Plane& plane, PlaneCrossings& out);
// Position t of P3's projection along P1->P2 (0 at P1, 1 at P2) and its distance from
// the line relative to |P2 - P1|. A zero-length segment gives t = 0.5 and a distance of
// 0 when P3 is P1 exactly, 1e38 otherwise.
void ProjectOntoSegment(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                        double& t, double& relDistance);
// True when S1 and S2 are both two-point segments on one line (within 1e-10 relative)
// that overlap; Q1, Q2 then receive the ends of the overlap, else are left alone.
bool SegmentOverlap(const PlaneCrossings& S1, const PlaneCrossings& S2, TerrainPoint& Q1,
                    TerrainPoint& Q2);
// kCrossingSegment with its ends in Q1, Q2 when the two triangles (x, y, z of three
// vertices each) cross along a segment; kCoplanar (Q1, Q2 untouched) when one lies in
// the other's plane; kNoCrossing otherwise, a touch at one vertex included.
std::int16_t TriTriIntersect3D(const std::array<double, 9>& T1, const std::array<double, 9>& T2,
                               TerrainPoint& Q1, TerrainPoint& Q2);

}  // namespace mdv::terrain
