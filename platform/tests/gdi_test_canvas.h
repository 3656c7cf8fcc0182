#pragma once
// Shared set-up of the raster layer tests: a memory DC over a bitmap of a chosen depth,
// row order and first contents, with pixel readers.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::platform::gdi::gdi_test {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Row order of a DIB section; the back buffers are bottom-up.
enum class Rows { kTopDown, kBottomUp };

// A memory DC with a bitmap selected: a DIB section of 24 or 32 bits per pixel, or a
// monochrome bitmap for 1. `fill` colours every pixel; without it the bitmap stays as
// created (zeroed).
struct Canvas {
  Canvas(int w, int h, int bits_per_pixel = 32, Rows rows = Rows::kTopDown,
         std::optional<COLORREF> fill = kWhite)
      : width(w), height(h) {
    dc = CreateCompatibleDC(0);
    if (bits_per_pixel == 1) {
      bitmap = CreateBitmap(w, h, 1, 1, nullptr);
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader.biWidth = w;
      bi.bmiHeader.biHeight = rows == Rows::kBottomUp ? h : -h;
      bi.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits_per_pixel);
      bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits);
    }
    old = SelectObject(dc, bitmap);
    if (fill) Fill(*fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Pixel by pixel, so that the set-up leans on no drawing call under test.
  void Fill(COLORREF c) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) SetPixel(dc, x, y, c);
    }
  }
  // White again, with the clip region removed.
  void Clear() {
    SelectClipRgn(dc, 0);
    Fill(kWhite);
  }
  // Sets row y from column 0 on.
  void Row(int y, std::initializer_list<COLORREF> colours) {
    int x = 0;
    for (COLORREF c : colours) SetPixel(dc, x++, y, c);
  }

  std::vector<COLORREF> RowOf(int y) const {
    std::vector<COLORREF> v;
    for (int x = 0; x < width; ++x) v.push_back(GetPixel(dc, x, y));
    return v;
  }
  // All pixels, row by row from the top.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> v;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) v.push_back(GetPixel(dc, x, y));
    }
    return v;
  }
  // Rows of '#' where the pixel is `ink`, '.' where white, '?' otherwise.
  std::string Art(COLORREF ink = kBlack) const {
    std::string s;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        s += c == ink ? '#' : c == kWhite ? '.' : '?';
      }
      s += '\n';
    }
    return s;
  }
  // How many pixels are not white.
  int Inked() const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += GetPixel(dc, x, y) != kWhite;
    }
    return n;
  }

  int width, height;
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  void* bits = nullptr;  // the DIB section's memory; null for monochrome
};

}  // namespace mdv::platform::gdi::gdi_test
