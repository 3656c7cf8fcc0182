#pragma once
// Text of a Currency the variant and the text records both write.

#include <cstdint>
#include <string>

namespace mdv::base::detail {

// Currency as text: exact from the scaled integer (a double would keep only 15 of its
// up to 19 digits), up to four decimals, trailing zeros dropped, no zero before a
// leading point (as CStr writes a Double).
std::string CurrencyText(int64_t scaled);

}  // namespace mdv::base::detail
