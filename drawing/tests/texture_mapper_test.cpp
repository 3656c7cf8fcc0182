// The affine texture mapper: which box pixels a triangle covers, which texel each one
// samples (wrapping, rounding), the brightness shift, the box bounds, and the painting
// of the box by the back buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/cdib.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "drawing/canvas/texture_mapper.h"
#include "platform/gdi/gdi.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace texture_mapper_test {

namespace gdi = platform::gdi;

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

// A texture of w x h whose texel at array (r, c) is red c, green r, blue 7 (array
// columns count from the image's right edge).
std::unique_ptr<CDIB> CodedTexture(std::int32_t w, std::int32_t h) {
  auto image = std::make_unique<CDIB>();
  image->Create(w, h);
  PixelArray bits;
  std::int32_t gw = 0, gh = 0;
  image->GetBits(bits, gw, gh);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      bits(r, c, 2) = static_cast<std::uint8_t>(c);
      bits(r, c, 1) = static_cast<std::uint8_t>(r);
      bits(r, c, 0) = 7;
    }
  }
  image->SetBits(bits, gw, gh);
  return image;
}

std::int32_t Texel(int r, int c) { return c + r * 256 + 7 * 65536; }

// The box as text: '#' covered, '.' not, one line per row.
std::string Coverage(const clsTexture& t) {
  std::string s;
  for (int y = 0; y <= t.DestHeight(); ++y) {
    for (int x = 0; x <= t.DestWidth(); ++x) s += t.GetPixel(x, y) == 1 ? '.' : '#';
    s += '\n';
  }
  return s;
}

class TextureMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = CodedTexture(64, 4);
    tex.InitFromDIB(*image);
  }
  void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, float u, float v) {
    tex.AddTriVertex(0, x0, y0, u, v);
    tex.AddTriVertex(1, x1, y1, u, v);
    tex.AddTriVertex(2, x2, y2, u, v);
  }
  std::unique_ptr<CDIB> image;
  clsTexture tex;
};

TEST_F(TextureMapperTest, LoadsTheImageWithABlackBorder) {
  EXPECT_EQ(tex.TexWidth(), 64);
  EXPECT_EQ(tex.TexHeight(), 4);
  // u = 64 / 64 rounds onto the extra black column.
  Triangle(0, 0, 4, 0, 0, 4, 1.0f, 0.25f);
  ASSERT_TRUE(tex.SetupTriangle());
  EXPECT_EQ(tex.GetPixel(0, 0), 0);
}

TEST_F(TextureMapperTest, FlatTopTriangleCoversRowsAboveTheBottomVertex) {
  Triangle(0, 0, 4, 0, 0, 4, 0.5f, 0.5f);
  ASSERT_TRUE(tex.SetupTriangle());
  EXPECT_EQ(tex.DestWidth(), 4);
  EXPECT_EQ(tex.DestHeight(), 4);
  EXPECT_EQ(Coverage(tex),
            "####.\n"
            "###..\n"
            "##...\n"
            "#....\n"
            ".....\n");
  // The same triangle from another starting corner covers the same pixels.
  Triangle(0, 4, 0, 0, 4, 0, 0.5f, 0.5f);
  ASSERT_TRUE(tex.SetupTriangle());
  EXPECT_EQ(Coverage(tex),
            "####.\n"
            "###..\n"
            "##...\n"
            "#....\n"
            ".....\n");
}

TEST_F(TextureMapperTest, DegenerateTrianglesDrawNothing) {
  // No texture coordinates at all: false, and the box fields hold the new box.
  Triangle(0, 0, 4, 0, 0, 4, 0, 0);
  EXPECT_FALSE(tex.SetupTriangle());
  // All three corners on one row: a box one row high with nothing covered.
  Triangle(1, 3, 9, 3, 5, 3, 0.5f, 0.5f);
  ASSERT_TRUE(tex.SetupTriangle());
  EXPECT_EQ(tex.DestHeight(), 0);
  EXPECT_EQ(Coverage(tex), ".........\n");
}

