// PNG, JPEG and bitmap pictures, told apart by their first bytes.
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "drawing/canvas/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    mdv::drawing::DecodePicture(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
