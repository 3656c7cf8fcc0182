#pragma once
// The program's start: the start procedure Main, the language window and the splash.

#include <string>

#include "platform/forms.h"

namespace mdv::program {

// The product's identification number shown on the splash ("" hides the version).
extern std::string ProductCode;
// True from the splash's showing until it has closed.
extern bool SplashBusy;

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 0;

// The executable's full path, "/"-separated ("" when it cannot be found).
std::string ExecutablePath();

// Sets the process up before anything else runs: a write past the file-size limit
// (`ulimit -f`) fails with EFBIG, and the save says so as it says a full disk does,
// instead of the signal ending the program with the user's unsaved work.
void PrepareProcess();

// The start procedure: stores the program path, makes sure a language is chosen (the
// language window on a first start), loads the string table and the help file, and
// shows the splash, waiting until it has closed (its timer shows the main window).
// False when no language file exists: the program then ends at once.
bool Main();

// Called by Main with the language code as soon as the string table is loaded, before
// any window shows: the program gives the code to the toolkit there, so the toolkit's
// own texts (the buttons of message boxes and dialogs) speak the language too. None by
// default.
void SetLanguageHook(void (*hook)(const std::string& code));

// The language window: the codes of the language files, a note in the chosen language.
// At the first start closing it in any way stores the code in "Settings"\"language".
// Shown by the running program it says the program closes to apply a new language and
// has a Cancel button; it stores nothing there (the caller does, once the program may
// close).
class FRM_Language : public platform::Form {
 public:
  FRM_Language();

  // Shown by the running program (set before showing).
  bool Running = false;
  // Closed with OK; the code shown then.
  bool Chosen() const { return chosen_; }
  const std::string& Code() const { return code_; }

  platform::Label picPanel{*this, "Picture1"};
  platform::Label lblNote{*this, "lblNote"};
  platform::Label lblUnits{*this, "lblUnits"};
  platform::Label lblLanguage{*this, "Label1"};
  platform::ComboBox cboLanguage{*this, "cboLanguage"};
  platform::CommandButton cmdOk{*this, "cmdOk"};
  platform::Label lblRestart{*this, "lblRestart"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

  // Italian texts for "IT", English for any other code.
  static std::string LanguageNote(const std::string& code);
  static std::string UnitsNote(const std::string& code);

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  void cboLanguage_Click();
  void cmdOk_Click();
  void ShowNotes(const std::string& code);
  bool chosen_ = false;
  std::string code_;
};

// The splash: title, version, a legal notice; its timer brings the main window up and
// closes the splash at the fifth tick. A click closes it at once; a splash closed before
// its first tick still shows the main window.
class frmSplash : public platform::Form {
 public:
  frmSplash();

  platform::Label picBack{*this, "Picture1"};
  platform::Label lblTitle{*this, "lblTitle"};
  platform::Label lblVersion{*this, "lblVersion"};
  platform::Label lblLegal{*this, "lblLegal"};
  platform::Timer Timer1{*this, "Timer1"};

  // Shown again from the command box: the timer stays stopped and a click closes it.
  void ShowStill();
  int Elapsed() const { return elapsed_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  void Timer1_Timer();
  void Close();
  int elapsed_ = 0;
  bool main_shown_ = false;
};

// The one splash and language window of the run (made on first use).
frmSplash& Splash();
// For tests: forgets the windows and the start state.
void ResetStart();

}  // namespace mdv::program
