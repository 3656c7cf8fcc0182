#pragma once
// The model manager: the project's terrain models listed, counted, renamed, made,
// duplicated, deleted and emptied in part; and the look of the active TIN's triangle
// groups (colour, texture, transparency, hidden), kept in the TIN's class properties
// "K<group>-Texture", "-Color", "-Alpha" and "-Hidden", previewed in a small 3D view.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "program/workspace/mesh.h"

namespace mdv::drawing {
class Daviv3I;
}
namespace mdv::platform {
class HostSurface;
}
namespace mdv::terrain {
class TriangleMesh;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

// The look of one triangle group.
struct c3DProp {
  std::int32_t Id = 0;
  std::string Texture;
  std::int32_t Color = 0;
  std::int32_t Alpha = 0;  // percent
  bool Hidden = false;
};

// One entry per distinct group of the TIN's triangles, in order of first appearance,
// read from its "K<n>-..." class properties (a property that cannot be read is left at
// its default).
std::vector<c3DProp> ReadGroups(const terrain::TriangleMesh& tin);

class frmGroups : public platform::Form {
 public:
  explicit frmGroups(workspace::Document& doc);
  ~frmGroups() override;

  platform::ComboBox Combo2{*this, "Combo2"};
  platform::CommandButton cNew{*this, "cNew"};
  platform::CommandButton cDel{*this, "cDel"};
  platform::CommandButton cDup{*this, "cDup"};
  platform::CommandButton Command4{*this, "Command4"};
  platform::TabControl SSTab1{*this, "SSTab1"};
  // First tab.
  platform::Frame Frame1{*this, "Frame1"};
  platform::Label Label6_0{*this, "Label6", 0};
  platform::Label Label6_1{*this, "Label6", 1};
  platform::Label Label6_2{*this, "Label6", 2};
  platform::Label Label6_3{*this, "Label6", 3};
  platform::Label Label6_4{*this, "Label6", 4};
  platform::Label Label7_0{*this, "Label7", 0};
  platform::Label Label7_1{*this, "Label7", 1};
  platform::Label Label7_2{*this, "Label7", 2};
  platform::Label Label7_3{*this, "Label7", 3};
  platform::Label Label7_4{*this, "Label7", 4};
  platform::CommandButton Command5_0{*this, "Command5", 0};
  platform::CommandButton Command5_1{*this, "Command5", 1};
  platform::CommandButton Command5_2{*this, "Command5", 2};
  platform::CommandButton Command5_3{*this, "Command5", 3};
  platform::FlexGrid Flex;
  float GridLeft = 240, GridTop = 3480, GridWidth = 6000, GridHeight = 1320;
  // Second tab.
  platform::Frame Frame2{*this, "Frame2"};
  platform::ComboBox Combo1{*this, "Combo1"};
  platform::PictureBox P3{*this, "P3"};
  platform::Frame Frame3{*this, "Frame3"};
  platform::PictureBox Image1{*this, "Image1"};
  platform::Label Label9{*this, "Label9"};
  platform::Frame Frame4{*this, "Frame4"};
  platform::Label Label3{*this, "Label3"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command6{*this, "Command6"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::CheckBox Check2{*this, "Check2"};
  platform::Label Label4{*this, "Label4"};
  platform::Slider Alpha{*this, "Alpha"};
  platform::Label Label5{*this, "Label5"};
  platform::CommandButton Command3{*this, "Command3"};

  using platform::Form::Load;
  // Takes the project's model list and selects the first model.
  void Load(std::vector<workspace::MeshPtr>& cmColl);
  // Shown without a modal loop, so without the snapshot the dispatcher takes before the
  // modal window: each change made here takes its own.
  bool Modeless = false;
  // After a change of the project's models made elsewhere (New survey, Undo, Open): the
  // list shows them as they are, the picked model stays picked while it is there.
  void Follow();

  void Combo2_Click();
  void Combo2_Change();
  void Combo1_Click();
  void cNew_Click();
  void cDup_Click();
  void cDel_Click();
  void Command5_Click(int Index);
  void Command1_Click();
  void Label9_Click();
  void Command2_Click();
  void Command6_Click();
  void Check1_Click();
  void Check2_Click();
  void Alpha_Change();
  void Command3_Click();

  const std::vector<c3DProp>& Groups() const { return groups_; }
  // 1-based; 0 with no model.
  std::int32_t SelectedModel() const { return selected_; }
  const terrain::TriangleMesh* Preview() const { return preview_.get(); }
  drawing::Daviv3I& Viewer() { return *viewer_; }

 protected:
  void Form_Load() override;

 private:
  workspace::Mesh* Model() const;
  c3DProp* Group();
  void SelectModel();
  void ShowCount(platform::Label& label, std::int64_t count);
  void ShowTexture();
  void BuildPreview();
  void BindViewer();
  void DrawPreview();
  void Reload();
  void Edited();
  // The undo snapshot of a change made in the modeless window; false: the change stops.
  [[nodiscard]] bool Changing();
  // The list and the box show the models' names (left stale while a name is typed).
  void ShowNames();

  workspace::Document& doc_;
  std::vector<workspace::MeshPtr>* coll_ = nullptr;
  std::int32_t selected_ = 0;
  std::vector<c3DProp> groups_;
  std::shared_ptr<terrain::TriangleMesh> preview_;
  std::shared_ptr<drawing::Daviv3I> viewer_;
  platform::HostSurface* bound_ = nullptr;
  bool filling_ = false;  // controls set by the window, not by the user
  bool renaming_ = false;  // the picked model's name is being typed (one snapshot)
  std::string name_before_;  // its name when the typing began
  // Where the typing began, to take its snapshot back when the name ends as it was.
  std::uint64_t rename_snapshots_ = 0;
  bool rename_changed_ = false;
  std::string picked_id_;  // the key of the model shown
};

// The seed of the next random group colours (each click starts the generator from
// it); none: every click starts from a fresh random seed.
void SeedGroupColours(std::optional<std::uint32_t> seed);

// The manager on the document's models, shown modally.
void ShowModelManager(workspace::Document& doc);
// The manager without a modal loop and without an undo snapshot, on the project's
// models; `window` keeps it while shown and is reused at the next call.
void ShowModelManagerModeless(workspace::Document& doc, std::unique_ptr<frmGroups>& window);

}  // namespace mdv::commands
