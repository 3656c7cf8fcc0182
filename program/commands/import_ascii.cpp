#include "program/commands/import_ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/coordinate_text.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/file_buffer.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/import_dialogs.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

enum class Role { kIgnore, kName, kEast, kNorth, kElevation, kDescription };

Role RoleOf(std::string_view name) {
  if (base::EqualsNoCase(name, "NAME")) return Role::kName;
  if (base::EqualsNoCase(name, "EST")) return Role::kEast;
  if (base::EqualsNoCase(name, "NORD")) return Role::kNorth;
  if (base::EqualsNoCase(name, "QUOTA")) return Role::kElevation;
  if (base::EqualsNoCase(name, "DESCRIPTION")) return Role::kDescription;
  return Role::kIgnore;
}

// "," or "." as decimal separator; empty or unreadable text gives 0. Plain numbers
// are read in place, anything else as the program reads typed numbers.
double FieldNumber(std::string_view text) {
  if (!text.empty()) {
    const char c = text.front();
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      double v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v)) return v;
    }
  }
  try {
    return program::ToDouble(base::Variant(text));
  } catch (const base::Error&) {
    return 0;
  }
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t more = b < 0x80            ? 0
                             : (b & 0xE0) == 0xC0 ? 1
                             : (b & 0xF0) == 0xE0 ? 2
                             : (b & 0xF8) == 0xF0 ? 3
                                                  : 4;
    if (more == 4) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// Texts of the file: UTF-8 files keep theirs, others are read as Windows-1252.
std::string Text(std::string_view s) {
  return ValidUtf8(s) ? std::string(s) : base::Cp1252ToUtf8(s);
}

// Whether `name` is the decimal text std::to_string writes for a whole number (no sign
// but "-", no leading zero, no blank), and that number.
bool WholeNumberName(std::string_view name, std::int64_t& number) {
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data(), end, number);
  if (error != std::errc() || at != end) return false;
  const std::string_view digits = name.front() == '-' ? name.substr(1) : name;
  return !digits.empty() && (digits.front() != '0' || name == "0");
}

struct Record {
  double X = 0, Y = 0, Z = 0;
  std::string_view Name, Description;
  bool BadNumber = false;  // a coordinate field that does not read as a number
};

// A coordinate field: blanks around it allowed, "," or "." as decimal separator, nothing
// else beside the number. An empty field is no number either.
bool CoordinateNumber(std::string_view text, double& out) { return base::ReadCoordinate(text, &out); }

bool BlankLine(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Splits `line` at every occurrence of `sep` (letters compared without regard to case).
template <class F>
void Split(std::string_view line, std::string_view sep, bool folded, F&& part) {
  if (sep.empty()) {
    part(line);
    return;
  }
  std::size_t from = 0;
  for (;;) {
    std::size_t at = std::string_view::npos;
    if (!folded) {
      at = line.find(sep, from);
    } else {
      for (std::size_t i = from; i + sep.size() <= line.size(); ++i) {
        if (base::EqualsNoCase(line.substr(i, sep.size()), sep)) {
          at = i;
          break;
        }
      }
    }
    if (at == std::string_view::npos) {
      part(line.substr(from));
      return;
    }
    part(line.substr(from, at - from));
    from = at + sep.size();
  }
}

// The part of `line` from 1-based character `start` on, `length` characters long;
// whatever of it the line holds. Characters, not bytes, where the line is UTF-8.
std::string_view FixedField(std::string_view line, std::int32_t start, std::int32_t length) {
  if (start < 1 || length < 1) return {};
  bool ascii = true;
  for (char ch : line) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii || !ValidUtf8(line)) {
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= line.size()) return {};
    return line.substr(from, static_cast<std::size_t>(length));
  }
  // Byte offset of each character boundary that matters.
  std::size_t at = 0, begin = line.size(), end = line.size();
  const std::int64_t stop = static_cast<std::int64_t>(start) + length;  // no overflow
  std::int64_t index = 1;
  for (;;) {
    if (index == start) begin = at;
    if (index == stop) {
      end = at;
      break;
    }
    if (at >= line.size()) break;
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    ++index;
  }
  return begin >= end ? std::string_view() : line.substr(begin, end - begin);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void ImportReport::Add(std::int64_t line, RefusedLine why) {
  (why == RefusedLine::kNotANumber    ? NotANumber
   : why == RefusedLine::kTooFewFields ? TooFewFields
                                       : OutOfExtent) += 1;
  if (First.size() < kReportedLines) First.push_back({line, why});
}

