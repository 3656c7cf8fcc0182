#pragma once
// Picture objects and the picture loader: an image file (PNG, JPEG or Windows bitmap)
// read into a bitmap of its own pixel size. The canvas's pictures and background and
// the 3D viewer's textures are made from such pictures (CDIB::Clone).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "drawing/canvas/daviv3i.h"
#include "platform/gdi/gdi.h"

namespace mdv::drawing {

// A picture: owns one GDI bitmap (or none: the empty picture, handle 0). As a texture
// of the 3D viewer it is recognised by its bitmap handle.
class PictureObject : public TexturePicture,
                      public std::enable_shared_from_this<PictureObject> {
 public:
  // Takes ownership of `bitmap` (0 for the empty picture).
  explicit PictureObject(platform::gdi::HBITMAP bitmap = 0) : bitmap_(bitmap) {}
  ~PictureObject() override;
  PictureObject(const PictureObject&) = delete;
  PictureObject& operator=(const PictureObject&) = delete;

  platform::gdi::HBITMAP BitmapHandle() const { return bitmap_; }
  std::int32_t Handle() const override { return static_cast<std::int32_t>(bitmap_); }
  // A new 24-bit image of the picture carrying its loaded texture mapper; the mapper
  // keeps the image alive. Errors of CDIB::Clone (an empty picture cannot be made into
  // an image). The picture must be held by a shared_ptr.
  std::shared_ptr<TriangleTexture> MakeTexture() const override;

 private:
  platform::gdi::HBITMAP bitmap_ = 0;
};

// Reads an image file. An empty path gives the empty picture. Error 53 "File not
// found" when the file cannot be read; error 481 "Invalid picture" (with the reason)
// for a file that is not a PNG, JPEG or bitmap file, is truncated or corrupt, or whose
// header claims more than gdi::kMaxPicturePixels pixels (2^28) or more than 256 MB of
// decoded 24-bit rows (PNG and JPEG refused from the header, before any pixel memory
// is taken); 7 when the bitmap cannot be made. PNG transparency is dropped: the colour channels are kept.
std::shared_ptr<PictureObject> LoadPicture(const std::string& path);
// The same for the bytes of a file (also the entry point for fuzzing the readers).
std::shared_ptr<PictureObject> DecodePicture(std::string_view bytes);

}  // namespace mdv::drawing
