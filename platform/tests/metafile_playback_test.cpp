// Block transfers, gradient triangles and clip regions in metafiles: a scene drawn
// straight onto a bitmap and the same scene recorded, then played back onto another,
// must give the same pixels, in both layouts; libwmf's converter (Debian's
// libwmf-bin), when installed, must read the plain one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/atomic_file.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile.h"
#include "platform/tests/gdi_test_canvas.h"

namespace mdv::platform {
namespace {

namespace fs = std::filesystem;
using gdi::RGB;
using gdi_test = gdi::gdi_test::Canvas;

constexpr int kW = 120;
constexpr int kH = 90;

// The pictures the scene copies from: an 8 x 6 colour picture and an 8 x 8 checker
// board on a monochrome bitmap.
struct Sources {
  gdi_test colour{8, 6, 24, gdi::gdi_test::Rows::kBottomUp};
  gdi_test mono{8, 8, 1, gdi::gdi_test::Rows::kTopDown, std::nullopt};
  Sources() {
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        gdi::SetPixel(colour.dc, x, y, RGB(30 * x, 40 * y, 200 - 20 * x));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        gdi::SetPixel(mono.dc, x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
  }
};

void DrawScene(gdi::HDC dc, const Sources& s) {
  // Pictures: copied, enlarged and mirrored, shrunk, half outside their source.
  gdi::BitBlt(dc, 4, 4, 8, 6, s.colour.dc, 0, 0, gdi::SRCCOPY);
  gdi::StretchBlt(dc, 40, 4, -16, 12, s.colour.dc, 0, 0, 8, 6, gdi::SRCCOPY);
  gdi::StretchBlt(dc, 44, 4, 4, 3, s.colour.dc, 0, 0, 8, 6, gdi::SRCCOPY);
  gdi::BitBlt(dc, 52, 4, 10, 10, s.colour.dc, 4, 2, gdi::SRCCOPY);
  gdi::StretchBlt(dc, 64, 4, 12, 9, s.colour.dc, 7, 5, -8, -6, gdi::SRCINVERT);
  // A monochrome source takes the destination's text and background colours.
  gdi::SetTextColor(dc, RGB(0, 160, 0));
  gdi::SetBkColor(dc, RGB(250, 230, 0));
  gdi::BitBlt(dc, 80, 4, 8, 8, s.mono.dc, 0, 0, gdi::SRCCOPY);
  gdi::StretchBlt(dc, 90, 4, 16, 16, s.mono.dc, 0, 0, 8, 8, gdi::SRCCOPY);
  // A pattern blit in the selected brush, no source.
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(RGB(200, 0, 120));
  const gdi::HGDIOBJ old_brush = gdi::SelectObject(dc, brush);
  gdi::BitBlt(dc, 4, 24, 10, 6, 0, 0, 0, gdi::PATCOPY);
  gdi::StretchBlt(dc, 30, 30, -10, -6, 0, 0, 0, 0, 0, gdi::PATINVERT);
  // Gradient triangles, one overlapping the other.
  gdi::TRIVERTEX v[4] = {{4, 40, 0xFF00, 0, 0, 0},
                         {60, 44, 0, 0xFF00, 0, 0},
                         {20, 86, 0, 0, 0xFF00, 0},
                         {70, 80, 0x8000, 0x8000, 0x8000, 0}};
  gdi::GRADIENT_TRIANGLE t[2] = {{0, 1, 2}, {1, 3, 2}};
  gdi::GradientFill(dc, v, 4, t, 2, gdi::GRADIENT_FILL_TRIANGLE);
  // Clip regions: a triangle, narrowed by a rectangle, then none again.
  const gdi::POINT tri[3] = {{70, 30}, {118, 40}, {90, 88}};
  const gdi::HRGN region = gdi::CreatePolygonRgn(tri, 3, gdi::ALTERNATE);
  gdi::SelectClipRgn(dc, region);
  gdi::DeleteObject(region);
  gdi::Rectangle(dc, 60, 25, 119, 89);
  gdi::StretchBlt(dc, 72, 40, 40, 30, s.colour.dc, 0, 0, 8, 6, gdi::SRCCOPY);
  gdi::IntersectClipRect(dc, 80, 50, 110, 80);
  const gdi::RECT fill{60, 60, 119, 89};
  gdi::FillRect(dc, &fill, static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::BLACK_BRUSH)));
  gdi::SelectClipRgn(dc, 0);
  gdi::MoveToEx(dc, 0, 89, nullptr);
  gdi::LineTo(dc, 119, 20);
  gdi::SelectObject(dc, old_brush);
  gdi::DeleteObject(brush);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MetafilePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_playback_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // How many pixels differ between the scene drawn straight and `bytes` played back.
  int Differences(const std::string& bytes) {
    Sources s;
    gdi_test direct(kW, kH), played(kW, kH);
    DrawScene(direct.dc, s);
    EXPECT_TRUE(PlayMetafile(played.dc, bytes));
    // The scene covers much of the bitmap, so an empty playback cannot pass.
    int ink = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ink += gdi::GetPixel(direct.dc, x, y) != RGB(255, 255, 255);
    EXPECT_GT(ink, kW * kH / 4);
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        n += gdi::GetPixel(direct.dc, x, y) != gdi::GetPixel(played.dc, x, y);
    return n;
  }
  std::string Record(bool enhanced, const char* name) {
    Sources s;
    const std::string path = Path(name);
    const gdi::HDC dc = enhanced ? CreateEnhMetaFile(0, path, nullptr, "") : CreateMetaFile(path);
    EXPECT_NE(dc, 0u);
    DrawScene(dc, s);
    if (enhanced) {
      DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    } else {
      DeleteMetaFile(CloseMetaFile(dc));
    }
    return path;
  }

