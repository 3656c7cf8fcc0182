// The language file (string table): loaded from a language folder of its own, then
// looked up.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/atomic_file.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace {

struct Environment {
  std::string folder;
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings{store};
  mdv::platform::ScriptedHost host{folder};
  mdv::platform::ScopedHost scoped{host};
  explicit Environment(std::string f) : folder(std::move(f)) {
    std::filesystem::create_directories(folder + "/lang");
    mdv::program::SetInstallFolder(folder);
  }
  ~Environment() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Environment env{[] {
    const char* dir = std::getenv("TMPDIR");
    std::string f = (dir && *dir) ? dir : "/tmp";
    return f + "/mdv_fuzz_lang_" + std::to_string(::getpid());
  }()};
  mdv::base::WriteFileAtomic(env.folder + "/lang/fuzz_EN.csv",
                             std::string_view(reinterpret_cast<const char*>(data), size));
  env.host.ClearCalls();
  for (const int column : {1, 2}) {
    if (!mdv::program::LoadLanguageFile("EN", column, "fuzz")) continue;
    for (const std::int32_t n : {0, 1, 100, 10257, 10698, -1}) mdv::program::GetLangString(n);
  }
  return 0;
}
