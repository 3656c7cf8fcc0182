// The stroke-font loader and the committed SYMPLEX resource.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "drawing/canvas/data_folder.h"
#include "drawing/canvas/stroke_font.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace stroke_font_test {

// The file names and the tool's command line are built by appending to this root a path that
// begins with a slash, so the root itself needs no trailing one.
const std::string kSourceDir = MDV_SOURCE_DIR;

std::string FontBytes(const std::string& name) {
  return base::ReadFileBytes(kSourceDir + "/data/fonts/" + name + ".fnt");
}
std::string SymplexBytes() { return FontBytes("SYMPLEX"); }

// Turns an expected base::Error into a number that tests can compare. A call that returns normally
// gives 0, so a table of cases can use 0 for "accepted". Exceptions of other types pass through
// and fail the test.
int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

using Strokes = std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>>;

// Pairs points (1,2), (3,4) and so on up to g.n, so n = 10 gives five strokes. Point 0 belongs to
// no stroke, and points stored beyond n are ignored. The glyph must hold at least n + 1 points,
// since the indexing is unchecked.
Strokes StrokesOf(const StrokeFontGlyph& g) {
  Strokes out;
  for (int i = 1; i + 1 <= g.n; i += 2) {
    const StrokeFontPoint a = g.points[static_cast<size_t>(i)];
    const StrokeFontPoint b = g.points[static_cast<size_t>(i + 1)];
    out.push_back({{a.x, a.y}, {b.x, b.y}});
  }
  return out;
}

