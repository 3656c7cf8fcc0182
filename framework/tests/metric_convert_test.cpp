/*
 * Checks the unit conversions: how a pair of units is numbered, which factor belongs to it, and
 * what comes back when the pair or the result is out of range. A pair is one integer, the source
 * unit times the number of units plus the target unit, and it selects a factor that multiplies the
 * value. The results are variants, so their kind is tested as well as their value. The last test
 * reaches the same members by name.
 */
#include "framework/engineering/metric_convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"

namespace mdv::framework {
namespace {

using base::Variant;
using MC = MetricConvert;
using F = sdConversionTypeForce;
using D = sdConversionTypeDistance;
using V = sdConversionTypeVolume;
using P = sdConversionTypePressure;
using W = sdConversionTypeWeigth;
using A = sdConversionTypeAngoli;

// Checking the kind first keeps the Integer 0 of a bad pair or the "Error" text of an overflow
// from passing as a number.
double Num(const Variant& v) {
  EXPECT_EQ(v.kind(), base::VarKind::Double);
  return v.ToDouble();
}

TEST(MetricConvert, EnumerationValuesFollowTheUnitOrder) {
  EXPECT_EQ(static_cast<int>(F::Grammi_To_Grammi), 0);
  // Force has nine units, so source 1 and target 3 give 1 * 9 + 3 = 12, and the last pair is 8 * 9
  // + 8 = 80.
  EXPECT_EQ(static_cast<int>(F::Kilogrammi_To_Newton), 1 * 9 + 3);
  EXPECT_EQ(static_cast<int>(F::Kips_To_Kips), 80);
  EXPECT_EQ(static_cast<int>(P::KgCentimetriQuadri_To_KNewCentimetriQuadri), 6);
  // Pressure has 16 units: source 6 and target 0 give 6 * 16 + 0 = 96, while the reverse pair
  // above is 0 * 16 + 6 = 6.
  EXPECT_EQ(static_cast<int>(P::KNewtCentimetriQuadri_To_KgCentimetriQuadri), 96);
  EXPECT_EQ(static_cast<int>(P::LibbreIncQuadri_To_LibbreIncQuadri), 255);
  EXPECT_EQ(static_cast<int>(W::LibbreFtCubo_To_LibbreFtCubo), 195);
  EXPECT_EQ(static_cast<int>(A::Radianti_To_Centesimali), 7);
  EXPECT_EQ(static_cast<int>(sdConversionTypeCoordinates::Geografiche_To_GaussBoaga), 1);
  EXPECT_EQ(static_cast<int>(Fuso::Fuso_Est), 2);
  const struct {
    MetricQuantity q;
    int u;
  } counts[] = {{MetricQuantity::Force, 9},    {MetricQuantity::Distance, 5},
                {MetricQuantity::Surface, 5},  {MetricQuantity::Volume, 5},
                {MetricQuantity::Pressure, 16}, {MetricQuantity::Weigth, 14},
                {MetricQuantity::Angoli, 3}};
  for (const auto& c : counts) {
    EXPECT_EQ(MC::UnitCount(c.q), c.u);
    // i * u + i is a unit paired with itself, whose factor must be exactly 1 so that the value
    // passes through unchanged.
    for (int i = 0; i < c.u; ++i) EXPECT_EQ(MC::Factor(c.q, i * c.u + i), 1.0);
  }
}

// The factors are the written decimals, so each row compares with the double nearest
// that decimal as the compiler reads it.
TEST(MetricConvert, FactorsAsWritten) {
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Kilogrammi_To_Newton)), 9.80665);
  // The way back has its own rounded constant and is not computed as 1 / 9.80665, which would be
  // about 0.1019716.
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Newton_To_Kilogrammi)), 0.10197);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Kilogrammi_To_Libbre)), 2.204622345);
  // The expected side repeats the same multiplication, so both sides round alike and can be
  // compared exactly. The digits differ from the kilogram row: 1000 grams give 2.2046223, one
  // kilogram gives 2.204622345.
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1000, F::Grammi_To_Libbre)), 1000 * 0.0022046223);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Tonnellate_To_Libbre)), 2204.6223);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Grammi_To_Dina)), 980.665);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Dina_To_Grammi)), 0.0010197);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Kips_To_Newton)), 4448.22);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::KNewton_To_Newton)), 1000);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(1, F::Libbre_To_Kips)), 0.001);

  EXPECT_EQ(Num(MC::SdMetricConvert_Distance(12, D::Pollici_To_Piedi)), 12 * 0.083333);
  // Twelve inches come to 0.999996 feet and not 1, because 0.083333 is cut off after six decimals.
  EXPECT_NEAR(Num(MC::SdMetricConvert_Distance(12, D::Pollici_To_Piedi)), 0.999996, 1e-15);
  EXPECT_EQ(Num(MC::SdMetricConvert_Distance(1, D::Millimetri_To_Pollici)), 0.039370079);
  EXPECT_EQ(Num(MC::SdMetricConvert_Distance(1, D::Piedi_To_Centimetri)), 30.48);
  EXPECT_EQ(Num(MC::SdMetricConvert_Distance(1, D::Metri_To_Millimetri)), 1000);
  EXPECT_EQ(Num(MC::SdMetricConvert_Surface(1, sdConversionTypeSurface::PiediQuadri_To_PolliciQuadri)), 144);
  EXPECT_EQ(Num(MC::SdMetricConvert_Surface(1, sdConversionTypeSurface::CentimetriQuadri_To_MetriQuadri)), 1e-4);

  EXPECT_EQ(Num(MC::SdMetricConvert_Volume(1, V::MetriCubi_To_PolliciCubi)), 61023.74);
  EXPECT_EQ(Num(MC::SdMetricConvert_Volume(1000000, V::CentimetriCubi_To_PolliciCubi)), 1000000 * 0.061023744);
  // A million cubic centimetres give 61023.744, but the cubic metre row above gives 61023.74; the
  // two constants are written with different precision.
  EXPECT_NEAR(Num(MC::SdMetricConvert_Volume(1000000, V::CentimetriCubi_To_PolliciCubi)), 61023.744, 1e-9);
  EXPECT_EQ(Num(MC::SdMetricConvert_Volume(1, V::MillimetriCubi_To_PolliciCubi)), 6.1023744e-5);
  EXPECT_EQ(Num(MC::SdMetricConvert_Volume(1, V::PolliciCubi_To_MillimetriCubi)), 16387.064);

  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_Pascal)), 98066.5);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_NewtMetriQuadri)), 98066.5);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_KPascal)), 98.0665);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_MPascal)), 0.0980665);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_KNewCentimetriQuadri)), 0.00980665);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_LibbreIncQuadri)), 14.223);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::KgCentimetriQuadri_To_Atmosfera)), 0.96784);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::Pascal_To_LibbreIncQuadri)), 0.000145);
  EXPECT_EQ(Num(MC::SdMetricConvert_Pressure(1, P::Atmosfera_To_KgCentimetriQuadri)), 1.03323);

  EXPECT_EQ(Num(MC::SdMetricConvert_Weigth(1, W::GrammiCentimetriCubo_To_TonnMetriCubo)), 1);
  EXPECT_EQ(Num(MC::SdMetricConvert_Weigth(1, W::TonnMetriCubo_To_KNewMetriCubo)), 9.80665);
  EXPECT_EQ(Num(MC::SdMetricConvert_Weigth(1, W::KNewMetriCubo_To_LibbreFtCubo)), 6.3654);

  EXPECT_EQ(Num(MC::SdMetricConvert_Angoli(180, A::Sessagesimali_To_Radianti)), 180 * 0.017453292);
  // The factor is cut to nine decimals, so half a turn comes out about 9e-8 below pi.
  EXPECT_NEAR(Num(MC::SdMetricConvert_Angoli(180, A::Sessagesimali_To_Radianti)), 3.14159256, 1e-12);
  EXPECT_EQ(Num(MC::SdMetricConvert_Angoli(1, A::Centesimali_To_Sessagesimali)), 0.9);
}

