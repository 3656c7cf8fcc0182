/*
 * Owns the run's one drawing window in a function-local static and makes it on demand. A factory
 * has to be set before CreateGraf first runs, or after ResetGraf, because an existing window is
 * kept. The placeholder logs the commands it receives and lists those executed or sent as text.
 */
#include "program/services/graf.h"

#include <algorithm>

#include "platform/command_bars.h"

namespace mdv::program {

namespace {
std::unique_ptr<Graf>& Slot() {
  static std::unique_ptr<Graf> graf;
  return graf;
}
std::unique_ptr<Graf> (*g_factory)() = nullptr;
}  // namespace

PlaceholderGraf::PlaceholderGraf() : Graf("Graf") {
  Caption("Graf");
  Resize(9600, 6000);
  lblNote.Move(120, 120, 9000, 300);
  lblNote.Caption("Commands received:");
  lstCalls.Move(120, 480, 9000, 5000);
}

void PlaceholderGraf::Form_Resize() {
  // The floor of 600 keeps the list's size positive when the form is smaller than the margins.
  lstCalls.Move(120, 480, std::max(600.0f, Width() - 360), std::max(600.0f, Height() - 720));
}

void PlaceholderGraf::Doaction_Execute(platform::CommandControl& Control) {
  calls_.push_back("Execute " + std::to_string(Control.Id()));
  lstCalls.AddItem(calls_.back());
}

void PlaceholderGraf::Doaction_Update(platform::CommandControl& Control) {
  // Updates come in rounds of dozens; they are recorded but not listed.
  calls_.push_back("Update " + std::to_string(Control.Id()));
}

void PlaceholderGraf::DoAction(const std::string& action) {
  calls_.push_back("DoAction " + action);
  lstCalls.AddItem(calls_.back());
}

Graf* CurrentGraf() { return Slot().get(); }

Graf& CreateGraf() {
  // The factory must return a window, since the slot is dereferenced next.
  if (!Slot()) Slot() = g_factory != nullptr ? g_factory() : std::make_unique<PlaceholderGraf>();
  return *Slot();
}

void SetGrafFactory(std::unique_ptr<Graf> (*factory)()) { g_factory = factory; }

void ResetGraf() { Slot().reset(); }

}  // namespace mdv::program
