// The binary and text readers on every truncated prefix of a valid file and on junk:
// each read either succeeds or throws Error, never reads outside its bytes (run
// under AddressSanitizer with MDV_SANITIZE) and never allocates from a junk count.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "base/error.h"
#include "base/text_records.h"
#include "base/variant.h"

namespace mdv::base {
namespace {

// A file shaped like the point-list file: header fields, a Variant tag, a table of
// fixed records with slot 0, a table of property sets and a table of entries.
std::string SampleBinaryFile() {
  VariantArray tags(VarKind::Variant, {ArrayBound{3, 1}});
  tags.Set(size_t{0}, Variant("DTM \xC3\xA9"));
  tags.Set(size_t{1}, Variant::Currency(2.5));
  tags.Set(size_t{2}, Variant(VariantArray::Vector(VarKind::Double, 0, 2)));

  BinaryWriter w;
  w.I32(1);
  for (int i = 0; i < 8; ++i) w.F64(i * 1.5);
  w.VariantValue(Variant(std::move(tags)));
  w.I32(0xFF);
  w.F64(100.25);
  w.I32(2);  // points
  w.I32(1);  // property sets
  w.I32(2);  // entries
  w.Zeros(32);
  for (const double v : {1.0, 2.0, 3.0, 1.0, 4.0, 5.0, 6.0, 2.0}) w.F64(v);
  w.EmptyPropertySet();
  w.TableDescriptor(2);
  w.EmptyPropertyEntry();
  w.PropertyEntry("Name", Variant("P1"));
  w.PropertyEntry("Visible", Variant(true));
  w.I32(2);
  w.Boolean(false);
  w.EmptyPropertyEntry();
  w.PropertyEntry("Created", Variant::Date(45000.25));
  w.PropertyEntry("Flags", Variant::Null());
  return w.Take();
}

// Reads the sample layout back with no trust in its counts.
void ReadSample(BinaryReader& r) {
  r.I32();
  for (int i = 0; i < 8; ++i) r.F64();
  r.VariantValue();
  r.I32();
  r.F64();
  const int32_t points = r.I32();
  const int32_t sets = r.I32();
  const int32_t entries = r.I32();
  r.CheckCount(int64_t{points} + 1, 32);
  r.PodArray<double>(static_cast<size_t>(points + 1) * 4);
  r.CheckCount(int64_t{sets} + 1, 8);
  for (int32_t s = 0; s <= sets; ++s) {
    const ArrayBound table = r.TableDescriptor();
    r.CheckCount(table.count, 4);
    std::string key;
    Variant value;
    for (int32_t e = 0; e < table.count; ++e) r.PropertyEntry(key, value);
    r.I32();
    r.I16();
  }
  r.CheckCount(int64_t{entries} + 1, 4);
  std::string key;
  Variant value;
  for (int32_t e = 0; e <= entries; ++e) r.PropertyEntry(key, value);
}

// Reads all Variants and entries it can from junk, in the ways a reader might.
void ReadJunk(std::string_view bytes, bool zero_fill) {
  for (int mode = 0; mode < 3; ++mode) {
    BinaryReader r(bytes);
    r.SetZeroFillPastEnd(zero_fill);
    try {
      while (!r.AtEnd()) {
        const size_t before = r.Position();
        if (mode == 0) {
          r.VariantValue();
        } else if (mode == 1) {
          std::string key;
          Variant value;
          r.PropertyEntry(key, value);
        } else {
          ReadSample(r);
        }
        ASSERT_GT(r.Position(), before);
        ASSERT_LE(r.Position(), r.Size());
      }
    } catch (const Error&) {
      ASSERT_LE(r.Position(), r.Size());
    }
  }
}

TEST(FileReadersFuzzTest, EveryTruncatedPrefixOfABinaryFileFailsCleanly) {
  const std::string file = SampleBinaryFile();
  {
    BinaryReader whole(file);
    ReadSample(whole);
    EXPECT_TRUE(whole.AtEnd());
  }
  for (size_t n = 0; n < file.size(); ++n) {
    SCOPED_TRACE(n);
    BinaryReader r(std::string_view(file).substr(0, n));
    try {
      ReadSample(r);
      ADD_FAILURE() << "a prefix of " << n << " bytes read as a whole file";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrInputPastEnd);
    }
    ReadJunk(std::string_view(file).substr(0, n), true);
  }
}

TEST(FileReadersFuzzTest, JunkAndMutatedFilesNeverCrashTheBinaryReader) {
  std::mt19937 rng(20240611);
  const std::string file = SampleBinaryFile();
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    if (round % 2 == 0) {
      bytes.resize(rng() % 96);
      for (char& c : bytes) c = static_cast<char>(rng());
      // Plant plausible type codes so the array and string paths get exercised.
      if (!bytes.empty()) bytes[0] = static_cast<char>(rng() % 18);
      if (bytes.size() > 1) bytes[1] = static_cast<char>(rng() % 2 ? 0x20 : 0);
    } else {
      bytes = file;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
    ReadJunk(bytes, round % 3 == 0);
  }
}

TEST(FileReadersFuzzTest, TextReaderOnPrefixesAndJunk) {
  TextRecordWriter w;
  w.Field("<BEGIN OBJ>");
  w.Field("say \"hi\", \xC3\xA9");
  w.Field(-0.5);
  w.EndRecord();
  w.Field("VERTEXOBJ");
  w.Field(12.5);
  w.Field(1e300);
  w.EndRecord();
  const std::string file = w.Buffer();

  std::mt19937 rng(7);
  std::vector<std::string> inputs;
  for (size_t n = 0; n <= file.size(); ++n) inputs.push_back(file.substr(0, n));
  const char alphabet[] = "\",\r\n 1.eE-+&H#\x80\xFFx\t";
  for (int i = 0; i < 2000; ++i) {
    std::string junk(rng() % 40, ' ');
    for (char& c : junk) c = alphabet[rng() % (sizeof alphabet - 1)];
    inputs.push_back(junk);
  }
  for (const std::string& input : inputs) {
    TextRecordReader records(input);
    size_t guard = 0;
    while (!records.AtEnd()) {
      const size_t before = records.Position();
      records.ReadRecord();
      ASSERT_GT(records.Position(), before);
      ASSERT_LT(++guard, input.size() + 2);
    }
    TextRecordReader items(input);
    try {
      for (size_t i = 0; i <= input.size() + 1; ++i) {
        const size_t before = items.Position();
        if (i % 2 == 0) {
          items.ReadText();
        } else {
          items.ReadNumber();
        }
        ASSERT_GT(items.Position(), before);
      }
      ADD_FAILURE() << "more items than bytes";
    } catch (const Error& e) {
      // The end of the data, or a number too large for a double.
      EXPECT_TRUE(e.number() == kErrInputPastEnd || e.number() == kErrOverflow) << e.number();
    }
  }
}

}  // namespace
}  // namespace mdv::base
