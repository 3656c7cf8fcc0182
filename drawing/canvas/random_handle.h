#pragma once
// Random entity handles for the canvas's GenerateHandle.

#include <cstdint>

namespace mdv::drawing {

// A random whole number in -64000000..0 (never positive): r x 64000000 - 64000000
// rounded half to even, r a float uniform in [0, 1).
int32_t RandomHandle();

}  // namespace mdv::drawing
