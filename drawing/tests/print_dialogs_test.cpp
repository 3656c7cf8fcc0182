// The print, paper-scale and printer set-up windows and the dialog facade's items and
// choosers, on the scripted host with headless printers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace print_dialogs_test {

using canvas_test::ErrorNumber;

// Two printers: an office printer taking only Letter and A4 (A3 current at first when
// asked), bins 1 and 14, qualities -3 and -1; and the PDF printer taking everything.
class TwoPrinters : public platform::PrinterProvider {
 public:
  // Both printers are built once and kept for the fixture's life, so settings a window writes to
  // one of them can still be read after the window has closed.
  TwoPrinters() {
    platform::PrinterCapabilities office;
    office.papers = {1, 9};
    office.bins = {1, 14};
    office.qualities = {-3, -1};
    // The PrinterInfo must match the Office entry of InstalledPrinters, since Open picks the
    // printer by that device name.
    office_ = std::make_unique<platform::HeadlessPrinter>(
        platform::PrinterInfo{"Office", "ps", "lp0"}, office);
    pdf_ = std::make_unique<platform::HeadlessPrinter>();
  }
  // The order here is the order of the set-up window's printer box: index 0 is Office, index 1 the
  // PDF printer.
  std::vector<platform::PrinterInfo> InstalledPrinters() override {
    return {{"Office", "ps", "lp0"}, {platform::kPdfPrinterName, "PDF", "PDF:"}};
  }
  // Returns the owned object, not a copy, so a test can compare the current printer's address with
  // office() or pdf(). Any name other than "Office" gets the PDF printer.
  platform::HostPrinter& Open(const platform::PrinterInfo& p) override {
    return p.device_name == "Office" ? *office_ : *pdf_;
  }
  platform::HeadlessPrinter& office() { return *office_; }
  platform::HeadlessPrinter& pdf() { return *pdf_; }

 private:
  std::unique_ptr<platform::HeadlessPrinter> office_;
  std::unique_ptr<platform::HeadlessPrinter> pdf_;
};

class PrintDialogsTest : public ::testing::Test {
 protected:
  // The canvas state, the page scale, the printer and its provider are global to the process, so
  // each test starts by resetting or replacing them. The scripted host is already installed by
  // then, as a member of the fixture.
  void SetUp() override {
    canvas_test::ResetCanvasState();
    ResetSharedPageScale();
    platform::SetPrinterProvider(&printers);
    platform::SetPrinter(&printers.pdf());
  }
  // The global printer and provider point into this fixture's members and have to be cleared
  // before those are destroyed.
  void TearDown() override {
    platform::SetPrinter(nullptr);
    platform::SetPrinterProvider(nullptr);
    ResetSharedPageScale();
    canvas_test::ResetCanvasState();
  }
  // Counts only boxes whose first argument, the message, equals the text. A call without arguments
  // counts as 0, because the size is tested before args[0] is read.
  int MessageBoxes(const std::string& text) const {
    int n = 0;
    for (const platform::HostCall& c : host.calls("MessageBox")) n += !c.args.empty() && c.args[0] == text;
    return n;
  }
  TwoPrinters printers;
  platform::ScriptedHost host;
  // Declared after host, which it refers to, so it is destroyed first.
  platform::ScopedHost scoped{host};
};

// ---- fPrint ------------------------------------------------------------------------------

