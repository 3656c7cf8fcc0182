// The viewer's late-bound member table, in interface order: what the terrain library
// and any other caller holding the viewer as an Object reach by name (matched without
// regard to case). Out-arguments are written back into the caller's Variants.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

using base::RequiredArg;
using base::Variant;
using V = Daviv3I;
using Member = base::DispatchMember<Daviv3I>;

// NewPoly's optional texture: left out, Empty or Nothing give none; an object that is
// not a picture is a type mismatch.
std::shared_ptr<TexturePicture> TextureArg(dispatch_args::Args a, std::size_t i) {
  // HasArg comes first because a[i] may only be indexed when the caller passed that many
  // arguments, and an Empty argument is settled here before ToObject is asked for an object.
  if (!base::HasArg(a, i) || a[i].IsEmpty()) return nullptr;
  const std::shared_ptr<base::Object> object = a[i].ToObject();
  if (!object) return nullptr;
  // TexturePicture does not derive from base::Object, so this is a cross-cast: it succeeds only
  // for an object whose class also derives publicly from TexturePicture. The result shares
  // ownership with the caller's object.
  auto picture = std::dynamic_pointer_cast<TexturePicture>(object);
  if (!picture) throw base::Error(base::kErrTypeMismatch);
  return picture;
}

// Builds the read entry for a public variable. The lambda holds a pointer to member, not a viewer,
// so one entry serves whichever viewer it is called with and reads the value current at that
// moment.
template <class Field>
Member ViewGet(std::string_view name, Field V::*field) {
  using namespace dispatch_args;
  return {name, kGet, [field](V& v, Args) { return Variant(v.*field); }};
}

// Builds the write entry that pairs with ViewGet. It assigns the field and nothing else: no range
// check and no update of other viewer state takes place here.
template <class Field, class Convert>
Member ViewLet(std::string_view name, Field V::*field, Convert convert) {
  using namespace dispatch_args;
  return {name, kLet, [field, convert](V& v, Args a) {
            // The conversion finishes before the assignment, so a value that raises an error in
            // convert leaves the field as it was.
            v.*field = convert(NewValue(a));
            return Variant();
          }};
}

// The value returned by members that have no result, since table entries have to return a Variant
// either way.
Variant Nothing() { return Variant(); }

}  // namespace

