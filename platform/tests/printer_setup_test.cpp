// Printer set-up codes and the installed printers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/printer.h"
#include "platform/printer_setup.h"
#include "base/tests/error_of.h"

namespace mdv::platform {
namespace {

using mdv::test::ErrorOf;

// Tries a code the way a set-up window does: write it, note a refusal, write the kept
// value back.
bool Takes(HostPrinter& p, int code, int (HostPrinter::*get)() const, void (HostPrinter::*set)(int)) {
  // The getter and setter share one name, so the parameter types are what pick the right overload
  // when a caller passes &HostPrinter::PaperSize twice.
  const int kept = (p.*get)();
  bool ok = true;
  try {
    (p.*set)(code);
  } catch (const base::Error&) {
    ok = false;
  }
  // Writing the kept value back may be refused as well. That is ignored, because the answer is
  // only about the code that was tried.
  try {
    (p.*set)(kept);
  } catch (const base::Error&) {
  }
  return ok;
}

// The printer lists two papers, two bins and two qualities. Every paper code from 1 to 41, and
// then the user-defined one, is tried against that list.
TEST(PrinterSetup, OnlyTheCodesThePrinterTakesAreAccepted) {
  PrinterCapabilities caps;
  caps.papers = {1, 9};
  caps.bins = {kBinAuto, 14};
  caps.qualities = {-4, -1};
  HeadlessPrinter p(PrinterInfo{"Plotter", "HPGL", "LPT1:"}, caps);
  std::vector<int> papers;
  for (int n = 1; n <= 42; ++n) {
    const int code = n == 42 ? kPaperUser : n;
    if (Takes(p, code, &HostPrinter::PaperSize, &HostPrinter::PaperSize)) papers.push_back(code);
  }
  EXPECT_EQ(papers, (std::vector<int>{1, 9}));
  EXPECT_EQ(p.PaperSize(), 9);  // the kept value is back
  // Paper 9 is 210 mm wide: 210 / 25.4 * 300 = 2480.3, rounded to 2480 dots. Letter below is 8.5 x
  // 11 inches, hence 2550 x 3300.
  EXPECT_EQ(p.PageWidthPixels(), 2480);
  p.PaperSize(1);  // Letter at 300 dpi
  EXPECT_EQ(p.PageWidthPixels(), 2550);
  EXPECT_EQ(p.PageHeightPixels(), 3300);
  EXPECT_TRUE(Takes(p, 14, &HostPrinter::PaperBin, &HostPrinter::PaperBin));
  EXPECT_FALSE(Takes(p, 1, &HostPrinter::PaperBin, &HostPrinter::PaperBin));
  p.PrintQuality(-1);
  EXPECT_EQ(p.Dpi(), 75);
  // A refused quality raises 380 and leaves the last accepted one in force, as the next line
  // checks.
  EXPECT_EQ(ErrorOf([&] { p.PrintQuality(-2); }), 380);
  EXPECT_EQ(p.PrintQuality(), -1);
  EXPECT_EQ(p.DeviceName(), "Plotter");
}

// With no capabilities, every paper, bin and quality code tried is refused, and the settings read
// at the start must survive. The number of copies does not depend on those lists: 0 is refused as
// a value, but 3 is taken.
TEST(PrinterSetup, APrinterRefusingEveryCodeKeepsItsSettings) {
  HeadlessPrinter p(PrinterInfo{"Broken", "", ""}, PrinterCapabilities::None());
  const int paper = p.PaperSize(), bin = p.PaperBin(), quality = p.PrintQuality();
  for (int code : {1, 9, 256, -4, 0, 7, 14}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorOf([&] { p.PaperSize(code); }), 380);
    EXPECT_EQ(ErrorOf([&] { p.PaperBin(code); }), 380);
    EXPECT_EQ(ErrorOf([&] { p.PrintQuality(code); }), 380);
  }
  EXPECT_EQ(ErrorOf([&] { p.ColorMode(2); }), 380);
  EXPECT_EQ(ErrorOf([&] { p.Copies(0); }), 380);
  EXPECT_EQ(ErrorOf([&] { p.Orientation(static_cast<PageOrientation>(3)); }), 380);
  EXPECT_EQ(p.PaperSize(), paper);
  EXPECT_EQ(p.PaperBin(), bin);
  EXPECT_EQ(p.PrintQuality(), quality);
  EXPECT_EQ(p.ColorMode(), 1);
  p.Copies(3);
  EXPECT_EQ(p.Copies(), 3);
}

TEST(PrinterSetup, ThePageCannotChangeWhileADocumentIsOpen) {
  HeadlessPrinter p;
  // Printing opens the document without a separate call. From then on page changes fail with error
  // 5, not the 380 of a bad value, until KillDoc or EndDoc closes it.
  p.Print("x");
  EXPECT_EQ(ErrorOf([&] { p.PaperSize(8); }), 5);
  EXPECT_EQ(ErrorOf([&] { p.PrintQuality(-1); }), 5);
  EXPECT_EQ(p.PaperSize(), 9);
  p.KillDoc();
  p.PaperSize(8);
  EXPECT_EQ(p.PageHeightPixels(), 4961);  // A3: 420 mm at 300 dpi
}

// Offers two printers with the same device name and different drivers, so the recorded driver name
// tells which entry was opened. Open() hands out references to its own members, so the provider
// must outlive their use.
class TwoPrinters : public PrinterProvider {
 public:
  std::vector<PrinterInfo> InstalledPrinters() override {
    return {{"Office", "PS", "USB1"}, {"Office", "PCL", "USB2"}};
  }
  HostPrinter& Open(const PrinterInfo& info) override {
    opened.push_back(info.driver_name);
    return info.device_name == kPdfPrinterName ? pdf : office;
  }
  HeadlessPrinter office{PrinterInfo{"Office", "PS", "USB1"}, PrinterCapabilities::All()};
  HeadlessPrinter pdf;
  std::vector<std::string> opened;
};

TEST(PrinterSetup, InstalledPrintersAlwaysOfferPdfAndSelectTheFirstOfAName) {
  // Expects that no provider is installed yet; the PDF printer is then the only entry.
  const auto headless = Printers();
  ASSERT_EQ(headless.size(), 1u);
  EXPECT_EQ(headless[0].device_name, kPdfPrinterName);

  TwoPrinters provider;
  SetPrinterProvider(&provider);
  const auto list = Printers();
  // The provider's two printers keep their order and the PDF printer is added behind them.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].device_name, kPdfPrinterName);
  EXPECT_TRUE(SelectPrinter("Office"));
  EXPECT_EQ(provider.opened, (std::vector<std::string>{"PS"}));
  EXPECT_EQ(&Printer(), &provider.office);
  // An unknown name returns false and leaves the current printer selected.
  EXPECT_FALSE(SelectPrinter("Nobody"));
  EXPECT_EQ(&Printer(), &provider.office);
  EXPECT_TRUE(SelectPrinter(kPdfPrinterName));
  EXPECT_EQ(&Printer(), &provider.pdf);
  // Both settings outlive the test, and the selected printer is a member of the local provider.
  // Resetting them here avoids a dangling pointer and gives later tests the default again.
  SetPrinterProvider(nullptr);
  SetPrinter(nullptr);
}

// A PDF named without a suffix was written as typed, and no viewer would open it.
TEST(PrinterSetup, APdfFileNamedWithoutSuffixGetsIt) {
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {
      {"plan", "plan.pdf"},
      {"out/plan", "out/plan.pdf"},
      {"site.v2/plan", "site.v2/plan.pdf"},  // a dot in a folder is no suffix
      {"plan.", "plan.pdf"},
      {".plan", ".plan.pdf"},
      {"plan.pdf", "plan.pdf"},
      {"plan.PDF", "plan.PDF"},
      {"plan.ps", "plan.ps"},  // a suffix the user typed is kept
      {"", ""},
      {"out/", "out/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(WithPdfSuffix(c.typed), c.written);
    // The setter applies the same rule, so reading the name back gives the completed form and not
    // what was typed.
    PdfOutputFile(c.typed);
    EXPECT_EQ(PdfOutputFile(), c.written);
  }
  // The output name is shared by the whole process, so it is cleared for the tests that follow.
  PdfOutputFile("");
}

}  // namespace
}  // namespace mdv::platform
