// Gradient and textured triangles of the back buffer.

#include "drawing/canvas/shaded_triangles.h"

#include <array>
#include <cstdint>

#include "base/error.h"
#include "drawing/canvas/colors.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

// Paints one triangle blended between three corner colours. The corners are slots 1 to 3 of
// vertices_, slot 0 being skipped, so three vertices need a vector of at least four.
void SURFACE::xGradientTriangle(std::int32_t colour1, std::int32_t colour2,
                                std::int32_t colour3) {
  if (vertex_count_ < 3 || vertices_.size() < 4) throw base::Error(base::kErrSubscript);
  const std::array<std::int32_t, 3> colours{colour1, colour2, colour3};
  std::array<gdi::TRIVERTEX, 3> corners{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::int32_t r = 0, g = 0, b = 0;
    SplitRGB(colours[i], r, g, b);
    // The byte goes to the high half of the 16-bit channel: 255 is 65280, not 65535.
    corners[i].x = vertices_[i + 1].x;
    corners[i].y = vertices_[i + 1].y;
    corners[i].Red = static_cast<std::uint16_t>((r & 0xFF) << 8);
    corners[i].Green = static_cast<std::uint16_t>((g & 0xFF) << 8);
    corners[i].Blue = static_cast<std::uint16_t>((b & 0xFF) << 8);
  }
  const gdi::GRADIENT_TRIANGLE triangle{0, 1, 2};
  gdi::GradientFill(hDC(), corners.data(), 3, &triangle, 1, gdi::GRADIENT_FILL_TRIANGLE);
  // Empties the vertex count so that the next shape starts afresh; the error above leaves the
  // vertices in place.
  ResetVertices();
}

void ApplyTexture(SURFACE& surface, TriangleTexture& mapper) {
  if (!mapper.SetupTriangle()) return;
  const std::int32_t width = mapper.DestWidth();
  const std::int32_t height = mapper.DestHeight();
  const std::int32_t left = mapper.MinX();
  const std::int32_t top = mapper.MinY();
  for (std::int32_t x = 0; x <= width; ++x) {
    for (std::int32_t y = 0; y <= height; ++y) {
      std::int32_t c = mapper.GetPixel(x, y);
      // This test must come before the swap below. Colour 1 also marks an uncovered pixel, so
      // testing afterwards would drop the texels just changed to 1.
      if (c == 1) continue;  // uncovered
      if (c == surface.BackColor()) c = 1;
      surface.ForeColor(c);
      // Box pixels become screen pixels by adding the box corner: with MinX 100, x = 3 is drawn
      // from 103 to 104.
      const float px = static_cast<float>(left + x);
      const float py = static_cast<float>(top + y);
      surface.xLine(px, py, px + 1, py);
    }
  }
}

}  // namespace mdv::drawing
