// The builder's shapes: a line, a textured box, a prism extruded from a profile and the
// 3DFACE entities of a DXF file.

#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/words.h"
#include "platform/host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/mesh_builder.h"
#include "scene3d/message_style_p.h"
#include "scene3d/pub_dx.h"
#include "scene3d/scene_text_p.h"
#include "scene3d/tri.h"

namespace mdv::scene3d {

namespace {

// 8,192 faces of 4 make 32,768 vertices, numbered 0 to 32,767, the highest value a signed 16-bit
// index holds.
constexpr std::int32_t kMaxDxfFaces = 8192;  // 4 vertices each within the 16-bit indices

// (c + minimum) / width: the minimum is added, as the caps have always mapped; a zero
// width gives 0.
float TexelCoord(float c, float lo, float hi) {
  const float w = hi - lo;
  // For extents 0 to 4, c = 3 gives 0.75; for extents 1 to 3 it gives (3 + 1) / 2 = 2, so results
  // pass 1 when the minimum is above 0.
  return w == 0 ? 0.0f : (c + lo) / w;
}

}  // namespace

// A coordinate of exactly 0 maps to 0 whatever the extents: between -1 and 3 the formula alone
// would give -0.25. The extents must be final by now, so all profile corners come before Extrude.
void MeshBuilder::ProfileTexCoord(float x, float y, float& u, float& v) const {
  u = x == 0 ? 0.0f : TexelCoord(x, min_.x, max_.x);
  v = y == 0 ? 0.0f : TexelCoord(y, min_.y, max_.y);
}

D3DXMeshPtr MeshBuilder::Line(float x1, float y1, float z1, float x2, float y2, float z2) {
  AddVertex(x1, y1, z1, 0, 0, 0);
  AddVertex(x2, y2, z2, 0, 0, 0);
  // Set by hand because the assignment below bypasses AddIndex. ResolveMesh rounds the two indices
  // up to one face (0, 1, 0), a triangle without area that runs along the line.
  iCount = 2;
  indices_.assign({0, 1});
  return ResolveMesh();
}

void MeshBuilder::AddProfileVertex(float x, float y) {
  // Tested before either push, so the two coordinate lists keep equal length and the extents stay
  // as they were when the error is thrown.
  if (profile_x_.size() >= 32767) throw base::Error(6, "Overflow");
  profile_x_.push_back(x);
  profile_y_.push_back(y);
  max_.x = MaxSingle(max_.x, x);
  max_.y = MaxSingle(max_.y, y);
  min_.x = MinSingle(min_.x, x);
  min_.y = MinSingle(min_.y, y);
}

// Cap triangles and walls each append their own vertices instead of sharing corners, as normals
// and texture coordinates differ between them. A four-cornered profile split into two triangles
// gives, for a depth other than 0, 12 cap and 16 wall vertices, and 4 + 8 = 12 faces.
void MeshBuilder::Extrude(float depth) {
  const std::size_t n = profile_x_.size();
  clsTri tri;
  for (std::size_t i = 0; i < n; ++i) tri.AddPoint(profile_x_[i], profile_y_[i]);
  // Takes distances back from the end of the vertex list, so it must follow the appends it refers
  // to: with vCount at 9, connect(3, 2, 1) joins 6, 7 and 8.
  auto connect = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    ConnectIndexes(base::CInt(vCount - a), base::CInt(vCount - b), base::CInt(vCount - c));
  };
  // The triangulator's numbers index the builder's own profile, which is never reversed.
  auto cap = [&](float y, float nz) {
    // The counter has to be signed: it ends the loop by reaching -1, and with no triangles it
    // starts there.
    for (std::int16_t t = static_cast<std::int16_t>(tri.nTriangles - 1); t >= 0; --t) {
      std::int16_t p[3];
      tri.GetTriangle(t, p[0], p[1], p[2]);
      for (std::int16_t k : p) {
        // The triangulator numbers its points from 1, in the order they were added above.
        const std::size_t i = static_cast<std::size_t>(k - 1);
        float u, v;
        ProfileTexCoord(profile_x_[i], profile_y_[i], u, v);
        AddVertex(profile_x_[i], y, profile_y_[i], nz, u, v);
      }
      connect(3, 2, 1);
    }
  };
  if (tri.Triangola()) {
    cap(0, -1);
    if (depth != 0) cap(depth, 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The last corner pairs with corner 0, which closes the outline without the caller repeating
    // the first point.
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const float nz = (i % 2 == 0) ? -1.0f : 1.0f;  // odd corner numbers counted from 1
    AddVertex(profile_x_[i], 0, profile_y_[i], nz, 0, 0);
    AddVertex(profile_x_[i], depth, profile_y_[i], nz, 1, 0);
    AddVertex(profile_x_[j], depth, profile_y_[j], nz, 1, 1);
    AddVertex(profile_x_[j], 0, profile_y_[j], nz, 0, 1);
    // The two triangles share the diagonal from the first to the third corner: with vCount at 20
    // they are 16, 17, 18 and 16, 18, 19.
    connect(4, 3, 2);
    connect(4, 2, 1);
  }
}

D3DXMeshPtr MeshBuilder::CreateBoxWithTextureCoords(float width, float height, float depth) const {
  if (!Globals().g_dev) throw base::Error(91, "Object variable or With block variable not set");
  const float w = width / 2, h = height / 2, d = depth / 2;
  struct Side {
    std::size_t slot;
    float n[3];
    float v[4][5];  // x, y, z, tu, tv
  };
  // Slots 12 to 15 belong to no side. Those vertices stay zeroed and no index names them; lying at
  // the centre of the box, they do not widen its bounds.
  const Side sides[] = {
      {0, {0, 0, 1}, {{-w, h, -d, 0, 0}, {w, h, -d, 1, 0}, {w, -h, -d, 1, 1}, {-w, -h, -d, 0, 1}}},
      {4, {0, 0, -1}, {{-w, -h, d, 0, 1}, {w, -h, d, 1, 1}, {w, h, d, 1, 0}, {-w, h, d, 0, 0}}},
      {8, {-1, 0, 0}, {{w, -h, -d, 0, 0}, {w, -h, d, 1, 0}, {w, h, d, 1, 1}, {w, h, -d, 0, 1}}},
      {16, {1, 0, 0}, {{-w, h, -d, 0, 1}, {-w, h, d, 1, 1}, {-w, -h, d, 1, 0}, {-w, -h, -d, 0, 0}}},
      {20, {0, -1, 0}, {{-w, h, -d, 0, 0}, {-w, h, d, 1, 0}, {w, h, d, 1, 1}, {w, h, -d, 0, 1}}},
      {24, {0, 1, 0}, {{w, -h, -d, 0, 1}, {w, -h, d, 1, 1}, {-w, -h, d, 1, 0}, {-w, -h, -d, 0, 0}}},
  };
  auto mesh = std::make_shared<D3DXMesh>(12, 28, D3DXMESH_MANAGED);
  auto v = mesh->Vertices();
  std::vector<std::uint32_t> idx;
  for (const Side& s : sides) {
    for (std::size_t k = 0; k < 4; ++k)
      v[s.slot + k] = {s.v[k][0], s.v[k][1], s.v[k][2], s.n[0], s.n[1], s.n[2], s.v[k][3], s.v[k][4]};
    const std::uint32_t b = static_cast<std::uint32_t>(s.slot);
    // Both triangles start from the side's first vertex: slot 8 gives 8, 9, 10 and 8, 10, 11.
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  mesh->SetIndices(idx);
  return mesh;
}

// Works in two passes. The first reads pairs of lines, a group code and its value, and gathers
// face corners while widening the extents; the second appends the vertices, since their texture
// coordinates need the extents of the whole drawing.
void MeshBuilder::LoadDXF(const std::string& file) {
  // Done before the file is read, so an unreadable file leaves an empty builder, not the previous
  // contents.
  Init();
  auto report = [](const std::string& text) {
    platform::Host().MessageBox(text, kCritical, "Error in loading DXF file");
  };
  // Regular files only: a folder or a device would be read without end.
  std::string bytes, why;
  if (const int failed = base::ReadRegularFile(file, bytes, why); failed != 0) {
    // In the words of the error the reading gives: "File not found", else "Cannot
    // read" with the reason (too large for the memory free, a read that failed).
    report(failed == base::kErrFileNotFound
               ? base::Say(base::Word::kFileNotFound) + ": " + file + " (" + why + ")"
               : base::Say(base::Word::kCannotRead) + " " + file + ": " + why);
    return;
  }
  std::istringstream in(bytes);
  struct Corner {
    float x = 0, y = 0, z = 0;
  };
  Corner face[4];
  std::vector<Corner> corners;
  int state = 0, corner = 0;
  bool open = false;
  // Adds four corners at a time, which the second pass relies on when it takes every fourth one as
  // the start of a face.
  auto store = [&] {
    for (const Corner& c : face) {
      corners.push_back(c);
      min_ = D3DXVec3Minimize(min_, {c.x, c.y, c.z});
      max_ = D3DXVec3Maximize(max_, {c.x, c.y, c.z});
    }
  };
  std::string code_line, value;
  while (state != 99 && ReadLine(in, code_line)) {
    // The try block sits inside the loop, so a fault is reported and reading goes on with the
    // state and corners gathered so far.
    try {
      const std::int16_t code = base::CInt(base::Val(code_line));
      if (!ReadLine(in, value)) throw base::Error(base::kErrInputPastEnd);
      for (char& ch : value)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      // State 0 looks for a section, 1 checks that its name is ENTITIES, 2 waits for the first
      // 3DFACE, 3 reads entities and 99 ends the loop.
      switch (state) {
        case 0:
          if (code == 0 && value == "SECTION") state = 1;
          break;
        case 1:
          state = code == 2 && value == "ENTITIES" ? 2 : 0;
          break;
        case 2:
          if (code == 0 && value == "3DFACE") {
            state = 3;
            open = true;
            corner = 0;
          }
          break;
        case 3:
          if (code == 0) {
            // Group code 0 opens the next entity, and only that marks the current face as
            // complete. Other entity types leave `open` false, so nothing is stored for them.
            if (open) store();
            open = value == "3DFACE";
            corner = 0;
            if (value == "ENDSEC" || value == "EOF") state = 99;
          } else if (code >= 10 && code <= 39) {
            // Codes 11 to 13 carry the x of the second to fourth corner and so move to the next
            // one; the y (20s) and z (30s) values then go to the corner whose x came last.
            if (code >= 11 && code <= 13) ++corner;
            if (corner > 3) throw base::Error(base::kErrSubscript);
            const float f = base::CSng(base::Val(value));
            Corner& c = face[corner];
            (code < 20 ? c.x : code < 30 ? c.y : c.z) = f;
          }
          break;
        default:
          break;
      }
    } catch (const base::Error& e) {
      report(e.description());
    }
  }
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Tested only at a face's first corner, so the faces already appended are whole.
    if (i % 4 == 0 && i / 4 >= kMaxDxfFaces) {
      report(base::Say(base::Word::kTooManyFaces, std::to_string(kMaxDxfFaces)));
      break;
    }
    const Corner& c = corners[i];
    AddVertex(c.x, c.y, c.z, 0, TexelCoord(c.x, min_.x, max_.x), TexelCoord(c.y, min_.y, max_.y));
    // Init set vCount to 0, so this holds after each face's fourth corner: at 8 the triangles are
    // 4, 5, 6 and 4, 6, 7. The face limit keeps the casts in range.
    if (vCount % 4 == 0) {
      ConnectIndexes(static_cast<std::int16_t>(vCount - 4), static_cast<std::int16_t>(vCount - 3),
                     static_cast<std::int16_t>(vCount - 2));
      ConnectIndexes(static_cast<std::int16_t>(vCount - 4), static_cast<std::int16_t>(vCount - 2),
                     static_cast<std::int16_t>(vCount - 1));
    }
  }
}

}  // namespace mdv::scene3d
