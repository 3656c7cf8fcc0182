/*
 * Shows help files through the host's help engine, keeps a table of where they lie, and reports
 * the versions of the engine and of the desktop's browser. A caller fills in the public fields,
 * then calls a display method, which resolves CHMFile to an existing file before the host is asked
 * to show it. Looking a name up in the machine-wide location table leaves the result in the reg_
 * fields, which other methods read next. Version numbers are brought to one padded text form, then
 * compared with the tables here. The member table at the end opens this to late-bound callers.
 */
#include "framework/services/html_help.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/text_case.h"
#include "framework/services/desktop.h"
#include "platform/help_service.h"
#include "platform/host.h"
#include "platform/settings.h"

// Handed to posix_spawn below, so the started program gets this process's environment.
extern char** environ;

namespace mdv::framework {
namespace {

constexpr const char* kBoxTitle = "HTML Help Class";
constexpr const char* kTableGroup = "HTML Help";
constexpr const char* kMachineApp = "Machine";
constexpr int kErrorBox = 16, kWarningBox = 48, kInfoBox = 64;

// One folder for the whole process. As a static inside the function it is built on first use, so
// it can be set at any point of start-up; empty means that no override is in force.
std::string& LibraryFolderOverride() {
  static std::string folder;
  return folder;
}

void HelpBox(const std::string& text, int icon) { platform::Host().MessageBox(text, icon, kBoxTitle); }

// Strips spaces alone; tabs stay. A text of nothing but spaces gives "".
std::string TrimBlanks(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A text shorter than three characters is used whole, which keeps the subtraction from wrapping
// round. The result is case-folded, so callers compare it with lower-case endings.
std::string LastThree(const std::string& s) {
  return base::FoldCase(s.size() <= 3 ? s : s.substr(s.size() - 3));
}

// Both kinds of slash count, so a path written with backslashes is split as well.
size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

std::string BareName(const std::string& s) {
  const size_t at = LastSeparator(s);
  return at == std::string::npos ? s : s.substr(at + 1);
}

// The warning of a name that does not end in "chm"; the caller goes on.
void CheckHelpName(const std::string& f) {
  if (LastThree(f) != "chm") HelpBox(f + " is not a valid HTML Help file.", kWarningBox);
}

void CheckPopupSource(const std::string& f) {
  if (LastThree(f) != "txt") {
    HelpBox("The file specified as the text popup source, '" + f + "', is not a valid popup file.",
        kWarningBox);
  }
}

// A file search for a pattern, any attributes: true when something matches.
bool SearchFinds(const std::string& pattern) {
  if (pattern.empty()) return false;
  glob_t g{};
  const int rc = ::glob(pattern.c_str(), GLOB_NOSORT | GLOB_PERIOD, nullptr, &g);
  const bool found = rc == 0 && g.gl_pathc > 0;
  ::globfree(&g);
  return found;
}

// The location table: the stored name and folder of `name` (without regard to case).
bool ReadLocation(const std::string& name, std::string* stored, std::string* folder) {
  // The outputs are written on a match alone. The stored spelling is handed back because deleting
  // the entry later needs it, while the search itself ignores case.
  platform::FileSettingsStore store(MachineSettingsFolder());
  for (const auto& [key, value] : store.GetAllSettings(kMachineApp, kTableGroup)) {
    if (base::EqualsNoCase(key, name)) {
      *stored = key;
      *folder = value;
      return true;
    }
  }
  return false;
}

// Pairs a version constant, as callers of HHVerifyMinConfig pass it, with the lowest version text
// that satisfies it. These texts are compared number by number, so their padding does not matter.
struct VersionRow {
  std::int32_t value;
  const char* minimum;
};
constexpr VersionRow kHHMinimums[] = {
    {HH_1_0, "4.72.7290"},    {HH_1_1, "4.72.7323"},         {HH_1_1A, "4.72.7325"},
    {HH_1_1B, "4.72.8164.0"}, {HH_1_2, "4.73.8252"},         {HH_1_21, "4.73.8412"},
    {HH_1_21A, "4.73.8474"},  {HH_1_22, "4.73.8561"},        {HH_1_3_WIN2K_BETA, "4.74.8566"},
    {HH_1_3_IE5_5_BETA, "4.74.8637"}, {HH_1_3, "4.74.8702"},
};
constexpr VersionRow kIEMinimums[] = {
    {IE_3_0, "4.70.1155"},          {IE_3_0_OSR2, "4.70.1158"},     {IE_3_01, "4.70.1215"},
    {IE_3_02, "4.70.1300"},         {IE_4_0_PP2, "4.71.1008.3"},    {IE_4_0, "4.71.1712.5"},
    {IE_4_01, "4.72.2106.7"},       {IE_4_01_SP1, "4.72.3110.03"},  {IE_4_01_SP2, "4.72.3612.1707"},
    {IE_5_0_Beta1, "5.00.0518.5"},  {IE_5_0_Beta2, "5.00.0910.1308"}, {IE_5_0, "5.00.2014.213"},
    {IE_5_0A, "5.00.2314.1000"},    {IE_5_0B, "5.00.2614.3500"},    {IE_5_0C, "5.0.2717.2000"},
    {IE_5_0D, "5.00.2721.1400"},    {IE_5_Win2K_RC1, "5.00.2919.800"},
    {IE_5_Win2K_RC2, "5.00.2919.3800"}, {IE_5_01, "5.00.2919.6307"},
    {IE_5_5_PLAT_PREV, "5.50.3825.1300"},
};

struct NameRow {
  const char* version;
  const char* name;
};
// Looked up as whole text, unlike the minimums above, so a row must be spelled as VersionText
// writes it: the parts 4, 72, 7290, 0 give "4.72.7290.00", with the zero revision as two digits.
constexpr NameRow kHHNames[] = {
    {"4.72.7290.00", "1.0"},  {"4.72.7323.00", "1.1"},   {"4.72.7325.00", "1.1a"},
    {"4.72.8164.00", "1.1b"}, {"4.73.8252.00", "1.2"},   {"4.73.8412.00", "1.21"},
    {"4.73.8474.00", "1.21a"}, {"4.73.8561.00", "1.22"},
    {"4.74.8566.00", "1.3 Windows 2000 Beta"},
    {"4.74.8637.00", "1.3 IE 5.5 Platform Preview Beta"}, {"4.74.8702.00", "1.3"},
};
constexpr NameRow kIENames[] = {
    {"4.70.1155.0000", "3.0"},      {"4.70.1158.0000", "3.0 OSR2"},
    {"4.70.1215.0000", "3.02"},     {"4.70.1300.0000", "3.02"},
    {"4.71.1008.3000", "4.0 PP2"},  {"4.71.1712.5000", "4.0"},
    {"4.72.2106.7000", "4.01"},     {"4.72.3110.0300", "4.0 SP1"},
    {"4.72.3612.1707", "4.0 SP2"},  {"5.00.0518.5000", "5.0 beta 1"},
    {"5.00.0910.1308", "5.0 beta 2"}, {"5.00.2014.2130", "5.0"},
    {"5.00.2314.1000", "5.0a (Office 2000)"}, {"5.00.2614.3500", "5.0b (Windows 98 SE)"},
    {"5.00.2717.2000", "5.0c (Icon Security Issue Update)"},
    {"5.00.2721.1400", "5.0d (ImportExport Favorites Issue Update)"},
    {"5.00.2919.800", "5.x (Windows 2000 RC1, build 5.00.2072)"},
    {"5.00.2919.3800", "5.x (Windows 2000 RC2, build 5.00.2128)"},
    {"5.00.2919.6307", "5.01"},     {"5.50.3825.1300", "5.5 Platform Preview"},
};

// The first equal row wins. The comparison is textual: "4.74.8702" would not find the row
// "4.74.8702.00", although CompareVersions treats the two as equal.
template <size_t N>
std::string FriendlyName(const NameRow (&table)[N], const std::string& version) {
  for (const NameRow& row : table) {
    if (base::EqualsNoCase(row.version, version)) return row.name;
  }
  return "unknown";
}

// Null means that the constant is not in the table; HHVerifyMinConfig then counts that requirement
// as not met.
template <size_t N>
const char* MinimumOf(const VersionRow (&table)[N], std::int32_t value) {
  for (const VersionRow& row : table) {
    if (row.value == value) return row.minimum;
  }
  return nullptr;
}

// The whole text must match: "4.74.8702.00" passes, while "" and "unknown" fail. HHVerifyMinConfig
// needs this test because CompareVersions would read such texts as numbers too.
bool IsDottedNumber(const std::string& s) {
  static const std::regex kDotted(R"(\d+(\.\d+)*)");
  return std::regex_match(s, kDotted);
}

// A variable that is set but empty counts as unset, as the XDG base directory rules ask.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

std::vector<std::string> SplitColons(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  // Empty parts are dropped, so "/a::/b" gives "/a" and "/b", and "" or ":" gives an empty list
  // that callers must be ready for.
  while (at <= s.size()) {
    const size_t c = s.find(':', at);
    const std::string part = s.substr(at, c == std::string::npos ? std::string::npos : c - at);
    if (!part.empty()) out.push_back(part);
    if (c == std::string::npos) break;
    at = c + 1;
  }
  return out;
}

// The value of `key` in group `group` of a desktop-style file, "" when absent.
std::string IniValue(const std::string& path, const std::string& group, const std::string& key) {
  // Regular files only; one that cannot be read holds no value.
  std::string bytes, why;
  if (base::ReadRegularFile(path, bytes, why) != 0) return {};
  std::istringstream in(bytes);
  std::string line, current;
  while (std::getline(in, line)) {
    // A file with Windows line ends would otherwise leave a carriage return at the end of the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // The name lies between the brackets: in "[Desktop Entry]" the closing bracket is at 14, so
      // 13 characters are taken from position 1. Without a closing bracket the rest of the line is
      // the name.
      current = line.substr(1, line.find(']') == std::string::npos ? std::string::npos
                                                                    : line.find(']') - 1);
      continue;
    }
    // The split is at the first equals sign, so a value may contain more of them. Group and key
    // are compared with case, and the first match ends the search.
    const size_t eq = line.find('=');
    if (current == group && eq != std::string::npos && TrimBlanks(line.substr(0, eq)) == key) {
      return TrimBlanks(line.substr(eq + 1));
    }
  }
  return {};
}

}  // namespace

// The sources are tried in order of precedence: the override, which is returned as it stands, then
// MDV_DATA_DIR, then a data folder near the executable. The last two get "/help" appended. If none
// of them gives a folder, the result is the relative path "help", which depends on the current
// directory.
std::string HelpLibraryFolder() {
  if (!LibraryFolderOverride().empty()) return LibraryFolderOverride();
  std::string data = EnvOr("MDV_DATA_DIR", "");
  if (data.empty()) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    for (const char* relative : {"../data", "../share/mendrova"}) {
      if (ec) break;
      // For a program at /opt/m/bin/app the first candidate is /opt/m/bin/../data, which
      // normalises to /opt/m/data. The dots are removed as text, without following links.
      const std::filesystem::path candidate = (exe.parent_path() / relative).lexically_normal();
      if (std::filesystem::is_directory(candidate, ec)) {
        data = candidate.string();
        break;
      }
    }
  }
  return data.empty() ? std::string("help") : data + "/help";
}

