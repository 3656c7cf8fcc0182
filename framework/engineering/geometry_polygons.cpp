// Geometry: polygon area by the shoelace formula, and the per-edge step of area,
// perimeter and first moments.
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

// The first vertex of the polygon being summed: the edge a caller starts with from
// zeroed accumulators.
thread_local double area_ex_x0 = 0, area_ex_y0 = 0;

}  // namespace

void Geometry::AreaEx(double x, double Y, double x1, double y1, double& Sup, double& Perim,
                      double& Se, double& Sn) {
  // Relative to the first vertex (x0, y0), then shifted exactly: the moment about an
  // axis is the moment about the parallel axis through the vertex plus the area times
  // the offset. From the axes themselves the squares of survey coordinates (1e13)
  // cancelled a centroid 0.05-0.12 m off on a polygon 0.1-0.3 m across. The running
  // sums are the closed polygon's area and moments only once the loop is closed.
  if (Sup == 0 && Perim == 0 && Se == 0 && Sn == 0) area_ex_x0 = x, area_ex_y0 = Y;
  const double x0 = area_ex_x0, y0 = area_ex_y0;
  const double u = x - x0, w = x1 - x0, a = Y - y0, b = y1 - y0;
  const double sup = (u - w) * (b + a) / 2;
  Sup = Fin(Sup + sup);
  Se = Fin(Se + ((a * a + b * a + b * b) * (u - w) / 6 + y0 * sup));
  Sn = Fin(Sn + ((u * u + w * u + w * w) * (b - a) / 6 + x0 * sup));
  Perim = Fin(Perim + Dist(x, Y, x1, y1));
}

}  // namespace mdv::framework
