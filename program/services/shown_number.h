#pragma once
// Numbers a form shows and reads back. A box or grid cell is filled with the display's
// rounding of a stored number and keeps the number itself: read back while the user has
// not changed its text, it gives the stored number to the bit, so OK or Apply without a
// change changes nothing. A changed text goes through the one number check.

#include <optional>
#include <string>

#include "program/services/typed_number.h"

namespace mdv::platform {
class FlexGrid;
class TextBox;
}  // namespace mdv::platform

namespace mdv::program {

// `value` in `box` (or a grid's cell) as FormatNum writes it, kept behind the text.
void ShowNumber(platform::TextBox& box, double value);
void ShowNumber(platform::FlexGrid& grid, int row, int col, double value);

// The number a box (or cell) holds: the one it was shown with while its text is
// unchanged, else its text through CheckedNumber for `field` (nothing when refused,
// said in words).
std::optional<double> BoxNumber(const std::string& field, const platform::TextBox& box, TypedKind kind);
std::optional<double> CellNumber(const std::string& field, const platform::FlexGrid& grid, int row, int col,
                                 TypedKind kind);

// The same number to the bit, as a kept number comes back (-0 is not 0): a form writes
// back a number only when it is not.
bool SameNumber(double a, double b);

}  // namespace mdv::program
