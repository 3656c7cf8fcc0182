#pragma once
// Windows-1252, the code page of the binary and text files. Strings are
// UTF-8 in memory and converted at the file boundary.

#include <string>
#include <string_view>

namespace mdv::base {

// UTF-8 to Windows-1252, one byte per character. Characters the code page lacks
// become '?', and so does every byte of malformed UTF-8 (stray continuation bytes,
// overlong forms, surrogates, truncated sequences). The five byte values the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are reached from U+0081,
// U+008D, U+008F, U+0090 and U+009D, so they survive a round trip.
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 to UTF-8. Every byte maps to one character; the five undefined bytes
// map to the control characters of the same number.
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace mdv::base
