// Solids triangulated face by face, and the turning of a face into the horizontal.

#include "terrain/analysis/solid_mesh.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

using base::InvokeKind;
using base::Variant;

// --- cFace ----------------------------------------------------------------------------------

std::vector<base::DispatchMember<cFace>> cFace::Members() {
  using Args = std::span<Variant>;
  return {
      {"Indexes", InvokeKind::PropertyGet, [](cFace& f, Args) { return Variant(f.Indexes); }},
      {"Indexes", InvokeKind::PropertySet,
       [](cFace& f, Args a) {
         // The cast gives null for an object of another type and for no object at all, so both
         // raise the type mismatch and the face keeps its old list.
         auto c = std::dynamic_pointer_cast<base::Collection>(base::RequiredArg(a, 0).ToObject());
         if (!c) throw base::Error(base::kErrTypeMismatch);
         f.Indexes = std::move(c);
         return Variant();
       }},
      {"UnPlanarFace", InvokeKind::PropertyGet, [](cFace& f, Args) { return Variant(f.UnPlanarFace); }},
      {"UnPlanarFace", InvokeKind::PropertyLet,
       [](cFace& f, Args a) {
         f.UnPlanarFace = base::RequiredArg(a, 0).ToBool();
         return Variant();
       }},
      {"GroupID", InvokeKind::PropertyGet, [](cFace& f, Args) { return Variant(f.GroupID); }},
      {"GroupID", InvokeKind::PropertyLet,
       [](cFace& f, Args a) {
         f.GroupID = base::RequiredArg(a, 0).ToLong();
         return Variant();
       }},
  };
}

namespace {

// Lengths below this count as no extent when a face is turned, and as no gap when an outline is
// tested for being closed.
constexpr double kFlat = 0.001;

// A face as GetTriangleMesh reads it.
struct FaceData {
  std::vector<std::int32_t> corners;
  bool unplanar = false;
  std::int32_t group = 0;
};

// Reads a face by member name (a cFace directly).
FaceData ReadFace(const Variant& item) {
  FaceData f;
  const std::shared_ptr<base::Object> obj = item.ToObject();
  if (!obj) throw base::Error(base::kErrObjectNotSet);
  if (const auto* face = dynamic_cast<const cFace*>(obj.get())) {
    f.unplanar = face->UnPlanarFace;
    f.group = face->GroupID;
    // A face without a list keeps no corners, which GetTriangleMesh then refuses with
    // ecWrongPolygon.
    if (face->Indexes) {
      f.corners.reserve(static_cast<std::size_t>(face->Indexes->Count()));
      for (std::int32_t i = 1; i <= face->Indexes->Count(); ++i) {
        f.corners.push_back(face->Indexes->Item(i).ToLong());
      }
    }
    return f;
  }
  // An object of another class serves as a face if it answers to these member names. Its index
  // list is likewise read through Count and Item, counted from 1.
  const Variant indexes = base::CallByName(*obj, "Indexes", InvokeKind::PropertyGet);
  const std::int32_t n = base::CallByName(indexes, "Count", InvokeKind::PropertyGet).ToLong();
  // A negative count would become a huge size in the cast, so it is held at 0.
  f.corners.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t i = 1; i <= n; ++i) {
    Variant arg(i);
    f.corners.push_back(base::CallByName(indexes, "Item", InvokeKind::PropertyGet, std::span(&arg, 1)).ToLong());
  }
  f.group = base::CallByName(*obj, "GroupID", InvokeKind::PropertyGet).ToLong();
  f.unplanar = base::CallByName(*obj, "UnPlanarFace", InvokeKind::PropertyGet).ToBool();
  return f;
}

struct Frame {
  Extents box;
  TerrainPoint centre;
  // Plane through a with normal n.
  TerrainPoint a;
  // The normal is not brought to unit length. CutOutline uses only ratios of its parts, so the
  // length cancels out.
  double nx = 0, ny = 0, nz = 0;
};

