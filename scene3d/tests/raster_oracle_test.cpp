// The fast triangle filler against a plain per-pixel reference written from the rules in
// device.h: every pixel of the target is tested against every triangle, no edge walking.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "scene3d/device/device.h"
#include "scene3d/device/raster_p.h"

namespace mdv::scene3d {
namespace {

using detail::RasterState;
using detail::RasterTarget;
using detail::RasterVertex;

// A colour and a depth buffer of the same size. Depth starts at 1, and the default fill is a dark
// grey, so blending has something beneath it to mix with.
struct Image {
  int w, h;
  std::vector<std::uint32_t> bits;
  std::vector<float> depth;
  Image(int width, int height, std::uint32_t fill = 0x00101010u)
      : w(width), h(height), bits(std::size_t(width) * height, fill),
        depth(std::size_t(width) * height, 1.0f) {}
  // The target holds raw pointers into this image's vectors, so the image must outlive it. The
  // clip rectangle is half open: x1 and y1 are the first column and row left out.
  RasterTarget Target(int x0, int y0, int x1, int y1) {
    RasterTarget t;
    t.bits = bits.data();
    t.bottom_up = true;
    t.depth = depth.data();
    t.width = w;
    t.height = h;
    t.x0 = x0; t.y0 = y0; t.x1 = x1; t.y1 = y1;
    return t;
  }
};

// The reference: whole-pixel loop, edge functions from scratch at every centre.
void ReferenceTriangle(Image& img, int x0, int y0, int x1, int y1, const RasterState& s,
                       const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                       const float* flat) {
  // Corners are rounded to sixteenths of a pixel, for example 2.5 becomes 40. From there coverage
  // is exact integer arithmetic, so a centre on an edge gives exactly zero.
  auto snap = [](float v) { return static_cast<long long>(std::nearbyint(v * 16)); };
  const long long X[3] = {snap(a.x), snap(b.x), snap(c.x)};
  const long long Y[3] = {snap(a.y), snap(b.y), snap(c.y)};
  // Twice the signed area in sixteenths squared, positive for clockwise corners with y pointing
  // down. Counter-clockwise and zero-area triangles draw nothing, which also keeps the division by
  // area below valid.
  const long long area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area <= 0) return;
  const RasterVertex* v[3] = {&a, &b, &c};
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      // Pixel centres sit half a pixel in: pixel 2 has its centre at 16 * 2 + 8 = 40, which is
      // 2.5.
      const long long cx = 16LL * px + 8, cy = 16LL * py + 8;
      long long e[3];
      bool in = true;
      for (int i = 0; i < 3; ++i) {
        // Edge i lies opposite corner i, so e[i] divided by the area is the weight of corner i,
        // and the three weights add up to 1.
        const int j = (i + 1) % 3, k = (i + 2) % 3;  // E_i: edge j -> k
        const long long dx = X[k] - X[j], dy = Y[k] - Y[j];
        e[i] = dx * (cy - Y[j]) - dy * (cx - X[j]);
        // With clockwise corners and y down, a left edge runs upwards and a top edge runs level to
        // the right. Only those two kinds own the centres lying exactly on them, so two triangles
        // sharing an edge don't both take the pixel.
        const bool top_left = dy < 0 || (dy == 0 && dx > 0);
        if (!(e[i] > 0 || (e[i] == 0 && top_left))) in = false;
      }
      if (!in) continue;
      const float inv = 1.0f / static_cast<float>(area);
      const float b0 = static_cast<float>(e[0]) * inv, b1 = static_cast<float>(e[1]) * inv,
                  b2 = static_cast<float>(e[2]) * inv;
      // The result is compared bit for bit with the filler's, so the form of this expression
      // matters: an algebraically equal one could round differently.
      auto lerp = [&](float a0, float a1, float a2) { return a0 + b1 * (a1 - a0) + b2 * (a2 - a0); };
      detail::Fragment f{};
      f.z = lerp(a.z, b.z, c.z);
      // Depth rows are stored top row first, unlike the colour rows written below.
      float& stored = img.depth[std::size_t(py) * img.w + px];
      // A fragment that fails here leaves both colour and depth untouched.
      if (s.z_test && !detail::DepthPasses(s.z_func, f.z, stored)) continue;
      for (int k = 0; k < 4; ++k) f.c[k] = s.flat ? flat[k] : lerp(a.c[k], b.c[k], c.c[k]);
      for (int k = 0; k < 3; ++k) f.s[k] = s.flat ? flat[4 + k] : lerp(a.s[k], b.s[k], c.s[k]);
      f.fog = lerp(a.fog, b.fog, c.fog);
      if (s.texture) {
        // Texture coordinates aren't linear on the screen, but u * rhw, v * rhw and rhw are. Each
        // is interpolated by the weights and then divided by the interpolated rhw.
        const float q = b0 * v[0]->rhw + b1 * v[1]->rhw + b2 * v[2]->rhw;
        f.u = (b0 * (a.u * a.rhw) + b1 * (b.u * b.rhw) + b2 * (c.u * c.rhw)) / q;
        f.v = (b0 * (a.v * a.rhw) + b1 * (b.v * b.rhw) + b2 * (c.v * c.rhw)) / q;
      }
      // Colour rows are stored bottom row first: in an image 29 high, screen row 0 is stored as
      // row 28.
      std::uint32_t& p = img.bits[std::size_t(img.h - 1 - py) * img.w + px];
      p = detail::ShadeFragment(s, f, p);
      if (s.z_test && s.z_write) stored = f.z;
    }
}

