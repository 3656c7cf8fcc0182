// Bitmap files through the raster layer's own reader.
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "platform/gdi/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    mdv::platform::gdi::DecodeBmp(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
