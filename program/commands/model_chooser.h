#pragma once
// The model chooser: the project's terrain models as a list of ticks. Ticking an entry
// sets the Selected flag of the first model of that name; Cancel, or closing the window
// any way but OK, sets DtmChooserCancelled.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "program/workspace/mesh.h"

namespace mdv::commands {

class ChooseDTM : public platform::Form {
 public:
  ChooseDTM();

  platform::Label Label1{*this, "Label1"};
  platform::ListBox List1{*this, "List1"};
  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};

  // Lists the models not hidden, in order, each ticked as its Selected flag; a
  // non-empty heading becomes the window's caption.
  void LoadColl(const std::vector<workspace::MeshPtr>& collection, const std::string& heading);
  // Words of the caller's own in place of the label's, the list moved down to fit them.
  void Note(const std::string& text);
  // A 1-based model index not to list.
  void AddHIdx(std::int32_t index);
  void List1_Click();
  void Command1_Click();
  void Command2_Click();

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  std::vector<workspace::MeshPtr> coll_;
  std::vector<std::int32_t> hidden_;
  std::vector<bool> ticks_;  // the entries' states before the last click
  bool ok_ = false;
};

// Clears no flags: the caller does, when it wants none ticked at first. A non-empty
// note replaces the label above the list.
void ShowModelChooser(std::vector<workspace::MeshPtr>& collection, const std::string& heading,
                      const std::string& note = "");

// The heading and note of the next chooser the drawing window's seam "ChooseDTM" shows,
// set by the command that runs the seam; the seam takes them (empty afterwards).
struct DtmChooserWords {
  std::string heading, note;
};
extern DtmChooserWords NextDtmChooser;

}  // namespace mdv::commands
