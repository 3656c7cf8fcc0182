// Intersections of triangles and of whole meshes: in space (the segment along which
// two triangles cross) and in plan (the pieces of one triangle's edges lying over the
// other, lifted onto the other's surface).
//
// The mesh-level members test only the pairs whose plan boxes meet, found through a
// grid of the cutting mesh's boxes and visited in the plain double loop's order; the
// other pairs cannot give anything. The overlay's de-duplication finds "the first later
// unmarked segment with the same ends" through a hash of segment ends instead of a
// scan of every later segment.

#include "terrain/analysis/mesh_intersection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <climits>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/outline_position_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

std::size_t At(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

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
PlanBox BoxOf(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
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
    PlanBox b = BoxOf({c[0], c[1], c[2], 0}, {c[3], c[4], c[5], 0}, {c[6], c[7], c[8], 0});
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

std::shared_ptr<PointList> PathLine(const TerrainPoint& a, const TerrainPoint& b) {
  auto line = std::make_shared<PointList>();
  line->Model = csPath;
  line->AddVertex(a.X, a.Y, a.Z);
  line->AddVertex(b.X, b.Y, b.Z);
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
  double c[9];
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

struct Piece {
  TerrainPoint a, b;
};

// The piece of segment E1-E2 that lies over the closed triangle `outline` (1..4, slot 0
// unused; corners C[0..2]), or false when none.
//
// The segment's inside part is the stretch between the crossings of the triangle's
// outline farthest along it, bounded by an end that lies inside. This is what taking
// "the first edge met" gives when the segment crosses the outline at distinct points
// of distinct edges; where it passes through a corner (met by two edges at once), runs
// along an edge (parallel lines give no crossing point: the overlap's ends stand in),
// or only touches the outline at one point, the stretch still gives the true piece and
// a touch gives none.
bool PieceOver(const std::array<PlanPoint, 5>& outline, const TerrainPoint& E1,
               const TerrainPoint& E2, Piece& piece) {
  const bool in1 = TriangleOutlineCode(outline, E1.X, E1.Y) >= 2;
  const bool in2 = TriangleOutlineCode(outline, E2.X, E2.Y) >= 2;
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
    const PlanPoint& A = outline[At(k)];
    const PlanPoint& B = outline[At(k + 1)];
    if (!SegmentsIntersect(A.X, A.Y, B.X, B.Y, E1.X, E1.Y, E2.X, E2.Y)) continue;
    double x = 0, y = 0;
    if (!IntersectLines(A.X, A.Y, B.X, B.Y, E1.X, E1.Y, E2.X, E2.Y, x, y)) {
      push(param(x, y), x, y, k);
      continue;
    }
    // Parallel: the edge's ends that lie on the segment stand for the overlap, with
    // the segment's ends that lie on the edge.
    const double ex = B.X - A.X, ey = B.Y - A.Y;
    const bool collinear = (A.X - E1.X) * dy - (A.Y - E1.Y) * dx == 0 &&
                           (B.X - E1.X) * dy - (B.Y - E1.Y) * dx == 0;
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
    piece = lo->edge <= hi->edge ? Piece{L, H} : Piece{H, L};
  }
  return true;
}

std::array<PlanPoint, 5> ClosedOutline(const TerrainPoint& a, const TerrainPoint& b,
                                       const TerrainPoint& c) {
  return {PlanPoint{}, PlanPoint{a.X, a.Y}, PlanPoint{b.X, b.Y}, PlanPoint{c.X, c.Y},
          PlanPoint{a.X, a.Y}};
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
template <class ZOfA, class Emit>
void OverlayPieces(const MeshTriangle& A, const TerrainPoint& B1, const TerrainPoint& B2,
                   const TerrainPoint& B3, ZOfA&& zA, Emit&& emit) {
  if (!BoxesMeet(BoxOf(A.V1, A.V2, A.V3), BoxOf(B1, B2, B3))) return;
  const std::array<PlanPoint, 5> outlineA = ClosedOutline(A.V1, A.V2, A.V3);
  const std::array<PlanPoint, 5> outlineB = ClosedOutline(B1, B2, B3);
  const TerrainPoint edgesB[4] = {B1, B2, B3, B1};
  const TerrainPoint edgesA[4] = {A.V1, A.V2, A.V3, A.V1};
  Piece p;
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
  if (!BoxesMeet(BoxOf(A.V1, A.V2, A.V3), BoxOf(B1, B2, B3))) return;
  // Every pair is processed, shared corners or not: leaving out pairs that share an
  // edge through A's first corner lost overlay edges.
  auto lines = std::make_shared<base::Collection>();
  OverlayPieces(
      A, B1, B2, B3, [&](double x, double y) { return GetZ(TriIdx, x, y); },
      [&](const Piece& p) { lines->Add(base::Variant(PathLine(p.a, p.b))); });
  RetPlist = std::move(lines);
}

namespace {

// Segment ends filed by plan cells a little wider than the matching reach, so that
// the ends within 0.001 of a point lie in at most 2 x 2 cells. A cell is known by 32
// bits of a hash of its numbers (cells that share them share a run: harmless, every
// candidate is tested exactly). The entries are sorted by cell once, and an
// open-addressing table of the cells' runs finds one: a flat layout where a hash of
// small vectors spent most of the overlay's time.
class EndGrid {
 public:
  static constexpr double kCell = 0.0025;

  void Reserve(std::size_t n) { entries_.reserve(n); }
  void Add(const TerrainPoint& p, std::int32_t segment) {
    std::int64_t cx = 0, cy = 0;
    if (!CellOf(p.X, cx) || !CellOf(p.Y, cy)) return;  // a non-finite end matches nothing
    entries_.push_back({Key(cx, cy), segment});
  }
  // Orders the entries by cell, segments ascending within a cell: entries come in
  // segment order, so a stable radix sort on the key is enough.
  void Seal() {
    std::vector<Entry> tmp(entries_.size());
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
  // Calls f(segment) for every segment with an end filed where an end within 0.001
  // of p may lie (a superset: the caller makes the exact test).
  template <class F>
  void Near(const TerrainPoint& p, F&& f) const {
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const double rx = kReach + std::abs(p.X) * 1e-15, ry = kReach + std::abs(p.Y) * 1e-15;
    if (!CellOf(p.X - rx, x0) || !CellOf(p.X + rx, x1) || !CellOf(p.Y - ry, y0) || !CellOf(p.Y + ry, y1)) {
      return;
    }
    // At most 2 x 2 cells; 4 x 4 where rounding widens the reach (|X| near 2.5e12).
    std::uint32_t seen[16];
    int nseen = 0;
    for (std::int64_t cy = y0; cy <= y1; ++cy) {
      for (std::int64_t cx = x0; cx <= x1; ++cx) {
        const std::uint32_t key = Key(cx, cy);
        if (std::find(seen, seen + nseen, key) != seen + nseen) continue;  // a shared run
        seen[nseen++] = key;
        for (std::size_t k = Find(key); k < entries_.size() && entries_[k].key == key; ++k) {
          f(entries_[k].segment);
        }
      }
    }
  }

 private:
  static constexpr double kReach = 0.0011;  // the tolerance with room for rounding
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Entry {
    std::uint32_t key;
    std::int32_t segment;
  };
  static bool CellOf(double v, std::int64_t& c) {
    const double f = std::floor(v / kCell);
    if (!(std::abs(f) < 1e15)) return false;
    c = static_cast<std::int64_t>(f);
    return true;
  }
  static std::uint32_t Key(std::int64_t cx, std::int64_t cy) {
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h >> 32);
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
  // A cell's run: its key beside its first entry, so that a probe reads one slot.
  struct Run {
    std::uint32_t key;
    std::uint32_t first;
  };
  std::vector<Entry> entries_;
  std::vector<Run> table_;
};

}  // namespace

// De-duplicates the overlay segments as the plain loop does: for each segment a in
// order, the first later segment not yet marked whose ends match a's (end for end or
// crosswise, within 0.001 in plan) is marked. A matching segment has an end within
// 0.001 of a's first end, so the candidates come from the cells around that end.
namespace {
std::vector<bool> MarkDuplicateSegments(const std::vector<TerrainPoint>& ends1,
                                        const std::vector<TerrainPoint>& ends2) {
  const std::size_t n = ends1.size();
  std::vector<bool> marked(n, false);
  EndGrid grid;
  grid.Reserve(2 * n);
  for (std::size_t s = 0; s < n; ++s) {
    grid.Add(ends1[s], static_cast<std::int32_t>(s));
    // A segment with both ends in one cell is met twice there; the second visit
    // changes nothing.
    grid.Add(ends2[s], static_cast<std::int32_t>(s));
  }
  grid.Seal();
  for (std::size_t a = 0; a < n; ++a) {
    std::int32_t best = -1;
    grid.Near(ends1[a], [&](std::int32_t b) {
      const std::size_t ub = static_cast<std::size_t>(b);
      if (ub <= a || marked[ub] || (best >= 0 && b >= best)) return;
      const bool same = PointsEqual2D(ends1[a], ends1[ub]) && PointsEqual2D(ends2[a], ends2[ub]);
      const bool cross = PointsEqual2D(ends1[a], ends2[ub]) && PointsEqual2D(ends2[a], ends1[ub]);
      if (same || cross) best = b;
    });
    if (best >= 0) marked[static_cast<std::size_t>(best)] = true;
  }
  return marked;
}
}  // namespace

void TriangleMesh::Mesh_Intersects_Mesh_2D(const TriangleMesh* CuttingMesh,
                                           base::CollectionPtr& RetLines) const {
  std::vector<TerrainPoint> ends1, ends2;
  if (CuttingMesh != nullptr && TriangleCount() > 0 && CuttingMesh->TriangleCount() > 0) {
    const BoxPairs pairs(MeshBoxes(*CuttingMesh, false));
    const std::vector<PlanBox> mine = MeshBoxes(*this, false);
    std::vector<std::int32_t> js;
    double c[9];
    for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
      pairs.Candidates(mine[At(i)], js);
      const MeshTriangle A = std::as_const(triangles_)[At(i)];
      for (const std::int32_t j : js) {
        CuttingMesh->GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        // The pieces TriangleIntersectTriangle2D would hand back, without a line
        // object per piece.
        OverlayPieces(
            A, {c[0], c[1], c[2], 0}, {c[3], c[4], c[5], 0}, {c[6], c[7], c[8], 0},
            [&](double x, double y) { return GetZ(i, x, y); },
            [&](const Piece& p) {
              if (PointsEqual3D(p.a, p.b)) return;
              ends1.push_back(p.a);
              ends2.push_back(p.b);
            });
      }
    }
  }
  const std::vector<bool> marked = MarkDuplicateSegments(ends1, ends2);
  auto result = std::make_shared<base::Collection>();
  for (std::size_t s = 0; s < ends1.size(); ++s) {
    if (!marked[s]) result->Add(base::Variant(PathLine(ends1[s], ends2[s])));
  }
  RetLines = std::move(result);
}

}  // namespace mdv::terrain
