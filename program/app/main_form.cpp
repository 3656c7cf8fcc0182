/*
 * Runs the main window: loads its bars, status records and drawing window, passes commands on to
 * that window, and carries out texts typed in the command box. Loading goes in small guarded
 * steps, and later steps use what earlier ones leave in Held, so their order counts. Commands
 * arrive through the callbacks set in the constructor and go to the current Graf. Status texts are
 * kept in StatusRecords, from which the strip is painted and its tooltips and progress bar are
 * placed. One instance lives in Slot from the first MainForm call until ResetMainForm.
 */
#include "program/app/main_form.h"

#include <algorithm>
#include <memory>

#include "base/error.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/app/app_text_p.h"
#include "program/app/start.h"
#include "program/services/graf.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/services/web_addresses.h"
#include "symbols/resource.h"

namespace mdv::program {

using platform::CommandControl;
using platform::StatusPane;

namespace {

std::unique_ptr<MDIForm1>& Slot() {
  static std::unique_ptr<MDIForm1> form;
  return form;
}

// Runs one step of a load; a step that fails is passed over.
template <class F>
void Step(F&& step) {
  // Only base::Error is held back; any other exception leaves the step and ends the load.
  try {
    step();
  } catch (const base::Error&) {
  }
}


// Strips spaces only, not tabs or line ends. Text of nothing but spaces returns early, so the
// last-character search below always finds one: "  a b " has first 2 and last 4, giving the 3
// characters "a b".
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The search resumes at the place of the erasure, so adjacent matches all go. `what` must not be
// empty: an empty string is found at once every time and the loop would not end.
void EraseAll(std::string& text, const std::string& what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

// A web address as typed: a host of letters, digits, "." and "-", then an optional
// path of printable characters that have no other meaning to a browser's address line.
bool IsWebAddress(const std::string& word) {
  const auto slash = word.find('/');
  const std::string host = word.substr(0, slash);
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  if (slash == std::string::npos) return true;
  // The bytes are compared unsigned, so bytes of non-ASCII characters come out above 127 and are
  // refused, whether char is signed or not.
  for (char c : word.substr(slash)) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u >= 127 || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`' ||
        c == '{' || c == '}' || c == '|' || c == '^')
      return false;
  }
  return true;
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx), so a two-byte accented
// letter counts as one.
std::size_t Characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

MDIForm1::MDIForm1() : Frame("MDIForm1") {
  Resize(15360, 11520);
  PB.Visible(false);
  TXTINFO.KeyPress = [this](int& KeyAscii) {
    if (KeyAscii != 13) return;
    KeyAscii = 0;
    RunCommandBoxText(TXTINFO.Text());
  };
  // These callbacks hold `this`, so the window must stay at one address while its command bars can
  // call back; Slot keeps it on the heap.
  CommandBars1.Execute = [this](CommandControl& control) { Execute(control); };
  CommandBars1.Update = [this](CommandControl& control) { Update(control); };
  CommandBars1.PaneClick = [this](StatusPane& pane) { PaneClick(pane); };
}

MDIForm1::~MDIForm1() {
  // PB goes away with the window. The registration is cleared only if it still points here, so a
  // bar registered by someone else stays.
  if (CurrentProgressBar() == &PB) SetProgressBar(nullptr);
}

void MDIForm1::Form_Load() {
  Step([this] {
    SymbolNames.clear();
    // A symbol table that cannot be loaded leaves the program without symbols.
    SymbolLibrary = std::make_shared<symbols::Resource>();
    const std::string names = SymbolLibrary->Enum2DSymbols();
    std::string::size_type start = 0;
    // Splits at each bar: "A|B" gives "A" and "B". The piece after the last bar is kept too, so an
    // empty list still gives one empty name.
    for (;;) {
      const auto bar = names.find('|', start);
      SymbolNames.push_back(names.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  });
  Step([this] {
    // Headers in the user's language: a raw "161 Estensioni" read as a fault.
    AddStatusPanel(GetLangString(159, "Coord."), 250);
    AddStatusPanel(GetLangString(160, "Stato"), 300);
    AddStatusPanel(GetLangString(161, "Estensioni"), 400);
  });
  // Preset so that a failed read of the settings looks the same as having no recent project.
  std::string recent = kNoRecent;
  Step([&] { recent = platform::Settings().Get(kAppKey, "Settings", "Recent", kNoRecent); });
  Step([this] { Caption(kProgramTitle); });
  Step([this] { SetProgressBar(&PB); });
  Step([this] { Held = BuildRibbon(CommandBars1); });
  Step([this] { BuildContextMenus(CommandBars1); });
  Step([this] { LoadVisualStyle(Style, InstallFolder() + "/XXX.ico"); });
  Step([this] { AddKeyBindings(CommandBars1); });
  Step([this] { CREATESTATUSBAR(); });
  Step([&] {
    // The pointer comes from BuildRibbon, so this step has to follow that one.
    CommandControl* entry = Held.RecentFileControl;
    if (entry == nullptr) return;
    if (recent != kNoRecent) {
      entry->Caption(ShortPath(recent));
      entry->Enabled(true);
    } else {
      entry->Caption(GetLangString(14415, "vuoto"));
      entry->Enabled(false);
    }
  });
  Step([this] { Maximized = true; });
  Step([this] { Nuovo(); });
  Step([this] { LoadDefaultLayers(Held.LayerCombo); });
}

void MDIForm1::Form_Resize() {
  DrawStatusBar();
}

void MDIForm1::Form_Unload(int& Cancel) {
  // The drawing window asks to save and may keep the program open.
  if (Graf* graf = CurrentGraf(); graf != nullptr && graf->Loaded() && !graf->Unload()) {
    // The progress bar stays registered on this path, as the window goes on working.
    Cancel = 1;
    return;
  }
  if (CurrentProgressBar() == &PB) SetProgressBar(nullptr);
}

void MDIForm1::Nuovo() {
  // A child of the frame: the frame's view shows it inside itself.
  Graf& graf = CreateGraf();
  graf.Show();
  graf.Activate();
  // Empty until a MainWindow view exists; that view's constructor takes in a drawing window that
  // is already visible.
  if (ShowChild) ShowChild(graf);
}

void MDIForm1::Status(std::int32_t index, const std::string& text, bool highlight) {
  // An index outside the records stores nothing, yet its text still reaches the command box below.
  if (index >= 1 && static_cast<std::size_t>(index) <= StatusRecords.size()) {
    StatusRecord& record = StatusRecords[static_cast<std::size_t>(index - 1)];
    record.Text = text;
    record.Highlight = highlight;
  }
  if (index == 1) {
    if (StatusPane* pane = CommandBars1.FindPane(15)) pane->Text(text);
  } else if (index == 2 && text.empty() && StatusRecords.size() > 2) {
    // A state message that ends gives the box back to the extents and counts it had
    // covered: cleared, the box stayed empty until the next command's paint.
    TXTINFO.Text(StatusRecords[2].Text);
  } else {
    TXTINFO.Text(text);
  }
  DrawStatusBar();
}

// The order of calls fixes the 1-based index that Status takes: Form_Load makes coordinates 1,
// state 2 and extents 3.
void MDIForm1::AddStatusPanel(const std::string& header, std::int32_t width) {
  StatusRecord record;
  record.Header = header;
  record.Width = width;
  StatusRecords.push_back(std::move(record));
}

void MDIForm1::DrawStatusBar() { strip_changed_.Notify(); }

// The third zone is measured from the right edge, because the last record is drawn out to that
// edge. With widths 250, 300 and 400 on a strip 1400 wide, x from 1 to 249 gives the first tip,
// 251 to 549 the second and above 1000 the third. On a narrow strip, where zones overlap, the
// earlier test wins.
std::string MDIForm1::StripToolTip(int x, int width) const {
  const int w1 = StatusRecords.size() > 0 ? StatusRecords[0].Width : 0;
  const int w2 = StatusRecords.size() > 1 ? StatusRecords[1].Width : 0;
  const int w3 = StatusRecords.size() > 2 ? StatusRecords[2].Width : 0;
  if (x > 0 && x < w1) return " " + GetLangString(14404, "Coordinata alla posizione del mouse") + " ";
  if (x > w1 && x < w1 + w2) return " " + GetLangString(14405, "Indicatore di stato delle operazioni") + " ";
  if (x > width - w3) return " " + GetLangString(14406, "Estensioni: (Xo,Yo,Zo = Origine) e dimensioni") + " ";
  return {};
}

int MDIForm1::ProgressLeft() const {
  const int w1 = StatusRecords.size() > 0 ? StatusRecords[0].Width : 0;
  const int w2 = StatusRecords.size() > 1 ? StatusRecords[1].Width : 0;
  // With widths 250 and 300 this is 470; the bar is 75 wide and ends at 545, just short of the
  // third record at 550.
  return w1 + w2 - 80;
}

void MDIForm1::RefreshLayers() { program::RefreshLayers(Held.LayerCombo); }

std::string MDIForm1::ShowLanguageWindow() {
  // The program speaks its language until it starts again, whatever the window shows.
  const std::string running = LanguageCode;
  FRM_Language language;
  language.Running = true;
  platform::Host().ShowForm(language, true);
  if (language.Loaded()) language.Unload();
  LanguageCode = running;
  // An empty answer means no change: nothing was chosen, or the choice is the language already
  // running.
  if (!language.Chosen() || UpperAscii(language.Code()) == UpperAscii(running)) return {};
  return language.Code();
}

void MDIForm1::Execute(CommandControl& control) {
  // One command at a time: a click that arrives while a command pumps messages is
  // refused.
  if (executing_) return;
  executing_ = true;
  try {
    if (Graf* graf = CurrentGraf()) {
      // With no drawing window, control 1010 is the only one that does anything, as it makes that
      // window.
      graf->Doaction_Execute(control);
    } else if (control.Id() == 1010) {
      Nuovo();
    }
  } catch (const base::Error&) {
    // A failing action is passed over.
  }
  executing_ = false;
}

void MDIForm1::Update(CommandControl& control) {
  // Not held back by executing_, so control states can still be refreshed while a command runs.
  try {
    if (Graf* graf = CurrentGraf()) graf->Doaction_Update(control);
  } catch (const base::Error&) {
  }
}

// --- Status bar and command box -----------------------------------------------------

void MDIForm1::CREATESTATUSBAR() {
  // The pane numbers are shared: Status finds pane 15 by its number, and PaneClick answers 2510,
  // 2520 and 10850.
  StatusPane& coords = CommandBars1.AddPane(15);
  coords.Width(300);
  coords.Text("");
  CommandBars1.AddPane(14).IconId(7010);
  StatusPane& box = CommandBars1.AddPane(13);
  box.Field(&TXTINFO);
  box.Width(620);
  StatusPane& ortho = CommandBars1.AddPane(2510);
  ortho.IconId(2510);
  ortho.Text(GetLangString(2510, ""));
  StatusPane& snap = CommandBars1.AddPane(2520);
  snap.IconId(2520);
  snap.Width(0);
  snap.Text(GetLangString(2520, ""));
  StatusPane& language = CommandBars1.AddPane(10850);
  language.IconId(10850);
  language.Text(LanguageCode);
  // The caps-lock indicator's pane; it stays empty.
  CommandBars1.AddPane(59137);
  // The coordinates pane, added first, keeps its own text colour; the later ones turn grey.
  bool first = true;
  for (const auto& pane : CommandBars1.Panes()) {
    if (!first) pane->TextColor(0x808080);
    first = false;
  }
  CommandBars1.StatusBarVisible(true);
}

void MDIForm1::PaneClick(StatusPane& pane) {
  try {
    switch (pane.Id()) {
      case 10850:
        if (Graf* graf = CurrentGraf()) graf->DoAction("ID_Language");
        break;
      case 2510:
      case 2520:
        if (CommandControl* control = CommandBars1.FindControl(7870)) control->Execute();
        break;
      default:
        break;
    }
  } catch (const base::Error&) {
  }
}

void MDIForm1::SendKey(int shift, int key) {
  // The deferred call captures no `this` and looks the window up again, because the window may be
  // gone by the time it runs.
  platform::Host().Defer([shift, key] {
    if (!MainFormExists()) return;
    if (key == 0x70) {
      MainForm().ContextHelp();
    } else {
      MainForm().CommandBars1.UserKey(shift, key);
    }
  });
}

void MDIForm1::ContextHelp() { platform::Host().ShowHelp(HelpFile, ""); }

std::string MDIForm1::RunCommandBoxText(const std::string& typed) {
  std::string text = typed;
  EraseAll(text, "\r\n");
  text = TrimBlanks(text);
  std::string word = text;
  EraseAll(word, ">");
  EraseAll(word, "<");
  word = TrimBlanks(word);
  // Has to come before UpperAscii, since the spelling erased here is lower case.
  EraseAll(word, "http://");
  word = UpperAscii(word);

  // Set where a word must not reach the second group of tests. END, RSS and the splash words leave
  // it false without effect, as none of them starts with WWW, ends in "?" or is a single
  // character.
  bool consumed = false;
  try {
    if (word == "END") {
      Unload();
    } else if (word == "RSS") {
      const std::string stored = platform::Settings().Get(kAppKey, "Settings", "language", "EN");
      // "EN" becomes "en_US"; other codes are doubled, so "IT" becomes "it_IT".
      const std::string language = stored == "EN" ? "en_US" : Lower(stored) + "_" + stored;
      platform::Host().OpenUrl(std::string(kVersionsFeed) + "?language=" + language);
    } else if (word == "EXCEL" || word == "NOTEPAD" || word == "WORD" || word == "WORDPAD" ||
               word == "WINWORD" || word == "MSPAINT" || word == "PAINT") {
      // Names of other programs start nothing here.
      consumed = true;
    } else if (word == "HELP" || word == "AIUTO") {
      ContextHelp();
      consumed = true;
    } else if (word == "SPLASH" || word == "SWP" || word == "SP") {
      Splash().ShowStill();
    } else if (word == "F1") {
      SendKey(0, 0x70);
      consumed = true;
    }
    if (!consumed && !word.empty()) {
      if (word.rfind("WWW", 0) == 0) {
        if (IsWebAddress(word)) platform::Host().OpenUrl("http://" + word);
      } else if (word.back() == '?') {
        ContextHelp();
      } else if (Characters(word) == 1) {
        // The word is already upper case, so a typed "z" is sent as Ctrl+Z. A single accented
        // letter gets this far too, but its first byte fails both ranges and nothing is sent.
        const char c = word[0];
        // Ctrl and the letter: the key's binding runs after this event.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) SendKey(2, c);
      }
    }
  } catch (const base::Error&) {
  }
  return {};
}

// --- The window of the run ---------------------------------------------------------

MDIForm1& MainForm() {
  if (!Slot()) {
    Slot() = std::make_unique<MDIForm1>();
    // Registered only once Slot is filled. The window is not loaded here; ShowMainForm does that
    // through the host.
    SetCurrentFrame(Slot().get());
  }
  return *Slot();
}

void ShowMainForm() { platform::Host().ShowForm(MainForm(), false); }

bool MainFormExists() { return static_cast<bool>(Slot()); }

void ResetMainForm() {
  // The drawing window goes first, while its frame still exists, and the frame pointer is cleared
  // before the window is destroyed so that it never dangles. main calls this before it takes the
  // host and settings away.
  ResetGraf();
  SetCurrentFrame(nullptr);
  Slot().reset();
  ResetLayers();
}

}  // namespace mdv::program
