#pragma once
// Small text steps shared by the scene-file readers and writers.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "base/numbers.h"

namespace mdv::scene3d {

inline std::string_view TrimView(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// One line without its CR LF or LF; false at the end of the stream.
inline bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A keyword's value without the one blank that separates it from the keyword, so that
// names and user texts read back as written (their own leading blanks kept).
inline std::string DropBlank(const std::string& value) {
  return !value.empty() && value[0] == ' ' ? value.substr(1) : value;
}

// The leading number of a value rounded to a whole number, halves to even; error 6
// beyond the Long range.
inline std::int32_t WholeNumber(std::string_view value) { return base::CLng(base::Val(value)); }

// One "keyword value" line, indented by `indent` blanks, ended with CR LF.
inline void WriteKeywordLine(std::ostream& out, std::int32_t indent, std::string_view keyword,
                             std::string_view value) {
  out << std::string(static_cast<std::size_t>(indent < 0 ? 0 : indent), ' ') << keyword << value
      << "\r\n";
}

}  // namespace mdv::scene3d
