/*
 * Checks the geometry of single points, polygons and point lists: stepping and offsetting points,
 * shrinking, band outlines, resizing, thinning, duplicate search and overlap outlines. Small cases
 * compare with hand-worked coordinates. The thinning and duplicate tests also feed random or
 * lattice points to slow pairwise scans, whose names start with Plain, and demand the same points,
 * counts, index strings and progress reports from the list. The scans number points from 1 with
 * slot 0 empty, as the index strings do, and a point's T doubles as a removal mark: -1 for
 * Decimate, Reduce mode 1 and the duplicate counts, 1e30 for Reduce modes 2 and 3. Tests that
 * change the thread count put it back through a local guard object.
 */
#include "terrain/model/polygon_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"

namespace mdv::terrain {
namespace polygon_ops_test {

using Points = std::vector<TerrainPoint>;  // slot 0 unused, then points 1..n

// Adds every element of pts, so the argument must not carry the empty slot 0. Callers holding
// 1-based points pass Points(pts.begin() + 1, pts.end()); otherwise an extra point at the origin
// would shift all the indexes. A T of 0 comes back as the point's number, as the last check of
// ListsEachDuplicateOnce relies on.
std::shared_ptr<PointList> MakeList(const Points& pts, cEnumModel model) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z, p.T);
  return list;
}

// The points of a list, slot 0 unused.
Points PointsOf(const PointList& list) {
  // An empty list gives one slot, the same shape as Points(1) or Points{{}}, so results compare by
  // size without a special case.
  Points pts(static_cast<std::size_t>(list.Count()) + 1);
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    TerrainPoint& p = pts[static_cast<std::size_t>(i)];
    list.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  return pts;
}

// Exact comparison, NaN equal to NaN.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The size check must come first because the loop indexes want by got's size. A failed ASSERT
// leaves only this helper, so the calling test carries on. T is compared too, which is how
// leftover marks or renumbered points are caught.
void ExpectSamePoints(const Points& got, const Points& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 1; i < got.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "point " << i);
    EXPECT_TRUE(Same(got[i].X, want[i].X)) << got[i].X << " vs " << want[i].X;
    EXPECT_TRUE(Same(got[i].Y, want[i].Y)) << got[i].Y << " vs " << want[i].Y;
    EXPECT_TRUE(Same(got[i].Z, want[i].Z)) << got[i].Z << " vs " << want[i].Z;
    EXPECT_TRUE(Same(got[i].T, want[i].T)) << got[i].T << " vs " << want[i].T;
  }
}

// Here want counts from 0 while got counts from 1, hence the i + 1. T is left out, and
// EXPECT_DOUBLE_EQ allows a few units in the last place, so computed coordinates need not match
// bit for bit.
void ExpectXYZ(const PointList& list, const std::vector<std::array<double, 3>>& want) {
  ASSERT_EQ(list.Count(), static_cast<std::int32_t>(want.size()));
  const Points got = PointsOf(list);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "point " << i + 1);
    EXPECT_DOUBLE_EQ(got[i + 1].X, want[i][0]);
    EXPECT_DOUBLE_EQ(got[i + 1].Y, want[i][1]);
    EXPECT_DOUBLE_EQ(got[i + 1].Z, want[i][2]);
  }
}

// "P" followed by the whole number t (cut toward zero; marks beyond a long print as they are).
std::string Label(double t) {
  // The longest label needed is that of the mark 1e30: one letter and 31 digits, which fits with
  // the terminator. Cutting before printing keeps %.0f from rounding, so 7.9 gives P7 and not P8.
  char buf[40];
  std::snprintf(buf, sizeof buf, "P%.0f", std::trunc(t));
  return buf;
}

// Gives every point a property "Name" = "P<T>", so that after thinning each surviving
// point can be checked against its own property set.
void NamePoints(PointList& list) {
  // Call this before thinning, while T still identifies the point. Points already marked share one
  // label, which does no harm where thinning removes them.
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double x, y, z, t;
    list.GetPoint(i, x, y, z, t);
    list.PointProperty(i, "Name", base::Variant(Label(t)));
  }
}

// Relies on thinning leaving the T of a surviving point alone; averaging may move X, Y and Z but
// not T. If the property sets were not moved along with the points, a survivor would show the name
// of a removed neighbour.
void ExpectNamesFollowPoints(const PointList& list) {
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double x, y, z, t;
    list.GetPoint(i, x, y, z, t);
    SCOPED_TRACE(::testing::Message() << "point " << i);
    EXPECT_EQ(list.PointProperty(i, "Name").ToString(), Label(t));
  }
}

// --- Plain readings, the oracles of the grid-based thinning -----------------------------

bool PlainBox(const TerrainPoint& a, const TerrainPoint& b, double hx, double hy, double hz,
              bool use_z) {
  // The comparisons are strict, so points exactly one tolerance apart are not near. A NaN
  // coordinate makes its comparison false, and so do two equal infinities, whose difference is
  // NaN; such a point is not near even its own exact copy.
  return std::abs(a.X - b.X) < hx && std::abs(a.Y - b.Y) < hy &&
         (!use_z || std::abs(a.Z - b.Z) < hz);
}

struct PlainThin {
  Points pts;                      // the list after the member
  std::vector<std::int32_t> gone;  // original indexes of the removed points
  // Includes the points that were already marked on entry, since those leave the list as well.
  std::int32_t result = 0;
};

// Decimate (and Reduce mode 1 with xTol, yTol, no Z, no average) read plainly.
PlainThin PlainDecimate(Points pts, double hx, double hy, bool use_z, bool average) {
  // pts is a copy, so marking and averaging here do not touch the caller's points, which the test
  // still needs for building the list.
  const auto n = static_cast<std::int32_t>(pts.size()) - 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& pi = pts[static_cast<std::size_t>(i)];
    // A removed point removes no others, so chains are not swallowed whole. With hx 1 and X at 0,
    // 0.6 and 1.2, the first point takes the second, and the third stays because it is 1.2 from
    // the first.
    if (pi.T == -1) continue;
    double sx = pi.X, sy = pi.Y, sz = pi.Z;
    std::int32_t c = 1;
    for (std::int32_t k = i + 1; k <= n; ++k) {
      TerrainPoint& pk = pts[static_cast<std::size_t>(k)];
      // The test uses the position pi had on entry, not the running average, because pi is
      // rewritten only after the inner loop. The Z tolerance is hx; hy applies to Y alone.
      if (pk.T == -1 || !PlainBox(pi, pk, hx, hy, hx, use_z)) continue;
      pk.T = -1;
      if (average) {
        // The sums grow in list order starting from pi itself. The tests compare bit for bit, so
        // adding in another order could fail on the last digit.
        sx = sx + pk.X;
        sy = sy + pk.Y;
        sz = sz + pk.Z;
        ++c;
      }
    }
    if (average && c >= 2) {
      // Moving pi now cannot change later decisions, as the following rounds only look at points
      // behind it. For (0, 0, 0) and (0.5, 0.5, 2), c is 2 and the result is (0.25, 0.25, 1).
      pi.X = sx / c;
      pi.Y = sy / c;
      pi.Z = sz / c;
    }
  }
  PlainThin r;
  r.pts.resize(1);
  for (std::int32_t i = 1; i <= n; ++i) {
    // Compaction waits until all rounds are done, so the indexes above stay those of the original
    // list.
    if (pts[static_cast<std::size_t>(i)].T == -1) {
      r.gone.push_back(i);
    } else {
      r.pts.push_back(pts[static_cast<std::size_t>(i)]);
    }
  }
  r.result = n - (static_cast<std::int32_t>(r.pts.size()) - 1);
  return r;
}

