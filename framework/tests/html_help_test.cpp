/*
 * Drives the HTML Help wrapper against a scripted host that records calls instead of opening
 * windows. A typical test sets properties on help_, calls a member, then reads back the recorded
 * HtmlHelp calls and message box texts. Settings, data folders and the browser lookup are steered
 * through environment variables that point into a private folder, so the real machine's setup
 * stays out of the results. Several members rewrite their string argument or leave results in
 * properties, so the order of calls within a test matters.
 */
#include "framework/services/html_help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/tests/error_of.h"
#include "platform/help_service.h"
#include "platform/scripted_host.h"
#include "platform/tests/help_fixture.h"

namespace mdv::framework {
namespace {

namespace fs = std::filesystem;
using platform::ScriptedHost;

// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  // The name pointer is stored without a copy, so it must outlive the object; string literals do.
  // An empty old_ means the variable was not set before, which the destructor tells apart from one
  // set to empty text.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // the change.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A private folder with a help file in it, the machine settings in another, and the
// library folder pointed at a third.
class HTMLHelpTest : public ::testing::Test {
 protected:
  HTMLHelpTest()
      : root_(fs::path(::testing::TempDir()) /
              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()))),
        machine_("XDG_CONFIG_DIRS", (root_ / "etc").string()) {
    // The test name and process id in root_ keep parallel runs apart. The "etc" folder is not
    // created here, so registering has to cope with its absence.
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "lib");
    file_ = (root_ / "docs" / "Guide.chm").string();
    EXPECT_TRUE(platform::WriteHelpFile(file_, platform::testing::SampleHelpSource()));
    fs::copy_file(file_, root_ / "lib" / "Local.chm");
    SetHelpLibraryFolder((root_ / "lib").string());
  }
  ~HTMLHelpTest() override {
    // The library folder is set through a free function and not on help_, so it is cleared here to
    // keep it from reaching the next test.
    SetHelpLibraryFolder({});
    fs::remove_all(root_);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host_.calls("MessageBox")) out.push_back(c.args[0]);
    return out;
  }
  std::vector<std::vector<std::string>> HelpCalls() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : host_.calls("HtmlHelp")) out.push_back(c.args);
    return out;
  }

  // Declaration order matters: machine_ is built from root_ and scope_ from host_. Destruction
  // runs backwards, so help_ goes first, while the host is still there.
  fs::path root_;
  ScopedEnv machine_;
  std::string file_;
  ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  HTMLHelp help_;
};

TEST_F(HTMLHelpTest, DisplayMembersSendTheirCommandsToTheHelpService) {
  help_.CHMFile = file_;
  help_.HHTopicURL = "sub/tin.htm";
  help_.HHTopicID = 10;
  help_.HHKeyword = "triangle";
  help_.HHALink = "nothing";
  help_.HHMsgText = "No link";
  using V = std::vector<std::string>;
  // Each expected call lists the owner window, the file, the command number, the data sent and
  // what the help service did with it. The owner is "0" although 7 is passed, because HHShowOnTop
  // is not set yet. A keyword lookup makes two calls: it opens the contents first, then sends
  // command 13.
  struct Case {
    void (HTMLHelp::*member)(std::int32_t);
    std::vector<V> calls;
  } cases[] = {
      {&HTMLHelp::HHDisplayTopicURL, {{"0", file_, "0", "sub/tin.htm", "contents /sub/tin.htm"}}},
      {&HTMLHelp::HHDisplayTopicID, {{"0", file_, "15", "10", "contents /contours.htm"}}},
      {&HTMLHelp::HHDisplaySearch, {{"0", file_, "3", "query \"\" execute 1", "search /index.htm"}}},
      {&HTMLHelp::HHDisplayIndex, {{"0", file_, "2", "", "index /index.htm"}}},
      {&HTMLHelp::HHDisplayContents, {{"0", file_, "1", "", "contents /index.htm"}}},
      {&HTMLHelp::HHDisplayKeyword,
       {{"0", file_, "0", "", "contents /index.htm"},
        {"0", file_, "13",
         "keywords \"triangle\" url null msg \"No link\" title null window null index 0",
         "contents /sub/tin.htm"}}},
      {&HTMLHelp::HHDisplayALink,
       {{"0", file_, "19",
         "keywords \"nothing\" url null msg \"No link\" title null window null index 0",
         "message No link"}}},
  };
  for (const Case& c : cases) {
    host_.ClearCalls();
    (help_.*c.member)(7);
    EXPECT_EQ(HelpCalls(), c.calls);
  }
  // This call adds the second message box itself, so it has to run before the boxes are compared.
  // "No link" is left from the last case, since the recorded calls are cleared before each one.
  EXPECT_EQ(help_.HHWndHandle(), 0);  // the last lookup showed only a message
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"No link", "No HTML Help window handle to retrieve."}));

  // On top: the calling window owns it; a window type goes after ">", blanks do not.
  host_.ClearCalls();
  help_.HHShowOnTop = true;
  help_.HHWindow = "main";
  help_.HHDisplayContents(7);
  help_.HHWindow = "   ";
  help_.HHDisplayIndex(7);
  help_.HHWindow = "main";
  help_.HHDisplayKeyword(7);
  const auto calls = HelpCalls();
  // One call each for contents and index and two for the keyword, so calls[3] is the lookup
  // itself.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0][0], "7");
  EXPECT_EQ(calls[0][1], file_ + ">main");
  EXPECT_EQ(calls[1][1], file_);
  EXPECT_EQ(calls[3][1], file_);  // lookups name the window inside their data
  EXPECT_NE(calls[3][3].find("window \"main\""), std::string::npos);
  // The lookup for "triangle" opened a topic this time, so there is a window to return.
  EXPECT_EQ(help_.HHWndHandle(), ScriptedHost::kScriptedHelpWindow);
}

