// B-spline surfaces: the control grid over a TIN's box takes the TIN's elevations,
// and the surface's nodes become a regular TIN (or the TIN's new elevations).

#include "terrain/analysis/cubic_surface_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/numbers.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr std::int32_t kOrder = 3;

// The indexes i whose basis function of order 3 can be non-zero at t: those of the
// knot interval holding t. Empty (all of them to be summed) when t is outside the
// knots or the knots are not the open uniform ones of n + 1 controls.
bool SupportRange(std::int32_t n, double t, std::int32_t& lo, std::int32_t& hi) {
  const double end = n - kOrder + 2;
  if (n < kOrder - 1 || !(t >= 0 && t < end)) return false;
  const std::int32_t span = kOrder - 1 + static_cast<std::int32_t>(std::floor(t));
  lo = std::max(0, span - kOrder + 1);
  hi = std::min(n, span);
  return true;
}

}  // namespace

void cCubicSurface::FillKnotVector(std::vector<std::int32_t>& knots, std::int32_t n, std::int32_t k) {
  knots.assign(At(n + k) + 1, 0);
  for (std::int32_t j = 0; j <= n + k; ++j) {
    if (j < k) {
      knots[At(j)] = 0;
    } else if (j <= n) {
      knots[At(j)] = j - k + 1;
    } else {
      knots[At(j)] = n - k + 2;
    }
  }
}

double cCubicSurface::BasisValue(std::int32_t i, std::int32_t k, std::span<const std::int32_t> knots,
                                 double t) {
  const double a = knots[At(i)], b = knots[At(i + 1)];
  if (k == 1) return (a <= t && t < b) ? 1 : 0;
  const double c = knots[At(i + k - 1)], d = knots[At(i + k)];
  double v = 0;
  if (c - a != 0) v = (t - a) / (c - a) * BasisValue(i, k - 1, knots, t);
  if (d - b != 0) v = v + (d - t) / (d - b) * BasisValue(i + 1, k - 1, knots, t);
  return v;
}

void cCubicSurface::SetGridSize(double xmin, double ymin, double zmin, double xmax, double ymax,
                                double zmax) {
  minX_ = xmin, minY_ = ymin, minZ_ = zmin;
  maxX_ = xmax, maxY_ = ymax, maxZ_ = zmax;
}

void cCubicSurface::Init() {
  const float W = static_cast<float>(maxX_ - minX_);
  const float H = static_cast<float>(maxY_ - minY_);
  NodesX = static_cast<std::int32_t>(std::floor(W / CellSize)) + 1;
  NodesY = static_cast<std::int32_t>(std::floor(H / CellSize)) + 1;
  nodes_.assign(At(NodesX) * At(NodesY), TerrainPoint{});
  for (std::int32_t j = 1; j <= NodesY; ++j) {
    for (std::int32_t i = 1; i <= NodesX; ++i) {
      nodes_[At(j - 1) * At(NodesX) + At(i - 1)] =
          TerrainPoint{(i - 1) * CellSize + minX_, (j - 1) * CellSize + minY_, 0, 0};
    }
  }
  const auto a = static_cast<std::int32_t>(std::floor(std::sqrt(static_cast<double>(Accuracy))));
  std::int32_t b = a;
  if (a * b < Accuracy) b = (1 - a) * b + Accuracy;
  const float dx = static_cast<float>(W / static_cast<double>(a - 1));
  const float dy = static_cast<float>(H / static_cast<double>(b - 1));
  KnotCount = 0;
  knots_.assign(1, TerrainPoint{});
  for (std::int32_t j = 1; j <= b; ++j) {
    for (std::int32_t i = 1; i <= a; ++i) {
      // The single-precision spacing rounds either way: the last row and column sit on
      // the box's upper edges themselves, so the surface covers the box exactly, never
      // stopping short of it nor reaching off it, where the mesh has no elevation.
      const double x = i == a ? maxX_ : std::min((i - 1) * static_cast<double>(dx) + minX_, maxX_);
      const double y = j == b ? maxY_ : std::min((j - 1) * static_cast<double>(dy) + minY_, maxY_);
      knots_.push_back(TerrainPoint{x, y, 0, 0});
      ++KnotCount;
    }
  }
  n_ = a - 1;
  m_ = b - 1;
}

void cCubicSurface::GetKnot(std::int32_t index, double& X, double& Y, double& Z) const {
  if (index < 1 || index > KnotCount) return;
  const TerrainPoint& k = knots_[At(index)];
  X = k.X, Y = k.Y, Z = k.Z;
}

void cCubicSurface::SetKnot(std::int32_t index, double X, double Y, double Z) {
  if (index < 1 || index > KnotCount) return;
  knots_[At(index)] = TerrainPoint{X, Y, Z, 0};
}

void cCubicSurface::GetNode(std::int32_t column, std::int32_t row, double& X, double& Y, double& Z) const {
  if (column < 1 || column > NodesX || row < 1 || row > NodesY) return;
  const TerrainPoint& p = nodes_[At(row - 1) * At(NodesX) + At(column - 1)];
  X = p.X, Y = p.Y, Z = p.Z;
}

