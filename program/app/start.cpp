/*
 * Takes the program from launch to its main window. Main settles the language code first, since
 * the string table, the help file and the splash's texts all depend on it, then shows the splash
 * and handles messages until SplashBusy goes false. The language window hands its result back
 * through the shared LanguageCode and the stored setting, not through a return value. The splash
 * calls ShowMainForm from its timer or, when closed before a tick, from its unload, and that
 * unload releases the wait in Main.
 */
#include "program/app/start.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/error.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/app/app_text_p.h"
#include "program/app/main_form.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace mdv::program {

std::string ProductCode;
bool SplashBusy = false;

namespace {

// Handed out by reference so that Splash can fill the slot and ResetStart can empty it.
std::unique_ptr<frmSplash>& SplashSlot() {
  static std::unique_ptr<frmSplash> splash;
  return splash;
}

// An unset language comes back as "", which the callers treat like a code that is too long: no
// valid choice yet.
std::string StoredLanguage() {
  return platform::Settings().Get(kAppKey, "Settings", "language", "");
}

// Characters, not bytes: a stored code may hold any text.
std::size_t Length(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they are
  // not counted: the two bytes C3 A0 count as one character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

constexpr const char* kProgramFileName = "Mendrova.exe";

constexpr const char* kLegalNotice =
    "This program is protected by copyright law. Copying or distributing it, in whole or in "
    "part, without permission is prohibited.";

// Null means that no hook is set, so Main tests it before calling.
void (*language_hook)(const std::string& code) = nullptr;

}  // namespace

std::string ExecutablePath() {
  std::error_code ec;
  // The error_code overload keeps a failed read of the link from throwing; the failure becomes "",
  // and Main then builds a path from the install folder instead.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.generic_string();
}

void SetLanguageHook(void (*hook)(const std::string& code)) { language_hook = hook; }

void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

bool Main() {
  // Set before the splash loads, because its Form_Load hides the version label while this is
  // empty.
  ProductCode = "1001";
  // The stored path names the program itself, so its base name is the stem of the
  // language and help files ("mendrova").
  std::string path = ExecutablePath();
  if (path.empty()) path = InstallFolder() + "/" + kProgramFileName;
  platform::Settings().Save(kAppKey, "Settings", "Path", path);

  LanguageCode = StoredLanguage();
  // Both an unset code and one of more than 4 characters lead to the language window, so a stored
  // "ITALIAN" (7 characters) asks again.
  if (LanguageCode.empty() || Length(LanguageCode) > 4) {
    FRM_Language language;
    platform::Host().ShowForm(language, true);
    language.Unload();
    // The window's Form_Unload has saved LanguageCode, Running being false here, so the choice is
    // picked up by reading the setting again.
    LanguageCode = StoredLanguage();
  }
  if (LanguageCode.empty()) LanguageCode = "IT";
  // Without a language table nothing further is started: the hook, the help file and the splash
  // all come after this return.
  if (!LoadLanguageFile(LanguageCode, 3, "Mendrova")) return false;
  if (language_hook) language_hook(LanguageCode);
  SelectHelpFile(LanguageCode);

  // Must be true before the splash shows: frmSplash::Form_Unload brings up the main window only
  // while it is set, and the loop below would otherwise end at once.
  SplashBusy = true;
  platform::Host().ShowForm(Splash(), false);
  while (SplashBusy) {
    platform::Host().WaitMessages();
    // Nothing left that could close the splash (no timer, no window): stop waiting.
    if (SplashBusy && !Splash().Visible()) SplashBusy = false;
  }
  return true;
}

// --- FRM_Language ---------------------------------------------------------------

FRM_Language::FRM_Language() : Form("FRM_Language") {
  Caption("Select language");
  Resize(6480, 3570);
  picPanel.Move(0, 0, 1455, 3570);
  picPanel.BackColor(0xFFFFFF);
  picPanel.Caption("");
  lblNote.Move(1575, 180, 4695, 735);
  lblUnits.Move(1575, 990, 4695, 1095);
  lblLanguage.Move(1575, 2220, 1695, 255);
  lblLanguage.Caption("Language");
  cboLanguage.Move(1575, 2490, 1695, 315);
  cboLanguage.Style(2);
  cmdOk.Move(4935, 2460, 1215, 375);
  cmdOk.Caption("&Ok");
  cmdOk.Default(true);
  // The notes start in Italian; choosing a list entry replaces them through ShowNotes.
  lblNote.Caption(LanguageNote("IT"));
  lblUnits.Caption(UnitsNote("IT"));
  // Form_Load makes these two controls visible, and the window taller, only when Running is set.
  lblRestart.Visible(false);
  cmdCancel.Visible(false);
  cboLanguage.Click = [this] { cboLanguage_Click(); };
  cmdOk.Click = [this] { cmdOk_Click(); };
  cmdCancel.Click = [this] { Unload(); };
}

// The comparison is exact, so "it" would get the English text; cboLanguage_Click passes codes that
// were put in the list in upper case.
std::string FRM_Language::LanguageNote(const std::string& code) {
  if (code == "IT")
    return "Contatta il nostro staff per informazioni su ulteriori linguaggi disponibili.";
  return "Contact the staff Quorvex to have further languages";
}

std::string FRM_Language::UnitsNote(const std::string& code) {
  if (code == "IT")
    return "Le unit\xC3\xA0 di misura possono essere personalizzate dal menu preferenze opzioni. "
           "Il programma \xC3\xA8 impostato per default sulle unit\xC3\xA0 di misura "
           "internazionali.";
  return "The measurement units can be personalized from the menu Preferences > Options. "
         "The default settings of the program are for international measurement units.";
}

void FRM_Language::ShowNotes(const std::string& code) {
  lblNote.Caption(LanguageNote(code));
  lblUnits.Caption(UnitsNote(code));
}

void FRM_Language::Form_Load() {
  chosen_ = false;
  if (Running) {
    // The running program has its table: the note and the button speak its language.
    Resize(6480, 4290);
    picPanel.Move(0, 0, 1455, 4290);
    lblRestart.Move(1575, 2970, 3240, 855);
    lblRestart.Caption(GetLangString(13205, std::string("To apply the language the program closes: it "
                                                        "speaks the new language when started again.")));
    lblRestart.Visible(true);
    cmdCancel.Move(4935, 2940, 1215, 375);
    cmdCancel.Caption(GetLangString(10001, std::string("Cancel")));
    cmdCancel.Cancel(true);
    cmdCancel.Visible(true);
  }
  LanguageCode = StoredLanguage();
  // The lower-case fallback still selects an "IT" entry, because the search below compares both
  // sides in upper case.
  if (LanguageCode.empty() || Length(LanguageCode) > 4) LanguageCode = "it";
  cboLanguage.Clear();
  // Every file with "_" in its name: the two characters before the extension. An
  // unreadable folder simply lists nothing.
  const std::string folder = FindEntryNoCase(InstallFolder(), "lang");
  std::error_code ec;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  // The order of a folder listing, as the desktop gave it: by name.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.find('_') == std::string::npos || name.size() < 4) continue;
    // Cutting four characters assumes a dot and a three-character extension: "x_en.txt" gives the
    // stem "x_en", the code "en" and the entry "EN". A four-character name leaves an empty code,
    // which the blank test below drops.
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string code = stem.size() >= 2 ? stem.substr(stem.size() - 2) : stem;
    if (code.find_first_not_of(' ') == std::string::npos) continue;
    cboLanguage.AddItem(UpperAscii(code));
  }
  // Selecting the stored code keeps its spelling: a window closed without a choice
  // stores the code it started with.
  const std::string initial = LanguageCode;
  // The first matching entry is selected; when none matches, the list keeps no selection and
  // LanguageCode still holds the starting code.
  for (int i = 0; i < cboLanguage.ListCount(); ++i) {
    if (UpperAscii(cboLanguage.List(i)) == UpperAscii(LanguageCode)) {
      cboLanguage.ListIndex(i);
      break;
    }
  }
  LanguageCode = initial;
}