TEST_F(PrintDialogsTest, PrintWindowReadsTheCopiesOrSaysWrongCopies) {
  struct Case {
    const char* text;
    int copies;  // 0: "Wrong copies" and the window stays open
  };
  // Halves go to the even number: 2.5 gives 2 and 3.5 gives 4. Reading stops at the first
  // character that is not part of a number, so "1,5" is 1 and "4 copies" is 4. Text without a
  // number is refused like 0.
  const Case cases[] = {{"2.5", 2},  {"3.5", 4},   {" 3", 3},   {"1,5", 1},   {"4 copies", 4},
                        {"0", 0},    {"-2", 0},    {"abc", 0},  {"", 0},      {"40000", 0},
                        {"10000", 0} /* the printer takes up to 9999 */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share one printer, and a refused case must find the count still at 1.
    printers.pdf().Copies(1);
    host.ClearCalls();
    fPrint window;
    window.Load();
    // An accepted case leaves this flag true, so from the second case on the check shows that
    // opening the window clears it.
    EXPECT_FALSE(SharedPageScale().PrintConfirmed);
    window.Text1.Text(c.text);
    window.Command3.UserClick();
    if (c.copies == 0) {
      EXPECT_EQ(MessageBoxes("Wrong copies"), 1);
      EXPECT_TRUE(window.Loaded());
      EXPECT_FALSE(SharedPageScale().PrintConfirmed);
      EXPECT_EQ(printers.pdf().Copies(), 1);
    } else {
      EXPECT_EQ(MessageBoxes("Wrong copies"), 0);
      EXPECT_FALSE(window.Loaded());
      EXPECT_TRUE(SharedPageScale().PrintConfirmed);
      EXPECT_EQ(printers.pdf().Copies(), c.copies);
    }
  }
}

TEST_F(PrintDialogsTest, PrintWindowKeepsMonochromeUntilClickedAndCancelUnconfirms) {
  {
    fPrint window;
    // The script has to be queued before ShowForm, since it plays the user while the modal window
    // is up.
    host.QueueFormScript("fPrint", [](platform::Form& f) {
      auto& w = dynamic_cast<fPrint&>(f);
      w.Mono.UserClick();
      w.Command3.UserClick();
    });
    platform::Host().ShowForm(window, true);
  }
  EXPECT_TRUE(SharedPageScale().PrintConfirmed);
  EXPECT_TRUE(SharedPageScale().PrintMonochrome);
  fPrint again;
  host.QueueFormScript("fPrint", [](platform::Form& f) {
    auto& w = dynamic_cast<fPrint&>(f);
    // The shared monochrome flag is still true from the first window, yet the new window's box
    // starts unticked. As the box is not clicked, the flag keeps its value through the cancel
    // below.
    EXPECT_EQ(w.Mono.Value(), 0);
    EXPECT_EQ(w.Text1.Text(), "1");
    w.Text1.GotFocus();
    // Getting the focus selects the whole text, here the single character "1".
    EXPECT_EQ(w.Text1.SelLength(), 1);
    w.Command2.UserClick();
  });
  platform::Host().ShowForm(again, true);
  EXPECT_FALSE(SharedPageScale().PrintConfirmed);
  EXPECT_TRUE(SharedPageScale().PrintMonochrome);
}

// ---- fScale ------------------------------------------------------------------------------

