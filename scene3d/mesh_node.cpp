/*
 * Builds a mesh node, fills its material slots and draws its subsets on a Direct3D 8 device. The
 * loaders empty the node first, then take over the parsed mesh and adjacency and copy the
 * materials into three parallel lists: material, texture and texture name. Those lists run one
 * slot past MaterialCount, and drawing walks subsets 0 to MaterialCount - 1 through them. The
 * selection highlight, the bounding sphere and the exposed vertex and index copies are snapshots
 * of the mesh, so they have to be taken again after its vertices or faces change.
 */
#include "scene3d/mesh_node.h"

#include <cmath>

#include "base/error.h"
#include "platform/host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/object_tree_p.h"
#include "scene3d/pub_dx.h"
#include "scene3d/xfile/xfile.h"
#include "scene3d/xfile/xmesh.h"

namespace mdv::scene3d {

namespace {

constexpr D3DMATERIAL8 kEmptyMaterial{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};

[[noreturn]] void NoMesh() { throw base::Error(91, "Object variable or With block variable not set"); }

}  // namespace

// The lists start empty, so even slot 0 is refused until a loader, Destroy, NewMaterial or
// SetMaterialCount creates slots. The highlight's diffuse color gets alpha 1 whatever alpha the
// packed color holds.
CD3DMesh::CD3DMesh() : MaterialOverride(kEmptyMaterial), SelectionMaterial(kEmptyMaterial) {
  const D3DCOLORVALUE c = LongToColorValue(0x6FC0C0C0);
  SelectionMaterial.Ambient = c;
  SelectionMaterial.Specular = c;
  SelectionMaterial.Diffuse = {c.r, c.g, c.b, 1.0f};
  SelectionMaterial.Power = 100;
}

// ---- materials ----------------------------------------------------------------------------

void CD3DMesh::ResizeSlots(std::size_t size) {
  // The three lists change size together, because CheckSlot tests only Materials and its answer is
  // then used to index the other two.
  Materials.resize(size, kEmptyMaterial);
  Textures.resize(size);
  TextureNames.resize(size);
}

// With both material flags off, RenderEx draws the single subset in whatever material the device
// holds, until SetMaterial or SetMaterialTexture turns the slots on. Adjacency is not set here;
// Optimize needs it.
void CD3DMesh::InitFromD3DXMesh(D3DXMeshPtr mesh) {
  bUseMaterials = false;
  Materials.assign(2, kEmptyMaterial);
  Textures.assign(2, nullptr);
  TextureNames.assign(2, std::string());
  MaterialCount = 1;
  Mesh = std::move(mesh);
}

// Resets only the mesh and its slots. The name, override, selection and adjacency stay, which is
// why the loaders clear Adjacency themselves.
void CD3DMesh::Destroy() {
  Materials.assign(1, kEmptyMaterial);
  Textures.assign(1, nullptr);
  TextureNames.assign(1, std::string());
  MaterialCount = 0;
  bUseMaterials = true;
  Mesh.reset();
}

// Returns the new count, which is also the index of the last slot: on a fresh node the first call
// gives 1, with slots 0 and 1 present.
std::int32_t CD3DMesh::NewMaterial() {
  ++MaterialCount;
  ResizeSlots(static_cast<std::size_t>(MaterialCount) + 1);
  return MaterialCount;
}

// The lists hold n + 1 entries: 3 gives slots 0 to 3, 0 gives one slot, and -1 leaves none.
void CD3DMesh::SetMaterialCount(std::int32_t n) {
  if (n < -1) throw base::Error(9, "Subscript out of range");
  MaterialCount = n;
  ResizeSlots(static_cast<std::size_t>(n + 1));
}

// Tests the real list length, not MaterialCount, so the extra slot at index MaterialCount is
// accepted.
void CD3DMesh::CheckSlot(std::int32_t n) const {
  if (n < 0 || static_cast<std::size_t>(n) >= Materials.size())
    throw base::Error(9, "Subscript out of range");
}

// Turning bUseMaterials on also puts the override out of effect, since RenderEx looks at the slots
// first.
void CD3DMesh::SetMaterial(std::int32_t n, const D3DMATERIAL8& m) {
  CheckSlot(n);
  Materials[static_cast<std::size_t>(n)] = m;
  bUseMaterials = true;
}

D3DMATERIAL8 CD3DMesh::GetMaterial(std::int32_t n) const {
  CheckSlot(n);
  return Materials[static_cast<std::size_t>(n)];
}

void CD3DMesh::SetMaterialTexture(std::int32_t n, Direct3DTexturePtr texture, const std::string& file) {
  CheckSlot(n);
  Textures[static_cast<std::size_t>(n)] = std::move(texture);
  TextureNames[static_cast<std::size_t>(n)] = file;
  bUseMaterials = true;
}

Direct3DTexturePtr CD3DMesh::GetMaterialTexture(std::int32_t n) const {
  CheckSlot(n);
  return Textures[static_cast<std::size_t>(n)];
}

// Does not clear bUseMaterials. RenderEx uses the override only while that flag is false, and
// Render ignores it.
void CD3DMesh::SetMaterialOverride(const D3DMATERIAL8& m) {
  MaterialOverride = m;
  bUseMaterialOverride = true;
}

// Other control types do nothing. TreeKey changes only in the tree case; a list entry for key
// "K001" and name "Box" reads "K001    M-Box".
void CD3DMesh::ResolveTree(base::Object& tree, const std::string& key, std::int16_t control_type) {
  if (control_type == 1)
    TreeKey = AddTreeNode(tree, key, ObjectName);
  else if (control_type == 3)
    AddListItem(tree, key + "    M-" + ObjectName);
}

// ---- drawing ------------------------------------------------------------------------------

void CD3DMesh::ApplyTextureMapMode(Direct3DDevice8& dev) const {
  switch (TextureMapMode) {
    case 1:
      // Identity transform and coordinate index 0 bring back the mesh's own texture coordinates if
      // an earlier mode 2 draw left the generated ones on.
      dev.SetTransform(D3DTS_TEXTURE0, D3DXMatrixIdentity());
      dev.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      dev.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
      dev.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
      break;
    case 2: {
      dev.SetRenderState(D3DRS_DITHERENABLE, 1);
      dev.SetRenderState(D3DRS_SPECULARENABLE, 0);
      for (std::uint32_t stage : {0u, 1u}) {
        dev.SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dev.SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
      }
      // The texture color is multiplied by the lit diffuse color, so shading stays visible under
      // the sphere map.
      dev.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      dev.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      D3DMATRIX sphere{};  // camera-space normal x, y in -1..1 to u, v in 0..1
      sphere.m[0][0] = 0.5f;
      sphere.m[1][1] = -0.5f;
      sphere.m[2][2] = 1;
      // Row 3 is the translation for row vectors, so u = 0.5 nx + 0.5 and v = 0.5 - 0.5 ny. A
      // normal pointing straight up (0, 1) lands at u 0.5, v 0, the top edge of the texture; one
      // pointing right (1, 0) lands at u 1, v 0.5.
      sphere.m[3][0] = 0.5f;
      sphere.m[3][1] = 0.5f;
      sphere.m[3][3] = 1;
      dev.SetTransform(D3DTS_TEXTURE0, sphere);
      dev.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      // Feeds the camera-space normal into the texture transform in place of the mesh's
      // coordinates; without it the matrix above would act on the stored u and v.
      dev.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
      break;
    }
    case 9:
      dev.SetRenderState(D3DRS_WRAP0, 1);
      // Only the first color argument passes through, with no multiplication by a second one.
      dev.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      dev.SetTransform(D3DTS_TEXTURE0, D3DXMatrixIdentity());
      dev.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
      dev.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
      break;
    default:
      break;
  }
}

// Sets just the transform, on the engine's device. The scale 0.25 maps -1..1 to 0.25..0.75, the
// middle half of the texture; y = 1 gives v 0.25. A later draw in mode 1, 2 or 9 replaces this
// matrix.
void CD3DMesh::SetEnvironmentMappingTexture() {
  if (!Globals().g_dev) NoMesh();
  D3DMATRIX m{};
  m.m[0][0] = 0.25f;
  m.m[1][1] = -0.25f;
  m.m[2][2] = 1;
  m.m[3][0] = 0.5f;
  m.m[3][1] = 0.5f;
  m.m[3][3] = 1;
  Globals().g_dev->SetTransform(D3DTS_TEXTURE0, m);
}

// The caller must have checked Mesh. material_first changes only the order of the device calls;
// both orders leave the same material, texture and states in force for DrawSubset.
void CD3DMesh::Draw(Direct3DDevice8& dev, std::size_t i, const D3DMATERIAL8& material,
                    bool material_first) {
  if (material_first) dev.SetMaterial(material);
  dev.SetTexture(0, i < Textures.size() ? Textures[i] : nullptr);
  ApplyTextureMapMode(dev);
  if (!material_first) dev.SetMaterial(material);
  dev.DrawSubset(*Mesh, static_cast<std::uint32_t>(i));
}

// Meant for an opaque pass and an alpha pass, together or apart. Slots win over the override.
// Unlike Render, it does not look at bSkinned.
void CD3DMesh::RenderEx(Direct3DDevice8& dev, bool opaque, bool alpha) {
  if (!Mesh) return;
  // Slots past the lists (a count set by hand) draw with an empty material.
  auto material = [&](std::size_t i) -> const D3DMATERIAL8& {
    if (!bUseMaterials) return MaterialOverride;
    return i < Materials.size() ? Materials[i] : kEmptyMaterial;
  };
  // SetMaterialCount allows -1, which would turn into a huge unsigned loop bound without this
  // clamp.
  const std::size_t n = MaterialCount > 0 ? static_cast<std::size_t>(MaterialCount) : 0;
  if (opaque)
    for (std::size_t i = 0; i < n; ++i) {
      if (!bUseMaterials && !bUseMaterialOverride) {
        dev.DrawSubset(*Mesh, static_cast<std::uint32_t>(i));
        continue;
      }
      // A slot that was never filled has alpha 0, so its subset waits for the alpha pass.
      if (material(i).Diffuse.a == 1.0f) Draw(dev, i, material(i), bUseMaterials);
    }
  // The flag test matters: with neither flag set, material(i) would return the initial override
  // with alpha 0, and subsets already drawn in the opaque pass would be drawn again.
  if (alpha && (bUseMaterials || bUseMaterialOverride))
    for (std::size_t i = 0; i < n; ++i)
      if (material(i).Diffuse.a < 1.0f) Draw(dev, i, material(i), true);
  if (SelectedFace > 0) DrawSelectedFace();
}

void CD3DMesh::Render(Direct3DDevice8& dev) {
  if (!Mesh || bSkinned) return;
  for (std::int32_t i = 0; i < MaterialCount; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // The one size test covers Textures too, as both lists have the same length.
    if (bUseMaterials && k < Materials.size()) {
      dev.SetMaterial(Materials[k]);
      dev.SetTexture(0, Textures[k]);
    }
    dev.DrawSubset(*Mesh, static_cast<std::uint32_t>(i));
  }
}

// Call it after SelectedFace or the vertices change, because DrawSelectedFace draws the stored
// copy. Face 2 reads indices 3, 4 and 5. Selection 0 keeps the old copy.
void CD3DMesh::SetSelectedFace() {
  if (!Mesh) NoMesh();
  if (SelectedFace == 0) return;
  const auto idx = Mesh->Indices();
  const auto v = Mesh->Vertices();
  const std::size_t f = static_cast<std::size_t>(SelectedFace < 0 ? 0 : SelectedFace - 1);
  if (SelectedFace < 0 || 3 * f + 2 >= idx.size()) throw base::Error(9, "Subscript out of range");
  // Collected in a local array first, so a bad index on the third corner leaves the previous
  // highlight whole.
  MeshVertex picked[3];
  for (int k = 0; k < 3; ++k) {
    const std::uint32_t i = idx[3 * f + static_cast<std::size_t>(k)];
    if (i >= v.size()) throw base::Error(9, "Subscript out of range");
    picked[k] = v[i];
  }
  std::copy(picked, picked + 3, SelectedVertices);
}

// Draws on the engine's device, not on the one given to RenderEx. Only the material is saved and
// restored; the texture and other states are those left by the last draw.
void CD3DMesh::DrawSelectedFace() {
  const auto& dev = Globals().g_dev;
  if (!dev) return;
  const D3DMATERIAL8 saved = dev->GetMaterial();
  dev->SetMaterial(SelectionMaterial);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, SelectedVertices, sizeof(MeshVertex));
  dev->SetMaterial(saved);
}

