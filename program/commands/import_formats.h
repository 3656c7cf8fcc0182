#pragma once
// User-defined import formats of survey text files and their file: a count, then every
// format back to back (little-endian, Windows-1252 texts with a 16-bit length, the
// column table as an array descriptor). Readers stop after the last counted format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::commands {

struct ImportColumn {
  std::string name;  // NAME, EST, NORD, QUOTA, DESCRIPTION or "<ignore>"
  std::int32_t start = 0;   // fixed columns only, 1-based character
  std::int32_t length = 0;  // fixed columns only
};

// One format; the same record is the current import request.
struct ImportFormat {
  std::string FileName;
  std::string FormatName;
  std::string Extension;
  std::int16_t Kind = 0;  // 0 separated fields, 1 fixed columns
  std::string Separator;
  std::vector<ImportColumn> Columns;  // 1..ColumnCount in the file; empty: never sized
  std::int32_t ColumnCount = 0;
  std::int32_t SkipLines = 0;
  std::int16_t CrFlag = 0;  // -1 one record per line, 0 several records per line
  bool operator==(const ImportFormat&) const = default;
};

inline bool operator==(const ImportColumn& a, const ImportColumn& b) {
  return a.name == b.name && a.start == b.start && a.length == b.length;
}

// The formats as stored, and the import request the dialogs fill.
extern std::vector<ImportFormat> ImportFormats;
extern ImportFormat ImportRequest;

// "MVimport.flt" in the user's config folder ("" when none can be found).
std::string ImportFormatsPath();
// For tests: the file used instead of the config folder's ("" restores it).
void SetImportFormatsPath(std::string path);

// The bytes of a list, and a list from bytes. `problem` (when given) is emptied, or
// says why reading stopped early: the formats read whole before it are returned.
std::string ImportFormatsBytes(const std::vector<ImportFormat>& formats);
std::vector<ImportFormat> ParseImportFormats(std::string_view bytes, std::string* problem = nullptr);

// Reads the file into ImportFormats (a missing file: an empty list; a damaged one:
// the whole formats before the damage and a message box naming the file).
void LoadImportFormats();
// Writes ImportFormats through a temporary file; a failure shows a message box and
// answers false, the old file untouched.
bool SaveImportFormats();

}  // namespace mdv::commands
