/*
 * Holds one set of scene state per thread and sets up, through it, the device's default transforms
 * and states. SetupDefaultScene and SetViewMatrix keep a copy of each matrix in the globals and
 * send it to the device, so both need a device first, while clearing and presenting quietly do
 * nothing without one. Textures go from file bytes through a replaceable decoder into a pool
 * searched by name, which shares ownership with whoever receives them. The visibility test, the
 * frame timer and the colour list read or change the same globals, so what one thread sets up is
 * not seen by another.
 */
#include "scene3d/d3d_util.h"

#include <cmath>
#include <iterator>
#include <sstream>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/gdi/bmp.h"
#include "platform/host.h"

namespace mdv::scene3d {

// Thread-local: a new thread starts with a null device, an empty pool and the default projection
// values, and has to run its own start-up.
SceneGlobals& Globals() {
  thread_local SceneGlobals globals;
  return globals;
}

namespace {

// Turns a missing device into error 91 before anything is dereferenced; helpers that should
// tolerate a missing device test g_dev themselves instead.
Direct3DDevice8& Device() {
  if (!Globals().g_dev) throw base::Error(91, "Object variable not set");
  return *Globals().g_dev;
}

// Picture bytes lie blue, green, red and, at 32 bits, alpha; they are packed into one number with
// alpha on top. Without an alpha byte the texel gets 255, fully opaque. The texture constructor
// throws for a side outside 1 to 16384.
Direct3DTexturePtr DecodeBitmapTexture(const std::string& bytes) {
  const platform::gdi::BmpImage img = platform::gdi::DecodeBmp(bytes);
  auto tex = std::make_shared<Direct3DTexture8>(img.width, img.height);
  const int bpp = img.bits_per_pixel / 8;
  // The stride comes from the bitmap helper and not from width times bpp, because bitmap rows can
  // end in padding bytes.
  const int row = platform::gdi::BmpRowBytes(img.width, img.bits_per_pixel);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.pixels.data() + static_cast<std::size_t>(y) * row + x * bpp;
      const std::uint32_t a = bpp == 4 ? p[3] : 0xFF;
      tex->Texels()[static_cast<std::size_t>(y) * img.width + x] =
          (a << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  return tex;
}

// One decoder for the whole process, unlike the per-thread globals: replacing it changes loading
// in every thread.
TextureDecoder& Decoder() {
  static TextureDecoder decoder = DecodeBitmapTexture;
  return decoder;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::string why;
  return base::ReadRegularFile(path, bytes, why) == 0;  // regular files only
}

}  // namespace

// An empty function brings the bitmap decoder back. Textures already in the pool stay as they were
// decoded.
void SetTextureDecoder(TextureDecoder decoder) {
  Decoder() = decoder ? std::move(decoder) : TextureDecoder(DecodeBitmapTexture);
}

void SetupDefaultScene(float z_near, float z_far) {
  SceneGlobals& g = Globals();
  // Fetched before the first assignment, so error 91 leaves the scene globals unchanged.
  Direct3DDevice8& dev = Device();
  g.g_fov = 3.1415f / 4;
  g.g_aspect = 1;
  g.g_zNear = z_near;
  g.g_zFar = z_far;
  // Width over height, as the projection takes it: a square stays square on any view.
  if (g.g_windowWidth != 0 && g.g_windowHeight != 0)
    g.g_aspect = static_cast<float>(g.g_windowWidth) / static_cast<float>(g.g_windowHeight);
  g.g_identityMatrix = D3DXMatrixIdentity();
  g.g_projMatrix = D3DXMatrixPerspectiveFovLH(g.g_fov, g.g_aspect, g.g_zNear, g.g_zFar);
  dev.SetTransform(D3DTS_PROJECTION, g.g_projMatrix);
  g.g_viewMatrix = D3DXMatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  dev.SetTransform(D3DTS_VIEW, g.g_viewMatrix);
  dev.SetTransform(D3DTS_WORLD, g.g_identityMatrix);
  dev.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  dev.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  dev.SetRenderState(D3DRS_DITHERENABLE, 1);
  dev.SetRenderState(D3DRS_AMBIENT, 0x10101010u);
  dev.SetRenderState(D3DRS_CLIPPING, 1);
  dev.SetRenderState(D3DRS_LIGHTING, 1);
  dev.SetRenderState(D3DRS_ZENABLE, 1);
  // The device's vertex pipeline only asks whether the mode is flat, so Phong gives the same
  // interpolated vertex colours as Gouraud.
  dev.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_PHONG);
}

// The global is written before the device is fetched: without a device it already holds the new
// matrix when error 91 is thrown.
void SetViewMatrix(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  Globals().g_viewMatrix = D3DXMatrixLookAtLH(eye, at, up);
  Device().SetTransform(D3DTS_VIEW, Globals().g_viewMatrix);
}

// The device clears only its current viewport, so a smaller viewport leaves the rest of the
// picture standing.
void ClearTarget(D3DCOLOR colour) {
  if (Globals().g_dev) Globals().g_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1, 0);
}

