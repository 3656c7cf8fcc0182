// PNG output of printed pages through libpng's simplified writer.

#include "drawing/canvas/png_output.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/gdi/bmp.h"

namespace mdv::drawing {

namespace {

// The image as tight R, G, B rows: bitmap rows are padded to 4 bytes and hold B, G, R
// (and a fourth byte at 32 bits, which a page does not use).
std::vector<std::uint8_t> TightRgb(const platform::gdi::BmpImage& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t in_pixel = image.bits_per_pixel == 32 ? 4 : 3;
  const std::size_t in_row = static_cast<std::size_t>(
      platform::gdi::BmpRowBytes(image.width, image.bits_per_pixel));
  if (image.pixels.size() < in_row * height) {
    throw base::Error(base::kErrInvalidCall, "The page has fewer pixels than its size");
  }
  std::vector<std::uint8_t> rgb(width * height * 3);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = image.pixels.data() + y * in_row;
    std::uint8_t* out = rgb.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x, in += in_pixel, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return rgb;
}

}  // namespace

void SavePagePng(platform::gdi::HBITMAP page, const std::string& path) {
  const platform::gdi::BmpImage image = platform::gdi::BitmapToImage(page);
  if (image.width <= 0 || image.height <= 0) {
    throw base::Error(base::kErrInvalidCall, "The page has no pixels");
  }
  const std::vector<std::uint8_t> rgb = TightRgb(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    std::string message = "PNG encoding failed: ";
    message += png.message;
    png_image_free(&png);
    throw base::Error(base::kErrInvalidCall, message);
  }
  std::vector<char> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    std::string message = "PNG encoding failed: ";
    message += png.message;
    png_image_free(&png);
    throw base::Error(base::kErrInvalidCall, message);
  }
  base::WriteFileAtomic(path, std::string_view(bytes.data(), size));
}

}  // namespace mdv::drawing
