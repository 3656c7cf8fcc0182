#pragma once
// CDIB: the library's own 24-bit image — a bottom-up DIB section selected into a
// memory device context of its own, so that GDI draws into it and copies out of it
// while the library reads and writes its pixel bytes directly. Private to the drawing
// library.
//
// Pixel memory: rows of Width x 3 bytes rounded up to a multiple of 4, the bottom row
// of the image first, each pixel blue, green, red. Colours in and out are 0x00BBGGRR.
// Errors reach the caller as base::Error: number -1 for the two failures of the image
// itself ("DIB failed to create", "DIB has to be created first").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::drawing {

class PictureObject;
class clsTexture;

// A byte array with bounds 0..UpperRow, 0..UpperColumn, 0..2: element (r, c, k) is
// component k (0 blue, 1 green, 2 red) of the pixel in row r from the top and column c
// from the RIGHT of an image. Row UpperRow and column UpperColumn hold the image's
// height and width and are padding (black) when the array is filled by GetBits.
class PixelArray {
 public:
  // Bounds 0..upper_row, 0..upper_column, every element 0; negative bounds give an
  // empty array.
  void Resize(std::int32_t upper_row, std::int32_t upper_column);
  // Sets every element to `value`, keeping the bounds.
  void Fill(std::uint8_t value);
  std::int32_t UpperRow() const { return upper_row_; }
  std::int32_t UpperColumn() const { return upper_column_; }
  bool InBounds(std::int32_t r, std::int32_t c) const {
    return r >= 0 && c >= 0 && r <= upper_row_ && c <= upper_column_;
  }
  // Unchecked element access: callers keep within the bounds.
  std::uint8_t& operator()(std::int32_t r, std::int32_t c, std::int32_t k) {
    return bytes_[Offset(r, c) + static_cast<std::size_t>(k)];
  }
  std::uint8_t operator()(std::int32_t r, std::int32_t c, std::int32_t k) const {
    return bytes_[Offset(r, c) + static_cast<std::size_t>(k)];
  }
  // The three components of (r, c), blue first.
  std::uint8_t* Pixel(std::int32_t r, std::int32_t c) { return bytes_.data() + Offset(r, c); }
  const std::uint8_t* Pixel(std::int32_t r, std::int32_t c) const {
    return bytes_.data() + Offset(r, c);
  }

 private:
  std::size_t Offset(std::int32_t r, std::int32_t c) const {
    return (static_cast<std::size_t>(r) * static_cast<std::size_t>(upper_column_ + 1) +
            static_cast<std::size_t>(c)) * 3;
  }
  std::int32_t upper_row_ = -1;
  std::int32_t upper_column_ = -1;
  std::vector<std::uint8_t> bytes_;
};

class CDIB {
 public:
  CDIB();
  ~CDIB();
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;

  // Releases any previous section and makes a black one of width x height. Error 6
  // when the row length or the image size overflows 32 bits (nothing made); error -1
  // "DIB failed to create" when the section cannot be made (sizes of 0 or less, no
  // memory): the image then holds a memory DC and no pixels.
  bool Create(std::int32_t width, std::int32_t height);
  // Copies the picture's bitmap into the image, stretched to the image size; with
  // createFirst the image is first re-created at the picture's size. The picture is
  // kept (Picture()) even when the copy fails. A picture without bitmap reads as 0 x 0,
  // so createFirst fails with "DIB failed to create"; without createFirst an image
  // holding no pixels fails with "DIB has to be created first".
  void Clone(std::shared_ptr<const PictureObject> picture, bool createFirst);
  // Every pixel black; nothing when the image holds no pixels.
  void Cls();
  // The whole image, unscaled, to (x, y) of `dest`.
  void PaintTo(platform::gdi::HDC dest, std::int32_t x, std::int32_t y);
  // The image (or its top-left source_width x source_height; 0 means the full size)
  // stretched into the rectangle at (x, y) of width x height, both rounded half to even.
  void StretchTo(platform::gdi::HDC dest, std::int32_t x, std::int32_t y, float width,
                 float height, std::int32_t source_width = 0, std::int32_t source_height = 0);
  // The image at (x, y) of `dest`, its pixels of `mask_colour` replaced by the pixels of
  // `background` at the same place (0 makes black transparent).
  void DrawTransparent(platform::gdi::HDC dest, platform::gdi::HDC background, std::int32_t x,
                       std::int32_t y, std::int32_t mask_colour);
  // Two-tone recolouring: pixels of grey 128 or less take `dark`, the others `light`;
  // a negative colour leaves its half unchanged.
  void ChangeColors(std::int32_t light, std::int32_t dark);
  // 0.299 red + 0.587 green + 0.114 blue, rounded half to even.
  static std::int32_t GetGray(std::int32_t red, std::int32_t green, std::int32_t blue);
  // As given to the last Create (0 before any).
  std::int32_t Width() const { return info_.bmiHeader.biWidth; }
  std::int32_t Height() const { return info_.bmiHeader.biHeight; }
  // Makes `view` a view of the pixel memory (no copy) and returns the row length in
  // bytes; an empty view and 0 when the image holds no pixels. The view must not
  // outlive the image or its next Create.
  std::int32_t MapArray(std::span<std::uint8_t>& view);
  void UnMapArray(std::span<std::uint8_t>& view);
  // Copies the pixels into `bits` (bounds 0..height, 0..width, 0..2; see PixelArray)
  // and reports the size. An image without pixels gives an all-black array. Always 0.
  std::int32_t GetBits(PixelArray& bits, std::int32_t& width, std::int32_t& height);
  // Writes elements (r, c, k) with r < height and c < width back to the pixels: the
  // inverse of GetBits. Elements outside `bits` or the image are skipped. Always 0.
  std::int32_t SetBits(const PixelArray& bits, std::int32_t width, std::int32_t height);
  // The texture mapper of this image, made on first use.
  clsTexture& Texture();
  // The picture last handed to Clone.
  std::shared_ptr<const PictureObject> Picture() const { return picture_; }
  // True while the image holds pixels.
  bool HasPixels() const { return section_ != 0; }

 private:
  void Release();

  platform::gdi::HDC memory_dc_ = 0;
  std::uint8_t* bits_ = nullptr;
  platform::gdi::BITMAPINFO info_{};
  platform::gdi::HGDIOBJ previous_bitmap_ = 0;
  platform::gdi::HBITMAP section_ = 0;
  std::span<std::uint8_t> own_view_;
  std::shared_ptr<const PictureObject> picture_;
  std::unique_ptr<clsTexture> texture_;
};

}  // namespace mdv::drawing
