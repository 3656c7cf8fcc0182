// Pits, slabs and curtains on small terrains whose volumes and heights are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "terrain/analysis/excavation_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/ring_offset.h"
#include "terrain/model/ring_offset_p.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_invariants.h"
#include "terrain/tests/mesh_oracles.h"

namespace mdv::terrain {

struct ExcavationTestAccess {
  static void Expand(TriangleMesh& m) { m.triangles_.expand(); }
};

namespace excavation_test {

using base::Variant;

// The TIN of a grid of (n + 1)^2 points, `cell` apart from (ox, oy), at heights z(x, y)
// of the offsets from there.
template <class F>
std::unique_ptr<TriangleMesh> Tin(int n, double cell, F z, double ox = 0, double oy = 0) {
  PointList pts;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) pts.AddVertex(ox + i * cell, oy + j * cell, z(i * cell, j * cell), 0);
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  return tri.GetTriangleMesh();
}

std::shared_ptr<PointList> Path(std::vector<std::array<double, 3>> pts, cEnumModel model = tdPolygon) {
  auto pl = std::make_shared<PointList>();
  pl->Model = model;
  for (const auto& p : pts) pl->AddVertex(p[0], p[1], p[2], 0);
  return pl;
}

// An open square 20 x 20 from (10, 10), its points at height z.
std::shared_ptr<PointList> Square(double z = 0) {
  return Path({{10, 10, z}, {30, 10, z}, {30, 30, z}, {10, 30, z}});
}

double Flat(double, double) { return 10; }

TEST(ExcavationTest, PitFloorByMode) {
  // Flat terrain at 10 over 40 x 40; the pit's floor replaces 20 x 20 of it.
  struct Case {
    const char* name;
    std::int32_t mode;
    double height;
    double floor;
  };
  const Case cases[] = {{"depth below the terrain", 0, 5, 5},
                        {"absolute floor", 1, 3, 3},
                        {"floor above the rim", 1, 12, 12},
                        {"heights of the boundary", 2, 99, 4},
                        {"other mode: no depth", 7, 5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tin = Tin(8, 5, Flat);
    auto path = Square(4);
    auto m = tin->Excavation(path.get(), c.height, nullptr, c.mode);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(tin->LastErrorCode(), ecNoErrors);
    EXPECT_TRUE(testing::IsIndexedTin(*m, false));
    EXPECT_NEAR(m->Volume(0), 1600 * 10 - 400 * (10 - c.floor), 1e-6);
    // The floor: the pit's triangles with plan area (walls are vertical).
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      double area = 0;
      m->TriangleInfo(t, &area);
      if (m->Group(t) != 1000 || std::abs(area) < 1e-9) continue;
      double c9[9];
      m->GetTriangle(t, c9[0], c9[1], c9[2], c9[3], c9[4], c9[5], c9[6], c9[7], c9[8]);
      EXPECT_EQ(c9[2], c.floor);
      EXPECT_EQ(c9[5], c.floor);
      EXPECT_EQ(c9[8], c.floor);
    }
  }
}

TEST(ExcavationTest, BoundaryIsClosedInPlaceAndShrinkInsetsTheFloor) {
  auto tin = Tin(8, 5, Flat);
  auto path = Square();
  ASSERT_EQ(path->Count(), 4);
  auto plain = tin->Excavation(path.get(), 5);
  ASSERT_EQ(path->Count(), 5);
  double x = 0, y = 0, z = 0;
  path->GetPoint(5, x, y, z);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  // A closed boundary is left as it is.
  tin->Excavation(path.get(), 5);
  EXPECT_EQ(path->Count(), 5);

  // Shrink 2 and -2 give the same inset floor: walls slope inwards.
  auto in = tin->Excavation(Square().get(), 5, nullptr, 0, 2);
  auto in2 = tin->Excavation(Square().get(), 5, nullptr, 0, -2);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(in2, nullptr);
  ASSERT_EQ(in->PointCount(), in2->PointCount());
  for (std::int32_t i = 1; i <= in->PointCount(); ++i) {
    double a[3], b[3];
    in->GetPoint(i, a[0], a[1], a[2]);
    in2->GetPoint(i, b[0], b[1], b[2]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
  }
  // The floor at 5 covers less than the 20 x 20 of the unshrunk pit.
  double floor_plain = 0, floor_in = 0;
  for (auto [mesh, sum] : {std::pair{plain.get(), &floor_plain}, std::pair{in.get(), &floor_in}}) {
    for (std::int32_t t = 1; t <= mesh->TriangleCount(); ++t) {
      double s = 0, zmean = 0;
      mesh->TriangleInfo(t, &s, nullptr, nullptr, 0, nullptr, nullptr, &zmean);
      if (zmean == 5) *sum += s;
    }
  }
  EXPECT_NEAR(floor_plain, 400, 1e-9);
  EXPECT_LT(floor_in, 400 - 1);
}

TEST(ExcavationTest, PathFollowingHeightsInterpolateAlongTheBoundary) {
  // The boundary's heights are a plane, so interpolation along its segments must give
  // the plane at every floor vertex, between the vertices too.
  auto tin = Tin(8, 5, Flat);
  auto plane = [](double x, double y) { return 0.1 * x + 0.2 * y - 3; };
  auto path = Path({{10, 10, plane(10, 10)}, {30, 10, plane(30, 10)}, {30, 30, plane(30, 30)},
                    {10, 30, plane(10, 30)}});
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "Excavation" : "Excavation2");
    auto m = which == 0 ? tin->Excavation(path.get(), 0, nullptr, 2)
                        : tin->Excavation2(path.get(), 0, nullptr, 2);
    ASSERT_NE(m, nullptr);
    std::int32_t below = 0;
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      if (z < 10) {
        ++below;
        EXPECT_NEAR(z, plane(x, y), 1e-9) << x << " " << y;
      }
    }
    EXPECT_GE(below, 4);
  }
}