TEST_F(HTMLHelpTest, FileNamesAreCheckedResolvedAndKept) {
  // A bare name not registered is looked for in the library's folder, and stays resolved.
  help_.CHMFile = "Local.chm";
  help_.HHDisplayContents();
  // The property itself now holds the full path, so later calls start from the resolved name.
  EXPECT_EQ(help_.CHMFile, (root_ / "lib" / "Local.chm").string());
  EXPECT_EQ(HelpCalls().size(), 1u);
  // A name not ending in "chm" only warns; a missing file stops with its box.
  const std::string page = (root_ / "docs" / "page.htm").string();
  fs::copy_file(file_, page);
  help_.CHMFile = page;
  help_.HHDisplayContents();
  help_.CHMFile = (root_ / "docs" / "missing.chm").string();
  help_.HHDisplayContents();
  // Local.chm and page.htm were both opened, which makes two; the missing file never reached the
  // help service.
  EXPECT_EQ(HelpCalls().size(), 2u);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         page + " is not a valid HTML Help file.",
                         "The file " + (root_ / "docs" / "missing.chm").string() +
                             " does not exist.\nPlease make sure the correct path and file "
                             "name have been specified."}));
  EXPECT_EQ(help_.HHSetHelpFile(1), (root_ / "lib").string() + "/Library.chm");
  EXPECT_EQ(help_.HHSetHelpFile(2), "Library.txt");
  EXPECT_EQ(help_.HHSetHelpFile(3), "");
}

TEST_F(HTMLHelpTest, RegisteringWritesTheMachineTableOnce) {
  std::string name = file_;
  help_.HHRegister(name);
  EXPECT_EQ(name, "Guide.chm");
  // The return value says nothing about success; the lookup's result is left in the HHReg
  // properties read next. Case is ignored in the search, but the name comes back with its stored
  // spelling.
  EXPECT_EQ(help_.HHCheckRegistry("GUIDE.CHM").ToBool(), false);  // always False
  EXPECT_EQ(help_.HHRegFileName(), "Guide.chm");                  // as stored
  EXPECT_EQ(help_.HHRegFilePath(), (root_ / "docs").string() + "/");
  EXPECT_TRUE(help_.HHRegFileExists());
  EXPECT_TRUE(help_.HHCheckRegistry("").IsEmpty());

  // A registered bare name opens the registered file.
  help_.CHMFile = "guide.chm";
  help_.HHDisplayTopicURL();
  EXPECT_EQ(help_.CHMFile, (root_ / "docs").string() + "/Guide.chm");

  // HHRegister cuts its argument down to the bare file name, so every call gets a fresh string.
  // Here the box still quotes the full path that was passed in.
  std::string again = file_;
  help_.HHRegister(again);
  std::string bare = "Local.chm";  // found in the library's folder, but has no folder
  help_.HHRegister(bare);
  std::string gone = "Other.chm";
  help_.HHUnRegister(gone);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "The file " + file_ + " is already registered.  HHRegister will not "
                                               "be run as no action need be taken.",
                         "Cannot register Local.chm without having a supplied path.\"",
                         "The file Other.chm is not registered.  HHUnRegister will not be run "
                         "as no action need be taken."}));
  // A lookup that finds nothing clears the properties left by an earlier hit.
  help_.HHCheckRegistry("Local.chm");
  EXPECT_EQ(help_.HHRegFileName(), "");

  // The folder is dropped and case is ignored, so this removes Guide.chm although it was
  // registered from another folder.
  std::string drop = "x/GUIDE.chm";
  help_.HHUnRegister(drop);
  EXPECT_EQ(drop, "GUIDE.chm");
  EXPECT_EQ(help_.HHRegFileName(), "");
  EXPECT_FALSE(help_.HHRegFileExists());
}

