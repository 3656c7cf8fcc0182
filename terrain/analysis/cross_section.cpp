// Cross-section of a TIN along a plan polyline: every place where the polyline enters,
// leaves or crosses a triangle, and every polyline vertex, with its elevation and its
// distance along the polyline.
//
// The plain reading tests every segment against every triangle, checks each offer
// against the whole table and sorts by exchange. Here a segment is tested only against
// the triangles whose grown plan boxes meet its box (the others can neither hold its
// ends nor meet it), taken from the cells of the mesh's point index, and the offers are then taken in the plain loop's order
// (triangle, segment, step), since the first offer at a place fixes its elevation;
// the table of crossings is looked up through a hash of plan cells; distances come
// from the segments whose boxes hold the crossing, the first in polyline order that
// has it; the sort is a plain sort when no two distances are equal, and the exchange
// sort itself otherwise, as it decides where equal distances end up.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/outline_position_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/plane_elevation_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_index.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// An offered crossing with its place in the plain loop: vertex offers first (triangle
// 0), then by triangle, segment and step.
struct Offer {
  std::int32_t tri, seg, step;
  double x, y, z;
};

// Offered crossings, kept when no earlier one lies within 0.001 in X and in Y.
class CrossingTable {
 public:
  void Offer(double x, double y, double z) {
    std::int64_t cx = 0, cy = 0;
    const bool filed = CellOf(x, y, cx, cy);
    if (filed) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          auto it = cells_.find(Key(cx + dx, cy + dy));
          if (it == cells_.end()) continue;
          for (const std::size_t k : it->second) {
            if (Near(points[k], x, y)) return;
          }
        }
      }
    } else {
      // Far or non-finite places are compared with every crossing, as in the plain loop.
      for (const TerrainPoint& p : points) {
        if (Near(p, x, y)) return;
      }
    }
    if (filed) cells_[Key(cx, cy)].push_back(points.size());
    points.push_back({x, y, z, 0});
  }

  std::vector<TerrainPoint> points;

 private:
  static bool Near(const TerrainPoint& p, double x, double y) {
    return std::abs(p.X - x) < kGeomTolerance && std::abs(p.Y - y) < kGeomTolerance;
  }
  static bool CellOf(double x, double y, std::int64_t& cx, std::int64_t& cy) {
    const double fx = std::floor(x / 0.002), fy = std::floor(y / 0.002);
    if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) return false;
    cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
    return true;
  }
  static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
    return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
  }
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

PlanBox SegmentBox(const TerrainPoint& p, const TerrainPoint& q, double grow) {
  PlanBox b{std::min(p.X, q.X) - grow, std::min(p.Y, q.Y) - grow, std::max(p.X, q.X) + grow,
            std::max(p.Y, q.Y) + grow};
  if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(q.X) || !std::isfinite(q.Y)) {
    b.xmin = NAN;
  }
  return b;
}

// Offers of triangle t (number `tri`) for the segment P-Q (number `seg`), steps 1 to 5.
// `lost(x, y)` reads the mesh as a point query does where the triangle's plane is lost
// to rounding (a sliver along a densified outline) or the crossing lies off it.
template <class Lost>
void TriangleOffers(const MeshTriangle& t, std::int32_t tri, std::int32_t seg, const TerrainPoint& P,
                    const TerrainPoint& Q, std::vector<Offer>& out, Lost&& lost) {
  const double X1 = t.V1.X, Y1 = t.V1.Y, Z1 = t.V1.Z;
  const double X2 = t.V2.X, Y2 = t.V2.Y, Z2 = t.V2.Z;
  const double X3 = t.V3.X, Y3 = t.V3.Y, Z3 = t.V3.Z;
  const double a = (Y2 - Y3) * (Z1 - Z3) - (Z2 - Z3) * (Y1 - Y3);
  const double b = (Z2 - Z3) * (X1 - X3) - (X2 - X3) * (Z1 - Z3);
  const double c = (X2 - X3) * (Y1 - Y3) - (Y2 - Y3) * (X1 - X3);
  // A wall without plan area keeps its first corner's elevation. A crossing worked
  // out with a side nearly along the segment may land off the triangle: the mesh is
  // read where it landed.
  auto z_at = [&](double x, double y) {
    double z = 0;
    if (c == 0 || (WithinRounding(t, x, y) && SoundPlaneElevation(t.V1, t.V2, t.V3, x, y, z))) {
      return Z1 - SafeDivide(a * (x - X1) + b * (y - Y1), c);
    }
    return lost(x, y);
  };
  const std::array<PlanPoint, 5> outline{PlanPoint{}, PlanPoint{X1, Y1}, PlanPoint{X2, Y2},
                                         PlanPoint{X3, Y3}, PlanPoint{X1, Y1}};
  if (TriangleOutlineCode(outline, P.X, P.Y) >= 2) out.push_back({tri, seg, 1, P.X, P.Y, z_at(P.X, P.Y)});
  if (TriangleOutlineCode(outline, Q.X, Q.Y) >= 2) out.push_back({tri, seg, 2, Q.X, Q.Y, z_at(Q.X, Q.Y)});
  const double edges[3][4] = {{X1, Y1, X2, Y2}, {X2, Y2, X3, Y3}, {X1, Y1, X3, Y3}};
  for (int k = 0; k < 3; ++k) {
    const double* e = edges[k];
    if (!SegmentsIntersect(e[0], e[1], e[2], e[3], P.X, P.Y, Q.X, Q.Y)) continue;
    double x = 0, y = 0;
    if (IntersectLines(e[0], e[1], e[2], e[3], P.X, P.Y, Q.X, Q.Y, x, y)) continue;  // parallel
    out.push_back({tri, seg, 3 + k, x, y, z_at(x, y)});
  }
}

