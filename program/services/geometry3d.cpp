/*
 * Plan and space geometry on plain doubles and point records, plus the run's list of picked
 * points. Apart from that list the functions keep no state. A bounding box starts from EmptyBox3D,
 * grows through ExtendBox3D and can then be compared in plan by BoxesOverlap, which ignores Z.
 */
#include "program/services/geometry3d.h"

#include <cmath>
#include <numbers>

namespace mdv::program {

double MaxOf(double a, double b) { return a > b ? a : b; }
double MinOf(double a, double b) { return a < b ? a : b; }

double Dist2D(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

double Dist3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

bool SamePoint3D(const Point3D& A, const Point3D& B) {
  // Each axis is tested alone, so points nearly 0.00017 apart in space can still match.
  return std::fabs(A.X - B.X) < 0.0001 && std::fabs(A.Y - B.Y) < 0.0001 &&
         std::fabs(A.Z - B.Z) < 0.0001;
}

Point3D MidPoint2D(const Point3D& P, const Point3D& Q) {
  // The larger coordinate less half the difference, as saved results were computed.
  const auto mid = [](double p, double q) {
    // For 10 and 4 this gives 10 - 6 / 2 = 7.
    return p == q ? q : MaxOf(p, q) - std::fabs(p - q) / 2;
  };
  Point3D m;
  m.X = mid(P.X, Q.X);
  m.Y = mid(P.Y, Q.Y);
  return m;
}

double PointLineDistance(const Point3D& P, double x1, double y1, double x2, double y2) {
  // Also keeps coincident ends from dividing by zero below: only the X offset counts, so P (3, 4)
  // against (0, 0) twice gives 3, not 5.
  if (x1 == x2) return std::fabs(x1 - P.X);
  if (y1 == y2) return std::fabs(y1 - P.Y);
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  // From the first end: products of whole survey coordinates keep only millimetres.
  return std::fabs(dy * (P.X - x1) - dx * (P.Y - y1)) / std::sqrt(dx * dx + dy * dy);
}

float CornerAngle(const Point3D& P, const Point3D& Q, const Point3D& R) {
  const double a = Dist2D(Q.X, Q.Y, R.X, R.Y);
  const double b = Dist2D(P.X, P.Y, R.X, R.Y);
  const double c = Dist2D(P.X, P.Y, Q.X, Q.Y);
  float angle = 0;
  // With two points coinciding there is no triangle and the angle stays 0.
  if (a != 0 && b != 0 && c != 0) {
    const double s = (a + b + c) / 2;
    if (a > s || b > s || c > s) return 0;
    // Half-angle formula; P between Q and R gives s = a and the angle 180.
    const double radians = 2 * std::atan(std::sqrt((s - c) * (s - b) / s / (s - a)));
    const double gon = radians * 200 / std::numbers::pi;
    angle = static_cast<float>(gon * 0.9);
  }
  if (P.X != Q.X && P.Y != Q.Y) {
    // The quadrant step expects the acute angle from the horizontal, so R belongs level with P on
    // Q's side: P (0, 0), Q (-1, 1), R (-1, 0) gives 45, hence 135.
    if (Q.X < P.X) return Q.Y > P.Y ? 180 - angle : angle + 180;
    return Q.Y < P.Y ? 360 - angle : angle;
  }
  if (P.Y == Q.Y && P.X != Q.X) return Q.X < P.X ? 180.0f : 0.0f;
  if (P.X == Q.X && P.Y != Q.Y) return Q.Y < P.Y ? 270.0f : 90.0f;
  return angle;  // Q = P
}

Box3D EmptyBox3D() {
  Box3D box;
  // A box left without points stays inverted, so BoxesOverlap reports it apart from ordinary
  // boxes.
  box.Min.X = box.Min.Y = box.Min.Z = 1e30;
  box.Max.X = box.Max.Y = box.Max.Z = -1e30;
  return box;
}

void ExtendBox3D(Box3D& box, const Point3D& P) {
  box.Max.X = MaxOf(box.Max.X, P.X);
  box.Max.Y = MaxOf(box.Max.Y, P.Y);
  box.Max.Z = MaxOf(box.Max.Z, P.Z);
  box.Min.X = MinOf(box.Min.X, P.X);
  box.Min.Y = MinOf(box.Min.Y, P.Y);
  box.Min.Z = MinOf(box.Min.Z, P.Z);
}

std::int16_t BoxesOverlap(const Box3D& A, const Box3D& B) {
  if (B.Max.X < A.Min.X || B.Max.Y < A.Min.Y || B.Min.X > A.Max.X || B.Min.Y > A.Max.Y) {
    return 0;
  }
  // Strict on all four sides: a box equal to A, or one surrounding it, gives 2.
  if (B.Max.X < A.Max.X && B.Max.Y < A.Max.Y && B.Min.X > A.Min.X && B.Min.Y > A.Min.Y) {
    return 1;
  }
  return 2;
}

std::vector<Point3D>& PickedPoints() {
  static std::vector<Point3D> points;
  return points;
}

void AddPoint3D(double x, double y, double z) {
  Point3D p;
  p.X = x;
  p.Y = y;
  p.Z = z;
  // Appending may move the list's storage, so references to its elements do not survive this call.
  PickedPoints().push_back(std::move(p));
}

void ClearPoints3D() { PickedPoints().clear(); }

}  // namespace mdv::program
