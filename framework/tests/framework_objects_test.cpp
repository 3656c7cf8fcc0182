/*
 * Checks that framework objects can be created from a class name and then used purely by name, as
 * a caller without their C++ types would do. Arguments travel as a vector of Variants, through
 * which a method can also hand back results. State set by one call, such as a value of pi or a
 * settings key, has to survive in the object until the next.
 */
#include "framework/services/framework_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "platform/settings.h"

namespace mdv::framework {
namespace {

using base::CallByName;
using base::InvokeKind;
using base::Variant;

// The last four names repeat earlier ones in another case.
TEST(FrameworkObjectsTest, EveryCreatableClassByNameWithoutRegardToCase) {
  for (const char* name : {"Base", "HTMLHelp", "ClassCheck", "Preferences", "Printer1", "Sendemail",
                           "RecentFile", "Geometry", "MetricConvert", "Math", "EarthQuake", "Arias",
                           "recentfile", "GEOMETRY", "metricconvert", "MATH"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(CreateFrameworkObject(name), nullptr);
  }
  // Near misses, such as a name one letter short or long, give a null pointer, not an exception or
  // the closest class.
  for (const char* name : {"", "Geometr", "Maths", "Coord", "Dx8Engine"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateFrameworkObject(name), nullptr);
  }
}

// What an outside program does with each of the four: create it by name, call by name.
TEST(FrameworkObjectsTest, TheEngineeringClassesAnswerCallsByName) {
  auto geometry = CreateFrameworkObject("Geometry");
  // The points (0,0) and (3,4) are 5 apart.
  std::vector<Variant> d = {Variant(0.0f), Variant(0.0f), Variant(3.0f), Variant(4.0f)};
  EXPECT_FLOAT_EQ(CallByName(*geometry, "distanza_single", InvokeKind::Method, d).ToSingle(), 5.0f);

  auto math = CreateFrameworkObject("Math");
  std::vector<Variant> half_turn = {Variant(180.0)};
  EXPECT_FLOAT_EQ(CallByName(*math, "Rad", InvokeKind::Method, half_turn).ToSingle(), 3.1415927f);
  // Assigning pi changes the object itself: Rad(180) is 180 * pi / 180, so the same argument now
  // gives 3 where it gave 3.1415927.
  std::vector<Variant> pi = {Variant(3.0f)};
  CallByName(*math, "pi", InvokeKind::PropertyLet, pi);
  EXPECT_FLOAT_EQ(CallByName(*math, "Rad", InvokeKind::Method, half_turn).ToSingle(), 3.0f);

  auto convert = CreateFrameworkObject("MetricConvert");
  // The second argument selects the conversion; 11 turns 2.5 metres into 250 centimetres.
  std::vector<Variant> metres = {Variant(2.5), Variant(std::int32_t{11})};  // Metri_To_Centimetri
  EXPECT_DOUBLE_EQ(CallByName(*convert, "SdMetricConvert_Distance", InvokeKind::Method, metres).ToDouble(), 250.0);
  EXPECT_EQ(CallByName(*convert, "CompanyName", InvokeKind::Method).ToString(), "quorvex");
}

TEST(FrameworkObjectsTest, RecentFileByNameKeepsTheListInTheSettings) {
  // The store is declared before the scope that refers to it, so it also outlives it.
  platform::MemorySettingsStore store;
  platform::ScopedSettings scope(store);
  store.Save("Demo", "Settings", "Recent1", "old.prj");
  auto recent = CreateFrameworkObject("RecentFile");
  std::vector<Variant> key = {Variant("Demo")};
  // The key says whose list is meant, so it must be set before the list is updated or read.
  CallByName(*recent, "Assignkey", InvokeKind::PropertyLet, key);
  // A new file goes to the front and moves the others down: "a.prj, old.prj" becomes "b.prj,
  // a.prj, old.prj".
  for (const char* file : {"a.prj", "b.prj"}) {
    std::vector<Variant> a = {Variant(file)};
    CallByName(*recent, "Aggiorna", InvokeKind::Method, a);
  }
  // The array, with bounds 1 to 4, is filled in place, so the result is read from names[0] after
  // the call. Three files are known, which leaves the fourth element empty.
  std::vector<Variant> names = {Variant(base::VariantArray::Vector(base::VarKind::String, 1, 4))};
  CallByName(*recent, "Carica", InvokeKind::Method, names);
  std::vector<std::string> got;
  for (std::int32_t i = 1; i <= 4; ++i) got.push_back(names[0].array().at(i).ToString());
  EXPECT_EQ(got, (std::vector<std::string>{"b.prj", "a.prj", "old.prj", ""}));
}

}  // namespace
}  // namespace mdv::framework
