// "Triangulation" with an outline: which path it takes (the plain one for a hull through
// survey points or one typed off the ground, the clip for one drawn on the ground), what
// a failed clip says, and the ring the anisotropic mode gets. At the origin and at
// national-grid origins.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/variant.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace outline_paths_test {

using terrain::PointList;
using terrain::TriangleMesh;
using test::kOrigins;
using test::Origin;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands, false) {}
};

double Mm(double v) { return std::round(v * 1000) / 1000; }
double Ground(double x, double y) { return 100 + 0.1 * x + 2 * std::sin(x / 7) * std::cos(y / 5); }

// A jittered 2 m field on 60 x 40 m, curved, to the millimetre, with the five places of
// kRing among its points.
constexpr std::array<std::array<double, 2>, 5> kRing = {{{10, 8}, {50, 8}, {52, 30}, {30, 36}, {8, 30}}};

std::shared_ptr<PointList> Survey(Origin o) {
  auto pts = std::make_shared<PointList>();
  std::mt19937_64 rng(93);
  std::uniform_real_distribution<double> jitter(-0.6, 0.6);
  for (double y = 1; y < 40; y += 2) {
    for (double x = 1; x < 60; x += 2) {
      const double px = Mm(x + jitter(rng)), py = Mm(y + jitter(rng));
      pts->AddVertex(px + o.x, py + o.y, Mm(Ground(px, py)));
    }
  }
  for (const auto& [x, y] : kRing) pts->AddVertex(x + o.x, y + o.y, Mm(Ground(x, y)));
  return pts;
}

// The plain TIN of the survey at `o`, with `lines` when given.
std::unique_ptr<TriangleMesh> Plain(Origin o, const std::shared_ptr<PointList>& line = nullptr) {
  std::shared_ptr<PointList> pts = Survey(o);
  base::Collection lines;
  if (line) lines.Add(base::Variant(std::static_pointer_cast<base::Object>(line)));
  terrain::Triangulator t;
  t.Initialise(*pts, &lines);
  return t.GetTriangleMesh();
}

// A hull with the ring's places moved by (dx, dy), z `dz` over the ground there.
std::shared_ptr<PointList> Hull(const TriangleMesh& ground, Origin o, double dx, double dy, double dz) {
  auto hull = std::make_shared<PointList>();
  hull->Model = terrain::csHull;
  for (std::size_t k = 0; k <= kRing.size(); ++k) {
    const double x = kRing[k % kRing.size()][0] + dx + o.x, y = kRing[k % kRing.size()][1] + dy + o.y;
    hull->AddVertex(x, y, ground.InterpolateZ(x, y, NAN) + dz);
  }
  return hull;
}

// "Triangulation" of the survey at `o` with `hull` drawn; the TIN made, null for none.
std::shared_ptr<TriangleMesh> Triangulate(Env& env, Origin o, const std::shared_ptr<PointList>& hull,
                                          int mode = 0) {
  env.doc().ActiveMesh->pt = Survey(o);
  env.doc().DrawingObjects.emplace_back(hull);
  env.doc().Panel().Value("trimode", base::Variant(std::to_string(mode)));
  env.graf->DoAction("ID_Triangolazione");
  return env.doc().ActiveMesh->Tr;
}

// The volume above 90 m, each prism worked from its first corner.
double Volume(const TriangleMesh& m) {
  double v = 0;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    const double area = std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[6] - c[0]) * (c[4] - c[1])) / 2;
    v += area * ((c[2] + c[5] + c[8]) / 3 - 90);
  }
  return v;
}

// A hull through survey points alone takes the plain path: the TIN the triangulator
// makes with it as a line, not the clip of the ground.
TEST(OutlinePaths, AHullThroughSurveyPointsTakesThePlainPath) {
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    const std::shared_ptr<PointList> hull = Hull(*Plain(o), o, 0, 0, 0);
    for (std::int32_t i = 1; i <= hull->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      hull->GetPoint(i, x, y, z);
      hull->ChangePoint(i, std::nullopt, std::nullopt, Mm(Ground(x - o.x, y - o.y)));
    }
    const std::shared_ptr<TriangleMesh> tin = Triangulate(env, o, hull);
    const std::unique_ptr<TriangleMesh> plain = Plain(o, hull);
    ASSERT_TRUE(tin && plain) << env.host.CallLog();
    EXPECT_EQ(tin->TriangleCount(), plain->TriangleCount());
    EXPECT_NEAR(Volume(*tin), Volume(*plain), 1e-9 * Volume(*plain));
  }
}