// A public variable takes two entries under one name, told apart by kGet and kLet. BackColor,
// RotAngleX and RotAngleY have a kLet entry only, so this table gives no way to read them back.
// Argument positions in the entries count from 0, unlike the object, vertex and polygon numbers
// they carry, which count from 1.
std::vector<Member> Daviv3I::Members() {
  using namespace dispatch_args;
  // ViewLet copies the converter into its entry, so these locals may go out of scope once the
  // table is returned. Each one has to suit the type of the field it is paired with.
  const auto to_long = [](const Variant& x) { return x.ToLong(); };
  const auto to_bool = [](const Variant& x) { return x.ToBool(); };
  const auto to_double = [](const Variant& x) { return x.ToDouble(); };
  const auto to_string = [](const Variant& x) { return x.ToString(); };
  return {
      ViewGet("Count", &V::Count),
      ViewLet("Count", &V::Count, to_long),
      ViewGet("RenderMode", &V::RenderMode),
      ViewLet("RenderMode", &V::RenderMode, to_long),
      ViewGet("CullMode", &V::CullMode),
      ViewLet("CullMode", &V::CullMode, to_bool),
      ViewGet("BufferState", &V::BufferState),
      ViewLet("BufferState", &V::BufferState, to_string),
      ViewGet("LockXRot", &V::LockXRot),
      ViewLet("LockXRot", &V::LockXRot, to_bool),
      ViewGet("LockYRot", &V::LockYRot),
      ViewLet("LockYRot", &V::LockYRot, to_bool),
      ViewGet("rcolormin", &V::rcolormin),
      ViewLet("rcolormin", &V::rcolormin, to_double),
      ViewGet("rcolormax", &V::rcolormax),
      ViewLet("rcolormax", &V::rcolormax, to_double),
      ViewGet("Delta", &V::Delta),
      ViewLet("Delta", &V::Delta, to_double),
      {"FindObjectAt", kMethod, [](V& v, Args a) { return Variant(v.FindObjectAt(S(a, 0), S(a, 1))); }},
      {"Add3DText", kMethod,
       [](V& v, Args a) {
         // All arguments are converted before the viewer is entered, so a bad one raises its error
         // with the scene untouched. C++ leaves the order of these conversions open, so with two
         // bad arguments either error may come first.
         v.Add3DText(L(a, 0), D(a, 1), D(a, 2), D(a, 3), Str(a, 4), Str(a, 5), D(a, 6), L(a, 7));
         return Nothing();
       }},
      {"HiddenPoly", kMethod, [](V& v, Args a) { return Variant(v.HiddenPoly(L(a, 0), L(a, 1))); }},
      {"SaveToDisk", kMethod,
       [](V& v, Args a) {
         v.SaveToDisk(Str(a, 0), L(a, 1), L(a, 2));
         return Nothing();
       }},
      {"Set3DText", kMethod,
       [](V& v, Args a) {
         v.Set3DText(L(a, 0), L(a, 1), Str(a, 2), Str(a, 3), D(a, 4), L(a, 5));
         return Nothing();
       }},
      {"ClearScene", kMethod,
       [](V& v, Args) {
         v.ClearScene();
         return Nothing();
       }},
      {"GetVertexCount", kMethod, [](V& v, Args a) { return Variant(v.GetVertexCount(L(a, 0))); }},
      {"AddPolyVert", kMethod,
       [](V& v, Args a) {
         // The two coordinates are optional independently, with the same default of 0 as the typed
         // call: passing only the fourth argument, 0.5, gives the pair (0.5, 0).
         const float u = base::HasArg(a, 3) ? a[3].ToSingle() : 0.0f;
         const float w = base::HasArg(a, 4) ? a[4].ToSingle() : 0.0f;
         v.AddPolyVert(L(a, 0), L(a, 1), L(a, 2), u, w);
         return Nothing();
       }},
      {"AddVertex", kMethod,
       [](V& v, Args a) {
         v.AddVertex(L(a, 0), D(a, 1), D(a, 2), D(a, 3));
         return Nothing();
       }},
      {"BackColor", kLet,
       [](V& v, Args a) {
         // In a kLet entry the assigned value is fetched through NewValue instead of by a fixed
         // position.
         v.BackColor(NewValue(a).ToLong());
         return Nothing();
       }},
      {"DrawScene", kMethod,
       [](V& v, Args) {
         v.DrawScene();
         return Nothing();
       }},
      {"NewPoly", kMethod,
       [](V& v, Args a) { return Variant(v.NewPoly(L(a, 0), L(a, 1), TextureArg(a, 2))); }},
      {"Print3D", kMethod,
       [](V& v, Args) {
         v.Print3D();
         return Nothing();
       }},
      {"PrintPreview", kMethod,
       [](V& v, Args a) {
         // A language left out becomes an empty string, matching the default of the typed member.
         v.PrintPreview(HostArg<platform::HostSurface>(a, 0), base::HasArg(a, 1) ? a[1].ToString() : std::string());
         return Nothing();
       }},
      {"RotAngleX", kLet,
       [](V& v, Args a) {
         // Passed on as a Single so that the rounding stays with RotAngleX: 158.5 arrives whole
         // and becomes 158, half to even.
         v.RotAngleX(NewValue(a).ToSingle());
         return Nothing();
       }},
      {"RotAngleY", kLet,
       [](V& v, Args a) {
         v.RotAngleY(NewValue(a).ToSingle());
         return Nothing();
       }},
      {"TrackBall_Init", kMethod,
       [](V& v, Args a) {
         v.TrackBall_Init(S(a, 0), S(a, 1), L(a, 2));
         return Nothing();
       }},
      {"TrackBall_Run", kMethod,
       [](V& v, Args a) {
         v.TrackBall_Run(S(a, 0), S(a, 1));
         return Nothing();
       }},
      {"SetView", kMethod,
       [](V& v, Args a) {
         v.SetView(L(a, 0));
         return Nothing();
       }},
      {"NewObject", kMethod, [](V& v, Args) { return Variant(v.NewObject()); }},
      {"NormalizeScene", kMethod,
       [](V& v, Args) {
         v.NormalizeScene();
         return Nothing();
       }},
      {"AddTriangle", kMethod,
       [](V& v, Args a) {
         // Positions 1..3, 4..6 and 7..9 are the three corners, and 10 is the colour.
         v.AddTriangle(L(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7),
                       D(a, 8), D(a, 9), L(a, 10));
         return Nothing();
       }},
      {"Add3DLine", kMethod,
       [](V& v, Args a) {
         v.Add3DLine(L(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), L(a, 7));
         return Nothing();
       }},
      {"Add3Dpoint", kMethod,
       [](V& v, Args a) {
         v.Add3Dpoint(L(a, 0), D(a, 1), D(a, 2), D(a, 3), L(a, 4));
         return Nothing();
       }},
      {"GetSceneDimension", kMethod,
       [](V& v, Args a) {
         // Position 2 is the last output. Checking it ahead of the work means a call rejected here
         // has none of its Variants changed.
         RequiredArg(a, 2);
         // The viewer writes doubles by reference while the caller holds Variants, so the results
         // pass through locals and are copied back only after the call succeeds.
         double x = 0, y = 0, z = 0;
         v.GetSceneDimension(x, y, z);
         a[0] = Variant(x);
         a[1] = Variant(y);
         a[2] = Variant(z);
         return Nothing();
       }},
      {"GetSceneExtents", kMethod,
       [](V& v, Args a) {
         RequiredArg(a, 5);
         // Filled as the three minimums and then the three maximums, so b[3] is the largest X and
         // goes back in a[3].
         double b[6] = {};
         v.GetSceneExtents(b[0], b[1], b[2], b[3], b[4], b[5]);
         for (std::size_t k = 0; k < 6; ++k) a[k] = Variant(b[k]);
         return Nothing();
       }},
      {"AutoCenter", kMethod,
       [](V& v, Args) {
         v.AutoCenter();
         return Nothing();
       }},
      {"SetCamera", kMethod,
       [](V& v, Args a) {
         v.SetCamera(D(a, 0), D(a, 1), D(a, 2));
         return Nothing();
       }},
      {"DrawPoly", kMethod,
       [](V& v, Args a) {
         v.DrawPoly(L(a, 0), L(a, 1));
         return Nothing();
       }},
      {"DrawFilledPoly", kMethod,
       [](V& v, Args a) {
         v.DrawFilledPoly(L(a, 0), L(a, 1), L(a, 2));
         return Nothing();
       }},
      {"SetLight", kMethod,
       [](V& v, Args a) {
         v.SetLight(D(a, 0), D(a, 1), D(a, 2));
         return Nothing();
       }},
      {"Init", kMethod,
       [](V& v, Args a) {
         v.Init(HostArg<platform::HostSurface>(a, 0));
         return Nothing();
       }},
      {"Resize", kMethod,
       [](V& v, Args) {
         v.Resize();
         return Nothing();
       }},
      {"TriangleNormal", kMethod,
       [](V& v, Args a) {
         // Nine coordinates and three outputs make twelve arguments, hence last position 11.
         RequiredArg(a, 11);
         double n[3] = {};
         v.TriangleNormal(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6),
                          D(a, 7), D(a, 8), n[0], n[1], n[2]);
         // The inputs in a[0..8] are left alone. For (0,0,0), (1,0,0), (0,1,0) the cross product
         // (-1,0,0) x (0,-1,0) puts 0, 0, 1 into a[9], a[10] and a[11].
         for (std::size_t k = 0; k < 3; ++k) a[9 + k] = Variant(n[k]);
         return Nothing();
       }},
  };
}

}  // namespace mdv::drawing
