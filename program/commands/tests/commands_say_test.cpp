// Commands that had done nothing, or something else, without a word: the Voronoi diagram
// without a TIN, the catchment export with a section shown or without points, and the
// split at an elevation, whose cuts on a straight survey edge landed off it at
// national-grid coordinates and made triangles of no area.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace commands_say_test {

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {}
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
};

TEST(CommandsSay, TheVoronoiDiagramWithoutATinSaysWhatItNeeds) {
  Env env;
  workspace::Document& d = env.doc();
  for (int i = 0; i < 5; ++i) d.ActiveMesh->pt->AddVertex(i, i * i, 0);
  const int undo = d.UndoPosition();
  env.graf->DoAction("ID_VoronoiDiagram");
  const std::vector<std::string> boxes = env.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
  EXPECT_EQ(boxes[0].rfind("14050-", 0), 0u) << boxes[0];
  EXPECT_TRUE(d.ActiveMesh->Vor.empty());
  EXPECT_EQ(d.UndoPosition(), undo);
}

// With a section shown the survey's points are written all the same (none were), and a
// survey without points is said to have none.
TEST(CommandsSay, TheCatchmentExportTakesTheSurveysPointsAndSaysWhenThereAreNone) {
  for (const bool points : {true, false}) {
    SCOPED_TRACE(points);
    Env env;
    workspace::Document& d = env.doc();
    if (points) d.ActiveMesh->pt->AddVertex(1512000.5, 5034000.25, 412);
    const workspace::MeshPtr survey = d.ActiveMesh;
    auto section = std::make_shared<workspace::Mesh>();
    section->Model = "Section";
    section->Name = "S1";
    d.MeshCollection.push_back(section);
    d.ActiveMesh = section;
    auto basin = std::make_shared<terrain::PointList>();
    basin->Model = terrain::tdPolygon;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {5.0, 8.0}, {0.0, 0.0}}) {
      basin->AddVertex(1512000 + x, 5034000 + y, 400);
    }
    d.DrawingObjects.emplace_back(basin);
    const std::string file = env.dir.File("basin.txt");
    env.host.QueueFileDialog({true, file, 1});
    env.graf->RunSeam("Graf.ElaboraBacino");
    const std::string written = base::ReadFileBytes(file);
    EXPECT_EQ(written.rfind("\"VQ\",\"1\",", 0) == 0, points) << written;
    const std::vector<std::string> boxes = env.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_EQ(boxes[0].find("14053-") != std::string::npos, !points) << boxes[0];
    EXPECT_EQ(boxes[0].find("\n1 14052-") != std::string::npos, points) << boxes[0];
    EXPECT_EQ(boxes[0].find(" \"" + survey->Name + "\"") != std::string::npos, points) << boxes[0];
    EXPECT_NE(boxes[0].find("14057-"), std::string::npos) << boxes[0];  // no watercourse drawn
  }
}

// A survey whose southern edge is a straight row of points, the level crossing it
// between them: the cuts lie on the edge, so neither part has a triangle of no area
// there, at the origin and at a national-grid origin, and both split alike.
TEST(CommandsSay, TheSplitAtAnElevationCutsAStraightEdgeOnIt) {
  std::vector<std::pair<std::int32_t, std::int32_t>> counts;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {1512000.0, 5034000.0}}) {
    SCOPED_TRACE(ox);
    Env env;
    workspace::Document& d = env.doc();
    std::mt19937 rng(81);
    std::uniform_real_distribution<double> u(0, 1);
    auto z = [](double x, double y) { return 100 + 1.37 * std::sin(x / 3.1) + y / 90; };
    for (int i = 0; i <= 40; ++i) d.ActiveMesh->pt->AddVertex(ox + 2.5 * i, oy, z(2.5 * i, 0));
    for (int i = 0; i < 300; ++i) {
      const double x = 100 * u(rng), y = 1 + 59 * u(rng);
      d.ActiveMesh->pt->AddVertex(ox + x, oy + y, z(x, y));
    }
    d.ActiveMesh->pt->AddVertex(ox, oy + 60, z(0, 60));
    d.ActiveMesh->pt->AddVertex(ox + 100, oy + 60, z(100, 60));
    env.graf->DoAction("ID_Triangolazione");
    ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 500);
    d.DrawingExtents = {ox, oy, 90, ox + 100, oy + 60, 110};
    const std::size_t models = d.MeshCollection.size();
    env.host.QueueInputBox("100.2");
    env.graf->DoAction("ID_Spianaedividi");
    ASSERT_EQ(d.MeshCollection.size(), models + 2) << env.host.CallLog();
    std::int32_t flat = 0, triangles = 0;
    for (std::size_t k = models; k < d.MeshCollection.size(); ++k) {
      const terrain::TriangleMesh& part = *d.MeshCollection[k]->Tr;
      triangles += part.TriangleCount();
      for (std::int32_t j = 1; j <= part.TriangleCount(); ++j) {
        double c[9];
        part.GetTriangle(j, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        const double area = std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[6] - c[0]) * (c[4] - c[1])) / 2;
        flat += area < 1e-6 ? 1 : 0;
      }
    }
    EXPECT_EQ(flat, 0);
    counts.emplace_back(triangles, flat);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace commands_say_test
}  // namespace mdv::commands
