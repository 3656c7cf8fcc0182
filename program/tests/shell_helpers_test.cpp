// The shell's number, geometry, file, key and progress helpers.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "mdv_test_paths.h"
#include "base/words.h"
#include "platform/forms.h"
#include "platform/scripted_host.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "program/services/file_tests.h"
#include "program/services/geometry3d.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/random_keys.h"
#include "program/services/texts.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::program {
namespace {

using base::Variant;

// Leaving z out gives a point at height 0, which the plane tests below rely on.
Point3D P(double x, double y, double z = 0) {
  Point3D p;
  p.X = x;
  p.Y = y;
  p.Z = z;
  return p;
}

// The first comma becomes a point and the leading number is read. "1.234,5" turns into "1.234.5"
// and stops at the second point, giving 1.234; blanks inside " - 2 , 5" are skipped, giving -2.5.
// "&H10" is hexadecimal, the D in "3D2" is an exponent, and text without a number, Null, Empty and
// the overflowing "1e999" all give 0.
TEST(NumberTextTest, ValDotAndToDoubleReadCommaOrPoint) {
  struct Case {
    Variant in;
    double out;
  } const cases[] = {
      {Variant("1,5"), 1.5},     {Variant("12abc"), 12},   {Variant("1.234,5"), 1.234},
      {Variant("abc"), 0},       {Variant(""), 0},         {Variant(" - 2 , 5"), -2.5},
      {Variant("&H10"), 16},     {Variant(2.25), 2.25},    {Variant("1e999"), 0},
      {Variant::Null(), 0},      {Variant(), 0},           {Variant("3D2"), 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.VarType());
    EXPECT_EQ(ToDouble(c.in), c.out);
  }
  // ValDot hands back a Variant, so its kind is checked as well: text becomes a Double, and Null
  // becomes 0 and does not stay Null.
  EXPECT_EQ(ValDot(Variant("1,5")).kind(), base::VarKind::Double);
  EXPECT_EQ(ValDot(Variant::Null()).ToDouble(), 0);
}

// The nudge has to shrink as the decimals grow. At 2 decimals 1.004996 lies 0.000004 under the
// half and is still lifted to 1.01; at 5 decimals 2.000004 lies 0.000001 under it and must stay
// 2.00000. Null, text without a number and a negative decimal count give an empty string, while an
// Empty variant is written as zero.
TEST(NumberTextTest, FormatNumWritesDecimalCountDecimalsWithAPoint) {
  struct Case {
    int decimals;
    Variant in;
    const char* out;
  } const cases[] = {
      {0, Variant(3.4), "3"},           {3, Variant(-2.0), "-2.000"},
      {2, Variant(1.004996), "1.01"},   {2, Variant(1.5), "1.50"},
      {2, Variant(0.0), "0.00"},        {0, Variant(2.5), "3"},  // the nudge rounds up
      {2, Variant("12.345"), "12.35"},  {2, Variant("abc"), ""},
      {2, Variant::Null(), ""},         {2, Variant(), "0.00"},
      {-1, Variant(1.0), ""},           {1, Variant(1e300), nullptr},
      // The nudge stays below the last decimal shown: a whole metre at 6 decimals, an
      // exact 0 and a value a millionth off the half keep their digits.
      {2, Variant(2.675), "2.68"},      {6, Variant(1398740.0), "1398740.000000"},
      {6, Variant(-5020450.0), "-5020450.000000"}, {6, Variant(0.0), "0.000000"},
      {5, Variant(2.000004), "2.00000"}, {5, Variant(2.000005), "2.00001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decimals);
    // The number of decimals is a global that FormatNum reads; the second argument in the call
    // below has no influence on the result.
    DecimalCount = c.decimals;
    const std::string out = FormatNum(c.in, Variant("ignored"));
    if (c.out != nullptr) {
      EXPECT_EQ(out, c.out);
    } else {
      // 1e300 has some three hundred digits before the point, so only the ending is checked: one
      // decimal after a point.
      EXPECT_EQ(out.substr(out.size() - 2), ".0");
    }
  }
  // The global goes back to 0, since other tests in the process share it.
  DecimalCount = 0;
}

TEST(NumberTextTest, FormatNumIgnoresAnItalianLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer the pointer
  // refers to.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "it_IT.UTF-8") == nullptr) {
    GTEST_SKIP() << "no Italian locale installed";
  }
  DecimalCount = 2;
  const std::string out = FormatNum(Variant(1234.5));
  DecimalCount = 0;
  // The locale is restored before the result is checked, so a failing check cannot leave the
  // process in Italian.
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(out, "1234.50");
}

// Empty text counts as "0", and commas after the first stay. A number is turned into text first,
// without a zero before the point, so 0.5 gives ".5".
TEST(NumberTextTest, CommaToPointChangesTheFirstComma) {
  EXPECT_EQ(CommaToPoint(Variant("")), "0");
  EXPECT_EQ(CommaToPoint(Variant("1,2,3")), "1.2,3");
  EXPECT_EQ(CommaToPoint(Variant("7")), "7");
  EXPECT_EQ(CommaToPoint(Variant(0.5)), ".5");
}

TEST(GeometryTest, SamePoint3DAtTheTolerance) {
  // At 0 the tolerance is exact; near 1 a difference of 0.0001 is not representable.
  EXPECT_FALSE(SamePoint3D(P(0, 0, 0), P(0.0001, 0, 0)));
  EXPECT_TRUE(SamePoint3D(P(0, 0, 0), P(0.00009, 0, 0)));
  // A difference downwards in Z counts like one upwards in X: at the tolerance itself the points
  // are already apart.
  EXPECT_FALSE(SamePoint3D(P(0, 0, 0), P(0, 0, -0.0001)));
  EXPECT_TRUE(SamePoint3D(P(5, 6, 7), P(5, 6, 7)));
}

TEST(GeometryTest, DistancesMidpointsAndLines) {
  EXPECT_EQ(MaxOf(1, 2), 2);
  EXPECT_EQ(MinOf(1, 2), 1);
  EXPECT_EQ(Dist2D(0, 0, 3, 4), 5);
  // 4 + 9 + 36 = 49, whose root is 7.
  EXPECT_EQ(Dist3D(0, 0, 0, 2, 3, 6), 7);
  // The heights 5 and 9 are dropped: Z is 0, not their mean 7.
  const Point3D m = MidPoint2D(P(2, 10, 5), P(6, 10, 9));
  EXPECT_EQ(m.X, 4);
  EXPECT_EQ(m.Y, 10);
  EXPECT_EQ(m.Z, 0);
  EXPECT_TRUE(m.Tag.IsEmpty());
  EXPECT_EQ(PointLineDistance(P(5, 1), 2, 0, 2, 9), 3);  // vertical
  // With both ends at (3, 3) the line is taken as the vertical X = 3, so the distance is 5 - 3 =
  // 2. Measured to the point itself it would be about 2.83.
  EXPECT_EQ(PointLineDistance(P(5, 1), 3, 3, 3, 3), 2);  // coinciding ends: vertical
  EXPECT_EQ(PointLineDistance(P(5, 1), 0, 4, 9, 4), 3);  // horizontal
  // The point (0, 2) lies 2 / sqrt(2) = sqrt(2) off the diagonal y = x.
  EXPECT_NEAR(PointLineDistance(P(0, 2), 0, 0, 2, 2), std::sqrt(2.0), 1e-12);
  // Half a millimetre off a short chord at national-grid coordinates (read as 1.2 mm
  // from products of whole coordinates).
  EXPECT_NEAR(PointLineDistance(P(1512000.3995 - 0.0005 / std::sqrt(2.0), 5034000.6995 + 0.0005 / std::sqrt(2.0)),
                                1512000.1, 5034000.4, 1512000.699, 5034000.999),
              0.0005, 1e-8);
}

// In the four diagonal cases R lies level with P on Q's side, so the raw angle between PQ and PR
// is 45 each time, and Q's quadrant turns it into 45, 135, 225 or 315. Where Q lies straight along
// an axis the result is that axis's direction, and Q on top of P gives 0.
TEST(GeometryTest, CornerAngleByQuadrant) {
  struct Case {
    Point3D p, q, r;
    float out;
  } const cases[] = {
      {P(0, 0), P(0, 0), P(1, 1), 0},          // Q = P
      {P(0, 0), P(-5, 0), P(1, 1), 180},       // straight left
      {P(0, 0), P(3, 0), P(1, 1), 0},          // straight right
      {P(0, 0), P(0, -2), P(1, 1), 270},       // straight below
      {P(0, 0), P(0, 2), P(1, 1), 90},         // straight above
      {P(0, 0), P(1, 1), P(1, 0), 45},         // right and above keeps the angle
      {P(0, 0), P(-1, 1), P(-1, 0), 135},      // left and above: 180 - angle
      {P(0, 0), P(-1, -1), P(-1, 0), 225},     // left and below: angle + 180
      {P(0, 0), P(1, -1), P(1, 0), 315},       // right and below: 360 - angle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q.X << "," << c.q.Y);
    EXPECT_NEAR(CornerAngle(c.p, c.q, c.r), c.out, 1e-4);
  }
}

TEST(GeometryTest, BoxesExtendAndOverlap) {
  // An empty box is inside out, with its minimum at 1e30 and its maximum at -1e30, so the first
  // point added sets both corners without a special case.
  Box3D a = EmptyBox3D();
  EXPECT_EQ(a.Min.X, 1e30);
  EXPECT_EQ(a.Max.Z, -1e30);
  ExtendBox3D(a, P(1, 2, 3));
  EXPECT_EQ(a.Min.X, 1);
  EXPECT_EQ(a.Max.X, 1);
  EXPECT_EQ(a.Min.Z, 3);
  EXPECT_EQ(a.Max.Z, 3);
  // The box now runs from (1, 2, -3) to (11, 12, 3).
  ExtendBox3D(a, P(11, 12, -3));
  // Builds a flat box at Z 0, which lies within a's heights of -3 to 3, so the cases below differ
  // in X and Y only.
  const auto box = [](double x0, double y0, double x1, double y1) {
    Box3D b = EmptyBox3D();
    ExtendBox3D(b, P(x0, y0));
    ExtendBox3D(b, P(x1, y1));
    return b;
  };
  // The result is a code, not a yes or no: 0 for apart, 1 when the second box is strictly inside
  // the first, 2 for the other contacts shown here, a shared edge or the same box.
  EXPECT_EQ(BoxesOverlap(a, a), 2);                   // not strictly inside
  EXPECT_EQ(BoxesOverlap(a, box(2, 3, 10, 11)), 1);   // strictly inside
  EXPECT_EQ(BoxesOverlap(a, box(11, 3, 20, 5)), 2);   // touching along an edge
  EXPECT_EQ(BoxesOverlap(a, box(12, 3, 20, 5)), 0);
}

TEST(GeometryTest, PickedPointsGrowAndClear) {
  // The picked points are one shared list, so it is emptied before the counting as well as after.
  ClearPoints3D();
  AddPoint3D(1, 2, 3);
  AddPoint3D(4, 5, 6);
  ASSERT_EQ(PickedPoints().size(), 2u);
  EXPECT_EQ(PickedPoints()[1].Y, 5);
  EXPECT_TRUE(PickedPoints()[1].Tag.IsEmpty());
  ClearPoints3D();
  EXPECT_TRUE(PickedPoints().empty());
}

TEST(FileTestsTest, FileFoundOnlyForFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string file = (dir / "mdv_file_found_test.txt").string();
  // Opened for writing and closed at once: an empty file is enough to be found.
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileFound(file));
  std::string stored = file;
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  EXPECT_TRUE(FileFound(stored));  // a stored "\" path
  EXPECT_FALSE(FileFound(""));
  EXPECT_FALSE(FileFound(dir.string()));  // a folder
  EXPECT_FALSE(FileFound(file + ".missing"));
  // The explicit length keeps the zero byte in the string; built from the literal alone it would
  // end after "a".
  EXPECT_FALSE(FileFound(std::string("a\0b", 3)));
  std::filesystem::remove(file);
  // TempFolder takes its answer from the current host, here a scripted one installed until the end
  // of the test.
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  host.SetTempFolder("/tmp/mendrova-test/");
  EXPECT_EQ(TempFolder(), "/tmp/mendrova-test/");
}