TEST(ExcavationTest, RefusedInput) {
  auto tin = Tin(4, 5, Flat);
  struct Case {
    const char* name;
    std::shared_ptr<PointList> path;
    std::int32_t code;
  };
  const Case cases[] = {{"point list", Path({{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, tdPoint), ecWrongPolygon},
                        {"hull", Path({{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}, csHull), ecWrongPolygon},
                        {"no boundary", nullptr, ecWrongPolygon},
                        {"empty boundary", Path({}), ecMissingData}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int which = 0; which < 2; ++which) {
      auto m = which == 0 ? tin->Excavation(c.path.get(), 2) : tin->Excavation2(c.path.get(), 2);
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(tin->LastErrorCode(), c.code);
    }
  }
}

// The ground outside the outline is the mesh as it stands, so a caller's breaklines
// have nothing left to shape there: the collection is neither read nor changed.
TEST(ExcavationTest, CallerConstraintsAreLeftAsTheyWere) {
  auto tin = Tin(8, 5, Flat);
  auto con = std::make_shared<base::Collection>();
  auto breakline = Path({{2, 37, 10}, {38, 33, 10}}, csPath);
  con->Add(Variant(breakline));
  base::CollectionPtr keep = con;
  auto m = tin->Excavation(Square().get(), 5, &con, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(con, keep);
  EXPECT_EQ(con->Count(), 1);
  EXPECT_EQ(breakline->Count(), 2);
}

// --- Sloping walls: a true offset, the ground beyond them untouched ------------------

struct Tri2 {
  std::array<PlanPoint, 3> p;
  double x0, y0, x1, y1;
};

std::vector<Tri2> PlanTriangles(const TriangleMesh& m) {
  std::vector<Tri2> out;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    Tri2 r{{PlanPoint{c[0], c[1]}, PlanPoint{c[3], c[4]}, PlanPoint{c[6], c[7]}}, 0, 0, 0, 0};
    r.x0 = std::min({c[0], c[3], c[6]}), r.x1 = std::max({c[0], c[3], c[6]});
    r.y0 = std::min({c[1], c[4], c[7]}), r.y1 = std::max({c[1], c[4], c[7]});
    out.push_back(r);
  }
  return out;
}

double SignedArea(const std::vector<PlanPoint>& poly) {
  double a = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const PlanPoint& p = poly[i];
    const PlanPoint& q = poly[(i + 1) % poly.size()];
    a += (p.X - poly[0].X) * (q.Y - poly[0].Y) - (q.X - poly[0].X) * (p.Y - poly[0].Y);
  }
  return a / 2;
}

// Plan area the two triangles share: one clipped by each side of the other.
double SharedArea(const Tri2& a, const Tri2& b) {
  std::vector<PlanPoint> poly(a.p.begin(), a.p.end());
  std::vector<PlanPoint> clip(b.p.begin(), b.p.end());
  if (SignedArea(clip) < 0) std::swap(clip[1], clip[2]);
  if (std::abs(SignedArea(clip)) < 1e-12 || std::abs(SignedArea(poly)) < 1e-12) return 0;
  for (std::size_t k = 0; k < 3 && !poly.empty(); ++k) {
    const PlanPoint& c0 = clip[k];
    const PlanPoint& c1 = clip[(k + 1) % 3];
    auto side = [&](const PlanPoint& p) { return (c1.X - c0.X) * (p.Y - c0.Y) - (c1.Y - c0.Y) * (p.X - c0.X); };
    std::vector<PlanPoint> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const PlanPoint& p = poly[i];
      const PlanPoint& q = poly[(i + 1) % poly.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        out.push_back({p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)});
      }
    }
    poly = std::move(out);
  }
  return poly.size() < 3 ? 0 : std::abs(SignedArea(poly));
}

// Total plan area covered twice or more: 0 for a TIN that folds nowhere.
double OverlapArea(const TriangleMesh& m) {
  std::vector<Tri2> tris = PlanTriangles(m);
  std::sort(tris.begin(), tris.end(), [](const Tri2& a, const Tri2& b) { return a.x0 < b.x0; });
  double sum = 0;
  for (std::size_t i = 0; i < tris.size(); ++i) {
    for (std::size_t j = i + 1; j < tris.size() && tris[j].x0 < tris[i].x1; ++j) {
      if (tris[j].y0 >= tris[i].y1 || tris[i].y0 >= tris[j].y1) continue;
      sum += SharedArea(tris[i], tris[j]);
    }
  }
  return sum;
}

double PlanArea(const TriangleMesh& m) {
  double sum = 0;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double s = 0;
    m.TriangleInfo(t, &s);
    sum += std::abs(s);
  }
  return sum;
}

// The outline of the triangles whose three corners stand at elevation z: their sides
// used once, walked as one ring. Empty when they do not make one ring.
std::vector<PlanPoint> RingAt(const TriangleMesh& m, double z) {
  std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    if (c[2] != z || c[5] != z || c[8] != z) continue;
    std::int32_t i[3];
    m.GetTriangleIndexes(t, i[0], i[1], i[2]);
    for (int k = 0; k < 3; ++k) ++uses[{std::min(i[k], i[(k + 1) % 3]), std::max(i[k], i[(k + 1) % 3])}];
  }
  std::multimap<std::int32_t, std::int32_t> next;
  std::size_t edges = 0;
  for (const auto& [e, n] : uses) {
    if (n != 1) continue;
    next.insert({e.first, e.second});
    next.insert({e.second, e.first});
    ++edges;
  }
  if (edges < 3) return {};
  std::vector<PlanPoint> ring;
  std::int32_t prev = 0, at = next.begin()->first;
  const std::int32_t start = at;
  do {
    if (next.count(at) != 2) return {};  // a corner touching itself
    double x = 0, y = 0, zz = 0;
    m.GetPoint(at, x, y, zz);
    ring.push_back({x, y});
    auto range = next.equal_range(at);
    std::int32_t to = range.first->second;
    if (to == prev) to = std::next(range.first)->second;
    prev = at;
    at = to;
  } while (at != start && ring.size() <= edges);
  if (ring.size() != edges) return {};
  return ring;
}

// No two sides of the ring meet but neighbours at their shared corner.
bool Simple(const std::vector<PlanPoint>& ring) {
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (PlanSegmentsMeet(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return false;
    }
  }
  return true;
}

// Sum of tan(turn / 2) over the corners of a counterclockwise ring: how fast an
// inward offset loses area (negative for an inward corner).
double CornerSum(const std::vector<PlanPoint>& ring) {
  double k = 0;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PlanPoint& a = ring[(i + n - 1) % n];
    const PlanPoint& b = ring[i];
    const PlanPoint& c = ring[(i + 1) % n];
    const double ux = b.X - a.X, uy = b.Y - a.Y, vx = c.X - b.X, vy = c.Y - b.Y;
    k += std::tan(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) / 2);
  }
  return k;
}

double Perimeter(const std::vector<PlanPoint>& ring) {
  double p = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const PlanPoint& a = ring[i];
    const PlanPoint& b = ring[(i + 1) % ring.size()];
    p += std::hypot(b.X - a.X, b.Y - a.Y);
  }
  return p;
}

struct Outline {
  const char* name;
  std::vector<PlanPoint> corners;  // counterclockwise
};

// A rectangle, a five-sided basin and an L with an inward corner, all at least 10 m
// from the kerb of KerbField.
const std::vector<Outline>& Outlines() {
  static const std::vector<Outline> outlines = {
      {"rectangle", {{20, 14}, {56, 14}, {56, 44}, {20, 44}}},
      {"five sides", {{22, 12}, {58, 16}, {62, 34}, {40, 46}, {18, 36}}},
      {"inward corner", {{18, 12}, {60, 12}, {60, 46}, {40, 46}, {40, 30}, {18, 30}}},
  };
  return outlines;
}

double FieldZ(double x, double y) { return 50 + 0.04 * x + 0.025 * y + 1.5 * std::sin(x / 9) * std::cos(y / 11); }

// A sloping field 80 x 80 at (ox, oy): spot heights on a jittered 4 m grid and a kerb
// (breakline 0.4 m above the ground) along y = 58 + 0.05 x.
struct KerbField {
  std::unique_ptr<TriangleMesh> tin;
  std::shared_ptr<PointList> kerb;
};