// ---- bounds -------------------------------------------------------------------------------

void CD3DMesh::GetLocalBox(D3DVECTOR& min_ext, D3DVECTOR& max_ext) const {
  // Frames ask every mesh, also one whose load failed: such a node widens nothing.
  if (Mesh) D3DXComputeBoundingBox(Mesh->Vertices(), min_ext, max_ext);
}

// The sphere does not follow later edits such as Translate; call this again after them.
void CD3DMesh::ComputeBoundingVolumes() {
  if (!Mesh) NoMesh();
  D3DXComputeBoundingSphere(Mesh->Vertices(), BoundingCenter, SphereRadius);
  bHasSphere = true;
}

// The caller seeds mn and mx, since the box only grows: starting from zeros would pull the origin
// in. Transforming every vertex gives a tighter box than transforming the corners of the local
// one.
void CD3DMesh::GetWorldBox(D3DVECTOR& mn, D3DVECTOR& mx, const D3DMATRIX& mat) const {
  if (!Mesh) NoMesh();
  for (const MeshVertex& v : Mesh->Vertices()) {
    const D3DVECTOR p = D3DXVec3TransformCoord({v.x, v.y, v.z}, mat);
    mn = D3DXVec3Minimize(mn, p);
    mx = D3DXVec3Maximize(mx, p);
  }
}

