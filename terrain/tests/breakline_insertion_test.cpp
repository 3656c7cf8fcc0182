// Breaklines that cross no other constraint go in, however near they pass the survey
// points: the result keeps every segment as a chain of edges (bending through the
// points within 0.001 of it), tiles the region and is constrained Delaunay.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace {

using Ring = std::vector<PlanPoint>;
using Edge = std::pair<std::int32_t, std::int32_t>;

struct Input {
  std::vector<TerrainPoint> points;
  Ring hull;
  std::vector<Ring> holes, paths;

  std::vector<std::array<PlanPoint, 2>> Segments() const {
    std::vector<std::array<PlanPoint, 2>> s;
    auto add = [&](const Ring& r) {
      for (size_t k = 0; k + 1 < r.size(); ++k) s.push_back({r[k], r[k + 1]});
    };
    add(hull);
    for (const Ring& h : holes) add(h);
    for (const Ring& p : paths) add(p);
    return s;
  }
};

std::shared_ptr<PointList> ListOf(cEnumModel model, const Ring& ring) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const PlanPoint& p : ring) list->AddVertex(p.X, p.Y, 7.5);
  return list;
}

struct Outcome {
  Tin tin;
  cExitCodes code = ecNoErrors;
};

Outcome Triangulate(const Input& in) {
  auto points = std::make_shared<PointList>();
  for (const TerrainPoint& p : in.points) points->AddVertex(p.X, p.Y, p.Z);
  base::Collection cons;
  if (!in.hull.empty()) cons.Add(base::Variant(ListOf(csHull, in.hull)));
  for (const Ring& h : in.holes) cons.Add(base::Variant(ListOf(csHole, h)));
  for (const Ring& p : in.paths) cons.Add(base::Variant(ListOf(csPath, p)));
  Triangulator tri;
  tri.Initialise(*points, &cons);
  const std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
  Outcome out;
  if (mesh) out.tin = TinOf(*mesh);
  out.code = tri.LastErrorCode;
  return out;
}

// The edges a segment should have become: from the point at one end to the point at
// the other through the points on it or within 0.001 beside it, in order.
std::vector<Edge> ChainOf(const Tin& tin, const std::array<PlanPoint, 2>& s) {
  auto index_at = [&](const PlanPoint& p) {
    for (size_t i = 1; i < tin.points.size(); ++i) {
      if (std::abs(tin.points[i].X - p.X) < 0.001 && std::abs(tin.points[i].Y - p.Y) < 0.001)
        return static_cast<std::int32_t>(i);
    }
    return std::int32_t{0};
  };
  const std::int32_t a = index_at(s[0]), b = index_at(s[1]);
  if (a == 0 || b == 0) return {};
  const TerrainPoint& pa = tin.points[static_cast<size_t>(a)];
  const TerrainPoint& pb = tin.points[static_cast<size_t>(b)];
  const double dx = pb.X - pa.X, dy = pb.Y - pa.Y, len2 = dx * dx + dy * dy;
  std::vector<std::pair<double, std::int32_t>> stops;
  for (size_t i = 1; i < tin.points.size(); ++i) {
    const TerrainPoint& p = tin.points[i];
    const double t = (p.X - pa.X) * dx + (p.Y - pa.Y) * dy;
    const double cross = dx * (p.Y - pa.Y) - dy * (p.X - pa.X);
    if (t > 0 && t < len2 && cross * cross < 1e-6 * len2)
      stops.emplace_back(t, static_cast<std::int32_t>(i));
  }
  std::sort(stops.begin(), stops.end());
  std::vector<std::int32_t> chain = {a};
  for (const auto& [t, v] : stops) chain.push_back(v);
  chain.push_back(b);
  std::vector<Edge> edges;
  for (size_t k = 0; k + 1 < chain.size(); ++k)
    edges.emplace_back(std::min(chain[k], chain[k + 1]), std::max(chain[k], chain[k + 1]));
  return edges;
}