TEST_F(PrintDialogsTest, ScaleWindowFillsItsBoxesAndInformationList) {
  PageScaleState& s = SharedPageScale();
  s.PageScale = 1000;
  s.PageOriginX = -12.3456;
  s.PageOriginY = 7;
  s.UnitName = "mm";
  // The extents line shows maximum minus minimum: 1234.5 - 0 across and 20 - 10 = 10 up.
  s.CaptureBox.MaxCorner = {1234.5, 20, 0, 0};
  s.CaptureBox.MinCorner = {0, 10, 0, 0};
  s.PageWidthMm = 210;
  s.PageHeightMm = 297;
  fScale window;
  window.SetLang("EN", 50);
  EXPECT_EQ(window.Caption(), "Scale ");
  EXPECT_EQ(window.Combo1.Text(), "mm");
  EXPECT_EQ(window.Text1[0].Text(), "1000");
  EXPECT_EQ(window.Text1[1].Text(), "-12.346");
  EXPECT_EQ(window.Text1[2].Text(), "7.000");
  ASSERT_EQ(window.List1.ListCount(), 4);
  EXPECT_EQ(window.List1.List(0), "                  *--- X ----* *--- Y ---*");
  // Numbers have three decimals, right-aligned in ten characters, so -12.3456 shows as -12.346 and
  // the columns stay under the heading.
  EXPECT_EQ(window.List1.List(1), "Draw Origin. . :    -12.346      7.000 mt.");
  EXPECT_EQ(window.List1.List(2), "Draw Extents . :   1234.500     10.000 mt.");
  EXPECT_EQ(window.List1.List(3), "Paper Extentts :    210.000    297.000 mm.");

  // The second argument of SetLang is the spin step. One step up gives 1000 + 50 = 1050, and two
  // steps down from there give 950.
  window.spin[0].UserClick();
  EXPECT_EQ(window.Text1[0].Text(), "1050");
  window.spin[1].UserClick();
  window.spin[1].UserClick();
  EXPECT_EQ(window.Text1[0].Text(), "950");
  // The comma counts as a decimal point here, unlike in the copies box: 12.5 + 50 = 62.5, shown as
  // 63. Rounding halves to even would give 62.
  window.Text1[0].Text("12,5");
  window.spin[0].UserClick();
  EXPECT_EQ(window.Text1[0].Text(), "63");

  // Italian for "IT" only.
  fScale italian;
  italian.SetLang("IT", 50);
  EXPECT_EQ(italian.Caption(), "Imposta Scala");
  EXPECT_EQ(italian.Label2[1].Caption(), "        Y");
  EXPECT_EQ(italian.List1.List(3).substr(0, 17), "Misure  foglio.: ");
  fScale ita;
  ita.SetLang("ITA", 50);
  EXPECT_EQ(ita.Caption(), "Scale ");
  EXPECT_EQ(ita.Command2.Caption(), "&Cancel");
}

TEST_F(PrintDialogsTest, ScaleWindowUnitsOkAndCancel) {
  PageScaleState& s = SharedPageScale();
  {
    fScale window;
    window.SetLang("", 50);
    EXPECT_EQ(window.Combo1.Text(), "mt");  // an empty unit opens on "mt"
    // Entry 1 is "cm". The choice is written to the shared state at once with its factor of 10 mm,
    // so Cancel does not take it back.
    window.Combo1.UserSelect(1);
    window.Command2.UserClick();
  }
  EXPECT_EQ(s.UnitName, "cm");  // the unit stays although cancelled
  EXPECT_EQ(s.UnitToMillimetres, 10);
  EXPECT_EQ(s.ScaleAccepted, 0);

  // A value that neither Cancel (0) nor OK (1) writes, so a refusal that touched the result would
  // show.
  s.ScaleAccepted = -1;
  fScale window;
  window.SetLang("", 50);
  // A scale of 0 or below is refused and the window stays open.
  for (const char* bad : {"0", "-50", "abc"}) {
    host.ClearCalls();
    window.Text1[0].Text(bad);
    window.Command1.UserClick();
    EXPECT_EQ(MessageBoxes("Wrong scale"), 1) << bad;
    EXPECT_TRUE(window.Loaded());
    EXPECT_EQ(s.ScaleAccepted, -1);
  }
  window.Text1[0].Text("500");
  // An empty origin box is read as 0, not refused; only the scale is checked for being above 0.
  window.Text1[1].Text("");
  window.Text1[2].Text("12,5");
  window.Command1.UserClick();
  EXPECT_FALSE(window.Loaded());
  EXPECT_EQ(s.ScaleAccepted, 1);
  EXPECT_EQ(s.PageScale, 500);
  EXPECT_EQ(s.PageOriginX, 0);
  EXPECT_EQ(s.PageOriginY, 12.5);
}

