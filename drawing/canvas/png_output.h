#pragma once
// Printed pages as PNG files, beside the bitmap files the printer writes itself.

#include <string>

#include "platform/gdi/gdi.h"

namespace mdv::drawing {

// Writes `page` (a printed page from HeadlessPrinter::Page, or any bitmap) as an 8-bit
// RGB PNG file, top row first, through a temporary file beside `path`, so a failed save
// keeps the old file. Throws base::Error 5 for an invalid handle or an image the encoder
// refuses, and the errors of WriteFileAtomic (53 for a missing folder).
void SavePagePng(platform::gdi::HBITMAP page, const std::string& path);

}  // namespace mdv::drawing
