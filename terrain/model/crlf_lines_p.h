#pragma once
// Private to the terrain library: the lines of the text files it writes.

#include <string>
#include <string_view>

namespace mdv::terrain {

// Appends text as one line, ended by CR LF as the files have it.
inline void AppendCrLfLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace mdv::terrain
