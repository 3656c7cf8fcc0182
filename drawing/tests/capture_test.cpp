// Capture modes of the canvas: recording into the shared display list and replaying it
// (also through a clone), extents capture, the box of the list, and DXF capture.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/corner_box.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace capture_test {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;
using platform::HeadlessPictureBox;

// Side of the square canvas, in pixels and in world units alike, so a world point (x, y) lands
// near pixel (x, 64 - y).
constexpr int kSize = 64;
// Colours hold red in the lowest byte and blue in the third, which is why red is 0x0000FF.
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kBlue = 0xFF0000;

// One line in world units with the pen it needs. The width is set on the canvas before the call,
// while the colour goes along as an argument.
struct Seg {
  double x1, y1, x2, y2;
  std::int32_t color;
  std::int32_t width;
};

// A few lines of different pens: the replay must restore each record's pen.
const std::vector<Seg> kDrawing = {
    {2, 2, 60, 50, kRed, 1},
    {5, 60, 40, 10, kBlue, 3},
    {0, 30, 63, 30, kRed, 2},
};

// The capture switches and the display list are shared by all canvases in the process, so whatever
// one test leaves behind would change the next. Tests that loop over cases also call this between
// them.
void ResetShared() {
  CanvasShared() = CanvasSharedState{};
  SharedDisplayList() = DisplayListState{};
}

// Keeps the target beside the canvas drawing on it, so a test can check the pixels of either.
struct Surface {
  std::shared_ptr<HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
};

// A canvas whose world 0..64 maps onto its 64 x 64 pixels, cleared to white.
Surface MakeCanvas() {
  Surface s;
  s.box = std::make_shared<HeadlessPictureBox>(kSize, kSize);
  s.canvas = std::make_shared<Plandrix>();
  s.canvas->Init(s.box);
  float v0 = 0, v1 = kSize;
  float v2 = 0, v3 = kSize;
  s.canvas->SetBoxViewPort(v0, v2, v1, v3);
  double w0 = 0, w1 = kSize, w2 = 0, w3 = kSize;
  s.canvas->SetBoxWindow(w0, w2, w1, w3);
  // Called after both boxes are given, since this puts the viewport and window into force
  // together.
  s.canvas->SetViewPort();
  s.canvas->BackColor(kWhite);
  // Clearing fills with the background colour, so that has to be set first.
  s.canvas->Cls();
  return s;
}

// Draws the lines in order and, if asked, gathers what each call returned: the record's number
// while recording, 0 otherwise.
void Draw(Plandrix& c, const std::vector<Seg>& segs, std::vector<std::int32_t>* results) {
  for (const Seg& s : segs) {
    // Set before the line, because a record takes the pen in force at the moment of the call.
    c.DrawWidth(s.width);
    const std::int32_t r = c.dwLine(s.x1, s.y1, s.x2, s.y2, s.color);
    if (results) results->push_back(r);
  }
}

std::vector<gdi::COLORREF> Pixels(const Plandrix& c) {
  std::vector<gdi::COLORREF> out;
  for (int y = 0; y < kSize; ++y) {
    // Pixels are stored row by row, so (x, y) is found at y * kSize + x.
    for (int x = 0; x < kSize; ++x) out.push_back(gdi::GetPixel(c.hDC(), x, y));
  }
  return out;
}

int CountNot(const std::vector<gdi::COLORREF>& pixels, gdi::COLORREF colour) {
  int n = 0;
  for (gdi::COLORREF p : pixels) n += p != colour;
  return n;
}

// Clears the shared state on both sides of a test, so neither an earlier suite nor a later one can
// be affected.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShared(); }
  void TearDown() override { ResetShared(); }
};

