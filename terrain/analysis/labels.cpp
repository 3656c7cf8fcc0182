// Contour labels and slope marks: the mesh's label table filled from contour lines,
// and short marks from points along each contour line to the next level.
//
// Crossings of a segment with a contour line are asked for as "the n-th crossing",
// n = 1, 2, ... An n beyond the last crossing still answers True when the line's last
// segment crosses (the scan runs through and reports that segment), so "while found"
// never ended there; a crossing counts as found only when the scan stopped at it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/numbers.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// The contour lists of Levels in collection order; items that are no point list are
// passed over.
std::vector<std::shared_ptr<PointList>> ContourLists(const base::Collection* Levels) {
  std::vector<std::shared_ptr<PointList>> out;
  if (Levels == nullptr) return out;
  for (const base::Variant& item : *Levels) {
    if (!item.IsObject()) continue;
    if (auto list = std::dynamic_pointer_cast<PointList>(item.ToObject())) out.push_back(std::move(list));
  }
  return out;
}

// The n-th crossing of the plan segment with the list: true when the scan stopped at
// one (XI, YI and the crossed segment's vertices written), false past the last.
bool NthCrossing(const PointList& list, double x1, double y1, double x2, double y2, std::int32_t n,
                 double& XI, double& YI, std::int32_t& i1, std::int32_t& i2) {
  i1 = 0, i2 = 0;
  const bool hit = list.GetIntersectingPoint(x1, y1, x2, y2, XI, YI, false, &i1, &i2, n);
  return hit && i1 >= 1 && i1 <= list.Count() - 1;
}

constexpr std::int64_t kMaxLevelSteps = 100000;

bool Crosses(const PointList& list, double x1, double y1, double x2, double y2) {
  double x = 0, y = 0;
  return list.GetIntersectingPoint(x1, y1, x2, y2, x, y, true);
}

}  // namespace

void TriangleMesh::GenerateLabels(const base::Collection* Levels, double /*xSpacing*/,
                                  double /*ySpacing*/, std::int32_t MaxLabels, bool Clear) {
  labels_.assign(1, ContourLabel{});
  if (Clear) return;
  // A list without points leaves the previous position, as the reads share their
  // variables.
  double x = 0, y = 0, z = 0;
  for (const std::shared_ptr<PointList>& list : ContourLists(Levels)) {
    list->GetPoint(1, x, y, z);
    labels_.push_back({list->Elevation, {x, y, z, 0}, 0});
    if (LabelCount() >= MaxLabels) break;
  }
}

void TriangleMesh::GenerateLabelsOnPath(const base::Collection* Levels, double x1, double y1,
                                        double x2, double y2, bool ClearBefore) {
  if (ClearBefore) labels_.assign(1, ContourLabel{});
  if (labels_.empty()) labels_.assign(1, ContourLabel{});
  double XI = 0, YI = 0;
  for (const std::shared_ptr<PointList>& list : ContourLists(Levels)) {
    if (!Crosses(*list, x1, y1, x2, y2)) continue;
    std::int32_t i1 = 0, i2 = 0;
    for (std::int32_t n = 1; NthCrossing(*list, x1, y1, x2, y2, n, XI, YI, i1, i2); ++n) {
      double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
      list->GetPoint(i1, ax, ay, az);
      list->GetPoint(i2, bx, by, bz);
      const float angle = static_cast<float>(-SegmentAngle(ax, ay, bx, by));
      labels_.push_back({list->Elevation, {XI, YI, 0, 0}, angle});
    }
  }
}

