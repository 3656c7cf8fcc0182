#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf_pooled.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/host.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace {

using base::InvokeKind;
using base::Variant;

// A 40 x 30 canvas, world (0, 0)-(40, 30), y up: world y is row 30 - y.
class CanvasDxfPool : public canvas_test::CanvasFixture {
 protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    platform::SetHost(&host_);
    // A stale header box (5, 5)-(30, 15); one line along y = 10 from x = 5 to 25.
    file_ = Write("pool", {"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "5", "20", "5",
                           "9", "$EXTMAX", "10", "30", "20", "15", "0", "ENDSEC", "0",
                           "SECTION", "2", "ENTITIES", "0", "LINE", "10", "5", "20", "10",
                           "11", "25", "21", "10", "0", "ENDSEC", "0", "EOF"});
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    std::remove(file_.c_str());
    CanvasFixture::TearDown();
  }

  static std::string Write(const std::string& tag, const std::vector<std::string>& lines) {
    const std::string path = canvas_test::UniqueTempPath(tag + ".dxf");
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    return path;
  }

  int Count(std::int32_t colour) const {
    int n = 0;
    for (const auto p : canvas_test::Pixels(*canvas, 40, 30)) n += p == static_cast<std::uint32_t>(colour);
    return n;
  }

  // The box of the inked pixels: left, right, top, bottom; {40, -1, 30, -1} when none.
  std::vector<int> InkBox() const {
    std::vector<int> box = {40, -1, 30, -1};
    for (int row = 0; row < 30; ++row) {
      const std::string ink = Row(row);
      const std::size_t first = ink.find_first_not_of('.');
      if (first == std::string::npos) continue;
      box[0] = std::min(box[0], static_cast<int>(first));
      box[1] = std::max(box[1], static_cast<int>(ink.find_last_not_of('.')));
      box[2] = std::min(box[2], row);
      box[3] = std::max(box[3], row);
    }
    return box;
  }

  platform::ScriptedHost host_;
  std::string file_;
};

std::string Ink(int from, int to) {
  std::string row(40, '.');
  for (int x = from; x <= to; ++x) row[static_cast<std::size_t>(x)] = '?';
  return row;
}


// The drawing's place and size are those of its line, not the header's box; it has no
// height, and is drawn on every call all the same (it was drawn only on the first).
TEST_F(CanvasDxfPool, FirstUseTakesTheDrawingsOwnPlaceAndPoolsIt) {
  double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
  canvas->dwDXF(file_, x, y, w, h, sx, sy);
  EXPECT_EQ(std::vector<double>({x, y, w, h, sx, sy}), std::vector<double>({5, 10, 20, 0, 1, 1}));
  EXPECT_EQ(Row(20), Ink(5, 24));
  EXPECT_EQ(InkCount(), 20);

  // The values returned draw the pooled drawing at the same place.
  const std::shared_ptr<cDXFPooled> pooled = canvas->UT_GetDXFObject(file_);
  canvas->Cls();
  canvas->dwDXF(file_, x, y, w, h, sx, sy);
  EXPECT_EQ(Row(20), Ink(5, 24));
  EXPECT_EQ(InkCount(), 20);
  EXPECT_EQ(canvas->UT_GetDXFObject(file_), pooled);

  // Moved by (5, -2).
  canvas->Cls();
  double x2 = 10, y2 = 8;
  canvas->dwDXF(file_, x2, y2, w, h, sx, sy);
  EXPECT_EQ(Row(22), Ink(10, 29));
  EXPECT_EQ(InkCount(), 20);

  // Turned.
  canvas->Cls();
  canvas->dwDXF(file_, x2, y2, w, h, sx, sy, false, 90);
  EXPECT_EQ(pooled->Angolo, 90);
  EXPECT_EQ(Row(22), Ink(20, 20));
  EXPECT_EQ(host_.calls("MessageBox").size(), 0u);
}

