#pragma once
// What the surface generators offer the terrain classes: marching cubes, the
// library-wide kriging parameters and kriging onto a grid, the gradient of a regular
// grid, and the butterfly subdivision on the shared vertex list of the vertex grid.
// The anisotropic mesher is in anisotropic_triangulator.h.
//
// Arrays keep the library's numbering: a 1-based vector holds an unused slot 0, and a
// grid dimensioned (0..nx, 0..ny) is stored with the first index fastest, element
// (i, j) at i + j * (nx + 1). A span shorter than its stated size throws Error 9.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/variant.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PointList;
class QuadMesh;
class TriangleMesh;

// Keys of the kriging parameters, with the commands and answers of
// SetKrigingParameter and GetKrigingParameter.
// The most grid nodes (xCells x yCells) kriging builds: beyond them the grid and its
// quads would not fit in memory, and GetKriging raises Error 7.
inline constexpr std::int64_t kKrigingMostNodes = std::int64_t{1} << 26;

enum cKrigingConstants : std::int32_t {
  KG_DEFAULT = 0,
  KG_DialogShow = -1,
  KG_LoadFile = -2,
  KG_DialogStatus = -3,
  KG_DialogWasCancelled = -4,
  KG_DialogWasConfirmed = -5,
  KG_DialogLangEnglish = -150,
  KG_DialogLangItalian = -151,
  // Variogram models (values of KG_VariogramType1..4).
  KG_Spherical = 1,
  KG_Exponential = 2,
  KG_Gaussian = 3,
  KG_PowerAndLinear = 4,
  // Fields: Long fields round half to even, the others are Doubles.
  KG_MinTrimLim = 101,
  KG_MaxTrimLim = 102,
  KG_NdiscX = 103,  // Long
  KG_NdiscY = 104,  // Long
  KG_MinDataNum = 105,  // Long
  KG_MaxDataNum = 106,  // Long
  KG_MaxPntRadius = 107,
  KG_KrigeType = 108,  // Long
  KG_zMean = 109,  // simple kriging's mean; NaN (the default): the data's
  KG_Nugget = 110,
  KG_TotalVariograms = 111,  // Long
  KG_VariogramType1 = 112,  // Long, to KG_VariogramType4 = 115
  KG_VariogramType2 = 113,
  KG_VariogramType3 = 114,
  KG_VariogramType4 = 115,
  KG_Scale1 = 116,
  KG_Scale2 = 117,
  KG_Scale3 = 118,
  KG_Scale4 = 119,
  KG_Azimuth1 = 120,
  KG_Azimuth2 = 121,
  KG_Azimuth3 = 122,
  KG_Azimuth4 = 123,
  KG_Coeff1 = 124,
  KG_Coeff2 = 125,
  KG_Coeff3 = 126,
  KG_Coeff4 = 127,
  KG_Aniso1 = 128,
  KG_Aniso2 = 129,
  KG_Aniso3 = 130,
  KG_Aniso4 = 131,
  KG_xCells = 132,  // Long
  KG_yCells = 133,  // Long
};

// A triangle as copies of its three vertices.
struct PointTriangle {
  TerrainPoint V1;
  TerrainPoint V2;
  TerrainPoint V3;
};

// --- Marching cubes --------------------------------------------------------------------------

// The iso-surface at `iso` of a regular grid. descriptor[1..11]: node counts nx, ny, nz,
// origin X, Y, Z, steps X, Y, Z, smallest and largest value; field: the values at
// nodes (0..nx, 0..ny, 0..nz), first index fastest. A corner counts as inside when
// its value is at or below iso; the triangles face the side above iso. Cubes are
// visited i, j, k with k fastest; triangles receives 1..count (slot 0 unused), each
// with its own three points (T 0). Fewer than 2 nodes along an axis make no cube, a
// cube with a NaN corner is skipped. At 400,000 triangles the message "Sorry, to
// complicated scene, Number of reguired triangles > 1 200 000" is shown once and the
// 400,000 are kept. The case table is read from the data folder's cell_table.dat on
// first use: Error 53 when it is missing, Error 5 naming the record when malformed.
// Error 9 when the field is smaller than the descriptor says.
void ExtractIsoSurface(std::span<const double> descriptor, std::span<const double> field,
                       double iso, std::vector<PointTriangle>& triangles, std::int32_t& count);

