#pragma once
// Inside marching cubes: the case table, open to the tests.

#include <array>
#include <cstdint>
#include <string_view>

namespace mdv::terrain {

// Per case 0..255: edges[case] = the number of cut edges m, then the m edges;
// triangles[case] = the number of triangles n, then three edges a triangle.
struct CaseTable {
  std::array<std::array<std::int16_t, 13>, 256> edges;
  std::array<std::array<std::int16_t, 31>, 256> triangles;
};

// Reads the text of cell_table.dat: 256 records of 54 whole numbers (9 not used, 13
// edges, 31 triangles, -99). A malformed record throws Error 5 naming it.
CaseTable ParseCaseTable(std::string_view text);

// The table of the data folder's cell_table.dat, read on first use ($MDV_DATA_DIR, else
// ../data or ../share/mendrova beside the executable). A missing file throws Error 53,
// a malformed one Error 5; either way the next call reads the file again.
const CaseTable& LoadCaseTable();

}  // namespace mdv::terrain
