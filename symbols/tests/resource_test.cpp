/*
 * Tests the symbol library from table loading to drawn pixels. Most tests draw on a
 * RecordingCanvas, which keeps the late-bound calls and their arguments for comparison; the last
 * draws on a real Plandrix and hashes the frame. The loaded table is state of the thread that
 * tests share, so a test with its own file sets a TableScope before it makes a Resource. Exact
 * counts and names pin the shipped table, so a change to that file means updating them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "symbols/tests/symbol_fixtures.h"

namespace mdv::symbols {
namespace {

using base::Variant;
using testing::Call;
using testing::ErrorOf;
using testing::RecordingCanvas;
using testing::TableBytes;
using testing::TableScope;
using testing::TempFile;

// Every test process loads the shipped table unless a test says otherwise.
class ShippedTable : public ::testing::Environment {
 public:
  // Sets only the path; the first Resource made afterwards loads the file.
  void SetUp() override { SetSymbolTableFile(testing::ShippedPath()); }
};
// The initializer registers the environment before main runs. GoogleTest owns and deletes the
// object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kShipped =
    ::testing::AddGlobalTestEnvironment(new ShippedTable);

// Writes a call as name(value:type, ...), so that a comparison also catches a changed argument
// type: "10:5" is 10 as a Double, and type 3 is a Long.
std::string Text(const Call& c) {
  std::string s = c.name + "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    if (i) s += ", ";
    s += c.args[i].ToString() + ":" + std::to_string(c.args[i].VarType());
  }
  return s + ")";
}

std::vector<std::string> Texts(const RecordingCanvas& canvas) {
  std::vector<std::string> out;
  for (const Call& c : canvas.calls) out.push_back(Text(c));
  return out;
}

TEST(Resource, ListsTheNamesAndWidensTheCircleBox) {
  Resource res;
  const std::string names = res.Enum2DSymbols();
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const auto bar = names.find('|', start);
    pieces.push_back(names.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Each of the 89 names is followed by a bar, so the split gives 90 pieces with an empty last
  // one. Piece i is symbol i + 1.
  ASSERT_EQ(pieces.size(), 90u);
  EXPECT_EQ(pieces[0], "Albero 1");
  // The trailing blank belongs to the stored name and has to survive loading.
  EXPECT_EQ(pieces[48], "Pozzetto imhoff ");
  EXPECT_EQ(pieces[88], "Stemma Repubblica Italiana");
  EXPECT_EQ(pieces[89], "");
  const SymbolTable& t = LoadedSymbols();
  EXPECT_EQ(t.records[62].xmax, 4);
  EXPECT_EQ(t.records[62].ymax, 4);
  // Only record 62 is widened at load; this one keeps the box from the file.
  EXPECT_EQ(t.records[51].xmax, 2);
  // The same through the late-bound interface.
  auto object = std::make_shared<Resource>();
  // The lower-case spelling shows that the member lookup ignores case.
  EXPECT_EQ(base::CallByName(*object, "enum2dsymbols", base::InvokeKind::Method).ToString(), names);
}

TEST(Resource, FindsSymbolsByNumberOrExactName) {
  Resource res;
  EXPECT_EQ(FindSymbol(Variant("Cerchio")), 62);
  // Text that reads as a number is taken as a symbol number before names are searched.
  EXPECT_EQ(FindSymbol(Variant("62")), 62);
  EXPECT_EQ(FindSymbol(Variant(std::int16_t{7})), 7);
  EXPECT_EQ(FindSymbol(Variant("cerchio")), 0);
  EXPECT_EQ(FindSymbol(Variant("Roccie")), 0);
  EXPECT_EQ(FindSymbol(Variant("Roccie ")), 56);
  EXPECT_EQ(FindSymbol(Variant("Termine Propriet\xC3\xA0")), 80);
}

TEST(Resource, DrawsACircleScaledAtThePoint) {
  Resource res;
  RecordingCanvas canvas;
  res.DrawSymbol(canvas, Variant("Cerchio"), 10, 20, 2, 0, 0x00FF00);
  // The stored circle has its centre at (0, 0) and radius 2, so scale 2 at (10, 20) gives radius 4
  // there; 65280 is 0x00FF00.
  EXPECT_EQ(Texts(canvas), (std::vector<std::string>{"dwCircle(10:5, 20:5, 4:5, 65280:3)"}));
  // By number, by numeric text, and rotated: the same; names in another case or
  // without their blank draw nothing.
  for (const Variant& symbol : {Variant(62.0), Variant("62")}) {
    RecordingCanvas again;
    res.DrawSymbol(again, symbol, 10, 20, 2, 90, 0x00FF00);
    EXPECT_EQ(Texts(again), Texts(canvas));
  }
  for (const Variant& symbol : {Variant("cerchio"), Variant("Roccie"), Variant(0), Variant()}) {
    RecordingCanvas none;
    res.DrawSymbol(none, symbol, 10, 20, 2, 0, 0);
    EXPECT_TRUE(none.calls.empty()) << symbol.ToString();
  }
}

TEST(Resource, DrawsEveryKindOfEntity) {
  std::vector<SymbolEntity> entities = {
      testing::Line(0, 0, 1, 2),
      testing::Shape(kSymbolArc, 1, 1, 0.5, 4.712, 1.571),
      testing::Shape(kSymbolPoint, 2, 3, 0, 0),
      testing::Polyline({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
      testing::Shape(6, 9, 9, 9, 9),  // no such kind: nothing drawn
  };
  TempFile file("symbols_kinds", TableBytes({testing::Record("Prova", entities)}));
  // Has to come before the Resource, whose constructor loads a table only when none is loaded.
  TableScope scope(file.path());
  Resource res;
  RecordingCanvas canvas;
  res.DrawSymbol(canvas, Variant("Prova"), 100, 200, 10, 0, 255);
  // Follows the rounding of DrawSymbol: the angle becomes a single first, is multiplied in double,
  // then rounded to a single again. Without the first step the exact comparison below could miss
  // by a bit.
  const float start = static_cast<float>(180.0 / 3.14159265358979 * static_cast<double>(4.712f));
  const float end = static_cast<float>(180.0 / 3.14159265358979 * static_cast<double>(1.571f));
  // One line, one arc, one point and four lines of the polyline; the unknown kind adds nothing.
  ASSERT_EQ(canvas.calls.size(), 7u);
  EXPECT_EQ(Text(canvas.calls[0]), "dwLine(100:5, 200:5, 110:5, 220:5, 255:3)");
  EXPECT_EQ(canvas.calls[1].name, "dwArc");
  EXPECT_EQ(canvas.calls[1].args[2].ToDouble(), 5);
  EXPECT_EQ(canvas.calls[1].args[3].kind(), base::VarKind::Single);
  EXPECT_EQ(canvas.calls[1].args[3].ToSingle(), start);
  EXPECT_EQ(canvas.calls[1].args[4].ToSingle(), end);
  EXPECT_NEAR(start, 270, 0.05);
  EXPECT_NEAR(end, 90, 0.05);
  EXPECT_EQ(Text(canvas.calls[2]), "dwPoint(120:5, 230:5, 255:3)");
  // A polyline of n vertices sends n lines, the first of zero length.
  EXPECT_EQ(Text(canvas.calls[3]), "dwLine(100:5, 200:5, 100:5, 200:5, 255:3)");
  // The second vertex repeats the first, so this line has no length either.
  EXPECT_EQ(Text(canvas.calls[4]), "dwLine(100:5, 200:5, 100:5, 200:5, 255:3)");
  EXPECT_EQ(Text(canvas.calls[5]), "dwLine(100:5, 200:5, 110:5, 200:5, 255:3)");
  EXPECT_EQ(Text(canvas.calls[6]), "dwLine(110:5, 200:5, 110:5, 210:5, 255:3)");
  EXPECT_EQ(RadToDeg(0), 0);
}

TEST(Resource, LooksEachMemberUpOncePerCanvas) {
  Resource res;
  // Owned by a shared_ptr on purpose: the id cache recognises a canvas through its weak pointer,
  // and one on the stack would be looked up again at each DrawSymbol.
  auto canvas = std::make_shared<RecordingCanvas>();
  for (int i = 0; i < 3; ++i) res.DrawSymbol(*canvas, Variant("Albero 9"), 0, 0, 1, 0, 0);
  EXPECT_EQ(canvas->calls.size(), 3u * 1869u);
  EXPECT_EQ(canvas->lookups["dwline"], 1);
  auto other = std::make_shared<RecordingCanvas>();
  res.DrawSymbol(*other, Variant("Auto 1"), 0, 0, 1, 0, 0);
  // The first canvas is still alive here, so this one has another address and the cache must start
  // afresh.
  EXPECT_EQ(other->lookups["dwline"], 1);
  EXPECT_EQ(other->lookups["dwarc"], 1);
  EXPECT_EQ(other->calls.size(), 73u);
}

TEST(Resource, BadInputFailsAsTheCallerExpects) {
  Resource res;
  RecordingCanvas canvas;
  // 90 is one past the last symbol. "1e9" reads as a number, so it fails as an index instead of
  // being searched as a name.
  for (const Variant& symbol : {Variant(90), Variant(-1), Variant("1e9")}) {
    const int error = ErrorOf([&] { res.DrawSymbol(canvas, symbol, 0, 0, 1, 0, 0); });
    EXPECT_TRUE(error == base::kErrSubscript || error == base::kErrOverflow) << symbol.ToString();
  }
  EXPECT_TRUE(canvas.calls.empty());
  // A canvas without dwArc: the lines before the first arc are drawn, then 438.
  RecordingCanvas lines_only({"dwLine"});
  // Counts the lines that lead the entity list, starting at element 1 because element 0 is the
  // placeholder. Each sends one dwLine, so the count is also the number of calls expected before
  // the failure.
  const SymbolRecord& car = LoadedSymbols().records[21];
  int before = 0;
  while (car.entities[static_cast<std::size_t>(before + 1)].type == kSymbolLine) ++before;
  EXPECT_EQ(ErrorOf([&] { res.DrawSymbol(lines_only, Variant("Auto 1"), 0, 0, 1, 0, 0); }),
            base::kErrNoSuchMember);
  EXPECT_EQ(lines_only.calls.size(), static_cast<std::size_t>(before));
  // Through the late-bound interface: Nothing is no canvas, a number no object.
  auto object = std::make_shared<Resource>();
  // In the order of the late-bound call: canvas, symbol, x, y, scale, rotation, colour.
  std::vector<Variant> args = {Variant::Nothing(), Variant(1), Variant(0.0), Variant(0.0),
                               Variant(1.0), Variant(0.0), Variant(0)};
  EXPECT_EQ(ErrorOf([&] { base::CallByName(*object, "DrawSymbol", base::InvokeKind::Method, args); }),
            base::kErrObjectNotSet);
  args[0] = Variant(5);
  EXPECT_EQ(ErrorOf([&] { base::CallByName(*object, "DrawSymbol", base::InvokeKind::Method, args); }),
            base::kErrTypeMismatch);
  EXPECT_NO_THROW(object->PreviewSymbol(canvas, Variant(1)));
}

TEST(Resource, ABadTableFailsTheCreationAndTheNextOneTriesAgain) {
  const std::string& good = testing::ShippedBytes();
  // A third of the file keeps the symbol count at its start but ends before the records do, so the
  // reader runs out of bytes partway.
  TempFile truncated("symbols_truncated", std::string_view(good).substr(0, good.size() / 3));
  {
    TableScope scope(truncated.path());
    try {
      Resource res;
      FAIL() << "created from a truncated table";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrInputPastEnd);
      EXPECT_NE(e.description().find(truncated.path()), std::string::npos) << e.description();
    }
    // The loader fills a local table and moves it into the shared state only at the end.
    EXPECT_EQ(LoadedSymbols().Count(), 0);  // nothing half-loaded
  }
  {
    TableScope scope("/nonexistent/mdv-symbols.bin");
    EXPECT_EQ(ErrorOf([] { Resource res; }), base::kErrFileNotFound);
  }
  // Both scopes have ended and nothing is loaded, so this constructor reads the table again.
  Resource res;  // the shipped file again
  EXPECT_EQ(LoadedSymbols().Count(), 89);
}

// The frame a redraw of tree symbols leaves on a real canvas, pixel for pixel: the
// line path from the late-bound call down to the pixels is tuned for speed, and any
// change to where a stroke starts, ends or is clipped shows here. Points reach past
// every edge so the clipper cuts strokes on all four sides.
TEST(Resource, TreeSymbolFrameStaysPixelForPixel) {
  // 320 by 200 pixels over a window of 160 by 100 units makes two pixels a unit.
  auto box = std::make_shared<platform::HeadlessPictureBox>(320, 200);
  auto canvas = std::make_shared<drawing::Plandrix>();
  canvas->Init(box);
  float v0 = 0, v1 = 0, v2 = 320, v3 = 200;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  double x0 = 0, y0 = 0, x1 = 160, y1 = 100;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->SetViewPort();
  Resource res;
  // The fixed seed makes the frame repeatable. The standard fixes the generator's numbers but not
  // how the distribution maps them, so the expected hash also depends on the standard library in
  // use.
  std::mt19937 rng(20);
  std::uniform_real_distribution<double> u(-8, 168);
  const std::int32_t colours[] = {0x008000, 0x0000FF, 0x808080};
  for (int i = 0; i < 120; ++i) {
    // x runs from -8 to 168 and y, scaled by 100 / 160, from -5 to 105, past the window on each
    // side. Swapping the two draws would change the frame.
    const double x = u(rng), y = u(rng) * 100 / 160;
    res.DrawSymbol(*canvas, Variant("Albero 9"), x, y, 1 + i % 3, 0, colours[i % 3]);
  }
  canvas->Refresh();
  std::uint64_t hash = 1469598103934665603ull;
  int coloured = 0;
  for (int y = 0; y < box->PixelHeight(); ++y) {
    for (int x = 0; x < box->PixelWidth(); ++x) {
      const std::uint32_t p = box->Pixel(x, y);
      coloured += p != 0xFFFFFF;
      // Each step depends on the value so far, so the order of the pixels counts as well as their
      // colours. The unsigned product wraps by design.
      hash = (hash ^ p) * 1099511628211ull;
    }
  }
  // Tells a blank or nearly blank frame apart from one where only some strokes moved.
  EXPECT_GT(coloured, 5000);
  EXPECT_EQ(hash, 0xc37716b4162eabe2u) << std::hex << hash;
}

}  // namespace
}  // namespace mdv::symbols