// Without all, result is 0 or 1 and indexes stays empty. With all, result counts the points marked
// by this call, and indexes holds their numbers, each followed by a bar.
struct PlainDup {
  std::int32_t result = 0;
  std::string indexes;
};

PlainDup PlainCheckForDuplicates(Points pts, double R, bool use_z, bool all) {
  const auto n = static_cast<std::int32_t>(pts.size()) - 1;
  PlainDup r;
  // The plain question stops at the first near pair and does not look at T, so a pair with a
  // marked point still answers 1. The count below skips marked points, so the two can disagree:
  // the answer may be 1 while the count is 0.
  if (!all) {
    for (std::int32_t i = 1; i <= n; ++i) {
      for (std::int32_t k = i + 1; k <= n; ++k) {
        if (PlainBox(pts[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>(k)], R, R, R,
                     use_z)) {
          r.result = 1;
          return r;
        }
      }
    }
    return r;
  }
  // Same ownership rule as in PlainDecimate: the earliest unmarked point takes the near points
  // behind it, and a taken point takes none itself.
  for (std::int32_t i = 1; i <= n; ++i) {
    if (pts[static_cast<std::size_t>(i)].T == -1) continue;
    for (std::int32_t k = i + 1; k <= n; ++k) {
      TerrainPoint& pk = pts[static_cast<std::size_t>(k)];
      if (pk.T != -1 && PlainBox(pts[static_cast<std::size_t>(i)], pk, R, R, R, use_z)) {
        pk.T = -1;
        ++r.result;
      }
    }
  }
  // A separate pass gives ascending numbers, whichever point took them. It also lists points
  // marked before the call, so indexes can name more points than result counts.
  for (std::int32_t i = 1; i <= n; ++i) {
    if (pts[static_cast<std::size_t>(i)].T == -1) {
      r.indexes += std::to_string(i);
      r.indexes += '|';
    }
  }
  return r;
}

// base::CLng does the rounding: 1 of 150 is 0.67 and reports 1, 77 of 150 is 51.33 and reports 51.
// The division needs a total other than 0; the removal loop keeps to that by stopping once no
// point is left.
std::int32_t Percent(std::int32_t done, std::int32_t total) {
  return std::min<std::int32_t>(100, base::CLng(static_cast<double>(done) / total * 100));
}

struct PlainReduceRun {
  Points pts;
  // Stays 0 when the run is cancelled, even if points were already taken out.
  std::int32_t result = 0;
  cExitCodes code = ecNoErrors;
  std::vector<std::int32_t> progress;
};

// Reduce modes 2 and 3 read plainly, with the array shifted at every removal. The
// cancel is confirmed at report number cancel_at (0: never).
PlainReduceRun PlainReduceRadius(Points pts, std::int32_t mode, double R, int cancel_at) {
  PlainReduceRun run;
  int calls = 0;
  auto report = [&](std::int32_t p) {
    // The report is recorded before the cancel is considered, so a cancelled run shows the
    // percentage it stopped at and then a closing 100. Calls count from 1, which is why cancel_at
    // 0 never matches.
    run.progress.push_back(p);
    if (++calls != cancel_at) return false;
    run.progress.push_back(100);
    return true;
  };
  constexpr double kMark = 1e30;
  const auto n = static_cast<std::int32_t>(pts.size()) - 1;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (report(Percent(i, n))) {
      // A cancel during the scan returns the full number of points, with the marks set so far
      // still standing in T.
      run.pts = pts;
      run.code = ecInterruptByUser;
      return run;
    }
    TerrainPoint& pi = pts[static_cast<std::size_t>(i)];
    if (pi.T == kMark) continue;
    // Starts at a distance larger than any radius used here. A point without an unmarked point
    // behind it keeps this value and is therefore removed in mode 3, the last point of the list
    // included.
    double dmin = 1e30;
    for (std::int32_t k = i + 1; k <= n; ++k) {
      TerrainPoint& pk = pts[static_cast<std::size_t>(k)];
      if (pk.T == kMark) continue;
      const double d = Distance2D(pi.X, pi.Y, pk.X, pk.Y);
      // Mode 2 removes the later point of a close pair, and only if it is strictly closer than R;
      // at distance 5 and R 5 it stays.
      if (mode == 2 && R > d) pk.T = kMark;
      if (mode == 3 && d < dmin) dmin = d;
    }
    // Mode 3 marks the point itself, after its scan, and only if its nearest later neighbour is
    // strictly farther than R. Since only points already passed get marked, the later scans see
    // the same neighbours as without these marks.
    if (mode == 3 && R < dmin) pi.T = kMark;
  }
  std::int32_t count = n;
  std::int32_t c = 0;
  // Each round either keeps a point, raising c, or removes one, lowering count. Starting from c 0
  // and count n, the loop therefore runs n times and reports n times, so an uncancelled run makes
  // 2n reports plus the closing 100.
  do {
    if (report(Percent(c, count))) {
      // Cancelling here leaves a partly thinned list: points before c are done, while marked
      // points further on remain with T 1e30.
      pts.resize(static_cast<std::size_t>(count) + 1);
      run.pts = pts;
      run.code = ecInterruptByUser;
      return run;
    }
    ++c;
    if (pts[static_cast<std::size_t>(c)].T == kMark) {
      // The erase pulls the next point into slot c, so c steps back to have that slot examined in
      // the next round. Without it, the second of two neighbouring marked points would survive.
      pts.erase(pts.begin() + c);
      --count;
      --c;
    }
  } while (c < count);
  pts.resize(static_cast<std::size_t>(count) + 1);
  run.progress.push_back(100);
  run.pts = pts;
  run.result = n - count;
  return run;
}

// Survey-like points with clusters, exact repeats, neighbours exactly one tolerance
// apart at large coordinates, points marked before the call and a few that are not
// finite.
Points RandomSurvey(std::uint32_t seed, int n, double tol, double base_x, double base_y,
                    double mark) {
  // The fixed seed makes a run repeatable, so the list and the plain scan can be compared case by
  // case and a failure shows up again.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Points pts(1);
  for (int i = 1; i <= n; ++i) {
    // Coordinates sit on a grid of three quarters of a tolerance: one step apart is near, two
    // steps, at 1.5 tolerances, are not. Adding a large base brings in the rounding that real
    // coordinates have.
    TerrainPoint p{base_x + std::floor(u(rng) * 60) * tol * 0.75,
                   base_y + std::floor(u(rng) * 60) * tol * 0.75, std::floor(u(rng) * 4) * tol, 0};
    const double r = u(rng);
    // The index runs from 1 to i - 1, so only points already made are copied; the check i > 1 is
    // needed because the first point has none before it.
    if (r < 0.15 && i > 1) {
      p = pts[static_cast<std::size_t>(1 + static_cast<int>(u(rng) * (i - 1)))];  // repeat
    } else if (r < 0.30 && i > 1) {
      p = pts[static_cast<std::size_t>(1 + static_cast<int>(u(rng) * (i - 1)))];
      // At a large base, the sum may land slightly under or over one tolerance from the original.
      // Only a scan that subtracts and compares as PlainBox does will decide such pairs alike.
      p.X = p.X + tol;  // one tolerance away in X, rounded as it comes
      p.Y = p.Y + (u(rng) < 0.5 ? 0 : tol * 0.999);
    }
    // Set after the copying, so that a repeat gets its own number rather than that of its
    // original. The labels made from T depend on this.
    p.T = u(rng) < 0.05 ? mark : i;
    if (u(rng) < 0.01)
      p.X = u(rng) < 0.5 ? std::numeric_limits<double>::quiet_NaN()
                         : std::numeric_limits<double>::infinity();
    pts.push_back(p);
  }
  return pts;
}

// --- PointAtDistance, OffsetPointFromLine ----------------------------------------------

