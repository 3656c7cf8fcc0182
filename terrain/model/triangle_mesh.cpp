#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numbers.h"
#include "terrain/model/model_file_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_index.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {
namespace {

// Resizes a table with slot 0 to hold n elements.
template <class T>
void ResizeTable(std::vector<T>& v, std::int32_t n) {
  v.resize(At(std::max(n, 0)) + 1);
}

}  // namespace

// --- Construction and fields -----------------------------------------------------------

TriangleMesh::TriangleMesh()
    : triangles_(), contour_results_(std::make_shared<base::Collection>()),
      labels_(1) {
  ResetBounds(bounds_);
}

TriangleMesh::~TriangleMesh() = default;
TriangleMesh::TriangleMesh(TriangleMesh&&) noexcept = default;
TriangleMesh& TriangleMesh::operator=(TriangleMesh&&) noexcept = default;

void TriangleMesh::SetPointCount(std::int32_t v) {
  // Only a shorter table can take away a point that a vertex names.
  if (v < PointCount()) {
    std::vector<TerrainPoint> kept(points().begin(), points().begin() + std::max(v, 0) + 1);
    triangles_.ReplacePoints(std::move(kept));
  } else {
    triangles_.ReservePoints(At(v) + 1);
    while (PointCount() < v) triangles_.AppendPoint(TerrainPoint{});
  }
}
void TriangleMesh::SetTriangleCount(std::int32_t v) { triangles_.resize(v); }
void TriangleMesh::SetEdgeCount(std::int32_t v) { ResizeTable(triangles_.EditEdges(), v); }
void TriangleMesh::SetLabelCount(std::int32_t v) { ResizeTable(labels_, v); }

// --- Points and triangles -----------------------------------------------------------------

void TriangleMesh::AddPoint(double X, double Y, double z, double t) {
  const double index = static_cast<double>(points().size());  // the new point's number
  TerrainPoint p{X, Y, z, t == 0 ? index : t};
  triangles_.AppendPoint(p);
  ExtendBounds(bounds_, p);
}

void TriangleMesh::AddPoints(std::vector<TerrainPoint>&& points) {
  if (points.size() <= 1) return;
  if (PointCount() > 0) {
    for (std::size_t i = 1; i < points.size(); ++i) {
      const TerrainPoint& p = points[i];
      AddPoint(p.X, p.Y, p.Z, p.T);
    }
    return;
  }
  std::vector<TerrainPoint>& table = triangles_.EditPoints();
  table = std::move(points);
  table[0] = TerrainPoint{};
  // Bounds kept in registers (a point's store could otherwise change them).
  Extents bounds = bounds_;
  for (std::size_t i = 1; i < table.size(); ++i) {
    TerrainPoint& p = table[i];
    if (p.T == 0) p.T = static_cast<double>(i);
    ExtendBounds(bounds, p);
  }
  bounds_ = bounds;
}

void TriangleMesh::ReserveTriangles(std::int32_t count) {
  triangles_.reserve(triangles_.size() + At(std::max(count, 0)));
}

void TriangleMesh::GetPoint(std::int32_t idx, double& X, double& Y, double& z, double* t) const {
  if (idx < 1 || idx > PointCount()) return;
  const TerrainPoint& p = points()[At(idx)];
  X = p.X;
  Y = p.Y;
  z = p.Z;
  if (t) *t = p.T;
}

void TriangleMesh::AddTriangle(double x1, double y1, double z1, std::int32_t i1, double x2,
                               double y2, double z2, std::int32_t i2, double x3, double y3,
                               double z3, std::int32_t i3) {
  MeshTriangle t;
  t.V1 = TerrainPoint{x1, y1, z1, static_cast<double>(i1)};
  t.V2 = TerrainPoint{x2, y2, z2, static_cast<double>(i2)};
  t.V3 = TerrainPoint{x3, y3, z3, static_cast<double>(i3)};
  triangles_.push_back(t);
}

