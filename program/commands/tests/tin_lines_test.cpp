// The lines the triangulation command takes, through the command: a hole drawn as an
// exclusion area in every triangulation mode, and a boundary of three vertices stored
// open. Tests of holes had all called the library directly, so a command that dropped
// them passed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "program/commands/volumes.h"
#include "program/services/number_text.h"
#include "platform/host.h"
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


// Cut and fill of a convex plan polygon of one plane (corners x, y, z relative to a
// local origin) against the level e: (above, below), each the integral of the height
// difference, the polygon cut at the level first.
std::pair<double, double> PieceVolumes(const std::vector<std::array<double, 3>>& poly, double e) {
  auto part = [&](double sign) {
    std::vector<std::array<double, 3>> kept;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      const double ha = sign * (a[2] - e), hb = sign * (b[2] - e);
      if (ha >= 0) kept.push_back(a);
      if ((ha > 0 && hb < 0) || (ha < 0 && hb > 0)) {
        const double t = ha / (ha - hb);
        kept.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
      }
    }
    double v = 0;
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
      const auto &a = kept[0], &b = kept[i], &c = kept[i + 1];
      const double area = std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
      v += area * sign * ((a[2] - e) + (b[2] - e) + (c[2] - e)) / 3;
    }
    return v;
  };
  return {part(1), part(-1)};
}

// The volumes above and below e of `tin` clipped to the box, every triangle clipped by
// the box's four sides (relative to the origin (ox, oy)).
std::pair<double, double> ClippedVolumes(const terrain::TriangleMesh& tin, double ox, double oy, double x0, double y0,
                                         double x1, double y1, double e) {
  double above = 0, below = 0;
  for (std::int32_t i = 1; i <= tin.TriangleCount(); ++i) {
    double c[9];
    tin.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    std::vector<std::array<double, 3>> poly;
    for (int k = 0; k < 9; k += 3) poly.push_back({c[k] - ox, c[k + 1] - oy, c[k + 2]});
    // Keeps the side where f >= 0, f linear in x and y.
    auto clip = [&](auto f) {
      std::vector<std::array<double, 3>> out;
      for (std::size_t j = 0; j < poly.size(); ++j) {
        const auto& a = poly[j];
        const auto& b = poly[(j + 1) % poly.size()];
        const double fa = f(a), fb = f(b);
        if (fa >= 0) out.push_back(a);
        if ((fa > 0 && fb < 0) || (fa < 0 && fb > 0)) {
          const double t = fa / (fa - fb);
          out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
        }
      }
      poly = out;
    };
    clip([&](const auto& p) { return p[0] - x0; });
    clip([&](const auto& p) { return x1 - p[0]; });
    clip([&](const auto& p) { return p[1] - y0; });
    clip([&](const auto& p) { return y1 - p[1]; });
    if (poly.size() < 3) continue;
    const auto [a, b] = PieceVolumes(poly, e);
    above += a, below += b;
  }
  return {above, below};
}

// A rectangle drawn as "1 - Constrained outline" with its 4 corners, and the same one
// with 67 vertices along its sides, each picked on the survey's TIN: triangulated and
// cut and filled at an elevation, both give the volumes of the survey's TIN clipped to
// the rectangle, at the origin and at a national-grid origin. With 4 corners each side
// had been one straight edge across the hills (volumes a percent off). A rectangle whose
// corners carry elevations of their own keeps them.
TEST(TinLines, AnOutlineOnTheGroundFollowsItWhateverItsVertexCount) {
  constexpr double x0 = 37.3, x1 = 163.9, y0 = 21.7, y1 = 118.2, level = 100;
  std::vector<std::string> said;
  for (const auto& [ox, oy] : kOrigins) {
    for (const int vertices : {4, 67}) {
      SCOPED_TRACE(std::to_string(ox) + ", " + std::to_string(vertices) + " vertices");
      Env env;
      std::mt19937 rng(81);
      std::uniform_real_distribution<double> u(0, 1);
      auto add = [&](double x, double y) {
        env.pt().AddVertex(ox + x, oy + y, 100 + 6 * std::sin(x / 17) + 4 * std::cos(y / 13) + 0.01 * x);
      };
      for (const auto& [x, y] : {std::pair{0.0, 0.0}, {200.0, 0.0}, {200.0, 140.0}, {0.0, 140.0}}) add(x, y);
      for (int i = 0; i < 400; ++i) add(200 * u(rng), 140 * u(rng));
      env.Mode(0);
      env.graf->DoAction("ID_Triangolazione");
      const std::unique_ptr<terrain::TriangleMesh> survey = env.tin().Clone();
      const auto [above, below] = ClippedVolumes(*survey, ox, oy, x0, y0, x1, y1, level);
      // The outline, picked on the TIN: corners, or 63 more vertices along the sides in
      // uneven steps.
      std::vector<std::pair<double, double>> ring;
      const std::pair<double, double> corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      for (int k = 0; k < 4; ++k) {
        const auto [ax, ay] = corners[k];
        const auto [bx, by] = corners[(k + 1) % 4];
        ring.emplace_back(ax, ay);
        const int between = vertices == 4 ? 0 : k < 3 ? 16 : 15;
        for (int j = 1; j <= between; ++j) {
          const double t = (j + 0.3 * std::sin(j * 1.7)) / (between + 1);
          ring.emplace_back(ax + t * (bx - ax), ay + t * (by - ay));
        }
      }
      ASSERT_EQ(static_cast<int>(ring.size()), vertices);
      env.doc().Panel().Value("poluse", base::Variant(std::int32_t{1}));
      program::ClearPoints3D();
      for (const auto& [x, y] : ring) program::AddPoint3D(ox + x, oy + y, env.tin().InterpolateZ(ox + x, oy + y, 0));
      env.graf->StorePol();
      env.graf->DoAction("ID_Triangolazione");
      EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
      EXPECT_NEAR(env.Area(), (x1 - x0) * (y1 - y0), 1e-6);
      EXPECT_NEAR(env.tin().Volume(level), above - below, 1e-6 * (above + below));
      env.host.QueueInputBox(std::to_string(level));
      env.host.QueueMessageBox(platform::kMbResNo);
      env.graf->DoAction("ID_Spiana1");
      ASSERT_EQ(LastVolumeTable.Rows.size(), 6u);
      EXPECT_EQ(LastVolumeTable.Rows[3][1], program::FormatNum(above));
      EXPECT_EQ(LastVolumeTable.Rows[4][1], program::FormatNum(below));
      said.push_back(LastVolumeTable.Rows[3][1] + " " + LastVolumeTable.Rows[4][1]);
    }
  }
  for (const std::string& s : said) EXPECT_EQ(s, said.front());
  // Corners with elevations of their own: the TIN's corners there hold them.
  Env env;
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 7; ++j) env.pt().AddVertex(20.0 * i, 20.0 * j, 100 + 6 * std::sin(i + j));
  }
  env.graf->DoAction("ID_Triangolazione");
  env.doc().Panel().Value("poluse", base::Variant(std::int32_t{1}));
  program::ClearPoints3D();
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) program::AddPoint3D(x, y, 90);
  env.graf->StorePol();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(env.tin().InterpolateZ(x1, y1, 0), 90);
  EXPECT_NEAR(env.Area(), (x1 - x0) * (y1 - y0), 1e-6);
}

}  // namespace tin_lines_test
}  // namespace mdv::commands
