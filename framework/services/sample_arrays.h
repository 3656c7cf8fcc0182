#pragma once
// Sample arrays to and from the Variant arrays of late-bound callers.

#include "base/variant.h"
#include "framework/engineering/accelerogram.h"

namespace mdv::framework {

// Elements 0 .. UBound (those below LBound are 0); empty for a value that is no array.
SampleArray ToSampleArray(const base::Variant& v);
// A Single array 0 .. size - 1 (no elements for an empty one).
base::Variant FromSampleArray(const SampleArray& a);

}  // namespace mdv::framework
