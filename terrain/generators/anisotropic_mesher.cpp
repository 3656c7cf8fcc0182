#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include "platform/host.h"
#include "terrain/generators/anisotropic_mesher_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain::mesher {

namespace {

constexpr double kTolerance = 0.001;
// Beyond this many cells a segment's or triangle's reach goes to a list searched always.
constexpr std::int64_t kWideCells = 64;
constexpr double kHuge = std::numeric_limits<double>::infinity();

// The place of edge e among a triangle's E0, E1, E2 (2 when it is neither of the first two).
int SlotOf(const MesherTriangle& r, std::int32_t e) { return e == r.E0 ? 0 : e == r.E1 ? 1 : 2; }

// The slots after and before a slot: by table, not by a division.
constexpr int kNextSlot[3] = {1, 2, 0};
constexpr int kPrevSlot[3] = {2, 0, 1};

// The triangle across edge e from t; -1 when e does not border t.
std::int32_t Across(const MesherEdge& e, std::int32_t t) {
  return e.T1 == t ? e.T2 : e.T2 == t ? e.T1 : -1;
}

double RoundHalfEven(double x) { return std::nearbyint(x); }

// Singular values of a metric: lengths in it lie between these multiples of plan ones.
void SingularValues(const Metric& m, double& smin, double& smax) {
  const double f = m.m11 * m.m11 + m.m12 * m.m12 + m.m21 * m.m21 + m.m22 * m.m22;
  const double det = std::abs(m.m11 * m.m22 - m.m12 * m.m21);
  const double disc = std::sqrt(std::max(0.0, f * f - 4 * det * det));
  smax = std::sqrt((f + disc) / 2);
  smin = smax > 0 ? det / smax : 0;
}

void Apply(const Metric& m, double dx, double dy, double& ox, double& oy) {
  ox = m.m11 * dx + m.m21 * dy;
  oy = m.m12 * dx + m.m22 * dy;
}

double MetricLength2(const Metric& m, double dx, double dy) {
  double ox = 0, oy = 0;
  Apply(m, dx, dy, ox, oy);
  return ox * ox + oy * oy;
}

Metric Compose(const Metric& t, const Metric& m) {
  return {t.m11 * m.m11 + t.m12 * m.m21, t.m11 * m.m12 + t.m12 * m.m22,
          t.m21 * m.m11 + t.m22 * m.m21, t.m21 * m.m12 + t.m22 * m.m22};
}

Metric Scaled(double f) { return {f, 0, 0, f}; }

// The cells a box spans in a grid, when an array of them all stays small enough to
// keep in full; false (the outputs untouched) otherwise.
bool DenseSpan(const CellGrid& grid, double minx, double miny, double maxx, double maxy,
               std::int64_t& x0, std::int64_t& y0, std::int64_t& nx, std::int64_t& ny) {
  constexpr std::int64_t kMaxDense = std::int64_t{1} << 22;
  const std::int64_t bx0 = grid.CellOf(minx), by0 = grid.CellOf(miny);
  const std::int64_t bx1 = grid.CellOf(maxx), by1 = grid.CellOf(maxy);
  if (!(bx1 >= bx0 && by1 >= by0 && bx1 - bx0 < kMaxDense && by1 - by0 < kMaxDense)) return false;
  if ((bx1 - bx0 + 1) * (by1 - by0 + 1) > kMaxDense) return false;
  x0 = bx0;
  y0 = by0;
  nx = bx1 - bx0 + 1;
  ny = by1 - by0 + 1;
  return true;
}

}  // namespace

// --- Free helpers ---------------------------------------------------------------------

Keyword KeywordOf(const std::string& text) {
  std::string up = text;
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static const std::pair<const char*, Keyword> table[] = {
      {"HSTRETCH", Keyword::HStretch}, {"VSTRETCH", Keyword::VStretch},
      {"DSTRETCH", Keyword::DStretch}, {"SINK", Keyword::Sink},
      {"SWIRL", Keyword::Swirl},       {"HLINE", Keyword::HLine},
      {"VLINE", Keyword::VLine},       {"DLINE", Keyword::DLine},
      {"CENTER", Keyword::Center},     {"PERIMETER", Keyword::Perimeter},
      {"LEFT", Keyword::Left},         {"RIGHT", Keyword::Right},
      {"TOP", Keyword::Top},           {"BOTTOM", Keyword::Bottom},
  };
  for (const auto& [name, k] : table) {
    if (up == name) return k;
  }
  return Keyword::None;
}

double FloorValue(double x) {
  if (x >= 0) return std::trunc(x);
  if (RoundHalfEven(x) == 0) return x;
  return -std::floor(1 - x);
}

Metric DirectionalTensor(double& dx, double& dy, double s1, double s2) {
  double c = 1, s = 0;
  const double n2 = dx * dx + dy * dy;
  if (n2 != 0) {
    const double n = std::sqrt(n2);
    c = dx / n;
    s = dy / n;
  }
  dx = c;
  dy = s;
  const double off = (s1 - s2) * c * s;
  return {c * c * s1 + s * s * s2, off, off, s * s * s1 + c * c * s2};
}

double AngleBetweenDirections(double alpha, double beta) {
  double d = alpha - beta;
  while (d > kPi) d -= 2 * kPi;
  while (d <= -kPi) d += 2 * kPi;
  return std::abs(d);
}

// --- CellGrid -------------------------------------------------------------------------

void CellGrid::Reset(double cell) {
  Clear();
  cell_ = cell > 0 && std::isfinite(cell) ? cell : 1;
}

std::uint64_t CellGrid::Key(std::int64_t cx, std::int64_t cy) {
  const auto ux = static_cast<std::uint64_t>(cx), uy = static_cast<std::uint64_t>(cy);
  return ux * 0x9E3779B97F4A7C15ull ^ (uy + 0x632BE59BD9B4E019ull + (ux << 6) + (ux >> 2));
}

void CellGrid::Reset(double cell, double minx, double miny, double maxx, double maxy) {
  Reset(cell);
  if (!DenseSpan(*this, minx, miny, maxx, maxy, dense_x0_, dense_y0_, dense_nx_, dense_ny_)) return;
  dense_.assign(static_cast<std::size_t>(dense_nx_ * dense_ny_), -1);
}

std::int32_t CellGrid::Find(std::uint64_t key) const {
  if (slots_.empty()) return -1;
  for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
    if (slots_[i].cell < 0) return -1;
    if (slots_[i].key == key) return slots_[i].cell;
  }
}

std::int32_t CellGrid::NewCell() {
  cells_.emplace_back();
  return static_cast<std::int32_t>(cells_.size() - 1);
}

void CellGrid::Append(std::int32_t c, std::int32_t item) {
  Cell& cell = cells_[static_cast<std::size_t>(c)];
  if (cell.count == cell.room) {
    const auto offset = static_cast<std::int32_t>(pool_.size());
    const std::int32_t room = std::max(2, 2 * cell.room);
    pool_.resize(pool_.size() + static_cast<std::size_t>(room));
    std::copy_n(pool_.begin() + cell.offset, cell.count, pool_.begin() + offset);
    cell.offset = offset;
    cell.room = room;
  }
  pool_[static_cast<std::size_t>(cell.offset + cell.count++)] = item;
}

void CellGrid::Add(std::int64_t cx, std::int64_t cy, std::int32_t item) {
  if (const std::int64_t d = DenseIndex(cx, cy); d >= 0) {
    std::int32_t& c = dense_[static_cast<std::size_t>(d)];
    if (c < 0) c = NewCell();
    Append(c, item);
    return;
  }
  const std::uint64_t key = Key(cx, cy);
  std::int32_t c = Find(key);
  if (c < 0) {
    if ((cells_.size() + 1) * 2 > slots_.size()) Rehash((cells_.size() + 1) * 4);
    c = NewCell();
    std::size_t j = Home(key);
    while (slots_[j].cell >= 0) j = (j + 1) & mask_;
    slots_[j] = {key, c};
  }
  Append(c, item);
}

void CellGrid::Rehash(std::size_t slots) {
  std::size_t size = 64;
  while (size < slots) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  for (const Slot& o : old) {
    if (o.cell < 0) continue;
    std::size_t j = Home(o.key);
    while (slots_[j].cell >= 0) j = (j + 1) & mask_;
    slots_[j] = o;
  }
}

void CellGrid::Remove(std::int64_t cx, std::int64_t cy, std::int32_t item) {
  const std::int64_t d = DenseIndex(cx, cy);
  const std::int32_t c = d >= 0 ? dense_[static_cast<std::size_t>(d)] : Find(Key(cx, cy));
  if (c < 0) return;
  Cell& cell = cells_[static_cast<std::size_t>(c)];
  const auto first = pool_.begin() + cell.offset, last = first + cell.count;
  const auto pos = std::find(first, last, item);
  if (pos == last) return;
  std::copy(pos + 1, last, pos);
  --cell.count;
}

std::span<const std::int32_t> CellGrid::At(std::int64_t cx, std::int64_t cy) const {
  const std::int64_t d = DenseIndex(cx, cy);
  const std::int32_t c = d >= 0 ? dense_[static_cast<std::size_t>(d)] : Find(Key(cx, cy));
  if (c < 0) return {};
  const Cell& cell = cells_[static_cast<std::size_t>(c)];
  return {pool_.data() + cell.offset, static_cast<std::size_t>(cell.count)};
}

// --- PointCells -----------------------------------------------------------------------

void PointCells::Reset(double cell, double minx, double miny, double maxx, double maxy) {
  Clear();
  rest_.Reset(cell, minx, miny, maxx, maxy);
  if (!DenseSpan(rest_, minx, miny, maxx, maxy, x0_, y0_, nx_, ny_)) return;
  cells_.assign(static_cast<std::size_t>(nx_ * ny_), Cell{});
}

void PointCells::Clear() {
  rest_.Clear();
  cells_.clear();
  x0_ = y0_ = nx_ = ny_ = 0;
}

void PointCells::Add(std::int64_t cx, std::int64_t cy, std::int32_t item) {
  if (Cell* c = Dense(cx, cy)) {
    if (c->count < static_cast<std::int32_t>(std::size(c->items))) {
      c->items[c->count++] = item;
      return;
    }
    c->spilled = 1;
  }
  rest_.Add(cx, cy, item);
}

void PointCells::Remove(std::int64_t cx, std::int64_t cy, std::int32_t item) {
  if (Cell* c = Dense(cx, cy)) {
    for (std::int32_t k = 0; k < c->count; ++k) {
      if (c->items[k] == item) {
        c->items[k] = c->items[--c->count];
        return;
      }
    }
  }
  rest_.Remove(cx, cy, item);
}

// --- Mesher: tables ---------------------------------------------------------------------

Mesher::Mesher() { Clear(); }
Mesher::~Mesher() = default;

void Mesher::Clear() {
  vertices.assign(1, {});
  edges.assign(1, {});
  triangles.assign(1, {});
  segments.assign(1, {});
  saved_vertex_count = 0;
  saved_triangles.assign(1, {});
  created.assign(1, false);
  vertex_triangle_.assign(1, 0);
  near_enclosing_.assign(1, 0);
  near_enclosing_later_ = 0;
  enclosing_clear_ = -1;
  last_located = 0;
  input_count = 0;
  segments_enforced = false;
  inconsistent = false;
  cx = cy = 0;
  scale = 1;
  // Cells twice the tolerance: a vertex within it lies in the query's cell or the next.
  find_vertex_grid_.Reset(2 * kTolerance);
  find_vertex_filed_ = 0;
  segment_pairs_.Clear();
  segment_ends_.clear();
  StopRefinementIndexes();
  saved_grid_.Clear();
  saved_wide_.clear();
  ++generation_;
  hints_.clear();
  hint_side_ = 0;
}

std::size_t Mesher::RoomFor(std::int64_t count) const {
  return static_cast<std::size_t>(std::max<std::int64_t>(std::min<std::int64_t>(MaxVert, 8 * count + 64), 0));
}

void Mesher::ReserveVertices(std::int64_t input) {
  const std::int64_t count = VertexCount() + std::max<std::int64_t>(input, 0);
  const std::size_t room = std::max(RoomFor(count), static_cast<std::size_t>(count) + 1);
  vertices.reserve(room);
  created.reserve(room);
  near_enclosing_.reserve(room);
  vertex_triangle_.reserve(room);
  segment_ends_.reserve(room);
}

[[gnu::cold, gnu::noinline]] void Mesher::Message(const std::string& text) {
  if (messages) {
    messages(text);
  } else {
    platform::Host().MessageBox(text, platform::kMbOkOnly, "");
  }
}

[[gnu::cold, gnu::noinline]] void Mesher::Inconsistency(const std::string& text) {
  inconsistent = true;
  Message(text);
}

