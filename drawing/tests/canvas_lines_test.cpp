// Canvas lines and points: pixels of drawn and clipped segments, the routes of the
// capture modes (DXF entities, extents, display-list records), the pen properties,
// drawing on the host in invert mode, and the late-bound calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/tests/canvas_fixture.h"
#include "drawing/exchange/dxf.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace canvas_lines_test {

namespace gdi = platform::gdi;
using base::Variant;

using canvas_test::kRed;
using canvas_test::kWhite;

// A 40 x 30 canvas whose world (0, 0)-(40, 30) fills it, y up, cleared to white.
class CanvasLines : public canvas_test::CanvasFixture {};

// World y is flipped into rows: y = 10 lands on row 30 - 10 = 20, and y = 30 on row 0.
TEST_F(CanvasLines, SegmentsAreDrawnWithoutTheirEndPixelAndClipped) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    int row;
    const char* pixels;  // the whole row
  };
  // The end pixel left out depends on the direction: 5 to 15 lights columns 5 to 14, while 15 to 5
  // lights 6 to 15. A line leaving the view on both sides fills all 40 columns, since its real end
  // lies outside.
  const Case cases[] = {
      {"inside, end excluded", 5, 10, 15, 10, 20, ".....##########........................."},
      {"reversed", 15, 10, 5, 10, 20, "......##########........................"},
      {"far outside on both sides", -1e6, 10, 1e6, 10, 20,
       "########################################"},
      {"on the top border", 5, 30, 9, 30, 0, ".....####..............................."},
      {"wholly right of the view", 50, 10, 60, 10, 20, "........................................"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->Cls();
    // The result is 0 because nothing is recorded; with display-list capture on it is the record's
    // index.
    EXPECT_EQ(canvas->dwLine(c.x1, c.y1, c.x2, c.y2, kRed), 0);
    EXPECT_EQ(Row(c.row), c.pixels);
  }
}

TEST_F(CanvasLines, DiagonalFarOutsideIsClippedToTheView) {
  // Pixel (-100, -100) to (100, 100): the clipped part runs (0, 0) to (30, 30).
  canvas->dwLine(-100, 130, 100, -70, kRed);
  // Clipping must keep the slope, so row i is lit exactly at column i.
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row(i)[static_cast<std::size_t>(i)], '#');
  }
  // Together with the loop this rules out stray pixels: (0, 0) to (29, 29) are 30 pixels, and (30,
  // 30) lies below the last row.
  EXPECT_EQ(InkCount(), 30);
}

// The dw members take world coordinates and the Pix members buffer pixels: dwPoint(7, 20) lights
// row 10, PixPoint(20, 3) lights row 3.
TEST_F(CanvasLines, PointsAreOnePixelAndSkippedWhenDisabled) {
  EXPECT_EQ(canvas->dwPoint(7, 20, kRed), 0);
  canvas->PixPoint(20, 3, kRed);
  canvas->Enabled = false;
  canvas->dwPoint(30, 20, kRed);
  canvas->dwLine(0, 5, 40, 5, kRed);
  // Pix members ignore Enabled.
  canvas->PixLine(0, 28, 3, 28, kRed);
  EXPECT_EQ(Row(10, 5, 9), "..#..");
  EXPECT_EQ(Row(3, 18, 22), "..#..");
  EXPECT_EQ(Row(28, 0, 4), "###..");
  // One pixel for each of the two points and three for the PixLine; the point and the line drawn
  // while disabled add none.
  EXPECT_EQ(InkCount(), 5);
}

// The canvas here is never bound to a box, yet capture gives it a writer. An empty file therefore
// shows that the Pix members stop before they reach the writer.
TEST_F(CanvasLines, PixMembersDoNothingBeforeInitNotEvenInDxfCapture) {
  Plandrix fresh;
  fresh.DXF_CaptureOutput(true);
  const std::string path = canvas_test::UniqueTempPath(".dxf");
  fresh.mDXF->OpenForOutput(path);
  fresh.PixLine(0, 0, 10, 10, kRed);
  fresh.PixPoint(1, 1, kRed);
  fresh.mDXF->CloseFile();
  EXPECT_EQ(base::ReadFileBytes(path), "");
  std::filesystem::remove(path);
}

