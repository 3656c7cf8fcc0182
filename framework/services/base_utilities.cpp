/*
 * Offers general helpers for text, paths, numbers, help files, browsers and window order, both as
 * C++ functions and as late-bound members. The help functions share one stored file name: WebHelp
 * or HelpLocal must set it before Showhelp or HTMLHelpContextual can open anything useful.
 * Functions that cut or count text work on UTF-8 characters, not bytes, through CharStarts.
 * Wildcard file searches go through one matcher, reached from FileExists.
 */
#include "framework/services/base_utilities.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "framework/services/desktop.h"
#include "platform/help_service.h"
#include "platform/host.h"
#include "platform/settings.h"

namespace mdv::framework {

namespace {

// Shared by the whole process, so the latest WebHelp or HelpLocal call decides what help opens for
// every caller.
std::string g_help_file;

// Byte offsets where the characters of a UTF-8 text start (continuation bytes are
// not starts), so texts are cut between characters.
std::vector<size_t> CharStarts(std::string_view s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes have the top bits 10, which the mask isolates. For "è1", bytes C3 A8 31,
    // the starts are 0 and 2.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "*" any run of characters, "?" one character; everything else literal, as a file
// search reads its pattern ("[" is no bracket there).
bool MatchPattern(std::string_view pattern, std::string_view name) {
  // star remembers the last "*" seen and mark the place in the name where its run currently ends,
  // which lets the loop back up without recursion.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more byte and matching resumes behind it. With
      // "*.txt" and "a.b.txt", the first point matches, "b" fails against "t", and the star grows
      // until it covers "a.b". Earlier stars need no retry.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match an empty run; any other leftover means the name was too short.
  return p == pattern.size();
}

bool IsPlainFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts, while folders and devices do
  // not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExistsOrThrow(const std::string& name) {
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const size_t slash = path.rfind('/');
  // The folder keeps its trailing slash so names can be appended directly: "docs\a?.txt" becomes
  // "docs/" and "a?.txt".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // Wildcards are supported in the last part of the path only.
  if (folder.find_first_of("*?") != std::string::npos) return false;
  // A path ending in a separator asks whether the folder holds any plain file that is not hidden.
  if (pattern.empty()) pattern = "*";
  if (pattern.find_first_of("*?") == std::string::npos) {
    // Without wildcards one stat is enough and the folder is not listed. Names starting with a
    // point are treated as hidden, as in the loop below.
    return pattern[0] != '.' && IsPlainFile(path);
  }
  // The smart pointer closes the folder on every return, including the one from inside the loop.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view entry_name(entry->d_name);
    if (entry_name.empty() || entry_name[0] == '.') continue;  // hidden, "." and ".."
    if (!MatchPattern(pattern, entry_name)) continue;
    const std::string full = (slash == std::string::npos ? std::string() : folder) +
                             std::string(entry_name);
    if (IsPlainFile(full)) return true;
  }
  return false;
}

bool IsChm(const std::string& file) {
  return file.size() >= 4 && base::FoldCase(file.substr(file.size() - 4)) == ".chm";
}

void ShowHelpFile(const std::string& file, const std::string& topic) {
  platform::Host().ShowHelp(file, topic);
}

}  // namespace

const std::string& CurrentHelpFile() { return g_help_file; }

std::string Base::ZipName(const std::string& v) {
  const std::vector<size_t> starts = CharStarts(v);
  if (starts.size() <= 30) return v;
  // Keeps the first 15 and the last 15 characters, so a name of 40 characters becomes 33 with the
  // three points. Cutting at character starts keeps accented letters whole.
  return v.substr(0, starts[15]) + "..." + v.substr(starts[starts.size() - 15]);
}

// An empty text stays empty instead of becoming a bare pair, and an unknown bracket type gives an
// empty result, not the text unchanged.
std::string Base::Bracket(const std::string& a, const std::string& tipo) {
  if (a.empty()) return {};
  if (tipo == "(") return "(" + a + ")";
  if (tipo == "[") return "[" + a + "]";
  if (tipo == "{") return "{" + a + "}";
  return {};
}

std::string Base::ExtractFileFromString(const std::string& Fn) {
  // The position is not kept in a byte counter: a separator past character 255
  // would overflow it.
  const std::vector<size_t> starts = CharStarts(Fn);
  size_t last = std::string::npos;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (IsSeparator(Fn[starts[i]])) {
      // Positions count characters from 1: a separator at 255 is accepted, one at 256 raises the
      // overflow error even if the file name after it is short.
      if (i + 1 > 255) throw base::Error(base::kErrOverflow);
      last = starts[i];
    }
  }
  return last == std::string::npos ? Fn : Fn.substr(last + 1);
}

