/*
 * Drives the printer dialog through Printer1.Show against two printers held in memory. The fixture
 * installs them as the provider and selects Office, a queued script plays the user, and the
 * properties of Printer1 are read afterwards. OK leaves the choices on the printer, while Cancel
 * restores both the settings and the selected printer as they were at Show. Provider, selection
 * and form are shared by the whole process, so the fixture has to undo them after each test.
 */
#include "framework/services/printer_setup.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/printer.h"
#include "platform/scripted_host.h"

namespace mdv::framework {
namespace {

using base::InvokeKind;
using base::Variant;

// Two printers: "Office" takes A4 and Letter, high and draft, upper and automatic
// bins; "Plotter" takes everything.
class TwoPrinters : public platform::PrinterProvider {
 public:
  // Office gets short lists so that a test can see the dialog filter by capability. The order of
  // the two entries matters: Open and the tests reach the printers by position, 0 for Office and 1
  // for Plotter.
  TwoPrinters() {
    platform::PrinterCapabilities office;
    office.papers = {1, 9};
    office.qualities = {-4, -1};
    office.bins = {1, 7};
    printers_.push_back(std::make_unique<platform::HeadlessPrinter>(platform::PrinterInfo{"Office", "drv", "p1"}, office));
    printers_.push_back(std::make_unique<platform::HeadlessPrinter>(platform::PrinterInfo{"Plotter", "drv", "p2"},
                                                                    platform::PrinterCapabilities::All()));
  }
  std::vector<platform::PrinterInfo> InstalledPrinters() override {
    return {{"Office", "drv", "p1"}, {"Plotter", "drv", "p2"}};
  }
  // Returns the same object at each call, so settings survive when a printer is selected again.
  // Any name other than Office gets Plotter.
  platform::HostPrinter& Open(const platform::PrinterInfo& info) override {
    return info.device_name == "Office" ? *printers_[0] : *printers_[1];
  }
  std::vector<std::unique_ptr<platform::HeadlessPrinter>> printers_;
};

class PrinterSetupTest : public ::testing::Test {
 protected:
  // The provider has to be in place before a printer can be selected by name. Draft quality is set
  // because it is not the first entry of the list, so a dialog that applied its first entry on
  // loading would be noticed.
  PrinterSetupTest() {
    platform::SetPrinterProvider(&printers_);
    platform::SelectPrinter("Office");
    platform::Printer().PrintQuality(-1);
  }
  // The form is unloaded while the printers still exist, and the provider is withdrawn before
  // printers_ is destroyed, since the platform holds a bare pointer to it.
  ~PrinterSetupTest() override {
    SetupPrinterForm().Unload();
    platform::SetPrinterProvider(nullptr);
  }
  void ShowWith(const std::string& lang, std::function<void(FRM_SetupPrinter&)> user) {
    host_.QueueFormScript("FRM_SetupPrinter", [user](platform::Form& f) { user(static_cast<FRM_SetupPrinter&>(f)); });
    std::vector<Variant> args = {Variant(lang)};
    base::CallByName(*printer1_, "Show", InvokeKind::Method, args);
  }
  std::int32_t Get(const char* name) { return base::CallByName(*printer1_, name, InvokeKind::PropertyGet).ToLong(); }

