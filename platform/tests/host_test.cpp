/*
 * Checks what a program gets when it asks its host for a dialog, the time, the clipboard or a
 * temporary folder. HeadlessHost answers at once with fixed defaults, while ScriptedHost takes
 * answers queued beforehand, falls back to such defaults when a queue runs dry and logs calls for
 * later comparison. Code under test reaches either through Host(), which ScopedHost redirects for
 * the length of a block; ReplaceAllowed is tested that way. The temporary-folder tests work on the
 * real file system inside a TempDir of their own, some planting an entry first and then looking at
 * what the host returned.
 */
#include "platform/host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "platform/scripted_host.h"

namespace mdv::platform {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the X letters, so it needs a buffer it may change.
    std::string pattern = (fs::temp_directory_path() / "mdv-host-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Uses lstat, so a symbolic link is reported as a link and not as the folder behind it.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Buttons, icon and default button are added into one style. kMbYesNo alone answers Yes; adding
// 256 moves the default to the second button and the answer to No.
TEST(HeadlessHostTest, MessageBoxAnswersTheDefaultButton) {
  struct Case {
    int style;
    int answer;
  } const cases[] = {
      {kMbOkOnly, kMbResOk},
      {kMbOkCancel, kMbResOk},
      {kMbAbortRetryIgnore, kMbResAbort},
      {kMbYesNoCancel, kMbResYes},
      {kMbYesNo, kMbResYes},
      {kMbRetryCancel, kMbResRetry},
      {kMbYesNo + kMbQuestion, kMbResYes},        // icons do not change the buttons
      {kMbOkOnly + kMbCritical + 4096, kMbResOk},  // nor does system-modal
      {kMbYesNo + 256, kMbResNo},                  // second button is the default
      {kMbAbortRetryIgnore + 512, kMbResIgnore},   // third button
      {kMbOkCancel + 512, kMbResOk},               // past the last button: the first
  };
  HeadlessHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(host.MessageBox("text", c.style, "title"), c.answer);
  }
}

TEST(HeadlessHostTest, EveryOtherQuestionGetsItsHeadlessAnswer) {
  HeadlessHost host;
  EXPECT_EQ(host.InputBox("Nome", "Mendrova", "Layer 1"), "Layer 1");
  FileDialogRequest request;
  request.filter_index = 2;
  request.file_name = "rilievo.mdv";
  for (const FileDialogResult& r : {host.OpenFileDialog(request), host.SaveFileDialog(request)}) {
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(r.filter_index, 2);
  }
  // -1 means that no colour was chosen; 0 could not, since it is black.
  EXPECT_EQ(host.ChooseColor(0x0000FF), -1);
  EXPECT_EQ(host.ChooseFolder("Cartella"), "");
  EXPECT_FALSE(host.EscKeyDown());
  EXPECT_FALSE(host.OpenUrl("https://example.invalid/"));
  EXPECT_EQ(host.ClipboardText(), "");
  host.SetClipboardText("12.5\t3");
  EXPECT_EQ(host.ClipboardText(), "12.5\t3");
  const std::uint64_t t0 = host.MonotonicMs();
  EXPECT_GE(host.MonotonicMs(), t0);
}

// Each scope puts back the host it found, so nested scopes unwind from inner to outer to the
// default one. The hosts are declared outside the scopes because they must outlive them.
TEST(HostTest, HeadlessUntilInstalledAndScopedHostRestores) {
  EXPECT_EQ(Host().MessageBox("?", kMbYesNo, ""), kMbResYes);
  ScriptedHost outer;
  ScriptedHost inner;
  {
    ScopedHost a(outer);
    EXPECT_EQ(&Host(), &outer);
    {
      ScopedHost b(inner);
      EXPECT_EQ(&Host(), &inner);
    }
    EXPECT_EQ(&Host(), &outer);
  }
  EXPECT_NE(&Host(), &outer);
  EXPECT_EQ(Host().MessageBox("?", kMbYesNo, ""), kMbResYes);
}

TEST(ScriptedHostTest, AnswersInOrderThenFallsBackAndRecordsEveryCall) {
  ScriptedHost host;
  host.QueueMessageBox(kMbResNo);
  host.QueueMessageBox(kMbResCancel);
  host.QueueInputBox("Strade");
  host.QueueFileDialog({true, "/data/a.txt", 2});
  host.QueueFileDialog({true, "/data/b.dxf", 1});
  host.QueueColor(0x00FF00);
  host.QueueFolder("/data");
  host.QueueEscKey(false);
  host.QueueEscKey(true);
  // 2 message boxes, 1 input, 2 files, 1 colour, 1 folder and 2 Esc answers. Each kind has its own
  // queue, so only the order within a kind matters.
  EXPECT_EQ(host.PendingAnswers(), 9u);

  EXPECT_EQ(host.MessageBox("Salvare il progetto?", kMbYesNoCancel + kMbQuestion, "Mendrova"),
            kMbResNo);
  EXPECT_EQ(host.MessageBox("Line 1\nSay \"hi\"", kMbOkCancel, ""), kMbResCancel);
  EXPECT_EQ(host.MessageBox("Fine", kMbYesNo, "T"), kMbResYes);  // queue empty
  EXPECT_EQ(host.InputBox("Nome layer", "Layer", "Nuovo"), "Strade");
  EXPECT_EQ(host.InputBox("Nome layer", "Layer", "Nuovo"), "Nuovo");
  FileDialogRequest request{"Importa", "Testo (*.txt)|*.txt", 1, "/home", ""};
  const FileDialogResult opened = host.OpenFileDialog(request);
  EXPECT_TRUE(opened.accepted);
  EXPECT_EQ(opened.path, "/data/a.txt");
  EXPECT_EQ(opened.filter_index, 2);
  EXPECT_EQ(host.SaveFileDialog(request).path, "/data/b.dxf");  // one queue for both
  EXPECT_FALSE(host.SaveFileDialog(request).accepted);
  EXPECT_EQ(host.ChooseColor(255), 0x00FF00);
  EXPECT_EQ(host.ChooseColor(255), -1);
  EXPECT_EQ(host.ChooseFolder("Scegli"), "/data");
  EXPECT_EQ(host.ChooseFolder("Scegli"), "");
  EXPECT_FALSE(host.EscKeyDown());
  EXPECT_TRUE(host.EscKeyDown());
  EXPECT_FALSE(host.EscKeyDown());
  host.PumpMessages();
  host.SetCursor(Cursor::kHourglass);
  EXPECT_EQ(host.cursor(), Cursor::kHourglass);
  host.Beep();
  host.SetClipboardText("a\tb");
  EXPECT_EQ(host.ClipboardText(), "a\tb");
  EXPECT_FALSE(host.OpenUrl("https://example.invalid/help"));
  host.SetOpenUrlResult(true);
  EXPECT_TRUE(host.OpenUrl("x"));
  EXPECT_EQ(host.PendingAnswers(), 0u);

  // Text is escaped so that a call stays on one line, and the style is logged as its sum, 35 for
  // kMbYesNoCancel plus kMbQuestion. Queueing answers, setting results and reading cursor() leave
  // no entry.
  EXPECT_EQ(host.CallLog(),
            "MessageBox(\"Salvare il progetto?\", 35, \"Mendrova\")\n"
            "MessageBox(\"Line 1\\nSay \\\"hi\\\"\", 1, \"\")\n"
            "MessageBox(\"Fine\", 4, \"T\")\n"
            "InputBox(\"Nome layer\", \"Layer\", \"Nuovo\")\n"
            "InputBox(\"Nome layer\", \"Layer\", \"Nuovo\")\n"
            "OpenFileDialog(\"Importa\", \"Testo (*.txt)|*.txt\", 1, \"/home\", \"\")\n"
            "SaveFileDialog(\"Importa\", \"Testo (*.txt)|*.txt\", 1, \"/home\", \"\")\n"
            "SaveFileDialog(\"Importa\", \"Testo (*.txt)|*.txt\", 1, \"/home\", \"\")\n"
            "ChooseColor(255)\n"
            "ChooseColor(255)\n"
            "ChooseFolder(\"Scegli\")\n"
            "ChooseFolder(\"Scegli\")\n"
            "EscKeyDown()\n"
            "EscKeyDown()\n"
            "EscKeyDown()\n"
            "PumpMessages()\n"
            "SetCursor(kHourglass)\n"
            "Beep()\n"
            "SetClipboardText(\"a\\tb\")\n"
            "ClipboardText()\n"
            "OpenUrl(\"https://example.invalid/help\")\n"
            "OpenUrl(\"x\")\n");

  const std::vector<HostCall> boxes = host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].args, (std::vector<std::string>{"Line 1\nSay \"hi\"", "1", ""}));
  host.ClearCalls();
  EXPECT_TRUE(host.calls().empty());
}