// A window of 0 makes the device fall back to the window in its present parameters.
void PresentFrame(std::int32_t hwnd) {
  if (Globals().g_dev) Globals().g_dev->Present(hwnd);
}

D3DQUATERNION MakeRotationQuaternion(float x, float y, float z, float degrees) {
  return D3DXQuaternionRotationAxis({x, y, z}, degrees / 180 * 3.1415f);
}

// The cast to unsigned keeps the shift by 24 from dragging the sign along: -1 gives four
// components of 1, and &H80FF0000 gives red 1 with alpha 128 / 255, about 0.502.
D3DCOLORVALUE LongToColorValue(std::int32_t colour) {
  const std::uint32_t c = static_cast<std::uint32_t>(colour);
  return {static_cast<float>((c >> 16) & 0xFF) / 255, static_cast<float>((c >> 8) & 0xFF) / 255,
          static_cast<float>(c & 0xFF) / 255, static_cast<float>(c >> 24) / 255};
}

Direct3DTexturePtr LoadTexture(Direct3DDevice8* device, const std::string& file_name, std::int32_t) {
  if (file_name.empty() || !device) return nullptr;
  // A pooled name is returned without touching the disk, so a changed file or media path has no
  // effect until the pool is released.
  if (auto t = FindTexture(file_name)) return t;
  std::string bytes;
  // The media path is joined as it stands, with no separator added, so it must end in one. The
  // pool entry still uses the short name the caller gave.
  if (!ReadFile(file_name, bytes) && !ReadFile(Globals().g_mediaPath + file_name, bytes))
    return nullptr;
  Direct3DTexturePtr tex;
  try {
    tex = Decoder()(bytes);
  } catch (const std::exception&) {
    return nullptr;  // unreadable picture: no texture, no pool entry
  }
  if (!tex) return nullptr;
  AddTexture(tex, file_name);
  return tex;
}

// Searches from the front, so if a name was added twice the earlier entry wins.
Direct3DTexturePtr FindTexture(const std::string& name) {
  for (const auto& e : Globals().g_texturePool)
    if (e.Name == name) return e.Texture;
  return nullptr;
}

// Does not look for duplicates; LoadTexture searches first. The capacity goes 0, 10, 20 and so on:
// the eleventh texture finds 10 entries at capacity 10, raises it to 20 and reserves 21 places.
void AddTexture(Direct3DTexturePtr texture, const std::string& name) {
  SceneGlobals& g = Globals();
  if (g.poolCapacity == 0) {
    g.poolCapacity = 10;
    g.g_texturePool.reserve(11);
  } else if (static_cast<std::int32_t>(g.g_texturePool.size()) >= g.poolCapacity) {
    g.poolCapacity += 10;
    g.g_texturePool.reserve(static_cast<std::size_t>(g.poolCapacity) + 1);
  }
  g.g_texturePool.push_back({name, std::move(texture)});
}

