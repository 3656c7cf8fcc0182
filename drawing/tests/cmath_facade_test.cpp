/*
 * Checks the drawing maths of cMath through two routes: direct C++ calls, and late-bound calls by
 * name with Variant arguments. The direct tests pin colour ramps, brightness, point-in-polygon,
 * and line and arc geometry to worked values, and compare the free function GradateColor with a
 * ramp stepped in doubles. The late-bound tests share a fixture that wraps one cMath in a Variant,
 * then check name lookup, argument conversion, results written back into the argument list, and
 * error numbers. The gradient table is state inside the object, so CreateGradateColors has to run
 * before GetGradateColor gives anything but 0.
 */
#include "drawing/canvas/cmath_facade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

using base::InvokeKind;
using base::Variant;

using mdv::test::ErrorOf;

// Red sits in the lowest byte, so Rgb(1, 2, 3) is 1 + 512 + 196608 = 0x030201. Channels are not
// masked: a value above 255 would carry into the next channel.
constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r + 256 * g + 65536 * b; }

TEST(CMath, GradientTable) {
  cMath m;
  // Before a ramp is created, the entries at both ends and in the middle read as 0.
  for (int16_t i : {int16_t{0}, int16_t{128}, int16_t{256}}) EXPECT_EQ(m.GetGradateColor(i), 0);
  m.CreateGradateColors(0, Rgb(255, 255, 255));
  struct Case {
    int16_t idx;
    int32_t colour;
  };
  // Entry i lies i + 1 steps from the first colour, with a step of 255/256 here. Entry 0 is 0.996,
  // rounded to 1; entry 127 is 128 steps, 127.5; entry 255 lands exactly on the end colour.
  // Indexes -1 and 257 fall outside the table and give 0 instead of an error.
  const Case to_white[] = {
      {-1, 0}, {257, 0}, {0, Rgb(1, 1, 1)}, {127, Rgb(128, 128, 128)},  // 127.5 to even
      {255, Rgb(255, 255, 255)}, {256, Rgb(255, 255, 255)},             // one step beyond, held
  };
  for (const Case& c : to_white) {
    SCOPED_TRACE(c.idx);
    EXPECT_EQ(m.GetGradateColor(c.idx), c.colour);
  }
  // Halves go to even on both sides: 0.5 -> 0 and 3.5 -> 4.
  m.CreateGradateColors(Rgb(0, 3, 0), Rgb(1, 4, 0));
  EXPECT_EQ(m.GetGradateColor(127), Rgb(0, 4, 0));
  // One step past the tie: 129/256 = 0.504 now rounds red up to 1, while green at 3.504 stays 4.
  EXPECT_EQ(m.GetGradateColor(128), Rgb(1, 4, 0));
  // Falling ramps are held at 0.
  m.CreateGradateColors(Rgb(255, 255, 255), 0);
  // The first entry is already one step down: 255 - 0.996 = 254.004, which rounds to 254.
  EXPECT_EQ(m.GetGradateColor(0), Rgb(254, 254, 254));
  EXPECT_EQ(m.GetGradateColor(255), 0);
  EXPECT_EQ(m.GetGradateColor(256), 0);
}

