#include "terrain/analysis/triangulator.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/object.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/kept_by_place_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/tin_builder_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/key_table_p.h"
#include "terrain/model/point_index_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/reference_triangulator.h"
#include "terrain/tests/tin_invariants.h"

namespace mdv::terrain {

struct TriangulatorTestPeer {
  static TriangulationSetup& Setup(Triangulator& t) { return *t.setup_; }
  static void MergeOutside(Triangulator& t, PointList& points, const PointList& hull) {
    t.MergeOutside(points, hull);
  }
};

namespace testing {
namespace triangulator_test {

using Ring = std::vector<PlanPoint>;

// --- Recording progress and result tables -------------------------------------------

struct Recorder final : TriangulationProgress {
  std::vector<std::string> log;
  std::int32_t cancel_at = -1;  // percent report (1-based call number) that cancels
  std::int32_t calls = 0;
  void SendPhase(const char* code) override { log.emplace_back(code); }
  bool SendEvents(std::int32_t percent, bool check_timer) override {
    log.push_back(std::to_string(percent) + (check_timer ? "" : "!"));
    return ++calls == cancel_at;
  }
};

struct TableSink final : TriangulationSink {
  Tin tin;
  void AddPoint(const TerrainPoint& p) override { tin.points.push_back(p); }
  void AddTriangle(const TerrainPoint& a, std::int32_t i1, const TerrainPoint& b, std::int32_t i2,
                   const TerrainPoint& c, std::int32_t i3) override {
    // The corners handed over are the points named.
    EXPECT_TRUE(a.X == tin.points[static_cast<size_t>(i1)].X &&
                b.Y == tin.points[static_cast<size_t>(i2)].Y &&
                c.Z == tin.points[static_cast<size_t>(i3)].Z);
    tin.triangles.push_back({i1, i2, i3});
  }
};

struct Result {
  TriangulationOutcome outcome;
  std::vector<std::string> log;
  Tin tin;
  TriangulationStats stats;
};

Result RunFast(TriangulationSetup setup, std::int32_t cancel_at = -1) {
  Result run;
  Recorder rec;
  rec.cancel_at = cancel_at;
  TableSink sink;
  run.outcome = BuildTriangulation(setup, rec, sink, &run.stats);
  run.log = rec.log;
  run.tin = sink.tin;
  return run;
}

// The setup as the reference takes it: Initialise hands over its vertices already in
// the core's order, the reference sorts the kept vertices from list order itself.
TriangulationSetup InListOrder(TriangulationSetup setup) {
  if (!setup.Sorted) return setup;
  std::vector<std::pair<std::int32_t, std::int32_t>> from;  // list position, sorted slot
  for (std::int32_t k = 1; k <= setup.VertexCount; ++k)
    from.push_back({setup.SourceIndex[static_cast<size_t>(k)], k});
  std::sort(from.begin(), from.end());
  std::vector<TerrainPoint> listed(1);
  for (const auto& [position, k] : from) listed.push_back(setup.Vertices[static_cast<size_t>(k)]);
  setup.Vertices = std::move(listed);
  setup.Sorted = false;
  setup.Framed.clear();
  setup.SourceIndex.clear();
  return setup;
}

Result RunReference(TriangulationSetup setup, std::int32_t cancel_at = -1) {
  setup = InListOrder(std::move(setup));
  Result run;
  Recorder rec;
  rec.cancel_at = cancel_at;
  TableSink sink;
  run.outcome = ReferenceBuildTriangulation(setup, rec, sink);
  run.log = rec.log;
  run.tin = sink.tin;
  return run;
}

// What a user sees of a report log: the sweep may leave out a report that would only
// repeat the previous figure.
std::vector<std::string> Shown(const std::vector<std::string>& log) {
  std::vector<std::string> shown;
  for (const std::string& e : log) {
    if (shown.empty() || shown.back() != e) shown.push_back(e);
  }
  return shown;
}

// Same code, phases, percentages, points (bit for bit) and triangles (order and
// corner order).
::testing::AssertionResult Same(const Result& fast, const Result& ref) {
  if (fast.outcome.code != ref.outcome.code || fast.outcome.has_mesh != ref.outcome.has_mesh) {
    return ::testing::AssertionFailure()
           << "outcome " << fast.outcome.code << "/" << fast.outcome.has_mesh << " vs "
           << ref.outcome.code << "/" << ref.outcome.has_mesh;
  }
  if (Shown(fast.log) != Shown(ref.log)) return ::testing::AssertionFailure() << "reports differ";
  if (fast.tin.points.size() != ref.tin.points.size()) {
    return ::testing::AssertionFailure()
           << "point count " << fast.tin.points.size() << " vs " << ref.tin.points.size();
  }
  for (size_t i = 0; i < ref.tin.points.size(); ++i) {
    const TerrainPoint& a = fast.tin.points[i];
    const TerrainPoint& b = ref.tin.points[i];
    if (!(a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.T == b.T)) {
      return ::testing::AssertionFailure() << "point " << i << " differs";
    }
  }
  const size_t n = std::min(fast.tin.triangles.size(), ref.tin.triangles.size());
  for (size_t k = 0; k < n; ++k) {
    if (fast.tin.triangles[k] != ref.tin.triangles[k]) {
      return ::testing::AssertionFailure() << "triangle " << k + 1 << " differs";
    }
  }
  if (fast.tin.triangles.size() != ref.tin.triangles.size()) {
    return ::testing::AssertionFailure()
           << "triangle count " << fast.tin.triangles.size() << " vs " << ref.tin.triangles.size();
  }
  return ::testing::AssertionSuccess();
}

// The bytes SaveToBinary writes for a mesh. The file is named after the process too:
// test runs in other build trees share the temporary folder.
std::string SavedBytes(TriangleMesh& mesh, const char* name) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      (std::string("mdv_triangulator_") + name + "_" + std::to_string(::getpid()) + ".bin");
  mesh.SaveToBinary(file.string());
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return bytes;
}

// A TriangleMesh holding a result table, filled as the triangulator fills one.
std::unique_ptr<TriangleMesh> MeshOf(const Tin& tin) {
  auto mesh = std::make_unique<TriangleMesh>();
  for (size_t i = 1; i < tin.points.size(); ++i) {
    const TerrainPoint& p = tin.points[i];
    mesh->AddPoint(p.X, p.Y, p.Z, p.T);
  }
  for (const auto& t : tin.triangles) {
    const TerrainPoint& a = tin.points[static_cast<size_t>(t[0])];
    const TerrainPoint& b = tin.points[static_cast<size_t>(t[1])];
    const TerrainPoint& c = tin.points[static_cast<size_t>(t[2])];
    mesh->AddTriangle(a.X, a.Y, a.Z, t[0], b.X, b.Y, b.Z, t[1], c.X, c.Y, c.Z, t[2]);
  }
  return mesh;
}

// --- Inputs ------------------------------------------------------------------------------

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

std::vector<TerrainPoint> Uniform(int n, double side, double ox, double oy, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({ox + u(rng), oy + u(rng), u(rng) / 10, 0});
  return pts;
}

// An nx x ny grid in shuffled order (the order decides how equal X values sort).
std::vector<TerrainPoint> Grid(int nx, int ny, double step, double ox, double oy,
                               std::uint64_t seed) {
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j)
      pts.push_back({ox + i * step, oy + j * step, (i * j) % 7 * 0.5, 0});
  }
  std::mt19937_64 rng(seed);
  std::shuffle(pts.begin(), pts.end(), rng);
  return pts;
}

// A grid with every point moved by up to 1e-12 (rng goes on for the caller): squares
// nearly, not exactly, co-circular.
std::vector<TerrainPoint> NearGrid(int n, std::uint64_t seed, std::mt19937_64& rng) {
  std::vector<TerrainPoint> pts = Grid(n, n, 1, 0, 0, seed);
  std::uniform_real_distribution<double> u(-1, 1);
  for (TerrainPoint& p : pts) p.X += 1e-12 * u(rng), p.Y += 1e-12 * u(rng);
  return pts;
}

// An n x n grid 1 m apart turned 30 degrees about (ox, oy), each coordinate rounded to
// the millimetre, shuffled: most squares stay rectangles to the millimetre, ties at the
// origin only the exact circle test tells from near ones.
std::vector<TerrainPoint> TurnedGrid(int n, double ox, double oy, std::uint64_t seed) {
  const double c = std::cos(std::numbers::pi / 6);
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) pts.push_back({mm(ox + c * i - 0.5 * j), mm(oy + 0.5 * i + c * j), (i * j) % 5 * 0.5, 0});
  }
  std::shuffle(pts.begin(), pts.end(), std::mt19937_64(seed));
  return pts;
}

// Uniform points in a square of about 60 m whose four sides, to the millimetre, each run
// through a point 1.7e-8 m inside the line of its ends: the hull's triangle on each side
// has no area by the tie rule's measure, and goes.
std::vector<TerrainPoint> NearStraightSides(int n, double ox, double oy, std::uint64_t seed) {
  std::vector<TerrainPoint> pts = Uniform(n, 56, ox + 2, oy + 2, seed);
  // One side in millimetres, turned a quarter at each corner: (0, 0), (30000, 1),
  // (60001, 2), the middle 1 / 60001 mm left of the line of the ends.
  const std::int64_t side[3][2] = {{0, 0}, {30000, 1}, {60001, 2}};
  std::int64_t cx = 0, cy = 0;
  for (int turn = 0; turn < 4; ++turn) {
    for (int k = 0; k < 2; ++k) {
      std::int64_t x = side[k][0], y = side[k][1];
      for (int q = 0; q < turn; ++q) std::tie(x, y) = std::pair(-y, x);
      pts.push_back({ox + static_cast<double>(cx + x) / 1000, oy + static_cast<double>(cy + y) / 1000, 1, 0});
    }
    std::int64_t x = side[2][0], y = side[2][1];
    for (int q = 0; q < turn; ++q) std::tie(x, y) = std::pair(-y, x);
    cx += x, cy += y;
  }
  return pts;
}

// Concentric circles 1 m apart about (cx, cy), points about 1 m apart along each,
// rounded to the millimetre (a tank's rings): ties and near ties all round.
std::vector<TerrainPoint> Circles(int n, double cx, double cy) {
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  std::vector<TerrainPoint> pts{{cx, cy, 100, 0}};
  for (int k = 1; static_cast<int>(pts.size()) < n; ++k) {
    const int m = static_cast<int>(std::lround(2 * std::numbers::pi * k));
    for (int j = 0; j < m && static_cast<int>(pts.size()) < n; ++j) {
      const double a = 2 * std::numbers::pi * j / m;
      pts.push_back({mm(cx + k * std::cos(a)), mm(cy + k * std::sin(a)), 100 + k / 100.0, 0});
    }
  }
  return pts;
}

// Uniform points with every third one put on the line y = x / 2 + 1.
std::vector<TerrainPoint> ThirdOnALine(std::uint64_t seed) {
  std::vector<TerrainPoint> pts = Uniform(400, 20, 0, 0, seed);
  for (size_t i = 0; i < pts.size(); i += 3) pts[i].Y = pts[i].X * 0.5 + 1;
  return pts;
}

std::vector<TerrainPoint> Clustered(int n, int clusters, double side, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<PlanPoint> centres;
  for (int c = 0; c < clusters; ++c) centres.push_back({u(rng), u(rng)});
  std::normal_distribution<double> g(0, side / 60);
  std::vector<TerrainPoint> pts;
  for (int i = 0; i < n; ++i) {
    const PlanPoint& c = centres[static_cast<size_t>(i % clusters)];
    pts.push_back({c.X + g(rng), c.Y + g(rng), u(rng), 0});
  }
  return pts;
}

// --- Constraint lists as the program hands them over -----------------------------------

// Any object with Model, Count and GetPoint serves as a constraint list.
class ConstraintList : public base::Dispatch<ConstraintList> {
 public:
  ConstraintList(cEnumModel model, Ring ring) : model_(model), ring_(std::move(ring)) {}
  static std::vector<base::DispatchMember<ConstraintList>> Members() {
    using base::InvokeKind;
    using base::Variant;
    return {
        {"Model", InvokeKind::PropertyGet,
         [](ConstraintList& c, std::span<Variant>) {
           return Variant(static_cast<std::int32_t>(c.model_));
         }},
        {"Count", InvokeKind::PropertyGet,
         [](ConstraintList& c, std::span<Variant>) {
           return Variant(static_cast<std::int32_t>(c.ring_.size()));
         }},
        {"GetPoint", InvokeKind::Method,
         [](ConstraintList& c, std::span<Variant> a) {
           const std::int32_t k = a[0].ToLong();
           if (k >= 1 && k <= static_cast<std::int32_t>(c.ring_.size())) {
             a[1] = c.ring_[static_cast<size_t>(k - 1)].X;
             a[2] = c.ring_[static_cast<size_t>(k - 1)].Y;
             a[3] = 7.5;
             a[4] = 0.0;
           }
           return Variant();
         }},
    };
  }

 private:
  cEnumModel model_;
  Ring ring_;
};

struct Constraints {
  Ring hull;  // closed when its last vertex repeats the first
  std::vector<Ring> holes;
  std::vector<Ring> paths;
  std::vector<std::shared_ptr<base::Object>> extra;  // other items, in front

  // The hull as a PointList; holes and breaklines alternately as PointLists and as
  // other objects read by member name.
  base::CollectionPtr Collection() const {
    auto c = std::make_shared<base::Collection>();
    for (const auto& o : extra) c->Add(base::Variant(o));
    if (!hull.empty()) c->Add(base::Variant(ListOf(csHull, hull)));
    for (size_t k = 0; k < holes.size(); ++k) c->Add(Item(csHole, holes[k], k % 2 == 0));
    for (size_t k = 0; k < paths.size(); ++k) c->Add(Item(csPath, paths[k], k % 2 == 1));
    return c;
  }
  static std::shared_ptr<PointList> ListOf(cEnumModel model, const Ring& ring) {
    auto list = std::make_shared<PointList>();
    list->Model = model;
    for (const PlanPoint& p : ring) list->AddVertex(p.X, p.Y, 7.5);
    return list;
  }
  static base::Variant Item(cEnumModel model, const Ring& ring, bool as_list) {
    if (as_list) return base::Variant(ListOf(model, ring));
    return base::Variant(std::make_shared<ConstraintList>(model, ring));
  }
  // The segments that should end up as edges.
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

std::shared_ptr<PointList> ListOf(const std::vector<TerrainPoint>& pts) {
  auto list = std::make_shared<PointList>();
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z);
  return list;
}

