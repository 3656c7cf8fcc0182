/*
 * Stands in for the user, the clock and the desktop, so code that asks for them runs unattended
 * and repeatably. A service call is first logged by Record, then answered from the front of the
 * queue for its kind, or by the headless host or a fixed value when that queue is empty. Time is a
 * plain counter shared by the clock readings and the timers. Timer callbacks and deferred calls
 * run inside PumpMessages or WaitMessages, on the caller's stack; AdvanceClock runs timers alone.
 */
#include "platform/scripted_host.h"

#include "platform/help_service.h"

#include <algorithm>
#include <cstdio>

#include "base/text_case.h"
#include "platform/forms.h"

namespace mdv::platform {

namespace {

// Quotes a text argument so the log stays one line per call and reads unambiguously.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast keeps UTF-8 bytes from 0x80 up out of this branch where char is signed; they
        // are copied as they are. Byte 0x01 becomes \x01.
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// There is no default case, so a compiler can warn about a new enumerator; a value outside the
// enum gives "?".
const char* CursorName(Cursor cursor) {
  switch (cursor) {
    case Cursor::kDefault: return "kDefault";
    case Cursor::kHourglass: return "kHourglass";
    case Cursor::kCross: return "kCross";
    case Cursor::kSizeAll: return "kSizeAll";
    case Cursor::kHand: return "kHand";
  }
  return "?";
}

// Leaves `out` alone when the queue is empty. The result, not the value, tells the caller whether
// an answer was queued, so a queued 0 or nullopt still counts as one.
template <class T>
bool Pop(std::deque<T>& queue, T& out) {
  if (queue.empty()) return false;
  out = std::move(queue.front());
  queue.pop_front();
  return true;
}

}  // namespace

ScriptedHost::ScriptedHost(std::string temp_parent) : fallback_(std::move(temp_parent)) {}

void ScriptedHost::QueueMessageBox(int answer) { message_boxes_.push_back(answer); }
void ScriptedHost::QueueInputBox(std::string answer) {
  input_boxes_.push_back(std::move(answer));
}
// The empty optional takes a place in the queue, which sets a cancel apart from an empty queue,
// where the default text is the answer.
void ScriptedHost::QueueInputBoxCancel() { input_boxes_.push_back(std::nullopt); }
void ScriptedHost::QueueFileDialog(FileDialogResult result) {
  file_dialogs_.push_back(std::move(result));
}
void ScriptedHost::QueueColor(std::int32_t colour) { colours_.push_back(colour); }
void ScriptedHost::QueueFolder(std::string folder) { folders_.push_back(std::move(folder)); }
void ScriptedHost::QueueEscKey(bool down) { esc_keys_.push_back(down); }
void ScriptedHost::QueueFont(FontDialogResult result) { fonts_.push_back(std::move(result)); }
void ScriptedHost::QueueFormScript(std::string form_name,
                                   std::function<void(Form&)> script) {
  form_scripts_.emplace_back(std::move(form_name), std::move(script));
}

// Deferred calls and running timers are not answers and stay out of the sum.
std::size_t ScriptedHost::PendingAnswers() const {
  return message_boxes_.size() + input_boxes_.size() + file_dialogs_.size() +
         colours_.size() + folders_.size() + esc_keys_.size() + fonts_.size() +
         form_scripts_.size();
}

// Returns copies, which stay valid after ClearCalls; the kind must match exactly, case included.
std::vector<HostCall> ScriptedHost::calls(std::string_view kind) const {
  std::vector<HostCall> out;
  for (const HostCall& call : calls_) {
    if (call.kind == kind) out.push_back(call);
  }
  return out;
}

std::string ScriptedHost::CallLog() const {
  std::string log;
  for (const HostCall& call : calls_) {
    log += call.text;
    log += '\n';
  }
  return log;
}

// Builds the readable text and the plain argument list in one pass. A value is read for the text
// before it is moved into the list, and `kind` is moved last because the text starts with it.
void ScriptedHost::Record(std::string kind, std::vector<Arg> args) {
  HostCall call;
  call.text = kind + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) call.text += ", ";
    call.text += args[i].quoted ? Quote(args[i].value) : args[i].value;
    call.args.push_back(std::move(args[i].value));
  }
  call.text += ")";
  call.kind = std::move(kind);
  calls_.push_back(std::move(call));
}

int ScriptedHost::MessageBox(const std::string& text, int style, const std::string& title) {
  Record("MessageBox", {{text, true}, {std::to_string(style), false}, {title, true}});
  int answer = 0;
  // A queued answer is returned without checking that `style` offers such a button.
  return Pop(message_boxes_, answer) ? answer : fallback_.MessageBox(text, style, title);
}

