#include "platform/scripted_host.h"

#include <cstdio>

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
void ScriptedHost::QueueFileDialog(FileDialogResult result) {
  file_dialogs_.push_back(std::move(result));
}
void ScriptedHost::QueueColor(std::int32_t colour) { colours_.push_back(colour); }
void ScriptedHost::QueueFolder(std::string folder) { folders_.push_back(std::move(folder)); }
void ScriptedHost::QueueEscKey(bool down) { esc_keys_.push_back(down); }

std::size_t ScriptedHost::PendingAnswers() const {
  return message_boxes_.size() + input_boxes_.size() + file_dialogs_.size() +
         colours_.size() + folders_.size() + esc_keys_.size();
}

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
  return Pop(message_boxes_, answer) ? answer : fallback_.MessageBox(text, style, title);
}

std::string ScriptedHost::InputBox(const std::string& prompt, const std::string& title,
                                   const std::string& default_text) {
  Record("InputBox", {{prompt, true}, {title, true}, {default_text, true}});
  std::string answer;
  return Pop(input_boxes_, answer) ? answer : default_text;
}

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

void ScriptedHost::PumpMessages() { Record("PumpMessages", {}); }

bool ScriptedHost::EscKeyDown() {
  Record("EscKeyDown", {});
  bool down = false;
  return Pop(esc_keys_, down) && down;
}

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

ScopedHost::ScopedHost(HostServices& host) : previous_(&Host()) { SetHost(&host); }

ScopedHost::~ScopedHost() { SetHost(previous_); }

}  // namespace mdv::platform
