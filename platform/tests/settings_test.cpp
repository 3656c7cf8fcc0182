/*
 * Tests the settings stores, the choice of the default folder and the switch of the current store.
 * One parameterised suite holds the memory store and the file store to the same expectations; a
 * second group works on the file store alone, planting raw bytes, taking away rights or limiting
 * file size, then checking LastProblem and what is left in the folder. Values are often saved
 * through one store object and read through another on the same folder, so the answer has to come
 * from the file. Tests that write files do so in a TempDir, and those that rely on refused access
 * run through AsUnprivilegedUser.
 */
#include "platform/settings.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/tests/file_size_limit.h"

namespace mdv::platform {
namespace settings_test {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kApp = "Quorvex Mendrova";

// Owns a fresh folder and deletes it with all its content on destruction. Tests declare it before
// the stores that work in it, so that it is destroyed after them.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer and not a literal. It
    // returns that same buffer, which path_ copies before pattern goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "mdv-settings-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Tests may leave entries without access rights, and a subfolder without them could not be
    // emptied. The iterator does not yield path_ itself, so a test that takes rights from the
    // folder has to give them back before it ends.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // This overload reports through ec; an exception leaving a destructor would end the whole test
    // program.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty string, so comparing the result with non-empty bytes
// also proves that the file exists.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream is closed on return, so a store that reads next sees the
// bytes on disk.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A set makes the comparison independent of the order in which the folder lists its entries.
// Leftover temporary files would show up here as extra names.
std::set<std::string> FileNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool IsRoot() { return ::geteuid() == 0; }

// Root reads and writes every file, so as root the check runs in a child that has given
// root up (user and group "nobody", temporary files in /tmp) and reports through its
// exit status; its failures print as usual.
void AsUnprivilegedUser(const std::function<void()>& check) {
  // Must differ from 0 and 1, which the child uses to report the result of the check itself.
  constexpr int kCannotGiveUpRoot = 77;
  if (!IsRoot()) {
    check();
    return;
  }
  // Output still buffered at the fork would exist in both processes and be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const uid_t nobody = 65534;
    // The order matters: once the user is changed, the process no longer has the right to change
    // its groups. Any step that fails ends the child before the check can run with root's rights.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      std::_Exit(kCannotGiveUpRoot);
    }
    ::setenv("TMPDIR", "/tmp", 1);
    // The check has to make its own folders: one made before the fork would belong to root, and
    // this user could not write in it.
    check();
    std::fflush(nullptr);
    // _Exit leaves at once, so the child does not go on to run the remaining tests as a second
    // test program. It need not flush the streams, hence the flush before it.
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit status; without this check the value read below would
  // mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotGiveUpRoot) GTEST_SKIP() << "root cannot be given up here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed as user nobody (see above)";
}

// ---- Behaviour shared by both stores --------------------------------------------------

enum class StoreKind { kMemory, kFile };

// Runs each TEST_P once per StoreKind. Tests write through store_ and read back through Later(),
// so the same body checks persistence for files and plain lookup for memory.
class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::kMemory) {
      store_ = std::make_unique<MemorySettingsStore>();
    } else {
      store_ = std::make_unique<FileSettingsStore>(dir_.path());
    }
  }

  // What a later run sees: a new store on the same folder, or the same memory store.
  SettingsStore& Later() {
    if (GetParam() == StoreKind::kMemory) return *store_;
    // Each call destroys the store made by the call before, so with the file kind a reference from
    // an earlier Later() is dangling after the next one.
    later_ = std::make_unique<FileSettingsStore>(dir_.path());
    return *later_;
  }

  // Declared first and therefore destroyed last, after the stores that use the folder. The memory
  // kind gets a folder too but does not use it.
  TempDir dir_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<SettingsStore> later_;
};

