// The pooled DXF loaders: LoadDXF and LoadDXF_small on the same bytes, then every
// accessor over what they kept. Faults reach the (headless) host's message box.
#include <cstdint>
#include <string>

#include "base/error.h"
#include "drawing/exchange/dxf_pooled.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".dxf");
  for (int pass = 0; pass < 2; ++pass) {
    mdv::drawing::cDXFPooled d;
    if (pass == 0) {
      d.LoadDXF(path);
    } else {
      d.LoadDXF_small(path);
      d.SetColors();
    }
    double e[4];
    d.GetextEstension(e[0], e[1], e[2], e[3]);
    for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
      for (const mdv::drawing::DxfVertex& v : d.Vertices(i)) (void)v;
    }
    d.xScale(1);
    d.yScale(1);
    try {
      d.Shift(1, 1);
    } catch (const mdv::base::Error&) {
      // the header's extents may be anything
    }
  }
  return 0;
}
