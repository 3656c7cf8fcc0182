#include "drawing/canvas/file_names.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "drawing/canvas/random_p.h"
#include "platform/host.h"

namespace mdv::drawing {

bool PathExists(std::string_view path) {
  if (path.empty()) return false;
  try {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    const std::filesystem::path p(native);
    const std::string name = p.filename().string();
    if (name.empty() || name.front() == '.') return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && !ec;
  } catch (...) {
    // The test ignores every failure (allocation included) and answers false.
    return false;
  }
}

std::string TempFolderPath() { return platform::Host().TempFolder(); }

std::string RandomTempFileName() {
  static constexpr char kAlphabet[] = "ABCDEFGHILMNOPQRSTUVZWXYHJ1234567890";
  std::string name = TempFolderPath();
  for (int i = 0; i < 8; ++i) {
    const double r = detail::NextRandomSingle();
    const int position = static_cast<int>(std::floor(r * 36 + 1));  // 1..36
    name += kAlphabet[std::clamp(position, 1, 36) - 1];
  }
  name += ".tmp";
  return name;
}

std::string FileNameOfPath(std::string_view path) {
  // No byte-wide position that fails beyond character 255: paths
  // here can be longer, so any position is accepted.
  const size_t sep = path.find_last_of("\\/");
  if (sep == std::string_view::npos) return std::string(path);
  return std::string(path.substr(sep + 1));
}

}  // namespace mdv::drawing
