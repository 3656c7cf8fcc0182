#pragma once
// The software fixed-function 3D device the scene engine draws with.
//
// Pipeline: vertices are transformed by world x view x projection, lit per vertex in
// camera space, fogged per vertex, clipped against the view volume in clip space,
// mapped to the viewport and filled into a 32-bit DIB section of the raster layer with a
// float depth buffer. Then Present copies the back buffer into a host window.
//
// Pixels (deterministic; the tests hold a plain reference rasteriser to these rules):
// * Viewport: sx = X + (1 + x / w) W / 2, sy = Y + (1 - y / w) H / 2,
//   sz = MinZ + (z / w) (MaxZ - MinZ), each computed in float as (x * (1 / w)).
// * Positions snap to 1/16 pixel, rounding half to even.
// * A pixel is covered when its centre (x + 0.5, y + 0.5) lies inside the snapped
//   triangle; a centre exactly on an edge is in for top and left edges only. Triangles
//   of zero snapped area draw nothing.
// * Culling: D3DCULL_CCW drops triangles wound counter-clockwise on screen, D3DCULL_CW
//   clockwise ones; the winding comes from the clip-space corners before clipping, so a
//   clipped triangle keeps its original decision.
// * Attributes: with E0, E1, E2 the integer edge functions at the pixel centre (E0 weighs
//   the first corner) and A their sum, b_i = float(E_i) * (1.0f / float(A)). Depth,
//   colour, specular and fog are a0 + b1 (a1 - a0) + b2 (a2 - a0), linear on screen;
//   texture coordinates are perspective-correct:
//   (b0 u0 w0 + b1 u1 w1 + b2 u2 w2) / (b0 w0 + b1 w1 + b2 w2), w_i = 1 / clip w,
//   with u_i w_i formed first.
// * Flat shading takes the colour of the triangle's first vertex. Phong draws Gouraud.
// * Depth: 32-bit float, cleared to 1; the test (D3DRS_ZFUNC, LESSEQUAL by default)
//   passes before any shading; a written pixel writes its depth when D3DRS_ZWRITEENABLE.
// * Colour: stage 0 combines the texture and the diffuse colour (COLOROP and ALPHAOP
//   with TEXTURE, DIFFUSE or CURRENT arguments; without a texture the diffuse colour and
//   alpha pass through), then specular is added (D3DRS_SPECULARENABLE), then fog mixes
//   f colour + (1 - f) fog colour, then blending mixes with the back buffer (whose alpha
//   reads as 1). Each channel goes to a byte as floor(clamp(c, 0, 1) 255 + 0.5).
// * Texture sampling: point takes texel floor(u W), floor(v H); linear blends the four
//   texels about (u W - 0.5, v H - 0.5). Wrap, mirror, clamp and border addressing per
//   axis; the magnification filter is used throughout (no mip levels).
// * Lines: from each snapped end, the pixel centres crossed along the major axis, first
//   in, last out; the minor coordinate at each centre gives the pixel by floor.
//   Points: the pixel holding the snapped position.
// * Threads: rows are split into bands drawn at once; every pixel is drawn in submission
//   order by one thread, so the image equals the one-thread image byte for byte.
//
// Lighting (D3DRS_LIGHTING, per vertex, camera space, normals always normalised):
//   colour = emissive + ambient state x material ambient
//          + sum over enabled lights of attenuation x spot x (light ambient x material
//            ambient + max(N.L, 0) light diffuse x material diffuse
//            + [specular on, N.L > 0] max(N.H, 0)^power light specular x material specular)
//   with H = normalise(L + V), V towards the eye; alpha is the material diffuse alpha.
//   The vertex colour (D3DFVF_DIFFUSE) stands for the material diffuse when
//   D3DRS_COLORVERTEX and D3DRS_DIFFUSEMATERIALSOURCE say so. Unlit vertices take their
//   vertex colour, or white.
// Fog (D3DRS_FOGENABLE with a vertex mode): distance is camera z, or the distance to the
//   eye with D3DRS_RANGEFOGENABLE; linear (end - d) / (end - start), exp e^-(density d),
//   exp2 e^-(density d)^2, clamped to 0..1.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/device/states.h"
#include "scene3d/math3d.h"

namespace mdv::platform {
class HostSurface;
}

