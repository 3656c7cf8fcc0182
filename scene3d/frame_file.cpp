// Frames in the scene file's FRAME block and from X files.

#include <istream>
#include <ostream>

#include "base/error.h"
#include "base/numbers.h"
#include "scene3d/animation.h"
#include "scene3d/d3d_util.h"
#include "scene3d/frame.h"
#include "scene3d/pub_dx.h"
#include "scene3d/scene_text_p.h"
#include "scene3d/xfile/xfile.h"

namespace mdv::scene3d {

namespace {

// Writes only the closing brace, because the opening one belongs to the keyword the caller passes:
// "Position {" is followed by "x,y,z}".
std::string List(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) {
    if (!s.empty()) s += ',';
    s += FormatSingle(v);
  }
  return s + "}";
}

// Writes row by row, the order ReadMatrix expects.
std::string MatrixText(const D3DMATRIX& m) {
  std::string s;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      if (!s.empty()) s += ',';
      s += FormatSingle(m.m[r][c]);
    }
  return s + "}";
}

// The first `n` items of a brace line as numbers; error 9 when fewer are there.
std::vector<float> Numbers(const std::string& keyword, std::istream& in, std::size_t n) {
  // Items past the first n are ignored, and the count is checked before one is converted.
  const std::vector<std::string> items = ParseBraceList(ReadKeywordValue(keyword, in, false));
  if (items.size() < n)
    throw base::Error(9, "Subscript out of range: " + keyword + " needs " + std::to_string(n) +
                             " numbers, " + std::to_string(items.size()) + " found");
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(base::Val(items[i]));
  return out;
}

D3DMATRIX ReadMatrix(const std::string& keyword, std::istream& in) {
  const std::vector<float> v = Numbers(keyword, in, 16);
  D3DMATRIX m;
  // Number 6, counted from 0, lands in row 1, column 2.
  for (int k = 0; k < 16; ++k) m.m[k / 4][k % 4] = v[static_cast<std::size_t>(k)];
  return m;
}

}  // namespace

// LoadBody reads these lines in the same order, so a line added or moved here needs the same
// change there. The matrix is written beside position, quaternion, centre and scale because it can
// hold turns and moves that those parts do not.
void CD3DFrame::SaveFrame(std::ostream& file, std::int32_t depth) const {
  const std::int32_t L = depth + 1;
  WriteKeywordLine(file, L - 1, "BEGIN FRAME ", ObjectName);
  WriteKeywordLine(file, L, "Enabled ", Enabled ? "1" : "0");
  WriteKeywordLine(file, L, "Selected ", Selected ? "1" : "0");
  WriteKeywordLine(file, L, "User1 ", User1);
  WriteKeywordLine(file, L, "User2 ", User2);
  WriteKeywordLine(file, L, "User3 ", User3);
  WriteKeywordLine(file, L, "Matrix {", MatrixText(matrix_));
  WriteKeywordLine(file, L, "LocalMatrix {", MatrixText(local_));
  WriteKeywordLine(file, L, "ChildFrames ", std::to_string(children_.size()));
  WriteKeywordLine(file, L, "ChildMeshes ", std::to_string(meshes_.size()));
  WriteKeywordLine(file, L, "Position {", List({position_.x, position_.y, position_.z}));
  WriteKeywordLine(file, L, "Quaternion {", List({orientation_.x, orientation_.y, orientation_.z, orientation_.w}));
  WriteKeywordLine(file, L, "RotCenter {", List({centre_.x, centre_.y, centre_.z}));
  // "." whatever the locale, so a scene moves between systems.
  WriteKeywordLine(file, L, "Scale ", FormatSingle(scale_));
  // Child frames go before meshes, as the loader reads them; passing L puts each block one level
  // deeper.
  for (const auto& c : children_)
    if (c) c->SaveFrame(file, L);
  for (const auto& m : meshes_)
    if (m) m->SaveMesh(file, L);
  WriteKeywordLine(file, L - 1, "END FRAME", "");
}

// The depth here counts nesting from the frame being loaded, whatever depth the block was saved
// at.
void CD3DFrame::LoadFrameFromSceneFile(std::istream& file) { LoadBody(file, 1); }

