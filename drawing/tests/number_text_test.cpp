/*
 * Pins down the exact results of the canvas's number and text conversions, in both directions,
 * through tables of inputs and expected values. Text is read with a comma or a point as the
 * decimal mark, and numbers are written with a point. Failures are part of what is pinned: most of
 * the functions raise a numbered error, which ErrorOf captures, while SafeValVar answers 0
 * instead. The tests share no state, so their order does not matter.
 */
#include "drawing/canvas/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

using mdv::test::ErrorOf;

// Reading stops at the first character that cannot continue the number: "1,234.5" becomes
// "1.234.5" and ends before the second point, giving 1.234.
TEST(NumberText, SafeValReadsCommaAsPoint) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12,5", 12.5},
      {"", 0},
      {"abc", 0},
      {"m7", 0},
      {" 7.25m", 7.25},
      {"1,234.5", 1.234},  // no thousands separators
      {"-3,5e2", -350},
      {"2.5E-1x", 0.25},
      {"  -0,001", -0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SafeVal(c.text), c.value);
  }
  EXPECT_EQ(ErrorOf([] { SafeVal("1e999"); }), base::kErrOverflow);
}

TEST(NumberText, SafeValVarNeverThrows) {
  const base::Variant from_text = SafeValVar(base::Variant("12,5"));
  EXPECT_EQ(from_text, base::Variant(12.5));
  EXPECT_EQ(SafeValVar(base::Variant(int16_t{3})), base::Variant(3.0));
  EXPECT_EQ(SafeValVar(base::Variant()), base::Variant(0.0));  // Empty reads as ""
  // No text to read, or a number that does not fit: the Integer 0.
  const base::Variant failures[] = {
      base::Variant::Null(),
      base::Variant(std::make_shared<base::Collection>()),
      base::Variant("1e999"),
      base::Variant(base::VariantArray::Vector(base::VarKind::Double, 0, 2)),
  };
  // "1e999" makes SafeVal raise an overflow error, yet here it must come back as 0.
  for (const base::Variant& v : failures) {
    SCOPED_TRACE(v.VarType());
    EXPECT_EQ(SafeValVar(v), base::Variant(int16_t{0}));
  }
}

// A segno of 0 drops the minus sign. Exact ties move away from zero: 0.125 at two decimals gives
// 0.13, where rounding half to even would give 0.12.
TEST(NumberText, FmtDecimals) {
  struct Case {
    double v;
    int32_t ndc;
    uint8_t segno;
    const char* text;
  };
  const Case cases[] = {
      {3.14159, 2, 1, "3.14"},
      {-2.5, 0, 0, "3"},       // sign dropped, then the nudge rounds up
      {-2.5, 0, 1, "-3"},      // nudged away from zero
      {0.125, 2, 1, "0.13"},
      {2.675, 2, 1, "2.68"},   // 2.67499999... in binary: the nudge decides
      {7, 0, 1, "7"},          // no point for whole numbers
      {0, 3, 1, "0.000"},
      {0, 0, 0, "0"},
      {-3.14159, 2, 1, "-3.14"},
      {-3.14159, 2, 0, "3.14"},
      {-0.000001, 2, 1, "-0.00"},  // the sign of a value that rounds to zero stays
      {9.999996, 5, 1, "10.00000"},  // the nudge stays below the fifth decimal
      {1398740.0, 6, 1, "1398740.000000"},
      {99.995, 2, 1, "100.00"},    // carry into a new digit
      {1234567.891, 1, 1, "1234567.9"},
      {1e20, 2, 1, "100000000000000000000.00"},
      {0.5, 0, 1, "1"},
      {123.456, 4, 1, "123.4560"},
  };
  for (const Case& c : cases) {
    // segno is not in the trace, so the two -2.5 rows carry the same label and differ by their
    // expected text.
    SCOPED_TRACE(std::to_string(c.v) + " ndc " + std::to_string(c.ndc));
    EXPECT_EQ(FmtDecimals(c.v, c.ndc, c.segno), c.text);
  }
  EXPECT_EQ(ErrorOf([] { FmtDecimals(1, -1, 1); }), base::kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { FmtDecimals(1.0 / 0.0, 2, 1); }), base::kErrOverflow);
}

// Padding goes on the left, but cutting keeps the start: "abc" at width 2 gives "ab".
TEST(NumberText, FixLenStrRightAligns) {
  struct Case {
    const char* s;
    int32_t n;
    const char* out;
  };
  const Case cases[] = {
      {"abc", 5, "  abc"},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"", 2, "  "},
      {"\xC3\xA8\xC3\xA0z", 2, "\xC3\xA8\xC3\xA0"},  // characters, not bytes
      {"\xC3\xA8", 3, "  \xC3\xA8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(FixLenStr(c.s, c.n), c.out);
  }
  EXPECT_EQ(ErrorOf([] { FixLenStr("abc", -1); }), base::kErrInvalidCall);
}

// A fraction below one has no zero before its point, and each comma in a text is replaced, not
// just the first.
TEST(NumberText, DotDecimalStr) {
  EXPECT_EQ(DotDecimalStr(base::Variant(2.5)), "2.5");
  EXPECT_EQ(DotDecimalStr(base::Variant(-0.25f)), "-.25");
  EXPECT_EQ(DotDecimalStr(base::Variant(int32_t{42})), "42");
  EXPECT_EQ(DotDecimalStr(base::Variant("1,5;2,5")), "1.5;2.5");
  EXPECT_EQ(ErrorOf([] { DotDecimalStr(base::Variant::Null()); }), base::kErrInvalidUseOfNull);
}

}  // namespace
}  // namespace mdv::drawing
