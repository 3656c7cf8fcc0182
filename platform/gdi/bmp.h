#pragma once
// Windows bitmap files (.bmp): decoding to and encoding from plain pixel rows, and
// loading into / saving from GDI bitmaps.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::platform::gdi {

// An image as rows of pixels, top row first, each row BmpRowBytes(width, bits) long:
// B, G, R per pixel (24 bits) or B, G, R, A (32 bits).
struct BmpImage {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 24;  // 24 or 32
  std::vector<std::uint8_t> pixels;
};

// Pictures of more than 2^28 pixels (16384 x 16384; an A0 map scanned at 400 dpi has
// 250 million) are refused from their header, before any pixel is decoded: a file of a
// few kilobytes can claim an image of gigabytes, and at 3 bytes a pixel the decoded rows
// and the bitmap made from them already take 1.5 GB at this size.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

// Bytes of a stored row: width x bits rounded up to a multiple of 4 bytes.
int BmpRowBytes(int width, int bits_per_pixel);

// Decodes a bitmap file: 1, 4 and 8-bit palettes, 16-bit (5-5-5 or bit fields) and
// 24-bit images come out as 24 bits, 32-bit images (BI_RGB or bit fields) as 32 bits;
// core, info, V4 and V5 headers; bottom-up or top-down rows. Palette indices beyond the
// palette read as black. Throws base::Error 481 "Invalid picture: <reason>" for a file
// that is not a bitmap, is compressed (RLE, JPEG, PNG), inconsistent or truncated, or
// holds more than kMaxPicturePixels pixels.
BmpImage DecodeBmp(std::string_view bytes);

// A bitmap file with a 40-byte info header and bottom-up rows, of the image's depth.
// Throws base::Error 5 for an image whose size or pixel count does not hold together.
std::string EncodeBmp(const BmpImage& image);

// Reads a bitmap file into a new DIB section of the image's depth. Throws base::Error 53
// when the file cannot be opened and 481 as DecodeBmp; 7 ("Out of memory") when the
// bitmap cannot be created.
HBITMAP LoadBitmapFile(const std::string& path);

// The pixels of any bitmap as an image: 32-bit bitmaps as 32 bits, the others as 24.
// Throws base::Error 5 for an invalid handle.
BmpImage BitmapToImage(HBITMAP bitmap);

// The image as tight R, G, B rows, top row first (no padding, no fourth byte).
// Throws base::Error 5 when the pixels are fewer than the size says.
std::vector<std::uint8_t> ImageToRgb(const BmpImage& image);

// Writes the bitmap to `path` through a temporary file, so a failed save keeps the old
// file. Throws base::Error 5 for an invalid handle and the errors of WriteFileAtomic.
void SaveBitmapFile(const std::string& path, HBITMAP bitmap);

}  // namespace mdv::platform::gdi
