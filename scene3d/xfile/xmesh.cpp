/*
 * Turns parsed mesh objects into indexed triangle meshes and writes such a mesh back as text.
 * Loading one object reads its positions, faces, normals, texture coordinates and materials,
 * splits vertices by normal, cuts polygons into triangles and then joins faces by shared edges.
 * Loading a whole file first walks the frame tree, gathering meshes with their accumulated
 * matrices, then appends them into a single mesh with shifted indices. Positions, normals and
 * remapped vertices are matched by corner number in flat lists, so these lists must stay parallel.
 * Saving emits material members in the order that loading reads them.
 */
#include "scene3d/xfile/xmesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/error.h"

namespace mdv::scene3d::xfile {

namespace {

// In the edge table an edge not seen yet, in the adjacency a side without a neighbour, and in the
// normal tables a vertex without a normal.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Marks an edge that has already been met twice.
constexpr std::uint32_t kUsed = 0xFFFFFFFE;

// Edges (a pair of vertex numbers) to the first face corner that had them: open
// addressing in one allocation, as a node-based map costs an allocation per edge.
class EdgeTable {
 public:
  explicit EdgeTable(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    keys_.assign(cap, kEmpty);
    values_.assign(cap, kNone);
    mask_ = cap - 1;
  }
  // Inserts the key when it is absent, in which case the value reads kNone. The table never grows,
  // so the returned reference stays valid across later calls.
  std::uint32_t& Find(std::uint64_t key) {
    // The product wraps at 64 bits; the shift drops its low bits, which depend on only the low
    // bits of the key.
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (keys_[i] != key && keys_[i] != kEmpty) i = (i + 1) & mask_;
    keys_[i] = key;
    return values_[i];
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // no vertex pair is this
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t mask_ = 0;
};

[[noreturn]] void Fail(const XData& x, const std::string& what) {
  throw base::Error(5, "X mesh \"" + x.GetName() + "\" (line " + std::to_string(x.Line()) +
                           "): " + what);
}

// Looks at direct children only and passes over references. The result belongs to x and lives no
// longer than x does.
const XData* FirstChild(const XData& x, const char* type) {
  for (const XChild& c : x.Children())
    if (!c.reference && c.object->GetType() == type) return c.object.get();
  return nullptr;
}

// Polygons as flat corner lists: face f owns corners start[f] … start[f + 1] - 1.
struct Faces {
  std::vector<std::uint32_t> start, corner;
};

// Reads a face count, then per face a corner count and its indices, leaving the cursor just behind
// them. Each index is checked against limit here, so callers index their arrays without further
// checks.
Faces ReadFaces(const XData& x, DataCursor& c, std::uint32_t limit, const char* what) {
  Faces f;
  const std::uint32_t n = c.Dword();
  f.start.reserve(std::size_t{n} + 1);
  f.start.push_back(0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t k = c.Dword();
    // The fan later makes k - 2 triangles of a face, an unsigned subtraction that relies on this
    // minimum.
    if (k < 3) Fail(x, std::string(what) + " " + std::to_string(i) + " has " + std::to_string(k) +
                           " corners (at least 3 needed)");
    for (std::uint32_t j = 0; j < k; ++j) {
      const std::uint32_t v = c.Dword();
      if (v >= limit)
        Fail(x, std::string(what) + " " + std::to_string(i) + " uses index " + std::to_string(v) +
                    " of " + std::to_string(limit));
      f.corner.push_back(v);
    }
    f.start.push_back(static_cast<std::uint32_t>(f.corner.size()));
  }
  return f;
}

D3DMATERIAL8 ReadMaterial(const XData& m, std::string& texture) {
  DataCursor c(m);
  D3DMATERIAL8 out;
  // Braced lists evaluate left to right, which keeps these reads in file order; the same calls as
  // function arguments would have no fixed order.
  out.Diffuse = {c.Float(), c.Float(), c.Float(), c.Float()};
  out.Ambient = {0, 0, 0, 0};
  out.Power = c.Float();
  // Specular and emissive have three floats in the file, so alpha is filled in with 1.
  out.Specular = {c.Float(), c.Float(), c.Float(), 1};
  out.Emissive = {c.Float(), c.Float(), c.Float(), 1};
  texture.clear();
  // References count here too, unlike in FirstChild. The first file name that has a string wins.
  for (const XChild& ch : m.Children())
    if (ch.object && ch.object->GetType() == "TID_D3DRMTextureFilename" &&
        !ch.object->Strings().empty()) {
      texture = ch.object->Strings()[0];
      break;
    }
  return out;
}

}  // namespace

XMesh LoadMeshFromXof(const XData& x) {
  if (x.GetType() != "TID_D3DRMMesh") Fail(x, "not a mesh but " + x.GetType());
  DataCursor c(x);
  const std::uint32_t nv = c.Dword();
  std::vector<float> pos(std::size_t{nv} * 3);
  for (float& p : pos) p = c.Float();
  const Faces faces = ReadFaces(x, c, nv, "face");
  const std::size_t nf = faces.start.size() - 1;

  // Normals with their own faces: corner k of face f takes normal ncorner[k].
  std::vector<float> normals;
  std::vector<std::uint32_t> ncorner;
  if (const XData* mn = FirstChild(x, "TID_D3DRMMeshNormals")) {
    DataCursor nc(*mn);
    const std::uint32_t nn = nc.Dword();
    normals.resize(std::size_t{nn} * 3);
    for (float& p : normals) p = nc.Float();
    const Faces nfaces = ReadFaces(x, nc, nn, "normal face");
    if (nfaces.start.size() != faces.start.size())
      Fail(x, std::to_string(nfaces.start.size() - 1) + " normal faces for " + std::to_string(nf) +
                  " faces");
    // Equal start lists mean that corner k is the same corner in both face lists, which the
    // splitting below depends on. Both lists begin with 0, so a mismatch has f of at least 1 and f
    // - 1 names a real face.
    for (std::size_t f = 0; f <= nf; ++f)
      if (nfaces.start[f] != faces.start[f])
        Fail(x, "normal face " + std::to_string(f - 1) + " has another number of corners");
    ncorner = nfaces.corner;
  }
  std::vector<float> uv;
  if (const XData* mt = FirstChild(x, "TID_D3DRMMeshTextureCoords")) {
    DataCursor tc(*mt);
    const std::uint32_t nt = tc.Dword();
    if (nt != nv)
      Fail(x, std::to_string(nt) + " texture coordinates for " + std::to_string(nv) + " vertices");
    uv.resize(std::size_t{nt} * 2);
    for (float& p : uv) p = tc.Float();
  }
  XMesh out;
  std::vector<std::uint32_t> face_material(nf, 0);
  if (const XData* ml = FirstChild(x, "TID_D3DRMMeshMaterialList")) {
    DataCursor mc(*ml);
    const std::uint32_t nm = mc.Dword();
    const std::uint32_t nfi = mc.Dword();
    if (nfi > nf) Fail(x, std::to_string(nfi) + " face materials for " + std::to_string(nf) + " faces");
    for (std::uint32_t i = 0; i < nfi; ++i) {
      // With an empty material list any entry fails here, so a face can't point into a list that
      // has nothing.
      face_material[i] = mc.Dword();
      if (face_material[i] >= nm)
        Fail(x, "face " + std::to_string(i) + " uses material " + std::to_string(face_material[i]) +
                    " of " + std::to_string(nm));
    }
    // Exporters that list fewer faces mean the last material for the rest.
    for (std::size_t i = nfi; i < nf && nfi > 0; ++i) face_material[i] = face_material[nfi - 1];
    for (const XChild& ch : ml->Children()) {
      // Children beyond the announced count are ignored unchecked; too few are caught after the
      // loop.
      if (out.materials.size() == nm) break;
      if (!ch.object)
        Fail(x, "material \"" + ch.name + "\" is not in the file");
      if (ch.object->GetType() != "TID_D3DRMMaterial")
        Fail(x, "\"" + ch.object->GetName() + "\" in the material list is not a material");
      std::string tex;
      out.materials.push_back(ReadMaterial(*ch.object, tex));
      out.texture_names.push_back(tex);
    }
    if (out.materials.size() != nm)
      Fail(x, std::to_string(out.materials.size()) + " materials for a list of " + std::to_string(nm));
  }
  // Reached without a material list, or with one that announces zero materials.
  if (out.materials.empty()) {
    // Every face is subset 0 already.
    out.materials.push_back(kDefaultMaterial);
    out.texture_names.emplace_back();
    out.default_material = true;
  }

  // Vertices: the file's, then the copies that a second normal asks for.
  std::vector<std::uint32_t> first_normal(nv, kNone);
  std::unordered_map<std::uint64_t, std::uint32_t> split;
  std::vector<std::uint32_t> source(nv);  // file vertex of each mesh vertex
  for (std::uint32_t v = 0; v < nv; ++v) source[v] = v;
  std::vector<std::uint32_t> remap(faces.corner.size());
  for (std::size_t k = 0; k < faces.corner.size(); ++k) {
    const std::uint32_t v = faces.corner[k];
    if (ncorner.empty()) {
      remap[k] = v;
      continue;
    }
    const std::uint32_t n = ncorner[k];
    if (first_normal[v] == kNone || first_normal[v] == n) {
      first_normal[v] = n;
      remap[k] = v;
      continue;
    }
    const std::uint64_t key = (std::uint64_t{v} << 32) | n;
    // The size of source is the number the next copy will get, so source must grow exactly when
    // the pair is new.
    auto [it, fresh] = split.emplace(key, static_cast<std::uint32_t>(source.size()));
    if (fresh) source.push_back(v);
    remap[k] = it->second;
  }
  // A vertex no face uses keeps the normal of its own number, when the lists match.
  std::vector<std::uint32_t> normal_of(source.size(), kNone);
  if (normals.size() == pos.size())
    for (std::uint32_t v = 0; v < nv; ++v) normal_of[v] = v;
  // Runs after the default so that the faces' choice wins. Corners sharing a mesh vertex share a
  // normal number, so their order doesn't matter.
  if (!ncorner.empty())
    for (std::size_t k = 0; k < remap.size(); ++k) normal_of[remap[k]] = ncorner[k];

  std::size_t tris = 0;
  for (std::size_t f = 0; f < nf; ++f) tris += faces.start[f + 1] - faces.start[f] - 2;
  // Three indices per triangle must be countable in 32 bits.
  if (tris > 0xFFFFFFFFu / 3) Fail(x, "too many faces");
  // Decided on the count after splitting: 60,000 file vertices with 6,000 copies need 32-bit
  // indices.
  const std::uint32_t options =
      D3DXMESH_MANAGED | (source.size() > 0xFFFF ? D3DXMESH_32BIT : 0u);
  out.mesh = std::make_shared<D3DXMesh>(static_cast<std::uint32_t>(tris),
                                        static_cast<std::uint32_t>(source.size()), options);
  auto verts = out.mesh->Vertices();
  for (std::size_t i = 0; i < source.size(); ++i) {
    // A copy takes position and texture coordinates from its file vertex; only its normal differs.
    const std::uint32_t v = source[i];
    MeshVertex& mv = verts[i];
    mv.x = pos[3 * v];
    mv.y = pos[3 * v + 1];
    mv.z = pos[3 * v + 2];
    if (normal_of[i] != kNone) {
      mv.nx = normals[3 * std::size_t{normal_of[i]}];
      mv.ny = normals[3 * std::size_t{normal_of[i]} + 1];
      mv.nz = normals[3 * std::size_t{normal_of[i]} + 2];
    }
    if (!uv.empty()) {
      mv.tu = uv[2 * v];
      mv.tv = uv[2 * v + 1];
    }
  }
  // Two parallel lists: idx holds mesh vertices for drawing, orig the file's vertices for the
  // adjacency.
  std::vector<std::uint32_t> idx(tris * 3), orig(tris * 3);
  auto attr = out.mesh->Attributes();
  std::size_t t = 0;
  for (std::size_t f = 0; f < nf; ++f) {
    const std::uint32_t s = faces.start[f], e = faces.start[f + 1];
    // A quad with corners s to s + 3 gives (s, s + 1, s + 2) and (s, s + 2, s + 3), keeping the
    // winding.
    for (std::uint32_t k = s + 1; k + 1 < e; ++k, ++t) {
      idx[3 * t] = remap[s];
      idx[3 * t + 1] = remap[k];
      idx[3 * t + 2] = remap[k + 1];
      orig[3 * t] = faces.corner[s];
      orig[3 * t + 1] = faces.corner[k];
      orig[3 * t + 2] = faces.corner[k + 1];
      attr[t] = face_material[f];
    }
  }
  out.mesh->SetIndices(idx);

  // Adjacency over the file's vertices, so split copies still join their neighbours.
  out.adjacency.assign(tris * 3, kNone);
  EdgeTable edges(tris * 3);
  for (std::size_t f = 0; f < tris; ++f)
    for (int e = 0; e < 3; ++e) {
      const std::uint32_t a = orig[3 * f + e], b = orig[3 * f + (e + 1) % 3];
      // A side that starts and ends in the same vertex is no edge and keeps kNone.
      if (a == b) continue;
      // The smaller number goes in the high half, so 3-7 and 7-3, as two faces usually run along
      // it, give one key.
      const std::uint64_t k = a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
      std::uint32_t& slot = edges.Find(k);
      if (slot == kNone) {
        // Stores face and side in one number: 14 is side 2 of face 4, and dividing by 3 gives the
        // face back.
        slot = static_cast<std::uint32_t>(3 * f + static_cast<std::size_t>(e));
        continue;
      }
      if (slot == kUsed) continue;
      // The first two faces of an edge are neighbours; a third finds none.
      const std::uint32_t g = slot / 3;
      // A triangle with corners 1, 2, 1 meets its own edge twice and must not become its own
      // neighbour.
      if (g != f) {
        out.adjacency[slot] = static_cast<std::uint32_t>(f);
        out.adjacency[3 * f + static_cast<std::size_t>(e)] = g;
      }
      slot = kUsed;
    }
  return out;
}

namespace {

// Compares exactly, without a tolerance, so that even a tiny transform is still applied.
bool IsIdentity(const D3DMATRIX& m) {
  const D3DMATRIX id = D3DXMatrixIdentity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != id.m[r][c]) return false;
  return true;
}

// Adds the meshes below frame x to out, depth first, each with its matrix to the file's root. The
// top-level frame has depth 1.
void Collect(const XData& x, const D3DMATRIX& parent, std::vector<std::pair<XMesh, D3DMATRIX>>& out,
             int depth) {
  D3DMATRIX world = parent;
  // Looked up before the children are walked, so the matrix applies wherever it stands among them.
  if (const XData* t = FirstChild(x, "TID_D3DRMFrameTransformMatrix")) {
    D3DMATRIX local;
    // 16 floats of 4 bytes; a shorter member raises error 9.
    t->GetDataFromOffset(0, 64, &local.m[0][0]);
    // Local comes first because D3DX treats vectors as rows: a point goes through the inner frame,
    // then through its parent.
    world = D3DXMatrixMultiply(local, parent);
  }
  for (const XChild& c : x.Children()) {
    // A referenced object is collected where it is defined, so following references would add it
    // twice.
    if (c.reference) continue;
    if (c.object->GetType() == "TID_D3DRMMesh")
      out.emplace_back(LoadMeshFromXof(*c.object), world);
    else if (c.object->GetType() == "TID_D3DRMFrame" && depth < kMaxDepth)
      Collect(*c.object, world, out, depth + 1);
  }
}

}  // namespace

XMesh LoadMeshFromX(const XFile& file) {
  std::vector<std::pair<XMesh, D3DMATRIX>> parts;
  for (const XDataPtr& o : file.objects) {
    if (o->GetType() == "TID_D3DRMMesh")
      parts.emplace_back(LoadMeshFromXof(*o), D3DXMatrixIdentity());
    else if (o->GetType() == "TID_D3DRMFrame")
      Collect(*o, D3DXMatrixIdentity(), parts, 1);
  }
  if (parts.empty()) throw base::Error(5, "X file holds no mesh");
  // A lone untransformed mesh is handed over as loaded, sparing the copy.
  if (parts.size() == 1 && IsIdentity(parts[0].second)) return std::move(parts[0].first);
  std::size_t nv = 0, nf = 0;
  for (const auto& p : parts) {
    nv += p.first.mesh->GetNumVertices();
    nf += p.first.mesh->GetNumFaces();
  }
  if (nv > 0xFFFFFFFFu || nf > 0xFFFFFFFFu / 3) throw base::Error(5, "X file: too many vertices");
  XMesh out;
  // One part with its own materials clears the flag, though the other parts still bring their
  // default material along.
  out.default_material = std::all_of(parts.begin(), parts.end(),
                                     [](const auto& p) { return p.first.default_material; });
  out.mesh = std::make_shared<D3DXMesh>(static_cast<std::uint32_t>(nf), static_cast<std::uint32_t>(nv),
                                        D3DXMESH_MANAGED | (nv > 0xFFFF ? D3DXMESH_32BIT : 0u));
  std::vector<std::uint32_t> idx;
  idx.reserve(nf * 3);
  // Where the next part begins. After a part of 4 vertices, 2 faces and 1 material, the next
  // part's index 0 becomes 4, its neighbour 1 becomes 3 and its subset 0 becomes 1.
  std::uint32_t v0 = 0, f0 = 0, m0 = 0;
  auto verts = out.mesh->Vertices();
  auto attr = out.mesh->Attributes();
  for (auto& [part, world] : parts) {
    const bool moved = !IsIdentity(world);
    for (const MeshVertex& v : part.mesh->Vertices()) {
      MeshVertex w = v;
      if (moved) {
        const D3DVECTOR p = D3DXVec3TransformCoord({v.x, v.y, v.z}, world);
        // Scaling in the matrix would change the normal's length, so it is brought back to 1.
        const D3DVECTOR n = D3DXVec3Normalize(D3DXVec3TransformNormal({v.nx, v.ny, v.nz}, world));
        w.x = p.x, w.y = p.y, w.z = p.z, w.nx = n.x, w.ny = n.y, w.nz = n.z;
      }
      // The index comes from the element's address, so the loop must take v by reference.
      verts[v0 + (&v - part.mesh->Vertices().data())] = w;
    }
    for (std::uint32_t i : part.mesh->Indices()) idx.push_back(i + v0);
    const auto pa = part.mesh->Attributes();
    for (std::size_t f = 0; f < pa.size(); ++f) attr[f0 + f] = pa[f] + m0;
    // kNone must not be shifted, or it would turn into a face number. Parts stay unconnected even
    // where their edges coincide.
    for (std::uint32_t a : part.adjacency) out.adjacency.push_back(a == kNone ? kNone : a + f0);
    out.materials.insert(out.materials.end(), part.materials.begin(), part.materials.end());
    out.texture_names.insert(out.texture_names.end(), part.texture_names.begin(),
                             part.texture_names.end());
    v0 += part.mesh->GetNumVertices();
    f0 += part.mesh->GetNumFaces();
    m0 += static_cast<std::uint32_t>(part.materials.size());
  }
  out.mesh->SetIndices(idx);
  return out;
}

namespace {

// Collects the text in one string. The number overloads are float and uint32_t only, so a size_t
// must be cast first or the call is ambiguous.
class Writer {
 public:
  explicit Writer(std::size_t reserve) { s_.reserve(reserve); }
  Writer& operator<<(std::string_view t) {
    s_.append(t);
    return *this;
  }
  Writer& operator<<(float f) {
    // to_chars would write "inf" or "nan" without an error.
    if (!std::isfinite(f)) throw base::Error(5, "X file: a coordinate is not a finite number");
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);  // shortest round trip, "."
    s_.append(buf, r.ptr);
    return *this;
  }
  Writer& operator<<(std::uint32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
    return *this;
  }
  // Moves the text out, so it has to be the last call.
  std::string Take() { return std::move(s_); }

