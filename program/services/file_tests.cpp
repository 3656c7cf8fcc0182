/*
 * Looks for regular files through the file system's non-throwing calls and passes on the host's
 * temporary folder, with no state kept between calls.
 */
#include "program/services/file_tests.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/host.h"

namespace mdv::program {

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && !ec;
}

}  // namespace

bool FileFound(const std::string& path) {
  if (path.empty()) return false;
  if (IsFile(path)) return true;
  // Without a backslash the second spelling would equal the first.
  if (path.find('\\') == std::string::npos) return false;
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return IsFile(slashed);
}

std::string TempFolder() { return platform::Host().TempFolder(); }

}  // namespace mdv::program
