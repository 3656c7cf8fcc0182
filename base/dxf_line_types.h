#pragma once
// The line types every DXF file of the system declares in its LTYPE table. Both the
// drawing library's writer and the terrain library's own DXF output write them, and
// neither may depend on the other, so the table lives here.

#include <string_view>
#include <vector>

namespace mdv::base {

struct DxfLineType {
  std::string_view name;         // group 2
  std::string_view description;  // group 3: the pattern drawn in characters
  std::string_view items;        // group 73: number of dash items
  std::string_view total;        // group 40: pattern length
  std::vector<std::string_view> dashes;  // group 49, one per item
};

// In the order they are written.
const std::vector<DxfLineType>& DxfLineTypes();

}  // namespace mdv::base
