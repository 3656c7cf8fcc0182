#include "framework/services/base_utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error.h"
#include "framework/services/desktop.h"
#include "framework/tests/loopback_server.h"
#include "platform/scripted_host.h"
#include "platform/tests/help_fixture.h"
#include "platform/settings.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace {

namespace fs = std::filesystem;
using base::Variant;

using mdv::test::ErrorOf;

// Up to 30 characters the name comes back unchanged. Beyond that the first 15 and last 15 are
// joined by three dots, so the 31-character sample loses only its middle X and the result has 15 +
// 3 + 15 = 33 characters.
TEST(BaseTexts, ZipNameKeepsThirtyAndCutsLonger) {
  const std::string thirty(30, 'a');
  EXPECT_EQ(Base::ZipName(thirty), thirty);
  const std::string longer = "abcdefghijklmno" + std::string("X") + "ABCDEFGHIJKLMNO";
  EXPECT_EQ(Base::ZipName(longer), "abcdefghijklmno...ABCDEFGHIJKLMNO");
  EXPECT_EQ(Base::ZipName(longer).size(), 33u);
  // Characters, not bytes: 31 accented letters are cut between letters.
  std::string accented;
  // Each letter takes two bytes in UTF-8. Fifteen letters fill bytes 0 to 29, the dropped
  // sixteenth letter is bytes 30 and 31, and the tail starts at byte 32.
  for (int i = 0; i < 31; ++i) accented += "\xC3\xA8";
  EXPECT_EQ(Base::ZipName(accented), accented.substr(0, 30) + "..." + accented.substr(32));
}

