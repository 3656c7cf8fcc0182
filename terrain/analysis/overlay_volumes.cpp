// Cut and fill over the plan overlay: each pair of triangles whose plan boxes meet and
// that share a cell of a grid of the second mesh's triangles is clipped in plan, the first
// triangle against the second, about the first triangle's first corner, so that survey
// coordinates lose nothing to their size; over the piece the difference of the two
// planes is linear, and each triangle of the piece's fan is split at its zero line.

#include "terrain/analysis/overlay_volumes_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/exact_predicates_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/volume_split_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// A triangle counterclockwise in plan, with the plane through its corners.
struct Face {
  double x[3], y[3], z[3];
  double gx = 0, gy = 0;  // z = z[0] + gx (x - x[0]) + gy (y - y[0])
};

// False for a triangle without plan area or with a coordinate that is not finite.
bool ReadMeshFace(const MeshTriangleReader& m, std::int32_t i, Face& f) {
  const MeshTriangle t = m[static_cast<std::size_t>(i)];
  const TerrainPoint* v[3] = {&t.V1, &t.V2, &t.V3};
  for (int k = 0; k < 3; ++k) f.x[k] = v[k]->X, f.y[k] = v[k]->Y, f.z[k] = v[k]->Z;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(f.x[k]) || !std::isfinite(f.y[k]) || !std::isfinite(f.z[k])) return false;
  }
  const int turn = Orient2d(f.x[0], f.y[0], f.x[1], f.y[1], f.x[2], f.y[2]);
  if (turn == 0) return false;
  if (turn < 0) {
    std::swap(f.x[1], f.x[2]);
    std::swap(f.y[1], f.y[2]);
    std::swap(f.z[1], f.z[2]);
  }
  const double ux = f.x[1] - f.x[0], uy = f.y[1] - f.y[0], vx = f.x[2] - f.x[0], vy = f.y[2] - f.y[0];
  const double det = ux * vy - vx * uy;
  if (!(det > 0)) return false;  // turned by rounding: too thin to hold a volume
  const double du = f.z[1] - f.z[0], dv = f.z[2] - f.z[0];
  f.gx = (du * vy - dv * uy) / det;
  f.gy = (dv * ux - du * vx) / det;
  return true;
}

PlanTriangle PlanOf(const Face& f) {
  return {{f.x[0], f.x[1], f.x[2]}, {f.y[0], f.y[1], f.y[2]}};
}

struct Vertex {
  double x, y;
};

// A convex polygon of at most 3 + 3 corners (each clip by a half-plane adds at most one).
struct VolumePiece {
  Vertex v[8];
  int n = 0;
};

// Keeps the part of `p` on the left of (or on) the line u -> w. A piece wholly on one
// side comes out at once, kept whole or empty, as the walk would leave it; the walk
// writes each corner and each crossing and moves on only past those it keeps, so
// the sides a pair's corners fall on cost no guesses.
inline void ClipLeft(const VolumePiece& p, const Vertex& u, const Vertex& w, VolumePiece& out) {
  const double ex = w.x - u.x, ey = w.y - u.y;
  double s[8];
  int kept = 0;
  for (int k = 0; k < p.n; ++k) {
    s[k] = ex * (p.v[k].y - u.y) - ey * (p.v[k].x - u.x);
    kept += s[k] >= 0;
  }
  if (kept == p.n) {
    out = p;
    return;
  }
  if (kept == 0) {
    out.n = 0;
    return;
  }
  int n = 0;
  for (int k = 0; k < p.n; ++k) {
    const int l = k + 1 == p.n ? 0 : k + 1;
    out.v[n] = p.v[k];
    n += s[k] >= 0;
    if ((s[k] > 0 && s[l] < 0) || (s[k] < 0 && s[l] > 0)) {
      const double t = s[k] / (s[k] - s[l]);
      out.v[n++] = {p.v[k].x + t * (p.v[l].x - p.v[k].x), p.v[k].y + t * (p.v[l].y - p.v[k].y)};
    }
  }
  out.n = n;
}

}  // namespace