// The Italian window refused a scale in English.
TEST_F(PrintDialogsTest, ScaleWindowRefusesInItsLanguage) {
  for (const char* language : {"IT", "EN"}) {
    fScale window;
    window.SetLang(language, 50);
    host.ClearCalls();
    window.Text1[0].Text("0");
    window.Command1.UserClick();
    const bool italian = std::string(language) == "IT";
    EXPECT_EQ(MessageBoxes(italian ? "Scala errata" : "Wrong scale"), 1) << language;
    // Stops the test before the call is indexed below if no box was shown.
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    // The third argument is the box's title, which follows the window's caption in the same
    // language.
    EXPECT_EQ(host.calls("MessageBox")[0].args.at(2), italian ? "Imposta Scala" : "Scale ");
    window.Command2.UserClick();
  }
}

TEST_F(PrintDialogsTest, ScaleWindowWithTheEmptyBoxOfAnEmptyDrawing) {
  // A box with its maximum below its minimum stands for a drawing without content.
  SharedPageScale().CaptureBox.MaxCorner = {-1e30, -1e30, 0, 0};
  SharedPageScale().CaptureBox.MinCorner = {1e30, 1e30, 0, 0};
  fScale window;
  window.SetLang("EN", 50);
  // 25 is the fixed width after the label: ten characters, a space, ten more, and " mt.". Extents
  // as large as -2e30 must not widen the line.
  EXPECT_EQ(window.List1.List(2).size(), std::string("Draw Extents . : ").size() + 25);
}

// ---- fSetupPrinter -------------------------------------------------------------------

TEST_F(PrintDialogsTest, SetupWindowListsWhatThePrinterTakesAndLeavesItAsItWas) {
  platform::HeadlessPrinter& office = printers.office();
  // The window reads the current printer while loading, so the office printer has to be set first.
  platform::SetPrinter(&office);
  // Paper, bin and quality are each the second entry the printer takes, so an index of 1 below
  // means the current value was found, not the first one by default.
  office.PaperSize(9);
  office.PaperBin(14);
  office.PrintQuality(-1);
  fSetupPrinter window;
  window.Load();
  window.Init("EN");
  ASSERT_EQ(window.cbodimens.ListCount(), 2);
  EXPECT_EQ(window.cbodimens.List(0), "Letter (21,6 x 27,9 cm).");
  EXPECT_EQ(window.cbodimens.List(1), "A4 (21 x 29,7 cm)");
  EXPECT_EQ(window.cbodimens.ListIndex(), 1);
  ASSERT_EQ(window.cboAliment.ListCount(), 2);
  // Bin names stay Italian in the English window; the code to use is in ItemData.
  EXPECT_EQ(window.cboAliment.List(1), "cassetto collegato");
  EXPECT_EQ(window.cboAliment.ItemData(1), 14);
  EXPECT_EQ(window.cboAliment.ListIndex(), 1);
  ASSERT_EQ(window.cboQualita.ListCount(), 2);
  EXPECT_EQ(window.cboQualita.ItemData(0), -3);
  EXPECT_EQ(window.cboQualita.List(0), "");  // the names come with Init, after the load
  EXPECT_EQ(office.PaperSize(), 9);
  EXPECT_EQ(office.PaperBin(), 14);
  EXPECT_EQ(office.PrintQuality(), -1);
  EXPECT_EQ(window.Combo1.ListCount(), 2);
  EXPECT_EQ(window.Combo1.Text(), "Office");
  EXPECT_EQ(window.frame1.Caption(), "Printer");
  EXPECT_EQ(window.QualityNames[1], "mediun");
  EXPECT_TRUE(window.optOrient[0].Value());

  // Choices reach the printer at once.
  window.cbodimens.UserSelect(0);
  EXPECT_EQ(office.PaperSize(), 1);
  window.optOrient[1].UserClick();
  EXPECT_EQ(office.Orientation(), platform::PageOrientation::kLandscape);
  // Another printer: label2 follows, the paper list stays the office's.
  window.Combo1.UserSelect(1);
  // Compares addresses: the current printer must be the provider's own object.
  EXPECT_EQ(&platform::Printer(), &printers.pdf());
  EXPECT_EQ(window.label2.Caption(), platform::kPdfPrinterName);
  EXPECT_EQ(window.cbodimens.ListCount(), 2);
}

