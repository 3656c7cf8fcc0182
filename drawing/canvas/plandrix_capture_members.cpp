// Late-bound rows of the capture switches, the display list's clone and the knots.

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "base/object.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"
#include "drawing/exchange/dxf.h"

namespace mdv::drawing {

namespace {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;

// Object assignment arrives under its own kind, so the mDXF setter is registered with kSet while
// the plain-value setters in this table use kLet.
constexpr InvokeKind kSet = InvokeKind::PropertySet;

}  // namespace

// Extends the caller's table in place; Plandrix::Members calls it straight after
// AppendLineMembers. A getter and a setter share one name and are told apart by kind.
void AppendCaptureMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  using P = Plandrix;
  members.insert(
      members.end(),
      {
          {"mDXF", kGet, [](P& c, Args) { return Variant(c.mDXF); }},
          {"mDXF", kSet,
           [](P& c, Args a) {
             // An empty reference is accepted here and ends up clearing the field.
             const std::shared_ptr<base::Object> object = NewValue(a).ToObject();
             // The cast gives null both for an empty reference and for an object that is not a
             // DXF, so the next test also looks at the source object to tell them apart.
             auto writer = std::dynamic_pointer_cast<DXF>(object);
             // Throwing before the assignment leaves the previous writer in place.
             if (object && !writer) throw base::Error(base::kErrTypeMismatch, "Type mismatch");
             c.mDXF = std::move(writer);
             return Variant();
           }},
          {"BufferState", kLet,
           [](P& c, Args a) {
             c.BufferState(NewValue(a).ToString());
             return Variant();
           }},
          {"BufferState", kGet, [](P& c, Args) { return Variant(c.BufferState()); }},
          {"Clone", kMethod, [](P& c, Args) { return Variant(c.Clone()); }},
          {"DXF_CaptureOutput", kLet,
           [](P& c, Args a) {
             c.DXF_CaptureOutput(NewValue(a).ToBool());
             return Variant();
           }},
          {"DXF_CaptureOutput", kGet, [](P& c, Args) { return Variant(c.DXF_CaptureOutput()); }},
          {"DrawKnotStyle", kGet, [](P& c, Args) { return Variant(c.DrawKnotStyle()); }},
          {"DrawKnotStyle", kLet,
           [](P& c, Args a) {
             c.DrawKnotStyle(NewValue(a).ToLong());
             return Variant();
           }},
          {"KnotCount", kMethod, [](P& c, Args) { return Variant(c.KnotCount()); }},
          {"KnotGetPoint", kMethod,
           [](P& c, Args a) {
             const std::int32_t i = RequiredArg(a, 0).ToLong();
             // Both outputs are held by reference, because the results must land in the caller's
             // own variables and not in copies.
             Variant& xv = RequiredArg(a, 1);
             Variant& yv = RequiredArg(a, 2);
             std::int32_t x = 0;
             std::int32_t y = 0;
             // The call fills plain integers, so if it throws, the caller's variables keep their
             // old contents.
             c.KnotGetPoint(i, x, y);
             xv = Variant(x);
             yv = Variant(y);
             return Variant();
           }},
          {"OnKnot", kMethod,
           [](P& c, Args a) {
             return Variant(c.OnKnot(RequiredArg(a, 0).ToSingle(), RequiredArg(a, 1).ToSingle()));
           }},
          {"ZoomCaptureExtents", kGet, [](P& c, Args) { return Variant(c.ZoomCaptureExtents()); }},
          {"ZoomCaptureExtents", kLet,
           [](P& c, Args a) {
             c.ZoomCaptureExtents(NewValue(a).ToBool());
             return Variant();
           }},
      });
}

}  // namespace mdv::drawing
