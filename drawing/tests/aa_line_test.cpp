// Anti-aliased lines of the back buffer: the weights of single pixels worked out by hand,
// the end pixels of axis-parallel lines, clipping far outside the buffer, and the fast
// line (blended straight into the DIB memory) against a plain per-pixel walk kept here,
// one GDI read and write per pixel, pixel for pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {
namespace {

namespace gdi = platform::gdi;

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;

struct Device {
  explicit Device(int bits_per_pixel = 32) {
    gdi::DeviceInfo info;
    info.bits_per_pixel = bits_per_pixel;
    dc = gdi::CreateDeviceDC(info);
  }
  ~Device() { gdi::DeleteDC(dc); }
  gdi::HDC dc = 0;
};

// A memory DC holding a DIB of its own, for the reference walk and the redirected target.
struct Raster {
  Raster(int width, int height, int bits = 32) {
    dc = gdi::CreateCompatibleDC(0);
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
    void* bits_out = nullptr;
    bitmap = gdi::CreateDIBSection(dc, &info, gdi::DIB_RGB_COLORS, &bits_out);
    initial = gdi::SelectObject(dc, bitmap);
  }
  ~Raster() {
    gdi::SelectObject(dc, initial);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
  }
  gdi::HDC dc = 0;
  gdi::HBITMAP bitmap = 0;
  gdi::HGDIOBJ initial = 0;
};

class AaLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasShared() = CanvasSharedState{};
    CanvasShared().gAntialiasing = true;
  }
  void TearDown() override { CanvasShared() = CanvasSharedState{}; }

  // A cleared buffer with a black line colour on white.
  void MakeBuffer(SURFACE& s, int width, int height) {
    s.Init(device_.dc, width, height);
    s.BackColor(kWhite);
    s.ForeColor(kBlack);
    s.Cls();
  }

  Device device_;
};

// ---- The plain walk -------------------------------------------------------------------

// The line walked step by step: each slope case written out, every pixel
// read and written through GDI. Coverages and area indices outside their tables are
// counted and held to the tables' ends.
class ReferenceLine {
 public:
  ReferenceLine(gdi::HDC dc, std::int32_t color) : dc_(dc) {
    line_r_ = color & 0xFF;
    line_g_ = (color >> 8) & 0xFF;
    line_b_ = (color >> 16) & 0xFF;
    gamma_[0] = 0.0f;
    for (int i = 1; i <= 254; ++i) gamma_[i] = static_cast<float>(std::pow(i / 255.0, 0.5));
    gamma_[255] = 1.0f;
    area_[0] = 0.0f;
    for (int i = 1; i <= 127; ++i) area_[i] = static_cast<float>(std::pow(i / 128.0, 2) / 2);
    area_[128] = 0.5f;
  }

  int out_of_range = 0;