// The header's box places nothing: without extents, with a writer's "nothing yet"
// (1E+20, -1E+20) the drawing landed far away or undrawn after the first call; with a
// stale box that still holds the drawing, beside its place. A sheet in paper space,
// scaled by such a header, is no part of the drawing: it went up to 1E+16 away.
TEST_F(CanvasDxfPool, ADrawingIsPlacedByWhatItDraws) {
  // The header's variables, then the line and `more` entities.
  const auto make = [](std::vector<std::string> header, const std::vector<std::string>& more) {
    std::vector<std::string> lines;
    if (!header.empty()) {
      lines = {"0", "SECTION", "2", "HEADER"};
      lines.insert(lines.end(), header.begin(), header.end());
      lines.insert(lines.end(), {"0", "ENDSEC"});
    }
    lines.insert(lines.end(), {"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "500005",
                               "20", "4000010", "11", "500025", "21", "4000015"});
    lines.insert(lines.end(), more.begin(), more.end());
    lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
    return lines;
  };
  const std::vector<std::string> unset = {"9", "$EXTMIN", "10", "1E+20", "20", "1E+20",
                                          "9", "$EXTMAX", "10", "-1E+20", "20", "-1E+20"};
  // A mesh, which is not drawn, 900 km from the line.
  const auto mesh = [](const char* flag, const char* vertex_flag) {
    std::vector<std::string> m = {"0", "POLYLINE", "66", "1", "10", "0", "20", "0", "70", flag};
    for (const char* x : {"1400000", "1400010"}) {
      m.insert(m.end(), {"0", "VERTEX", "10", x, "20", "4900000", "30", "5", "70", vertex_flag});
    }
    m.insert(m.end(), {"0", "SEQEND"});
    return m;
  };
  std::vector<std::string> sheet = unset;
  sheet.insert(sheet.end(), {"9", "$PLIMMIN", "10", "0", "20", "0", "9", "$PLIMMAX", "10", "420",
                             "20", "297"});
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"no header", make({}, {})},
      {"nothing yet", make(unset, {})},
      {"a stale box around it", make({"9", "$EXTMIN", "10", "500000", "20", "4000000", "9",
                                      "$EXTMAX", "10", "500030", "20", "4000020"}, {})},
      {"a sheet in paper space", make(sheet, {"0", "LINE", "67", "1", "10", "0", "20", "0",
                                              "11", "420", "21", "297"})},
      {"a polyface mesh far off", make({}, mesh("64", "192"))},
      {"a polygon mesh far off", make({}, mesh("16", "64"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write("grid", c.lines);
    double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    canvas->dwDXF(file, x, y, w, h, sx, sy);
    EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({500005, 4000010, 20, 5}));
    // Placed at (10, 5) at half size: the line runs from (10, 5) to (20, 7.5), rows 25
    // to 22 (y up), on every later call too.
    for (int call = 0; call < 2; ++call) {
      canvas->Cls();
      double px = 10, py = 5, half = 0.5;
      canvas->dwDXF(file, px, py, w, h, half, half);
      int left = 40, right = -1, top = 30, bottom = -1;
      for (int row = 0; row < 30; ++row) {
        const std::string ink = Row(row);
        const std::size_t first = ink.find('?');
        if (first == std::string::npos) continue;
        left = std::min(left, static_cast<int>(first));
        right = std::max(right, static_cast<int>(ink.rfind('?')));
        top = std::min(top, row);
        bottom = std::max(bottom, row);
      }
      EXPECT_EQ(std::vector<int>({left, right, top, bottom}), std::vector<int>({10, 19, 22, 25}));
    }
    // Nothing else is drawn, on the canvas or beyond it.
    canvas->ZoomCaptureExtents(true);
    double px = 10, py = 5, half = 0.5;
    canvas->dwDXF(file, px, py, w, h, half, half);
    canvas->ZoomCaptureExtents(false);
    std::vector<double> drawn(4);
    canvas->GetExtents(drawn[0], drawn[1], drawn[2], drawn[3]);
    EXPECT_EQ(drawn, std::vector<double>({10, 5, 20, 7.5}));
    canvas->UT_ClearPoolDXF();
    std::remove(file.c_str());
  }
}

// A drawing that draws nothing under a writer's "nothing yet" header (1E+20, -1E+20) is
// an empty drawing at the origin, not one at (1E+20, 1E+20) with a negative size.
TEST_F(CanvasDxfPool, AnEmptyDrawingUnderANothingYetHeaderIsEmptyAtTheOrigin) {
  const std::string file = Write("empty", {"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "1E+20", "20",
                                           "1E+20", "9", "$EXTMAX", "10", "-1E+20", "20", "-1E+20", "0",
                                           "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"});
  double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
  canvas->dwDXF(file, x, y, w, h, sx, sy, true);
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({0, 0, 0, 0}));
  const std::shared_ptr<cDXFPooled> pooled = canvas->UT_GetDXFObject(file);
  EXPECT_EQ(std::vector<double>({pooled->Minx, pooled->Miny, pooled->MaxX, pooled->Maxy}),
            std::vector<double>({0, 0, 0, 0}));
  EXPECT_EQ(host_.calls("MessageBox").size(), 0u);
  canvas->UT_ClearPoolDXF();
  std::remove(file.c_str());
}

