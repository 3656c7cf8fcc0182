/*
 * Implements a software Direct3D 8 style device that draws into a 32-bit bitmap and a depth array.
 * Setters check and store state; nothing is computed until a draw call, which takes a snapshot in
 * Pipeline, transforms and lights the referenced vertices, clips and culls the primitives and
 * hands screen-space items to the raster layer. Large batches are split into row bands drawn by
 * several threads. The bitmap is stored bottom-up and the depth array top-down, so the two use
 * different row formulas. Present copies the finished bitmap to a registered window surface. A
 * lost device refuses to clear, draw, copy or present until Reset succeeds.
 */
#include "scene3d/device/device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>

#include "base/error.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "scene3d/device/raster_p.h"
#include "scene3d/mesh.h"

namespace mdv::scene3d {

namespace gdi = platform::gdi;
using detail::RasterVertex;

// Render states are plain 32-bit numbers, so float settings such as the fog distances travel as
// their bit pattern: 1.0 is stored as 0x3F800000, not as 1. Copying the bytes avoids an illegal
// pointer cast.
std::uint32_t FloatBits(float value) {
  std::uint32_t b;
  std::memcpy(&b, &value, 4);
  return b;
}
// The way back, used when Pipeline reads the fog settings. Passing it an ordinary integer gives a
// tiny, meaningless float.
float BitsFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

namespace {

// The map does not own the surfaces. Whoever registers one must unregister it before the surface
// goes away, or Present would draw through a dangling pointer.
std::map<std::int32_t, platform::HostSurface*>& PresentWindows() {
  static std::map<std::int32_t, platform::HostSurface*> windows;
  return windows;
}

// Both light setters grow their arrays to index + 1, so this bound keeps a wild index from causing
// a huge allocation.
constexpr std::uint32_t kMaxLights = 4096;

}  // namespace

// Registering a window again replaces its surface; a null surface removes the entry, and removing
// an unknown window does nothing.
void SetPresentWindow(std::int32_t hwnd, platform::HostSurface* surface) {
  if (surface)
    PresentWindows()[hwnd] = surface;
  else
    PresentWindows().erase(hwnd);
}

// Uses find because the index operator would add a null entry for an unknown window, which Present
// would then take as registered.
platform::HostSurface* PresentWindowSurface(std::int32_t hwnd) {
  const auto it = PresentWindows().find(hwnd);
  return it == PresentWindows().end() ? nullptr : it->second;
}

// The size is checked before any memory is taken; the largest texture, 16384 by 16384, already
// needs 1 GiB. Texels start as opaque white.
Direct3DTexture8::Direct3DTexture8(int width, int height) : width_(width), height_(height) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    throw base::Error(5, "Invalid texture size");
  texels_.assign(static_cast<std::size_t>(width) * height, 0xFFFFFFFFu);
}

// The buffer comes first because the default viewport is made from its final, clamped size.
Direct3DDevice8::Direct3DDevice8(const D3DPRESENT_PARAMETERS& params, int width, int height)
    : params_(params) {
  MakeBackBuffer(width, height);
  SetDefaults();
}

// The pixel memory belongs to the bitmap and goes with it, so bits_ needs no release of its own.
Direct3DDevice8::~Direct3DDevice8() {
  if (bitmap_) gdi::DeleteObject(bitmap_);
}

// Replaces the bitmap and resizes the depth array, so pointers to the old pixels become invalid. A
// side of 0, as a minimised window may give, is raised to 1. Screen row y lies at row height_ - 1
// - y of the bits: in a buffer 100 high, row 0 is stored as row 99. The depth array uses y
// directly.
void Direct3DDevice8::MakeBackBuffer(int width, int height) {
  if (bitmap_) gdi::DeleteObject(bitmap_);
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = height_;  // bottom-up, as the drawing box shows DIBs
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  bitmap_ = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits);
  if (!bitmap_ || !bits) throw base::Error(7);  // "Out of memory", in the user's language
  bits_ = static_cast<std::uint32_t*>(bits);
  // Depth 1 is the far end, so the first draw passes the usual less-or-equal test even before a
  // Clear.
  depth_.assign(static_cast<std::size_t>(width_) * height_, 1.0f);
}

// Needs the new buffer size for the viewport, hence its place after MakeBackBuffer. Fog end and
// density are stored as float bits, as Pipeline expects them.
void Direct3DDevice8::SetDefaults() {
  rs_.fill(0);
  // The depth array exists either way; the present parameters only decide whether testing starts
  // switched on.
  rs_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? 1 : 0;
  rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs_[D3DRS_ZWRITEENABLE] = 1;
  rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRS_FOGEND] = FloatBits(1);
  rs_[D3DRS_FOGDENSITY] = FloatBits(1);
  rs_[D3DRS_CLIPPING] = 1;
  rs_[D3DRS_LIGHTING] = 1;
  rs_[D3DRS_COLORVERTEX] = 1;
  rs_[D3DRS_LOCALVIEWER] = 1;
  rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  for (std::uint32_t s = 0; s < kTextureStages; ++s) {
    auto& t = tss_[s];
    t.fill(0);
    // Only stage 0 starts active, multiplying the texture with the incoming colour; the later
    // stages start disabled.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
  }
  world_ = view_ = proj_ = tex0_ = D3DXMatrixIdentity();
  viewport_ = {0, 0, static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), 0, 1};
  lights_.clear();
  light_on_.clear();
  material_ = D3DMATERIAL8{};
  // With lighting on and no vertex colour, this leaves diffuse light black and alpha 0 until a
  // material is set.
  material_.Diffuse = {0, 0, 0, 0};
  // No vertex format: Draw refuses until SetVertexShader or DrawSubset has chosen one.
  fvf_ = 0;
}

// Setters call this after their checks, so a refused call leaves no trace in the recording. Clear,
// Present and CopyRects are not recorded.
void Direct3DDevice8::Record(const char* name, std::uint32_t what, std::uint32_t value) const {
  if (recorder_) recorder_->push_back({name, what, value});
}

// Only the state number is checked; the value is stored as given and interpreted at the next draw.
std::int32_t Direct3DDevice8::SetRenderState(std::uint32_t state, std::uint32_t value) {
  if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
  Record("SetRenderState", state, value);
  rs_[state] = value;
  return D3D_OK;
}
std::uint32_t Direct3DDevice8::GetRenderState(std::uint32_t state) const {
  return state < kRenderStateCount ? rs_[state] : 0;
}

