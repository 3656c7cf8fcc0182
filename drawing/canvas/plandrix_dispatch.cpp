// The canvas's late-bound member table: what the terrain and symbol libraries, and any
// other caller holding the canvas as an Object, reach by name (matched without regard to
// case). Arguments arrive by reference: the bound setters write their swaps back and the
// Get members fill their arguments. Members join the table in interface order as their
// code lands.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;

// A by-reference argument: read on the way in, written back when the member changed it.
template <class T>
class InOut {
 public:
  // Binds to the caller's Variant and converts it once, at construction. A T of float is read as a
  // Single; any other T is read as a Double.
  InOut(dispatch_args::Args a, size_t i) : arg_(RequiredArg(a, i)) {
    if constexpr (std::is_same_v<T, float>) {
      // The starting value is kept twice so that WriteBack can later tell whether the member
      // changed it.
      value_ = initial_ = arg_.ToSingle();
    } else {
      value_ = initial_ = arg_.ToDouble();
    }
  }
  // Destruction writes nothing back. If the member throws between construction and WriteBack, the
  // caller's arguments stay as they were.
  ~InOut() = default;
  InOut(const InOut&) = delete;
  InOut& operator=(const InOut&) = delete;
  T& value() { return value_; }
  void WriteBack() {
    // An unchanged argument keeps its original Variant type. A Long 5 is read as 5.0: if the
    // member leaves 5.0 the Long stays, and if it sets 7.5 the Variant is replaced by one holding
    // 7.5. A NaN is unequal even to itself, so it is written back although untouched.
    if (!(value_ == initial_)) arg_ = Variant(value_);
  }

 private:
  // A reference into the argument span, so an InOut must not outlive the call that supplied the
  // arguments.
  Variant& arg_;
  T value_{};
  T initial_{};
};

// Four by-reference bounds handed to `member` and written back afterwards.
template <class T, class Member>
Variant FourBounds(dispatch_args::Args a, Member member) {
  // All four arguments are read and converted, in order, before the member runs, so a failure here
  // happens before the canvas is touched.
  InOut<T> x0(a, 0), y0(a, 1), x1(a, 2), y1(a, 3);
  member(x0.value(), y0.value(), x1.value(), y1.value());
  // Only changed bounds are stored. If the member swaps x bounds of 10 and 2, slot 0 receives 2
  // and slot 2 receives 10, while the y arguments are left alone. Should one variable be passed
  // for two bounds, the later changed one wins.
  x0.WriteBack();
  y0.WriteBack();
  x1.WriteBack();
  y1.WriteBack();
  return Variant();
}

// Builds a read row for a public field. The field's type is deduced, so the Variant is constructed
// from the field's own bool, float, double or integer type without a separate helper for each.
template <class Field>
base::DispatchMember<Plandrix> CanvasGet(std::string_view name, Field Plandrix::*field) {
  using namespace dispatch_args;
  // The member pointer is captured by value, since the row outlives this function; the canvas is
  // supplied only at call time.
  return {name, kGet, [field](Plandrix& c, Args) { return Variant(c.*field); }};
}

// The write counterpart of CanvasGet for bool fields. The two are registered as separate rows
// under the same name, one with kGet and one with kLet.
base::DispatchMember<Plandrix> LetBool(std::string_view name, bool Plandrix::*field) {
  using namespace dispatch_args;
  return {name, kLet, [field](Plandrix& c, Args a) {
            // Conversion comes before the store, so the field keeps its old value if the
            // conversion throws.
            c.*field = NewValue(a).ToBool();
            return Variant();
          }};
}
// As LetBool, but narrows the incoming value to single precision to match the float field, so a
// later read can differ slightly from the number assigned.
base::DispatchMember<Plandrix> LetSingle(std::string_view name, float Plandrix::*field) {
  using namespace dispatch_args;
  return {name, kLet, [field](Plandrix& c, Args a) {
            c.*field = NewValue(a).ToSingle();
            return Variant();
          }};
}
// As LetBool, for 32-bit integer fields.
base::DispatchMember<Plandrix> LetLong(std::string_view name, std::int32_t Plandrix::*field) {
  using namespace dispatch_args;
  return {name, kLet, [field](Plandrix& c, Args a) {
            c.*field = NewValue(a).ToLong();
            return Variant();
          }};
}

}  // namespace

namespace {

// Inlined into Invoke as well as being dwLine's table row: one call per symbol stroke.
[[gnu::always_inline]] inline Variant CallDwLine(Plandrix& c, dispatch_args::Args a) {
  using namespace dispatch_args;
  // Slots 0 to 3 are read as doubles and slot 4 as an integer. C++ leaves the order in which these
  // five conversions run open, so none may depend on another having run first.
  return Variant(c.dwLine(FastD(a, 0), FastD(a, 1), FastD(a, 2), FastD(a, 3), FastL(a, 4)));
}

}  // namespace

