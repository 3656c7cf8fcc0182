// Bitmap files: hand-made files of every depth, round trips, and truncated or forged
// input (run under AddressSanitizer in the sanitizer build).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"

namespace mdv::platform::gdi {
namespace {

// Low byte first, as bitmap files store numbers: 0x07E0 becomes E0 07. Bits above the low 16 are
// dropped, which Le32 depends on for its upper half.
std::string Le16(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A file: 14-byte file header, 40-byte info header, `extra` (palette or masks), pixels.
std::string File(int w, int h, int bits, std::uint32_t compression, std::uint32_t colours,
                 const std::string& extra, const std::string& pixels) {
  // The casts keep the two's complement bits, so a height of -2 is written as FE FF FF FF, the
  // mark of a top-down file. Nothing is checked here, which lets the tests forge impossible
  // headers.
  std::string info =
      Le32(40) + Le32(static_cast<std::uint32_t>(w)) + Le32(static_cast<std::uint32_t>(h)) +
      Le16(1) + Le16(static_cast<std::uint32_t>(bits)) + Le32(compression) +
      Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(0) + Le32(colours) + Le32(0);
  // Pixels start right after `extra`: with a 16-byte palette the offset is 14 + 40 + 16 = 70.
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + extra.size());
  return "BM" + Le32(static_cast<std::uint32_t>(offset + pixels.size())) + Le32(0) + Le32(offset) +
         info + extra + pixels;
}

// Taking int lets callers write values above 127, such as 200, in braces without a narrowing
// error.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// B, G, R of pixel (x, y) of a decoded image.
std::vector<int> Px(const BmpImage& img, int x, int y) {
  // Works only for decoded images of 24 or 32 bits, whose row 0 is the top one. Bounds are not
  // checked, so callers must stay inside the image.
  const int bpp = img.bits_per_pixel / 8;
  const std::size_t at = static_cast<std::size_t>(y) * BmpRowBytes(img.width, img.bits_per_pixel) +
                         static_cast<std::size_t>(x) * bpp;
  return {img.pixels[at], img.pixels[at + 1], img.pixels[at + 2]};
}

// The tests pick these files by position, so new ones belong at the end. Every pixel row is padded
// to a multiple of four bytes, and each file ends exactly with its last row, which the truncation
// test relies on.
std::vector<std::string> ValidFiles() {
  // Entries are blue, green, red and a spare byte, so indices 0 to 3 are black, blue, green and
  // red.
  const std::string palette4 = Bytes({0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0});
  return {
      File(3, 2, 8, 0, 4, palette4, Bytes({0, 1, 2, 0, 3, 0, 1, 0})),
      File(10, 1, 1, 0, 2, Bytes({0, 0, 0, 0, 255, 255, 255, 0}), Bytes({0xB0, 0x40, 0, 0})),
      File(3, 1, 4, 0, 4, palette4, Bytes({0x12, 0x30, 0, 0})),
      File(2, 1, 16, 0, 0, "", Bytes({0x00, 0x7C, 0x1F, 0x00})),
      File(2, 1, 16, 3, 0, Le32(0xF800) + Le32(0x07E0) + Le32(0x001F),
           Bytes({0x00, 0xF8, 0xE0, 0x07})),
      File(2, -2, 24, 0, 0, "", Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})),
      File(1, 1, 32, 0, 0, "", Bytes({1, 2, 3, 200})),
  };
}