// Up to 30 characters pass unchanged. From 31 on the first 15 and the last 15 are kept around
// "...", so a 31-character path loses one letter, the p here, and comes out 33 characters long.
TEST(TextsTest, ShortPathAndExitCodeTexts) {
  const std::string thirty(30, 'x');
  EXPECT_EQ(ShortPath(thirty), thirty);
  const std::string long_path = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters
  EXPECT_EQ(ShortPath(long_path), "abcdefghijklmno...qrstuvwxyz01234");
  EXPECT_EQ(ShortPath(long_path).size(), 33u);
  // Counted in characters: an accented letter is not cut.
  const std::string accented = "èèèèèèèèèèèèèèèèèèèèèèèèèèèèèèè";  // 31
  EXPECT_EQ(ShortPath(accented), "èèèèèèèèèèèèèèè...èèèèèèèèèèèèèèè");
  EXPECT_EQ(ProcessErrorText(1), "Elaborazione interrotta dall'utente");
  // Its second sentence began in lower case.
  EXPECT_NE(ProcessErrorText(2).find("errati. Correggi la posizione"), std::string::npos);
  EXPECT_EQ(ProcessErrorText(1002),
            "Il formato previsto per il completamento dell'operazione non risulta valido");
  // A code without a text gives an empty string, negative codes included.
  EXPECT_EQ(ProcessErrorText(5), "");
  EXPECT_EQ(ProcessErrorText(-1), "");
  // In the table's language (the Italian texts without one): the English program
  // showed them in Italian.
  SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const std::int32_t code : {1, 2, 3, 4, 1000, 1002}) {
    SCOPED_TRACE(code);
    // Emptied first, so that the next call has to use the built-in text and not the table loaded
    // in the previous round.
    StringTable.clear();
    const std::string fallback = ProcessErrorText(code);
    ASSERT_TRUE(LoadLanguageFile("EN", 3, "Mendrova"));
    const std::string english = ProcessErrorText(code);
    ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
    const std::string italian = ProcessErrorText(code);
    EXPECT_FALSE(english.empty());
    EXPECT_NE(english, italian);
    EXPECT_FALSE(italian.empty());
    EXPECT_EQ(fallback.rfind(italian, 0), 0u) << italian;  // a table trims the closing blank
  }
  // The table, the word source and the install folder are process-wide, so all three are put back
  // for the tests that follow.
  StringTable.clear();
  base::SetWordSource(nullptr);
  SetInstallFolder("");
}

