// The scene file's FRAME block reader, with the MESH blocks nested in it.
#include <cstdint>
#include <sstream>
#include <string>

#include "base/error.h"
#include "scene3d/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto frame = std::make_shared<mdv::scene3d::CD3DFrame>();
  try {
    frame->LoadFrameFromSceneFile(in);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