TEST_F(CanvasDxfPool, HighlightBoxKeepsTheLineStyle) {
  double x = 5, y = 5, w = 25, h = 10, sx = 0, sy = 0;
  canvas->DrawStyle(0);
  canvas->dwDXF(file_, x, y, w, h, sx, sy, true);
  EXPECT_EQ(canvas->DrawStyle(), 0);
  const int cyan = Count(QBColor(11));
  EXPECT_GT(cyan, 10);
  // Dotted: fewer pixels than the box's outline.
  EXPECT_LT(cyan, 2 * (25 + 10));
}

TEST_F(CanvasDxfPool, PoolFindsFilesByTheirExactName) {
  const std::string other = file_.substr(0, file_.rfind('/')) + "/." + file_.substr(file_.rfind('/'));
  double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
  canvas->dwDXF(file_, x, y, w, h, sx, sy);
  double x2 = 0, y2 = 0, w2 = 0, h2 = 0;
  canvas->dwDXF(other, x2, y2, w2, h2, sx, sy);
  const auto a = canvas->UT_GetDXFObject(file_);
  const auto b = canvas->UT_GetDXFObject(other);
  EXPECT_NE(a, b);
  EXPECT_EQ(canvas->UT_GetDXFObject(other), b);

  // Not pooled: a new copy every time, the pool unchanged.
  const std::string third = Write("third", {"0", "EOF"});
  EXPECT_NE(canvas->UT_GetDXFObject(third), canvas->UT_GetDXFObject(third));

  canvas->UT_RemoveDXFInPool(other);
  canvas->UT_RemoveDXFInPool("nothing");
  EXPECT_NE(canvas->UT_GetDXFObject(other), b);
  EXPECT_EQ(canvas->UT_GetDXFObject(file_), a);
  canvas->UT_ClearPoolDXF();
  EXPECT_NE(canvas->UT_GetDXFObject(file_), a);
  // The caller's reference keeps a removed drawing alive.
  EXPECT_EQ(a->DXFCount, 1);
  std::remove(third.c_str());
}

TEST_F(CanvasDxfPool, LateBoundCallWritesBackAndScales) {
  std::vector<Variant> args = {Variant(file_), Variant(0.0), Variant(0.0), Variant(0.0),
                               Variant(0.0), Variant(2.0), Variant(0.0)};
  base::CallByName(*canvas, "dwdxf", InvokeKind::Method, args);
  EXPECT_EQ(args[1].ToDouble(), 5);
  EXPECT_EQ(args[2].ToDouble(), 10);
  EXPECT_EQ(args[3].ToDouble(), 20);
  EXPECT_EQ(args[4].ToDouble(), 0);
  EXPECT_EQ(args[6].ToDouble(), 1);
  // x scale 2: the line runs from 5 to 45, cut at the view's edge.
  EXPECT_EQ(Row(20), Ink(5, 39));
  std::vector<Variant> get = {Variant(file_)};
  const Variant obj = base::CallByName(*canvas, "UT_GetDXFObject", InvokeKind::Method, get);
  EXPECT_EQ(base::CallByName(obj, "DXFCount", InvokeKind::PropertyGet).ToLong(), 1);
  base::CallByName(*canvas, "UT_ClearPoolDXF", InvokeKind::Method);
}

// A record the canvas refuses (a text anchored beyond its pixels: a polyline's vertex
// there is clipped and drawn) is passed over and counted: the rest is drawn, and the
// drawing is pooled, never read again. It hid the whole drawing and was read afresh on
// every redraw.
TEST_F(CanvasDxfPool, ARecordTheCanvasRefusesLeavesTheRestDrawn) {
  const std::string file = Write("refused", {"0", "SECTION", "2", "ENTITIES",
                                             "0", "TEXT", "1", "E", "40", "1", "10", "1E+39", "20", "20",
                                             "0", "LINE", "10", "5", "20", "10", "11", "25", "21", "10",
                                             "0", "ENDSEC", "0", "EOF"});
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    canvas->Cls();
    double x = 5, y = 10, w = 20, h = 10, sx = 1, sy = 1;
    canvas->dwDXF(file, x, y, w, h, sx, sy);
    EXPECT_EQ(Row(20), Ink(5, 24));
    const std::shared_ptr<cDXFPooled> pooled = canvas->PooledDXF(file);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->DrawFaults(), 1);
    EXPECT_EQ(pooled->DrawFault(), "Overflow");
    // Gone from the disk: a second read would report it.
    std::remove(file.c_str());
  }
  EXPECT_EQ(host_.calls("MessageBox").size(), 0u);
}

