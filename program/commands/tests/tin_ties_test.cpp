// A survey holding exact ties (points on one circle, rows of points on one straight
// side) through "Triangulation" at the origin and at national-grid origins: the same
// TIN after the shift, and no triangle without area.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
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

// The triangles relative to the origin, by their corners with their heights; and the
// plan area and the smallest height of a corner over the opposite side, each worked
// from the triangle's first corner.
using Corner = std::array<double, 3>;
struct Pieces {
  std::vector<std::array<Corner, 3>> triangles;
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
    r.triangles.push_back(
        {{{c[0] - o.x, c[1] - o.y, c[2]}, {c[3] - o.x, c[4] - o.y, c[5]}, {c[6] - o.x, c[7] - o.y, c[8]}}});
  }
  return r;
}

// The corners of `a`, each found again within 1e-6 m (a solid's top and bottom share
// plan places): a split's cut points often fall on a half of any rounding step, so
// corners are matched, not rounded.
class Corners {
 public:
  explicit Corners(const Pieces& a) {
    for (const auto& t : a.triangles)
      for (const Corner& c : t)
        if (Find(c) < 0) {
          cells_[Cell(c[0], c[1])].push_back(static_cast<int>(corners_.size()));
          corners_.push_back(c);
        }
  }
  // The index of the corner within 1e-6 m of `c`, -1 when none.
  int Find(const Corner& c) const {
    const auto [i, j] = Cell(c[0], c[1]);
    for (std::int64_t di = -1; di <= 1; ++di)
      for (std::int64_t dj = -1; dj <= 1; ++dj) {
        const auto it = cells_.find({i + di, j + dj});
        if (it == cells_.end()) continue;
        for (const int k : it->second) {
          const Corner& p = corners_[static_cast<size_t>(k)];
          if (std::abs(p[0] - c[0]) <= 1e-6 && std::abs(p[1] - c[1]) <= 1e-6 && std::abs(p[2] - c[2]) <= 1e-6) return k;
        }
      }
    return -1;
  }
  std::array<int, 3> Key(const std::array<Corner, 3>& t) const {
    std::array<int, 3> key = {Find(t[0]), Find(t[1]), Find(t[2])};
    std::sort(key.begin(), key.end());
    return key;
  }

 private:
  static std::pair<std::int64_t, std::int64_t> Cell(double x, double y) {
    return {std::llround(x * 1e3), std::llround(y * 1e3)};
  }
  std::vector<Corner> corners_;
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<int>> cells_;
};

// The same triangles as sets of corners, each within 1e-6 m.
void ExpectSamePieces(const Pieces& a, const Pieces& b) {
  ASSERT_EQ(a.triangles.size(), b.triangles.size());
  const Corners corners(a);
  std::set<std::array<int, 3>> want;
  for (const auto& t : a.triangles) want.insert(corners.Key(t));
  for (const auto& t : b.triangles) {
    for (const Corner& c : t) ASSERT_GE(corners.Find(c), 0) << "a corner at " << c[0] << " " << c[1] << " " << c[2] << " is new";
    ASSERT_TRUE(want.count(corners.Key(t))) << "a triangle at " << t[0][0] << " " << t[0][1] << " is new";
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


// "Iso-zones" at 0.5 m of the straight-sided survey: the pieces cover the TIN's plan
// area exactly at every origin (two cut points within a millimetre of each other were
// merged when their piece was triangulated, and the sliver between them was lost).
TEST(TinTies, IsoZonesCoverTheSurvey) {
  for (const Origin o : kOrigins) {
    SCOPED_TRACE(std::to_string(o.x));
    Env env;
    const double area = Read(*Tin(env, o), o).area;
    env.doc().Panel().Value("lvlstepz", base::Variant("0.5"));
    env.graf->DoAction("ID_ISOZONE");
    const std::shared_ptr<TriangleMesh> zones = env.doc().ActiveMesh->Tr;
    ASSERT_TRUE(zones);
    ASSERT_GT(zones->TriangleCount(), 0) << env.host.CallLog();
    const Pieces pieces = Read(*zones, o);
    EXPECT_NEAR(pieces.area, area, 1e-9 * area);
    EXPECT_GT(pieces.thinnest, 0);
  }
}

// The arc site: a jittered 3 m field on 150.006 x 90 m, nothing within 32 m of its
// centre, and a breakline arc of r 30 m about it in 0.5 m chords, open to the south;
// the ground falls towards the centre. All to the millimetre.
constexpr double kCx = 75.003, kCy = 45;
double Bowl(double x, double y) { return 118 + 0.05 * std::hypot(x - kCx, y - kCy) + 0.2 * std::sin(x / 13); }

std::vector<std::array<double, 3>> ArcVertices() {
  std::vector<std::array<double, 3>> arc;
  const double step = 1 / 60.0;  // 0.5 m chords at r 30 m
  for (int j = -141; j <= 141; ++j) {
    const double x = kCx + 30 * std::sin(j * step), y = kCy + 30 * std::cos(j * step);
    arc.push_back({Mm(x), Mm(y), Mm(Bowl(x, y))});
  }
  return arc;
}

// The arc site placed at `o`, its arc a breakline.
void ArcSite(Env& env, Origin o) {
  auto list = std::make_shared<terrain::PointList>();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2 * kCx, 0.0}, {0.0, 90.0}, {2 * kCx, 90.0}}) {
    list->AddVertex(x + o.x, y + o.y, Mm(Bowl(x, y)));
  }
  std::mt19937_64 rng(930);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  for (double y = 1.5; y < 90; y += 3) {
    for (double x = 1.5; x < 150; x += 3) {
      const double px = Mm(x + jitter(rng)), py = Mm(y + jitter(rng));
      if (std::hypot(px - kCx, py - kCy) > 32 && px < 2 * kCx) list->AddVertex(px + o.x, py + o.y, Mm(Bowl(px, py)));
    }
  }
  auto arc = std::make_shared<terrain::PointList>();
  arc->Model = terrain::csPath;
  for (const auto& v : ArcVertices()) {
    arc->AddVertex(v[0] + o.x, v[1] + o.y, v[2]);
  }
  workspace::Document& d = env.doc();
  d.ActiveMesh->pt = list;
  d.DrawingObjects.emplace_back(arc);
  d.DrawingExtents = {o.x, o.y, 110, o.x + 2 * kCx, o.y + 90, 130};
}

