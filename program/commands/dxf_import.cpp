#include "program/commands/dxf_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/coordinate_text.h"
#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"
#include "program/commands/dxf_layer_filter.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/drawing_window/dxf_fault_text.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

enum class Entity { kOther, kPoint, kLine };

// The powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactTens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A short plain decimal ("-512345.1250": a sign, digits, one point) whose digits make a
// whole number below 2^53 with at most 22 after the point: that number and the power of
// ten are exact doubles, so one division rounds as from_chars does. False for anything
// else.
bool ShortDecimal(std::string_view text, double& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  const char* const first = p;
  std::uint64_t digits = 0;  // wraps past 19 digits, which are refused anyway
  for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p) digits = digits * 10 + d;
  std::ptrdiff_t count = p - first, after = 0;
  if (p < end && *p == '.') {
    const char* const point = ++p;
    for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') < 10; ++p) digits = digits * 10 + d;
    after = p - point;
    count += after;
  }
  if (p != end || count == 0 || count > 15) return false;  // 15 digits stay below 2^53
  const double v = static_cast<double>(static_cast<std::int64_t>(digits)) /
                   kExactTens[static_cast<std::size_t>(after)];
  out = negative ? -v : v;
  return true;
}

// A coordinate group's number: the common plain form parsed in place, anything else as
// the ASCII import reads a coordinate. False for what is no number ("nan", text).
bool Number(std::string_view value, double& v) {
  if (ShortDecimal(value, v)) return true;
  return base::ReadCoordinate(value, &v);
}

// What an import passed over, and what it took from layers a drawing hides, for its
// closing message.
struct LeftOutList {
  std::vector<std::pair<std::string, std::int64_t>> kinds;  // by kind, in order of appearance
  std::int64_t paper = 0;          // entities of paper space (the sheet, not the survey)
  std::int64_t frame = 0;          // entities of a plan's frame (this program's scale, grid, legend)
  std::int64_t not_a_number = 0;   // entities with a coordinate that is no number
  std::int64_t out_of_extent = 0;  // entities with a coordinate beyond any survey's
  std::int64_t polylines = 0;      // polylines among the kinds (the plain route takes none)
  std::int64_t mode_points = 0;    // POINTs among the kinds, left out by "Constraints only"
  // Points and lines taken from frozen layers and from layers switched off.
  std::int64_t frozen_points = 0, frozen_lines = 0, off_points = 0, off_lines = 0;
  std::int64_t absurd_arcs = 0;      // bulged sides taken as chords
  std::int64_t coarse_arcs = 0;      // arcs followed coarsely to keep within the bound
  std::int64_t arc_point_limit = 0;  // that bound
  std::int64_t out_of_step_line = 0;  // where the file went out of step, 0 for nowhere
  std::string broken;                 // the entity being read there, left out with it
  std::int64_t broken_line = 0;       // and where it began
  std::string fault;                  // why the pooled load stopped before the end, if it did
  // Entities left out for lacking a coordinate, and the first of them with its line.
  std::int64_t lacking = 0;
  std::string lacking_first;
  std::int64_t lacking_line = 0;
  bool Refused() const { return not_a_number > 0 || out_of_extent > 0; }
  void Lacking(std::string_view kind, std::int64_t line) {
    if (lacking++ == 0) {
      lacking_first.assign(kind);
      lacking_line = line;
    }
  }
  void Hidden(const drawing::DxfLayerRecord* layer, std::int64_t points, std::int64_t lines) {
    if (layer == nullptr) return;
    if (layer->Frozen) {
      frozen_points += points;
      frozen_lines += lines;
    }
    if (layer->Off) {
      off_points += points;
      off_lines += lines;
    }
  }
  void Kind(std::string_view kind, std::int64_t count = 1) {
    for (auto& k : kinds) {
      if (base::EqualsNoCase(k.first, kind)) {
        k.second += count;
        return;
      }
    }
    kinds.emplace_back(std::string(kind), count);
  }
  bool Empty() const {
    return kinds.empty() && paper == 0 && frame == 0 && not_a_number == 0 && out_of_extent == 0 && absurd_arcs == 0 &&
           coarse_arcs == 0 && out_of_step_line == 0 && fault.empty() && lacking == 0;
  }
};

// The program's layer a file's layer names: its caption, or the caption as the export
// writes it (blanks as "_", no dots); null for any other name.
const program::LayerRecord* KnownLayer(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const program::LayerRecord& l : program::LayerTable) {
    if (base::EqualsNoCase(l.Caption, name) ||
        base::EqualsNoCase(drawing_window::DxfLayerName(l.Caption), name))
      return &l;
  }
  return nullptr;
}