TEST(PointAtDistance, StepsAlongOrBeyondTheSegment) {
  // Mode 0 measures d from P1 and mode 1 measures it onward from P2. From (0, 0) to (3, 4) the
  // unit step is (0.6, 0.8), so d 10 gives (6, 8) in mode 0 and (9, 12) in mode 1. Lines with
  // equal X or equal Y have their own rows for each direction. With an unknown mode, equal Y still
  // passes Y through, while the slanted line gives the origin.
  struct Case {
    const char* name;
    TerrainPoint p1, p2;
    double d;
    std::int16_t mode;
    double x, y;
  } cases[] = {
      {"slanted from P1", {0, 0, 5, 1}, {3, 4, 6, 2}, 10, 0, 6, 8},
      {"slanted beyond P2", {0, 0}, {3, 4}, 10, 1, 9, 12},
      {"negative steps back", {0, 0}, {3, 4}, -5, 0, -3, -4},
      {"equal Y, P2 to the west", {5, 2}, {1, 2}, 1, 0, 4, 2},
      {"equal Y beyond P2", {5, 2}, {1, 2}, 1, 1, 0, 2},
      {"equal Y to the east", {1, 2}, {5, 2}, 1, 1, 6, 2},
      {"equal X, P2 to the north", {1, 1}, {1, 5}, 2, 0, 1, 3},
      {"equal X beyond P2", {1, 1}, {1, 5}, 2, 1, 1, 7},
      {"equal X to the south", {1, 5}, {1, 1}, 2, 1, 1, -1},
      {"equal points", {2, 2}, {2, 2}, 3, 0, 0, 0},
      {"unknown mode, slanted", {0, 0}, {3, 4}, 10, 2, 0, 0},
      {"unknown mode, equal Y", {5, 2}, {1, 2}, 1, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerrainPoint r = PointAtDistance(c.p1, c.p2, c.d, c.mode);
    EXPECT_DOUBLE_EQ(r.X, c.x);
    EXPECT_DOUBLE_EQ(r.Y, c.y);
    // Z and T come back as 0 even in the first case, whose end points carry heights and numbers.
    EXPECT_EQ(r.Z, 0);
    EXPECT_EQ(r.T, 0);
  }
}

TEST(OffsetPointFromLine, MovesPerpendicularToTheLine) {
  // Half the square root of 2, the share of a unit step on each axis at 45 degrees. Heading
  // north-east, one unit to the right turns (10, 10) into (10 + s, 10 - s).
  const double s = std::sin(45 * kPi / 180);
  struct Case {
    const char* name;
    TerrainPoint p1, p2, p3;
    double d;
    double x, y;
    // A tolerance of 0 demands the exact value. That is right for axis-parallel lines, where the
    // offset is added to one coordinate only; the rows with 0.0005 and 0.0009 show that a slight
    // tilt still counts as parallel.
    double tol;
  } cases[] = {
      {"vertical line moves +X", {0, 0}, {0, 5}, {3, 4, 7, 9}, 2, 5, 4, 0},
      {"vertical downwards moves +X too", {0, 5}, {0.0005, 0}, {3, 4}, 2, 5, 4, 0},
      {"horizontal line moves -Y", {0, 0}, {5, 0}, {3, 4, 7, 9}, 2, 3, 2, 0},
      {"horizontal westwards moves -Y too", {5, 0}, {0, 0.0009}, {3, 4}, 2, 3, 2, 0},
      {"north-east: to the right", {0, 0}, {10, 10}, {10, 10}, 1, 10 + s, 10 - s, 1e-6},
      {"south-west: to the right", {10, 10}, {0, 0}, {0, 0}, 1, -s, s, 1e-6},
      {"far from the origin",
       {500000, 5000000},
       {500010, 5000010},
       {500010, 5000010},
       1,
       500010 + s,
       5000010 - s,
       1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerrainPoint r = OffsetPointFromLine(c.p1, c.p2, c.p3, c.d);
    EXPECT_NEAR(r.X, c.x, c.tol);
    EXPECT_NEAR(r.Y, c.y, c.tol);
    EXPECT_EQ(r.Z, 0);
    EXPECT_EQ(r.T, 0);
  }
}

// --- ShrinkPolygon -----------------------------------------------------------------------

TEST(ShrinkPolygon, MovesEachCornerAlongItsBisector) {
  // Each corner travels 0.5 along its diagonal, which is 0.354 on each axis. So (0, 0) goes to
  // (0.354, 0.354) and (1, 1) to (0.646, 0.646).
  const double a = 0.5 / std::sqrt(2.0);
  const double want[4][2] = {{a, a}, {1 - a, a}, {1 - a, 1 - a}, {a, 1 - a}};
  // Both signs expect the same inner square: the sign of the distance does not turn the shrink
  // into growth.
  for (double d : {0.5, -0.5}) {
    for (bool closed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "d " << d << (closed ? " closed" : " open"));
      Points pts{{}, {0, 0, 1, 7}, {1, 0, 2, 8}, {1, 1, 3, 9}, {0, 1, 4, 10}};
      // The closed form repeats corner 1 in slot 5. It has to count as the same corner, not as a
      // neighbour at distance zero, which would leave corner 1 without a usable bisector.
      if (closed) pts.push_back(pts[1]);
      const auto n = static_cast<std::int32_t>(pts.size()) - 1;
      ASSERT_TRUE(ShrinkPolygon(pts, n, d));
      ASSERT_EQ(pts.size(), static_cast<std::size_t>(n) + 1);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pts[static_cast<std::size_t>(k) + 1].X, want[k][0], 1e-9);
        EXPECT_NEAR(pts[static_cast<std::size_t>(k) + 1].Y, want[k][1], 1e-9);
        EXPECT_EQ(pts[static_cast<std::size_t>(k) + 1].Z, k + 1);  // each corner keeps its Z
        EXPECT_EQ(pts[static_cast<std::size_t>(k) + 1].T, 0);
      }
      if (closed) {
        // Exact equality, because a ring whose ends differ in the last digit would no longer be
        // closed.
        EXPECT_EQ(pts[5].X, pts[1].X);
        EXPECT_EQ(pts[5].Y, pts[1].Y);
      }
    }
  }
}