TEST_F(CaptureTest, RecordedDrawingReplaysAsItWouldHaveBeenDrawn) {
  Surface direct = MakeCanvas();
  Draw(*direct.canvas, kDrawing, nullptr);
  const std::vector<gdi::COLORREF> expected = Pixels(*direct.canvas);
  // Makes sure the reference picture holds real drawing before anything is compared with it.
  ASSERT_GT(CountNot(expected, kWhite), 100);

  Surface rec = MakeCanvas();
  rec.canvas->BufferState("StartCapture");
  EXPECT_EQ(rec.canvas->BufferState(), "STARTCAPTURE");
  std::vector<std::int32_t> indices;
  Draw(*rec.canvas, kDrawing, &indices);
  // Records are numbered from 1, which leaves 0 free to mean that nothing was recorded.
  EXPECT_EQ(indices, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(CountNot(Pixels(*rec.canvas), kWhite), 0) << "recording draws nothing";

  rec.canvas->DrawWidth(7);  // the records' pens win over the pen in force
  rec.canvas->Refresh();
  // Replaying turns STARTCAPTURE into OPEN. Both states record, so the change does not end the
  // capture.
  EXPECT_EQ(rec.canvas->BufferState(), "OPEN");
  EXPECT_EQ(Pixels(*rec.canvas), expected);
  // The replay must reach the picture box as well as the canvas's own buffer. World (2, 2), where
  // the first line starts, is pixel row 64 - 2 = 62.
  EXPECT_EQ(rec.box->Pixel(2, 62), expected[static_cast<std::size_t>(62 * kSize + 2)]);
  EXPECT_EQ(rec.canvas->DrawWidth(), 2) << "the last record's pen stays in force";

  // Still capturing after the replay: the next call is recorded, not drawn.
  EXPECT_EQ(rec.canvas->dwLine(1, 1, 2, 2, kRed), 4);
}

// Every kind of record replays through the member that recorded it, stroke-font text
// included (it used to be recorded and then skipped, so it vanished from previews).
TEST_F(CaptureTest, EveryRecordKindReplaysAsDrawnDirectly) {
  // The stroke font is read from the source tree's data folder.
  const char* old = std::getenv("MDV_DATA_DIR");
  // The value is copied because the setenv that follows may invalidate the pointer getenv
  // returned.
  const std::string saved = old ? old : "";
  ::setenv("MDV_DATA_DIR", MDV_SOURCE_DIR "/data", 1);
  // Restores the variable from a destructor, so it also happens when a failed ASSERT leaves the
  // test early.
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) {
        ::setenv("MDV_DATA_DIR", value.c_str(), 1);
      } else {
        ::unsetenv("MDV_DATA_DIR");
      }
    }
  } restore{old != nullptr, saved};

  struct Case {
    const char* name;
    std::int32_t kind;
    std::function<void(Plandrix&)> draw;
  };
  // The arrays are 1-based: element 0 is filler and the count 4 covers elements 1 to 4. For the
  // Bezier call those are the four control points of one cubic curve.
  auto poly = [](Plandrix& c, std::int32_t kind) {
    std::vector<double> x = {0, 5, 40, 55, 20};
    std::vector<double> y = {0, 10, 55, 20, 40};
    if (kind == kRecordPolygon) c.dwPolyGon(x, y, 4, kBlue);
    if (kind == kRecordPolyline) c.dwPolyLine(x, y, 4, kBlue);
    if (kind == kRecordBezier) c.dwBezier(x, y, 4, kBlue);
  };
  // Each row names the kind its call is expected to record. The two need not match by name: a
  // circle is stored as a polyline.
  const Case cases[] = {
      {"point", kRecordPoint, [](Plandrix& c) { c.dwPoint(30, 30, kRed); }},
      {"polygon", kRecordPolygon, [&](Plandrix& c) { poly(c, kRecordPolygon); }},
      {"polyline", kRecordPolyline, [&](Plandrix& c) { poly(c, kRecordPolyline); }},
      {"bezier", kRecordBezier, [&](Plandrix& c) { poly(c, kRecordBezier); }},
      {"circle", kRecordPolyline, [](Plandrix& c) { c.dwCircle(32, 32, 20, kRed); }},
      {"stroke text", kRecordStrokeText,
       [](Plandrix& c) {
         c.FontName("*VECT");
         c.dwPrint("AB7", 5, 20, 12, 0, kRed);
       }},
      {"stroke text at an angle", kRecordStrokeText,
       [](Plandrix& c) {
         c.FontName("*VECT");
         c.dwPrint("XY", 30, 10, 10, 30, kBlue);
       }},
      {"stroke-font text in a rectangle", kRecordStrokeText,
       [](Plandrix& c) {
         c.FontName("*VECT");
         c.dwPrintToRect("Ab", 5, 50, 60, 20, 12, 0, kRed, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with an empty list, which is what lets the count below be exactly 1.
    ResetShared();
    Surface direct = MakeCanvas();
    c.draw(*direct.canvas);
    const std::vector<gdi::COLORREF> expected = Pixels(*direct.canvas);
    EXPECT_GT(CountNot(expected, kWhite), 0);

    Surface rec = MakeCanvas();
    rec.canvas->BufferState("StartCapture");
    c.draw(*rec.canvas);
    // Stops the test here if nothing was recorded, before the first record is read.
    ASSERT_EQ(SharedDisplayList().gDisplayListCount, 1);
    EXPECT_EQ(SharedDisplayList().gDisplayList[1].Kind, c.kind);
    EXPECT_EQ(CountNot(Pixels(*rec.canvas), kWhite), 0);
    // Drops the font chosen while recording, so the stroke texts can only come out right if the
    // replay takes the font from the record.
    rec.canvas->FontName("");
    rec.canvas->Refresh();
    EXPECT_EQ(Pixels(*rec.canvas), expected);
  }
}

TEST_F(CaptureTest, BufferStateSwitchesRecording) {
  struct Case {
    const char* value;
    const char* stored;
    bool records;
  };
  // The value is stored in capitals whatever case it came in. Only STARTCAPTURE and OPEN record;
  // with the other two the call draws at once.
  const Case cases[] = {
      {"startcapture", "STARTCAPTURE", true},
      {"Open", "OPEN", true},
      {"Stop", "STOP", false},
      {"pause", "PAUSE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ResetShared();
    Surface s = MakeCanvas();
    s.canvas->BufferState(c.value);
    EXPECT_EQ(s.canvas->BufferState(), c.stored);
    const std::int32_t r = s.canvas->dwLine(0, 0, 60, 60, kRed);
    EXPECT_EQ(r, c.records ? 1 : 0);
    EXPECT_EQ(SharedDisplayList().gDisplayListCount, c.records ? 1 : 0);
    // A call either records or draws, never both, so ink is expected exactly where no record was
    // made.
    EXPECT_EQ(CountNot(Pixels(*s.canvas), kWhite) > 0, !c.records);
  }
}

TEST_F(CaptureTest, ListGrowsInStepsOf200AndStopEmptiesItForEveryCanvas) {
  Surface a = MakeCanvas();
  Surface b = MakeCanvas();
  a.canvas->BufferState("StartCapture");
  b.canvas->BufferState("Open");
  std::int32_t last = 0;
  for (int i = 0; i < 200; ++i) last = a.canvas->dwPoint(10, 10, kRed);
  EXPECT_EQ(last, 200);
  // The first 200 records fill the first block. Record 201 forces the next one, and the capacity
  // goes to 400.
  EXPECT_EQ(SharedDisplayList().gDisplayListCapacity, 200);
  EXPECT_EQ(a.canvas->dwLine(0, 0, 60, 60, kRed), 201);
  EXPECT_EQ(SharedDisplayList().gDisplayListCapacity, 400);
  // One element more than the capacity, because index 0 is never used.
  EXPECT_EQ(SharedDisplayList().gDisplayList.size(), 401u);
  // Kept across the growth.
  EXPECT_EQ(SharedDisplayList().gDisplayList[200].Kind, kRecordPoint);
  EXPECT_EQ(SharedDisplayList().gDisplayList[201].Kind, kRecordLine);

  // Stopping on one canvas empties the list for both, as it is shared. The other canvas keeps its
  // own state, OPEN, so it goes on recording from an empty list.
  a.canvas->BufferState("stop");
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
  EXPECT_EQ(SharedDisplayList().gDisplayListCapacity, 0);
  // Replaying an empty list must do nothing, not fail.
  b.canvas->Refresh();
  EXPECT_EQ(CountNot(Pixels(*b.canvas), kWhite), 0);
  // A new recording starts again at 1.
  EXPECT_EQ(b.canvas->dwLine(0, 0, 1, 1, kRed), 1);
}

TEST_F(CaptureTest, CommittedRecordHoldsThePenAndTheCanvasStartsAFreshOne) {
  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");
  // The pen is changed after the capture began and before the first call, so the record must pick
  // it up when it is committed.
  s.canvas->DrawWidth(4);
  s.canvas->DrawStyle(2);
  ASSERT_EQ(s.canvas->dwLine(-2, 1, 3, 3, kBlue), 1);
  ASSERT_EQ(s.canvas->dwPoint(7, 8, kRed), 2);
  // Refers straight into the shared list. Taken only after both records are made, since a growing
  // list may move its elements.
  const CaptureRecord& line = SharedDisplayList().gDisplayList[1];
  EXPECT_EQ(line.Kind, kRecordLine);
  EXPECT_EQ(line.DrawWidth, 4);
  EXPECT_EQ(line.DrawStyle, 2);
  EXPECT_EQ(line.Color, kBlue);
  ASSERT_EQ(line.VertexCount, 2);
  // Two vertices plus the unused element 0.
  ASSERT_EQ(line.Vertices.size(), 3u);
  EXPECT_EQ(line.Vertices[2].X, 3);
  // The corners are the smallest and largest of the end points (-2, 1) and (3, 3), sorted for each
  // axis.
  EXPECT_EQ(line.MinCorner.X, -2);
  EXPECT_EQ(line.MaxCorner.Y, 3);
  const CaptureRecord& point = SharedDisplayList().gDisplayList[2];
  EXPECT_EQ(point.VertexCount, 1) << "the previous record's vertices were reset";
  EXPECT_EQ(point.Vertices[1].Y, 8);
}

TEST_F(CaptureTest, CloneReplaysTheSharedListInTheSourceExtents) {
  Surface src = MakeCanvas();
  src.canvas->BufferState("StartCapture");
  // Ten level lines at y = 2, 7, 12 and so on up to 47, recorded and not drawn.
  for (int i = 0; i < 10; ++i) src.canvas->dwLine(2, 2 + 5 * i, 50, 2 + 5 * i, kRed);

  // The clone's window is the source's extents (0..64) over the same viewport.
  std::shared_ptr<Plandrix> clone = src.canvas->Clone();
  // The clone starts in the state that records and replays but does not begin a new list, so the
  // source's records stay.
  EXPECT_EQ(clone->BufferState(), "OPEN");
  EXPECT_EQ(clone->BackColor(), kWhite);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  clone->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x1, kSize);

  // Reference picture: the same lines drawn directly on a canvas that is not capturing.
  Surface ref = MakeCanvas();
  for (int i = 0; i < 10; ++i) ref.canvas->dwLine(2, 2 + 5 * i, 50, 2 + 5 * i, kRed);
  // Cleared first, so that the comparison sees just what the replay draws.
  clone->Cls();
  clone->Refresh();
  EXPECT_EQ(Pixels(*clone), Pixels(*ref.canvas));

  // Later records of the source reach the clone too.
  EXPECT_EQ(src.canvas->dwLine(60, 0, 60, 60, kBlue), 11);
  ref.canvas->dwLine(60, 0, 60, 60, kBlue);
  clone->Cls();
  clone->Refresh();
  EXPECT_EQ(Pixels(*clone), Pixels(*ref.canvas));
}

TEST_F(CaptureTest, ExtentsCaptureGrowsTheBoxAndDrawsAndRecordsNothing) {
  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");  // extents capture wins over the list
  s.canvas->ZoomCaptureExtents(true);
  EXPECT_TRUE(s.canvas->ZoomCaptureExtents());
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  s.canvas->GetExtents(x0, y0, x1, y1);
  // The empty box is turned inside out, with 1e30 as minimum and -1e30 as maximum, so the first
  // point measured replaces both.
  EXPECT_EQ(x0, 1e30);
  EXPECT_EQ(x1, -1e30);
  EXPECT_EQ(s.canvas->dwLine(0, 0, 10, 5, kRed), 0);
  // Joined with the first line's box of 0 to 10 by 0 to 5, this one moves only the left side, to
  // -2.
  EXPECT_EQ(s.canvas->dwLine(-2, 1, 3, 3, kRed), 0);
  s.canvas->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 5);
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
  EXPECT_EQ(CountNot(Pixels(*s.canvas), kWhite), 0);

  s.canvas->ZoomCaptureExtents(false);
  s.canvas->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x0, -2) << "switching off keeps the measured box";
  // The earlier StartCapture is still in force beneath the extents switch, so recording resumes,
  // and with number 1 because the measured lines were not stored.
  EXPECT_EQ(s.canvas->dwLine(0, 0, 10, 5, kRed), 1);
}

