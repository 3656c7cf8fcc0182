/*
 * Loads a semicolon-separated language file into StringTable and answers lookups by number for
 * forms, messages and library errors. LoadLanguageFile replaces the table and then registers
 * TableWord, so library messages go through the same lookup. Until a load succeeds, GetLangString
 * gives back the caller's default text. TranslateForm takes its numbers from tags, or from
 * captions that still hold a number. The table, the debug flag and the help file name are globals
 * shared by the whole process and used here without a lock.
 */
#include "program/services/string_table.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/words.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/services/file_tests.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"

namespace mdv::program {

LangTable StringTable;
bool LanguageDebug = false;
std::string LanguageCode;
std::string HelpFile;

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of accented letters pass through as
// they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Blanks only, as Trim does.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Empty fields are kept: "5;;x" gives three fields and an empty line gives one. The result
// therefore has at least one field, and callers may read fields[0] unchecked.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto at = line.find(sep, start);
    fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return fields;
}

// Lines end at CR LF or a lone CR; a lone LF stays inside the line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      lines.push_back(std::move(current));
      current.clear();
      // Takes the LF of a CR LF pair with its CR. Left in, it would start the next line and spoil
      // the prefix test in TextsInEveryLanguage.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      current += bytes[i];
    }
  }
  // A last line without a line end still counts, while a file that ends in CR adds no empty line.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::string StoredProgramPath() {
  return platform::Settings().Get(kAppKey, "Settings", "Path", "");
}

std::string LanguageFolder() { return FindEntryNoCase(InstallFolder(), "lang"); }

// The leading number of a tag as the translation reads it (ValDot, kept in single
// precision); 0 when it cannot be read.
float TagNumber(const std::string& tag) {
  try {
    // Single precision holds whole numbers exactly up to 16,777,216; a larger tag could round to a
    // neighbouring number.
    return base::CSng(ValDot(base::Variant(tag)).ToDouble());
  } catch (const base::Error&) {
    return 0;
  }
}

std::int32_t TagLong(float n) {
  try {
    // A failed conversion becomes 0, for which GetLangString gives the default text.
    return base::Variant(n).ToLong();
  } catch (const base::Error&) {
    return 0;
  }
}

std::string NoAmpersands(std::string text) {
  std::erase(text, '&');
  return text;
}

}  // namespace

void LangTable::clear() {
  // Both members go together: a position left in first_ would point at an entry that is gone.
  entries_.clear();
  first_.clear();
}

void LangTable::push_back(StringEntry entry) {
  // The size before the push is the index the entry is about to get, so this step comes before the
  // push; it also reads Id before the entry is moved away.
  first_.try_emplace(entry.Id, entries_.size());  // a later duplicate keeps the first
  entries_.push_back(std::move(entry));
}

// The pointer leads into the vector, so it holds only until the next push_back or clear, and a
// language load does both.
const StringEntry* LangTable::Find(std::int32_t id) const {
  const auto it = first_.find(id);
  return it == first_.end() ? nullptr : &entries_[it->second];
}

