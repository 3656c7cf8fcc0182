#include "base/text_case.h"

#include <cstddef>

namespace mdv::base {

namespace {

// The folded byte at position i. Every fold maps a UTF-8 sequence to one of the same
// length, so texts can be folded and compared byte by byte: the lead byte 0xC3 keeps
// the Latin-1 letters (À..Þ -> à..þ, second byte + 0x20), 0xC5 holds Œ, Š, Ž (second
// byte + 1) and Ÿ (C5 B8 -> C3 BF, ÿ). 0xC3 and 0xC5 are never continuation bytes, so
// looking one byte back is safe in valid UTF-8 and harmless in invalid text.
unsigned char FoldAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
  if (c == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xB8) {
    return 0xC3;
  }
  if (i == 0) return c;
  const auto lead = static_cast<unsigned char>(s[i - 1]);
  if (lead == 0xC3 && c >= 0x80 && c <= 0x9E && c != 0x97)
    return static_cast<unsigned char>(c + 0x20);
  if (lead == 0xC5) {
    if (c == 0x92 || c == 0xA0 || c == 0xBD) return static_cast<unsigned char>(c + 1);
    if (c == 0xB8) return 0xBF;
  }
  return c;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(FoldAt(text, i));
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAt(a, i) != FoldAt(b, i)) return false;
  }
  return true;
}

int CompareNoCase(std::string_view a, std::string_view b) noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAt(a, i);
    const unsigned char y = FoldAt(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace mdv::base
