// The viewer's scene: building it, measuring it, framing it, and binding the viewer to
// its picture box.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/daviv3i_sort_p.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/shaded_triangles.h"
#include "drawing/canvas/surface.h"
#include "drawing/canvas/vector3d.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

[[noreturn]] void SubscriptOutOfRange() { throw base::Error(base::kErrSubscript); }

[[noreturn]] void NotSet() {
  throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
}

// Numbers run from 1: k = 1 is v[0], and k = 0 or size + 1 raises the subscript error. The sign is
// tested before the cast, which would turn a negative k into a huge index. The reference lasts
// only until the vector reallocates.
template <class T>
T& OneBasedAt(std::vector<T>& v, std::int32_t k) {
  if (k < 1 || static_cast<std::size_t>(k) > v.size()) SubscriptOutOfRange();
  return v[static_cast<std::size_t>(k) - 1];
}

template <class T>
const T& OneBasedAt(const std::vector<T>& v, std::int32_t k) {
  if (k < 1 || static_cast<std::size_t>(k) > v.size()) SubscriptOutOfRange();
  return v[static_cast<std::size_t>(k) - 1];
}

// The next number of a 1-based table of `size` entries; Error 6 when it would not fit.
std::int32_t NextNumber(std::size_t size) {
  if (size >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw base::Error(base::kErrOverflow);
  }
  return static_cast<std::int32_t>(size) + 1;
}

// Appends `value` to the block [offset, offset + count) of `pool`. A block that is full
// and not at the end of the pool moves to the end with twice the room; the hole it
// leaves is not reused (polygons are normally built one after another, so moves are
// rare).
template <class T>
void AppendToBlock(std::vector<T>& pool, std::int32_t& offset, std::int32_t& count,
                   std::int32_t& capacity, const T& value) {
  // One past the last used entry of the block. `value` must not refer into the pool, because the
  // growth below can reallocate it before `value` is read.
  const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(count);
  if (count < capacity) {
    pool[end] = value;
    ++count;
    return;
  }
  // A full block that ends the pool grows in place by one. The count test sends a new block to the
  // other branch even when the pool is empty and offset 0 equals its size, so that it gets its
  // first three slots.
  if (count > 0 && end == pool.size()) {
    pool.push_back(value);
  } else {
    // Say polygon A fills slots 0 to 2 and B holds 3 to 5. A fourth corner for A asks for 6 slots
    // from 6 on: the pool grows to 12, A's three entries are copied to 6 to 8, the new one lands
    // in 9, and A ends with offset 6, count 4 and capacity 6.
    const std::size_t room = count == 0 ? 3 : static_cast<std::size_t>(count) * 2;
    const std::size_t start = pool.size();
    // Offsets are 32-bit, so the new end is checked before the resize; a refused append leaves
    // pool and block unchanged.
    if (start + room > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw base::Error(base::kErrOverflow);
    }
    pool.resize(start + room);
    std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(offset), count,
                pool.begin() + static_cast<std::ptrdiff_t>(start));
    offset = static_cast<std::int32_t>(start);
    capacity = static_cast<std::int32_t>(room);
    pool[start + static_cast<std::size_t>(count)] = value;
    ++count;
    return;
  }
  if (pool.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw base::Error(base::kErrOverflow);
  }
  ++count;
  capacity = count;
}

std::int32_t RoundToLong(float v) { return base::CLng(static_cast<double>(v)); }

}  // namespace

// ---- SceneObject ---------------------------------------------------------------------

void SceneObject::OutOfRange() { throw base::Error(base::kErrSubscript); }

const TexCoord& SceneObject::Tex(const ScenePolygon& p, std::int32_t k) const {
  // The limit is the number of coordinates in use, not the capacity, so spare slots of the block
  // are not handed out. A polygon from AddTriangle or Add3DLine has no coordinates, and every k
  // fails for it.
  if (k < 1 || k > p.TexCount) OutOfRange();
  return TexPool[static_cast<std::size_t>(p.TexOffset) + static_cast<std::size_t>(k) - 1];
}

// ---- Lifecycle -----------------------------------------------------------------------

Daviv3I::Daviv3I() : surface_(std::make_unique<SURFACE>()) { InitTrigTables(); }

// Defined here, where surface.h is included, because unique_ptr needs the complete SURFACE type to
// delete it.
Daviv3I::~Daviv3I() = default;

void Daviv3I::Init(const std::shared_ptr<platform::HostSurface>& Pic) {
  if (!Pic) NotSet();
  // The mode is set before the sizes are read, so that the surface is created in pixels. The
  // projection scale and offsets are not set here but in Resize.
  Pic->ScaleMode(platform::kScalePixels);
  target_ = Pic;
  surface_->Init(Pic->hDC(), RoundToLong(Pic->ScaleWidth()), RoundToLong(Pic->ScaleHeight()));
}