// Points count from 1 and n must be at least 3, because the plane is taken from the first three
// corners alone while the bounds take in all n. For (0,0,0), (1,0,0), (1,1,1) the normal is (0, 1,
// -1), the plane Z = Y. Three corners on one line give a zero normal.
Frame FrameOf(std::span<const TerrainPoint> P, std::int32_t n) {
  Frame f;
  ResetBounds(f.box);
  for (std::int32_t i = 1; i <= n; ++i) ExtendBounds(f.box, P[static_cast<std::size_t>(i)]);
  f.centre.X = f.box.Min.X + (f.box.Max.X - f.box.Min.X) * 0.5;
  f.centre.Y = f.box.Min.Y + (f.box.Max.Y - f.box.Min.Y) * 0.5;
  f.centre.Z = f.box.Min.Z + (f.box.Max.Z - f.box.Min.Z) * 0.5;
  const TerrainPoint& A = P[1];
  const TerrainPoint& B = P[2];
  const TerrainPoint& D = P[3];
  const double ux = B.X - D.X, uy = B.Y - D.Y, uz = B.Z - D.Z;
  const double vx = A.X - D.X, vy = A.Y - D.Y, vz = A.Z - D.Z;
  f.nx = uy * vz - uz * vy;
  f.ny = uz * vx - ux * vz;
  f.nz = ux * vy - uy * vx;
  f.a = A;
  return f;
}

double Range(const Extents& e, int axis) {
  switch (axis) {
    case 0: return e.Max.X - e.Min.X;
    case 1: return e.Max.Y - e.Min.Y;
    default: return e.Max.Z - e.Min.Z;
  }
}

// The height comes from the face's plane and not from the edge that was cut, so a corner lying off
// the plane does not tilt the result.
struct Crossing {
  double x = 0, y = 0, z = 0;
};

// Crossings of the closed outline with the plan line Y = c (alongX) or X = c, each
// with the height of the face's plane there. An edge lying on the line gives its two
// ends.
std::vector<Crossing> CutOutline(std::span<const TerrainPoint> P, std::int32_t n, const Frame& f,
                                 bool alongX, double c) {
  // The cutting line is a segment long enough to pass right across the outline, so the segment
  // test can stand in for a test against a line. The order of the crossings and repeated ones do
  // not matter to RotatePlane, which picks the two extremes.
  std::vector<Crossing> out;
  const double lx1 = alongX ? -1e30 : c, ly1 = alongX ? c : -1e30;
  const double lx2 = alongX ? 1e30 : c, ly2 = alongX ? c : 1e30;
  auto height = [&](double x, double y) {
    // An upright plane has no single height over a plan position. The height of its first corner
    // stands in, which also avoids the division by zero.
    if (f.nz == 0) return f.a.Z;
    return f.a.Z - (f.nx * (x - f.a.X) + f.ny * (y - f.a.Y)) / f.nz;
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = P[static_cast<std::size_t>(i)];
    const TerrainPoint& q = P[static_cast<std::size_t>(i == n ? 1 : i + 1)];
    if (!SegmentsIntersect(p.X, p.Y, q.X, q.Y, lx1, ly1, lx2, ly2)) continue;
    double xi = 0, yi = 0;
    if (IntersectLines(p.X, p.Y, q.X, q.Y, lx1, ly1, lx2, ly2, xi, yi)) {
      // On the line: both ends are crossings.
      out.push_back({p.X, p.Y, height(p.X, p.Y)});
      out.push_back({q.X, q.Y, height(q.X, q.Y)});
      continue;
    }
    out.push_back({xi, yi, height(xi, yi)});
  }
  return out;
}

void ShowRotateError() {
  platform::Host().MessageBox("Error rotating plane (Function RotatePlane)", platform::kMbOkOnly, "");
}

// Turns corners 1 to n in place about c, leaving entry 0 alone. The angles are in degrees. Working
// relative to c keeps the numbers small, so the rounding to float in RotatePoint3D costs less for
// a face far from the origin.
void TurnAll(std::span<TerrainPoint> P, std::int32_t n, const TerrainPoint& c, float ax, float ay) {
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& p = P[static_cast<std::size_t>(i)];
    TerrainPoint r{p.X - c.X, p.Y - c.Y, p.Z - c.Z, p.T};
    r = RotatePoint3D(r, ax, ay, 0);
    p = TerrainPoint{r.X + c.X, r.Y + c.Y, r.Z + c.Z, r.T};
  }
}

