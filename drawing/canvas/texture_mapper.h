#pragma once
// clsTexture: maps a texture image onto one screen triangle at a time. Texture
// coordinates are interpolated linearly in screen space (no perspective correction),
// the texture repeats beyond its edges, texels are sampled nearest (coordinates rounded
// half to even), and the result is left in a destination box covering the triangle's
// bounding box, which the back buffer paints (SURFACE::xApplyTexture). Private to the
// drawing library; one mapper per texture image (CDIB::Texture).

#include <array>
#include <cstdint>

#include "drawing/canvas/cdib.h"
#include "drawing/canvas/shaded_triangles.h"

namespace mdv::drawing {

class clsTexture : public TriangleTexture {
 public:
  clsTexture() = default;

  // Loads the texture from the image's pixels: TexWidth, TexHeight and the texture
  // buffer (bounds 0..TexHeight, 0..TexWidth, 0..2, the last row and column black).
  void InitFromDIB(CDIB& image);
  // Sizes the texture buffer to 0..height, 0..width, 0..2, all 0.
  void InitTextureBuffer(std::int32_t width, std::int32_t height);
  // Corner `index` (0..2): screen pixel (x, y) and (u, v) in texture repeats, kept as
  // texel units u x TexWidth and v x TexHeight. Error 9 for another index.
  void AddTriVertex(std::int32_t index, std::int32_t x, std::int32_t y, float u,
                    float v) override;
  void BrightnessLevel(float level) override { brightness_level_ = level; }
  float BrightnessLevel() const { return brightness_level_; }
  // Renders the stored triangle into the destination box: rows from the top vertex's
  // down to, not including, the lowest one; the box's last row and column stay
  // uncovered. False, with the previous box content kept, when no corner has a
  // texture coordinate other than 0. Error 6 for a box wider or taller than 32767
  // pixels (the box corners are then already set). A mapper holding no texture
  // (never loaded, or from an empty image) covers nothing.
  bool SetupTriangle() override;
  // 1 when no texel covers box pixel (x, y), else its colour 0x00BBGGRR. Error 9
  // outside 0..DestWidth, 0..DestHeight.
  std::int32_t GetPixel(std::int32_t x, std::int32_t y) const override;
  // Shifts every component other than 1 of the first `width` columns and `height` rows
  // of `bits` by 80 - level x 128 / 50, rounded half to even and held to 0..255.
  // Error 6 when a shifted component leaves the 16-bit range.
  static void Brightness(std::int32_t width, std::int32_t height, PixelArray& bits,
                         float level);

  std::int32_t TexWidth() const { return tex_width_; }
  std::int32_t TexHeight() const { return tex_height_; }
  std::int32_t DestWidth() const override { return dest_width_; }
  std::int32_t DestHeight() const override { return dest_height_; }
  std::int32_t MinX() const override { return min_x_; }
  std::int32_t MinY() const override { return min_y_; }
  std::int32_t MaxX() const { return max_x_; }
  std::int32_t MaxY() const { return max_y_; }

 private:
  struct Corner {
    float tu = 0;
    float tv = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  using Triangle = std::array<Corner, 3>;

  void ScanTriangle(const Triangle& t);
  void ScanSpan(float x1, float x2, float u1, float u2, float v1, float v2, std::int32_t row);

  float brightness_level_ = 0;
  std::int32_t tex_width_ = 0;
  std::int32_t tex_height_ = 0;
  std::int16_t dest_width_ = 0;
  std::int16_t dest_height_ = 0;
  std::int32_t min_x_ = 0;
  std::int32_t min_y_ = 0;
  std::int32_t max_x_ = 0;
  std::int32_t max_y_ = 0;
  Triangle corners_{};
  PixelArray texture_;
  PixelArray dest_;
};

}  // namespace mdv::drawing