KerbField MakeKerbField(double ox, double oy) {
  PointList pts;
  unsigned seed = 7;
  auto jitter = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 16) % 1000) / 1000.0 - 0.5;
  };
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 20; ++i) {
      const bool edge = i == 0 || j == 0 || i == 20 || j == 20;
      const double x = i * 4 + (edge ? 0 : jitter()), y = j * 4 + (edge ? 0 : jitter());
      pts.AddVertex(ox + x, oy + y, FieldZ(x, y), 0);
    }
  }
  KerbField f;
  f.kerb = std::make_shared<PointList>();
  f.kerb->Model = csPath;
  for (double x = 2; x <= 78; x += 6) f.kerb->AddVertex(ox + x, oy + 58 + 0.05 * x, FieldZ(x, 58 + 0.05 * x) + 0.4, 0);
  base::Collection con;
  con.Add(Variant(f.kerb));
  Triangulator tri;
  tri.Initialise(pts, &con);
  f.tin = tri.GetTriangleMesh();
  return f;
}

// Sloping walls (shrink 3, floor at 40) on the kerb field, at the origin and at survey
// coordinates, for each outline: the TIN covers the field's plan area exactly once,
// the floor's outline is one simple ring of the offset's area, and outside the outline
// every elevation, the kerb's included, is the field's.
TEST(ExcavationTest, SlopingWallsAreATrueOffsetAndTheGroundBeyondIsTheField) {
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512345.0, 5034567.0}}) {
    const KerbField field = MakeKerbField(ox, oy);
    ASSERT_NE(field.tin, nullptr);
    const double field_area = PlanArea(*field.tin);
    for (const Outline& o : Outlines()) {
      SCOPED_TRACE(std::string(o.name) + (ox != 0 ? " at survey coordinates" : ""));
      auto path = std::make_shared<PointList>();
      path->Model = tdPolygon;
      std::vector<PlanPoint> at;
      for (const PlanPoint& c : o.corners) {
        path->AddVertex(ox + c.X, oy + c.Y, 0, 0);
        at.push_back({ox + c.X, oy + c.Y});
      }
      const double d = 3;
      auto m = field.tin->Excavation(path.get(), 40, nullptr, 1, d);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(field.tin->LastErrorCode(), ecNoErrors);
      EXPECT_TRUE(testing::IsIndexedTin(*m));
      EXPECT_NEAR(PlanArea(*m), field_area, 1e-6 * field_area);
      EXPECT_LT(OverlapArea(*m), 1e-6);

      const std::vector<PlanPoint> floor = RingAt(*m, 40);
      ASSERT_FALSE(floor.empty());
      EXPECT_TRUE(Simple(floor));
      const double a0 = std::abs(SignedArea(at));
      const double want = a0 - Perimeter(at) * d + CornerSum(at) * d * d;
      EXPECT_NEAR(std::abs(SignedArea(floor)), want, 1e-6 * a0);

      // Beyond the outline (by more than the merge tolerance) the ground is the field's.
      std::int32_t compared = 0;
      for (double y = 0.13; y < 80; y += 0.7) {
        for (double x = 0.11; x < 80; x += 0.7) {
          bool near_or_in = false;
          for (std::size_t k = 0; k < at.size() && !near_or_in; ++k) {
            const PlanPoint& a = at[k];
            const PlanPoint& b = at[(k + 1) % at.size()];
            const double bx = b.X - a.X, by = b.Y - a.Y;
            const double t = std::clamp(((ox + x - a.X) * bx + (oy + y - a.Y) * by) / (bx * bx + by * by), 0.0, 1.0);
            near_or_in = std::hypot(ox + x - a.X - t * bx, oy + y - a.Y - t * by) < 0.01;
          }
          std::int16_t code = 0;
          std::vector<PlanPoint> ring{PlanPoint{}};
          ring.insert(ring.end(), at.begin(), at.end());
          ring.push_back(at[0]);
          PointInPolygon(ring, static_cast<std::int32_t>(at.size() + 1), ox + x, oy + y, code);
          if (near_or_in || code != 1) continue;
          ++compared;
          ASSERT_NEAR(m->InterpolateZ(ox + x, oy + y, -1), field.tin->InterpolateZ(ox + x, oy + y, -1), 1e-9)
              << x << " " << y;
        }
      }
      EXPECT_GT(compared, 8000);
      // The kerb still shapes the ground: its vertices' heights are the surface's.
      for (std::int32_t i = 1; i <= field.kerb->Count(); ++i) {
        double x = 0, y = 0, z = 0;
        field.kerb->GetPoint(i, x, y, z);
        EXPECT_NEAR(m->InterpolateZ(x, y, -1), z, 1e-9);
      }
    }
  }
}

// On flat ground the pit dug d in from an outline of area A, perimeter p and corner
// sum K, h deep, holds h (A - p d / 2 + K d^2 / 3): a fold would count twice.
TEST(ExcavationTest, PitVolumeIsTheClosedForm) {
  auto tin = Tin(16, 5, Flat);
  for (const Outline& o : Outlines()) {
    SCOPED_TRACE(o.name);
    for (const double d : {0.0, 2.0, 5.5}) {
      auto path = std::make_shared<PointList>();
      path->Model = tdPolygon;
      // Clockwise as given here: the excavation takes either way round.
      for (auto it = o.corners.rbegin(); it != o.corners.rend(); ++it) path->AddVertex(it->X, it->Y, 0, 0);
      const double h = 3;
      auto m = tin->Excavation(path.get(), h, nullptr, 0, d);
      ASSERT_NE(m, nullptr);
      const double a0 = std::abs(SignedArea(o.corners));
      const double want = h * (a0 - Perimeter(o.corners) * d / 2 + CornerSum(o.corners) * d * d / 3);
      EXPECT_NEAR(tin->Volume(0) - m->Volume(0), want, 1e-6 * want) << "shrink " << d;
      EXPECT_NEAR(PlanArea(*m), 6400, 1e-6);
    }
  }
}

