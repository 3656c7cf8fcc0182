#include "drawing/canvas/random_handle.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "base/numbers.h"
#include "drawing/canvas/random_p.h"

namespace mdv::drawing {
namespace detail {

float NextRandomSingle() {
  // Seeded once from the clock and the system's entropy. Reseeding from the clock on
  // every call, read literally, would hand out the same handle or temporary name to
  // two calls within one clock tick.
  thread_local std::mt19937 generator = [] {
    std::random_device device;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(), device(), static_cast<uint32_t>(ticks),
                       static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32)};
    return std::mt19937(seed);
  }();
  // 24 random bits make every float step of [0, 1) equally likely and never 1.
  return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace detail

int32_t RandomHandle() {
  const double r = detail::NextRandomSingle();
  return base::CLng(r * 64000000.0 + -64000000.0);
}

}  // namespace mdv::drawing
