// Geometry in space: cross products, norms, triangle areas, polygon centroids, points
// against segments, and planes in explicit and implicit form.
#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "framework/engineering/arithmetic_p.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

using arith::Fin;
using arith::Quot;

// The inputs are copies, so a caller may pass one of its input variables as an output too.
void Geometry::cross_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                        double& X3, double& Y3, double& Z3) {
  X3 = Fin(y1 * Z2 - Z1 * y2);
  Y3 = Fin(Z1 * x2 - x1 * Z2);
  Z3 = Fin(x1 * y2 - y1 * x2);
}

// Crosses the edge from point 0 to point 1 with the edge from point 0 to point 2, in that order.
// Points (0,0,0), (1,0,0) and (0,1,0) give (0,0,1); swapping the last two points flips the sign.
void Geometry::cross0_3d(double X0, double y0, double Z0, double x1, double y1, double Z1,
                         double x2, double y2, double Z2, double& X3, double& Y3, double& Z3) {
  X3 = Fin((y1 - y0) * (Z2 - Z0) - (Z1 - Z0) * (y2 - y0));
  Y3 = Fin((x2 - X0) * (Z1 - Z0) - (x1 - X0) * (Z2 - Z0));
  Z3 = Fin((x1 - X0) * (y2 - y0) - (y1 - y0) * (x2 - X0));
}

double Geometry::enorm_3d(double x1, double y1, double Z1) {
  return arith::Root(Fin(x1 * x1 + y1 * y1 + Z1 * Z1));
}

double Geometry::enorm0_3d(double X0, double y0, double Z0, double x1, double y1, double Z1) {
  // The direction of the difference does not matter, because enorm_3d squares it.
  return enorm_3d(X0 - x1, y0 - y1, Z0 - Z1);
}

// Half the length of the cross product of the two edges leaving vertex 1. (0,0,0), (2,0,0),
// (0,3,0) give the cross product (0,0,6) and the area 3; collinear points give 0.
void Geometry::triangle_area_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                                double X3, double Y3, double Z3, double& area) {
  double cx = 0, cy = 0, cz = 0;
  cross_3d(x2 - x1, y2 - y1, Z2 - Z1, X3 - x1, Y3 - y1, Z3 - Z1, cx, cy, cz);
  area = 0.5 * enorm_3d(cx, cy, cz);
}

// Splits the polygon into a fan of triangles that share vertex m and averages their centroids,
// weighted by area. The areas carry no sign, so the weights suit a polygon whose fan triangles do
// not overlap, such as a convex one. Vertices sit at indices 1 to m; element 0 is not read.
void Geometry::polygon_centroid_3d(double n, std::span<const double> x, std::span<const double> Y,
                                   std::span<const double> z, double& Cx, double& Cy, double& CZ) {
  Cx = 0;
  Cy = 0;
  CZ = 0;
  double total = 0;
  const std::int32_t m = base::CLng(n);
  // Triangle i uses vertices i, i + 1 and m, so the fan ends at n - 2. For n = 5 the triangles are
  // (1,2,5), (2,3,5) and (3,4,5).
  const std::int32_t last = base::CLng(n - 2);
  auto at = [](std::span<const double> a, std::int32_t i) {
    // Because vertices count from 1, a polygon of 4 needs spans of at least 5 elements.
    if (i < 0 || static_cast<size_t>(i) >= a.size()) throw base::Error(base::kErrSubscript);
    return a[static_cast<size_t>(i)];
  };
  // The sums stay local until the division at the end, so an error on the way leaves the outputs
  // at 0.
  double sx = 0, sy = 0, sz = 0;
  for (std::int32_t i = 1; i <= last; ++i) {
    double a = 0;
    triangle_area_3d(at(x, i), at(Y, i), at(z, i), at(x, i + 1), at(Y, i + 1), at(z, i + 1),
                     at(x, m), at(Y, m), at(z, m), a);
    total += a;
    sx = Fin(sx + (at(x, i) + at(x, i + 1) + at(x, m)) * a / 3);
    sy = Fin(sy + (at(Y, i) + at(Y, i + 1) + at(Y, m)) * a / 3);
    sz = Fin(sz + (at(z, i) + at(z, i + 1) + at(z, m)) * a / 3);
  }
  // No area (fewer than 3 vertices or a flat fan): 0/0, an overflow, with the outputs 0.
  if (total == 0) throw base::Error(base::kErrOverflow);
  Cx = sx / total;
  Cy = sy / total;
  CZ = sz / total;
}

