/*
 * Turns one coordinate text into a finite double, with either a point or a comma as the decimal
 * mark.
 */
#include "base/coordinate_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace mdv::base {

bool ReadCoordinate(std::string_view text, double* out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 64) return false;
  char buffer[64];
  const bool has_point = text.find('.') != std::string_view::npos;
  // Without a point, "3,5" reads as 3.5; "1,234.5" keeps its comma, where parsing stops, and is
  // refused.
  for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = !has_point && text[i] == ',' ? '.' : text[i];
  const auto [end, ec] = std::from_chars(buffer, buffer + text.size(), *out);
  // from_chars also accepts "inf" and "nan"; *out may be overwritten even on false.
  return ec == std::errc() && end == buffer + text.size() && std::isfinite(*out);
}

}  // namespace mdv::base
