// The print dialog before the print command, and the colour picker.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/tests/scratch_dir.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/printer_setup.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/palette.h"
#include "program/commands/print_dialog.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/printing.h"
#include "program/services/string_table.h"
#include "program/workspace/prop_handler.h"

namespace mdv::commands {
namespace print_palette_test {

// Two printers beside the PDF entry, the second one current at first.
class TwoPrinters : public platform::PrinterProvider {
 public:
  // The order here fixes the indices in the dialog's list: "Office" is 0, "Plotter" is 1, and the
  // PDF entry comes after them at 2.
  std::vector<platform::PrinterInfo> list{{"Office", "drv", "lp0"}, {"Plotter", "drv", "lp1"}};
  // Keyed by device name, so that opening a printer again finds the object that already holds its
  // paper, orientation and bin.
  std::map<std::string, std::unique_ptr<platform::HeadlessPrinter>> open;
  std::vector<std::string> opened;
  std::vector<platform::PrinterInfo> InstalledPrinters() override { return list; }
  // Makes the printer on the first request for its name and hands back that same one later. The
  // returned reference stays good while this provider lives, because the map owns the printer
  // through a pointer.
  platform::HostPrinter& Open(const platform::PrinterInfo& p) override {
    opened.push_back(p.device_name);
    auto& slot = open[p.device_name];
    platform::PrinterCapabilities caps = platform::PrinterCapabilities::All();
    // The set-up test answers with bin 2, which has to be among the bins the printer offers.
    caps.bins = {1, 2, platform::kBinAuto};
    if (!slot) slot = std::make_unique<platform::HeadlessPrinter>(p, caps);
    return *slot;
  }
};

// Member order matters: the settings scope refers to the store and the host scope to the host, so
// each scope is declared after its target and destroyed before it.
struct Env {
  test::ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  TwoPrinters printers;
  // The provider goes in before "Plotter" is selected, since the name is looked up among its
  // printers. The list of opened names is emptied afterwards so that this selection does not
  // count. The colour mode outlives a single test, so it is cleared here and again at the end.
  Env() {
    platform::SetPrinterProvider(&printers);
    platform::SelectPrinter("Plotter");
    printers.opened.clear();
    drawing_window::PrintColourMode().clear();
  }
  // This body runs before the members are destroyed, so the platform lets go of the current
  // printer and the provider while `printers` still exists.
  ~Env() {
    platform::SetPrinter(nullptr);
    platform::SetPrinterProvider(nullptr);
    drawing_window::PrintColourMode().clear();
  }
};

// The scripts run while the dialog is up, so their checks see its opening state, and the checks
// after ShowPrintDialog see what it left behind. The three dialogs share one Env, and the second
// relies on what the first changed.
TEST(PrintDialog, ListsThePrintersWithTheCurrentOneChosenAndAnswersCancelUnlessOk) {
  Env env;
  DialogAnswer = "OK";  // left from an earlier print
  env.host.QueueFormScript("fPrint", [](platform::Form& form) {
    auto& f = static_cast<fPrint&>(form);
    EXPECT_EQ(DialogAnswer, "CANCEL");
    ASSERT_EQ(f.Combo1.ListCount(), 3);
    EXPECT_EQ(f.Combo1.List(0), "Office");
    EXPECT_EQ(f.Combo1.List(2), platform::kPdfPrinterName);
    EXPECT_EQ(f.Combo1.ListIndex(), 1);
    EXPECT_EQ(f.Mono.Value(), 0);
    // Selecting in the list changes the current printer at once: "Office" is still current below
    // although this dialog is cancelled.
    f.Combo1.UserSelect(0);
    f.Mono.Value(1);
    f.Command2_Click();
  });
  EXPECT_EQ(ShowPrintDialog(), "CANCEL");
  EXPECT_EQ(platform::Printer().DeviceName(), "Office");
  // The colour mode is kept whatever the answer; no job was begun.
  EXPECT_EQ(drawing_window::PrintColourMode(), "MONO");
  EXPECT_EQ(static_cast<platform::HeadlessPrinter&>(platform::Printer()).PageCount(), 0);

  env.host.QueueFormScript("fPrint", [](platform::Form& form) {
    auto& f = static_cast<fPrint&>(form);
    // "Office" at 0 is the choice kept from the cancelled dialog, no longer "Plotter" at 1.
    EXPECT_EQ(f.Combo1.ListIndex(), 0);
    // Going to 1 first makes the step to 0 a real change whichever way the box opened, and that
    // step turns the mode from "MONO" back to empty.
    f.Mono.Value(1);
    f.Mono.Value(0);
    f.Command1_Click();
  });
  EXPECT_EQ(ShowPrintDialog(), "OK");
  EXPECT_EQ(drawing_window::PrintColourMode(), "");
  // The close box leaves the answer at CANCEL.
  env.host.QueueFormScript("fPrint", [](platform::Form& form) { form.Unload(); });
  EXPECT_EQ(ShowPrintDialog(), "CANCEL");
}

// The set-up button only refreshed the printer: the standard set-up now chooses the
// printer and gives it the paper, orientation and bin, which the printed page follows.
// The standard set-up dialog, scripted: what it was asked with, and its answers in turn.
struct SetupDialog {
  std::vector<platform::PrinterSetup> asked;
  std::vector<platform::PrinterSetupResult> answers;
  // Answers are taken from the front, one for each time the set-up opens. Once they run out the
  // dialog counts as cancelled, giving false with the current set-up unchanged.
  SetupDialog() {
    platform::SetPrinterSetupDialog([this](const platform::PrinterSetup& current) {
      asked.push_back(current);
      if (answers.empty()) return platform::PrinterSetupResult{false, current};
      platform::PrinterSetupResult answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    });
  }
  // The installed function captures `this`, so it has to be removed before the object goes.
  ~SetupDialog() { platform::SetPrinterSetupDialog(nullptr); }
};

TEST(PrintDialog, SetUpGivesTheChosenPrinterItsPaperOrientationAndBin) {
  Env env;
  SetupDialog dialog;
  // The leading true means accepted; then come printer, paper 8, orientation 2 and bin 2.
  dialog.answers.push_back({true, {"Office", 8, 2, 2, ""}});  // A3 landscape, lower bin
  env.host.QueueFormScript("fPrint", [](platform::Form& form) {
    auto& f = static_cast<fPrint&>(form);
    f.Command3_Click();
    EXPECT_EQ(f.Combo1.ListIndex(), 0);  // the list follows the chosen printer
    f.Command3_Click();                  // cancelled: nothing changes
    f.Command1_Click();
  });
  EXPECT_EQ(ShowPrintDialog(), "OK");
  ASSERT_EQ(dialog.asked.size(), 2u);
  auto fields = [](const platform::PrinterSetup& s) {
    return std::to_string(s.paper) + " " + std::to_string(s.orientation) + " " + std::to_string(s.bin);
  };
  // The first request describes "Plotter" before any change, as paper, orientation and bin. The
  // second describes "Office" with 8 2 2, which shows that the first answer had already been
  // applied when the button was pressed again.
  EXPECT_EQ(dialog.asked[0].printer, "Plotter");
  EXPECT_EQ(fields(dialog.asked[0]), "9 1 7");
  EXPECT_EQ(dialog.asked[1].printer, "Office");
  EXPECT_EQ(fields(dialog.asked[1]), "8 2 2");
  platform::HostPrinter& printer = platform::Printer();
  EXPECT_EQ(printer.DeviceName(), "Office");
  EXPECT_EQ(printer.PaperSize(), 8);
  EXPECT_EQ(printer.Orientation(), platform::PageOrientation::kLandscape);
  EXPECT_EQ(printer.PaperBin(), 2);
  // The page is A3 across: 420 by 297 millimetres.
  printer.ScaleMode(platform::kScaleMillimetres);
  // A3 upright is 297 wide, so a width of 420 shows that the orientation reached the page as well
  // as the paper size. The tolerance of 1 mm absorbs rounding to device units.
  EXPECT_NEAR(printer.ScaleX(printer.Width(), platform::kScaleTwips, platform::kScaleMillimetres), 420, 1);
  EXPECT_NEAR(printer.ScaleY(printer.Height(), platform::kScaleTwips, platform::kScaleMillimetres), 297, 1);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
}

// A printer the set-up names but the system no longer lists is said, not chosen.
TEST(PrintDialog, SetUpOfAPrinterThatIsGoneChangesNothing) {
  Env env;
  SetupDialog dialog;
  dialog.answers.push_back({true, {"Gone", 8, 2, 2, ""}});
  env.host.QueueFormScript("fPrint", [](platform::Form& form) {
    static_cast<fPrint&>(form).Command3_Click();
    static_cast<fPrint&>(form).Command2_Click();
  });
  ShowPrintDialog();
  EXPECT_EQ(platform::Printer().DeviceName(), "Plotter");
  // Paper 9 is what "Plotter" started with, so the 8 from the refused set-up was not applied to it
  // either.
  EXPECT_EQ(platform::Printer().PaperSize(), 9);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
}

// The answer travels in the form's Tag: a click replaces "was" with the colour as a decimal
// number, while Escape and deactivation leave "was" in place. In each case the window ends up
// hidden.
TEST(Palette, AClickAnswersTheCellsColourAndEscapeOrLeavingAnswersNothing) {
  Env env;
  struct Case {
    const char* action;
    std::string tag;
  };
  // Colours keep red in the low byte, so 0x0000FF is red and its tag is "255". A system row n
  // answers 0x80000000 + n as a signed number: row 5 gives -2147483643, and row 24, which is 0x18,
  // gives -2147483624.
  const Case cases[] = {{"palette 2,1", std::to_string(0x0000FF)},
                        {"palette 0,0", "1"},
                        {"system 5", std::to_string(static_cast<std::int32_t>(0x80000005u))},
                        {"system 24", std::to_string(static_cast<std::int32_t>(0x80000018u))},
                        {"escape", "was"},
                        {"deactivate", "was"}};
  for (const Case& c : cases) {
    frmPalette p;
    p.Load();
    p.Show();
    p.Tag("was");
    ASSERT_EQ(p.fgPalette.Rows(), 6);
    ASSERT_EQ(p.fgPalette.Cols(), 8);
    ASSERT_EQ(p.fgSystem.Rows(), 25);
    EXPECT_EQ(p.fgSystem.TextMatrix(13, 1), "HighLight");
    const std::string a = c.action;
    if (a.rfind("palette", 0) == 0) {
      // The mouse-down names the cell and the click then answers for it, so the order counts. In
      // "palette 2,1" characters 8 and 10 are the row and column; single digits are enough for a 6
      // by 8 grid.
      p.fgPalette.UserMouseDown(1, 0, 0, 0, a[8] - '0', a[10] - '0');
      p.fgPalette.UserClick();
    } else if (a.rfind("system", 0) == 0) {
      p.fgSystem.UserMouseDown(1, 0, 0, 0, std::stoi(a.substr(7)), 1);
      p.fgSystem.UserClick();
    } else if (a == "escape") {
      // Enter, key 13, must leave the window open; Escape, 27, closes it.
      int key = 13;
      p.Form_KeyDown(key, 0);
      EXPECT_TRUE(p.Visible());
      key = 27;
      p.Form_KeyDown(key, 0);
    } else {
      p.Form_Deactivate();
    }
    EXPECT_EQ(p.Tag(), c.tag) << a;
    EXPECT_FALSE(p.Visible()) << a;
  }
}

// The colour button of a colour row opened the toolkit's colour dialog: it opens the
// palette window beside the cell, and the colour chosen there is the setting's.
TEST(Palette, TheColourButtonOfTheSettingsGridOpensThePaletteBesideTheCell) {
  test::CommandEnv env(InstallCommands);
  platform::FlexGrid& grid = env.graf->Flex1;
  // Gives the settings grid a fixed screen position and answers false for other grids, so the
  // expected place can be worked out without a real window.
  workspace::SetGridScreenOrigin([&grid](const platform::FlexGrid& g, int& left, int& top) {
    if (&g != &grid) return false;
    left = 30000;
    top = 2000;
    return true;
  });
  // The row is found by its setting's key, so the test does not depend on the order of the
  // settings. It stays -1 if no row matches, which the assertion below catches.
  int row = -1;
  for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
    if (grid.HasRowData(r) && env.doc().Panel().key(grid.RowData(r)) == "BackColor") row = r;
  }
  ASSERT_GE(row, 0);
  // CellLeft and CellTop, used in the expected position, are those of the current cell, so the row
  // and column are set first.
  grid.Row(row);
  grid.Col(3);
  float left = -1, top = -1, width = 0;
  env.host.QueueFormScript("frmPalette", [&](platform::Form& form) {
    auto& p = static_cast<frmPalette&>(form);
    left = p.PlaceLeft;
    top = p.PlaceTop;
    width = p.Width();
    p.fgPalette.UserMouseDown(1, 0, 0, 0, 2, 1);  // red
    p.fgPalette.UserClick();
  });
  grid.CellButtonClick(row, 3);
  // The palette's right edge meets the cell's left edge, and their tops are level.
  EXPECT_FLOAT_EQ(left + width, 30000.0f + grid.CellLeft());
  EXPECT_FLOAT_EQ(top, 2000.0f + grid.CellTop());
  // The chosen colour has to arrive in three places: the cell's text, the panel's value and the
  // drawing itself.
  EXPECT_EQ(grid.TextMatrix(row, 3), workspace::PropHandler::FormatColor(0x0000FF));
  EXPECT_EQ(base::CLng(env.doc().Panel().Value("BackColor").ToDouble()), 0x0000FF);
  EXPECT_EQ(env.doc().CAD->BackColor(), 0x0000FF);
  EXPECT_TRUE(env.host.calls("ChooseColor").empty());
  // Escape chooses nothing: the setting stays.
  env.host.QueueFormScript("frmPalette", [](platform::Form& form) {
    int key = 27;
    static_cast<frmPalette&>(form).Form_KeyDown(key, 0);
  });
  grid.CellButtonClick(row, 3);
  EXPECT_EQ(base::CLng(env.doc().Panel().Value("BackColor").ToDouble()), 0x0000FF);
  // The origin function refers to a grid owned by `env`, so it is removed before `env` is
  // destroyed.
  workspace::SetGridScreenOrigin(nullptr);
  workspace::SetColourPicker(nullptr);
}

}  // namespace print_palette_test
}  // namespace mdv::commands
