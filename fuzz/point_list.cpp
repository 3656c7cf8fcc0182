// The point-list binary file.
#include <cstdint>

#include "base/error.h"
#include "fuzz/fuzz_file.h"
#include "terrain/model/point_list.h"

// Loads the bytes, by way of a temporary file, into a new point list, with the library's errors
// ending the run quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".pts");
  mdv::terrain::PointList list;
  try {
    list.LoadFromBinary(path);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