// Stores a copy of the matrix. Products are formed per draw, so world, view and projection may be
// set in whatever order suits the caller.
std::int32_t Direct3DDevice8::SetTransform(std::uint32_t type, const D3DMATRIX& m) {
  D3DMATRIX* slot = type == D3DTS_WORLD        ? &world_
                    : type == D3DTS_VIEW       ? &view_
                    : type == D3DTS_PROJECTION ? &proj_
                    : type == D3DTS_TEXTURE0   ? &tex0_
                                               : nullptr;
  if (!slot) return D3DERR_INVALIDCALL;
  Record("SetTransform", type, 0);
  *slot = m;
  return D3D_OK;
}
D3DMATRIX Direct3DDevice8::GetTransform(std::uint32_t type) const {
  switch (type) {
    case D3DTS_WORLD: return world_;
    case D3DTS_VIEW: return view_;
    case D3DTS_PROJECTION: return proj_;
    case D3DTS_TEXTURE0: return tex0_;
    default: return D3DXMatrixIdentity();
  }
}

// The sums are taken in 64 bits: X = 4294967295 with Width 2 would wrap to 1 in 32 bits and pass
// as valid. A refused viewport leaves the old one in place, and the depth range is not checked.
std::int32_t Direct3DDevice8::SetViewport(const D3DVIEWPORT8& vp) {
  if (vp.Width == 0 || vp.Height == 0 || vp.X + std::uint64_t{vp.Width} > std::uint64_t(width_) ||
      vp.Y + std::uint64_t{vp.Height} > std::uint64_t(height_))
    return D3DERR_INVALIDCALL;
  Record("SetViewport", vp.Width, vp.Height);
  viewport_ = vp;
  return D3D_OK;
}

