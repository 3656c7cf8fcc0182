// Points, lines, polygons, curves, arcs and the pen, reached by name. Vertex arrays
// arrive as Variant arrays and are read by subscript, so an array declared 1..nv and
// one declared 0..nv (entry 0 unused) both work; dwBezier hands its resampled points
// back in the caller's array.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

namespace {

using base::RequiredArg;
using base::Variant;
using P = Plandrix;

// A one-dimensional array argument into `out`, indexed by subscript (entries below the
// array's lower bound are 0); `out` keeps its capacity from call to call. Error 13 for
// anything but an array, 9 for more than one dimension.
void ArrayArgInto(dispatch_args::Args a, std::size_t i, std::vector<double>& out) {
  const Variant& v = RequiredArg(a, i);
  if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch, "A vertex array is expected");
  const base::VariantArray& arr = v.array();
  if (arr.rank() != 1) throw base::Error(base::kErrSubscript, "A vertex array has one dimension");
  const std::int32_t lb = arr.LBound(), ub = arr.UBound();
  out.clear();
  if (ub < 0) return;
  out.resize(static_cast<std::size_t>(ub) + 1, 0.0);
  const std::span<const Variant> elements = arr.elements();
  const bool doubles = arr.element_kind() == base::VarKind::Double;
  for (std::int32_t s = std::max(lb, 0); s <= ub; ++s) {
    const Variant& e = elements[static_cast<std::size_t>(s - lb)];
    out[static_cast<std::size_t>(s)] = doubles ? e.DoubleValue() : e.ToDouble();
  }
}

std::vector<double> ArrayArg(dispatch_args::Args a, std::size_t i) {
  std::vector<double> out;
  ArrayArgInto(a, i, out);
  return out;
}

// Runs `draw` on the two vertex arrays of arguments 0 and 1, read into vectors kept
// for the thread: a polygon per triangle then allocates nothing. A call made while
// they are in use (a member drawing through another) gets vectors of its own.
template <class Draw>
Variant WithVertexArrays(dispatch_args::Args a, Draw&& draw) {
  struct Scratch {
    std::vector<double> x, y;
    bool busy = false;
  };
  thread_local Scratch scratch;
  if (scratch.busy) {
    std::vector<double> x = ArrayArg(a, 0), y = ArrayArg(a, 1);
    return draw(x, y);
  }
  struct Hold {
    explicit Hold(Scratch& s) : s_(s) { s_.busy = true; }
    ~Hold() { s_.busy = false; }
    Scratch& s_;
  } hold(scratch);
  ArrayArgInto(a, 0, scratch.x);
  ArrayArgInto(a, 1, scratch.y);
  return draw(scratch.x, scratch.y);
}

// Replaces the caller's array by `values` (subscripts 0..size - 1) when the member
// changed it, keeping the array's element kind.
void WriteBackArray(dispatch_args::Args a, std::size_t i, const std::vector<double>& before,
                    const std::vector<double>& values) {
  if (values == before) return;
  Variant& v = RequiredArg(a, i);
  const base::VarKind kind = v.array().element_kind();
  auto arr = base::VariantArray::Vector(kind, 0, static_cast<std::int32_t>(values.size()) - 1);
  for (std::size_t k = 0; k < values.size(); ++k) arr.Set(k, Variant(values[k]));
  v = Variant(std::move(arr));
}

}  // namespace

void AppendLineMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  const PlandrixMembers rows = {
      {"dwArrow", kMethod,
       [](P& c, Args a) {
         c.dwArrow(D(a, 0), D(a, 1), D(a, 2), D(a, 3), L(a, 4), D(a, 5), L(a, 6));
         return Variant();
       }},
      {"DrawMode", kGet, [](P& c, Args) { return Variant(c.DrawMode()); }},
      {"DrawMode", kLet,
       [](P& c, Args a) {
         c.DrawMode(NewValue(a).ToLong());
         return Variant();
       }},
      {"DrawWidth", kGet, [](P& c, Args) { return Variant(c.DrawWidth()); }},
      {"DrawWidth", kLet,
       [](P& c, Args a) {
         c.DrawWidth(NewValue(a).ToLong());
         return Variant();
       }},
      {"Antialiasing", kLet,
       [](P& c, Args a) {
         c.Antialiasing(NewValue(a).ToBool());
         return Variant();
       }},
      {"DrawStyle", kGet, [](P& c, Args) { return Variant(c.DrawStyle()); }},
      {"DrawStyle", kLet,
       [](P& c, Args a) {
         c.DrawStyle(NewValue(a).ToLong());
         return Variant();
       }},
      {"dwRect", kMethod,
       [](P& c, Args a) {
         const float angle = base::HasArg(a, 5) ? S(a, 5) : 0.0f;
         return Variant(c.dwRect(D(a, 0), D(a, 1), D(a, 2), D(a, 3), L(a, 4), angle));
       }},
      {"dwArc", kMethod,
       [](P& c, Args a) {
         return Variant(c.dwArc(D(a, 0), D(a, 1), D(a, 2), S(a, 3), S(a, 4), L(a, 5)));
       }},
      {"GenerateHandle", kMethod, [](P& c, Args) { return Variant(c.GenerateHandle()); }},
      // Names fold without regard to case, so the terrain library's "dwPolygon" reaches
      // this row too.
      {"dwPolyGon", kMethod,
       [](P& c, Args a) {
         return WithVertexArrays(a, [&](std::vector<double>& x, std::vector<double>& y) {
           const std::string bitmap = base::HasArg(a, 4) ? RequiredArg(a, 4).ToString() : "";
           return Variant(c.dwPolyGon(x, y, FastL(a, 2), FastL(a, 3), bitmap));
         });
       }},
      {"dwPolyLine", kMethod,
       [](P& c, Args a) {
         return WithVertexArrays(a, [&](std::vector<double>& x, std::vector<double>& y) {
           const double z1 = base::HasArg(a, 4) ? D(a, 4) : 0.0;
           return Variant(c.dwPolyLine(x, y, FastL(a, 2), FastL(a, 3), z1));
         });
       }},
      {"dwBezier", kMethod,
       [](P& c, Args a) {
         // Only the exchange output resamples the caller's points; on screen the arrays
         // are read, not copied and compared.
         if (!c.DXF_CaptureOutput()) {
           return WithVertexArrays(a, [&](std::vector<double>& x, std::vector<double>& y) {
             const double z1 = base::HasArg(a, 4) ? D(a, 4) : 0.0;
             return Variant(c.dwBezier(x, y, FastL(a, 2), FastL(a, 3), z1));
           });
         }
         const std::vector<double> x0 = ArrayArg(a, 0), y0 = ArrayArg(a, 1);
         std::vector<double> x = x0, y = y0;
         const double z1 = base::HasArg(a, 4) ? D(a, 4) : 0.0;
         const Variant result(c.dwBezier(x, y, L(a, 2), L(a, 3), z1));
         WriteBackArray(a, 0, x0, x);
         WriteBackArray(a, 1, y0, y);
         return result;
       }},
      {"dwCircle", kMethod,
       [](P& c, Args a) { return Variant(c.dwCircle(D(a, 0), D(a, 1), D(a, 2), L(a, 3))); }},
      {"dwLine", kMethod, InvokeDwLine},
      {"PixLine", kMethod,
       [](P& c, Args a) {
         c.PixLine(S(a, 0), S(a, 1), S(a, 2), S(a, 3), L(a, 4));
         return Variant();
       }},
      {"dwPoint", kMethod,
       [](P& c, Args a) { return Variant(c.dwPoint(FastD(a, 0), FastD(a, 1), FastL(a, 2))); }},
      {"PixPoint", kMethod,
       [](P& c, Args a) {
         c.PixPoint(S(a, 0), S(a, 1), L(a, 2));
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