// ---- loading and conversion -----------------------------------------------------------

namespace {

void InitMaterials(const xfile::XMesh& x, std::int32_t& count, std::vector<D3DMATERIAL8>& materials,
                   std::vector<Direct3DTexturePtr>& textures, std::vector<std::string>& names) {
  count = static_cast<std::int32_t>(x.materials.size());
  // Without materials the lists keep the single slot left by Destroy and the count is 0, so the
  // render loops draw no subset.
  if (count < 1) return;
  materials.assign(x.materials.size() + 1, kEmptyMaterial);
  textures.assign(x.materials.size() + 1, nullptr);
  names.assign(x.materials.size() + 1, std::string());
  for (std::size_t i = 0; i < x.materials.size(); ++i) {
    materials[i] = x.materials[i];
    // Materials in X files carry no ambient color, so the diffuse one stands in for it.
    materials[i].Ambient = materials[i].Diffuse;
    names[i] = x.texture_names[i];
    if (!names[i].empty()) textures[i] = LoadTexture(Globals().g_dev.get(), names[i]);
  }
}

}  // namespace

// Empties the node before loading, so a failure leaves no mesh rather than the old one, while the
// name survives. Only base::Error from the load itself becomes false; errors raised while filling
// the materials reach the caller.
template <class Load>
bool CD3DMesh::LoadFrom(Load load) {
  Destroy();
  Adjacency.clear();
  bSkinned = false;
  xfile::XMesh x;
  try {
    x = load();
  } catch (const base::Error&) {
    return false;
  }
  Mesh = std::move(x.mesh);
  Adjacency = std::move(x.adjacency);
  InitMaterials(x, MaterialCount, Materials, Textures, TextureNames);
  ObjectName = RandomHex();
  return true;
}

