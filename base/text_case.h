#pragma once
// Case folding for names and keys compared without regard to
// case (collection keys, property-bag keys, member names of late binding).
//
// Folds ASCII A-Z and the upper-case letters of Windows-1252 beyond ASCII (the
// Latin-1 letters U+00C0..U+00DE except the multiplication sign, plus Š, Œ, Ž and
// Ÿ) to lower case in UTF-8 text. Every other byte is kept, so invalid UTF-8 passes
// through unchanged. Folding never changes the length in bytes.

#include <string>
#include <string_view>

namespace mdv::base {

std::string FoldCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
// -1, 0 or 1: the byte order of the folded texts (no allocation).
int CompareNoCase(std::string_view a, std::string_view b) noexcept;

}  // namespace mdv::base
