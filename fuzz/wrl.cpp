// The VRML input of the triangulator.
#include <cstdint>

#include "base/error.h"
#include "fuzz/fuzz_file.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/triangle_mesh.h"

// Passes the bytes, as a temporary WRL file, to a new triangulator's loader; a library error just
// ends the run for that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".wrl");
  mdv::terrain::Triangulator triangulator;
  try {
    triangulator.LoadFromWRL(path);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