// Answers -1 for true and 0 for false, the automation convention, so callers should compare with 0
// rather than 1. Any exception during the search also reads as not found.
std::int16_t Base::FileExists(const std::string& FileName) {
  if (FileName.empty()) return 0;
  try {
    return FileExistsOrThrow(FileName) ? -1 : 0;
  } catch (...) {
    return 0;
  }
}

double Base::Valr(const base::Variant& Number) {
  // Null raises, whereas an Empty value goes on as an empty text.
  if (Number.IsNull()) throw base::Error(94, "Invalid use of Null");
  std::string text;
  if (Number.kind() == base::VarKind::String) {
    text = Number.StringValue();
  } else if (!Number.IsEmpty()) {
    text = Number.ToString();
  }
  // Makes a decimal comma readable: "1,5" is parsed as 1.5.
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return base::Val(text);
}

std::string Base::EstraiNomeFile(const std::string& Path) {
  size_t from = 0;
  for (size_t i = 0; i < Path.size(); ++i) {
    if (IsSeparator(Path[i])) from = i + 1;
  }
  const std::string piece = Path.substr(from);
  // Removes the last four characters whatever they are, which suits a point and three letters:
  // "dir/site.txt" gives "site". Shorter names give an empty result.
  const std::vector<size_t> starts = CharStarts(piece);
  if (starts.size() < 4) return {};
  return piece.substr(0, starts[starts.size() - 4]);
}

std::string Base::WebHelp(const std::string& App_Path, const std::string& NomeProg,
                          const std::string& ln) {
  // App_Path is joined without a separator, so it must bring its own trailing one. The whole
  // address is case-folded, and it is forgotten again if the connection test fails, leaving no
  // help file set.
  g_help_file = base::FoldCase(App_Path + NomeProg + "/" + ln + "/index.html");
  if (!TestConnection(g_help_file)) g_help_file.clear();
  return g_help_file;
}

void Base::Showhelp(std::int32_t Me_hwnd) {
  // Only a .chm file goes to the help viewer with the caller's window; everything else, an empty
  // name included, is passed on as a plain help file.
  if (IsChm(g_help_file)) {
    platform::Host().HtmlHelp(Me_hwnd, g_help_file, platform::kHhDisplayTopic, {});
  } else {
    ShowHelpFile(g_help_file, "");
  }
}

std::string Base::HelpLocal(const std::string& App_Path, const std::string& NomeProg,
                            const std::string& ln) {
  // Builds, for example, "/opt/app/Help/geo_IT.chm" from "/opt/app", "geo" and "IT". The file's
  // existence is not checked here.
  g_help_file = App_Path + "/Help/" + NomeProg + "_" + ln + ".chm";
  return g_help_file;
}

void Base::HTMLHelpContextual(std::int32_t /*hwndCaller*/, std::int32_t IDANCHOR,
                              const std::string& Topicname) {
  const std::string& h = g_help_file;
  // Three characters are enough to tell the kinds apart, "tml" being the end of "html". A name
  // with any other ending, or none, does nothing.
  const std::string ending = base::FoldCase(h.size() <= 3 ? h : h.substr(h.size() - 3));
  if (ending == "chm") {
    // An unknown context number opens nothing: the file's start page instead.
    platform::HelpData context;
    context.number = IDANCHOR;
    if (platform::Host().HtmlHelp(0, h, platform::kHhHelpContext, context) == 0) {
      platform::Host().HtmlHelp(0, h, platform::kHhDisplayTopic, {});
    }
  } else if (ending == "htm" || ending == "tml") {
    std::string target = h;
    // A positive number takes precedence over the topic name: 12 appends "?12.htm". With neither,
    // the start page opens.
    if (IDANCHOR >= 1) {
      target += "?" + base::CStr(IDANCHOR) + ".htm";
    } else if (!Topicname.empty()) {
      target += "?" + Topicname + ".htm";
    }
    ShowHelpFile(target, "");
  }
}

