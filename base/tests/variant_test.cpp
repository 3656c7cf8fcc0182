/*
 * Checks the Variant value type: the kind and type code each way of building one gives, its
 * conversions to numbers, Booleans and text, the comparison of two values, and how arrays store,
 * convert and resize their elements. Many tests walk a table of named cases, where a case names
 * either the expected value or the error number the call must raise. Two notions of equality are
 * in play: operator== wants the same kind and content, while Compare finds 1 and 1.0 equal.
 * Expected Variants must therefore be built with the exact kind.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/tests/error_of.h"

namespace mdv::base {
namespace variant_test {

// Stands in for a real object where only identity and reference count are of interest.
class Dummy : public Object {
 public:
  int GetMemberId(std::string_view) const override { return kNoMember; }
  Variant Invoke(int, InvokeKind, std::span<Variant>) override { return {}; }
};

using mdv::test::ErrorOf;

// Builds a one-dimensional Double array whose first subscript is lower. Passing a size_t to Set
// addresses storage from 0 whatever the lower bound, so with the default DoubleArray({7}) has its
// 7 at subscript 1.
Variant DoubleArray(std::vector<double> values, int32_t lower = 1) {
  VariantArray a(VarKind::Double, {ArrayBound{static_cast<int32_t>(values.size()), lower}});
  for (size_t i = 0; i < values.size(); ++i) a.Set(i, values[i]);
  return Variant(std::move(a));
}

TEST(Variant, KindsAndTypeCodes) {
  struct Case {
    const char* name;
    Variant value;
    VarKind kind;
    // An array adds 8192 to the code of its element kind, so an array of Doubles has 8197 here
    // while its kind stays Double.
    int var_type;
  };
  const Case cases[] = {
      {"default", Variant(), VarKind::Empty, 0},
      {"null", Variant::Null(), VarKind::Null, 1},
      {"int16", Variant(int16_t{7}), VarKind::Integer, 2},
      {"int32", Variant(7), VarKind::Long, 3},
      {"float", Variant(1.5f), VarKind::Single, 4},
      {"double", Variant(1.5), VarKind::Double, 5},
      {"currency", Variant::Currency(1.5), VarKind::Currency, 6},
      {"date", Variant::Date(36526), VarKind::Date, 7},
      {"literal", Variant("x"), VarKind::String, 8},
      {"string", Variant(std::string("x")), VarKind::String, 8},
      {"nothing", Variant::Nothing(), VarKind::Object, 9},
      {"missing", Variant::Missing(), VarKind::Error, 10},
      {"bool", Variant(true), VarKind::Boolean, 11},
      {"byte", Variant::Byte(200), VarKind::Byte, 17},
      {"double array", DoubleArray({1, 2}), VarKind::Double, 8192 + 5},
      {"variant array", Variant(VariantArray(VarKind::Variant, {{2, 0}})), VarKind::Variant,
       8192 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.VarType(), c.var_type);
    EXPECT_EQ(c.value.IsArray(), c.var_type >= 8192);
    // Missing is held as the Error kind and Nothing as an Object without an instance, so in this
    // table the kind alone decides both answers.
    EXPECT_EQ(c.value.IsMissing(), c.kind == VarKind::Error);
    EXPECT_EQ(c.value.IsObject(), c.kind == VarKind::Object);
  }
  // Checked when compiling, so a payload that makes Variant too large stops the build.
  static_assert(sizeof(Variant) <= 40, "a Variant must stay cheap to copy");
  // A pointer to a derived class converts implicitly, without a cast to a pointer to Object first.
  Variant from_derived = std::make_shared<Dummy>();
  EXPECT_TRUE(from_derived.IsObject());
  EXPECT_FALSE(from_derived.IsNothing());
}

TEST(Variant, ToDouble) {
  struct Case {
    const char* name;
    Variant value;
    double expected;
    // 0 means the conversion must succeed; otherwise this is the error number and expected is not
    // looked at.
    int error;
  };
  // True counts as -1. Text may have outer blanks or be hexadecimal, but it must be a number as a
  // whole: 12abc is refused here, though TextRecordReader::ReadNumber takes 12 from it. Null has
  // an error of its own, while the other refused values are type mismatches. The Single case
  // expects 0.1f widened, which is not the double 0.1.
  const Case cases[] = {
      {"empty", Variant(), 0, 0},
      {"true", Variant(true), -1, 0},
      {"false", Variant(false), 0, 0},
      {"int16", Variant(int16_t{-5}), -5, 0},
      {"byte", Variant::Byte(200), 200, 0},
      {"single", Variant(0.1f), static_cast<double>(0.1f), 0},
      {"currency", Variant::Currency(1.2345), 1.2345, 0},
      {"date", Variant::Date(2.5), 2.5, 0},
      {"numeric text", Variant(" 12.5 "), 12.5, 0},
      {"hex text", Variant("&H10"), 16, 0},
      {"junk text", Variant("12abc"), 0, kErrTypeMismatch},
      {"empty text", Variant(""), 0, kErrTypeMismatch},
      {"comma text", Variant("1,5"), 0, kErrTypeMismatch},
      {"null", Variant::Null(), 0, kErrInvalidUseOfNull},
      {"nothing", Variant::Nothing(), 0, kErrTypeMismatch},
      {"missing", Variant::Missing(), 0, kErrTypeMismatch},
      {"array", DoubleArray({1}), 0, kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_EQ(c.value.ToDouble(), c.expected);
    } else {
      EXPECT_EQ(ErrorOf([&] { c.value.ToDouble(); }), c.error);
    }
  }
}

TEST(Variant, WholeNumberAndSingleConversions) {
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
  EXPECT_EQ(Variant(2.5).ToLong(), 2);
  EXPECT_EQ(Variant("3.5").ToLong(), 4);
  EXPECT_EQ(Variant(true).ToInteger(), -1);
  EXPECT_EQ(Variant(-0.5f).ToInteger(), 0);
  EXPECT_EQ(Variant::Currency(2.5).ToLong(), 2);
  // 255.4 is above the largest Byte but rounds to 255, so it still fits.
  EXPECT_EQ(Variant(255.4).ToByte(), 255);
  EXPECT_EQ(Variant(0.1).ToSingle(), 0.1f);
  // 40000 fits a Long but not the 16 bits of an Integer, whose largest value is 32767; a value out
  // of range is an error and is not wrapped.
  EXPECT_EQ(ErrorOf([] { Variant(40000).ToInteger(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant(1e10f).ToLong(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant(256).ToByte(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant(1e300).ToSingle(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant::Null().ToLong(); }), kErrInvalidUseOfNull);
}

TEST(Variant, ToBool) {
  struct Case {
    const char* name;
    Variant value;
    bool expected;
    int error;
  };
  // A number is true unless it is exactly zero, so even 1e-300 is true and nothing is rounded
  // first. Text may be True or False in any case, with outer blanks, or a number; "yes" is neither
  // and is refused.
  const Case cases[] = {
      {"True text", Variant("tRuE"), true, 0},
      {"False text", Variant(" FALSE "), false, 0},
      {"zero text", Variant("0"), false, 0},
      {"number text", Variant("-2.5"), true, 0},
      {"zero", Variant(0.0), false, 0},
      {"tiny", Variant(1e-300), true, 0},
      {"empty", Variant(), false, 0},
      {"long", Variant(3), true, 0},
      {"other text", Variant("yes"), false, kErrTypeMismatch},
      {"null", Variant::Null(), false, kErrInvalidUseOfNull},
      {"object", Variant::Nothing(), false, kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_EQ(c.value.ToBool(), c.expected);
    } else {
      EXPECT_EQ(ErrorOf([&] { c.value.ToBool(); }), c.error);
    }
  }
}

TEST(Variant, ToString) {
  struct Case {
    const char* name;
    Variant value;
    const char* expected;
  };
  // Currency counts ten-thousandths, so a scaled 123450000 is 12345 and -1 is -.0001. A date at
  // midnight shows no time, and a time on day 0 shows no date: 0.5 is just 12:00:00. Single 0.1f
  // prints as .1, without the digits that widening it to a double would bring in.
  const Case cases[] = {
      {"empty", Variant(), ""},
      {"true", Variant(true), "True"},
      {"false", Variant(false), "False"},
      {"int16", Variant(int16_t{-7}), "-7"},
      {"int32", Variant(42), "42"},
      {"byte", Variant::Byte(255), "255"},
      {"double", Variant(0.5), ".5"},
      {"big double", Variant(1e15), "1E+15"},
      {"single", Variant(0.1f), ".1"},
      {"currency", Variant::Currency(1.5), "1.5"},
      {"currency whole", Variant::CurrencyScaled(123450000), "12345"},
      {"currency tiny", Variant::CurrencyScaled(-1), "-.0001"},
      {"currency extreme", Variant::CurrencyScaled(INT64_MIN), "-922337203685477.5808"},
      {"date", Variant::Date(36526), "2000-01-01"},
      {"date time", Variant::Date(36526.75), "2000-01-01 18:00:00"},
      {"time only", Variant::Date(0.5), "12:00:00"},
      {"string", Variant("città"), "città"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.ToString(), c.expected);
  }
  // Empty gives an empty text, but Null, Nothing and Missing have no text at all and raise an
  // error.
  EXPECT_EQ(ErrorOf([] { Variant::Null().ToString(); }), kErrInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { Variant::Nothing().ToString(); }), kErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant::Missing().ToString(); }), kErrTypeMismatch);
}

TEST(Variant, FactoriesCheckTheirRange) {
  // 1.23456 times 10000 is 12345.6, which rounds to 12346; the negative value rounds to the same
  // distance from zero.
  EXPECT_EQ(Variant::Currency(1.23456).CurrencyScaledValue(), 12346);
  EXPECT_EQ(Variant::Currency(-1.23456).CurrencyScaledValue(), -12346);
  EXPECT_EQ(Variant::Currency(0.5).CurrencyScaledValue(), 5000);
  // The 64-bit scaled value ends near 9.22e14, so 1e15 cannot be held. NaN is reported as an
  // overflow too.
  EXPECT_EQ(ErrorOf([] { Variant::Currency(1e15); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant::Currency(std::nan("")); }), kErrOverflow);
  // Three million days after day 0, 1899-12-30, lies past the year 9999, and 700000 days before it
  // lies ahead of the year 1; both are refused.
  EXPECT_EQ(ErrorOf([] { Variant::Date(3e6); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Variant::Date(-7e5); }), kErrOverflow);
  EXPECT_EQ(Variant::Date(-1.5).DateSerial(), -1.5);
  EXPECT_EQ(ErrorOf([] { Variant(1.0).DateSerial(); }), kErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant(1).StringValue(); }), kErrTypeMismatch);
}

TEST(Variant, IsNumericFollowsTheClassicRules) {
  struct Case {
    const char* name;
    Variant value;
    bool expected;
  };
  const Case cases[] = {
      {"empty", Variant(), true},
      {"bool", Variant(false), true},
      {"currency", Variant::Currency(1), true},
      {"number text", Variant(" 1e3 "), true},
      {"huge text", Variant("1e999"), true},
      {"junk text", Variant("1x"), false},
      {"date", Variant::Date(1), false},
      {"null", Variant::Null(), false},
      {"nothing", Variant::Nothing(), false},
      {"array", DoubleArray({1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.IsNumeric(), c.expected);
  }
}

TEST(Variant, ConvertTo) {
  // Because == is strict about kinds, this also proves that the result is an Integer and not a
  // Long.
  EXPECT_EQ(Variant("12").ConvertTo(VarKind::Integer), Variant(int16_t{12}));
  EXPECT_EQ(Variant(3.7).ConvertTo(VarKind::Long), Variant(4));
  EXPECT_EQ(Variant(1).ConvertTo(VarKind::String), Variant("1"));
  EXPECT_EQ(Variant(1.5).ConvertTo(VarKind::Boolean), Variant(true));
  EXPECT_EQ(Variant(7).ConvertTo(VarKind::Currency), Variant::CurrencyScaled(70000));
  EXPECT_EQ(Variant(2.0).ConvertTo(VarKind::Date), Variant::Date(2));
  // Variant as the target kind leaves the value as it is.
  EXPECT_EQ(Variant("x").ConvertTo(VarKind::Variant), Variant("x"));
  EXPECT_EQ(Variant::Nothing().ConvertTo(VarKind::Object), Variant::Nothing());
  EXPECT_EQ(ErrorOf([] { Variant("x").ConvertTo(VarKind::Long); }), kErrTypeMismatch);
  // Null is no kind to convert to, and Object is reached only from a value that already is an
  // object, as Nothing is above.
  EXPECT_EQ(ErrorOf([] { Variant(1).ConvertTo(VarKind::Null); }), kErrTypeMismatch);
  EXPECT_EQ(ErrorOf([] { Variant(1).ConvertTo(VarKind::Object); }), kErrTypeMismatch);
}

TEST(Variant, CopiesArraysAndSharesObjects) {
  Variant a = DoubleArray({1, 2, 3});
  Variant b = a;
  b.array().Set(1, 99.0);
  EXPECT_EQ(a.array().at(1), Variant(1.0));  // arrays are values
  EXPECT_EQ(b.array().at(1), Variant(99.0));
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_EQ(a, b);

  auto obj = std::make_shared<Dummy>();
  Variant o1 = obj;
  Variant o2 = o1;
  EXPECT_EQ(o1.ToObject().get(), obj.get());  // objects are shared
  EXPECT_EQ(o2.ToObject().get(), obj.get());
  // One reference each for obj, o1 and o2: copying the Variant added an owner, not a second
  // object.
  EXPECT_EQ(obj.use_count(), 3);

  Variant s = std::string(100, 'x');
  Variant moved = std::move(s);
  EXPECT_EQ(moved.StringValue().size(), 100u);
  EXPECT_TRUE(s.IsEmpty());  // a moved-from Variant is Empty

  VariantArray outer = VariantArray::Vector(VarKind::Variant, 0, 0);
  // An array within an array sets up the assignment below, where releasing the target too early
  // would destroy its source.
  outer.Set(0, DoubleArray({7}));
  Variant nested(std::move(outer));
  nested = nested.array()[0];  // the source lives inside the target
  EXPECT_EQ(nested, DoubleArray({7}));

  // Self-assignment and assignment across kinds release the old payload.
  const Variant& same = o1;  // through a reference, as self-assignment reaches it in real code
  o1 = same;
  // Self-assignment must neither drop the reference o1 holds nor add another.
  EXPECT_EQ(obj.use_count(), 3);
  o1 = Variant("text");
  o2 = DoubleArray({4});
  // Only obj is left, since o1 gave up its reference for a string and o2 for an array.
  EXPECT_EQ(obj.use_count(), 1);
}

TEST(Variant, StructuralEquality) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_FALSE(Variant(1) == Variant(1.0));  // kinds differ
  EXPECT_FALSE(Variant(int16_t{1}) == Variant(1));
  EXPECT_FALSE(Variant::Date(1) == Variant(1.0));
  EXPECT_FALSE(Variant("a") == Variant("A"));
  EXPECT_FALSE(Variant() == Variant::Null());
  // Nothing is of the same kind as a real object, so here the pointers decide.
  EXPECT_FALSE(Variant::Nothing() == Variant(std::make_shared<Dummy>()));
  EXPECT_FALSE(DoubleArray({1, 2}, 0) == DoubleArray({1, 2}, 1));  // bounds differ
}

TEST(Compare, ClassicRules) {
  auto obj = std::make_shared<Dummy>();
  struct Case {
    const char* name;
    Variant a, b;
    bool ignore_case;
    int expected;  // -1, 0, 1, or an error number
  };
  // True is -1 and so sorts below 0. Empty acts as 0 beside a number and as "" beside a text. When
  // a number meets a text, a numeric text is compared by value, so 10 is above "9", while a text
  // such as "abc" ranks above the number. Two texts stay texts, so "10" is below "9".
  const Case cases[] = {
      {"long vs double", Variant(1), Variant(1.0), false, 0},
      {"int16 vs double", Variant(int16_t{2}), Variant(2.5), false, -1},
      {"currency vs double", Variant::Currency(1.5), Variant(1.5), false, 0},
      {"currency vs currency", Variant::CurrencyScaled(3), Variant::CurrencyScaled(2), false, 1},
      {"date vs number", Variant::Date(1), Variant(1.0), false, 0},
      {"true is -1", Variant(true), Variant(0), false, -1},
      {"byte vs single", Variant::Byte(3), Variant(2.5f), false, 1},
      {"empty vs empty", Variant(), Variant(), false, 0},
      {"empty vs zero", Variant(), Variant(0.0), false, 0},
      {"empty vs negative", Variant(), Variant(-1), false, 1},
      {"empty vs empty text", Variant(), Variant(""), false, 0},
      {"empty vs text", Variant(), Variant("a"), false, -1},
      {"text vs empty", Variant("a"), Variant(), false, 1},
      {"binary text", Variant("a"), Variant("b"), false, -1},
      {"binary case", Variant("a"), Variant("A"), false, 1},
      {"text case ignored", Variant("a"), Variant("A"), true, 0},
      {"latin-1 case ignored", Variant("ÈRA"), Variant("èra"), true, 0},
      {"prefix", Variant("ab"), Variant("abc"), false, -1},
      {"number vs numeric text", Variant(10), Variant("9"), false, 1},
      {"numeric text vs number", Variant(" 9 "), Variant(10), false, -1},
      {"number vs text", Variant(5), Variant("abc"), false, -1},
      {"text vs number", Variant("abc"), Variant(5), false, 1},
      {"texts compare as texts", Variant("10"), Variant("9"), false, -1},
      {"null", Variant::Null(), Variant(1), false, kErrInvalidUseOfNull},
      {"null right", Variant(""), Variant::Null(), false, kErrInvalidUseOfNull},
      {"object", Variant(obj), Variant(obj), false, kErrTypeMismatch},
      {"array", DoubleArray({1}), Variant(1), false, kErrTypeMismatch},
      {"missing", Variant::Missing(), Variant(1), false, kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One column serves for both outcomes: an order is at most 1, so this relies on the error
    // numbers being greater than 1.
    if (c.expected > 1) {
      EXPECT_EQ(ErrorOf([&] { Compare(c.a, c.b, c.ignore_case); }), c.expected);
    } else {
      EXPECT_EQ(Compare(c.a, c.b, c.ignore_case), c.expected);
      EXPECT_EQ(Compare(c.b, c.a, c.ignore_case), -c.expected);  // antisymmetric
    }
  }
}

TEST(VariantArray, BoundsAndLayout) {
  // x(1 To 3, 0 To 1): the first subscript runs fastest in storage.
  VariantArray a(VarKind::Double, {{3, 1}, {2, 0}});
  // Bounds are pairs of count and lower bound: {3, 1} runs from 1 to 3 and {2, 0} from 0 to 1,
  // giving 3 * 2 = 6 elements.
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a.rank(), 2u);
  EXPECT_EQ(a.LBound(1), 1);
  EXPECT_EQ(a.UBound(1), 3);
  EXPECT_EQ(a.LBound(2), 0);
  EXPECT_EQ(a.UBound(2), 1);
  // Dimensions are numbered from 1, so for rank two both 3 and 0 are outside.
  EXPECT_EQ(ErrorOf([&] { a.LBound(3); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { a.UBound(0); }), kErrSubscript);

  struct Case {
    int32_t i, j;
    size_t flat;
  };
  // The position is (i - 1) + 3 * j, so {3, 1} is 2 + 3 = 5, the last of the six.
  const Case cells[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {1, 1, 3}, {3, 1, 5}};
  for (const Case& c : cells) {
    SCOPED_TRACE(::testing::Message() << c.i << "," << c.j);
    const int32_t sub[] = {c.i, c.j};
    EXPECT_EQ(a.FlatIndex(sub), c.flat);
  }
  // The first four step just outside one bound; the last two give too few and too many subscripts.
  const std::vector<int32_t> bad_subscripts[] = {{0, 0}, {4, 0}, {1, 2}, {1, -1}, {1}, {1, 0, 0}};
  for (const auto& bad : bad_subscripts) {
    EXPECT_EQ(ErrorOf([&] { a.FlatIndex(bad); }), kErrSubscript);
  }
  EXPECT_EQ(a[0], Variant(0.0));  // elements start at the kind's default
  EXPECT_EQ(VariantArray(VarKind::String, {{1, 0}})[0], Variant(""));
  EXPECT_EQ(VariantArray(VarKind::Variant, {{1, 0}})[0], Variant());
  // Vector takes the first and last subscript, so 1 to 0 is an empty array and not an error.
  EXPECT_EQ(VariantArray::Vector(VarKind::Long, 1, 0).size(), 0u);
  EXPECT_EQ(VariantArray::Vector(VarKind::Long, 0, 4).UBound(), 4);
  EXPECT_EQ(ErrorOf([] { VariantArray(VarKind::Empty, {{1, 0}}); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { VariantArray(VarKind::Double, {{-1, 0}}); }), kErrInvalidCall);
  // Each dimension fits on its own, but 65536 * 65536 is 4294967296 elements. The array after it
  // is tiny, yet its upper bound would be 2147483648, one beyond 32 bits.
  EXPECT_EQ(ErrorOf([] { VariantArray(VarKind::Byte, {{65536, 0}, {65536, 0}}); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { VariantArray(VarKind::Byte, {{2, 2147483647}}); }), kErrOverflow);
}

TEST(VariantArray, SetConvertsToTheElementKind) {
  VariantArray a = VariantArray::Vector(VarKind::Double, 0, 2);
  a.Set(0, Variant("2.5"));
  a.Set(1, Variant(3));
  EXPECT_EQ(a.at(0), Variant(2.5));
  EXPECT_EQ(a.at(1), Variant(3.0));
  // The conversion has to succeed before the element is touched, or a failed store would lose the
  // old value.
  EXPECT_EQ(ErrorOf([&] { a.Set(2, Variant("x")); }), kErrTypeMismatch);
  EXPECT_EQ(a.at(2), Variant(0.0));  // unchanged after a failed store
  // A plain int is a subscript and a size_t is a position in storage; both overloads must check
  // their range.
  EXPECT_EQ(ErrorOf([&] { a.Set(3, Variant(1.0)); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { a.Set(size_t{3}, Variant(1.0)); }), kErrSubscript);

  VariantArray v = VariantArray::Vector(VarKind::Variant, 1, 2);
  // The lower bound is 1 here, so subscript 1 is the first element. Variant elements keep the kind
  // they are given.
  v.Set(1, Variant("text"));
  v.Set(2, DoubleArray({1, 2}));  // arrays may nest in arrays of Variants
  EXPECT_EQ(v.at(1), Variant("text"));
  EXPECT_TRUE(v.at(2).IsArray());
}

TEST(VariantArray, Redim) {
  VariantArray a(VarKind::Long, {{2, 1}, {2, 1}});
  // Fills storage with 1, 2, 3, 4, so the element at (2, 2) is 4.
  for (size_t i = 0; i < a.size(); ++i) a.Set(i, Variant(static_cast<int32_t>(i + 1)));
  // Growing the last dimension adds elements at the end of storage, because the first subscript
  // runs fastest. The old values keep their positions and the new ones start at 0.
  a.Redim({{2, 1}, {3, 1}}, /*preserve=*/true);
  ASSERT_EQ(a.size(), 6u);
  const int32_t kept[] = {2, 2};
  EXPECT_EQ(a.at(kept), Variant(4));
  const int32_t added[] = {2, 3};
  EXPECT_EQ(a.at(added), Variant(0));
  // Shrinking to one column keeps the first two stored values, 1 and 2.
  a.Redim({{2, 1}, {1, 1}}, true);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], Variant(2));
  // With preserve, an earlier dimension may change neither its count nor its lower bound, and the
  // rank must stay the same; the three calls break one of these each.
  EXPECT_EQ(ErrorOf([&] { a.Redim({{3, 1}, {1, 1}}, true); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { a.Redim({{2, 0}, {1, 1}}, true); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { a.Redim({{2, 1}}, true); }), kErrSubscript);
  EXPECT_EQ(a.size(), 2u);  // failed Redim changes nothing
  // Without preserve the rank may change as well, and the elements start again at 0.
  a.Redim({{5, 0}}, false);
  EXPECT_EQ(a.rank(), 1u);
  EXPECT_EQ(a[0], Variant(0));
}

}  // namespace variant_test
}  // namespace mdv::base
