#include "program/drawing_window/preview_surface.h"


#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "base/cores.h"
#include "drawing/canvas/daviv3i.h"
#include "program/drawing_window/tin_thinning.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

constexpr double kNoArea = 1e-9;
// The sampling and the tiling look whether to go on after this many triangles or grid
// rows' nodes.
constexpr std::int32_t kLookEvery = 4096;
// The least part of a large TIN's triangles one thread files at a time (a few
// milliseconds' work, so the calling thread looks again soon).
constexpr std::int64_t kPartTriangles = 65536;
// A TIN of more than this many times the preview's triangles is thinned in tiles first.
constexpr std::int32_t kTiledPast = 8;
// About this many triangles a tile: its vertices, triangles and queue fit the cache.
constexpr double kTileTriangles = 40000;
// The threads set for the preview (0: the cores this process may run on).
std::atomic<unsigned> g_threads{0};
// Each tile is thinned to this many times its share of the budget, so that the last
// pass still chooses over the whole site where the relief needs them: at twice, a third
// of a quarry's budget stayed on the rolling ground round the pit; at three or four
// times, with the shares by relief, a tile's benches could still go before the last
// pass saw them (a pit on a wide site at a million triangles 0.9 to 1.3 times a grid's
// error, on a 1.2 km site 1.1 times).
constexpr double kTileShare = 5;
// Each tile is first swept (cheap collapses of flat ground, within a growing tolerance)
// to this many times what it is thinned to, the whole to half what the tiles keep;
// the order of cost decides the rest, where the relief is. Swept to the tile's own
// share, the sweep's bound, blind to a collapse along a bench's edge, took the edges
// and left the preview 14 m off at a million triangles.
constexpr double kSweptShare = 2;
// The part of a tile's share given by its triangles; the rest goes by its relief.
constexpr double kByCount = 0.25;

struct Node {
  double x = 0, y = 0, z = 0;  // relative to the TIN's centre
  double d2 = std::numeric_limits<double>::infinity();  // squared move onto the TIN, 0 inside
  std::int32_t colour = 0;
  std::int32_t number = 0;  // the viewer's vertex number, 0 not added
  bool ring = false;        // outside, beside a node inside
};

struct Corner {
  double x, y, z;
};

