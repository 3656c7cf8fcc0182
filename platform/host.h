#pragma once
// Host services: what the libraries ask of the desktop (message boxes, dialogs, the
// message pump, the Esc key, the clock, the temp folder...). Libraries reach them only
// through Host(); the program installs the Qt host at start-up, tests install a
// ScriptedHost, and without either a headless host answers with defaults.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::platform {

class Form;  // platform/forms.h
struct HelpData;  // platform/help_service.h

// Message box buttons and icons, with the values the system's callers pass.
enum MsgBoxStyle : int {
  kMbOkOnly = 0,
  kMbOkCancel = 1,
  kMbAbortRetryIgnore = 2,
  kMbYesNoCancel = 3,
  kMbYesNo = 4,
  kMbRetryCancel = 5,
  kMbCritical = 16,
  kMbQuestion = 32,
  kMbExclamation = 48,
  kMbInformation = 64,
};

// The button the user chose.
enum MsgBoxResult : int {
  kMbResOk = 1,
  kMbResCancel = 2,
  kMbResAbort = 3,
  kMbResRetry = 4,
  kMbResIgnore = 5,
  kMbResYes = 6,
  kMbResNo = 7,
};

enum class Cursor { kDefault, kHourglass, kCross, kSizeAll, kHand };

struct FileDialogRequest {
  std::string title;
  std::string filter;       // "Text (*.txt)|*.txt|All files (*.*)|*.*"
  int filter_index = 1;     // 1-based, as the dialogs report it
  std::string initial_dir;
  std::string file_name;    // proposed name
};

struct FileDialogResult {
  bool accepted = false;    // false when the user cancelled
  std::string path;
  int filter_index = 1;
};

// One entry of a dialog filter: "Text|*.txt;*.asc" gives {"Text", {"*.txt", "*.asc"}}.
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

// Splits a "description|patterns|description|patterns" filter. Blanks around patterns
// are dropped and an empty pattern list means "*". A trailing description without
// patterns is ignored, and an empty or blank filter gives no entries.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);
// The 1-based filter index a dialog starts on: `index` when it names an entry,
// otherwise 1 (0 when there are no entries).
int ValidFilterIndex(int index, std::size_t filter_count);

// `path` with `suffix` (".mdv") added when its file name has none: "site" -> "site.mdv",
// "plan." -> "plan.pdf"; a leading dot names a hidden file, not a suffix. "" and a path
// ending in "/" stay as they are.
std::string WithSuffix(std::string path, std::string_view suffix);

// Whether a save may write `paths`: at once when none of them exists, else the answer to
// one question naming those that do (the first few and how many more), Yes and No with
// No the default, `title` on the box.
bool ReplaceAllowed(const std::vector<std::string>& paths, const std::string& title);

// The file a save dialog's answer stands for: the name chosen, with `suffix` added when
// it has none. The dialog asked before replacing the name as typed only, so when the
// suffix makes it name a file that exists, the user is asked here, as the dialog would
// (Yes and No, No the default; `title` on the box). Nothing when they keep the file.
std::optional<std::string> ChosenSaveFile(const std::string& chosen, std::string_view suffix,
                                          const std::string& title);

// A font as the font dialog shows and answers it.
struct FontChoice {
  std::string name = "MS Sans Serif";
  float size = 8.25f;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
};

struct FontDialogResult {
  bool accepted = false;  // false when the user cancelled; `font` is then the initial one
  FontChoice font;
};

// A running timer; 0 is never a timer.
using TimerId = std::int32_t;

class HostServices {
 public:
  virtual ~HostServices() = default;