bool CD3DMesh::InitFromFile(const std::string& name) {
  return LoadFrom([&] {
    // Any base::Error triggers the second attempt, a file that fails to parse as well as one that
    // is absent. The media path is joined without a separator, so it has to end in one.
    try {
      return xfile::LoadMeshFromX(xfile::ReadXFile(name));
    } catch (const base::Error&) {
      return xfile::LoadMeshFromX(xfile::ReadXFile(Globals().g_mediaPath + name));
    }
  });
}

bool CD3DMesh::InitFromXText(std::string_view text, bool* default_material) {
  if (default_material) *default_material = false;
  return LoadFrom([&] {
    xfile::XMesh x = xfile::LoadMeshFromX(xfile::ParseXFile(text));
    // Stored inside the callback because LoadFrom keeps the parsed result to itself; after a
    // failed parse the flag stays false.
    if (default_material) *default_material = x.default_material;
    return x;
  });
}

// The node is emptied and renamed before the mesh is read, so an error leaves it without a mesh
// but with the new name.
bool CD3DMesh::InitFromXOF(const xfile::XData& meshdata) {
  Destroy();
  Adjacency.clear();
  ObjectName = UniqueName(meshdata.GetName());
  bSkinned = false;
  xfile::XMesh x = xfile::LoadMeshFromXof(meshdata);
  Mesh = std::move(x.mesh);
  Adjacency = std::move(x.adjacency);
  InitMaterials(x, MaterialCount, Materials, Textures, TextureNames);
  return true;
}

