#pragma once
// The text TIN loader: points and triangles from a small text file, scaled to 100 units,
// resampled on a grid of about 21 x 21 nodes, centred, set on the ground and added to a
// mesh builder as two triangles per grid cell (plan to the X and Z axes, height to Y).
//
// The file holds n, then per point a label and x, y, z, then nT and per triangle three
// 1-based point numbers; items end at commas or line ends, numbers also at blanks, a
// label may stand in double quotes.
//
// The builder is reached by member name (Init, AddVertex, vCount, ConnectIndexes), as
// any object with those members; a loader made without one fills the xMesh of the
// current engine. Late-bound as "cLand" (nVert, LoadLandAsMesh).

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"

namespace mdv::scene3d {

struct LandPoint {
  double x = 0, y = 0, z = 0;
};

class cLand : public base::Dispatch<cLand> {
 public:
  // Fills the current engine's builder (Error 91 at the load when there is none).
  cLand() = default;
  // Fills `builder`, which must outlive the loads.
  explicit cLand(base::Object& builder);
  // Fills `builder`, kept alive by the loader.
  explicit cLand(std::shared_ptr<base::Object> builder) : builder_(std::move(builder)) {}

  std::int32_t nVert = 0;

  // Errors: 53 for a missing file, 62 for an end of file before the last item, 13 for a
  // malformed number, 9 for a point number outside 1 … n, 5 for points that span no
  // plan (all equal, or heights over 100 times the plan) or are not finite. A node on
  // a triangle's edge takes that triangle's height.
  void LoadLandAsMesh(const std::string& DelaunayFile);
  void LoadLandFromStream(std::istream& in);

  const std::vector<LandPoint>& Grid() const { return grid_; }  // nodes 1 … total at 0 …

  static std::vector<base::DispatchMember<cLand>> Members();

 private:
  std::shared_ptr<base::Object> builder_;
  std::vector<LandPoint> points_;
  std::vector<LandPoint> grid_;
};

// 0 fewer than 3 points, 1 outside, 2 on a point, 4 inside; an edge counts as inside.
std::int32_t LandPointInPolygon(const LandPoint* p, std::int32_t n, double x, double y);

}  // namespace mdv::scene3d