// A star-shaped closed ring of m vertices around (cx, cy).
Ring Star(double cx, double cy, double r0, double r1, int m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(r0, r1);
  Ring ring;
  for (int k = 0; k < m; ++k) {
    const double a = 2 * std::numbers::pi * k / m;
    const double r = u(rng);
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

// Survey-like: points in a 100 x 100 square, an irregular hull, holes, and
// breaklines that neither cross each other nor touch the holes.
Constraints SurveyConstraints(std::uint64_t seed, int hull_vertices, int holes, int paths) {
  std::mt19937_64 rng(seed);
  Constraints c;
  c.hull = Star(50, 50, 40, 48, hull_vertices, rng);
  for (int h = 0; h < holes; ++h)
    c.holes.push_back(Star(20 + 60.0 * h / std::max(1, holes - 1) * 0.99, 75, 3, 5, 7, rng));
  std::uniform_real_distribution<double> u(0, 1);
  for (int p = 0; p < paths; ++p) {
    // Each breakline keeps to its own horizontal band in the lower half.
    const double y0 = 20 + 45.0 * p / paths, band = 45.0 / paths * 0.8;
    Ring line;
    for (double x = 25 + 5 * u(rng); x < 75; x += 2 + 4 * u(rng))
      line.push_back({x, y0 + band * u(rng)});
    if (line.size() >= 2) c.paths.push_back(line);
  }
  return c;
}

// Drops the points closer than `gap` to a constraint segment: the refill skips
// triangles flatter than 0.001 and the insertion rejects segments that pass a vertex,
// so constraints meant to go in cleanly keep their distance.
std::vector<TerrainPoint> AwayFrom(const std::vector<TerrainPoint>& pts, const Constraints& c,
                                   double gap) {
  std::vector<TerrainPoint> kept;
  const auto segments = c.Segments();
  for (const TerrainPoint& p : pts) {
    bool near = false;
    for (const auto& s : segments) {
      const double dx = s[1].X - s[0].X, dy = s[1].Y - s[0].Y;
      const double t =
          std::clamp(((p.X - s[0].X) * dx + (p.Y - s[0].Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      if (std::hypot(p.X - s[0].X - t * dx, p.Y - s[0].Y - t * dy) < gap) near = true;
    }
    if (!near) kept.push_back(p);
  }
  return kept;
}

// --- Core: fast against reference ------------------------------------------------------

TEST(TriangulationCore, MatchesTheReferenceOnUnconstrainedInputs) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
  };
  std::vector<TerrainPoint> dups = Uniform(1500, 50, 0, 0, 11);
  for (int k = 0; k < 200; ++k) {
    TerrainPoint p = dups[static_cast<size_t>(k * 7)];
    p.Z += 1;                // same plan position, other elevation
    if (k % 2) p.X += 1e-9;  // or a hair apart
    dups.push_back(p);
  }
  std::vector<TerrainPoint> lines;
  for (int k = 0; k < 300; ++k) lines.push_back({k * 0.5, 2 * k * 0.5 + 1, 0, 0});
  for (int k = 0; k < 300; ++k) lines.push_back({k * 0.5, 10.0, 0, 0});
  // Many X within one step of the X sort's fixed-point image, and X ties between
  // -0 and +0: the sort must still order them as the quicksort does.
  std::vector<TerrainPoint> column = Uniform(2000, 100, 0, 0, 12);
  for (int k = 0; k < 100; ++k) column.push_back({50 + (k % 2 ? k : 100 - k) * 1e-10, k * 0.9, 0, 0});
  std::vector<TerrainPoint> zeros = Uniform(600, 100, -50, -50, 13);
  zeros.push_back({-0.0, 3, 0, 0});
  zeros.push_back({0.0, 7, 0, 0});
  // A tank's outline densified to 2 mm around points inside it, at survey coordinates:
  // the hull's mend flips along every point of the outline.
  std::vector<TerrainPoint> tank = Uniform(1500, 2, 1500000 - 1, 5000000 - 1, 14);
  for (int k = 0; k < 1500; ++k) {
    const double a = 0.3 + 2 * std::numbers::pi * k / 1500;
    tank.push_back({1500000 + 1.5 * std::cos(a), 5000000 + 1.5 * std::sin(a), 1, 0});
  }
  // A column of one X with a twin a hair behind and below each point: a run too long
  // to look through, whose twins lie in the cells below their points.
  std::vector<TerrainPoint> twins = Uniform(600, 50, 0, 0, 15);
  for (int k = 0; k < 80; ++k) {
    twins.push_back({25, k * 0.5, 1, 0});
    twins.push_back({25.0002, k * 0.5 - 0.0004, 2, 0});
  }
  // The same with each twin above its point, in the next cell of 0.002 up (the point in
  // its cell's upper half): the point lies in the cell below the twin's.
  std::vector<TerrainPoint> twins_above = Uniform(600, 50, 0, 0, 16);
  for (int k = 0; k < 80; ++k) {
    twins_above.push_back({25, k * 0.5 + 0.0015, 1, 0});
    twins_above.push_back({25.0002, k * 0.5 + 0.0023, 2, 0});
  }
  const Case cases[] = {
      {"uniform", Uniform(2000, 100, 0, 0, 1)},
      {"near-straight hull sides", NearStraightSides(2000, 0, 0, 19)},
      {"near-straight hull sides, survey coordinates", NearStraightSides(2000, 1500000, 5000000, 20)},
      {"column with twins", twins},
      {"column with twins above", twins_above},
      {"round outline", tank},
      {"column a hair apart in X", column},
      {"signed zeros", zeros},
      {"uniform, survey coordinates", Uniform(2000, 30, 512345.678, 4987654.321, 2)},
      {"integer grid", Grid(50, 60, 1, 0, 0, 3)},
      {"grid of 0.1", Grid(45, 45, 0.1, 0.03, 0.07, 4)},
      {"grid, survey coordinates", Grid(50, 40, 0.5, 500000.25, 4500000.75, 5)},
      {"grid turned 30 degrees, to the millimetre", TurnedGrid(30, 0, 0, 17)},
      {"clustered", Clustered(2000, 7, 1000, 6)},
      {"duplicates", dups},
      {"collinear rows", lines},
      {"tiny", Uniform(4, 1, 0, 0, 8)},
  };
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TriangulationSetup setup = SetupOf(c.pts);
    SetTriangulationThreads(1);
    const Result fast = RunFast(setup);
    const Result ref = RunReference(setup);
    EXPECT_TRUE(Same(fast, ref));
    EXPECT_TRUE(IsValidTin(fast.tin));
    // Inserted on threads from the fourth vertex on, a vertex a chunk (the reports
    // there skip percentages).
    SetTriangulationThreads(8, 1);
    Result threaded = RunFast(setup);
    threaded.log = ref.log;
    EXPECT_TRUE(Same(threaded, ref));
  }
}

// A turned grid to the millimetre: the core's TIN (before the tie rule, which takes near
// ties for ties and clears flat triangles) has no point strictly inside the circle of a triangle across an edge,
// by the expansions alone (not the circle test's shortcuts), at the origin and at a
// national-grid origin, on one thread and on eight.
TEST(TriangulationCore, ATurnedMillimetreGridIsDelaunayByTheExpansions) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1500000.0, 5000000.0}}) {
    TriangulationSetup setup = SetupOf(TurnedGrid(40, ox, oy, 18));
    setup.SettleTies = false;  // the rule then takes near ties for ties
    for (const unsigned threads : {1u, 8u}) {
      SCOPED_TRACE(::testing::Message() << ox << ", " << threads << " threads");
      SetTriangulationThreads(threads, 1);
      const Tin tin = RunFast(setup).tin;
      ASSERT_GT(tin.triangles.size(), 2u * 39 * 39 - 100);
      std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> far_corner;  // by directed edge
      for (const auto& t : tin.triangles) {
        for (int k = 0; k < 3; ++k) far_corner[{t[k], t[(k + 1) % 3]}] = t[(k + 2) % 3];
      }
      int inside = 0;
      for (const auto& t : tin.triangles) {
        const TerrainPoint &a = tin.points[static_cast<size_t>(t[0])], &b = tin.points[static_cast<size_t>(t[1])],
                           &c = tin.points[static_cast<size_t>(t[2])];
        for (int k = 0; k < 3; ++k) {
          const auto across = far_corner.find({t[(k + 1) % 3], t[k]});
          if (across == far_corner.end()) continue;
          const TerrainPoint& d = tin.points[static_cast<size_t>(across->second)];
          // Clockwise corners: inside is the expansions' -1.
          inside += InCircleByExpansions(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y) < 0;
        }
      }
      EXPECT_EQ(inside, 0);
    }
  }
}

TEST(TriangulationCore, MatchesTheReferenceOnTwentyThousandPoints) {
  const TriangulationSetup setup = SetupOf(Uniform(20000, 1000, 0, 0, 21));
  const Result fast = RunFast(setup);
  EXPECT_TRUE(Same(fast, RunReference(setup)));
  EXPECT_TRUE(IsValidTin(fast.tin));
}

// Points on one circle (a densified circular hull or hole puts its vertices among the
// points): every circle test is a rounding tie, and the result must still be a
// triangulation of the polygon.
TEST(TriangulationCore, PointsOnACircleGiveTheRingTriangulated) {
  for (const auto& [count, radius] :
       {std::pair{64, 1.0}, {64, 1000.0}, {500, 0.37}, {500, 300.0}}) {
    SCOPED_TRACE(::testing::Message() << count << " points, radius " << radius);
    std::vector<TerrainPoint> pts;
    for (int k = 0; k < count; ++k) {
      const double a = 2 * std::numbers::pi * k / count;
      pts.push_back({10 + radius * std::cos(a), 20 + radius * std::sin(a), 0, 0});
    }
    const TriangulationSetup setup = SetupOf(pts);
    const Result fast = RunFast(setup);
    EXPECT_TRUE(Same(fast, RunReference(setup)));
    EXPECT_TRUE(IsValidTin(fast.tin));
    EXPECT_EQ(fast.tin.triangles.size(), static_cast<size_t>(count - 2));
  }
}

TEST(TriangulationCore, CancelStopsTheSweepAtThatVertex) {
  const TriangulationSetup setup = SetupOf(Uniform(100, 10, 0, 0, 9));
  const Result fast = RunFast(setup, 40);
  const Result ref = RunReference(setup, 40);
  EXPECT_TRUE(Same(fast, ref));
  EXPECT_EQ(fast.outcome.code, ecInterruptByUser);
  EXPECT_FALSE(fast.outcome.has_mesh);
  ASSERT_FALSE(fast.log.empty());
  EXPECT_EQ(fast.log.back(), "40");  // the 40th vertex's report, nothing after it
}

// The passes after the insertion report too (every 2^16 items, so only a large survey
// shows it), and Esc there stops the run as in the insertion: no mesh. On one thread:
// on several, how many reports the calling thread makes depends on how the chunks
// fell to the threads, so a call number picked from one run means nothing in another
// (the threads have their test below).
TEST(TriangulationCore, EscWhileTheResultIsWrittenGivesNoMesh) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  SetTriangulationThreads(1);
  const TriangulationSetup setup = SetupOf(Uniform(40000, 1000, 0, 0, 23));
  const Result whole = RunFast(setup);
  ASSERT_TRUE(whole.outcome.has_mesh);
  const auto saving = std::find(whole.log.begin(), whole.log.end(), "SAVING_TRIANGLES");
  ASSERT_NE(saving, whole.log.end());
  // The percent reports up to the first one after the phase, counted as Recorder does.
  const auto next = std::find_if(saving, whole.log.end(), [](const std::string& e) { return e == "99"; });
  ASSERT_NE(next, whole.log.end());
  const auto call = static_cast<std::int32_t>(std::count_if(whole.log.begin(), next + 1, [](const std::string& e) {
    return !e.empty() && std::isdigit(static_cast<unsigned char>(e[0]));
  }));
  const Result cancelled = RunFast(setup, call);
  EXPECT_EQ(cancelled.outcome.code, ecInterruptByUser);
  EXPECT_FALSE(cancelled.outcome.has_mesh);
  EXPECT_TRUE(cancelled.tin.triangles.empty());
}

// The hand-over on the threads (each triangle decided where it lies, then written in
// rounds over the corner table) gives the one thread's triangles, also where some are
// left out: the slivers the tie rule cleared along a hull of points spread along the
// sides of a turned square (in line but for their rounding).
TEST(TriangulationCore, HandOverOnThreadsLeavesOutWhatOneThreadDoes) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const PlanPoint o : {PlanPoint{0, 0}, PlanPoint{2'618'400, 1'187'300}}) {
    SCOPED_TRACE(o.X);
    std::vector<TerrainPoint> pts;
    const double c = std::cos(0.3), s = std::sin(0.3);
    const PlanPoint corner[4] = {{o.X, o.Y}, {o.X + 100 * c, o.Y + 100 * s}, {o.X + 100 * (c - s), o.Y + 100 * (s + c)},
                                 {o.X - 100 * s, o.Y + 100 * c}};
    for (int k = 0; k < 4; ++k) {
      const PlanPoint &p = corner[k], &q = corner[(k + 1) % 4];
      for (int j = 0; j < 300; ++j) {
        const double t = j / 300.0;
        pts.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, static_cast<double>(j % 7), 0});
      }
    }
    for (const TerrainPoint& p : Uniform(2000, 60, 0, 0, 83)) {
      pts.push_back({o.X + 20 + p.X * c - p.Y * s, o.Y + 20 * s + p.X * s + p.Y * c, p.Z, 0});
    }
    const TriangulationSetup setup = SetupOf(pts);
    SetTriangulationThreads(1);
    const Result one = RunFast(setup);
    ASSERT_TRUE(one.outcome.has_mesh);
    ASSERT_GT(one.stats.left_out, 50);
    for (const auto& [threads, least] : {std::pair{2u, 64}, {3u, 64}, {8u, 1}, {16u, 1}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << least);
      SetTriangulationThreads(threads, least);
      const Result many = RunFast(setup);
      EXPECT_EQ(many.tin.triangles, one.tin.triangles);
      EXPECT_EQ(many.stats.left_out, one.stats.left_out);
    }
  }
}

