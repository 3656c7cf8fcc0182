/*
 * Builds a whole PDF document in one string and writes it to disk in a single step at the end.
 * Each page gives three objects: the page, a short drawing command, and its raster as run-length
 * coded RGB. The cross-reference table needs the byte position of each object, so the position is
 * noted as the object is begun and text is only appended. A bad page throws before the file is
 * touched.
 */
#include "platform/pdf_output.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/gdi/bmp.h"

namespace mdv::platform {
namespace {

// Numbers in PDF syntax whatever the locale: integers, or up to 4 decimals.
std::string Number(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  // Four decimals always bring a point, and stripping zeros stops there: 595.2000 becomes 595.2,
  // and 600.0000 becomes 600, not 6.
  std::string text(buffer, result.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string RunLengthEncode(const std::vector<std::uint8_t>& bytes) {
  // A length byte n: 0..127 copies the next n + 1 bytes, 129..255 repeats the next byte
  // 257 - n times, 128 ends the data. Runs of three or more are worth a repeat.
  std::string out;
  out.reserve(bytes.size() / 64 + 16);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && bytes[i + run] == bytes[i]) ++run;
    if (run >= 3) {
      // A run of 3 gives 254 and one of 128 gives 129, so this byte is never the 128 that ends the
      // data.
      out.push_back(static_cast<char>(257 - run));
      out.push_back(static_cast<char>(bytes[i]));
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three or 128 bytes.
    std::size_t end = i;
    // The run at i is shorter than three, so the first pass cannot break; end moves past i and the
    // length byte below stays in 0..127. The bytes A A A B C encode as 254 A, 1 B C, 128.
    while (end < n && end - i < 128) {
      if (end + 2 < n && bytes[end] == bytes[end + 1] && bytes[end] == bytes[end + 2]) break;
      ++end;
    }
    out.push_back(static_cast<char>(end - i - 1));
    out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
    i = end;
  }
  out.push_back(static_cast<char>(128));
  return out;
}

void SavePagesPdf(const std::vector<PdfPage>& pages, const std::string& path) {
  if (pages.empty()) throw base::Error(base::kErrInvalidCall, "There are no printed pages");
  // Objects: 1 catalogue, 2 page tree, then per page its page, contents and image.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Slot 0 stands for the table's free entry, so an object's number is its index here.
  std::vector<std::size_t> offsets(1, 0);
  auto open = [&](std::size_t number) {
    offsets.resize(number + 1, 0);
    offsets[number] = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n";
  };
  const std::size_t count = pages.size();
  open(1);
  pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  open(2);
  pdf += "<< /Type /Pages /Kids [";
  for (std::size_t k = 0; k < count; ++k) pdf += (k ? " " : "") + std::to_string(3 + 3 * k) + " 0 R";
  pdf += "] /Count " + std::to_string(count) + " >>\nendobj\n";
  for (std::size_t k = 0; k < count; ++k) {
    const int dpi = pages[k].dpi;
    if (dpi < 1) throw base::Error(base::kErrInvalidCall, "Invalid procedure call or argument");
    const gdi::BmpImage image = gdi::BitmapToImage(pages[k].bitmap);
    if (image.width <= 0 || image.height <= 0) {
      throw base::Error(base::kErrInvalidCall, "The page has no pixels");
    }
    // The first page takes objects 3, 4 and 5, the second 6, 7 and 8; the /Kids list above relies
    // on this.
    const std::size_t page = 3 + 3 * k, contents = page + 1, raster = page + 2;
    // Dots to points, 72 an inch: 2480 dots at 300 dpi are 595.2 points.
    const std::string w = Number(image.width * 72.0 / dpi);
    const std::string h = Number(image.height * 72.0 / dpi);
    open(page);
    pdf += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
           "] /Resources << /XObject << /Page " + std::to_string(raster) +
           " 0 R >> >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
    const std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Page Do Q\n";
    open(contents);
    pdf += "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw +
           "endstream\nendobj\n";
    const std::string data = RunLengthEncode(gdi::ImageToRgb(image));
    open(raster);
    pdf += "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
           " /Height " + std::to_string(image.height) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n";
    pdf += data;
    pdf += "\nendstream\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  for (std::size_t k = 1; k < offsets.size(); ++k) {
    std::string offset = std::to_string(offsets[k]);
    // Each entry must be exactly 20 bytes, the two-byte line end included, since readers find an
    // entry by its number.
    pdf += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  base::WriteFileAtomic(path, pdf);
}

}  // namespace mdv::platform