  void Draw(float x1, float y1, float x2, float y2) {
    float xa, ya, xb, yb;
    if (x1 < x2) {
      xa = x1, ya = y1, xb = x2, yb = y2;
    } else {
      xa = x2, ya = y2, xb = x1, yb = y1;
    }
    float m = 0, w = 0;
    const bool axis = xa == xb || ya == yb;
    if (!axis) {
      m = (yb - ya) / (xb - xa);
      w = -1 / m;
    }
    const float m2 = m * m;
    const float c = static_cast<float>(1 / std::sqrt(static_cast<double>(1 + m2)));
    const float k = 1 - ((c - std::fabs(m)) + m2 * c);
    const float wk = std::fabs(w) * k;
    const float h = c / 2;
    const float hm = m * h;
    const float P1x = xa - h - hm, P1y = ya + h - hm;
    const float P2x = xb + h - hm, P2y = yb + h + hm;
    const float P3x = xb + h + hm, P3y = yb - h + hm;
    const float P4x = xa - h + hm, P4y = ya - h - hm;
    const float cI = static_cast<float>(255 * (1 - 0.5 * k * wk));
    const double dm = m, dw = w;

    if (ya == yb) {
      const double j = Rnd(P1y);
      const float a = static_cast<float>((P1y - j) + 0.5);
      for (double X = Rnd(P1x) + 1.5; X <= Rnd(P2x) - 0.5; X += 1) {
        Blend(Int(X), j, G(a));
        Blend(Int(X), j - 1, 1 - G(a));
      }
      return;
    }
    if (xa == xb) {
      const double j = Rnd(P1x);
      const float a = static_cast<float>((P1x - j) + 0.5);
      const double s = yb > ya ? 1 : -1;
      const double to = Rnd(P2y) + 1.5;
      for (double Y = Rnd(P1y) - 0.5; s > 0 ? Y <= to : Y >= to; Y += s) {
        Blend(j, Int(Y), G(a));
        Blend(j - 1, Int(Y), 1 - G(a));
      }
      return;
    }

    if (m > 0 && m <= 1) {
      {  // E1 along P1-P2
        double e = P1y + dm * (Rnd(P1x) + 1.5 - P1x);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = u - k, M = u - m;
        float V = t - m / 2;
        for (double X = Rnd(P1x) + 1.5; X <= Rnd(P2x) - 1.5; X += 1) {
          if (e > K) {
            Full(Int(X + 1), i, cI);
          } else {
            const float a = e > M ? 1 + w * A((u - e) * 128) : static_cast<float>(e - V);
            Blend(Int(X + 1), i, G(a));
          }
          if (e > M) i += 1, u += 1, K += 1, M += 1, V += 1;
          e += m;
        }
      }
      {  // E2 along P3-P4
        double e = P3y - dm * (P3x - Rnd(P3x) + 1.5);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = t + k, M = t + m;
        float V = u + m / 2;
        for (double X = Rnd(P3x) - 1.5; X >= Rnd(P4x) + 1.5; X -= 1) {
          if (e > K) {
            const float a = e > M ? static_cast<float>(V - e) : 1 + w * A((e - t) * 128);
            Blend(Int(X), i, G(a));
          }
          if (e < M) i -= 1, t -= 1, K -= 1, M -= 1, V -= 1;
          e -= m;
        }
      }
      {  // C1 along P4-P3
        double e = P3x + dw * (P3y - Rnd(P3y) + 0.5);
        for (double Y = Rnd(P3y) - 0.5; Y >= Rnd(P4y) + 1.5; Y -= 1) {
          const double j = Rnd(e);
          Blend(j, Int(Y), G(m * A((e - j + 0.5) * 128)));
          e += w;
        }
      }
      {  // C2 along P1-P2
        double e = P1x - dw * (Rnd(P1y) + 0.5 - P1y);
        for (double Y = Rnd(P1y) + 0.5; Y <= Rnd(P2y) - 0.5; Y += 1) {
          const double j = Rnd(e);
          Blend(j, Int(Y + 1), G(m * A((j + 0.5 - e) * 128)));
          e -= w;
        }
      }
    } else if (m > 1) {
      {  // E1 along P4-P3
        double e = P4x - dw * (Rnd(P4y) + 1.5 - P4y);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = u - wk, M = u + w;
        float V = t + w / 2;
        for (double Y = Rnd(P4y) + 1.5; Y <= Rnd(P3y) - 0.5; Y += 1) {
          if (e > K) {
            Full(i, Int(Y + 1), cI);
          } else {
            const float a = e > M ? 1 - m * A((u - e) * 128) : static_cast<float>(e - V);
            Blend(i, Int(Y + 1), G(a));
          }
          if (e > M) i += 1, u += 1, K += 1, M += 1, V += 1;
          e -= w;
        }
      }
      {  // E2 along P2-P1
        double e = P2x + dw * (P2y - Rnd(P2y) + 0.5);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = t + wk, M = t - w;
        float V = u - w / 2;
        for (double Y = Rnd(P2y) - 0.5; Y >= Rnd(P1y) + 1.5; Y -= 1) {
          if (e > K) {
            const float a = e >= M ? static_cast<float>(V - e) : 1 - m * A((e - t) * 128);
            Blend(i, Int(Y), G(a));
          }
          if (e < M) i -= 1, t -= 1, K -= 1, M -= 1, V -= 1;
          e += w;
        }
      }
      {  // C1 along P4-P3
        double e = P4y + dm * (Rnd(P4x) + 0.5 - P4x);
        for (double X = Rnd(P4x) + 0.5; X <= Rnd(P3x) - 1.5; X += 1) {
          const double j = Rnd(e);
          Blend(Int(X + 1), j, G(-w * A((j + 0.5 - e) * 128)));
          e += m;
        }
      }
      {  // C2 along P1-P2
        double e = P1y + dm * (Rnd(P1x) + 1.5 - P1x);
        for (double X = Rnd(P1x) + 1.5; X <= Rnd(P2x) - 0.5; X += 1) {
          const double j = Rnd(e);
          Blend(Int(X), j, G(-w * A((e - j + 0.5) * 128)));
          e += m;
        }
      }
    } else if (m > -1) {
      {  // E1 along P4-P3
        double e = P4y + dm * (Rnd(P4x) + 1.5 - P4x);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = t + k, M = t - m;
        float V = u - m / 2;
        for (double X = Rnd(P4x) + 1.5; X <= Rnd(P3x) - 1.5; X += 1) {
          if (e < K) {
            Full(Int(X + 1), i, cI);
          } else {
            const float a = e < M ? 1 - w * A((e - t) * 128) : static_cast<float>(V - e);
            Blend(Int(X + 1), i, G(a));
          }
          if (e < M) i -= 1, t -= 1, K -= 1, M -= 1, V -= 1;
          e += m;
        }
      }
      {  // E2 along P2-P1
        double e = P2y - dm * (P2x - Rnd(P2x) + 1.5);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = u - k, M = u + m;
        float V = t + m / 2;
        for (double X = Rnd(P2x) - 1.5; X >= Rnd(P1x) + 1.5; X -= 1) {
          if (e < K) {
            const float a = e >= M ? 1 - w * A((u - e) * 128) : static_cast<float>(e - V);
            Blend(Int(X), i, G(a));
          }
          if (e > M) i += 1, u += 1, K += 1, M += 1, V += 1;
          e -= m;
        }
      }
      {  // C1 along P1-P2
        double e = P1x + dw * (P1y - Rnd(P1y) + 1.5);
        for (double Y = Rnd(P1y) - 1.5; Y >= Rnd(P2y) + 0.5; Y -= 1) {
          const double j = Rnd(e);
          Blend(j, Int(Y + 1), G(-m * A((e - j + 0.5) * 128)));
          e += w;
        }
      }
      {  // C2 along P4-P3
        double e = P3x - dw * (Rnd(P3y) + 1.5 - P3y);
        for (double Y = Rnd(P3y) + 1.5; Y <= Rnd(P4y) - 0.5; Y += 1) {
          const double j = Rnd(e);
          Blend(j, Int(Y), G(-m * A((j + 0.5 - e) * 128)));
          e -= w;
        }
      }
    } else {
      {  // E1 along P1-P2
        double e = P1x + dw * (P1y - Rnd(P1y) + 1.5);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = u - wk, M = u - w;
        float V = t - w / 2;
        for (double Y = Rnd(P1y) - 1.5; Y >= Rnd(P2y) + 1.5; Y -= 1) {
          if (e > K) {
            Full(i, Int(Y), cI);
          } else {
            const float a = e > M ? 1 + m * A((u - e) * 128) : static_cast<float>(e - V);
            Blend(i, Int(Y), G(a));
          }
          if (e > M) i += 1, u += 1, K += 1, M += 1, V += 1;
          e += w;
        }
      }
      {  // E2 along P3-P4
        double e = P3x - dw * (Rnd(P3y) + 1.5 - P3y);
        double i = Rnd(e);
        float t = static_cast<float>(i - 0.5), u = t + 1;
        double K = t + wk, M = t + w;
        float V = u + w / 2;
        for (double Y = Rnd(P3y) + 1.5; Y <= Rnd(P4y) - 1.5; Y += 1) {
          if (e > K) {
            const float a = e >= M ? static_cast<float>(V - e) : 1 + m * A((e - t) * 128);
            Blend(i, Int(Y + 1), G(a));
          }
          if (e < M) i -= 1, t -= 1, K -= 1, M -= 1, V -= 1;
          e -= w;
        }
      }
      {  // C1 along P1-P2
        double e = P2y - dm * (P2x - Rnd(P2x) + 2.5);
        for (double X = Rnd(P2x) - 2.5; X >= Rnd(P1x) + 0.5; X -= 1) {
          const double j = Rnd(e);
          Blend(Int(X + 1), j, G(w * A((e - j + 0.5) * 128)));
          e -= m;
        }
      }
      {  // C2 along P4-P3
        double e = P4y + dm * (Rnd(P4x) + 1.5 - P4x);
        for (double X = Rnd(P4x) + 1.5; X <= Rnd(P3x) - 0.5; X += 1) {
          const double j = Rnd(e);
          Blend(Int(X), j, G(w * A((j + 0.5 - e) * 128)));
          e += m;
        }
      }
    }
  }

