#pragma once
// Base: the framework's small services for any program and for the library's own
// windows: texts and paths, the plain-file test, the number reader that takes a
// decimal comma, the help file and its viewer, a web address probe, a browser and a
// window pinned on top. Late-bound as "Base" with its members in interface order.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::framework {

// The library's title: the caption of its boxes and its settings application key.
inline constexpr const char* kFrameworkTitle = "Mendrova Framework";

// The help file the help members share, one for the whole process ("" at start).
const std::string& CurrentHelpFile();

class Base : public base::Dispatch<Base> {
 public:
  // Texts longer than 30 characters: the first 15, "...", the last 15.
  static std::string ZipName(const std::string& v);
  // a between the brackets named by tipo ("(", "[" or "{"); "" for an empty a or any
  // other tipo.
  static std::string Bracket(const std::string& a, const std::string& tipo = "(");
  // The part after the last "\" or "/" (Fn itself when it has none). Error 6 when a
  // separator stands beyond character 255.
  static std::string ExtractFileFromString(const std::string& Fn);
  // -1 when FileName names a plain file (not hidden: no leading "."), or when its
  // name part is a pattern with "*" and "?" that some plain file of its folder
  // matches; a folder ending in "/" or "\" counts when it holds a plain file. 0 for
  // anything else, errors included: it never raises.
  static std::int16_t FileExists(const std::string& FileName);
  // The number at the start of the value's text with every "," read as "."; blanks
  // anywhere are skipped, "&H"/"&O" read hex/octal, no number gives 0. Error 94 for
  // Null.
  static double Valr(const base::Variant& Number);
  // The last path piece without its last 4 characters; "" when it has fewer.
  static std::string EstraiNomeFile(const std::string& Path);
  // Sets the help file to the lower-cased App_Path + NomeProg + "/" + ln +
  // "/index.html" when that address answers (TestConnection), else to "".
  static std::string WebHelp(const std::string& App_Path, const std::string& NomeProg,
                             const std::string& ln);
  // Shows the help file through the host's help viewer.
  static void Showhelp(std::int32_t Me_hwnd);
  // Sets the help file to App_Path + "/Help/" + NomeProg + "_" + ln + ".chm"
  // (nothing checked) and returns it.
  static std::string HelpLocal(const std::string& App_Path, const std::string& NomeProg,
                               const std::string& ln);
  // True when an http or https GET of Url answers 2xx or 3xx within 5 seconds. The
  // host's messages are pumped while waiting. Never raises.
  static bool TestConnection(const std::string& Url);
  // Shows a topic of the help file: for a ".chm" the context IDANCHOR (the start page
  // when that fails); for a web page H?IDANCHOR.htm, H?Topicname.htm or H itself.
  static void HTMLHelpContextual(std::int32_t hwndCaller, std::int32_t IDANCHOR,
                                 const std::string& Topicname = {});
  // Asks which browser to use (remembered as "BROWSER DEFAULT") and starts it on
  // pURL, never through a shell. Error 5 for an address that is not http(s).
  static void OpenBrowser(const std::string& pURL);
  // Topmost -1 pins the window (the desktop's answer); any other value unpins it
  // and gives 0.
  static std::int32_t SetTopMostWindow(std::int32_t hwnd, std::int16_t Topmost);

  static std::vector<base::DispatchMember<Base>> Members();
};

}  // namespace mdv::framework
