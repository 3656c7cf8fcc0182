#pragma once
// The import dialog (a format or the DXF entry, and the file) and the format editor.
// Both work on the stored formats and the import request of import_formats.h.

#include <cstdint>
#include <string>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::commands {

inline constexpr const char* kDxfEntry = "AutoCAD(tm) DXF";

class fImport : public platform::Form {
 public:
  fImport();

  platform::Label Tip{*this, "Label3"};
  platform::Label Label1{*this, "Label1"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox Text1{*this, "Text1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::Label Label4{*this, "Label4"};
  platform::ComboBox Combo2{*this, "Combo2"};
  platform::CheckBox CheckBox1{*this, "CheckBox1"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CommandButton Command4{*this, "Command4"};

  // 1-based: the formats, then the DXF entry.
  std::int32_t Selected() const { return selected_; }
  bool DxfSelected() const;

  void Combo1_Click();
  void CheckBox1_Click();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();

 protected:
  void Form_Load() override;

 private:
  std::int32_t selected_ = 1;
};

class fImp : public platform::Form {
 public:
  fImp();

  platform::Label Label1{*this, "Label1"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CommandButton Command4{*this, "Command4"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox Text2{*this, "Text2"};
  platform::Label Label3{*this, "Label3"};
  platform::TextBox Text3{*this, "Text3"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::OptionButton cSep{*this, "cSep"};
  platform::OptionButton cCol{*this, "cCol"};
  platform::Label Label4{*this, "Label4"};
  platform::TextBox Text4{*this, "Text4"};
  platform::Frame Frame1{*this, "Frame1"};
  platform::CheckBox cCR{*this, "cCR"};
  platform::Label Label5{*this, "Label5"};
  platform::TextBox Text1{*this, "Text1"};
  platform::CommandButton Command5{*this, "Command5"};
  platform::CommandButton Command1{*this, "Command1"};
  // The column grid inside Frame1 (twips from the form's corner).
  platform::FlexGrid Flex1;
  float GridLeft = 240, GridTop = 2640, GridWidth = 5880, GridHeight = 2160;

  // 1-based index into ImportFormats of the format being edited; 0 none.
  std::int32_t Editing() const { return editing_; }

  void Combo1_Click();
  void Command3_Click();  // New
  void Command5_Click();  // Save
  void Command1_Click();  // Close
  void cSep_Click();
  void cCol_Click();
  // The column count field changed: the grid follows it.
  void Text4_Change();

 protected:
  void Form_Load() override;

 private:
  void Show(std::int32_t index);
  void Changed();
  void GridColumns(int cols);

  std::int32_t editing_ = 0;
  bool filling_ = false;
};

}  // namespace mdv::commands
