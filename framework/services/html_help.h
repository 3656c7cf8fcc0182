#pragma once
// HTMLHelp: a program's door to compiled help files. It names a file (CHMFile) and a
// request, then shows a topic, a context number, the search, index or contents, a
// keyword or associative-link lookup, or a popup through the host's help service; it
// registers help files in the machine-wide location table, and tells which help and
// browser engines are present and how new they are. Late-bound as "HTMLHelp" with its
// members in interface order.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::framework {

enum PopupType : std::int32_t {
  HH_CHM_POPUP = 1,
  HH_RESOURCE_POPUP = 2,
  HH_TEXT_POPUP = 4,
};

enum HHWIN_NAVTAB_ : std::int32_t {
  HHWIN_NAVTAB_TOP = 0,
  HHWIN_NAVTAB_LEFT = 1,
  HHWIN_NAVTAB_BOTTOM = 2,
};

enum HHVersionValue : std::int32_t {
  HH_1_0 = 16, HH_1_1, HH_1_1A, HH_1_1B, HH_1_2, HH_1_21, HH_1_21A, HH_1_22,
  HH_1_3_WIN2K_BETA, HH_1_3_IE5_5_BETA, HH_1_3,
};

enum IEVersionValue : std::int32_t {
  IE_3_0 = 256, IE_3_0_OSR2, IE_3_01, IE_3_02, IE_4_0_PP2, IE_4_0, IE_4_01, IE_4_01_SP1,
  IE_4_01_SP2, IE_5_0_Beta1, IE_5_0_Beta2, IE_5_0, IE_5_0A, IE_5_0B, IE_5_0C, IE_5_0D,
  IE_5_Win2K_RC1, IE_5_Win2K_RC2, IE_5_01, IE_5_5_PLAT_PREV,
};

// The folder help files without a folder are looked for in ("<data folder>/help");
// tests set another ("" restores the default).
std::string HelpLibraryFolder();
void SetHelpLibraryFolder(std::string folder);

// The machine-wide settings file holding the help location table: "mendrova/machine.ini"
// in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg), group "HTML Help".
std::string MachineSettingsFolder();

// Version texts as the help engine writes them: major, minor as two digits, then build
// and revision as two digits each when build is above 0, else revision as four digits.
std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                        std::uint32_t revision);
// -1, 0 or 1 comparing dotted versions part by part as numbers (missing parts are 0).
int CompareVersions(const std::string& a, const std::string& b);

class HTMLHelp : public base::Dispatch<HTMLHelp> {
 public:
  // The help engine's file version: the newest release it stands for.
  static constexpr std::uint32_t kEngineVersion[4] = {4, 74, 8702, 0};

  // Fields kept for the caller and used by no member.
  base::Variant frm;
  std::int32_t hwnd = 0;
  std::int32_t lpPrevWndFunc = 0;

  void HHDeleteJumpURLSysMenu(std::int32_t HH_hWnd);
  void HHDisplayTopicURL(std::int32_t Callingform = 0);
  void HHDisplayTopicID(std::int32_t Callingform = 0);
  void HHDisplaySearch(std::int32_t Callingform = 0);
  void HHDisplayKeyword(std::int32_t Callingform = 0);
  void HHDisplayIndex(std::int32_t Callingform = 0);
  void HHDisplayContents(std::int32_t Callingform = 0);
  void HHDisplayALink(std::int32_t Callingform = 0);
  void HHRegister(std::string& FileToRegister);
  void HHUnRegister(std::string& FileToUnRegister);
  // Empty for an empty name, else False; the HHReg* properties tell the outcome.
  base::Variant HHCheckRegistry(const std::string& FileToCheck);
  void HHClose();
  void HHDisplayPopup(std::int32_t Callingform);
  void HHInvokeWhatsThisHelp(std::int32_t Callingform);
  bool HHVerifyMinConfig(std::int32_t MinHHVersion, std::int32_t MinIEVersion);
  bool EnsureFileExists(std::string& FileToFind);
  std::string HHSetHelpFile(std::int16_t intSelHelpFile);

  // Plain fields.
  std::string HHWindow, HHTopicURL, HHMsgTitle, HHMsgText, HHKeyword, HHDefaultURL, HHALink,
      CHMFile;
  std::int32_t HHTopicID = 0;
  bool HHShowOnTop = false;
  // Popup fields (write-only for callers but HHPopupCustomColors).
  std::string HHPopupFile, HHPopupText, HHPopupTextFont, HHPopupTextSize;
  std::int32_t HHPopupID = 0, HHPopupType = 0;
  std::int32_t HHPopupTextColor = 0, HHPopupBackColor = 0, HHPopupCustomTextColor = 0,
               HHPopupCustomBackColor = 0;
  bool HHPopupCustomColors = false, HHPopupTextBold = false, HHPopupTextItalic = false,
       HHPopupTextUnderline = false;

  const std::string& HHRegFileName() const { return reg_name_; }
  const std::string& HHRegFilePath() const { return reg_path_; }
  bool HHRegFileExists() const { return reg_exists_; }
  // The window of the last display call; 0 draws the warning box.
  std::int32_t HHWndHandle();

  bool HHInstalled();
  std::string HHVersion();
  std::string IEVersion();
  std::string HHFriendlyName();
  std::string IEFriendlyName();

  static std::vector<base::DispatchMember<HTMLHelp>> Members();

 private:
  void Display(std::int32_t Callingform, int command);
  void DetectHelpEngine();
  void DetectBrowser();

  std::string reg_name_, reg_path_;
  bool reg_exists_ = false;
  std::int32_t wnd_handle_ = 0;
  bool installed_ = false;
  std::string hh_version_, ie_version_, hh_friendly_, ie_friendly_;
};

// The desktop browser's program: the handler of https addresses named by the user's
// mimeapps.list and its .desktop entry, else the first browser program on PATH. ""
// when there is none.
std::string DesktopBrowserProgram();
// The first dotted number in what `program --version` writes within 2 seconds (run
// directly, no shell; killed when late); "" when none.
std::string ProgramVersion(const std::string& program);

}  // namespace mdv::framework