TEST(TextsTest, SelectEditTextSelectsTheWholeText) {
  platform::Form form("frm");
  platform::TextBox text(form, "Text1");
  text.Text("12.50");
  SelectEditText(text);
  EXPECT_EQ(text.SelStart(), 0);
  // "12.50" has five characters, so the selection covers the whole text.
  EXPECT_EQ(text.SelLength(), 5);
}

TEST(RandomKeysTest, KeysInTheirRangeAndDistinctWithinOneTick) {
  std::set<std::string> keys;
  for (int i = 0; i < 200; ++i) {
    const std::string key = RandomName();
    // The shortest key is "{1-1}", 5 characters. Being an ASSERT, it stops the test before the
    // cuts below work on a shorter text.
    ASSERT_GE(key.size(), 5u);
    EXPECT_EQ(key.front(), '{');
    EXPECT_EQ(key.back(), '}');
    const std::size_t dash = key.find('-');
    ASSERT_NE(dash, std::string::npos);
    // Cuts out the two numbers between the braces and the dash. In "{1A-2F}" the dash is at 3 and
    // the size is 7, so the parts are 2 characters from 1 and 2 characters from 4.
    for (const std::string& part :
         {key.substr(1, dash - 1), key.substr(dash + 1, key.size() - dash - 2)}) {
      // The parts are hexadecimal, so they are read in base 16 before the range is checked.
      const long value = std::stol(part, nullptr, 16);
      EXPECT_GE(value, 1);
      EXPECT_LE(value, 640001);
      EXPECT_EQ(part.find_first_of("abcdef"), std::string::npos);  // upper case
    }
    keys.insert(key);
  }
  // Made back to back, well inside one clock tick: the old reseeding gave one key.
  EXPECT_GT(keys.size(), 190u);
}

