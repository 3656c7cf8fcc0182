/*
 * Checks the list of four recent names that RecentFile keeps as Recent1 to Recent4 in the
 * settings. Assignkey names the application whose settings are used and comes first, Aggiorna puts
 * a name at the top, and Carica copies the names into elements 1 to 4 of the caller's array. The
 * fixture replaces the settings with a store in memory, so each test starts with nothing stored.
 */
#include "framework/services/recent_file.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/variant.h"
#include "platform/settings.h"

namespace mdv::framework {
namespace {

class RecentFileTest : public ::testing::Test {
 protected:
  // The scope refers to store, which is declared first and so is built before it and destroyed
  // after it.
  RecentFileTest() : scope_(store) {}
  std::vector<std::string> Stored() {
    std::vector<std::string> v;
    // The default "?" tells a key that was never written from one written as an empty string.
    for (int i = 1; i <= 4; ++i) v.push_back(store.Get("App", "Settings", "Recent" + std::to_string(i), "?"));
    return v;
  }
  platform::MemorySettingsStore store;

 private:
  platform::ScopedSettings scope_;
};

using Names = std::vector<std::string>;

TEST_F(RecentFileTest, NewestFirstWithoutRepeats) {
  RecentFile r;
  r.Assignkey("App");
  r.Aggiorna("a");
  r.Aggiorna("b");
  // The list was b, a; the repeated name moves to the top and leaves no second copy.
  r.Aggiorna("a");
  EXPECT_EQ(Stored(), (Names{"a", "b", "", ""}));
  r.Aggiorna("A");  // case matters
  r.Aggiorna("c");
  // After A and c the list is c, A, a, b, so adding d pushes b out.
  r.Aggiorna("d");
  EXPECT_EQ(Stored(), (Names{"d", "c", "A", "a"}));
  r.Aggiorna("A");
  EXPECT_EQ(Stored(), (Names{"A", "d", "c", "a"}));
}

// A fresh object started from four empty names, so its first update wiped
// "Recent2" to "Recent4" written by an earlier run.
TEST_F(RecentFileTest, FreshObjectKeepsTheStoredNames) {
  for (int i = 1; i <= 4; ++i) store.Save("App", "Settings", "Recent" + std::to_string(i), "f" + std::to_string(i));
  RecentFile r;
  r.Assignkey("App");
  // Only the names above the old place of f3 move down; f4 keeps its position.
  r.Aggiorna("f3");
  EXPECT_EQ(Stored(), (Names{"f3", "f1", "f2", "f4"}));
  r.Aggiorna("new");
  EXPECT_EQ(Stored(), (Names{"new", "f3", "f1", "f2"}));
}

TEST_F(RecentFileTest, CaricaFillsOneToFour) {
  store.Save("App", "Settings", "Recent1", "x");
  store.Save("App", "Settings", "Recent3", "z");
  RecentFile r;
  r.Assignkey("App");
  // Five elements, since element 0 is not used; its "old" shows that Carica leaves it alone. Names
  // missing from the store come back empty.
  Names names(5, "old");
  r.Carica(names);
  EXPECT_EQ(names, (Names{"old", "x", "", "z", ""}));
  // With room up to element 2, the first two names are written before element 3 raises error 9,
  // and they stay written.
  Names short_names(3, "old");
  try {
    r.Carica(short_names);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 9);
  }
  EXPECT_EQ(short_names, (Names{"old", "x", ""}));

  // Late-bound: the array is filled in place.
  auto object = std::make_shared<RecentFile>();
  std::vector<base::Variant> key{base::Variant("App")};
  base::CallByName(*object, "Assignkey", base::InvokeKind::PropertyLet, key);
  std::vector<base::Variant> args{
      base::Variant(base::VariantArray::Vector(base::VarKind::String, 0, 4))};
  // The lower-case name finds Carica, as lookup by name ignores case.
  base::CallByName(*object, "carica", base::InvokeKind::Method, args);
  EXPECT_EQ(args[0].array().at(1).ToString(), "x");
  EXPECT_EQ(args[0].array().at(3).ToString(), "z");
  EXPECT_EQ(object->GetMemberId("Assignkey"), 0);
  EXPECT_EQ(object->GetMemberId("Aggiorna"), 1);
  EXPECT_EQ(object->GetMemberId("Carica"), 2);
  EXPECT_EQ(object->GetMemberId("ZipName"), 3);
}

TEST_F(RecentFileTest, ZipName) {
  EXPECT_EQ(RecentFile::ZipName(std::string(30, 'n')).size(), 30u);
  // Up to 30 characters the length is unchanged; at 31 the result has 33.
  EXPECT_EQ(RecentFile::ZipName(std::string(31, 'n')).size(), 33u);
}

}  // namespace
}  // namespace mdv::framework
