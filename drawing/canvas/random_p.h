#pragma once
// The library's one random source, shared by handle and temporary-name generation.

namespace mdv::drawing::detail {

// A float uniform in [0, 1).
float NextRandomSingle();

}  // namespace mdv::drawing::detail
