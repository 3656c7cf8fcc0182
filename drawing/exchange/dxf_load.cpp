// LoadDXF: one pass over the file's bytes that reacts to keywords wherever they
// stand and keeps one pending entity, added as a record when the next one starts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/atomic_file.h"
#include "base/coordinate_text.h"
#include "base/error.h"
#include "base/file_buffer.h"
#include "base/numbers.h"
#include "base/words.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_load_p.h"
#include "drawing/exchange/dxf_pooled.h"
#include "drawing/exchange/dxf_scan_p.h"
#include "drawing/exchange/dxf_text_place.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace {

using dxf_scan::DecimalRead;
using dxf_scan::PlainRead;

// Header variables the loader reads, as pending kinds of their own.
enum Kind : int {
  kNone = 0,
  kBlock = 6,
  kLayerEntry = 9,
  kLineType = 11,
  kDimension = 12,
  kOtherEntity = 13,  // an entity of the ENTITIES section no record holds
  kHdrExtMin = 100,  // minimum variables: their point goes into vertex 1
  kHdrExtMax,
  kHdrPlimMax,
  kHdrOtherMax,  // $PEXTMAX, $LIMMAX, $INSBASE, $PINSBASE: read and dropped
  kHdrDim,       // $DIMASZ, $DIMTXT: end at their group 40
};

bool IsRecordKind(int k) {
  return k == kDxfLine || k == kDxfSolid || k == kDxfPolyline || k == kDxfText ||
         k == kDxfCircle || k == kDxfInsert || k == kDxfArc || k == kDxfPoint;
}

// An arc reaching farther from its side than this many times the size of its drawing
// (of the polyline, at least one unit) is none a drawing can mean: a bulge of 1E+4 on a
// 10 m side of a 500 m parcel drew a circle of 25 km.
constexpr double kAbsurdReach = 10;
// What one arc may need is held below this (its share of the bound is worked in whole
// numbers of 64 bits).
constexpr std::int64_t kMostArcNeed = std::int64_t{1} << 32;
// What one arc point costs from the load to a drawn or imported line, for the bound
// when memory is short.
constexpr std::uint64_t kArcPointBytes = 256;
constexpr std::uint64_t kArcPointFloor = 100'000;
// Esc is read this often while loading (the clock once per kGroupsPerClockRead groups).
constexpr std::uint64_t kEscMs = 100;

// Esc pressed while loading.
struct Interrupt {};
// A load that took the file's arcs to need no first look met one that does: an arc
// reaching beyond its polyline, or arcs passing the bound.
struct Replan {};

// GCC and Clang's 128-bit integer; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 U128;

