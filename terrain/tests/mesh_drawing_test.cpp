/*
 * Holds the mesh painting to slow, literal reference painters and demands identical results. A
 * recording canvas notes the calls made by Draw and InitQ3D, which are compared in order with
 * expected call lists, while DrawImageMap is compared pixel by pixel on two memory bitmaps. The
 * references build on each other: PlainExchangeOrder gives the paint order and MappedTriangle the
 * view plane to both PlainShaded and PlainDrawImageMap, and the latter takes its rows from
 * PlainScanSpan. They call the real FillColorRamp and PointInPolygon, so they cannot show an error
 * inside those routines.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/gdi/gdi.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/recording_canvas.h"

namespace mdv::terrain {
namespace mesh_drawing_test {

namespace gdi = platform::gdi;
using base::Variant;
using testing::Doubles;
using testing::RecordedCall;
using testing::RecordingCanvas;

// --- Plain references --------------------------------------------------------------------

std::vector<std::int32_t> PlainExchangeOrder(const std::vector<std::int32_t>& keys) {
  // Returns 0-based row numbers in paint order. The exchange sort is not stable, and the order it
  // leaves ties in is part of the result: keys {2, 2, 1} give rows {2, 1, 0}, where a stable sort
  // would give {2, 0, 1}.
  std::vector<std::int32_t> row(keys.size());
  std::vector<std::int32_t> key = keys;
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::int32_t>(i);
  // Written as i + 1 < size because size - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < row.size(); ++i) {
    for (size_t j = i + 1; j < row.size(); ++j) {
      if (key[j] < key[i]) {
        std::swap(key[i], key[j]);
        std::swap(row[i], row[j]);
      }
    }
  }
  return row;
}

// Walks one row from xFrom to xTo and keeps the samples that hit the triangle. Both ends are in
// and out: a hit narrows them to the first and last sample inside, a miss leaves them alone and
// sets count to 0.
void PlainScanSpan(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C, double y,
                   double& xFrom, double& xTo, std::vector<double>& zs, std::int32_t& count,
                   double stepX) {
  count = 0;
  // Entry 0 is a placeholder, so the elevation of sample j is zs[j] with j from 1 to count. A
  // missed row still leaves this one entry.
  zs.assign(1, 0.0);
  bool first_set = false;
  double first = 0, last = -1e30;
  // The polygon is 1-based and closed: slot 0 is unused and the first vertex comes again at the
  // end.
  const std::array<PlanPoint, 5> poly{PlanPoint{}, {A.X, A.Y}, {B.X, B.Y}, {C.X, C.Y}, {A.X, A.Y}};
  std::int16_t code = 0;
  // The position is built up by repeated addition. Computing it as start + i * stepX would round
  // differently, and the test compares the ends exactly.
  for (double x = xFrom; x <= xTo; x = x + stepX) {
    PointInPolygon(poly, 4, x, y, code);
    if (code < 2) {
      // A triangle is convex, so a row meets it in one run and the first miss after a hit ends the
      // scan.
      if (first_set) break;
      continue;
    }
    if (!first_set) {
      first = x;
      first_set = true;
    }
    if (x > last) last = x;
    ++count;
    // a, b and c are the normal of the plane through the three vertices, and the elevation is
    // solved from it. For (0,0,5), (10,0,6), (0,10,7) they are 10, 20 and -100, so at (1,1) the
    // elevation is 5 + 30/100 = 5.3. A triangle without plan area has c = 0 and gets elevation 0.
    const double a = (B.Y - C.Y) * (A.Z - C.Z) - (B.Z - C.Z) * (A.Y - C.Y);
    const double b = (B.Z - C.Z) * (A.X - C.X) - (B.X - C.X) * (A.Z - C.Z);
    const double c = (B.X - C.X) * (A.Y - C.Y) - (B.Y - C.Y) * (A.X - C.X);
    zs.push_back(c == 0 ? 0 : A.Z - ((x - A.X) * a + (y - A.Y) * b) / c);
  }
  if (count > 0) {
    xFrom = first;
    xTo = last;
  }
}

// Axe picks the plane by overwriting X and Y: 0 keeps X-Y, 1 gives X-Z and 2 gives Y-Z. Z itself
// is kept, since the raster painting still needs the elevation.
std::array<TerrainPoint, 3> MappedTriangle(const TriangleMesh& m, std::int32_t t, std::int32_t Axe) {
  std::array<TerrainPoint, 3> v;
  m.GetTriangle(t, v[0].X, v[0].Y, v[0].Z, v[1].X, v[1].Y, v[1].Z, v[2].X, v[2].Y, v[2].Z);
  for (auto& p : v) {
    // Must come before the next step, which overwrites Y with Z.
    if (Axe == 2) p.X = p.Y;
    if (Axe != 0) p.Y = p.Z;
  }
  return v;
}

// The sort keys are the stored colours, with 0 left as 0 and not replaced by FillColor. Triangles
// are numbered from 1, so key k belongs to triangle k + 1.
std::vector<std::int32_t> OwnColours(const TriangleMesh& m) {
  std::vector<std::int32_t> k;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) k.push_back(m.Color(t));
  return k;
}

// Coordinates travel as five values: an unused 0, the three vertices and the first vertex again.
// The count of 4 covers the closed ring without the unused slot.
RecordedCall PolyCall(const char* name, const std::array<TerrainPoint, 3>& v, std::int32_t colour) {
  return {name, base::InvokeKind::Method,
          {Doubles({0, v[0].X, v[1].X, v[2].X, v[0].X}), Doubles({0, v[0].Y, v[1].Y, v[2].Y, v[0].Y}),
           Variant(std::int16_t{4}), Variant(colour)}};
}

// The shaded relief as the system paints it: exchange sort, ramp per colour change.
std::vector<RecordedCall> PlainShaded(const TriangleMesh& m, std::int32_t Axe) {
  double x0, y0, z0, x1, y1, z1;
  m.GetExtents(x0, y0, z0, x1, y1, z1);
  std::vector<RecordedCall> out;
  if (z1 == z0) return out;
  // The light direction is half the extents of the mesh, with Z turned downwards.
  const double xl = (x1 - x0) * 0.5, yl = (y1 - y0) * 0.5, zl = -(z1 - z0) * 0.5;
  // These starting values also bound the range: lo cannot rise above 255 and hi cannot fall below
  // 0, whatever the triangles give.
  double lo = 255, hi = 0;
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double nx, ny, nz;
    m.GetTriangleNormal(t, nx, ny, nz);
    const double d = nx * xl + ny * yl + nz * zl;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // The 0.001 keeps the divisor above zero when all triangles are lit alike.
  const double scale = 253.746 / (hi - lo + 0.001);
  std::array<std::int32_t, 257> table{};
  std::int32_t prev = -1;
  for (std::int32_t k : PlainExchangeOrder(OwnColours(m))) {
    const std::int32_t t = k + 1;
    const std::int32_t colour = m.Color(t) != 0 ? m.Color(t) : m.FillColor();
    // The table is rebuilt only when the colour changes, which the sorted order makes rare. prev
    // starts at -1, a value the test palette does not hold.
    if (colour != prev) FillColorRamp(0, colour, table);
    prev = colour;
    double nx, ny, nz;
    m.GetTriangleNormal(t, nx, ny, nz);
    // With a range well above 0.001, the lowest light value gives s = 1 and the highest 254.7,
    // rounded to 255. The lookup is reversed, so these pick entries 254 and 0 of the ramp: the
    // larger the product with the light vector, the darker the triangle.
    double s = std::nearbyint((nx * xl + ny * yl + nz * zl - lo) * scale + 1);
    s = std::clamp(s, 0.0, 256.0);
    out.push_back(PolyCall("dwPolygon", MappedTriangle(m, t, Axe), table[static_cast<size_t>(255 - s)]));
  }
  return out;
}

// A small terrain: an n x n grid of points with bumpy elevations, two triangles per
// cell, colours from a short palette so that many triangles share a colour.
void FillGrid(TriangleMesh& m, int n, double cell, std::uint32_t seed) {
  // A fixed seed makes the terrain repeatable, so two meshes filled with the same arguments are
  // equal.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> z(0, 10);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) m.AddPoint(i * cell + 0.37, j * cell + 0.61, z(rng));
  }
  const std::array<std::int32_t, 4> palette{0, 0x0000FF, 0x00FF00, 0x804020};
  // Points are added row by row from 1, and this must follow the same order: with n = 6, id(1, 1)
  // is 8. An n x n grid gives 2(n - 1)² triangles, so 50 for n = 6.
  const auto id = [n](int i, int j) { return j * n + i + 1; };
  const auto add = [&](int a, int b, int c) {
    double x[3], y[3], zz[3];
    m.GetPoint(a, x[0], y[0], zz[0]);
    m.GetPoint(b, x[1], y[1], zz[1]);
    m.GetPoint(c, x[2], y[2], zz[2]);
    m.AddTriangle(x[0], y[0], zz[0], a, x[1], y[1], zz[1], b, x[2], y[2], zz[2], c);
    const std::int32_t t = m.TriangleCount();
    // Palette entry 0 means no colour of its own, so part of the triangles exercise the FillColor
    // fallback.
    m.SetColor(t, palette[rng() % palette.size()]);
    m.SetGroup(t, static_cast<std::int32_t>(rng() % 4));
  };
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      add(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      add(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  }
  m.SetFillColor(0x20A0C0);
  m.SetEdgeColor(0x101010);
}

// --- Paint order ---------------------------------------------------------------------------

TEST(ExchangeSortOrder, MatchesThePlainExchangeSortTiesIncluded) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = static_cast<int>(rng() % 40);
    const int range = 1 + static_cast<int>(rng() % 6);
    std::vector<std::int32_t> keys(static_cast<size_t>(n));
    // At most six different values, from -2 to 3, over up to 39 keys: ties are frequent, and they
    // are where a faster sort would differ.
    for (auto& k : keys) k = static_cast<std::int32_t>(rng() % static_cast<unsigned>(range)) - 2;
    SCOPED_TRACE(::testing::PrintToString(keys));
    ASSERT_EQ(ExchangeSortOrder(keys), PlainExchangeOrder(keys));
  }
  struct Case {
    const char* name;
    std::vector<std::int32_t> keys;
  } cases[] = {
      {"empty", {}},
      {"all equal", {5, 5, 5, 5}},
      {"descending with repeats", {9, 9, 8, 8, 7, 7, 1, 1}},
      {"alternating", {1, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"extremes", {INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN}},
  };
  // The extremes would overflow a comparison made by subtracting keys.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExchangeSortOrder(c.keys), PlainExchangeOrder(c.keys));
  }
}

// --- Colour and raster routines ----------------------------------------------------------

TEST(MeshColourRoutines, RampAndBrightness) {
  // Entry 0 already lies one step away from the start colour, so a ramp from black does not begin
  // with 0. A table of one entry is left as it was.
  std::array<std::int32_t, 257> t{};
  FillColorRamp(0, 0xFFFFFF, t);
  EXPECT_EQ(t[0], 0x010101);
  EXPECT_EQ(t[255], 0xFFFFFF);
  EXPECT_EQ(t[256], 0xFFFFFF);  // one step beyond, held
  std::array<std::int32_t, 1> one{42};
  FillColorRamp(0, 0xFFFFFF, one);
  EXPECT_EQ(one[0], 42);

  // The percentage is limited in place, so the caller sees 100 after passing 150.
  std::int32_t percent = 150;
  EXPECT_EQ(AdjustBrightness(0x102030, percent), 0xFFFFFF);
  EXPECT_EQ(percent, 100);
  // 20 percent of 255 is 51, taken from each channel and held at 0: 0x10 becomes 0, 0x40 becomes
  // 0x0D and 0xFF becomes 0xCC.
  percent = -20;  // -51
  EXPECT_EQ(AdjustBrightness(0x1040FF, percent), 0x000DCC);
}

TEST(TriangleScanSpan, MatchesThePointTestSampleBySample) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-20, 20);
  const auto pt = [&](double x, double y, double z) { return TerrainPoint{x, y, z, 0}; };
  std::vector<std::array<TerrainPoint, 3>> tris = {
      {pt(0, 0, 5), pt(10, 0, 6), pt(0, 10, 7)},
      {pt(0, 0, 0), pt(5, 5, 1), pt(10, 10, 2)},            // no plan area
      {pt(0, 0, 0), pt(3000, 1, 1), pt(1500, 2.5, 2)},      // long and thin: wide tolerance lens
      {pt(0.0004, 0, 0), pt(0, 0.0004, 1), pt(0, 0, 2)},    // inside a vertex box
      {pt(1.5, 1.5, 0), pt(4.5, 1.5, 1), pt(1.5, 4.5, 2)},  // vertices on sample rows
  };
  for (int i = 0; i < 200; ++i) tris.push_back({pt(u(rng), u(rng), u(rng)), pt(u(rng), u(rng), u(rng)), pt(u(rng), u(rng), u(rng))});
  for (size_t k = 0; k < tris.size(); ++k) {
    const auto& [A, B, C] = tris[k];
    SCOPED_TRACE(k);
    // The rows start one unit below the triangle and run towards one unit above it, so misses are
    // compared as well as hits.
    const double y0 = std::min({A.Y, B.Y, C.Y}) - 1, y1 = std::max({A.Y, B.Y, C.Y}) + 1;
    for (double y = y0; y <= y1; y += (y1 - y0) / 37 + 0.0001) {
      // Shifts the sample positions against the vertices, once by as little as 0.0005, to reach
      // the edge tolerances of the point test.
      for (double off : {0.0, 0.5, 0.0005}) {
        double f1 = std::min({A.X, B.X, C.X}) - 1 + off, t1 = std::max({A.X, B.X, C.X}) + 1;
        double f2 = f1, t2 = t1;
        std::vector<double> z1, z2;
        std::int32_t n1 = -1, n2 = -1;
        // A coarser step for wide triangles keeps the number of samples, and of slow point tests,
        // down.
        const double step = (t1 - f1) > 100 ? 1 : 0.25;
        PlainScanSpan(A, B, C, y, f1, t1, z1, n1, step);
        TriangleScanSpan(A, B, C, y, f2, t2, z2, n2, step);
        // Exact equality is intended, for the doubles too. On missed rows the last check also
        // demands that zs is reset to its single placeholder.
        ASSERT_EQ(n1, n2) << "y " << y;
        ASSERT_EQ(f1, f2);
        ASSERT_EQ(t1, t2);
        ASSERT_EQ(z1, z2);
      }
    }
  }
  // A row that misses: count 0, ends untouched.
  double from = -3, to = 3;
  // Stale contents and a stale count show that a miss really resets the count.
  std::vector<double> zs{9, 9};
  std::int32_t count = 7;
  TriangleScanSpan(tris[0][0], tris[0][1], tris[0][2], 50, from, to, zs, count, 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(from, -3);
  EXPECT_EQ(to, 3);
}

// --- Draw -------------------------------------------------------------------------------------

TEST(TriangleMeshDraw, OutlinesFillsHiddenGroupsAndViewPlanes) {
  TriangleMesh m;
  m.AddPoint(0, 0, 5);
  m.AddPoint(1, 0, 6);
  m.AddPoint(0, 1, 7);
  // Four triangles share one outline and differ in group and colour. Group 3 is hidden below, so
  // only the first and third are expected. Group 2 has the same kind of property set to 0 and
  // stays visible.
  for (int g : {1, 3, 2, 3}) {
    m.AddTriangle(0, 0, 5, 1, 1, 0, 6, 2, 0, 1, 7, 3);
    m.SetGroup(m.TriangleCount(), g);
  }
  m.SetColor(1, 0x0000FF);  // the others have no colour: FillColor
  m.SetFillColor(0x00FF00);
  m.SetEdgeColor(0x333333);
  m.SetClassProperty("K3-Hidden", Variant(std::int32_t{1}));
  m.SetClassProperty("K2-Hidden", Variant(std::int32_t{0}));

  struct Case {
    std::int32_t view_as, axe;
    std::vector<RecordedCall> expected;
  };
  // The first triangle can stand in for the others because their vertices are the same.
  const auto v = [&](std::int32_t axe) { return MappedTriangle(m, 1, axe); };
  const std::vector<Case> cases = {
      {0, 0, {PolyCall("dwPolyLine", v(0), 0x333333), PolyCall("dwPolyLine", v(0), 0x333333)}},
      {1, 1, {PolyCall("dwPolygon", v(1), 0x0000FF), PolyCall("dwPolygon", v(1), 0x00FF00)}},
      {2, 2,
       {PolyCall("dwPolygon", v(2), 0x0000FF), PolyCall("dwPolyLine", v(2), 0x333333),
        PolyCall("dwPolygon", v(2), 0x00FF00), PolyCall("dwPolyLine", v(2), 0x333333)}},
      {5, 0, {}},
      {-1, 0, {}},
  };
  // Axe 2 sends the Y and Z of the vertices.
  EXPECT_EQ(PolyCall("x", v(2), 0).args[0], Doubles({0, 0, 0, 1, 0}));
  EXPECT_EQ(PolyCall("x", v(2), 0).args[1], Doubles({0, 5, 6, 7, 5}));
  // ViewAs 0 outlines, 1 fills, and 2 fills and outlines triangle by triangle; 5 and -1 draw
  // nothing. The fills keep the mesh order: sorted by own colour, the uncoloured triangle with key
  // 0 would come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ViewAs " << c.view_as << " Axe " << c.axe);
    RecordingCanvas canvas;
    m.Draw(&canvas, c.view_as, c.axe);
    EXPECT_EQ(canvas.calls, c.expected);
    EXPECT_TRUE(canvas.EachNameLookedUpOnce());
  }
}

TEST(TriangleMeshDraw, ShadedReliefLightAndOrder) {
  TriangleMesh m;
  FillGrid(m, 6, 3.0, 5);
  double x0, y0, z0, x1, y1, z1;
  m.GetExtents(x0, y0, z0, x1, y1, z1);
  for (std::int32_t view_as : {3, 4}) {
    SCOPED_TRACE(view_as);
    RecordingCanvas canvas;
    // Values that cannot be mistaken for results, so the checks prove that Draw hands the light
    // vector back.
    double xl = 99, yl = 99, zl = 99;
    m.Draw(&canvas, view_as, 1, &xl, &yl, &zl);
    EXPECT_EQ(xl, (x1 - x0) * 0.5);
    EXPECT_EQ(yl, (y1 - y0) * 0.5);
    EXPECT_EQ(zl, -(z1 - z0) * 0.5);
    std::vector<RecordedCall> expected = PlainShaded(m, 1);
    ASSERT_EQ(expected.size(), 50u);
    // ViewAs 4 adds the outlines after all the fills and in mesh order, unlike ViewAs 2, which
    // alternates them. An outline drawn earlier could be covered by a neighbour's fill.
    if (view_as == 4) {
      for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
        expected.push_back(PolyCall("dwPolyLine", MappedTriangle(m, t, 1), m.EdgeColor()));
      }
    }
    EXPECT_EQ(canvas.calls, expected);
    EXPECT_TRUE(canvas.EachNameLookedUpOnce());
  }
  // Without an elevation range: no relief, the outlines still come.
  TriangleMesh flat;
  // Equal elevations leave no range to shade, so the single expected call is the outline.
  flat.AddPoint(0, 0, 1);
  flat.AddPoint(1, 0, 1);
  flat.AddPoint(0, 1, 1);
  flat.AddTriangle(0, 0, 1, 1, 1, 0, 1, 2, 0, 1, 1, 3);
  RecordingCanvas canvas;
  flat.Draw(&canvas, 4);
  ASSERT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(canvas.calls[0].name, "dwPolyLine");
}

TEST(TriangleMeshDraw, CanvasErrorsReachTheCaller) {
  TriangleMesh m;
  FillGrid(m, 3, 1.0, 1);
  RecordingCanvas canvas;
  // The canvas lacks dwPolygon, which ViewAs 1 needs. The error must come through unchanged, and
  // one lookup shows that drawing stopped at the first failure.
  canvas.OnlyMembers({"dwPolyLine"});
  try {
    m.Draw(&canvas, 1);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrNoSuchMember);
  }
  EXPECT_EQ(canvas.Lookups("dwPolygon"), 1);
  try {
    m.Draw(nullptr, 0);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrObjectNotSet);
  }
  // Drawing without a canvas is an error only when there is a triangle to draw.
  TriangleMesh empty;
  EXPECT_NO_THROW(empty.Draw(nullptr, 2));  // nothing to draw, nothing called
}

// --- DrawImageMap against the plain per-pixel painting ---------------------------------------

struct RasterDevice {
  // A memory bitmap behind a scripted canvas. The conversions return single precision, and rows
  // count downwards from y1: with scale 1, x0 = -30 and y1 = 20, the point (0, 0) lands on pixel
  // (30, 20).
  RasterDevice(int w, int h, double scale, double x0, double y1, int rop) {
    dc = gdi::CreateCompatibleDC(0);
    bmp = gdi::CreateBitmap(w, h, 1, 32, nullptr);
    old = gdi::SelectObject(dc, bmp);
    gdi::SetROP2(dc, rop);
    canvas.On("ScaleWidth", [w](auto) { return Variant(std::int32_t{w}); });
    canvas.On("ScaleHeight", [h](auto) { return Variant(std::int32_t{h}); });
    canvas.On("xToPix", [=](std::span<Variant> a) { return Variant(static_cast<float>((a[0].ToDouble() - x0) * scale)); });
    canvas.On("yToPix", [=](std::span<Variant> a) { return Variant(static_cast<float>((y1 - a[0].ToDouble()) * scale)); });
    // The callback keeps a pointer to this object, so the device must not be copied or moved once
    // built.
    canvas.On("hDC", [this](auto) { return Variant(static_cast<std::int32_t>(dc)); });
  }
  ~RasterDevice() {
    // GDI does not delete a bitmap that is still selected, so the old one goes back first and the
    // DC is deleted last.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bmp);
    gdi::DeleteDC(dc);
  }
  gdi::HDC dc;
  gdi::HBITMAP bmp;
  gdi::HGDIOBJ old;
  RecordingCanvas canvas;
};

void PlainDrawImageMap(const TriangleMesh& m, base::Object& dev, std::int32_t Axe) {
  double x0, y0, z0, x1, y1, z1;
  m.GetExtents(x0, y0, z0, x1, y1, z1);
  if (z1 == z0) return;
  // The range is cut into 256 steps while the table has 257 entries, since the highest point falls
  // exactly on index 256. For elevations 0 to 10, a sample at 5 gives index 128.
  const double step = (z1 - z0) / 256;
  const float W = base::CallByName(dev, "ScaleWidth", base::InvokeKind::PropertyGet).ToSingle();
  const float H = base::CallByName(dev, "ScaleHeight", base::InvokeKind::PropertyGet).ToSingle();
  std::array<std::int32_t, 257> table{};
  std::int32_t prev = -1;
  for (std::int32_t k : PlainExchangeOrder(OwnColours(m))) {
    const std::int32_t t = k + 1;
    auto v = MappedTriangle(m, t, Axe);
    const std::int32_t colour = m.Color(t) != 0 ? m.Color(t) : m.FillColor();
    // Only X and Y become pixels. Z stays in mesh units, so the scan interpolates elevations
    // directly at pixel positions.
    for (auto& p : v) {
      std::array<Variant, 1> a{Variant(p.X)};
      p.X = base::CallByName(dev, "xToPix", base::InvokeKind::Method, a).ToDouble();
      a[0] = Variant(p.Y);
      p.Y = base::CallByName(dev, "yToPix", base::InvokeKind::Method, a).ToDouble();
    }
    Extents box;
    ResetBounds(box);
    for (auto& p : v) ExtendBounds(box, p);
    // One pixel of margin lets the scan start outside the triangle and find its edges itself.
    box.Min.X -= 1, box.Min.Y -= 1, box.Max.X += 1, box.Max.Y += 1;
    if (colour != prev) FillColorRamp(0, colour, table);
    prev = colour;
    // Rows start at the fractional top of the box and are counted in single precision, so they
    // need not fall on whole pixels. The rounding to a pixel happens later, in CLng.
    for (float y = static_cast<float>(box.Min.Y); y <= box.Max.Y; y = y + 1.0f) {
      if (!(0 < y && y < H)) continue;
      double from = box.Min.X, to = box.Max.X;
      std::vector<double> zs;
      std::int32_t n = 0;
      PlainScanSpan(v[0], v[1], v[2], y, from, to, zs, n, 1);
      // Stays 0 when the row misses the triangle, which suppresses the closing stroke below.
      std::int32_t c = 0;
      double x = from, xs = 0;
      for (std::int32_t j = 1; j <= n; ++j) {
        double idx = base::Int(SafeDivide(zs[static_cast<size_t>(j)] - z0, step));
        idx = std::clamp(idx, 0.0, 256.0);
        c = table[static_cast<size_t>(idx)];
        // x moves on before it is used, so sample j lands at from + j - 2: the first sample of a
        // run starting at 10 is painted at 9.
        x = x + 1;
        xs = x - 2;
        if (0 < xs && xs < W) {
          const auto dc = static_cast<gdi::HDC>(base::CallByName(dev, "hDC", base::InvokeKind::PropertyGet).ToLong());
          // The stroke reaches from y - 1 to y + 1, so neighbouring rows overlap. Which stroke
          // comes last decides the pixel with a copy pen, and the number of strokes decides it
          // with an xor pen.
          DrawLineDC(dc, base::CLng(xs), base::CLng(y - 1.0), base::CLng(xs), base::CLng(y + 1.0), c);
        }
      }
      // One more stroke to the right of the last sample, in that sample's colour. It is not tested
      // against the window, unlike the strokes above.
      if (c != 0) {
        const auto dc = static_cast<gdi::HDC>(base::CallByName(dev, "hDC", base::InvokeKind::PropertyGet).ToLong());
        DrawLineDC(dc, base::CLng(xs + 1), base::CLng(static_cast<double>(y)), base::CLng(xs + 2),
                   base::CLng(static_cast<double>(y)), c);
      }
    }
    base::CallByName(dev, "Refresh", base::InvokeKind::Method);
  }
}

TEST(TriangleMeshDrawImageMap, SamePixelsAsThePlainPainting) {
  struct Case {
    const char* name;
    int grid;
    double cell, scale;
    std::int32_t axe;
    int rop;
    double overhang = 0;  // px the mesh reaches past the window's left and top
  } cases[] = {
      {"plan view", 7, 4.0, 5.3, 0, gdi::R2_COPYPEN},
      {"X-Z plane", 5, 2.5, 7.1, 1, gdi::R2_COPYPEN},
      {"Y-Z plane, crossing the border", 6, 10.0, 3.0, 2, gdi::R2_COPYPEN},
      {"xor pen", 6, 3.0, 4.0, 0, gdi::R2_XORPEN},
      {"far past every side", 9, 10.0, 6.3, 0, gdi::R2_COPYPEN, 217.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    FillGrid(m, c.grid, c.cell, 3);
    double x0, y0, z0, x1, y1, z1;
    m.GetExtents(x0, y0, z0, x1, y1, z1);
    // The overhang is given in pixels and moves the view's origin into the mesh. In the last case
    // 217.5 px at scale 6.3 is about 34.5 units; the mesh is 504 px wide and high, so it also
    // passes the right and bottom sides.
    const double vx0 = (c.axe == 2 ? y0 : x0) + c.overhang / c.scale;
    const double vy1 = (c.axe == 0 ? y1 : z1) - c.overhang / c.scale;
    const int w = 120, h = 90;
    RasterDevice plain(w, h, c.scale, vx0, vy1, c.rop), fast(w, h, c.scale, vx0, vy1, c.rop);
    PlainDrawImageMap(m, plain.canvas, c.axe);
    m.DrawImageMap(&fast.canvas, c.axe);
    int painted = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto p = gdi::GetPixel(plain.dc, x, y);
        ASSERT_EQ(p, gdi::GetPixel(fast.dc, x, y)) << x << "," << y;
        painted += p != 0;
      }
    }
    // Two blank bitmaps would be equal as well, so a minimum of painted pixels is required.
    EXPECT_GT(painted, 200);
    // The pixels must match while the device is asked far less: one hDC and one Refresh for the
    // whole mesh, against one Refresh per triangle in the plain painting.
    EXPECT_EQ(fast.canvas.Invokes("hDC"), 1);
    EXPECT_EQ(fast.canvas.Invokes("Refresh"), 1);
    EXPECT_EQ(plain.canvas.Invokes("Refresh"), m.TriangleCount());
    EXPECT_TRUE(fast.canvas.EachNameLookedUpOnce());
  }
}

// A TIN seen from far away, through a view 6.6e8 px off (a section's TIN at national-grid
// coordinates drawn through the section view), never ended: y + 1 == y in single
// precision. One so large that it covers the window paints all of it, walking only the
// window.
TEST(TriangleMeshDrawImageMap, TrianglesFarOutsideTheWindowEndAtOnce) {
  const int w = 60, h = 40;
  TriangleMesh far;
  FillGrid(far, 4, 10.0, 5);
  // Near 6.6e8 neighbouring single-precision values are 64 apart, so adding 1 to a row rounds back
  // to the same row.
  RasterDevice away(w, h, 1.0, 6.6e8, -6.6e8, gdi::R2_COPYPEN);
  far.DrawImageMap(&away.canvas, 0);
  EXPECT_EQ(away.canvas.Invokes("hDC"), 0);  // nothing to paint

  TriangleMesh huge;
  huge.AddPoint(-4e9, -4e9, 0);
  huge.AddPoint(4e9, -4e9, 10);
  huge.AddPoint(0, 4e9, 20);
  huge.AddTriangle(-4e9, -4e9, 0, 1, 4e9, -4e9, 10, 2, 0, 4e9, 20, 3);
  huge.SetColor(1, 0x00FF00);
  // Puts the mesh origin in the middle of the window. The elevation there is 12.5 in a range of 0
  // to 20, so the ramp index is about 160 and the colour is clearly not black.
  RasterDevice over(w, h, 1.0, -w / 2.0, h / 2.0, gdi::R2_COPYPEN);
  huge.DrawImageMap(&over.canvas, 0);
  // The outermost ring of pixels is left out of the check.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) ASSERT_NE(gdi::GetPixel(over.dc, x, y), 0u) << x << "," << y;
  }
}

// --- InitQ3D ----------------------------------------------------------------------------------

TEST(TriangleMeshInitQ3D, LoadsPointsAndTrianglesAndPassesFailuresOver) {
  TriangleMesh m;
  m.AddPoint(0, 0, 0);
  m.AddPoint(4, 0, 2);
  m.AddPoint(0, 2, 4);
  m.AddTriangle(0, 0, 0, 1, 4, 0, 2, 2, 0, 2, 4, 3);
  m.AddTriangle(0, 0, 0, 1, 0, 2, 4, 3, 4, 0, 2, 2);
  m.SetColor(2, 0x00FF00);
  m.SetFillColor(0x123456);

  RecordingCanvas viewer;
  // The 7 is an arbitrary object number that must come back as the first argument of the vertex
  // and polygon calls.
  viewer.On("NewObject", [](auto) { return Variant(std::int32_t{7}); });
  int polys = 0;
  viewer.On("NewPoly", [&](auto) -> Variant {
    // Only the second polygon fails. Its corners are still sent, under the number of the last
    // polygon that was made.
    if (++polys == 2) throw base::Error(5);
    return Variant(std::int32_t{polys});
  });
  // A failure here must not keep DrawScene from being called.
  viewer.On("AutoCenter", [](auto) -> Variant { throw base::Error(5); });
  m.InitQ3D(&viewer);

  const auto L = [](std::int32_t v) { return Variant(v); };
  const auto D = [](double v) { return Variant(v); };
  const auto M = base::InvokeKind::Method;
  // Vertices are sent relative to the middle of the extents. The mesh spans 4, 2 and 4 units from
  // 0, so the middle is (2, 1, 2) and the point (4, 0, 2) becomes (2, -1, 0).
  const std::vector<RecordedCall> expected = {
      {"NewObject", M, {}},
      {"AddVertex", M, {L(7), D(-2), D(-1), D(-2)}},
      {"AddVertex", M, {L(7), D(2), D(-1), D(0)}},
      {"AddVertex", M, {L(7), D(-2), D(1), D(2)}},
      {"NewPoly", M, {L(7), L(0)}},  // no colour of its own: 0 goes to the viewer
      {"AddPolyVert", M, {L(7), L(1), L(1)}},
      {"AddPolyVert", M, {L(7), L(1), L(2)}},
      {"AddPolyVert", M, {L(7), L(1), L(3)}},
      {"NewPoly", M, {L(7), L(0x00FF00)}},  // fails: the polygon number stays 1
      {"AddPolyVert", M, {L(7), L(1), L(1)}},
      {"AddPolyVert", M, {L(7), L(1), L(3)}},
      {"AddPolyVert", M, {L(7), L(1), L(2)}},
      {"NormalizeScene", M, {}},
      {"AutoCenter", M, {}},
      {"DrawScene", M, {}},
  };
  EXPECT_EQ(viewer.calls, expected);
  EXPECT_TRUE(viewer.EachNameLookedUpOnce());
}

}  // namespace mesh_drawing_test
}  // namespace mdv::terrain