 private:
  static double Rnd(double v) { return std::nearbyint(v); }
  static double Int(double v) { return std::floor(v); }

  // G(idx(a)).
  float G(float a) {
    const float scaled = 255 * a;
    long i = std::lrint(scaled);
    if (i < 0 || i > 255) {
      ++out_of_range;
      i = i < 0 ? 0 : 255;
    }
    return gamma_[i];
  }
  // A(Int(v)).
  float A(double v) {
    double j = Int(v);
    if (j < 0 || j > 128) {
      ++out_of_range;
      j = j < 0 ? 0 : 128;
    }
    return area_[static_cast<int>(j)];
  }
  void Full(double col, double row, float ci) {
    long n = std::lrint(ci);
    if (n < 0 || n > 255) {
      ++out_of_range;
      n = n < 0 ? 0 : 255;
    }
    Blend(col, row, gamma_[n]);
  }
  // BlendPixel.
  void Blend(double px, double py, float f) {
    if (px < -32768 || px > 32767 || py < -32768 || py > 32767) {
      ++out_of_range;
      return;
    }
    const double c = static_cast<std::int32_t>(
        gdi::GetPixel(dc_, static_cast<int>(px), static_cast<int>(py)));
    double b = std::floor(c / 65536);
    double g = std::floor((c - b * 65536) / 256);
    double r = c - b * 65536 - g * 256;
    r = std::fmin(std::fmax(r, 0), 255);
    g = std::fmin(std::fmax(g, 0), 255);
    b = std::fmin(std::fmax(b, 0), 255);
    const float alpha = (250.0f / 255) * f;
    const auto mix = [alpha](double bg, int line) {
      return static_cast<int>(std::nearbyint(bg - alpha * (bg - line)));
    };
    gdi::SetPixelV(dc_, static_cast<int>(px), static_cast<int>(py),
                   gdi::RGB(mix(r, line_r_), mix(g, line_g_), mix(b, line_b_)));
  }

