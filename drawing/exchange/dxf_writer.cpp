#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/dxf_line_types.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/words.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_scan_p.h"

#include <unistd.h>

namespace mdv::drawing {

namespace {

// Output reaches the file in chunks of this size: a first export in a fresh process
// touches no more fresh memory than this.
constexpr std::size_t kOutChunk = std::size_t{1} << 16;

constexpr int kErrTooManyFiles = 67;

// File handles, shared by every writer in the process as the platform's file table
// was: a new file takes the lowest free number.
std::vector<bool>& HandlesInUse() {
  static std::vector<bool> in_use(256, false);  // index 0 unused
  return in_use;
}

std::int32_t TakeHandle() {
  std::vector<bool>& in_use = HandlesInUse();
  for (std::size_t i = 1; i < in_use.size(); ++i) {
    if (!in_use[i]) {
      in_use[i] = true;
      return static_cast<std::int32_t>(i);
    }
  }
  throw base::Error(kErrTooManyFiles, "Too many files");
}

void ReleaseHandle(std::int32_t handle) {
  std::vector<bool>& in_use = HandlesInUse();
  if (handle > 0 && static_cast<std::size_t>(handle) < in_use.size()) {
    in_use[static_cast<std::size_t>(handle)] = false;
  }
}

// A value holding CR or LF would end its line early and put every following group
// out of step; each line break (CR LF, CR or LF) becomes one blank.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A value needing no conversion: plain ASCII without line breaks is written as it is,
// sparing the two copies of OneLine and the code-page conversion on every entity.
bool IsPlainLine(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n' || c == '\\') return false;
  }
  return true;
}

// Whether `s` starts with a "\U+XXXX" escape (four hexadecimal digits).
bool IsEscape(std::string_view s) {
  if (s.size() < 7 || s.substr(0, 3) != "\\U+") return false;
  for (std::size_t k = 3; k < 7; ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
  }
  return true;
}

// A text in the file's code page: a character Windows-1252 lacks is written as its
// "\U+XXXX" escape (two for a character beyond the first 65,536), as R12 to R2004
// writers put them and as our reader reads them back; it became "?".
std::string Cp1252WithEscapes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // A backslash that would read as the start of an escape is one itself.
    if (b == '\\' && IsEscape(utf8.substr(i))) {
      out += "\\U+005C";
      ++i;
      continue;
    }
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > utf8.size()) len = 1;
    const std::string_view one = utf8.substr(i, len);
    const std::string byte = base::Utf8ToCp1252(one);
    if (byte.size() == 1 && (byte != "?" || len == 1)) {
      out += byte;
      i += len;
      continue;
    }
    if (byte.size() != 1) {
      // Malformed: the first byte as "?", the rest read on their own.
      out += '?';
      ++i;
      continue;
    }
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(one[k]) & 0x3F);
    auto escape = [&](char32_t u) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u));
      out += "\\U+";
      out += hex;
    };
    if (c >= 0x10000) {
      escape(0xD800 + ((c - 0x10000) >> 10));
      escape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      escape(c);
    }
    i += len;
  }
  return out;
}

// What a table name may not carry (readers refuse the whole file over one of these,
// or over a control character); each becomes "_". Line breaks become blanks as in any
// written text.
bool IllegalInName(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == '\r' || c == '\n') return false;
  if (u < 0x20 || u == 0x7F) return true;
  for (const char bad : std::string_view("<>/\\\":;?*|,=`")) {
    if (c == bad) return true;
  }
  return false;
}

// A layer name as it may be written: every illegal character as "_", and "0" for an
// empty name.
std::string LegalLayerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (IllegalInName(c)) c = '_';
  }
  if (out.empty()) out = "0";
  return out;
}

// Header values rewritten once the entities are written are padded to this width,
// blanks before the number, so that the final values fit where the first ones stood.
constexpr std::size_t kHeaderNumberWidth = 30;

std::string HeaderNumber(double v) {
  const std::string text = base::CStr(v, base::LeadingZero::kKeep);
  const std::size_t pad = text.size() + 7 < kHeaderNumberWidth ? kHeaderNumberWidth - text.size() : 7;
  return std::string(pad, ' ') + text;
}

