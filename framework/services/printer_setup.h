#pragma once
// Printer1 and its dialog FRM_SetupPrinter: the current printer, its orientation, paper,
// quality, paper source and copies, chosen in one of four languages and applied to the
// printer at once. Cancel puts the printer back as it was when the dialog was shown.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "platform/forms.h"

namespace mdv::framework {

class FRM_SetupPrinter : public platform::Form {
 public:
  FRM_SetupPrinter();

  platform::Frame frame1{*this, "frame1"};
  platform::Label Lblnome{*this, "Lblnome"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::Label Lbltipo{*this, "Lbltipo"};
  platform::Label label2{*this, "label2"};
  platform::Label Lblformato{*this, "Lblformato"};
  platform::ComboBox cbodimens{*this, "cbodimens"};
  platform::Label lblimpo{*this, "lblimpo"};
  platform::ComboBox cboQualita{*this, "cboQualita"};
  platform::Label Label1{*this, "Label1"};
  platform::ComboBox cboAliment{*this, "cboAliment"};
  platform::Label lblcopie{*this, "lblcopie"};
  platform::ComboBox CmbCopie{*this, "CmbCopie"};
  platform::Frame Frame2{*this, "Frame2"};
  platform::OptionButton optOrient_0{*this, "optOrient", 0};
  platform::OptionButton optOrient_1{*this, "optOrient", 1};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

  void Combo1_Click();
  void optOrient_Click(int index);
  void Command1_Click();
  void cmdCancel_Click();

  // The printer as it was when the dialog was shown; Cancel restores it.
  void RememberPrinter();

 protected:
  void Form_Load() override;

 private:
  struct Snapshot {
    std::string device;
    int orientation = 1, paper = 0, quality = 0, bin = 0, copies = 1;
  };
  void Report(const std::exception& e);
  Snapshot at_show_;
  bool loading_ = false;
  std::string quality_labels_[4];
};

// The library's language and printer index, and its dialog, per thread.
FRM_SetupPrinter& SetupPrinterForm();
std::string& SetupPrinterLanguage();
std::int16_t& SetupPrinterIndex();

// The label of a paper code, "" for codes the dialog does not list.
std::string PaperLabel(int code);

class Printer1 : public base::Dispatch<Printer1> {
 public:
  ~Printer1() override;
  void Show(const std::string& lang);
  std::int16_t PrinterIndex() const;
  std::int16_t PrinterOrientation() const;
  std::int32_t PrinterCopies() const;
  std::int32_t PrinterPageSize() const;
  std::int32_t PrinterPrintQuality() const;

  static std::vector<base::DispatchMember<Printer1>> Members();
};

}  // namespace mdv::framework
