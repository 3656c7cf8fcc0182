/*
 * Checks the mesh shapes, the mesh container and ray intersection against geometry small enough to
 * work out by hand. The shape tests build meshes, run them through a shared winding and normal
 * check, then compare bounding boxes with the requested sizes. The container tests cover index
 * width, normals and sorting by subset. The intersection tests compare one worked ray, then 200
 * random ones, by rebuilding the hit point from the barycentric result and from the distance along
 * the ray.
 */
#include "scene3d/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/error.h"

namespace mdv::scene3d {
namespace {

// Every face of a closed shape is clockwise seen from outside: its cross product points
// the way the vertex normals do, and the normals point away from the centre.
void ExpectOutwardShape(const D3DXMesh& m, const char* name) {
  SCOPED_TRACE(name);
  const auto v = m.Vertices();
  const auto idx = m.Indices();
  ASSERT_GT(m.GetNumFaces(), 0u);
  for (std::uint32_t f = 0; f < m.GetNumFaces(); ++f) {
    const MeshVertex &a = v[idx[3 * f]], &b = v[idx[3 * f + 1]], &c = v[idx[3 * f + 2]];
    const D3DVECTOR n = D3DXVec3Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
    // The sum is left unnormalised because only the sign of the dot product below matters.
    const D3DVECTOR vn{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
    EXPECT_GT(D3DXVec3Dot(n, vn), 0) << "face " << f;
  }
  for (const MeshVertex& p : v) EXPECT_NEAR(D3DXVec3Length({p.nx, p.ny, p.nz}), 1, 1e-5f);
}

TEST(Shapes, AreClosedOutwardAndSized) {
  const auto box = D3DXCreateBox(2, 4, 6);
  const auto sphere = D3DXCreateSphere(3, 12, 8);
  const auto cyl = D3DXCreateCylinder(1, 2, 10, 9, 3);
  ExpectOutwardShape(*box, "box");
  ExpectOutwardShape(*sphere, "sphere");
  ExpectOutwardShape(*cyl, "cylinder");
  EXPECT_EQ(box->GetNumFaces(), 12u);
  // With 12 slices and 8 stacks, the two pole stacks give 12 triangles each and the 6 between give
  // 24 each: 24 + 144 = 168.
  EXPECT_EQ(sphere->GetNumFaces(), 2u * 12 * 7);
  D3DVECTOR lo, hi;
  ASSERT_TRUE(D3DXComputeBoundingBox(box->Vertices(), lo, hi));
  // The box is centred on the origin, so sizes 2, 4 and 6 give half extents 1, 2 and 3.
  EXPECT_EQ(lo.x, -1); EXPECT_EQ(hi.y, 2); EXPECT_EQ(hi.z, 3);
  ASSERT_TRUE(D3DXComputeBoundingBox(cyl->Vertices(), lo, hi));
  EXPECT_EQ(lo.z, -5); EXPECT_EQ(hi.z, 5); EXPECT_NEAR(hi.x, 2, 1e-6f);

  const auto poly = D3DXCreatePolygon(1, 6);  // a hexagon's circumradius is its side
  ASSERT_TRUE(D3DXComputeBoundingBox(poly->Vertices(), lo, hi));
  EXPECT_NEAR(hi.x, 1, 1e-6f);
  EXPECT_EQ(lo.z, 0); EXPECT_EQ(hi.z, 0);
  for (std::uint32_t f = 0; f < poly->GetNumFaces(); ++f) {
    const auto v = poly->Vertices();
    const auto i = poly->Indices();
    const MeshVertex &a = v[i[3 * f]], &b = v[i[3 * f + 1]], &c = v[i[3 * f + 2]];
    // The polygon lies flat at z 0 and faces -z, so clockwise corners give a negative z in the
    // cross product.
    EXPECT_LT(D3DXVec3Cross({b.x - a.x, b.y - a.y, 0}, {c.x - a.x, c.y - a.y, 0}).z, 0);
  }
  // NaN compares false with everything, so a plain "less than zero" check would let it through;
  // both values must be refused.
  for (auto bad : {-1.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_THROW(D3DXCreateBox(bad, 1, 1), base::Error);
  EXPECT_THROW(D3DXCreateSphere(1, 2, 5), base::Error);
  EXPECT_THROW(D3DXCreatePolygon(1, 2), base::Error);
}

TEST(MeshContainer, SixteenBitIndicesRefuseWhatDoesNotFit) {
  D3DXMesh m(1, 3, D3DXMESH_MANAGED);
  EXPECT_EQ(m.IndexFormat(), D3DFMT_INDEX16);
  // 70000 is above 65535, the largest value a 16-bit index can hold.
  EXPECT_THROW(m.SetIndex(0, 70000), base::Error);
  // One face has index slots 0 to 2, so slot 3 is out of range even though the value 0 is valid.
  EXPECT_THROW(m.SetIndex(3, 0), base::Error);
  EXPECT_THROW(D3DXMesh(1, 70000, D3DXMESH_MANAGED), base::Error);
  D3DXMesh big(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  big.SetIndex(0, 69999);
  EXPECT_EQ(big.IndexFormat(), D3DFMT_INDEX32);
  // Cloning without the 32-bit flag would have to narrow index 69999, so it is refused rather than
  // truncated.
  EXPECT_THROW(big.CloneMesh(D3DXMESH_MANAGED), base::Error);
  const auto copy = big.CloneMesh(D3DXMESH_32BIT);
  EXPECT_EQ(copy->Indices()[0], 69999u);
  big.SetIndex(0, 1);
  EXPECT_EQ(copy->Indices()[0], 69999u);  // a clone owns its buffers
}

TEST(MeshContainer, NormalsSumFaceNormalsAndSkipDegenerateFaces) {
  // Two faces folded along the shared edge 0-1, and a degenerate face on vertex 4.
  //   2        3
  //    \ 0--1 /
  D3DXMesh m(3, 5, D3DXMESH_MANAGED);
  const MeshVertex v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {5, 5, 5}};
  std::copy(std::begin(v), std::end(v), m.Vertices().begin());
  const std::uint32_t idx[9] = {0, 2, 1, 0, 1, 3, 4, 4, 4};
  m.SetIndices(idx);
  m.ComputeNormals();
  const auto out = m.Vertices();
  // Face 0 has normal (0, 0, -1), face 1 (0, -1, 0): the shared vertices get their mean.
  const float r = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(out[0].ny, -r, 1e-6f);
  EXPECT_NEAR(out[0].nz, -r, 1e-6f);
  EXPECT_NEAR(out[2].nz, -1, 1e-6f);
  EXPECT_NEAR(out[3].ny, -1, 1e-6f);
  // Vertex 4 belongs only to the zero-area face, so its sum has no length to divide by; it must
  // stay zero and not turn into NaN.
  EXPECT_EQ(out[4].nx, 0); EXPECT_EQ(out[4].ny, 0); EXPECT_EQ(out[4].nz, 0);
}

TEST(MeshContainer, OptimizeSortsFacesBySubsetStably) {
  D3DXMesh m(5, 6, D3DXMESH_MANAGED);
  const std::uint32_t attr[5] = {2, 0, 2, 1, 0};
  std::copy(std::begin(attr), std::end(attr), m.Attributes().begin());
  // Face f uses vertices f and f + 1, so its first index still tells which face it was after
  // sorting.
  for (std::uint32_t f = 0; f < 5; ++f) {
    m.SetIndex(3 * f, f);
    m.SetIndex(3 * f + 1, f + 1);
    m.SetIndex(3 * f + 2, f + 1);
  }
  std::vector<std::uint32_t> remap;
  m.OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, &remap);
  // The remap gives the old face for each new position: subset 0 held faces 1 and 4, subset 1 face
  // 3, subset 2 faces 0 and 2, each group in its old order.
  EXPECT_EQ(remap, (std::vector<std::uint32_t>{1, 4, 3, 0, 2}));
  const auto table = m.GetAttributeTable();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].AttribId, 0u); EXPECT_EQ(table[0].FaceCount, 2u);
  // Faces 1 and 4 use vertices 1, 2, 4 and 5. The range runs from lowest to highest, so it counts
  // 5 and includes the unused vertex 3.
  EXPECT_EQ(table[0].VertexStart, 1u); EXPECT_EQ(table[0].VertexCount, 5u);
  EXPECT_EQ(table[2].AttribId, 2u); EXPECT_EQ(table[2].FaceStart, 3u);
  EXPECT_EQ(m.Indices()[3 * 1], 4u);  // face 4 moved to position 1
}

TEST(MeshIntersect, NearestFaceLowerIndexOnTiesAndUnnormalisedDistance) {
  // Faces 0 and 1 coincide at z = 5, face 2 lies nearer at z = 2 but off the ray.
  D3DXMesh m(4, 10, D3DXMESH_MANAGED);
  const MeshVertex v[10] = {{0, 0, 5}, {4, 0, 5}, {0, 4, 5},   {0, 0, 2}, {-4, 0, 2},
                            {0, -4, 2}, {0, 0, 9}, {4, 0, 9},  {0, 4, 9},
                            {std::numeric_limits<float>::quiet_NaN(), 0, 1}};
  std::copy(std::begin(v), std::end(v), m.Vertices().begin());
  const std::uint32_t idx[12] = {6, 7, 8, 0, 1, 2, 0, 2, 1, 9, 1, 2};
  m.SetIndices(idx);
  // Faces: 0 at z 9, 1 and 2 at z 5 (both sides), 3 with a NaN corner.
  const D3DXIntersectResult r = D3DXIntersect(m, {1, 1, 0}, {0, 0, 2});
  ASSERT_TRUE(r.hit);
  EXPECT_EQ(r.face, 1u);
  // The count takes in each face the ray crosses, near or far and from either side: 0, 1 and 2.
  // The NaN face adds nothing.
  EXPECT_EQ(r.hit_count, 3u);
  EXPECT_FLOAT_EQ(r.distance, 2.5f);  // z 5 along a direction of length 2
  // hit = v0 + u (v1 - v0) + v (v2 - v0)
  EXPECT_FLOAT_EQ(r.u, 0.25f);
  EXPECT_FLOAT_EQ(r.v, 0.25f);
  EXPECT_FALSE(D3DXIntersect(m, {1, 1, 0}, {0, 0, -1}).hit);  // behind the origin
  EXPECT_FALSE(D3DXIntersect(m, {1, 1, 0}, {0, 0, 0}).hit);   // no direction
}

TEST(MeshIntersect, RandomRaysAgreeWithTheHitPoint) {
  std::mt19937 rng(5);
  const auto sphere = D3DXCreateSphere(10, 16, 10);
  std::uniform_real_distribution<float> d(-1, 1);
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    // Near the sphere the ray has travelled about 10 lengths of dir, so it has drifted sideways by
    // about 2 at most and nearly every ray should hit.
    const D3DVECTOR pos{d(rng) * 3, d(rng) * 3, -40};
    const D3DVECTOR dir{d(rng) * 0.2f, d(rng) * 0.2f, 3};
    const D3DXIntersectResult r = D3DXIntersect(*sphere, pos, dir);
    if (!r.hit) continue;
    ++hits;
    const auto v = sphere->Vertices();
    const auto idx = sphere->Indices();
    const MeshVertex &a = v[idx[3 * r.face]], &b = v[idx[3 * r.face + 1]], &c = v[idx[3 * r.face + 2]];
    const D3DVECTOR on{a.x + r.u * (b.x - a.x) + r.v * (c.x - a.x),
                       a.y + r.u * (b.y - a.y) + r.v * (c.y - a.y),
                       a.z + r.u * (b.z - a.z) + r.v * (c.z - a.z)};
    // The distance is counted in lengths of dir, which isn't normalised, so scaling dir by it
    // lands on the hit.
    const D3DVECTOR along = D3DXVec3Add(pos, D3DXVec3Scale(dir, r.distance));
    EXPECT_NEAR(on.x, along.x, 1e-3f);
    EXPECT_NEAR(on.z, along.z, 1e-3f);
    EXPECT_LT(on.z, 0);  // the near side of the sphere
  }
  // Without this the loop would pass even if no ray ever hit.
  EXPECT_GT(hits, 150);
}

}  // namespace
}  // namespace mdv::scene3d
