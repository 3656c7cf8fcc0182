#include "program/workspace/document.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <new>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/words.h"
#include "drawing/canvas/plandrix.h"
#include "platform/flex_grid.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/settings.h"
#include "program/services/frame.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/random_keys.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/project_file.h"
#include "program/workspace/settings_catalogue.h"
#include "terrain/model/status.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::workspace {

namespace {

constexpr const char* kExtentsSection = "Proprietà disegno";
constexpr const char* kExtentKeys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
constexpr double kExtentDefaults[6] = {-100, -100, 0, 100, 100, 20};

double* ExtentField(DrawingExtentsRecord& e, int i) {
  double* f[6] = {&e.xMin, &e.yMin, &e.zMin, &e.xMax, &e.yMax, &e.zMax};
  return f[i];
}

// Within what the program writes (kMostStoredNumber).
bool StorableNumber(double v) { return std::fabs(v) <= kMostStoredNumber; }

bool IsModelChunk(const std::string& tag) {
  for (const char* t : {"pt", "tr", "lvl", "vor", "pt2d", "ptSez"}) {
    if (base::EqualsNoCase(tag, t)) return true;
  }
  return false;
}

// A project written here holds only these tags: any other is a damaged one.
bool IsProjectChunk(const std::string& tag) {
  for (const char* t : {"app", "mesh", "plobj", "obj", "volumi"}) {
    if (base::EqualsNoCase(tag, t)) return true;
  }
  return IsModelChunk(tag);
}

// A kind a command gives the lines of the drawing (lines, polygons, outlines, sections,
// contours and the like): any other is a damaged one.
bool KnownLineKind(terrain::cEnumModel kind) {
  using namespace terrain;
  for (const cEnumModel k : {tdPoint, tdSection, tdCurveLevel, tdPolyline, tdPolygon, tdTriangleMesh,
                             tdSquareQuadMesh, csHull, csHole, csPath}) {
    if (kind == k) return true;
  }
  return false;
}

// Takes `in`, standing at a point list, past its kind, extents, tag, colour and
// elevation to its three counts (points, property sets, list-wide entries).
void SkipToPointCounts(base::BinaryReader& in) {
  in.Skip(4 + 64);
  (void)in.VariantValue();
  in.Skip(4 + 8);
}

// Where the point table of the point list that `in` stands at begins, as `in` counts
// (after the three counts); 0 when that does not read (the list's own reading then
// says why).
std::size_t PointTableAt(base::BinaryReader in) {
  try {
    SkipToPointCounts(in);
    in.Skip(12);
    return in.Position();
  } catch (const std::exception&) {
    return 0;
  }
}

// What a point list read from chunk `c` (tag folded, its table at `table_at`) holds
// that no save writes, said in `flaws`: a kind no command gives the list (a contour's 4
// one off was never drawn again) and points without a position (a NaN or infinite
// coordinate stopped the triangulation with a word on the format). Such points are
// left out; a survey's, a contour's and a section's list takes its usual kind, and
// false says a Voronoi cell or a line of another kind is left out.
bool CheckList(const ChunkRef& c, const std::string& tag, terrain::PointList& l, std::size_t table_at,
               std::vector<std::string>& flaws) {
  using namespace terrain;
  const auto said = [&](int text, const char* what, std::size_t at, const std::string& name) {
    flaws.push_back(program::GetLangString(text, what) + " " + std::to_string(PayloadFileByte(c, at)) + " (\"" +
                    name + "\")");
  };
  // Points without a position, and points beyond any survey (a coordinate past
  // kMostStoredNumber: the prompts and the imports take none past 1e9, and what is made
  // of such a point, a contour's elevation or a text at it, would be damage in turn).
  std::vector<std::int32_t> lost, far;
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    l.GetPoint(i, x, y, z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      lost.push_back(i);
    } else if (!StorableNumber(x) || !StorableNumber(y) || !StorableNumber(z)) {
      far.push_back(i);
    }
  }
  if (!lost.empty()) {
    said(14206, "Points without a position (a coordinate that is not a number), left out, the first at byte",
         table_at + 32 * static_cast<std::size_t>(lost.front()), c.tag + ": " + std::to_string(lost.size()));
  }
  if (!far.empty()) {
    said(15106, "Points beyond any survey (a coordinate larger than 1e15), left out, the first at byte",
         table_at + 32 * static_cast<std::size_t>(far.front()), c.tag + ": " + std::to_string(far.size()));
  }
  if (!lost.empty() || !far.empty()) {
    lost.insert(lost.end(), far.begin(), far.end());
    std::sort(lost.begin(), lost.end());
    l.RemovePoints(lost);
  }
  const cEnumModel kind = l.Model;
  // A section's trace is a copy of the line it was drawn along, its profile the cut
  // (or that copy); a survey's are new lists: never a contour or a mesh.
  const bool section_kind = kind == tdPoint || kind == tdSection || kind == tdPolyline || kind == tdPolygon ||
                            kind == csHull || kind == csHole || kind == csPath;
  const bool known = tag == "pt"                     ? kind == tdPoint
                     : tag == "lvl"                  ? kind == tdCurveLevel
                     : tag == "vor"                  ? kind == tdPoint || kind == tdPolyline || kind == tdPolygon
                     : tag == "pt2d" || tag == "ptsez" ? section_kind
                                                     : KnownLineKind(kind) && kind != tdCurveLevel;
  if (known) return true;
  // No command draws a contour as a drawing object (contours made lines are
  // polylines): a polyline's kind one bit off read as one, drawn and saved so.
  if (tag == "plobj" && kind == tdCurveLevel) {
    said(14207, "A list of a kind this program does not write for it, given its usual kind, at byte", 0,
         c.tag + ": " + std::to_string(kind));
    l.Model = tdPolyline;
    return true;
  }
  if (tag == "vor" || tag == "plobj") {
    said(13709, "A line of a kind this program does not write, left out, at byte", 0,
         c.tag + ": " + std::to_string(kind));
    return false;
  }
  said(14207, "A list of a kind this program does not write for it, given its usual kind, at byte", 0,
       c.tag + ": " + std::to_string(kind));
  l.Model = tag == "pt" ? tdPoint : tag == "lvl" ? tdCurveLevel : tag == "ptsez" ? tdSection : tdPolyline;
  return true;
}

// The doubles of a point list that no extent recomputes, read from chunk `c` (the list
// at `list_at`, its table at `table_at`): its elevation and each point's T. One that is
// not finite (a byte of its top turned it so) is no number a command writes, and drawn
// or saved it is another value: said with its byte, it takes its usual value (0, the
// point's index).
void CheckListNumbers(const ChunkRef& c, base::BinaryReader list_at, terrain::PointList& l, std::size_t table_at,
                      std::vector<std::string>& flaws) {
  // Not finite, or finite beyond any the program writes (kMostStoredNumber).
  const auto said = [&](std::size_t at, const std::string& name, double v) {
    flaws.push_back((std::isfinite(v) ? program::GetLangString(15105, "A number larger than any this program writes, given its usual value, at byte")
                                      : program::GetLangString(14804, "A number that is not finite, given its usual value, at byte")) +
                    " " + std::to_string(PayloadFileByte(c, at)) + " (\"" + c.tag + ": " + name + "\")");
  };
  if (!std::isfinite(l.Elevation) || !StorableNumber(l.Elevation)) {
    std::size_t at = 0;
    try {
      list_at.Skip(4 + 64);
      (void)list_at.VariantValue();
      at = list_at.Position() + 4;
    } catch (const std::exception&) {
    }
    said(at, "Elevation", l.Elevation);
    l.Elevation = 0;
  }
  // The T extents, which no command sets: a byte of their top made one huge, and the
  // list opened whole with it and saved it back.
  double t_extents[2] = {0, 0};
  l.GetTExtents(t_extents[0], t_extents[1]);
  for (int k = 0; k < 2; ++k) {
    double& v = t_extents[k];
    if (std::isfinite(v) && StorableNumber(v)) continue;
    said(k == 0 ? 4 + 24 : 4 + 56, k == 0 ? "T min" : "T max", v);
    v = 0;
  }
  l.SetTExtents(t_extents[0], t_extents[1]);
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    double x = 0, y = 0, z = 0, t = 0;
    l.GetPoint(i, x, y, z, t);
    if (std::isfinite(t) && StorableNumber(t)) continue;
    said(table_at + 32 * static_cast<std::size_t>(i) + 24, std::to_string(i) + ", T", t);
    l.ChangePoint(i, {}, {}, {}, static_cast<double>(i));
  }
}

// What a property holds, as a command writes it (kAny: a survey point's, whose types
// vary with the command that wrote them). Beyond its type, what a number may be: a
// flag 0 or 1 (kFlag; a survey point's are 0 or 1 in any whole type), a choice of a
// settings list, 0 to kChoice's last (a line's style, fill, ends and arrows), a
// number a typed text gives (kTyped: the settings keep 15 digits), a number without a
// subnormal (kNormal: an arrow's size, worked out).
enum class Holds { kNumber, kText, kName, kYesNo, kAny, kFlag, kChoice1, kChoice2, kChoice3, kChoice4, kTyped, kNormal };

struct LineEntry {
  const char* key;
  bool per_point;
  Holds holds;
};

// Every entry a command gives a line, an outline or a section's trace and profile: any
// other key or type is a damaged one ("Width" one letter off drew the line thin).
constexpr LineEntry kLineEntries[] = {
    {"style", false, Holds::kChoice4},     {"Width", false, Holds::kTyped},
    {"geo", false, Holds::kChoice1},       {"arr", false, Holds::kChoice3},
    {"arrs", false, Holds::kChoice3},      {"arrds", false, Holds::kNormal},
    {"Fill", false, Holds::kChoice2},      {"FillColor", false, Holds::kNumber},
    {"Bitmap", false, Holds::kText},       {"Layer", false, Holds::kText},
    {"LayerVisible", false, Holds::kFlag}, {"LayerLocked", false, Holds::kFlag},
    {"Name", false, Holds::kText},         {"Private", false, Holds::kFlag},
    {"TIN-ID", false, Holds::kText},       {kCutFillLine, false, Holds::kNumber},
    {kVertexMarks, false, Holds::kFlag},   {kNoElevation, true, Holds::kFlag},
    {"Name", true, Holds::kName},          {"Selected", true, Holds::kYesNo},
};

// Every key a command gives a survey's point (the point input, the imports, the data
// browser, the layer and symbol tools, the selection, the points of a TIN): a survey's
// list itself is given none. Compared without regard to case, as the list looks them
// up ("selected" and "Selected" are both written).
constexpr const char* kSurveyPointKeys[] = {"Name",    "Layer", "LayerVisible", "LayerLocked", "Type",
                                            "Dex",     "Simb",  "SimbScale",    "SimbLay",     "SimbLayVis",
                                            "Color",   "prj",   "Handle",       "Selected"};

// The kind of value a TIN's mesh-wide entry `key` holds as the commands write it, or
// nothing for a key no command writes there (compared exactly, as the mesh looks its
// keys up): its layer and the layer's flags, the excavation's "VerticalWalls" mark, and
// a group's look from the groups window, "K" and the group's number before "-Texture",
// "-Color", "-Alpha" or "-Hidden". No command gives a triangle properties of its own.
std::optional<Holds> TinEntry(std::string_view key) {
  if (key == "Layer") return Holds::kText;
  if (key == "LayerVisible" || key == "LayerLocked" || key == "VerticalWalls") return Holds::kNumber;
  if (key.size() < 2 || key[0] != 'K') return std::nullopt;
  for (const std::string_view suffix : {"-Texture", "-Color", "-Alpha", "-Hidden"}) {
    if (key.size() <= suffix.size() + 1 || !key.ends_with(suffix)) continue;
    // The group as the writer spells it: a whole number a Long holds, no leading zero or sign but a minus.
    const std::string_view number = key.substr(1, key.size() - 1 - suffix.size());
    const std::string_view digits = number.front() == '-' ? number.substr(1) : number;
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    const long long group = std::stoll(std::string(number));
    if (group < INT32_MIN || group > INT32_MAX || std::to_string(group) != number) return std::nullopt;
    return suffix == "-Texture" ? Holds::kText : Holds::kNumber;
  }
  return std::nullopt;
}

bool HoldsType(Holds holds, std::uint16_t type) {
  switch (holds) {
    case Holds::kNumber:  // a Single no command writes: a Long read as one is another number
    case Holds::kFlag:
    case Holds::kChoice1:
    case Holds::kChoice2:
    case Holds::kChoice3:
    case Holds::kChoice4:
    case Holds::kTyped:
    case Holds::kNormal:
      return type == 2 || type == 3 || type == 5;
    case Holds::kText:
      return type == 8;
    case Holds::kName:  // a survey point's name copied, Empty when it had none
      return type == 8 || type == 0;
    case Holds::kYesNo:
      return type == 11;
    case Holds::kAny:  // the types the commands write for a survey point's entries: a
                       // Single, a Date, a Currency or a Null is one of them a byte off
      return type == 0 || type == 2 || type == 3 || type == 5 || type == 8 || type == 11;
  }
  return false;
}

// Whether number `v` is one a command writes for what `holds` says.
bool HoldsValue(Holds holds, double v) {
  const auto choice = [v](int last) { return v == std::floor(v) && v >= 0 && v <= last; };
  switch (holds) {
    case Holds::kFlag: return v == 0 || v == 1;
    case Holds::kChoice1: return choice(1);
    case Holds::kChoice2: return choice(2);
    case Holds::kChoice3: return choice(3);
    case Holds::kChoice4: return choice(4);
    // What 15 significant digits give back: a byte low in a typed 1.5 gave 1.5000000000000x.
    case Holds::kTyped: return AsStored(v) == v;
    case Holds::kNormal: return v == 0 || std::fabs(v) >= std::numeric_limits<double>::min();
    default: return true;
  }
}