// CallDwLine has internal linkage; this wrapper is the form that other source files can link to.
Variant InvokeDwLine(Plandrix& c, dispatch_args::Args a) { return CallDwLine(c, a); }

// Takes a short path for dwLine and hands every other call to the generic dispatcher, so both
// routes must give the same result for dwLine.
Variant Plandrix::Invoke(int id, InvokeKind kind, std::span<Variant> args) {
  using dispatch_args::kMethod;
  // The lookup by name runs once, on the first call, and the id is reused for every canvas
  // afterwards. This relies on ids staying fixed once the table has been built.
  static const int dw_line = Table().Find("dwLine");
  // The kind is tested as well as the id, so a property-style access to dwLine still goes through
  // the generic dispatcher.
  if (id == dw_line && kind == kMethod) return CallDwLine(*this, args);
  return Dispatch<Plandrix>::Invoke(id, kind, args);
}

// Builds the whole table afresh and returns it by value: the rows written here come first, then
// each Append function adds its own group to the same vector.
std::vector<base::DispatchMember<Plandrix>> Plandrix::Members() {
  using namespace dispatch_args;
  using P = Plandrix;
  PlandrixMembers members = {
      CanvasGet("ClipToExtents", &P::ClipToExtents),
      LetBool("ClipToExtents", &P::ClipToExtents),
      CanvasGet("mScala", &P::mScala),
      {"mScala", kLet,
       [](P& c, Args a) {
         // This field is a double, which none of the Let helpers covers, so its setter is written
         // out.
         c.mScala = NewValue(a).ToDouble();
         return Variant();
       }},
      CanvasGet("OnDraw", &P::OnDraw),
      LetBool("OnDraw", &P::OnDraw),
      CanvasGet("tmpSx", &P::tmpSx),
      LetSingle("tmpSx", &P::tmpSx),
      CanvasGet("tmpSy", &P::tmpSy),
      LetSingle("tmpSy", &P::tmpSy),
      CanvasGet("tmpBx", &P::tmpBx),
      LetSingle("tmpBx", &P::tmpBx),
      CanvasGet("tmpBy", &P::tmpBy),
      LetSingle("tmpBy", &P::tmpBy),
      CanvasGet("ShowRulers", &P::ShowRulers),
      LetBool("ShowRulers", &P::ShowRulers),
      CanvasGet("Enabled", &P::Enabled),
      LetBool("Enabled", &P::Enabled),
      CanvasGet("TextBorderStyle", &P::TextBorderStyle),
      LetLong("TextBorderStyle", &P::TextBorderStyle),
      CanvasGet("TextBorderColor", &P::TextBorderColor),
      LetLong("TextBorderColor", &P::TextBorderColor),
      {"BindScrollBars", kMethod,
       [](P& c, Args a) {
         c.BindScrollBars(HostArg<platform::HostScrollBar>(a, 0),
                          HostArg<platform::HostScrollBar>(a, 1));
         return Variant();
       }},
      {"GetViewPort", kMethod,
       [](P& c, Args a) {
         // The bounds are outputs here, yet FourBounds still reads the incoming values as doubles
         // first. Capturing the canvas by reference is fine because the lambda runs before
         // FourBounds returns.
         return FourBounds<double>(a, [&c](double& x0, double& y0, double& x1, double& y1) {
           c.GetViewPort(x0, y0, x1, y1);
         });
       }},
      {"InvertOrigin", kLet,
       [](P& c, Args a) {
         c.InvertOrigin(NewValue(a).ToBool());
         return Variant();
       }},
      {"InvertOrigin", kGet, [](P& c, Args) { return Variant(c.InvertOrigin()); }},
      {"hDC", kGet, [](P& c, Args) { return Variant(static_cast<std::int32_t>(c.hDC())); }},
      {"DinamicPAN", kMethod,
       [](P& c, Args a) {
         c.DinamicPAN(S(a, 0), S(a, 1), S(a, 2), S(a, 3));
         return Variant();
       }},
      {"DinamicZoom", kMethod,
       [](P& c, Args a) {
         c.DinamicZoom(S(a, 0), S(a, 1));
         return Variant();
       }},
      {"Resize", kMethod,
       [](P& c, Args a) {
         // The argument is optional, and leaving it out is the same as passing 0.
         c.Resize(base::HasArg(a, 0) ? L(a, 0) : 0);
         return Variant();
       }},
      {"ScrollHorizontal", kMethod, [](P& c, Args) { return Variant(c.ScrollHorizontal()); }},
      {"ScrollVertical", kMethod, [](P& c, Args) { return Variant(c.ScrollVertical()); }},
      {"SetScrollBars", kMethod,
       [](P& c, Args) {
         c.SetScrollBars();
         return Variant();
       }},
      {"ScaleHeight", kGet, [](P& c, Args) { return Variant(c.ScaleHeight()); }},
      {"ScaleWidth", kGet, [](P& c, Args) { return Variant(c.ScaleWidth()); }},
      {"ZoomScale", kMethod,
       [](P& c, Args a) {
         // Only the fourth argument may be omitted, in which case 1000.0 is passed; the first
         // three are read unconditionally.
         c.ZoomScale(D(a, 0), D(a, 1), D(a, 2), base::HasArg(a, 3) ? D(a, 3) : 1000.0);
         return Variant();
       }},
      {"ZoomWindow", kMethod,
       [](P& c, Args a) {
         c.ZoomWindow(D(a, 0), D(a, 1), D(a, 2), D(a, 3));
         return Variant();
       }},
      {"BackColor", kLet,
       [](P& c, Args a) {
         c.BackColor(NewValue(a).ToLong());
         return Variant();
       }},
      {"BackColor", kGet, [](P& c, Args) { return Variant(c.BackColor()); }},
      {"Cls", kMethod,
       [](P& c, Args) {
         c.Cls();
         return Variant();
       }},
      {"getZoomFactor", kMethod, [](P& c, Args) { return Variant(c.getZoomFactor()); }},
      {"Zoom", kMethod,
       [](P& c, Args a) {
         c.Zoom(L(a, 0));
         return Variant();
       }},
      {"Init", kMethod,
       [](P& c, Args a) {
         // The argument is first examined as a plain object so that an empty reference is caught
         // here and does not reach HostArg.
         const std::shared_ptr<base::Object> dest = RequiredArg(a, 0).ToObject();
         if (!dest) {
           c.Init(nullptr);  // raises the error of a missing object
           return Variant();
         }
         // Reads the same argument again, this time as the host surface that Init expects.
         c.Init(HostArg<platform::HostSurface>(a, 0));
         return Variant();
       }},
      {"Refresh", kMethod,
       [](P& c, Args) {
         c.Refresh();
         return Variant();
       }},
      {"SetBoxViewPort", kMethod,
       [](P& c, Args a) {
         // These bounds are single precision, unlike those of the other FourBounds rows. The
         // template argument has to match the lambda's reference parameters, because a float
         // reference cannot bind to a double.
         return FourBounds<float>(a, [&c](float& x0, float& y0, float& x1, float& y1) {
           c.SetBoxViewPort(x0, y0, x1, y1);
         });
       }},
      {"SetBoxWindow", kMethod,
       [](P& c, Args a) {
         // If the member reorders the bounds, the caller's variables are reordered too, so code
         // that reuses them after the call sees the new order.
         return FourBounds<double>(a, [&c](double& x0, double& y0, double& x1, double& y1) {
           c.SetBoxWindow(x0, y0, x1, y1);
         });
       }},
      {"SetView", kMethod,
       [](P& c, Args a) {
         return FourBounds<double>(a, [&c](double& x0, double& y0, double& x1, double& y1) {
           c.SetView(x0, y0, x1, y1);
         });
       }},
      {"GetCurrentView", kMethod,
       [](P& c, Args a) {
         return FourBounds<double>(a, [&c](double& x0, double& y0, double& x1, double& y1) {
           c.GetCurrentView(x0, y0, x1, y1);
         });
       }},
      {"GetExtents", kMethod,
       [](P& c, Args a) {
         return FourBounds<double>(a, [&c](double& x0, double& y0, double& x1, double& y1) {
           c.GetExtents(x0, y0, x1, y1);
         });
       }},
      {"SetViewPort", kMethod, [](P& c, Args) { return Variant(c.SetViewPort()); }},
      {"xPixToPt", kMethod, [](P& c, Args a) { return Variant(c.xPixToPt(S(a, 0))); }},
      {"xToPix", kMethod, [](P& c, Args a) { return Variant(c.xToPix(D(a, 0))); }},
      {"yPixToPt", kMethod, [](P& c, Args a) { return Variant(c.yPixToPt(S(a, 0))); }},
      {"yToPix", kMethod, [](P& c, Args a) { return Variant(c.yToPix(D(a, 0))); }},
  };
  // Each call adds its rows behind those already present, so the sequence of these calls fixes the
  // order of the table. A new group has to be added before the return to be reachable by name.
  AppendLineMembers(members);
  AppendCaptureMembers(members);
  AppendTextMembers(members);
  AppendImageMembers(members);
  AppendRulerMembers(members);
  AppendPrintMembers(members);
  AppendMetafileMembers(members);
  AppendDxfPoolMembers(members);
  return members;
}

}  // namespace mdv::drawing