 private:
  std::string s_;
};

// The last semicolon closes the colour itself, after those of its members: 1, 0.5, 0 without alpha
// becomes "1;0.5;0;;".
void WriteColour(Writer& w, const D3DCOLORVALUE& c, bool alpha) {
  w << "   " << c.r << ";" << c.g << ";" << c.b << ";";
  if (alpha) w << c.a << ";";
  w << ";\n";
}

}  // namespace

std::string SaveMeshToX(const D3DXMesh& mesh, std::span<const D3DMATERIAL8> materials,
                        std::span<const std::string> texture_names) {
  const auto v = mesh.Vertices();
  const auto idx = mesh.Indices();
  const std::uint32_t nv = mesh.GetNumVertices(), nf = mesh.GetNumFaces();
  // An estimate to avoid regrowth; longer text still fits, as the string grows.
  Writer w(std::size_t{nv} * 110 + std::size_t{nf} * 60 + 512);
  w << "xof 0303txt 0032\n\nMesh {\n " << nv << ";\n";
  // Separator after item i of n: a comma between items, a semicolon after the last.
  auto end = [&](std::size_t i, std::size_t n) { return i + 1 < n ? ",\n" : ";\n"; };
  for (std::uint32_t i = 0; i < nv; ++i)
    w << " " << v[i].x << ";" << v[i].y << ";" << v[i].z << ";" << end(i, nv);
  w << " " << nf << ";\n";
  // Used for positions and normals alike, as normal i belongs to vertex i. On loading, each vertex
  // therefore meets one normal number, nothing is split and the vertex order survives.
  auto faces = [&] {
    for (std::uint32_t f = 0; f < nf; ++f)
      w << " 3;" << idx[3 * f] << "," << idx[3 * f + 1] << "," << idx[3 * f + 2] << ";" << end(f, nf);
  };
  faces();
  w << "\n MeshNormals {\n " << nv << ";\n";
  for (std::uint32_t i = 0; i < nv; ++i)
    w << " " << v[i].nx << ";" << v[i].ny << ";" << v[i].nz << ";" << end(i, nv);
  w << " " << nf << ";\n";
  faces();
  w << " }\n\n MeshTextureCoords {\n " << nv << ";\n";
  for (std::uint32_t i = 0; i < nv; ++i) w << " " << v[i].tu << ";" << v[i].tv << ";" << end(i, nv);
  w << " }\n";
  if (!materials.empty()) {
    const auto attr = mesh.Attributes();
    w << "\n MeshMaterialList {\n " << static_cast<std::uint32_t>(materials.size()) << ";\n " << nf
      << ";\n";
    // Every subset number must be below the number of materials, or loading refuses the text.
    for (std::uint32_t f = 0; f < nf; ++f) w << " " << attr[f] << end(f, nf);
    for (std::size_t m = 0; m < materials.size(); ++m) {
      const D3DMATERIAL8& mat = materials[m];
      w << "\n  Material {\n";
      WriteColour(w, mat.Diffuse, true);
      // Power stands between diffuse and specular, as ReadMaterial expects. Ambient and the alphas
      // of specular and emissive aren't written; they load as 0 and 1.
      w << "   " << mat.Power << ";\n";
      WriteColour(w, mat.Specular, false);
      WriteColour(w, mat.Emissive, false);
      // The name list may be shorter than the materials; a missing or empty name writes no
      // texture.
      if (m < texture_names.size() && !texture_names[m].empty()) {
        const std::string& t = texture_names[m];
        // The name is written between quotes without escaping, so a quote would end it early.
        if (t.find_first_of("\"\r\n") != std::string::npos)
          throw base::Error(5, "X file: texture name with a quote or line break: " + t);
        w << "   TextureFilename {\n    \"" << t << "\";\n   }\n";
      }
      w << "  }\n";
    }
    w << " }\n";
  }
  w << "}\n";
  return w.Take();
}

}  // namespace mdv::scene3d::xfile
