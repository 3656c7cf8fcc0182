/*
 * Converts a value between two units of a quantity by multiplying it with a factor found by pair
 * number. The constants are kept as decimal text in one table per quantity; on first use a table
 * is expanded into a square list of factors, which is then cached and shared by later calls. Typed
 * members and late-bound members both end in the same conversion routine, so they follow the same
 * rules for bad pairs and overflow. Coordinate conversion stands apart and raises an error.
 */
#include "framework/engineering/metric_convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"

namespace mdv::framework {

namespace {

// Each unit is a family and a decimal exponent within it. A pair within a family has
// the factor 10^(e_from - e_to); across families M(from, to) * 10^(e_from - e_to), M
// being the rounded engineering constant as written. The factor is the double nearest
// the decimal M * 10^k (built as text), so 9.80665 * 10^2 is 980.665 exactly as
// written, not a product rounded twice.
struct Unit {
  // Picks the row of Table::m when the unit is the source and the column when it is the target.
  int family;
  int e;
};

struct Exception {
  // Positions in Table::units, not families.
  int from, to;
  std::string_view factor;
};

struct Table {
  // The order fixes the pair numbers, so inserting or moving a unit renumbers the pairs.
  std::vector<Unit> units;
  std::vector<std::vector<std::string_view>> m;  // [from family][to family]
  std::vector<Exception> exceptions;
};

// Turns a constant and a power of ten into a double with a single rounding. "6.1023744e4" with
// shift -6 becomes "6.1023744e-2".
double Decimal(std::string_view text, int shift) {
  // A constant written with its own exponent ("6.1023744e4") adds it to the shift.
  const size_t e = text.find('e');
  if (e != std::string_view::npos) {
    int own = 0;
    // from_chars accepts a minus sign but no plus, so an exponent written "e+4" would be read as
    // 0.
    std::from_chars(text.data() + e + 1, text.data() + text.size(), own);
    shift += own;
    text = text.substr(0, e);
  }
  std::string s(text);
  if (shift != 0) s += "e" + std::to_string(shift);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The tables are built once and live until the program ends, so the returned reference stays
// valid.
const Table& TableOf(MetricQuantity q) {
  // Families: force K N L; lengths, areas, volumes M I F; pressure K N A Fp Pp;
  // unit weight G N I F; angles one family per unit.
  static const Table kForce{
      {{0, -3}, {0, 0}, {0, 3}, {1, 0}, {1, 3}, {1, 6}, {2, 0}, {1, -5}, {2, 3}},
      {{"1", "9.80665", "2.2046223"}, {"0.10197", "1", "0.22481"}, {"0.45359243", "4.44822", "1"}},
      {{1, 6, "2.204622345"}}};
  // Pairs within a family use the "1" on the diagonal: unit 0 to unit 2 is 1 with shift -3, or
  // 0.001.
  static const Table kDistance{
      {{0, -3}, {0, -2}, {0, 0}, {1, 0}, {2, 0}},
      {{"1", "39.370079", "3.2808399"}, {"0.0254", "1", "0.083333"}, {"0.3048", "12", "1"}},
      {}};
  static const Table kSurface{
      {{0, -6}, {0, -4}, {0, 0}, {1, 0}, {2, 0}},
      {{"1", "1550.0031", "10.76387"}, {"0.00064516", "1", "0.0069444"}, {"0.09290304", "144", "1"}},
      {}};
  // The exception replaces 61023.744, which the table gives for unit 2 to unit 3, by 61023.74.
  static const Table kVolume{
      {{0, -9}, {0, -6}, {0, 0}, {1, 0}, {2, 0}},
      {{"1", "6.1023744e4", "35.314667"},
       {"1.6387064e-5", "1", "0.0005787037"},
       {"0.028316847", "1728", "1"}},
      {{2, 3, "61023.74"}}};
  // Some units repeat a family and exponent, such as positions 5 and 10. They stay separate
  // entries because each has its own pair numbers; the factor between them is 1.
  static const Table kPressure{
      {{0, 4}, {0, 0}, {0, 7}, {0, 3}, {1, 4}, {1, 0}, {1, 7}, {1, 3}, {1, 10}, {1, 6}, {1, 0},
       {1, 3}, {1, 6}, {2, 0}, {3, 0}, {4, 0}},
      {{"1", "9.80665", "9.6784e-5", "0.20481614", "0.0014223"},
       {"0.10197", "1", "9.87e-6", "0.020886", "0.000145"},
       {"10332.3", "101325", "1", "2116.22", "14.696"},
       {"4.88243", "47.88", "0.000472541", "1", "0.0069445"},
       {"703.07", "6895", "0.068046", "144", "1"}},
      {}};
  static const Table kWeigth{
      {{0, 3}, {0, -3}, {0, 6}, {0, 0}, {0, 9}, {0, 3}, {1, 6}, {1, 0}, {1, 9}, {1, 3}, {1, 12},
       {1, 6}, {2, 0}, {3, 0}},
      {{"1", "9.80665", "3.6127292e-5", "0.062427961"},
       {"0.10197", "1", "3.685e-6", "0.0063654"},
       {"27679.905", "271447", "1", "1728"},
       {"16.018463", "157.087", "0.000578703704", "1"}},
      {}};
  // The exponents are all 0, so each constant is used without a shift.
  static const Table kAngoli{
      {{0, 0}, {1, 0}, {2, 0}},
      {{"1", "1.111111111", "0.017453292"},
       {"0.9", "1", "0.015707963"},
       {"57.29577951", "63.66197724", "1"}},
      {}};
  switch (q) {
    case MetricQuantity::Force: return kForce;
    case MetricQuantity::Distance: return kDistance;
    case MetricQuantity::Surface: return kSurface;
    case MetricQuantity::Volume: return kVolume;
    case MetricQuantity::Pressure: return kPressure;
    case MetricQuantity::Weigth: return kWeigth;
    case MetricQuantity::Angoli: break;
  }
  return kAngoli;
}

// Every factor of a quantity, indexed by the pair's value.
const std::vector<double>& FactorsOf(MetricQuantity q) {
  // One slot per MetricQuantity value, so a new quantity needs a larger array. An empty slot means
  // not built yet.
  static std::array<std::vector<double>, 7> cache;
  std::vector<double>& f = cache[static_cast<size_t>(q)];
  if (f.empty()) {
    const Table& t = TableOf(q);
    const int u = static_cast<int>(t.units.size());
    f.resize(static_cast<size_t>(u * u));
    for (int i = 0; i < u; ++i) {
      for (int j = 0; j < u; ++j) {
        const Unit& a = t.units[static_cast<size_t>(i)];
        const Unit& b = t.units[static_cast<size_t>(j)];
        // Pair number is from * units + to. For Distance, with 5 units, pair 3 goes from unit 0 to
        // unit 3: "39.370079" with shift -3 gives 0.039370079.
        double v = i == j ? 1.0
                          : Decimal(t.m[static_cast<size_t>(a.family)][static_cast<size_t>(b.family)],
                                    a.e - b.e);
        for (const Exception& x : t.exceptions) {
          // Applied last so that it overrides the computed factor; its text is taken without a
          // shift.
          if (x.from == i && x.to == j) v = Decimal(x.factor, 0);
        }
        f[static_cast<size_t>(i * u + j)] = v;
      }
    }
  }
  return f;
}

}  // namespace

int MetricConvert::UnitCount(MetricQuantity q) { return static_cast<int>(TableOf(q).units.size()); }

// Here 0 means that there is no such pair, as no table entry yields a zero factor.
double MetricConvert::Factor(MetricQuantity q, int pair) {
  const std::vector<double>& f = FactorsOf(q);
  if (pair < 0 || static_cast<size_t>(pair) >= f.size()) return 0;
  return f[static_cast<size_t>(pair)];
}

// The result type carries the outcome: a double on success, the Integer 0 for an unknown pair, a
// text when the product is not finite.
base::Variant MetricConvert::Convert(MetricQuantity q, double nVal, int pair) {
  const std::vector<double>& f = FactorsOf(q);
  if (pair < 0 || static_cast<size_t>(pair) >= f.size()) return base::Variant(int16_t{0});
  const double factor = f[static_cast<size_t>(pair)];
  // A unit paired with itself has a number divisible by units + 1: 0, 6, 12, 18 and 24 for 5
  // units. Returning before the finite check hands back even an infinite or NaN input unchanged.
  if (factor == 1.0 && pair % (UnitCount(q) + 1) == 0) return base::Variant(nVal);  // identity
  const double v = nVal * factor;
  if (!std::isfinite(v)) return base::Variant("Error");
  return base::Variant(v);
}

// The enumerator's integer value is used directly as the pair number, so each enumeration must
// follow the unit order of its table.
#define MDV_CONVERT_MEMBER(Name, Enum)                                      \
  base::Variant MetricConvert::SdMetricConvert_##Name(double nVal, Enum e) { \
    return Convert(MetricQuantity::Name, nVal, static_cast<int>(e));        \
  }
MDV_CONVERT_MEMBER(Force, sdConversionTypeForce)
MDV_CONVERT_MEMBER(Distance, sdConversionTypeDistance)
MDV_CONVERT_MEMBER(Surface, sdConversionTypeSurface)
MDV_CONVERT_MEMBER(Volume, sdConversionTypeVolume)
MDV_CONVERT_MEMBER(Pressure, sdConversionTypePressure)
MDV_CONVERT_MEMBER(Weigth, sdConversionTypeWeigth)
MDV_CONVERT_MEMBER(Angoli, sdConversionTypeAngoli)
#undef MDV_CONVERT_MEMBER

void MetricConvert::SdMetricConvert_CoordinateS(double&, double&, Fuso, sdConversionTypeCoordinates,
                                                std::string&, std::string&) {
  // It returned the input as if converted; a caller must learn that nothing was.
  throw base::Error(base::kErrInvalidCall, "Coordinate conversion is not supported");
}

std::string MetricConvert::Version() { return "1.0.0"; }
std::string MetricConvert::Copyright() { return ""; }
std::string MetricConvert::CompanyName() { return "quorvex"; }

std::vector<base::DispatchMember<MetricConvert>> MetricConvert::Members() {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  constexpr base::InvokeKind M = base::InvokeKind::Method;
  auto member = [](MetricQuantity q) {
    // q is captured by value because the inner function outlives this call. The pair arrives as a
    // plain number, so Convert's range check is what catches values outside the enumeration.
    return [q](MetricConvert&, Args a) {
      return Convert(q, RequiredArg(a, 0).ToDouble(), RequiredArg(a, 1).ToLong());
    };
  };
  return {
      {"SdMetricConvert_Force", M, member(MetricQuantity::Force)},
      {"SdMetricConvert_Distance", M, member(MetricQuantity::Distance)},
      {"SdMetricConvert_Surface", M, member(MetricQuantity::Surface)},
      {"SdMetricConvert_Volume", M, member(MetricQuantity::Volume)},
      {"SdMetricConvert_Pressure", M, member(MetricQuantity::Pressure)},
      {"SdMetricConvert_Weigth", M, member(MetricQuantity::Weigth)},
      {"SdMetricConvert_Angoli", M, member(MetricQuantity::Angoli)},
      {"SdMetricConvert_CoordinateS", M,
       [](MetricConvert&, Args) -> Variant {
         // Raised before an argument is read, so missing or mistyped arguments give this same
         // error.
         throw base::Error(base::kErrInvalidCall, "Coordinate conversion is not supported");
       }},
      {"Version", base::InvokeKind::PropertyGet, [](MetricConvert&, Args) { return Variant(Version()); }},
      {"Copyright", base::InvokeKind::PropertyGet,
       [](MetricConvert&, Args) { return Variant(Copyright()); }},
      {"CompanyName", base::InvokeKind::PropertyGet,
       [](MetricConvert&, Args) { return Variant(CompanyName()); }},
  };
}

}  // namespace mdv::framework
