#include "terrain/model/vertex_grid.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "platform/host.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

constexpr std::int32_t kGridLast = 100;  // cells 0..100 on each axis

// The module state. The grid cells are not kept as member lists: a vertex's cell is
// remembered beside it, and the hash finds the vertices near a position, so a cell
// with many members costs no scan. A scan of the cell's list in filing order would
// stop at the coinciding member with the smallest number, which is what we return.
struct GridState {
  std::vector<TerrainPoint> vertices = std::vector<TerrainPoint>(1);
  double cell_width = 0;
  double cell_height = 0;
  std::vector<std::int32_t> cell_of;  // by vertex number: i * 101 + j, -1 when not filed
  CoincidenceHash near;
};

GridState& State() {
  static GridState s;
  return s;
}

// Cell number on one axis, or -1 outside 0..100. A zero cell size (every vertex on
// one X or one Y) puts every coordinate in cell 0 instead of dividing by zero.
std::int32_t CellNumber(double v, double min, double size) {
  if (size == 0) return std::isfinite(v) ? 0 : -1;
  const double q = (v - min) / size;
  // CLng rounds halves to even: -0.5 gives 0 and 100.5 gives 100.
  if (!(q >= -0.5 && q <= kGridLast + 0.5)) return -1;
  // In range, so CLng cannot overflow: round half to even as it does.
  return static_cast<std::int32_t>(std::nearbyint(q));
}

}  // namespace

// --- CoincidenceHash -------------------------------------------------------------------

CoincidenceHash::CoincidenceHash() { Clear(); }
CoincidenceHash::~CoincidenceHash() = default;

void CoincidenceHash::Clear(double bucket) {
  bucket_ = std::isfinite(bucket) && bucket > kMinBucket ? bucket : kMinBucket;
  inverse_ = 1 / bucket_;
  slots_.assign(16, Slot{0, 0, 0});
  used_ = 0;
  next_.assign(1, 0);
}

double CoincidenceHash::BucketFor(const Extents& E, double items) {
  // Buckets about as wide as the spacing of the points, so that a lookup mostly
  // touches one short bucket.
  const double w = E.Max.X - E.Min.X, h = E.Max.Y - E.Min.Y;
  const double n = std::max(1.0, items);
  return w > 0 && h > 0 ? std::sqrt(w * h / n) : std::max(w, h) / n;
}

void CoincidenceHash::Reserve(std::size_t items) {
  next_.reserve(items + 1);
  std::size_t want = 16;
  while (want < items * 2) want *= 2;
  if (want > slots_.size()) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(want, Slot{0, 0, 0});
    for (const Slot& s : old) {
      if (s.tail != 0) slots_[SlotOfKey(s.bx, s.by)] = s;
    }
  }
}

void CoincidenceHash::Grow() { Reserve(slots_.size()); }

void CoincidenceHash::Add(std::int32_t id, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || id <= 0) return;
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::int64_t bx = Bucket(x);
  const std::int64_t by = Bucket(y);
  File(SlotOf(bx, by), bx, by, id);
}

// --- Module routines ------------------------------------------------------------------

std::vector<TerrainPoint>& GridVertices() { return State().vertices; }

std::int32_t GridVertexCount() { return static_cast<std::int32_t>(State().vertices.size()) - 1; }

double GridCellWidth() { return State().cell_width; }
double GridCellHeight() { return State().cell_height; }

void InitVertexGrid(const Extents& E) {
  GridState& s = State();
  s.cell_width = (E.Max.X - E.Min.X) / 100;
  s.cell_height = (E.Max.Y - E.Min.Y) / 100;
  // Vertices already in the list belong to no cell of the new grid.
  s.cell_of.assign(s.vertices.size(), -1);
  s.near.Clear();
}

bool VertexGridCell(const Extents& E, const TerrainPoint& P, std::int32_t& i, std::int32_t& j) {
  const GridState& s = State();
  const std::int32_t ci = CellNumber(P.X, E.Min.X, s.cell_width);
  const std::int32_t cj = CellNumber(P.Y, E.Min.Y, s.cell_height);
  if (ci < 0 || cj < 0) return false;
  i = ci;
  j = cj;
  return true;
}