std::uint64_t Mesher::PairKey(std::int32_t a, std::int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

void Mesher::IndexVertex(std::int32_t v, bool add) {
  const MesherVertex& p = vertices[At(v)];
  if (v <= find_vertex_filed_) {
    const std::int64_t gx = find_vertex_grid_.CellOf(p.X), gy = find_vertex_grid_.CellOf(p.Y);
    if (add) {
      find_vertex_grid_.Add(gx, gy, v);
    } else {
      find_vertex_grid_.Remove(gx, gy, v);
    }
  }
  if (refining_ && add && VertexCount() > grids_rebuild_at_) {
    BuildRefinementGrids();
    return;
  }
  if (refining_ && v >= 4) {
    const std::int64_t nx = near_grid_.CellOf(p.X), ny = near_grid_.CellOf(p.Y);
    if (add) {
      near_grid_.Add(nx, ny, v);
    } else {
      near_grid_.Remove(nx, ny, v);
    }
  }
}

void Mesher::IndexSegment(std::int32_t s, bool add) {
  const MesherSegment& r = segments[At(s)];
  if (r.A <= 0 || r.B <= 0) return;
  const std::uint64_t key = PairKey(r.A, r.B);
  auto count_ends = [&](std::int32_t step) {
    for (const std::int32_t v : {r.A, r.B}) {
      if (At(v) >= segment_ends_.size()) segment_ends_.resize(At(v) + 1, 0);
      segment_ends_[At(v)] += step;
    }
  };
  if (add) {
    count_ends(1);
    PairSlot& slot = segment_pairs_.Insert(key);
    if (slot.count == 0 || s > slot.pick) slot.pick = s;
    ++slot.count;
    return;
  }
  PairSlot* found = segment_pairs_.Find(key);
  if (!found) return;
  count_ends(-1);
  PairSlot& slot = *found;
  if (--slot.count == 0) {
    segment_pairs_.Erase(key);
  } else if (slot.pick == s) {
    // Duplicate segments (a breakline along the hull): the last of the others.
    slot.pick = 0;
    for (std::int32_t k = SegmentCount(); k >= 1; --k) {
      if (k != s && PairKey(segments[At(k)].A, segments[At(k)].B) == key) {
        slot.pick = k;
        break;
      }
    }
  }
}

std::int32_t Mesher::NewVertex() {
  const std::int32_t v = AppendVertex(0, 0, 0);
  return v >= MaxVert ? 0 : v;
}

std::int32_t Mesher::NewVertex(double X, double Y) {
  if (VertexCount() + 1 >= MaxVert) return NewVertex();
  const std::int32_t v = AppendVertex(X, Y, 0);
  created[At(v)] = true;
  return v;
}

std::int32_t Mesher::AppendVertex(double X, double Y, double Z) {
  vertices.push_back({X, Y, Z});
  created.push_back(false);
  vertex_triangle_.push_back(0);
  const std::int32_t v = VertexCount();
  if (v >= 4) {
    // MarkNearEnclosing's answer for a vertex beside the enclosing ones, inline.
    const std::uint8_t near = NearEnclosing(X, Y) ? 1 : 0;
    near_enclosing_.push_back(near);
    near_enclosing_later_ += near;
  } else {
    near_enclosing_.push_back(0);
    MarkNearEnclosing(v);
  }
  IndexVertex(v, true);
  return v;
}

bool Mesher::NearEnclosing(double px, double py) const {
  if (std::abs(px) <= enclosing_clear_ && std::abs(py) <= enclosing_clear_) return false;
  for (std::int32_t k = 1; k <= 3 && k <= VertexCount(); ++k) {
    const MesherVertex& E = vertices[At(k)];
    if (std::abs(E.X - px) < kTolerance && std::abs(E.Y - py) < kTolerance) return true;
  }
  return false;
}

void Mesher::MarkNearEnclosing(std::int32_t v) {
  if (v <= 3) {
    // A coordinate of each enclosing vertex is at least 2 b: a point within b of the
    // origin in both lies at least b from it (the difference rounds no lower), so
    // with b at least twice the tolerance it is near none of them. A NaN coordinate
    // is near nothing, so min may pass it over.
    double b = kHuge;
    for (std::int32_t k = 1; k <= 3 && k <= VertexCount(); ++k) {
      const double x = std::abs(vertices[At(k)].X), y = std::abs(vertices[At(k)].Y);
      b = std::min(b, (x >= y ? x : y) / 2);
    }
    enclosing_clear_ = b >= 2 * kTolerance ? b : -1;
  }
  // An enclosing vertex made or moved changes the answer for every vertex.
  const std::int32_t first = v <= 3 ? 1 : v, last = v <= 3 ? VertexCount() : v;
  for (std::int32_t k = first; k <= last; ++k) {
    const std::uint8_t near = NearEnclosing(vertices[At(k)].X, vertices[At(k)].Y) ? 1 : 0;
    if (k >= 4) near_enclosing_later_ += near - near_enclosing_[At(k)];
    near_enclosing_[At(k)] = near;
  }
}

double Mesher::OrientationOf(std::int32_t a, std::int32_t b, std::int32_t p) const {
  const MesherVertex& P = vertices[At(p)];
  // Beyond the enclosing vertices the flags are read only when one is set: the flip
  // loop saves a fetch per test.
  if ((p < 4 || near_enclosing_later_ > 0) && near_enclosing_[At(p)]) {
    return Orientation(a, b, P.X, P.Y);
  }
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  return (A.X - P.X) * (B.Y - P.Y) - (A.Y - P.Y) * (B.X - P.X);
}

std::int32_t Mesher::NewEdge() {
  ++generation_;
  edges.emplace_back();
  return EdgeCount();
}

std::int32_t Mesher::NewTriangle() {
  ++generation_;
  triangles.emplace_back();
  return TriangleCount();
}

std::int32_t Mesher::NewSegment() {
  segments.push_back({});
  return SegmentCount();
}

void Mesher::SetVertex(std::int32_t v, double X, double Y, double Z) {
  IndexVertex(v, false);
  // A vertex that no triangle held at the last walk leaves the walks as they were.
  if (v <= locate_memo_.vertices) ++generation_;
  vertices[At(v)] = {X, Y, Z};
  MarkNearEnclosing(v);
  IndexVertex(v, true);
}

void Mesher::SetSegment(std::int32_t s, std::int32_t A, std::int32_t B) {
  IndexSegment(s, false);
  segments[At(s)] = {A, B};
  IndexSegment(s, true);
}

void Mesher::SetEdge(std::int32_t e, std::int32_t V1, std::int32_t V2, std::int32_t T1,
                     std::int32_t T2) {
  ++generation_;
  edges[At(e)] = {V1, V2, T1, T2, false};
}

void Mesher::SetTriangle(std::int32_t t, std::int32_t V0, std::int32_t V1, std::int32_t V2,
                         std::int32_t E0, std::int32_t E1, std::int32_t E2) {
  SetTriangle(t, V0, V1, V2, E0, E1, E2, TriangleQuality(V0, V1, V2));
}

void Mesher::SetTriangle(std::int32_t t, std::int32_t V0, std::int32_t V1, std::int32_t V2,
                         std::int32_t E0, std::int32_t E1, std::int32_t E2, const Quality& q) {
  WriteTriangle(t, V0, V1, V2, E0, E1, E2, q);
  for (const std::int32_t v : {V0, V1, V2}) SetVertexTriangle(v, t);
}

// Inline in the inserts and splits (a call each for a few stores).
[[gnu::always_inline]] inline void Mesher::WriteTriangle(std::int32_t t, std::int32_t V0,
                                                         std::int32_t V1, std::int32_t V2,
                                                         std::int32_t E0, std::int32_t E1,
                                                         std::int32_t E2, const Quality& q) {
  ++generation_;
  MesherTriangle& r = triangles[At(t)];
  r.V0 = V0, r.V1 = V1, r.V2 = V2;
  r.E0 = E0, r.E1 = E1, r.E2 = E2;
  r.Live = true;
  r.MinAngle = q.MinAngle, r.Quality = q.Quality;
  r.LeastCosine = q.LeastCosine;
  PushWorst(t);
  // Tested here: refinement writes most triangles and keeps no hints.
  if (hint_side_ != 0 && !refining_) HintTriangle(t);
}

void Mesher::SetVertexTriangle(std::int32_t v, std::int32_t t) {
  // v in 1 .. size - 1 by one unsigned test.
  if (At(v) - 1 < vertex_triangle_.size() - 1) vertex_triangle_[At(v)] = t;
}

void Mesher::SetAcross(std::int32_t t, std::int32_t a0, std::int32_t a1, std::int32_t a2) {
  std::int32_t* h = triangles[At(t)].Across;
  h[0] = a0, h[1] = a1, h[2] = a2;
}

void Mesher::FetchTriangle(std::int32_t t) const {
  // A prefetch never faults: the address is only a hint, so a stale number needs no
  // bounds test (the address is formed as an integer, not as a pointer past the table).
  const auto at = reinterpret_cast<std::uintptr_t>(triangles.data()) +
                  static_cast<std::uintptr_t>(static_cast<std::uint32_t>(t)) * sizeof(MesherTriangle);
  __builtin_prefetch(reinterpret_cast<const void*>(at));
}

void Mesher::SetLive(std::int32_t t, bool live) {
  MesherTriangle& r = triangles[At(t)];
  if (r.Live == live) return;
  ++generation_;
  r.Live = live;
  PushWorst(t);
}

// --- Lookups ---------------------------------------------------------------------------

std::int32_t Mesher::FindVertex(double X, double Y) const {
  auto hit = [&](std::int32_t v) {
    const MesherVertex& p = vertices[At(v)];
    return std::abs(p.X - X) < kTolerance && std::abs(p.Y - Y) < kTolerance;
  };
  if (plain_scans) {
    for (std::int32_t v = 1; v <= VertexCount(); ++v) {
      if (hit(v)) return v;
    }
    return 0;
  }
  // Only the input stage asks: vertices are filed when a lookup comes, not as made.
  for (; find_vertex_filed_ < VertexCount(); ++find_vertex_filed_) {
    const MesherVertex& p = vertices[At(find_vertex_filed_ + 1)];
    find_vertex_grid_.Add(find_vertex_grid_.CellOf(p.X), find_vertex_grid_.CellOf(p.Y),
                          find_vertex_filed_ + 1);
  }
  // A hit lies strictly within the tolerance (a rounded difference below it has an
  // exact one below it), so between the roundings of X - tolerance and X + tolerance,
  // and its cell between theirs: one or two cells a side instead of three.
  const CellGrid& grid = find_vertex_grid_;
  const std::int64_t x0 = grid.CellOf(X - kTolerance), x1 = grid.CellOf(X + kTolerance);
  const std::int64_t y0 = grid.CellOf(Y - kTolerance), y1 = grid.CellOf(Y + kTolerance);
  std::int32_t best = 0;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (const std::int32_t v : grid.At(x, y)) {
        if ((best == 0 || v < best) && hit(v)) best = v;
      }
    }
  }
  return best;
}

std::int32_t Mesher::FindEdge(std::int32_t a, std::int32_t b) const {
  if (plain_scans || a <= 0 || b <= 0) {
    for (std::int32_t e = 1; e <= EdgeCount(); ++e) {
      const MesherEdge& r = edges[At(e)];
      if ((r.V1 == a && r.V2 == b) || (r.V1 == b && r.V2 == a)) return e;
    }
    return 0;
  }
  return EdgeAround(a, b);
}

std::int32_t Mesher::EdgeAround(std::int32_t a, std::int32_t b) const {
  auto scan = [&] {
    for (std::int32_t e = 1; e <= EdgeCount(); ++e) {
      const MesherEdge& r = edges[At(e)];
      if ((r.V1 == a && r.V2 == b) || (r.V1 == b && r.V2 == a)) return e;
    }
    return 0;
  };
  // Around the vertex with the smaller fan: enclosing vertices have the large ones.
  if (a < 4 && b >= 4) std::swap(a, b);
  if (a == b || a > VertexCount() || b > VertexCount()) return scan();
  const std::int32_t first = vertex_triangle_[At(a)];
  if (first <= 0 || first > TriangleCount()) return scan();
  // A triangulation of the sphere: the triangles around a form one fan, and in valid
  // tables one edge joins two vertices. Anything else takes the scan.
  std::int32_t t = first;
  for (std::int32_t steps = 0; steps <= TriangleCount(); ++steps) {
    const MesherTriangle& r = triangles[At(t)];
    std::int32_t next = 0, prev = 0, out = 0, in = 0;
    if (r.V0 == a) {
      next = r.V1, prev = r.V2, out = r.E0, in = r.E2;
    } else if (r.V1 == a) {
      next = r.V2, prev = r.V0, out = r.E1, in = r.E0;
    } else if (r.V2 == a) {
      next = r.V0, prev = r.V1, out = r.E2, in = r.E1;
    } else {
      return scan();
    }
    if (next == b || prev == b) {
      const std::int32_t e = next == b ? out : in;
      const MesherEdge& found = edges[At(e)];
      if ((found.V1 == a && found.V2 == b) || (found.V1 == b && found.V2 == a)) return e;
      return scan();
    }
    const std::int32_t across = Across(edges[At(in)], t);
    if (across < 0) return scan();
    t = across;
    if (t == first) return 0;
    if (t <= 0 || t > TriangleCount()) return scan();
  }
  return scan();
}

