
/*
 * Turns the raw bytes of a DXF drawing into groups, numbers and UTF-8 text. Scanner walks the
 * buffer two lines at a time, a code and its value, and hands out views into that buffer, which
 * must outlive them. TextCodec::ForFile runs its own Scanner over the header to learn the version
 * and code page; Assign then decodes each value accordingly and resolves \U+ escapes last. The
 * number readers try a strict, quick grammar first and leave whatever it refuses to base::Val.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/words.h"
#include "drawing/exchange/dxf_scan_p.h"

namespace mdv::drawing::dxf_scan {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Judges the text as a whole: one bad sequence makes it all invalid, and Assign then reads the
// entire value as Windows-1252.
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
    // Must come before the loop below, which would otherwise read past the end of a sequence cut
    // short.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC, the
      // euro sign.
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

// Windows-1252 to UTF-8, the five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) as U+FFFD: base's conversion keeps them as control characters
// for its own files' round trip, which a drawing's text has no use for.
std::string FromWindows1252(std::string_view bytes) {
  std::string out = base::Cp1252ToUtf8(bytes);
  // U+0080 to U+00BF are all written with the lead byte C2, and C2 is never a continuation byte,
  // so each hit starts a character. Text without one is returned without a second copy.
  std::size_t at = out.find('\xC2');
  if (at == std::string::npos) return out;
  std::string clean;
  clean.reserve(out.size() + 8);
  std::size_t from = 0;
  for (; at != std::string::npos && at + 1 < out.size(); at = out.find('\xC2', at + 1)) {
    const auto c = static_cast<unsigned char>(out[at + 1]);
    if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D) continue;
    clean.append(out, from, at - from);
    clean += "\xEF\xBF\xBD";
    from = at + 2;
  }
  clean.append(out, from, std::string::npos);
  return clean;
}

}  // namespace

bool IsBinaryDxf(std::string_view bytes) {
  // The length is given because the literal contains a NUL: ten letters and blank, CR, LF, SUB and
  // NUL make 14.
  static constexpr std::string_view kSentinel("Binary DXF\r\n\x1a\0", 14);
  // The sentinel ends within the first 22 bytes ("AutoCAD Binary DXF" CR LF SUB NUL);
  // other makers put their own word in front.
  const std::size_t at = bytes.substr(0, 32).find(kSentinel);
  return at != std::string_view::npos;
}

void RefuseBinary(std::string_view bytes) {
  if (IsBinaryDxf(bytes)) {
    throw base::Error(kErrBadFormat,
                      base::Say(base::Word::kInvalidFileFormat) + ": " + base::Say(base::Word::kBinaryDxf));
  }
}

namespace {

bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Expects digits already checked by IsHex. Setting bit 0x20 folds capitals to small letters:
// "00E9" runs through 0, 0, 14 and 233.
std::uint32_t Hex4(std::string_view s) {
  std::uint32_t v = 0;
  for (const char c : s) v = v * 16 + static_cast<std::uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  return v;
}

// Does not check for surrogates; the caller filters them out. U+00E9 becomes C3 A9.
void PutUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Folds ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

}  // namespace

void DecodeUnicodeEscapes(std::string& text) {
  std::size_t at = text.find("\\U+");
  if (at == std::string::npos) return;
  std::string out(text, 0, at);
  // This views the text being decoded, so the result is built in a separate string and moved in at
  // the end. Decoded characters are not scanned again: an escaped backslash cannot begin a new
  // escape.
  const std::string_view s = text;
  auto escape = [&](std::size_t i, std::uint32_t& cp) {
    if (s.substr(i, 3) != "\\U+" || i + 7 > s.size()) return false;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
      if (!IsHex(s[k])) return false;
    }
    cp = Hex4(s.substr(i + 3, 4));
    return true;
  };
  std::size_t i = at;
  while (i < s.size()) {
    std::uint32_t cp = 0;
    if (!escape(i, cp)) {
      out += s[i++];
      continue;
    }
    std::uint32_t low = 0;
    // Characters beyond U+FFFF come as two escapes: \U+D83D\U+DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The first escape has matched, so i + 7 is at most the text's size and the
    // substr inside cannot throw.
    if (cp >= 0xD800 && cp <= 0xDBFF && escape(i + 7, low) && low >= 0xDC00 && low <= 0xDFFF) {
      PutUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
      i += 14;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone half of a pair is no character: the escape stays as written.
      out.append(s.substr(i, 7));
      i += 7;
    } else {
      PutUtf8(out, cp);
      i += 7;
    }
  }
  text = std::move(out);
}

// Maps the drawing's code page name to an iconv charset: "ansi_1251 " gives "CP1251", "DOS850"
// gives "CP850". An empty result stands for Windows-1252 and also for a name that is not
// recognised.
std::string CodePageCharset(std::string_view dwg_code_page) {
  std::string name = Upper(dwg_code_page);
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  while (!name.empty() && IsBlank(name.front())) name.erase(0, 1);
  // Admitting one to four digits and nothing else keeps other header text out of the charset name.
  auto digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 4 &&
           std::all_of(d.begin(), d.end(), [](char c) { return IsDigit(c); });
  };
  std::string charset;
  if (name.rfind("ANSI_", 0) == 0 && digits(std::string_view(name).substr(5))) {
    const std::string number = name.substr(5);
    charset = number == "936" ? "GBK" : number == "1361" ? "JOHAB" : "CP" + number;
  } else if (name.rfind("DOS", 0) == 0 && digits(std::string_view(name).substr(3))) {
    charset = "CP" + name.substr(3);
  } else if (name.rfind("ISO8859-", 0) == 0 && digits(std::string_view(name).substr(8))) {
    charset = "ISO-8859-" + name.substr(8);
  } else if (name == "MACINTOSH" || name == "MAC-ROMAN") {
    charset = "MACINTOSH";
  } else if (name == "BIG5" || name == "JOHAB") {
    charset = name;
  } else if (name == "KSC5601") {
    charset = "CP949";
  } else if (name == "GB2312") {
    charset = "GBK";  // its superset, as writers fill it
  }
  // Windows-1252 needs no iconv handle, as FromWindows1252 converts it.
  if (charset == "CP1252") charset.clear();
  if (charset.empty()) return charset;
  // Only a code page the C library converts is one.
  const iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  iconv_close(cd);
  return charset;
}

std::shared_ptr<const TextCodec> TextCodec::ForFile(std::string_view bytes) {
  Scanner scan(bytes);
  std::int32_t code = 0;
  std::string_view value;
  bool utf8 = false;
  std::string charset;
  try {
    while (scan.Next(code, value)) {
      if (code == 9 && (value == "$ACADVER" || value == "$DWGCODEPAGE")) {
        // Noted now because the next read overwrites value with the variable's content.
        const bool version = value == "$ACADVER";
        if (!scan.Next(code, value)) break;
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        if (version) {
          // Compared as text, which works because the version names have equal length: "AC1015"
          // sorts below "AC1021", "AC1032" above it.
          utf8 = value.substr(0, 6) >= "AC1021";
        } else {
          charset = CodePageCharset(value);
        }
        continue;
      }
      // The first section's end or the start of a later section stops the search, so the drawing's
      // body is not scanned for these variables.
      if (code == 0 && value == "ENDSEC") break;
      if (code == 2 && (value == "CLASSES" || value == "TABLES" || value == "BLOCKS" ||
                        value == "ENTITIES" || value == "OBJECTS")) {
        break;
      }
    }
  } catch (const base::Error&) {
    // A header that cannot be read names no version and no code page.
  }
  // What was read before a break or an error still counts, so a known version survives a damaged
  // line after it.
  return std::make_shared<const TextCodec>(utf8, std::move(charset));
}

// Opens the handle that the destructor closes. If opening fails the charset is dropped, and
// FromCodePage treats the missing handle as Windows-1252.
TextCodec::TextCodec(bool utf8, std::string charset) : utf8_(utf8), charset_(std::move(charset)) {
  if (charset_.empty()) return;
  const iconv_t cd = iconv_open("UTF-8", charset_.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    charset_.clear();
  } else {
    iconv_ = cd;
  }
}

TextCodec::~TextCodec() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
}

// The iconv handle carries conversion state, so despite const, two threads must not convert
// through one codec at the same time. The bytes must not lie in out, which is cleared before they
// are read.
void TextCodec::FromCodePage(std::string& out, std::string_view bytes) const {
  if (iconv_ == nullptr) {
    out = FromWindows1252(bytes);
    return;
  }
  const auto cd = static_cast<iconv_t>(iconv_);
  // Resets the handle, so that nothing left from the previous value affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  char buffer[256];
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it only reads
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* o = buffer;
    std::size_t o_left = sizeof buffer;
    const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    // E2BIG only means the 256-byte buffer is full: the part converted so far is already appended
    // and the loop goes on. On other errors one input byte is replaced and skipped, which also
    // guarantees progress.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte the code page does not define, or a sequence cut short.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buffer;
  std::size_t o_left = sizeof buffer;
  // A call without input flushes what a converter still holds, such as a letter kept back in case
  // a combining mark follows.
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buffer, static_cast<std::size_t>(o - buffer));
}

void TextCodec::Assign(std::string& out, std::string_view bytes) const {
  bool ascii = true;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii || (utf8_ && ValidUtf8(bytes))) {
    out.assign(bytes);
  } else if (utf8_) {
    // Bytes above ASCII that are not valid UTF-8 in a UTF-8 drawing, such as a lone E9, are read
    // as Windows-1252, whatever code page the header names.
    out = FromWindows1252(bytes);
  } else {
    FromCodePage(out, bytes);
  }
  // Escapes are resolved after the conversion, because in code pages such as GBK or Big5 a
  // backslash byte can be the second half of a character.
  if (out.find('\\') != std::string::npos) DecodeUnicodeEscapes(out);
}

std::string_view Scanner::Line() {
  // Keeps the end of input apart from an empty line, which is returned as an empty view.
  if (p_ >= end_) throw base::Error(base::kErrInputPastEnd);
  const char* start = p_;
  const char* q = p_;
  while (q < end_ && *q != '\r' && *q != '\n') ++q;
  const std::string_view line(start, static_cast<std::size_t>(q - start));
  if (q < end_) {
    // CR LF counts as one line end; a lone CR or a lone LF ends a line too.
    if (*q == '\r' && q + 1 < end_ && q[1] == '\n') ++q;
    ++q;
  }
  p_ = q;
  return line;
}

bool Scanner::Next(std::int32_t& code, std::string_view& value) {
  // A group that was put back is delivered first, without moving the read position.
  if (held_) {
    held_ = false;
    code = held_code_;
    value = held_value_;
    return true;
  }
  // Line ends and blanks after the last group are no group.
  const char* q = p_;
  while (q < end_ && (*q == '\r' || *q == '\n' || IsBlank(*q))) ++q;
  // The look ahead moves p_ only when nothing but blanks and line ends remain. Otherwise reading
  // resumes at p_, as an empty line may be part of a group.
  if (q >= end_) {
    p_ = end_;
    return false;
  }
  group_ = p_;
  const std::string_view code_line = Line();
  value = Line();
  if (WholeCode(code_line, code)) return true;
  // Marked before the read, which may fail: the file is out of step from here.
  if (bad_code_ == nullptr) bad_code_ = code_line.data();
  code = ReadCode(code_line);
  return true;
}

// Counts from the start of the buffer on each call; for several positions in rising order, one
// LineCounter avoids the repeated work.
std::int64_t LineNumber(std::string_view bytes, const char* at) { return LineCounter(bytes).At(at); }

// Resumes where the previous call stopped, so positions must rise; an earlier one gets the line
// already reached. A CR followed by LF is skipped and its LF counted, so the pair adds one.
std::int64_t LineCounter::At(const char* at) {
  const char* const to = std::min(at, end_);
  for (; from_ < to; ++from_) {
    if (*from_ == '\n' || (*from_ == '\r' && (from_ + 1 >= end_ || from_[1] != '\n'))) ++line_;
  }
  return line_;
}

std::int32_t ReadCode(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t digits = i;
  std::int32_t n = 0;
  // Nine digits at most, 999999999, always fit in 32 bits. Longer numbers, signs and anything else
  // go to base::Val below.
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

// Accepts a line that is wholly one integer, with an optional sign and blanks around it. On false,
// code is left unchanged.
bool WholeCode(std::string_view line, std::int32_t& code) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool negative = i < line.size() && line[i] == '-';
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
  const std::size_t first = i;
  std::int64_t n = 0;
  while (i < line.size() && IsDigit(line[i])) {
    n = n * 10 + (line[i] - '0');
    // Stopping here keeps n from overflowing on long digit runs. 2147483648 itself passes, since
    // with a minus sign it is the lowest 32-bit value; without one the later check refuses it.
    if (n > std::int64_t{1} << 31) return false;
    ++i;
  }
  if (i == first) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i != line.size()) return false;
  if (negative) n = -n;
  if (n > std::numeric_limits<std::int32_t>::max()) return false;
  code = static_cast<std::int32_t>(n);
  return true;
}

// Succeeds only if the whole text after leading spaces is a number; otherwise out is unchanged and
// the caller falls back to a slower reading.
bool FastNumber(std::string_view v, double* out) {
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  std::size_t start = i;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  // from_chars does not accept a leading "+", so the start moves past it, while a "-" stays part
  // of the number.
  if (i < v.size() && v[start] == '+') start = i;
  std::size_t mantissa = 0;
  while (i < v.size() && IsDigit(v[i])) ++i, ++mantissa;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && IsDigit(v[i])) ++i, ++mantissa;
  }
  // Digits on either side of the point will do: "5." and ".5" pass, "." and "-" do not.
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
  // A number out of range for a double is refused here as well.
  if (r.ec != std::errc() || r.ptr != last) return false;
  *out = d;
  return true;
}

// Leaves commas alone and lets the errors of base::Val reach the caller, unlike DecimalRead.
double PlainRead(std::string_view v) {
  double d = 0;
  if (FastNumber(v, &d)) return d;
  return base::Val(v);
}

// Takes a comma as the decimal point, so "12,5" fails the quick path and is then read as 12.5. An
// error from base::Val gives 0.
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
