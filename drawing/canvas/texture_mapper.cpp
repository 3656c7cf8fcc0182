// Affine texture mapping of one screen triangle into a destination box: two edge
// walkers step x, u and v by constant increments from row to row, and each span steps
// u and v by constant increments from column to column, so no pixel costs a
// multiplication.

#include "drawing/canvas/texture_mapper.h"

#include <cmath>
#include <cstdint>

#include "base/error.h"
#include "drawing/canvas/surface.h"

namespace mdv::drawing {

namespace {

constexpr std::uint8_t kUncovered = 1;

// Round half to even of a coordinate known to lie well inside the 32-bit range.
std::int32_t RoundHalfEven(float v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// Repeats a texel coordinate into 0..size (both ends included): while below 0 add the
// size, while above it subtract it. The additions are exact in single precision for
// coordinates below 2^24, so a coordinate far out jumps most of the way at once and
// lands on the same value; beyond 2^24, where stepping would no longer move the
// value, the remainder is taken instead.
void Wrap(float& u, std::int32_t size) {
  const double s = size;
  if (u < 0) {
    if (u > -16777216.0f) {
      const double k = std::floor(-static_cast<double>(u) / s) - 1;
      if (k > 0) u = static_cast<float>(static_cast<double>(u) + k * s);
    } else {
      u = static_cast<float>(std::fmod(static_cast<double>(u), s));
    }
    while (u < 0) u = static_cast<float>(static_cast<double>(u) + s);
  }
  if (u > static_cast<float>(size)) {
    if (u < 16777216.0f) {
      const double k = std::floor(static_cast<double>(u) / s) - 2;
      if (k > 0) u = static_cast<float>(static_cast<double>(u) - k * s);
    } else {
      u = static_cast<float>(std::fmod(static_cast<double>(u), s));
    }
    while (u > static_cast<float>(size)) u = static_cast<float>(static_cast<double>(u) - s);
  }
}

// One edge walker: position and texture coordinates, their steps per row, and the rows
// left to the end of the edge.
struct Edge {
  float x = 0, u = 0, v = 0;
  float dx = 0, du = 0, dv = 0;
  std::int32_t h = 0;
};

template <class Corner>
void StartEdge(Edge& e, const Corner& from, const Corner& to) {
  e.h = to.y - from.y;
  if (e.h != 0) {
    const double h = e.h;
    e.dx = static_cast<float>(static_cast<double>(to.x - from.x) / h);
    e.du = static_cast<float>(static_cast<double>(to.tu - from.tu) / h);
    e.dv = static_cast<float>(static_cast<double>(to.tv - from.tv) / h);
  }
  e.x = static_cast<float>(from.x);
  e.u = from.tu;
  e.v = from.tv;
}

}  // namespace

void SURFACE::xApplyTexture(clsTexture& mapper) { ApplyTexture(*this, mapper); }

void clsTexture::InitFromDIB(CDIB& image) {
  tex_width_ = image.Width();
  tex_height_ = image.Height();
  InitTextureBuffer(tex_width_, tex_height_);
  image.GetBits(texture_, tex_width_, tex_height_);
}

void clsTexture::InitTextureBuffer(std::int32_t width, std::int32_t height) {
  texture_.Resize(height, width);
}

void clsTexture::AddTriVertex(std::int32_t index, std::int32_t x, std::int32_t y, float u,
                              float v) {
  if (index < 0 || index > 2) throw base::Error(base::kErrSubscript);
  Corner& c = corners_[static_cast<std::size_t>(index)];
  c.x = x;
  c.y = y;
  c.tu = static_cast<float>(static_cast<double>(u) * tex_width_);
  c.tv = static_cast<float>(static_cast<double>(v) * tex_height_);
}

bool clsTexture::SetupTriangle() {
  Triangle t = corners_;
  min_x_ = min_y_ = 32000;
  max_x_ = max_y_ = -32000;
  bool textured = false;
  for (const Corner& c : t) {
    if (c.x < min_x_) min_x_ = c.x;
    if (c.x > max_x_) max_x_ = c.x;
    if (c.y < min_y_) min_y_ = c.y;
    if (c.y > max_y_) max_y_ = c.y;
    if (c.tu != 0 || c.tv != 0) textured = true;
  }
  if (!textured) return false;
  const std::int64_t w = std::int64_t{max_x_} - min_x_;
  const std::int64_t h = std::int64_t{max_y_} - min_y_;
  if (w > 32767 || h > 32767) throw base::Error(base::kErrOverflow);
  dest_width_ = static_cast<std::int16_t>(w);
  dest_height_ = static_cast<std::int16_t>(h);
  for (Corner& c : t) {
    c.x -= min_x_;
    c.y -= min_y_;
  }
  dest_.Resize(dest_height_, dest_width_);
  dest_.Fill(kUncovered);
  ScanTriangle(t);
  if (brightness_level_ != 0) Brightness(dest_width_, dest_height_, dest_, brightness_level_);
  return true;
}

void clsTexture::ScanTriangle(const Triangle& t) {
  int top = 0;
  for (int i = 1; i <= 2; ++i) {
    if (t[static_cast<std::size_t>(i)].y < t[static_cast<std::size_t>(top)].y) top = i;
  }
  auto at = [&t](int i) -> const Corner& { return t[static_cast<std::size_t>(i)]; };
  // Edge A runs forward through the corners, edge B backward; the spans sort them.
  int a = (top + 1) % 3;
  int b = (top + 2) % 3;
  std::int32_t row = at(top).y;
  Edge ea, eb;
  StartEdge(ea, at(top), at(a));
  StartEdge(eb, at(top), at(b));
  for (int remaining = 2; remaining >= 0;) {
    while (ea.h > 0 && eb.h > 0) {
      if (row >= 0 && row < dest_height_) ScanSpan(ea.x, eb.x, ea.u, eb.u, ea.v, eb.v, row);
      ++row;
      --ea.h;
      --eb.h;
      ea.x += ea.dx;
      eb.x += eb.dx;
      ea.u += ea.du;
      eb.u += eb.du;
      ea.v += ea.dv;
      eb.v += eb.dv;
    }
    bool changed = false;
    if (ea.h == 0) {
      const int n = (a + 1) % 3;
      StartEdge(ea, at(a), at(n));
      --remaining;
      a = n;
      changed = true;
    }
    if (eb.h == 0) {
      const int n = (b + 2) % 3;
      StartEdge(eb, at(b), at(n));
      --remaining;
      b = n;
      changed = true;
    }
    // Three corners always end the walk within three edge changes; the guard only
    // keeps a walk that can change no edge from spinning.
    if (!changed) break;
  }
}

void clsTexture::ScanSpan(float x1, float x2, float u1, float u2, float v1, float v2,
                          std::int32_t row) {
  // A mapper without a texture has nothing to repeat.
  if (tex_width_ <= 0 || tex_height_ <= 0) return;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(u1, u2);
    std::swap(v1, v2);
  }
  const std::int32_t w = RoundHalfEven(x2 - x1);
  if (w == 0) return;
  const float du = static_cast<float>(static_cast<double>(u2 - u1) / w);
  const float dv = static_cast<float>(static_cast<double>(v2 - v1) / w);
  if (!std::isfinite(u1) || !std::isfinite(v1) || !std::isfinite(du) || !std::isfinite(dv)) {
    return;
  }
  Wrap(u1, tex_width_);
  Wrap(v1, tex_height_);
  const std::int32_t first = RoundHalfEven(x1);
  const std::int32_t last = RoundHalfEven(x2) - 1;
  for (std::int32_t x = first; x <= last; ++x) {
    if (x >= 0 && x < dest_width_) {
      const std::uint8_t* texel = texture_.Pixel(RoundHalfEven(v1), RoundHalfEven(u1));
      std::uint8_t* out = dest_.Pixel(row, x);
      out[0] = texel[0];
      out[1] = texel[1];
      out[2] = texel[2];
    }
    u1 += du;
    v1 += dv;
    Wrap(u1, tex_width_);
    Wrap(v1, tex_height_);
  }
}

std::int32_t clsTexture::GetPixel(std::int32_t x, std::int32_t y) const {
  if (!dest_.InBounds(y, x)) throw base::Error(base::kErrSubscript);
  const std::uint8_t* p = dest_.Pixel(y, x);
  if (p[2] == kUncovered) return 1;
  return p[2] + p[1] * 256 + p[0] * 65536;
}

void clsTexture::Brightness(std::int32_t width, std::int32_t height, PixelArray& bits,
                            float level) {
  const float offset = static_cast<float>(80.0 - static_cast<double>(level) * 128.0 / 50.0);
  // Only the part of the array that exists is visited.
  if (width > bits.UpperColumn() + 1) width = bits.UpperColumn() + 1;
  if (height > bits.UpperRow() + 1) height = bits.UpperRow() + 1;
  for (std::int32_t c = 0; c < width; ++c) {
    for (std::int32_t r = 0; r < height; ++r) {
      std::uint8_t* p = bits.Pixel(r, c);
      for (int k = 0; k < 3; ++k) {
        if (p[k] == kUncovered) continue;
        const float v = static_cast<float>(p[k]) + offset;
        if (!(v >= -32768.5f && v < 32767.5f)) throw base::Error(base::kErrOverflow);
        float n = std::nearbyint(v);
        if (n < 0) n = 0;
        if (n > 255) n = 255;
        p[k] = static_cast<std::uint8_t>(n);
      }
    }
  }
}

}  // namespace mdv::drawing
