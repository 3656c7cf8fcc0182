#pragma once
// The 3D preview's surfaces of a large TIN, of about a given number of triangles so that
// a frame stays short while the whole site shows as a closed surface. The preview shows
// the TIN thinned (SendThinTin). The regular grid (SendSampledTin) is the yardstick the
// thinning is held to: a grid node takes the elevation and colour of the TIN triangle it
// lies in; a node just outside the TIN (within one cell) is moved onto the TIN's nearest
// point, so the surface reaches the TIN's outline; farther nodes are left out, and with
// them the grid triangles that use them (holes and bays wider than a cell stay open).
// Grid triangles without plan area (nodes moved onto one straight side) are left out.

#include <cstdint>
#include <functional>
#include <vector>

#include "program/drawing_window/tin_thinning.h"

namespace mdv::drawing {
class Daviv3I;
}
namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::drawing_window {

// The grid surface: vertices relative to (cx, cy, cz), triangles counter-clockwise seen
// from above with the colour of the TIN triangle their first node lies in. It costs one
// pass over the TIN, so the 3D view's stand-in for drags is made this way too.
struct SampledTin {
  std::vector<double> x, y, z;
  struct Triangle {
    std::int32_t v[3];
    std::int32_t colour;
  };
  std::vector<Triangle> triangles;
};
// `go_on`, when given, is asked now and then with the share of the work done (0 ... 1);
// false stops the sampling, which then gives no triangles.
SampledTin SampleTin(const terrain::TriangleMesh& tr, std::int32_t triangles, double cx, double cy, double cz,
                     const std::function<bool(double)>& go_on = {});

// Puts the sampled surface into the viewer as one object, coordinates relative to the
// centre of the TIN's extents (as the TIN's own push does), then NormalizeScene,
// AutoCenter and DrawScene. Returns the triangles put in.
std::int32_t SendSampledTin(const terrain::TriangleMesh& tr, drawing::Daviv3I& viewer, std::int32_t triangles);

// Puts the TIN thinned to about `triangles` (ThinTinToBudget; a large TIN first in
// tiles at once) into the viewer as one object, in the same frame as SendSampledTin,
// then NormalizeScene, AutoCenter and DrawScene. The sampled grid had cut a quarry's
// benches into a saw-tooth; the thinned TIN keeps its own vertices where the relief
// bends, at any size. Returns the triangles put in.
std::int32_t SendThinTin(const terrain::TriangleMesh& tr, drawing::Daviv3I& viewer, std::int32_t triangles);
// Its two halves: the TIN thinned, in the frame SendSampledTin uses (`go_on` as for
// SampleTin, asked on the calling thread; stopped, no triangles), then put into the
// viewer.
ThinTin ThinPreview(const terrain::TriangleMesh& tr, std::int32_t triangles,
                    const std::function<bool(double)>& go_on = {});
std::int32_t PutThinTin(const terrain::TriangleMesh& tr, const ThinTin& thin, drawing::Daviv3I& viewer);

// The threads a large TIN is thinned on: the cores this process may run on, or, when
// set (tests: the preview does not depend on it), that many; 0 sets it back.
void SetPreviewThreads(unsigned threads);
unsigned PreviewThreads();

}  // namespace mdv::drawing_window