// Esc at the hand-over's first report on the threads (after 2^16 triangles, as on one
// thread) stops the run there: no mesh.
TEST(TriangulationCore, EscWhileTheResultIsWrittenOnThreadsGivesNoMesh) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  struct CancelOnSaving final : TriangulationProgress {
    bool saving = false;
    std::vector<std::string> log;
    void SendPhase(const char* code) override {
      log.emplace_back(code);
      saving = log.back() == "SAVING_TRIANGLES";
    }
    bool SendEvents(std::int32_t percent, bool) override {
      log.push_back(std::to_string(percent));
      return saving;
    }
  };
  SetTriangulationThreads(8, 64);
  TriangulationSetup setup = SetupOf(Uniform(40000, 1000, 0, 0, 23));
  CancelOnSaving progress;
  TableSink sink;
  const TriangulationOutcome outcome = BuildTriangulation(setup, progress, sink);
  EXPECT_EQ(outcome.code, ecInterruptByUser);
  EXPECT_FALSE(outcome.has_mesh);
  EXPECT_TRUE(sink.tin.triangles.empty());
  const std::vector<std::string> tail = {"SAVING_TRIANGLES", "99"};
  ASSERT_GE(progress.log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(progress.log.end() - 2, progress.log.end()), tail);
}

// The sort by X reports too from 2^16 points on (seconds at ten million), and Esc there
// stops the run before the triangulation starts: no mesh.
TEST(TriangulationCore, EscInTheSortGivesNoMesh) {
  const TriangulationSetup setup = SetupOf(Uniform(70000, 1000, 0, 0, 29));
  ASSERT_FALSE(setup.Sorted);
  const Result whole = RunFast(setup);
  ASSERT_TRUE(whole.outcome.has_mesh);
  const auto sorting = std::find(whole.log.begin(), whole.log.end(), "INITTRI");
  const auto started = std::find(sorting, whole.log.end(), "START_TRIANGULATION");
  ASSERT_NE(started, whole.log.end());
  EXPECT_GE(std::distance(sorting, started), 4);
  const Result cancelled = RunFast(setup, 1);
  EXPECT_EQ(cancelled.outcome.code, ecInterruptByUser);
  EXPECT_FALSE(cancelled.outcome.has_mesh);
  EXPECT_EQ(std::count(cancelled.log.begin(), cancelled.log.end(), "START_TRIANGULATION"), 0);
}

// Initialise's sort into the core's order stops at any of its reports where the user
// confirms Esc: false, nothing sorted. Points on a millimetre grid tie in X, so the
// quicksort sorts them, on the threads by rounds and batches of ranges; run whole it
// gives the one thread's order.
TEST(TriangulationCore, EscAtAnyReportOfTheSetupsSortStopsIt) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  PointList list;
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> mm(0, 400000);
  for (int k = 0; k < 70000; ++k) list.AddVertex(2618400 + mm(rng) / 1000.0, 1187300 + mm(rng) / 1000.0, k, 0);
  struct StopAt final : TriangulationProgress {
    int at = -1, calls = 0;
    void SendPhase(const char*) override {}
    bool SendEvents(std::int32_t, bool) override { return calls++ == at; }
  };
  const auto sort = [&](StopAt& progress, bool& sorted) {
    TriangulationSetup setup;
    Extents& e = setup.VertexBounds;
    list.GetExtents(e.Min.X, e.Min.Y, e.Min.Z, e.Max.X, e.Max.Y, e.Max.Z);
    sorted = SortSetupVertices(setup, list.StoredPoints(), list.Count(), nullptr, progress);
    EXPECT_EQ(setup.Sorted, sorted);
    return setup.SourceIndex;
  };
  SetTriangulationThreads(1);
  StopAt one;
  bool sorted = false;
  const std::vector<std::int32_t> order = sort(one, sorted);
  ASSERT_TRUE(sorted);
  SetTriangulationThreads(8, 64);
  StopAt whole;
  EXPECT_EQ(sort(whole, sorted), order);
  ASSERT_TRUE(sorted);
  ASSERT_GT(whole.calls, one.calls);  // the rounds and batches on the threads
  for (int at = 0; at < whole.calls; ++at) {
    SCOPED_TRACE(at);
    StopAt stop;
    stop.at = at;
    sort(stop, sorted);
    EXPECT_FALSE(sorted);
    EXPECT_EQ(stop.calls, at + 1);
  }
}

// The insertion order is the one thread's on any number of threads (the TIN cannot show
// it: it does not depend on the order).
// A given hull with a vertex that is no place leaves every centroid undecided: each
// triangle takes the code carried from the triangle before it in slot order, from
// "none" at the start, so all go; on the threads too, where a run of slots starts
// without a code of its own.
TEST(TriangulationCore, UndecidedCentroidsTakeTheCarriedCodeOnAnyThreads) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  std::vector<PlanPoint> pts(1);
  for (const TerrainPoint& p : Uniform(3000, 100, 0, 0, 46)) pts.push_back({p.X, p.Y});
  std::sort(pts.begin() + 1, pts.end(), [](const PlanPoint& a, const PlanPoint& b) { return a.X < b.X; });
  const auto n = static_cast<std::int32_t>(pts.size()) - 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<PlanPoint> ring = {{}, {10, 10}, {90, 10}, {nan, 50}, {10, 90}, {10, 10}};
  for (const auto& [threads, least] : {std::pair{1u, 64}, {8u, 1}, {16u, 1}}) {
    SCOPED_TRACE(threads);
    SetTriangulationThreads(threads, least);
    TinBuilder tin(pts, n, nullptr);
    Recorder progress;
    ASSERT_TRUE(tin.Triangulate(progress));
    ASSERT_GT(tin.Count(), 5000);
    tin.RemoveOuterTriangles(ring, 5);
    tin.DropClearedTriangles();
    EXPECT_EQ(tin.Count(), 0);
  }
}

TEST(TriangulationCore, InsertionOrderIsTheOneThreads) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  std::vector<TerrainPoint> pts = Uniform(6000, 100, 0, 0, 31);
  std::sort(pts.begin(), pts.end(), [](const TerrainPoint& a, const TerrainPoint& b) { return a.X < b.X; });
  std::vector<PlanPoint> pt(1);
  std::vector<std::int32_t> kept;
  for (const TerrainPoint& p : pts) {
    kept.push_back(static_cast<std::int32_t>(pt.size()));
    pt.push_back({p.X, p.Y});
  }
  Recorder rec;
  std::vector<std::int32_t> one, many;
  SetTriangulationThreads(1, 64);
  ASSERT_TRUE(InsertionOrder(pt.data(), kept, 1, rec, one));
  ASSERT_EQ(one.size(), kept.size());
  // Also with its tables in a room of the caller's, whatever it held.
  std::vector<std::byte> room(16 * kept.size() + 8, std::byte{0x5A});
  for (const auto& [threads, least] : {std::pair{3u, 64}, {8u, 64}, {16u, 1}}) {
    SetTriangulationThreads(threads, least);
    ASSERT_TRUE(InsertionOrder(pt.data(), kept, threads, rec, many));
    EXPECT_EQ(many, one) << threads << " threads, chunks of " << least;
    ASSERT_TRUE(InsertionOrder(pt.data(), kept, threads, rec, many, {room.data() + 8, room.size() - 8}));
    EXPECT_EQ(many, one) << threads << " threads in a room, chunks of " << least;
  }
}

// Which vertices go in is decided in X order against the kept ones; on threads most
// are found alone first. Twins, chains (each within 0.001 of the last, so that which go
// in alternates), and runs at one X longer than a look back (a twin 40 places behind),
// at the origin and at a national grid's: the one thread's vertices on any number.
TEST(TriangulationCore, KeptVerticesAreTheOneThreads) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {2618400.0, 1187300.0}}) {
    std::vector<TerrainPoint> pts = Uniform(3000, 100, ox, oy, 37);
    std::mt19937_64 rng(38);
    std::uniform_real_distribution<double> u(0, 100), d(-0.0009, 0.0009);
    for (int k = 0; k < 300; ++k) {
      const TerrainPoint& p = pts[static_cast<size_t>(k)];
      pts.push_back({p.X + d(rng), p.Y + d(rng), 0, 0});
    }
    for (int k = 0; k < 40; ++k) {
      const double x = ox + u(rng), y = oy + u(rng);
      for (int j = 0; j < 12; ++j) {
        pts.push_back({x + 0.0006 * j, y, 0, 0});
        pts.push_back({x + 0.1, y + 0.0006 * j, 0, 0});
      }
    }
    for (int k = 0; k < 20; ++k) {
      const double x = ox + u(rng), y = oy + u(rng);
      for (int j = 0; j < 60; ++j) pts.push_back({x, y + 0.01 * j, 0, 0});
      pts.push_back({x, y + 0.0004, 0, 0});
      pts.push_back({x + 0.0002, y + 0.3 + 0.0003, 0, 0});
    }
    std::stable_sort(pts.begin(), pts.end(), [](const TerrainPoint& a, const TerrainPoint& b) { return a.X < b.X; });
    std::vector<PlanPoint> pt(1);
    for (const TerrainPoint& p : pts) pt.push_back({p.X, p.Y});
    const auto n = static_cast<std::int32_t>(pts.size());
    Recorder rec;
    std::vector<std::int32_t> one, many, room;
    SetTriangulationThreads(1, 64);
    ASSERT_TRUE(KeptVertices(pt.data(), n, 1, rec, one));
    ASSERT_LT(one.size() + 400, pts.size());
    // Marks in a room of the caller's too, whatever it held.
    for (const auto& [threads, least] : {std::pair{2u, 64}, {3u, 7}, {8u, 1}}) {
      SetTriangulationThreads(threads, least);
      ASSERT_TRUE(KeptVertices(pt.data(), n, threads, rec, many));
      EXPECT_EQ(many, one) << threads << " threads, chunks of " << least << " at " << ox;
      room.assign(static_cast<size_t>(n), -1);
      ASSERT_TRUE(KeptVertices(pt.data(), n, threads, rec, many, &room));
      EXPECT_EQ(many, one) << threads << " threads in a room, chunks of " << least << " at " << ox;
    }
  }
}

