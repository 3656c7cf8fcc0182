// Horizontal splits of a TIN at a level: the part at or below it and the part above.
//
// A triangle touching the level at one vertex with the other two on one side gives no
// cut segment; it is not cut, so it goes whole to the side its other vertices are on
// (dropping it left a hole in both parts).

#include "terrain/analysis/horizontal_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/analysis/level_case_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// Where the level crosses the edge p-q, worked along the edge from its lower end (the
// same number from both triangles on it): products of survey coordinates put a cut on
// a straight survey edge 1e-9 m off it, and the part's triangulation made triangles of
// no area there.
void SplitCrossing(const TerrainPoint& p, double hp, const TerrainPoint& q, double hq, TerrainPoint& out) {
  const bool swap = q.X < p.X || (q.X == p.X && q.Y < p.Y);
  const TerrainPoint& a = swap ? q : p;
  const TerrainPoint& b = swap ? p : q;
  const double ha = swap ? hq : hp, hb = swap ? hp : hq;
  const double t = ha / (ha - hb);
  out.X = a.X + (b.X - a.X) * t;
  out.Y = a.Y + (b.Y - a.Y) * t;
}

void CopyPlan(const TerrainPoint& p, TerrainPoint& out) {
  out.X = p.X;
  out.Y = p.Y;
}

}  // namespace

std::int16_t LevelCutSegment(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                             double level, TerrainPoint& start, TerrainPoint& end) {
  // m2: the highest vertex, the first of equal maxima.
  const TerrainPoint* m1 = &V2;
  const TerrainPoint* m2 = &V1;
  const TerrainPoint* m3 = &V3;
  double highest = -1e30, lowest = 1e30;
  for (const TerrainPoint* v : {&V1, &V2, &V3}) {
    if (v->Z > highest) highest = v->Z;
    if (v->Z < lowest) lowest = v->Z;
  }
  if (V2.Z > V1.Z) m2 = &V2, m1 = &V1;
  if (V3.Z > m2->Z) m2 = &V3, m1 = &V1, m3 = &V2;
  if (highest < level) return kTriangleBelowLevel;
  if (lowest > level) return kTriangleAboveLevel;

  const double h1 = m1->Z - level, h2 = m2->Z - level, h3 = m3->Z - level;
  switch (kLevelCase[LevelClass(h1)][LevelClass(h2)][LevelClass(h3)]) {
    case 1:
      CopyPlan(*m1, start), CopyPlan(*m2, end);
      break;
    case 2:
      CopyPlan(*m2, start), CopyPlan(*m3, end);
      break;
    case 3:
      CopyPlan(*m3, start), CopyPlan(*m1, end);
      break;
    case 4:
      CopyPlan(*m1, start), SplitCrossing(*m2, h2, *m3, h3, end);
      break;
    case 5:
      CopyPlan(*m2, start), SplitCrossing(*m3, h3, *m1, h1, end);
      break;
    case 6:
      CopyPlan(*m3, start), SplitCrossing(*m1, h1, *m2, h2, end);
      break;
    case 7:
      SplitCrossing(*m1, h1, *m2, h2, start), SplitCrossing(*m2, h2, *m3, h3, end);
      break;
    case 8:
      SplitCrossing(*m2, h2, *m3, h3, start), SplitCrossing(*m3, h3, *m1, h1, end);
      break;
    case 9:
      SplitCrossing(*m3, h3, *m1, h1, start), SplitCrossing(*m1, h1, *m2, h2, end);
      break;
    default:
      return kLevelTouches;
  }
  return kLevelCuts;
}

namespace {

// Appends the cut points so that the closing edge back to the first point does not
// cross the polygon. A polygon without vertices of its own (every vertex on the other
// side or on the level) just takes them in order.
void CloseWithCut(std::vector<TerrainPoint>& poly, const TerrainPoint& C1, const TerrainPoint& C2) {
  if (!poly.empty()) {
    const TerrainPoint& f = poly.front();
    const TerrainPoint& l = poly.back();
    if (!SegmentsIntersect(f.X, f.Y, C1.X, C1.Y, l.X, l.Y, C2.X, C2.Y)) {
      poly.push_back(C2);
      poly.push_back(C1);
      return;
    }
  }
  poly.push_back(C1);
  poly.push_back(C2);
}

}  // namespace

void SplitTriangleAtLevel(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                          double level, std::vector<TerrainPoint>& upper,
                          std::vector<TerrainPoint>& lower) {
  TerrainPoint s, e;
  if (LevelCutSegment(V1, V2, V3, level, s, e) != kLevelCuts) return;
  const TerrainPoint C1{s.X, s.Y, level, 0}, C2{e.X, e.Y, level, 0};
  for (const TerrainPoint* v : {&V1, &V2, &V3}) (v->Z <= level ? lower : upper).push_back(*v);
  CloseWithCut(upper, C1, C2);
  CloseWithCut(lower, C1, C2);
}