  TwoPrinters printers_;
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  std::shared_ptr<Printer1> printer1_ = std::make_shared<Printer1>();
};

TEST_F(PrinterSetupTest, ListsWhatThePrinterTakesWithoutChangingIt) {
  ShowWith("EN", [](FRM_SetupPrinter& f) {
    EXPECT_EQ(f.Caption(), "Printer setup");
    EXPECT_EQ(f.frame1.Caption(), "Office");
    // Papers 1 and 9 of Office are listed as Letter and A4, and the current one, A4, is shown as
    // selected.
    ASSERT_EQ(f.cbodimens.ListCount(), 2);
    EXPECT_EQ(f.cbodimens.List(0), "Letter (21,6 x 27,9 cm).");
    EXPECT_EQ(f.cbodimens.List(1), "A4 (21 x 29,7 cm)");
    EXPECT_EQ(f.cbodimens.Text(), "A4 (21 x 29,7 cm)");
    ASSERT_EQ(f.cboQualita.ListCount(), 2);
    EXPECT_EQ(f.cboQualita.List(0), "High");
    EXPECT_EQ(f.cboQualita.Text(), "Draft");  // the printer's own, not a choice
    EXPECT_EQ(f.cboAliment.ListCount(), 2);
    EXPECT_EQ(f.cboAliment.List(1), "alimentazione automatica");
    EXPECT_EQ(f.CmbCopie.ListCount(), 6);
    EXPECT_TRUE(f.label2.Visible());
    f.cmdCancel.UserClick();
  });
  EXPECT_EQ(Get("PrinterPrintQuality"), -1);  // loading applied nothing
  EXPECT_EQ(Get("PrinterPageSize"), 9);
  EXPECT_EQ(Get("PrinterIndex"), 0);
}

TEST_F(PrinterSetupTest, CaptionsByLanguage) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"IT", "Imposta stampante", "media"}, {"EN", "Printer setup", "mediun"},
      {"ES", "Configurar impresora", "mediana"}, {"RO", "Instalare Imprimante", "medie"},
      {"FR", "Printer setup", "mediun"}};
  // Office has no medium quality and no user-defined paper. Plotter takes everything, so medium is
  // entry 1 of the qualities and the user-defined size is the last paper.
  platform::SelectPrinter("Plotter");
  for (const auto& [lang, title, medium] : cases) {
    // Unloading makes each language start from a newly loaded form. FR has no texts of its own and
    // gets the English ones.
    SetupPrinterForm().Unload();
    ShowWith(lang, [t = title, m = medium](FRM_SetupPrinter& f) {
      EXPECT_EQ(f.Caption(), t);
      EXPECT_EQ(f.cboQualita.List(1), m);
      EXPECT_EQ(f.cbodimens.List(f.cbodimens.ListCount() - 1), "Definito dall'utente.");
      f.Command1.UserClick();
    });
  }
}

TEST_F(PrinterSetupTest, OkKeepsTheChoicesAndCopiesOutsideOneToTwentyGiveOne) {
  // An excessive number is not clamped: 25 gives 1, not 20. The limit itself, 20, is kept.
  const std::pair<const char*, int> copies[] = {{"12", 12}, {"25", 1}, {"abc", 1}, {"0", 1}, {"20", 20}};
  for (const auto& [text, expected] : copies) {
    ShowWith("IT", [t = text](FRM_SetupPrinter& f) {
      f.CmbCopie.UserEdit(t);
      // The second orientation button stands for orientation 2, and paper entry 0 is Letter, page
      // size 1; both are read back after the loop.
      f.optOrient_1.UserClick();
      f.cbodimens.UserSelect(0);
      f.Command1.UserClick();
    });
    EXPECT_EQ(Get("PrinterCopies"), expected) << text;
  }
  EXPECT_EQ(Get("PrinterOrientation"), 2);
  EXPECT_EQ(Get("PrinterPageSize"), 1);
  // Another printer by name; a name that is gone keeps the printer.
  ShowWith("IT", [](FRM_SetupPrinter& f) {
    f.Combo1.UserSelect(1);
    EXPECT_EQ(f.label2.Caption(), "Plotter");
    f.Command1.UserClick();
  });
  // PrinterIndex is one more than the list position: entry 1 was chosen and 2 comes back.
  EXPECT_EQ(Get("PrinterIndex"), 2);
  EXPECT_EQ(platform::Printer().DeviceName(), "Plotter");
}

TEST_F(PrinterSetupTest, CancelPutsThePrinterBackAsItWasAtShow) {
  // Set before Show so that Cancel must restore the state found at Show; a return to default
  // settings would lose the 3.
  platform::Printer().Copies(3);
  ShowWith("EN", [](FRM_SetupPrinter& f) {
    f.cbodimens.UserSelect(0);
    f.cboQualita.UserSelect(0);
    f.cboAliment.UserSelect(1);
    f.optOrient_1.UserClick();
    // Switching last means Cancel has to go back to Office and also undo the four settings changed
    // there.
    f.Combo1.UserSelect(1);  // and another printer
    f.cmdCancel.UserClick();
  });
  EXPECT_EQ(platform::Printer().DeviceName(), "Office");
  EXPECT_EQ(Get("PrinterPageSize"), 9);
  EXPECT_EQ(Get("PrinterPrintQuality"), -1);
  EXPECT_EQ(platform::Printer().PaperBin(), printers_.printers_[0]->PaperBin());
  EXPECT_EQ(Get("PrinterOrientation"), 1);
  EXPECT_EQ(Get("PrinterCopies"), 3);
  EXPECT_EQ(host_.calls("MessageBox").size(), 0u);
}

}  // namespace
}  // namespace mdv::framework