TEST_P(StoreTest, GetSaveAndOverwrite) {
  SettingsStore& s = *store_;
  // The default comes back while the key has no value. After the saves the same call gives a.mdv,
  // and a later reader gets b.mdv.
  EXPECT_EQ(s.Get(kApp, "Settings", "Recent", "<Vuoto>"), "<Vuoto>");
  s.Save(kApp, "Settings", "Recent", "/home/anna/a.mdv");
  EXPECT_EQ(s.Get(kApp, "Settings", "Recent", "<Vuoto>"), "/home/anna/a.mdv");
  s.Save(kApp, "Settings", "Recent", "/home/anna/b.mdv");
  s.Save(kApp, "Settings", "language", "IT");
  EXPECT_EQ(s.LastProblem(), "");
  SettingsStore& later = Later();
  EXPECT_EQ(later.Get(kApp, "Settings", "Recent", ""), "/home/anna/b.mdv");
  EXPECT_EQ(later.Get(kApp, "Settings", "language", ""), "IT");
  // The same section and key under another application is a separate entry, so the default EN is
  // returned and not the saved IT.
  EXPECT_EQ(later.Get("Other app", "Settings", "language", "EN"), "EN");
  EXPECT_EQ(later.LastProblem(), "");
}

TEST_P(StoreTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  // Each row saves under the first three names, then reads and overwrites under the other three;
  // same tells whether both address one entry. Letters beyond ASCII are compared without case as
  // well, so à matches À, but ß does not match SS and à does not match a. Every row has its own
  // application, which keeps the rows from seeing each other's entries.
  struct Case {
    const char* app;
    const char* section;
    const char* key;
    const char* app2;
    const char* section2;
    const char* key2;
    bool same;
  } const cases[] = {
      {"Quorvex Mendrova", "Settings", "Recent", "QUORVEX mendrova", "SETTINGS", "recent", true},
      {"A1", "Proprietà disegno", "xMin", "a1", "PROPRIETÀ DISEGNO", "XMIN", true},
      {"A2", "Proprietà disegno", "xMin", "A2", "Proprieta disegno", "xMin", false},
      {"A3", "Grid State", "Ødegaard", "A3", "grid state", "øDEGAARD", true},
      {"A4", "S", "Straße", "A4", "S", "STRASSE", false},
      {"A5", "S", "k\xFF", "A5", "s", "K\xFF", true},  // bytes that are not UTF-8 are kept
      {"A6", "S", "k\xFF", "A6", "S", "k\xFE", false},
      {"A7", "S", "k ", "A7", "S", "k", false},  // blanks count
  };
  SettingsStore& s = *store_;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    s.Save(c.app, c.section, c.key, "1");
    SettingsStore& later = Later();
    EXPECT_EQ(later.Get(c.app2, c.section2, c.key2, "0"), c.same ? "1" : "0");
    // This save separates the two outcomes: in row A1 it overwrites the entry, which then reads 2;
    // in row A2 it makes a second entry, and the first still reads 1.
    s.Save(c.app2, c.section2, c.key2, "2");
    EXPECT_EQ(s.Get(c.app, c.section, c.key, "0"), c.same ? "2" : "1");
    const Pairs all = Later().GetAllSettings(c.app, c.section);
    // Ends the test here on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().first, c.key);  // the first spelling stays
  }
}

TEST_P(StoreTest, GetAllSettingsListsKeysInTheOrderFirstSaved) {
  SettingsStore& s = *store_;
  s.Save(kApp, "StatoLayers", "PT", "True");
  s.Save(kApp, "StatoLayers", "usr", "False");
  s.Save(kApp, "StatoLayers", "CL", "1");
  // Names the existing section and key in another spelling, so it changes PT in place: the value
  // becomes False while position and spelling stay. The PT saved next belongs to another section
  // and must not appear in the list.
  s.Save(kApp, "statolayers", "pt", "False");
  s.Save(kApp, "LockLayers", "PT", "0");
  EXPECT_EQ(Later().GetAllSettings(kApp, "STATOLAYERS"),
            (Pairs{{"PT", "False"}, {"usr", "False"}, {"CL", "1"}}));
  EXPECT_EQ(Later().GetAllSettings(kApp, "Missing"), Pairs{});
  EXPECT_EQ(Later().GetAllSettings("Missing app", "StatoLayers"), Pairs{});
}

