// The inline copies and moves of values that own nothing, the in-place array writes and
// the storage-keeping Redim must behave as the general paths do.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/object.h"
#include "base/tests/error_of.h"
#include "base/variant.h"

namespace mdv::base {
namespace {

using mdv::test::ErrorOf;

// A payload for the object case below; none of its members matter to the tests.
class Dummy : public Object {
 public:
  int GetMemberId(std::string_view) const override { return kNoMember; }
  Variant Invoke(int, InvokeKind, std::span<Variant>) override { return {}; }
};

TEST(VariantFastPath, CopiesAndMovesKeepEveryKindAndEmptyTheMovedFrom) {
  // The last three values own something: a string on the heap, a shared object and an array. Those
  // before them own nothing and can take the inline path.
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant(std::int16_t{-3}),
                            Variant(std::int32_t{70000}),
                            Variant(1.5f),
                            Variant(2.25),
                            Variant::Currency(12.5),
                            Variant::Date(45000.5),
                            Variant(true),
                            Variant::Byte(200),
                            Variant::Missing(),
                            Variant("text long enough to leave the small-string buffer"),
                            Variant(std::make_shared<Dummy>()),
                            Variant(VariantArray::Vector(VarKind::Double, 0, 2))};
  for (const Variant& v : values) {
    Variant copy(v);
    EXPECT_EQ(copy, v) << v.VarType();
    EXPECT_EQ(copy.VarType(), v.VarType());
    Variant moved(std::move(copy));
    EXPECT_EQ(moved, v) << v.VarType();
    // A plain number must be cleared by a move as well, although copying its bits alone would
    // satisfy the target.
    EXPECT_TRUE(copy.IsEmpty()) << v.VarType();  // NOLINT(bugprone-use-after-move)
    // Assignment over every other kind, both ways.
    for (const Variant& w : values) {
      // The target starts out holding w, so the assignment has to release or overwrite a payload
      // of any listed kind. Fourteen values give 196 pairs, including each value over its own
      // equal.
      Variant target(w);
      target = v;
      EXPECT_EQ(target, v) << w.VarType() << " <- " << v.VarType();
      Variant source(v);
      Variant target2(w);
      target2 = std::move(source);
      EXPECT_EQ(target2, v) << w.VarType() << " <- " << v.VarType();
      EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move)
    }
  }
}

TEST(VariantFastPath, ElementOfAnArrayMovedOverItsOwnArray) {
  VariantArray inner = VariantArray::Vector(VarKind::Variant, 0, 1);
  inner.Set(std::size_t{0}, Variant(7.0));
  Variant outer{std::move(inner)};
  // Takes the element out of the array first; the assignment below then destroys that array, and
  // 7.0 must outlive it.
  Variant element = outer.array()[0];
  outer = std::move(element);
  EXPECT_EQ(outer, Variant(7.0));
}

TEST(VariantFastPath, SetDoubleStoresInPlaceOrConvertsAsSet) {
  VariantArray doubles = VariantArray::Vector(VarKind::Double, 0, 2);
  doubles.SetDouble(1, 2.5);
  EXPECT_EQ(doubles[1], Variant(2.5));
  VariantArray longs = VariantArray::Vector(VarKind::Long, 0, 2);
  longs.SetDouble(1, 2.5);  // converted as Set converts: half to even
  EXPECT_EQ(longs[1], Variant(std::int32_t{2}));
  // Three elements occupy positions 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(ErrorOf([&] { doubles.SetDouble(3, 1.0); }), kErrSubscript);
  VariantArray strings = VariantArray::Vector(VarKind::String, 0, 0);
  // An array of strings converts what it is given, so the number 5 is stored as the text "5".
  strings.Set(std::size_t{0}, Variant(std::int32_t{5}));
  EXPECT_EQ(strings[0], Variant("5"));
}

TEST(VariantFastPath, RedimWithoutPreserveResetsAndChecksAsANewArray) {
  VariantArray a = VariantArray::Vector(VarKind::Double, 0, 99);
  // Fills the array with 1 to 100, so that a value left over in reused storage would show up as
  // nonzero after the Redim.
  for (std::size_t i = 0; i < a.size(); ++i) a.SetDouble(i, 1.0 + static_cast<double>(i));
  // A bound is a count and a lower bound: {3, 1} means subscripts 1 to 3.
  a.Redim({ArrayBound{3, 1}}, false);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.LBound(), 1);
  EXPECT_EQ(a.UBound(), 3);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a[i], Variant(0.0));
  a.Redim({ArrayBound{2, 0}, ArrayBound{2, 0}}, false);
  EXPECT_EQ(a.rank(), 2u);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(ErrorOf([&] { a.Redim({ArrayBound{-1, 0}}, false); }), kErrInvalidCall);
  // Two elements starting at 2147483647 would need an upper bound one beyond the 32-bit range.
  EXPECT_EQ(ErrorOf([&] { a.Redim({ArrayBound{2, 2147483647}}, false); }), kErrOverflow);
  EXPECT_EQ(a.size(), 4u);  // a refused Redim changes nothing
  a.Redim({}, false);
  EXPECT_EQ(a.size(), 0u);
}

}  // namespace
}  // namespace mdv::base