TEST(SymplexResource, GivenGlyphsComeOutExactly) {
  const StrokeFontGlyphs glyphs = ParseStrokeFont(SymplexBytes(), "SYMPLEX");
  // Each stroke is a start and an end point, and strokes do not share points even where they
  // touch. Code 65 has five strokes, so n must be 10 and the array must hold 11 points, one more
  // for the unused point 0.
  const struct {
    int code;
    Strokes strokes;
  } cases[] = {
      {65,
       {{{20, 160}, {20, 110}},
        {{20, 110}, {60, 20}},
        {{60, 20}, {100, 110}},
        {{100, 110}, {100, 160}},
        {{20, 110}, {100, 110}}}},
      {73, {{{60, 20}, {60, 160}}, {{40, 20}, {80, 20}}, {{40, 160}, {80, 160}}}},
      {46, {{{50, 160}, {70, 160}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const StrokeFontGlyph& g = glyphs[static_cast<size_t>(c.code)];
    EXPECT_EQ(g.n, static_cast<int>(c.strokes.size() * 2));
    EXPECT_EQ(g.points.size(), c.strokes.size() * 2 + 1);
    EXPECT_EQ(StrokesOf(g), c.strokes);
  }
}

// A committed font resource, its readable source, the codes it covers and its grid.
struct FontResource {
  std::string name;    // resource name, data/fonts/<name>.fnt
  std::string source;  // data/fonts/<source>
  std::vector<int> extra_codes;  // covered besides 33..126 without 96
  bool has_space;
  std::vector<std::pair<int, size_t>> silent;  // stored but drawing nothing: code, points
  int xmax, ymax;
};

const FontResource kFonts[] = {
    {"SYMPLEX", "symplex.txt",
     {128, 137, 151, 163, 167, 171, 172, 175, 176, 187, 224, 231, 232, 233, 236, 242, 247, 248,
      249, 251},
     true, {{32, 23}, {172, 19}, {251, 19}}, 100, 200},
    {"ISOCP", "isocp.txt",
     {163, 171, 175, 176, 187, 224, 231, 232, 233, 236, 242, 247, 249}, false, {}, 110, 220},
};

// GoogleTest finds this overload through the type's namespace and prints the font's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const FontResource& f, std::ostream* os) { *os << f.name; }

class FontResourceTest : public ::testing::TestWithParam<FontResource> {};

TEST_P(FontResourceTest, CoversItsCodesOnItsGrid) {
  const FontResource& f = GetParam();
  const StrokeFontGlyphs glyphs = ParseStrokeFont(FontBytes(f.name), f.name);
  std::set<int> covered(f.extra_codes.begin(), f.extra_codes.end());
  for (int c = 33; c <= 126; ++c) {
    if (c != 96) covered.insert(c);
  }
  if (f.has_space) covered.insert(32);
  // Codes 33..126 without 96 are 93. SYMPLEX adds 20 codes and the space, giving 114, and ISOCP
  // adds 13, giving 106. Because a set drops duplicates, a code listed twice or already in the
  // basic range makes this count fall short.
  EXPECT_EQ(covered.size(), f.has_space ? 114u : 106u);
  for (int code = 0; code < kStrokeFontGlyphs; ++code) {
    SCOPED_TRACE(code);
    const StrokeFontGlyph& g = glyphs[static_cast<size_t>(code)];
    const auto s = std::find_if(f.silent.begin(), f.silent.end(),
                                [code](const auto& p) { return p.first == code; });
    if (!covered.count(code)) {
      EXPECT_TRUE(g.points.empty());
      EXPECT_EQ(g.n, 0);
      continue;
    }
    // This has to be an ASSERT: the next lines read points[0], which does not exist in an empty
    // glyph.
    ASSERT_FALSE(g.points.empty());
    EXPECT_EQ(g.points[0].x, 0);
    EXPECT_EQ(g.points[0].y, 0);
    // A silent glyph keeps its points but has n = 0. In the other covered glyphs n uses up every
    // point after point 0, a stricter demand than the parser makes, since it also accepts points
    // beyond n.
    if (s != f.silent.end()) {
      EXPECT_EQ(g.n, 0);
      EXPECT_EQ(g.points.size(), s->second);
    } else {
      EXPECT_GT(g.n, 0);
      EXPECT_EQ(static_cast<size_t>(g.n), g.points.size() - 1);
    }
    for (size_t i = 1; i < g.points.size(); ++i) {
      EXPECT_TRUE(g.points[i].x >= 0 && g.points[i].x <= f.xmax && g.points[i].y >= 0 &&
                  g.points[i].y <= f.ymax)
          << "point " << i;
    }
  }
}

TEST_P(FontResourceTest, ToolRegeneratesTheCommittedResource) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const FontResource& f = GetParam();
  // The font name keeps the two parameterised runs apart, and the process id keeps test processes
  // running at the same time from overwriting each other's output.
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    (f.name + "_" + std::to_string(::getpid()) + ".fnt");
  std::string command = "python3 \"";
  command += kSourceDir;
  command += "/tools/build_stroke_font.py\" \"";
  command += kSourceDir;
  command += "/data/fonts/";
  command += f.source;
  command += "\" \"";
  command += out.string();
  command += "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string rebuilt = base::ReadFileBytes(out.string());
  // The bytes are already in memory, so the temporary file is removed before the comparison and
  // does not stay behind when the resource is stale. Comparing inside EXPECT_TRUE keeps the binary
  // contents out of the failure message.
  std::filesystem::remove(out);
  EXPECT_TRUE(rebuilt == FontBytes(f.name)) << "data/fonts/" << f.name << ".fnt is stale: rebuild it";
}

// The font's name becomes the end of the test's name, so names in kFonts must be unique and made
// of characters GoogleTest accepts there, such as letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Committed, FontResourceTest, ::testing::ValuesIn(kFonts),
                         [](const auto& info) { return info.param.name; });

TEST(StrokeFontParse, ConsumesTheResourceExactly) {
  const std::string bytes = SymplexBytes();
  EXPECT_NO_THROW(ParseStrokeFont(bytes, "SYMPLEX"));
  // Every shorter prefix ends inside a record; a longer one leaves bytes over.
  for (size_t len = 0; len < bytes.size(); ++len) {
    ASSERT_EQ(ErrorNumber([&] { ParseStrokeFont(std::string_view(bytes).substr(0, len), "S"); }),
              base::kErrInputPastEnd)
        << "prefix " << len;
  }
  // A single surplus zero byte is reported as an invalid call, not as the end of input, so the two
  // kinds of wrong length stay distinguishable.
  EXPECT_EQ(ErrorNumber([&] { ParseStrokeFont(bytes + '\0', "S"); }), base::kErrInvalidCall);
}

// A resource of 257 records: `first` for code 0, then empty glyphs.
std::string ResourceStartingWith(const std::string& first) {
  std::string bytes = first;
  // Four zero bytes are a 16-bit dimension count of 0 followed by a 16-bit n of 0, which is how a
  // glyph without an array is stored. The loop adds 256 of them, or 1024 bytes.
  for (int i = 1; i < kStrokeFontGlyphs; ++i) bytes.append(4, '\0');
  return bytes;
}

std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Negative values come out in two's complement: -1 gives 0xFFFF for both halves, hence four 0xFF
// bytes, which the "negative count" case relies on.
std::string Le32(long v) { return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>((v >> 16) & 0xFFFF)); }
// Points(3) gives (0,0), (10,20), (20,20): the origin at index 0, then points on one horizontal
// line. Each point takes four bytes, x before y.
std::string Points(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += Le16(i == 0 ? 0 : 10 * i) + Le16(i == 0 ? 0 : 20);
  return s;
}