// Without a mesh any format is accepted silently, as that test comes first.
void CD3DMesh::SetFVF(std::uint32_t fvf) {
  if (!Mesh) return;
  if (fvf != kMeshFVF) throw base::Error(5, "Vertex format not supported");
  Mesh = Mesh->CloneMesh(Mesh->GetOptions());
}

D3DXMeshPtr CD3DMesh::ConvertMeshToFVF(std::uint32_t fvf) const {
  if (!Mesh) return nullptr;
  if (fvf != kMeshFVF) {
    platform::Host().MessageBox("Vertex format not supported", 0, "");
    return nullptr;
  }
  return Mesh->CloneMesh(Mesh->GetOptions());
}

void CD3DMesh::ComputeNormals() {
  if (Mesh) Mesh->ComputeNormals();
}

// Changes the normals only; the winding of the faces stays.
void CD3DMesh::FlipNormals() {
  if (!Mesh) NoMesh();
  for (MeshVertex& v : Mesh->Vertices()) {
    v.nx = -v.nx;
    v.ny = -v.ny;
    v.nz = -v.nz;
  }
}

void CD3DMesh::Translate(float x, float y, float z) {
  if (!Mesh) NoMesh();
  for (MeshVertex& v : Mesh->Vertices()) {
    v.x += x;
    v.y += y;
    v.z += z;
  }
}

void CD3DMesh::Optimize() {
  if (!Mesh || Adjacency.empty()) NoMesh();
  // Works on a clone, so an error while optimizing leaves the current mesh in place. Sorting can
  // renumber faces, so face numbers and index copies taken earlier refer to the old order.
  D3DXMeshPtr copy = Mesh->CloneMesh(Mesh->GetOptions());
  copy->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE);
  Mesh = std::move(copy);
}

// Both copies get one spare element at the end that the counts leave out: 8 vertices give
// VertexCount 8 and nine entries in VertexCopy.
void CD3DMesh::ExposeData() {
  if (!Mesh) NoMesh();
  // The face count travels as a Long: meshes past 32,767 faces expose their data too.
  const auto v = Mesh->Vertices();
  const auto idx = Mesh->Indices();
  VertexCopy.assign(v.begin(), v.end());
  VertexCopy.emplace_back();
  IndexCopy.assign(idx.begin(), idx.end());
  IndexCopy.push_back(0);
  VertexCount = static_cast<std::int32_t>(v.size());
  IndexCount = static_cast<std::int32_t>(idx.size());
  FaceCount = static_cast<std::int32_t>(Mesh->GetNumFaces());
}

void CD3DMesh::GetFacet(std::int32_t face, std::int32_t& a, std::int32_t& b, std::int32_t& c) const {
  // Widened to 64 bits so that tripling a large face number cannot overflow. The spare index
  // admits no extra face: 12 faces give 37 entries, and face 12 would need entry 38.
  const std::int64_t at = 3 * std::int64_t{face};
  if (face < 0 || at + 2 >= static_cast<std::int64_t>(IndexCopy.size()))
    throw base::Error(9, "Subscript out of range");
  a = static_cast<std::int32_t>(IndexCopy[static_cast<std::size_t>(at)]);
  b = static_cast<std::int32_t>(IndexCopy[static_cast<std::size_t>(at + 1)]);
  c = static_cast<std::int32_t>(IndexCopy[static_cast<std::size_t>(at + 2)]);
}

void CD3DMesh::GetVertex(std::int32_t index, float& x, float& y, float& z) const {
  if (index < 0) throw base::Error(9, "Subscript out of range");
  // VertexCount is a public field, so the real size of the copy is tested as well.
  if (index > VertexCount - 1 || static_cast<std::size_t>(index) >= VertexCopy.size()) return;
  const MeshVertex& v = VertexCopy[static_cast<std::size_t>(index)];
  x = v.x;
  y = v.y;
  z = v.z;
}

}  // namespace mdv::scene3d