// A save that writes several files (one per section) asks once, naming only the files
// that exist, the first five of a long list and how many more; none there, no question.
TEST(HostTest, ReplaceAllowedAsksOnceAboutTheFilesThatExist) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 1; i <= 8; ++i) files.push_back(dir.path() + "/s" + std::to_string(i) + ".sec");
  const auto make = [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); };
  const std::string ask = "\n\nDo you want to replace them?";
  struct Case {
    std::vector<int> there;  // 0-based entries of `files` made before the call
    const char* text;        // the question, "" for none; %N is files[N]
  } cases[] = {
      {{}, ""},
      {{2}, "%2 already exists. Do you want to replace it?"},
      {{1, 3}, "These files already exist:\n\n%1\n%3"},
      {{0, 1, 2, 3, 4}, "These files already exist:\n\n%0\n%1\n%2\n%3\n%4"},
      {{0, 1, 2, 3, 4, 5, 7}, "These files already exist:\n\n%0\n%1\n%2\n%3\n%4\nand 2 more"},
  };
  for (const Case& c : cases) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (yes ? " yes" : " no"));
      // The same folder serves all rounds, so files from the one before must go; removing a
      // missing file is no error.
      for (const std::string& f : files) fs::remove(f);
      for (const int i : c.there) make(files[static_cast<std::size_t>(i)]);
      ScriptedHost host;
      ScopedHost scoped(host);
      host.QueueMessageBox(yes ? kMbResYes : kMbResNo);
      std::vector<std::string> asked_for = files;
      // In the row with only entry 2 there, a repeat counted as a second file would bring the
      // plural wording.
      asked_for.push_back(files[2]);  // named twice, said once
      const bool allowed = ReplaceAllowed(asked_for, "Mendrova");
      const std::vector<HostCall> boxes = host.calls("MessageBox");
      if (c.there.empty()) {
        EXPECT_TRUE(allowed);
        EXPECT_TRUE(boxes.empty());
        continue;
      }
      std::string text = c.text;
      for (std::size_t at; (at = text.find('%')) != std::string::npos;)
        text.replace(at, 2, files[static_cast<std::size_t>(text[at + 1] - '0')]);
      if (c.there.size() > 1) text += ask;
      EXPECT_EQ(allowed, yes);
      ASSERT_EQ(boxes.size(), 1u);
      // The 256 makes No the default, so a host that answers with the default button does not
      // allow the replacement.
      EXPECT_EQ(boxes[0].args,
                (std::vector<std::string>{text, std::to_string(kMbYesNo + kMbExclamation + 256), "Mendrova"}));
    }
  }
}

