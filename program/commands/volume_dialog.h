#pragma once
// The three-point volume dialog: the plane's points typed in, the active TIN's volumes
// above and below it computed, points and volumes kept in the volume record.

#include <memory>
#include <string>

#include "platform/forms.h"

namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

// "#,###0.000": thousands grouped by the language's separator ("," in English; none in
// Italian, whose "." is the decimal point here), three decimals after ".".
std::string FormatVolume(double v);
// "(Sterro)" above 0, "(Riporto)" below, "()" at 0.
std::string VolumeSense(double total);

class FrmVolumi : public platform::Form {
 public:
  explicit FrmVolumi(workspace::Document& doc);

  platform::Frame Frame1{*this, "Frame1"};
  platform::Frame Frame2{*this, "Frame2", 0};
  platform::Frame Frame3{*this, "Frame2", 1};
  platform::Frame Frame4{*this, "Frame2", 2};
  platform::TextBox txtX1{*this, "txtX", 1};
  platform::TextBox txtY1{*this, "txtY", 1};
  platform::TextBox txtZ1{*this, "txtZ", 1};
  platform::TextBox txtX2{*this, "txtX", 2};
  platform::TextBox txtY2{*this, "txtY", 2};
  platform::TextBox txtZ2{*this, "txtZ", 2};
  platform::TextBox txtX3{*this, "txtX", 3};
  platform::TextBox txtY3{*this, "txtY", 3};
  platform::TextBox txtZ3{*this, "txtZ", 3};
  platform::Frame Frame5{*this, "Frame5"};
  platform::Label Label1{*this, "Label1"};
  platform::Label lblVolumePos{*this, "lblVolumePos"};
  platform::Label Label4{*this, "Label4"};
  platform::Label Label2{*this, "Label2"};
  platform::Label lblVolumeNeg{*this, "lblVolumeNeg"};
  platform::Label Label5{*this, "Label5"};
  platform::Label Label3{*this, "Label3"};
  platform::Label lblVolumeTot{*this, "lblVolumeTot"};
  platform::Label lblVolTot_Op{*this, "lblVolTot_Op"};
  platform::CommandButton cmdCalcola{*this, "cmdCalcola"};
  platform::CommandButton Command1{*this, "Command1"};

  void cmdCalcola_Click();
  void Command1_Click();
  workspace::Document& doc() { return doc_; }

 protected:
  void Form_Load() override;

 private:
  // The boxes into the volume record; false, with the record as it was, when a box
  // holds a coordinate or an elevation no survey holds (said, naming it).
  bool ReadBoxes();
  void ShowVolumes();
  workspace::Document& doc_;
};

// The one modeless dialog of the window ("ID_Spiana3"), made on first use.
void ShowFrmVolumi(workspace::Document& doc);
void UnloadFrmVolumi();

}  // namespace mdv::commands
