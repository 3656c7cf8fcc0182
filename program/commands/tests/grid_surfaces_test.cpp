// The regular grids a user makes of a survey, the linear grid and kriging, run through
// their commands at the origin and at national-grid origins: every node kept once, the
// grid the same after the shift, and the later commands taking the grid as any TIN.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "mdv_test_paths.h"
#include "program/commands/install.h"
#include "program/commands/surfaces.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/volume_dialog.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace grid_surfaces_test {

struct Origin {
  double x, y;
};
constexpr Origin kOrigins[] = {{0, 0}, {500'000, 4'500'000}, {1'512'000, 5'034'000}};

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {
    // No variogram yet, as at start: the command sets the defaults itself.
    terrain::SetKrigingParameter(terrain::KG_TotalVariograms, base::Variant(std::int32_t{0}));
    graf->Redraw();
    LastVolumeTable = {};
  }
  workspace::Mesh& model() { return *doc().ActiveMesh; }
  void Krige() {
    host.QueueFormScript("KPar", [](platform::Form& f) { static_cast<terrain::KPar&>(f).Command1_Click(); });
    graf->DoAction("ID_Kriging");
  }
};

// The TIN as the user meets it, relative to the origin: its points and its triangles'
// corners in order.
struct Grid {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 6>> triangles;  // x1 y1 x2 y2 x3 y3
  double area = 0;
  int clockwise = 0;
};

Grid Read(const terrain::TriangleMesh& tin, Origin o) {
  Grid g;
  for (std::int32_t i = 1; i <= tin.PointCount(); ++i) {
    double x, y, z;
    tin.GetPoint(i, x, y, z);
    g.points.push_back({x - o.x, y - o.y, z});
  }
  for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
    double c[9];
    tin.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    const std::array<double, 6> r = {c[0] - o.x, c[1] - o.y, c[3] - o.x, c[4] - o.y, c[6] - o.x, c[7] - o.y};
    // Worked out from the first corner, so the sign holds at survey coordinates.
    const double a = ((c[3] - c[0]) * (c[7] - c[1]) - (c[4] - c[1]) * (c[6] - c[0])) / 2;
    g.area += a;
    g.clockwise += a > 0 ? 0 : 1;
    g.triangles.push_back(r);
  }
  return g;
}

// Pairs of points closer than `d` in plan.
int ClosePairs(const Grid& g, double d) {
  std::vector<std::array<double, 3>> p = g.points;
  std::sort(p.begin(), p.end());
  int pairs = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    for (std::size_t j = i + 1; j < p.size() && p[j][0] - p[i][0] < d; ++j)
      pairs += std::hypot(p[j][0] - p[i][0], p[j][1] - p[i][1]) < d ? 1 : 0;
  return pairs;
}

void ExpectSameAfterShift(const Grid& a, const Grid& b, double tol) {
  ASSERT_EQ(a.points.size(), b.points.size());
  ASSERT_EQ(a.triangles.size(), b.triangles.size());
  for (std::size_t i = 0; i < a.points.size(); ++i)
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(a.points[i][k], b.points[i][k], tol) << "point " << i;
  for (std::size_t t = 0; t < a.triangles.size(); ++t)
    for (int k = 0; k < 6; ++k) ASSERT_NEAR(a.triangles[t][k], b.triangles[t][k], tol) << "triangle " << t;
}

double Plane(double x, double y) { return 100 + 0.05 * x - 0.02 * y; }

// A plain lattice of w x h at 4 m, triangulated, then "Linear interpolation" answered
// Yes: the box grown by a twentieth and squared, 25 steps of floor(side) / 25, so 26
// nodes a side, the far column and row included, one quad a cell.
TEST(GridSurfaces, LinearGridKeepsEveryNodeAtEveryOrigin) {
  const struct {
    double w, h, side;
  } lattices[] = {{200, 160, 220}, {300, 120, 330}};
  for (const auto& l : lattices) {
    std::vector<Grid> grids;
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::to_string(l.w) + " x " + std::to_string(l.h) + " at " + std::to_string(o.x));
      Env env;
      terrain::PointList pts;
      for (double y = 0; y <= l.h; y += 4)
        for (double x = 0; x <= l.w; x += 4) pts.AddVertex(o.x + x, o.y + y, Plane(x, y));
      terrain::Triangulator tri;
      tri.Initialise(pts, nullptr);
      env.model().Tr = std::shared_ptr<terrain::TriangleMesh>(tri.GetTriangleMesh());
      env.doc().DrawingExtents.zMin = 90;
      env.host.QueueMessageBox(platform::kMbResYes);
      env.graf->DoAction("ID_Interpolazionelineare");
      const Grid g = Read(*env.model().Tr, o);
      EXPECT_EQ(g.points.size(), 26u * 26u);
      EXPECT_EQ(g.triangles.size(), 1250u);
      EXPECT_EQ(g.clockwise, 0);
      EXPECT_NEAR(g.area, l.side * l.side, 1e-6 * l.side * l.side);
      // Every node on the squared box, on the lattice's plane or at the base elevation.
      const double left = -l.w / 20, bottom = -l.h / 20;
      for (const auto& p : g.points) {
        ASSERT_GE(p[0], left - 1e-6);
        ASSERT_LE(p[0], left + l.side + 1e-6);
        ASSERT_GE(p[1], bottom - 1e-6);
        ASSERT_LE(p[1], bottom + l.side + 1e-6);
        const bool on = p[0] >= 0 && p[0] <= l.w && p[1] >= 0 && p[1] <= l.h;
        ASSERT_NEAR(p[2], on ? Plane(p[0], p[1]) : 90.0, 1e-6) << p[0] << " " << p[1];
      }
      grids.push_back(g);
    }
    for (std::size_t k = 1; k < grids.size(); ++k) ExpectSameAfterShift(grids[0], grids[k], 1e-6);
  }
}