// A name a command writes holds no control character (a point's name typed, imported or
// copied: the prompts and the imports take none).
bool ControlFree(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char ch) {
    return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
  });
}

// One property entry of a point list's or a TIN's tables as the file holds it.
struct StoredEntry {
  std::int32_t set;  // the point's or the triangle's, or 0 for the list-wide ones
  std::size_t k;     // its place in its table, from 0
  std::string key;
  std::uint16_t type;
  std::size_t at;  // where its key begins, as the payload's reader counts
  std::size_t type_at;
  bool finite;  // a number, or no number at all
  bool huge;    // a finite number beyond kMostStoredNumber
  std::string text;  // a String's value
  double value;      // a number's (a Boolean's -1 or 0), else 0
};

// The entries of the property tables `in` stands at (`sets` per-element sets, then
// `entries` list-wide entries), in file order, a table at a time: `table` hears the
// entries of each set that holds any, then the list-wide ones. A survey's tables are
// never held whole.
template <class Table>
void ReadStoredTables(base::BinaryReader& in, std::int32_t sets, std::int32_t entries, Table&& table) {
  std::vector<StoredEntry> found;
  std::string key;
  base::Variant value;
  const auto entry = [&](std::int32_t set, std::size_t k) {
    base::BinaryReader ahead = in;
    const std::size_t at = in.Position();
    ahead.Skip(ahead.U16());
    const std::size_t type_at = ahead.Position();
    const std::uint16_t type = ahead.U16();
    in.PropertyEntry(key, value);
    const bool number = value.VarType() == 4 || value.VarType() == 5;
    const bool whole = value.VarType() == 2 || value.VarType() == 3 || value.VarType() == 11;
    const double d = number || whole ? value.ToDouble() : 0;
    found.push_back(StoredEntry{set, k, key, type, at, type_at, !number || std::isfinite(d),
                                number && std::isfinite(d) && !StorableNumber(d),
                                value.VarType() == 8 ? value.ToString() : std::string(), d});
  };
  // A set's entries are its table's records from subscript 1 on, as many as its count,
  // as the reader takes them (a table from subscript 1 gives its slot 0 as the first).
  for (std::int32_t s = 0; sets > 0 && s <= sets; ++s) {
    found.clear();
    const std::size_t before = 0;
    std::int32_t lower = 0;
    if (in.U16() != 0) {
      const std::int32_t records = in.I32();  // slot 0 included
      lower = in.I32();
      for (std::int32_t k = 0; k < records; ++k) entry(s, 0);
    }
    const std::int32_t count = in.I32();
    in.Skip(2);
    const std::int64_t first = 1 - std::int64_t{lower};
    const std::int64_t held = static_cast<std::int64_t>(found.size() - before);
    if (count <= 0 || first < 0 || first + count > held) {
      found.resize(before);
      continue;
    }
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(before + static_cast<std::size_t>(first + count)), found.end());
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(before),
                found.begin() + static_cast<std::ptrdiff_t>(before + static_cast<std::size_t>(first)));
    for (std::size_t k = before; k < found.size(); ++k) found[k].k = k - before;
    if (!found.empty()) table(std::span<const StoredEntry>(found));
  }
  if (entries > 0) {
    found.clear();
    in.PropertyEntry(key, value);
    for (std::int32_t k = 0; k < entries; ++k) entry(0, static_cast<std::size_t>(k));
    table(std::span<const StoredEntry>(found));
  }
}

// The same, every table into `found`.
void ReadStoredEntries(base::BinaryReader& in, std::int32_t sets, std::int32_t entries, std::vector<StoredEntry>& found) {
  ReadStoredTables(in, sets, entries,
                   [&found](std::span<const StoredEntry> t) { found.insert(found.end(), t.begin(), t.end()); });
}

// The property entries of the point list that `in` stands at, in file order; none
// when the list does not read (its own reading then says why).
std::vector<StoredEntry> StoredEntries(base::BinaryReader in) {
  std::vector<StoredEntry> found;
  try {
    SkipToPointCounts(in);
    const std::int32_t count = in.I32(), sets = in.I32(), entries = in.I32();
    in.Skip((static_cast<std::size_t>(count) + 1) * 32);
    ReadStoredEntries(in, sets, entries, found);
  } catch (const std::exception&) {
    found.clear();
  }
  return found;
}

// The property entries of the TIN that `in` stands at (after its header, points and
// triangles), in file order; none when it does not read.
std::vector<StoredEntry> StoredTinEntries(base::BinaryReader in) {
  std::vector<StoredEntry> found;
  try {
    in.Skip(4);
    (void)in.VariantValue();
    in.Skip(12);
    const std::int32_t t = in.I32(), n = in.I32(), sets = in.I32(), entries = in.I32();
    in.Skip(4 + 64);
    in.Skip((static_cast<std::size_t>(n) + 1) * 32 + (static_cast<std::size_t>(t) + 1) * 20);
    ReadStoredEntries(in, sets, entries, found);
  } catch (const std::exception&) {
    found.clear();
  }
  return found;
}

// A list's tag is never written as Null or Single: a Voronoi cell's is its vertex (a
// Long), a line's none or a section's name (files of before hold other types, read as
// they stand). A type code one byte off of the same size (Null for Empty, Single for
// Long) read as another value and was saved so: the tag is read in the type it was
// written in, and said.
void CheckListTag(const ChunkRef& c, base::BinaryReader list_at, terrain::PointList& l,
                  std::vector<std::string>& flaws) {
  const int type = l.Tag.VarType();
  if (type != 1 && type != 4) return;
  flaws.push_back(program::GetLangString(14806, "A list's tag in a type this program does not write for it, read in its own type, at byte") +
                  " " + std::to_string(PayloadFileByte(c, 4 + 64)) + " (\"" + c.tag + ": " + std::to_string(type) + "\")");
  if (type == 1) {
    l.Tag = base::Variant();
    return;
  }
  list_at.Skip(4 + 64 + 2);
  l.Tag = base::Variant(list_at.I32());
}

// A point's property count out of step with its table, or the first set's Deleted mark
// another than 0, as the list's reading found them (`found`), said with its byte: the
// open is partial, as read. The writer writes a set's table from subscript 0 with one
// slot more than its count, or none for a count of 0 (a count one byte off read fewer
// entries, and Save then wrote a shorter line), and the empty set before the first
// point's, whose mark the reader passes over, with its mark 0.
void CheckSetCounts(const ChunkRef& c, const terrain::PointList::SetFindings& found, std::vector<std::string>& flaws) {
  if (found.count_off_at != 0) {
    flaws.push_back(program::GetLangString(14805, "A count of a point's properties other than its table holds, at byte") +
                    " " + std::to_string(PayloadFileByte(c, found.count_off_at)) + " (\"" + c.tag + "\")");
  }
  if (found.first_mark_at != 0) {
    flaws.push_back(program::GetLangString(16753, "A mark of a point's properties other than this program writes, at byte") +
                    " " + std::to_string(PayloadFileByte(c, found.first_mark_at)) + " (\"" + c.tag + "\")");
  }
}

// How a place of property entries says what it holds that no command writes there.
struct EntryTexts {
  int unknown;
  const char* unknown_words;
  int again;
  const char* again_words;
  int type;
  const char* type_words;
};

constexpr EntryTexts kLineTexts{
    14560, "A property of a line that this program does not write, left out, at byte",
    14561, "A property the line already holds, left out, at byte",
    14562, "A property of a line in a type this program does not write for it, left out, at byte"};
constexpr EntryTexts kSurveyTexts{
    15100, "A property of a survey's points that this program does not write, left out, at byte",
    15101, "A property the survey point already holds, left out, at byte",
    16705, "A property of a survey's point in a type this program does not write for it, left out, at byte"};
constexpr EntryTexts kTinTexts{
    15102, "A property of a TIN that this program does not write, left out, at byte",
    15103, "A property the TIN already holds, left out, at byte",
    15104, "A property of a TIN in a type this program does not write for it, left out, at byte"};

// The property entries read from chunk `c` (`stored`, in file order) that no command
// writes in that place: a key `known` does not know (it gives the kind of value of one
// it knows), one its table already holds (compared without regard to case, or exactly
// with `exact`), a type of another kind, a number not finite or beyond any the program
// writes. Each is said in `flaws`; the entries to leave out are returned, the last
// first (a removal moves the later entries of its table down; the tables keep the
// file's order). A layer's name holding a NUL, which no command writes, is said too
// (15107); `renamed` takes the entry and its name without it.
template <class Known, class Renamed>
std::vector<const StoredEntry*> CheckEntries(const ChunkRef& c, std::span<const StoredEntry> stored, Known known,
                                             bool exact, const EntryTexts& texts, Renamed renamed,
                                             std::vector<std::string>& flaws) {
  std::vector<const StoredEntry*> left_out;
  const auto same = [exact](const std::string& a, const std::string& b) {
    return exact ? a == b : base::EqualsNoCase(a, b);
  };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const StoredEntry& e = stored[i];
    const std::optional<Holds> holds = known(e);
    bool again = false;
    for (std::size_t j = i; j-- > 0 && stored[j].set == e.set;) again = again || same(stored[j].key, e.key);
    const auto said = [&](int text, const char* what, std::size_t at, bool leave_out) {
      const std::string name = c.tag + ": " + (e.set != 0 ? std::to_string(e.set) + ", " : std::string()) + e.key;
      flaws.push_back(program::GetLangString(text, what) + " " + std::to_string(PayloadFileByte(c, at)) + " (\"" +
                      name + "\")");
      if (leave_out) left_out.push_back(&e);
    };
    if (!holds) {
      said(texts.unknown, texts.unknown_words, e.at, true);
    } else if (again) {
      said(texts.again, texts.again_words, e.at, true);
    } else if (!HoldsType(*holds, e.type)) {
      said(texts.type, texts.type_words, e.type_at, true);
    } else if (!e.finite) {
      said(14804, "A number that is not finite, given its usual value, at byte", e.type_at + 2, true);
    } else if (e.huge) {
      said(15105, "A number larger than any this program writes, given its usual value, at byte", e.type_at + 2, true);
    } else if (!HoldsValue(*holds, e.value)) {
      said(16751, "A value of a property that no command writes for it, left out, at byte", e.type_at + 2, true);
    } else if (e.type == 8 && base::EqualsNoCase(e.key, "Name") && !ControlFree(e.text)) {
      const auto control = std::find_if(e.text.begin(), e.text.end(), [](char ch) { return !ControlFree(std::string_view(&ch, 1)); });
      said(16752, "A character no name holds (a control character), left out, at byte",
           e.type_at + 2 + 2 + base::Utf8ToCp1252(std::string_view(e.text.data(), static_cast<std::size_t>(control - e.text.begin()))).size(),
           false);
      std::string without;
      std::copy_if(e.text.begin(), e.text.end(), std::back_inserter(without), [](char ch) { return ControlFree(std::string_view(&ch, 1)); });
      renamed(e, without);
    } else if (e.type == 8 && (base::EqualsNoCase(e.key, "Layer") || base::EqualsNoCase(e.key, "SimbLay"))) {
      // A layer's name as the writer writes it: the text typed or read, in the code page
      // the names are written in, where 0xFF is a letter (y with diaeresis) like any other.
      if (const std::size_t nul = e.text.find('\0'); nul != std::string::npos) {
        said(15107, "A character no layer or font name holds (NUL), left out, at byte",
             e.type_at + 2 + 2 + base::Utf8ToCp1252(std::string_view(e.text).substr(0, nul)).size(), false);
        std::string without = e.text;
        std::erase(without, '\0');
        renamed(e, without);
      }
    }
  }
  std::reverse(left_out.begin(), left_out.end());
  return left_out;
}

// A layer's name without its NUL, back into list `l`.
auto RenameInList(terrain::PointList& l) {
  return [&l](const StoredEntry& e, const std::string& name) {
    if (e.set == 0) {
      l.ClassProperty(e.key, base::Variant(name));
    } else {
      l.PointProperty(e.set, e.key, base::Variant(name));
    }
  };
}

// The property entries of a line, an outline or a section list read from chunk `c`
// (`stored`, as StoredEntries found them) that no command writes: a key, or a key with a
// type, that is none of kLineEntries, or one the same table already holds. Each is said
// in `flaws` and left out, so the line takes its usual value and a save writes none of
// them.
void CheckLineEntries(const ChunkRef& c, const std::vector<StoredEntry>& stored, terrain::PointList& l,
                      std::vector<std::string>& flaws) {
  const auto known = [](const StoredEntry& e) -> std::optional<Holds> {
    for (const LineEntry& k : kLineEntries) {
      if (k.per_point == (e.set != 0) && base::EqualsNoCase(e.key, k.key)) return k.holds;
    }
    return std::nullopt;
  };
  for (const StoredEntry* e : CheckEntries(c, stored, known, false, kLineTexts, RenameInList(l), flaws)) {
    l.RemoveProperty(e->set, e->k);
  }
}

