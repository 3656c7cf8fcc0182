#pragma once
// Private to the terrain library: how a level meets a triangle, for the contour tracing
// and the horizontal split alike.

#include <cstdint>

namespace mdv::terrain {

// Case of (class of m1, class of m2, class of m3); classes 0 below, 1 on, 2 above.
constexpr std::int8_t kLevelCase[3][3][3] = {
    {{0, 0, 8}, {0, 2, 5}, {7, 6, 9}},
    {{0, 3, 4}, {1, 3, 1}, {4, 3, 0}},
    {{9, 6, 7}, {5, 2, 0}, {8, 0, 0}},
};

// The class of a vertex h above the level.
inline int LevelClass(double h) { return h < 0 ? 0 : (h == 0 ? 1 : 2); }

}  // namespace mdv::terrain