TEST(GdiBmp, DecodesEveryDepthToTopDownRows) {
  const auto files = ValidFiles();
  const BmpImage p8 = DecodeBmp(files[0]);
  // Paletted images are expanded, so the result has 24 bits whatever the depth of the file.
  ASSERT_EQ(p8.bits_per_pixel, 24);
  ASSERT_EQ(p8.width, 3);
  ASSERT_EQ(p8.height, 2);
  EXPECT_EQ(Px(p8, 0, 0), (std::vector<int>{0, 0, 255}));  // top row: indices 3, 0, 1
  EXPECT_EQ(Px(p8, 1, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Px(p8, 2, 1), (std::vector<int>{0, 255, 0}));  // bottom row: 0, 1, 2

  const BmpImage p1 = DecodeBmp(files[1]);
  // The highest bit is the leftmost pixel: B0 is 10110000, and the next two pixels are the top
  // bits of 40, 0 and 1.
  const int expected_bits[10] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(p1, x, 0)[0], expected_bits[x] ? 255 : 0) << x;

  // The high half of each byte comes first, so 12 30 holds indices 1, 2, 3 and a filler.
  const BmpImage p4 = DecodeBmp(files[2]);
  EXPECT_EQ(Px(p4, 0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Px(p4, 1, 0), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(Px(p4, 2, 0), (std::vector<int>{0, 0, 255}));

  // Without masks, 16 bits split into 5-5-5: 0x7C00 is full red and 0x001F full blue. The five-bit
  // maximum 31 must scale to 255, not to 248.
  const BmpImage p555 = DecodeBmp(files[3]);
  EXPECT_EQ(Px(p555, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Px(p555, 1, 0), (std::vector<int>{255, 0, 0}));
  // Here the masks in the file decide, and they give green six bits: 0x07E0 is 63, which must also
  // reach 255.
  const BmpImage p565 = DecodeBmp(files[4]);
  EXPECT_EQ(Px(p565, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Px(p565, 1, 0), (std::vector<int>{0, 255, 0}));

  // The negative height means that the first stored row is the top one. Each row is six pixel
  // bytes and two of padding, so row 1 starts at 7.
  const BmpImage top_down = DecodeBmp(files[5]);
  EXPECT_EQ(Px(top_down, 0, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Px(top_down, 1, 1), (std::vector<int>{10, 11, 12}));

  const BmpImage p32 = DecodeBmp(files[6]);
  ASSERT_EQ(p32.bits_per_pixel, 32);
  // The fourth byte, 200, is kept as it is.
  EXPECT_EQ(p32.pixels, (std::vector<std::uint8_t>{1, 2, 3, 200}));
}

TEST(GdiBmp, ReadsCoreHeadersAndTreatsIndicesBeyondThePaletteAsBlack) {
  // The older 12-byte header has 16-bit width and height and no compression field, so pixels start
  // at 14 + 12 = 26. One 24-bit pixel is padded to four bytes, 30 in all.
  const std::string core = "BM" + Le32(14 + 12 + 4) + Le32(0) + Le32(26) + Le32(12) + Le16(1) +
                           Le16(1) + Le16(1) + Le16(24) + Bytes({7, 8, 9, 0});
  EXPECT_EQ(Px(DecodeBmp(core), 0, 0), (std::vector<int>{7, 8, 9}));
  // The file declares two colours. Index 1 finds the second, while index 200 has no entry and must
  // give black without failing the whole picture.
  const std::string short_palette =
      File(2, 1, 8, 0, 2, Bytes({10, 10, 10, 0, 20, 20, 20, 0}), Bytes({1, 200, 0, 0}));
  const BmpImage img = DecodeBmp(short_palette);
  EXPECT_EQ(Px(img, 0, 0), (std::vector<int>{20, 20, 20}));
  EXPECT_EQ(Px(img, 1, 0), (std::vector<int>{0, 0, 0}));
}

// Passes only when decoding throws base::Error with number 481 and a description that starts with
// the given prefix; `rfind` at position 0 tests just the start. Any other exception type escapes
// and fails the test.
void ExpectInvalidPicture(const std::string& bytes) {
  try {
    DecodeBmp(bytes);
    ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 481);
    EXPECT_EQ(e.description().rfind("Invalid picture: ", 0), 0u) << e.description();
  }
}

TEST(GdiBmp, EveryTruncatedPrefixIsRefused) {
  for (const std::string& file : ValidFiles()) {
    // Starts with the empty string and stops one byte short of the whole file. Even a missing
    // padding byte in the last row counts as truncation.
    for (std::size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(n);
      ExpectInvalidPicture(file.substr(0, n));
    }
  }
}

TEST(GdiBmp, ForgedHeadersAreRefused) {
  // The 8-bit cases carry a full palette of 256 * 4 = 1024 bytes, so a short palette cannot be
  // what gets them refused. Compression 1 is run-length coding and 3 is bit fields.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a bitmap", "PK" + std::string(60, '\0')},
      {"huge size, few bytes", File(100000, 100000, 24, 0, 0, "", Bytes({1, 2, 3, 4}))},
      {"zero width", File(0, 1, 24, 0, 0, "", Bytes({1, 2, 3, 4}))},
      {"run-length", File(1, 1, 8, 1, 0, std::string(1024, '\0'), Bytes({1, 0, 0, 1}))},
      {"eight-bit bit fields", File(1, 1, 8, 3, 0, std::string(1024, '\0'), Bytes({1, 0, 0, 0}))},
      {"depth 7", File(1, 1, 7, 0, 0, "", Bytes({1, 2, 3, 4}))},
      {"masks missing", File(1, 1, 32, 3, 0, "", "")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExpectInvalidPicture(k.bytes);
  }
  // Bytes 10 and 11 are the low half of the pixel offset. Setting them to FF FF makes it 65535,
  // far past the end of this 70-byte file.
  std::string bad_offset = ValidFiles()[5];
  bad_offset[10] = static_cast<char>(0xFF);
  bad_offset[11] = static_cast<char>(0xFF);
  ExpectInvalidPicture(bad_offset);
}

// A one-bit bitmap of 18000 x 18000 pixels is a 40 MB file but a gigabyte of rows.
TEST(GdiBmp, MorePixelsThanTheLimitAreRefusedBeforeTheRowsAreRead) {
  // 16384 * 16384 is exactly 268435456, so the first case passes the size check and fails later on
  // its missing pixels. One more column trips the limit. The top-down case shows that the height
  // is counted without its sign.
  struct Case {
    int w, h;
    const char* reason;  // the pixel data are left out: within the limit they are missing
  } cases[] = {{16384, 16384, "truncated pixel data"},
               {16385, 16384, "image too large: 16385 x 16384 pixels, at most 268435456"},
               {18000, -18000, "image too large: 18000 x 18000 pixels, at most 268435456"},
               {0x7FFFFFFF, 1, "image too large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    try {
      DecodeBmp(File(c.w, c.h, 1, 0, 2, Bytes({0, 0, 0, 0, 255, 255, 255, 0}), ""));
      ADD_FAILURE() << "decoded";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 481);
      // Looks for the reason inside the text, since the description also carries a prefix and the
      // last case gives only part of its message.
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
    }
  }
}

TEST(GdiBmp, RandomJunkNeverCrashes) {
  // A fixed seed makes the same build repeat the same inputs, so a failing trial can be run again.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto files = ValidFiles();
  for (int trial = 0; trial < 3000; ++trial) {
    std::string s = files[static_cast<std::size_t>(trial) % files.size()];
    const int flips = 1 + trial % 6;
    for (int i = 0; i < flips; ++i) {
      // The position is a byte value modulo the size. The files are all shorter than 256 bytes, so
      // headers, palettes and pixels can all be hit.
      s[static_cast<std::size_t>(byte(rng)) % s.size()] = static_cast<char>(byte(rng));
    }
    try {
      const BmpImage img = DecodeBmp(s);
      // Damaged input may still decode, for example when only a pixel changed. Then the buffer
      // must match the size the image claims; otherwise the sole accepted error is 481.
      EXPECT_EQ(img.pixels.size(),
                static_cast<std::size_t>(BmpRowBytes(img.width, img.bits_per_pixel)) * img.height);
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 481);
    }
  }
}

TEST(GdiBmp, EncodeDecodeRoundTrips) {
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    BmpImage img;
    img.width = 3;  // 9 or 12 bytes of pixels per row
    img.height = 2;
    img.bits_per_pixel = bits;
    img.pixels.assign(static_cast<std::size_t>(BmpRowBytes(3, bits)) * 2, 0);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
      // At 24 bits a row is 9 bytes of pixels and 3 of padding. The padding stays zero so that
      // comparing whole buffers below does not depend on the encoder copying it. At 32 bits the 12
      // bytes are all pixels.
      const bool padding = bits == 24 && i % 12 >= 9;
      // The largest index is 23, giving 162, so no value wraps or repeats and a swapped row or
      // channel would show.
      img.pixels[i] = padding ? 0 : static_cast<std::uint8_t>(i * 7 + 1);
    }
    const std::string file = EncodeBmp(img);
    // 54 is the 14-byte file header plus the 40-byte info header; these depths need no palette.
    EXPECT_EQ(file.size(), 54 + img.pixels.size());
    const BmpImage back = DecodeBmp(file);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.bits_per_pixel, bits);
    EXPECT_EQ(back.pixels, img.pixels);
  }
  BmpImage bad;
  bad.width = 2;
  bad.height = 2;
  // Three bytes cannot hold 2 x 2 pixels, so the encoder must throw.
  bad.pixels.resize(3);
  EXPECT_THROW(EncodeBmp(bad), base::Error);
}

