/*
 * Answers queries about a loaded drawing, resolves its layer colours, moves it, draws it on a
 * late-bound canvas and tells what stays undrawn. Records point into one shared vertex store by
 * first index and count, and layers are found through an index of folded names that must stay in
 * step with the layer table. The scales must be set before Shift, and SetColors should have run
 * before Draw, which hands each record's colour on as it stands. Draw, NotDrawn, LackingDrawn and
 * DrawnArcs apply the same LayersOut filter, so their reports agree with the picture.
 */
#include "drawing/exchange/dxf_pooled.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/geometry_types.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_text_place.h"

namespace mdv::drawing {

namespace {

base::Error Subscript() { return base::Error(base::kErrSubscript); }

// A polyline mesh: a polygon mesh (flag 16) or a polyface (64), whose face records
// the loader leaves out.
bool IsMesh(const DxfEntityRecord& r) { return r.Kind == kDxfPolyline && (r.Flag & (16 | 64)) != 0; }

// The kind of a model-space record Draw has no drawing for; "" for one it draws.
std::string_view UndrawnKind(const DxfEntityRecord& r) {
  switch (r.Kind) {
    case kDxfSolid: return "SOLID";
    case kDxfCircle: return "CIRCLE";
    case kDxfInsert: return "INSERT";
    case kDxfArc: return "ARC";
    case kDxfPoint: return "POINT";
    case kDxfPolyline:
      // Polyface is tested first, so a record with both flags is reported as POLYFACE. A polyline
      // with neither is drawn and yields "".
      if ((r.Flag & 64) != 0) return "POLYFACE";
      if ((r.Flag & 16) != 0) return "POLYMESH";
      return {};
    default: return {};
  }
}

// The empty name counts as reserved, so RegisterLayer adds no nameless layer.
bool IsReservedName(std::string_view n) {
  static constexpr std::array<std::string_view, 15> kNames = {
      "",     "*MODEL_SPACE",      "*PAPER_SPACE",   "ACAD",     "APPID",
      "BLOCK_RECORD", "BLOCKS",    "CONTENTCURRENTTAB", "CONTENTTABDATA", "DIMSTYLE",
      "STANDARD",     "UCS",       "ENTITIES",       "VIEW",     "STYLE"};
  return std::find(kNames.begin(), kNames.end(), n) != kNames.end();
}

}  // namespace

cDXFPooled::cDXFPooled() = default;
cDXFPooled::~cDXFPooled() = default;

void cDXFPooled::xScale(double v) {
  if (v != 0) x_scale_ = v;
}

void cDXFPooled::yScale(double v) {
  if (v != 0) y_scale_ = v;
}

// DXFCount is a public field a client may set to anything, so it is clamped at each use: with 10
// records, 50 reads as 10 and -3 as 0. Loops bounded by this can index the table without a further
// check.
std::int32_t cDXFPooled::Count() const {
  const auto n = static_cast<std::int32_t>(records_.size());
  return std::clamp(DXFCount, 0, n);
}

const DxfEntityRecord& cDXFPooled::At(std::int32_t idx) const {
  if (idx < 1 || idx > Count()) throw Subscript();
  return records_[static_cast<std::size_t>(idx - 1)];
}

const DxfEntityRecord& cDXFPooled::Record(std::int32_t idx) const { return At(idx); }

// VertexCount is the index of the last vertex, so the length is one more: 3 gives four vertices,
// -1 an empty span. The span looks into the vertex store and is valid only until that store
// changes.
std::span<const DxfVertex> cDXFPooled::Vertices(std::int32_t idx) const {
  const DxfEntityRecord& r = At(idx);
  return {vertices_.data() + r.first_vertex, static_cast<std::size_t>(r.VertexCount + 1)};
}

// Starts from inverted limits so that the first vertex replaces them all; a result with the
// minimum above the maximum means there was no vertex. Coordinates are unscaled, and neither paper
// space nor LayersOut is filtered out.
void cDXFPooled::GetextEstension(double& Minx_, double& MaxX_, double& Miny_,
                                 double& Maxy_) const {
  Minx_ = 1e30;
  MaxX_ = -1e30;
  Miny_ = 1e30;
  Maxy_ = -1e30;
  const std::int32_t n = Count();
  for (std::int32_t i = 1; i <= n; ++i) {
    for (const DxfVertex& v : Vertices(i)) {
      if (v.x < Minx_) Minx_ = v.x;
      if (v.x > MaxX_) MaxX_ = v.x;
      if (v.y < Miny_) Miny_ = v.y;
      if (v.y > Maxy_) Maxy_ = v.y;
    }
  }
}

void cDXFPooled::GetLayerProperties(std::int32_t Index, std::string& Name, std::int32_t& Col,
                                    bool& Visible) const {
  if (Index < 1 || Index > LayerCount()) throw Subscript();
  const DxfLayerRecord& l = layers_[static_cast<std::size_t>(Index - 1)];
  Name = l.Name;
  Col = l.Color;
  Visible = l.Visible;
}

void cDXFPooled::GetVertex(std::int32_t idx, std::int32_t i, double& x, double& y,
                           double& z) const {
  const std::span<const DxfVertex> v = Vertices(idx);
  if (i < 0 || static_cast<std::size_t>(i) >= v.size()) throw Subscript();
  x = v[static_cast<std::size_t>(i)].x;
  y = v[static_cast<std::size_t>(i)].y;
  z = v[static_cast<std::size_t>(i)].z;
}

// nv receives the index of the last vertex, not a count, so GetVertex accepts 0 to nv inclusive.
void cDXFPooled::GetRecord(std::int32_t idx, std::int16_t& RType, std::string& Layer,
                           std::int32_t& nv, std::int32_t& Color, std::string& Text,
                           double& TextHeight, float& Angle, std::int32_t& Flag) const {
  const DxfEntityRecord& r = At(idx);
  RType = r.Kind;
  Layer = r.Layer;
  nv = r.VertexCount;
  Color = r.Color;
  Text = r.Text;
  TextHeight = r.Height;
  Angle = r.Angle;
  Flag = r.Flag;
}

void cDXFPooled::LayerVisible(const base::Variant& IdxName, bool visible) {
  const std::int32_t i = IdxName.ToLong();
  if (i < 1 || i > LayerCount()) throw Subscript();
  layers_[static_cast<std::size_t>(i - 1)].Visible = visible;
}

// The pointer leads into the layer table; registering a further layer or clearing the table may
// leave it dangling.
const DxfLayerRecord* cDXFPooled::FindLayer(const std::string& name) const {
  const auto it = layer_index_.find(base::FoldCase(name));
  return it == layer_index_.end() ? nullptr : &layers_[it->second];
}

void cDXFPooled::RegisterLayer(const std::string& name, std::int32_t rgb, bool frozen, bool off) {
  if (IsReservedName(name)) return;
  // The index entry takes the position the new layer is about to get, so the push_back below must
  // follow for every name added. "Walls" met again as "WALLS" leaves one layer, spelt "Walls",
  // with the second colour; its frozen and off states stay as first read.
  const auto [it, added] = layer_index_.try_emplace(base::FoldCase(name), layers_.size());
  if (!added) {
    layers_[it->second].Color = rgb;
    return;
  }
  // Visible starts true even for a layer the file has frozen or turned off; those states are kept
  // apart.
  layers_.push_back({name, true, rgb, frozen, off});
}

// Both go together, because the index holds positions in the table.
void cDXFPooled::ClearLayers() {
  layers_.clear();
  layer_index_.clear();
}

void cDXFPooled::SetColors() {
  // One lookup per record instead of a scan of the layer table: names are unique
  // without regard to case, so the exact match, if any, is the folded one.
  const std::string* cached_name = nullptr;
  std::int32_t cached_colour = 0;
  std::string folded;
  const std::int32_t n = Count();
  for (std::int32_t i = 0; i < n; ++i) {
    DxfEntityRecord& r = records_[static_cast<std::size_t>(i)];
    if (r.Color != kByLayer) continue;
    // Records of one layer often follow one another, and this spares them the folding and the
    // lookup. The cached pointer stays good because the loop adds no layers.
    if (cached_name != nullptr && r.Layer == *cached_name) {
      r.Color = cached_colour;
      continue;
    }
    folded = base::FoldCase(r.Layer);
    const auto it = layer_index_.find(folded);
    // The index ignores case but the match must not: a record on "walls" keeps its marker when the
    // layer is spelt "Walls". A miss leaves the cache as it was.
    if (it == layer_index_.end() || layers_[it->second].Name != r.Layer) continue;
    cached_name = &layers_[it->second].Name;
    cached_colour = layers_[it->second].Color;
    r.Color = cached_colour;
  }
}

void cDXFPooled::Shift(double x1, double y1) {
  // Both scales start at 0 and their setters ignore a 0, so a drawing not yet given its scales is
  // stopped here, before anything has moved.
  if (x_scale_ == 0 || y_scale_ == 0) throw base::Error(base::kErrDivisionByZero);
  const double tx = x1 / x_scale_;
  const double ty = y1 / y_scale_;
  // The move is worked out in drawing units. With x1 = 100, a scale of 2 and Minx = 30, tx is 50
  // and dx is 20.
  const double dx = tx - Minx;
  const double dy = ty - Miny;
  if (dx == 0 && dy == 0) return;
  const std::int32_t n = Count();
  for (std::int32_t i = 0; i < n; ++i) {
    const DxfEntityRecord& r = records_[static_cast<std::size_t>(i)];
    std::int32_t moved = 0;
    // Gives the number of leading vertices to move: at most two for a line and one for a text. A
    // record without vertices gives 0, and kinds not listed stay where they are.
    switch (r.Kind) {
      case kDxfLine: moved = std::min(r.VertexCount + 1, 2); break;
      case kDxfSolid:
      case kDxfPolyline: moved = r.VertexCount + 1; break;
      case kDxfText: moved = std::min(r.VertexCount + 1, 1); break;
      default: break;
    }
    for (std::int32_t k = 0; k < moved; ++k) {
      DxfVertex& v = vertices_[r.first_vertex + static_cast<std::size_t>(k)];
      v.x += dx;
      v.y += dy;
    }
  }
  // Set to the target itself rather than increased by dx, so a second call with the same point
  // finds a difference of exactly 0, free of rounding.
  Minx = tx;
  Miny = ty;
  MaxX += dx;
  Maxy += dy;
}

void cDXFPooled::Draw(base::Object& CAD) const {
  using base::InvokeKind;
  using base::Variant;
  draw_faults_ = 0;
  draw_fault_.clear();
  const double sx = x_scale_;
  const double sy = y_scale_;
  const int font_id = CAD.GetMemberId("FontName");
  const int line_id = CAD.GetMemberId("dwLine");
  const int poly_id = CAD.GetMemberId("dwPolyLine");
  const int print_id = CAD.GetMemberId("dwPrint");
  // A missing member is reported only when a record needs it, so a canvas without dwPrint can
  // still take a drawing that has no texts. FontName is needed in any case.
  const auto need = [](int id) {
    if (id == base::kNoMember) throw base::Error(base::kErrNoSuchMember);
    return id;
  };
  std::string font = CAD.Invoke(need(font_id), InvokeKind::PropertyGet, {}).ToString();
  if (font.empty()) {
    font = "Arial";
    std::array<Variant, 1> arial{Variant(font)};
    // The fallback is also written to the canvas, so the font it prints with is the one the text
    // offsets below are worked out for.
    CAD.Invoke(font_id, InvokeKind::PropertyLet, arial);
  }
  // The middle of the drawing as drawn: the extents are in drawing units, the points
  // scaled (turned about the unscaled middle, a drawing at scale 0.05 flew off).
  const Point4D centre{((MaxX - Minx) * 0.5 + Minx) * sx, ((Maxy - Miny) * 0.5 + Miny) * sy, 0, 0};
  const DxfLayersOut left_out(LayersOut);
  // Scales first and turns second, about the scaled centre. The order matters when the two scales
  // differ, since turning first would skew the drawing. Elevation is dropped.
  const auto place = [&](const DxfVertex& v) {
    Point4D p{sx * v.x, sy * v.y, 0, 0};
    if (Angolo != 0) {
      const Point4D r = RotateXY(Point4D{p.X - centre.X, p.Y - centre.Y, 0, 0}, Angolo);
      p = Point4D{r.X + centre.X, r.Y + centre.Y, 0, 0};
    }
    return p;
  };
  const auto draw = [&](const DxfEntityRecord& r, std::span<const DxfVertex> v) {
    switch (r.Kind) {
      case kDxfLine: {
        // Thrown inside the loop's try block, so a line short of a point is counted as a fault and
        // the drawing goes on.
        if (v.size() < 2) throw Subscript();
        const Point4D a = place(v[0]);
        const Point4D b = place(v[1]);
        std::array<Variant, 5> args{Variant(a.X), Variant(a.Y), Variant(b.X), Variant(b.Y),
                                    Variant(r.Color)};
        CAD.Invoke(need(line_id), InvokeKind::Method, args);
        break;
      }
      case kDxfPolyline: {
        // A mesh's vertices make no line: drawn in file order they zig-zagged.
        if (IsMesh(r)) break;
        const bool closed = (r.Flag & 1) != 0;
        // A closed polyline repeats its first point at the end: four vertices are passed as five
        // points.
        const auto count = static_cast<std::int32_t>(v.size()) + (closed ? 1 : 0);
        auto xs = base::VariantArray::Vector(base::VarKind::Double, 1, count);
        auto ys = base::VariantArray::Vector(base::VarKind::Double, 1, count);
        for (std::size_t k = 0; k < v.size(); ++k) {
          const Point4D p = place(v[k]);
          xs.Set(k, Variant(p.X));
          ys.Set(k, Variant(p.Y));
        }
        if (closed && !v.empty()) {
          const Point4D p = place(v[0]);
          xs.Set(v.size(), Variant(p.X));
          ys.Set(v.size(), Variant(p.Y));
        }
        std::array<Variant, 4> args{Variant(std::move(xs)), Variant(std::move(ys)),
                                    Variant(count), Variant(r.Color)};
        CAD.Invoke(need(poly_id), InvokeKind::Method, args);
        break;
      }
      case kDxfText: {
        if (v.empty()) throw Subscript();
        float a = r.Angle + Angolo;
        // Record angle and drawing rotation add up: 300 and 90 give 390, passed on as 30.
        if (a > 360) a -= 360;
        const double h = static_cast<double>(r.Height) * sy;
        // The canvas prints from the text's top-left; a DXF text stands about its point.
        double dx = 0, dy = 0;
        // The offset is worked out from the scaled height and the final angle, so it is added
        // after place() and must not be scaled or turned again.
        DxfTextCorner(r.Text, h, a, r.HAlign, r.VAlign, font, dx, dy);
        const Point4D p = place(v[0]);
        std::array<Variant, 6> args{Variant(r.Text), Variant(p.X + dx), Variant(p.Y + dy),
                                    Variant(h), Variant(a), Variant(r.Color)};
        CAD.Invoke(need(print_id), InvokeKind::Method, args);
        break;
      }
      default: break;
    }
  };
  const std::int32_t n = Count();
  for (std::int32_t i = 1; i <= n; ++i) {
    const DxfEntityRecord& r = records_[static_cast<std::size_t>(i - 1)];
    // The sheet is no part of the plan: scaled by header extents that are often
    // stale or a writer's 1E+20, it landed anywhere, up to 1E+16 away.
    if (r.PaperSpace || left_out.Has(r.Layer)) continue;
    // One record the canvas cannot draw (a coordinate beyond its reach) must not take
    // the rest of the drawing with it.
    try {
      draw(r, Vertices(i));
    } catch (const base::Error& e) {
      // A member the canvas lacks is a fault of the canvas, not of one record, so it ends the
      // drawing instead of being tallied.
      if (e.number() == base::kErrNoSuchMember) throw;
      // Only the first refusal leaves its description; later ones just raise the count.
      if (draw_faults_++ == 0) draw_fault_ = e.description();
    } catch (const std::bad_alloc&) {
      if (draw_faults_++ == 0) draw_fault_ = base::Error::DefaultDescription(7);
    }
  }
}

std::vector<DxfNotDrawn> cDXFPooled::NotDrawn() const {
  struct Seen {
    DxfNotDrawn kind;
    std::int64_t at;  // where it first appears, between the records
  };
  std::vector<Seen> seen;
  // Merges a kind met again into its entry and keeps the earliest position, since the three
  // sources below are each walked from their own start.
  const auto add = [&](std::string_view kind, std::int64_t count, std::int64_t at) {
    for (Seen& s : seen) {
      if (s.kind.Kind != kind) continue;
      s.kind.Count += count;
      s.at = std::min(s.at, at);
      return;
    }
    seen.push_back({{std::string(kind), count}, at});
  };
  const DxfLayersOut left_out(LayersOut);
  const std::int32_t n = Count();
  for (std::int32_t i = 1; i <= n; ++i) {
    const DxfEntityRecord& r = records_[static_cast<std::size_t>(i - 1)];
    if (left_out.Has(r.Layer)) continue;
    // Paper space is tested first, so even a line or a text on the sheet counts as PAPER, as Draw
    // skips it too.
    const std::string_view kind = r.PaperSpace ? "PAPER" : UndrawnKind(r);
    // Records take odd positions and entities without a record even ones, so the two never tie. An
    // entity with Before = 5 gets 10, between record 4 at 9 and record 5 at 11.
    if (!kind.empty()) add(kind, 1, 2 * static_cast<std::int64_t>(i) + 1);
  }
  // An entity no record holds came before the record of index Before.
  for (const DxfOtherEntities& o : other_entities_) {
    if (left_out.Has(o.Layer)) continue;
    add(o.PaperSpace ? "PAPER" : std::string_view(o.Kind), o.Count, 2 * static_cast<std::int64_t>(o.Before));
  }
  for (const DxfLackingEntity& e : lacking_) {
    if (e.PaperSpace && !left_out.Has(e.Layer)) add("PAPER", 1, 2 * static_cast<std::int64_t>(e.Before));
  }
  // Kinds that share a position, such as two met before the same record, keep the order in which
  // they were added.
  std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.at < b.at; });
  std::vector<DxfNotDrawn> out;
  out.reserve(seen.size());
  for (Seen& s : seen) out.push_back(std::move(s.kind));
  return out;
}

