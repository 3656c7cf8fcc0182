// Pits, slabs and curtains: the excavations of a TIN along a closed boundary, the
// extrusion of a surface into a slab or wall rings, and a wall curtain between two
// surfaces. Walls and floors are SolidMesh faces.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/solid_mesh.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

using base::Variant;

namespace {

std::size_t At(std::int32_t i) { return static_cast<std::size_t>(i); }

std::vector<TerrainPoint> PointsOf(const PointList& pl) {
  std::vector<TerrainPoint> p(At(pl.Count()) + 1);
  for (std::int32_t i = 1; i <= pl.Count(); ++i) pl.GetPoint(i, p[At(i)].X, p[At(i)].Y, p[At(i)].Z, p[At(i)].T);
  return p;
}

// Appends a copy of the first point unless the last lies within 0.001 of it in plan.
void CloseRing(PointList& pl) {
  const std::int32_t n = pl.Count();
  if (n == 0) return;
  TerrainPoint a, b;
  pl.GetPoint(1, a.X, a.Y, a.Z);
  pl.GetPoint(n, b.X, b.Y, b.Z);
  if (!PointsEqual2D(a, b)) pl.AddVertex(a.X, a.Y, a.Z, 0);
}

// Heights of the bottom points B[1..n] taken from the boundary P[1..m]: a vertex
// within 0.001, else the segment the point lies on (interpolated along it).
void PathHeights(std::vector<TerrainPoint>& B, std::int32_t n, const std::vector<TerrainPoint>& P,
                 std::int32_t m, bool secondEnd) {
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& b = B[At(i)];
    const std::int32_t last = secondEnd ? m : m - 1;
    for (std::int32_t k = 1; k <= last; ++k) {
      const TerrainPoint& p = P[At(k)];
      if (std::abs(b.X - p.X) < 0.001 && std::abs(b.Y - p.Y) < 0.001) {
        b.Z = p.Z;
        break;
      }
      if (k >= m) continue;
      const TerrainPoint& q = P[At(k + 1)];
      if (secondEnd && std::abs(b.X - q.X) < 0.001 && std::abs(b.Y - q.Y) < 0.001) {
        b.Z = q.Z;
        break;
      }
      if (PointOnSegment(p.X, p.Y, q.X, q.Y, b.X, b.Y) == 2) {
        const double d = PointDistance2D(p, b);
        const double L = PointDistance2D(p, q);
        b.Z = p.Z + (q.Z - p.Z) * d / L;
        break;
      }
    }
  }
}

double FloorZ(const TerrainPoint& b, std::int32_t Mode, double Height) {
  if (Mode == 0) return b.Z - Height;
  if (Mode == 1) return Height;
  return b.Z;
}

void AddFace(SolidMesh& s, const std::vector<std::int32_t>& corners, bool unplanar = false) {
  auto f = std::make_shared<cFace>();
  for (const std::int32_t c : corners) f->Indexes->Add(Variant(c));
  f->UnPlanarFace = unplanar;
  s.Faces->Add(Variant(f));
}

// The outline of Extrude and ExtrudeOnMesh: a copy of the given one, or the convex
// hull of the mesh's points.
std::shared_ptr<PointList> Perimeter(const TriangleMesh& mesh, const PointList* given) {
  if (given != nullptr) return given->Clone();
  return mesh.GetPointList()->GetConvexHull();
}

// Merges `part` and gives the triangles it added a new group of their own.
void MergeAsGroup(TriangleMesh& into, const TriangleMesh& part) {
  const std::int32_t before = into.TriangleCount();
  into.MergeTriangleMesh(&part, false);
  into.SetGroupCount(into.GroupCount() + 1);
  for (std::int32_t t = before + 1; t <= into.TriangleCount(); ++t) into.SetGroup(t, into.GroupCount());
}

}  // namespace

