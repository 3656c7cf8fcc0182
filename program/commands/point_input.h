#pragma once
// The point dialog: creates a survey point of the active model or edits one (name,
// coordinates, type, description, colour, symbol, layers, exclusion from the
// triangulation) and, for a linked point, its elevations in the other models, tied to
// it by a shared "Handle". It reads and writes the window's PointInput record.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "program/workspace/mesh.h"

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// The dialog's width in twips for a point type (0..3).
float PointDialogWidth(std::int32_t type);

class FPnt : public platform::Form {
 public:
  explicit FPnt(drawing_window::GrafWindow& Graf);

  platform::Label cmd4{*this, "cmd", 4};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::Label Label1{*this, "Label1"};
  platform::TextBox Text1{*this, "Text1"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox Text2{*this, "Text2"};
  platform::Label Label3{*this, "Label3"};
  platform::TextBox Text3{*this, "Text3"};
  platform::Label Label4{*this, "Label4"};
  platform::TextBox Text4{*this, "Text4"};
  platform::Label cmd5{*this, "cmd", 5};
  platform::ComboBox Combo2{*this, "Combo2"};
  platform::Label cmd1{*this, "cmd", 1};
  platform::Label Label9{*this, "Label9"};
  platform::CommandButton Command4{*this, "Command4"};
  platform::Label cmd3{*this, "cmd", 3};
  platform::TextBox Text5{*this, "Text5"};
  platform::Label cmd2{*this, "cmd", 2};
  platform::Label Label5{*this, "Label5"};
  platform::Label simb_nome{*this, "simb_nome"};
  platform::CommandButton Command6{*this, "Command6"};
  platform::Label Label6{*this, "Label6"};
  platform::TextBox Text6{*this, "Text6"};
  platform::Label Label7{*this, "Label7"};
  platform::ComboBox Combo3{*this, "Combo3"};
  platform::CheckBox Triangolabile{*this, "Triangolabile"};
  platform::Label cmd0{*this, "cmd", 0};
  platform::FlexGrid Flex1;
  float GridLeft = 6660, GridTop = 420, GridWidth = 1920, GridHeight = 3300;
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CommandButton Command5{*this, "Command5"};

  // Keeps the models and the current one's Id and fills the controls from PointInput.
  void SetDati(const std::vector<workspace::MeshPtr>& cm1, const std::string& CurMeshId);
  void Combo1_Click();
  void Command4_Click();
  void Command6_Click();
  // Apply: stores the point (and its linked copies) and offers the next name.
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command5_Click();

 protected:
  void Form_Load() override;

 private:
  workspace::Mesh* Current() const;
  // Place (Command3) or take the coordinate (Command5): the record, then close.
  void Capture(const char* action);

  // The linked copies' grid as shown: its models and elevations, row by row.
  std::vector<std::string> LinkTexts() const;
  // The model a row of the copies' grid puts a copy in; null for none.
  workspace::Mesh* CopyTarget(int row) const;
  // A copy would take a name another point of its survey holds: said, and true.
  bool CopyNameHeld(bool is_new) const;

  drawing_window::GrafWindow& graf_;
  std::vector<workspace::MeshPtr> meshes_;
  std::string current_id_;
  std::vector<std::string> shown_links_;
};

// Connects the dialog to the window's point input.
void InstallPointInput(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
