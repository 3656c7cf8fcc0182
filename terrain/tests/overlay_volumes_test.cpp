// The overlay volumes on elevations that are no number: a triangle with a NaN or an
// infinite corner holds no surface, so the volumes stay numbers (a NaN summed in made
// both of them NaN, and no test saw it).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "terrain/analysis/overlay_volumes_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace overlay_volumes_test {

// The square 0..10 at elevation z as two triangles; `bad` replaces the elevation of the
// second triangle's first corner.
TriangleMesh Square(double z, double bad) {
  TriangleMesh m;
  m.AddTriangle(0, 0, z, 0, 10, 0, z, 0, 10, 10, z, 0);
  m.AddTriangle(0, 0, bad, 0, 10, 10, z, 0, 0, 10, z, 0);
  return m;
}

TEST(OverlayVolumes, ATriangleWithAnElevationThatIsNoNumberHoldsNoSurface) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double a_bad, b_bad;
  } cases[] = {{"NaN above", nan, 0}, {"NaN below", 5, nan}, {"infinity above", inf, 0}, {"-infinity below", 5, -inf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TriangleMesh a = Square(5, c.a_bad), b = Square(0, c.b_bad);
    double above = 0, below = 0;
    OverlayVolumes(a, b, above, below);
    // Only the first triangles meet: 50 m2 at 5 m.
    EXPECT_DOUBLE_EQ(above, 250);
    EXPECT_EQ(below, 0);
  }
}

}  // namespace overlay_volumes_test
}  // namespace mdv::terrain