std::string RenamingLine(const std::string& where, const std::string& from, std::int64_t to) {
  return where + ": " + from + ", " + program::GetLangString(17182, "now") + " " + std::to_string(to);
}

std::string RenamingsText(std::int64_t count, const std::string& head, const std::vector<std::string>& lines) {
  std::string text = std::to_string(count) + " " + head;
  for (const std::string& line : lines) text += "\r\n" + line;
  if (count > static_cast<std::int64_t>(lines.size())) text += "\r\n...";
  return text;
}

std::string RenamedPointsText(const ImportReport& report) {
  if (report.Renamed == 0) return {};
  std::vector<std::string> lines;
  for (const ImportReport::Renaming& r : report.FirstRenamed) {
    lines.push_back(
        RenamingLine(program::GetLangString(11405, "Line") + " " + std::to_string(r.Line), r.From, r.To));
  }
  return RenamingsText(
      report.Renamed,
      report.Renamed == 1
          ? program::GetLangString(17180, "point of the file took a new name: another point of the survey holds its own:")
          : program::GetLangString(17181, "points of the file took a new name: other points of the survey hold theirs:"),
      lines);
}

std::string RefusedLinesText(const ImportReport& report) {
  if (report.Refused() == 0) return {};
  auto why = [](RefusedLine w) {
    return program::GetLangString(w == RefusedLine::kNotANumber    ? 11402
                                  : w == RefusedLine::kTooFewFields ? 11403
                                                                    : 11404);
  };
  std::string text = std::to_string(report.Refused()) + " " +
                     (report.Refused() == 1 ? program::GetLangString(16610, "line of the file gave no point:")
                                            : program::GetLangString(11401));
  for (const ImportReport::Line& l : report.First) {
    text += "\r\n" + program::GetLangString(11405) + " " + std::to_string(l.Number) + ": " + why(l.Why);
  }
  if (report.Refused() > static_cast<std::int64_t>(report.First.size())) text += "\r\n...";
  return text;
}

