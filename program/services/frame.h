#pragma once
// The main window as the drawing window, the workspace and the commands see it: the
// command bars and the controls they reach, the command box, the status records and
// the language window. The program sets its main window here, so the layers below reach
// it without including the program's top.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_bars.h"
#include "platform/forms.h"

namespace mdv::symbols {
class Resource;
}

namespace mdv::program {

// The symbol library's one object, made when the main window loads (null while its
// table cannot be loaded).
extern std::shared_ptr<symbols::Resource> SymbolLibrary;

// Controls other windows reach later; null until the ribbon is built.
struct HeldControls {
  platform::CommandControl* RecentFileControl = nullptr;  // 1090
  platform::CommandControl* DtmCombo = nullptr;           // 230
  platform::CommandControl* LayerCombo = nullptr;         // 220
  platform::CommandControl* Window3DButton = nullptr;     // 7820
  platform::CommandControl* AnimationButton = nullptr;    // 7850
  platform::CommandControl* UpdateCheckButton = nullptr;  // 7032, created disabled
};

class Frame : public platform::Form {
 public:
  explicit Frame(const std::string& name);
  ~Frame() override;

  platform::CommandBars CommandBars1;
  // The command box, shown in status pane 13.
  platform::TextBox TXTINFO{*this, "TXTINFO"};
  // The progress bar on the status strip; the strip shows while the bar does.
  platform::ProgressBar PB{*this, "PB"};

  HeldControls Held;
  std::vector<std::string> SymbolNames;

  // Text and highlight of status record `index` (1-based).
  virtual void Status(std::int32_t index, const std::string& text, bool highlight) = 0;
  // Asks the strip's views to draw the records again.
  virtual void DrawStatusBar() = 0;
  // The layer list on the ribbon follows the layer table.
  virtual void RefreshLayers() = 0;
  // The language window, modal: the code chosen with OK when it is not the language
  // the program speaks, else "" (cancelled, or nothing to change).
  virtual std::string ShowLanguageWindow() = 0;
};

// The main window of the run; null while there is none (as in the tests of the layers
// below it). The program sets it once its main window is made and clears it before the
// window goes; a frame that goes clears it too.
Frame* CurrentFrame();
void SetCurrentFrame(Frame* frame);

}  // namespace mdv::program
