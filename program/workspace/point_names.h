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

// The name to propose for a point: `wanted` when it is not empty and no point but
// `except` holds it, else the first free number.
std::string FreeName(const terrain::PointList& pt, const std::string& wanted, std::int32_t except = 0);

// A name typed for point `except` (0 for a new one) that another point holds: a box
// says so, naming it, and the result is true.
bool RefuseHeldName(const terrain::PointList& pt, const std::string& name, std::int32_t except = 0);

}  // namespace mdv::workspace
