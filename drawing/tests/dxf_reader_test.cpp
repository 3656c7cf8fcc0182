#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf.h"
#include "base/tests/error_of.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace {

namespace fs = std::filesystem;
using base::CallByName;
using base::InvokeKind;
using base::Variant;

using mdv::test::ErrorOf;

// Lines joined with CR LF, each one ended.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// Another writer's style: right-aligned codes, a layer named with a blank, a negative
// (switched off) colour, two names differing in case only, and a STYLE table after
// the LAYER table.
const std::vector<std::string> kForeignFile = {
    "  0", "SECTION", "  2", "TABLES",                                    //
    "  0", "TABLE",   "  2", "LAYER",  " 70", "     4",                   //
    "  0", "LAYER",   "  2", "A b",    " 62", "     1",                   //
    "  0", "LAYER",   "  2", "0",      " 62", "     7",                   //
    "  0", "LAYER",   "  2", "C",      " 62", "    -5",                   //
    "  0", "LAYER",   "  2", "c",      " 62", "     3",                   //
    "  0", "ENDTAB",  "  0", "TABLE",  "  2", "STYLE",                    //
    "  0", "STYLE",   "  2", "Standard",                                  //
    "  0", "ENDTAB",  "  0", "ENDSEC",                                    //
    "  0", "SECTION", "  2", "ENTITIES",                                  //
    "  0", "LINE",    "  8", "A b",    " 10", "1.0", " 20", "2,5", " 30", "3", " 11", "4",
    " 21", "5",       " 31", "6",                                         //
    "  0", "ENDSEC",  "  0", "EOF",
};

class DxfReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("mdv_dxf_reader_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

struct Extents {
  double v[6];
};

Extents ExtentsOf(DXF& d) {
  Extents e{};
  d.GetExtents(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
  return e;
}

void ExpectExtents(const Extents& e, const std::vector<double>& expected) {
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e.v[i], expected[i]);
  }
}

const std::vector<double> kNothing = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};

TEST_F(DxfReader, LayersAndExtentsOfOwnFile) {
  const std::string path = (dir_ / "own.dxf").string();
  {
    DXF w;
    w.OpenForOutput(path);
    w.AddLayer("A b", 1);
    w.AddLayer("C", 3);
    w.Save3DCoordinate = true;
    w.WriteHeader(-100, -100, -100, 100, 100, 100);  // the header's extents do not count
    w.WriteLine(1, 2, 3, 4, 5, 6, "A_b");
    w.WriteCircle(50, 50, 50, 10);
    w.WriteEOF();
    w.CloseFile();
  }
  DXF r;
  r.OpenForInput(path);
  r.dxRetreiveLayers();
  EXPECT_EQ(r.GetLayers(), "|0|A_b|C");
  EXPECT_EQ(r.CurLine, 0);  // back where it started
  EXPECT_FALSE(r.dxEOF());
  // Colours read from a file are RGB; layer "0" keeps the constructor's index.
  ASSERT_EQ(r.DeclaredLayerCount(), 3);
  EXPECT_EQ(r.DeclaredLayers()[0].Color, 7);
  EXPECT_EQ(r.DeclaredLayers()[1].Color, QBColor(12));
  EXPECT_EQ(r.DeclaredLayers()[2].Color, QBColor(10));

  ExpectExtents(ExtentsOf(r), {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(r.dxEOF());
  // Every line: header and tables 284, LINE 16, CIRCLE 12, end 4.
  EXPECT_EQ(r.CurLine, 316);
  r.CloseFile();
  EXPECT_EQ(r.CurLine, 0);
}

TEST_F(DxfReader, LayersOfAnotherWriter) {
  const std::string path = Write("foreign.dxf", Lines(kForeignFile));
  DXF r;
  r.OpenForInput(path);
  std::int32_t code = 0;
  std::string value;
  r.dxRead(code, value);  // start somewhere after the beginning
  r.dxRead(code, value);
  r.dxRetreiveLayers();
  // Each name once, normalised, with its first colour; the STYLE table's names too.
  EXPECT_EQ(r.GetLayers(), "|0|A_b|C|STYLE|Standard");
  ASSERT_EQ(r.DeclaredLayerCount(), 5);
  EXPECT_EQ(r.DeclaredLayers()[1].Color, QBColor(12));
  EXPECT_EQ(r.DeclaredLayers()[2].Color, 0);  // -5: no colour index, black
  EXPECT_EQ(r.CurLine, 4);
  r.dxRead(code, value);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(value, "TABLE");
  ExpectExtents(ExtentsOf(r), {1, 2.5, 3, 4, 5, 6});
}

TEST_F(DxfReader, WithoutLayerTable) {
  const std::string path =
      Write("nolayers.dxf", Lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "1", "20",
                                   "1", "0", "ENDSEC", "0", "EOF"}));
  DXF r;
  r.OpenForInput(path);
  r.dxRetreiveLayers();
  EXPECT_EQ(r.GetLayers(), "|0");
  EXPECT_TRUE(r.dxEOF());
  ExpectExtents(ExtentsOf(r), kNothing);  // the position was left at the end
}