  gdi::HDC dc_;
  int line_r_, line_g_, line_b_;
  float gamma_[256];
  float area_[129];
};

// ---- Helpers ----------------------------------------------------------------------------

gdi::COLORREF Pixel(gdi::HDC dc, int x, int y) { return gdi::GetPixel(dc, x, y); }

// Grey level of a pixel that should be grey (all three channels equal); -1 otherwise.
int Grey(gdi::HDC dc, int x, int y) {
  const gdi::COLORREF c = Pixel(dc, x, y);
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r == g && g == b ? r : -1;
}

// Every pixel of two rasters of the same size, as "x,y: a != b" lines for the first few
// that differ.
std::string Differences(gdi::HDC a, gdi::HDC b, int width, int height) {
  std::string out;
  int shown = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const gdi::COLORREF pa = Pixel(a, x, y), pb = Pixel(b, x, y);
      if (pa != pb && shown++ < 8) {
        out += std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(pa) +
               " != " + std::to_string(pb) + "\n";
      }
    }
  }
  return out;
}

void Fill(gdi::HDC dc, int width, int height, std::int32_t color) {
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(static_cast<gdi::COLORREF>(color));
  const gdi::RECT r{0, 0, width, height};
  gdi::FillRect(dc, &r, brush);
  gdi::DeleteObject(brush);
}

// ---- Tests ------------------------------------------------------------------------------

TEST_F(AaLineTest, HorizontalLineBlendsItsRowFullyAndRewritesTheRowAbove) {
  SURFACE s;
  MakeBuffer(s, 32, 16);
  s.xLine(10, 10, 20, 10);
  // Columns 11..19: 255 - 250/255 x 255 = 5 on row 10, row 9 untouched (weight 0).
  for (int x = 0; x < 32; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Grey(s.hDC(), x, 10), x >= 11 && x <= 19 ? 5 : 255);
    EXPECT_EQ(Grey(s.hDC(), x, 9), 255);
  }
}