// The light and enable arrays must keep equal length, since Pipeline walks one and indexes the
// other. New slots start off, and replacing a light keeps its on or off state.
std::int32_t Direct3DDevice8::SetLight(std::uint32_t index, const D3DLIGHT8& light) {
  if (index >= kMaxLights || light.Type < D3DLIGHT_POINT || light.Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  Record("SetLight", index, light.Type);
  if (index >= lights_.size()) {
    lights_.resize(index + 1);
    light_on_.resize(index + 1, false);
  }
  lights_[index] = light;
  return D3D_OK;
}
D3DLIGHT8 Direct3DDevice8::GetLight(std::uint32_t index) const {
  return index < lights_.size() ? lights_[index] : D3DLIGHT8{};
}
// Grows the arrays even when disabling, so the slot exists afterwards in both.
std::int32_t Direct3DDevice8::LightEnable(std::uint32_t index, bool enable) {
  if (index >= kMaxLights) return D3DERR_INVALIDCALL;
  Record("LightEnable", index, enable ? 1 : 0);
  if (index >= lights_.size()) {  // enabling an unset light gives the default light
    lights_.resize(index + 1);
    light_on_.resize(index + 1, false);
  }
  light_on_[index] = enable;
  return D3D_OK;
}
bool Direct3DDevice8::GetLightEnable(std::uint32_t index) const {
  return index < light_on_.size() && light_on_[index];
}

std::int32_t Direct3DDevice8::SetMaterial(const D3DMATERIAL8& m) {
  Record("SetMaterial", 0, 0);
  material_ = m;
  return D3D_OK;
}

// The stage shares ownership, so a texture released from a pool stays alive while bound. A null
// texture unbinds the stage.
std::int32_t Direct3DDevice8::SetTexture(std::uint32_t stage, Direct3DTexturePtr texture) {
  if (stage >= kTextureStages) return D3DERR_INVALIDCALL;
  Record("SetTexture", stage, texture ? 1 : 0);
  textures_[stage] = std::move(texture);
  return D3D_OK;
}
Direct3DTexturePtr Direct3DDevice8::GetTexture(std::uint32_t stage) const {
  return stage < kTextureStages ? textures_[stage] : nullptr;
}
std::int32_t Direct3DDevice8::SetTextureStageState(std::uint32_t stage, std::uint32_t type,
                                                   std::uint32_t value) {
  if (stage >= kTextureStages || type >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
  // Stage and type share one number in the recording: stage 1, type 5 is noted as 261.
  Record("SetTextureStageState", stage * 256 + type, value);
  tss_[stage][type] = value;
  return D3D_OK;
}
std::uint32_t Direct3DDevice8::GetTextureStageState(std::uint32_t stage, std::uint32_t type) const {
  return stage < kTextureStages && type < kTextureStageStateCount ? tss_[stage][type] : 0;
}
// A format without the XYZ bit is refused and the earlier format stays in force. Draw works out
// the vertex layout from these bits.
std::int32_t Direct3DDevice8::SetVertexShader(std::uint32_t fvf) {
  if (!(fvf & D3DFVF_XYZ)) return D3DERR_INVALIDCALL;
  Record("SetVertexShader", fvf, 0);
  fvf_ = fvf;
  return D3D_OK;
}

std::int32_t Direct3DDevice8::Clear(std::uint32_t count, const void* rects, std::uint32_t flags,
                                    D3DCOLOR color, float z, std::uint32_t) {
  // Rectangle lists are not supported; the area cleared is the viewport.
  if (count != 0 || rects) return D3DERR_INVALIDCALL;
  if (lost_) return D3DERR_DEVICELOST;
  // The viewport's rectangle, as the device clears.
  const int x0 = static_cast<int>(viewport_.X), y0 = static_cast<int>(viewport_.Y);
  const int x1 = x0 + static_cast<int>(viewport_.Width), y1 = y0 + static_cast<int>(viewport_.Height);
  if (flags & D3DCLEAR_TARGET) {
    // The top byte is stored as 0, as CopyRects also does.
    const std::uint32_t c = color & 0x00FFFFFFu;
    for (int y = y0; y < y1; ++y) {
      std::uint32_t* row = bits_ + static_cast<std::size_t>(height_ - 1 - y) * width_;
      std::fill(row + x0, row + x1, c);
    }
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    // Limits the depth to 0 to 1. The comparison of z with itself is false only for not-a-number,
    // which becomes 1, the far end.
    const float zz = z < 0 ? 0 : (z > 1 ? 1 : (z == z ? z : 1));
    for (int y = y0; y < y1; ++y)
      std::fill(depth_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                depth_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x1, zz);
  }
  return D3D_OK;
}

// The flag stops pairs from nesting and also makes Reset fail between BeginScene and EndScene.
std::int32_t Direct3DDevice8::BeginScene() {
  if (in_scene_) return D3DERR_INVALIDCALL;
  Record("BeginScene", 0, 0);
  in_scene_ = true;
  return D3D_OK;
}
std::int32_t Direct3DDevice8::EndScene() {
  if (!in_scene_) return D3DERR_INVALIDCALL;
  Record("EndScene", 0, 0);
  in_scene_ = false;
  return D3D_OK;
}

// Copies pixel for pixel without scaling, so a surface of another size shows a cut or a border.
// The back buffer keeps its contents afterwards.
std::int32_t Direct3DDevice8::Present(std::int32_t hwnd) {
  if (lost_) return D3DERR_DEVICELOST;
  const std::int32_t target = hwnd ? hwnd : params_.hDeviceWindow;
  const auto it = PresentWindows().find(target);
  if (it == PresentWindows().end()) return D3D_OK;  // a closed window shows nothing
  platform::HostSurface* surface = it->second;
  const gdi::HDC dc = gdi::CreateCompatibleDC(0);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap_);
  gdi::BitBlt(surface->hDC(), 0, 0, width_, height_, dc, 0, 0, gdi::SRCCOPY);
  // The old object goes back first, because GDI will not delete a bitmap that is still selected
  // into a device context, and the next Reset has to delete this one.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  surface->Refresh();
  return D3D_OK;
}

// The lost state has three steps: 0 is working, 1 is lost and cannot be reset yet, 2 is lost but
// ready for Reset.
std::int32_t Direct3DDevice8::TestCooperativeLevel() const {
  return lost_ == 0 ? D3D_OK : (lost_ == 2 ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST);
}

// Refused inside a scene or while the loss is still at step 1. On success all render states,
// transforms, lights and the material return to defaults, so the caller must set up its scene
// again; bound textures are not touched.
std::int32_t Direct3DDevice8::Reset(const D3DPRESENT_PARAMETERS& params, int width, int height) {
  if (in_scene_ || lost_ == 1) return D3DERR_INVALIDCALL;
  Record("Reset", static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  params_ = params;
  MakeBackBuffer(width, height);
  SetDefaults();
  lost_ = 0;
  return D3D_OK;
}

// A point outside the buffer returns 0, which looks the same as a black pixel.
std::uint32_t Direct3DDevice8::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return bits_[static_cast<std::size_t>(height_ - 1 - y) * width_ + x];
}
float Direct3DDevice8::Depth(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return depth_[static_cast<std::size_t>(y) * width_ + x];
}

// Each pixel is checked against both surfaces, so overhanging rectangles are cut and not refused.
// With x = -2 and w = 5, target columns 0 to 2 take source columns sx + 2 to sx + 4. The viewport
// plays no part here.
std::int32_t Direct3DDevice8::CopyRects(const Direct3DSurface8& src, int sx, int sy, int w, int h,
                                        int x, int y) {
  if (lost_) return D3DERR_DEVICELOST;
  for (int j = 0; j < h; ++j) {
    const int ty = y + j, fy = sy + j;
    if (ty < 0 || ty >= height_ || fy < 0 || fy >= src.Height) continue;
    for (int i = 0; i < w; ++i) {
      const int tx = x + i, fx = sx + i;
      if (tx < 0 || tx >= width_ || fx < 0 || fx >= src.Width) continue;
      bits_[static_cast<std::size_t>(height_ - 1 - ty) * width_ + tx] =
          src.Pixels[static_cast<std::size_t>(fy) * src.Width + fx] & 0x00FFFFFFu;
    }
  }
  return D3D_OK;
}

// ---- the vertex pipeline ---------------------------------------------------------------

namespace {

// A vertex between lighting and projection: colour, highlight and fog factor (1 means no fog) next
// to a position not yet divided by w. Clipping must work on this form, where the values run
// linearly along an edge.
struct ClipVertex {
  float p[4];  // clip x, y, z, w
  float c[4], s[3], fog, u, v;
};

// Positions in double: a big triangle cut near its far corner keeps its shape.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double td) {
  ClipVertex r;
  for (int k = 0; k < 4; ++k)
    r.p[k] = static_cast<float>(double(a.p[k]) + td * (double(b.p[k]) - double(a.p[k])));
  const float t = static_cast<float>(td);
  for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] + t * (b.c[k] - a.c[k]);
  for (int k = 0; k < 3; ++k) r.s[k] = a.s[k] + t * (b.s[k] - a.s[k]);
  r.fog = a.fog + t * (b.fog - a.fog);
  r.u = a.u + t * (b.u - a.u);
  r.v = a.v + t * (b.v - a.v);
  return r;
}

// Signed distances to the six planes of the view volume: z >= 0, z <= w, x >= -w,
// x <= w, y >= -w, y <= w.
inline double PlaneDistance(const ClipVertex& v, int plane) {
  // Zero or more is inside. The plane number is also the bit number in the outside masks that Draw
  // builds, so the order must stay the same for all users.
  const double x = v.p[0], y = v.p[1], z = v.p[2], w = v.p[3];
  switch (plane) {
    case 0: return z;
    case 1: return w - z;
    case 2: return w + x;
    case 3: return w - x;
    case 4: return w + y;
    default: return w - y;
  }
}

inline bool Inside(const ClipVertex& v) {
  // Written as a negated comparison so that a not-a-number distance counts as outside.
  for (int k = 0; k < 6; ++k)
    if (!(PlaneDistance(v, k) >= 0)) return false;
  return true;
}

inline bool Finite(const ClipVertex& v) {
  return std::isfinite(v.p[0]) && std::isfinite(v.p[1]) && std::isfinite(v.p[2]) &&
         std::isfinite(v.p[3]);
}