// GCC and Clang's 128-bit integer; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 U128;

// The 15 significant digits of |value| for the fixed layout, worked out exactly in
// 128-bit integers: |value| = m 2^-s, so the digits are m 10^p / 2^s rounded to
// nearest, halves to even, as to_chars rounds. Much cheaper than to_chars with a
// precision, which the writer would pay for every coordinate. Returns false, leaving
// the work to to_chars, outside 1E-5 <= rounded |value| < 1E15.
bool FixedDigits(double value, std::uint64_t& digits, int& exponent) {
  int bexp = 0;
  const double frac = std::frexp(std::fabs(value), &bexp);  // frac in [0.5, 1)
  if (bexp < -17 || bexp > 50) return false;
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));  // exact
  const int s = 53 - bexp;                                          // 3..70
  constexpr std::uint64_t kLow = 100000000000000ull;                // 1E14
  constexpr std::uint64_t kHigh = 1000000000000000ull;              // 1E15
  // 15 digits of |value| 10^(14 - e), rounded; false for an e out of reach.
  auto scaled = [m, s](int e, std::uint64_t& n) {
    const int p = 14 - e;
    if (p < 0 || p > 19) return false;
    U128 pow10 = 1;
    for (int i = 0; i < p; ++i) pow10 *= 10;
    const U128 x = static_cast<U128>(m) * pow10;
    const U128 one = static_cast<U128>(1) << s;
    n = static_cast<std::uint64_t>(x >> s);
    const U128 rem = x & (one - 1);
    const U128 half = one >> 1;
    if (rem > half || (rem == half && (n & 1) != 0)) ++n;
    return true;
  };
  int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  for (int tries = 0; tries < 3; ++tries) {
    std::uint64_t n = 0;
    if (!scaled(e, n)) return false;
    if (n >= kHigh) {
      ++e;  // the estimate was low, or the rounding carried: both read right one up
      continue;
    }
    if (n < kLow) {
      --e;
      continue;
    }
    // Exactly 1E14 may be a carry from one exponent down, where the value still has
    // 15 digits of its own (and below 1E-5 is to_chars' case).
    if (n == kLow) {
      std::uint64_t below = 0;
      if (!scaled(e - 1, below)) return false;
      if (below < kHigh) {
        n = below;
        --e;
      }
    }
    if (e < -5 || e >= 15) return false;
    digits = n;
    exponent = e;
    return true;
  }
  return false;
}

// base::CStr(value, LeadingZero::kKeep) written into a caller's buffer, without the
// heap strings of the general routine: the writer formats every coordinate of every
// entity. Same digits (15 significant, rounded to nearest), same layout. Returns the
// length; out must hold 32 characters.
std::size_t FormatNumber(double value, char* out) {
  char* o = out;
  if (value == 0) {  // -0 too
    *o++ = '0';
    return 1;
  }
  char m[24];
  int mn = 0;
  int e = 0;
  std::uint64_t n = 0;
  if (FixedDigits(value, n, e)) {
    for (int i = 14; i >= 0; --i) {
      m[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    mn = 15;
  } else {
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, 14);
    // buf holds d.dddddddddddddde[+-]xx
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') m[mn++] = *p;
    }
    ++p;
    const bool eneg = p < res.ptr && *p == '-';
    if (p < res.ptr && (*p == '-' || *p == '+')) ++p;
    for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
    if (eneg) e = -e;
  }
  while (mn > 1 && m[mn - 1] == '0') --mn;
  if (value < 0) *o++ = '-';
  auto copy = [&o](const char* from, int count) {
    for (int i = 0; i < count; ++i) *o++ = from[i];
  };
  if (e >= 15 || e < -5) {
    *o++ = m[0];
    if (mn > 1) {
      *o++ = '.';
      copy(m + 1, mn - 1);
    }
    *o++ = 'E';
    *o++ = e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    if (ae < 10) *o++ = '0';
    o = std::to_chars(o, out + 32, ae).ptr;
  } else if (e >= 0) {
    const int whole = e + 1;
    if (mn <= whole) {
      copy(m, mn);
      for (int i = mn; i < whole; ++i) *o++ = '0';
    } else {
      copy(m, whole);
      *o++ = '.';
      copy(m + whole, mn - whole);
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -e - 1; ++i) *o++ = '0';
    copy(m, mn);
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::string DxfBlankAndDotName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (c == ' ') {
      out += '_';
    } else if (c != '.') {
      out += c;
    }
  }
  return out;
}

