// Solids: closed after re-indexing, each face's triangles in its plane and covering its
// area, prisms enclosing area x height, and the failures of bad faces.

#include "terrain/analysis/solid_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "platform/scripted_host.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace solid_mesh_test {

using base::Variant;

// Plain double-precision triple for the checks' own geometry, kept apart from the library's
// TerrainPoint, so that plane, area and volume are worked out here without the rotation and
// triangulation code under test.
struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(V3 a) { return std::sqrt(Dot(a, a)); }

// Corners come back in the mesh's own order for triangle t, which counts from 1.
// FourCornerFaceIsSplitAlongItsFirstDiagonal relies on that order.
std::array<V3, 3> Corners(const TriangleMesh& m, std::int32_t t) {
  std::array<V3, 3> c;
  m.GetTriangle(t, c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z);
  return c;
}

// Every edge (pair of point numbers) in exactly two triangles.
::testing::AssertionResult Watertight(const TriangleMesh& m) {
  // Keyed by point numbers, not coordinates: two points at the same place with different numbers
  // leave edges used once, so this also fails when faces meeting at an edge do not share their
  // points. The turn of the triangles is not looked at, and a mesh with no triangles passes, which
  // is why callers check counts or volume as well.
  std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    std::int32_t i[3];
    m.GetTriangleIndexes(t, i[0], i[1], i[2]);
    // The smaller number goes first, so that both directions of an edge fall on one entry:
    // triangle (3, 1, 2) counts 1-3, 1-2 and 2-3.
    for (int k = 0; k < 3; ++k) ++uses[{std::min(i[k], i[(k + 1) % 3]), std::max(i[k], i[(k + 1) % 3])}];
  }
  for (const auto& [e, n] : uses) {
    if (n != 2) {
      return ::testing::AssertionFailure() << "edge " << e.first << "-" << e.second << " in " << n
                                           << " triangles";
    }
  }
  return ::testing::AssertionSuccess();
}

// Volume of a closed mesh, its triangles first turned consistently.
double EnclosedVolume(const TriangleMesh& m) {
  const std::int32_t nt = m.TriangleCount();
  // A working copy of the corner numbers, since triangles get turned below while the mesh stays as
  // it is. Slot 0 is unused, so triangle numbers index it directly.
  std::vector<std::array<std::int32_t, 3>> tri(static_cast<std::size_t>(nt) + 1);
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::int32_t>> by_edge;
  for (std::int32_t t = 1; t <= nt; ++t) {
    auto& i = tri[static_cast<std::size_t>(t)];
    m.GetTriangleIndexes(t, i[0], i[1], i[2]);
    for (int k = 0; k < 3; ++k) by_edge[{std::min(i[k], i[(k + 1) % 3]), std::max(i[k], i[(k + 1) % 3])}].push_back(t);
  }
  // Tells whether triangle t runs along the edge from a to b in that direction. Two neighbours
  // turned alike run along their shared edge in opposite directions, so a neighbour for which this
  // holds has to be reversed.
  auto has_directed = [&](std::int32_t t, std::int32_t a, std::int32_t b) {
    const auto& i = tri[static_cast<std::size_t>(t)];
    for (int k = 0; k < 3; ++k) {
      if (i[k] == a && i[(k + 1) % 3] == b) return true;
    }
    return false;
  };
  std::vector<bool> seen(tri.size());
  double total = 0;
  // Each unseen start opens one connected part of the mesh. Its first triangle keeps its turn, and
  // the breadth-first walk brings the rest of the part into line with it.
  for (std::int32_t start = 1; start <= nt; ++start) {
    if (seen[static_cast<std::size_t>(start)]) continue;
    std::queue<std::int32_t> q;
    q.push(start);
    seen[static_cast<std::size_t>(start)] = true;
    double vol = 0;
    while (!q.empty()) {
      const std::int32_t t = q.front();
      q.pop();
      const auto& i = tri[static_cast<std::size_t>(t)];
      V3 p[3];
      for (int k = 0; k < 3; ++k) m.GetPoint(i[k], p[k].x, p[k].y, p[k].z);
      // Signed volume of the tetrahedron from the origin to this triangle. Over a closed,
      // consistently turned surface the pieces outside the solid cancel, so the result does not
      // depend on where the solid lies. The triangle was already turned when it was queued, so its
      // sign is final here.
      vol += Dot(p[0], Cross(p[1], p[2])) / 6;
      for (int k = 0; k < 3; ++k) {
        const std::int32_t a = i[k], b = i[(k + 1) % 3];
        for (const std::int32_t u : by_edge[{std::min(a, b), std::max(a, b)}]) {
          if (seen[static_cast<std::size_t>(u)]) continue;
          // Marked when queued, not when taken out: a triangle reached over a second edge must
          // neither be summed twice nor be turned again after its volume went in.
          seen[static_cast<std::size_t>(u)] = true;
          // Swapping the first and last corner reverses all three edges: (a, b, c) becomes (c, b,
          // a), which runs from b to a.
          if (has_directed(u, a, b)) std::swap(tri[static_cast<std::size_t>(u)][0], tri[static_cast<std::size_t>(u)][2]);
          q.push(u);
        }
      }
    }
    // The sign only tells which way the starting triangle happened to face, so it is dropped for
    // each part separately. Parts therefore add up; a shell nested inside another would be added,
    // not subtracted.
    total += std::abs(vol);
  }
  return total;
}

