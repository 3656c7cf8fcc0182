#pragma once
// Shaded screen triangles of the 3D viewer: the texture-mapper contract the back
// buffer paints from, and the painting of a prepared textured triangle. The gradient
// triangle is SURFACE::xGradientTriangle (surface.h).

#include <cstdint>

namespace mdv::drawing {

class SURFACE;

// A texture mapper as the viewer and the back buffer use it: it holds one screen
// triangle at a time and renders it into a destination box of its own.
class TriangleTexture {
 public:
  virtual ~TriangleTexture() = default;
  // Stores corner `index` (0..2): screen pixel (x, y) and texture coordinates in
  // texture repeats. Error 9 for another index.
  virtual void AddTriVertex(std::int32_t index, std::int32_t x, std::int32_t y, float u,
                            float v) = 0;
  // The shade level the next SetupTriangle applies (0 leaves the texels alone).
  virtual void BrightnessLevel(float level) = 0;
  // Renders the stored triangle into the destination box; false when it carries no
  // texture coordinates (the box is then not rendered).
  virtual bool SetupTriangle() = 0;
  // Top-left corner of the box in screen pixels and its size (the last column and
  // row are never covered).
  virtual std::int32_t MinX() const = 0;
  virtual std::int32_t MinY() const = 0;
  virtual std::int32_t DestWidth() const = 0;
  virtual std::int32_t DestHeight() const = 0;
  // Colour 0x00BBGGRR of box pixel (x, y), or 1 when no texel covers it.
  virtual std::int32_t GetPixel(std::int32_t x, std::int32_t y) const = 0;

 protected:
  TriangleTexture() = default;
  TriangleTexture(const TriangleTexture&) = default;
  TriangleTexture& operator=(const TriangleTexture&) = default;
};

// The back buffer's textured triangle: SetupTriangle, then every covered pixel of the
// box (x = 0..DestWidth, y = 0..DestHeight) painted with a one-pixel xLine in its
// colour. A texel equal to the surface's BackColor is painted in colour 1 (red 1) so
// that it stays visible. ForeColor is left at the last painted colour; nothing is
// painted when SetupTriangle fails.
void ApplyTexture(SURFACE& surface, TriangleTexture& mapper);

}  // namespace mdv::drawing
