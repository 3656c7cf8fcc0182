// The members of TriangleMesh that callers reach by name.

#include <span>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;

std::vector<base::DispatchMember<TriangleMesh>> TriangleMesh::Members() {
  using Args = std::span<Variant>;
  return {
      {"Model", InvokeKind::PropertyGet, [](TriangleMesh& m, Args) { return Variant(m.Model()); }},
      {"Model", InvokeKind::PropertyLet,
       [](TriangleMesh& m, Args a) {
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
         m.SetTag(RequiredArg(a, 0));
         return Variant();
       }},
      {"Tag", InvokeKind::PropertySet,
       [](TriangleMesh& m, Args a) {
         m.SetTag(RequiredArg(a, 0));
         return Variant();
       }},
      // GetPoint(idx, X, Y, z [, t]): written back into the caller's arguments.
      {"GetPoint", InvokeKind::Method,
       [](TriangleMesh& m, Args a) {
         const std::int32_t idx = RequiredArg(a, 0).ToLong();
         double x = RequiredArg(a, 1).ToDouble();
         double y = RequiredArg(a, 2).ToDouble();
         double z = RequiredArg(a, 3).ToDouble();
         double t = base::HasArg(a, 4) ? a[4].ToDouble() : 0.0;
         m.GetPoint(idx, x, y, z, base::HasArg(a, 4) ? &t : nullptr);
         a[1] = x;
         a[2] = y;
         a[3] = z;
         if (base::HasArg(a, 4)) a[4] = t;
         return Variant();
       }},
  };
}

}  // namespace mdv::terrain