// Every segment is a chain of edges, and no edge off the segments has a vertex of the
// triangle across it clearly inside its circle (the sweep's own circle tests round).
::testing::AssertionResult ConstrainedDelaunay(const Tin& tin, const Input& in) {
  std::map<Edge, std::vector<std::int32_t>> across;  // edge -> opposite corners
  for (const auto& t : tin.triangles) {
    for (int e = 0; e < 3; ++e) {
      const std::int32_t u = t[static_cast<size_t>(e)], w = t[static_cast<size_t>((e + 1) % 3)];
      across[{std::min(u, w), std::max(u, w)}].push_back(t[static_cast<size_t>((e + 2) % 3)]);
    }
  }
  std::set<Edge> constrained;
  for (const auto& s : in.Segments()) {
    const std::vector<Edge> chain = ChainOf(tin, s);
    if (chain.empty()) return ::testing::AssertionFailure() << "a segment end is no point";
    for (const Edge& e : chain) {
      if (!across.count(e)) {
        return ::testing::AssertionFailure()
               << "segment (" << s[0].X << ", " << s[0].Y << ")-(" << s[1].X << ", " << s[1].Y
               << ") misses edge " << e.first << "-" << e.second;
      }
      constrained.insert(e);
    }
  }
  for (const auto& [e, opposite] : across) {
    if (opposite.size() != 2 || constrained.count(e)) continue;
    const TerrainPoint& o = tin.points[static_cast<size_t>(e.first)];
    auto rel = [&](std::int32_t v) {
      const TerrainPoint& p = tin.points[static_cast<size_t>(v)];
      return std::array<long double, 2>{static_cast<long double>(p.X) - o.X,
                                        static_cast<long double>(p.Y) - o.Y};
    };
    const auto b = rel(e.second), c = rel(opposite[0]), d = rel(opposite[1]);
    // The circle through o (the origin), b and c, against d: d is inside when det
    // and the turn o, b, c have opposite signs.
    auto lift = [](const std::array<long double, 2>& p) { return p[0] * p[0] + p[1] * p[1]; };
    const long double det = b[0] * (c[1] * lift(d) - lift(c) * d[1]) -
                            b[1] * (c[0] * lift(d) - lift(c) * d[0]) +
                            lift(b) * (c[0] * d[1] - c[1] * d[0]);
    const long double turn = b[0] * c[1] - b[1] * c[0];
    const long double scale = std::max({lift(b), lift(c), lift(d)});
    if (-det * (turn > 0 ? 1 : -1) > 1e-9L * scale * scale) {
      return ::testing::AssertionFailure()
             << "edge " << e.first << "-" << e.second << " is not locally Delaunay";
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<TerrainPoint> Grid(int n) {
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) pts.push_back({i + 0.0, j + 0.0, (i * j) % 5 * 0.5, 0});
  }
  std::mt19937_64 rng(7);
  std::shuffle(pts.begin(), pts.end(), rng);
  return pts;
}

// Refused before: through a vertex, passing within 0.001 of vertices, passing so
// close to a row that the refill needed triangles flatter than 0.001, ending at a
// repeat the sweep left out.
TEST(BreaklineInsertion, SegmentsThroughOrBesideVerticesGoIn) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> extra;
    Ring path;
  };
  const Case cases[] = {
      {"through grid vertices", {}, {{1, 1}, {5, 5}, {8, 2}}},
      {"0.0005 beside a row", {}, {{0.5, 3.0005}, {7.5, 3.0005}}},
      {"0.01 above a row", {}, {{0.5, 3.01}, {7.5, 3.01}}},
      {"steep, 0.002 beside a column", {}, {{4.002, 0.5}, {4.0021, 8.5}}},
      {"ending at a left-out repeat", {{5.0004, 5.0003, 2, 0}}, {{5.0004, 5.0003}, {1.5, 7.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input in;
    in.points = c.extra;
    for (const TerrainPoint& p : Grid(10)) in.points.push_back(p);
    in.paths = {c.path};
    const Outcome out = Triangulate(in);
    EXPECT_EQ(out.code, ecNoErrors);
    EXPECT_TRUE(IsValidTin(out.tin));
    EXPECT_TRUE(ConstrainedDelaunay(out.tin, in));
  }
}

// A segment that is already an edge, with a vertex 0.3 mm beside it, bends through
// that vertex as any other segment does: kept straight, a later segment ending at the
// vertex from the far side crossed it and was refused.
TEST(BreaklineInsertion, AnEdgeWithAVertexBesideItBendsThroughIt) {
  Input in;
  // The far point lies so far down that the edge (0, 0)-(10, 0) is Delaunay.
  in.points = {{0, 0, 1, 0}, {10, 0, 2, 0}, {5, 0.0003, 3, 0}, {5, 5, 4, 0}, {5, -1e5, 5, 0}};
  in.paths = {{{0, 0}, {10, 0}}, {{5, -1e5}, {5, 0.0003}}};
  const Outcome out = Triangulate(in);
  EXPECT_EQ(out.code, ecNoErrors);
  EXPECT_TRUE(IsValidTin(out.tin));
  EXPECT_TRUE(ConstrainedDelaunay(out.tin, in));
}

// Survey data: breaklines that cross nothing among points that come as close to them
// as they happen to, under a hull with holes, at local and survey coordinates.
TEST(BreaklineInsertion, SurveyBreaklinesAllGoIn) {
  for (const double offset : {0.0, 4.5e6}) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << ", seed " << seed);
      std::mt19937_64 rng(seed);
      std::uniform_real_distribution<double> u(0, 1);
      Input in;
      for (int i = 0; i < 4000; ++i)
        in.points.push_back({offset + 100 * u(rng), offset + 100 * u(rng), 10 * u(rng), 0});
      auto star = [&](double cx, double cy, double r0, double r1, int m) {
        Ring ring;
        for (int k = 0; k < m; ++k) {
          const double a = 2 * std::numbers::pi * k / m, r = r0 + (r1 - r0) * u(rng);
          ring.push_back({offset + cx + r * std::cos(a), offset + cy + r * std::sin(a)});
        }
        ring.push_back(ring.front());
        return ring;
      };
      in.hull = star(50, 50, 44, 48, 80);
      in.holes = {star(30, 70, 3, 5, 9), star(70, 70, 3, 5, 9)};
      // Cells of a 10 x 10 lattice in the lower half, a four-vertex line in each.
      for (int cy = 2; cy < 6; ++cy) {
        for (int cx = 2; cx < 8; ++cx) {
          Ring line;
          for (int k = 0; k < 4; ++k) {
            const double x = 10 * cx + 10 * (0.1 + 0.27 * k), y = 10 * cy + 10 * (0.2 + 0.6 * u(rng));
            line.push_back({offset + x, offset + y});
          }
          in.paths.push_back(line);
        }
      }
      const Outcome out = Triangulate(in);
      EXPECT_EQ(out.code, ecNoErrors);
      EXPECT_TRUE(IsValidTin(out.tin));
      EXPECT_TRUE(InsideRegion(out.tin, in.hull, in.holes));
      EXPECT_TRUE(ConstrainedDelaunay(out.tin, in));
    }
  }
}

}  // namespace
}  // namespace mdv::terrain::testing