TEST(MetricConvert, TwinUnitsShareEveryFactor) {
  const int u = 16;
  const int twins[][2] = {{5, 10}, {7, 11}, {9, 12}};  // N/m2 Pa, kN/m2 kPa, MN/m2 MPa
  for (const auto& t : twins) {
    for (int k = 0; k < u; ++k) {
      // The first check compares the twins as source units, the second as target units. For units
      // 5 and 10 with k = 0 these are pairs 80 and 160, then 5 and 10.
      EXPECT_EQ(MC::Factor(MetricQuantity::Pressure, t[0] * u + k),
                MC::Factor(MetricQuantity::Pressure, t[1] * u + k));
      EXPECT_EQ(MC::Factor(MetricQuantity::Pressure, k * u + t[0]),
                MC::Factor(MetricQuantity::Pressure, k * u + t[1]));
    }
  }
}

TEST(MetricConvert, RoundTripsWithinTheRoundingOfTheConstants) {
  // Within one family a trip there and back is exact to a double's rounding; across
  // families the written constants are rounded, the coarsest (N/m2 against lbf/in2,
  // 0.000145 and 6895) to 3 parts in 10,000.
  const MetricQuantity all[] = {MetricQuantity::Force, MetricQuantity::Distance, MetricQuantity::Surface,
                                MetricQuantity::Volume, MetricQuantity::Pressure, MetricQuantity::Weigth,
                                MetricQuantity::Angoli};
  for (MetricQuantity q : all) {
    const int u = MC::UnitCount(q);
    for (int i = 0; i < u; ++i) {
      for (int j = 0; j < u; ++j) {
        const double there = MC::Convert(q, 7.5, i * u + j).ToDouble();
        // Swapping i and j gives the number of the opposite pair, so the value goes back through
        // the separately written constant.
        const double back = MC::Convert(q, there, j * u + i).ToDouble();
        // Dividing by the starting value makes the tolerance relative. The coarsest pair gives
        // 0.000145 * 6895 = 0.999775, which is off by about 2.3e-4 and still fits.
        EXPECT_NEAR(back / 7.5, 1, 3e-4) << static_cast<int>(q) << " " << i << " " << j;
      }
    }
  }
  // Kilogram-force to newton and back is not 1.
  EXPECT_NE(9.80665 * 0.10197, 1.0);
  EXPECT_EQ(Num(MC::SdMetricConvert_Force(Num(MC::SdMetricConvert_Force(1, F::Kilogrammi_To_Newton)),
                                          F::Newton_To_Kilogrammi)),
            9.80665 * 0.10197);
}

