// Intersections of triangles and of whole meshes: in space (the segment along which
// two triangles cross) and in plan (the pieces of one triangle's edges lying over the
// other, lifted onto the other's surface).
//
// The mesh-level members test only the pairs whose plan boxes meet, found through a
// grid of the cutting mesh's boxes and visited in the plain double loop's order; the
// other pairs cannot give anything. The overlay's de-duplication finds "the first later
// unmarked segment with the same ends" among the segments filed under the cells of
// both ends instead of a scan of every later segment.

#include "terrain/analysis/mesh_intersection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <climits>
#include <span>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/mesh_intersection_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/block_arena_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

// --- Planes and crossings -----------------------------------------------------------------

Plane PlaneFromPoints(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                      double y3, double z3) {
  Plane p;
  p.a = (y2 - y1) * (z3 - z1) - (z2 - z1) * (y3 - y1);
  p.b = (x3 - x1) * (z2 - z1) - (x2 - x1) * (z3 - z1);
  p.c = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  p.d = -(p.a * x2 + p.b * y2 + p.c * z2);
  return p;
}

double PlaneZAt(double x, double y, double x1, double y1, double z1, double x2, double y2,
                double z2, double x3, double y3, double z3) {
  const double det = (x2 - x3) * (y1 - y3) - (x1 - x3) * (y2 - y3);
  if (det == 0) return 0;
  return z1 - (((y2 - y3) * (z1 - z3) - (z2 - z3) * (y1 - y3)) * (x - x1) +
               (y - y1) * ((x1 - x3) * (z2 - z3) - (x2 - x3) * (z1 - z3))) /
                  det;
}

void EdgePlaneCrossing(const TerrainPoint& A, const TerrainPoint& B, double dA, double dB,
                       PlaneCrossings& out) {
  if (out.Count >= 3) return;
  if (dA == 0) {
    out.Append(A.X, A.Y, A.Z);
  } else if (dB == 0) {
    out.Append(B.X, B.Y, B.Z);
  } else if (dA * dB < 0) {
    const double t = dB / (dB - dA);
    out.Append((1 - t) * B.X + t * A.X, (1 - t) * B.Y + t * A.Y, (1 - t) * B.Z + t * A.Z);
  }
}

void TrianglePlaneCrossing(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                           const Plane& plane, PlaneCrossings& out) {
  out = {};
  const double d1 = plane.a * P1.X + plane.b * P1.Y + plane.c * P1.Z + plane.d;
  const double d2 = plane.a * P2.X + plane.b * P2.Y + plane.c * P2.Z + plane.d;
  const double d3 = plane.a * P3.X + plane.b * P3.Y + plane.c * P3.Z + plane.d;
  if (d1 == 0) out.Append(P1.X, P1.Y, P1.Z);
  if (d2 == 0) out.Append(P2.X, P2.Y, P2.Z);
  if (d3 == 0) out.Append(P3.X, P3.Y, P3.Z);
  const std::int32_t n = out.Count;
  if (n == 0) {
    if (d1 * d2 < 0 && d1 * d3 < 0) {
      EdgePlaneCrossing(P1, P2, d1, d2, out);
      EdgePlaneCrossing(P1, P3, d1, d3, out);
    } else if (d2 * d1 < 0 && d2 * d3 < 0) {
      EdgePlaneCrossing(P2, P1, d2, d1, out);
      EdgePlaneCrossing(P2, P3, d2, d3, out);
    } else if (d3 * d1 < 0 && d3 * d2 < 0) {
      EdgePlaneCrossing(P3, P1, d3, d1, out);
      EdgePlaneCrossing(P3, P2, d3, d2, out);
    }
  } else if (n == 1) {
    if (d1 == 0) {
      EdgePlaneCrossing(P2, P3, d2, d3, out);
    } else if (d2 == 0) {
      EdgePlaneCrossing(P1, P3, d1, d3, out);
    } else {
      EdgePlaneCrossing(P1, P2, d1, d2, out);
    }
    // The edge's ends on one side give nothing: EdgePlaneCrossing appends only for
    // opposite signs once neither end is 0.
  }
}

void ProjectOntoSegment(const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3,
                        double& t, double& relDistance) {
  const double dx = P2.X - P1.X, dy = P2.Y - P1.Y, dz = P2.Z - P1.Z;
  const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (L != 0) {
    t = (dx * (P3.X - P1.X) + dy * (P3.Y - P1.Y) + dz * (P3.Z - P1.Z)) / (L * L);
    const double ex = P3.X - (P1.X + t * dx), ey = P3.Y - (P1.Y + t * dy),
                 ez = P3.Z - (P1.Z + t * dz);
    relDistance = std::sqrt(ex * ex + ey * ey + ez * ez) / L;
  } else {
    t = 0.5;
    relDistance = (P3.X == P1.X && P3.Y == P1.Y && P3.Z == P1.Z) ? 0 : 1e38;
  }
}