std::int32_t ReadSurveyText(std::string_view text, const ImportFormat& format,
                            const ImportLayer& layer, terrain::PointList& points,
                            const std::function<void(double done)>& progress,
                            ImportReport* report, SurveyTextPosition* at, workspace::ImportNames* names) {
  std::vector<Role> roles;
  const std::int32_t columns = std::max<std::int32_t>(0, format.ColumnCount);
  for (std::int32_t c = 0; c < columns; ++c) {
    roles.push_back(static_cast<std::size_t>(c) < format.Columns.size()
                        ? RoleOf(format.Columns[static_cast<std::size_t>(c)].name)
                        : Role::kIgnore);
  }
  bool folded = false;
  for (char ch : format.Separator) folded = folded || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
  const bool one_per_line = format.CrFlag != 0;
  const base::Variant visible(static_cast<std::int16_t>(layer.Visible ? 1 : 0));
  const base::Variant locked(static_cast<std::int16_t>(layer.Locked ? 1 : 0));
  const base::Variant layer_name(layer.Name);
  const std::int32_t added_before = at != nullptr ? at->Added : 0;
  std::int32_t added = added_before;
  std::int64_t text_bytes = at != nullptr ? at->TextBytes : 0;

  // Points go in by runs that share their keys, so the layer's name and flags are
  // stored once per run instead of once per point; the sets hold what setting the keys
  // point by point would (Name, Layer, LayerVisible, LayerLocked, Dex, in that order).
  struct Run {
    bool with_layer = false, with_dex = false;
    std::vector<std::array<double, 3>> xyz;
    std::vector<terrain::CellValue> names;
    std::vector<base::Variant> dexes;
  } run;
  ImportReport ignored;
  ImportReport& refused = report != nullptr ? *report : ignored;
  std::int64_t line_number = at != nullptr ? at->Lines : 0;
  constexpr std::size_t kRunRows = 1 << 16;
  auto flush = [&] {
    if (run.xyz.empty()) return;
    std::string_view keys[5];
    base::Variant constant[5];
    std::size_t n = 0;
    keys[n++] = "Name";
    if (run.with_layer) {
      constant[n] = layer_name;
      keys[n++] = "Layer";
    }
    constant[n] = visible;
    keys[n++] = "LayerVisible";
    constant[n] = locked;
    keys[n++] = "LayerLocked";
    const std::span<const std::string_view> all(keys, run.with_dex ? n + 1 : n);
    if (run.with_dex) {
      keys[n] = "Dex";
      points.AddVertices(run.xyz, all, [&](std::int32_t row, std::size_t c) {
        const auto r = static_cast<std::size_t>(row);
        // Each cell is asked for once: the texts can move.
        return c == 0 ? std::move(run.names[r])
                      : terrain::CellValue(c == n ? std::move(run.dexes[r]) : constant[c]);
      });
    } else {
      points.AddVertices(
          run.xyz, all, [&](std::int32_t row, std::size_t) { return std::move(run.names[static_cast<std::size_t>(row)]); },
          std::span<const base::Variant>(constant + 1, n - 1));
    }
    run.xyz.clear();
    run.names.clear();
    run.dexes.clear();
  };
  auto add = [&](const Record& r, bool with_layer) {
    ++added;
    const bool with_dex = !r.Description.empty();
    if (!run.xyz.empty() && (run.with_layer != with_layer || run.with_dex != with_dex || run.xyz.size() >= kRunRows))
      flush();
    run.with_layer = with_layer;
    run.with_dex = with_dex;
    run.xyz.push_back({r.X, r.Y, r.Z});
    // Texts beyond the short ones a string holds in place take memory of their own.
    if (r.Name.size() > 15) text_bytes += static_cast<std::int64_t>(r.Name.size()) + 1;
    if (r.Description.size() > 15) text_bytes += static_cast<std::int64_t>(r.Description.size()) + 1;
    // A name that is a whole number's own text is kept as the number: a survey's names
    // mostly count up, and such a run holds no texts until one is read.
    std::int64_t number = added;
    bool numbered = r.Name.empty();
    if (names != nullptr) {
      const workspace::ImportNames::Given given = names->Give(r.Name, added);
      numbered = !given.kept;
      number = given.number;
      if (given.renamed) {
        ++refused.Renamed;
        if (refused.FirstRenamed.size() < ImportReport::kReportedLines)
          refused.FirstRenamed.push_back({line_number, Text(r.Name), number});
      }
    }
    if (numbered || WholeNumberName(r.Name, number)) {
      run.names.emplace_back(terrain::DecimalText{number});
    } else {
      run.names.emplace_back(base::Variant(Text(r.Name)));
    }
    if (with_dex) run.dexes.emplace_back(Text(r.Description));
  };
  auto coordinate = [](Record& r, double& v, std::string_view value) {
    if (!CoordinateNumber(value, v)) {
      v = FieldNumber(value);
      r.BadNumber = true;
    }
  };
  auto apply = [&](Record& r, Role role, std::string_view value) {
    switch (role) {
      case Role::kName: r.Name = value; break;
      case Role::kEast: coordinate(r, r.X, value); break;
      case Role::kNorth: coordinate(r, r.Y, value); break;
      case Role::kElevation: coordinate(r, r.Z, value); break;
      case Role::kDescription: r.Description = value; break;
      case Role::kIgnore: break;
    }
  };
  // The fields a line needs: up to its last coordinate column.
  std::int32_t needed = 0;
  for (std::int32_t c = 0; c < columns; ++c) {
    const Role role = roles[static_cast<std::size_t>(c)];
    if (role == Role::kEast || role == Role::kNorth || role == Role::kElevation) needed = c + 1;
  }
  // A record that reads is added; one that does not is counted against its line.
  auto take = [&](const Record& r, bool with_layer) {
    if (r.BadNumber) {
      refused.Add(line_number, RefusedLine::kNotANumber);
    } else if (!PlausiblePoint(r.X, r.Y, r.Z)) {
      refused.Add(line_number, RefusedLine::kOutOfExtent);
    } else {
      add(r, with_layer);
    }
  };

  const double step = static_cast<double>(text.size()) / 100;
  double next_report = step;
  std::size_t pos = 0;
  double done = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && static_cast<unsigned char>(line.front()) == 0xFF)
      line.remove_prefix(std::min<std::size_t>(2, line.size()));
    done += static_cast<double>(line.size());
    if (progress && done >= next_report) {
      progress(done);
      next_report = done + step;
    }
    ++line_number;
    if (BlankLine(line)) continue;
    if (format.Kind != 0) {
      // Fixed columns: one record per line, each field cut out by its start and length.
      Record r;
      bool short_line = false;
      for (std::int32_t c = 0; c < columns; ++c) {
        if (static_cast<std::size_t>(c) >= format.Columns.size()) break;
        const ImportColumn& col = format.Columns[static_cast<std::size_t>(c)];
        const std::string_view field = FixedField(line, col.start, col.length);
        if (c < needed && roles[static_cast<std::size_t>(c)] != Role::kIgnore && field.empty())
          short_line = true;
        apply(r, roles[static_cast<std::size_t>(c)], TrimBlanks(field));
      }
      if (short_line) {
        refused.Add(line_number, RefusedLine::kTooFewFields);
      } else {
        take(r, true);
      }
    } else if (one_per_line) {
      Record r;
      std::int32_t c = 0;
      Split(line, format.Separator, folded, [&](std::string_view part) {
        if (c < columns) apply(r, roles[static_cast<std::size_t>(c)], part);
        ++c;
      });
      if (c < needed) {
        refused.Add(line_number, RefusedLine::kTooFewFields);
      } else {
        take(r, true);
      }
    } else if (columns > 0) {
      // Each complete record is added, the line's last one included; values start
      // afresh for every record.
      Record r;
      std::int32_t c = 0;
      bool partial = false;  // the record being filled holds some text
      Split(line, format.Separator, folded, [&](std::string_view part) {
        if (c < needed && !BlankLine(part)) partial = true;
        apply(r, roles[static_cast<std::size_t>(c)], part);
        if (++c == columns) {
          take(r, false);
          r = Record{};
          c = 0;
          partial = false;
        }
      });
      if (c > 0 && partial) refused.Add(line_number, RefusedLine::kTooFewFields);
    }
  }
  flush();
  if (at != nullptr) *at = {added, line_number, text_bytes};
  return added - added_before;
}