// The same turn for one point. GetTriangleMesh calls it with negated angles to bring triangle
// corners back onto the face.
TerrainPoint TurnAbout(const TerrainPoint& p, const TerrainPoint& c, float ax, float ay) {
  TerrainPoint r{p.X - c.X, p.Y - c.Y, p.Z - c.Z, p.T};
  r = RotatePoint3D(r, ax, ay, 0);
  return TerrainPoint{r.X + c.X, r.Y + c.Y, r.Z + c.Z, r.T};
}

}  // namespace

// --- Turning ----------------------------------------------------------------------------------

TerrainPoint RotatePoint3D(const TerrainPoint& P, float AngleX, float AngleY, float AngleZ) {
  // The turns are applied in the order X, Y, Z, each to the result of the one before, and an angle
  // of 0 skips its turn.
  double x = P.X, y = P.Y, z = P.Z;
  if (AngleX != 0) {
    const double a = DegreesToRadians(AngleX);
    // One coordinate of each turn is rounded to float while the other keeps double precision. A
    // turn followed by its opposite therefore restores a point closely, but not bit for bit.
    const double ny = static_cast<float>(y * std::cos(a) - z * std::sin(a));
    const double nz = y * std::sin(a) + z * std::cos(a);
    y = ny, z = nz;
  }
  // Turning (1, 0, 1) by 45 degrees about Y gives Z = 0.707 - 0.707 = 0 and X = 1.414, so a rise
  // of 1 over 1 along X becomes level.
  if (AngleY != 0) {
    const double a = DegreesToRadians(AngleY);
    const double nz = static_cast<float>(z * std::cos(a) - x * std::sin(a));
    const double nx = z * std::sin(a) + x * std::cos(a);
    z = nz, x = nx;
  }
  if (AngleZ != 0) {
    const double a = DegreesToRadians(AngleZ);
    const double nx = static_cast<float>(x * std::cos(a) - y * std::sin(a));
    const double ny = x * std::sin(a) + y * std::cos(a);
    x = nx, y = ny;
  }
  return TerrainPoint{x, y, z, P.T};
}