namespace {

// The sums of the pieces worked out in one tile.
struct TileSums {
  double up = 0, down = 0, area = 0;
};

// Adds to `s` the volumes between A and B over the plan ground they share: A clipped by
// B about A's first corner, each triangle of the piece's fan split where the two planes
// cross. The caller has found that their plan boxes meet.
void AddPairPieces(const Face& A, const Face& B, TileSums& s) {
  // Local plan coordinates about A's first corner.
  const double ox = A.x[0], oy = A.y[0];
  VolumePiece p, q;
  p.n = 3;
  for (int k = 0; k < 3; ++k) p.v[k] = {A.x[k] - ox, A.y[k] - oy};
  const Vertex bv[3] = {{B.x[0] - ox, B.y[0] - oy}, {B.x[1] - ox, B.y[1] - oy}, {B.x[2] - ox, B.y[2] - oy}};
  ClipLeft(p, bv[0], bv[1], q);
  if (q.n < 3) return;
  ClipLeft(q, bv[1], bv[2], p);
  if (p.n < 3) return;
  ClipLeft(p, bv[2], bv[0], q);
  if (q.n < 3) return;
  // The difference of the two planes at each corner of the piece.
  double d[8];
  for (int k = 0; k < q.n; ++k) {
    const double za = A.z[0] + A.gx * q.v[k].x + A.gy * q.v[k].y;
    const double zb = B.z[0] + B.gx * (q.v[k].x - bv[0].x) + B.gy * (q.v[k].y - bv[0].y);
    d[k] = za - zb;
  }
  for (int k = 1; k + 1 < q.n; ++k) {
    const double area = 0.5 * ((q.v[k].x - q.v[0].x) * (q.v[k + 1].y - q.v[0].y) -
                               (q.v[k + 1].x - q.v[0].x) * (q.v[k].y - q.v[0].y));
    if (area > 0) {
      SplitLinearVolume(area, d[0], d[k], d[k + 1], s.up, s.down);
      s.area += area;
    }
  }
}

// About this many triangles of the first mesh to a tile: a tile's share of the second
// mesh then stays in the cache, and Esc is looked at often enough.
constexpr double kTileTriangles = 2048;
// How far beyond its outline a triangle reaches in tile units, for rounding.
constexpr double kTileMargin = 1e-3;

bool ReachMeets(const PlanBox& a, const PlanBox& b) {
  return !(a.xmin > b.xmax || a.xmax < b.xmin || a.ymin > b.ymax || a.ymax < b.ymin);
}

// The plan cut into a grid of tiles over the first mesh's triangles. A triangle whose
// box fits in a tile is narrow: it belongs to the tile of its box's centre, and its box
// lies within that tile and the eight around it. A wide one (the long sides a convex
// hull lays across a survey's bends) is worked with the tiles its outline reaches.
class OverlayTileGrid {
 public:
  OverlayTileGrid(const PlanBox& extent, std::int64_t triangles) {
    const double w = extent.xmax - extent.xmin, h = extent.ymax - extent.ymin;
    if (!(w > 0 && h > 0) || triangles == 0) return;
    const double tiles = std::ceil(static_cast<double>(triangles) / kTileTriangles);
    nc_ = static_cast<std::int32_t>(std::clamp(std::sqrt(tiles * w / h), 1.0, 1024.0));
    nr_ = static_cast<std::int32_t>(std::clamp(std::sqrt(tiles * h / w), 1.0, 1024.0));
    x0_ = extent.xmin, y0_ = extent.ymin;
    tw_ = w / nc_, th_ = h / nr_;
    inv_w_ = nc_ / w, inv_h_ = nr_ / h;
  }
  std::int32_t Count() const { return nc_ * nr_; }
  // Within nine tenths of a tile each way.
  bool Narrow(const PlanBox& b) const { return b.xmax - b.xmin <= 0.9 * tw_ && b.ymax - b.ymin <= 0.9 * th_; }
  std::int32_t Owner(const PlanBox& b) const {
    return Row(0.5 * (b.ymin + b.ymax)) * nc_ + Column(0.5 * (b.xmin + b.xmax));
  }
  PlanBox Rect(std::int32_t t) const {
    const std::int32_t r = t / nc_, c = t % nc_;
    return {x0_ + c * tw_, y0_ + r * th_, x0_ + (c + 1) * tw_, y0_ + (r + 1) * th_};
  }
  // f(tile) for each tile within one of the cells the box reaches, row by row.
  template <class F>
  void AroundBox(const PlanBox& b, F&& f) const {
    const std::int32_t c0 = std::max(0, Column(b.xmin) - 1), c1 = std::min(nc_ - 1, Column(b.xmax) + 1);
    const std::int32_t r0 = std::max(0, Row(b.ymin) - 1), r1 = std::min(nr_ - 1, Row(b.ymax) + 1);
    for (std::int32_t r = r0; r <= r1; ++r) {
      for (std::int32_t c = c0; c <= c1; ++c) f(r * nc_ + c);
    }
  }
  // f(tile) for each tile within one of the cells the triangle reaches, each once.
  template <class F>
  void Around(const PlanTriangle& t, std::vector<std::pair<std::int32_t, std::int32_t>>& spans, F&& f) const {
    const PlanBox box = t.Box();
    const std::int32_t r0 = Row(box.ymin), r1 = Row(box.ymax);
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) u[k] = (t.x[k] - x0_) * inv_w_, v[k] = (t.y[k] - y0_) * inv_h_;
    spans.assign(static_cast<std::size_t>(r1 - r0 + 1), {nc_, -1});
    for (std::int32_t r = r0; r <= r1; ++r) {
      // The end rows take everything beyond them, as Row() does.
      double umin, umax;
      if (!RowSpan(u, v, r, nr_, kTileMargin, umin, umax)) continue;
      spans[static_cast<std::size_t>(r - r0)] = {GridSlot(umin - kTileMargin, nc_), GridSlot(umax + kTileMargin, nc_)};
    }
    for (std::int32_t rr = std::max(0, r0 - 1); rr <= std::min(nr_ - 1, r1 + 1); ++rr) {
      std::int32_t c0 = nc_, c1 = -1;
      for (std::int32_t r = std::max(r0, rr - 1); r <= std::min(r1, rr + 1); ++r) {
        c0 = std::min(c0, spans[static_cast<std::size_t>(r - r0)].first);
        c1 = std::max(c1, spans[static_cast<std::size_t>(r - r0)].second);
      }
      for (std::int32_t c = std::max(0, c0 - 1); c <= std::min(nc_ - 1, c1 + 1); ++c) f(rr * nc_ + c);
    }
  }

