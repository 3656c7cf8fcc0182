#pragma once
// The pixel stage of the device: screen-space triangles, lines and points after
// transform, lighting and clipping. The rules are those of device.h ("Pixels").

#include <cstdint>

namespace mdv::scene3d {
class Direct3DTexture8;
}

namespace mdv::scene3d::detail {

// Sub-pixel steps of the snapped screen positions.
inline constexpr int kSubPixel = 16;

// A colour channel in [0, 1]; NaN gives 0.
inline float Clamp01(float c) { return c > 0 ? (c < 1 ? c : 1) : 0; }

struct RasterVertex {
  float x = 0, y = 0;  // screen pixels, y down
  float z = 0;         // depth 0..1
  float rhw = 1;       // 1 / clip w
  float c[4] = {1, 1, 1, 1};  // diffuse r, g, b, a
  float s[3] = {0, 0, 0};     // specular r, g, b
  float fog = 1;              // 1 no fog, 0 all fog colour
  float u = 0, v = 0;
};

struct RasterTarget {
  std::uint32_t* bits = nullptr;  // 0x00RRGGBB pixels
  bool bottom_up = true;          // row 0 of memory is the bottom row
  float* depth = nullptr;         // top-down, width x height
  int width = 0, height = 0;
  // Pixels drawn: the viewport clipped to the target, and the rows of this band.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint32_t* Row(int y) const {
    return bits + static_cast<std::size_t>(bottom_up ? height - 1 - y : y) * width;
  }
};

struct RasterState {
  bool z_test = true, z_write = true;
  std::uint32_t z_func = 4;  // D3DCMP_LESSEQUAL
  bool flat = false;
  bool blend = false;
  std::uint32_t src_blend = 2, dest_blend = 1;
  bool specular = false;
  bool fog = false;
  float fog_color[3] = {0, 0, 0};
  // Stage 0; texture null passes the diffuse colour and alpha through.
  const Direct3DTexture8* texture = nullptr;
  std::uint32_t color_op = 4, color_arg1 = 2, color_arg2 = 1;
  std::uint32_t alpha_op = 2, alpha_arg1 = 2, alpha_arg2 = 1;
  std::uint32_t address_u = 1, address_v = 1;
  std::uint32_t filter = 1;
  float border[4] = {0, 0, 0, 0};
};

// A triangle wound clockwise on screen after snapping (area > 0); `flat` is the
// colour of the provoking vertex (diffuse r, g, b, a then specular r, g, b) used when
// the state is flat.
void RasterTriangle(const RasterTarget& target, const RasterState& state, const RasterVertex& a,
                    const RasterVertex& b, const RasterVertex& c, const float* flat);
void RasterLine(const RasterTarget& target, const RasterState& state, const RasterVertex& a,
                const RasterVertex& b, const float* flat);
void RasterPoint(const RasterTarget& target, const RasterState& state, const RasterVertex& a);

// The snapped position of a screen coordinate (round half to even).
std::int64_t Snap(float v);
// The shaded, blended pixel value of one fragment, given the attributes at the pixel
// and the pixel's present value. Shared by triangles, lines and points.
struct Fragment {
  float z;
  float c[4];
  float s[3];
  float fog;
  float u, v;
};
std::uint32_t ShadeFragment(const RasterState& state, const Fragment& f, std::uint32_t dest);
bool DepthPasses(std::uint32_t func, float z, float stored);

}  // namespace mdv::scene3d::detail