TEST_F(PrintDialogsTest, SetupWindowPaperCodesTextsAndLanguages) {
  fSetupPrinter window;  // on the PDF printer, which takes every code
  window.Load();
  ASSERT_EQ(window.cbodimens.ListCount(), 42);
  // The list index is not the paper code: entry 8 is A4, code 9, and the last entry, 41, is code
  // 256. The code has to be read from ItemData.
  EXPECT_EQ(window.cbodimens.List(41), "USER");
  EXPECT_EQ(window.cbodimens.ItemData(41), 256);
  EXPECT_EQ(window.cbodimens.List(8), "A4 (21 x 29,7 cm)");
  // Before Init the frame shows the current printer's name; Init replaces it with a translated
  // text.
  EXPECT_EQ(window.frame1.Caption(), platform::kPdfPrinterName);
  window.Init("RO");  // unknown: the design texts stay
  EXPECT_EQ(window.Caption(), "Setup printer ");
  EXPECT_EQ(window.Lbltipo.Caption(), "Tipo:");
  window.Init("IT");
  // Three texts joined, so one comparison shows that "IT" and "ITA" give the same language here,
  // unlike in the scale window.
  const std::string it = window.Caption() + window.Lblformato.Caption() + window.QualityNames[3];
  window.Init("ITA");
  EXPECT_EQ(window.Caption() + window.Lblformato.Caption() + window.QualityNames[3], it);
  EXPECT_EQ(it, "Imposta stampanteFormatobozza");
  window.Init("ES");
  EXPECT_EQ(window.Frame2.Caption(), "Posición");

  // A current paper the printer does not list: nothing selected.
  platform::PrinterCapabilities only_a4;
  only_a4.papers = {9};
  platform::HeadlessPrinter narrow({"Narrow", "", ""}, only_a4);
  platform::SetPrinter(&narrow);
  // A printer that takes no code at all leaves the lists empty, and the index -1 means nothing is
  // selected.
  platform::PrinterCapabilities none = platform::PrinterCapabilities::None();
  platform::HeadlessPrinter refuses({"Refuses", "", ""}, none);
  platform::SetPrinter(&refuses);
  fSetupPrinter empty;
  empty.Load();
  EXPECT_EQ(empty.cbodimens.ListCount(), 0);
  EXPECT_EQ(empty.cbodimens.ListIndex(), -1);
  EXPECT_EQ(empty.cboQualita.ListCount(), 0);
}

// ---- cDialog -----------------------------------------------------------------------------

