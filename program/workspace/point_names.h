#pragma once
// Names of new survey points: numbers no point of the survey holds, so that one name
// never stands for two places.

#include <cstdint>
#include <string>

namespace mdv::terrain {
class PointList;
}

namespace mdv::workspace {

// The first number of a run of new names: one above the point count and above every
// name of the survey that is a whole number (digits only).
std::int64_t FirstFreeNumber(const terrain::PointList& pt);

// Whether a point of the survey other than `except` is named `name` (compared exactly,
// as the link texts and the data browser show names, apart from blanks around).
bool NameHeld(const terrain::PointList& pt, const std::string& name, std::int32_t except = 0);

}  // namespace mdv::workspace
