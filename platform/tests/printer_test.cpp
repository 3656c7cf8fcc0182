// The headless printer: page size from paper, resolution and orientation, its scale
// modes, the document's pages, and pages written as bitmap and PDF files.

#include "platform/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"
#include "platform/pdf_output.h"

namespace mdv::platform {
namespace printer_test {

constexpr gdi::COLORREF kWhite = 0xFFFFFF;
constexpr gdi::COLORREF kBlack = 0;

// Returns the number of the base::Error that f throws, or 0 when it returns normally. Exceptions
// of other types pass through and fail the test.
int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

TEST(PrinterTest, PageSizeFollowsPaperResolutionAndOrientation) {
  struct Case {
    double w_mm, h_mm;
    int dpi;
    PageOrientation orientation;
    int w, h;
  };
  // Dots are millimetres / 25.4 * dpi, rounded to the nearest: 210 mm at 300 dpi is 2480.3, so
  // 2480, and 297 mm is 3507.9, so 3508. Landscape swaps the two results.
  const Case cases[] = {
      {210, 297, 300, PageOrientation::kPortrait, 2480, 3508},
      {210, 297, 300, PageOrientation::kLandscape, 3508, 2480},
      {25.4, 12.7, 72, PageOrientation::kPortrait, 72, 36},
      {25.4, 12.7, 72, PageOrientation::kLandscape, 36, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w_mm << "x" << c.h_mm << " @" << c.dpi);
    HeadlessPrinter p(c.w_mm, c.h_mm, c.dpi);
    p.Orientation(c.orientation);
    EXPECT_EQ(p.PageWidthPixels(), c.w);
    EXPECT_EQ(p.PageHeightPixels(), c.h);
    // The toolkit's page size is in twips, the device answers in dots.
    EXPECT_FLOAT_EQ(p.Width(), c.w * 1440.0f / c.dpi);
    // The twips come from the rounded dots, not from the millimetres: 3508 * 1440 / 300 = 16838.4,
    // where 297 mm itself would be about 16837.8.
    EXPECT_FLOAT_EQ(p.Height(), c.h * 1440.0f / c.dpi);
    EXPECT_EQ(gdi::GetDeviceCaps(p.hDC(), gdi::HORZRES), c.w);
    EXPECT_EQ(gdi::GetDeviceCaps(p.hDC(), gdi::VERTRES), c.h);
    EXPECT_EQ(gdi::GetDeviceCaps(p.hDC(), gdi::LOGPIXELSY), c.dpi);
    EXPECT_EQ(gdi::GetDeviceCaps(p.hDC(), gdi::TECHNOLOGY), gdi::DT_RASPRINTER);
  }
}

TEST(PrinterTest, ScaleModesConvertAtThePrinterResolution) {
  HeadlessPrinter p(25.4, 25.4, 72);  // 72 x 72 dots, 1440 x 1440 twips
  struct Case {
    std::int16_t mode;
    float width, height;
  };
  // One inch in each unit. A character cell is 120 x 240 twips, so 1440 twips hold 12 across and 6
  // down; a himetric unit is 0.01 mm, giving 2540.
  const Case cases[] = {
      {kScaleTwips, 1440, 1440},      {kScalePoints, 72, 72},
      {kScalePixels, 72, 72},         {kScaleCharacters, 12, 6},
      {kScaleMillimetres, 25.4f, 25.4f}, {kScaleHimetric, 2540, 2540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    p.ScaleMode(c.mode);
    EXPECT_FLOAT_EQ(p.ScaleWidth(), c.width);
    EXPECT_FLOAT_EQ(p.ScaleHeight(), c.height);
  }
  // Refused modes must leave the last valid one in place, checked after both attempts.
  EXPECT_EQ(ErrorNumber([&] { p.ScaleMode(0); }), kErrInvalidPropertyValue);
  EXPECT_EQ(ErrorNumber([&] { p.ScaleMode(7); }), kErrInvalidPropertyValue);
  EXPECT_EQ(p.ScaleMode(), kScaleHimetric);
}

TEST(PrinterTest, BadPageSetUpIsRefused) {
  EXPECT_EQ(ErrorNumber([] { HeadlessPrinter(0, 297, 300); }), kErrInvalidPropertyValue);
  EXPECT_EQ(ErrorNumber([] { HeadlessPrinter(210, 297, 0); }), kErrInvalidPropertyValue);
  // 10000 mm at 600 dpi would be about 236,220 dots across, which is refused just like a zero
  // width or a zero resolution.
  EXPECT_EQ(ErrorNumber([] { HeadlessPrinter(10000, 297, 600); }), kErrInvalidPropertyValue);
  HeadlessPrinter p(25.4, 25.4, 72);
  // Printing even a blank opens the document, and that locks paper and orientation.
  p.Print(" ");
  EXPECT_EQ(ErrorNumber([&] { p.SetPaper(50, 50, 72); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorNumber([&] { p.Orientation(PageOrientation::kLandscape); }),
            base::kErrInvalidCall);
  // Had the refused SetPaper taken effect, 50 mm at 72 dpi would give 142 dots here.
  EXPECT_EQ(p.PageWidthPixels(), 72);
}

TEST(PrinterTest, DocumentsKeepTheirPagesUntilEndedOrKilled) {
  HeadlessPrinter p(25.4, 25.4, 72);
  // Ending when no document is open must neither fail nor raise the count.
  p.EndDoc();  // nothing open: nothing printed
  EXPECT_EQ(p.EndDocCount(), 0);
  // Drawing on the DC before the document opens goes nowhere.
  EXPECT_EQ(gdi::SetPixel(p.hDC(), 1, 1, kBlack), gdi::CLR_INVALID);

  p.ScaleMode(kScalePixels);
  // The first drawing call opens the document by itself; no start call is needed.
  p.Line(0, 0, 10, 0, LineShape::kSegment, 0);  // page 1
  p.NewPage();
  p.Line(0, 5, 10, 5, LineShape::kSegment, 0);  // page 2
  EXPECT_TRUE(p.DocumentOpen());
  // Pages of an open document are not counted yet. They join the finished ones at EndDoc, so the
  // count goes from 0 straight to 2.
  EXPECT_EQ(p.PageCount(), 0);
  p.EndDoc();
  ASSERT_EQ(p.PageCount(), 2);
  // Pages are numbered from 1. Each line has to be on its own page only, which shows that NewPage
  // starts with clean white paper.
  EXPECT_EQ(p.PagePixel(1, 3, 0), kBlack);
  EXPECT_EQ(p.PagePixel(1, 3, 5), kWhite);
  EXPECT_EQ(p.PagePixel(2, 3, 0), kWhite);
  EXPECT_EQ(p.PagePixel(2, 3, 5), kBlack);

  p.Print("x");
  // Killing the document drops its page but keeps the two pages finished earlier.
  p.KillDoc();
  EXPECT_FALSE(p.DocumentOpen());
  EXPECT_EQ(p.PageCount(), 2);
  EXPECT_EQ(p.KillDocCount(), 1);
  EXPECT_EQ(ErrorNumber([&] { p.Page(3); }), base::kErrSubscript);
  EXPECT_EQ(ErrorNumber([&] { p.Page(0); }), base::kErrSubscript);
  p.ClearPages();
  EXPECT_EQ(p.PageCount(), 0);
}

TEST(PrinterTest, LinesAndPrintPositionUseTheScaleMode) {
  HeadlessPrinter p(25.4, 25.4, 72);  // a character is 6 dots across and 12 down
  p.ScaleMode(kScaleCharacters);
  p.Line(1, 2, 5, 2, LineShape::kSegment, 0);
  p.CurrentX(3);
  p.CurrentY(1);
  p.Print("");
  // Printing an empty string still ends the line, so the position returns to the left edge from
  // column 3.
  EXPECT_FLOAT_EQ(p.CurrentX(), 0);
  p.EndDoc();
  for (int x = 0; x < 40; ++x) {
    SCOPED_TRACE(x);
    // Columns 1 to 5 at 6 dots each run from x = 6 to 30, and row 2 at 12 dots is y = 24. The end
    // point itself is not drawn, so the last black dot is at 29.
    EXPECT_EQ(p.PagePixel(1, x, 24), x >= 6 && x < 30 ? kBlack : kWhite);
  }
}

TEST(PrinterTest, SavePageBmpWritesThePageAs24Bits) {
  HeadlessPrinter p(25.4, 12.7, 10);  // 10 x 5 dots
  p.ScaleMode(kScalePixels);
  p.Line(2, 3, 6, 3, LineShape::kSegment, 0x0000FF);
  p.EndDoc();
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / "printer_page.bmp").string();
  p.SavePageBmp(1, path);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const gdi::BmpImage image = gdi::DecodeBmp(bytes);
  EXPECT_EQ(image.width, 10);
  EXPECT_EQ(image.height, 5);
  EXPECT_EQ(image.bits_per_pixel, 24);
  // Rows are padded to a multiple of four bytes: 10 pixels take 30 bytes, stored as 32.
  const int row = gdi::BmpRowBytes(10, 24);
  // Bitmap pixels are stored blue, green, red, so pure red is 0, 0, 255, although the drawing
  // colour 0x0000FF keeps red in its low byte. Row 0 of the decoded pixels is the top of the page.
  auto red_at = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y * row + x * 3);
    return image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 255;
  };
  EXPECT_TRUE(red_at(2, 3));
  EXPECT_TRUE(red_at(5, 3));
  // The line to x = 6 stops one dot short, at 5.
  EXPECT_FALSE(red_at(6, 3));
  EXPECT_FALSE(red_at(2, 2));
  EXPECT_EQ(ErrorNumber([&] { p.SavePageBmp(2, path); }), base::kErrSubscript);
  std::filesystem::remove(path);
}

// RunLengthDecode as a PDF reader does it.
std::vector<std::uint8_t> RunLengthDecode(std::string_view in) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < in.size()) {
    // The length byte picks the form: 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats the
    // next byte 257 - n times, and 128 ends the data. So 255 means two copies and 129 means 128,
    // the longest run.
    const auto n = static_cast<std::uint8_t>(in[i++]);
    if (n == 128) break;
    if (n < 128) {
      for (int k = 0; k <= n; ++k) out.push_back(static_cast<std::uint8_t>(in[i++]));
    } else {
      out.insert(out.end(), 257 - n, static_cast<std::uint8_t>(in[i++]));
    }
  }
  // The end marker must be the last byte. This is EXPECT and not ASSERT because the function
  // returns a value, which ASSERT does not allow.
  EXPECT_EQ(i, in.size()) << "data after the end marker";
  return out;
}