// A shrink the outline cannot take (its floor would vanish or split in two) is refused
// with no mesh, and so is an outline leaving the TIN; the offset tells what shrink an
// outline takes (2 mm short of where its floor gives out).
TEST(ExcavationTest, AShrinkOrAnOutlineThePitCannotTakeIsRefused) {
  auto tin = Tin(16, 5, Flat);
  const std::vector<PlanPoint>& rect = Outlines()[0].corners;  // 36 x 30
  EXPECT_NEAR(OffsetRing(RingCorners(rect), 0).largest, 14.998, 1e-9);
  for (const double d : {14.9, 15.1, 40.0}) {
    auto path = std::make_shared<PointList>();
    path->Model = tdPolygon;
    for (const PlanPoint& c : rect) path->AddVertex(c.X, c.Y, 0, 0);
    auto m = tin->Excavation(path.get(), 3, nullptr, 0, d);
    EXPECT_EQ(m == nullptr, d > 15) << d;
    EXPECT_EQ(tin->LastErrorCode(), d > 15 ? ecWrongPolygon : ecNoErrors) << d;
  }
  // A neck 4 m wide takes less than 2 m; an outline crossing itself takes none.
  const std::vector<PlanPoint> neck = {{0, 0}, {30, 0}, {30, 20}, {16, 20}, {16, 4}, {14, 4}, {14, 20}, {0, 20}};
  EXPECT_NEAR(OffsetRing(RingCorners(neck), 0).largest, 1.998, 1e-9);
  const std::vector<PlanPoint> bow = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_EQ(OffsetRing(RingCorners(bow), 0).largest, 0);
  // Where the floor gives out: two sides whose floor edges meet, or an inward corner
  // whose wall reaches another side's (either of two where the outline is symmetric).
  const struct Limit {
    const char* name;
    std::vector<PlanPoint> ring;
    double largest;
    std::vector<PlanPoint> at;
    std::vector<std::int32_t> corner;  // -1: sides meet
    std::array<std::int32_t, 2> sides;  // in either order when they meet
  } limits[] = {
      {"rectangle", rect, 14.998, {{41, 29}, {35, 29}}, {-1}, {0, 2}},
      {"a vertex along a side", {{20, 20}, {30, 20}, {80, 20}, {80, 100}, {20, 100}}, 29.998, {{50, 50}, {50, 70}},
       {-1}, {2, 4}},
      {"neck", neck, 1.998, {{18, 2}, {12, 2}}, {4, 5}, {0, -1}},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    const RingOffset o = OffsetRing(RingCorners(l.ring), 0);
    EXPECT_NEAR(o.largest, l.largest, 1e-9);
    const std::size_t which = std::hypot(o.limit_at.X - l.at[0].X, o.limit_at.Y - l.at[0].Y) < 1e-9 ? 0 : 1;
    EXPECT_NEAR(o.limit_at.X, l.at[which].X, 1e-9);
    EXPECT_NEAR(o.limit_at.Y, l.at[which].Y, 1e-9);
    EXPECT_EQ(o.limit_corner, l.corner[std::min(which, l.corner.size() - 1)]);
    std::array<std::int32_t, 2> sides = o.limit_sides;
    if (sides[1] >= 0 && sides[0] > sides[1]) std::swap(sides[0], sides[1]);
    EXPECT_EQ(sides, l.sides);
    // Just short of it the offset holds; beyond it, none.
    EXPECT_FALSE(OffsetRing(RingCorners(l.ring), l.largest - 0.01).ring.empty());
    EXPECT_TRUE(OffsetRing(RingCorners(l.ring), l.largest + 0.01).ring.empty());
  }
  // An outline leaving the TIN would dig beyond it, from nothing.
  for (const double d : {0.0, 2.0}) {
    auto path = Path({{60, 60, 0}, {95, 60, 0}, {95, 95, 0}, {60, 95, 0}});
    EXPECT_EQ(tin->Excavation(path.get(), 3, nullptr, 0, d), nullptr);
    EXPECT_EQ(tin->LastErrorCode(), ecWrongPolygon);
  }
}

// The offset by t of a ring whose offsets stay convex: the sides' inward half-planes,
// each set in by t, cut from a box about the first corner; the sides in `skip` (short
// ones that vanish at once) take no part.
std::vector<PlanPoint> HalfPlaneOffset(const std::vector<PlanPoint>& ring, double t,
                                       const std::vector<std::size_t>& skip = {}) {
  const PlanPoint o = ring[0];
  std::vector<PlanPoint> poly = {{-1e4, -1e4}, {1e4, -1e4}, {1e4, 1e4}, {-1e4, 1e4}};
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
    const PlanPoint a{ring[k].X - o.X, ring[k].Y - o.Y};
    const PlanPoint& r1 = ring[(k + 1) % ring.size()];
    const double ex = r1.X - o.X - a.X, ey = r1.Y - o.Y - a.Y, len = std::hypot(ex, ey);
    auto side = [&](const PlanPoint& p) { return ((p.X - a.X) * -ey + (p.Y - a.Y) * ex) / len - t; };
    std::vector<PlanPoint> cut;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const PlanPoint& p = poly[i];
      const PlanPoint& q = poly[(i + 1) % poly.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) cut.push_back(p);
      if ((sp >= 0) != (sq >= 0)) cut.push_back({p.X + sp / (sp - sq) * (q.X - p.X), p.Y + sp / (sp - sq) * (q.Y - p.Y)});
    }
    poly = std::move(cut);
  }
  for (PlanPoint& p : poly) p = {p.X + o.X, p.Y + o.Y};
  return poly;
}

// A pit dug `h` deep into the flat grid Tin(24, 5, Flat) is one sheet over all of it,
// every triangle clockwise as the triangulator's, with a simple floor: that floor.
void ExpectPitSheet(const TriangleMesh& m, double h, std::vector<PlanPoint>& floor) {
  EXPECT_NEAR(PlanArea(m), 120 * 120, 1e-6);
  EXPECT_LT(OverlapArea(m), 1e-6);
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double v[9];
    m.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    ASSERT_LE(Orient2d(v[0], v[1], v[3], v[4], v[6], v[7]), 0) << "triangle " << t;
  }
  floor = RingAt(m, 10 - h);
  ASSERT_FALSE(floor.empty());
  EXPECT_TRUE(Simple(floor));
}

// On flat ground a wall sloping evenly from the rim to the floor d in, h deep, leaves
// (h / d) times the offset's area integrated over 0..d (Simpson's rule: the area is
// quadratic in t between the offsets where sides vanish).
double SlopedPitVolume(const std::vector<PlanPoint>& ring, double h, double d, const std::vector<std::size_t>& skip) {
  const int steps = 600;
  double sum = 0;
  for (int i = 0; i <= steps; ++i) {
    const double w = i == 0 || i == steps ? 1 : (i % 2 == 1 ? 4 : 2);
    sum += w * std::abs(SignedArea(HalfPlaneOffset(ring, d * i / steps, skip)));
  }
  return h / d * sum * (d / steps) / 3;
}

