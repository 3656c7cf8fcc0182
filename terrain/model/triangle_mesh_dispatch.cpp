// The members of TriangleMesh that callers reach by name: every member of the class's
// interface that is built.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/collection.h"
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

namespace {

// A canvas, viewer or device argument: null when left out or Nothing.
base::Object* ObjectOrNull(dispatch::Args a, std::size_t i) {
  // HasArg is tested first, so a[i] is read only for an argument that was supplied; swapping the
  // two tests could index past the end of the span.
  if (!base::HasArg(a, i) || a[i].IsNothing()) return nullptr;
  // The result is a raw pointer without ownership. The object has to stay alive through the
  // caller's argument while the member uses it.
  return a[i].ToObject().get();
}

// A Levels argument: the collection, or null for Nothing.
std::shared_ptr<base::Collection> LevelsArg(dispatch::Args a, std::size_t i) {
  // Unlike ObjectOrNull, there is no branch here for an argument that was left out: only an
  // explicit Nothing is turned into null.
  if (base::RequiredArg(a, i).IsNothing()) return nullptr;
  // The shared_ptr is returned by value. Callers that write LevelsArg(a, 0).get() inside a call
  // rely on that temporary living until the full expression ends, which covers the whole member
  // call.
  return dispatch::ObjectArg<base::Collection>(a, i);
}

// The two outputs of a split, starting as placeholders so that outputs the member
// leaves alone (on cancel) are told from outputs it sets, Nothing included.
struct SplitOutputs {
  // Real empty meshes are used as placeholders instead of null because null is itself a meaningful
  // result: a member that resets the pointer is reporting Nothing, and that must differ from not
  // touching it.
  std::unique_ptr<TriangleMesh> lower = std::make_unique<TriangleMesh>();
  std::unique_ptr<TriangleMesh> upper = std::make_unique<TriangleMesh>();
  // These remember the placeholder addresses and serve purely for comparison; they must not be
  // dereferenced, since the placeholder is destroyed once a member replaces it. They have to stay
  // declared after lower and upper, because members are initialised in declaration order and these
  // read the other two.
  const TriangleMesh* lower_in = lower.get();
  const TriangleMesh* upper_in = upper.get();

  // Hands the replaced meshes to arguments 1 and 2, the positions used by both horizontal splits.
  // An operation with its outputs elsewhere has to do its own write-back, as CutAndFillVolumes
  // does. Ownership moves out of the struct, so lower and upper are null afterwards for whatever
  // was written.
  void WriteBack(dispatch::Args a) {
    // An unchanged address means the member left the output alone, so the caller keeps its old
    // value. A reset pointer is null, differs from lower_in, and is therefore written back as a
    // null object.
    if (lower.get() != lower_in && base::HasArg(a, 1)) a[1] = dispatch::ObjectResult(std::shared_ptr<TriangleMesh>(std::move(lower)));
    if (upper.get() != upper_in && base::HasArg(a, 2)) a[2] = dispatch::ObjectResult(std::shared_ptr<TriangleMesh>(std::move(upper)));
  }
};

}  // namespace

