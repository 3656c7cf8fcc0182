// Geometry: perpendicular offsets, parallel polylines and the rotation of point sets.
#include <cmath>

#include "base/error.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"
#include "framework/engineering/geometry_p.h"

namespace mdv::framework {

using arith::Fin;

namespace {

// The crossing of the lines of segments a and b, or `fallback` when they are parallel.
Coord Crossing(const Coord& a1, const Coord& a2, const Coord& b1, const Coord& b2,
               const Coord& fallback) {
  double xi = 0, yi = 0;
  if (Geometry::LINE_INTERSECTION(a1.x, a1.Y, a2.x, a2.Y, b1.x, b1.Y, b2.x, b2.Y, xi, yi)) {
    return CoordAt(fallback.x, fallback.Y);
  }
  return CoordAt(xi, yi);
}

void NeedIndex(size_t size, int index) {
  if (index < 0 || static_cast<size_t>(index) >= size) throw base::Error(base::kErrSubscript);
}

}  // namespace

Coord Geometry::Perpend2(const Coord& p1, const Coord& p2, const Coord& P3, double Dis) {
  if (p1.x == p2.x) return CoordAt(Fin(P3.x + Dis), P3.Y);
  if (p1.Y == p2.Y) return CoordAt(P3.x, Fin(P3.Y + Dis));
  // Turned about the lower-left corner of the two points so that the line runs along
  // +x: the offset is then a step in -Y, to the right of p1->p2.
  const Coord m = CoordAt(p1.x < p2.x ? p1.x : p2.x, p1.Y < p2.Y ? p1.Y : p2.Y);
  const Coord a = cSub(p1, m);
  const Coord b = cSub(p2, m);
  const float theta = CalcolaAngolo(a, b, CoordAt(b.x, a.Y));
  Coord q = Ruota(cSub(P3, m), -theta);
  q.Y = Fin(q.Y - Dis);
  q = Ruota(q, theta);
  return CoordAt(Fin(q.x + m.x), Fin(q.Y + m.Y));
}

Coord Geometry::Perpend3(const Coord& p1, const Coord& p2, const Coord& P3) {
  if (p1.x == p2.x) return CoordAt(p1.x, P3.Y);
  if (p1.Y == p2.Y) return CoordAt(P3.x, p1.Y);
  const Coord d = cSub(p2, p1);
  const float theta = CalcolaAngolo(Coord{}, d, CoordAt(d.x, 0));
  const Coord c = Ruota(cSub(P3, p1), -theta);
  const Coord r = Ruota(CoordAt(c.x, 0), theta);
  return CoordAt(Fin(r.x + p1.x), Fin(r.Y + p1.Y));
}

std::int16_t Geometry::PointSide(const Coord& v1, const Coord& v2, const Coord& p1) {
  const Coord a = Perpend2(v1, v2, v1, 1);
  const Coord b = Perpend2(v1, v2, v1, -1);
  return Dist(p1.x, p1.Y, a.x, a.Y) <= Dist(p1.x, p1.Y, b.x, b.Y) ? 1 : -1;
}

bool Geometry::OffsetLine(std::span<const Coord> Vert, std::int16_t Nv, std::vector<Coord>& v2,
                          double& OffDim, std::int16_t OffDir) {
  if (Nv < 2) return false;
  OffDim = Fin(OffDir * OffDim);
  const int n = Nv;
  v2.assign(static_cast<size_t>(n) + 1, Coord{});
  NeedIndex(Vert.size(), n);
  auto V = [&](int i) -> const Coord& { return Vert[static_cast<size_t>(i)]; };
  // Offset segment i runs from start[i] to end[i].
  std::vector<Coord> start(static_cast<size_t>(n)), end(static_cast<size_t>(n));
  for (int i = 1; i < n; ++i) {
    start[static_cast<size_t>(i)] = Perpend2(V(i), V(i + 1), V(i), OffDim);
    end[static_cast<size_t>(i)] = Perpend2(V(i), V(i + 1), V(i + 1), OffDim);
  }
  auto S = [&](int i) -> const Coord& { return start[static_cast<size_t>(i)]; };
  auto E = [&](int i) -> const Coord& { return end[static_cast<size_t>(i)]; };
  if (n == 2) {
    v2[1] = S(1);
    v2[2] = E(1);
    return true;
  }
  for (int k = 2; k < n; ++k) v2[static_cast<size_t>(k)] = Crossing(S(k - 1), E(k - 1), S(k), E(k), S(k));
  if (V(1).x == V(n).x && V(1).Y == V(n).Y) {
    const Coord corner = Crossing(S(1), E(1), S(n - 1), E(n - 1), S(1));
    v2[1] = corner;
    v2[static_cast<size_t>(n)] = corner;
  } else {
    v2[1] = S(1);
    v2[static_cast<size_t>(n)] = E(n - 1);
  }
  return true;
}

void Geometry::RetriveMline(std::span<const Coord> Vert, std::int16_t Nv, double Dm,
                            std::span<Coord> v1) {
  if (Nv < 2) throw base::Error(base::kErrInvalidCall, "RetriveMline needs two vertices");
  const int n = Nv;
  NeedIndex(Vert.size(), n);
  auto V = [&](int i) -> const Coord& { return Vert[static_cast<size_t>(i)]; };
  auto Out = [&](int i) -> Coord& {
    NeedIndex(v1.size(), i);
    return v1[static_cast<size_t>(i)];
  };
  if (n == 2) {
    // The single offset segment. Walking the triple (1, 2, 2) would end on the
    // offset of a point against itself, which is not on this line.
    Out(1) = Perpend2(V(1), V(2), V(1), Dm);
    Out(2) = Perpend2(V(1), V(2), V(2), Dm);
    return;
  }
  for (int a = 1; a + 2 <= n; ++a) {
    const int b = a + 1, c = a + 2;
    const Coord A1 = Perpend2(V(a), V(b), V(a), Dm);
    const Coord A2 = Perpend2(V(a), V(b), V(b), Dm);
    const Coord B1 = Perpend2(V(b), V(c), V(b), Dm);
    const Coord B2 = Perpend2(V(b), V(c), V(c), Dm);
    if (a == 1) Out(1) = A1;
    Out(b) = Crossing(A1, A2, B1, B2, B1);
    if (c == n) Out(c) = B2;
  }
}

void Geometry::RuotaSup(std::span<Coord> pt, std::int16_t v, std::int16_t a) {
  NeedIndex(pt.size(), v);
  const Coord c = pt[static_cast<size_t>(v)];
  for (size_t i = 1; i < pt.size(); ++i) {
    const Coord r = Ruota(CoordAt(Fin(pt[i].x - c.x), Fin(pt[i].Y - c.Y)), a);
    pt[i].x = Fin(r.x + c.x);
    pt[i].Y = Fin(r.Y + c.Y);
  }
}

}  // namespace mdv::framework
