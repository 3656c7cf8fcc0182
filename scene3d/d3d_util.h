#pragma once
// Device-wide helpers of the scene library and its module state: the default scene,
// the view setter, clearing and presenting, small constructors, the texture pool, the
// visibility test, the frame timer and the named colours.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/device/device.h"
#include "scene3d/math3d.h"

namespace mdv::scene3d {

struct NamedColor {
  std::string Name;
  double Red = 0, Green = 0, Blue = 0;
};

// The module globals, one set per thread.
struct SceneGlobals {
  std::shared_ptr<Direct3DDevice8> g_dev;  // null before start-up and after release
  std::int32_t g_windowWidth = 0, g_windowHeight = 0;
  D3DMATRIX g_identityMatrix = D3DXMatrixIdentity();
  float g_fov = 3.1415f / 4, g_aspect = 1, g_zNear = 1, g_zFar = 3000;
  D3DMATRIX g_projMatrix = D3DXMatrixIdentity(), g_viewMatrix = D3DXMatrixIdentity();
  std::string g_mediaPath;
  struct PoolEntry {
    std::string Name;
    Direct3DTexturePtr Texture;
  };
  std::vector<PoolEntry> g_texturePool;  // entries 0 … Count - 1
  std::int32_t poolCapacity = 0;          // grows in steps of 10
  std::vector<D3DPLANE> g_clipPlanes;
  float BaseTime = 0, StopTime = 0, LastTime = 0;  // frame timer
  std::vector<NamedColor> g_namedColors;           // positions 1 … count at 0 … count - 1
};
SceneGlobals& Globals();

// Projection fov 3.1415 / 4, aspect width / height (1 when either is 0), depth
// z_near..z_far;
// look-at view from the origin along +z; identity world; stage 0 alpha from the texture,
// linear filters; then dithering, ambient &H10101010, clipping, lighting, depth and
// Phong shading, in that order. Needs a device (error 91 without).
void SetupDefaultScene(float z_near = 1, float z_far = 3000);
void SetViewMatrix(const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up);
// Target to `colour` and depth to 1; errors and a missing device are ignored.
void ClearTarget(D3DCOLOR colour);
void PresentFrame(std::int32_t hwnd);

inline D3DVECTOR MakeVector3(float x, float y, float z) { return {x, y, z}; }
inline D3DCOLORVALUE MakeColorValue(float a, float r, float g, float b) { return {r, g, b, a}; }
// Axis (x, y, z), angle degrees / 180 x 3.1415 radians.
D3DQUATERNION MakeRotationQuaternion(float x, float y, float z, float degrees);
// Bytes from high to low as alpha, red, green, blue, each / 255.
D3DCOLORVALUE LongToColorValue(std::int32_t colour);

// The texture pool, keyed by the name as given (case-sensitive). LoadTexture tries the
// name, then media path + name; decodes through the texture decoder; null on any failure
// (nothing added). The format argument is not used.
Direct3DTexturePtr LoadTexture(Direct3DDevice8* device, const std::string& file_name,
                               std::int32_t format = 0);
Direct3DTexturePtr FindTexture(const std::string& name);
void AddTexture(Direct3DTexturePtr texture, const std::string& name);
void ReleaseTexturePool();
// File bytes to a texture; throws on a picture it cannot read. The default reads
// bitmap files.
using TextureDecoder = std::function<Direct3DTexturePtr(const std::string& bytes)>;
void SetTextureDecoder(TextureDecoder decoder);

// 0 when a plane of g_clipPlanes has the centre further than radius outside, else 1.
std::int32_t SphereVisible(const D3DVECTOR& centre, float radius);

// The frame timer on the host's monotonic clock (seconds, single precision):
// 1 reset, 2 start, 3 stop, 4 advance, 6 application time, 7 elapsed time.
float FrameTimer(std::int32_t command);

// Fills the 80 named colours when the list is empty.
void InitNamedColors();
void AddNamedColor(const std::string& name, double red, double green, double blue);

}  // namespace mdv::scene3d
