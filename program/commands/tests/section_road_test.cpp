// Sections along a road as a surveyor takes them: the survey imported from a text file,
// triangulated, the centreline (straights and curves in sub-metre chords) selected and cut
// with the section command, the profile exported as a .sec file. At national-grid
// coordinates and at the origin the profile is the same, and its chainages are the plan
// run along its points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/scripted_host.h"
#include "program/commands/install.h"
#include "program/commands/section_exports.h"
#include "program/commands/tests/command_env.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace section_road_test {

struct Plan {
  double x, y;
};

constexpr double kPi = 3.14159265358979323846;

// 45 m east, a 90 degree left curve of radius 40 in 80 chords, 30 m north, a 90 degree
// right curve of radius 25 in 50 chords, 82 m east: chords of 0.785 m.
std::vector<Plan> Centreline() {
  std::vector<Plan> p{{0, 0}, {45, 0}};
  for (int k = 1; k <= 80; ++k) {
    const double a = -kPi / 2 + kPi / 2 * k / 80;  // about (45, 40)
    p.push_back({45 + 40 * std::cos(a), 40 + 40 * std::sin(a)});
  }
  p.push_back({85, 70});
  for (int k = 1; k <= 50; ++k) {
    const double a = kPi - kPi / 2 * k / 50;  // about (110, 70)
    p.push_back({110 + 25 * std::cos(a), 70 + 25 * std::sin(a)});
  }
  p.push_back({192, 95});
  return p;
}

struct Profile {
  std::vector<terrain::TerrainPoint> points;  // X, Y relative to the origin
  std::vector<std::pair<double, double>> sec;  // the .sec file's distance and elevation
};

// The survey (a jittered 5 m lattice on binary fractions, so that both origins hold the
// same points exactly) imported, triangulated, and the section along `trace` cut and
// exported, all at (e, n).
Profile SectionAt(double e, double n, const std::vector<Plan>& trace) {
  test::CommandEnv env(InstallCommands);
  std::ostringstream survey;
  survey.precision(17);
  std::uint32_t seed = 12345;
  auto jitter = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>((seed >> 8) % 129) / 64 - 1;  // -1 .. 1 in 1/64 m
  };
  for (int j = 0; j <= 24; ++j) {
    for (int i = 0; i <= 43; ++i) {
      const double x = -10 + 5 * i + jitter(), y = -10 + 5 * j + jitter();
      const double z = 450 + 0.02 * x + 3 * std::sin(y / 30) + 0.5 * std::cos(x / 7);
      survey << e + x << ";" << n + y << ";" << z << "\n";
    }
  }
  const std::string file = env.dir.File("survey.txt");
  std::ofstream(file, std::ios::binary) << survey.str();
  test::MapTextImport(*env.graf, file);
  env.graf->RunSeam("Graf.ImportaFromASCII");
  env.graf->DoAction("ID_Triangolazione");
  workspace::Document& d = env.doc();
  EXPECT_TRUE(d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 2000);

  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::tdPolyline;
  for (const Plan& p : trace) line->AddVertex(e + p.x, n + p.y, 0);
  d.DrawingObjects.emplace_back(line);
  env.graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
  env.graf->DoAction("ID_Sezione");
  Profile out;
  if (!d.ActiveMesh->IsSection()) {
    ADD_FAILURE() << "no section";
    return out;
  }
  const terrain::PointList& prof = *d.ActiveMesh->sec.PTSez;
  for (std::int32_t i = 1; i <= prof.Count(); ++i) {
    terrain::TerrainPoint p;
    prof.GetPoint(i, p.X, p.Y, p.Z, p.T);
    p.X -= e;
    p.Y -= n;
    out.points.push_back(p);
  }

  const std::string target = env.dir.File("road.mdv");
  env.host.QueueFileDialog({true, target, 1});
  env.graf->RunSeam("Graf.EsportaAltrisoftwarequorvex");
  std::ifstream sec(SectionFileName(target, d.ActiveMesh->Name));
  std::string record;
  while (std::getline(sec, record)) {
    if (record.rfind("\"VERTEXSEC\",\"", 0) != 0) continue;
    const std::size_t a = record.find("\",\"") + 3;
    const std::size_t b = record.find("\",\"", a);
    out.sec.emplace_back(std::stod(record.substr(a, b - a)), std::stod(record.substr(b + 3)));
  }
  return out;
}

double Length(const std::vector<Plan>& trace) {
  double s = 0;
  for (std::size_t k = 1; k < trace.size(); ++k) s += std::hypot(trace[k].x - trace[k - 1].x, trace[k].y - trace[k - 1].y);
  return s;
}

// Chainages run from 0 by the plan distance between consecutive points, and the .sec
// file hands the designer the same distances and elevations.
void ExpectPlanRun(const Profile& p) {
  ASSERT_FALSE(p.points.empty());
  EXPECT_NEAR(p.points.front().T, 0, 1e-9);
  for (std::size_t k = 1; k < p.points.size(); ++k) {
    const terrain::TerrainPoint& a = p.points[k - 1];
    const terrain::TerrainPoint& b = p.points[k];
    ASSERT_NEAR(b.T - a.T, std::hypot(b.X - a.X, b.Y - a.Y), 1e-6) << "point " << k + 1 << " at " << b.T;
  }
  ASSERT_EQ(p.sec.size(), p.points.size());
  for (std::size_t k = 0; k < p.sec.size(); ++k) {
    EXPECT_NEAR(p.sec[k].first, p.points[k].T, 1e-6) << k;
    EXPECT_NEAR(p.sec[k].second, p.points[k].Z, 1e-6) << k;
  }
}

TEST(SectionRoad, CurvedCentrelineAtNationalGridIsTheProfileAtTheOrigin) {
  const std::vector<Plan> road = Centreline();
  const Profile grid = SectionAt(1512000, 5034000, road);
  const Profile origin = SectionAt(0, 0, road);
  {
    SCOPED_TRACE("national grid");
    ExpectPlanRun(grid);
  }
  {
    SCOPED_TRACE("origin");
    ExpectPlanRun(origin);
  }
  EXPECT_NEAR(grid.points.back().T, Length(road), 1e-6);
  ASSERT_EQ(grid.points.size(), origin.points.size());
  for (std::size_t k = 0; k < grid.points.size(); ++k) {
    EXPECT_NEAR(grid.points[k].X, origin.points[k].X, 1e-6) << k;
    EXPECT_NEAR(grid.points[k].Y, origin.points[k].Y, 1e-6) << k;
    EXPECT_NEAR(grid.points[k].Z, origin.points[k].Z, 1e-6) << k;
    EXPECT_NEAR(grid.points[k].T, origin.points[k].T, 1e-6) << k;
  }
}

// A closed outline (its first vertex repeated at the end) comes back to where it
// started: the last point is the first, at the outline's length.
TEST(SectionRoad, ClosedOutlineReturnsToItsStart) {
  const std::vector<Plan> ring{{20.3, 10.1}, {30.3, 10.1}, {30.3, 20.1}, {20.3, 20.1}, {20.3, 10.1}};
  const Profile p = SectionAt(1512000, 5034000, ring);
  ExpectPlanRun(p);
  ASSERT_GE(p.points.size(), 5u);
  EXPECT_NEAR(p.points.back().T, 40, 1e-9);
  EXPECT_NEAR(p.points.back().X, p.points.front().X, 1e-9);
  EXPECT_NEAR(p.points.back().Y, p.points.front().Y, 1e-9);
  EXPECT_EQ(p.points.back().Z, p.points.front().Z);
}

}  // namespace section_road_test
}  // namespace mdv::commands