// 40 points on a square (its corners and 36 inside), kriged with the defaults: one node
// per grid place, the grid cut and filled at an elevation, then kriged again as the TIN
// it now is, which covers the whole grid.
TEST(GridSurfaces, KrigingGivesOneNodePerPlaceAndKrigesAgainWhole) {
  for (const double side : {100.0, 73.3}) {
    std::vector<Grid> grids;
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::to_string(side) + " at " + std::to_string(o.x));
      Env env;
      auto pts = std::make_shared<terrain::PointList>();
      for (int i = 0; i < 40; ++i) {
        double x = side * (i % 2), y = side * (i / 2 % 2);
        if (i >= 4) {
          x = side * std::fmod(i * 0.6180339887, 1.0);
          y = side * std::fmod(i * 0.7548776662, 1.0);
        }
        pts->AddVertex(o.x + x, o.y + y, 100 + 8 * std::sin(x / 17) + 0.1 * y);
      }
      env.model().pt = pts;
      env.model().Tr = std::make_shared<terrain::TriangleMesh>();
      env.Krige();
      const Grid g = Read(*env.model().Tr, o);
      ASSERT_EQ(g.triangles.size(), 2u * 24u * 24u);
      EXPECT_EQ(g.points.size(), 25u * 25u);
      EXPECT_EQ(ClosePairs(g, 1e-3), 0);
      EXPECT_EQ(g.clockwise, 0);
      EXPECT_NEAR(g.area, side * side, 1e-6 * side * side);
      grids.push_back(g);

      // Cut and fill at 102 takes the grid as it takes any TIN.
      env.host.ClearCalls();
      env.host.QueueInputBox("102");
      env.host.QueueMessageBox(platform::kMbResNo);
      env.graf->DoAction("ID_Spiana1");
      EXPECT_EQ(LastVolumeTable.Rows.size(), 5u);
      EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);  // the question, no refusal

      // Kriging the kriged TIN's vertices: every node estimated, the whole grid again.
      env.host.ClearCalls();
      env.Krige();
      const Grid again = Read(*env.model().Tr, o);
      EXPECT_EQ(again.triangles.size(), 2u * 24u * 24u);
      EXPECT_EQ(again.points.size(), 25u * 25u);
      EXPECT_NEAR(again.area, side * side, 1e-6 * side * side);
      EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
    }
    for (std::size_t k = 1; k < grids.size(); ++k) ExpectSameAfterShift(grids[0], grids[k], 1e-6);
  }
}