TEST_P(StoreTest, DeletesRemoveOnlyWhatTheyName) {
  SettingsStore& s = *store_;
  s.Save(kApp, "Settings", "Recent", "a.mdv");
  s.Save(kApp, "Settings", "language", "IT");
  s.Save(kApp, "etichi", "FontName", "Tahoma");
  s.Save(kApp, "Grid State", "Punti", "2");
  // Same section and key as the first entry but under another application; it has to survive every
  // deletion below.
  s.Save("Other", "Settings", "Recent", "keep");

  s.DeleteKey(kApp, "SETTINGS", "RECENT");
  EXPECT_EQ(Later().GetAllSettings(kApp, "Settings"), (Pairs{{"language", "IT"}}));
  s.DeleteSection(kApp, "ETICHI");
  EXPECT_EQ(Later().Get(kApp, "etichi", "FontName", "none"), "none");
  EXPECT_EQ(Later().Get(kApp, "Grid State", "Punti", ""), "2");
  // Deleting what does not exist is no error.
  s.DeleteKey(kApp, "Settings", "nothing");
  s.DeleteKey(kApp, "No section", "nothing");
  s.DeleteSection(kApp, "No section");
  s.DeleteApplication("No app");
  EXPECT_EQ(s.LastProblem(), "");

  // Again another spelling than the one saved. The whole application goes, including the sections
  // that the earlier deletions left alone.
  s.DeleteApplication("QUORVEX MENDROVA");
  SettingsStore& later = Later();
  EXPECT_EQ(later.Get(kApp, "Settings", "language", "EN"), "EN");
  EXPECT_EQ(later.Get(kApp, "Grid State", "Punti", "0"), "0");
  EXPECT_EQ(later.Get("Other", "Settings", "Recent", ""), "keep");
  // The application can be used again afterwards.
  s.Save(kApp, "Settings", "language", "DE");
  EXPECT_EQ(Later().Get(kApp, "Settings", "language", ""), "DE");
}

TEST_P(StoreTest, EmptyNamesAndValuesAreStoredLikeAnyOther) {
  SettingsStore& s = *store_;
  s.Save("", "", "", "all empty");
  s.Save(kApp, "Settings", "empty", "");
  // A key holding an empty value is not a missing key: Get returns the stored empty text and not
  // the default x.
  SettingsStore& later = Later();
  EXPECT_EQ(later.Get("", "", "", "x"), "all empty");
  EXPECT_EQ(later.Get(kApp, "Settings", "empty", "x"), "");
}

// The function gives each instance a readable suffix, as in
// Stores/StoreTest.GetSaveAndOverwrite/Memory. GoogleTest accepts only unique suffixes made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(StoreKind::kMemory, StoreKind::kFile),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                           return info.param == StoreKind::kMemory ? "Memory" : "File";
                         });

// ---- The file store ------------------------------------------------------------------

TEST(FileSettingsStoreTest, WritesReadableText) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  store.Save(kApp, "Settings", "Recent", "/home/anna/rilievo.mdv");
  store.Save(kApp, "Settings", "language", "IT");
  store.Save(kApp, "Proprietà disegno", "xMin", "-100");
  EXPECT_EQ(store.FilePath(kApp), dir.path() + "/quorvex mendrova.ini");
  // Fixes the layout byte for byte: a comment line with the application's name as given, a blank
  // line before each section, and keys in the order first saved. The file name is in lower case
  // while the names inside keep their spelling, and à is written as it is.
  EXPECT_EQ(ReadBytes(store.FilePath(kApp)),
            "; Quorvex Mendrova\n"
            "\n[Settings]\n"
            "Recent=/home/anna/rilievo.mdv\n"
            "language=IT\n"
            "\n[Proprietà disegno]\n"
            "xMin=-100\n");
  // The folder is private; nothing but the file is left in it.
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"quorvex mendrova.ini"}));
}

