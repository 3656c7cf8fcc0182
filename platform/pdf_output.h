#pragma once
// Printed pages as a PDF document, for the headless printer: each page is one raster
// image covering the whole sheet, at the resolution it was printed at.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::platform {

// A printed page: its raster (a bitmap of the GDI handle space) and the resolution it
// was printed at.
struct PdfPage {
  gdi::HBITMAP bitmap = 0;
  int dpi = 300;
};

// Writes `pages` in order as one PDF document, each page the size of its raster at its
// resolution, through a temporary file, so a failed save keeps the old file. The
// rasters are RGB images compressed by run lengths (white paper shrinks to almost
// nothing; no compression library needed). Throws base::Error 5 for no pages, a dpi
// below 1 or an invalid bitmap, and the errors of WriteFileAtomic.
void SavePagesPdf(const std::vector<PdfPage>& pages, const std::string& path);

// The PDF run-length encoding of `bytes` (RunLengthDecode), end marker included.
std::string RunLengthEncode(const std::vector<std::uint8_t>& bytes);

}  // namespace mdv::platform
