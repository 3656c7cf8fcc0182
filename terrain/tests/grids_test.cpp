// Square grids, levelling maps, slope arrows and the generator calls of a TIN.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/numbers.h"
#include "platform/gdi/gdi.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_oracles.h"
#include "terrain/tests/recording_canvas.h"

namespace mdv::terrain {
namespace grids_test {

namespace gdi = platform::gdi;
using base::Variant;

template <class F>
std::unique_ptr<TriangleMesh> Tin(int nx, int ny, double cell, F z, double x0 = 0, double y0 = 0) {
  PointList pts;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double x = x0 + i * cell, y = y0 + j * cell;
      pts.AddVertex(x, y, z(x, y), 0);
    }
  }
  Triangulator tri;
  tri.Initialise(pts, nullptr);
  return tri.GetTriangleMesh();
}

// --- GetSquareQuadMesh ------------------------------------------------------------------------

// The plain reading: every node against every triangle, first hit in triangle order.
double PlainNodeZ(const TriangleMesh& m, double x, double y, double base) {
  return testing::PlainInterpolateZ(m, x, y, base);
}

TEST(SquareQuadMeshTest, GridOverTheSquaredBox) {
  // Extents (0, 0)-(80, 40), 22 cells: box (-4, -2)-(84, 86), step 4, 23 x 23 nodes.
  auto m = Tin(8, 4, 10, [](double x, double y) { return x + 2 * y; });
  auto q = m->GetSquareQuadMesh(22, -7);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Model(), tdSquareQuadMesh);
  ASSERT_EQ(q->QuadCount(), 484);
  double c[12];
  q->GetQuad(1, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
  EXPECT_EQ(c[0], -4);
  EXPECT_EQ(c[1], 86);
  EXPECT_EQ(c[2], -7);  // off the mesh
  // Top-left, bottom-left, bottom-right, top-right, one step apart.
  EXPECT_EQ(c[3], -4);
  EXPECT_EQ(c[4], 82);
  EXPECT_EQ(c[6], 0);
  EXPECT_EQ(c[7], 82);
  EXPECT_EQ(c[9], 0);
  EXPECT_EQ(c[10], 86);
  // No quad joins the bottom of a column to the top of the next; the last is at the
  // bottom-right corner.
  for (std::int32_t k = 1; k <= q->QuadCount(); ++k) {
    q->GetQuad(k, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    EXPECT_EQ(c[0] + 4, c[6]) << k;
    EXPECT_EQ(c[1] - 4, c[4]) << k;
  }
  EXPECT_EQ(c[6], 84);
  EXPECT_EQ(c[7], -2);
}

TEST(SquareQuadMeshTest, NodesTakeTheFirstTriangleAsThePlainScanDoes) {
  // Jittered triangles, nodes on shared edges and vertices among them.
  for (unsigned seed : {1u, 2u}) {
    auto m = testing::GridMesh(9, 4.0, seed == 1 ? 0.0 : 0.3, seed);
    for (std::int32_t cells : {3, 10, 37}) {
      auto q = m->GetSquareQuadMesh(cells, -1);
      ASSERT_GT(q->QuadCount(), 0);
      for (std::int32_t k = 1; k <= q->QuadCount(); ++k) {
        double c[12];
        q->GetQuad(k, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
        for (int v = 0; v < 4; ++v) {
          ASSERT_EQ(c[3 * v + 2], PlainNodeZ(*m, c[3 * v], c[3 * v + 1], -1)) << cells << " quad " << k;
        }
      }
    }
  }
}

TEST(SquareQuadMeshTest, SmallExtentsEmptyMeshesAndNoCells) {
  // Longitude and latitude: the floor of the width is 0, which divided by zero (or
  // looped forever); the unfloored width is used.
  auto geo = Tin(4, 4, 0.05, [](double x, double y) { return x * y; }, 12.3, 45.6);
  auto q = geo->GetSquareQuadMesh(10, 0);
  EXPECT_EQ(q->QuadCount(), 100);
  {
    // 1.55 x 1.55 degrees: the box's side 1.705 is no whole number of steps of 1 / 50,
    // and the grid runs on to the last row and column that fit, 85 a side (without
    // them 50 a side covered 37 % of the site).
    auto wide = Tin(31, 31, 0.05, [](double x, double y) { return x * y; }, 12.3, 45.6);
    auto g = wide->GetSquareQuadMesh(50, 0);
    ASSERT_EQ(g->QuadCount(), 85 * 85);
    double c[12];
    g->GetQuad(g->QuadCount(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    double x0, y0, z0, x1, y1, z1;
    wide->GetExtents(x0, y0, z0, x1, y1, z1);
    EXPECT_GE(c[6], x1);  // the last column's right side beyond the survey
  }
  struct Case {
    const char* name;
    std::int32_t cells;
    bool empty_mesh;
  };
  const Case cases[] = {{"no cells", 0, false}, {"negative cells", -3, false}, {"empty mesh", 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh empty;
    auto r = (c.empty_mesh ? empty : *geo).GetSquareQuadMesh(c.cells, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->QuadCount(), 0);
    EXPECT_EQ(r->Model(), tdSquareQuadMesh);
  }
}

// --- LevellingSystem --------------------------------------------------------------------------

struct Surface {
  Surface(int w, int h) {
    dc = gdi::CreateCompatibleDC(0);
    bmp = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    old = gdi::SelectObject(dc, bmp);
    canvas.On("ScaleWidth", [w](auto) { return Variant(std::int32_t{w}); });
    canvas.On("ScaleHeight", [h](auto) { return Variant(std::int32_t{h}); });
    canvas.On("hDC", [this](auto) { return Variant(static_cast<std::int32_t>(dc)); });
  }
  ~Surface() {
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bmp);
    gdi::DeleteDC(dc);
  }
  gdi::HDC dc;
  gdi::HBITMAP bmp;
  gdi::HGDIOBJ old;
  testing::RecordingCanvas canvas;
};

// The plain painting: a pen and an hDC read for every line.
void PlainLevelling(const TriangleMesh& m, base::Object& dest, double zPlane, std::int32_t u1,
                    std::int32_t u2, std::int32_t d1, std::int32_t d2) {
  const float W = base::CallByName(dest, "ScaleWidth", base::InvokeKind::PropertyGet).ToSingle();
  const float H = base::CallByName(dest, "ScaleHeight", base::InvokeKind::PropertyGet).ToSingle();
  double e[6];
  m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  const double su = (e[5] - zPlane) / 256, sd = (zPlane - e[2]) / 256;
  std::vector<std::int32_t> up(257), down(257);
  FillColorRamp(u1, u2, up);
  FillColorRamp(d1, d2, down);
  auto hdc = [&] { return static_cast<gdi::HDC>(base::CallByName(dest, "hDC", base::InvokeKind::PropertyGet).ToLong()); };
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    TerrainPoint A, B, C;
    m.GetTriangle(t, A.X, A.Y, A.Z, B.X, B.Y, B.Z, C.X, C.Y, C.Z);
    Extents box;
    ResetBounds(box);
    ExtendBounds(box, A), ExtendBounds(box, B), ExtendBounds(box, C);
    for (double y = box.Min.Y - 1; y <= box.Max.Y + 1; y += 1) {
      if (y <= 0 || y >= H) continue;
      double x0 = box.Min.X - 1, x1 = box.Max.X + 1;
      std::vector<double> zs;
      std::int32_t n = 0;
      TriangleScanSpan(A, B, C, y, x0, x1, zs, n, 1);
      if (n == 0) continue;
      std::int32_t c = 0;
      double xp = 0;
      for (std::int32_t j = 1; j <= n; ++j) {
        const double z = zs[static_cast<std::size_t>(j)];
        double idx = z < zPlane ? std::floor(SafeDivide(zPlane - z, sd)) : std::floor(SafeDivide(z - zPlane, su));
        idx = std::clamp(idx, 0.0, 256.0);
        c = (z < zPlane ? down : up)[static_cast<std::size_t>(idx)];
        xp = x0 + j - 2;
        if (0 < xp && xp < W) DrawLineDC(hdc(), base::CLng(xp), base::CLng(y - 1), base::CLng(xp), base::CLng(y + 1), c);
      }
      if (c != 0) DrawLineDC(hdc(), base::CLng(xp + 1), base::CLng(y), base::CLng(xp + 2), base::CLng(y), c);
    }
    base::CallByName(dest, "Refresh", base::InvokeKind::Method);
  }
}

TEST(LevellingSystemTest, SamePixelsAsThePlainPainting) {
  // Pixel coordinates, Y down; some triangles cross the surface's borders.
  auto m = testing::GridMesh(12, 9.0, 0.3, 4);
  m->Translate(-8, -6, 0);
  const int w = 96, h = 80;
  for (double zPlane : {25.0, 0.0, 60.0}) {
    SCOPED_TRACE(zPlane);
    Surface plain(w, h), fast(w, h);
    PlainLevelling(*m, plain.canvas, zPlane, 0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00);
    m->LevellingSystem(&fast.canvas, zPlane, 123, 0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00);
    EXPECT_EQ(m->LastErrorCode(), ecNoErrors);
    int painted = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto p = gdi::GetPixel(plain.dc, x, y);
        ASSERT_EQ(p, gdi::GetPixel(fast.dc, x, y)) << x << "," << y;
        painted += p != 0;
      }
    }
    EXPECT_GT(painted, w * h / 2);
    EXPECT_EQ(fast.canvas.Invokes("Refresh"), m->TriangleCount());
  }
}

TEST(LevellingSystemTest, RampEntriesOnTheRaster) {
  // One triangle rising along X from 0 to 256 over 64 pixels; the plane at its top:
  // everything is at or below it, so the down ramp paints; with the plane at the
  // bottom every pixel takes the up ramp, the lowest entry 0.
  TriangleMesh m;
  m.AddTriangle(2, 2, 0, 0, 66, 2, 256, 0, 2, 40, 0, 0);
  m.AddPoint(2, 2, 0);
  m.AddPoint(66, 2, 256);
  m.AddPoint(2, 40, 0);
  std::vector<std::int32_t> up(257), down(257);
  FillColorRamp(0x000010, 0x0000F0, up);
  FillColorRamp(0x100000, 0xF00000, down);
  Surface s(80, 50);
  m.LevellingSystem(&s.canvas, 0, 0, 0x000010, 0x0000F0, 0x100000, 0xF00000);
  // Sample j of row y lies at x0 + j - 1 and is drawn one pixel to its left; the
  // first sample of row 10 is x = 2, on the edge x = 2, at elevation 0.
  EXPECT_EQ(gdi::GetPixel(s.dc, 1, 10) & 0xFFFFFF, static_cast<gdi::COLORREF>(up[0]));
  EXPECT_EQ(gdi::GetPixel(s.dc, 0, 10), 0u);
  EXPECT_EQ(gdi::GetPixel(s.dc, 2, 10) & 0xFFFFFF, static_cast<gdi::COLORREF>(up[4]));
  const double z = 256.0 * (21.0 - 2) / 64;
  EXPECT_EQ(gdi::GetPixel(s.dc, 20, 10) & 0xFFFFFF, static_cast<gdi::COLORREF>(up[static_cast<std::size_t>(std::floor(z))]));
  Surface t(80, 50);
  m.LevellingSystem(&t.canvas, 256, 0, 0x000010, 0x0000F0, 0x100000, 0xF00000);
  EXPECT_EQ(gdi::GetPixel(t.dc, 20, 10) & 0xFFFFFF, static_cast<gdi::COLORREF>(down[static_cast<std::size_t>(std::floor(256 - z))]));
  // A triangle wholly above the first row paints nothing but still refreshes.
  TriangleMesh above;
  above.AddTriangle(5, -9, 1, 0, 20, -9, 2, 0, 5, -3, 3, 0);
  Surface u(30, 30);
  above.LevellingSystem(&u.canvas, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(gdi::GetPixel(u.dc, x, y), 0u);
  }
  EXPECT_EQ(u.canvas.Invokes("Refresh"), 1);
}

TEST(LevellingSystemTest, CancelStopsBeforeTheTriangle) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  Status status;
  status.SetDelay(0);
  status.EscKeyPressed = [](bool& cancel) { cancel = true; };
  status.Listen();
  auto m = testing::GridMesh(4, 10.0, 0.2, 3);
  host.QueueEscKey(false);
  host.QueueEscKey(false);
  host.QueueEscKey(true);
  Surface s(60, 60);
  m->LevellingSystem(&s.canvas, 20, 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF);
  EXPECT_EQ(m->LastErrorCode(), ecInterruptByUser);
  EXPECT_EQ(s.canvas.Invokes("Refresh"), 2);
}

