// Triangulation mode "2 - Anisotropic" through the dispatcher: a survey at national-grid
// coordinates meshes as at the origin, and a failure keeps the TIN the model had.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "mdv_test_paths.h"
#include "base/collection.h"
#include "base/variant.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tin_commands.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace anisotropic_tin_test {

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) { doc().Panel().Value("trimode", base::Variant(std::int32_t{2})); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
};

// A sloping site of 300 points, multiples of 1/64 from (0, 0) over 200 x 200 m (at any
// offset below 2^23 the same numbers relative to the site's corner), and a breakline.
std::vector<std::array<double, 3>> Site() {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> u(0, 200 * 64);
  std::vector<std::array<double, 3>> site = {{0, 61, 0}, {117, 0, 0}};
  for (int i = 0; i < 300; ++i) site.push_back({u(rng) / 64.0, u(rng) / 64.0, 0});
  for (auto& p : site) p[2] = 100 + p[0] / 32 + p[1] / 64;
  return site;
}

// The national grid of the basin the engineer sized: x about 1.5e6, y about 5e6, and an
// offset of 1e5, which already failed. Each survey point is a vertex of the TIN with its
// own elevation, and the TIN is the one made at the origin, moved.
TEST(AnisotropicTin, ASurveyAtNationalGridCoordinatesKeepsEveryPointAsAtTheOrigin) {
  const std::vector<std::array<double, 3>> site = Site();
  auto triangulate = [&](double ox, double oy) {
    Env env;
    auto pts = std::make_shared<terrain::PointList>();
    for (const auto& p : site) pts->AddVertex(ox + p[0], oy + p[1], p[2]);
    env.doc().ActiveMesh->pt = pts;
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::csPath;
    line->AddVertex(ox + 30, oy + 20, 101.5);
    line->AddVertex(ox + 150, oy + 180, 107.5);
    env.doc().DrawingObjects.emplace_back(line);
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_TRUE(env.Boxes().empty()) << env.host.CallLog();
    return env.doc().ActiveMesh->Tr;
  };
  const std::shared_ptr<terrain::TriangleMesh> at_origin = triangulate(0, 0);
  ASSERT_TRUE(at_origin);
  ASSERT_GT(at_origin->TriangleCount(), 500);
  for (const auto& [ox, oy] : {std::pair{1e5, 1e5}, std::pair{1.5e6, 5e6}}) {
    SCOPED_TRACE(std::to_string(ox) + ", " + std::to_string(oy));
    const std::shared_ptr<terrain::TriangleMesh> tin = triangulate(ox, oy);
    ASSERT_TRUE(tin);
    terrain::PointList corners;
    for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
      double x = 0, y = 0, z = 0;
      tin->GetPoint(p, x, y, z);
      corners.AddVertex(x, y, z);
    }
    std::int32_t kept = 0;
    for (const auto& q : site) {
      const std::int32_t k = corners.FindPoint(ox + q[0], oy + q[1], 0);
      double x = 0, y = 0, z = 0;
      if (k > 0) corners.GetPoint(k, x, y, z);
      kept += k > 0 && z == q[2] ? 1 : 0;
    }
    EXPECT_EQ(kept, static_cast<std::int32_t>(site.size()));
    ASSERT_EQ(tin->PointCount(), at_origin->PointCount());
    ASSERT_EQ(tin->TriangleCount(), at_origin->TriangleCount());
    for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
      double x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
      at_origin->GetPoint(p, x0, y0, z0);
      tin->GetPoint(p, x, y, z);
      EXPECT_NEAR(x - ox, x0, 1e-9) << p;
      EXPECT_NEAR(y - oy, y0, 1e-9) << p;
      // Survey points keep their own elevation (above); new vertices read the ground's
      // plane, whose rounding depends on the coordinates.
      EXPECT_NEAR(z, z0, 1e-8) << p;
    }
  }
}

