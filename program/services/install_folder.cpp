/*
 * Resolves the installation folder and finds folder entries whatever the case of their names. A
 * non-empty override, held in a function-local static, wins over the data folder.
 */
#include "program/services/install_folder.h"

#include <filesystem>
#include <system_error>

#include "base/text_case.h"
#include "drawing/canvas/data_folder.h"

namespace mdv::program {

namespace {
std::string& Override() {
  static std::string folder;
  return folder;
}
}  // namespace

std::string InstallFolder() {
  if (!Override().empty()) return Override();
  std::string folder = drawing::DataFolder().generic_string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void SetInstallFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Override() = std::move(folder);
}

std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
  const std::string exact = folder + "/" + name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  // An unreadable or missing folder simply has no entries.
  std::filesystem::directory_iterator it(folder, ec), end;
  // Advancing with ec ends the loop on a read error, where ++ would throw.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // Directory order is unspecified, so of two names differing only in case either may be
    // returned.
    if (base::EqualsNoCase(entry, name)) return folder + "/" + entry;
  }
  return exact;
}

}  // namespace mdv::program
