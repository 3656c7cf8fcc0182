// Pictures, the picture pool and the background picture, reached by name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

namespace {

using base::HasArg;
using base::RequiredArg;
using base::Variant;
using P = Plandrix;

}  // namespace

// Builds the late-bound rows for drawing a picture, dropping one from the pool and setting the
// background, then adds them behind the rows already in the table. Each row turns its Variants
// into the types the canvas member takes and fills in defaults for arguments left out.
void AppendImageMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  const PlandrixMembers rows = {
      {"dwPicture", kMethod,
       [](P& c, Args a) {
         // Width and Height come back as the size actually used.
         Variant& width_arg = RequiredArg(a, 3);
         // Held by reference, like the width, so that an assignment after the call reaches the
         // caller's own argument.
         Variant& height_arg = RequiredArg(a, 4);
         double width = width_arg.ToDouble();
         double height = height_arg.ToDouble();
         const double width_in = width, height_in = height;
         const Variant stretch = HasArg(a, 5) ? RequiredArg(a, 5) : Variant(0);
         const std::int32_t result =
             c.dwPicture(RequiredArg(a, 0).ToDouble(), RequiredArg(a, 1).ToDouble(),
                         RequiredArg(a, 2).ToString(), width, height, stretch,
                         OptionalLong(a, 6, 0), OptionalLong(a, 7, -1), OptionalLong(a, 8, -1));
         // Only a changed size is written back, so an argument the call left alone keeps its own
         // type: a Width passed as text "10" and still 10 afterwards stays text.
         if (!(width == width_in)) width_arg = Variant(width);
         if (!(height == height_in)) height_arg = Variant(height);
         return Variant(result);
       }},
      {"RemoveImageFromPool", kMethod,
       [](P& c, Args a) {
         c.RemoveImageFromPool(RequiredArg(a, 0).ToString());
         return Variant();
       }},
      {"BackGroundPicture", kMethod,
       [](P& c, Args a) {
         c.BackGroundPicture(RequiredArg(a, 0).ToString(), OptionalLong(a, 1, 0));
         return Variant();
       }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
