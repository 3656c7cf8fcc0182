#pragma once
// The offset's two searches for inward corners reaching a side, for the tests.

#include <span>

#include "terrain/model/ring_offset.h"

namespace mdv::terrain {

// kEverySide weighs every inward corner against every side (the plain search: its
// events grow with the square of the corners); kSwept, what OffsetRing does, first
// runs the front without those events and then weighs each inward corner only against
// the sides whose front its path can meet. Both give the same offset.
enum class ReachSearch { kEverySide, kSwept };
RingOffset OffsetRingSearching(std::span<const PlanPoint> corners, double d, ReachSearch search);

}  // namespace mdv::terrain