TEST(MetricConvert, BadPairsOverflowAndCoordinates) {
  // 81 is the first number past the last valid force pair, 80, and -1 lies just below the first.
  // Both give an Integer 0 and no error.
  for (int bad : {999, -1, 81}) {
    const Variant v = MC::SdMetricConvert_Force(1, static_cast<F>(bad));
    EXPECT_EQ(v.kind(), base::VarKind::Integer);
    EXPECT_EQ(v.ToInteger(), 0);
  }
  // 1E308 times 1000 exceeds the largest double, so the answer is a text instead of an infinity.
  // The same value converted to its own unit stays in range.
  const Variant big = MC::SdMetricConvert_Distance(1E308, D::Metri_To_Millimetri);
  EXPECT_EQ(big.kind(), base::VarKind::String);
  EXPECT_EQ(big.ToString(), "Error");
  EXPECT_EQ(MC::SdMetricConvert_Distance(1E308, D::Metri_To_Metri).ToDouble(), 1E308);

  double nord = 5000000, est = 1500000;
  std::string lat = "keep", lon = "keep";
  // The coordinate conversion is expected to raise error 5 before writing to its reference
  // arguments, so lat and nord must still hold what they were given.
  try {
    MC::SdMetricConvert_CoordinateS(nord, est, Fuso::Fuso_Ovest,
                                    sdConversionTypeCoordinates::GaussBoaga_To_Geografiche, lat, lon);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 5);
  }
  EXPECT_EQ(lat, "keep");
  EXPECT_EQ(nord, 5000000);
}

TEST(MetricConvert, LateBound) {
  auto m = std::make_shared<MetricConvert>();
  const char* order[] = {"SdMetricConvert_Force", "SdMetricConvert_Distance", "SdMetricConvert_Surface",
                         "SdMetricConvert_Volume", "SdMetricConvert_Pressure", "SdMetricConvert_Weigth",
                         "SdMetricConvert_Angoli", "SdMetricConvert_CoordinateS", "Version", "Copyright",
                         "CompanyName"};
  // The position in the list is the expected member id, so the order of these names is part of the
  // check.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m->GetMemberId(order[i]), i) << order[i];
  // 12 is the kilogram to newton pair passed as a plain integer, and the lower-case name below
  // must still find the member.
  std::vector<Variant> args{Variant(1.0), Variant(int32_t{12})};
  EXPECT_EQ(base::CallByName(*m, "sdmetricconvert_force", base::InvokeKind::Method, args).ToDouble(), 9.80665);
  EXPECT_EQ(base::CallByName(*m, "Version", base::InvokeKind::PropertyGet).ToString(), "1.0.0");
  EXPECT_EQ(base::CallByName(*m, "CompanyName", base::InvokeKind::PropertyGet).ToString(), "quorvex");
}

}  // namespace
}  // namespace mdv::framework