// Whether a code-0 value can name an entity: letters, digits and "_", a letter among
// them. In a file out of step the values read there are mostly group codes.
bool IsEntityName(std::string_view v) {
  bool letter = false;
  for (const char c : v) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

bool HasLetter(std::string_view v) {
  return std::any_of(v.begin(), v.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A polyline's mesh flags name it as a kind of its own: a mesh is no line.
std::string_view MeshKind(std::int32_t flag) {
  if ((flag & 64) != 0) return "POLYFACE";
  if ((flag & 16) != 0) return "POLYMESH";
  return {};
}

// The entities of the ENTITIES section read group by group. An entity is complete only
// when the next code-0 group comes: then a POINT gives its points and a LINE with two
// points becomes a polyline object (a breakline with "Constraints only", which leaves
// the points out), unless it lies in paper space or has a coordinate that is no number
// or lies beyond any survey (counted as left out). A file that ends inside an entity
// keeps nothing of it and is reported as truncated, an empty file as empty. The LAYER
// table before the entities says which layers are frozen or off.
// A length unit a DXF header declares ($INSUNITS) and the metres in one of it.
struct DeclaredUnit {
  const char* symbol = "m";
  double metres = 1;
};

// Unitless (0), metres and the codes no survey is drawn in read as metres.
DeclaredUnit DeclaredUnitOf(std::int32_t code) {
  switch (code) {
    case 1: return {"in", 0.0254};
    case 2: return {"ft", 0.3048};
    case 4: return {"mm", 0.001};
    case 5: return {"cm", 0.01};
    case 7: return {"km", 1000};
    case 14: return {"dm", 0.1};
    default: return {};
  }
}

// The unit the header of `file` declares; metres when it declares none or cannot be read.
DeclaredUnit FileUnit(const std::string& file) {
  DeclaredUnit unit;
  drawing::DXF reader;
  try {
    reader.OpenForInput(file);
    std::int32_t code = 0;
    std::string_view value;
    std::string decoded, variable;
    while (reader.dxReadView(code, value, decoded)) {
      // The header comes first, or not at all.
      if ((code == 2 && value != "HEADER") || (code == 0 && (value == "ENDSEC" || value == "EOF"))) break;
      if (code == 9) {
        variable.assign(value);
      } else if (code == 70 && variable == "$INSUNITS") {
        double u = 0;
        if (Number(value, u) && std::fabs(u) < 100) unit = DeclaredUnitOf(static_cast<std::int32_t>(u));
        break;
      }
    }
  } catch (const base::Error&) {
    // Unreadable here, it is said by the reader of the entities.
  }
  try {
    reader.CloseFile();
  } catch (const base::Error&) {
  }
  return unit;
}

// The unit's message, once something came in from a file that declares one.
void SayDeclaredUnit(const DeclaredUnit& unit) {
  if (unit.metres == 1) return;
  platform::Host().MessageBox(GetLangString(17173, "The file declares its lengths in") + " " + unit.symbol + " " +
                                  GetLangString(17174, "($INSUNITS): its coordinates and elevations were read in metres."),
                              platform::kMbInformation, GetLangString(10406));
}

class EntityReader {
 public:
  EntityReader(drawing_window::GrafWindow& graf, std::function<void(const base::Error&)> report,
               bool constraints)
      : graf_(graf), report_(std::move(report)), constraints_(constraints) {}

  // False when the file cannot be read at all (reported).
  bool Open(const std::string& file) {
    try {
      reader_.OpenForInput(file);
      opened_ = true;
    } catch (const base::Error& e) {
      report_(e);
      return false;
    }
    // The seek read here, so that the groups before the section count for the end.
    std::int32_t code = 0;
    std::string_view value;
    bool in_layer = false;
    drawing::DxfLayerRecord layer;
    unit_ = FileUnit(file);
    while (Read(code, value)) {
      if (code == 0) {
        if (in_layer && (layer.Frozen || layer.Off)) layers_.try_emplace(base::FoldCase(layer.Name), layer);
        in_layer = value == "LAYER";
        layer = {};
      } else if (in_layer && code == 2) {
        layer.Name.assign(value);
      } else if (in_layer && (code == 62 || code == 70)) {
        double v = 0;
        if (Number(value, v) && code == 62) layer.Off = v < 0;
        if (Number(value, v) && code == 70) layer.Frozen = (static_cast<std::int64_t>(v) & 1) != 0;
      }
      if (code == 2 && value == "ENTITIES") break;
    }
    return true;
  }

  // The next point of the file and the layer it lies on, or false at its end.
  bool Next(std::array<double, 3>& out, std::string& out_layer) {
    std::int32_t code = 0;
    std::string_view value;
    while (given_ == ready_.size()) {
      ready_.clear();
      given_ = 0;
      if (!Read(code, value)) {
        Finish();
        return false;
      }
      Group(code, value);
    }
    out = ready_[given_].first;
    out_layer = ready_[given_].second;
    ++given_;
    return true;
  }

  // Kinds of entity passed over, paper space and refused coordinates, and what came
  // from hidden layers.
  const LeftOutList& LeftOut() const { return left_out_; }
  std::int64_t LinesAdded() const { return lines_added_; }
  // Whether the end of the file was reported (empty or truncated).
  bool CutShort() const { return cut_short_; }
  // The length unit the file's header declares ($INSUNITS); metres when none or unknown.
  const DeclaredUnit& Unit() const { return unit_; }

  void Close() {
    try {
      reader_.CloseFile();
    } catch (const base::Error&) {
    }
  }

 private:
  // A group, or false at the end of the file; a group that cannot be read is reported and
  // passed over.
  bool Read(std::int32_t& code, std::string_view& value) {
    while (opened_ && !ended_) {
      try {
        if (!reader_.dxReadView(code, value, decoded_)) {
          ended_ = true;
          break;
        }
      } catch (const base::Error& e) {
        // A group code that is no number: the file is out of step.
        if (e.number() == base::kErrTypeMismatch) {
          OutOfStep();
          break;
        }
        report_(e);
        ++groups_;
        complete_ = false;
        continue;
      }
      ++groups_;
      // An entity's name without a letter is a group code read as a value.
      if (code == 0 && !HasLetter(value)) {
        OutOfStep();
        break;
      }
      complete_ = code == 0 && (value == "EOF" || value == "ENDSEC");
      return true;
    }
    return false;
  }

  // From the group just read on, codes would be read as values and values as codes (a
  // subclass marker's 100 as a coordinate): nothing more is read, nor the entity being
  // read.
  void OutOfStep() {
    ended_ = true;
    left_out_.out_of_step_line = reader_.CurLine - 1;
    if (!counted_.empty()) {
      left_out_.broken = counted_;
      left_out_.broken_line = counted_line_;
    }
    entries_.clear();
    kind_ = Entity::kOther;
    counted_.clear();
  }

  void Group(std::int32_t code, std::string_view value) {
    const bool x = code >= 10 && code <= 18, y_or_z = code >= 20 && code <= 38;
    if (code == 0) {
      Complete();
      entries_.clear();
      kind_ = base::EqualsNoCase(value, "POINT")  ? Entity::kPoint
              : base::EqualsNoCase(value, "LINE") ? Entity::kLine
                                                  : Entity::kOther;
      Counted(value);
      counted_line_ = reader_.CurLine - 1;
      layer_.clear();
      paper_ = false;
      bad_number_ = false;
      has_y_.clear();
      y_before_x_ = false;
      x_lost_ = false;
    } else if (code == 8) {
      layer_.assign(value);
    } else if (code == 70 && base::EqualsNoCase(counted_, "POLYLINE")) {
      double flag = 0;
      if (Number(value, flag) && std::fabs(flag) < 1e9) {
        const std::string_view mesh = MeshKind(static_cast<std::int32_t>(flag));
        if (!mesh.empty()) counted_.assign(mesh);
      }
    } else if (code == 67) {
      double space = 0;
      paper_ = Number(value, space) && space == 1;
    } else if (kind_ != Entity::kOther && x) {
      double v = 0;
      bad_number_ = !Number(value, v) || bad_number_;
      entries_.push_back({v, 0, 0});
      has_y_.push_back(false);
    } else if (kind_ != Entity::kOther && y_or_z && entries_.empty()) {
      y_before_x_ = true;  // passed over, unless no X follows
    } else if (kind_ != Entity::kOther && y_or_z) {
      double v = 0;
      bad_number_ = !Number(value, v) || bad_number_;
      entries_.back()[code >= 30 ? 2 : 1] = v;
      if (code < 30) {
        x_lost_ = x_lost_ || has_y_.back();  // a second Y: the next point's X is lost
        has_y_.back() = true;
      }
    }
  }

  // The entity read so far is complete: its points are given, its line stored, or it is
  // counted as left out (paper space, a coordinate no survey holds, a kind not taken).
  void Complete() {
    if (counted_.empty()) return;
    if (paper_) {
      ++left_out_.paper;
    } else if (drawing::IsFrameLayer(layer_)) {
      ++left_out_.frame;
    } else if (kind_ == Entity::kOther) {
      left_out_.Kind(counted_);
      if (base::EqualsNoCase(counted_, "POLYLINE") || base::EqualsNoCase(counted_, "LWPOLYLINE")) {
        ++left_out_.polylines;
      }
    } else if (kind_ == Entity::kPoint && constraints_) {
      left_out_.Kind(counted_);
      ++left_out_.mode_points;
    } else if (x_lost_ || (entries_.empty() && y_before_x_) ||
               std::find(has_y_.begin(), has_y_.end(), false) != has_y_.end()) {
      // A 0 in the place of the coordinate would put the point anywhere.
      left_out_.Lacking(counted_, counted_line_);
    } else if (kind_ == Entity::kLine && entries_.size() != 2) {
      left_out_.Kind(counted_);
    } else if (bad_number_) {
      ++left_out_.not_a_number;
    } else if (!std::all_of(entries_.begin(), entries_.end(), [this](auto& e) {
                 // Read in the unit the file declares, kept in metres.
                 for (double& c : e) c *= unit_.metres;
                 return PlausiblePoint(e[0], e[1], e[2]);
               })) {
      ++left_out_.out_of_extent;
    } else if (kind_ == Entity::kPoint) {
      for (const auto& e : entries_) ready_.emplace_back(e, layer_);
      left_out_.Hidden(HiddenLayer(), static_cast<std::int64_t>(entries_.size()), 0);
    } else {
      StoreLine();
      left_out_.Hidden(HiddenLayer(), 0, 1);
    }
  }

  // The entity's layer when the file has it frozen or off, else null; looked up once
  // per run of entities on one layer.
  const drawing::DxfLayerRecord* HiddenLayer() {
    if (layers_.empty()) return nullptr;
    if (layer_ != hidden_name_) {
      hidden_name_ = layer_;
      const auto it = layers_.find(base::FoldCase(layer_));
      hidden_ = it == layers_.end() ? nullptr : &it->second;
    }
    return hidden_;
  }

  void StoreLine() {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = constraints_ ? terrain::csPath : terrain::tdPolyline;
    for (const auto& e : entries_) line->AddVertex(e[0], e[1], e[2]);
    graf_.ApplyLineStyle(*line);
    if (constraints_) workspace::BindToSurvey(*line, graf_.doc().ActiveMesh->Id);
    // A layer of the program's table (an exported plan's) is taken back.
    if (const program::LayerRecord* known = constraints_ ? nullptr : KnownLayer(layer_)) {
      line->ClassProperty("Layer", base::Variant(known->Caption));
      line->ClassProperty("LayerVisible", base::Variant(static_cast<std::int16_t>(known->Visible ? 1 : 0)));
    }
    graf_.doc().DrawingObjects.emplace_back(line);
    ++lines_added_;
  }

  // The entity beginning here counts when it completes, under its kind's name; the
  // parts of a polyline or an INSERT, the section's end and the file's are no kinds of
  // their own.
  void Counted(std::string_view kind) {
    counted_.clear();
    if (!in_entities_) return;
    if (base::EqualsNoCase(kind, "ENDSEC") || base::EqualsNoCase(kind, "EOF")) {
      in_entities_ = false;
      return;
    }
    if (base::EqualsNoCase(kind, "VERTEX") || base::EqualsNoCase(kind, "SEQEND") ||
        base::EqualsNoCase(kind, "ATTRIB") || !IsEntityName(kind))
      return;
    counted_.assign(kind);
  }

  // The end of the file: what is still open is dropped, and a file without groups or
  // ending before its section or file does is reported.
  void Finish() {
    entries_.clear();
    if (!opened_ || reported_end_ || left_out_.out_of_step_line > 0) return;
    reported_end_ = true;
    if (groups_ == 0) {
      cut_short_ = true;
      report_(base::Error(base::kErrInputPastEnd, GetLangString(12935, "The file is empty")));
    } else if (!complete_) {
      cut_short_ = true;
      report_(base::Error(base::kErrInputPastEnd,
                              GetLangString(12936, "The file is truncated: it ends inside an entity")));
    }
  }

  drawing_window::GrafWindow& graf_;
  std::function<void(const base::Error&)> report_;
  bool constraints_;
  std::unordered_map<std::string, drawing::DxfLayerRecord> layers_;  // frozen or off, by folded name
  std::string hidden_name_;                        // the layer HiddenLayer last looked up
  const drawing::DxfLayerRecord* hidden_ = nullptr;  // and what it found
  drawing::DXF reader_;
  bool opened_ = false;
  bool ended_ = false;
  std::string decoded_;
  std::size_t groups_ = 0;  // groups read, the unreadable ones included
  bool complete_ = false;   // the last group ends the section or the file
  bool reported_end_ = false;
  bool cut_short_ = false;
  Entity kind_ = Entity::kOther;
  std::string counted_;  // the name of the entity being read; empty: not counted
  std::int64_t counted_line_ = 0;  // the line of its code-0 group
  bool paper_ = false;   // group 67 = 1
  bool bad_number_ = false;
  std::string layer_;                           // group 8 of the entity being read
  std::vector<std::array<double, 3>> entries_;  // the points of the entity being read
  std::vector<bool> has_y_;                     // whether each of them has its Y
  bool y_before_x_ = false;                     // a Y or Z came before the first X
  bool x_lost_ = false;                         // a point had two Ys: the next one's X is lost
  // Points of complete entities with their layers, not given yet.
  std::vector<std::pair<std::array<double, 3>, std::string>> ready_;
  std::size_t given_ = 0;
  bool in_entities_ = true;
  LeftOutList left_out_;
  std::int64_t lines_added_ = 0;
  DeclaredUnit unit_;
};

// The layer's name and flags, one value for every point.
std::array<base::Variant, 3> LayerValues(const program::LayerRecord& layer) {
  return {base::Variant(layer.Caption),
          base::Variant(static_cast<std::int16_t>(layer.Visible ? 1 : 0)),
          base::Variant(static_cast<std::int16_t>(layer.Locked ? 1 : 0))};
}

constexpr std::array<std::string_view, 4> kPointKeys = {"Name", "Layer", "LayerVisible",
                                                        "LayerLocked"};

std::string KindName(std::int32_t kind) {
  switch (kind) {
    case drawing::kDxfLine: return "LINE";
    case drawing::kDxfSolid: return "SOLID";
    case drawing::kDxfText: return "TEXT";
    case drawing::kDxfCircle: return "CIRCLE";
    case drawing::kDxfInsert: return "INSERT";
    case drawing::kDxfArc: return "ARC";
    case drawing::kDxfPoint: return "POINT";
    default: return "#" + std::to_string(kind);
  }
}

// A kind as the report names it: a polyline's meshes by what they are.
std::string KindText(const std::string& kind) {
  if (kind == "POLYFACE") return GetLangString(11607);
  if (kind == "POLYMESH") return GetLangString(11608);
  return kind;
}

// The entities refused for a coordinate no survey holds: "Refused: 2 not a number, 1
// outside any plausible extent."
std::string RefusedText(const LeftOutList& left_out) {
  std::vector<std::pair<std::string, std::int64_t>> refused;
  if (left_out.not_a_number > 0) refused.emplace_back(GetLangString(11402), left_out.not_a_number);
  if (left_out.out_of_extent > 0) refused.emplace_back(GetLangString(11404), left_out.out_of_extent);
  std::string text;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    text += (i == 0 ? GetLangString(11491) + " " : ", ") + std::to_string(refused[i].second) + " " + refused[i].first;
  }
  return text + ".";
}

// What came in and what stayed out (kinds not taken, paper space, refused coordinates),
// what came from frozen layers or layers switched off, and what the user can do about
// lines triangulation does not use; nothing when every entity came in as a survey
// point. Lines are breaklines with "Constraints only", drawing lines otherwise; the
// breaklines are bound to the survey named `survey`.
void TellLeftOut(std::int64_t points, std::int64_t lines, const LeftOutList& left_out, bool plain,
                 bool constraints, const std::string& survey) {
  const bool unused_lines = !constraints && lines > 0;
  const bool bound = constraints && lines > 0;
  const bool hidden = left_out.frozen_points + left_out.frozen_lines + left_out.off_points + left_out.off_lines > 0;
  if (left_out.Empty() && !unused_lines && !bound && !hidden) return;
  // A count with its word, singular for one: "1 punti" is no Italian.
  const auto points_text = [](std::int64_t n) {
    return std::to_string(n) + " " + (n == 1 ? GetLangString(16611, "point") : GetLangString(11412));
  };
  const auto lines_text = [constraints](std::int64_t n) {
    return std::to_string(n) + " " +
           (n == 1 ? GetLangString(constraints ? 16613 : 16612, constraints ? "breakline" : "line")
                   : GetLangString(constraints ? 11603 : 11413));
  };
  std::string text = GetLangString(11411) + " " + points_text(points) + ", " + lines_text(lines) + ".";
  std::vector<std::pair<std::string, std::int64_t>> kinds = left_out.kinds;
  if (left_out.paper > 0) kinds.emplace_back(GetLangString(11490), left_out.paper);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    text += (i == 0 ? "\r\n" + GetLangString(11414) + " " : ", ") + std::to_string(kinds[i].second) + " " +
            KindText(kinds[i].first);
  }
  if (!kinds.empty()) text += ".";
  if (left_out.frame > 0) text += "\r\n" + drawing_window::FrameLeftOutText(left_out.frame);
  if (left_out.Refused()) text += "\r\n" + RefusedText(left_out);
  if (left_out.lacking > 0) {
    text += "\r\n" + drawing_window::LackingText(left_out.lacking, left_out.lacking_first, left_out.lacking_line);
  }
  if (left_out.absurd_arcs > 0) text += "\r\n" + GetLangString(11680) + " " + std::to_string(left_out.absurd_arcs) + ".";
  if (left_out.coarse_arcs > 0) {
    text += "\r\n" + GetLangString(11681) + " " + std::to_string(left_out.arc_point_limit) + " " +
            GetLangString(11682) + " " + std::to_string(left_out.coarse_arcs) + " " + GetLangString(11683);
  }
  if (left_out.out_of_step_line > 0) {
    text += "\r\n" + drawing_window::OutOfStepText(left_out.out_of_step_line, left_out.broken, left_out.broken_line);
  } else if (!left_out.fault.empty()) {
    text += "\r\n" + GetLangString(13305) + " " + left_out.fault + ".";
  }
  auto came = [&](std::int32_t heading, std::int64_t p, std::int64_t l) {
    if (p + l == 0) return;
    text += "\r\n" + GetLangString(heading) + " " + points_text(p) + ", " + lines_text(l) + ".";
  };
  came(11605, left_out.frozen_points, left_out.frozen_lines);
  came(11606, left_out.off_points, left_out.off_lines);
  if (left_out.mode_points > 0) text += "\r\n" + GetLangString(11604);
  if (bound) text += "\r\n" + GetLangString(11930) + " \"" + survey + "\": " + GetLangString(11931);
  if (unused_lines) text += "\r\n" + GetLangString(11602);
  if (plain && left_out.polylines > 0) text += "\r\n" + GetLangString(11415);
  platform::Host().MessageBox(text, platform::kMbInformation, GetLangString(10405));
}

bool ConstraintsOnly() { return ImportTarget == ImportOption::kConstraintsOnly; }

// "Replace the points" of a survey that holds points, which takes place only when the
// whole file was read.
bool ReplacesPoints(const terrain::PointList& pt) {
  return ImportTarget == ImportOption::kReplacePoints && pt.Count() > 0;
}

// A replace that met a fault in the file: why, and that the survey keeps its points.
void TellKept(const std::string& fault, std::int32_t points) {
  platform::Host().MessageBox(KeptText(fault, points), platform::kMbExclamation, GetLangString(10405));
}

}  // namespace

