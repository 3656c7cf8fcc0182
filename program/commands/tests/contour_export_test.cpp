// Contours through survey points on their level, through "Triangulation", "Contour
// lines" and the DXF export, at the origin and at a national-grid origin: a crest on
// the level (a spur point beyond a ring point, both at it, lower ground on both
// sides) leaves the loop round the hill one closed line.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/variant.h"
#include "drawing/exchange/dxf_pooled.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace contour_export_test {

using test::kOrigins;
using test::Origin;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands, false) {}
};

double Mm(double v) { return std::round(v * 1000) / 1000; }

// A hill: its top at 9 m, a ring of 8 points at 6 m but the four on the axes at 5 m,
// each of those with a spur point 2 m beyond it at 5 m between two points at 3 m, and
// an outer ring at 2 m.
std::vector<std::array<double, 3>> Hill() {
  std::vector<std::array<double, 3>> pts{{0, 0, 9}};
  for (int k = 0; k < 8; ++k) {
    const double a = k * std::numbers::pi / 4, c = std::cos(a), s = std::sin(a);
    const bool axis = k % 2 == 0;
    pts.push_back({Mm(4 * c), Mm(4 * s), axis ? 5.0 : 6.0});
    if (axis) {
      pts.push_back({Mm(6 * c), Mm(6 * s), 5});
      pts.push_back({Mm(6.5 * c - 1.5 * s), Mm(6.5 * s + 1.5 * c), 3});
      pts.push_back({Mm(6.5 * c + 1.5 * s), Mm(6.5 * s - 1.5 * c), 3});
    }
    const double b = (k + 0.5) * std::numbers::pi / 4;
    pts.push_back({Mm(11 * std::cos(b)), Mm(11 * std::sin(b)), 2});
  }
  return pts;
}

// The polylines of a DXF export of the plan lying wholly at `level` (the contour
// lines there: every triangle of this TIN has a corner off it), shifted back.
std::vector<std::vector<drawing::DxfVertex>> ExportedAt(Env& env, double level, Origin o) {
  const std::string file = env.dir.File("contours.dxf");
  env.host.QueueFileDialog({true, file, 1});
  env.graf->DoAction("ID_EsportaDXF");
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  std::vector<std::vector<drawing::DxfVertex>> out;
  for (int i = 1; i <= dxf.DXFCount; ++i) {
    const drawing::DxfEntityRecord& rec = dxf.Record(i);
    if (rec.Kind != drawing::kDxfPolyline) continue;
    std::vector<drawing::DxfVertex> line;
    bool on = true;
    for (drawing::DxfVertex v : dxf.Vertices(i)) {
      v.x -= o.x, v.y -= o.y;
      on = on && v.z == level;
      line.push_back(v);
    }
    if (line.empty() || !on) continue;
    if ((rec.Flag & 1) != 0) line.push_back(line.front());
    out.push_back(line);
  }
  return out;
}

TEST(ContourExport, AContourThroughPointsOnItsLevelGoesOutAsOneClosedLoop) {
  for (const Origin o : {kOrigins[0], kOrigins[1]}) {
    for (const char* step : {"1", "5"}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << " at " << o.x);
      Env env;
      auto list = std::make_shared<terrain::PointList>();
      for (const auto& p : Hill()) list->AddVertex(p[0] + o.x, p[1] + o.y, p[2]);
      env.doc().ActiveMesh->pt = list;
      env.graf->DoAction("ID_Triangolazione");
      ASSERT_TRUE(env.doc().ActiveMesh->Tr && env.doc().ActiveMesh->Tr->TriangleCount() > 0) << env.host.CallLog();
      env.doc().Panel().Value("lvlstepz", base::Variant(step));
      env.doc().Panel().Value("lvlstart", base::Variant(true));
      env.doc().Panel().Value("lvlstartz", base::Variant("0"));
      env.graf->DoAction("ID_CurvediLivello");
      const auto lines = ExportedAt(env, 5, o);
      ASSERT_EQ(lines.size(), 1u) << env.host.CallLog();
      const auto& line = lines[0];
      ASSERT_GE(line.size(), 4u);
      EXPECT_NEAR(line.front().x, line.back().x, 1e-6);
      EXPECT_NEAR(line.front().y, line.back().y, 1e-6);
      // Round the hill between its rings, the spurs left out.
      for (const drawing::DxfVertex& v : line) {
        EXPECT_GT(std::hypot(v.x, v.y), 3.5);
        EXPECT_LT(std::hypot(v.x, v.y), 5.9);
      }
    }
  }
}

}  // namespace contour_export_test
}  // namespace mdv::commands
