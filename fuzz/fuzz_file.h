#pragma once
// The readers that take a file name read the fuzzer's bytes from a file of this
// process's own, rewritten for every input and removed at exit. The fuzzers that run
// program code get a host and settings of their own in a scratch folder.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scripted_host.h"
#include "platform/settings.h"

namespace mdv::fuzz {

inline std::string ProcessTempPath(const std::string& stem) {
  const char* dir = std::getenv("TMPDIR");
  return std::string((dir && *dir) ? dir : "/tmp") + "/mdv_fuzz_" + stem +
         std::to_string(::getpid());
}

inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* suffix) {
  struct Input {
    std::string path;
    ~Input() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  };
  static const Input input{ProcessTempPath("") + suffix};
  std::ofstream(input.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return input.path;
}

// Memory settings and a scripted host over a folder of the process's own (created, and
// removed at exit).
struct Environment {
  std::string folder;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{folder};
  platform::ScopedHost scoped{host};
  explicit Environment(const std::string& stem)
      : folder([&] {
          std::string f = ProcessTempPath(stem + "_");
          std::filesystem::create_directories(f);
          return f;
        }()) {}
  ~Environment() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
};

}  // namespace mdv::fuzz