// A pad's corner in cells of 0.25 m whose columns share their X, and terraces on a
// 2 m lattice turned by the 3-4-5 angle, benches of four rows: in both every cell's
// diagonals are as long in plan and in space (the height runs along one axis). All on
// whole millimetres, framed by four corners.
void PadAndTerraces(Env& env, Origin o) {
  auto list = std::make_shared<terrain::PointList>();
  auto add = [&](double x, double y, double z) { list->AddVertex(Mm(x) + o.x, Mm(y) + o.y, Mm(z)); };
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {0.0, 40.0}, {40.0, 40.0}}) add(x, y, 117);
  for (int j = 0; j <= 8; ++j)
    for (int i = 0; i <= 8; ++i) add(10.003 + 0.25 * i, 20.001 + 0.25 * j, 120 + 0.02 * j);
  for (int j = 0; j <= 12; ++j)
    for (int i = 0; i <= 8; ++i) add(25.003 + (0.8 * i - 0.6 * j) * 2, 5.001 + (0.6 * i + 0.8 * j) * 2, 118 + 1.5 * (j / 4) + 0.1 * (j % 4));
  env.doc().ActiveMesh->pt = list;
  env.doc().DrawingExtents = {o.x, o.y, 110, o.x + 40, o.y + 40, 130};
}

// Each TIN a command makes of a site holding ties, read relative to the origin.
struct Case {
  const char* name;
  std::function<std::vector<std::shared_ptr<TriangleMesh>>(Env&, Origin)> run;
};