// --- GetVectorMap -----------------------------------------------------------------------------

TEST(VectorMapTest, ArrowsAreArrowSizeLongAlongTheGradient) {
  auto m = Tin(10, 10, 3, [](double x, double y) { return 2 * x + 3 * y; });
  auto arrows = m->GetVectorMap(15, 12, 2.5);
  ASSERT_NE(arrows, nullptr);
  ASSERT_GT(arrows->Count(), 15 * 12 / 2);
  for (std::int32_t k = 1; k <= arrows->Count(); ++k) {
    auto a = std::dynamic_pointer_cast<PointList>(arrows->Item(k).ToObject());
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(a->Model, tdPolyline);
    double x1, y1, z1, x2, y2, z2;
    a->GetPoint(1, x1, y1, z1);
    a->GetPoint(2, x2, y2, z2);
    EXPECT_NEAR(Distance2D(x1, y1, x2, y2), 2.5, 1e-12);
  }
  // Inside, where the central differences see the plane: the arrow points down the
  // slope from the node plus the gradient.
  auto a = std::dynamic_pointer_cast<PointList>(arrows->Item(2 * 12 + 3).ToObject());
  double x1, y1, z1, x2, y2, z2;
  a->GetPoint(1, x1, y1, z1);
  a->GetPoint(2, x2, y2, z2);
  EXPECT_NEAR((x1 - x2) / 2.5, 2 / std::sqrt(13.0), 1e-9);
  EXPECT_NEAR((y1 - y2) / 2.5, 3 / std::sqrt(13.0), 1e-9);
}

