// The TIN covers the convex hull of its points: every point on the hull, a straight
// side's included, is a corner, and no triangle along the hull is lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/tests/reference_triangulator.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace tin_hull_test {

struct Quiet final : TriangulationProgress {
  void SendPhase(const char*) override {}
  bool SendEvents(std::int32_t, bool) override { return false; }
};

struct TableSink final : TriangulationSink {
  Tin tin;
  void AddPoint(const TerrainPoint& p) override { tin.points.push_back(p); }
  void AddTriangle(const TerrainPoint&, std::int32_t i1, const TerrainPoint&, std::int32_t i2,
                   const TerrainPoint&, std::int32_t i3) override {
    tin.triangles.push_back({i1, i2, i3});
  }
};

TriangulationSetup SetupOf(const std::vector<TerrainPoint>& pts) {
  TriangulationSetup s;
  s.AllPointCount = static_cast<std::int32_t>(pts.size());
  ResetBounds(s.VertexBounds);
  for (const TerrainPoint& p : pts) {
    s.Vertices.push_back(p);
    ExtendBounds(s.VertexBounds, p);
  }
  s.VertexCount = s.AllPointCount;
  return s;
}

struct Outcome {
  cExitCodes code = ecNoErrors;
  Tin tin;
};

// The fast core's result, checked against the reference's (same code, same points,
// same triangles in the same order).
Outcome Triangulate(const std::vector<TerrainPoint>& pts) {
  Quiet quiet;
  TriangulationSetup fast_setup = SetupOf(pts), ref_setup = SetupOf(pts);
  TableSink fast, ref;
  const TriangulationOutcome a = BuildTriangulation(fast_setup, quiet, fast);
  const TriangulationOutcome b = ReferenceBuildTriangulation(ref_setup, quiet, ref);
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(fast.tin.triangles, ref.tin.triangles);
  EXPECT_EQ(fast.tin.points.size(), ref.tin.points.size());
  return {a.code, fast.tin};
}

// A road survey: n points along a strip `length` by `width`, turned by `angle`.
std::vector<TerrainPoint> Corridor(int n, double length, double width, double angle, double ox,
                                   double oy, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> along(0, length), across(0, width);
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) {
    const double u = along(rng), v = across(rng);
    pts.push_back({ox + u * c - v * s, oy + u * s + v * c, 100 + v / 10, 0});
  }
  return pts;
}

std::vector<TerrainPoint> Uniform(int n, double side, double ox, double oy, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({ox + u(rng), oy + u(rng), u(rng) / 10, 0});
  return pts;
}

// Every triangulation of n distinct points, h of them on the hull's boundary, has
// 2n - h - 2 triangles.
std::int32_t FullCount(const Tin& tin) {
  return 2 * (static_cast<std::int32_t>(tin.points.size()) - 1) - HullPointCount(tin) - 2;
}

