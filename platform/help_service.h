#pragma once
// The host's help service: the HTML Help calls (owner, target, command, data → window
// id) and how a request is resolved against a help file before any window shows it.
// Hosts share the resolution; the scripted host records the calls, the Qt host shows
// the help window. A request that names nothing to show answers window 0.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mdv::platform {

// The HTML Help commands, by their numbers.
enum HelpCommand : int {
  kHhDisplayTopic = 0,
  kHhDisplayToc = 1,
  kHhDisplayIndex = 2,
  kHhDisplaySearch = 3,
  kHhKeywordLookup = 13,
  kHhDisplayTextPopup = 14,
  kHhHelpContext = 15,
  kHhCloseAll = 18,
  kHhAlinkLookup = 19,
  // Ours: puts the owner window into what's-this mode (the next click asks for the
  // help of the control clicked).
  kHhWhatsThisMode = -1,
};

// HH_FTS_QUERY.
struct HelpSearchQuery {
  bool unicode = false;
  std::string query;
  std::int32_t proximity = 0;
  bool stemmed = false;
  bool titles_only = false;
  bool execute = false;
  std::string window;
};

// HH_AKLINK; an absent text is nullopt, as the structure's null pointer.
struct HelpLinkLookup {
  bool reserved = false;
  std::string keywords;  // ";" between keywords
  std::optional<std::string> url, msg_text, msg_title, window;
  bool index_on_fail = false;
};

// HH_POPUP.
struct HelpPopup {
  std::int32_t instance = 0;
  std::uint32_t string_id = 0;
  std::optional<std::string> text;
  std::int32_t x = 0, y = 0;
  std::int32_t fore_color = -1, back_color = -1;  // -1: the defaults
  std::int32_t margins[4] = {-1, -1, -1, -1};
  std::string font;  // "face, size, charset, styles"
};

// The data argument; the command says which member counts (DISPLAY_TOPIC: `topic`,
// HELP_CONTEXT: `number`).
struct HelpData {
  std::string topic;
  std::int32_t number = 0;
  HelpSearchQuery search;
  HelpLinkLookup link;
  HelpPopup popup;
};

// The parts of a target "file.chm::/topic.htm>window".
struct HelpTarget {
  std::string file;
  std::string topic;   // "" or "/topic.htm"
  std::string window;  // "" or the window type's name
};
HelpTarget ParseHelpTarget(const std::string& target);

// What a request resolves to.
struct HelpShow {
  enum Kind { kNothing, kWindow, kPopup, kMessage, kClose, kWhatsThis } kind = kNothing;
  std::string file;   // the help file
  std::string topic;  // the page to show, "/x.htm"
  enum Tab { kContents, kIndex, kSearch } tab = kContents;
  std::string query;                      // search or index text to put in the tab
  std::vector<std::string> choices;       // topics a lookup found (more than one: a list)
  std::string text;                       // popup text, or the message of kMessage
  std::string title;                      // the message's title
  HelpPopup popup;
  std::string problem;                    // why kNothing, for logs
};

// Resolves a request against its help file. DISPLAY_TOPIC shows the named topic (the
// default topic when none), HELP_CONTEXT the topic mapped to the number (nothing for
// an unknown number), the tabs their tab, the lookups the first topic of the first
// keyword found (else the default address, the message, or the index), a text popup
// its text or the ".topic" of the popup file, CLOSE_ALL closes. A file that cannot be
// opened shows nothing.
HelpShow ResolveHelpRequest(const std::string& target, int command, const HelpData& data);

// The data a command uses, as one line for records and logs.
std::string DescribeHelpData(int command, const HelpData& data);
// The outcome as one line: "window /x.htm", "index /x.htm", "popup <text>", "message
// <text>", "close" or "none".
std::string DescribeHelpShow(const HelpShow& show);

// Text of topic `id` in a popup text file: lines ".topic <id>" start each entry.
std::string PopupFileText(const std::string& text, std::uint32_t id);

}  // namespace mdv::platform