// Each triangle in the plane of a face of its group, and the triangles of a group
// adding up to the area of its faces.
::testing::AssertionResult FacesCovered(const SolidMesh& s, const TriangleMesh& m) {
  // Keyed by the mesh's group number, with a list for each, because several faces may share a
  // group, as the walls of an extruded outline do.
  std::map<std::int32_t, std::vector<std::pair<V3, double>>> planes;  // unit normal, offset
  std::map<std::int32_t, double> face_area, tri_area;
  for (std::int32_t f = 1; f <= s.Faces->Count(); ++f) {
    auto face = std::dynamic_pointer_cast<cFace>(s.Faces->Item(f).ToObject());
    std::vector<V3> p;
    for (std::int32_t k = 1; k <= face->Indexes->Count(); ++k) {
      const TerrainPoint& v = s.Vertex(face->Indexes->Item(k).ToLong());
      p.push_back({v.X, v.Y, v.Z});
    }
    // Newell's sum over the edges: a normal whose length is twice the area, for concave outlines
    // too, and a repeated closing corner adds nothing. For the unit square (0,0), (1,0), (1,1),
    // (0,1) at z = 0 only the third edge counts, (1 - 0) * (1 + 1) = 2, so the area is 1.
    V3 n{};
    for (std::size_t k = 0; k < p.size(); ++k) {
      const V3& a = p[k];
      const V3& b = p[(k + 1) % p.size()];
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double area = Norm(n) / 2;
    // The face must have an area. Without one the normal becomes NaN, and the plane test below
    // then matches no triangle.
    n = {n.x / (2 * area), n.y / (2 * area), n.z / (2 * area)};
    // The mesh numbers its groups 1000 above the face's GroupID, so a face of group 5 is looked up
    // as 1005.
    const std::int32_t g = face->GroupID + 1000;
    planes[g].push_back({n, Dot(n, p[0])});
    face_area[g] += area;
  }
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    const auto c = Corners(m, t);
    bool on_a_face = false;
    // A group that no face has yields an empty list here, so its triangle is reported as lying on
    // no face.
    for (const auto& [n, d] : planes[m.Group(t)]) {
      bool in = true;
      // All three corners must lie on one and the same plane; corners spread over two faces of the
      // group do not count. The 1e-4 leaves room for turned faces, whose coordinates pass through
      // single precision.
      for (const V3& p : c) in = in && std::abs(Dot(n, p) - d) <= 1e-4;
      on_a_face = on_a_face || in;
    }
    if (!on_a_face) return ::testing::AssertionFailure() << "triangle " << t << " lies on no face of its group";
    tri_area[m.Group(t)] += Norm(Cross(Sub(c[1], c[0]), Sub(c[2], c[0]))) / 2;
  }
  for (const auto& [g, a] : face_area) {
    // Planes alone would let a gap through; the area sum catches it, and a group without triangles
    // reads as 0. The tolerance is relative above an area of 1 and absolute below.
    if (std::abs(tri_area[g] - a) > 1e-6 * std::max(1.0, a)) {
      return ::testing::AssertionFailure() << "group " << g << " has faces of area " << a
                                           << ", triangles of " << tri_area[g];
    }
  }
  return ::testing::AssertionSuccess();
}