// Kriging a surveyed TIN reads its vertices in plan order: a terraced 2 m lattice and a
// straight-sided site (heights and positions to the millimetre), listed from another
// point at each origin, triangulated and kriged with the dialog's defaults but 5 slots
// (ties at the last slot), give the same node heights at the origin and at
// national-grid origins.
TEST(GridSurfaces, KrigingATinGivesTheSameNodesAtEveryOrigin) {
  std::vector<std::vector<std::array<double, 3>>> surveys(2);
  for (int j = 0; j <= 16; ++j) {
    for (int i = 0; i <= 24; ++i) {
      const double z = 200 + 0.5 * std::floor(i / 6.0) + std::round(37 * std::sin(i * 0.7 + j * 0.3)) / 1000;
      surveys[0].push_back({2.0 * i, 2.0 * j, z});
    }
  }
  const std::array<std::array<double, 2>, 4> corners = {{{0, 0}, {52.125, 4.5}, {47.25, 41.75}, {-2.5, 36.375}}};
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const auto& a = corners[c];
    const auto& b = corners[(c + 1) % corners.size()];
    for (int k = 0; k < 20; ++k) {
      const double x = std::round((a[0] + (b[0] - a[0]) * k / 20) * 1000) / 1000;
      const double y = std::round((a[1] + (b[1] - a[1]) * k / 20) * 1000) / 1000;
      surveys[1].push_back({x, y, std::round((120 + 0.08 * x + 0.03 * y) * 1000) / 1000});
    }
  }
  for (int k = 0; k < 60; ++k) {
    const double x = std::round((3 + 44 * std::fmod(k * 0.618034, 1.0)) * 1000) / 1000;
    const double y = std::round((5 + 30 * std::fmod(k * 0.754878, 1.0)) * 1000) / 1000;
    surveys[1].push_back({x, y, std::round((121 + 0.08 * x + 0.03 * y + std::sin(x / 3)) * 1000) / 1000});
  }
  const Origin origins[] = {{0, 0}, {431'200, 4'587'300}, {1'725'000, 5'610'000}, {7'500'000, 3'200'000}};
  for (std::size_t s = 0; s < surveys.size(); ++s) {
    std::vector<Grid> grids;
    for (const Origin o : origins) {
      SCOPED_TRACE("survey " + std::to_string(s) + " at " + std::to_string(o.x));
      Env env;
      // The same points listed from another one at each origin, as a surface may hand
      // them in another order there.
      auto pts = std::make_shared<terrain::PointList>();
      const std::size_t n = surveys[s].size(), from = grids.size() * 37 % n;
      for (std::size_t k = 0; k < n; ++k) {
        const auto& p = surveys[s][(from + k) % n];
        pts->AddVertex(o.x + p[0], o.y + p[1], p[2]);
      }
      env.model().pt = pts;
      env.graf->DoAction("ID_Triangolazione");
      ASSERT_TRUE(env.model().Tr);
      ASSERT_GT(env.model().Tr->TriangleCount(), 100);
      env.host.ClearCalls();
      env.host.QueueFormScript("KPar", [](platform::Form& f) {
        auto& k = static_cast<terrain::KPar&>(f);
        k.Text7(5).Text("5");
        k.Command1_Click();
      });
      env.graf->DoAction("ID_Kriging");
      EXPECT_EQ(env.host.calls("MessageBox").size(), 0u) << env.host.CallLog();
      grids.push_back(Read(*env.model().Tr, o));
    }
    for (std::size_t k = 1; k < grids.size(); ++k) ExpectSameAfterShift(grids[0], grids[k], 1e-6);
  }
}

// "0- Block Kriging" with the dialog's defaults works around the data's mean: ten rain
// gauges of about 53 mm kriged at the origin and at a national-grid origin give about
// what "1- Point Kriging" gives, not a grid pulled towards 2.3 mm; a mean typed in the
// box is the one it works around.
TEST(GridSurfaces, TheFirstKrigingTypeWithTheDefaultsIsNearOrdinaryKriging) {
  const double gauges[10][3] = {{0, 0, 51.2},        {8200, 1500, 55.8},  {15300, 400, 49.6},
                                {3100, 9800, 57.1},  {11700, 7600, 52.4}, {19400, 10200, 54.9},
                                {600, 18900, 50.3},  {9900, 16400, 56.6}, {17800, 19700, 53.7},
                                {13200, 12900, 51.9}};
  for (const Origin o : {Origin{0, 0}, Origin{1'634'800, 5'203'600}}) {
    SCOPED_TRACE(o.x);
    auto krige = [&](int type, const char* mean) {
      Env env;
      auto pts = std::make_shared<terrain::PointList>();
      for (const auto& g : gauges) pts->AddVertex(o.x + g[0], o.y + g[1], g[2]);
      env.model().pt = pts;
      env.model().Tr = std::make_shared<terrain::TriangleMesh>();
      env.host.QueueFormScript("KPar", [type, mean](platform::Form& f) {
        auto& k = static_cast<terrain::KPar&>(f);
        k.Combo1.ListIndex(type);
        if (mean) k.Text7(6).Text(mean);
        k.Command1_Click();
      });
      env.graf->DoAction("ID_Kriging");
      const Grid g = Read(*env.model().Tr, o);
      double sum = 0;
      for (const auto& p : g.points) sum += p[2];
      return g.points.empty() ? 0.0 : sum / static_cast<double>(g.points.size());
    };
    const double ordinary = krige(1, nullptr);
    EXPECT_GT(ordinary, 52);
    EXPECT_NEAR(krige(0, nullptr), ordinary, 0.01 * ordinary);
    EXPECT_LT(krige(0, "2.302"), 0.9 * ordinary);
  }
}

// Kriging three points, fewer than the 4 samples a node needs by default, estimates no
// node and says so in the program's language, through the word tables (a literal had
// shown the Italian text in the English program).
TEST(GridSurfaces, AFlatKrigedGridIsSaidInTheProgramsLanguage) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  std::vector<std::string> said;
  for (const char* language : {"EN", "IT"}) {
    Env env;
    ASSERT_TRUE(program::LoadLanguageFile(language, 3, "Mendrova"));
    auto pts = std::make_shared<terrain::PointList>();
    for (int i = 0; i < 3; ++i) pts->AddVertex(1'512'000 + 7.0 * i, 5'034'000 + 9.0 * (i % 2), 120.5 + i);
    env.model().pt = pts;
    env.model().Tr = std::make_shared<terrain::TriangleMesh>();
    env.Krige();
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    said.push_back(boxes[0].args[0]);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
  EXPECT_EQ(said[0], "No differences in height: the kriged grid is flat, or none of its nodes has an estimate");
  EXPECT_EQ(said[1], "Non ci sono dislivelli");
}

}  // namespace grid_surfaces_test
}  // namespace mdv::commands
