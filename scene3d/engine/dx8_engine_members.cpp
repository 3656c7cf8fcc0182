// The engine's late-bound member table, in interface order: the public variables, then
// the members. Every argument travels by reference: out-arguments are written back
// into the caller's Variants with the type the interface gives them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/host_objects.h"
#include "scene3d/engine/dx8_engine.h"
#include "scene3d/engine/land.h"
#include "scene3d/scene_objects.h"

namespace mdv::scene3d {

namespace {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;
using Args = std::span<Variant>;
using E = Dx8Engine;
using Member = base::DispatchMember<Dx8Engine>;

// Names repeat in the table below with different kinds, as Pause does with a get and a let, so an
// entry is told apart by name and kind together. The wrong constant here would turn an assignment
// into a read.
constexpr InvokeKind kMethod = InvokeKind::Method;
constexpr InvokeKind kGet = InvokeKind::PropertyGet;
constexpr InvokeKind kLet = InvokeKind::PropertyLet;
constexpr InvokeKind kSet = InvokeKind::PropertySet;

// These readers convert at the moment of the call. A call's arguments are evaluated before its
// body runs, so a conversion that throws stops the member before the engine has changed anything.
// The order among the arguments of one call is unspecified, so when two are bad, either may be the
// one reported.
float S(Args a, std::size_t i) { return RequiredArg(a, i).ToSingle(); }
double D(Args a, std::size_t i) { return RequiredArg(a, i).ToDouble(); }
std::int32_t L(Args a, std::size_t i) { return RequiredArg(a, i).ToLong(); }
std::int16_t I(Args a, std::size_t i) { return RequiredArg(a, i).ToInteger(); }
bool B(Args a, std::size_t i) { return RequiredArg(a, i).ToBool(); }
std::string Str(Args a, std::size_t i) { return RequiredArg(a, i).ToString(); }
// The value of a property assignment: the last argument.
Variant& NewValue(Args a) { return RequiredArg(a, a.empty() ? 0 : a.size() - 1); }
// The result of members that have no value to return: a default-made Variant. It differs from a
// null object reference, which Frame_GetObject returns on purpose.
Variant Nothing() { return Variant(); }

// Builds the read half of a public variable. The lambda captures the member pointer, not an
// engine, so one table entry serves whichever engine is passed in. The Variant's type follows the
// field's C++ type T; fields that must show another type have a handwritten getter instead.
template <class T>
Member Get(std::string_view name, T E::*field) {
  return {name, kGet, [field](E& e, Args) { return Variant(e.*field); }};
}
// Builds the write half. The converter fixes which type the caller's value is coerced to, and the
// cast then fits it to the field, so the two may differ: nlines is converted as an Integer
// whatever T is.
template <class T, class Convert>
Member Let(std::string_view name, T E::*field, Convert convert) {
  return {name, kLet, [field, convert](E& e, Args a) {
            // The conversion finishes before the assignment, so a value that cannot be converted
            // leaves the field as it was. With an empty argument list NewValue asks for index 0,
            // because size() - 1 would wrap round to a huge number.
            e.*field = static_cast<T>(convert(NewValue(a)));
            return Nothing();
          }};
}

// A member taking a frame name and a point: (name, x, y, z).
template <void (E::*F)(const std::string&, float, float, float)>
Member NamePoint(std::string_view name) {
  // F is a template argument, not a captured value, so a member is bound at compile time and must
  // have exactly this signature. A member that takes one more number, such as Frame_Rotate, needs
  // its own entry.
  return {name, kMethod, [](E& e, Args a) {
            (e.*F)(Str(a, 0), S(a, 1), S(a, 2), S(a, 3));
            return Nothing();
          }};
}

// A member taking a light index and three Singles.
template <void (E::*F)(std::int32_t, float, float, float)>
Member LightPoint(std::string_view name) {
  // Works as NamePoint does, but argument 0 is converted to a Long, so the light is chosen by
  // number and not by name.
  return {name, kMethod, [](E& e, Args a) {
            (e.*F)(L(a, 0), S(a, 1), S(a, 2), S(a, 3));
            return Nothing();
          }};
}

// Two out-arguments of frame and mesh names.
void PutNames(Args a, std::size_t i, const std::string& frame, const std::string& mesh) {
  // The result is dropped on purpose: asking for the later of the two slots makes sure both exist
  // before the unchecked a[i] and a[i + 1] are written. With i = 2 it asks for argument 3.
  RequiredArg(a, i + 1);
  a[i] = Variant(frame);
  a[i + 1] = Variant(mesh);
}

}  // namespace

// Each entry pairs a name and an invoke kind with a function that takes the engine and the
// argument span. The common pattern is to convert the arguments, call the typed member, copy any
// changed locals back into the span and return a Variant. Indexes into the span start at 0 and,
// for a property with parameters, the assigned value comes after them.
std::vector<Member> Dx8Engine::Members() {
  // These converters are handed to Let and choose the coercion for a public variable. They take
  // the Variant itself, unlike the readers above, because Let has already picked the argument out
  // of the list.
  const auto to_bool = [](const Variant& v) { return v.ToBool(); };
  const auto to_single = [](const Variant& v) { return v.ToSingle(); };
  const auto to_long = [](const Variant& v) { return v.ToLong(); };
  const auto to_integer = [](const Variant& v) { return v.ToInteger(); };
  const auto to_string = [](const Variant& v) { return v.ToString(); };
  return {
      // ---- public variables ---------------------------------------------------------------
      Get("init_once", &E::init_once),
      Let("init_once", &E::init_once, to_bool),
      Get("LockRootFrame", &E::LockRootFrame),
      Let("LockRootFrame", &E::LockRootFrame, to_bool),
      Get("MoveSingleFrame", &E::MoveSingleFrame),
      Let("MoveSingleFrame", &E::MoveSingleFrame, to_string),
      Get("RotationSpeed", &E::RotationSpeed),
      Let("RotationSpeed", &E::RotationSpeed, to_single),
      Get("ClipDepth", &E::ClipDepth),
      Let("ClipDepth", &E::ClipDepth, to_single),
      Get("MinPositionY", &E::MinPositionY),
      Let("MinPositionY", &E::MinPositionY, to_single),
      Get("LightsCount", &E::LightsCount),
      Let("LightsCount", &E::LightsCount, to_long),
      {"xMesh", kGet, [](E& e, Args) { return Variant(e.MeshBuilderObject()); }},
      {"xLand", kGet, [](E& e, Args) { return Variant(std::shared_ptr<base::Object>(e.xLand())); }},
      {"xLand", kSet,
       [](E& e, Args a) {
         // Held in a local so that the check below can tell a null reference from an object of the
         // wrong class; the cast gives null for both.
         const std::shared_ptr<base::Object> object = NewValue(a).ToObject();
         auto land = std::dynamic_pointer_cast<cLand>(object);
         // A null object passes this test and clears the engine's land. Only a real object of
         // another class is refused, and the throw comes before the engine's land is touched.
         if (object && !land) throw base::Error(base::kErrTypeMismatch, "Type mismatch: not a cLand");
         e.xLand(std::move(land));
         return Nothing();
       }},
      {"nlines", kGet, [](E& e, Args) { return Variant(static_cast<std::int16_t>(e.nlines)); }},
      Let("nlines", &E::nlines, to_integer),
      {"EditState", kGet, [](E& e, Args) { return Variant(static_cast<std::int16_t>(e.EditState)); }},
      Let("EditState", &E::EditState, to_integer),
      Get("InertiaSpeed", &E::InertiaSpeed),
      Let("InertiaSpeed", &E::InertiaSpeed, to_single),
      Get("LinearSpeed", &E::LinearSpeed),
      Let("LinearSpeed", &E::LinearSpeed, to_single),
      Get("InitMode", &E::InitMode),
      Let("InitMode", &E::InitMode, to_integer),
      Get("SkyEnabled", &E::SkyEnabled),
      Let("SkyEnabled", &E::SkyEnabled, to_bool),

      // ---- members --------------------------------------------------------------------------
      NamePoint<&E::Frame_SetPivot>("Frame_SetPivot"),
      {"Frame_UpdateKnots", kMethod,
       [](E& e, Args a) {
         // Str builds a temporary string that lives until the call ends, which is long enough for
         // a parameter taken by reference but not for an engine member that kept a pointer to it.
         e.Frame_UpdateKnots(Str(a, 0));
         return Nothing();
       }},
      {"Frame_KSetOrg", kMethod,
       [](E& e, Args a) {
         e.Frame_KSetOrg(Str(a, 0), L(a, 1));
         return Nothing();
       }},
      NamePoint<&E::Frame_KMove>("Frame_KMove"),
      {"Frame_KAction", kMethod,
       [](E& e, Args a) {
         // All seven arguments are required and are read by position: two strings, a Long, three
         // Singles and a Boolean. Swapping two Singles here would still compile.
         e.Frame_KAction(Str(a, 0), Str(a, 1), L(a, 2), S(a, 3), S(a, 4), S(a, 5), B(a, 6));
         return Nothing();
       }},
      NamePoint<&E::Frame_KRotate>("Frame_KRotate"),
      {"ResetAxes", kMethod,
       [](E& e, Args a) {
         // An in-out Integer: the caller's value goes in, the engine may change the local, and the
         // result is written back. The caller must therefore pass something that converts to an
         // Integer even if it only wants the answer.
         std::int16_t s = I(a, 0);
         e.ResetAxes(s);
         // The unchecked index is sound because I(a, 0) has already read the same slot.
         a[0] = Variant(s);
         return Nothing();
       }},
      {"BackGroundImage", kGet, [](E& e, Args) { return Variant(e.BackGroundImage()); }},
      {"Frame_BoundingBoxEnabled", kGet, [](E& e, Args a) { return Variant(e.Frame_BoundingBoxEnabled(Str(a, 0))); }},
      {"Frame_BoundingBoxEnabled", kLet,
       [](E& e, Args a) {
         // A property with a parameter: the name is argument 0 and the assigned value argument 1.
         // For a list of two, this is the same slot that NewValue would pick.
         e.Frame_BoundingBoxEnabled(Str(a, 0), B(a, 1));
         return Nothing();
       }},
      {"ClearSelections", kMethod,
       [](E& e, Args) {
         e.ClearSelections();
         return Nothing();
       }},
      {"Frame_Remove", kMethod,
       [](E& e, Args a) {
         e.Frame_Remove(Str(a, 0));
         return Nothing();
       }},
      {"GetAxeFromXY", kMethod,
       [](E& e, Args a) {
         // The incoming names are passed to the engine too, so a name that it leaves alone goes
         // back to the caller as a String with the same text. Locals are needed because the engine
         // takes std::string references, not Variants.
         std::string frame = Str(a, 2), mesh = Str(a, 3);
         e.GetAxeFromXY(S(a, 0), S(a, 1), frame, mesh);
         // Written only after the engine call returns. If the call throws, the caller's two
         // variables keep their old values.
         PutNames(a, 2, frame, mesh);
         return Nothing();
       }},
      {"Frame_TransformCoord", kMethod,
       [](E& e, Args a) {
         // The point is both input and output. Whatever numeric type the caller supplied, for
         // instance an Integer 3, it comes back as a Single.
         float x = S(a, 1), y = S(a, 2), z = S(a, 3);
         e.Frame_TransformCoord(Str(a, 0), x, y, z);
         a[1] = Variant(x), a[2] = Variant(y), a[3] = Variant(z);
         return Nothing();
       }},
      {"InvertRGB", kMethod, [](E&, Args a) { return Variant(E::InvertRGB(L(a, 0))); }},
      {"Mesh_Count", kGet, [](E& e, Args) { return Variant(e.Mesh_Count()); }},
      {"Mesh_ExposeData", kMethod,
       [](E& e, Args a) {
         // The only result passed back is the empty Variant, so a caller learns of a failure
         // through an exception alone.
         e.Mesh_ExposeData(Str(a, 0));
         return Nothing();
       }},
      {"Mesh_GetNumFaces", kMethod, [](E& e, Args a) { return Variant(e.Mesh_GetNumFaces(Str(a, 0))); }},
      {"Mesh_GetIndexCount", kMethod, [](E& e, Args a) { return Variant(e.Mesh_GetIndexCount(Str(a, 0))); }},
      {"Mesh_GetFaceT", kMethod,
       [](E& e, Args a) {
         // The three index slots are converted before the call although they receive results, so
         // each must already hold something convertible to a Long. Arguments 0 and 1, the mesh
         // name and the face number, are not written back.
         std::int32_t i = L(a, 2), j = L(a, 3), k = L(a, 4);
         e.Mesh_GetFaceT(Str(a, 0), L(a, 1), i, j, k);
         a[2] = Variant(i), a[3] = Variant(j), a[4] = Variant(k);
         return Nothing();
       }},
      {"Mesh_GetParentFrame", kMethod, [](E& e, Args a) { return Variant(e.Mesh_GetParentFrame(Str(a, 0))); }},
      {"Mesh_GetVertexCount", kMethod, [](E& e, Args a) { return Variant(e.Mesh_GetVertexCount(Str(a, 0))); }},
      {"Mesh_GetVertex", kMethod,
       [](E& e, Args a) {
         // Follows the same in-out pattern as Mesh_GetFaceT, but with Singles in slots 2 to 4.
         float x = S(a, 2), y = S(a, 3), z = S(a, 4);
         e.Mesh_GetVertex(Str(a, 0), L(a, 1), x, y, z);
         a[2] = Variant(x), a[3] = Variant(y), a[4] = Variant(z);
         return Nothing();
       }},
      {"Mesh_SelectFace", kMethod,
       [](E& e, Args a) {
         e.Mesh_SelectFace(Str(a, 0), L(a, 1));
         return Nothing();
       }},
      {"PickSelectFace", kMethod,
       [](E& e, Args a) {
         std::string frame = Str(a, 2), mesh = Str(a, 3);
         // The face number is kept in a local so that the names can be written back before
         // returning. Building the return value first and leaving at once would lose both
         // out-arguments.
         const std::int32_t face = e.PickSelectFace(S(a, 0), S(a, 1), frame, mesh);
         PutNames(a, 2, frame, mesh);
         return Variant(face);
       }},
      {"SaveScene", kMethod,
       [](E& e, Args a) {
         // The second argument may be left out and then counts as False. HasArg must come first: B
         // goes through RequiredArg, and the short circuit keeps it from being asked for an
         // argument that is not there.
         e.SaveScene(Str(a, 0), base::HasArg(a, 1) && B(a, 1));
         return Nothing();
       }},
      {"OpenScene", kMethod,
       [](E& e, Args a) {
         e.OpenScene(Str(a, 0));
         return Nothing();
       }},
      {"Frame_GetRoot", kMethod, [](E& e, Args a) { return Variant(e.Frame_GetRoot(Str(a, 0))); }},
      {"SetCamera", kMethod,
       [](E& e, Args a) {
         // Nine Singles in fixed order, all required. They are forwarded without any range check,
         // so limits on them are up to SetCamera.
         e.SetCamera(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6), S(a, 7), S(a, 8));
         return Nothing();
       }},
      {"ShowObjectTree", kMethod,
       [](E& e, Args a) {
         // The local reference keeps the control alive for the whole call, since the engine
         // receives only a plain C++ reference.
         const std::shared_ptr<base::Object> control = RequiredArg(a, 0).ToObject();
         // Needed before the dereference below: a Variant can hold an object reference that is
         // null, and binding a C++ reference to it would be undefined.
         if (!control) throw base::Error(base::kErrObjectNotSet);
         e.ShowObjectTree(*control);
         return Nothing();
       }},
      {"GetObjectByKey", kMethod,
       [](E& e, Args a) {
         // Kind is in-out: the caller's value is handed to the lookup and may be replaced by it.
         // The name found is the return value, so one call yields both.
         std::int32_t kind = L(a, 1);
         const std::string name = e.GetObjectByKey(Str(a, 0), kind);
         a[1] = Variant(kind);
         return Variant(name);
       }},
      {"BackGroundImage", kLet,
       [](E& e, Args a) {
         // The getter of this property stands much earlier in the table. Entries follow the
         // interface order and are not grouped by name, so a change to one half must be matched by
         // looking up the other.
         e.BackGroundImage(NewValue(a).ToString());
         return Nothing();
       }},
      {"Get3DPointFromXY", kMethod,
       [](E& e, Args a) {
         // Six Singles start at argument 2, after the two screen coordinates: p[0] comes from a[2]
         // and p[5] from a[7]. Both loops must use the same offset, or results would land in the
         // wrong variables.
         float p[6];
         for (std::size_t i = 0; i < 6; ++i) p[i] = S(a, i + 2);
         e.Get3DPointFromXY(S(a, 0), S(a, 1), p[0], p[1], p[2], p[3], p[4], p[5]);
         for (std::size_t i = 0; i < 6; ++i) a[i + 2] = Variant(p[i]);
         return Nothing();
       }},
      {"GetObjectsFromXY", kMethod,
       [](E& e, Args a) {
         std::string frame = Str(a, 2), mesh = Str(a, 3);
         e.GetObjectsFromXY(S(a, 0), S(a, 1), frame, mesh);
         PutNames(a, 2, frame, mesh);
         return Nothing();
       }},
      {"Globalillumination", kLet,
       [](E& e, Args a) {
         // There is only a let entry for this name in the table, so a program can assign the
         // property but not read it back. The same holds for CullMode, MediaPath, BackColor and
         // RenderMode.
         e.Globalillumination(NewValue(a).ToInteger());
         return Nothing();
       }},
      LightPoint<&E::Light_Attenuation>("Light_Attenuation"),
      {"Light_Add", kMethod, [](E& e, Args a) { return Variant(e.Light_Add(L(a, 0))); }},
      {"CullMode", kLet,
       [](E& e, Args a) {
         e.CullMode(NewValue(a).ToLong());
         return Nothing();
       }},
      {"Deactivate", kMethod,
       [](E& e, Args) {
         e.Deactivate();
         return Nothing();
       }},
      {"Frame_Count", kGet, [](E& e, Args) { return Variant(e.Frame_Count()); }},
      {"Frame_GetObject", kMethod,
       [](E& e, Args a) {
         // The frame is addressed by an Integer number here, as in Frame_Name, while the other
         // frame members take its name.
         CD3DFramePtr frame = e.Frame_GetObject(I(a, 0));
         // A missing frame becomes an object Variant holding null, not an empty Variant, so
         // callers can test the result as an object reference.
         if (!frame) return Variant(std::shared_ptr<base::Object>());
         // A new wrapper is made on each call. Two calls for one frame give two distinct
         // FrameObject instances, so comparing the wrappers' identity does not compare the frames.
         return Variant(std::make_shared<FrameObject>(std::move(frame)));
       }},
      {"Frame_Visible", kLet,
       [](E& e, Args a) {
         e.Frame_Visible(Str(a, 0), B(a, 1));
         return Nothing();
       }},
      {"Frame_Visible", kGet, [](E& e, Args a) { return Variant(e.Frame_Visible(Str(a, 0))); }},
      {"Frame_Name", kLet,
       [](E& e, Args a) {
         // Argument 0 is the frame's number and argument 1 the new name, so this half of the
         // property must convert two different types.
         e.Frame_Name(I(a, 0), Str(a, 1));
         return Nothing();
       }},
      {"Add3DLine", kMethod,
       [](E& e, Args a) {
         e.Add3DLine(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5), L(a, 6));
         return Nothing();
       }},
      {"ClearScene", kMethod,
       [](E& e, Args) {
         e.ClearScene();
         return Nothing();
       }},
      {"Frame_Select", kLet,
       [](E& e, Args a) {
         e.Frame_Select(Str(a, 0), B(a, 1));
         return Nothing();
       }},
      {"Frame_Select", kGet, [](E& e, Args a) { return Variant(e.Frame_Select(Str(a, 0))); }},
      {"GenerateHandle", kMethod, [](E& e, Args) { return Variant(e.GenerateHandle()); }},
      {"Frame_Name", kGet, [](E& e, Args a) { return Variant(e.Frame_Name(I(a, 0))); }},
      {"GetCameraPosition", kMethod,
       [](E& e, Args) {
         const D3DVECTOR eye = e.GetCameraPosition();
         // The array has bounds 0 to 2 and Single elements, so x, y and z sit at 0, 1 and 2. The
         // elements set below are Singles to match.
         base::VariantArray v = base::VariantArray::Vector(base::VarKind::Single, 0, 2);
         v.Set(0, Variant(eye.x));
         v.Set(1, Variant(eye.y));
         v.Set(2, Variant(eye.z));
         return Variant(std::move(v));
       }},
      {"GetCameraView", kMethod,
       [](E& e, Args a) {
         // Checks the last slot first, so a short argument list fails before the engine is asked
         // and before any slot is written.
         RequiredArg(a, 2);
         // Pure out-arguments: the locals start at zero and the caller's old values are never
         // converted, so even a Variant holding text is accepted. The other point members read
         // their slots first.
         float x = 0, y = 0, z = 0;
         e.GetCameraView(x, y, z);
         a[0] = Variant(x), a[1] = Variant(y), a[2] = Variant(z);
         return Nothing();
       }},
      {"GetFrameID", kMethod, [](E& e, Args a) { return Variant(e.GetFrameID(Str(a, 0))); }},
      {"GetMeshID", kMethod, [](E& e, Args a) { return Variant(e.GetMeshID(Str(a, 0))); }},
      {"Light_Color", kMethod,
       [](E& e, Args a) {
         e.Light_Color(L(a, 0), L(a, 1), L(a, 2), L(a, 3));
         return Nothing();
       }},
      LightPoint<&E::Light_Direction>("Light_Direction"),
      LightPoint<&E::Light_Position>("Light_Position"),
      {"Light_Range", kMethod,
       [](E& e, Args a) {
         e.Light_Range(L(a, 0), S(a, 1));
         return Nothing();
       }},
      LightPoint<&E::Light_SetSPOT>("Light_SetSPOT"),
      {"Light_Update", kMethod,
       [](E& e, Args a) {
         e.Light_Update(L(a, 0), B(a, 1));
         return Nothing();
       }},
      {"LoadLand", kMethod,
       [](E& e, Args a) {
         e.LoadLand(Str(a, 0));
         return Nothing();
       }},
      {"LoadXFile", kMethod,
       [](E& e, Args a) {
         // A missing third argument becomes an empty string; the engine always receives three
         // strings and cannot tell omitted from empty.
         e.LoadXFile(Str(a, 0), Str(a, 1), base::HasArg(a, 2) ? Str(a, 2) : std::string());
         return Nothing();
       }},
      {"MediaPath", kLet,
       [](E& e, Args a) {
         e.MediaPath(NewValue(a).ToString());
         return Nothing();
       }},
      {"Mesh_AddTexture", kMethod,
       [](E& e, Args a) {
         e.Mesh_AddTexture(Str(a, 0), L(a, 1), Str(a, 2), base::HasArg(a, 3) ? I(a, 3) : std::int16_t{1});
         return Nothing();
       }},
      {"Mesh_SetColor", kMethod,
       [](E& e, Args a) {
         e.Mesh_SetColor(Str(a, 0), I(a, 1), I(a, 2));
         return Nothing();
       }},
      {"MouseHandle", kMethod,
       [](E& e, Args a) {
         e.MouseHandle(I(a, 0), I(a, 1), I(a, 2), S(a, 3), S(a, 4));
         return Nothing();
       }},
      {"MousePan", kMethod,
       [](E& e, Args a) {
         e.MousePan(S(a, 0), S(a, 1));
         return Nothing();
       }},
      {"newFrame", kMethod, [](E& e, Args a) { return Variant(e.newFrame(Str(a, 0))); }},
      {"NewChildFrame", kMethod, [](E& e, Args a) { return Variant(e.NewChildFrame(Str(a, 0), Str(a, 1))); }},
      {"AddShapeSphere", kMethod,
       [](E& e, Args a) {
         // The order is two names, one Single and two Longs. AddShapeCylinder has one more Single,
         // which moves its Longs to arguments 4 and 5.
         e.AddShapeSphere(Str(a, 0), Str(a, 1), S(a, 2), L(a, 3), L(a, 4));
         return Nothing();
       }},
      {"AddShapeCylinder", kMethod,
       [](E& e, Args a) {
         e.AddShapeCylinder(Str(a, 0), Str(a, 1), S(a, 2), S(a, 3), L(a, 4), L(a, 5));
         return Nothing();
       }},
      {"AddPolygon", kMethod,
       [](E& e, Args a) {
         e.AddPolygon(Str(a, 0), Str(a, 1), L(a, 2), L(a, 3));
         return Nothing();
       }},
      {"BackColor", kLet,
       [](E& e, Args a) {
         e.BackColor(NewValue(a).ToLong());
         return Nothing();
       }},
      {"NewMesh", kMethod, [](E& e, Args) { return Variant(e.NewMesh()); }},
      {"Frame_Scale", kMethod,
       [](E& e, Args a) {
         e.Frame_Scale(Str(a, 0), S(a, 1));
         return Nothing();
       }},
      {"Mesh_SetMaterialOverride", kMethod,
       [](E& e, Args a) {
         e.Mesh_SetMaterialOverride(Str(a, 0), L(a, 1), L(a, 2), L(a, 3), S(a, 4));
         return Nothing();
       }},
      {"Mesh_AddMaterial", kMethod,
       [](E& e, Args a) {
         // The number goes in and comes back, so it needs a local: the engine takes it by
         // reference and may replace it, and the Variant cannot be bound to that parameter.
         std::int32_t mat = L(a, 1);
         // Arguments 0 to 4 are required; the last three default separately to 1, -1 and 0. With
         // six arguments given, for example, only the last two defaults are used.
         e.Mesh_AddMaterial(Str(a, 0), mat, L(a, 2), L(a, 3), L(a, 4), base::HasArg(a, 5) ? S(a, 5) : 1.0f,
                            base::HasArg(a, 6) ? S(a, 6) : -1.0f, base::HasArg(a, 7) ? L(a, 7) : 0);
         a[1] = Variant(mat);
         return Nothing();
       }},
      {"Frame_Translate", kMethod,
       [](E& e, Args a) {
         e.Frame_Translate(Str(a, 0), S(a, 1), S(a, 2), S(a, 3));
         return Nothing();
       }},
      {"Frame_Rotate", kMethod,
       [](E& e, Args a) {
         e.Frame_Rotate(Str(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4));
         return Nothing();
       }},
      NamePoint<&E::Mesh_Translate>("Mesh_Translate"),
      {"Pause", kGet, [](E& e, Args) { return Variant(e.Pause()); }},
      {"Pause", kLet,
       [](E& e, Args a) {
         e.Pause(NewValue(a).ToBool());
         return Nothing();
       }},
      {"PickSelect", kMethod,
       [](E& e, Args a) {
         e.PickSelect(S(a, 0), S(a, 1));
         return Nothing();
       }},
      {"RenderMode", kLet,
       [](E& e, Args a) {
         e.RenderMode(NewValue(a).ToInteger());
         return Nothing();
       }},
      {"AddBox", kMethod,
       [](E& e, Args a) {
         // The three sizes are read as Doubles, unlike the Singles used by the other shapes, so
         // they reach AddBox without being rounded to Single.
         e.AddBox(Str(a, 0), Str(a, 1), D(a, 2), D(a, 3), D(a, 4));
         return Nothing();
       }},
      {"AddUserMesh", kMethod,
       [](E& e, Args a) {
         // The third argument stays a Variant until MeshFromVariant turns it into a mesh, and
         // RequiredArg makes sure that it is there first. The optional fourth argument counts as 0
         // when omitted.
         return Variant(e.AddUserMesh(Str(a, 0), Str(a, 1), MeshFromVariant(RequiredArg(a, 2)),
                                      base::HasArg(a, 3) ? L(a, 3) : 0));
       }},
      {"DeviceMode", kGet, [](E& e, Args) { return Variant(e.DeviceMode()); }},
      {"AddSkyMap", kMethod,
       [](E& e, Args a) {
         e.AddSkyMap(Str(a, 0), Str(a, 1));
         return Nothing();
       }},
      {"SetupVertexFog", kMethod,
       [](E& e, Args a) {
         // Only the last argument is optional. The 0.0f passed in its place cannot be told apart
         // from an explicit zero.
         e.SetupVertexFog(L(a, 0), L(a, 1), B(a, 2), base::HasArg(a, 3) ? S(a, 3) : 0.0f);
         return Nothing();
       }},
      {"SetCameraView", kMethod,
       [](E& e, Args a) {
         e.SetCameraView(S(a, 0), S(a, 1), S(a, 2));
         return Nothing();
       }},
      {"DrawScene", kMethod,
       [](E& e, Args) {
         e.DrawScene();
         return Nothing();
       }},
      {"UpdateNormals", kMethod,
       [](E& e, Args a) {
         e.UpdateNormals(base::HasArg(a, 0) ? I(a, 0) : std::int16_t{0});
         return Nothing();
       }},
      {"Frame_GetBoundingBox", kMethod,
       [](E& e, Args a) {
         // Same scheme as Get3DPointFromXY, but the box starts at argument 1, after the frame
         // name: b[0] pairs with a[1] and b[5] with a[6]. The six values must be convertible on
         // entry although they are replaced.
         float b[6];
         for (std::size_t i = 0; i < 6; ++i) b[i] = S(a, i + 1);
         e.Frame_GetBoundingBox(Str(a, 0), b[0], b[1], b[2], b[3], b[4], b[5]);
         for (std::size_t i = 0; i < 6; ++i) a[i + 1] = Variant(b[i]);
         return Nothing();
       }},
      {"Version", kMethod, [](E& e, Args) { return Variant(e.Version()); }},
      {"InitDevice", kMethod,
       [](E& e, Args a) {
         // Anything but an object is no canvas (13); the engine keeps the host it binds.
         const Variant& window = RequiredArg(a, 0);
         // A value that is not an object becomes a null pointer and still goes to InitDevice,
         // which reports the outcome as a result code. Without the IsObject test, ToObject would
         // be asked to convert a number or text.
         std::shared_ptr<base::Object> host = window.IsObject() ? window.ToObject() : nullptr;
         // InitDevice gets a bare pointer and no share of ownership; the local host keeps the
         // object alive during the call.
         const csInit result = e.InitDevice(host.get(), L(a, 1));
         // The reference is moved into the engine only after the call, by comparing host_ with the
         // HostSurface side of the object. The dynamic_cast is needed because that base can lie at
         // another address than base::Object. Without the stored reference, host_ could dangle
         // once the caller let its object go.
         if (host && e.host_ == dynamic_cast<platform::HostSurface*>(host.get())) e.host_ref_ = std::move(host);
         return Variant(static_cast<std::int32_t>(result));
       }},
      {"Window_KeyDown", kMethod,
       [](E& e, Args a) {
         e.Window_KeyDown(I(a, 0));
         return Nothing();
       }},
      {"Window_KeyUp", kMethod,
       [](E& e, Args a) {
         e.Window_KeyUp(I(a, 0));
         return Nothing();
       }},
      {"Window_MouseDown", kMethod,
       [](E& e, Args a) {
         e.Window_MouseDown(I(a, 0), I(a, 1), S(a, 2), S(a, 3));
         return Nothing();
       }},
      {"Window_MouseMove", kMethod,
       [](E& e, Args a) {
         // The first two arguments are strings, so the button and coordinate slots lie two places
         // further on than in Window_MouseDown and Window_MouseUp.
         e.Window_MouseMove(Str(a, 0), Str(a, 1), I(a, 2), I(a, 3), S(a, 4), S(a, 5));
         return Nothing();
       }},
      {"Window_MouseUp", kMethod,
       [](E& e, Args a) {
         e.Window_MouseUp(I(a, 0), I(a, 1), S(a, 2), S(a, 3));
         return Nothing();
       }},
      {"Window_Resize", kMethod,
       [](E& e, Args) {
         e.Window_Resize();
         return Nothing();
       }},
  };
}

}  // namespace mdv::scene3d