// Locates point 3 relative to the line through points 1 and 2. u is the position of its foot, 0 at
// point 1 and 1 at point 2; v is its distance from the line divided by the segment length. For
// (0,0,0) to (4,0,0) and the point (1,2,0), u = 4 / 16 = 0.25 and v = 2 / 4 = 0.5. The point lies
// on the segment when u is within 0 to 1 and v is 0.
void Geometry::line_seg_contains_point_3D(double x1, double y1, double Z1, double x2, double y2,
                                          double Z2, double X3, double Y3, double Z3, double& u,
                                          double& v) {
  const double t = enorm0_3d(x1, y1, Z1, x2, y2, Z2);
  if (t == 0) {
    // A segment of no length has no direction to project on. u is set inside 0 to 1 so that v
    // alone decides: 0 for the same point, a huge value otherwise.
    u = 0.5;
    v = (X3 == x1 && Y3 == y1 && Z3 == Z1) ? 0 : 1e38;
    return;
  }
  const double uu = Fin(((x2 - x1) * (X3 - x1) + (y2 - y1) * (Y3 - y1) + (Z2 - Z1) * (Z3 - Z1)) / (t * t));
  // These three are the components of point 3 minus the foot (1 - uu) * p1 + uu * p2.
  const double ey = (uu - 1) * y1 - uu * y2 + Y3;
  const double ex = (uu - 1) * x1 - uu * x2 + X3;
  const double ez = (uu - 1) * Z1 - uu * Z2 + Z3;
  u = uu;
  v = Fin(std::sqrt(ey * ey + ex * ex + ez * ez) / t);
}

void Geometry::line_seg_contains_point_2d(double x1, double y1, double x2, double y2, double X3,
                                          double Y3, double& u, double& v) {
  line_seg_contains_point_3D(x1, y1, 0, x2, y2, 0, X3, Y3, 0, u, v);
}

// Distance to the segment, not to its endless line: the foot is held between the end points. For
// (0,0,0) to (4,0,0) and the point (6,0,0), t is 24 / 16 = 1.5, cut to 1, so the foot is (4,0,0)
// and the distance 2.
void Geometry::line_seg_point_dist_3d(double x1, double y1, double Z1, double x2, double y2,
                                      double Z2, double x, double Y, double z, double& Dist) {
  double bx = x1, by = y1, bz = Z1;
  // Coinciding ends would make T zero; the foot then stays at point 1.
  if (!(x1 == x2 && y1 == y2 && Z1 == Z2)) {
    const double T = Fin((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (Z1 - Z2) * (Z1 - Z2));
    double t = Quot((x1 - x2) * (x1 - x) + (y1 - y2) * (y1 - Y) + (Z1 - Z2) * (Z1 - z), T);
    t = std::min(std::max(t, 0.0), 1.0);
    bx = x1 + t * (x2 - x1);
    by = y1 + t * (y2 - y1);
    bz = Z1 + t * (Z2 - Z1);
  }
  Dist = enorm0_3d(x, Y, z, bx, by, bz);
}

// The normal (a, B, c) is the cross product of the edges from point 1 to points 2 and 3, not
// scaled to length 1. (0,0,5), (1,0,5), (0,1,5) give 0, 0, 1 and D = -5. Collinear points give a
// zero normal.
void Geometry::plane_exp2imp_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                                double X3, double Y3, double Z3, double& a, double& B, double& c,
                                double& D) {
  const double pa = Fin((y2 - y1) * (Z3 - Z1) - (Z2 - Z1) * (Y3 - y1));
  const double pb = Fin((X3 - x1) * (Z2 - Z1) - (x2 - x1) * (Z3 - Z1));
  const double pc = Fin((x2 - x1) * (Y3 - y1) - (y2 - y1) * (X3 - x1));
  a = pa;
  B = pb;
  c = pc;
  // Chosen so that a * x + B * y + c * z + D is 0 at point 2.
  D = Fin(-x2 * pa - y2 * pb - Z2 * pc);
}

bool Geometry::plane_exp2norm_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                                 double X3, double Y3, double Z3, double& xp, double& yp,
                                 double& zp, double& xn, double& yn, double& zn) {
  xp = x1;
  yp = y1;
  zp = Z1;
  double a = 0, b = 0, c = 0, d = 0;
  plane_exp2imp_3d(x1, y1, Z1, x2, y2, Z2, X3, Y3, Z3, a, b, c, d);
  xn = a;
  yn = b;
  zn = c;
  const double n = enorm_3d(a, b, c);
  // On false the point is already set and the normal is left undivided.
  if (n == 0) return false;
  xn /= n;
  yn /= n;
  zn /= n;
  return true;
}