std::int32_t Mesher::FindSegment(std::int32_t a, std::int32_t b) const {
  if (plain_scans || a <= 0 || b <= 0) {
    for (std::int32_t s = SegmentCount(); s >= 1; --s) {
      const MesherSegment& r = segments[At(s)];
      if ((r.A == a && r.B == b) || (r.A == b && r.B == a)) return s;
    }
    return 0;
  }
  const PairSlot* found = segment_pairs_.Find(PairKey(a, b));
  return found ? found->pick : 0;
}

std::int32_t Mesher::OppositeVertex(std::int32_t e, std::int32_t t) {
  const MesherTriangle& r = triangles[At(t)];
  if (e == r.E0) return r.V2;
  if (e == r.E1) return r.V0;
  if (e == r.E2) return r.V1;
  Inconsistency("edge 'e' is not part of triangle 't'");
  return 0;
}

bool Mesher::OtherEdges(std::int32_t e, std::int32_t t, std::int32_t& next,
                        std::int32_t& following, std::int32_t& opposite) {
  const MesherTriangle& r = triangles[At(t)];
  if (e == r.E0) {
    next = r.E1, following = r.E2, opposite = r.V2;
  } else if (e == r.E1) {
    next = r.E2, following = r.E0, opposite = r.V0;
  } else if (e == r.E2) {
    next = r.E0, following = r.E1, opposite = r.V1;
  } else {
    Inconsistency("edge 'e' is not part of triangle 't'");
    return false;
  }
  return true;
}

// Inline in the inserts and splits too (a call for a load and a store).
[[gnu::always_inline]] inline void Mesher::ReplaceNeighbour(std::int32_t e, std::int32_t old_t,
                                                            std::int32_t new_t) {
  ++generation_;
  MesherEdge& r = edges[At(e)];
  if (r.T1 == old_t) {
    r.T1 = new_t;
  } else if (r.T2 == old_t) {
    r.T2 = new_t;
  } else {
    Inconsistency("neighboring triangle not found");
  }
}

// --- Geometry ----------------------------------------------------------------------------

double Mesher::Orientation(std::int32_t a, std::int32_t b, double px, double py) const {
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  for (std::int32_t k = 1; k <= 3 && k <= VertexCount(); ++k) {
    const MesherVertex& E = vertices[At(k)];
    if (std::abs(E.X - px) < kTolerance && std::abs(E.Y - py) < kTolerance) {
      return (B.X - A.X) * (py - A.Y) - (px - A.X) * (B.Y - A.Y);
    }
  }
  return (A.X - px) * (B.Y - py) - (A.Y - py) * (B.X - px);
}

bool Mesher::IsSmallInputAngle(std::int32_t p, std::int32_t a, std::int32_t q) const {
  // Input vertices only: a - 4 in [0, input_count - 4], one unsigned test.
  const auto last = static_cast<std::uint32_t>(input_count - 4);
  if (input_count < 4 || static_cast<std::uint32_t>(a - 4) > last) return false;
  // Two segments at a need two segment records ending there: most vertices have none.
  if (!plain_scans && p != q && (At(a) >= segment_ends_.size() || segment_ends_[At(a)] < 2)) {
    return false;
  }
  return FindSegment(p, a) != 0 && FindSegment(a, q) != 0;
}

MetricSides Mesher::SidesOf(std::int32_t a, std::int32_t b, std::int32_t c) const {
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  const MesherVertex& C = vertices[At(c)];
  // Without keywords MetricAt is the identity wherever it is asked.
  const Metric m = keywords.empty() || TouchesEnclosingVertex(a, b, c)
                       ? Metric{}
                       : MetricAt((A.X + B.X + C.X) / 3, (A.Y + B.Y + C.Y) / 3);
  MetricSides s;
  Apply(m, B.X - A.X, B.Y - A.Y, s.u1x, s.u1y);
  Apply(m, C.X - B.X, C.Y - B.Y, s.u2x, s.u2y);
  Apply(m, A.X - C.X, A.Y - C.Y, s.u3x, s.u3y);
  return s;
}

MetricSides Mesher::CosineSidesOf(std::int32_t a, std::int32_t b, std::int32_t c) const {
  if (!keywords.empty()) return SidesOf(a, b, c);
  // The identity's products change a side only in the sign of a zero part or where a
  // difference overflows: EdgeAngleBelow's verdict is the same for both (squares, and
  // no corner such a side reaches settles anything), at a third of the work.
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  const MesherVertex& C = vertices[At(c)];
  return {B.X - A.X, B.Y - A.Y, C.X - B.X, C.Y - B.Y, A.X - C.X, A.Y - C.Y};
}

bool EdgeAngleBelow(const MetricSides& s, double c0) {
  // The corners' cosines against the bound's: no arc tangent. The rating's angles are
  // off the true ones by at most 1e-7 (a side along -x takes pi in single precision),
  // so a cosine's by no more; a corner whose cosine passes the bound's by a band a
  // hundred times wider is below the bound in the arc tangents' rating too.
  constexpr double kBand = 1e-5;
  // d / sqrt(l l') against the band's end by squares (hi is positive): their roundings
  // are far inside the band while both squared lengths keep their precision (a
  // subnormal one is off by up to half) and their product is an ordinary number,
  // which is asked only of the corner that settles.
  const double hi = c0 + kBand, hi2 = hi * hi;
  const auto below = [hi2](double d, double l, double l_other) {
    const double n = l * l_other;
    return d > 0 && d * d > hi2 * n && std::min(l, l_other) > 1e-150 && n < 1e250;
  };
  const double l1 = s.u1x * s.u1x + s.u1y * s.u1y;
  const double l3 = s.u3x * s.u3x + s.u3y * s.u3y;
  if (below(-(s.u1x * s.u3x + s.u1y * s.u3y), l1, l3)) return true;
  const double l2 = s.u2x * s.u2x + s.u2y * s.u2y;
  return below(-(s.u2x * s.u1x + s.u2y * s.u1y), l2, l1);
}

[[gnu::always_inline]] inline double Mesher::RatioAtan(double r) const {
  const auto bits = std::bit_cast<std::uint64_t>(r);
  AtanSlot& slot = atan_cache_[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 56)];
  if (slot.key != bits) slot = {bits, std::atan(r)};
  return slot.value;
}

[[gnu::always_inline]] inline void Mesher::SideAngles(double y, double x, double& forward,
                                                      double& backward) const {
  // A zero or NaN product (a zero or NaN part, or an underflow, which ArcTan2 rates as
  // below) takes ArcTan2's own rules.
  if (plain_scans || !(std::abs(x * y) > 0)) {
    forward = ArcTan2(y, x);
    backward = ArcTan2(-y, -x);
    return;
  }
  // The rest of ArcTan2 from the ratio's arc tangent, both ways round (the ratio is
  // also (-y) / (-x)).
  const double v = RatioAtan(y / x);
  forward = x > 0 ? v : y > 0 ? v + kPi : v - kPi;
  backward = x < 0 ? v : y < 0 ? v + kPi : v - kPi;
}

[[gnu::always_inline]] inline double Mesher::SideAngle(double y, double x) const {
  if (plain_scans || !(std::abs(x * y) > 0)) return ArcTan2(y, x);
  // The rest of ArcTan2 from the ratio's arc tangent.
  const double v = RatioAtan(y / x);
  if (x > 0) return v;
  return y > 0 ? v + kPi : v - kPi;
}

bool Mesher::PlainSides(std::int32_t a, std::int32_t b, std::int32_t c, MetricSides& s) const {
  if (!keywords.empty() || plain_scans) return false;
  // The identity's products but for a zero's sign (which ArcTan2 and the lengths
  // ignore) and where a difference overflows (then the products as they are).
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  const MesherVertex& C = vertices[At(c)];
  s = {B.X - A.X, B.Y - A.Y, C.X - B.X, C.Y - B.Y, A.X - C.X, A.Y - C.Y};
  return std::isfinite(s.u1x + s.u1y + s.u2x + s.u2y + s.u3x + s.u3y);
}

[[gnu::always_inline]] inline Quality Mesher::RateSides(std::int32_t a, std::int32_t b,
                                                       std::int32_t c, const MetricSides& s,
                                                       double t1, double t2, double t3,
                                                       bool input_angles) const {
  double angle_a = AngleBetweenDirections(t3 + kPi, t1);
  double angle_b = AngleBetweenDirections(t1 + kPi, t2);
  double angle_c = AngleBetweenDirections(t2 + kPi, t3);
  Quality q;
  const double least = std::min({angle_a, angle_b, angle_c});
  q.MinAngle = least * 360 / (2 * kPi);
  if (least < 1.1) {
    // The least corner's cosine for the flip test's bound (EdgeAngleBelow), from the
    // series to x^8: above the cosine by at most 8e-7 below 1.1 (63 degrees; a least
    // angle is at most 60), the float's 3e-8 beside it, all far inside the test's band,
    // and a cosine too large only settles less. Summed in pairs by powers of x^2.
    const double y = least * least, y2 = y * y;
    const double c = (1.0 - y * 0.5) + (1.0 / 24.0 - y * (1.0 / 720.0)) * y2 +
                     (1.0 / 40320.0) * (y2 * y2);
    q.LeastCosine = static_cast<float>(c);
  }
  if (input_angles) {
    if (IsSmallInputAngle(c, a, b)) angle_a = kPi / 3;
    if (IsSmallInputAngle(a, b, c)) angle_b = kPi / 3;
    if (IsSmallInputAngle(b, c, a)) angle_c = kPi / 3;
  }
  const double smallest = std::min({angle_a, angle_b, angle_c});
  if (Grading) {
    // Mostly no corner counted as 60 degrees: the same product and quotient.
    q.Quality = smallest == least ? q.MinAngle : smallest * 360 / (2 * kPi);
  } else {
    const double p = std::sqrt(s.u1x * s.u1x + s.u1y * s.u1y) +
                     std::sqrt(s.u2x * s.u2x + s.u2y * s.u2y) +
                     std::sqrt(s.u3x * s.u3x + s.u3y * s.u3y);
    q.Quality = SafeDivide(smallest, p * p);
  }
  return q;
}

Quality Mesher::TriangleQuality(std::int32_t a, std::int32_t b, std::int32_t c) const {
  MetricSides s;
  if (!PlainSides(a, b, c, s)) s = SidesOf(a, b, c);
  return RateSides(a, b, c, s, SideAngle(s.u1y, s.u1x), SideAngle(s.u2y, s.u2x),
                   SideAngle(s.u3y, s.u3x), InputAngles());
}

template <int N>
void Mesher::FanOf(const std::int32_t* ring, std::int32_t v, Quality* out) const {
  // Triangle k is (ring[k], ring[k + 1], v): its second side is spoke k + 1 from the
  // ring to v, its third spoke k the other way round (a difference negated is the
  // difference taken the other way, bit for bit). N is a constant, so the ring's
  // wrap-around costs no division.
  MetricSides s[N];
  double sum = 0;
  const MesherVertex& V = vertices[At(v)];
  if (keywords.empty() && !plain_scans) {
    for (int k = 0; k < N; ++k) {
      const MesherVertex& P = vertices[At(ring[k])];
      const MesherVertex& Q = vertices[At(ring[(k + 1) % N])];
      s[k] = {Q.X - P.X, Q.Y - P.Y, V.X - Q.X, V.Y - Q.Y, P.X - V.X, P.Y - V.Y};
      sum += s[k].u1x + s[k].u1y + s[k].u2x + s[k].u2y;
    }
  } else {
    sum = std::numeric_limits<double>::quiet_NaN();
  }
  if (!std::isfinite(sum)) {
    for (int k = 0; k < N; ++k) out[k] = TriangleQuality(ring[k], ring[(k + 1) % N], v);
    return;
  }
  double to_v[N], from_v[N];  // spoke k's angles: ring[k] to v, v to ring[k]
  for (int k = 0; k < N; ++k) {
    const MetricSides& prev = s[(k + N - 1) % N];
    SideAngles(prev.u2y, prev.u2x, to_v[k], from_v[k]);
  }
  const bool input_angles = InputAngles();
  for (int k = 0; k < N; ++k) {
    out[k] = RateSides(ring[k], ring[(k + 1) % N], v, s[k], SideAngle(s[k].u1y, s[k].u1x),
                       to_v[(k + 1) % N], from_v[k], input_angles);
  }
}

void Mesher::FanQualities(const std::int32_t* ring, int n, std::int32_t v, Quality* out) const {
  if (n == 3) return FanOf<3>(ring, v, out);
  if (n == 4) return FanOf<4>(ring, v, out);
  for (int k = 0; k < n; ++k) out[k] = TriangleQuality(ring[k], ring[(k + 1) % n], v);
}