// Lays a face level in two turns: about Y through C2, then about X through C1. To undo them, turn
// by -AngleX about C1 first and then by -AngleY about C2. The result is the Z extent left after
// both turns, -1 for fewer than three corners, or 0 where it returns early.
double RotatePlane(std::span<TerrainPoint> FacePts, std::int32_t n, TerrainPoint& C1,
                   TerrainPoint& C2, float& AngleX, float& AngleY, bool* failed) {
  C1 = TerrainPoint{};
  C2 = TerrainPoint{};
  AngleX = 0;
  AngleY = 0;
  if (failed != nullptr) *failed = false;
  if (n < 3) return -1;
  // Corners are numbered from 1, so n corners need n + 1 entries.
  if (FacePts.size() <= static_cast<std::size_t>(n)) throw base::Error(base::kErrSubscript);
  // A result of 0 also means a level face, so the caller can tell a failure only by the flag.
  // After a failure in the second turn the corners have already been through the first.
  auto fail = [&] {
    ShowRotateError();
    if (failed != nullptr) *failed = true;
    return 0.0;
  };

  Frame f = FrameOf(FacePts, n);
  // The face is level already, so both angles stay 0 and there is nothing to undo.
  if (Range(f.box, 2) < kFlat) return 0;

  // First turn, about Y, through the centre of the bounds.
  float a = 0;
  // A face with no Y extent skips this turn and is laid down by the 90 degrees about X below. For
  // a wall at Y = 5, that turn makes the constant Y its height.
  if (Range(f.box, 1) > kFlat) {
    // A wall of constant X has Z as its only other direction across Y. A quarter turn about Y
    // makes the constant X its height, and the second turn is then not needed.
    if (Range(f.box, 0) <= kFlat) {
      a = 90;
    } else {
      const std::vector<Crossing> cuts = CutOutline(FacePts, n, f, true, f.centre.Y);
      if (cuts.size() < 2) return fail();
      std::size_t lo = 0, hi = 0;
      for (std::size_t k = 1; k < cuts.size(); ++k) {
        if (cuts[k].x < cuts[lo].x) lo = k;
        if (cuts[k].x > cuts[hi].x) hi = k;
      }
      const Crossing& q1 = cuts[lo];
      const Crossing& q2 = cuts[hi];
      // Both extremes of the cut share one plan position, so the face stands upright there and no
      // slope can be measured. An upright wall along the diagonal X = Y comes this way: after 90
      // degrees it slopes along Y, which the second turn levels.
      if (std::abs(q1.x - q2.x) < kFlat && std::abs(q1.y - q2.y) < kFlat) {
        a = 90;
      } else if (q1.z == q2.z) {
        a = 0;
      } else {
        a = static_cast<float>(360 - SegmentAngle(q1.x, q1.z, q2.x, q2.z));
      }
    }
  }
  AngleY = a;
  // Turning back goes through the centre each turn was made about.
  C2 = f.centre;
  if (a != 0) TurnAll(FacePts, n, f.centre, 0, a);

  // Second turn, about X.
  f = FrameOf(FacePts, n);
  C1 = f.centre;
  if (Range(f.box, 0) < kFlat) return 0;
  if (Range(f.box, 2) < kFlat) return 0;
  float b = 0;
  if (Range(f.box, 1) < kFlat) {
    b = 90;
  } else {
    // This cut runs along Y through the new centre, so its two extremes are sought by Y and the
    // slope is measured between Y and Z.
    const std::vector<Crossing> cuts = CutOutline(FacePts, n, f, false, f.centre.X);
    if (cuts.size() < 2) return fail();
    std::size_t lo = 0, hi = 0;
    for (std::size_t k = 1; k < cuts.size(); ++k) {
      if (cuts[k].y < cuts[lo].y) lo = k;
      if (cuts[k].y > cuts[hi].y) hi = k;
    }
    const Crossing& q1 = cuts[lo];
    const Crossing& q2 = cuts[hi];
    if (std::abs(q1.x - q2.x) < kFlat && std::abs(q1.y - q2.y) < kFlat) {
      b = 90;
    } else if (q1.z == q2.z) {
      b = 0;
    } else {
      b = static_cast<float>(SegmentAngle(q1.y, q1.z, q2.y, q2.z));
    }
  }
  AngleX = b;
  if (b != 0) TurnAll(FacePts, n, f.centre, b, 0);
  f = FrameOf(FacePts, n);
  // What is left of the Z extent shows how far the corners stray from one plane. GetTriangleMesh
  // refuses a face when this reaches 1.0.
  return Range(f.box, 2);
}

// --- SolidMesh ----------------------------------------------------------------------------------

SolidMesh::SolidMesh() : vertices_(1) {}
SolidMesh::~SolidMesh() = default;

void SolidMesh::AddVertex(double X, double Y, double z) {
  // The size before the insertion is the number of the new vertex, and T stores it: the first
  // vertex gets 1.
  vertices_.push_back(TerrainPoint{X, Y, z, static_cast<double>(vertices_.size())});
}

void SolidMesh::AddFace(std::initializer_list<std::int32_t> corners, std::int32_t group,
                        bool unplanar) {
  auto face = std::make_shared<cFace>();
  for (const std::int32_t c : corners) face->Indexes->Add(Variant(c));
  face->GroupID = group;
  face->UnPlanarFace = unplanar;
  Faces->Add(Variant(face));
}

void SolidMesh::Add3DBox(double Width, double Height, double Depth) {
  if (Width == 0 || Height == 0 || Depth == 0) {
    LastErrorCode = ecMissingData;
    return;
  }
  const double x0 = OffsetX, y0 = OffsetY, z0 = OffsetZ;
  const double x1 = x0 + Width, y1 = y0 + Height, z1 = z0 + Depth;
  // Corners 1 to 4 go round the box at z0 and 5 to 8 repeat them at z1, so corner k + 4 shares the
  // plan position of corner k. The side faces below rely on this order.
  AddVertex(x0, y0, z0);
  AddVertex(x0, y1, z0);
  AddVertex(x1, y1, z0);
  AddVertex(x1, y0, z0);
  AddVertex(x0, y0, z1);
  AddVertex(x0, y1, z1);
  AddVertex(x1, y1, z1);
  AddVertex(x1, y0, z1);
  AddFace({1, 2, 3, 4});
  AddFace({1, 5, 6, 2});
  AddFace({2, 6, 7, 3});
  AddFace({3, 7, 8, 4});
  AddFace({4, 8, 5, 1});
  AddFace({5, 6, 7, 8});
}

