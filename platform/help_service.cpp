/*
 * Works out what an HTML Help call should lead to, without opening a window. A request's target is
 * split into file, topic and window, the help file is opened for that one call, and the command
 * then picks a topic, a tab, a popup text or a message. The result starts as kNothing and gets
 * another kind only on success, so a caller must look at the kind before the other fields, which
 * may already be partly filled. The describing functions turn the input and the outcome into log
 * lines.
 */
#include "platform/help_service.h"

#include <memory>

#include "base/text_case.h"
#include "platform/help_file.h"

namespace mdv::platform {
namespace {

std::string TrimSpace(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::vector<std::string> SplitKeywords(const std::string& keywords) {
  std::vector<std::string> out;
  size_t at = 0;
  // Position equal to the size is still valid for find and substr, so a trailing separator ends
  // cleanly: "a; b;" gives "a", then "b", then an empty piece at 5 that is dropped.
  while (at <= keywords.size()) {
    const size_t semi = keywords.find(';', at);
    const std::string k =
        TrimSpace(keywords.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (!k.empty()) out.push_back(k);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return out;
}

}  // namespace

HelpTarget ParseHelpTarget(const std::string& target) {
  HelpTarget t;
  std::string rest = target;
  // The window is cut off first, or its name would end up in the topic: "a.chm::/t.htm>main" gives
  // window "main", then topic "/t.htm", then file "a.chm".
  const size_t gt = rest.rfind('>');
  if (gt != std::string::npos) {
    t.window = TrimSpace(rest.substr(gt + 1));
    rest.resize(gt);
  }
  const size_t inner = rest.find("::");
  if (inner != std::string::npos) {
    const std::string topic = rest.substr(inner + 2);
    // A bare "::" or "::/" leaves the topic empty, which ResolveHelpRequest takes as the file's
    // default topic.
    if (!topic.empty() && topic != "/") t.topic = HelpFile::NormalTopic(topic);
    rest.resize(inner);
  }
  t.file = rest;
  return t;
}

std::string PopupFileText(const std::string& text, std::uint32_t id) {
  std::string out;
  bool inside = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = eol + 1;
    if (line.rfind(".topic", 0) == 0) {
      // The next header ends the entry, so when an id occurs twice the first one wins.
      if (inside) break;
      const std::string number = TrimSpace(line.substr(6));
      // Digits and length are checked before stoull, so it cannot throw. The comparison is done in
      // 64 bits, so 4294967297 does not wrap round to match id 1.
      inside = !number.empty() &&
               number.find_first_not_of("0123456789") == std::string::npos &&
               number.size() <= 10 && std::stoull(number) == id;
      continue;
    }
    if (inside) out += (out.empty() ? "" : "\n") + line;
  }
  return TrimSpace(out);
}

std::string DescribeHelpData(int command, const HelpData& data) {
  // Quotes keep an empty text ("") apart from an absent one (null).
  auto opt = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "null"; };
  switch (command) {
    case kHhDisplayTopic:
    case kHhDisplayIndex: return data.topic;
    case kHhHelpContext: return std::to_string(data.number);
    case kHhDisplaySearch:
      return "query \"" + data.search.query + "\" execute " + (data.search.execute ? "1" : "0");
    case kHhKeywordLookup:
    case kHhAlinkLookup:
      return "keywords \"" + data.link.keywords + "\" url " + opt(data.link.url) + " msg " +
             opt(data.link.msg_text) + " title " + opt(data.link.msg_title) + " window " +
             opt(data.link.window) + " index " + (data.link.index_on_fail ? "1" : "0");
    case kHhDisplayTextPopup:
      return "id " + std::to_string(data.popup.string_id) + " text " + opt(data.popup.text) +
             " at " + std::to_string(data.popup.x) + "," + std::to_string(data.popup.y) +
             " colours " + std::to_string(data.popup.fore_color) + "," +
             std::to_string(data.popup.back_color) + " font \"" + data.popup.font + "\"";
    default: return {};
  }
}

std::string DescribeHelpShow(const HelpShow& show) {
  // Indexed by HelpShow::Tab, so the order here must follow that enum.
  static const char* const kTabs[] = {"contents", "index", "search"};
  switch (show.kind) {
    case HelpShow::kWindow: return std::string(kTabs[show.tab]) + " " + show.topic;
    case HelpShow::kPopup: return "popup " + show.text;
    case HelpShow::kMessage: return "message " + show.text;
    case HelpShow::kClose: return "close";
    case HelpShow::kWhatsThis: return "whats-this";
    default: return "none";
  }
}

HelpShow ResolveHelpRequest(const std::string& target, int command, const HelpData& data) {
  HelpShow show;
  if (command == kHhCloseAll) {
    show.kind = HelpShow::kClose;
    return show;
  }
  if (command == kHhWhatsThisMode) {
    show.kind = HelpShow::kWhatsThis;
    return show;
  }
  const HelpTarget t = ParseHelpTarget(target);
  if (command == kHhDisplayTextPopup) {
    show.popup = data.popup;
    // A text given in the call wins even when empty; the popup file is then never opened.
    if (data.popup.text.has_value()) {
      show.text = *data.popup.text;
    } else if (!t.file.empty()) {
      std::unique_ptr<HelpFile> file = HelpFile::Open(t.file, &show.problem);
      std::string bytes;
      if (file && !t.topic.empty() && file->Read(t.topic, &bytes)) {
        show.text = PopupFileText(bytes, data.popup.string_id);
      }
    }
    if (!show.text.empty()) show.kind = HelpShow::kPopup;
    return show;
  }
  std::unique_ptr<HelpFile> file = HelpFile::Open(t.file, &show.problem);
  if (!file) return show;
  show.file = t.file;
  // Set before the switch, so commands that only change the tab still have a page to show beside
  // it.
  show.topic = t.topic.empty() ? file->DefaultTopic() : t.topic;
  switch (command) {
    case kHhDisplayTopic:
      if (!data.topic.empty()) show.topic = HelpFile::NormalTopic(data.topic);
      break;
    case kHhHelpContext: {
      const std::string topic = file->ContextTopic(data.number);
      if (topic.empty()) {
        show.problem = "no topic for context " + std::to_string(data.number);
        return show;
      }
      show.topic = topic;
      break;
    }
    case kHhDisplayToc: break;
    case kHhDisplayIndex:
      show.tab = HelpShow::kIndex;
      show.query = data.topic;
      break;
    case kHhDisplaySearch:
      show.tab = HelpShow::kSearch;
      show.query = data.search.query;
      break;
    case kHhKeywordLookup:
    case kHhAlinkLookup: {
      // Associative links are looked up in the index too: our files keep one index.
      for (const std::string& k : SplitKeywords(data.link.keywords)) {
        for (const HelpEntry& e : file->Index()) {
          // An entry without topics is passed over, so a later entry or keyword can still match.
          // The first match supplies all the choices; further entries of the same name are not
          // merged in.
          if (base::EqualsNoCase(e.name, k) && !e.locals.empty()) {
            show.choices = e.locals;
            break;
          }
        }
        if (!show.choices.empty()) break;
      }
      if (!show.choices.empty()) {
        show.topic = show.choices.front();
        // One topic needs no list: {"/a.htm"} becomes the page and the choices are emptied, while
        // two topics stay as choices with the first as the page.
        if (show.choices.size() == 1) show.choices.clear();
      } else if (data.link.url.has_value()) {
        show.topic = HelpFile::NormalTopic(*data.link.url);
      } else if (data.link.msg_text.has_value()) {
        show.kind = HelpShow::kMessage;
        show.text = *data.link.msg_text;
        show.title = data.link.msg_title.value_or("");
        return show;
      } else if (data.link.index_on_fail) {
        show.tab = HelpShow::kIndex;
        // The keywords may be blank or only separators, and front() on an empty list is undefined.
        show.query = SplitKeywords(data.link.keywords).empty()
                         ? std::string()
                         : SplitKeywords(data.link.keywords).front();
      } else {
        show.problem = "no keyword found";
        return show;
      }
      break;
    }
    default:
      show.problem = "unknown command " + std::to_string(command);
      return show;
  }
  // Only cases that left the switch by break get here; failures and messages have already
  // returned.
  show.kind = HelpShow::kWindow;
  return show;
}

}  // namespace mdv::platform
