// The settings file: read, listed and written back by a store of its own folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder own{[] {
    const char* dir = std::getenv("TMPDIR");
    std::string f = (dir && *dir) ? dir : "/tmp";
    f += "/mdv_fuzz_settings_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(f);
    return f;
  }()};
  const std::string& folder = own.path;
  mdv::platform::FileSettingsStore store(folder);
  const std::string file = store.FilePath("fuzz");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  store.Get("fuzz", "Main", "Key", "");
  store.GetAllSettings("fuzz", "Main");
  store.Save("fuzz", "Main", "Key", "value");
  store.GetAllSettings("fuzz", "Main");
  // A damaged file is kept beside; those copies must not pile up.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().string() != file) std::filesystem::remove(entry.path());
  }
  return 0;
}