// Corners on a straight run, a crest string surveyed every 10 m, chamfers and a ring
// closed by a click 1 cm from its start no longer cap the shrink: the sides that vanish
// on the way in let their neighbours meet, and the floor is the true offset. At the
// origin and at survey coordinates: one sheet over the field, every triangle clockwise
// as the triangulator's, the floor the offset's ring, the volume the even wall's.
TEST(ExcavationTest, SidesThatVanishOnTheWayInLetTheFloorBeTheTrueOffset) {
  std::vector<PlanPoint> crest;  // bulging gently outwards along the bottom
  for (int i = 0; i <= 10; ++i) crest.push_back({10.0 + 10 * i, 20 - 0.5 * std::sin(3.14159265358979 * i / 10)});
  for (int j = 1; j <= 7; ++j) crest.push_back({110, 20.0 + 10 * j});
  for (int i = 9; i >= 0; --i) crest.push_back({10.0 + 10 * i, 90});
  for (int j = 6; j >= 1; --j) crest.push_back({10, 20.0 + 10 * j});
  const struct Case {
    const char* name;
    std::vector<PlanPoint> corners;  // counterclockwise
    double d;
    std::vector<std::size_t> skip;
  } cases[] = {
      {"a vertex 10 m along a side", {{20, 20}, {30, 20}, {80, 20}, {80, 100}, {20, 100}}, 12, {}},
      {"a crest string with a vertex every 10 m", crest, 17, {}},
      {"0.5 m chamfers",
       {{40.5, 40}, {79.5, 40}, {80, 40.5}, {80, 79.5}, {79.5, 80}, {40.5, 80}, {40, 79.5}, {40, 40.5}}, 5, {}},
      // Clear of the grid's lines: a rim within 1 mm of a vertex takes that vertex.
      {"closed by a click 1 cm out", {{41, 41}, {81, 41}, {81, 81}, {41, 81}, {40.994, 41.008}}, 5, {}},
      {"closed by a click 1 cm in", {{41, 41}, {81, 41}, {81, 81}, {41, 81}, {41.008, 41.006}}, 5, {4}},
  };
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512345.0, 5034567.0}}) {
    const std::unique_ptr<TriangleMesh> tin = Tin(24, 5, Flat, ox, oy);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ox != 0 ? " at survey coordinates" : ""));
      std::vector<PlanPoint> at;
      auto path = std::make_shared<PointList>();
      path->Model = tdPolygon;
      for (const PlanPoint& p : c.corners) {
        at.push_back({ox + p.X, oy + p.Y});
        path->AddVertex(ox + p.X, oy + p.Y, 0, 0);
      }
      const double h = 3;
      auto m = tin->Excavation(path.get(), h, nullptr, 0, c.d);
      ASSERT_NE(m, nullptr);
      std::vector<PlanPoint> floor;
      ASSERT_NO_FATAL_FAILURE(ExpectPitSheet(*m, h, floor));
      const std::vector<PlanPoint> want = HalfPlaneOffset(at, c.d, c.skip);
      EXPECT_NEAR(std::abs(SignedArea(floor)), std::abs(SignedArea(want)), 1e-6 * std::abs(SignedArea(want)));
      for (const PlanPoint& w : want) {
        double nearest = 1e30;
        for (const PlanPoint& f : floor) nearest = std::min(nearest, std::hypot(f.X - w.X, f.Y - w.Y));
        EXPECT_LT(nearest, 1e-6) << w.X - ox << " " << w.Y - oy;
      }
      const double volume = SlopedPitVolume(at, h, c.d, c.skip);
      EXPECT_NEAR(tin->Volume(0) - m->Volume(0), volume, 1e-6 * volume);
    }
  }
}

// Random outlines on flat ground, each dug at a random shrink up to the largest it
// takes: convex ones (corners on an ellipse, some sides split on a straight run, some
// corners cut by short chamfers) against the half-plane offset, star-shaped ones with
// inward corners as one sheet, clockwise, with a simple floor.
TEST(ExcavationTest, RandomOutlinesDigAsTheirOffsets) {
  const std::unique_ptr<TriangleMesh> tin = Tin(24, 5, Flat);
  std::mt19937 rng(76);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  for (int round = 0; round < 40; ++round) {
    const bool convex = round % 2 == 0;
    const int n = 4 + static_cast<int>(rng() % 16);
    // No gap between neighbours' angles reaches half a turn: the ring keeps simple.
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(6.283185307179586 * (i + uniform(0, 0.8)) / n);
    std::vector<PlanPoint> star;
    for (const double a : angles) {
      const double r = convex ? 1 : uniform(0.4, 1);
      star.push_back({60.3 + 45 * r * std::cos(a), 60.7 + 35 * r * std::sin(a)});
    }
    std::vector<PlanPoint> ring;
    for (std::size_t i = 0; i < star.size(); ++i) {
      const PlanPoint& p = star[(i + star.size() - 1) % star.size()];
      const PlanPoint& b = star[i];
      const PlanPoint& q = star[(i + 1) % star.size()];
      const double cut = rng() % 3 == 0 ? uniform(0.005, 0.5) : 0;
      const double lp = std::hypot(p.X - b.X, p.Y - b.Y), lq = std::hypot(q.X - b.X, q.Y - b.Y);
      if (cut > 0 && cut < lp / 3 && cut < lq / 3) {
        ring.push_back({b.X + (p.X - b.X) * cut / lp, b.Y + (p.Y - b.Y) * cut / lp});
        ring.push_back({b.X + (q.X - b.X) * cut / lq, b.Y + (q.Y - b.Y) * cut / lq});
      } else {
        ring.push_back(b);
      }
      if (rng() % 3 == 0) ring.push_back({b.X + (q.X - b.X) * 0.4, b.Y + (q.Y - b.Y) * 0.4});
    }
    const std::vector<PlanPoint> corners = RingCorners(ring);
    // A rim within 1 mm of a TIN vertex takes that vertex, and a corner that close to a
    // triangle's side merges with the crossing: not the outline drawn.
    bool near_tin = false;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const PlanPoint& a = corners[k];
      const PlanPoint& b = corners[(k + 1) % corners.size()];
      for (int j = 0; j <= 24; ++j) {
        for (int i = 0; i <= 24; ++i) {
          const double bx = b.X - a.X, by = b.Y - a.Y, px = i * 5 - a.X, py = j * 5 - a.Y;
          const double t = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.0, 1.0);
          near_tin = near_tin || std::hypot(px - t * bx, py - t * by) < 0.002;
        }
      }
      const double gx = std::remainder(a.X, 5), gy = std::remainder(a.Y, 5);
      for (const double off : {gx, gy, (gx + gy) / std::sqrt(2.0), (gx - gy) / std::sqrt(2.0)}) {
        near_tin = near_tin || std::abs(off) < 0.002;
      }
    }
    if (near_tin) continue;
    const double largest = OffsetRing(corners, 0).largest;
    ASSERT_GT(largest, 0) << round;
    const double d = uniform(0.05, 1) * largest;
    SCOPED_TRACE("round " + std::to_string(round) + ", shrink " + std::to_string(d) + " of " + std::to_string(largest));
    auto path = std::make_shared<PointList>();
    path->Model = tdPolygon;
    for (const PlanPoint& p : corners) path->AddVertex(p.X, p.Y, 0, 0);
    const double h = 3;
    auto m = tin->Excavation(path.get(), h, nullptr, 0, d);
    ASSERT_NE(m, nullptr);
    std::vector<PlanPoint> floor;
    ASSERT_NO_FATAL_FAILURE(ExpectPitSheet(*m, h, floor));
    if (!convex) continue;
    const double want = std::abs(SignedArea(HalfPlaneOffset(corners, d)));
    EXPECT_NEAR(std::abs(SignedArea(floor)), want, 1e-6 * want + 1e-6);
    // A side vanishing within 2 mm of the floor vanishes into it: a sliver of wall.
    const double volume = SlopedPitVolume(corners, h, d, {});
    EXPECT_NEAR(tin->Volume(0) - m->Volume(0), volume, 1e-5 * volume);
  }
}