TEST(ShrinkPolygon, StraightCornerMovesByTheFullDistance) {
  // (5, 0) lies on the edge from (0, 0) to (10, 0): it moves 1 straight in.
  Points pts{{}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  ASSERT_TRUE(ShrinkPolygon(pts, 5, 1));
  EXPECT_NEAR(pts[2].X, 5, 1e-9);
  EXPECT_NEAR(pts[2].Y, 1, 1e-9);
  // A right-angled corner moves 1 along its diagonal, less than 1 from each edge.
  EXPECT_NEAR(pts[1].X, std::sqrt(0.5), 1e-9);
}

// A caller may go on using its points after a false result. Comparing T as well shows that the
// reset to 0 seen after a successful shrink has not happened either.
TEST(ShrinkPolygon, FailureLeavesThePointsUntouched) {
  struct Case {
    const char* name;
    Points pts;
    double d;
  } cases[] = {
      {"inset wider than the polygon", {{}, {0, 0}, {10, 0}, {10, 0.2}, {0, 0.2}}, 1},
      {"one point", {{}, {3, 4}}, 1},
      {"two equal points", {{}, {3, 4}, {3, 4}}, 1},
      {"no points", {{}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points pts = c.pts;
    EXPECT_FALSE(ShrinkPolygon(pts, static_cast<std::int32_t>(pts.size()) - 1, c.d));
    ExpectSamePoints(pts, c.pts);
  }
}

TEST(ShrinkPolygon, ShortArrayIsError9) {
  // Three points need slots 0 to 3, but only 0 to 2 exist, so the count passed below reaches past
  // the end of the array.
  Points pts{{}, {0, 0}, {1, 0}};
  try {
    ShrinkPolygon(pts, 3, 1);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 9);
  }
}

TEST(PointListShrink, ReplacesThePointsOnlyOnSuccess) {
  // MakeList takes these points without an empty first slot, so the five corners become points 1
  // to 5 and got holds six entries.
  auto square = MakeList({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, tdPolygon);
  square->Shrink(0.5);
  const Points got = PointsOf(*square);
  ASSERT_EQ(got.size(), 6u);
  const double a = 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(got[1].X, a, 1e-9);
  EXPECT_NEAR(got[3].Y, 1 - a, 1e-9);
  EXPECT_EQ(got[5].X, got[1].X);
  // The reset T shows that the list took over the shrunk points as a whole, T included, and not
  // just their X and Y.
  EXPECT_EQ(got[2].T, 0);

  auto thin = MakeList({{0, 0}, {10, 0}, {10, 0.2}, {0, 0.2}}, tdPolygon);
  const Points before = PointsOf(*thin);
  thin->Shrink(1);
  ExpectSamePoints(PointsOf(*thin), before);
  PointList empty;
  empty.Shrink(1);
  EXPECT_EQ(empty.Count(), 0);
}

// --- OffSet --------------------------------------------------------------------------------

TEST(PointListOffSet, BuildsTheBandOutline) {
  // The outline is the line itself, then its moved points in reverse order, then the first point
  // again, which makes 2n + 1 points after thinning. In the ring, the first edge moves to Y -1 and
  // the second to X 11, so corner (10, 0) becomes their meeting point (11, -1). Moved points take
  // the Z of the point they came from.
  struct Case {
    const char* name;
    Points line;
    cEnumModel model;
    double thickness;
    std::vector<std::array<double, 3>> want;
  } cases[] = {
      {"two points",
       {{100, 100, 5}, {110, 100, 6}},
       tdPolyline,
       1,
       {{100, 100, 5}, {110, 100, 6}, {110, 99, 6}, {100, 99, 5}, {100, 100, 5}}},
      {"points closer than 5 cm are dropped first",
       {{100, 100, 5}, {100.03, 100, 9}, {110, 100, 6}},
       csPath,
       1,
       {{100, 100, 5}, {110, 100, 6}, {110, 99, 6}, {100, 99, 5}, {100, 100, 5}}},
      // Axis-parallel segments always move +X or -Y, whatever their direction.
      {"ring closes at the first and last moved segments",
       {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {0, 0, 1}},
       tdPolyline,
       1,
       {{0, 0, 1},
        {10, 0, 2},
        {10, 10, 3},
        {0, 10, 4},
        {0, 0, 1},
        {1, -1, 1},
        {1, 9, 4},
        {11, 9, 3},
        {11, -1, 2},
        {1, -1, 1},
        {0, 0, 1}}},
      // The joint (0, 9) and the moved end (0, 20) have X = 0: both take the last good
      // moved point.
      {"moved points at X = 0 take the last good one",
       {{-10, 10, 1}, {-1, 10, 2}, {-1, 20, 3}},
       tdPolyline,
       1,
       {{-10, 10, 1},
        {-1, 10, 2},
        {-1, 20, 3},
        {-10, 9, 1},
        {-10, 9, 1},
        {-10, 9, 1},
        {-10, 10, 1}}},
      {"moved points at Y = 0 without a good one before take the origin",
       {{-5, 1, 4}, {5, 1, 4}},
       tdPolyline,
       1,
       {{-5, 1, 4}, {5, 1, 4}, {0, 0, 0}, {0, 0, 0}, {-5, 1, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.line, c.model);
    list->OffSet(c.thickness);
    // The result is a polyline whatever kind went in, as the csPath case shows.
    EXPECT_EQ(list->Model, tdPolyline);
    ExpectXYZ(*list, c.want);
    const Points got = PointsOf(*list);
    // The points are renumbered from 1 in outline order.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].T, static_cast<double>(i));
  }
}

TEST(PointListOffSet, WrongKindsAndDegenerateLinesAreLeftAlone) {
  struct Case {
    const char* name;
    Points line;
    cEnumModel model;
    double thickness;
  } cases[] = {
      {"point list", {{0, 0}, {10, 0}}, tdPoint, 1},
      {"polygon", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, tdPolygon, 1},
      {"hull", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, csHull, 1},
      {"hole", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, csHole, 1},
      {"thickness 0", {{0, 0}, {10, 0}}, tdPolyline, 0},
      {"empty", {}, tdPolyline, 1},
      {"one point", {{3, 3}}, tdPolyline, 1},
      {"thins to one point", {{3, 3}, {3.01, 3}, {3.02, 3.02}}, csPath, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.line, c.model);
    const Points before = PointsOf(*list);
    list->OffSet(c.thickness, 3);
    EXPECT_EQ(list->Model, c.model);
    // For the case that thins to one point, this also proves that the thinning is not written
    // back: all three close points are still there.
    ExpectSamePoints(PointsOf(*list), before);
  }
}

// --- ResizePolyLine -----------------------------------------------------------------------

TEST(PointListResizePolyLine, CutsOrExtendsToThePlanLength) {
  // The new end is measured along the segment that holds the cut, and takes Z 0. Size 12 on the
  // bent line uses up 10 on the first segment and goes 2 up the second, giving (10, 2). Size 5 is
  // cut on segment 2 all the same: 5 less 10 is -5, so the end lies 5 behind (10, 0), at (5, 0),
  // with (10, 0) kept before it.
  const Points line{{0, 0, 1}, {10, 0, 2}, {20, 0, 3}};
  struct Case {
    const char* name;
    Points pts;
    double size;
    std::vector<std::array<double, 3>> want;
  } cases[] = {
      {"cut inside the last segment", line, 15, {{0, 0, 1}, {10, 0, 2}, {15, 0, 0}}},
      {"negative size counts as its length", line, -15, {{0, 0, 1}, {10, 0, 2}, {15, 0, 0}}},
      {"longer size extends the last segment", line, 25, {{0, 0, 1}, {10, 0, 2}, {25, 0, 0}}},
      {"shorter than segment 1 cuts segment 2 behind its start",
       line,
       5,
       {{0, 0, 1}, {10, 0, 2}, {5, 0, 0}}},
      {"exact total length keeps the end", line, 20, {{0, 0, 1}, {10, 0, 2}, {20, 0, 0}}},
      {"points past the cut are dropped",
       {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {20, 10, 4}},
       12,
       {{0, 0, 1}, {10, 0, 2}, {10, 2, 0}}},
      {"two points", {{0, 0, 1}, {3, 4, 2}}, 10, {{0, 0, 1}, {6, 8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.pts, tdPolyline);
    list->ResizePolyLine(c.size);
    ExpectXYZ(*list, c.want);
    const Points got = PointsOf(*list);
    // The end point is a new one, so it loses its old T as well as its Z.
    EXPECT_EQ(got.back().T, 0);
  }
}

TEST(PointListResizePolyLine, OtherKindsAndShortListsAreLeftAlone) {
  // csPath is left alone here, although OffSet accepts it.
  for (cEnumModel model : {tdPoint, csPath, tdPolygon}) {
    auto list = MakeList({{0, 0}, {10, 0}, {20, 0}}, model);
    const Points before = PointsOf(*list);
    list->ResizePolyLine(5);
    ExpectSamePoints(PointsOf(*list), before);
  }
  for (const Points& pts : {Points{}, Points{{3, 3, 3}}}) {
    auto list = MakeList(pts, tdPolyline);
    const Points before = PointsOf(*list);
    list->ResizePolyLine(5);
    ExpectSamePoints(PointsOf(*list), before);
  }
}

// --- Decimate, CheckForDuplicates, Reduce mode 1 ---------------------------------------------

TEST(PointListDecimate, KeepsTheAverageOfTheDroppedPoints) {
  // The survivor moves to the mean of both points, Z included, even though Z plays no part in
  // deciding that they are near.
  auto list = MakeList({{0, 0, 0}, {0.5, 0.5, 2}}, tdPoint);
  EXPECT_EQ(list->Decimate(1, false, true), 1);
  ExpectXYZ(*list, {{0.25, 0.25, 1}});

  auto with_z = MakeList({{0, 0, 0}, {0.5, 0.5, 2}}, tdPoint);
  EXPECT_EQ(with_z->Decimate(1, true, true), 0);  // Z differs by 2
  EXPECT_EQ(with_z->Count(), 2);
}

TEST(PointListDecimate, ExactlyOneRadiusApartIsNotNear) {
  // Only (0, 0.5) goes: (1, 0) is 1 away in X and (0.5, 1) 1 away in Y from both.
  auto list = MakeList({{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}, {0.5, 1, 0}}, tdPoint);
  EXPECT_EQ(list->Decimate(1), 1);
  ExpectXYZ(*list, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}});
  // The bounds are rebuilt from the points that are left.
  auto far = MakeList({{0, 0, 0}, {0.5, 0.5, 9}}, tdPoint);
  EXPECT_EQ(far->Decimate(1), 1);
  double xmin, ymin, zmin, xmax, ymax, zmax;
  far->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  // The removed point held both maxima, 0.5 in X and 9 in Z, so stale extents would show up here.
  EXPECT_EQ(xmax, 0);
  EXPECT_EQ(zmax, 0);
}

TEST(PointListDecimate, MatchesThePlainScan) {
  struct Case {
    const char* name;
    // The base decides how coarse the rounding is. At five million, a step of one millimetre is no
    // longer exact, so near and not near can hang on the last bit.
    double tol, base_x, base_y;
    bool verify_z, average;
  } cases[] = {
      {"centimetre, local coordinates", 0.01, 0, 0, false, true},
      {"millimetre, projected coordinates", 0.001, 512345.678, 5012345.678, false, false},
      {"with Z", 0.01, 1000, -2000, true, true},
      {"metre", 1, -512345.25, 5012345.5, false, true},
  };
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(::testing::Message() << c.name << " seed " << seed);
      // The last argument is the mark. It has to be -1 here, the value Decimate treats as already
      // removed; the radius modes of Reduce use 1e30 instead.
      const Points pts = RandomSurvey(seed, 1500, c.tol, c.base_x, c.base_y, -1);
      auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
      NamePoints(*list);
      const PlainThin want = PlainDecimate(pts, c.tol, c.tol, c.verify_z, c.average);
      EXPECT_EQ(list->Decimate(c.tol, c.verify_z, c.average), want.result);
      ExpectSamePoints(PointsOf(*list), want.pts);
      ExpectNamesFollowPoints(*list);
    }
  }
}

TEST(PointListDecimate, BadInputRemovesOnlyMarkedPoints) {
  // With such a radius no distance compares as smaller, so the two coinciding unmarked points both
  // stay and only the one with T -1 goes.
  for (double r : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(r);
    auto list = MakeList({{0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0}}, tdPoint);
    EXPECT_EQ(list->Decimate(r), 1);
    EXPECT_EQ(list->Count(), 2);
  }
  PointList empty;
  EXPECT_EQ(empty.Decimate(1, true, true), 0);
}

TEST(PointListCheckForDuplicates, ListsEachDuplicateOnce) {
  auto list = MakeList({{5, 5, 1}, {5, 5, 2}, {5, 5, 3}}, tdPoint);
  // Filled beforehand so the calls below show that the string is replaced, not appended to, and is
  // emptied when there is nothing to list.
  std::string dup = "old";
  EXPECT_EQ(list->CheckForDuplicates(0.001, false, true, &dup), 2);
  EXPECT_EQ(dup, "2|3|");
  EXPECT_EQ(list->CheckForDuplicates(0.001, true, true, &dup), 0);  // Z apart
  EXPECT_EQ(dup, "");
  // The list is never changed: the marks live on a copy.
  ExpectSamePoints(PointsOf(*list), Points{{}, {5, 5, 1, 1}, {5, 5, 2, 2}, {5, 5, 3, 3}});
}

// Both counts at once give what each count alone gives: pairs and chains at distances
// about the two radii, marked points, a second radius over the first (each alone then),
// on one thread and on several (runs of the list cut unevenly).
TEST(PointListCheckForDuplicates, BothCountsAtOnceAreEachCountAlone) {
  // The destructor also runs when a failed assertion leaves the test early, so the thread count
  // set here does not carry over into later tests.
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const double e : {0.0, 2618400.0}) {
    Points pts;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    // The gaps lie on both sides of each radius used below: 0.0004 under 0.0005, 0.0008 and 0.0012
    // around 0.001, 0.003 and 0.02 around 0.01.
    const double gaps[] = {0.0004, 0.0008, 0.0012, 0.003, 0.02};
    for (int k = 0; k < 3000; ++k) {
      // Points a metre apart, moved by at most 0.2 on each axis, stay at least 0.6 apart. Near
      // pairs therefore come only from the points added on purpose.
      const double x = e + (k % 60) * 1.0 + jitter(rng), y = 1187300 + (k / 60) * 1.0 + jitter(rng);
      pts.push_back({x, y, 0, k % 97 == 0 ? -1.0 : 0.0});
      if (k % 7 == 0) pts.push_back({x + gaps[k % 5], y - gaps[(k / 7) % 5] / 2, 0, 0});
      if (k % 31 == 0) pts.push_back({x - gaps[(k / 31) % 5], y, 0, 0});  // a chain of three
      if (k % 43 == 0) {  // a chain whose ends are apart: the middle one's owner is the first
        // At radius 0.01 the first takes the middle one, 0.006 away. The last is 0.012 from the
        // first, and its other neighbour is already taken, so this chain counts one duplicate and
        // not two.
        pts.push_back({x, y + 0.5, 0, 0});
        pts.push_back({x + 0.006, y + 0.5, 0, 0});
        pts.push_back({x + 0.012, y + 0.5, 0, 0});
      }
    }
    auto list = MakeList(pts, tdPoint);
    for (const auto& [radius, within] : {std::pair{0.01, 0.001}, {0.001, 0.001}, {0.0005, 0.001}, {0.01, 0.0}}) {
      SCOPED_TRACE(::testing::Message() << e << ": " << radius << ", " << within);
      // The expected counts come from two separate calls on one thread, so the combined and
      // threaded count is held against the simplest path.
      SetTriangulationThreads(1);
      const std::array<std::int32_t, 2> alone = {list->CheckForDuplicates(radius, false, true),
                                                 list->CheckForDuplicates(within, false, true)};
      for (const unsigned threads : {1u, 2u, 7u}) {
        SetTriangulationThreads(threads, 64);
        EXPECT_EQ(list->CountDuplicates(radius, within), alone) << threads << " threads";
      }
      if (within == 0.001 && radius == 0.01) {
        // Guards against an empty comparison: the data must hold duplicates at 0.001 and further
        // ones that only 0.01 finds.
        EXPECT_GT(alone[1], 0);
        EXPECT_GT(alone[0], alone[1]);
      }
    }
  }
}

// The triangulation's question in one call is the check, then both counts: with and
// without marked points, with no near pair, with a marked point's pair only (the check
// ignores marks, the counts do not), a second radius over the first; on one thread and
// on several.
TEST(PointListCheckForDuplicates, TheQuestionIsTheCheckThenBothCounts) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const double e : {0.0, 2618400.0}) {
    const auto field = [e](bool marks, bool pairs) {
      Points pts;
      // Seeded anew in each call, and the added points draw no random numbers, so the variants
      // share the same lattice and differ only in marks and pairs.
      std::mt19937 rng(5);
      std::uniform_real_distribution<double> jitter(-0.2, 0.2);
      for (int k = 0; k < 2000; ++k) {
        const double x = e + (k % 50) * 1.0 + jitter(rng), y = 1187300 + (k / 50) * 1.0 + jitter(rng);
        pts.push_back({x, y, 0, marks && k % 89 == 0 ? -1.0 : 0.0});
        if (pairs && k % 9 == 0) pts.push_back({x + 0.0004 * (k % 4), y - 0.003 * (k % 3), 0, 0});
      }
      return pts;
    };
    // The copy coincides with its original but is marked. The check ignores marks and says yes,
    // while both counts skip the copy, so the expected answer is a pair of zeros and not an empty
    // optional.
    Points marked_pair_only = field(false, false);
    marked_pair_only.push_back(marked_pair_only[10]);
    marked_pair_only.back().T = -1;
    const struct {
      const char* name;
      Points pts;
    } lists[] = {{"pairs", field(false, true)},
                 {"pairs and marks", field(true, true)},
                 {"no pair", field(false, false)},
                 {"no pair, marks", field(true, false)},
                 {"a marked point's pair only", marked_pair_only}};
    for (const auto& l : lists) {
      auto list = MakeList(l.pts, tdPoint);
      for (const auto& [radius, within] : {std::pair{0.01, 0.001}, {0.0005, 0.001}, {0.0, 0.001}}) {
        SCOPED_TRACE(::testing::Message() << e << " " << l.name << ": " << radius << ", " << within);
        SetTriangulationThreads(1);
        // Stays empty when the check finds nothing near. An empty value and two zeros are
        // different answers, and DuplicatesToAsk must keep them apart.
        std::optional<std::array<std::int32_t, 2>> want;
        if (list->CheckForDuplicates(radius) != 0) want = list->CountDuplicates(radius, within);
        for (const unsigned threads : {1u, 2u, 7u}) {
          SetTriangulationThreads(threads, 64);
          EXPECT_EQ(list->DuplicatesToAsk(radius, within), want) << threads << " threads";
        }
      }
    }
  }
}

