// The DXF reader: the layer table, the extents of the entities and a walk over every
// group.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "drawing/exchange/dxf.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".dxf");
  mdv::drawing::DXF dxf;
  try {
    dxf.OpenForInput(path);
    dxf.dxRetreiveLayers();
    dxf.GetLayers();
    dxf.OpenForInput(path);
    double e[6];
    dxf.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    dxf.OpenForInput(path);
    std::int32_t code = 0;
    std::string value;
    while (!dxf.dxEOF()) {
      try {
        dxf.dxRead(code, value);
      } catch (const mdv::base::Error&) {
        // a bad group code: both lines are consumed, the walk goes on
      }
    }
  } catch (const mdv::base::Error&) {
  }
  dxf.CloseFile();
  return 0;
}
