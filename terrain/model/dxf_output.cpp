// DXF text of point lists and meshes, written by the library itself (it never links
// the drawing library). A call builds its text in memory and then replaces or extends
// the file in one atomic step, so a failed call leaves the file as it was.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/dxf_line_types.h"
#include "base/error.h"
#include "base/numbers.h"
#include "terrain/model/crlf_lines_p.h"
#include "terrain/model/dxf_output_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr int kMaxCount = 14;

// Group code and value, each on its own line.
void Pair(std::string& out, std::string_view code, std::string_view value) {
  AppendCrLfLine(out, code);
  AppendCrLfLine(out, value);
}

void Pair(std::string& out, std::string_view code, double value) {
  Pair(out, code, DotDecimalText(value));
}

// The colour lines, written only for a colour that was given and is not -1.
void ColourPair(std::string& out, const std::optional<std::int32_t>& colour) {
  if (colour && *colour != -1) Pair(out, "62", base::CStr(*colour));
}

// Header values carry seven spaces ahead of the number.
void ExtentPair(std::string& out, std::string_view code, double value) {
  std::string text(7, ' ');
  text += DotDecimalText(value);
  Pair(out, code, text);
}

// Checked before anything is built, so a bad mode writes nothing.
void CheckOpenMode(std::int32_t OpenMode) {
  if (OpenMode != 0 && OpenMode != 1) {
    std::string text = "DXF OpenMode must be 0 (append) or 1 (create or replace), not ";
    text += std::to_string(OpenMode);
    throw base::Error(base::kErrInvalidCall, text);
  }
}

// OpenMode 1 replaces the file; 0 appends to it, creating it when missing.
void Store(const std::string& FileName, std::int32_t OpenMode, const std::string& text) {
  if (OpenMode == 0) {
    // Only a missing file starts empty; an unreadable one is reported, not replaced.
    std::string whole;
    base::ReadFileIfExists(FileName, whole);
    whole += text;
    base::WriteFileAtomic(FileName, whole);
  } else {
    base::WriteFileAtomic(FileName, text);
  }
}

constexpr std::string_view kLayers[] = {"POINTS", "TRIANGLES", "LINES"};

void StandardHeader(std::string& out, const Extents& b) {
  WriteDxfHeader(out, b.Min.X, b.Min.Y, b.Min.Z, b.Max.X, b.Max.Y, b.Max.Z,
                 {std::begin(kLayers), std::end(kLayers)});
}

}  // namespace

std::string DotDecimalText(double value, std::optional<int> count) {
  if (count && *count < 0) {
    std::string text = "DotDecimalText: negative digit count ";
    text += std::to_string(*count);
    throw base::Error(base::kErrInvalidCall, text);
  }
  std::string s = base::CStr(value, base::LeadingZero::kKeep);
  if (s.empty()) s.push_back('0');
  if (!count || s.find('E') != std::string::npos) return s;
  const std::size_t n = static_cast<std::size_t>(*count < kMaxCount ? *count : kMaxCount);
  const std::size_t point = s.find('.');
  if (point == std::string::npos) {
    s += '.';
    s.append(n, '0');
    return s;
  }
  // Cut the fraction to n digits, then pad it to n with zeros.
  s.resize(point + 1 + n, '0');
  return s;
}

void WriteDxfHeader(std::string& out, double xmin, double ymin, double zmin, double xmax,
                    double ymax, double zmax, const std::vector<std::string_view>& layers) {
  Pair(out, "0", "SECTION");
  Pair(out, "2", "HEADER");
  Pair(out, "9", "$EXTMIN");
  ExtentPair(out, "10", xmin);
  ExtentPair(out, "20", ymin);
  ExtentPair(out, "30", zmin);
  Pair(out, "9", "$EXTMAX");
  ExtentPair(out, "10", xmax);
  ExtentPair(out, "20", ymax);
  ExtentPair(out, "30", zmax);
  Pair(out, "9", "$WORLDVIEW");
  Pair(out, "70", "1");
  Pair(out, "0", "ENDSEC");

  Pair(out, "0", "SECTION");
  Pair(out, "2", "TABLES");
  Pair(out, "0", "TABLE");
  Pair(out, "2", "LTYPE");
  Pair(out, "70", "9");
  for (const base::DxfLineType& t : base::DxfLineTypes()) {
    Pair(out, "0", "LTYPE");
    Pair(out, "2", t.name);
    Pair(out, "70", "0");
    Pair(out, "3", t.description);
    Pair(out, "72", "65");
    Pair(out, "73", t.items);
    Pair(out, "40", t.total);
    for (std::string_view d : t.dashes) Pair(out, "49", d);
  }
  Pair(out, "0", "ENDTAB");

  // The count line of the layer table is fixed at 4, whatever the number of layers.
  Pair(out, "0", "TABLE");
  Pair(out, "2", "LAYER");
  Pair(out, "70", "4");
  for (std::string_view name : layers) {
    Pair(out, "0", "LAYER");
    Pair(out, "2", name);
    Pair(out, "70", "0");
    Pair(out, "62", "   7");
    Pair(out, "6", "CONTINUOUS");
  }
  Pair(out, "0", "ENDTAB");
  Pair(out, "0", "ENDSEC");

  Pair(out, "0", "SECTION");
  Pair(out, "2", "ENTITIES");
}