TEST(PdfOutputTest, RunLengthEncodingDecodesToItsInput) {
  // The fixed seed makes the random cases the same on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  // Lengths 128 and 129 lie on either side of the longest run one length byte can describe. The
  // 300 random bytes below do the same for literal stretches, which also hold at most 128.
  std::vector<std::vector<std::uint8_t>> cases = {
      {}, {7}, {7, 7}, {7, 7, 7}, std::vector<std::uint8_t>(128, 255),
      std::vector<std::uint8_t>(129, 255), std::vector<std::uint8_t>(1000, 0)};
  std::vector<std::uint8_t> literal(300);
  for (std::uint8_t& b : literal) b = static_cast<std::uint8_t>(rng());
  cases.push_back(literal);
  std::vector<std::uint8_t> mixed;
  for (int k = 0; k < 2000; ++k) {
    const std::uint8_t b = static_cast<std::uint8_t>(rng() % 4);
    // Runs of 1 to 5 equal bytes from four values, so that literal stretches and repeats keep
    // alternating.
    mixed.insert(mixed.end(), 1 + rng() % 5, b);
  }
  cases.push_back(mixed);
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    const std::string encoded = RunLengthEncode(bytes);
    ASSERT_FALSE(encoded.empty());
    EXPECT_EQ(static_cast<std::uint8_t>(encoded.back()), 128);
    EXPECT_EQ(RunLengthDecode(encoded), bytes);
  }
  // White paper: a 3,000-byte white row takes a few dozen bytes.
  EXPECT_LT(RunLengthEncode(std::vector<std::uint8_t>(3000, 255)).size(), 60u);
}