TEST(StrokeFontParse, RejectsMalformedRecords) {
  // A record is a 16-bit dimension count, a 32-bit point count, a 32-bit lower bound, the points
  // and a 16-bit n. With 0 dimensions the count, bound and points are left out. The "huge count"
  // case expects the end of input because the roughly 1 KB that follows cannot hold that many
  // points.
  const struct {
    const char* what;
    std::string record;
    int error;
  } cases[] = {
      {"well formed", Le16(1) + Le32(3) + Le32(0) + Points(3) + Le16(2), 0},
      {"points beyond n", Le16(1) + Le32(5) + Le32(0) + Points(5) + Le16(2), 0},
      {"two dimensions", Le16(2) + Le32(3) + Le32(0) + Points(3) + Le16(2), base::kErrInvalidCall},
      {"lower bound 1", Le16(1) + Le32(3) + Le32(1) + Points(3) + Le16(2), base::kErrInvalidCall},
      {"no points", Le16(1) + Le32(0) + Le32(0) + Le16(0), base::kErrInvalidCall},
      {"negative count", Le16(1) + Le32(-1) + Le32(0) + Le16(0), base::kErrInvalidCall},
      {"huge count", Le16(1) + Le32(0x7FFFFFFF) + Le32(0) + Le16(0), base::kErrInputPastEnd},
      {"odd n", Le16(1) + Le32(3) + Le32(0) + Points(3) + Le16(1), base::kErrInvalidCall},
      {"n beyond points", Le16(1) + Le32(3) + Le32(0) + Points(3) + Le16(4), base::kErrInvalidCall},
      {"negative n", Le16(1) + Le32(3) + Le32(0) + Points(3) + Le16(-2), base::kErrInvalidCall},
      {"n without points", Le16(0) + Le16(2), base::kErrInvalidCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumber([&] { ParseStrokeFont(ResourceStartingWith(c.record), "T"); }), c.error);
  }
}

TEST(StrokeFontLoad, LookupsReadTheLoadedFont) {
  cFont font;
  ASSERT_TRUE(font.LoadFontBytes(1, SymplexBytes(), "SYMPLEX", 0));
  EXPECT_TRUE(font.Loaded());
  EXPECT_EQ(font.Name(1), "SYMPLEX");
  EXPECT_EQ(font.Vertexes(32), 0);  // a space stores points but draws none
  EXPECT_EQ(font.Vertexes(96), 0);
  EXPECT_EQ(font.Vertexes(0), 0);
  EXPECT_EQ(font.Vertexes(65), 10);
  // No valid coordinate is negative, so starting at -1 shows whether GetVert really wrote both
  // values.
  float x = -1;
  float y = -1;
  font.GetVert(65, 1, x, y);
  EXPECT_EQ(x, 20.0f);
  EXPECT_EQ(y, 160.0f);
  // Glyph 65 holds points 0 to 10, so 11 is the first index past its array, and 257 is the first
  // code past the table of 257 glyphs.
  const struct {
    const char* what;
    std::function<void()> call;
  } out_of_range[] = {
      {"point of an empty glyph", [&] { font.GetVert(96, 1, x, y); }},
      {"point past the array", [&] { font.GetVert(65, 11, x, y); }},
      {"negative point", [&] { font.GetVert(65, -1, x, y); }},
      {"code 257", [&] { font.Vertexes(257); }},
      {"negative code", [&] { font.Vertexes(-1); }},
  };
  for (const auto& c : out_of_range) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumber(c.call), base::kErrSubscript);
  }
}

