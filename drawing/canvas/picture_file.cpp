// The picture loader: PNG through libpng, JPEG through libjpeg, bitmap files through
// the raster layer's own reader. Every format is decoded to 24-bit rows first, so the
// bitmap made from them is the same kind whatever the file.

#include "drawing/canvas/picture_file.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "drawing/canvas/cdib.h"
#include "drawing/canvas/texture_mapper.h"
#include "platform/gdi/bmp.h"

namespace mdv::drawing {

namespace gdi = platform::gdi;

namespace {

constexpr int kErrOutOfMemory = 7;
constexpr int kErrInvalidPicture = 481;

[[noreturn]] void Invalid(const std::string& why) {
  std::string text = "Invalid picture: ";
  text += why;
  throw base::Error(kErrInvalidPicture, text);
}

// Decoded pictures are held as 24-bit rows and then copied into a bitmap of the same
// size, while a file of a few hundred kilobytes can claim any size: the rows may take at
// most this much (some 89 million pixels, 9,400 x 9,400, beyond any map scan shown).
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{256} << 20;

std::uint64_t DecodedBytes(std::uint64_t width, std::uint64_t height) {
  return ((width * 3 + 3) & ~std::uint64_t{3}) * height;
}

// "image too large: W x H pixels, at most N pixels and M MB decoded" into `out` (a
// buffer, so that the JPEG decoder can report it without making a C++ object).
void TooLargeText(std::uint64_t width, std::uint64_t height, char* out, std::size_t size) {
  std::snprintf(out, size, "image too large: %llu x %llu pixels, at most %llu pixels and %llu MB decoded",
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                static_cast<unsigned long long>(gdi::kMaxPicturePixels),
                static_cast<unsigned long long>(kMaxPictureBytes >> 20));
}

// Widths and heights of the formats fit 32 bits, so the products fit 64.
bool TooLarge(std::uint64_t width, std::uint64_t height) {
  return width * height > gdi::kMaxPicturePixels || DecodedBytes(width, height) > kMaxPictureBytes;
}

// Sizes are checked from the header, before any memory is taken for the pixels.
void CheckSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) Invalid("empty image");
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || TooLarge(width, height)) {
    char text[128];
    TooLargeText(width, height, text, sizeof text);
    Invalid(text);
  }
}

gdi::BmpImage DecodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string why = image.message;
    png_image_free(&image);
    Invalid(why);
  }
  try {
    CheckSize(image.width, image.height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  image.format = PNG_FORMAT_BGR;  // transparency dropped, colours kept
  gdi::BmpImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.bits_per_pixel = 24;
  const int stride = gdi::BmpRowBytes(out.width, 24);
  out.pixels.assign(static_cast<std::size_t>(stride) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), stride, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    Invalid(why);
  }
  png_image_free(&image);
  return out;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps
// back to the decoder with the message kept.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are quiet, except that a file ending before its image does is an error: the
// library would pad it with grey.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "truncated JPEG data");
    std::longjmp(errors->jump, 1);
  }
}

// Fills `out` or returns false with the reason in errors.message. No C++ object is
// made between setjmp and the jumps, so skipping frames destroys nothing.
bool DecodeJpegInto(std::string_view bytes, gdi::BmpImage& out, JpegErrors& errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JpegErrorExit;
  errors.mgr.emit_message = JpegMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Refused from the header: starting the decompression already takes memory by the
  // image's size.
  if (TooLarge(info.image_width, info.image_height)) {
    TooLargeText(info.image_width, info.image_height, errors.message, sizeof errors.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  const std::uint64_t row_bytes = (std::uint64_t{info.output_width} * 3 + 3) & ~std::uint64_t{3};
  if (info.output_width == 0 || info.output_height == 0 || info.output_components != 3 ||
      row_bytes * info.output_height > 0x7FFFFFFFull) {
    std::snprintf(errors.message, sizeof errors.message, "image too large or empty");
    jpeg_destroy_decompress(&info);
    return false;
  }
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.bits_per_pixel = 24;
  out.pixels.resize(static_cast<std::size_t>(row_bytes) * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(row_bytes) * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

gdi::BmpImage DecodeJpeg(std::string_view bytes) {
  gdi::BmpImage out;
  JpegErrors errors;
  if (!DecodeJpegInto(bytes, out, errors)) Invalid(errors.message);
  return out;
}

gdi::HBITMAP MakeBitmap(const gdi::BmpImage& img) {
  CheckSize(static_cast<std::uint64_t>(img.width), static_cast<std::uint64_t>(img.height));
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = img.width;
  info.bmiHeader.biHeight = img.height;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(img.bits_per_pixel);
  void* bits = nullptr;
  const gdi::HBITMAP h = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits);
  if (!h) throw base::Error(kErrOutOfMemory);
  // The section is bottom-up; the decoded rows are top-down with the same length.
  const std::size_t stride =
      static_cast<std::size_t>(gdi::BmpRowBytes(img.width, img.bits_per_pixel));
  auto* dst = static_cast<std::uint8_t*>(bits);
  for (int r = 0; r < img.height; ++r) {
    std::memcpy(dst + stride * static_cast<std::size_t>(img.height - 1 - r),
                img.pixels.data() + stride * static_cast<std::size_t>(r), stride);
  }
  return h;
}

bool StartsWith(std::string_view bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

}  // namespace

PictureObject::~PictureObject() {
  if (bitmap_ != 0) gdi::DeleteObject(bitmap_);
}

std::shared_ptr<TriangleTexture> PictureObject::MakeTexture() const {
  auto image = std::make_shared<CDIB>();
  image->Clone(shared_from_this(), true);
  clsTexture& texture = image->Texture();
  texture.InitFromDIB(*image);
  // The mapper lives inside its image: the returned pointer shares the image.
  return std::shared_ptr<TriangleTexture>(image, &texture);
}

std::shared_ptr<PictureObject> LoadPicture(const std::string& path) {
  if (path.empty()) return std::make_shared<PictureObject>();
  return DecodePicture(base::ReadFileBytes(path));
}

std::shared_ptr<PictureObject> DecodePicture(std::string_view bytes) {
  gdi::BmpImage image;
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) {
    image = DecodePng(bytes);
  } else if (StartsWith(bytes, "\xFF\xD8\xFF")) {
    image = DecodeJpeg(bytes);
  } else if (StartsWith(bytes, "BM")) {
    image = gdi::DecodeBmp(bytes);
  } else {
    Invalid("not a PNG, JPEG or bitmap file");
  }
  return std::make_shared<PictureObject>(MakeBitmap(image));
}

}  // namespace mdv::drawing