TEST_F(AaLineTest, FractionalRowSplitsTheWeightBetweenTwoRows) {
  SURFACE s;
  MakeBuffer(s, 16, 16);
  // The lower edge at 10.6 falls in row 11: a = (10.6 - 11) + 0.5 = 0.1000004,
  // idx = round(25.50010) = 26, G(26) = sqrt(26/255) = 0.319313;
  // row 11: 255 - 0.980392 x 0.319313 x 255 = 175.17 -> 175;
  // row 10: weight 1 - 0.319313 = 0.680687, 255 - 0.980392 x 0.680687 x 255 = 84.83 -> 85.
  // Columns from Round(2.5) + 1.5 = 3.5 to Round(6.5) - 0.5 = 5.5: 3..5 (halves to even,
  // so a line from x = 10 starts one column later, at 11).
  s.xLine(3, 10.1f, 6, 10.1f);
  for (int x = 0; x < 16; ++x) {
    SCOPED_TRACE(x);
    const bool on = x >= 3 && x <= 5;
    EXPECT_EQ(Grey(s.hDC(), x, 11), on ? 175 : 255);
    EXPECT_EQ(Grey(s.hDC(), x, 10), on ? 85 : 255);
  }
}

TEST_F(AaLineTest, ColouredLineBlendsEachChannel) {
  SURFACE s;
  MakeBuffer(s, 16, 16);
  s.BackColor(0x204060);  // r 0x60, g 0x40, b 0x20
  s.Cls();
  s.ForeColor(0x00C0FF);  // r 255, g 192, b 0
  s.xLine(2, 5, 8, 5);
  // Weight 1: bg - 0.980392 (bg - line): r 96 + 155.88 = 251.88 -> 252,
  // g 64 + 125.49 = 189.49 -> 189, b 32 - 31.37 = 0.63 -> 1.
  EXPECT_EQ(Pixel(s.hDC(), 4, 5), gdi::RGB(252, 189, 1));
  EXPECT_EQ(Pixel(s.hDC(), 4, 4), gdi::RGB(0x60, 0x40, 0x20));
}

TEST_F(AaLineTest, DiagonalLineHasFullPixelsOnItsAxis) {
  SURFACE s;
  MakeBuffer(s, 32, 32);
  // Slope 1: c = 0.7071068, k = 2 - 2c = 0.5857865, cI = 255 (1 - k^2 / 2) = 211.25,
  // G(211) = 0.909643: 255 - 0.980392 x 0.909643 x 255 = 27.59 -> 28 wherever the upper
  // edge walk finds the pixel inside.
  s.xLine(4, 4, 20, 20);
  for (int d = 6; d <= 18; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(Grey(s.hDC(), d, d), 28);
  }
  // Far from the line nothing changes.
  EXPECT_EQ(Grey(s.hDC(), 20, 4), 255);
  EXPECT_EQ(Grey(s.hDC(), 4, 20), 255);
}

TEST_F(AaLineTest, AxisParallelEndPixels) {
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    bool vertical;
    int first, last;  // along the line, inclusive
    int painted;      // the row or column that gets weight 1
    int kept;         // the one rewritten with weight 0
  } cases[] = {
      {"right", 10, 10, 20, 10, false, 11, 19, 10, 9},
      {"left", 20, 10, 10, 10, false, 11, 19, 10, 9},
      // Given downwards, A is the second point and the walk runs up from row 19 to 11.
      {"down", 10, 10, 10, 20, true, 11, 19, 9, 10},
      {"up", 10, 20, 10, 10, true, 9, 21, 9, 10},
      {"point at 11", 11, 10, 11, 10, false, 11, 11, 10, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFACE s;
    MakeBuffer(s, 32, 32);
    s.xLine(c.x1, c.y1, c.x2, c.y2);
    for (int a = 0; a < 32; ++a) {
      SCOPED_TRACE(a);
      const bool on = a >= c.first && a <= c.last;
      const int px = c.vertical ? c.painted : a, py = c.vertical ? a : c.painted;
      const int kx = c.vertical ? c.kept : a, ky = c.vertical ? a : c.kept;
      EXPECT_EQ(Grey(s.hDC(), px, py), on ? 5 : 255);
      EXPECT_EQ(Grey(s.hDC(), kx, ky), 255);
    }
  }
}

