// A mesh written for other programs: the "TRIANGLE_MESH" text records and a VRML 2.0
// scene. Both files are built in memory and stored in one atomic step.

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/text_records.h"
#include "terrain/model/crlf_lines_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// value rounded to `decimals` places, halves to even, judged on the exact binary value
// (2.125 -> 2.12, 2.375 -> 2.38). Scaling and nearbyint answer directly unless the
// scaled value lies next to a half, where the product's own rounding could decide the
// tie; there the exact decimal conversion decides.
double RoundDecimalsHalfEven(double value, int decimals) {
  const double scale = decimals == 2 ? 100.0 : 10000.0;
  const double scaled = value * scale;
  if (!std::isfinite(scaled)) return value;
  const double frac = std::fabs(scaled - std::trunc(scaled));
  if (std::fabs(frac - 0.5) > std::fabs(scaled) * 1e-15) {
    return std::nearbyint(scaled) / scale;
  }
  char text[400];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  double rounded = value;
  if (r.ec == std::errc()) std::from_chars(text, r.ptr, rounded);
  return rounded;
}

// The shortest text of a rounded number, "." as the decimal point, a zero before a
// leading point; never "-0".
std::string VrmlNumber(double value) {
  return base::CStr(RoundDecimalsHalfEven(value, 2), base::LeadingZero::kKeep);
}

// Local date and time; the system's own date format is not portable, so a fixed one.
std::string DateLine() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

void TriangleMesh::SaveToTXT(const std::string& File, double& Scala, bool OpenForAppend) {
  if (Scala == 0) Scala = 1;
  const std::int32_t n = triangles_.count();
  base::TextRecordWriter out;
  out.Field(std::string_view("TRIANGLE_MESH"));
  out.Field(static_cast<double>(n));
  out.EndRecord();

  const double cx = bounds_.Min.X + (bounds_.Max.X - bounds_.Min.X) * 0.5;
  const double cy = bounds_.Min.Y + (bounds_.Max.Y - bounds_.Min.Y) * 0.5;
  const double z_base = bounds_.Min.Z;
  const MeshTriangleReader tris = triangles_.reader();
  for (std::int32_t i = 1; i <= n; ++i) {
    const MeshTriangle t = tris[static_cast<std::size_t>(i)];
    std::array<TerrainPoint, 4> corners{TerrainPoint{}, t.V1, t.V2, t.V3};
    std::array<TerrainPoint, 4> uv{};
    // Texture coordinates belong to the corners as stored, before any scaling.
    PlanarTextureCoords(std::span<const TerrainPoint>(corners), 3, bounds_, std::span(uv));
    if (Scala != 1) {
      for (std::size_t k = 1; k <= 3; ++k) {
        TerrainPoint& p = corners[k];
        p.X = (p.X - cx) * Scala + cx;
        p.Y = (p.Y - cy) * Scala + cy;
        p.Z = (p.Z - z_base) * Scala + z_base;
      }
    }
    out.Field(static_cast<double>(t.Group));
    for (std::size_t k = 1; k <= 3; ++k) {
      out.Field(RoundDecimalsHalfEven(corners[k].X, 2));
      out.Field(RoundDecimalsHalfEven(corners[k].Y, 2));
      out.Field(RoundDecimalsHalfEven(corners[k].Z, 2));
    }
    for (std::size_t k = 1; k <= 3; ++k) {
      out.Field(RoundDecimalsHalfEven(uv[k].X, 4));
      out.Field(RoundDecimalsHalfEven(uv[k].Y, 4));
    }
    out.Field(static_cast<double>(t.Color));
    out.EndRecord();
  }
  if (OpenForAppend) {
    out.AppendToFile(File);
  } else {
    out.SaveToFile(File);
  }
}

void TriangleMesh::SaveToWRL(const std::string& File) const {
  std::string out;
  AppendCrLfLine(out, "#VRML V2.0 utf8");
  AppendCrLfLine(out, "# Mendrova terrain library: triangle mesh");
  out += '#';
  AppendCrLfLine(out, DateLine());
  AppendCrLfLine(out, "");
  AppendCrLfLine(out, "#tx 0");
  AppendCrLfLine(out, "#ty 0");
  AppendCrLfLine(out, "NavigationInfo {headlight TRUE speed 300}");
  AppendCrLfLine(out, "Transform { children");
  AppendCrLfLine(out, "    Shape {");
  AppendCrLfLine(out, "        appearance");
  AppendCrLfLine(out, "        Appearance {");
  AppendCrLfLine(out, "            material");
  AppendCrLfLine(out, "            Material { ambientIntensity 0.5  diffuseColor   0 .8 .5}}");
  AppendCrLfLine(out, "");
  AppendCrLfLine(out, "");
  AppendCrLfLine(out, "geometry  DEF Default_DEF_Name");
  AppendCrLfLine(out, " IndexedFaceSet { ");
  AppendCrLfLine(out, "  coord Coordinate { ");
  AppendCrLfLine(out, "point [");
  AppendCrLfLine(out, "");
  // VRML's y axis points up: (X, Y, Z) becomes (X, Z, -Y).
  for (std::size_t i = 1; i < points().size(); ++i) {
    const TerrainPoint& p = points()[i];
    out += VrmlNumber(p.X);
    out += ' ';
    out += VrmlNumber(p.Z);
    out += ' ';
    out += VrmlNumber(-p.Y);
    AppendCrLfLine(out, ",");
  }
  AppendCrLfLine(out, "");
  AppendCrLfLine(out, "]");
  AppendCrLfLine(out, "}");
  AppendCrLfLine(out, "coordIndex  [ ");
  AppendCrLfLine(out, "");
  // V2, V1, V3 keeps the faces' orientation after the mirror of the axis change.
  const std::int32_t n = triangles_.count();
  for (std::int32_t i = 1; i <= n; ++i) {
    const MeshTriangle t = triangles_[static_cast<std::size_t>(i)];
    const std::int64_t a = base::CLng(t.V1.T);
    const std::int64_t b = base::CLng(t.V2.T);
    const std::int64_t c = base::CLng(t.V3.T);
    out += std::to_string(b - 1);
    out += ", ";
    out += std::to_string(a - 1);
    out += ", ";
    out += std::to_string(c - 1);
    AppendCrLfLine(out, ", -1, ");
  }
  AppendCrLfLine(out, "");
  AppendCrLfLine(out, "]");
  AppendCrLfLine(out, "}");
  AppendCrLfLine(out, "}");
  AppendCrLfLine(out, "}");
  base::WriteFileAtomic(File, out);
}

}  // namespace mdv::terrain
