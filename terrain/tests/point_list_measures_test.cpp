/*
 * Checks the geometric measures of PointList against tables of small shapes: point in polygon,
 * crossing search, area, plane fit, difference of two lists and the relation between two lists.
 * Cases hold plain point vectors, which MakeList turns into a list of the model the case needs.
 * Results passed by reference are mostly preset to odd values such as 99, 7 or 77, so that one
 * left unwritten can be told from one computed. The last test draws seeded random data and holds
 * the relation search to a plain nested scan kept here as its oracle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {
namespace point_list_measures_test {

using Points = std::vector<TerrainPoint>;

// T goes through AddVertex as given; a T of 0 makes the list store the point's own number, counted
// from 1.
std::shared_ptr<PointList> MakeList(const Points& pts, cEnumModel model) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z, p.T);
  return list;
}

// The same 10 by 10 square in two forms, without and with the first point repeated at the end,
// because the methods differ in whether they supply the closing edge themselves.
const Points kOpenSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Points kClosedSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// --- IsPointInside ---------------------------------------------------------------------

TEST(PointListIsPointInside, EdgesAndVerticesCountAsInside) {
  // The query (10.0009, 10.0009) is 0.0009 off the vertex on each axis but about 0.00127 away, so
  // the tolerance cannot be a plain distance of 0.001. A list of one point contains nothing, not
  // even that point, while two points already have ends that count. The edge from the last point
  // back to the first is tested even if the list does not repeat its start.
  struct Case {
    const char* name;
    Points pts;
    double x, y;
    bool want;
  } cases[] = {
      {"inside", kOpenSquare, 5, 5, true},
      {"inside a closed list", kClosedSquare, 5, 5, true},
      {"on an edge", kOpenSquare, 10, 5, true},
      {"on the closing edge of an open list", {{10, 0}, {10, 10}, {0, 10}, {0, 0}}, 5, 0, true},
      {"on a vertex", kClosedSquare, 10, 10, true},
      {"within 0.001 of a vertex", kOpenSquare, 10.0009, 10.0009, true},
      {"outside", kOpenSquare, 15, 5, false},
      {"one point, queried on it", {{3, 3}}, 3, 3, false},
      {"two points, queried on one", {{3, 3}, {8, 3}}, 8, 3, true},
      {"empty list", {}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeList(c.pts, tdPolygon)->IsPointInside(c.x, c.y), c.want);
  }
}

// --- GetIntersectingPoint -----------------------------------------------------------------

TEST(PointListGetIntersectingPoint, ScansTheSegmentsInOrder) {
  // Segments are numbered from 1. When the wanted crossing is not reached the scan runs out: idx1
  // ends at the point count (4 for the square, 1 for one point and also for none), and the return
  // value is that of the last segment tested. So asking for crossing 2 along (5, 5)-(5, 15), which
  // meets segment 3 alone, returns true with idx1 4.
  struct Case {
    const char* name;
    Points pts;
    double x1, y1, x2, y2;
    bool check_only;
    // Which crossing to stop at, counted from 1 in segment order. Later crossings overwrite xi and
    // yi: with number 0, (5, -5)-(5, 15) passes (5, 0) on segment 1 and ends with (5, 10) from
    // segment 3.
    std::int32_t number;
    bool want;
    double xi, yi;  // 99: untouched
    std::int32_t idx1;
  } cases[] = {
      {"first segment", kOpenSquare, 5, -5, 5, 5, false, 1, true, 5, 0, 1},
      {"last segment", kOpenSquare, 5, 5, 5, 15, false, 1, true, 5, 10, 3},
      {"check only leaves the crossing alone", kOpenSquare, 5, -5, 5, 5, true, 1, true, 99, 99, 1},
      {"the ring is not closed", kOpenSquare, -5, 5, 1, 5, false, 1, false, 99, 99, 4},
      {"second of two crossings", kOpenSquare, 5, -5, 5, 15, false, 2, true, 5, 10, 3},
      // Crossed once on segment 2, asked for the second: the answer is the last test.
      {"second of one crossing", kOpenSquare, -5, 5, 15, 5, false, 2, false, 10, 5, 4},
      {"second of one crossing on the last segment", kOpenSquare, 5, 5, 5, 15, false, 2, true, 5,
       10, 4},
      {"number 0 never stops", kOpenSquare, 5, -5, 5, 15, false, 0, true, 5, 10, 4},
      // Collinear segments intersect, but their lines give no crossing point.
      {"collinear touch", kOpenSquare, 10, 0, 20, 0, false, 1, true, 99, 99, 1},
      {"touching an end", kOpenSquare, 10, 10, 20, 20, false, 1, true, 10, 10, 2},
      {"no crossing", kOpenSquare, 20, 20, 30, 30, false, 1, false, 99, 99, 4},
      {"one point", {{5, 0}}, 5, -5, 5, 5, false, 1, false, 99, 99, 1},
      {"empty", {}, 5, -5, 5, 5, false, 1, false, 99, 99, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.pts, tdPolyline);
    double xi = 99, yi = 99;
    // No scan can yield -7, so the checks below also prove that both indices are written when
    // nothing is found.
    std::int32_t idx1 = -7, idx2 = -7;
    EXPECT_EQ(list->GetIntersectingPoint(c.x1, c.y1, c.x2, c.y2, xi, yi, c.check_only, &idx1, &idx2,
                                         c.number),
              c.want);
    EXPECT_DOUBLE_EQ(xi, c.xi);
    EXPECT_DOUBLE_EQ(yi, c.yi);
    EXPECT_EQ(idx1, c.idx1);
    EXPECT_EQ(idx2, c.idx1 + 1);
  }
}

// --- GetSurfaceArea ----------------------------------------------------------------------

TEST(PointListGetSurfaceArea, AreaOfTheClosedRingAndMeanElevation) {
  // The area has no sign, so both turning directions give 100, and the closing edge is implied.
  // The mean runs over the stored points: (1+2+3+4)/4 = 2.5, but (1+2+3+4+1)/5 = 2.2 once the
  // first point is repeated.
  struct Case {
    const char* name;
    Points pts;
    double area, mid;
  } cases[] = {
      {"counter-clockwise square", {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}}, 100, 2.5},
      {"clockwise square", {{0, 0, 1}, {0, 10, 2}, {10, 10, 3}, {10, 0, 4}}, 100, 2.5},
      // The closing duplicate adds no area but counts in the mean.
      {"closed ring", {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {0, 0, 1}}, 100, 2.2},
      {"triangle", {{0, 0, 3}, {4, 0, 3}, {0, 3, 3}}, 6, 3},
      {"two points", {{0, 0, 1}, {4, 3, 2}}, 0, 1.5},
      {"one point", {{7, 7, 9}}, 0, 9},
      {"empty", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1, so the empty list passes only if the call writes both zeros.
    double area = -1, mid = -1;
    MakeList(c.pts, tdPolygon)->GetSurfaceArea(area, mid);
    EXPECT_DOUBLE_EQ(area, c.area);
    EXPECT_DOUBLE_EQ(mid, c.mid);
  }
}

// --- GetBestFitPlane ---------------------------------------------------------------------

struct PlaneFit {
  // A completed fit replaces the 42 with one element per point plus a leading one; a degenerate
  // input must leave the vector as it is.
  std::vector<double> vD{42};
  // A 7 that survives the call marks a centroid or normal component that was not written.
  double cx = 7, cy = 7, cz = 7, vx = 7, vy = 7, vz = 7;
};

PlaneFit Fit(const Points& pts) {
  PlaneFit f;
  MakeList(pts, tdPoint)->GetBestFitPlane(f.vD, f.cx, f.cy, f.cz, f.vx, f.vy, f.vz);
  return f;
}

TEST(PointListGetBestFitPlane, HorizontalPlane) {
  const PlaneFit f = Fit({{0, 0, 5}, {10, 0, 5}, {0, 10, 5}, {10, 10, 5}, {3, 7, 5}});
  // The centroid is the plain mean: X is (0+10+0+10+3)/5 = 4.6 and Y is (0+0+10+10+7)/5 = 5.4.
  EXPECT_DOUBLE_EQ(f.cx, 4.6);
  EXPECT_DOUBLE_EQ(f.cy, 5.4);
  EXPECT_EQ(f.cz, 5);
  EXPECT_EQ(f.vx, 0);
  EXPECT_EQ(f.vy, 0);
  EXPECT_EQ(f.vz, 1);
  // Five points give six elements: element 0 belongs to no point, and point i has its distance at
  // index i.
  EXPECT_EQ(f.vD, (std::vector<double>{0, 0, 0, 0, 0, 0}));
}

// The 20 grid points lie on z = 0.5x + 0.25y + 3, whose upward normal is (-0.5, -0.25, 1) divided
// by its length. The fit may return either orientation, so the expected components are compared
// after multiplying by the sign of vz.
TEST(PointListGetBestFitPlane, TiltedPlaneAndSignedDistances) {
  Points pts;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) pts.push_back({i * 3.0, j * 5.0, 0.5 * i * 3 + 0.25 * j * 5 + 3});
  }
  // The grid starts (0, 0), (0, 5), (0, 10), which are collinear and would end the fit after the
  // centroid. The swap brings (3, 15) into third place.
  std::swap(pts[2], pts[7]);  // the first three points must span a plane
  PlaneFit f = Fit(pts);
  const double len = std::sqrt(0.25 + 0.0625 + 1);
  const double sign = f.vz > 0 ? 1 : -1;
  EXPECT_NEAR(sign * f.vx, -0.5 / len, 1e-12);
  EXPECT_NEAR(sign * f.vy, -0.25 / len, 1e-12);
  EXPECT_NEAR(sign * f.vz, 1 / len, 1e-12);
  // Mean X is 6 and mean Y is 7.5, so mean Z is 3 + 1.875 + 3 = 7.875.
  EXPECT_NEAR(f.cz, 0.5 * 6 + 0.25 * 7.5 + 3, 1e-12);
  for (double d : f.vD) EXPECT_NEAR(d, 0, 1e-12);

  // A point 2 above the plane lies on the side the normal points to when the normal
  // points up.
  pts.push_back({6, 7.5, 0.5 * 6 + 0.25 * 7.5 + 3 + 2});
  f = Fit(pts);
  // A wrong size must stop the test here, because the loop below indexes vD up to pts.size().
  ASSERT_EQ(f.vD.size(), pts.size() + 1);
  EXPECT_EQ(f.vD[0], 0);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TerrainPoint& p = pts[i];
    // Compared exactly, so the fit has to subtract the centroid and add the X, Y and Z terms as
    // written here; another order could differ in the last bits.
    EXPECT_EQ(f.vD[i + 1], (p.X - f.cx) * f.vx + (p.Y - f.cy) * f.vy + (p.Z - f.cz) * f.vz);
  }
  // The extra point lifts the centroid by 2/21, about 0.095, and so stays about 1.905 above it.
  // Along the unit normal, whose Z part is about 0.873, that is some 1.66; the limit 1.5 leaves
  // room for a slight change of tilt.
  EXPECT_GT((f.vz > 0 ? 1 : -1) * f.vD.back(), 1.5);
}

TEST(PointListGetBestFitPlane, ThirdColumnIsTakenAsItStands) {
  // A vertical wall: the direction of least spread is X (column 1), but the rotations
  // never touch column 1, so the normal stays in the Y-Z plane.
  const PlaneFit f = Fit({{0, 0, 0}, {0, 10, 1}, {0, 2, 10}, {0, 10, 10}, {0, 5, 3}});
  EXPECT_EQ(f.vx, 0);
  // With vx at 0 the other two components must make up the whole unit length; how they share it is
  // left open.
  EXPECT_NEAR(f.vy * f.vy + f.vz * f.vz, 1, 1e-12);
}

// The first three points decide: (0, 0, 0), (1, 1, 1), (2, 2, 2) are collinear, and the fourth
// point off their line does not rescue the fit. The centroid still covers all four, for example Y
// = (0+1+2+0)/4 = 0.75. An empty list has no mean, so even the centroid keeps its 7.
TEST(PointListGetBestFitPlane, DegenerateInputWritesOnlyTheCentroid) {
  struct Case {
    const char* name;
    Points pts;
    double cx, cy, cz;
  } cases[] = {
      {"first three collinear in space",
       {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 0, 3}},
       2,
       0.75,
       1.5},
      {"two points", {{0, 0, 0}, {2, 4, 6}}, 1, 2, 3},
      {"one point", {{2, 4, 6}}, 2, 4, 6},
      {"empty", {}, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaneFit f = Fit(c.pts);
    EXPECT_DOUBLE_EQ(f.cx, c.cx);
    EXPECT_DOUBLE_EQ(f.cy, c.cy);
    EXPECT_DOUBLE_EQ(f.cz, c.cz);
    EXPECT_EQ(f.vx, 7);
    EXPECT_EQ(f.vy, 7);
    EXPECT_EQ(f.vz, 7);
    EXPECT_EQ(f.vD, std::vector<double>{42});
  }
}

// --- ComparePointLists -------------------------------------------------------------------

TEST(PointListComparePointLists, DifferencesPointByPoint) {
  // Model and T are chosen so that carrying either over would show: the result must be a tdPoint
  // list whose T is the point number, neither 50 nor the difference 50 - 1.
  auto a = MakeList({{1, 2, 3, 50}, {4, 5, 6, 60}}, csPath);
  auto b = MakeList({{0.5, 1, 1}, {1, 1, 1}}, tdPolygon);
  const auto d = a->ComparePointLists(*b);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Model, tdPoint);
  // Guards the reads below: GetPoint writes nothing for an index outside the list, and x, y, z and
  // t have no start value.
  ASSERT_EQ(d->Count(), 2);
  double x, y, z, t;
  d->GetPoint(1, x, y, z, t);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(z, 2);
  EXPECT_EQ(t, 1);
  d->GetPoint(2, x, y, z, t);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 5);
  EXPECT_EQ(t, 2);

  const auto zero = a->ComparePointLists(*a);
  ASSERT_NE(zero, nullptr);
  for (std::int32_t i = 1; i <= 2; ++i) {
    zero->GetPoint(i, x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
  }
  // Lists of unequal length have no point-by-point difference and give null, whereas two empty
  // lists match and give an empty list.
  EXPECT_EQ(a->ComparePointLists(*MakeList({{1, 1, 1}}, tdPoint)), nullptr);
  PointList e1, e2;
  const auto empty = e1.ComparePointLists(e2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Count(), 0);
}

// --- PointListRelations ------------------------------------------------------------------

TEST(PointListRelations, FirstRelationFound) {
  struct Case {
    const char* name;
    Points own;
    cEnumModel own_model;
    Points con;
    cEnumModel con_model;
    // 1: a vertex meets a vertex; 2: segments cross; 3: a vertex of this list lies on a segment of
    // pCon; 4: a vertex of pCon lies on a segment of this list; 5: vertices of pCon have no point
    // in this list; 0: nothing to report, which is also the answer for two point lists sharing a
    // point.
    std::int32_t code;
    // With code 5 the number of unmatched vertices, with codes 1 to 3 a segment or point of this
    // list counted from 1. The path (0, 0), (20, 5), (40, 0) against the points (0, 0) and (50,
    // 50) gives 1: round 1 finds its point, round 2 does not, and the last vertex has no round.
    std::int32_t error;  // 77: not written
  } cases[] = {
      {"polylines crossing mid-segment",
       {{0, 0}, {10, 0}, {10, 10}},
       tdPolyline,
       {{5, 5}, {15, 5}},
       csPath,
       2,
       2},
      {"vertex of pCon beside a segment of this list",
       {{0, 0}, {10, 0}},
       tdPolyline,
       {{5, 0.0005}, {5, 3}},
       csPath,
       4,
       1},
      {"vertex of this list beside a segment of pCon",
       {{5, 0.0005}, {5, 3}},
       tdPolyline,
       {{0, 0}, {10, 0}},
       csPath,
       3,
       1},
      // pCon's (0, 0) meets the end B2 of this list's first segment: reported at i = 1.
      {"coinciding vertices",
       {{20, 20}, {0, 0.0002}, {-10, 5}},
       tdPolyline,
       {{0, 0}, {-5, -5}},
       csHull,
       1,
       1},
      {"disjoint lists", {{0, 0}, {10, 0}}, tdPolyline, {{0, 5}, {10, 5}}, csPath, 0, 77},
      // The closing segment of a closed list is tested: (-1, 5)-(1, 5) crosses it.
      {"closing segment of a closed list",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       tdPolygon,
       {{-1, 5}, {1, 5}},
       csPath,
       2,
       4},
      {"points: one on a constraint segment",
       {{50, 50}, {5, 0}},
       tdPoint,
       kClosedSquare,
       csHull,
       3,
       2},
      {"points: one on the end of the segment under test",
       {{10, 0}, {50, 50}},
       tdPoint,
       kClosedSquare,
       csHull,
       1,
       1},
      // Every round of the closed ring counts, the repeated vertex too.
      {"points: none on a closed constraint",
       {{50, 50}, {60, 60}},
       tdPoint,
       kClosedSquare,
       csHull,
       5,
       5},
      // An open path's last vertex is never the vertex of a round.
      {"points: path whose first vertex is a point",
       {{0, 0}, {50, 50}},
       tdPoint,
       {{0, 0}, {10, 0}},
       csPath,
       0,
       77},
      {"points: path missing one point",
       {{0, 0}, {50, 50}},
       tdPoint,
       {{0, 0}, {20, 5}, {40, 0}},
       csPath,
       5,
       1},
      {"two point lists", {{0, 0}}, tdPoint, {{0, 0}}, tdPoint, 0, 77},
      {"pCon is points: a point on a segment",
       {{0, 0}, {10, 0}},
       tdPolyline,
       {{5, 0}},
       tdPoint,
       4,
       1},
      {"empty pCon", {{0, 0}, {10, 0}}, tdPolyline, {}, csPath, 0, 77},
      {"empty list", {}, tdPoint, kClosedSquare, csHull, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto own = MakeList(c.own, c.own_model);
    auto con = MakeList(c.con, c.con_model);
    std::int32_t error = 77;
    EXPECT_EQ(own->PointListRelations(*con, &error), c.code);
    EXPECT_EQ(error, c.error);
  }
}

// The plain reading of PointListRelations for a point list against a line or polygon:
// every round against every point. The oracle of the grid-based rounds.
std::int32_t PlainPointRelations(const Points& own, const Points& con, bool closed,
                                 std::int32_t& error) {
  const auto n = static_cast<std::int32_t>(own.size());
  const auto nc = static_cast<std::int32_t>(con.size());
  std::int32_t missing = 0;
  for (std::int32_t j = 1; j <= nc; ++j) {
    // The last vertex of an open path starts no segment, so it is never counted as missing either.
    if (!closed && j == nc) break;
    const TerrainPoint& A1 = con[static_cast<std::size_t>(j) - 1];
    // The index j, counted from 0, is already the next vertex; the last round wraps to the first.
    // In a ring that repeats its first vertex, that round has two equal ends.
    const TerrainPoint& A2 = con[j == nc ? 0 : static_cast<std::size_t>(j)];
    bool found = false;
    for (std::int32_t i = 1; i <= n; ++i) {
      const TerrainPoint& B = own[static_cast<std::size_t>(i) - 1];
      if (!found) found = PointsEqual(A1, B, false);
      // A match with A2 returns at once, while a match with A1 above merely marks the round as
      // found. A point on the first vertex of an open path therefore gives no code 1.
      if (PointsEqual(A2, B, false)) {
        error = i;
        return 1;
      }
      // A point close to A1 counts as that vertex and not as lying on the segment, hence the extra
      // test beside PointOnSegment.
      if (PointOnSegment(A1.X, A1.Y, A2.X, A2.Y, B.X, B.Y) == 2 && !PointsEqual(B, A1, false) &&
          !PointsEqual(B, A2, false)) {
        error = i;
        return 3;
      }
    }
    if (!found) ++missing;
  }
  if (missing > 0) {
    error = missing;
    return 5;
  }
  return 0;
}

// The expected code and position come from the plain scan on the same data, so a grid that visits
// points or segments in another order must still report the same first hit. The large base
// coordinates leave fewer digits for the 0.001 tolerance, which is where two ways of computing
// could part.
TEST(PointListRelations, SurveyPointsAgainstAConstraintMatchThePlainScan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  enum Shape { kRandom, kAxes, kNearlyAxes };
  struct Case {
    const char* name;
    double base_x, base_y;
    Shape shape;
    bool closed;
    int on_segment;  // points placed on, beside or near the constraint
  } cases[] = {
      {"local coordinates, open path", 0, 0, kRandom, false, 0},
      {"local coordinates, closed hull", 0, 0, kRandom, true, 0},
      {"projected coordinates, open path, points near the line", 512345.678, 5012345.678, kRandom,
       false, 40},
      {"projected coordinates, closed hull, points near the line", 512345.678, 5012345.678, kRandom,
       true, 40},
      {"projected coordinates, closed hull, few points near the line", 512345.678, 5012345.678,
       kRandom, true, 3},
      {"axis-parallel hull", 1000, 2000, kAxes, true, 20},
      {"axis-parallel open path, few points near the line", 1000, 2000, kAxes, false, 2},
      {"nearly axis-parallel path", 1000, 2000, kNearlyAxes, false, 6},
      {"nearly axis-parallel path, projected coordinates", 512345.678, 5012345.678, kNearlyAxes,
       false, 6},
  };
  for (const Case& c : cases) {
    // Fixed seeds keep every run the same, and the seed in the trace is enough to repeat a failing
    // draw.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(::testing::Message() << c.name << " seed " << seed);
      std::mt19937 rng(seed);
      std::uniform_real_distribution<double> u(0, 1);
      Points con;
      for (int k = 0; k < 40; ++k) {
        TerrainPoint p{c.base_x + u(rng) * 100, c.base_y + u(rng) * 100};
        if (c.shape != kRandom && k > 0) {
          // Alternate horizontal and vertical segments, exactly or nearly so.
          p = con.back();
          (k % 2 ? p.X : p.Y) += (u(rng) - 0.5) * 60;
          // Shifts the other coordinate by at most 0.0001, well under the tolerance, so the
          // segment is almost but not exactly parallel to an axis.
          if (c.shape == kNearlyAxes) (k % 2 ? p.Y : p.X) += (u(rng) - 0.5) * 2e-4;
        }
        con.push_back(p);
      }
      // Repeating the first vertex adds a round, 41 in all, whose segment has no length.
      if (c.closed) con.push_back(con.front());
      // Noise over the constraint's square, where some of it falls on the line, or
      // beside it, so that only the placed points relate.
      const double shift = c.on_segment == 0 ? 0 : 150;
      Points own;
      for (int k = 0; k < 2500; ++k) {
        own.push_back({c.base_x + shift + u(rng) * 100, c.base_y + u(rng) * 100});
      }
      // Even seeds give round 1 its point. On a closed constraint the same point is also the A2 of
      // the last real segment, so it can lead to code 1 there.
      if (seed % 2 == 0) own.push_back(con.front());  // the first vertex is a point
      // Points on a segment, 0.0005 and 0.0015 beside it, within 0.001 of a vertex,
      // and a few that are not finite, in random places of the list.
      for (int k = 0; k < c.on_segment; ++k) {
        // The factor con.size() - 1 keeps s + 1 a valid index.
        const std::size_t s = static_cast<std::size_t>(u(rng) * (con.size() - 1));
        const TerrainPoint& a = con[s];
        const TerrainPoint& b = con[s + 1];
        const double t = u(rng);
        const double len = std::hypot(b.X - a.X, b.Y - a.Y);
        // Offsets about the tolerance, where rounding decides.
        const double offsets[] = {0, 0.0005, 0.0015, 0.00099, 0.00095, 0.00105, 0.0012};
        const double off = offsets[k % 7] * (k % 2 ? 1 : -1);
        // Goes the fraction t along the segment, then off at right angles to it: for a segment
        // along X from left to right, an off of 0.0005 raises Y by 0.0005.
        TerrainPoint p{a.X + (b.X - a.X) * t - (b.Y - a.Y) / len * off,
                       a.Y + (b.Y - a.Y) * t + (b.X - a.X) / len * off};
        // Takes effect at k = 10, 21, 32, so only in cases placing more than 10 points. The point
        // is within 0.001 of the vertex on each axis, though about 0.00127 away.
        if (k % 11 == 10) p = {b.X + 0.0009, b.Y - 0.0009};
        // A random place varies the position that has to come back in error.
        const std::size_t at = static_cast<std::size_t>(u(rng) * own.size());
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(at), p);
      }
      own.push_back({nan, 1});
      // The infinite point moves all later points up by one number, so a search that leaves it out
      // must still count it. Both lists are final before the oracle runs.
      own.insert(own.begin() + 3, {std::numeric_limits<double>::infinity(), c.base_y});
      // The same start value goes to both calls: when the code is 0, comparing the two also shows
      // that error was left alone.
      std::int32_t want_error = -5;
      const std::int32_t want = PlainPointRelations(own, con, c.closed, want_error);
      auto list = MakeList(own, tdPoint);
      // The model tells the list what the closed flag tells the oracle: csHull gets the closing
      // round, csPath does not.
      auto constraint = MakeList(con, c.closed ? csHull : csPath);
      std::int32_t error = -5;
      EXPECT_EQ(list->PointListRelations(*constraint, &error), want);
      EXPECT_EQ(error, want_error);
    }
  }
}

}  // namespace point_list_measures_test
}  // namespace mdv::terrain
