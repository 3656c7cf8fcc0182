#pragma once
// The records and codes every class of the terrain library shares.

#include <cstdint>

namespace mdv::terrain {

// A point of a list or mesh. T is a tag number: the point's own index when it was
// added with 0; in the vertices of mesh triangles, the vertex's index in the point table.
struct TerrainPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
  double T = 0;
};

// Bounds as two corners. Empty bounds hold 1e30 in every minimum and -1e30 in every
// maximum (see ResetBounds).
struct Extents {
  TerrainPoint Min;
  TerrainPoint Max;
};

// A plan point: polygons for PointInPolygon, constraint segments, plan polylines.
struct PlanPoint {
  double X = 0;
  double Y = 0;
};

// A triangle of a mesh's compact table: the numbers of its three points and its
// colour (16 bytes; its group and selection are held beside the table, see
// MeshTriangleTable).
struct CompactTriangle {
  std::int32_t I1 = 0;
  std::int32_t I2 = 0;
  std::int32_t I3 = 0;
  std::int32_t Color = 0;
};

// Kinds of lists and meshes (the Model field).
enum cEnumModel : std::int32_t {
  tdPoint = 1,
  tdSection = 3,
  tdCurveLevel = 4,
  tdPolyline = 6,
  tdPolygon = 7,
  tdTriangleMesh = 30,
  tdSquareQuadMesh = 40,
  csHull = 1100,
  csHole = 1200,
  csPath = 1300,
};

// Result codes every terrain class keeps in LastErrorCode.
enum cExitCodes : std::int32_t {
  ecNoErrors = 0,
  ecInterruptByUser = 1,
  ecWrongConstraints = 2,
  ecMissingData = 3,
  ecWrongPolygon = 4,
  ecGeneralFailure = 1000,
  ecWrongFormat = 1002,
};

}  // namespace mdv::terrain
