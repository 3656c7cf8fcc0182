// Texts and the font state, reached by name. GetTextLines hands its outline back in
// the caller's two arrays and count.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// A Single array with subscripts 0..values.size() - 1.
Variant SingleArray(const std::vector<float>& values) {
  // An empty vector gives bounds 0 to -1, an array with no elements, while three values give 0 to
  // 2.
  auto arr = base::VariantArray::Vector(base::VarKind::Single, 0,
                                        static_cast<std::int32_t>(values.size()) - 1);
  for (std::size_t k = 0; k < values.size(); ++k) arr.Set(k, Variant(values[k]));
  return Variant(std::move(arr));
}

}  // namespace

// Adds the text rows after whatever the list already holds. A property name can stand twice, as
// FontName and FontBold do, with kGet and kLet telling reading from writing.
void AppendTextMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  const PlandrixMembers rows = {
      {"FontSizeToPixels", kMethod, [](P& c, Args a) { return Variant(c.FontSizeToPixels(S(a, 0))); }},
      {"FontBold", kGet, [](P& c, Args) { return Variant(c.FontBold()); }},
      {"FontBold", kLet,
       [](P& c, Args a) {
         // The assigned value comes through NewValue, not by position, and an assignment answers
         // with an empty Variant.
         c.FontBold(NewValue(a).ToBool());
         return Variant();
       }},
      {"GetTextLines", kMethod,
       [](P& c, Args a) {
         // The outline is gathered in locals first. If GetTextLines throws, the caller's arguments
         // 3 to 5 keep their old contents.
         std::vector<float> ax, ay;
         std::int32_t nv = 0;
         c.GetTextLines(Str(a, 0), S(a, 1), S(a, 2), ax, ay, nv);
         // These three assignments replace the caller's own variables: X array, Y array, then the
         // count. The call itself returns an empty Variant.
         RequiredArg(a, 3) = SingleArray(ax);
         RequiredArg(a, 4) = SingleArray(ay);
         RequiredArg(a, 5) = Variant(nv);
         return Variant();
       }},
      {"TextWidth", kMethod, [](P& c, Args a) { return Variant(c.TextWidth(Str(a, 0), D(a, 1))); }},
      {"TextHeight", kMethod,
       [](P& c, Args a) { return Variant(c.TextHeight(Str(a, 0), D(a, 1))); }},
      {"FontName", kGet, [](P& c, Args) { return Variant(c.FontName()); }},
      {"dwPrint", kMethod,
       [](P& c, Args a) {
         return Variant(c.dwPrint(Str(a, 0), D(a, 1), D(a, 2), D(a, 3), S(a, 4), L(a, 5)));
       }},
      {"dwPrintToRect", kMethod,
       [](P& c, Args a) {
         // Argument 8 is the only optional one here. Left out, the alignment is 0, while arguments
         // 0 to 7 are read in each call.
         const std::int32_t align = base::HasArg(a, 8) ? L(a, 8) : 0;
         return Variant(c.dwPrintToRect(Str(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5),
                                        S(a, 6), L(a, 7), align));
       }},
      {"PixPrint", kMethod,
       [](P& c, Args a) {
         c.PixPrint(Str(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), L(a, 5));
         return Variant();
       }},
      {"FontName", kLet,
       [](P& c, Args a) {
         c.FontName(NewValue(a).ToString());
         return Variant();
       }},
  };
  // The rows are copied in, since an initializer list gives only const access to its elements.
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