// How much the slopes of a tile's triangles vary about their mean, weighted by plan
// area (square metres): sums in whole thousandths, so that they do not depend on the
// order the TIN numbers its triangles in.
struct Slopes {
  static constexpr double kUnit = 1e3;
  // Steeper than this counts as this: a vertical face would count without bound.
  static constexpr double kSteepest = 10;
  std::int64_t area = 0, gx = 0, gy = 0, g2 = 0;
  void Add(const double* p) {
    const double ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
    const double vx = p[6] - p[0], vy = p[7] - p[1], vz = p[8] - p[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = std::abs(ux * vy - uy * vx);
    if (!(nz > 0)) return;
    double sx = -nx / nz, sy = -ny / nz;
    const double steep = std::hypot(sx, sy);
    if (!(steep <= kSteepest)) {
      if (!std::isfinite(steep)) return;
      sx *= kSteepest / steep, sy *= kSteepest / steep;
    }
    const double a = nz / 2;
    area += std::llround(a * kUnit);
    gx += std::llround(a * sx * kUnit), gy += std::llround(a * sy * kUnit);
    g2 += std::llround(a * (sx * sx + sy * sy) * kUnit);
  }
  double Spread() const {
    if (area <= 0) return 0;
    const double mx = static_cast<double>(gx), my = static_cast<double>(gy);
    return std::max(0.0, (static_cast<double>(g2) - (mx * mx + my * my) / static_cast<double>(area)) / kUnit);
  }
};

// The TIN's triangles one by one, relative to the centre, with their colour; false
// when `go_on(t)` stopped it.
template <class F, class G>
bool ForEachTriangle(const terrain::TriangleMesh& tr, double cx, double cy, double cz, G&& go_on, F&& f) {
  const std::int32_t n = tr.TriangleCount();
  for (std::int32_t t = 1; t <= n; ++t) {
    if (t % kLookEvery == 0 && !go_on(t)) return false;
    double p[9];
    tr.GetTriangle(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    const Corner c[3] = {{p[0] - cx, p[1] - cy, p[2] - cz}, {p[3] - cx, p[4] - cy, p[5] - cz},
                         {p[6] - cx, p[7] - cy, p[8] - cz}};
    f(c, tr.Color(t));
  }
  return true;
}

// The nearest point of segment a-b to (px, py), with its elevation; an end itself
// when the nearest point is one. True when it is nearer than d2 was.
bool NearestOnEdge(const Corner& a, const Corner& b, double px, double py, double& d2, Corner& q) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  const double t = len2 > 0 ? ((px - a.x) * ex + (py - a.y) * ey) / len2 : 0;
  const Corner at = t <= 0 ? a : t >= 1 ? b : Corner{a.x + t * ex, a.y + t * ey, a.z + t * (b.z - a.z)};
  const double dx = px - at.x, dy = py - at.y;
  const double d = dx * dx + dy * dy;
  if (!(d < d2)) return false;
  d2 = d, q = at;
  return true;
}

// A large TIN thinned to `budget`: first in square tiles of the site, each to a few
// times its share, on a few threads at once, then the whole. Thinning a million triangles
// whole cost ten times their triangulation (the collapses come in order of cost,
// scattered over the site, memory-bound); a tile's fit the cache, and the last pass,
// which spends the budget where the relief needs it over the whole site, has a small
// share of the collapses. The TIN's own vertices stay where the ground breaks, as when
// it is thinned whole (a grid sampled first lost the edges falling between its nodes).
// A triangle's tile is where its centroid lies in whole micrometres of the lattice, so
// the tiles, their budgets and order are the same at every origin and on every machine
// (by the centroid's coordinates, rounding at another origin had moved triangles on a
// tile's edge into the next tile); a tile's outline stays until the last pass. `go_on`
// is asked on the calling thread only.
// Items 0 ... count - 1 taken in turn by up to `threads` threads, `work(item, thread)`
// each (thread 0 the calling one). The calling thread asks `ask(finished)` (the items
// all threads finished) before each item it takes; false, or `stopped` set by the work,
// stops the others after the item they hold. False when stopped.
template <class W, class A>
bool InTurn(std::size_t count, unsigned threads, std::atomic<bool>& stopped, W&& work, A&& ask) {
  std::atomic<std::size_t> next{0}, finished{0};
  const auto worker = [&](unsigned thread) {
    for (std::size_t i = next++; i < count && !stopped; i = next++) {
      if (thread == 0 && !ask(finished.load())) {
        stopped = true;
        return;
      }
      work(i, thread);
      ++finished;
    }
  };
  {
    std::vector<std::jthread> others;
    const auto n = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
    for (unsigned b = 1; b < n; ++b) others.emplace_back(worker, b);
    worker(0);
  }
  return !stopped;
}

ThinTin ThinInTiles(const terrain::TriangleMesh& tr, std::int32_t budget, double cx, double cy, double cz,
                    const std::function<bool(double)>& go_on) {
  // The share of the work before each step: filing the triangles (their tiles, then
  // each tile's list), the tiles, the last pass.
  constexpr double kFiling = 0, kListing = 0.07, kTiles = 0.1, kLast = 0.8;
  const std::int32_t n = tr.TriangleCount();
  const GroundLattice lattice(tr, cx, cy, cz);
  const auto side = static_cast<std::int32_t>(std::clamp(std::ceil(std::sqrt(static_cast<double>(n) / kTileTriangles)), 1.0, 64.0));
  const auto tiles = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  const unsigned threads = PreviewThreads();
  // The column (row) of three times a centroid's micrometres across a span of `span`.
  const auto cell = [&](std::int64_t thrice, std::int64_t span) {
    return span > 0 ? static_cast<std::int32_t>(std::clamp<std::int64_t>(thrice * side / (3 * span), 0, side - 1)) : 0;
  };
  // The triangles are filed in parts on the threads, each part counting its triangles
  // a tile and each thread summing its tiles' slopes (whole numbers: any order of the
  // sums gives the same bits); at most 512 parts, so their counts stay small.
  const std::int64_t part = std::max<std::int64_t>(kPartTriangles, (static_cast<std::int64_t>(n) + 511) / 512);
  const auto parts_n = static_cast<std::size_t>((n + part - 1) / part);
  const auto part_range = [&](std::size_t c) {
    const std::int64_t lo = static_cast<std::int64_t>(c) * part;
    return std::pair<std::int32_t, std::int32_t>(static_cast<std::int32_t>(lo + 1),
                                                 static_cast<std::int32_t>(std::min<std::int64_t>(lo + part, n)));
  };
  std::vector<std::int32_t> tile_of(static_cast<std::size_t>(n));
  std::vector<std::int32_t> counts(parts_n * tiles, 0);
  std::vector<Slopes> thread_slopes(static_cast<std::size_t>(threads) * tiles);
  std::atomic<bool> stopped{false};
  const auto step = [&](double from, double to, std::size_t count) {
    return [&go_on, from, to, count](std::size_t finished) {
      return go_on(from + (to - from) * static_cast<double>(finished) / static_cast<double>(std::max<std::size_t>(count, 1)));
    };
  };
  if (!go_on(kFiling)) return {};
  InTurn(parts_n, threads, stopped, [&](std::size_t c, unsigned thread) {
    const auto [from, to] = part_range(c);
    std::int32_t* count = &counts[c * tiles];
    Slopes* slopes = &thread_slopes[thread * tiles];
    for (std::int32_t t = from; t <= to; ++t) {
      std::int64_t steps[9];
      double p[9];
      lattice.Corners(t, steps, p);
      const std::int32_t k = cell(steps[1] + steps[4] + steps[7], lattice.Height()) * side +
                             cell(steps[0] + steps[3] + steps[6], lattice.Width());
      tile_of[static_cast<std::size_t>(t - 1)] = k;
      ++count[k];
      slopes[k].Add(p);
    }
  }, step(kFiling, kListing, parts_n));
  if (stopped || !go_on(kListing)) return {};
  // Where each tile's triangles start, and where each part's of them do: the parts in
  // the TIN's order, so each tile lists its triangles in the TIN's order.
  std::vector<std::int32_t> first(tiles + 1, 0);
  std::vector<Slopes> slopes(tiles);
  for (std::size_t k = 0; k < tiles; ++k) {
    std::int32_t at = 0;
    for (std::size_t c = 0; c < parts_n; ++c) {
      const std::int32_t here = counts[c * tiles + k];
      counts[c * tiles + k] = at;
      at += here;
    }
    first[k + 1] = first[k] + at;
    for (unsigned b = 0; b < threads; ++b) {
      const Slopes& s = thread_slopes[b * tiles + k];
      slopes[k].area += s.area, slopes[k].gx += s.gx, slopes[k].gy += s.gy, slopes[k].g2 += s.g2;
    }
  }
  thread_slopes = {};
  // The TIN's triangle numbers tile by tile, in the TIN's order within each.
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  InTurn(parts_n, threads, stopped, [&](std::size_t c, unsigned) {
    const auto [from, to] = part_range(c);
    std::int32_t* at = &counts[c * tiles];
    for (std::int32_t t = from; t <= to; ++t) {
      const auto k = static_cast<std::size_t>(tile_of[static_cast<std::size_t>(t - 1)]);
      order[static_cast<std::size_t>(first[k] + at[k]++)] = t;
    }
  }, step(kListing, kTiles, parts_n));
  if (stopped) return {};
  tile_of = {};
  counts = {};
  // Each tile's share of what the tiles keep: a part by its triangles, the rest by how
  // much its slopes vary (flat or evenly sloping ground needs few triangles, benches,
  // crests and toes many); by triangles alone the tiles of a pit on a wide site or of a
  // large TIN had kept too few of its benches for the last pass to choose from.
  std::vector<double> relief(tiles);
  double all_relief = 0;
  for (std::size_t k = 0; k < tiles; ++k) all_relief += relief[k] = slopes[k].Spread();
  const auto share = [&](std::size_t k) {
    const double by_count = static_cast<double>(first[k + 1] - first[k]) / std::max<std::int32_t>(n, 1);
    return all_relief > 0 ? kByCount * by_count + (1 - kByCount) * relief[k] / all_relief : by_count;
  };
  std::vector<ThinTin> parts(tiles);
  // The calling thread asks before each tile it takes and while it thins it.
  std::atomic<std::size_t> tiles_done{0};
  const auto ask = [&](double of_tile) {
    const double done = (static_cast<double>(tiles_done) + of_tile) / static_cast<double>(tiles);
    if (!stopped && !go_on(kTiles + (kLast - kTiles) * std::min(done, 1.0))) stopped = true;
    return !stopped;
  };
  InTurn(tiles, threads, stopped, [&](std::size_t k, unsigned thread) {
    const std::int32_t from = first[k], count = first[k + 1] - from;
    if (count > 0) {
      ThinTin part = ThinTrianglesToBudget(
          count,
          [&](std::int32_t t, double* p) {
            std::int64_t steps[9];
            lattice.Corners(order[static_cast<std::size_t>(from + t - 1)], steps, p);
          },
          static_cast<std::int32_t>(kTileShare * budget * share(k)),
          static_cast<std::int32_t>(kSweptShare * kTileShare * budget * share(k)),
          thread == 0 ? std::function<bool(double)>([&](double d) { return ask(d); }) : std::function<bool(double)>());
      for (ThinTin::Triangle& tri : part.triangles) tri.source = order[static_cast<std::size_t>(from + tri.source - 1)];
      parts[k] = std::move(part);
    }
    ++tiles_done;
  }, [&](std::size_t) { return ask(0); });
  if (stopped || !go_on(kLast)) return {};
  // The tiles together, each triangle's source the TIN's.
  std::vector<const ThinTin::Triangle*> tris;
  std::vector<const ThinTin*> owner;
  for (const ThinTin& part : parts) {
    for (const ThinTin::Triangle& t : part.triangles) {
      tris.push_back(&t);
      owner.push_back(&part);
    }
  }
  ThinTin out = ThinTrianglesToBudget(
      static_cast<std::int32_t>(tris.size()),
      [&](std::int32_t t, double* p) {
        const ThinTin& part = *owner[static_cast<std::size_t>(t - 1)];
        for (const std::int32_t v : tris[static_cast<std::size_t>(t - 1)]->v) {
          const auto k = static_cast<std::size_t>(v);
          *p++ = part.x[k], *p++ = part.y[k], *p++ = part.z[k];
        }
      },
      budget, static_cast<std::int32_t>(kTileShare / 2 * budget),
      [&](double d) { return go_on(kLast + (1 - kLast) * d); });
  if (out.triangles.empty()) return {};
  for (ThinTin::Triangle& t : out.triangles) t.source = tris[static_cast<std::size_t>(t.source - 1)]->source;
  double carried = 0;
  for (const ThinTin& part : parts) carried = std::max(carried, part.error);
  out.error += carried;
  return out;
}

}  // namespace