TEST(PointListCheckForDuplicates, IsABoxTestOnXAndY) {
  // The first case tells a box from a circle: 0.005 and 0.009 apart is about 0.0103 in a straight
  // line, yet each axis stays under 0.01, so the pair counts.
  struct Case {
    const char* name;
    Points pts;
    std::int32_t want;
  } cases[] = {
      {"0.005 and 0.009 apart", {{0, 0}, {0.005, 0.009}}, 1},
      {"0.02 apart in X", {{0, 0}, {0.02, 0}}, 0},
      {"0.02 apart in X, same Y far apart in list", {{0, 0}, {7, 7}, {9, 9}, {0.02, 0.0}}, 0},
      {"a pair late in the list", {{0, 0}, {7, 7}, {9, 9}, {7.001, 6.999}}, 1},
      {"a marked point still counts", {{0, 0, 0, -1}, {0, 0}}, 1},
      {"one point", {{0, 0}}, 0},
      {"no points", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList(c.pts, tdPoint);
    // The plain yes or no question must not touch the string, even when it finds a pair.
    std::string dup = "kept";
    EXPECT_EQ(list->CheckForDuplicates(0.01, false, false, &dup), c.want);
    EXPECT_EQ(dup, "kept");
  }
}

TEST(PointListCheckForDuplicates, PointsMarkedBeforeAreListedNotCounted) {
  auto list = MakeList({{0, 0}, {50, 50, 0, -1}, {0, 0}}, tdPoint);
  std::string dup;
  // Point 3 repeats point 1 and is counted. Point 2 came in marked, so it is listed but not
  // counted.
  EXPECT_EQ(list->CheckForDuplicates(0.01, false, true, &dup), 1);
  EXPECT_EQ(dup, "2|3|");
  EXPECT_EQ(list->CheckForDuplicates(0, false, true, &dup), 0);
  EXPECT_EQ(dup, "2|");
  EXPECT_EQ(list->CheckForDuplicates(0.01, false, true), 1);  // without a list to fill
}

TEST(PointListCheckForDuplicates, MatchesThePlainScan) {
  for (bool verify_z : {false, true}) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << (verify_z ? " with Z" : ""));
      const double tol = seed == 1 ? 0.001 : seed == 2 ? 0.01 : seed == 3 ? 0.5 : 1;
      const Points pts = RandomSurvey(seed, 1500, tol, 512345.678, 5012345.678, -1);
      auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
      const PlainDup all = PlainCheckForDuplicates(pts, tol, verify_z, true);
      std::string dup;
      EXPECT_EQ(list->CheckForDuplicates(tol, verify_z, true, &dup), all.result);
      EXPECT_EQ(dup, all.indexes);
      EXPECT_EQ(list->CheckForDuplicates(tol, verify_z, false),
                PlainCheckForDuplicates(pts, tol, verify_z, false).result);
      // The comparison includes T, so a mark left behind by the counting would fail here.
      ExpectSamePoints(PointsOf(*list), pts);
    }
  }
  // Spread points without any pair.
  Points spread(1);
  // Neighbours in the list are exactly 0.5 apart in X, the tolerance itself, so a comparison that
  // allowed equality on X could only be saved by Y. All values are multiples of a half and carry
  // no rounding.
  for (int i = 0; i < 400; ++i) spread.push_back({i * 0.5, (i * 37 % 400) * 0.5, 0, i + 1.0});
  auto list = MakeList(Points(spread.begin() + 1, spread.end()), tdPoint);
  EXPECT_EQ(list->CheckForDuplicates(0.5, false, false), 0);
  EXPECT_EQ(PlainCheckForDuplicates(spread, 0.5, false, false).result, 0);
}

