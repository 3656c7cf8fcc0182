// The library's 24-bit image: layout of the pixel memory, the pixel array, copies out
// of and into device contexts, two-tone recolouring and the picture loader.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/error.h"
#include "drawing/canvas/cdib.h"
#include "drawing/canvas/picture_file.h"
#include "platform/gdi/gdi.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace cdib_test {

namespace gdi = platform::gdi;

const std::string kData = MDV_TEST_DATA;

constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr std::int32_t kWhite = 0xFFFFFF, kBlack = 0, kGrey = 0x808080;

base::Error CaughtError(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e;
  }
  return base::Error(0, "no error");
}

// A 24-bit raster with its own DC, filled with `fill`.
struct Raster {
  Raster(int w, int h, std::int32_t fill) : width(w), height(h) {
    dc = gdi::CreateCompatibleDC(0);
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits);
    old = gdi::SelectObject(dc, bitmap);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) gdi::SetPixelV(dc, x, y, static_cast<gdi::COLORREF>(fill));
    }
  }
  ~Raster() {
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
  }
  std::int32_t At(int x, int y) const { return static_cast<std::int32_t>(gdi::GetPixel(dc, x, y)); }
  // Columns of row y that differ from `fill`.
  int Painted(int y, std::int32_t fill) const {
    int n = 0;
    for (int x = 0; x < width; ++x) n += At(x, y) != fill;
    return n;
  }
  int width, height;
  gdi::HDC dc = 0;
  gdi::HBITMAP bitmap = 0;
  gdi::HGDIOBJ old = 0;
};

// The fixture picture: top row red, green, blue; bottom row white, black, grey.
std::shared_ptr<CDIB> FixtureImage() {
  auto image = std::make_shared<CDIB>();
  image->Clone(LoadPicture(kData + "/img_3x2.png"), true);
  return image;
}

std::int32_t ArrayColour(const PixelArray& a, int r, int c) {
  return a(r, c, 2) | (a(r, c, 1) << 8) | (a(r, c, 0) << 16);
}

TEST(CDIB, RowLengthAndSizeFollowTheDibLayout) {
  struct Case {
    std::int32_t w, h, row, size;
  } cases[] = {{3, 2, 12, 24}, {4, 2, 12, 24}, {5, 1, 16, 16}, {1, 3, 4, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CDIB image;
    EXPECT_TRUE(image.Create(c.w, c.h));
    std::span<std::uint8_t> view;
    EXPECT_EQ(image.MapArray(view), c.row);
    EXPECT_EQ(static_cast<std::int32_t>(view.size()), c.size);
    for (std::uint8_t b : view) ASSERT_EQ(b, 0);  // a new image is black
    image.UnMapArray(view);
    EXPECT_TRUE(view.empty());
    EXPECT_EQ(image.Width(), c.w);
    EXPECT_EQ(image.Height(), c.h);
  }
}

TEST(CDIB, GetBitsStartsAtTheTopRightPixelWhateverThePadding) {
  for (std::int32_t w = 1; w <= 5; ++w) {
    SCOPED_TRACE(w);
    CDIB image;
    image.Create(w, 2);
    std::span<std::uint8_t> view;
    const std::int32_t row = image.MapArray(view);
    // Memory: bottom row first. Mark the top-right pixel (last pixel of the last row)
    // and the bottom-left one (first byte of memory).
    std::uint8_t* top_right = view.data() + row + (w - 1) * 3;
    top_right[0] = 1, top_right[1] = 2, top_right[2] = 3;
    view[0] = 9;
    PixelArray bits;
    std::int32_t gw = 0, gh = 0;
    EXPECT_EQ(image.GetBits(bits, gw, gh), 0);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, 2);
    EXPECT_EQ(bits(0, 0, 0), 1);
    EXPECT_EQ(bits(0, 0, 2), 3);
    EXPECT_EQ(bits(1, w - 1, 0), 9);
    // The extra row and column exist and are black.
    ASSERT_EQ(bits.UpperRow(), 2);
    ASSERT_EQ(bits.UpperColumn(), w);
    for (int c = 0; c <= w; ++c) EXPECT_EQ(ArrayColour(bits, 2, c), 0);
    for (int r = 0; r <= 2; ++r) EXPECT_EQ(ArrayColour(bits, r, w), 0);
    // SetBits is the inverse: every byte back where it came from, padding untouched.
    bits(0, 0, 1) = 77;
    image.SetBits(bits, gw, gh);
    EXPECT_EQ(top_right[1], 77);
    PixelArray again;
    image.GetBits(again, gw, gh);
    EXPECT_EQ(again(0, 0, 1), 77);
    EXPECT_EQ(again(1, w - 1, 0), 9);
  }
}

