/*
 * Forwards plane geometry and colour calls to free functions, mostly those of plane_geometry.h and
 * colors.h, wrapping plain coordinates as Point4D values and copying results into the caller's
 * out-arguments. Colours are taken apart by Channel, worked on one channel at a time and put
 * together again by ComposeRGB. The gradient table is the one piece of state cMath declares:
 * CreateGradateColors fills it and GetGradateColor reads it, so the fill has to come first.
 * Late-bound calls arrive through the lambdas of Members, which convert the arguments, call the
 * typed method and write results back into the caller's Variants.
 */
#include "drawing/canvas/cmath_facade.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "drawing/canvas/colors.h"
#include "drawing/canvas/dispatch_args_p.h"
#include "drawing/canvas/plane_geometry.h"

namespace mdv::drawing {
namespace {

// The cast to unsigned makes the shift bring in zeros, so a negative colour still yields plain
// bytes 0..255. Channel(0x00804020, 8) is 0x40.
int32_t Channel(int32_t c, int shift) { return (static_cast<uint32_t>(c) >> shift) & 0xFF; }

// Adds without masking, so each channel must already lie in 0..255: a red of 256 would carry into
// green. Both callers clamp first.
int32_t ComposeRGB(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }

Point4D Pt(double x, double y) { return {x, y, 0, 0}; }

}  // namespace

float cMath::GetAngle(double x1, double y1, double x2, double y2) const {
  return base::CSng(ClockwiseDirection(x1, y1, x2, y2));
}

float cMath::GetAngle3(double x1, double y1, double x2, double y2, double x3, double y3) const {
  Point4D b = Pt(x2, y2);  // the 0.01 raise stays on this copy
  return RayAngleCCW(Pt(x1, y1), b, Pt(x3, y3));
}

bool cMath::InsidePoly(std::span<const double> x, std::span<const double> y, int32_t nv,
                       double xp, double yp) const {
  // Tested before the sizes, so empty spans are accepted when nv is 0 or less.
  if (nv < 1) return false;
  const size_t count = static_cast<size_t>(nv);
  // Slot 0 is unused, so nv vertices need nv + 1 slots: nv = 4 reads slots 1..4 and a span of 4 is
  // too short.
  if (x.size() <= count || y.size() <= count) throw base::Error(base::kErrSubscript);
  std::vector<Point4D> ring(count);
  // Shifts the 1-based slots to a 0-based ring, whose last index is the nv - 1 passed below.
  for (size_t i = 0; i < count; ++i) ring[i] = Pt(x[i + 1], y[i + 1]);
  // nv - 1 narrowed to 16 bits would fail on rings of more than 32768
  // vertices; the count is kept whole here.
  const int16_t code = PointInPolygonCode(ring, nv - 1, xp, yp);
  // These three codes count as inside or on the boundary; any other reads as outside.
  return code == 2 || code == 3 || code == 4;
}

int16_t cMath::GetPointSide(double x1, double y1, double x2, double y2, double xp,
                            double yp) const {
  return PointSideOfLine(Pt(x1, y1), Pt(x2, y2), Pt(xp, yp));
}

double cMath::vMin(double v1, double v2) const { return MinDbl(v1, v2); }

double cMath::vMax(double v1, double v2) const { return MaxDbl(v1, v2); }

int32_t cMath::ColorBrightNess(int32_t c, float& Value) const {
  // Value is a reference, so the caller sees the clamped number. The clamp also keeps the shift
  // within -255..255, which rules out overflow when it is added to a channel.
  if (Value < -100) Value = -100;
  if (Value > 100) Value = 100;
  // Single arithmetic, as the value is a Single: 50 gives 127.5, rounded to 128.
  const float shift = Value * 255.0f / 100.0f;
  const int32_t delta = base::CLng(shift);
  // The clamp keeps ComposeRGB's precondition: with a delta of 128 a channel of 200 reaches 328
  // and is held to 255 instead of spilling into the next byte.
  const auto shifted = [delta](int32_t channel) { return std::clamp(channel + delta, 0, 255); };
  return ComposeRGB(shifted(Channel(c, 0)), shifted(Channel(c, 8)), shifted(Channel(c, 16)));
}

double cMath::DistanceFromLine(double px, double py, double x1, double y1, double x2,
                               double y2) const {
  return DistanceToLine(Pt(px, py), x1, y1, x2, y2);
}

void cMath::GetArc2P(double xc, double yc, double x1, double y1, double x2, double y2,
                     double& Radius, float& sAn, float& eAn) const {
  Point4D p1 = Pt(x1, y1);
  float r = 0, sweep = 0, start_rev = 0, end_rev = 0;
  ArcFromCenter(Pt(xc, yc), p1, Pt(x2, y2), r, sweep, start_rev, end_rev);
  // The radius was computed in single precision and is only widened here; the sweep is not passed
  // on.
  Radius = r;
  // The directions come back measured the other way round, so they are taken from 360: 90 becomes
  // 270, and 0 becomes 360, not 0.
  sAn = static_cast<float>(360.0 - start_rev);
  eAn = static_cast<float>(360.0 - end_rev);
}

void cMath::GetArc3P(double x1, double y1, double x2, double y2, double x3, double y3,
                     double& xc, double& yc, float& Radius, float& sAn, float& eAn) const {
  // Results are collected in locals, so the caller's variables change only after the calculation
  // has returned.
  Point4D centre;
  float r = 0, s = 0, e = 0;
  ArcThroughThreePoints(Pt(x1, y1), Pt(x2, y2), Pt(x3, y3), centre, r, s, e);
  xc = centre.X;
  yc = centre.Y;
  Radius = r;
  sAn = s;
  eAn = e;
}

bool cMath::CheckIntersection(double x1, double y1, double x2, double y2, double x3, double y3,
                              double x4, double y4) const {
  return SegmentsCross(x1, y1, x2, y2, x3, y3, x4, y4);
}

double cMath::Dist(double x1, double y1, double x2, double y2) const {
  return PlaneDist(x1, y1, x2, y2);
}

bool cMath::GetIntersectionPoint(double x1, double y1, double x2, double y2, double x3,
                                 double y3, double x4, double y4, double& xi,
                                 double& yi) const {
  // LineIntersection answers "parallel"; this member answers "found".
  return !LineIntersection(x1, y1, x2, y2, x3, y3, x4, y4, xi, yi);
}

int32_t cMath::GetGradateColor(int16_t idx) const {
  // The table has 257 entries, so 256 is still valid. The test must precede the cast to size_t,
  // which would turn a negative idx into a huge index.
  if (idx < 0 || idx > 256) return 0;
  return gradient_table_[static_cast<size_t>(idx)];
}

// Works on each channel in integers scaled by 256 and rounds once at the end, so no error builds
// up along the ramp. At idx 255 the back terms cancel and leave 256 times fore, which gives fore
// exactly.
int32_t GradateColor(int32_t back, int32_t fore, int32_t idx) {
  if (idx < 0 || idx > 256) return 0;
  const auto channel = [idx, back, fore](int shift) {
    const int32_t b = Channel(back, shift);
    // In 1/256ths the ramp is whole: exact, and the same as stepping 1/256 at a time.
    const int32_t v = std::clamp(256 * b + (idx + 1) * (Channel(fore, shift) - b), 0, 255 * 256);
    // The clamp has made v non-negative, so shift and mask give its quotient and remainder by 256.
    // Its upper limit, 65280, splits into 255 and 0, so rounding cannot reach 256.
    const int32_t whole = v >> 8, part = v & 255;
    // A remainder of 128 is an exact half and goes to the even neighbour. From 0 to 255 at idx
    // 127, v is 128 x 255 = 32640, that is 127 and 128/256; 127 is odd, so the result is 128.
    return whole + ((part > 128 || (part == 128 && (whole & 1) != 0)) ? 1 : 0);
  };
  return ComposeRGB(channel(0), channel(8), channel(16));
}

void cMath::CreateGradateColors(int32_t BackColor, int32_t ForeColor) {
  // The loop includes 256 and so replaces the whole table; no entry of an earlier gradient
  // survives.
  for (size_t i = 0; i <= 256; ++i) gradient_table_[i] = GradateColor(BackColor, ForeColor, static_cast<int32_t>(i));
}

int32_t cMath::ColorInvert(int32_t Rg) const { return InvertColor(Rg); }

void cMath::ExtendLine(double x1, double y1, double x2, double y2, double Delta, double& xRet,
                       double& yRet) const {
  Point4D p1 = Pt(x1, y1);
  Point4D p2 = Pt(x2, y2);
  // StretchSegment moves the end in p2 itself, which is why the points are named copies and the
  // answer is read from p2. For (0, 0)-(3, 4) and Delta 5 the length grows from 5 to 10, giving
  // (6, 8).
  StretchSegment(p1, p2, Delta, 1);
  xRet = p2.X;
  yRet = p2.Y;
}

void cMath::PerpendicularPoint(double x1, double y1, double x2, double y2, double xp, double yp,
                               double& xRet, double& yRet) const {
  const Point4D foot = PerpendicularFoot(Pt(x1, y1), Pt(x2, y2), Pt(xp, yp));
  xRet = foot.X;
  yRet = foot.Y;
}

void cMath::PerpendCalc(double x1, double y1, double x2, double y2, double x3, double y3,
                        double Width, double& xRet, double& yRet) const {
  const Point4D p = PerpendicularOffsetPoint(Pt(x1, y1), Pt(x2, y2), Pt(x3, y3), Width);
  xRet = p.X;
  yRet = p.Y;
}

void cMath::RotatePoint(double xBase, double yBase, double x, double y, float Angle,
                        double& xRet, double& yRet) const {
  if (Angle == 0) {
    // Exactly the point: moving it to the base and back could change the last bits.
    xRet = x;
    yRet = y;
    return;
  }
  // RotateXY turns about the origin, so the base is subtracted first and added back afterwards.
  // With base (10, 10), the point (12, 10) is turned as (2, 0).
  const Point4D turned = RotateXY(Pt(x - xBase, y - yBase), Angle);
  const double rx = turned.X + xBase;
  const double ry = turned.Y + yBase;
  xRet = rx;
  yRet = ry;
}

namespace {

using base::Variant;

// x(1..nv) of a late-bound array argument, with slot 0 unused.
std::vector<double> OneBased(const Variant& v, int32_t nv) {
  const base::VariantArray& array = v.array();
  // Starts with one slot, so that element i of the array lands at index i of the result, as
  // InsidePoly expects.
  std::vector<double> out(1);
  if (nv < 1) return out;
  // The lower bound may be 0 or 1, or less, as long as 1..nv exists. For nv = 4, bounds 0..4 and
  // 1..5 pass, while 2..6 and 1..3 raise the error.
  if (array.rank() != 1 || array.LBound() > 1 || array.UBound() < nv) {
    throw base::Error(base::kErrSubscript);
  }
  // Reserved only after the bounds check, so an nv far beyond the array raises the subscript error
  // instead of asking for that much memory.
  out.reserve(static_cast<size_t>(nv) + 1);
  for (int32_t i = 1; i <= nv; ++i) out.push_back(array.at(i).ToDouble());
  return out;
}

}  // namespace

// The ids follow the order of this list, so inserting or moving an entry changes the id of those
// after it. Argument indexes count from 0 in the order of the typed method's parameters.
std::vector<base::DispatchMember<cMath>> cMath::Members() {
  using base::RequiredArg;
  using namespace dispatch_args;
  return {
      {"GetAngle", kMethod,
       [](cMath& m, Args a) { return Variant(m.GetAngle(D(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"GetAngle3", kMethod,
       [](cMath& m, Args a) {
         return Variant(m.GetAngle3(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"InsidePoly", kMethod,
       [](cMath& m, Args a) {
         // The count is read first because OneBased needs it to check and copy both arrays.
         const int32_t nv = L(a, 2);
         const std::vector<double> x = OneBased(RequiredArg(a, 0), nv);
         const std::vector<double> y = OneBased(RequiredArg(a, 1), nv);
         return Variant(m.InsidePoly(x, y, nv, D(a, 3), D(a, 4)));
       }},
      {"GetPointSide", kMethod,
       [](cMath& m, Args a) {
         return Variant(m.GetPointSide(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"vMin", kMethod, [](cMath& m, Args a) { return Variant(m.vMin(D(a, 0), D(a, 1))); }},
      {"vMax", kMethod, [](cMath& m, Args a) { return Variant(m.vMax(D(a, 0), D(a, 1))); }},
      {"ColorBrightNess", kMethod,
       [](cMath& m, Args a) {
         const int32_t c = L(a, 0);
         // This argument goes both ways: it is read as a Single and, after the call, overwritten
         // with the clamped value, so 150 comes back as 100.
         Variant& value_arg = RequiredArg(a, 1);
         float value = value_arg.ToSingle();
         const int32_t result = m.ColorBrightNess(c, value);
         value_arg = Variant(value);
         return Variant(result);
       }},
      {"DistanceFromLine", kMethod,
       [](cMath& m, Args a) {
         return Variant(
             m.DistanceFromLine(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"GetArc2P", kMethod,
       [](cMath& m, Args a) {
         // The out-arguments are looked up before the calculation, so a left-out one raises its
         // error before any of them is written.
         Variant& radius = RequiredArg(a, 6);
         Variant& s = RequiredArg(a, 7);
         Variant& e = RequiredArg(a, 8);
         double r = 0;
         float sa = 0, ea = 0;
         m.GetArc2P(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), r, sa, ea);
         // Written only after the inputs were read, so one variable may serve as both a coordinate
         // and a result.
         radius = Variant(r);
         s = Variant(sa);
         e = Variant(ea);
         return Variant();
       }},
      {"GetArc3P", kMethod,
       [](cMath& m, Args a) {
         Variant& xc = RequiredArg(a, 6);
         Variant& yc = RequiredArg(a, 7);
         Variant& radius = RequiredArg(a, 8);
         Variant& s = RequiredArg(a, 9);
         Variant& e = RequiredArg(a, 10);
         double cx = 0, cy = 0;
         float r = 0, sa = 0, ea = 0;
         m.GetArc3P(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), cx, cy, r, sa, ea);
         xc = Variant(cx);
         yc = Variant(cy);
         // The radius goes back as a Single here, while GetArc2P returns it as a Double.
         radius = Variant(r);
         s = Variant(sa);
         e = Variant(ea);
         return Variant();
       }},
      {"CheckIntersection", kMethod,
       [](cMath& m, Args a) {
         return Variant(m.CheckIntersection(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4),
                                            D(a, 5), D(a, 6), D(a, 7)));
       }},
      {"Dist", kMethod,
       [](cMath& m, Args a) { return Variant(m.Dist(D(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"GetIntersectionPoint", kMethod,
       [](cMath& m, Args a) {
         Variant& xi = RequiredArg(a, 8);
         Variant& yi = RequiredArg(a, 9);
         double x = 0, y = 0;
         const bool found = m.GetIntersectionPoint(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4),
                                                   D(a, 5), D(a, 6), D(a, 7), x, y);
         // Without this test the zeros in x and y would overwrite the caller's variables when the
         // lines do not meet.
         if (found) {
           xi = Variant(x);
           yi = Variant(y);
         }
         return Variant(found);
       }},
      {"GetGradateColor", kMethod,
       [](cMath& m, Args a) { return Variant(m.GetGradateColor(RequiredArg(a, 0).ToInteger())); }},
      {"CreateGradateColors", kMethod,
       [](cMath& m, Args a) {
         m.CreateGradateColors(L(a, 0), L(a, 1));
         return Variant();
       }},
      {"ColorInvert", kMethod, [](cMath& m, Args a) { return Variant(m.ColorInvert(L(a, 0))); }},
      {"ExtendLine", kMethod,
       [](cMath& m, Args a) {
         Variant& xr = RequiredArg(a, 5);
         Variant& yr = RequiredArg(a, 6);
         double x = 0, y = 0;
         m.ExtendLine(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), x, y);
         xr = Variant(x);
         yr = Variant(y);
         return Variant();
       }},
      {"PerpendicularPoint", kMethod,
       [](cMath& m, Args a) {
         Variant& xr = RequiredArg(a, 6);
         Variant& yr = RequiredArg(a, 7);
         double x = 0, y = 0;
         m.PerpendicularPoint(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), x, y);
         xr = Variant(x);
         yr = Variant(y);
         return Variant();
       }},
      {"PerpendCalc", kMethod,
       [](cMath& m, Args a) {
         Variant& xr = RequiredArg(a, 7);
         Variant& yr = RequiredArg(a, 8);
         double x = 0, y = 0;
         m.PerpendCalc(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), x, y);
         xr = Variant(x);
         yr = Variant(y);
         return Variant();
       }},
      {"RotatePoint", kMethod,
       [](cMath& m, Args a) {
         Variant& xr = RequiredArg(a, 5);
         Variant& yr = RequiredArg(a, 6);
         double x = 0, y = 0;
         // Angle is a float in the typed method, so its shortcut for 0 tests the single-precision
         // value.
         m.RotatePoint(D(a, 0), D(a, 1), D(a, 2), D(a, 3), S(a, 4), x, y);
         xr = Variant(x);
         yr = Variant(y);
         return Variant();
       }},
  };
}

}  // namespace mdv::drawing
