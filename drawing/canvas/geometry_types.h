#pragma once
// The point and box records shared by the whole drawing library.

namespace mdv::drawing {

// Four doubles. Plane functions read X and Y, 3D functions X, Y and Z; each function
// says what it leaves in Z and W of a result.
struct Point4D {
  double X = 0;
  double Y = 0;
  double Z = 0;
  double W = 0;
};

// An axis-aligned box: the maximum corner first, the minimum corner second. The
// empty box (EmptyBox) holds -1e30 in the maximum and 1e30 in the minimum, so any
// point widens it at once; MinCorner.X > MaxCorner.X marks it as empty.
struct CornerBox {
  Point4D MaxCorner;
  Point4D MinCorner;
};

// A plane point of doubles (B-spline control and output points).
struct PointXY {
  double X = 0;
  double Y = 0;
};

// A plane point of floats (screen points).
struct PointXYF {
  float X = 0;
  float Y = 0;
};

}  // namespace mdv::drawing
