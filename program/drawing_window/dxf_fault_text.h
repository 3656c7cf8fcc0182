#pragma once
// How every DXF route (the two imports, "Constraints only", Insert DXF) words a file
// that went out of step and the entities it lacks a coordinate of, so the user reads one
// report whichever way the file came in.

#include <cstdint>
#include <string>
#include <string_view>

namespace mdv::drawing {
class cDXFPooled;
}

namespace mdv::drawing_window {

// From which line the file is out of step and what that means, then the entity being
// read there (`entity`, begun at `entity_line`), which is left out with it; no word of
// an entity when `entity` is empty.
std::string OutOfStepText(std::int64_t line, std::string_view entity, std::int64_t entity_line);

// The fault that ended a pooled load: out of step as above, else its description with
// the line where it stopped; empty when the load read the whole file.
std::string PooledFaultText(const drawing::cDXFPooled& pooled);

// The entities left out for lacking a coordinate: how many (`count`), and the first
// (`first`, begun at `first_line`).
std::string LackingText(std::int64_t count, std::string_view first, std::int64_t first_line);

// The entities of a plan's frame (scale bar, grid, legend of this program's own export)
// left out: "Left out as the program's own frame (scale, grid, legend): 33 entities."
std::string FrameLeftOutText(std::int64_t count);

}  // namespace mdv::drawing_window