DXF::DXF() { layers_.push_back({"0", 7}); }

DXF::~DXF() {
  try {
    CloseFile();
  } catch (...) {
    // A destructor cannot report; the old file is untouched by a failed commit.
  }
}

void DXF::Open(const std::string& FileName, Mode mode, bool append) {
  if (file_number_ > 0) CloseFile();
  file_number_ = TakeHandle();
  try {
    if (mode == Mode::kInput) {
      in_ = base::ReadFileBytes(FileName);
      input_ = in_;
      in_pos_ = 0;
      dxf_scan::RefuseBinary(input_);
      in_codec_ = dxf_scan::TextCodec::ForFile(input_);
    } else {
      namespace fs = std::filesystem;
      const fs::path target(FileName);
      const fs::path dir = target.parent_path();
      // The disk is written only on CloseFile: refuse now what would fail then. The
      // checks report through their error codes (a loop of symbolic links, a folder
      // that cannot be searched) instead of throwing the library's own exceptions.
      std::error_code ec;
      if (!dir.empty() && !fs::is_directory(dir, ec)) {
        throw base::Error(base::kErrFileNotFound,
                          base::Say(base::Word::kFolderNotFound) + ": " + dir.string() +
                              (ec ? " (" + base::SayReason(ec.value()) + ")" : ""));
      }
      if (FileName.empty() || fs::is_directory(target, ec)) {
        throw base::Error(base::kErrInvalidCall, base::Say(base::Word::kCannotWrite) + " " + FileName);
      }
      out_.clear();
      out_.reserve(kOutChunk + 4096);
      std::string before;
      // A file that cannot even be looked at is read, so that its error is the one reported.
      if (append && (fs::exists(target, ec) || ec)) before = base::ReadFileBytes(FileName);
      sink_ = std::make_unique<base::AtomicFileWriter>(FileName);
      sink_->Write(before);
      sent_ = before.size();
      path_ = FileName;
    }
  } catch (...) {
    ReleaseHandle(file_number_);
    DropInput();
    out_.clear();
    sink_.reset();
    throw;
  }
  mode_ = mode;
  open_file_name_ = FileName;
  if (mode == Mode::kOutput) {
    header_written_ = false;
    extents_ = {};
    written_names_.clear();
    last_layer_in_.clear();
    last_layer_out_.clear();
  }
  if (mode == Mode::kInput) CurLine = 0;
}

void DXF::OpenForOutput(const std::string& FileName) { Open(FileName, Mode::kOutput, false); }

void DXF::OpenForAppend(const std::string& FileName) { Open(FileName, Mode::kOutput, true); }

void DXF::OpenForInput(const std::string& FileName) { Open(FileName, Mode::kInput, false); }

void DXF::OpenForInputMapped(const std::string& FileName) { OpenForInput(FileName); }

void DXF::DropInput() {
  input_ = {};
  in_.clear();
  in_.shrink_to_fit();
  in_pos_ = 0;
}

void DXF::Abandon() {
  CurLine = 0;
  if (file_number_ <= 0 || mode_ == Mode::kNone) return;
  mode_ = Mode::kNone;
  ReleaseHandle(file_number_);
  DropInput();
  out_.clear();
  sink_.reset();  // uncommitted: the temporary file goes
}

void DXF::CloseFile() {
  CurLine = 0;
  if (file_number_ <= 0 || mode_ == Mode::kNone) return;
  const Mode mode = mode_;
  mode_ = Mode::kNone;
  ReleaseHandle(file_number_);
  DropInput();
  if (mode == Mode::kOutput) {
    // The file goes whatever happens: a failed commit leaves the old file as it was.
    const std::unique_ptr<base::AtomicFileWriter> sink = std::move(sink_);
    std::string rest;
    rest.swap(out_);
    if (sink) {
      PatchExtents(*sink, rest);
      sink->Write(rest);
      sink->Commit();
    }
  }
}