#if defined(__linux__)
// Without a set count, the triangulation takes the cores the process may run on, not
// every processor of the machine: held to one core it runs as one thread.
TEST(TriangulationCore, ThreadsAreTheCoresOfTheMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  struct Restore {
    cpu_set_t mask;
    ~Restore() {
      sched_setaffinity(0, sizeof(mask), &mask);
      SetTriangulationThreads(0);
    }
  } restore{all};
  SetTriangulationThreads(0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  EXPECT_EQ(TriangulationThreads(), cpus.size());
  for (const size_t count : {size_t{1}, size_t{2}}) {
    if (count > cpus.size()) break;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t k = 0; k < count; ++k) CPU_SET(cpus[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
    EXPECT_EQ(TriangulationThreads(), count);
  }
  // A count set wins over the mask.
  SetTriangulationThreads(5);
  EXPECT_EQ(TriangulationThreads(), 5u);
}
#endif

// --- Constrained inputs through Initialise -------------------------------------------------

struct Prepared {
  std::shared_ptr<PointList> points;
  base::CollectionPtr cons;
  Triangulator tri;
};

void Prepare(Prepared& p, const std::vector<TerrainPoint>& pts, const Constraints& c) {
  p.points = ListOf(pts);
  p.cons = c.Collection();
  p.tri.Initialise(*p.points, p.cons.get());
}

TEST(TriangulationCore, MatchesTheReferenceWithConstraints) {
  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
    Constraints cons;
    bool clean;   // constraints that can all be inserted
    bool closed;  // hull closed, so no triangle reaches outside it
  };
  std::vector<Case> cases;
  {
    const Constraints c = SurveyConstraints(32, 60, 3, 12);
    cases.push_back({"survey", AwayFrom(Uniform(3000, 100, 0, 0, 31), c, 0.3), c, true, true});
    cases.push_back(
        {"survey, points near the lines", Uniform(3000, 100, 0, 0, 31), c, true, true});
  }
  {
    Constraints c = SurveyConstraints(33, 40, 2, 8);
    for (PlanPoint& p : c.hull) p.X += 500000, p.Y += 4500000;
    for (Ring& r : c.holes)
      for (PlanPoint& p : r) p.X += 500000, p.Y += 4500000;
    for (Ring& r : c.paths)
      for (PlanPoint& p : r) p.X += 500000, p.Y += 4500000;
    cases.push_back({"survey coordinates",
                     AwayFrom(Uniform(2000, 100, 500000, 4500000, 34), c, 0.3), c, true, true});
  }
  {
    // Diagonal breaklines over an integer grid: the refill meets co-circular squares.
    Constraints c;
    c.paths = {{{0.5, 0.25}, {30.5, 17.75}}, {{3, 25}, {28, 5}}, {{2, 2}, {20, 20}}};
    cases.push_back({"grid with diagonals", Grid(32, 32, 1, 0, 0, 35), c, false, true});
  }
  {
    // Hull, hole and breaklines halfway between the grid lines.
    Constraints c;
    c.hull = {{2.5, 2.5}, {29.5, 2.5}, {29.5, 29.5}, {2.5, 29.5}, {2.5, 2.5}};
    c.holes = {{{10.5, 10.5}, {14.5, 10.5}, {14.5, 14.5}, {10.5, 14.5}, {10.5, 10.5}}};
    c.paths = {{{5.5, 20.5}, {25.5, 20.5}}, {{20.5, 5.5}, {20.5, 18.5}}};
    cases.push_back({"grid with hull and hole", Grid(32, 32, 1, 0, 0, 36), c, true, true});
    Constraints on_points;  // a hull through grid points: those segments pass vertices
    on_points.hull = {{2, 2}, {30, 2}, {30, 30}, {2, 30}, {2, 2}};
    cases.push_back(
        {"grid with hull on points", Grid(32, 32, 1, 0, 0, 36), on_points, false, true});
  }
  {
    Constraints c;
    c.paths = {{{10, 10}, {90, 90}}, {{10, 90}, {90, 10}}, {{50, 5}, {50, 95}}};
    cases.push_back({"crossing breaklines", Uniform(1500, 100, 0, 0, 37), c, false, true});
  }
  for (const double o : {0.0, 1000000.0}) {
    // A boundary through rows of survey points far denser than the points inside (each
    // inner point fans over a stretch of a row); every other row bends within 0.001 of
    // its side, and inner points stand just beyond 0.001 from some sides.
    std::mt19937_64 rng(39);
    std::uniform_real_distribution<double> u(0, 1);
    Constraints c;
    c.hull = Star(50 + o, 50 + o, 40, 48, 9, rng);
    std::vector<TerrainPoint> pts = Uniform(150, 100, o, o, 40);
    for (size_t k = 0; k + 1 < c.hull.size(); ++k) {
      const PlanPoint& p = c.hull[k];
      const PlanPoint& q = c.hull[k + 1];
      const double len = std::hypot(q.X - p.X, q.Y - p.Y);
      const double nx = -(q.Y - p.Y) / len, ny = (q.X - p.X) / len;
      for (int j = 1; j <= 40; ++j) {
        const double t = j / 41.0;
        const double off = k % 2 == 0 ? 0.0 : 0.0009 * (2 * u(rng) - 1);
        pts.push_back({p.X + (q.X - p.X) * t + off * nx, p.Y + (q.Y - p.Y) * t + off * ny, 1, 0});
        if (j % 7 == 0) {
          const double in = (k % 3 == 0 ? -1 : 1) * (0.0011 + 0.004 * u(rng));
          pts.push_back({p.X + (q.X - p.X) * t + in * nx, p.Y + (q.Y - p.Y) * t + in * ny, 2, 0});
        }
      }
    }
    // The sides bend through the points beside them: not clean, not straight.
    cases.push_back({o == 0 ? "rows of points along the hull" : "rows of points along the hull, survey coordinates",
                     pts, c, false, false});
  }
  {
    Constraints c;
    c.hull = {{20, 20}, {60, 25}, {55, 70}, {25, 65}};             // open: no closing segment
    c.holes = {{{150, 150}, {160, 150}, {160, 160}, {150, 150}}};  // outside the hull
    cases.push_back({"open hull, hole outside", Uniform(1500, 100, 0, 0, 38), c, false, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p;
    Prepare(p, c.pts, c.cons);
    const TriangulationSetup& setup = TriangulatorTestPeer::Setup(p.tri);
    const Result fast = RunFast(setup);
    const Result ref = RunReference(setup);
    EXPECT_TRUE(Same(fast, ref));
    EXPECT_TRUE(IsValidTin(fast.tin));
    if (c.closed) {
      EXPECT_TRUE(InsideRegion(fast.tin, c.cons.hull, c.cons.holes));
    }
    if (c.clean) {
      EXPECT_EQ(fast.outcome.code, ecNoErrors);
      EXPECT_TRUE(HasEdges(fast.tin, c.cons.Segments()));
    }

    // The class returns the mesh the reference describes, byte for byte once saved.
    std::unique_ptr<TriangleMesh> mesh = p.tri.GetTriangleMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(p.tri.LastErrorCode, ref.outcome.code);
    EXPECT_EQ(SavedBytes(*mesh, "fast"), SavedBytes(*MeshOf(ref.tin), "reference"));
  }
}

// Small inputs full of ties: coordinates rounded to coarse steps (duplicates,
// collinear runs, co-circular squares), points on a circle, near-duplicates, survey
// coordinates in centimetres, and random constraints (crossing, through vertices,
// open rings, holes outside). Every other one inserted on eight threads.
TEST(TriangulationCore, MatchesTheReferenceOnRandomDegenerateInputs) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (int seed = 0; seed < 90; ++seed) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed) * 7919 + 1);
    std::uniform_real_distribution<double> u(0, 1);
    const int kind = seed % 6;
    const int n = 3 + static_cast<int>(u(rng) * 300);
    const double ox = kind == 4 ? 487123.0 : 0, oy = kind == 4 ? 4512345.0 : 0;
    std::vector<TerrainPoint> pts;
    for (int i = 0; i < n; ++i) {
      double x = u(rng) * 20, y = u(rng) * 20;
      switch (kind) {
        case 0:
          x = std::round(x), y = std::round(y);
          break;
        case 1:
          x = std::round(x * 2) / 2, y = std::round(y);
          break;
        case 2: {
          const double a = u(rng) * 2 * std::numbers::pi;
          x = 10 + 7 * std::cos(a), y = 10 + 7 * std::sin(a);
          break;
        }
        case 3:
          x = std::round(x) + 1e-12 * u(rng), y = std::round(y) - 1e-12 * u(rng);
          break;
        case 4:
          x = std::round(x * 100) / 100, y = std::round(y * 100) / 100;
          break;
        default:
          if (i % 3 == 0) y = x * 0.5 + 1;
          break;
      }
      pts.push_back({ox + x, oy + y, std::round(u(rng) * 3), 0});
    }
    Constraints c;
    for (int k = static_cast<int>(u(rng) * 6); k > 0; --k) {
      Ring r;
      for (int q = 2 + static_cast<int>(u(rng) * 4); q > 0; --q) {
        if (u(rng) < 0.5) {
          const TerrainPoint& p = pts[static_cast<size_t>(u(rng) * n)];
          r.push_back({p.X, p.Y});
        } else {
          r.push_back({ox + std::round(u(rng) * 40) / 2, oy + std::round(u(rng) * 40) / 2});
        }
      }
      const double w = u(rng);
      if (w < 0.45) r.push_back(r.front());
      if (w < 0.2)
        c.hull = r;
      else if (w < 0.45)
        c.holes.push_back(r);
      else
        c.paths.push_back(r);
    }
    SCOPED_TRACE(::testing::Message()
                 << "seed " << seed << ", kind " << kind << ", " << n << " points");
    Prepared p;
    Prepare(p, pts, c);
    const TriangulationSetup& setup = TriangulatorTestPeer::Setup(p.tri);
    SetTriangulationThreads(seed / 6 % 2 ? 8 : 1, 1);
    Result fast = RunFast(setup);
    const Result ref = RunReference(setup);
    if (seed / 6 % 2) fast.log = ref.log;  // the reports on threads skip percentages
    ASSERT_TRUE(Same(fast, ref));
    ASSERT_TRUE(IsValidTin(fast.tin));
  }
}

// Lines along the edges of the TIN of the same points (as a cut and fill hands over)
// go in through their ends' fans, and the result is still the reference's: on grids
// (upright and level lines, collinear rows, co-circular squares), near-grids,
// survey coordinates and points on a line. A line across the whole set goes in first,
// so that later lines meet triangles it changed, or cross it.
TEST(TriangulationCore, LinesAlongEdgesMatchTheReference) {
  std::mt19937_64 rng(42);
  const std::vector<TerrainPoint> near_grid = NearGrid(18, 41, rng);
  const std::vector<TerrainPoint> on_line = ThirdOnALine(43);
  const struct {
    const char* name;
    std::vector<TerrainPoint> pts;
  } cases[] = {
      {"uniform", Uniform(600, 100, 0, 0, 44)},
      {"grid", Grid(20, 20, 1, 0, 0, 45)},
      // Upright lines here meet the rounding of their slope 9e9 at millimetres.
      {"wide grid", Grid(24, 24, 40, 500000, 5000000, 48)},
      {"near grid", near_grid},
      {"survey coordinates", Uniform(500, 100, 487123, 4512345, 46)},
      {"points on a line", on_line},
      {"clustered", Clustered(500, 5, 100, 47)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared plain;
    Prepare(plain, c.pts, {});
    const Result tin = RunFast(TriangulatorTestPeer::Setup(plain.tri));
    Constraints lines;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const TerrainPoint& p : c.pts) {
      x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y);
      x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
    }
    lines.paths.push_back({{x0 + 0.3 * (x1 - x0), y0}, {x0 + 0.7 * (x1 - x0), y1}});
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (const auto& t : tin.tin.triangles) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t i = t[static_cast<size_t>(k)], j = t[static_cast<size_t>((k + 1) % 3)];
        if (!seen.insert({std::min(i, j), std::max(i, j)}).second) continue;
        const TerrainPoint& p = tin.tin.points[static_cast<size_t>(i)];
        const TerrainPoint& q = tin.tin.points[static_cast<size_t>(j)];
        lines.paths.push_back({{p.X, p.Y}, {q.X, q.Y}});
      }
    }
    Prepared p;
    Prepare(p, c.pts, lines);
    const TriangulationSetup& setup = TriangulatorTestPeer::Setup(p.tri);
    const Result fast = RunFast(setup);
    EXPECT_TRUE(Same(fast, RunReference(setup)));
    EXPECT_TRUE(IsValidTin(fast.tin));
    // Lines at the border, across the first line or beside flat triangles go the
    // plain way; at least a third take the fans' way.
    EXPECT_GT(fast.stats.constraint_edges, static_cast<std::int64_t>(seen.size() / 3));
  }
}

// Lines joining the far corners of two triangles on one edge (the other diagonal of
// their quadrilateral, as a cut and fill hands over where the re-triangulation of a
// grid picked the other diagonal) go in by one flip, and the result is still the
// reference's: once across quadrilaterals that share no triangle, once across every
// inner edge, where lines cross and later lines meet flipped triangles.
TEST(TriangulationCore, LinesAcrossOneEdgeMatchTheReference) {
  std::mt19937_64 rng(52);
  const std::vector<TerrainPoint> near_grid = NearGrid(16, 51, rng);
  const std::vector<TerrainPoint> on_line = ThirdOnALine(59);
  std::uniform_real_distribution<double> u(-1, 1);
  // Twins under a millimetre apart: lines pass within the crossing test's reach of
  // corners outside their two triangles.
  std::vector<TerrainPoint> twins = Uniform(200, 10, 0, 0, 60);
  for (size_t i = 0, m = twins.size(); i < m; ++i) {
    const double angle = 3.2 * u(rng), d = 0.0006 + 0.0004 * u(rng);
    twins.push_back({twins[i].X + d * std::cos(angle), twins[i].Y + d * std::sin(angle), 0, 0});
  }
  const struct {
    const char* name;
    std::vector<TerrainPoint> pts;
  } cases[] = {
      {"uniform", Uniform(400, 100, 0, 0, 53)},
      {"points on a line", on_line},
      {"twins", twins},
      {"grid", Grid(18, 18, 1, 0, 0, 54)},
      {"wide grid", Grid(20, 20, 40, 500000, 5000000, 55)},
      {"millimetre grid", Grid(16, 16, 0.004, 0, 0, 56)},
      {"near grid", near_grid},
      {"survey coordinates", Uniform(400, 100, 487123, 4512345, 57)},
      {"clustered", Clustered(400, 5, 100, 58)},
  };
  for (const auto& c : cases) {
    Prepared plain;
    Prepare(plain, c.pts, {});
    // The sweep's own quads: where the tie rule picked the other diagonal the line
    // would be an edge already.
    TriangulationSetup sweep_only = TriangulatorTestPeer::Setup(plain.tri);
    sweep_only.SettleTies = false;
    const Result tin = RunFast(sweep_only);
    // Each inner edge with the far corners of its two triangles.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<size_t>> sides;
    for (size_t k = 0; k < tin.tin.triangles.size(); ++k) {
      const auto& t = tin.tin.triangles[k];
      for (size_t e = 0; e < 3; ++e) {
        const std::int32_t i = t[e], j = t[(e + 1) % 3];
        sides[{std::min(i, j), std::max(i, j)}].push_back(k);
      }
    }
    auto far_corner = [&](size_t k, std::pair<std::int32_t, std::int32_t> edge) {
      for (const std::int32_t v : tin.tin.triangles[k]) {
        if (v != edge.first && v != edge.second) return v;
      }
      return std::int32_t{0};
    };
    Constraints disjoint, every;
    std::vector<bool> used(tin.tin.triangles.size(), false);
    for (const auto& [edge, ks] : sides) {
      if (ks.size() != 2) continue;
      const TerrainPoint& p = tin.tin.points[static_cast<size_t>(far_corner(ks[0], edge))];
      const TerrainPoint& q = tin.tin.points[static_cast<size_t>(far_corner(ks[1], edge))];
      const Ring line = {{p.X, p.Y}, {q.X, q.Y}};
      every.paths.push_back(line);
      if (used[ks[0]] || used[ks[1]]) continue;
      used[ks[0]] = used[ks[1]] = true;
      disjoint.paths.push_back(line);
    }
    for (const auto& [set, lines] : {std::pair{"disjoint", &disjoint}, {"every", &every}}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << set);
      Prepared p;
      Prepare(p, c.pts, *lines);
      const TriangulationSetup& setup = TriangulatorTestPeer::Setup(p.tri);
      const Result fast = RunFast(setup);
      EXPECT_TRUE(Same(fast, RunReference(setup)));
      EXPECT_TRUE(IsValidTin(fast.tin));
      // Lines at the border, through a corner (the row lines of a grid) or past
      // millimetre-close corners go the plain way; across disjoint quadrilaterals at
      // least a third take the flip.
      if (lines == &disjoint && std::string(c.name) != "millimetre grid" &&
          std::string(c.name) != "twins") {
        EXPECT_GT(fast.stats.constraint_flips,
                  static_cast<std::int64_t>(disjoint.paths.size() / 3));
      }
    }
  }
}

