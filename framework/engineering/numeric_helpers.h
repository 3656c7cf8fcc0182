#pragma once
// Math: small numeric helpers around a settable single-precision pi. Late-bound as
// "Math" with its members in interface order; pi is a read and write property.

#include <cstdint>
#include <span>
#include <vector>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::framework {

class Math : public base::Dispatch<Math> {
 public:
  // The single nearest pi; Angle, Rad, ArcCosRad and ArcCos use the current value.
  float pi = 3.14159265358979f;

  // ln(x) / ln(10); Error 5 for x <= 0, 13 for a value that is not a number.
  static double Log10(const base::Variant& x);
  // Direction of (x1, y1)->(x2, y2) counter-clockwise from +x in 0..2pi, formed in
  // single precision from pi and returned widened; 0 for a null vector. Pass the
  // points relative to a nearby point: survey coordinates as they stand (E 5e6) turn
  // a 10 m direction by milliradians.
  double Angle(float x1, float y1, float x2, float y2) const;
  // As Geometry::Intersezionirette (coordinates relative to a nearby point).
  static void Intersezionirette(float Ax, float Ay, float bx, float By, float Cx, float Cy,
                                float dx, float dy, float& Px, float& Py, float& R, float& S);
  // Sorts xx(1..Nver) ascending, moving yy(i) with xx(i); stable. Error 9 when an
  // array lacks an index it needs.
  static void ordinavettore1(std::int16_t Nver, std::span<float> xx, std::span<float> yy);
  static void Swap(base::Variant& a, base::Variant& B);
  // 1/tan(x) for every x; Error 11 where tan(x) is exactly 0.
  static base::Variant Cotan(float x);
  // Ties give first.
  static base::Variant Min(const base::Variant& first, const base::Variant& second);
  // Ties give second.
  static base::Variant max(const base::Variant& first, const base::Variant& second);
  float Rad(double Ang) const;
  // Arc cosine in radians: exactly 0 and pi where x rounds (8 decimals) to 1 and -1;
  // Error 5 for |x| > 1.
  float ArcCosRad(float x) const;
  // Arc cosine in degrees; 0 for |x| > 1 (never raises).
  float ArcCos(float x) const;

  static std::vector<base::DispatchMember<Math>> Members();
};

}  // namespace mdv::framework
