#pragma once
// A private temporary folder for one test, removed with everything in it (read-only
// parts too), so tests running side by side never share a file name.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace mdv::test {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "mdv-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mdv::test