TEST(TinHull, ThreePointsOnAFlatArcGiveTheirTriangle) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
  };
  const Case cases[] = {
      {"flat arc", {{0, 0, 1, 0}, {500, 5, 2, 0}, {1000, 0, 3, 0}}},
      {"flat arc, survey coordinates",
       {{512000, 4987000, 1, 0}, {512500, 4987005, 2, 0}, {513000, 4987000, 3, 0}}},
      {"flatter still", {{0, 0, 1, 0}, {500, 1e-6, 2, 0}, {1000, 0, 3, 0}}},
      {"four on a flat arc", {{0, 0, 1, 0}, {500, 5, 2, 0}, {1000, 0, 3, 0}, {250, 3.75, 0, 0}}},
      {"upright", {{0, 0, 1, 0}, {5, 500, 2, 0}, {0, 1000, 3, 0}}},
      {"a point inside a flat arc",
       {{0, 0, 1, 0}, {500, 5, 2, 0}, {1000, 0, 3, 0}, {500, 4, 4, 0}}},
      {"a row and one point off it",
       {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {2, 0.01, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Triangulate(c.pts);
    EXPECT_EQ(run.code, ecNoErrors);
    EXPECT_TRUE(IsValidTin(run.tin));
    EXPECT_TRUE(CoversHull(run.tin));
    EXPECT_EQ(static_cast<std::int32_t>(run.tin.triangles.size()), FullCount(run.tin));
  }
}

// Road surveys are long and narrow: with a finite super-triangle a few dozen
// triangles along each long side went missing.
TEST(TinHull, CorridorGivesTwoNMinusHMinusTwoTriangles) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
  };
  const Case cases[] = {
      {"10 km by 20 m", Corridor(2000, 10000, 20, 0, 0, 0, 1)},
      {"survey coordinates", Corridor(2000, 10000, 20, 0, 512000, 4987000, 2)},
      {"running north", Corridor(2000, 10000, 20, std::numbers::pi / 2, 512000, 4987000, 3)},
      {"turned by 30 degrees", Corridor(2000, 10000, 20, std::numbers::pi / 6, 0, 0, 4)},
      {"1 km by 2 m", Corridor(1000, 1000, 2, 0.1, 512000, 4987000, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Triangulate(c.pts);
    EXPECT_EQ(run.code, ecNoErrors);
    EXPECT_TRUE(IsValidTin(run.tin));
    EXPECT_TRUE(CoversHull(run.tin));
    EXPECT_EQ(static_cast<std::int32_t>(run.tin.triangles.size()), FullCount(run.tin));
  }
}

TEST(TinHull, TinsCoverTheHullOfTheirPoints) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
    bool distinct;  // no two points within 0.001: every point is a corner
  };
  std::vector<Case> cases = {
      {"uniform", Uniform(3000, 1000, 0, 0, 11), true},
      {"uniform, survey coordinates", Uniform(3000, 100, 512000, 4987000, 12), true},
  };
  {
    std::vector<TerrainPoint> grid;
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 30; ++j) grid.push_back({i * 0.5, j * 0.5, 0, 0});
    std::shuffle(grid.begin(), grid.end(), std::mt19937_64(13));
    cases.push_back({"grid", grid, true});
  }
  {
    std::vector<TerrainPoint> arc;  // every point on the hull, the circles huge
    for (int k = 0; k < 400; ++k) {
      const double x = k * 2.5;
      arc.push_back({x, 1e-4 * x * (1000 - x), 0, 0});
    }
    cases.push_back({"flat parabola", arc, true});
  }
  {
    std::vector<TerrainPoint> rows;  // two long rows a little apart
    for (int k = 0; k < 300; ++k) rows.push_back({k * 3.0, 0, 0, 0});
    for (int k = 0; k < 300; ++k) rows.push_back({k * 3.0 + 1, 0.5, 0, 0});
    cases.push_back({"two rows", rows, true});
  }
  {
    std::vector<TerrainPoint> dups = Uniform(500, 100, 0, 0, 14);
    for (int k = 0; k < 100; ++k) {
      TerrainPoint p = dups[static_cast<size_t>(k * 3)];
      p.X += 0.0005;
      dups.push_back(p);
    }
    cases.push_back({"duplicates", dups, false});
  }
  // Three points nearly in a row on the hull (a survey's outline split by a cut and
  // fill's line ends): less the bounds' lower corner they turned the other way, and a
  // sliver along the hull folded over its neighbours.
  cases.push_back({"nearly in a row on the hull",
                   {{10.092404644839233, 56.407951448369516, 0, 0},
                    {10.863060480350002, 49.938328555132806, 0, 0},
                    {13.232857262002323, 30.043985575513251, 0, 0},
                    {72.157807181858118, 10.204961610001767, 0, 0},
                    {191.56598730701825, 140.07216235149463, 0, 0},
                    {193.1297405363548, 127.52307876532485, 0, 0},
                    {193.52925465764272, 124.31698715966635, 0, 0}},
                   true});
  // Again with X from 1 to 4 times its least value, on either side of 0: less that
  // bound, X beyond twice it rounds, and the middle one of three points nearly in a row
  // on the hull (the second to fourth) falls inside. The checks above read the points'
  // own coordinates, not the reference, which works in the same frame.
  {
    const std::vector<TerrainPoint> row = {{100.37291038173, 250.1, 0, 0},
                                           {126.0129607371472, 25.195172014041567, 0, 0},
                                           {251.59225141888592, 151.42152318022855, 0, 0},
                                           {357.9592747618065, 258.3366137823282, 0, 0},
                                           {150.25, 290.5, 0, 0},
                                           {300.75, 299.25, 0, 0},
                                           {200.5, 220.25, 0, 0},
                                           {180.125, 140.5, 0, 0}};
    std::vector<TerrainPoint> mirrored = row;
    for (TerrainPoint& p : mirrored) p.X = -p.X;
    cases.push_back({"nearly in a row, X within 4 times its bound", row, true});
    cases.push_back({"nearly in a row, X within 4 times its bound below 0", mirrored, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Triangulate(c.pts);
    EXPECT_EQ(run.code, ecNoErrors);
    EXPECT_TRUE(IsValidTin(run.tin));
    EXPECT_TRUE(CoversHull(run.tin));
    if (c.distinct) {
      EXPECT_EQ(static_cast<std::int32_t>(run.tin.triangles.size()), FullCount(run.tin));
    }
  }
}

}  // namespace tin_hull_test
}  // namespace mdv::terrain::testing
