#pragma once
// A TIN clipped to a closed outline: the ground inside it, whatever the outline's
// vertex count.

#include <cstdint>
#include <memory>

namespace mdv::terrain {

class PointList;
class TriangleMesh;

// The triangles of `ground` inside the ring `outline` (closed; its last vertex may
// repeat its first), and the pieces of those it crosses, cut along it. Every piece
// lies in one triangle of the ground, and its new corners (the ring's vertices, the
// points where the ring meets the ground's edges) take the ground's elevation there,
// so the surface inside is the ground's and its volumes do not depend on how many
// vertices the ring has. A ring vertex off the ground keeps its own elevation (no
// piece of ground lies there). `code` is the triangulator's code for the pieces
// (ecWrongConstraints when a cut could not be made or nothing lies inside, ecMissingData
// for a ring of fewer than 3 places). `boundary`, when given, receives the ring with
// its crossings of the ground's edges in order (the outline that follows the ground),
// those within 1 cm of a vertex before them or of the next ring vertex left out.
std::unique_ptr<TriangleMesh> ClipToOutline(const TriangleMesh& ground, const PointList& outline,
                                            std::int32_t& code, PointList* boundary = nullptr);

}  // namespace mdv::terrain
