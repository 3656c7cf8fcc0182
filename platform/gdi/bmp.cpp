// Bitmap files. Every offset and size read from a file is checked against the bytes
// there before use, and the pixel data must be wholly present, so a truncated or forged
// file is reported, never read past.

#include "platform/gdi/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace {

// Converts between bitmap files, in-memory images with the top row first, and GDI bitmaps. Loading
// runs DecodeBmp on the file's bytes and copies the rows into a new DIB section; saving runs
// BitmapToImage, then EncodeBmp, then an atomic write. DecodeBmp validates header, masks, palette
// and pixel extent in that order, because each check relies on sizes established by the ones
// before it, and its pixel loop then reads without further tests. The row length from BmpRowBytes
// is the layout these steps share.
constexpr int kErrInvalidPicture = 481;
constexpr int kErrOutOfMemory = 7;
// Decoded images beyond this size are refused rather than attempted.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;

// Being noreturn, it lets the checks in DecodeBmp stand as plain statements, with the code after
// them free to assume they passed.
[[noreturn]] void Bad(const std::string& why) {
  throw base::Error(kErrInvalidPicture, "Invalid picture: " + why);
}

// The caller must have checked that at + 1 lies inside the data. Bytes go through an unsigned type
// first, since a signed char of 0x80 or more would spread its sign over the high byte.
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) |
         (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Writes the low byte first, whatever the host's byte order, and drops bits above the sixteenth.
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Field(std::uint32_t m) : mask(m) {
    // A zero mask leaves bits at 0, and Get then returns 0 for an absent channel; countr_zero
    // would give 32 here, too large a shift for a 32-bit value.
    if (m == 0) return;
    // The mask is taken as one unbroken run of bits: 0x03E0 gives shift 5 and 5 bits.
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  std::uint8_t Get(std::uint32_t v) const {
    if (bits == 0) return 0;
    const std::uint32_t x = (v & mask) >> shift;
    // Wide channels keep their top 8 bits.
    if (bits >= 8) return static_cast<std::uint8_t>(x >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    // Scales with rounding so that the largest value reaches 255. For 5 bits, 31 gives (7905 + 15)
    // / 31 = 255 and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((x * 255 + max / 2) / max);
  }
};

}  // namespace

int BmpRowBytes(int width, int bits_per_pixel) {
  // A 24-bit row of 3 pixels has 72 bits: (72 + 31) / 32 = 3 words, or 12 bytes. The product is
  // formed in 64 bits, as width times depth can exceed an int.
  return static_cast<int>(((static_cast<std::int64_t>(width) * bits_per_pixel + 31) / 32) * 4);
}

BmpImage DecodeBmp(std::string_view b) {
  const std::size_t size = b.size();
  // 26 bytes hold the 14-byte file header and the smallest, 12-byte image header, enough for the
  // reads up to the end of the core branch.
  if (size < 26) Bad("file too short");
  if (b[0] != 'B' || b[1] != 'M') Bad("not a bitmap file");
  const std::uint32_t off_bits = U32(b, 10);
  const std::uint32_t header = U32(b, 14);
  // An accepted header is 12 bytes or at least 40, and lies wholly in the file, so the info fields
  // up to offset 50 can be read. The sum is widened so that a huge header size cannot wrap around.
  if (header < 12 || (header > 12 && header < 40) ||
      14 + static_cast<std::uint64_t>(header) > size) {
    Bad("truncated or unknown header");
  }
  std::int64_t width, height;
  int bpp;
  std::uint32_t compression = 0, colours_used = 0;
  const bool core = header == 12;
  if (core) {
    width = U16(b, 18);
    height = static_cast<std::int16_t>(U16(b, 20));
    bpp = U16(b, 24);
  } else {
    width = static_cast<std::int32_t>(U32(b, 18));
    height = static_cast<std::int32_t>(U32(b, 22));
    bpp = U16(b, 28);
    compression = U32(b, 30);
    colours_used = U32(b, 46);
  }
  if (width <= 0 || height == 0) Bad("empty image");
  const bool top_down = height < 0;
  // A negative height marks rows stored top first. Negating in 64 bits also works for the lowest
  // 32-bit value.
  const std::int64_t rows = top_down ? -height : height;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) > kMaxPicturePixels) {
    Bad("image too large: " + std::to_string(width) + " x " + std::to_string(rows) +
        " pixels, at most " + std::to_string(kMaxPicturePixels));
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    Bad("unsupported depth of " + std::to_string(bpp) + " bits");
  }
  // Method 3 counts as bit fields at 16 and 32 bits alone; at other depths the next check refuses
  // it as compression.
  const bool bitfields = compression == 3 && (bpp == 16 || bpp == 32);
  if (compression != 0 && !bitfields) {
    Bad("compressed bitmaps (method " + std::to_string(compression) + ") are not supported");
  }
  std::size_t after_header = 14 + header;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (bitfields) {
    // V4 and V5 headers hold the masks; an info header is followed by them.
    const std::size_t at = header >= 52 ? 14 + 40 : after_header;
    if (at + 12 > size) Bad("truncated colour masks");
    for (int i = 0; i < 3; ++i) masks[i] = U32(b, at + 4 * static_cast<std::size_t>(i));
    // The alpha mask follows the three colour masks, and a header of 56 bytes or more is needed to
    // contain it. Otherwise it stays 0 and the alpha channel decodes as 0.
    if (header >= 56) masks[3] = U32(b, 14 + 52);
    if (header < 52) after_header += 12;
  } else if (bpp == 16) {
    // Without explicit masks, 16-bit pixels hold five bits per channel with red highest and the
    // top bit unused.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  std::vector<std::uint8_t> palette;  // B, G, R per entry
  if (bpp <= 8) {
    // A count of 0 stands for the full palette of the depth, and a larger count is cut to it, so
    // the copy below stays within the table.
    std::uint64_t entries = colours_used ? colours_used : (1u << bpp);
    entries = std::min<std::uint64_t>(entries, 1u << bpp);
    // Core headers are followed by 3-byte entries; the others add a fourth byte, which is skipped.
    const std::size_t entry_size = core ? 3 : 4;
    if (after_header + entries * entry_size > size) Bad("truncated palette");
    // Sized for every index the depth can express, so the pixel loop needs no bounds test. A 4-bit
    // image with 3 colours still gets 16 entries, 3 to 15 being black.
    palette.resize(static_cast<std::size_t>(1u << bpp) * 3, 0);
    for (std::size_t i = 0; i < entries; ++i) {
      std::memcpy(&palette[i * 3], b.data() + after_header + i * entry_size, 3);
    }
  }
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  const std::uint64_t data_size = stride * static_cast<std::uint64_t>(rows);
  // Once the offset is known not to exceed the file size, the subtraction in the next check cannot
  // wrap.
  if (off_bits < 14 + header || off_bits > size) Bad("bad pixel data offset");
  if (data_size > size - off_bits) Bad("truncated pixel data");

  BmpImage img;
  img.bits_per_pixel = bpp == 32 ? 32 : 24;
  const std::uint64_t out_stride =
      ((static_cast<std::uint64_t>(width) * img.bits_per_pixel + 31) / 32) * 4;
  if (out_stride * static_cast<std::uint64_t>(rows) > kMaxImageBytes) Bad("image too large");
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(rows);
  img.pixels.assign(static_cast<std::size_t>(out_stride * static_cast<std::uint64_t>(rows)), 0);
  const Field fr(masks[0]), fg(masks[1]), fb(masks[2]), fa(masks[3]);
  const auto* data = reinterpret_cast<const std::uint8_t*>(b.data()) + off_bits;
  for (std::int64_t r = 0; r < rows; ++r) {
    // Bottom-up files store the last row first: with 3 rows, output row 0 comes from stored row 2.
    const std::uint8_t* src =
        data + stride * static_cast<std::uint64_t>(top_down ? r : rows - 1 - r);
    std::uint8_t* dst = img.pixels.data() + out_stride * static_cast<std::uint64_t>(r);
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* px = dst + x * (img.bits_per_pixel / 8);
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const std::int64_t bit = x * bpp;
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 shifts by 4
          // and x = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
          const unsigned index = (src[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
          std::memcpy(px, &palette[index * 3], 3);
          break;
        }
        case 16: {
          const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
          px[0] = fb.Get(v);
          px[1] = fg.Get(v);
          px[2] = fr.Get(v);
          break;
        }
        case 24:
          std::memcpy(px, src + 3 * x, 3);
          break;
        default: {
          if (!bitfields) {
            // Without masks the stored order already matches the output, and the fourth byte is
            // kept as found.
            std::memcpy(px, src + 4 * x, 4);
            break;
          }
          std::uint32_t v;
          // The pixel data may begin at an odd offset, so the value is copied out instead of read
          // through a wider pointer.
          std::memcpy(&v, src + 4 * x, 4);
          px[0] = fb.Get(v);
          px[1] = fg.Get(v);
          px[2] = fr.Get(v);
          px[3] = fa.Get(v);
          break;
        }
      }
    }
  }
  return img;
}

