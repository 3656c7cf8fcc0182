/*
 * Pins the shipped symbol table down in several independent ways: its names, categories, boxes and
 * entity totals, a byte-for-byte write-back, and a rebuild by the Python tool. The first group
 * reads one parsed copy through Shipped and Sym, so a table that fails to parse fails those tests
 * together. The last test works on the raw bytes instead, cutting or patching copies of them and
 * checking the error number the reader throws. Symbols, entities and vertices are all counted from
 * 1, with slot 0 as a filler, which is why the loops start at 1 and the arrays are one longer than
 * their counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "symbols/tests/symbol_fixtures.h"
#include "mdv_test_paths.h"

namespace mdv::symbols {
namespace {

using testing::ErrorOf;
using testing::ShippedBytes;

// Parsed on the first call and kept for the whole run, so references taken from it stay valid
// across tests. If the read throws, the static stays unset and the next caller tries again.
const SymbolTable& Shipped() {
  static const SymbolTable table = ReadSymbolTable(ShippedBytes());
  return table;
}

// The index is not checked: 0 gives the placeholder and 1 to 89 the symbols. A test that could
// meet a shorter table has to check Count first.
const SymbolRecord& Sym(int i) { return Shipped().records[static_cast<std::size_t>(i)]; }

// Relies on the array holding EntityCount + 1 slots. With a count of 0 the loop never runs, so a
// record without an array is fine here too.
int CountOf(const SymbolRecord& r, int type) {
  int n = 0;
  for (int i = 1; i <= r.EntityCount; ++i) n += r.entities[static_cast<std::size_t>(i)].type == type;
  return n;
}

// In table order, symbol i at position i - 1. The comparison is exact, so spellings and trailing
// blanks, as in "Roccie ", are part of what is checked. Text is UTF-8 once read: the last letter
// of symbol 80 is two bytes here and one in the file.
const char* const kNames[89] = {
    "Albero 1", "Albero 2", "Albero 3", "Albero 4", "Albero 5", "Albero 6", "Albero 7",
    "Albero 8", "Albero 9", "Albero 10", "Albero 11", "Albero 12", "Albero 13", "Albero 14",
    "Albero 15", "Albero 16", "Albero 17", "Albero 18", "Albero 19", "Albero 20", "Auto 1",
    "Auto 2", "Auto 3", "Auto 4", "Auto 5", "Auto 6", "Auto 7", "Autobus", "Caditoia 1",
    "Cadiotia 2", "Camion 1", "Camion 2", "Camion 3", "Camion 4", "Persona 1", "Persona 10",
    "Persona 11", "Persona 12", "Persona 2", "Persona 3", "Persona 4", "Persona 5",
    "Persona 6", "Persona 7", "Persona 8", "Persona 9", "Pozzetto by pass",
    "Pozzetto condensa grassi", "Pozzetto imhoff ", "Pozzetto Ispezione", "Pozzetto pluviali",
    "Pozzetto raccolta", "Pozzetto sub irrigazione", "Pozzetto 1", "Pozzetto 2", "Roccie ",
    "Rosa dei venti complessa 1", "Rosa dei venti semplice", "Ancora", "Asterisco",
    "Caposaldo", "Cerchio", "Cerchio croce grande", "Cerchio croce piccola", "Cerchio Linea",
    "Croce dritta", "Croce Inclinata", "Graffa", "Linea doppia", "Quadrato",
    "Quadrato Cerchio", "Quadrato cerchio linea", "Quadrato croce dritta",
    "Quadrato croce inclinata", "Quadrato inclinato croce",
    "Quadrato inclinato croce inclinata", "Quadrato Linea", "Quota 1", "Quota 2",
    "Termine Propriet\xC3\xA0", "Termine territorio", "Triangolo", "Unione", "Nord 1",
    "Nord 2", "Nord 3", "Nord 4", "Nord 5", "Stemma Repubblica Italiana"};

TEST(ShippedSymbolTable, KeepsTheNamesCategoriesAndPlaceholder) {
  ASSERT_EQ(ShippedBytes().size(), 962208u);
  // Fatal on purpose, since the loops below index up to 89 without a range check.
  ASSERT_EQ(Shipped().Count(), 89);
  const SymbolRecord& zero = Sym(0);
  EXPECT_TRUE(zero.Name.empty() && zero.English.empty() && zero.Category.empty());
  EXPECT_FALSE(zero.has_entities);
  EXPECT_EQ(zero.EntityCount, 0);
  EXPECT_EQ(zero.xmax, 0);
  std::map<std::string, int> categories;
  for (int i = 1; i <= 89; ++i) {
    EXPECT_EQ(Sym(i).Name, kNames[i - 1]) << i;
    ++categories[Sym(i).Category];
  }
  // Comparing whole maps also catches an unexpected category, not just a wrong count. The six
  // counts add up to 89.
  EXPECT_EQ(categories, (std::map<std::string, int>{
                            {"TREE", 20}, {"CAR", 12}, {"ARC", 2}, {"PEO", 12}, {"TOPO", 36}, {"MISC", 7}}));
  EXPECT_EQ(Sym(56).Category, "MISC");
  EXPECT_EQ(Sym(29).Category, "ARC");
  EXPECT_EQ(Sym(49).English, "Well imhoff 5");
  EXPECT_EQ(Sym(89).English, "Gouvernment Symbol ");
  // "à" is the one byte outside ASCII, E0 in the file.
  const std::string stored = "Termine Propriet\xE0";
  EXPECT_NE(ShippedBytes().find(stored), std::string::npos);
}

TEST(ShippedSymbolTable, KeepsTheTellingRowsAndBoxes) {
  struct Row {
    int index, lines, arcs, circles, points, closed, open;
    double xmin, xmax, ymin, ymax;
  };
  const Row rows[] = {
      {1, 382, 0, 0, 0, 0, 0, -1.122, 1.156, -0.978, 1.092},
      {9, 1869, 0, 0, 0, 0, 0, -0.724, 0.659, -0.659, 0.754},
      {21, 49, 24, 0, 0, 0, 0, -3.242, 2.927, -1.631, 3.678},
      {37, 0, 0, 0, 0, 0, 19, -0.461, 0.592, -0.426, 0.622},
      {51, 0, 0, 1, 0, 0, 0, 0, 2, 0, 2},
      {62, 0, 0, 1, 0, 0, 0, 0, 2, 0, 2},
      {70, 4, 0, 0, 1, 0, 0, -2, 2, -2, 2},
      {80, 4, 0, 0, 0, 1, 0, -1.337, 1.337, 0, 2.681},
      {89, 771, 0, 0, 0, 0, 0, -6.521, 6.454, -8.495, 6.664},
  };
  // The doubles are compared without tolerance: a decimal such as -1.122 must be stored as the
  // very double the compiler makes of it. A table written with rounding or in single precision
  // would fail here.
  for (const Row& row : rows) {
    const SymbolRecord& r = Sym(row.index);
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(CountOf(r, kSymbolLine), row.lines);
    EXPECT_EQ(CountOf(r, kSymbolArc), row.arcs);
    EXPECT_EQ(CountOf(r, kSymbolCircle), row.circles);
    EXPECT_EQ(CountOf(r, kSymbolPoint), row.points);
    EXPECT_EQ(CountOf(r, kSymbolClosedPolyline), row.closed);
    EXPECT_EQ(CountOf(r, kSymbolPolyline), row.open);
    // Proves that a symbol has no entity of a kind outside the six columns. For symbol 21 that is
    // 49 lines + 24 arcs = 73 entities.
    EXPECT_EQ(r.EntityCount, row.lines + row.arcs + row.circles + row.points + row.closed + row.open);
    EXPECT_EQ(r.xmin, row.xmin);
    EXPECT_EQ(r.xmax, row.xmax);
    EXPECT_EQ(r.ymin, row.ymin);
    EXPECT_EQ(r.ymax, row.ymax);
    EXPECT_EQ(r.zmin, 0);
    EXPECT_EQ(r.zmax, 0);
  }
  const SymbolEntity& circle = Sym(62).entities[1];
  EXPECT_EQ(circle.x1, 0);
  EXPECT_EQ(circle.y1, 0);
  EXPECT_EQ(circle.x2, 2);
  // Symbol 70 has four lines and one point, so entity 5 is its last, and the point follows the
  // lines.
  const SymbolEntity& point = Sym(70).entities[5];
  EXPECT_EQ(point.type, kSymbolPoint);
  EXPECT_EQ(point.x1, 0);
  EXPECT_EQ(point.y1, 0);
  // Boxes off the origin.
  EXPECT_EQ(Sym(22).xmin, -1.312);
  EXPECT_EQ(Sym(22).xmax, 11.248);
  EXPECT_EQ(Sym(59).ymin, 0);
  EXPECT_EQ(Sym(59).ymax, 40);
  EXPECT_EQ(Sym(78).xmin, -3.536);
  EXPECT_EQ(Sym(78).xmax, 16.464);
}

TEST(ShippedSymbolTable, KeepsTheTotalsAndEntityRules) {
  std::map<int, int> kinds;
  int vertices = 0, through_zero = 0, largest_polyline = 0, most_lines = 0;
  for (int i = 1; i <= 89; ++i) {
    const SymbolRecord& r = Sym(i);
    // Has to hold before the inner loop, which indexes up to EntityCount.
    ASSERT_EQ(r.entities.size(), static_cast<std::size_t>(r.EntityCount) + 1);
    EXPECT_EQ(r.reserved, 0);
    // Symbols 9 and 19 tie for the most lines, 1869 each. Leaving both out lets the check at the
    // end show that every other symbol has fewer.
    if (i != 9 && i != 19) most_lines = std::max(most_lines, CountOf(r, kSymbolLine));
    for (int k = 1; k <= r.EntityCount; ++k) {
      const SymbolEntity& e = r.entities[static_cast<std::size_t>(k)];
      SCOPED_TRACE(r.Name + " entity " + std::to_string(k));
      ++kinds[e.type];
      EXPECT_EQ(e.reserved, 0);
      if (e.type == kSymbolArc) {
        // For an arc, y2 holds the start angle and ArcEnd the end angle, in radians from 0 up to a
        // full turn; 6.2832 lies just above two pi.
        EXPECT_TRUE(e.y2 >= 0 && e.y2 < 6.2832 && e.ArcEnd >= 0 && e.ArcEnd < 6.2832);
        // An end below the start means the arc passes through angle 0, as from 6.0 to 0.5. Drawing
        // code must not swap the two or take the arc as empty.
        through_zero += e.ArcEnd < e.y2;
      }
      if (e.type == kSymbolClosedPolyline || e.type == kSymbolPolyline) {
        ASSERT_TRUE(e.has_vertices);
        ASSERT_EQ(e.vertices.size(), static_cast<std::size_t>(e.VertexCount) + 1);
        vertices += e.VertexCount;
        largest_polyline = std::max(largest_polyline, e.VertexCount);
        // Vertex 1 repeats the start: every polyline begins with a zero-length segment.
        EXPECT_EQ(e.vertices[1].x, e.x1);
        EXPECT_EQ(e.vertices[1].y, e.y1);
        const SymbolVertex& last = e.vertices.back();
        // A closed polyline returns to its start in its last vertex and leaves x2 and y2 at 0,
        // while an open one repeats its last vertex there. Code that needs the end point must look
        // at the type first.
        if (e.type == kSymbolClosedPolyline) {
          EXPECT_EQ(last.x, e.x1);
          EXPECT_EQ(last.y, e.y1);
          EXPECT_EQ(e.x2, 0);
          EXPECT_EQ(e.y2, 0);
        } else {
          EXPECT_EQ(last.x, e.x2);
          EXPECT_EQ(last.y, e.y2);
        }
      } else {
        EXPECT_FALSE(e.has_vertices);
        EXPECT_EQ(e.VertexCount, 0);
      }
    }
  }
  // Keyed by the raw type number, so a single entity of an unlisted type fails the comparison.
  EXPECT_EQ(kinds, (std::map<int, int>{{1, 13727}, {3, 18}, {4, 461}, {5, 1}, {7, 4}, {8, 45}}));
  EXPECT_EQ(vertices, 227);
  EXPECT_EQ(through_zero, 88);
  EXPECT_EQ(largest_polyline, 27);
  EXPECT_LT(most_lines, 1869);
  EXPECT_EQ(CountOf(Sym(19), kSymbolLine), 1869);
}

TEST(ShippedSymbolTable, WritesBackByteForByte) {
  // Covers what the field checks don't, such as the padding at the end. Comparing inside
  // EXPECT_TRUE keeps a mismatch from printing almost a megabyte twice.
  EXPECT_TRUE(WriteSymbolTable(Shipped()) == ShippedBytes());
}

TEST(ShippedSymbolTable, ToolRegeneratesTheCommittedFile) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // The process id keeps test runs going on at the same time from writing to one another's file.
  const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                    ("2dsymbols_" + std::to_string(::getpid()) + ".bin");
  const std::string command = "python3 \"" MDV_SOURCE_DIR "/tools/build_symbol_table.py\" \"" +
                              out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string rebuilt = base::ReadFileBytes(out.string());
  // Removed before the comparison, so a stale table leaves no file behind.
  std::filesystem::remove(out);
  EXPECT_TRUE(rebuilt == ShippedBytes()) << "data/symbols/2dsymbols.bin is stale: rebuild it";
}

TEST(DamagedSymbolTable, FailsWithTheReasonAndGivesNothing) {
  const std::string& good = ShippedBytes();
  // Cut anywhere inside the records: past the end. The padding may go.
  for (std::size_t len : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{65},
                          std::size_t{66}, std::size_t{200}, std::size_t{4000}, good.size() / 2,
                          good.size() - 4}) {
    // A cut at 66 leaves just the count and the placeholder, and 65 cuts into the placeholder
    // itself. Losing the last four bytes already reaches into record 89.
    EXPECT_EQ(ErrorOf([&] { ReadSymbolTable(std::string_view(good).substr(0, len)); }),
              base::kErrInputPastEnd)
        << len;
  }
  // The last three bytes are padding the reader can do without, so the shortest readable file is
  // three bytes short of the full one.
  EXPECT_EQ(ErrorOf([&] { ReadSymbolTable(std::string_view(good).substr(0, good.size() - 3)); }), 0);

  // Overwrites bytes in a copy without changing its length, so the offsets computed below stay
  // right for each case.
  const auto patched = [&](std::size_t at, std::string_view bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Record 1 starts at 66: three texts, 48 bytes of box, 2 reserved, then its array.
  const std::size_t r1 = 66;
  const std::size_t texts = 2 + 8 + 2 + 6 + 2 + 4;  // "Albero 1", "Tree 1", "TREE"
  // The texts take 24 bytes, each a two-byte length and its characters, so the array header is at
  // 66 + 24 + 48 + 2 = 140: dimensions at 140, element count at 142, lower bound at 146.
  const std::size_t header = r1 + texts + 48 + 2;
  const std::string cases[] = {
      patched(0, std::string("\xFF\xFF\xFF\xFF", 4)),                             // count -1
      patched(0, std::string("\xFF\xFF\xFF\x7F", 4)),                             // count huge
      patched(header, std::string("\x02\x00", 2)),                                // two dimensions
      patched(header + 6, std::string("\x01\x00\x00\x00", 4)),                    // lower bound 1
      patched(header + 2, std::string("\xFF\xFF\xFF\x7F", 4)),                    // elements huge
  };
  for (const std::string& bytes : cases) {
    const int error = ErrorOf([&] { ReadSymbolTable(bytes); });
    // Either error will do, because a bad size may be refused outright or run the reader off the
    // end of the data.
    EXPECT_TRUE(error == base::kErrInvalidCall || error == base::kErrInputPastEnd) << error;
  }
  // An entity count beyond its array.
  SymbolRecord r = testing::Record("x", {testing::Line(0, 0, 1, 1)});
  // Record made two slots, the filler and one line. A count of 2 would send loops that run up to
  // EntityCount to slot 2, past the end.
  r.EntityCount = 2;
  EXPECT_EQ(ErrorOf([&] { ReadSymbolTable(testing::TableBytes({r})); }), base::kErrInvalidCall);
}

}  // namespace
}  // namespace mdv::symbols