void TriangleMesh::GetTriangle(std::int32_t idx, double& x1, double& y1, double& z1, double& x2,
                               double& y2, double& z2, double& x3, double& y3, double& z3) const {
  if (idx < 1 || idx > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(idx)];
  x1 = t.V1.X, y1 = t.V1.Y, z1 = t.V1.Z;
  x2 = t.V2.X, y2 = t.V2.Y, z2 = t.V2.Z;
  x3 = t.V3.X, y3 = t.V3.Y, z3 = t.V3.Z;
}

void TriangleMesh::GetTriangleIndexes(std::int32_t Index, std::int32_t& IndexA,
                                      std::int32_t& IndexB, std::int32_t& IndexC) const {
  if (Index < 1 || Index > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(Index)];
  IndexA = base::CLng(t.V1.T);
  IndexB = base::CLng(t.V2.T);
  IndexC = base::CLng(t.V3.T);
}

std::int32_t TriangleMesh::Group(std::int32_t TriangleIndex) const {
  if (TriangleIndex < 1 || TriangleIndex > TriangleCount()) return 0;
  return triangles_[At(TriangleIndex)].Group;
}

void TriangleMesh::SetGroup(std::int32_t TriangleIndex, std::int32_t value) {
  if (TriangleIndex < 1 || TriangleIndex > TriangleCount()) return;
  triangles_.SetGroup(At(TriangleIndex), value);
}

std::int32_t TriangleMesh::Color(std::int32_t Index) const {
  if (Index < 1 || Index > TriangleCount()) return 0;
  return triangles_[At(Index)].Color;
}

void TriangleMesh::SetColor(std::int32_t Index, std::int32_t value) {
  if (Index < 1 || Index > TriangleCount()) return;
  triangles_.SetColor(At(Index), value);
}

void TriangleMesh::SetColors(const std::function<std::int32_t(std::int32_t)>& colour) {
  triangles_.SetColors([&](std::size_t i) { return colour(static_cast<std::int32_t>(i)); });
}

bool TriangleMesh::Selected(std::int32_t Index) const {
  if (Index < 1 || Index > TriangleCount()) return false;
  return triangles_[At(Index)].Selected;
}

void TriangleMesh::SetSelected(std::int32_t Index, bool value) {
  if (Index < 1 || Index > TriangleCount()) return;
  triangles_.SetSelected(At(Index), value);
}

void TriangleMesh::ChangePoint(std::int32_t Index, double X, double Y, double z) {
  if (TriangleCount() < 1) return;
  if (triangles_[1].V1.T == 0) Reindex();
  if (Index < 1 || Index > PointCount()) {
    last_error_code_ = ecMissingData;
    return;
  }
  triangles_.ChangePoint(At(Index), TerrainPoint{X, Y, z, static_cast<double>(Index)});
}

std::unique_ptr<PointList> TriangleMesh::GetPointList() const {
  auto list = std::make_unique<PointList>();
  list->Reserve(static_cast<std::int32_t>(points().size()) - 1);
  for (std::size_t i = 1; i < points().size(); ++i) {
    const TerrainPoint& p = points()[i];
    list->AddVertex(p.X, p.Y, p.Z, p.T);
  }
  return list;
}

void TriangleMesh::GetExtents(double& xmin, double& ymin, double& zmin, double& xmax,
                              double& ymax, double& zmax) const {
  xmin = bounds_.Min.X, ymin = bounds_.Min.Y, zmin = bounds_.Min.Z;
  xmax = bounds_.Max.X, ymax = bounds_.Max.Y, zmax = bounds_.Max.Z;
}

void TriangleMesh::GetTriangleExtents(std::int32_t Index, double& xmin, double& ymin,
                                      double& zmin, double& xmax, double& ymax,
                                      double& zmax) const {
  if (Index < 1 || Index > TriangleCount()) return;
  const MeshTriangle t = triangles_[At(Index)];
  Extents e;
  ResetBounds(e);
  ExtendBounds(e, t.V1);
  ExtendBounds(e, t.V2);
  ExtendBounds(e, t.V3);
  xmin = e.Min.X, ymin = e.Min.Y, zmin = e.Min.Z;
  xmax = e.Max.X, ymax = e.Max.Y, zmax = e.Max.Z;
}