// The table numbers of the words the libraries put into their errors.
std::int32_t WordNumber(base::Word word) {
  struct Row {
    base::Word word;
    std::int32_t number;
  };
  // A word without a row here gets number 0, and its message then stays in the library's English
  // whatever language is loaded.
  static constexpr Row kRows[] = {
      {base::Word::kInvalidCall, 12950},
      {base::Word::kOverflow, 12951},
      {base::Word::kSubscript, 12952},
      {base::Word::kDivisionByZero, 12953},
      {base::Word::kTypeMismatch, 12954},
      {base::Word::kFileNotFound, 12955},
      {base::Word::kInputPastEnd, 12956},
      {base::Word::kApplicationDefined, 12957},
      {base::Word::kFolderNotFound, 12958},
      {base::Word::kCannotWrite, 12959},
      {base::Word::kCannotReplace, 12960},
      {base::Word::kCannotRead, 12961},
      {base::Word::kReadOnly, 12962},
      {base::Word::kNotRegularFile, 12963},
      {base::Word::kNoSpace, 12964},
      {base::Word::kPermissionDenied, 12965},
      {base::Word::kReadOnlyDisk, 12966},
      {base::Word::kQuota, 12967},
      {base::Word::kNoSuchFile, 12968},
      {base::Word::kIsFolder, 12969},
      {base::Word::kNotFolder, 12970},
      {base::Word::kIoError, 12971},
      {base::Word::kNameTooLong, 12972},
      {base::Word::kTooManyLinks, 12973},
      {base::Word::kOutOfMemory, 12974},
      {base::Word::kExists, 12975},
      {base::Word::kInvalidFileFormat, 12976},
      {base::Word::kBinaryDxf, 12977},
      {base::Word::kFileIsEmpty, 12978},
      {base::Word::kEndsInsideEntity, 12979},
      {base::Word::kOutOfMemoryError, 13253},
      {base::Word::kUnknownVariantType, 13254},
      {base::Word::kAtByte, 13251},
      {base::Word::kPointList, 13255},
      {base::Word::kOutOfStepFrom, 13300},
      {base::Word::kLine, 13301},
      {base::Word::kGroupCode, 13302},
      {base::Word::kLayerColour, 13303},
      {base::Word::kBeforeLine, 13304},
      {base::Word::kReplaceQuestion, 13200},
      {base::Word::kSavedUnconfirmed, 13201},
      {base::Word::kRunTimeError, 13202},
      {base::Word::kPrinterRefused, 13203},
      {base::Word::kPrintToPdf, 13800},
      {base::Word::kPrinterSetup, 10013},
      {base::Word::kTheseExist, 13230},
      {base::Word::kAndMore, 13231},
      {base::Word::kReplaceThem, 13232},
      {base::Word::kTooManyFaces, 13270},
      {base::Word::kPreviewTitle, 14250},
      {base::Word::kPortrait, 14251},
      {base::Word::kLandscape, 14252},
      {base::Word::kOrientation, 14253},
      {base::Word::kScaleButton, 14254},
      {base::Word::kPrintButton, 14255},
      {base::Word::kSetButton, 14256},
      {base::Word::kExit, 14257},
      {base::Word::kPageScale, 14258},
      {base::Word::kPageOrigin, 14259},
      {base::Word::kPrinterLabel, 14260},
      {base::Word::kColourEnable, 14261},
      {base::Word::kColour, 14262},
      {base::Word::kMonochrome, 14263},
      {base::Word::kPageWithoutDrawing, 14264},
      {base::Word::kPictureFitted, 14520},
      {base::Word::kPageVerticalScale, 14700},
      {base::Word::kPageCutsDrawing, 14701},
      {base::Word::kVertexOffGrid, 15110},
      {base::Word::kDigitGroup, 16609},
      {base::Word::kKrigedGridFlat, 16000},
  };
  for (const Row& r : kRows) {
    if (r.word == word) return r.number;
  }
  return 0;
}

namespace {

std::string TableWord(base::Word word, const char* english) { return GetLangString(WordNumber(word), english); }

}  // namespace

