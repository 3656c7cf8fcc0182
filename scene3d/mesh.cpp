/*
 * Holds indexed triangle meshes, measures and ray-tests them, and generates basic solids. A
 * D3DXMesh keeps vertices, three indices per face and one attribute per face in arrays sized by
 * its constructor; face f owns index slots 3f to 3f + 2. Index values are checked for width but
 * not against the vertex count, so the code that follows them to vertices skips faces that point
 * outside. The D3DXCreate functions check their sizes, collect vertices and triangles in a
 * ShapeBuilder, and have Build turn them into a mesh. Bounds and ray tests only read what they are
 * given.
 */
#include "scene3d/mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"

namespace mdv::scene3d {

namespace {

// Serves as the limit both for a vertex count and for an index value in meshes with 16-bit
// indices: 65535 passes, 65536 throws.
constexpr std::uint32_t kMax16 = 0xFFFF;

D3DVECTOR Position(const MeshVertex& v) { return {v.x, v.y, v.z}; }

bool FiniteVertex(const MeshVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

D3DXMesh::D3DXMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t options,
                   std::uint32_t fvf)
    : options_(options) {
  // Both checks precede the allocations, so an unsupported request fails before memory is taken.
  if (fvf != kMeshFVF) throw base::Error(5, "Vertex format not supported");
  if (!(options & D3DXMESH_32BIT) && vertices > kMax16)
    throw base::Error(5, "Too many vertices for 16-bit indices");
  vertices_.resize(vertices);
  // Widened before multiplying, because 2,000,000,000 faces need 6,000,000,000 slots, which a
  // 32-bit product would wrap.
  indices_.resize(static_cast<std::size_t>(faces) * 3);
  attributes_.resize(faces);
}

// position counts index slots, not faces: corner k of face f is 3f + k. The value may exceed the
// vertex count, and attribute_table_ is not refreshed, so run OptimizeInplace again if its ranges
// are needed after a change.
void D3DXMesh::SetIndex(std::uint32_t position, std::uint32_t value) {
  if (position >= indices_.size()) throw base::Error(9, "Subscript out of range");
  if (!Is32Bit() && value > kMax16) throw base::Error(5, "Index does not fit 16 bits");
  indices_[position] = value;
}

// Writes from slot 0; a shorter span leaves the remaining slots as they were.
void D3DXMesh::SetIndices(std::span<const std::uint32_t> values) {
  if (values.size() > indices_.size()) throw base::Error(9, "Subscript out of range");
  // The whole span is checked before the first write, so a rejected value leaves the mesh
  // unchanged.
  if (!Is32Bit())
    for (std::uint32_t v : values)
      if (v > kMax16) throw base::Error(5, "Index does not fit 16 bits");
  std::copy(values.begin(), values.end(), indices_.begin());
}

D3DXMeshPtr D3DXMesh::CloneMesh(std::uint32_t options) const {
  auto copy = std::make_shared<D3DXMesh>(*this);
  // The new options go in before the width test, so it judges the copy by what it is to become. If
  // a check throws, the copy is released and this mesh is untouched.
  copy->options_ = options;
  if (!copy->Is32Bit()) {
    if (vertices_.size() > kMax16) throw base::Error(5, "Too many vertices for 16-bit indices");
    // Indices need their own test, since SetIndex on a 32-bit mesh accepts values far above the
    // vertex count.
    for (std::uint32_t v : indices_)
      if (v > kMax16) throw base::Error(5, "Index does not fit 16 bits");
  }
  return copy;
}

// Adds each face's unnormalised cross product to its three corners, then normalises per vertex.
// The length of that product is twice the face's area, so larger faces weigh more: areas 0.5 and 2
// contribute lengths 1 and 4. Only corners sharing an index are smoothed; separate vertices at the
// same position keep separate normals.
void D3DXMesh::ComputeNormals() {
  std::vector<double> sum(vertices_.size() * 3, 0.0);
  const std::size_t n = vertices_.size();
  for (std::size_t f = 0; f < attributes_.size(); ++f) {
    const std::uint32_t i0 = indices_[3 * f], i1 = indices_[3 * f + 1], i2 = indices_[3 * f + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const MeshVertex &a = vertices_[i0], &b = vertices_[i1], &c = vertices_[i2];
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // One infinite or NaN corner would otherwise spoil the sums of the face's other vertices, and
    // through them the normals of sound neighbours.
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz)) continue;
    for (std::uint32_t i : {i0, i1, i2}) {
      sum[3 * i] += nx;
      sum[3 * i + 1] += ny;
      sum[3 * i + 2] += nz;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double x = sum[3 * i], y = sum[3 * i + 1], z = sum[3 * i + 2];
    const double len = std::sqrt(x * x + y * y + z * z);
    MeshVertex& v = vertices_[i];
    if (len > 0) {
      v.nx = static_cast<float>(x / len);
      v.ny = static_cast<float>(y / len);
      v.nz = static_cast<float>(z / len);
    } else {
      // Reached by vertices that no usable face refers to, and by those whose face normals cancel
      // out.
      v.nx = v.ny = v.nz = 0;
    }
  }
}

void D3DXMesh::OptimizeInplace(std::uint32_t flags, std::vector<std::uint32_t>* face_remap) {
  (void)flags;  // faces are always sorted by subset; vertex order is kept
  const std::size_t faces = attributes_.size();
  std::vector<std::uint32_t> order(faces);
  for (std::size_t i = 0; i < faces; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Sorts face numbers rather than faces, so order[new] = old can move indices and attributes
  // together and serve as the remap. Attributes {1, 0, 1, 0} give order {1, 3, 0, 2}; stability
  // keeps the faces of one subset in their former sequence.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return attributes_[a] < attributes_[b]; });
  std::vector<std::uint32_t> idx(indices_.size()), attr(faces);
  for (std::size_t i = 0; i < faces; ++i) {
    attr[i] = attributes_[order[i]];
    for (int k = 0; k < 3; ++k) idx[3 * i + k] = indices_[3 * order[i] + k];
  }
  indices_.swap(idx);
  attributes_.swap(attr);
  attribute_table_.clear();
  // Runs after the swaps, because it relies on equal attributes being adjacent: each pass of the
  // outer loop consumes one run and emits one range. The example above gives subset 0 at face 0
  // and subset 1 at face 2, two faces each. A mesh without faces gets an empty table.
  for (std::size_t i = 0; i < faces;) {
    D3DXATTRIBUTERANGE r;
    r.AttribId = attributes_[i];
    r.FaceStart = static_cast<std::uint32_t>(i);
    std::uint32_t lo = UINT32_MAX, hi = 0;
    while (i < faces && attributes_[i] == r.AttribId) {
      for (int k = 0; k < 3; ++k) {
        lo = std::min(lo, indices_[3 * i + k]);
        hi = std::max(hi, indices_[3 * i + k]);
      }
      ++i;
    }
    r.FaceCount = static_cast<std::uint32_t>(i) - r.FaceStart;
    r.VertexStart = lo;
    // Covers the whole span from lowest to highest index, including vertices the subset does not
    // use: indices 4, 5 and 9 give start 4 and count 6.
    r.VertexCount = hi - lo + 1;
    attribute_table_.push_back(r);
  }
  if (face_remap) *face_remap = std::move(order);
}

// Vertices with an infinite or NaN coordinate are ignored. If none remains the result is false and
// min and max keep the caller's values.
bool D3DXComputeBoundingBox(std::span<const MeshVertex> vertices, D3DVECTOR& min, D3DVECTOR& max) {
  bool any = false;
  for (const MeshVertex& v : vertices) {
    if (!FiniteVertex(v)) continue;
    if (!any) {
      // Seeding from the first finite vertex avoids an artificial start value, which could wrongly
      // stay inside the box.
      min = max = Position(v);
      any = true;
    } else {
      min = D3DXVec3Minimize(min, Position(v));
      max = D3DXVec3Maximize(max, Position(v));
    }
  }
  return any;
}

// Centres the sphere on the mean of the finite vertices, so it encloses them but need not be the
// smallest: x values 0, 0 and 3 give centre 1 and radius 2, where 1.5 would do. Duplicate vertices
// pull the centre towards them. Without a finite vertex it returns false and writes nothing.
bool D3DXComputeBoundingSphere(std::span<const MeshVertex> vertices, D3DVECTOR& centre,
                               float& radius) {
  double sx = 0, sy = 0, sz = 0;
  std::size_t n = 0;
  for (const MeshVertex& v : vertices) {
    if (!FiniteVertex(v)) continue;
    sx += v.x;
    sy += v.y;
    sz += v.z;
    ++n;
  }
  if (n == 0) return false;
  centre = {static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)};
  float r = 0;
  // Needs a second pass, since distances can only be taken once the centre is final; they use the
  // rounded float centre that the caller receives.
  for (const MeshVertex& v : vertices)
    if (FiniteVertex(v)) r = std::max(r, D3DXVec3Length(D3DXVec3Subtract(Position(v), centre)));
  radius = r;
  return true;
}

// The hit point is p0 + u * e1 + v * e2, and distance counts lengths of dir. For the triangle
// (0,0,0), (4,0,0), (0,4,0), position (1,1,-6) and dir (0,0,2), det is -32, u and v are 0.25 and
// distance is 3, not 6. Outputs are written only on a hit.
bool D3DXIntersectTri(const D3DVECTOR& p0, const D3DVECTOR& p1, const D3DVECTOR& p2,
                      const D3DVECTOR& pos, const D3DVECTOR& dir, float& u, float& v,
                      float& distance) {
  // Moller and Trumbore in double: edges e1, e2; every comparison fails on NaN.
  const double e1x = double(p1.x) - p0.x, e1y = double(p1.y) - p0.y, e1z = double(p1.z) - p0.z;
  const double e2x = double(p2.x) - p0.x, e2y = double(p2.y) - p0.y, e2z = double(p2.z) - p0.z;
  const double px = dir.y * e2z - dir.z * e2y, py = dir.z * e2x - dir.x * e2z,
               pz = dir.x * e2y - dir.y * e2x;
  const double det = e1x * px + e1y * py + e1z * pz;
  // A zero det means the ray runs parallel to the triangle or the triangle has no area. The sign
  // is not tested, so both sides can be hit.
  if (!(det != 0) || !std::isfinite(det)) return false;
  const double tx = double(pos.x) - p0.x, ty = double(pos.y) - p0.y, tz = double(pos.z) - p0.z;
  const double uu = (tx * px + ty * py + tz * pz) / det;
  if (!(uu >= 0 && uu <= 1)) return false;
  const double qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
  const double vv = (dir.x * qx + dir.y * qy + dir.z * qz) / det;
  if (!(vv >= 0 && uu + vv <= 1)) return false;
  const double t = (e2x * qx + e2y * qy + e2z * qz) / det;
  // Rejects triangles behind the start; a start lying on the triangle counts as a hit at 0.
  if (!(t >= 0) || !std::isfinite(t)) return false;
  u = static_cast<float>(uu);
  v = static_cast<float>(vv);
  distance = static_cast<float>(t);
  return true;
}

// Tests every face in turn, so the cost grows with the face count. hit_count includes all faces
// struck, while the other results describe the nearest one; a ray through a shared edge can count
// both neighbours.
D3DXIntersectResult D3DXIntersect(const D3DXMesh& mesh, const D3DVECTOR& position,
                                  const D3DVECTOR& direction) {
  D3DXIntersectResult r;
  const auto verts = mesh.Vertices();
  const auto idx = mesh.Indices();
  const std::size_t n = verts.size();
  for (std::uint32_t f = 0; f < mesh.GetNumFaces(); ++f) {
    const std::uint32_t i0 = idx[3 * f], i1 = idx[3 * f + 1], i2 = idx[3 * f + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    float u, v, t;
    if (!D3DXIntersectTri(Position(verts[i0]), Position(verts[i1]), Position(verts[i2]), position,
                          direction, u, v, t))
      continue;
    ++r.hit_count;
    // r.hit has to be tested first, because r.distance means nothing until one hit has been
    // stored.
    if (!r.hit || t < r.distance) {  // strictly nearer: ties keep the lower face
      r.hit = true;
      r.face = f;
      r.u = u;
      r.v = v;
      r.distance = t;
    }
  }
  return r;
}

namespace {

// A shape under construction; faces are added clockwise seen from outside.
struct ShapeBuilder {
  std::vector<MeshVertex> v;
  std::vector<std::uint32_t> i;
  // The returned index is what Tri expects; callers that compute indices instead rely on vertices
  // being numbered in the order they were added.
  std::uint32_t Add(float x, float y, float z, float nx, float ny, float nz) {
    v.push_back({x, y, z, nx, ny, nz, 0, 0});
    return static_cast<std::uint32_t>(v.size() - 1);
  }
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { i.insert(i.end(), {a, b, c}); }
  // No 32-bit flag is passed, so a shape with more than 65535 vertices throws in the constructor:
  // a sphere of 256 slices and 257 stacks would need 65538. Face attributes are not set and stay
  // 0, one subset.
  D3DXMeshPtr Build() {
    auto m = std::make_shared<D3DXMesh>(static_cast<std::uint32_t>(i.size() / 3),
                                        static_cast<std::uint32_t>(v.size()), D3DXMESH_MANAGED);
    std::copy(v.begin(), v.end(), m->Vertices().begin());
    m->SetIndices(i);
    return m;
  }
};

// Zero is accepted and gives a flattened shape; the negated comparison also turns away NaN.
void CheckSize(float s) {
  if (!(s >= 0) || !std::isfinite(s)) throw base::Error(5, "Invalid procedure call or argument");
}

}  // namespace

// Gives every side four vertices of its own, 24 in all with 12 triangles, since a corner shared by
// three sides could not hold three flat normals.
D3DXMeshPtr D3DXCreateBox(float width, float height, float depth) {
  CheckSize(width);
  CheckSize(height);
  CheckSize(depth);
  const float hx = width / 2, hy = height / 2, hz = depth / 2;
  ShapeBuilder s;
  // Each side: its normal and two axes (right, up) seen from outside; clockwise order.
  struct Side {
    float n[3], r[3], u[3];
  };
  const Side sides[6] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  const float h[3] = {hx, hy, hz};
  for (const Side& sd : sides) {
    std::uint32_t c[4];
    const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
      float p[3];
      // The normal plus or minus both axes makes each coordinate -1 or 1, which h scales to half
      // the size. For a 2 by 4 by 6 box, the second corner of the first side is (-1, 1, -1) and
      // becomes (-1, 2, -3).
      for (int a = 0; a < 3; ++a)
        p[a] = (sd.n[a] + corner[k][0] * sd.r[a] + corner[k][1] * sd.u[a]) * h[a];
      c[k] = s.Add(p[0], p[1], p[2], sd.n[0], sd.n[1], sd.n[2]);
    }
    s.Tri(c[0], c[1], c[2]);
    s.Tri(c[0], c[2], c[3]);
  }
  return s.Build();
}

// The poles lie on the z axis, with stacks - 1 rings of slices vertices between them. Four slices
// and three stacks give 10 vertices and 16 triangles.
D3DXMeshPtr D3DXCreateSphere(float radius, std::uint32_t slices, std::uint32_t stacks) {
  CheckSize(radius);
  if (slices < 3 || stacks < 2) throw base::Error(5, "Invalid procedure call or argument");
  ShapeBuilder s;
  const double pi = std::numbers::pi;
  const std::uint32_t top = s.Add(0, 0, radius, 0, 0, 1);
  for (std::uint32_t k = 1; k < stacks; ++k) {
    const double phi = pi * k / stacks;
    for (std::uint32_t j = 0; j < slices; ++j) {
      const double th = 2 * pi * j / slices;
      const float nx = static_cast<float>(std::sin(phi) * std::cos(th));
      const float ny = static_cast<float>(std::sin(phi) * std::sin(th));
      const float nz = static_cast<float>(std::cos(phi));
      s.Add(nx * radius, ny * radius, nz * radius, nx, ny, nz);
    }
  }
  const std::uint32_t bottom = s.Add(0, 0, -radius, 0, 0, -1);
  // Ring k starts after the top pole at index 0, so the rings must be added in this order. The
  // modulo joins the last slice to the first without a duplicate seam: with 4 slices, ring(2, 5)
  // is 1 + 4 + 1 = 6.
  auto ring = [&](std::uint32_t k, std::uint32_t j) { return 1 + (k - 1) * slices + j % slices; };
  for (std::uint32_t j = 0; j < slices; ++j) s.Tri(top, ring(1, j), ring(1, j + 1));
  for (std::uint32_t k = 1; k + 1 < stacks; ++k)
    for (std::uint32_t j = 0; j < slices; ++j) {
      s.Tri(ring(k, j), ring(k + 1, j + 1), ring(k, j + 1));
      s.Tri(ring(k, j), ring(k + 1, j), ring(k + 1, j + 1));
    }
  // Walks the ring the opposite way from the top fan, because this pole is seen from below. With
  // two stacks both fans share the single ring and the band loop above does nothing.
  for (std::uint32_t j = 0; j < slices; ++j) s.Tri(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
  return s.Build();
}

D3DXMeshPtr D3DXCreateCylinder(float radius1, float radius2, float length, std::uint32_t slices,
                               std::uint32_t stacks) {
  CheckSize(radius1);
  CheckSize(radius2);
  CheckSize(length);
  if (slices < 3 || stacks < 1) throw base::Error(5, "Invalid procedure call or argument");
  ShapeBuilder s;
  const double pi = std::numbers::pi;
  const float z0 = -length / 2;
  // The side's normal leans by the cone's slope.
  const double slope = length > 0 ? (double(radius1) - radius2) / length : 0;
  const double nlen = std::sqrt(1 + slope * slope);
  // Runs to stacks inclusive, as n bands need n + 1 rings.
  for (std::uint32_t k = 0; k <= stacks; ++k) {
    const double t = double(k) / stacks;
    const double r = radius1 + (double(radius2) - radius1) * t;
    const float z = static_cast<float>(z0 + length * t);
    for (std::uint32_t j = 0; j < slices; ++j) {
      const double th = 2 * pi * j / slices;
      s.Add(static_cast<float>(r * std::cos(th)), static_cast<float>(r * std::sin(th)), z,
            static_cast<float>(std::cos(th) / nlen), static_cast<float>(std::sin(th) / nlen),
            static_cast<float>(slope / nlen));
    }
  }
  // Counts from vertex 0, so the side rings must be added before the caps.
  auto at = [&](std::uint32_t k, std::uint32_t j) { return k * slices + j % slices; };
  for (std::uint32_t k = 0; k < stacks; ++k)
    for (std::uint32_t j = 0; j < slices; ++j) {
      s.Tri(at(k, j), at(k, j + 1), at(k + 1, j + 1));
      s.Tri(at(k, j), at(k + 1, j + 1), at(k + 1, j));
    }
  // Caps: centre and a ring of their own, so the normals stay flat.
  for (int cap = 0; cap < 2; ++cap) {
    const float z = cap == 0 ? z0 : z0 + length, nz = cap == 0 ? -1.0f : 1.0f;
    const double r = cap == 0 ? radius1 : radius2;
    const std::uint32_t c = s.Add(0, 0, z, 0, 0, nz);
    for (std::uint32_t j = 0; j < slices; ++j) {
      const double th = 2 * pi * j / slices;
      s.Add(static_cast<float>(r * std::cos(th)), static_cast<float>(r * std::sin(th)), z, 0, 0, nz);
    }
    for (std::uint32_t j = 0; j < slices; ++j) {
      const std::uint32_t a = c + 1 + j, b = c + 1 + (j + 1) % slices;
      // The two caps face opposite ways, so their winding is reversed as well.
      if (cap == 0)
        s.Tri(c, b, a);
      else
        s.Tri(c, a, b);
    }
  }
  return s.Build();
}

D3DXMeshPtr D3DXCreatePolygon(float length, std::uint32_t sides) {
  CheckSize(length);
  if (sides < 3) throw base::Error(5, "Invalid procedure call or argument");
  ShapeBuilder s;
  const double pi = std::numbers::pi;
  // A square of side 2 gives 2 / (2 * 0.7071), a radius of about 1.414.
  const double r = length / (2 * std::sin(pi / sides));  // circumradius for side `length`
  const std::uint32_t c = s.Add(0, 0, 0, 0, 0, -1);
  for (std::uint32_t j = 0; j < sides; ++j) {
    const double th = 2 * pi * j / sides;
    s.Add(static_cast<float>(r * std::cos(th)), static_cast<float>(r * std::sin(th)), 0, 0, 0, -1);
  }
  // Goes round backwards so that the front agrees with the -z normal; the modulo closes the fan on
  // the first rim vertex.
  for (std::uint32_t j = 0; j < sides; ++j) s.Tri(c, c + 1 + (j + 1) % sides, c + 1 + j);
  return s.Build();
}

}  // namespace mdv::scene3d
