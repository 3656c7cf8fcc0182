#pragma once
// A document on a scripted host and an empty settings store, in a scratch folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/workspace/document.h"

namespace mdv::workspace::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-ws-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Golden(const std::string& name) {
  return ReadAll(std::string(MDV_TEST_DATA) + "/" + name);
}

struct WorkspaceEnv {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
};

}  // namespace mdv::workspace::testing