  fs::path dir_;
};

TEST_F(MetafilePlaybackTest, TransfersGradientsAndClipsPlayBackPixelForPixel) {
  struct Case {
    const char* name;
    bool enhanced;
    bool placeable;
  };
  const Case cases[] = {
      {"plain.wmf", false, false}, {"placeable.wmf", false, true}, {"enhanced.emf", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Record(c.enhanced, c.name);
    if (c.placeable) WritePlaceableHeader(path, {0, 0, kW, kH});
    EXPECT_EQ(Differences(ReadAll(path)), 0);
  }
}

TEST_F(MetafilePlaybackTest, BadBytesDrawNothing) {
  const std::string good = ReadAll(Record(false, "good.wmf"));
  const std::string enhanced = ReadAll(Record(true, "good.emf"));
  for (const std::string& bytes :
       {std::string(), std::string("junk"), good.substr(0, good.size() / 2),
        enhanced.substr(0, enhanced.size() - 30)}) {
    gdi_test canvas(20, 20);
    EXPECT_FALSE(PlayMetafile(canvas.dc, bytes));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(gdi::GetPixel(canvas.dc, x, y), RGB(255, 255, 255));
  }
}

// Every cut of a recorded file and files with bytes spoilt here and there play without
// reading outside them (run under the sanitizers) and never draw from a cut file.
TEST_F(MetafilePlaybackTest, CutAndSpoiltFilesAreSafe) {
  for (const bool enhanced : {false, true}) {
    const std::string bytes = ReadAll(Record(enhanced, enhanced ? "cut.emf" : "cut.wmf"));
    gdi_test canvas(kW, kH);
    for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
      EXPECT_FALSE(PlayMetafile(canvas.dc, bytes.substr(0, n))) << n;
    }
    std::uint32_t seed = 12345;
    for (int k = 0; k < 200; ++k) {
      std::string spoilt = bytes;
      for (int j = 0; j < 8; ++j) {
        seed = seed * 1103515245u + 12345u;
        spoilt[(seed >> 8) % spoilt.size()] = static_cast<char>(seed >> 24);
      }
      PlayMetafile(canvas.dc, spoilt);
    }
  }
}

// An independent reader: libwmf's converter turns the plain metafile into SVG with the
// pictures as images.
TEST_F(MetafilePlaybackTest, LibwmfReadsThePictures) {
  if (std::system("command -v wmf2svg >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
  }
  const std::string path = Record(false, "scene.wmf");
  WritePlaceableHeader(path, {0, 0, kW, kH});
  const std::string svg = Path("scene.svg");
  const std::string command = "wmf2svg --inline -o " + svg + " " + path + " > " +
                              Path("wmf2svg.log") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(Path("wmf2svg.log"));
  const std::string text = ReadAll(svg);
  std::size_t images = 0;
  for (std::size_t at = text.find("<image"); at != std::string::npos;
       at = text.find("<image", at + 1)) {
    ++images;
  }
  // Seven transfers with a source, then a row of pixels per line of the gradients
  // (rows 40 to 85).
  EXPECT_GE(images, 7u + 40u) << text.substr(0, 400);
  EXPECT_NE(text.find("<rect"), std::string::npos);
  EXPECT_NE(text.find("<line"), std::string::npos);
}

}  // namespace
}  // namespace mdv::platform
