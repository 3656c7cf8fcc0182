#pragma once
// The point import: the import dialog, then the chosen file read into the active
// model's points with the request's format (or handed to the DXF importers).

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/commands/import_formats.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}
namespace mdv::workspace {
class ImportNames;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

// What the import dialog's second list asks for (its 0-based position).
enum class ImportOption { kAdd = 0, kNewSurvey = 1, kReplacePoints = 2, kConstraintsOnly = 3 };

void Importa(GrafWindow& Graf);
// Reads ImportRequest's file into the active model's points (undo snapshot first) for
// what `option` asks. For "Replace the points" of a survey that holds points, a file
// with a line that gave no point has not been wholly read, so nothing of it stays and
// the box says why and that the survey keeps its points. The points are named by
// workspace::ImportNames: beside the survey's (add) or among their own (a new survey,
// a replace); the breaklines of kConstraintsOnly keep the file's names.
void ImportaFromASCII(GrafWindow& Graf, ImportOption option = ImportOption::kAdd);

// The words of a replace that met a fault in the file: why, and that the survey keeps
// its `points`.
std::string KeptText(const std::string& fault, std::int32_t points);
// The points appended to `pt` after its first `before` go (a replace or a read that
// failed part way keeps nothing of the file).
void RemoveAppended(terrain::PointList& pt, std::int32_t before);
// ImportaFromASCII as the file-open dialog runs it: a file that brings no point leaves
// no undo step, and a failure part way leaves the survey as it was and says so.
void ImportaTextFile(GrafWindow& Graf);

// The undo snapshot a reader takes before it reads: none when the import command took
// it already, before it made the survey the points go into (Undo takes that back too).
// False: Esc stopped it, or it could not be taken and the user stopped the import.
[[nodiscard]] bool ImportSnapshot(GrafWindow& Graf);

// The memory the import takes as free when it sizes what it admits (base::MemoryFree;
// tests put a small figure in).
extern std::uint64_t (*ImportMemoryFree)();

extern ImportOption ImportTarget;

// The reading itself: every record of `text` (the whole file) appended to `points` with
// `format`; `progress` is called with the characters read so far, at most once per
// hundredth of `text`. Answers the number of points added. A fixed-column format reads
// one record a line, each field from its 1-based start character for its length,
// blanks around it dropped.
struct ImportLayer {
  std::string Name;
  bool Visible = false;
  bool Locked = false;
};
// Lines that give no point: a coordinate field that is not a number (an empty one
// included), fewer fields than the last coordinate column needs, or a coordinate beyond
// any survey's extent. Blank lines are passed over without a word.
enum class RefusedLine { kNotANumber, kTooFewFields, kOutOfExtent };
struct ImportReport {
  std::int64_t NotANumber = 0, TooFewFields = 0, OutOfExtent = 0;
  struct Line {
    std::int64_t Number;  // 1-based line of the file
    RefusedLine Why;
  };
  std::vector<Line> First;  // the first kReportedLines refused lines
  static constexpr std::size_t kReportedLines = 5;
  std::int64_t Refused() const { return NotANumber + TooFewFields + OutOfExtent; }
  void Add(std::int64_t line, RefusedLine why);
  // Points that came with a name another point holds and took a free number instead.
  struct Renaming {
    std::int64_t Line;  // 1-based line of the file
    std::string From;
    std::int64_t To;
  };
  std::int64_t Renamed = 0;
  std::vector<Renaming> FirstRenamed;  // the first kReportedLines of them
};
// Plan coordinates beyond this, or elevations beyond kMostElevation, are no survey's.
inline constexpr double kMostCoordinate = 1e9;
inline constexpr double kMostElevation = 1e6;
inline bool PlausiblePoint(double x, double y, double z) {
  return std::fabs(x) <= kMostCoordinate && std::fabs(y) <= kMostCoordinate && std::fabs(z) <= kMostElevation;
}

// Where the reading of a file piece by piece stands (each piece whole lines): the
// points added and the lines read before the piece; each call carries it on, so that
// default names and reported line numbers count over the whole file. TextBytes adds up
// the names and descriptions too long to be held inside their point's own record.
struct SurveyTextPosition {
  std::int32_t Added = 0;
  std::int64_t Lines = 0;
  std::int64_t TextBytes = 0;
};
// With `names`, each point is named by it (one name, one place); without, it keeps the
// file's name, or takes its count when it has none.
std::int32_t ReadSurveyText(std::string_view text, const ImportFormat& format,
                            const ImportLayer& layer, terrain::PointList& points,
                            const std::function<void(double done)>& progress = {},
                            ImportReport* report = nullptr, SurveyTextPosition* at = nullptr,
                            workspace::ImportNames* names = nullptr);
// The message for the refused lines of an import; empty when none was refused.
std::string RefusedLinesText(const ImportReport& report);
// The message for the points renamed by an import; empty when none was.
std::string RenamedPointsText(const ImportReport& report);
// A point that took a new name, as such a message lists it: "where: from, now to".
std::string RenamingLine(const std::string& where, const std::string& from, std::int64_t to);
// Such a message: `count` and `head` (the words for one or for many), the `lines` of
// the first renamed points, and "..." when they are not all listed.
std::string RenamingsText(std::int64_t count, const std::string& head, const std::vector<std::string>& lines);

}  // namespace mdv::commands