void Mesher::FlipQualities(std::int32_t c2, std::int32_t c1, std::int32_t V1, std::int32_t V2,
                           Quality& q1, Quality& q2) const {
  // (c2, c1, V1) and (c1, c2, V2): the shared side's angle both ways round from one
  // lookup.
  MetricSides s1, s2;
  if (!PlainSides(c2, c1, V1, s1) || !PlainSides(c1, c2, V2, s2)) {
    q1 = TriangleQuality(c2, c1, V1);
    q2 = TriangleQuality(c1, c2, V2);
    return;
  }
  double forward = 0, backward = 0;
  SideAngles(s1.u1y, s1.u1x, forward, backward);
  const bool input_angles = InputAngles();
  q1 = RateSides(c2, c1, V1, s1, forward, SideAngle(s1.u2y, s1.u2x),
                 SideAngle(s1.u3y, s1.u3x), input_angles);
  q2 = RateSides(c1, c2, V2, s2, backward, SideAngle(s2.u2y, s2.u2x),
                 SideAngle(s2.u3y, s2.u3x), input_angles);
}

// --- Metric ------------------------------------------------------------------------------

void Mesher::ComputeNormalisation() {
  cx = cy = 0;
  scale = 1;
  if (VertexCount() < 4) return;
  double minx = vertices[4].X, maxx = minx, miny = vertices[4].Y, maxy = miny;
  for (std::int32_t v = 5; v <= VertexCount(); ++v) {
    minx = std::min(minx, vertices[At(v)].X);
    maxx = std::max(maxx, vertices[At(v)].X);
    miny = std::min(miny, vertices[At(v)].Y);
    maxy = std::max(maxy, vertices[At(v)].Y);
  }
  cx = (minx + maxx) / 2;
  cy = (miny + maxy) / 2;
  const double w = maxx - cx, h = maxy - cy;
  const double half = w > h ? w : h;
  // A single point has no extent to map: the scale stays 1.
  scale = half > 0 ? 1 / half : 1;
}

Metric Mesher::MetricAt(double X, double Y) const {
  Metric m;
  if (keywords.empty()) return m;
  double u = (X - cx) * scale, v = (Y - cy) * scale;
  for (Keyword k : keywords) {
    Metric t;
    switch (k) {
      case Keyword::None:
        continue;
      case Keyword::HStretch:
        t = {0.5, 0, 0, 2.0};
        break;
      case Keyword::VStretch:
        t = {2.0, 0, 0, 0.5};
        break;
      case Keyword::DStretch:
        t = {1.25, -0.75, -0.75, 1.25};
        break;
      case Keyword::Sink: {
        const double s = std::sqrt(std::sqrt(u * u + v * v)) + 1;
        t = DirectionalTensor(u, v, 1 / s, s);
        break;
      }
      case Keyword::Swirl: {
        const double s = std::sqrt(std::sqrt(u * u + v * v)) + 1;
        t = DirectionalTensor(u, v, s, 1 / s);
        break;
      }
      case Keyword::HLine:
        t = Scaled(1 / (std::abs(v) + 0.4));
        break;
      case Keyword::VLine:
        t = Scaled(1 / (std::abs(u) + 0.4));
        break;
      case Keyword::DLine:
        t = Scaled(1 / (0.707 * std::abs(u - v) + 0.4));
        break;
      case Keyword::Center:
        t = Scaled(1 / (std::sqrt(u * u + v * v) + 0.4));
        break;
      case Keyword::Perimeter:
        t = Scaled(std::sqrt(u * u + v * v) + 0.4);
        break;
      case Keyword::Left:
        t = Scaled(std::exp(-u) + 0.6);
        break;
      case Keyword::Right:
        t = Scaled(std::exp(u) + 0.6);
        break;
      case Keyword::Top:
        t = Scaled(std::exp(v) + 0.6);
        break;
      case Keyword::Bottom:
        t = Scaled(std::exp(-v) + 0.6);
        break;
    }
    m = Compose(t, m);
  }
  return m;
}

// --- Triangulation -----------------------------------------------------------------------

void Mesher::BuildEnclosingTriangulation() {
  edges.assign(1, {});
  triangles.assign(1, {});
  // Room for the usual run, so that the tables seldom move while they grow: n vertices
  // make about 2n triangles and 3n edges, and refinement adds vertices up to the
  // budget, mostly a few times the input. Room never written costs address space only.
  const std::size_t room = RoomFor(VertexCount());
  triangles.reserve(2 * room);
  edges.reserve(3 * room);
  // The vertex table and its side tables likewise: grown by doubling, each move would
  // copy into fresh pages.
  vertices.reserve(room);
  created.reserve(room);
  near_enclosing_.reserve(room);
  vertex_triangle_.reserve(room);
  segment_ends_.reserve(room);
  vertex_triangle_.assign(vertices.size(), 0);
  last_located = 0;
  for (int k = 0; k < 3; ++k) NewEdge();
  NewTriangle();
  NewTriangle();
  SetTriangle(1, 1, 2, 3, 1, 2, 3);
  SetTriangle(2, 1, 3, 2, 3, 2, 1);
  SetAcross(1, 2, 2, 2);
  SetAcross(2, 1, 1, 1);
  SetEdge(1, 1, 2, 1, 2);
  SetEdge(2, 2, 3, 1, 2);
  SetEdge(3, 3, 1, 1, 2);
  BuildHints();
  for (std::int32_t v = 4; v <= VertexCount(); ++v) InsertVertex(v);
}

void Mesher::BuildHints() {
  ++generation_;
  hints_.clear();
  hint_side_ = 0;
  if (plain_scans || VertexCount() < 4) return;
  double minx = vertices[4].X, maxx = minx, miny = vertices[4].Y, maxy = miny;
  for (std::int32_t v = 5; v <= VertexCount(); ++v) {
    minx = std::min(minx, vertices[At(v)].X);
    maxx = std::max(maxx, vertices[At(v)].X);
    miny = std::min(miny, vertices[At(v)].Y);
    maxy = std::max(maxy, vertices[At(v)].Y);
  }
  const double side = std::max(maxx - minx, maxy - miny);
  if (!(side > 0) || !std::isfinite(side)) return;
  const double n = std::max(static_cast<double>(VertexCount()), TriangleCount() / 2.0);
  hint_side_ = static_cast<std::int32_t>(std::clamp(std::sqrt(n) / 2, 1.0, 2048.0));
  hint_cell_ = side / hint_side_;
  hint_x0_ = minx;
  hint_y0_ = miny;
  hints_.assign(At(hint_side_) * At(hint_side_), 0);
  hints_built_at_ = std::max<std::int32_t>(TriangleCount(), 16);
  for (std::int32_t t = 1; t <= TriangleCount(); ++t) HintTriangle(t);
}

void Mesher::HintTriangle(std::int32_t t) {
  // Refinement walks start at the triangle of their Steiner point; a stale hint only
  // lengthens a walk, never changes where it ends.
  if (hint_side_ == 0 || refining_) return;
  if (TriangleCount() > 4 * hints_built_at_) {
    hints_built_at_ = TriangleCount();
    BuildHints();
    return;
  }
  const MesherTriangle& r = triangles[At(t)];
  if (Mesher::TouchesEnclosingVertex(r.V0, r.V1, r.V2)) return;
  const double gx = (vertices[At(r.V0)].X + vertices[At(r.V1)].X + vertices[At(r.V2)].X) / 3;
  const double gy = (vertices[At(r.V0)].Y + vertices[At(r.V1)].Y + vertices[At(r.V2)].Y) / 3;
  const double fx = (gx - hint_x0_) / hint_cell_, fy = (gy - hint_y0_) / hint_cell_;
  if (!(fx >= 0 && fx < hint_side_ && fy >= 0 && fy < hint_side_)) return;
  hints_[At(static_cast<std::int32_t>(fy)) * At(hint_side_) + At(static_cast<std::int32_t>(fx))] = t;
}

// The walk of LocateTriangle from t without its side effects: the triangle where no
// edge test is negative, 0 when the steps run out; `inside` when every test there is
// positive, so that it is the only such triangle.
std::int32_t Mesher::WalkFrom(std::int32_t t, double X, double Y, bool& inside) const {
  const std::int32_t limit = TriangleCount();
  auto orient = [&](std::int32_t a, std::int32_t b) {
    const MesherVertex& A = vertices[At(a)];
    const MesherVertex& B = vertices[At(b)];
    return (A.X - X) * (B.Y - Y) - (A.Y - Y) * (B.X - X);
  };
  for (std::int32_t steps = 0;; ++steps) {
    const MesherTriangle& r = triangles[At(t)];
    const double o0 = orient(r.V0, r.V1);
    std::int32_t e = 0;
    int k = 0;
    if (o0 < 0) {
      e = r.E0;
    } else {
      const double o1 = orient(r.V1, r.V2);
      if (o1 < 0) {
        e = r.E1;
        k = 1;
      } else {
        const double o2 = orient(r.V2, r.V0);
        if (o2 < 0) {
          e = r.E2;
          k = 2;
        } else {
          inside = o0 > 0 && o1 > 0 && o2 > 0;
          return t;
        }
      }
    }
    if (steps == limit) return 0;
    // Another triangle with edge e is the one across it (an edge has two): the hint's
    // record, wanted next anyway, spares the edge's when it holds.
    const std::int32_t hint = r.Across[k];
    if (hint != t && static_cast<std::uint32_t>(hint) < triangles.size()) {
      const MesherTriangle& h = triangles[At(hint)];
      if (h.E0 == e || h.E1 == e || h.E2 == e) {
        t = hint;
        continue;
      }
    }
    const std::int32_t across = Across(edges[At(e)], t);
    if (across < 0) return 0;
    t = across;
  }
}

std::int32_t Mesher::LocateTriangle(double X, double Y) {
  // Refinement locates its Steiner point and then inserts it there: with nothing
  // written in between the walk would repeat itself (and a walk from the triangle
  // it found stops at once), so the answer is kept.
  LocateMemo& k = locate_memo_;
  if (!plain_scans && k.generation == generation_ && k.x == X && k.y == Y &&
      k.located == last_located) {
    located_inside_ = k.inside;
    return k.result;
  }
  located_inside_ = false;
  const std::int32_t result = Walk(X, Y);
  k = {X, Y, result, last_located, generation_, VertexCount(), located_inside_};
  return result;
}

std::int32_t Mesher::Walk(double X, double Y) {
  std::int32_t t = last_located != 0 ? last_located : 1;
  if (t > TriangleCount()) return 0;
  const std::int32_t limit = TriangleCount();
  // Whether P sits on an enclosing vertex decides the formula of every test of the
  // walk; it is asked once here instead of in each Orientation.
  bool near_enclosing = false;
  for (std::int32_t k = 1; k <= 3 && k <= VertexCount(); ++k) {
    const MesherVertex& E = vertices[At(k)];
    if (std::abs(E.X - X) < kTolerance && std::abs(E.Y - Y) < kTolerance) near_enclosing = true;
  }
  // A walk from a triangle near P that ends strictly inside a triangle has found the
  // one triangle any walk ends in; on an edge or a vertex the end depends on the way
  // there, so the walk from the last located triangle decides.
  if (hint_side_ > 0 && !near_enclosing) {
    // The cell's place is NaN just when the point is (the grid's origin and cell are
    // finite); a refinement walk starts at its own triangle without it.
    if (X == X && Y == Y) {
      std::int32_t hint = walk_start_;
      if (hint <= 0) {
        const double fx = std::clamp((X - hint_x0_) / hint_cell_, 0.0, hint_side_ - 1.0);
        const double fy = std::clamp((Y - hint_y0_) / hint_cell_, 0.0, hint_side_ - 1.0);
        hint = hints_[At(static_cast<std::int32_t>(fy)) * At(hint_side_) +
                      At(static_cast<std::int32_t>(fx))];
      }
      bool inside = false;
      const std::int32_t found = WalkFrom(hint != 0 && hint <= TriangleCount() ? hint : t, X, Y, inside);
      if (found != 0 && inside) {
        last_located = found;
        located_inside_ = true;
        return triangles[At(found)].Live ? found : 0;
      }
    }
  }
  auto negative = [&](std::int32_t a, std::int32_t b) {
    if (near_enclosing) return Orientation(a, b, X, Y) < 0;
    const MesherVertex& A = vertices[At(a)];
    const MesherVertex& B = vertices[At(b)];
    return (A.X - X) * (B.Y - Y) - (A.Y - Y) * (B.X - X) < 0;
  };
  std::int32_t steps = 0;
  for (;;) {
    const MesherTriangle& r = triangles[At(t)];
    int k = 0;
    if (negative(r.V0, r.V1)) {
      k = 0;
    } else if (negative(r.V1, r.V2)) {
      k = 1;
    } else if (negative(r.V2, r.V0)) {
      k = 2;
    } else {
      last_located = t;
      return r.Live ? t : 0;
    }
    if (steps == limit) return 0;
    const std::int32_t across = Across(edges[At(k == 0 ? r.E0 : k == 1 ? r.E1 : r.E2)], t);
    if (across < 0) {
      Inconsistency("edge does not point to neighboring triangle");
    } else {
      t = across;
    }
    ++steps;
  }
}