void cCubicSurface::GetOriginalNode(std::int32_t column, std::int32_t row, float& x, float& y) const {
  if (column < 1 || column > NodesX || row < 1 || row > NodesY) return;
  const TerrainPoint& p = nodes_[At(row - 1) * At(NodesX) + At(column - 1)];
  x = static_cast<float>(p.X - minX_);
  y = static_cast<float>(p.Y - minY_);
}

void cCubicSurface::SPlineSurface(double /*unused*/, bool fullSum) {
  LastErrorCode = 0;
  const std::int32_t n = n_, m = m_;
  auto P = [&](std::int32_t r, std::int32_t c) -> const TerrainPoint& {
    return knots_[At(r) * At(n + 1) + At(c) + 1];
  };
  std::vector<std::int32_t> rowKnots, colKnots;
  FillKnotVector(rowKnots, m, kOrder);
  FillKnotVector(colKnots, n, kOrder);
  const double du = static_cast<double>(m - 1) / (NodesY - 1);
  const double dv = static_cast<double>(n - 1) / (NodesX - 1);
  auto report = [&](std::int32_t percent) {
    CurrentStatus().SendEvents(percent, true);
    if (!TakeCancel()) return false;
    LastErrorCode = ecInterruptByUser;
    return true;
  };
  std::vector<TerrainPoint> out(nodes_.size());
  auto node = [&](std::int32_t row, std::int32_t column) -> TerrainPoint& {
    return out[At(row - 1) * At(NodesX) + At(column - 1)];
  };
  // Basis values of one direction at t: the range that can be non-zero, or all.
  struct Basis {
    std::int32_t lo = 0, hi = -1;
    std::vector<double> value;
  };
  auto basis = [&](std::int32_t last, std::span<const std::int32_t> knots, double t, Basis& B) {
    B.value.assign(At(last) + 1, 0.0);
    if (fullSum || !SupportRange(last, t, B.lo, B.hi)) B.lo = 0, B.hi = last;
    for (std::int32_t i = B.lo; i <= B.hi; ++i) B.value[At(i)] = BasisValue(i, kOrder, knots, t);
  };

  if (report(1)) return;
  Basis bu, bv;
  double u = 0;
  for (std::int32_t r = 0; r <= NodesY - 2; ++r) {
    basis(m, rowKnots, u, bu);
    double v = 0;
    for (std::int32_t c = 0; c <= NodesX - 2; ++c) {
      basis(n, colKnots, v, bv);
      double x = 0, y = 0, z = 0;
      for (std::int32_t i = bu.lo; i <= bu.hi; ++i) {
        const double wi = bu.value[At(i)];
        for (std::int32_t j = bv.lo; j <= bv.hi; ++j) {
          const TerrainPoint& p = P(i, j);
          const double wj = bv.value[At(j)];
          x += wi * p.X * wj;
          y += wi * p.Y * wj;
          z += wi * p.Z * wj;
        }
      }
      node(r + 1, c + 1) = TerrainPoint{x, y, z, 0};
      v += dv;
    }
    u += du;
  }
  if (report(25)) return;
  u = 0;
  for (std::int32_t r = 0; r <= NodesY - 2; ++r) {
    basis(m, rowKnots, u, bu);
    double x = 0, y = 0, z = 0;
    for (std::int32_t i = bu.lo; i <= bu.hi; ++i) {
      const TerrainPoint& p = P(i, n);
      x += bu.value[At(i)] * p.X;
      y += bu.value[At(i)] * p.Y;
      z += bu.value[At(i)] * p.Z;
    }
    node(r + 1, NodesX) = TerrainPoint{x, y, z, 0};
    u += du;
  }
  node(NodesY, NodesX) = TerrainPoint{P(m, n).X, P(m, n).Y, P(m, n).Z, 0};
  if (report(50)) return;
  double v = 0;
  for (std::int32_t c = 0; c <= NodesX - 2; ++c) {
    basis(n, colKnots, v, bv);
    double x = 0, y = 0, z = 0;
    for (std::int32_t j = bv.lo; j <= bv.hi; ++j) {
      const TerrainPoint& p = P(m, j);
      x += bv.value[At(j)] * p.X;
      y += bv.value[At(j)] * p.Y;
      z += bv.value[At(j)] * p.Z;
    }
    node(NodesY, c + 1) = TerrainPoint{x, y, z, 0};
    v += dv;
  }
  node(NodesY, NodesX) = TerrainPoint{P(m, n).X, P(m, n).Y, P(m, n).Z, 0};
  if (report(75)) return;
  // The border nodes lie on the border control rows and columns, which sit on the box's
  // edges; the sums of their weights may miss 1 by an ulp, which would put a node just
  // inside the box and leave the mesh's border vertices off the surface.
  for (std::int32_t r = 1; r <= NodesY; ++r) {
    node(r, 1).X = P(0, 0).X;
    node(r, NodesX).X = P(0, n).X;
  }
  for (std::int32_t c = 1; c <= NodesX; ++c) {
    node(1, c).Y = P(0, 0).Y;
    node(NodesY, c).Y = P(m, 0).Y;
  }
  nodes_ = std::move(out);
  CurrentStatus().SendEvents(100, false);
}