std::unique_ptr<TriangleMesh> SolidMesh::ExtrudePointList(const PointList* Pt, double Height,
                                                          std::int32_t ExtendModel) {
  if (Height == 0 || Pt == nullptr || Pt->Count() == 0) {
    LastErrorCode = ecMissingData;
    return nullptr;
  }
  // Any other model would name top vertices that do not exist.
  if (ExtendModel != 0 && ExtendModel != 1) {
    LastErrorCode = ecWrongPolygon;
    return nullptr;
  }
  const std::int32_t count = Pt->Count();
  std::vector<TerrainPoint> P(static_cast<std::size_t>(count) + 1);
  for (std::int32_t i = 1; i <= count; ++i) {
    TerrainPoint& p = P[static_cast<std::size_t>(i)];
    Pt->GetPoint(i, p.X, p.Y, p.Z);
  }
  const TerrainPoint& first = P[1];
  const TerrainPoint& last = P[static_cast<std::size_t>(count)];
  // A last point that repeats the first in X, Y and Z is dropped and marks the outline as closed:
  // five points with the fifth on the first give n = 4.
  const bool closed = std::abs(first.X - last.X) < kFlat && std::abs(first.Y - last.Y) < kFlat &&
                      std::abs(first.Z - last.Z) < kFlat;
  const std::int32_t n = closed ? count - 1 : count;
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = P[static_cast<std::size_t>(i)];
    AddVertex(p.X, p.Y, p.Z);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const TerrainPoint& p = P[static_cast<std::size_t>(i)];
    // The first half of the outline rises half as high in model 1.
    const double rise = (ExtendModel == 1 && !(i > n / 2.0)) ? Height / 2 : Height;
    AddVertex(p.X, p.Y, p.Z + rise);
  }
  auto ring = [&](std::int32_t from, std::int32_t group, bool unplanar) {
    auto face = std::make_shared<cFace>();
    for (std::int32_t i = 1; i <= n; ++i) face->Indexes->Add(Variant(from + i));
    face->GroupID = group;
    face->UnPlanarFace = unplanar;
    Faces->Add(Variant(face));
  };
  // An open outline gets side walls only. The stepped top of model 1 does not lie in one plane, so
  // it is marked unplanar and GetTriangleMesh triangulates it in plan without turning it.
  if (closed) {
    ring(0, 1, false);
    ring(n, 2, ExtendModel > 0);
  }
  // A wall joins corners i and i + 1 to the ones n higher. With n = 4 the first is 1, 5, 6, 2, and
  // the closing one below is 4, 8, 5, 1.
  for (std::int32_t i = 1; i <= n - 1; ++i) AddFace({i, n + i, n + i + 1, i + 1}, 3);
  if (closed) AddFace({n, 2 * n, n + 1, 1}, 3);
  return GetTriangleMesh();
}