bool GridPointsEqual(const TerrainPoint& A, const TerrainPoint& B) {
  return std::abs(A.X - B.X) <= 0.001 && std::abs(A.Y - B.Y) <= 0.001 &&
         std::abs(A.Z - B.Z) <= 0.001;
}

namespace {

// AddQuadVertex on the module state s.
std::int32_t AddVertex(GridState& s, const Extents& E, const TerrainPoint& P) {
  const std::int32_t i = CellNumber(P.X, E.Min.X, s.cell_width);
  const std::int32_t j = CellNumber(P.Y, E.Min.Y, s.cell_height);
  if (i < 0 || j < 0) {
    platform::Host().MessageBox(
        "Errore AddQuadVertex. Impossibile aggiungere il vertice fuori dai limiti specificati",
        platform::kMbOkOnly, "");
    return 0;
  }
  const std::int32_t cell = i * (kGridLast + 1) + j;
  // Filed under the number it gets when nothing coincides.
  const auto k = static_cast<std::int32_t>(s.vertices.size());
  const std::int32_t found = s.near.FindFirstOrAdd(k, P.X, P.Y, [&](std::int32_t m) {
    const auto at = static_cast<std::size_t>(m);
    // The list may have been cut since m was filed (the subdivision fills it itself).
    return at < s.vertices.size() && at < s.cell_of.size() && s.cell_of[at] == cell &&
           GridPointsEqual(s.vertices[at], P);
  });
  if (found != 0) return found;

  s.vertices.push_back(P);
  if (s.cell_of.size() == static_cast<std::size_t>(k)) {
    s.cell_of.push_back(cell);
  } else {
    s.cell_of.resize(s.vertices.size(), -1);
    s.cell_of[static_cast<std::size_t>(k)] = cell;
  }
  return k;
}

}  // namespace

std::int32_t AddQuadVertex(const Extents& E, const TerrainPoint& P) { return AddVertex(State(), E, P); }

std::int32_t AppendGridVertex(const TerrainPoint& P) {
  GridState& s = State();
  s.vertices.push_back(P);
  s.cell_of.resize(s.vertices.size(), -1);
  return static_cast<std::int32_t>(s.vertices.size()) - 1;
}

