// The user's import formats (MVimport.flt): the formats read before any damage, written
// and read again, give the same formats.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/commands/import_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mdv::commands::ImportFormat;
  std::string problem;
  const std::vector<ImportFormat> formats = mdv::commands::ParseImportFormats(
      std::string_view(reinterpret_cast<const char*>(data), size), &problem);
  std::string again;
  if (mdv::commands::ParseImportFormats(mdv::commands::ImportFormatsBytes(formats), &again) != formats ||
      !again.empty()) {
    __builtin_trap();
  }
  return 0;
}
