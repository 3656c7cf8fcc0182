#pragma once
// UTF-8 from code points: texts reach files and fonts as UTF-8 whatever they came as.

#include <string>
#include <string_view>

namespace mdv::base {

// Code points outside Unicode or lone surrogates become U+FFFD.
std::string EncodeUtf8(std::u32string_view s);

// UTF-16 units to UTF-8, surrogate pairs joined.
std::string EncodeUtf8(std::u16string_view s);

}  // namespace mdv::base