// A few ties in a random survey of `count` points at `o`: rectangles of four points lie
// in the TIN as quads on one circle; with `lines`, each is a square over a line a-b
// with a point just below a-b inside its circle, which becomes such a quad only once
// a-b goes in. The corners' elevations pick the diagonal against the core's pick in
// about half the places.
struct Planted {
  std::vector<TerrainPoint> pts;
  Constraints cons;
};
Planted PlantedTies(PlanPoint o, bool lines, int count) {
  std::mt19937_64 rng(lines ? 52 : 51);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<PlanPoint> centres;
  std::vector<TerrainPoint> planted;
  Planted out;
  for (int k = 0; k < 16; ++k) {
    const double x = 5 + 90 * u(rng), y = 5 + 90 * u(rng), w = 0.1 + u(rng), h = lines ? w : 0.1 + u(rng);
    centres.push_back({x, y});
    const double corners[4][2] = {{x - w / 2, y - h / 2}, {x + w / 2, y - h / 2}, {x + w / 2, y + h / 2}, {x - w / 2, y + h / 2}};
    for (const auto& q : corners) planted.push_back({o.X + q[0], o.Y + q[1], 5 * u(rng), 0});
    if (!lines) continue;
    planted.push_back({o.X + x, o.Y + y - 0.6 * h, 1, 0});
    out.cons.paths.push_back({{o.X + corners[0][0], o.Y + corners[0][1]}, {o.X + corners[1][0], o.Y + corners[1][1]}});
  }
  for (const TerrainPoint& p : Uniform(count, 100, 0, 0, 53)) {
    const bool clear = std::none_of(centres.begin(), centres.end(),
                                    [&](const PlanPoint& q) { return std::hypot(p.X - q.X, p.Y - q.Y) < 3; });
    if (clear) out.pts.push_back({o.X + p.X, o.Y + p.Y, p.Z, 0});
  }
  out.pts.insert(out.pts.end(), planted.begin(), planted.end());
  return out;
}

// The rule looks only at the quads the core found near one circle and at the sides of
// the triangles the breaklines made, and must settle what the whole-TIN pass of the
// reference settles, at the origin and at a national grid's.
TEST(TriangulationCore, PlantedTiesMatchTheWholeTinPass) {
  for (const PlanPoint o : {PlanPoint{0, 0}, PlanPoint{2'618'400, 1'187'300}}) {
    for (const bool lines : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (lines ? "squares over breaklines" : "rectangles") << " at " << o.X);
      const Planted planted = PlantedTies(o, lines, 1500);
      Prepared p;
      Prepare(p, planted.pts, planted.cons);
      const TriangulationSetup& setup = TriangulatorTestPeer::Setup(p.tri);
      const Result fast = RunFast(setup);
      EXPECT_TRUE(Same(fast, RunReference(setup)));
      EXPECT_TRUE(IsValidTin(fast.tin));
      if (lines) {
        EXPECT_TRUE(HasEdges(fast.tin, planted.cons.Segments()));
      }
    }
  }
}

// --- The class ---------------------------------------------------------------------------

class TriangulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeCancel();
    status_.SetDelay(0);
    status_.Progress = [this](std::int32_t p) { events_.push_back(std::to_string(p)); };
    status_.StatusPhase = [this](const std::string& c) { events_.push_back(c); };
    status_.EscKeyPressed = [this](bool& cancel) { cancel = cancel_on_esc_; };
    status_.Listen();
  }
  void TearDown() override { TakeCancel(); }

  std::unique_ptr<TriangleMesh> Triangulate(const std::vector<TerrainPoint>& pts,
                                            const Constraints* c = nullptr) {
    points_ = ListOf(pts);
    cons_ = c ? c->Collection() : nullptr;
    tri_.Initialise(*points_, cons_.get());
    events_.clear();
    return tri_.GetTriangleMesh();
  }

  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  Status status_;
  std::vector<std::string> events_;
  bool cancel_on_esc_ = false;
  std::shared_ptr<PointList> points_;
  base::CollectionPtr cons_;
  Triangulator tri_;
};

TEST_F(TriangulatorTest, ThreePointsGiveOneClockwiseTriangleOnPointsSortedByX) {
  for (const auto& order : {std::vector<TerrainPoint>{{2, 0, 1, 0}, {0, 0, 2, 0}, {1, 3, 3, 0}},
                            std::vector<TerrainPoint>{{1, 3, 3, 0}, {2, 0, 1, 0}, {0, 0, 2, 0}}}) {
    const auto mesh = Triangulate(order);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
    ASSERT_EQ(mesh->PointCount(), 3);
    double x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) mesh->GetPoint(i + 1, x[i], y[i], z[i]);
    EXPECT_EQ((std::vector<double>{x[0], x[1], x[2]}), (std::vector<double>{0, 1, 2}));
    ASSERT_EQ(mesh->TriangleCount(), 1);
    EXPECT_EQ(mesh->GetTriangleOrientation(1), -1);
  }
}

TEST_F(TriangulatorTest, ReportsPhasesAndPercentages) {
  std::vector<TerrainPoint> pts = Uniform(8, 10, 0, 0, 41);
  ASSERT_TRUE(Triangulate(pts));
  EXPECT_EQ(events_,
            (std::vector<std::string>{"INITTRI", "START_TRIANGULATION", "12", "25", "38", "50",
                                      "62", "75", "88", "100", "SAVING_TRIANGLES", "100", "IDLE"}));

  Constraints c;
  c.hull = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
  c.holes = {{{4, 4}, {6, 4}, {6, 6}, {4, 4}}};
  ASSERT_TRUE(Triangulate(pts, &c));
  const std::vector<std::string> phases = [&] {
    std::vector<std::string> p;
    for (const auto& e : events_)
      if (!std::isdigit(static_cast<unsigned char>(e[0]))) p.push_back(e);
    return p;
  }();
  EXPECT_EQ(phases, (std::vector<std::string>{"INITTRI", "START_TRIANGULATION", "SET_CONSTRAINTS",
                                              "REMOVING_EXTERNAL_HULL", "MAKING_AREAS",
                                              "SAVING_TRIANGLES", "IDLE"}));
}

TEST_F(TriangulatorTest, CancelReturnsNothingAndClearsTheFlag) {
  cancel_on_esc_ = true;
  host_.QueueEscKey(false);
  host_.QueueEscKey(false);
  host_.QueueEscKey(true);
  const auto mesh = Triangulate(Uniform(50, 10, 0, 0, 42));
  EXPECT_FALSE(mesh);
  EXPECT_EQ(tri_.LastErrorCode, ecInterruptByUser);
  EXPECT_FALSE(CancelPending());
  // Progress(6) for the third vertex, then Progress(100) for the confirmed cancel.
  EXPECT_EQ(events_,
            (std::vector<std::string>{"INITTRI", "START_TRIANGULATION", "2", "4", "6", "100"}));
}

// The steps that run apart on threads (the X sort and its gather, the first touch of
// the tables, the insertion's later rounds, the tie rule's searches) leave the TIN of
// one thread, point for point and slot for slot, at a national grid's coordinates:
// points with distinct X (the radix sort), a grid (every square a tie, X repeated)
// with a breakline across it and a hole, a hull of flat triangles and rings of ties. Chunks of one vertex put the threads' cavities
// side by side from the fourth vertex on.
TEST_F(TriangulatorTest, ThreadsGiveTheOneThreadTinSlotForSlot) {
  constexpr double kE = 2618400, kN = 1187300;
  struct Case {
    const char* name;
    std::vector<TerrainPoint> points;
    Constraints lines;
  };
  Constraints lines;
  lines.paths = {{{kE + 2.5, kN + 2.25}, {kE + 76.5, kN + 60.75}, {kE + 78.25, kN + 4.5}}};
  lines.holes = {{{kE + 20.5, kN + 40.5}, {kE + 30.5, kN + 40.5}, {kE + 30.5, kN + 52.5}, {kE + 20.5, kN + 40.5}}};
  const Case cases[] = {{"distinct X", Uniform(6000, 100, kE, kN, 77), {}},
                        {"grid with lines", Grid(80, 80, 1, kE, kN, 78), lines},
                        {"planted ties, a line and a hole", PlantedTies({kE, kN}, false, 6000).pts, lines},
                        {"near-straight hull sides", NearStraightSides(6000, kE, kN, 79), {}},
                        {"concentric circles to the millimetre", Circles(6000, kE, kN), {}}};
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tin = [&](unsigned threads, std::int64_t least) {
      SetTriangulationThreads(threads, least);
      const auto mesh = Triangulate(c.points, &c.lines);
      EXPECT_TRUE(mesh);
      EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
      return mesh ? TinOf(*mesh) : Tin{};
    };
    const Tin one = tin(1, 64);
    ASSERT_TRUE(IsValidTin(one));
    ASSERT_GT(one.triangles.size(), 11000u);
    for (const auto& [threads, least] : {std::pair{2u, 64}, {3u, 64}, {8u, 64}, {16u, 64}, {8u, 1}, {16u, 1}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << least);
      const Tin many = tin(threads, least);
      EXPECT_EQ(many.triangles, one.triangles);
      ASSERT_EQ(many.points.size(), one.points.size());
      EXPECT_TRUE(std::equal(many.points.begin(), many.points.end(), one.points.begin(),
                             [](const TerrainPoint& a, const TerrainPoint& b) {
                               return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.T == b.T;
                             }));
    }
  }
}

// A survey with a given hull, holes and breaklines: what follows the insertion (the
// triangle grid of the lines, the triangles outside the hull cleared) gives the one
// thread's TIN slot for slot on any number of threads, chunks made small; the same
// TIN at the origin and at a national-grid origin.
TEST_F(TriangulatorTest, HullHolesAndLinesGiveTheOneThreadTinOnAnyThreads) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  std::vector<Tin> by_origin;
  for (const auto& [ox, oy] : {std::pair(0.0, 0.0), {1500000.0, 5000000.0}}) {
    SCOPED_TRACE(ox);
    // Coordinates in 1/1024ths, so that the shift is exact.
    auto placed = [&](double x, double y) { return PlanPoint{ox + std::round(x * 1024) / 1024, oy + std::round(y * 1024) / 1024}; };
    Constraints c = SurveyConstraints(43, 240, 0, 10);
    std::mt19937_64 rng(45);
    for (const auto& [x, y] : {std::pair(18.0, 50.0), {50.0, 75.0}, {82.0, 50.0}}) c.holes.push_back(Star(x, y, 3, 5, 7, rng));
    for (PlanPoint& p : c.hull) p = placed(p.X, p.Y);
    for (std::vector<Ring>* rings : {&c.holes, &c.paths}) {
      for (Ring& ring : *rings) {
        for (PlanPoint& p : ring) p = placed(p.X, p.Y);
      }
    }
    std::vector<TerrainPoint> pts = Uniform(6000, 100, 0, 0, 44);
    for (TerrainPoint& p : pts) std::tie(p.X, p.Y) = std::pair(placed(p.X, p.Y).X, placed(p.X, p.Y).Y);
    auto tin = [&](unsigned threads, std::int64_t least) {
      SetTriangulationThreads(threads, least);
      const auto mesh = Triangulate(pts, &c);
      EXPECT_TRUE(mesh);
      return mesh ? TinOf(*mesh) : Tin{};
    };
    const Tin one = tin(1, 64);
    ASSERT_TRUE(IsValidTin(one));
    EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
    EXPECT_TRUE(InsideRegion(one, c.hull, c.holes));
    ASSERT_GT(one.triangles.size(), 7000u);
    for (const auto& [threads, least] : {std::pair{2u, 64}, {3u, 64}, {8u, 64}, {16u, 64}, {8u, 1}, {16u, 1}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << least);
      EXPECT_EQ(tin(threads, least).triangles, one.triangles);
    }
    by_origin.push_back(one);
  }
  EXPECT_EQ(by_origin[1].triangles, by_origin[0].triangles);
}

// Esc in a run on eight threads stops it as on one: no mesh, the survey as it was, and
// the next run gives the TIN of a run never stopped. The fifth report is the calling
// thread's in the first round the threads insert.
TEST_F(TriangulatorTest, EscInAThreadedRunLeavesTheSurveyAsItWas) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  const std::vector<TerrainPoint> pts = Uniform(6000, 100, 2618400, 1187300, 79);
  SetTriangulationThreads(1);
  const auto whole = Triangulate(pts);
  ASSERT_TRUE(whole);
  const Tin expected = TinOf(*whole);

  for (const int reports : {3, 5}) {
    SCOPED_TRACE(reports);
    SetTriangulationThreads(8, 64);
    cancel_on_esc_ = true;
    for (int k = 1; k < reports; ++k) host_.QueueEscKey(false);
    host_.QueueEscKey(true);
    EXPECT_FALSE(Triangulate(pts));
    EXPECT_EQ(tri_.LastErrorCode, ecInterruptByUser);
    EXPECT_FALSE(CancelPending());
    // No report after the one that read Esc but the cancel's 100.
    const auto percents = std::count_if(events_.begin(), events_.end(),
                                        [](const std::string& e) { return std::isdigit(static_cast<unsigned char>(e[0])); });
    EXPECT_EQ(percents, reports + 1);
    ASSERT_EQ(points_->Count(), static_cast<std::int32_t>(pts.size()));
    for (std::int32_t i = 1; i <= points_->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      points_->GetPoint(i, x, y, z);
      const TerrainPoint& p = pts[static_cast<size_t>(i - 1)];
      ASSERT_TRUE(x == p.X && y == p.Y && z == p.Z) << i;
    }
    cancel_on_esc_ = false;
    const auto again = Triangulate(pts);
    ASSERT_TRUE(again);
    EXPECT_EQ(TinOf(*again).triangles, expected.triangles);
  }
}

