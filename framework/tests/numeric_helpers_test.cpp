/*
 * Exercises Math in two ways: direct C++ calls, and calls by name through base::CallByName as a
 * late-binding caller makes them. Rad, ArcCosRad and Angle read the pi field of their object, so
 * tests of these hold an instance, while the helpers that need no pi are called as statics. Nearly
 * all results are compared for exact equality, so the tests also fix where a value is rounded to
 * single precision. Failures are compared as error numbers through ErrorOf.
 */
#include "framework/engineering/numeric_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace {

using base::Variant;

using mdv::test::ErrorOf;

// Setting pi to 3 shows that the helpers read the field and not a constant: half a turn then comes
// back as exactly 3 from Rad, ArcCosRad and Angle alike.
TEST(MathHelpers, PiIsSettableAndUsed) {
  Math m;
  EXPECT_EQ(m.pi, 3.1415927f);
  EXPECT_EQ(m.Rad(180), 3.1415927f);
  m.pi = 3;
  EXPECT_EQ(m.Rad(180), 3.0f);
  EXPECT_EQ(m.ArcCosRad(-1), 3.0f);
  EXPECT_EQ(m.Angle(0, 0, -1, 0), 3.0);
}

TEST(MathHelpers, AngleFormedInSingle) {
  Math m;
  // Both angles are narrowed to float before they are combined with m.pi, so the expected values
  // carry single rounding. The double value of pi/4, 0.78539816339..., would fail against the
  // expected 0.78539818525...
  const float a45 = static_cast<float>(std::atan(1.0));
  const float a_small = static_cast<float>(std::atan(0.5));
  // Angles run counterclockwise from the positive x axis and stay non-negative: (0, -1) gives
  // three quarters of a turn, not minus a quarter, and (2, -1) gives 2 pi less atan(0.5). The
  // value 4.71238911151886 is 1.5 times the single pi kept in double.
  struct Case {
    float x2, y2;
    double expected;
  } cases[] = {
      {1, 1, 0.7853981852531433},
      {-1, 0, 3.1415927410125732},
      {0, -1, 4.71238911151886},
      {0, 1, 1.5707963705062866},
      {3, 0, 0},
      {0, 0, 0},
      {2, -1, static_cast<float>(m.pi + m.pi - a_small)},
      {-2, 1, static_cast<float>(m.pi - a_small)},
      {-1, -1, static_cast<float>(a45 + m.pi)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.Angle(0, 0, c.x2, c.y2), c.expected) << c.x2 << " " << c.y2;
  }
  EXPECT_EQ(m.Angle(2, 2, 2, 2), 0);
}

TEST(MathHelpers, IntersezioniretteAndSort) {
  float px = 7, py = 8, r = 0, s = 0;
  // The segments (0,0)-(2,0) and (1,-1)-(1,1) cross at (1,0), halfway along each, so r and s are
  // both 0.5.
  Math::Intersezionirette(0, 0, 2, 0, 1, -1, 1, 1, px, py, r, s);
  EXPECT_EQ(px, 1);
  EXPECT_EQ(py, 0);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(s, 0.5f);
  px = 7;
  // Parallel lines have no crossing: r and s become -1 and the point is left alone, which px shows
  // by keeping the 7 set just before.
  Math::Intersezionirette(0, 0, 2, 0, 0, 1, 2, 1, px, py, r, s);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(px, 7);

  // Sorting covers elements 1 to n. The 99 and -1 in element 0 would move if it were included, and
  // yy follows the order of xx.
  std::vector<float> xx{99, 3, 1, 2}, yy{-1, 30, 10, 20};
  Math::ordinavettore1(3, xx, yy);
  EXPECT_EQ(xx, (std::vector<float>{99, 1, 2, 3}));
  EXPECT_EQ(yy, (std::vector<float>{-1, 10, 20, 30}));
  std::vector<float> kx{0, 1, 1, 0.5f}, ky{0, 5, 6, 7};  // stable on equal keys
  Math::ordinavettore1(3, kx, ky);
  EXPECT_EQ(ky, (std::vector<float>{0, 7, 5, 6}));
  // A count of 1 or below leaves the arrays as they are, while a count of 5 over four elements
  // raises error 9.
  std::vector<float> one{0, 9}, other{0, 1};
  Math::ordinavettore1(1, one, other);
  Math::ordinavettore1(-4, one, other);
  EXPECT_EQ(one[1], 9);
  EXPECT_EQ(ErrorOf([&] { Math::ordinavettore1(5, xx, yy); }), 9);
}