// The vertices the mesher adds (on the lines and inside) had no elevation: 0, pits to
// sea level in a site at 300 m. Every vertex lies on the ground mode 0 makes: the plane
// of the TIN of the survey points and its breakline (random positions: no tie between
// diagonals), at national-grid coordinates; the user's line is left as drawn.
TEST(AnisotropicTin, EveryVertexLiesOnTheSurveyGround) {
  const double ox = 1.5e6, oy = 5e6;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 300);
  auto pts = std::make_shared<terrain::PointList>();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {300.0, 0.0}, {300.0, 300.0}, {0.0, 300.0}}) {
    pts->AddVertex(ox + x, oy + y, 300 + x / 20 - y / 30 + std::sin(x / 40) * 4);
  }
  for (int i = 0; i < 400; ++i) {
    const double x = u(rng), y = u(rng);
    pts->AddVertex(ox + x, oy + y, 300 + x / 20 - y / 30 + std::sin(x / 40) * 4 + std::cos(y / 25) * 3);
  }
  terrain::PointList copy;
  for (std::int32_t i = 1; i <= pts->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    pts->GetPoint(i, x, y, z);
    copy.AddVertex(x, y, z);
  }
  // A breakline between two survey points: the ground runs straight along it.
  double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
  pts->GetPoint(1, ax, ay, az);
  pts->GetPoint(3, bx, by, bz);
  auto line = std::make_shared<terrain::PointList>();
  line->Model = terrain::csPath;
  line->AddVertex(ax, ay, az);
  line->AddVertex(bx, by, bz);
  base::Collection lines;
  lines.Add(base::Variant(std::static_pointer_cast<base::Object>(line->Clone())));
  terrain::Triangulator t;
  t.Initialise(copy, &lines);
  const std::unique_ptr<terrain::TriangleMesh> survey = t.GetTriangleMesh();
  ASSERT_TRUE(survey);

  Env env;
  workspace::Document& d = env.doc();
  d.Panel().Value("trianimaxv", base::Variant(std::int32_t{800}));
  d.ActiveMesh->pt = pts;
  d.DrawingObjects.emplace_back(line);
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(env.Boxes().empty()) << env.host.CallLog();
  const std::shared_ptr<terrain::TriangleMesh> tin = d.ActiveMesh->Tr;
  ASSERT_TRUE(tin);
  ASSERT_GT(tin->PointCount(), pts->Count() + 100);
  std::int32_t off = 0;
  for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
    double x = 0, y = 0, z = 0;
    tin->GetPoint(p, x, y, z);
    const double ground = survey->InterpolateZ(x, y, std::nan(""));
    EXPECT_NEAR(z, ground, 1e-6) << p << " at " << x - ox << ", " << y - oy;
    off += std::abs(z - ground) <= 1e-6 ? 0 : 1;
  }
  EXPECT_EQ(off, 0);
  double x0, y0, z0, x1, y1, z1;
  tin->GetExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_GT(z0, 280);
  ASSERT_EQ(line->Count(), 2);
  double x = 0, y = 0, z = 0;
  line->GetPoint(2, x, y, z);
  EXPECT_EQ(x, bx);
  EXPECT_EQ(z, bz);
}

// A mesher that fails (here coordinates whose squares overflow) left the TIN it made,
// or none, under a bare "Overflow": the model keeps the TIN it had, the box says in
// words what happened, and the step that changed nothing leaves no undo step.
TEST(AnisotropicTin, AFailureKeepsTheTinTheModelHadAndSaysSo) {
  Env env;
  workspace::Document& d = env.doc();
  auto pts = std::make_shared<terrain::PointList>();
  for (const auto& p : Site()) pts->AddVertex(p[0] * 1e160, p[1] * 1e160, p[2]);
  d.ActiveMesh->pt = pts;
  terrain::PointList small;
  for (const auto& p : Site()) small.AddVertex(p[0], p[1], p[2]);
  terrain::Triangulator t;
  t.Initialise(small, nullptr);
  const std::shared_ptr<terrain::TriangleMesh> before(t.GetTriangleMesh());
  ASSERT_TRUE(before);
  const std::int32_t triangles = before->TriangleCount();
  d.ActiveMesh->Tr = before;
  d.ProjectChanged = false;
  const int undo = d.UndoPosition();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(d.ActiveMesh->Tr, before);
  EXPECT_EQ(before->TriangleCount(), triangles);
  const std::vector<std::string> boxes = env.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
  EXPECT_EQ(boxes[0].rfind("13100-\r\n", 0), 0u) << boxes[0];
  EXPECT_EQ(d.UndoPosition(), undo);
  EXPECT_FALSE(d.ProjectChanged);

  // The words, in both tables.
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const std::vector<std::int32_t> numbers = {13100, 13101, 13102, 13450, 13451, 13452,
                                             13453, 13454, 13455, 13456, 13457};
  std::array<std::vector<std::string>, 2> texts;
  for (int l = 0; l < 2; ++l) {
    ASSERT_TRUE(program::LoadLanguageFile(l == 0 ? "EN" : "IT", 3, "Mendrova"));
    for (const std::int32_t n : numbers) texts[l].push_back(program::GetLangString(n, ""));
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
  EXPECT_NE(texts[0][0].find("anisotropic triangulation failed"), std::string::npos) << texts[0][0];
  EXPECT_NE(texts[1][0].find("triangolazione anisotropa non"), std::string::npos) << texts[1][0];
  for (std::size_t n = 0; n < numbers.size(); ++n) {
    EXPECT_FALSE(texts[0][n].empty()) << numbers[n];
    EXPECT_NE(texts[0][n], texts[1][n]) << numbers[n];
  }
}

// A stockpile site of a month-end survey at national-grid coordinates: ground about 452
// m over 300 x 200 m, a pile in the middle, `n` random points and the four corners.
std::shared_ptr<terrain::PointList> StockpilePoints(double ox, double oy, int n) {
  std::mt19937 rng(76);
  std::uniform_real_distribution<double> u(0, 1);
  auto ground = [](double x, double y) {
    return 452 + x / 100 - y / 80 + 14 * std::exp(-((x - 150) * (x - 150) + (y - 100) * (y - 100)) / 2500);
  };
  auto pts = std::make_shared<terrain::PointList>();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {300.0, 0.0}, {300.0, 200.0}, {0.0, 200.0}}) {
    pts->AddVertex(ox + x, oy + y, ground(x, y));
  }
  for (int i = 0; i < n; ++i) {
    const double x = 300 * u(rng), y = 200 * u(rng);
    pts->AddVertex(ox + x, oy + y, ground(x, y));
  }
  return pts;
}