void ExpectSameOffset(const RingOffset& a, const RingOffset& b) {
  auto same_points = [](const std::vector<PlanPoint>& p, const std::vector<PlanPoint>& q) {
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i].X != q[i].X || p[i].Y != q[i].Y) return false;
    }
    return true;
  };
  EXPECT_TRUE(same_points(a.ring, b.ring));
  EXPECT_TRUE(same_points(a.nodes, b.nodes));
  EXPECT_EQ(a.side, b.side);
  EXPECT_EQ(a.from, b.from);
  EXPECT_EQ(a.node_depth, b.node_depth);
  EXPECT_EQ(a.node_from, b.node_from);
  EXPECT_EQ(a.paths, b.paths);
  EXPECT_EQ(a.reach, b.reach);
  EXPECT_EQ(a.largest, b.largest);
  EXPECT_TRUE(a.limit_at.X == b.limit_at.X && a.limit_at.Y == b.limit_at.Y);
  EXPECT_EQ(a.limit_corner, b.limit_corner);
  EXPECT_EQ(a.limit_sides, b.limit_sides);
  EXPECT_EQ(a.crossing, b.crossing);
  EXPECT_EQ(a.spike, b.spike);
}

// The offset weighs an inward corner only against the sides whose front its path can
// meet, found from a first run without those events: the same offset, field by field,
// as the plain search against every side, on round outlines with surveyed noise (where
// the plain search grew with the square of the vertices), sawtooth and star outlines,
// necks and a ring crossing itself, at every depth up to the limit and beyond.
TEST(ExcavationTest, TheSweptReachSearchIsThePlainOne) {
  std::mt19937 rng(81);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  std::vector<std::pair<std::string, std::vector<PlanPoint>>> rings;
  for (const double noise : {0.001, 0.05}) {
    std::vector<PlanPoint> round;
    for (int k = 0; k < 400; ++k) {
      const double a = 6.283185307179586 * k / 400;
      round.push_back({1512000 + 30 * std::cos(a) + uniform(-noise, noise), 5034000 + 30 * std::sin(a) + uniform(-noise, noise)});
    }
    rings.emplace_back("round, noise " + std::to_string(noise), round);
  }
  std::vector<PlanPoint> saw = {{0, 0}, {100, 0}, {100, 30}};
  for (int i = 0; i < 50; ++i) saw.push_back({98.0 - 2 * i, i % 2 == 0 ? 30.0 + uniform(1, 6) : 30});
  rings.emplace_back("sawtooth", saw);
  for (int star = 0; star < 6; ++star) {
    std::vector<PlanPoint> ring;
    const int n = 20 + star * 15;
    for (int i = 0; i < n; ++i) {
      const double a = 6.283185307179586 * (i + uniform(0, 0.8)) / n, r = uniform(0.3, 1);
      ring.push_back({50 * r * std::cos(a), 40 * r * std::sin(a)});
    }
    rings.emplace_back("star " + std::to_string(star), ring);
  }
  rings.emplace_back("neck", std::vector<PlanPoint>{{0, 0}, {30, 0}, {30, 20}, {16, 20}, {16, 4}, {14, 4}, {14, 20}, {0, 20}});
  rings.emplace_back("finger through a side", std::vector<PlanPoint>{
                                                  {20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 50}, {90, 50}, {90, 45}, {20, 45}});
  for (const auto& [name, ring] : rings) {
    SCOPED_TRACE(name);
    const std::vector<PlanPoint> corners = RingCorners(ring);
    const RingOffset plain = OffsetRingSearching(corners, 0, ReachSearch::kEverySide);
    ExpectSameOffset(OffsetRingSearching(corners, 0, ReachSearch::kSwept), plain);
    for (const double f : {0.1, 0.5, 0.9, 0.999, 1.01}) {
      SCOPED_TRACE(f);
      const double d = f * plain.largest + 0.001;
      ExpectSameOffset(OffsetRingSearching(corners, d, ReachSearch::kSwept),
                       OffsetRingSearching(corners, d, ReachSearch::kEverySide));
    }
  }
}

// Round rings of 6,000 vertices with a millimetre of noise: corners less than 2 mm apart
// at the floor are one, and where their sides' offsets crossed beyond the pair, the
// paths drawn straight to that point passed a node beside them and crossed another
// corner's path, and the offset was refused.
TEST(ExcavationTest, NoisyRingsKeepTheirPathsApartWhereCornersMeetAtTheFloor) {
  for (const unsigned seed : {1u, 5u}) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> noise(-0.001, 0.001);
    PointList outline;
    for (int k = 0; k < 6000; ++k) {
      const double a = 2 * 3.14159265358979 * k / 6000;
      outline.AddVertex(60 * std::cos(a) + noise(rng), 60 * std::sin(a) + noise(rng), 0, 0);
    }
    CloseExcavationOutline(outline);
    std::vector<PlanPoint> ring(static_cast<std::size_t>(outline.Count()));
    for (std::int32_t i = 1; i <= outline.Count(); ++i) {
      double z = 0;
      outline.GetPoint(i, ring[static_cast<std::size_t>(i - 1)].X, ring[static_cast<std::size_t>(i - 1)].Y, z);
    }
    const RingOffset offset = OffsetRing(RingCorners(ring), PitInset(5));
    EXPECT_FALSE(offset.ring.empty());
    EXPECT_GT(offset.largest, 59);
  }
}

// A ring closed a click past its start closes where that click landed: a last point on
// or within millimetres of the first side, past the first point, leaves the first point
// out; a last side run past the first point leaves the last point out. A click short of
// the start, or one farther off, keeps every point. The excavation's outline is that
// ring, closed: a stray point kept at either end cut a 1 cm notch into the pit.
TEST(ExcavationTest, ARingClosedAClickPastItsStartClosesThere) {
  const std::vector<PlanPoint> square = {{40, 30}, {80, 30}, {80, 70}, {40, 70}};
  const struct Case {
    const char* name;
    std::vector<PlanPoint> extra;  // after the square's points, then the first repeated or not
    bool repeat;
    std::size_t begin, end;  // of the points kept
  } cases[] = {
      {"0.1 mm off the first side, 1 cm past the start", {{40.01, 30.0001}}, false, 1, 5},
      {"on the first side's line", {{40.01, 30}}, false, 1, 5},
      {"0.8 mm inside, then closed", {{40.01, 30.0008}}, true, 1, 5},
      {"1 cm past the start along the last side", {{40, 29.99}}, false, 0, 4},
      {"a click 1 cm short of the start", {{40, 30.01}}, false, 0, 5},
      {"1 cm off the first side", {{40.01, 30.01}}, false, 0, 5},
      {"a click beside the start, outside", {{39.994, 30.008}}, false, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlanPoint> ring = square;
    ring.insert(ring.end(), c.extra.begin(), c.extra.end());
    if (c.repeat) ring.push_back(ring[0]);
    const RingClose kept = ClosedRing(ring);
    EXPECT_EQ(kept.begin, c.begin);
    EXPECT_EQ(kept.end, c.end + (c.begin == 0 && c.end == 5 && c.repeat ? 1 : 0));

    std::vector<PlanPoint> want(ring.begin() + static_cast<std::ptrdiff_t>(c.begin),
                                ring.begin() + static_cast<std::ptrdiff_t>(c.end));
    want.push_back(want.front());
    PointList outline;
    for (const PlanPoint& p : ring) outline.AddVertex(p.X, p.Y, 0, 0);
    CloseExcavationOutline(outline);
    std::vector<PlanPoint> got(static_cast<std::size_t>(outline.Count()));
    for (std::int32_t i = 1; i <= outline.Count(); ++i) {
      double z = 0;
      outline.GetPoint(i, got[static_cast<std::size_t>(i - 1)].X, got[static_cast<std::size_t>(i - 1)].Y, z);
    }
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      EXPECT_EQ(got[i].X, want[i].X) << i;
      EXPECT_EQ(got[i].Y, want[i].Y) << i;
    }
  }
}

