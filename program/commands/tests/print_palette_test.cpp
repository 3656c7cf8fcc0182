// The print dialog before the print command, and the colour picker.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/tests/scratch_dir.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/palette.h"
#include "program/commands/print_dialog.h"
#include "program/drawing_window/printing.h"
#include "program/shell/string_table.h"

namespace mdv::commands {
namespace {

// Two printers beside the PDF entry, the second one current at first.
class TwoPrinters : public platform::PrinterProvider {
 public:
  std::vector<platform::PrinterInfo> list{{"Office", "drv", "lp0"}, {"Plotter", "drv", "lp1"}};
  std::map<std::string, std::unique_ptr<platform::HeadlessPrinter>> open;
  std::vector<std::string> opened;
  std::vector<platform::PrinterInfo> InstalledPrinters() override { return list; }
  platform::HostPrinter& Open(const platform::PrinterInfo& p) override {
    opened.push_back(p.device_name);
    auto& slot = open[p.device_name];
    if (!slot) slot = std::make_unique<platform::HeadlessPrinter>(p, platform::PrinterCapabilities::All());
    return *slot;
  }
};

struct Env {
  test::ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  TwoPrinters printers;
  Env() {
    platform::SetPrinterProvider(&printers);
    platform::SelectPrinter("Plotter");
    printers.opened.clear();
    drawing_window::PrintColourMode().clear();
  }
  ~Env() {
    platform::SetPrinter(nullptr);
    platform::SetPrinterProvider(nullptr);
    drawing_window::PrintColourMode().clear();
  }
};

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
    EXPECT_EQ(f.Combo1.ListIndex(), 0);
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

TEST(Palette, AClickAnswersTheCellsColourAndEscapeOrLeavingAnswersNothing) {
  Env env;
  struct Case {
    const char* action;
    std::string tag;
  };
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
      p.fgPalette.UserMouseDown(1, 0, 0, 0, a[8] - '0', a[10] - '0');
      p.fgPalette.UserClick();
    } else if (a.rfind("system", 0) == 0) {
      p.fgSystem.UserMouseDown(1, 0, 0, 0, std::stoi(a.substr(7)), 1);
      p.fgSystem.UserClick();
    } else if (a == "escape") {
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

}  // namespace
}  // namespace mdv::commands