bool SegmentOverlap(const PlaneCrossings& S1, const PlaneCrossings& S2, TerrainPoint& Q1,
                    TerrainPoint& Q2) {
  if (S1.Count != 2 || S2.Count != 2) return false;
  double t1 = 0, r1 = 0, t2 = 0, r2 = 0;
  ProjectOntoSegment(S1.P[0], S1.P[1], S2.P[0], t1, r1);
  ProjectOntoSegment(S1.P[0], S1.P[1], S2.P[1], t2, r2);
  if (!(std::abs(r1) <= 1e-10 && std::abs(r2) <= 1e-10)) return false;
  // -1 before the segment, 0 on it (ends included), 1 beyond it.
  auto place = [](double t) { return t < 0 ? -1 : (t > 1 ? 1 : 0); };
  const int p1 = place(t1), p2 = place(t2);
  if (p1 == p2 && p1 != 0) return false;
  const TerrainPoint* a = nullptr;
  const TerrainPoint* b = nullptr;
  if (p1 == -1) {
    a = &S1.P[0], b = p2 == 0 ? &S2.P[1] : &S1.P[1];
  } else if (p1 == 0) {
    a = p2 == -1 ? &S1.P[0] : &S2.P[0];
    b = p2 == -1 ? &S2.P[0] : (p2 == 0 ? &S2.P[1] : &S1.P[1]);
  } else {
    a = p2 == -1 ? &S1.P[0] : &S2.P[1];
    b = &S1.P[1];
  }
  Q1 = {a->X, a->Y, a->Z, 0};
  Q2 = {b->X, b->Y, b->Z, 0};
  return true;
}

std::int16_t TriTriIntersect3D(const std::array<double, 9>& T1, const std::array<double, 9>& T2,
                               TerrainPoint& Q1, TerrainPoint& Q2) {
  const Plane p1 = PlaneFromPoints(T1[0], T1[1], T1[2], T1[3], T1[4], T1[5], T1[6], T1[7], T1[8]);
  const Plane p2 = PlaneFromPoints(T2[0], T2[1], T2[2], T2[3], T2[4], T2[5], T2[6], T2[7], T2[8]);
  PlaneCrossings s1, s2;
  TrianglePlaneCrossing({T1[0], T1[1], T1[2], 0}, {T1[3], T1[4], T1[5], 0}, {T1[6], T1[7], T1[8], 0},
                        p2, s1);
  TrianglePlaneCrossing({T2[0], T2[1], T2[2], 0}, {T2[3], T2[4], T2[5], 0}, {T2[6], T2[7], T2[8], 0},
                        p1, s2);
  const bool overlap = SegmentOverlap(s1, s2, Q1, Q2);
  if (s1.Count == 3 || s2.Count == 3) return kCoplanar;
  return overlap ? kCrossingSegment : kNoCrossing;
}

// --- Mesh members: space ------------------------------------------------------------------

namespace {

std::array<double, 9> Corners(const MeshTriangle& t) {
  return {t.V1.X, t.V1.Y, t.V1.Z, t.V2.X, t.V2.Y, t.V2.Z, t.V3.X, t.V3.Y, t.V3.Z};
}

// The plan box as ResetBounds and ExtendBounds make it, the test the overlay makes.
PlanBox CornersBox(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
  Extents e;
  ResetBounds(e);
  ExtendBounds(e, a);
  ExtendBounds(e, b);
  ExtendBounds(e, c);
  return {e.Min.X, e.Min.Y, e.Max.X, e.Max.Y};
}

// Boxes of a mesh's triangles, grown for the space test: a crossing found there lies
// within 1e-10 of a segment's length (at most the triangle's size) of both triangles.
std::vector<PlanBox> MeshBoxes(const TriangleMesh& m, bool grow) {
  std::vector<PlanBox> boxes(At(m.TriangleCount()) + 1);
  double c[9];
  for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
    m.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    PlanBox b = CornersBox({c[0], c[1], c[2], 0}, {c[3], c[4], c[5], 0}, {c[6], c[7], c[8], 0});
    if (grow && b.Finite()) {
      const double zlo = std::min({c[2], c[5], c[8]}), zhi = std::max({c[2], c[5], c[8]});
      const double g = 1e-9 * ((b.xmax - b.xmin) + (b.ymax - b.ymin) + (zhi - zlo)) +
                       1e-12 * (std::abs(b.xmin) + std::abs(b.ymin) + std::abs(b.xmax) + std::abs(b.ymax));
      b = {b.xmin - g, b.ymin - g, b.xmax + g, b.ymax + g};
    }
    boxes[At(i)] = b;
  }
  return boxes;
}

// A two-point csPath line from a to b.
std::shared_ptr<PointList> PathLine(const TerrainPoint& a, const TerrainPoint& b) {
  auto line = std::make_shared<PointList>();
  line->Model = csPath;
  // AddVertex twice, the table grown once.
  const std::array<double, 3> ends[2] = {{a.X, a.Y, a.Z}, {b.X, b.Y, b.Z}};
  line->AddVertices(std::span<const std::array<double, 3>>(ends), {},
                    [](std::int32_t, std::size_t) { return base::Variant(); });
  return line;
}

}  // namespace

bool TriangleMesh::TriangleIntersectTriangle(std::int32_t srcTriangleIndex, double x1, double y1,
                                             double z1, double x2, double y2, double z2, double x3,
                                             double y3, double z3, double& xInt1, double& yInt1,
                                             double& zInt1, double& xInt2, double& yInt2,
                                             double& zInt2) const {
  if (srcTriangleIndex < 1 || srcTriangleIndex > TriangleCount()) return false;
  const MeshTriangle t = std::as_const(triangles_)[At(srcTriangleIndex)];
  TerrainPoint q1, q2;
  const std::int16_t code = TriTriIntersect3D(Corners(t), {x1, y1, z1, x2, y2, z2, x3, y3, z3}, q1, q2);
  if (code == kCrossingSegment) {
    xInt1 = q1.X, yInt1 = q1.Y, zInt1 = q1.Z;
    xInt2 = q2.X, yInt2 = q2.Y, zInt2 = q2.Z;
  }
  return code == kCrossingSegment || code == kCoplanar;
}

