#pragma once
// Little-endian binary records in the stored file layouts: fixed-width
// numbers, counted Windows-1252 texts, tagged Variant values, array descriptors and
// tables that carry an empty slot 0 ahead of record 1.
//
// The writer builds the whole file in memory; SaveToFile replaces the target through
// a temporary file, so a failed save leaves the old file as it was. The reader works
// on bytes held by the caller (ReadFileBytes), or taken from a ByteSource as it reads,
// and never reads outside them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/variant.h"

namespace mdv::base {

class BinaryWriter {
 public:
  BinaryWriter() = default;
  BinaryWriter(BinaryWriter&& other) noexcept;
  BinaryWriter& operator=(BinaryWriter&& other) noexcept;
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;
  ~BinaryWriter();

  // Makes room for `bytes` more ahead of a large write.
  void Reserve(size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(bytes);
  }

  void I16(int16_t v) { Put(v); }
  void U16(uint16_t v) { Put(v); }
  void I32(int32_t v) { Put(v); }
  void U32(uint32_t v) { Put(v); }
  void I64(int64_t v) { Put(v); }
  void F32(float v) { Put(v); }
  void F64(double v) { Put(v); }
  void Byte(uint8_t v) { Put(v); }
  // A 16-bit Boolean: -1 for true, 0 for false.
  void Boolean(bool v) { I16(v ? int16_t{-1} : int16_t{0}); }
  // Bytes as they stand, without a length.
  void Bytes(std::string_view bytes) { Raw(bytes.data(), bytes.size()); }
  // `count` zero bytes, such as the slot 0 of a table of fixed-size records.
  void Zeros(size_t count) {
    if (count > 0) std::memset(Extend(count), 0, count);
  }

  // Whole arrays in one copy.
  void F64Array(std::span<const double> values) { Raw(values.data(), values.size_bytes()); }
  void I32Array(std::span<const int32_t> values) { Raw(values.data(), values.size_bytes()); }
  // Records whose in-memory bytes are their file layout: T must be trivially copyable
  // and have no padding (for instance four doubles).
  template <class T>
  void PodArray(std::span<const T> records) {
    static_assert(std::is_trivially_copyable_v<T>);
    Raw(records.data(), records.size_bytes());
  }

  // A counted text: u16 length, then the Windows-1252 bytes of the UTF-8 input.
  // Throws Error 6 (and writes nothing) when the converted text exceeds 65535 bytes.
  void Text(std::string_view utf8);
  // A fixed-width text field: the Windows-1252 text cut to `width` bytes, padded
  // with blanks.
  void FixedText(std::string_view utf8, size_t width);

  // Array descriptors: u16 dimension count, then per dimension i32 count and i32
  // lower bound. AbsentArray is the descriptor of an array never sized (u16 0).
  void ArrayDescriptor(std::span<const ArrayBound> dims);
  void ArrayDescriptor(int32_t count, int32_t lower_bound);
  void AbsentArray() { U16(0); }
  // The descriptor of a table of `count` records that carries slot 0: u16 0 when the
  // table is empty, else one dimension of count + 1 records from 0. Throws Error 6
  // when count + 1 does not fit in 32 bits.
  void TableDescriptor(int32_t count);

  // A Variant: u16 type code, then the value (Currency as its value x 10000 in 64
  // bits, Date as f64, String as u16 length + Windows-1252 bytes, Boolean as i16
  // -1/0). An array writes its code plus 8192, its descriptor, then the elements;
  // an array of Variants writes each element as a whole Variant. Throws Error 5 for
  // an object reference and Error 13 for a type the files cannot hold; Error 6 for a
  // string too long. On any error nothing is written.
  void VariantValue(const Variant& value);

  // A property entry (also the setting record of the settings payloads): the key as
  // a counted text, then the value as a Variant. Nothing is written on error.
  void PropertyEntry(std::string_view key, const Variant& value);
  // The empty entry (u16 0, u16 0): slot 0 of every entry table.
  void EmptyPropertyEntry() { U32(0); }
  // The empty property set (u16 0, i32 0, i16 0): slot 0 of every set table.
  void EmptyPropertySet() { Zeros(8); }

  size_t Size() const { return size_; }
  // Forgets the bytes and keeps the room: a window a long table goes out through.
  void Clear() { size_ = 0; }
  // The bytes written so far; the view lasts until the next write.
  std::string_view Buffer() const { return {data_, size_}; }
  // A copy of the bytes; the writer is left empty.
  std::string Take();

  // Replaces `path` with the buffer through a temporary file beside it; the old file
  // survives a failure. Throws Error 53 when the folder does not exist, else 5.
  void SaveToFile(const std::string& path) const;

 private:
  // Room for `bytes` more at the end, and where they go. Field writes are a compare
  // and a memcpy; growth doubles the buffer out of line.
  char* Extend(size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(bytes);
    char* at = data_ + size_;
    size_ += bytes;
    return at;
  }
  void Grow(size_t bytes);
  template <class T>
  void Put(T v) {
    std::memcpy(Extend(sizeof v), &v, sizeof v);
  }
  void Raw(const void* data, size_t bytes) {
    if (bytes > 0) std::memcpy(Extend(bytes), data, bytes);
  }

