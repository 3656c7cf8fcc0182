// Variants, property entries and table descriptors read from junk, as the binary
// readers read them. Errors are the expected way to fail.
#include <cstdint>
#include <string>

#include "base/binary_io.h"
#include "base/error.h"
#include "base/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 3; ++mode) {
    mdv::base::BinaryReader r(bytes);
    r.SetZeroFillPastEnd(mode == 2);
    try {
      while (!r.AtEnd()) {
        if (mode == 1) {
          std::string key;
          mdv::base::Variant value;
          r.PropertyEntry(key, value);
        } else if (mode == 2) {
          r.CheckCount(r.TableDescriptor().count, 4);
        } else {
          r.VariantValue();
        }
      }
    } catch (const mdv::base::Error&) {
    }
  }
  return 0;
}