void DXF::AddLayer(std::string_view Name, std::int32_t Color) {
  std::string name = DxfBlankAndDotName(Name);
  for (const LayerEntry& layer : layers_) {
    if (base::EqualsNoCase(layer.Name, name)) return;
  }
  layers_.push_back({std::move(name), Color});
}

std::int32_t DXF::QBColorToAutoCADColor(std::int32_t Color) const {
  return QBToAutoCADColor(NearestQBColor(Color));
}

bool DXF::CanWrite() const {
  if (file_number_ == 0) return false;
  if (mode_ == Mode::kNone) throw base::Error(dxf_scan::kErrBadFile, "Bad file name or number");
  if (mode_ != Mode::kOutput) throw base::Error(dxf_scan::kErrBadFileMode, "Bad file mode");
  return true;
}

void DXF::Drain(bool all) {
  if (!all && out_.size() < kOutChunk) return;
  if (sink_) sink_->Write(out_);
  sent_ += out_.size();
  out_.clear();  // the buffer's room stays
}

void DXF::PutCode(std::string_view code) {
  out_ += code;
  out_ += "\r\n";
}

void DXF::PutValue(std::string_view value) {
  out_ += value;
  out_ += "\r\n";
  // A group is whole here: the file never ends between a code and its value.
  Drain(false);
}

void DXF::PutPair(std::string_view code, std::string_view value) {
  PutCode(code);
  PutValue(value);
}

void DXF::PutNumber(std::string_view code, double value) {
  PutCode(code);
  if (!std::isfinite(value)) {
    PutValue(base::CStr(value, base::LeadingZero::kKeep));
    return;
  }
  char text[32];
  PutValue(std::string_view(text, FormatNumber(value, text)));
}

void DXF::PutText(std::string_view code, std::string_view utf8) {
  PutCode(code);
  if (IsPlainLine(utf8)) {
    PutValue(utf8);
  } else {
    PutValue(Cp1252WithEscapes(OneLine(utf8)));
  }
}

void DXF::EntityStart(std::string_view kind, std::optional<std::string_view> layer,
                      std::optional<std::int32_t> color) {
  PutPair("0", kind);
  PutText("8", WrittenLayer(layer ? *layer : std::string_view(CurrentLayer)));
  const std::int32_t c = color.value_or(-2);
  if (c != -2) {
    char text[16] = {' ', ' ', ' '};
    const char* end = std::to_chars(text + 3, text + sizeof text, c).ptr;
    PutPair("62", std::string_view(text, static_cast<std::size_t>(end - text)));
  }
}

const std::string& DXF::WrittenLayer(std::string_view layer) {
  if (!last_layer_out_.empty() && layer == last_layer_in_) return last_layer_out_;
  last_layer_in_.assign(layer);
  const auto found = written_names_.find(base::FoldCase(DxfBlankAndDotName(layer)));
  last_layer_out_ = found != written_names_.end() ? found->second : LegalLayerName(layer);
  return last_layer_out_;
}

void DXF::ReachPlan(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  Extents& e = extents_;
  if (!e.plan) {
    e.min[0] = e.max[0] = x;
    e.min[1] = e.max[1] = y;
    e.plan = true;
    return;
  }
  if (x < e.min[0]) e.min[0] = x;
  if (x > e.max[0]) e.max[0] = x;
  if (y < e.min[1]) e.min[1] = y;
  if (y > e.max[1]) e.max[1] = y;
}

