// Block transfers with ternary raster operations, format conversion (colour, monochrome)
// and nearest-neighbour stretching.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// BitBlt and StretchBlt both end in Blit, which combines source, brush and destination pixels
// under an operation code and writes the result through the destination's clip. Blit resolves the
// device contexts, hands the call to a recorder if one is set, orders and clips the rectangles,
// then builds tables that map destination columns to source columns. Row by row it fills a scratch
// buffer with converted source pixels, and ApplyRop merges that buffer into the surface. The
// scratch buffers are static and shared between calls, so one transfer must finish before the next
// begins.
constexpr std::int64_t kMaxExtent = std::int64_t{1} << 28;

// Describes one transfer's pixel mapping. Each background value is held in the format it is
// compared with or written to, so Convert needs no colour translation per pixel.
struct Conversion {
  PixelFormat src;
  PixelFormat dst;
  std::uint32_t src_bk;  // in the source format
  std::uint32_t dst_bk;  // in the destination format
  std::uint32_t dst_text;
};

inline std::uint32_t Convert(std::uint32_t v, const Conversion& c) {
  const bool src_mono = c.src == PixelFormat::kMono, dst_mono = c.dst == PixelFormat::kMono;
  // Two colour formats, or two monochrome ones, exchange values unchanged; just a change between
  // the two kinds needs a mapping.
  if (src_mono == dst_mono) return v;
  // The mask conversion: the source background colour is white (1), the rest black.
  if (dst_mono) return v == c.src_bk ? 1u : 0u;
  // Going from monochrome to colour, a set pixel takes the destination's background colour and a
  // clear one its text colour.
  return v ? c.dst_bk : c.dst_text;
}