bool LoadLanguageFile(const std::string& language, int text_column, const std::string& stem) {
  const std::string base = stem.empty() ? ExeBaseName(StoredProgramPath()) : stem;
  const std::string folder = LanguageFolder();
  std::string path = FindEntryNoCase(folder, base + "_" + Upper(language) + ".csv");
  // A language without a file of its own falls back to the Italian one; only when that is missing
  // too does the load fail.
  if (!FileFound(path)) path = FindEntryNoCase(folder, base + "_IT.csv");
  // Regular files only: a folder or a device by that name is no table.
  std::string bytes, why;
  if (!FileFound(path) || base::ReadRegularFile(path, bytes, why) != 0) {
    platform::Host().MessageBox("Language file not found.", platform::kMbCritical, kProgramTitle);
    return false;
  }
  // Emptied only once the new file has been read, so a failed load leaves the former table and
  // debug flag in place.
  StringTable.clear();
  LanguageDebug = false;
  const std::vector<std::string> lines = Lines(bytes);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // A line without a separator takes no slot, yet n still counts it: the debug mark is looked
    // for on the first line of the file, not on the first entry.
    if (line.find(';') == std::string::npos) continue;
    // The entry takes its slot whatever its fields hold; each field read fills it.
    StringEntry entry;
    const std::vector<std::string> fields = Split(line, ';');
    double id = 0;
    try {
      if (base::TryParseNumber(fields[0], &id)) {
        entry.Id = base::Variant(id).ToLong();
        // A line too short for the column keeps an empty text. Its number is still found, so a
        // lookup gives "" and not the caller's default.
        if (text_column >= 0 && static_cast<std::size_t>(text_column) < fields.size())
          entry.Text = base::Cp1252ToUtf8(fields[static_cast<std::size_t>(text_column)]);
        // Reached only when field 0 is a number: a first line such as "1;100;..." turns debug mode
        // on.
        if (n == 0 && fields.size() > 1 && base::Val(fields[1]) == 100) LanguageDebug = true;
      }
    } catch (const base::Error&) {
      // An unreadable number skips the rest of its line only.
    }
    // An entry whose number could not be read goes in with Id 0, which GetLangString never looks
    // up because it returns early for numbers of 0 or less.
    StringTable.push_back(std::move(entry));
  }
  // The libraries' errors speak the table's language from now on.
  base::SetWordSource(&TableWord);
  return true;
}

// Reads the files themselves and not StringTable, which holds one language only. Results are kept
// by number, so a file changed later in the run is not seen for a number already asked for.
std::vector<std::string> TextsInEveryLanguage(std::int32_t number) {
  static std::map<std::int32_t, std::vector<std::string>> read;
  if (const auto it = read.find(number); it != read.end()) return it->second;
  std::vector<std::string> texts;
  const std::string folder = LanguageFolder();
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  if (!folder.empty()) {
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file(ec) && (ext == ".csv" || ext == ".CSV")) files.push_back(entry.path());
    }
  }
  // A directory lists its files in no fixed order; sorting gives the texts the same order for the
  // same files.
  std::sort(files.begin(), files.end());
  const std::string wanted = std::to_string(number);
  for (const std::filesystem::path& file : files) {
    std::string bytes, why;
    if (base::ReadRegularFile(file.string(), bytes, why) != 0) continue;
    for (const std::string& line : Lines(bytes)) {
      // The separator belongs to the comparison, so 120 does not match a line that starts with
      // "1200;". The digits must open the line: "0120;" does not match either.
      if (line.compare(0, wanted.size() + 1, wanted + ";") != 0) continue;
      const std::vector<std::string> fields = Split(line, ';');
      if (fields.size() > 3) {
        std::string text = TrimBlanks(base::Cp1252ToUtf8(fields[3]));
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
      }
      // Only the first line with the number counts in each file, as in LangTable, even when its
      // text is missing or empty.
      break;
    }
  }
  // Without a folder nothing is kept, so a later call looks again.
  if (!folder.empty()) read.emplace(number, texts);
  return texts;
}

std::string GetLangString(std::int32_t number, const base::Variant& default_text) {
  std::string result;
  // A default that cannot be turned into text counts as empty instead of stopping the lookup.
  try {
    result = default_text.ToString();
  } catch (const base::Error&) {
  }
  if (number <= 0) return result;
  // Only the table's text is trimmed; a default keeps the blanks its caller gave it.
  if (const StringEntry* entry = StringTable.Find(number)) result = TrimBlanks(entry->Text);
  // The mark also goes before a default text, so a number missing from the table can still be read
  // off the screen.
  if (LanguageDebug) result = std::to_string(number) + "-" + result;
  return result;
}