namespace mdv::scene3d {

class D3DXMesh;

using D3DCOLOR = std::uint32_t;  // 0xAARRGGBB

struct D3DLIGHT8 {
  std::uint32_t Type = D3DLIGHT_DIRECTIONAL;
  D3DCOLORVALUE Diffuse{1, 1, 1, 0}, Specular{0, 0, 0, 0}, Ambient{0, 0, 0, 0};
  D3DVECTOR Position{0, 0, 0}, Direction{0, 0, 1};
  float Range = 0, Falloff = 0;
  float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
  float Theta = 0, Phi = 0;  // inner and outer cone angles, radians
};

struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse{1, 1, 1, 1}, Ambient{0, 0, 0, 0}, Specular{0, 0, 0, 0},
      Emissive{0, 0, 0, 0};
  float Power = 0;
};

struct D3DPRESENT_PARAMETERS {
  std::uint32_t BackBufferWidth = 0, BackBufferHeight = 0;
  std::int32_t BackBufferFormat = D3DFMT_X8R8G8B8;
  std::uint32_t BackBufferCount = 1;
  std::uint32_t MultiSampleType = 0;
  std::uint32_t SwapEffect = 1;
  std::int32_t hDeviceWindow = 0;
  std::int32_t Windowed = 1;
  std::int32_t EnableAutoDepthStencil = 1;
  std::int32_t AutoDepthStencilFormat = D3DFMT_D16;
  std::uint32_t Flags = 0;
  std::uint32_t FullScreen_RefreshRateInHz = 0;
  std::uint32_t FullScreen_PresentationInterval = 0;
};

// A texture: 32-bit 0xAARRGGBB texels, top row first, kept at the size it was made.
class Direct3DTexture8 {
 public:
  // Error 5 for a size below 1 or above 16384.
  Direct3DTexture8(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::vector<std::uint32_t>& Texels() { return texels_; }
  const std::vector<std::uint32_t>& Texels() const { return texels_; }

 private:
  int width_, height_;
  std::vector<std::uint32_t> texels_;
};
using Direct3DTexturePtr = std::shared_ptr<Direct3DTexture8>;

// An image surface (a background picture), 0xAARRGGBB, top row first.
struct Direct3DSurface8 {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// One recorded device call, for tests that check the order of state changes.
struct DeviceCall {
  std::string name;  // "SetRenderState", "SetTransform", ...
  std::uint32_t what = 0;
  std::uint32_t value = 0;
};

// The window Present shows into, by handle. A handle with no surface is a closed
// window: Present into it does nothing.
void SetPresentWindow(std::int32_t hwnd, platform::HostSurface* surface);
// The surface registered for a window, or null.
platform::HostSurface* PresentWindowSurface(std::int32_t hwnd);

class Direct3DDevice8 {
 public:
  // A device whose back buffer is width x height (a zero size gives 1 x 1).
  Direct3DDevice8(const D3DPRESENT_PARAMETERS& params, int width, int height);
  ~Direct3DDevice8();
  Direct3DDevice8(const Direct3DDevice8&) = delete;
  Direct3DDevice8& operator=(const Direct3DDevice8&) = delete;

  // ---- states -------------------------------------------------------------------------
  std::int32_t SetRenderState(std::uint32_t state, std::uint32_t value);
  std::uint32_t GetRenderState(std::uint32_t state) const;
  std::int32_t SetTransform(std::uint32_t type, const D3DMATRIX& m);
  D3DMATRIX GetTransform(std::uint32_t type) const;
  std::int32_t SetViewport(const D3DVIEWPORT8& vp);
  D3DVIEWPORT8 GetViewport() const { return viewport_; }
  std::int32_t SetLight(std::uint32_t index, const D3DLIGHT8& light);
  D3DLIGHT8 GetLight(std::uint32_t index) const;
  std::int32_t LightEnable(std::uint32_t index, bool enable);
  bool GetLightEnable(std::uint32_t index) const;
  std::int32_t SetMaterial(const D3DMATERIAL8& m);
  D3DMATERIAL8 GetMaterial() const { return material_; }
  std::int32_t SetTexture(std::uint32_t stage, Direct3DTexturePtr texture);
  Direct3DTexturePtr GetTexture(std::uint32_t stage) const;
  std::int32_t SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
  std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t type) const;
  // The vertex format of the next draws (a D3DFVF_ combination of XYZ, NORMAL, DIFFUSE,
  // TEX1).
  std::int32_t SetVertexShader(std::uint32_t fvf);
  std::uint32_t GetVertexShader() const { return fvf_; }