// Bit (4 P + 2 S + D) of the operation code is the result for pattern, source and
// destination bits P, S, D.
std::uint32_t Rop3Generic(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    // Each set code bit adds the bit positions where P, S and D match its index. Code 0xCA has
    // bits 1, 3, 6 and 7 set: 1 and 3 yield the destination where the pattern bit is 0, 6 and 7
    // yield the source where it is 1.
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

// Applies op pixel by pixel. The source entry is read even when op ignores it, so src must hold n
// values for every code that comes here.
template <class Op>
void RopLoop(const std::uint32_t* src, std::uint8_t* dst, int n, PixelFormat f, Op op) {
  // Operations that complement their inputs set bits all over the 32-bit word; the mask cuts the
  // result back to the bits the format stores.
  const std::uint32_t mask = ValueMask(f);
  const int bpp = BytesPerPixel(f);
  for (int i = 0; i < n; ++i, dst += bpp) StorePixel(dst, f, op(src[i], LoadPixel(dst, f)) & mask);
}

void ApplyRop(std::uint8_t code, std::uint32_t p, const std::uint32_t* src, std::uint8_t* dst,
              int n, PixelFormat f) {
  using U = std::uint32_t;
  switch (code) {
    // A plain copy depends on neither the destination nor the pattern, so it skips the load and
    // the mask that RopLoop would spend on each pixel.
    case 0xCC: {  // SRCCOPY
      const int bpp = BytesPerPixel(f);
      for (int i = 0; i < n; ++i, dst += bpp) StorePixel(dst, f, src[i]);
      return;
    }
    case 0x88:
      RopLoop(src, dst, n, f, [](U s, U d) { return s & d; });
      return;
    case 0xEE:
      RopLoop(src, dst, n, f, [](U s, U d) { return s | d; });
      return;
    case 0x66:
      RopLoop(src, dst, n, f, [](U s, U d) { return s ^ d; });
      return;
    case 0x33:
      RopLoop(src, dst, n, f, [](U s, U) { return ~s; });
      return;
    case 0x55:
      RopLoop(src, dst, n, f, [](U, U d) { return ~d; });
      return;
    case 0x44:
      RopLoop(src, dst, n, f, [](U s, U d) { return s & ~d; });
      return;
    case 0x11:
      RopLoop(src, dst, n, f, [](U s, U d) { return ~(s | d); });
      return;
    case 0xBB:
      RopLoop(src, dst, n, f, [](U s, U d) { return ~s | d; });
      return;
    // The result equals the destination, so nothing has to be written.
    case 0xAA:
      return;
    case 0x00:
      RopLoop(src, dst, n, f, [](U, U) { return 0u; });
      return;
    case 0xFF:
      RopLoop(src, dst, n, f, [](U, U) { return ~0u; });
      return;
    case 0xF0:
      RopLoop(src, dst, n, f, [p](U, U) { return p; });
      return;
    case 0x5A:
      RopLoop(src, dst, n, f, [p](U, U d) { return p ^ d; });
      return;
    case 0xC0:
      RopLoop(src, dst, n, f, [p](U s, U) { return p & s; });
      return;
    // The remaining codes go through the bitwise evaluation, which loops over eight code bits per
    // pixel; the cases above give the same results with one or two operations.
    default:
      RopLoop(src, dst, n, f, [code, p](U s, U d) { return Rop3Generic(code, p, s, d); });
      return;
  }
}

struct BlitScratch {
  // Both column tables are indexed by destination column minus the first clipped column, and hold
  // source columns as a half-open range from col_first to col_end.
  std::vector<std::int32_t> col_first;
  std::vector<std::int32_t> col_end;
  std::vector<std::uint32_t> row;
  std::vector<std::uint8_t> copy;
};
BlitScratch& BlitBuffers() {
  // Being static, the vectors keep their capacity from one transfer to the next, so repeated blits
  // of similar size do not allocate again.
  static BlitScratch s;
  return s;
}

// Returns false for a device context that cannot be resolved or an extent beyond the limit. Having
// nothing to draw, because of a zero size, the clip or a source rectangle outside its bitmap,
// counts as success.
bool Blit(HDC dest, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, HDC source,
          std::int64_t sx, std::int64_t sy, std::int64_t sw, std::int64_t sh, std::uint32_t rop,
          bool stretch) {
  Target td;
  if (!GetTarget(dest, &td)) return false;
  const auto code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
  // Shifting by 2 lines up the code bits for S = 1 with those for S = 0, and 0x33 selects the four
  // S = 0 places; a difference means the source matters. 0xCC gives 0xFF & 0x33, not zero; 0xF0
  // gives 0xCC & 0x33 = 0, so a pattern fill may come with no source at all.
  const bool uses_src = (((code >> 2) ^ code) & 0x33) != 0;
  Target ts;
  if (uses_src && !GetTarget(source, &ts)) return false;
  if (w == 0 || h == 0 || (uses_src && (sw == 0 || sh == 0))) return true;
  // The column and row mappings multiply two extents. With both at most 2^28 the product stays
  // within 2^56, far inside 64 bits.
  if (std::max({w, -w, h, -h, sw, -sw, sh, -sh}) > kMaxExtent) return false;
  // The recorder gets the caller's coordinates, so this must come before the mirroring and
  // clipping below change them.
  if (Recorder* r = td.dc->recorder) {
    const HDC src_dc = uses_src ? source : 0;
    if (stretch) {
      r->StretchBlt(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                    static_cast<int>(h), src_dc, static_cast<int>(sx), static_cast<int>(sy),
                    static_cast<int>(sw), static_cast<int>(sh), rop);
    } else {
      r->BitBlt(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                static_cast<int>(h), src_dc, static_cast<int>(sx), static_cast<int>(sy), rop);
    }
  }
  // With no source, its extents copy the destination's, so the sign handling below flips the
  // mirror flags twice or not at all.
  if (!uses_src) {
    sw = w;
    sh = h;
  }
  // Rectangles are put in order; a negative extent on one side only mirrors that axis.
  bool mirror_x = false, mirror_y = false;
  // An origin of 10 with width -4 becomes origin 6 with width 4. The flag is toggled rather than
  // set, so negative extents on both source and destination cancel out.
  if (w < 0) {
    x += w;
    w = -w;
    mirror_x = !mirror_x;
  }
  if (h < 0) {
    y += h;
    h = -h;
    mirror_y = !mirror_y;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    mirror_x = !mirror_x;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    mirror_y = !mirror_y;
  }

  const RECT& box = td.clip.box;
  // The sums are formed in 64 bits, where an origin near the int limits plus a width cannot
  // overflow.
  std::int64_t cx0 = std::max<std::int64_t>(x, box.left),
               cx1 = std::min<std::int64_t>(x + w, box.right);
  const std::int64_t cy0 = std::max<std::int64_t>(y, box.top),
                     cy1 = std::min<std::int64_t>(y + h, box.bottom);
  if (cx0 >= cx1 || cy0 >= cy1) return true;
  const std::int64_t table_x0 = cx0;  // the column tables start here

  DcObj& dd = *td.dc;
  const int stretch_mode = dd.stretch_mode;
  const bool combine = stretch_mode == BLACKONWHITE || stretch_mode == WHITEONBLACK;
  // A solid brush supplies the pattern value; a missing brush or another style leaves it at 0.
  const auto* brush = LookupAs<BrushObj>(dd.brush, Kind::kBrush);
  const std::uint32_t pattern = (brush && brush->brush.lbStyle == BS_SOLID)
                                    ? ToDevice(brush->brush.lbColor, td.surface.format)
                                    : 0;
  BlitScratch& scratch = BlitBuffers();
  const std::size_t span = static_cast<std::size_t>(cx1 - cx0);
  // Filled with zeros because operations that need no source still read this row in RopLoop.
  scratch.row.assign(span, 0);

  Surface src;
  std::int64_t src_ox = 0, src_oy = 0;  // source pixel (c, r) is src pixel (c - ox, r - oy)
  Conversion conv{};
  if (uses_src) {
    src = ts.surface;
    // The source background comes from the source device context, while the two colours that
    // replace monochrome pixels come from the destination's.
    conv = Conversion{src.format, td.surface.format, ToDevice(ts.dc->bk_color, src.format),
                      ToDevice(dd.bk_color, td.surface.format),
                      ToDevice(dd.text_color, td.surface.format)};
    // Source columns of the visible destination columns, and where each ends when
    // shrinking combines several; the columns whose source lies inside are contiguous.
    scratch.col_first.resize(span);
    scratch.col_end.resize(span);
    // The range starts inverted, so it stays empty if no destination column finds a source column.
    std::int64_t vx0 = cx1, vx1 = cx0;
    for (std::int64_t X = cx0; X < cx1; ++X) {
      const std::int64_t d = X - x;
      const std::int64_t e = mirror_x ? w - 1 - d : d;
      // Shrinking 10 columns to 4, e = 1 starts at 10 / 4 = 2 and ends before 20 / 4 = 5, so it
      // covers columns 2 to 4. When enlarging, both divisions can give the same column, and the
      // maximum keeps the run at least one wide.
      const std::int64_t s0 = sx + FloorDiv(e * sw, w);
      std::int64_t s1 = std::max(s0 + 1, sx + FloorDiv((e + 1) * sw, w));
      if (!combine) s1 = s0 + 1;
      const std::size_t k = static_cast<std::size_t>(X - cx0);
      // Columns that start outside the source get no table entry. They fall outside vx0 to vx1, so
      // the stale values left there are not read.
      if (s0 >= 0 && s0 < src.width) {
        vx0 = std::min(vx0, X);
        vx1 = std::max(vx1, X + 1);
        scratch.col_first[k] = static_cast<std::int32_t>(s0);
        scratch.col_end[k] = static_cast<std::int32_t>(std::min<std::int64_t>(s1, src.width));
      }
    }
    if (vx0 >= vx1) return true;
    // Narrowing the drawn range does not move the tables, which is why lookups below subtract
    // table_x0 and not cx0.
    cx0 = vx0;
    cx1 = vx1;
    // Copying within one bitmap reads from a copy of the source rows it needs.
    if (ts.surface.top == td.surface.top) {
      // Overlapping rectangles would otherwise read pixels this transfer has already overwritten.
      // Whole rows are copied, so the column tables stay valid, and src_oy maps bitmap rows to
      // rows of the copy.
      const std::int64_t r0 = std::max<std::int64_t>(0, sy),
                         r1 = std::min<std::int64_t>(src.height, sy + sh);
      if (r0 >= r1) return true;
      const int bpp = BytesPerPixel(src.format);
      const std::size_t row_bytes = static_cast<std::size_t>(src.width) * bpp;
      scratch.copy.resize(row_bytes * static_cast<std::size_t>(r1 - r0));
      for (std::int64_t r = r0; r < r1; ++r) {
        std::memcpy(scratch.copy.data() + row_bytes * static_cast<std::size_t>(r - r0),
                    src.Row(static_cast<int>(r)), row_bytes);
      }
      src.top = scratch.copy.data();
      src.pitch = static_cast<std::ptrdiff_t>(row_bytes);
      src_oy = r0;
      src_ox = 0;
    }
  }

  const bool and_mode = stretch_mode == BLACKONWHITE;
  const int sbpp = uses_src ? BytesPerPixel(src.format) : 0;
  const int dbpp = BytesPerPixel(td.surface.format);
  // Columns map one to one: a row of the source is read straight.
  const bool direct = uses_src && !mirror_x && w == sw;
  const bool raw_copy = direct && code == 0xCC && src.format == td.surface.format;
  for (std::int64_t Y = cy0; Y < cy1; ++Y) {
    std::int64_t r0 = 0, r1 = 0;
    if (uses_src) {
      const std::int64_t d = Y - y;
      const std::int64_t e = mirror_y ? h - 1 - d : d;
      r0 = sy + FloorDiv(e * sh, h);
      r1 = combine ? std::max(r0 + 1, sy + FloorDiv((e + 1) * sh, h)) : r0 + 1;
      // A destination row whose source row lies outside the bitmap is left as it was.
      if (r0 < 0 || r0 >= src.height) continue;
      r1 = std::min<std::int64_t>(r1, src.height);
    }
    ClipSpan(td.clip, static_cast<int>(Y), static_cast<int>(cx0), static_cast<int>(cx1),
             [&](int row, int a, int e) {
               std::uint32_t* buf = scratch.row.data();
               std::uint8_t* dst = td.surface.Row(row) + static_cast<std::ptrdiff_t>(a) * dbpp;
               if (uses_src) {
                 const std::size_t k0 = static_cast<std::size_t>(a - table_x0);
                 // Equal widths alone are not enough: a combining mode that shrinks vertically may
                 // still merge several rows, which takes the general path.
                 if (direct && r1 == r0 + 1) {
                   const std::uint8_t* sp = src.Row(static_cast<int>(r0 - src_oy)) +
                                            (scratch.col_first[k0] - src_ox) * sbpp;
                   if (raw_copy) {
                     // The ranges cannot overlap, since a source in the same bitmap was replaced
                     // by its copy above.
                     std::memcpy(dst, sp,
                                 static_cast<std::size_t>(e - a) * static_cast<std::size_t>(sbpp));
                     return;
                   }
                   for (int i = 0; i < e - a; ++i)
                     buf[i] = Convert(LoadPixel(sp + i * sbpp, src.format), conv);
                 } else {
                   for (int X = a; X < e; ++X) {
                     const std::size_t k = static_cast<std::size_t>(X - table_x0);
                     const std::int64_t c0 = scratch.col_first[k], c1 = scratch.col_end[k];
                     std::uint32_t v = 0;
                     bool first = true;
                     for (std::int64_t r = r0; r < r1; ++r) {
                       const std::uint8_t* line = src.Row(static_cast<int>(r - src_oy));
                       for (std::int64_t c = c0; c < c1; ++c) {
                         const std::uint32_t sv =
                             Convert(LoadPixel(line + (c - src_ox) * sbpp, src.format), conv);
                         // The first pixel seeds the result, and the others are merged after
                         // conversion. AND lets a black pixel win over white ones, OR lets a white
                         // one win.
                         v = first ? sv : and_mode ? (v & sv) : (v | sv);
                         first = false;
                       }
                     }
                     buf[X - a] = v;
                   }
                 }
               }
               ApplyRop(code, pattern, buf, dst, e - a, td.surface.format);
             });
  }
  return true;
}

}  // namespace
}  // namespace detail

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
            std::uint32_t rop) {
  // Blit would take a negative size as a rectangle extending the other way and draw it, so it is
  // stopped here.
  if (width < 0 || height < 0) {
    // Nothing to draw, but the handles are still checked.
    return detail::LookupDc(dest) != nullptr;
  }
  // The destination size doubles as the source size, which makes the mapping one to one.
  return detail::Blit(dest, x, y, width, height, source, src_x, src_y, width, height, rop, false);
}

bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
                int src_width, int src_height, std::uint32_t rop) {
  // Negative extents pass through as they are; Blit mirrors the axis when source and destination
  // signs differ.
  return detail::Blit(dest, x, y, width, height, source, src_x, src_y, src_width, src_height, rop,
              true);
}

}  // namespace mdv::platform::gdi