// The caller has already read the "BEGIN FRAME" line and set the name. Fields are assigned
// directly, since the setters would rebuild the matrix and lose the one from the file. An error
// leaves what was read so far in the frame. World matrices, extents and knots are not filled here,
// so UpdateFrames and UpdateKnots are still to be called.
void CD3DFrame::LoadBody(std::istream& file, int depth) {
  // Each level is one recursive call, so the limit also bounds the stack a file can use.
  if (depth > xfile::kMaxDepth)
    throw base::Error(5, "Scene file: frames nested deeper than " + std::to_string(xfile::kMaxDepth));
  // A line out of place shows the reader's message and keeps the frame's own state.
  const std::string enabled = ReadKeywordValue("Enabled", file, false);
  // An empty value keeps the current state; otherwise exactly 1 means true, so 0 and -1 both give
  // false.
  if (!enabled.empty()) Enabled = base::Val(enabled) == 1;
  const std::string selected = ReadKeywordValue("Selected", file, false);
  if (!selected.empty()) Selected = base::Val(selected) == 1;
  User1 = DropBlank(ReadKeywordValue("User1", file, false));
  User2 = DropBlank(ReadKeywordValue("User2", file, false));
  User3 = DropBlank(ReadKeywordValue("User3", file, false));
  matrix_ = ReadMatrix("Matrix", file);
  local_ = ReadMatrix("LocalMatrix", file);
  // The counts stand before the position lines but steer the loops at the end, so they are kept
  // until then.
  const std::int32_t frames = WholeNumber(ReadKeywordValue("ChildFrames", file, false));
  const std::int32_t meshes = WholeNumber(ReadKeywordValue("ChildMeshes", file, false));
  std::vector<float> v = Numbers("Position", file, 3);
  position_ = {v[0], v[1], v[2]};
  v = Numbers("Quaternion", file, 4);
  orientation_ = {v[0], v[1], v[2], v[3]};
  v = Numbers("RotCenter", file, 3);
  centre_ = {v[0], v[1], v[2]};
  // Scenes written under a comma locale carry "1,5": both separators read.
  std::string scale = Trim(ReadKeywordValue("Scale", file, false));
  for (char& c : scale)
    if (c == ',') c = '.';
  double s = 0;
  // A text containing "&" is refused even when it would parse as a number.
  if (!base::TryParseNumber(scale, &s) || scale.find_first_of("&") != std::string::npos)
    throw base::Error(13, "Type mismatch: the scale \"" + scale + "\" is not a number");
  scale_ = base::CSng(s);
  for (std::int32_t i = 0; i < frames; ++i) {
    const std::string name = DropBlank(ReadKeywordValue("BEGIN FRAME", file, false));
    auto child = std::make_shared<CD3DFrame>();
    child->ObjectName = name;
    // Attached before its body is read, so a child whose load fails stays in the tree with what it
    // got.
    AddChild(child);
    child->LoadBody(file, depth + 1);
  }
  for (std::int32_t i = 0; i < meshes; ++i) {
    const std::string name = DropBlank(ReadKeywordValue("BEGIN MESH", file, false));
    auto mesh = std::make_shared<CD3DMesh>();
    mesh->LoadFromScene(file);
    // Set after the load, so the name from the "BEGIN MESH" line is the one that stands. The mesh
    // is attached last, and one that fails to load is not added.
    mesh->ObjectName = name;
    AddMesh(mesh);
  }
  ReadKeywordValue("END FRAME", file, true);
}

// Only the two file reads choose between the paths; once one succeeds, the objects are taken one
// by one, each with its own error handling.
bool CD3DFrame::InitFromFile(const std::string& file, const CD3DFramePtr& parent,
                             CD3DAnimation* anim) {
  xfile::XFile x;
  bool second = false;
  try {
    x = xfile::ReadXFile(file);
  } catch (const base::Error&) {
    try {
      x = xfile::ReadXFile(Globals().g_mediaPath + file);
      second = true;
    } catch (const base::Error&) {
      return false;
    }
  }
  // Needs this frame to be owned by a shared_ptr already, because the new children are given it as
  // their parent.
  const CD3DFramePtr self = shared_from_this();
  for (const xfile::XDataPtr& o : x.objects) {
    try {
      const std::string& type = o->GetType();
      if (type == "TID_D3DRMFrame") {
        auto child = std::make_shared<CD3DFrame>();
        // This call attaches the child to this frame itself, so no AddChild follows; a second one
        // would list the child twice.
        child->LoadFromXofData(*o, self);
      } else if (type == "TID_D3DRMMesh") {
        auto mesh = std::make_shared<CD3DMesh>();
        mesh->InitFromXOF(*o);
        AddMesh(mesh);
      } else if (type == "TID_D3DRMAnimationSet" && anim) {
        anim->LoadAnimationSet(*o, *this);
      }
    } catch (const base::Error&) {
      // Objects attached before the failure stay in this frame, but the frame is not added to the
      // parent.
      if (second) return false;
    }
  }
  if (parent) parent->AddChild(self);
  return true;
}

// Walks the X object's children in file order and calls itself for nested frames; types not named
// below are passed over.
void CD3DFrame::LoadFromXofData(const xfile::XData& data, const CD3DFramePtr& parent) {
  const CD3DFramePtr self = shared_from_this();
  if (parent) parent->AddChild(self);
  ObjectName = UniqueName(data.GetName());
  // The address serves FindLoadedFrom only while the X object lives; later another object could
  // stand at the same address.
  source_ = &data;
  for (const xfile::XChild& c : data.Children()) {
    if (c.reference)
      throw base::Error(5, "X frame \"" + data.GetName() + "\": the reference to \"" + c.name +
                               "\" is not a data object");
    const std::string& type = c.object->GetType();
    if (type == "TID_D3DRMFrame") {
      auto child = std::make_shared<CD3DFrame>();
      child->LoadFromXofData(*c.object, self);
    } else if (type == "TID_D3DRMMesh") {
      auto mesh = std::make_shared<CD3DMesh>();
      mesh->InitFromXOF(*c.object);
      AddMesh(mesh);
    } else if (type == "TID_D3DRMFrameTransformMatrix") {
      // 64 bytes are 16 floats of 4 bytes, copied straight over the matrix from its first element.
      // Without such a block both matrices stay the identity. Position, orientation and scale are
      // not derived from it, so a later setter that rebuilds replaces the file's transform.
      c.object->GetDataFromOffset(0, 64, &matrix_.m[0][0]);
      local_ = matrix_;
    }
  }
}

}  // namespace mdv::scene3d

namespace mdv::scene3d {

CD3DFramePtr CD3DFrame::FindLoadedFrom(const xfile::XData& data) {
  // A frame not built from an X object has a null source, which equals no object's address. The
  // search goes depth first and returns the first match.
  if (source_ == &data) return shared_from_this();
  for (const auto& c : children_)
    if (c)
      if (CD3DFramePtr f = c->FindLoadedFrom(data)) return f;
  return nullptr;
}

}  // namespace mdv::scene3d