void Base::OpenBrowser(const std::string& pURL) {
  // The folded copy serves the scheme test alone; the program receives the address as it was
  // given, since paths can depend on case.
  const std::string lower = base::FoldCase(pURL);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    throw base::Error(base::kErrInvalidCall, "Only http and https addresses are opened");
  }
  platform::SettingsStore& settings = platform::Settings();
  const std::string remembered = settings.Get(kFrameworkTitle, "Settings", "BROWSER DEFAULT", "");
  const std::string answer = platform::Host().InputBox(
      "Browser: CHROME, FIREFOX, IE, OPERA, MAXTHON", kFrameworkTitle, remembered);
  // An empty answer, as from a cancelled prompt, ends here and leaves the remembered browser
  // untouched.
  if (answer.empty()) return;
  settings.Save(kFrameworkTitle, "Settings", "BROWSER DEFAULT", answer);

  // The programs that stand for each name here; the first one found is started.
  struct Row {
    const char* name;
    std::vector<const char*> programs;
  };
  // Programs are tried from left to right, so order is preference. A row with an empty list is a
  // known name that ends in the "not found" message.
  static const Row kRows[] = {
      {"EDGE", {"microsoft-edge"}},
      {"CHROME", {"google-chrome", "chromium"}},
      {"FIREFOX", {"firefox"}},
      {"IE", {}},
      {"OPERA", {"opera"}},
      {"MAXTHON", {"maxthon"}},
  };
  std::string upper = answer;
  for (char& c : upper) {
    // Only the letters a to z are raised, which is enough because the table's names are plain
    // ASCII capitals.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const Row* row = nullptr;
  for (const Row& r : kRows) {
    if (upper == r.name) row = &r;
  }
  constexpr int kOkOnly = 0;
  if (!row) {
    platform::Host().MessageBox("Choose the browser", kOkOnly, kFrameworkTitle);
    return;
  }
  Desktop& desktop = CurrentDesktop();
  for (const char* program : row->programs) {
    const std::string path = desktop.FindProgram(program);
    if (!path.empty()) {
      desktop.StartProgram(path, {pURL});
      return;
    }
  }
  platform::Host().MessageBox(answer + " not found", kOkOnly, kFrameworkTitle);
}

std::int32_t Base::SetTopMostWindow(std::int32_t hwnd, std::int16_t Topmost) {
  constexpr std::int32_t kNoMoveNoSize = 3;
  // -1 as Topmost means true, and any other value, 1 included, takes the window out of the topmost
  // group. The window call's own result is returned only when setting; clearing returns 0.
  if (Topmost == -1) return CurrentDesktop().SetWindowPos(hwnd, -1, kNoMoveNoSize);
  CurrentDesktop().SetWindowPos(hwnd, -2, kNoMoveNoSize);
  return 0;
}

std::vector<base::DispatchMember<Base>> Base::Members() {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  constexpr base::InvokeKind kMethod = base::InvokeKind::Method;
  // Raises when the argument is missing, while the optional variant substitutes a default: "(" for
  // Bracket and an empty topic for HTMLHelpContextual.
  auto text = [](Args a, size_t i) { return RequiredArg(a, i).ToString(); };
  auto optional_text = [](Args a, size_t i, const char* missing) {
    return base::HasArg(a, i) ? RequiredArg(a, i).ToString() : std::string(missing);
  };
  return {
      {"ZipName", kMethod, [=](Base&, Args a) { return Variant(ZipName(text(a, 0))); }},
      {"Bracket", kMethod,
       [=](Base&, Args a) { return Variant(Bracket(text(a, 0), optional_text(a, 1, "("))); }},
      {"ExtractFileFromString", kMethod,
       [=](Base&, Args a) { return Variant(ExtractFileFromString(text(a, 0))); }},
      {"FileExists", kMethod, [=](Base&, Args a) { return Variant(FileExists(text(a, 0))); }},
      {"Valr", kMethod, [](Base&, Args a) { return Variant(Valr(RequiredArg(a, 0))); }},
      {"EstraiNomeFile", kMethod,
       [=](Base&, Args a) { return Variant(EstraiNomeFile(text(a, 0))); }},
      {"WebHelp", kMethod,
       [=](Base&, Args a) { return Variant(WebHelp(text(a, 0), text(a, 1), text(a, 2))); }},
      {"Showhelp", kMethod,
       [](Base&, Args a) {
         Showhelp(RequiredArg(a, 0).ToLong());
         // Methods without a result answer with an empty Variant, because each member must return
         // one.
         return Variant();
       }},
      {"HelpLocal", kMethod,
       [=](Base&, Args a) { return Variant(HelpLocal(text(a, 0), text(a, 1), text(a, 2))); }},
      {"TestConnection", kMethod,
       [=](Base&, Args a) { return Variant(TestConnection(text(a, 0))); }},
      {"HTMLHelpContextual", kMethod,
       [=](Base&, Args a) {
         HTMLHelpContextual(RequiredArg(a, 0).ToLong(), RequiredArg(a, 1).ToLong(),
                            optional_text(a, 2, ""));
         return Variant();
       }},
      {"OpenBrowser", kMethod,
       [=](Base&, Args a) {
         OpenBrowser(text(a, 0));
         return Variant();
       }},
      {"SetTopMostWindow", kMethod,
       [](Base&, Args a) {
         return Variant(
             SetTopMostWindow(RequiredArg(a, 0).ToLong(), RequiredArg(a, 1).ToInteger()));
       }},
  };
}

}  // namespace mdv::framework
