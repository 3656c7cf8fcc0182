// Canvas pictures: the painting modes, the natural size, the pool (case, recolouring,
// removal), the capture modes, pictures that fail to load, pattern fills from the pool,
// the background picture and the call by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace pictures_test {

namespace gdi = platform::gdi;
using base::Variant;

const std::string kData = MDV_TEST_DATA;
using canvas_test::ErrorNumber;
using canvas_test::kRed;
using canvas_test::kWhite;
constexpr std::int32_t kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kGrey = 0x808080;

// A 40 x 30 canvas whose world (0, 0)-(40, 30) fills it, y up, cleared to white; the
// fixture picture (3 x 2: red, green, blue over white, black, grey) is copied into a
// private folder with a junk file beside it.
class Pictures : public canvas_test::CanvasFixture {
 protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    dir = canvas_test::UniqueTempPath("");
    std::filesystem::create_directories(dir);
    png = (dir / "pic.png").string();
    std::filesystem::copy_file(kData + "/img_3x2.png", png,
                               std::filesystem::copy_options::overwrite_existing);
    junk = (dir / "junk.png").string();
    base::WriteFileAtomic(junk, "not a picture");
  }
  void TearDown() override {
    CanvasFixture::TearDown();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::int32_t At(int x, int y) const {
    return static_cast<std::int32_t>(gdi::GetPixel(canvas->hDC(), x, y));
  }
  // The picture in the world box (10, 10)-(16, 14): pixels x 10..15, y 16..19.
  std::int32_t Draw(const std::string& file, double stretch, std::int32_t mask = 0,
                    std::int32_t back = -1, std::int32_t fore = -1) {
    double w = 6, h = 4;
    return canvas->dwPicture(10, 10, file, w, h, Variant(stretch), mask, back, fore);
  }

  std::filesystem::path dir;
  std::string png, junk;
};