void TriangleMesh::Mesh_Intersects_Mesh(const TriangleMesh* CuttingMesh,
                                        base::CollectionPtr& RetConstraints) const {
  if (CuttingMesh == nullptr || TriangleCount() == 0 || CuttingMesh->TriangleCount() == 0) return;
  const BoxPairs pairs(MeshBoxes(*CuttingMesh, true));
  const std::vector<PlanBox> mine = MeshBoxes(*this, true);
  auto result = std::make_shared<base::Collection>();
  std::vector<std::int32_t> js;
  // GetTriangle leaves its outputs alone for a number out of range; the candidates
  // never are, but the compiler cannot tell once it sees GetTriangle's body.
  double c[9] = {};
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    pairs.Candidates(mine[At(i)], js);
    if (js.empty()) continue;
    const std::array<double, 9> ti = Corners(std::as_const(triangles_)[At(i)]);
    for (const std::int32_t j : js) {
      CuttingMesh->GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      TerrainPoint q1, q2;
      if (TriTriIntersect3D(ti, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]}, q1, q2) ==
          kCrossingSegment) {
        result->Add(base::Variant(PathLine(q1, q2)));
      }
    }
  }
  if (result->Count() > 0) RetConstraints = std::move(result);
}

// --- Mesh members: plan overlay -----------------------------------------------------------

namespace {

struct OverlayPiece {
  TerrainPoint a, b;
};

// The closed triangle o[1..3] holds (x, y), decided exactly: no side has the point
// strictly on its far side (a triangle without plan area holds its segment). The
// angle sums of PointInPolygon also took points up to a few thousandths of an edge's
// length outside as on it, and pieces then reached past the other triangle.
bool HoldsExactly(const std::array<PlanPoint, 5>& o, double x, double y) {
  const int s1 = Orient2d(o[1].X, o[1].Y, o[2].X, o[2].Y, x, y);
  const int s2 = Orient2d(o[2].X, o[2].Y, o[3].X, o[3].Y, x, y);
  const int s3 = Orient2d(o[3].X, o[3].Y, o[1].X, o[1].Y, x, y);
  const bool pos = s1 > 0 || s2 > 0 || s3 > 0, neg = s1 < 0 || s2 < 0 || s3 < 0;
  if (pos && neg) return false;
  if (pos || neg) return true;
  return x >= std::min({o[1].X, o[2].X, o[3].X}) && x <= std::max({o[1].X, o[2].X, o[3].X}) &&
         y >= std::min({o[1].Y, o[2].Y, o[3].Y}) && y <= std::max({o[1].Y, o[2].Y, o[3].Y});
}

// The closed segments A-B and E1-E2 meet, decided exactly.
bool SegmentsMeetExactly(const PlanPoint& A, const PlanPoint& B, const TerrainPoint& E1,
                         const TerrainPoint& E2) {
  const int o1 = Orient2d(A.X, A.Y, B.X, B.Y, E1.X, E1.Y), o2 = Orient2d(A.X, A.Y, B.X, B.Y, E2.X, E2.Y);
  const int o3 = Orient2d(E1.X, E1.Y, E2.X, E2.Y, A.X, A.Y), o4 = Orient2d(E1.X, E1.Y, E2.X, E2.Y, B.X, B.Y);
  if (o1 * o2 > 0 || o3 * o4 > 0) return false;
  if (o1 != 0 || o2 != 0) return true;
  // Collinear: their boxes overlap.
  return std::max(std::min(A.X, B.X), std::min(E1.X, E2.X)) <= std::min(std::max(A.X, B.X), std::max(E1.X, E2.X)) &&
         std::max(std::min(A.Y, B.Y), std::min(E1.Y, E2.Y)) <= std::min(std::max(A.Y, B.Y), std::max(E1.Y, E2.Y));
}

// A triangle's outline, with its plan box.
struct Outline {
  Outline() = default;
  Outline(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c)
      : o{PlanPoint{}, PlanPoint{a.X, a.Y}, PlanPoint{b.X, b.Y}, PlanPoint{c.X, c.Y},
          PlanPoint{a.X, a.Y}},
        box(CornersBox(a, b, c)) {}
  const std::array<PlanPoint, 5>& Points() const { return o; }
  bool Holds(double x, double y) const { return HoldsExactly(o, x, y); }
  std::array<PlanPoint, 5> o{};
  PlanBox box;
};

// The piece of segment E1-E2 that lies over the closed triangle `outline`, or false
// when none.
//
// The segment's inside part is the stretch between the crossings of the triangle's
// outline farthest along it, bounded by an end that lies inside. This is what taking
// "the first edge met" gives when the segment crosses the outline at distinct points
// of distinct edges; where it passes through a corner (met by two edges at once), runs
// along an edge (parallel lines give no crossing point: the overlap's ends stand in),
// or only touches the outline at one point, the stretch still gives the true piece and
// a touch gives none.
template <class Outline>
bool PieceOver(const Outline& outline, const TerrainPoint& E1, const TerrainPoint& E2,
               OverlayPiece& piece) {
  const bool in1 = outline.Holds(E1.X, E1.Y);
  const bool in2 = outline.Holds(E2.X, E2.Y);
  if (in1 && in2) {
    piece = {E1, E2};
    return true;
  }
  const double dx = E2.X - E1.X, dy = E2.Y - E1.Y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0)) return false;
  auto param = [&](double x, double y) { return ((x - E1.X) * dx + (y - E1.Y) * dy) / len2; };
  // Crossings in edge order, with the edge that gave each.
  struct Hit {
    double t, x, y;
    int edge;
  };
  // At most four per edge (two of the edge, two of the segment when collinear).
  std::array<Hit, 12> buf;
  std::size_t nhits = 0;
  auto push = [&](double t, double x, double y, int edge) { buf[nhits++] = Hit{t, x, y, edge}; };
  for (int k = 1; k <= 3; ++k) {
    const PlanPoint& A = outline.Points()[At(k)];
    const PlanPoint& B = outline.Points()[At(k + 1)];
    if (!SegmentsMeetExactly(A, B, E1, E2)) continue;
    double x = 0, y = 0;
    if (!IntersectLines(A.X, A.Y, B.X, B.Y, E1.X, E1.Y, E2.X, E2.Y, x, y)) {
      push(param(x, y), x, y, k);
      continue;
    }
    // Parallel: the edge's ends that lie on the segment stand for the overlap, with
    // the segment's ends that lie on the edge.
    const double ex = B.X - A.X, ey = B.Y - A.Y;
    const bool collinear = Orient2d(E1.X, E1.Y, E2.X, E2.Y, A.X, A.Y) == 0 &&
                           Orient2d(E1.X, E1.Y, E2.X, E2.Y, B.X, B.Y) == 0;
    if (!collinear) continue;
    const double ta = param(A.X, A.Y), tb = param(B.X, B.Y);
    if (ta >= 0 && ta <= 1) push(ta, A.X, A.Y, k);
    if (tb >= 0 && tb <= 1) push(tb, B.X, B.Y, k);
    const double elen2 = ex * ex + ey * ey;
    if (elen2 > 0) {
      const double s1 = ((E1.X - A.X) * ex + (E1.Y - A.Y) * ey) / elen2;
      const double s2 = ((E2.X - A.X) * ex + (E2.Y - A.Y) * ey) / elen2;
      if (s1 >= 0 && s1 <= 1) push(0, E1.X, E1.Y, k);
      if (s2 >= 0 && s2 <= 1) push(1, E2.X, E2.Y, k);
    }
  }
  if (nhits == 0) return false;
  const auto end = buf.begin() + static_cast<std::ptrdiff_t>(nhits);
  auto lo = std::min_element(buf.begin(), end, [](const Hit& p, const Hit& q) { return p.t < q.t; });
  auto hi = std::max_element(buf.begin(), end, [](const Hit& p, const Hit& q) { return p.t < q.t; });
  const TerrainPoint L{lo->x, lo->y, 0, 0}, H{hi->x, hi->y, 0, 0};
  if (in1) {
    piece = {E1, H};
  } else if (in2) {
    piece = {L, E2};
  } else {
    if (lo == hi || (lo->x == hi->x && lo->y == hi->y)) return false;  // a touch
    // The crossing of the earlier edge comes first.
    piece = lo->edge <= hi->edge ? OverlayPiece{L, H} : OverlayPiece{H, L};
  }
  return true;
}

