// The lines the triangulation command takes, through the command: a hole drawn as an
// exclusion area in every triangulation mode, and a boundary of three vertices stored
// open. Tests of holes had all called the library directly, so a command that dropped
// them passed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "platform/forms.h"
#include "program/commands/install.h"
#include "program/commands/point_tools.h"
#include "program/commands/tests/command_env.h"
#include "program/services/geometry3d.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace tin_lines_test {

using terrain::PointList;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {}
  PointList& pt() { return *doc().ActiveMesh->pt; }
  terrain::TriangleMesh& tin() { return *doc().ActiveMesh->Tr; }
  void Mode(int mode) { doc().Panel().Value("trimode", base::Variant(std::int32_t{mode})); }
  // Plan area of the TIN and its triangles' centroids.
  double Area(std::vector<std::pair<double, double>>* centroids = nullptr) {
    double sum = 0;
    for (std::int32_t i = 1; i <= tin().TriangleCount(); ++i) {
      double c[9];
      tin().GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      sum += std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[6] - c[0]) * (c[4] - c[1])) / 2;
      if (centroids) centroids->emplace_back((c[0] + c[3] + c[6]) / 3, (c[1] + c[4] + c[7]) / 3);
    }
    return sum;
  }
  // The survey points `keep` selects that are the corner of no triangle.
  int LeftOut(const std::function<bool(double x, double y)>& keep) {
    std::set<std::pair<double, double>> used;
    for (std::int32_t i = 1; i <= tin().TriangleCount(); ++i) {
      double c[9];
      tin().GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      for (int k = 0; k < 9; k += 3) used.insert({c[k], c[k + 1]});
    }
    int missing = 0;
    for (std::int32_t i = 1; i <= pt().Count(); ++i) {
      double x = 0, y = 0, z = 0;
      pt().GetPoint(i, x, y, z);
      missing += keep(x, y) && used.count({x, y}) == 0 ? 1 : 0;
    }
    return missing;
  }
};

constexpr std::pair<double, double> kOrigins[] = {{0, 0}, {1500000, 5000000}};

// A hole drawn with the polygon tool as "2 - Exclusion area" inside the hull command's
// ring, the survey triangulated in mode 0, 1 (on no TIN: from scratch) and 2: no
// triangle inside the hole, the rest of the field covered, every survey point off the
// hole a corner.
TEST(TinLines, AHoleDrawnOnThePlanIsCutOutInEveryMode) {
  for (const auto& [ox, oy] : kOrigins) {
    for (const int mode : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(ox) + ", mode " + std::to_string(mode));
      Env env;
      // A 200 x 120 m field, its corners first, 300 points inside.
      std::mt19937 rng(76);
      std::uniform_real_distribution<double> u(0, 1);
      auto add = [&](double x, double y) { env.pt().AddVertex(ox + x, oy + y, 200 + x / 50 + y / 40); };
      for (const auto& [x, y] : {std::pair{0.0, 0.0}, {200.0, 0.0}, {200.0, 120.0}, {0.0, 120.0}}) add(x, y);
      for (int i = 0; i < 300; ++i) add(1 + 198 * u(rng), 1 + 118 * u(rng));
      env.graf->DoAction("ID_CovexHull");
      env.Mode(0);
      env.graf->DoAction("ID_Triangolazione");
      const double x0 = ox + 60, x1 = ox + 100, y0 = oy + 40, y1 = oy + 80;
      env.doc().Panel().Value("poluse", base::Variant(std::int32_t{2}));
      program::ClearPoints3D();
      for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        program::AddPoint3D(x, y, env.tin().InterpolateZ(x, y, 0));
      }
      env.graf->StorePol();
      if (mode == 1) env.doc().ActiveMesh->Tr = std::make_shared<terrain::TriangleMesh>();
      env.Mode(mode);
      env.graf->DoAction("ID_Triangolazione");
      EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
      std::vector<std::pair<double, double>> centroids;
      EXPECT_NEAR(env.Area(&centroids), 24000 - 1600, 1e-6);
      int inside = 0;
      for (const auto& [x, y] : centroids) inside += x > x0 && x < x1 && y > y0 && y < y1 ? 1 : 0;
      EXPECT_EQ(inside, 0);
      EXPECT_EQ(env.LeftOut([&](double x, double y) { return !(x >= x0 && x <= x1 && y >= y0 && y <= y1); }), 0);
    }
  }
}

// A boundary of three survey points, stored open by a link text that does not name its
// first point again: closed when the survey is triangulated, the triangle it draws
// covered and every survey point in it a corner (without its closing side the survey
// was refused).
TEST(TinLines, ABoundaryOfThreeVerticesLeftOpenIsClosed) {
  for (const auto& [ox, oy] : kOrigins) {
    SCOPED_TRACE(ox);
    Env env;
    // The triangle's corners first, then a lattice over its box, some of it outside.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {50.0, 80.0}}) {
      env.pt().AddVertex(ox + x, oy + y, 300 + x / 10);
    }
    for (int i = 0; i <= 20; ++i) {
      for (int j = 1; j < 16; ++j) env.pt().AddVertex(ox + 5 * i + 2.5 * (j % 2), oy + 5 * j, 300 + i / 2.0);
    }
    env.host.QueueFormScript("FVinc", [](platform::Form& form) {
      auto& f = static_cast<FVinc&>(form);
      f.Text1.Text("PERIMETRO\r\n1.2.3");
      f.Command1_Click();
    });
    env.graf->DoAction("ID_CollegaPunti");
    ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
    EXPECT_NEAR(env.Area(), 4000, 1e-6);
    // Inside the triangle or on it (rounding aside): y <= 1.6 x and y <= 1.6 (100 - x).
    EXPECT_EQ(env.LeftOut([&](double x, double y) {
                const double px = x - ox, py = y - oy;
                return py <= 1.6 * px + 1e-9 && py <= 1.6 * (100 - px) + 1e-9;
              }),
              0);
  }
}

}  // namespace tin_lines_test
}  // namespace mdv::commands