// A name an entity can have: capitals, digits and "_", a capital among them. A value
// line read as an entity's name in a file out of step is mostly a number.
bool IsEntityName(std::string_view v) {
  bool letter = false;
  for (const char c : v) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

DxfVertex Cross(const DxfVertex& a, const DxfVertex& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

DxfVertex Unit(const DxfVertex& a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}

// The axes of an entity's object coordinates from its extrusion direction.
struct ObjectAxes {
  explicit ObjectAxes(const DxfVertex& extrusion) {
    const double l = std::sqrt(extrusion.x * extrusion.x + extrusion.y * extrusion.y + extrusion.z * extrusion.z);
    // No direction (or none that is a number) is the world's Z.
    identity = !(l > 0 && std::isfinite(l)) || (extrusion.x == 0 && extrusion.y == 0 && extrusion.z > 0);
    if (identity) return;
    n = Unit(extrusion);
    const double near = 1.0 / 64;
    const DxfVertex w = std::fabs(n.x) < near && std::fabs(n.y) < near ? DxfVertex{0, 1, 0} : DxfVertex{0, 0, 1};
    ax = Unit(Cross(w, n));
    ay = Unit(Cross(n, ax));
  }
  DxfVertex World(const DxfVertex& p) const {
    return {p.x * ax.x + p.y * ay.x + p.z * n.x, p.x * ax.y + p.y * ay.y + p.z * n.y,
            p.x * ax.z + p.y * ay.z + p.z * n.z};
  }
  // The world direction of an object angle (degrees), seen from above; the angle
  // itself when the direction stands upright.
  double WorldAngle(double degrees) const {
    const double a = degrees * std::numbers::pi / 180;
    const double dx = ax.x * std::cos(a) + ay.x * std::sin(a);
    const double dy = ax.y * std::cos(a) + ay.y * std::sin(a);
    if (std::hypot(dx, dy) < 1e-9) return degrees;
    double w = std::atan2(dy, dx) * 180 / std::numbers::pi;
    if (w < 0) w += 360;
    return w;
  }
  bool identity = true;
  DxfVertex n{0, 0, 1}, ax{1, 0, 0}, ay{0, 1, 0};
};

// The sides that keep chords of an arc of radius r within the tolerance of it, for a
// sweep of `sweep` radians: never fewer than eight to a full turn.
double SidesFor(double r, double sweep) {
  const double half = std::min(1.0, cDXFPooled::kArcTolerance / (2 * r));
  const double step = std::min(std::numbers::pi / 4, 4 * std::asin(std::sqrt(half)));
  return std::ceil(std::fabs(sweep) / step);
}

// The arc from a to b whose bulge (the tangent of a quarter of its angle, positive
// counter-clockwise) is `bulge`, worked from a, so national-grid coordinates lose
// nothing.
class BulgeArc {
 public:
  BulgeArc(const DxfVertex& a, const DxfVertex& b, double bulge) : a_(a), b_(b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    sweep_ = 4 * std::atan(bulge);
    // The centre lies off the chord's midpoint, to the left for a positive bulge.
    const double off = (1 - bulge * bulge) / (4 * bulge);
    cx_ = dx / 2 - dy * off;
    cy_ = dy / 2 + dx * off;
    r_ = std::hypot(cx_, cy_);
    start_ = std::atan2(-cy_, -cx_);
  }
  // Whether its circle is one in numbers: a bulge near 0 or beyond reach overflows.
  bool Sound() const { return std::isfinite(r_) && std::isfinite(start_) && std::isfinite(sweep_); }
  // The points inside it that keep its chords within the tolerance.
  std::int64_t Need() const {
    if (!Sound()) return 0;
    const double sides = std::max(1.0, SidesFor(r_, sweep_));
    if (!(sides < static_cast<double>(kMostArcNeed))) return kMostArcNeed - 1;
    return static_cast<std::int64_t>(sides) - 1;
  }
  // `inside` points on it, evenly spaced, appended to `out`; their heights run evenly
  // from a's to b's.
  void Points(std::int64_t inside, std::vector<DxfVertex>& out) const {
    const std::int64_t sides = inside + 1;
    for (std::int64_t k = 1; k < sides; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(sides);
      const double angle = start_ + sweep_ * t;
      out.push_back({a_.x + cx_ + r_ * std::cos(angle), a_.y + cy_ + r_ * std::sin(angle), a_.z + (b_.z - a_.z) * t});
    }
  }

 private:
  const DxfVertex& a_;
  const DxfVertex& b_;
  double sweep_, cx_, cy_, r_, start_;
};

}  // namespace

// What a first look at a file with bulges tells the load that follows: the size of the
// drawing (its model space before any arc is followed), and the points its arcs need.
struct DxfArcPlan {
  bool measured = false;
  double drawing_size = 0;
  std::int64_t need = 0;
};

void ShowLoadFault(const base::Error& e) {
  platform::Host().MessageBox(
      "Alcuni errori hanno impedito il completo caricamento del file DXF. Il messaggio di "
      "errore era: " + e.description(),
      platform::kMbOkOnly + platform::kMbCritical, "DXF incompleto");
}

std::int32_t DxfColourIndex(double v) {
  const std::int32_t aci = base::CLng(v);
  // 256 is "by layer": drawn in the layer's colour, as an entity without a colour.
  if (aci == 256) return cDXFPooled::kByLayer;
  return AutoCADToQBColor(aci);
}

std::int32_t DxfRecordColour(std::int32_t qb) {
  return qb == cDXFPooled::kByLayer ? cDXFPooled::kByLayer : QBColor(qb);
}

std::string DegreeSign(std::string text) {
  const std::size_t at = text.find("%%");
  if (at == std::string::npos) return text;
  // The character after "%%" is one code point (UTF-8 in memory).
  std::size_t end = at + 2;
  if (end < text.size()) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  text.replace(at, end - at, "\xC2\xB0");
  return text;
}

class DxfLoader {
 public:
  // The load itself, its arcs bounded to `arc_bound` points and shared by `plan`; or,
  // with `measure`, a first look that only measures what `Plan` answers (obj then
  // stands in for the object and keeps nothing of use).
  DxfLoader(cDXFPooled& obj, std::string_view bytes, bool use_filter, std::int64_t arc_bound,
            const DxfArcPlan& plan, bool measure = false)
      : obj_(obj), scan_(bytes), lines_(bytes), codec_(dxf_scan::TextCodec::ForFile(bytes)), measure_(measure) {
    const DxfFilterRecord& f = DxfFilter();
    filter_ = use_filter && f.FilterOn == 1;
    if (filter_) {
      fx0_ = f.XMin;
      fy0_ = f.YMin;
      fx1_ = f.XMax;
      fy1_ = f.YMax;
    }
    verts_.resize(1);
    own_z_.resize(1);
    has_y_.resize(1);
    bulges_.resize(1);
    arc_bound_ = std::max<std::int64_t>(0, arc_bound);
    arc_budget_ = arc_bound_;
    drawing_size_ = plan.drawing_size;
    arc_need_ = plan.measured ? plan.need : 0;
    optimistic_ = !plan.measured && !measure_;
    Reset();
  }

  const dxf_scan::Scanner& Scan() const { return scan_; }

  // What the first look measured: the drawing's size, and the points its arcs need (the
  // arcs that reach far beyond it left out).
  DxfArcPlan Plan() const {
    DxfArcPlan plan;
    plan.measured = true;
    if (mx0_ <= mx1_) plan.drawing_size = std::max(mx1_ - mx0_, my1_ - my0_);
    plan.need = sure_need_;
    const double reach = kAbsurdReach * plan.drawing_size;
    for (const auto& [sagitta, need] : far_arcs_) {
      if (sagitta <= reach) plan.need += need;
    }
    return plan;
  }

  void Run() {
    platform::HostServices& host = platform::Host();
    std::uint64_t next_look = host.MonotonicMs() + kEscMs;
    int until_clock = kGroupsPerClockRead;
    std::int32_t code = 0;
    std::string_view v;
    bool any = false;
    while (!stop_ && Next(code, v)) {
      any = true;
      if (--until_clock == 0) {
        until_clock = kGroupsPerClockRead;
        if (host.MonotonicMs() >= next_look) {
          host.PumpMessages();
          if (host.EscKeyDown()) throw Interrupt{};
          next_look = host.MonotonicMs() + kEscMs;
        }
      }
      if (OutOfStep(code, v)) {
        // From here on codes are read as values and values as codes (subclass markers
        // as coordinates): nothing more is read, nor the entity being read, which the
        // fault may have begun inside.
        NoteBroken();
        Reset();
        throw base::Error(base::kErrTypeMismatch);
      }
      // Whatever follows the end marker is no part of the drawing.
      if (code == 0 && v == "EOF") stop_ = true;
      section_ended_ = code == 0 && v == "ENDSEC";
      Group(code, v);
    }
    // An entity is complete only at the next code-0 group: one still open at the end of
    // the data is dropped, and the file is said to be cut short. So is a file cut after
    // an entity's code-0 group or among an INSERT's ATTRIBs: only the end of a section
    // or of the file is a whole end.
    if (!any) throw base::Error(base::kErrInputPastEnd,
                                  base::Say(base::Word::kInputPastEnd) + ": " + base::Say(base::Word::kFileIsEmpty));
    if (!stop_ && !section_ended_) {
      throw base::Error(base::kErrInputPastEnd,
                        base::Say(base::Word::kInputPastEnd) + ": " + base::Say(base::Word::kEndsInsideEntity));
    }
  }

  // The entity of the ENTITIES section being read, left out with the fault: noted where
  // the file went out of step, and where a read of several groups failed past a code
  // that put it out of step (a code of "1E400" or "99999999999").
  void NoteBroken() {
    if (broken_at_ == nullptr && in_entities_ && block_.empty() && (IsRecordKind(kind_) || kind_ == kOtherEntity)) {
      broken_at_ = entity_at_;
      broken_name_ = entity_name_;
    }
  }

  // Where the file went out of step (also in a read of several groups that failed),
  // or null.
  const char* OutOfStepAt() const { return out_of_step_at_ ? out_of_step_at_ : scan_.FirstBadCode(); }
  // The entity of the ENTITIES section being read there, left out with it: its name
  // and where it began; null when none was.
  const char* BrokenAt() const { return broken_at_; }
  std::string_view BrokenName() const { return broken_name_; }

 private:
  bool Next(std::int32_t& code, std::string_view& v) { return scan_.Next(code, v); }

  // A code line that holds no number (met here or in a read of several groups), or an
  // entity name without a letter: the line read as a name was a group code.
  bool OutOfStep(std::int32_t code, std::string_view v) {
    if (const char* bad = scan_.FirstBadCode()) {
      out_of_step_at_ = bad;
    } else if (code == 0 && std::none_of(v.begin(), v.end(), [](char c) {
                 return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
               })) {
      out_of_step_at_ = scan_.GroupStart();
    }
    return out_of_step_at_ != nullptr;
  }
  // Reads a group inside a multi-group read: the file must not end there.
  void Must(std::int32_t& code, std::string_view& v) {
    if (!Next(code, v)) throw base::Error(base::kErrInputPastEnd);
  }

  void Reset() {
    kind_ = kNone;
    count_ = 0;
    flag_ = 0;
    colour_ = cDXFPooled::kByLayer;
    text_.clear();
    layer_.clear();
    angle_ = 0;
    height_ = 0;
    paper_ = false;
    from_polyline_ = false;
    in_vertex_ = false;
    bad_number_ = false;
    elevation_ = 0;
    extrusion_ = {0, 0, 1};
    end_angle_ = 0;
    mtext_ = false;
    justify_ = 0;
    text_valign_ = 0;
    attach_ = 1;
    layer_frozen_ = false;
    layer_off_ = false;
    frame_vertex_ = false;
    vertex_start_ = 0;
    y_before_x_ = false;
    x_lost_ = false;
  }

  // A coordinate group's number. One that is no number (text, "nan", beyond a double)
  // marks its record, which the import refuses; drawing reads it as before.
  double Coordinate(std::string_view v) {
    double d = 0;
    if (dxf_scan::FastNumber(v, &d)) return d;
    if (base::ReadCoordinate(v, &d)) return d;
    bad_number_ = true;
    return DecimalRead(v);
  }

  std::size_t LastIndex() const { return count_ > 0 ? static_cast<std::size_t>(count_) : 0; }
  DxfVertex& Last() {
    // A coordinate before any point (or after a dropped face record) lands in the
    // spare slot 0, which is never copied.
    return verts_[LastIndex()];
  }

  void Group(std::int32_t code, std::string_view v) {
    // 1. Dimension styles: skipped up to the next other entry.
    if (code == 0 && v == "DIMSTYLE") {
      while (Next(code, v)) {
        if (code == 0 && v != "DIMSTYLE") break;
      }
      if (code == 0 && v == "EOF") stop_ = true;
      return;
    }
    // 2. Section starts.
    if (code == 2 && (v == "BLOCKS" || v == "ENTITIES")) {
      Reset();
      in_entities_ = v == "ENTITIES";
      return;
    }
    if (code == 0 && (v == "ENDSEC" || v == "EOF")) in_entities_ = false;
    // A spline-fit polyline's frame control point (VERTEX flag 16) ends here: no CAD
    // program draws it, only the fitted vertices.
    if (code == 0 && frame_vertex_) {
      count_ = vertex_start_;
      frame_vertex_ = false;
    }
    // 3. Header variables.
    if (code == 9) {
      HeaderVariable(v);
      return;
    }
    // 4. Ending the pending entity.
    if (kind_ == kLayerEntry && code == 0) {
      obj_.RegisterLayer(layer_, DxfRecordColour(colour_ == cDXFPooled::kByLayer ? 0 : colour_),
                         layer_frozen_, layer_off_);
      layer_.clear();
      colour_ = cDXFPooled::kByLayer;
      layer_frozen_ = false;
      layer_off_ = false;
      // The layer table ends here: the names of the tables after it are no layers.
      if (v == "ENDTAB") kind_ = kNone;
    } else if ((code == 0 && v != "VERTEX" && kind_ != kNone && kind_ != kBlock && count_ >= 0) ||
               (v == "SEQEND" && count_ >= 0)) {
      Add();
      Reset();
    }
    // 5. Keywords.
    if (code == 0) {
      if (v != "VERTEX" && v != "SEQEND") {
        entity_at_ = scan_.GroupStart();
        entity_name_ = v;
      }
      Keyword(v);
      return;
    }
    // 6. The groups of the pending entity; its extrusion direction (the Z axis of its
    // object coordinates) for the kinds that have one.
    if (kind_ != kNone && code >= 1 && code <= 80) Value(code, v);
    if ((code == 210 || code == 220 || code == 230) && IsRecordKind(kind_)) Extrusion(code, v);
  }

  void HeaderVariable(std::string_view v) {
    if (v == "$EXTMIN" || v == "$PLIMMIN" || v == "$PEXTMIN" || v == "$LIMMIN" ||
        v == "$INSBASE" || v == "$PINSBASE") {
      count_ = 0;
      kind_ = v == "$INSBASE" || v == "$PINSBASE" ? kHdrOtherMax : kHdrExtMin;
    } else if (v == "$EXTMAX") {
      kind_ = kHdrExtMax;
    } else if (v == "$PLIMMAX") {
      kind_ = kHdrPlimMax;
    } else if (v == "$PEXTMAX" || v == "$LIMMAX") {
      kind_ = kHdrOtherMax;
    } else if (v == "$DIMASZ" || v == "$DIMTXT") {
      kind_ = kHdrDim;
    }
  }

  void Keyword(std::string_view v) {
    if (v != "VERTEX" && v != "SEQEND") {
      y_before_x_ = false;
      x_lost_ = false;
    }
    if (v == "LINE") {
      kind_ = kDxfLine, count_ = 0;
    } else if (v == "SOLID") {
      kind_ = kDxfSolid, count_ = 0;
    } else if (v == "POLYLINE") {
      PolylineHeader();
    } else if (v == "LWPOLYLINE") {
      kind_ = kDxfPolyline, count_ = 0;
    } else if (v == "TEXT" || v == "MTEXT") {
      kind_ = kDxfText, count_ = 0;
      mtext_ = v == "MTEXT";
    } else if (v == "POINT") {
      kind_ = kDxfPoint, count_ = 0;
    } else if (v == "CIRCLE") {
      kind_ = kDxfCircle, count_ = 0;
    } else if (v == "ARC") {
      kind_ = kDxfArc, count_ = 0;
    } else if (v == "LAYER") {
      kind_ = kLayerEntry, count_ = 0;
    } else if (v == "BLOCK") {
      kind_ = kBlock;
    } else if (v == "INSERT") {
      kind_ = kDxfInsert;
    } else if (v == "ENDBLK") {
      block_.clear();
      kind_ = kNone;
    } else if (v == "VERTEX") {
      in_vertex_ = kind_ == kDxfPolyline && from_polyline_;
      vertex_start_ = count_;
    } else if (in_entities_ && block_.empty() && v != "SEQEND" && v != "ATTRIB" && IsEntityName(v)) {
      // 3DFACE, HATCH, DIMENSION...: counted by kind and layer, so the import can say
      // what it left out.
      kind_ = kOtherEntity, count_ = 0;
      other_kind_.assign(v);
    } else if (v == "DIMENSION") {
      kind_ = kDimension;
    } else if (v == "ENTITIES") {
      Reset();
    } else if (v == "LTYPE") {
      kind_ = kLineType, count_ = 0;
    }
  }

  // The groups of a POLYLINE entity itself, up to its first VERTEX. Ending at the
  // next entity whatever it is keeps a polyline without vertices from swallowing
  // the entities after it. Its flag (closed, 3D) and elevation (the Z of a 2D
  // polyline's vertices) are the entity's; the VERTEX flags never replace them.
  void PolylineHeader() {
    std::int32_t code = 0;
    std::string_view v;
    for (;;) {
      Must(code, v);
      if (code == 0) break;
      if (code == 8) codec_->Assign(layer_, v);
      if (code == 30) elevation_ = Coordinate(v);
      if (code == 40) height_ = base::CSng(PlainRead(v));
      if (code == 62) colour_ = DxfColourIndex(PlainRead(v));
      if (code == 67) paper_ = PlainRead(v) == 1;
      if (code == 70) flag_ = base::CLng(PlainRead(v));
      if (code == 210 || code == 220 || code == 230) Extrusion(code, v);
    }
    kind_ = kDxfPolyline;
    count_ = 0;
    from_polyline_ = true;
    if (v != "VERTEX") {
      scan_.Hold(code, v);
    } else {
      in_vertex_ = true;
      vertex_start_ = count_;
    }
  }

  void NewVertex(double x) {
    ++count_;
    if (static_cast<std::size_t>(count_) >= verts_.size()) {
      verts_.resize(verts_.size() * 2 + 8);
    }
    verts_[static_cast<std::size_t>(count_)] = DxfVertex{x, 0, 0};
    if (own_z_.size() < verts_.size()) own_z_.resize(verts_.size());
    if (has_y_.size() < verts_.size()) has_y_.resize(verts_.size());
    if (bulges_.size() < verts_.size()) bulges_.resize(verts_.size());
    own_z_[static_cast<std::size_t>(count_)] = 0;
    has_y_[static_cast<std::size_t>(count_)] = 0;
    bulges_[static_cast<std::size_t>(count_)] = 0;
  }

  void Value(std::int32_t code, std::string_view v) {
    if (code == 1) {
      codec_->Assign(text_, v);
      if (text_.find("%%") != std::string::npos) text_ = DegreeSign(std::move(text_));
    } else if (code == 2) {
      if (kind_ == kBlock) codec_->Assign(block_, v);
      if (kind_ == kLayerEntry) codec_->Assign(layer_, v);
    } else if (code == 8) {
      codec_->Assign(layer_, v);
    } else if (code >= 10 && code <= 19) {
      NewVertex(Coordinate(v));
    } else if (code >= 20 && code <= 29) {
      if (count_ <= 0) {
        y_before_x_ = true;
      } else if (has_y_[LastIndex()]) {
        x_lost_ = true;
      }
      has_y_[LastIndex()] = 1;
      Last().y = Coordinate(v);
      if (kind_ == kHdrExtMax || kind_ == kHdrPlimMax || kind_ == kHdrOtherMax) EndHeaderPoint();
    } else if (code >= 30 && code <= 37) {
      if (count_ <= 0) y_before_x_ = true;
      Last().z = Coordinate(v);
      if (LastIndex() < own_z_.size()) own_z_[LastIndex()] = 1;
    } else if (code == 38) {
      // An LWPOLYLINE's elevation: the Z of its vertices, which have none of their own.
      elevation_ = Coordinate(v);
    } else if (code == 40) {
      height_ = base::CSng(DecimalRead(v));
      if (kind_ == kHdrDim) kind_ = kNone;
    } else if (code == 42) {
      if (kind_ == kDxfInsert) height_ = base::CSng(PlainRead(v));
      // A polyline vertex's bulge: the segment to the next vertex is an arc. One that is
      // no number is no arc at all (NaN, taken as the chord and counted).
      if (kind_ == kDxfPolyline && count_ >= 1) {
        double bulge = 0;
        if (!dxf_scan::FastNumber(v, &bulge) && !base::ReadCoordinate(v, &bulge)) {
          bulge = std::numeric_limits<double>::quiet_NaN();
        }
        bulges_[LastIndex()] = bulge;
      }
    } else if (code == 50) {
      angle_ = base::CSng(PlainRead(v));
    } else if (code == 51) {
      end_angle_ = PlainRead(v);
    } else if (code == 62) {
      const double index = DecimalRead(v);
      // A layer switched off keeps its colour as a negative number.
      if (kind_ == kLayerEntry && index < 0) layer_off_ = true;
      colour_ = DxfColourIndex(kind_ == kLayerEntry ? std::fabs(index) : index);
    } else if (code == 66) {
      if (DecimalRead(v) == 1) count_ = 0;
    } else if (code == 67) {
      paper_ = PlainRead(v) == 1;
    } else if (code == 70) {
      const std::int32_t flag = base::CLng(DecimalRead(v));
      if (kind_ == kLayerEntry) layer_frozen_ = (flag & 1) != 0;
      if (in_vertex_ && (flag & 16) != 0) frame_vertex_ = true;
      if (!in_vertex_) {
        flag_ = flag;
      } else if (flag == 128 && count_ != -1) {
        // A polyface face record names vertices by index; its own point is none. Only
        // VERTEX records have them: an LWPOLYLINE's flag 128 is its line-type mode.
        --count_;
      }
    } else if (kind_ == kDxfText && code >= 71 && code <= 73) {
      // A text's alignment: an MTEXT's attachment (71), a TEXT's justification (72, 73);
      // the other kind's groups of these codes mean other things.
      const std::int32_t a = base::CLng(DecimalRead(v));
      if (mtext_ && code == 71) attach_ = a;
      if (!mtext_ && code == 72) justify_ = a;
      if (!mtext_ && code == 73) text_valign_ = a;
    }
  }

  // Where the pending text stands about its point: an MTEXT by its attachment (1 top
  // left to 9 bottom right), a TEXT by its justification about its second point (11),
  // or its first when it has none. Aligned and fitted texts (72 = 3, 5) run from their
  // first point.
  void TextAlignment(std::int32_t n) {
    h_align_ = kDxfLeft;
    v_align_ = kDxfBaseline;
    if (mtext_) {
      const std::int32_t a = attach_ >= 1 && attach_ <= 9 ? attach_ - 1 : 0;
      h_align_ = static_cast<std::int8_t>(a % 3);
      v_align_ = a / 3 == 0 ? kDxfTop : a / 3 == 1 ? kDxfMiddle : kDxfBottom;
      return;
    }
    if (justify_ == 3 || justify_ == 5) return;
    if (justify_ == 4) {
      h_align_ = kDxfCentre;
      v_align_ = kDxfMiddle;
    } else {
      if (justify_ == 1 || justify_ == 2) h_align_ = static_cast<std::int8_t>(justify_);
      if (text_valign_ >= 1 && text_valign_ <= 3) v_align_ = static_cast<std::int8_t>(text_valign_);
    }
    if ((h_align_ != kDxfLeft || v_align_ != kDxfBaseline) && n >= 2) verts_[1] = verts_[2];
  }

  void EndHeaderPoint() {
    if (kind_ == kHdrExtMax) {
      if (count_ == 1) {
        // The maximum came first: the minimum must follow it at once.
        const DxfVertex max = verts_[1];
        std::int32_t code = 0;
        std::string_view v;
        Must(code, v);
        if (v == "$EXTMIN") {
          Must(code, v);
          verts_[1].x = DecimalRead(v);
          Must(code, v);
          verts_[1].y = DecimalRead(v);
          NewVertex(max.x);
          verts_[2] = max;
        }
      }
      if (count_ < 2) throw base::Error(base::kErrSubscript, "$EXTMAX without $EXTMIN");
      obj_.Minx = verts_[1].x;
      obj_.Miny = verts_[1].y;
      obj_.MaxX = verts_[2].x;
      obj_.Maxy = verts_[2].y;
      ext_w_ = obj_.MaxX - obj_.Minx;
      ext_h_ = obj_.Maxy - obj_.Miny;
    } else if (kind_ == kHdrPlimMax && count_ >= 2) {
      paper_w_ = verts_[2].x - verts_[1].x;
      paper_h_ = verts_[2].y - verts_[1].y;
    }
    kind_ = kNone;
    count_ = 0;
  }

  void Extrusion(std::int32_t code, std::string_view v) {
    const double d = DecimalRead(v);
    (code == 210 ? extrusion_.x : code == 220 ? extrusion_.y : extrusion_.z) = d;
  }

  // Each bulged side of the pending polyline (vertices 1..n; the closing side too when
  // it is closed) followed by points on its arc, in its object coordinates; a bulge no
  // drawing can mean leaves its chord. Every arc keeps within the tolerance unless the
  // file's arcs together need more points than the bound: then each takes the same
  // share of what it needs. Answers the new count. A first look only measures.
  std::int32_t FollowArcs(std::int32_t n) {
    bool any = false;
    for (std::int32_t i = 1; i <= n && !any; ++i) any = bulges_[static_cast<std::size_t>(i)] != 0;
    if (!any) return n;
    double x0 = verts_[1].x, x1 = x0, y0 = verts_[1].y, y1 = y0;
    for (std::int32_t i = 2; i <= n; ++i) {
      const DxfVertex& p = verts_[static_cast<std::size_t>(i)];
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The drawing holds the polyline; a polyline of paper space or of a block may be
    // larger than the drawing's model space.
    const double own_reach = kAbsurdReach * std::max({1.0, x1 - x0, y1 - y0});
    const double reach = std::max(own_reach, kAbsurdReach * drawing_size_);
    arc_.clear();
    const bool closed = (flag_ & 1) != 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      const DxfVertex& a = verts_[static_cast<std::size_t>(i)];
      if (!measure_) arc_.push_back(a);
      const double bulge = bulges_[static_cast<std::size_t>(i)];
      if (bulge == 0 || !(i < n || (closed && n > 1))) continue;
      const DxfVertex& b = verts_[static_cast<std::size_t>(i < n ? i + 1 : 1)];
      const double chord = std::hypot(b.x - a.x, b.y - a.y);
      if (!(chord > 0)) continue;
      // The arc's farthest point from its side lies bulge * chord / 2 off it.
      const double sagitta = std::fabs(bulge) * chord / 2;
      if (!std::isfinite(bulge) || !std::isfinite(sagitta)) {
        ++absurd_;
        continue;
      }
      const BulgeArc arc(a, b, bulge);
      if (measure_) {
        // Within the polyline's own reach an arc is sound whatever the drawing.
        if (sagitta <= own_reach) {
          record_need_ += arc.Need();
        } else {
          record_far_.emplace_back(sagitta, arc.Need());
        }
        continue;
      }
      // Whether it reaches beyond the drawing depends on all of the drawing.
      if (optimistic_ && sagitta > own_reach) throw Replan{};
      if (!(sagitta <= reach) || !arc.Sound()) {
        ++absurd_;
        continue;
      }
      const std::int64_t need = arc.Need();
      std::int64_t points = need;
      followed_need_ += need;
      if (optimistic_ && followed_need_ > arc_bound_) throw Replan{};
      if (arc_need_ > arc_bound_) {
        // Its share of the bound as the file's arcs need it, the fractions carried on
        // to the next arc: each takes its share or one more, and the bound is used.
        const auto upto = static_cast<std::int64_t>(static_cast<U128>(followed_need_) *
                                                    static_cast<U128>(arc_bound_) / static_cast<U128>(arc_need_));
        points = std::min(need, upto - shared_);
        shared_ += points;
      }
      // Never beyond the bound, whatever the first look missed.
      points = std::min(points, arc_budget_);
      if (points < need) ++coarse_;
      arc.Points(points, arc_);
      arc_budget_ -= points;
    }
    if (measure_) return n;
    const auto m = static_cast<std::int32_t>(arc_.size());
    if (verts_.size() <= arc_.size()) verts_.resize(arc_.size() + 1);
    std::copy(arc_.begin(), arc_.end(), verts_.begin() + 1);
    return m;
  }

  // A first look at a record: its vertices widen the drawing (model space only), its
  // arcs add to what the file needs; a record the filter's window withdraws does
  // neither.
  void Measure(std::int32_t n, bool in_block) {
    if (filter_ && !in_block) {
      for (std::int32_t i = 1; i <= n; ++i) {
        const DxfVertex& p = verts_[static_cast<std::size_t>(i)];
        if (!(fx0_ <= p.x && p.x <= fx1_ && fy0_ <= p.y && p.y <= fy1_)) return;
      }
    }
    sure_need_ += record_need_;
    far_arcs_.insert(far_arcs_.end(), record_far_.begin(), record_far_.end());
    if (!in_block && !paper_) Widen(n);
  }

  void Widen(std::int32_t n) {
    for (std::int32_t i = 1; i <= n; ++i) {
      const DxfVertex& p = verts_[static_cast<std::size_t>(i)];
      if (!(std::isfinite(p.x) && std::isfinite(p.y))) continue;
      mx0_ = std::min(mx0_, p.x), mx1_ = std::max(mx1_, p.x), my0_ = std::min(my0_, p.y), my1_ = std::max(my1_, p.y);
    }
  }

  // Object coordinates to world coordinates by the arbitrary-axis rule: the object's
  // X axis is world Y (or, for a Z axis near world Z, world Z) crossed with its Z axis,
  // its Y axis Z crossed with X. Angles turn with the axes; an arc seen from below
  // runs the other way, so its start is the end it names.
  void ToWorld(std::int32_t n) {
    const ObjectAxes axes(extrusion_);
    if (axes.identity) return;
    for (std::int32_t i = 1; i <= n; ++i) {
      DxfVertex& p = verts_[static_cast<std::size_t>(i)];
      p = axes.World(p);
    }
    if (kind_ == kDxfArc) {
      angle_ = base::CSng(axes.WorldAngle(axes.n.z < 0 ? end_angle_ : angle_));
    } else if (kind_ == kDxfText || kind_ == kDxfInsert) {
      angle_ = base::CSng(axes.WorldAngle(angle_));
    }
  }

  void Add() {
    if (kind_ == kOtherEntity) {
      // 3DFACEs, hatches... are part of the drawing too.
      if (measure_ && block_.empty() && !paper_) Widen(count_);
      CountOther();
      return;
    }
    if (!IsRecordKind(kind_)) return;
    if (Lacking()) {
      // A 0 in the place of the coordinate would put the entity anywhere: it is left
      // out whole, and named.
      if (!measure_ && block_.empty()) {
        obj_.lacking_.push_back({std::string(entity_name_), layer_, paper_,
                                 entity_at_ != nullptr ? lines_.At(entity_at_) : 0,
                                 static_cast<std::int32_t>(obj_.records_.size()) + 1});
      }
      return;
    }
    absurd_ = 0;
    coarse_ = 0;
    record_need_ = 0;
    record_far_.clear();
    std::int32_t n = count_ < 0 ? 0 : count_;
    if (elevation_ != 0) {
      // Vertices without a Z of their own lie at the entity's elevation. R12 writers
      // give every vertex of a 2D polyline a Z of 0: its height is the header's.
      const bool flat = from_polyline_ && (flag_ & (8 | 16 | 64)) == 0;
      for (std::int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!own_z_[k] || (flat && verts_[k].z == 0)) verts_[k].z = elevation_;
      }
    }
    if (kind_ == kDxfText) {
      if (n < 1) throw base::Error(base::kErrSubscript, "TEXT without an insertion point");
      TextAlignment(n);
      n = 1;
    }
    // A 2D polyline (not 3D, not a mesh) and the kinds placed in object coordinates.
    const bool planar = kind_ != kDxfPolyline || !from_polyline_ || (flag_ & (8 | 16 | 64)) == 0;
    if (kind_ == kDxfPolyline && planar) n = FollowArcs(n);
    const bool in_object_coordinates = planar && kind_ != kDxfLine && kind_ != kDxfPoint && !(kind_ == kDxfText && mtext_);
    if (in_object_coordinates) ToWorld(n);
    if (paper_ && block_.empty()) {
      // Paper space drawn at the model's scale; without paper limits it stays as it is.
      float s = 1;
      if (paper_w_ != 0 && paper_h_ != 0) {
        s = MinSng(base::CSng(ext_w_ / paper_w_), base::CSng(ext_h_ / paper_h_));
      }
      height_ = base::CSng(static_cast<double>(height_) * s);
      for (std::int32_t i = 1; i <= n; ++i) {
        verts_[static_cast<std::size_t>(i)].x *= s;
        verts_[static_cast<std::size_t>(i)].y *= s;
      }
    }
    const bool in_block = !block_.empty();
    if (measure_) {
      Measure(n, in_block);
      return;
    }
    std::vector<DxfEntityRecord>& table = in_block ? obj_.block_records_ : obj_.records_;
    std::vector<DxfVertex>& store = in_block ? obj_.block_vertices_ : obj_.vertices_;
    DxfEntityRecord& r = table.emplace_back();
    r.Kind = static_cast<std::int16_t>(kind_);
    r.Flag = base::CInt(flag_);
    r.Layer = layer_;
    r.Text = text_;
    r.Angle = angle_;
    r.Height = height_;
    r.Color = DxfRecordColour(colour_);
    r.PaperSpace = paper_ && !in_block;
    r.BadNumber = bad_number_;
    r.AbsurdArcs = absurd_;
    r.CoarseArcs = coarse_;
    if (kind_ == kDxfText) {
      r.HAlign = h_align_;
      r.VAlign = v_align_;
      r.MText = mtext_;
    }
    r.first_vertex = store.size();
    for (std::int32_t i = 1; i <= n; ++i) {
      const DxfVertex& p = verts_[static_cast<std::size_t>(i)];
      if (filter_ && !in_block && !(fx0_ <= p.x && p.x <= fx1_ && fy0_ <= p.y && p.y <= fy1_)) {
        // A record with a vertex outside the window is withdrawn.
        store.resize(r.first_vertex);
        table.pop_back();
        return;
      }
      store.push_back(p);
    }
    r.VertexCount = n - 1;
    if (in_block) {
      r.BlockName = block_;
    } else {
      obj_.DXFCount = static_cast<std::int32_t>(table.size());
      obj_.absurd_arcs_ += absurd_;
      obj_.coarse_arcs_ += coarse_;
    }
  }

  // Whether a point of the pending entity is not whole: an X without its Y, a second Y
  // (the next point's X lost), or a Y or Z with no X at all. A Y or Z before the first
  // X of an entity whose points are whole is passed over, as it always was.
  bool Lacking() const {
    const std::int32_t n = count_ < 0 ? 0 : count_;
    if (x_lost_ || (n == 0 && y_before_x_)) return true;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (!has_y_[static_cast<std::size_t>(i)]) return true;
    }
    return false;
  }

  void CountOther() {
    std::string key = other_kind_;
    key += '\n';
    key += layer_;
    key += paper_ ? '1' : '0';
    const auto [at, fresh] = others_.try_emplace(std::move(key), obj_.other_entities_.size());
    if (!fresh) {
      ++obj_.other_entities_[at->second].Count;
      return;
    }
    obj_.other_entities_.push_back(
        {other_kind_, layer_, paper_, 1, static_cast<std::int32_t>(obj_.records_.size()) + 1});
  }

  cDXFPooled& obj_;
  dxf_scan::Scanner scan_;
  dxf_scan::LineCounter lines_;  // where the entities left out for a lacking coordinate begin
  const char* out_of_step_at_ = nullptr;
  // The code-0 group that began the pending entity, and its name.
  const char* entity_at_ = nullptr;
  std::string_view entity_name_;
  const char* broken_at_ = nullptr;
  std::string_view broken_name_;
  std::shared_ptr<const dxf_scan::TextCodec> codec_;
  bool stop_ = false;
  bool section_ended_ = false;  // the last group ends a section
  bool in_entities_ = false;
  std::string other_kind_;
  std::unordered_map<std::string, std::size_t> others_;  // kind, layer, space: index

  bool filter_ = false;
  double fx0_ = 0, fy0_ = 0, fx1_ = 0, fy1_ = 0;
  double ext_w_ = 0, ext_h_ = 0, paper_w_ = 0, paper_h_ = 0;

  // The pending entity.
  int kind_ = kNone;
  std::vector<DxfVertex> verts_;  // 1..count_, slot 0 spare
  std::int32_t count_ = 0;
  std::int32_t flag_ = 0;
  std::int32_t colour_ = cDXFPooled::kByLayer;  // a QB index, or the by-layer marker
  std::string text_;
  std::string layer_;
  std::string block_;
  float angle_ = 0;
  float height_ = 0;
  bool paper_ = false;
  bool from_polyline_ = false;
  bool in_vertex_ = false;   // the groups of a POLYLINE's VERTEX, not its header's
  bool bad_number_ = false;
  double elevation_ = 0;
  std::vector<char> own_z_;  // 1..count_: the vertex has a Z group
  std::vector<char> has_y_;  // 1..count_: the vertex has its Y
  bool y_before_x_ = false;  // a Y or Z came before the entity's first X
  bool x_lost_ = false;      // a Y came for a point that had one: its X is lost
  std::vector<double> bulges_;  // 1..count_: the bulge of the side after the vertex
  std::vector<DxfVertex> arc_;  // scratch of FollowArcs
  DxfVertex extrusion_{0, 0, 1};
  double end_angle_ = 0;  // an ARC's group 51
  bool mtext_ = false;    // an MTEXT, whose point is a world point
  std::int32_t justify_ = 0;      // a TEXT's group 72
  std::int32_t text_valign_ = 0;  // a TEXT's group 73
  std::int32_t attach_ = 1;       // an MTEXT's group 71
  std::int8_t h_align_ = kDxfLeft;
  std::int8_t v_align_ = kDxfBaseline;
  bool layer_frozen_ = false;
  bool layer_off_ = false;
  bool frame_vertex_ = false;       // the VERTEX being read is a spline frame point
  std::int32_t vertex_start_ = 0;   // the count before the VERTEX being read

  // The bound on the points arcs add, what is left of it, what the file's arcs need
  // (0: not measured) and the size of the drawing, from the first look.
  std::int64_t arc_bound_ = 0;
  std::int64_t arc_budget_ = 0;
  std::int64_t arc_need_ = 0;
  double drawing_size_ = 0;
  bool optimistic_ = false;        // no first look: the arcs are taken to need none
  std::int64_t followed_need_ = 0;  // what the arcs followed so far need
  std::int64_t shared_ = 0;         // and the points they were given, when shared
  std::int32_t absurd_ = 0;  // of the record being added
  std::int32_t coarse_ = 0;

  // The first look: the extents of the model's vertices, the points of the arcs that
  // are sound whatever the drawing, and the reach and need of the others.
  bool measure_ = false;
  double mx0_ = 1e300, mx1_ = -1e300, my0_ = 1e300, my1_ = -1e300;
  std::int64_t sure_need_ = 0;
  std::vector<std::pair<double, std::int64_t>> far_arcs_;
  std::int64_t record_need_ = 0;  // of the record being added
  std::vector<std::pair<double, std::int64_t>> record_far_;
};