// An excavation whose site triangulation reports a code is refused with that code and
// no mesh (a folded site was seen once in 2,500 outlines; no outline at hand folds it).
TEST(ExcavationTest, ASiteTriangulationThatReportsACodeIsRefused) {
  auto tin = Tin(16, 5, Flat);
  for (const double shrink : {0.0, 2.0}) {
    SCOPED_TRACE(shrink);
    site_triangulation_fault_for_tests = ecWrongFormat;
    auto m = tin->Excavation(Square().get(), 3, nullptr, 0, shrink);
    site_triangulation_fault_for_tests = ecNoErrors;
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(tin->LastErrorCode(), ecWrongFormat);
    EXPECT_NE(tin->Excavation(Square().get(), 3, nullptr, 0, shrink), nullptr);
  }
}

// A triangle's side crossing the outline within a millimetre in X and in Y of one of
// its vertices: the section keeps the vertex for the crossing, though the side passes
// it 1.27 mm away. The side is cut there all the same; kept whole it crossed the rim
// and the site triangulation refused the dig.
TEST(ExcavationTest, ASideCrossingTakenByAnOutlineVertexIsCutThere) {
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, std::pair{1512000.0, 5034000.0}}) {
    PointList pts;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {0.0, 40.0}, {40.0, 40.0}, {20.0, 20.0}}) {
      pts.AddVertex(ox + x, oy + y, 10, 0);
    }
    Triangulator tri;
    tri.Initialise(pts, nullptr);
    const std::unique_ptr<TriangleMesh> tin = tri.GetTriangleMesh();
    // The side from (21.0009, 9.0009) meets the field's side (20, 20)-(40, 0) at (26, 14).
    const std::vector<std::array<double, 2>> ring = {{5, 8}, {21.0009, 9.0009}, {26.0009, 14.0009}, {24, 32}, {5, 30}};
    auto outline = std::make_shared<PointList>();
    outline->Model = tdPolygon;
    double area = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const auto& a = ring[i];
      const auto& b = ring[(i + 1) % ring.size()];
      outline->AddVertex(ox + a[0], oy + a[1], 0, 0);
      area += (a[0] * b[1] - b[0] * a[1]) / 2;
    }
    for (const double shrink : {0.0, 2.0}) {
      SCOPED_TRACE(std::to_string(ox) + ", shrink " + std::to_string(shrink));
      const std::shared_ptr<PointList> copy = outline->Clone();
      const auto dug = tin->Excavation(copy.get(), 3, nullptr, 0, shrink);
      ASSERT_NE(dug, nullptr) << tin->LastErrorCode();
      if (shrink == 0) {
        EXPECT_NEAR(tin->Volume(0) - dug->Volume(0), 3 * area, 1e-6);
      }
    }
  }
}

// Round outlines of thousands of vertices with a millimetre of noise, as surveyed crest
// strings are, that the site triangulation refused: one where a crossing was taken by a
// vertex as above, one where a path from a node crossed a wall's diagonal.
TEST(ExcavationTest, NoisyRoundOutlinesDig) {
  std::unique_ptr<TriangleMesh> field;
  {
    PointList points;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int k = 0; k < 20000; ++k) {
      const double x = u(rng), y = u(rng);
      points.AddVertex(x, y, 100 + 3 * std::sin(x / 40) * std::cos(y / 30));
    }
    Triangulator tri;
    tri.Initialise(points, nullptr);
    field = tri.GetTriangleMesh();
  }
  for (const int vertices : {4999, 9000}) {
    SCOPED_TRACE(vertices);
    auto pit = std::make_shared<PointList>();
    pit->Model = tdPolygon;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> noise(-0.001, 0.001);
    for (int k = 0; k < vertices; ++k) {
      const double a = 2 * 3.14159265358979 * k / vertices;
      pit->AddVertex(60 * std::cos(a) + noise(rng), 60 * std::sin(a) + noise(rng), 0);
    }
    const auto dug = field->Excavation(pit.get(), 3, nullptr, 0, 5);
    ASSERT_NE(dug, nullptr) << field->LastErrorCode();
    EXPECT_EQ(field->LastErrorCode(), ecNoErrors);
  }
}

TEST(Excavation2Test, OnePlanTriangulationWithoutTheInsidePoints) {
  auto tin = Tin(8, 5, Flat);
  base::CollectionPtr con;
  auto path = Square();
  auto m = tin->Excavation2(path.get(), 5, &con, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(tin->LastErrorCode(), ecNoErrors);
  // pCon receives the floor and the rim, both breaklines.
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->Count(), 2);
  auto floor = std::dynamic_pointer_cast<PointList>(con->Item(1).ToObject());
  auto rim = std::dynamic_pointer_cast<PointList>(con->Item(2).ToObject());
  EXPECT_EQ(floor->Model, csPath);
  EXPECT_EQ(rim->Model, csPath);
  // The rim is closed by a copy of its first point, whether it was closed or not.
  EXPECT_EQ(floor->Count(), rim->Count());
  // No point is left strictly inside the boundary; the floor outline falls on the rim
  // in plan (Shrink 0), so every point is at the terrain's 10 or the floor's 5.
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m->GetPoint(i, x, y, z);
    const bool inside = x > 10.01 && x < 29.99 && y > 10.01 && y < 29.99;
    if (inside) ADD_FAILURE() << "point " << x << " " << y << " kept inside";
    EXPECT_TRUE(z == 10 || z == 5) << z;
  }
}

// The points left for the plan triangulation are those the plain walk (removing each
// point inside the boundary, one at a time) leaves.
TEST(Excavation2Test, KeepsThePointsThePlainWalkKeeps) {
  auto tin = testing::GridMesh(30, 2.0, 0.3, 11);
  // Through grid points and across cells; some points lie on the outline.
  auto path = Path({{10, 10, 0}, {40, 12, 0}, {50, 44, 0}, {30, 30, 0}, {12, 48, 0}, {10, 10, 0}});
  auto plain = tin->GetPointList();
  for (std::int32_t i = 1; i <= plain->Count();) {
    double x = 0, y = 0, z = 0;
    plain->GetPoint(i, x, y, z);
    if (path->IsPointInside(x, y)) {
      plain->RemovePoint(i);
    } else {
      ++i;
    }
  }
  base::CollectionPtr con;
  auto m = tin->Excavation2(path.get(), 3, &con, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(con, nullptr);
  auto floor = std::dynamic_pointer_cast<PointList>(con->Item(1).ToObject());
  auto rim = std::dynamic_pointer_cast<PointList>(con->Item(2).ToObject());
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    m->GetPoint(i, x, y, z);
    if (plain->FindPoint(x, y, 0.0) != 0) {
      ++kept;
    } else {
      EXPECT_TRUE(floor->FindPoint(x, y, 0.001) != 0 || rim->FindPoint(x, y, 0.001) != 0) << x << " " << y;
    }
  }
  EXPECT_EQ(kept, plain->Count());
}

