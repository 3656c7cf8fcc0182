#pragma once
// Where the program's read-only data (stroke fonts, tables) lives.

#include <filesystem>

namespace mdv::drawing {

// The data folder, first match wins:
//   1. the folder named by the environment variable MDV_DATA_DIR (taken as given, even
//      when it does not exist, so a wrong setting shows up as a missing file);
//   2. <executable folder>/../data        (the build tree: data/ copied beside the
//                                          program and test folders);
//   3. <executable folder>/../share/mendrova (an installed program).
// Empty when none of them exists.
std::filesystem::path DataFolder();

}  // namespace mdv::drawing