TEST(FileSettingsStoreTest, AnyTextRoundTripsThroughTheFile) {
  // Holds text that would be misread if it were written raw: line breaks, backslashes, an equals
  // sign in a key, brackets, leading comment signs, outer blanks and bytes that are not UTF-8. The
  // value of k7 is built with its length, 9, because a plain literal would end at the NUL.
  struct Case {
    std::string section;
    std::string key;
    std::string value;
  } const cases[] = {
      {"S", "k1", "a=b=c"},
      {"S", "k2", "[Settings]"},
      {"S", "k3", "line 1\nline 2\r\nline 3\n"},
      {"S", "k4", "C:\\dati\\n.txt"},
      {"S", "k5", "  blanks kept  "},
      {"S", "k6", "tab\there"},
      {"S", "k7", std::string("nul\0and\x01\x7F", 9)},
      {"S", "k8", "not UTF-8: \xFF\xFE\xC3"},
      {"S", "k9", "è € 𝄞"},
      {"S", "k10", "; not a comment"},
      {"S", "k11", "\\x41 \\n"},
      {"S", "a=b", "key with '='"},
      {"S", "[k]", "key in brackets"},
      {"S", ";k", "key like a comment"},
      {"S", "#k", "key like a comment"},
      {"S", "line\nbreak", "key with a newline"},
      {"sec]tion", "k", "section with ']'"},
      {"[x", "k", "section with '['"},
      {"; s", "k", "section like a comment"},
  };
  TempDir dir;
  {
    // This store is gone before the next one is built, so the values read below can come only from
    // the file.
    FileSettingsStore store(dir.path());
    for (const Case& c : cases) store.Save("App", c.section, c.key, c.value);
    EXPECT_EQ(store.LastProblem(), "");
  }
  FileSettingsStore later(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(later.Get("App", c.section, c.key, "<none>"), c.value);
    EXPECT_EQ(later.LastProblem(), "");
  }
  // Section S gets the keys k1 to k11 and five with unusual names; the other three rows have
  // sections of their own. A count of 16 shows that no two keys were merged and none was split.
  EXPECT_EQ(later.GetAllSettings("App", "S").size(), 16u);
}

// Damaged files give defaults and a message, and survive as "<file>.corrupt".
TEST(FileSettingsStoreTest, DamagedFileGivesDefaultsAndIsKeptBeforeBeingReplaced) {
  // Each row breaks one rule of the format. The lengths 13 and 22 are given because those bytes
  // contain a NUL, at which a plain literal would end. In the row cut in a value the line is well
  // formed apart from its missing line end, and that alone makes the file count as damaged.
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"junk bytes", std::string("\x00\x01\xFF\xFE\x80garbage\n", 13)},
      {"cut in a value", "[Settings]\nRecent=/home/an"},
      {"cut in a section name", "; Quorvex Mendrova\n[Sett"},
      {"value before any section", "Recent=a.mdv\n"},
      {"line without '='", "[Settings]\njust text\n"},
      {"unknown escape", "[Settings]\nRecent=\\q\n"},
      {"short hex escape", "[Settings]\nRecent=\\x4\n"},
      {"escape at the end", "[Settings]\nRecent=a\\\n"},
      {"not UTF-8", "[Settings]\nRecent=\xC3(\n"},
      {"NUL byte", std::string("[Settings]\nRecent=a\0b\n", 22)},
      {"section without ']'", "[Settings\nRecent=a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each row, so the copy kept aside gets the plain .corrupt name every time.
    TempDir dir;
    FileSettingsStore store(dir.path());
    const std::string path = store.FilePath(kApp);
    WriteBytes(path, c.bytes);

    EXPECT_EQ(store.Get(kApp, "Settings", "Recent", "<Vuoto>"), "<Vuoto>");
    EXPECT_NE(store.LastProblem().find(path), std::string::npos) << store.LastProblem();
    EXPECT_NE(store.LastProblem().find("damaged"), std::string::npos) << store.LastProblem();
    EXPECT_EQ(store.GetAllSettings(kApp, "Settings"), Pairs{});
    // Reading never touches the file.
    EXPECT_EQ(ReadBytes(path), c.bytes);

    store.Save(kApp, "Settings", "language", "IT");
    // The save succeeds, yet LastProblem is not empty: it tells where the old content went. A
    // non-empty text therefore does not always mean that a save failed.
    EXPECT_NE(store.LastProblem().find(path + ".corrupt"), std::string::npos)
        << store.LastProblem();
    EXPECT_EQ(ReadBytes(path + ".corrupt"), c.bytes);
    FileSettingsStore later(dir.path());
    EXPECT_EQ(later.Get(kApp, "Settings", "language", ""), "IT");
    EXPECT_EQ(later.LastProblem(), "");
    // The file is sound by now, so the next save clears the message and makes no further copy.
    store.Save(kApp, "Settings", "Recent", "b.mdv");
    EXPECT_EQ(store.LastProblem(), "");
    EXPECT_EQ(FileNames(dir.path()),
              (std::set<std::string>{"quorvex mendrova.ini", "quorvex mendrova.ini.corrupt"}));
  }
}

