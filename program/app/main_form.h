#pragma once
// The main window MDIForm1: the frame that holds the command bars, the status bar with
// the command box, the status strip with the progress bar, and the drawing window. It
// owns no document data: every command goes on to the drawing window (Graf).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/command_bars.h"
#include "platform/forms.h"
#include "program/app/command_bars_setup.h"
#include "program/services/frame.h"

namespace mdv::program {

class Graf;

struct StatusRecord {
  std::string Header;
  std::int32_t Width = 0;  // pixels
  std::string Text;
  std::int32_t Colour = 0x0000FF;  // RGB(255, 0, 0)
  bool Highlight = false;
};

class MDIForm1 : public Frame {
 public:
  MDIForm1();
  ~MDIForm1() override;

  VisualStyle Style;
  std::vector<StatusRecord> StatusRecords;
  bool Maximized = false;
  // How the frame's view shows the drawing window inside itself (a view made after
  // the window was shown takes it in when it opens).
  std::function<void(Graf&)> ShowChild;

  // Shows the drawing window, making and loading it the first time.
  void Nuovo();
  // Text and highlight of record `index` (1-based); index 1 also goes to pane 15, any
  // other into the command box. Then the strip is redrawn.
  void Status(std::int32_t index, const std::string& text, bool highlight) override;
  void AddStatusPanel(const std::string& header, std::int32_t width);
  // Asks the strip's views to draw the records again.
  void DrawStatusBar() override;
  platform::Changed& OnStripChanged() { return strip_changed_; }
  // The strip's tooltip at pointer position x (pixels) on a strip `width` pixels wide.
  std::string StripToolTip(int x, int width) const;
  // Where the progress bar sits on the strip (pixels).
  int ProgressLeft() const;
  static constexpr int kProgressWidth = 75;
  void RefreshLayers() override;
  std::string ShowLanguageWindow() override;

  // The status bar and its panes (once, at load).
  void CREATESTATUSBAR();
  void PaneClick(platform::StatusPane& pane);
  // Runs one command-box text; answers "".
  std::string RunCommandBoxText(const std::string& text);

  // The pane texts of the recent project entry.
  static constexpr const char* kNoRecent = "<Vuoto>";

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& Cancel) override;

 private:
  void Execute(platform::CommandControl& control);
  void Update(platform::CommandControl& control);
  // A key "sent" to the active window: handled after the current event.
  void SendKey(int shift, int key);
  void ContextHelp();

  platform::Changed strip_changed_;
  bool executing_ = false;
};

// The main window of the run, made on first use.
MDIForm1& MainForm();
// Shows it (loading it the first time), as the splash timer does.
void ShowMainForm();
bool MainFormExists();
// For tests: the main window, the drawing window and the layers go.
void ResetMainForm();

}  // namespace mdv::program