void Daviv3I::Resize() {
  float w = 0;
  float h = 0;
  const CanvasSharedState& shared = CanvasShared();
  // While printing, neither the picture box nor the surface is touched, so this branch works
  // without a target.
  if (shared.gPrinterOn) {
    // The page draws straight onto the printer's DC: its size is the printable area.
    w = static_cast<float>(platform::gdi::GetDeviceCaps(shared.gPrinterDC, platform::gdi::HORZRES));
    h = static_cast<float>(platform::gdi::GetDeviceCaps(shared.gPrinterDC, platform::gdi::VERTRES));
  } else {
    if (!target_) NotSet();
    w = target_->ScaleWidth();
    h = target_->ScaleHeight();
    surface_->Init(target_->hDC(), RoundToLong(w), RoundToLong(h));
  }
  // The projection fits a centred square into the view: its half side is the scale, and the offset
  // shifts it along the longer side. For 800 by 600 the scale is 300, offset_x_ is 400 - 300 = 100
  // and offset_y_ stays 0.
  offset_x_ = 0;
  offset_y_ = 0;
  if (w <= h) {
    proj_scale_ = static_cast<float>(static_cast<double>(w) / 2);
    offset_y_ = static_cast<float>(static_cast<double>(h) / 2 - static_cast<double>(w) / 2);
  } else {
    proj_scale_ = static_cast<float>(static_cast<double>(h) / 2);
    offset_x_ = static_cast<float>(static_cast<double>(w) / 2 - static_cast<double>(h) / 2);
  }
}

void Daviv3I::BackColor(std::int32_t color) { surface_->BackColor(color); }

void Daviv3I::SaveToDisk(const std::string& FileName, std::int32_t Width, std::int32_t Height) {
  surface_->SaveToDisk(FileName, Width, Height);
}

// ---- Building ------------------------------------------------------------------------

SceneObject& Daviv3I::Obj(std::int32_t n) { return OneBasedAt(objects_, n); }
const SceneObject& Daviv3I::Obj(std::int32_t n) const { return OneBasedAt(objects_, n); }
const SceneObject& Daviv3I::SceneObjectAt(std::int32_t n) const { return Obj(n); }
const SceneLabel& Daviv3I::Label(std::int32_t i) const { return OneBasedAt(labels_, i); }

std::int32_t Daviv3I::NewObject() {
  if (Count == std::numeric_limits<std::int32_t>::max()) throw base::Error(base::kErrOverflow);
  // Count is writable by the host: the table follows it, as a redimension would.
  const std::int32_t n = std::max(Count + 1, 1);
  // If the host lowered Count to 2 in a table of five, n is 3: objects 4 and 5 are dropped and the
  // old third one is blanked by the next line. A raised Count fills the gap with empty objects,
  // and a negative one restarts at 1. References obtained from Obj earlier may dangle after this.
  objects_.resize(static_cast<std::size_t>(n));
  objects_.back() = SceneObject{};
  Count = n;
  return Count;
}

// Returns the 1-based number of the new vertex. W is 1 because a position, unlike a direction,
// must take part in translations.
std::int32_t Daviv3I::AppendVertex(SceneObject& o, double x, double y, double z) {
  const std::int32_t n = NextNumber(o.Vertices.size());
  SceneVertex v;
  v.ModelPos = Point4D{x, y, z, 1};
  o.Vertices.push_back(v);
  return n;
}

void Daviv3I::AddVertex(std::int32_t n, double x, double y, double z) {
  AppendVertex(Obj(n), x, y, z);
}

// Adds a polygon without corners; the caller appends them. The push can reallocate the polygon
// table, so a ScenePolygon reference must be fetched after this call, as AddTriangle and Add3DLine
// do.
std::int32_t Daviv3I::NewPoly(std::int32_t NumObj, std::int32_t Color,
                              const std::shared_ptr<TexturePicture>& Texture) {
  SceneObject& o = Obj(NumObj);
  const std::int32_t n = NextNumber(o.Polygons.size());
  ScenePolygon p;
  p.Color = Color;
  // Done before the polygon is stored, so a texture that fails to build leaves no unfinished
  // polygon behind.
  if (Texture) p.TextureIndex = FindOrAddTexture(*Texture);
  o.Polygons.push_back(p);
  return n;
}

void Daviv3I::AppendCorner(SceneObject& o, ScenePolygon& p, std::int32_t idx) {
  AppendToBlock(o.CornerPool, p.CornerOffset, p.VertexCount, p.CornerCapacity, idx);
}