void FRM_Language::cboLanguage_Click() {
  if (cboLanguage.ListIndex() < 0) return;
  LanguageCode = cboLanguage.List(cboLanguage.ListIndex());
  ShowNotes(LanguageCode);
}

void FRM_Language::cmdOk_Click() {
  chosen_ = true;
  // Keeps a copy for Code(), since LanguageCode is shared and can change after the window has
  // closed.
  code_ = LanguageCode;
  Unload();
}

void FRM_Language::Form_Unload(int& /*Cancel*/) {
  if (!Running) platform::Settings().Save(kAppKey, "Settings", "language", LanguageCode);
}

// --- frmSplash -----------------------------------------------------------------

frmSplash::frmSplash() : Form("frmSplash") {
  Resize(7710, 3900);
  picBack.Move(0, 0, 7710, 3900);
  picBack.BackColor(0x9A572B);  // RGB(43, 87, 154)
  picBack.Caption("");
  lblTitle.Move(600, 1200, 6500, 700);
  lblTitle.BackColor(0x9A572B);
  lblTitle.ForeColor(0xFFFFFF);
  lblVersion.Move(4800, 180, 2760, 300);
  lblVersion.BackColor(0x9A572B);
  lblVersion.ForeColor(0xFFFFFF);
  lblLegal.Move(600, 3000, 6500, 600);
  lblLegal.BackColor(0x9A572B);
  lblLegal.ForeColor(0xFFFFFF);
  // The built-in notice stands until Form_Load asks the string table for its text, with this same
  // notice as the default.
  lblLegal.Caption(kLegalNotice);
  Timer1.Interval(500);
  Timer1.TimerEvent = [this] { Timer1_Timer(); };
  // The labels lie over the background panel, so each of them gets the handler as well as the
  // panel.
  auto close = [this] { Close(); };
  picBack.Click = close;
  lblTitle.Click = close;
  lblVersion.Click = close;
  lblLegal.Click = close;
}