// The stockpile survey as the planner starts: its points, the hull command's ring and
// the survey's TIN in mode 0.
void Stockpile(Env& env, double ox, double oy) {
  workspace::Document& d = env.doc();
  d.ActiveMesh->pt = StockpilePoints(ox, oy, 600);
  env.graf->DoAction("ID_CovexHull");
  d.Panel().Value("trimode", base::Variant(std::int32_t{0}));
  env.graf->DoAction("ID_Triangolazione");
}

// A ring drawn with the polygon tool, its vertices picked on the TIN, stored with the
// polygon use `use` ("1 - Constrained outline", "2 - Exclusion area").
void DrawPolygon(Env& env, const std::vector<std::pair<double, double>>& at, int use) {
  workspace::Document& d = env.doc();
  d.Panel().Value("poluse", base::Variant(std::int32_t{use}));
  program::ClearPoints3D();
  for (const auto& [x, y] : at) program::AddPoint3D(x, y, d.ActiveMesh->Tr->InterpolateZ(x, y, 0));
  env.graf->StorePol();
}

std::shared_ptr<terrain::PointList> Last(workspace::Document& d) {
  return std::get<workspace::PointListPtr>(d.DrawingObjects.back());
}

// The month-end: the hull from the hull command, then a pad drawn as
// "1 - Constrained outline", mode 2. The mesher took both rings, kept the band between
// them, whose vertices had no ground under them (Z = 0 in a site at 452 m), and the
// command kept that TIN after a box in Italian. The pad bounds the TIN as in mode 0,
// and every vertex lies on the ground of mode 0's TIN of the same points and lines.
TEST(AnisotropicTin, APadInsideTheHullBoundsTheTinAndEveryVertexLiesOnTheGround) {
  const double ox = 1.5e6, oy = 5e6;
  Env env;
  workspace::Document& d = env.doc();
  Stockpile(env, ox, oy);
  const std::vector<std::pair<double, double>> pad = {
      {ox + 60, oy + 40}, {ox + 250, oy + 30}, {ox + 265, oy + 170}, {ox + 150, oy + 185}, {ox + 45, oy + 150}};
  DrawPolygon(env, pad, 1);
  ASSERT_EQ(Last(d)->Model, terrain::csHull);
  // Mode 0's TIN of the same points and lines: the ground.
  env.graf->DoAction("ID_Triangolazione");
  const std::shared_ptr<terrain::TriangleMesh> ground = d.ActiveMesh->Tr;
  ASSERT_TRUE(env.Boxes().empty()) << env.host.CallLog();
  d.Panel().Value("trimode", base::Variant(std::int32_t{2}));
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(env.Boxes().empty()) << env.host.CallLog();
  const std::shared_ptr<terrain::TriangleMesh> tin = d.ActiveMesh->Tr;
  ASSERT_NE(tin, ground);
  ASSERT_GT(tin->PointCount(), ground->PointCount() + 100);
  // Every vertex on the ground, none of them beyond the pad.
  std::int32_t off = 0;
  for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
    double x = 0, y = 0, z = 0;
    tin->GetPoint(p, x, y, z);
    off += std::abs(z - ground->InterpolateZ(x, y, std::nan(""))) <= 1e-6 ? 0 : 1;
  }
  EXPECT_EQ(off, 0);
  auto area = [](const terrain::TriangleMesh& m) {
    double sum = 0;
    for (std::int32_t i = 1; i <= m.TriangleCount(); ++i) {
      double c[9];
      m.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      sum += std::abs((c[3] - c[0]) * (c[7] - c[1]) - (c[6] - c[0]) * (c[4] - c[1])) / 2;
    }
    return sum;
  };
  EXPECT_NEAR(area(*tin), area(*ground), 1e-6 * area(*ground));
  // Every survey point the ground holds is a corner.
  terrain::PointList corners;
  for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
    double x = 0, y = 0, z = 0;
    tin->GetPoint(p, x, y, z);
    corners.AddVertex(x, y, z);
  }
  std::int32_t held = 0, missing = 0;
  for (std::int32_t i = 1; i <= d.ActiveMesh->pt->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    d.ActiveMesh->pt->GetPoint(i, x, y, z);
    if (ground->TriangleAt(x, y) == 0) continue;
    ++held;
    missing += corners.FindPoint(x, y, 0.001) == 0 ? 1 : 0;
  }
  EXPECT_GT(held, 200);
  EXPECT_EQ(missing, 0);
}