// Setting an empty folder puts the normal search back in force.
void SetHelpLibraryFolder(std::string folder) { LibraryFolderOverride() = std::move(folder); }

// Reading and writing of the location table both go through here and must agree on the folder. The
// first entry of XDG_CONFIG_DIRS is used: "/a:/b" gives "/a/mendrova/". A list holding just colons
// falls back to /etc/xdg.
std::string MachineSettingsFolder() {
  const std::vector<std::string> dirs = SplitColons(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"));
  return (dirs.empty() ? std::string("/etc/xdg") : dirs.front()) + "/mendrova/";
}

// Minor, build and revision are padded with zeros but never cut: 4, 74, 8702, 0 gives
// "4.74.8702.00". With a build of 0 that part is left out and the revision takes four digits, so
// 5, 0, 0, 7 gives "5.00.0007". The name tables are matched against this form, so a change of
// padding here breaks the lookup.
std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                        std::uint32_t revision) {
  auto padded = [](std::uint32_t v, size_t width) {
    std::string s = std::to_string(v);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
  };
  std::string text = std::to_string(major) + "." + padded(minor, 2) + ".";
  if (build > 0) return text + padded(build, 2) + "." + padded(revision, 2);
  return text + padded(revision, 4);
}

// Parts are compared as numbers from the left, and a missing part counts as 0. So "4.74.8702.00"
// equals "4.74.8702", and it is above "4.74.8637" because 8702 exceeds 8637 in the third part.
int CompareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& s) {
    std::vector<unsigned long long> out;
    size_t at = 0;
    while (at <= s.size()) {
      const size_t dot = s.find('.', at);
      const std::string p = s.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
      // Base 10 is given so that a leading zero, as in "0518", does not turn the part into octal.
      // A part of 18 digits still fits the type; an empty or longer one counts as 0.
      out.push_back(p.empty() || p.size() > 18 ? 0 : std::strtoull(p.c_str(), nullptr, 10));
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    return out;
  };
  const auto pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const unsigned long long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Follows the desktop's default-application lists to a desktop entry and from there to a program
// that can be run. The user's own list comes first, then the system configuration folders, then
// the lists beside the application entries, so the user's choice wins. If no list leads to a
// program, a few well-known browser names are tried. Returns "" when nothing is found.
std::string DesktopBrowserProgram() {
  const std::string home = EnvOr("HOME", "");
  const std::string config_home = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  const std::string data_home = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  std::vector<std::string> lists = {config_home + "/mimeapps.list"};
  for (const std::string& d : SplitColons(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"))) {
    lists.push_back(d + "/mimeapps.list");
  }
  std::vector<std::string> app_dirs = {data_home + "/applications"};
  for (const std::string& d : SplitColons(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) {
    app_dirs.push_back(d + "/applications");
  }
  for (const std::string& d : app_dirs) lists.push_back(d + "/mimeapps.list");
  for (const std::string& list : lists) {
    // Within one list the https handler is preferred; http is looked at when https leads to no
    // usable program.
    for (const char* scheme : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
      std::string entries = IniValue(list, "Default Applications", scheme);
      size_t at = 0;
      while (at < entries.size()) {
        const size_t semi = entries.find(';', at);
        const std::string entry = TrimBlanks(entries.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
        // The position moves on before the checks below, so that skipping an entry cannot repeat
        // it for ever.
        at = semi == std::string::npos ? entries.size() : semi + 1;
        // An entry must be a bare file name. One with a slash could point outside the application
        // folders it is joined to.
        if (entry.empty() || entry.find('/') != std::string::npos) continue;
        for (const std::string& dir : app_dirs) {
          const std::string exec = IniValue(dir + "/" + entry, "Desktop Entry", "Exec");
          if (exec.empty()) continue;
          // Drops the arguments: "firefox %u" gives "firefox". A quoted path may contain spaces
          // and is cut wrongly here, so it is cut again from the full text: "/opt/My Browser/run"
          // in quotes gives the part between the quotes.
          std::string program = exec.substr(0, exec.find(' '));
          if (program.size() > 1 && program.front() == '"') {
            program = exec.substr(1, exec.find('"', 1) - 1);
          }
          if (program.find('/') == std::string::npos) program = CurrentDesktop().FindProgram(program);
          // An entry may outlive its uninstalled program, so the file must exist and be
          // executable; otherwise the search goes on with the next folder.
          if (!program.empty() && ::access(program.c_str(), X_OK) == 0) return program;
        }
      }
    }
  }
  // The order is the order of preference, and the first name that FindProgram resolves is taken.
  for (const char* name : {"firefox", "firefox-esr", "chromium", "google-chrome",
                           "microsoft-edge", "opera", "maxthon"}) {
    const std::string path = CurrentDesktop().FindProgram(name);
    if (!path.empty()) return path;
  }
  return {};
}

// Runs the program with "--version" and picks the first dotted number out of what it prints. The
// caller is blocked while this goes on, so both time and output are bounded. A failed start and an
// output without such a number both give "".
std::string ProgramVersion(const std::string& program) {
  if (program.empty()) return {};
  int out[2];
  // Both ends close on exec, so the child keeps just the copies made on its descriptors 1 and 2.
  // Without this it would hold the original pipe ends too.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its input meets the end at once and does not wait for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Error output goes into the same pipe, so a version printed there is found too.
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::string arg0 = program, arg1 = "--version";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  // Its own process group, so a script's children go with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  // The parent's write end is closed by now. If it were still open, the read below would not see
  // the end of the output after the child has finished, and the loop would run to its time limit.
  std::string text;
  if (rc == 0) {
    // One deadline covers the whole exchange: the remaining time is worked out anew before each
    // wait, so a program that prints a little at a time cannot stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[512];
    while (text.size() < 8192) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out[0], POLLIN, 0};
      // Zero is a timeout and a negative result an error; both end the reading, and whatever has
      // arrived is still searched.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    ::kill(-pid, SIGKILL);  // done or late: it has said all it will
    ::waitpid(pid, nullptr, 0);
  }
  ::close(out[0]);
  // At least one dot is required, so "Browser 7" gives nothing, while "Firefox 128.0.2" gives
  // "128.0.2".
  static const std::regex kNumber(R"(\d+(\.\d+)+)");
  std::smatch m;
  return std::regex_search(text, m, kNumber) ? m.str() : std::string();
}

// HTMLHelp ---------------------------------------------------------------------------

bool HTMLHelp::EnsureFileExists(std::string& FileToFind) {
  // A bare name is replaced by a full path: the registered one if the location table knows it,
  // otherwise one in the help library. The caller's string is changed even when the file then
  // turns out to be missing, and the warning names the resolved path.
  if (LastSeparator(FileToFind) == std::string::npos) {
    HHCheckRegistry(FileToFind);
    // No separator is put between reg_path_ and reg_name_, since HHRegister stores the folder with
    // its slash at the end.
    FileToFind = reg_name_.empty() ? HelpLibraryFolder() + "/" + FileToFind : reg_path_ + reg_name_;
  }
  if (SearchFinds(FileToFind)) return true;
  HelpBox("The file " + FileToFind + " does not exist.\n" +
              "Please make sure the correct path and file name have been specified.",
      kWarningBox);
  return false;
}

// The outcome is left in the reg_ fields, and callers here test reg_name_ for being empty; the
// returned value does not tell whether the name was found. An empty argument returns at once and
// leaves the fields of the previous lookup as they were.
base::Variant HTMLHelp::HHCheckRegistry(const std::string& FileToCheck) {
  if (FileToCheck.empty()) return {};
  reg_exists_ = false;
  CheckHelpName(FileToCheck);
  std::string stored, folder;
  if (!ReadLocation(BareName(FileToCheck), &stored, &folder)) {
    reg_name_.clear();
    reg_path_.clear();
    return base::Variant(false);
  }
  reg_name_ = stored;
  reg_path_ = folder;
  // The slash also ends the mutual calls: EnsureFileExists comes back here for bare names alone,
  // and this path is not one.
  std::string path = reg_path_ + "/" + reg_name_;
  // A registered file may have been deleted since, so its presence is tested separately from its
  // entry in the table.
  reg_exists_ = EnsureFileExists(path);
  return base::Variant(false);
}

// Adds a file to the location table. It must not be registered yet, must exist and must have been
// given with a path, tested in that order, with a message for each refusal. After the save the
// caller's string holds the bare name.
void HTMLHelp::HHRegister(std::string& FileToRegister) {
  if (FileToRegister.empty()) return;
  CheckHelpName(FileToRegister);
  HHCheckRegistry(FileToRegister);
  if (!reg_name_.empty()) {
    HelpBox("The file " + FileToRegister + " is already registered.  " +
                "HHRegister will not be run as no action need be taken.",
        kInfoBox);
    return;
  }
  // Kept because EnsureFileExists may turn a bare name into a full path, after which it could no
  // longer be seen that the caller gave none.
  const std::string supplied = FileToRegister;
  CheckHelpName(FileToRegister);
  if (!EnsureFileExists(FileToRegister)) return;
  if (LastSeparator(supplied) == std::string::npos) {
    HelpBox("Cannot register " + supplied + " without having a supplied path.\"", kWarningBox);
    return;
  }
  FileToRegister = BareName(FileToRegister);
  // Cutting the name off leaves the slash in place: "/srv/h/a.chm" has 12 characters and "a.chm"
  // 5, so the folder is the first 7, "/srv/h/". EnsureFileExists relies on that slash.
  const std::string folder = supplied.substr(0, supplied.size() - FileToRegister.size());
  platform::FileSettingsStore store(MachineSettingsFolder());
  store.Save(kMachineApp, kTableGroup, FileToRegister, folder);
  if (!store.LastProblem().empty()) {
    // The machine-wide file is the administrator's: a user cannot write it.
    HelpBox("HTML Help Class: HHRegister Error", kWarningBox);
    HHCheckRegistry(FileToRegister);
  }
}

void HTMLHelp::HHUnRegister(std::string& FileToUnRegister) {
  if (FileToUnRegister.empty()) return;
  CheckHelpName(FileToUnRegister);
  HHCheckRegistry(FileToUnRegister);
  if (reg_name_.empty()) {
    HelpBox("The file " + FileToUnRegister + " is not registered.  " +
                "HHUnRegister will not be run as no action need be taken.",
        kInfoBox);
    return;
  }
  FileToUnRegister = BareName(FileToUnRegister);
  platform::FileSettingsStore store(MachineSettingsFolder());
  // The key is deleted under its stored spelling, since the caller's may differ in case.
  store.DeleteKey(kMachineApp, kTableGroup, reg_name_);
  // Looking the name up again clears the reg_ fields once the entry is gone, so they do not go on
  // describing a removed file.
  HHCheckRegistry(FileToUnRegister);
}

// The common path of the display methods below, which differ just in the command. It checks the
// file, collects the fields that belong to the command and keeps the window handle the host
// returns. A file that is not found ends the call after the warning.
void HTMLHelp::Display(std::int32_t Callingform, int command) {
  CheckHelpName(CHMFile);
  // CHMFile itself is rewritten to the resolved path, so a later call finds a separator in it and
  // skips the location table until the caller sets the field again.
  if (!EnsureFileExists(CHMFile)) return;
  // Without HHShowOnTop the help window gets no owner.
  const std::int32_t owner = HHShowOnTop ? Callingform : 0;
  const std::string window = TrimBlanks(HHWindow);
  // The window name is joined to the file with ">": "/h/a.chm" and "main" give "/h/a.chm>main". A
  // name of blanks counts as none.
  const std::string target = window.empty() ? CHMFile : CHMFile + ">" + HHWindow;
  platform::HelpData data;
  platform::HostServices& host = platform::Host();
  switch (command) {
    case platform::kHhDisplayTopic: data.topic = HHTopicURL; break;
    case platform::kHhHelpContext: data.number = HHTopicID; break;
    case platform::kHhDisplaySearch: data.search.execute = true; break;
    case platform::kHhKeywordLookup:
    case platform::kHhAlinkLookup: {
      if (command == platform::kHhKeywordLookup) {
        // A keyword lookup first opens the file at its default topic, then searches in it, which
        // makes two calls to the host. An ALink lookup goes without the first one.
        wnd_handle_ = host.HtmlHelp(owner, CHMFile, platform::kHhDisplayTopic, {});
      }
      data.link.keywords = command == platform::kHhKeywordLookup ? HHKeyword : HHALink;
      // Empty texts travel as absent ones.
      if (!HHDefaultURL.empty()) data.link.url = HHDefaultURL;
      if (!HHMsgText.empty()) data.link.msg_text = HHMsgText;
      if (!HHMsgTitle.empty()) data.link.msg_title = HHMsgTitle;
      // In a lookup the window name travels in the data, so the plain file name is passed below
      // and not the joined target.
      if (!window.empty()) data.link.window = HHWindow;
      wnd_handle_ = host.HtmlHelp(owner, CHMFile, command, data);
      return;
    }
    // The index and contents commands need no data beyond the target.
    default: break;
  }
  wnd_handle_ = host.HtmlHelp(owner, target, command, data);
}

void HTMLHelp::HHDisplayTopicURL(std::int32_t c) { Display(c, platform::kHhDisplayTopic); }
void HTMLHelp::HHDisplayTopicID(std::int32_t c) { Display(c, platform::kHhHelpContext); }
void HTMLHelp::HHDisplaySearch(std::int32_t c) { Display(c, platform::kHhDisplaySearch); }
void HTMLHelp::HHDisplayKeyword(std::int32_t c) { Display(c, platform::kHhKeywordLookup); }
void HTMLHelp::HHDisplayIndex(std::int32_t c) { Display(c, platform::kHhDisplayIndex); }
void HTMLHelp::HHDisplayContents(std::int32_t c) { Display(c, platform::kHhDisplayToc); }
void HTMLHelp::HHDisplayALink(std::int32_t c) { Display(c, platform::kHhAlinkLookup); }

void HTMLHelp::HHClose() { platform::Host().HtmlHelp(0, "", platform::kHhCloseAll, {}); }

// Our help window has no jump-to-address command in a system menu: nothing to remove.
void HTMLHelp::HHDeleteJumpURLSysMenu(std::int32_t /*HH_hWnd*/) {}

void HTMLHelp::HHInvokeWhatsThisHelp(std::int32_t Callingform) {
  platform::Host().HtmlHelp(Callingform, "", platform::kHhWhatsThisMode, {});
}

// Shows a small text window from one of the sources that HHPopupType selects. Colours and font are
// spent by the call: they return to their defaults after the popup, so a caller sets them before
// each one. The early returns leave them as they are.
void HTMLHelp::HHDisplayPopup(std::int32_t Callingform) {
  if (HHPopupType == 0) return;
  if (HHPopupType == HH_CHM_POPUP) {
    CheckHelpName(CHMFile);
    if (!EnsureFileExists(CHMFile)) return;
  }
  platform::HelpData data;
  data.popup.x = 800;  // a fixed screen column, as the help engine's callers expect
  // The row follows the mouse pointer, so the popup appears level with the place the user pointed
  // at.
  data.popup.y = platform::Host().CursorPos().y;
  if (HHPopupType == HH_RESOURCE_POPUP) {
    // The library carries no string resources.
    throw base::Error(1813, "The specified resource type cannot be found in the image file.");
  }
  if (HHPopupType == HH_TEXT_POPUP) {
    if (HHPopupText.empty()) return;
    data.popup.text = HHPopupText;
  } else {
    // The text is picked by number; for a help file popup the number refers to the text source
    // named in HHPopupFile.
    data.popup.string_id = static_cast<std::uint32_t>(HHPopupID);
  }
  // One flag picks the pair, so a custom text colour is not mixed with a standard background.
  data.popup.fore_color = HHPopupCustomColors ? HHPopupCustomTextColor : HHPopupTextColor;
  data.popup.back_color = HHPopupCustomColors ? HHPopupCustomBackColor : HHPopupBackColor;
  if (HHPopupTextFont.empty()) HHPopupTextFont = "Arial";
  if (HHPopupTextSize.empty()) HHPopupTextSize = "10";
  // Builds one font description: Arial at 10 with bold and underline gives "Arial, 10, ascii, Bold
  // Underline". The name and size were filled in above, so the first two places are not empty.
  data.popup.font = HHPopupTextFont + ", " + HHPopupTextSize + ", ascii, " +
                    (HHPopupTextBold ? "Bold " : "") + (HHPopupTextItalic ? "Italic " : "") +
                    (HHPopupTextUnderline ? "Underline" : "");
  std::string file;
  if (HHPopupType == HH_CHM_POPUP) {
    CheckPopupSource(HHPopupFile);
    // Addresses a text file inside the help file: "/h/a.chm" and "tips.txt" give
    // "/h/a.chm::/tips.txt". For a direct text popup the name stays empty, as the text is already
    // in the data.
    file = CHMFile + "::/" + HHPopupFile;
  } else if (HHPopupType != HH_TEXT_POPUP) {
    return;
  }
  platform::Host().HtmlHelp(Callingform, file, platform::kHhDisplayTextPopup, data);
  // HHPopupCustomColors is not reset, so it still applies to the next popup, with both custom
  // colours at 0 until they are set again.
  HHPopupTextColor = HHPopupBackColor = HHPopupCustomTextColor = HHPopupCustomBackColor = 0;
  HHPopupTextFont = "Arial";
  HHPopupTextSize = "10";
  HHPopupTextBold = HHPopupTextItalic = HHPopupTextUnderline = false;
}

std::string HTMLHelp::HHSetHelpFile(std::int16_t intSelHelpFile) {
  // Choice 1 is the help file with its full path. Choice 2 is a bare name, the form that
  // HHPopupFile takes when it is joined to the help file. Other numbers give "".
  if (intSelHelpFile == 1) return HelpLibraryFolder() + "/Library.chm";
  if (intSelHelpFile == 2) return "Library.txt";
  return {};
}

std::int32_t HTMLHelp::HHWndHandle() {
  // The message does not stop the call: the caller still gets 0 and must handle it.
  if (wnd_handle_ == 0) HelpBox("No HTML Help window handle to retrieve.", kWarningBox);
  return wnd_handle_;
}

// The help engine is part of the platform library: present for every user, so the
// test needs no write access anywhere.
bool HTMLHelp::HHInstalled() {
  installed_ = true;
  return installed_;
}

// Running this again also replaces the "unknown" that HHVerifyMinConfig may have left in the
// field.
void HTMLHelp::DetectHelpEngine() {
  hh_version_ = VersionText(kEngineVersion[0], kEngineVersion[1], kEngineVersion[2],
                            kEngineVersion[3]);
}

// Finds the browser, asks it for its version and stores that in padded form. When either step
// fails the user gets a message and ie_version_ keeps its former value, which may be empty.
void HTMLHelp::DetectBrowser() {
  const std::string program = DesktopBrowserProgram();
  if (program.empty()) {
    HelpBox("No web browser is registered.  Please install a web browser.", kErrorBox);
    return;
  }
  const std::string version = ProgramVersion(program);
  if (version.empty()) {
    HelpBox("The web browser " + program + " does not tell its version.  " +
                "Please reinstall the web browser.",
        kErrorBox);
    return;
  }
  std::uint32_t parts[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 4 && at <= version.size(); ++i) {
    const size_t dot = version.find('.', at);
    const std::string p = version.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    // Nine digits fit in 32 bits; a longer part becomes the largest value instead of overflowing.
    // ProgramVersion returns digits on both sides of each dot, so stoul has a number to read.
    parts[i] = p.size() > 9 ? 0xffffffffu : static_cast<std::uint32_t>(std::stoul(p));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  ie_version_ = VersionText(parts[0], parts[1], parts[2], parts[3]);
}

std::string HTMLHelp::HHVersion() {
  DetectHelpEngine();
  return hh_version_;
}

// Each call starts the browser program again and can take about two seconds, whereas
// IEFriendlyName reuses a version already stored.
std::string HTMLHelp::IEVersion() {
  DetectBrowser();
  return ie_version_;
}

std::string HTMLHelp::HHFriendlyName() {
  // Detection runs just when no version is stored. An "unknown" left by HHVerifyMinConfig counts
  // as stored and gives the name "unknown".
  if (hh_version_.empty()) DetectHelpEngine();
  hh_friendly_ = FriendlyName(kHHNames, hh_version_);
  return hh_friendly_;
}

std::string HTMLHelp::IEFriendlyName() {
  if (ie_version_.empty()) DetectBrowser();
  ie_friendly_ = FriendlyName(kIENames, ie_version_);
  return ie_friendly_;
}

// Both requirements must be met. The versions are detected afresh first, so the answer does not
// rest on an earlier call, and the version and friendly name fields are updated on the way. With
// no browser the user also sees the messages of DetectBrowser.
bool HTMLHelp::HHVerifyMinConfig(std::int32_t MinHHVersion, std::int32_t MinIEVersion) {
  DetectHelpEngine();
  DetectBrowser();
  bool hh_ok = false, ie_ok = false;
  if (const char* min = MinimumOf(kHHMinimums, MinHHVersion)) {
    hh_ok = IsDottedNumber(hh_version_) && CompareVersions(hh_version_, min) >= 0;
  } else {
    // A constant outside the table fails the check and also overwrites the version just detected,
    // so the friendly name below becomes "unknown" too.
    hh_version_ = "unknown";
  }
  if (const char* min = MinimumOf(kIEMinimums, MinIEVersion)) {
    // The format test comes first because a failed detection can leave the text empty.
    ie_ok = IsDottedNumber(ie_version_) && CompareVersions(ie_version_, min) >= 0;
  } else {
    ie_version_ = "unknown";
  }
  hh_friendly_ = FriendlyName(kHHNames, hh_version_);
  ie_friendly_ = FriendlyName(kIENames, ie_version_);
  return hh_ok && ie_ok;
}

// Builds the table through which late-bound callers reach this class. Get and let are separate
// entries under the same name, so a property without a get entry can be written but not read.
// Argument conversion happens in the entries, which leaves the methods themselves with plain C++
// types.
std::vector<base::DispatchMember<HTMLHelp>> HTMLHelp::Members() {
  using base::InvokeKind;
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  constexpr InvokeKind kMethod = InvokeKind::Method, kGet = InvokeKind::PropertyGet,
                       kLet = InvokeKind::PropertyLet, kSet = InvokeKind::PropertySet;
  // The calling form may be left out of the display methods, which then get 0. HHDisplayPopup and
  // HHInvokeWhatsThisHelp do require it.
  auto form = [](Args a) { return base::HasArg(a, 0) ? RequiredArg(a, 0).ToLong() : 0; };
  // The assigned value is the last argument. With no arguments, index 0 is asked for, so that
  // RequiredArg deals with the missing value and the subtraction does not wrap round.
  auto last = [](Args a) -> Variant& { return RequiredArg(a, a.empty() ? 0 : a.size() - 1); };
  std::vector<base::DispatchMember<HTMLHelp>> m = {
      {"frm", kGet, [](HTMLHelp& h, Args) { return h.frm; }},
      {"frm", kSet, [=](HTMLHelp& h, Args a) { h.frm = last(a); return Variant(); }},
      {"hwnd", kGet, [](HTMLHelp& h, Args) { return Variant(h.hwnd); }},
      {"hwnd", kLet, [=](HTMLHelp& h, Args a) { h.hwnd = last(a).ToLong(); return Variant(); }},
      {"lpPrevWndFunc", kGet, [](HTMLHelp& h, Args) { return Variant(h.lpPrevWndFunc); }},
      {"lpPrevWndFunc", kLet,
       [=](HTMLHelp& h, Args a) { h.lpPrevWndFunc = last(a).ToLong(); return Variant(); }},
      {"HHDeleteJumpURLSysMenu", kMethod,
       [](HTMLHelp& h, Args a) { h.HHDeleteJumpURLSysMenu(RequiredArg(a, 0).ToLong()); return Variant(); }},
      {"HHDisplayTopicURL", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayTopicURL(form(a)); return Variant(); }},
      {"HHDisplayTopicID", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayTopicID(form(a)); return Variant(); }},
      {"HHDisplaySearch", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplaySearch(form(a)); return Variant(); }},
      {"HHDisplayKeyword", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayKeyword(form(a)); return Variant(); }},
      {"HHDisplayIndex", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayIndex(form(a)); return Variant(); }},
      {"HHDisplayContents", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayContents(form(a)); return Variant(); }},
      {"HHDisplayALink", kMethod, [=](HTMLHelp& h, Args a) { h.HHDisplayALink(form(a)); return Variant(); }},
      {"HHRegister", kMethod,
       [](HTMLHelp& h, Args a) {
         // The method may change the name, so it works on a local copy that is then written back
         // to the argument. That is how the caller sees the bare name or the resolved path; the
         // two similar entries below do the same.
         std::string f = RequiredArg(a, 0).ToString();
         h.HHRegister(f);
         a[0] = Variant(f);
         return Variant();
       }},
      {"HHUnRegister", kMethod,
       [](HTMLHelp& h, Args a) {
         std::string f = RequiredArg(a, 0).ToString();
         h.HHUnRegister(f);
         a[0] = Variant(f);
         return Variant();
       }},
      {"HHCheckRegistry", kMethod,
       [](HTMLHelp& h, Args a) { return h.HHCheckRegistry(RequiredArg(a, 0).ToString()); }},
      {"HHClose", kMethod, [](HTMLHelp& h, Args) { h.HHClose(); return Variant(); }},
      {"HHDisplayPopup", kMethod,
       [](HTMLHelp& h, Args a) { h.HHDisplayPopup(RequiredArg(a, 0).ToLong()); return Variant(); }},
      {"HHInvokeWhatsThisHelp", kMethod,
       [](HTMLHelp& h, Args a) { h.HHInvokeWhatsThisHelp(RequiredArg(a, 0).ToLong()); return Variant(); }},
      {"HHVerifyMinConfig", kMethod,
       [](HTMLHelp& h, Args a) {
         return Variant(h.HHVerifyMinConfig(RequiredArg(a, 0).ToLong(), RequiredArg(a, 1).ToLong()));
       }},
      {"EnsureFileExists", kMethod,
       [](HTMLHelp& h, Args a) {
         std::string f = RequiredArg(a, 0).ToString();
         const bool found = h.EnsureFileExists(f);
         a[0] = Variant(f);
         return Variant(found);
       }},
      {"HHSetHelpFile", kMethod,
       [](HTMLHelp& h, Args a) { return Variant(h.HHSetHelpFile(RequiredArg(a, 0).ToInteger())); }},
  };
  // This helper refers to the local list and is used just while the table is built. The entries it
  // adds outlive the function, so they copy the member pointer and the value getter.
  auto text_property = [&](std::string_view name, std::string HTMLHelp::*field, bool readable) {
    m.push_back({name, kLet, [=](HTMLHelp& h, Args a) { h.*field = last(a).ToString(); return Variant(); }});
    if (readable) m.push_back({name, kGet, [=](HTMLHelp& h, Args) { return Variant(h.*field); }});
  };
  auto long_property = [&](std::string_view name, std::int32_t HTMLHelp::*field, bool readable) {
    m.push_back({name, kLet, [=](HTMLHelp& h, Args a) { h.*field = last(a).ToLong(); return Variant(); }});
    if (readable) m.push_back({name, kGet, [=](HTMLHelp& h, Args) { return Variant(h.*field); }});
  };
  auto bool_property = [&](std::string_view name, bool HTMLHelp::*field, bool readable) {
    m.push_back({name, kLet, [=](HTMLHelp& h, Args a) { h.*field = last(a).ToBool(); return Variant(); }});
    if (readable) m.push_back({name, kGet, [=](HTMLHelp& h, Args) { return Variant(h.*field); }});
  };
  text_property("HHWindow", &HTMLHelp::HHWindow, true);
  text_property("HHTopicURL", &HTMLHelp::HHTopicURL, true);
  long_property("HHTopicID", &HTMLHelp::HHTopicID, true);
  text_property("HHMsgTitle", &HTMLHelp::HHMsgTitle, true);
  text_property("HHMsgText", &HTMLHelp::HHMsgText, true);
  text_property("HHKeyword", &HTMLHelp::HHKeyword, true);
  text_property("HHDefaultURL", &HTMLHelp::HHDefaultURL, true);
  text_property("HHALink", &HTMLHelp::HHALink, true);
  text_property("CHMFile", &HTMLHelp::CHMFile, true);
  bool_property("HHShowOnTop", &HTMLHelp::HHShowOnTop, true);
  m.push_back({"HHRegFileName", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHRegFileName()); }});
  m.push_back({"HHRegFilePath", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHRegFilePath()); }});
  m.push_back({"HHRegFileExists", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHRegFileExists()); }});
  // The popup settings are registered without a get, apart from HHPopupCustomColors.
  text_property("HHPopupFile", &HTMLHelp::HHPopupFile, false);
  long_property("HHPopupID", &HTMLHelp::HHPopupID, false);
  text_property("HHPopupText", &HTMLHelp::HHPopupText, false);
  long_property("HHPopupType", &HTMLHelp::HHPopupType, false);
  long_property("HHPopupTextColor", &HTMLHelp::HHPopupTextColor, false);
  long_property("HHPopupBackColor", &HTMLHelp::HHPopupBackColor, false);
  long_property("HHPopupCustomTextColor", &HTMLHelp::HHPopupCustomTextColor, false);
  long_property("HHPopupCustomBackColor", &HTMLHelp::HHPopupCustomBackColor, false);
  bool_property("HHPopupCustomColors", &HTMLHelp::HHPopupCustomColors, true);
  text_property("HHPopupTextFont", &HTMLHelp::HHPopupTextFont, false);
  text_property("HHPopupTextSize", &HTMLHelp::HHPopupTextSize, false);
  bool_property("HHPopupTextBold", &HTMLHelp::HHPopupTextBold, false);
  bool_property("HHPopupTextItalic", &HTMLHelp::HHPopupTextItalic, false);
  bool_property("HHPopupTextUnderline", &HTMLHelp::HHPopupTextUnderline, false);
  // These entries have no let. Their gets call methods, not fields, so reading one can do real
  // work: IEVersion runs the browser, and HHWndHandle shows a message when there is no window.
  m.push_back({"HHInstalled", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHInstalled()); }});
  m.push_back({"HHVersion", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHVersion()); }});
  m.push_back({"IEVersion", kGet, [](HTMLHelp& h, Args) { return Variant(h.IEVersion()); }});
  m.push_back({"HHFriendlyName", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHFriendlyName()); }});
  m.push_back({"IEFriendlyName", kGet, [](HTMLHelp& h, Args) { return Variant(h.IEFriendlyName()); }});
  m.push_back({"HHWndHandle", kGet, [](HTMLHelp& h, Args) { return Variant(h.HHWndHandle()); }});
  return m;
}

}  // namespace mdv::framework
