// Gradient triangles of the back buffer and the painting of a prepared textured
// triangle.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/shaded_triangles.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {
namespace shaded_triangles_test {

namespace gdi = platform::gdi;

constexpr std::int32_t kWhite = 0xFFFFFF;

struct Buffer {
  Buffer() {
    CanvasShared() = CanvasSharedState{};
    dc = gdi::CreateDeviceDC(gdi::DeviceInfo{});
    s.Init(dc, 32, 32);
    s.BackColor(kWhite);
    s.Cls();
    s.DrawWidth(1);
  }
  ~Buffer() { gdi::DeleteDC(dc); }
  std::int32_t Pixel(int x, int y) const {
    return static_cast<std::int32_t>(gdi::GetPixel(s.hDC(), x, y));
  }
  int CountOf(std::int32_t c) const {
    int n = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) n += Pixel(x, y) == c;
    }
    return n;
  }
  gdi::HDC dc = 0;
  SURFACE s;
};

TEST(GradientTriangle, EqualCornersFillFlatAndTheListEmpties) {
  Buffer b;
  b.s.xAddVert(2, 2);
  b.s.xAddVert(20, 2);
  b.s.xAddVert(2, 20);
  b.s.xAddVert(30, 30);  // beyond the third: ignored and removed with the rest
  b.s.xGradientTriangle(0x336699, 0x336699, 0x336699);
  EXPECT_EQ(b.Pixel(5, 5), 0x336699);
  EXPECT_EQ(b.Pixel(2, 2), 0x336699);
  EXPECT_EQ(b.Pixel(25, 25), kWhite);
  // The list is empty again: a new triangle needs three new corners.
  b.s.xAddVert(0, 0);
  b.s.xAddVert(1, 0);
  try {
    b.s.xGradientTriangle(0, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrSubscript);
  }
  // The failed call kept the two corners.
  b.s.xAddVert(0, 10);
  EXPECT_NO_THROW(b.s.xGradientTriangle(0, 0, 0));
  EXPECT_EQ(b.Pixel(0, 1), 0);
}

TEST(GradientTriangle, ChannelsInterpolateBetweenCornersAndKeepThemExactly) {
  Buffer b;
  b.s.xAddVert(0, 0);
  b.s.xAddVert(30, 0);
  b.s.xAddVert(0, 30);
  b.s.xGradientTriangle(0x0000FF, 0x00FF00, 0xFF0000);
  EXPECT_EQ(b.Pixel(0, 0), 0x0000FF);  // a corner pixel gets its corner colour
  // Half way along the top edge: red and green each about half of 0xFF00 / 256.
  const std::int32_t mid = b.Pixel(15, 0);
  EXPECT_NEAR(mid & 0xFF, 127, 1);
  EXPECT_NEAR((mid >> 8) & 0xFF, 127, 1);
  EXPECT_EQ((mid >> 16) & 0xFF, 0);
}

// A mapper whose box holds fixed colours; 1 marks uncovered pixels.
struct FakeMapper : TriangleTexture {
  void AddTriVertex(std::int32_t, std::int32_t, std::int32_t, float, float) override {}
  void BrightnessLevel(float) override {}
  bool SetupTriangle() override { return ok; }
  std::int32_t MinX() const override { return 10; }
  std::int32_t MinY() const override { return 5; }
  std::int32_t DestWidth() const override { return 2; }
  std::int32_t DestHeight() const override { return 1; }
  std::int32_t GetPixel(std::int32_t x, std::int32_t y) const override {
    return box[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  }
  bool ok = true;
  std::vector<std::vector<std::int32_t>> box = {{0x112233, kWhite, 1}, {1, 0x445566, 1}};
};

TEST(ApplyTexture, PaintsCoveredPixelsAndKeepsBackgroundTexelsVisible) {
  Buffer b;
  b.s.ForeColor(0x777777);
  FakeMapper m;
  m.ok = false;
  ApplyTexture(b.s, m);
  EXPECT_EQ(b.CountOf(kWhite), 32 * 32);
  EXPECT_EQ(b.s.ForeColor(), 0x777777);  // nothing painted: unchanged

  m.ok = true;
  ApplyTexture(b.s, m);
  EXPECT_EQ(b.Pixel(10, 5), 0x112233);
  EXPECT_EQ(b.Pixel(11, 5), 1);  // a texel in the background colour becomes colour 1
  EXPECT_EQ(b.Pixel(12, 5), kWhite);
  EXPECT_EQ(b.Pixel(10, 6), kWhite);
  EXPECT_EQ(b.Pixel(11, 6), 0x445566);
  EXPECT_EQ(b.CountOf(kWhite), 32 * 32 - 3);
  EXPECT_EQ(b.s.ForeColor(), 0x445566);  // the last painted texel (columns outer)
}

}  // namespace shaded_triangles_test
}  // namespace mdv::drawing