// What keeps the mesher's TIN out, said once in the program's words (the mesher's own
// boxes were English, mid-run, and the TIN was kept after them): a budget too small to
// make the hull's sides edges, and a closed breakline outside the pad, whose inside the
// mesher would keep where the ground has nothing: named by its place among the drawing
// objects, with what to do (it had been "vertices off the ground" alone).
TEST(AnisotropicTin, WhatKeepsTheMeshersTinOutIsSaidAndTheModelKeepsItsTin) {
  const double ox = 1.5e6, oy = 5e6;
  const struct {
    const char* what;
    int extra;        // "Most vertices added"
    bool ring;        // a closed breakline outside the pad
    int said;         // the text that says why
  } cases[] = {{"budget", 0, false, 13451}, {"ring outside the pad", 500, true, 14060}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    workspace::Document& d = env.doc();
    Stockpile(env, ox, oy);
    if (c.ring) {
      DrawPolygon(env, {{ox + 60, oy + 40}, {ox + 250, oy + 30}, {ox + 265, oy + 170}, {ox + 45, oy + 150}}, 1);
      // A toe line round a corner of the site, closed, drawn as a breakline.
      auto ring = std::make_shared<terrain::PointList>();
      ring->Model = terrain::csPath;
      for (const auto& [x, y] : {std::pair{5.0, 5.0}, {40.0, 6.0}, {38.0, 30.0}, {6.0, 28.0}, {5.0, 5.0}}) {
        ring->AddVertex(ox + x, oy + y, d.ActiveMesh->Tr->InterpolateZ(ox + x, oy + y, 0));
      }
      d.DrawingObjects.emplace_back(ring);
    }
    const std::string place = std::to_string(d.DrawingObjects.size()) + " 14061-";
    d.Panel().Value("trianimaxv", base::Variant(std::int32_t{c.extra}));
    d.Panel().Value("trimode", base::Variant(std::int32_t{2}));
    const std::shared_ptr<terrain::TriangleMesh> before = d.ActiveMesh->Tr;
    const std::int32_t triangles = before->TriangleCount();
    const int undo = d.UndoPosition();
    env.host.ClearCalls();
    env.graf->DoAction("ID_Triangolazione");
    EXPECT_EQ(d.ActiveMesh->Tr, before);
    EXPECT_EQ(before->TriangleCount(), triangles);
    EXPECT_EQ(d.UndoPosition(), undo);
    const std::vector<std::string> boxes = env.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    EXPECT_EQ(boxes[0].rfind("13100-\r\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(std::to_string(c.said) + "-"), std::string::npos) << boxes[0];
    if (c.ring) {
      EXPECT_NE(boxes[0].find("14060- " + place), std::string::npos) << boxes[0];
    }
  }
}

// Two breaklines 4 mm apart, more than the budget can make edges of: the mesher's
// surface is checked whatever the mesher said of itself, and its lines that are not
// edges of it keep it out on their own (a shortfall left unworded had let such a
// surface replace the survey's).
TEST(AnisotropicTin, ASurfaceWhoseLinesAreNotAllEdgesIsRefusedWhateverTheMesherSaid) {
  const double ox = 1.5e6, oy = 5e6;
  Env env;
  workspace::Document& d = env.doc();
  Stockpile(env, ox, oy);
  for (const double dy : {0.0, 0.004}) {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::csPath;
    for (const double x : {80.0, 220.0}) {
      const double y = 90 + dy + x / 100;
      line->AddVertex(ox + x, oy + y, d.ActiveMesh->Tr->InterpolateZ(ox + x, oy + y, 0));
    }
    d.DrawingObjects.emplace_back(line);
  }
  d.Panel().Value("trimode", base::Variant(std::int32_t{2}));
  const std::shared_ptr<terrain::TriangleMesh> before = d.ActiveMesh->Tr;
  const int undo = d.UndoPosition();
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(d.ActiveMesh->Tr, before);
  EXPECT_EQ(d.UndoPosition(), undo);
  const std::vector<std::string> boxes = env.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
  EXPECT_EQ(boxes[0].rfind("13100-\r\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("\r\n14062- 2, 13102- "), std::string::npos) << boxes[0];
}

// The soundness check on its own: a survey point of the ground that no triangle of the
// new surface holds counts (the check skipped such points, and one in its point table
// but in no triangle), as does a vertex off the ground or beyond it, and a line given
// to the mesher that is no chain of the surface's edges.
TEST(AnisotropicTin, TheSoundnessCheckCountsPointsLeftOutAndVerticesOffTheGround) {
  Env env;  // texts by number
  const double ox = 1.5e6, oy = 5e6;
  auto grid = [&](bool corner, double lift, double beyond) {
    auto pts = std::make_shared<terrain::PointList>();
    for (int i = 0; i <= 4; ++i) {
      for (int j = 0; j <= 4; ++j) {
        if (i == 0 && j == 0 && !corner) continue;
        pts->AddVertex(ox + 10 * i + (i == 2 && j == 2 ? beyond : 0), oy + 10 * j,
                      400 + i + j * j + (i == 2 && j == 2 ? lift : 0));
      }
    }
    return pts;
  };
  const std::shared_ptr<terrain::PointList> input = grid(true, 0, 0);
  terrain::Triangulator t;
  t.Initialise(*grid(true, 0, 0), nullptr);
  const std::unique_ptr<terrain::TriangleMesh> ground = t.GetTriangleMesh();
  ASSERT_TRUE(ground);
  // "<text>- <count>, 13102- <x>, <y>." as the check words a finding.
  auto found = [&](int text, double x, double y) {
    return std::to_string(text) + "- 1, 13102- " + program::FormatNum(base::Variant(ox + x)) + ", " +
           program::FormatNum(base::Variant(oy + y)) + ".";
  };
  const struct {
    const char* what;
    bool corner;
    double lift, beyond;
    std::string said;
  } cases[] = {{"sound", true, 0, 0, ""},
               {"a corner point left out", false, 0, 0, found(13101, 0, 0)},
               {"a vertex off the ground", true, 0.5, 0, found(13450, 20, 20)},
               {"a corner point in the table but in no triangle", true, 0, 0, found(13101, 0, 0)},
               {"a vertex moved beyond the ground", true, 0, 25,
                found(13450, 45, 20) + "\r\n" + found(13101, 20, 20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    terrain::Triangulator m;
    m.Initialise(*grid(c.corner, c.lift, c.beyond), nullptr);
    const std::unique_ptr<terrain::TriangleMesh> tin = m.GetTriangleMesh();
    ASSERT_TRUE(tin);
    if (c.said == found(13101, 0, 0) && c.corner) {
      // The triangles on the corner go; the corner stays in the point table.
      std::vector<bool> drop(static_cast<std::size_t>(tin->TriangleCount()) + 1, false);
      for (std::int32_t j = 1; j <= tin->TriangleCount(); ++j) {
        double t[9];
        tin->GetTriangle(j, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
        for (int k = 0; k < 9; k += 3) {
          if (t[k] == ox && t[k + 1] == oy) drop[static_cast<std::size_t>(j)] = true;
        }
      }
      tin->RemoveTriangles(drop);
      ASSERT_GT(tin->PointCount(), 0);
    }
    EXPECT_EQ(AnisotropicFault(*tin, *input, *ground), c.said);
  }
  // A breakline across the cells' diagonals that the surface does not carry, and one
  // along a row of its edges, through their vertices.
  auto line = [&](std::vector<std::pair<double, double>> at) {
    auto l = std::make_shared<terrain::PointList>();
    l->Model = terrain::csPath;
    for (const auto& [x, y] : at) l->AddVertex(ox + x, oy + y, 0);
    return base::Variant(std::static_pointer_cast<base::Object>(l));
  };
  base::Collection lines;
  lines.Add(line({{0, 10}, {40, 10}}));
  EXPECT_EQ(AnisotropicFault(*ground, *input, *ground, &lines), "");
  lines.Add(line({{10, 0}, {20, 30}}));
  EXPECT_EQ(AnisotropicFault(*ground, *input, *ground, &lines), found(14062, 10, 0));
}

// Two surveys as users make them, to the millimetre: a roundabout (an island ringed by
// points of a circle, a carriageway ring, straight kerbs with points at equal steps
// along them, a lattice off the ring, a breakline along the island's edge) and terraces
// (a 2 m lattice stepping down 0.5 m every 12 m, breaklines on the terrace edges).
// Meshed in the anisotropic mode, with grading and without, at the origin and at
// national-grid origins, each is one mesh: the same points and triangles in the same
// order, moved, and the same heights within a micrometre.
struct Survey {
  const char* name;
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<std::array<double, 3>>> lines;
  // A hull through survey points, and an outline drawn with the polygon tool on the
  // survey's TIN, at the TIN's elevation or at 0.
  std::vector<std::array<double, 2>> hull, drawn;
  bool drawn_at_zero = false;
};

std::vector<Survey> SurveysToTheMillimetre() {
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  std::vector<Survey> out(3);
  Survey& round = out[0];
  round.name = "roundabout";
  auto ground = [&](double x, double y) { return mm(212 + 0.02 * x - 0.015 * y + 0.3 * std::sin(x / 9)); };
  std::vector<std::array<double, 3>> island;
  for (const double r : {12.0, 20.0}) {
    for (int k = 0; k < 48; ++k) {
      const double a = 2 * 3.14159265358979 * k / 48;
      const double x = mm(40 + r * std::cos(a)), y = mm(35 + r * std::sin(a));
      round.points.push_back({x, y, ground(x, y) + (r < 15 ? 0.25 : 0)});
      if (r < 15) island.push_back(round.points.back());
    }
  }
  for (int k = 0; k < 32; ++k) {
    for (const auto& [x, y] : {std::pair{2.5 * k, 0.0}, std::pair{80.0, 2.5 * k * 70 / 80},
                               std::pair{80 - 2.5 * k, 70.0}, std::pair{0.0, 70 - 2.5 * k * 70 / 80}}) {
      round.points.push_back({mm(x), mm(y), ground(mm(x), mm(y))});
    }
  }
  for (int j = 1; j < 14; ++j) {
    for (int i = 1; i < 16; ++i) {
      const double x = 5.0 * i, y = 5.0 * j;
      if (std::hypot(x - 40, y - 35) < 24) continue;
      round.points.push_back({x, y, ground(x, y)});
    }
  }
  island.push_back(island.front());
  round.lines.push_back(island);
  Survey& terraces = out[1];
  terraces.name = "terraces";
  auto terrace = [&](int i, int j) { return mm(230 - 0.5 * std::floor(i / 6.0) + 0.004 * j + 0.001 * (i % 6)); };
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 30; ++i) terraces.points.push_back({2.0 * i, 2.0 * j, terrace(i, j)});
  }
  for (int i = 6; i < 30; i += 6) {
    std::vector<std::array<double, 3>> edge;
    for (int j = 0; j <= 20; ++j) edge.push_back({2.0 * i, 2.0 * j, terrace(i, j)});
    terraces.lines.push_back(edge);
  }
  // A 5 x 4 m pitch grid turned by the 3-4-5 angle: its outer sides are straight
  // slanted rows of shots, of which the hull names some (which ones went by the last
  // bits of the coordinates), and every origin but the first refused it.
  Survey& turned = out[2];
  turned.name = "turned grid";
  for (int j = 0; j <= 10; ++j) {
    for (int i = 0; i <= 12; ++i) {
      const double x = mm(5 * i * 0.8 - 4 * j * 0.6), y = mm(5 * i * 0.6 + 4 * j * 0.8);
      turned.points.push_back({x, y, mm(150 + 0.03 * x + 0.02 * y)});
    }
  }
  return out;
}

// One survey meshed through the command at each of `origins` (the survey moved by it):
// one mesh, the same points and triangles in the same order as at the first origin,
// moved, and the same heights within a micrometre.
using Origins = std::vector<std::pair<double, double>>;
void ExpectOneMesh(const Origins& origins,
                   const std::function<std::shared_ptr<terrain::TriangleMesh>(double ox, double oy)>& triangulate) {
  const auto [fx, fy] = origins.front();
  const std::shared_ptr<terrain::TriangleMesh> first = triangulate(fx, fy);
  ASSERT_TRUE(first && first->TriangleCount() > 0);
  for (std::size_t k = 1; k < origins.size(); ++k) {
    const auto [ox, oy] = origins[k];
    SCOPED_TRACE("at " + std::to_string(ox) + ", " + std::to_string(oy));
    const std::shared_ptr<terrain::TriangleMesh> tin = triangulate(ox, oy);
    ASSERT_TRUE(tin);
    ASSERT_EQ(tin->PointCount(), first->PointCount());
    ASSERT_EQ(tin->TriangleCount(), first->TriangleCount());
    int moved = 0, other_height = 0, other_triangles = 0;
    for (std::int32_t p = 1; p <= tin->PointCount(); ++p) {
      double x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
      first->GetPoint(p, x0, y0, z0);
      tin->GetPoint(p, x, y, z);
      moved += std::abs((x - ox) - (x0 - fx)) > 1e-6 || std::abs((y - oy) - (y0 - fy)) > 1e-6 ? 1 : 0;
      other_height += std::abs(z - z0) > 1e-6 ? 1 : 0;
    }
    for (std::int32_t t = 1; t <= tin->TriangleCount(); ++t) {
      std::int32_t a0 = 0, b0 = 0, c0 = 0, a = 0, b = 0, c = 0;
      first->GetTriangleIndexes(t, a0, b0, c0);
      tin->GetTriangleIndexes(t, a, b, c);
      other_triangles += a != a0 || b != b0 || c != c0 ? 1 : 0;
    }
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(other_height, 0);
    EXPECT_EQ(other_triangles, 0);
  }
}

// The survey at (ox, oy) triangulated in the anisotropic mode with `budget` vertices
// added at most: its points, its lines, its hull and its drawn outline.
std::shared_ptr<terrain::TriangleMesh> MeshSurvey(const Survey& survey, bool grading, std::int32_t budget, double ox,
                                                  double oy) {
  Env env;
  workspace::Document& d = env.doc();
  d.Panel().Value("trianimaxv", base::Variant(budget));
  d.Panel().Value("trianisca", base::Variant(static_cast<std::int16_t>(grading ? -1 : 0)));
  auto pts = std::make_shared<terrain::PointList>();
  for (const auto& p : survey.points) pts->AddVertex(ox + p[0], oy + p[1], p[2]);
  d.ActiveMesh->pt = pts;
  for (const auto& l : survey.lines) {
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::csPath;
    for (const auto& p : l) line->AddVertex(ox + p[0], oy + p[1], p[2]);
    d.DrawingObjects.emplace_back(line);
  }
  if (!survey.hull.empty()) {
    auto hull = std::make_shared<terrain::PointList>();
    hull->Model = terrain::csHull;
    for (const auto& [x, y] : survey.hull) {
      double px = 0, py = 0, pz = 0;
      pts->GetPoint(pts->FindPoint(ox + x, oy + y, 0.001), px, py, pz);
      hull->AddVertex(px, py, pz);
    }
    d.DrawingObjects.emplace_back(hull);
  }
  if (!survey.drawn.empty()) {
    d.Panel().Value("trimode", base::Variant(std::int32_t{0}));
    env.graf->DoAction("ID_Triangolazione");
    d.Panel().Value("poluse", base::Variant(std::int32_t{1}));
    program::ClearPoints3D();
    for (const auto& [x, y] : survey.drawn) {
      program::AddPoint3D(ox + x, oy + y, survey.drawn_at_zero ? 0 : d.ActiveMesh->Tr->InterpolateZ(ox + x, oy + y, 0));
    }
    env.graf->StorePol();
    d.Panel().Value("trimode", base::Variant(std::int32_t{2}));
  }
  env.host.ClearCalls();
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_TRUE(env.Boxes().empty()) << env.host.CallLog();
  return d.ActiveMesh->Tr;
}

TEST(AnisotropicTin, SurveysOnCirclesLatticesAndStraightSidesMeshTheSameAtEveryOrigin) {
  const Origins origins = {{0, 0}, {431'200, 4'587'300}, {1'725'000, 5'610'000}, {2'690'250, 1'251'750},
                           {7'500'000, 3'200'000}};
  for (const Survey& survey : SurveysToTheMillimetre()) {
    for (const bool grading : {true, false}) {
      SCOPED_TRACE(std::string(survey.name) + (grading ? ", grading" : ""));
      ExpectOneMesh(origins, [&](double ox, double oy) {
        std::shared_ptr<terrain::TriangleMesh> tin = MeshSurvey(survey, grading, 700, ox, oy);
        // Without grading the budget is spent; with it a lattice already meets the bound.
        EXPECT_GE(tin->PointCount(), static_cast<std::int32_t>(survey.points.size()) + (grading ? 0 : 300));
        return tin;
      });
    }
  }
}

std::vector<std::array<double, 3>> RoadSite() {
  std::vector<std::array<double, 3>> site;
  std::ifstream in(std::string(MDV_TEST_DATA) + "/road_with_pad.csv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::array<double, 3> p{};
    std::size_t at = line.find(';');
    for (double& v : p) {
      const std::size_t next = line.find(';', at + 1);
      v = std::stod(line.substr(at + 1, next - at - 1));
      at = next;
    }
    site.push_back(p);
  }
  return site;
}

// A road site (a hexagonal boundary shot every 0.5 m, kerbs, a turned pad shot every
// 0.25 m, a jittered grid; millimetre coordinates), meshed in the anisotropic mode at
// the origin and at national-grid origins: meshed, and one mesh (its outer sides are
// straight slanted rows of shots, refused at every origin before).
TEST(AnisotropicTin, ARoadSiteWithStraightSlantedSidesMeshesAsOneMeshAtEveryOrigin) {
  Survey road{"road", RoadSite(), {}, {}, {}};
  ASSERT_EQ(road.points.size(), 3999u);
  ExpectOneMesh({{0, 0}, {1'725'000, 5'610'000}, {7'500'000, 3'200'000}}, [&](double ox, double oy) {
    std::shared_ptr<terrain::TriangleMesh> tin = MeshSurvey(road, false, 500, ox, oy);
    EXPECT_EQ(tin->TriangleCount(), 7738);  // the mesh it had before it was refused
    return tin;
  });
}

// Surveys of the mode at the origin and four national-grid origins, each one mesh: the
// turned pitch grid, the same with its four corners as the hull (refused at every
// origin: a flat triangle of three points of a side) and in outlines drawn on the plan
// (on the ground their crossings of the ground's edges had differed with the origin in
// their last bits, and the mesh with them: 950-953 triangles), the road site, and level
// tank rims written to 8 and 9 decimals (not whole micrometres, they had meshed by the
// last bits of their coordinates).
TEST(AnisotropicTin, ASurveyMeshesAsOneMeshAtFiveOrigins) {
  const Origins origins = {{0, 0}, {485'220, 4'310'500}, {1'634'800, 5'203'600}, {2'500'000, 1'200'000},
                           {7'500'000, 5'000'000}};
  std::vector<Survey> surveys;
  const Survey turned = SurveysToTheMillimetre()[2];
  surveys.push_back(turned);
  surveys.push_back(turned);
  surveys.back().name = "turned grid in its four corners";
  for (const std::size_t k : {0, 12, 142, 130}) surveys.back().hull.push_back({turned.points[k][0], turned.points[k][1]});
  // A pad outline drawn across the grid on the ground (its sides follow the ground, with
  // their crossings of its edges) and at elevation 0 (a sheer drop at its sides), and
  // one on the ground across random shots.
  const std::vector<std::array<double, 2>> pad = {{-10.783, -12.5}, {13.1, -9.667}, {10.5, 11.25}, {-12.75, 8.1}};
  for (const bool at_zero : {false, true}) {
    surveys.push_back(turned);
    surveys.back().name = at_zero ? "turned grid in an outline drawn at 0" : "turned grid in an outline on the ground";
    for (const auto& [x, y] : pad) surveys.back().drawn.push_back({x + 12, y + 34});
    surveys.back().drawn_at_zero = at_zero;
  }
  {
    Survey& shots = surveys.emplace_back();
    shots.name = "random shots in an outline on the ground";
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-10, 45);
    auto mm = [](double v) { return std::round(v * 1000) / 1000; };
    for (int i = 0; i < 400; ++i) {
      const double x = mm(u(rng)), y = mm(u(rng) + 5);
      shots.points.push_back({x, y, mm(150 + 0.03 * x + 0.02 * y + 0.5 * std::sin(x / 7))});
    }
    for (const auto& [x, y] : pad) shots.drawn.push_back({x + 17.5, y + 22.5});
  }
  surveys.push_back({"road", RoadSite(), {}, {}, {}});
  // A rim of 48 shots at 90 around a floor ring at 86, amid a 10 m grid of ground.
  for (const auto& [r, decimals] : {std::pair{14.5, 8}, std::pair{30.0, 9}}) {
    const double scale = std::pow(10.0, decimals);
    auto written = [&](double v) { return std::round(v * scale) / scale; };
    Survey& rim = surveys.emplace_back();
    rim.name = decimals == 8 ? "rim at 8 decimals" : "rim at 9 decimals";
    for (int k = 0; k < 48; ++k) {
      const double a = 2 * 3.14159265358979 * k / 48;
      rim.points.push_back({written(50 + r * std::cos(a)), written(45 + r * std::sin(a)), 90});
      rim.points.push_back({written(50 + (r - 1.5) * std::cos(a + 0.05)), written(45 + (r - 1.5) * std::sin(a + 0.05)), 86});
    }
    for (int j = 0; j <= 9; ++j) {
      for (int i = 0; i <= 10; ++i) {
        const double x = 10.0 * i, y = 10.0 * j;
        if (std::hypot(x - 50, y - 45) >= r + 2) rim.points.push_back({x, y, 91 + 0.01 * x - 0.02 * y});
      }
    }
  }
  for (const Survey& survey : surveys) {
    for (const bool grading : {false, true}) {
      if (survey.points.size() > 1000 && grading) continue;
      SCOPED_TRACE(std::string(survey.name) + (grading ? ", grading" : ""));
      ExpectOneMesh(origins, [&](double ox, double oy) { return MeshSurvey(survey, grading, 500, ox, oy); });
    }
  }
}

}  // namespace anisotropic_tin_test
}  // namespace mdv::commands

