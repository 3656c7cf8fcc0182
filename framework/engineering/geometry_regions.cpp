// Geometry: a point against a polygon by its subtended angles, a circle against a box,
// and fixed decimal text.
#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

std::int16_t Geometry::INSIDEP(std::span<Coord> apex, std::int16_t napex, double xpt, double ypt) {
  if (napex < 2) return 0;
  const size_t n = static_cast<size_t>(napex);
  if (apex.size() <= n) throw base::Error(base::kErrSubscript);
  for (size_t i = 0; i <= n; ++i) {
    if (apex[i].x == xpt && apex[i].Y == ypt) return 2;
  }
  apex[n] = apex[0];
  const float pi = static_cast<float>(4 * std::atan(1.0));
  angle_sum_ = 0;
  for (size_t i = 0; i < n; ++i) {
    const double dx0 = apex[i].x - xpt, dy0 = apex[i].Y - ypt;
    const double dx1 = apex[i + 1].x - xpt, dy1 = apex[i + 1].Y - ypt;
    const double a0 = Atan2(dy0, dx0);
    const double u = dy1 * std::sin(a0) + dx1 * std::cos(a0);
    const double v = dy1 * std::cos(a0) - dx1 * std::sin(a0);
    const float ang = Atan2(v, u);
    // An edge through the point subtends pi. The vertex direction a0 is a single, so
    // the angle comes out up to about 2e-7 short: within 1e-6 counts as on the edge.
    if (std::fabs(ang) >= pi - 1e-6f) return 3;
    angle_sum_ += ang;
  }
  if (std::fabs(angle_sum_) < 0.0001) return 1;
  if (std::fabs(angle_sum_) > pi) return 4;
  return 0;
}

bool Geometry::CircleIntersectRect(const Box& Rx, const Coord& c, double Rag, std::int16_t& Ret) {
  const double r2 = Rag * Rag;
  const double xmin = Rx.Min.x - c.x, ymin = Rx.Min.Y - c.Y;
  const double xmax = Rx.max.x - c.x, ymax = Rx.max.Y - c.Y;
  if (xmax < 0) {
    if (ymax < 0) {
      Ret = 1;
      return xmax * xmax + ymax * ymax < r2;
    }
    if (ymin > 0) {
      Ret = 2;
      return xmax * xmax + ymin * ymin < r2;
    }
    Ret = 3;
    return std::fabs(xmax) < Rag;
  }
  if (xmin > 0) {
    if (ymax < 0) {
      Ret = 4;
      return xmin * xmin + ymax * ymax < r2;
    }
    if (ymin > 0) {
      Ret = 5;
      return xmin * xmin + ymin * ymin < r2;
    }
    Ret = 6;
    return xmin < Rag;
  }
  if (ymax < 0) {
    Ret = 7;
    return std::fabs(ymax) < Rag;
  }
  if (ymin > 0) {
    Ret = 8;
    return ymin < Rag;
  }
  Ret = 9;
  return true;
}

std::string Geometry::ConvStr(const base::Variant& D1, const base::Variant& nl) {
  if (D1.IsNull()) throw base::Error(94, "Invalid use of Null");
  std::string s = D1.kind() == base::VarKind::String ? D1.StringValue() : D1.ToString();
  const bool has_nl = !nl.IsMissing() && !nl.IsEmpty();
  const int n = has_nl ? nl.ToInteger() : static_cast<int>(s.size());
  if (n < 0) throw base::Error(base::kErrInvalidCall);
  static const std::string kZeros(14, '0');
  // The number text may carry either separator: looking for "," alone
  // would write "1.5.00" wherever the separator was ".".
  const size_t p = s.find_first_of(",.");
  if (p == std::string::npos) {
    if (s.empty()) s = "0";
    if (!has_nl) return s;
    return s + "." + kZeros.substr(0, static_cast<size_t>(std::min(n, 14)));
  }
  std::string dec = s.substr(p + 1, static_cast<size_t>(n));
  if (has_nl) {
    const int k = n - static_cast<int>(dec.size());
    if (k > 0) dec += kZeros.substr(0, static_cast<size_t>(std::min(k, 14)));
  }
  return s.substr(0, p) + "." + dec;
}

}  // namespace mdv::framework
