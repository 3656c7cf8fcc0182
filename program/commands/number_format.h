#pragma once
// Numbers written for other programs' text files.

#include <string>

namespace mdv::commands {

// The number's text with "." as decimal separator, whatever the locale.
std::string CStr1(double value);

}  // namespace mdv::commands