  // Shows a message box; style is buttons + icon (MsgBoxStyle values added).
  virtual int MessageBox(const std::string& text, int style, const std::string& title) = 0;
  // Asks for a text; nothing when the box is cancelled (Cancel, Esc or its close box),
  // else the answer confirmed with OK, "" included.
  virtual std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                             const std::string& default_text) = 0;
  // The answer of AskText, "" when cancelled: for callers that read both alike.
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) {
    return AskText(prompt, title, default_text).value_or(std::string());
  }
  virtual FileDialogResult OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual FileDialogResult SaveFileDialog(const FileDialogRequest& request) = 0;
  // The colour chooser, starting from `initial` (an RGB long, 0x00BBGGRR); returns the
  // chosen colour, or -1 when cancelled.
  virtual std::int32_t ChooseColor(std::int32_t initial) = 0;
  // The folder browser; returns the chosen folder, or "" when cancelled.
  virtual std::string ChooseFolder(const std::string& title) = 0;

  // Lets pending window messages run (DoEvents).
  virtual void PumpMessages() = 0;
  // True while the Esc key is held down; never waits.
  virtual bool EscKeyDown() = 0;
  // Milliseconds from an arbitrary start, never going back.
  virtual std::uint64_t MonotonicMs() = 0;
  // A private per-user folder for temporary files, created on first use; ends with '/'.
  virtual std::string TempFolder() = 0;

  virtual void SetCursor(Cursor cursor) = 0;
  virtual void Beep() = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Opens a web address or document in the user's browser; false when that failed.
  virtual bool OpenUrl(const std::string& url) = 0;

  // Shows a form: loads it when it is not loaded (Form_Load), makes it visible and
  // activates it (Form_Activate). A modal call returns once the form is hidden or
  // unloaded; a modeless one returns at once.
  virtual void ShowForm(Form& form, bool modal) = 0;
  // The font chooser, starting from `initial`.
  virtual FontDialogResult ChooseFont(const FontChoice& initial) = 0;
  // Calls `callback` from the event loop every `interval_ms` until StopTimer. An
  // interval of 0 or less starts nothing and answers 0, as a timer whose Interval is 0
  // never fires.
  virtual TimerId StartTimer(int interval_ms, std::function<void()> callback) = 0;
  // Stops a timer; 0 and ids of stopped timers are ignored.
  virtual void StopTimer(TimerId id) = 0;
  // Runs `call` once from the event loop, after the event being handled now.
  virtual void Defer(std::function<void()> call) = 0;
  // Waits until something happens (input, a timer, a deferred call) and handles what
  // is pending; it sleeps rather than spins. Returns at once when nothing could ever
  // happen (no window, timer or deferred call).
  virtual void WaitMessages() = 0;
  // Shows a topic of a help file (`topic` empty: its start page); false when nothing
  // could show it.
  virtual bool ShowHelp(const std::string& file, const std::string& topic) = 0;
  // The HTML Help call: `command` (HelpCommand) on `target` ("file.chm::/topic>window")
  // with its data; the id of the window that shows it, 0 when nothing shows. This
  // default resolves the request (ResolveHelpRequest), shows a lookup's message in a
  // message box and opens no window, so it answers 0.
  virtual std::int32_t HtmlHelp(std::int32_t owner, const std::string& target, int command,
                                const HelpData& data);
  // The mouse pointer on the screen, in pixels; (0, 0) without a screen.
  struct ScreenPoint {
    std::int32_t x = 0, y = 0;
  };
  virtual ScreenPoint CursorPos() { return {}; }
};

// The host used when none is installed: no windows, every question gets its default
// answer. Message boxes return the style's default button (bits 256 and 512 choose the
// second or third button, as on the desktop), input boxes their default text, dialogs
// "cancelled"; Esc is never down, OpenUrl and ShowHelp fail, and the clipboard lives
// in memory. Nobody can close a modal form, so ShowForm unloads it again right after
// showing it (hides it when Form_Unload cancels). Timers get ids but never fire, as no
// time passes; deferred calls run at the next PumpMessages or WaitMessages.
class HeadlessHost : public HostServices {
 public:
  // Temporary folders are made under `temp_parent`; empty means $TMPDIR, else /tmp.
  explicit HeadlessHost(std::string temp_parent = {});

  int MessageBox(const std::string& text, int style, const std::string& title) override;
  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& default_text) override;
  FileDialogResult OpenFileDialog(const FileDialogRequest& request) override;
  FileDialogResult SaveFileDialog(const FileDialogRequest& request) override;
  std::int32_t ChooseColor(std::int32_t initial) override;
  std::string ChooseFolder(const std::string& title) override;
  void PumpMessages() override;
  bool EscKeyDown() override;
  std::uint64_t MonotonicMs() override;
  // "<parent>/mendrova-<uid>/", created with mode 0700. A folder of that name that is a
  // symbolic link, belongs to another user or is writable by group or others is left
  // alone and a fresh "mendrova-<uid>-XXXXXX" is made instead. Throws base::Error 5
  // when no private folder can be made.
  std::string TempFolder() override;
  void SetCursor(Cursor cursor) override;
  void Beep() override;
  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  bool OpenUrl(const std::string& url) override;
  void ShowForm(Form& form, bool modal) override;
  FontDialogResult ChooseFont(const FontChoice& initial) override;
  TimerId StartTimer(int interval_ms, std::function<void()> callback) override;
  void StopTimer(TimerId id) override;
  void Defer(std::function<void()> call) override;
  void WaitMessages() override;
  bool ShowHelp(const std::string& file, const std::string& topic) override;

 private:
  std::string temp_parent_;
  std::deque<std::function<void()>> deferred_;
  TimerId next_timer_ = 1;
  std::string temp_folder_;  // without the trailing '/'
  std::string clipboard_;
};

// For hosts: runs the calls queued so far, first in first out (calls they defer wait
// for the next round).
void RunDeferredCalls(std::deque<std::function<void()>>& queue);
// For hosts without a user: shows and activates the form, and a modal one is unloaded
// again at once (hidden when Form_Unload cancels), as nobody is there to close it.
void ShowFormWithoutUser(Form& form, bool modal);

// The current host. Never null: a headless host is used until one is installed.
HostServices& Host();
// Installs a host (nullptr restores the headless one). The caller keeps ownership.
void SetHost(HostServices* host);

}  // namespace mdv::platform
