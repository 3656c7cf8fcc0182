// The back buffer: its raster (depth, row order, release), the device context it draws
// on, clearing and copying out, knots, pens and brushes, and saving to a bitmap file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace surface_test {

namespace gdi = platform::gdi;

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kGrey = 0x808080;

// A device of the given depth to make buffers for.
struct Device {
  explicit Device(int bits_per_pixel = 32) {
    gdi::DeviceInfo info;
    info.bits_per_pixel = bits_per_pixel;
    dc = gdi::CreateDeviceDC(info);
  }
  ~Device() { gdi::DeleteDC(dc); }
  gdi::HDC dc = 0;
};

// Every test starts and ends with the shared canvas state at its defaults.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { CanvasShared() = CanvasSharedState{}; }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }
};

int BitsPerPixel(gdi::HBITMAP bitmap) {
  gdi::BITMAP bm;
  // A handle that GetObject does not recognise gives 0, which matches no expected depth, instead
  // of reading an unfilled structure.
  return gdi::GetObject(bitmap, sizeof bm, &bm) != 0 ? bm.bmBitsPixel : 0;
}

// One row of the buffer: 'b' white, 'i' black, 'g' grey, '?' anything else.
std::string Row(const SURFACE& s, int y, int x0, int x1) {
  std::string out;
  for (int x = x0; x <= x1; ++x) {
    const gdi::COLORREF c = gdi::GetPixel(s.hDC(), x, y);
    out += c == kWhite ? 'b' : c == kBlack ? 'i' : c == kGrey ? 'g' : '?';
  }
  return out;
}

TEST_F(SurfaceTest, RasterTakesTheTargetsDepthAndStoresRowsBottomUp) {
  struct Case {
    int device_bits;
    // A 24-bit or 32-bit target passes its depth on, and the lower depths get a 32-bit buffer.
    // Pixels therefore start with blue, green and red bytes in each case, and the byte checks
    // below hold for both sizes.
    int buffer_bits;
  } cases[] = {{32, 32}, {24, 24}, {16, 32}, {8, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_bits);
    Device device(c.device_bits);
    SURFACE s;
    s.Init(device.dc, 4, 3);
    EXPECT_EQ(BitsPerPixel(s.hBmp()), c.buffer_bits);
    EXPECT_EQ(s.Width(), 4);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_EQ(s.ScaleWidth(), 4);
    EXPECT_EQ(s.ScaleHeight(), 3);
    // The bottom row of the picture is the first row in memory.
    gdi::SetPixel(s.hDC(), 0, 2, static_cast<gdi::COLORREF>(kRed));
    // Pixel (0, 2) is the leftmost of the bottom row, so it sits at offset 0. Red is its third
    // byte, after blue and green.
    const auto* bits = static_cast<const std::uint8_t*>(s.hBITS());
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[2], 255);
  }
}

// Deleting the DIB while it is still selected, which GDI refuses, would make
// every resize leak the old raster.
TEST_F(SurfaceTest, ReInitAndDestructionReleaseTheRaster) {
  Device device;
  // The handles are kept outside the inner block so that they can still be queried after the
  // surface is destroyed. GetObjectType returns 0 for a handle that no longer names an object.
  gdi::HBITMAP first = 0, second = 0;
  gdi::HDC first_dc = 0;
  {
    SURFACE s;
    s.Init(device.dc, 8, 8);
    first = s.hBmp();
    first_dc = s.hDC();
    s.BackColor(kRed);
    s.DrawWidth(3);
    s.Init(device.dc, 16, 4);
    second = s.hBmp();
    EXPECT_EQ(gdi::GetObjectType(first), 0);
    EXPECT_EQ(gdi::GetObjectType(first_dc), 0);
    EXPECT_NE(gdi::GetObjectType(second), 0);
    EXPECT_EQ(s.BackColor(), kRed);  // state survives a new raster
    EXPECT_EQ(s.DrawWidth(), 3);
  }
  EXPECT_EQ(gdi::GetObjectType(second), 0);
}

TEST_F(SurfaceTest, TargetWithoutBlockTransfersIsReportedAndStillGetsABuffer) {
  platform::ScriptedHost host;
  // The scripted host records the message box as a call, so the test can count and read it without
  // a window opening.
  platform::ScopedHost scope(host);
  SURFACE s;
  s.Init(0, 10, 10);  // no device behind it: no capabilities at all
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_NE(host.calls("MessageBox")[0].args[0].find("Errore di periferica"), std::string::npos);
  EXPECT_NE(s.hBmp(), 0u);
  EXPECT_EQ(BitsPerPixel(s.hBmp()), 32);

  Device device;
  s.Init(device.dc, 10, 10);
  // The count is still 1: a target with the needed capabilities adds no second message.
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
}