void TriangleMesh::InvertTriangleOrientation(std::int32_t Index) {
  if (Index < 1 || Index > TriangleCount()) return;
  triangles_.SwapEnds(At(Index));
}

// --- Searching -------------------------------------------------------------------------

std::int32_t TriangleMesh::FindTriangle(double x1, double y1, double z1, double x2, double y2,
                                        double z2, double x3, double y3, double z3,
                                        bool CheckZ) const {
  const TerrainPoint given[3] = {{x1, y1, z1, 0}, {x2, y2, z2, 0}, {x3, y3, z3, 0}};
  const MeshTriangleReader tris = triangles_.reader();
  for (std::int32_t i = 1; i <= TriangleCount(); ++i) {
    const MeshTriangle t = tris[At(i)];
    int matched = 0;
    for (const TerrainPoint& g : given) {
      if (PointsEqual(g, t.V1, CheckZ) || PointsEqual(g, t.V2, CheckZ) ||
          PointsEqual(g, t.V3, CheckZ)) {
        ++matched;
      }
    }
    if (matched == 3) return i;
  }
  return 0;
}

// --- Edges -----------------------------------------------------------------------------

void TriangleMesh::GenerateEdgeList() { triangles_.RequestEdges(); }

void MeshTriangleTable::BuildEdges() const {
  edges_.pending = false;
  std::vector<MeshEdge>& list = edges_.list;
  const std::int32_t nt = count();
  const std::size_t n = 3 * At(nt);
  // The tables of a large TIN are hundreds of MB of fresh memory, and here a page's
  // first touch costs more than the pairing: their pages are mapped in one call each.
  if (list.capacity() < n + 1) {
    list = {};
    list.reserve(n + 1);
    PopulatePages(list.data(), (n + 1) * sizeof(MeshEdge));
  }
  list.assign(n + 1, MeshEdge{});
  const MeshTriangleReader tris = reader();
  // The numbers the corners had when the list was asked for.
  std::vector<std::int32_t> old;
  old.swap(edges_.old_numbers);
  const auto was = [&old](double v) {
    const std::int32_t k = base::CLng(v);
    return old.empty() ? k : old[static_cast<std::size_t>(k)];
  };
  for (std::int32_t t = 1; t <= nt; ++t) {
    const MeshTriangle tri = tris[At(t)];
    const std::int32_t a = was(tri.V1.T);
    const std::int32_t b = was(tri.V2.T);
    const std::int32_t c = was(tri.V3.T);
    const std::size_t e = 3 * At(t) - 2;
    list[e] = MeshEdge{a, b, t, false, 0};
    list[e + 1] = MeshEdge{b, c, t, false, 0};
    list[e + 2] = MeshEdge{c, a, t, false, 0};
  }
  if (n == 0) return;

  // The plain pairing gives entry i the first entry j, searching from 1, that is not
  // yet paired, comes from another triangle and joins the same two vertices. Only
  // entries with the same vertex pair meet there, so each such group is paired on
  // its own, in entry order. Within a group the entries of one triangle are
  // adjacent and triangles ascend, so j is the first unpaired entry past i's own
  // triangle (an earlier unpaired entry of the group found no partner when its turn
  // came, so it belongs to i's triangle). Entries are sorted into groups, and
  // "first unpaired entry from here" is a skip list over the sorted positions.
  std::int32_t lo_v = list[1].Vertex1, hi_v = list[1].Vertex1;
  for (std::size_t e = 1; e <= n; ++e) {
    lo_v = std::min({lo_v, list[e].Vertex1, list[e].Vertex2});
    hi_v = std::max({hi_v, list[e].Vertex1, list[e].Vertex2});
  }
  auto low = [&](std::size_t e) { return std::min(list[e].Vertex1, list[e].Vertex2); };
  auto high = [&](std::size_t e) { return std::max(list[e].Vertex1, list[e].Vertex2); };

  auto table = [](std::size_t size) {
    std::vector<std::int32_t> v;
    v.reserve(size);
    PopulatePages(v.data(), size * sizeof(std::int32_t));
    v.resize(size);
    return v;
  };
  std::vector<std::int32_t> order = table(n);  // entry numbers grouped by vertex pair, ascending within
  const std::int64_t span = static_cast<std::int64_t>(hi_v) - lo_v + 1;
  if (span <= static_cast<std::int64_t>(4 * n + 16)) {
    // Counting sort on the lower vertex (stable), then the short runs by the higher one.
    std::vector<std::int32_t> start(static_cast<std::size_t>(span) + 1, 0);
    for (std::size_t e = 1; e <= n; ++e) ++start[static_cast<std::size_t>(low(e) - lo_v) + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 1; e <= n; ++e) {
      order[At(fill[static_cast<std::size_t>(low(e) - lo_v)]++)] = static_cast<std::int32_t>(e);
    }
    for (std::size_t k = 0; k + 1 < start.size(); ++k) {
      const std::int32_t from = start[k], to = start[k + 1];
      if (to - from > 16) {
        std::stable_sort(order.begin() + from, order.begin() + to,
                         [&](std::int32_t a, std::int32_t b) { return high(At(a)) < high(At(b)); });
      } else {
        // A vertex has a handful of edges: an insertion sort, as stable, without the
        // merge sort's buffer for each of a million runs.
        for (std::int32_t i = from + 1; i < to; ++i) {
          const std::int32_t e = order[At(i)];
          const std::int32_t key = high(At(e));
          std::int32_t j = i;
          for (; j > from && high(At(order[At(j - 1)])) > key; --j) order[At(j)] = order[At(j - 1)];
          order[At(j)] = e;
        }
      }
    }
  } else {
    for (std::size_t e = 1; e <= n; ++e) order[e - 1] = static_cast<std::int32_t>(e);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      const auto ka = std::make_pair(low(At(a)), high(At(a)));
      const auto kb = std::make_pair(low(At(b)), high(At(b)));
      return ka != kb ? ka < kb : a < b;
    });
  }

  // next_free[p]: the first position >= p whose entry is not yet taken as a partner.
  std::vector<std::int32_t> next_free = table(n + 1);
  for (std::size_t p = 0; p <= n; ++p) next_free[p] = static_cast<std::int32_t>(p);
  auto find = [&](std::size_t p) {
    while (At(next_free[p]) != p) {
      next_free[p] = next_free[At(next_free[p])];
      p = At(next_free[p]);
    }
    return p;
  };

  std::size_t g0 = 0;
  while (g0 < n) {
    const std::size_t first = At(order[g0]);
    std::size_t g1 = g0 + 1;
    while (g1 < n && low(At(order[g1])) == low(first) && high(At(order[g1])) == high(first)) ++g1;
    for (std::size_t p = g0; p + 1 < g1; ++p) {
      MeshEdge& ei = list[At(order[p])];
      if (ei.Visited) continue;
      std::size_t q = p + 1;
      while (q < g1 && list[At(order[q])].TriA == ei.TriA) ++q;
      if (q >= g1) continue;
      const std::size_t j = find(q);
      if (j >= g1) continue;
      MeshEdge& ej = list[At(order[j])];
      ei.TriB = ej.TriA;
      ej.TriB = ei.TriA;
      ei.Visited = true;
      ej.Visited = true;
      next_free[j] = static_cast<std::int32_t>(j + 1);
    }
    g0 = g1;
  }
}

