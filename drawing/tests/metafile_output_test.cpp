// Recording the canvas into metafiles: the drawing lands in the file as records instead
// of in the buffer, a plain metafile gets the placeable header of the buffer's size, an
// enhanced one its frame in hundredths of a millimetre, and drawing returns to the
// buffer after the close.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace metafile_output_test {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;
using base::Variant;

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;

std::uint32_t U16At(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
}
std::uint32_t U32At(const std::string& s, std::size_t at) {
  return U16At(s, at) | (U16At(s, at + 2) << 16);
}

struct WmfRecord {
  std::uint32_t function;
  std::string params;
};
// Walks the records from `at` by their sizes in words; the walk must end on META_EOF at
// the end of the file.
std::vector<WmfRecord> WmfRecords(const std::string& b, std::size_t at) {
  std::vector<WmfRecord> out;
  while (at + 6 <= b.size()) {
    const std::uint32_t words = U32At(b, at);
    if (words < 3 || at + words * 2 > b.size()) {
      ADD_FAILURE() << "bad record size at " << at;
      break;
    }
    out.push_back({U16At(b, at + 4), b.substr(at + 6, words * 2 - 6)});
    at += words * 2;
  }
  EXPECT_EQ(at, b.size());
  EXPECT_TRUE(!out.empty() && out.back().function == 0);
  return out;
}

class MetafileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasShared() = CanvasSharedState{};
    SharedDisplayList() = DisplayListState{};
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("mdv_metafile_output_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    CanvasShared() = CanvasSharedState{};
    SharedDisplayList() = DisplayListState{};
    fs::remove_all(dir_);
  }
  // A canvas of w x h pixels whose world is its pixels, y up, cleared to white.
  void MakeCanvas(int w, int h) {
    box_ = std::make_shared<platform::HeadlessPictureBox>(w, h);
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box_);
    float v0 = 0, v1 = 0, v2 = static_cast<float>(w), v3 = static_cast<float>(h);
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 0, w1 = 0, w2 = w, w3 = h;
    canvas->SetBoxWindow(w0, w1, w2, w3);
    ASSERT_TRUE(canvas->SetViewPort());
    canvas->BackColor(kWhite);
    canvas->Cls();
    buffer_dc = canvas->hDC();
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  bool BufferRed(int x, int y) const {
    return gdi::GetPixel(buffer_dc, x, y) == static_cast<gdi::COLORREF>(kRed);
  }
  // Where the canvas draws now differs from the buffer while a metafile is recorded.
  bool Recording() const { return canvas->hDC() != buffer_dc; }

  fs::path dir_;
  std::shared_ptr<platform::HeadlessPictureBox> box_;
  std::shared_ptr<Plandrix> canvas;
  gdi::HDC buffer_dc = 0;
};