TEST(BaseTexts, BracketAndFileNames) {
  // Two inputs give an empty result: an empty text, which gets no brackets at all, and an opening
  // sign that is not one of the three known kinds, which loses the text too.
  struct Case {
    std::string a, tipo, expected;
  } cases[] = {{"", "(", ""}, {"x", "<", ""}, {"x", "(", "(x)"}, {"x", "[", "[x]"},
               {"x", "{", "{x}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.tipo);
    EXPECT_EQ(Base::Bracket(c.a, c.tipo), c.expected);
  }
  EXPECT_EQ(Base::Bracket("x"), "(x)");

  EXPECT_EQ(Base::ExtractFileFromString("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(Base::ExtractFileFromString("b.txt"), "b.txt");
  // A path that ends in a separator has nothing after it, so the answer is empty and not the
  // folder's name.
  EXPECT_EQ(Base::ExtractFileFromString("C:\\a\\"), "");
  EXPECT_EQ(Base::ExtractFileFromString("/home/u/b.txt"), "b.txt");
  EXPECT_EQ(Base::ExtractFileFromString(""), "");
  // The last separator may stand at position 255, counted from one. With one more letter in front
  // it stands at 256 and the call raises error 6, overflow.
  EXPECT_EQ(Base::ExtractFileFromString(std::string(254, 'a') + "\\b"), "b");
  EXPECT_EQ(ErrorOf([] { Base::ExtractFileFromString(std::string(255, 'a') + "\\b"); }), 6);

  // EstraiNomeFile drops both the folder and the ending. A name without a dot, such as "abc",
  // gives an empty text and not the name itself.
  EXPECT_EQ(Base::EstraiNomeFile("C:\\a\\report.txt"), "report");
  EXPECT_EQ(Base::EstraiNomeFile("abc"), "");
  EXPECT_EQ(Base::EstraiNomeFile("a.txt"), "a");
  EXPECT_EQ(Base::EstraiNomeFile(""), "");
  EXPECT_EQ(Base::EstraiNomeFile("/data/model.tin"), "model");
}

TEST(BaseValr, ReadsTheDecimalComma) {
  // The comma is the decimal sign and spaces are skipped, so "1 000,5" gives 1000.5. In "1,234.5"
  // the comma already serves as the decimal sign, so reading stops at the point and leaves 1.234.
  // Text with no leading number gives 0, numeric variants keep their value, and True gives 0 and
  // not -1.
  struct Case {
    Variant in;
    double expected;
  } cases[] = {
      {Variant("3,5"), 3.5},     {Variant("3.5"), 3.5},      {Variant("3 , 5"), 3.5},
      {Variant("2,75"), 2.75},   {Variant("1 000,5"), 1000.5}, {Variant("1,234.5"), 1.234},
      {Variant("-.5e1"), -5.0},  {Variant("12abc"), 12.0},   {Variant("abc"), 0.0},
      {Variant(""), 0.0},        {Variant(), 0.0},           {Variant("&H1F"), 31.0},
      {Variant("&O17"), 15.0},   {Variant(2.5), 2.5},        {Variant(int16_t{7}), 7.0},
      {Variant(true), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.kind() == base::VarKind::String ? c.in.StringValue() : "non-text");
    EXPECT_EQ(Base::Valr(c.in), c.expected);
  }
  // Null is not treated like an empty variant, which reads as 0; it raises error 94.
  EXPECT_EQ(ErrorOf([] { Base::Valr(Variant::Null()); }), 94);
}

class BaseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that happen side by side out of each other's
    // folders. Anything left there by an earlier run is removed before the tree is built.
    dir_ = fs::temp_directory_path() /
           ("mdv_framework_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "hiddenonly");
    std::ofstream(dir_ / "plain.txt") << "x";
    std::ofstream(dir_ / ".hidden") << "x";
    std::ofstream(dir_ / "hiddenonly" / ".secret") << "x";
    // The brackets are ordinary characters in this file name. A matcher that took [1] as a
    // character set would look for "data1.csv" and miss the file.
    std::ofstream(dir_ / "sub" / "data[1].csv") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& rest) const { return dir_.string() + "/" + rest; }
  fs::path dir_;
};

TEST_F(BaseFiles, FileExistsSeesPlainFilesAndPatterns) {
  struct Case {
    std::string name;
    int expected;
  } cases[] = {
      {P("plain.txt"), -1},      {P("missing.txt"), 0},    {P("sub"), 0},
      {P(".hidden"), 0},         {P("*.txt"), -1},         {P("pl?in.*"), -1},
      {P("*.doc"), 0},           {P("sub/"), -1},          {P("sub\\"), -1},
      {P("empty/"), 0},          {P("hiddenonly/"), 0},    {P("sub/data[1].csv"), -1},
      {P("sub/data[?].csv"), -1}, {P("nofolder/*.txt"), 0}, {P("s*/data[1].csv"), 0},
      {"", 0},                   {std::string(5000, 'a'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base::FileExists(c.name), c.expected);
  }
}

TEST(BaseHelp, HelpFilesReachTheHostHelpService) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  // HelpLocal returns the path it builds from folder, program and language, and also keeps it as
  // the current help file. The file need not exist at this point.
  EXPECT_EQ(Base::HelpLocal("/opt/app", "Mendrova", "EN"), "/opt/app/Help/Mendrova_EN.chm");
  EXPECT_EQ(CurrentHelpFile(), "/opt/app/Help/Mendrova_EN.chm");
  Base::Showhelp(4);
  EXPECT_EQ(host.CallLog(),
            "HtmlHelp(4, \"/opt/app/Help/Mendrova_EN.chm\", 0, \"\", \"none\")\n");

  // Context 10 opens its topic; 7 is not in the file: the start page instead.
  const platform::testing::TempHelpFile file("HelpFilesReachTheHostHelpService");
  const std::string folder = file.path().substr(0, file.path().rfind('/'));
  // This call comes first because it sets the path that CurrentHelpFile gives as the copy's
  // target. The process id takes the place of the language, so parallel runs write different
  // files.
  Base::HelpLocal(folder, "Guide", std::to_string(::getpid()));
  std::filesystem::create_directories(folder + "/Help");
  std::filesystem::copy_file(file.path(), CurrentHelpFile(),
                             std::filesystem::copy_options::overwrite_existing);
  host.ClearCalls();
  Base::HTMLHelpContextual(9, 10);
  Base::HTMLHelpContextual(9, 7);
  // Two requests lead to three host calls, since the number without a topic is followed by a
  // second call for the start page. The 9 passed as the first argument does not reach the host,
  // which logs 0.
  const auto calls = host.calls("HtmlHelp");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"0", CurrentHelpFile(), "15", "10",
                                                     "contents /contours.htm"}));
  EXPECT_EQ(calls[1].args[4], "none");
  EXPECT_EQ(calls[2].args, (std::vector<std::string>{"0", CurrentHelpFile(), "0", "",
                                                     "contents /index.htm"}));
  std::filesystem::remove(CurrentHelpFile());
}

