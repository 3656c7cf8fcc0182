// The TIN against CGAL's Delaunay triangulation of the same points: on points in
// general position the Delaunay triangulation is unique, so the triangle sets must be
// equal. CGAL is an optional peer; without it this file holds no test.

#if MDV_HAVE_CGAL

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain::testing {
namespace {

using Triangles = std::set<std::array<std::int32_t, 3>>;

// Gives a triangle one form whatever its first corner or direction: (7, 2, 5) and (5, 7, 2) both
// become {2, 5, 7}. Without it the two sets could differ on equal triangles.
std::array<std::int32_t, 3> Sorted(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::array<std::int32_t, 3> t = {a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

// CGAL's triangles as sorted triples of input indexes.
Triangles Cgal(const std::vector<TerrainPoint>& pts) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Vb = CGAL::Triangulation_vertex_base_with_info_2<std::int32_t, Kernel>;
  using Tds = CGAL::Triangulation_data_structure_2<Vb>;
  using Dt = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
  std::vector<std::pair<Kernel::Point_2, std::int32_t>> input;
  for (size_t i = 0; i < pts.size(); ++i) {
    // The zero-based input index goes along as the vertex info. CGAL reorders points while
    // inserting a range, so the order of its vertices could not be used to find the input point
    // again.
    input.emplace_back(Kernel::Point_2(pts[i].X, pts[i].Y), static_cast<std::int32_t>(i));
  }
  Dt dt(input.begin(), input.end());
  Triangles out;
  // Only finite faces are real triangles. CGAL also keeps faces that join each hull edge to its
  // infinite vertex, and those have no input index to report.
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    out.insert(Sorted(f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()));
  }
  return out;
}

struct Quiet final : TriangulationProgress {
  // Progress is of no interest here. SendEvents answers false throughout, and Ours expects a run
  // answered this way to finish with ecNoErrors.
  void SendPhase(const char*) override {}
  bool SendEvents(std::int32_t, bool) override { return false; }
};

// The input index travels in T through the sort by X.
struct IndexSink final : TriangulationSink {
  // Maps an output point number to its input index. Output numbers start at 1, so slot 0 holds a
  // filler that no triangle refers to.
  std::vector<std::int32_t> input = {0};
  Triangles triangles;
  void AddPoint(const TerrainPoint& p) override {
    // Points arrive in output order, so the position in the vector is the point's number. If the
    // first one carries T = 7, input[1] is 7 and a triangle naming point 1 is stored with 7.
    input.push_back(static_cast<std::int32_t>(p.T));
  }
  void AddTriangle(const TerrainPoint&, std::int32_t i1, const TerrainPoint&, std::int32_t i2,
                   const TerrainPoint&, std::int32_t i3) override {
    // Translates output numbers to input indexes before sorting. This needs the three points to
    // have been announced through AddPoint already.
    triangles.insert(Sorted(input[static_cast<size_t>(i1)], input[static_cast<size_t>(i2)],
                            input[static_cast<size_t>(i3)]));
  }
};

// Runs the TIN on the points and returns its triangles in the same form as Cgal does, as sorted
// triples of zero-based input indexes.
Triangles Ours(const std::vector<TerrainPoint>& pts) {
  TriangulationSetup s;
  s.AllPointCount = static_cast<std::int32_t>(pts.size());
  // The bounds have to be reset before the loop, which only ever widens them.
  ResetBounds(s.VertexBounds);
  for (size_t i = 0; i < pts.size(); ++i) {
    TerrainPoint p = pts[i];
    // Overwrites T with the index that IndexSink reads back. A double holds these small integers
    // exactly, so the cast back loses nothing.
    p.T = static_cast<double>(i);
    s.Vertices.push_back(p);
    ExtendBounds(s.VertexBounds, p);
  }
  s.VertexCount = s.AllPointCount;
  Quiet quiet;
  IndexSink sink;
  const TriangulationOutcome out = BuildTriangulation(s, quiet, sink);
  // An EXPECT, so the triangles are still returned and compared after an error code.
  EXPECT_EQ(out.code, ecNoErrors);
  return sink.triangles;
}

::testing::AssertionResult SameTriangles(const Triangles& ours, const Triangles& cgal) {
  std::vector<std::array<std::int32_t, 3>> missing, extra;
  // set_difference needs both ranges sorted by the same order, which std::set guarantees. The two
  // calls find what the TIN lacks and what it has too many of.
  std::set_difference(cgal.begin(), cgal.end(), ours.begin(), ours.end(),
                      std::back_inserter(missing));
  std::set_difference(ours.begin(), ours.end(), cgal.begin(), cgal.end(),
                      std::back_inserter(extra));
  if (missing.empty() && extra.empty()) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure();
  result << ours.size() << " triangles against CGAL's " << cgal.size() << ": " << missing.size()
         << " missing, " << extra.size() << " not CGAL's";
  if (!missing.empty()) {
    // Names one triple only, to keep the message readable when sets of several hundred thousand
    // triangles disagree.
    result << "; first missing " << missing[0][0] << " " << missing[0][1] << " " << missing[0][2];
  }
  return result;
}

std::vector<TerrainPoint> Uniform(int n, double w, double h, double ox, double oy,
                                  std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<TerrainPoint> pts;
  // Values in a braced list are evaluated left to right, so X takes the first random number and Y
  // the second, and a seed gives the same points with every compiler's evaluation order.
  for (int i = 0; i < n; ++i) pts.push_back({ox + w * u(rng), oy + h * u(rng), 100, 0});
  return pts;
}

std::vector<TerrainPoint> Turned(std::vector<TerrainPoint> pts, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Rotates counterclockwise about the origin. The whole right side is built before it is
  // assigned, so the new Y is still computed from the old X.
  for (TerrainPoint& p : pts) p = {p.X * c - p.Y * s, p.X * s + p.Y * c, p.Z, 0};
  return pts;
}

// Applied after Turned, so that the strip is turned about its own origin and the large survey
// offset is not rotated with it.
std::vector<TerrainPoint> Shifted(std::vector<TerrainPoint> pts, double ox, double oy) {
  for (TerrainPoint& p : pts) p.X += ox, p.Y += oy;
  return pts;
}

TEST(TinAgainstCgal, SameDelaunayTrianglesInGeneralPosition) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
  };
  std::vector<Case> cases = {
      {"uniform", Uniform(200000, 1000, 1000, 0, 0, 1)},
      {"uniform, survey coordinates", Uniform(50000, 1000, 1000, 512000, 4987000, 2)},
      {"corridor 10 km by 20 m", Uniform(20000, 10000, 20, 0, 0, 3)},
      {"corridor, survey coordinates, running north", Uniform(20000, 20, 10000, 512000, 4987000, 4)},
      {"corridor turned by 30 degrees",
       Shifted(Turned(Uniform(20000, 10000, 20, 0, 0, 5), std::numbers::pi / 6), 512000, 4987000)},
  };
  // Points closer than 0.001 in X and Y count as one in the TIN, so the long thin sets
  // below keep their X at least that far apart: a random X in each of n equal cells.
  auto strip = [](int n, double length, std::uint64_t seed, auto y_of) {
    std::mt19937_64 rng(seed);
    // Staying between 0.1 and 0.9 of a cell leaves neighbours at least 0.2 cells apart. With 5000
    // points on 1000 the cell is 0.2 wide and the gap at least 0.04; with 3000 points it is about
    // 0.067. Both are far above 0.001.
    std::uniform_real_distribution<double> u(0.1, 0.9);
    std::vector<TerrainPoint> pts;
    for (int k = 0; k < n; ++k) {
      const double x = (k + u(rng)) * length / n;
      // y_of gets both x and the generator, so a caller can either compute Y from a curve or draw
      // it at random.
      pts.push_back({x, y_of(x, rng), 0, 0});
    }
    // The points were made in order of X. Shuffling them makes the input index differ from the
    // sorted position, so a mistake in carrying the index through the sort would show.
    std::shuffle(pts.begin(), pts.end(), rng);
    return pts;
  };
  cases.push_back({"strip 1 km by 5 cm", strip(5000, 1000, 6, [](double, std::mt19937_64& rng) {
                     return std::uniform_real_distribution<double>(0, 0.05)(rng);
                   })});
  // Every point on a flat arc: the hull is all there is.
  cases.push_back({"flat arc", strip(3000, 1000, 8, [](double x, std::mt19937_64&) {
                     return 1e-4 * x * (1000 - x);
                   })});
  {
    // Forty centres with 500 points each, spread by a standard deviation of 3 over a square of
    // 1000: dense patches with wide empty gaps, hence triangles of very different sizes in one
    // TIN.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g(0, 3);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<TerrainPoint> pts;
    for (int c = 0; c < 40; ++c) {
      const double cx = u(rng), cy = u(rng);
      for (int k = 0; k < 500; ++k) pts.push_back({cx + g(rng), cy + g(rng), 0, 0});
    }
    cases.push_back({"clusters", pts});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The assertion result carries the counts and the first missing triple into the failure
    // message, and the loop goes on to the next set.
    EXPECT_TRUE(SameTriangles(Ours(c.pts), Cgal(c.pts)));
  }
}

}  // namespace
}  // namespace mdv::terrain::testing

#endif  // MDV_HAVE_CGAL