 private:
  std::int32_t Column(double x) const { return GridSlot((x - x0_) * inv_w_, nc_); }
  std::int32_t Row(double y) const { return GridSlot((y - y0_) * inv_h_, nr_); }

  std::int32_t nc_ = 0, nr_ = 0;
  double x0_ = 0, y0_ = 0, tw_ = 0, th_ = 0, inv_w_ = 0, inv_h_ = 0;
};

// Lists of triangle numbers by tile, filled by chunks of the numbers at once: each
// chunk counts and then fills its own places, chunks in number order, so each list is
// ascending however many chunks there are.
struct ChunkLists {
  std::int32_t tiles = 0, chunks = 0;
  std::vector<std::int64_t> start, at;  // at: by chunk, then tile
  std::vector<std::int32_t> members;
  void Size(std::int32_t n_tiles, std::int32_t n_chunks) {
    tiles = n_tiles, chunks = n_chunks;
    at.assign(static_cast<std::size_t>(tiles) * static_cast<std::size_t>(chunks), 0);
  }
  std::int64_t& Slot(std::int32_t chunk, std::int32_t tile) {
    return at[static_cast<std::size_t>(chunk) * static_cast<std::size_t>(tiles) + static_cast<std::size_t>(tile)];
  }
  void Count(std::int32_t chunk, std::int32_t tile) { ++Slot(chunk, tile); }
  // From the counts to each chunk's first place in each tile's list.
  void Sum() {
    start.assign(static_cast<std::size_t>(tiles) + 1, 0);
    std::int64_t next = 0;
    for (std::int32_t t = 0; t < tiles; ++t) {
      start[static_cast<std::size_t>(t)] = next;
      for (std::int32_t c = 0; c < chunks; ++c) {
        const std::int64_t n = Slot(c, t);
        Slot(c, t) = next;
        next += n;
      }
    }
    start[static_cast<std::size_t>(tiles)] = next;
    ReserveFresh(members, static_cast<std::size_t>(next));
    members.resize(static_cast<std::size_t>(next));
  }
  void Add(std::int32_t chunk, std::int32_t tile, std::int32_t i) { members[static_cast<std::size_t>(Slot(chunk, tile)++)] = i; }
  std::span<const std::int32_t> Of(std::int32_t tile) const {
    const auto t = static_cast<std::size_t>(tile);
    return {members.data() + start[t], static_cast<std::size_t>(start[t + 1] - start[t])};
  }
};