// The check without a list runs on threads over large lists: whatever the threads, the
// list order and the place, it says what the plain scan says. A lattice 5 tolerances
// apart at a national-grid origin holds the pair of each case; cells are 2 tolerances
// wide from the lattice's corner, so 8 is a border.
TEST(PointListCheckForDuplicates, OnThreadsSaysWhatThePlainScanSays) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  constexpr double E = 2618400, N = 1187300;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::array<double, 4> ab;  // a's and b's offsets in tolerances, within a lattice square
    double b_t;                // b's T (-1: marked)
    int want;                  // -1: whatever the plain scan says
  } cases[] = {
      {"just within on X", {2, 2, 2.999, 2}, 0, 1},
      {"just beyond on X", {2, 2, 3.001, 2}, 0, 0},
      {"just within on Y", {2, 2, 2, 2.999}, 0, 1},
      {"just beyond on Y", {2, 2, 2, 3.001}, 0, 0},
      {"one tolerance apart", {2, 2, 3, 2}, 0, -1},
      {"across a column border", {7.55, 2.5, 8.45, 2.5}, 0, 1},
      {"across a row border", {2.5, 7.55, 2.5, 8.45}, 0, 1},
      {"up and left", {8.4, 7.6, 7.6, 8.4}, 0, 1},
      {"up and right", {7.6, 7.6, 8.4, 8.4}, 0, 1},
      {"near on X only", {2.5, 2.5, 2.6, 4}, 0, 0},
      {"the same point twice", {2.5, 2.5, 2.5, 2.5}, 0, 1},
      {"a marked point still counts", {2.5, 2.5, 2.5, 2.5}, -1, 1},
      {"one not finite", {2.5, 2.5, kNaN, 2.5}, 0, 0},
      {"one infinite", {2.5, 2.5, kInf, 2.5}, 0, 0},
  };
  // The lattice has 576 points. Its first, middle and next to last diagonal squares take the pair,
  // so near points turn up at both ends and in the centre of the area.
  constexpr int kSide = 24;
  // Each place in the lattice with one order in the list: the pair appended, a first and
  // b last, both midway.
  const std::array<std::pair<int, int>, 3> places = {{{0, 0}, {kSide / 2 - 1, 2}, {kSide - 2, 1}}};
  for (const double tol : {0.001, 0.37}) {
    for (const Case& c : cases) {
      for (const auto& [square, order] : places) {
        SCOPED_TRACE(::testing::Message() << c.what << ", tolerance " << tol << ", square " << square
                                          << ", order " << order);
        const double bx = E + 5 * tol * square, by = N + 5 * tol * square;
        // The offsets keep a and b at least one tolerance from the lattice points on some axis, so
        // the pair under test is the only one that can be near.
        const TerrainPoint a{bx + c.ab[0] * tol, by + c.ab[1] * tol, 0, 0};
        const TerrainPoint b{bx + c.ab[2] * tol, by + c.ab[3] * tol, 0, c.b_t};
        Points lattice;
        for (int i = 0; i < kSide * kSide; ++i) {
          lattice.push_back({E + 5 * tol * (i % kSide), N + 5 * tol * (i / kSide), 0, 0});
        }
        // Slot 0 stays empty for the plain scans and is cut off again when the list is built.
        Points pts(1);
        if (order == 1) pts.push_back(a);
        const auto half = lattice.begin() + static_cast<std::ptrdiff_t>(lattice.size() / 2);
        pts.insert(pts.end(), lattice.begin(), half);
        if (order == 2) pts.insert(pts.end(), {a, b});
        pts.insert(pts.end(), half, lattice.end());
        if (order == 0) pts.insert(pts.end(), {a, b});
        if (order == 1) pts.push_back(b);
        const std::int32_t plain = PlainCheckForDuplicates(pts, tol, false, false).result;
        // At exactly one tolerance, rounding at these large coordinates settles the answer, and it
        // can differ by place. Only agreement with the plain scan is asked for there.
        if (c.want >= 0) {
          EXPECT_EQ(plain, c.want);
        }
        // The count and the list, whose walk takes only the points the threads found
        // near another.
        const PlainDup all = PlainCheckForDuplicates(pts, tol, false, true);
        auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
        for (const unsigned threads : {1u, 5u}) {  // 5: runs merged unevenly
          SetTriangulationThreads(threads, 64);
          EXPECT_EQ(list->CheckForDuplicates(tol, false, false), plain) << threads << " threads";
          std::string dup;
          EXPECT_EQ(list->CheckForDuplicates(tol, false, true, &dup), all.result) << threads << " threads";
          EXPECT_EQ(dup, all.indexes) << threads << " threads";
          // The triangulation's question, from the same scan.
          const std::optional<std::array<std::int32_t, 2>> asked = list->DuplicatesToAsk(tol, tol);
          // The question is put whenever the check says yes, even if the count is 0, as in the
          // case with the marked point.
          EXPECT_EQ(asked.has_value(), plain == 1) << threads << " threads";
          if (asked) {
            EXPECT_EQ((*asked)[0], all.result) << threads << " threads";
          }
        }
      }
    }
  }
}