std::string ExeBaseName(const std::string& path) {
  // Both separators count on every platform: "C:\apps\Tool.v2.exe" gives "Tool.v2", as only the
  // last extension goes.
  const auto slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A dot in first place is part of the name, so ".conf" stays whole and does not become "".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void TranslateForm(platform::Form& form, bool apply_look) {
  using platform::Control;
  try {
    const float n = TagNumber(form.Tag());
    // The title is shown without access-key marks. A number the table lacks gives an empty title,
    // since the default is "".
    if (n > 0) form.Caption(NoAmpersands(GetLangString(TagLong(n), "")));
  } catch (const base::Error&) {
  }
  for (Control* control : form.Controls()) {
    try {
      const std::string& type = control->TypeName();
      const float n = TagNumber(control->Tag());
      const std::int32_t id = TagLong(n);
      if (type == "Label" || type == "SSPanel" || type == "PushButton" || type == "FlatLabel") {
        // These kinds keep their present caption when the table lacks the number; the group below
        // goes blank instead.
        if (n > 0) control->Caption(GetLangString(id, control->Caption()));
      } else if (type == "Frame" || type == "SSFrame" || type == "SSCommand" ||
                 type == "CommandButton" || type == "CheckBox" || type == "OptionButton" ||
                 type == "RadioButton" || type == "GroupBox") {
        if (n > 0) control->Caption(GetLangString(id, ""));
      } else if (type == "TextBox") {
        auto* box = dynamic_cast<platform::TextBox*>(control);
        if (n > 0 && box != nullptr) box->Text(GetLangString(id, ""));
      } else if (type == "Menu") {
        // A menu carries its number in the caption, not in the Tag, so translating it overwrites
        // the number.
        const float m = TagNumber(control->Caption());
        if (m > 0) control->Caption(GetLangString(TagLong(m), control->Caption()));
      } else if (auto* tabs = dynamic_cast<platform::TabControl*>(control)) {
        for (int i = 0; i < tabs->Tabs(); ++i) {
          const auto& tab = tabs->TabAt(i);
          if (type == "TabStrip") {
            // A TabStrip keeps the number in each tab's tag, while the other tab kinds keep it in
            // the tab's caption.
            const float t = TagNumber(tab.tag);
            if (t > 0) tabs->TabCaption(i, GetLangString(TagLong(t), ""));
          } else {
            const float t = TagNumber(tab.caption);
            const std::string fallback = type == "TabControl" ? tab.caption : std::string();
            if (t > 0) tabs->TabCaption(i, GetLangString(TagLong(t), fallback));
          }
        }
      } else if (auto* list = dynamic_cast<platform::ListView*>(control)) {
        for (int i = 0; i < list->ColumnCount(); ++i) {
          double tag = 0;
          // A tag that is no number leaves the header as it is.
          if (!base::TryParseNumber(list->Column(i).tag, &tag)) continue;
          list->ColumnText(i, GetLangString(base::Variant(tag).ToLong(), ""));
        }
      }
    } catch (const base::Error&) {
      // One control that cannot take its text does not stop the others.
    }
  }
  // Comes after the captions are set, because the look puts two blanks before them and a
  // translation afterwards would drop those.
  if (apply_look) ApplyAppearance(form);
  platform::Host().PumpMessages();
}

void ApplyAppearance(platform::Form& form) {
  for (platform::Control* control : form.Controls()) {
    if (control->TypeName() != "FlatLabel") continue;
    auto* label = dynamic_cast<platform::Label*>(control);
    if (label == nullptr) continue;
    // Compared in lower case, so "TopPanel" and "panel1" both match.
    std::string name = control->Name();
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.find("panel") == std::string::npos) continue;
    // The red value sits in the lowest byte: 77 + 130 x 256 + 184 x 65536 = 12091981.
    label->BackColor(12091981);  // RGB(77, 130, 184)
    label->ForeColor(0xFFFFFF);
    // Each run adds two more blanks, so a form should get the look once per loaded caption.
    label->Caption("  " + label->Caption());
  }
}

bool SelectHelpFile(const std::string& language) {
  const std::string base = ExeBaseName(StoredProgramPath());
  // An empty base would leave "_<code>.chm" as the name to search for.
  if (language.empty() || base.empty()) return false;
  const std::string help = FindEntryNoCase(InstallFolder(), "help");
  const std::string candidate = FindEntryNoCase(help, base + "_" + language + ".chm");
  // There is no Italian fallback here, unlike the language file: the caller learns of a missing
  // help file from the answer.
  if (!FileFound(candidate)) return false;
  HelpFile = candidate;
  return true;
}

}  // namespace mdv::program
