#pragma once
// Masked copy between device contexts: a picture drawn with one colour left out.

#include <cstdint>

namespace mdv::drawing {

// An inclusive pixel rectangle: Right and Bottom belong to it.
struct PixelRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// Copies `SrcRect` of `SrcDC` to (x, y) of `DestDC`, leaving out the source pixels of
// `MaskColor` (0x00BBGGRR), where the background shows through. `BackDC` supplies the
// background and the device compatibility (callers usually pass the destination).
// Device contexts are handles of platform/gdi. The graphics calls are not checked: a
// failed call leaves the destination unchanged or partly drawn.
void TransparentBlit(uint32_t DestDC, uint32_t BackDC, uint32_t SrcDC, const PixelRect& SrcRect,
                     int32_t x, int32_t y, int32_t MaskColor);

}  // namespace mdv::drawing
