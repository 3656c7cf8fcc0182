// Boundaries and the survey points along them, through the commands: the convex hull
// command's ring, an open ring from a project saved by the older command, and one a
// link text made, each triangulated with every survey point in the TIN.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/forms.h"
#include "program/commands/install.h"
#include "program/commands/point_tools.h"
#include "program/commands/tests/command_env.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace hull_boundary_test {

using terrain::PointList;
using workspace::PointListPtr;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {}
  PointList& pt() { return *doc().ActiveMesh->pt; }
  std::vector<PointListPtr> Lists() {
    std::vector<PointListPtr> out;
    for (const auto& o : doc().DrawingObjects)
      if (const auto* l = std::get_if<PointListPtr>(&o)) out.push_back(*l);
    return out;
  }
  // The survey points that are the corner of no triangle of the active TIN.
  int LeftOut() {
    const terrain::TriangleMesh& tr = *doc().ActiveMesh->Tr;
    std::set<std::pair<double, double>> used;
    for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) {
      double c[9];
      tr.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      for (int k = 0; k < 9; k += 3) used.insert({c[k], c[k + 1]});
    }
    int missing = 0;
    for (std::int32_t i = 1; i <= pt().Count(); ++i) {
      double x = 0, y = 0, z = 0;
      pt().GetPoint(i, x, y, z);
      missing += used.count({x, y}) == 0 ? 1 : 0;
    }
    return missing;
  }
  // Plan area of the active TIN.
  double Area() {
    const terrain::TriangleMesh& tr = *doc().ActiveMesh->Tr;
    double sum = 0;
    for (std::int32_t i = 1; i <= tr.TriangleCount(); ++i) {
      double c[9];
      tr.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      sum += std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[6] - c[0]) * (c[4] - c[1])) / 2;
    }
    return sum;
  }
};

// A field whose convex hull runs through many of its points: a 200 x 120 m rectangle
// turned by 30 degrees at (ox, oy), its corners first (points 1 to 4), 15 points on each
// side, 300 inside. Its plan area: 24,000 m2.
void AddSurvey(PointList& pt, double ox, double oy) {
  const double a = std::numbers::pi / 6;
  auto at = [&](double x, double y) {
    return std::pair{ox + x * std::cos(a) - y * std::sin(a), oy + x * std::sin(a) + y * std::cos(a)};
  };
  auto add = [&](double x, double y) {
    const auto [px, py] = at(x, y);
    pt.AddVertex(px, py, 100 + 0.02 * x + 0.05 * y, 0);
  };
  const double corner[4][2] = {{0, 0}, {200, 0}, {200, 120}, {0, 120}};
  for (const auto& c : corner) add(c[0], c[1]);
  for (int k = 0; k < 4; ++k) {
    const double* p = corner[k];
    const double* q = corner[(k + 1) % 4];
    for (int i = 1; i <= 15; ++i) add(p[0] + (q[0] - p[0]) * i / 16.0, p[1] + (q[1] - p[1]) * i / 16.0);
  }
  std::mt19937 rng(72);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 300; ++i) add(2 + 196 * u(rng), 2 + 116 * u(rng));
}

constexpr std::pair<double, double> kOrigins[] = {{0, 0}, {1500000, 5000000}};

// The hull the command makes is a closed ring, and the TIN it bounds keeps every
// survey point and covers the field.
TEST(HullBoundary, TheCommandsHullKeepsEverySurveyPoint) {
  for (const auto& [ox, oy] : kOrigins) {
    SCOPED_TRACE(ox);
    Env env;
    AddSurvey(env.pt(), ox, oy);
    env.graf->DoAction("ID_CovexHull");
    ASSERT_EQ(env.Lists().size(), 1u);
    const PointList& hull = *env.Lists()[0];
    EXPECT_EQ(hull.Model, terrain::csHull);
    ASSERT_GE(hull.Count(), 5);
    double x1 = 0, y1 = 0, z1 = 0, xn = 0, yn = 0, zn = 0;
    hull.GetPoint(1, x1, y1, z1);
    hull.GetPoint(hull.Count(), xn, yn, zn);
    EXPECT_TRUE(x1 == xn && y1 == yn) << "the ring is closed";
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_TRUE(env.host.calls("MessageBox").empty());
    EXPECT_EQ(env.LeftOut(), 0);
    EXPECT_NEAR(env.Area(), 24000, 1e-6);
  }
}

// Rings stored open (by the older hull command, or a link text that does not name its
// first point again) are closed when the survey is triangulated; the stored ring stays
// as it was.
TEST(HullBoundary, OpenRingsFromAProjectOrALinkTextKeepEverySurveyPoint) {
  for (const auto& [ox, oy] : kOrigins) {
    SCOPED_TRACE(ox);
    // A project the older command left: its hull without the closing vertex.
    Env old;
    AddSurvey(old.pt(), ox, oy);
    std::shared_ptr<PointList> ring = old.pt().GetConvexHull();
    ASSERT_TRUE(ring);
    old.doc().DrawingObjects.emplace_back(ring);
    const std::string file = old.dir.File("old hull.mdv");
    old.doc().SavePrj(file, false);

    Env env;
    ASSERT_EQ(env.doc().OpenPrj(file, false), workspace::OpenResult::kOpened);
    ASSERT_EQ(env.Lists().size(), 1u);
    EXPECT_EQ(env.Lists()[0]->Model, terrain::csHull);
    EXPECT_EQ(env.Lists()[0]->Count(), ring->Count()) << "opened as saved";
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_EQ(env.LeftOut(), 0);
    EXPECT_NEAR(env.Area(), 24000, 1e-6);
    EXPECT_EQ(env.Lists()[0]->Count(), ring->Count()) << "the stored ring is left as it is";

    // A link text naming the four corners once each.
    env.host.QueueFormScript("FVinc", [](platform::Form& form) {
      auto& f = static_cast<FVinc&>(form);
      f.Text1.Text("PERIMETRO\r\n1.2.3.4");
      f.Command1_Click();
    });
    env.graf->DoAction("ID_CollegaPunti");
    ASSERT_EQ(env.Lists().size(), 1u);
    EXPECT_EQ(env.Lists()[0]->Count(), 4);
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_EQ(env.LeftOut(), 0);
    EXPECT_NEAR(env.Area(), 24000, 1e-6);
  }
}

}  // namespace hull_boundary_test
}  // namespace mdv::commands