TEST_F(MetafileOutput, PlainMetafileRecordsTheDrawingBehindThePlaceableHeader) {
  MakeCanvas(640, 480);
  const std::string file = Path("drawing.wmf");
  canvas->METAFILE_Create(Variant(), file, false);
  EXPECT_TRUE(Recording());
  EXPECT_NE(canvas->hDC(), 0u);
  EXPECT_EQ(canvas->dwLine(10, 240, 100, 240, kRed), 0);
  // The closing vertex is passed too, as the callers do.
  std::vector<double> x = {0, 20, 60, 40, 20}, y = {0, 20, 20, 60, 20};
  EXPECT_EQ(canvas->dwPolyGon(x, y, 4, kRed), 0);
  canvas->METAFILE_Close();
  EXPECT_FALSE(Recording());
  EXPECT_FALSE(BufferRed(50, 240)) << "the recording drew into the buffer";

  const std::string b = base::ReadFileBytes(file);
  const std::string golden("\xD7\xCD\xC6\x9A\x00\x00\x00\x00\x00\x00\x80\x02\xE0\x01\xE8\x03"
                           "\x00\x00\x00\x00\x99\x57",
                           22);
  ASSERT_GT(b.size(), 22u + 18u);
  EXPECT_EQ(b.substr(0, 22), golden);
  EXPECT_EQ(U16At(b, 22 + 2), 9u);  // the metafile's own header follows unchanged
  EXPECT_EQ(U32At(b, 22 + 6) * 2, b.size() - 22);

  int lines = 0, polygons = 0, red_pens = 0;
  for (const WmfRecord& r : WmfRecords(b, 22 + 18)) {
    if (r.function == 0x0213) ++lines;
    if (r.function == 0x0324) {
      ++polygons;
      EXPECT_EQ(U16At(r.params, 0), 3u);
    }
    if (r.function == 0x02FA && U32At(r.params, 6) == static_cast<std::uint32_t>(kRed)) {
      ++red_pens;
    }
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(polygons, 1);
  EXPECT_GE(red_pens, 2);

  // Drawing goes to the buffer again.
  canvas->dwLine(10, 240, 100, 240, kRed);
  EXPECT_TRUE(BufferRed(50, 240));
}

TEST_F(MetafileOutput, EnhancedMetafileHasItsFrameAndNoPlaceableHeader) {
  MakeCanvas(100, 100);
  ASSERT_EQ(platform::Screen().TwipsPerPixelX(), 15.0f);
  const std::string file = Path("drawing.emf");
  canvas->METAFILE_Create(Variant(), file, true);
  canvas->dwLine(10, 50, 90, 50, kRed);
  canvas->METAFILE_Close();
  EXPECT_FALSE(Recording());
  const std::string b = base::ReadFileBytes(file);
  ASSERT_GE(b.size(), 108u);
  EXPECT_EQ(U32At(b, 0), 1u);  // EMR_HEADER first
  EXPECT_EQ(U32At(b, 40), 0x464D4520u);
  const std::uint32_t frame[4] = {U32At(b, 24), U32At(b, 28), U32At(b, 32), U32At(b, 36)};
  EXPECT_EQ(frame[0], 0u);
  EXPECT_EQ(frame[1], 0u);
  EXPECT_EQ(frame[2], 3000u);
  EXPECT_EQ(frame[3], 3000u);
  EXPECT_EQ(U32At(b, 48), b.size());
}

TEST_F(MetafileOutput, FailuresReachTheCallerAndLeaveTheBufferDrawing) {
  MakeCanvas(40, 30);
  // No such folder: nothing is recorded and the header step finds no file.
  canvas->METAFILE_Create(Variant(), Path("missing/x.wmf"), false);
  EXPECT_EQ(canvas->hDC(), 0u);
  try {
    canvas->METAFILE_Close();
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrFileNotFound);
  }
  EXPECT_FALSE(Recording());
  canvas->dwLine(0, 15, 40, 15, kRed);
  EXPECT_TRUE(BufferRed(20, 15));
}

TEST_F(MetafileOutput, SecondCreateFinishesTheFirstRecording) {
  MakeCanvas(40, 30);
  const std::string first = Path("first.wmf"), second = Path("second.wmf");
  canvas->METAFILE_Create(Variant(), first, false);
  canvas->dwLine(0, 15, 40, 15, kRed);
  canvas->METAFILE_Create(Variant(), second, false);
  canvas->METAFILE_Close();
  // The first file is written as recorded (no header); the second gets its header.
  const std::string a = base::ReadFileBytes(first);
  EXPECT_EQ(U16At(a, 2), 9u);
  int lines = 0;
  for (const WmfRecord& r : WmfRecords(a, 18)) lines += r.function == 0x0213;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(U32At(base::ReadFileBytes(second), 0), 0x9AC6CDD7u);
}

TEST_F(MetafileOutput, LateBoundMembers) {
  MakeCanvas(40, 30);
  const std::string file = Path("late.emf");
  std::vector<Variant> create = {Variant(), Variant(file), Variant(true)};
  base::CallByName(*canvas, "metafile_create", base::InvokeKind::Method, create);
  EXPECT_TRUE(Recording());
  base::CallByName(*canvas, "METAFILE_CLOSE", base::InvokeKind::Method);
  EXPECT_FALSE(Recording());
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace metafile_output_test
}  // namespace mdv::drawing
