/*
 * Feeds Geometry input that has no sensible answer and separates two kinds. Coordinates that are
 * NaN or infinite must raise base::Error, while finite but degenerate figures, such as empty
 * polylines or lines without length, must return a fixed answer. The first kind runs from a table
 * of named calls, the second as a row of single checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "framework/engineering/numeric_helpers.h"

namespace mdv::framework {
namespace {

using G = Geometry;

// NaN and infinite coordinates reach the caller as an error, never as a silent NaN.
TEST(GeometryBadInput, NonFiniteCoordinatesRaise) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf}) {
    // Only p carries the bad value; q and r are ordinary points, so an error can be put down to
    // that one coordinate.
    const Coord p{"", bad, 1, 0}, q{"", 3, 4, 0}, r{"", 5, -2, 0};
    // These outputs exist to complete the calls, and their contents are not looked at.
    double d1 = 0, d2 = 0, d3 = 0;
    Coord c1, c2;
    std::vector<Coord> out;
    int16_t n = 0;
    float aspect = 1;
    // The lambdas hold references to the locals of this pass, so they must run before it ends, as
    // the loop below does.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"Dist", [&] { G::Dist(bad, 0, 1, 1); }},
        {"LINE_DISTANCE", [&] { G::LINE_DISTANCE(p, 0, 0, 1, 2); }},
        {"CalcPerpend", [&] { G::CalcPerpend(0, 0, 10, 1, bad, 3); }},
        {"Perpend2", [&] { G::Perpend2(q, r, p, 1); }},
        {"MidLine", [&] { G::MidLine(p, q); }},
        {"CircumCircle", [&] { G::CircumCircle(0, 0, bad, 0, 4, 1, 0, 4, d1, d2, d3); }},
        {"InterCerchioRetta", [&] { G::InterCerchioRetta(p, 5, q, r, c1, c2); }},
        {"PoligonArea", [&] { G::PoligonArea(std::vector<Coord>{p, q, r}, 3); }},
        {"Orientation", [&] { G::Orientation(bad, 1, 1, 1); }},
        {"cAngle2", [&] { G::cAngle2(0, 0, bad, 1); }},
        {"SEGMENT_INTERSECT", [&] { G::SEGMENT_INTERSECT(bad, 0, 1, 1, 0, 1, 1, 0); }},
        {"PntOnLine", [&] { G::PntOnLine(0, 0, 1, 1, bad, 0); }},
        {"Circle2Line", [&] { G::Circle2Line(0, 0, 1, static_cast<float>(bad), 90, aspect, out, n); }},
        {"enorm_3d", [&] { G::enorm_3d(bad, 0, 0); }},
        {"Math.Angle", [&] { Math().Angle(static_cast<float>(bad), 0, 1, 1); }},
    };
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(std::string(name) + (std::isnan(bad) ? " NaN" : " inf"));
      // A normal return or an exception of another type fails the check.
      EXPECT_THROW(call(), base::Error);
    }
  }
}

TEST(GeometryBadInput, DegenerateFiguresGiveTheirDocumentedAnswers) {
  // Empty and one-point polylines, zero-length segments, coincident lines.
  std::vector<Coord> out;
  double dim = 1;
  // An empty polyline is reported by the return value, not by an error.
  EXPECT_FALSE(G::OffsetLine(std::vector<Coord>{}, 0, out, dim, 1));
  EXPECT_EQ(G::PoligonArea(std::vector<Coord>{}, 0), 0);
  // Both ends of the line are (2,2), so it has no direction for a perpendicular.
  EXPECT_EQ(G::CalcPerpend(2, 2, 2, 2, 5, 5).x, 0);
  double xi = 1, yi = 2;
  // Both lines lie on y = x, and coinciding lines count as intersecting.
  EXPECT_TRUE(G::LINE_INTERSECTION(0, 0, 1, 1, 0, 0, 2, 2, xi, yi));
  float px = 3, py = 4, r = 0, s = 0;
  // The first line is a single point. An r of -1 signals that nothing was computed, and px keeps
  // its old value.
  G::Intersezionirette(1, 1, 1, 1, 0, 0, 2, 2, px, py, r, s);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(px, 3);
  EXPECT_EQ(G::PntOnLine(1, 1, 1, 1, 1, 1), 0);
  Coord a{"", 1, 1, 0}, b = a;
  // Equal end points give no direction to stretch along, so b stays where it is.
  G::RedimLine(a, b, 5, 0);
  EXPECT_EQ(b.x, 1);
  double u = 0, v = 0;
  // The first two points coincide here as well, and v is set to 1e38 in place of a computed value.
  G::line_seg_contains_point_3D(1, 1, 1, 1, 1, 1, 2, 2, 2, u, v);
  EXPECT_EQ(v, 1e38);
}

}  // namespace
}  // namespace mdv::framework
