/*
 * Looks for the data folder first in the environment and then at two places relative to the
 * running executable, answering a failed search with an empty path.
 */
#include "drawing/canvas/data_folder.h"

#include <cstdlib>
#include <system_error>

namespace mdv::drawing {

namespace {

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

bool IsFolder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::filesystem::path DataFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("MDV_DATA_DIR"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  const std::filesystem::path exe_dir = ExecutableFolder();
  if (exe_dir.empty()) return {};
  for (const char* relative : {"../data", "../share/mendrova"}) {
    // From /opt/app/bin, "../data" becomes /opt/app/data; the normalising is purely textual.
    std::filesystem::path candidate = (exe_dir / relative).lexically_normal();
    if (IsFolder(candidate)) return candidate;
  }
  return {};
}

}  // namespace mdv::drawing
