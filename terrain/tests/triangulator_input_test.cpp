// What the triangulator makes of input that is no place: NaN or infinite coordinates
// in the survey points and in the constraint lists, and the coordinate grids of other
// terrain entry points fed the same values (run under UBSan to see the conversions).

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/triangle_grid_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace triangulator_input_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Ring = std::vector<PlanPoint>;

std::vector<TerrainPoint> Uniform(int n, double side, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({u(rng), u(rng), u(rng), 0});
  return pts;
}

std::shared_ptr<PointList> ListOf(const std::vector<TerrainPoint>& pts) {
  auto list = std::make_shared<PointList>();
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z);
  return list;
}

std::shared_ptr<PointList> ConstraintOf(cEnumModel model, const Ring& ring, double z = 7.5) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const PlanPoint& p : ring) list->AddVertex(p.X, p.Y, z);
  return list;
}

struct Outcome {
  std::unique_ptr<TriangleMesh> mesh;
  cExitCodes code = ecNoErrors;
  std::int32_t list_count = 0;  // the caller's list after Initialise
};

Outcome Triangulate(const std::vector<TerrainPoint>& pts, const base::Collection* cons = nullptr) {
  const std::shared_ptr<PointList> list = ListOf(pts);
  Triangulator tri;
  tri.Initialise(*list, cons);
  Outcome run;
  run.list_count = list->Count();
  run.mesh = tri.GetTriangleMesh();
  run.code = tri.LastErrorCode;
  return run;
}

bool AllFinite(const TriangleMesh& mesh) {
  for (std::int32_t i = 1; i <= mesh.PointCount(); ++i) {
    double x, y, z;
    mesh.GetPoint(i, x, y, z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  }
  return true;
}

// Survey points that are no place take no part: the mesh is that of the others and
// the code says something was left out; the caller's list gains nothing.
TEST(TriangulatorInput, NonFiniteSurveyPointsAreLeftOut) {
  const std::vector<TerrainPoint> good = Uniform(60, 10, 1);
  struct Case {
    const char* name;
    TerrainPoint bad;
  };
  const Case cases[] = {
      {"NaN X", {kNaN, 5, 1, 0}},       {"NaN Y", {5, kNaN, 1, 0}},
      {"NaN Z", {5.5, 5.5, kNaN, 0}},   {"infinite X", {kInf, 5, 1, 0}},
      {"-infinite Y", {5, -kInf, 1, 0}}, {"all NaN", {kNaN, kNaN, kNaN, 0}},
  };
  const Outcome clean = Triangulate(good);
  ASSERT_TRUE(clean.mesh);
  ASSERT_EQ(clean.code, ecNoErrors);
  base::Collection hull;
  hull.Add(base::Variant(ConstraintOf(csHull, {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}})));
  const Outcome clean_in_hull = Triangulate(good, &hull);
  ASSERT_TRUE(clean_in_hull.mesh);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TerrainPoint> pts = good;
    pts.insert(pts.begin() + 7, c.bad);
    pts.push_back(c.bad);
    for (const base::Collection* cons : {static_cast<const base::Collection*>(nullptr),
                                         static_cast<const base::Collection*>(&hull)}) {
      const Outcome run = Triangulate(pts, cons);
      const Outcome& want = cons ? clean_in_hull : clean;
      ASSERT_TRUE(run.mesh);
      EXPECT_EQ(run.code, ecWrongFormat);
      EXPECT_EQ(run.list_count, static_cast<std::int32_t>(pts.size()) + (cons ? 4 : 0));
      EXPECT_TRUE(AllFinite(*run.mesh));
      EXPECT_EQ(run.mesh->PointCount(), want.mesh->PointCount());
      EXPECT_EQ(run.mesh->TriangleCount(), want.mesh->TriangleCount());
      EXPECT_TRUE(IsValidTin(TinOf(*run.mesh)));
    }
  }
}

// Four NaN points once became a square of the empty bounds' corners (+-1e30), which
// Initialise had appended to the caller's list.
TEST(TriangulatorInput, AllNaNPointsGiveNoMeshAndNoSentinelCorners) {
  for (const double bad : {kNaN, kInf}) {
    const std::vector<TerrainPoint> pts(4, TerrainPoint{bad, bad, bad, 0});
    const Outcome run = Triangulate(pts);
    EXPECT_FALSE(run.mesh);
    EXPECT_EQ(run.code, ecMissingData);
    EXPECT_EQ(run.list_count, 4);
  }
}

