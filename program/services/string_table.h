#pragma once
// The string table: every text the program shows, looked up by number, loaded once at
// start from the language file of the chosen language; window translation by the
// numbers in the controls' tags; the help file of the language.
//
// Language file: "<stem>_<CODE>.csv" in the language folder (the "lang" folder of the
// installation folder), Windows-1252 text, lines ended by CR LF or CR alone. A line
// with ";" is an entry: field 0 its number, the text column its text; a line whose
// field 0 is no number still takes a slot that no lookup finds. When the first line's
// field 1 reads 100, every looked-up text carries its number in front (debug mode).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/variant.h"
#include "base/words.h"

namespace mdv::platform {
class Form;
}

namespace mdv::program {

struct StringEntry {
  std::int32_t Id = 0;
  std::string Text;  // UTF-8
  std::string Spare;
};

// The entries in file order, with the position of each number's first entry, so a
// lookup costs one hash probe however long the table.
class LangTable {
 public:
  void clear();
  void push_back(StringEntry entry);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const StringEntry& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<StringEntry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<StringEntry>::const_iterator end() const { return entries_.end(); }
  // The first entry numbered `id` in file order; nullptr when there is none.
  const StringEntry* Find(std::int32_t id) const;

 private:
  std::vector<StringEntry> entries_;
  std::unordered_map<std::int32_t, std::size_t> first_;
};

// The table, and the debug flag.
extern LangTable StringTable;
extern bool LanguageDebug;
// The current language code ("IT", "EN"...).
extern std::string LanguageCode;
// The help file chosen by SelectHelpFile; "" when none.
extern std::string HelpFile;

// Fills the table from "<stem>_<LANGUAGE>.csv", else "<stem>_IT.csv" (file names
// matched without regard to case); an empty stem takes ExeBaseName of the stored
// program path. When neither file exists it shows "Language file not found." in a
// critical box and answers false: the caller ends the program.
bool LoadLanguageFile(const std::string& language, int text_column, const std::string& stem);
// The trimmed text of the first entry numbered `number` (an empty text included);
// `default_text` as text when there is none, or when number <= 0 (then unmarked). In
// debug mode the result is "<number>-<text>". A table of any size is searched whole.
std::string GetLangString(std::int32_t number, const base::Variant& default_text = base::Variant());
// The text of entry `number` (text column 3) in every language file of the language
// folder, each text once, read once a process: for a name the program writes into
// files that its program in another language reads back (the layer of a plan's frame).
// Empty without a language folder.
std::vector<std::string> TextsInEveryLanguage(std::int32_t number);
// The number of the text that says a library's word (base/words.h); 0 for none.
std::int32_t WordNumber(base::Word word);

// The last "/"- or "\"-separated part of a path, less its extension when it has one;
// "" for an empty path.
std::string ExeBaseName(const std::string& path);

// Translates a loaded form in place: its caption from its Tag, each control by its
// type name (Label, Frame, CommandButton, TextBox, Menu, SSTab, TabStrip, TabControl,
// ListView...). Errors of single controls are passed over. With `apply_look` the
// common look follows (ApplyAppearance).
void TranslateForm(platform::Form& form, bool apply_look = true);
// The common look of the suite's controls: a suite label ("FlatLabel") whose name
// contains "panel" gets white text on RGB(77, 130, 184) and two blanks before its
// caption. The other suite kinds are drawn flat by the view already.
void ApplyAppearance(platform::Form& form);
// Chooses "<help folder>/<base>_<code>.chm" (base: ExeBaseName of the stored program
// path; the code as given); true when that file exists. Otherwise HelpFile stays as
// it was and the answer is false, also for an empty code or path.
bool SelectHelpFile(const std::string& language);

}  // namespace mdv::program