// An empty face, a corner number out of range or a planar face too far from flat ends the call
// with null. A face that fails to turn or to triangulate is left out instead, so a mesh can come
// back with LastErrorCode set; later faces that succeed do not clear it.
std::unique_ptr<TriangleMesh> SolidMesh::GetTriangleMesh() {
  LastErrorCode = ecNoErrors;
  auto R = std::make_unique<TriangleMesh>();
  const std::int32_t nv = VertexCount();
  for (std::int32_t i = 1; i <= nv; ++i) {
    const TerrainPoint& v = vertices_[static_cast<std::size_t>(i)];
    R->AddPoint(v.X, v.Y, v.Z, 0);
  }
  const std::int32_t nfaces = Faces ? Faces->Count() : 0;
  std::vector<TerrainPoint> FP;
  for (std::int32_t fi = 1; fi <= nfaces; ++fi) {
    const FaceData face = ReadFace(Faces->Item(fi));
    const std::int32_t n = static_cast<std::int32_t>(face.corners.size());
    if (n == 0) {
      LastErrorCode = ecWrongPolygon;
      return nullptr;
    }
    FP.assign(static_cast<std::size_t>(n) + 1, TerrainPoint{});
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t c = face.corners[static_cast<std::size_t>(k - 1)];
      if (c < 1 || c > nv) {
        LastErrorCode = ecWrongPolygon;
        return nullptr;
      }
      FP[static_cast<std::size_t>(k)] = vertices_[static_cast<std::size_t>(c)];
    }
    // Face groups are shifted by 1000 in the mesh, so the walls of an extrusion, group 3, end up
    // in group 1003.
    const std::int32_t group = face.group + 1000;
    auto add = [&](const TerrainPoint& a, const TerrainPoint& b, const TerrainPoint& c) {
      R->AddTriangle(a.X, a.Y, a.Z, 0, b.X, b.Y, b.Z, 0, c.X, c.Y, c.Z, 0);
      R->SetColor(R->TriangleCount(), Color);
      R->SetGroup(R->TriangleCount(), group);
    };
    // A planar face of four corners is split along the diagonal from corner 1 to corner 3, with no
    // turning and no triangulator.
    if (!face.unplanar && n == 4) {
      add(FP[1], FP[2], FP[3]);
      add(FP[3], FP[4], FP[1]);
      continue;
    }
    TerrainPoint C1, C2;
    float ax = 0, ay = 0;
    bool turned = false;
    if (!face.unplanar) {
      bool failed = false;
      const double r = RotatePlane(FP, n, C1, C2, ax, ay, &failed);
      // The -1 for fewer than three corners is caught here too, so a planar face of one or two
      // corners fails the whole call, while an unplanar one is merely passed over below.
      if (std::abs(r) >= 1.0) {
        LastErrorCode = ecWrongPolygon;
        return nullptr;
      }
      if (failed) {
        // Half turned: its triangles would lie off the face.
        LastErrorCode = ecWrongPolygon;
        continue;
      }
      turned = true;
    }
    if (n < 3) continue;
    auto outline = std::make_shared<PointList>();
    outline->Model = csHull;
    for (std::int32_t k = 1; k <= n; ++k) {
      const TerrainPoint& p = FP[static_cast<std::size_t>(k)];
      outline->AddVertex(p.X, p.Y, p.Z, 0);
    }
    // The first corner is added again to close the hull outline.
    outline->AddVertex(FP[1].X, FP[1].Y, FP[1].Z, 0);
    base::Collection constraints;
    constraints.Add(Variant(outline));

    std::unique_ptr<TriangleMesh> faceMesh;
    // There are no loose points: the outline, handed over as a constraint, is the whole input of
    // either triangulator.
    PointList none;
    if (AnisotropicVertex == 0) {
      Triangulator tri;
      tri.Initialise(none, &constraints);
      faceMesh = tri.GetTriangleMesh();
      if (!faceMesh) {
        // Nothing to triangulate, or cancelled: the face is left out.
        LastErrorCode = tri.LastErrorCode;
        continue;
      }
    } else {
      AnisotropicTriangulator mesher;
      mesher.TransformationList()->Add(Variant("PERIMETER"));
      faceMesh = mesher.GetTriangleMesh(none, &constraints, false, AnisotropicVertex, 30, true);
      if (mesher.LastErrorCode() != 0 || !faceMesh) {
        LastErrorCode = mesher.LastErrorCode() != 0 ? mesher.LastErrorCode() : ecGeneralFailure;
        continue;
      }
    }
    for (std::int32_t k = 1; k <= faceMesh->TriangleCount(); ++k) {
      TerrainPoint c[3];
      faceMesh->GetTriangle(k, c[0].X, c[0].Y, c[0].Z, c[1].X, c[1].Y, c[1].Z, c[2].X, c[2].Y,
                            c[2].Z);
      if (turned) {
        for (TerrainPoint& p : c) {
          // The turns are undone in reverse order, X about C1 before Y about C2. The other order
          // would put the triangles off the face, since the two turns do not commute.
          if (ax != 0) p = TurnAbout(p, C1, -ax, 0);
          if (ay != 0) p = TurnAbout(p, C2, 0, -ay);
        }
      }
      add(c[0], c[1], c[2]);
    }
  }
  R->Reindex();
  return R;
}

}  // namespace mdv::terrain
