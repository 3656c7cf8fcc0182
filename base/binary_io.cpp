/*
 * Packs numbers, code page text, array bounds and Variants into a little-endian byte layout and
 * unpacks them again. The writer appends at size_ in one block that Grow enlarges, and hands the
 * result out through Take or SaveToFile. The reader moves pos_ through bytes in memory or through
 * a source, checking counts taken from the file against the bytes left before it makes room for
 * them. Reading or writing a Variant or a property entry is all or nothing: a failure puts the
 * position or size back where it started.
 */
#include "base/binary_io.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/words.h"

namespace mdv::base {

// Fields are copied as they lie in memory: the files are little-endian and so is
// every host we build for.
static_assert(std::endian::native == std::endian::little);

namespace {

// A text's length is stored in 16 bits.
constexpr size_t kMaxTextBytes = std::numeric_limits<uint16_t>::max();

[[noreturn]] void ThrowPastEnd() { throw Error(kErrInputPastEnd); }

[[noreturn]] void UnknownTypeCode(int code, size_t at) {
  throw Error(kErrTypeMismatch, Say(Word::kUnknownVariantType) + " " + std::to_string(code) + " " +
                                    Say(Word::kAtByte) + " " + std::to_string(at));
}

// Throws before the caller has written a length, so a refused text leaves no bytes behind.
std::string CheckedCp1252(std::string_view utf8) {
  std::string bytes = Utf8ToCp1252(utf8);
  if (bytes.size() > kMaxTextBytes) {
    throw Error(kErrOverflow, "Text of " + std::to_string(bytes.size()) +
                                  " characters is too long to save (at most 65535)");
  }
  return bytes;
}

// Arrays of Variants may hold arrays of Variants; junk must not recurse without end.
constexpr int kMaxArrayNesting = 32;

// Asked both when saving and when loading, so an array the writer accepts is one the reader knows.
bool IsArrayElementKind(VarKind kind) {
  switch (kind) {
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Date:
    case VarKind::String:
    case VarKind::Boolean:
    case VarKind::Variant:
    case VarKind::Byte:
      return true;
    default:
      return false;
  }
}

// The fewest bytes one element of the kind takes in a file, to bound a count read
// from a file by the bytes left.
size_t MinElementBytes(VarKind kind) {
  switch (kind) {
    case VarKind::Byte: return 1;
    case VarKind::Long:
    case VarKind::Single: return 4;
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Date: return 8;
    default: return 2;  // Integer, Boolean, a String's length, a Variant's type code
  }
}

[[noreturn]] void ThrowCannotSave(const Variant& value) {
  if (value.kind() == VarKind::Object) {
    throw Error(kErrInvalidCall, "Cannot save an object reference");
  }
  throw Error(kErrTypeMismatch,
              "Cannot save a value of type " + std::to_string(value.VarType()));
}

// The value of a Variant of a kind known from its context, without type code.
void PutValue(BinaryWriter& w, const Variant& v) {
  // Empty and Null have no bytes: the type code alone tells them. A kind not listed here ends in
  // an error.
  switch (v.kind()) {
    case VarKind::Empty:
    case VarKind::Null: return;
    case VarKind::Integer: w.I16(v.ToInteger()); return;
    case VarKind::Long: w.I32(v.ToLong()); return;
    case VarKind::Single: w.F32(v.ToSingle()); return;
    case VarKind::Double: w.F64(v.ToDouble()); return;
    case VarKind::Currency: w.I64(v.CurrencyScaledValue()); return;
    case VarKind::Date: w.F64(v.DateSerial()); return;
    case VarKind::String: w.Text(v.StringValue()); return;
    case VarKind::Boolean: w.Boolean(v.ToBool()); return;
    case VarKind::Byte: w.Byte(v.ToByte()); return;
    default: ThrowCannotSave(v);
  }
}

void PutVariant(BinaryWriter& w, const Variant& v) {
  if (!v.IsArray()) {
    // PutValue would refuse these too, but only after the type code had gone out.
    if (v.kind() == VarKind::Object || v.kind() == VarKind::Error) ThrowCannotSave(v);
    w.U16(static_cast<uint16_t>(v.VarType()));
    PutValue(w, v);
    return;
  }
  const VariantArray& array = v.array();
  if (!IsArrayElementKind(array.element_kind())) ThrowCannotSave(v);
  w.U16(static_cast<uint16_t>(v.VarType()));
  w.ArrayDescriptor(array.bounds());
  const bool variants = array.element_kind() == VarKind::Variant;
  for (const Variant& element : array.elements()) {
    // Elements of a Variant array differ in type, so each brings its own code; other arrays hold
    // bare values. Three Integers in one dimension take 2 + 10 + 6 = 18 bytes, and the same three
    // as Variants 2 + 10 + 12 = 24.
    if (variants) {
      PutVariant(w, element);
    } else {
      PutValue(w, element);
    }
  }
}

}  // namespace

// ---- BinaryWriter ----

void BinaryWriter::Text(std::string_view utf8) {
  // Plain ASCII is its own code page text: a survey's keys and names, millions of them
  // in a snapshot, go out without a converted copy each.
  if (utf8.size() <= kMaxTextBytes &&
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    U16(static_cast<uint16_t>(utf8.size()));
    Bytes(utf8);
    return;
  }
  // Text over the limit in UTF-8 comes here too, since it may fit once converted: 40000 letters
  // "é" are 80000 bytes in UTF-8 but 40000 in the code page.
  const std::string bytes = CheckedCp1252(utf8);
  U16(static_cast<uint16_t>(bytes.size()));
  Bytes(bytes);
}

// Has no length in front, so the reader must ask for the same width. The width counts code page
// bytes: "ab" in 4 gets two spaces, and longer text is cut without an error.
void BinaryWriter::FixedText(std::string_view utf8, size_t width) {
  std::string bytes = Utf8ToCp1252(utf8);
  bytes.resize(width, ' ');
  Bytes(bytes);
}

void BinaryWriter::ArrayDescriptor(std::span<const ArrayBound> dims) {
  if (dims.size() > std::numeric_limits<uint16_t>::max()) {
    throw Error(kErrOverflow, "Too many array dimensions to save");
  }
  U16(static_cast<uint16_t>(dims.size()));
  for (const ArrayBound& d : dims) {
    I32(d.count);
    I32(d.lower_bound);
  }
}

void BinaryWriter::ArrayDescriptor(int32_t count, int32_t lower_bound) {
  const ArrayBound dim{count, lower_bound};
  ArrayDescriptor(std::span<const ArrayBound>(&dim, 1));
}

// A table is saved with one element more than its records and a lower bound of 0: 5 records give a
// count of 6, indexes 0 to 5. No records are saved as an absent array, not as an array of one.
void BinaryWriter::TableDescriptor(int32_t count) {
  if (count == 0) {
    AbsentArray();
    return;
  }
  // The largest int32_t is refused because count + 1 would overflow.
  if (count < 0 || count == std::numeric_limits<int32_t>::max()) {
    throw Error(kErrOverflow, "Table of " + std::to_string(count) + " records cannot be saved");
  }
  ArrayDescriptor(count + 1, 0);
}

void BinaryWriter::VariantValue(const Variant& value) {
  const size_t start = size_;
  try {
    PutVariant(*this, value);
  } catch (...) {
    // An array may fail at a late element; this drops the part already written, while the block
    // keeps its capacity.
    size_ = start;
    throw;
  }
}

// Key and value go in together: a key left without its value would make the reader take the next
// bytes for one.
void BinaryWriter::PropertyEntry(std::string_view key, const Variant& value) {
  const size_t start = size_;
  try {
    Text(key);
    PutVariant(*this, value);
  } catch (...) {
    size_ = start;
    throw;
  }
}

// The source is left without a block, so its destructor frees nothing and it can be written to
// again.
BinaryWriter::BinaryWriter(BinaryWriter&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

BinaryWriter& BinaryWriter::operator=(BinaryWriter&& other) noexcept {
  // Assigning a writer to itself would otherwise free the very block it is to keep.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

BinaryWriter::~BinaryWriter() { std::free(data_); }

void BinaryWriter::Grow(size_t bytes) {
  // Keeps size_ + bytes below from wrapping round to a small capacity.
  if (bytes > std::numeric_limits<size_t>::max() / 2 - size_) throw std::bad_alloc();
  // Doubling keeps the copying small over many appends. With capacity 256 and size 250, 10 more
  // bytes give 512, and 1000 more give 1250.
  const size_t capacity = std::max({capacity_ * 2, size_ + bytes, size_t{256}});
  void* grown = std::realloc(data_, capacity);
  // A failed realloc leaves the old block alive and data_ still points to it, so what was written
  // so far is kept.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

std::string BinaryWriter::Take() {
  // A writer that never grew has no block, and a string may not be built from a null pointer.
  std::string out(data_ == nullptr ? "" : data_, size_);
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return out;
}

void BinaryWriter::SaveToFile(const std::string& path) const { WriteFileAtomic(path, Buffer()); }

// ---- BinaryReader ----

void BinaryReader::ReadInto(void* out, size_t bytes) {
  // From a source, the piece it holds in memory serves most reads: a survey's property
  // sets are millions of fields of a few bytes.
  if (source_ != nullptr && bytes <= Remaining()) {
    const auto within = [&] {
      // The order matters: pos_ is known to lie inside the piece before the unsigned subtractions,
      // which would wrap otherwise. With 100 bytes held from 1000 and pos_ at 1090, a read of 10
      // is served and one of 11 is not. A changed generation makes the held piece unusable.
      return held_generation_ == source_->Generation() && pos_ >= held_at_ && pos_ - held_at_ <= held_.size() &&
             bytes <= held_.size() - (pos_ - held_at_);
    };
    // A large read (a table's piece) goes through CopyOut whole.
    constexpr size_t kSmallRead = 64;
    if (!within() && bytes <= kSmallRead) {
      held_ = source_->Held(pos_);
      held_at_ = pos_;
      // Taken after Held, so that it belongs to the piece just fetched.
      held_generation_ = source_->Generation();
    }
    // Tested again because the new piece may be shorter than the read; CopyOut then does the work
    // below.
    if (within()) {
      std::memcpy(out, held_.data() + (pos_ - held_at_), bytes);
      pos_ += bytes;
      return;
    }
  }
  const auto copy = [&](void* to, size_t n) {
    // memcpy may not be given a null pointer even for no bytes.
    if (n == 0) return;
    if (source_ != nullptr) {
      source_->CopyOut(pos_, to, n);
    } else {
      std::memcpy(to, bytes_ + pos_, n);
    }
  };
  // Without zero fill, nothing is copied and pos_ stays. With it, the missing tail reads as zeros:
  // a 4-byte integer of which only 01 02 is left becomes 513, and pos_ stops at the end.
  if (bytes > Remaining()) {
    if (!zero_fill_) ThrowPastEnd();
    const size_t have = Remaining();
    copy(out, have);
    std::memset(static_cast<char*>(out) + have, 0, bytes - have);
    pos_ = size_;
    return;
  }
  copy(out, bytes);
  pos_ += bytes;
}

void BinaryReader::CheckCount(int64_t count, size_t min_record_bytes) const {
  if (count < 0) {
    throw Error(kErrSubscript, "Invalid record count " + std::to_string(count) + " at byte " +
                                   std::to_string(FileByte(pos_)));
  }
  // Records that may take no bytes give no bound, and the division below would be by zero.
  if (min_record_bytes == 0) return;
  // Dividing avoids a product that could overflow: 20 bytes left allow two records of 8, and a
  // count of 3 throws. This holds in zero-fill mode too.
  if (static_cast<uint64_t>(count) > Remaining() / min_record_bytes) ThrowPastEnd();
}

std::string BinaryReader::Bytes(size_t count) {
  // Checked before allocating; in zero-fill mode the missing tail comes back as zeros.
  if (count > Remaining() && !zero_fill_) ThrowPastEnd();
  std::string out(count, '\0');
  ReadInto(out.data(), count);
  return out;
}

void BinaryReader::Skip(size_t count) {
  if (count > Remaining()) {
    if (!zero_fill_) ThrowPastEnd();
    pos_ = size_;
    return;
  }
  pos_ += count;
}

std::vector<double> BinaryReader::F64Array(size_t count) { return PodArray<double>(count); }

std::vector<int32_t> BinaryReader::I32Array(size_t count) { return PodArray<int32_t>(count); }

std::string BinaryReader::Text() {
  const size_t start = pos_;
  const uint16_t n = U16();
  if (n > Remaining() && !zero_fill_) {
    // Back before the length, so a failed read can be repeated or reported from the text's start.
    pos_ = start;
    ThrowPastEnd();
  }
  std::string text = Bytes(n);
  // Most texts (keys, names) are ASCII, the same bytes in UTF-8.
  if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    return text;
  }
  return Cp1252ToUtf8(text);
}

std::string BinaryReader::FixedText(size_t width) { return Cp1252ToUtf8(Bytes(width)); }

std::vector<ArrayBound> BinaryReader::ArrayDescriptor() {
  const size_t start = pos_;
  const uint16_t n = U16();
  try {
    // Each dimension takes 8 bytes, so a junk count of 65535 needs 524280 bytes left before the
    // list is allocated.
    CheckCount(n, 2 * sizeof(int32_t));
    std::vector<ArrayBound> dims(n);
    for (ArrayBound& d : dims) {
      d.count = I32();
      d.lower_bound = I32();
      if (d.count < 0) {
        throw Error(kErrSubscript, "Invalid array element count " + std::to_string(d.count));
      }
    }
    return dims;
  } catch (...) {
    pos_ = start;
    throw;
  }
}

ArrayBound BinaryReader::TableDescriptor() {
  const size_t start = pos_;
  // The usual one dimension, read without a list of them (a survey holds a table a
  // point); any other count goes the whole way.
  if (Remaining() >= 2 + 2 * sizeof(int32_t)) {
    const uint16_t n = U16();
    if (n == 0) return {};
    if (n == 1) {
      ArrayBound d;
      d.count = I32();
      d.lower_bound = I32();
      if (d.count >= 0) return d;
    }
    // A negative count or several dimensions are read again from the start by ArrayDescriptor,
    // which raises the error for a bad count. An absent array in the last 2 bytes also gets there,
    // being too short for the quick way.
    pos_ = start;
  }
  std::vector<ArrayBound> dims = ArrayDescriptor();
  if (dims.empty()) return {};
  if (dims.size() != 1) {
    pos_ = start;
    throw Error(kErrInvalidCall, "Table with " + std::to_string(dims.size()) +
                                     " dimensions where one was expected, at byte " +
                                     std::to_string(FileByte(start)));
  }
  return dims[0];
}

Variant BinaryReader::VariantValue() {
  const size_t start = pos_;
  try {
    return VariantAt(0);
  } catch (...) {
    pos_ = start;
    throw;
  }
}

void BinaryReader::PropertyEntry(std::string& key, Variant& value) {
  const size_t start = pos_;
  try {
    // The key is read into a local and handed over last, so an entry that fails to read leaves the
    // caller's key and value as they were.
    std::string k = Text();
    value = VariantAt(0);
    key = std::move(k);
  } catch (...) {
    pos_ = start;
    throw;
  }
}

// `code_at` serves only the error text; for an element of a typed array it is the place of the
// array's own code.
Variant BinaryReader::ScalarVariant(VarKind kind, size_t code_at) {
  switch (kind) {
    case VarKind::Empty: return Variant();
    case VarKind::Null: return Variant::Null();
    case VarKind::Integer: return Variant(I16());
    case VarKind::Long: return Variant(I32());
    case VarKind::Single: return Variant(F32());
    case VarKind::Double: return Variant(F64());
    case VarKind::Currency: return Variant::CurrencyScaled(I64());
    case VarKind::Date: return Variant::Date(F64());
    case VarKind::String: return Variant(Text());
    // Any value but 0 counts as true, not just the one the writer uses.
    case VarKind::Boolean: return Variant(I16() != 0);
    case VarKind::Byte: return Variant::Byte(Byte());
    default: UnknownTypeCode(static_cast<int>(kind), FileByte(code_at));
  }
}

Variant BinaryReader::VariantAt(int depth) {
  const size_t code_at = pos_;
  const uint16_t code = U16();
  if ((code & kVarTypeArray) == 0) return ScalarVariant(static_cast<VarKind>(code), code_at);

  // Only the array bit is taken off; other stray bits stay in the kind and fail the check that
  // follows.
  const auto kind = static_cast<VarKind>(code - kVarTypeArray);
  if (!IsArrayElementKind(kind)) {
    UnknownTypeCode(code, FileByte(code_at));
  }
  // The outermost value has depth 0, so 32 arrays may lie within each other and the next one is
  // refused.
  if (depth >= kMaxArrayNesting) {
    throw Error(kErrInvalidCall, "Arrays nested too deeply at byte " + std::to_string(FileByte(code_at)));
  }
  std::vector<ArrayBound> bounds = ArrayDescriptor();
  // Every element takes bytes of its own, so the bytes left bound the element count.
  // The total is what counts: a dimension of 0 anywhere makes an empty array, however
  // long the others are. Each factor is checked before it is taken, so the product
  // cannot overflow.
  const uint64_t most = Remaining() / MinElementBytes(kind);
  const bool empty = std::any_of(bounds.begin(), bounds.end(),
                                 [](const ArrayBound& b) { return b.count == 0; });
  // Skipping empty arrays also keeps a count of 0 out of the division below.
  if (!empty) {
    uint64_t total = 1;
    for (const ArrayBound& b : bounds) {
      const auto count = static_cast<uint64_t>(b.count);
      // With 100 bytes left, `most` is 50 Integers. Bounds of 10 by 5 pass, as 50 / 5 is 10; with
      // 10 by 6, 50 / 6 is 8, less than the 10 so far, and it throws.
      if (total > most / count) ThrowPastEnd();
      total *= count;
    }
  }
  VariantArray array(kind, std::move(bounds));
  for (size_t i = 0; i < array.size(); ++i) {
    // Elements come in the order PutVariant wrote them. A failure midway leaves pos_ inside the
    // array; VariantValue and PropertyEntry put it back.
    array.Set(i, kind == VarKind::Variant ? VariantAt(depth + 1) : ScalarVariant(kind, code_at));
  }
  return Variant(std::move(array));
}

}  // namespace mdv::base