// Whether the survey's property tables as read (`l`, from the list `list_at` stands at)
// hold only what CheckSurveyEntries passes: checked in memory, the keys of a run of sets once (a survey's sets share
// them), so that a survey as the commands wrote it is not read a second time (12 s of
// an open's 36 at 10M points). A survey that holds anything else is read again to say
// what and where.
bool SurveyEntriesAsWritten(base::BinaryReader list_at, const terrain::PointList& l) {
  if (!l.ClassProperties().empty()) return false;
  // Slot 0 of the sets, which the list drops, as the writer writes it: without entries.
  try {
    SkipToPointCounts(list_at);
    const std::int32_t count = list_at.I32(), sets = list_at.I32();
    list_at.Skip(4 + (static_cast<std::size_t>(count) + 1) * 32);
    if (sets > 0 && list_at.U16() != 0) return false;
  } catch (const std::exception&) {
    return false;
  }
  const std::string* checked = nullptr;  // the first key of the keys last checked
  std::size_t checked_count = 0;
  std::vector<bool> layer;  // per entry of those keys: a layer's name
  std::vector<bool> flag;   // a layer's flag, 0 or 1 in a whole type
  std::vector<bool> name;   // the point's name, free of control characters
  // Per entry, the value last checked: a column of one value is one value of the run,
  // checked once (a survey's layer), and names counting up are digits.
  std::vector<const base::Variant*> seen;
  base::Variant spare;
  for (std::int32_t i = 1;; ++i) {
    const terrain::PropertySet* set = l.PointProperties(i);
    if (set == nullptr) return true;
    const auto n = static_cast<std::size_t>(set->Count());
    if (n == 0) continue;
    if (&set->Key(0) != checked || n != checked_count) {
      layer.assign(n, false);
      flag.assign(n, false);
      name.assign(n, false);
      for (std::size_t k = 0; k < n; ++k) {
        const std::string& key = set->Key(k);
        if (std::none_of(std::begin(kSurveyPointKeys), std::end(kSurveyPointKeys),
                         [&key](const char* known) { return base::EqualsNoCase(key, known); })) {
          return false;
        }
        for (std::size_t j = 0; j < k; ++j) {
          if (base::EqualsNoCase(set->Key(j), key)) return false;
        }
        layer[k] = base::EqualsNoCase(key, "Layer") || base::EqualsNoCase(key, "SimbLay");
        flag[k] = base::EqualsNoCase(key, "LayerVisible") || base::EqualsNoCase(key, "LayerLocked");
        name[k] = base::EqualsNoCase(key, "Name");
      }
      checked = &set->Key(0);
      checked_count = n;
      seen.assign(n, nullptr);
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (set->KeptAsNumber(k)) continue;
      const base::Variant& v = set->ValueOnce(k, spare);
      if (&v == seen[k]) continue;
      if (&v != &spare) seen[k] = &v;
      const int type = v.VarType();
      if (!HoldsType(Holds::kAny, static_cast<std::uint16_t>(type))) return false;
      if (type == 5 && !(std::isfinite(v.ToDouble()) && StorableNumber(v.ToDouble()))) return false;
      if (type == 8 && layer[k] && v.StringValue().find('\0') != std::string::npos) return false;
      if ((type == 2 || type == 3) && flag[k] && !HoldsValue(Holds::kFlag, v.ToDouble())) return false;
      if (type == 8 && name[k] && !ControlFree(v.StringValue())) return false;
    }
  }
}

// The same for a survey's points (kSurveyPointKeys), read a table at a time from the
// list that `list_at` stands at: a "LayerVisible" one letter off ("KayerVisible") had
// opened whole, the point shown on a hidden layer.
void CheckSurveyEntries(const ChunkRef& c, base::BinaryReader list_at, terrain::PointList& l,
                        std::vector<std::string>& flaws) {
  const auto known = [](const StoredEntry& e) -> std::optional<Holds> {
    if (e.set == 0) return std::nullopt;
    // A layer's flags are 0 or 1 in a whole type: 1 with a byte of its top changed
    // (16777217) had opened whole, the point on a hidden layer.
    if (base::EqualsNoCase(e.key, "LayerVisible") || base::EqualsNoCase(e.key, "LayerLocked")) {
      return e.type == 2 || e.type == 3 ? Holds::kFlag : Holds::kAny;
    }
    for (const char* k : kSurveyPointKeys) {
      if (base::EqualsNoCase(e.key, k)) return Holds::kAny;
    }
    return std::nullopt;
  };
  if (SurveyEntriesAsWritten(list_at, l)) return;
  try {
    SkipToPointCounts(list_at);
    const std::int32_t count = list_at.I32(), sets = list_at.I32(), entries = list_at.I32();
    list_at.Skip((static_cast<std::size_t>(count) + 1) * 32);
    ReadStoredTables(list_at, sets, entries, [&](std::span<const StoredEntry> table) {
      for (const StoredEntry* e : CheckEntries(c, table, known, false, kSurveyTexts, RenameInList(l), flaws)) {
        l.RemoveProperty(e->set, e->k);
      }
    });
  } catch (const std::exception&) {
    // The list read: what does not read here was said by its own reading.
  }
}

// What the TIN read from chunk `c` (`tr_at`, where its payload begins) holds that no
// command writes: a kind other than a TIN's (the writer writes what a new TIN has, 30),
// a count of groups below 0 (it starts at 0 and an excavation adds one), a mesh-wide
// entry TinEntry does not know ("UerticalWalls" had lost the excavation's walls) and
// any triangle's own entry, a vertex beyond any survey. The kind and the count take
// their usual values and the entries are left out, each said in `flaws`; a vertex
// beyond any survey leaves the TIN out, as one that is no number does (thrown). A
// triangle's group is any whole number: the properties page and the data browser take
// any a Long holds.
void CheckTin(const ChunkRef& c, base::BinaryReader tr_at, terrain::TriangleMesh& t, const std::string& survey,
              std::vector<std::string>& flaws) {
  const auto said = [&](int text, const char* what, std::size_t at, const std::string& name) {
    flaws.push_back(program::GetLangString(text, what) + " " + std::to_string(PayloadFileByte(c, at)) + " (\"" +
                    survey + ": " + name + "\")");
  };
  const std::vector<StoredEntry> stored = StoredTinEntries(tr_at);
  std::size_t group_at = 0, points_at = 0;
  try {
    base::BinaryReader in = tr_at;
    in.Skip(4);
    (void)in.VariantValue();
    group_at = in.Position() + 8;
    in.Skip(12 + 20 + 64);
    points_at = in.Position();
  } catch (const std::exception&) {
  }
  for (std::int32_t i = 1; i <= t.PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    t.GetPoint(i, x, y, z);
    if (StorableNumber(x) && StorableNumber(y) && StorableNumber(z)) continue;
    throw base::Error(base::kErrTypeMismatch,
                      program::GetLangString(15111, "the TIN has a vertex beyond any survey (a coordinate larger than 1e15)") +
                          " " + program::GetLangString(13251, "at byte") + " " +
                          std::to_string(PayloadFileByte(c, points_at + 32 * static_cast<std::size_t>(i))) + " (" +
                          std::to_string(i) + ")");
  }
  if (t.Model() != terrain::tdTriangleMesh) {
    said(15108, "A TIN of a kind this program does not write, given its usual kind, at byte", 0,
         std::to_string(t.Model()));
    t.SetModel(terrain::tdTriangleMesh);
  }
  // No command gives a TIN a tag: a Null is the Empty one byte off (the same size), read
  // as another value and saved so.
  if (t.Tag().VarType() == 1) {
    said(14806, "A list's tag in a type this program does not write for it, read in its own type, at byte", 4, "Tag: 1");
    t.SetTag(base::Variant());
  }
  if (t.GroupCount() < 0) {
    said(15109, "A TIN's count of groups below 0, given its usual 0, at byte", group_at, std::to_string(t.GroupCount()));
    t.SetGroupCount(0);
  }
  const auto known = [](const StoredEntry& e) -> std::optional<Holds> {
    return e.set == 0 ? TinEntry(e.key) : std::nullopt;
  };
  const auto renamed = [&t](const StoredEntry& e, const std::string& name) {
    if (e.set == 0) t.SetClassProperty(e.key, base::Variant(name));
  };
  bool triangles = false;
  for (const StoredEntry* e : CheckEntries(c, stored, known, true, kTinTexts, renamed, flaws)) {
    if (e->set == 0) {
      t.RemoveProperty(0, e->k);
    } else {
      triangles = true;
    }
  }
  // No triangle has properties of its own: every set goes (the sets of triangles the
  // reading left out are gone already, so their numbers no longer match the file's).
  if (triangles) t.RemoveTriangleProperties();
}

// The keys of a project's surveys, looked up once per object rather than scanned: a
// line's binding matches without regard to case, a text's as written.
struct SurveyKeys {
  std::unordered_set<std::string> folded, exact;
  explicit SurveyKeys(const std::vector<MeshPtr>& surveys) {
    for (const MeshPtr& m : surveys) {
      folded.insert(base::FoldCase(m->Id));
      exact.insert(m->Id);
    }
  }
};

// A text or a line bound to a survey whose key none of `keys` is: drawn with none of
// the surveys, and for a line, shaping none of their TINs.
bool BoundToNoSurvey(const DrawingObject& o, const SurveyKeys& keys) {
  if (const auto* list = std::get_if<PointListPtr>(&o)) {
    if (!*list) return false;
    const std::optional<std::string> id = BoundSurvey(**list);
    return id && !keys.folded.contains(base::FoldCase(*id));
  }
  const auto& text = std::get<std::shared_ptr<cObj>>(o);
  return text && text->IsPrivate && !keys.exact.contains(text->LinkedMesh);
}

// One byte of `tag` differs from `known`, in any letter case: what one damaged byte leaves.
bool OneByteFrom(const std::string& tag, std::string_view known) {
  const std::string bytes = base::Utf8ToCp1252(tag);  // as the file holds it
  if (bytes.size() != known.size()) return false;
  int differ = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    differ += (b >= 'A' && b <= 'Z' ? b + 32 : b) != static_cast<unsigned char>(known[i]);
  }
  return differ == 1;
}

std::string ErrorText(const std::exception& e) {
  if (const auto* error = dynamic_cast<const base::Error*>(&e)) return error->description();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return base::Say(base::Word::kOutOfMemory);
  return e.what();
}