// The exchange sort of the crossings by distance: i against every later j, swapped
// when strictly greater. Its placement of equal distances is part of the result.
void ExchangeSort(std::vector<TerrainPoint>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      if (v[i].T > v[j].T) std::swap(v[i], v[j]);
    }
  }
}

}  // namespace

std::unique_ptr<PointList> TriangleMesh::GetCrossSection(const PointList* PolyLine,
                                                         bool OutsideSectionVertexAsElevation0) {
  auto result = std::make_unique<PointList>();
  const std::int32_t n = PolyLine != nullptr ? PolyLine->Count() : 0;
  section_points_.assign(At(n) + 1, TerrainPoint{});
  for (std::int32_t i = 1; i <= n; ++i) {
    TerrainPoint& p = section_points_[At(i)];
    PolyLine->GetPoint(i, p.X, p.Y, p.Z);
  }
  const std::vector<TerrainPoint>& P = section_points_;

  CrossingTable table;
  for (std::int32_t i = 1; i <= n; ++i) {
    double z = InterpolateZ(P[At(i)].X, P[At(i)].Y, 0);
    if (z == 0) z = P[At(i)].Z;
    if (!OutsideSectionVertexAsElevation0 && z <= 0) continue;
    table.Offer(P[At(i)].X, P[At(i)].Y, z);
  }

  if (n >= 2 && TriangleCount() > 0) {
    // The plain loop would look at every triangle for every segment: worth the point
    // index, which then serves as the grid of triangle boxes.
    CountScan(static_cast<std::int64_t>(TriangleCount()) * (n - 1));
    const TriangleIndex* index = Locator(0, 0);
    const MeshTriangleReader tris = triangles_.reader();
    std::vector<Offer> offers;
    std::vector<std::int32_t> cand;
    for (std::int32_t j = 1; j < n; ++j) {
      const PlanBox box = SegmentBox(P[At(j)], P[At(j + 1)], 0);
      cand.clear();
      if (index != nullptr && box.Finite()) {
        index->ForEachInBox(box.xmin, box.ymin, box.xmax, box.ymax, [&](std::int32_t t) { cand.push_back(t); });
        std::sort(cand.begin(), cand.end());
        cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
      } else {
        for (std::int32_t t = 1; t <= TriangleCount(); ++t) cand.push_back(t);
      }
      for (const std::int32_t t : cand) {
        TriangleOffers(tris[At(t)], t, j, P[At(j)], P[At(j + 1)], offers,
                       [&](double x, double y) {
                         double z = 0;
                         return TriangleAtAndZ(x, y, 0, z) != 0 ? z : ElevationIn(t, x, y, 0);
                       });
      }
    }
    std::sort(offers.begin(), offers.end(), [](const Offer& p, const Offer& q) {
      if (p.tri != q.tri) return p.tri < q.tri;
      if (p.seg != q.seg) return p.seg < q.seg;
      return p.step < q.step;
    });
    for (const Offer& o : offers) table.Offer(o.x, o.y, o.z);
  }

  // Distances: the first segment, in polyline order, holding the crossing.
  std::vector<TerrainPoint>& crossings = table.points;
  if (n >= 2 && !crossings.empty()) {
    std::vector<double> start(At(n) + 1, 0);  // distance to the start of segment j
    std::vector<PlanBox> seg_boxes(At(n));
    for (std::int32_t j = 1; j < n; ++j) {
      start[At(j + 1)] = start[At(j)] + Distance2D(P[At(j)].X, P[At(j)].Y, P[At(j + 1)].X, P[At(j + 1)].Y);
      // PointOnSegment answers 2 only within the segment's box, or within 0.001 of
      // a vertical or horizontal one.
      seg_boxes[At(j)] = SegmentBox(P[At(j)], P[At(j + 1)], 0.002);
    }
    const BoxPairs segs(seg_boxes);
    std::vector<std::int32_t> cand;
    for (TerrainPoint& c : crossings) {
      segs.Candidates(PlanBox{c.X, c.Y, c.X, c.Y}, cand);
      for (const std::int32_t j : cand) {
        const TerrainPoint& a = P[At(j)];
        const TerrainPoint& b = P[At(j + 1)];
        if (PointOnSegment(a.X, a.Y, b.X, b.Y, c.X, c.Y) == 2) {
          c.T = start[At(j)] + Distance2D(a.X, a.Y, c.X, c.Y);
          break;
        }
      }
    }
  }

  std::vector<TerrainPoint> sorted = crossings;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TerrainPoint& p, const TerrainPoint& q) { return p.T < q.T; });
  bool tie = false;
  for (std::size_t k = 1; k < sorted.size() && !tie; ++k) tie = !(sorted[k - 1].T < sorted[k].T);
  if (tie) {
    sorted = std::move(crossings);
    ExchangeSort(sorted);
  }
  for (const TerrainPoint& c : sorted) result->AddVertex(c.X, c.Y, c.Z, c.T);
  // AddVertex numbers a point given T = 0; a section point keeps its distance.
  for (std::int32_t k = 1; k <= result->Count(); ++k) {
    if (sorted[At(k - 1)].T == 0) result->ChangePoint(k, std::nullopt, std::nullopt, std::nullopt, 0.0);
  }
  result->Model = tdSection;
  return result;
}

}  // namespace mdv::terrain