// What one tile works with: the second mesh's triangles that reach it, read once.
struct TileScratch {
  std::vector<Face> faces;
  std::vector<PlanTriangle> plans;
  std::vector<PlanBox> boxes;  // empty (and so meeting nothing) for a face passed over
  std::vector<char> owned;
  std::vector<std::int32_t> js;
};

// How the overlay is cut up: every pair of triangles that share ground is worked in
// exactly one tile. A narrow triangle of the first mesh meets all its partners in its
// own tile; a wide one meets the narrow triangles of the second mesh in their own
// tiles, and the wide ones in a last task of their own.
struct OverlayPlan {
  OverlayPlan(const PlanBox& extent, std::int64_t finite) : grid(extent, finite) {}
  OverlayTileGrid grid;
  ChunkLists a_narrow, a_wide, b_near;
  std::vector<std::int32_t> a_wide_all, b_wide_all;
};

PlanTriangle PlanOfMesh(const MeshTriangleReader& m, std::int32_t i) {
  const MeshTriangle t = m[static_cast<std::size_t>(i)];
  return {{t.V1.X, t.V2.X, t.V3.X}, {t.V1.Y, t.V2.Y, t.V3.Y}};
}

// Triangles read in a known order: their points, scattered through a large survey's
// table, are asked for a few reads ahead.
constexpr std::size_t kReadAhead = 8;
void ReadAhead(const MeshTriangleReader& m, std::span<const std::int32_t> order, std::size_t at) {
  if (at + 2 * kReadAhead < order.size()) m.PrefetchRecord(static_cast<std::size_t>(order[at + 2 * kReadAhead]));
  if (at + kReadAhead < order.size()) m.Prefetch(static_cast<std::size_t>(order[at + kReadAhead]));
}
void ReadAhead(const MeshTriangleReader& m, std::int32_t i, std::int32_t last) {
  if (i + static_cast<std::int32_t>(kReadAhead) <= last) m.Prefetch(static_cast<std::size_t>(i) + kReadAhead);
}

// Works the pairs of one tile (or, past the last tile, the wide pairs) into `s`.
void WorkTile(const MeshTriangleReader& a, const MeshTriangleReader& b, const OverlayPlan& plan, std::int32_t tile,
              TileScratch& w, TileSums& s) {
  const bool last = tile == plan.grid.Count();
  const std::span<const std::int32_t> near =
      last ? std::span<const std::int32_t>(plan.b_wide_all) : plan.b_near.Of(tile);
  if (near.empty()) return;
  const std::size_t k = near.size();
  w.faces.resize(k + 1);
  w.plans.resize(k + 1);
  w.boxes.assign(k + 1, {INFINITY, INFINITY, -INFINITY, -INFINITY});
  w.owned.assign(k + 1, 0);
  for (std::size_t l = 1; l <= k; ++l) {
    ReadAhead(b, near, l - 1);
    Face& f = w.faces[l];
    const bool ok = ReadMeshFace(b, near[l - 1], f);
    w.plans[l] = PlanOf(f);
    const PlanBox box = w.plans[l].Box();
    if (ok) w.boxes[l] = box;
    w.owned[l] = !last && plan.grid.Narrow(box) && plan.grid.Owner(box) == tile;
  }
  // Only pairs that share no point are left out (their clip is empty), and pairs whose
  // boxes do not meet (nor does their clip).
  const BoxPairs pairs(w.plans);
  const auto work = [&](std::span<const std::int32_t> firsts, bool owned_only) {
    for (std::size_t at = 0; at < firsts.size(); ++at) {
      ReadAhead(a, firsts, at);
      Face A;
      if (!ReadMeshFace(a, firsts[at], A)) continue;
      const PlanTriangle pa = PlanOf(A);
      pairs.CandidatesMeeting(pa, pa.Box(), w.boxes, w.js);
      for (const std::int32_t j : w.js) {
        if (owned_only && w.owned[static_cast<std::size_t>(j)] == 0) continue;
        AddPairPieces(A, w.faces[static_cast<std::size_t>(j)], s);
      }
    }
  };
  if (last) {
    work(plan.a_wide_all, false);
  } else {
    work(plan.a_narrow.Of(tile), false);
    work(plan.a_wide.Of(tile), true);
  }
}

}  // namespace