// Snapshot folders of programs that ended without removing theirs (a crash, a kill):
// the next start deletes them, as it deleted the shared snapshots before.
void RemoveStaleUndoFolders(const std::string& temp_folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(temp_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("undo-", 0) != 0 || name.size() == 5 || name.size() > 15) continue;
    if (name.find_first_not_of("0123456789", 5) != std::string::npos) continue;
    const long pid = std::stol(name.substr(5));
    if (pid == ::getpid() || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

void Message(const std::string& text, int style, const std::string& title) {
  platform::Host().MessageBox(text, style, title);
}

// Runs a save; a failure is said after `failed`. A file saved but not confirmed on disk
// is saved: the box says just that, and the save counts as done.
bool SaveSaid(const std::function<void()>& save, const std::string& failed, const std::string& title) {
  try {
    save();
  } catch (const base::SaveUnconfirmed& e) {
    Message(e.description(), platform::kMbExclamation, title);
  } catch (const std::exception& e) {
    Message(failed + " " + ErrorText(e), platform::kMbCritical, title);
    return false;
  }
  return true;
}

}  // namespace

Document::Document(std::shared_ptr<platform::HostSurface> box, platform::FlexGrid* grid)
    : Box(box ? std::move(box) : std::make_shared<platform::HeadlessPictureBox>(800, 600)),
      CAD(std::make_shared<drawing::Plandrix>()) {
  CAD->Init(Box);
  if (grid == nullptr) {
    own_grid_ = std::make_unique<platform::FlexGrid>();
    grid = own_grid_.get();
  }
  panel_ = std::make_unique<PropHandler>(grid);
  panel_->Wire([this](cProp& p) { ApplySetting(&p); }, nullptr);
  // Snapshots live in a folder of this process, so two running programs keep apart.
  const std::string temp = platform::Host().TempFolder();
  undo_folder_ = temp + "undo-" + std::to_string(::getpid()) + "/";
  RemoveStaleUndoFolders(temp);
  InitAmbiente();
  AzzeraDisegno(false);
  panel_->Draw();
}

Document::~Document() {
  std::error_code ec;
  std::filesystem::remove_all(undo_folder_, ec);
}

// --- Seams ---------------------------------------------------------------------------------

// A redraw changes no data (zooms and resizes redraw too): the commands that change the
// project mark it, through their undo snapshot, a settings edit or MarkChanged().
void Document::Redraw() {
  if (OnPaintLater && OnPaintLater()) return;
  if (OnRedraw) OnRedraw();
}

void Document::Send3D() {
  if (OnSend3D) OnSend3D();
}

void Document::Send3DLater() {
  if (OnSend3DLater) OnSend3DLater();
}

void Document::Q3DClear() {
  if (OnQ3DClear) OnQ3DClear();
}

void Document::SetTrColors(terrain::TriangleMesh& mesh) {
  if (OnSetTrColors) OnSetTrColors(mesh);
}

void Document::SetPanel(int pane, const std::string& text) {
  if (OnSetPanel) OnSetPanel(pane, text);
}

void Document::UpdateCaption() {
  if (OnCaption) OnCaption();
}

// --- Models --------------------------------------------------------------------------------

std::string Document::NewMeshName(const std::string& Base) const {
  auto taken = [this](const std::string& name) {
    for (const MeshPtr& m : MeshCollection) {
      if (base::EqualsNoCase(m->Name, name)) return true;
    }
    return false;
  };
  std::string candidate = Base;
  double number = 0;
  // Each pass gives a new candidate until the numbers stop growing (a tail too large
  // to count on); then a plain counter after the stem finds a free name.
  for (std::size_t pass = 0; pass <= MeshCollection.size() + 1; ++pass) {
    if (!taken(candidate)) return candidate;
    std::size_t k = 1;
    double value = 0;
    while (k <= candidate.size() &&
           base::TryParseNumber(std::string_view(candidate).substr(candidate.size() - k), &value)) {
      ++k;
    }
    const std::size_t tail = k - 1;
    if (tail > 0) {
      base::TryParseNumber(std::string_view(candidate).substr(candidate.size() - tail), &value);
      number = std::nearbyint(value);
    }
    const std::string stem = candidate.substr(0, candidate.size() - tail);
    if (!std::isfinite(number) || number + 1 == number || std::fabs(number) >= 1e15) {
      for (std::size_t n = 1;; ++n) {
        const std::string name = stem + std::to_string(n);
        if (!taken(name)) return name;
      }
    }
    candidate = stem + base::Variant(number + 1).ToString();
  }
  for (std::size_t n = 1;; ++n) {
    const std::string name = Base + std::to_string(n);
    if (!taken(name)) return name;
  }
}

bool Document::MeshNameTaken(const std::string& name, const Mesh* self) const {
  for (const MeshPtr& m : MeshCollection) {
    if (m.get() != self && base::EqualsNoCase(m->Name, name)) return true;
  }
  return false;
}

std::string Document::FreeMeshName(const std::string& name, const Mesh* self) const {
  return MeshNameTaken(name, self) ? NewMeshName(name) : name;
}

std::string Document::FreeMeshNameSaid(const std::string& name, const Mesh* self) const {
  const std::string free = FreeMeshName(name, self);
  if (free != name) {
    Message(program::GetLangString(12694, "The name is taken by another survey:") + " " + name + "\r\n" +
                program::GetLangString(12695, "The survey is named") + " " + free,
            platform::kMbExclamation, AppTitle);
  }
  return free;
}

std::string Document::MakeMeshNamesUnique() {
  std::string renamed;
  for (std::size_t i = 1; i < MeshCollection.size(); ++i) {
    Mesh& m = *MeshCollection[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (base::EqualsNoCase(MeshCollection[j]->Name, m.Name)) {
        const std::string old = m.Name;
        m.Name = NewMeshName(m.Name);
        renamed += "\r\n" + old + " " + program::GetLangString(12697, "became") + " " + m.Name;
        break;
      }
    }
  }
  return renamed;
}

void Document::RefreshMeshList() {
  DtmCombo.items.clear();
  bool sections = false;
  for (const MeshPtr& m : MeshCollection) {
    DtmCombo.items.push_back(m->Name);
    sections = sections || m->IsSection();
  }
  // The entry draws the section models side by side: offered when there are some,
  // not by a name (a 3D section, "Sec 3D", is a terrain model).
  if (sections) DtmCombo.items.push_back("All sec");
  // The list shows the model the commands work on (the first when none is active).
  DtmCombo.ListIndex = DtmCombo.items.empty() ? -1 : 0;
  for (std::size_t i = 0; i < MeshCollection.size(); ++i) {
    if (MeshCollection[i] == ActiveMesh) DtmCombo.ListIndex = static_cast<int>(i);
  }
  if (AllSectionsMode && sections) DtmCombo.ListIndex = static_cast<int>(DtmCombo.items.size()) - 1;
  if (OnModelList) OnModelList();
}

void Document::ActivateMesh(const std::string& Name, bool RedoExtents) {
  const bool was_section = ActiveMesh && ActiveMesh->IsSection();
  SectionMode = false;
  AllSectionsMode = false;
  if (!base::EqualsNoCase(Name, "All Sec")) {
    SectionMode = true;
    for (std::size_t i = 0; i < MeshCollection.size(); ++i) {
      if (base::EqualsNoCase(MeshCollection[i]->Name, Name)) {
        ActiveMesh = MeshCollection[i];
        DtmCombo.ListIndex = static_cast<int>(i);
        if (OnModelList) OnModelList();
        break;
      }
    }
    if (base::EqualsNoCase(ActiveMesh->Model, "mesh")) SectionMode = false;
    // The extents, which the legend, the scales, the plane of cut and fill and the
    // printed page are laid over, are the survey's on screen: kept from another survey
    // (a drawing of lines only) they cut the print short of this one.
    if (!SectionMode && ExtentsOfActiveSurvey() && base::EqualsNoCase(panel_->ActiveGroup(), "app") && !panel_->PrivateProp) {
      panel_->Refresh();
    }
  } else {
    DtmCombo.ListIndex = static_cast<int>(DtmCombo.items.size()) - 1;
    if (OnModelList) OnModelList();
    AllSectionsMode = true;
  }
  if (was_section || RedoExtents || SectionMode || AllSectionsMode) {
    CAD->ZoomCaptureExtents(true);
    Redraw();
    CAD->ZoomCaptureExtents(false);
    // Then out once, as "zoom all" does: the extents' own margin of a fortieth left the
    // top of a section's profile under the ruler and its table's last row under the bar.
    CAD->Zoom(drawing::VIEW_ZOOM_EXTENTS);
    CAD->Zoom(drawing::VIEW_ZOOM_OUT);
  }
  Redraw();
  if (!was_section) Send3D();
}

bool Document::ExtentsOfActiveSurvey() {
  if (!ActiveMesh) return false;
  DrawingExtentsRecord& e = DrawingExtents;
  if (ActiveMesh->Tr && ActiveMesh->Tr->TriangleCount() > 0) {
    ActiveMesh->Tr->GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
  } else if (ActiveMesh->pt && ActiveMesh->pt->Count() > 0) {
    ActiveMesh->pt->GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
  } else {
    return false;
  }
  for (int i = 0; i < 6; ++i) panel_->Value(kExtentKeys[i], base::Variant(*ExtentField(e, i)));
  return true;
}

void Document::UnselDTM() {
  for (const MeshPtr& m : MeshCollection) m->Selected = false;
}

void Document::SetupDTMExtents() {
  const bool ignore = IgnoreScroll;
  IgnoreScroll = true;
  DrawingExtentsRecord& e = DrawingExtents;
  // A flat extent (a levelling line along a grid axis) gets a width of 100 about its
  // data: 0 to 100 put a line at national-grid coordinates off the screen.
  const auto widen = [](double& lo, double& hi) {
    if (!(std::fabs(hi - lo) < 0.001)) return;
    const double mid = lo / 2 + hi / 2;
    lo = mid - 50;
    hi = mid + 50;
  };
  widen(e.xMin, e.xMax);
  widen(e.yMin, e.yMax);
  constexpr std::int16_t kPixels = 3;
  const float width = Box->ScaleX(Box->ScaleWidth(), Box->ScaleMode(), kPixels);
  const float height = Box->ScaleY(Box->ScaleHeight(), Box->ScaleMode(), kPixels);
  // Extents no window can show (beyond any number, or wider than one) show the
  // usual square, as a flat one does.
  const auto wild = [](double lo, double hi) { return !std::isfinite(hi - lo); };
  if (wild(e.xMin, e.xMax)) e.xMin = 0, e.xMax = 100;
  if (wild(e.yMin, e.yMax)) e.yMin = 0, e.yMax = 100;
  if (wild(e.zMin, e.zMax)) e.zMin = 0, e.zMax = 20;
  // The view as the redraw reads it: a whole number, anything but XZ and ZY being XY.
  // A window left unset had no scale for the rulers to divide by.
  std::int32_t view = 0;
  try {
    view = base::CLng(program::ToDouble(panel_->Value("2DView")));
  } catch (const base::Error&) {
  }
  double m = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (view == 1) {
      x1 = e.xMin, y1 = e.zMin - m, x2 = e.xMax, y2 = e.zMax + m;
    } else if (view == 2) {
      x1 = e.yMin, y1 = e.zMin - m, x2 = e.yMax, y2 = e.zMax + m;
    } else {
      x1 = e.xMin - m, y1 = e.yMin - m, x2 = e.xMax + m, y2 = e.yMax + m;
    }
    CAD->SetBoxWindow(x1, y1, x2, y2);
    float v0 = 5, v1 = 5, v2 = width - 5, v3 = height - 5;
    CAD->SetBoxViewPort(v0, v1, v2, v3);
    // A box too small for a viewport has no scale, a legend beyond any pixel count no
    // height: no margin then.
    if (CAD->SetViewPort() && pass == 0) {
      try {
        const double legend = program::ToDouble(panel_->Value("HeightLegenda"));
        m = std::fabs(CAD->yPixToPt(0) - CAD->yPixToPt(static_cast<float>(2 * legend)));
      } catch (const base::Error&) {
        m = 0;
      }
      if (!std::isfinite(m)) m = 0;
    }
  }
  CAD->Zoom(drawing::VIEW_ZOOM_OUT);
  IgnoreScroll = ignore;
}

// --- Settings ------------------------------------------------------------------------------

void Document::InitAmbiente() {
  DeclareCatalogue(*panel_);
  Win3DChecked = panel_->Value("Win3D").ToBool();
  AnimateChecked = panel_->Value("v3DAnimate").ToBool();
  // The ribbon is built before the first drawing window: its two toggles start as the
  // settings say.
  if (program::Frame* frame = program::CurrentFrame()) {
    program::HeldControls& held = frame->Held;
    if (platform::CommandControl* c = held.Window3DButton) c->Checked(Win3DChecked);
    if (platform::CommandControl* c = held.AnimationButton) c->Checked(AnimateChecked);
  }
  for (int i = 0; i < 6; ++i)
    *ExtentField(DrawingExtents, i) = program::ToDouble(panel_->Value(kExtentKeys[i]));
}

void Document::ApplySetting(cProp* Prop) {
  if (Prop == nullptr) return;
  ProjectChanged = true;  // the settings are saved with the project
  const std::string& key = Prop->key;
  const base::Variant& value = Prop->Value;
  auto is = [&key](const char* k) { return base::EqualsNoCase(key, k); };
  const bool has_tin = ActiveMesh && ActiveMesh->Tr->TriangleCount() > 0;
  if (is("ShowRuler")) {
    CAD->ShowRulers = value.kind() == base::VarKind::Boolean && value.ToBool();
  } else if (is("BackColor")) {
    CAD->BackColor(base::CLng(program::ToDouble(value)));
    CAD->Init(Box);
    Redraw();
  } else if (is("v3DMode") || is("v3DAnimate")) {
    Send3D();
  } else if (is("2DView")) {
    if (OnSet2DView) OnSet2DView(base::CLng(program::ToDouble(value)));
  } else if (is("Win3D")) {
    Win3DChecked = value.ToBool();
  } else if (is("ColorTri")) {
    if (has_tin) {
      SetTrColors(*ActiveMesh->Tr);
      Send3D();  // the preview shows the new colours too
    }
  } else if (is("ColorEdge")) {
    if (ActiveMesh)
      ActiveMesh->Tr->SetEdgeColor(base::CLng(program::ToDouble(panel_->Value("ColorEdge"))));
  } else if (is("lvlstart") || is("lvlstartz") || is("lvlstepz")) {
    const double step = program::ToDouble(panel_->Value("lvlstepz"));
    // A step that gives no levels keeps the contours drawn; one that gives too many is
    // refused by the library before it erases them.
    if (ActiveMesh && !ActiveMesh->Levels.empty() && step > 0 && std::isfinite(step)) {
      const bool start = panel_->Value("lvlstart").ToBool();
      try {
        ActiveMesh->InterpolateCurveLevel(step, start ? program::ToDouble(panel_->Value("lvlstartz")) : -999);
      } catch (const base::Error& e) {
        Message(e.description(), platform::kMbCritical, AppTitle);
      }
    }
  } else {
    for (int i = 0; i < 6; ++i) {
      if (is(kExtentKeys[i])) *ExtentField(DrawingExtents, i) = program::ToDouble(value);
    }
  }
  if (panel_->PrivateProp) {
    if (is("pntname") || is("pntx") || is("pnty") || is("pntz") || is("pntsymb") ||
        is("TriGroup") || is("TriColor")) {
      if (OnObjectProp) OnObjectProp(key, value);
    }
  }
  const std::string prefix = base::FoldCase(key.substr(0, 3));
  if (prefix == base::FoldCase("pnt")) {
    Redraw();
    return;
  }
  if (prefix == base::FoldCase("Sez")) {
    for (const MeshPtr& m : MeshCollection) {
      if (OnGenerateSection) OnGenerateSection(m->sec);
    }
  }
  if (prefix == "lin" || prefix == "pol" || prefix == "bmp" || prefix == "dxf") {
    if (panel_->PrivateProp && OnObjectProp) OnObjectProp(key, value);
    Redraw();
    return;
  }
  if (is("xMin") || is("yMin") || is("xMax") || is("yMax")) {
    double x1 = DrawingExtents.xMin, y1 = DrawingExtents.yMin, x2 = DrawingExtents.xMax,
           y2 = DrawingExtents.yMax;
    CAD->SetBoxWindow(x1, y1, x2, y2);
    CAD->SetViewPort();
  }
  if (Prop->Group == "app") Redraw();
}

void Document::Prop_Set(const std::string& key, const base::Variant& Value) {
  for (std::int32_t i = 1; i <= panel_->nProps(); ++i) {
    if (base::EqualsNoCase(panel_->key(i), key)) {
      panel_->UpdateProp(i, Value);
      return;
    }
  }
}

void Document::RestoreSettings() {
  platform::Settings().DeleteApplication(program::kAppKey);
  platform::FlexGrid* grid = panel_->Flex1();
  // The new engine takes the old one's description line with the grid.
  std::function<void(const std::string&)> describe = panel_->Describer();
  panel_ = std::make_unique<PropHandler>(grid);
  panel_->Wire([this](cProp& p) { ApplySetting(&p); }, std::move(describe));
  DeclareCatalogue(*panel_);
  panel_->InitList("app", false);
  panel_->Draw();
  Redraw();
}

