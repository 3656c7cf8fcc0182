#pragma once
// Where the program's own files are: the data folder stands for the installation
// folder, so the language files, help files and styles are its lang/, help/ and
// styles/ sub-folders.

#include <string>

namespace mdv::program {

// The data folder (drawing::DataFolder) unless a test set another; "/"-separated,
// without a trailing "/". Empty when none is found.
std::string InstallFolder();
// For tests: makes `folder` the installation folder ("" goes back to the data folder).
void SetInstallFolder(std::string folder);

// The entry of `folder` whose name equals `name` without regard to case (the exact
// spelling first); `folder` + "/" + `name` when there is none, so a later test for the
// file simply finds nothing.
std::string FindEntryNoCase(const std::string& folder, const std::string& name);

// The program's title, as captions and message boxes show it.
inline constexpr const char* kProgramTitle = "Mendrova";

}  // namespace mdv::program

namespace mdv::program {
// The application key of the program's settings.
inline constexpr const char* kAppKey = "Quorvex Mendrova";
}  // namespace mdv::program
