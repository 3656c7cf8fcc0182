/*
 * Carries Coord and Box records through Variants by wrapping them in late-bound objects. The
 * Members tables map property names to lambdas that read or write the wrapped fields, while the
 * free functions convert between Variants and plain records. ToCoord and ToBox hand back copies;
 * StoreCoord writes into the object already held, so other holders of it see the change.
 */
#include "framework/engineering/coord.h"

#include "base/error.h"

namespace mdv::framework {

namespace {

using base::Variant;
using Args = std::span<Variant>;

// A property's new value is the last argument. An empty list asks for index 0, because size() - 1
// would wrap around to a huge index.
Variant& NewValue(Args a) { return base::RequiredArg(a, a.empty() ? 0 : a.size() - 1); }

// The cast yields null for an object of another class, which becomes a type mismatch here, so
// callers can dereference the result unchecked.
std::shared_ptr<CoordObject> CoordOf(const Variant& v) {
  auto c = std::dynamic_pointer_cast<CoordObject>(v.ToObject());
  if (!c) throw base::Error(base::kErrTypeMismatch);
  return c;
}

}  // namespace

std::vector<base::DispatchMember<CoordObject>> CoordObject::Members() {
  using K = base::InvokeKind;
  return {
      {"Nome", K::PropertyGet, [](CoordObject& c, Args) { return Variant(c.value.Nome); }},
      {"Nome", K::PropertyLet,
       [](CoordObject& c, Args a) {
         c.value.Nome = NewValue(a).ToString();
         return Variant();
       }},
      {"x", K::PropertyGet, [](CoordObject& c, Args) { return Variant(c.value.x); }},
      {"x", K::PropertyLet,
       [](CoordObject& c, Args a) {
         c.value.x = NewValue(a).ToDouble();
         return Variant();
       }},
      {"Y", K::PropertyGet, [](CoordObject& c, Args) { return Variant(c.value.Y); }},
      {"Y", K::PropertyLet,
       [](CoordObject& c, Args a) {
         c.value.Y = NewValue(a).ToDouble();
         return Variant();
       }},
      {"z", K::PropertyGet, [](CoordObject& c, Args) { return Variant(c.value.z); }},
      {"z", K::PropertyLet,
       [](CoordObject& c, Args a) {
         c.value.z = NewValue(a).ToDouble();
         return Variant();
       }},
  };
}

BoxObject::BoxObject(const Box& b)
    : Min(std::make_shared<CoordObject>(b.Min)), max(std::make_shared<CoordObject>(b.max)) {}

std::vector<base::DispatchMember<BoxObject>> BoxObject::Members() {
  using K = base::InvokeKind;
  return {
      {"Min", K::PropertyGet, [](BoxObject& b, Args) { return Variant(b.Min); }},
      {"Min", K::PropertySet,
       [](BoxObject& b, Args a) {
         // Conversion comes first, so a value of the wrong type raises and leaves the old corner
         // in place. The box gets its own new object: later changes to the assigned one don't
         // reach it.
         b.Min = std::make_shared<CoordObject>(ToCoord(NewValue(a)));
         return Variant();
       }},
      {"max", K::PropertyGet, [](BoxObject& b, Args) { return Variant(b.max); }},
      {"max", K::PropertySet,
       [](BoxObject& b, Args a) {
         b.max = std::make_shared<CoordObject>(ToCoord(NewValue(a)));
         return Variant();
       }},
  };
}

Coord ToCoord(const Variant& v) { return CoordOf(v)->value; }

Box ToBox(const Variant& v) {
  auto b = std::dynamic_pointer_cast<BoxObject>(v.ToObject());
  if (!b) throw base::Error(base::kErrTypeMismatch);
  return {b->Min->value, b->max->value};
}

Variant MakeCoord(Coord c) { return Variant(std::make_shared<CoordObject>(std::move(c))); }

void StoreCoord(Variant& v, const Coord& c) { CoordOf(v)->value = c; }

}  // namespace mdv::framework
