/*
 * Exercises Collection, an ordered list of Variants addressed by a position counted from 1 or by
 * an optional key whose case is ignored. The tests use the typed methods first and later
 * CallByName, which reaches the same object by member name with its arguments in a vector.
 * Expected orders are followed through inserts and removals, since these can shift the positions
 * that keys lead to. One test runs random steps on a Collection and a plain vector side by side
 * and compares the two.
 */
#include "base/collection.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "base/tests/error_of.h"

namespace mdv::base {
namespace {

using mdv::test::ErrorOf;

std::vector<std::string> Texts(const Collection& c) {
  std::vector<std::string> out;
  for (const Variant& v : c) out.push_back(v.ToString());
  return out;
}

TEST(Collection, KeysIgnoreCase) {
  Collection c;
  c.Add(Variant("a"), "Alpha");
  c.Add(Variant("b"));
  c.Add(Variant("c"), "Città");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item("ALPHA"), Variant("a"));
  EXPECT_EQ(c.Item("CITTÀ"), Variant("c"));
  EXPECT_EQ(c.Item(2), Variant("b"));
  EXPECT_TRUE(c.Exists("alpha"));
  EXPECT_FALSE(c.Exists(""));  // "" means no key
  EXPECT_EQ(c.IndexOf("città"), 3);
  // 0 can stand for "not found" because positions begin at 1. IndexOf reports a missing key this
  // way, where Item throws.
  EXPECT_EQ(c.IndexOf("beta"), 0);
}

TEST(Collection, Errors) {
  Collection c;
  c.Add(Variant(1), "k");
  struct Case {
    const char* name;
    std::function<void()> op;
    int error;
  };
  // One item is present, so 1 is the only valid position. In the row with both before and after,
  // each would be valid alone, so the error is for giving both. The Variant 1.6 rounds to 2 and
  // misses; cutting it to 1 would find the item.
  const Case cases[] = {
      {"duplicate key", [&] { c.Add(Variant(2), "K"); }, kErrInvalidCall},
      {"before and after", [&] { c.Add(Variant(2), "", 1, 1); }, kErrInvalidCall},
      {"before past end", [&] { c.Add(Variant(2), "", 2); }, kErrSubscript},
      {"after zero", [&] { c.Add(Variant(2), "", std::nullopt, 0); }, kErrSubscript},
      {"missing key", [&] { c.Item("x"); }, kErrSubscript},
      {"index zero", [&] { c.Item(0); }, kErrSubscript},
      {"index past end", [&] { c.Item(2); }, kErrSubscript},
      {"remove missing key", [&] { c.Remove("x"); }, kErrSubscript},
      {"remove past end", [&] { c.Remove(2); }, kErrSubscript},
      {"variant index", [&] { c.Item(Variant(1.6)); }, kErrSubscript},  // CLng(1.6) = 2
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ErrorOf(k.op), k.error);
    EXPECT_EQ(c.Count(), 1);  // failures leave the collection as it was
    EXPECT_EQ(c.Item("k"), Variant(1));
  }
}

TEST(Collection, InsertAndRemoveKeepKeysRight) {
  Collection c;
  c.Add(Variant("b"), "kb");
  c.Add(Variant("d"), "kd");
  // Positions refer to the list as it is at the call: before 1 gives a b d, after 2 gives a b c d,
  // and after 4, the last item, appends e.
  c.Add(Variant("a"), "ka", /*before=*/1);
  c.Add(Variant("c"), "kc", std::nullopt, /*after=*/2);
  c.Add(Variant("e"), "", std::nullopt, 4);
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  for (const char* k : {"ka", "kb", "kc", "kd"}) {
    SCOPED_TRACE(k);
    // Each key is "k" plus the text of its item, so its second letter is the expected value.
    EXPECT_EQ(c.Item(k).ToString(), std::string(1, k[1]));
  }
  c.Remove("kb");
  // Works on a c d e, left by the removal above, so it takes a and frees the key "ka".
  c.Remove(1);
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(c.IndexOf("kd"), 2);
  EXPECT_FALSE(c.Exists("ka"));
  c.Add(Variant("again"), "KA");  // a removed key is free again
  EXPECT_EQ(c.IndexOf("ka"), 4);
  c.Item(Variant("kc")) = Variant(42);  // items are writable in place
  // A Variant holding a number is a position, as one holding text was a key above. Position 2 is
  // d, which goes.
  c.Remove(Variant(2));
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"42", "e", "again"}));
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.Exists("ka"));
}

// Keys are kept only once some item has one: items added, inserted and removed without
// keys, then keyed items among them, keep their places and keys.
TEST(Collection, KeysComingAfterUnkeyedItems) {
  Collection c;
  c.Reserve(8);
  for (int i = 1; i <= 5; ++i) c.Add(Variant(i));
  c.Remove(2);
  c.Add(Variant(9), "", 1);
  EXPECT_EQ(c.IndexOf("x"), 0);
  // The list is 9 1 3 4 5 at this point. "Seven" goes before position 3, giving 9 1 7 3 4 5, and
  // "eight" after position 1, giving 9 8 1 7 3 4 5.
  c.Add(Variant(7), "Seven", 3);
  c.Add(Variant(8), "eight", std::nullopt, 1);
  c.Add(Variant(6));
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"9", "8", "1", "7", "3", "4", "5", "6"}));
  EXPECT_EQ(c.IndexOf("seven"), 4);
  EXPECT_EQ(c.IndexOf("EIGHT"), 2);
  // Both removals lie in front of "Seven", so its position has to drop from 4 to 2.
  c.Remove(1);
  c.Remove("eight");
  EXPECT_EQ(c.IndexOf("seven"), 2);
  EXPECT_EQ(c.Item("SEVEN"), Variant(7));
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant(0), "seven"); }), kErrInvalidCall);
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"1", "7", "3", "4", "5", "6"}));
}

