#pragma once
// The host services on Qt Widgets: the program installs one at start-up, after the
// QApplication. Dialogs are Qt's own widget dialogs (never the desktop's native ones,
// which a test cannot drive and which may talk to other processes).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/host.h"

class QObject;
class QWidget;

namespace mdv::platform::qt {

class QtHost : public HostServices {
 public:
  // Needs a QApplication; watches its key events for Esc.
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // A view made for a form by its name (compared without regard to case). A form with
  // no registered view is shown by the generic view, which lays its controls out at
  // their own positions.
  using ViewFactory = std::function<std::unique_ptr<QWidget>(Form&)>;
  void RegisterView(const std::string& form_name, ViewFactory factory);
  // What ShowHelp calls; without one ShowHelp opens the help window (a topic made of
  // digits is a context number, the start page when the file does not map it).
  void SetHelpViewer(std::function<bool(const std::string&, const std::string&)> viewer);

  // Buttons, icon and default button from the style (bits 256 and 512 choose the
  // second or third button); Esc and the close box answer Cancel where the box has
  // one, OK on a lone OK box.
  int MessageBox(const std::string& text, int style, const std::string& title) override;
  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& default_text) override;
  // Filters as ParseFileFilter reads them; the dialog starts on the request's 1-based
  // filter (the first when it names none) and answers the one chosen.
  FileDialogResult OpenFileDialog(const FileDialogRequest& request) override;
  FileDialogResult SaveFileDialog(const FileDialogRequest& request) override;
  std::int32_t ChooseColor(std::int32_t initial) override;
  std::string ChooseFolder(const std::string& title) override;
  void PumpMessages() override;
  // Down while Esc is held, and once after a press that came and went between two
  // calls, so a quick tap still cancels; a tap before the event loop last waited idle
  // no longer counts.
  bool EscKeyDown() override;
  std::uint64_t MonotonicMs() override;
  std::string TempFolder() override;
  void SetCursor(Cursor cursor) override;
  void Beep() override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  // Through the desktop's URL opener (QDesktopServices), never a shell; a path is
  // opened as a local file.
  bool OpenUrl(const std::string& url) override;
  void ShowForm(Form& form, bool modal) override;
  FontDialogResult ChooseFont(const FontChoice& initial) override;
  // An error out of a timer's callback or a deferred call is shown in a message box
  // and the event loop goes on.
  TimerId StartTimer(int interval_ms, std::function<void()> callback) override;
  void StopTimer(TimerId id) override;
  void Defer(std::function<void()> call) override;
  void WaitMessages() override;
  bool ShowHelp(const std::string& file, const std::string& topic) override;
  // Opens or reuses one help window per file and window type (owned by the window
  // `owner` when it names one) and answers its id; a text popup answers the popup's.
  std::int32_t HtmlHelp(std::int32_t owner, const std::string& target, int command,
                        const HelpData& data) override;
  ScreenPoint CursorPos() override;

 private:
  class EscFilter;
  struct State;
  std::unique_ptr<State> state_;
};

// The parent for a dialog: the active window, else the first visible top-level one.
QWidget* DialogParent();

}  // namespace mdv::platform::qt
