// Marching cubes: the case table as its tool builds it, single cubes against the
// table, and whole spheres as closed, consistently oriented surfaces of the right area.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/scripted_host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/iso_surface_p.h"
#include "mdv_test_paths.h"

namespace mdv::terrain {
namespace iso_surface_test {

namespace fs = std::filesystem;

const std::string kTable = MDV_SOURCE_DIR "/data/cell_table.dat";

// Marching cubes reads its table from the data folder: the source tree's, unless the
// run names another.
class SourceDataFolder : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("MDV_DATA_DIR", MDV_SOURCE_DIR "/data", 0); }
};
const auto* const kDataFolder = ::testing::AddGlobalTestEnvironment(new SourceDataFolder);

// A grid of n x n x n nodes from origin o with step h; f(x, y, z) at each node.
struct Field {
  std::vector<double> descriptor, values;
  std::int64_t n;
  Field(std::int64_t nodes, double o, double h, double (*f)(double, double, double))
      : descriptor(12, 0.0), values(static_cast<std::size_t>((nodes + 1) * (nodes + 1) * (nodes + 1)), 0.0),
        n(nodes) {
    for (int a = 1; a <= 3; ++a) descriptor[a] = static_cast<double>(nodes);
    for (int a = 4; a <= 6; ++a) descriptor[a] = o;
    for (int a = 7; a <= 9; ++a) descriptor[a] = h;
    for (std::int64_t k = 1; k <= n; ++k) {
      for (std::int64_t j = 1; j <= n; ++j) {
        for (std::int64_t i = 1; i <= n; ++i) {
          at(i, j, k) = f(o + (i - 1) * h, o + (j - 1) * h, o + (k - 1) * h);
        }
      }
    }
  }
  double& at(std::int64_t i, std::int64_t j, std::int64_t k) {
    return values[static_cast<std::size_t>(i + j * (n + 1) + k * (n + 1) * (n + 1))];
  }
};

std::vector<PointTriangle> Extract(const Field& f, double iso, std::int32_t& count) {
  std::vector<PointTriangle> t;
  ExtractIsoSurface(f.descriptor, f.values, iso, t, count);
  return t;
}

TEST(CellTableTest, ToolRebuildsTheTableByteForByte) {
  const std::string out = (fs::path(::testing::TempDir()) /
                           ("cell_table_" + std::to_string(::getpid()) + ".dat")).string();
  const std::string command =
      "python3 \"" MDV_SOURCE_DIR "/tools/build_cell_table.py\" \"" + out + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(base::ReadFileBytes(out), base::ReadFileBytes(kTable));
  fs::remove(out);
}

// Whatever built it: each case cuts exactly the edges whose corners differ, and its
// triangles use only those, each cut edge by at least one triangle.
TEST(CellTableTest, CasesCutTheEdgesBetweenDifferingCorners) {
  const CaseTable t = ParseCaseTable(base::ReadFileBytes(kTable));
  const int edge[12][2] = {{1, 2}, {2, 3}, {4, 3}, {1, 4}, {5, 6}, {6, 7},
                           {8, 7}, {5, 8}, {1, 5}, {2, 6}, {4, 8}, {3, 7}};
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    std::vector<int> want;
    for (int e = 0; e < 12; ++e) {
      if (((c >> (edge[e][0] - 1)) & 1) != ((c >> (edge[e][1] - 1)) & 1)) want.push_back(e + 1);
    }
    std::vector<int> got(t.edges[c].begin() + 1, t.edges[c].begin() + 1 + t.edges[c][0]);
    EXPECT_EQ(got, want);
    std::vector<int> used(13, 0);
    for (int i = 1; i <= 3 * t.triangles[c][0]; ++i) ++used[t.triangles[c][i]];
    for (int e = 1; e <= 12; ++e) {
      const bool cut = std::find(want.begin(), want.end(), e) != want.end();
      EXPECT_EQ(used[e] > 0, cut) << "edge " << e;
    }
  }
}