std::unique_ptr<TriangleMesh> TriangleMesh::Excavation(PointList* path, double Height,
                                                       base::CollectionPtr* pCon, std::int32_t Mode,
                                                       double Shrink) {
  last_error_code_ = ecNoErrors;
  if (path == nullptr || (path->Model != tdPolygon && path->Model != tdPolyline)) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  CloseRing(*path);
  const std::unique_ptr<PointList> section = GetCrossSection(path, true);
  const std::int32_t N = section->Count();
  if (N == 0) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  const std::vector<TerrainPoint> S = PointsOf(*section);

  auto hole = std::make_shared<PointList>();
  hole->Model = csHole;
  for (std::int32_t i = 1; i <= N; ++i) hole->AddVertex(S[At(i)].X, S[At(i)].Y, S[At(i)].Z, 0);
  CloseRing(*hole);
  base::Collection constraints;
  constraints.Add(Variant(hole));
  if (pCon != nullptr && *pCon) {
    for (std::int32_t i = 1; i <= (*pCon)->Count(); ++i) constraints.Add((*pCon)->Item(i));
  }

  PointList all;
  for (std::size_t i = 1; i < points().size(); ++i) all.AddVertex(points()[i].X, points()[i].Y, points()[i].Z, 0);
  Triangulator tri;
  tri.Initialise(all, &constraints);
  std::unique_ptr<TriangleMesh> result = tri.GetTriangleMesh();
  last_error_code_ = tri.LastErrorCode;
  if (last_error_code_ != ecNoErrors) return result;

  std::vector<TerrainPoint> B = S;
  if (Mode == 2) PathHeights(B, N, PointsOf(*path), path->Count(), false);
  if (Shrink != 0) ShrinkPolygon(B, N, Shrink);

  SolidMesh solid;
  for (std::int32_t i = 1; i <= N; ++i) solid.AddVertex(B[At(i)].X, B[At(i)].Y, FloorZ(B[At(i)], Mode, Height));
  for (std::int32_t i = 1; i <= N; ++i) solid.AddVertex(S[At(i)].X, S[At(i)].Y, S[At(i)].Z);
  std::vector<std::int32_t> floor(At(N));
  for (std::int32_t i = 1; i <= N; ++i) floor[At(i - 1)] = i;
  AddFace(solid, floor, true);
  for (std::int32_t i = 1; i <= N - 1; ++i) AddFace(solid, {i, i + 1, N + i + 1, N + i});
  AddFace(solid, {N, 1, N + 1, 2 * N});
  const std::unique_ptr<TriangleMesh> pit = solid.GetTriangleMesh();
  last_error_code_ = solid.LastErrorCode;
  result->MergePitAndReindex(pit.get());
  return result;
}

// MergeTriangleMesh(pit, true) without its work on this mesh's points, which the
// re-index replaces by the triangles' vertices anyway: the same mesh. The pit's
// triangles name points appended for them, so the table keeps its compact form.
void TriangleMesh::MergePitAndReindex(const TriangleMesh* pit) {
  last_error_code_ = ecNoErrors;
  if (pit == nullptr) return;
  CurrentStatus().SendEvents(100, true);
  if (TakeCancel()) {
    last_error_code_ = ecInterruptByUser;
    return;
  }
  const MeshTriangleReader tris = pit->triangles_.reader();
  triangles_.reserve(triangles_.size() + static_cast<std::size_t>(pit->TriangleCount()));
  for (std::int32_t j = 1; j <= pit->TriangleCount(); ++j) {
    const MeshTriangle src = tris[At(j)];
    MeshTriangle t;
    TerrainPoint* v[3] = {&t.V1, &t.V2, &t.V3};
    const TerrainPoint* s[3] = {&src.V1, &src.V2, &src.V3};
    for (int k = 0; k < 3; ++k) {
      triangles_.AppendPoint(TerrainPoint{s[k]->X, s[k]->Y, s[k]->Z, static_cast<double>(PointCount() + 1)});
      *v[k] = TerrainPoint{s[k]->X, s[k]->Y, s[k]->Z, static_cast<double>(PointCount())};
    }
    t.Color = src.Color;
    t.Group = src.Group;
    triangles_.push_back(t);
  }
  Reindex();
}

std::unique_ptr<TriangleMesh> TriangleMesh::Excavation2(PointList* path, double Height,
                                                        base::CollectionPtr* pCon, std::int32_t Mode,
                                                        double Shrink) {
  last_error_code_ = ecNoErrors;
  if (path == nullptr || (path->Model != tdPolygon && path->Model != tdPolyline)) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  CloseRing(*path);

  // The points outside the boundary, in order; only those in its box need the test.
  PointList all;
  {
    Extents box;
    ResetBounds(box);
    for (std::int32_t i = 1; i <= path->Count(); ++i) {
      TerrainPoint p;
      path->GetPoint(i, p.X, p.Y, p.Z);
      ExtendBounds(box, p);
    }
    // Beyond the on-the-outline tolerance of the point test, with room for rounding.
    const double margin = 0.01 + 1e-9 * (std::abs(box.Min.X) + std::abs(box.Max.X) +
                                         std::abs(box.Min.Y) + std::abs(box.Max.Y));
    for (std::size_t i = 1; i < points().size(); ++i) {
      const TerrainPoint& p = points()[i];
      const bool nearBox = p.X >= box.Min.X - margin && p.X <= box.Max.X + margin &&
                           p.Y >= box.Min.Y - margin && p.Y <= box.Max.Y + margin;
      if (nearBox && path->IsPointInside(p.X, p.Y)) continue;
      all.AddVertex(p.X, p.Y, p.Z, 0);
    }
  }

  std::unique_ptr<PointList> section = GetCrossSection(path, true);
  if (section->Count() == 0) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  {
    TerrainPoint first;
    section->GetPoint(1, first.X, first.Y, first.Z);
    section->AddVertex(first.X, first.Y, first.Z, 0);
  }
  const std::int32_t N = section->Count();
  std::vector<TerrainPoint> B = PointsOf(*section);
  if (Mode == 2) PathHeights(B, N, PointsOf(*path), path->Count(), true);
  if (Shrink != 0) ShrinkPolygon(B, N, Shrink);

  auto floor = std::make_shared<PointList>();
  for (std::int32_t i = 1; i <= N; ++i) floor->AddVertex(B[At(i)].X, B[At(i)].Y, FloorZ(B[At(i)], Mode, Height), 0);
  floor->Model = csPath;
  std::shared_ptr<PointList> rim(section.release());
  rim->Model = csPath;
  auto constraints = std::make_shared<base::Collection>();
  constraints->Add(Variant(floor));
  constraints->Add(Variant(rim));

  Triangulator tri;
  tri.Initialise(all, constraints.get());
  std::unique_ptr<TriangleMesh> result = tri.GetTriangleMesh();
  last_error_code_ = tri.LastErrorCode;
  if (last_error_code_ == ecNoErrors && pCon != nullptr) *pCon = constraints;
  return result;
}

