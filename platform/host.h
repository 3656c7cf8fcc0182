#pragma once
// Host services: what the libraries ask of the desktop (message boxes, dialogs, the
// message pump, the Esc key, the clock, the temp folder...). Libraries reach them only
// through Host(); the program installs the Qt host at start-up, tests install a
// ScriptedHost, and without either a headless host answers with defaults.

#include <cstdint>
#include <string>
#include <vector>

namespace mdv::platform {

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

class HostServices {
 public:
  virtual ~HostServices() = default;

  // Shows a message box; style is buttons + icon (MsgBoxStyle values added).
  virtual int MessageBox(const std::string& text, int style, const std::string& title) = 0;
  // Asks for a text; returns "" when cancelled.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& default_text) = 0;
  virtual FileDialogResult OpenFileDialog(const FileDialogRequest& request) = 0;
  virtual FileDialogResult SaveFileDialog(const FileDialogRequest& request) = 0;
  // The colour chooser, starting from `initial` (an RGB long, 0x00BBGGRR); returns the
  // chosen colour, or -1 when cancelled.
  virtual std::int32_t ChooseColor(std::int32_t initial) = 0;
  // The folder browser; returns the chosen folder, or "" when cancelled.
  virtual std::string ChooseFolder(const std::string& title) = 0;

  // Lets pending window messages run (the original's DoEvents).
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
};

// The host used when none is installed: no windows, every question gets its default
// answer. Message boxes return the style's default button (bits 256 and 512 choose the
// second or third button, as on the desktop), input boxes their default text, dialogs
// "cancelled"; PumpMessages does nothing, Esc is never down, OpenUrl fails, and the
// clipboard lives in memory.
class HeadlessHost : public HostServices {
 public:
  // Temporary folders are made under `temp_parent`; empty means $TMPDIR, else /tmp.
  explicit HeadlessHost(std::string temp_parent = {});

  int MessageBox(const std::string& text, int style, const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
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

 private:
  std::string temp_parent_;
  std::string temp_folder_;  // without the trailing '/'
  std::string clipboard_;
};

// The current host. Never null: a headless host is used until one is installed.
HostServices& Host();
// Installs a host (nullptr restores the headless one). The caller keeps ownership.
void SetHost(HostServices* host);

}  // namespace mdv::platform
