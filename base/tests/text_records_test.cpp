/*
 * Pins the record format that TextRecordWriter produces and TextRecordReader takes apart:
 * comma-separated fields, quoted texts, CR LF after a record, Windows-1252 in the buffer and UTF-8
 * outside it. The writer gathers fields in its buffer until EndRecord closes the line, and the
 * buffer is then saved or appended to a file. The reader can go by whole records or by single
 * items, and a round trip drives both ways over the same buffer.
 */
#include "base/text_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"

namespace mdv::base {
namespace text_records_test {

using namespace std::string_view_literals;

// The least an Object must define; it exists so that a Variant can hold an object the writer has
// to refuse.
class NoMembers : public Object {
 public:
  int GetMemberId(std::string_view) const override { return kNoMember; }
  Variant Invoke(int, InvokeKind, std::span<Variant>) override { return {}; }
};

TEST(TextRecordWriterTest, RecordsOfTheStoredFiles) {
  TextRecordWriter w;
  // Head of a quad mesh file.
  w.Field("QUAD_MESH");
  w.Field(1);
  w.Field("grass.bmp");
  w.EndRecord();
  // A corner line starts like this.
  for (const double v : {-1.0, -1.0, 0.0, 1.0, -1.0, 0.0, 1.0, 1.0, 2.0}) w.Field(v);
  w.EndRecord();
  // Point-list block records: empty texts are two quotes.
  w.Field("<BEGIN OBJ>");
  w.Field("");
  w.Field("");
  w.EndRecord();
  w.Field("VERTEXOBJ");
  w.Field(25 * 0.5);
  w.Field(6.5 * 0.5);
  w.EndRecord();
  w.Field("Color");
  w.Field(255);
  w.Field("");
  w.EndRecord();
  // Texts are quoted and numbers are bare, so the reader of a file can tell "1" from 1. Commas
  // stand between fields only, never before the line end.
  EXPECT_EQ(w.Buffer(),
            "\"QUAD_MESH\",1,\"grass.bmp\"\r\n"
            "-1,-1,0,1,-1,0,1,1,2\r\n"
            "\"<BEGIN OBJ>\",\"\",\"\"\r\n"
            "\"VERTEXOBJ\",12.5,3.25\r\n"
            "\"Color\",255,\"\"\r\n");
}

TEST(TextRecordWriterTest, NumberText) {
  struct Case {
    double value;
    const char* text;
  };
  // The zero before the point is dropped, negative zero loses its sign and 1/3 stops at 15
  // significant digits. 1e-6 takes the exponent form, while 0.00001, ten times larger, is still
  // written out.
  const Case cases[] = {
      {0.25, ".25"},
      {-0.5, "-.5"},
      {0.0, "0"},
      {-0.0, "0"},
      {2.12, "2.12"},
      {1.0 / 3.0, ".333333333333333"},
      {123456.789, "123456.789"},
      {1e15, "1E+15"},
      {1e-6, "1E-06"},
      {0.00001, ".00001"},
      {-2.5e100, "-2.5E+100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextRecordWriter w;
    w.Field(c.value);
    EXPECT_EQ(w.Buffer(), c.text);
  }
}

TEST(TextRecordWriterTest, VariantFieldsByKind) {
  struct Case {
    const char* name;
    Variant value;
    const char* text;
  };
  // The # marks keep Null, Booleans and dates apart from quoted texts. Empty writes nothing
  // between its commas, giving "k",,"". The Currency limits have 19 digits, more than a double
  // carries, so their text cannot have passed through one.
  const Case cases[] = {
      {"Empty", Variant(), ""},
      {"Null", Variant::Null(), "#NULL#"},
      {"True", Variant(true), "#TRUE#"},
      {"False", Variant(false), "#FALSE#"},
      {"Integer", Variant(int16_t{-7}), "-7"},
      {"Long", Variant(int32_t{255}), "255"},
      {"Byte", Variant::Byte(200), "200"},
      {"Single", Variant(0.1f), ".1"},
      {"Double", Variant(1.5), "1.5"},
      {"Currency", Variant::Currency(-0.5), "-.5"},
      {"Currency whole", Variant::Currency(12), "12"},
      {"Currency at its limit", Variant::CurrencyScaled(INT64_MAX), "922337203685477.5807"},
      {"Currency at its lower limit", Variant::CurrencyScaled(INT64_MIN), "-922337203685477.5808"},
      {"Date and time", Variant::Date(45000.5), "#2023-03-15 12:00:00#"},
      {"Date of day 0", Variant::Date(0), "#1899-12-30 00:00:00#"},
      {"String", Variant("Rilievo \xC3\xA8"), "\"Rilievo \xE8\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextRecordWriter w;
    w.Field("k");
    w.VariantField(c.value);
    // A field after the value shows that its comma is placed even when the value itself wrote no
    // characters.
    w.Field("");
    w.EndRecord();
    EXPECT_EQ(w.Buffer(), std::string("\"k\",") + c.text + ",\"\"\r\n");
  }
}

TEST(TextRecordWriterTest, ValuesWithoutATextFormAreRefusedAndNothingIsWritten) {
  const Variant refused[] = {
      Variant(std::make_shared<NoMembers>()),
      Variant::Nothing(),
      Variant::Missing(),
      Variant(VariantArray::Vector(VarKind::Long, 1, 2)),
  };
  for (const Variant& v : refused) {
    SCOPED_TRACE(v.VarType());
    TextRecordWriter w;
    w.Field("a");
    try {
      w.VariantField(v);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrTypeMismatch);
    }
    // The next field must follow "a" after a single comma. A refused value may leave neither a
    // separator nor part of its text, so the writer stays usable after the error.
    w.Field("b");
    EXPECT_EQ(w.Buffer(), "\"a\",\"b\"");
  }
}

TEST(TextRecordReaderTest, SplitsLinesIntoFields) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
  };
  // Blanks around a field are dropped, while commas, doubled quotes and line ends inside quotes
  // belong to the text. A trailing comma opens one more empty field, so "1," gives two, but an
  // empty line gives none. Marks such as #TRUE# come back as plain text.
  const Case cases[] = {
      {"written record", "\"VERTEXOBJ\",12.5,3.25\r\n", {"VERTEXOBJ", "12.5", "3.25"}},
      {"comma inside quotes", "\"a,b\",1\r\n", {"a,b", "1"}},
      {"empty fields", "\"<BEGIN OBJ>\",\"\",\"\"\r\n", {"<BEGIN OBJ>", "", ""}},
      {"empty unquoted field", "\"k\",,\"\"\r\n", {"k", "", ""}},
      {"trailing comma", "1,\r\n", {"1", ""}},
      {"LF only", "1,2\n", {"1", "2"}},
      {"CR only", "1,2\r", {"1", "2"}},
      {"no line end", "1,2", {"1", "2"}},
      {"blanks around", "  x  ,  \"y\"  ,\t3\t\r\n", {"x", "y", "3"}},
      {"doubled quote", "\"say \"\"hi\"\"\"\r\n", {"say \"hi\""}},
      {"text after the closing quote kept", "\"a\"b,c\r\n", {"ab", "c"}},
      {"unterminated quote", "\"abc", {"abc"}},
      {"line end inside quotes", "\"a\r\nb\",2\r\n", {"a\r\nb", "2"}},
      {"Windows-1252 to UTF-8", "\"\x80 \xE8\"\r\n", {"\xE2\x82\xAC \xC3\xA8"}},
      {"Boolean and Null marks", "#TRUE#,#NULL#\r\n", {"#TRUE#", "#NULL#"}},
      {"empty line", "\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextRecordReader r(c.line);
    EXPECT_EQ(r.ReadRecord(), c.fields);
    // The record's line end must be consumed too, be it CR, LF or both; otherwise the reader would
    // still see input.
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(TextRecordReaderTest, ReadsRecordInTurnAndFailsPastTheEnd) {
  TextRecordReader r("\"a\",1\r\n\n\"b\r\nc\",2\nlast"sv);
  EXPECT_EQ(r.LineNumber(), 1u);
  EXPECT_EQ(r.ReadRecord(), (std::vector<std::string>{"a", "1"}));
  EXPECT_EQ(r.LineNumber(), 2u);
  EXPECT_TRUE(r.ReadRecord().empty());
  EXPECT_EQ(r.ReadRecord(), (std::vector<std::string>{"b\r\nc", "2"}));
  EXPECT_EQ(r.LineNumber(), 5u);
  EXPECT_EQ(r.ReadRecord(), std::vector<std::string>{"last"});
  EXPECT_TRUE(r.AtEnd());
  try {
    // Reading on is an error, not an empty result, which would look the same as the empty line
    // above.
    r.ReadRecord();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrInputPastEnd);
  }
}

TEST(TextRecordReaderTest, ReadsItemsInTheSequentialInputConvention) {
  // A text TIN: point count, then label and x, y, z per point, then triangles; a
  // quoted label may hold commas, numbers may be separated by blanks.
  TextRecordReader r(
      "3\r\n"
      "\"P,1\",1.5,2,3\r\n"
      "  P2 , 4 5 6\n"
      "\"P3\" , -1e2 , &H10 , 12abc\r\n"
      "1,2,3"sv);
  EXPECT_EQ(r.ReadNumber(), 3);
  EXPECT_EQ(r.ReadText(), "P,1");
  EXPECT_EQ(r.ReadNumber(), 1.5);
  EXPECT_EQ(r.ReadNumber(), 2);
  EXPECT_EQ(r.ReadNumber(), 3);
  // An unquoted text loses its leading blanks but keeps those before the comma, unlike a field
  // from ReadRecord, which is trimmed on both sides.
  EXPECT_EQ(r.ReadText(), "P2 ");
  // A blank ends a number just as a comma does, so "4 5 6" is three items.
  EXPECT_EQ(r.ReadNumber(), 4);
  EXPECT_EQ(r.ReadNumber(), 5);
  EXPECT_EQ(r.ReadNumber(), 6);
  EXPECT_EQ(r.ReadText(), "P3");
  // -1e2 is -100, &H10 is hexadecimal for 16, and 12abc gives its leading 12. The rest of that
  // item is skipped, since the next read returns the 1 of the following line.
  EXPECT_EQ(r.ReadNumber(), -100);
  EXPECT_EQ(r.ReadNumber(), 16);
  EXPECT_EQ(r.ReadNumber(), 12);
  EXPECT_EQ(r.ReadNumber(), 1);
  EXPECT_EQ(r.ReadNumber(), 2);
  EXPECT_EQ(r.ReadNumber(), 3);
  EXPECT_TRUE(r.AtEnd());
  try {
    r.ReadNumber();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrInputPastEnd);
  }
  TextRecordReader empty_item(",7"sv);
  // An item with nothing before its comma reads as 0, and the comma is consumed, so the 7 comes
  // next.
  EXPECT_EQ(empty_item.ReadNumber(), 0);
  EXPECT_EQ(empty_item.ReadNumber(), 7);
}

TEST(TextRecordsTest, WhatIsWrittenReadsBack) {
  // The accented letter and the euro sign both exist in Windows-1252, so they survive the buffer.
  // The outer blanks and the line end survive because texts are quoted.
  const std::vector<std::string> texts = {"", "plain", "a,b", "say \"hi\"", "\xC3\xA9\xE2\x82\xAC",
                                          "  padded  ", "two\r\nlines"};
  // None needs more than the 15 significant digits the writer keeps, so exact equality can be
  // asked for after the round trip.
  const std::vector<double> numbers = {0, 0.25, -0.5, 1e15, 1.5e-7, 123456789.012345, -3};
  TextRecordWriter w;
  for (const std::string& t : texts) {
    w.Field(t);
    // The element's address minus the start of the vector is its index. This needs t to be a
    // reference and numbers to be as long as texts; both hold seven.
    w.Field(numbers[&t - texts.data()]);
    w.EndRecord();
  }
  TextRecordReader records(w.Buffer());
  TextRecordReader items(w.Buffer());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> fields = records.ReadRecord();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], texts[i]);
    EXPECT_EQ(items.ReadText(), texts[i]);
    EXPECT_EQ(items.ReadNumber(), numbers[i]);
  }
  EXPECT_TRUE(records.AtEnd());
  EXPECT_TRUE(items.AtEnd());
}

TEST(TextRecordsTest, SavesAndAppendsThroughTemporaryFiles) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("mdv_text_records_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "mesh.txt").string();

  TextRecordWriter head;
  head.Field("TRIANGLE_MESH");
  head.Field(0);
  head.EndRecord();
  head.AppendToFile(path);  // creates the file
  head.AppendToFile(path);
  EXPECT_EQ(ReadFileBytes(path), "\"TRIANGLE_MESH\",0\r\n\"TRIANGLE_MESH\",0\r\n");
  // Appending left the writer's buffer intact, so the same record can be written again; saving
  // replaces the two appended copies with one.
  head.SaveToFile(path);
  EXPECT_EQ(ReadFileBytes(path), "\"TRIANGLE_MESH\",0\r\n");

  try {
    // The parent directory does not exist and is not created, so the save fails. The file written
    // before must keep its content.
    head.SaveToFile((dir / "missing" / "x.txt").string());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
  EXPECT_EQ(ReadFileBytes(path), "\"TRIANGLE_MESH\",0\r\n");
  std::filesystem::remove_all(dir);
}

}  // namespace text_records_test
}  // namespace mdv::base