// Takes the model-space part of the lacking entities; NotDrawn counts their paper-space part, so
// none is told twice.
std::vector<DxfLackingEntity> cDXFPooled::LackingDrawn() const {
  std::vector<DxfLackingEntity> out;
  const DxfLayersOut left_out(LayersOut);
  for (const DxfLackingEntity& e : lacking_) {
    if (!e.PaperSpace && !left_out.Has(e.Layer)) out.push_back(e);
  }
  return out;
}

// Runs over the whole record table, not just the first DXFCount, and does not consult LayersOut.
// An entry of other_entities_ stands for a group, so it adds its Count where the others add 1.
std::int64_t cDXFPooled::FrameEntities() const {
  std::int64_t n = 0;
  for (const DxfEntityRecord& r : records_) n += !r.PaperSpace && IsFrameLayer(r.Layer) ? 1 : 0;
  for (const DxfOtherEntities& o : other_entities_) n += !o.PaperSpace && IsFrameLayer(o.Layer) ? o.Count : 0;
  for (const DxfLackingEntity& e : lacking_) n += !e.PaperSpace && IsFrameLayer(e.Layer) ? 1 : 0;
  return n;
}

cDXFPooled::ArcCounts cDXFPooled::DrawnArcs() const {
  ArcCounts arcs;
  const DxfLayersOut left_out(LayersOut);
  for (std::int32_t i = 1; i <= Count(); ++i) {
    const DxfEntityRecord& r = records_[static_cast<std::size_t>(i - 1)];
    // The same test as in Draw's loop; the two must change together, or the arcs reported would
    // not be those of the records drawn.
    if (r.PaperSpace || left_out.Has(r.Layer)) continue;
    arcs.Absurd += r.AbsurdArcs;
    arcs.Coarse += r.CoarseArcs;
  }
  return arcs;
}

}  // namespace mdv::drawing