TEST(CDIB, CreateFailuresCarryTheirNumbers) {
  CDIB image;
  base::Error e = CaughtError([&] { image.Create(0, 0); });
  EXPECT_EQ(e.number(), -1);
  EXPECT_EQ(e.description(), "DIB failed to create");
  EXPECT_FALSE(image.HasPixels());
  image.Cls();  // nothing to clear: no effect, no fault
  PixelArray bits;
  std::int32_t w = 1, h = 1;
  image.GetBits(bits, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // Sizes whose byte count leaves 32 bits are refused before anything is released.
  ASSERT_TRUE(image.Create(2, 2));
  EXPECT_EQ(CaughtError([&] { image.Create(0x7FFFFFFF, 1); }).number(), base::kErrOverflow);
  EXPECT_EQ(CaughtError([&] { image.Create(40000, 40000); }).number(), base::kErrOverflow);
  EXPECT_TRUE(image.HasPixels());
  EXPECT_EQ(CaughtError([&] { image.Create(-3, 4); }).number(), -1);
}

TEST(CDIB, CloneCopiesThePictureAndKeepsIt) {
  auto picture = LoadPicture(kData + "/img_3x2.png");
  CDIB image;
  image.Clone(picture, true);
  EXPECT_EQ(image.Picture(), picture);
  Raster out(3, 2, kBlack);
  image.PaintTo(out.dc, 0, 0);
  const std::int32_t expected[2][3] = {{kRed, kGreen, kBlue}, {kWhite, kBlack, kGrey}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.At(x, y), expected[y][x]) << x << "," << y;
  }
  // Without createFirst the picture is stretched to the image's own size.
  CDIB big;
  big.Create(6, 4);
  big.Clone(picture, false);
  Raster out2(6, 4, kBlack);
  big.PaintTo(out2.dc, 0, 0);
  EXPECT_EQ(out2.At(5, 0), kBlue);
  EXPECT_EQ(out2.At(4, 1), kBlue);
  EXPECT_EQ(out2.At(1, 3), kWhite);
}

TEST(CDIB, CloneFailures) {
  auto picture = LoadPicture(kData + "/img_3x2.png");
  CDIB image;
  base::Error e = CaughtError([&] { image.Clone(picture, false); });
  EXPECT_EQ(e.number(), -1);
  EXPECT_EQ(e.description(), "DIB has to be created first");
  EXPECT_EQ(image.Picture(), picture);  // kept although the copy failed
  // The empty picture reads as 0 x 0.
  auto empty = LoadPicture("");
  EXPECT_EQ(empty->Handle(), 0);
  e = CaughtError([&] { image.Clone(empty, true); });
  EXPECT_EQ(e.description(), "DIB failed to create");
  e = CaughtError([&] { image.Clone(nullptr, true); });
  EXPECT_EQ(e.number(), -1);
}

TEST(CDIB, StretchToRoundsTheSizeHalfToEven) {
  struct Case {
    float width;
    int painted;
  } cases[] = {{10.5f, 10}, {11.5f, 12}, {3.0f, 3}, {0.4f, 0}};
  auto image = FixtureImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Raster out(20, 4, 0x123456);
    image->StretchTo(out.dc, 0, 0, c.width, 2, 0, 0);
    EXPECT_EQ(out.Painted(0, 0x123456), c.painted);
  }
  // A source size picks the top-left part of the image.
  Raster out(4, 4, 0x123456);
  image->StretchTo(out.dc, 0, 0, 4, 4, 1, 1);
  EXPECT_EQ(out.At(3, 3), kRed);
}

