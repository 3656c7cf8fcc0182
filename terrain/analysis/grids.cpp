// A TIN on regular grids: resampled as a square quad grid, painted as a levelling map
// against a plane, turned into slope arrows; and its calls into the surface
// generators (butterfly subdivision, kriging).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "platform/gdi/gdi.h"
#include "terrain/analysis/draw_calls.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/generators/generators.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {

namespace gdi = platform::gdi;
using base::Variant;

namespace {

// One cosmetic pen per colour for the whole painting.
class PenCache {
 public:
  ~PenCache() {
    for (const auto& [colour, pen] : pens_) gdi::DeleteObject(pen);
  }
  void Line(gdi::HDC dc, int x0, int y0, int x1, int y1, std::int32_t colour) {
    auto it = pens_.find(colour);
    if (it == pens_.end()) {
      it = pens_.emplace(colour, gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(colour))).first;
    }
    gdi::LineWithPen(dc, it->second, x0, y0, x1, y1);
  }

 private:
  std::map<std::int32_t, gdi::HPEN> pens_;
};

std::int32_t Pixel(double v) { return base::CLng(v); }

}  // namespace

std::unique_ptr<QuadMesh> TriangleMesh::GetSquareQuadMesh(std::int32_t NumCells, double BaseQuote) {
  auto quads = std::make_unique<QuadMesh>();
  quads->SetModel(tdSquareQuadMesh);
  if (NumCells < 1) return quads;

  // The box relative to the extents' lower-left corner, so that the grid is the same
  // wherever the survey lies; only a node's final position adds the corner back.
  const double ox = bounds_.Min.X, oy = bounds_.Min.Y;
  const double ex = bounds_.Max.X - ox, ey = bounds_.Max.Y - oy;
  // Empty or unbounded extents give no grid.
  if (!(ex >= 0) || !(ey >= 0) || !std::isfinite(ex) || !std::isfinite(ey) || !std::isfinite(ox) ||
      !std::isfinite(oy))
    return quads;
  const double dx = ex / 20, dy = ey / 20;
  const double left = -dx, bottom = -dy;
  const double w = (ex + dx) - left, h = (ey + dy) - bottom;
  // The square's side: the box grows along its shorter axis, up or right.
  const double side = std::max(w, h);
  const double top = bottom + side;
  // The step is base / NumCells, base the floored side; below one map unit
  // (geographic coordinates) the floor is 0 and the side itself is taken.
  const double floored = std::floor(side);
  const double base = floored > 0 ? floored : side;
  if (!(base > 0)) return quads;
  // Cells a side: the largest k with k * base / NumCells <= side, decided on the exact
  // step, not its rounding (the far column and row are kept whenever they fit).
  std::int64_t cells = NumCells;
  if (base != side) {
    const double most = std::floor(side * NumCells / base);
    cells = static_cast<std::int64_t>(most);
    // k * base is a whole number held exactly; fma gives the sign of side * N - k * base.
    auto fits = [&](std::int64_t k) {
      return std::fma(side, static_cast<double>(NumCells), -(static_cast<double>(k) * base)) >= 0;
    };
    while (cells > 0 && !fits(cells)) --cells;
    while (fits(cells + 1)) ++cells;
  }
  const std::int64_t n1 = cells + 1;  // nodes a side
  if (!(static_cast<double>(n1) * static_cast<double>(n1) < 2e9)) return quads;
  // Node k of an axis from its index alone: neighbouring quads share it bit for bit.
  auto offset = [&](std::int64_t k) { return static_cast<double>(k) * base / NumCells; };
  std::vector<double> xs(static_cast<std::size_t>(n1)), ys(static_cast<std::size_t>(n1));
  for (std::int64_t k = 0; k < n1; ++k) {
    xs[static_cast<std::size_t>(k)] = ox + (left + offset(k));
    ys[static_cast<std::size_t>(k)] = oy + (top - offset(k));
  }

  // Nodes column by column from the west, each column from the north down.
  std::vector<TerrainPoint> node(static_cast<std::size_t>(n1 * n1));
  auto at = [&](std::int64_t col, std::int64_t row) -> TerrainPoint& {
    return node[static_cast<std::size_t>(col * n1 + row)];
  };
  for (std::int64_t col = 0; col < n1; ++col) {
    const double x = xs[static_cast<std::size_t>(col)];
    for (std::int64_t row = 0; row < n1; ++row) {
      const double y = ys[static_cast<std::size_t>(row)];
      at(col, row) = TerrainPoint{x, y, InterpolateZ(x, y, BaseQuote), 0};
    }
  }
  // A cell's corners: top-left, bottom-left, bottom-right, top-right (counter-clockwise
  // with Y up); cells join nodes of one column and the next only.
  for (std::int64_t col = 0; col < cells; ++col) {
    for (std::int64_t row = 0; row < cells; ++row) {
      const TerrainPoint& a = at(col, row);
      const TerrainPoint& b = at(col, row + 1);
      const TerrainPoint& c = at(col + 1, row + 1);
      const TerrainPoint& d = at(col + 1, row);
      quads->AddQuad(a.X, a.Y, a.Z, b.X, b.Y, b.Z, c.X, c.Y, c.Z, d.X, d.Y, d.Z);
    }
  }
  return quads;
}