// The constant-time entry against the ramp stepped 1/256 at a time in doubles, for every
// pair of channel values, each pair also in the other channels swapped about.
TEST(CMath, GradateColorIsTheSteppedRamp) {
  // Counts the mismatches but reports just the first five, since the loops make about 16.8 million
  // comparisons and a broken formula would flood the log.
  std::int64_t wrong = 0;
  for (int32_t b = 0; b <= 255; ++b) {
    for (int32_t f = 0; f <= 255; ++f) {
      // Green runs the red ramp backwards and blue runs its complement, so a rising red meets a
      // falling green and blue. A mixed-up channel or a wrong sign therefore shows up.
      const int32_t back[3] = {b, f, 255 - b}, fore[3] = {f, b, 255 - f};
      double ch[3] = {double(back[0]), double(back[1]), double(back[2])};
      for (int32_t i = 0; i <= 256; ++i) {
        int32_t rounded[3];
        for (int k = 0; k < 3; ++k) {
          // The step is a whole number divided by 256, which a double holds exactly, so repeated
          // adding does not drift and ties stay true ties. The clamp matters at i = 256, one step
          // past the end colour.
          ch[k] = std::clamp(ch[k] + (fore[k] - back[k]) / 256.0, 0.0, 255.0);
          // nearbyint follows the current rounding mode, by default halves to even, the same rule
          // the table test expects.
          rounded[k] = static_cast<int32_t>(std::nearbyint(ch[k]));
        }
        const int32_t got = GradateColor(Rgb(back[0], back[1], back[2]), Rgb(fore[0], fore[1], fore[2]), i);
        if (got != Rgb(rounded[0], rounded[1], rounded[2]) && ++wrong <= 5) {
          ADD_FAILURE() << b << " " << f << " " << i << ": " << got;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(GradateColor(0, Rgb(255, 255, 255), -1), 0);
  EXPECT_EQ(GradateColor(0, Rgb(255, 255, 255), 257), 0);
  EXPECT_EQ(GradateColor(Rgb(1, 2, 3) | 0x7F000000, Rgb(1, 2, 3), 5), Rgb(1, 2, 3));  // fourth byte 0
}

TEST(CMath, ColorBrightNess) {
  struct Case {
    float value;
    float clamped;
    int32_t colour;
  };
  // The percentage becomes a shift of value * 255 / 100 added to the three channels, which are
  // then held to 0..255. For 50, the shift 128 turns 100, 150, 200 into 228, 278, 328, and the
  // last two stop at 255. For 0.5, the shift 1.275 rounds to 1.
  const Case cases[] = {
      {50, 50, Rgb(228, 255, 255)},    // delta 127.5 -> 128
      {10, 10, Rgb(126, 176, 226)},    // delta 25.5 -> 26
      {150, 100, Rgb(255, 255, 255)},  // clamped and written back
      {-100, -100, 0},
      {-150, -100, 0},
      {0.5f, 0.5f, Rgb(101, 151, 201)},
      {0, 0, Rgb(100, 150, 200)},
  };
  cMath m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The call writes the clamped percentage back through its argument, so it needs a modifiable
    // copy of the constant case.
    float value = c.value;
    EXPECT_EQ(m.ColorBrightNess(Rgb(100, 150, 200), value), c.colour);
    EXPECT_EQ(value, c.clamped);
  }
  float v = 0;
  EXPECT_EQ(m.ColorBrightNess(0x7F000000 | Rgb(1, 2, 3), v), Rgb(1, 2, 3));  // fourth byte 0
  EXPECT_EQ(m.ColorInvert(Rgb(10, 20, 30)), Rgb(245, 235, 225));
}

TEST(CMath, InsidePoly) {
  cMath m;
  // The ring is a 10 x 10 square in slots 1 to 5, with the fifth vertex repeating the first to
  // close it.
  const std::vector<double> x = {-1, 0, 10, 10, 0, 0};  // slot 0 unused
  const std::vector<double> y = {-1, 0, 0, 10, 10, 0};
  struct Case {
    double xp, yp;
    bool inside;
  };
  // The corner (10, 10) and the point (5, 10) on an edge count as inside. The point (-1, -1)
  // matches the filler in slot 0 and must stay outside.
  const Case cases[] = {{5, 5, true}, {15, 5, false}, {10, 10, true}, {5, 10, true}, {-1, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xp) + "," + std::to_string(c.yp));
    EXPECT_EQ(m.InsidePoly(x, y, 5, c.xp, c.yp), c.inside);
  }
  // Two vertices enclose no area, so the answer is false and not an error.
  EXPECT_FALSE(m.InsidePoly(x, y, 2, 5, 5));
  EXPECT_FALSE(m.InsidePoly(x, y, 0, 5, 5));
  // Six vertices would need slot 6, but the vectors end at slot 5.
  EXPECT_EQ(ErrorOf([&] { m.InsidePoly(x, y, 6, 5, 5); }), base::kErrSubscript);
  // Rings beyond 32768 vertices are tested, not refused.
  const int32_t nv = 40001;
  std::vector<double> bx(nv + 1), by(nv + 1);
  for (int32_t i = 1; i <= nv; ++i) {
    // Dividing by nv - 1 puts the last vertex at a full turn, back on the first, so this ring is
    // closed too.
    const double a = 2 * 3.141592653589793 * (i - 1) / (nv - 1);
    bx[static_cast<size_t>(i)] = 100 * std::cos(a);
    by[static_cast<size_t>(i)] = 100 * std::sin(a);
  }
  EXPECT_TRUE(m.InsidePoly(bx, by, nv, 1, 2));
  EXPECT_FALSE(m.InsidePoly(bx, by, nv, 101, 2));
}

TEST(CMath, LinesAnglesAndArcs) {
  cMath m;
  // Angles follow screen coordinates with y growing downwards: a point at +y lies at 270 degrees,
  // and one to the right and up at 45.
  EXPECT_EQ(m.GetAngle(0, 0, 0, 1), 270);
  EXPECT_NEAR(m.GetAngle(0, 0, 1, -1), 45, 1e-5);
  EXPECT_NEAR(m.GetAngle3(0, 0, 1, 1, -1, 1), 90, 1e-4);
  // The result falls short of 90 by atan(0.01) = 0.573 degrees, a deviation the test pins. The
  // call above, with no zero offsets from the corner, gives 90.
  EXPECT_NEAR(m.GetAngle3(0, 0, 1, 0, 0, 1), 89.427, 1e-3);
  EXPECT_EQ(m.GetPointSide(0, 0, 10, 0, 5, 5), 1);
  EXPECT_EQ(m.GetPointSide(0, 0, 10, 0, 5, -5), -1);
  // A point exactly on the line counts as side 1.
  EXPECT_EQ(m.GetPointSide(0, 0, 10, 0, 5, 0), 1);
  EXPECT_EQ(m.vMin(2, 3), 2);
  EXPECT_EQ(m.vMax(2, 3), 3);
  EXPECT_EQ(m.Dist(1, 1, 4, 5), 5);
  EXPECT_NEAR(m.DistanceFromLine(0, 10, 0, 0, 10, 10), std::sqrt(50.0), 1e-12);
  EXPECT_TRUE(m.CheckIntersection(0, 0, 2, 2, 0, 2, 2, 0));
  // Overlapping segments on the same vertical line do not count as intersecting.
  EXPECT_FALSE(m.CheckIntersection(0, 0, 0, 5, 0, 1, 0, 3));

  // The start values 7 and 8 reveal any write made when there is no intersection.
  double xi = 7, yi = 8;
  EXPECT_FALSE(m.GetIntersectionPoint(0, 0, 1, 1, 0, 1, 1, 2, xi, yi));  // parallel
  EXPECT_EQ(xi, 7);
  EXPECT_EQ(yi, 8);
  EXPECT_TRUE(m.GetIntersectionPoint(0, 0, 1, 1, 0, 2, 2, 0, xi, yi));
  EXPECT_EQ(xi, 1);
  EXPECT_EQ(yi, 1);

  double xr = 0, yr = 0;
  // The segment has length 5, so going 5 beyond its second point doubles it to (6, 8).
  m.ExtendLine(0, 0, 3, 4, 5, xr, yr);
  EXPECT_EQ(xr, 6);
  EXPECT_EQ(yr, 8);
  // A segment of zero length has no direction, so its end point comes back unchanged.
  m.ExtendLine(2, 2, 2, 2, 5, xr, yr);
  EXPECT_EQ(xr, 2);
  EXPECT_EQ(yr, 2);
  m.ExtendLine(0.1, 0.7, 0.3, 1.9, 0, xr, yr);
  EXPECT_EQ(xr, 0.3);
  EXPECT_EQ(yr, 1.9);
  m.PerpendicularPoint(0, 0, 10, 10, 0, 10, xr, yr);
  EXPECT_NEAR(xr, 5, 1e-6);
  EXPECT_NEAR(yr, 5, 1e-6);
  m.PerpendCalc(0, 0, 10, 0, 5, 0, 1, xr, yr);
  EXPECT_EQ(xr, 5);
  EXPECT_EQ(yr, 1);
  m.RotatePoint(1, 1, 2, 1, 90, xr, yr);
  EXPECT_NEAR(xr, 1, 1e-6);
  EXPECT_NEAR(yr, 2, 1e-12);
  // Turning by 0 must skip the arithmetic: subtracting and re-adding a centre of 1e8 would round
  // away digits of 0.1.
  m.RotatePoint(1e8, 3, 0.1, 0.7, 0, xr, yr);
  EXPECT_EQ(xr, 0.1);  // exactly the point
  EXPECT_EQ(yr, 0.7);

  double radius = 0;
  float s = 0, e = 0;
  // The radius comes from the end point, 2 from the centre, not from the start point at distance
  // 1.
  m.GetArc2P(0, 0, 1, 0, 0, 2, radius, s, e);
  EXPECT_EQ(radius, 2);
  EXPECT_NEAR(s, std::atan(0.01) * 180 / 3.141592653589793, 1e-3);  // start raised by 0.01
  EXPECT_EQ(e, 90);

  double xc = 9, yc = 9;
  float r = 9;
  m.GetArc3P(1, 0, 0, 1, -1, 0, xc, yc, r, s, e);
  EXPECT_NEAR(xc, 0, 1e-6);
  EXPECT_NEAR(yc, 0, 1e-6);
  EXPECT_NEAR(r, 1, 1e-6);
  EXPECT_NEAR(e, 180, 1e-3);
  m.GetArc3P(0, 0, 1, 0, 2, 0, xc, yc, r, s, e);  // collinear: all zero
  EXPECT_EQ(xc, 0);
  EXPECT_EQ(yc, 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
}

// The late-bound interface, reached as the program reaches it: an Object in a
// Variant, names in any case.
class CMathLateBound : public ::testing::Test {
 protected:
  // The argument vector is passed by reference because output parameters are read from it after
  // the call.
  Variant Call(const char* name, std::vector<Variant>& args) {
    return base::CallByName(object_, name, InvokeKind::Method, args);
  }

  // Must stay declared before object_, which is initialised from it. Both refer to the same cMath.
  std::shared_ptr<cMath> math_ = std::make_shared<cMath>();
  Variant object_{math_};
};

TEST_F(CMathLateBound, MembersInInterfaceOrderAnyCase) {
  // A name's position here is its expected member id, so the order matters as much as the
  // spelling.
  const char* names[] = {"getangle",          "GETANGLE3",        "insidePoly",
                         "GetPointSIDE",      "VMIN",             "vmax",
                         "colorbrightness",   "distancefromline", "getarc2p",
                         "GetArc3p",          "checkINTERSECTION", "DIST",
                         "getintersectionpoint", "GetGradateCOLOR", "creategradatecolors",
                         "COLORINVERT",       "extendline",       "perpendicularpoint",
                         "PERPENDCALC",       "rotatePOINT"};
  for (int id = 0; id < 20; ++id) {
    SCOPED_TRACE(names[id]);
    EXPECT_EQ(math_->GetMemberId(names[id]), id);
  }
  EXPECT_EQ(math_->GetMemberId("GetAngle2"), base::kNoMember);
}

TEST_F(CMathLateBound, ResultsAndWrittenBackArguments) {
  // An integer, a double and numeric text all convert to the numbers the method takes.
  std::vector<Variant> angle = {Variant(int16_t{0}), Variant(0.0), Variant("0"), Variant(1)};
  EXPECT_EQ(Call("gEtAnGlE", angle), Variant(270.0f));

  std::vector<Variant> arc = {Variant(1.0), Variant(0.0), Variant(0.0), Variant(1.0),
                              Variant(-1.0), Variant(0.0), Variant(), Variant(),
                              Variant(), Variant(), Variant()};
  EXPECT_TRUE(Call("getarc3P", arc).IsEmpty());
  EXPECT_EQ(arc[6].kind(), base::VarKind::Double);  // xc, yc Double
  EXPECT_EQ(arc[8].kind(), base::VarKind::Single);  // Radius, sAn, eAn Single
  EXPECT_NEAR(arc[8].ToDouble(), 1, 1e-6);
  EXPECT_NEAR(arc[10].ToDouble(), 180, 1e-3);
  EXPECT_EQ(arc[0], Variant(1.0));  // inputs are copies

  std::vector<Variant> bright = {Variant(Rgb(100, 150, 200)), Variant(int16_t{150})};
  EXPECT_EQ(Call("ColorBrightness", bright), Variant(Rgb(255, 255, 255)));
  EXPECT_EQ(bright[1], Variant(100.0f));  // the clamped value comes back

  // Text in the output slots proves that a false result leaves them alone, without even converting
  // them.
  std::vector<Variant> parallel = {Variant(0.0), Variant(0.0), Variant(1.0), Variant(1.0),
                                   Variant(0.0), Variant(1.0), Variant(1.0), Variant(2.0),
                                   Variant("keep"), Variant("me")};
  EXPECT_EQ(Call("GETINTERSECTIONPOINT", parallel), Variant(false));
  EXPECT_EQ(parallel[8], Variant("keep"));
  std::vector<Variant> crossing = {Variant(0.0), Variant(0.0), Variant(1.0), Variant(1.0),
                                   Variant(0.0), Variant(2.0), Variant(2.0), Variant(0.0),
                                   Variant(), Variant()};
  EXPECT_EQ(Call("getIntersectionPoint", crossing), Variant(true));
  EXPECT_EQ(crossing[8], Variant(1.0));
  EXPECT_EQ(crossing[9], Variant(1.0));

  // The ramp made by this call must survive until the next one, which reads it by index.
  std::vector<Variant> ramp = {Variant(0), Variant(Rgb(255, 255, 255))};
  Call("CreateGradateColors", ramp);
  std::vector<Variant> idx = {Variant(int16_t{0})};
  EXPECT_EQ(Call("getgradatecolor", idx), Variant(Rgb(1, 1, 1)));

  std::vector<Variant> rotate = {Variant(1.0), Variant(1.0), Variant(2.0), Variant(1.0),
                                 Variant(90.0), Variant(), Variant()};
  Call("RotatePoint", rotate);
  EXPECT_NEAR(rotate[5].ToDouble(), 1, 1e-6);
  EXPECT_NEAR(rotate[6].ToDouble(), 2, 1e-12);

  std::vector<Variant> extend = {Variant(0.0), Variant(0.0), Variant(3.0), Variant(4.0),
                                 Variant(5.0), Variant(), Variant()};
  Call("EXTENDline", extend);
  EXPECT_EQ(extend[5], Variant(6.0));
  EXPECT_EQ(extend[6], Variant(8.0));

  std::vector<Variant> side = {Variant(0.0), Variant(0.0), Variant(10.0), Variant(0.0),
                               Variant("5"), Variant(-5.0)};
  EXPECT_EQ(Call("getpointside", side), Variant(int16_t{-1}));
}

TEST_F(CMathLateBound, InsidePolyTakesArrays) {
  // Dim x(5): slots 0..5, the ring in 1..5.
  base::VariantArray xs = base::VariantArray::Vector(base::VarKind::Double, 0, 5);
  base::VariantArray ys = base::VariantArray::Vector(base::VarKind::Double, 0, 5);
  const double x[] = {0, 0, 10, 10, 0, 0};
  const double y[] = {0, 0, 0, 10, 10, 0};
  for (int32_t i = 0; i <= 5; ++i) {
    xs.Set(i, Variant(x[i]));
    ys.Set(i, Variant(y[i]));
  }
  std::vector<Variant> inside = {Variant(xs), Variant(ys), Variant(5), Variant(5.0),
                                 Variant(5.0)};
  EXPECT_EQ(Call("insidepoly", inside), Variant(true));
  std::vector<Variant> outside = {Variant(xs), Variant(ys), Variant(5), Variant(15.0),
                                  Variant(5.0)};
  EXPECT_EQ(Call("INSIDEPOLY", outside), Variant(false));
  // The bounds check also holds for Variant arrays: a count of 6 passes the last slot, 5.
  std::vector<Variant> too_many = {Variant(xs), Variant(ys), Variant(6), Variant(5.0),
                                   Variant(5.0)};
  EXPECT_EQ(ErrorOf([&] { Call("InsidePoly", too_many); }), base::kErrSubscript);
  std::vector<Variant> not_array = {Variant(1.0), Variant(ys), Variant(5), Variant(5.0),
                                    Variant(5.0)};
  EXPECT_EQ(ErrorOf([&] { Call("InsidePoly", not_array); }), base::kErrTypeMismatch);
}

TEST_F(CMathLateBound, Errors) {
  std::vector<Variant> short_args = {Variant(0.0), Variant(0.0), Variant(1.0)};
  EXPECT_EQ(ErrorOf([&] { Call("GetAngle", short_args); }), base::kErrWrongArguments);
  // ExtendLine takes seven arguments; the second output is left off here.
  std::vector<Variant> missing_out = {Variant(0.0), Variant(0.0), Variant(3.0), Variant(4.0),
                                      Variant(5.0), Variant()};
  EXPECT_EQ(ErrorOf([&] { Call("ExtendLine", missing_out); }), base::kErrWrongArguments);
  EXPECT_EQ(missing_out[5], Variant());  // nothing written before the check
  std::vector<Variant> text = {Variant("north"), Variant(0.0), Variant(1.0), Variant(1.0)};
  EXPECT_EQ(ErrorOf([&] { Call("Dist", text); }), base::kErrTypeMismatch);
  std::vector<Variant> none;
  EXPECT_EQ(ErrorOf([&] { Call("Area", none); }), base::kErrNoSuchMember);
  // 40000 does not fit the 16-bit index, so the conversion fails with overflow, whereas an index
  // such as 257 that fits simply reads as 0.
  std::vector<Variant> big_index = {Variant(40000)};
  EXPECT_EQ(ErrorOf([&] { Call("GetGradateColor", big_index); }), base::kErrOverflow);
}

}  // namespace
}  // namespace mdv::drawing