void SetPreviewThreads(unsigned threads) { g_threads = threads; }

unsigned PreviewThreads() {
  if (const unsigned set = g_threads.load(); set > 0) return set;
  return base::ProcessCores();
}

SampledTin SampleTin(const terrain::TriangleMesh& tr, std::int32_t triangles, double cx, double cy, double cz,
                     const std::function<bool(double)>& go_on) {
  // The share of the work done before each step: the first pass over the TIN, the ring
  // of nodes beside the outline, the second pass, the grid's triangles.
  constexpr double kFirst = 0, kRing = 0.45, kSecond = 0.5, kTriangles = 0.9;
  const double per_triangle = 1.0 / std::max<std::int32_t>(tr.TriangleCount(), 1);
  const auto look = [&](double done) { return !go_on || go_on(done); };
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double w = xmax - xmin, h = ymax - ymin;
  SampledTin out;
  if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && triangles >= 2) {
    // Cells of about square shape, two triangles each.
    const double cells = triangles / 2.0;
    const auto nx = static_cast<std::int32_t>(std::clamp(std::round(std::sqrt(cells * w / h)), 1.0, cells));
    const auto ny = static_cast<std::int32_t>(std::clamp(std::round(cells / nx), 1.0, cells));
    const double x0 = xmin - cx, y0 = ymin - cy, dx = w / nx, dy = h / ny;
    std::vector<Node> nodes(static_cast<std::size_t>(nx + 1) * static_cast<std::size_t>(ny + 1));
    const auto node = [&](std::int32_t i, std::int32_t j) -> Node& {
      return nodes[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx + 1) + static_cast<std::size_t>(i)];
    };
    for (std::int32_t j = 0; j <= ny; ++j) {
      for (std::int32_t i = 0; i <= nx; ++i) {
        // From the index, never by adding a step.
        node(i, j).x = x0 + w * i / nx;
        node(i, j).y = y0 + h * j / ny;
      }
    }
    // The node range a box covers, widened by `reach`.
    const auto range = [&](const Corner (&c)[3], double reach, std::int32_t& i0, std::int32_t& i1, std::int32_t& j0,
                           std::int32_t& j1) {
      const double lx = std::min({c[0].x, c[1].x, c[2].x}) - reach, hx = std::max({c[0].x, c[1].x, c[2].x}) + reach;
      const double ly = std::min({c[0].y, c[1].y, c[2].y}) - reach, hy = std::max({c[0].y, c[1].y, c[2].y}) + reach;
      i0 = static_cast<std::int32_t>(std::max(0.0, std::ceil((lx - x0) / dx)));
      i1 = static_cast<std::int32_t>(std::min<double>(nx, std::floor((hx - x0) / dx)));
      j0 = static_cast<std::int32_t>(std::max(0.0, std::ceil((ly - y0) / dy)));
      j1 = static_cast<std::int32_t>(std::min<double>(ny, std::floor((hy - y0) / dy)));
    };
    // Nodes inside a triangle take its plane's elevation; the first triangle wins.
    const bool whole = ForEachTriangle(tr, cx, cy, cz, [&](std::int32_t t) { return look(kFirst + (kRing - kFirst) * t * per_triangle); },
                                       [&](const Corner (&c)[3], std::int32_t colour) {
      const Corner &a = c[0], &b = c[1], &e = c[2];
      const double den = (b.y - e.y) * (a.x - e.x) + (e.x - b.x) * (a.y - e.y);
      if (den == 0 || !std::isfinite(den)) return;
      std::int32_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
      range(c, 0, i0, i1, j0, j1);
      for (std::int32_t j = j0; j <= j1; ++j) {
        for (std::int32_t i = i0; i <= i1; ++i) {
          Node& p = node(i, j);
          if (p.d2 == 0) continue;
          const double l1 = ((b.y - e.y) * (p.x - e.x) + (e.x - b.x) * (p.y - e.y)) / den;
          const double l2 = ((e.y - a.y) * (p.x - e.x) + (a.x - e.x) * (p.y - e.y)) / den;
          const double l3 = 1 - l1 - l2;
          constexpr double kOnEdge = -1e-9;
          if (l1 < kOnEdge || l2 < kOnEdge || l3 < kOnEdge) continue;
          p.d2 = 0;
          p.z = l1 * a.z + l2 * b.z + l3 * e.z;
          p.colour = colour;
        }
      }
    });
    if (!whole) return {};
    // Nodes outside beside one inside move onto the TIN's nearest point within a cell.
    bool any_ring = false;
    const double per_row = 1.0 / (ny + 1.0);
    for (std::int32_t j = 0; j <= ny; ++j) {
      if (j % 64 == 0 && !look(kRing + (kSecond - kRing) * j * per_row)) return {};
      for (std::int32_t i = 0; i <= nx; ++i) {
        if (node(i, j).d2 == 0) continue;
        for (std::int32_t v = std::max(0, j - 1); v <= std::min(ny, j + 1) && !node(i, j).ring; ++v)
          for (std::int32_t u = std::max(0, i - 1); u <= std::min(nx, i + 1); ++u)
            if (node(u, v).d2 == 0) node(i, j).ring = true;
        any_ring = any_ring || node(i, j).ring;
      }
    }
    const double reach = std::hypot(dx, dy);
    if (any_ring) {
      const bool all = ForEachTriangle(tr, cx, cy, cz, [&](std::int32_t t) { return look(kSecond + (kTriangles - kSecond) * t * per_triangle); },
                                       [&](const Corner (&c)[3], std::int32_t colour) {
        std::int32_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
        range(c, reach, i0, i1, j0, j1);
        for (std::int32_t j = j0; j <= j1; ++j) {
          for (std::int32_t i = i0; i <= i1; ++i) {
            Node& p = node(i, j);
            if (!p.ring) continue;
            const double px = x0 + w * i / nx, py = y0 + h * j / ny;
            double d2 = reach * reach;
            Corner q{};
            bool near = false;
            for (int k = 0; k < 3; ++k) near = NearestOnEdge(c[k], c[(k + 1) % 3], px, py, d2, q) || near;
            if (!near || d2 >= p.d2) continue;
            p.d2 = d2;
            p.x = q.x, p.y = q.y, p.z = q.z;
            p.colour = colour;
          }
        }
      });
      if (!all) return {};
    }
    const auto number = [&](Node& p) {
      if (p.number == 0) {
        out.x.push_back(p.x), out.y.push_back(p.y), out.z.push_back(p.z);
        p.number = static_cast<std::int32_t>(out.x.size());
      }
      return p.number - 1;
    };
    const auto triangle = [&](Node& a, Node& b, Node& c, std::int32_t colour) {
      if (!std::isfinite(a.d2) || !std::isfinite(b.d2) || !std::isfinite(c.d2)) return;
      // Nodes moved onto one point or one straight side of the outline make a triangle
      // without area: its normal, rounding noise, set the frame's shade range, so the
      // same survey shaded otherwise at another origin. An area below a billionth of a
      // cell is that noise (far above the rounding of coordinates taken from the
      // centre, far below a pixel).
      if (std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) <= kNoArea * dx * dy) return;
      SampledTin::Triangle t{{number(a), number(b), number(c)}, colour};
      out.triangles.push_back(t);
    };
    // Counter-clockwise seen from above, as the TIN's own triangles.
    for (std::int32_t j = 0; j < ny; ++j) {
      if (j % 64 == 0 && !look(kTriangles + (1 - kTriangles) * j * per_row)) return {};
      for (std::int32_t i = 0; i < nx; ++i) {
        triangle(node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j).colour);
        triangle(node(i, j), node(i + 1, j + 1), node(i, j + 1), node(i + 1, j + 1).colour);
      }
    }
  }
  return out;
}

