// Whether two TINs share ground in plan (footprints.h).

#include "terrain/analysis/footprints.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "terrain/analysis/box_pairs_p.h"
#include "terrain/analysis/on_threads_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr double kSliver = 0.001;
// Triangles a round of a scan reads, on the threads, between two looks at Esc.
constexpr std::int32_t kRound = 1 << 20;

// Every side of p, read inwards, leaves some corner of q more than a sliver inside.
bool Reaches(const PlanTriangle& p, const PlanTriangle& q) {
  const double turn = (p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - (p.y[1] - p.y[0]) * (p.x[2] - p.x[0]);
  if (turn == 0) return false;
  const double sense = turn > 0 ? 1 : -1;
  for (int i = 0; i < 3; ++i) {
    const int j = i == 2 ? 0 : i + 1;
    double inside = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
      inside = std::max(inside, sense * SignedLineDistance(q.x[k], q.y[k], p.x[i], p.y[i], p.x[j], p.y[j]));
    }
    if (!(inside > kSliver)) return false;
  }
  return true;
}

// The triangles of one mesh that reach into a window of the common box, about the box's
// corner, read in rounds on the threads; each round's finds follow the last in triangle
// order whatever the threads.
class WindowScan {
 public:
  WindowScan(double x0, double y0, const PlanBox& window) : x0_(x0), y0_(y0), w_(window) {}

  // Triangle i of m about the corner, when it is finite and reaches into the window.
  bool Over(const TriangleMesh& m, std::int32_t i, PlanTriangle& t) const {
    double z1 = 0, z2 = 0, z3 = 0;
    m.GetTriangle(i, t.x[0], t.y[0], z1, t.x[1], t.y[1], z2, t.x[2], t.y[2], z3);
    for (int k = 0; k < 3; ++k) t.x[k] -= x0_, t.y[k] -= y0_;
    const PlanBox box = t.Box();
    return box.Finite() && !(box.xmax <= w_.xmin || box.xmin >= w_.xmax || box.ymax <= w_.ymin || box.ymin >= w_.ymax);
  }

  // Triangles [from, to] of m that reach in, appended to `out` in order.
  void Round(const TriangleMesh& m, std::int32_t from, std::int32_t to, std::vector<PlanTriangle>& out) const {
    const unsigned threads = TriangulationThreads();
    const std::int32_t n = to - from + 1;
    const std::int32_t chunks = ChunksFor(n, threads);
    std::vector<std::vector<PlanTriangle>> found(static_cast<std::size_t>(chunks));
    RunChunks(chunks, threads, [&](std::int32_t c) {
      const auto [lo, hi] = ChunkRange(n, chunks, c);
      std::vector<PlanTriangle>& mine = found[static_cast<std::size_t>(c)];
      PlanTriangle t;
      for (std::int32_t i = lo; i <= hi; ++i) {
        if (Over(m, from + i - 1, t)) mine.push_back(t);
      }
    });
    for (const std::vector<PlanTriangle>& f : found) out.insert(out.end(), f.begin(), f.end());
  }

 private:
  double x0_, y0_;
  PlanBox w_;
};

std::int32_t Rounds(const TriangleMesh& m) { return (m.TriangleCount() + kRound - 1) / kRound; }

}  // namespace

// Two triangles share no ground when a side of one has the whole other beyond it, or
// within 1 mm of its line. Only triangles over the common box take part, the second
// mesh's filed by the cells they reach, so each triangle of the first meets its
// neighbours alone; the first pair that shares ground ends the search. Coordinates are
// taken relative to the box's corner: survey sites lie at national-grid coordinates.
//
// Two surveys of one place share ground almost anywhere in the common box, and filing
// all of the second's triangles took as much memory as the surveys' overlay and most of
// the time: the search looks first in a window at the box's middle holding a few hundred
// of them, then in windows 64 times larger, the last the whole box. A pair found in a
// window is a pair of the whole box, and the whole box is searched before the answer is
// no, so the answer is the one search of the box would give.
namespace {

std::optional<bool> Overlap(const TriangleMesh& a, const TriangleMesh& b, const CheckSpan* span) {
  double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, z = 0;
  a.GetExtents(ax0, ay0, z, ax1, ay1, z);
  b.GetExtents(bx0, by0, z, bx1, by1, z);
  const double x0 = std::max(ax0, bx0), y0 = std::max(ay0, by0);
  const double w = std::min(ax1, bx1) - x0, h = std::min(ay1, by1) - y0;
  if (!(w > kSliver && h > kSliver)) return false;

  // The share of the box the first window takes on each axis: a few hundred of the
  // second mesh's triangles, were they spread evenly over its box.
  const double b_area = (bx1 - bx0) * (by1 - by0);
  const double in_box = static_cast<double>(b.TriangleCount()) * std::min(1.0, w * h / b_area);
  std::vector<double> shares;
  for (double f = std::sqrt(256 / std::max(in_box, 1.0)); f < 1; f *= 8) shares.push_back(f);
  shares.push_back(1);

  const std::int64_t total = static_cast<std::int64_t>(shares.size()) * (Rounds(a) + Rounds(b));
  std::optional<PercentSpan> progress;
  if (span != nullptr) progress.emplace(span->from, span->to, total);
  std::int64_t done = 0;
  const auto step = [&] { return !progress || progress->Report(++done); };
  for (const double f : shares) {
    const PlanBox window = f >= 1 ? PlanBox{0, 0, w, h}
                                  : PlanBox{0.5 * w * (1 - f), 0.5 * h * (1 - f), 0.5 * w * (1 + f), 0.5 * h * (1 + f)};
    const WindowScan scan(x0, y0, window);
    std::vector<PlanTriangle> tb(1);
    for (std::int32_t from = 1; from <= b.TriangleCount(); from += kRound) {
      scan.Round(b, from, std::min(b.TriangleCount(), from + kRound - 1), tb);
      if (!step()) return std::nullopt;
    }
    if (tb.size() == 1) {
      // Nothing of the second over the window: the first need not be read.
      done += Rounds(a);
      continue;
    }
    const BoxPairs cells(tb);
    std::vector<std::int32_t> near;
    std::vector<PlanTriangle> ta;
    bool shared = false;
    for (std::int32_t from = 1; from <= a.TriangleCount() && !shared; from += kRound) {
      ta.clear();
      scan.Round(a, from, std::min(a.TriangleCount(), from + kRound - 1), ta);
      for (const PlanTriangle& p : ta) {
        cells.Candidates(p, near);
        for (const std::int32_t n : near) {
          const PlanTriangle& q = tb[static_cast<std::size_t>(n)];
          if (Reaches(p, q) && Reaches(q, p)) {
            shared = true;
            break;
          }
        }
        if (shared) break;
      }
      if (!step()) return std::nullopt;
    }
    if (shared) return true;
  }
  return false;
}

}  // namespace

bool FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b) { return *Overlap(a, b, nullptr); }

std::optional<bool> FootprintsOverlap(const TriangleMesh& a, const TriangleMesh& b, const CheckSpan& span) {
  if (!PercentSpan(span.from, span.to, 1).Report(0)) return std::nullopt;
  return Overlap(a, b, &span);
}

}  // namespace mdv::terrain