TEST(ScriptedHostTest, ClockMovesOnlyWhenTold) {
  ScriptedHost host;
  EXPECT_EQ(host.MonotonicMs(), 0u);
  host.SetClock(1000);
  host.AdvanceClock(250);
  EXPECT_EQ(host.MonotonicMs(), 1250u);
  EXPECT_EQ(host.MonotonicMs(), 1250u);
  // A step lets a loop that waits for a timeout end.
  host.SetClockStep(100);
  // The step is added after a read, not before: 1250, then 1350, then 1450.
  EXPECT_EQ(host.MonotonicMs(), 1250u);
  EXPECT_EQ(host.MonotonicMs(), 1350u);
  EXPECT_EQ(host.MonotonicMs(), 1450u);
}

TEST(ScriptedHostTest, TempFolderIsThePrivateOneUnlessSet) {
  TempDir root;
  ScriptedHost host(root.path());
  // Made from the root given to the constructor and the effective user id, so users sharing one
  // root get separate folders.
  EXPECT_EQ(host.TempFolder(), root.path() + "/mendrova-" + std::to_string(::geteuid()) + "/");
  host.SetTempFolder("/scratch/");
  EXPECT_EQ(host.TempFolder(), "/scratch/");
}

// What is found under the private folder's name, and whether it may be used.
TEST(HeadlessHostTest, TempFolderIsPrivate) {
  const bool root_user = ::geteuid() == 0;
  struct Case {
    const char* what;
    // Puts an entry at the given name before the host looks there. The cases with loose modes call
    // chmod after mkdir because the umask may have removed the write bits under test.
    std::function<void(const std::string& name, const std::string& parent)> plant;
    // True when the host must use that very name; otherwise it must return a different folder.
    bool reused;
    bool needs_root = false;  // only root can give a folder to another user
  } const cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, true},
      {"own folder readable by others",
       [](const std::string& name, const std::string&) { ::mkdir(name.c_str(), 0755); }, true},
      {"own folder writable by all",
       [](const std::string& name, const std::string&) {
         ::mkdir(name.c_str(), 0777);
         ::chmod(name.c_str(), 0777);
       },
       false},
      {"own folder writable by the group",
       [](const std::string& name, const std::string&) {
         ::mkdir(name.c_str(), 0770);
         ::chmod(name.c_str(), 0770);
       },
       false},
      {"symbolic link to a private folder",
       [](const std::string& name, const std::string& parent) {
         // The target has an owner and mode that would be accepted, so only the link can be the
         // reason for refusal.
         const std::string target = parent + "/elsewhere";
         ::mkdir(target.c_str(), 0700);
         ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
       },
       false},
      {"regular file",
       [](const std::string& name, const std::string&) {
         std::FILE* f = std::fopen(name.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
       },
       false},
      {"folder of another user",
       [](const std::string& name, const std::string&) {
         ::mkdir(name.c_str(), 0700);
         ASSERT_EQ(::chown(name.c_str(), 4242, 4242), 0);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root_user) continue;
    TempDir parent;
    const std::string name = parent.path() + "/mendrova-" + std::to_string(::geteuid());
    c.plant(name, parent.path());
    struct stat before {};
    const bool planted = ::lstat(name.c_str(), &before) == 0;

    HeadlessHost host(parent.path());
    const std::string folder = host.TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder == name + "/", c.reused) << folder;
    // The final slash is cut off because with it lstat would follow a symbolic link.
    const struct stat st = StatOf(folder.substr(0, folder.size() - 1));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Holds for the reused 0755 folder too, so the host has to tighten it. The mask takes in the
    // setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(host.TempFolder(), folder);  // reused
    // A reused folder is left out because its mode may change, from 0755 to 0700 in the second
    // row.
    if (!c.reused && planted) {
      // What was planted is left as it was.
      const struct stat after = StatOf(name);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
    }
  }
}