TEST(StrokeFontLoad, SlotZeroIsNeverCopiedAndASecondLoadChangesNothing) {
  // Code 0 gets a drawable glyph with n = 2, so the 0 returned by Vertexes(0) below can only mean
  // that the loader passed over that slot.
  std::string bytes = Le16(1) + Le32(3) + Le32(0) + Points(3) + Le16(2);
  bytes += ResourceStartingWith("").substr(0, 4 * 256);
  cFont font;
  ASSERT_TRUE(font.LoadFontBytes(1, bytes, "ONE", 0));
  EXPECT_EQ(font.Vertexes(0), 0);
  EXPECT_TRUE(font.LoadFontBytes(1, SymplexBytes(), "SYMPLEX", 0));
  EXPECT_EQ(font.Name(1), "ONE");
  // SYMPLEX would answer 10 here. The second load reports success, yet both the name and the
  // glyphs of the first font remain.
  EXPECT_EQ(font.Vertexes(65), 0);
}

TEST(StrokeFontLoad, FailedLoadLeavesTheFontUnloaded) {
  cFont font;
  // The first two letters read as the dimension count 0x756A, which is neither 0 nor 1, so the
  // record is refused before its length matters.
  EXPECT_EQ(ErrorNumber([&] { font.LoadFontBytes(1, "junk", "JUNK", 0); }), base::kErrInvalidCall);
  EXPECT_FALSE(font.Loaded());
  EXPECT_EQ(ErrorNumber([&] { font.LoadFontBytes(2, SymplexBytes(), "SYMPLEX", 0); }),
            base::kErrSubscript);
  // Succeeding on the same object shows that neither failed call marked the font as loaded, since
  // a loaded font would ignore this request.
  EXPECT_TRUE(font.LoadFontBytes(1, SymplexBytes(), "SYMPLEX", 0));
}

// Sets MDV_DATA_DIR for one test and puts the previous value back.
class ScopedDataDir {
 public:
  explicit ScopedDataDir(const std::string& dir) {
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after the setenv that follows.
    if (const char* old = std::getenv("MDV_DATA_DIR")) old_ = old;
    ::setenv("MDV_DATA_DIR", dir.c_str(), 1);
  }
  ~ScopedDataDir() {
    if (old_) {
      ::setenv("MDV_DATA_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("MDV_DATA_DIR");
    }
  }
  ScopedDataDir(const ScopedDataDir&) = delete;
  ScopedDataDir& operator=(const ScopedDataDir&) = delete;

 private:
  // Empty means that the variable was not set, which differs from being set to an empty string, so
  // the destructor can choose between unsetenv and setenv.
  std::optional<std::string> old_;
};

TEST(StrokeFontLoad, FindsSymplexInTheDataFolder) {
  {
    ScopedDataDir dir(kSourceDir + "/data");
    EXPECT_EQ(DataFolder(), std::filesystem::path(kSourceDir + "/data"));
    cFont font;
    font.LoadVectorialFont();
    EXPECT_EQ(font.Name(1), "SYMPLEX");
    EXPECT_EQ(font.Vertexes(73), 6);
  }
  {
    ScopedDataDir dir(kSourceDir + "/no-such-folder");
    // A fresh font is needed, because one that is already loaded keeps its contents and would not
    // look for the missing folder.
    cFont font;
    EXPECT_EQ(ErrorNumber([&] { font.LoadVectorialFont(); }), base::kErrFileNotFound);
    EXPECT_FALSE(font.Loaded());
  }
}

}  // namespace stroke_font_test
}  // namespace mdv::drawing
