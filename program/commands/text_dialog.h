#pragma once
// The text object dialog: text, font, colour, angle with its preview, position and box
// size of one text drawing object.

#include <memory>
#include <string>

#include "platform/forms.h"

namespace mdv::workspace {
class cObj;
}

namespace mdv::commands {

// The preview's arrow for an angle in degrees (counter-clockwise) in a box of w x h
// pixels: from the centre, 0.4 x w long; pixel Y grows downwards.
struct PreviewArrow {
  float cx, cy, ex, ey;
};
PreviewArrow PreviewLine(float w, float h, double angle);

class FText : public platform::Form {
 public:
  FText();

  platform::Label lblFont0{*this, "lblFont", 0};
  platform::Label Label2{*this, "Label2"};
  platform::Label lblFont1{*this, "lblFont", 1};
  platform::Label Label1{*this, "Label1"};
  platform::Label lblFont2{*this, "lblFont", 2};
  platform::TextBox Text2{*this, "Text2"};
  platform::Slider sRot{*this, "sRot"};
  platform::PictureBox P{*this, "P"};
  platform::Label lblFont3{*this, "lblFont", 3};
  platform::TextBox Text1{*this, "Text1"};
  platform::Label lblFont4{*this, "lblFont", 4};
  platform::Label Label30{*this, "Label3", 0};
  platform::TextBox Text30{*this, "Text3", 0};
  platform::Label Label31{*this, "Label3", 1};
  platform::TextBox Text31{*this, "Text3", 1};
  platform::Label Label32{*this, "Label3", 2};
  platform::TextBox Text32{*this, "Text3", 2};
  platform::Label Label33{*this, "Label3", 3};
  platform::TextBox Text33{*this, "Text3", 3};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};

  void SetObj(std::shared_ptr<workspace::cObj> o);
  void ShowPreview();
  void lblFont_Click(int Index);
  void Command1_Click();
  void Command2_Click();

  // What Text1 shows: its colour, font face and the size kept in its tag.
  std::int32_t TextColor = 0;
  std::string TextFont = "Arial";
  std::string TextSize = "8";

 protected:
  void Form_Load() override;

 private:
  std::shared_ptr<workspace::cObj> obj_;
};

// Opens the dialog modally on the object (nothing for null).
void ShowTextDialog(std::shared_ptr<workspace::cObj> o);

}  // namespace mdv::commands