TEST_F(CaptureTest, ReplayUnderExtentsCaptureMeasuresTheList) {
  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");
  s.canvas->dwLine(0, 0, 10, 5, kRed);
  s.canvas->dwPoint(-3, 7, kRed);
  // Switched on after recording, because calls made under it would be measured and never reach the
  // list.
  s.canvas->ZoomCaptureExtents(true);
  // The replay sends every record through the ordinary drawing calls, which now only measure. The
  // line gives 0 to 10 by 0 to 5 and the point stretches that to x = -3 and y = 7.
  s.canvas->Refresh();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  s.canvas->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x0, -3);
  EXPECT_EQ(y1, 7);
  EXPECT_EQ(CountNot(Pixels(*s.canvas), kWhite), 0);
  // The replay must not record its own calls again, which would double the list.
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 2);
}

TEST_F(CaptureTest, CaptureExtentsIsTheBoxOfEveryRecordStrokeTextIncluded) {
  // With no records the box stays inside out, so a caller can tell an empty list by a minimum
  // above its maximum.
  const CornerBox empty = CaptureExtents();
  EXPECT_EQ(empty.MinCorner.X, 1e30);
  EXPECT_EQ(empty.MaxCorner.Y, -1e30);

  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");
  s.canvas->dwLine(0, 0, 10, 5, kRed);
  s.canvas->dwLine(-2, 1, 3, 3, kRed);
  CornerBox box = CaptureExtents();
  EXPECT_EQ(box.MinCorner.X, -2);
  EXPECT_EQ(box.MinCorner.Y, 0);
  EXPECT_EQ(box.MaxCorner.X, 10);
  EXPECT_EQ(box.MaxCorner.Y, 5);

  // A stroke-text record counts like any other.
  DisplayListState& list = SharedDisplayList();
  // Built by hand with nothing but a kind and its corners: the box is taken from the stored
  // corners, so neither vertices nor a font are needed.
  CaptureRecord text;
  text.Kind = kRecordStrokeText;
  text.MinCorner = Point4D{4, -6, 0, 0};
  text.MaxCorner = Point4D{20, -1, 0, 0};
  // The count goes up first because the list is 1-based. The slot exists only because the lines
  // recorded above already made the list grow to its first 200 places.
  list.gDisplayList[static_cast<std::size_t>(++list.gDisplayListCount)] = text;
  box = CaptureExtents();
  // The text's corners lower the bottom from 0 to -6 and move the right side from 10 to 20.
  EXPECT_EQ(box.MinCorner.Y, -6);
  EXPECT_EQ(box.MaxCorner.X, 20);
}

