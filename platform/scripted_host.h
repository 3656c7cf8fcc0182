#pragma once
// A host for tests: answers come from queues the test fills, and every call is recorded
// with its arguments so a test can check what the code asked and in which order.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace mdv::platform {

// One recorded call.
struct HostCall {
  std::string kind;               // member name: "MessageBox", "PumpMessages", ...
  std::vector<std::string> args;  // each argument as text, strings unquoted
  std::string text;               // readable form: MessageBox("Save?", 36, "Mendrova")
};

class ScriptedHost : public HostServices {
 public:
  // Temporary folders of the fallback answers go under `temp_parent` (see HeadlessHost).
  explicit ScriptedHost(std::string temp_parent = {});

  // Scripted answers, used first in first out. When a queue is empty the call gets the
  // headless answer: the style's default button, the default text, a cancelled dialog,
  // colour -1, folder "", Esc up.
  void QueueMessageBox(int answer);
  void QueueInputBox(std::string answer);
  // The next input box is cancelled.
  void QueueInputBoxCancel();
  // Serves OpenFileDialog and SaveFileDialog alike, in the order they are asked.
  void QueueFileDialog(FileDialogResult result);
  void QueueColor(std::int32_t colour);
  void QueueFolder(std::string folder);
  void QueueEscKey(bool down);
  void QueueFont(FontDialogResult result);
  // What the user does with a form that ShowForm shows: the next script queued for the
  // form's name (compared without regard to case; "" stands for any form) runs once the
  // form is loaded, visible and activated. A modal form still visible after its script,
  // or shown without one, is then closed as with the close box (Form_Unload may cancel,
  // which leaves it hidden).
  void QueueFormScript(std::string form_name, std::function<void(Form&)> script);
  // Answers still waiting in any queue; a test can check that all were used.
  std::size_t PendingAnswers() const;

  // The clock starts at 0 and moves only when told, or by `step` after each reading.
  // SetClock only sets it. AdvanceClock moves it and fires the timers that come due on
  // the way, in the order of their due times (ties in the order they were started),
  // each with the clock at its due time; a timer due several times fires each time.
  void SetClock(std::uint64_t ms) { clock_ms_ = ms; }
  void AdvanceClock(std::uint64_t ms);
  void SetClockStep(std::uint64_t ms) { clock_step_ms_ = ms; }
  // Timers still running.
  std::size_t RunningTimers() const { return timers_.size(); }
  // What ShowHelp answers (false until set).
  void SetShowHelpResult(bool ok) { show_help_result_ = ok; }

  // Overrides the temporary folder (must end with '/'); by default it is the private
  // folder the headless host makes.
  void SetTempFolder(std::string folder) { temp_folder_ = std::move(folder); }
  // What OpenUrl answers (false until set).
  void SetOpenUrlResult(bool ok) { open_url_result_ = ok; }
  Cursor cursor() const { return cursor_; }

  const std::vector<HostCall>& calls() const { return calls_; }
  // The calls of one kind, in order.
  std::vector<HostCall> calls(std::string_view kind) const;
  // The readable forms of all calls, one a line.
  std::string CallLog() const;
  void ClearCalls() { calls_.clear(); }

  // PumpMessages runs the deferred calls and the timers already due.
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
  // Deferred calls, then the timers already due; when neither ran anything the clock
  // jumps to the next due timer and fires it. With nothing pending it returns at once.
  void WaitMessages() override;
  bool ShowHelp(const std::string& file, const std::string& topic) override;
  // Recorded as HtmlHelp(owner, "target", command, "data", "outcome") with the data
  // and outcome as DescribeHelpData and DescribeHelpShow write them; answers
  // kScriptedHelpWindow when the request resolves to a window or popup, else 0 (a
  // lookup's message goes to MessageBox).
  std::int32_t HtmlHelp(std::int32_t owner, const std::string& target, int command,
                        const HelpData& data) override;
  static constexpr std::int32_t kScriptedHelpWindow = 0x4848;

 private:
  struct RunningTimer {
    int interval;
    std::uint64_t due;
    std::function<void()> callback;
  };
  // Fires the earliest timer due at or before `limit`; false when none is.
  bool FireNextTimer(std::uint64_t limit);
  struct Arg {
    std::string value;
    bool quoted;  // a text argument, shown in quotes
  };
  void Record(std::string kind, std::vector<Arg> args);
  FileDialogResult NextFileDialog(const FileDialogRequest& request);

  HeadlessHost fallback_;
  std::deque<int> message_boxes_;
  std::deque<std::optional<std::string>> input_boxes_;
  std::deque<FileDialogResult> file_dialogs_;
  std::deque<std::int32_t> colours_;
  std::deque<std::string> folders_;
  std::deque<bool> esc_keys_;
  std::deque<FontDialogResult> fonts_;
  std::deque<std::pair<std::string, std::function<void(Form&)>>> form_scripts_;
  std::deque<std::function<void()>> deferred_;
  std::map<TimerId, RunningTimer> timers_;
  TimerId next_timer_ = 1;
  bool show_help_result_ = false;
  std::uint64_t clock_ms_ = 0;
  std::uint64_t clock_step_ms_ = 0;
  std::string temp_folder_;
  bool open_url_result_ = false;
  Cursor cursor_ = Cursor::kDefault;
  std::vector<HostCall> calls_;
};

// Installs a host for the lifetime of the guard and then restores the one before.
class ScopedHost {
 public:
  explicit ScopedHost(HostServices& host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  HostServices* previous_;
};

}  // namespace mdv::platform