TEST(PrinterTest, SavePagesPdfWritesEveryPageAtItsResolution) {
  HeadlessPrinter p(25.4, 12.7, 10);  // 10 x 5 dots
  p.ScaleMode(kScalePixels);
  p.Line(2, 3, 6, 3, LineShape::kSegment, 0x0000FF);
  p.NewPage();
  p.Line(0, 0, 9, 4, LineShape::kSegment, 0x00FF00);
  p.EndDoc();
  // Allowed because the document has ended. The two finished pages keep their 10 x 5 dots; only
  // the third is made at 20 x 10.
  p.SetPaper(25.4, 12.7, 20);  // the same sheet at 20 x 10 dots
  p.ScaleMode(kScalePixels);
  p.Line(1, 1, 19, 1, LineShape::kSegment, 0xFF0000);
  p.EndDoc();
  ASSERT_EQ(p.PageCount(), 3);
  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / "printer_pages.pdf").string();
  p.SavePagesPdf(path);
  std::ifstream in(path, std::ios::binary);
  const std::string pdf{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);

  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  // The cross-reference table points at each object.
  const std::size_t start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  // The last "startxref" is searched from the end; 10 skips the word and its line break to reach
  // the table's offset.
  const std::size_t xref = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // "xref\n0 <objects>\n", then one 20-byte entry per object, the free object 0 first.
  const std::size_t objects = std::stoul(pdf.substr(xref + 7));
  // Two objects for the document, three for each page and the free object 0: 12 in all.
  EXPECT_EQ(objects, 2u + 3 * 3 + 1);
  const std::size_t entries = pdf.find('\n', xref + 7) + 1;
  for (std::size_t k = 1; k < objects; ++k) {
    // Every entry is exactly 20 bytes and begins with a 10-digit offset, so entry k can be reached
    // by multiplying. At that offset the object's own number must stand.
    const std::size_t offset = std::stoul(pdf.substr(entries + 20 * k, 10));
    const std::string object = std::to_string(k) + " 0 obj";
    EXPECT_EQ(pdf.compare(offset, object.size(), object), 0) << k;
  }
  // Every page is the 1 x 0.5 inch sheet; the images hold the pages' pixels.
  std::size_t at = 0;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    // 1 inch and half an inch at 72 points each, the same for all pages whatever their resolution.
    // The search position only moves forward, so each page must be followed by its own image.
    at = pdf.find("/MediaBox [0 0 72 36]", at);
    ASSERT_NE(at, std::string::npos);
    const int w = page == 3 ? 20 : 10, h = page == 3 ? 10 : 5;
    const std::string head = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
    at = pdf.find(head, at);
    ASSERT_NE(at, std::string::npos);
    const std::size_t length = std::stoul(pdf.substr(pdf.find("/Length ", at) + 8));
    const std::size_t data = pdf.find("stream\n", at) + 7;
    const std::vector<std::uint8_t> rgb = RunLengthDecode(std::string_view(pdf).substr(data, length));
    // Three bytes a pixel without row padding: 150 for the first two pages and 600 for the third.
    // The check also keeps the indexes below in range.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // A COLORREF holds red in its lowest byte, while the image stores red first, hence the
        // shifts by 0, 8 and 16.
        const gdi::COLORREF c = p.PagePixel(page, x, y);
        const std::size_t i = static_cast<std::size_t>((y * w + x) * 3);
        ASSERT_EQ(rgb[i], c & 0xFF) << x << "," << y;
        ASSERT_EQ(rgb[i + 1], (c >> 8) & 0xFF) << x << "," << y;
        ASSERT_EQ(rgb[i + 2], (c >> 16) & 0xFF) << x << "," << y;
      }
    }
    // Jumps over the compressed bytes so that the next search cannot match something inside them.
    at = data + length;
  }
  // Makes sure the comparison was not between blank pages: this dot lies on the line drawn on page
  // 1.
  EXPECT_NE(p.PagePixel(1, 2, 3), kWhite);
  p.ClearPages();
  EXPECT_EQ(ErrorNumber([&] { p.SavePagesPdf(path); }), base::kErrSubscript);
  // With no pages the call must fail before creating anything. The earlier file was removed above,
  // so one found here would be new.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PrinterTest, InstalledPrinterIsTheOneTheLibrariesUse) {
  HeadlessPrinter mine(25.4, 25.4, 72);
  // The printer is installed by address, not copied, so it has to be taken out again before the
  // local object goes away. Passing nullptr brings back another printer, and Printer() can still
  // be called.
  SetPrinter(&mine);
  EXPECT_EQ(&Printer(), &mine);
  SetPrinter(nullptr);
  EXPECT_NE(&Printer(), &mine);
}

}  // namespace printer_test
}  // namespace mdv::platform