// Gives each test its own folder under the system's temporary directory and removes it with its
// contents afterwards, also when an assertion has failed.
class GdiBmpFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("mdv_gdi_bmp_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Only joins the name to the folder and creates nothing, so a path inside a missing subfolder
  // stays missing.
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(GdiBmpFiles, SavedBitmapsLoadBackPixelForPixel) {
  for (int bits : {32, 24, 1}) {
    SCOPED_TRACE(bits);
    const HDC dc = CreateCompatibleDC(0);
    HBITMAP bmp;
    if (bits == 1) {
      bmp = CreateBitmap(5, 3, 1, 1, nullptr);
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader.biWidth = 5;
      bi.bmiHeader.biHeight = 3;
      bi.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
      bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, nullptr);
    }
    const HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < 3; ++y) {
      // A checkerboard of black and position-dependent colours, so a flipped, shifted or mirrored
      // picture would not match.
      for (int x = 0; x < 5; ++x) SetPixel(dc, x, y, (x + y) % 2 ? RGB(x * 40, y * 80, 255) : 0);
    }
    const std::string path = Path("picture.bmp");
    // The bitmap is saved while still selected into `dc`.
    SaveBitmapFile(path, bmp);
    const HBITMAP loaded = LoadBitmapFile(path);
    const HDC ldc = CreateCompatibleDC(0);
    const HGDIOBJ lold = SelectObject(ldc, loaded);
    // Compared with what the first DC reads back, not with the colours passed to SetPixel, because
    // a one-bit bitmap cannot hold those.
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(GetPixel(ldc, x, y), GetPixel(dc, x, y)) << x << "," << y;
    }
    BITMAP bm;
    GetObject(loaded, sizeof bm, &bm);
    // The depth is not always kept: a one-bit bitmap loads as 24 bits, as the decoder expands it.
    EXPECT_EQ(bm.bmBitsPixel, bits == 32 ? 32 : 24);
    SelectObject(ldc, lold);
    SelectObject(dc, old);
    DeleteDC(ldc);
    DeleteDC(dc);
    DeleteObject(loaded);
    DeleteObject(bmp);
  }
}

