/*
 * Holds the import formats in memory and moves them to and from one binary file. Loading empties
 * the list, reads the bytes and parses them as far as they are sound; saving writes the whole list
 * again and replaces the file. WriteFormat and ReadFormat must agree on field order and widths,
 * since the file carries no field names or version. A base::Error ends in a message box in the
 * load and save functions.
 */
#include "program/commands/import_formats.h"

#include <filesystem>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "platform/host.h"
#include "platform/settings.h"
#include "program/services/string_table.h"

namespace mdv::commands {

std::vector<ImportFormat> ImportFormats;
ImportFormat ImportRequest;

namespace {

// A static inside a function is built on first use, so the path can be set before this file's
// globals are initialised. Empty means no override.
std::string& PathOverride() {
  static std::string path;
  return path;
}

void WriteFormat(base::BinaryWriter& out, const ImportFormat& f) {
  out.Text(f.FileName);
  out.Text(f.FormatName);
  out.Text(f.Extension);
  out.I16(f.Kind);
  out.Text(f.Separator);
  // An empty table is written as an absent array, which comes back without dimensions and leaves
  // Columns empty.
  if (f.Columns.empty()) {
    out.AbsentArray();
  } else {
    out.ArrayDescriptor(static_cast<std::int32_t>(f.Columns.size()), 1);
    for (const ImportColumn& c : f.Columns) {
      out.Text(c.name);
      out.I32(c.start);
      out.I32(c.length);
    }
  }
  out.I32(f.ColumnCount);
  out.I32(f.SkipLines);
  out.I16(f.CrFlag);
}

ImportFormat ReadFormat(base::BinaryReader& in) {
  ImportFormat f;
  f.FileName = in.Text();
  f.FormatName = in.Text();
  f.Extension = in.Text();
  f.Kind = in.I16();
  f.Separator = in.Text();
  const std::vector<base::ArrayBound> dims = in.ArrayDescriptor();
  if (dims.size() > 1) throw base::Error(5, "a column table of more than one dimension");
  if (dims.size() == 1) {
    // A column holds at least its text length and two numbers.
    in.CheckCount(dims[0].count, 10);
    // Sized only after the count check, so a damaged count is caught before memory is asked for.
    // The 10 is a 2-byte text length plus two 4-byte numbers.
    f.Columns.resize(static_cast<std::size_t>(dims[0].count));
    for (ImportColumn& c : f.Columns) {
      c.name = in.Text();
      c.start = in.I32();
      c.length = in.I32();
    }
  }
  f.ColumnCount = in.I32();
  f.SkipLines = in.I32();
  f.CrFlag = in.I16();
  return f;
}

}  // namespace

std::string ImportFormatsPath() {
  if (!PathOverride().empty()) return PathOverride();
  const std::string folder = platform::DefaultSettingsFolder();
  // The name is appended directly, so the folder must already end with a separator.
  return folder.empty() ? std::string() : folder + "MVimport.flt";
}

void SetImportFormatsPath(std::string path) { PathOverride() = std::move(path); }

std::string ImportFormatsBytes(const std::vector<ImportFormat>& formats) {
  base::BinaryWriter out;
  out.I32(static_cast<std::int32_t>(formats.size()));
  for (const ImportFormat& f : formats) WriteFormat(out, f);
  return out.Take();
}

// With a count of 5 and a third format cut short, two formats are returned and the problem begins
// "format 3: ". Empty input is an empty list without a problem.
std::vector<ImportFormat> ParseImportFormats(std::string_view bytes, std::string* problem) {
  if (problem != nullptr) problem->clear();
  std::vector<ImportFormat> formats;
  base::BinaryReader in(bytes);
  try {
    if (bytes.empty()) return formats;
    const std::int32_t n = in.I32();
    if (n < 0) throw base::Error(9, "a negative number of formats");
    // The format is added only once ReadFormat has returned, so a half-read one never enters the
    // list.
    for (std::int32_t i = 0; i < n; ++i) formats.push_back(ReadFormat(in));
  } catch (const base::Error& e) {
    if (problem != nullptr)
      *problem = "format " + std::to_string(formats.size() + 1) + ": " + e.what();
  }
  return formats;
}

void LoadImportFormats() {
  // Cleared first, so that each early return below leaves an empty list and not the previous one.
  ImportFormats.clear();
  const std::string path = ImportFormatsPath();
  if (path.empty()) return;
  std::string bytes;
  try {
    if (!base::ReadFileIfExists(path, bytes)) return;  // no file yet: no formats
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbExclamation, "Mendrova");
    return;
  }
  std::string problem;
  ImportFormats = ParseImportFormats(bytes, &problem);
  if (!problem.empty()) {
    platform::Host().MessageBox(
        program::GetLangString(10986, base::Variant(std::string(
                                          "The import formats file is damaged, the formats before the damage were read:"))) +
            " " + path + " (" + problem + ").",
        platform::kMbExclamation, "Mendrova");
  }
}

bool SaveImportFormats() {
  const std::string path = ImportFormatsPath();
  try {
    // Thrown to the catch below so that a missing folder is reported in the same box as a failed
    // write.
    if (path.empty()) throw base::Error(76, "no configuration folder");
    std::error_code ec;
    // The error code is not examined; a folder that could not be made shows up when the file is
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    base::WriteFileAtomic(path, ImportFormatsBytes(ImportFormats));
    return true;
  } catch (const base::Error& e) {
    platform::Host().MessageBox(
        program::GetLangString(10987, base::Variant(std::string("The import formats could not be saved to"))) + " " +
            path + ": " + e.what(),
        platform::kMbCritical, "Mendrova");
    return false;
  }
}

}  // namespace mdv::commands