TEST_F(DxfReader, Extents) {
  struct Case {
    const char* name;
    std::vector<std::string> entities;  // groups after "2" "ENTITIES"
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"circle only", {"0", "CIRCLE", "10", "5", "20", "5", "30", "5", "40", "1"}, kNothing},
      {"limits", {"0", "POINT", "10", "2E+10", "20", "1E+10", "30", "-1E+10", "10", "-2e10"},
       {1e30, 1e10, -1e10, -1e30, 1e10, -1e10}},
      {"3dface corners and text alignment",
       {"0", "3DFACE", "10", "0", "13", "7", "23", "-3", "33", "9", "0", "TEXT", "11", "8",
        "21", "1,5", "40", "100"},
       {0, -3, 9, 8, 1.5, 9}},
      {"arc centre, not radius",
       {"0", "ARC", "10", "1", "20", "1", "40", "50", "0", "LWPOLYLINE", "10", "-1", "20", "2"},
       {-1, 1, 1e30, 1, 2, -1e30}},
      {"unknown kinds and the text after a number",
       {"0", "INSERT", "10", "99", "0", "VERTEX", "10", "3abc", "20", "", "30", "x"},
       {3, 0, 0, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES"};
    lines.insert(lines.end(), c.entities.begin(), c.entities.end());
    DXF r;
    r.OpenForInput(Write("extents.dxf", Lines(lines)));
    ExpectExtents(ExtentsOf(r), c.expected);
    r.CloseFile();
  }
}

TEST_F(DxfReader, SeekMatchesExactValues) {
  const std::string path = Write(
      "seek.dxf", Lines({"0", "SECTION", "2", "ENTITIES ", "2", "entities", "2", "ENTITIES",
                         "0", "LINE"}));
  DXF r;
  r.OpenForInput(path);
  r.dxSeek(2, "ENTITIES");
  EXPECT_EQ(r.CurLine, 8);  // the trailing blank and the lower case do not match
  r.dxSeek(0, "POINT");
  EXPECT_TRUE(r.dxEOF());
  EXPECT_EQ(r.CurLine, 10);
}

TEST_F(DxfReader, JumpToLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 15; ++i) {
    lines.push_back("999");
    std::string value = "v";
    value += std::to_string(i);
    lines.push_back(value);
  }
  const std::string path = Write("thirty.dxf", Lines(lines));
  DXF r;
  r.OpenForInput(path);
  r.dxJumpToLine(20);
  EXPECT_EQ(r.CurLine, 20);
  std::int32_t code = 0;
  std::string value;
  r.dxRead(code, value);
  EXPECT_EQ(value, "v10");
  r.dxJumpToLine(40);
  EXPECT_EQ(r.CurLine, 30);
  EXPECT_TRUE(r.dxEOF());
}

TEST_F(DxfReader, ReadGroups) {
  // Blanks around a code are allowed; values keep theirs; Windows-1252 becomes UTF-8;
  // LF alone also ends a line.
  const std::string path = Write("groups.dxf", " 62 \r\n  Citt\xE0 \r\n\t7\nLF\r\n");
  DXF r;
  r.OpenForInput(path);
  std::int32_t code = 0;
  std::string value;
  r.dxRead(code, value);
  EXPECT_EQ(code, 62);
  EXPECT_EQ(value, "  Citt\xC3\xA0 ");
  r.dxRead(code, value);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(value, "LF");
  EXPECT_TRUE(r.dxEOF());
  EXPECT_EQ(r.CurLine, 4);
  EXPECT_EQ(ErrorOf([&] { r.dxRead(code, value); }), 62);
}