std::unique_ptr<TriangleMesh> TriangleMesh::Extrude(std::int32_t Mode, double Height,
                                                    const PointList* ConstrainPerimeter,
                                                    std::int32_t Copies) {
  // Another mode would name lower vertices that do not exist.
  if (Mode != 0 && Mode != 1) {
    last_error_code_ = ecWrongPolygon;
    return nullptr;
  }
  const std::shared_ptr<PointList> per = Perimeter(*this, ConstrainPerimeter);
  const std::int32_t N = per ? per->Count() : 0;
  if (N < 2) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  const std::vector<TerrainPoint> P = PointsOf(*per);

  std::unique_ptr<TriangleMesh> floor;
  if (Mode == 1) {
    floor = Clone();
    floor->Translate(0, 0, -Height * Copies);
    for (std::int32_t t = 1; t <= floor->TriangleCount(); ++t) floor->InvertTriangleOrientation(t);
  }
  SolidMesh solid;
  for (std::int32_t i = 1; i <= N; ++i) {
    const TerrainPoint& p = P[At(i)];
    solid.AddVertex(p.X, p.Y, Mode == 0 ? Height : p.Z - Height);
  }
  for (std::int32_t i = 1; i <= N; ++i) solid.AddVertex(P[At(i)].X, P[At(i)].Y, P[At(i)].Z);
  if (Mode == 0) {
    std::vector<std::int32_t> base(At(N));
    for (std::int32_t i = 1; i <= N; ++i) base[At(i - 1)] = i;
    AddFace(solid, base);
  }
  for (std::int32_t i = 1; i <= N - 1; ++i) AddFace(solid, {i, N + i, N + i + 1, i + 1});
  AddFace(solid, {N, 2 * N, N + 1, 1});

  std::unique_ptr<TriangleMesh> result = Clone();
  const std::unique_ptr<TriangleMesh> walls = solid.GetTriangleMesh();
  if (!walls) {
    last_error_code_ = solid.LastErrorCode;
    return nullptr;
  }
  for (std::int32_t k = 1; k <= Copies; ++k) {
    const std::unique_ptr<TriangleMesh> ring = walls->Clone();
    ring->Translate(0, 0, -(k - 1) * Height);
    MergeAsGroup(*result, *ring);
  }
  if (floor) MergeAsGroup(*result, *floor);
  result->Reindex();
  return result;
}

std::unique_ptr<TriangleMesh> TriangleMesh::ExtrudeOnMesh(double zMean, const TriangleMesh* DownMesh,
                                                          const PointList* ConstrainPerimeter) {
  const std::shared_ptr<PointList> per = Perimeter(*this, ConstrainPerimeter);
  const std::int32_t N = per ? per->Count() : 0;
  if (N < 2 || DownMesh == nullptr) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  const std::vector<TerrainPoint> P = PointsOf(*per);
  SolidMesh solid;
  for (int pass = 0; pass < 2; ++pass) {
    const TriangleMesh& m = pass == 0 ? *this : *DownMesh;
    for (std::int32_t i = 1; i <= N; ++i) {
      double z = m.InterpolateZ(P[At(i)].X, P[At(i)].Y, 0);
      if (z == 0) z = zMean;
      solid.AddVertex(P[At(i)].X, P[At(i)].Y, z);
    }
  }
  for (std::int32_t i = 1; i <= N - 1; ++i) AddFace(solid, {i, N + i, N + i + 1, i + 1});
  std::unique_ptr<TriangleMesh> result = solid.GetTriangleMesh();
  if (solid.LastErrorCode != ecNoErrors) {
    last_error_code_ = solid.LastErrorCode;
    return nullptr;
  }
  result->Reindex();
  return result;
}

}  // namespace mdv::terrain
