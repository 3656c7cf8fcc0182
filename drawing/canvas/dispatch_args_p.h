#pragma once
// Argument helpers shared by the late-bound member tables of the canvas and the viewer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"

namespace mdv::drawing::dispatch_args {

using Args = std::span<base::Variant>;

// The kinds of call a member table row answers.
inline constexpr base::InvokeKind kMethod = base::InvokeKind::Method;
inline constexpr base::InvokeKind kGet = base::InvokeKind::PropertyGet;
inline constexpr base::InvokeKind kLet = base::InvokeKind::PropertyLet;

// Required argument i converted; Error 450 when it was not passed.
inline double D(Args a, std::size_t i) { return base::RequiredArg(a, i).ToDouble(); }
inline float S(Args a, std::size_t i) { return base::RequiredArg(a, i).ToSingle(); }
inline std::int32_t L(Args a, std::size_t i) { return base::RequiredArg(a, i).ToLong(); }
inline std::string Str(Args a, std::size_t i) { return base::RequiredArg(a, i).ToString(); }

// D and L for the members called once per line or point: an argument that is passed
// (of any kind but Error, which a missing one is) converts without the missing check.
inline double FastD(Args a, std::size_t i) {
  if (i < a.size()) {
    const base::Variant& v = a[i];
    if (v.kind() == base::VarKind::Double && !v.IsArray()) return v.DoubleValue();
    if (v.kind() != base::VarKind::Error) return v.ToDouble();
  }
  return D(a, i);
}
inline std::int32_t FastL(Args a, std::size_t i) {
  if (i < a.size() && a[i].kind() != base::VarKind::Error) return a[i].ToLong();
  return L(a, i);
}

// Optional argument i as a Long, `missing` when left out.
inline std::int32_t OptionalLong(Args a, std::size_t i, std::int32_t missing) {
  return base::HasArg(a, i) ? base::RequiredArg(a, i).ToLong() : missing;
}

// The value of a property assignment: the last argument.
inline base::Variant& NewValue(Args a) { return a.empty() ? base::RequiredArg(a, 0) : a.back(); }

// A host object passed late-bound: Nothing gives null; an object without the typed
// interface lacks every member that would be called on it (Error 438).
template <class Host>
std::shared_ptr<Host> HostArg(Args a, std::size_t i) {
  const std::shared_ptr<base::Object> object = base::RequiredArg(a, i).ToObject();
  if (!object) return nullptr;
  auto host = std::dynamic_pointer_cast<Host>(object);
  if (!host) {
    throw base::Error(base::kErrNoSuchMember, "Object doesn't support this property or method");
  }
  return host;
}

}  // namespace mdv::drawing::dispatch_args