// The view without the copy, of a mapped file, reads the groups, values and errors
// dxRead reads of the file read whole: ASCII, Windows-1252 and UTF-8 texts, bad codes,
// a file ending after a code line, the end marker with junk after it, an empty file.
TEST_F(DxfReader, ReadViewGivesWhatReadGives) {
  const std::vector<std::string> files = {
      Lines(kForeignFile) + "\x1A",
      " 62 \r\n  Citt\xE0 \r\n\t7\nLF\r\n0\rCR\r8\r",
      Lines({"0", "SECTION", "9", "$ACADVER", "1", "AC1021", "1", "Citt\xC3\xA0", "1", "Citt\xE0"}),
      Lines({"x", "LINE", "10", "1.5", "2147483648", "2", "0", "EOF", "0", "more"}),
      "",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    const std::string path = Write("view.dxf", bytes);
    DXF a, b;
    a.OpenForInput(path);
    b.OpenForInputMapped(path);
    std::string value, decoded;
    std::string_view view;
    for (;;) {
      std::int32_t code_a = -1, code_b = -1;
      bool read = false;
      const int error_b = ErrorOf([&] { read = b.dxReadView(code_b, view, decoded); });
      ASSERT_EQ(read || error_b != 0, !a.dxEOF());
      if (!read && error_b == 0) break;
      const int error_a = ErrorOf([&] { a.dxRead(code_a, value); });
      ASSERT_EQ(error_b, error_a);
      EXPECT_EQ(code_b, code_a);
      if (error_a == 0) {
        EXPECT_EQ(std::string(view), value);
      }
      EXPECT_EQ(b.CurLine, a.CurLine);
    }
  }
  // Opening a missing or binary file fails as OpenForInput does; after one, the other
  // opens as usual.
  for (const std::string& path :
       {(dir_ / "missing.dxf").string(), Write("binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22))}) {
    DXF a, b;
    EXPECT_EQ(ErrorOf([&] { b.OpenForInputMapped(path); }), ErrorOf([&] { a.OpenForInput(path); }));
  }
  // No file, a closed file, a file open for output: as dxEOF and dxRead.
  DXF r;
  std::int32_t code = 5;
  std::string_view view;
  std::string decoded;
  EXPECT_FALSE(r.dxReadView(code, view, decoded));
  EXPECT_EQ(code, 5);
  r.OpenForInput(Write("closed.dxf", Lines({"0", "EOF"})));
  r.CloseFile();
  EXPECT_EQ(ErrorOf([&] { r.dxReadView(code, view, decoded); }), 52);
  r.OpenForOutput((dir_ / "out.dxf").string());
  EXPECT_EQ(ErrorOf([&] { r.dxReadView(code, view, decoded); }), 54);
}

// A drawing rewritten in place while it is imported (a CAD program saving, a sync client)
// shrank under the mapped reader, whose next read then died of SIGBUS with the user's
// unsaved work. The input is read when it is opened; what happens to the file later
// changes nothing.
TEST_F(DxfReader, AFileThatShrinksWhileOpenIsReadAsItWasOpened) {
  std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES"};
  for (int i = 0; i < 20000; ++i) {
    lines.insert(lines.end(), {"0", "POINT", "10", std::to_string(i), "20", "2", "30", "3"});
  }
  lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
  const std::string path = Write("shrinking.dxf", Lines(lines));
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view);
    DXF r;
    r.OpenForInputMapped(path);
    std::filesystem::resize_file(path, 0);
    std::size_t groups = 0;
    std::int32_t code = 0;
    std::string value, decoded;
    std::string_view seen;
    if (view) {
      while (r.dxReadView(code, seen, decoded)) ++groups;
    } else {
      for (; !r.dxEOF(); ++groups) r.dxRead(code, value);
    }
    EXPECT_EQ(groups, lines.size() / 2);
    r.CloseFile();
    std::ofstream(path, std::ios::binary) << Lines(lines);
  }
}

TEST_F(DxfReader, JunkAfterTheEndMarkerIsNoGroup) {
  // Old writers end files with an end-of-file character; others pad them.
  const std::string tails[] = {"\x1A", "junk\r\nmore\r\nx", std::string(3, '\0')};
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    DXF r;
    r.OpenForInput(Write("tail.dxf", Lines(kForeignFile) + tail));
    r.dxRetreiveLayers();
    EXPECT_EQ(r.GetLayers(), "|0|A_b|C|STYLE|Standard");
    ExpectExtents(ExtentsOf(r), {1, 2.5, 3, 4, 5, 6});
    EXPECT_TRUE(r.dxEOF());
    EXPECT_EQ(r.CurLine, static_cast<std::int32_t>(kForeignFile.size()));
  }
}

