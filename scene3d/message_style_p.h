#pragma once
// Styles of the host's message boxes that the library's errors and notices pass.

namespace mdv::scene3d {

inline constexpr int kCritical = 16;
inline constexpr int kInformation = 64;

}  // namespace mdv::scene3d