// A row of points a metre apart at a millimetre's tolerance spans three bytes of cell
// columns in one row: the cell sort's passes an odd number.
TEST(PointListCheckForDuplicates, ALongRowSaysWhatThePlainScanSays) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  constexpr double E = 2618400, N = 1187300;
  Points pts(1);
  // Four hundred metres in cells of 0.002 make about 200000 columns, more than two bytes can
  // number.
  for (int i = 0; i < 400; ++i) {
    pts.push_back({E + i, N, 0, 0});
    // Companions fall at i 5, 42, 79 and so on, 11 in all, to the right of their point for even i
    // and to the left for odd i. The first pair is points 6 and 7, so the index string starts with
    // 7.
    if (i % 37 == 5) pts.push_back({E + i + 0.0009 * (i % 2 == 0 ? 1 : -1), N, 0, 0});
  }
  const PlainDup all = PlainCheckForDuplicates(pts, 0.001, false, true);
  // Without a duplicate in the data, the comparisons below would pass on zeros and an empty
  // string.
  ASSERT_GT(all.result, 0);
  auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
  for (const unsigned threads : {1u, 5u}) {
    SetTriangulationThreads(threads, 64);
    std::string dup;
    EXPECT_EQ(list->CheckForDuplicates(0.001, false, true, &dup), all.result) << threads << " threads";
    EXPECT_EQ(dup, all.indexes) << threads << " threads";
  }
}

TEST(PointListReduce, ModeOneThinsByTolerance) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    // Whole and half units make exact ties with the tolerances.
    const double xtol = seed == 1 ? 0.01 : 0.5;
    // Twice the X tolerance, so mixing up the two axes would show.
    const double ytol = seed == 1 ? 0.02 : 1;
    const Points pts = RandomSurvey(seed, 1200, xtol, 100, 200, -1);
    auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
    NamePoints(*list);
    // Preset to a failure, so the ecNoErrors below must have been written by the call and is not
    // just left over.
    list->LastErrorCode = ecGeneralFailure;
    EXPECT_EQ(list->Reduce(1, xtol, ytol, 0), 0);  // the result stays 0
    EXPECT_EQ(list->LastErrorCode, ecNoErrors);
    const PlainThin want = PlainDecimate(pts, xtol, ytol, false, false);
    ExpectSamePoints(PointsOf(*list), want.pts);
    // The removed points' property sets are flagged; UpdateBounds drops them.
    list->UpdateBounds();
    ExpectNamesFollowPoints(*list);
  }
}

TEST(PointListReduce, BadArgumentsAreMissingData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The list below is 10 wide and 5 high, so radius 11 exceeds the width and radius 6 the height.
  // The radius is rounded to a whole number first, and both 0.4 and 0.5 become 0.
  struct Case {
    const char* name;
    std::int32_t mode;
    double xtol, ytol, radius;
  } cases[] = {
      {"mode 0", 0, 1, 1, 1},
      {"mode 4", 4, 1, 1, 1},
      {"mode 1, xTol 0", 1, 0, 1, 0},
      {"mode 1, yTol negative", 1, 1, -1, 0},
      {"mode 1, NaN tolerance", 1, nan, 1, 0},
      {"mode 2, radius rounds to 0", 2, 0, 0, 0.4},
      {"mode 3, radius 0.5 rounds to 0", 3, 0, 0, 0.5},
      {"mode 2, radius wider than the list", 2, 0, 0, 11},
      {"mode 3, radius taller than the list", 3, 0, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = MakeList({{0, 0}, {10, 5}, {4, 4}}, tdPoint);
    EXPECT_EQ(list->Reduce(c.mode, c.xtol, c.ytol, c.radius), 0);
    EXPECT_EQ(list->LastErrorCode, ecMissingData);
    EXPECT_EQ(list->Count(), 3);
  }
  PointList empty;
  EXPECT_EQ(empty.Reduce(2, 0, 0, 1), 0);
  EXPECT_EQ(empty.LastErrorCode, ecMissingData);
  // An empty list is an error only for the radius modes; mode 1 with valid tolerances simply has
  // nothing to do.
  EXPECT_EQ(empty.Reduce(1, 1, 1, 0), 0);
  EXPECT_EQ(empty.LastErrorCode, ecNoErrors);
}

// --- Reduce modes 2 and 3: progress, cancel, the plain oracle ----------------------------------

class ReduceRadiusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeCancel();
    status_.SetDelay(0);
    status_.Progress = [this](std::int32_t p) { progress_.push_back(p); };
    // Counts before comparing, so the first question is number 1, as in the oracle's report
    // function, and cancel_at_ 0 never confirms.
    status_.EscKeyPressed = [this](bool& cancel) { cancel = ++reports_ == cancel_at_; };
    status_.Listen();
  }
  void TearDown() override { TakeCancel(); }

  // Runs Reduce with the Esc key down at every report and the cancel confirmed at
  // report number cancel_at (0: never).
  std::int32_t Run(PointList& list, std::int32_t mode, double radius, int cancel_at) {
    // A full run makes 2n reports and a closing one, so 3n + 8 queued keys are enough for each
    // report to find the key down.
    for (int i = 0; i < 3 * list.Count() + 8; ++i) host_.QueueEscKey(true);
    // Reset on each call, because one test runs many reductions with the same fixture.
    cancel_at_ = cancel_at;
    reports_ = 0;
    progress_.clear();
    return list.Reduce(mode, 0, 0, radius);
  }

  // The order of these members matters: scope_ refers to host_, so host_ has to be built before it
  // and destroyed after it.
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  Status status_;
  std::vector<std::int32_t> progress_;
  int reports_ = 0;
  int cancel_at_ = 0;
};

