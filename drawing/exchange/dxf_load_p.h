#pragma once
// What the two pooled loaders share. Private to the drawing library.

#include <cstdint>
#include <string>

namespace mdv::base {
class Error;
}

namespace mdv::drawing {

// The loaders read the clock once per batch of this many groups.
inline constexpr int kGroupsPerClockRead = 4096;

// The "DXF incompleto" message box with the error's description.
void ShowLoadFault(const base::Error& e);
// A colour group's value as a QB palette index; 256 ("by layer") as the by-layer
// marker. Error 6 when it does not fit a Long.
std::int32_t DxfColourIndex(double v);
// A pending QB index as a record's colour: its RGB value, the marker kept.
std::int32_t DxfRecordColour(std::int32_t qb);
// The first "%%" and the character after it become a degree sign.
std::string DegreeSign(std::string text);

}  // namespace mdv::drawing
