#include "program/commands/model_chooser.h"

#include <algorithm>

#include "platform/host.h"
#include "program/commands/volumes.h"
#include "program/services/string_table.h"

namespace mdv::commands {

ChooseDTM::ChooseDTM() : Form("ChooseDTM") {
  Tag("10101");
  Caption("DTM");
  Resize(4800, 4200);
  Label1.Tag("10100");
  Label1.Move(720, 120, 3840, 495);
  List1.Move(120, 720, 4440, 2400);
  List1.MultiSelect(1);
  Command1.Tag("10000");
  Command1.Move(2040, 3300, 1200, 375);
  Command1.Default(true);
  Command2.Tag("10001");
  Command2.Move(3360, 3300, 1200, 375);
  Command2.Cancel(true);
  List1.Click = [this] { List1_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
}

void ChooseDTM::Form_Load() {
  program::TranslateForm(*this);
  ok_ = false;
  DtmChooserCancelled = false;
}

void ChooseDTM::LoadColl(const std::vector<workspace::MeshPtr>& collection,
                         const std::string& heading) {
  // The caller's heading names the window (the merge's asks for the models to merge);
  // the label above the list keeps its own text.
  if (!heading.empty()) Caption(heading);
  List1.Clear();
  ticks_.clear();
  coll_ = collection;
  for (std::size_t i = 0; i < coll_.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i + 1);
    if (std::find(hidden_.begin(), hidden_.end(), index) != hidden_.end() || !coll_[i]) continue;
    // Ticks are set before the click handler can see them.
    ticks_.push_back(coll_[i]->Selected);
    List1.AddItem(coll_[i]->Name);
    if (coll_[i]->Selected) List1.Selected(List1.ListCount() - 1, true);
  }
}

void ChooseDTM::AddHIdx(std::int32_t index) { hidden_.push_back(index); }

void ChooseDTM::Note(const std::string& text) {
  Label1.Caption(text);
  Label1.Move(720, 120, 3840, 1095);
  List1.Move(120, 1320, 4440, 1800);
}

void ChooseDTM::List1_Click() {
  // The list reports a click, not which entry: find the entries whose tick changed.
  for (int i = 0; i < List1.ListCount() && static_cast<std::size_t>(i) < ticks_.size(); ++i) {
    const bool on = List1.Selected(i);
    if (on == ticks_[static_cast<std::size_t>(i)]) continue;
    ticks_[static_cast<std::size_t>(i)] = on;
    for (const workspace::MeshPtr& m : coll_) {
      if (m && m->Name == List1.List(i)) {
        m->Selected = on;
        break;
      }
    }
  }
}

void ChooseDTM::Command1_Click() {
  ok_ = true;
  Unload();
}

void ChooseDTM::Command2_Click() { Unload(); }

// Closing by the close box is a cancel too: the callers would otherwise go on with
// whatever flags happen to be set.
void ChooseDTM::Form_Unload(int& /*Cancel*/) { DtmChooserCancelled = !ok_; }

DtmChooserWords NextDtmChooser;

void ShowModelChooser(std::vector<workspace::MeshPtr>& collection, const std::string& heading,
                      const std::string& note) {
  ChooseDTM f;
  f.Load();
  f.LoadColl(collection, heading);
  if (!note.empty()) f.Note(note);
  platform::Host().ShowForm(f, true);
}

}  // namespace mdv::commands