namespace {

// IndexTriangleVertices of a compact table: its corners are point numbers, so each
// point's coordinates are read and looked up once, not once per triangle around it.
// The bounds take every point at its first use (a repeat cannot move them), and the
// lookups come in the general path's order; a point's later uses take its first
// answer, which a repeated lookup would give too (vertices filed since have greater
// numbers).
std::vector<std::int32_t> IndexNumberedTriangles(const MeshTriangleTable& Triangles,
                                                 std::int32_t n, VertexNumbering* numbering) {
  GridState& s = State();
  const std::span<const CompactTriangle> tris = Triangles.compact_triangles();
  const std::vector<TerrainPoint>& pts = Triangles.points();
  auto corner = [&](std::int32_t t, int j) {
    const CompactTriangle& c = tris[static_cast<std::size_t>(t)];
    return j == 0 ? c.I1 : j == 1 ? c.I2 : c.I3;
  };
  // While the triangles name points 1, 2, 3 ... first in that order (as a re-index
  // leaves them), no record of the points seen is needed, nor, while every lookup
  // gives point k the number k, of their numbers: on a large mesh the random reads of
  // such a record are much of the cost. Where that order breaks, `known` takes over:
  // by point, -1 once named (first pass), then the number its lookup gave.
  std::vector<std::int32_t> known;
  constexpr std::int32_t kAhead = 8;
  Extents E;
  ResetBounds(E);
  std::int32_t in_order = 0;  // points 1..in_order named so far, in that order
  std::int32_t t = 1;
  int j = 0;
  // In order, the points are read in order too: nothing to fetch ahead.
  for (; t <= n; ++t) {
    for (j = 0; j < 3; ++j) {
      const std::int32_t k = corner(t, j);
      if (static_cast<std::uint32_t>(k - 1) < static_cast<std::uint32_t>(in_order)) continue;
      if (k != in_order + 1) break;
      in_order = k;
      ExtendBounds(E, pts[static_cast<std::size_t>(k)]);
    }
    if (j < 3) break;
  }
  const bool ordered = t > n;
  std::size_t distinct = static_cast<std::size_t>(in_order);
  if (!ordered) {
    known.assign(pts.size(), 0);
    std::fill_n(known.begin() + 1, in_order, -1);
    for (; t <= n; ++t, j = 0) {
      if (t + kAhead <= n) {
        const CompactTriangle& ahead = tris[static_cast<std::size_t>(t + kAhead)];
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I1)]);
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I2)]);
        __builtin_prefetch(&pts[static_cast<std::size_t>(ahead.I3)]);
      }
      for (; j < 3; ++j) {
        const std::int32_t k = corner(t, j);
        std::int32_t& seen = known[static_cast<std::size_t>(k)];
        if (seen == 0) {
          seen = -1;
          ++distinct;
          ExtendBounds(E, pts[static_cast<std::size_t>(k)]);
        }
      }
    }
  }
  InitVertexGrid(E);
  s.near.Clear(CoincidenceHash::BucketFor(E, n / 2.0));
  // No more vertices than points named.
  s.vertices.reserve(distinct + 1);
  s.cell_of.reserve(distinct + 1);
  s.near.Reserve(distinct + 1);

  bool fresh = true;  // every lookup so far filed its own point
  auto file = [&](std::int32_t k) {
    const TerrainPoint& p = pts[static_cast<std::size_t>(k)];
    return AddVertex(s, E, TerrainPoint{p.X, p.Y, p.Z, static_cast<double>(k)});
  };
  auto look_up = [&](std::int32_t k) {
    const std::size_t before = s.vertices.size();
    const std::int32_t got = file(k);
    fresh = fresh && s.vertices.size() > before;
    return got;
  };
  std::vector<std::int32_t> numbers;
  std::int32_t* out = nullptr;
  t = 1;
  j = 0;
  bool same = false;
  if (ordered) {
    // Points below `next` have their own numbers, so while every lookup gives k its
    // own, the numbers are the corners themselves and are not written out.
    std::int32_t next = 1;
    std::int32_t got = 0;
    for (; t <= n; ++t) {
      for (j = 0; j < 3; ++j) {
        const std::int32_t k = corner(t, j);
        if (k < next) continue;
        // A vertex numbered k is k's own (k - 1 were there); any other answer filed
        // nothing.
        got = file(k);
        if (got != k) {
          fresh = false;
          break;
        }
        ++next;
      }
      if (j < 3) break;
    }
    same = t > n && static_cast<std::size_t>(in_order) + 1 == pts.size();
    if (t <= n) {
      // A merged or refused point: the numbers so far are the corners, the rest by
      // the record.
      numbers.resize(3 * static_cast<std::size_t>(n));
      out = numbers.data();
      for (std::int32_t u = 1; u < t; ++u) {
        const CompactTriangle& c = tris[static_cast<std::size_t>(u)];
        *out++ = c.I1;
        *out++ = c.I2;
        *out++ = c.I3;
      }
      for (int i = 0; i < j; ++i) *out++ = corner(t, i);
      *out++ = got;
      known.assign(pts.size(), 0);
      for (std::int32_t k = 1; k < next; ++k) known[static_cast<std::size_t>(k)] = k;
      known[static_cast<std::size_t>(corner(t, j))] = got;
      ++j;
    } else if (numbering == nullptr) {
      numbers.assign(3 * static_cast<std::size_t>(n), 0);
      for (std::int32_t u = 1; u <= n; ++u) {
        const CompactTriangle& c = tris[static_cast<std::size_t>(u)];
        const std::size_t at = 3 * static_cast<std::size_t>(u - 1);
        numbers[at] = c.I1;
        numbers[at + 1] = c.I2;
        numbers[at + 2] = c.I3;
      }
    }
  } else {
    numbers.resize(3 * static_cast<std::size_t>(n));
    out = numbers.data();
  }
  for (; t <= n; ++t, j = 0) {
    for (; j < 3; ++j) {
      const std::int32_t k = corner(t, j);
      std::int32_t& number = known[static_cast<std::size_t>(k)];
      if (number > 0) {
        *out++ = number;
        continue;
      }
      // A failed lookup (0) is made again at the next use, as in the general path.
      number = look_up(k);
      *out++ = number;
    }
  }
  if (numbering != nullptr) {
    *numbering = same ? VertexNumbering::kSame : fresh ? VertexNumbering::kCopies : VertexNumbering::kOther;
  }
  return numbers;
}

}  // namespace