void Document::WithAppGroup(const std::function<void()>& fn, bool draw_after) {
  const std::string group = panel_->ActiveGroup();
  const bool switched = !base::EqualsNoCase(group, "app");
  if (switched) panel_->InitList("app", false);
  try {
    fn();
  } catch (...) {
    if (switched) panel_->InitList(group, false);
    throw;
  }
  if (switched) {
    panel_->InitList(group, false);
    if (draw_after) panel_->Draw();
  }
}

// --- Project file --------------------------------------------------------------------------

namespace {

// Esc read while a project is read: the open stops, the project as it was. No
// std::exception, so that no chunk's reading takes it for a chunk that fails.
struct OpenStopped {};

// While alive and `on`, Esc read by the reporter stops the work that reads it (a save or
// an open has no command around it whose Esc would).
class EscConfirms {
 public:
  explicit EscConfirms(bool on) : status_(terrain::CurrentStatus()), saved_(status_.EscKeyPressed) {
    if (on && !saved_) status_.EscKeyPressed = [](bool& cancel) { cancel = true; };
  }
  ~EscConfirms() { status_.EscKeyPressed = saved_; }
  EscConfirms(const EscConfirms&) = delete;
  EscConfirms& operator=(const EscConfirms&) = delete;

 private:
  terrain::Status& status_;
  std::function<void(bool&)> saved_;
};

// A large project takes seconds to write: the bar moves with the bytes as they go out
// (about as many as the tables hold). A plain save reads Esc and stops there, before its
// file replaces the old one; a snapshot reads it only for a command that lets Esc stop
// its snapshot: the writing stops there (SnapshotStopped) and the file is not made. The
// other commands' key is left to their own run.
struct SnapshotStopped {};

}  // namespace

// Named: a snapshot written on a thread of its own holds one (SnapshotAlongside::Work).
class SaveProgress {
 public:
  // The time a point's name takes to put together, and a triangle's re-index, as bytes
  // written would take.
  static constexpr double kNameWork = 40, kReindexWork = 40;

  SaveProgress(const std::vector<MeshPtr>& meshes, bool reports, bool reads_esc, bool esc_throws)
      : reports_(reports), reads_esc_(reads_esc), esc_throws_(esc_throws) {
    for (const MeshPtr& m : meshes) {
      // Each byte is put together, then written.
      total_ += 2 * (48.0 * m->pt->Count() + 20.0 * m->Tr->TriangleCount() + 32.0 * m->Tr->PointCount());
      total_ += kNameWork * m->pt->Count();
      if (!m->Tr->AsReindexed()) total_ += kReindexWork * m->Tr->TriangleCount();
    }
  }
  void Written(std::size_t bytes) {
    done_ += static_cast<double>(bytes);
    Report();
  }
  // Written on a thread of its own: the bar's place goes to `shown` and a stop comes
  // from `stop`, both for the command's thread to give and take.
  void Alongside(const std::atomic<bool>* stop, std::atomic<std::int32_t>* shown) {
    stop_ = stop;
    shown_ = shown;
  }
  void Report() {
    if (!reports_) return;
    if (stop_ != nullptr) {
      shown_->store(Percent());
      if (stop_->load()) stopped_ = true;
      Check();
      return;
    }
    if (!reads_esc_) {
      terrain::CurrentStatus().SendProgress(Percent(), true);
      return;
    }
    terrain::CurrentStatus().SendEvents(Percent(), true);
    if (terrain::TakeCancel()) stopped_ = true;
    Check();
  }
  // Where a payload was put together through a stream (which takes a throw from its
  // sink as a failure of its own), the stop is looked at again. A plain save stops with
  // the error a stopped command gives; a snapshot with SnapshotStopped, which Undo_Add
  // takes for a command stopped before it changed anything.
  void Check() const {
    if (!stopped_) return;
    if (esc_throws_) throw base::Error(base::kErrInvalidCall, program::ProcessErrorText(terrain::ecInterruptByUser));
    throw SnapshotStopped{};
  }
  // Work that writes no byte (a list's names put together, a TIN's re-index), which the
  // library reports itself, takes the bar's share that `bytes` more would; where the
  // save reads Esc, so do those reports, and a stop there stops the save.
  template <class Work>
  void Quiet(double bytes, Work&& work) {
    const terrain::ProgressShare share = Share(bytes);
    if (!reads_esc_) {
      work();
      return;
    }
    try {
      const terrain::QuietWorkStops stops;
      work();
    } catch (const terrain::QuietWorkStopped&) {
      stopped_ = true;
    }
    Check();
  }
  // The bar's share of work that writes no byte and does not read Esc.
  terrain::ProgressShare Share(double bytes) {
    if (!reports_) return terrain::ProgressShare::Part(0, 1);
    const std::int32_t from = Percent();
    done_ += bytes;
    if (stop_ != nullptr) shown_->store(Percent());
    return terrain::ProgressShare(from, Percent());
  }

 private:
  std::int32_t Percent() const {
    return static_cast<std::int32_t>(total_ > 0 ? std::min(99.0, 100 * done_ / total_) : 0);
  }

  bool reports_, reads_esc_, esc_throws_;
  double total_ = 0, done_ = 0;
  bool stopped_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  std::atomic<std::int32_t>* shown_ = nullptr;
};

namespace {

// Writes the project of `meshes` and `objects` to `File`, `app` as its settings chunk.
void WriteProject(const std::vector<MeshPtr>& meshes, const std::vector<DrawingObject>& objects,
                  const std::string& File, bool FromUndo, const std::string& app, SaveProgress& progress) {
  // The small payloads are put together whole, then go into the file in their blocks;
  // the point lists and TINs go in as they come.
  // A snapshot is scratch: it goes with the program, no flush to disk.
  base::WriteFileAtomic(File, [&](std::ostream& file_out) {
    std::int64_t length = 0;
    const std::function<void(std::size_t)> written = [&](std::size_t n) { progress.Written(n); };
    auto chunk = [&](std::string_view tag, std::string_view bytes) {
      progress.Check();
      WriteChunk(file_out, tag, bytes, length, written);
      progress.Report();
    };
    // A point list's records and names go into the file as they come, in their blocks,
    // its size told first: put together in a payload first, a survey's were a copy of
    // the whole in fresh memory (a quarter of a snapshot's time).
    auto list_chunk = [&](std::string_view tag, const terrain::PointList& list) {
      progress.Check();
      ChunkSink sink(file_out, length, written);
      std::ostream out(&sink);
      out.exceptions(std::ios::badbit);  // a stop or a failure in the sink comes through
      list.SaveToStream(out, [&sink, tag](std::uint64_t size) { sink.Begin(tag, size); });
      sink.Finish();
      progress.Report();
    };
    chunk("app", app);
    for (const MeshPtr& m : meshes) {
      base::BinaryWriter record;
      m->SaveToBinary(record);
      chunk("mesh", record.Buffer());
      if (m->pt->Count() > 0) {
        progress.Quiet(SaveProgress::kNameWork * m->pt->Count(), [&] { list_chunk("pt", *m->pt); });
      }
      if (m->Tr->TriangleCount() > 0) {
        // A TIN is written as opening the file leaves it (re-indexed), so that
        // an opened project saved again gives the bytes it was read from: a
        // command's TIN numbers its points in its own order and may keep
        // points in no triangle, which are damage to the reader.
        if (!m->Tr->AsReindexed()) {
          progress.Quiet(SaveProgress::kReindexWork * m->Tr->TriangleCount(), [&] { m->Tr->Reindex(); });
        }
        progress.Check();
        // Its tables go into the file as they come, as a survey's do: put together in a
        // payload first, they were a copy of the whole in fresh memory (seconds of page
        // faults at 10M points, without a report).
        ChunkSink sink(file_out, length, written);
        std::ostream out(&sink);
        out.exceptions(std::ios::badbit);  // a stop or a failure in the sink comes through
        const auto begin = [&sink](std::uint64_t size) { sink.Begin("tr", size); };
        if (!m->Tr->SaveToStream(out, true, begin)) {
          // A TIN whose vertices carry no point numbers gets them here (nothing was
          // written), as opening the file would give them, so the project still saves.
          m->Tr->Reindex();
          if (!m->Tr->SaveToStream(out, true, begin)) {
            throw base::Error(base::kErrInvalidCall,
                              program::GetLangString(12922, "The TIN of") + " " + m->Name + " " +
                                  program::GetLangString(12923, "cannot be numbered"));
          }
        }
        sink.Finish();
        progress.Report();
      }
      for (const PointListPtr& l : m->Levels) list_chunk("lvl", *l);
      for (const PointListPtr& l : m->Vor) list_chunk("vor", *l);
      if (m->sec.PT2D->Count() > 0) list_chunk("pt2d", *m->sec.PT2D);
      if (m->sec.PTSez->Count() > 0) list_chunk("ptSez", *m->sec.PTSez);
    }
    for (const DrawingObject& o : objects) {
      if (const auto* list = std::get_if<PointListPtr>(&o)) {
        list_chunk("plobj", **list);
      } else {
        base::BinaryWriter record;
        std::get<std::shared_ptr<cObj>>(o)->SaveToBinary(record);
        chunk("obj", record.Buffer());
      }
    }
    base::BinaryWriter volumes;
    SaveVolumeRecord(volumes);
    chunk("volumi", volumes.Buffer());
  }, FromUndo ? base::FileSync::kScratch : base::FileSync::kDurable,
     // The disk catching up before the flush: reports, and Esc keeps the old file.
     [&progress] { progress.Report(); });
}

}  // namespace

// The settings chunk: the program settings whatever page the panel shows.
std::string Document::AppChunk() {
  std::string bytes;
  WithAppGroup(
      [&] {
        base::BinaryWriter app;
        app.I32(panel_->nProps());
        for (std::int32_t i = 1; i <= panel_->nProps(); ++i) {
          const std::string k = panel_->key(i);
          app.PropertyEntry(k, panel_->Value(k));
        }
        bytes = app.Buffer();
      },
      false);
  return bytes;
}

void Document::SavePrj(const std::string& File, bool FromUndo) {
  platform::HostServices& host = platform::Host();
  if (!FromUndo) host.SetCursor(platform::Cursor::kHourglass);
  SaveProgress progress(MeshCollection, true, !FromUndo || save_reads_esc_, !FromUndo);
  const EscConfirms esc(!FromUndo);
  try {
    WriteProject(MeshCollection, DrawingObjects, File, FromUndo, AppChunk(), progress);
  } catch (const base::SaveUnconfirmed&) {
    // The file is in place: it is the project's file from now on.
    if (!FromUndo) {
      ProjectFileName = File;
      host.SetCursor(platform::Cursor::kDefault);
    }
    throw;
  } catch (...) {
    if (!FromUndo) host.SetCursor(platform::Cursor::kDefault);
    throw;
  }
  if (!FromUndo) {
    ProjectFileName = File;
    host.SetCursor(platform::Cursor::kDefault);
  }
}