void SnapCutsToCorners(const TerrainPoint& V1, const TerrainPoint& V2, const TerrainPoint& V3,
                       std::vector<TerrainPoint>& poly) {
  std::vector<TerrainPoint> kept;
  for (TerrainPoint q : poly) {
    for (const TerrainPoint* v : {&V1, &V2, &V3}) {
      if (std::abs(q.X - v->X) <= 0.001 && std::abs(q.Y - v->Y) <= 0.001) {
        q.X = v->X, q.Y = v->Y;
        break;
      }
    }
    const bool held = std::any_of(kept.begin(), kept.end(), [&](const TerrainPoint& k) { return k.X == q.X && k.Y == q.Y; });
    if (!held) kept.push_back(q);
  }
  poly.swap(kept);
}

bool SplitThinPiece(const std::vector<TerrainPoint>& poly, std::array<TerrainPoint, 6>& tris) {
  if (poly.size() != 4) return false;
  bool near = false;
  // Taken a little wide of the triangulator's 0.001.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j)
      near = near || (std::abs(poly[j].X - poly[i].X) <= 0.0015 && std::abs(poly[j].Y - poly[i].Y) <= 0.0015);
  if (!near) return false;
  tris = {poly[0], poly[1], poly[2], poly[0], poly[2], poly[3]};
  return true;
}

namespace {

enum class Side { kLower, kUpper, kSplit };

// Where a triangle goes: whole to a side, or cut. One touching the level without a
// cut goes whole to the side of its other vertices.
Side Classify(const MeshTriangle& t, double E) {
  Extents b;
  ResetBounds(b);
  ExtendBounds(b, t.V1);
  ExtendBounds(b, t.V2);
  ExtendBounds(b, t.V3);
  if (b.Max.Z < E) return Side::kLower;
  if (b.Min.Z > E) return Side::kUpper;
  TerrainPoint s, e;
  if (LevelCutSegment(t.V1, t.V2, t.V3, E, s, e) == kLevelCuts) return Side::kSplit;
  return b.Max.Z <= E ? Side::kLower : Side::kUpper;
}

// Adds (X, Y, Z) to the set unless a point lies within 0.001 of it in plan.
void AddToSet(PointList& set, const TerrainPoint& p) {
  if (set.FindPoint(p.X, p.Y, 0.001, 0) == 0) set.AddVertex(p.X, p.Y, p.Z, 0);
}

}  // namespace

void TriangleMesh::HorizontalSplit(double Elevation, std::unique_ptr<TriangleMesh>& LowerTriangleMesh,
                                   std::unique_ptr<TriangleMesh>& UpperTriangleMesh,
                                   const base::Collection* Constrains) {
  PointList upper_set, lower_set;
  std::vector<TerrainPoint> up, low;
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    if (EscPressed()) {
      last_error_code_ = ecInterruptByUser;
      return;
    }
    const MeshTriangle t = std::as_const(triangles_)[static_cast<std::size_t>(i)];
    switch (Classify(t, Elevation)) {
      case Side::kLower:
        for (const TerrainPoint* v : {&t.V1, &t.V2, &t.V3}) AddToSet(lower_set, *v);
        break;
      case Side::kUpper:
        for (const TerrainPoint* v : {&t.V1, &t.V2, &t.V3}) AddToSet(upper_set, *v);
        break;
      case Side::kSplit:
        up.clear(), low.clear();
        SplitTriangleAtLevel(t.V1, t.V2, t.V3, Elevation, up, low);
        for (const TerrainPoint& p : up) AddToSet(upper_set, p);
        for (const TerrainPoint& p : low) AddToSet(lower_set, p);
        break;
    }
  }
  Triangulator upper_tri;
  upper_tri.Initialise(upper_set, Constrains);
  UpperTriangleMesh = upper_tri.GetTriangleMesh();
  Triangulator lower_tri;
  lower_tri.Initialise(lower_set, Constrains);
  LowerTriangleMesh = lower_tri.GetTriangleMesh();
}