bool BoxesMeet(const PlanBox& a, const PlanBox& b) {
  const bool apart_x = b.xmin > a.xmax || b.xmax < a.xmin;
  const bool apart_y = b.ymin > a.ymax || b.ymax < a.ymin;
  return !(apart_x || apart_y);
}

}  // namespace

namespace {

// The overlay pieces of triangle A (elevations from `zA`) and triangle B, in the
// order TriangleIntersectTriangle2D hands them back: B's edges over A, then A's edges
// over B.
template <class Outline, class ZOfA, class Emit>
void OverlayPieces(const MeshTriangle& A, const Outline& outlineA, const TerrainPoint& B1,
                   const TerrainPoint& B2, const TerrainPoint& B3, const Outline& outlineB, ZOfA&& zA,
                   Emit&& emit) {
  if (!BoxesMeet(outlineA.box, outlineB.box)) return;
  const TerrainPoint edgesB[4] = {B1, B2, B3, B1};
  const TerrainPoint edgesA[4] = {A.V1, A.V2, A.V3, A.V1};
  OverlayPiece p;
  for (int k = 0; k < 3; ++k) {
    if (!PieceOver(outlineA, edgesB[k], edgesB[k + 1], p)) continue;
    p.a.Z = zA(p.a.X, p.a.Y);
    p.b.Z = zA(p.b.X, p.b.Y);
    emit(p);
  }
  for (int k = 0; k < 3; ++k) {
    if (!PieceOver(outlineB, edgesA[k], edgesA[k + 1], p)) continue;
    p.a.Z = PlaneZAt(p.a.X, p.a.Y, B1.X, B1.Y, B1.Z, B2.X, B2.Y, B2.Z, B3.X, B3.Y, B3.Z);
    p.b.Z = PlaneZAt(p.b.X, p.b.Y, B1.X, B1.Y, B1.Z, B2.X, B2.Y, B2.Z, B3.X, B3.Y, B3.Z);
    emit(p);
  }
}

}  // namespace

