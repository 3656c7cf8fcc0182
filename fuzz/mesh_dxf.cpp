// The mesh builder's 3DFACE reader.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz/fuzz_file.h"
#include "scene3d/mesh_builder.h"

// Writes the bytes to a temporary DXF file and loads it into a fresh mesh builder, accepting the
// library's errors as rejection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".dxf");
  mdv::scene3d::MeshBuilder builder;
  try {
    builder.LoadDXF(path);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