TEST(FileSettingsStoreTest, EarlierCorruptCopiesAreNotOverwritten) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  const std::string path = store.FilePath(kApp);
  WriteBytes(path, "first junk");
  store.Save(kApp, "Settings", "a", "1");
  WriteBytes(path, "second junk");  // damaged again, by someone else
  // The store does not answer with the 1 it saved itself: it notices the changed file and treats
  // it as damaged again.
  EXPECT_EQ(store.Get(kApp, "Settings", "a", "dflt"), "dflt");
  store.Save(kApp, "Settings", "a", "2");
  EXPECT_EQ(ReadBytes(path + ".corrupt"), "first junk");
  // The second copy gets the suffix .2, so both damaged contents survive.
  EXPECT_EQ(ReadBytes(path + ".corrupt.2"), "second junk");
  EXPECT_EQ(FileSettingsStore(dir.path()).Get(kApp, "Settings", "a", ""), "2");
}

// A settings file that was a link to /dev/zero was read until memory ran out. What is
// not a regular file is unreadable: defaults, and a save puts a file in its place.
TEST(FileSettingsStoreTest, DeviceAsSettingsFileRanOutOfMemory) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  const std::string path = store.FilePath(kApp);
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
  EXPECT_EQ(store.Get(kApp, "Settings", "a", "dflt"), "dflt");
  EXPECT_NE(store.LastProblem().find("not a regular file"), std::string::npos)
      << store.LastProblem();
  // Afterwards a new store reads the value back, so the link was replaced by a regular file and
  // not written through to the device.
  store.Save(kApp, "Settings", "a", "1");
  EXPECT_EQ(FileSettingsStore(dir.path()).Get(kApp, "Settings", "a", ""), "1");
}

// A damaged file is kept aside and removed before its replacement is written; when that
// write fails, the change stays for the next save instead of being dropped as if someone
// had removed the file.
TEST(FileSettingsStoreTest, FailedReplacementOfADamagedFileKeepsTheChange) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  const std::string path = store.FilePath(kApp);
  WriteBytes(path, "junk");
  EXPECT_EQ(store.Get(kApp, "Settings", "a", "dflt"), "dflt");
  {
    // The limit lasts only for this block, so the checks and the next save below run without it.
    base::testing::FileSizeLimit full(1);
    store.Save(kApp, "Settings", "a", "1");
  }
  EXPECT_NE(store.LastProblem().find("Cannot save"), std::string::npos) << store.LastProblem();
  EXPECT_EQ(ReadBytes(path + ".corrupt"), "junk");
  // No settings file is in place at this point, and still the value is there: a change that could
  // not be written is served from memory.
  EXPECT_EQ(store.Get(kApp, "Settings", "a", "dflt"), "1");
  // Saving b also writes the pending a, as the new store below shows.
  store.Save(kApp, "Settings", "b", "2");
  FileSettingsStore again(dir.path());
  EXPECT_EQ(again.Get(kApp, "Settings", "a", ""), "1");
  EXPECT_EQ(again.Get(kApp, "Settings", "b", ""), "2");
}