  // ---- frames -------------------------------------------------------------------------
  // Whole target and/or depth; rectangles are not supported (count must be 0).
  std::int32_t Clear(std::uint32_t count, const void* rects, std::uint32_t flags, D3DCOLOR color,
                     float z, std::uint32_t stencil);
  std::int32_t BeginScene();
  std::int32_t EndScene();
  bool InScene() const { return in_scene_; }
  // Copies the back buffer into window `hwnd` (0: the device window). A lost device
  // answers D3DERR_DEVICELOST; a closed window gets nothing.
  std::int32_t Present(std::int32_t hwnd = 0);
  // D3D_OK, or D3DERR_DEVICELOST / D3DERR_DEVICENOTRESET after LoseDevice.
  std::int32_t TestCooperativeLevel() const;
  // New presentation parameters and back buffer size; every state, transform, light and
  // the material back to their defaults, textures kept. Refused inside a scene.
  std::int32_t Reset(const D3DPRESENT_PARAMETERS& params, int width, int height);
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }

  // ---- drawing ------------------------------------------------------------------------
  // Vertices of the current format from memory, `stride` bytes apart.
  std::int32_t DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitive_count,
                               const void* vertices, std::uint32_t stride);
  // Indices (16 or 32-bit by `index_format`) into vertices min_index … min_index +
  // vertex_count - 1; an index outside them skips its primitive.
  std::int32_t DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index,
                                      std::uint32_t vertex_count, std::uint32_t primitive_count,
                                      const void* indices, std::int32_t index_format,
                                      const void* vertices, std::uint32_t stride);
  // The faces of one subset of a mesh, in face order; leaves the mesh's vertex format set.
  std::int32_t DrawSubset(const D3DXMesh& mesh, std::uint32_t attribute);

  // ---- surfaces -----------------------------------------------------------------------
  int BackBufferWidth() const { return width_; }
  int BackBufferHeight() const { return height_; }
  // The back buffer pixel (0x00RRGGBB) at (x, y), y down; 0 outside.
  std::uint32_t Pixel(int x, int y) const;
  float Depth(int x, int y) const;
  // The back buffer's DIB section in the raster layer.
  std::uint32_t BackBufferBitmap() const { return bitmap_; }
  // Copies a rectangle of an image surface to the back buffer at (x, y), clipped.
  std::int32_t CopyRects(const Direct3DSurface8& source, int src_x, int src_y, int width,
                         int height, int x, int y);

  // ---- test seams ---------------------------------------------------------------------
  void LoseDevice(bool can_reset) { lost_ = can_reset ? 2 : 1; }
  void SetThreadCount(int threads) { threads_ = threads < 1 ? 1 : threads; }
  // Records every state call while set.
  void SetCallRecorder(std::vector<DeviceCall>* recorder) { recorder_ = recorder; }

 private:
  struct Pipeline;
  void SetDefaults();
  void MakeBackBuffer(int width, int height);
  void Record(const char* name, std::uint32_t what, std::uint32_t value) const;
  std::int32_t Draw(std::uint32_t type, std::uint32_t primitive_count, const void* vertices,
                    std::uint32_t stride, std::uint32_t min_index, std::uint32_t vertex_count,
                    const void* indices, std::int32_t index_format);

  D3DPRESENT_PARAMETERS params_;
  int width_ = 1, height_ = 1;
  std::uint32_t bitmap_ = 0;
  std::uint32_t* bits_ = nullptr;
  std::vector<float> depth_;
  std::array<std::uint32_t, kRenderStateCount> rs_{};
  std::array<std::array<std::uint32_t, kTextureStageStateCount>, kTextureStages> tss_{};
  std::array<Direct3DTexturePtr, kTextureStages> textures_{};
  D3DMATRIX world_, view_, proj_, tex0_;
  D3DVIEWPORT8 viewport_;
  std::vector<D3DLIGHT8> lights_;
  std::vector<bool> light_on_;
  D3DMATERIAL8 material_;
  std::uint32_t fvf_ = 0;
  bool in_scene_ = false;
  int lost_ = 0;
  int threads_ = 1;
  std::vector<DeviceCall>* recorder_ = nullptr;
};

}  // namespace mdv::scene3d