// Builds the table that maps a name and an invoke kind to a small adapter. An adapter converts the
// variants to C++ types, calls the member on the mesh it is given, and wraps the result. The
// lambdas in the table capture nothing, so the entries hold no mesh and one table can serve
// different instances. Args is a span over the caller's variants, so assigning to a[i] is how an
// output argument gets back to the caller.
std::vector<base::DispatchMember<TriangleMesh>> TriangleMesh::Members() {
  using namespace dispatch;
  using Args = std::span<Variant>;
  // The vector is built anew on each call and returned by value. A name may occur several times
  // with different kinds, such as Tag with get, let and set, so the name alone does not identify
  // an entry. Members with no result return an empty Variant.
  return {
      {"Model", InvokeKind::PropertyGet, [](TriangleMesh& m, Args) { return Variant(m.Model()); }},
      {"Model", InvokeKind::PropertyLet,
       [](TriangleMesh& m, Args a) {
         // Model takes no index, so the assigned value is argument 0. Indexed properties such as
         // Group use argument 0 for the index and get the assigned value through NewValue.
         m.SetModel(RequiredArg(a, 0).ToLong());
         return Variant();
       }},
      {"PointCount", InvokeKind::PropertyGet, [](TriangleMesh& m, Args) { return Variant(m.PointCount()); }},
      {"TriangleCount", InvokeKind::PropertyGet,
       [](TriangleMesh& m, Args) { return Variant(m.TriangleCount()); }},
      {"LastErrorCode", InvokeKind::PropertyGet,
       [](TriangleMesh& m, Args) { return Variant(m.LastErrorCode()); }},
      {"Tag", InvokeKind::PropertyGet, [](TriangleMesh& m, Args) { return m.Tag(); }},
      {"Tag", InvokeKind::PropertyLet,
       [](TriangleMesh& m, Args a) {
         // The variant is passed on without conversion, so a tag keeps whatever type the caller
         // assigned.
         m.SetTag(RequiredArg(a, 0));
         return Variant();
       }},
      {"Tag", InvokeKind::PropertySet,
       [](TriangleMesh& m, Args a) {
         // Same target as the let entry: plain value assignment and object assignment both end in
         // SetTag, and removing either entry would leave one form of assignment without a match.
         m.SetTag(RequiredArg(a, 0));
         return Variant();
       }},
      // GetPoint(idx, X, Y, z [, t]): written back into the caller's arguments.
      {"GetPoint", InvokeKind::Method,
       [](TriangleMesh& m, Args a) {
         const std::int32_t idx = RequiredArg(a, 0).ToLong();
         // The coordinates are outputs, yet they are read first, so the caller must supply all
         // three and they must convert to a double. The member works on these locals; if it
         // throws, the write-back below is not reached and the caller's arguments keep their
         // values.
         double x = RequiredArg(a, 1).ToDouble();
         double y = RequiredArg(a, 2).ToDouble();
         double z = RequiredArg(a, 3).ToDouble();
         double t = base::HasArg(a, 4) ? a[4].ToDouble() : 0.0;
         // A null pointer tells the member that t is not wanted. The local t exists in either
         // case, but its address is passed only when the caller gave a fifth argument.
         m.GetPoint(idx, x, y, z, base::HasArg(a, 4) ? &t : nullptr);
         a[1] = x;
         a[2] = y;
         a[3] = z;
         // The same test as for the pointer, so a[4] is not touched when the argument list ends at
         // z.
         if (base::HasArg(a, 4)) a[4] = t;
         return Variant();
       }},

      // Fields.
      {"GroupCount", kGet, [](TriangleMesh& m, Args) { return Variant(m.GroupCount()); }},
      {"GroupCount", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetGroupCount(NewValue(a).ToLong());
         return Variant();
       }},
      {"PointCount", kLet,
       [](TriangleMesh& m, Args a) {
         // The getter for this name is in the first group of the table. The two entries do not
         // clash because their kinds differ.
         m.SetPointCount(NewValue(a).ToLong());
         return Variant();
       }},
      {"TriangleCount", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetTriangleCount(NewValue(a).ToLong());
         return Variant();
       }},
      {"EdgeColor", kGet, [](TriangleMesh& m, Args) { return Variant(m.EdgeColor()); }},
      {"EdgeColor", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetEdgeColor(NewValue(a).ToLong());
         return Variant();
       }},
      {"FillColor", kGet, [](TriangleMesh& m, Args) { return Variant(m.FillColor()); }},
      {"FillColor", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetFillColor(NewValue(a).ToLong());
         return Variant();
       }},
      {"LastErrorCode", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetLastErrorCode(NewValue(a).ToLong());
         return Variant();
       }},
      {"EdgeCount", kGet, [](TriangleMesh& m, Args) { return Variant(m.EdgeCount()); }},
      {"EdgeCount", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetEdgeCount(NewValue(a).ToLong());
         return Variant();
       }},
      {"LabelCount", kGet, [](TriangleMesh& m, Args) { return Variant(m.LabelCount()); }},
      {"LabelCount", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetLabelCount(NewValue(a).ToLong());
         return Variant();
       }},

      // Points, triangles and edges. Outputs a member leaves alone come back as they
      // went in.
      {"AddPoint", kMethod,
       [](TriangleMesh& m, Args a) {
         // The fourth value is optional and falls back to 0.
         m.AddPoint(D(a, 0), D(a, 1), D(a, 2), OptD(a, 3, 0));
         return Variant();
       }},
      {"AddTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         // The twelve arguments form three groups of four, one per corner: 0 to 3, 4 to 7 and 8 to
         // 11. In each group the last argument is read with L and the three before it with D, so
         // the order must match the member's parameter list exactly.
         m.AddTriangle(D(a, 0), D(a, 1), D(a, 2), L(a, 3), D(a, 4), D(a, 5), D(a, 6), L(a, 7), D(a, 8),
                       D(a, 9), D(a, 10), L(a, 11));
         return Variant();
       }},
      {"GetTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         double c[9];
         // Argument 0 is the index, hence the shift by one: c[0] pairs with argument 1 and c[8]
         // with argument 9. Loading the caller's values first is what lets an output the member
         // does not set return unchanged.
         for (std::size_t i = 0; i < 9; ++i) c[i] = InD(a, i + 1);
         m.GetTriangle(L(a, 0), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
         for (std::size_t i = 0; i < 9; ++i) Out(a, i + 1, c[i]);
         return Variant();
       }},
      {"ChangePoint", kMethod,
       [](TriangleMesh& m, Args a) {
         m.ChangePoint(L(a, 0), D(a, 1), D(a, 2), D(a, 3));
         return Variant();
       }},
      {"RemoveUnusedPoints", kMethod,
       [](TriangleMesh& m, Args) {
         m.RemoveUnusedPoints();
         return Variant();
       }},
      {"Reindex", kMethod,
       [](TriangleMesh& m, Args) {
         m.Reindex();
         return Variant();
       }},
      {"FindTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         // Nine coordinates fill arguments 0 to 8, so the optional flag is argument 9; it counts
         // as true when left out.
         return Variant(m.FindTriangle(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6),
                                       D(a, 7), D(a, 8), OptB(a, 9, true)));
       }},
      {"GetExtents", kMethod,
       [](TriangleMesh& m, Args a) {
         double e[6];
         m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
         // There is no index argument here, so e[0] goes to argument 0 and e[5] to argument 5.
         // GetTriangleExtents has an index in front and shifts its six outputs by one.
         for (std::size_t i = 0; i < 6; ++i) Out(a, i, e[i]);
         return Variant();
       }},
      {"Group", kGet, [](TriangleMesh& m, Args a) { return Variant(m.Group(L(a, 0))); }},
      {"Group", kLet,
       [](TriangleMesh& m, Args a) {
         // Argument 0 picks the item, so the assigned value has to come from NewValue; reading
         // argument 0 for it would store the index as the group.
         m.SetGroup(L(a, 0), NewValue(a).ToLong());
         return Variant();
       }},
      {"Color", kGet, [](TriangleMesh& m, Args a) { return Variant(m.Color(L(a, 0))); }},
      {"Color", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetColor(L(a, 0), NewValue(a).ToLong());
         return Variant();
       }},
      {"Selected", kGet, [](TriangleMesh& m, Args a) { return Variant(m.Selected(L(a, 0))); }},
      {"Selected", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetSelected(L(a, 0), NewValue(a).ToBool());
         return Variant();
       }},
      {"Clone", kMethod,
       [](TriangleMesh& m, Args) { return ObjectResult(std::shared_ptr<TriangleMesh>(m.Clone())); }},
      {"GetEdge", kMethod,
       [](TriangleMesh& m, Args a) {
         std::int32_t e[4];
         // The four outputs are integers, so the local array is int32 and is loaded through InL,
         // not InD. The shift by one again skips the index in argument 0.
         for (std::size_t i = 0; i < 4; ++i) e[i] = InL(a, i + 1);
         m.GetEdge(L(a, 0), e[0], e[1], e[2], e[3]);
         for (std::size_t i = 0; i < 4; ++i) Out(a, i + 1, e[i]);
         return Variant();
       }},
      {"GetPointList", kMethod,
       [](TriangleMesh& m, Args) { return ObjectResult(std::shared_ptr<PointList>(m.GetPointList())); }},
      {"GetTriangleIndexes", kMethod,
       [](TriangleMesh& m, Args a) {
         std::int32_t v[3];
         for (std::size_t i = 0; i < 3; ++i) v[i] = InL(a, i + 1);
         m.GetTriangleIndexes(L(a, 0), v[0], v[1], v[2]);
         for (std::size_t i = 0; i < 3; ++i) Out(a, i + 1, v[i]);
         return Variant();
       }},
      {"InvertTriangleOrientation", kMethod,
       [](TriangleMesh& m, Args a) {
         m.InvertTriangleOrientation(L(a, 0));
         return Variant();
       }},
      {"MergeTriangleMesh", kMethod,
       [](TriangleMesh& m, Args a) {
         // The named shared_ptr keeps the other mesh alive until the merge is done; the member
         // itself receives just a raw pointer.
         const std::shared_ptr<TriangleMesh> other = ObjectArg<TriangleMesh>(a, 0);
         m.MergeTriangleMesh(other.get(), OptB(a, 1, true));
         return Variant();
       }},
      {"RemoveTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         m.RemoveTriangle(L(a, 0));
         return Variant();
       }},
      {"GenerateEdgeList", kMethod,
       [](TriangleMesh& m, Args) {
         m.GenerateEdgeList();
         return Variant();
       }},
      {"Translate", kMethod,
       [](TriangleMesh& m, Args a) {
         m.Translate(D(a, 0), D(a, 1), D(a, 2));
         return Variant();
       }},
      {"TriangleAt", kMethod, [](TriangleMesh& m, Args a) { return Variant(m.TriangleAt(D(a, 0), D(a, 1))); }},
      {"GetTriangleExtents", kMethod,
       [](TriangleMesh& m, Args a) {
         double e[6];
         for (std::size_t i = 0; i < 6; ++i) e[i] = InD(a, i + 1);
         m.GetTriangleExtents(L(a, 0), e[0], e[1], e[2], e[3], e[4], e[5]);
         for (std::size_t i = 0; i < 6; ++i) Out(a, i + 1, e[i]);
         return Variant();
       }},

      // Intersections. A collection output is written back only when the member sets it.
      {"TriangleIntersectTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         double q[6];
         // The index and nine coordinates take arguments 0 to 9, so the six outputs start at 10:
         // q[0] pairs with argument 10 and q[5] with argument 15. The same offset must be used
         // when reading and when writing back.
         for (std::size_t i = 0; i < 6; ++i) q[i] = InD(a, i + 10);
         const bool hit = m.TriangleIntersectTriangle(L(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5),
                                                      D(a, 6), D(a, 7), D(a, 8), D(a, 9), q[0], q[1], q[2],
                                                      q[3], q[4], q[5]);
         // The write-back does not depend on hit. On a miss the caller gets whatever the member
         // left in q, which is its own input where nothing was set.
         for (std::size_t i = 0; i < 6; ++i) Out(a, i + 10, q[i]);
         return Variant(hit);
       }},
      {"Mesh_Intersects_Mesh", kMethod,
       [](TriangleMesh& m, Args a) {
         // The collection starts out null and is not loaded from the caller's argument, so a
         // non-null value after the call can only have come from the member.
         base::CollectionPtr ret;
         m.Mesh_Intersects_Mesh(ObjectArg<TriangleMesh>(a, 0).get(), ret);
         // With no collection set, argument 1 is left as it was; it is not cleared to Nothing. A
         // caller that reuses one variable for several calls can therefore still see the earlier
         // collection.
         if (ret && base::HasArg(a, 1)) a[1] = ObjectResult(ret);
         return Variant();
       }},
      {"TriangleIntersectTriangle2D", kMethod,
       [](TriangleMesh& m, Args a) {
         base::CollectionPtr ret;
         m.TriangleIntersectTriangle2D(L(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6),
                                       D(a, 7), D(a, 8), D(a, 9), ret);
         // The output follows the index and nine coordinates, so it is argument 10 here, whereas
         // the mesh-to-mesh calls use argument 1.
         if (ret && base::HasArg(a, 10)) a[10] = ObjectResult(ret);
         return Variant();
       }},
      {"Mesh_Intersects_Mesh_2D", kMethod,
       [](TriangleMesh& m, Args a) {
         base::CollectionPtr ret;
         m.Mesh_Intersects_Mesh_2D(ObjectArg<TriangleMesh>(a, 0).get(), ret);
         if (ret && base::HasArg(a, 1)) a[1] = ObjectResult(ret);
         return Variant();
       }},

      // Sections and splits. A split's outputs are written back unless it was cancelled.
      {"GetCrossSection", kMethod,
       [](TriangleMesh& m, Args a) {
         const std::shared_ptr<PointList> line = ObjectArg<PointList>(a, 0);
         // The optional flag counts as true when left out. The returned point list is turned into
         // a shared_ptr so that the resulting variant can share ownership of it.
         return ObjectResult(std::shared_ptr<PointList>(m.GetCrossSection(line.get(), OptB(a, 1, true))));
       }},
      {"HorizontalSplit", kMethod,
       [](TriangleMesh& m, Args a) {
         // Declared outside the condition so that the collection outlives the call. Left out and
         // Nothing both leave it null, which is what the member then receives.
         std::shared_ptr<base::Collection> constraints;
         if (base::HasArg(a, 3) && !a[3].IsNothing()) constraints = ObjectArg<base::Collection>(a, 3);
         // The struct must be created afresh for each call, because its remembered addresses are
         // valid only for the placeholders it made itself.
         SplitOutputs out;
         m.HorizontalSplit(D(a, 0), out.lower, out.upper, constraints.get());
         // Has to follow the member call, since it compares the pointers as the member left them.
         // Arguments 1 and 2 are the outputs; the constraints in argument 3 are input and stay
         // untouched.
         out.WriteBack(a);
         return Variant();
       }},
      {"HorizontalSplitSimple", kMethod,
       [](TriangleMesh& m, Args a) {
         SplitOutputs out;
         m.HorizontalSplitSimple(D(a, 0), out.lower, out.upper);
         out.WriteBack(a);
         return Variant();
       }},

      // Voronoi cells and the outline.
      {"VoronoiDiagram", kMethod,
       [](TriangleMesh& m, Args a) { return ObjectResult(m.VoronoiDiagram(OptL(a, 0, 0))); }},
      {"GetConcaveHull", kMethod,
       [](TriangleMesh& m, Args a) {
         // The flag counts as false when left out, unlike the one of GetCrossSection, which counts
         // as true.
         return ObjectResult(std::shared_ptr<PointList>(m.GetConcaveHull(OptB(a, 0, false))));
       }},

      // Labels and slope marks. Levels: a collection of contour lists, or Nothing.
      {"GenerateLabels", kMethod,
       [](TriangleMesh& m, Args a) {
         // The fourth and fifth arguments fall back to 300 and false. The levels collection is
         // held by a temporary for the duration of this statement, so the raw pointer is valid
         // during the call but must not be kept on the strength of it.
         m.GenerateLabels(LevelsArg(a, 0).get(), D(a, 1), D(a, 2), OptL(a, 3, 300), OptB(a, 4, false));
         return Variant();
       }},
      {"GenerateLabelsOnPath", kMethod,
       [](TriangleMesh& m, Args a) {
         // The optional last flag counts as true when left out, while the last flag of
         // GenerateLabels counts as false.
         m.GenerateLabelsOnPath(LevelsArg(a, 0).get(), D(a, 1), D(a, 2), D(a, 3), D(a, 4), OptB(a, 5, true));
         return Variant();
       }},
      {"GenerateSlopeOnPath", kMethod,
       [](TriangleMesh& m, Args a) {
         m.GenerateSlopeOnPath(LevelsArg(a, 0).get(), D(a, 1), D(a, 2), D(a, 3), D(a, 4), OptB(a, 5, true));
         return Variant();
       }},
      {"GenerateSlope", kMethod,
       [](TriangleMesh& m, Args a) { return ObjectResult(m.GenerateSlope(LevelsArg(a, 0).get(), D(a, 1))); }},
      {"GetLabel", kMethod,
       [](TriangleMesh& m, Args a) {
         double x = InD(a, 1), y = InD(a, 2), e = InD(a, 3);
         // The angle is single precision, so it is read with ToSingle apart from the three
         // doubles. It starts at 0 when the caller left it out, because the member needs a
         // variable to write to in any case.
         float angle = base::HasArg(a, 4) ? a[4].ToSingle() : 0.0f;
         m.GetLabel(L(a, 0), x, y, e, angle);
         Out(a, 1, x), Out(a, 2, y), Out(a, 3, e), Out(a, 4, angle);
         return Variant();
       }},

      // Volumes and areas.
      {"Volume", kMethod, [](TriangleMesh& m, Args a) { return Variant(m.Volume(D(a, 0))); }},
      {"Superfici3D", kMethod,
       [](TriangleMesh& m, Args a) {
         // Loaded from the caller's argument before the call, so the member sees the incoming
         // number and not a fixed start value.
         double area = InD(a, 0);
         m.Superfici3D(area);
         Out(a, 0, area);
         return Variant();
       }},
      {"VolumiSterroRiporto", kMethod,
       [](TriangleMesh& m, Args a) {
         // Nine inputs fill arguments 0 to 8, which puts the two volume outputs at 9 and 10.
         double pos = InD(a, 9), neg = InD(a, 10);
         m.VolumiSterroRiporto(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8),
                               pos, neg);
         Out(a, 9, pos), Out(a, 10, neg);
         return Variant();
       }},
      // CutAndFillVolumes(InputMesh, BaseElevation, Retm1, Retm2, Constraints, vCut, vFill):
      // the volumes are added to what the caller passes; the objects are written back
      // only when the operation set them.
      {"CutAndFillVolumes", kMethod,
       [](TriangleMesh& m, Args a) {
         const std::shared_ptr<TriangleMesh> input = ObjectArg<TriangleMesh>(a, 0);
         // Used here for its placeholders and remembered addresses only. WriteBack would not fit,
         // because argument 1 is the base elevation and the two meshes belong in arguments 2 and
         // 3.
         SplitOutputs out;
         base::CollectionPtr lines;
         // Starting from the caller's numbers is what makes running totals possible. If the caller
         // passes 10 as vCut and the operation adds 5, argument 5 returns 15; starting from 0
         // would lose the earlier 10.
         double cut = InD(a, 5), fill = InD(a, 6);
         m.CutAndFillVolumes(input.get(), D(a, 1), out.lower, out.upper, lines, cut, fill);
         Out(a, 5, cut), Out(a, 6, fill);
         // The constraint lines act as the gate for all three objects: while they are null,
         // neither mesh is written back, even if it was replaced. The two volumes above are
         // written in either case.
         if (lines) {
           // The same address test as in WriteBack, applied to argument 2; a mesh that was reset
           // to null is written back as a null object.
           if (out.lower.get() != out.lower_in && base::HasArg(a, 2)) {
             a[2] = ObjectResult(std::shared_ptr<TriangleMesh>(std::move(out.lower)));
           }
           if (out.upper.get() != out.upper_in && base::HasArg(a, 3)) {
             a[3] = ObjectResult(std::shared_ptr<TriangleMesh>(std::move(out.upper)));
           }
           if (base::HasArg(a, 4)) a[4] = ObjectResult(lines);
         }
         return Variant();
       }},

      // Refinement: MultiPass(Constr [, Tolerance, Mode]); Constr may be Nothing.
      {"MultiPass", kMethod,
       [](TriangleMesh& m, Args a) {
         // Tolerance and mode both fall back to 0. The constraint argument itself may be Nothing
         // but is not treated as optional.
         return ObjectResult(
             std::shared_ptr<TriangleMesh>(m.MultiPass(LevelsArg(a, 0).get(), OptD(a, 1, 0), OptL(a, 2, 0))));
       }},

      // Excavation and extrusion. A Nothing outline or constraint collection is null.
      {"Excavation", kMethod,
       [](TriangleMesh& m, Args a) {
         const std::shared_ptr<PointList> path = ObjectArg<PointList>(a, 0);
         // A named variable is needed because the member takes the address of the collection
         // pointer, which a temporary could not provide. For Nothing, con is null but &con is
         // still a valid address.
         base::CollectionPtr con = LevelsArg(a, 2);
         return ObjectResult(std::shared_ptr<TriangleMesh>(
             m.Excavation(path.get(), D(a, 1), &con, OptL(a, 3, 0), OptD(a, 4, 0))));
       }},
      {"Excavation2", kMethod,
       [](TriangleMesh& m, Args a) {
         const std::shared_ptr<PointList> path = ObjectArg<PointList>(a, 0);
         base::CollectionPtr con = LevelsArg(a, 2);
         // Remembers which collection went in, so that a replacement can be noticed after the
         // call. It is used for comparison only, as the member may release the old collection.
         const base::Collection* before = con.get();
         // The mesh is stored first instead of being returned directly, because con can be
         // compared only after the member has run.
         Variant result = ObjectResult(std::shared_ptr<TriangleMesh>(
             m.Excavation2(path.get(), D(a, 1), &con, OptL(a, 3, 0), OptD(a, 4, 0))));
         // An unchanged pointer leaves argument 2 alone, so a collection that was merely edited in
         // place is not reassigned; the caller already holds that object. A replacement, null
         // included, is written back.
         if (con.get() != before && base::HasArg(a, 2)) a[2] = ObjectResult(con);
         return result;
       }},
      {"Extrude", kMethod,
       [](TriangleMesh& m, Args a) {
         // The size test comes first to protect the two reads of a[2]. Too short a list, a missing
         // placeholder and Nothing all lead to a null outline.
         const std::shared_ptr<PointList> per =
             a.size() > 2 && !a[2].IsMissing() && !a[2].IsNothing() ? ObjectArg<PointList>(a, 2) : nullptr;
         // The last argument falls back to 1 when left out, where Excavation uses 0 for the same
         // position.
         return ObjectResult(std::shared_ptr<TriangleMesh>(m.Extrude(L(a, 0), D(a, 1), per.get(), OptL(a, 3, 1))));
       }},
      {"ExtrudeOnMesh", kMethod,
       [](TriangleMesh& m, Args a) {
         // Both the lower mesh and the outline are optional and independent of each other: either
         // can be null while the other is given. The shared_ptrs hold them for the length of the
         // call.
         const std::shared_ptr<TriangleMesh> down =
             a.size() > 1 && !a[1].IsMissing() && !a[1].IsNothing() ? ObjectArg<TriangleMesh>(a, 1) : nullptr;
         const std::shared_ptr<PointList> per =
             a.size() > 2 && !a[2].IsMissing() && !a[2].IsNothing() ? ObjectArg<PointList>(a, 2) : nullptr;
         return ObjectResult(std::shared_ptr<TriangleMesh>(m.ExtrudeOnMesh(D(a, 0), down.get(), per.get())));
       }},

      // Grids, levelling maps and generator calls. A quad mesh is not reachable by name
      // yet: only "no grid" can be answered.
      {"GetSquareQuadMesh", kMethod,
       [](TriangleMesh& m, Args a) {
         // The operation runs in full before its result is tested, so a grid that was produced
         // leads to the error, and no grid leads to Nothing.
         if (m.GetSquareQuadMesh(L(a, 0), D(a, 1))) {
           throw base::Error(base::kErrTypeMismatch, "A quad mesh cannot be returned by name");
         }
         // Returns Nothing, not an empty Variant, so that the caller gets an object-typed answer
         // it can test, unlike the members that have no result.
         return Variant::Nothing();
       }},
      {"GetKriging", kMethod,
       [](TriangleMesh& m, Args) {
         if (m.GetKriging()) throw base::Error(base::kErrTypeMismatch, "A quad mesh cannot be returned by name");
         return Variant::Nothing();
       }},
      {"LevellingSystem", kMethod,
       [](TriangleMesh& m, Args a) {
         // The first argument is requested as the general base::Object, so no specific class is
         // demanded here. The temporary shared_ptr holds it until the statement ends.
         m.LevellingSystem(ObjectArg<base::Object>(a, 0).get(), D(a, 1), D(a, 2), L(a, 3), L(a, 4), L(a, 5), L(a, 6));
         return Variant();
       }},
      {"GetVectorMap", kMethod,
       [](TriangleMesh& m, Args a) { return ObjectResult(m.GetVectorMap(L(a, 0), L(a, 1), D(a, 2))); }},
      {"ButterflySubdivision", kMethod,
       [](TriangleMesh& m, Args a) {
         m.ButterflySubdivision(L(a, 0));
         return Variant();
       }},
      {"KrigeSet", kMethod,
       [](TriangleMesh& m, Args a) {
         // A left-out value is passed on as an explicit Missing, which the member can tell from an
         // empty value that the caller really supplied.
         m.KrigeSet(L(a, 0), base::HasArg(a, 1) ? a[1] : Variant::Missing());
         return Variant();
       }},
      {"KrigeGet", kMethod,
       [](TriangleMesh& m, Args a) {
         // The member works on a copy, so if it throws the caller's argument is unchanged. Without
         // a second argument the copy starts empty and the result is simply dropped.
         Variant value = base::HasArg(a, 1) ? a[1] : Variant();
         m.KrigeGet(L(a, 0), value);
         if (base::HasArg(a, 1)) a[1] = value;
         return Variant();
       }},
      {"BSPSurface", kMethod,
       [](TriangleMesh& m, Args a) {
         // The optional arguments fall back to 100, false and false.
         return ObjectResult(std::shared_ptr<TriangleMesh>(
             m.BSPSurface(D(a, 0), OptL(a, 1, 100), OptB(a, 2, false), OptB(a, 3, false))));
       }},

      // Triangle geometry.
      {"DebugTriangle", kMethod,
       [](TriangleMesh& m, Args a) {
         m.DebugTriangle(L(a, 0));
         return Variant();
       }},
      {"GetTriangleSlope", kMethod, [](TriangleMesh& m, Args a) { return Variant(m.GetTriangleSlope(L(a, 0))); }},
      {"TextureCoord", kMethod,
       [](TriangleMesh& m, Args a) {
         float uv[6];
         // Texture coordinates are single precision, so the loop converts with ToSingle itself.
         // Absent positions start at 0, and uv[i] pairs with argument i + 1 because the index
         // comes first.
         for (std::size_t i = 0; i < 6; ++i) uv[i] = base::HasArg(a, i + 1) ? a[i + 1].ToSingle() : 0.0f;
         m.TextureCoord(L(a, 0), uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]);
         for (std::size_t i = 0; i < 6; ++i) Out(a, i + 1, uv[i]);
         return Variant();
       }},
      {"GetTriangleOrientation", kMethod,
       [](TriangleMesh& m, Args a) { return Variant(m.GetTriangleOrientation(L(a, 0))); }},
      // GetBestFitInscribedCircle(Index, xCenter, yCenter, Radius [, xTangentAB,
      // yTangentAB, xTangentBC, yTangentBC, xTangentCA, yTangentCA]).
      {"GetBestFitInscribedCircle", kMethod,
       [](TriangleMesh& m, Args a) {
         double c[9];
         for (std::size_t i = 0; i < 9; ++i) c[i] = InD(a, i + 1);
         // The tangent coordinates go in as pointers so that the member can be told which ones are
         // wanted; the centre and radius in c[0] to c[2] are passed directly.
         double* t[6];
         // Two offsets meet here: t[i] belongs to argument i + 4 and points at c[i + 3]. For i = 0
         // that is argument 4, xTangentAB, stored in c[3]; for i = 5 it is argument 9, yTangentCA,
         // stored in c[8]. A position left out gives null.
         for (std::size_t i = 0; i < 6; ++i) t[i] = base::HasArg(a, i + 4) ? &c[i + 3] : nullptr;
         m.GetBestFitInscribedCircle(L(a, 0), c[0], c[1], c[2], t[0], t[1], t[2], t[3], t[4], t[5]);
         // Covers all nine slots with one offset. A tangent whose pointer was null still holds the
         // value it was loaded with, since the member had no way to reach it.
         for (std::size_t i = 0; i < 9; ++i) Out(a, i + 1, c[i]);
         return Variant();
       }},
      {"GetCircumCenter", kMethod,
       [](TriangleMesh& m, Args a) {
         double c[3];
         for (std::size_t i = 0; i < 3; ++i) c[i] = InD(a, i + 1);
         m.GetCircumCenter(L(a, 0), c[0], c[1], c[2]);
         for (std::size_t i = 0; i < 3; ++i) Out(a, i + 1, c[i]);
         return Variant();
       }},
      {"GetTriangleNormal", kMethod,
       [](TriangleMesh& m, Args a) {
         double n[3];
         for (std::size_t i = 0; i < 3; ++i) n[i] = InD(a, i + 1);
         m.GetTriangleNormal(L(a, 0), n[0], n[1], n[2]);
         for (std::size_t i = 0; i < 3; ++i) Out(a, i + 1, n[i]);
         return Variant();
       }},
      {"GetTriDegrees", kMethod,
       [](TriangleMesh& m, Args a) {
         // The three angles are floats, so they are loaded with ToSingle, where the neighbouring
         // members use doubles and InD.
         float d[3];
         for (std::size_t i = 0; i < 3; ++i) d[i] = base::HasArg(a, i + 1) ? a[i + 1].ToSingle() : 0.0f;
         m.GetTriDegrees(L(a, 0), d[0], d[1], d[2]);
         for (std::size_t i = 0; i < 3; ++i) Out(a, i + 1, d[i]);
         return Variant();
       }},
      {"PointInsideTriangle", kMethod,
       [](TriangleMesh& m, Args a) { return Variant(m.PointInsideTriangle(L(a, 0), D(a, 1), D(a, 2))); }},
      {"InterpolateZ", kMethod,
       [](TriangleMesh& m, Args a) { return Variant(m.InterpolateZ(D(a, 0), D(a, 1), OptD(a, 2, 0))); }},
      {"GetZ", kMethod, [](TriangleMesh& m, Args a) { return Variant(m.GetZ(L(a, 0), D(a, 1), D(a, 2))); }},
      // TriangleInfo(idx [, Surface, Perimeter, Volume, BaseVolumeLevel, xBaricenter,
      // yBaricenter, Quote]): Surface and Perimeter are added to.
      {"TriangleInfo", kMethod,
       [](TriangleMesh& m, Args a) {
         double v[7];
         // The loading matters for Surface and Perimeter, which are added to: a caller that passes
         // the same variables for several triangles accumulates a sum.
         for (std::size_t i = 0; i < 7; ++i) v[i] = InD(a, i + 1);
         // Yields the address of slot i if the caller supplied argument i + 1, otherwise null, so
         // that the member can skip results nobody asked for.
         auto out = [&](std::size_t i) { return base::HasArg(a, i + 1) ? &v[i] : nullptr; };
         // Slot 3, BaseVolumeLevel in argument 4, is an input and is passed directly, not through
         // out.
         m.TriangleInfo(L(a, 0), out(0), out(1), out(2), v[3], out(4), out(5), out(6));
         // The list leaves out 3 so that the caller's base level is not overwritten. A new output
         // added to v must be added here as well.
         for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) Out(a, i + 1, v[i]);
         return Variant();
       }},

      // Contours.
      {"InterpolateCurveLevel", kMethod,
       [](TriangleMesh& m, Args a) {
         // The third and fourth arguments fall back to 2 and 1 when left out.
         return ObjectResult(m.InterpolateCurveLevel(D(a, 0), D(a, 1), OptL(a, 2, 2), OptL(a, 3, 1)));
       }},

      // Drawing.
      // Draw(dCad [, ViewAs, Axe, xLight, yLight, zLight]).
      {"Draw", kMethod,
       [](TriangleMesh& m, Args a) {
         double light[3];
         // The light direction takes arguments 3 to 5, after the target and two options, so
         // light[0] pairs with argument 3.
         for (std::size_t i = 0; i < 3; ++i) light[i] = InD(a, i + 3);
         auto out = [&](std::size_t i) { return base::HasArg(a, i + 3) ? &light[i] : nullptr; };
         // Light components that were left out are passed as null. The target can be null too,
         // through ObjectOrNull, and the two options fall back to 0.
         m.Draw(ObjectOrNull(a, 0), OptL(a, 1, 0), OptL(a, 2, 0), out(0), out(1), out(2));
         for (std::size_t i = 0; i < 3; ++i) Out(a, i + 3, light[i]);
         return Variant();
       }},
      {"InitQ3D", kMethod,
       [](TriangleMesh& m, Args a) {
         m.InitQ3D(ObjectOrNull(a, 0));
         return Variant();
       }},
      {"DrawImageMap", kMethod,
       [](TriangleMesh& m, Args a) {
         m.DrawImageMap(ObjectOrNull(a, 0), OptL(a, 1, 0));
         return Variant();
       }},

      // Property bags.
      {"ClassProperties", kMethod,
       [](TriangleMesh& m, Args a) {
         // Key and value are pure outputs: both start empty and nothing is read from arguments 1
         // and 2, so what the caller had there does not reach the member and is replaced after the
         // call.
         std::string key;
         Variant value;
         m.ClassProperties(L(a, 0), key, value);
         Out(a, 1, key);
         if (base::HasArg(a, 2)) a[2] = value;
         return Variant();
       }},
      {"ClassProperty", kGet, [](TriangleMesh& m, Args a) { return m.ClassProperty(S(a, 0)); }},
      {"ClassProperty", kLet,
       [](TriangleMesh& m, Args a) {
         m.SetClassProperty(S(a, 0), NewValue(a));
         return Variant();
       }},
      {"TriProperty", kGet, [](TriangleMesh& m, Args a) { return m.TriProperty(L(a, 0), S(a, 1)); }},
      {"TriProperty", kLet,
       [](TriangleMesh& m, Args a) {
         // Two arguments select the property, the index and then the name, so the assigned value
         // is again taken through NewValue.
         m.SetTriProperty(L(a, 0), S(a, 1), NewValue(a));
         return Variant();
       }},

      // Files.
      {"LoadFromBinary", kMethod, [](TriangleMesh& m, Args a) { return Variant(m.LoadFromBinary(S(a, 0))); }},
      {"SaveToBinary", kMethod,
       [](TriangleMesh& m, Args a) {
         m.SaveToBinary(S(a, 0));
         return Variant();
       }},
      {"ReadProperties", kMethod,
       [](TriangleMesh& m, Args a) {
         m.ReadProperties(S(a, 0));
         return Variant();
       }},
      {"WriteProperties", kMethod,
       [](TriangleMesh& m, Args a) {
         m.WriteProperties(S(a, 0));
         return Variant();
       }},
      // SaveToDXF(FileName, OpenMode, SaveMode, AddHeader, AddEOF [, Color]).
      {"SaveToDXF", kMethod,
       [](TriangleMesh& m, Args a) {
         // An optional is used because 0 is an ordinary integer the caller might pass: an empty
         // optional means no colour was given, whereas 0 is handed on as a value.
         std::optional<std::int32_t> color;
         if (base::HasArg(a, 5)) color = a[5].ToLong();
         m.SaveToDXF(S(a, 0), L(a, 1), L(a, 2), B(a, 3), B(a, 4), color);
         return Variant();
       }},
      // SaveToTXT(File, Scala [, OpenForAppend]): Scala is written back.
      {"SaveToTXT", kMethod,
       [](TriangleMesh& m, Args a) {
         // Kept in a variable so that the value the member leaves there can be returned in
         // argument 1.
         double scale = D(a, 1);
         m.SaveToTXT(S(a, 0), scale, OptB(a, 2, false));
         Out(a, 1, scale);
         return Variant();
       }},
      {"SaveToWRL", kMethod,
       [](TriangleMesh& m, Args a) {
         m.SaveToWRL(S(a, 0));
         return Variant();
       }},
  };
}

}  // namespace mdv::terrain
