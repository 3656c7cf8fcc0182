#pragma once
// The terrain library's own DXF text: header, tables and trailer that frame the
// entities of PointList::SaveToDXF and TriangleMesh::SaveToDXF, and the number text
// they share. Every line ends with CR LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::terrain {

// A number with "." as the decimal point whatever the locale: up to 15 significant
// digits, no trailing zeros, a zero before a leading point (0.5), exponent form beyond
// the fixed range (1E+30). With a count n the fraction is cut (not rounded) or padded
// with zeros to exactly n digits: 1.23456 -> "1.23", 3 -> "3.00"; a count of 0 leaves
// the bare point ("3."); counts above 14 act as 14. A text in exponent form is returned
// without the count applied, since cutting its digits would change the value. Throws
// Error 5 for a negative count.
std::string DotDecimalText(double value, std::optional<int> count = std::nullopt);

// HEADER (extents), TABLES (nine line types, one layer per name) and the opening of
// the ENTITIES section, appended to `out`. No names give an empty layer table.
void WriteDxfHeader(std::string& out, double xmin, double ymin, double zmin, double xmax,
                    double ymax, double zmax, const std::vector<std::string_view>& layers);
// The end of the ENTITIES section and the end-of-file marker.
void WriteDxfTrailer(std::string& out);

}  // namespace mdv::terrain
