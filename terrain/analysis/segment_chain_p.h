#pragma once
// Private to the terrain library: the chaining of segments into one line shared by the
// Voronoi cells and the concave hull.
//
// From the first segment: add its start, mark it used, and go on with the first
// unused segment (in table order) whose start equals its end within 0.001 in X, Y and
// Z; when there is none, add the end and stop. Segments left unused stay out.

#include <cstdint>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

struct ChainSegment {
  TerrainPoint start, end;
};

// The chain's points in order (empty for no segments). Short tables are scanned; long
// ones are looked up through a hash of the starts, with the same answer.
std::vector<TerrainPoint> ChainFromFirst(const std::vector<ChainSegment>& segments);
// The same into `out`, with `used` as scratch: for a caller chaining many small sets,
// whose buffers then serve them all.
void ChainFromFirst(const std::vector<ChainSegment>& segments, std::vector<TerrainPoint>& out,
                    std::vector<std::uint8_t>& used);

}  // namespace mdv::terrain