// A constraint vertex that is no place is never appended; a breakline is broken at
// it, a ring closes over it. The other segments go in.
TEST(TriangulatorInput, NonFiniteConstraintVerticesAreLeftOut) {
  std::vector<TerrainPoint> pts;
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) pts.push_back({i + 0.0, j + 0.0, 1, 0});
  }
  struct Case {
    const char* name;
    cEnumModel model;
    Ring ring;
    double z;
    std::vector<std::array<PlanPoint, 2>> edges;  // must be in the mesh
    std::int32_t appended;                        // vertices added to the caller's list
  };
  const Case cases[] = {
      {"breakline broken at a NaN vertex",
       csPath,
       {{0.5, 2.5}, {3.5, 2.5}, {kNaN, 4}, {6.5, 2.5}, {9.5, 2.5}},
       1,
       {{PlanPoint{0.5, 2.5}, PlanPoint{3.5, 2.5}}, {PlanPoint{6.5, 2.5}, PlanPoint{9.5, 2.5}}},
       4},
      {"breakline with an infinite Z", csPath, {{0.5, 2.5}, {3.5, 2.5}}, kInf, {}, 0},
      {"hole closing over an infinite vertex",
       csHole,
       {{2.5, 2.5}, {6.5, 2.5}, {kInf, 9}, {6.5, 6.5}, {2.5, 6.5}, {2.5, 2.5}},
       1,
       {{PlanPoint{2.5, 2.5}, PlanPoint{6.5, 2.5}}, {PlanPoint{6.5, 6.5}, PlanPoint{2.5, 6.5}}},
       4},
      {"hull with a NaN vertex",
       csHull,
       {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {kNaN, kNaN}, {0.5, 9.5}, {0.5, 0.5}},
       1,
       {{PlanPoint{0.5, 0.5}, PlanPoint{9.5, 0.5}}, {PlanPoint{0.5, 9.5}, PlanPoint{0.5, 0.5}}},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Collection cons;
    cons.Add(base::Variant(ConstraintOf(c.model, c.ring, c.z)));
    const Outcome run = Triangulate(pts, &cons);
    ASSERT_TRUE(run.mesh);
    EXPECT_EQ(run.code, ecWrongFormat);
    EXPECT_EQ(run.list_count, static_cast<std::int32_t>(pts.size()) + c.appended);
    EXPECT_TRUE(AllFinite(*run.mesh));
    const Tin tin = TinOf(*run.mesh);
    EXPECT_TRUE(IsValidTin(tin));
    EXPECT_TRUE(HasEdges(tin, c.edges));
  }
}

// The locator's cells never take a NaN or infinite vertex: it answers what
// PointInPolygon answers.
TEST(TriangulatorInput, PolygonLocatorWithNonFiniteVertices) {
  const std::vector<std::vector<PlanPoint>> polys = {
      {{}, {0, 0}, {10, 0}, {kNaN, 5}, {0, 10}, {0, 0}},
      {{}, {0, 0}, {kInf, 0}, {10, 10}, {0, 0}},
      {{}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}, {kNaN, kNaN}},
  };
  const PlanPoint probes[] = {{5, 5}, {-1, 3}, {kNaN, 1}, {kInf, 2}, {1e300, -1e300}, {0, 0}};
  for (const auto& poly : polys) {
    const auto n = static_cast<std::int32_t>(poly.size()) - 1;
    const PolygonLocator locator(poly, n);
    for (const PlanPoint& q : probes) {
      std::int16_t want = PolygonLocator::kUndecided;
      PointInPolygon(poly, n, q.X, q.Y, want);
      EXPECT_EQ(locator.Locate(q.X, q.Y), want) << q.X << ", " << q.Y;
    }
  }
  // Probes that are no place against a plain polygon.
  const std::vector<PlanPoint> square = {{}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const PolygonLocator locator(square, 5);
  for (const PlanPoint& q : probes) {
    std::int16_t want = PolygonLocator::kUndecided;
    PointInPolygon(square, 5, q.X, q.Y, want);
    EXPECT_EQ(locator.Locate(q.X, q.Y), want) << q.X << ", " << q.Y;
  }
}

// The triangle grid of the constraint phase over extents that overflow: one cell
// where a count cannot be had, every box filed and found.
TEST(TriangulatorInput, TriangleGridOverHugeExtents) {
  struct Case {
    double x0, y0, x1, y1;
  };
  for (const Case& c : {Case{-1e308, 0, 1e308, 1}, Case{0, -1e308, 1, 1e308},
                        Case{-1e308, -1e308, 1e308, 1e308}, Case{kNaN, 0, 1, kNaN}}) {
    TriangleGrid grid(c.x0, c.y0, c.x1, c.y1, 1000);
    std::vector<std::uint64_t> cells(1);
    cells.push_back(grid.Cells(0, 0, 1, 1));
    cells.push_back(grid.Cells(-1e308, kNaN, kInf, 1e300));
    grid.Build(cells, 1);
    grid.Add({3, -kInf, kNaN, 5, kInf});
    std::int32_t c0, r0, c1, r1;
    grid.Range(-kInf, -kInf, kInf, kInf, c0, r0, c1, r1);
    std::set<std::int32_t> seen;
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t k = c0; k <= c1; ++k) {
        for (const std::int32_t id : grid.Built(k, r)) seen.insert(id);
        for (const std::int32_t id : grid.Added(k, r)) seen.insert(id);
      }
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2, 3}));
  }
}

