#pragma once
// File tests and the temporary folder.

#include <string>

namespace mdv::program {

// True when `path` names a regular file (links followed); false for an empty path, a
// folder, a missing file or a path that cannot be read. A stored "\" path is tried
// with "/" too.
bool FileFound(const std::string& path);
// The private temporary folder of the host, ending in "/".
std::string TempFolder();

}  // namespace mdv::program