bool Mesher::Flat(std::int32_t a, std::int32_t b, std::int32_t c) const {
  if (a < 4 || b < 4 || c < 4) return false;
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  const MesherVertex& C = vertices[At(c)];
  const double o = (B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y);
  return std::abs(o) <= 1e-12 * std::hypot(B.X - A.X, B.Y - A.Y) * std::hypot(C.X - A.X, C.Y - A.Y);
}

void Mesher::InsertVertex(std::int32_t v) {
  const double px = vertices[At(v)].X, py = vertices[At(v)].Y;
  const std::int32_t t = LocateTriangle(px, py);
  if (t == 0) return;
  const MesherTriangle r = triangles[At(t)];
  const std::int32_t vv[4] = {r.V0, r.V1, r.V2, r.V0};
  const std::int32_t ee[3] = {r.E0, r.E1, r.E2};
  // OrientationOf at v's point, its flag read once for the three tests. A walk that
  // ended strictly inside by the same plain formula has found them all nonzero.
  const bool v_near = (v < 4 || near_enclosing_later_ > 0) && near_enclosing_[At(v)];
  for (int k = 0; k < 3 && (v_near || !located_inside_); ++k) {
    const MesherVertex& a = vertices[At(vv[k])];
    const MesherVertex& b = vertices[At(vv[k + 1])];
    const double o = v_near ? Orientation(vv[k], vv[k + 1], px, py)
                            : (a.X - px) * (b.Y - py) - (a.Y - py) * (b.X - px);
    if (o == 0) {
      SplitEdge(v, ee[k]);
      return;
    }
  }
  // A point on an edge up to rounding, between its ends (a split point on a segment's
  // line), would leave a flat sliver beside the edge: it splits the edge instead.
  for (int k = 0; k < 3; ++k) {
    // Only the edges between survey points (an enclosing vertex lies 1e20 away): a
    // point of a hull's straight side lands beside the side's edge, in a triangle at an
    // enclosing vertex, and made a flat triangle of three points of the side there.
    if (vv[k] < 4 || vv[k + 1] < 4) continue;
    const MesherVertex& a = vertices[At(vv[k])];
    const MesherVertex& b = vertices[At(vv[k + 1])];
    const double o = (b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y);
    // Squares settle the clear cases without the two hypotenuses (their roundings
    // lie far inside the margin; near underflow or overflow the test runs as is).
    const double l1 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
    const double l2 = (px - a.X) * (px - a.X) + (py - a.Y) * (py - a.Y);
    const double s = 1e-24 * l1 * l2;
    if (s > 1e-250 && s < 1e250 && o * o > 1.0001 * s) continue;
    const double along = (px - a.X) * (b.X - a.X) + (py - a.Y) * (b.Y - a.Y);
    if (std::abs(o) <= 1e-12 * std::hypot(b.X - a.X, b.Y - a.Y) * std::hypot(px - a.X, py - a.Y) && along > 0 &&
        along < l1) {
      SplitEdge(v, ee[k]);
      return;
    }
  }
  for (int k = 0; k < 3; ++k) FetchTriangle(r.Across[k]);
  const std::int32_t t1 = NewTriangle(), t2 = NewTriangle();
  const std::int32_t na = NewEdge(), nb = NewEdge(), nc = NewEdge();
  const std::int32_t ring[3] = {r.V0, r.V1, r.V2};
  Quality q[3];
  FanQualities(ring, 3, v, q);
  WriteTriangle(t, r.V0, r.V1, v, r.E0, nb, na, q[0]);
  WriteTriangle(t1, r.V1, r.V2, v, r.E1, nc, nb, q[1]);
  WriteTriangle(t2, r.V2, r.V0, v, r.E2, na, nc, q[2]);
  // For the edge lookup a vertex's triangle only has to hold it: t keeps V0 and V1.
  SetVertexTriangle(v, t);
  SetVertexTriangle(r.V2, t1);
  SetAcross(t, r.Across[0], t1, t2);
  SetAcross(t1, r.Across[1], t2, t);
  SetAcross(t2, r.Across[2], t, t1);
  SetEdge(na, r.V0, v, t2, t);
  SetEdge(nb, r.V1, v, t, t1);
  SetEdge(nc, r.V2, v, t1, t2);
  ReplaceNeighbour(r.E1, t, t1);
  ReplaceNeighbour(r.E2, t, t2);
  LegalizeEdges(ee, 3);
}

void Mesher::SplitEdge(std::int32_t v, std::int32_t e) {
  const MesherEdge old = edges[At(e)];
  const std::int32_t A = old.V1, B = old.V2, T1 = old.T1, T2 = old.T2;
  std::int32_t p1 = 0, q1 = 0, c1 = 0, p2 = 0, q2 = 0, c2 = 0;
  OtherEdges(e, T1, p1, q1, c1);
  OtherEdges(e, T2, p2, q2, c2);
  const bool live1 = triangles[At(T1)].Live, live2 = triangles[At(T2)].Live;
  // The neighbours across the four outer edges, from the hints at their slots.
  const int k1 = SlotOf(triangles[At(T1)], e), k2 = SlotOf(triangles[At(T2)], e);
  const std::int32_t* n1 = triangles[At(T1)].Across;
  const std::int32_t* n2 = triangles[At(T2)].Across;
  const std::int32_t h1p = n1[kNextSlot[k1]], h1q = n1[kPrevSlot[k1]];
  const std::int32_t h2p = n2[kNextSlot[k2]], h2q = n2[kPrevSlot[k2]];
  const std::int32_t t3 = NewTriangle(), t4 = NewTriangle();
  const std::int32_t f1 = NewEdge(), f2 = NewEdge(), f3 = NewEdge();
  const std::int32_t ring[4] = {c1, A, c2, B};
  Quality q[4];
  FanQualities(ring, 4, v, q);
  WriteTriangle(T1, c1, A, v, q1, e, f3, q[0]);
  WriteTriangle(T2, A, c2, v, p2, f1, e, q[1]);
  WriteTriangle(t3, c2, B, v, q2, f2, f1, q[2]);
  WriteTriangle(t4, B, c1, v, p1, f3, f2, q[3]);
  // For the edge lookup a vertex's triangle only has to hold it: T1 and T2 keep A,
  // c1 and c2.
  SetVertexTriangle(v, T1);
  SetVertexTriangle(B, t3);
  SetAcross(T1, h1q, T2, t4);
  SetAcross(T2, h2p, t3, T1);
  SetAcross(t3, h2q, t4, T2);
  SetAcross(t4, h1p, T1, t3);
  SetEdge(e, A, v, T1, T2);
  SetEdge(f1, c2, v, T2, t3);
  SetEdge(f2, B, v, t3, t4);
  SetEdge(f3, c1, v, t4, T1);
  ReplaceNeighbour(q2, T2, t3);
  ReplaceNeighbour(p1, T1, t4);
  SetLive(T1, live1);
  SetLive(t4, live1);
  SetLive(T2, live2);
  SetLive(t3, live2);
  edges[At(e)].IsSegment = old.IsSegment;
  edges[At(f2)].IsSegment = old.IsSegment;
  const std::int32_t outer[4] = {p1, q1, p2, q2};
  LegalizeEdges(live1 ? outer : outer + 2, (live1 ? 2 : 0) + (live2 ? 2 : 0));
}

bool Mesher::LegalizeEdge(std::int32_t e) { return LegalizeEdges(&e, 1); }

// Flattened: its small helpers (orientation, ratings, neighbours) run inline in the loop.
[[gnu::flatten]] bool Mesher::LegalizeEdges(const std::int32_t* first, int n) {
  // The recursion of the plain reading, with its own stack: each edge's four
  // followers are handled, depth first, before the edges pushed before them. The
  // stack's storage is kept whole and its top counted here (a flip pushes four).
  // Edges given together lie on it in reverse, so each one's followers come before
  // the next, as in calls one after another.
  std::vector<std::int32_t>& stack = legalize_stack_;
  if (stack.size() < 64) stack.resize(64);
  std::size_t top = 0;
  for (int k = n; k-- > 0;) stack[top++] = first[k];
  const bool shortcut = !plain_scans;
  // The first edge is the only one popped with n - 1 left before any flip.
  bool first_flipped = false, flipped = false;
  // Edge e's slot in a triangle and the edges and corner after it, found once: the
  // slot picks the hints too. Outside the triangle all but the slot (2) are 0.
  // Returned by value (not through references), so they stay in registers.
  struct Around {
    int k;
    std::int32_t next, following, opposite;
  };
  const auto around = [this](const MesherTriangle& t, std::int32_t e) -> Around {
    if (e == t.E0) return {0, t.E1, t.E2, t.V2};
    if (e == t.E1) return {1, t.E2, t.E0, t.V0};
    if (e == t.E2) return {2, t.E0, t.E1, t.V1};
    Inconsistency("edge 'e' is not part of triangle 't'");
    return {2, 0, 0, 0};
  };
  while (top > 0) {
    const std::int32_t e = stack[--top];
    // The next edge's record is wanted soon; fetch it while this one is settled.
    if (top > 0) __builtin_prefetch(&edges[At(stack[top - 1])]);
    // Its fields, not a copy of the record: the copy went through the stack.
    const MesherEdge& r = edges[At(e)];
    if (r.IsSegment) continue;
    const std::int32_t T1 = r.T1, T2 = r.T2, V1 = r.V1, V2 = r.V2;
    MesherTriangle& t1 = triangles[At(T1)];
    MesherTriangle& t2 = triangles[At(T2)];
    if (t1.Live != t2.Live) {
      Inconsistency("inconsistency between inside and outside");
      continue;
    }
    const Around s1 = around(t1, e), s2 = around(t2, e);
    const int k1 = s1.k, k2 = s2.k;
    const std::int32_t a1 = s1.next, b1 = s1.following, c1 = s1.opposite;
    const std::int32_t a2 = s2.next, b2 = s2.following, c2 = s2.opposite;
    std::int32_t* n1 = t1.Across;
    std::int32_t* n2 = t2.Across;
    n1[k1] = T2;
    n2[k2] = T1;
    // Enclosing corners are rare: one test for the four vertices first.
    int k_old = 0, k_new = 0;
    if (std::min(std::min(V1, V2), std::min(c1, c2)) < 4) {
      k_old = (TouchesEnclosingVertex(V1, V2, c1) ? 1 : 0) +
              (TouchesEnclosingVertex(V2, V1, c2) ? 1 : 0);
      k_new = (TouchesEnclosingVertex(c2, c1, V1) ? 1 : 0) +
              (TouchesEnclosingVertex(c1, c2, V2) ? 1 : 0);
    }
    // A flip never adds a triangle at an enclosing vertex: one that fewer of them
    // made could otherwise be flipped back for its angles, and the two flips repeat
    // without end (over a wide extent the angles at the enclosing vertices, 1e20
    // away, are no longer all zero).
    if (k_new > k_old) continue;
    const double old_q = std::min(t1.MinAngle, t2.MinAngle);
    // Most candidates keep their edge: the cosines settle that without the ratings,
    // which are then needed only for a flip or a near tie. Both this and the shape
    // test only reject, so the one that rejects more goes first.
    if (shortcut && !(k_new < k_old)) {
      // The cosine of old_q: the larger of the two ratings' (an infinite one, where a
      // rating has none, settles nothing), within 8e-7, far inside EdgeAngleBelow's
      // band: a rejection still means new_q <= old_q. Only the corners at c1 and c2
      // are asked: a new triangle's corner at V1 or V2 of a convex quad holds an old
      // corner of each triangle (and a quad not convex fails the shape test below).
      const double c0 = std::max(t1.LeastCosine, t2.LeastCosine);
      if (EdgeAngleBelow(CosineSidesOf(c2, c1, V1), c0) ||
          EdgeAngleBelow(CosineSidesOf(c1, c2, V2), c0)) {
        continue;
      }
    }
    if (!(OrientationOf(c2, c1, V1) > 0 && OrientationOf(c2, c1, V2) < 0)) continue;
    // A likely flip: what it writes and the four edges it hands on are wanted next.
    const std::int32_t h1a = n1[kNextSlot[k1]], h1b = n1[kPrevSlot[k1]];
    const std::int32_t h2a = n2[kNextSlot[k2]], h2b = n2[kPrevSlot[k2]];
    for (const std::int32_t x : {a1, b1, a2, b2}) __builtin_prefetch(&edges[At(x)]);
    for (const std::int32_t x : {h1a, h1b, h2a, h2b}) FetchTriangle(x);
    Quality q1, q2;
    FlipQualities(c2, c1, V1, V2, q1, q2);
    const double new_q = std::min(q1.MinAngle, q2.MinAngle);
    if (!(k_new < k_old || new_q > old_q)) continue;
    // Fewer triangles at enclosing vertices, but never by a flat one: three points of a
    // straight side with no area between them, which no later flip removes (their quad
    // is no convex one), and the side's pieces beside it could never be made edges.
    if (!(new_q > old_q) && (Flat(c2, c1, V1) || Flat(c1, c2, V2))) continue;
    WriteTriangle(T1, c2, c1, V1, e, b1, a2, q1);
    WriteTriangle(T2, c1, c2, V2, e, b2, a1, q2);
    // A vertex's triangle only has to hold it (FindEdge turns around it from there):
    // c1 and c2 are corners of both, V1 and V2 of one each.
    SetVertexTriangle(V1, T1);
    SetVertexTriangle(V2, T2);
    SetEdge(e, c2, c1, T1, T2);
    ReplaceNeighbour(a2, T2, T1);
    ReplaceNeighbour(a1, T1, T2);
    SetAcross(T1, T2, h1b, h2a);
    SetAcross(T2, T1, h2b, h1a);
    if (!flipped) first_flipped = top + 1 == static_cast<std::size_t>(n);
    flipped = true;
    if (stack.size() < top + 4) stack.resize(2 * stack.size());
    std::int32_t* const pushed = stack.data() + top;
    pushed[0] = b1, pushed[1] = a1, pushed[2] = b2, pushed[3] = a2;
    top += 4;
  }
  return first_flipped;
}

