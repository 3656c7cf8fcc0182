// Geometry: Bezier samples and the lines of dimension figures, as point lists for a
// caller to draw.
#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"
#include "framework/engineering/geometry_p.h"

namespace mdv::framework {

using arith::Fin;

namespace {

// Lists built here are 1-based: slot 0 is only a placeholder and count is the index of the last
// point, so the vector holds count + 1 entries. Resizing to that length also drops leftover
// entries beyond count. A full list throws before anything changes.
void AppendPoint(std::vector<Coord>& list, std::int16_t& count, const Coord& c) {
  if (count >= 32767) throw base::Error(base::kErrOverflow);
  ++count;
  list.resize(static_cast<size_t>(count) + 1);
  list[static_cast<size_t>(count)] = c;
}

}  // namespace

void Geometry::BezierG(double x1, double y1, double x2, double y2, double c1x, double c1y,
                       double c2x, double c2y, std::vector<Coord>& Ret, std::int16_t& Nr) {
  // Turns the control points into polynomial coefficients, so a sample is ((a*t + b)*t + c)*t +
  // start. With x values 0, 1, 2, 3 this gives cx = 3, bx = 0, ax = 0, hence x = 3t.
  const double cx = 3 * (c1x - x1), bx = 3 * (c2x - c1x) - cx, ax = x2 - x1 - cx - bx;
  const double cy = 3 * (c1y - y1), by = 3 * (c2y - c1y) - cy, ay = y2 - y1 - cy - by;
  if (Ret.size() < static_cast<size_t>(Nr < 0 ? 0 : Nr) + 1) Ret.resize(static_cast<size_t>(Nr < 0 ? 0 : Nr) + 1);
  // The loop's first sample, t = 0, yields the start point again, so a call appends 22 points and
  // the curve begins with a zero-length step.
  AppendPoint(Ret, Nr, CoordAt(x1, y1));
  // A running double sum: it passes 1.05 after 21 samples, the last at t = 1 + 2e-16.
  for (double t = 0; t <= 1.05; t += 0.05) {
    AppendPoint(Ret, Nr, CoordAt(Fin(((ax * t + bx) * t + cx) * t + x1), Fin(((ay * t + by) * t + cy) * t + y1)));
  }
}

void Geometry::Quota2Linee(std::int16_t tipo, std::span<const Coord> Vert, std::int16_t /*Nv*/,
                           float Ds, std::vector<Coord>& v, std::int16_t& n) {
  // Earlier contents are discarded even if the check below throws. A tipo other than 1, 2 or 3
  // leaves the list empty.
  v.assign(1, Coord{});
  n = 0;
  if (Vert.size() < 3 || (tipo == 3 && Vert.size() < 4)) throw base::Error(base::kErrSubscript);
  Coord P0 = Vert[0], P1 = Vert[1], P2 = Vert[2];
  const double ds = Ds;
  auto pair = [&](const Coord& a, const Coord& b) {
    AppendPoint(v, n, a);
    AppendPoint(v, n, b);
  };
  if (tipo == 1) {
    // P2 places the dimension line: horizontal at P2.Y when P2.x lies between the measured points,
    // bounds included, otherwise vertical at P2.x.
    if ((P0.x <= P2.x && P2.x <= P1.x) || (P1.x <= P2.x && P2.x <= P0.x)) {
      // The sign carries the extension line past the dimension line by ds: from P0.Y = 0 with P2.Y
      // = 10 and ds = 2 it ends at 12.
      const double s0 = P0.Y < P2.Y ? ds : -ds;
      pair(P0, CoordAt(P0.x, P2.Y + s0));
      const double s1 = P1.Y < P2.Y ? ds : -ds;
      pair(P1, CoordAt(P1.x, P2.Y + s1));
      pair(CoordAt(P0.x, P2.Y), CoordAt(P1.x, P2.Y));
    } else {
      // The sign is opposite to the branch above because s0 is subtracted; the overshoot still
      // points away from P0.
      const double s0 = P0.x <= P2.x ? -ds : ds;
      pair(P0, CoordAt(P2.x - s0, P0.Y));
      const double s1 = P1.x <= P2.x ? -ds : ds;
      pair(P1, CoordAt(P2.x - s1, P1.Y));
      pair(CoordAt(P2.x, P0.Y), CoordAt(P2.x, P1.Y));
    }
  } else if (tipo == 2) {
    // Shifting both measured points by P1 - P2 gives a parallel line through P2.
    const Coord d = cSub(P1, P2);
    const Coord l0 = cSub(P0, d), l1 = cSub(P1, d);
    const Coord f0 = CalcPerpend(l0.x, l0.Y, l1.x, l1.Y, P0.x, P0.Y);
    const Coord f1 = CalcPerpend(l0.x, l0.Y, l1.x, l1.Y, P1.x, P1.Y);
    pair(P0, f0);
    pair(P1, f1);
    pair(f0, f1);
  } else if (tipo == 3) {
    const Coord P3 = Vert[3];
    CAngolo(P0, P1, P2);
    float radius = 0, angle = 0, ang_s = 0, ang_e = 0;
    CalcolaArco2P(P0, P2, P1, radius, angle, ang_s, ang_e);
    // Replaces the radius computed from the arc's points, so P3 alone decides how far from P0 the
    // arc is drawn.
    radius = base::CSng(Dist(P0.x, P0.Y, P3.x, P3.Y));
    // Mirroring the angles reverses their order, which is why ang_e is passed first below: 30 to
    // 60 becomes 330 to 300.
    ang_s = base::CSng(360.0 - ang_s);
    ang_e = base::CSng(360.0 - ang_e);
    float aspect = 1;
    Circle2Line(P0.x, P0.Y, radius, ang_e, ang_s, aspect, v, n);
    if (n < 1) return;
    // Copies, not references, because appending can reallocate v.
    const Coord c0 = v[1], c1 = v[static_cast<size_t>(n)];
    pair(P1, c0);
    pair(P2, c1);
  }
}

}  // namespace mdv::framework