OpenResult Document::OpenPrj(const std::string& File, bool FromUndo) {
  platform::HostServices& host = platform::Host();
  // The whole container is checked before the project is touched: a file that is no
  // project leaves everything as it was.
  // Read by position through a small window: a copy of a large project's file would
  // be as much fresh memory again as the tables read from it.
  std::unique_ptr<ProjectFileReader> file;
  std::vector<ChunkRef> chunks;
  // A record cut short or damaged: the whole chunks before it are read, then the
  // reading stops as it does at a payload that fails.
  std::optional<base::Error> damage;
  // Chunks whose tag no project written here holds: each is a damaged byte. They are
  // passed over, and the open is partial.
  std::vector<const ChunkRef*> unknown;
  const auto unknown_text = [](const ChunkRef& c) {
    return program::GetLangString(12690, "A chunk tag is damaged (none this program writes), at byte") +
           " " + std::to_string(c.at + 2) + " (\"" + c.tag + "\")";
  };
  // The bar moves with the bytes read: the listing of the chunks (which reads the file
  // through) takes its first tenth. Esc read there or in any payload stops the open,
  // the project as it was; an Undo's too, which then leaves its snapshot in the ring.
  const EscConfirms esc(true);
  std::uint64_t reached = 0;
  double bar_from = 0, bar_to = 10;
  const auto heard = [&](std::uint64_t at) {
    reached = std::max(reached, at);
    const double size = static_cast<double>(std::max<std::uint64_t>(file->size(), 1));
    const auto percent = static_cast<std::int32_t>(bar_from + (bar_to - bar_from) * static_cast<double>(reached) / size);
    terrain::CurrentStatus().SendEvents(percent, true);
    if (terrain::TakeCancel()) throw OpenStopped{};
  };
  const auto stopped = [&] {
    if (!FromUndo) {
      SetPanel(2, "");
      if (OnProgressValue) OnProgressValue(0);
      host.SetCursor(platform::Cursor::kDefault);
    }
    return OpenResult::kStopped;
  };
  try {
    file = std::make_unique<ProjectFileReader>(File);
    file->OnRead(heard);
    ChunkListing listing = file->ListWhole();
    chunks = std::move(listing.chunks);
    damage = std::move(listing.damage);
    // A project written here always ends with its volume record: whole chunks that stop
    // before it are a file cut short at a chunk boundary, opened as any file cut short.
    // A damaged tag of the volume record itself is said as such, not as a cut.
    if (!damage && !chunks.empty() && !base::EqualsNoCase(chunks.back().tag, "volumi") &&
        IsProjectChunk(chunks.back().tag)) {
      damage = base::Error(base::kErrInputPastEnd,
                           program::GetLangString(11750, "The file ends without the volume record that closes a project: it was cut short at byte") +
                               " " + std::to_string(file->size()));
    }
    bool model = false;
    for (const ChunkRef& c : chunks) {
      if (!IsProjectChunk(c.tag)) {
        unknown.push_back(&c);
      } else if (base::EqualsNoCase(c.tag, "mesh")) {
        model = true;
      } else if (!model && unknown.empty() && IsModelChunk(c.tag)) {
        // After a damaged tag it belongs to the model whose record that was.
        throw base::Error(base::kErrInvalidCall,
                          program::GetLangString(12924, "the chunk") + " \"" + c.tag + "\" " +
                              program::GetLangString(12925, "comes before any model"));
      }
    }
    // Damage before the first model leaves nothing to open: the damage says why.
    if (!model && damage) throw *damage;
    if (!model && !unknown.empty()) throw base::Error(base::kErrTypeMismatch, unknown_text(*unknown.front()));
    if (!model)
      throw base::Error(base::kErrInvalidCall, program::GetLangString(12926, "it holds no terrain model"));
  } catch (const OpenStopped&) {
    return stopped();
  } catch (const base::Error& e) {
    Message(program::GetLangString(12915, "The file") + " " + File + " " +
                program::GetLangString(12916, "is not a project that can be opened:") + " " + e.description(),
            platform::kMbCritical, AppTitle);
    return OpenResult::kRefused;
  } catch (const std::exception& e) {
    // A file too large for memory: the project stays as it was.
    Message(program::GetLangString(12915, "The file") + " " + File + " " +
                program::GetLangString(12917, "could not be read:") + " " + ErrorText(e),
            platform::kMbCritical, AppTitle);
    return OpenResult::kRefused;
  }

  if (!FromUndo) {
    host.SetCursor(platform::Cursor::kHourglass);
    SetPanel(2, program::GetLangString(10698));
  }
  if (!FromUndo && OnProgressStart) OnProgressStart(static_cast<double>(file->size()));
  bar_from = 10;
  bar_to = 99;
  reached = 0;
  // What is read goes here first; the project takes it only once the reading is over,
  // so that Esc leaves the project as it was. A project without volumes must not show
  // the last project's.
  std::vector<MeshPtr> meshes;
  std::vector<DrawingObject> objects;
  std::vector<std::pair<std::string, base::Variant>> settings;
  VolumeData volumes;

  OpenResult result = OpenResult::kOpened;
  // What the chunks hold that no save of ours writes, each said with its byte: the
  // reading goes on past it (the setting keeps its usual value, the triangle is left
  // out, the value is read as it stands), and the open is partial.
  std::vector<std::string> flaws;
  const auto flaw = [&](const ChunkRef& c, std::size_t at, int text, const char* what, const std::string& name) {
    flaws.push_back(program::GetLangString(text, what) + " " + std::to_string(PayloadFileByte(c, at)) + " (\"" +
                    name + "\")");
  };
  MeshPtr current;
  // Per model read, where its key lies; per drawing object read, where its link to a
  // survey lies (by its place in DrawingObjects).
  std::vector<std::size_t> keys_at;
  std::vector<std::pair<std::size_t, std::size_t>> links;
  // Per model, the triangles its TIN left out for naming point 0.
  std::string dropped;
  double total = 0;
  // The model chunks after a damaged "mesh" tag are that model's, not the one read before
  // it: they are passed over too.
  bool orphaned = false;
  try {
    for (const ChunkRef& c : chunks) {
      if (!IsProjectChunk(c.tag)) {
        if (OneByteFrom(c.tag, "mesh") || !current) orphaned = true;
        continue;
      }
      if (base::EqualsNoCase(c.tag, "mesh")) orphaned = false;
      if (orphaned && IsModelChunk(c.tag)) continue;
      // The point lists and the TIN read their tables straight from the file; the
      // other payloads are small and read whole.
      base::BinaryReader in = file->Payload(c);
      // A chunk that fails is said as such, not by what it held before the failure.
      const std::size_t flaws_before = flaws.size();
      try {
        total += static_cast<double>(c.len);
        if (!FromUndo && OnProgressValue) OnProgressValue(total);
        const std::string tag = base::FoldCase(c.tag);
        if (!FromUndo) {
          static const std::pair<const char*, int> kTexts[] = {
              {"mesh", 10699}, {"pt2d", 10700},  {"ptsez", 10701}, {"pt", 10702}, {"tr", 10703},
              {"lvl", 10704},  {"plobj", 10705}, {"obj", 10706},   {"vor", 10707}};
          for (const auto& [t, n] : kTexts) {
            if (tag == t) SetPanel(2, program::GetLangString(n));
          }
        }
        // What the chunk gives is taken only once its reading reached the chunk's end.
        std::function<void()> commit;
        if (tag == "app") {
          const std::int32_t n = in.I32();
          in.CheckCount(n, 4);
          std::string key;
          base::Variant value;
          std::vector<std::string> held;  // the keys read, folded
          std::vector<std::pair<std::string, base::Variant>> taken;
          for (std::int32_t i = 0; i < n; ++i) {
            const std::size_t at = in.Position();
            base::BinaryReader ahead = in;
            const std::size_t type_at = at + 2 + ahead.U16();
            // A yes/no as a save writes it: -1 or 0 (1, 32 or 255 had read as yes).
            ahead.Skip(type_at - at - 2);
            const std::uint16_t type = ahead.U16();
            const bool yes_no = type != 11 || ahead.Remaining() < 2 || [&] {
              const std::int16_t v = ahead.I16();
              return v == 0 || v == -1;
            }();
            in.PropertyEntry(key, value);
            const std::string folded = base::FoldCase(key);
            const bool again = std::find(held.begin(), held.end(), folded) != held.end();
            held.push_back(folded);
            // A key this program does not have, one the record already holds (a zMin one
            // byte off read as a second yMin), a value of another type than the setting's
            // (a Double read as a Currency is another number) and one the setting cannot
            // hold (a choice beyond its list, a number that is none, a colour that is
            // none, a yes/no that is neither) are damage: the setting keeps its usual
            // value, or the value first read. One that acts only at start keeps the
            // user's, which the panel then shows.
            if (!panel_->Declared(key)) {
              flaw(c, at, 13705, "A setting this program does not have, at byte", key);
            } else if (again) {
              flaw(c, at, 14208, "A setting the record already holds, at byte", key);
            } else if (!panel_->OfItsType(key, value)) {
              flaw(c, type_at, 13704, "A setting of a type this program does not write for it, at byte", key);
            } else if (!yes_no || !panel_->Acceptable(key, value)) {
              flaw(c, type_at + 2, 14209, "A setting of a value this program does not write for it, at byte", key);
            } else if (!ActsAtStartOnly(key)) {
              taken.emplace_back(key, value);
            }
          }
          commit = [&, taken = std::move(taken)] {
            for (const auto& [k, v] : taken) settings.emplace_back(k, v);
          };
        } else if (tag == "mesh") {
          auto m = std::make_shared<Mesh>();
          // A damaged length is said, and its field read as it shows: the record has a
          // fixed size, so the model and everything after it still open.
          std::vector<RecordFlaw> found;
          m->LoadFromReader(in, &found);
          for (const RecordFlaw& f : found) {
            flaws.push_back(program::GetLangString(14204, "The survey record of") + " \"" + m->Name + "\": " +
                            FieldFaultText(f.text) + " " + f.name + ", " + program::GetLangString(13251, "at byte") +
                            " " + std::to_string(PayloadFileByte(c, f.at)));
          }
          commit = [&, m, key_at = PayloadFileByte(c, 104)] {
            meshes.push_back(m);
            current = m;
            keys_at.push_back(key_at);
          };
        } else if (tag == "pt" || tag == "pt2d" || tag == "ptsez") {
          PointListPtr& list = tag == "pt"     ? current->pt
                               : tag == "pt2d" ? current->sec.PT2D
                                               : current->sec.PTSez;
          auto l = std::make_shared<terrain::PointList>();
          const std::size_t table_at = PointTableAt(in);
          const base::BinaryReader list_at = in;
          terrain::PointList::SetFindings sets_found;
          l->LoadFromReader(in, &sets_found);
          if (tag != "pt") {
            CheckLineEntries(c, StoredEntries(list_at), *l, flaws);
          } else {
            CheckSurveyEntries(c, list_at, *l, flaws);
          }
          CheckListNumbers(c, list_at, *l, table_at, flaws);
          CheckSetCounts(c, sets_found, flaws);
          CheckListTag(c, list_at, *l, flaws);
          CheckList(c, tag, *l, table_at, flaws);
          commit = [&list, l] { list = l; };
        } else if (tag == "tr") {
          auto t = std::make_shared<terrain::TriangleMesh>();
          const base::BinaryReader tr_at = in;
          if (!t->LoadFromReader(in, true))
            throw base::Error(base::kErrTypeMismatch, program::GetLangString(12927, "the TIN does not read"));
          CheckTin(c, tr_at, *t, current->Name, flaws);
          if (t->DroppedTriangles() > 0) {
            dropped += "\r\n" + current->Name + ": " + std::to_string(t->DroppedTriangles()) + " (" +
                       program::GetLangString(13251, "at byte") + " " +
                       std::to_string(PayloadFileByte(c, t->Findings().dropped_at)) + ")";
          }
          // A save writes neither: a damaged corner number gives one or the other.
          const terrain::TriangleMesh::ReadFindings& found = t->Findings();
          if (found.beyond > 0) {
            flaw(c, found.beyond_at, 14205, "Triangles that name a point beyond the TIN's points, left out, the first at byte",
                 current->Name + ": " + std::to_string(found.beyond));
          }
          if (found.repeated > 0) {
            flaw(c, found.repeated_at, 13710, "Triangles that name one corner twice, left out, the first at byte",
                 current->Name + ": " + std::to_string(found.repeated));
          }
          // Earlier saves that wrote point 0 for a vertex left its point unnamed: the
          // triangles left out say it.
          if (found.unused > 0 && t->DroppedTriangles() == 0) {
            flaw(c, found.unused_at, 13711, "Points of the TIN in no triangle, left out, the first at byte",
                 current->Name + ": " + std::to_string(found.unused));
          }
          commit = [&, t] {
            t->Reindex();
            current->Tr = t;
          };
        } else if (tag == "lvl" || tag == "vor") {
          auto l = std::make_shared<terrain::PointList>();
          const std::size_t table_at = PointTableAt(in);
          const base::BinaryReader list_at = in;
          terrain::PointList::SetFindings sets_found;
          l->LoadFromReader(in, &sets_found);
          CheckListNumbers(c, list_at, *l, table_at, flaws);
          CheckSetCounts(c, sets_found, flaws);
          CheckListTag(c, list_at, *l, flaws);
          if (CheckList(c, tag, *l, table_at, flaws))
            commit = [&, l, levels = tag == "lvl"] { (levels ? current->Levels : current->Vor).push_back(l); };
        } else if (tag == "plobj") {
          auto l = std::make_shared<terrain::PointList>();
          const std::size_t table_at = PointTableAt(in);
          const base::BinaryReader list_at = in;
          terrain::PointList::SetFindings sets_found;
          l->LoadFromReader(in, &sets_found);
          const std::vector<StoredEntry> stored = StoredEntries(list_at);
          CheckLineEntries(c, stored, *l, flaws);
          CheckListNumbers(c, list_at, *l, table_at, flaws);
          CheckSetCounts(c, sets_found, flaws);
          CheckListTag(c, list_at, *l, flaws);
          // Where its binding to a survey lies, should that name none.
          std::size_t bound_at = PayloadFileByte(c, 0);
          for (const StoredEntry& e : stored) {
            if (e.set == 0 && base::EqualsNoCase(e.key, "TIN-ID")) bound_at = PayloadFileByte(c, e.at);
          }
          // A kind no command gives a line (a breakline's 1300 one off) would neither
          // draw nor shape a TIN as the line it was: the line is left out.
          if (CheckList(c, tag, *l, table_at, flaws)) {
            commit = [&, l, bound_at] {
              objects.emplace_back(l);
              links.emplace_back(objects.size() - 1, bound_at);
            };
          }
        } else if (tag == "obj") {
          auto o = std::make_shared<cObj>();
          std::vector<RecordFlaw> found;
          const base::BinaryReader record_at = in;
          o->LoadFromReader(in, &found);
          // Where its link to a survey lies, should that name none.
          std::size_t link_at = PayloadFileByte(c, 0);
          try {
            std::string key;
            base::Variant value;
            for (base::BinaryReader w = record_at; !w.AtEnd();) {
              const std::size_t at = w.Position();
              w.PropertyEntry(key, value);
              if (base::EqualsNoCase(key, "LinkedMesh")) link_at = PayloadFileByte(c, at);
            }
          } catch (const std::exception&) {
          }
          // An object of no kind the program draws is left out; other damage is said and
          // the values are read as they stand.
          bool known_kind = true;
          for (const RecordFlaw& f : found) {
            static const char* const kTexts[] = {
                "A value of a drawing object in a type this program does not write for it, at byte",
                "A record of a drawing object that this program does not write, at byte",
                "A drawing object of a kind this program does not write, left out, at byte"};
            flaw(c, f.at, f.text,
                 f.text == 14802   ? "A yes or no of a drawing object that is neither, read as its usual value, at byte"
                 : f.text == 14804 ? "A number that is not finite, given its usual value, at byte"
                 : f.text == 15105 ? "A number larger than any this program writes, given its usual value, at byte"
                 : f.text == 15107 ? "A character no layer or font name holds (NUL), left out, at byte"
                 : f.text == 16752 ? "A character no name holds (a control character), left out, at byte"
                                   : kTexts[f.text - 13706],
                 f.name);
            known_kind = known_kind && f.text != 13708;
          }
          if (known_kind) {
            commit = [&, o, link_at] {
              objects.emplace_back(o);
              links.emplace_back(objects.size() - 1, link_at);
            };
          }
        } else if (tag == "volumi") {
          VolumeData v;
          LoadVolumeRecord(in, v);
          // Eleven records of 12 bytes, each value after its empty key and type code. A
          // value that is not finite takes the usual 0 (an infinite volume had shown as
          // "inf" in the form), and so does one beyond any the program writes: the plane's
          // points past kMostStoredNumber, the volumes past kMostStoredVolume.
          double* const fields[] = {&v.X1, &v.Y1, &v.Z1, &v.X2, &v.Y2, &v.Z2, &v.X3, &v.Y3, &v.Z3, &v.VolPos, &v.VolNeg};
          for (std::size_t i = 0; i < std::size(fields); ++i) {
            const double most = i < 9 ? kMostStoredNumber : kMostStoredVolume;
            if (std::isfinite(*fields[i]) && std::fabs(*fields[i]) <= most) continue;
            if (std::isfinite(*fields[i])) {
              flaw(c, 12 * i + 4, 15105, "A number larger than any this program writes, given its usual value, at byte",
                   std::to_string(i + 1));
            } else {
              flaw(c, 12 * i + 4, 14804, "A number that is not finite, given its usual value, at byte", std::to_string(i + 1));
            }
            *fields[i] = 0;
          }
          commit = [&, v] { volumes = v; };
        }
        // A record that reads yet leaves part of its chunk is damage all the same: a
        // type code or a count one byte off reads on and gives a list with less.
        if (!in.AtEnd()) {
          throw base::Error(base::kErrTypeMismatch,
                            program::GetLangString(13250, "the record ends there, before the end of its chunk at byte") +
                                " " + std::to_string(PayloadFileByte(c, in.Size())));
        }
        if (commit) commit();
      } catch (const std::exception& e) {
        flaws.resize(flaws_before);
        // Every chunk has its length: the one that fails is left out (a model's record
        // with the chunks of its model) and the reading goes on with the next, so that
        // everything whole is open. Where it failed: a reader that fails goes back to the
        // record it read.
        const bool model = base::EqualsNoCase(c.tag, "mesh");
        if (model) orphaned = true;
        flaws.push_back(
            (model ? program::GetLangString(14201, "A survey record that does not read, left out with its points, TIN and lines, at byte")
                   : program::GetLangString(14200, "A chunk that does not read, left out, at byte")) +
            " " + std::to_string(PayloadFileByte(c, std::min(in.Position(), in.Size()))) + " (\"" + c.tag + "\": " +
            ErrorText(e) + ")");
      }
    }
  } catch (const OpenStopped&) {
    return stopped();
  }
  file.reset();
  if (!FromUndo) Undo_Init();
  AzzeraDisegno(false);
  MeshCollection = std::move(meshes);
  DrawingObjects = std::move(objects);
  for (const auto& [k, v] : settings) panel_->Value(k, v);
  VolumeRecord = volumes;
  // A key one byte off: a second survey with the key of another takes a new one, and a
  // text or a line bound to a key no survey holds (never drawn again) is made free.
  // `held`: every key the surveys hold, folded; `seen`: those of the surveys gone through.
  std::unordered_set<std::string> held, seen;
  for (const MeshPtr& m : MeshCollection) held.insert(base::FoldCase(m->Id));
  for (std::size_t i = 0; i < MeshCollection.size() && i < keys_at.size(); ++i) {
    Mesh& m = *MeshCollection[i];
    if (seen.insert(base::FoldCase(m.Id)).second) continue;
    const std::string old = m.Id;
    do {
      m.Id = program::RandomName();
    } while (!held.insert(base::FoldCase(m.Id)).second);
    seen.insert(base::FoldCase(m.Id));
    flaws.push_back(program::GetLangString(14563, "A survey key another survey already holds, given a new key, at byte") + " " +
                    std::to_string(keys_at[i]) + " (\"" + m.Name + "\": " + old + ")");
  }
  // A project whose surveys could not be read keeps its links as they are.
  const SurveyKeys survey_keys(MeshCollection);
  for (const auto& [index, at] : links) {
    DrawingObject& o = DrawingObjects[index];
    if (survey_keys.exact.empty() || !BoundToNoSurvey(o, survey_keys)) continue;
    if (const auto* list = std::get_if<PointListPtr>(&o)) {
      flaws.push_back(program::GetLangString(14564, "A line bound to a survey key no survey holds, made free of any survey, at byte") +
                      " " + std::to_string(at) + " (\"" + (*list)->ClassProperty("TIN-ID").ToString() + "\")");
      (*list)->ClassProperty("Private", base::Variant(std::int32_t{0}));
      (*list)->ClassProperty("TIN-ID", base::Variant(std::string()));
    } else {
      cObj& text = *std::get<std::shared_ptr<cObj>>(o);
      flaws.push_back(program::GetLangString(14565, "A text bound to a survey key no survey holds, now drawn with every survey, at byte") +
                      " " + std::to_string(at) + " (\"" + text.Text + "\": " + text.LinkedMesh + ")");
      text.IsPrivate = false;
      text.LinkedMesh.clear();
    }
  }
  if (!dropped.empty()) {
    // The project opens without them: Save must not write it over the file that has
    // them, so the open counts as partial.
    Message(program::GetLangString(11542, "Triangles left out because they name point 0, which is no point:") +
                dropped + "\r\n" +
                program::GetLangString(11751, "The project opens without them. Save it under another name."),
            platform::kMbExclamation, AppTitle);
    result = OpenResult::kPartial;
  }
  if (damage || !unknown.empty() || !flaws.empty()) {
    std::string said = program::GetLangString(11540, "Only part of the project could be read:") + " " + File;
    if (damage) said += "\r\n" + damage->description();
    for (std::size_t i = 0; i < unknown.size() && i < 10; ++i) said += "\r\n" + unknown_text(*unknown[i]);
    if (unknown.size() > 10) said += "\r\n...";
    for (std::size_t i = 0; i < flaws.size() && i < 10; ++i) said += "\r\n" + flaws[i];
    if (flaws.size() > 10) said += "\r\n...";
    said += "\r\n" + (damage
                           ? program::GetLangString(11541, "What lies before the damage is open. Save it under another name.")
                       : !flaws.empty()
                           ? program::GetLangString(13712, "What is damaged keeps its usual value or is left out, and the rest is open. Save it under another name.")
                           : program::GetLangString(12691, "That chunk is passed over and the rest is open. Save it under another name."));
    Message(said, platform::kMbCritical, AppTitle);
    result = OpenResult::kPartial;
  }
  // The model lists, the chooser and activation find a model by its name.
  if (const std::string renamed = MakeMeshNamesUnique(); !renamed.empty()) {
    Message(program::GetLangString(12696, "Surveys of the same name were renamed:") + renamed,
            platform::kMbExclamation, AppTitle);
  }
  if (MeshCollection.empty()) {
    // Not even a model read: an empty one, as a new project has.
    auto m = std::make_shared<Mesh>();
    m->Name = "DTM 1";
    MeshCollection.push_back(m);
  }
  ActiveMesh = MeshCollection.front();
  if (!FromUndo) {
    SetPanel(2, "");
    if (OnProgressValue) OnProgressValue(0);
  }
  try {
    // Every model read: its section view is drawn as usual.
    for (const MeshPtr& m : MeshCollection) {
      if (OnGenerateSection) OnGenerateSection(m->sec);
    }
    // Also after a part: the panel and the extents show the settings the project now
    // holds, not those of the settings store it was emptied to.
    panel_->Refresh();
    for (int i = 0; i < 6; ++i) {
      *ExtentField(DrawingExtents, i) = program::ToDouble(panel_->Value(kExtentKeys[i]));
    }
    SetupDTMExtents();
    // The preview shows the model just read, not the last one sent before it; a large
    // TIN's after Open or Undo has returned (its thinning took as long as the reading).
    Send3DLater();
  } catch (const std::exception& e) {
    // Nothing read may throw out of the open: what was read stays, and Save asks for a
    // name.
    Message(program::GetLangString(11540, "Only part of the project could be read:") + " " + File + "\r\n" +
                ErrorText(e) + "\r\n" +
                program::GetLangString(13712, "What is damaged keeps its usual value or is left out, and the rest is open. Save it under another name."),
            platform::kMbCritical, AppTitle);
    result = OpenResult::kPartial;
  }
  if (!FromUndo) host.SetCursor(platform::Cursor::kDefault);
  return result;
}