void cDXFPooled::Read(const std::string& nomedxf) {
  FileName = nomedxf;
  auto empty = [this] {
    DXFCount = 0;
    records_.clear();
    vertices_.clear();
    block_records_.clear();
    block_vertices_.clear();
    other_entities_.clear();
    lacking_.clear();
    absurd_arcs_ = 0;
    coarse_arcs_ = 0;
    ClearLayers();
  };
  empty();
  interrupted_ = false;
  out_of_step_line_ = 0;
  broken_entity_.clear();
  broken_entity_line_ = 0;
  fault_.clear();
  fault_line_ = 0;
  // Read, not mapped: a file that shrinks under a mapping (a program rewriting it in
  // place) kills the process with SIGBUS.
  const std::string file = base::ReadFileBytes(nomedxf);
  const std::string_view bytes = file;
  dxf_scan::RefuseBinary(bytes);
  // The filter's window belongs to the file it was chosen for.
  const bool filter = DxfFilter().FileName == nomedxf;
  // Fewer arc points when memory is short (a few MB are always allowed them).
  arc_point_bound_ = std::min<std::int64_t>(
      std::max<std::int64_t>(0, ArcPointLimit),
      static_cast<std::int64_t>(std::clamp<std::uint64_t>(base::MemoryFree() / kArcPointBytes, kArcPointFloor,
                                                          std::numeric_limits<std::int32_t>::max())));
  // Most files are read once: their arcs reach no farther than their polylines do and
  // keep within the bound. One whose arcs do not is looked at whole first, by the same
  // loader keeping nothing (its faults are the load's), then read again: whether an arc
  // reaches far beyond the drawing, and what share of the bound each arc takes, depend
  // on all of it.
  DxfArcPlan plan;
  for (;;) {
    DxfLoader loader(*this, bytes, filter, arc_point_bound_, plan);
    try {
      loader.Run();
    } catch (const Replan&) {
      empty();
      cDXFPooled scratch;
      DxfLoader look(scratch, bytes, filter, arc_point_bound_, plan, true);
      try {
        look.Run();
      } catch (const Interrupt&) {
        interrupted_ = true;
        return;
      } catch (const base::Error&) {
      } catch (const std::bad_alloc&) {
      }
      plan = look.Plan();
      continue;
    } catch (const Interrupt&) {
      interrupted_ = true;
    } catch (const base::Error& e) {
      // Say where: from the line the file went out of step, else at the group read last
      // (a file cut short ends where it ends).
      std::string where;
      std::string why = e.description();
      if (const char* at = loader.OutOfStepAt()) {
        loader.NoteBroken();
        out_of_step_line_ = dxf_scan::LineNumber(bytes, at);
        fault_line_ = out_of_step_line_;
        if (const char* broken = loader.BrokenAt()) {
          broken_entity_.assign(loader.BrokenName());
          broken_entity_line_ = dxf_scan::LineNumber(bytes, broken);
        }
        // Whatever failed after it (a number no field holds, the end inside a header)
        // is the fault's doing.
        why = base::Error(base::kErrTypeMismatch).description();
        where = " (" + base::Say(base::Word::kOutOfStepFrom) + " " + std::to_string(out_of_step_line_) + ")";
      } else if (const char* group = loader.Scan().GroupStart()) {
        fault_line_ = dxf_scan::LineNumber(bytes, group);
        if (e.number() != base::kErrInputPastEnd) {
          where = " (" + base::Say(base::Word::kLine) + " " + std::to_string(fault_line_) + ")";
        }
      }
      fault_ = why + where;
      throw base::Error(out_of_step_line_ > 0 ? base::kErrTypeMismatch : e.number(), fault_);
    } catch (const std::bad_alloc&) {
      fault_ = base::Error::DefaultDescription(7);  // "Out of memory", in the user's language
      throw base::Error(7, fault_);
    }
    return;
  }
}

void cDXFPooled::LoadDXF(const std::string& nomedxf) {
  try {
    Read(nomedxf);
  } catch (const base::Error& e) {
    if (fault_.empty()) fault_ = e.description();
    ShowLoadFault(e);
    return;
  }
  SetColors();
}

bool cDXFPooled::LoadDXFQuietly(const std::string& nomedxf) {
  try {
    Read(nomedxf);
  } catch (const base::Error& e) {
    if (fault_.empty()) fault_ = e.description();
    return false;
  }
  SetColors();
  return true;
}

}  // namespace mdv::drawing
