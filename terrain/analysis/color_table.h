#pragma once
// Colour tables for elevation maps: Long RGB colours (0x00BBGGRR) indexed from 0.

#include <cstdint>
#include <vector>

namespace mdv::terrain {

// A table 0..n - 1. The sizes 2, 16, 256 and 1280 hold their ramps (white and grey;
// blue through green to red; magenta, blue, cyan, green, yellow, red); any other
// size gives zeros, and a size below 1 an empty table.
std::vector<std::int32_t> BuildColorTable(std::int32_t nColors);

}  // namespace mdv::terrain
