#pragma once
// Private to the terrain library: a table position from a signed count or number.

#include <cstddef>
#include <cstdint>

namespace mdv::terrain {

// The position of entry i; a 32-bit number widens to the same position.
inline std::size_t At(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace mdv::terrain