void Daviv3I::AppendTexCoord(SceneObject& o, ScenePolygon& p, float u, float v) {
  AppendToBlock(o.TexPool, p.TexOffset, p.TexCount, p.TexCapacity, TexCoord{u, v});
}

// Corner and texture coordinate are appended as a pair, so the k-th coordinate belongs to the k-th
// corner. `idx` is a 1-based vertex number within the same object and is stored as given.
void Daviv3I::AddPolyVert(std::int32_t NumObj, std::int32_t NumPoly, std::int32_t idx, float u,
                          float v) {
  SceneObject& o = Obj(NumObj);
  ScenePolygon& p = o.Polygon(NumPoly);
  AppendCorner(o, p, idx);
  AppendTexCoord(o, p, u, v);
}

// Vertices are not shared with earlier triangles: in an object with 6 vertices the new ones are 7,
// 8 and 9, and these become the corners. Their order decides which way the normal points.
void Daviv3I::AddTriangle(std::int32_t NumObj, double x1, double y1, double z1, double x2,
                          double y2, double z2, double x3, double y3, double z3,
                          std::int32_t Color) {
  SceneObject& o = Obj(NumObj);
  AppendVertex(o, x1, y1, z1);
  AppendVertex(o, x2, y2, z2);
  const std::int32_t n = AppendVertex(o, x3, y3, z3);
  ScenePolygon& p = o.Polygon(NewPoly(NumObj, Color));
  AppendCorner(o, p, n - 2);
  AppendCorner(o, p, n - 1);
  AppendCorner(o, p, n);
}

void Daviv3I::Add3DLine(std::int32_t NumObj, double x1, double y1, double z1, double x2,
                        double y2, double z2, std::int32_t Color) {
  SceneObject& o = Obj(NumObj);
  AppendVertex(o, x1, y1, z1);
  const std::int32_t n = AppendVertex(o, x2, y2, z2);
  ScenePolygon& p = o.Polygon(NewPoly(NumObj, Color));
  AppendCorner(o, p, n - 1);
  AppendCorner(o, p, n);
  // The second end is repeated as a third corner because NormalizeScene reads corners 1 to 3 of
  // every polygon.
  AppendCorner(o, p, n);
}

void Daviv3I::Add3Dpoint(std::int32_t NumObj, double x1, double y1, double z1,
                         std::int32_t Color) {
  SceneObject& o = Obj(NumObj);
  const std::int32_t n = AppendVertex(o, x1, y1, z1);
  SceneVertex& v = o.Vertex(n);
  v.IsPoint = true;
  v.PointColor = Color;
  // Decorated lists the vertices that carry a point marker or a label. The new number is the
  // highest so far, so appending keeps the list in the ascending order that the binary search in
  // Set3DText needs.
  o.Decorated.push_back(n);
}

std::int32_t Daviv3I::AppendLabel(const std::string& Text, const std::string& FontName,
                                  double FontSize, std::int32_t Color) {
  const std::int32_t n = NextNumber(labels_.size());
  labels_.push_back(SceneLabel{Text, FontName, FontSize, Color});
  return n;
}

void Daviv3I::Add3DText(std::int32_t NumObj, double x1, double y1, double z1,
                        const std::string& Text, const std::string& FontName, double FontSize,
                        std::int32_t Color) {
  SceneObject& o = Obj(NumObj);
  const std::int32_t n = AppendVertex(o, x1, y1, z1);
  o.Vertex(n).LabelIndex = AppendLabel(Text, FontName, FontSize, Color);
  o.Decorated.push_back(n);
}

void Daviv3I::Set3DText(std::int32_t NumObj, std::int32_t NumVert, const std::string& Text,
                        const std::string& FontName, double FontSize, std::int32_t Color) {
  SceneObject& o = Obj(NumObj);
  SceneVertex& v = o.Vertex(NumVert);
  // The vertex now refers to a new label; one it had before stays in labels_ until ClearScene, so
  // existing label numbers do not shift.
  v.LabelIndex = AppendLabel(Text, FontName, FontSize, Color);
  // Keeps Decorated sorted and free of duplicates: with {2, 7}, vertex 5 goes between them, while
  // 7 changes nothing.
  const auto at = std::lower_bound(o.Decorated.begin(), o.Decorated.end(), NumVert);
  if (at == o.Decorated.end() || *at != NumVert) o.Decorated.insert(at, NumVert);
}

// Textures, camera and light survive, so a rebuilt scene finds the textures it used before.
void Daviv3I::ClearScene() {
  objects_.clear();
  labels_.clear();
  Count = 0;
}