TEST_F(CaptureTest, MalformedRecordsAreSkippedByTheReplay) {
  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");
  DisplayListState& list = SharedDisplayList();
  // Room for records 1 to 5 plus the unused element 0, in step with the capacity of 5 set next.
  // The records are then written in directly, since no drawing call would produce them.
  list.gDisplayList.assign(6, CaptureRecord{});
  list.gDisplayListCapacity = 5;
  // Kinds that need vertices, recorded without them, and kinds no member records.
  const std::int32_t kinds[] = {kRecordPoint, kRecordLine, kRecordPicture, 5, 99};
  for (std::int32_t k : kinds) {
    CaptureRecord r;
    r.Kind = k;
    r.DrawWidth = 1;
    list.gDisplayList[static_cast<std::size_t>(++list.gDisplayListCount)] = r;
  }
  s.canvas->Refresh();
  EXPECT_EQ(CountNot(Pixels(*s.canvas), kWhite), 0);
  // The skipped records remain in the list, so the next one is number 6. It also finds the
  // capacity of 5 used up and makes the list grow.
  EXPECT_EQ(s.canvas->dwLine(0, 0, 1, 1, kRed), 6);
}

class DxfCaptureTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    std::random_device rd;
    // A random number in the name keeps test processes that run side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("mdv_capture_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload taking an error code does not throw, so a folder that cannot be removed does
    // not stop the shared state from being reset.
    fs::remove_all(dir_, ec);
    CaptureTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(DxfCaptureTest, DrawingCallsBecomeEntitiesOfTheCanvasWriter) {
  Surface s = MakeCanvas();
  s.canvas->BufferState("StartCapture");  // DXF capture wins over the list
  s.canvas->DXF_CaptureOutput(true);
  EXPECT_TRUE(s.canvas->DXF_CaptureOutput());
  // Holds its own reference, because switching the capture off makes the canvas drop this writer,
  // and the test compares the two afterwards.
  const std::shared_ptr<DXF> writer = s.canvas->mDXF;
  ASSERT_TRUE(writer);
  // A file number of 0 means no file is open. The capture switch creates the writer but leaves
  // opening a file to the caller.
  EXPECT_EQ(writer->FileNumber(), 0);
  EXPECT_EQ(writer->CurrentLayer, "0");

  const std::string path = (dir_ / "out.dxf").string();
  writer->OpenForOutput(path);
  EXPECT_EQ(s.canvas->dwLine(0, 0, 10, 5.5, kRed), 0);
  EXPECT_EQ(s.canvas->dwPoint(-1.25, 2, 0), 0);
  // Closed before the file is read back, so that everything written has reached it.
  writer->CloseFile();
  s.canvas->DXF_CaptureOutput(false);

  // Group 62 carries a colour index and not the colour itself: red goes out as 1 and the colour 0
  // as 250. Whole numbers are written without a decimal point.
  const std::string golden =
      "0\r\nLINE\r\n8\r\n0\r\n62\r\n   1\r\n10\r\n0\r\n20\r\n0\r\n11\r\n10\r\n21\r\n5.5\r\n"
      "0\r\nPOINT\r\n8\r\n0\r\n62\r\n   250\r\n10\r\n-1.25\r\n20\r\n2\r\n";
  EXPECT_EQ(base::ReadFileBytes(path), golden);
  EXPECT_EQ(SharedDisplayList().gDisplayListCount, 0);
  EXPECT_EQ(CountNot(Pixels(*s.canvas), kWhite), 0);

  // Switching off replaces the writer by a fresh one with no file.
  ASSERT_TRUE(s.canvas->mDXF);
  EXPECT_NE(s.canvas->mDXF, writer);
  EXPECT_EQ(s.canvas->mDXF->FileNumber(), 0);
  EXPECT_FALSE(s.canvas->DXF_CaptureOutput());
  // With the DXF switch off, the StartCapture from the beginning applies again, and this line
  // becomes the first record.
  EXPECT_EQ(s.canvas->dwLine(0, 0, 10, 5, kRed), 1);
}

