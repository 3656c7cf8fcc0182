#pragma once
// File-name helpers of the drawing library: existence test, temporary names, the
// name part of a path. Paths use "/"; a stored "\" is accepted as a separator.

#include <string>
#include <string_view>

namespace mdv::drawing {

// True when `path` names an existing plain file: folders, hidden files (a name
// starting with ".") and anything that cannot be examined give false, as does the
// empty path. Never throws.
bool PathExists(std::string_view path);

// The private per-user temporary folder of the host, ending with "/". Throws what
// the host throws when no private folder can be made.
std::string TempFolderPath();

// TempFolderPath followed by 8 random characters of
// "ABCDEFGHILMNOPQRSTUVZWXYHJ1234567890" (H twice, no K) and ".tmp". The file is not
// created.
std::string RandomTempFileName();

// The text after the last separator ("\" or "/") of `path`; the whole path when it
// holds none. Paths of any length.
std::string FileNameOfPath(std::string_view path);

}  // namespace mdv::drawing