// "Triangulation", then the split at `level`: the two parts' TINs.
std::vector<std::shared_ptr<TriangleMesh>> TriangulatedAndSplit(Env& env, const char* level) {
  env.graf->DoAction("ID_Triangolazione");
  const std::size_t models = env.doc().MeshCollection.size();
  env.host.QueueInputBox(level);
  env.graf->DoAction("ID_Spianaedividi");
  std::vector<std::shared_ptr<TriangleMesh>> parts;
  for (std::size_t k = models; k < env.doc().MeshCollection.size(); ++k) {
    parts.push_back(env.doc().MeshCollection[k]->Tr);
  }
  return parts;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Below 120.03 m the lower part holds only the arc's vertices inside it.
      {"split inside the arc",
       [](Env& env, Origin o) {
         ArcSite(env, o);
         return TriangulatedAndSplit(env, "120.03");
       }},
      // The rim survey closed down to a plane at 90 m by a 24-gon about the rim: the
      // bottom face holds only points on one circle.
      {"section 3D to the plane",
       [](Env& env, Origin o) {
         const std::shared_ptr<TriangleMesh> tin = Tin(env, o);
         workspace::Document& d = env.doc();
         d.DrawingExtents = {o.x - 5, o.y - 2, 80, o.x + 20, o.y + 16, 120};
         auto ring = std::make_shared<terrain::PointList>();
         ring->Model = terrain::tdPolygon;
         for (int k = 0; k <= 24; ++k) {
           ring->AddVertex(Mm(6 + 4.5 * std::cos(k % 24 * std::numbers::pi / 12)) + o.x,
                           Mm(6 + 4.5 * std::sin(k % 24 * std::numbers::pi / 12)) + o.y, 0);
         }
         d.DrawingObjects.emplace_back(ring);
         env.graf->CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
         d.Panel().Value("TriRifVol", base::Variant("90"));
         env.host.QueueMessageBox(platform::kMbResYes);
         env.graf->DoAction("ID_Sezione3D");
         std::vector<std::shared_ptr<TriangleMesh>> made;
         for (const auto& m : d.MeshCollection) {
           if (m->Name.rfind("Sec 3D", 0) == 0) made.push_back(m->Tr);
         }
         return made;
       }},
      {"iso-zones of the rim survey",
       [](Env& env, Origin o) {
         Tin(env, o);
         env.doc().Panel().Value("lvlstepz", base::Variant("0.5"));
         env.graf->DoAction("ID_ISOZONE");
         return std::vector<std::shared_ptr<TriangleMesh>>{env.doc().ActiveMesh->Tr};
       }},
      // Three surveyed arcs of r 10 m in 0.5 m chords, each symmetric about a column
      // of the 25 x 25 grid (x = 25.001, 75.003, 125.005: no binary fractions), in a
      // field on 150.006 x 90 m kept 12 m from their centres: the nodes on an axis lie
      // as far from pairs of its arc's vertices.
      {"kriging of surveyed arcs",
       [](Env& env, Origin o) {
         terrain::SetKrigingParameter(terrain::KG_TotalVariograms, base::Variant(std::int32_t{0}));
         auto list = std::make_shared<terrain::PointList>();
         constexpr double kAxes[] = {25.001, 75.003, 125.005};
         for (const auto& [x, y] : {std::pair{0.0, 0.0}, {150.006, 0.0}, {0.0, 90.0}, {150.006, 90.0}}) {
           list->AddVertex(x + o.x, y + o.y, Mm(Bowl(x, y)));
         }
         std::mt19937_64 rng(931);
         std::uniform_real_distribution<double> jitter(-0.5, 0.5);
         for (double y = 1.5; y < 90; y += 3) {
           for (double x = 1.5; x < 150; x += 3) {
             const double px = Mm(x + jitter(rng)), py = Mm(y + jitter(rng));
             bool clear = true;
             for (const double a : kAxes) clear = clear && std::hypot(px - a, py - kCy) > 12;
             if (clear) list->AddVertex(px + o.x, py + o.y, Mm(Bowl(px, py)));
           }
         }
         for (const double a : kAxes) {
           for (int j = -47; j <= 47; ++j) {
             const double x = Mm(a + 10 * std::sin(j / 20.0)), y = Mm(kCy + 10 * std::cos(j / 20.0));
             list->AddVertex(x + o.x, y + o.y, Mm(Bowl(x, y)));
           }
         }
         env.doc().ActiveMesh->pt = list;
         env.doc().ActiveMesh->Tr = std::make_shared<TriangleMesh>();
         env.host.QueueFormScript("KPar", [](platform::Form& f) { static_cast<terrain::KPar&>(f).Command1_Click(); });
         env.graf->DoAction("ID_Kriging");
         return std::vector<std::shared_ptr<TriangleMesh>>{env.doc().ActiveMesh->Tr};
       }},
      // "Triangulation" in the plain mode, then again refining that TIN.
      {"pad and terraces refined",
       [](Env& env, Origin o) {
         PadAndTerraces(env, o);
         env.graf->DoAction("ID_Triangolazione");
         env.doc().Panel().Value("trimode", base::Variant("1"));
         env.graf->DoAction("ID_Triangolazione");
         return std::vector<std::shared_ptr<TriangleMesh>>{env.doc().ActiveMesh->Tr};
       }},
      // Split between the pad and the terraces' benches.
      {"pad and terraces split",
       [](Env& env, Origin o) {
         PadAndTerraces(env, o);
         return TriangulatedAndSplit(env, "119.05");
       }},
  };
  return cases;
}

// Split, section 3D, iso-zones and kriging of sites holding ties: the same triangles
// after the shift at every origin, heights within 1e-6 m.
TEST(TinTies, EveryCommandsTinIsTheSameAtEveryOrigin) {
  for (const Case& c : Cases()) {
    std::vector<std::vector<Pieces>> seen;
    for (const Origin o : kOrigins) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(o.x));
      Env env;
      const auto tins = c.run(env, o);
      ASSERT_FALSE(tins.empty()) << env.host.CallLog();
      std::vector<Pieces> pieces;
      for (const auto& tin : tins) {
        ASSERT_TRUE(tin);
        ASSERT_GT(tin->TriangleCount(), 0) << env.host.CallLog();
        pieces.push_back(Read(*tin, o));
      }
      seen.push_back(pieces);
      ASSERT_EQ(pieces.size(), seen.front().size());
      for (std::size_t k = 0; k < pieces.size(); ++k) ExpectSamePieces(pieces[k], seen.front()[k]);
    }
  }
}

}  // namespace tin_ties_test
}  // namespace mdv::commands