TEST_F(HTMLHelpTest, AMachineTableTheUserCannotWriteGivesTheRegisterError) {
  // A plain file stands where the settings folder should be. Nothing can be created beneath it,
  // even by a user whom permission bits would not stop.
  std::ofstream(root_ / "notafolder") << "x";
  ScopedEnv unwritable("XDG_CONFIG_DIRS", (root_ / "notafolder").string());
  std::string name = file_;
  help_.HHRegister(name);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"HTML Help Class: HHRegister Error"});
  EXPECT_EQ(help_.HHRegFileName(), "");
}

TEST_F(HTMLHelpTest, PopupsCarryTheirTextFontAndColoursThenResetTheStyles) {
  help_.HHDisplayPopup(3);  // never given a kind: nothing
  help_.HHPopupType = HH_TEXT_POPUP;
  help_.HHDisplayPopup(3);  // no text: nothing
  EXPECT_TRUE(HelpCalls().empty());
  help_.HHPopupText = "Hello";
  help_.HHPopupTextBold = true;
  help_.HHPopupTextUnderline = true;
  help_.HHPopupTextColor = 255;
  help_.HHPopupCustomBackColor = 99;
  help_.HHDisplayPopup(3);
  // The first popup has already reset the styles, so neither the 255 nor the 99 set before it
  // shows up in the second call, which carries colours 0,0 and a plain font.
  help_.HHPopupCustomColors = true;
  help_.HHDisplayPopup(3);
  help_.HHPopupType = HH_CHM_POPUP;
  help_.CHMFile = file_;
  help_.HHPopupFile = "cshelp.txt";
  help_.HHPopupID = 6;
  help_.HHDisplayPopup(3);
  const auto calls = HelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "3", "", "14",
                          "id 0 text \"Hello\" at 800,0 colours 255,0 font \"Arial, 10, ascii, "
                          "Bold Underline\"",
                          "popup Hello"}));
  EXPECT_EQ(calls[1][3], "id 0 text \"Hello\" at 800,0 colours 0,0 font \"Arial, 10, ascii, \"");
  // The text file inside the help file is joined on with "::/", and id 6 picks the second popup
  // text from it.
  EXPECT_EQ(calls[2][1], file_ + "::/cshelp.txt");
  EXPECT_EQ(calls[2][4], "popup Second popup\non two lines.");
  EXPECT_FALSE(help_.HHPopupTextBold);
  EXPECT_EQ(help_.HHPopupTextFont, "Arial");
  EXPECT_EQ(help_.HHPopupText, "Hello");  // kept
  help_.HHPopupType = HH_RESOURCE_POPUP;
  EXPECT_NE(test::ErrorOf([&] { help_.HHDisplayPopup(3); }), 0);
}

TEST(HTMLHelpVersions, TextsAndComparisons) {
  // The second part is padded to two digits. With a zero third part only one four-digit group
  // follows, so 6, 1, 0, 7 reads 6.01.0007, whereas 4, 74, 8702, 0 ends in its own ".00".
  struct Text {
    std::uint32_t parts[4];
    const char* text;
  } texts[] = {{{4, 74, 8702, 0}, "4.74.8702.00"},
               {{5, 0, 2919, 6307}, "5.00.2919.6307"},
               {{6, 1, 0, 7}, "6.01.0007"},
               {{115, 5, 0, 0}, "115.05.0000"}};
  for (const Text& t : texts) {
    EXPECT_EQ(VersionText(t.parts[0], t.parts[1], t.parts[2], t.parts[3]), t.text);
  }
  // Parts missing at the end count as 0, which makes 4.74.8702 equal to 4.74.8702.00, and leading
  // zeros do not matter.
  struct Compare {
    const char* a;
    const char* b;
    int expected;
  } compares[] = {{"4.74.8702.00", "4.74.8702", 0},
                  {"10.0", "4.72.7290", 1},  // numbers, not characters
                  {"4.72.7290", "4.72.7323", -1},
                  {"5.00.2919.800", "5.00.2919.3800", -1},
                  {"5.0.2717.2000", "5.00.2717.2000", 0}};
  for (const Compare& c : compares) EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a;
}