TEST(CellTableTest, MalformedRecordsAreNamed) {
  const std::string good = base::ReadFileBytes(kTable);
  std::vector<std::string> lines;
  std::istringstream in(good);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto join = [&](const std::vector<std::string>& ls) {
    std::string s;
    for (const auto& l : ls) s += l + "\n";
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  std::vector<std::string> no_end = lines, bad_edge = lines, word = lines;
  no_end[17].replace(no_end[17].rfind("-99"), 3, "-98");
  bad_edge[3].replace(bad_edge[3].find(", 2, ", 20), 5, ", 13, ");  // a cut edge
  word[200].replace(0, 3, "abc");
  const Case cases[] = {
      {"terminator", join(no_end), "record 17 does not end with -99"},
      {"edge number", join(bad_edge), "record 3 names an edge outside 1..12"},
      {"not a number", join(word), "record 200 holds something that is not a whole number"},
      {"cut short", good.substr(0, good.size() / 2), "ends early"},
      {"empty", "", "record 0 ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseCaseTable(c.text);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), 5);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

double Zero(double, double, double) { return 0; }

TEST(IsoSurfaceTest, OneCubeGivesItsCaseTriangles) {
  // Corner 1 above, the others below: case 1, one triangle on edges 1, 4 and 9.
  Field f(2, 10, 2, Zero);
  f.at(1, 1, 1) = 4;  // t = (4 - 1) / (4 - 0) along each edge from corner 1
  std::int32_t count = -1;
  const auto t = Extract(f, 1.0, count);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(t.size(), 2u);
  std::vector<std::tuple<double, double, double>> got;
  for (const TerrainPoint& p : {t[1].V1, t[1].V2, t[1].V3}) {
    got.emplace_back(p.X, p.Y, p.Z);
    EXPECT_EQ(p.T, 0);
  }
  // The points on edges 1, 9 and 4, facing corner 1 (the side above iso).
  const std::vector<std::tuple<double, double, double>> want = {
      {11.5, 10, 10}, {10, 10, 11.5}, {10, 11.5, 10}};
  EXPECT_EQ(got, want);
}

TEST(IsoSurfaceTest, CubesWithoutCrossingOrWithoutNodesGiveNothing) {
  struct Case {
    const char* name;
    std::int64_t nodes;
    double corner;  // value of node (1, 1, 1), the rest 0
    double iso;
    double nodes_x;  // descriptor's nx
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"field equal to iso", 3, 0, 0, 3},    {"corner equal to iso", 3, 1, 1, 3},
      {"one node along x", 3, 5, 1, 1},     {"no nodes", 3, 5, 1, 0},
      {"nx not a number", 3, 5, 1, nan},    {"iso not a number", 3, 5, nan, 3},
      {"NaN corner skips its cube", 2, nan, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f(c.nodes, 0, 1, Zero);
    f.at(1, 1, 1) = c.corner;
    f.descriptor[1] = c.nodes_x;
    std::int32_t count = -1;
    const auto t = Extract(f, c.iso, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(t.size(), 1u);
  }
  // A field smaller than the descriptor says.
  Field f(3, 0, 1, Zero);
  f.values.resize(f.values.size() - 1);
  std::int32_t count = 0;
  try {
    Extract(f, 0.5, count);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 9);
  }
}

// Welds the triangles' corners by their exact coordinates and checks the surface:
// every edge shared by two triangles in opposite directions, V - E + F = 2.
struct SurfaceCheck {
  std::int64_t vertices = 0, edges = 0, faces = 0;
  bool closed_and_oriented = true;
  double area = 0;
};

SurfaceCheck Check(const std::vector<PointTriangle>& t, std::int32_t count) {
  SurfaceCheck s;
  std::map<std::tuple<double, double, double>, std::int64_t> id;
  auto vertex = [&](const TerrainPoint& p) {
    auto [it, fresh] = id.try_emplace({p.X, p.Y, p.Z}, static_cast<std::int64_t>(id.size()));
    return it->second;
  };
  std::map<std::pair<std::int64_t, std::int64_t>, int> directed;
  for (std::int32_t i = 1; i <= count; ++i) {
    const PointTriangle& tri = t[static_cast<std::size_t>(i)];
    const std::int64_t a = vertex(tri.V1), b = vertex(tri.V2), c = vertex(tri.V3);
    ++directed[{a, b}], ++directed[{b, c}], ++directed[{c, a}];
    const double ux = tri.V2.X - tri.V1.X, uy = tri.V2.Y - tri.V1.Y, uz = tri.V2.Z - tri.V1.Z;
    const double vx = tri.V3.X - tri.V1.X, vy = tri.V3.Y - tri.V1.Y, vz = tri.V3.Z - tri.V1.Z;
    s.area += 0.5 * std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) +
                              std::pow(ux * vy - uy * vx, 2));
  }
  for (const auto& [e, n] : directed) {
    if (n != 1 || !directed.contains({e.second, e.first})) s.closed_and_oriented = false;
  }
  s.vertices = static_cast<std::int64_t>(id.size());
  s.edges = static_cast<std::int64_t>(directed.size()) / 2;
  s.faces = count;
  return s;
}

TEST(IsoSurfaceTest, SpheresAreClosedOrientedAndOfTheirArea) {
  for (const std::int64_t nodes : {64, 128}) {
    SCOPED_TRACE(nodes);
    // Distance from a centre off the grid's symmetry, on a unit grid.
    static double centre;
    centre = nodes / 2.0 + 0.37;
    Field f(nodes, 1, 1, [](double x, double y, double z) {
      return std::sqrt((x - centre) * (x - centre) + (y - centre - 0.21) * (y - centre - 0.21) +
                       (z - centre + 0.13) * (z - centre + 0.13));
    });
    const double r = nodes * 0.4;
    std::int32_t count = 0;
    const auto t = Extract(f, r, count);
    ASSERT_GT(count, 0);
    const SurfaceCheck s = Check(t, count);
    EXPECT_TRUE(s.closed_and_oriented);
    EXPECT_EQ(s.vertices - s.edges + s.faces, 2);
    EXPECT_NEAR(s.area, 4 * M_PI * r * r, 0.01 * 4 * M_PI * r * r);
    // Facing outward, towards the values above iso: the first triangle's normal points
    // away from the centre.
    const PointTriangle& a = t[1];
    const double ux = a.V2.X - a.V1.X, uy = a.V2.Y - a.V1.Y, uz = a.V2.Z - a.V1.Z;
    const double vx = a.V3.X - a.V1.X, vy = a.V3.Y - a.V1.Y, vz = a.V3.Z - a.V1.Z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    EXPECT_GT(nx * (a.V1.X - centre) + ny * (a.V1.Y - centre - 0.21) + nz * (a.V1.Z - centre + 0.13), 0);
  }
}

// The table fanned each loop from its first edge, so in 20 cases a triangle lay flat in
// a cube face and the cube across it laid the same one the other way round: doubled
// triangles and edges of four. Random fields (the spheres never met those cases) give
// a surface whose every edge has two triangles, in opposite directions, or one on the
// box's boundary where the field is open there; closed, its Euler characteristic is
// that of closed surfaces (even, at most 2 a piece), and no triangle lies in a face.
TEST(IsoSurfaceTest, RandomFieldsGiveManifoldOrientedSurfaces) {
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> u(-1, 1);
  constexpr std::int64_t kNodes = 8;
  for (const bool closed : {true, false}) {
    for (int run = 0; run < 200; ++run) {
      SCOPED_TRACE(::testing::Message() << (closed ? "closed" : "open") << " field " << run);
      Field f(kNodes, 1, 1, Zero);
      for (std::int64_t k = 1; k <= kNodes; ++k) {
        for (std::int64_t j = 1; j <= kNodes; ++j) {
          for (std::int64_t i = 1; i <= kNodes; ++i) {
            const bool rim = closed && (i == 1 || j == 1 || k == 1 || i == kNodes || j == kNodes || k == kNodes);
            f.at(i, j, k) = rim ? -1 : u(rng);
          }
        }
      }
      std::int32_t count = 0;
      const auto t = Extract(f, 0, count);
      ASSERT_GT(count, 0);
      // Corners welded by their exact coordinates (whole-number grid: both cubes of a
      // grid edge compute the same point).
      // Pieces counted by union-find over the triangles' corners.
      std::map<std::tuple<double, double, double>, std::int64_t> id;
      std::vector<TerrainPoint> at;
      std::vector<std::int64_t> parent;
      auto vertex = [&](const TerrainPoint& p) {
        auto [it, fresh] = id.try_emplace({p.X, p.Y, p.Z}, static_cast<std::int64_t>(id.size()));
        if (fresh) at.push_back(p), parent.push_back(it->second);
        return it->second;
      };
      auto root = [&](std::int64_t v) {
        while (parent[static_cast<std::size_t>(v)] != v) v = parent[static_cast<std::size_t>(v)];
        return v;
      };
      std::map<std::pair<std::int64_t, std::int64_t>, int> directed;
      for (std::int32_t i = 1; i <= count; ++i) {
        const PointTriangle& tri = t[static_cast<std::size_t>(i)];
        const std::int64_t v[3] = {vertex(tri.V1), vertex(tri.V2), vertex(tri.V3)};
        for (int k = 0; k < 3; ++k) {
          ++directed[{v[k], v[(k + 1) % 3]}];
          parent[static_cast<std::size_t>(root(v[k]))] = root(v[(k + 1) % 3]);
        }
        // Flat in a face: the three corners share a whole-number coordinate.
        for (int a = 0; a < 3; ++a) {
          const double c[3] = {a == 0 ? tri.V1.X : a == 1 ? tri.V1.Y : tri.V1.Z,
                               a == 0 ? tri.V2.X : a == 1 ? tri.V2.Y : tri.V2.Z,
                               a == 0 ? tri.V3.X : a == 1 ? tri.V3.Y : tri.V3.Z};
          ASSERT_FALSE(c[0] == c[1] && c[1] == c[2] && c[0] == std::floor(c[0])) << "triangle " << i;
        }
      }
      auto on_box_face = [&](const TerrainPoint& p, const TerrainPoint& q) {
        for (const double side : {1.0, static_cast<double>(kNodes)}) {
          if ((p.X == side && q.X == side) || (p.Y == side && q.Y == side) || (p.Z == side && q.Z == side)) return true;
        }
        return false;
      };
      std::int64_t edges = 0;
      for (const auto& [e, n] : directed) {
        ASSERT_EQ(n, 1) << "an edge run twice the same way";
        if (directed.contains({e.second, e.first})) {
          ++edges;  // counted from each direction: halved below
          continue;
        }
        ASSERT_FALSE(closed) << "an edge of one triangle";
        ASSERT_TRUE(on_box_face(at[static_cast<std::size_t>(e.first)], at[static_cast<std::size_t>(e.second)]))
            << "an edge of one triangle inside the box";
        edges += 2;
      }
      if (!closed) continue;
      std::int64_t pieces = 0;
      for (std::size_t v = 0; v < parent.size(); ++v) pieces += root(static_cast<std::int64_t>(v)) == static_cast<std::int64_t>(v);
      const std::int64_t chi = static_cast<std::int64_t>(id.size()) - edges / 2 + count;
      EXPECT_EQ(chi % 2, 0);
      EXPECT_LE(chi, 2 * pieces);
    }
  }
}

TEST(IsoSurfaceTest, TriangleLimitKeeps400000AndSaysSoOnce) {
  platform::ScriptedHost host;
  platform::SetHost(&host);
  // Alternating nodes: four triangles in every cube, 47^3 cubes.
  Field f(48, 0, 1, Zero);
  for (std::int64_t k = 1; k <= 48; ++k) {
    for (std::int64_t j = 1; j <= 48; ++j) {
      for (std::int64_t i = 1; i <= 48; ++i) f.at(i, j, k) = (i + j + k) % 2;
    }
  }
  std::int32_t count = 0;
  const auto t = Extract(f, 0.5, count);
  platform::SetHost(nullptr);
  EXPECT_EQ(count, 400000);
  EXPECT_EQ(t.size(), 400001u);
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0],
            "Sorry, to complicated scene, Number of reguired triangles > 1 200 000");
}

}  // namespace iso_surface_test
}  // namespace mdv::terrain