void TriangleMesh::TriangleIntersectTriangle2D(std::int32_t TriIdx, double x1, double y1, double z1,
                                               double x2, double y2, double z2, double x3, double y3,
                                               double z3, base::CollectionPtr& RetPlist) const {
  if (TriIdx < 1 || TriIdx > TriangleCount()) return;
  const MeshTriangle A = std::as_const(triangles_)[At(TriIdx)];
  const TerrainPoint B1{x1, y1, z1, 0}, B2{x2, y2, z2, 0}, B3{x3, y3, z3, 0};
  if (!BoxesMeet(CornersBox(A.V1, A.V2, A.V3), CornersBox(B1, B2, B3))) return;
  // Every pair is processed, shared corners or not: leaving out pairs that share an
  // edge through A's first corner lost overlay edges.
  auto lines = std::make_shared<base::Collection>();
  OverlayPieces(
      A, Outline(A.V1, A.V2, A.V3), B1, B2, B3, Outline(B1, B2, B3),
      [&](double x, double y) { return GetZ(TriIdx, x, y); },
      [&](const OverlayPiece& p) { lines->Add(base::Variant(PathLine(p.a, p.b))); });
  RetPlist = std::move(lines);
}

namespace {

// Segments filed by the plan cells of both their ends (an unordered pair, so that a
// segment and its reverse share a key). A segment matching another within 0.001 at
// both ends, end for end or crosswise, has its ends in the cells that the other's ends
// reach, so a query reads the few keys of those cell pairs: usually one run holding
// little more than the segment's own copies. Cells are sized from the segments'
// lengths (ends of one segment rarely share a cell with a third end) but never below
// 0.0025, so that an end's reach meets at most 4 cells a side. A key is 32 bits of a
// hash of its cells: keys that share them share a run, harmless, every candidate is
// tested exactly.
class SegmentGrid {
 public:
  SegmentGrid(const std::vector<TerrainPoint>& ends1, const std::vector<TerrainPoint>& ends2)
      : ends1_(ends1), ends2_(ends2) {
    inv_ = 1 / CellSize();
    const std::size_t n = ends1.size();
    ReserveFresh(entries_, n);
    for (std::size_t s = 0; s < n; ++s) {
      std::uint64_t h1 = 0, h2 = 0;
      // A non-finite end matches nothing: the segment is not filed.
      if (!CellHash(ends1[s], h1) || !CellHash(ends2[s], h2)) continue;
      entries_.push_back({PairKey(h1, h2), static_cast<std::int32_t>(s)});
    }
    Seal();
  }

  // Marks, for each segment a in order, the first later unmarked segment whose ends
  // match a's. A segment whose ends' reaches each lie in one cell looks only at its
  // own run, and a run that no wider reach meets is looked at only by its members: such
  // runs are worked through on their own, members in order, reading the entries in
  // sequence. The other segments query the table in order, as the plain loop would;
  // the two groups never touch each other's marks.
  void Mark(std::vector<bool>& marked) const {
    const std::size_t n = entries_.size();
    // Runs met by a reach of more than one cell.
    std::vector<char> mixed(n, 0);
    std::uint32_t keys[kMaxReach * kMaxReach];
    for (std::size_t s = 0; s < ends1_.size(); ++s) {
      // One key is the segment's own: its run holds every candidate.
      const int nk = QueryKeys(s, keys);
      if (nk <= 1) continue;
      for (int k = 0; k < nk; ++k) {
        const std::size_t first = Find(keys[k]);
        if (first < n) mixed[first] = 1;
      }
    }
    std::vector<std::int32_t> queries;
    // The entries come in key order, their segments' ends from all over the arrays:
    // their memory is asked for a few runs ahead.
    constexpr std::size_t kAhead = 24;
    std::size_t ahead = 0;
    for (std::size_t r = 0; r < n;) {
      for (; ahead < n && ahead < r + kAhead; ++ahead) {
        const auto s = static_cast<std::size_t>(entries_[ahead].segment);
        __builtin_prefetch(&ends1_[s]);
        __builtin_prefetch(&ends2_[s]);
      }
      std::size_t end = r + 1;
      while (end < n && entries_[end].key == entries_[r].key) ++end;
      if (mixed[r]) {
        for (std::size_t k = r; k < end; ++k) queries.push_back(entries_[k].segment);
      } else {
        for (std::size_t p = r; p + 1 < end; ++p) {
          const std::size_t a = static_cast<std::size_t>(entries_[p].segment);
          for (std::size_t q = p + 1; q < end; ++q) {
            const std::size_t b = static_cast<std::size_t>(entries_[q].segment);
            if (!marked[b] && Match(a, b)) {
              marked[b] = true;
              break;
            }
          }
        }
      }
      r = end;
    }
    std::sort(queries.begin(), queries.end());
    for (const std::int32_t a : queries) {
      const std::int32_t b = FirstDuplicate(static_cast<std::size_t>(a), marked);
      if (b >= 0) marked[static_cast<std::size_t>(b)] = true;
    }
  }