// The hashed key index against a plain list searched by folded key, over a random
// mix of adds (at the end, before and after), removals and lookups.
TEST(Collection, MatchesALinearModel) {
  // The fixed seed repeats the same steps on each run, so a failure can be replayed.
  std::mt19937 rng(12345);
  Collection c;
  std::vector<std::pair<std::string, int>> model;  // (folded key or "", value)
  auto find = [&](const std::string& key) -> int {
    for (size_t i = 0; i < model.size(); ++i) {
      if (!key.empty() && model[i].first == FoldCase(key)) return static_cast<int>(i) + 1;
    }
    return 0;
  };
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 6);
    // Only 60 key numbers over 3000 steps make duplicates and hits frequent. About a quarter of
    // the steps have no key, and about half fold it, so both spellings of a key meet.
    std::string key = rng() % 4 == 0 ? "" : "Key" + std::to_string(rng() % 60);
    if (rng() % 2) key = FoldCase(key);
    if (op <= 2) {
      const int n = static_cast<int>(model.size());
      std::optional<int32_t> before, after;
      if (op == 1 && n > 0) before = 1 + static_cast<int>(rng() % n);
      if (op == 2 && n > 0) after = 1 + static_cast<int>(rng() % n);
      const bool dup = find(key) != 0;
      EXPECT_EQ(ErrorOf([&] { c.Add(Variant(step), key, before, after); }),
                dup ? kErrInvalidCall : 0);
      if (!dup) {
        // Turns a position counted from 1 into a vector index: before 3 inserts at index 2, after
        // 3 at index 3, and neither appends.
        size_t pos = model.size();
        if (before) pos = static_cast<size_t>(*before - 1);
        if (after) pos = static_cast<size_t>(*after);
        // The step number is the value, so no two items are alike and a misplaced one shows.
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(pos), {FoldCase(key), step});
      }
    } else if (op == 3 && !model.empty()) {
      const int index = 1 + static_cast<int>(rng() % model.size());
      c.Remove(index);
      model.erase(model.begin() + index - 1);
    } else if (op == 4) {
      const int index = find(key);
      EXPECT_EQ(ErrorOf([&] { c.Remove(key); }), index != 0 ? 0 : kErrSubscript);
      if (index != 0) model.erase(model.begin() + index - 1);
    } else {
      // Reached by op 5, and by op 3 when the list is empty and has nothing to remove.
      const int index = find(key);
      ASSERT_EQ(c.IndexOf(key), index);
      if (index != 0) {
        EXPECT_EQ(c.Item(key), Variant(model[static_cast<size_t>(index) - 1].second));
      }
    }
    ASSERT_EQ(c.Count(), static_cast<int32_t>(model.size()));
  }
  int i = 0;
  for (const Variant& v : c) EXPECT_EQ(v, Variant(model[static_cast<size_t>(i++)].second));
}

TEST(Collection, SharedAsAnObject) {
  auto c = std::make_shared<Collection>();
  Variant holder = c;  // a Variant shares the collection
  Variant copy = holder;
  std::vector<Variant> args = {Variant("x"), Variant("key")};
  // Adds through one Variant and counts through the other and the pointer, so a copied collection
  // would show.
  CallByName(copy, "ADD", InvokeKind::Method, args);
  EXPECT_EQ(c->Count(), 1);
  EXPECT_EQ(CallByName(holder, "count", InvokeKind::PropertyGet), Variant(1));
}

TEST(Collection, LateBoundMembers) {
  auto c = std::make_shared<Collection>();
  Object& o = *c;
  auto call = [&](std::string_view name, std::vector<Variant> args,
                  InvokeKind kind = InvokeKind::Method) { return CallByName(o, name, kind, args); };
  call("Add", {Variant("b"), Variant("kb")});
  call("Add", {Variant("d")});
  // before and after given as a key or a number; Missing arguments are left out.
  call("Add", {Variant("a"), Variant::Missing(), Variant("KB")});
  // Arguments come as item, key, before, after. From b d, the call above puts a before "KB", and
  // this one puts c after position 2, giving a b c d.
  call("Add", {Variant("c"), Variant("kc"), Variant::Missing(), Variant(int16_t{2})});
  EXPECT_EQ(Texts(*c), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(call("Count", {}, InvokeKind::PropertyGet), Variant(4));
  EXPECT_EQ(call("Item", {Variant("KC")}), Variant("c"));
  EXPECT_EQ(call("item", {Variant(1.0)}, InvokeKind::PropertyGet), Variant("a"));
  call("Remove", {Variant("kb")});
  call("remove", {Variant(1)});
  EXPECT_EQ(Texts(*c), (std::vector<std::string>{"c", "d"}));

  EXPECT_EQ(ErrorOf([&] { call("Item", {}); }), kErrWrongArguments);
  EXPECT_EQ(ErrorOf([&] { call("Add", {Variant::Missing()}); }), kErrWrongArguments);
  EXPECT_EQ(ErrorOf([&] { call("Add", {Variant("z"), Variant("KC")}); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([&] { call("Item", {Variant("nokey")}); }), kErrSubscript);
  // Clear is a C++ method of the class but cannot be reached by name, and Count can be read but
  // not assigned.
  EXPECT_EQ(ErrorOf([&] { call("Clear", {}); }), kErrNoSuchMember);
  EXPECT_EQ(ErrorOf([&] { call("Count", {Variant(1)}, InvokeKind::PropertyLet); }),
            kErrNoSuchMember);
}

}  // namespace
}  // namespace mdv::base