// A hull drawn off the survey points with its z typed 1 mm to 1 m off the ground is
// not taken as drawn on it: its vertices keep their z. Drawn on it, they read the
// ground's.
TEST(OutlinePaths, AHullTypedOffTheGroundKeepsItsElevations) {
  for (const double dz : {0.0, 0.002, -0.05, 1.0}) {
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::to_string(dz) + " at " + std::to_string(o.x));
      Env env;
      const std::unique_ptr<TriangleMesh> ground = Plain(o);
      const std::shared_ptr<PointList> hull = Hull(*ground, o, 0.7, 0.4, dz);
      const std::shared_ptr<TriangleMesh> tin = Triangulate(env, o, hull);
      ASSERT_TRUE(tin && tin->TriangleCount() > 0) << env.host.CallLog();
      std::map<std::pair<double, double>, double> at;
      for (std::int32_t i = 1; i <= tin->PointCount(); ++i) {
        double x = 0, y = 0, z = 0;
        tin->GetPoint(i, x, y, z);
        at[{x, y}] = z;
      }
      for (std::int32_t i = 1; i < hull->Count(); ++i) {
        double x = 0, y = 0, z = 0;
        hull->GetPoint(i, x, y, z);
        const auto it = at.find({x, y});
        ASSERT_NE(it, at.end()) << "hull vertex " << i;
        EXPECT_NEAR(it->second, z, 1e-9) << "hull vertex " << i;
      }
    }
  }
}

// A hull on the ground whose ring has fewer than three places cannot be clipped to:
// the clip's code is said, and no TIN is made.
TEST(OutlinePaths, AFailedClipIsSaid) {
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    const std::unique_ptr<TriangleMesh> ground = Plain(o);
    auto hull = std::make_shared<PointList>();
    hull->Model = terrain::csHull;
    for (const auto& [x, y] : {std::pair{20.3, 15.3}, {20.3005, 15.3}, {30.7, 25.1}, {20.3, 15.3}}) {
      hull->AddVertex(x + o.x, y + o.y, ground->InterpolateZ(x + o.x, y + o.y, NAN));
    }
    const std::shared_ptr<TriangleMesh> before = env.doc().ActiveMesh->Tr;
    Triangulate(env, o, hull);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_EQ(boxes[0].args.at(1), std::to_string(platform::kMbCritical));
    EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
  }
}

// The anisotropic mode meshes within the ring that follows the ground (the drawn hull
// with its crossings of the ground's edges): along the TIN's border the surface is the
// ground's (within a millimetre: crossings closer than that are one vertex), not a
// straight run between the hull's vertices over curved ground.
TEST(OutlinePaths, TheAnisotropicModeKeepsToTheGroundAlongTheHull) {
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    const std::unique_ptr<TriangleMesh> ground = Plain(o);
    const std::shared_ptr<TriangleMesh> tin = Triangulate(env, o, Hull(*ground, o, 0.7, 0.4, 0), 2);
    ASSERT_TRUE(tin && tin->TriangleCount() > 0) << env.host.CallLog();
    std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, int> edges;
    for (std::int32_t t = 1; t <= tin->TriangleCount(); ++t) {
      std::array<std::array<double, 3>, 3> c;
      tin->GetTriangle(t, c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
      for (std::size_t k = 0; k < 3; ++k) {
        auto a = c[k], b = c[(k + 1) % 3];
        if (b < a) std::swap(a, b);
        ++edges[{a, b}];
      }
    }
    int border = 0;
    for (const auto& [e, n] : edges) {
      if (n != 1) continue;
      ++border;
      const double x = e.first[0] + (e.second[0] - e.first[0]) / 2, y = e.first[1] + (e.second[1] - e.first[1]) / 2;
      EXPECT_NEAR(e.first[2] + (e.second[2] - e.first[2]) / 2, ground->InterpolateZ(x, y, NAN), 1e-3)
          << x - o.x << " " << y - o.y;
    }
    EXPECT_GT(border, 5);
  }
}

}  // namespace outline_paths_test
}  // namespace mdv::commands