TEST(FileSettingsStoreTest, EveryTruncatedPrefixIsReadSafely) {
  TempDir dir;
  FileSettingsStore writer(dir.path());
  // The line break and the two-byte letters make some cuts fall inside an escape or inside a
  // character, not only between plain letters.
  const Pairs values = {{"Recent", "/home/anna/rilievo.mdv"}, {"multi", "a\nb=c"}, {"è", "ü"}};
  for (const auto& [key, value] : values) writer.Save(kApp, "Settings", key, value);
  writer.Save(kApp, "Grid State", "Punti", "2");
  const std::string path = writer.FilePath(kApp);
  const std::string full = ReadBytes(path);
  // Covers every shorter length, starting with the empty file, and reads each with a new store
  // that remembers nothing from the one before.
  for (std::size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string prefix = full.substr(0, n);
    WriteBytes(path, prefix);
    FileSettingsStore reader(dir.path());
    for (const auto& [key, value] : values) {
      const std::string got = reader.Get(kApp, "Settings", key, "<none>");
      // A value is returned whole or not at all: a cut path such as /home/an must not pass for the
      // setting.
      EXPECT_TRUE(got == "<none>" || got == value) << key << " = " << got;
    }
    // Only a prefix that ends a line reads as a (shorter) sound file.
    EXPECT_EQ(reader.LastProblem().empty(), prefix.empty() || prefix.back() == '\n')
        << reader.LastProblem();
  }
}

TEST(FileSettingsStoreTest, UnreadableFileGivesDefaultsAndIsKeptBeforeBeingReplaced) {
  AsUnprivilegedUser([] {
    TempDir dir;
    FileSettingsStore writer(dir.path());
    writer.Save(kApp, "Settings", "Recent", "a.mdv");
    const std::string path = writer.FilePath(kApp);
    const std::string old_bytes = ReadBytes(path);
    // Mode 0 refuses reading even to the owner but not to root, which is why this runs in the
    // unprivileged child.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);

    FileSettingsStore store(dir.path());
    EXPECT_EQ(store.Get(kApp, "Settings", "Recent", "<Vuoto>"), "<Vuoto>");
    EXPECT_NE(store.LastProblem().find("Cannot read"), std::string::npos) << store.LastProblem();
    // Renaming a file takes rights on its folder and not on the file, so content that cannot be
    // read can still be put aside.
    store.Save(kApp, "Settings", "language", "IT");
    EXPECT_NE(store.LastProblem().find(".corrupt"), std::string::npos) << store.LastProblem();
    // The kept file may still refuse access, so its rights are restored before its bytes are
    // compared.
    ASSERT_EQ(::chmod((path + ".corrupt").c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path + ".corrupt"), old_bytes);
    EXPECT_EQ(FileSettingsStore(dir.path()).Get(kApp, "Settings", "language", ""), "IT");
  });
}

// A save that cannot be written leaves the old file as it was, keeps the value for the
// rest of the run, says why, and is written with the next save that succeeds.
TEST(FileSettingsStoreTest, FailedSaveLeavesTheOldFileIntact) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  store.Save(kApp, "Settings", "Recent", "a.mdv");
  const std::string path = store.FilePath(kApp);
  const std::string old_bytes = ReadBytes(path);

  // A file-size limit makes the write fail even for root.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends a process that writes past the limit. With the signal ignored, the
  // write fails with an error that the store can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Lies between the small existing file and the 4096 bytes of the new value, so only the new
  // content is too large. Only the soft limit is lowered, which lets the process raise it again.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  store.Save(kApp, "Settings", "big", std::string(4096, 'x'));
  // Copied while the limit holds and checked after it is lifted, because test output going to a
  // file would fall under the limit as well.
  const std::string problem = store.LastProblem();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_NE(problem.find("Cannot save"), std::string::npos) << problem;
  EXPECT_EQ(ReadBytes(path), old_bytes);
  // The failed attempt leaves no temporary file behind.
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"quorvex mendrova.ini"}));
  EXPECT_EQ(store.Get(kApp, "Settings", "big", "").size(), 4096u);

  // Only the language is saved here, but the write carries the pending big value too, and the
  // message is cleared.
  store.Save(kApp, "Settings", "language", "IT");
  EXPECT_EQ(store.LastProblem(), "");
  FileSettingsStore later(dir.path());
  EXPECT_EQ(later.Get(kApp, "Settings", "big", "").size(), 4096u);
  EXPECT_EQ(later.Get(kApp, "Settings", "language", ""), "IT");
}

