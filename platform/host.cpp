#include "platform/host.h"

#include "platform/help_service.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/words.h"
#include "platform/forms.h"

namespace mdv::platform {

namespace {

HostServices* g_host = nullptr;

HeadlessHost& DefaultHost() {
  static HeadlessHost host;
  return host;
}

// The buttons of each style (the low three bits), in the order they are shown.
std::vector<int> Buttons(int style) {
  switch (style & 7) {
    case kMbOkCancel: return {kMbResOk, kMbResCancel};
    case kMbAbortRetryIgnore: return {kMbResAbort, kMbResRetry, kMbResIgnore};
    case kMbYesNoCancel: return {kMbResYes, kMbResNo, kMbResCancel};
    case kMbYesNo: return {kMbResYes, kMbResNo};
    case kMbRetryCancel: return {kMbResRetry, kMbResCancel};
    default: return {kMbResOk};
  }
}

std::string TempParent(const std::string& configured) {
  std::string parent = configured;
  if (parent.empty()) {
    const char* env = std::getenv("TMPDIR");
    // A relative TMPDIR would follow the current folder around; ignore it.
    if (env != nullptr && env[0] == '/') parent = env;
  }
  if (parent.empty()) parent = "/tmp";
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent;
}

// Makes `path` if missing and checks it is a real folder of ours that nobody else may
// write into. Opening with O_NOFOLLOW refuses a symbolic link planted under that name,
// and the checks run on the opened folder, so it cannot be swapped in between.
bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  // Ours and not writable by others: only tighten what others may read.
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<FileFilter> out;
  if (TrimBlanks(filter).empty()) return out;
  const std::vector<std::string_view> parts = Split(filter, '|');
  // Pairs of description and patterns; an odd piece at the end has no patterns.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter entry;
    entry.description = std::string(TrimBlanks(parts[i]));
    for (const std::string_view pattern : Split(parts[i + 1], ';')) {
      const std::string_view p = TrimBlanks(pattern);
      if (!p.empty()) entry.patterns.emplace_back(p);
    }
    if (entry.patterns.empty()) entry.patterns.emplace_back("*");
    out.push_back(std::move(entry));
  }
  return out;
}

int ValidFilterIndex(int index, std::size_t filter_count) {
  if (filter_count == 0) return 0;
  return index >= 1 && static_cast<std::size_t>(index) <= filter_count ? index : 1;
}

std::string WithSuffix(std::string path, std::string_view suffix) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (start == path.size()) return path;
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot > start) {
    if (dot + 1 < path.size()) return path;
    path.pop_back();  // "plan." as the user typed it
  }
  return path.append(suffix);
}

bool ReplaceAllowed(const std::vector<std::string>& paths, const std::string& title) {
  std::vector<std::string> there;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && std::find(there.begin(), there.end(), path) == there.end())
      there.push_back(path);
  }
  if (there.empty()) return true;
  std::string text;
  if (there.size() == 1) {
    text = base::Say(base::Word::kReplaceQuestion, there.front());
  } else {
    // A box cannot show a long list: the first few names, then how many more.
    constexpr std::size_t kNamed = 5;
    text = base::Say(base::Word::kTheseExist) + "\n";
    for (std::size_t i = 0; i < there.size() && i < kNamed; ++i) text += "\n" + there[i];
    if (there.size() > kNamed)
      text += "\n" + base::Say(base::Word::kAndMore, std::to_string(there.size() - kNamed));
    text += "\n\n" + base::Say(base::Word::kReplaceThem);
  }
  return Host().MessageBox(text, kMbYesNo + kMbExclamation + 256, title) == kMbResYes;
}

std::optional<std::string> ChosenSaveFile(const std::string& chosen, std::string_view suffix,
                                          const std::string& title) {
  std::string path = WithSuffix(chosen, suffix);
  if (path == chosen) return path;
  if (!ReplaceAllowed({path}, title)) return std::nullopt;
  return path;
}

void RunDeferredCalls(std::deque<std::function<void()>>& queue) {
  // Only what was queued before we started: a call that defers another must not keep
  // this pump busy for ever.
  for (std::size_t n = queue.size(); n > 0 && !queue.empty(); --n) {
    std::function<void()> call = std::move(queue.front());
    queue.pop_front();
    if (call) call();
  }
}