// Drops only the pool's share: a texture still bound to a device stage or held by a caller lives
// on. The capacity returns to 0 so that AddTexture starts again at 10.
void ReleaseTexturePool() {
  Globals().g_texturePool.clear();
  Globals().g_texturePool.shrink_to_fit();
  Globals().poolCapacity = 0;
}

// With radius 2, a centre 1.5 behind a plane still counts as visible and one 2.5 behind does not.
// This holds in world units only for planes with normals of unit length. An empty plane list makes
// everything visible.
std::int32_t SphereVisible(const D3DVECTOR& centre, float radius) {
  for (const D3DPLANE& p : Globals().g_clipPlanes)
    if (D3DXPlaneDotCoord(p, centre) < -radius) return 0;
  return 1;
}

float FrameTimer(std::int32_t command) {
  SceneGlobals& g = Globals();
  const float t = static_cast<float>(static_cast<double>(platform::Host().MonotonicMs()) / 1000.0);
  switch (command) {
    case 1:
      g.BaseTime = t;
      g.StopTime = 0;
      g.LastTime = 0;
      return 0;
    case 2:
      // Moves the base forward by the length of the pause. With base 10, a stop at 15 and a start
      // at 18, the base becomes 13, so at 20 the application time is 7: five seconds before the
      // pause and two after.
      g.BaseTime = t + g.BaseTime - g.StopTime;
      g.LastTime = t + g.LastTime - g.StopTime;
      g.StopTime = 0;
      return t;
    case 3:
      g.StopTime = t;
      return t;
    case 4:
      // Steps a stopped clock by a tenth of a second: with base 10 and a stop at 15, an advance at
      // 18 sets the base to 12.9, and application time at that moment reads 5.1.
      g.BaseTime = t + g.BaseTime - (g.StopTime + 0.1f);
      return t;
    case 6:
      return t - g.BaseTime;
    case 7: {
      // The mark moves even when the difference is negative, so one call returns 0 and the next
      // measures normally again.
      const float e = t - g.LastTime;
      g.LastTime = t;
      return e < 0 ? 0 : e;
    }
    default:
      return t;
  }
}

void AddNamedColor(const std::string& name, double red, double green, double blue) {
  Globals().g_namedColors.push_back({name, red, green, blue});
}