TEST(MathHelpers, MinMaxSwapLog) {
  // The operands are equal in value but differ in kind, so the kind of the result tells which one
  // was returned.
  const Variant a(int16_t{2}), b(2.0);
  EXPECT_EQ(Math::Min(a, b).kind(), base::VarKind::Integer);  // tie: first
  EXPECT_EQ(Math::max(a, b).kind(), base::VarKind::Double);   // tie: second
  EXPECT_EQ(Math::Min(Variant(3.0), Variant(1.0)).ToDouble(), 1);
  EXPECT_EQ(Math::max(Variant(3.0), Variant(1.0)).ToDouble(), 3);
  Variant x(1.0), y("t");
  Math::Swap(x, y);
  EXPECT_EQ(x.ToString(), "t");
  EXPECT_EQ(Math::Log10(Variant(100.0)), 2);
  // Numeric text is converted first. The quotient of logarithms is written out because in double
  // arithmetic it need not be exactly 3.
  EXPECT_EQ(Math::Log10(Variant("1000")), std::log(1000.0) / std::log(10.0));
  EXPECT_EQ(ErrorOf([] { Math::Log10(Variant(0.0)); }), 5);
  EXPECT_EQ(ErrorOf([] { Math::Log10(Variant(-1.0)); }), 5);
  EXPECT_EQ(ErrorOf([] { Math::Log10(Variant("abc")); }), 13);
}

// Cotan answered nothing for x <= 0, where the cotangent is as defined as elsewhere.
TEST(MathHelpers, CotanOfNonPositiveAngles) {
  struct Case {
    float x;
  } cases[] = {{0.5f}, {-0.5f}, {-2}, {3}};
  for (const Case& c : cases) {
    const Variant v = Math::Cotan(c.x);
    EXPECT_EQ(v.kind(), base::VarKind::Double);
    EXPECT_EQ(v.ToDouble(), 1 / std::tan(static_cast<double>(c.x)));
  }
  // The tangent of 0 is 0, so the reciprocal raises error 11, division by zero.
  EXPECT_EQ(ErrorOf([] { Math::Cotan(0); }), 11);
}

TEST(MathHelpers, ArcCos) {
  Math m;
  EXPECT_EQ(m.ArcCos(0.5f), 60.0f);
  EXPECT_EQ(m.ArcCos(-1), 180.0f);
  EXPECT_EQ(m.ArcCos(1), 0.0f);
  // Outside -1 to 1 the two forms differ: ArcCos answers 0, ArcCosRad raises error 5.
  EXPECT_EQ(m.ArcCos(1.5f), 0.0f);
  EXPECT_EQ(m.ArcCos(0), 90.0f);
  EXPECT_EQ(m.ArcCosRad(-1), 3.1415927f);
  EXPECT_EQ(m.ArcCosRad(0.999999999f), 0.0f);  // rounds to 1 at 8 decimals
  // For 0.5 this is atan(-0.57735) + pi/2 = -0.5236 + 1.5708 = 1.0472, the 60 degrees seen above.
  EXPECT_EQ(m.ArcCosRad(0.5f), static_cast<float>(std::atan(-0.5 / std::sqrt(0.75)) + 2 * std::atan(1.0)));
  EXPECT_EQ(ErrorOf([&] { m.ArcCosRad(1.5f); }), 5);
  // cos(ArcCosRad(x)) gives x back to single precision.
  for (float x : {-0.9f, -0.3f, 0.2f, 0.75f}) EXPECT_NEAR(std::cos(m.ArcCosRad(x)), x, 2e-7);
}

TEST(MathHelpers, LateBound) {
  auto m = std::make_shared<Math>();
  const char* order[] = {"pi", "Log10", "Angle", "Intersezionirette", "ordinavettore1", "Swap",
                         "Cotan", "Min", "max", "Rad", "ArcCosRad", "ArcCos"};
  // Member ids are the positions in this list, so reordering or inserting members changes what
  // callers by id reach.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m->GetMemberId(order[i]), i) << order[i];
  std::vector<Variant> v{Variant(3.0)};
  base::CallByName(*m, "PI", base::InvokeKind::PropertyLet, v);
  EXPECT_EQ(base::CallByName(*m, "pi", base::InvokeKind::PropertyGet).ToSingle(), 3.0f);
  base::VariantArray xs = base::VariantArray::Vector(base::VarKind::Single, 0, 3);
  base::VariantArray ys = base::VariantArray::Vector(base::VarKind::Single, 0, 3);
  // The keys go in as 3, 2, 1 with 30, 20, 10 beside them. The sorted arrays are read back from
  // args, because the call changes its arguments in place.
  for (int i = 1; i <= 3; ++i) {
    xs.Set(i, Variant(static_cast<float>(4 - i)));
    ys.Set(i, Variant(static_cast<float>(10 * (4 - i))));
  }
  std::vector<Variant> args{Variant(int16_t{3}), Variant(xs), Variant(ys)};
  base::CallByName(*m, "ordinavettore1", base::InvokeKind::Method, args);
  EXPECT_EQ(args[1].array().at(1).ToSingle(), 1.0f);
  EXPECT_EQ(args[2].array().at(3).ToSingle(), 30.0f);
}

}  // namespace
}  // namespace mdv::framework
