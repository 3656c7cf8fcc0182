#pragma once
// Our own triangulation, the yardstick the terrain analyses are measured against.

#include <memory>

namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain

namespace mdv::bench {

// Initialise + GetTriangleMesh of a copy of `pts`; `seconds`, when given, gets the time.
std::unique_ptr<terrain::TriangleMesh> Triangulate(const terrain::PointList& pts, double* seconds = nullptr);

}  // namespace mdv::bench