  // A malloc'd block grown with realloc: large blocks grow by remapping pages rather
  // than copying and zero-filling them, which a std::string would do.
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Bytes a reader takes from somewhere other than one block of memory: a payload that
// lies in pieces in a file, read as it is taken.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies bytes [at, at + n) of the source to `out`; the reader asks only within the
  // size it was given. Throws base::Error when the bytes cannot be had.
  virtual void CopyOut(size_t at, void* out, size_t n) = 0;
  // Where byte `at` of the source lies in its file, as messages name it: a payload in
  // pieces counts from the start of the file, not of the payload.
  virtual size_t FileByte(size_t at) const { return at; }
  // Bytes [at, at + size) that the source holds in one piece of memory, read there if
  // need be (none when it holds none): a reader takes its small fields from them
  // without a call for each. They stay valid while Generation() stays the same.
  virtual std::span<const char> Held(size_t /*at*/) { return {}; }
  // Changes whenever memory a Held gave may hold other bytes.
  uint64_t Generation() const { return generation_; }

 protected:
  uint64_t generation_ = 0;
};

// Reads the fields a BinaryWriter writes from bytes owned by the caller. Every read
// that would go past the end throws Error 62 ("Input past end of file") and leaves the
// position where it was; nothing is ever read outside the bytes. Counts read from a
// file are checked against the bytes left before anything is allocated, so junk input
// fails fast instead of allocating.
class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : bytes_(bytes.data()), size_(bytes.size()) {}
  // The reader keeps a view: the bytes must outlive it.
  explicit BinaryReader(std::string&&) = delete;
  // The first `size` bytes of `source`, which must outlive the reader.
  BinaryReader(ByteSource& source, size_t size) : size_(size), source_(&source) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  size_t Size() const { return size_; }
  // Byte `at` as its file counts it, for messages (the source's count, else `at`).
  size_t FileByte(size_t at) const { return source_ ? source_->FileByte(at) : at; }

  // While on, a read that reaches past the end takes the missing bytes as zeros and
  // stops at the end instead of failing: files may leave out a table that never held
  // a record, slot 0 included. Count checks still apply.
  void SetZeroFillPastEnd(bool on) { zero_fill_ = on; }
  bool ZeroFillPastEnd() const { return zero_fill_; }

  int16_t I16() { return Scalar<int16_t>(); }
  uint16_t U16() { return Scalar<uint16_t>(); }
  int32_t I32() { return Scalar<int32_t>(); }
  uint32_t U32() { return Scalar<uint32_t>(); }
  int64_t I64() { return Scalar<int64_t>(); }
  float F32() { return Scalar<float>(); }
  double F64() { return Scalar<double>(); }
  uint8_t Byte() { return Scalar<uint8_t>(); }
  // A 16-bit Boolean: any non-zero value is true.
  bool Boolean() { return I16() != 0; }
  // `count` bytes as they stand.
  std::string Bytes(size_t count);
  void Skip(size_t count);

  // Whole arrays in one copy; the count is checked before allocating.
  std::vector<double> F64Array(size_t count);
  std::vector<int32_t> I32Array(size_t count);
  template <class T>
  std::vector<T> PodArray(size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    CheckCount(count, sizeof(T));
    std::vector<T> out(count);
    ReadInto(out.data(), count * sizeof(T));
    return out;
  }
  // The same into memory the caller holds (a buffer reused piece after piece).
  template <class T>
  void PodsInto(T* out, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    CheckCount(static_cast<int64_t>(count), sizeof(T));
    ReadInto(out, count * sizeof(T));
  }

  // A counted text, converted to UTF-8.
  std::string Text();
  // A fixed-width text field converted to UTF-8, padding included.
  std::string FixedText(size_t width);

  // The dimensions of an array descriptor; empty for an absent array. A negative
  // element count throws Error 9.
  std::vector<ArrayBound> ArrayDescriptor();
  // The descriptor of a one-dimensional table: {0, 0} when absent. More than one
  // dimension throws Error 5, a negative count Error 9.
  ArrayBound TableDescriptor();

  // A Variant as VariantValue writes it. An unknown type code throws Error 13.
  Variant VariantValue();
  // A property entry (or setting record): key, then value.
  void PropertyEntry(std::string& key, Variant& value);

  // Throws Error 62 unless `count` records of at least `min_record_bytes` each fit in
  // the bytes left (Error 9 for a negative count). Readers call it before sizing a
  // table from a count found in the file.
  void CheckCount(int64_t count, size_t min_record_bytes) const;

 private:
  template <class T>
  T Scalar() {
    T v{};
    ReadInto(&v, sizeof v);
    return v;
  }
  void ReadInto(void* out, size_t bytes);
  Variant VariantAt(int depth);
  Variant ScalarVariant(VarKind kind, size_t code_at);

  const char* bytes_ = nullptr;
  size_t size_ = 0;
  ByteSource* source_ = nullptr;  // when set, the bytes come from it
  // The piece of the source's bytes last held, from byte held_at_ on, while the
  // source's generation is held_generation_.
  std::span<const char> held_;
  size_t held_at_ = 0;
  uint64_t held_generation_ = 0;
  size_t pos_ = 0;
  bool zero_fill_ = false;
};

}  // namespace mdv::base