// The outline is taken as given and not closed here: a caller who wants a closed one repeats the
// first point at the end.
std::shared_ptr<PointList> Outline(std::vector<std::array<double, 3>> pts) {
  auto pl = std::make_shared<PointList>();
  pl->Model = tdPolygon;
  for (const auto& p : pts) pl->AddVertex(p[0], p[1], p[2], 0);
  return pl;
}

// Gives every face a group of its own, so that FacesCovered compares areas face by face instead of
// over the whole solid. It has to run before GetTriangleMesh, and each item of Faces must be a
// cFace, as the cast is not checked.
void Regroup(SolidMesh& s) {
  for (std::int32_t f = 1; f <= s.Faces->Count(); ++f) {
    std::dynamic_pointer_cast<cFace>(s.Faces->Item(f).ToObject())->GroupID = f;
  }
}

// Corners are vertex numbers counted from 1 in the order AddVertex made them. They are not checked
// here, so the tests can also build faces with bad numbers.
std::shared_ptr<cFace> Face(std::vector<std::int32_t> corners, std::int32_t group = 0,
                            bool unplanar = false) {
  auto f = std::make_shared<cFace>();
  for (const std::int32_t c : corners) f->Indexes->Add(Variant(c));
  f->GroupID = group;
  f->UnPlanarFace = unplanar;
  return f;
}

// A pentagonal prism on the tilted plane z = 0.3x - 0.2y + 5: base and top are
// turned into the horizontal and back.
void TiltedPrism(SolidMesh& s, double h) {
  // The base takes vertices 1 to 5 and the top 6 to 10, each top corner 5 above its base corner.
  // Corner (10, -2) gets z = 3 + 0.4 + 5 = 8.4, and 8.4 + h on top. As h is measured upwards and
  // not square to the plane, the volume is plan area times h whatever the tilt.
  const double pts[5][2] = {{0, 0}, {10, -2}, {14, 6}, {6, 12}, {-3, 7}};
  for (int top = 0; top < 2; ++top) {
    for (const auto& p : pts) s.AddVertex(p[0], p[1], 0.3 * p[0] - 0.2 * p[1] + 5 + top * h);
  }
  s.Faces->Add(Variant(Face({1, 2, 3, 4, 5}, 1)));
  s.Faces->Add(Variant(Face({6, 7, 8, 9, 10}, 2)));
  for (std::int32_t i = 1; i <= 5; ++i) {
    // The last wall wraps round to the first corner: for i = 5 it is 5, 1, 6, 10. Walls take
    // groups 3 to 7, after the caps' 1 and 2.
    const std::int32_t j = i == 5 ? 1 : i + 1;
    s.Faces->Add(Variant(Face({i, j, 5 + j, 5 + i}, 2 + i)));
  }
}