TEST_F(SurfaceTest, EmptySizesLeaveABufferThatDrawsNothing) {
  Device device;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-4, -4}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SURFACE s;
    s.Init(device.dc, w, h);
    EXPECT_EQ(s.hBmp(), 0u);
    EXPECT_EQ(s.Width(), w);
    EXPECT_EQ(s.Height(), h);
    s.Cls();
    s.mFillRect(0, 0, 5, 5, kRed);
    CanvasShared().gKnotStyle = cwHEavy;
    s.DrawKnot(2, 2);
    s.Apply(device.dc);
    // The knot is recorded even though there is no raster to draw its marker on, so the list
    // depends on the call and the style, not on the buffer's size.
    EXPECT_EQ(s.nKnots, 1);
  }
}

TEST_F(SurfaceTest, ClsFillsWithBackColorAndApplyCopiesTheWholeBuffer) {
  Device device;
  SURFACE s;
  s.Init(device.dc, 6, 3);
  s.BackColor(kGrey);
  s.Cls();
  s.mFillRect(1, 1, 3, 2, kWhite);  // right and bottom edges excluded
  EXPECT_EQ(Row(s, 0, 0, 5), "gggggg");
  EXPECT_EQ(Row(s, 1, 0, 5), "gbbggg");

  // The target is larger than the 6 x 3 source and starts black. Columns 6 and 7 and row 3 must
  // stay black, which shows that the copy uses the source's size and does not stretch.
  SURFACE target;
  target.Init(device.dc, 8, 4);
  target.BackColor(kBlack);
  target.Cls();
  s.Apply(target.hDC());
  EXPECT_EQ(Row(target, 1, 0, 7), "gbbgggii");
  EXPECT_EQ(Row(target, 3, 0, 7), "iiiiiiii");
}

TEST_F(SurfaceTest, DrawsOnThePrinterThenTheMetafileThenItsOwnRaster) {
  Device device;
  SURFACE s, alt, printer;
  s.Init(device.dc, 4, 4);
  alt.Init(device.dc, 4, 4);
  printer.Init(device.dc, 4, 4);
  const gdi::HDC own = s.hDC();

  s.AltDC = alt.hDC();
  s.UseAltDC = true;
  EXPECT_EQ(s.hDC(), alt.hDC());
  alt.BackColor(kRed);
  alt.Cls();
  SURFACE target;
  target.Init(device.dc, 4, 4);
  s.Apply(target.hDC());  // copies what the metafile context holds
  EXPECT_EQ(gdi::GetPixel(target.hDC(), 3, 3), static_cast<gdi::COLORREF>(kRed));

  CanvasShared().gPrinterDC = printer.hDC();
  CanvasShared().gPrinterOn = true;
  // UseAltDC is still on here, so this checks precedence: the printer's context wins over the
  // alternative one. Both flags must be off before the surface returns to its own raster.
  EXPECT_EQ(s.hDC(), printer.hDC());
  CanvasShared().gPrinterOn = false;
  s.UseAltDC = false;
  EXPECT_EQ(s.hDC(), own);
}

TEST_F(SurfaceTest, ForeColorIsBlackWhilePrintingMonochrome) {
  SURFACE s;
  CanvasShared().gPrintMonoChrome = true;
  s.ForeColor(kRed);
  EXPECT_EQ(s.ForeColor(), 0);
  CanvasShared().gPrintMonoChrome = false;
  // The colour is set again after the flag is cleared, so the test does not depend on whether the
  // red given while printing in monochrome was remembered.
  s.ForeColor(kRed);
  EXPECT_EQ(s.ForeColor(), kRed);
}

TEST_F(SurfaceTest, PenInvertsAForeColorEqualToTheBackColorButTheBrushDoesNot) {
  Device device;
  SURFACE s;
  s.Init(device.dc, 10, 3);
  s.BackColor(kWhite);
  s.Cls();
  s.ForeColor(kWhite);
  s.DrawStyle(gdi::PS_DASH);
  s.DrawWidth(1);
  s.SetPen(s.hDC());
  gdi::LOGPEN pen;
  ASSERT_NE(gdi::GetObject(gdi::GetCurrentObject(s.hDC(), gdi::OBJ_PEN), sizeof pen, &pen), 0);
  EXPECT_EQ(pen.lopnStyle, static_cast<std::uint32_t>(gdi::PS_DASH));
  EXPECT_EQ(pen.lopnColor, static_cast<gdi::COLORREF>(kBlack));
  gdi::MoveToEx(s.hDC(), 0, 1, nullptr);
  gdi::LineTo(s.hDC(), 10, 1);
  // The ten pixels fall within the first dash, so the row is unbroken although the pen is dashed.
  EXPECT_EQ(Row(s, 1, 0, 9), "iiiiiiiiii");

  s.SetBrush(s.hDC());
  gdi::LOGBRUSH brush;
  ASSERT_NE(gdi::GetObject(gdi::GetCurrentObject(s.hDC(), gdi::OBJ_BRUSH), sizeof brush, &brush),
            0);
  EXPECT_EQ(brush.lbColor, static_cast<gdi::COLORREF>(kWhite));
}

