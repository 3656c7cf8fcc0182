#pragma once
// The DXF group scanner shared by the readers: walks a file's bytes one group (a code
// line and a value line) at a time without copying, and the two number reads of the
// pooled loaders. Private to the drawing library.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mdv::drawing::dxf_scan {

// Error 321, "Invalid file format": what a binary DXF gets.
inline constexpr int kErrBadFormat = 321;
// Errors 52 and 54 of the reader and writer: no file open, or one open the other way.
inline constexpr int kErrBadFile = 52;
inline constexpr int kErrBadFileMode = 54;

// True when `bytes` start with the binary DXF sentinel ("...Binary DXF" CR LF SUB NUL).
bool IsBinaryDxf(std::string_view bytes);

// Throws Error 321 for a binary DXF; the description names the reason.
void RefuseBinary(std::string_view bytes);

// How the texts of one file are read into UTF-8. Files of version AC1021 and later
// hold UTF-8; older ones hold the code page their header declares ($DWGCODEPAGE:
// ANSI_1250, DOS850, ISO8859-2 ...), converted by the C library's iconv; Windows-1252
// when none is declared, the name is unknown or the text is no valid UTF-8 of a UTF-8
// file. A byte the code page does not define becomes U+FFFD. In every version a
// "\U+XXXX" escape (four hexadecimal digits; two for a surrogate pair) becomes its
// character.
class TextCodec {
 public:
  // The rule of the file: only its HEADER section is looked at.
  static std::shared_ptr<const TextCodec> ForFile(std::string_view bytes);
  // utf8: the file's texts are UTF-8; charset: iconv's name of its code page, empty
  // for Windows-1252.
  TextCodec(bool utf8, std::string charset);
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  bool Utf8() const { return utf8_; }
  const std::string& Charset() const { return charset_; }

  // Whether `bytes` need Assign at all: some byte beyond ASCII or a backslash.
  static bool NeedsDecoding(std::string_view bytes) {
    for (const char c : bytes) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return true;
    }
    return false;
  }
  // `bytes` as UTF-8 into `out`, reusing its room.
  void Assign(std::string& out, std::string_view bytes) const;

 private:
  void FromCodePage(std::string& out, std::string_view bytes) const;

  bool utf8_;
  std::string charset_;
  void* iconv_ = nullptr;  // iconv_t of charset_, opened once
};

// The iconv name of a $DWGCODEPAGE value; empty for Windows-1252 and for names not
// known.
std::string CodePageCharset(std::string_view dwg_code_page);

// "\U+XXXX" escapes of a UTF-8 text replaced by their characters.
void DecodeUnicodeEscapes(std::string& text);

class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return !held_ && p_ >= end_; }
  std::size_t Offset(const char* base) const { return static_cast<std::size_t>(p_ - base); }
  // Where the first code line that is no group code starts (no whole number: a file
  // out of step, a line missing or a line break inside a value), or null.
  const char* FirstBadCode() const { return bad_code_; }
  // The start of the code line of the group read last.
  const char* GroupStart() const { return group_; }

  // One line: CR LF, LF and CR each end it. Error 62 at the end of the data.
  std::string_view Line();

  // The next group, its code read as the pooled loaders read it (a whole number,
  // ties to even, blanks before it skipped, 0 when the line does not start with a
  // number; Error 6 when it does not fit). False at the end of the data, also when
  // only line ends are left. Error 62 when the data ends after the code line.
  // A group held by Hold comes first.
  bool Next(std::int32_t& code, std::string_view& value);

  // Gives a group back, so the next Next returns it again (a loader that read one
  // group too far: the entity after a POLYLINE header without vertices).
  void Hold(std::int32_t code, std::string_view value) {
    held_ = true;
    held_code_ = code;
    held_value_ = value;
  }

 private:
  const char* p_;
  const char* end_;
  const char* bad_code_ = nullptr;
  const char* group_ = nullptr;
  bool held_ = false;
  std::int32_t held_code_ = 0;
  std::string_view held_value_;
};

// The code line as a number: see Scanner::Next.
std::int32_t ReadCode(std::string_view line);
// Whether the code line is a group code: a whole number of 32 bits, a sign and blanks
// around it allowed ("2O" with a letter for a digit, "2.5" and "1E3" are none); `code`
// takes it.
bool WholeCode(std::string_view line, std::int32_t& code);

// The 1-based number of the line of `bytes` that holds `at` (line ends as the scanner
// reads them).
std::int64_t LineNumber(std::string_view bytes, const char* at);

// LineNumber for places asked in file order: each counts on from the one before, so the
// many places of one file take one pass over it.
class LineCounter {
 public:
  explicit LineCounter(std::string_view bytes) : from_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  std::int64_t At(const char* at);

 private:
  const char* from_;
  const char* end_;
  std::int64_t line_ = 1;
};


// The "plain" read: the runtime's Val ("." only; 0 when no number starts the text;
// Error 6 when it does not fit a double).
double PlainRead(std::string_view v);
// The "decimal" read: "," taken for "."; 0 when no number starts the text or when it
// does not fit a double.
double DecimalRead(std::string_view v);

// A plain decimal number filling the whole text (blanks before it allowed), read
// exactly; false for anything else, which the callers hand to the full reads.
bool FastNumber(std::string_view v, double* out);

}  // namespace mdv::drawing::dxf_scan