TEST_F(DxfReader, Errors) {
  DXF r;
  // No file ever opened: the reading loops end at once, dxRead changes nothing.
  std::int32_t code = 5;
  std::string value = "kept";
  r.dxRead(code, value);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(r.dxEOF());
  r.dxSeek(2, "ENTITIES");
  r.dxJumpToLine(100);
  r.dxRetreiveLayers();
  ExpectExtents(ExtentsOf(r), kNothing);

  // A code that is no number: the two lines are consumed.
  r.OpenForInput(Write("bad.dxf", Lines({"x", "LINE", "0", "EOF", "0"})));
  EXPECT_EQ(ErrorOf([&] { r.dxRead(code, value); }), 13);
  r.dxRead(code, value);
  EXPECT_EQ(value, "EOF");
  // The file ends after a code line.
  EXPECT_EQ(ErrorOf([&] { r.dxRead(code, value); }), 62);
  // A layer colour that is no 16-bit whole number.
  r.OpenForInput(Write("colour.dxf", Lines({"2", "LAYER", "2", "A", "62", "red"})));
  EXPECT_EQ(ErrorOf([&] { r.dxRetreiveLayers(); }), 13);
  r.OpenForInput(Write("colour2.dxf", Lines({"2", "LAYER", "2", "A", "62", "40000"})));
  EXPECT_EQ(ErrorOf([&] { r.dxRetreiveLayers(); }), 6);
  // After CloseFile the reader refuses with a bad-file error.
  r.CloseFile();
  EXPECT_EQ(ErrorOf([&] { r.dxEOF(); }), 52);
  EXPECT_EQ(ErrorOf([&] { r.dxRead(code, value); }), 52);
  // A file open for output cannot be read.
  r.OpenForOutput((dir_ / "out.dxf").string());
  EXPECT_EQ(ErrorOf([&] { r.dxRead(code, value); }), 54);
}

// Every cut of a file ends in a clean error or a result, never a hang or a crash.
TEST_F(DxfReader, TruncatedFiles) {
  const std::string whole =
      base::ReadFileBytes(std::string(MDV_TEST_DATA) + "/dxf_header_layers.dxf");
  // Every cut through the layer table and the end, every 7th through the line types.
  const size_t dense = whole.size() - 320;
  for (size_t n = 0; n < whole.size(); n += n < dense ? 7 : 1) {
    SCOPED_TRACE(n);
    DXF r;
    r.OpenForInput(Write("cut.dxf", whole.substr(0, n)));
    const int error = ErrorOf([&] {
      r.dxRetreiveLayers();
      ExtentsOf(r);
    });
    EXPECT_TRUE(error == 0 || error == 13 || error == 62) << error;
  }
}

TEST_F(DxfReader, LateBound) {
  const std::string path = Write("late.dxf", Lines(kForeignFile));
  auto r = std::make_shared<DXF>();
  std::vector<Variant> open = {path};
  CallByName(*r, "openforinput", InvokeKind::Method, open);
  std::vector<Variant> group = {Variant(), Variant()};
  CallByName(*r, "DXREAD", InvokeKind::Method, group);
  EXPECT_EQ(group[0], Variant(int32_t{0}));
  EXPECT_EQ(group[1], Variant("SECTION"));
  EXPECT_EQ(CallByName(*r, "CurLine", InvokeKind::PropertyGet), Variant(int32_t{2}));
  CallByName(*r, "dxRetreiveLayers", InvokeKind::Method);
  EXPECT_EQ(CallByName(*r, "GetLayers", InvokeKind::Method), Variant("|0|A_b|C|STYLE|Standard"));
  std::vector<Variant> extents(6);
  CallByName(*r, "GetExtents", InvokeKind::Method, extents);
  EXPECT_EQ(extents[1], Variant(2.5));
  EXPECT_EQ(extents[5], Variant(6.0));
  EXPECT_EQ(CallByName(*r, "dxEOF", InvokeKind::Method), Variant(true));
}

}  // namespace
}  // namespace mdv::drawing