TEST(CDIB, DrawTransparentLeavesOutTheMaskColour) {
  auto image = FixtureImage();
  Raster background(3, 2, 0x123456);
  Raster dest(3, 2, 0);
  image->DrawTransparent(dest.dc, background.dc, 0, 0, kBlack);
  EXPECT_EQ(dest.At(1, 1), 0x123456);  // black showed the background
  EXPECT_EQ(dest.At(0, 0), kRed);
  // A mask colour that does not occur copies the image unchanged.
  Raster dest2(3, 2, 0);
  image->DrawTransparent(dest2.dc, background.dc, 0, 0, 0x010203);
  EXPECT_EQ(dest2.At(1, 1), kBlack);
  EXPECT_EQ(dest2.At(2, 1), kGrey);
}

TEST(CDIB, ChangeColorsSplitsAtGrey128) {
  constexpr std::int32_t kLight = 0x00AA00, kDark = 0x0000AA;
  // Pixels in screen order: red, green, blue / white, black, grey (grey is exactly 128).
  struct Case {
    std::int32_t light, dark;
    std::int32_t expected[6];
  } cases[] = {
      {kLight, kDark, {kDark, kLight, kDark, kLight, kDark, kDark}},
      {-1, kDark, {kDark, kGreen, kDark, kWhite, kDark, kDark}},
      {kLight, -1, {kRed, kLight, kBlue, kLight, kBlack, kGrey}},
      {-1, -1, {kRed, kGreen, kBlue, kWhite, kBlack, kGrey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.light) + " / " + std::to_string(c.dark));
    auto image = FixtureImage();
    image->ChangeColors(c.light, c.dark);
    Raster out(3, 2, 0x123456);
    image->PaintTo(out.dc, 0, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.At(i % 3, i / 3), c.expected[i]) << i;
  }
  EXPECT_EQ(CDIB::GetGray(128, 128, 128), 128);
  EXPECT_EQ(CDIB::GetGray(255, 255, 255), 255);
  EXPECT_EQ(CDIB::GetGray(0, 255, 0), 150);  // 149.685
}

TEST(PictureFile, ReadsPngBmpAndJpeg) {
  struct Case {
    const char* file;
    int w, h;
    std::int32_t top_left;
    int tolerance;
  } cases[] = {{"img_3x2.png", 3, 2, kRed, 0},
               {"img_3x2.bmp", 3, 2, kRed, 0},
               {"img_8x8.jpg", 8, 8, 0x5028C8, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CDIB image;
    image.Clone(LoadPicture(kData + "/" + c.file), true);
    EXPECT_EQ(image.Width(), c.w);
    EXPECT_EQ(image.Height(), c.h);
    Raster out(c.w, c.h, 0);
    image.PaintTo(out.dc, 0, 0);
    const std::int32_t got = out.At(0, 0);
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR((got >> shift) & 0xFF, (c.top_left >> shift) & 0xFF, c.tolerance);
    }
  }
}

TEST(PictureFile, BadFilesGiveClearErrors) {
  EXPECT_EQ(CaughtError([] { LoadPicture(kData + "/no_such_picture.png"); }).number(),
            base::kErrFileNotFound);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mdv_cdib_test_bad_pictures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string junk = (dir / "junk.png").string();
  base::WriteFileAtomic(junk, "this is not a picture at all");
  EXPECT_EQ(CaughtError([&] { LoadPicture(junk); }).number(), 481);
  // Every truncated prefix of every fixture fails cleanly, except a PNG cut inside its
  // closing 12-byte chunk: the image itself is whole by then.
  struct Fixture {
    const char* name;
    std::size_t complete_tail;
  } fixtures[] = {{"img_3x2.png", 12}, {"img_3x2.bmp", 0}, {"img_8x8.jpg", 0}};
  for (const Fixture& f : fixtures) {
    const std::string bytes = base::ReadFileBytes(kData + "/" + f.name);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(n));
      const int number =
          CaughtError([&] { DecodePicture(std::string_view(bytes).substr(0, n)); }).number();
      EXPECT_EQ(number, n + f.complete_tail >= bytes.size() ? 0 : 481);
    }
  }
  std::filesystem::remove_all(dir);
}