 private:
  bool Match(std::size_t a, std::size_t b) const {
    const bool same = PointsEqual2D(ends1_[a], ends1_[b]) && PointsEqual2D(ends2_[a], ends2_[b]);
    return same || (PointsEqual2D(ends1_[a], ends2_[b]) && PointsEqual2D(ends2_[a], ends1_[b]));
  }
  // The distinct keys of the cell pairs that segment a's ends reach.
  int QueryKeys(std::size_t a, std::uint32_t* keys) const {
    std::uint64_t c1[kMaxReach], c2[kMaxReach];
    const int n1 = ReachCells(ends1_[a], c1), n2 = ReachCells(ends2_[a], c2);
    int nk = 0;
    for (int i = 0; i < n1; ++i) {
      for (int j = 0; j < n2; ++j) {
        const std::uint32_t key = PairKey(c1[i], c2[j]);
        if (std::find(keys, keys + nk, key) == keys + nk) keys[nk++] = key;  // a shared run
      }
    }
    return nk;
  }
  // The first segment after a, not marked, whose ends match a's; -1 when none.
  std::int32_t FirstDuplicate(std::size_t a, const std::vector<bool>& marked) const {
    std::uint32_t keys[kMaxReach * kMaxReach];
    const int nk = QueryKeys(a, keys);
    std::int32_t best = -1;
    for (int i = 0; i < nk; ++i) {
      {
        const std::uint32_t key = keys[i];
        for (std::size_t k = Find(key); k < entries_.size() && entries_[k].key == key; ++k) {
          const std::int32_t b = entries_[k].segment;
          const std::size_t ub = static_cast<std::size_t>(b);
          if (ub <= a) continue;
          if (best >= 0 && b >= best) break;  // ascending within a run
          if (marked[ub]) continue;
          if (Match(a, ub)) {
            best = b;
            break;
          }
        }
      }
    }
    return best;
  }

  static constexpr double kMinCell = 0.0025;
  static constexpr double kReach = 0.0011;  // the tolerance with room for rounding
  static constexpr int kMaxSide = 4;        // cells an end's reach meets along one axis
  static constexpr int kMaxReach = kMaxSide * kMaxSide;
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Entry {
    std::uint32_t key;
    std::int32_t segment;
  };
  // A cell's run: its key beside its first entry, so that a probe reads one slot.
  struct Run {
    std::uint32_t key;
    std::uint32_t first;
  };

  // A quarter of a short segment's length (the tenth shortest of a sample).
  double CellSize() const {
    std::vector<double> len;
    const std::size_t n = ends1_.size();
    const std::size_t step = n / 4096 + 1;
    for (std::size_t s = 0; s < n; s += step) {
      const double dx = ends2_[s].X - ends1_[s].X, dy = ends2_[s].Y - ends1_[s].Y;
      const double l = std::sqrt(dx * dx + dy * dy);
      if (std::isfinite(l)) len.push_back(l);
    }
    if (len.empty()) return kMinCell;
    const auto q = len.begin() + static_cast<std::ptrdiff_t>(len.size() / 10);
    std::nth_element(len.begin(), q, len.end());
    const double cell = *q / 4;
    return cell > kMinCell && std::isfinite(1 / cell) ? cell : kMinCell;
  }
  // A monotone map to cell numbers (clamped far out, where cells merge), so that every
  // point of a reach lies in a cell of its range.
  // Cell borders sit off round numbers: ends on a regular grid (whole metres, say)
  // would otherwise all lie on borders, their reaches meeting four cells.
  std::int64_t Cell(double v) const {
    const double f = std::floor(v * inv_ + 0.381966011250105);
    return static_cast<std::int64_t>(std::clamp(f, -1e15, 1e15));
  }
  static std::uint64_t Hash(std::int64_t cx, std::int64_t cy) {
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 29);
  }
  bool CellHash(const TerrainPoint& p, std::uint64_t& h) const {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    h = Hash(Cell(p.X), Cell(p.Y));
    return true;
  }
  static std::uint32_t PairKey(std::uint64_t h1, std::uint64_t h2) {
    const std::uint64_t lo = std::min(h1, h2), hi = std::max(h1, h2);
    std::uint64_t h = lo * 0xD6E8FEB86659FD93ull ^ (hi + 0x9E3779B97F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return static_cast<std::uint32_t>(h >> 32);
  }
  // The cells where an end within 0.001 of p may lie; none for a non-finite p.
  int ReachCells(const TerrainPoint& p, std::uint64_t* out) const {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return 0;
    const double rx = kReach + std::abs(p.X) * 1e-15, ry = kReach + std::abs(p.Y) * 1e-15;
    const std::int64_t x0 = Cell(p.X - rx), y0 = Cell(p.Y - ry);
    const std::int64_t x1 = std::min(Cell(p.X + rx), x0 + kMaxSide - 1);
    const std::int64_t y1 = std::min(Cell(p.Y + ry), y0 + kMaxSide - 1);
    int n = 0;
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      for (std::int64_t cx = x0; cx <= x1; ++cx) out[n++] = Hash(cx, cy);
    }
    return n;
  }
  // Orders the entries by key, segments ascending within a key (they come in segment
  // order and the radix sort is stable), and indexes the runs.
  void Seal() {
    std::vector<Entry> tmp;
    ReserveFresh(tmp, entries_.size());
    tmp.resize(entries_.size());
    for (const int shift : {0, 16}) {
      std::vector<std::size_t> start(65537, 0);
      for (const Entry& e : entries_) ++start[((e.key >> shift) & 0xFFFF) + 1];
      for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
      for (const Entry& e : entries_) tmp[start[(e.key >> shift) & 0xFFFF]++] = e;
      entries_.swap(tmp);
    }
    std::size_t runs = 0;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (k == 0 || entries_[k].key != entries_[k - 1].key) ++runs;
    }
    std::size_t size = 16;
    while (size < 2 * runs) size *= 2;
    table_.assign(size, Run{0, kEmpty});
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (k > 0 && entries_[k].key == entries_[k - 1].key) continue;
      std::size_t h = Slot(entries_[k].key);
      while (table_[h].first != kEmpty) h = (h + 1) & (size - 1);
      table_[h] = Run{entries_[k].key, static_cast<std::uint32_t>(k)};
    }
  }
  std::size_t Slot(std::uint32_t key) const {
    return static_cast<std::size_t>(key * 0x9E3779B1u) & (table_.size() - 1);
  }
  // The first entry with `key`, or entries_.size() when there is none.
  std::size_t Find(std::uint32_t key) const {
    if (entries_.empty()) return 0;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t h = Slot(key); table_[h].first != kEmpty; h = (h + 1) & mask) {
      if (table_[h].key == key) return table_[h].first;
    }
    return entries_.size();
  }

  const std::vector<TerrainPoint>& ends1_;
  const std::vector<TerrainPoint>& ends2_;
  double inv_ = 0;
  std::vector<Entry> entries_;
  std::vector<Run> table_;
};

}  // namespace

