#pragma once
// Splits a simple polygon, given as its corners in order, into triangles of corner
// numbers (from 1): ear clipping with a fan for convex outlines. Every turn is decided
// on values rounded to whole numbers (halves to even), so corners should lie at least
// about one unit apart; coordinate differences past the 32-bit range are error 6.

#include <array>
#include <cstdint>
#include <vector>

namespace mdv::scene3d {

class clsTri {
 public:
  std::int16_t nv = 0;          // points added
  std::int16_t nTriangles = 0;  // triangles of the last successful Triangola

  // Error 6 past 32,767 points.
  void AddPoint(float x, float y);
  // Error 9 outside the triangle list.
  void GetTriangle(std::int16_t i, std::int16_t& a, std::int16_t& b, std::int16_t& c) const;
  // True when at least one triangle was stored. A first turn (points 1, 2, 3) that is
  // clockwise reverses the point list in place first; an outline whose first two ring
  // points turn clockwise to the next non-collinear one gives none.
  bool Triangola();

 private:
  // The sign of the rounded cross product at a, b, c (point numbers): > 0
  // counter-clockwise, < 0 clockwise, 0 collinear.
  std::int32_t CornerTurn(std::int32_t a, std::int32_t b, std::int32_t c) const;
  std::int32_t ClipEars(std::vector<std::int16_t>& ring, std::vector<std::array<std::int16_t, 3>>& out) const;

  std::vector<float> x_, y_;  // point k at k - 1
  std::vector<std::array<std::int16_t, 3>> triangles_;
};

}  // namespace mdv::scene3d
