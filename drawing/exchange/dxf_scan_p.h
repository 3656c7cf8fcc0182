#pragma once
// The DXF group scanner shared by the readers: walks a file's bytes one group (a code
// line and a value line) at a time without copying, and the two number reads of the
// pooled loaders. Private to the drawing library.

#include <cstdint>
#include <string>
#include <string_view>

namespace mdv::drawing::dxf_scan {

// Error 321, "Invalid file format": what a binary DXF gets.
inline constexpr int kErrBadFormat = 321;

// True when `bytes` start with the binary DXF sentinel ("...Binary DXF" CR LF SUB NUL).
bool IsBinaryDxf(std::string_view bytes);

// Throws Error 321 for a binary DXF; the description names the reason.
void RefuseBinary(std::string_view bytes);

// Whether the texts of the file are UTF-8: its $ACADVER is AC1021 or later. Only the
// header is looked at.
bool TextsAreUtf8(std::string_view bytes);

// `bytes` as UTF-8 into `out`: kept as they are for ASCII and for valid UTF-8 when
// `utf8`, converted from Windows-1252 otherwise. Reuses out's room.
void AssignText(std::string& out, std::string_view bytes, bool utf8);

class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return !held_ && p_ >= end_; }
  std::size_t Offset(const char* base) const { return static_cast<std::size_t>(p_ - base); }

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
  bool held_ = false;
  std::int32_t held_code_ = 0;
  std::string_view held_value_;
};

// The code line as a number: see Scanner::Next.
std::int32_t ReadCode(std::string_view line);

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
