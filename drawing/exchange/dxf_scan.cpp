
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "drawing/exchange/dxf_scan_p.h"

namespace mdv::drawing::dxf_scan {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond Unicode are no valid text.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

bool IsBinaryDxf(std::string_view bytes) {
  static constexpr std::string_view kSentinel("Binary DXF\r\n\x1a\0", 14);
  // The sentinel ends within the first 22 bytes ("AutoCAD Binary DXF" CR LF SUB NUL);
  // other makers put their own word in front.
  const std::size_t at = bytes.substr(0, 32).find(kSentinel);
  return at != std::string_view::npos;
}

void RefuseBinary(std::string_view bytes) {
  if (IsBinaryDxf(bytes)) {
    throw base::Error(kErrBadFormat, "Invalid file format: binary DXF files cannot be read");
  }
}

bool TextsAreUtf8(std::string_view bytes) {
  Scanner scan(bytes);
  std::int32_t code = 0;
  std::string_view value;
  try {
    while (scan.Next(code, value)) {
      if (code == 9 && value == "$ACADVER") {
        if (!scan.Next(code, value)) return false;
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        return value.substr(0, 6) >= "AC1021";
      }
      if (code == 0 && value == "ENDSEC") return false;
      if (code == 2 && (value == "CLASSES" || value == "TABLES" || value == "BLOCKS" ||
                        value == "ENTITIES" || value == "OBJECTS")) {
        return false;
      }
    }
  } catch (const base::Error&) {
    // A header that cannot be read names no version.
  }
  return false;
}

void AssignText(std::string& out, std::string_view bytes, bool utf8) {
  bool ascii = true;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii || (utf8 && ValidUtf8(bytes))) {
    out.assign(bytes);
  } else {
    out = base::Cp1252ToUtf8(bytes);
  }
}

std::string_view Scanner::Line() {
  if (p_ >= end_) throw base::Error(base::kErrInputPastEnd);
  const char* start = p_;
  const char* q = p_;
  while (q < end_ && *q != '\r' && *q != '\n') ++q;
  const std::string_view line(start, static_cast<std::size_t>(q - start));
  if (q < end_) {
    if (*q == '\r' && q + 1 < end_ && q[1] == '\n') ++q;
    ++q;
  }
  p_ = q;
  return line;
}

bool Scanner::Next(std::int32_t& code, std::string_view& value) {
  if (held_) {
    held_ = false;
    code = held_code_;
    value = held_value_;
    return true;
  }
  // Line ends and blanks after the last group are no group.
  const char* q = p_;
  while (q < end_ && (*q == '\r' || *q == '\n' || IsBlank(*q))) ++q;
  if (q >= end_) {
    p_ = end_;
    return false;
  }
  const std::string_view code_line = Line();
  value = Line();
  code = ReadCode(code_line);
  return true;
}

std::int32_t ReadCode(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t digits = i;
  std::int32_t n = 0;
  while (i < line.size() && IsDigit(line[i]) && i - digits < 9) {
    n = n * 10 + (line[i] - '0');
    ++i;
  }
  if (i > digits) {
    std::size_t j = i;
    while (j < line.size() && IsBlank(line[j])) ++j;
    if (j == line.size()) return n;
  }
  return base::CLng(base::Val(line));
}

bool FastNumber(std::string_view v, double* out) {
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  std::size_t start = i;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  if (i < v.size() && v[start] == '+') start = i;
  std::size_t mantissa = 0;
  while (i < v.size() && IsDigit(v[i])) ++i, ++mantissa;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && IsDigit(v[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < v.size() && (v[i] == 'E' || v[i] == 'e')) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < v.size() && IsDigit(v[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != v.size()) return false;
  // A "+" exponent sign is fine for from_chars; a leading "+" was stepped over.
  const char* first = v.data() + start;
  const char* last = v.data() + v.size();
  double d = 0;
  const auto r = std::from_chars(first, last, d, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last) return false;
  *out = d;
  return true;
}

double PlainRead(std::string_view v) {
  double d = 0;
  if (FastNumber(v, &d)) return d;
  return base::Val(v);
}

double DecimalRead(std::string_view v) {
  double d = 0;
  if (FastNumber(v, &d)) return d;
  try {
    if (v.find(',') == std::string_view::npos) return base::Val(v);
    std::string dotted(v);
    for (char& c : dotted) {
      if (c == ',') c = '.';
    }
    return base::Val(dotted);
  } catch (const base::Error&) {
    return 0;
  }
}

}  // namespace mdv::drawing::dxf_scan
