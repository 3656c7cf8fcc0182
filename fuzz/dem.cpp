// The USGS DEM reader, and the map of whatever it read.
#include <cstdint>
#include <string_view>

#include "platform/host_objects.h"
#include "terrain/generators/dem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mdv::terrain::cDEM dem;
  dem.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  mdv::platform::HeadlessPictureBox box(64, 48);
  box.ScaleMode(3);
  dem.CreateShade(0x204060, 0xF0E0D0);
  dem.ShowMap(box, 1, false);
  dem.ShowMap(box, 2, true);
  return 0;
}
