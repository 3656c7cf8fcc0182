// Geometry: midpoints, resizing a segment, raster line steps and drawing, and the
// insertion of a point into a profile ordered by x.
#include <cmath>
#include <limits>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"
#include "framework/services/base_utilities.h"
#include "platform/host.h"

namespace mdv::framework {

using arith::Fin;

// Each coordinate is the larger value less half the gap: (2, 8) and (6, 2) give 6 - 4 * 0.5 = 4
// and 8 - 6 * 0.5 = 5. A coordinate that differs while the other matches takes its own branch, and
// the shared one is copied unrounded.
Coord Geometry::MidLine(const Coord& p1, const Coord& p2) {
  Coord r;
  if (p1.x != p2.x && p1.Y != p2.Y) {
    const double mx = std::max(p1.x, p2.x), mn = std::min(p1.x, p2.x);
    const double my = std::max(p1.Y, p2.Y), ny = std::min(p1.Y, p2.Y);
    r.x = Fin(mx - (mx - mn) * 0.5);
    r.Y = Fin(my - (my - ny) * 0.5);
  } else if (p1.x != p2.x) {
    r.x = Fin(std::max(p1.x, p2.x) - std::fabs(p1.x - p2.x) * 0.5);
    r.Y = p2.Y;
  } else {
    r.x = p2.x;
    r.Y = Fin(std::max(p1.Y, p2.Y) - std::fabs(p1.Y - p2.Y) * 0.5);
  }
  return r;
}

// The divisor is the longer axis extent plus 1, so it is at least 1 even for coincident points and
// neither step reaches 1 in size. Multiplying a step by Step_ gives back the full extent, which
// RedimLine relies on.
void Geometry::Coefficente_Angolare(double x1, double y1, double x2, double y2, double& Step_x,
                                    double& Step_y, double& Step_) {
  const double dx = Fin(x2 - x1), dy = Fin(y2 - y1);
  const double steps = Fin(std::max(std::fabs(dx), std::fabs(dy)) + 1);
  Step_ = steps;
  Step_x = dx / steps;
  Step_y = dy / steps;
}

// Stretches the step count rather than the coordinates. For (0, 0)-(3, 4), L is 5, s is 5 and the
// steps are 0.6 and 0.8; mode 0 with rLen 10 makes s 10 and moves p2 to (6, 8). Mode 0 sets the
// length, 1 and 2 add rLen at p2 or p1.
void Geometry::RedimLine(Coord& p1, Coord& p2, double rLen, std::int16_t Operatore) {
  const double L = Dist(p1.x, p1.Y, p2.x, p2.Y);
  // A segment of no length has no direction to extend, so both points stay as they are.
  if (!(L > 0)) return;
  double sx = 0, sy = 0, s = 0;
  Coefficente_Angolare(p1.x, p1.Y, p2.x, p2.Y, sx, sy, s);
  switch (Operatore) {
    case 0: {
      const double d = rLen - L;
      if (d != 0) s = Fin(s * (L + d) / L);
      p2.x = Fin(sx * s + p1.x);
      p2.Y = Fin(sy * s + p1.Y);
      break;
    }
    case 1:
      if (rLen != 0) s = Fin((L + rLen) / L * s);
      p2.x = Fin(sx * s + p1.x);
      p2.Y = Fin(sy * s + p1.Y);
      break;
    case 2:
      if (rLen != 0) s = Fin((L + rLen) / L * s);
      p1.x = Fin(p2.x - sx * s);
      p1.Y = Fin(p2.Y - sy * s);
      break;
    default:
      break;
  }
}

void Geometry::Line1(base::Object& F, double x1, double y1, double x2, double y2) {
  const int dx = base::CInt(x2 - x1);
  const int dy = base::CInt(y2 - y1);
  const int n = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
  const int steps = n + 1;
  const double sx = static_cast<double>(dx) / steps, sy = static_cast<double>(dy) / steps;
  double x = x1 + 0.5, y = y1 + 0.5;
  // Looked up once: the drawing object is called once a point.
  const int pset = F.GetMemberId("PSet");
  if (pset == base::kNoMember) throw base::Error(base::kErrNoSuchMember);
  auto put = [&] {
    base::Variant args[4] = {base::Variant(int16_t{0}), base::Variant(x), base::Variant(y),
                             base::Variant(int16_t{0})};
    F.Invoke(pset, base::InvokeKind::Method, args);
  };
  // The loop ends one step past its last drawn point, so the put after it draws the far end: with
  // dx 3 the x offsets are 0, 0.75, 1.5, 2.25 and finally 3.
  for (int i = 1; i <= steps; ++i) {
    put();
    x += sx;
    y += sy;
  }
  put();
}

// Points occupy indices 1 to NP and slot 0 is not a point. On success NP grows by one and jk
// receives the new point's index.
void Geometry::InsertPt(std::int16_t& NP, std::vector<float>& x, std::vector<float>& Y, float x1,
                        float y1, std::int16_t& jk) {
  const int np = NP < 0 ? 0 : NP;
  if (x.size() <= static_cast<size_t>(np) || Y.size() <= static_cast<size_t>(np)) {
    if (np > 0) throw base::Error(base::kErrSubscript);
  }
  if (np == 32767) throw base::Error(base::kErrOverflow);
  // With no points these sentinels stand, so an ordinary x1 is below mn and becomes point 1.
  float mn = 1e30f, mx = -1e30f;
  for (int i = 1; i <= np; ++i) {
    const float xi = x[static_cast<size_t>(i)];
    if (xi < mn) mn = xi;
    if (xi > mx) mx = xi;
  }
  const size_t grown = static_cast<size_t>(np) + 2;
  if (x1 < mn) {
    std::vector<float> nx(grown, 0.0f), ny(grown, 0.0f);
    for (int i = 1; i <= np; ++i) {
      nx[static_cast<size_t>(i) + 1] = x[static_cast<size_t>(i)];
      ny[static_cast<size_t>(i) + 1] = Y[static_cast<size_t>(i)];
    }
    nx[1] = x1;
    ny[1] = y1;
    x = std::move(nx);
    Y = std::move(ny);
    NP = static_cast<std::int16_t>(np + 1);
    jk = 1;
    return;
  }
  if (x1 > mx) {
    x.resize(grown, 0.0f);
    Y.resize(grown, 0.0f);
    x[grown - 1] = x1;
    Y[grown - 1] = y1;
    NP = static_cast<std::int16_t>(np + 1);
    jk = NP;
    return;
  }
  Coord q;
  q.x = x1;
  q.Y = y1;
  int best = 0;
  double best_d = 1e30;
  for (int i = 1; i < np; ++i) {
    Coord a, b;
    a.x = x[static_cast<size_t>(i)];
    a.Y = Y[static_cast<size_t>(i)];
    b.x = x[static_cast<size_t>(i) + 1];
    b.Y = Y[static_cast<size_t>(i) + 1];
    const Coord foot = Perpend3(a, b, q);
    // Only 2, a foot between the ends or on one, qualifies; a segment of no length yields 0 and is
    // skipped.
    if (PntOnLine(a.x, a.Y, b.x, b.Y, foot.x, foot.Y) != 2) continue;
    const double d = Dist(q.x, q.Y, foot.x, foot.Y);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  // Reached also when a single point has the same x as x1, since there is no segment to search.
  // The arrays, NP and jk are unchanged.
  if (best == 0) {
    constexpr int kOkOnly = 0;
    platform::Host().MessageBox("Error in InsertPt", kOkOnly, kFrameworkTitle);
    return;
  }
  x.resize(grown, 0.0f);
  Y.resize(grown, 0.0f);
  // Runs from the back so that each value is moved before its slot is overwritten.
  for (int i = np; i > best; --i) {
    x[static_cast<size_t>(i) + 1] = x[static_cast<size_t>(i)];
    Y[static_cast<size_t>(i) + 1] = Y[static_cast<size_t>(i)];
  }
  x[static_cast<size_t>(best) + 1] = x1;
  Y[static_cast<size_t>(best) + 1] = y1;
  NP = static_cast<std::int16_t>(np + 1);
  jk = static_cast<std::int16_t>(best + 1);
}

}  // namespace mdv::framework