void ShowFormWithoutUser(Form& form, bool modal) {
  form.Show();
  form.Activate();
  if (modal && form.Visible() && !form.Unload()) form.Hide();
}

HostServices& Host() { return g_host != nullptr ? *g_host : DefaultHost(); }

void SetHost(HostServices* host) { g_host = host; }

HeadlessHost::HeadlessHost(std::string temp_parent) : temp_parent_(std::move(temp_parent)) {}

int HeadlessHost::MessageBox(const std::string& /*text*/, int style,
                             const std::string& /*title*/) {
  const std::vector<int> buttons = Buttons(style);
  const std::size_t index = static_cast<std::size_t>((style >> 8) & 3);
  // A default-button index past the last button falls back to the first, as the
  // desktop does.
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::optional<std::string> HeadlessHost::AskText(const std::string& /*prompt*/,
                                                 const std::string& /*title*/,
                                                 const std::string& default_text) {
  return default_text;
}

FileDialogResult HeadlessHost::OpenFileDialog(const FileDialogRequest& request) {
  return FileDialogResult{false, {}, request.filter_index};
}

FileDialogResult HeadlessHost::SaveFileDialog(const FileDialogRequest& request) {
  return FileDialogResult{false, {}, request.filter_index};
}

std::int32_t HeadlessHost::ChooseColor(std::int32_t /*initial*/) { return -1; }

std::string HeadlessHost::ChooseFolder(const std::string& /*title*/) { return {}; }

void HeadlessHost::PumpMessages() { RunDeferredCalls(deferred_); }

bool HeadlessHost::EscKeyDown() { return false; }

std::uint64_t HeadlessHost::MonotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string HeadlessHost::TempFolder() {
  // Checked again on every call: the folder may have been removed since, and the
  // check costs one mkdir and one open.
  if (!temp_folder_.empty() && MakePrivateFolder(temp_folder_)) return temp_folder_ + "/";
  const std::string parent = TempParent(temp_parent_);
  const std::string base = parent + "/mendrova-" + std::to_string(::geteuid());
  if (MakePrivateFolder(base)) {
    temp_folder_ = base;
    return temp_folder_ + "/";
  }
  // The usual name is taken by something we must not use: a fresh unique folder.
  std::string pattern = base + "-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr && MakePrivateFolder(pattern)) {
    temp_folder_ = pattern;
    return temp_folder_ + "/";
  }
  throw base::Error(base::kErrInvalidCall, "Cannot make a private temporary folder in " +
                                               parent + ": " + std::strerror(errno));
}

void HeadlessHost::SetCursor(Cursor /*cursor*/) {}

void HeadlessHost::Beep() {}

std::string HeadlessHost::ClipboardText() { return clipboard_; }

void HeadlessHost::SetClipboardText(const std::string& text) { clipboard_ = text; }

bool HeadlessHost::OpenUrl(const std::string& /*url*/) { return false; }

void HeadlessHost::ShowForm(Form& form, bool modal) { ShowFormWithoutUser(form, modal); }

FontDialogResult HeadlessHost::ChooseFont(const FontChoice& initial) {
  return FontDialogResult{false, initial};
}

TimerId HeadlessHost::StartTimer(int interval_ms, std::function<void()> /*callback*/) {
  return interval_ms > 0 ? next_timer_++ : 0;
}

void HeadlessHost::StopTimer(TimerId /*id*/) {}

void HeadlessHost::Defer(std::function<void()> call) { deferred_.push_back(std::move(call)); }

void HeadlessHost::WaitMessages() { RunDeferredCalls(deferred_); }

std::int32_t HostServices::HtmlHelp(std::int32_t /*owner*/, const std::string& target,
                                   int command, const HelpData& data) {
  const HelpShow show = ResolveHelpRequest(target, command, data);
  if (show.kind == HelpShow::kMessage) MessageBox(show.text, kMbOkOnly, show.title);
  return 0;
}

bool HeadlessHost::ShowHelp(const std::string& /*file*/, const std::string& /*topic*/) {
  return false;
}

}  // namespace mdv::platform
