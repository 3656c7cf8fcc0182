// The members of PointList that callers reach by name.

#include <span>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/point_list.h"

namespace mdv::terrain {

using base::InvokeKind;
using base::RequiredArg;
using base::Variant;

std::vector<base::DispatchMember<PointList>> PointList::Members() {
  using Args = std::span<Variant>;
  return {
      {"Model", InvokeKind::PropertyGet, [](PointList& p, Args) { return Variant(static_cast<std::int32_t>(p.Model)); }},
      {"Model", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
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
         p.Color = RequiredArg(a, 0).ToLong();
         return Variant();
       }},
      {"Tag", InvokeKind::PropertyGet, [](PointList& p, Args) { return p.Tag; }},
      {"Tag", InvokeKind::PropertyLet,
       [](PointList& p, Args a) {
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
         if (idx < 1 || idx > p.Count()) return Variant();
         double x = 0, y = 0, z = 0, t = 0;
         p.GetPoint(idx, x, y, z, t);
         RequiredArg(a, 1) = x;
         RequiredArg(a, 2) = y;
         RequiredArg(a, 3) = z;
         if (base::HasArg(a, 4)) a[4] = t;
         return Variant();
       }},
      {"AddVertex", InvokeKind::Method,
       [](PointList& p, Args a) {
         p.AddVertex(RequiredArg(a, 0).ToDouble(), RequiredArg(a, 1).ToDouble(),
                     RequiredArg(a, 2).ToDouble(), base::HasArg(a, 3) ? a[3].ToDouble() : 0.0);
         return Variant();
       }},
  };
}

}  // namespace mdv::terrain