TEST(BaseHelp, WebHelpPagesAndTopics) {
  testing::LoopbackServer server;
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  // The address is lower-cased whole; the server answers every path with 200 but
  // "/404", so this site answers.
  const std::string site = server.Url("/Help/");
  EXPECT_EQ(Base::WebHelp(site, "Prog", "EN"), server.Url("/help/prog/en/index.html"));
  const std::string h = CurrentHelpFile();
  host.ClearCalls();
  // A topic number or a topic name becomes "?12.htm" or "?Intro.htm" after the page address, and
  // with neither the page opens as it is. The name keeps its capital letter, unlike the address.
  Base::HTMLHelpContextual(0, 12);
  Base::HTMLHelpContextual(0, 0, "Intro");
  Base::HTMLHelpContextual(0, 0);
  ASSERT_EQ(host.calls("ShowHelp").size(), 3u);
  EXPECT_EQ(host.calls("ShowHelp")[0].args[0], h + "?12.htm");
  EXPECT_EQ(host.calls("ShowHelp")[1].args[0], h + "?Intro.htm");
  EXPECT_EQ(host.calls("ShowHelp")[2].args[0], h);

  // An unreachable site leaves no help file; Showhelp then passes the empty name.
  EXPECT_EQ(Base::WebHelp(server.Url("/"), "404", "x"), "");
  EXPECT_EQ(CurrentHelpFile(), "");
  host.ClearCalls();
  Base::Showhelp(0);
  Base::HTMLHelpContextual(0, 3);  // no known ending: nothing
  EXPECT_EQ(host.CallLog(), "ShowHelp(\"\", \"\")\n");
}

TEST(BaseConnection, OnlySuccessAndRedirectCountAsReachable) {
  testing::LoopbackServer server;
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {{"/200", true}, {"/204", true}, {"/301", true}, {"/404", false},
               {"/500", false}, {"/403", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Base::TestConnection(server.Url(c.path)), c.expected);
  }
  // Text that is no web address gives false and raises nothing, so callers need no error handling
  // for it.
  EXPECT_FALSE(Base::TestConnection("not an address"));
  EXPECT_FALSE(Base::TestConnection("file:///etc/passwd"));
  EXPECT_FALSE(Base::TestConnection(""));
}

// A synchronous request would leave the 5-second loop bounding
// nothing: a server that accepts and stays mute held the caller.
TEST(BaseConnection, MuteServerTimesOutWithinSeconds) {
  testing::LoopbackServer server;
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Base::TestConnection(server.Url("/silent")));
  // Twenty seconds leaves ample room above the five-second wait for a slow machine, yet still
  // catches a call that hangs. The steady clock is not moved by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The wait has to keep pumping messages, so that the program goes on reacting while the server
  // is silent.
  EXPECT_FALSE(host.calls("PumpMessages").empty());
}

// Stands in for the real desktop: it finds only the programs listed in installed, starts nothing,
// and keeps what it was asked to do for the test to compare.
class RecordingDesktop : public Desktop {
 public:
  std::string FindProgram(const std::string& program) override {
    for (const auto& p : installed) {
      if (p == program) return "/usr/bin/" + p;
    }
    return {};
  }
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override {
    // Path and arguments go into one flat list, so an address split into several arguments would
    // show up as extra entries.
    started.push_back(path);
    for (const auto& a : args) started.push_back(a);
    return true;
  }
  std::int32_t SetWindowPos(std::int32_t hwnd, std::int32_t after, std::int32_t flags) override {
    placed.push_back({hwnd, after, flags});
    // A value other than 0 and 1 lets a test see that the desktop's own result was passed back.
    return 5;
  }
  std::vector<std::string> installed;
  std::vector<std::string> started;
  std::vector<WindowPosRequest> placed;
};

class BaseBrowser : public ::testing::Test {
 protected:
  BaseBrowser() : host_scope_(host), settings_scope_(settings) { SetDesktop(&desktop); }
  // The destructor body runs before the members are destroyed, so the global pointer is cleared
  // while desktop still exists. The scopes are declared after host and settings and therefore end
  // before them.
  ~BaseBrowser() override { SetDesktop(nullptr); }
  platform::ScriptedHost host;
  platform::MemorySettingsStore settings;
  RecordingDesktop desktop;

 private:
  platform::ScopedHost host_scope_;
  platform::ScopedSettings settings_scope_;
};

TEST_F(BaseBrowser, StartsTheNamedBrowserWithTheAddressAsOneArgument) {
  desktop.installed = {"chromium"};
  // The saved browser is offered as the proposed answer, and the typed answer replaces it exactly
  // as typed. "Chrome" is satisfied here by an installed program called chromium.
  settings.Save(kFrameworkTitle, "Settings", "BROWSER DEFAULT", "firefox");
  host.QueueInputBox("Chrome");
  const std::string url = "https://example.org/a b;$(rm -rf x)";
  Base::OpenBrowser(url);
  EXPECT_EQ(host.calls("InputBox").at(0).args.at(2), "firefox");  // proposed answer
  EXPECT_EQ(desktop.started, (std::vector<std::string>{"/usr/bin/chromium", url}));
  EXPECT_EQ(settings.Get(kFrameworkTitle, "Settings", "BROWSER DEFAULT", ""), "Chrome");
}

