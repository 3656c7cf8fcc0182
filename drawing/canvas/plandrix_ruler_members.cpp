// Late-bound rows of the rulers and the control rectangle.

#include <cstdint>
#include <span>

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

// An optional Variant argument: Missing when left out or not passed at all.
Variant Optional(dispatch_args::Args a, size_t i) {
  // Returns a copy, so what the canvas does with it cannot reach the caller's variable.
  return base::HasArg(a, i) ? a[i] : Variant::Missing();
}

// A rect_type travels late-bound as an array of four numbers: Left, Top, Width,
// Height.
rect_type RectArg(dispatch_args::Args a, size_t i) {
  const Variant& v = RequiredArg(a, i);
  // The array test must come first, as array() is read only from a Variant that holds one; the
  // count then guarantees that the four reads below stay in range.
  if (!v.IsArray() || v.array().size() != 4) {
    throw base::Error(base::kErrTypeMismatch, "Type mismatch");
  }
  const auto e = v.array().elements();
  // Read by position, not by subscript, so an array declared 1 To 4 serves as well as 0 To 3: 10,
  // 20, 300, 40 gives Left 10, Top 20, Width 300, Height 40.
  return rect_type{e[0].ToLong(), e[1].ToLong(), e[2].ToLong(), e[3].ToLong()};
}

}  // namespace

// Adds the rows of the control rectangle, the rulers and the two hot-spot utilities to the end of
// the member table, each converting its arguments before calling the canvas.
void AppendRulerMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  using P = Plandrix;
  const PlandrixMembers rows = {
      {"ctl_AnimateRectMove", kMethod,
       [](P& c, Args a) {
         c.ctl_AnimateRectMove(S(a, 0), S(a, 1), OptionalLong(a, 2, 0));
         return Variant();
       }},
      {"ctl_clear", kMethod,
       [](P& c, Args) {
         c.ctl_clear();
         return Variant();
       }},
      {"ctl_DrawRect", kMethod,
       [](P& c, Args a) {
         c.ctl_DrawRect(OptionalLong(a, 0, 0));
         return Variant();
       }},
      {"ctl_HitTestRect", kMethod,
       [](P& c, Args a) {
         return Variant(c.ctl_HitTestRect(S(a, 0), S(a, 1), OptionalLong(a, 2, 0)));
       }},
      {"ctl_SetRect", kMethod,
       [](P& c, Args a) {
         c.ctl_SetRect(RectArg(a, 0));
         return Variant();
       }},
      {"InitRulers", kMethod,
       [](P& c, Args a) {
         // All nine may be left out: a call with two arguments passes those two and seven Missing
         // values, so the canvas can tell an omitted argument from a 0.
         c.InitRulers(Optional(a, 0), Optional(a, 1), Optional(a, 2), Optional(a, 3),
                      Optional(a, 4), Optional(a, 5), Optional(a, 6), Optional(a, 7),
                      Optional(a, 8));
         return Variant();
       }},
      {"UT_HitTestRect", kMethod,
       [](P& c, Args a) {
         return Variant(c.UT_HitTestRect(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"UT_AnimateHotSpot", kMethod,
       [](P& c, Args a) {
         c.UT_AnimateHotSpot(S(a, 0), S(a, 1));
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
