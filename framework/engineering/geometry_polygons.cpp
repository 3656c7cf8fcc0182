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

void Geometry::AreaEx(double x, double Y, double x1, double y1, double& Sup, double& Perim,
                      double& Se, double& Sn) {
  Sup = Fin(Sup + (x - x1) * (y1 + Y) / 2);
  Se = Fin(Se + (Y * Y + y1 * Y + y1 * y1) * (x - x1) / 6);
  Sn = Fin(Sn + (x * x + x1 * x + x1 * x1) * (y1 - Y) / 6);
  Perim = Fin(Perim + Dist(x, Y, x1, y1));
}

}  // namespace mdv::framework