void ImportFromDXF(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  if (!ImportSnapshot(Graf)) return;
  drawing_window::DeclareFrameLayers();
  const std::size_t objects_before = d.DrawingObjects.size();
  host.SetCursor(platform::Cursor::kHourglass);
  Graf.SetPanel(2, GetLangString(10403), 0, 0);

  // A replace is told once the file is read: whether it takes place depends on all of it.
  const bool replace = ReplacesPoints(pt);
  bool warned = false;
  std::string fault;
  auto report = [&](const base::Error& e) {
    if (warned) return;  // one message for a file full of junk, then read on
    warned = true;
    fault = e.description();
    if (!replace) host.MessageBox(e.description(), platform::kMbCritical, GetLangString(10406));
  };

  const bool constraints = ConstraintsOnly();
  EntityReader entities(Graf, report, constraints);
  std::array<double, 3> first{};
  std::string first_layer, layer_name;
  const std::int32_t points_before = pt.Count();
  // Points on a layer of the program's table other than the first point's, by the
  // table's position; set once all are in (most files hold one layer of points).
  std::vector<std::pair<std::int32_t, const program::LayerRecord*>> own_layers;
  if (entities.Open(ImportRequest.FileName) && entities.Next(first, first_layer)) {
    // The points go straight into the model, named from its count on, on layer LINES.
    // A POINT with its layer and three coordinates takes some 60 to 80 bytes of the
    // file: room for one per 64 bytes moves no point while reading.
    std::error_code size_error;
    const std::uintmax_t file_bytes = std::filesystem::file_size(ImportRequest.FileName, size_error);
    if (!size_error) {
      pt.Reserve(static_cast<std::int32_t>(
          std::min<std::uintmax_t>(file_bytes / 64, std::numeric_limits<std::int32_t>::max())));
    }
    // Survey points lie on the points' layer, unless the file names a layer of the table.
    program::SelectLayer("PT");
    const program::LayerRecord* common = KnownLayer(first_layer);
    const std::array<base::Variant, 3> same = LayerValues(common != nullptr ? *common : program::CurrentLayer);
    // Names no point of the survey holds: its numbering goes on after them.
    const std::int64_t first_name = workspace::FirstFreeNumber(pt);
    auto name = [&](std::int32_t row, std::size_t) { return terrain::DecimalText{first_name + row}; };
    bool given = false;
    std::string last_layer = first_layer;
    const program::LayerRecord* last_known = common;
    std::int32_t row = 0;
    auto next = [&](std::array<double, 3>& p) {
      ++row;
      if (!given) {
        given = true;
        p = first;
        return true;
      }
      if (!entities.Next(p, layer_name)) return false;
      if (layer_name != last_layer) {
        last_layer = layer_name;
        last_known = KnownLayer(layer_name);
      }
      if (last_known != common) own_layers.emplace_back(points_before + row, last_known);
      return true;
    };
    pt.AddVertices(next, kPointKeys, name, same);
    // A point on no layer of the table lies on the points' layer.
    program::SelectLayer("PT");
    const program::LayerRecord points_layer = program::CurrentLayer;
    for (const auto& [i, layer] : own_layers) {
      const std::array<base::Variant, 3> v = LayerValues(layer != nullptr ? *layer : points_layer);
      for (std::size_t k = 0; k < 3; ++k) pt.PointProperty(i, std::string(kPointKeys[k + 1]), v[k]);
    }
  }
  entities.Close();
  const std::int32_t points_added = pt.Count() - points_before;
  if (points_added > 0 || d.DrawingObjects.size() > objects_before) SayDeclaredUnit(entities.Unit());

  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  host.SetCursor(platform::Cursor::kDefault);
  const LeftOutList& l = entities.LeftOut();
  if (replace && (warned || l.out_of_step_line > 0 || l.lacking > 0 || l.Refused())) {
    // Part of a file must not replace a whole survey: nothing of it stays.
    RemoveAppended(pt, points_before);
    d.DrawingObjects.resize(objects_before);
    TellKept(warned                     ? fault
             : l.out_of_step_line > 0 ? drawing_window::OutOfStepText(l.out_of_step_line, l.broken, l.broken_line)
             : l.lacking > 0          ? drawing_window::LackingText(l.lacking, l.lacking_first, l.lacking_line)
                                      : RefusedText(l),
             pt.Count());
    return;
  }
  if (pt.Count() == 0) {
    if (d.DrawingObjects.size() == objects_before && entities.LeftOut().Empty()) {
      // An empty or truncated file has said why nothing came.
      if (!entities.CutShort()) {
        host.MessageBox(GetLangString(10404), platform::kMbInformation, GetLangString(10405));
      }
    } else {
      if (d.DrawingObjects.size() != objects_before) Graf.Redraw();
      TellLeftOut(points_added, entities.LinesAdded(), entities.LeftOut(), true, constraints, d.ActiveMesh->Name);
    }
    return;
  }
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  pt.GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
  TellLeftOut(points_added, entities.LinesAdded(), entities.LeftOut(), true, constraints, d.ActiveMesh->Name);
}

