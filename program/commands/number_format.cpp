/*
 * Takes the text of a double from base::CStr and turns its commas into points.
 */
#include "program/commands/number_format.h"

#include <algorithm>

#include "base/numbers.h"

namespace mdv::commands {

std::string CStr1(double value) {
  std::string text = base::CStr(value, base::LeadingZero::kKeep);
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

}  // namespace mdv::commands