TEST_F(AaLineTest, ZeroLengthLineAtAPixelCornerDrawsNothing) {
  SURFACE s;
  MakeBuffer(s, 16, 16);
  s.xLine(10, 10, 10, 10);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Grey(s.hDC(), x, y), 255) << x << "," << y;
  }
}

TEST_F(AaLineTest, LineOverItsOwnColourKeepsEveryPixel) {
  SURFACE s;
  MakeBuffer(s, 32, 32);
  // The pixels under the line already have the line colour (BackColor stays white, so
  // the colour is not inverted): every blend, whatever its weight, leaves them exact.
  s.ForeColor(0x123456);
  Fill(s.hDC(), 32, 32, 0x123456);
  for (float y2 : {3.0f, 9.5f, 17.25f, 30.0f, 60.0f}) s.xLine(1.5f, 2.25f, 29.0f, y2);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(Pixel(s.hDC(), x, y), 0x123456u) << x << "," << y;
  }
}

TEST_F(AaLineTest, WidthAndStylePlayNoPart) {
  SURFACE wide, thin;
  MakeBuffer(wide, 32, 32);
  MakeBuffer(thin, 32, 32);
  wide.DrawWidth(5);
  wide.DrawStyle(gdi::PS_DOT);
  thin.DrawWidth(1);
  wide.xLine(3, 5, 28, 17.5f);
  thin.xLine(3, 5, 28, 17.5f);
  EXPECT_EQ(Differences(wide.hDC(), thin.hDC(), 32, 32), "");
}

TEST_F(AaLineTest, LinesFarOutsideTheBufferNeverWriteOutsideIt) {
  // Lines crossing the buffer from far away, lines passing near it and lines that stay
  // out. End points beyond 16-bit pixels are cut to the buffer and a margin first; the
  // sanitizer build catches any write outside the raster's memory.
  struct Case {
    float x1, y1, x2, y2;
    bool crosses;
  } cases[] = {
      {-1e6f, 5, 1e6f, 9, true},           {7, -2e9f, 9, 2e9f, true},
      {-50000, -50000, 50000, 50000, true},  {-40000, 30000, 40000, -30000, true},
      {-3, -3, 19, 19, true},              {-100, 8, -20, 8, false},
      {-5, -1e7f, -5, 1e7f, false},        {17, -1e9f, 17, 1e9f, false},
      {-1e5f, 10.6f, 1e5f, 11.4f, true},   {-1e5f, 12.6f, 1e5f, 13.4f, false},
      {30000, 30000, 32767, 32767, false}, {-32768, 0, 8, 5, true},
      {-60000, 40000, 60000, -40000, true}, {-2e9f, -1e9f, 2e9f, 1e9f, true},
      {-2e9f, 1e9f, -1e9f, 2e9f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    SURFACE s;
    MakeBuffer(s, 16, 12);
    s.xLine(c.x1, c.y1, c.x2, c.y2);
    int changed = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) changed += Grey(s.hDC(), x, y) != 255;
    }
    EXPECT_EQ(changed > 0, c.crosses);
  }
}

TEST_F(AaLineTest, CutLongLineKeepsItsCourseThroughTheBuffer) {
  // From x = -100000 to 100000 the line rises 10 rows: at column 20 it is at y = 15.001.
  SURFACE cut, near;
  MakeBuffer(cut, 40, 30);
  MakeBuffer(near, 40, 30);
  cut.xLine(-100000, 10, 100000, 20);
  near.xLine(-20, 14.9990f, 60, 15.0030f);
  EXPECT_EQ(Differences(cut.hDC(), near.hDC(), 40, 30), "");
  EXPECT_EQ(Grey(cut.hDC(), 20, 15), 5);
  EXPECT_EQ(Grey(cut.hDC(), 20, 14), 255);
}

TEST_F(AaLineTest, SlopeBeyondTheFloatRangeIsDrawnAlongTheAxis) {
  // x differs by one subnormal step: the slope overflows; the line is the vertical one.
  SURFACE tilted, straight;
  MakeBuffer(tilted, 16, 16);
  MakeBuffer(straight, 16, 16);
  const float tiny = std::numeric_limits<float>::denorm_min();
  tilted.xLine(0, 2, tiny, 12);
  straight.xLine(0, 2, 0, 12);
  EXPECT_EQ(Differences(tilted.hDC(), straight.hDC(), 16, 16), "");
  // And a rise of one subnormal step is the horizontal line.
  SURFACE flat, level;
  MakeBuffer(flat, 16, 16);
  MakeBuffer(level, 16, 16);
  flat.xLine(2, 0, 12, tiny);
  level.xLine(2, 0, 12, 0);
  EXPECT_EQ(Differences(flat.hDC(), level.hDC(), 16, 16), "");
  EXPECT_EQ(Grey(level.hDC(), 5, 0), 5);
}