TEST_F(CanvasLines, DxfCaptureThroughACanvasWithoutAWriterWritesNothing) {
  // The switch is shared: set through another canvas, this one has no writer.
  Plandrix other;
  other.DXF_CaptureOutput(true);
  // A canvas gets its writer from its own DXF_CaptureOutput call, which this one has not made.
  ASSERT_EQ(canvas->mDXF, nullptr);
  EXPECT_EQ(canvas->dwLine(0, 10, 40, 10, kRed), 0);
  EXPECT_EQ(canvas->dwPoint(5, 5, kRed), 0);
  canvas->PixLine(0, 3, 40, 3, kRed);
  // With the switch on, the calls are swallowed: a missing writer does not make them fall back to
  // drawing pixels.
  EXPECT_EQ(InkCount(), 0);
}

// The two members flip y differently. In the window from y = 100 to 300, dwLine mirrors within the
// window, so 120 becomes 100 + 300 - 120 = 280 and 300 becomes 100. dwPoint subtracts from the
// upper edge alone, so 120 becomes 300 - 120 = 180. x is written unchanged.
TEST_F(CanvasLines, DxfCaptureWritesEntitiesWithTheFlipOfEachMember) {
  double x0 = 0, y0 = 100, x1 = 400, y1 = 300;
  canvas->SetBoxWindow(x0, y0, x1, y1);
  canvas->InvertOrigin(true);
  // The colour number is taken from the converter, so the test fixes only its padding and not the
  // colour mapping.
  const std::string colour = "   " + std::to_string(DXF().QBColorToAutoCADColor(kRed));
  const std::vector<std::string> lines = DxfLines([&] {
    canvas->dwLine(1, 120, 2, 300, kRed);
    canvas->dwPoint(3, 120, kRed);
  });
  const std::vector<std::string> want = {
      "0", "LINE",  "8",  "0", "62", colour, "10", "1", "20", "280", "11", "2", "21", "100",
      "0", "POINT", "8",  "0", "62", colour, "10", "3", "20", "180"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(InkCount(), 0);
}

TEST_F(CanvasLines, CaptureRoutes) {
  // Display list: indices 1, 2, ...; PixLine records in world coordinates.
  canvas->BufferState("StartCapture");
  // Under display-list capture the result is the new record's index, counted from 1.
  EXPECT_EQ(canvas->dwLine(1, 2, 3, 4, kRed), 1);
  EXPECT_EQ(canvas->dwPoint(5, 6, kRed), 2);
  // PixLine returns nothing, so its record is checked through the list. Pixel row 20 is stored as
  // world y = 30 - 20 = 10.
  canvas->PixLine(10, 20, 30, 20, kRed);
  // A reference to the live list, so the count checked again further down is the current one.
  const DisplayListState& list = SharedDisplayList();
  ASSERT_EQ(list.gDisplayListCount, 3);
  EXPECT_EQ(list.gDisplayList[1].Kind, kRecordLine);
  EXPECT_EQ(list.gDisplayList[2].Kind, kRecordPoint);
  const CaptureRecord& pix = list.gDisplayList[3];
  EXPECT_EQ(pix.Kind, kRecordLine);
  ASSERT_EQ(pix.VertexCount, 2);
  // Compared with a tolerance because the vertices went through the pixel-to-world conversion.
  // Vertices count from 1, as the records do.
  EXPECT_NEAR(pix.Vertices[1].X, 10, 1e-5);
  EXPECT_NEAR(pix.Vertices[1].Y, 10, 1e-5);
  EXPECT_NEAR(pix.Vertices[2].X, 30, 1e-5);
  EXPECT_EQ(pix.MaxCorner.X, pix.Vertices[2].X);
  EXPECT_EQ(InkCount(), 0);

  // Both captures on: extents capture wins, nothing is committed.
  canvas->ZoomCaptureExtents(true);
  // The result is 0 here although display-list capture is still on, as no record is made.
  EXPECT_EQ(canvas->dwLine(0, 0, 10, 5, kRed), 0);
  EXPECT_EQ(canvas->dwLine(-2, 1, 3, 3, kRed), 0);
  EXPECT_EQ(canvas->dwPoint(4, 7, kRed), 0);
  EXPECT_EQ(list.gDisplayListCount, 3);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  canvas->GetExtents(x0, y0, x1, y1);
  // The box is the union of all three calls: x from -2 (second line) to 10 (first line), y from 0
  // (first line) to 7 (the point).
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 7);
}

