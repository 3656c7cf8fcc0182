// The language file (string table): loaded from a language folder of its own, then
// looked up.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "fuzz/fuzz_file.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

// Installs the bytes as the EN language file in a private install folder, then loads it once for
// each of two text columns and looks up a spread of numbers, including zero and a negative one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mdv::fuzz::Environment env{"lang"};
  // Runs once, after env, whose folder it needs; later inputs only replace the file.
  static const bool language_folder = [] {
    std::filesystem::create_directories(env.folder + "/lang");
    mdv::program::SetInstallFolder(env.folder);
    return true;
  }();
  (void)language_folder;
  mdv::base::WriteFileAtomic(env.folder + "/lang/fuzz_EN.csv",
                             std::string_view(reinterpret_cast<const char*>(data), size));
  env.host.ClearCalls();
  for (const int column : {1, 2}) {
    if (!mdv::program::LoadLanguageFile("EN", column, "fuzz")) continue;
    for (const std::int32_t n : {0, 1, 100, 10257, 10698, -1}) mdv::program::GetLangString(n);
  }
  return 0;
}