TEST_F(TextureMapperTest, CoordinatesRepeatAndRoundHalfToEven) {
  struct Case {
    float u, v;
    int row, column;
  } cases[] = {
      {1.25f, 0.5f, 2, 16},    // 80 wraps to 16
      {-0.25f, 0.5f, 2, 48},   // -16 wraps to 48
      {0.5f, -0.75f, 1, 32},   // -3 wraps to 1
      {0.5f, 2.0f, 4, 32},     // 8 steps back to 4: the black extra row
      {40.5f / 64, 0.125f, 0, 40},  // 40.5 rounds to 40, 0.5 to 0
      {41.5f / 64, 0.375f, 2, 42},  // 41.5 rounds to 42, 1.5 to 2
      {1e30f, 0.5f, 2, 0},     // far out: wraps without spinning
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
    Triangle(0, 0, 4, 0, 0, 4, c.u, c.v);
    ASSERT_TRUE(tex.SetupTriangle());
    const std::int32_t expected = c.row == 4 ? 0 : Texel(c.row, c.column);
    if (c.u == 1e30f) {
      EXPECT_NE(tex.GetPixel(0, 0), 1);
    } else {
      EXPECT_EQ(tex.GetPixel(0, 0), expected);
      EXPECT_EQ(tex.GetPixel(2, 1), expected);
    }
  }
}

TEST_F(TextureMapperTest, UAdvancesAlongTheSpan) {
  // u runs 0..1 over 8 columns: 64 texels / 8 pixels = one step of 8 per column.
  tex.AddTriVertex(0, 0, 0, 0.0f, 0.5f);
  tex.AddTriVertex(1, 8, 0, 1.0f, 0.5f);
  tex.AddTriVertex(2, 0, 8, 0.0f, 0.5f);
  ASSERT_TRUE(tex.SetupTriangle());
  for (int x = 0; x < 8; ++x) EXPECT_EQ(tex.GetPixel(x, 0), Texel(2, 8 * x)) << x;
}

TEST_F(TextureMapperTest, BoxStartsFrom32000AndOverflowsBeyond32767) {
  Triangle(32010, 32020, 32014, 32020, 32010, 32024, 0.5f, 0.5f);
  ASSERT_TRUE(tex.SetupTriangle());
  EXPECT_EQ(tex.MinX(), 32000);
  EXPECT_EQ(tex.MinY(), 32000);
  EXPECT_EQ(tex.MaxX(), 32014);
  EXPECT_EQ(tex.MaxY(), 32024);
  EXPECT_EQ(tex.DestWidth(), 14);
  EXPECT_EQ(tex.GetPixel(10, 20), Texel(2, 32));
  EXPECT_EQ(tex.GetPixel(9, 20), 1);
  Triangle(0, 0, 40000, 0, 0, 4, 0.5f, 0.5f);
  EXPECT_EQ(ErrorNumber([&] { tex.SetupTriangle(); }), base::kErrOverflow);
  EXPECT_EQ(tex.MaxX(), 40000);  // the box was set before the overflow
}

TEST_F(TextureMapperTest, BadIndicesAreSubscriptErrors) {
  EXPECT_EQ(ErrorNumber([&] { tex.AddTriVertex(3, 0, 0, 0, 0); }), base::kErrSubscript);
  EXPECT_EQ(ErrorNumber([&] { tex.AddTriVertex(-1, 0, 0, 0, 0); }), base::kErrSubscript);
  Triangle(0, 0, 4, 0, 0, 4, 0.5f, 0.5f);
  tex.SetupTriangle();
  EXPECT_EQ(ErrorNumber([&] { tex.GetPixel(5, 0); }), base::kErrSubscript);
}

TEST(TextureMapper, AnUnloadedMapperCoversNothing) {
  clsTexture tex;
  tex.AddTriVertex(0, 0, 0, 0.5f, 0.5f);
  tex.AddTriVertex(1, 4, 0, 0.5f, 0.5f);
  tex.AddTriVertex(2, 0, 4, 0.5f, 0.5f);
  // u x 0 is 0 everywhere: no texture coordinates.
  EXPECT_FALSE(tex.SetupTriangle());
  CDIB empty;  // never created: 0 x 0
  tex.InitFromDIB(empty);
  EXPECT_EQ(tex.TexWidth(), 0);
  EXPECT_FALSE(tex.SetupTriangle());
}