// Shoelace sum, with the sign dropped so that either turn of the outline will do. The pentagon
// gives (88 + 132 + 78) / 2 = 149 and the L shape 84 / 2 = 42.
double PlanArea(const double (*pts)[2], int n) {
  double a = 0;
  for (int k = 0; k < n; ++k) {
    const auto& p = pts[k];
    const auto& q = pts[(k + 1) % n];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return std::abs(a) / 2;
}

// Each case builds a solid whose volume is known by hand, and the mesh has to agree in four
// independent ways: shared points, closed edges, enclosed volume, and faces covered in their own
// planes. The point count shows the sharing: a box has 8 points, not the 24 that six separate
// four-corner faces would bring.
TEST(SolidMeshTest, SolidsAreClosedWithFacesInTheirPlanes) {
  const double pentagon[5][2] = {{0, 0}, {10, -2}, {14, 6}, {6, 12}, {-3, 7}};
  const double ell[6][2] = {{0, 0}, {8, 0}, {8, 3}, {3, 3}, {3, 9}, {0, 9}};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TriangleMesh>(SolidMesh&)> build;
    double volume;
    std::int32_t points;
  };
  const Case cases[] = {
      {"box", [](SolidMesh& s) { s.Add3DBox(10, 20, 5); Regroup(s); return s.GetTriangleMesh(); }, 1000, 8},
      {"box of negative sizes",
       [](SolidMesh& s) {
         // Negative sizes and an offset must leave the volume at 4 x 3 x 2 = 24.
         s.OffsetX = 100, s.OffsetY = -50, s.OffsetZ = 7;
         s.Add3DBox(-4, 3, -2);
         Regroup(s);
         return s.GetTriangleMesh();
       },
       24, 8},
      {"closed square prism",
       [](SolidMesh& s) {
         // The fifth point repeats the first and so closes the outline, which gives the prism its
         // caps; the expected 8 points show that it adds no vertex.
         auto pl = Outline({{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}, {0, 0, 2}});
         return s.ExtrudePointList(pl.get(), 10);
       },
       1000, 8},
      {"concave prism",
       [&ell](SolidMesh& s) {
         std::vector<std::array<double, 3>> p;
         for (const auto& q : ell) p.push_back({q[0], q[1], 1});
         p.push_back(p.front());
         auto pl = Outline(p);
         return s.ExtrudePointList(pl.get(), 7);
       },
       PlanArea(ell, 6) * 7, 12},
      {"tilted pentagonal prism", [](SolidMesh& s) { TiltedPrism(s, 4); return s.GetTriangleMesh(); },
       PlanArea(pentagon, 5) * 4, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolidMesh s;
    auto m = c.build(s);
    // Has to stop the test, since everything below dereferences the mesh.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(s.LastErrorCode, ecNoErrors);
    EXPECT_EQ(m->PointCount(), c.points);
    EXPECT_TRUE(Watertight(*m));
    EXPECT_NEAR(EnclosedVolume(*m), c.volume, 1e-6 * c.volume);
    EXPECT_TRUE(FacesCovered(s, *m));
  }
}

// Pins the group numbers, colours and vertex order that callers read from a solid. The box is not
// regrouped here, so its six faces of two triangles each all keep group 0, that is 1000 in the
// mesh.
TEST(SolidMeshTest, BoxAndPrismLayout) {
  SolidMesh box;
  box.Add3DBox(10, 20, 5);
  auto m = box.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->TriangleCount(), 12);
  for (std::int32_t t = 1; t <= 12; ++t) EXPECT_EQ(m->Group(t), 1000);

  // Closed square: base 1001, top 1002, walls 1003.
  SolidMesh prism;
  prism.Color = 0x123456;
  auto pl = Outline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  auto p = prism.ExtrudePointList(pl.get(), 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(prism.VertexCount(), 8);
  std::map<std::int32_t, int> groups;
  for (std::int32_t t = 1; t <= p->TriangleCount(); ++t) {
    ++groups[p->Group(t)];
    EXPECT_EQ(p->Color(t), 0x123456);
  }
  // Four walls of two triangles each make the 8 of group 1003.
  EXPECT_EQ(groups, (std::map<std::int32_t, int>{{1001, 2}, {1002, 2}, {1003, 8}}));

  // Open polyline: two wall quads, no caps; a last point off the first only in Z by
  // 0.01 counts as open.
  struct Open {
    const char* name;
    std::vector<std::array<double, 3>> pts;
    std::int32_t walls;
  };
  // One wall for each pair of successive points: three points give 2 walls and 4 triangles, the
  // four points of the second case 3 walls and 6 triangles.
  const Open open[] = {{"three points", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 2},
                       {"last off in Z", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0.01}}, 3}};
  for (const Open& o : open) {
    SCOPED_TRACE(o.name);
    SolidMesh s;
    // The temporary outline lives until the end of this full expression, so the pointer is good
    // for the whole call.
    auto q = s.ExtrudePointList(Outline(o.pts).get(), 3);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->TriangleCount(), 2 * o.walls);
    for (std::int32_t t = 1; t <= q->TriangleCount(); ++t) EXPECT_EQ(q->Group(t), 1003);
  }

  // ExtendModel 1: the first half of the outline rises half as high.
  SolidMesh half;
  auto h = half.ExtrudePointList(
      Outline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}).get(), 8, 1);
  ASSERT_NE(h, nullptr);
  // Vertices 5 to 8 are the top. Of the four corners the first two rise 8 / 2 = 4 and the others
  // 8, which still makes a flat top, z = 4 + 0.4y.
  const double want_top[4] = {4, 4, 8, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(half.Vertex(5 + i).Z, want_top[i]);
  EXPECT_TRUE(Watertight(*h));
}