TEST_F(ReduceRadiusTest, ModeThreeRemovesPointsWithoutALaterNeighbour) {
  auto list = MakeList({{0, 0}, {100, 100}}, tdPoint);
  // Point 1 goes because its only later neighbour is 141 away, farther than 10.
  EXPECT_EQ(Run(*list, 3, 10, 0), 2);  // the last point has no later neighbour
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->LastErrorCode, ecNoErrors);

  // (0, 0) and (3, 4) are exactly 5 apart: within the radius for mode 3, not for mode 2.
  auto tie3 = MakeList({{0, 0}, {3, 4}, {40, 40}}, tdPoint);
  // Point 1 stays, as 5 is not less than 5. Point 2 goes because (40, 40) is about 52 away, and
  // point 3 because nothing follows it.
  EXPECT_EQ(Run(*tie3, 3, 5, 0), 2);
  ExpectXYZ(*tie3, {{0, 0, 0}});
  auto tie2 = MakeList({{0, 0}, {3, 4}, {40, 40}}, tdPoint);
  EXPECT_EQ(Run(*tie2, 2, 5, 0), 0);
  auto near2 = MakeList({{0, 0}, {3, 3.9}, {40, 40}}, tdPoint);
  // Here the distance is about 4.92, just under the radius, so the later point goes.
  EXPECT_EQ(Run(*near2, 2, 5, 0), 1);
  ExpectXYZ(*near2, {{0, 0, 0}, {40, 40, 0}});
}

TEST_F(ReduceRadiusTest, MatchesThePlainScanWithProgressAndCancel) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 80);
  Points pts(1);
  for (int i = 1; i <= 150; ++i) {
    // Half-unit coordinates give exact distance ties with the whole-number radius.
    TerrainPoint p{coord(rng) * 0.5, coord(rng) * 0.5, i * 0.25, static_cast<double>(i)};
    if (i % 23 == 0) p.T = 1e30;  // marked before the call
    pts.push_back(p);
  }
  pts[150].X = 40;  // the width reaches the radius
  const int n = 150;
  for (std::int32_t mode : {2, 3}) {
    for (double radius : {2.0, 3.4}) {
      // With n points, reports 1 to n belong to the scan and n + 1 to 2n to the removal. The
      // values therefore hit the first and last report of each phase and some in between; 0 lets
      // the run finish.
      for (int cancel_at : {0, 1, 2, 77, n, n + 1, n + 40, 2 * n}) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << mode << " radius " << radius << " cancel at " << cancel_at);
        auto list = MakeList(Points(pts.begin() + 1, pts.end()), tdPoint);
        NamePoints(*list);
        // The names are kept by slot, not by point. In these modes set i stays at i while the
        // points move up, so ExpectNamesFollowPoints would be the wrong check.
        std::vector<std::string> names;
        for (std::int32_t i = 1; i <= n; ++i) names.push_back(list->PointProperty(i, "Name").ToString());
        // The oracle gets the radius already rounded, so 3.4 is compared as 3, as Reduce does
        // itself.
        const PlainReduceRun want = PlainReduceRadius(pts, mode, base::CLng(radius), cancel_at);
        EXPECT_EQ(Run(*list, mode, radius, cancel_at), want.result);
        EXPECT_EQ(list->LastErrorCode, want.code);
        ExpectSamePoints(PointsOf(*list), want.pts);
        EXPECT_EQ(progress_, want.progress);
        // Regression: the radius modes flagged the removed points' property sets, which
        // they leave alone: no set is dropped by the next compaction.
        list->UpdateBounds();
        // Runs to the original n, past the shortened list, because the sets of the removed slots
        // must still be there too.
        for (std::int32_t i = 1; i <= n; ++i) {
          EXPECT_EQ(list->PointProperty(i, "Name").ToString(), names[static_cast<std::size_t>(i) - 1])
              << "set " << i;
        }
      }
    }
  }
}

// --- BooleanXOR ------------------------------------------------------------------------------

const Points kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

TEST(PointListBooleanXOR, OutlinesTheOverlap) {
  // The outline wanted is that of the area both polygons share. For the first pair, the parts of
  // each square inside the other run (10, 5), (10, 10), (5, 10) and (5, 5), and joining them end
  // to end leads back to (10, 5).
  struct Case {
    const char* name;
    Points a, b;
    std::vector<std::array<double, 3>> want;  // empty: no outline
  } cases[] = {
      {"overlapping squares",
       kSquare,
       {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}},
       {{10, 5, 0}, {10, 10, 0}, {5, 10, 0}, {5, 5, 0}, {10, 5, 0}}},
      // Pieces cut out between two crossings follow the other outline's direction, so
      // the chain from the first piece breaks off: the rest is dropped.
      {"band through a square",
       kSquare,
       {{-5, 3}, {15, 3}, {15, 7}, {-5, 7}, {-5, 3}},
       {{10, 3, 0}, {10, 7, 0}, {0, 7, 0}}},
      {"disjoint squares", kSquare, {{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}}, {}},
      {"empty polygon", kSquare, {}, {}},
      {"both empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = MakeList(c.a, tdPolygon);
    auto b = MakeList(c.b, tdPolygon);
    const auto outline = a->BooleanXOR(*b);
    if (c.want.empty()) {
      // No outline is a null pointer, not an empty list, so callers have to test the result before
      // using it.
      EXPECT_EQ(outline, nullptr);
      continue;
    }
    ASSERT_NE(outline, nullptr);
    // The result is a polyline even though both inputs are polygons; as the band case shows, it
    // need not be closed.
    EXPECT_EQ(outline->Model, tdPolyline);
    ExpectXYZ(*outline, c.want);
  }
}

TEST(PointListBooleanXOR, EdgeMeetingTheOtherOutlineOnceIsSkipped) {
  // The open line enters the square and ends inside: one piece, (0, 5)-(5, 5). The
  // square's west edge crosses the line once with both ends outside it: no second
  // crossing closes a piece there, so that edge adds nothing, and one piece is no
  // outline.
  auto line = MakeList({{-5, 5}, {5, 5}}, tdPolyline);
  auto square = MakeList(kSquare, tdPolygon);
  EXPECT_EQ(line->BooleanXOR(*square), nullptr);
  // Neither list is changed.
  EXPECT_EQ(line->Count(), 2);
  EXPECT_EQ(square->Count(), 5);
}

}  // namespace polygon_ops_test
}  // namespace mdv::terrain
