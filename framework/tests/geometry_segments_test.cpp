/*
 * Checks Geometry's midpoint, line resizing, raster plotting and polyline insertion. Results come
 * back through the arguments, except for MidLine's returned point and Line1's plotted points,
 * which Recorder collects. A scripted host captures the message box by which InsertPt reports
 * failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "platform/scripted_host.h"

namespace mdv::framework {
namespace geometry_segments_test {

using base::Variant;
using G = Geometry;

Coord Pt(double x, double y) { return {"", x, y, 0}; }

TEST(GeometrySegments, MidLine) {
  struct Case {
    Coord a, b;
    double x, y;
  } cases[] = {{Pt(0, 0), Pt(4, 2), 2, 1}, {Pt(4, 2), Pt(0, 0), 2, 1}, {Pt(3, 3), Pt(3, 3), 3, 3},
               {Pt(-1, 5), Pt(7, 5), 3, 5}, {Pt(2, 9), Pt(2, -1), 2, 4}};
  for (const Case& c : cases) {
    Coord a = c.a;
    // A height on the first end must not reach the midpoint, whose z is expected to be 0.
    a.z = 8;
    const Coord m = G::MidLine(a, c.b);
    EXPECT_EQ(m.x, c.x);
    EXPECT_EQ(m.Y, c.y);
    EXPECT_EQ(m.z, 0);
  }
}

TEST(GeometrySegments, RedimLineAndSteps) {
  double sx = 0, sy = 0, st = 0;
  G::Coefficente_Angolare(0, 0, 3, -4, sx, sy, st);
  EXPECT_EQ(st, 5);
  EXPECT_EQ(sx, 0.6);
  EXPECT_EQ(sy, -0.8);
  // Coincident points report length 1 rather than 0, so a division by it stays defined.
  G::Coefficente_Angolare(2, 2, 2, 2, sx, sy, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(sx, 0);

  // The segment starts as (0, 0)-(3, 4), of length 5. Op 0 sets the length by moving p2, op 1 adds
  // len beyond p2, and op 2 adds it behind p1. A negative len shortens, so -5 with op 1 brings p2
  // back onto p1. Op 3 changes nothing.
  struct Case {
    double len;
    int16_t op;
    Coord p1, p2;
  } cases[] = {
      {10, 0, Pt(0, 0), Pt(6, 8)},  {5, 1, Pt(0, 0), Pt(6, 8)}, {5, 2, Pt(-3, -4), Pt(3, 4)},
      {-5, 1, Pt(0, 0), Pt(0, 0)},  {5, 3, Pt(0, 0), Pt(3, 4)}, {5, 0, Pt(0, 0), Pt(3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Coord p1 = Pt(0, 0), p2 = Pt(3, 4);
    p2.Nome = "keep";
    G::RedimLine(p1, p2, c.len, c.op);
    EXPECT_NEAR(p1.x, c.p1.x, 1e-12);
    EXPECT_NEAR(p1.Y, c.p1.Y, 1e-12);
    EXPECT_NEAR(p2.x, c.p2.x, 1e-12);
    EXPECT_NEAR(p2.Y, c.p2.Y, 1e-12);
    EXPECT_EQ(p2.Nome, "keep");
  }
  // A resized oblique segment has the length asked for.
  Coord a = Pt(10, 20), b = Pt(17, 45);
  G::RedimLine(a, b, 12.5, 0);
  EXPECT_NEAR(G::Dist(a.x, a.Y, b.x, b.Y), 12.5, 1e-12);
  // A zero-length segment has no direction to grow in, so its second point stays.
  Coord same = Pt(1, 1), same2 = Pt(1, 1);
  G::RedimLine(same, same2, 5, 1);
  EXPECT_EQ(same2.x, 1);
}

// A drawing object that records its PSet calls.
class Recorder : public base::Dispatch<Recorder> {
 public:
  std::vector<std::pair<double, double>> points;
  static std::vector<base::DispatchMember<Recorder>> Members() {
    return {{"PSet", base::InvokeKind::Method, [](Recorder& r, std::span<Variant> a) {
               EXPECT_EQ(a[0].kind(), base::VarKind::Integer);
               r.points.emplace_back(a[1].ToDouble(), a[2].ToDouble());
               return Variant();
             }}};
  }
};

TEST(GeometrySegments, Line1SetsEachRasterPoint) {
  Recorder r;
  // The longer side, 3, plus one gives four steps of 0.75 by 0.25, hence five points, offset by
  // half a unit. A single point still takes one step and is set twice.
  G::Line1(r, 0, 0, 3, 1);
  const std::vector<std::pair<double, double>> expected{
      {0.5, 0.5}, {1.25, 0.75}, {2.0, 1.0}, {2.75, 1.25}, {3.5, 1.5}};
  EXPECT_EQ(r.points, expected);
  r.points.clear();
  G::Line1(r, 5, 5, 5, 5);
  EXPECT_EQ(r.points.size(), 2u);
  try {
    // 40000 is beyond a 16-bit Integer, so the call ends in overflow, error 6.
    G::Line1(r, 0, 0, 40000, 0);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 6);
  }
}

TEST(GeometrySegments, InsertPt) {
  platform::ScriptedHost host;
  platform::ScopedHost scope(host);
  struct Case {
    std::vector<float> x, y;
    float x1, y1;
    int16_t jk;
    std::vector<float> xs;
  } cases[] = {
      {{0, 0, 10}, {0, 0, 0}, -5, 1, 1, {0, -5, 0, 10}},
      {{0, 0, 10}, {0, 0, 0}, 15, 1, 3, {0, 0, 10, 15}},
      {{0, 0, 10}, {0, 0, 0}, 4, 2, 2, {0, 0, 4, 10}},
      {{0, 0, 10, 20}, {0, 0, 10, 0}, 9, 3, 2, {0, 0, 9, 10, 20}},
      {{}, {}, 7, 7, 1, {0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    std::vector<float> x = c.x, y = c.y;
    // Element 0 is filler, so the count is one less than the size; an empty vector must count as
    // 0, not -1.
    auto np = static_cast<int16_t>(x.empty() ? 0 : x.size() - 1);
    const int16_t old_np = np;
    int16_t jk = -9;
    G::InsertPt(np, x, y, c.x1, c.y1, jk);
    EXPECT_EQ(np, old_np + 1);
    EXPECT_EQ(jk, c.jk);
    EXPECT_EQ(x, c.xs);
    EXPECT_EQ(y[static_cast<size_t>(jk)], c.y1);
  }
  EXPECT_TRUE(host.calls("MessageBox").empty());

  // A point far below the middle vertex finds no place: np, jk and the size of x stay as they
  // were, and the message box tells of the failure.
  std::vector<float> x{0, 0, 5, 10}, y{0, 0, 10, 0};
  int16_t np = 3, jk = -9;
  G::InsertPt(np, x, y, 5, -100, jk);
  EXPECT_EQ(np, 3);
  EXPECT_EQ(jk, -9);
  EXPECT_EQ(x.size(), 4u);
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Error in InsertPt");
  EXPECT_EQ(host.calls("MessageBox")[0].args[1], "0");
}

}  // namespace geometry_segments_test
}  // namespace mdv::framework