// The corners are not in one plane, so the diagonal decides the surface: halfway along 1-3 the
// height is 0, along 2-4 it is (3 + 5) / 2 = 4. The split must give one triangle from corner 1 to
// corner 3 and one from 3 back to 1.
TEST(SolidMeshTest, FourCornerFaceIsSplitAlongItsFirstDiagonal) {
  SolidMesh s;
  s.AddVertex(0, 0, 0);
  s.AddVertex(10, 0, 3);  // not flat
  s.AddVertex(10, 10, 0);
  s.AddVertex(0, 10, 5);
  s.Faces->Add(Variant(Face({1, 2, 3, 4})));
  auto m = s.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->TriangleCount(), 2);
  const auto a = Corners(*m, 1), b = Corners(*m, 2);
  // The sum x + y tells the ends of the diagonal apart: 0 is corner 1, 20 is corner 3, and the
  // other two both give 10.
  EXPECT_EQ(a[0].x + a[0].y, 0);
  EXPECT_EQ(a[2].x + a[2].y, 20);
  EXPECT_EQ(b[0].x + b[0].y, 20);
  EXPECT_EQ(b[2].x + b[2].y, 0);
}

// The repeated first corner makes five indexes, so the face is no four-corner one to be split
// directly. Seen in plan it is only a line and has to be turned before it can be triangulated.
TEST(SolidMeshTest, VerticalRectangleOfFiveCornersIsTurnedAndBack) {
  SolidMesh s;
  s.AddVertex(0, 0, 0);
  s.AddVertex(6, 8, 0);
  s.AddVertex(6, 8, 4);
  s.AddVertex(0, 0, 4);
  s.Faces->Add(Variant(Face({1, 2, 3, 4, 1}, 5)));
  auto m = s.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(s.LastErrorCode, ecNoErrors);
  double area = 0;
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
    const auto c = Corners(*m, t);
    // The rectangle stands on the plane 8x - 6y = 0. The expression is 10 times the distance from
    // it, so 1e-4 here allows 1e-5 off the plane.
    for (const V3& p : c) EXPECT_NEAR(8 * p.x - 6 * p.y, 0, 1e-4);
    area += Norm(Cross(Sub(c[1], c[0]), Sub(c[2], c[0]))) / 2;
  }
  // The base from (0, 0) to (6, 8) is 10 long and the height is 4.
  EXPECT_NEAR(area, 40, 1e-6);
}

// A face that refers to a late-bound object of its own works like a cFace.
class ForeignFace : public base::Dispatch<ForeignFace> {
 public:
  // The members are offered by name only, without any tie to cFace. Indexes hands out the shared
  // collection itself, so what the test adds to idx is what a reader of the property gets.
  static std::vector<base::DispatchMember<ForeignFace>> Members() {
    using Args = std::span<Variant>;
    return {{"Indexes", base::InvokeKind::PropertyGet, [](ForeignFace& f, Args) { return Variant(f.idx); }},
            {"GroupID", base::InvokeKind::PropertyGet, [](ForeignFace&, Args) { return Variant(std::int32_t{7}); }},
            {"UnPlanarFace", base::InvokeKind::PropertyGet, [](ForeignFace&, Args) { return Variant(true); }}};
  }
  base::CollectionPtr idx = std::make_shared<base::Collection>();
};

TEST(SolidMeshTest, AnyObjectWithTheMembersIsAFace) {
  SolidMesh s;
  s.AddVertex(0, 0, 0);
  s.AddVertex(4, 0, 1);
  s.AddVertex(4, 4, 2);
  s.AddVertex(0, 4, 1);
  s.AddVertex(-2, 2, 0);
  auto f = std::make_shared<ForeignFace>();
  // The vertex numbers go in as doubles, so the solid has to convert them instead of expecting an
  // integer variant.
  for (std::int32_t i = 1; i <= 5; ++i) f->idx->Add(Variant(static_cast<double>(i)));
  s.Faces->Add(Variant(f));
  auto m = s.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  // A convex outline of five corners always gives 5 - 2 = 3 triangles, whichever diagonals are
  // chosen.
  EXPECT_EQ(m->TriangleCount(), 3);
  for (std::int32_t t = 1; t <= 3; ++t) EXPECT_EQ(m->Group(t), 1007);
  EXPECT_EQ(m->PointCount(), 5);
}

