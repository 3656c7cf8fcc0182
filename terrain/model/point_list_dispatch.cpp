// The members of PointList that callers reach by name: every member of the class's
// interface.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/dispatch_args_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;

// Builds the table through which callers reach a PointList by member name. Each entry pairs a name
// and an invoke kind with a captureless lambda that takes the list and a span of Variant
// arguments, unpacks them, calls the list and wraps the result. A name may appear several times,
// once per invoke kind, as Tag does for get, let and set. Members without a result answer with an
// empty Variant. Outputs travel back by overwriting entries of the caller's span, so those lambdas
// read their inputs into locals first, call the member, and write back last.
std::vector<base::DispatchMember<PointList>> PointList::Members() {
  using namespace dispatch;
  using Args = std::span<Variant>;
  // A property can be assigned by name only if it has its own let or set entry: Count has just a
  // get and so is read-only here. The let entry for LastErrorCode stands further down, apart from
  // its get.
  return {
      {"Model", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(static_cast<std::int32_t>(p.Model)); }},
      {"Model", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
         // The number is stored as given. Draw chooses its canvas call from Model and draws
         // nothing for a value it has no case for.
         p.Model = static_cast<cEnumModel>(RequiredArg(a, 0).ToLong());
         return Variant();
       }},
      {"Elevation", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(p.Elevation); }},
      {"Elevation", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
         p.Elevation = RequiredArg(a, 0).ToDouble();
         return Variant();
       }},
      {"Count", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(p.Count()); }},
      {"LastErrorCode", InvokeKind::PropertyGet,
       [](PointList& p, Args) { return Variant(static_cast<std::int32_t>(p.LastErrorCode)); }},
      {"Selected", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(p.Selected); }},
      {"Selected", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
         p.Selected = RequiredArg(a, 0).ToBool();
         return Variant();
       }},
      {"Color", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(p.Color); }},
      {"Color", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
         // A colour of 0 has a special effect in Draw: contour lines, and polylines drawn with
         // flag 1, come out light grey instead.
         p.Color = RequiredArg(a, 0).ToLong();
         return Variant();
       }},
      {"Tag", InvokeKind::PropertyGet, [](PointList& p, Args) { return p.Tag; }},
      {"Tag", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
         // Stored whole, without conversion, so the tag keeps whatever kind of value the caller
         // gave. The set entry below does the same, which makes both forms of assignment
         // equivalent.
         p.Tag = RequiredArg(a, 0);
         return Variant();
       }},
      {"Tag", InvokeKind::PropertySet,
       [](PointList& p, Args a) {
         p.Tag = RequiredArg(a, 0);
         return Variant();
       }},
      // GetPoint(idx, X, Y, z [, t]): the coordinates are written back into the
      // caller's arguments; an index outside the list leaves them as they were.
      {"GetPoint", InvokeKind::Method,
       [](PointList& p, Args a) {
         const std::int32_t idx = RequiredArg(a, 0).ToLong();
         // Points are numbered from 1: in a list of three, 1 to 3 pass while 0 and 4 return here.
         // The return comes before the output arguments are looked up.
         if (idx < 1 || idx > p.Count()) return Variant();
         double x = 0, y = 0, z = 0, t = 0;
         p.GetPoint(idx, x, y, z, t);
         RequiredArg(a, 1) = x;
         RequiredArg(a, 2) = y;
         RequiredArg(a, 3) = z;
         // The fifth argument is optional, so its presence is tested before a[4] is indexed. X, Y
         // and z go through RequiredArg instead.
         if (base::HasArg(a, 4)) a[4] = t;
         return Variant();
       }},
      {"AddVertex", InvokeKind::Method,
       [](PointList& p, Args a) {
         p.AddVertex(RequiredArg(a, 0).ToDouble(), RequiredArg(a, 1).ToDouble(),
                     RequiredArg(a, 2).ToDouble(), base::HasArg(a, 3) ? a[3].ToDouble() : 0.0);
         return Variant();
       }},
      {"LastErrorCode", kLet,
       [](PointList& p, Args a) {
         p.LastErrorCode = static_cast<cExitCodes>(NewValue(a).ToLong());
         return Variant();
       }},

      // Measures and relations.
      {"BooleanXOR", kMethod,
       [](PointList& p, Args a) { return ObjectResult(p.BooleanXOR(*ObjectArg<PointList>(a, 0))); }},
      {"ComparePointLists", kMethod,
       [](PointList& p, Args a) {
         return ObjectResult(p.ComparePointLists(*ObjectArg<PointList>(a, 0)));
       }},
      // GetBestFitPlane(vD, cx, cy, cz, vx, vy, vz): outputs the member leaves alone
      // come back as they went in.
      {"GetBestFitPlane", kMethod,
       [](PointList& p, Args a) {
         // Starts empty, so the caller's argument 0 is never read, only replaced when the member
         // produces values.
         std::vector<double> vD;
         double c[6];
         // Argument 0 belongs to vD, hence the shift by one: c[0] is argument 1 (cx) and c[5] is
         // argument 6 (vz). The write-back loop below uses the same shift.
         for (std::size_t i = 0; i < 6; ++i) c[i] = InD(a, i + 1);
         p.GetBestFitPlane(vD, c[0], c[1], c[2], c[3], c[4], c[5]);
         if (!vD.empty() && base::HasArg(a, 0)) {
           // The array runs from 0 to size - 1, so four values give bounds 0 to 3. The emptiness
           // test above keeps the upper bound from becoming -1.
           auto arr = base::VariantArray::Vector(base::VarKind::Double, 0,
                                                 static_cast<std::int32_t>(vD.size()) - 1);
           for (std::size_t k = 0; k < vD.size(); ++k) arr.Set(k, Variant(vD[k]));
           a[0] = Variant(std::move(arr));
         }
         for (std::size_t i = 0; i < 6; ++i) Out(a, i + 1, c[i]);
         return Variant();
       }},
      {"GetSurfaceArea", kMethod,
       [](PointList& p, Args a) {
         // Both locals are seeded from the caller's arguments, so a value the member does not set
         // goes back unchanged.
         double area = InD(a, 0), mid = InD(a, 1);
         p.GetSurfaceArea(area, mid);
         Out(a, 0, area);
         Out(a, 1, mid);
         return Variant();
       }},
      {"IsPointInside", kMethod, [](PointList& p, Args a) { return Variant(p.IsPointInside(D(a, 0), D(a, 1))); }},
      // GetIntersectingPoint(x1, y1, x2, y2, XI, YI [, CheckOnly, Idx1, Idx2,
      // NumberOfIntersection]).
      {"GetIntersectingPoint", kMethod,
       [](PointList& p, Args a) {
         double xi = InD(a, 4), yi = InD(a, 5);
         std::int32_t i1 = InL(a, 7), i2 = InL(a, 8);
         // An index pointer is null when its argument was left out, so the member can tell an
         // unwanted index from a wanted one. CheckOnly defaults to false and NumberOfIntersection
         // to 1.
         const bool found = p.GetIntersectingPoint(
             D(a, 0), D(a, 1), D(a, 2), D(a, 3), xi, yi, OptB(a, 6, false),
             base::HasArg(a, 7) ? &i1 : nullptr, base::HasArg(a, 8) ? &i2 : nullptr, OptL(a, 9, 1));
         // Written back whether or not a crossing was found. The returned flag, not the
         // coordinates, tells the caller if there was one.
         Out(a, 4, xi);
         Out(a, 5, yi);
         Out(a, 7, i1);
         Out(a, 8, i2);
         return Variant(found);
       }},
      {"PointListRelations", kMethod,
       [](PointList& p, Args a) {
         std::int32_t w = InL(a, 1);
         const std::int32_t r = p.PointListRelations(*ObjectArg<PointList>(a, 0), base::HasArg(a, 1) ? &w : nullptr);
         Out(a, 1, w);
         return Variant(r);
       }},

      // Storage and editing.
      {"InsertVertex", kMethod,
       [](PointList& p, Args a) {
         // An omitted third argument is passed on as 1e30 and an omitted fourth as 0.
         return Variant(p.InsertVertex(D(a, 0), D(a, 1), OptD(a, 2, 1e30), OptD(a, 3, 0)));
       }},
      {"MergePointList", kMethod,
       [](PointList& p, Args a) { return Variant(p.MergePointList(*ObjectArg<PointList>(a, 0))); }},
      {"Translate", kMethod,
       [](PointList& p, Args a) {
         p.Translate(D(a, 0), D(a, 1), D(a, 2));
         return Variant();
       }},
      {"InvertArray", kMethod,
       [](PointList& p, Args) {
         p.InvertArray();
         return Variant();
       }},
      {"IsCCWPoly", kMethod, [](PointList& p, Args) { return Variant(p.IsCCWPoly()); }},
      {"Clone", kMethod, [](PointList& p, Args) { return ObjectResult(p.Clone()); }},
      {"UpdateBounds", kMethod,
       [](PointList& p, Args) {
         // MC, InitQ3D and KrigeSet with KG_DEFAULT use the stored bounds as they stand and do not
         // recompute them, so the bounds must be current before those calls.
         p.UpdateBounds();
         return Variant();
       }},
      {"RemovePoint", kMethod,
       [](PointList& p, Args a) {
         p.RemovePoint(L(a, 0));
         return Variant();
       }},
      {"FindPoint", kMethod,
       [](PointList& p, Args a) {
         return Variant(p.FindPoint(D(a, 0), D(a, 1), OptD(a, 2, 0.001), OptD(a, 3, 0)));
       }},
      // ChangePoint(idx [, X, Y, z, t]): only the coordinates given are stored.
      {"ChangePoint", kMethod,
       [](PointList& p, Args a) {
         // MaybeD keeps "not given" apart from a number, so an explicit 0 is stored as a
         // coordinate. A numeric default could not make that distinction.
         p.ChangePoint(L(a, 0), MaybeD(a, 1), MaybeD(a, 2), MaybeD(a, 3), MaybeD(a, 4));
         return Variant();
       }},
      {"GetExtents", kMethod,
       [](PointList& p, Args a) {
         double e[6];
         // GetExtents must set all six values: e has no initial contents, and every element is
         // copied out to arguments 0 to 5.
         p.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
         for (std::size_t i = 0; i < 6; ++i) Out(a, i, e[i]);
         return Variant();
       }},
      {"Length", kMethod, [](PointList& p, Args) { return Variant(p.Length()); }},
      {"Length3D", kMethod, [](PointList& p, Args) { return Variant(p.Length3D()); }},

      // Property bags.
      {"PointProperty", kGet, [](PointList& p, Args a) { return p.PointProperty(L(a, 0), S(a, 1)); }},
      {"PointProperty", kLet,
       [](PointList& p, Args a) {
         // The index and the property name take positions 0 and 1, while the assigned value is
         // fetched separately through NewValue.
         p.PointProperty(L(a, 0), S(a, 1), NewValue(a));
         return Variant();
       }},
      {"ClassProperty", kGet, [](PointList& p, Args a) { return p.ClassProperty(S(a, 0)); }},
      {"ClassProperty", kLet,
       [](PointList& p, Args a) {
         p.ClassProperty(S(a, 0), NewValue(a));
         return Variant();
       }},

      // Polygon operations.
      // CheckForDuplicates(Radius [, VerifyZ, CheckAll, DupIndexes]).
      {"CheckForDuplicates", kMethod,
       [](PointList& p, Args a) {
         // Seeded with the caller's text, so it survives if the member leaves the string alone.
         // The member gets a null pointer when the argument is omitted.
         std::string dup = base::HasArg(a, 3) ? a[3].ToString() : std::string();
         const std::int32_t r = p.CheckForDuplicates(D(a, 0), OptB(a, 1, false), OptB(a, 2, false),
                                                     base::HasArg(a, 3) ? &dup : nullptr);
         Out(a, 3, dup);
         return Variant(r);
       }},
      {"Decimate", kMethod,
       [](PointList& p, Args a) { return Variant(p.Decimate(D(a, 0), OptB(a, 1, false), OptB(a, 2, false))); }},
      {"ResizePolyLine", kMethod,
       [](PointList& p, Args a) {
         p.ResizePolyLine(D(a, 0));
         return Variant();
       }},
      {"Shrink", kMethod,
       [](PointList& p, Args a) {
         p.Shrink(D(a, 0));
         return Variant();
       }},
      {"OffSet", kMethod,
       [](PointList& p, Args a) {
         p.OffSet(D(a, 0), OptL(a, 1, 0));
         return Variant();
       }},
      {"Reduce", kMethod,
       [](PointList& p, Args a) { return Variant(p.Reduce(L(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"GetConvexHull", kMethod, [](PointList& p, Args) { return ObjectResult(p.GetConvexHull()); }},

      // Output, drawing and the surface generators.
      {"EsportaTxt", kMethod,
       [](PointList& p, Args a) {
         p.EsportaTxt(S(a, 0), D(a, 1), D(a, 2));
         return Variant();
       }},
      {"Draw", kMethod,
       [](PointList& p, Args a) {
         // Omitted flag and fill colour both become 0. For closed kinds that means the outline is
         // drawn and no colour fill is made; for a contour of three or more points it selects the
         // Bezier call.
         p.Draw(*ObjectArg<base::Object>(a, 0), OptL(a, 1, 0), OptL(a, 2, 0),
                base::HasArg(a, 3) ? a[3].ToString() : std::string());
         return Variant();
       }},
      {"InitQ3D", kMethod,
       [](PointList& p, Args a) {
         // The viewer argument is resolved before the call, even though InitQ3D returns without
         // using the viewer when the list is empty.
         p.InitQ3D(*ObjectArg<base::Object>(a, 0));
         return Variant();
       }},
      {"MC", kMethod, [](PointList& p, Args a) { return ObjectResult(p.MC(D(a, 0))); }},
      // A quad mesh is not reachable by name yet: only "no grid" can be answered.
      {"GetKriging", kMethod,
       [](PointList& p, Args) {
         // The grid is generated first and its pointer tested afterwards: a mesh raises the type
         // mismatch, a null pointer becomes Nothing.
         if (p.GetKriging()) throw base::Error(base::kErrTypeMismatch, "A quad mesh cannot be returned by name");
         return Variant::Nothing();
       }},
      {"KrigeGet", kMethod,
       [](PointList& p, Args a) {
         // A local stands in for the argument because KrigeGet needs a Variant to write to even
         // when the caller passed only the key. In that case the value read is dropped.
         Variant value = base::HasArg(a, 1) ? a[1] : Variant();
         p.KrigeGet(static_cast<cKrigingConstants>(L(a, 0)), value);
         if (base::HasArg(a, 1)) a[1] = value;
         return Variant();
       }},
      {"KrigeSet", kMethod,
       [](PointList& p, Args a) {
         // Without a value the one-argument call is made, leaving the choice to KrigeSet. With
         // KG_DEFAULT as key, KrigeSet also sets KG_MaxPntRadius to the diagonal of the list's XY
         // bounds: an extent of 30 by 40 gives 50.
         if (base::HasArg(a, 1)) {
           p.KrigeSet(static_cast<cKrigingConstants>(L(a, 0)), a[1]);
         } else {
           p.KrigeSet(static_cast<cKrigingConstants>(L(a, 0)));
         }
         return Variant();
       }},

      // Files.
      {"SaveToBinary", kMethod,
       [](PointList& p, Args a) {
         p.SaveToBinary(S(a, 0));
         return Variant();
       }},
      {"LoadFromBinary", kMethod,
       [](PointList& p, Args a) {
         p.LoadFromBinary(S(a, 0));
         return Variant();
       }},
      {"WriteProperties", kMethod,
       [](PointList& p, Args a) {
         p.WriteProperties(S(a, 0));
         return Variant();
       }},
      {"ReadProperties", kMethod,
       [](PointList& p, Args a) {
         p.ReadProperties(S(a, 0));
         return Variant();
       }},
      // SaveToDXF(FileName, OpenMode, SaveMode, AddHeader, AddEOF [, Color]).
      {"SaveToDXF", kMethod,
       [](PointList& p, Args a) {
         // Left unset when the argument is missing, so an explicit colour of 0 stays distinct from
         // no colour at all.
         std::optional<std::int32_t> color;
         if (base::HasArg(a, 5)) color = a[5].ToLong();
         p.SaveToDXF(S(a, 0), L(a, 1), L(a, 2), B(a, 3), B(a, 4), color);
         return Variant();
       }},
  };
}

}  // namespace mdv::terrain
