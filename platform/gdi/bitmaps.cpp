// Bitmaps: DIB sections whose memory the caller reads and writes, and device-dependent
// bitmaps (monochrome masks, compatible buffers) whose layout stays private.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {
namespace {

// Larger bitmaps fail as a refused allocation does, instead of exhausting memory.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 31;

PixelFormat FormatOf(int bits_per_pixel) {
  return bits_per_pixel == 32   ? PixelFormat::kBgrx32
         : bits_per_pixel == 24 ? PixelFormat::kBgr24
                                : PixelFormat::kMono;
}

}  // namespace

// Builds the pixel store for every creation call here; null means a size, depth or allocation it
// refuses. The result is not yet a handle, so callers pass it to Register.
std::unique_ptr<BitmapObj> MakeBitmap(int width, int height, int bits_per_pixel, bool dib,
                                      bool bottom_up) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bits_per_pixel != 1 && bits_per_pixel != 24 && bits_per_pixel != 32) return nullptr;
  const PixelFormat format = FormatOf(bits_per_pixel);
  // DIB rows are 4-byte aligned; private bitmaps use their own packing (a byte per
  // monochrome pixel).
  const std::uint64_t stride =
      dib ? ((static_cast<std::uint64_t>(width) * bits_per_pixel + 31) / 32) * 4
          : static_cast<std::uint64_t>(width) * BytesPerPixel(format);
  // A DIB 3 pixels wide at 24 bits needs 72 bits a row, padded to 12 bytes. The product is taken
  // in 64 bits so that a huge size reaches the limit check instead of wrapping to a small one.
  const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
  if (bytes > kMaxBitmapBytes) return nullptr;
  auto b = std::make_unique<BitmapObj>();
  // The trailing () zeroes the pixels, and nothrow turns a refused allocation into the null
  // checked next.
  b->storage.reset(new (std::nothrow) std::uint8_t[bytes]());
  if (!b->storage) return nullptr;
  b->bits_per_pixel = bits_per_pixel;
  b->stride = static_cast<int>(stride);
  b->dib = dib;
  b->bits = b->storage.get();
  b->surface.width = width;
  b->surface.height = height;
  b->surface.format = format;
  b->surface.pitch =
      bottom_up ? -static_cast<std::ptrdiff_t>(stride) : static_cast<std::ptrdiff_t>(stride);
  // Points at the visually top row, which a bottom-up bitmap stores last. With 2 rows of 12 bytes,
  // top is bits + 12 and the pitch -12, so stepping down one row lands on bits.
  b->surface.top = bottom_up ? b->bits + (bytes - stride) : b->bits;
  return b;
}

}  // namespace detail

HBITMAP CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, std::uint32_t /*usage*/, void** bits) {
  if (bits) *bits = nullptr;
  if (!info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB) return 0;
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  // A positive height means bottom-up, a negative one top-down. INT32_MIN is refused because
  // negating it below would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
  const int height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  auto b = detail::MakeBitmap(h.biWidth, height, h.biBitCount, true, h.biHeight > 0);
  if (!b) return 0;
  // Taken before the move, which leaves b empty.
  void* memory = b->bits;
  const HBITMAP handle = detail::Register(std::move(b));
  if (handle && bits) *bits = memory;
  return handle;
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bits_per_pixel,
                     const void* bits) {
  if (width < 0 || height < 0 || planes != 1) return 0;
  // A zero dimension gives a 1x1 monochrome bitmap rather than a failure, whatever depth was asked
  // for.
  if (width == 0 || height == 0) return detail::Register(detail::MakeBitmap(1, 1, 1, false, false));
  auto b = detail::MakeBitmap(width, height, static_cast<int>(bits_per_pixel), false, false);
  if (!b) return 0;
  if (bits) {
    // The caller's rows: the given depth, word-aligned, top-down, monochrome packed from
    // the high bit.
    const auto* src = static_cast<const std::uint8_t*>(bits);
    // Word alignment, unlike a DIB's 4 bytes: 3 pixels at 24 bits take 9 bytes, padded to 10.
    const std::size_t src_stride =
        ((static_cast<std::size_t>(width) * bits_per_pixel + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = src + src_stride * static_cast<std::size_t>(y);
      std::uint8_t* dst = b->surface.Row(y);
      if (bits_per_pixel == 1) {
        // Expands each bit to a byte of 0 or 1; pixel 10 is bit 5 of byte 1.
        for (int x = 0; x < width; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      } else {
        const std::size_t n = static_cast<std::size_t>(width) * (bits_per_pixel / 8);
        std::memcpy(dst, row, n);
        if (bits_per_pixel == 32) {
          // The caller's fourth byte is not kept; it is stored as 0.
          for (int x = 0; x < width; ++x) dst[4 * x + 3] = 0;
        }
      }
    }
  }
  return detail::Register(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  const detail::DcObj* d = detail::LookupDc(dc);
  if (!d || width < 0 || height < 0) return 0;
  if (width == 0 || height == 0) return detail::Register(detail::MakeBitmap(1, 1, 1, false, false));
  const auto* selected = detail::LookupAs<detail::BitmapObj>(d->bitmap, detail::Kind::kBitmap);
  // The depth follows the bitmap selected in the DC, so a DC holding a monochrome bitmap yields
  // another monochrome one.
  const int depth = selected ? selected->bits_per_pixel : 32;
  return detail::Register(detail::MakeBitmap(width, height, depth, false, false));
}

}  // namespace mdv::platform::gdi