// --- Segments ------------------------------------------------------------------------------

bool Mesher::IsEncroached(std::int32_t a, std::int32_t b, double px, double py) const {
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  const double mx = (A.X + B.X) / 2, my = (A.Y + B.Y) / 2;
  if (keywords.empty()) {
    // The identity's lengths are the plain ones for finite differences (an infinite
    // one gives NaN there: left to the metric).
    const double dp = (px - mx) * (px - mx) + (py - my) * (py - my);
    const double db = (B.X - mx) * (B.X - mx) + (B.Y - my) * (B.Y - my);
    if (dp < kHuge && db < kHuge) return dp < db;
  }
  const Metric m = MetricAt(mx, my);
  return MetricLength2(m, px - mx, py - my) < MetricLength2(m, B.X - mx, B.Y - my);
}

bool Mesher::IsEdgeEncroached(std::int32_t e) {
  const MesherEdge r = edges[At(e)];
  const std::int32_t o1 = OppositeVertex(e, r.T1);
  const std::int32_t o2 = OppositeVertex(e, r.T2);
  return IsEncroached(r.V1, r.V2, vertices[At(o1)].X, vertices[At(o1)].Y) ||
         IsEncroached(r.V1, r.V2, vertices[At(o2)].X, vertices[At(o2)].Y);
}

void Mesher::SegmentSplitPoint(std::int32_t v, std::int32_t a, std::int32_t b) {
  auto is_input = [&](std::int32_t k) { return k >= 4 && k <= input_count; };
  if (is_input(b)) std::swap(a, b);
  const MesherVertex A = vertices[At(a)];
  const MesherVertex B = vertices[At(b)];
  const double z = vertices[At(v)].Z;
  if (is_input(a)) {
    const Metric m = MetricAt(A.X, A.Y);
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double L = std::sqrt(MetricLength2(m, dx, dy));
    if (L == 0) {
      SetVertex(v, A.X, A.Y, z);
      return;
    }
    const double k = FloorValue(std::log2(L / 2) + 0.5);
    const double f = std::pow(2.0, k) / L;
    SetVertex(v, A.X + f * dx, A.Y + f * dy, z);
    return;
  }
  SetVertex(v, (A.X + B.X) / 2, (A.Y + B.Y) / 2, z);
}

bool Mesher::TooShortToSplit(std::int32_t a, std::int32_t b) const {
  // Split points lie at least a third of the way from either end: below this length
  // they would come within the library's 0.001 of a vertex, where the re-index merges
  // them and rounding folds their triangles.
  const MesherVertex& A = vertices[At(a)];
  const MesherVertex& B = vertices[At(b)];
  return std::hypot(B.X - A.X, B.Y - A.Y) < 4 * kTolerance;
}

bool Mesher::SplitEncroachedSegment(std::int32_t s) {
  const MesherSegment r = segments[At(s)];
  const std::int32_t e = FindEdge(r.A, r.B);
  if (e == 0) {
    Inconsistency("some segment was kicked out of the triangulation");
    return false;
  }
  if (TooShortToSplit(r.A, r.B)) return false;
  const std::int32_t v = NewVertex();
  if (v == 0) return true;
  created[At(v)] = true;
  const std::int32_t s2 = NewSegment();
  SetSegment(s, r.A, v);
  SetSegment(s2, v, r.B);
  SegmentSplitPoint(v, r.A, r.B);
  if (refining_) {
    IndexSegmentForRefinement(s);
    IndexSegmentForRefinement(s2);
  }
  SplitEdge(v, e);
  return true;
}

void Mesher::SaveInitialTriangulation() {
  saved_vertex_count = VertexCount();
  saved_triangles.clear();
  saved_triangles.reserve(triangles.size());
  for (const MesherTriangle& r : triangles) saved_triangles.push_back({r.V0, r.V1, r.V2});
}

void Mesher::EnforceSegments() {
  segments_enforced = false;
  for (;;) {
    bool changed = false;
    for (std::int32_t s = 1; s <= SegmentCount(); ++s) {
      const MesherSegment r = segments[At(s)];
      const std::int32_t e = FindEdge(r.A, r.B);
      if (e != 0) {
        if (!IsEdgeEncroached(e) || TooShortToSplit(r.A, r.B)) continue;
        SplitEncroachedSegment(s);
        changed = true;
        continue;
      }
      // A missing piece too short to split cannot be made an edge.
      if (TooShortToSplit(r.A, r.B)) return;
      const std::int32_t v = NewVertex();
      if (v == 0) return;
      created[At(v)] = true;
      const std::int32_t s2 = NewSegment();
      SetSegment(s, r.A, v);
      SetSegment(s2, v, r.B);
      SegmentSplitPoint(v, r.A, r.B);
      InsertVertex(v);
      changed = true;
    }
    if (VertexCount() >= MaxVert) {
      Message(" Not enough vertices to make all the segments");
      return;
    }
    if (!changed) {
      segments_enforced = true;
      return;
    }
  }
}

// --- Carving ---------------------------------------------------------------------------------

void Mesher::EatTriangles(std::int32_t first) {
  std::vector<std::int32_t>& stack = legalize_stack_;
  stack.assign(1, first);
  while (!stack.empty()) {
    const std::int32_t t = stack.back();
    stack.pop_back();
    if (!triangles[At(t)].Live) continue;
    SetLive(t, false);
    const MesherTriangle r = triangles[At(t)];
    const std::int32_t ee[3] = {r.E0, r.E1, r.E2};
    // Pushed in reverse so the edges are followed in the order E0, E1, E2.
    for (int k = 2; k >= 0; --k) {
      const MesherEdge& edge = edges[At(ee[k])];
      if (FindSegment(edge.V1, edge.V2) != 0) continue;
      const std::int32_t across = Across(edge, t);
      if (across < 0) {
        Inconsistency("edge does not point to neighboring triangle");
      } else {
        stack.push_back(across);
      }
    }
  }
}

void Mesher::CarveOutside() {
  // Every triangle at an enclosing vertex lies outside the hull, whose sides are all
  // edges now: the removal spreads from each of them. Triangle 1, made as the
  // enclosing triangle, is the first of them unless flips between near ties of the
  // ratings (survey coordinates, a wide extent) moved it inside, where it would eat the
  // inside and keep the outside.
  for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
    const MesherTriangle& r = triangles[At(t)];
    if (r.Live && TouchesEnclosingVertex(r.V0, r.V1, r.V2)) EatTriangles(t);
  }
}

void Mesher::RemoveEnclosingTriangles() {
  for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
    const MesherTriangle& r = triangles[At(t)];
    SetLive(t, !TouchesEnclosingVertex(r.V0, r.V1, r.V2));
  }
}

void Mesher::MarkSegmentEdges() {
  for (std::int32_t s = 1; s <= SegmentCount(); ++s) {
    const std::int32_t e = FindEdge(segments[At(s)].A, segments[At(s)].B);
    if (e != 0) edges[At(e)].IsSegment = true;
  }
}

// --- Refinement ------------------------------------------------------------------------------

void Mesher::StartRefinementIndexes() {
  if (plain_scans) return;
  refining_ = true;
  // With grading, refinement stops at the first worst triangle at or above the bound:
  // such triangles never get picked, so they stay out of the queue. (A NaN bound
  // limits nothing: min keeps 1e30.)
  queue_limit_ = Grading ? std::min(1e30, AngleBound) : 1e30;
  // The vertex grid is rebuilt as the count grows, at one or two cells a vertex over
  // the vertices' box (two rows and two columns more at most).
  const double most = static_cast<double>(std::max<std::size_t>(vertices.capacity(), 16));
  near_grid_.Reserve(static_cast<std::size_t>(std::min(most + 4 * std::sqrt(most) + 4, 4194304.0)));
  BuildRefinementGrids();
  ClearQueue();
  // The buckets' window: with grading it ends at the bound (nothing at or above it is
  // queued); without, where the ratings grow as the triangles shrink, it is centred on
  // the largest rating at the start.
  std::uint64_t top = QueueKey(AngleBound);
  if (!Grading) {
    top = 0;
    for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
      if (Queueable(triangles[At(t)])) top = std::max(top, QueueKey(triangles[At(t)].Quality));
    }
  }
  const auto lead = static_cast<std::int64_t>(top >> kBucketShift);
  bucket_base_ = Grading ? lead - (kBuckets - 1) : lead - kBuckets / 2;
  for (std::int32_t t = 1; t <= TriangleCount(); ++t) PushWorstNow(t);
}

std::uint64_t Mesher::QueueKey(double quality) {
  // Sign and magnitude to an unsigned order (ratings are not NaN here; -0 becomes +0).
  const auto bits = std::bit_cast<std::uint64_t>(quality + 0.0);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::uint32_t Mesher::BucketOf(std::uint64_t key) const {
  const std::int64_t b = static_cast<std::int64_t>(key >> kBucketShift) - bucket_base_;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(b, 0, kBuckets - 1));
}

void Mesher::ClearQueue() {
  if (bucket_words_ != 0 || buckets_.empty()) {
    buckets_.resize(kBuckets);
    for (std::vector<HeapItem>& b : buckets_) b.clear();
  }
  std::fill(std::begin(bucket_bits_), std::end(bucket_bits_), 0);
  bucket_words_ = 0;
}

void Mesher::BuildRefinementGrids() {
  // Rebuilt each time the vertex count has grown threefold, at about a vertex a cell
  // (the corner test's disk then takes in few beyond it). The first grids are made
  // for twice the count and last to sixfold: a graded run ends near fivefold, which
  // then needs no rebuild. The segment cells are half as wide again as the vertex
  // cells (a segment is filed in every cell its reach covers).
  double minx = 0, maxx = 0, miny = 0, maxy = 0;
  if (VertexCount() >= 4) {
    minx = maxx = vertices[4].X;
    miny = maxy = vertices[4].Y;
    for (std::int32_t v = 5; v <= VertexCount(); ++v) {
      minx = std::min(minx, vertices[At(v)].X);
      maxx = std::max(maxx, vertices[At(v)].X);
      miny = std::min(miny, vertices[At(v)].Y);
      maxy = std::max(maxy, vertices[At(v)].Y);
    }
  }
  const double side = std::max(maxx - minx, maxy - miny);
  const double n = std::max(16.0, static_cast<double>(VertexCount()));
  const bool first = grids_rebuild_at_ == 0;
  grids_rebuild_at_ = (first ? 6 : 3) * std::max<std::int64_t>(VertexCount(), 16);
  const double spacing = side > 0 ? side / std::sqrt(first ? 2 * n : n) : 0;
  const double cell = spacing > 0 ? spacing * 1.5 : 1;
  near_grid_.Reset(spacing > 0 ? spacing : 1, minx, miny, maxx, maxy);
  for (std::int32_t v = 4; v <= VertexCount(); ++v) {
    near_grid_.Add(near_grid_.CellOf(vertices[At(v)].X), near_grid_.CellOf(vertices[At(v)].Y), v);
  }
  segment_grid_.Reset(cell, minx, miny, maxx, maxy);
  wide_segments_.clear();
  for (std::int32_t s = 1; s <= SegmentCount(); ++s) IndexSegmentForRefinement(s);
}