TEST_F(TriangulatorTest, BadInputGivesItsErrorCodeAndCleanMeshes) {
  std::vector<TerrainPoint> line;
  for (int k = 0; k < 20; ++k) line.push_back({k * 1.0, k * 2.0, 0, 0});
  std::vector<TerrainPoint> dups = Uniform(200, 10, 0, 0, 43);
  dups.insert(dups.end(), dups.begin(), dups.begin() + 50);
  Constraints crossing;
  crossing.paths = {{{1, 1}, {9, 9}}, {{1, 9}, {9, 1}}};
  Constraints far_hull;  // encloses none of the points
  far_hull.hull = {{100, 100}, {110, 100}, {110, 110}, {100, 100}};
  Constraints far_hole;
  far_hole.hull = {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}, {0.5, 0.5}};
  far_hole.holes = {{{20, 20}, {22, 20}, {22, 22}, {20, 20}}};
  Constraints small_hull;
  small_hull.hull = {{1, 1}, {9, 9}};
  const std::vector<TerrainPoint> grid = Grid(11, 11, 1, 0, 0, 44);
  Constraints through_vertex;  // passes exactly through grid point (5, 5): goes in
  through_vertex.paths = {{{2, 2}, {8, 8}}};

  struct Case {
    const char* name;
    std::vector<TerrainPoint> pts;
    const Constraints* cons;
    bool mesh;
    cExitCodes code;
  };
  const Case cases[] = {
      {"no points", {}, nullptr, false, ecMissingData},
      {"one point", {{1, 1, 1, 0}}, nullptr, false, ecMissingData},
      {"two points", {{1, 1, 1, 0}, {2, 2, 2, 0}}, nullptr, false, ecMissingData},
      {"collinear", line, nullptr, true, ecWrongConstraints},
      {"duplicates", dups, nullptr, true, ecNoErrors},
      {"crossing breaklines", Uniform(300, 10, 0, 0, 45), &crossing, true, ecWrongConstraints},
      {"hull around no point", Uniform(300, 10, 0, 0, 46), &far_hull, true, ecNoErrors},
      {"hole outside the hull", Uniform(300, 10, 0, 0, 47), &far_hole, true, ecNoErrors},
      {"hull of two vertices", Uniform(300, 10, 0, 0, 48), &small_hull, false, ecMissingData},
      {"breakline through a vertex", grid, &through_vertex, true, ecNoErrors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = Triangulate(c.pts, c.cons);
    EXPECT_EQ(tri_.LastErrorCode, c.code);
    EXPECT_EQ(static_cast<bool>(mesh), c.mesh);
    if (mesh) {
      EXPECT_TRUE(IsValidTin(TinOf(*mesh)));
    }
  }
}

TEST_F(TriangulatorTest, CollinearPointsGiveAnEmptyMesh) {
  std::vector<TerrainPoint> line;
  for (int k = 0; k < 5; ++k) line.push_back({k * 1.0, 0, 0, 0});
  const auto mesh = Triangulate(line);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->PointCount(), 0);
  EXPECT_EQ(mesh->TriangleCount(), 0);
}

// A point equal to one already triangulated (within 0.001 in X and Y, any Z) stays in
// the point table but gets no triangle: the sweep would build flat or overlapping
// triangles around the pair.
TEST_F(TriangulatorTest, DuplicatesStayInThePointTableWithoutTriangles) {
  for (const double gap : {0.0, 0.0009, 1e-12}) {
    SCOPED_TRACE(gap);
    const std::vector<TerrainPoint> pts = {{0, 0, 1, 0}, {4, 0, 1, 0}, {0, 4, 1, 0},
                                           {4, 4, 1, 0}, {2, 2, 1, 0}, {2 + gap, 2 - gap, 9, 0}};
    const auto mesh = Triangulate(pts);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
    EXPECT_EQ(mesh->PointCount(), 6);
    EXPECT_EQ(mesh->TriangleCount(), 4);
    EXPECT_TRUE(IsValidTin(TinOf(*mesh)));
  }
  // 0.0011 apart is no longer equal: six points, four on the hull, six triangles.
  const auto apart = Triangulate(
      {{0, 0, 1, 0}, {4, 0, 1, 0}, {0, 4, 1, 0}, {4, 4, 1, 0}, {2, 2, 1, 0}, {2.0011, 2, 9, 0}});
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->TriangleCount(), 6);
}

TEST_F(TriangulatorTest, ConstraintFaultsReachTheCaller) {
  points_ = ListOf(Uniform(20, 10, 0, 0, 53));
  struct Case {
    const char* name;
    base::Variant item;
    int error;
  };
  const Case cases[] = {
      {"hull that is no point list",
       base::Variant(std::make_shared<ConstraintList>(csHull, Ring{{0, 0}, {1, 0}, {0, 1}})),
       base::kErrTypeMismatch},
      {"no object", base::Variant(3.5), base::kErrTypeMismatch},
      {"Nothing", base::Variant::Nothing(), base::kErrObjectNotSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Collection cons;
    cons.Add(c.item);
    try {
      tri_.Initialise(*points_, &cons);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error);
    }
  }
}

TEST_F(TriangulatorTest, SecondCallWithoutInitialiseReportsMissingData) {
  ASSERT_TRUE(Triangulate(Uniform(20, 10, 0, 0, 49)));
  EXPECT_FALSE(tri_.GetTriangleMesh());
  EXPECT_EQ(tri_.LastErrorCode, ecMissingData);
  Triangulator fresh;
  EXPECT_FALSE(fresh.GetTriangleMesh());
  EXPECT_EQ(fresh.LastErrorCode, ecMissingData);
  EXPECT_FALSE(fresh.GetTriangleMes_ASC());
  EXPECT_EQ(fresh.LastErrorCode, ecMissingData);
}

TEST_F(TriangulatorTest, InitialiseMergesConstraintVerticesIntoThePoints) {
  const std::vector<TerrainPoint> pts = {
      {0, 0, 5, 0}, {10, 0, 5, 0}, {10, 10, 5, 0}, {0, 10, 5, 0}};
  Constraints c;
  c.paths = {{{0.001, -0.001}, {5, 5.0011}, {10, 10}}};
  c.extra = {
      std::make_shared<ConstraintList>(static_cast<cEnumModel>(tdPolyline), Ring{{3, 3}, {4, 4}})};
  points_ = ListOf(pts);
  cons_ = c.Collection();
  tri_.Initialise(*points_, cons_.get());
  // (0.001, -0.001) is point 1 (box edges included), (10, 10) point 3; (5, 5.0011) is new.
  ASSERT_EQ(points_->Count(), 5);
  double x, y, z;
  points_->GetPoint(5, x, y, z);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5.0011);
  EXPECT_EQ(z, 7.5);
  points_->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 5);
  const auto mesh = tri_.GetTriangleMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
  EXPECT_TRUE(HasEdges(TinOf(*mesh), {{PlanPoint{0, 0}, PlanPoint{5, 5.0011}},
                                      {PlanPoint{5, 5.0011}, PlanPoint{10, 10}}}));

  // Not a point list of survey points: nothing happens.
  PointList polyline;
  polyline.Model = tdPolyline;
  polyline.AddVertex(0, 0, 0);
  tri_.Initialise(polyline, cons_.get());
  EXPECT_EQ(polyline.Count(), 1);
}

// Many lines whose ends repeat far apart (more positions than any table of recent
// answers holds), lie within 0.001 of survey points or of earlier ends, or meet a
// survey point exactly: the merge must name the very point that FindPoint, and an
// append when it finds none, name end by end.
TEST(TriangulatorMerge, LineEndsMergeAsFindPointEndByEnd) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 60), near(-0.0009, 0.0009);
  std::vector<TerrainPoint> survey;
  for (int i = 0; i < 60; ++i) {
    for (int j = 0; j < 60; ++j) survey.push_back({i + 0.5, j + 0.5, 1, 0});
  }
  std::vector<PlanPoint> pool;
  while (pool.size() < 200000) {
    const std::size_t kind = pool.size() % 4;
    if (kind <= 1 || pool.empty()) {
      pool.push_back({u(rng), u(rng)});
    } else if (kind == 2) {
      const TerrainPoint& p = survey[rng() % survey.size()];
      pool.push_back(rng() % 2 ? PlanPoint{p.X, p.Y} : PlanPoint{p.X + near(rng), p.Y + near(rng)});
    } else {
      const PlanPoint& p = pool[rng() % pool.size()];
      pool.push_back({p.X + near(rng), p.Y + near(rng)});
    }
  }
  auto lines = std::make_shared<base::Collection>();
  std::vector<PlanPoint> ends;
  for (int k = 0; k < 200000; ++k) {
    auto line = std::make_shared<PointList>();
    line->Model = csPath;
    for (int e = 0; e < 2; ++e) {
      const PlanPoint& p = pool[rng() % pool.size()];
      line->AddVertex(p.X, p.Y, 2);
      ends.push_back(p);
    }
    lines->Add(base::Variant(line));
  }
  // The oracle: FindPoint, else an append, end by end.
  const std::shared_ptr<PointList> plain = ListOf(survey);
  std::vector<PlanPoint> want;
  for (const PlanPoint& e : ends) {
    std::int32_t k = plain->FindPoint(e.X, e.Y, 0.001);
    if (k == 0) {
      plain->AddVertex(e.X, e.Y, 2);
      k = plain->Count();
    }
    double x, y, z;
    plain->GetPoint(k, x, y, z);
    want.push_back({x, y});
  }
  const std::shared_ptr<PointList> points = ListOf(survey);
  Triangulator tri;
  tri.Initialise(*points, lines.get());
  ASSERT_GT(plain->Count(), 80000);
  ASSERT_EQ(points->Count(), plain->Count());
  for (std::int32_t k = 1; k <= plain->Count(); ++k) {
    double x1, y1, z1, x2, y2, z2;
    points->GetPoint(k, x1, y1, z1);
    plain->GetPoint(k, x2, y2, z2);
    ASSERT_TRUE(x1 == x2 && y1 == y2 && z1 == z2) << "point " << k;
  }
  const TriangulationSetup& setup = TriangulatorTestPeer::Setup(tri);
  ASSERT_EQ(setup.SegmentEndCount, static_cast<std::int32_t>(want.size()));
  for (std::size_t e = 0; e < want.size(); ++e) {
    const PlanPoint& got = setup.SegmentEnds[e + 1];
    ASSERT_TRUE(got.X == want[e].X && got.Y == want[e].Y) << "end " << e;
  }
}

// The look-ups of all the constraint vertices in one pass over the points answer each
// as a scan of the list: the first point inside its box, repeats and box edges as the
// scan meets them, whatever the threads, at the origin and at a national grid's.
TEST(TriangulatorMerge, FirstInBoxesAnswersAsTheScanOfEachBox) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  for (const PlanPoint o : {PlanPoint{0, 0}, PlanPoint{2'618'400, 1'187'300}}) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 20), near(-0.0015, 0.0015);
    PointTable pts;
    pts.resize(1);
    std::vector<PlanPoint> own;
    for (int i = 0; i < 6000; ++i) {
      PlanPoint p{o.X + u(rng), o.Y + u(rng)};
      if (i % 7 == 6) p = own[rng() % own.size()];                  // a repeat: the earlier one answers
      if (i % 11 == 10) p = {own.back().X + 0.0004, own.back().Y};  // two points in one box
      own.push_back(p);
      pts.PushIndexed(p.X, p.Y, 1);
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const PlanPoint odd : {PlanPoint{std::nan(""), o.Y}, PlanPoint{inf, o.Y + 1}, PlanPoint{o.X + 1, -inf}}) {
      pts.PushIndexed(odd.X, odd.Y, 1);
    }
    pts.PushIndexed(o.X + 30.5, o.Y + 10, 1);  // on the right edge of the rightmost box
    std::vector<PlanPoint> at;
    for (int k = 0; k < 4000; ++k) {
      const PlanPoint& p = own[rng() % own.size()];
      switch (k % 4) {
        case 0: at.push_back(p); break;
        case 1: at.push_back({p.X + near(rng), p.Y + near(rng)}); break;
        case 2: at.push_back({p.X + 0.001, p.Y - 0.001}); break;  // on the box's corner
        default: at.push_back({o.X + u(rng), o.Y + u(rng)});
      }
    }
    at.push_back({std::nan(""), o.Y});
    at.push_back({o.X + 1, inf});
    at.push_back({o.X + 30, o.Y + 10});
    for (const double tolerance : {0.001, 0.5, 1e300}) {
      SCOPED_TRACE(::testing::Message() << "at " << o.X << ", reach " << tolerance);
      std::vector<std::int32_t> want;
      for (const PlanPoint& q : at) want.push_back(ScanFindBox(pts, FindBox(q.X, q.Y, tolerance, 0)));
      // Boxes with points and boxes without.
      ASSERT_GT(std::count(want.begin(), want.end(), 0), tolerance < 0.01 ? 500 : 0);
      ASSERT_LT(std::count(want.begin(), want.end(), 0), 3500);
      for (const auto& [threads, least] : {std::pair{1u, 1 << 16}, {3u, 64}, {8u, 1}}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << least);
        SetTriangulationThreads(threads, least);
        EXPECT_EQ(FirstInBoxes(pts, at, tolerance, threads), want);
      }
    }
  }
}