// dwLine only feeds the extents, while PixLine still draws. The four pixels are columns 0 to 3 of
// row 2, and row 20 stays white.
TEST_F(CanvasLines, ExtentsCaptureAloneDoesNotStopPixMembers) {
  canvas->ZoomCaptureExtents(true);
  canvas->PixLine(0, 2, 4, 2, kRed);
  canvas->dwLine(0, 10, 40, 10, kRed);
  EXPECT_EQ(Row(2, 0, 5), "####..");
  EXPECT_EQ(InkCount(), 4);
}

TEST_F(CanvasLines, InvertModeDrawsPointsOnTheHost) {
  // This mode switches the box's AutoRedraw off and mode 13 switches it on again. Points then go
  // to the box itself, so they are checked with box->Pixel and not with Row.
  canvas->DrawMode(6);
  EXPECT_FALSE(box->AutoRedraw());
  canvas->dwPoint(10, 20, kRed);  // knots transparent: nothing at all
  EXPECT_EQ(box->Pixel(10, 10), static_cast<gdi::COLORREF>(kWhite));

  canvas->DrawKnotStyle(cwLight);
  canvas->dwPoint(10, 20, kRed);
  // Only a change from white is required, not a particular colour.
  EXPECT_NE(box->Pixel(10, 10), static_cast<gdi::COLORREF>(kWhite));
  // Drawing the knot must leave the box's own draw style at 0.
  EXPECT_EQ(box->DrawStyle(), 0);
  EXPECT_EQ(InkCount(), 0);  // not in the back buffer

  canvas->DrawMode(13);
  EXPECT_TRUE(box->AutoRedraw());
  EXPECT_EQ(canvas->DrawMode(), 13);
}

TEST_F(CanvasLines, PenProperties) {
  canvas->DrawStyle(2);
  EXPECT_EQ(canvas->DrawStyle(), 2);
  canvas->DrawStyle(0);
  // Capture has to be on before the width changes, since the test reads the width back from the
  // writer that capture provides.
  canvas->DXF_CaptureOutput(true);
  canvas->DrawWidth(3);
  EXPECT_EQ(canvas->DrawWidth(), 3);
  EXPECT_EQ(canvas->mDXF->ThickNess, 3.0);
  canvas->DXF_CaptureOutput(false);
  // A wide pen reaches the back buffer.
  canvas->dwLine(5, 15, 15, 15, kRed);
  // Width 3 covers the row of the line, 30 - 15 = 15, and one row on either side. Columns 9 to 11
  // keep clear of the line's ends.
  EXPECT_EQ(Row(14, 9, 11), "###");
  EXPECT_EQ(Row(15, 9, 11), "###");
  EXPECT_EQ(Row(16, 9, 11), "###");
  // Checks the range only; equal handles would pass.
  for (int i = 0; i < 20; ++i) {
    const std::int32_t h = canvas->GenerateHandle();
    EXPECT_LE(h, 0);
    EXPECT_GE(h, -64000000);
  }
}

