// A survey holding exact ties (points on one circle, rows of points on one straight
// side) through "Triangulation" at the origin and at national-grid origins: the same
// TIN after the shift, and no triangle without area.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/variant.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace tin_ties_test {

using terrain::TriangleMesh;
using test::kOrigins;
using test::Origin;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands, false) {}
};

double Mm(double v) { return std::round(v * 1000) / 1000; }
double Ground(double x, double y) { return 100 + 0.3 * x - 0.2 * y + 2 * std::sin(x / 5) * std::cos(y / 4); }

constexpr std::array<std::array<double, 2>, 5> kPentagon = {{{0, 0}, {12, 0}, {18, 8}, {6, 14}, {-3, 8}}};

// Points at whole-millimetre steps (17 to 27 mm) along the pentagon's sides (on them in decimals,
// not in binary), a jittered field inside, and a tank's rim: 24 points on a circle
// of 3 m about (6, 6) with nothing else within 3.3 m of it, all to the millimetre.
std::vector<std::array<double, 3>> Survey() {
  std::vector<std::array<double, 3>> pts;
  auto add = [&](double x, double y) { pts.push_back({Mm(x), Mm(y), Mm(Ground(x, y))}); };
  for (size_t k = 0; k < kPentagon.size(); ++k) {
    const auto& p = kPentagon[k];
    const auto& q = kPentagon[(k + 1) % kPentagon.size()];
    for (int i = 0; i < 500; ++i) add(p[0] + (q[0] - p[0]) * i / 500, p[1] + (q[1] - p[1]) * i / 500);
  }
  std::mt19937_64 rng(93);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (double y = 0.5; y < 14; y += 0.7) {
    for (double x = -2.5; x < 18; x += 0.7) {
      const double px = x + jitter(rng), py = y + jitter(rng);
      bool inside = std::hypot(px - 6, py - 6) > 3.3;
      for (size_t k = 0; k < kPentagon.size(); ++k) {
        const auto& p = kPentagon[k];
        const auto& q = kPentagon[(k + 1) % kPentagon.size()];
        inside = inside && (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]) > 0.05 * std::hypot(q[0] - p[0], q[1] - p[1]);
      }
      if (inside) add(px, py);
    }
  }
  for (int k = 0; k < 24; ++k) add(6 + 3 * std::cos(k * std::numbers::pi / 12), 6 + 3 * std::sin(k * std::numbers::pi / 12));
  return pts;
}

// "Triangulation" of the survey placed at `o`.
std::shared_ptr<TriangleMesh> Tin(Env& env, Origin o) {
  auto list = std::make_shared<terrain::PointList>();
  for (const auto& p : Survey()) list->AddVertex(p[0] + o.x, p[1] + o.y, p[2]);
  env.doc().ActiveMesh->pt = list;
  env.graf->DoAction("ID_Triangolazione");
  return env.doc().ActiveMesh->Tr;
}

// The triangles relative to the origin, by their corners to the tenth of a
// millimetre, with their heights; and the plan area and the smallest height of a
// corner over the opposite side, each worked from the triangle's first corner.
struct Pieces {
  std::map<std::array<std::int64_t, 6>, std::array<double, 3>> triangles;
  double area = 0, thinnest = INFINITY;
};

Pieces Read(const TriangleMesh& m, Origin o) {
  Pieces r;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    const double bx = c[3] - c[0], by = c[4] - c[1], cx = c[6] - c[0], cy = c[7] - c[1];
    const double twice = std::abs(bx * cy - by * cx);
    r.area += twice / 2;
    const double longest = std::max({std::hypot(bx, by), std::hypot(cx, cy), std::hypot(cx - bx, cy - by)});
    r.thinnest = std::min(r.thinnest, twice / longest);
    std::array<std::array<double, 3>, 3> v = {{{c[0] - o.x, c[1] - o.y, c[2]}, {c[3] - o.x, c[4] - o.y, c[5]},
                                               {c[6] - o.x, c[7] - o.y, c[8]}}};
    std::sort(v.begin(), v.end());
    std::array<std::int64_t, 6> key{};
    for (int k = 0; k < 3; ++k) {
      key[static_cast<size_t>(2 * k)] = std::llround(v[static_cast<size_t>(k)][0] * 1e4);
      key[static_cast<size_t>(2 * k + 1)] = std::llround(v[static_cast<size_t>(k)][1] * 1e4);
    }
    r.triangles[key] = {v[0][2], v[1][2], v[2][2]};
  }
  return r;
}

void ExpectSamePieces(const Pieces& a, const Pieces& b) {
  ASSERT_EQ(a.triangles.size(), b.triangles.size());
  for (const auto& [key, z] : a.triangles) {
    const auto it = b.triangles.find(key);
    ASSERT_NE(it, b.triangles.end()) << "a piece at " << key[0] * 1e-4 << " " << key[1] * 1e-4 << " is missing";
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(it->second[k], z[k], 1e-6);
  }
}

double PentagonArea() {
  double area = 0;
  for (size_t k = 0; k < kPentagon.size(); ++k) {
    const auto& p = kPentagon[k];
    const auto& q = kPentagon[(k + 1) % kPentagon.size()];
    area += (p[0] * q[1] - q[0] * p[1]) / 2;
  }
  return area;
}

// "Triangulation": the same triangles at every origin, covering the site exactly,
// none without area.
TEST(TinTies, TheTinIsTheSameAtEveryOrigin) {
  std::vector<Pieces> tins;
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(std::to_string(o.x));
    Env env;
    const std::shared_ptr<TriangleMesh> tin = Tin(env, o);
    ASSERT_TRUE(tin);
    ASSERT_GT(tin->TriangleCount(), 0) << env.host.CallLog();
    tins.push_back(Read(*tin, o));
    EXPECT_NEAR(tins.back().area, PentagonArea(), 1e-6);
    EXPECT_GT(tins.back().thinnest, 1e-7);
    ExpectSamePieces(tins.back(), tins.front());
  }
}

}  // namespace tin_ties_test
}  // namespace mdv::commands
