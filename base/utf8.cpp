/*
 * Encodes UTF-32 and UTF-16 text as UTF-8, with both overloads passing one code point at a time to
 * a shared encoder that also replaces invalid ones.
 */
#include "base/utf8.h"

namespace mdv::base {

namespace {

void Append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes the bytes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  // A lower bound, exact for ASCII; longer sequences make the string grow.
  out.reserve(s.size());
  for (char32_t c : s) Append(out, c);
  return out;
}

std::string EncodeUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    // A surrogate without its partner arrives here unchanged, and Append turns it into U+FFFD.
    Append(out, c);
  }
  return out;
}

}  // namespace mdv::base