TEST(FileSettingsStoreTest, ReadOnlyFolderLeavesTheOldFileIntact) {
  AsUnprivilegedUser([] {
    TempDir dir;
    FileSettingsStore store(dir.path());
    store.Save(kApp, "Settings", "Recent", "a.mdv");
    const std::string old_bytes = ReadBytes(store.FilePath(kApp));
    // Mode 0500 allows reading the folder but not creating, renaming or removing files in it. Root
    // would not be held back by it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    store.Save(kApp, "Settings", "Recent", "b.mdv");
    EXPECT_NE(store.LastProblem().find("Cannot save"), std::string::npos) << store.LastProblem();
    EXPECT_EQ(store.Get(kApp, "Settings", "Recent", ""), "b.mdv");
    // Needed for the cleanup as well: TempDir restores rights on the entries but not on the folder
    // itself.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(ReadBytes(store.FilePath(kApp)), old_bytes);
  });
}

TEST(FileSettingsStoreTest, FolderThatCannotBeMadeKeepsSettingsInMemory) {
  TempDir dir;
  // A regular file stands where a parent folder would be needed, so the folder cannot be made,
  // whatever rights the user has.
  WriteBytes(dir.path() + "/file", "x");
  FileSettingsStore store(dir.path() + "/file/settings");
  EXPECT_EQ(store.Get(kApp, "Settings", "Recent", "<Vuoto>"), "<Vuoto>");
  store.Save(kApp, "Settings", "Recent", "a.mdv");
  EXPECT_NE(store.LastProblem().find("Cannot save"), std::string::npos) << store.LastProblem();
  EXPECT_EQ(store.Get(kApp, "Settings", "Recent", ""), "a.mdv");
}

TEST(FileSettingsStoreTest, MissingFolderIsMadePrivate) {
  TempDir dir;
  // Two levels are missing, config and mendrova, so the save has to make both.
  const std::string folder = dir.path() + "/config/mendrova";
  FileSettingsStore store(folder);
  EXPECT_EQ(store.folder(), folder + "/");
  store.Save(kApp, "Settings", "Recent", "a.mdv");
  EXPECT_EQ(store.LastProblem(), "");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits. 0700 leaves
  // group and others without access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileSettingsStoreTest, ChangesByAnotherRunAreSeen) {
  TempDir dir;
  // Two stores on one folder stand for two runs of the program at the same time.
  FileSettingsStore a(dir.path());
  FileSettingsStore b(dir.path());
  a.Save(kApp, "Settings", "Recent", "a.mdv");
  EXPECT_EQ(b.Get(kApp, "Settings", "Recent", ""), "a.mdv");
  b.Save(kApp, "Settings", "language", "IT");
  // The last content a wrote had no language. It has to take in the file as it is now before
  // adding Tips, and the order Recent, language, Tips below shows that it did.
  a.Save(kApp, "Settings", "Tips", "1");  // does not drop b's value
  FileSettingsStore c(dir.path());
  EXPECT_EQ(c.GetAllSettings(kApp, "Settings"),
            (Pairs{{"Recent", "a.mdv"}, {"language", "IT"}, {"Tips", "1"}}));
  ::unlink(a.FilePath(kApp).c_str());
  // A file removed by someone else means the settings are gone: b had no unsaved change, so it
  // must not answer from what it read earlier.
  EXPECT_EQ(b.Get(kApp, "Settings", "Recent", "gone"), "gone");
}

TEST(FileSettingsStoreTest, DeleteApplicationRemovesTheFileAndKeepsADamagedOne) {
  TempDir dir;
  FileSettingsStore store(dir.path());
  store.Save(kApp, "Settings", "Recent", "a.mdv");
  store.Save("Other", "Settings", "Recent", "b.mdv");
  // Deleting the application removes its file instead of leaving an empty one, and other.ini is
  // not touched.
  store.DeleteApplication(kApp);
  EXPECT_EQ(store.LastProblem(), "");
  EXPECT_EQ(FileNames(dir.path()), (std::set<std::string>{"other.ini"}));

  WriteBytes(store.FilePath(kApp), "junk");
  // Even a deletion does not destroy content that could not be understood: the file is put aside
  // and the message names the copy.
  store.DeleteApplication(kApp);
  EXPECT_NE(store.LastProblem().find(".corrupt"), std::string::npos) << store.LastProblem();
  EXPECT_EQ(FileNames(dir.path()),
            (std::set<std::string>{"other.ini", "quorvex mendrova.ini.corrupt"}));
}