// Sutherland and Hodgman against each plane in turn; a polygon of n corners keeps at
// most n + 6.
int ClipPolygon(ClipVertex* in, int n, ClipVertex* scratch) {
  // Each plane reads one buffer and writes the other, so both need room for n + 6 corners. Corners
  // on the plane are kept.
  ClipVertex* src = in;
  ClipVertex* dst = scratch;
  for (int plane = 0; plane < 6 && n > 0; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& a = src[i];
      const ClipVertex& b = src[(i + 1) % n];
      const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) dst[m++] = a;
      // The ends lie on different sides, so da - db cannot be 0. With da = 3 and db = -1 the cut
      // falls at 3 / 4 of the way from a to b.
      if ((da >= 0) != (db >= 0)) dst[m++] = Lerp(a, b, da / (da - db));
    }
    n = m;
    std::swap(src, dst);
  }
  // Six swaps bring the result back into the caller's array; the copy matters only after an odd
  // number of them.
  if (src != in)
    for (int i = 0; i < n; ++i) in[i] = src[i];
  return n;
}

}  // namespace

// A snapshot of the device state for one draw call, with matrices, lights and fog worked out once
// instead of per vertex. It keeps a reference to the device, so it must not outlive the call, and
// Process changes nothing in it.
struct Direct3DDevice8::Pipeline {
  const Direct3DDevice8& dev;
  D3DMATRIX wv, wvp, normal_m;
  bool lighting, specular, fog, range_fog, flat;
  std::uint32_t fog_mode;
  float fog_start, fog_end, fog_density;
  std::uint32_t tci;
  bool tex_transform;
  struct Light {
    std::uint32_t type;
    D3DVECTOR pos, dir;  // camera space; dir points from the light
    D3DLIGHT8 src;
    float cos_theta, cos_phi;
  };
  std::vector<Light> lights;
  float ambient[3];