// Separates two kinds of failure. A face with bad indexes, or an extrusion with bad arguments,
// yields no mesh at all, even when a good face came first; a face that only fails to be turned or
// triangulated is left out, and a mesh still comes back with the code set.
TEST(SolidMeshTest, BadFacesAndSizes) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TriangleMesh>(SolidMesh&)> run;
    std::int32_t code;
    bool mesh;
  };
  auto square = [](SolidMesh& s) {
    s.AddVertex(0, 0, 0);
    s.AddVertex(1, 0, 0);
    s.AddVertex(1, 1, 0);
    s.AddVertex(0, 1, 0);
    s.Faces->Add(Variant(Face({1, 2, 3, 4})));
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"index 0 after a good face", [&](SolidMesh& s) { square(s); s.Faces->Add(Variant(Face({1, 0, 3}))); return s.GetTriangleMesh(); }, ecWrongPolygon, false},
      {"index past VertexCount", [&](SolidMesh& s) { square(s); s.Faces->Add(Variant(Face({1, 2, 5}))); return s.GetTriangleMesh(); }, ecWrongPolygon, false},
      {"empty Indexes", [&](SolidMesh& s) { square(s); s.Faces->Add(Variant(Face({}))); return s.GetTriangleMesh(); }, ecWrongPolygon, false},
      {"flat face of two corners", [&](SolidMesh& s) { square(s); s.Faces->Add(Variant(Face({1, 2}))); return s.GetTriangleMesh(); }, ecWrongPolygon, false},
      {"face with no plan area, in plan", [&](SolidMesh& s) {
         // Vertices 1, 5 and 6 all stand over (0, 0), so the face shrinks to a single point in
         // plan.
         square(s);
         s.AddVertex(0, 0, 5);
         s.AddVertex(0, 0, 9);
         s.Faces->Add(Variant(Face({1, 5, 6}, 0, true)));
         return s.GetTriangleMesh();
       }, ecMissingData, true},
      {"Add3DBox of zero size", [](SolidMesh& s) { s.Add3DBox(1, 0, 1); return s.GetTriangleMesh(); }, ecNoErrors, true},
      {"ExtrudePointList of no list", [](SolidMesh& s) { return s.ExtrudePointList(nullptr, 1); }, ecMissingData, false},
      {"ExtrudePointList of an empty list", [](SolidMesh& s) { PointList e; return s.ExtrudePointList(&e, 1); }, ecMissingData, false},
      {"ExtrudePointList of height 0", [](SolidMesh& s) { return s.ExtrudePointList(Outline({{0, 0, 0}, {1, 0, 0}}).get(), 0); }, ecMissingData, false},
      {"ExtrudePointList of model 2", [](SolidMesh& s) { return s.ExtrudePointList(Outline({{0, 0, 0}, {1, 0, 0}}).get(), 1, 2); }, ecWrongPolygon, false},
      {"NaN corner", [&](SolidMesh& s) {
         s.AddVertex(0, 0, 0);
         s.AddVertex(5, 3, 0);
         s.AddVertex(nan, 6, 3);
         s.Faces->Add(Variant(Face({1, 2, 3})));
         return s.GetTriangleMesh();
       }, ecWrongPolygon, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A face that cannot be turned shows a message box, and the scripted host receives that call.
    // It is declared before the scope that installs it, so it is destroyed after it.
    platform::ScriptedHost host;
    platform::ScopedHost scoped(host);
    SolidMesh s;
    auto m = c.run(s);
    EXPECT_EQ(s.LastErrorCode, c.code);
    EXPECT_EQ(m != nullptr, c.mesh);
  }
  // Add3DBox with a zero size adds nothing.
  SolidMesh s;
  s.Add3DBox(0, 1, 1);
  // The code is read straight after Add3DBox. In the table above GetTriangleMesh ran afterwards
  // and the code was ecNoErrors, so the failure must be checked before meshing.
  EXPECT_EQ(s.LastErrorCode, ecMissingData);
  EXPECT_EQ(s.VertexCount(), 0);
  EXPECT_EQ(s.Faces->Count(), 0);
}