TEST_F(CanvasLines, PenChangeBetweenTwoLinesIsHonoured) {
  // A line, a change of one pen property, and a second line: the second is drawn with
  // the changed pen, never with the one the first line left behind.
  constexpr std::int32_t kBlue = 0xFF0000;
  // Row can't tell one '?' colour from another, so at_10 names the exact colour of one pixel on
  // the second line.
  struct Case {
    const char* name;
    std::int32_t first_colour, first_width, first_style;
    std::int32_t colour, width, style;
    int row;
    int x0, x1;
    const char* pixels;  // '#' red, '.' white, '?' other
    std::int32_t at_10;  // the colour of pixel (10, 20)
  };
  // Both lines run from 5 to 16 and light columns 5 to 15, so a view of columns 4 to 16 shows a
  // blank at each end. The width cases look at row 21, one below the second line, which only a pen
  // of width 3 reaches. In the dotted case column 10 falls into the gap of columns 8 to 10, hence
  // white.
  const Case cases[] = {
      {"colour", kRed, 1, 0, kBlue, 1, 0, 20, 4, 16, ".???????????.", kBlue},
      {"colour as the back colour: its inverse", kRed, 1, 0, kWhite, 1, 0, 20, 4, 16,
       ".???????????.", 0},
      {"wider", kRed, 1, 0, kRed, 3, 0, 21, 9, 11, "###", kRed},
      {"narrower", kRed, 3, 0, kRed, 1, 0, 21, 9, 11, "...", kRed},
      {"dotted", kRed, 1, 0, kRed, 1, 2, 20, 4, 16, ".###...###...", kWhite},
      {"solid again", kRed, 1, 2, kRed, 1, 0, 20, 4, 16, ".###########.", kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->Cls();
    // Width and style are both set anew, so no case depends on the pen the previous one left.
    canvas->DrawWidth(c.first_width);
    canvas->DrawStyle(c.first_style);
    canvas->dwLine(5, 20, 16, 20, c.first_colour);  // row 10
    canvas->DrawWidth(c.width);
    canvas->DrawStyle(c.style);
    canvas->dwLine(5, 10, 16, 10, c.colour);  // row 20
    EXPECT_EQ(Row(c.row, c.x0, c.x1), c.pixels);
    EXPECT_EQ(gdi::GetPixel(canvas->hDC(), 10, 20), static_cast<gdi::COLORREF>(c.at_10));
  }
  canvas->DrawWidth(1);
  canvas->DrawStyle(0);
}

TEST_F(CanvasLines, LateBoundCallsInAnyCase) {
  // The third argument is a 16-bit integer among Doubles, so the call also has to convert it.
  std::vector<Variant> line = {Variant(5.0), Variant(10.0), Variant(int16_t{15}), Variant(10.0),
                               Variant(kRed)};
  EXPECT_EQ(base::CallByName(*canvas, "DWLINE", base::InvokeKind::Method, line), Variant(0));
  std::vector<Variant> point = {Variant(2.0), Variant(2.0), Variant(kRed)};
  base::CallByName(*canvas, "dwpoint", base::InvokeKind::Method, point);
  // The width is set after both draws, so the rows checked below still show a pen of width 1.
  std::vector<Variant> width = {Variant(2)};
  base::CallByName(*canvas, "drawwidth", base::InvokeKind::PropertyLet, width);
  EXPECT_EQ(base::CallByName(*canvas, "DrawWidth", base::InvokeKind::PropertyGet), Variant(2));
  EXPECT_EQ(Row(20), ".....##########.........................");
  EXPECT_EQ(Row(28, 0, 4), "..#..");
  const Variant handle = base::CallByName(*canvas, "generatehandle", base::InvokeKind::Method);
  EXPECT_LE(handle.ToLong(), 0);
}

TEST_F(CanvasLines, DwLineCalledByIdActsAsItsTableRow) {
  // dwLine's call by id skips the table; a property read of it, a missing argument,
  // one of the wrong kind and a string number behave as through the table.
  const int id = canvas->GetMemberId("DwLine");
  // The arguments are taken by value, so each call hands Invoke its own modifiable list. The
  // result is 0 when the call succeeds.
  auto call = [&](base::InvokeKind kind, std::vector<Variant> args) {
    return canvas_test::ErrorNumber([&] { canvas->Invoke(id, kind, args); });
  };
  // A property read with all arguments runs the method, as the drawn row confirms.
  EXPECT_EQ(call(base::InvokeKind::PropertyGet,
                 {Variant(5.0), Variant(10.0), Variant(15.0), Variant(10.0), Variant(kRed)}),
            0);
  EXPECT_EQ(Row(20), ".....##########.........................");
  EXPECT_EQ(call(base::InvokeKind::Method, {Variant(5.0), Variant(10.0), Variant(15.0), Variant(10.0),
                                            Variant::Missing()}),
            450);
  // Leaving the last argument out and passing Missing in its place give the same error.
  EXPECT_EQ(call(base::InvokeKind::Method, {Variant(5.0), Variant(10.0), Variant(15.0)}), 450);
  EXPECT_EQ(call(base::InvokeKind::Method,
                 {Variant("x"), Variant(10.0), Variant(15.0), Variant(10.0), Variant(kRed)}),
            13);
  canvas->Cls();
  // The string "5" converts to a number where "x" above does not. World y = 5 puts this line on
  // row 25, away from the earlier one.
  EXPECT_EQ(call(base::InvokeKind::Method,
                 {Variant("5"), Variant(5.0), Variant(15.0), Variant(5.0), Variant(kRed)}),
            0);
  EXPECT_EQ(Row(25), ".....##########.........................");
  // Assigning fails even with a full argument list, unlike the property read.
  EXPECT_EQ(call(base::InvokeKind::PropertyLet,
                 {Variant(5.0), Variant(10.0), Variant(15.0), Variant(10.0), Variant(kRed)}),
            438);
}

}  // namespace canvas_lines_test
}  // namespace mdv::drawing