void TriangleMesh::GetEdge(std::int32_t Index, std::int32_t& TriA, std::int32_t& TriB,
                           std::int32_t& Vertex1, std::int32_t& Vertex2) const {
  if (Index < 1 || Index > EdgeCount()) return;
  const MeshEdge& e = triangles_.edges()[At(Index)];
  TriA = e.TriA;
  TriB = e.TriB;
  Vertex1 = e.Vertex1;
  Vertex2 = e.Vertex2;
}

// --- Whole-mesh operations ---------------------------------------------------------------

void TriangleMesh::Translate(double X, double Y, double z) { triangles_.Translate(X, Y, z); }

void TriangleMesh::RemoveUnusedPoints() {
  // A point stays when some vertex equals it (PointsEqual with Z); the vertices are
  // hashed by plan position instead of scanning every triangle per point.
  const MeshTriangleReader tris = triangles_.reader();
  // Vertex id: 3 x (triangle - 1) + k + 1, k = 0, 1, 2.
  auto vertex = [&](std::int32_t id) {
    const std::size_t at = At(id) - 1;
    return tris.Vertex(at / 3 + 1, static_cast<int>(at % 3));
  };
  CoincidenceHash near;
  near.Clear(CoincidenceHash::BucketFor(bounds_, static_cast<double>(points().size())));
  near.Reserve(3 * tris.size());
  for (std::size_t t = 1; t < tris.size(); ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      const auto id = static_cast<std::int32_t>(3 * (t - 1) + k + 1);
      const TerrainPoint v = vertex(id);
      near.Add(id, v.X, v.Y);
    }
  }
  std::vector<TerrainPoint> kept(1);
  for (std::size_t i = 1; i < points().size(); ++i) {
    const TerrainPoint& p = points()[i];
    const std::int32_t hit = near.FindFirst(
        p.X, p.Y, [&](std::int32_t id) { return PointsEqual(p, vertex(id), true); });
    if (hit != 0) kept.push_back(p);
  }
  // A table that keeps every point is the same table: the vertices stay as they are.
  if (kept.size() != points().size()) triangles_.ReplacePoints(std::move(kept));
}