// --- Kriging ------------------------------------------------------------------------------------

// Sets one field of the library-wide kriging parameters (keys 101 to 133), or:
// KG_DEFAULT resets them to the defaults and, when value is a number from 1 to 4,
// sets KG_VariogramType1 to it; KG_LoadFile reads the 220-byte parameter record from
// the file named by value when the name is longer than 2 characters (Error 53 when
// there is no such file, Error 62 when it is shorter, the parameters unchanged);
// KG_DialogShow shows the parameter window KPar modally (Italian captions when value
// is KG_DialogLangItalian): confirmed, its edited copy becomes the working record and
// KG_DialogStatus reads KG_DialogWasConfirmed; cancelled, nothing changes but
// KG_DialogStatus, which reads KG_DialogWasCancelled until the next other set. Other keys change nothing. A value that does not convert throws the
// conversion error (13, or 6 for a Long out of range) and changes nothing.
void SetKrigingParameter(cKrigingConstants key, const base::Variant& value);

// The field's value as a Long or a Double for keys 101 to 133; for KG_DialogStatus
// the outcome of the last dialog (0 before any); Empty for any other key.
base::Variant GetKrigingParameter(cKrigingConstants key);

// The kriged elevations of the source's points on the xCells x yCells grid over their
// extents, as quads row by row from the south-west, corners counter-clockwise from the
// lower left. Quads with a node that got no estimate (too few samples in reach, a
// singular system) are left out. Null, after a message, without a variogram
// (KG_TotalVariograms 0: "Missing Krige's parameters. "), when a capacity is exceeded
// ("Error <code> in KTB2D") or when the estimates are all equal or none was made
// (base::Word::kKrigedGridFlat); null without a message for fewer than 2 nodes a side. Points
// without a finite position are no samples. Error 7 for a grid beyond 2^26 nodes.
std::unique_ptr<QuadMesh> KrigeToQuadMesh(const PointList& source);
std::unique_ptr<QuadMesh> KrigeToQuadMesh(const TriangleMesh& source);

// --- Grid gradient ------------------------------------------------------------------------------

struct GradientVector {
  double DzDx = 0;
  double DzDy = 0;
};

// Slope of the grid Z(i, j) at every node i = 1..nx, j = 1..ny, into G(i, j). X(1..nx)
// and Y(1..ny) are the node coordinates; the spacing is taken from the first nodes:
// central differences over two cells, (Z(i+1, j) - Z(i-1, j)) / (X(3) - X(1)), inside
// and along the border, one-sided differences over one cell, with X(2) - X(1), across
// the border. Z and G are dimensioned (0..nx, 0..ny). Error 5 when nx or ny is below
// 2, Error 11 when a spacing it divides by is 0.
void GridGradient(std::span<const double> X, std::span<const double> Y, std::span<const double> Z,
                  std::int32_t nx, std::int32_t ny, std::span<GradientVector> G);

// --- Shared vertex list and butterfly subdivision ---------------------------------------------

// Replaces the shared vertex list of the vertex grid (GridVertices) by the list's
// points 1..Count: X, Y and Z, T 0.
void PointListToGridVertices(const PointList& pl);

// The butterfly triangle table: triangle k is ButterflyTriangles()[k] (slot 0 unused),
// each vertex's T the number of its vertex in the shared vertex list. Callers fill it
// and read it back around ButterflySubdivide.
std::vector<PointTriangle>& ButterflyTriangles();

// nTimes butterfly subdivision passes over the table, new vertices appended to the
// shared vertex list; mode, compared upper-cased: "GLOBAL" splits every triangle in
// four, "ADAPTIVE" only the edges whose butterfly point lies off the edge's midpoint
// by more than a sixteenth of its length. Any other mode, or a triangle naming no
// vertex of the list, leaves the table and the list as they are. Afterwards every
// triangle's points are copies of its vertices, T their numbers; triangles keep
// their orientation. An edge on the border takes its midpoint, an inner edge without
// a wing vertex 3/8 (a + b) + 1/8 (c + d); both keep planes planar. Passes stop
// before the table would outgrow 32-bit corner numbers.
void ButterflySubdivide(std::int32_t nTimes, const std::string& mode);

}  // namespace mdv::terrain