// Positions come from lo to hi, the other values from ranges chosen per field. The rhw stays at
// 0.2 or above, so the perspective division never meets zero, and u and v run from -1 to 2, so the
// addressing modes get coordinates outside 0 to 1.
RasterVertex RandomVertex(std::mt19937& rng, float lo, float hi) {
  std::uniform_real_distribution<float> pos(lo, hi), unit(0, 1), w(0.2f, 5);
  RasterVertex v;
  v.x = pos(rng);
  v.y = pos(rng);
  v.z = unit(rng);
  v.rhw = w(rng);
  for (float& c : v.c) c = unit(rng);
  for (float& c : v.s) c = unit(rng) * 0.3f;
  v.fog = unit(rng);
  v.u = unit(rng) * 3 - 1;
  v.v = unit(rng) * 3 - 1;
  return v;
}

// A 5 x 3 texture of random texels. The unequal, odd sides make a mix-up of u and v or of width
// and height show, and the fixed seed gives the same texels on each call.
std::shared_ptr<Direct3DTexture8> Checker() {
  auto t = std::make_shared<Direct3DTexture8>(5, 3);
  std::mt19937 rng(1);
  for (auto& p : t->Texels()) p = rng();
  return t;
}

// The instances below fill this by position, so the field order has to match their argument lists.
struct Config {
  const char* name;
  bool flat, z, blend, textured, fog, specular;
  std::uint32_t filter, address;
};

class RasterOracle : public ::testing::TestWithParam<Config> {};

// Draws the same random triangles with the filler and the reference into two equal images and
// expects identical bits and depths. The seed is fixed, so a failing scene can be repeated.
TEST_P(RasterOracle, RandomScenesMatchPixelForPixel) {
  const Config cfg = GetParam();
  const auto tex = Checker();
  RasterState s;
  s.flat = cfg.flat;
  s.z_test = cfg.z;
  s.blend = cfg.blend;
  s.src_blend = 5;
  s.dest_blend = 6;
  s.fog = cfg.fog;
  s.fog_color[0] = 0.2f; s.fog_color[1] = 0.7f; s.fog_color[2] = 0.4f;
  s.specular = cfg.specular;
  s.texture = cfg.textured ? tex.get() : nullptr;
  s.filter = cfg.filter;
  s.address_u = s.address_v = cfg.address;
  s.border[0] = 1; s.border[3] = 0.5f;
  std::mt19937 rng(42);
  // Small triangles, big ones reaching out of the target, needles and repeated corners.
  for (int scene = 0; scene < 12; ++scene) {
    SCOPED_TRACE(scene);
    Image fast(37, 29), ref(37, 29);
    // The clip rectangle changes with the scene: scene 5 gives x from 2 to 36 and y from 1 to 27.
    const int x0 = scene % 3, y0 = scene % 4, x1 = 37 - scene % 5, y1 = 29 - scene % 2;
    for (int i = 0; i < 60; ++i) {
      const float lo = i % 3 == 0 ? -30.0f : -2.0f, hi = i % 3 == 0 ? 70.0f : 40.0f;
      RasterVertex a = RandomVertex(rng, lo, hi), b = RandomVertex(rng, lo, hi), c = RandomVertex(rng, lo, hi);
      if (i % 7 == 0) b = a;                               // a repeated corner
      if (i % 11 == 0) { c.x = a.x + 0.01f; c.y = b.y; }  // a needle
      if (i % 5 == 0) {                                     // corners on pixel centres and edges
        a.x = std::floor(a.x) + 0.5f; b.y = std::floor(b.y); c.x = std::floor(c.x);
      }
      // Taken from corner a before the winding is settled. The swap below exchanges only b and c,
      // so a stays the first corner either way.
      const float flat[7] = {a.c[0], a.c[1], a.c[2], a.c[3], a.s[0], a.s[1], a.s[2]};
      // Either winding: the fast filler wants clockwise, as the device hands it.
      const long long area = (std::llround(b.x * 16) - std::llround(a.x * 16)) * (std::llround(c.y * 16) - std::llround(a.y * 16)) -
                             (std::llround(c.x * 16) - std::llround(a.x * 16)) * (std::llround(b.y * 16) - std::llround(a.y * 16));
      // Exchanging two corners flips the sign of the area. Zero-area triangles are passed on as
      // they are, and both fillers must draw nothing for them.
      if (area < 0) std::swap(b, c);
      detail::RasterTriangle(fast.Target(x0, y0, x1, y1), s, a, b, c, flat);
      ReferenceTriangle(ref, x0, y0, x1, y1, s, a, b, c, flat);
    }
    ASSERT_EQ(fast.bits, ref.bits);
    ASSERT_EQ(fast.depth, ref.depth);
    // Two untouched images would also be equal, so the result is checked against a fresh one too.
    ASSERT_NE(fast.bits, Image(37, 29).bits);  // the scene drew something
  }
}