TEST(HeadlessHostTest, TempFolderComesBackAfterRemovalAndFollowsTmpdir) {
  TempDir parent;
  const char* old = std::getenv("TMPDIR");
  // Copied now, since setenv may invalidate the pointer that getenv gave.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", (parent.path() + "/").c_str(), 1);
  HeadlessHost host;
  // Asked while TMPDIR points at the test folder; the old value is put back before the checks, so
  // a failed one cannot leak the setting into other tests.
  const std::string folder = host.TempFolder();
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // TMPDIR was set with a final slash, which must not be doubled.
  EXPECT_EQ(folder, parent.path() + "/mendrova-" + std::to_string(::geteuid()) + "/");
  fs::remove_all(folder);
  // TMPDIR has its old value by now, yet the folder comes back under parent: the host keeps the
  // place it settled on and makes the folder again.
  EXPECT_EQ(host.TempFolder(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(HeadlessHostTest, TempFolderFailsWithAnErrorWhenNothingCanBeMade) {
  TempDir parent;
  // Two levels are missing, and the host must report that instead of creating the parents.
  HeadlessHost host(parent.path() + "/missing/deeper");
  try {
    host.TempFolder();
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrInvalidCall);
    EXPECT_NE(e.description().find("missing/deeper"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace mdv::platform