void TriangleMesh::LevellingSystem(base::Object* pDest, double zPlane, double /*zlivell*/,
                                   std::int32_t CUp1, std::int32_t CUp2, std::int32_t cDwn1,
                                   std::int32_t cDwn2) {
  last_error_code_ = ecNoErrors;
  enum : std::size_t { kScaleWidth, kScaleHeight, kHDC, kRefresh };
  MemberCalls dest(pDest, {"ScaleWidth", "ScaleHeight", "hDC", "Refresh"});
  const float W = dest.Get(kScaleWidth).ToSingle();
  const float H = dest.Get(kScaleHeight).ToSingle();

  const double su = (bounds_.Max.Z - zPlane) / 256;
  const double sd = (zPlane - bounds_.Min.Z) / 256;
  std::vector<std::int32_t> up(257), down(257);
  FillColorRamp(CUp1, CUp2, up);
  FillColorRamp(cDwn1, cDwn2, down);
  auto colour = [&](double z) {
    const bool below = z < zPlane;
    double idx = below ? std::floor(SafeDivide(zPlane - z, sd)) : std::floor(SafeDivide(z - zPlane, su));
    if (idx >= 256) idx = 256;
    if (!(idx > 0)) idx = 0;
    return (below ? down : up)[static_cast<std::size_t>(idx)];
  };

  const std::int32_t n = TriangleCount();
  const MeshTriangleReader tris = triangles_.reader();
  PenCache pens;
  std::vector<double> zs;
  for (std::int32_t t = 1; t <= n; ++t) {
    CurrentStatus().SendEvents(std::min<std::int32_t>(base::CLng(static_cast<double>(t) / n * 100), 100), true);
    if (TakeCancel()) {
      last_error_code_ = ecInterruptByUser;
      return;
    }
    const MeshTriangle tri = tris[At(t)];
    Extents box;
    ResetBounds(box);
    ExtendBounds(box, tri.V1);
    ExtendBounds(box, tri.V2);
    ExtendBounds(box, tri.V3);
    box.Min.X -= 1, box.Min.Y -= 1, box.Max.X += 1, box.Max.Y += 1;
    // The surface's context cannot change while its triangle is painted.
    gdi::HDC dc = 0;
    bool have_dc = false;
    const bool reach = WithinReach(box, W, H);
    const PixelWalk cols = ClipWalk(box.Min.X, box.Max.X, W);
    const std::int64_t rows = static_cast<std::int64_t>(H) + 2;
    double y = FirstStepAbove(box.Min.Y, 0);
    for (std::int64_t r = 0; reach && r < rows && y <= box.Max.Y && y < H; ++r, y += 1) {
      double x0 = cols.from, x1 = cols.to;
      std::int32_t m = 0;
      TriangleScanSpan(tri.V1, tri.V2, tri.V3, y, x0, x1, zs, m, 1);
      if (m == 0) continue;
      if (!have_dc) {
        dc = static_cast<gdi::HDC>(dest.Get(kHDC).ToLong());
        have_dc = true;
      }
      std::int32_t c = 0;
      double xp = 0;
      for (std::int32_t j = 1; j <= m; ++j) {
        c = colour(zs[At(j)]);
        xp = x0 + j - 2;
        if (0 < xp && xp < W) pens.Line(dc, Pixel(xp), Pixel(y - 1), Pixel(xp), Pixel(y + 1), c);
      }
      if (c != 0 && !(cols.cut_right && !(xp + 1 < W))) {
        pens.Line(dc, Pixel(xp + 1), Pixel(y), Pixel(xp + 2), Pixel(y), c);
      }
    }
    dest.Call(kRefresh);
  }
  CurrentStatus().SendEvents(100, false);
}

