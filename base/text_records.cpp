/*
 * Turns field values into comma-separated Windows-1252 lines and parses such bytes back into UTF-8
 * texts and numbers. The writer collects records in one memory buffer, with a flag telling whether
 * the current record already has a field; disk is touched when that buffer is saved or appended.
 * The reader walks the caller's bytes with a shared position and line count that its helpers move
 * forward. Parsing is done on the raw bytes, and a text is converted to UTF-8 after it has been
 * cut out.
 */
#include "base/text_records.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "base/variant_p.h"

namespace mdv::base {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Date and time are both written even at midnight, so the literal keeps one fixed shape.
std::string DateLiteral(double serial) {
  const DateParts d = SplitDate(serial);
  char text[32];
  std::snprintf(text, sizeof text, "#%04d-%02d-%02d %02d:%02d:%02d#", d.year, d.month, d.day,
                d.hour, d.minute, d.second);
  return text;
}

std::string Quoted(std::string_view utf8) {
  // Converted first, so that quotes are doubled in the bytes that are really written.
  const std::string bytes = Utf8ToCp1252(utf8);
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (const char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// ---- TextRecordWriter ----

void TextRecordWriter::Separator() {
  // The comma goes before a field, so a record has no trailing one. An Empty still counts as a
  // field: Empty, then 5, gives ",5".
  if (in_record_) buf_ += ',';
  in_record_ = true;
}

void TextRecordWriter::Field(double value) {
  Separator();
  buf_ += CStr(value);
}

void TextRecordWriter::Field(std::string_view utf8) {
  Separator();
  buf_ += Quoted(utf8);
}

void TextRecordWriter::VariantField(const Variant& value) {
  if (value.IsArray()) throw Error(kErrTypeMismatch, "Cannot write an array as a text field");
  // The text is built completely before Separator runs, so a throw leaves both the buffer and the
  // record flag unchanged.
  std::string text;
  switch (value.kind()) {
    case VarKind::Empty: break;
    case VarKind::Null: text = "#NULL#"; break;
    case VarKind::Boolean: text = value.ToBool() ? "#TRUE#" : "#FALSE#"; break;
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Byte: text = CStr(value.ToLong()); break;
    case VarKind::Single: text = CStr(value.ToSingle()); break;
    case VarKind::Double: text = CStr(value.ToDouble()); break;
    // Taken from the scaled integer, not through a double, so large amounts keep all four
    // decimals.
    case VarKind::Currency: text = detail::CurrencyText(value.CurrencyScaledValue()); break;
    case VarKind::Date: text = DateLiteral(value.DateSerial()); break;
    case VarKind::String: text = Quoted(value.StringValue()); break;
    default:
      throw Error(kErrTypeMismatch,
                  "Cannot write a value of type " + std::to_string(value.VarType()) + " as text");
  }
  Separator();
  buf_ += text;
}

void TextRecordWriter::EndRecord() {
  buf_ += "\r\n";
  in_record_ = false;
}

std::string TextRecordWriter::Take() {
  std::string out = std::move(buf_);
  // A moved-from string has an unspecified value; clearing makes the writer start empty.
  buf_.clear();
  in_record_ = false;
  return out;
}

void TextRecordWriter::SaveToFile(const std::string& path) const { WriteFileAtomic(path, buf_); }

void TextRecordWriter::AppendToFile(const std::string& path) const {
  // Only a missing file starts empty: one that cannot be read must not be replaced by
  // the new records alone. A folder that does not exist is reported by the write below.
  std::string content;
  ReadFileIfExists(path, content);
  content += buf_;
  WriteFileAtomic(path, content);
}

// ---- TextRecordReader ----

void TextRecordReader::SkipBlanks() {
  while (pos_ < data_.size() && IsBlank(data_[pos_])) ++pos_;
}

// Takes at most one line end, counting CR LF as one, and does nothing on other bytes.
void TextRecordReader::SkipLineEnd() {
  if (pos_ >= data_.size()) return;
  if (data_[pos_] == '\r') {
    ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
    ++line_;
  } else if (data_[pos_] == '\n') {
    ++pos_;
    ++line_;
  }
}

// Expects the position on the opening quote and leaves it after the closing one. Without a closing
// quote the text runs to the end of the data.
std::string TextRecordReader::ReadQuoted() {
  const size_t n = data_.size();
  std::string raw;
  ++pos_;  // the opening quote
  while (pos_ < n) {
    const char c = data_[pos_];
    if (c == '"') {
      if (pos_ + 1 < n && data_[pos_ + 1] == '"') {
        raw += '"';
        pos_ += 2;
        continue;
      }
      ++pos_;
      break;
    }
    // A line end inside quotes belongs to the text; keep the line count right.
    if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && data_[pos_ + 1] == '\n'))) ++line_;
    raw += c;
    ++pos_;
  }
  return raw;
}

std::vector<std::string> TextRecordReader::ReadRecord() {
  if (AtEnd()) throw Error(kErrInputPastEnd);
  std::vector<std::string> fields;
  // Tested before blanks are skipped: a line holding just blanks gives one empty field, not none.
  if (IsLineEnd(data_[pos_])) {
    SkipLineEnd();
    return fields;
  }
  const size_t n = data_.size();
  while (true) {
    SkipBlanks();
    std::string raw;
    if (pos_ < n && data_[pos_] == '"') raw = ReadQuoted();
    // An unquoted field, or what follows a closing quote, runs to the next comma or
    // line end; nothing of it is dropped but the blanks around it.
    const size_t start = pos_;
    while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) ++pos_;
    size_t end = pos_;
    while (end > start && IsBlank(data_[end - 1])) --end;
    // Appended to any quoted part: "ab" cd gives ab cd, with the inner blank kept.
    raw.append(data_.substr(start, end - start));
    fields.push_back(Cp1252ToUtf8(raw));
    // A comma promises another field, so "a," gives two fields, the second empty.
    if (pos_ < n && data_[pos_] == ',') {
      ++pos_;
      continue;
    }
    SkipLineEnd();
    return fields;
  }
}

// Takes a single separator after optional blanks, so "1,,2" has an empty item in the middle. If
// another item follows a blank directly, as in "1 2", the position stays on it.
void TextRecordReader::EndItem() {
  SkipBlanks();
  if (pos_ >= data_.size()) return;
  if (data_[pos_] == ',') {
    ++pos_;
  } else {
    SkipLineEnd();
  }
}

std::string TextRecordReader::ReadItem(bool number) {
  if (AtEnd()) throw Error(kErrInputPastEnd);
  SkipBlanks();
  const size_t n = data_.size();
  std::string raw;
  if (pos_ < n && data_[pos_] == '"') {
    raw = ReadQuoted();
  } else {
    const size_t start = pos_;
    // Blanks end a number but belong to an unquoted text, including those before the comma.
    while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_]) &&
           !(number && IsBlank(data_[pos_]))) {
      ++pos_;
    }
    raw.assign(data_.substr(start, pos_ - start));
  }
  EndItem();
  return raw;
}

std::string TextRecordReader::ReadText() { return Cp1252ToUtf8(ReadItem(false)); }

double TextRecordReader::ReadNumber() { return Val(ReadItem(true)); }

}  // namespace mdv::base