// A DXF text stands on its insertion point, the baseline, turned with the text: it hung
// one height below it.
TEST_F(CanvasDxfPool, TextsStandOnTheirInsertionPoint) {
  const struct {
    const char* angle;
    const char* x;
    const char* y;
    int left, right, top, bottom;  // the box the ink must keep to, in pixels
  } cases[] = {
      {"0", "10", "10", 10, 39, 8, 20},   // above row 20 (y = 10)
      {"90", "25", "5", 13, 25, 0, 25},  // left of column 25
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    const std::string file = Write("text", {"0", "SECTION", "2", "ENTITIES", "0", "TEXT", "1",
                                            "E", "40", "10", "50", c.angle, "10", c.x, "20", c.y,
                                            "0", "ENDSEC", "0", "EOF"});
    canvas->Cls();
    double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    canvas->dwDXF(file, x, y, w, h, sx, sy);
    int ink = 0, stray = 0;
    for (int row = 0; row < 30; ++row) {
      const std::string line = Row(row);
      for (int col = 0; col < 40; ++col) {
        if (line[static_cast<std::size_t>(col)] == '.') continue;
        ++ink;
        if (col < c.left || col > c.right || row < c.top || row > c.bottom) ++stray;
      }
    }
    EXPECT_GT(ink, 10);
    EXPECT_EQ(stray, 0);
    canvas->UT_ClearPoolDXF();
    std::remove(file.c_str());
  }
}