std::vector<std::int32_t> IndexTriangleVertices(const MeshTriangleTable& Triangles,
                                                std::int32_t TriangleCount,
                                                VertexNumbering* numbering) {
  GridState& s = State();
  s.vertices.assign(1, TerrainPoint{});
  const std::int32_t n = std::max(std::min(TriangleCount, Triangles.count()), 0);
  if (numbering != nullptr) *numbering = VertexNumbering::kOther;
  if (Triangles.compact()) return IndexNumberedTriangles(Triangles, n, numbering);
  const MeshTriangleReader tris = Triangles.reader();

  // Triangles are read in order, the points they name from anywhere: those of a
  // triangle a few ahead are fetched meanwhile.
  constexpr std::int32_t kAhead = 8;
  Extents E;
  ResetBounds(E);
  for (std::int32_t t = 1; t <= n; ++t) {
    if (t + kAhead <= n) tris.Prefetch(static_cast<std::size_t>(t + kAhead));
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    ExtendBounds(E, tri.V1);
    ExtendBounds(E, tri.V2);
    ExtendBounds(E, tri.V3);
  }
  InitVertexGrid(E);
  // A TIN has about half as many points as triangles.
  s.near.Clear(CoincidenceHash::BucketFor(E, n / 2.0));
  const std::size_t expected = static_cast<std::size_t>(n) / 2 + 16;
  s.vertices.reserve(expected);
  s.cell_of.reserve(expected);
  s.near.Reserve(expected);

  // A finite vertex that is an exact copy of the point its T names gets the number
  // that point's first copy got: the lookup answers the smallest matching number, and
  // every number below it was there already then.
  const std::vector<TerrainPoint>& pts = Triangles.points();
  std::vector<std::int32_t> known(pts.size(), 0);
  auto number = [&](const TerrainPoint& v) {
    const double t = v.T;
    if (t >= 1 && t < static_cast<double>(pts.size()) && std::isfinite(v.X) &&
        std::isfinite(v.Y) && std::isfinite(v.Z)) {
      const auto k = static_cast<std::size_t>(t);
      const TerrainPoint& p = pts[k];
      if (static_cast<double>(k) == t && p.X == v.X && p.Y == v.Y && p.Z == v.Z) {
        if (known[k] == 0) known[k] = AddVertex(s, E, v);
        return known[k];
      }
    }
    return AddVertex(s, E, v);
  };
  std::vector<std::int32_t> numbers(3 * static_cast<std::size_t>(n));
  for (std::int32_t t = 1; t <= n; ++t) {
    if (t + kAhead <= n) tris.Prefetch(static_cast<std::size_t>(t + kAhead));
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    const std::size_t at = 3 * static_cast<std::size_t>(t - 1);
    numbers[at] = number(tri.V1);
    numbers[at + 1] = number(tri.V2);
    numbers[at + 2] = number(tri.V3);
  }
  return numbers;
}

std::unique_ptr<PointList> GridVerticesToPointList() {
  auto list = std::make_unique<PointList>();
  const std::vector<TerrainPoint>& v = State().vertices;
  for (std::size_t k = 1; k < v.size(); ++k) list->AddVertex(v[k].X, v[k].Y, v[k].Z, v[k].T);
  return list;
}

}  // namespace mdv::terrain