// Gives the same direction as plane_exp2norm_3d, since cross0_3d multiplies the same edges in the
// same order.
bool Geometry::plane_exp_normal_3d(double x1, double y1, double Z1, double x2, double y2,
                                   double Z2, double X3, double Y3, double Z3, double& xn,
                                   double& yn, double& zn) {
  cross0_3d(x1, y1, Z1, x2, y2, Z2, X3, Y3, Z3, xn, yn, zn);
  const double n = enorm_3d(xn, yn, zn);
  if (n == 0) return false;
  xn /= n;
  yn /= n;
  zn /= n;
  return true;
}

// The coefficients need not be normalised: 0, 0, 2, -10 and the point (0,0,8) give |16 - 10| / 2 =
// 3. A zero normal returns false and leaves Dist as it was.
bool Geometry::plane_imp_point_dist_3d(double a, double B, double c, double D, double x, double Y,
                                       double z, double& Dist) {
  const double n = enorm_3d(a, B, c);
  if (n == 0) return false;
  Dist = Fin(std::fabs(a * x + B * Y + c * z + D) / n);
  return true;
}

void Geometry::plane_exp_point_dist_3d(double x1, double y1, double Z1, double x2, double y2,
                                       double Z2, double X3, double Y3, double Z3, double x,
                                       double Y, double z, double& Dist) {
  double a = 0, b = 0, c = 0, d = 0;
  plane_exp2imp_3d(x1, y1, Z1, x2, y2, Z2, X3, Y3, Z3, a, b, c, d);
  plane_imp_point_dist_3d(a, b, c, d, x, Y, z, Dist);
}

namespace {

struct P3 {
  double x, y, z;
};

// Keeps the lists counted from 1: the first point raises count to 1, sizes the vectors to 2 and
// lands at index 1. The resize also drops entries left from an earlier, longer result.
void Append(const P3& p, std::int32_t& count, std::vector<double>& x, std::vector<double>& y,
            std::vector<double>& z) {
  ++count;
  const size_t size = static_cast<size_t>(count) + 1;
  x.resize(size);
  y.resize(size);
  z.resize(size);
  x[size - 1] = p.x;
  y[size - 1] = p.y;
  z[size - 1] = p.z;
}

// Adds at most one point for the edge pa-pb, given the plane's values da and db at its ends. Ends
// on the same side add nothing.
void EdgeCut(const P3& pa, const P3& pb, double da, double db, std::int32_t& count,
             std::vector<double>& x, std::vector<double>& y, std::vector<double>& z) {
  if (da == 0) {
    Append(pa, count, x, y, z);
  } else if (db == 0) {
    Append(pb, count, x, y, z);
  } else if (da * db < 0) {
    // Opposite signs keep the divisor away from 0. With da = 1 and db = -3, alpha is -3 / -4 =
    // 0.75, so the cut lies nearer pa.
    const double alpha = db / (db - da);
    Append({(1 - alpha) * pb.x + alpha * pa.x, (1 - alpha) * pb.y + alpha * pa.y,
            (1 - alpha) * pb.z + alpha * pa.z},
           count, x, y, z);
  }
}

}  // namespace

// Yields 0 to 3 points. With num_int 0 the vectors are not touched and may hold old values, so
// num_int is what tells how many points are valid.
void Geometry::plane_imp_triangle_int_3d(double x1, double y1, double Z1, double x2, double y2,
                                         double Z2, double X3, double Y3, double Z3, double a,
                                         double B, double c, double D, std::int32_t& num_int,
                                         std::vector<double>& x, std::vector<double>& Y,
                                         std::vector<double>& z) {
  num_int = 0;
  const P3 p[3] = {{x1, y1, Z1}, {x2, y2, Z2}, {X3, Y3, Z3}};
  double d[3];
  // Not true distances, as the normal may have any length, but their signs and ratios are enough
  // here.
  for (int k = 0; k < 3; ++k) d[k] = Fin(a * p[k].x + B * p[k].y + c * p[k].z + D);
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0) Append(p[k], num_int, x, Y, z);
  }
  // Two vertices on the plane mean a whole edge lies in it; three mean the whole triangle does.
  if (num_int >= 2) return;
  if (num_int == 1) {
    // Both edges at the vertex on the plane are already accounted for, so just the opposite edge
    // can add a second point.
    if (d[0] == 0) EdgeCut(p[1], p[2], d[1], d[2], num_int, x, Y, z);
    else if (d[1] == 0) EdgeCut(p[0], p[2], d[0], d[2], num_int, x, Y, z);
    else EdgeCut(p[0], p[1], d[0], d[1], num_int, x, Y, z);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const int j1 = k == 0 ? 1 : 0, j2 = k == 2 ? 1 : 2;
    // Finds the vertex alone on its side; its two edges are the ones cut. With all three on one
    // side no vertex matches and num_int stays 0.
    if (d[k] * d[j1] < 0 && d[k] * d[j2] < 0) {
      EdgeCut(p[k], p[j1], d[k], d[j1], num_int, x, Y, z);
      EdgeCut(p[k], p[j2], d[k], d[j2], num_int, x, Y, z);
      return;
    }
  }
}