bool OverlayVolumes(const TriangleMesh& a, const TriangleMesh& b, double& above, double& below,
                    PercentSpan* progress, double* shared, int threads) {
  const std::int32_t na = a.TriangleCount(), nb = b.TriangleCount();
  if (na == 0 || nb == 0) return true;
  const MeshTriangleReader ra = a.TriangleReader(), rb = b.TriangleReader();
  unsigned want = threads > 0 ? static_cast<unsigned>(threads) : std::thread::hardware_concurrency();
  want = std::max(want, 1u);
  // The passes over the triangles go by chunks of their numbers, on the threads too:
  // their reads of the point tables miss the cache on a large survey.
  const auto chunks_of = [&](std::int32_t n, std::int64_t per_chunk_cost) {
    const std::int64_t most = std::max<std::int64_t>(1, (std::int64_t{1} << 22) / std::max<std::int64_t>(per_chunk_cost, 1));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(4 * want, n / 4096 + 1), 1, most));
  };
  const auto chunk_range = [](std::int32_t n, std::int32_t chunks, std::int32_t c) {
    const auto lo = static_cast<std::int32_t>(std::int64_t{n} * c / chunks) + 1;
    const auto hi = static_cast<std::int32_t>(std::int64_t{n} * (c + 1) / chunks);
    return std::pair{lo, hi};
  };
  // Each pass of the plan below reads a large survey's triangles for a few tenths of a
  // second: its chunks go in two halves, the bar kept alive and Esc looked at after
  // each, at the same places whatever the threads. False: stopped.
  const auto pass = [&](std::int32_t chunks, auto&& f) {
    const std::int32_t halves = std::min(2, chunks);
    for (std::int32_t h = 0; h < halves; ++h) {
      const std::int32_t c0 = chunks * h / halves, c1 = chunks * (h + 1) / halves;
      RunChunks(c1 - c0, want, [&](std::int32_t k) { f(c0 + k); });
      if (progress != nullptr && !progress->Report(0)) return false;
    }
    return true;
  };

  // The tiles are laid over the first mesh's triangles with finite boxes.
  const std::int32_t a_chunks = chunks_of(na, 1);
  std::vector<PlanBox> extents(static_cast<std::size_t>(a_chunks), {INFINITY, INFINITY, -INFINITY, -INFINITY});
  std::vector<std::int64_t> finites(static_cast<std::size_t>(a_chunks), 0);
  const bool extents_read = pass(a_chunks, [&](std::int32_t c) {
    PlanBox& e = extents[static_cast<std::size_t>(c)];
    const auto [lo, hi] = chunk_range(na, a_chunks, c);
    for (std::int32_t i = lo; i <= hi; ++i) {
      ReadAhead(ra, i, hi);
      const PlanBox box = PlanOfMesh(ra, i).Box();
      if (!box.Finite()) continue;
      ++finites[static_cast<std::size_t>(c)];
      e = {std::min(e.xmin, box.xmin), std::min(e.ymin, box.ymin), std::max(e.xmax, box.xmax),
           std::max(e.ymax, box.ymax)};
    }
  });
  if (!extents_read) return false;
  PlanBox extent = extents[0];
  std::int64_t finite = 0;
  for (std::int32_t c = 0; c < a_chunks; ++c) {
    const PlanBox& e = extents[static_cast<std::size_t>(c)];
    extent = {std::min(extent.xmin, e.xmin), std::min(extent.ymin, e.ymin), std::max(extent.xmax, e.xmax),
              std::max(extent.ymax, e.ymax)};
    finite += finites[static_cast<std::size_t>(c)];
  }
  OverlayPlan plan(extent, finite);
  const OverlayTileGrid& grid = plan.grid;
  // No tiles: no triangle of the first mesh has plan area.
  const std::int32_t tiles = grid.Count();
  if (tiles == 0) return true;

  // The first mesh's triangles by tile: the narrow ones by the tile of their centre,
  // the wide ones by the tiles around their outline. Each chunk also gathers the boxes
  // of its narrow triangles by tile, for the tiles' reach below.
  const std::int32_t ac = chunks_of(na, tiles);
  std::vector<std::int32_t> owner;
  ReserveFresh(owner, static_cast<std::size_t>(na) + 1);
  owner.resize(static_cast<std::size_t>(na) + 1, -1);
  std::vector<std::vector<std::int32_t>> wide_a(static_cast<std::size_t>(ac));
  std::vector<PlanBox> chunk_reach(static_cast<std::size_t>(ac) * static_cast<std::size_t>(tiles),
                                   {INFINITY, INFINITY, -INFINITY, -INFINITY});
  plan.a_narrow.Size(tiles, ac);
  const bool a_counted = pass(ac, [&](std::int32_t c) {
    const auto [lo, hi] = chunk_range(na, ac, c);
    PlanBox* reach_of = chunk_reach.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(tiles);
    for (std::int32_t i = lo; i <= hi; ++i) {
      ReadAhead(ra, i, hi);
      const PlanBox box = PlanOfMesh(ra, i).Box();
      if (!box.Finite()) continue;
      if (!grid.Narrow(box)) {
        wide_a[static_cast<std::size_t>(c)].push_back(i);
        continue;
      }
      const std::int32_t o = grid.Owner(box);
      owner[static_cast<std::size_t>(i)] = o;
      plan.a_narrow.Count(c, o);
      PlanBox& r = reach_of[o];
      r = {std::min(r.xmin, box.xmin), std::min(r.ymin, box.ymin), std::max(r.xmax, box.xmax), std::max(r.ymax, box.ymax)};
    }
  });
  if (!a_counted) return false;
  plan.a_narrow.Sum();
  if (!pass(ac, [&](std::int32_t c) {
        const auto [lo, hi] = chunk_range(na, ac, c);
        for (std::int32_t i = lo; i <= hi; ++i) {
          if (owner[static_cast<std::size_t>(i)] >= 0) plan.a_narrow.Add(c, owner[static_cast<std::size_t>(i)], i);
        }
      })) {
    return false;
  }
  std::vector<std::int32_t>().swap(owner);
  for (const std::vector<std::int32_t>& w : wide_a) plan.a_wide_all.insert(plan.a_wide_all.end(), w.begin(), w.end());
  std::vector<std::vector<std::int32_t>>().swap(wide_a);
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  plan.a_wide.Size(tiles, 1);
  for (const std::int32_t i : plan.a_wide_all) {
    grid.Around(PlanOfMesh(ra, i), spans, [&](std::int32_t tile) { plan.a_wide.Count(0, tile); });
  }
  plan.a_wide.Sum();
  for (const std::int32_t i : plan.a_wide_all) {
    grid.Around(PlanOfMesh(ra, i), spans, [&](std::int32_t tile) { plan.a_wide.Add(0, tile, i); });
  }

  // Each tile's reach: its own rectangle and the boxes of its narrow triangles (the
  // smallest and largest of them, whichever chunk saw them).
  std::vector<PlanBox> reach(static_cast<std::size_t>(tiles));
  for (std::int32_t t = 0; t < tiles; ++t) {
    PlanBox r = grid.Rect(t);
    for (std::int32_t c = 0; c < ac; ++c) {
      const PlanBox& box = chunk_reach[static_cast<std::size_t>(c) * static_cast<std::size_t>(tiles) + static_cast<std::size_t>(t)];
      r = {std::min(r.xmin, box.xmin), std::min(r.ymin, box.ymin), std::max(r.xmax, box.xmax), std::max(r.ymax, box.ymax)};
    }
    reach[static_cast<std::size_t>(t)] = r;
  }
  std::vector<PlanBox>().swap(chunk_reach);

  // The second mesh's triangles that may meet a tile's narrow triangles: those whose
  // boxes meet its reach, and its own narrow ones (which its wide partners meet).
  const std::int32_t bc = chunks_of(nb, tiles);
  std::vector<std::vector<std::int32_t>> wide_b(static_cast<std::size_t>(bc));
  const auto second_by_tile = [&](bool fill) {
    return pass(bc, [&](std::int32_t c) {
      std::vector<std::pair<std::int32_t, std::int32_t>> rows;
      const auto [lo, hi] = chunk_range(nb, bc, c);
      for (std::int32_t j = lo; j <= hi; ++j) {
        ReadAhead(rb, j, hi);
        const PlanTriangle t = PlanOfMesh(rb, j);
        const PlanBox box = t.Box();
        if (!box.Finite()) continue;
        const auto add = [&](std::int32_t tile) {
          if (fill) {
            plan.b_near.Add(c, tile, j);
          } else {
            plan.b_near.Count(c, tile);
          }
        };
        if (grid.Narrow(box)) {
          const std::int32_t o = grid.Owner(box);
          grid.AroundBox(box, [&](std::int32_t tile) {
            if (tile == o || ReachMeets(box, reach[static_cast<std::size_t>(tile)])) add(tile);
          });
          continue;
        }
        if (!fill) wide_b[static_cast<std::size_t>(c)].push_back(j);
        grid.Around(t, rows, [&](std::int32_t tile) {
          if (ReachMeets(box, reach[static_cast<std::size_t>(tile)])) add(tile);
        });
      }
    });
  };
  plan.b_near.Size(tiles, bc);
  if (!second_by_tile(false)) return false;
  plan.b_near.Sum();
  if (!second_by_tile(true)) return false;
  for (const std::vector<std::int32_t>& w : wide_b) plan.b_wide_all.insert(plan.b_wide_all.end(), w.begin(), w.end());

  // The bar moves by the first mesh's triangles worked, at each 4,096th, in tile order
  // whatever the threads: the reports, and so Esc, fall at the same places.
  const std::int32_t tasks = tiles + 1;
  std::vector<std::int64_t> worked(static_cast<std::size_t>(tasks) + 1, 0);
  for (std::int32_t t = 0; t < tasks; ++t) {
    const std::size_t n = t < tiles ? plan.a_narrow.Of(t).size() : plan.a_wide_all.size();
    worked[static_cast<std::size_t>(t) + 1] = worked[static_cast<std::size_t>(t)] + static_cast<std::int64_t>(n);
  }
  const auto report_after = [&](std::int32_t t) {
    const std::int64_t from = worked[static_cast<std::size_t>(t)], to = worked[static_cast<std::size_t>(t) + 1];
    return progress == nullptr || from / 4096 == to / 4096 || progress->Report(to);
  };

  std::vector<TileSums> sums(static_cast<std::size_t>(tasks));
  want = std::min<unsigned>(want, static_cast<unsigned>(tasks));
  bool cancelled = false;
  if (want == 1) {
    TileScratch w;
    for (std::int32_t t = 0; t < tasks && !cancelled; ++t) {
      WorkTile(ra, rb, plan, t, w, sums[static_cast<std::size_t>(t)]);
      cancelled = !report_after(t);
    }
  } else {
    // Workers take tiles in turn; only this thread reports and looks at Esc, as each
    // tile in order is finished, and on Esc the workers stop after their present tile.
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<char> done(static_cast<std::size_t>(tasks), 0);
    std::exception_ptr error;
    const auto worker = [&] {
      try {
        TileScratch w;
        for (std::int32_t t; !stop.load() && (t = next.fetch_add(1)) < tasks;) {
          WorkTile(ra, rb, plan, t, w, sums[static_cast<std::size_t>(t)]);
          const std::lock_guard<std::mutex> lock(mutex);
          done[static_cast<std::size_t>(t)] = 1;
          finished.notify_all();
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
        stop.store(true);
        finished.notify_all();
      }
    };
    // The workers are stopped and joined however this thread leaves, a reporter that
    // throws included.
    struct Pool {
      std::atomic<bool>& stop;
      std::vector<std::thread> threads;
      ~Pool() {
        stop.store(true);
        for (std::thread& th : threads) th.join();
      }
    } pool{stop, {}};
    try {
      for (unsigned k = 0; k < want; ++k) pool.threads.emplace_back(worker);
    } catch (const std::system_error&) {
      if (pool.threads.empty()) worker();  // no thread to be had: this one works them all
    }
    for (std::int32_t t = 0; t < tasks && !cancelled; ++t) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done[static_cast<std::size_t>(t)] != 0 || error; });
        if (error) break;
      }
      cancelled = !report_after(t);
    }
    stop.store(true);
    for (std::thread& th : pool.threads) th.join();
    pool.threads.clear();
    if (error) std::rethrow_exception(error);
  }
  if (cancelled) return false;
  // The tiles' sums in tile order: the same bits with any number of threads.
  double up = 0, down = 0, area_sum = 0;
  for (const TileSums& s : sums) {
    up += s.up;
    down += s.down;
    area_sum += s.area;
  }
  above += up;
  below += down;
  if (shared != nullptr) *shared += area_sum;
  return true;
}

}  // namespace mdv::terrain