namespace {

// Points of a mesh filed by plan cells of 0.002, so that those within 0.001 of a
// given one lie in its cell or the neighbouring ones.
class NearPoints {
 public:
  void Add(const TerrainPoint& p) {
    std::int64_t cx = 0, cy = 0;
    if (CellOf(p, cx, cy)) cells_[Key(cx, cy)].push_back(p);
  }
  // A filed point equal to p within 0.001 in X, Y and Z.
  bool Holds(const TerrainPoint& p) const {
    std::int64_t cx = 0, cy = 0;
    if (!CellOf(p, cx, cy)) return false;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        auto it = cells_.find(Key(cx + dx, cy + dy));
        if (it == cells_.end()) continue;
        for (const TerrainPoint& q : it->second) {
          if (PointsEqual3D(q, p)) return true;
        }
      }
    }
    return false;
  }

 private:
  static bool CellOf(const TerrainPoint& p, std::int64_t& cx, std::int64_t& cy) {
    const double fx = std::floor(p.X / 0.002), fy = std::floor(p.Y / 0.002);
    if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) return false;
    cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
    return true;
  }
  static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  }
  std::unordered_map<std::uint64_t, std::vector<TerrainPoint>> cells_;
};

// One side of the simple split: its mesh and the list that keeps its points apart.
struct SplitSide {
  std::unique_ptr<TriangleMesh> mesh = std::make_unique<TriangleMesh>();
  PointList filter;
  NearPoints mesh_points;  // the mesh's points, for the merge of a triangulated piece

  void MeshPoint(const TerrainPoint& p) {
    mesh->AddPoint(p.X, p.Y, p.Z, 0);
    mesh_points.Add(p);
  }
  // Adds the point to the filter list, and to the mesh when asked, unless the filter
  // holds one within 0.001 in plan.
  void Point(const TerrainPoint& p, bool to_mesh) {
    if (filter.FindPoint(p.X, p.Y, 0.001, 0) != 0) return;
    filter.AddVertex(p.X, p.Y, p.Z, 0);
    if (to_mesh) MeshPoint(p);
  }
  void Whole(const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
    mesh->AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
    Point(a, true), Point(b, true), Point(c, true);
  }
  // A triangulated piece joins the mesh as MergeTriangleMesh without re-indexing would
  // add it (its points unless one lies within 0.001 in X, Y and Z, its triangles
  // unindexed), without rebuilding a hash of the whole mesh for every piece.
  void Merge(const TriangleMesh& piece) {
    for (std::int32_t i = 1; i <= piece.PointCount(); ++i) {
      TerrainPoint p;
      piece.GetPoint(i, p.X, p.Y, p.Z);
      if (!mesh_points.Holds(p)) MeshPoint(p);
    }
    double c[9];
    for (std::int32_t j = 1; j <= piece.TriangleCount(); ++j) {
      piece.GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      mesh->AddTriangle(c[0], c[1], c[2], 0, c[3], c[4], c[5], 0, c[6], c[7], c[8], 0);
    }
  }
  void Polygon(const std::vector<TerrainPoint>& poly) {
    std::array<TerrainPoint, 6> t;
    if (poly.size() == 3) {
      Whole(poly[0], poly[1], poly[2]);
    } else if (SplitThinPiece(poly, t)) {
      Whole(t[0], t[1], t[2]);
      Whole(t[3], t[4], t[5]);
    } else if (poly.size() >= 4) {
      PointList scratch;
      for (const TerrainPoint& p : poly) scratch.AddVertex(p.X, p.Y, p.Z, 0);
      Triangulator tri;
      tri.Initialise(scratch, nullptr);
      const std::unique_ptr<TriangleMesh> piece = tri.GetTriangleMesh();
      if (piece) Merge(*piece);
      for (const TerrainPoint& p : poly) Point(p, false);
    }
  }
};

}  // namespace

void TriangleMesh::HorizontalSplitSimple(double Elevation,
                                         std::unique_ptr<TriangleMesh>& LowerTriangleMesh,
                                         std::unique_ptr<TriangleMesh>& UpperTriangleMesh) {
  SplitSide upper, lower;
  std::vector<TerrainPoint> up, low;
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    if (EscPressed()) {
      last_error_code_ = ecInterruptByUser;
      return;
    }
    const MeshTriangle t = std::as_const(triangles_)[static_cast<std::size_t>(i)];
    switch (Classify(t, Elevation)) {
      case Side::kLower:
        lower.Whole(t.V1, t.V2, t.V3);
        break;
      case Side::kUpper:
        upper.Whole(t.V1, t.V2, t.V3);
        break;
      case Side::kSplit:
        up.clear(), low.clear();
        SplitTriangleAtLevel(t.V1, t.V2, t.V3, Elevation, up, low);
        SnapCutsToCorners(t.V1, t.V2, t.V3, up);
        SnapCutsToCorners(t.V1, t.V2, t.V3, low);
        upper.Polygon(up);
        lower.Polygon(low);
        break;
    }
  }
  LowerTriangleMesh = std::move(lower.mesh);
  UpperTriangleMesh = std::move(upper.mesh);
}

}  // namespace mdv::terrain