base::CollectionPtr TriangleMesh::GetVectorMap(std::int32_t xCells, std::int32_t yCells, double ArrowSize) {
  auto arrows = std::make_shared<base::Collection>();
  if (xCells < 3 || yCells < 3) return arrows;
  const double dx = (bounds_.Max.X - bounds_.Min.X) / xCells;
  const double dy = (bounds_.Max.Y - bounds_.Min.Y) / yCells;
  // No spacing to take a slope over.
  if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return arrows;
  const auto nx = At(xCells), ny = At(yCells);
  std::vector<double> X(nx + 1), Y(ny + 1), Z((nx + 1) * (ny + 1));
  for (std::size_t i = 1; i <= nx; ++i) X[i] = bounds_.Min.X + static_cast<double>(i - 1) * dx;
  for (std::size_t j = 1; j <= ny; ++j) Y[j] = bounds_.Min.Y + static_cast<double>(j - 1) * dy;
  for (std::size_t j = 1; j <= ny; ++j) {
    for (std::size_t i = 1; i <= nx; ++i) Z[i + j * (nx + 1)] = InterpolateZ(X[i], Y[j], 0);
  }
  std::vector<GradientVector> G((nx + 1) * (ny + 1));
  GridGradient(X, Y, Z, xCells, yCells, G);
  for (std::size_t i = 1; i <= nx; ++i) {
    for (std::size_t j = 1; j <= ny; ++j) {
      const GradientVector& g = G[i + j * (nx + 1)];
      if (g.DzDx == 0 || g.DzDy == 0) continue;
      TerrainPoint p1{X[i] + g.DzDx, Y[j] + g.DzDy, 0, 0};
      TerrainPoint p2{X[i], Y[j], 0, 0};
      ExtendSegment(p1, p2, ArrowSize - PointDistance2D(p1, p2), 1);
      auto arrow = std::make_shared<PointList>();
      arrow->Model = tdPolyline;
      arrow->AddVertex(p1.X, p1.Y, 0, 0);
      arrow->AddVertex(p2.X, p2.Y, 0, 0);
      arrows->Add(Variant(arrow));
    }
  }
  return arrows;
}

void TriangleMesh::ButterflySubdivision(std::int32_t nTimes) {
  const double mx = bounds_.Min.X, my = bounds_.Min.Y, mz = bounds_.Min.Z;
  std::vector<PointTriangle>& table = ButterflyTriangles();
  const std::int32_t n = TriangleCount();
  table.assign(At(n) + 1, PointTriangle{});
  const MeshTriangleReader tris = triangles_.reader();
  auto shifted = [&](const TerrainPoint& p) { return TerrainPoint{p.X - mx, p.Y - my, p.Z - mz, p.T}; };
  for (std::int32_t t = 1; t <= n; ++t) {
    const MeshTriangle tri = tris[At(t)];
    table[At(t)] = PointTriangle{shifted(tri.V1), shifted(tri.V2), shifted(tri.V3)};
  }
  {
    PointList shifted_points;
    for (std::size_t i = 1; i < points().size(); ++i) {
      const TerrainPoint& p = points()[i];
      shifted_points.AddVertex(p.X - mx, p.Y - my, p.Z - mz, p.T);
    }
    PointListToGridVertices(shifted_points);
  }
  ButterflySubdivide(nTimes, "Global");

  // Fresh triangles (colour 0, not selected, group 0) and points, the corner added back.
  const std::size_t count = table.empty() ? 0 : table.size() - 1;
  std::vector<MeshTriangle> records(count + 1);
  auto back = [&](const TerrainPoint& p) { return TerrainPoint{p.X + mx, p.Y + my, p.Z + mz, p.T}; };
  for (std::size_t t = 1; t <= count; ++t) {
    records[t].V1 = back(table[t].V1);
    records[t].V2 = back(table[t].V2);
    records[t].V3 = back(table[t].V3);
  }
  const std::unique_ptr<PointList> grid = GridVerticesToPointList();
  std::vector<TerrainPoint> pts(At(grid->Count()) + 1);
  for (std::int32_t i = 1; i <= grid->Count(); ++i) {
    TerrainPoint& p = pts[At(i)];
    grid->GetPoint(i, p.X, p.Y, p.Z);
    p = TerrainPoint{p.X + mx, p.Y + my, p.Z + mz, 0};
  }
  triangles_.ReplacePoints(std::move(pts));
  triangles_.resize(0);
  triangles_.reserve(count + 1);
  for (std::size_t t = 1; t <= count; ++t) triangles_.push_back(records[t]);
}

void TriangleMesh::KrigeSet(std::int32_t key, const base::Variant& value) {
  SetKrigingParameter(static_cast<cKrigingConstants>(key), value);
  if (key == KG_DEFAULT) {
    const double dx = bounds_.Max.X - bounds_.Min.X;
    const double dy = bounds_.Max.Y - bounds_.Min.Y;
    SetKrigingParameter(KG_MaxPntRadius, Variant(std::sqrt(dy * dy + dx * dx)));
  }
}

void TriangleMesh::KrigeGet(std::int32_t key, base::Variant& value) const {
  value = GetKrigingParameter(static_cast<cKrigingConstants>(key));
}

std::unique_ptr<QuadMesh> TriangleMesh::GetKriging() { return KrigeToQuadMesh(*this); }

}  // namespace mdv::terrain