void TriangleMesh::RemoveTriangle(std::int32_t Index) {
  if (Index < 1 || Index > TriangleCount()) return;
  if (Index <= props_.SetCount()) {
    props_.SetDeleted(Index, -1);
  }
  const MeshTriangle removed = triangles_[At(Index)];
  triangles_.erase(Index);

  const double kept[3] = {removed.V1.T, removed.V2.T, removed.V3.T};
  const MeshTriangleReader tris = triangles_.reader();
  bool orphan = false;
  for (double t : kept) {
    if (!(t > 0)) continue;
    bool used = false;
    for (std::size_t k = 1; k < tris.size() && !used; ++k) {
      const MeshTriangle tri = tris[k];
      used = tri.V1.T == t || tri.V2.T == t || tri.V3.T == t;
    }
    if (!used) orphan = true;
  }
  if (orphan) Reindex();
}

void TriangleMesh::RemoveTriangles(const std::vector<bool>& drop) {
  const std::size_t n = std::min(drop.size(), static_cast<std::size_t>(TriangleCount()) + 1);
  for (std::size_t i = 1; i < n; ++i) {
    if (!drop[i] || static_cast<std::int32_t>(i) > props_.SetCount()) continue;
    props_.SetDeleted(static_cast<std::int32_t>(i), -1);
  }
  triangles_.erase_marked(drop);
}