std::int32_t SendSampledTin(const terrain::TriangleMesh& tr, drawing::Daviv3I& viewer, std::int32_t triangles) {
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  // The centre the TIN's own push uses.
  const double cx = xmin + (xmax - xmin) * 0.5, cy = ymin + (ymax - ymin) * 0.5, cz = zmin + (zmax - zmin) * 0.5;
  const SampledTin grid = SampleTin(tr, triangles, cx, cy, cz);
  const std::int32_t obj = viewer.NewObject();
  for (std::size_t i = 0; i < grid.x.size(); ++i) viewer.AddVertex(obj, grid.x[i], grid.y[i], grid.z[i]);
  for (const SampledTin::Triangle& t : grid.triangles) {
    const std::int32_t poly = viewer.NewPoly(obj, t.colour);
    for (const std::int32_t v : t.v) viewer.AddPolyVert(obj, poly, v + 1);
  }
  viewer.NormalizeScene();
  viewer.AutoCenter();
  viewer.DrawScene();
  return static_cast<std::int32_t>(grid.triangles.size());
}

ThinTin ThinPreview(const terrain::TriangleMesh& tr, std::int32_t triangles, const std::function<bool(double)>& go_on) {
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double cx = xmin + (xmax - xmin) * 0.5, cy = ymin + (ymax - ymin) * 0.5, cz = zmin + (zmax - zmin) * 0.5;
  const std::function<bool(double)> ask = go_on ? go_on : [](double) { return true; };
  return tr.TriangleCount() > static_cast<std::int64_t>(kTiledPast) * triangles
             ? ThinInTiles(tr, triangles, cx, cy, cz, ask)
             : ThinTinToBudget(tr, triangles, cx, cy, cz, ask);
}

std::int32_t PutThinTin(const terrain::TriangleMesh& tr, const ThinTin& thin, drawing::Daviv3I& viewer) {
  const std::int32_t obj = viewer.NewObject();
  for (std::size_t i = 0; i < thin.x.size(); ++i) viewer.AddVertex(obj, thin.x[i], thin.y[i], thin.z[i]);
  for (const ThinTin::Triangle& t : thin.triangles) {
    const std::int32_t poly = viewer.NewPoly(obj, tr.Color(t.source));
    for (const std::int32_t v : t.v) viewer.AddPolyVert(obj, poly, v + 1);
  }
  viewer.NormalizeScene();
  viewer.AutoCenter();
  viewer.DrawScene();
  return static_cast<std::int32_t>(thin.triangles.size());
}

std::int32_t SendThinTin(const terrain::TriangleMesh& tr, drawing::Daviv3I& viewer, std::int32_t triangles) {
  return PutThinTin(tr, ThinPreview(tr, triangles), viewer);
}

}  // namespace mdv::drawing_window
