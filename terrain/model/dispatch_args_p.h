#pragma once
// Private to the terrain library: reading and writing back the arguments of members
// called by name (PointList, TriangleMesh).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"

namespace mdv::terrain::dispatch {

using Args = std::span<base::Variant>;

constexpr base::InvokeKind kMethod = base::InvokeKind::Method;
constexpr base::InvokeKind kGet = base::InvokeKind::PropertyGet;
constexpr base::InvokeKind kLet = base::InvokeKind::PropertyLet;

// The new value of a property let: the last argument.
inline const base::Variant& NewValue(Args a) {
  if (a.empty()) throw base::Error(base::kErrWrongArguments);
  return a.back();
}

inline double D(Args a, std::size_t i) { return base::RequiredArg(a, i).ToDouble(); }
inline std::int32_t L(Args a, std::size_t i) { return base::RequiredArg(a, i).ToLong(); }
inline bool B(Args a, std::size_t i) { return base::RequiredArg(a, i).ToBool(); }
inline std::string S(Args a, std::size_t i) { return base::RequiredArg(a, i).ToString(); }

// Optional arguments: the default when left out.
inline double OptD(Args a, std::size_t i, double def) {
  return base::HasArg(a, i) ? a[i].ToDouble() : def;
}
inline std::int32_t OptL(Args a, std::size_t i, std::int32_t def) {
  return base::HasArg(a, i) ? a[i].ToLong() : def;
}
inline bool OptB(Args a, std::size_t i, bool def) {
  return base::HasArg(a, i) ? a[i].ToBool() : def;
}
inline std::optional<double> MaybeD(Args a, std::size_t i) {
  if (!base::HasArg(a, i)) return std::nullopt;
  return a[i].ToDouble();
}

// An out argument's value on entry (0 when left out or empty), so that a member that
// leaves it alone gives it back unchanged.
inline double InD(Args a, std::size_t i) { return base::HasArg(a, i) ? a[i].ToDouble() : 0.0; }
inline std::int32_t InL(Args a, std::size_t i) { return base::HasArg(a, i) ? a[i].ToLong() : 0; }

// Writes v back into argument i when the caller passed it.
template <class T>
void Out(Args a, std::size_t i, T v) {
  if (base::HasArg(a, i)) a[i] = base::Variant(v);
}

// The object an argument holds: Error 91 for Nothing, 13 for anything else or an
// object of another class.
template <class T>
std::shared_ptr<T> ObjectArg(Args a, std::size_t i) {
  const base::Variant& v = base::RequiredArg(a, i);
  if (v.IsNothing()) throw base::Error(base::kErrObjectNotSet);
  std::shared_ptr<T> p = std::dynamic_pointer_cast<T>(v.ToObject());
  if (!p) throw base::Error(base::kErrTypeMismatch);
  return p;
}

// An object result: Nothing for a null pointer.
template <class T>
base::Variant ObjectResult(std::shared_ptr<T> p) {
  if (!p) return base::Variant::Nothing();
  return base::Variant(std::move(p));
}

}  // namespace mdv::terrain::dispatch