void WriteDxfTrailer(std::string& out) {
  Pair(out, "  0", "ENDSEC");
  Pair(out, "  0", "EOF");
}

void PointList::SaveToDXF(const std::string& FileName, std::int32_t OpenMode,
                          std::int32_t SaveMode, bool AddHeader, bool AddEOF,
                          std::optional<std::int32_t> Color) {
  CheckOpenMode(OpenMode);
  std::string out;
  if (AddHeader) StandardHeader(out, bounds_);
  const std::size_t n = points_.size() - 1;
  if (SaveMode == 2) {
    for (std::size_t i = 1; i < n; ++i) {
      const TerrainPoint& a = points_[i];
      const TerrainPoint& b = points_[i + 1];
      Pair(out, "0", "LINE");
      Pair(out, "8", "LINES");
      ColourPair(out, Color);
      Pair(out, "10", a.X);
      Pair(out, "20", a.Y);
      Pair(out, "30", a.Z);
      Pair(out, "11", b.X);
      Pair(out, "21", b.Y);
      Pair(out, "31", b.Z);
    }
  } else {
    for (std::size_t i = 1; i <= n; ++i) {
      const TerrainPoint& p = points_[i];
      Pair(out, "0", "POINT");
      Pair(out, "8", "POINTS");
      ColourPair(out, Color);
      Pair(out, "10", p.X);
      Pair(out, "20", p.Y);
      Pair(out, "30", p.Z);
    }
  }
  if (AddEOF) WriteDxfTrailer(out);
  Store(FileName, OpenMode, out);
}

void TriangleMesh::SaveToDXF(const std::string& FileName, std::int32_t OpenMode,
                             std::int32_t SaveMode, bool AddHeader, bool AddEOF,
                             std::optional<std::int32_t> Color) {
  CheckOpenMode(OpenMode);
  std::string out;
  if (AddHeader) StandardHeader(out, bounds_);
  const std::int32_t n = triangles_.count();
  // Read through the const table: a mutable access would mark the triangles changed.
  const MeshTriangleReader tris = triangles_.reader();
  for (std::int32_t i = 1; i <= n; ++i) {
    const MeshTriangle t = tris[static_cast<std::size_t>(i)];
    if (SaveMode == 3) {
      Pair(out, "0", "3DFACE");
      Pair(out, "8", "TRIANGLES");
      Pair(out, "70", "8");
      ColourPair(out, Color);
      const TerrainPoint* corners[] = {&t.V1, &t.V2, &t.V3, &t.V1};
      for (int k = 0; k < 4; ++k) {
        const char digit = static_cast<char>('0' + k);
        Pair(out, std::string{'1', digit}, corners[k]->X);
        Pair(out, std::string{'2', digit}, corners[k]->Y);
        Pair(out, std::string{'3', digit}, corners[k]->Z);
      }
    } else {
      const TerrainPoint* ends[] = {&t.V1, &t.V2, &t.V3, &t.V1};
      for (int k = 0; k < 3; ++k) {
        Pair(out, "0", "LINE");
        Pair(out, "8", "TRIANGLES");
        ColourPair(out, Color);
        Pair(out, "10", ends[k]->X);
        Pair(out, "20", ends[k]->Y);
        Pair(out, "11", ends[k + 1]->X);
        Pair(out, "21", ends[k + 1]->Y);
      }
    }
  }
  if (AddEOF) WriteDxfTrailer(out);
  Store(FileName, OpenMode, out);
}

}  // namespace mdv::terrain
