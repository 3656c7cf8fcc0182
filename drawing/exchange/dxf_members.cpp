// The late-bound face of DXF: the canvas, the section view and the program reach the
// writer by member name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/exchange/dxf.h"

namespace mdv::drawing {

namespace {

using base::DispatchMember;
using base::HasArg;
using base::InvokeKind;
using base::RequiredArg;
using base::Variant;
using Args = std::span<Variant>;

// Builds the table through which DXF members are called by name. Each entry pairs a name and an
// invoke kind with a lambda that takes its arguments by position, converts them from Variant and
// forwards to the DXF object. The small helpers do the conversions, so that a bad argument stops
// the call before the object is asked to act. Results come back as the returned Variant or, in
// WritePoint, dxRead and GetExtents, are written into the argument span itself.
double Num(Args a, std::size_t i) { return RequiredArg(a, i).ToDouble(); }

// Optional Layer and Color arguments; converting them first means a bad one fails
// the call before anything of the entity is written.
std::optional<std::string> LayerArg(Args a, std::size_t i) {
  // nullopt stands for an omitted argument, so the writer can tell it from a layer given as an
  // empty string.
  if (!HasArg(a, i)) return std::nullopt;
  return a[i].ToString();
}

std::optional<std::int32_t> ColorArg(Args a, std::size_t i) {
  if (!HasArg(a, i)) return std::nullopt;
  return a[i].ToLong();
}

std::optional<std::string_view> View(const std::optional<std::string>& s) {
  // The view points into s, so the optional must stay alive while the view is used; the lambdas
  // keep it in a local until the writer returns.
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

Variant Done() { return Variant(); }

}  // namespace

// A property that can be read and set has two entries under one name, told apart by InvokeKind.
// CurFileOpen has a get entry alone, so this table offers no way to assign it. The lambdas capture
// nothing and work on the object passed in.
std::vector<DispatchMember<DXF>> DXF::Members() {
  return {
      // Public variables.
      {"CurrentLayer", InvokeKind::PropertyGet, [](DXF& d, Args) { return Variant(d.CurrentLayer); }},
      {"CurrentLayer", InvokeKind::PropertyLet,
       [](DXF& d, Args a) {
         // The new value comes as argument 0 and is converted before the assignment, so a failed
         // conversion leaves the old value in place.
         d.CurrentLayer = RequiredArg(a, 0).ToString();
         return Done();
       }},
      {"Save3DCoordinate", InvokeKind::PropertyGet,
       [](DXF& d, Args) { return Variant(d.Save3DCoordinate); }},
      {"Save3DCoordinate", InvokeKind::PropertyLet,
       [](DXF& d, Args a) {
         d.Save3DCoordinate = RequiredArg(a, 0).ToBool();
         return Done();
       }},
      {"ThickNess", InvokeKind::PropertyGet, [](DXF& d, Args) { return Variant(d.ThickNess); }},
      {"ThickNess", InvokeKind::PropertyLet,
       [](DXF& d, Args a) {
         d.ThickNess = Num(a, 0);
         return Done();
       }},
      {"CurLine", InvokeKind::PropertyGet, [](DXF& d, Args) { return Variant(d.CurLine); }},
      {"CurLine", InvokeKind::PropertyLet,
       [](DXF& d, Args a) {
         d.CurLine = RequiredArg(a, 0).ToLong();
         return Done();
       }},
      {"ZPoint", InvokeKind::PropertyGet, [](DXF& d, Args) { return Variant(d.ZPoint); }},
      {"ZPoint", InvokeKind::PropertyLet,
       [](DXF& d, Args a) {
         d.ZPoint = Num(a, 0);
         return Done();
       }},

      // Files.
      {"OpenForOutput", InvokeKind::Method,
       [](DXF& d, Args a) {
         d.OpenForOutput(RequiredArg(a, 0).ToString());
         return Done();
       }},
      {"OpenForAppend", InvokeKind::Method,
       [](DXF& d, Args a) {
         d.OpenForAppend(RequiredArg(a, 0).ToString());
         return Done();
       }},
      {"OpenForInput", InvokeKind::Method,
       [](DXF& d, Args a) {
         d.OpenForInput(RequiredArg(a, 0).ToString());
         return Done();
       }},
      {"CloseFile", InvokeKind::Method,
       [](DXF& d, Args) {
         d.CloseFile();
         return Done();
       }},
      {"CurFileOpen", InvokeKind::PropertyGet, [](DXF& d, Args) { return Variant(d.CurFileOpen()); }},

      // Layers and colours.
      {"AddLayer", InvokeKind::Method,
       [](DXF& d, Args a) {
         // A separate statement makes the name convert before the colour; C++ leaves the
         // evaluation order of a call's arguments open.
         const std::string name = RequiredArg(a, 0).ToString();
         d.AddLayer(name, RequiredArg(a, 1).ToLong());
         return Done();
       }},
      {"QBColorToAutoCADColor", InvokeKind::Method,
       [](DXF& d, Args a) { return Variant(d.QBColorToAutoCADColor(RequiredArg(a, 0).ToLong())); }},

      // Writing.
      {"WriteHeader", InvokeKind::Method,
       [](DXF& d, Args a) {
         d.WriteHeader(Num(a, 0), Num(a, 1), Num(a, 2), Num(a, 3), Num(a, 4), Num(a, 5));
         return Done();
       }},
      {"WriteLine", InvokeKind::Method,
       [](DXF& d, Args a) {
         const double x1 = Num(a, 0), y1 = Num(a, 1), z1 = Num(a, 2);
         const double x2 = Num(a, 3), y2 = Num(a, 4), z2 = Num(a, 5);
         // Layer and colour follow the required arguments, so their positions differ by method: 6
         // and 7 here, 3 and 4 in WritePoint, 5 and 6 in WriteText. A colour can be given with the
         // layer left out.
         const auto layer = LayerArg(a, 6);
         const auto color = ColorArg(a, 7);
         d.WriteLine(x1, y1, z1, x2, y2, z2, View(layer), color);
         return Done();
       }},
      {"WritePoint", InvokeKind::Method,
       [](DXF& d, Args a) {
         const double x = Num(a, 0), y = Num(a, 1);
         const double z_in = Num(a, 2);
         const auto layer = LayerArg(a, 3);
         const auto color = ColorArg(a, 4);
         double z = z_in;
         d.WritePoint(x, y, z, View(layer), color);
         // WritePoint can change z. Writing back just on a change lets an untouched argument keep
         // its own type: a Long 5 does not turn into a Double 5.
         if (z != z_in) a[2] = Variant(z);  // z is the caller's variable
         return Done();
       }},
      {"WriteCircle", InvokeKind::Method,
       [](DXF& d, Args a) {
         const double x = Num(a, 0), y = Num(a, 1), z = Num(a, 2), r = Num(a, 3);
         const auto layer = LayerArg(a, 4);
         const auto color = ColorArg(a, 5);
         d.WriteCircle(x, y, z, r, View(layer), color);
         return Done();
       }},
      {"WriteArc", InvokeKind::Method,
       [](DXF& d, Args a) {
         const double x = Num(a, 0), y = Num(a, 1), z = Num(a, 2), r = Num(a, 3);
         const double start = Num(a, 4), end = Num(a, 5);
         const auto layer = LayerArg(a, 6);
         const auto color = ColorArg(a, 7);
         d.WriteArc(x, y, z, r, start, end, View(layer), color);
         return Done();
       }},
      {"WritePolyLine_BEGIN", InvokeKind::Method,
       [](DXF& d, Args a) {
         const std::int32_t n = RequiredArg(a, 0).ToLong();
         // Omitted means no spline. HasArg is tested first so that a[1] is not touched when the
         // argument is absent.
         const bool spline = HasArg(a, 1) && a[1].ToBool();
         const auto layer = LayerArg(a, 2);
         const auto color = ColorArg(a, 3);
         d.WritePolyLine_BEGIN(n, spline, View(layer), color);
         return Done();
       }},
      {"WritePolyLine_VERTEX", InvokeKind::Method,
       [](DXF& d, Args a) {
         // Called once per vertex between BEGIN and END; the table passes each call straight on
         // and does not itself check that order.
         d.WritePolyLine_VERTEX(Num(a, 0), Num(a, 1), Num(a, 2));
         return Done();
       }},
      {"WritePolyLine_END", InvokeKind::Method,
       [](DXF& d, Args) {
         d.WritePolyLine_END();
         return Done();
       }},
      {"WriteText", InvokeKind::Method,
       [](DXF& d, Args a) {
         const double x = Num(a, 0), y = Num(a, 1);
         const std::string text = RequiredArg(a, 2).ToString();
         const double height = Num(a, 3), angle = Num(a, 4);
         const auto layer = LayerArg(a, 5);
         const auto color = ColorArg(a, 6);
         d.WriteText(x, y, text, height, angle, View(layer), color);
         return Done();
       }},
      {"PrintThickness", InvokeKind::Method,
       [](DXF& d, Args) {
         d.PrintThickness();
         return Done();
       }},
      {"WriteEOF", InvokeKind::Method,
       [](DXF& d, Args) {
         d.WriteEOF();
         return Done();
       }},

      // Reading.
      {"dxRead", InvokeKind::Method,
       [](DXF& d, Args a) {
         // Both arguments are fetched before reading, so a call that lacks the second one fails
         // before dxRead takes anything from the file.
         Variant& group = RequiredArg(a, 0);
         Variant& value = RequiredArg(a, 1);
         if (d.FileNumber() == 0) return Done();  // both arguments keep their values
         std::int32_t g = 0;
         std::string v;
         d.dxRead(g, v);
         // The results pass through g and v, so if dxRead throws, the caller's arguments are
         // unchanged. On success group holds a number and value a string, whatever they held
         // before.
         group = Variant(g);
         value = Variant(std::move(v));
         return Done();
       }},
      {"dxEOF", InvokeKind::Method, [](DXF& d, Args) { return Variant(d.dxEOF()); }},
      {"dxSeek", InvokeKind::Method,
       [](DXF& d, Args a) {
         const std::int32_t group = RequiredArg(a, 0).ToLong();
         d.dxSeek(group, RequiredArg(a, 1).ToString());
         return Done();
       }},
      {"dxJumpToLine", InvokeKind::Method,
       [](DXF& d, Args a) {
         d.dxJumpToLine(RequiredArg(a, 0).ToLong());
         return Done();
       }},
      {"dxRetreiveLayers", InvokeKind::Method,
       [](DXF& d, Args) {
         d.dxRetreiveLayers();
         return Done();
       }},
      {"GetLayers", InvokeKind::Method, [](DXF& d, Args) { return Variant(d.GetLayers()); }},
      {"GetExtents", InvokeKind::Method,
       [](DXF& d, Args a) {
         // Checks that six arguments are there without using their values; a call with four fails
         // here, before the extents are worked out and before the last loop could index past the
         // span.
         for (std::size_t i = 0; i < 6; ++i) RequiredArg(a, i);
         double e[6];
         d.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
         // Copied out after GetExtents has returned, so an error inside it leaves all six
         // arguments as they were.
         for (std::size_t i = 0; i < 6; ++i) a[i] = Variant(e[i]);
         return Done();
       }},
  };
}

}  // namespace mdv::drawing
