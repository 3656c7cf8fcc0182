/*
 * Checks the binary format that BinaryWriter produces and BinaryReader takes back, byte for byte.
 * Writer tests compare buffers with hex text turned into bytes by Hex. Round-trip tests hand the
 * writer's buffer to a reader, which must make its reads in the order of the writes, because plain
 * fields carry no type tag. Where a call must be refused, the tests look at the Error number, and
 * many also check that the buffer or the read position is as it was before. Two small ByteSource
 * classes feed the same reader from something other than memory, and the last test goes through a
 * real file.
 */
#include "base/binary_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"

namespace mdv::base {
namespace {

// "02 00 41 42" -> the four bytes.
std::string Hex(std::string_view text) {
  std::string out;
  // Holds the first digit of a pair until its partner comes; -1 means none is waiting. For "4E", 4
  // is held and E gives 4 * 16 + 14 = 78. A digit left without a partner at the end is dropped.
  int high = -1;
  for (const char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    // Characters that are not hex digits are passed over, even between the two digits of a pair,
    // so the grouping of the text has no effect on the bytes.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

// Uses a fresh writer for each call, so the returned string holds just the bytes of that one
// write.
std::string Written(const std::function<void(BinaryWriter&)>& write) {
  BinaryWriter w;
  write(w);
  return w.Take();
}

// Runs `f` and returns the number of the Error it throws (0 when none).
int ErrorNumberOf(const std::function<void()>& f) {
  // Catches Error alone: an exception of another type passes through and fails the running test.
  // An Error with number 0 would look like success here.
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

// A real Object that a Variant can hold, for the tests of values that cannot be saved. Each name
// lookup gives kNoMember and Invoke returns an Empty Variant.
class NoMembers : public Object {
 public:
  int GetMemberId(std::string_view) const override { return kNoMember; }
  Variant Invoke(int, InvokeKind, std::span<Variant>) override { return {}; }
};

// Builds a one-dimensional Long array. Set takes a zero-based flat index whatever the lower bound
// is: LongArray({7, 8}, 1) fills slots 0 and 1, which are subscripts 1 and 2. An empty vector
// gives a dimension of count 0.
Variant LongArray(std::vector<int32_t> values, int32_t lower_bound) {
  VariantArray a(VarKind::Long, {ArrayBound{static_cast<int32_t>(values.size()), lower_bound}});
  for (size_t i = 0; i < values.size(); ++i) a.Set(i, Variant(values[i]));
  return Variant(std::move(a));
}

// Pins the bytes of single fields. Numbers are little-endian, so -1000 (FFFFFC18) is 18 FC FF FF.
// A Boolean takes two bytes, FF FF for true. Text puts a 16-bit byte count before its Windows-1252
// bytes, while FixedText writes no count and pads with spaces or cuts to the width.
TEST(BinaryWriterTest, FieldsHaveTheirFileLayout) {
  struct Case {
    const char* name;
    std::function<void(BinaryWriter&)> write;
    std::string bytes;
  };
  // An array descriptor is a 16-bit number of dimensions, then a count and a lower bound of 32
  // bits each per dimension. A table of n records is written as n + 1 slots from 0, so 2 records
  // give a count of 3, but a table of no records is the same two zero bytes as an absent array.
  // The bulk arrays write their elements alone, so a reader has to learn the number elsewhere.
  const Case cases[] = {
      {"i16", [](BinaryWriter& w) { w.I16(-2); }, Hex("FE FF")},
      {"u16", [](BinaryWriter& w) { w.U16(0x1234); }, Hex("34 12")},
      {"i32", [](BinaryWriter& w) { w.I32(-1000); }, Hex("18 FC FF FF")},
      {"u32", [](BinaryWriter& w) { w.U32(0x01020304); }, Hex("04 03 02 01")},
      {"i64", [](BinaryWriter& w) { w.I64(15000); }, Hex("98 3A 00 00 00 00 00 00")},
      {"f32", [](BinaryWriter& w) { w.F32(1.0f); }, Hex("00 00 80 3F")},
      {"f64", [](BinaryWriter& w) { w.F64(-2.5); }, Hex("00 00 00 00 00 00 04 C0")},
      {"byte", [](BinaryWriter& w) { w.Byte(200); }, Hex("C8")},
      {"boolean true", [](BinaryWriter& w) { w.Boolean(true); }, Hex("FF FF")},
      {"boolean false", [](BinaryWriter& w) { w.Boolean(false); }, Hex("00 00")},
      {"zeros", [](BinaryWriter& w) { w.Zeros(3); }, Hex("00 00 00")},
      {"text AB", [](BinaryWriter& w) { w.Text("AB"); }, Hex("02 00 41 42")},
      {"empty text", [](BinaryWriter& w) { w.Text(""); }, Hex("00 00")},
      {"text counts cp1252 bytes", [](BinaryWriter& w) { w.Text("\xC3\xA9\xE2\x82\xAC"); },
       Hex("02 00 E9 80")},
      {"fixed text padded", [](BinaryWriter& w) { w.FixedText("ab", 4); }, "ab  "},
      {"fixed text cut", [](BinaryWriter& w) { w.FixedText("abcdef", 3); }, "abc"},
      {"absent array", [](BinaryWriter& w) { w.AbsentArray(); }, Hex("00 00")},
      {"array descriptor", [](BinaryWriter& w) { w.ArrayDescriptor(3, 1); },
       Hex("01 00 03 00 00 00 01 00 00 00")},
      {"table of no records", [](BinaryWriter& w) { w.TableDescriptor(0); }, Hex("00 00")},
      {"table of two records", [](BinaryWriter& w) { w.TableDescriptor(2); },
       Hex("01 00 03 00 00 00 00 00 00 00")},
      {"empty property entry", [](BinaryWriter& w) { w.EmptyPropertyEntry(); },
       Hex("00 00 00 00")},
      {"empty property set", [](BinaryWriter& w) { w.EmptyPropertySet(); },
       Hex("00 00 00 00 00 00 00 00")},
      {"doubles in bulk", [](BinaryWriter& w) { w.F64Array(std::vector<double>{1.0, 2.0}); },
       Hex("00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40")},
      {"longs in bulk", [](BinaryWriter& w) { w.I32Array(std::vector<int32_t>{1, -1}); },
       Hex("01 00 00 00 FF FF FF FF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.write), c.bytes);
  }
}

TEST(BinaryWriterTest, PropertySetWithTwoEntriesHasItsFileLayout) {
  // Entries "Name" and "Layer": descriptor of 3 records from 0, the empty entry,
  // the two entries, Count 2, Deleted False.
  BinaryWriter w;
  w.TableDescriptor(2);
  // Fills slot 0 with 4 zero bytes: a key of length 0, then the type code of Empty.
  w.EmptyPropertyEntry();
  // An entry is the key as Text followed by the value with its type code: 04 00 and "Name", then
  // 08 00 for a String, the length 02 00 and "P1".
  w.PropertyEntry("Name", Variant("P1"));
  w.PropertyEntry("Layer", Variant(int32_t{3}));
  w.I32(2);
  w.Boolean(false);
  EXPECT_EQ(w.Buffer(), Hex("01 00 03 00 00 00 00 00 00 00"
                            "00 00 00 00"
                            "04 00 4E 61 6D 65 08 00 02 00 50 31"
                            "05 00 4C 61 79 65 72 03 00 03 00 00 00"
                            "02 00 00 00 00 00"));
}

struct VariantCase {
  const char* name;
  Variant value;
  std::string bytes;
};

// Sample values with their saved form: a 16-bit type code, then the payload. An array adds 2000
// hex to the code of its elements, so an array of Long (3) starts 03 20, followed by its
// dimensions and elements. Elements of a typed array have no code of their own, while those of a
// Variant array each carry one. Currency is an integer scaled by 10000, so 1.5 is stored as 15000.
std::vector<VariantCase> VariantCases() {
  VariantArray mixed(VarKind::Variant, {ArrayBound{2, 0}});
  mixed.Set(size_t{0}, Variant(1.0));
  mixed.Set(size_t{1}, Variant("A"));
  VariantArray grid(VarKind::Integer, {ArrayBound{2, 0}, ArrayBound{2, 1}});
  // Filled by flat index: the values 1 to 4 are saved in the order of their slots, after two
  // bounds of 8 bytes each.
  for (size_t i = 0; i < 4; ++i) grid.Set(i, Variant(static_cast<int16_t>(i + 1)));
  VariantArray names(VarKind::String, {ArrayBound{2, 1}});
  // Slot 1 stays unset and is saved as a String of length 0, the closing 00 00 of its row.
  names.Set(size_t{0}, Variant("x"));
  return {
      {"Empty", Variant(), Hex("00 00")},
      {"Null", Variant::Null(), Hex("01 00")},
      {"Integer", Variant(int16_t{-1}), Hex("02 00 FF FF")},
      {"Long", Variant(int32_t{1}), Hex("03 00 01 00 00 00")},
      {"Single", Variant(1.0f), Hex("04 00 00 00 80 3F")},
      {"Double", Variant(1.0), Hex("05 00 00 00 00 00 00 00 F0 3F")},
      {"Currency 1.5 as 15000", Variant::Currency(1.5), Hex("06 00 98 3A 00 00 00 00 00 00")},
      {"Date", Variant::Date(2.0), Hex("07 00 00 00 00 00 00 00 00 40")},
      {"String DTM 1", Variant("DTM 1"), Hex("08 00 05 00 44 54 4D 20 31")},
      {"String in cp1252", Variant("\xE2\x82\xAC"), Hex("08 00 01 00 80")},
      {"Boolean true", Variant(true), Hex("0B 00 FF FF")},
      {"Boolean false", Variant(false), Hex("0B 00 00 00")},
      {"Byte", Variant::Byte(200), Hex("11 00 C8")},
      {"array of Long", LongArray({7, 8}, 1),
       Hex("03 20 01 00 02 00 00 00 01 00 00 00 07 00 00 00 08 00 00 00")},
      {"empty array of Long", LongArray({}, 0), Hex("03 20 01 00 00 00 00 00 00 00 00 00")},
      {"array of Variant", Variant(std::move(mixed)),
       Hex("0C 20 01 00 02 00 00 00 00 00 00 00"
           "05 00 00 00 00 00 00 00 F0 3F 08 00 01 00 41")},
      {"two-dimensional array", Variant(std::move(grid)),
       Hex("02 20 02 00 02 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00"
           "01 00 02 00 03 00 04 00")},
      {"array of String", Variant(std::move(names)),
       Hex("08 20 01 00 02 00 00 00 01 00 00 00 01 00 78 00 00")},
  };
}

// Runs each sample both ways. The kind is compared apart from the value, so a read that gave an
// equal number of another kind would fail, and AtEnd shows that the reader used up exactly what
// the writer produced.
TEST(BinaryVariantTest, WritesEveryKindAndReadsItBack) {
  for (const VariantCase& c : VariantCases()) {
    SCOPED_TRACE(c.name);
    BinaryWriter w;
    w.VariantValue(c.value);
    EXPECT_EQ(w.Buffer(), c.bytes);
    BinaryReader r(w.Buffer());
    const Variant back = r.VariantValue();
    EXPECT_TRUE(back == c.value);
    EXPECT_EQ(back.VarType(), c.value.VarType());
    EXPECT_TRUE(r.AtEnd());
  }
}

// The reader checked the running product of the dimensions against the bytes left, so
// an empty array whose first dimension was not the empty one (10 x 0) saved but failed
// to read back (62).
TEST(BinaryVariantTest, EmptyMultiDimensionalArrayFailedToReadBack) {
  // For 10 x 0, a check made after the first dimension asks for 10 Doubles, 80 bytes that are not
  // there, although the array holds nothing. The last shape puts the zero between two counts of
  // 2^31 - 1, so neither the place of the empty dimension nor the size of the others may matter.
  const std::vector<ArrayBound> shapes[] = {
      {ArrayBound{10, 0}, ArrayBound{0, 0}},
      {ArrayBound{0, 1}, ArrayBound{10, 1}},
      {ArrayBound{2147483647, 0}, ArrayBound{0, 0}, ArrayBound{2147483647, 0}},
  };
  for (const std::vector<ArrayBound>& shape : shapes) {
    SCOPED_TRACE(shape[0].count);
    const Variant value(VariantArray(VarKind::Double, shape));
    BinaryWriter w;
    w.VariantValue(value);
    // The type code and the number of dimensions take 2 bytes each and every bound takes 8: 20
    // bytes for two dimensions, 28 for three.
    EXPECT_EQ(w.Size(), 4 + 8 * shape.size());  // the descriptor and no element
    BinaryReader r(w.Buffer());
    EXPECT_TRUE(r.VariantValue() == value);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(BinaryVariantTest, ValuesTheFilesCannotHoldAreRefusedAndNothingIsWritten) {
  VariantArray with_object(VarKind::Variant, {ArrayBound{2, 0}});
  // A value that can be saved comes before the object, so a writer that stored elements as it met
  // them would have put out the descriptor and 5.0 before reaching the refusal.
  with_object.Set(size_t{0}, Variant(5.0));
  with_object.Set(size_t{1}, Variant(std::make_shared<NoMembers>()));
  struct Case {
    const char* name;
    Variant value;
    int number;
  };
  const Case cases[] = {
      {"object", Variant(std::make_shared<NoMembers>()), kErrInvalidCall},
      {"Nothing", Variant::Nothing(), kErrInvalidCall},
      {"object inside an array", Variant(std::move(with_object)), kErrInvalidCall},
      {"missing-argument marker", Variant::Missing(), kErrTypeMismatch},
      {"array of objects", Variant(VariantArray(VarKind::Object, {ArrayBound{1, 0}})),
       kErrInvalidCall},
      {"string too long", Variant(std::string(70000, 'x')), kErrOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryWriter w;
    // Earlier content that must survive both refused calls. With an empty writer, a rollback that
    // went too far would not show.
    w.I16(7);
    try {
      w.VariantValue(c.value);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
      if (c.number == kErrInvalidCall) {
        EXPECT_EQ(e.description(), "Cannot save an object reference");
      }
    }
    try {
      // In an entry the key precedes the value, so the refusal must keep "Key" out of the buffer
      // too.
      w.PropertyEntry("Key", c.value);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
    }
    EXPECT_EQ(w.Buffer(), Hex("07 00"));
  }
}

TEST(BinaryWriterTest, TextTooLongForItsLengthIsRefusedAndNothingIsWritten) {
  BinaryWriter w;
  // 65535 is the largest count a 16-bit length can hold; with the 2 bytes of the length itself the
  // buffer comes to 65537.
  w.Text(std::string(65535, 'a'));
  EXPECT_EQ(w.Size(), 65537u);

  BinaryWriter refused;
  try {
    refused.Text(std::string(65536, 'a'));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrOverflow);
    EXPECT_NE(e.description().find("65536"), std::string::npos) << e.description();
  }
  EXPECT_EQ(refused.Size(), 0u);

  // The limit counts Windows-1252 bytes, not UTF-8 ones: 40000 x "é" is 80000 bytes
  // in memory and 40000 in the file.
  std::string accents;
  for (int i = 0; i < 40000; ++i) accents += "\xC3\xA9";
  BinaryWriter fits;
  fits.Text(accents);
  EXPECT_EQ(fits.Size(), 40002u);
}

TEST(BinaryWriterTest, TableDescriptorRefusesCountsWithoutRoomForSlotZero) {
  BinaryWriter w;
  // The stored count is one more than the number of records, so 2147483647 records would need
  // 2147483648, which is past int32_t.
  EXPECT_EQ(ErrorNumberOf([&] { w.TableDescriptor(std::numeric_limits<int32_t>::max()); }),
            kErrOverflow);
  // Here the stored count would be 0, a table without even its slot zero.
  EXPECT_EQ(ErrorNumberOf([&] { w.TableDescriptor(-1); }), kErrOverflow);
  EXPECT_EQ(w.Size(), 0u);
}

TEST(BinaryReaderTest, ReadsWhatTheWriterWrote) {
  // Four doubles leave no padding between them, so PodArray can store a Record as its 32 raw bytes
  // and give it back unchanged.
  struct Record {
    double x, y, z, t;
  };
  const std::vector<Record> points = {{1, 2, 3, 0}, {-4.5, 1e300, 0, 2}};
  BinaryWriter w;
  w.I16(-2);
  w.U16(65535);
  w.I32(std::numeric_limits<int32_t>::min());
  w.U32(4000000000u);
  w.I64(-5);
  w.F32(0.1f);
  w.F64(0.1);
  w.Byte(255);
  w.Boolean(true);
  w.Text("Quota \xE2\x82\xAC");
  w.FixedText("Nothing", 10);
  w.PodArray(std::span<const Record>(points));
  w.F64Array(std::vector<double>{1.5, -0.0});
  w.I32Array(std::vector<int32_t>{9});
  w.PropertyEntry("Layer", Variant("Rilievo"));

  // The reads repeat the order of the writes. Values at the edge of their type show a wrong sign
  // or width: 65535 read as a signed 16-bit number would be -1.
  BinaryReader r(w.Buffer());
  EXPECT_EQ(r.Size(), w.Size());
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.U16(), 65535);
  EXPECT_EQ(r.I32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.U32(), 4000000000u);
  EXPECT_EQ(r.I64(), -5);
  EXPECT_EQ(r.F32(), 0.1f);
  EXPECT_EQ(r.F64(), 0.1);
  EXPECT_EQ(r.Byte(), 255);
  EXPECT_TRUE(r.Boolean());
  EXPECT_EQ(r.Text(), "Quota \xE2\x82\xAC");
  // The width is not in the data, so the reader has to pass the same 10 as the writer. The padding
  // comes back as part of the text.
  EXPECT_EQ(r.FixedText(10), "Nothing   ");
  // Raw arrays carry no count either; the 2 is the caller's knowledge.
  const std::vector<Record> back = r.PodArray<Record>(2);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].x, -4.5);
  EXPECT_EQ(back[1].y, 1e300);
  EXPECT_EQ(back[1].t, 2);
  EXPECT_EQ(r.F64Array(2), (std::vector<double>{1.5, -0.0}));
  EXPECT_EQ(r.I32Array(1), std::vector<int32_t>{9});
  std::string key;
  Variant value;
  r.PropertyEntry(key, value);
  EXPECT_EQ(key, "Layer");
  EXPECT_TRUE(value == Variant("Rilievo"));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(BinaryReaderTest, DescriptorsAndTables) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ArrayBound> dims;  // expected from ArrayDescriptor
    int table_error;               // expected from TableDescriptor (0 = none)
  };
  // Each bound is a count and then a lower bound: in the last row 02 00 00 00 01 00 00 00 is {2,
  // 1} and 04 00 00 00 FF FF FF FF is {4, -1}. A table may be absent or have one dimension; two
  // are refused.
  const Case cases[] = {
      {"absent", Hex("00 00"), {}, 0},
      {"one dimension", Hex("01 00 03 00 00 00 00 00 00 00"), {{3, 0}}, 0},
      {"two dimensions", Hex("02 00 02 00 00 00 01 00 00 00 04 00 00 00 FF FF FF FF"),
       {{2, 1}, {4, -1}}, kErrInvalidCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryReader r(c.bytes);
    const std::vector<ArrayBound> dims = r.ArrayDescriptor();
    ASSERT_EQ(dims.size(), c.dims.size());
    for (size_t i = 0; i < dims.size(); ++i) {
      EXPECT_EQ(dims[i].count, c.dims[i].count);
      EXPECT_EQ(dims[i].lower_bound, c.dims[i].lower_bound);
    }
    EXPECT_TRUE(r.AtEnd());
    // A second reader starts again from the first byte, since r has used up the descriptor. The
    // two-dimensional descriptor is well formed, so TableDescriptor can refuse it only after
    // looking into it, and must then return to where it started.
    BinaryReader t(c.bytes);
    EXPECT_EQ(ErrorNumberOf([&] { t.TableDescriptor(); }), c.table_error);
    if (c.table_error != 0) {
      EXPECT_EQ(t.Position(), 0u);
    }
  }
  // Count -1 from lower bound 0: a negative count has to be a subscript error, not be taken for a
  // huge unsigned one.
  const std::string negative_bytes = Hex("01 00 FF FF FF FF 00 00 00 00");
  BinaryReader negative(negative_bytes);
  EXPECT_EQ(ErrorNumberOf([&] { negative.ArrayDescriptor(); }), kErrSubscript);
  EXPECT_EQ(negative.Position(), 0u);
}

TEST(BinaryReaderTest, ReadingPastTheEndFailsAndKeepsThePosition) {
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(BinaryReader&)> read;
  };
  // The compound reads are the demanding rows. In the cut variant string, the type code and the
  // length 3 can be read before the text falls short, and in the entry without value the key "A"
  // is complete. The position still has to be back at the start, so that a failed read counts as
  // not made.
  const Case cases[] = {
      {"i32 of 3 bytes", Hex("01 02 03"), [](BinaryReader& r) { r.I32(); }},
      {"f64 of 7 bytes", Hex("00 00 00 00 00 00 F0"), [](BinaryReader& r) { r.F64(); }},
      {"byte of nothing", "", [](BinaryReader& r) { r.Byte(); }},
      {"text longer than the data", Hex("05 00 41 42"), [](BinaryReader& r) { r.Text(); }},
      {"text without its length", Hex("05"), [](BinaryReader& r) { r.Text(); }},
      {"fixed text", "ab", [](BinaryReader& r) { r.FixedText(3); }},
      {"bytes", "ab", [](BinaryReader& r) { r.Bytes(3); }},
      {"skip", "ab", [](BinaryReader& r) { r.Skip(3); }},
      {"doubles", Hex("00 00 00 00 00 00 F0 3F"), [](BinaryReader& r) { r.F64Array(2); }},
      {"variant value cut", Hex("05 00 00 00"), [](BinaryReader& r) { r.VariantValue(); }},
      {"variant string cut", Hex("08 00 03 00 41"), [](BinaryReader& r) { r.VariantValue(); }},
      {"array elements cut", Hex("03 20 01 00 02 00 00 00 00 00 00 00 07 00 00 00"),
       [](BinaryReader& r) { r.VariantValue(); }},
      {"entry without value", Hex("01 00 41"),
       [](BinaryReader& r) {
         std::string k;
         Variant v;
         r.PropertyEntry(k, v);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryReader r(c.bytes);
    try {
      c.read(r);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrInputPastEnd);
      EXPECT_EQ(e.description(), "Input past end of file");
    }
    EXPECT_EQ(r.Position(), 0u);
  }
}

TEST(BinaryReaderTest, JunkCountsFailBeforeAllocating) {
  struct Case {
    const char* name;
    std::string bytes;
    int number;
  };
  // Sizes claimed by the data are held against the bytes that are left. 65535 dimensions would
  // need 524280 bytes of bounds where 8 exist, and three counts of 2^31 - 1 multiply to about
  // 2^93, more than 64 bits can hold. In the last row both Byte elements are present, so the size
  // passes; what fails is the last subscript, 2147483647 + 1.
  const Case cases[] = {
      {"2^31-1 doubles", Hex("05 20 01 00 FF FF FF 7F 00 00 00 00 00 00"), kErrInputPastEnd},
      {"product of dimensions beyond 64 bits",
       Hex("02 20 03 00 FF FF FF 7F 00 00 00 00 FF FF FF 7F 00 00 00 00 FF FF FF 7F 00 00 00 00"),
       kErrInputPastEnd},
      {"65535 dimensions", Hex("02 20 FF FF 01 00 00 00 00 00 00 00"), kErrInputPastEnd},
      {"negative element count", Hex("02 20 01 00 FE FF FF FF 00 00 00 00"), kErrSubscript},
      {"last subscript beyond 32 bits", Hex("11 20 01 00 02 00 00 00 FF FF FF 7F 01 02"),
       kErrOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryReader r(c.bytes);
    EXPECT_EQ(ErrorNumberOf([&] { r.VariantValue(); }), c.number);
    EXPECT_EQ(r.Position(), 0u);
  }
  const std::string four_zeros = Hex("00 00 00 00");
  BinaryReader r(four_zeros);
  // Four bytes are left: 2 items of 2 bytes just fit, while 3 would need 6.
  EXPECT_EQ(ErrorNumberOf([&] { r.CheckCount(2, 2); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { r.CheckCount(3, 2); }), kErrInputPastEnd);
  EXPECT_EQ(ErrorNumberOf([&] { r.CheckCount(-1, 2); }), kErrSubscript);
  // A plain 64-bit product would wrap to -32 here and seem small enough to pass.
  EXPECT_EQ(ErrorNumberOf([&] { r.CheckCount(std::numeric_limits<int64_t>::max(), 32); }),
            kErrInputPastEnd);
  EXPECT_EQ(ErrorNumberOf([&] { r.PodArray<double>(size_t{1} << 60); }), kErrInputPastEnd);
}

TEST(BinaryReaderTest, UnknownTypeCodesAreTypeMismatches) {
  // The low byte comes first, as in the data, so "05 40" is 4005 hex: the code of a Double with
  // one more bit set. "00 20" shows that Empty, valid as a value of its own, is not valid as the
  // element kind of an array.
  const char* const codes[] = {
      "09 00",  // object
      "0A 00",  // error
      "0E 00",  // decimal
      "24 00",  // record
      "05 40",  // by reference
      "00 20",  // array of Empty
      "09 20",  // array of objects
      "FF FF",
  };
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    // The zeros after the code keep the end of the data from being the reason for the failure.
    const std::string bytes = Hex(code) + std::string(16, '\0');
    BinaryReader r(bytes);
    try {
      r.VariantValue();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrTypeMismatch);
      EXPECT_NE(e.description().find("type code"), std::string::npos) << e.description();
    }
    EXPECT_EQ(r.Position(), 0u);
  }
}

TEST(BinaryReaderTest, DeeplyNestedArraysAreRefused) {
  // Each level is an array of one Variant holding the next level.
  std::string bytes;
  // A level takes 12 bytes: array of Variant, one dimension, count 1, lower bound 0. All levels
  // are complete, so the refusal comes from the depth and not from missing bytes. The test leaves
  // open which error is thrown and where between 3 and 100 levels the limit lies.
  for (int i = 0; i < 100; ++i) bytes += Hex("0C 20 01 00 01 00 00 00 00 00 00 00");
  bytes += Hex("00 00");
  BinaryReader r(bytes);
  EXPECT_NE(ErrorNumberOf([&] { r.VariantValue(); }), 0);
  EXPECT_EQ(r.Position(), 0u);

  // A few levels are fine.
  std::string shallow;
  for (int i = 0; i < 3; ++i) shallow += Hex("0C 20 01 00 01 00 00 00 00 00 00 00");
  // The innermost element is the Integer 7, reached below through three array() steps.
  shallow += Hex("02 00 07 00");
  BinaryReader s(shallow);
  const Variant v = s.VariantValue();
  EXPECT_TRUE(v.array()[0].array()[0].array()[0] == Variant(int16_t{7}));
}

TEST(BinaryReaderTest, ZeroFillTakesMissingBytesAsZeros) {
  // A file that ends where an empty table's slot 0 should be.
  const std::string bytes = Hex("07 00 00 00 01");
  BinaryReader r(bytes);
  EXPECT_EQ(r.I32(), 7);
  // Filling has to be asked for; without it, reads past the end throw. From here on, missing bytes
  // count as zeros and the position stops at the end of the data.
  r.SetZeroFillPastEnd(true);
  EXPECT_TRUE(r.ZeroFillPastEnd());
  EXPECT_EQ(r.I16(), 1);  // one byte there, one missing
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.F64(), 0.0);
  EXPECT_EQ(r.Text(), "");
  // Key and value start with other contents so that the test sees them overwritten: zeros read as
  // a key of length 0 and the type code of Empty.
  std::string key = "x";
  Variant value(1.0);
  r.PropertyEntry(key, value);
  EXPECT_EQ(key, "");
  EXPECT_TRUE(value.IsEmpty());
  r.Skip(32);
  EXPECT_EQ(r.TableDescriptor().count, 0);
  EXPECT_TRUE(r.AtEnd());
  // Filling does not stretch counts. CheckCount still measures against the bytes really there,
  // otherwise a junk count could be met with any number of zeros.
  EXPECT_EQ(ErrorNumberOf([&] { r.CheckCount(1, 32); }), kErrInputPastEnd);
  r.SetZeroFillPastEnd(false);
  EXPECT_EQ(ErrorNumberOf([&] { r.I16(); }), kErrInputPastEnd);
}

// Bytes served from a string in the pieces the reader asks for; every request must lie
// within the size the reader was given.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  void CopyOut(size_t at, void* out, size_t n) override {
    ++calls;
    if (at + n > given) {
      ADD_FAILURE() << "asked for bytes " << at << " to " << at + n << " of " << given;
      return;
    }
    std::memcpy(out, bytes_.data() + at, n);
  }
  // The size the reader was told, which may be less than the string holds, so a request past it is
  // reported even where bytes exist. It starts at 0, so a test has to set it before the first
  // read.
  size_t given = 0;
  // Counts the CopyOut calls, so a test can show that a read asked for nothing.
  int calls = 0;

 private:
  std::string bytes_;
};

// A source that holds 5 bytes at a time in one buffer, read again wherever a reader
// asks for bytes it does not hold: what a reader took from the buffer before is gone.
class WindowSource : public ByteSource {
 public:
  explicit WindowSource(std::string bytes) : bytes_(std::move(bytes)) {}
  void CopyOut(size_t at, void* out, size_t n) override { std::memcpy(out, bytes_.data() + at, n); }
  std::span<const char> Held(size_t at) override {
    // Only a position outside the window loads it again. The new window begins at the asked byte
    // and is shorter than 5 near the end of the data.
    if (at < at_ || at >= at_ + held_.size()) {
      at_ = at;
      held_ = bytes_.substr(at, 5);  // the same buffer, other bytes
      // Spans handed out earlier point into the buffer that was just overwritten; the counter
      // inherited from ByteSource marks that change.
      ++generation_;
    }
    // Runs from the asked byte to the end of the window, so it can be shorter than the field being
    // read.
    return std::span<const char>(held_).subspan(at - at_);
  }

 private:
  std::string bytes_, held_;
  size_t at_ = 0;
};

// Readers over a source that holds a little at a time read what readers over the bytes
// in memory read, a copy of a reader still reading after the other moved the source on,
// fields across the end of what is held included.
TEST(BinaryReaderTest, ReadersOfOneSourceReadTheirOwnBytes) {
  std::string bytes;
  // Steps of 7 modulo 256 give 64 different byte values, so a read from a wrong position shows as
  // a wrong number.
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 7 + 1);
  WindowSource source(bytes);
  BinaryReader a(source, bytes.size()), memory_a(bytes);
  // One call takes 6 bytes, more than the window holds, so it cannot be served from a single
  // filling.
  const auto both = [](BinaryReader& r) { return std::to_string(r.U16()) + "," + std::to_string(r.I32()); };
  EXPECT_EQ(a.U16(), memory_a.U16());
  // The copies are made at position 2. Reader a then runs on to 26, b has to pull the window back
  // and read the same 24 bytes, and a last read of a goes on from 26.
  BinaryReader b = a, memory_b = memory_a;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(both(a), both(memory_a));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(both(b), both(memory_b));
  EXPECT_EQ(both(a), both(memory_a));
}

// A reader over a source gives what a reader over the same bytes in memory gives,
// cut short included: past the end it fails or zero-fills without asking the source.
TEST(BinaryReaderTest, ASourceReadsAsTheBytesInMemory) {
  BinaryWriter w;
  w.I16(-2);
  w.F64(0.1);
  w.Text("Quota \xE2\x82\xAC");
  w.I32Array(std::vector<int32_t>{9, -1, 7});
  w.PropertyEntry("Layer", Variant("Rilievo"));
  w.VariantValue(Variant(2.5));
  const std::string bytes(w.Buffer());

  // Joins all that was read into one string, with the final position and an end mark, so a single
  // comparison covers both the values and the progress. The reads follow the order of the writes
  // above.
  auto read_all = [](BinaryReader& r) {
    // One read per statement: the operands of + come in no fixed order.
    std::string seen = std::to_string(r.I16());
    seen += "|" + std::to_string(r.F64());
    seen += "|" + r.Text();
    int32_t three[3] = {};
    r.PodsInto(three, 3);
    for (const int32_t v : three) seen += "|" + std::to_string(v);
    std::string key;
    Variant value;
    r.PropertyEntry(key, value);
    seen += "|" + key + "=" + value.ToString();
    seen += "|" + r.VariantValue().ToString();
    return seen + "|" + std::to_string(r.Position()) + (r.AtEnd() ? " end" : "");
  };
  BinaryReader memory(bytes);
  StringSource source(bytes);
  source.given = bytes.size();
  BinaryReader from_source(source, bytes.size());
  EXPECT_EQ(from_source.Size(), bytes.size());
  EXPECT_EQ(read_all(from_source), read_all(memory));

  // The first 3 bytes only.
  source.given = 3;
  BinaryReader cut(source, 3);
  EXPECT_EQ(ErrorNumberOf([&] { cut.I32(); }), kErrInputPastEnd);
  EXPECT_EQ(cut.Position(), 0u);
  int32_t four[4] = {};
  // A bulk read is held to the same limit: one int32_t needs 4 bytes and 3 are left.
  EXPECT_EQ(ErrorNumberOf([&] { cut.PodsInto(four, 1); }), kErrInputPastEnd);
  cut.SetZeroFillPastEnd(true);
  // -2 as an i16 (FE FF), the first byte of 0.1 (9A), then a zero for the missing one.
  EXPECT_EQ(cut.I32(), 0x009AFFFE);
  EXPECT_TRUE(cut.AtEnd());
  // The reader now stands at the end, so the eight zero bytes must come from the reader itself,
  // without a call to CopyOut.
  source.calls = 0;
  EXPECT_EQ(cut.F64(), 0.0);
  EXPECT_EQ(source.calls, 0);
}

TEST(BinaryFileTest, SavesThroughATemporaryFileAndLoadsBack) {
  // The process id keeps test runs at the same time from sharing one directory and deleting it
  // under each other.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mdv_binary_io_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "list.bin").string();

  BinaryWriter w;
  w.I32(1);
  w.Text("DTM 1");
  w.SaveToFile(path);
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, w.Buffer());
  BinaryReader r(bytes);
  EXPECT_EQ(r.I32(), 1);
  EXPECT_EQ(r.Text(), "DTM 1");

  // A failed save leaves nothing behind and the old file as it was.
  BinaryWriter other;
  other.I32(2);
  // The parent directory does not exist and the save must not create it; the listing below would
  // count it as a second entry.
  EXPECT_EQ(ErrorNumberOf([&] { other.SaveToFile((dir / "missing" / "x.bin").string()); }),
            kErrFileNotFound);
  EXPECT_EQ(ReadFileBytes(path), bytes);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  // The one entry is list.bin, so no temporary file is left over from the first save either.
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mdv::base
