#pragma once
// Labels: generated text objects on the survey points and the contour lines of the
// active model. They belong to that model (LinkedMesh, IsPrivate), so the view shows
// them only while it is active. The labels dialog chooses kind, font, colour and the
// sample's place; the dynamic tools label the contour crossings, or the slopes between
// them, along two picked points.

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "program/services/geometry3d.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

// What the labels dialog decided; shared with the generators for the program's run.
struct LabelRequestRecord {
  std::string Answer = "CANCEL";  // "CANCEL", "OK" or "DELETE"
  std::int32_t Kind = 0;          // 0..4, see LabelKindName
  std::string FontName;
  float FontSize = 0;  // drawing units
  std::int32_t FontColor = 0;
  // The sample's left edge (X) and bottom edge (Y, downwards) from the preview's
  // anchor, in preview pixels.
  program::Point3D Offset;
};
extern LabelRequestRecord LabelRequest;

// "ptname", "ptelev", "ptdex", "ptcoord", "levels" for kinds 0..4; "" for any other.
std::string LabelKindName(std::int32_t kind);
// The sample text the dialog shows for a kind ("" outside 0..4).
std::string LabelSample(std::int32_t kind);
// "##" followed by "%": the slope rounded to a whole number, nothing for 0.
std::string SlopeText(double percent);

// The labels dialog.
class fEtichi : public platform::Form {
 public:
  fEtichi();

  platform::Label Label2{*this, "Label2"};
  platform::Label Label4{*this, "Label4"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::Label cmd0{*this, "cmd", 0};
  platform::Label lblFont{*this, "lblFont"};
  platform::Label cmd1{*this, "cmd", 1};
  platform::Label Label1{*this, "Label1"};
  platform::Label cmd2{*this, "cmd", 2};
  platform::PictureBox P{*this, "P"};
  platform::Label Label3{*this, "Label3"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command4{*this, "Command4"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CommandButton Command2{*this, "Command2"};

  void Combo1_Click();
  void cmd_Click(int Index);
  // Dragging the sample: button down on it, up where it goes (preview coordinates).
  void P_MouseDown(int Button, int Shift, float X, float Y);
  void P_MouseUp(int Button, int Shift, float X, float Y);
  void P_Paint();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();

  // The preview's anchor and the sample's left, top, width and height, in pixels.
  float AnchorX() const { return anchor_x_; }
  float AnchorY() const { return anchor_y_; }
  float SampleLeft() const;
  float SampleTop() const;
  float SampleHeight() const;
  // What lblFont stands for.
  std::string ChosenFont;
  std::string ChosenSize;

 protected:
  void Form_Load() override;

 private:
  float ToPixels(bool horizontal, float v) const;
  void FromSurface(float& X, float& Y) const;
  void PlaceSample(float left, float top);
  float anchor_x_ = 0, anchor_y_ = 0;
  bool dragging_ = false;
  float grab_x_ = 0, grab_y_ = 0;
};

// "ID_Etichette".
void ShowLabelDialog(GrafWindow& Graf);
// Removes the labels of kind `what` of the active model and, unless deleteOnly, makes
// them again from LabelRequest.
void GenerateLabels(GrafWindow& Graf, const std::string& what, bool deleteOnly);
// Undo snapshot, then every text object whose Bitmap is `what` and whose LinkedMesh is
// the active model's Id (any case) goes.
void RemoveLabelObjects(workspace::Document& d, const std::string& what);
// Contour labels, or slopes with the slopes tool, along PickedPoints 1 to 2.
void GenerateDinamicLabels(GrafWindow& Graf);
// Asks a new size for the contour labels.
void Etichette_Cambia_dimensione(GrafWindow& Graf);

void InstallLabelCommands(GrafWindow& Graf);

}  // namespace mdv::commands
