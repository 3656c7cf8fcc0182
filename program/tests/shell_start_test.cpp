/*
 * Runs the program's start and its main window without a screen, on a host that records calls and
 * answers windows from scripts. The fixture installs that host, a settings store in memory and the
 * shipped tables; a test then runs Main, acts through the bars, panes or command box, and reads
 * the host's call log, the settings or the drawing window's log. Host, settings, string table,
 * main window and start state are process-wide, so they are reset after each fixture test. Window
 * scripts and message-box answers must be queued before the act that needs them, and deferred work
 * shows only after PumpMessages or AdvanceClock. Tests outside the fixture cover single controls,
 * the style file and a save under a file-size limit in a child process.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "mdv_test_paths.h"
#include "platform/command_bars.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/app/command_bars_setup.h"
#include "program/app/main_form.h"
#include "program/app/start.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/frame.h"
#include "program/services/graf.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"

namespace {

namespace fs = std::filesystem;
using mdv::platform::CommandBarControls;
using mdv::platform::CommandBars;
using mdv::platform::CommandControl;
using mdv::program::MainForm;

// The program's start on a scripted host, with the shipped tables and a private
// settings store; ends with every window of the run gone.
class ShellTest : public ::testing::Test {
 protected:
  // Host and settings are installed as plain pointers to the fixture's members, so TearDown has to
  // take them out again before the members are destroyed.
  void SetUp() override {
    mdv::platform::SetHost(&host_);
    mdv::platform::SetSettings(&settings_);
    mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  }
  // The order matters: the windows and the start state go first, while the host and the settings
  // are still installed, and the pointers are cleared last.
  void TearDown() override {
    mdv::program::ResetMainForm();
    mdv::program::ResetStart();
    mdv::program::StringTable.clear();
    mdv::program::SetInstallFolder("");
    mdv::platform::SetSettings(nullptr);
    mdv::platform::SetHost(nullptr);
  }
  // Main with the language window answered by choosing `code`.
  bool StartChoosing(const std::string& code) {
    // Queued before Main, because the script runs when the window is shown, inside that call. The
    // code is captured by copy, so the script does not depend on the caller's string.
    host_.QueueFormScript("FRM_Language", [code](mdv::platform::Form& form) {
      auto& language = static_cast<mdv::program::FRM_Language&>(form);
      language.cboLanguage.UserSelect(language.cboLanguage.FindItem(code));
      language.cmdOk.UserClick();
    });
    return mdv::program::Main();
  }
  // Valid only after a start that made a PlaceholderGraf, or a class derived from it: the cast
  // result is dereferenced unchecked. Tests that install a GrafWindow do their own cast.
  mdv::program::PlaceholderGraf& Graf() {
    return *dynamic_cast<mdv::program::PlaceholderGraf*>(mdv::program::CurrentGraf());
  }
  // Counts the entries "Execute <id>" in the drawing window's log since the last ClearCalls, so a
  // command that ran twice gives 2.
  int Executed(int id) const {
    const auto& calls =
        dynamic_cast<mdv::program::PlaceholderGraf*>(mdv::program::CurrentGraf())->Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "Execute " + std::to_string(id)));
  }

  mdv::platform::ScriptedHost host_;
  mdv::platform::MemorySettingsStore settings_;
};

// Every control of a list, popups' menus included.
void Walk(CommandBarControls& controls, const std::function<void(CommandControl&)>& visit) {
  for (const auto& c : controls.All()) {
    // The popup itself is visited before its menu, so callers see both.
    visit(*c);
    if (c->Type() == mdv::platform::CommandType::kPopup) Walk(c->Controls(), visit);
  }
}

// Collects every copy of a command from the system button, the tabs, the ribbon's own controls and
// the quick-access bar; context menus are not searched. The pointers refer to controls owned by
// the bars and are good only as long as those stay in place.
std::vector<CommandControl*> ControlsWithId(CommandBars& bars, int id) {
  std::vector<CommandControl*> found;
  auto visit = [&](CommandControl& c) {
    if (c.Id() == id) found.push_back(&c);
  };
  Walk(bars.SystemButton().Controls(), visit);
  for (const auto& tab : bars.Tabs())
    for (const auto& group : tab->Groups()) Walk(group->controls, visit);
  Walk(bars.RibbonControls(), visit);
  Walk(bars.QuickAccess(), visit);
  return found;
}

TEST_F(ShellTest, FirstStartAsksTheLanguageThenShowsTheMainWindow) {
  ASSERT_TRUE(StartChoosing("EN"));
  // The settings store starts empty, so no language is known and the language window has to be the
  // first one shown.
  EXPECT_EQ(host_.calls("ShowForm").front().args[0], "FRM_Language");
  EXPECT_EQ(settings_.Get("Quorvex Mendrova", "Settings", "language", ""), "EN");
  EXPECT_NE(settings_.Get("Quorvex Mendrova", "Settings", "Path", ""), "");
  EXPECT_EQ(mdv::program::LanguageCode, "EN");
  EXPECT_FALSE(mdv::program::SplashBusy);
  EXPECT_FALSE(mdv::program::Splash().Visible());
  // The splash closed at its fifth tick, the main window already up since the first.
  EXPECT_EQ(mdv::program::Splash().Elapsed(), 2500);
  ASSERT_TRUE(mdv::program::MainFormExists());
  EXPECT_TRUE(MainForm().Loaded());
  EXPECT_TRUE(MainForm().Visible());
  EXPECT_TRUE(MainForm().Maximized);
  EXPECT_EQ(MainForm().Caption(), "Mendrova");
  // The drawing window comes up together with the main window, without a command being given.
  ASSERT_NE(mdv::program::CurrentGraf(), nullptr);
  EXPECT_TRUE(mdv::program::CurrentGraf()->Visible());
  // English captions, the layer list filled, the recent entry empty.
  EXPECT_EQ(MainForm().CommandBars1.FindControl(1010)->Caption(), "New");
  EXPECT_EQ(MainForm().Held.LayerCombo->ListCount(), 14);
  EXPECT_EQ(MainForm().Held.LayerCombo->ListIndex(), 1);
  EXPECT_EQ(MainForm().Held.RecentFileControl->Caption(), "empty");
  EXPECT_FALSE(MainForm().Held.RecentFileControl->Enabled());
  EXPECT_FALSE(MainForm().Held.UpdateCheckButton->Enabled());
  EXPECT_EQ(MainForm().CommandBars1.FindPane(10850)->Text(), "EN");
  // Status records, and the symbol names: 89 and the empty piece after the last "|".
  ASSERT_EQ(MainForm().StatusRecords.size(), 3u);
  // StatusRecords counts from 0 while Status() counts from 1, so this is the record that Status(2,
  // ...) writes.
  EXPECT_EQ(MainForm().StatusRecords[1].Header, "Status");
  ASSERT_EQ(MainForm().SymbolNames.size(), 90u);
  EXPECT_EQ(MainForm().SymbolNames[0], "Albero 1");
  EXPECT_EQ(MainForm().SymbolNames[88], "Stemma Repubblica Italiana");
  EXPECT_EQ(MainForm().SymbolNames[89], "");
  EXPECT_NE(mdv::program::SymbolLibrary, nullptr);
}

// The toolkit hears the language once the table is loaded and before the splash, so
// its own buttons speak the program's language from the first window on.
TEST_F(ShellTest, LanguageReachesTheToolkitBeforeAnyWindowShows) {
  // These are static because the hook below captures nothing and still has to reach them. Statics
  // survive the test, so the list is emptied first in case the test is repeated in the same
  // process.
  static std::vector<std::string> heard;
  static std::size_t table_size = 0, forms_shown = 0;
  static mdv::platform::ScriptedHost* host = nullptr;
  heard.clear();
  host = &host_;
  mdv::program::SetLanguageHook([](const std::string& code) {
    heard.push_back(code);
    // The sizes are taken at the moment of the call; afterwards they could no longer tell what
    // came first.
    table_size = mdv::program::StringTable.size();
    forms_shown = host->calls("ShowForm").size();
  });
  ASSERT_TRUE(StartChoosing("IT"));
  // Comparing the whole list also proves that the hook ran exactly once.
  ASSERT_EQ(heard, std::vector<std::string>{mdv::program::LanguageCode});
  EXPECT_TRUE(heard[0] == "it" || heard[0] == "IT") << heard[0];
  // A filled table at the time of the call shows that it was loaded before the toolkit was told.
  EXPECT_GT(table_size, 800u);
  EXPECT_EQ(forms_shown, 1u);  // the language window only
}

// Status(n, text, highlight) stores into record n - 1. Text for 1 appears in pane 15 and text for
// 2 in the command box, while record 3 holds the extents that return to the box when a message
// ends.
TEST_F(ShellTest, StatusTextsAndStripTips) {
  ASSERT_TRUE(StartChoosing("IT"));
  auto& form = MainForm();
  form.Status(2, "Triangolazione", true);
  EXPECT_EQ(form.TXTINFO.Text(), "Triangolazione");  // the command box, not a pane
  EXPECT_TRUE(form.StatusRecords[1].Highlight);
  form.Status(1, "X 1 Y 2", false);
  EXPECT_EQ(form.CommandBars1.FindPane(15)->Text(), "X 1 Y 2");
  EXPECT_EQ(form.StatusRecords[0].Text, "X 1 Y 2");
  form.Status(9, "fuori", false);  // no record 9: the text still reaches the box
  EXPECT_EQ(form.TXTINFO.Text(), "fuori");
  // A message that ends shows the extents and counts again, and only an ended one does.
  form.Status(3, "Xo 0 Yo 0  7 punti 6 tri", false);
  form.Status(2, "Costruzione della vista 3D...", false);
  EXPECT_EQ(form.TXTINFO.Text(), "Costruzione della vista 3D...");
  // An empty text for record 2 ends the message, and the box falls back to what record 3 holds.
  form.Status(2, "", false);
  EXPECT_EQ(form.TXTINFO.Text(), "Xo 0 Yo 0  7 punti 6 tri");
  // With record 3 emptied as well there is nothing to fall back to, so the next ended message
  // leaves the box blank.
  form.Status(3, "", false);
  form.Status(2, "", false);
  EXPECT_EQ(form.TXTINFO.Text(), "");
  const struct {
    int x;
    const char* tip;
  } tips[] = {{0, ""},
              {100, " Coordinata alla posizione del mouse "},
              {250, ""},
              {400, " Indicatore di stato delle operazioni "},
              {900, " Estensioni: (Xo,Yo,Zo = Origine) e dimensioni "}};
  // The strip is taken as 1000 wide and the tip depends on the place alone: 100, 400 and 900 fall
  // on its three fields, 0 and 250 on none.
  for (const auto& t : tips) EXPECT_EQ(form.StripToolTip(t.x, 1000), t.tip) << t.x;
  EXPECT_EQ(form.ProgressLeft(), 470);
  // Panes after the first are grey; the caps-lock pane stays empty.
  EXPECT_EQ(form.CommandBars1.FindPane(15)->TextColor(), -1);
  EXPECT_EQ(form.CommandBars1.FindPane(13)->TextColor(), 0x808080);
  EXPECT_EQ(form.CommandBars1.FindPane(59137)->Text(), "");
}

// The English program showed the strip's raw Italian headers ("161 Estensioni") and tips.
TEST_F(ShellTest, TheStripSpeaksEnglishInTheEnglishProgram) {
  ASSERT_TRUE(StartChoosing("EN"));
  auto& form = MainForm();
  ASSERT_EQ(form.StatusRecords.size(), 3u);
  const char* headers[] = {"Coord.", "Status", "Extents"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(form.StatusRecords[i].Header, headers[i]);
  EXPECT_EQ(form.StripToolTip(100, 1000), " Pointer coordinates ");
  EXPECT_EQ(form.StripToolTip(400, 1000), " Operation status ");
  // The raw Italian header must not show through in the English tip.
  EXPECT_EQ(form.StripToolTip(900, 1000).find("Estensioni"), std::string::npos);
}

// Each way in reaches the drawing window with its command number.
TEST_F(ShellTest, CommandsReachGrafWithTheirIds) {
  ASSERT_TRUE(StartChoosing("IT"));
  CommandBars& bars = MainForm().CommandBars1;
  struct Case {
    const char* name;
    std::function<void()> act;
    int id;
    int times;
  };
  // Each row is one way of giving a command, the number it must arrive with and how often. The
  // twin rows press every copy found on the bars, so two runs prove both that there are two copies
  // and that each one works. For UserKey, 2 stands for Ctrl and 4 for Alt.
  const Case cases[] = {
      {"quick-access and View twins of 3045",
       [&] { for (CommandControl* c : ControlsWithId(bars, 3045)) c->Execute(); }, 3045, 2},
      {"6590 on Model and Tools",
       [&] { for (CommandControl* c : ControlsWithId(bars, 6590)) c->Execute(); }, 6590, 2},
      {"Ctrl+N", [&] { bars.UserKey(2, 'N'); }, 1010, 1},
      {"Ctrl+S starts a section", [&] { bars.UserKey(2, 'S'); }, 5660, 1},
      {"Alt+A", [&] { bars.UserKey(4, 'A'); }, 3045, 1},
      {"command box n",
       [&] {
         MainForm().TXTINFO.Text("n");
         // 13 is the carriage return, the character the Enter key sends.
         int enter = 13;
         MainForm().TXTINFO.UserKeyPress(enter);
       },
       1010, 1},
      {"grid-snap pane", [&] { bars.UserPaneClick(*bars.FindPane(2520)); }, 7870, 1},
      {"ortho pane", [&] { bars.UserPaneClick(*bars.FindPane(2510)); }, 7870, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied per row, since several rows share the numbers 1010, 3045 and 7870.
    Graf().ClearCalls();
    c.act();
    host_.PumpMessages();  // keys sent from the command box act after the event
    EXPECT_EQ(Executed(c.id), c.times);
  }
  Graf().ClearCalls();
  // The language pane arrives as a named action and not as a numbered command; comparing the whole
  // log shows that nothing else was sent.
  bars.UserPaneClick(*bars.FindPane(10850));
  EXPECT_EQ(Graf().Calls(), std::vector<std::string>{"DoAction ID_Language"});
}

// A drawing window whose command pumps messages, as long commands do.
class PumpingGraf : public mdv::program::PlaceholderGraf {
 public:
  // The base class logs the command first, so Executed still works. For 5550 a Ctrl+N is then
  // queued and pumped before this method returns, which makes the key arrive while the command is
  // still running.
  void Doaction_Execute(CommandControl& control) override {
    PlaceholderGraf::Doaction_Execute(control);
    // Other commands stop here; only 5550 pumps.
    if (control.Id() != 5550) return;
    mdv::platform::Host().Defer([] { MainForm().CommandBars1.UserKey(2, 'N'); });
    mdv::platform::Host().PumpMessages();
  }
};

TEST_F(ShellTest, CommandArrivingWhileOneRunsIsRefused) {
  // The factory has to be in place before the start, because Main creates the drawing window. It
  // is taken out again straight afterwards so that later tests get the default one.
  mdv::program::SetGrafFactory([]() -> std::unique_ptr<mdv::program::Graf> {
    return std::make_unique<PumpingGraf>();
  });
  ASSERT_TRUE(StartChoosing("IT"));
  mdv::program::SetGrafFactory(nullptr);
  Graf().ClearCalls();
  MainForm().CommandBars1.FindControl(5550)->Execute();
  EXPECT_EQ(Executed(5550), 1);
  EXPECT_EQ(Executed(1010), 0);  // Ctrl+N came while triangulating
  // The same key after the command has ended is accepted. The count is 1 and not 2, so the refused
  // key was dropped and not kept for later.
  MainForm().CommandBars1.UserKey(2, 'N');
  EXPECT_EQ(Executed(1010), 1);
}

TEST_F(ShellTest, SentKeysActAfterTheCurrentEvent) {
  ASSERT_TRUE(StartChoosing("IT"));
  Graf().ClearCalls();
  // The key is only queued here: the count stays 0 until the messages are pumped, which lets the
  // command box finish its own event first.
  EXPECT_EQ(MainForm().RunCommandBoxText("n"), "");
  EXPECT_EQ(Executed(1010), 0);
  host_.PumpMessages();
  EXPECT_EQ(Executed(1010), 1);
}

// The drawing window reaches the main window only through its frame: status texts,
// the window's caption, the language window and the quit all arrive; with the main
// window gone, there is no frame to reach.
TEST_F(ShellTest, TheDrawingWindowReachesTheMainWindowThroughItsFrame) {
  // This test needs the real drawing window, since the placeholder only logs its calls.
  mdv::program::SetGrafFactory([]() -> std::unique_ptr<mdv::program::Graf> {
    return std::make_unique<mdv::drawing_window::GrafWindow>();
  });
  ASSERT_TRUE(StartChoosing("EN"));
  mdv::program::SetGrafFactory(nullptr);
  ASSERT_EQ(mdv::program::CurrentFrame(), &MainForm());
  auto* graf = dynamic_cast<mdv::drawing_window::GrafWindow*>(mdv::program::CurrentGraf());
  ASSERT_NE(graf, nullptr);

  // The third argument is the highlight, which has to travel along with the text into record 0.
  graf->OnStatus(1, "coordinate", true);
  EXPECT_EQ(MainForm().StatusRecords[0].Text, "coordinate");
  EXPECT_TRUE(MainForm().StatusRecords[0].Highlight);
  EXPECT_EQ(MainForm().CommandBars1.FindPane(15)->Text(), "coordinate");
  graf->OnStatus(2, "stato", false);
  EXPECT_EQ(MainForm().TXTINFO.Text(), "stato");
  // The caption is put together from the document's application title and project title with a
  // blank between them.
  graf->doc().OnCaption();
  EXPECT_EQ(MainForm().Caption(), graf->doc().AppTitle + " " + graf->doc().ProjectTitle);

  // TearDown resets the main window once more, so the reset must also work when there is none.
  mdv::program::ResetMainForm();
  EXPECT_EQ(mdv::program::CurrentFrame(), nullptr);
}

// Choosing a language in the language window ended the program without a word, and
// closing the window ended it too. The window says the program closes to apply the
// language; Cancel (or its close box) keeps it running, and unsaved changes are asked
// about as on Exit. The language is stored only when the program closes.
TEST_F(ShellTest, TheLanguageWindowSaysTheProgramClosesAndCancelKeepsItRunning) {
  struct Case {
    const char* name;
    const char* chosen;  // nullptr: Cancel; "close": the close box
    bool changed;        // unsaved changes, answered `answer`
    int answer;
    bool closes;
  };
  // The last two rows differ only in the answer to the save question: Cancel keeps the program and
  // its language, No lets it close and stores the new one.
  const Case cases[] = {
      {"cancel", nullptr, false, 0, false},
      {"close box", "close", false, 0, false},
      {"same language", "EN", false, 0, false},
      {"IT", "IT", false, 0, true},
      {"IT, save question cancelled", "IT", true, mdv::platform::kMbResCancel, false},
      {"IT, changes not saved", "IT", true, mdv::platform::kMbResNo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that the start in each row asks for the language again and begins from EN.
    settings_.Save("Quorvex Mendrova", "Settings", "language", "");
    mdv::program::SetGrafFactory([]() -> std::unique_ptr<mdv::program::Graf> {
      return std::make_unique<mdv::drawing_window::GrafWindow>();
    });
    ASSERT_TRUE(StartChoosing("EN"));
    mdv::program::SetGrafFactory(nullptr);
    auto* graf = dynamic_cast<mdv::drawing_window::GrafWindow*>(mdv::program::CurrentGraf());
    ASSERT_NE(graf, nullptr);
    // Set after the start, directly on the document, so that the question about unsaved changes
    // comes up without any drawing.
    graf->doc().ProjectChanged = c.changed;
    // From here on the log belongs to the second language window, so the MessageBox count below is
    // this row's alone.
    host_.ClearCalls();
    std::string note, cancel;
    // The script may capture by reference because it runs inside the pane click below, while note,
    // cancel and c still exist.
    host_.QueueFormScript("FRM_Language", [&](mdv::platform::Form& form) {
      auto& language = static_cast<mdv::program::FRM_Language&>(form);
      // The text is kept only if the label can be seen, so a hidden note fails the comparison just
      // as a wrong one does.
      note = language.lblRestart.Visible() ? language.lblRestart.Caption() : "";
      cancel = language.cmdCancel.Visible() ? language.cmdCancel.Caption() : "";
      if (c.chosen == nullptr) {
        language.cmdCancel.UserClick();
      } else if (std::string(c.chosen) == "close") {
        // Unloading the form stands in for its close box, with neither button clicked.
        form.Unload();
      } else {
        language.cboLanguage.UserSelect(language.cboLanguage.FindItem(c.chosen));
        language.cmdOk.UserClick();
      }
    });
    // The answer must be waiting before the pane is clicked, since the question comes up inside
    // that click.
    if (c.changed) host_.QueueMessageBox(c.answer);
    MainForm().CommandBars1.UserPaneClick(*MainForm().CommandBars1.FindPane(10850));
    EXPECT_EQ(host_.calls("ShowForm").back().args[0], "FRM_Language");
    EXPECT_EQ(note, "To apply the language the program closes: it speaks the new language when started again.");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_EQ(host_.calls("MessageBox").size(), c.changed ? 1u : 0u);
    // Pumped before the checks, so that a close put off until after the click has taken place.
    host_.PumpMessages();
    EXPECT_EQ(MainForm().Loaded(), !c.closes);
    // When the window is cancelled, or the language stays the same, the EN stored at the start is
    // left alone.
    EXPECT_EQ(settings_.Get("Quorvex Mendrova", "Settings", "language", ""), c.closes ? "IT" : "EN");
    EXPECT_EQ(mdv::program::LanguageCode, "EN");  // the running program's, until it starts again
    // The next row runs Main again in the same process, so the windows and the start state are
    // cleared as TearDown would do.
    mdv::program::ResetMainForm();
    mdv::program::ResetStart();
  }
}

TEST_F(ShellTest, CommandBoxWords) {
  ASSERT_TRUE(StartChoosing("IT"));
  settings_.Save("Quorvex Mendrova", "Settings", "language", "IT");
  struct Case {
    const char* text;
    const char* url;  // what OpenUrl got, "" for nothing
    int help;         // ShowHelp calls
    int ctrl_n;       // runs of 1010
  };
  // Web addresses may stand in angle brackets and are passed on in capitals after the scheme,
  // which is added if absent. A blank, an accented letter or a quotation mark in the address opens
  // nothing. Line ends, blanks and angle brackets around "n" are dropped, leaving the one key that
  // runs 1010; unknown words do nothing at all.
  const Case cases[] = {
      {"<www.example.com>", "http://WWW.EXAMPLE.COM", 0, 0},
      {"http://www.example.com/a/b?x=1", "http://WWW.EXAMPLE.COM/A/B?X=1", 0, 0},
      {"www.exa mple.com", "", 0, 0},
      {"www.\xC3\xA0.com", "", 0, 0},
      {"www.example.com/\"x", "", 0, 0},
      {"rss", "https://www.mendrova.example/latest-versions-feed/?language=it_IT", 0, 0},
      {"?", "", 1, 0},
      {"dove?", "", 1, 0},
      {"aiuto", "", 1, 0},
      {"F1", "", 1, 0},
      {"notepad", "", 0, 0},
      {"paint", "", 0, 0},
      {"n\r\n", "", 0, 1},
      {"  >n<  ", "", 0, 1},
      {"\xC3\xA0", "", 0, 0},
      {"", "", 0, 0},
      {"qualcosa", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_.ClearCalls();
    Graf().ClearCalls();
    MainForm().RunCommandBoxText(c.text);
    // The "n" rows act only here; without the pump their count would stay 0.
    host_.PumpMessages();
    const auto urls = host_.calls("OpenUrl");
    // An empty url in the row means that no page may be opened, which is a check of its own and
    // not a row to skip.
    if (*c.url == '\0') {
      EXPECT_TRUE(urls.empty());
    } else {
      ASSERT_EQ(urls.size(), 1u);
      EXPECT_EQ(urls[0].args[0], c.url);
    }
    EXPECT_EQ(static_cast<int>(host_.calls("ShowHelp").size()), c.help);
    EXPECT_EQ(Executed(1010), c.ctrl_n);
  }
}

TEST_F(ShellTest, RssInEnglishAndSplashAndEnd) {
  ASSERT_TRUE(StartChoosing("EN"));
  host_.ClearCalls();
  // Typed in capitals here and in small letters in the Italian test: the word is recognised either
  // way, and the page's language follows the program's.
  MainForm().RunCommandBoxText("RSS");
  ASSERT_EQ(host_.calls("OpenUrl").size(), 1u);
  EXPECT_EQ(host_.calls("OpenUrl")[0].args[0],
            "https://www.mendrova.example/latest-versions-feed/?language=en_US");
  // The splash again, still: it stays until clicked.
  MainForm().RunCommandBoxText("splash");
  EXPECT_TRUE(mdv::program::Splash().Visible());
  // Ten seconds is four times the 2500 ms after which the start's splash closes, so this one is
  // not run by the timer.
  host_.AdvanceClock(10000);
  EXPECT_TRUE(mdv::program::Splash().Visible());
  mdv::program::Splash().lblTitle.UserClick();
  EXPECT_FALSE(mdv::program::Splash().Visible());
  // END closes the main window (the drawing window goes first).
  MainForm().RunCommandBoxText("end");
  EXPECT_FALSE(MainForm().Loaded());
  // The drawing window object is still there after the end, only unloaded, so the pointer can be
  // followed.
  EXPECT_FALSE(mdv::program::CurrentGraf()->Loaded());
}

TEST_F(ShellTest, StoredLanguageSkipsTheWindowAndAFiveCharacterCodeAsks) {
  // A stored two-letter code is accepted in small letters too.
  settings_.Save("Quorvex Mendrova", "Settings", "language", "it");
  // A stored recent project of 39 characters: 15 + "..." + 15, and the entry enabled.
  settings_.Save("Quorvex Mendrova", "Settings", "Recent", "/home/anna/rilievi/2026/strada_nord.mdv");
  ASSERT_TRUE(mdv::program::Main());
  // The log may be empty or hold other windows; what counts is that the first one is not the
  // language window.
  EXPECT_TRUE(host_.calls("ShowForm").empty() ||
              host_.calls("ShowForm").front().args[0] != "FRM_Language");
  EXPECT_EQ(MainForm().CommandBars1.FindPane(10850)->Text(), "it");  // as stored
  EXPECT_EQ(MainForm().CommandBars1.FindControl(1010)->Caption(), "Nuovo");
  EXPECT_EQ(MainForm().Held.RecentFileControl->Caption(), "/home/anna/rili...strada_nord.mdv");
  EXPECT_TRUE(MainForm().Held.RecentFileControl->Enabled());
  // Called by hand to get a second program start within one test. The settings store is a member
  // and keeps its contents across the two calls, so the language is overwritten below.
  TearDown();
  SetUp();
  host_.ClearCalls();
  // Five characters are not a language code, so the stored value is ignored and the window comes
  // up as on a first start.
  settings_.Save("Quorvex Mendrova", "Settings", "language", "ITALY");
  // Closed without a choice: the window's initial "it" is stored.
  host_.QueueFormScript("FRM_Language", [](mdv::platform::Form& form) { form.Unload(); });
  ASSERT_TRUE(mdv::program::Main());
  EXPECT_EQ(host_.calls("ShowForm").front().args[0], "FRM_Language");
  EXPECT_EQ(settings_.Get("Quorvex Mendrova", "Settings", "language", ""), "it");
}

TEST_F(ShellTest, NoLanguageFileEndsTheProgramBeforeAnyWindow) {
  // The process number in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path empty = fs::temp_directory_path() / ("mdv-nolang-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  mdv::program::SetInstallFolder(empty.string());
  // With a language stored the start has no need to ask, so the missing language file is the first
  // thing that can stop it.
  settings_.Save("Quorvex Mendrova", "Settings", "language", "EN");
  // Main reports the failure by returning false, after a single message and before the splash.
  EXPECT_FALSE(mdv::program::Main());
  ASSERT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host_.calls("MessageBox")[0].args[0], "Language file not found.");
  EXPECT_FALSE(mdv::program::MainFormExists());
  EXPECT_TRUE(host_.calls("ShowForm").empty());
  fs::remove_all(empty);
}

TEST_F(ShellTest, LanguageWindowListsTheCodesOfTheLanguageFolder) {
  const fs::path root = fs::temp_directory_path() / ("mdv-langwin-" + std::to_string(::getpid()));
  fs::create_directories(root / "lang");
  // A code is the two letters after the underscore of a .csv name, shown in capitals. The text
  // file and the name with two blanks for a code must be left out, whereas the file with another
  // first word still counts.
  for (const char* name : {"Mendrova_EN.csv", "Mendrova_IT.csv", "readme.txt", "x_  .csv", "Other_de.csv"})
    std::ofstream(root / "lang" / name) << "1;;;x\r\n";
  mdv::program::SetInstallFolder(root.string());
  settings_.Save("Quorvex Mendrova", "Settings", "language", "en");
  mdv::program::FRM_Language window;
  window.Load();
  std::vector<std::string> codes;
  for (const auto& item : window.cboLanguage.Items()) codes.push_back(item.text);
  // DE comes last, so the list is not sorted by code.
  EXPECT_EQ(codes, (std::vector<std::string>{"EN", "IT", "DE"}));
  // The stored "en" selects EN although the case differs.
  EXPECT_EQ(window.cboLanguage.ListIndex(), 0);
  EXPECT_EQ(window.lblNote.Caption(), mdv::program::FRM_Language::LanguageNote("EN"));
  window.cboLanguage.UserSelect(1);
  EXPECT_EQ(window.lblNote.Caption(), mdv::program::FRM_Language::LanguageNote("IT"));
  // Closing the window stores the selected code even though OK was never clicked.
  window.Unload();
  EXPECT_EQ(settings_.Get("Quorvex Mendrova", "Settings", "language", ""), "IT");
  // An unreadable folder lists nothing.
  fs::remove_all(root);
  mdv::program::FRM_Language none;
  none.Load();
  EXPECT_EQ(none.cboLanguage.ListCount(), 0);
}

TEST_F(ShellTest, SplashShowsTheMainWindowAtTheFirstTickAndClosesAtTheFifth) {
  // Main is not run here. The language, the table, the product code and the busy flag are set by
  // hand, and the splash is shown directly so that the clock can be stepped tick by tick.
  mdv::program::LanguageCode = "IT";
  ASSERT_TRUE(mdv::program::LoadLanguageFile("IT", 3, "Mendrova"));
  mdv::program::ProductCode = "1001";
  mdv::program::SplashBusy = true;
  host_.ShowForm(mdv::program::Splash(), false);
  EXPECT_EQ(mdv::program::Splash().lblTitle.Caption(), "Mendrova 1");
  EXPECT_EQ(mdv::program::Splash().lblVersion.Caption(), "ID:1001 - V:1.0.3.0");
  // The notice speaks the table's language.
  EXPECT_EQ(mdv::program::Splash().lblLegal.Caption().rfind("Questo programma \xC3\xA8 protetto", 0), 0u)
      << mdv::program::Splash().lblLegal.Caption();
  // Showing the splash does not bring up the main window by itself; that takes the first tick.
  EXPECT_FALSE(mdv::program::MainFormExists());
  // Ticks come every 500 ms: this is the first, the next step of 1500 reaches the fourth at 2000,
  // and the last 500 reaches the fifth at 2500, where the splash closes.
  host_.AdvanceClock(500);
  EXPECT_TRUE(MainForm().Visible());
  host_.AdvanceClock(1500);
  EXPECT_TRUE(mdv::program::Splash().Visible());
  host_.AdvanceClock(500);
  EXPECT_FALSE(mdv::program::Splash().Visible());
  EXPECT_FALSE(mdv::program::SplashBusy);
}

// An error inside the splash's tick used to leave the rest of the tick undone; it is
// shown, the main window still comes up and the splash still closes on time.
TEST_F(ShellTest, SplashTickErrorIsShownAndTheTickGoesOn) {
  ASSERT_TRUE(mdv::program::LoadLanguageFile("IT", 3, "Mendrova"));
  mdv::program::SplashBusy = true;
  host_.ShowForm(mdv::program::Splash(), false);
  // Runs in the tick's message pump.
  host_.Defer([] { throw mdv::base::Error(5, "Guasto nel timer"); });
  // The first tick pumps the messages, so the deferred error is thrown inside it. It must end up
  // in a message box and not come out of AdvanceClock.
  host_.AdvanceClock(500);
  const auto boxes = host_.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], "Guasto nel timer");
  EXPECT_EQ(boxes[0].args[1], "0");
  EXPECT_TRUE(MainForm().Visible());
  // 500 + 2000 = 2500 ms, the usual fifth tick: the error has not delayed the closing.
  host_.AdvanceClock(2000);
  EXPECT_FALSE(mdv::program::Splash().Visible());
  EXPECT_FALSE(mdv::program::SplashBusy);
}

TEST_F(ShellTest, SplashClickedBeforeItsFirstTickStillShowsTheMainWindow) {
  ASSERT_TRUE(mdv::program::LoadLanguageFile("IT", 3, "Mendrova"));
  mdv::program::SplashBusy = true;
  host_.ShowForm(mdv::program::Splash(), false);
  // The clock has not moved, so no tick has run and the click itself has to bring up the main
  // window.
  mdv::program::Splash().picBack.UserClick();
  EXPECT_FALSE(mdv::program::SplashBusy);
  EXPECT_TRUE(mdv::program::MainFormExists());
  EXPECT_TRUE(MainForm().Visible());
}

// With an empty table only the literals remain as captions.
TEST_F(ShellTest, EmptyTableLeavesOnlyTheLiterals) {
  // LoadLanguageFile is not called in this test, so the caption lookups find nothing and whatever
  // text remains is written in the code itself.
  mdv::program::StringTable.clear();
  mdv::program::LanguageCode = "IT";
  CommandBars bars;
  mdv::program::BuildRibbon(bars);
  mdv::program::BuildContextMenus(bars);
  // A multiset, so that a literal appearing twice would fail the comparison instead of merging
  // with its twin.
  std::multiset<std::string> captions;
  auto visit = [&](CommandControl& c) {
    if (!c.Caption().empty()) captions.insert(c.Caption());
  };
  // Walk visits controls only, so the captions of the system button, the tabs and the groups are
  // collected separately.
  if (!bars.SystemButton().Caption().empty()) captions.insert(bars.SystemButton().Caption());
  Walk(bars.SystemButton().Controls(), visit);
  for (const auto& tab : bars.Tabs()) {
    if (!tab->Caption().empty()) captions.insert(tab->Caption());
    for (const auto& group : tab->Groups()) {
      if (!group->caption.empty()) captions.insert(group->caption);
      Walk(group->controls, visit);
    }
  }
  Walk(bars.RibbonControls(), visit);
  Walk(bars.QuickAccess(), visit);
  for (const auto& menu : bars.ContextMenus()) Walk(menu->controls, visit);
  // "-IT" is the language entry, built from its table text, a dash and the language code; with the
  // text empty only the dash and the code are left.
  EXPECT_EQ(captions, (std::multiset<std::string>{"FLE", "HOME", "File", "VERTICE", "Layer", "-IT"}));
}

TEST_F(ShellTest, RibbonBuildsTheTabsAndTheirTexts) {
  ASSERT_TRUE(mdv::program::LoadLanguageFile("EN", 3, "Mendrova"));
  CommandBars bars;
  mdv::program::HeldControls held = mdv::program::BuildRibbon(bars);
  std::vector<int> tabs;
  for (const auto& t : bars.Tabs()) tabs.push_back(t->Id());
  // The tabs are compared in the order they stand on the ribbon, which is not the order of their
  // numbers: 10978 comes before 5500.
  EXPECT_EQ(tabs, (std::vector<int>{1000, 2000, 3000, 8000, 10978, 5500, 10979, 6500, 6800, 7000}));
  // Tab() and Item() count from 1, so Tab(1) is the first tab and Item(9) below the last of nine.
  EXPECT_EQ(bars.Tab(1).Caption(), "HOME");
  EXPECT_EQ(held.DtmCombo->Type(), mdv::platform::CommandType::kComboBox);
  EXPECT_EQ(held.LayerCombo->Id(), 220);
  // A tip carries the shortcut in brackets only where its text has one; 1010 shows its name alone.
  EXPECT_EQ(bars.FindControl(1020)->ToolTipText(), "Open (CTRL+F12)");
  EXPECT_EQ(bars.FindControl(1010)->ToolTipText(), "New");
  // A caption too short to say it: without a TIN the survey is left with no points.
  EXPECT_NE(bars.FindControl(4370)->ToolTipText().find("no points"), std::string::npos);
  std::vector<int> quick;
  for (const auto& c : bars.QuickAccess().All()) quick.push_back(c->Id());
  EXPECT_EQ(quick, (std::vector<int>{1030, 2003, 8005, 8180, 3034, 3036, 3045, 8200, 2530}));
  ASSERT_EQ(bars.RibbonControls().Count(), 1);
  CommandControl& options = bars.RibbonControls().Item(1);
  EXPECT_TRUE(options.BeginGroup());
  EXPECT_EQ(options.Controls().Count(), 9);
  // The language entry ends in a dash because no language code is set at this point.
  EXPECT_EQ(options.Controls().Item(9).Caption(), "Language-");
  EXPECT_EQ(options.Controls().Item(1).ToolTipText(), "");
}

TEST(CommandBarsSetup, AddCommandControlWithoutANumberTakesTheSpare) {
  CommandBars bars;
  // With 0 as the number, the last argument becomes the control's number and the given text its
  // caption, without a tip. A spare number keeps such a control findable.
  CommandControl& c = mdv::program::AddCommandControl(bars.QuickAccess(),
                                                      mdv::platform::CommandType::kButton, 0,
                                                      true, "Zoom", 7);
  EXPECT_EQ(c.Id(), 7);
  EXPECT_EQ(c.Caption(), "Zoom");
  EXPECT_EQ(c.ToolTipText(), "");
  EXPECT_TRUE(c.BeginGroup());
}

TEST(CommandBarsSetup, VisualStyleFromTheStyleFile) {
  const fs::path root = fs::temp_directory_path() / ("mdv-style-" + std::to_string(::getpid()));
  fs::create_directories(root / "styles");
  fs::create_directories(root / "config");
  // Only these two sheets exist. The second is in small letters while its .ini name below has
  // capitals, so a sheet has to be found whatever its case.
  for (const char* sheet : {"Office2013White.qss", "office2016wordcolorful.qss"})
    std::ofstream(root / "styles" / sheet) << "QWidget {}";
  std::ofstream(root / "XXX.ico") << "icon";
  mdv::program::SetInstallFolder(root.string());
  const std::string icon = (root / "XXX.ico").string();
  struct Case {
    const char* name;
    const char* file;  // null: no Style.txt
    bool applied;
    int theme;
    const char* ini;
  };
  // An identifier that is not known, wrong case and unreadable bytes included, falls back to the
  // 2013 white style. A known one whose sheet is absent applies nothing, and neither does the
  // system style, ID_NONE or a missing file. A quoted first field is read up to its closing quote.
  const Case cases[] = {
      {"no file", nullptr, false, 1, ""},
      {"none", "ID_NONE\r\n", false, 1, ""},
      {"system", "ID_OPTIONS_STYLESYSTEM", false, 1, ""},
      {"2016", "ID_OPTIONS_STYLEOFFICE2016\r\n", true, 12, "Office2016WordColorful.ini"},
      {"quoted with comma", "\"ID_OPTIONS_STYLEOFFICE2016\",x\r\n", true, 12, "Office2016WordColorful.ini"},
      {"unknown", "ID_FOO", true, 12, "Office2013White.ini"},
      {"lower case", "id_options_styleoffice2016", true, 12, "Office2013White.ini"},
      {"junk", "\xff\x01;;\r\n", true, 12, "Office2013White.ini"},
      {"sheet missing", "ID_OPTIONS_STYLEBLACK2007", false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each row, so the row without a file really has none and no row reads the
    // previous one's text.
    fs::remove(root / "config" / "Style.txt");
    if (c.file != nullptr) std::ofstream(root / "config" / "Style.txt", std::ios::binary) << c.file;
    // A fresh style each time: Theme 1 and the empty names are its untouched defaults, which shows
    // that a style not applied changes nothing.
    mdv::program::VisualStyle style;
    EXPECT_EQ(mdv::program::LoadVisualStyle(style, icon, (root / "config").string()), c.applied);
    EXPECT_EQ(style.Theme, c.theme);
    EXPECT_EQ(style.IniName, c.ini);
    EXPECT_EQ(style.ResourceFile.empty(), !c.applied);
    EXPECT_EQ(style.FrameIcon.empty(), !c.applied);  // theme 12 with the icon present
  }
  mdv::program::SetInstallFolder("");
  fs::remove_all(root);
}

// A save past the file-size limit (`ulimit -f`) ended the program by its signal, with
// the work unsaved. Prepared as the program prepares itself, a child process under a
// small limit is told the save failed, keeps the old file and lives on.
TEST(ProcessStart, ASavePastTheFileSizeLimitIsReportedNotFatal) {
  const fs::path root = fs::temp_directory_path() / ("mdv_xfsz_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string path = (root / "big.mdv").string();
  // The old content has to come through the failed save unharmed; it is compared in the child and
  // again in the parent.
  std::ofstream(path, std::ios::binary) << "precious";
  // The limit and the signal handling belong to the process, so they are changed in a child and
  // the other tests keep theirs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    // Must come before the save: by default, writing past the limit raises a signal that ends the
    // process before any error can be returned.
    mdv::program::PrepareProcess();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, to 65,536 bytes; the hard limit stays as it was read.
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    mdv::platform::MemorySettingsStore store;
    mdv::platform::ScopedSettings settings(store);
    mdv::platform::ScriptedHost host(root.string());
    mdv::platform::ScopedHost scoped(host);
    mdv::workspace::Document doc;
    // 20,000 points pass the limit as soon as each takes more than about 3.3 bytes, so the save is
    // bound to run into it.
    for (int i = 0; i < 20000; ++i) doc.ActiveMesh->pt->AddVertex(i, 2.0 * i, 0.5 * i);
    doc.ProjectFileName = path;
    doc.Salva();
    const std::vector<mdv::platform::HostCall> boxes = host.calls("MessageBox");
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    // Exactly one message is expected, and it must contain the system's own text for a file that
    // is too large.
    const bool told = boxes.size() == 1 && boxes[0].args[0].find(std::strerror(EFBIG)) != std::string::npos;
    // Leaves at once, without static destructors or the rest of the test run, which belong to the
    // parent. The exit code is the only thing the child reports back: 0 when the user was told and
    // the old file was kept.
    std::_Exit(told && kept == "precious" ? 0 : 1);
  }
  int status = 0;
  // Blocks until the child has ended; the status is meaningful only if this very child was
  // collected.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Being ended by a signal is checked apart from the exit code, so the two kinds of failure can
  // be told from each other and the signal is named.
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious");
  for (const auto& e : fs::directory_iterator(root)) {
    EXPECT_FALSE(e.path().filename().string().ends_with(".saving")) << e.path();  // no leftover
  }
  fs::remove_all(root);
}

}  // namespace