// De-duplicates the overlay segments as the plain loop does: for each segment a in
// order, the first later segment not yet marked whose ends match a's (end for end or
// crosswise, within 0.001 in plan) is marked.
namespace {
std::vector<bool> MarkDuplicateSegments(const std::vector<TerrainPoint>& ends1,
                                        const std::vector<TerrainPoint>& ends2) {
  const std::size_t n = ends1.size();
  std::vector<bool> marked(n, false);
  SegmentGrid(ends1, ends2).Mark(marked);
  return marked;
}
}  // namespace

// Room for n values in v, the new table mapped before anything is copied into it.
template <class T>
void GrowFresh(std::vector<T>& v, std::size_t n) {
  std::vector<T> bigger;
  ReserveFresh(bigger, n);
  bigger.insert(bigger.end(), v.begin(), v.end());
  v.swap(bigger);
}

// The most pieces the end tables are reserved for at once.
constexpr std::int64_t kMaxPieces = std::int64_t{1} << 31;

// The last triangle whose corners 4 i + k can name in 32 bits.
constexpr std::int32_t kMaxCornerTriangle = (INT32_MAX >> 2) - 1;

bool OverlaySegments(const TriangleMesh& mesh, const TriangleMesh* cutting,
                     std::vector<TerrainPoint>& ends1, std::vector<TerrainPoint>& ends2,
                     std::vector<std::int32_t>* corners, PercentSpan* progress) {
  ends1.clear();
  ends2.clear();
  if (corners != nullptr) corners->clear();
  if (cutting != nullptr && mesh.TriangleCount() > 0 && cutting->TriangleCount() > 0) {
    const BoxPairs pairs(MeshBoxes(*cutting, false));
    const std::vector<PlanBox> mine = MeshBoxes(mesh, false);
    std::vector<std::int32_t> js;
    // The cutting triangles' outlines, kept for the next triangles of `mesh`, which
    // mostly meet the same ones.
    struct Cached {
      std::int32_t j = 0;
      TerrainPoint B1, B2, B3;
      Outline outline;
    };
    std::vector<Cached> cache(1024);
    // A pair gives at most six pieces (each triangle's three edges over the other): the
    // end tables are reserved for that many at once and take their pages, large where
    // the system gives them, as the pieces are written. Doubled, each step mapped and
    // copied the whole table again (1.2 GB of fresh pages for 6M pieces).
    std::int64_t pairs_bound = 0;
    for (std::int32_t i = 1; i <= mesh.TriangleCount(); ++i) pairs_bound += pairs.CandidateBound(mine[At(i)]);
    try {
      const auto bound = static_cast<std::size_t>(std::min<std::int64_t>(6 * pairs_bound, kMaxPieces));
      ends1.reserve(bound);
      ends2.reserve(bound);
      AdviseLargePages(ends1.data(), bound * sizeof(TerrainPoint));
      AdviseLargePages(ends2.data(), bound * sizeof(TerrainPoint));
      if (corners != nullptr) {
        corners->reserve(2 * bound);
        AdviseLargePages(corners->data(), 2 * bound * sizeof(std::int32_t));
      }
    } catch (const std::bad_alloc&) {
      // No room to reserve it all: the tables grow as they fill.
    }
    double a[9], c[9];
    for (std::int32_t i = 1; i <= mesh.TriangleCount(); ++i) {
      if (progress != nullptr && !progress->Step(i)) {
        std::vector<TerrainPoint>().swap(ends1);
        std::vector<TerrainPoint>().swap(ends2);
        if (corners != nullptr) std::vector<std::int32_t>().swap(*corners);
        return false;
      }
      pairs.Candidates(mine[At(i)], js);
      if (js.empty()) continue;
      mesh.GetTriangle(i, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      const MeshTriangle A{{a[0], a[1], a[2], 0}, {a[3], a[4], a[5], 0}, {a[6], a[7], a[8], 0}};
      const Outline outlineA(A.V1, A.V2, A.V3);
      for (const std::int32_t j : js) {
        Cached& b = cache[static_cast<std::size_t>(j) & (cache.size() - 1)];
        if (b.j != j) {
          cutting->GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
          b.j = j;
          b.B1 = {c[0], c[1], c[2], 0}, b.B2 = {c[3], c[4], c[5], 0}, b.B3 = {c[6], c[7], c[8], 0};
          b.outline = Outline(b.B1, b.B2, b.B3);
        }
        // The pieces TriangleIntersectTriangle2D would hand back, without a line
        // object per piece.
        OverlayPieces(
            A, outlineA, b.B1, b.B2, b.B3, b.outline,
            [&](double x, double y) { return mesh.GetZ(i, x, y); },
            [&](const OverlayPiece& p) {
              if (PointsEqual3D(p.a, p.b)) return;
              if (ends1.size() == ends1.capacity()) {
                // Past the reserve: each doubling is mapped at once, in large pages
                // where the system gives them, instead of a fault per small page.
                const std::size_t more = std::max<std::size_t>(1024, 2 * ends1.capacity());
                GrowFresh(ends1, more);
                GrowFresh(ends2, more);
                if (corners != nullptr) GrowFresh(*corners, 2 * more);
              }
              ends1.push_back(p.a);
              ends2.push_back(p.b);
              if (corners == nullptr) return;
              auto corner = [&](const TerrainPoint& e) -> std::int32_t {
                if (i > kMaxCornerTriangle) return 0;
                const TerrainPoint* v[3] = {&A.V1, &A.V2, &A.V3};
                for (int k = 0; k < 3; ++k) {
                  if (e.X == v[k]->X && e.Y == v[k]->Y) return 4 * i + k + 1;
                }
                return 0;
              };
              corners->push_back(corner(p.a));
              corners->push_back(corner(p.b));
            });
      }
    }
  }
  const std::vector<bool> marked = MarkDuplicateSegments(ends1, ends2);
  std::size_t kept = 0;
  for (std::size_t s = 0; s < ends1.size(); ++s) {
    if (marked[s]) continue;
    ends1[kept] = ends1[s];
    ends2[kept] = ends2[s];
    if (corners != nullptr) {
      (*corners)[2 * kept] = (*corners)[2 * s];
      (*corners)[2 * kept + 1] = (*corners)[2 * s + 1];
    }
    ++kept;
  }
  // The pages past the kept ends go back; copied into tables of their size, they
  // took as many fresh pages again.
  ends1.resize(kept);
  ends2.resize(kept);
  ReleasePages(ends1.data() + kept, ends1.data() + ends1.capacity());
  ReleasePages(ends2.data() + kept, ends2.data() + ends2.capacity());
  if (corners != nullptr) {
    corners->resize(2 * kept);
    ReleasePages(corners->data() + 2 * kept, corners->data() + corners->capacity());
  }
  return true;
}

// An overlay hands back its lines by the million: their objects (with their shared
// counts) and their points all lie in one block (BlockArena), filled in order, in
// large pages where the system gives them, instead of an object and a point table
// of its own from the heap for each.
base::CollectionPtr PathLines(const std::vector<TerrainPoint>& ends1,
                              const std::vector<TerrainPoint>& ends2, PercentSpan* progress) {
  auto result = std::make_shared<base::Collection>();
  const std::size_t n = std::min(ends1.size(), ends2.size());
  if (n == 0) return result;
  result->Reserve(n);
  AdviseLargePages(std::to_address(result->begin()), sizeof(base::Variant) * n);
  // A line's object and shared count take at most kObject; its points slot 0 and two.
  constexpr std::size_t kObject = (sizeof(PointList) + 64 + 7) / 8 * 8;
  constexpr std::size_t kPoints = 3 * sizeof(TerrainPoint);
  const std::size_t objects_end = kObject * n;
  BlockArena* const arena = BlockArena::Make(objects_end + kPoints * n);
  struct Hold {
    BlockArena* arena;
    ~Hold() { arena->Release(); }
  } hold{arena};
  arena->SetLane(BlockArena::kObjects, 0, objects_end);
  arena->SetLane(BlockArena::kPoints, objects_end, arena->size());
  const BlockAllocator<PointList> in_block(arena);
  for (std::size_t s = 0; s < n; ++s) {
    if (progress != nullptr && !progress->Step(static_cast<std::int64_t>(s))) return nullptr;
    auto line = std::allocate_shared<PointList>(in_block, *arena, 2);
    line->Model = csPath;
    line->AddVertex(ends1[s].X, ends1[s].Y, ends1[s].Z);
    line->AddVertex(ends2[s].X, ends2[s].Y, ends2[s].Z);
    result->Add(base::Variant(std::move(line)));
  }
  // Later growth of a line goes to the heap; the pages past the lines go back.
  arena->CloseLanes(objects_end);
  return result;
}

void TriangleMesh::Mesh_Intersects_Mesh_2D(const TriangleMesh* CuttingMesh,
                                           base::CollectionPtr& RetLines) const {
  std::vector<TerrainPoint> ends1, ends2;
  OverlaySegments(*this, CuttingMesh, ends1, ends2);
  RetLines = PathLines(ends1, ends2);
}

}  // namespace mdv::terrain
