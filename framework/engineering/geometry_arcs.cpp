// Geometry: arcs through points and about a centre, arc measures, arc polylines and
// circular segments.
#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"
#include "framework/engineering/geometry_p.h"

namespace mdv::framework {

using arith::Fin;

namespace {

// Runs one step of a member whose steps are trapped: a failing step is skipped.
template <class F>
void Trapped(F&& step) {
  // Only base::Error is swallowed; other exceptions pass through. Outputs of a skipped step keep
  // the value they had before it.
  try {
    step();
  } catch (const base::Error&) {
  }
}

}  // namespace

// The angles at p1 and P3 are right angles, so K to p2 is a diameter: half of it is the radius and
// its midpoint the centre. For (-1, 0), (0, 1), (1, 0), K is (0, -1), the radius 1 and the centre
// (0, 0).
void Geometry::CalcolaArco3P(const Coord& p1, const Coord& p2, const Coord& P3, Coord& Pa,
                             float& Raggio, float& AngS, float& AngE) {
  Coord A, B;
  Trapped([&] { A = Perpend2(p1, p2, p1, 100); });
  Trapped([&] { B = Perpend2(p2, P3, P3, 100); });
  // K, the point of the circle opposite p2, is where the perpendiculars to the two
  // chords at p1 and P3 cross.
  bool parallel = true;
  // The flag starts as true, so a crossing that throws ends the method just as parallel lines do,
  // with the radius and angles unchanged.
  Trapped([&] { parallel = LINE_INTERSECTION(p1.x, p1.Y, A.x, A.Y, P3.x, P3.Y, B.x, B.Y, Pa.x, Pa.Y); });
  if (parallel) return;
  // Pa carries K out of the intersection and is then overwritten with the centre, so K needs its
  // own copy.
  const Coord K = CoordAt(Pa.x, Pa.Y);
  Trapped([&] { Raggio = base::CSng(Dist(K.x, K.Y, p2.x, p2.Y) * 0.5); });
  Trapped([&] { Pa = MidLine(K, p2); });
  Trapped([&] { AngS = CalcolaAngolo(Pa, p1, CoordAt(p1.x, Pa.Y)); });
  Trapped([&] { AngE = CalcolaAngolo(Pa, P3, CoordAt(P3.x, Pa.Y)); });
  Trapped([&] {
    const Coord chord = cSub(P3, p1);
    const float theta = CalcolaAngolo(Coord{}, chord, CoordAt(chord.x, 0));
    const Coord q = Ruota(cSub(p2, p1), -theta);
    // With the chord p1 to P3 turned onto the x axis, a p2 above it means the arc runs clockwise.
    // Swapping makes AngS to AngE run counterclockwise: in the example above 180 and 0 become 0
    // and 180, which passes p2 at 90.
    if (q.Y > 0) std::swap(AngS, AngE);
  });
}

void Geometry::CalcolaArco2P(const Coord& p1, Coord& p2, const Coord& P3, float& Raggio,
                             float& Angolo, float& AngS, float& AngE) {
  Trapped([&] { Raggio = base::CSng(Dist(p1.x, p1.Y, P3.x, P3.Y)); });
  Trapped([&] { Angolo = CAngolo(p1, p2, P3); });
  // Here p1 is the centre. Angles are measured the other way round, so a direction of 90 becomes
  // 270 and a direction of 0 becomes 360, not 0.
  Trapped([&] { AngS = base::CSng(360.0 - CalcolaAngolo(p1, p2, CoordAt(p2.x, p1.Y))); });
  Trapped([&] { AngE = base::CSng(360.0 - CalcolaAngolo(p1, P3, CoordAt(P3.x, p1.Y))); });
}

void Geometry::GetMisureArco3P(double xc, double yc, float Radius, float Sdeg, float Edeg,
                               Coord& v1, Coord& v2, Coord& CA, Coord& Cb, double& h,
                               double& L) {
  const double a1 = Rad(std::fabs(static_cast<double>(Sdeg)));
  const double a2 = Rad(std::fabs(static_cast<double>(Edeg)));
  v1.x = Fin(xc + Radius * std::cos(a1));
  v1.Y = Fin(yc + Radius * std::sin(a1));
  v2.x = Fin(xc + Radius * std::cos(a2));
  v2.Y = Fin(yc + Radius * std::sin(a2));
  L = Dist(v1.x, v1.Y, v2.x, v2.Y);
  Cb = MidLine(v1, v2);
  // Rise of the shorter arc over its chord: radius 10 from 0 to 90 degrees has its chord midpoint
  // at (5, 5), 7.07 from the centre, so h is 2.93. Cb must be set first, and h before CA.
  h = std::fabs(Radius - Dist(Cb.x, Cb.Y, xc, yc));
  CA = Perpend2(v1, v2, Cb, h);
}

void Geometry::DrawArco3P(base::Object*, const Coord&, const Coord&, const Coord&) {}

void Geometry::Circle2Line(double xc, double yc, float Radius, float Sdeg, float Edeg,
                           float& Aspect, std::vector<Coord>& ArRet, std::int16_t& nAr) {
  // Element 0 is a filler; the points occupy 1 to nAr.
  ArRet.assign(1, Coord{});
  nAr = 0;
  if (Aspect == 0) Aspect = 1;
  // Doubles throughout: at map coordinates single precision moved the points by
  // 0.03 to 0.5 units.
  const double rx = Aspect < 0 ? std::fabs(static_cast<double>(Aspect)) * Radius : Radius;
  const double ry = Aspect < 0 ? static_cast<double>(Radius) : static_cast<double>(Aspect) * Radius;
  double a1 = Rad(std::fabs(360.0 - Sdeg));
  const double a2 = Rad(std::fabs(360.0 - Edeg));
  if (std::isnan(a1) || std::isnan(a2) || std::isnan(rx) || std::isnan(ry)) {
    throw base::Error(base::kErrInvalidCall);
  }
  // The walk goes downwards from a1 to a2, so a1 must be the larger. Equal angles gain a whole
  // turn and give a full circle.
  if (a2 >= a1) a1 += 2 * kGeometryPi;
  // Huge angles would step for ever (or past the point where 0.1 no longer counts).
  if ((a1 - a2) / 0.1 > 1e6) throw base::Error(base::kErrOverflow);
  Coord a_point, b_point;
  int taken = 0;
  auto take = [&](double px, double py) {
    const Coord p = CoordAt(Fin(xc + px), Fin(yc - py));
    ++taken;
    // Points are emitted as segment pairs, with odd ones in b_point and even ones in a_point. Four
    // points give 2,1 then 2,3 then 4,3, so neighbouring segments share an end but alternate in
    // direction.
    if (taken % 2 == 1) b_point = p; else a_point = p;
    if (taken < 2) return;
    // Keeps the count within 16 bits after adding 2.
    if (nAr > 32765) throw base::Error(base::kErrOverflow);
    nAr = static_cast<std::int16_t>(nAr + 2);
    ArRet.push_back(CoordAt(a_point.x, a_point.Y));
    ArRet.push_back(CoordAt(b_point.x, b_point.Y));
  };
  double last_x = -1, last_y = -1;
  for (double t = a1; t >= a2; t -= 0.1) {
    const double px = rx * std::cos(t), py = ry * std::sin(t);
    if (px == last_x && py == last_y) continue;
    last_x = px;
    last_y = py;
    take(px, py);
  }
  // The 0.1 steps rarely land on a2, so the exact end is added separately.
  take(rx * std::cos(a2), ry * std::sin(a2));
}

// Sector minus triangle, for a segment of height h: R = 2, h = 2 gives 4 * 1.5708 - 0 = 6.283,
// half the circle.
double Geometry::AreaArco(float R, float h) {
  if (R == 0 || h == 0) return 0;
  const double r = R, hh = h;
  const float t = base::CSng(arith::Quot(r - hh, r));
  const double alpha = ArcCos(t);
  return Fin(r * r * alpha - (r - hh) * arith::Root(2 * r * hh - hh * hh));
}

double Geometry::ArcCos(double x) {
  const double radicand = 1 - x * x;
  if (radicand < 0 || std::isnan(radicand)) throw base::Error(base::kErrInvalidCall);
  // The arc cosine through atan: x = 0.5 gives -0.5236 + 1.5708 = 1.0472.
  return std::atan(arith::Quot(-x, std::sqrt(radicand))) + 2 * std::atan(1.0);
}

}  // namespace mdv::framework