// The hull's look at each point on the threads keeps what one pass keeps: a place left
// undecided takes the last decided one, also across chunks and from before a run of
// points passed over, and the bounds' ties (0 and -0) keep the first point met.
TEST(TriangulatorMerge, KeepByPlaceOnThreadsIsTheOnePass) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  std::mt19937_64 rng(17);
  constexpr std::int32_t n = 3000;
  // -2: no place (passed over); -1: undecided; 0-4 decided.
  std::vector<std::int16_t> place(n + 1, 0);
  std::vector<PointXyz> at(n + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t run = i / 400;  // longer than two of the smallest chunks
    place[static_cast<size_t>(i)] = run % 5 == 1 ? -1 : run % 5 == 3 ? -2 : static_cast<std::int16_t>(rng() % 5);
    if (run % 5 == 0 && i % 400 == 399) place[static_cast<size_t>(i)] = 3;  // kept on into the run after
    if (i % 97 < 30 && i % 3) place[static_cast<size_t>(i)] = -1;
    const double sign = rng() % 2 ? 1.0 : -1.0;
    // Least X and greatest Z are 0 or -0.
    at[static_cast<size_t>(i)] = {rng() % 3 ? sign * 0.0 : static_cast<double>(rng() % 100),
                                  static_cast<double>(rng() % 7) - 3, rng() % 2 ? sign * 0.0 : -5.0};
  }
  for (std::int32_t i = 1; i <= 150; ++i) place[static_cast<size_t>(i)] = i < 100 ? -1 : 3;  // undecided first
  const auto run = [&](unsigned threads, std::int64_t least, Extents& bounds) {
    SetTriangulationThreads(threads, least);
    std::vector<std::int32_t> kept(1, 0);
    ResetBounds(bounds);
    KeepByPlace(
        n, threads,
        [&](std::int32_t i, std::int16_t& code) -> const PointXyz* {
          const std::int16_t p = place[static_cast<size_t>(i)];
          if (p == -2) return nullptr;
          if (p != -1) code = p;
          return &at[static_cast<size_t>(i)];
        },
        kept, bounds);
    return kept;
  };
  Extents one_bounds;
  const std::vector<std::int32_t> one = run(1, 1 << 16, one_bounds);
  ASSERT_GT(one.size(), 600u);
  ASSERT_LT(one.size(), 2400u);
  const auto bits = [](const Extents& e) {
    std::array<std::uint64_t, 6> b{};
    const double v[6] = {e.Min.X, e.Min.Y, e.Min.Z, e.Max.X, e.Max.Y, e.Max.Z};
    for (int k = 0; k < 6; ++k) b[static_cast<size_t>(k)] = std::bit_cast<std::uint64_t>(v[k]);
    return b;
  };
  for (const auto& [threads, least] : {std::pair{2u, 1000}, {3u, 64}, {8u, 64}, {16u, 1}}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << least);
    Extents bounds;
    EXPECT_EQ(run(threads, least, bounds), one);
    EXPECT_EQ(bits(bounds), bits(one_bounds));
  }
}

// Without a given hull, the convex hull's vertices are merged into the points as a
// given hull's are; the test that spares FindPoint must append exactly what it would.
TEST_F(TriangulatorTest, ConvexHullVerticesOutsideThePointsAreAppendedOnce) {
  std::vector<TerrainPoint> pts = Uniform(200, 10, 0, 0, 71);
  pts[4] = {0, 3, 1, 0};
  points_ = ListOf(pts);
  PointList hull;
  hull.Model = csHull;
  const TerrainPoint own = pts[7];
  hull.AddVertex(own.X, own.Y, 9, 0);                // a point of the list
  hull.AddVertex(pts[9].X + 0.0005, pts[9].Y, 9, 0);  // within 0.001 of one
  hull.AddVertex(-0.0, 3, 9, 0);                     // point 5 but for the sign of 0
  hull.AddVertex(20, 20, 8, 0);                      // new
  hull.AddVertex(own.X, own.Y, 9, 0);                // repeats
  hull.AddVertex(20, 20, 7, 0);
  hull.AddVertex(std::nan(""), 1, 9, 0);              // no place: never appended
  hull.AddVertex(-5, 20, 6, 0);                      // new
  TriangulatorTestPeer::MergeOutside(tri_, *points_, hull);
  ASSERT_EQ(points_->Count(), 202);
  const std::vector<std::array<double, 4>> want = {{20, 20, 8, 201}, {-5, 20, 6, 202}};
  for (std::int32_t k = 0; k < 2; ++k) {
    std::array<double, 4> got{};
    points_->GetPoint(201 + k, got[0], got[1], got[2], got[3]);
    EXPECT_EQ(got, want[static_cast<size_t>(k)]);
  }
}

TEST_F(TriangulatorTest, GivenHullDropsOuterPointsAndTriangles) {
  // The later of two hulls counts; points outside it never reach the mesh. The hull's
  // corners join the points: 7 x 7 grid points inside plus 4.
  std::vector<TerrainPoint> pts = Grid(11, 11, 1, 0, 0, 50);
  Constraints c;
  c.extra = {Constraints::ListOf(csHull, Ring{{0, 0}, {10, 0}, {10, 10}, {0, 0}})};
  c.hull = {{1.5, 1.5}, {8.5, 1.5}, {8.5, 8.5}, {1.5, 8.5}, {1.5, 1.5}};
  const auto mesh = Triangulate(pts, &c);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
  EXPECT_EQ(points_->Count(), 121 + 4);
  EXPECT_EQ(mesh->PointCount(), 53);
  EXPECT_EQ(mesh->TriangleCount(), 2 * 53 - 4 - 2);
  const Tin tin = TinOf(*mesh);
  EXPECT_TRUE(IsValidTin(tin));
  EXPECT_TRUE(InsideRegion(tin, c.hull, {}));
}

// A thin triangle between a given hull edge and a point 0.07 inside it was cleared as
// outside (its centroid within the 0.001-radian "on the edge" reach): the hull edge
// went missing and the area came out short, with no message. Every triangle inside
// the ring stays, at local and at survey coordinates, along each side.
TEST_F(TriangulatorTest, ThinTriangleAlongAGivenHullEdgeStays) {
  for (const double ox : {0.0, 1500000.0}) {
    for (int side = 0; side < 4; ++side) {
      SCOPED_TRACE(ox + side);
      const double oy = ox == 0 ? 0 : 5000000;
      // Quarter turns of the square about its centre.
      auto turn = [&](double x, double y) {
        for (int k = 0; k < side; ++k) std::tie(x, y) = std::pair(100 - y, x);
        return PlanPoint{ox + x, oy + y};
      };
      std::vector<TerrainPoint> pts;
      for (const auto& [x, y] : {std::pair(50.0, 0.07), {50.0, 50.0}, {20.0, 80.0}, {80.0, 80.0}}) {
        const PlanPoint p = turn(x, y);
        pts.push_back({p.X, p.Y, 1, 0});
      }
      Constraints c;
      c.hull = {turn(0, 0), turn(100, 0), turn(100, 100), turn(0, 100), turn(0, 0)};
      const auto mesh = Triangulate(pts, &c);
      ASSERT_TRUE(mesh);
      EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
      EXPECT_EQ(mesh->TriangleCount(), 10);  // 8 vertices, 4 on the hull
      double area = 0;
      for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
        double x[3], y[3], z[3];
        mesh->GetTriangle(t, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
        area += std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
      }
      EXPECT_NEAR(area, 10000, 1e-6);
      const Tin tin = TinOf(*mesh);
      EXPECT_TRUE(IsValidTin(tin));
      EXPECT_TRUE(InsideRegion(tin, c.hull, {}));
    }
  }
}

// Survey points on the sides of a given hull take part whichever way the ring runs:
// seen from such a point a side spans half a turn of either sign, and only +pi was
// taken as "on the edge", so a counterclockwise ring (as the rectangle tool stores it)
// lost its points along some sides. A square and the same square turned by 30
// degrees (side points rounded off their lines), at the origin and at survey
// coordinates, both ways round: every point is a corner of the TIN.
// Survey points on the sides of a given hull and of a hole take part in the TIN, the
// rings turning either way, closed or left open (the convex hull command stored its
// rings without the closing vertex: the closing side was lost, and with it the points
// beside it and the triangles along it).
TEST_F(TriangulatorTest, SurveyPointsOnTheRingSidesTakePartEitherWayRoundOpenOrClosed) {
  for (const auto& [ox, oy] : {std::pair(0.0, 0.0), {1500000.0, 5000000.0}}) {
    for (const double degrees : {0.0, 30.0}) {
      for (const bool ccw : {true, false}) {
        for (const bool closed : {true, false}) {
          SCOPED_TRACE(::testing::Message() << ox << (ccw ? " counterclockwise, " : " clockwise, ") << degrees
                                            << (closed ? ", closed" : ", open"));
          const double a = degrees * std::numbers::pi / 180;
          auto at = [&](double x, double y) {
            return PlanPoint{ox + x * std::cos(a) - y * std::sin(a), oy + x * std::sin(a) + y * std::cos(a)};
          };
          Ring corners = {at(0, 0), at(100, 0), at(100, 100), at(0, 100)};
          Ring hole = {at(40, 40), at(60, 40), at(60, 60), at(40, 60)};
          if (!ccw) std::reverse(corners.begin(), corners.end());
          std::vector<TerrainPoint> pts;
          for (const Ring* ring : {&corners, &hole}) {
            for (size_t k = 0; k < 4; ++k) {
              const PlanPoint& p = (*ring)[k];
              const PlanPoint& q = (*ring)[(k + 1) % 4];
              for (int i = 1; i < 10; ++i) {
                const double t = i / 10.0;
                pts.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, 1, 0});
              }
            }
          }
          const std::size_t on_sides = pts.size();
          for (const auto& [x, y] : {std::pair(30.0, 40.0), {70.0, 60.0}, {50.0, 50.0}}) {
            pts.push_back({at(x, y).X, at(x, y).Y, 2, 0});
          }
          Constraints c;
          c.hull = corners;
          c.holes = {hole};
          if (closed) {
            c.hull.push_back(corners.front());
            c.holes[0].push_back(hole.front());
          }
          const auto mesh = Triangulate(pts, &c);
          ASSERT_TRUE(mesh);
          EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
          const Tin tin = TinOf(*mesh);
          EXPECT_TRUE(IsValidTin(tin));
          std::map<std::pair<double, double>, int> uses;
          for (const auto& t : tin.triangles) {
            for (const std::int32_t v : t) ++uses[{tin.points[static_cast<size_t>(v)].X, tin.points[static_cast<size_t>(v)].Y}];
          }
          for (std::size_t k = 0; k < on_sides; ++k) {
            EXPECT_GT((uses[{pts[k].X, pts[k].Y}]), 0) << "side point " << k;
          }
          // The triangles fill the square less the hole, no more.
          double area = 0;
          for (const auto& t : tin.triangles) {
            const TerrainPoint& p = tin.points[static_cast<size_t>(t[0])];
            const TerrainPoint& q = tin.points[static_cast<size_t>(t[1])];
            const TerrainPoint& r = tin.points[static_cast<size_t>(t[2])];
            area += std::abs((q.X - p.X) * (r.Y - p.Y) - (r.X - p.X) * (q.Y - p.Y)) / 2;
          }
          EXPECT_NEAR(area, 10000 - 400, 1e-6);
        }
      }
    }
  }
}

// The mirror of the above inside a hole: a thin triangle between a hole edge and a
// point 0.07 inside the hole was kept (its centroid "on the edge"), leaving a sliver of
// surface in the hole. Inside the hole it goes; just outside it, it stays.
TEST_F(TriangulatorTest, ThinTriangleAlongAHoleEdgeGoesOnlyInsideTheHole) {
  struct Case {
    const char* name;
    double y;           // of the point near the hole's lower edge
    std::int32_t want;  // triangles left between the outer square and the hole
  };
  const Case cases[] = {{"just inside the hole", 0.07, 8}, {"just outside the hole", -0.07, 10}};
  for (const Case& k : cases) {
    for (const double ox : {0.0, 1500000.0}) {
      for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(ox + side));
        const double oy = ox == 0 ? 0 : 5000000;
        auto turn = [&](double x, double y) {
          for (int q = 0; q < side; ++q) std::tie(x, y) = std::pair(100 - y, x);
          return PlanPoint{ox + x, oy + y};
        };
        std::vector<TerrainPoint> pts;
        for (const auto& [x, y] : {std::pair(-50.0, -50.0), {150.0, -50.0}, {150.0, 150.0}, {-50.0, 150.0},
                                   {50.0, k.y}, {50.0, 50.0}, {20.0, 80.0}, {80.0, 80.0}}) {
          const PlanPoint p = turn(x, y);
          pts.push_back({p.X, p.Y, 1, 0});
        }
        Constraints c;
        c.holes = {{turn(0, 0), turn(100, 0), turn(100, 100), turn(0, 100), turn(0, 0)}};
        const auto mesh = Triangulate(pts, &c);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
        EXPECT_EQ(mesh->TriangleCount(), k.want);
        double area = 0;
        for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
          double x[3], y[3], z[3];
          mesh->GetTriangle(t, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
          area += std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
        }
        EXPECT_NEAR(area, 200.0 * 200.0 - 100.0 * 100.0, 1e-6);
        const Tin tin = TinOf(*mesh);
        EXPECT_TRUE(IsValidTin(tin));
        EXPECT_TRUE(InsideRegion(tin, {}, c.holes));
      }
    }
  }
}

TEST_F(TriangulatorTest, BreaklineAlongTheOtherDiagonalReplacesBothTriangles) {
  // A convex quadrilateral whose Delaunay diagonal is A-C; the breakline B-D flips it.
  const std::vector<TerrainPoint> quad = {
      {0, 0, 0, 0}, {10, -1, 0, 0}, {11, 10, 0, 0}, {-1, 9, 0, 0}};
  const auto plain = Triangulate(quad);
  ASSERT_TRUE(plain);
  Constraints c;
  c.paths = {{{10, -1}, {-1, 9}}};
  const auto flipped = Triangulate(quad, &c);
  ASSERT_TRUE(flipped);
  EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
  EXPECT_EQ(flipped->TriangleCount(), 2);
  EXPECT_TRUE(HasEdges(TinOf(*flipped), c.Segments()));
  EXPECT_FALSE(HasEdges(TinOf(*plain), c.Segments()));

  // Along an existing edge: nothing to do.
  Constraints along;
  along.paths = {{{0, 0}, {10, -1}}};
  const auto same = Triangulate(quad, &along);
  ASSERT_TRUE(same);
  EXPECT_EQ(tri_.LastErrorCode, ecNoErrors);
  EXPECT_EQ(TinOf(*same).triangles, TinOf(*plain).triangles);
}

