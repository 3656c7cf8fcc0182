// The MESH block of the scene file: flags and materials as keyword lines, the geometry
// as a text X file copied line by line between BEGIN DATA and END DATA.

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/error.h"
#include "base/numbers.h"
#include "scene3d/d3d_util.h"
#include "scene3d/mesh_node.h"
#include "scene3d/pub_dx.h"
#include "scene3d/scene_text_p.h"
#include "scene3d/xfile/xmesh.h"

namespace mdv::scene3d {

namespace {

std::string ColourText(const D3DCOLORVALUE& c) {
  return "{" + FormatSingle(c.r) + "," + FormatSingle(c.g) + "," + FormatSingle(c.b) + "," +
         FormatSingle(c.a) + "}";
}

D3DCOLORVALUE ReadColour(const std::string& keyword, std::istream& in) {
  const std::vector<std::string> items = ParseBraceList(ReadKeywordValue(keyword, in, false));
  if (items.size() < 4) throw base::Error(9, "Subscript out of range: " + keyword + " needs four numbers");
  return {static_cast<float>(base::Val(items[0])), static_cast<float>(base::Val(items[1])),
          static_cast<float>(base::Val(items[2])), static_cast<float>(base::Val(items[3]))};
}

struct Entry {
  D3DMATERIAL8 material;
  std::string texture;
};

}  // namespace

void CD3DMesh::SaveMesh(std::ostream& nf, std::int32_t ident) const {
  const std::int32_t I = ident + 1;
  const std::size_t used = MaterialCount > 0 ? static_cast<std::size_t>(MaterialCount) : 0;
  std::vector<D3DMATERIAL8> xmaterials(Materials.begin(),
                                       Materials.begin() + static_cast<std::ptrdiff_t>(
                                                               std::min(used, Materials.size())));
  // Built first: a mesh that cannot be written leaves no half block behind.
  const std::string x = Mesh ? xfile::SaveMeshToX(*Mesh, xmaterials) : std::string();
  WriteKeywordLine(nf, ident, "BEGIN MESH ", ObjectName);
  WriteKeywordLine(nf, I, "UseMaterials ", bUseMaterials ? "1" : "0");
  WriteKeywordLine(nf, I, "UseMaterialOverride ", bUseMaterialOverride ? "1" : "0");
  WriteKeywordLine(nf, I, "IsSkinned ", bSkinned ? "1" : "0");
  WriteKeywordLine(nf, I, "Materials ", std::to_string(MaterialCount));
  for (std::size_t m = 0; m < xmaterials.size(); ++m) {
    const D3DMATERIAL8& mat = xmaterials[m];
    WriteKeywordLine(nf, I, "Material ", std::to_string(m));
    WriteKeywordLine(nf, I, " Ambient ", ColourText(mat.Ambient));
    WriteKeywordLine(nf, I, " Diffuse ", ColourText(mat.Diffuse));
    WriteKeywordLine(nf, I, " Specular ", ColourText(mat.Specular));
    WriteKeywordLine(nf, I, " Power ", FormatSingle(mat.Power));
    WriteKeywordLine(nf, I, " Texture ", m < TextureNames.size() ? TextureNames[m] : std::string());
  }
  WriteKeywordLine(nf, I, " BEGIN DATA ", std::to_string(x.size()));
  // One scene line per X line, whether the X text ends its lines with CR LF, CR or LF.
  std::size_t a = 0;
  while (a < x.size()) {
    std::size_t e = a;
    while (e < x.size() && x[e] != '\r' && x[e] != '\n') ++e;
    nf.write(x.data() + a, static_cast<std::streamsize>(e - a));
    nf << "\r\n";
    if (e < x.size() && x[e] == '\r' && e + 1 < x.size() && x[e + 1] == '\n') ++e;
    a = e + 1;
  }
  WriteKeywordLine(nf, I, " END DATA", "");
  WriteKeywordLine(nf, ident, "END MESH", "");
}

void CD3DMesh::LoadFromScene(std::istream& nf) {
  const bool use_materials = base::Val(ReadKeywordValue("UseMaterials", nf, false)) == 1;
  const bool use_override = base::Val(ReadKeywordValue("UseMaterialOverride", nf, false)) == 1;
  const bool skinned = base::Val(ReadKeywordValue("IsSkinned", nf, false)) == 1;
  const std::int32_t n = WholeNumber(ReadKeywordValue("Materials", nf, false));
  // Entries grow as they are read: a huge count runs out of lines, not of memory.
  std::vector<Entry> entries;
  for (std::int32_t m = 0; m < n; ++m) {
    ReadKeywordValue("Material", nf, false);
    Entry e;
    e.material.Ambient = ReadColour("Ambient", nf);
    e.material.Diffuse = ReadColour("Diffuse", nf);
    e.material.Specular = ReadColour("Specular", nf);
    e.material.Emissive = {0, 0, 0, 0};
    e.material.Power = static_cast<float>(base::Val(ReadKeywordValue("Power", nf, false)));
    e.texture = Trim(ReadKeywordValue("Texture", nf, false));
    entries.push_back(std::move(e));
  }
  double size = 0;
  if (!base::TryParseNumber(ReadKeywordValue("BEGIN DATA", nf, false), &size))
    throw base::Error(13, "Type mismatch: BEGIN DATA needs a byte count");
  // The X text passes through memory: no shared temporary file. The byte count is only
  // a hint for the buffer, bounded so that a false one costs little.
  std::string x;
  if (size > 0) x.reserve(static_cast<std::size_t>(std::min(size, 64e6)));
  // One growing string, lines found by getline's own search; the line buffer is reused.
  std::string line;
  while (ReadLine(nf, line)) {
    if (TrimView(line) == "END DATA") break;
    x.append(line).push_back('\n');
  }
  bool default_material = false;
  InitFromXText(x, &default_material);
  (void)use_materials;  // the load switches materials on and skinning off
  (void)skinned;
  bUseMaterialOverride = use_override;
  // A mesh saved without materials keeps the default one its load gave it.
  if (default_material && entries.empty()) {
    ReadKeywordValue("END MESH", nf, true);
    return;
  }
  for (std::int32_t i = 0; i < MaterialCount; ++i) {
    if (static_cast<std::size_t>(i) >= entries.size())
      throw base::Error(9, "Subscript out of range: the X data has more materials than the block");
    const Entry& e = entries[static_cast<std::size_t>(i)];
    bUseMaterials = true;
    Materials[static_cast<std::size_t>(i)] = e.material;
    TextureNames[static_cast<std::size_t>(i)] = e.texture;
    if (!e.texture.empty())
      Textures[static_cast<std::size_t>(i)] = LoadTexture(Globals().g_dev.get(), e.texture);
  }
  ReadKeywordValue("END MESH", nf, true);
}

}  // namespace mdv::scene3d