TEST(TextureMapper, BrightnessShiftsCoveredComponents) {
  struct Case {
    float level;
    int in, out;
  } cases[] = {
      {100, 177, 1}, {100, 100, 0},  {100, 255, 79}, {10, 200, 254}, {10, 210, 255},
      {31.25f, 77, 77}, {10, 1, 1},  // 1 marks an uncovered component: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + ": " + std::to_string(c.in));
    PixelArray bits;
    bits.Resize(1, 1);
    bits.Fill(static_cast<std::uint8_t>(c.in));
    clsTexture::Brightness(1, 1, bits, c.level);
    EXPECT_EQ(bits(0, 0, 0), c.out);
    EXPECT_EQ(bits(0, 0, 2), c.out);
    EXPECT_EQ(bits(1, 1, 0), c.in);  // the last row and column are not visited
  }
  PixelArray bits;
  bits.Resize(1, 1);
  bits.Fill(200);
  EXPECT_EQ(ErrorNumber([&] { clsTexture::Brightness(1, 1, bits, 1e6f); }), base::kErrOverflow);
}

TEST_F(TextureMapperTest, BrightnessLevelAppliesToTheBox) {
  Triangle(0, 0, 4, 0, 0, 4, 10.0f / 64, 0.75f);
  tex.BrightnessLevel(100);
  ASSERT_TRUE(tex.SetupTriangle());
  // Texel red 10, green 3, blue 7 all drop to 0; uncovered pixels stay uncovered.
  EXPECT_EQ(tex.GetPixel(0, 0), 0);
  EXPECT_EQ(tex.GetPixel(4, 4), 1);
}

TEST(TextureMapper, BackBufferPaintsTheCoveredPixels) {
  CanvasShared() = CanvasSharedState{};
  const gdi::HDC dc = gdi::CreateDeviceDC(gdi::DeviceInfo{});
  {
    SURFACE s;
    s.Init(dc, 16, 16);
    s.BackColor(0xFFFFFF);
    s.Cls();
    s.DrawWidth(1);
    auto image = CodedTexture(8, 8);
    clsTexture& tex = image->Texture();
    tex.InitFromDIB(*image);
    tex.AddTriVertex(0, 2, 3, 0.5f, 0.5f);
    tex.AddTriVertex(1, 6, 3, 0.5f, 0.5f);
    tex.AddTriVertex(2, 2, 7, 0.5f, 0.5f);
    s.xApplyTexture(tex);
    const auto at = [&](int x, int y) { return static_cast<std::int32_t>(gdi::GetPixel(s.hDC(), x, y)); };
    EXPECT_EQ(at(2, 3), Texel(4, 4));
    EXPECT_EQ(at(5, 3), Texel(4, 4));
    EXPECT_EQ(at(6, 3), 0xFFFFFF);
    EXPECT_EQ(at(2, 7), 0xFFFFFF);
  }
  gdi::DeleteDC(dc);
}

TEST(TextureMapper, PictureMakesItsOwnTexture) {
  auto picture = LoadPicture(std::string(MDV_TEST_DATA) + "/img_3x2.png");
  std::shared_ptr<TriangleTexture> texture = picture->MakeTexture();
  EXPECT_EQ(picture->Handle(), static_cast<std::int32_t>(picture->BitmapHandle()));
  texture->AddTriVertex(0, 0, 0, 0.01f, 0.01f);
  texture->AddTriVertex(1, 4, 0, 0.01f, 0.01f);
  texture->AddTriVertex(2, 0, 4, 0.01f, 0.01f);
  ASSERT_TRUE(texture->SetupTriangle());
  // Array (0, 0) is the image's top-right pixel: blue.
  EXPECT_EQ(texture->GetPixel(0, 0), 0xFF0000);
  // The empty picture cannot become a texture.
  auto empty = LoadPicture("");
  EXPECT_EQ(ErrorNumber([&] { empty->MakeTexture(); }), -1);
}

}  // namespace texture_mapper_test
}  // namespace mdv::drawing
