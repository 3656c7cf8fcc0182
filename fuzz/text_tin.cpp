// The text TIN loader into a mesh builder.
#include <cstdint>
#include <sstream>
#include <string>

#include "base/error.h"
#include "scene3d/engine/land.h"
#include "scene3d/mesh_builder.h"

// Streams the bytes from memory through a land loader that fills a mesh builder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  mdv::scene3d::MeshBuilder builder;
  // The loader is constructed on the builder, so the builder is declared first and outlives it.
  mdv::scene3d::cLand land(builder);
  try {
    land.LoadLandFromStream(in);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