void TriangleMesh::MergeTriangleMesh(const TriangleMesh* TriMesh, bool DoReindex) {
  last_error_code_ = ecNoErrors;
  if (!TriMesh) return;

  // Counts are taken once, so merging a mesh with itself reads only its own content.
  const std::int32_t np = TriMesh->PointCount();
  const std::int32_t nt = TriMesh->TriangleCount();

  // The duplicate test looks near each added point instead of scanning all points.
  CoincidenceHash near;
  Extents both = bounds_;
  ExtendBounds(both, TriMesh->bounds_.Min);
  ExtendBounds(both, TriMesh->bounds_.Max);
  near.Clear(CoincidenceHash::BucketFor(both, static_cast<double>(points().size() + At(np))));
  near.Reserve(points().size() + At(np));
  for (std::size_t i = 1; i < points().size(); ++i) {
    near.Add(static_cast<std::int32_t>(i), points()[i].X, points()[i].Y);
  }
  for (std::int32_t i = 1; i <= np; ++i) {
    const std::int32_t progress =
        std::min<std::int32_t>(base::CLng(static_cast<double>(i) / np * 100), 100);
    CurrentStatus().SendEvents(progress, true);
    if (TakeCancel()) {
      last_error_code_ = ecInterruptByUser;
      return;
    }
    const TerrainPoint p = TriMesh->points()[At(i)];
    const std::int32_t dup = near.FindFirst(
        p.X, p.Y, [&](std::int32_t k) { return PointsEqual3D(points()[At(k)], p); });
    if (dup == 0) {
      AddPoint(p.X, p.Y, p.Z, 0);
      near.Add(PointCount(), p.X, p.Y);
    }
  }
  // The loop's last report may fall inside the delay and be dropped: the progress bar
  // then stayed shown after the merge.
  if (np > 0) CurrentStatus().SendEvents(100, false);
  triangles_.reserve(triangles_.size() + At(nt));
  for (std::int32_t j = 1; j <= nt; ++j) {
    const MeshTriangle src = TriMesh->triangles_[At(j)];
    MeshTriangle t;
    t.V1 = TerrainPoint{src.V1.X, src.V1.Y, src.V1.Z, 0};
    t.V2 = TerrainPoint{src.V2.X, src.V2.Y, src.V2.Z, 0};
    t.V3 = TerrainPoint{src.V3.X, src.V3.Y, src.V3.Z, 0};
    t.Color = src.Color;
    t.Group = src.Group;
    triangles_.push_back(t);
  }
  if (DoReindex) Reindex();
}

void TriangleMesh::CopyContentTo(TriangleMesh& to) const {
  to.model_ = model_;
  to.tag_ = tag_;
  to.edge_color_ = edge_color_;
  to.fill_color_ = fill_color_;
  to.group_count_ = group_count_;
  to.bounds_ = bounds_;
  to.triangles_ = triangles_;
  to.triangles_.ClearSelection();
  to.props_ = props_;
  to.labels_ = labels_;
}

std::unique_ptr<TriangleMesh> TriangleMesh::Clone() const {
  auto copy = std::make_unique<TriangleMesh>();
  Status& status = CurrentStatus();
  const bool enabled = status.Enabled();
  status.SetEnabled(false);
  // An unindexed mesh has no vertex numbers to copy by: it clones to an empty mesh.
  const bool unindexed = TriangleCount() > 0 && triangles_[1].V1.T == 0 &&
                         triangles_[1].V2.T == 0 && triangles_[1].V3.T == 0;
  if (!unindexed) {
    // Copied directly, vertices included: going through the mesh file would rebuild
    // each vertex from the point its T names, and lose triangles whose vertices were
    // never indexed.
    CopyContentTo(*copy);
    copy->Reindex();
  }
  status.SetEnabled(enabled);
  return copy;
}

// --- Property bags ------------------------------------------------------------------------

base::Variant TriangleMesh::ClassProperty(const std::string& key) const {
  return props_.ClassProperty(key);
}

void TriangleMesh::SetClassProperty(const std::string& key, const base::Variant& value) {
  props_.SetClassProperty(key, value);
}

void TriangleMesh::ClassProperties(std::int32_t Index, std::string& key,
                                   base::Variant& value) const {
  props_.ClassEntry(Index, key, value);
}

void TriangleMesh::SetTriProperty(std::int32_t Index, const std::string& key,
                                  const base::Variant& value) {
  props_.SetElementProperty(Index, key, value);
}

base::Variant TriangleMesh::TriProperty(std::int32_t Index, const std::string& key) const {
  return props_.ElementProperty(Index, key);
}

void TriangleMesh::RemoveTriangleProps(std::int32_t Index) { props_.RemoveSet(Index); }

void TriangleMesh::RemoveProperty(std::int32_t Index, std::size_t k) { props_.RemoveEntry(Index, k); }

void TriangleMesh::RemoveTriangleProperties() {
  std::vector<PropertyEntry> entries = props_.ClassEntries();
  props_.Assign({}, std::move(entries));
}

}  // namespace mdv::terrain
