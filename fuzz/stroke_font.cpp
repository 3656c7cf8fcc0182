// Stroke-font files.
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "drawing/canvas/stroke_font.h"

// Parses the bytes in memory as a stroke font named "fuzz"; a library error is an accepted outcome
// for malformed input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    mdv::drawing::ParseStrokeFont(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "fuzz");
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
