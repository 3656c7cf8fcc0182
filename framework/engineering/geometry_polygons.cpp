// Geometry: polygon area by the shoelace formula, and the per-edge step of area,
// perimeter and first moments.
#include <array>
#include <cstddef>

#include "base/error.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;

double Geometry::PoligonArea(std::span<const Coord> Vert, std::int16_t Nv) {
  if (Nv <= 0) return 0;
  const size_t n = static_cast<size_t>(Nv);
  if (Vert.size() < n) throw base::Error(base::kErrSubscript);
  // Relative to the first vertex: products of survey coordinates cancel the area of a
  // small polygon away.
  const double ox = Vert[0].x, oy = Vert[0].Y;
  double s = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    s = Fin(s + (Vert[j].Y - oy) * (Vert[i].x - ox));
    s = Fin(s - (Vert[j].x - ox) * (Vert[i].Y - oy));
  }
  return s / 2;
}

namespace {

// The reference point of each running sum, keyed by its area total's address: a sum
// starts (all four totals 0) at the first vertex of its first edge and keeps that
// point while the caller's loop runs, whatever other sums run between its edges. A
// table of the last sums used, per thread.
struct SumReference {
  const double* key;
  double x0, y0;
};
constexpr size_t kSumsKept = 256;
thread_local std::array<SumReference, kSumsKept> sums{};
thread_local size_t sums_next = 0;

SumReference& ReferenceOf(const double* key, bool starts, double x, double y) {
  for (SumReference& r : sums) {
    if (r.key != key) continue;
    if (starts) r.x0 = x, r.y0 = y;
    return r;
  }
  // A sum not seen (or long unused) starts here: from zeroed totals as it should, or
  // mid-loop, where any point serves the rest of its edges as well.
  SumReference& r = sums[sums_next];
  sums_next = (sums_next + 1) % kSumsKept;
  r = {key, x, y};
  return r;
}

}  // namespace

void Geometry::AreaEx(double x, double Y, double x1, double y1, double& Sup, double& Perim,
                      double& Se, double& Sn) {
  // Relative to the sum's reference point (x0, y0), then shifted exactly: the moment
  // about an axis is the moment about the parallel axis through the point plus the area
  // times the offset. From the axes themselves the squares of survey coordinates (1e13)
  // cancelled a centroid 0.05-0.12 m off on a polygon 0.1-0.3 m across. The running
  // sums are the closed polygon's area and moments only once the loop is closed. One
  // reference for every sum of a thread made two polygons summed edge by edge in one
  // loop share it: each started it again under the other.
  const bool starts = Sup == 0 && Perim == 0 && Se == 0 && Sn == 0;
  const SumReference& ref = ReferenceOf(&Sup, starts, x, Y);
  const double x0 = ref.x0, y0 = ref.y0;
  const double u = x - x0, w = x1 - x0, a = Y - y0, b = y1 - y0;
  const double sup = (u - w) * (b + a) / 2;
  Sup = Fin(Sup + sup);
  Se = Fin(Se + ((a * a + b * a + b * b) * (u - w) / 6 + y0 * sup));
  Sn = Fin(Sn + ((u * u + w * u + w * w) * (b - a) / 6 + x0 * sup));
  Perim = Fin(Perim + Dist(x, Y, x1, y1));
}

}  // namespace mdv::framework