std::string EncodeBmp(const BmpImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      (image.bits_per_pixel != 24 && image.bits_per_pixel != 32)) {
    throw base::Error(base::kErrInvalidCall, "Invalid bitmap image");
  }
  const std::uint64_t stride =
      static_cast<std::uint64_t>(BmpRowBytes(image.width, image.bits_per_pixel));
  const std::uint64_t data = stride * static_cast<std::uint64_t>(image.height);
  // The buffer must match the stride and height exactly, as rows are appended below without
  // further checks. 54 is the 14-byte file header plus the 40-byte info header, and the total must
  // fit a signed 32-bit size.
  if (data + 54 > std::numeric_limits<std::int32_t>::max() || image.pixels.size() != data) {
    throw base::Error(base::kErrInvalidCall, "Invalid bitmap image");
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(data) + 54);
  out += "BM";
  Put32(out, static_cast<std::uint32_t>(data + 54));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width));
  // A positive height declares bottom-up rows, which is why the loop at the end runs from the last
  // row to the first.
  Put32(out, static_cast<std::uint32_t>(image.height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(image.bits_per_pixel));
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<std::uint32_t>(data));
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution and colour counts
  for (int r = image.height - 1; r >= 0; --r) {
    const auto* row = image.pixels.data() + stride * static_cast<std::uint64_t>(r);
    out.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(stride));
  }
  return out;
}

