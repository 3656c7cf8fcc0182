#pragma once
// A page of a PDF file read back as pixels by `pdftoppm` (Debian poppler-utils, which
// scripts/setup installs), for tests that check what a printed document shows.

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace mdv::test {

struct PdfRaster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // rows from the top, 3 bytes a pixel

  const unsigned char* At(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
  // Anything darker than paper (anti-aliased edges included).
  bool Inked(int x, int y) const {
    const unsigned char* p = At(x, y);
    return p[0] < 224 || p[1] < 224 || p[2] < 224;
  }
};

inline bool HavePdfToPpm() { return std::system("command -v pdftoppm > /dev/null 2>&1") == 0; }

// Page `page` (from 1) of `pdf` at `dpi`, written beside `work` (a path prefix in a
// scratch folder); nothing when the tool is missing or fails.
inline std::optional<PdfRaster> ReadPdfPage(const std::string& pdf, int page, int dpi, const std::string& work) {
  const std::string n = std::to_string(page);
  const std::string command = "pdftoppm -f " + n + " -l " + n + " -r " + std::to_string(dpi) +
                              " -singlefile '" + pdf + "' '" + work + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(work + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();  // the one blank before the pixels
  if (!in || magic != "P6" || w <= 0 || h <= 0 || max != 255) return std::nullopt;
  PdfRaster r;
  r.width = w;
  r.height = h;
  r.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (r.rgb.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) return std::nullopt;
  return r;
}

// How much of a page the ink takes: the share of inked pixels, and the share of the
// page's width and height that the box round them spans.
struct PageInk {
  double share = 0;
  double across = 0;
  double down = 0;
};

inline PageInk InkOf(const PdfRaster& r) {
  long inked = 0;
  int x0 = r.width, x1 = -1, y0 = r.height, y1 = -1;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      if (!r.Inked(x, y)) continue;
      ++inked;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  PageInk ink;
  if (inked == 0) return ink;
  ink.share = static_cast<double>(inked) / (static_cast<double>(r.width) * r.height);
  ink.across = static_cast<double>(x1 - x0 + 1) / r.width;
  ink.down = static_cast<double>(y1 - y0 + 1) / r.height;
  return ink;
}

}  // namespace mdv::test