TEST(FileSettingsStoreTest, FileNamesAreSafeAndIgnoreCase) {
  // Only names are built here, so the folder need not exist.
  FileSettingsStore store("/cfg");
  // A slash becomes %2F, so a name cannot lead out of the folder, and a percent sign becomes %25,
  // so a name cannot imitate an escape. For two dots the first is escaped, giving %2E. before the
  // extension. The empty name gets a lone %, which cannot be confused with an escaped one.
  struct Case {
    const char* app;
    const char* file;
  } const cases[] = {
      {"Quorvex Mendrova", "/cfg/quorvex mendrova.ini"},
      {"QUORVEX MENDROVA", "/cfg/quorvex mendrova.ini"},
      {"Proprietà", "/cfg/proprietà.ini"},
      {"PROPRIETÀ", "/cfg/proprietà.ini"},
      {"a/b", "/cfg/a%2Fb.ini"},
      {"100%", "/cfg/100%25.ini"},
      {"..", "/cfg/%2E..ini"},
      {"", "/cfg/%.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    EXPECT_EQ(store.FilePath(c.app), c.file);
  }
}

// ---- Locations and the current store --------------------------------------------------

class EnvGuard {
 public:
  // Remembers the variable, or that it was unset, so that the destructor can put back exactly that
  // state. The name is kept as a pointer and has to outlive the guard; the tests pass literals.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    had_ = value != nullptr;
    // Copied, because the text getenv points to may change or vanish once the variable is set
    // again.
    if (had_) value_ = value;
  }
  ~EnvGuard() {
    if (had_) {
      ::setenv(name_, value_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Null removes the variable, which is a different state from an empty value; the folder test
  // needs both.
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(DefaultSettingsFolderTest, FollowsXdgConfigHomeThenHome) {
  // A null xdg means that the variable is unset. An absolute path is used with or without its
  // final slash; a relative one, an empty one and an unset one all lead to .config below home. The
  // result ends in exactly one slash in every row.
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  } const cases[] = {
      {"/x/cfg", "/home/anna", "/x/cfg/mendrova/"},
      {"/x/cfg/", "/home/anna", "/x/cfg/mendrova/"},
      {"relative/cfg", "/home/anna", "/home/anna/.config/mendrova/"},
      {"", "/home/anna/", "/home/anna/.config/mendrova/"},
      {nullptr, "/home/anna", "/home/anna/.config/mendrova/"},
  };
  EnvGuard xdg("XDG_CONFIG_HOME");
  EnvGuard home("HOME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(DefaultSettingsFolder(), c.folder);
  }
  // A store built without a folder takes the default one, so the variable must be set before the
  // store is made.
  xdg.Set("/x/cfg");
  EXPECT_EQ(FileSettingsStore().folder(), "/x/cfg/mendrova/");
}

TEST(SettingsTest, InMemoryUntilInstalledAndScopedSettingsRestores) {
  Settings().Save("settings-test", "S", "k", "default store");
  EXPECT_EQ(Settings().Get("settings-test", "S", "k", ""), "default store");
  // Declared outside the block so that it outlives scoped, which installs this very object, as the
  // address check shows, and not a copy.
  MemorySettingsStore mine;
  {
    ScopedSettings scoped(mine);
    EXPECT_EQ(&Settings(), &mine);
    EXPECT_EQ(Settings().Get("settings-test", "S", "k", "none"), "none");
  }
  // Leaving the block brings back the earlier store with its content, so the value saved at the
  // start is found again.
  EXPECT_NE(&Settings(), &mine);
  EXPECT_EQ(Settings().Get("settings-test", "S", "k", ""), "default store");
}

}  // namespace settings_test
}  // namespace mdv::platform