// The "EDGE" row ran "cmd.exe /c start microsoft-edge:" with the address appended,
// so an address could carry shell commands.
TEST_F(BaseBrowser, EdgeRunsNoShell) {
  desktop.installed = {"microsoft-edge"};
  host.QueueInputBox("edge");
  Base::OpenBrowser("http://x.org/&calc");
  EXPECT_EQ(desktop.started, (std::vector<std::string>{"/usr/bin/microsoft-edge", "http://x.org/&calc"}));
}

// No program is installed in this test. Lynx is not a known choice and gets the general message,
// Opera and IE are known but not found and are named, and the empty answer ends quietly. Four
// questions therefore give three message boxes.
TEST_F(BaseBrowser, UnknownMissingAndCancelledBrowsers) {
  host.QueueInputBox("Lynx");
  host.QueueInputBox("Opera");
  host.QueueInputBox("IE");
  host.QueueInputBox("");
  for (int i = 0; i < 4; ++i) Base::OpenBrowser("http://x.org");
  EXPECT_TRUE(desktop.started.empty());
  const auto boxes = host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].args[0], "Choose the browser");
  EXPECT_EQ(boxes[1].args[0], "Opera not found");
  EXPECT_EQ(boxes[2].args[0], "IE not found");
  // The cancelled answer leaves the last typed one remembered.
  EXPECT_EQ(settings.Get(kFrameworkTitle, "Settings", "BROWSER DEFAULT", ""), "IE");
  // Only web addresses are opened; nothing is asked for another.
  EXPECT_EQ(ErrorOf([] { Base::OpenBrowser("file:///etc/passwd"); }), 5);
  EXPECT_EQ(host.calls("InputBox").size(), 4u);
}

TEST_F(BaseBrowser, TopMostWindowGoesToTheDesktop) {
  // The value -1 asks the desktop for position -1 and hands back its result, here 5. Other values
  // ask for -2 and return 0.
  EXPECT_EQ(Base::SetTopMostWindow(42, -1), 5);
  EXPECT_EQ(Base::SetTopMostWindow(42, 0), 0);  // 0 even when the window changed
  EXPECT_EQ(Base::SetTopMostWindow(42, 1), 0);  // only -1 is True
  ASSERT_EQ(desktop.placed.size(), 3u);
  EXPECT_EQ(desktop.placed[0].insert_after, -1);
  EXPECT_EQ(desktop.placed[0].flags, 3);
  EXPECT_EQ(desktop.placed[1].insert_after, -2);
  EXPECT_EQ(desktop.placed[2].insert_after, -2);
}

TEST(BaseLateBound, MembersInInterfaceOrder) {
  auto object = std::make_shared<Base>();
  const char* names[] = {"ZipName",        "Bracket",   "ExtractFileFromString", "FileExists",
                         "Valr",           "EstraiNomeFile", "WebHelp",        "Showhelp",
                         "HelpLocal",      "TestConnection", "HTMLHelpContextual", "OpenBrowser",
                         "SetTopMostWindow"};
  // Late-bound callers may hold these numbers, so a member's position in the list is part of the
  // interface: inserting or moving one shifts the numbers after it.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(object->GetMemberId(names[i]), i) << names[i];
  std::vector<Variant> args{Variant("x")};
  // Names are matched without regard to case, and the omitted second argument falls back to round
  // brackets.
  EXPECT_EQ(base::CallByName(*object, "bracket", base::InvokeKind::Method, args).ToString(), "(x)");
  args = {Variant("1,5")};
  const Variant v = base::CallByName(*object, "VALR", base::InvokeKind::Method, args);
  EXPECT_EQ(v.kind(), base::VarKind::Double);
  EXPECT_EQ(v.ToDouble(), 1.5);
  // True has to arrive as -1. If it arrived as 1, the method would take its other branch and
  // return 0, not the 1 expected below.
  args = {Variant(int32_t{7}), Variant(true)};
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  EXPECT_EQ(base::CallByName(*object, "SetTopMostWindow", base::InvokeKind::Method, args).ToLong(), 1);
}

}  // namespace
}  // namespace mdv::framework