// Finds the closest pair: (xls, yls, zls) on the segment and (xp, yp, zp) on the plane. A zero
// normal returns false with both points at 0 and Dist unchanged.
bool Geometry::plane_imp_line_seg_near_3d(double x1, double y1, double Z1, double x2, double y2,
                                          double Z2, double a, double B, double c, double D,
                                          double& Dist, double& xp, double& yp, double& zp,
                                          double& xls, double& yls, double& zls) {
  xp = yp = zp = xls = yls = zls = 0;
  const double n = enorm_3d(a, B, c);
  if (n == 0) return false;
  // Dividing D as well keeps the same plane and turns signed_dist into a true distance.
  const double an = a / n, bn = B / n, cn = c / n, dn = D / n;
  auto signed_dist = [&](double x, double y, double z) { return Fin(an * x + bn * y + cn * z + dn); };
  auto foot = [&](double x, double y, double z, double t) {
    xls = x;
    yls = y;
    zls = z;
    Dist = std::fabs(t);
    xp = x - t * an;
    yp = y - t * bn;
    zp = z - t * cn;
  };
  const double t1 = signed_dist(x1, y1, Z1);
  if (x1 == x2 && y1 == y2 && Z1 == Z2) {
    foot(x1, y1, Z1, t1);
    return true;
  }
  const double t2 = signed_dist(x2, y2, Z2);
  if ((t1 > 0 && t2 > 0) || (t1 < 0 && t2 < 0)) {
    // Ends on one side: the nearer end is the answer. A tie, as for a parallel segment, goes to
    // point 2.
    if (std::fabs(t1) < std::fabs(t2)) foot(x1, y1, Z1, t1);
    else foot(x2, y2, Z2, t2);
    return true;
  }
  // The segment touches or crosses the plane. An end on the plane gets exactly 1 or 0, so it is
  // returned without rounding; point 1 wins if both are on it.
  const double alpha = t1 == 0 ? 1 : (t2 == 0 ? 0 : t2 / (t2 - t1));
  xls = (1 - alpha) * x2 + alpha * x1;
  yls = (1 - alpha) * y2 + alpha * y1;
  zls = (1 - alpha) * Z2 + alpha * Z1;
  xp = xls;
  yp = yls;
  zp = zls;
  Dist = 0;
  return true;
}

// Runs the segment search on the three edges and keeps the points of the nearest. An edge can
// store two points, so up to 6 are stored from index 1 and spans of 7 elements are always enough.
void Geometry::plane_imp_triangle_near_3d(double x1, double y1, double Z1, double x2, double y2,
                                          double Z2, double X3, double Y3, double Z3, double a,
                                          double B, double c, double D, double& Dist,
                                          std::int32_t& num_near, std::span<double> x,
                                          std::span<double> Y, std::span<double> z) {
  num_near = 0;
  auto store = [&](double px, double py, double pz) {
    ++num_near;
    const size_t i = static_cast<size_t>(num_near);
    if (i >= x.size() || i >= Y.size() || i >= z.size()) throw base::Error(base::kErrSubscript);
    x[i] = px;
    Y[i] = py;
    z[i] = pz;
  };
  const P3 p[3] = {{x1, y1, Z1}, {x2, y2, Z2}, {X3, Y3, Z3}};
  for (int e = 0; e < 3; ++e) {
    const P3& s = p[e];
    const P3& t = p[(e + 1) % 3];
    double d = 0, xp = 0, yp = 0, zp = 0, xs = 0, ys = 0, zs = 0;
    plane_imp_line_seg_near_3d(s.x, s.y, s.z, t.x, t.y, t.z, a, B, c, D, d, xp, yp, zp, xs, ys, zs);
    if (e == 0) {
      Dist = d;
    } else if (d < Dist) {
      // A strictly nearer edge discards what was stored; an equal one adds to it. A nearest vertex
      // off the plane is therefore stored by both its edges: vertex distances 1, 2, 3 on one side
      // end with num_near 4.
      num_near = 0;
      Dist = d;
    } else if (d > Dist) {
      continue;
    }
    store(xs, ys, zs);
    // Off the plane the points come in pairs, triangle point first; at distance 0 the two coincide
    // and one is stored.
    if (d > 0) store(xp, yp, zp);
  }
}

}  // namespace mdv::framework