  explicit Pipeline(const Direct3DDevice8& d) : dev(d) {
    // Vectors are rows multiplied from the left, so the product reads world, view, projection from
    // left to right.
    wv = D3DXMatrixMultiply(d.world_, d.view_);
    wvp = D3DXMatrixMultiply(wv, d.proj_);
    D3DMATRIX inv;
    // Normals go through the inverse transpose, which keeps them perpendicular to the surface when
    // the world matrix scales the axes unequally. A matrix without an inverse, such as one that
    // flattens an axis, is used as it is.
    normal_m = D3DXMatrixInverse(inv, nullptr, wv) ? D3DXMatrixTranspose(inv) : wv;
    const auto& rs = d.rs_;
    lighting = rs[D3DRS_LIGHTING] != 0;
    specular = rs[D3DRS_SPECULARENABLE] != 0;
    // Vertex fog applies only while the table mode is none; choosing a table mode switches off the
    // fog computed here.
    fog_mode = rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE ? rs[D3DRS_FOGVERTEXMODE] : D3DFOG_NONE;
    fog = rs[D3DRS_FOGENABLE] != 0 && fog_mode >= D3DFOG_EXP && fog_mode <= D3DFOG_LINEAR;
    range_fog = rs[D3DRS_RANGEFOGENABLE] != 0;
    fog_start = BitsFloat(rs[D3DRS_FOGSTART]);
    fog_end = BitsFloat(rs[D3DRS_FOGEND]);
    fog_density = BitsFloat(rs[D3DRS_FOGDENSITY]);
    flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // The high half selects generated coordinates. The low half, a coordinate set number, is
    // dropped because Process reads just one set.
    tci = d.tss_[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    tex_transform = (d.tss_[0][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF) != 0;
    const D3DCOLOR amb = rs[D3DRS_AMBIENT];
    ambient[0] = static_cast<float>((amb >> 16) & 0xFF) / 255;
    ambient[1] = static_cast<float>((amb >> 8) & 0xFF) / 255;
    ambient[2] = static_cast<float>(amb & 0xFF) / 255;
    for (std::size_t i = 0; i < d.lights_.size(); ++i) {
      if (!d.light_on_[i]) continue;
      const D3DLIGHT8& l = d.lights_[i];
      // Positions and directions move to camera space, where lighting takes place. Theta and Phi
      // are full cone angles, so the cosines use half of each: a Phi of 90 degrees gives cos 45,
      // about 0.707.
      Light c{l.Type, D3DXVec3TransformCoord(l.Position, d.view_),
              D3DXVec3Normalize(D3DXVec3TransformNormal(l.Direction, d.view_)), l,
              std::cos(l.Theta / 2), std::cos(l.Phi / 2)};
      lights.push_back(c);
    }
  }

  // One vertex in, clip position and colours out.
  ClipVertex Process(const std::uint8_t* v, std::uint32_t fvf) const {
    ClipVertex out{};
    float pos[3];
    // Fields are copied bytewise because caller data need not be aligned. Their order is position,
    // normal, diffuse, texture coordinates, and each present field advances off; the size check in
    // Draw counts the same fields.
    std::memcpy(pos, v, 12);
    std::size_t off = 12;
    D3DVECTOR normal{0, 0, 0};
    if (fvf & D3DFVF_NORMAL) {
      std::memcpy(&normal, v + off, 12);
      off += 12;
    }
    bool has_diffuse = false;
    // White stands in for a missing vertex colour, so unlit geometry shows its texture unchanged
    // under modulation.
    float diffuse[4] = {1, 1, 1, 1};
    if (fvf & D3DFVF_DIFFUSE) {
      std::uint32_t c;
      std::memcpy(&c, v + off, 4);
      off += 4;
      has_diffuse = true;
      diffuse[0] = static_cast<float>((c >> 16) & 0xFF) / 255;
      diffuse[1] = static_cast<float>((c >> 8) & 0xFF) / 255;
      diffuse[2] = static_cast<float>(c & 0xFF) / 255;
      diffuse[3] = static_cast<float>(c >> 24) / 255;
    }
    float tu = 0, tv = 0;
    if (fvf & D3DFVF_TEX1) {
      std::memcpy(&tu, v + off, 4);
      std::memcpy(&tv, v + off + 4, 4);
    }
    const D3DVECTOR p{pos[0], pos[1], pos[2]};
    const D3DXVECTOR4 clip = D3DXVec3Transform(p, wvp);
    out.p[0] = clip.x;
    out.p[1] = clip.y;
    out.p[2] = clip.z;
    out.p[3] = clip.w;
    const D3DVECTOR cam = D3DXVec3TransformCoord(p, wv);
    const D3DVECTOR n = D3DXVec3Normalize(D3DXVec3TransformNormal(normal, normal_m));

    if (lighting) {
      const D3DMATERIAL8& m = dev.material_;
      float md[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
      // A vertex colour replaces the material's diffuse value, alpha included, only if the format
      // has one and both states allow it.
      if (has_diffuse && dev.rs_[D3DRS_COLORVERTEX] &&
          dev.rs_[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1)
        for (int k = 0; k < 4; ++k) md[k] = diffuse[k];
      const float ma[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b};
      const float ms[3] = {m.Specular.r, m.Specular.g, m.Specular.b};
      float col[3] = {m.Emissive.r + ambient[0] * ma[0], m.Emissive.g + ambient[1] * ma[1],
                      m.Emissive.b + ambient[2] * ma[2]};
      float highlight[3] = {0, 0, 0};
      // The camera sits at the origin, so the direction to it is the negated position. Without a
      // local viewer one fixed direction serves for every vertex.
      const D3DVECTOR eye =
          dev.rs_[D3DRS_LOCALVIEWER] ? D3DXVec3Normalize(D3DXVec3Scale(cam, -1)) : D3DVECTOR{0, 0, -1};
      for (const Light& l : lights) {
        D3DVECTOR to_light;
        float atten = 1, spot = 1;
        if (l.type == D3DLIGHT_DIRECTIONAL) {
          to_light = D3DXVec3Scale(l.dir, -1);
        } else {
          const D3DVECTOR d = D3DXVec3Subtract(l.pos, cam);
          const float dist = D3DXVec3Length(d);
          // Past its range a light adds nothing, not even its ambient part.
          if (dist > l.src.Range) continue;
          to_light = dist > 0 ? D3DXVec3Scale(d, 1 / dist) : D3DVECTOR{0, 0, 0};
          const float den = l.src.Attenuation0 + l.src.Attenuation1 * dist +
                            l.src.Attenuation2 * dist * dist;
          // A sum of zero or less means no attenuation, which avoids a division by zero. With
          // factors 1, 0.1 and 0 at distance 10 the light is halved.
          atten = den > 0 ? 1 / den : 1;
          if (l.type == D3DLIGHT_SPOT) {
            // The cosine of the angle off the spot's axis: larger means nearer the centre. With
            // cosines 0.9 inside and 0.7 outside, 0.8 gives 0.5 raised to the falloff. Testing
            // both limits first also keeps equal cones from dividing by zero.
            const float rho = -D3DXVec3Dot(to_light, l.dir);
            if (rho > l.cos_theta)
              spot = 1;
            else if (rho <= l.cos_phi)
              spot = 0;
            else
              spot = std::pow((rho - l.cos_phi) / (l.cos_theta - l.cos_phi), l.src.Falloff);
          }
        }
        const float k = atten * spot;
        // Skips lights without effect, and not-a-number factors as well.
        if (!(k > 0)) continue;
        const float ndl = D3DXVec3Dot(n, to_light);
        const float dif = ndl > 0 ? ndl : 0;
        const float la[3] = {l.src.Ambient.r, l.src.Ambient.g, l.src.Ambient.b};
        const float ld[3] = {l.src.Diffuse.r, l.src.Diffuse.g, l.src.Diffuse.b};
        for (int c = 0; c < 3; ++c) col[c] += k * (la[c] * ma[c] + dif * ld[c] * md[c]);
        // Highlights need a surface facing the light. They are summed apart from the colour, since
        // the raster layer receives them as separate values.
        if (specular && ndl > 0) {
          const D3DVECTOR h = D3DXVec3Normalize(D3DXVec3Add(to_light, eye));
          const float ndh = D3DXVec3Dot(n, h);
          const float sp = ndh > 0 ? std::pow(ndh, m.Power) : 0;
          const float ls[3] = {l.src.Specular.r, l.src.Specular.g, l.src.Specular.b};
          for (int c = 0; c < 3; ++c) highlight[c] += k * sp * ls[c] * ms[c];
        }
      }
      // Clamped only after all lights are added; clamping inside the loop would change the sum
      // when colours are negative.
      for (int c = 0; c < 3; ++c) {
        out.c[c] = detail::Clamp01(col[c]);
        out.s[c] = detail::Clamp01(highlight[c]);
      }
      // Lights do not affect alpha; it comes from the material or the vertex colour alone.
      out.c[3] = detail::Clamp01(md[3]);
    } else {
      for (int c = 0; c < 4; ++c) out.c[c] = diffuse[c];
    }

    out.fog = 1;
    if (fog) {
      const float d = range_fog ? D3DXVec3Length(cam) : cam.z;
      float f;
      // With start 10 and end 20, distance 15 gives 0.5. Equal start and end would divide by zero,
      // so they make a hard edge instead: clear before the end, full fog from there on.
      if (fog_mode == D3DFOG_LINEAR)
        f = fog_end != fog_start ? (fog_end - d) / (fog_end - fog_start) : (d < fog_end ? 1.0f : 0.0f);
      else if (fog_mode == D3DFOG_EXP)
        f = std::exp(-(fog_density * d));
      else
        f = std::exp(-(fog_density * d) * (fog_density * d));
      out.fog = detail::Clamp01(f);
    }

    // Texture coordinates: given, or the camera-space normal or position.
    float in[4] = {tu, tv, 1, 0};
    if (tci == D3DTSS_TCI_CAMERASPACENORMAL) {
      in[0] = n.x; in[1] = n.y; in[2] = n.z; in[3] = 1;
    } else if (tci == D3DTSS_TCI_CAMERASPACEPOSITION) {
      in[0] = cam.x; in[1] = cam.y; in[2] = cam.z; in[3] = 1;
    }
    // Given coordinates carry 1 in the third place and 0 in the fourth, so a texture shift belongs
    // in the matrix's third row. Generated coordinates carry 1 in the fourth place and take their
    // shift from the fourth row.
    if (tex_transform) {
      const auto& t = dev.tex0_.m;
      out.u = in[0] * t[0][0] + in[1] * t[1][0] + in[2] * t[2][0] + in[3] * t[3][0];
      out.v = in[0] * t[0][1] + in[1] * t[1][1] + in[2] * t[2][1] + in[3] * t[3][1];
    } else {
      out.u = in[0];
      out.v = in[1];
    }
    return out;
  }
};

std::int32_t Direct3DDevice8::DrawPrimitiveUP(std::uint32_t type, std::uint32_t count,
                                              const void* vertices, std::uint32_t stride) {
  return Draw(type, count, vertices, stride, 0, 0, nullptr, 0);
}

std::int32_t Direct3DDevice8::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index,
                                                     std::uint32_t vertex_count,
                                                     std::uint32_t count, const void* indices,
                                                     std::int32_t index_format,
                                                     const void* vertices, std::uint32_t stride) {
  // Tested here because Draw takes null indices to mean a plain, unindexed draw.
  if (!indices || (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  return Draw(type, count, vertices, stride, min_index, vertex_count, indices, index_format);
}

std::int32_t Direct3DDevice8::DrawSubset(const D3DXMesh& mesh, std::uint32_t attribute) {
  const auto attr = mesh.Attributes();
  const auto idx = mesh.Indices();
  // The mesh's format stays set afterwards, as line drawing after a mesh relies on.
  fvf_ = kMeshFVF;
  // A mesh of one subset draws its own index list.
  if (idx.size() == 3 * attr.size() &&
      std::all_of(attr.begin(), attr.end(), [&](std::uint32_t a) { return a == attribute; }))
    return Draw(D3DPT_TRIANGLELIST, static_cast<std::uint32_t>(attr.size()), mesh.Vertices().data(),
                sizeof(MeshVertex), 0, mesh.GetNumVertices(), idx.data(), D3DFMT_INDEX32);
  // Gathers the index triples of the matching faces in mesh order. If none match, the count is 0
  // and nothing is drawn.
  std::vector<std::uint32_t> sel;
  for (std::size_t f = 0; f < attr.size(); ++f)
    if (attr[f] == attribute) sel.insert(sel.end(), idx.begin() + 3 * f, idx.begin() + 3 * f + 3);
  return Draw(D3DPT_TRIANGLELIST, static_cast<std::uint32_t>(sel.size() / 3),
              mesh.Vertices().data(), sizeof(MeshVertex), 0, mesh.GetNumVertices(), sel.data(),
              D3DFMT_INDEX32);
}

std::int32_t Direct3DDevice8::Draw(std::uint32_t type, std::uint32_t count, const void* vertices,
                                   std::uint32_t stride, std::uint32_t min_index,
                                   std::uint32_t vertex_count, const void* indices,
                                   std::int32_t index_format) {
  // The shared path of all draw calls: check, transform on demand, build items, then rasterise.
  // The caller's buffers must really hold the vertices and indices that the counts promise, as
  // their lengths are not passed.
  if (!vertices || !(fvf_ & D3DFVF_XYZ) || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDCALL;
  std::uint32_t need = 12;
  if (fvf_ & D3DFVF_NORMAL) need += 12;
  if (fvf_ & D3DFVF_DIFFUSE) need += 4;
  if (fvf_ & D3DFVF_TEX1) need += 8;
  // A larger stride is fine and skips the extra bytes. A format with normal and texture
  // coordinates needs 12 + 12 + 8 = 32.
  if (stride < need) return D3DERR_INVALIDCALL;
  if (lost_) return D3DERR_DEVICELOST;
  if (count == 0) return D3D_OK;
  Record("Draw", type, count);

  // How many vertex references the primitives make.
  std::uint64_t refs;
  // Counted in 64 bits so that a large count cannot wrap. A strip or fan of 5 triangles refers to
  // 7 vertices.
  switch (type) {
    case D3DPT_POINTLIST: refs = count; break;
    case D3DPT_LINELIST: refs = 2ull * count; break;
    case D3DPT_LINESTRIP: refs = count + 1ull; break;
    case D3DPT_TRIANGLELIST: refs = 3ull * count; break;
    default: refs = count + 2ull; break;
  }
  const auto* base = static_cast<const std::uint8_t*>(vertices);
  auto index_at = [&](std::uint64_t i) -> std::uint64_t {
    if (!indices) return i;
    if (index_format == D3DFMT_INDEX16) return static_cast<const std::uint16_t*>(indices)[i];
    return static_cast<const std::uint32_t*>(indices)[i];
  };
  // Vertices are transformed once each: the referenced range.
  std::uint64_t lo = indices ? min_index : 0, hi = indices ? std::uint64_t{min_index} + vertex_count : refs;
  // With min_index 100 and 50 vertices, the arrays below have slots 0 to 49 for vertices 100 to
  // 149; the vertex pointer still refers to vertex 0.
  if (hi <= lo) return D3D_OK;
  const Pipeline pipe(*this);
  std::vector<ClipVertex> cv(hi - lo);
  // 0 not yet transformed, 1 transformed, 2 also inside the view volume and projected.
  std::vector<std::uint8_t> done(hi - lo, 0);
  std::vector<RasterVertex> screen(hi - lo);
  std::vector<std::uint8_t> outside(hi - lo, 0);  // bit k: outside plane k of the view volume

  // Raster state.
  detail::RasterState rs;
  rs.z_test = rs_[D3DRS_ZENABLE] != 0;
  rs.z_write = rs_[D3DRS_ZWRITEENABLE] != 0;
  rs.z_func = rs_[D3DRS_ZFUNC];
  rs.flat = pipe.flat;
  rs.blend = rs_[D3DRS_ALPHABLENDENABLE] != 0;
  rs.src_blend = rs_[D3DRS_SRCBLEND];
  rs.dest_blend = rs_[D3DRS_DESTBLEND];
  // Unlit vertices have no highlights, so the raster step is spared adding zeros.
  rs.specular = rs_[D3DRS_SPECULARENABLE] != 0 && pipe.lighting;
  rs.fog = pipe.fog;
  const D3DCOLOR fc = rs_[D3DRS_FOGCOLOR];
  rs.fog_color[0] = static_cast<float>((fc >> 16) & 0xFF) / 255;
  rs.fog_color[1] = static_cast<float>((fc >> 8) & 0xFF) / 255;
  rs.fog_color[2] = static_cast<float>(fc & 0xFF) / 255;
  const auto& t0 = tss_[0];
  // A bare pointer is enough: the stage keeps its share of the texture until the draw has
  // finished.
  rs.texture = textures_[0].get();
  rs.color_op = t0[D3DTSS_COLOROP];
  rs.color_arg1 = t0[D3DTSS_COLORARG1];
  rs.color_arg2 = t0[D3DTSS_COLORARG2];
  rs.alpha_op = t0[D3DTSS_ALPHAOP];
  rs.alpha_arg1 = t0[D3DTSS_ALPHAARG1];
  rs.alpha_arg2 = t0[D3DTSS_ALPHAARG2];
  rs.address_u = t0[D3DTSS_ADDRESSU];
  rs.address_v = t0[D3DTSS_ADDRESSV];
  // The magnification filter is the one handed on; the minification setting is not passed to the
  // raster layer.
  rs.filter = t0[D3DTSS_MAGFILTER];
  const D3DCOLOR bc = t0[D3DTSS_BORDERCOLOR];
  rs.border[0] = static_cast<float>((bc >> 16) & 0xFF) / 255;
  rs.border[1] = static_cast<float>((bc >> 8) & 0xFF) / 255;
  rs.border[2] = static_cast<float>(bc & 0xFF) / 255;
  rs.border[3] = static_cast<float>(bc >> 24) / 255;

  const float vx = static_cast<float>(viewport_.X), vy = static_cast<float>(viewport_.Y);
  const float vw = static_cast<float>(viewport_.Width), vh = static_cast<float>(viewport_.Height);
  const float vz = viewport_.MaxZ - viewport_.MinZ;
  // Divides by w and maps -1 to 1 onto the viewport; y is turned over because screen rows count
  // downwards. In a viewport 640 wide starting at 0, x / w = 0 lands on 320. Callers pass clipped
  // vertices.
  auto project = [&](const ClipVertex& c) {
    RasterVertex r;
    const float rhw = 1 / c.p[3];
    r.x = vx + (1 + c.p[0] * rhw) * vw / 2;
    r.y = vy + (1 - c.p[1] * rhw) * vh / 2;
    r.z = viewport_.MinZ + c.p[2] * rhw * vz;
    r.rhw = rhw;
    for (int k = 0; k < 4; ++k) r.c[k] = c.c[k];
    for (int k = 0; k < 3; ++k) r.s[k] = c.s[k];
    r.fog = c.fog;
    r.u = c.u;
    r.v = c.v;
    return r;
  };

  // Returns the slot of a vertex and processes it on first use only. An index outside the declared
  // range gives SIZE_MAX and is never read from the buffer.
  auto vertex = [&](std::uint64_t i) -> std::size_t {
    if (i < lo || i >= hi) return SIZE_MAX;
    const std::size_t k = static_cast<std::size_t>(i - lo);
    if (!done[k]) {
      cv[k] = pipe.Process(base + i * stride, fvf_);
      done[k] = 1;
      std::uint8_t out = 0;
      for (int plane = 0; plane < 6; ++plane)
        if (!(PlaneDistance(cv[k], plane) >= 0)) out |= std::uint8_t(1u << plane);
      outside[k] = out;
      if (out == 0 && Finite(cv[k])) {
        screen[k] = project(cv[k]);
        done[k] = 2;
      }
    }
    return k;
  };

  // Primitives become screen-space items first; the bands then draw them in order.
  struct Item {
    int kind;  // 0 triangle, 1 line, 2 point
    RasterVertex v[3];
    float flat[7];
  };
  std::vector<Item> items;
  // The items are drawn over row bands of the viewport; with one band each is drawn
  // as soon as it is made.
  detail::RasterTarget target;
  target.bits = bits_;
  target.bottom_up = true;
  target.depth = depth_.data();
  target.width = width_;
  target.height = height_;
  target.x0 = static_cast<int>(viewport_.X);
  target.x1 = static_cast<int>(viewport_.X + viewport_.Width);
  const int y0 = static_cast<int>(viewport_.Y), y1 = static_cast<int>(viewport_.Y + viewport_.Height);
  // A band has at least 16 rows: 100 rows with 8 threads allowed give 6 bands, and a viewport
  // under 32 rows gives one.
  const int bands = std::min(threads_, std::max(1, (y1 - y0) / 16));
  detail::RasterTarget whole = target;
  whole.y0 = y0;
  whole.y1 = y1;
  auto draw_item = [&](const detail::RasterTarget& t, const Item& it) {
    if (it.kind == 0)
      detail::RasterTriangle(t, rs, it.v[0], it.v[1], it.v[2], it.flat);
    else if (it.kind == 1)
      detail::RasterLine(t, rs, it.v[0], it.v[1], it.flat);
    else
      detail::RasterPoint(t, rs, it.v[0]);
  };
  auto emit = [&](const Item& it) {
    if (bands <= 1)
      draw_item(whole, it);
    else
      items.push_back(it);
  };
  const std::uint32_t cull = rs_[D3DRS_CULLMODE];
  const std::uint32_t fill = rs_[D3DRS_FILLMODE];

  // Seven numbers in the order the raster calls expect: four of colour, then three of highlight.
  auto flat_of = [](const ClipVertex& c, float* out) {
    for (int k = 0; k < 4; ++k) out[k] = c.c[k];
    for (int k = 0; k < 3; ++k) out[4 + k] = c.s[k];
  };
  auto add_line = [&](const ClipVertex& a, const ClipVertex& b, const float* flat) {
    ClipVertex poly[2] = {a, b};
    // Clip the segment plane by plane.
    for (int plane = 0; plane < 6; ++plane) {
      // Each plane drops the segment if both ends are outside, or else moves the one end that is.
      // The flat colour comes from the caller and so does not change with the cut.
      const double da = PlaneDistance(poly[0], plane), db = PlaneDistance(poly[1], plane);
      if (!(da >= 0) && !(db >= 0)) return;
      if (da < 0) poly[0] = Lerp(poly[0], poly[1], da / (da - db));
      else if (db < 0) poly[1] = Lerp(poly[0], poly[1], da / (da - db));
    }
    Item it{1, {project(poly[0]), project(poly[1]), {}}, {}};
    std::copy(flat, flat + 7, it.flat);
    emit(it);
  };
  auto add_point = [&](const ClipVertex& a) {
    if (!Inside(a)) return;
    Item it{2, {project(a), {}, {}}, {}};
    emit(it);
  };
  auto add_triangle = [&](std::size_t ka, std::size_t kb, std::size_t kc) {
    const ClipVertex &a = cv[ka], &b = cv[kb], &c = cv[kc];
    const bool all_inside = done[ka] == 2 && done[kb] == 2 && done[kc] == 2;
    // Corners marked 2 were already found finite, so the test is needed only for the others.
    if (!all_inside && (!Finite(a) || !Finite(b) || !Finite(c))) return;
    // Winding from the homogeneous corners: the sign of det[x y w] is the opposite of
    // the screen's (y points down there), whatever part the view volume keeps.
    const double det =
        double(a.p[0]) * (double(b.p[1]) * c.p[3] - double(c.p[1]) * b.p[3]) -
        double(b.p[0]) * (double(a.p[1]) * c.p[3] - double(c.p[1]) * a.p[3]) +
        double(c.p[0]) * (double(a.p[1]) * b.p[3] - double(b.p[1]) * a.p[3]);
    // Edge-on and collapsed triangles have no area and are dropped, as are those whose determinant
    // overflowed.
    if (det == 0 || !std::isfinite(det)) return;
    const bool clockwise = det < 0;
    if ((cull == D3DCULL_CCW && !clockwise) || (cull == D3DCULL_CW && clockwise)) return;
    float flat[7];
    // Taken from the first corner before clipping and reordering, which would otherwise change
    // which colour a flat triangle shows.
    flat_of(a, flat);
    if (fill == D3DFILL_POINT) {
      add_point(a);
      add_point(b);
      add_point(c);
      return;
    }
    if (fill == D3DFILL_WIREFRAME) {
      add_line(a, b, flat);
      add_line(b, c, flat);
      add_line(c, a, flat);
      return;
    }
    if (all_inside) {  // the corners projected once for all the triangles sharing them
      Item it{0, {screen[ka], screen[kb], screen[kc]}, {}};
      // The raster layer gets its corners clockwise in every case, so back faces drawn without
      // culling have two corners exchanged.
      if (!clockwise) std::swap(it.v[1], it.v[2]);
      std::copy(flat, flat + 7, it.flat);
      emit(it);
      return;
    }
    // All corners outside the first plane any of them is outside of: the clipper would
    // keep the triangle whole up to that plane and drop it there.
    const unsigned any = outside[ka] | outside[kb] | outside[kc];
    const unsigned all = outside[ka] & outside[kb] & outside[kc];
    // The bracket isolates the lowest bit of any. If any is 6 and all is 4, that bit is 2, which
    // all lacks, so the triangle goes on to the clipper; if all were 2, it would be dropped here.
    if (all & any & (~any + 1)) return;
    // Three corners plus at most one for each of the six planes.
    ClipVertex poly[9], scratch[9];
    poly[0] = a;
    poly[1] = b;
    poly[2] = c;
    const int n = ClipPolygon(poly, 3, scratch);
    if (n < 3) return;
    RasterVertex sv[9];
    for (int i = 0; i < n; ++i) sv[i] = project(poly[i]);
    // The clipped polygon is convex, so a fan from its first corner covers it: 5 corners make 3
    // triangles.
    for (int i = 1; i + 1 < n; ++i) {
      Item it{0, {sv[0], sv[i], sv[i + 1]}, {}};
      if (!clockwise) std::swap(it.v[1], it.v[2]);
      std::copy(flat, flat + 7, it.flat);
      emit(it);
    }
  };

  for (std::uint64_t p = 0; p < count; ++p) {
    std::uint64_t r[3];
    int nv;
    switch (type) {
      case D3DPT_POINTLIST: nv = 1; r[0] = p; break;
      case D3DPT_LINELIST: nv = 2; r[0] = 2 * p; r[1] = 2 * p + 1; break;
      case D3DPT_LINESTRIP: nv = 2; r[0] = p; r[1] = p + 1; break;
      case D3DPT_TRIANGLELIST: nv = 3; r[0] = 3 * p; r[1] = 3 * p + 1; r[2] = 3 * p + 2; break;
      case D3DPT_TRIANGLESTRIP:
        // Odd triangles swap two corners so that every triangle keeps the strip's winding.
        nv = 3;
        r[0] = p;
        r[1] = p % 2 ? p + 2 : p + 1;
        r[2] = p % 2 ? p + 1 : p + 2;
        break;
      default: nv = 3; r[0] = 0; r[1] = p + 1; r[2] = p + 2; break;
    }
    std::size_t k[3] = {};
    bool ok = true;
    for (int j = 0; j < nv; ++j) {
      k[j] = vertex(index_at(r[j]));
      if (k[j] == SIZE_MAX) ok = false;
    }
    // One bad index costs only its own primitive; the rest are still drawn.
    if (!ok) continue;
    if (nv == 1) {
      if (Finite(cv[k[0]])) add_point(cv[k[0]]);
    } else if (nv == 2) {
      if (Finite(cv[k[0]]) && Finite(cv[k[1]])) {
        float flat[7];
        flat_of(cv[k[0]], flat);
        add_line(cv[k[0]], cv[k[1]], flat);
      }
    } else {
      add_triangle(k[0], k[1], k[2]);
    }
  }

  // Every band goes through the whole list in submission order and writes only its own rows. That
  // keeps blending and depth results the same as in a single pass, without locks.
  auto run = [&](int band_y0, int band_y1) {
    detail::RasterTarget t = target;
    t.y0 = band_y0;
    t.y1 = band_y1;
    for (const Item& it : items) draw_item(t, it);
  };
  if (bands <= 1) return D3D_OK;
  // Short lists are drawn on the calling thread in one pass over the full height, with no threads
  // started.
  if (items.size() < 64) {
    run(y0, y1);
  } else {
    std::vector<std::thread> pool;
    // Neighbouring bands compute their common edge with the same formula, so no row is missed or
    // drawn twice: 100 rows in 6 bands split at 16, 33, 50, 66 and 83. The calling thread draws
    // the first band itself.
    for (int b = 1; b < bands; ++b)
      pool.emplace_back(run, y0 + (y1 - y0) * b / bands, y0 + (y1 - y0) * (b + 1) / bands);
    run(y0, y0 + (y1 - y0) / bands);
    // The threads work on local variables of this call by reference, so they must finish before it
    // returns.
    for (auto& th : pool) th.join();
  }
  return D3D_OK;
}

}  // namespace mdv::scene3d
