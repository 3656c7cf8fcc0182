/*
 * Hands the control both the FormatNum text and the full double, so 1/3 can look rounded and still
 * come back whole. Reading asks for the kept number first and parses the text only when there is
 * none.
 */
#include "program/services/shown_number.h"

#include <cstring>

#include "base/variant.h"
#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "program/services/number_text.h"

namespace mdv::program {

void ShowNumber(platform::TextBox& box, double value) { box.ShowNumber(FormatNum(base::Variant(value)), value); }

void ShowNumber(platform::FlexGrid& grid, int row, int col, double value) {
  grid.CellNumber(row, col, FormatNum(base::Variant(value)), value);
}

std::optional<double> BoxNumber(const std::string& field, const platform::TextBox& box, TypedKind kind) {
  if (const std::optional<double> kept = box.KeptNumber()) return kept;
  return CheckedNumber(field, box.Text(), kind);
}

std::optional<double> CellNumber(const std::string& field, const platform::FlexGrid& grid, int row, int col,
                                 TypedKind kind) {
  if (const std::optional<double> kept = grid.KeptNumber(row, col)) return kept;
  return CheckedNumber(field, std::string(grid.TextMatrix(row, col)), kind);
}

// Unlike ==, comparing bytes tells 0.0 from -0.0 and finds a NaN equal to itself.
bool SameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace mdv::program