// The triangulator gave no mesh for such a face and the solid then failed on the
// missing object; the face is now left out with the triangulator's code.
TEST(SolidMeshTest, FaceWithoutAMeshIsLeftOutAndTheOthersKept) {
  SolidMesh s;
  s.Add3DBox(2, 2, 2);
  // The box holds vertices 1 to 8, so these two become 9 and 10. They share one place in plan,
  // which leaves the face without plan area wherever vertex 1 lies.
  s.AddVertex(0, 0, 5);
  s.AddVertex(0, 0, 9);
  s.Faces->Add(Variant(Face({1, 9, 10}, 0, true)));
  auto m = s.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(s.LastErrorCode, ecMissingData);
  EXPECT_EQ(m->TriangleCount(), 12);
  EXPECT_TRUE(Watertight(*m));
}

// A face RotatePlane cannot turn showed its message and was then triangulated half
// turned with code 0; now it shows the message, is left out, and the code is 4.
TEST(SolidMeshTest, FaceThatCannotBeTurnedIsLeftOutWithCode4) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  SolidMesh s;
  s.Add3DBox(2, 2, 2);
  s.AddVertex(0, 0, 0);
  s.AddVertex(5, 3, 0);
  s.AddVertex(std::nan(""), 6, 3);
  s.Faces->Add(Variant(Face({9, 10, 11})));
  auto m = s.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(s.LastErrorCode, ecWrongPolygon);
  EXPECT_EQ(m->TriangleCount(), 12);
  const auto boxes = host.calls("MessageBox");
  // Exactly one message for the one bad face; the size is asserted first because the next line
  // reads the first entry.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], "Error rotating plane (Function RotatePlane)");
}

// Four-corner faces bypass the mesher, so the box keeps its 12 triangles even with
// AnisotropicVertex set.
TEST(SolidMeshTest, AnisotropicMesherMeshesOnlyTheOtherFaces) {
  SolidMesh box;
  box.AnisotropicVertex = 300;
  box.Add3DBox(3, 4, 5);
  auto m = box.GetTriangleMesh();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(box.LastErrorCode, ecNoErrors);
  EXPECT_EQ(m->TriangleCount(), 12);

  // The pentagon caps go to the mesher; a failing mesher leaves them out with its code.
  SolidMesh prism;
  prism.AnisotropicVertex = 300;
  TiltedPrism(prism, 4);
  auto p = prism.GetTriangleMesh();
  ASSERT_NE(p, nullptr);
  std::int32_t caps = 0;
  // The caps have groups 1001 and 1002, the walls 1003 to 1007.
  for (std::int32_t t = 1; t <= p->TriangleCount(); ++t) caps += p->Group(t) <= 1002 ? 1 : 0;
  // Both outcomes of the mesher are accepted, but they must be consistent: success brings cap
  // triangles, failure leaves just the five walls of two triangles each.
  if (prism.LastErrorCode == ecNoErrors) {
    EXPECT_GT(caps, 0);
  } else {
    EXPECT_EQ(caps, 0);
    EXPECT_EQ(p->TriangleCount(), 10);
  }
}