// Big-endian 32-bit value at `at`.
void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The fixture with its header claiming w x h pixels; the pixel data stay those of the
// small image.
std::string ClaimSize(const std::string& name, std::uint32_t w, std::uint32_t h) {
  std::string bytes = base::ReadFileBytes(kData + "/" + name);
  if (name.ends_with(".png")) {
    PutBe32(bytes, 16, w);  // IHDR data, after its length and type
    PutBe32(bytes, 20, h);
    PutBe32(bytes, 29, Crc32(std::string_view(bytes).substr(12, 17)));
  } else if (name.ends_with(".jpg")) {
    const std::size_t sof = bytes.find("\xFF\xC0");
    bytes[sof + 5] = static_cast<char>(h >> 8);
    bytes[sof + 6] = static_cast<char>(h);
    bytes[sof + 7] = static_cast<char>(w >> 8);
    bytes[sof + 8] = static_cast<char>(w);
  } else {
    for (int i = 0; i < 4; ++i) {
      bytes[18 + static_cast<std::size_t>(i)] = static_cast<char>(w >> (8 * i));
      bytes[22 + static_cast<std::size_t>(i)] = static_cast<char>(h >> (8 * i));
    }
  }
  return bytes;
}

// A PNG of 26000 x 26000 pixels in 82 KB took 4 GB and 15 s to load.
TEST(PictureFile, APictureClaimingTooManyPixelsIsRefusedFromItsHeader) {
  struct Case {
    const char* file;
    std::uint32_t w, h;
  } cases[] = {{"img_3x2.png", 26000, 26000}, {"img_3x2.png", 16385, 16384},
               {"img_3x2.png", 65536, 4097},  {"img_8x8.jpg", 26000, 26000},
               {"img_8x8.jpg", 65500, 4099},  {"img_3x2.bmp", 26000, 26000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string bytes = ClaimSize(c.file, c.w, c.h);
    const base::Error e = CaughtError([&] { DecodePicture(bytes); });
    EXPECT_EQ(e.number(), 481);
    EXPECT_NE(e.description().find("image too large: " + std::to_string(c.w) + " x " +
                                   std::to_string(c.h) + " pixels, at most 268435456"),
              std::string::npos)
        << e.description();
  }
}

// A PNG of 16384 x 16384 pixels (within the pixel limit) in 261 KB took 1.5 GB and 12 s:
// the decoded rows are held to 256 MB, checked from the header.
TEST(PictureFile, APictureBeyondTheDecodedBudgetIsRefusedFromItsHeader) {
  struct Case {
    const char* file;
    std::uint32_t w, h;
  } cases[] = {{"img_3x2.png", 16384, 16384}, {"img_3x2.png", 10000, 9000},
               {"img_3x2.png", 4000, 23000},  {"img_8x8.jpg", 16384, 16384},
               {"img_8x8.jpg", 9500, 9500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.w) + " x " + std::to_string(c.h));
    const base::Error e = CaughtError([&] { DecodePicture(ClaimSize(c.file, c.w, c.h)); });
    EXPECT_EQ(e.number(), 481);
    EXPECT_NE(e.description().find("image too large: " + std::to_string(c.w) + " x " +
                                   std::to_string(c.h) + " pixels, at most 268435456 pixels and 256 MB decoded"),
              std::string::npos)
        << e.description();
  }
}

}  // namespace cdib_test
}  // namespace mdv::drawing