// The pit merge re-indexes a large compact mesh; Reindex then numbers each copy of a
// point as that point's first copy was numbered. Points near one another (merged by
// the vertex grid) and copies that are not exact must still come out as the plain
// cell scan numbers them.
TEST(ExcavationTest, ReindexOfNamedCopiesIsThePlainOne) {
  for (int expanded = 0; expanded < 2; ++expanded) {
    SCOPED_TRACE(expanded ? "expanded" : "compact");
    auto m = testing::GridMesh(10, 2.0, 0.3, 9);
    const std::int32_t n = m->PointCount();
    for (std::int32_t i = 1; i <= n; i += 7) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      m->AddPoint(x + 0.0004, y, z + 0.0009, 0);  // merged with point i's copies
      double a[3], b[3];
      m->GetPoint(i % n + 1, a[0], a[1], a[2]);
      m->GetPoint((i + 3) % n + 1, b[0], b[1], b[2]);
      m->AddTriangle(x + 0.0004, y, z + 0.0009, m->PointCount(), a[0], a[1], a[2], i % n + 1, b[0],
                     b[1], b[2], (i + 3) % n + 1);
      m->AddTriangle(x, y, z, 0, a[0], a[1], a[2], 0, b[0], b[1], b[2], 0);  // not named
    }
    if (expanded) ExcavationTestAccess::Expand(*m);
    const testing::PlainIndexing want = testing::PlainReindex(*m);
    m->Reindex();
    ASSERT_EQ(m->PointCount(), static_cast<std::int32_t>(want.points.size()) - 1);
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      TerrainPoint p;
      m->GetPoint(i, p.X, p.Y, p.Z, &p.T);
      const TerrainPoint& w = want.points[static_cast<std::size_t>(i)];
      ASSERT_TRUE(p.X == w.X && p.Y == w.Y && p.Z == w.Z && p.T == w.T) << "point " << i;
    }
    for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
      std::int32_t got[3];
      m->GetTriangleIndexes(t, got[0], got[1], got[2]);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], want.vertex_numbers[static_cast<std::size_t>(3 * (t - 1) + k)]);
    }
  }
}

TEST(Excavation2Test, ByNameTheConstraintsComeBackInTheArgument) {
  auto tin = Tin(8, 5, Flat);
  std::array<Variant, 3> args{Variant(Square()), Variant(5.0), Variant::Nothing()};
  const Variant r = base::CallByName(*tin, "Excavation2", base::InvokeKind::Method, args);
  ASSERT_TRUE(r.IsObject());
  auto con = std::dynamic_pointer_cast<base::Collection>(args[2].ToObject());
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->Count(), 2);
}

std::set<std::int32_t> Groups(const TriangleMesh& m) {
  std::set<std::int32_t> g;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) g.insert(m.Group(t));
  return g;
}

TEST(ExtrudeTest, WallRingsAndFloorAreGroupsOfTheirOwn) {
  auto tin = Tin(2, 5, [](double x, double y) { return 20 + 0.1 * x + 0.3 * y; });
  const std::int32_t surface = tin->TriangleCount();
  struct Case {
    const char* name;
    std::int32_t mode, copies;
    std::set<std::int32_t> groups;
  };
  const Case cases[] = {{"base, one ring", 0, 1, {0, 1}},
                        {"slab, one ring", 1, 1, {0, 1, 2}},
                        {"slab, three rings", 1, 3, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = tin->Extrude(c.mode, 4, nullptr, c.copies);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Groups(*m), c.groups);
    EXPECT_EQ(m->GroupCount(), static_cast<std::int32_t>(c.groups.size()) - 1);
    EXPECT_TRUE(testing::IsIndexedTin(*m, false));
    if (c.mode == 1) {
      // The floor: the surface turned over, Height x Copies lower.
      std::int32_t floor = 0;
      for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
        if (m->Group(t) != m->GroupCount()) continue;
        ++floor;
        double v[9];
        m->GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[3 * k + 2], 20 + 0.1 * v[3 * k] + 0.3 * v[3 * k + 1] - 4 * c.copies, 1e-9);
        EXPECT_EQ(m->GetTriangleOrientation(t), -tin->GetTriangleOrientation(1));
      }
      EXPECT_EQ(floor, surface);
    }
  }
  // Mode 0's base lies at the absolute Height.
  auto m = tin->Extrude(0, -3, nullptr, 1);
  ASSERT_NE(m, nullptr);
  double e[6];
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(e[2], -3);
}

TEST(ExtrudeTest, RefusedInput) {
  auto tin = Tin(2, 5, Flat);
  const std::int32_t before = 77;
  struct Case {
    const char* name;
    std::int32_t mode;
    std::shared_ptr<PointList> per;
    std::int32_t code;
  };
  // A mode other than 0 or 1 stopped the program on the missing mesh.
  const Case cases[] = {{"mode 2", 2, nullptr, ecWrongPolygon},
                        {"mode -1", -1, nullptr, ecWrongPolygon},
                        {"one outline point", 0, Path({{1, 1, 1}}), ecMissingData},
                        {"empty outline", 1, Path({}), ecMissingData}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tin->SetLastErrorCode(before);
    EXPECT_EQ(tin->Extrude(c.mode, 3, c.per.get()), nullptr);
    EXPECT_EQ(tin->LastErrorCode(), c.code);
  }
  // Success leaves the code alone.
  tin->SetLastErrorCode(before);
  EXPECT_NE(tin->Extrude(1, 3, nullptr), nullptr);
  EXPECT_EQ(tin->LastErrorCode(), before);
}

TEST(ExtrudeOnMeshTest, CurtainBetweenTwoSurfaces) {
  auto top = Tin(4, 5, Flat);
  auto down = Tin(4, 5, [](double, double) { return 2.0; });
  struct Case {
    const char* name;
    std::shared_ptr<PointList> line;
    double upper, lower;
  };
  const Case cases[] = {
      {"across both", Path({{1, 1, 0}, {9, 3, 0}, {15, 12, 0}}), 10, 2},
      {"outside both: flat at zMean", Path({{-50, -50, 0}, {-40, -50, 0}, {-40, -45, 0}}), 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    top->SetLastErrorCode(55);
    auto m = top->ExtrudeOnMesh(7, down.get(), c.line.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(top->LastErrorCode(), 55);
    // A curtain of no height has no area: its triangles go in the re-index.
    EXPECT_EQ(m->TriangleCount(), c.upper == c.lower ? 0 : 2 * (c.line->Count() - 1));
    for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
      double x = 0, y = 0, z = 0;
      m->GetPoint(i, x, y, z);
      EXPECT_TRUE(z == c.upper || z == c.lower) << z;
    }
  }
  EXPECT_EQ(top->ExtrudeOnMesh(7, down.get(), Path({{1, 1, 0}}).get()), nullptr);
  EXPECT_EQ(top->LastErrorCode(), ecMissingData);
  EXPECT_EQ(top->ExtrudeOnMesh(7, nullptr, Path({{1, 1, 0}, {2, 2, 0}}).get()), nullptr);
}

}  // namespace excavation_test
}  // namespace mdv::terrain