void Document::AzzeraDisegno(bool DoRedraw) {
  if (OnClearDrawing) OnClearDrawing();
  Triangulator = std::make_unique<terrain::Triangulator>();
  ActiveMesh = std::make_shared<Mesh>();
  IgnoreScroll = true;
  MeshCollection.clear();
  DrawingObjects.clear();
  ActiveMesh->Name = "DTM 1";
  MeshCollection.push_back(ActiveMesh);
  // Inserted DXF drawings of the last project must not be drawn for a new one of the
  // same file name.
  CAD->UT_ClearPoolDXF();
  panel_->InitList("app", true);
  for (int i = 0; i < 6; ++i) {
    const double v = program::ToDouble(
        base::Variant(platform::Settings().Get(program::kAppKey, kExtentsSection, kExtentKeys[i],
                                               base::Variant(kExtentDefaults[i]).ToString())));
    *ExtentField(DrawingExtents, i) = v;
    panel_->Value(kExtentKeys[i], base::Variant(v));
  }
  RefreshMeshList();
  if (DoRedraw) SetupDTMExtents();
  Q3DClear();
  if (DoRedraw) {
    panel_->Refresh();
    Redraw();
  }
  IgnoreScroll = false;
}

bool Document::CheckChanges() {
  if (!ProjectChanged) return false;
  // The question names the file, or says the project has none yet.
  const std::string name = ProjectTitle.empty() ? program::GetLangString(11407) : ProjectTitle;
  const int answer =
      platform::Host().MessageBox(program::GetLangString(10257) + " " + name + "?",
                                  platform::kMbYesNoCancel + platform::kMbInformation, AppTitle);
  // Only the project written as a project lets the asking operation go on: a cancelled
  // or failed Save As, or one that wrote sections or a picture instead, cancels it.
  if (answer == platform::kMbResYes) return !SavePrjAs();
  if (answer == platform::kMbResNo) return false;
  return true;
}

void Document::Nuovo() {
  if (CheckChanges()) return;
  Undo_Init();
  AzzeraDisegno(true);
  VolumeRecord = VolumeData{};
  ProjectChanged = false;
  ProjectFileName.clear();
  ProjectTitle.clear();
  UpdateCaption();
}

void Document::ApriProgetto() {
  if (CheckChanges()) return;
  platform::FileDialogRequest request;
  // The elevation-text types say their layout: nothing else tells a user what they read.
  const std::string srtm = program::GetLangString(14407, "Testo di quote SRTM, un punto per riga: E, N, Z divisi da punto e virgola");
  request.filter = "Mendrova (*.mdv)|*.mdv|" + srtm + " (*.txt)|*.txt|" + srtm + " (*.gtm)|*.gtm";
  request.filter_index = 1;
  const platform::FileDialogResult chosen = platform::Host().OpenFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return;
  const std::string& path = chosen.path;
  IgnoreScroll = true;
  if (chosen.filter_index == 1) {
    const OpenResult result = OpenPrj(path, false);
    if (result == OpenResult::kRefused || result == OpenResult::kStopped) {
      IgnoreScroll = false;
      return;
    }
    // A project read only in part keeps no path: Save must not write the part over
    // the whole.
    ProjectTitle = path;
    ProjectFileName = result == OpenResult::kOpened ? path : std::string();
    UpdateCaption();
    if (result == OpenResult::kOpened) {
      platform::Settings().Save(program::kAppKey, "Settings", "Recent", path);
    }
  } else {
    if (!OnImportSrtm || !OnImportSrtm(path)) {
      IgnoreScroll = false;
      return;
    }
    // The imported text is no project: Save must ask for a name.
    ProjectFileName.clear();
    ProjectTitle.clear();
    UpdateCaption();
  }
  if (OnRecentFile) OnRecentFile(program::ShortPath(path));
  RefreshMeshList();
  ActiveMesh = MeshCollection.front();
  Redraw();
  IgnoreScroll = false;
  ProjectChanged = false;
}

void Document::mnu_recent() {
  if (CheckChanges()) return;
  const std::string path =
      platform::Settings().Get(program::kAppKey, "Settings", "Recent", "<Vuoto>");
  std::error_code ec;
  if (base::EqualsNoCase(path, "<Vuoto>") || !std::filesystem::is_regular_file(path, ec)) return;
  IgnoreScroll = true;
  const OpenResult result = OpenPrj(path, false);
  if (result == OpenResult::kRefused || result == OpenResult::kStopped) {
    IgnoreScroll = false;
    return;
  }
  ProjectTitle = path;
  UpdateCaption();
  ProjectFileName = result == OpenResult::kOpened ? path : std::string();
  RefreshMeshList();
  ActiveMesh = MeshCollection.front();
  IgnoreScroll = false;
  Redraw();
  ProjectChanged = false;
}