TEST(RandomKeysTest, RandomGroupAllGivesEveryTriangleOneNumber) {
  terrain::TriangleMesh mesh;
  mesh.SetTriangleCount(5);
  RandomGroupAll(mesh);
  // Triangles are numbered from 1, hence the loop from 2 to 5 below.
  const std::int32_t g = mesh.Group(1);
  EXPECT_GE(g, 1);
  EXPECT_LE(g, 6000001);
  for (int t = 2; t <= 5; ++t) EXPECT_EQ(mesh.Group(t), g);
  terrain::TriangleMesh other;
  other.SetTriangleCount(1);
  RandomGroupAll(other);  // drawn again, not reseeded into the same number
  terrain::TriangleMesh third;
  third.SetTriangleCount(1);
  RandomGroupAll(third);
  // Two separate draws may match by chance, so the test fails only when both later meshes repeat
  // the first number.
  EXPECT_FALSE(other.Group(1) == g && third.Group(1) == g);
}

TEST(ProgressTest, StartAndValueOnTheMainBar) {
  platform::Form form("MDIForm1");
  platform::ProgressBar bar(form, "PB");
  bar.Visible(false);
  // No bar has been set, so this call has nothing to draw on and must simply return.
  ProgressValue(5);  // no bar yet: nothing
  SetProgressBar(&bar);
  // A run of 0 steps leaves the bar hidden.
  ProgressStart(0);
  EXPECT_FALSE(bar.Visible());
  ProgressStart(1000);
  EXPECT_TRUE(bar.Visible());
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 1000);
  ProgressValue(250);
  EXPECT_EQ(bar.Value(), 250);
  ProgressValue(1001);  // above the maximum: unchanged
  ProgressValue(-1);
  EXPECT_EQ(bar.Value(), 250);
  // The bar still stands at 250, beyond the new maximum of 10, and the start has to bring the
  // range down all the same.
  ProgressStart(10);  // a smaller maximum than the current value
  EXPECT_EQ(bar.Max(), 10);
  // A value of 0 marks the end of the run and hides the bar.
  ProgressValue(0);
  EXPECT_FALSE(bar.Visible());
  // The helpers keep a pointer to this local bar, so it is taken back before the bar is destroyed.
  SetProgressBar(nullptr);
}

}  // namespace
}  // namespace mdv::program
