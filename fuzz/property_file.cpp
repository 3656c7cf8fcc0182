// The property files of point lists and meshes.
#include <cstdint>

#include "base/error.h"
#include "fuzz/fuzz_file.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

// Reads one temporary file twice, as point-list properties and as mesh properties, each in its own
// try block so that an error in the first reader does not skip the second.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".prp");
  try {
    mdv::terrain::PointList list;
    list.ReadProperties(path);
  } catch (const mdv::base::Error&) {
  }
  try {
    mdv::terrain::TriangleMesh mesh;
    mesh.ReadProperties(path);
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
