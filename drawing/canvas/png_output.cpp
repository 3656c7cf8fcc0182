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

// Turns the bitmap into packed RGB bytes, encodes them in memory and writes the file only once the
// encoding has succeeded.
void SavePagePng(platform::gdi::HBITMAP page, const std::string& path) {
  const platform::gdi::BmpImage image = platform::gdi::BitmapToImage(page);
  if (image.width <= 0 || image.height <= 0) {
    throw base::Error(base::kErrInvalidCall, "The page has no pixels");
  }
  const std::vector<std::uint8_t> rgb = platform::gdi::ImageToRgb(image);
  png_image png{};
  // libpng checks this version before it accepts the structure; the remaining fields start at
  // zero.
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  // A null buffer asks only for the size. The row stride of 0 tells libpng that the rows follow
  // each other without padding.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    std::string message = "PNG encoding failed: ";
    // The text lives inside the structure, so it is copied before the structure is released.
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
  // The second call has set size to the bytes really written, so that length is used rather than
  // the buffer's.
  base::WriteFileAtomic(path, std::string_view(bytes.data(), size));
}

}  // namespace mdv::drawing