std::unique_ptr<TriangleMesh> TriangleMesh::BSPSurface(double CellSize, std::int32_t Accuracy,
                                                       bool SmoothCurrentTriangleSet, bool CutToBoundary) {
  last_error_code_ = ecNoErrors;
  // Fewer than three control points along an axis, or a single node along one, give
  // no surface.
  if (Accuracy < 9 || TriangleCount() == 0 || !(CellSize > 0)) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  cCubicSurface s;
  s.CellSize = CellSize;
  s.Accuracy = Accuracy;
  s.SetGridSize(bounds_.Min.X, bounds_.Min.Y, bounds_.Min.Z, bounds_.Max.X, bounds_.Max.Y, bounds_.Max.Z);
  const double nx = std::floor(static_cast<float>(bounds_.Max.X - bounds_.Min.X) / CellSize) + 1;
  const double ny = std::floor(static_cast<float>(bounds_.Max.Y - bounds_.Min.Y) / CellSize) + 1;
  if (!(nx >= 2 && ny >= 2 && nx * ny < 1e9)) {
    last_error_code_ = ecMissingData;
    return nullptr;
  }
  s.Init();
  for (std::int32_t k = 1; k <= s.KnotCount; ++k) {
    double x = 0, y = 0, z = 0;
    s.GetKnot(k, x, y, z);
    // Off the mesh, the surface goes on as the plane around the nearest triangle: the
    // lowest elevation there bent a plane of any outline but the box's (and an
    // elevation of 0 on the mesh was taken for off it).
    if (TriangleAtAndZ(x, y, 0, z) == 0) z = ContinuedElevation(x, y, bounds_.Min.Z);
    s.SetKnot(k, x, y, z);
  }
  s.SPlineSurface();
  if (s.LastErrorCode != 0) {
    last_error_code_ = ecInterruptByUser;
    return nullptr;
  }

  auto mesh = std::make_unique<TriangleMesh>();
  PointList seen;
  auto keep = [&](const TerrainPoint& p) {
    if (seen.FindPoint(p.X, p.Y, 0.001, p.Z) != 0) return;
    seen.AddVertex(p.X, p.Y, p.Z, 0);
    mesh->AddPoint(p.X, p.Y, p.Z, 0);
  };
  auto add = [&](const TerrainPoint& P1, const TerrainPoint& P2, const TerrainPoint& P3) {
    if (CutToBoundary) {
      Extents box;
      ResetBounds(box);
      ExtendBounds(box, P1), ExtendBounds(box, P2), ExtendBounds(box, P3);
      const double cx = box.Min.X + (box.Max.X - box.Min.X) * 0.5;
      const double cy = box.Min.Y + (box.Max.Y - box.Min.Y) * 0.5;
      if (InterpolateZ(cx, cy, 0) == 0) return;
    }
    mesh->AddTriangle(P3.X, P3.Y, P3.Z, 0, P2.X, P2.Y, P2.Z, 0, P1.X, P1.Y, P1.Z, 0);
    keep(P1), keep(P2), keep(P3);
  };
  auto N = [&](std::int32_t c, std::int32_t r) {
    TerrainPoint p;
    s.GetNode(c, r, p.X, p.Y, p.Z);
    return p;
  };
  for (std::int32_t r = 1; r <= s.NodesY - 1; ++r) {
    for (std::int32_t c = 1; c <= s.NodesX - 1; ++c) {
      add(N(c, r), N(c + 1, r), N(c + 1, r + 1));
      add(N(c, r), N(c + 1, r + 1), N(c, r + 1));
    }
  }
  mesh->Reindex();
  if (!SmoothCurrentTriangleSet) return mesh;

  // This mesh takes the surface's elevations; the vertices follow their points.
  if (triangles_.compact()) {
    for (std::size_t i = 1; i < points().size(); ++i) {
      TerrainPoint p = points()[i];
      p.Z = mesh->InterpolateZ(p.X, p.Y, 0);
      triangles_.ChangePoint(i, p);
    }
  } else {
    std::vector<TerrainPoint>& pts = triangles_.EditPoints();
    for (std::size_t i = 1; i < pts.size(); ++i) pts[i].Z = mesh->InterpolateZ(pts[i].X, pts[i].Y, 0);
    const std::vector<TerrainPoint> copy = pts;
    auto recopy = [&](TerrainPoint& v) {
      if (!(v.T >= 0.5 && v.T < static_cast<double>(copy.size()) - 0.5)) return;
      v = copy[static_cast<std::size_t>(base::CLng(v.T))];
    };
    for (MeshTriangle& t : triangles_.records()) {
      recopy(t.V1), recopy(t.V2), recopy(t.V3);
    }
  }
  return nullptr;
}

}  // namespace mdv::terrain
