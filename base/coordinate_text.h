#pragma once
// Reading a coordinate from a file's text, shared by the imports (survey text, DXF).

#include <string_view>

namespace mdv::base {

// The whole text one finite number: blanks and tabs around allowed, a leading "+", ","
// read as "." when the text has no ".". False (`out` unspecified) for anything else:
// empty, "nan", "inf", trailing text, a value beyond a double.
bool ReadCoordinate(std::string_view text, double* out);

}  // namespace mdv::base