ImportOption ImportTarget = ImportOption::kAdd;
std::uint64_t (*ImportMemoryFree)() = base::MemoryFree;

namespace {

// Set while Importa runs a reader after taking the import's snapshot itself.
bool import_snapshot_taken = false;

struct SnapshotTakenScope {
  explicit SnapshotTakenScope(bool taken) { import_snapshot_taken = taken; }
  ~SnapshotTakenScope() { import_snapshot_taken = false; }
  SnapshotTakenScope(const SnapshotTakenScope&) = delete;
  SnapshotTakenScope& operator=(const SnapshotTakenScope&) = delete;
};

// The file is read a piece at a time, each piece whole lines: the text of a file is
// never held whole beside the points it gives (it was: a file took 4 to 5.5 times its
// size). Esc and the memory are looked at between pieces.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// No survey line comes near this, several records to a line or a long ignored field
// included: a longer one is a wrong file (a disk image, a zero-filled download),
// refused once it is this long rather than held whole.
constexpr std::uint64_t kLongestLine = std::uint64_t{4} << 20;
// What a stored point takes besides its long texts: its coordinates, its set of Name,
// Layer, LayerVisible and LayerLocked, and the room the tables keep as they grow
// (measured: 3M points of short names peak at 104 bytes a point).
constexpr double kPointBytes = 112;

// The memory the points of the whole file would take, foreseen from what the bytes
// read so far gave, the start of a line not yet ended included: a few short lines
// before a line of megabytes (a wrong file) do not foresee the whole file as lines
// that short, and that line is refused for what it is.
// `names` is what the names held so far take (none, numbers, or texts beside the points').
double ForeseenBytes(const SurveyTextPosition& at, std::uint64_t read, std::uint64_t size, double names) {
  if (read == 0) return 0;
  return (static_cast<double>(at.Added) * kPointBytes + static_cast<double>(at.TextBytes) + names) *
         (static_cast<double>(size) / static_cast<double>(read));
}

std::string SizeText(double bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  std::size_t u = 0;
  while (bytes >= 1024 && u + 1 < std::size(units)) bytes /= 1024, ++u;
  char text[48];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return text;
}

}  // namespace

bool ImportSnapshot(GrafWindow& Graf) {
  if (import_snapshot_taken) return true;
  // The snapshot of a large project takes seconds: Esc stops the import there, as it
  // does in the reading.
  EscStops esc;
  return Graf.doc().Undo_Add(true);
}

std::string KeptText(const std::string& fault, std::int32_t points) {
  return fault + "\r\n" + program::GetLangString(13751) + " " + std::to_string(points) + " " +
         program::GetLangString(11412) + ". " + program::GetLangString(11963);
}