// A polyline goes out closed only when its last vertex is its first in X and in Y: a U
// open to the north (its ends share Y) and a C open to the east (they share X) go out
// open with every vertex.
TEST_F(DxfCaptureTest, PolylinesGoOutClosedOnlyWhenTheirEndsMeet) {
  Surface s = MakeCanvas();
  s.canvas->DXF_CaptureOutput(true);
  const std::string path = (dir_ / "rings.dxf").string();
  s.canvas->mDXF->OpenForOutput(path);
  // The first shape returns to its start (0, 0). The second runs from (20, 10) to (30, 10) and the
  // third from (50, 10) to (50, 0), so each of those matches in one coordinate only.
  const std::vector<std::vector<double>> xs = {{0, 10, 10, 0}, {20, 20, 30, 30}, {50, 45, 45, 50}};
  const std::vector<std::vector<double>> ys = {{0, 0, 10, 0}, {10, 0, 0, 10}, {10, 10, 0, 0}};
  for (std::size_t k = 0; k < xs.size(); ++k) {
    std::vector<double> x = {0}, y = {0};  // 1-based
    x.insert(x.end(), xs[k].begin(), xs[k].end());
    y.insert(y.end(), ys[k].begin(), ys[k].end());
    s.canvas->dwPolyLine(x, y, 4, kRed);
  }
  s.canvas->mDXF->CloseFile();
  s.canvas->DXF_CaptureOutput(false);
  cDXFPooled dxf;
  dxf.LoadDXF(path);
  std::vector<std::pair<bool, std::size_t>> got;
  // Bit 1 of the flag marks a closed polyline. Records count from 1.
  for (int i = 1; i <= dxf.DXFCount; ++i) got.emplace_back((dxf.Record(i).Flag & 1) != 0, dxf.Vertices(i).size());
  // The closed ring has 3 vertices and not 4, because its repeated last point is dropped and the
  // flag closes it; the open shapes keep all four.
  const std::vector<std::pair<bool, std::size_t>> want = {{true, 3}, {false, 4}, {false, 4}};
  EXPECT_EQ(got, want);
}