void DXF::Reach(double x, double y, double z) {
  ReachPlan(x, y);
  // Without its Z group an entity lies at 0 for a reader, whatever z was handed in.
  if (!Save3DCoordinate || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  Extents& e = extents_;
  if (!e.height) {
    e.min[2] = e.max[2] = z;
    e.height = true;
    return;
  }
  if (z < e.min[2]) e.min[2] = z;
  if (z > e.max[2]) e.max[2] = z;
}

void DXF::PatchExtents(base::AtomicFileWriter& sink, std::string& rest) {
  if (!header_written_ || !extents_.plan) return;
  const Extents& e = extents_;
  // Entities written without a Z group lie at 0.
  const double final_values[6] = {e.min[0], e.min[1], e.height ? e.min[2] : 0,
                                  e.max[0], e.max[1], e.height ? e.max[2] : 0};
  for (int i = 0; i < 6; ++i) {
    const std::string text = HeaderNumber(final_values[i]);
    const auto [at, width] = extent_slot_[i];
    if (text.size() != width) continue;  // cannot happen for finite numbers
    if (at >= sent_) {
      rest.replace(at - sent_, width, text);
    } else if (::pwrite(sink.descriptor(), text.data(), width, static_cast<off_t>(at)) !=
               static_cast<ssize_t>(width)) {
      sink.Fail(errno);
    }
  }
}

void DXF::WriteHeader(double xmin, double ymin, double zmin, double xmax, double ymax,
                      double zmax) {
  if (!CanWrite()) return;
  PutPair("0", "SECTION");
  PutPair("2", "HEADER");
  // The drawing is written as a release 12 file: no handles, POLYLINE and VERTEX
  // entities, texts in the Windows code page.
  PutPair("9", "$ACADVER");
  PutPair("1", "AC1009");
  PutPair("9", "$DWGCODEPAGE");
  PutPair("3", "ANSI_1252");
  const double given[6] = {xmin, ymin, zmin, xmax, ymax, zmax};
  static constexpr std::string_view kCodes[3] = {"10", "20", "30"};
  for (int i = 0; i < 6; ++i) {
    if (i % 3 == 0) PutPair("9", i == 0 ? "$EXTMIN" : "$EXTMAX");
    PutCode(kCodes[i % 3]);
    const std::string text = HeaderNumber(given[i]);
    extent_slot_[i] = {sent_ + out_.size(), text.size()};
    PutValue(text);
  }
  header_written_ = true;
  PutPair("9", "$WORLDVIEW");
  PutPair("70", "1");
  PutPair("0", "ENDSEC");

  PutPair("0", "SECTION");
  PutPair("2", "TABLES");
  PutPair("0", "TABLE");
  PutPair("2", "LTYPE");
  PutPair("70", "9");
  for (const base::DxfLineType& t : base::DxfLineTypes()) {
    PutPair("0", "LTYPE");
    PutPair("2", t.name);
    PutPair("70", "0");
    PutPair("3", t.description);
    PutPair("72", "65");
    PutPair("73", t.items);
    PutPair("40", t.total);
    for (const std::string_view e : t.dashes) PutPair("49", e);
  }
  PutPair("0", "ENDTAB");

  // Names a reader would refuse are mapped, and two layers never share a name once
  // mapped: the second gets a number. Entities are written with the same names.
  written_names_.clear();
  last_layer_in_.clear();
  last_layer_out_.clear();
  std::vector<std::pair<std::string, std::int32_t>> table;
  std::unordered_set<std::string> taken;
  for (const LayerEntry& layer : layers_) {
    std::string key = base::FoldCase(layer.Name);
    if (written_names_.count(key) != 0) continue;
    const std::string legal = LegalLayerName(layer.Name);
    if (layer.Name.empty() && taken.count("0") != 0) {
      written_names_.emplace(std::move(key), legal);  // an empty name is layer 0
      continue;
    }
    std::string name = legal;
    for (int n = 2; taken.count(base::FoldCase(name)) != 0; ++n) name = legal + "_" + std::to_string(n);
    taken.insert(base::FoldCase(name));
    written_names_.emplace(std::move(key), name);
    table.emplace_back(std::move(name), layer.Color);
  }
  PutPair("0", "TABLE");
  PutPair("2", "LAYER");
  PutPair("70", std::to_string(table.size()));
  for (const auto& [name, colour] : table) {
    PutPair("0", "LAYER");
    PutText("2", name);
    PutPair("70", "0");
    PutPair("62", "    " + base::CStr(colour));
    PutPair("6", "CONTINUOUS");
  }
  PutPair("0", "ENDTAB");
  PutPair("0", "ENDSEC");

  PutPair("0", "SECTION");
  PutPair("2", "ENTITIES");
}

void DXF::WriteLine(double x1, double y1, double z1, double x2, double y2, double z2,
                    std::optional<std::string_view> Layer, std::optional<std::int32_t> Color) {
  if (!CanWrite()) return;
  EntityStart("LINE", Layer, Color);
  PrintThickness();
  Reach(x1, y1, z1);
  Reach(x2, y2, z2);
  PutNumber("10", x1);
  PutNumber("20", y1);
  if (Save3DCoordinate) PutNumber("30", z1);
  PutNumber("11", x2);
  PutNumber("21", y2);
  if (Save3DCoordinate) PutNumber("31", z2);
}

void DXF::WritePoint(double x, double y, double& z, std::optional<std::string_view> Layer,
                     std::optional<std::int32_t> Color) {
  if (!CanWrite()) return;
  if (Save3DCoordinate && z == 0) z = ZPoint;
  EntityStart("POINT", Layer, Color);
  PrintThickness();
  Reach(x, y, z);
  PutNumber("10", x);
  PutNumber("20", y);
  if (Save3DCoordinate) PutNumber("30", z);
}

void DXF::WriteCircle(double x, double y, double z, double Radius,
                      std::optional<std::string_view> Layer, std::optional<std::int32_t> Color) {
  if (!CanWrite()) return;
  EntityStart("CIRCLE", Layer, Color);
  Reach(x - std::fabs(Radius), y - std::fabs(Radius), z);
  Reach(x + std::fabs(Radius), y + std::fabs(Radius), z);
  PutNumber("10", x);
  PutNumber("20", y);
  if (Save3DCoordinate) PutNumber("30", z);
  PutNumber("40", Radius);
}

void DXF::WriteArc(double x, double y, double z, double Radius, double StartAngle,
                   double EndAngle, std::optional<std::string_view> Layer,
                   std::optional<std::int32_t> Color) {
  if (!CanWrite()) return;
  EntityStart("ARC", Layer, Color);
  PrintThickness();
  Reach(x - std::fabs(Radius), y - std::fabs(Radius), z);
  Reach(x + std::fabs(Radius), y + std::fabs(Radius), z);
  PutNumber("10", x);
  PutNumber("20", y);
  if (Save3DCoordinate) PutNumber("30", z);
  PutNumber("40", Radius);
  PutNumber("50", StartAngle);
  PutNumber("51", EndAngle);
}

void DXF::WritePolyLine_BEGIN(std::int32_t /*nVert*/, bool IsBSpLine,
                              std::optional<std::string_view> Layer,
                              std::optional<std::int32_t> Color, bool Closed) {
  polyline_is_3d_ = IsBSpLine;
  if (!CanWrite()) return;
  EntityStart("POLYLINE", Layer, Color);
  PrintThickness();
  PutPair("66", "  1");
  if (IsBSpLine || Closed) PutPair("70", IsBSpLine ? (Closed ? "  9" : "  8") : "  1");
}

void DXF::WritePolyLine_VERTEX(double x1, double y1, double z1) {
  if (!CanWrite()) return;
  PutPair("0", "VERTEX");
  PutText("8", WrittenLayer(CurrentLayer));
  Reach(x1, y1, z1);
  PutNumber("10", x1);
  PutNumber("20", y1);
  if (Save3DCoordinate) PutNumber("30", z1);
  if (polyline_is_3d_) PutPair("70", "   32");
}

void DXF::WritePolyLine_END() {
  if (!CanWrite()) return;
  PutPair("0", "SEQEND");
}

void DXF::WriteText(double x, double y, std::string_view Text, double TextHeight, double Angle,
                    std::optional<std::string_view> Layer, std::optional<std::int32_t> Color) {
  if (!CanWrite()) return;
  EntityStart("TEXT", Layer, Color);
  ReachPlan(x, y);
  PutText("1", Text);
  PutNumber("10", x);
  PutNumber("20", y);
  PutNumber("40", TextHeight);
  PutNumber("50", Angle);
}

void DXF::WriteEOF() {
  if (!CanWrite()) return;
  PutPair("  0", "ENDSEC");
  PutPair("  0", "EOF");
}

}  // namespace mdv::drawing
