/*
 * Converts between Variant arrays and zero-based sample vectors one element at a time, keeping
 * each copied element at its own index.
 */
#include "framework/services/sample_arrays.h"

namespace mdv::framework {

SampleArray ToSampleArray(const base::Variant& v) {
  if (!v.IsArray() || v.array().rank() != 1) return {};
  const base::VariantArray& a = v.array();
  const std::int32_t lb = a.LBound(), ub = a.UBound();
  if (ub < 0) return {};
  SampleArray out(static_cast<size_t>(ub) + 1, 0.0f);
  // Bounds 1 to 3 give four elements with element 0 left at 0; bounds -2 to 1 give two.
  for (std::int32_t i = lb < 0 ? 0 : lb; i <= ub; ++i) out[static_cast<size_t>(i)] = a.at(i).ToSingle();
  return out;
}

base::Variant FromSampleArray(const SampleArray& a) {
  base::VariantArray out = base::VariantArray::Vector(
      base::VarKind::Single, 0, static_cast<std::int32_t>(a.size()) - 1);
  for (size_t i = 0; i < a.size(); ++i) out.Set(static_cast<std::int32_t>(i), base::Variant(a[i]));
  return base::Variant(std::move(out));
}

}  // namespace mdv::framework