std::optional<std::string> ScriptedHost::AskText(const std::string& prompt, const std::string& title,
                                                 const std::string& default_text) {
  // Logged as "InputBox", not under the method's name, so that is the kind to ask calls() for.
  Record("InputBox", {{prompt, true}, {title, true}, {default_text, true}});
  std::optional<std::string> answer;
  return Pop(input_boxes_, answer) ? answer : default_text;
}

// Does not record anything itself: the two callers do, so the log shows which dialog was asked
// for. With an empty queue a save request also gets the fallback's open-dialog answer.
FileDialogResult ScriptedHost::NextFileDialog(const FileDialogRequest& request) {
  FileDialogResult result;
  return Pop(file_dialogs_, result) ? result : fallback_.OpenFileDialog(request);
}

FileDialogResult ScriptedHost::OpenFileDialog(const FileDialogRequest& request) {
  Record("OpenFileDialog", {{request.title, true},
                            {request.filter, true},
                            {std::to_string(request.filter_index), false},
                            {request.initial_dir, true},
                            {request.file_name, true}});
  return NextFileDialog(request);
}

FileDialogResult ScriptedHost::SaveFileDialog(const FileDialogRequest& request) {
  Record("SaveFileDialog", {{request.title, true},
                            {request.filter, true},
                            {std::to_string(request.filter_index), false},
                            {request.initial_dir, true},
                            {request.file_name, true}});
  return NextFileDialog(request);
}

std::int32_t ScriptedHost::ChooseColor(std::int32_t initial) {
  Record("ChooseColor", {{std::to_string(initial), false}});
  std::int32_t colour = -1;
  return Pop(colours_, colour) ? colour : -1;
}

std::string ScriptedHost::ChooseFolder(const std::string& title) {
  Record("ChooseFolder", {{title, true}});
  std::string folder;
  return Pop(folders_, folder) ? folder : std::string();
}

void ScriptedHost::PumpMessages() {
  Record("PumpMessages", {});
  RunDeferredCalls(deferred_);
  // Ends because a firing moves the timer on by its interval, which StartTimer keeps at 1 or more.
  // With the clock at 25, a 10 ms timer due at 10 fires twice and is next due at 30.
  while (FireNextTimer(clock_ms_)) {
  }
}

bool ScriptedHost::EscKeyDown() {
  Record("EscKeyDown", {});
  bool down = false;
  return Pop(esc_keys_, down) && down;
}

// Gives the time before the step is added: with a step of 5 the readings are 0, 5, 10. Timers that
// come due this way wait for the next pump, wait or advance.
std::uint64_t ScriptedHost::MonotonicMs() {
  Record("MonotonicMs", {});
  const std::uint64_t now = clock_ms_;
  clock_ms_ += clock_step_ms_;
  return now;
}

std::string ScriptedHost::TempFolder() {
  Record("TempFolder", {});
  return temp_folder_.empty() ? fallback_.TempFolder() : temp_folder_;
}

void ScriptedHost::SetCursor(Cursor cursor) {
  Record("SetCursor", {{CursorName(cursor), false}});
  cursor_ = cursor;
}

void ScriptedHost::Beep() { Record("Beep", {}); }

std::string ScriptedHost::ClipboardText() {
  Record("ClipboardText", {});
  return fallback_.ClipboardText();
}

void ScriptedHost::SetClipboardText(const std::string& text) {
  Record("SetClipboardText", {{text, true}});
  fallback_.SetClipboardText(text);
}

bool ScriptedHost::OpenUrl(const std::string& url) {
  Record("OpenUrl", {{url, true}});
  return open_url_result_;
}

void ScriptedHost::ShowForm(Form& form, bool modal) {
  Record("ShowForm", {{form.Name(), true}, {modal ? "1" : "0", false}});
  std::function<void(Form&)> script;
  for (auto it = form_scripts_.begin(); it != form_scripts_.end(); ++it) {
    // The first match in queue order wins, so a script queued for any form is taken before a later
    // one that names this form.
    if (it->first.empty() || base::EqualsNoCase(it->first, form.Name())) {
      // Taken out of the queue before it runs, so the script can show other forms or queue more
      // scripts without meeting its own entry again.
      script = std::move(it->second);
      form_scripts_.erase(it);
      break;
    }
  }
  // Also true when the queued function was itself empty; that entry is used up all the same.
  if (!script) {
    ShowFormWithoutUser(form, modal);
    return;
  }
  form.Show();
  form.Activate();
  // If the form is no longer loaded or visible after Activate, the script is dropped, though it
  // has already left the queue.
  if (form.Loaded() && form.Visible()) script(form);
  if (modal && form.Loaded() && form.Visible() && !form.Unload()) form.Hide();
}