TEST(RotatePlaneTest, TurnsIntoTheHorizontalAndBack) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> pts;
    // A value of 0 or less is the exact result expected; a positive one is a limit on the size of
    // the result.
    double result;  // -1, 0 or below 1e-4
  };
  const Case cases[] = {
      {"two points", {{0, 0, 0}, {1, 1, 1}}, -1},
      {"horizontal", {{0, 0, 3}, {4, 0, 3}, {4, 4, 3}}, 0},
      {"tilted in X", {{0, 0, 0}, {10, 0, 5}, {10, 10, 5}, {0, 10, 0}}, 1e-4},
      {"tilted both ways", {{0, 0, 5}, {10, -2, 8.4}, {14, 6, 8}, {6, 12, 4.4}, {-3, 7, 2.7}}, 1e-4},
      {"vertical, diagonal in plan", {{0, 0, 0}, {6, 8, 0}, {6, 8, 4}, {0, 0, 4}}, 1e-4},
      {"vertical along Y", {{2, 0, 0}, {2, 8, 0}, {2, 8, 4}, {2, 0, 4}}, 1e-4},
      {"far from the origin", {{5e5, 4e6, 100}, {5e5 + 30, 4e6, 110}, {5e5 + 30, 4e6 + 20, 118}, {5e5, 4e6 + 20, 108}}, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<std::int32_t>(c.pts.size());
    // RotatePlane counts corners from 1, so slot 0 stays unused. It turns the array in place,
    // hence the copy taken before the call.
    std::vector<TerrainPoint> P(c.pts.size() + 1);
    for (std::size_t k = 0; k < c.pts.size(); ++k) P[k + 1] = {c.pts[k][0], c.pts[k][1], c.pts[k][2], 0};
    const std::vector<TerrainPoint> original = P;
    TerrainPoint C1, C2;
    // Starting from 1 and not 0, an angle that RotatePlane left unset would turn the corners away
    // from their originals in the check below.
    float ax = 1, ay = 1;
    const double r = RotatePlane(P, n, C1, C2, ax, ay);
    if (c.result <= 0) {
      EXPECT_EQ(r, c.result);
      continue;
    }
    EXPECT_LT(std::abs(r), c.result);
    // Turning back, as the solid does, restores every corner.
    for (std::int32_t k = 1; k <= n; ++k) {
      TerrainPoint p = P[static_cast<std::size_t>(k)];
      // The turns are undone one after the other, X about C1 and then Y about C2. Turns about
      // different axes do not commute, so swapping the two blocks would not bring a face tilted
      // both ways back.
      if (ax != 0) {
        // RotatePoint3D turns about the origin, so the centre is taken off first and put back
        // after. This also keeps the digits: one coordinate passes through a float, and near 4e6
        // floats lie 0.25 apart, far beyond the 1e-4 allowed.
        p = RotatePoint3D({p.X - C1.X, p.Y - C1.Y, p.Z - C1.Z, 0}, -ax, 0, 0);
        p = {p.X + C1.X, p.Y + C1.Y, p.Z + C1.Z, 0};
      }
      if (ay != 0) {
        p = RotatePoint3D({p.X - C2.X, p.Y - C2.Y, p.Z - C2.Z, 0}, 0, -ay, 0);
        p = {p.X + C2.X, p.Y + C2.Y, p.Z + C2.Z, 0};
      }
      const TerrainPoint& o = original[static_cast<std::size_t>(k)];
      EXPECT_NEAR(p.X, o.X, 1e-4);
      EXPECT_NEAR(p.Y, o.Y, 1e-4);
      EXPECT_NEAR(p.Z, o.Z, 1e-4);
    }
  }
}

TEST(RotatePoint3DTest, TurnsInOrderWithSinglePrecisionSteps) {
  // A quarter turn about each axis, X then Y then Z; T kept.
  const TerrainPoint p = RotatePoint3D({1, 2, 3, 9}, 90, 0, 0);
  EXPECT_NEAR(p.X, 1, 1e-12);
  EXPECT_NEAR(p.Y, -3, 1e-6);
  // Z has to be made from the old Y: taking the new -3 instead would give -3 here, not 2. It never
  // passes through a float, hence the tighter limit.
  EXPECT_NEAR(p.Z, 2, 1e-12);
  EXPECT_EQ(p.T, 9);
  // Shows the order of the axes as well: turning about Z before Y would end at (3, 1, 2) instead
  // of (-2, 3, -1).
  const TerrainPoint q = RotatePoint3D({1, 2, 3, 0}, 0, 90, 90);
  EXPECT_NEAR(q.X, -2, 1e-6);   // Y's turn: (x, z) = (3, -1); Z's: x = -2, y = 3
  EXPECT_NEAR(q.Y, 3, 1e-6);
  EXPECT_NEAR(q.Z, -1, 1e-6);
  // The first new coordinate of a turn is a float, the second stays double.
  const TerrainPoint r = RotatePoint3D({0, 0.1, 0.1, 0}, 30, 0, 0);
  // A double that survives the trip through float unchanged holds a single-precision value; Z,
  // kept in double, does not.
  EXPECT_EQ(r.Y, static_cast<double>(static_cast<float>(r.Y)));
  EXPECT_NE(r.Z, static_cast<double>(static_cast<float>(r.Z)));
  // Exactly 0 skips the turn.
  const TerrainPoint s = RotatePoint3D({0.1, 0.2, 0.3, 4}, 0, 0, 0);
  // Compared exactly, because even a turn by 0 would round through float, and 0.1 does not come
  // back from that unchanged.
  EXPECT_EQ(s.X, 0.1);
  EXPECT_EQ(s.Y, 0.2);
  EXPECT_EQ(s.Z, 0.3);
}

}  // namespace solid_mesh_test
}  // namespace mdv::terrain