void frmSplash::Form_Load() {
  lblLegal.Caption(GetLangString(13204, std::string(kLegalNotice)));
  std::string title = kProgramTitle;
  // The title is cut at the first '*' and then trimmed of spaces, so " Name * more" becomes
  // "Name"; a title of spaces alone becomes empty.
  if (const auto star = title.find('*'); star != std::string::npos) title.erase(star);
  const auto first = title.find_first_not_of(' ');
  title = first == std::string::npos ? "" : title.substr(first, title.find_last_not_of(' ') - first + 1);
  lblTitle.Caption(title + " " + std::to_string(kVersionMajor));
  lblVersion.Visible(!ProductCode.empty());
  lblVersion.Caption("ID:" + ProductCode + " - V:" + std::to_string(kVersionMajor) + "." +
                     std::to_string(kVersionMinor) + ".3." + std::to_string(kVersionRevision));
  // Each load starts the count again, so a reused splash does not carry over the time of an
  // earlier showing.
  elapsed_ = 0;
}

void frmSplash::Timer1_Timer() {
  // A failing step is reported and the next one runs, so the splash still closes and
  // the wait in Main still ends.
  auto step = [](auto&& run) {
    // Only base::Error is caught and reported; another kind of exception leaves the tick.
    try {
      run();
    } catch (const base::Error& e) {
      platform::Host().MessageBox(e.description(), platform::kMbOkOnly, kProgramTitle);
    }
  };
  step([] { platform::Host().PumpMessages(); });
  step([this] {
    // Set before the call, so that a splash closed while the main form is coming up, or after that
    // call failed, does not call ShowMainForm again from Form_Unload.
    main_shown_ = true;
    ShowMainForm();
  });
  step([this] { elapsed_ += Timer1.Interval(); });
  step([this] {
    // With an interval of 500 the count is 2000 at the fourth tick, which is not above the limit,
    // and 2500 at the fifth, which closes the splash.
    if (elapsed_ > 2000) Close();
  });
}

void frmSplash::Close() { Unload(); }

void frmSplash::Form_Unload(int& /*Cancel*/) {
  // Closed by a click before the first tick: the main window still comes up.
  if (SplashBusy && !main_shown_) {
    main_shown_ = true;
    ShowMainForm();
  }
  // Cleared last, so Main's wait ends only after the main window has been asked for.
  SplashBusy = false;
}

void frmSplash::ShowStill() {
  // Stopped before showing, so no tick can close the window. Once the start is over SplashBusy is
  // false, and closing this splash does not call ShowMainForm.
  Timer1.Enabled(false);
  platform::Host().ShowForm(*this, false);
}

// The same object serves every showing until ResetStart destroys it; a reference kept from before
// that call is then invalid.
frmSplash& Splash() {
  if (!SplashSlot()) SplashSlot() = std::make_unique<frmSplash>();
  return *SplashSlot();
}

void ResetStart() {
  SplashSlot().reset();
  SplashBusy = false;
  ProductCode.clear();
  LanguageCode.clear();
  language_hook = nullptr;
}

}  // namespace mdv::program