TEST(VectorMapTest, NoArrowsWithoutSlopeInBothDirections) {
  struct Case {
    const char* name;
    std::unique_ptr<TriangleMesh> mesh;
    std::int32_t nx, ny;
  };
  Case cases[] = {{"slope in X only", Tin(6, 6, 5, [](double x, double) { return x; }), 15, 15},
                  {"two cells", Tin(6, 6, 5, [](double x, double y) { return x + y; }), 2, 15},
                  {"empty mesh", std::make_unique<TriangleMesh>(), 5, 5},
                  {"one point", std::make_unique<TriangleMesh>(), 5, 5}};
  cases[3].mesh->AddPoint(1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto arrows = c.mesh->GetVectorMap(c.nx, c.ny, 1);
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->Count(), 0);
  }
}

// --- Generator calls --------------------------------------------------------------------------

TEST(ButterflySubdivisionTest, CopiesOutAndBackThroughTheGeneratorTables) {
  auto m = Tin(3, 3, 7, [](double x, double y) { return 100 + x - y; }, 5e5, 4e6);
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) m->SetColor(t, 99), m->SetGroup(t, 4);
  auto before = m->Clone();  // triangles in the same order
  std::vector<std::array<double, 3>> points;
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    std::array<double, 3> p;
    m->GetPoint(i, p[0], p[1], p[2]);
    points.push_back(p);
  }
  m->ButterflySubdivision(0);
  ASSERT_EQ(m->TriangleCount(), before->TriangleCount());
  ASSERT_EQ(m->PointCount(), static_cast<std::int32_t>(points.size()));
  for (std::int32_t i = 1; i <= m->PointCount(); ++i) {
    double a[4];
    m->GetPoint(i, a[0], a[1], a[2], &a[3]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], points[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)], 1e-6);
    EXPECT_EQ(a[3], 0);
  }
  for (std::int32_t t = 1; t <= m->TriangleCount(); ++t) {
    EXPECT_EQ(m->Color(t), 0);
    EXPECT_EQ(m->Group(t), 0);
    double a[9], b[9];
    m->GetTriangle(t, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    before->GetTriangle(t, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 1e-6);
  }
  // The generator's tables hold the triangles relative to the lowest corner.
  ASSERT_EQ(ButterflyTriangles().size(), static_cast<std::size_t>(m->TriangleCount()) + 1);
  double e[6];
  m->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  for (std::size_t t = 1; t < ButterflyTriangles().size(); ++t) {
    EXPECT_GE(ButterflyTriangles()[t].V1.X, 0);
    EXPECT_LE(ButterflyTriangles()[t].V1.X, e[3] - e[0]);
  }
  // An empty mesh stays empty.
  TriangleMesh empty;
  empty.ButterflySubdivision(2);
  EXPECT_EQ(empty.TriangleCount(), 0);
}

TEST(KrigingCallsTest, DefaultsTakeTheDiagonalOfTheMesh) {
  auto m = Tin(3, 4, 10, [](double x, double) { return x; });  // 30 x 40
  m->KrigeSet(KG_DEFAULT, Variant(std::int32_t{1}));
  Variant v;
  m->KrigeGet(KG_MaxPntRadius, v);
  EXPECT_EQ(v.ToDouble(), 50);
  m->KrigeGet(KG_VariogramType1, v);
  EXPECT_EQ(v.ToLong(), 1);
  m->KrigeSet(KG_xCells, Variant(std::int32_t{12}));
  m->KrigeGet(KG_xCells, v);
  EXPECT_EQ(v.ToLong(), 12);
  // No variogram: the generators' message and no grid.
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  m->KrigeSet(KG_TotalVariograms, Variant(std::int32_t{0}));
  EXPECT_EQ(m->GetKriging(), nullptr);
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Missing Krige's parameters. ");
  m->KrigeSet(KG_DEFAULT);
}

}  // namespace grids_test
}  // namespace mdv::terrain