TEST_F(GdiBmpFiles, FailuresReportTheirErrorsAndKeepTheOldFile) {
  try {
    LoadBitmapFile(Path("missing.bmp"));
    ADD_FAILURE();
  } catch (const base::Error& e) {
    // A missing file has its own number, distinct from the 481 of a file that exists but cannot be
    // decoded.
    EXPECT_EQ(e.number(), 53);
  }
  const std::string path = Path("keep.bmp");
  { std::ofstream(path, std::ios::binary) << "old"; }
  try {
    // The handle names no bitmap, so the save must fail without touching what is already at
    // `path`.
    SaveBitmapFile(path, 0xBADu);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 5);
  }
  // Read back in binary to prove that the failed save neither emptied nor replaced the file.
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old");
  const HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
  // With a valid bitmap the failure can only come from the folder that does not exist.
  EXPECT_THROW(SaveBitmapFile(Path("no/such/folder/x.bmp"), bmp), base::Error);
  DeleteObject(bmp);
  { std::ofstream(Path("junk.bmp"), std::ios::binary) << "BMjunk"; }
  // The right signature followed by too few bytes for a header must surface through the file
  // loader as the decoder's own error.
  try {
    LoadBitmapFile(Path("junk.bmp"));
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 481);
  }
}

}  // namespace
}  // namespace mdv::platform::gdi
