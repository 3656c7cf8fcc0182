#pragma once
// Small steps shared by the geometry files.

#include "framework/engineering/coord.h"

namespace mdv::framework {

// The unnamed point (x, y) at height 0.
inline Coord CoordAt(double x, double y) {
  Coord c;
  c.x = x;
  c.Y = y;
  return c;
}

}  // namespace mdv::framework