// A segment that crosses an earlier one cannot go in: it leaves no trace, reported
// only as code 2, and the earlier one stays. Later segments still go in.
TEST_F(TriangulatorTest, FailedInsertionLeavesTheMeshAsWithoutIt) {
  const Ring good = {{0.5, 6.5}, {7.5, 6.5}};  // halfway between two rows
  const Ring later = {{0.5, 1.5}, {7.5, 1.5}};
  struct Case {
    const char* name;
    Ring bad;
  };
  const Case cases[] = {
      {"crossing it once", {{3.3, 5.2}, {3.6, 7.8}}},
      {"crossing it at a slant", {{1.2, 4.3}, {6.8, 8.6}}},
      {"through a vertex, then crossing it", {{2.5, 5.5}, {4, 7}, {4.5, 7.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 9 x 9 grid and the ends of the crossing segment, in every run.
    std::vector<TerrainPoint> pts = Grid(9, 9, 1, 0, 0, 54);
    for (const PlanPoint& p : c.bad) pts.push_back({p.X, p.Y, 0, 0});
    Constraints without;
    without.paths = {good, later};
    const auto expected = Triangulate(pts, &without);
    ASSERT_TRUE(expected);
    ASSERT_EQ(tri_.LastErrorCode, ecNoErrors);
    Constraints with;
    with.paths = {good, c.bad, later};
    const auto mesh = Triangulate(pts, &with);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(tri_.LastErrorCode, ecWrongConstraints);
    const Tin got = TinOf(*mesh);
    EXPECT_TRUE(IsValidTin(got));
    EXPECT_TRUE(HasEdges(got, without.Segments()));
    EXPECT_EQ(got.triangles, TinOf(*expected).triangles);
  }
}

// --- Pieces --------------------------------------------------------------------------------

// The flat key table against a map, through growth and removals that leave runs of
// collisions behind (few keys' worth of homes, many keys).
TEST(KeyTable, AgreesWithAMap) {
  std::mt19937_64 rng(31);
  KeyTable<std::int32_t> table(4);
  std::unordered_map<std::uint64_t, std::int32_t> want;
  auto key = [&] { return (rng() % 300 + 1) << 32 | (rng() % 300 + 1); };
  for (int step = 0; step < 200000; ++step) {
    const std::uint64_t k = key();
    switch (rng() % 3) {
      case 0: {
        const auto value = static_cast<std::int32_t>(rng() % 8);
        table.Insert(k) = value;
        want[k] = value;
        break;
      }
      case 1:
        table.Erase(k);
        want.erase(k);
        break;
      default: {
        const auto it = want.find(k);
        const std::int32_t* got = table.Find(k);
        ASSERT_EQ(got == nullptr ? -1 : *got, it == want.end() ? -1 : it->second) << "step " << step;
      }
    }
  }
  ASSERT_EQ(table.Size(), want.size());
  for (const auto& [k, value] : want) {
    const std::int32_t* got = table.Find(k);
    ASSERT_TRUE(got != nullptr && *got == value);
  }
}

TEST(CircumCircle, FormulaAndCollinearCorners) {
  double xc = 0, yc = 0, r = 0;
  CircumCircle(0, 0, 4, 0, 0, 4, xc, yc, r);
  EXPECT_DOUBLE_EQ(xc, 2);
  EXPECT_DOUBLE_EQ(yc, 2);
  EXPECT_DOUBLE_EQ(r, std::sqrt(8.0));
  xc = 7, yc = 8;
  CircumCircle(0, 0, 1, 1, 2, 2, xc, yc, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(xc, 7);  // left as the caller had it
  EXPECT_EQ(yc, 8);
}

TEST(QuickSortByX, SortsLikeTheRecursiveQuicksort) {
  // Ties, where the placement is the quicksort's own, in random, sorted, reversed and
  // constant runs, and distinct keys; long enough for block-wise partitions.
  std::mt19937_64 rng(51);
  struct Case {
    int n, distinct, order;  // order: 0 random, 1 ascending, 2 descending, 3 cycling
  };
  for (const Case c : {Case{1, 40, 0}, {2, 40, 0}, {3, 40, 0}, {17, 40, 0}, {1000, 40, 0},
                       {5000, 40, 0}, {20000, 3, 0}, {20000, 1, 0}, {20000, 1000000, 0},
                       {3000, 40, 1}, {3000, 40, 2}, {3000, 1000000, 1}, {3000, 1000000, 2},
                       {20000, 100, 3}, {50000, 1000, 3}}) {
    SCOPED_TRACE(::testing::Message() << c.n << " keys, " << c.distinct << " values, order "
                                      << c.order);
    const int n = c.n;
    std::uniform_int_distribution<int> u(0, c.distinct - 1);
    std::vector<double> keys(static_cast<size_t>(n));
    for (double& k : keys) k = u(rng);
    if (c.order == 1) std::sort(keys.begin(), keys.end());
    if (c.order == 2) std::sort(keys.rbegin(), keys.rend());
    if (c.order == 3) {  // a grid read row by row
      for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = i % c.distinct;
    }
    std::vector<TerrainPoint> a(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
      a[static_cast<size_t>(i)] = {keys[static_cast<size_t>(i - 1)], static_cast<double>(i), 0, 0};
    std::vector<TerrainPoint> b = a;
    QuickSortByX(1, n, a);
    ReferenceQuickSortByX(1, n, b);
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(a[static_cast<size_t>(i)].Y, b[static_cast<size_t>(i)].Y) << i;
      if (i > 1) {
        ASSERT_LE(a[static_cast<size_t>(i - 1)].X, a[static_cast<size_t>(i)].X);
      }
    }
  }
}

TEST(Orient2d, ExactNearCollinear) {
  EXPECT_EQ(Orient2d(0, 0, 1, 1, 2, 2), 0);
  EXPECT_EQ(Orient2d(0, 0, 1, 0, 0, 1), 1);
  EXPECT_EQ(Orient2d(0, 0, 0, 1, 1, 0), -1);
  // A point one ulp off the line through two large-coordinate points.
  const double x = 4987654.321, y = 512345.678;
  EXPECT_EQ(Orient2d(x, y, x + 3, y + 3, x + 1, std::nextafter(y + 1, 1e300)), 1);
  EXPECT_EQ(Orient2d(x, y, x + 3, y + 3, x + 1, std::nextafter(y + 1, -1e300)), -1);
  EXPECT_EQ(Orient2d(0.1, 0.1, 0.3, 0.3, 0.2, 0.2), Orient2d(0.1, 0.1, 0.3, 0.3, 0.2, 0.2));
}

// Whether the open segment u-w meets the interior of the triangle p, q, r, decided
// exactly: no line of the segment or of a triangle edge separates them.
bool MeetsExactly(const PlanPoint& u, const PlanPoint& w, const PlanPoint& p, const PlanPoint& q,
                  const PlanPoint& r) {
  const int turn = Orient2d(p.X, p.Y, q.X, q.Y, r.X, r.Y);
  if (turn == 0) return false;
  const int sp = Orient2d(u.X, u.Y, w.X, w.Y, p.X, p.Y);
  const int sq = Orient2d(u.X, u.Y, w.X, w.Y, q.X, q.Y);
  const int sr = Orient2d(u.X, u.Y, w.X, w.Y, r.X, r.Y);
  if ((sp >= 0 && sq >= 0 && sr >= 0) || (sp <= 0 && sq <= 0 && sr <= 0)) return false;
  const PlanPoint* c[3] = {&p, &q, &r};
  for (int e = 0; e < 3; ++e) {
    const PlanPoint& s0 = *c[e];
    const PlanPoint& s1 = *c[(e + 1) % 3];
    if (Orient2d(s0.X, s0.Y, s1.X, s1.Y, u.X, u.Y) != turn && Orient2d(s0.X, s0.Y, s1.X, s1.Y, w.X, w.Y) != turn)
      return false;
  }
  return true;
}

// A segment cut at points within 0.001 of it: each piece's candidates hold, in slot
// order, every triangle meeting the piece, whatever its shape (fans from points
// beside the row, slivers along it, triangles across it or far along it), at local
// and survey coordinates.
TEST(PieceReach, GivesEveryTriangleThatMeetsAPiece) {
  for (const double o : {0.0, 1500000.0}) {
    SCOPED_TRACE(o);
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> u(0, 1);
    const PlanPoint a{o + 3, o + 7}, b{o + 3 + 40 * std::cos(0.3), o + 7 + 40 * std::sin(0.3)};
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    const double ux = (b.X - a.X) / len, uy = (b.Y - a.Y) / len;
    auto at = [&](double along, double off) { return PlanPoint{a.X + along * ux - off * uy, a.Y + along * uy + off * ux}; };
    std::vector<PlanPoint> pt(1);
    // The stops: a, points within 0.001 of a-b in order, b.
    std::vector<std::int32_t> stops = {1};
    pt.push_back(a);
    for (int k = 1; k < 60; ++k) {
      pt.push_back(at(len * (k + 0.6 * u(rng) - 0.3) / 60, (k % 4 == 0 ? 0.0 : 0.00099 * (2 * u(rng) - 1))));
      stops.push_back(static_cast<std::int32_t>(pt.size()) - 1);
    }
    pt.push_back(b);
    stops.push_back(static_cast<std::int32_t>(pt.size()) - 1);
    // Points beside the segment (0.0005 to 0.01 away) and farther off (up to 20).
    std::vector<std::int32_t> near, far;
    for (int k = 0; k < 80; ++k) {
      const double off = (0.0005 + 0.0095 * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
      pt.push_back(at(len * (1.1 * u(rng) - 0.05), off));
      near.push_back(static_cast<std::int32_t>(pt.size()) - 1);
      pt.push_back(at(len * (1.4 * u(rng) - 0.2), 20 * (2 * u(rng) - 1)));
      far.push_back(static_cast<std::int32_t>(pt.size()) - 1);
    }
    auto pick = [&](const std::vector<std::int32_t>& from) {
      return from[static_cast<size_t>(u(rng) * static_cast<double>(from.size())) % from.size()];
    };
    std::vector<IndexTriangle> tri(1);
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
      tri.push_back({stops[k], stops[k + 1], pick(far)});   // fans over the row
      tri.push_back({stops[k], pick(near), pick(stops)});  // slivers along it
    }
    for (int k = 0; k < 300; ++k) {
      tri.push_back({pick(near), pick(near), pick(far)});
      tri.push_back({pick(far), pick(far), pick(near)});
      tri.push_back({pick(stops), pick(near), pick(near)});
    }
    tri.push_back({0, 0, 0});  // a cleared slot
    std::vector<std::int32_t> slots;
    for (std::int32_t j = 1; j < static_cast<std::int32_t>(tri.size()); ++j) slots.push_back(j);
    PieceReach reach(pt.data(), tri.data(), a, b, slots, true);
    std::int64_t met = 0;
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
      const PlanPoint& pu = pt[static_cast<size_t>(stops[k])];
      const PlanPoint& pw = pt[static_cast<size_t>(stops[k + 1])];
      const std::vector<std::int32_t> got = reach.For(pu, pw);
      ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
      for (const std::int32_t j : slots) {
        const IndexTriangle& t = tri[static_cast<size_t>(j)];
        if (t.A == 0 || !MeetsExactly(pu, pw, pt[static_cast<size_t>(t.A)], pt[static_cast<size_t>(t.B)],
                                      pt[static_cast<size_t>(t.C)])) {
          continue;
        }
        ++met;
        ASSERT_TRUE(std::binary_search(got.begin(), got.end(), j)) << "piece " << k << ", slot " << j;
      }
    }
    EXPECT_GT(met, 500);
  }
}

// The locator answers what PointInPolygon answers, undecided cases included.
TEST(PolygonLocator, AgreesWithPointInPolygon) {
  std::mt19937_64 rng(52);
  std::uniform_real_distribution<double> u(-2, 12);
  std::uniform_real_distribution<double> jitter(-0.002, 0.002);
  std::vector<Ring> rings;
  rings.push_back(Star(5, 5, 3, 5, 40, rng));
  Ring open = Star(5, 5, 2, 4, 9, rng);
  open.pop_back();
  rings.push_back(open);
  rings.push_back({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 0}});
  Ring figure8 = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};
  rings.push_back(figure8);
  // Long sides at survey coordinates, some nearly in a row.
  rings.push_back(Star(1500500, 5000500, 470, 490, 96, rng));
  rings.push_back({{1500000, 5000000}, {1500400, 5000000}, {1501000, 5000000.0005}, {1501000, 5000600},
                   {1500000, 5000600}, {1500000, 5000000}});
  // Steps: many edges along the same two lines.
  Ring steps;
  for (int k = 0; k < 10; ++k) {
    steps.push_back({k * 1.0, (k % 2) * 0.5});
    steps.push_back({k + 1.0, (k % 2) * 0.5});
  }
  steps.insert(steps.end(), {{10, 10}, {0, 10}, {0, 0}});
  rings.push_back(steps);
  std::uniform_real_distribution<double> fine(-1e-6, 1e-6);
  for (const Ring& ring : rings) {
    std::vector<PlanPoint> poly(1);
    poly.insert(poly.end(), ring.begin(), ring.end());
    const auto n = static_cast<std::int32_t>(ring.size());
    const PolygonLocator locator(poly, n);
    std::vector<PlanPoint> probes;
    for (int k = 0; k < 3000; ++k) probes.push_back({u(rng), u(rng)});
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      for (const double t : {0.0, 0.25, 0.5, 0.999}) {
        const PlanPoint p{ring[k].X + t * (ring[k + 1].X - ring[k].X),
                          ring[k].Y + t * (ring[k + 1].Y - ring[k].Y)};
        probes.push_back(p);
        probes.push_back({p.X + jitter(rng), p.Y + jitter(rng)});
        probes.push_back({p.X + fine(rng), p.Y + fine(rng)});
      }
    }
    for (const PlanPoint& q : probes) {
      std::int16_t want = PolygonLocator::kUndecided;
      PointInPolygon(poly, n, q.X, q.Y, want);
      ASSERT_EQ(locator.Locate(q.X, q.Y), want) << q.X << ", " << q.Y;
      // The exact answer against the ring walked edge by edge.
      ASSERT_EQ(locator.LocateExact(q.X, q.Y), ReferenceRingCode(poly, n, q.X, q.Y)) << q.X << ", " << q.Y;
    }
    for (const PlanPoint& v : ring) ASSERT_EQ(locator.LocateExact(v.X, v.Y), 3);
  }
}

}  // namespace triangulator_test
}  // namespace testing
}  // namespace mdv::terrain