void Mesher::StopRefinementIndexes() {
  refining_ = false;
  grids_rebuild_at_ = 0;
  near_grid_.Clear();
  segment_grid_.Clear();
  wide_segments_.clear();
  ClearQueue();
  // Clear empties the triangles first.
  for (const std::int32_t t : pending_) {
    if (At(t) < triangles.size()) triangles[At(t)].Stamp &= ~kQueued;
  }
  pending_.clear();
}

void Mesher::IndexSegmentForRefinement(std::int32_t s) {
  const MesherSegment& r = segments[At(s)];
  if (r.A <= 0 || r.B <= 0) return;
  const MesherVertex& A = vertices[At(r.A)];
  const MesherVertex& B = vertices[At(r.B)];
  const double mx = (A.X + B.X) / 2, my = (A.Y + B.Y) / 2;
  // A point P encroaches only when |M(P - m)| < |M(B - m)|, so its plan distance from
  // the midpoint is below |M(B - m)| / smin; widened a little against rounding. The
  // identity's smin is 1 and its lengths the plain ones (an infinite difference, NaN
  // there, makes the segment wide either way).
  double reach = 0;
  if (keywords.empty()) {
    const double dx = B.X - mx, dy = B.Y - my;
    reach = std::sqrt(dx * dx + dy * dy);
  } else {
    const Metric m = MetricAt(mx, my);
    double smin = 0, smax = 0;
    SingularValues(m, smin, smax);
    reach = std::sqrt(MetricLength2(m, B.X - mx, B.Y - my)) / smin;
  }
  if (!(reach < 1e300)) {
    wide_segments_.push_back(s);
    return;
  }
  const double pad = reach * 1e-6 + 1e-9 * (std::abs(mx) + std::abs(my)) + 1e-12;
  const std::int64_t x0 = segment_grid_.CellOf(mx - reach - pad);
  const std::int64_t x1 = segment_grid_.CellOf(mx + reach + pad);
  const std::int64_t y0 = segment_grid_.CellOf(my - reach - pad);
  const std::int64_t y1 = segment_grid_.CellOf(my + reach + pad);
  if (x1 - x0 >= kWideCells || y1 - y0 >= kWideCells || (x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells) {
    wide_segments_.push_back(s);
    return;
  }
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) segment_grid_.Add(x, y, s);
  }
}

void Mesher::EncroachedSegments(std::int32_t count, double px, double py,
                                std::vector<std::int32_t>& out) const {
  out.clear();
  if (!refining_) {
    for (std::int32_t s = 1; s <= count; ++s) {
      if (IsEncroached(segments[At(s)].A, segments[At(s)].B, px, py)) out.push_back(s);
    }
    return;
  }
  // The candidates are tested as filed (a segment filed again after a split may come
  // twice); the few it finds, usually none, are put in order.
  auto test = [&](std::int32_t s) {
    if (s <= count && IsEncroached(segments[At(s)].A, segments[At(s)].B, px, py)) out.push_back(s);
  };
  for (const std::int32_t s : wide_segments_) test(s);
  for (const std::int32_t s : segment_grid_.At(segment_grid_.CellOf(px), segment_grid_.CellOf(py))) {
    test(s);
  }
  if (out.size() > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

void Mesher::PushWorst(std::int32_t t) {
  if (!refining_) return;
  // Queued once until the next pick: a triangle is often written several times in
  // one insertion, and only its last state counts. The mark is the stamp's top bit,
  // and the stamp moves on here: one record, touched while the triangle is written.
  // A write that leaves the triangle out of the queue only makes its entries stale; a
  // later write in the same round may still queue it.
  MesherTriangle& r = triangles[At(t)];
  if (r.Stamp & kQueued) return;
  r.Stamp = (r.Stamp + 1) & ~kQueued;
  if (!Queueable(r)) return;
  r.Stamp |= kQueued;
  pending_.push_back(t);
}

void Mesher::FlushWorst() {
  for (const std::int32_t t : pending_) {
    MesherTriangle& r = triangles[At(t)];
    r.Stamp &= ~kQueued;
    if (Queueable(r)) Enqueue(t, r.Stamp);
  }
  pending_.clear();
}

void Mesher::PushWorstNow(std::int32_t t) {
  std::uint32_t& stamp = triangles[At(t)].Stamp;
  stamp = (stamp + 1) & ~kQueued;
  if (Queueable(triangles[At(t)])) Enqueue(t, stamp);
}

bool Mesher::Queueable(const MesherTriangle& r) const { return r.Live && r.Quality < queue_limit_; }

void Mesher::Enqueue(std::int32_t t, std::uint32_t stamp) {
  const std::uint64_t key = QueueKey(triangles[At(t)].Quality);
  const std::uint32_t b = BucketOf(key);  // unsigned: the word and bit by shift and mask
  std::vector<HeapItem>& heap = buckets_[b];
  // Most buckets hold a few entries: their first room skips the smallest growth steps.
  if (heap.capacity() == 0) heap.reserve(8);
  heap.push_back({key, static_cast<std::uint32_t>(t), stamp});
  std::push_heap(heap.begin(), heap.end(), Later{});
  bucket_bits_[b / 64] |= std::uint64_t{1} << (b % 64);
  bucket_words_ |= std::uint32_t{1} << (b / 64);
}

std::int32_t Mesher::WorstTriangle() {
  if (!refining_) {
    double best = 1e30;
    std::int32_t worst = 0;
    for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
      const MesherTriangle& r = triangles[At(t)];
      if (r.Live && r.Quality < best) {
        best = r.Quality;
        worst = t;
      }
    }
    return worst;
  }
  FlushWorst();
  while (bucket_words_ != 0) {
    const int w = std::countr_zero(bucket_words_);
    std::vector<HeapItem>& heap = buckets_[static_cast<std::size_t>(w * 64 + std::countr_zero(bucket_bits_[w]))];
    const HeapItem top = heap.front();
    const MesherTriangle& r = triangles[At(static_cast<std::int32_t>(top.t))];
    if (r.Stamp == top.stamp && r.Live) return static_cast<std::int32_t>(top.t);
    std::pop_heap(heap.begin(), heap.end(), Later{});
    heap.pop_back();
    if (heap.empty()) {
      // The window's low buckets seldom fill again as the ratings rise: a large one's
      // room goes back for the others to reuse instead of fresh pages (small ones stay,
      // the current bucket empties and fills again all the time).
      if (heap.capacity() > 32) std::vector<HeapItem>().swap(heap);
      bucket_bits_[w] &= bucket_bits_[w] - 1;  // its bit is the word's lowest
      if (bucket_bits_[w] == 0) bucket_words_ &= ~(std::uint32_t{1} << w);
    }
  }
  return 0;
}

std::int32_t Mesher::NearestVertex(double X, double Y) const {
  if (VertexCount() < 4) return 0;
  const Metric m = MetricAt(X, Y);
  auto distance = [&](std::int32_t v) {
    return MetricLength2(m, vertices[At(v)].X - X, vertices[At(v)].Y - Y);
  };
  auto scan = [&] {
    std::int32_t best = 0;
    double best_d = 0;
    for (std::int32_t v = 4; v <= VertexCount(); ++v) {
      const double d = distance(v);
      if (best == 0 || d < best_d) {
        best = v;
        best_d = d;
      }
    }
    return best;
  };
  if (!refining_) return scan();
  double smin = 0, smax = 0;
  SingularValues(m, smin, smax);
  const double cell = near_grid_.cell();
  // Far outside the grid's useful range the cells are clamped: scan instead.
  if (!(smin > 0) || !(std::abs(X / cell) < 1e12) || !(std::abs(Y / cell) < 1e12)) return scan();
  const std::int64_t gx = near_grid_.CellOf(X), gy = near_grid_.CellOf(Y);
  std::int32_t best = 0;
  double best_d = 0;
  auto visit = [&](std::int64_t x, std::int64_t y) {
    near_grid_.Visit(x, y, [&](std::int32_t v) {
      const double d = distance(v);
      if (best == 0 || d < best_d || (d == best_d && v < best)) {
        best = v;
        best_d = d;
      }
      return false;
    });
  };
  constexpr std::int64_t kMaxRings = 48;
  for (std::int64_t ring = 0; ring <= kMaxRings; ++ring) {
    if (best != 0 && ring >= 1) {
      // Every vertex beyond this ring lies at least (ring - 1) cells away in plan.
      const double plan = static_cast<double>(ring - 1) * cell;
      const double bound = smin * plan;
      if (bound * bound * (1 - 1e-9) > best_d) return best;
    }
    if (ring == 0) {
      visit(gx, gy);
      continue;
    }
    for (std::int64_t x = gx - ring; x <= gx + ring; ++x) {
      visit(x, gy - ring);
      visit(x, gy + ring);
    }
    for (std::int64_t y = gy - ring + 1; y <= gy + ring - 1; ++y) {
      visit(gx - ring, y);
      visit(gx + ring, y);
    }
  }
  // Far from every vertex: the rings are not worth it.
  return scan();
}

bool Mesher::NearestIsCorner(double X, double Y, std::int32_t a, std::int32_t b,
                             std::int32_t c) const {
  if (!refining_) {
    const std::int32_t n = NearestVertex(X, Y);
    return n == a || n == b || n == c;
  }
  // NearestVertex's answer is the least (distance, number); it is a corner when no
  // other vertex comes before the best corner, so only the disk out to that corner
  // is searched, and the first vertex found there settles it.
  // Without keywords the metric is the identity: its lengths are the plain ones for
  // finite differences (an infinite one is left to the metric's formula).
  const bool plain = keywords.empty();
  const Metric m = plain ? Metric{} : MetricAt(X, Y);
  auto distance = [&](std::int32_t v) {
    const double dx = vertices[At(v)].X - X, dy = vertices[At(v)].Y - Y;
    if (plain) {
      if (const double d = dx * dx + dy * dy; d < kHuge) return d;
    }
    return MetricLength2(m, dx, dy);
  };
  std::int32_t best = 0;
  double best_d = 0;
  const std::int32_t count = VertexCount();
  for (const std::int32_t v : {a, b, c}) {
    if (v < 4 || v > count) continue;
    const double d = distance(v);
    if (best == 0 || d < best_d || (d == best_d && v < best)) {
      best = v;
      best_d = d;
    }
  }
  if (best == 0) return false;
  // The identity's singular values are both 1.
  double smin = 1, smax = 1;
  if (!plain) SingularValues(m, smin, smax);
  const double reach = std::sqrt(best_d) / smin;
  const double pad = reach * 1e-6 + 1e-9 * (std::abs(X) + std::abs(Y)) + 1e-12;
  const double cell = near_grid_.cell();
  if (!(smin > 0) || !(reach < 1e300) || !((std::abs(X) + reach) / cell < 1e12) ||
      !((std::abs(Y) + reach) / cell < 1e12)) {
    const std::int32_t n = NearestVertex(X, Y);
    return n == a || n == b || n == c;
  }
  const std::int64_t x0 = near_grid_.CellOf(X - reach - pad), x1 = near_grid_.CellOf(X + reach + pad);
  const std::int64_t y0 = near_grid_.CellOf(Y - reach - pad), y1 = near_grid_.CellOf(Y + reach + pad);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells) {
    const std::int32_t n = NearestVertex(X, Y);
    return n == a || n == b || n == c;
  }
  // Cells wholly beyond the disk are skipped: their plan gap from P (squared, a row's
  // plus a column's) passes the reach; the slack covers the roundings of the cell bounds.
  const double r = reach + pad + 1e-9 * (std::abs(X) + std::abs(Y) + reach + cell);
  const double r2 = r * r;
  // Cell k spans k * cell to (k + 1) * cell; walking the cells, one's upper bound is
  // taken over as the next one's lower.
  auto gap2 = [](double lo, double hi, double p) {
    const double g = p < lo ? lo - p : p > hi ? p - hi : 0;
    return g * g;
  };
  double column_gap2[kWideCells];
  double column_lo = static_cast<double>(x0) * cell;
  for (std::int64_t x = x0; x <= x1; ++x) {
    const double hi = static_cast<double>(x + 1) * cell;
    column_gap2[x - x0] = gap2(column_lo, hi, X);
    column_lo = hi;
  }
  // A corner is never closer than the best corner, and a vertex whose distance
  // overflows is not closer either, so no test of the corners is needed here; without
  // keywords the metric's distance is the plain one (the same for finite differences).
  auto search = [&](auto distance_to) {
    auto closer = [&](std::int32_t v) {
      const double d = distance_to(vertices[At(v)]);
      if (!(d <= best_d)) return false;
      return d < best_d || v < best;
    };
    double row_lo = static_cast<double>(y0) * cell;
    for (std::int64_t y = y0; y <= y1; ++y) {
      const double row_hi = static_cast<double>(y + 1) * cell;
      const double row_gap2 = gap2(row_lo, row_hi, Y);
      row_lo = row_hi;
      const PointCells::Cell* row = near_grid_.Row(y, x0, x1);
      for (std::int64_t x = x0; x <= x1; ++x) {
        if (row_gap2 + column_gap2[x - x0] > r2) continue;
        if (row) {
          const PointCells::Cell& c = row[x - x0];
          for (std::int32_t k = 0; k < c.count; ++k) {
            if (closer(c.items[k])) return false;
          }
          if (!c.spilled) continue;
          for (const std::int32_t v : near_grid_.Rest(x, y)) {
            if (closer(v)) return false;
          }
          continue;
        }
        if (near_grid_.Visit(x, y, closer)) return false;
      }
    }
    return true;
  };
  if (keywords.empty()) {
    return search([X, Y](const MesherVertex& p) {
      const double dx = p.X - X, dy = p.Y - Y;
      return dx * dx + dy * dy;
    });
  }
  return search([&m, X, Y](const MesherVertex& p) { return MetricLength2(m, p.X - X, p.Y - Y); });
}

