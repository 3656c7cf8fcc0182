/*
 * Exercises calling members of an object by name at run time. Meter supplies a table of names,
 * call kinds and functions; a name is resolved to an id without regard to case, and the id with
 * the call kind selects the function to run. Arguments travel as a span of Variants, so a member
 * can change the caller's own values. The tests follow that path from lookup through calls to the
 * errors raised, and finish with the name table on its own.
 */
#include "base/object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/tests/error_of.h"

namespace mdv::base {
namespace {

using mdv::test::ErrorOf;

// A tiny late-bound class: a property, a method writing back into a by-reference
// argument, a method with an optional argument, and two spellings of one member.
class Meter : public Dispatch<Meter> {
 public:
  double value = 0;
  // Counts calls through either polygon name, which shows that both reach the same function.
  int polygons = 0;

  // Value is listed twice, once for reading and once for assigning, so the call kind picks the
  // entry. Captureless lambdas are enough because the object arrives as the first parameter.
  static std::vector<DispatchMember<Meter>> Members() {
    using Args = std::span<Variant>;
    auto polygon = [](Meter& m, Args) { return Variant(++m.polygons); };
    return {
        {"Value", InvokeKind::PropertyGet, [](Meter& m, Args) { return Variant(m.value); }},
        {"Value", InvokeKind::PropertyLet,
         [](Meter& m, Args a) {
           m.value = RequiredArg(a, 0).ToDouble();
           return Variant();
         }},
        // Adds the value to x and hands x back through the argument.
        {"AddTo", InvokeKind::Method,
         [](Meter& m, Args a) {
           // The reference is essential: assigning to a copy would leave the caller's argument
           // unchanged.
           Variant& x = RequiredArg(a, 0);
           x = Variant(x.ToDouble() + m.value);
           return Variant();
         }},
        // Scale(factor, optional offset = 1)
        {"Scale", InvokeKind::Method,
         [](Meter& m, Args a) {
           // HasArg guards a[1], which would lie outside the span when only the factor is passed.
           // An argument that is present but Missing takes the default as well.
           const double offset = HasArg(a, 1) ? a[1].ToDouble() : 1.0;
           return Variant(m.value * RequiredArg(a, 0).ToDouble() + offset);
         }},
        {"dwPolyGon", InvokeKind::Method, polygon},
        {"dwPolygonAlias", InvokeKind::Method, polygon},
    };
  }
};

TEST(Object, NamesAreLookedUpOnceWithoutCase) {
  Meter m;
  const int id = m.GetMemberId("Value");
  EXPECT_GE(id, 0);
  for (const char* spelling : {"value", "VALUE", "vAlUe"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(m.GetMemberId(spelling), id);
  }
  // The class declares this member as dwPolyGon, so both spellings here match it only by ignoring
  // case.
  EXPECT_EQ(m.GetMemberId("dwPolygon"), m.GetMemberId("DWPOLYGON"));
  EXPECT_NE(m.GetMemberId("dwPolygon"), kNoMember);
  EXPECT_EQ(m.GetMemberId("Valu"), kNoMember);
  EXPECT_EQ(m.GetMemberId(""), kNoMember);
  Meter other;
  EXPECT_EQ(other.GetMemberId("scale"), m.GetMemberId("Scale"));  // ids are per class
}

TEST(Object, PropertiesAndByReferenceArguments) {
  auto m = std::make_shared<Meter>();
  // The value is given as text to show that the assignment converts it: "2.5" is stored as the
  // number 2.5.
  std::vector<Variant> let = {Variant("2.5")};
  CallByName(*m, "value", InvokeKind::PropertyLet, let);
  EXPECT_EQ(m->value, 2.5);
  EXPECT_EQ(CallByName(*m, "Value", InvokeKind::PropertyGet), Variant(2.5));
  EXPECT_EQ(CallByName(*m, "Value", InvokeKind::Method), Variant(2.5));  // a read without arguments

  std::vector<Variant> x = {Variant(1)};
  // An id stays valid between calls, so one lookup serves both. With the value at 2.5, x goes from
  // 1 to 3.5 and then to 6.
  const int add_to = m->GetMemberId("addto");
  m->Invoke(add_to, InvokeKind::Method, x);
  m->Invoke(add_to, InvokeKind::Method, x);
  EXPECT_EQ(x[0], Variant(6.0));  // written back into the caller's argument

  // With the value at 2.5 and factor 2, an offset of 0.5 gives 5.5, and the default of 1 gives 6
  // whether the offset is Missing or not passed.
  std::vector<Variant> two = {Variant(2), Variant(0.5)};
  std::vector<Variant> missing = {Variant(2), Variant::Missing()};
  std::vector<Variant> one = {Variant(2)};
  EXPECT_EQ(CallByName(*m, "Scale", InvokeKind::Method, two), Variant(5.5));
  EXPECT_EQ(CallByName(*m, "Scale", InvokeKind::Method, missing), Variant(6.0));
  EXPECT_EQ(CallByName(*m, "Scale", InvokeKind::Method, one), Variant(6.0));

  CallByName(*m, "dwPolygon", InvokeKind::Method);
  CallByName(*m, "DWPOLYGONALIAS", InvokeKind::Method);
  EXPECT_EQ(m->polygons, 2);
}

TEST(Object, Errors) {
  auto m = std::make_shared<Meter>();
  // Holds the object in a Variant so that the last table row can make a call through it.
  Variant held = m;
  std::vector<Variant> none;
  std::vector<Variant> only_missing = {Variant::Missing()};
  struct Case {
    const char* name;
    std::function<void()> call;
    int error;
  };
  // A known name called with a kind it doesn't offer raises the same error as an unknown name. The
  // lambdas capture by reference, so the variables above have to outlive the table. An expected 0
  // means that the call raises nothing.
  const Case cases[] = {
      {"unknown name", [&] { CallByName(*m, "Nope", InvokeKind::Method); }, kErrNoSuchMember},
      {"unknown id", [&] { m->Invoke(999, InvokeKind::Method, none); }, kErrNoSuchMember},
      {"negative id", [&] { m->Invoke(kNoMember, InvokeKind::Method, none); }, kErrNoSuchMember},
      {"let on a method", [&] { CallByName(*m, "Scale", InvokeKind::PropertyLet, none); },
       kErrNoSuchMember},
      {"set on a let property", [&] { CallByName(*m, "Value", InvokeKind::PropertySet, none); },
       kErrNoSuchMember},
      {"required argument left out", [&] { CallByName(*m, "Scale", InvokeKind::Method, none); },
       kErrWrongArguments},
      {"required argument missing",
       [&] { CallByName(*m, "AddTo", InvokeKind::Method, only_missing); }, kErrWrongArguments},
      {"call on Nothing", [&] { CallByName(Variant::Nothing(), "Value", InvokeKind::PropertyGet); },
       kErrObjectNotSet},
      {"call on a number", [&] { CallByName(Variant(1), "Value", InvokeKind::PropertyGet); },
       kErrTypeMismatch},
      {"call through a Variant", [&] { CallByName(held, "Value", InvokeKind::PropertyGet); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.call), c.error);
  }
  try {
    CallByName(*m, "Nope", InvokeKind::Method);
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), "Object doesn't support this property or method");
  }
}

// Ids are handed out from 0 in order of first appearance. Adding a name that differs only in case
// returns the existing id and doesn't grow the table, hence a size of 2 after three calls.
TEST(MemberNames, FoldedNamesShareAnId) {
  MemberNames names;
  EXPECT_EQ(names.Add("dwPolyGon"), 0);
  EXPECT_EQ(names.Add("Refresh"), 1);
  EXPECT_EQ(names.Add("dwPolygon"), 0);
  EXPECT_EQ(names.Find("DWPOLYGON"), 0);
  EXPECT_EQ(names.Find("refresh"), 1);
  EXPECT_EQ(names.Find("hDC"), kNoMember);
  EXPECT_EQ(names.size(), 2u);
}

}  // namespace
}  // namespace mdv::base