TEST_F(PrintDialogsTest, DialogDefaultsItemsAndIndexes) {
  cDialog d;
  EXPECT_EQ(d.ScaleStep, 50);
  EXPECT_EQ(d.PPFontName, "Arial");
  EXPECT_EQ(d.PPFontSize, 10);
  EXPECT_EQ(d.PrePrintCount(), 0);
  EXPECT_EQ(d.Folder, "");
  d.AddPrePrintString("one", 1, 2);
  // An item keeps the font size in force when it was added: "one" stays at 10 and "two" gets 14.
  d.PPFontSize = 14;
  d.AddPrePrintString("two", 3, 4);
  d.AddPrePrintLine(1, 2, 3, 4);
  ASSERT_EQ(d.PrePrintCount(), 3);
  std::string tp, s, fn;
  float fs = 0, x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  d.GetPPData(1, tp, s, fn, fs, x, y, x1, y1, x2, y2);
  EXPECT_EQ(fs, 10);
  d.GetPPData(2, tp, s, fn, fs, x, y, x1, y1, x2, y2);
  EXPECT_EQ(fs, 14);
  EXPECT_EQ(s, "two");
  // The variables still hold the values of "two", so the empty text and font show that a line item
  // overwrites every output.
  d.GetPPData(3, tp, s, fn, fs, x, y, x1, y1, x2, y2);
  EXPECT_EQ(tp, "lin");
  EXPECT_EQ(s, "");
  EXPECT_EQ(fn, "");
  EXPECT_EQ(fs, 0);
  EXPECT_EQ(x2, 3);
  // Items count from 1. Index 0 gives a blank item without an error, while -1 and 4, outside 0 to
  // 3, raise error 9, subscript out of range.
  d.GetPPData(0, tp, s, fn, fs, x, y, x1, y1, x2, y2);
  EXPECT_EQ(tp, "");
  EXPECT_EQ(fn, "");
  EXPECT_EQ(x2, 0);
  EXPECT_EQ(ErrorNumber([&] { d.GetPPData(-1, tp, s, fn, fs, x, y, x1, y1, x2, y2); }), 9);
  EXPECT_EQ(ErrorNumber([&] { d.GetPPData(4, tp, s, fn, fs, x, y, x1, y1, x2, y2); }), 9);
  // Setting the count to 0 drops the items, and the next one added becomes item 1.
  d.PrePrintCount(0);
  d.AddPrePrintLine(0, 0, 1, 1);
  EXPECT_EQ(d.PrePrintCount(), 1);
}

TEST_F(PrintDialogsTest, DialogChoosersThroughTheHost) {
  cDialog d;
  // With no answer queued the host acts as if the user cancelled. The result is -1 because 0 is a
  // valid colour, black.
  EXPECT_EQ(d.ChooseColor(0), -1);
  host.QueueColor(0x00FF80);
  EXPECT_EQ(d.ChooseColor(0), 0x00FF80);
  host.QueueFolder("/home/user/maps/");
  d.ChooseFolder("Where?");
  // Folder holds the path without its trailing slash, then a line break and the last folder's
  // name.
  EXPECT_EQ(d.Folder, "/home/user/maps\r\nmaps");
  d.ChooseFolder();  // cancelled
  EXPECT_EQ(d.Folder, "");
}

TEST_F(PrintDialogsTest, DialogByName) {
  auto d = std::make_shared<cDialog>();
  // Takes the arguments by value, so anything Invoke writes into them is lost; a method with
  // output arguments needs its own vector, as below.
  auto call = [&](const char* name, base::InvokeKind kind, std::vector<base::Variant> args) {
    const int id = d->GetMemberId(name);
    EXPECT_NE(id, base::kNoMember) << name;
    return d->Invoke(id, kind, args);
  };
  using K = base::InvokeKind;
  // Member names are found whatever their case: "scalestep" reaches ScaleStep.
  EXPECT_EQ(call("scalestep", K::PropertyGet, {}).ToDouble(), 50);
  call("PPFontName", K::PropertyLet, {base::Variant(std::string("Courier"))});
  call("AddPrePrintString", K::Method,
       {base::Variant(std::string("t")), base::Variant(1.0), base::Variant(2.0)});
  EXPECT_EQ(call("PrePrintCount", K::PropertyGet, {}).ToLong(), 1);
  // One slot for each GetPPData parameter, in order: the index, then type, text, font name, font
  // size, x, y and the line's four coordinates. Slot 6 is therefore y, which is 2 here.
  std::vector<base::Variant> out(11);
  out[0] = base::Variant(1);
  d->Invoke(d->GetMemberId("GetPPData"), K::Method, out);
  EXPECT_EQ(out[1].ToString(), "txt");
  EXPECT_EQ(out[3].ToString(), "Courier");
  EXPECT_EQ(out[6].ToDouble(), 2);
  EXPECT_EQ(call("ChooseColor", K::Method, {}).ToLong(), -1);
  EXPECT_EQ(d->GetMemberId("NoSuchMember"), base::kNoMember);
}

}  // namespace print_dialogs_test
}  // namespace mdv::drawing
