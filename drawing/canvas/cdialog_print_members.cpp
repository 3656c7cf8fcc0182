// cDialog's printing members, reached by name.

#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/cdialog_members_p.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plandrix.h"

namespace mdv::drawing {

namespace {

using base::HasArg;
using base::RequiredArg;
using base::Variant;
using C = cDialog;

// The canvas argument: a Plandrix or nothing usable (Error 13).
std::shared_ptr<Plandrix> CanvasArg(dispatch_args::Args a, std::size_t i) {
  // The cast shares ownership with the caller's object. It gives null both for an empty reference
  // and for an object of another class, so one test covers the two cases.
  const std::shared_ptr<base::Object> object = RequiredArg(a, i).ToObject();
  auto canvas = std::dynamic_pointer_cast<Plandrix>(object);
  if (!canvas) throw base::Error(base::kErrTypeMismatch, "Type mismatch");
  return canvas;
}

}  // namespace

void AppendPrintDialogMembers(DialogMembers& members) {
  using namespace dispatch_args;
  // Each row holds a name, the kind of access and the function to run. A readable and writable
  // property takes two rows under one name, told apart by kGet and kLet. Rows with no result to
  // give return an empty Variant.
  const DialogMembers rows = {
      {"Folder", kGet, [](C& d, Args) { return Variant(d.Folder); }},
      {"Folder", kLet,
       [](C& d, Args a) {
         d.Folder = NewValue(a).ToString();
         return Variant();
       }},
      {"ScaleStep", kGet, [](C& d, Args) { return Variant(d.ScaleStep); }},
      {"ScaleStep", kLet,
       [](C& d, Args a) {
         d.ScaleStep = NewValue(a).ToDouble();
         return Variant();
       }},
      {"PPFontName", kGet, [](C& d, Args) { return Variant(d.PPFontName); }},
      {"PPFontName", kLet,
       [](C& d, Args a) {
         d.PPFontName = NewValue(a).ToString();
         return Variant();
       }},
      {"PPFontSize", kGet, [](C& d, Args) { return Variant(d.PPFontSize); }},
      {"PPFontSize", kLet,
       [](C& d, Args a) {
         d.PPFontSize = NewValue(a).ToSingle();
         return Variant();
       }},
      {"PrePrintCount", kGet, [](C& d, Args) { return Variant(d.PrePrintCount()); }},
      {"PrePrintCount", kLet,
       [](C& d, Args a) {
         // Goes through the method rather than resizing the vector, so a negative count raises
         // error 9 for late-bound callers too.
         d.PrePrintCount(NewValue(a).ToLong());
         return Variant();
       }},
      {"AddPrePrintString", kMethod,
       [](C& d, Args a) {
         d.AddPrePrintString(Str(a, 0), S(a, 1), S(a, 2));
         return Variant();
       }},
      {"AddPrePrintLine", kMethod,
       [](C& d, Args a) {
         d.AddPrePrintLine(S(a, 0), S(a, 1), S(a, 2), S(a, 3));
         return Variant();
       }},
      {"GetPPData", kMethod,
       [](C& d, Args a) {
         // GetPPData fills references, which a late-bound caller cannot pass, so the values land
         // in locals first and are then written back into the argument span.
         std::string tp, strv, fntn;
         float fnts = 0, x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
         // Runs before any argument is overwritten: when the item number is out of range, the
         // error leaves the caller's arguments unchanged.
         d.GetPPData(L(a, 0), tp, strv, fntn, fnts, x, y, x1, y1, x2, y2);
         // The order must match GetPPData's parameters after the item number, because out[i] goes
         // to argument i + 1.
         const Variant out[] = {Variant(tp), Variant(strv), Variant(fntn), Variant(fnts),
                                Variant(x),  Variant(y),    Variant(x1),   Variant(y1),
                                Variant(x2), Variant(y2)};
         for (std::size_t i = 0; i < 10; ++i) {
           // A caller may pass fewer arguments: with four, arguments 1 to 3 receive the kind, text
           // and font name, and the other seven values are dropped.
           if (i + 1 < a.size()) a[i + 1] = out[i];
         }
         return Variant();
       }},
      {"ShowPrintPreview", kMethod,
       [](C& d, Args a) {
         // The typed method's default values do not apply to a call by name, so they are supplied
         // here: an omitted language becomes "" and an omitted third argument false. HasArg is
         // tested first, so RequiredArg is not asked for an argument that was left out.
         d.ShowPrintPreview(CanvasArg(a, 0), HasArg(a, 1) ? Str(a, 1) : std::string(),
                            HasArg(a, 2) && RequiredArg(a, 2).ToBool());
         return Variant();
       }},
      {"ShowPrint", kMethod,
       [](C& d, Args a) {
         d.ShowPrint(CanvasArg(a, 0));
         return Variant();
       }},
      {"ChooseColor", kMethod,
       [](C& d, Args a) { return Variant(d.ChooseColor(OptionalLong(a, 0, 0))); }},
      {"ChooseFolder", kMethod,
       [](C& d, Args a) {
         // An omitted title becomes "", the same as the typed default.
         d.ChooseFolder(HasArg(a, 0) ? Str(a, 0) : std::string());
         return Variant();
       }},
  };
  // Appends, so rows gathered earlier by another part of the facade stay in place.
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