// The last argument turns each configuration's name into the test's suffix, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, RasterOracle,
    ::testing::Values(Config{"gouraud_depth", false, true, false, false, false, false, 1, 1},
                      Config{"flat_nodepth", true, false, false, false, false, false, 1, 1},
                      Config{"blend_fog_specular", false, true, true, false, true, true, 1, 1},
                      Config{"texture_point_wrap", false, true, false, true, false, false, 1, 1},
                      Config{"texture_linear_mirror", false, true, true, true, true, false, 2, 2},
                      Config{"texture_linear_clamp", false, false, false, true, false, false, 2, 3},
                      Config{"texture_point_border", true, true, false, true, false, false, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Two triangles sharing an edge, added with ONE/ONE blending: a pixel covered twice
// would be brighter. Every pixel inside the square is hit exactly once.
TEST(RasterRules, SharedEdgesCoverEachPixelOnce) {
  RasterState s;
  s.z_test = false;
  s.blend = true;
  s.src_blend = 2;
  s.dest_blend = 2;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> d(0, 20);
  for (int rep = 0; rep < 200; ++rep) {
    Image img(20, 20, 0);
    // A convex quad split along a diagonal, corners on random sub-pixel spots.
    RasterVertex q[4];
    // The random part spans 0 to 8, so the corners go round clockwise from the top left.
    q[0].x = d(rng) * 0.4f;       q[0].y = d(rng) * 0.4f;
    q[1].x = 12 + d(rng) * 0.4f;  q[1].y = d(rng) * 0.4f;
    q[2].x = 12 + d(rng) * 0.4f;  q[2].y = 12 + d(rng) * 0.4f;
    q[3].x = d(rng) * 0.4f;       q[3].y = 12 + d(rng) * 0.4f;
    // In every fourth round the corners fall on pixel centres, for example 3.2 becomes 3.5, so
    // centres can lie exactly on the edges and the tie rule decides.
    if (rep % 4 == 0)
      for (auto& v : q) { v.x = std::round(v.x) + 0.5f; v.y = std::round(v.y) + 0.5f; }
    // 100 / 255 is stored as byte 0x64, so one hit on black gives 0x646464, while two would add up
    // to 0xC8C8C8.
    for (auto& v : q) { v.c[0] = v.c[1] = v.c[2] = 100.0f / 255; v.c[3] = 1; }
    const float flat[7] = {};
    detail::RasterTriangle(img.Target(0, 0, 20, 20), s, q[0], q[1], q[2], flat);
    // Both triangles wind the same way, so they run along the shared diagonal in opposite
    // directions and only one of them owns the centres on it.
    detail::RasterTriangle(img.Target(0, 0, 20, 20), s, q[0], q[2], q[3], flat);
    for (std::uint32_t p : img.bits) ASSERT_TRUE(p == 0 || p == 0x646464u) << std::hex << p;
  }
}

TEST(RasterRules, PixelCentresOnEdgesFollowTheTopLeftRule) {
  // A 4 x 4 pixel square from (1, 1) to (5, 5), corners on pixel corners: exactly the
  // pixels 1..4 in both directions, whatever the split.
  RasterState s;
  s.z_test = false;
  RasterVertex v[4];
  const float xy[4][2] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  // Only positions are set. The white expected below comes from the vertex's default colour.
  for (int i = 0; i < 4; ++i) { v[i].x = xy[i][0]; v[i].y = xy[i][1]; }
  Image img(8, 8, 0);
  const float flat[7] = {};
  detail::RasterTriangle(img.Target(0, 0, 8, 8), s, v[0], v[1], v[2], flat);
  detail::RasterTriangle(img.Target(0, 0, 8, 8), s, v[0], v[2], v[3], flat);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      // The centres of pixels 1 to 4 lie at 1.5 to 4.5, inside the square, while 0.5 and 5.5 lie
      // outside.
      EXPECT_EQ(img.bits[std::size_t(7 - y) * 8 + x], in ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  // A triangle whose centre test lands exactly on its right edge (x = 2.5) leaves that
  // column out; moved left by 1/16 it includes it.
  Image edge(4, 4, 0);
  RasterVertex a, b, c;
  // The right edge runs straight down at x 2.5, so it is neither a top nor a left edge and doesn't
  // own the centres on it.
  a.x = 0; a.y = 0; b.x = 2.5f; b.y = 0; c.x = 2.5f; c.y = 4;
  detail::RasterTriangle(edge.Target(0, 0, 4, 4), s, a, b, c, flat);
  EXPECT_EQ(edge.bits[std::size_t(3 - 3) * 4 + 2], 0u);  // pixel (2, 3): centre on the right edge
}

}  // namespace
}  // namespace mdv::scene3d