BmpImage BitmapToImage(HBITMAP bitmap) {
  const auto* b = detail::LookupAs<detail::BitmapObj>(bitmap, detail::Kind::kBitmap);
  // A bitmap whose deletion is pending still has an object behind its handle, but is treated as
  // invalid.
  if (!b || b->delete_pending) throw base::Error(base::kErrInvalidCall, "Invalid bitmap handle");
  const detail::Surface& s = b->surface;
  BmpImage img;
  img.width = s.width;
  img.height = s.height;
  img.bits_per_pixel = s.format == detail::PixelFormat::kBgrx32 ? 32 : 24;
  const std::size_t stride = static_cast<std::size_t>(BmpRowBytes(s.width, img.bits_per_pixel));
  // The zero fill also settles the padding bytes, which the row copies below do not touch.
  img.pixels.assign(stride * static_cast<std::size_t>(s.height), 0);
  for (int y = 0; y < s.height; ++y) {
    const std::uint8_t* src = s.Row(y);
    std::uint8_t* dst = img.pixels.data() + stride * static_cast<std::size_t>(y);
    switch (s.format) {
      case detail::PixelFormat::kBgrx32:
        std::memcpy(dst, src, static_cast<std::size_t>(s.width) * 4);
        break;
      case detail::PixelFormat::kBgr24:
        std::memcpy(dst, src, static_cast<std::size_t>(s.width) * 3);
        break;
      case detail::PixelFormat::kMono:
        // Monochrome surfaces hold one byte per pixel; a nonzero one becomes white, zero becomes
        // black.
        for (int x = 0; x < s.width; ++x) std::memset(dst + 3 * x, src[x] ? 0xFF : 0, 3);
        break;
    }
  }
  return img;
}

HBITMAP LoadBitmapFile(const std::string& path) {
  const BmpImage img = DecodeBmp(base::ReadFileBytes(path));
  BITMAPINFO info{};
  info.bmiHeader.biWidth = img.width;
  info.bmiHeader.biHeight = img.height;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(img.bits_per_pixel);
  void* bits = nullptr;
  // The section's pixel memory belongs to the bitmap, so bits is used just for the copy below and
  // is not freed. The returned handle passes to the caller.
  const HBITMAP h = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits);
  if (!h) throw base::Error(kErrOutOfMemory);
  // The DIB section is bottom-up with the same row length as the image.
  const std::size_t stride = static_cast<std::size_t>(BmpRowBytes(img.width, img.bits_per_pixel));
  auto* dst = static_cast<std::uint8_t*>(bits);
  for (int r = 0; r < img.height; ++r) {
    // Flips the rows: with a height of 3, image row 0 goes to section row 2.
    std::memcpy(dst + stride * static_cast<std::size_t>(img.height - 1 - r),
                img.pixels.data() + stride * static_cast<std::size_t>(r), stride);
  }
  return h;
}

std::vector<std::uint8_t> ImageToRgb(const BmpImage& image) {
  // Bitmap rows are padded to 4 bytes and hold B, G, R (and a fourth byte at 32 bits,
  // which the pages do not use).
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::size_t height = static_cast<std::size_t>(image.height);
  const std::size_t in_pixel = image.bits_per_pixel == 32 ? 4 : 3;
  const std::size_t in_row = static_cast<std::size_t>(BmpRowBytes(image.width, image.bits_per_pixel));
  // Surplus bytes are tolerated here, while EncodeBmp insists on an exact match.
  if (image.pixels.size() < in_row * height) {
    throw base::Error(base::kErrInvalidCall, "The image has fewer pixels than its size");
  }
  std::vector<std::uint8_t> rgb(width * height * 3);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = image.pixels.data() + y * in_row;
    std::uint8_t* out = rgb.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x, in += in_pixel, out += 3) {
      // Swaps the blue and red ends of the pixel. The input pointer restarts at each row, which
      // skips the padding.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return rgb;
}

void SaveBitmapFile(const std::string& path, HBITMAP bitmap) {
  // The image is read and encoded in full before the write starts, so an invalid handle throws
  // without touching the file.
  base::WriteFileAtomic(path, EncodeBmp(BitmapToImage(bitmap)));
}

}  // namespace mdv::platform::gdi