FontDialogResult ScriptedHost::ChooseFont(const FontChoice& initial) {
  char size[32];
  // %g drops needless zeros: 8.25 is logged as 8.25 and 12 as 12.
  std::snprintf(size, sizeof size, "%g", static_cast<double>(initial.size));
  Record("ChooseFont", {{initial.name, true}, {size, false}});
  FontDialogResult result;
  return Pop(fonts_, result) ? result : FontDialogResult{false, initial};
}

TimerId ScriptedHost::StartTimer(int interval_ms, std::function<void()> callback) {
  Record("StartTimer", {{std::to_string(interval_ms), false}});
  // 0 means that no timer was started. Real ids count up from 1 and are not reused, so stopping an
  // old id cannot hit a newer timer.
  if (interval_ms <= 0 || !callback) return 0;
  const TimerId id = next_timer_++;
  timers_.emplace(id, RunningTimer{interval_ms,
                                   clock_ms_ + static_cast<std::uint64_t>(interval_ms),
                                   std::move(callback)});
  return id;
}

void ScriptedHost::StopTimer(TimerId id) {
  Record("StopTimer", {{std::to_string(id), false}});
  timers_.erase(id);
}

void ScriptedHost::Defer(std::function<void()> call) {
  Record("Defer", {});
  deferred_.push_back(std::move(call));
}

bool ScriptedHost::FireNextTimer(std::uint64_t limit) {
  auto next = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // Ties go to the lower id, the timer started first.
    if (it->second.due <= limit && (next == timers_.end() || it->second.due < next->second.due)) {
      next = it;
    }
  }
  if (next == timers_.end()) return false;
  // The clock only moves forward here: an overdue timer fires at the current time, not at its due
  // time.
  if (next->second.due > clock_ms_) clock_ms_ = next->second.due;
  // Counted from the old due time, so missed periods are made up one by one. It must precede the
  // callback, which may erase the timer and leave `next` dangling.
  next->second.due += static_cast<std::uint64_t>(next->second.interval);
  // A copy: the callback may stop its own timer.
  const std::function<void()> callback = next->second.callback;
  callback();
  return true;
}

// With a 10 ms timer started at 0, advancing by 25 fires it at 10 and 20 and ends at 25. Timers
// that callbacks start are fired too if they come due by the target.
void ScriptedHost::AdvanceClock(std::uint64_t ms) {
  const std::uint64_t target = clock_ms_ + ms;
  while (FireNextTimer(target)) {
  }
  // Lands exactly on the target, even if clock readings inside callbacks added steps.
  clock_ms_ = target;
}

void ScriptedHost::WaitMessages() {
  Record("WaitMessages", {});
  // Noted before the queue is run, as work done here means the clock must not jump below.
  bool ran = !deferred_.empty();
  RunDeferredCalls(deferred_);
  while (FireNextTimer(clock_ms_)) ran = true;
  if (ran || timers_.empty()) return;
  std::uint64_t due = UINT64_MAX;
  for (const auto& [id, timer] : timers_) due = std::min(due, timer.due);
  // Fires all timers that share the earliest due time: with dues 30, 30 and 50, the clock jumps to
  // 30, two fire and the third waits.
  while (FireNextTimer(due)) {
  }
}

bool ScriptedHost::ShowHelp(const std::string& file, const std::string& topic) {
  Record("ShowHelp", {{file, true}, {topic, true}});
  return show_help_result_;
}

std::int32_t ScriptedHost::HtmlHelp(std::int32_t owner, const std::string& target, int command,
                                   const HelpData& data) {
  // Resolved before recording, so that the outcome is part of the log entry.
  const HelpShow show = ResolveHelpRequest(target, command, data);
  Record("HtmlHelp", {{std::to_string(owner), false},
                      {target, true},
                      {std::to_string(command), false},
                      {DescribeHelpData(command, data), true},
                      {DescribeHelpShow(show), true}});
  // Logged as a call of its own after HtmlHelp, and it uses up a queued message box answer if
  // there is one.
  if (show.kind == HelpShow::kMessage) MessageBox(show.text, kMbOkOnly, show.title);
  return show.kind == HelpShow::kWindow || show.kind == HelpShow::kPopup ? kScriptedHelpWindow
                                                                          : 0;
}

// `previous_` is read before SetHost replaces the current host. The guard does not own `host`,
// which must outlive it, and nested guards must end in reverse order.
ScopedHost::ScopedHost(HostServices& host) : previous_(&Host()) { SetHost(&host); }

ScopedHost::~ScopedHost() { SetHost(previous_); }

}  // namespace mdv::platform