TEST_F(Pictures, EachModePaintsTheFrameItsWay) {
  struct Probe {
    int x, y;
    std::int32_t colour;
  };
  struct Case {
    double stretch;
    std::vector<Probe> probes;
  } cases[] = {
      // Stretched to 6 x 4: every image pixel 2 x 2.
      {4, {{10, 16, kRed}, {12, 17, kGreen}, {15, 16, kBlue}, {11, 19, kWhite}, {13, 18, kBlack},
           {15, 19, kGrey}, {16, 16, kWhite}}},
      {6, {{10, 16, kRed}, {15, 19, kGrey}}},   // unknown modes stretch
      {-1, {{10, 16, kRed}, {15, 19, kGrey}}},
      // Own size at the top-left corner.
      {0, {{10, 16, kRed}, {12, 16, kBlue}, {11, 17, kBlack}, {13, 16, kWhite}}},
      // Black is transparent by default.
      {5, {{10, 16, kRed}, {11, 17, kWhite}, {12, 17, kGrey}}},
      // Nine tenths of the width (5.4 -> 5), keeping the aspect (3.6 -> 4).
      {1, {{10, 16, kRed}, {14, 16, kBlue}, {15, 16, kWhite}, {14, 19, kGrey}}},
      {2, {{10, 16, kRed}, {14, 16, kBlue}, {15, 16, kWhite}}},
      // Tiles of 3 x 2 from x 10: two across (the second a 0.95 partial, 3 wide), two
      // down.
      {3, {{10, 16, kRed}, {13, 16, kRed}, {15, 17, kGrey}, {10, 18, kRed}, {14, 19, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch);
    canvas->Cls();
    EXPECT_EQ(Draw(png, c.stretch), 0);
    for (const Probe& p : c.probes) EXPECT_EQ(At(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(Pictures, TilingAHugeFrameVisitsOnlyTheRaster) {
  // 2e6 pixels square around the view: the tiles meeting the raster are found without
  // walking the ones before them, aligned as if they had been.
  double w = 2e6, h = 2e6;
  EXPECT_EQ(canvas->dwPicture(-1e6, -1e6, png, w, h, Variant(3)), 0);
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(2, 0), kBlue);
  EXPECT_EQ(At(1, 1), kBlack);
  EXPECT_EQ(At(38, 29), kGrey);  // 38 = 3 x 12 + 2, 29 odd: a tile's bottom-right pixel
}

TEST_F(Pictures, AZeroSideTakesTheNaturalSizeOfBoth) {
  struct Case {
    double w, h;
    double out_w, out_h;
  } cases[] = {{0, 5, 3, 2}, {5, 0, 3, 2}, {0, 0, 3, 2}, {7, 5, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    double w = c.w, h = c.h;
    canvas->dwPicture(1, 1, png, w, h);
    EXPECT_NEAR(w, c.out_w, 1e-5);
    EXPECT_NEAR(h, c.out_h, 1e-5);
  }
}

TEST_F(Pictures, AMissingFileChangesNothing) {
  double w = 0, h = 0;
  EXPECT_EQ(canvas->dwPicture(10, 10, (dir / "none.png").string(), w, h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(InkCount(), 0);
  canvas->BufferState("StartCapture");
  EXPECT_EQ(canvas->dwPicture(10, 10, (dir / "none.png").string(), w, h), 0);
}

TEST_F(Pictures, PoolKeysIgnoreCaseAndKeepTheFirstRecolouring) {
  // Another file under the upper-case spelling: the pool serves the first one.
  const std::string upper = (dir / "PIC.PNG").string();
  std::filesystem::copy_file(kData + "/img_8x8.jpg", upper);
  Draw(png, 4);
  double w = 0, h = 0;
  canvas->dwPicture(1, 1, upper, w, h);
  EXPECT_NEAR(w, 3, 1e-5);
  EXPECT_NEAR(h, 2, 1e-5);

  // Recolouring is fixed when the file enters the pool, until it is removed.
  canvas->RemoveImageFromPool(png);
  canvas->Cls();
  Draw(png, 4, 0, -1, kGreen);
  EXPECT_EQ(At(10, 16), kGreen);  // red is dark (grey 76)
  EXPECT_EQ(At(15, 19), kGreen);  // grey 128 counts as dark
  EXPECT_EQ(At(12, 17), kGreen);  // green itself is light (150) and stays
  EXPECT_EQ(At(11, 19), kWhite);
  Draw(png, 4, 0, -1, kBlue);
  EXPECT_EQ(At(10, 16), kGreen);
  canvas->RemoveImageFromPool("PIC.png not in the pool");  // no effect
  canvas->RemoveImageFromPool(upper);                      // the same entry, by case
  Draw(png, 4, 0, kRed, kBlack);
  EXPECT_EQ(At(10, 16), kBlack);
  EXPECT_EQ(At(12, 17), kRed);
  EXPECT_EQ(At(11, 19), kRed);
}

TEST_F(Pictures, CaptureModesRecordMeasureOrPaint) {
  canvas->BufferState("StartCapture");
  EXPECT_EQ(Draw(png, 4), 1);
  EXPECT_EQ(InkCount(), 0);
  // Far outside the view: still recorded.
  double w = 6, h = 4;
  EXPECT_EQ(canvas->dwPicture(500, 500, png, w, h, Variant(4)), 2);
  canvas->Refresh();
  EXPECT_EQ(At(10, 16), kRed);
  EXPECT_EQ(At(15, 19), kGrey);
  canvas->BufferState("STOP");

  canvas->ZoomCaptureExtents(true);
  EXPECT_EQ(Draw(png, 4), 0);
  EXPECT_EQ(canvas->dwPicture(500, 500, png, w, h, Variant(4)), 0);
  canvas->ZoomCaptureExtents(false);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  canvas->GetExtents(x0, y0, x1, y1);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y0, 10);
  EXPECT_EQ(x1, 506);
  EXPECT_EQ(y1, 504);
}

TEST_F(Pictures, AnUnreadableFileFailsOnceThenPaintsNothing) {
  double w = 0, h = 0;
  EXPECT_EQ(ErrorNumber([&] { canvas->dwPicture(10, 10, junk, w, h); }), 481);
  // The entry stays: no second read, no error, a 0 x 0 picture.
  EXPECT_EQ(canvas->dwPicture(10, 10, junk, w, h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  w = 6, h = 4;
  EXPECT_EQ(canvas->dwPicture(10, 10, junk, w, h, Variant(3)), 0);
  EXPECT_EQ(InkCount(), 0);
  // Once removed, the file is read again.
  canvas->RemoveImageFromPool(junk);
  EXPECT_EQ(ErrorNumber([&] { canvas->dwPicture(10, 10, junk, w, h); }), 481);
}

// A picture that failed to load left a 0 x 0 pattern whose tiling step was 0, so the
// fill never ended.
TEST_F(Pictures, FailedPatternPictureSkipsTheFillInsteadOfLoopingForever) {
  std::vector<double> x = {0, 2, 12, 12, 2, 2};
  std::vector<double> y = {0, 2, 2, 8, 8, 2};
  EXPECT_EQ(ErrorNumber([&] { canvas->dwPolyGon(x, y, 5, kRed, junk); }), 481);
  EXPECT_EQ(canvas->dwPolyGon(x, y, 5, kRed, junk), 0);
  EXPECT_EQ(InkCount(), 0);
  // A readable pattern tiles from the polygon's top-left pixel (2, 22).
  EXPECT_EQ(canvas->dwPolyGon(x, y, 5, kRed, png), 0);
  EXPECT_EQ(At(2, 22), kRed);
  EXPECT_EQ(At(5, 22), kRed);
  EXPECT_EQ(At(4, 23), kGrey);
  EXPECT_EQ(At(1, 22), kWhite);
}

// A pattern-filled polygon 2e9 pixels across stepped through every tile of its box.
TEST_F(Pictures, APatternFillFarLargerThanTheRasterTilesOnlyTheRaster) {
  std::vector<double> x = {0, -1e9, 1e9, 1e9, -1e9, -1e9};
  std::vector<double> y = {0, -1e9, -1e9, 1e9, 1e9, -1e9};
  EXPECT_EQ(canvas->dwPolyGon(x, y, 5, kRed, png), 0);
  // Every pixel is painted, by tiles that repeat every 3 x 2 pixels, with all six colours.
  std::vector<std::int32_t> seen;
  for (int py = 0; py < 30; ++py) {
    for (int px = 0; px < 40; ++px) {
      if (px + 3 < 40) {
        ASSERT_EQ(At(px, py), At(px + 3, py)) << px << ", " << py;
      }
      if (py + 2 < 30) {
        ASSERT_EQ(At(px, py), At(px, py + 2)) << px << ", " << py;
      }
      if (std::find(seen.begin(), seen.end(), At(px, py)) == seen.end()) seen.push_back(At(px, py));
    }
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(Pictures, BackgroundPictureIsPaintedByCls) {
  canvas->BackGroundPicture(png);
  EXPECT_EQ(InkCount(), 0);  // nothing until Cls
  canvas->Cls();
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(39, 29), kGrey);
  canvas->BackGroundPicture(png, 1);
  canvas->Cls();
  EXPECT_EQ(At(18, 14), kRed);  // round(20 - 1.5), round(15 - 1)
  EXPECT_EQ(At(17, 14), kWhite);
  EXPECT_EQ(At(20, 15), kGrey);
  canvas->BackGroundPicture(png, 7);  // no such mode: nothing
  canvas->Cls();
  EXPECT_EQ(InkCount(), 0);

  struct Case {
    std::string file;
    int error;
  } cases[] = {{(dir / "none.png").string(), base::kErrFileNotFound}, {junk, 481}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    canvas->BackGroundPicture(png);
    EXPECT_EQ(ErrorNumber([&] { canvas->BackGroundPicture(c.file); }), c.error);
    canvas->Cls();
    EXPECT_EQ(InkCount(), 0);
  }
}

// The host window was not told to repaint after Cls painted the background picture or
// after a picture was painted, so the screen kept showing the old raster.
TEST_F(Pictures, PaintingAPictureAsksTheHostToRepaint) {
  canvas->BackGroundPicture(png);
  int before = box->RefreshCount();
  canvas->Cls();
  EXPECT_GT(box->RefreshCount(), before);
  before = box->RefreshCount();
  EXPECT_EQ(Draw(png, 4), 0);
  EXPECT_GT(box->RefreshCount(), before);
}

TEST_F(Pictures, ReachedByNameWithTheSizeWrittenBack) {
  std::vector<Variant> args = {Variant(10.0), Variant(10.0), Variant(png), Variant(0.0),
                               Variant(0.0)};
  EXPECT_EQ(base::CallByName(*canvas, "DWPICTURE", base::InvokeKind::Method, args), Variant(0));
  EXPECT_NEAR(args[3].ToDouble(), 3, 1e-5);
  EXPECT_NEAR(args[4].ToDouble(), 2, 1e-5);
  EXPECT_EQ(At(10, 18), kRed);  // srNone by default: own size, top-left at (10, 18)
  std::vector<Variant> remove = {Variant(png)};
  base::CallByName(*canvas, "removeimagefrompool", base::InvokeKind::Method, remove);
  std::vector<Variant> background = {Variant(png), Variant(0)};
  base::CallByName(*canvas, "backgroundpicture", base::InvokeKind::Method, background);
  canvas->Cls();
  EXPECT_EQ(At(39, 29), kGrey);
}

}  // namespace pictures_test
}  // namespace mdv::drawing