std::int64_t DxfImportArcPointLimit = drawing::cDXFPooled::kArcPointLimit;

void ImportFromDxf2(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  if (!ImportSnapshot(Graf)) return;
  drawing_window::DeclareFrameLayers();
  Graf.SetPanel(2, GetLangString(10403), 0, 0);
  drawing::cDXFPooled dxf;
  dxf.ArcPointLimit = DxfImportArcPointLimit;
  // A fault is told in the import's report, with what came in before it.
  const bool whole = dxf.LoadDXFQuietly(ImportRequest.FileName);
  if (dxf.Interrupted()) {
    // Esc: nothing of the file comes in.
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  if (!whole && ReplacesPoints(pt)) {
    // Part of a file must not replace a whole survey: nothing of it comes in.
    Graf.SetPanel(2, "", 0, 0);
    TellKept(drawing_window::PooledFaultText(dxf), pt.Count());
    return;
  }
  // Survey points lie on the points' layer.
  program::SelectLayer("PT");
  const program::LayerRecord layer = program::CurrentLayer;

  // The layers of the model's entities, records and those no record holds (a layer of
  // 3DFACEs only) alike, in order of appearance; paper space is never imported, so its
  // layers are not offered.
  const std::vector<drawing::DxfOtherEntities>& others = dxf.OtherEntities();
  const std::vector<drawing::DxfLackingEntity>& lacking = dxf.LackingEntities();
  std::vector<std::string> found;
  std::vector<DxfLayerState> states;
  auto found_layer = [&](const std::string& name) {
    // A plan's frame is no drawing: never offered, never imported.
    if (name.empty() || drawing::IsFrameLayer(name)) return;
    const bool known = std::any_of(found.begin(), found.end(),
                                   [&](const std::string& f) { return base::EqualsNoCase(f, name); });
    if (known) return;
    found.push_back(name);
    const drawing::DxfLayerRecord* l = dxf.FindLayer(name);
    states.push_back({l != nullptr && l->Frozen, l != nullptr && l->Off});
  };
  std::size_t other = 0, lack = 0;
  for (std::int32_t i = 1; i <= dxf.DXFCount + 1; ++i) {
    for (; other < others.size() && (others[other].Before <= i || i > dxf.DXFCount); ++other) {
      if (!others[other].PaperSpace) found_layer(others[other].Layer);
    }
    for (; lack < lacking.size() && (lacking[lack].Before <= i || i > dxf.DXFCount); ++lack) {
      if (!lacking[lack].PaperSpace) found_layer(lacking[lack].Layer);
    }
    if (i <= dxf.DXFCount && !dxf.Record(i).PaperSpace) found_layer(dxf.Record(i).Layer);
  }
  DxfFoundLayers = found;
  DxfFoundLayerStates = states;
  DxfChosenLayers.clear();
  DxfFilterCancelled = false;
  if (!found.empty()) {
    FFiltroDXF filter;
    host.ShowForm(filter, true);
  }
  if (DxfFilterCancelled) {
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  auto chosen = [&](const std::string& name) {
    if (DxfChosenLayers.empty()) return true;
    return !name.empty() && std::any_of(DxfChosenLayers.begin(), DxfChosenLayers.end(),
                                        [&](const std::string& c) { return base::EqualsNoCase(c, name); });
  };

  const std::size_t objects_before = d.DrawingObjects.size();
  const std::int32_t points_before = pt.Count();
  const bool replace = ReplacesPoints(pt);
  // The extents of what comes in: paper space and refused records stay out of them.
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30, zmin = 1e30, zmax = -1e30;
  auto extend = [&](const drawing::DxfVertex& v, bool with_z = true) {
    xmin = std::min(xmin, v.x);
    xmax = std::max(xmax, v.x);
    ymin = std::min(ymin, v.y);
    ymax = std::max(ymax, v.y);
    if (!with_z) return;
    zmin = std::min(zmin, v.z);
    zmax = std::max(zmax, v.z);
  };
  // The layer of a record, looked up once per run of records on one layer.
  const std::string* layer_name = nullptr;
  const drawing::DxfLayerRecord* layer_record = nullptr;
  auto layer_of = [&](const std::string& name) {
    if (layer_name == nullptr || *layer_name != name) {
      layer_name = &name;
      layer_record = dxf.FindLayer(name);
    }
    return layer_record;
  };
  // A record the survey can take: its coordinates numbers a survey holds.
  LeftOutList left_out;
  left_out.out_of_step_line = dxf.OutOfStepLine();
  left_out.broken = dxf.BrokenEntity();
  left_out.broken_line = dxf.BrokenEntityLine();
  left_out.fault = dxf.Fault();
  left_out.arc_point_limit = dxf.ArcPointBound();
  const bool constraints = ConstraintsOnly();
  // Entities lacking a coordinate on the chosen layers; spot heights are no breaklines
  // whatever they lack.
  for (const drawing::DxfLackingEntity& e : lacking) {
    if (!e.PaperSpace && !drawing::IsFrameLayer(e.Layer) && !chosen(e.Layer)) continue;
    if (e.PaperSpace) {
      ++left_out.paper;
    } else if (drawing::IsFrameLayer(e.Layer)) {
      ++left_out.frame;
    } else if (constraints && e.Kind == "POINT") {
      left_out.Kind(e.Kind);
      ++left_out.mode_points;
    } else {
      left_out.Lacking(e.Kind, e.Line);
    }
  }
  if (left_out.lacking > 0 && replace) {
    // Part of a file must not replace a whole survey: nothing of it comes in.
    Graf.SetPanel(2, "", 0, 0);
    TellKept(drawing_window::LackingText(left_out.lacking, left_out.lacking_first, left_out.lacking_line), pt.Count());
    return;
  }
  // Read in the unit the file declares, kept in metres.
  const DeclaredUnit unit = FileUnit(ImportRequest.FileName);
  std::vector<drawing::DxfVertex> scaled;
  auto in_metres = [&](std::span<const drawing::DxfVertex> v) -> std::span<const drawing::DxfVertex> {
    if (unit.metres == 1) return v;
    scaled.assign(v.begin(), v.end());
    for (drawing::DxfVertex& s : scaled) {
      s.x *= unit.metres;
      s.y *= unit.metres;
      s.z *= unit.metres;
    }
    return scaled;
  };
  auto taken = [&](const drawing::DxfEntityRecord& r, std::span<const drawing::DxfVertex> vertices) {
    if (r.BadNumber) {
      ++left_out.not_a_number;
    } else if (!std::all_of(vertices.begin(), vertices.end(),
                            [](const drawing::DxfVertex& v) { return PlausiblePoint(v.x, v.y, v.z); })) {
      ++left_out.out_of_extent;
    } else {
      return true;
    }
    return false;
  };
  // Polylines become objects as their records come; points go into the model in one
  // append, named with numbers no point of the survey holds.
  const std::int64_t first_name = workspace::FirstFreeNumber(pt);
  std::int32_t i = 0;
  auto next = [&](std::array<double, 3>& p) {
    while (++i <= dxf.DXFCount) {
      const drawing::DxfEntityRecord& r = dxf.Record(i);
      // The sheet is no part of the survey, whatever layers were chosen.
      if (r.PaperSpace) {
        ++left_out.paper;
        continue;
      }
      if (drawing::IsFrameLayer(r.Layer)) {
        ++left_out.frame;
        continue;
      }
      if (!chosen(r.Layer)) continue;
      if (r.Kind == drawing::kDxfPolyline && !MeshKind(r.Flag).empty()) {
        left_out.Kind(std::string(MeshKind(r.Flag)));
      } else if (r.Kind == drawing::kDxfPolyline) {
        const std::span<const drawing::DxfVertex> vertices = in_metres(dxf.Vertices(i));
        if (!taken(r, vertices)) continue;
        left_out.Hidden(layer_of(r.Layer), 0, 1);
        left_out.absurd_arcs += r.AbsurdArcs;
        left_out.coarse_arcs += r.CoarseArcs;
        auto line = std::make_shared<terrain::PointList>();
        // A closed polyline (flag 1) is the outline it is: a polygon with its corners
        // once, as it went out (read as a line with its first corner repeated, it had
        // no area).
        const bool outline = !constraints && (r.Flag & 1) != 0 && vertices.size() > 2;
        line->Model = constraints ? terrain::csPath : outline ? terrain::tdPolygon : terrain::tdPolyline;
        // A 2D line (every vertex at 0) has no elevation: taken in, it stretched the
        // elevation legend of a survey at 400 m down to 0.
        const bool flat = std::all_of(vertices.begin(), vertices.end(), [](const drawing::DxfVertex& v) { return v.z == 0; });
        for (std::size_t k = 0; k < vertices.size(); ++k) {
          const drawing::DxfVertex& v = vertices[k];
          const drawing::DxfVertex& a = vertices.front();
          extend(v, !flat);
          if (outline && k + 1 == vertices.size() && v.x == a.x && v.y == a.y && v.z == a.z) break;
          line->AddVertex(v.x, v.y, v.z);
        }
        // A closed constraint whose last vertex is not its first gets its closing side:
        // a pile's toe must not miss one.
        if (constraints && (r.Flag & 1) != 0 && vertices.size() > 2) {
          const drawing::DxfVertex& a = vertices.front();
          const drawing::DxfVertex& b = vertices.back();
          if (a.x != b.x || a.y != b.y || a.z != b.z) line->AddVertex(a.x, a.y, a.z);
        }
        Graf.ApplyLineStyle(*line);
        if (constraints) workspace::BindToSurvey(*line, d.ActiveMesh->Id);
        d.DrawingObjects.emplace_back(line);
      } else if (r.Kind == drawing::kDxfPoint && r.VertexCount >= 0 && constraints) {
        // Spot heights are no constraints: joined in file order they made a zig-zag.
        left_out.Kind("POINT");
        ++left_out.mode_points;
      } else if (r.Kind == drawing::kDxfPoint && r.VertexCount >= 0) {
        const std::span<const drawing::DxfVertex> vertices = in_metres(dxf.Vertices(i).first(1));
        if (!taken(r, vertices)) continue;
        left_out.Hidden(layer_of(r.Layer), 1, 0);
        const drawing::DxfVertex& v = vertices.front();
        extend(v);
        p = {v.x, v.y, v.z};
        return true;
      } else {
        left_out.Kind(r.Kind == drawing::kDxfText && r.MText ? std::string("MTEXT") : KindName(r.Kind));
      }
    }
    return false;
  };
  auto name = [&](std::int32_t row, std::size_t) { return terrain::DecimalText{first_name + row}; };
  const std::array<base::Variant, 3> same = LayerValues(layer);
  pt.AddVertices(next, kPointKeys, name, same);
  if (left_out.Refused() && replace) {
    // A file with a coordinate no survey holds was not wholly read: nothing of it stays.
    RemoveAppended(pt, points_before);
    d.DrawingObjects.resize(objects_before);
    program::ProgressValue(0);
    Graf.SetPanel(2, "", 0, 0);
    TellKept(RefusedText(left_out), pt.Count());
    return;
  }
  // What no record holds, on the chosen layers; paper space on any.
  for (const drawing::DxfOtherEntities& o : others) {
    if (o.PaperSpace) {
      left_out.paper += o.Count;
    } else if (drawing::IsFrameLayer(o.Layer)) {
      left_out.frame += o.Count;
    } else if (chosen(o.Layer)) {
      left_out.Kind(o.Kind, o.Count);
    }
  }

  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  const std::int64_t lines_added = static_cast<std::int64_t>(d.DrawingObjects.size() - objects_before);
  if (d.DrawingObjects.size() == objects_before && pt.Count() == points_before) {
    if (left_out.Empty()) {
      host.MessageBox(GetLangString(10404), platform::kMbInformation, GetLangString(10405));
    } else {
      TellLeftOut(0, 0, left_out, false, constraints, d.ActiveMesh->Name);
    }
    return;
  }
  SayDeclaredUnit(unit);
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  // Breaklines alone join the survey the model holds: the extents and elevation bands
  // stay those of its points, grown to take the lines in.
  if (constraints && pt.Count() > 0 && xmin <= xmax) {
    double p[6] = {};
    pt.GetExtents(p[0], p[1], p[2], p[3], p[4], p[5]);
    xmin = std::min(xmin, p[0]);
    ymin = std::min(ymin, p[1]);
    zmin = std::min(zmin, p[2]);
    xmax = std::max(xmax, p[3]);
    ymax = std::max(ymax, p[4]);
    zmax = std::max(zmax, p[5]);
  }
  // Records without a vertex give no extents: the old ones stay. The heights too, or
  // the elevation bands of a survey at 250 m would span the old 0 to 20.
  if (xmin <= xmax && ymin <= ymax) {
    // Only 2D lines came in: their plane is the heights'.
    if (zmin > zmax) zmin = zmax = 0;
    e.xMin = xmin;
    e.xMax = xmax;
    e.yMin = ymin;
    e.yMax = ymax;
    e.zMin = zmin;
    e.zMax = zmax;
  }
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  for (int k = 0; k < 6; ++k) d.Panel().Value(keys[k], base::Variant(values[k]));
  d.Panel().InitList("app", false);
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
  TellLeftOut(pt.Count() - points_before, lines_added, left_out, false, constraints, d.ActiveMesh->Name);
}

void InstallDxfImport(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("Graf.ImportFromDXF", [g] { ImportFromDXF(*g); });
  g->SetSeam("Graf.ImportFromDxf2", [g] { ImportFromDxf2(*g); });
}

}  // namespace mdv::commands