TEST_F(SurfaceTest, KnotsAreSquaresInTheBackColorAndItsInverse) {
  // Around x = 50 the heavy marker fills columns 46..53 in the inverse colour inside a border at
  // 45 and 54. The light one fills 48..51 inside a border at 47 and 52. The row above outer_y must
  // still be grey, which fixes the top edge.
  struct Case {
    cwKnotStyleConstants style;
    const char* centre_row;  // row 50, x = 43..56
    const char* outer_row;   // the top row of the outer square
    int outer_y;
  } cases[] = {
      {cwHEavy, "ggbiiiiiiiibgg", "ggbbbbbbbbbbgg", 45},
      {cwLight, "ggggbiiiibgggg", "ggggbbbbbbgggg", 47},
  };
  Device device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SURFACE s;
    s.Init(device.dc, 60, 60);
    s.mFillRect(0, 0, 60, 60, kGrey);
    s.BackColor(kWhite);
    CanvasShared().gKnotStyle = c.style;
    s.DrawKnot(50, 50);
    EXPECT_EQ(Row(s, 50, 43, 56), c.centre_row);
    EXPECT_EQ(Row(s, c.outer_y, 43, 56), c.outer_row);
    EXPECT_EQ(Row(s, c.outer_y - 1, 43, 56), "gggggggggggggg");
    ASSERT_EQ(s.nKnots, 1);
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    s.GetKnot(1, x1, y1, x2, y2);  // the hit square does not depend on the style
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{46, 46, 54, 54}));
  }
}

TEST_F(SurfaceTest, KnotListGrowsUntilClsAndSkipKnotsRecordsNothing) {
  Device device;
  SURFACE s;
  s.Init(device.dc, 20, 20);
  CanvasShared().gKnotStyle = cwLight;
  s.DrawKnot(5, 5);
  s.DrawKnot(10, 12);
  s.SkipKnots = true;
  s.DrawKnot(15, 15);
  s.SkipKnots = false;
  EXPECT_EQ(s.nKnots, 2);
  std::int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  s.GetKnot(2, x1, y1, x2, y2);
  EXPECT_EQ(x1, 6);
  EXPECT_EQ(y2, 16);
  // Valid indices run from 1 to nKnots. For any of these three the four outputs must stay as they
  // were, so 7 + 7 + 7 + 7 = 28.
  for (std::int32_t i : {0, 3, -1}) {
    SCOPED_TRACE(i);
    std::int32_t a = 7, b = 7, c = 7, d = 7;
    s.GetKnot(i, a, b, c, d);
    EXPECT_EQ(a + b + c + d, 28);
  }
  s.Cls();
  EXPECT_EQ(s.nKnots, 0);
  std::int32_t a = 7, b = 7, c = 7, d = 7;
  s.GetKnot(1, a, b, c, d);
  EXPECT_EQ(a, 7);
  // A count set from outside beyond the list does not read past it.
  s.nKnots = 5;
  s.GetKnot(3, a, b, c, d);
  EXPECT_EQ(a, 7);
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on platforms where text mode would translate line
  // endings and damage the bitmap.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SurfaceTest, SaveToDiskWritesTheBufferAtItsOwnOrAGivenSize) {
  Device device;
  SURFACE s;
  s.Init(device.dc, 4, 2);
  s.mFillRect(0, 0, 2, 2, kRed);
  s.mFillRect(2, 0, 4, 2, kBlue);
  const std::filesystem::path dir = ::testing::TempDir();

  const std::string own = (dir / "surface_own.bmp").string();
  s.SaveToDisk(own, 0, 0);
  const gdi::BmpImage full = gdi::DecodeBmp(ReadFile(own));
  ASSERT_EQ(full.width, 4);
  ASSERT_EQ(full.height, 2);
  // Bitmap rows are padded to a multiple of four bytes, so the second row's offset comes from
  // BmpRowBytes, not from width times pixel size.
  const int row = gdi::BmpRowBytes(4, full.bits_per_pixel);
  const int bpp = full.bits_per_pixel / 8;
  EXPECT_EQ(full.pixels[2], 255);                     // (0, 0) red: B G R
  EXPECT_EQ(full.pixels[row + 3 * bpp + 0], 255);     // (3, 1) blue
  EXPECT_EQ(full.pixels[row + 3 * bpp + 2], 0);

  const std::string half = (dir / "surface_half.bmp").string();
  // Halving 4 x 2 to 2 x 1 leaves one pixel for each coloured half: red at offset 0, and blue at
  // offset bpp, whose first byte is the blue one.
  s.SaveToDisk(half, 2, 1);
  const gdi::BmpImage small = gdi::DecodeBmp(ReadFile(half));
  EXPECT_EQ(small.width, 2);
  EXPECT_EQ(small.height, 1);
  EXPECT_EQ(small.pixels[2], 255);
  EXPECT_EQ(small.pixels[bpp], 255);

  EXPECT_THROW(s.SaveToDisk((dir / "no_such_folder" / "x.bmp").string(), 0, 0), base::Error);
  // A surface without Init has no bitmap. Saving it must raise an invalid call, even though the
  // folder exists and the file could be written.
  SURFACE never_sized;
  try {
    never_sized.SaveToDisk((dir / "empty.bmp").string(), 0, 0);
    FAIL() << "nothing to save";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrInvalidCall);
  }
}

}  // namespace surface_test
}  // namespace mdv::drawing