void Document::Salva() {
  if (ProjectFileName.empty()) {
    SavePrjAs();
    return;
  }
  if (SaveSaid([&] { SavePrj(ProjectFileName, false); },
               program::GetLangString(12921, "The project could not be saved:"), AppTitle))
    ProjectChanged = false;
}

bool Document::SavePrjAs() {
  if (OnAction) OnAction("ID_Selezione");
  platform::HostServices& host = platform::Host();
  host.PumpMessages();
  platform::FileDialogRequest request;
  request.filter =
      "File Mendrova (*.mdv)|*.mdv|" + program::GetLangString(14413, "Sezioni QUORVEX") + " (*.sec)|*.sec|Window Bitmap "
      "(*.bmp)|*.bmp|" + program::GetLangString(14414, "Anteprima 3D") + " (*.bmp)|*.bmp";
  request.file_name = ProjectTitle;
  const platform::FileDialogResult chosen = host.SaveFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return false;
  // The type's suffix goes on a bare name ("valley" is valley.mdv); the file it then
  // names is asked about as the dialog asks about a name typed whole. The section files
  // name themselves.
  std::string path = chosen.path;
  if (chosen.filter_index != 2) {
    const std::optional<std::string> file =
        platform::ChosenSaveFile(chosen.path, chosen.filter_index == 1 ? ".mdv" : ".bmp", AppTitle);
    if (!file) return false;
    path = *file;
  }
  if (chosen.filter_index != 1) {
    SaveSaid(
        [&] {
          if (!OnSaveAsOther)
            throw base::Error(base::kErrTypeMismatch, program::GetLangString(12928, "no writer for this file type"));
          OnSaveAsOther(chosen.filter_index, path);
        },
        program::GetLangString(11408) + " " + path + ":", AppTitle);
    return false;  // the project itself is not saved
  }
  if (!SaveSaid([&] { SavePrj(path, false); },
                program::GetLangString(12921, "The project could not be saved:"), AppTitle))
    return false;
  ProjectChanged = false;
  platform::Settings().Save(program::kAppKey, "Settings", "Recent", path);
  ProjectTitle = path;
  UpdateCaption();
  if (OnRecentFile) OnRecentFile(program::ShortPath(path));
  return true;
}

void Document::Elimina_Tutti_oggetti() {
  DrawingObjects.clear();
  ProjectChanged = true;
  Redraw();
}

void Document::DropObjectsOfGoneSurveys() {
  const SurveyKeys keys(MeshCollection);
  std::erase_if(DrawingObjects, [&keys](const DrawingObject& o) { return BoundToNoSurvey(o, keys); });
}

// --- Undo ----------------------------------------------------------------------------------

bool Document::UndoOn() const {
  const base::Variant& v = panel_->Value("UndoOn");
  try {
    return v.ToDouble() != 0;
  } catch (const base::Error&) {
    return true;
  }
}

std::string Document::UndoFile(int k) const {
  char name[32];
  std::snprintf(name, sizeof name, "^mvtemp.%03d", k);
  return undo_folder_ + name;
}

std::optional<Document::SnapshotSlot> Document::BeginSnapshot() {
  // Every changing command takes its snapshot first, with undo on or off.
  SnapshotSlot slot;
  slot.was_changed = ProjectChanged;
  ProjectChanged = true;
  ++undo_snapshots_;
  last_snapshot_.reset();
  if (!UndoOn()) return std::nullopt;
  slot.n = undo_position_ + 1 > kUndoSlots ? 1 : undo_position_ + 1;
  // The snapshot this one replaces waits aside until the next: should the step change
  // nothing, it comes back.
  slot.file = UndoFile(slot.n);
  const std::string aside = AsideFile();
  std::error_code ec;
  base::RemoveFileAside(aside);
  slot.replaced =
      std::filesystem::is_regular_file(slot.file, ec) && (std::filesystem::rename(slot.file, aside, ec), !ec);
  ::mkdir(undo_folder_.c_str(), 0700);
  return slot;
}

void Document::SnapshotNotTaken(const SnapshotSlot& slot) {
  // The command has changed nothing yet: a snapshot not taken leaves the ring and the
  // project as they were, and the command stops unless the user lets it go on.
  std::error_code ec;
  if (slot.replaced) std::filesystem::rename(AsideFile(), slot.file, ec);
  ProjectChanged = slot.was_changed;
}

bool Document::EndSnapshot(const SnapshotSlot& slot, const std::exception_ptr& failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const SnapshotStopped&) {
      SnapshotNotTaken(slot);
      return false;
    } catch (const std::exception& e) {
      // Said before the command changes anything: gone on in silence, the next Undo took
      // back this step and the one before it in one press.
      SnapshotNotTaken(slot);
      const std::string question =
          program::GetLangString(10988, base::Variant(std::string("Undo snapshot failed:"))) + " " + ErrorText(e) +
          "\r\n\r\n" + program::GetLangString(16950, "Run the command without an undo step?") + "\r\n" +
          program::GetLangString(16951, "Yes: it runs, and Undo cannot take it back on its own.") + "\r\n" +
          program::GetLangString(16952, "No: the command stops, nothing changed.");
      if (platform::Host().MessageBox(question, platform::kMbYesNo + platform::kMbExclamation, AppTitle) !=
          platform::kMbResYes) {
        return false;
      }
      ProjectChanged = true;
      return true;
    }
  }
  last_snapshot_ = LastSnapshot{undo_snapshots_, undo_position_, slot.replaced};
  undo_position_ = slot.n;
  return true;
}

bool Document::Undo_Add(bool esc_stops) {
  const std::optional<SnapshotSlot> slot = BeginSnapshot();
  if (!slot) return true;
  std::exception_ptr failure;
  try {
    save_reads_esc_ = esc_stops;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{save_reads_esc_};
    SavePrj(slot->file, true);
  } catch (const SnapshotStopped&) {
    failure = std::current_exception();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  return EndSnapshot(*slot, failure);
}

// The snapshot's writing on its thread: what it reads was put together or made ready
// (the settings chunk, every TIN re-indexed) before the thread began.
struct SnapshotAlongside::Work {
  Document::SnapshotSlot slot;
  std::string app;
  std::optional<SaveProgress> progress;
  std::atomic<bool> stop{false};
  std::atomic<std::int32_t> shown{0};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  std::thread thread;

  void Wait() {
    if (thread.joinable()) thread.join();
  }
};

SnapshotAlongside::SnapshotAlongside(Document& doc, std::unique_ptr<Work> work)
    : doc_(doc), work_(std::move(work)) {}

SnapshotAlongside::~SnapshotAlongside() {
  if (work_) doc_.DropAlongside(*work_);
}

std::unique_ptr<SnapshotAlongside> Document::Undo_AddAlongside() {
  std::optional<SnapshotSlot> slot = BeginSnapshot();
  if (!slot) return std::unique_ptr<SnapshotAlongside>(new SnapshotAlongside(*this, nullptr));
  auto work = std::make_unique<SnapshotAlongside::Work>();
  work->slot = std::move(*slot);
  SnapshotAlongside::Work& w = *work;
  try {
    // What the writing would build or switch in the project is done here, on the
    // command's thread, as the snapshot in one piece does it.
    w.progress.emplace(MeshCollection, true, true, false);
    w.app = AppChunk();
    for (const MeshPtr& m : MeshCollection) {
      // A TIN as its re-index left it has its numbers: the writing changes none.
      if (m->Tr->TriangleCount() > 0 && !m->Tr->AsReindexed()) {
        const terrain::ProgressShare reindex =
            w.progress->Share(SaveProgress::kReindexWork * m->Tr->TriangleCount());
        m->Tr->Reindex();
      }
    }
    w.progress->Alongside(&w.stop, &w.shown);
    w.thread = std::thread([&w, this] {
      // A stop let go (Esc in the command) ends its quiet work too, not only its writes.
      const terrain::SilentThread silent(&w.stop);
      try {
        WriteProject(MeshCollection, DrawingObjects, w.slot.file, true, w.app, *w.progress);
      } catch (...) {
        // Taken on the command's thread, as Undo_Add takes it.
        w.failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(w.mutex);
      w.done = true;
      w.finished.notify_all();
    });
  } catch (const std::exception&) {
    w.failure = std::current_exception();
    w.done = true;
  }
  return std::unique_ptr<SnapshotAlongside>(new SnapshotAlongside(*this, std::move(work)));
}

bool Document::Undo_Join(std::unique_ptr<SnapshotAlongside> snapshot) {
  if (!snapshot->work_) return true;
  const std::unique_ptr<SnapshotAlongside::Work> work = std::move(snapshot->work_);
  SnapshotAlongside::Work& w = *work;
  // The key is read at least once here, however soon the writing ended: a press while
  // the command waited stops it, nothing changed.
  terrain::Status& status = terrain::CurrentStatus();
  for (bool first = true;; first = false) {
    status.SendEvents(w.shown.load(), !first);
    if (terrain::TakeCancel()) {
      DropAlongside(w);
      return false;
    }
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.finished.wait_for(lock, std::chrono::milliseconds(50), [&w] { return w.done; })) break;
  }
  w.Wait();
  return EndSnapshot(w.slot, w.failure);
}

void Document::DropAlongside(SnapshotAlongside::Work& w) {
  w.stop = true;
  w.Wait();
  // A snapshot written whole before the stop goes too.
  if (!w.failure) base::RemoveFileAside(w.slot.file);
  SnapshotNotTaken(w.slot);
}

void Document::Undo_TakeBack(const UndoMark& mark) {
  ProjectChanged = mark.changed;
  if (!last_snapshot_ || last_snapshot_->number <= mark.snapshots) return;
  std::error_code ec;
  const std::string file = UndoFile(undo_position_);
  base::RemoveFileAside(file);
  if (last_snapshot_->replaced) std::filesystem::rename(AsideFile(), file, ec);
  undo_position_ = last_snapshot_->position_before;
  last_snapshot_.reset();
}

std::string Document::AsideFile() const { return undo_folder_ + "^mvtemp.old"; }

void Document::Undo_Restore() {
  last_snapshot_.reset();
  // A press that changes nothing says so: else it looks as if Undo were broken.
  const auto nothing = [this] { SetPanel(2, program::GetLangString(11752, "Nothing to undo.")); };
  if (!UndoOn() || undo_position_ <= 0) {
    nothing();
    return;
  }
  const std::string file = UndoFile(undo_position_);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    nothing();
  } else {
    const std::string group = panel_->ActiveGroup();
    const bool switched = !base::EqualsNoCase(group, "app");
    if (switched) panel_->InitList("app", false);
    IgnoreScroll = true;
    const std::string active = ActiveMesh ? ActiveMesh->Id : std::string();
    const OpenResult opened = OpenPrj(file, true);
    if (opened == OpenResult::kStopped) {
      // Esc while the snapshot was read: the project, its snapshot and the ring's
      // position as they were.
      IgnoreScroll = false;
      if (switched) {
        panel_->InitList(group, false);
        panel_->Draw();
      }
      return;
    }
    // A snapshot read only in part must not be saved over the project's file.
    if (opened == OpenResult::kPartial) ProjectFileName.clear();
    ProjectChanged = true;
    // The survey worked on stays the one shown: undoing a step of a second survey
    // showed the first, and the next undos seemed to do nothing.
    ActiveMesh = MeshCollection.front();
    for (const MeshPtr& m : MeshCollection) {
      if (m->Id == active) ActiveMesh = m;
    }
    SectionMode = ActiveMesh->IsSection();
    if (ActiveMesh != MeshCollection.front()) Send3DLater();
    RefreshMeshList();
    base::RemoveFileAside(file);
    Redraw();
    IgnoreScroll = false;
    if (switched) {
      panel_->InitList(group, false);
      panel_->Draw();
    }
  }
  --undo_position_;
  if (undo_position_ == 0) {
    for (int k = kUndoSlots; k >= 1; --k) {
      if (std::filesystem::is_regular_file(UndoFile(k), ec)) {
        undo_position_ = k;
        break;
      }
    }
  }
}

void Document::Undo_Init() {
  undo_position_ = 0;
  last_snapshot_.reset();
  for (int k = 1; k <= kUndoSlots; ++k) base::RemoveFileAside(UndoFile(k));
  base::RemoveFileAside(AsideFile());
}

// --- Commands ------------------------------------------------------------------------------

bool Document::Execute(int id) {
  switch (id) {
    case 1010:
      return DoAction("ID_Nuovo");
    case 1020:
      return DoAction("ID_Apri");
    case 1030:
      return DoAction("ID_Salva");
    case 1040:
      return DoAction("ID_Salvaconnome");
    case 1090:
      return DoAction("ID_RecentFile");
    case 2003:
      return DoAction("ID_Undo");
    case 6810:
      return DoAction("ID_RestoreSettings");
    case 10862:
      Elimina_Tutti_oggetti();
      return true;
    default:
      return false;
  }
}

bool Document::DoAction(const std::string& action) {
  auto is = [&action](const char* a) { return base::EqualsNoCase(action, a); };
  if (is("ID_Nuovo")) {
    Nuovo();
  } else if (is("ID_Apri")) {
    ApriProgetto();
  } else if (is("ID_RecentFile")) {
    mnu_recent();
  } else if (is("ID_Salva")) {
    Salva();
  } else if (is("ID_Salvaconnome")) {
    SavePrjAs();
  } else if (is("ID_Undo")) {
    Undo_Restore();
  } else if (is("ID_RestoreSettings")) {
    RestoreSettings();
  } else {
    return false;
  }
  return true;
}

}  // namespace mdv::workspace