void Mesher::SteinerPoint(std::int32_t t, double& px, double& py) {
  // The corners only, not the whole record.
  const std::int32_t v0 = triangles[At(t)].V0, v1 = triangles[At(t)].V1, v2 = triangles[At(t)].V2;
  const MesherVertex& A = vertices[At(v0)];
  const MesherVertex& B = vertices[At(v1)];
  const MesherVertex& C = vertices[At(v2)];
  const double gx = (A.X + B.X + C.X) / 3, gy = (A.Y + B.Y + C.Y) / 3;
  const Metric m = keywords.empty() ? Metric{} : MetricAt(gx, gy);  // no call for the identity
  double u1x = 0, u1y = 0, u2x = 0, u2y = 0;
  Apply(m, B.X - A.X, B.Y - A.Y, u1x, u1y);
  Apply(m, C.X - A.X, C.Y - A.Y, u2x, u2y);
  const double d = u1y * u2x - u2y * u1x;
  const double f = SafeDivide(0.5, d);
  const double l1 = u1x * u1x + u1y * u1y, l2 = u2x * u2x + u2y * u2y;
  const double ccx = (u1y * l2 - l1 * u2y) * f;
  const double ccy = (l1 * u2x - u1x * l2) * f;
  const double det = m.m11 * m.m22 - m.m12 * m.m21;
  if (d == 0 || det == 0) {
    // A flat triangle has no circumcentre; its first corner (where a zero factor
    // would put the point) is a vertex already: the centroid is taken.
    px = gx;
    py = gy;
    return;
  }
  px = A.X + (m.m22 * ccx - m.m21 * ccy) / det;
  py = A.Y + (-m.m12 * ccx + m.m11 * ccy) / det;
  // The circumcentre lies near its triangle: the walks start there.
  walk_start_ = t;
  for (int attempt = 0; attempt < 21; ++attempt) {
    if (LocateTriangle(px, py) != 0 && NearestIsCorner(px, py, v0, v1, v2)) {
      walk_start_ = 0;
      return;
    }
    px = gx + 0.9 * (px - gx);
    py = gy + 0.9 * (py - gy);
  }
  walk_start_ = 0;
  px = gx;
  py = gy;
}

void Mesher::RefineMesh() {
  StartRefinementIndexes();
  std::vector<std::int32_t> encroached;
  while (VertexCount() < MaxVert) {
    const std::int32_t worst = WorstTriangle();
    if (worst == 0) break;
    if (Grading && triangles[At(worst)].Quality >= AngleBound) break;
    double px = 0, py = 0;
    SteinerPoint(worst, px, py);
    EncroachedSegments(SegmentCount(), px, py, encroached);
    if (!encroached.empty()) {
      bool any_split = false;
      for (std::int32_t s : encroached) any_split = SplitEncroachedSegment(s) || any_split;
      // Every split refused for a missing edge: the next round would be this one again.
      if (!any_split) break;
      continue;
    }
    const std::int32_t v = NewVertex(px, py);
    if (v == 0) break;
    InsertVertex(v);
  }
  StopRefinementIndexes();
}

void Mesher::RemoveHoleTriangles(const std::vector<std::vector<PlanPoint>>& holes) {
  if (holes.empty()) return;
  // The incentres, once for every hole.
  std::vector<PlanPoint> centres(At(TriangleCount()) + 1);
  for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
    const MesherTriangle& r = triangles[At(t)];
    auto point = [&](std::int32_t v) {
      return TerrainPoint{vertices[At(v)].X, vertices[At(v)].Y, 0, 0};
    };
    TerrainPoint centre, tab, tbc, tca;
    double radius = 0;
    InscribedCircle(point(r.V0), point(r.V1), point(r.V2), centre, radius, tab, tbc, tca, true);
    centres[At(t)] = {centre.X, centre.Y};
  }
  for (const std::vector<PlanPoint>& hole : holes) {
    std::vector<PlanPoint> poly(1);
    poly.insert(poly.end(), hole.begin(), hole.end());
    const auto n = static_cast<std::int32_t>(hole.size());
    if (n < 3) continue;
    // A point off the hole's box by more than this is outside: codes 2 and 3 need it
    // within 0.001 of a corner or seeing an edge under an angle within 0.001 of pi.
    double minx = hole[0].X, maxx = minx, miny = hole[0].Y, maxy = miny, longest = 0;
    for (std::size_t i = 0; i < hole.size(); ++i) {
      minx = std::min(minx, hole[i].X);
      maxx = std::max(maxx, hole[i].X);
      miny = std::min(miny, hole[i].Y);
      maxy = std::max(maxy, hole[i].Y);
      if (i > 0) {
        longest = std::max(longest, std::hypot(hole[i].X - hole[i - 1].X, hole[i].Y - hole[i - 1].Y));
      }
    }
    const double margin = longest * 0.01 + 0.01;
    for (std::int32_t t = 1; t <= TriangleCount(); ++t) {
      const PlanPoint c = centres[At(t)];
      if (!plain_scans && !(c.X >= minx - margin && c.X <= maxx + margin &&
                            c.Y >= miny - margin && c.Y <= maxy + margin)) {
        continue;
      }
      std::int16_t code = 0;
      PointInPolygon(poly, n, c.X, c.Y, code);
      if (code > 1) SetLive(t, false);
    }
  }
}

bool Mesher::SavedTriangleHolds(std::int32_t t, double x, double y) const {
  const SavedTriangle& r = saved_triangles[At(t)];
  if (TouchesEnclosingVertex(r.V0, r.V1, r.V2)) return false;
  auto point = [&](std::int32_t v) {
    return TerrainPoint{vertices[At(v)].X, vertices[At(v)].Y, vertices[At(v)].Z, 0};
  };
  const TerrainPoint a = point(r.V0), b = point(r.V1), c = point(r.V2);
  if (!InTriangleBox(x, y, a, b, c)) return false;
  const PlanPoint poly[5] = {{}, {a.X, a.Y}, {b.X, b.Y}, {c.X, c.Y}, {a.X, a.Y}};
  std::int16_t code = 0;
  PointInPolygon(poly, 4, x, y, code);
  if (code > 1) return true;
  // The polygon test can miss a point on a slanted edge (rounding puts it a hair
  // beyond, where the edge is seen under -pi): split points on segments are such.
  for (int k = 1; k <= 3; ++k) {
    const PlanPoint p = poly[k], q = poly[k + 1];
    const double dx = q.X - p.X, dy = q.Y - p.Y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? ((x - p.X) * dx + (y - p.Y) * dy) / len2 : 0;
    if (t < 0 || t > 1) continue;
    if (std::abs(p.X + t * dx - x) < kTolerance && std::abs(p.Y + t * dy - y) < kTolerance) {
      return true;
    }
  }
  return false;
}

std::int32_t Mesher::SavedTriangleAt(double x, double y) const {
  const auto count = static_cast<std::int32_t>(saved_triangles.size()) - 1;
  if (plain_scans || saved_grid_.empty()) {
    for (std::int32_t t = 1; t <= count; ++t) {
      if (SavedTriangleHolds(t, x, y)) return t;
    }
    return 0;
  }
  std::vector<std::int32_t>& candidates = candidates_;
  candidates.assign(saved_wide_.begin(), saved_wide_.end());
  const auto cell = saved_grid_.At(saved_grid_.CellOf(x), saved_grid_.CellOf(y));
  candidates.insert(candidates.end(), cell.begin(), cell.end());
  std::sort(candidates.begin(), candidates.end());
  for (std::int32_t t : candidates) {
    if (SavedTriangleHolds(t, x, y)) return t;
  }
  return 0;
}

void Mesher::InterpolateNewElevations() {
  const std::int32_t saved_count = saved_vertex_count;
  Extents range;
  ResetBounds(range);
  for (std::int32_t v = 4; v <= saved_count; ++v) {
    ExtendBounds(range, {vertices[At(v)].X, vertices[At(v)].Y, vertices[At(v)].Z, 0});
  }
  const double zmin = range.Min.Z, zmax = range.Max.Z;

  // The grid of saved triangle boxes, when there are new vertices to place.
  const auto saved_tris = static_cast<std::int32_t>(saved_triangles.size()) - 1;
  std::int32_t new_vertices = 0;
  for (std::int32_t v = 4; v <= VertexCount(); ++v) new_vertices += created[At(v)] ? 1 : 0;
  saved_grid_.Clear();
  saved_wide_.clear();
  if (!plain_scans && new_vertices > 0 && saved_tris > 0 && saved_count >= 4) {
    const double side = std::max(range.Max.X - range.Min.X, range.Max.Y - range.Min.Y);
    saved_grid_.Reset(side > 0 ? side / std::sqrt(static_cast<double>(saved_tris)) * 2 : 1);
    for (std::int32_t t = 1; t <= saved_tris; ++t) {
      const SavedTriangle& r = saved_triangles[At(t)];
      if (TouchesEnclosingVertex(r.V0, r.V1, r.V2)) continue;
      const MesherVertex& a = vertices[At(r.V0)];
      const MesherVertex& b = vertices[At(r.V1)];
      const MesherVertex& c = vertices[At(r.V2)];
      const std::int64_t x0 = saved_grid_.CellOf(std::min({a.X, b.X, c.X}));
      const std::int64_t x1 = saved_grid_.CellOf(std::max({a.X, b.X, c.X}));
      const std::int64_t y0 = saved_grid_.CellOf(std::min({a.Y, b.Y, c.Y}));
      const std::int64_t y1 = saved_grid_.CellOf(std::max({a.Y, b.Y, c.Y}));
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells || x1 - x0 >= kWideCells ||
          y1 - y0 >= kWideCells) {
        saved_wide_.push_back(t);
        continue;
      }
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) saved_grid_.Add(x, y, t);
      }
    }
  }

  // Which vertices carry an elevation: the input ones, then the new ones once placed.
  std::vector<bool> known(vertices.size(), false);
  for (std::int32_t v = 4; v <= VertexCount(); ++v) known[At(v)] = !created[At(v)];
  for (std::int32_t v = 4; v <= VertexCount(); ++v) {
    if (!created[At(v)]) continue;
    MesherVertex& p = vertices[At(v)];
    const std::int32_t t = SavedTriangleAt(p.X, p.Y);
    if (t == 0) continue;
    const SavedTriangle& r = saved_triangles[At(t)];
    const MesherVertex& a = vertices[At(r.V0)];
    const MesherVertex& b = vertices[At(r.V1)];
    const MesherVertex& c = vertices[At(r.V2)];
    // The plane z = a + (x, y) . g through the three vertices.
    const double d = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    const double gx = SafeDivide((b.Z - a.Z) * (c.Y - a.Y) - (c.Z - a.Z) * (b.Y - a.Y), d);
    const double gy = SafeDivide((c.Z - a.Z) * (b.X - a.X) - (b.Z - a.Z) * (c.X - a.X), d);
    // A triangle flat in plan has no plane: the vertex takes its nearest neighbour's.
    if (d == 0) continue;
    p.Z = a.Z + gx * (p.X - a.X) + gy * (p.Y - a.Y);
    known[At(v)] = true;
  }
  // The rest, and anything out of the input's range, from the nearest vertex in plan
  // with a known elevation within the range.
  for (std::int32_t v = 4; v <= VertexCount(); ++v) {
    MesherVertex& p = vertices[At(v)];
    const bool out = p.Z > zmax || p.Z < zmin;
    if (!created[At(v)] || (known[At(v)] && !out)) continue;
    std::int32_t best = 0;
    double best_d = 0;
    for (std::int32_t k = 4; k <= VertexCount(); ++k) {
      const MesherVertex& q = vertices[At(k)];
      if (k == v || !known[At(k)] || q.Z > zmax || q.Z < zmin) continue;
      const double dist = Distance2D(p.X, p.Y, q.X, q.Y);
      if (best == 0 || dist < best_d) {
        best = k;
        best_d = dist;
      }
    }
    if (best == 0) continue;
    p.Z = vertices[At(best)].Z;
    known[At(v)] = true;
  }
}

}  // namespace mdv::terrain::mesher