void RemoveAppended(terrain::PointList& pt, std::int32_t before) {
  if (before < 0 || pt.Count() <= before) return;
  std::vector<std::int32_t> added;
  added.reserve(static_cast<std::size_t>(pt.Count() - before));
  for (std::int32_t i = before + 1; i <= pt.Count(); ++i) added.push_back(i);
  pt.RemovePoints(added);
}

void ImportaFromASCII(GrafWindow& Graf, ImportOption option) {
  const bool whole_only = option == ImportOption::kReplacePoints;
  workspace::Document& d = Graf.doc();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  platform::HostServices& host = platform::Host();
  const ImportFormat& f = ImportRequest;
  PointerScope pointer;
  Graf.SetPanel(2, program::GetLangString(10372), 0, 0);
  auto fail = [&](const std::string& text) {
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    host.MessageBox(text, platform::kMbCritical, "Mendrova");
  };
  auto too_large = [&](const std::string& what, double bytes, std::uint64_t free) {
    fail(program::GetLangString(11801, "The file is too large to read:") + " " + f.FileName + " (" +
         what + " " + SizeText(bytes) + ", " + program::GetLangString(11804, "memory free") + " " +
         SizeText(static_cast<double>(free)) + ")");
  };
  // Regular files only: a folder, a device such as /dev/zero or a pipe is refused
  // rather than read without end or waited on.
  std::unique_ptr<base::FileReader> file;
  try {
    file = std::make_unique<base::FileReader>(f.FileName);
  } catch (const base::Error& e) {
    fail(e.description());
    return;
  }
  const std::uint64_t size = file->size();
  const std::uint64_t free = ImportMemoryFree();
  // Each point takes more than its line: a file larger than the memory free cannot fit.
  if (static_cast<double>(size) > static_cast<double>(free)) {
    too_large(program::GetLangString(11964, "file size"), static_cast<double>(size), free);
    return;
  }
  if (!ImportSnapshot(Graf)) {
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  program::ProgressStart(static_cast<double>(size));
  ImportLayer layer;
  layer.Name = program::CurrentLayerName;
  program::LayerFlags(layer.Name, layer.Visible, layer.Locked);
  ImportReport report;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  const std::int32_t before = pt.Count();
  // One name, one place: beside the survey's points, or among the file's own where they
  // take the survey's place; a breakline's vertices keep the file's names.
  std::optional<workspace::ImportNames> names;
  if (option != ImportOption::kConstraintsOnly) names.emplace(pt, option == ImportOption::kAdd ? before : 0);
  // The survey's own names are held once, whatever the file's size.
  const double survey_names = names ? static_cast<double>(names->Bytes()) : 0;
  SurveyTextPosition at;
  EscStops esc;
  terrain::Status& status = terrain::CurrentStatus();
  std::string piece;
  std::uint64_t offset = 0;  // of the piece's first byte in the file
  std::uint64_t read = 0;    // bytes of the file read into pieces
  std::uint64_t line_bytes = 0;  // of the line being read, up to the last byte read
  std::int64_t lines = 0;        // lines ended up to the last byte read
  bool stopped = false, large = false, reserved = false, long_line = false;
  auto report_progress = [&](std::uint64_t at_byte) {
    program::ProgressValue(static_cast<double>(at_byte));
    status.SendEvents(static_cast<std::int32_t>(100.0 * static_cast<double>(at_byte) /
                                                std::max(1.0, static_cast<double>(size))),
                      true);
    return terrain::TakeCancel();
  };
  try {
    for (bool end = false; !end && !long_line;) {
      // A piece of whole lines: more is read while no line ends in it.
      std::size_t cut = std::string::npos;
      while (cut == std::string::npos && !end) {
        const std::size_t have = piece.size();
        piece.resize(have + kPieceBytes);
        const std::size_t got = file->ReadAt(read, piece.data() + have, kPieceBytes);
        piece.resize(have + got);
        read += got;
        end = got == 0;
        // Only the new bytes: a long line is not searched again and again.
        const std::string_view fresh = std::string_view(piece).substr(have);
        for (std::size_t from = 0;;) {
          const std::size_t nl = fresh.find('\n', from);
          line_bytes += (nl == std::string_view::npos ? fresh.size() : nl) - from;
          if (line_bytes > kLongestLine) break;
          if (nl == std::string_view::npos) break;
          cut = have + nl;
          line_bytes = 0;
          ++lines;
          from = nl + 1;
        }
        if (line_bytes > kLongestLine) {
          long_line = true;
          break;
        }
        // Esc is read while a piece is gathered too, not only between pieces.
        if (cut == std::string::npos && !end && report_progress(read)) {
          stopped = true;
          break;
        }
      }
      if (stopped) break;
      if (long_line) {
        fail(program::GetLangString(11960, "This is no survey file: a line is longer than any survey line can be.") +
             "\r\n" + f.FileName + "\r\n" + program::GetLangString(11405, "Line") + " " +
             std::to_string(lines + 1) + ": " + program::GetLangString(11961, "more than") + " " +
             SizeText(static_cast<double>(kLongestLine)));
        break;
      }
      const std::size_t take = end ? piece.size() : cut + 1;
      ReadSurveyText(std::string_view(piece).substr(0, take), f, layer, pt,
                     [&](double done) { program::ProgressValue(static_cast<double>(offset) + done); }, &report, &at,
                     names ? &*names : nullptr);
      offset += take;
      piece.erase(0, take);
      const double foreseen =
          ForeseenBytes(at, read, size, names ? static_cast<double>(names->Bytes()) - survey_names : 0) + survey_names;
      if (foreseen > static_cast<double>(free)) {
        large = true;
        too_large(program::GetLangString(11803, "its points need about"), foreseen, free);
        break;
      }
      // Room for the points foreseen (from the same bytes), once: the table grows
      // without moving them.
      if (!reserved && at.Added > 0 && !end) {
        const double more = static_cast<double>(at.Added) * (static_cast<double>(size) / static_cast<double>(read) - 1);
        pt.Reserve(static_cast<std::int32_t>(std::min(more * 1.05, 1e9)));
        reserved = true;
      }
      if (report_progress(offset)) {
        stopped = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    // The foresight was wrong or the memory went elsewhere: say what happened.
    large = true;
    fail(program::GetLangString(11962, "Memory ran out while reading the file:") + " " + f.FileName + " (" +
         SizeText(static_cast<double>(read)) + " / " + SizeText(static_cast<double>(size)) + ")\r\n" +
         program::GetLangString(11963, "Nothing of the file was imported."));
  }
  // Part of a file must not replace a whole survey: a line that gave no point keeps it.
  const bool kept = whole_only && before > 0 && report.Refused() > 0;
  if (stopped || large || long_line || kept) {
    // Nothing of the file stays: the survey is as it was.
    RemoveAppended(pt, before);
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    Graf.Redraw();
    if (!stopped && !large && !long_line) {
      host.MessageBox(KeptText(RefusedLinesText(report), before), platform::kMbExclamation,
                      program::GetLangString(10160));
    }
    return;
  }
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  if (pt.Count() > 0) {
    pt.GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
    for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
  }
  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  host.SetCursor(platform::Cursor::kDefault);
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
  // After the picture, so the user sees what did come in beside what did not, and
  // under which names.
  std::string said = RefusedLinesText(report);
  if (const std::string renamed = RenamedPointsText(report); !renamed.empty())
    said += (said.empty() ? "" : "\r\n\r\n") + renamed;
  if (!said.empty()) host.MessageBox(said, platform::kMbExclamation, program::GetLangString(10160));
}

namespace {

// Whether the import makes the survey it goes into: a new one asked for, or none to
// take (a section shown and no terrain model).
bool MakesSurvey(const workspace::Document& d, ImportOption option) {
  return option == ImportOption::kNewSurvey || !ShownOrFirstSurvey(d);
}

// The survey an import goes into: a section shown gives way to the first terrain model
// (its points would land in the section's profile), a new survey is made and shown.
void ChooseTarget(GrafWindow& Graf, ImportOption option) {
  workspace::Document& d = Graf.doc();
  workspace::MeshPtr target = d.ActiveMesh;
  if (option == ImportOption::kNewSurvey) {
    target = std::make_shared<workspace::Mesh>();
    target->Name = d.NewMeshName("DTM 1");
    d.MeshCollection.push_back(target);
  } else if (!target || target->IsSection()) {
    target = ShownOrFirstSurvey(d);
    if (!target) {
      target = std::make_shared<workspace::Mesh>();
      target->Name = d.NewMeshName("DTM 1");
      d.MeshCollection.push_back(target);
    }
  }
  if (target == d.ActiveMesh && !d.SectionMode && !d.AllSectionsMode) return;
  d.ActiveMesh = target;
  d.SectionMode = false;
  d.AllSectionsMode = false;
  d.RefreshMeshList();
  d.Send3D();  // the preview shows the survey the points go into
}

// The points the import appended after the first `before` become what the option asks:
// the only points of the survey, or one breakline (the survey keeps its own). False when
// that leaves the project as it was (one point is no breakline).
bool ApplyOption(GrafWindow& Graf, ImportOption option, std::int32_t before,
                 std::size_t objects_before) {
  workspace::Document& d = Graf.doc();
  terrain::PointList& pt = *d.ActiveMesh->pt;
  bool converted = false;
  if (option == ImportOption::kConstraintsOnly) {
    // The lines a drawing brought become breaklines too.
    for (std::size_t i = objects_before; i < d.DrawingObjects.size(); ++i) {
      const auto* list = std::get_if<workspace::PointListPtr>(&d.DrawingObjects[i]);
      if (list == nullptr || !*list || (*list)->Model != terrain::tdPolyline) continue;
      (*list)->Model = terrain::csPath;
      workspace::BindToSurvey(**list, d.ActiveMesh->Id);
      Graf.ApplyLineStyle(**list);
      converted = true;
    }
  }
  const std::int32_t added = pt.Count() - before;
  if (added <= 0 || before < 0) {
    if (converted) Graf.Redraw();
    return true;
  }
  bool changed = true;
  if (option == ImportOption::kReplacePoints && before > 0) {
    // The survey's own list is not cut: the new points go into a copy that takes its
    // place, so a failure after this (drawing, memory) can give the list back whole.
    std::shared_ptr<terrain::PointList> fresh = pt.Clone();
    fresh->Selected = pt.Selected;
    fresh->Color = pt.Color;
    fresh->Elevation = pt.Elevation;
    fresh->Tag = pt.Tag;
    fresh->LastErrorCode = pt.LastErrorCode;
    std::vector<std::int32_t> old(static_cast<std::size_t>(before));
    for (std::int32_t i = 0; i < before; ++i) old[static_cast<std::size_t>(i)] = i + 1;
    fresh->RemovePoints(old);
    d.ActiveMesh->pt = std::move(fresh);
  } else if (option == ImportOption::kConstraintsOnly) {
    if (added >= 2) {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = terrain::csPath;
      // The points were meant for this survey: so is the line made of them.
      workspace::BindToSurvey(*line, d.ActiveMesh->Id);
      for (std::int32_t i = before + 1; i <= pt.Count(); ++i) {
        double x = 0, y = 0, z = 0;
        pt.GetPoint(i, x, y, z);
        line->AddVertex(x, y, z, 0);
        line->PointProperty(line->Count(), "Name", pt.PointProperty(i, "Name"));
      }
      Graf.ApplyLineStyle(*line);
      d.DrawingObjects.emplace_back(line);
    }
    RemoveAppended(pt, before);
    if (added < 2) {
      changed = d.DrawingObjects.size() > objects_before;
      platform::Host().MessageBox(program::GetLangString(11406), platform::kMbExclamation,
                                  program::GetLangString(10160));
    }
  } else {
    return true;
  }
  if (const terrain::PointList& now = *d.ActiveMesh->pt; now.Count() > 0) {
    workspace::DrawingExtentsRecord& e = d.DrawingExtents;
    now.GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
    for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
    d.SetupDTMExtents();
  }
  Graf.Redraw();
  return changed;
}

}  // namespace

namespace {

// The extents an import rewrites, in the document and in the panel, to be put back.
struct ExtentsBefore {
  static constexpr const char* kKeys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  workspace::DrawingExtentsRecord record;
  std::array<base::Variant, 6> panel;
  explicit ExtentsBefore(workspace::Document& d) : record(d.DrawingExtents) {
    for (std::size_t i = 0; i < 6; ++i) panel[i] = d.Panel().Value(kKeys[i]);
  }
  void Restore(workspace::Document& d) const {
    d.DrawingExtents = record;
    for (std::size_t i = 0; i < 6; ++i) d.Panel().Value(kKeys[i], panel[i]);
  }
};

base::Error NothingImported(const base::Error& e) {
  return base::Error(e.number(), e.description() + "\r\n" +
                                     program::GetLangString(11963, "Nothing of the file was imported."));
}

// The progress bar, status pane and cursor a reader left part way.
void ClearProgress(GrafWindow& Graf) {
  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  platform::Host().SetCursor(platform::Cursor::kDefault);
}

// Runs an import; a failure part way undoes what came so far and passes the error on,
// a reader's error saying that nothing of the file came in.
template <class Body, class Undo>
void AllOrNothing(Body&& body, Undo&& undo_all) {
  try {
    body();
  } catch (const base::Error& e) {
    undo_all();
    throw NothingImported(e);
  } catch (...) {
    undo_all();
    throw;
  }
}

}  // namespace

void ImportaTextFile(GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  const workspace::Document::UndoMark mark = d.Undo_Mark();
  const workspace::PointListPtr pt = d.ActiveMesh ? d.ActiveMesh->pt : nullptr;
  const std::int32_t before = pt ? pt->Count() : 0;
  const ExtentsBefore extents(d);
  // A failure part way leaves the survey, the extents and the undo ring as they were.
  auto undo_all = [&] {
    if (pt) RemoveAppended(*pt, before);
    extents.Restore(d);
    ClearProgress(Graf);
    d.Undo_TakeBack(mark);
    Graf.Redraw();
  };
  AllOrNothing([&] { ImportaFromASCII(Graf); }, undo_all);
  // A file that brought no point leaves no undo step and no change to save.
  if (!pt || pt->Count() <= before) d.Undo_TakeBack(mark);
}

void Importa(GrafWindow& Graf) {
  fImport dialog;
  platform::Host().ShowForm(dialog, true);
  if (ImportRequest.Extension.empty() || ImportRequest.FileName.empty()) return;
  const ImportOption option = ImportTarget;
  workspace::Document& d = Graf.doc();
  const workspace::Document::UndoMark mark = d.Undo_Mark();
  const workspace::MeshPtr active = d.ActiveMesh;
  const std::size_t surveys = d.MeshCollection.size();
  // The snapshot before a survey is made for the import, so that Undo takes it back too
  // (it left the survey behind, empty); the reader then takes none of its own.
  const bool makes_survey = MakesSurvey(d, option);
  if (makes_survey) {
    EscStops esc;
    if (!d.Undo_Add(true)) return;
  }
  const SnapshotTakenScope snapshot(makes_survey);
  ChooseTarget(Graf, option);
  const workspace::MeshPtr target = d.ActiveMesh;
  const std::int32_t before = target && target->pt ? target->pt->Count() : -1;
  // "Replace points" puts a new list in its place; a failure gives this one back.
  const workspace::PointListPtr points = target ? target->pt : nullptr;
  const std::size_t objects_before = d.DrawingObjects.size();
  const ExtentsBefore extents(d);
  // A survey made for the import and left empty goes, and the active one comes back.
  auto drop_new_survey = [&] {
    if (d.MeshCollection.size() > surveys && d.MeshCollection.back() == target && target->pt->Count() == 0) {
      d.MeshCollection.pop_back();
      if (std::find(d.MeshCollection.begin(), d.MeshCollection.end(), active) != d.MeshCollection.end())
        d.ActiveMesh = active;
      else
        d.ActiveMesh = d.MeshCollection.front();
      d.RefreshMeshList();
      d.Send3D();
      Graf.Redraw();
    }
  };
  // A reader or the option failing part way (an error, memory) leaves what came so far:
  // points appended and no line made of them. The project goes back to what it was,
  // the undo ring too, and the error is said.
  auto undo_all = [&] {
    if (target && points) target->pt = points;
    if (points) RemoveAppended(*points, before);
    if (d.DrawingObjects.size() > objects_before) d.DrawingObjects.resize(objects_before);
    extents.Restore(d);
    ClearProgress(Graf);
    drop_new_survey();
    d.Undo_TakeBack(mark);
    Graf.Redraw();
  };
  AllOrNothing([&] {
    if (!base::EqualsNoCase(ImportRequest.Extension, "DXF")) {
      ImportaFromASCII(Graf, option);
    } else if (ImportRequest.CrFlag == -1) {
      Graf.RunSeam("Graf.ImportFromDxf2");
    } else {
      Graf.RunSeam("Graf.ImportFromDXF");
    }
    // The readers only append: nothing more is nothing brought.
    const bool brought = (target && target->pt && target->pt->Count() > before) ||
                         d.DrawingObjects.size() > objects_before;
    if (!brought) {
      // An empty or wrong file: no undo step, no change to save, no survey made for it.
      drop_new_survey();
      d.Undo_TakeBack(mark);
      return;
    }
    if (d.ActiveMesh && d.ActiveMesh->pt && !ApplyOption(Graf, option, before, objects_before))
      d.Undo_TakeBack(mark);
  }, undo_all);
}

}  // namespace mdv::commands