// The triangle grid built on threads, chunks of one box, lists each cell as one thread
// does: the ids whose boxes meet it, ascending. Boxes at the origin and at a
// national-grid origin.
TEST(TriangulatorInput, TriangleGridOnThreadsListsEachCellAsOneThread) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const auto& [ox, oy] : {std::pair(0.0, 0.0), {1500000.0, 5000000.0}}) {
    SCOPED_TRACE(ox);
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> at(0, 100), size(0, 6);
    std::vector<std::array<double, 4>> boxes;
    for (int k = 0; k < 3000; ++k) {
      const double x = ox + at(rng), y = oy + at(rng);
      boxes.push_back({x, y, x + size(rng), y + size(rng)});
    }
    auto build = [&](unsigned threads) {
      SetTriangulationThreads(threads, 1);
      auto grid = std::make_unique<TriangleGrid>(ox, oy, ox + 106, oy + 106, 3000);
      std::vector<std::uint64_t> cells(1);
      for (const auto& b : boxes) cells.push_back(grid->Cells(b[0], b[1], b[2], b[3]));
      grid->Build(cells, threads);
      return grid;
    };
    const auto one = build(1);
    const auto many = build(8);
    std::int32_t c0, r0, c1, r1;
    one->Range(-kInf, -kInf, kInf, kInf, c0, r0, c1, r1);
    ASSERT_GT((c1 - c0 + 1) * (r1 - r0 + 1), 1000);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) {
        double x0, y0, x1, y1;
        one->CellBox(c, r, x0, y0, x1, y1);
        std::vector<std::int32_t> want;
        for (size_t k = 0; k < boxes.size(); ++k) {
          std::int32_t bc0, br0, bc1, br1;
          one->Range(boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3], bc0, br0, bc1, br1);
          if (c >= bc0 && c <= bc1 && r >= br0 && r <= br1) want.push_back(static_cast<std::int32_t>(k) + 1);
        }
        const auto a = one->Built(c, r), b = many->Built(c, r);
        ASSERT_EQ(std::vector<std::int32_t>(a.begin(), a.end()), want) << c << ", " << r;
        ASSERT_EQ(std::vector<std::int32_t>(b.begin(), b.end()), want) << c << ", " << r;
      }
    }
  }
}

// Triangles filed again as they change: each cell lists its additions newest first,
// across the blocks the links are kept in (more than a block's worth here).
TEST(TriangulatorInput, TriangleGridListsAdditionsNewestFirst) {
  for (const auto& [ox, oy] : {std::pair(0.0, 0.0), {1500000.0, 5000000.0}}) {
    SCOPED_TRACE(ox);
    TriangleGrid grid(ox, oy, ox + 100, oy + 100, 2000);
    std::mt19937_64 rng(62);
    std::uniform_real_distribution<double> at(0, 100), size(0, 8);
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::int32_t>> want;
    std::int64_t links = 0;
    for (std::int32_t id = 1; id <= 120000; ++id) {
      const double x = ox + at(rng), y = oy + at(rng);
      const TriangleGridEntry e{id, x, y, x + size(rng), y + size(rng)};
      grid.Add(e);
      std::int32_t c0, r0, c1, r1;
      grid.Range(e.xmin, e.ymin, e.xmax, e.ymax, c0, r0, c1, r1);
      for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
          want[{c, r}].push_back(id);
          ++links;
        }
      }
    }
    ASSERT_GT(links, std::int64_t{1} << 19);
    std::int32_t c0, r0, c1, r1;
    grid.Range(-kInf, -kInf, kInf, kInf, c0, r0, c1, r1);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) {
        const auto added = grid.Added(c, r);
        const std::vector<std::int32_t>& oldest_first = want[{c, r}];
        ASSERT_EQ(std::vector<std::int32_t>(added.begin(), added.end()),
                  std::vector<std::int32_t>(oldest_first.rbegin(), oldest_first.rend()))
            << c << ", " << r;
      }
    }
  }
}

// Other grids over coordinates: a mesh with a NaN or huge vertex drops its unused
// points, and a point list with such points gets its iso-surface, without an integer
// conversion out of range.
TEST(TriangulatorInput, CoordinateGridsTakeNonFiniteAndHugeValues) {
  for (const double bad : {kNaN, kInf, 1e300}) {
    SCOPED_TRACE(bad);
    TriangleMesh mesh;
    mesh.AddPoint(0, 0, 0, 1);
    mesh.AddPoint(bad, 1, 0, 2);
    mesh.AddPoint(1, bad, 0, 3);
    mesh.AddPoint(5, 5, 0, 4);
    mesh.AddTriangle(0, 0, 0, 1, bad, 1, 0, 2, 1, bad, 0, 3);
    mesh.RemoveUnusedPoints();
    EXPECT_LE(mesh.PointCount(), 4);

    PointList points;
    for (const TerrainPoint& p : Uniform(30, 40, 2)) points.AddVertex(p.X, p.Y, p.Z);
    points.AddVertex(bad, 3, 3);
    points.AddVertex(3, 3, bad);
    try {
      points.MC(20);
    } catch (const std::exception&) {
      // An overflow error is an answer too; undefined behaviour is not.
    }
  }
}

}  // namespace triangulator_input_test
}  // namespace mdv::terrain::testing