TEST_F(AaLineTest, CoordinatesBeyondThe32BitRangeAreAnOverflow) {
  SURFACE s;
  MakeBuffer(s, 8, 8);
  for (float bad : {3e9f, -3e9f, std::nanf(""), INFINITY}) {
    SCOPED_TRACE(bad);
    try {
      s.xLine(0, 0, bad, 4);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrOverflow);
    }
  }
}

// The fast line against the plain walk, pixel for pixel, over random lines of every
// slope, in both raster depths, and on a redirected target where the line goes through
// GDI pixel by pixel.
TEST_F(AaLineTest, FastLineMatchesThePlainWalk) {
  constexpr int kW = 48, kH = 40;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(-8, 56);
  std::uniform_int_distribution<int> pick(0, 9);
  auto random_point = [&](float& x, float& y) {
    x = coord(rng);
    y = coord(rng);
    // Whole and half pixels reach the ties of the rounding rules.
    if (pick(rng) < 3) x = std::round(x);
    if (pick(rng) < 3) y = std::round(y * 2) / 2;
  };
  enum Clip { kNoClip, kClipRect, kClipRegion };
  struct Target {
    const char* name;
    int bits;
    bool redirected;
    Clip clip;
  } targets[] = {
      {"32-bit", 32, false, kNoClip},
      {"24-bit", 24, false, kNoClip},
      {"redirected", 32, true, kNoClip},
      // A clip rectangle still lets the line write memory directly, a clip region not.
      {"clip rectangle", 32, false, kClipRect},
      {"clip region", 24, false, kClipRegion},
  };
  const gdi::POINT diamond[] = {{24, -4}, {52, 20}, {24, 44}, {-4, 20}};
  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    Device device(target.bits);
    SURFACE s;
    s.Init(device.dc, kW, kH);
    Raster alt(kW, kH, target.bits);
    Raster ref(kW, kH, target.bits);
    if (target.redirected) {
      s.UseAltDC = true;
      s.AltDC = alt.dc;
    }
    for (gdi::HDC dc : {s.hDC(), ref.dc}) {
      if (target.clip == kClipRect) gdi::IntersectClipRect(dc, 5, 3, 41, 30);
      if (target.clip == kClipRegion) {
        const gdi::HRGN region = gdi::CreatePolygonRgn(diamond, 4, gdi::WINDING);
        gdi::SelectClipRgn(dc, region);
        gdi::DeleteObject(region);
      }
    }
    s.BackColor(0x9BB4D2);
    s.ForeColor(0x30105A);
    int reference_errors = 0;
    for (int batch = 0; batch < 40; ++batch) {
      s.Cls();
      Fill(ref.dc, kW, kH, 0x9BB4D2);
      ReferenceLine reference(ref.dc, 0x30105A);
      std::string lines;
      for (int n = 0; n < 12; ++n) {
        float x1, y1, x2, y2;
        random_point(x1, y1);
        random_point(x2, y2);
        switch (pick(rng)) {
          case 0: y2 = y1 + (x2 - x1); break;        // slope 1
          case 1: y2 = y1 - (x2 - x1); break;        // slope -1
          case 2: x2 = x1 + 0.001f * (y2 - y1); break;  // nearly vertical
          case 3: y2 = y1 + 0.001f * (x2 - x1); break;  // nearly horizontal
          default: break;
        }
        s.xLine(x1, y1, x2, y2);
        reference.Draw(x1, y1, x2, y2);
        lines += testing::PrintToString(std::vector<float>{x1, y1, x2, y2});
      }
      reference_errors += reference.out_of_range;
      const std::string diff = Differences(s.hDC(), ref.dc, kW, kH);
      ASSERT_EQ(diff, "") << "lines " << lines;
    }
    // The walk never leaves its tables on these lines.
    EXPECT_EQ(reference_errors, 0);
  }
}

}  // namespace
}  // namespace mdv::drawing