// The layers chosen in the import filter are not drawn (names without regard to case,
// an entity without a layer on "0"), nor named among what the drawing leaves out. They
// were drawn all the same.
TEST_F(CanvasDxfPool, LayersLeftOutAreNotDrawnNorNamed) {
  const std::string file = Write("layers", {"0", "SECTION", "2", "ENTITIES",
                                            "0", "LINE", "8", "roads", "10", "5", "20", "10", "11", "25", "21", "10",
                                            "0", "LINE", "8", "Trees", "10", "5", "20", "20", "11", "25", "21", "20",
                                            "0", "POINT", "8", "Trees", "10", "6", "20", "20",
                                            "0", "LINE", "10", "5", "20", "15", "11", "25", "21", "15",
                                            "0", "ENDSEC", "0", "EOF"});
  const struct {
    const char* out;
    std::vector<int> rows;  // the rows inked: y = 10, 15, 20 are rows 20, 15, 10
    std::vector<std::string> not_drawn;
  } cases[] = {
      {"", {10, 15, 20}, {"POINT 1"}},
      {"|TREES", {15, 20}, {}},
      {"|0", {10, 20}, {"POINT 1"}},
      {"||0|roads|Trees", {}, {}},  // every entry selected, the empty first one too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    canvas->Cls();
    double x = 5, y = 10, w = 20, h = 10, sx = 1, sy = 1;
    canvas->dwDXF(file, x, y, w, h, sx, sy, false, 0, c.out);
    std::vector<int> rows;
    for (int row = 0; row < 30; ++row) {
      if (Row(row) != Ink(0, -1)) rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
    std::vector<std::string> kinds;
    for (const DxfNotDrawn& k : canvas->PooledDXF(file)->NotDrawn()) kinds.push_back(k.Kind + " " + std::to_string(k.Count));
    EXPECT_EQ(kinds, c.not_drawn);
  }
  std::remove(file.c_str());
}

// Turned about the middle of the drawing as it is drawn: an L 200 x 100 at scale 0.1
// from (10, 10), turned by 90 degrees about (20, 15). Turned about the middle of its
// unscaled extents, (200, 150), it flew off the canvas.
TEST_F(CanvasDxfPool, ADrawingTurnsAboutItsMiddleAtAnyScale) {
  const std::string file = Write("turned", {"0", "SECTION", "2", "ENTITIES",
                                            "0", "LINE", "10", "100", "20", "100", "11", "300", "21", "100",
                                            "0", "LINE", "10", "100", "20", "100", "11", "100", "21", "200",
                                            "0", "ENDSEC", "0", "EOF"});
  double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
  canvas->dwDXF(file, x, y, w, h, sx, sy);
  canvas->Cls();
  x = 10, y = 10, sx = 0.1, sy = 0.1;
  canvas->dwDXF(file, x, y, w, h, sx, sy, false, 90);
  // The long side stands at x = 25 from y = 5 to 25, the short one along y = 5.
  const std::vector<int> box = InkBox();
  const std::vector<int> expected = {15, 25, 5, 25};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(box[i], expected[i], 1) << i;
  EXPECT_EQ(Row(15).find_first_not_of('.'), 25u);
  std::remove(file.c_str());
}

// A text stands about its point by its alignment: a TEXT's justification (72, 73)
// about its second point (11), an MTEXT's attachment (71, top left when absent). A
// centred label started at its point, a right-aligned one ran out of its frame, and a
// top-left MTEXT stood one height above its point.
TEST_F(CanvasDxfPool, TextsStandByTheirAlignment) {
  const struct {
    const char* name;
    std::vector<std::string> groups;
    double mid_x, mid_y;                 // where the ink is centred (-1: not checked)
    int left, right, top, bottom;        // the box the ink keeps to, in pixels
  } cases[] = {
      {"TEXT centred on its baseline", {"TEXT", "10", "0", "20", "0", "11", "20", "21", "10", "72", "1"},
       20, -1, 0, 39, 12, 20},
      {"TEXT right-aligned", {"TEXT", "10", "0", "20", "0", "11", "36", "21", "10", "72", "2"},
       -1, -1, 10, 36, 12, 20},
      {"TEXT in the middle", {"TEXT", "10", "0", "20", "0", "11", "20", "21", "15", "72", "4"},
       20, 15, 0, 39, 10, 19},
      {"TEXT top left", {"TEXT", "10", "0", "20", "0", "11", "5", "21", "25", "73", "3"},
       -1, -1, 5, 39, 5, 13},
      {"TEXT right-aligned, no second point", {"TEXT", "10", "36", "20", "10", "72", "2"},
       -1, -1, 10, 36, 12, 20},
      {"MTEXT top left", {"MTEXT", "10", "5", "20", "25", "71", "1"}, -1, -1, 5, 39, 5, 13},
      {"MTEXT without attachment", {"MTEXT", "10", "5", "20", "25"}, -1, -1, 5, 39, 5, 13},
      {"MTEXT bottom right", {"MTEXT", "10", "36", "20", "5", "71", "9"}, -1, -1, 10, 36, 14, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES", "0"};
    lines.insert(lines.end(), c.groups.begin(), c.groups.end());
    lines.insert(lines.end(), {"1", "MMMM", "40", "6", "0", "ENDSEC", "0", "EOF"});
    const std::string file = Write("aligned", lines);
    canvas->Cls();
    double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    canvas->dwDXF(file, x, y, w, h, sx, sy);
    const std::vector<int> box = InkBox();
    EXPECT_GT(box[1] - box[0], 12) << "four letters, each about 5 pixels wide";
    EXPECT_GE(box[0], c.left);
    EXPECT_LE(box[1], c.right);
    EXPECT_GE(box[2], c.top);
    EXPECT_LE(box[3], c.bottom);
    // Right-aligned words end at their point, not a letter short of it.
    if (c.right == 36) {
      EXPECT_GE(box[1], 33);
    }
    if (c.mid_x >= 0) {
      EXPECT_NEAR((box[0] + box[1] + 1) / 2.0, c.mid_x, 1.5);
    }
    if (c.mid_y >= 0) {
      EXPECT_NEAR((box[2] + box[3] + 1) / 2.0, 30 - c.mid_y, 1.5);
    }
    canvas->UT_ClearPoolDXF();
    std::remove(file.c_str());
  }
}

TEST_F(CanvasDxfPool, MissingFileIsReportedOnceAndPooled) {
  const std::string missing = file_ + ".missing";
  double x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
  canvas->dwDXF(missing, x, y, w, h, sx, sy);
  canvas->dwDXF(missing, x, y, w, h, sx, sy);
  EXPECT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(InkCount(), 0);
}

}  // namespace
}  // namespace mdv::drawing
