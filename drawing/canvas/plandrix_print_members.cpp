// Printing, image output, the display mode and the host utilities, reached by name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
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

// Builds the late-bound rows for printer state, print output, the device mode, saving images and
// the host utilities, and adds them to the end of the member table. A property has two rows under
// one name, told apart by their kind: the Get row wraps the canvas's current value, the Let row
// converts the assigned one. Methods convert their arguments in place, and those without a result
// return an empty Variant.
void AppendPrintMembers(PlandrixMembers& members) {
  using namespace dispatch_args;
  const PlandrixMembers rows = {
      {"PrinterOn", kGet, [](P& c, Args) { return Variant(c.PrinterOn()); }},
      {"PrinterOn", kLet,
       [](P& c, Args a) {
         c.PrinterOn(NewValue(a).ToBool());
         return Variant();
       }},
      {"PrintMonoChrome", kGet, [](P& c, Args) { return Variant(c.PrintMonoChrome()); }},
      {"PrintMonoChrome", kLet,
       [](P& c, Args a) {
         c.PrintMonoChrome(NewValue(a).ToBool());
         return Variant();
       }},
      {"SendToPrinter", kMethod,
       [](P& c, Args) {
         c.SendToPrinter();
         return Variant();
       }},
      {"DrawPrePrint", kMethod,
       [](P& c, Args) {
         c.DrawPrePrint();
         return Variant();
       }},
      {"BindDialog", kMethod,
       [](P& c, Args a) {
         // Nothing clears the binding; an object of another class is a type mismatch
         // and leaves it as it was.
         const std::shared_ptr<base::Object> object = RequiredArg(a, 0).ToObject();
         // The cast gives null both for Nothing and for an object of another class, so the next
         // line tests the original object too: null in and null out is a valid unbinding, an
         // object in and null out is the error. The throw comes before BindDialog, which is why
         // the old binding survives it.
         auto dialog = std::dynamic_pointer_cast<cDialog>(object);
         if (object && !dialog) throw base::Error(base::kErrTypeMismatch, "Type mismatch");
         c.BindDialog(std::move(dialog));
         return Variant();
       }},
      {"DEVMode_Init", kMethod,
       [](P& c, Args a) {
         c.DEVMode_Init(RequiredArg(a, 0).ToLong(), RequiredArg(a, 1).ToLong(),
                        RequiredArg(a, 2).ToLong());
         return Variant();
       }},
      {"DEVMode_Reset", kMethod,
       [](P& c, Args) {
         c.DEVMode_Reset();
         return Variant();
       }},
      {"SaveImageToDisk", kMethod,
       [](P& c, Args a) {
         // Only the file name is required; the two numbers after it go over as 0 when left out.
         c.SaveImageToDisk(RequiredArg(a, 0).ToString(), OptionalLong(a, 1, 0),
                           OptionalLong(a, 2, 0));
         return Variant();
       }},
      {"UT_GetTempDir", kMethod, [](P& c, Args) { return Variant(c.UT_GetTempDir()); }},
      {"UT_GetTempRandomFileName", kMethod,
       [](P& c, Args) { return Variant(c.UT_GetTempRandomFileName()); }},
      {"UT_InvertRGB", kMethod,
       [](P& c, Args a) { return Variant(c.UT_InvertRGB(RequiredArg(a, 0).ToLong())); }},
      {"UT_Fmt", kMethod,
       [](P& c, Args a) {
         // Left out, the last argument is 1 and the second is 2, so a call with 3.14159 alone
         // reaches the canvas as UT_Fmt(3.14159, 2, 1).
         const std::uint8_t sign = HasArg(a, 2) ? RequiredArg(a, 2).ToByte() : 1;
         return Variant(c.UT_Fmt(RequiredArg(a, 0).ToDouble(), OptionalLong(a, 1, 2), sign));
       }},
      {"UT_DLLVersion", kMethod, [](P& c, Args) { return Variant(c.UT_DLLVersion()); }},
  };
  members.insert(members.end(), rows.begin(), rows.end());
}

}  // namespace mdv::drawing