void TriangleMesh::GenerateSlopeOnPath(const base::Collection* Levels, double x1, double y1,
                                       double x2, double y2, bool /*ClearBefore*/) {
  labels_.assign(1, ContourLabel{});
  const std::vector<std::shared_ptr<PointList>> lists = ContourLists(Levels);
  double zmin = 1e30, zmax = -1e30;
  for (const auto& l : lists) {
    zmin = MinDouble(zmin, l->Elevation);
    zmax = MaxDouble(zmax, l->Elevation);
  }
  double d = 0;
  for (std::size_t i = 0; i + 1 < lists.size() && d == 0; ++i) {
    d = std::abs(lists[i + 1]->Elevation - lists[i]->Elevation);
  }
  // A step that does not move z (0, not finite, or below z's precision) would never end.
  if (!(d > 0) || !std::isfinite(d)) return;
  auto crossing_at = [&](double level, ContourLabel& label) {
    for (const auto& l : lists) {
      if (!(std::abs(level - l->Elevation) < 0.001) || !Crosses(*l, x1, y1, x2, y2)) continue;
      double XI = 0, YI = 0;
      l->GetIntersectingPoint(x1, y1, x2, y2, XI, YI);
      label = {l->Elevation, {XI, YI, 0, 0}, 0};
      return true;
    }
    return false;
  };
  // As many steps as the contour tracing makes levels at most, so absurd spacings end.
  std::int64_t steps = 0;
  for (double z = zmin; z <= zmax && steps < kMaxLevelSteps; z += d, ++steps) {
    ContourLabel low, high;
    if (crossing_at(z, low) && crossing_at(z + d, high)) {
      labels_.push_back(low);
      labels_.push_back(high);
    }
    if (z + d == z) break;
  }
}

base::CollectionPtr TriangleMesh::GenerateSlope(const base::Collection* Levels, double sstep) {
  base::CollectionPtr result;
  const std::vector<std::shared_ptr<PointList>> lists = ContourLists(Levels);
  if (!(sstep > 0) || !std::isfinite(sstep)) return result;  // no spacing, no marks
  struct Row {
    std::size_t list;
    double elevation;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < lists.size(); ++i) rows.push_back({i, lists[i]->Elevation});
  // The exchange sort: its placement of equal elevations decides which line is used.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].elevation > rows[j].elevation) std::swap(rows[i], rows[j]);
    }
  }
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    double e = 0;
    std::size_t j1 = n, j2 = n;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (e == 0) {
        if (rows[j].elevation != rows[i].elevation) j1 = j, e = rows[j].elevation;
      } else if (rows[j].elevation != rows[i].elevation && rows[j].elevation != e) {
        j2 = j;
        break;
      }
    }
    if (j2 == n) break;  // the two highest levels get no marks
    const PointList& line = *lists[rows[i].list];
    const std::int32_t m = base::CLng(line.Length() / sstep);
    for (std::int32_t k = 1; k <= m; ++k) {
      const std::shared_ptr<PointList> cut = line.Clone();
      cut->Model = tdPolyline;
      cut->ResizePolyLine(k * sstep);
      const std::int32_t c = cut->Count();
      if (c < 2) continue;  // nothing left to give a direction
      TerrainPoint P, Pb;
      cut->GetPoint(c, P.X, P.Y, P.Z);
      cut->GetPoint(c - 1, Pb.X, Pb.Y, Pb.Z);
      const TerrainPoint Q = OffsetPointFromLine(Pb, P, P, 1000);
      bool kept = false;
      double best = 0, bx = 0, by = 0;
      for (std::size_t r = j1; r <= j2; ++r) {
        const PointList& other = *lists[rows[r].list];
        if (!Crosses(other, P.X, P.Y, Q.X, Q.Y)) continue;
        double XI = 0, YI = 0;
        std::int32_t i1 = 0, i2 = 0;
        for (std::int32_t h = 1; NthCrossing(other, P.X, P.Y, Q.X, Q.Y, h, XI, YI, i1, i2); ++h) {
          const double dist = PointDistance2D(P, {XI, YI, 0, 0});
          if (!kept || dist < best) kept = true, best = dist, bx = XI, by = YI;
        }
      }
      if (!kept) continue;
      auto mark = std::make_shared<PointList>();
      mark->Model = tdPolyline;
      mark->AddVertex(P.X, P.Y, P.Z, 0);
      mark->AddVertex(bx, by, e, 0);
      if (!result) result = std::make_shared<base::Collection>();
      result->Add(base::Variant(std::move(mark)));
    }
  }
  return result;
}

void TriangleMesh::GetLabel(std::int32_t Index, double& X, double& Y, double& Elevation,
                            float& Angle) const {
  if (Index < 1 || Index > LabelCount()) return;
  const ContourLabel& l = labels_[static_cast<std::size_t>(Index)];
  X = l.Position.X;
  Y = l.Position.Y;
  Elevation = l.Elevation;
  Angle = l.Angle;
}

}  // namespace mdv::terrain