TEST_F(DxfCaptureTest, SwitchIsSharedButEachCanvasWritesToItsOwnWriter) {
  Surface a = MakeCanvas();
  Surface b = MakeCanvas();
  a.canvas->DXF_CaptureOutput(true);
  EXPECT_TRUE(b.canvas->DXF_CaptureOutput());
  // b has no writer of its own: its drawing goes nowhere, and is not drawn either.
  EXPECT_EQ(b.canvas->dwLine(0, 0, 60, 60, kRed), 0);
  EXPECT_EQ(CountNot(Pixels(*b.canvas), kWhite), 0);
  // a's writer has no file open: nothing is written and nothing fails.
  EXPECT_EQ(a.canvas->dwLine(0, 0, 60, 60, kRed), 0);
  // Switched off through one canvas, the capture ends for the other as well, whose next line is
  // drawn again.
  a.canvas->DXF_CaptureOutput(false);
  b.canvas->dwLine(0, 0, 60, 60, kRed);
  EXPECT_GT(CountNot(Pixels(*b.canvas), kWhite), 0);
}

TEST_F(CaptureTest, SwitchesAndCloneAreReachedByName) {
  Surface s = MakeCanvas();
  base::Object& o = *s.canvas;
  using base::InvokeKind;
  using base::Variant;
  // Calls a member by its name as a script would. The arguments are taken by value, so each call
  // works on its own copy.
  auto call = [&o](const char* name, InvokeKind kind, std::vector<Variant> args = {}) {
    return base::CallByName(o, name, kind, args);
  };
  call("bufferstate", InvokeKind::PropertyLet, {Variant("StartCapture")});
  EXPECT_EQ(call("BufferState", InvokeKind::PropertyGet).ToString(), "STARTCAPTURE");
  const Variant clone = call("clone", InvokeKind::Method);
  // The result comes back as a plain object; the cast gives null, and the test stops, if it is no
  // canvas.
  auto copy = std::dynamic_pointer_cast<Plandrix>(clone.ToObject());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->BufferState(), "OPEN");

  call("ZoomCaptureExtents", InvokeKind::PropertyLet, {Variant(true)});
  EXPECT_TRUE(call("zoomcaptureextents", InvokeKind::PropertyGet).ToBool());

  call("DXF_CaptureOutput", InvokeKind::PropertyLet, {Variant(true)});
  EXPECT_TRUE(call("DXF_CaptureOutput", InvokeKind::PropertyGet).ToBool());
  EXPECT_EQ(call("mDXF", InvokeKind::PropertyGet).ToObject(),
            std::static_pointer_cast<base::Object>(s.canvas->mDXF));
  // Setting Nothing is allowed and takes the writer away. An object of another class must be
  // refused, as the next call checks.
  call("mDXF", InvokeKind::PropertySet, {Variant::Nothing()});
  EXPECT_FALSE(s.canvas->mDXF);
  try {
    call("mDXF", InvokeKind::PropertySet, {Variant(std::static_pointer_cast<base::Object>(copy))});
    // Reached only if the assignment went through without an error.
    ADD_FAILURE() << "a canvas is no DXF writer";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrTypeMismatch);
  }
}

}  // namespace capture_test
}  // namespace mdv::drawing