TEST_F(HTMLHelpTest, EnginesAreDetectedAndComparedPartByPart) {
  // A desktop browser named by mimeapps.list, whose --version says 115.5.0.
  const fs::path apps = root_ / "data" / "applications";
  fs::create_directories(apps);
  fs::create_directories(root_ / "config");
  const fs::path program = root_ / "fakefox";
  std::ofstream(program) << "#!/bin/sh\necho \"Fakefox 115.5.0\"\n";
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(apps / "fakefox.desktop") << "[Desktop Entry]\nName=Fakefox\nExec=" << program.string() << " %u\n";
  std::ofstream(root_ / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=missing.desktop;fakefox.desktop\n";
  ScopedEnv config("XDG_CONFIG_HOME", (root_ / "config").string());
  ScopedEnv data("XDG_DATA_HOME", (root_ / "data").string());
  // The shared data folders point at a path that does not exist, so browsers installed on the test
  // machine are not picked up. missing.desktop is listed first to show that the search moves on to
  // the next entry.
  ScopedEnv data_dirs("XDG_DATA_DIRS", (root_ / "none").string());

  EXPECT_TRUE(help_.HHInstalled());
  EXPECT_EQ(help_.HHVersion(), "4.74.8702.00");
  EXPECT_EQ(help_.HHFriendlyName(), "1.3");
  EXPECT_EQ(DesktopBrowserProgram(), program.string());
  // The printed 115.5.0 becomes the parts 115, 5, 0, 0 and is then written in the padded form.
  EXPECT_EQ(help_.IEVersion(), "115.05.0000");
  EXPECT_EQ(help_.IEFriendlyName(), "unknown");
  EXPECT_TRUE(help_.HHVerifyMinConfig(HH_1_3, IE_5_5_PLAT_PREV));
  EXPECT_FALSE(help_.HHVerifyMinConfig(HH_1_0, 300));
  EXPECT_EQ(help_.IEFriendlyName(), "unknown");
  EXPECT_FALSE(help_.HHVerifyMinConfig(15, IE_3_0));
  // This was "1.3" above: checking against the number 15 also changes the friendly name that is
  // read afterwards.
  EXPECT_EQ(help_.HHFriendlyName(), "unknown");
  EXPECT_TRUE(Boxes().empty());

  // A browser that does not answer is given up on; without any browser the box says so.
  std::ofstream(program) << "#!/bin/sh\nsleep 20\n";
  EXPECT_EQ(ProgramVersion(program.string()), "");
  EXPECT_EQ(ProgramVersion((root_ / "nothing").string()), "");
  fs::remove(program);
  // With the program gone, PATH is emptied of real folders too, so that no installed browser can
  // be found that way.
  ScopedEnv path("PATH", (root_ / "none").string());
  EXPECT_EQ(help_.IEVersion(), "115.05.0000");  // kept from before
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "No web browser is registered.  Please install a web browser."});
}

TEST_F(HTMLHelpTest, LateBoundMembersWriteBackTheirTexts) {
  auto object = std::make_shared<HTMLHelp>();
  std::vector<base::Variant> args = {base::Variant(file_)};
  base::CallByName(*object, "hhregister", base::InvokeKind::Method, args);
  EXPECT_EQ(args[0].ToString(), "Guide.chm");
  // This relies on the registration made just above: the bare name is resolved through it, and the
  // full path is written back into args.
  args = {base::Variant("Guide.chm")};
  EXPECT_TRUE(base::CallByName(*object, "EnsureFileExists", base::InvokeKind::Method, args).ToBool());
  EXPECT_EQ(args[0].ToString(), (root_ / "docs").string() + "/Guide.chm");
  std::vector<base::Variant> value = {base::Variant("main")};
  base::CallByName(*object, "HHWindow", base::InvokeKind::PropertyLet, value);
  EXPECT_EQ(base::CallByName(*object, "hhwindow", base::InvokeKind::PropertyGet).ToString(), "main");
  // The field can be read directly in C++, but late binding offers no way to get it.
  EXPECT_EQ(test::ErrorOf([&] { base::CallByName(*object, "HHPopupText", base::InvokeKind::PropertyGet); }),
            base::kErrNoSuchMember);
  EXPECT_EQ(base::CallByName(*object, "HHVersion", base::InvokeKind::PropertyGet).ToString(),
            "4.74.8702.00");
}

}  // namespace
}  // namespace mdv::framework
