/*
 * Drives a DXF writer through its typed methods and through late-bound calls by name, then
 * compares the bytes on disk with golden files or with strings spelled out in the test. Every
 * fixture test works in a temporary folder of its own. Most follow one path: open for output,
 * optionally declare layers and write the header, write entities, write the end marker, close, and
 * only then read the file, because the target is filled at the close. The text tests also read
 * their output back through the same class, and the error tests pin the number raised for each
 * kind of failure.
 */
#include "drawing/exchange/dxf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "base/tests/error_of.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace {

namespace fs = std::filesystem;
using base::CallByName;
using base::InvokeKind;
using base::Variant;

// Golden data is compared as raw bytes, so the CR LF line ends and the padding of the numbers
// count as much as the values do.
std::string Golden(const std::string& name) {
  return base::ReadFileBytes(std::string(MDV_TEST_DATA) + "/" + name);
}

using mdv::test::ErrorOf;

class DxfWriter : public ::testing::Test {
 protected:
  // The random suffix keeps test processes that run side by side out of each other's folders.
  // Tests that count directory entries rely on the folder starting out empty.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("mdv_dxf_writer_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// One of every entity kind, with and without layer and colour, numbers of every
// shape (negative, fraction, exponent form, 15 digits), a vertex after a change of
// CurrentLayer, a spline polyline followed by a plain one, a text with line breaks and
// a letter beyond ASCII.
void DrawSample(DXF& d) {
  d.WriteLine(0, 0, 0, 10.5, -20.25, 3);
  d.WriteLine(1, 2, 3, 4, 5, 6, "Edges", 250);
  // ZPoint stands in for a z of 0 in 3D mode: the point below passes 0 and gets 12.5 back in its
  // own variable. In 2D mode the variable stays 0.
  d.ZPoint = 12.5;
  double z = 0;
  d.WritePoint(7, 8, z);
  EXPECT_EQ(z, d.Save3DCoordinate ? 12.5 : 0.0);
  // The z parameter is a reference the call may change, so the second point gets a fresh variable
  // instead of the one that may now hold 12.5.
  double z2 = -2.5;
  d.WritePoint(7, 8, z2, "Points", 1);
  d.WriteCircle(100, 200, 5, 2.5, std::nullopt, 5);
  d.WriteArc(0.5, -0.5, 1, 3, 0, 90, "Arcs");
  d.WritePolyLine_BEGIN(2);
  d.WritePolyLine_VERTEX(0, 0, 0);
  d.WritePolyLine_VERTEX(1, 1, 1);
  d.WritePolyLine_END();
  // The layer given here goes to the polyline's own record. Vertices have no layer argument and
  // take CurrentLayer at the moment each is written.
  d.WritePolyLine_BEGIN(3, true, "Spline", 3);
  d.WritePolyLine_VERTEX(0, 0, 10);
  // Changing the layer between BEGIN and END moves just the vertices that follow. It also reaches
  // the plain polyline further down, which names no layer and so falls back to CurrentLayer.
  d.CurrentLayer = "Other";
  d.WritePolyLine_VERTEX(1, 0, 11);
  d.WritePolyLine_VERTEX(2, 1, 12);
  d.WritePolyLine_END();
  // A plain polyline right after the spline shows up any spline state that END failed to clear.
  d.WritePolyLine_BEGIN(1);
  d.WritePolyLine_VERTEX(5, 5, 5);
  d.WritePolyLine_END();
  d.WriteText(1, 2, "Quota 12,5 m", 2.5, 0);
  // Holds both a CR LF and a lone LF. Either one written raw would end the value early and shift
  // every later code and value pair by a line.
  d.WriteText(3, 4, "Citt\xC3\xA0\r\nnuova\nfine", 1.25, 45, "Testi", 7);
  // The integer-like value has 18 digits, more than the 15 the number text keeps, and the colour
  // is negative; both must come out the same from typed and late-bound calls.
  d.WriteLine(1e20, 1.0 / 3.0, 0, -0.000001, 123456789012345678.0, 0, "Big", -2);
  d.WriteEOF();
}

// The same drawing through late binding, as the canvas and the export command call it.
void DrawSampleByName(base::Object& o) {
  // Takes the arguments by value and hands them back after the call, so a caller can look at what
  // a by-reference parameter was set to.
  auto call = [&o](const char* name, std::vector<Variant> args) {
    CallByName(o, name, InvokeKind::Method, args);
    return args;
  };
  // Marks an optional argument as left out, which must give the same bytes as the std::nullopt or
  // the shorter call in DrawSample.
  const Variant none = Variant::Missing();
  // The casing of member names varies on purpose through this function, since lookup by name
  // ignores case.
  call("writeline", {0.0, 0.0, 0.0, 10.5, -20.25, 3});
  call("WriteLine", {1, 2, 3, 4, 5, 6, "Edges", 250});
  std::vector<Variant> zpoint = {12.5};
  CallByName(o, "ZPOINT", InvokeKind::PropertyLet, zpoint);
  const bool three_d = CallByName(o, "Save3DCoordinate", InvokeKind::PropertyGet).ToBool();
  const std::vector<Variant> point = call("WritePoint", {7, 8, 0.0});
  EXPECT_EQ(point[2].ToDouble(), three_d ? 12.5 : 0.0);  // z is the caller's variable
  call("WritePoint", {7, 8, -2.5, "Points", int16_t{1}});
  // The colour arrives as the text "5" and has to be converted to the number 5, or the circle
  // would differ from the golden file.
  call("WriteCircle", {100, 200, 5, 2.5, none, "5"});
  call("WriteArc", {0.5, -0.5, 1, 3, 0, 90, "Arcs"});
  call("WritePolyLine_BEGIN", {2});
  call("WritePolyLine_VERTEX", {0, 0, 0});
  call("WritePolyLine_VERTEX", {1, 1, 1});
  call("WritePolyLine_END", {});
  call("WritePolyLine_BEGIN", {3, true, "Spline", 3.0});
  call("WritePolyLine_VERTEX", {0, 0, 10});
  std::vector<Variant> layer = {"Other"};
  CallByName(o, "currentlayer", InvokeKind::PropertyLet, layer);
  call("WritePolyLine_VERTEX", {1, 0, 11});
  call("WritePolyLine_VERTEX", {2, 1, 12});
  call("WritePolyLine_END", {});
  call("WritePolyLine_BEGIN", {1, none});
  call("WritePolyLine_VERTEX", {5, 5, 5});
  call("WritePolyLine_END", {});
  call("WriteText", {1, 2, "Quota 12,5 m", 2.5, 0});
  call("WriteText", {3, 4, "Citt\xC3\xA0\r\nnuova\nfine", 1.25, 45, "Testi", 7});
  call("WriteLine", {1e20, 1.0 / 3.0, 0, -0.000001, 123456789012345678.0, 0, "Big", -2});
  call("WriteEOF", {});
}

// Pairs a coordinate mode with its expected file, so that the typed and the late-bound test run
// against the same two references.
struct EntityCase {
  bool three_d;
  const char* golden;
};
const EntityCase kEntityCases[] = {{false, "dxf_entities_2d.dxf"}, {true, "dxf_entities_3d.dxf"}};

TEST_F(DxfWriter, EntitiesMatchGoldenFiles) {
  for (const EntityCase& c : kEntityCases) {
    SCOPED_TRACE(c.golden);
    // Both passes write to the same path, so the second also shows that opening for output
    // replaces the earlier file instead of adding to it.
    const std::string path = PathOf("typed.dxf");
    DXF d;
    d.OpenForOutput(path);
    d.Save3DCoordinate = c.three_d;
    DrawSample(d);
    // The close has to come before the read: until then the path holds nothing from this pass.
    d.CloseFile();
    EXPECT_EQ(base::ReadFileBytes(path), Golden(c.golden));
  }
}

// Equality with the same golden files means that argument conversion, omitted arguments and
// case-insensitive names add no difference of their own.
TEST_F(DxfWriter, LateBoundCallsWriteTheSameFile) {
  for (const EntityCase& c : kEntityCases) {
    SCOPED_TRACE(c.golden);
    const std::string path = PathOf("late.dxf");
    auto d = std::make_shared<DXF>();
    std::vector<Variant> name = {path};
    CallByName(*d, "OpenForOutput", InvokeKind::Method, name);
    std::vector<Variant> flag = {c.three_d};
    CallByName(*d, "save3dcoordinate", InvokeKind::PropertyLet, flag);
    DrawSampleByName(*d);
    CallByName(*d, "CLOSEFILE", InvokeKind::Method);
    EXPECT_EQ(base::ReadFileBytes(path), Golden(c.golden));
    // The path is still reported after the close; closing ends the output but does not forget the
    // file's name.
    EXPECT_EQ(CallByName(*d, "CurFileOpen", InvokeKind::PropertyGet), Variant(path));
  }
}

TEST_F(DxfWriter, HeaderWithOnlyLayerZero) {
  const std::string path = PathOf("minimal.dxf");
  DXF d;
  EXPECT_EQ(d.CurrentLayer, "0");
  d.OpenForOutput(path);
  // No layer was declared, so the table holds just the built-in layer "0".
  d.WriteHeader(0, 0, 0, 10, 20, 0);
  d.WriteEOF();
  d.CloseFile();
  EXPECT_EQ(base::ReadFileBytes(path), Golden("dxf_header_minimal.dxf"));
}

TEST_F(DxfWriter, HeaderWithDeclaredLayers) {
  const std::string path = PathOf("layers.dxf");
  DXF d;
  d.OpenForOutput(path);
  // Normalising turns the blank into an underscore and drops the dot: "my layer.1" becomes
  // "my_layer1". The next call gives "MY_LAYER1", which differs from it only in case and therefore
  // adds nothing.
  d.AddLayer("my layer.1", 3);
  d.AddLayer("MY_LAYER1", 5);  // the same layer: keeps colour 3
  d.AddLayer("Curve di livello", 250);
  d.AddLayer("Citt\xC3\xA0", 1);
  d.Save3DCoordinate = false;  // the header's Z extents are written anyway
  d.WriteHeader(-1.5, 0.25, 0.000001, 1234.5, 1.0 / 3.0, 1e20);
  d.AddLayer("Late", 2);  // after the header: never reaches the table
  d.WriteEOF();
  d.CloseFile();
  EXPECT_EQ(base::ReadFileBytes(path), Golden("dxf_header_layers.dxf"));
  // Five entries: the built-in "0", "my_layer1", the two further names, and "Late". The last is in
  // the list although the header was already written without it.
  ASSERT_EQ(d.DeclaredLayerCount(), 5);
  EXPECT_EQ(d.DeclaredLayers()[1].Name, "my_layer1");
  EXPECT_EQ(d.DeclaredLayers()[1].Color, 3);
  EXPECT_EQ(d.DeclaredLayers()[4].Name, "Late");
}

// Declared layers belong to the writer and not to the file, so opening a second file does not
// clear them.
TEST_F(DxfWriter, ReusedWriterKeepsItsLayers) {
  DXF d;
  d.OpenForOutput(PathOf("first.dxf"));
  d.AddLayer("A", 1);
  d.WriteHeader(0, 0, 0, 1, 1, 0);
  const std::string second = PathOf("second.dxf");
  d.OpenForOutput(second);  // closes and commits the first
  EXPECT_TRUE(fs::exists(PathOf("first.dxf")));
  d.WriteHeader(0, 0, 0, 1, 1, 0);
  d.CloseFile();
  const std::string text = base::ReadFileBytes(second);
  // Layer "A" was declared while the first file was open, yet its row stands in the second file's
  // table. The colour is padded to five characters, hence four blanks before the 1.
  EXPECT_NE(text.find("0\r\nLAYER\r\n2\r\nA\r\n70\r\n0\r\n62\r\n    1\r\n"), std::string::npos);
}

// Under a locale whose decimal separator is "," numbers still use ".".
TEST_F(DxfWriter, OutputIgnoresTheLocale) {
  // Under this facet a stream would print 1234.5 as "1.234,5". The "\3" is a group size of three
  // and not the digit character.
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale object owns the facet and deletes it with its last copy, so the new needs no
  // matching delete. The call returns the previous global locale for restoring later.
  const std::locale saved_cpp = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // A null name only queries. The result is copied into a string because a later setlocale call
  // may overwrite the buffer it points to.
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  // setlocale returns null for a locale that is not installed, so the first one available is used.
  // If none is, the C++ facet above still puts the comma in place for streams.
  for (const char* name : {"it_IT.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  const std::string path = PathOf("comma.dxf");
  {
    DXF d;
    d.OpenForOutput(path);
    d.Save3DCoordinate = true;
    DrawSample(d);
    d.CloseFile();
  }
  // Both locales are process-wide and are put back before the check, so a mismatch here cannot
  // leave later tests running with a decimal comma.
  std::setlocale(LC_ALL, saved_c.c_str());
  std::locale::global(saved_cpp);
  EXPECT_EQ(base::ReadFileBytes(path), Golden("dxf_entities_3d.dxf"));
}

TEST_F(DxfWriter, AddLayerNormalisesAndIgnoresCase) {
  DXF d;
  ASSERT_EQ(d.DeclaredLayerCount(), 1);
  EXPECT_EQ(d.DeclaredLayers()[0].Name, "0");
  EXPECT_EQ(d.DeclaredLayers()[0].Color, 7);
  d.AddLayer("my layer.1", 3);
  d.AddLayer("MY_LAYER1", 5);
  // "0" exists from the start with colour 7, so this call changes neither the count nor the
  // colour.
  d.AddLayer("0", 1);
  // The dots go and the blanks turn into underscores: "a. b .c" gives "a_b_c".
  d.AddLayer("a. b .c", 4);
  ASSERT_EQ(d.DeclaredLayerCount(), 3);
  EXPECT_EQ(d.DeclaredLayers()[1].Name, "my_layer1");
  EXPECT_EQ(d.DeclaredLayers()[1].Color, 3);
  EXPECT_EQ(d.DeclaredLayers()[0].Color, 7);
  EXPECT_EQ(d.DeclaredLayers()[2].Name, "a_b_c");
  // Each name has a bar in front of it, the first included, and none follows the last.
  EXPECT_EQ(d.GetLayers(), "|0|my_layer1|a_b_c");
}

// The file as group pairs, code and value.
std::vector<std::pair<std::string, std::string>> Groups(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  std::vector<std::string> lines;
  // Relies on every line, the last included, ending in CR LF, as the writer's output does.
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) out.emplace_back(lines[i], lines[i + 1]);
  return out;
}

// A strict reader refuses a whole file over one layer named "Polylines/Polygons".
TEST_F(DxfWriter, LayerNamesAreWrittenLegalNonEmptyAndUnique) {
  const std::string path = PathOf("names.dxf");
  DXF d;
  d.OpenForOutput(path);
  // Order matters here: the first three spellings of one name collide once illegal characters
  // become underscores, and suffixes are dealt out in order of declaration. The name that was
  // legal all along comes last and so ends up with "_3".
  for (const char* name : {"Polylines/Polygons", "Polylines:Polygons", "a<b>c\\d\"e;f?g*h|i,j=k`l",
                           "", "tab\tname", "Polylines_Polygons"}) {
    d.AddLayer(name, 7);
  }
  d.WriteHeader(0, 0, 0, 1, 1, 0);
  // Maps a layer name handed to an entity to the one expected in its group 8. A declared name must
  // resolve to the same text as its table row, or the entity would point at a layer the table
  // lacks.
  const struct {
    const char* given;
    const char* written;
  } cases[] = {
      {"Polylines/Polygons", "Polylines_Polygons"},
      {"Polylines:Polygons", "Polylines_Polygons_2"},  // not merged with the first
      {"POLYLINES/polygons", "Polylines_Polygons"},    // the declared layer, any case
      {"Polylines_Polygons", "Polylines_Polygons_3"},
      {"a<b>c\\d\"e;f?g*h|i,j=k`l", "a_b_c_d_e_f_g_h_i_j_k_l"},
      {"", "0"},
      {"tab\tname", "tab_name"},
      {"not declared/x", "not declared_x"},
  };
  for (const auto& c : cases) {
    double z = 0;
    d.WritePoint(0, 0, z, c.given);
  }
  // Here the name comes through CurrentLayer instead of an argument and must be mapped in the same
  // way, for the polyline as well as for its vertex.
  d.CurrentLayer = "Polylines/Polygons";
  d.WritePolyLine_BEGIN(1);
  d.WritePolyLine_VERTEX(0, 0, 0);
  d.WritePolyLine_END();
  d.WriteEOF();
  d.CloseFile();

  std::vector<std::string> table, entities;
  std::string count;
  bool layer_table = false;
  const auto groups = Groups(base::ReadFileBytes(path));
  // Stopping one pair early keeps groups[i + 1] in range.
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    const auto& [code, value] = groups[i];
    // The test of the code comes first and guards groups[i - 1]: a DXF file opens with a 0 group,
    // so at i = 0 the condition fails before the index is used.
    if (code == "2" && value == "LAYER" && groups[i - 1].second == "TABLE") {
      layer_table = true;
      // The group right after the table's name holds its number of entries.
      count = groups[i + 1].second;
    }
    if (code == "0" && value == "ENDTAB") layer_table = false;
    // Inside the table each row starts with a 0 LAYER pair, followed directly by the pair that
    // holds the name.
    if (layer_table && code == "0" && value == "LAYER") table.push_back(groups[i + 1].second);
    if (code == "8") entities.push_back(value);
  }
  EXPECT_EQ(table, (std::vector<std::string>{"0", "Polylines_Polygons", "Polylines_Polygons_2",
                                             "a_b_c_d_e_f_g_h_i_j_k_l", "tab_name",
                                             "Polylines_Polygons_3"}));
  // Six rows come from "0" plus five of the six names declared: the empty one maps to "0" and gets
  // no row.
  EXPECT_EQ(count, "6");
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(c.written);
  // These two are the polyline record and its vertex. SEQEND carries no layer group, so it adds no
  // entry.
  expected.insert(expected.end(), {"Polylines_Polygons", "Polylines_Polygons"});
  EXPECT_EQ(entities, expected);
  // The writer's own list keeps the names as declared.
  EXPECT_EQ(d.DeclaredLayers()[1].Name, "Polylines/Polygons");
}

// The header names the version written and the extents of what follows it, not the
// values handed to WriteHeader (a survey at 253-300 m said z 20).
TEST_F(DxfWriter, HeaderHoldsTheVersionAndTheExtentsOfWhatWasWritten) {
  const struct {
    const char* name;
    bool three_d;
    int points;  // on a line from (1000, 2000, 253) to (1100, 2050, 300)
    // Minimum x, y, z, then maximum x, y, z. In the survey the circle at (1000, 2000) with radius
    // 5 pulls the minimum down to 995 and 1995, while the last point sets the maximum 1100, 2050,
    // 300. Without 3D coordinates both z values are 0.
    std::vector<double> extents;
  } cases[] = {
      {"survey", true, 48, {995, 1995, 253, 1100, 2050, 300}},
      {"plan", false, 48, {995, 1995, 0, 1100, 2050, 0}},
      {"empty", true, 0, {-1, -2, -3, 4, 5, 20}},
      // Far beyond one chunk: the header is already on disk when the file ends.
      {"large", true, 5000, {995, 1995, 253, 1100, 2050, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(std::string(c.name) + ".dxf");
    DXF d;
    d.OpenForOutput(path);
    d.Save3DCoordinate = c.three_d;
    // These values survive only in the "empty" case, where no entity follows to supply extents.
    d.WriteHeader(-1, -2, -3, 4, 5, 20);
    for (int i = 0; i < c.points; ++i) {
      // Runs from exactly 0 to exactly 1, so the first and last points hit the ends of the line
      // without rounding: 253 + 47 * 1 is 300. With no points the loop body, and so the division,
      // is not reached.
      const double t = static_cast<double>(i) / (c.points - 1);
      double z = 253 + 47 * t;
      d.WritePoint(1000 + 100 * t, 2000 + 50 * t, z);
    }
    if (c.points > 0) {
      // The z of 270 lies between 253 and 300, so the circle widens x and y but not z.
      d.WriteCircle(1000, 2000, 270, 5);
      // If a text counted as lying at z 0, the minimum z would drop from 253 to 0.
      d.WriteText(1050, 2025, "label", 1, 0);  // no elevation of its own
    }
    d.WriteEOF();
    d.CloseFile();
    std::map<std::string, std::string> header;
    std::vector<double> extents;
    std::string variable;
    // A group 9 names a header variable and the groups after it hold its values. Reading stops at
    // TABLES because what follows is no longer header.
    for (const auto& [code, value] : Groups(base::ReadFileBytes(path))) {
      if (code == "2" && value == "TABLES") break;
      if (code == "9") {
        variable = value;
        continue;
      }
      // A later value overwrites an earlier one, which suits the single-valued variables checked
      // below. The extents have three values each and are therefore gathered in a list of their
      // own.
      if (!variable.empty()) header[variable] = value;
      if (variable == "$EXTMIN" || variable == "$EXTMAX") extents.push_back(std::stod(value));
    }
    EXPECT_EQ(header["$ACADVER"], "AC1009");
    EXPECT_EQ(header["$DWGCODEPAGE"], "ANSI_1252");
    EXPECT_EQ(extents, c.extents);
  }
}

// Entity layers are written as given: only AddLayer normalises.
TEST_F(DxfWriter, EntityLayerIsNotNormalised) {
  const std::string path = PathOf("layer.dxf");
  DXF d;
  d.OpenForOutput(path);
  d.CurrentLayer = "my layer.1";
  // Two different layers tell the sources apart: the polyline record must show the argument "a b"
  // and the vertex CurrentLayer, both with their blanks and dot kept.
  d.WritePolyLine_BEGIN(1, false, "a b");
  d.WritePolyLine_VERTEX(1, 2, 3);
  d.WritePolyLine_END();
  d.CloseFile();
  // The vertex was given z 3, but 3D coordinates were not switched on, so there is no group 30.
  EXPECT_EQ(base::ReadFileBytes(path),
            "0\r\nPOLYLINE\r\n8\r\na b\r\n66\r\n  1\r\n"
            "0\r\nVERTEX\r\n8\r\nmy layer.1\r\n10\r\n1\r\n20\r\n2\r\n"
            "0\r\nSEQEND\r\n");
}

// Characters Windows-1252 lacks are written as "\U+XXXX" escapes, which the readers
// turn back into them: "Отметка 305,2 м" was written "??????? 305,2 ?". A backslash
// that would read as an escape is written as one.
TEST_F(DxfWriter, TextsBeyondWindows1252ComeBackAsTheyWere) {
  const std::string path = PathOf("cyrillic.dxf");
  // The second text mixes three cases: letters Windows-1252 has, which stay single bytes (0xE0,
  // 0x80); characters that take one escape each; and one beyond U+FFFF, which takes two. In the
  // third, only the backslash before U+0041 may be escaped; the others must stay plain.
  const std::vector<std::string> texts = {"\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0 305,2 \xD0\xBC",
                                          "Citt\xC3\xA0 \xE2\x82\xAC 5 \xE6\xB8\xAC\xE9\x87\x8F \xF0\x9F\x93\x8D",
                                          "C:\\U+0041\\rilievo \\P"};
  const std::string layer = "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8";  // Отметки
  DXF d;
  d.OpenForOutput(path);
  d.AddLayer(layer, 7);
  d.WriteHeader(0, 0, 0, 10, 10, 0);
  for (const std::string& t : texts) d.WriteText(1, 2, t, 2.5, 0, layer);
  d.WriteEOF();
  d.CloseFile();
  const std::string bytes = base::ReadFileBytes(path);
  EXPECT_NE(bytes.find("\r\n\\U+041E\\U+0442\\U+043C\\U+0435\\U+0442\\U+043A\\U+0430 305,2 \\U+043C\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Citt\xE0 \x80 5 \\U+6E2C\\U+91CF \\U+D83D\\U+DCCD\r\n"), std::string::npos);
  // A question mark is what a failed conversion would leave behind, and none of the texts contains
  // one of its own.
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  // Read back as the import reads them, group by group.
  DXF r;
  r.OpenForInput(path);
  // Skips header and tables, so the groups 1 and 8 collected below come from entities alone.
  r.dxSeek(2, "ENTITIES");
  std::vector<std::string> read, layers;
  std::int32_t code = 0;
  std::string value;
  while (!r.dxEOF()) {
    r.dxRead(code, value);
    if (code == 1) read.push_back(value);
    if (code == 8) layers.push_back(value);
  }
  EXPECT_EQ(read, texts);
  // One layer per text, each turned back from escapes into the UTF-8 name that was passed in.
  EXPECT_EQ(layers, std::vector<std::string>(texts.size(), layer));
}

// The escapes at their edges: a text ending in what reads as an escape (alone, after
// other text, or one digit short, which is no escape), U+10000 itself, the characters
// beyond U+FFFF with one bit set, and U+10000 with each bit of the rest set. Each is
// written as its pair of escapes and read back as it was.
TEST_F(DxfWriter, EscapesAtTheirEdgesComeBackAsTheyWere) {
  // Builds the four-byte UTF-8 form, so it holds only for U+10000 to U+10FFFF. For 0x10000 it
  // gives F0 90 80 80.
  auto utf8 = [](char32_t c) {
    std::string out;
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
  };
  // The pairs follow UTF-16: subtract 0x10000, then add the upper ten bits to D800 and the lower
  // ten to DC00. 0x20000 leaves 0x10000, whose upper part is 0x40, hence D840 and DC00. 0x10200
  // leaves 0x200, all in the lower part, hence D800 and DE00.
  std::vector<std::pair<std::string, std::string>> cases = {  // the text, as written ("" for unchecked)
      {"\\U+0041", "\\U+005CU+0041"},
      {"C:\\x\\U+00e9", "C:\\x\\U+005CU+00e9"},
      {"ab\\U+004", "ab\\U+004"},
      {utf8(0x10000), "\\U+D800\\U+DC00"},
      {utf8(0x20000), "\\U+D840\\U+DC00"},
      {utf8(0x40000), "\\U+D8C0\\U+DC00"},
      {utf8(0x80000), "\\U+D9C0\\U+DC00"},
      {utf8(0x100000), "\\U+DBC0\\U+DC00"},
      {utf8(0x10001), "\\U+D800\\U+DC01"},
      {utf8(0x10200), "\\U+D800\\U+DE00"},
      {utf8(0x10400), "\\U+D801\\U+DC00"},
      {utf8(0x10FFFF), "\\U+DBFF\\U+DFFF"},
  };
  // Sets each of the 20 bits that the pair carries in turn, so a wrong shift or mask shows up in
  // the round trip. The leading "x" puts the escape after other text.
  for (int bit = 0; bit < 20; ++bit) cases.emplace_back("x" + utf8(0x10000 + (char32_t{1} << bit)), "");
  const std::string path = PathOf("edges.dxf");
  DXF d;
  d.OpenForOutput(path);
  d.WriteHeader(0, 0, 0, 10, 10, 0);
  for (const auto& c : cases) d.WriteText(1, 2, c.first, 2.5, 0, "0");
  d.WriteEOF();
  d.CloseFile();
  const std::string bytes = base::ReadFileBytes(path);
  for (const auto& [text, written] : cases) {
    if (written.empty()) continue;
    // Including the group code 1 and both line ends matches the whole value, so extra characters
    // on either side would not pass unnoticed.
    EXPECT_NE(bytes.find("\r\n1\r\n" + written + "\r\n"), std::string::npos) << written;
  }
  DXF r;
  r.OpenForInput(path);
  r.dxSeek(2, "ENTITIES");
  std::vector<std::string> read;
  std::int32_t code = 0;
  std::string value;
  while (!r.dxEOF()) {
    r.dxRead(code, value);
    if (code == 1) read.push_back(value);
  }
  // The sizes must agree before the loop indexes both lists by the same position.
  ASSERT_EQ(read.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(read[i], cases[i].first) << i;
}

// A line break in a layer name would put the file out of step as one in a text does.
TEST_F(DxfWriter, LineBreaksInLayerNamesBecomeBlanks) {
  const std::string path = PathOf("breaks.dxf");
  DXF d;
  d.OpenForOutput(path);
  // A lone CR gives one blank. In the name further down, CR LF counts as one break and the LF
  // after it as another, so "c\r\n\nd" becomes "c  d" with two blanks.
  d.CurrentLayer = "a\rb";
  // A vertex is accepted without a BEGIN before it; the writer does not enforce the order.
  d.WritePolyLine_VERTEX(0, 0, 0);
  double z = 0;
  d.WritePoint(1, 2, z, "c\r\n\nd");
  d.CloseFile();
  EXPECT_EQ(base::ReadFileBytes(path), "0\r\nVERTEX\r\n8\r\na b\r\n10\r\n0\r\n20\r\n0\r\n"
            "0\r\nPOINT\r\n8\r\nc  d\r\n10\r\n1\r\n20\r\n2\r\n");
}

TEST_F(DxfWriter, NothingReachesTheDiskBeforeCloseFile) {
  const std::string path = PathOf("target.dxf");
  {
    // The temporary stream closes at the end of the statement, so "old" is on disk before the
    // writer opens the path.
    std::ofstream(path, std::ios::binary) << "old";
  }
  DXF d;
  d.OpenForOutput(path);
  EXPECT_GT(d.FileNumber(), 0);
  EXPECT_EQ(d.CurFileOpen(), path);
  d.WriteLine(1, 2, 3, 4, 5, 6);
  // The old content has to stay readable while output is pending; only the close replaces it.
  EXPECT_EQ(base::ReadFileBytes(path), "old");
  d.CloseFile();
  // Eleven bytes cover "0", "LINE" and the start of the group 8 line: 3 + 6 + 2.
  EXPECT_EQ(base::ReadFileBytes(path).substr(0, 11), "0\r\nLINE\r\n8\r");
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DxfWriter, ReleasingAnOpenWriterCommitsItsFile) {
  const std::string path = PathOf("released.dxf");
  {
    DXF d;
    d.OpenForOutput(path);
    // The block ends without CloseFile, so the destructor alone has to put the file in place.
    d.WritePolyLine_END();
  }
  EXPECT_EQ(base::ReadFileBytes(path), "0\r\nSEQEND\r\n");
}

TEST_F(DxfWriter, AppendKeepsTheOldContent) {
  const std::string path = PathOf("append.dxf");
  DXF d;
  d.OpenForAppend(path);  // a missing file is created
  d.WritePolyLine_END();
  d.CloseFile();
  d.OpenForAppend(path);
  d.WriteEOF();
  d.CloseFile();
  // The second session's bytes follow the first's directly, with no separator. The end markers pad
  // their code to three characters, unlike the entity records.
  EXPECT_EQ(base::ReadFileBytes(path), "0\r\nSEQEND\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
}

// Appended output larger than the writer's buffer goes out in several pieces, the header's
// extents put in place at the end: the old file's bytes stay in front, unchanged.
TEST_F(DxfWriter, AppendKeepsTheOldBytesAcrossManyFlushes) {
  // The extents passed to the header are all zero, while the lines give real ones. The header
  // therefore has to be patched after the entities are known.
  const auto draw = [](DXF& d, int lines) {
    d.WriteHeader(0, 0, 0, 0, 0, 0);
    for (int i = 0; i < lines; ++i) d.WriteLine(i, 0.5 * i, 1, i + 1, 0.5 * i + 1, 2, "L", 1);
    d.WriteEOF();
  };
  const std::string old_path = PathOf("old.dxf");
  {
    DXF d;
    d.OpenForOutput(old_path);
    draw(d, 3000);
    d.CloseFile();
  }
  const std::string old_bytes = base::ReadFileBytes(old_path);
  // Writes the same drawing to an empty file to learn the exact bytes the append should add.
  const std::string fresh_path = PathOf("fresh.dxf");
  {
    DXF d;
    d.OpenForOutput(fresh_path);
    draw(d, 5000);
    d.CloseFile();
  }
  const std::string fresh = base::ReadFileBytes(fresh_path);
  // Guards the premise of the test: at 128 KiB and 256 KiB the output is too large to leave in a
  // single flush.
  ASSERT_GT(old_bytes.size(), std::size_t{1} << 17);
  ASSERT_GT(fresh.size(), std::size_t{1} << 18);
  DXF d;
  std::vector<Variant> args = {Variant(old_path)};
  CallByName(d, "OpenForAppend", InvokeKind::Method, args);
  draw(d, 5000);
  d.CloseFile();
  // Any patch of the header at an offset counted from the start of the file would damage the old
  // bytes and break this. Comparing inside EXPECT_TRUE keeps a failure from printing both large
  // strings.
  EXPECT_TRUE(base::ReadFileBytes(old_path) == old_bytes + fresh);
}

// A writer that never opened a file ignores output calls, whereas one whose file was closed raises
// an error for them, as FileErrors checks.
TEST_F(DxfWriter, WithoutAFileNothingIsWrittenAndNothingFails) {
  DXF d;
  EXPECT_EQ(d.FileNumber(), 0);
  d.Save3DCoordinate = true;
  d.ZPoint = 4;
  double z = 0;
  d.WriteHeader(0, 0, 0, 1, 1, 1);
  d.WriteLine(0, 0, 0, 1, 1, 1, "L", 1);
  d.WritePoint(0, 0, z);
  d.WriteCircle(0, 0, 0, 1);
  d.WriteArc(0, 0, 0, 1, 0, 90);
  d.WritePolyLine_BEGIN(2, true);
  d.WritePolyLine_VERTEX(0, 0, 0);
  d.WritePolyLine_END();  // the canvas writes polylines with no file open too
  d.WriteText(0, 0, "t", 1, 0);
  d.WriteEOF();
  d.CloseFile();
  // ZPoint is 4 and 3D is on, yet the caller's z stays 0: without a file the point call does not
  // touch it.
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(d.FileNumber(), 0);
  EXPECT_EQ(d.CurFileOpen(), "");
}

TEST_F(DxfWriter, FileErrors) {
  DXF d;
  // A missing folder and a missing input file share number 53, while an existing folder given as
  // the file raises 5.
  EXPECT_EQ(ErrorOf([&] { d.OpenForOutput(PathOf("missing/x.dxf")); }), 53);
  EXPECT_EQ(ErrorOf([&] { d.OpenForOutput(dir_.string()); }), 5);
  EXPECT_EQ(ErrorOf([&] { d.OpenForInput(PathOf("missing.dxf")); }), 53);
  // A loop of symbolic links as the folder or as the file: the library's errors (the
  // folder check threw the standard library's own exception).
  std::filesystem::create_symlink(PathOf("loop_b"), PathOf("loop_a"));
  // Each link points at the other, so resolving either never ends. A link may be created before
  // its target exists.
  std::filesystem::create_symlink(PathOf("loop_a"), PathOf("loop_b"));
  EXPECT_EQ(ErrorOf([&] { d.OpenForOutput(PathOf("loop_a/x.dxf")); }), 53);
  // Only the fact of a library error is fixed here, not its number.
  EXPECT_NE(ErrorOf([&] { d.OpenForOutput(PathOf("loop_a")); }), 0);
  EXPECT_NE(ErrorOf([&] { d.OpenForAppend(PathOf("loop_a")); }), 0);
  // Failed opens must not leave a path behind as if a file were current.
  EXPECT_EQ(d.CurFileOpen(), "");

  const std::string path = PathOf("closed.dxf");
  d.OpenForOutput(path);
  const std::int32_t handle = d.FileNumber();
  d.WriteEOF();
  d.CloseFile();
  d.CloseFile();  // harmless
  // The number stays visible after the close although it no longer gives access to a file, so a
  // positive FileNumber does not prove that one is open.
  EXPECT_EQ(d.FileNumber(), handle);
  double z = 0;
  // Covers each output method, so a new one belongs in this list to be checked against a closed
  // file.
  const std::vector<std::function<void()>> writers = {
      [&] { d.WriteHeader(0, 0, 0, 1, 1, 1); },
      [&] { d.WriteLine(0, 0, 0, 1, 1, 1); },
      [&] { d.WritePoint(0, 0, z); },
      [&] { d.WriteCircle(0, 0, 0, 1); },
      [&] { d.WriteArc(0, 0, 0, 1, 0, 90); },
      [&] { d.WritePolyLine_BEGIN(1); },
      [&] { d.WritePolyLine_VERTEX(0, 0, 0); },
      [&] { d.WritePolyLine_END(); },
      [&] { d.WriteText(0, 0, "t", 1, 0); },
      [&] { d.WriteEOF(); },
  };
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ErrorOf(writers[i]), 52);  // bad file: closed
  }
  // The ten refused calls must have added nothing to what was committed.
  EXPECT_EQ(base::ReadFileBytes(path), "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");

  // A file open for input takes no output.
  d.OpenForInput(path);
  // Raises 54 and not 52, because a file is open here, only for the wrong direction.
  EXPECT_EQ(ErrorOf([&] { d.WriteEOF(); }), 54);
  d.CloseFile();
}

TEST_F(DxfWriter, BadArgumentsFailBeforeAnythingIsWritten) {
  const std::string path = PathOf("args.dxf");
  auto d = std::make_shared<DXF>();
  d->OpenForOutput(path);
  // The bad value sits in the last position, so arguments converted and written one at a time
  // would already have left part of a LINE record in the file.
  std::vector<Variant> line = {0, 0, 0, 1, 1, 1, "L", "red"};
  EXPECT_EQ(ErrorOf([&] { CallByName(*d, "WriteLine", InvokeKind::Method, line); }), 13);
  std::vector<Variant> text = {0, 0, "t", 1, 0, Variant::Null()};
  EXPECT_EQ(ErrorOf([&] { CallByName(*d, "WriteText", InvokeKind::Method, text); }), 94);
  std::vector<Variant> short_line = {0, 0, 0};
  EXPECT_EQ(ErrorOf([&] { CallByName(*d, "WriteLine", InvokeKind::Method, short_line); }), 450);
  EXPECT_EQ(ErrorOf([&] { CallByName(*d, "WriteSpline", InvokeKind::Method); }), 438);
  d->CloseFile();
  // The file exists but is empty: each of the four calls failed before producing a byte.
  EXPECT_EQ(base::ReadFileBytes(path), "");
}

TEST_F(DxfWriter, FileHandlesAreShared) {
  DXF a;
  DXF b;
  a.OpenForOutput(PathOf("a.dxf"));
  b.OpenForOutput(PathOf("b.dxf"));
  EXPECT_NE(a.FileNumber(), b.FileNumber());
  // The number is kept before the close so that the test can see it handed out again.
  const std::int32_t freed = a.FileNumber();
  a.CloseFile();
  DXF c;
  c.OpenForOutput(PathOf("c.dxf"));
  EXPECT_EQ(c.FileNumber(), freed);  // the lowest free number
  // a's old number now belongs to c: a stays closed.
  EXPECT_EQ(ErrorOf([&] { a.WriteEOF(); }), 52);
}

}  // namespace
}  // namespace mdv::drawing

namespace mdv::drawing {
namespace {

// The writer formats numbers on its own fast path; every number must read exactly as
// the general number text writes it.
TEST_F(DxfWriter, NumbersMatchTheGeneralNumberText) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(20261214);
  // Hand-picked edges: both sides of the switch to exponent form, rounding at 15 digits
  // (999999999999999.6 rounds up to 1e15, the one ending in .4 does not), and the smallest and
  // largest finite doubles.
  std::vector<double> values = {0.5, -0.5, 1e-5, 9.99999999999999e-6, 1e15, 999999999999999.4,
                                999999999999999.6, 0.1, 1.0 / 3.0, 2.5, 123456.789012345,
                                5e-324, 1.7976931348623157e308, 100000000000000.0};
  std::uniform_int_distribution<int> exponent(-8, 17);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes run from 1e-8 to just under 1e18, beyond both ends of the range written without
    // an exponent.
    double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (i % 2) v = -v;
    // Small values collapse here: -0.000002 * 1000 rounds to negative zero, so that sign is
    // exercised as well.
    if (i % 3 == 0) v = std::round(v * 1000) / 1000;  // survey-like decimals
    values.push_back(v);
  }
  DXF d;
  const std::string path = PathOf("numbers.dxf");
  d.OpenForOutput(path);
  double z = 0;
  for (double v : values) d.WritePoint(v, 0, z);
  d.CloseFile();
  const std::string text = base::ReadFileBytes(path);
  size_t at = 0;
  for (double v : values) {
    // The search resumes behind the previous value, so an x that itself reads "10" is not taken
    // for the group code.
    at = text.find("\r\n10\r\n", at);
    ASSERT_NE(at, std::string::npos);
    // Steps over the six characters of the pattern to the first character of the number.
    at += 6;
    const size_t end = text.find("\r\n", at);
    // Stops at the first mismatch and prints the value, instead of reporting thousands of failures
    // with one cause.
    ASSERT_EQ(text.substr(at, end - at), base::CStr(v, base::LeadingZero::kKeep)) << v;
    at = end;
  }
}

}  // namespace
}  // namespace mdv::drawing
