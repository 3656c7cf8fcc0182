#pragma once
// A TIN thinned to a triangle budget for the 3D views: edges are collapsed onto the
// TIN's own vertices, the collapse that moves the surface least vertically first, so
// that vertices stay where the relief bends (bench edges, crests, toes) and flat ground
// gives way. The outline's vertices stay, so the thinned surface covers the TIN's
// footprint exactly, holes and bays included.

#include <cstdint>
#include <functional>
#include <vector>

namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::drawing_window {

struct ThinTin {
  // Vertices relative to the centre given, in the order triangles first use them.
  std::vector<double> x, y, z;
  struct Triangle {
    std::int32_t v[3];  // counter-clockwise seen from above
    std::int32_t source;  // the TIN triangle (1-based) whose colour it takes
  };
  std::vector<Triangle> triangles;
  // A bound on the vertical distance of any vertex left out from the thinned surface
  // (metres): each collapse adds the most it moved the surface to what its triangles
  // carried.
  double error = 0;
};

// A TIN's coordinates in whole micrometres from its own lowest corner (the minima of
// its extents): a shift to another origin rounds coordinates differently far below the
// micrometre, so the same survey gives the same whole numbers, and everything reckoned
// from them the same bits, at every origin; reckoned from the coordinates themselves,
// costs and tiles had come out otherwise near their bounds.
class GroundLattice {
 public:
  static constexpr double kPerMetre = 1e6;
  // `cx`, `cy`, `cz`: the centre the corners are given relative to, itself taken to the
  // nearest micrometre of the lattice.
  GroundLattice(const terrain::TriangleMesh& tr, double cx, double cy, double cz);
  // Triangle t's nine coordinates (x, y, z of each corner) as micrometres from the
  // lowest corner (`steps`) and in metres from the centre (`p`).
  void Corners(std::int32_t t, std::int64_t* steps, double* p) const;
  // The extents' far corner in micrometres from the lowest.
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }

 private:
  const terrain::TriangleMesh& tr_;
  double x0_ = 0, y0_ = 0, z0_ = 0;
  std::int64_t cx_ = 0, cy_ = 0, cz_ = 0, width_ = 0, height_ = 0;
};

// The TIN thinned to at most `budget` triangles (fewer triangles when the outline's
// vertices alone need more, or when no collapse keeps the plan unfolded). Triangles
// without plan area are left out. Ties between collapses of equal error (to the
// micrometre) go to the vertex first from the south, then from the west, and the
// triangles come out in an order of their corners' places, so the same survey thins
// alike at every origin whatever order its TIN numbers points and triangles in (its
// corners taken on the GroundLattice). `go_on`, when given, is asked now and then
// with the share of the work done (0 ... 1); false stops the thinning, which then
// gives no triangles.
ThinTin ThinTinToBudget(const terrain::TriangleMesh& tr, std::int32_t budget, double cx, double cy, double cz,
                        const std::function<bool(double)>& go_on = {});
// The same for `n` triangles whose nine coordinates each (x, y, z of three corners,
// relative to the centre wanted) `corners(t, p)` writes to p; `source` numbers them
// from 1. With `swept_to` the triangles are first thinned to that many by sweeps over
// the site, the cheapest collapses within a growing tolerance, many times faster than
// by order of cost; the order of cost decides the rest. `go_on` as above.
ThinTin ThinTrianglesToBudget(std::int32_t n, const std::function<void(std::int32_t, double*)>& corners,
                              std::int32_t budget, std::int32_t swept_to = 0,
                              const std::function<bool(double)>& go_on = {});

}  // namespace mdv::drawing_window