std::int32_t Daviv3I::GetVertexCount(std::int32_t nObj) const { return Obj(nObj).VertexCount(); }

// Pictures are told apart by handle alone, so one shared by many polygons is converted only once.
// The result is a 1-based number.
std::int32_t Daviv3I::FindOrAddTexture(const TexturePicture& Texture) {
  const std::int32_t handle = Texture.Handle();
  for (std::size_t k = 0; k < textures_.size(); ++k) {
    if (textures_[k].Handle == handle) return static_cast<std::int32_t>(k) + 1;
  }
  const std::int32_t n = NextNumber(textures_.size());
  textures_.push_back(TextureEntry{handle, Texture.MakeTexture()});
  return n;
}

// ---- Measuring and framing -----------------------------------------------------------

void Daviv3I::NormalizeScene() {
  // The Add methods update neither boxes nor planes, so this has to run after building and before
  // the extents are read.
  for (std::int32_t i = 1; i <= Count; ++i) {
    SceneObject& o = Obj(i);
    Box3D6 box = NoExtents3D();
    for (const SceneVertex& v : o.Vertices) GrowBox3D(box, v.ModelPos);
    o.ModelBox = box;
    for (ScenePolygon& p : o.Polygons) {
      // The first three corners alone define the plane; further ones are taken to lie on it.
      const Point4D& p1 = o.Vertex(o.Corner(p, 1)).ModelPos;
      const Point4D& p2 = o.Vertex(o.Corner(p, 2)).ModelPos;
      const Point4D& p3 = o.Vertex(o.Corner(p, 3)).ModelPos;
      Point4D n = PlaneNormal(p1, p2, p3);
      // With this W, n·p + W is 0 for points on the plane. A normal of (0, 0, 1) through z = 5
      // gives W = -5.
      n.W = NegDot3(n, p1);
      // Coordinates too large for the arithmetic are an overflow, not a NaN plane.
      detail::Finite(n.X + n.Y + n.Z + n.W);
      p.ModelPlane = n;
      p.ViewPlane = n;
    }
  }
}

void Daviv3I::TriangleNormal(double x1, double y1, double z1, double x2, double y2, double z2,
                             double x3, double y3, double z3, double& nx, double& ny,
                             double& nz) const {
  const Point4D n = PlaneNormal({x1, y1, z1, 0}, {x2, y2, z2, 0}, {x3, y3, z3, 0});
  nx = n.X;
  ny = n.Y;
  nz = n.Z;
}

void Daviv3I::GetSceneExtents(double& xmin_, double& ymin_, double& zmin_, double& xmax_,
                              double& ymax_, double& zmax_) const {
  // A 32-bit object counter: large scenes of many objects measure like small ones.
  xmin_ = ymin_ = zmin_ = 1e30;
  // The limits start inside out, so the first real box replaces them. A scene with no objects
  // returns them unchanged, recognisable by a minimum above the maximum.
  xmax_ = ymax_ = zmax_ = -1e30;
  for (std::int32_t i = 1; i <= Count; ++i) {
    const Box3D6& b = Obj(i).ModelBox;
    xmin_ = std::min(xmin_, b.MinX);
    ymin_ = std::min(ymin_, b.MinY);
    zmin_ = std::min(zmin_, b.MinZ);
    xmax_ = std::max(xmax_, b.MaxX);
    ymax_ = std::max(ymax_, b.MaxY);
    zmax_ = std::max(zmax_, b.MaxZ);
  }
}

void Daviv3I::GetSceneDimension(double& x, double& y, double& z) const {
  double x0, y0, z0, x1, y1, z1;
  GetSceneExtents(x0, y0, z0, x1, y1, z1);
  x = detail::Finite(x1 - x0);
  y = detail::Finite(y1 - y0);
  z = detail::Finite(z1 - z0);
}

// Places light and camera by the size of the scene alone, not its position. Sizes 10, 4 and 6 give
// m = 10, the light at (5, 2, -3) and the camera at (0, 0, -10).
void Daviv3I::AutoCenter() {
  double dx = 0, dy = 0, dz = 0;
  try {
    GetSceneDimension(dx, dy, dz);
  } catch (const base::Error&) {
    // Errors are skipped statement by statement: the sizes stay as far as they got.
  }
  double m = dx > dy ? dx : dy;
  if (dz > m) m = dz;
  SetLight(dx / 2, dy / 2, -dz / 2);
  SetCamera(0, 0, -m);
}

void Daviv3I::SetCamera(double x, double y, double z) { camera_ = Point4D{x, y, z, 0}; }

void Daviv3I::SetLight(double x, double y, double z) { light_ = Point4D{x, y, z, 0}; }

}  // namespace mdv::drawing
