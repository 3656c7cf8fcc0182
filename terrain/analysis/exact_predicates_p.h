#pragma once
// Private to the terrain library: robust plan predicates for the triangulator's own
// bookkeeping (point location, tiling checks). The specified arithmetic (circles,
// slopes, polygon codes) never goes through these: they only decide questions whose
// answer must not depend on rounding.

namespace mdv::terrain {

// Sign of the turn a -> b -> c: +1 counterclockwise (c left of a-b), -1 clockwise,
// 0 collinear. Exact for any finite doubles: a floating-point filter answers almost
// every call, an exact expansion sum the rest.
int Orient2d(double ax, double ay, double bx, double by, double cx, double cy);

}  // namespace mdv::terrain