// A list that already holds anything is left alone, so colours added beforehand keep the standard
// ones out.
void InitNamedColors() {
  if (!Globals().g_namedColors.empty()) return;
  static const struct {
    const char* name;
    double r, g, b;
  } kColors[] = {
      {"White", 1, 1, 1},
      {"CRed", 1, 0, 0},
      {"CGreen", 0, 1, 0},
      {"CBlue", 0, 0, 1},
      {"Yellow", 1, 1, 0},
      {"Cyan", 0, 1, 1},
      {"Magenta", 1, 0, 1},
      {"Black", 0, 0, 0},
      {"Aquamarine", 0.439216, 0.858824, 0.576471},
      {"BlueViolet", 0.62352, 0.372549, 0.623529},
      {"Brown", 0.647059, 0.164706, 0.164706},
      {"CadetBlue", 0.372549, 0.623529, 0.623529},
      {"Coral", 1, 0.498039, 0},
      {"CornflowerBlue", 0.258824, 0.258824, 0.435294},
      {"DarkGreen", 0.184314, 0.309804, 0.184314},
      {"DarkOliveGreen", 0.309804, 0.309804, 0.184314},
      {"DarkOrchid", 0.6, 0.196078, 0.8},
      {"DarkSlateBlue", 0.419608, 0.137255, 0.556863},
      {"DarkSlateGray", 0.184314, 0.309804, 0.309804},
      {"DarkTurquoise", 0.439216, 0.576471, 0.858824},
      {"DimGray", 0.329412, 0.329412, 0.329412},
      {"DimGrey", 0.329412, 0.329412, 0.329412},
      {"Firebrick", 0.556863, 0.137255, 0.137255},
      {"ForestGreen", 0.137255, 0.556863, 0.137255},
      {"Gold", 0.8, 0.498039, 0.196078},
      {"Goldenrod", 0.858824, 0.858824, 0.439216},
      {"Gray", 0.752941, 0.752941, 0.752941},
      {"GreenYellow", 0.576471, 0.858824, 0.439216},
      {"Grey", 0.752941, 0.752941, 0.752941},
      {"IndianRed", 0.309804, 0.184314, 0.184314},
      {"Khaki", 0.623529, 0.623529, 0.372549},
      {"LightBlue", 0.74902, 0.847059, 0.847059},
      {"LightGray", 0.658824, 0.658824, 0.658824},
      {"LightSteelBlue", 0.560784, 0.560784, 0.737255},
      {"LimeGreen", 0.196078, 0.8, 0.196078},
      {"Maroon", 0.556863, 0.137255, 0.419608},
      {"MediumAquamarine", 0.196078, 0.8, 0.6},
      {"MediumBlue", 0.196078, 0.196078, 0.8},
      {"MediumForestGreen", 0.419608, 0.556863, 0.137255},
      {"MediumGoldenrod", 0.917647, 0.917647, 0.678431},
      {"MediumOrchid", 0.576471, 0.439216, 0.858824},
      {"MediumSeaGreen", 0.258824, 0.435294, 0.258824},
      {"MediumSlateBlue", 0.498039, 0, 1},
      {"MediumSpringGreen", 0.498039, 1, 0},
      {"MediumTurquoise", 0.439216, 0.858824, 0.858824},
      {"MediumVioletRed", 0.858824, 0.439216, 0.576471},
      {"MidnightBlue", 0.184314, 0.184314, 0.309804},
      {"Navy", 0.137255, 0.137255, 0.556863},
      {"NavyBlue", 0.137255, 0.137255, 0.556863},
      {"Orange", 0.8, 0.196078, 0.196078},
      {"OrangeRed", 1, 0.498039, 0},
      {"Orchid", 0.858824, 0.439216, 0.858824},
      {"PaleGreen", 0.560784, 0.737255, 0.560784},
      {"Pink", 0.737255, 0.560784, 0.560784},
      {"Plum", 0.917647, 0.678431, 0.917647},
      {"Salmon", 0.435294, 0.258824, 0.258824},
      {"SeaGreen", 0.137255, 0.556863, 0.419608},
      {"Sienna", 0.556863, 0.419608, 0.137255},
      {"SkyBlue", 0.196078, 0.6, 0.8},
      {"SlateBlue", 0, 0.498039, 1},
      {"SpringGreen", 0, 1, 0.498039},
      {"SteelBlue", 0.137255, 0.419608, 0.556863},
      {"Tan", 0.858824, 0.576471, 0.439216},
      {"Thistle", 0.847059, 0.74902, 0.847059},
      {"Turquoise", 0.678431, 0.917647, 0.917647},
      {"Violet", 0.309804, 0.184314, 0.309804},
      {"VioletRed", 0.8, 0.196078, 0.6},
      {"Wheat", 0.847059, 0.847059, 0.74902},
      {"YellowGreen", 0.6, 0.8, 0.196078},
      {"SummerSky", 0.22, 0.69, 0.87},
      {"RichBlue", 0.35, 0.35, 0.67},
      {"Brass", 0.71, 0.65, 0.26},
      {"Copper", 0.72, 0.45, 0.2},
      {"Bronze", 0.55, 0.47, 0.14},
      {"Bronze2", 0.65, 0.49, 0.24},
      {"Silver", 0.9, 0.91, 0.98},
      {"BrightGold", 0.85, 0.85, 0.1},
      {"OldGold", 0.81, 0.71, 0.23},
      {"Feldspar", 0.82, 0.57, 0.46},
      {"Quartz", 0.85, 0.85, 0.95},
  };
  // Table order becomes list order, and callers that address colours by position depend on it;
  // inserting a row shifts all later positions.
  for (const auto& c : kColors) AddNamedColor(c.name, c.r, c.g, c.b);
}

}  // namespace mdv::scene3d
