#include "terrain/model/property_bag.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "terrain/model/point_list.h"

namespace mdv::terrain {
namespace property_bag_test {

using base::Variant;

// "P1", "P2", ...
std::string Label(int i) {
  std::string s = "P";
  s += std::to_string(i);
  return s;
}

TEST(PropertyBag, KeyComparisonDependsOnTheOwner) {
  struct Case {
    KeyCompare compare;
    std::string written, read;
    bool found;
  };
  const Case cases[] = {
      {KeyCompare::kIgnoreCase, "Layer", "LAYER", true},
      {KeyCompare::kIgnoreCase, "Layer", "layer", true},
      {KeyCompare::kIgnoreCase, "Città", "CITTÀ", true},  // letters beyond ASCII fold too
      {KeyCompare::kIgnoreCase, "Layer", "Layers", false},
      {KeyCompare::kExact, "Layer", "LAYER", false},
      {KeyCompare::kExact, "Layer", "Layer", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written + " / " + c.read);
    PropertyBag bag(c.compare);
    bag.SetElementProperty(3, c.written, Variant("L1"));
    const Variant got = bag.ElementProperty(3, c.read);
    EXPECT_EQ(got, c.found ? Variant("L1") : Variant());
    bag.SetClassProperty(c.written, Variant(7.5));
    EXPECT_EQ(bag.ClassProperty(c.read), c.found ? Variant(7.5) : Variant());
  }
}

TEST(PropertyBag, WritingGrowsTheTableWithEmptySets) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  bag.SetElementProperty(3, "Layer", Variant("Quote"));
  EXPECT_EQ(bag.SetCount(), 3);
  EXPECT_EQ(bag.ElementSet(1)->Count(), 0);
  EXPECT_EQ(bag.ElementSet(2)->Count(), 0);
  EXPECT_EQ(bag.ElementSet(3)->Count(), 1);
  EXPECT_EQ(bag.Deleted(3), 0);

  bag.SetElementProperty(10, "Name", Variant("P10"));
  EXPECT_EQ(bag.SetCount(), 10);
  // A lower index does not shrink it.
  bag.SetElementProperty(2, "Name", Variant("P2"));
  EXPECT_EQ(bag.SetCount(), 10);

  // Indexes of 0 and below store nothing.
  bag.SetElementProperty(0, "Name", Variant("none"));
  bag.SetElementProperty(-4, "Name", Variant("none"));
  EXPECT_EQ(bag.SetCount(), 10);
  EXPECT_TRUE(bag.ElementProperty(0, "Name").IsEmpty());
  EXPECT_EQ(bag.ElementSet(0), nullptr);
}

TEST(PropertyBag, ReadingNeverGrows) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  bag.SetElementProperty(2, "Name", Variant("A"));
  EXPECT_TRUE(bag.ElementProperty(2, "Dex").IsEmpty());
  EXPECT_TRUE(bag.ElementProperty(5, "Name").IsEmpty());
  EXPECT_TRUE(bag.ElementProperty(1, "Name").IsEmpty());
  EXPECT_TRUE(bag.ClassProperty("Name").IsEmpty());
  EXPECT_EQ(bag.SetCount(), 2);
  EXPECT_EQ(bag.ClassCount(), 0);
}

TEST(PropertyBag, RewritingAKeyKeepsOneEntryInFirstWrittenOrder) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  bag.SetElementProperty(1, "Name", Variant("first"));
  bag.SetElementProperty(1, "Layer", Variant("L"));
  bag.SetElementProperty(1, "NAME", Variant("second"));
  const PropertySet* set = bag.ElementSet(1);
  ASSERT_EQ(set->Count(), 2);
  EXPECT_EQ(set->Key(0), "Name");  // the key keeps its first spelling
  EXPECT_EQ(set->Value(0), Variant("second"));
  EXPECT_EQ(set->Key(1), "Layer");

  bag.SetClassProperty("b", Variant(1));
  bag.SetClassProperty("a", Variant(2));
  bag.SetClassProperty("B", Variant(3));
  EXPECT_EQ(bag.ClassCount(), 2);
  std::string key;
  Variant value;
  bag.ClassEntry(1, key, value);
  EXPECT_EQ(key, "b");
  EXPECT_EQ(value, Variant(3));
  bag.ClassEntry(2, key, value);
  EXPECT_EQ(key, "a");
}

TEST(PropertyBag, ClassEntryOutsideTheTableGivesEmpty) {
  PropertyBag bag(KeyCompare::kExact);
  bag.SetClassProperty("Author", Variant("me"));
  struct Case {
    std::int32_t index;
    std::string key;
    Variant value;
  };
  const Case cases[] = {{1, "Author", Variant("me")}, {2, "", Variant()}, {0, "", Variant()},
                        {-1, "", Variant()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::string key = "stale";
    Variant value(99);
    bag.ClassEntry(c.index, key, value);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
  }
}

TEST(PropertyBag, RemovingASetMovesLaterSetsDown) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  for (int i = 1; i <= 3; ++i) bag.SetElementProperty(i, "Name", Variant(Label(i)));
  bag.RemoveSet(5);
  bag.RemoveSet(0);
  EXPECT_EQ(bag.SetCount(), 3);
  bag.RemoveSet(2);
  EXPECT_EQ(bag.SetCount(), 2);
  EXPECT_EQ(bag.ElementProperty(1, "Name"), Variant("P1"));
  EXPECT_EQ(bag.ElementProperty(2, "Name"), Variant("P3"));
  EXPECT_TRUE(bag.ElementProperty(3, "Name").IsEmpty());
}

// Regression: growing back over a removed set must start from an empty set, not from
// the copy the removal left behind in the old last slot.
TEST(PropertyBag, RegrowAfterRemovalStartsEmpty) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  bag.SetElementProperty(1, "Name", Variant("P1"));
  bag.SetElementProperty(2, "Name", Variant("P2"));
  bag.RemoveSet(1);
  bag.SetElementProperty(2, "Layer", Variant("L"));
  EXPECT_EQ(bag.ElementSet(2)->Count(), 1);
  EXPECT_TRUE(bag.ElementProperty(2, "Name").IsEmpty());
}

TEST(PropertyBag, CompactionDropsFlaggedSets) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  for (int i = 1; i <= 5; ++i) bag.SetElementProperty(i, "Name", Variant(i));
  bag.SetDeleted(2, -1);
  bag.SetDeleted(5, 1);
  bag.RemoveDeletedSets();
  ASSERT_EQ(bag.SetCount(), 3);
  EXPECT_EQ(bag.ElementProperty(1, "Name"), Variant(1));
  EXPECT_EQ(bag.ElementProperty(2, "Name"), Variant(3));
  EXPECT_EQ(bag.ElementProperty(3, "Name"), Variant(4));
}

TEST(PropertyBag, ValuesAreCopiedObjectsShared) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  auto object = std::make_shared<base::Collection>();
  bag.SetClassProperty("Owner", Variant(object));
  bag.SetElementProperty(1, "Name", Variant("A"));

  Variant got = bag.ElementProperty(1, "Name");
  got = Variant("changed");
  EXPECT_EQ(bag.ElementProperty(1, "Name"), Variant("A"));
  EXPECT_EQ(bag.ClassProperty("owner").ToObject().get(), object.get());

  // A copied bag shares the object and owns its own values.
  PropertyBag copy = bag;
  copy.SetElementProperty(1, "Name", Variant("B"));
  EXPECT_EQ(bag.ElementProperty(1, "Name"), Variant("A"));
  EXPECT_EQ(copy.ClassProperty("OWNER").ToObject().get(), object.get());
}

// The sets of one append share its entries: copies, moves, assignments and removals
// keep each set's values, and a copy outlives the bags it came from.
TEST(PropertyBag, SetsOfARunKeepTheirValuesThroughCopiesMovesAndRemovals) {
  std::vector<PropertySet> kept;
  {
    PropertyBag bag(KeyCompare::kIgnoreCase);
    const std::array<std::string_view, 2> keys = {"Name", "Layer"};
    bag.AppendSets(1, 5, keys, [](std::int32_t row, std::size_t column) {
      return column == 0 ? Variant(Label(row)) : Variant("L");
    });
    PropertyBag copy = bag;
    kept.push_back(*bag.ElementSet(2));
    PropertySet moved = std::move(*copy.ElementSet(3));
    kept.push_back(std::move(moved));
    bag.RemoveSet(1);
    bag.SetDeleted(2, 1);
    bag.RemoveDeletedSets();
    copy.SetElementProperty(4, "Name", Variant("own"));
    *copy.ElementSet(1) = *bag.ElementSet(3);
    *copy.ElementSet(2) = *copy.ElementSet(4);
    struct Want {
      const PropertyBag& bag;
      std::int32_t index;
      Variant name;
    };
    const Want wants[] = {{bag, 1, Variant("P1")},  {bag, 2, Variant("P3")},
                          {bag, 3, Variant("P4")},  {copy, 1, Variant("P4")},
                          {copy, 2, Variant("own")}, {copy, 3, Variant()},
                          {copy, 4, Variant("own")}, {copy, 5, Variant("P4")}};
    for (const Want& w : wants) {
      SCOPED_TRACE(::testing::Message() << (&w.bag == &bag ? "bag " : "copy ") << w.index);
      EXPECT_EQ(w.bag.ElementProperty(w.index, "NAME"), w.name);
    }
    EXPECT_EQ(bag.SetCount(), 3);
  }
  ASSERT_EQ(kept[0].Count(), 2);
  EXPECT_EQ(kept[0].Value(0), Variant("P1"));
  EXPECT_EQ(kept[1].Value(0), Variant("P2"));
  EXPECT_EQ(kept[1].Value(1), Variant("L"));
}

// Deleted marks belong to the bag's slots, whatever a set holds: they move down with
// RemoveSet, stay on a row of a run written to (its own entries since), go with a copy
// of the bag, and compaction drops exactly the marked sets, own ones and rows of a run
// alike, leaving no mark behind.
TEST(PropertyBag, DeletedMarksFollowTheirSetsAcrossOwnAndSharedSets) {
  PropertyBag bag(KeyCompare::kIgnoreCase);
  bag.SetElementProperty(1, "Name", Variant("own1"));
  bag.SetElementProperty(2, "Name", Variant("own2"));
  const std::array<std::string_view, 2> keys = {"Name", "Layer"};
  bag.AppendSets(3, 5, keys, [](std::int32_t row, std::size_t column) {
    return column == 0 ? Variant(Label(row)) : Variant("L");  // sets 3..7: P0..P4
  });
  bag.SetElementProperty(8, "Name", Variant("own8"));
  EXPECT_EQ(bag.Deleted(3), 0);
  bag.SetDeleted(2, -1);
  bag.SetDeleted(3, 1);  // row 0 of the run
  bag.SetDeleted(6, -1);
  bag.SetDeleted(9, 1);  // outside the table: nothing
  bag.SetDeleted(0, 1);
  bag.SetElementProperty(6, "Layer", Variant("M"));      // a marked row written to
  bag.SetElementProperty(5, "Name", Variant("own5"));    // an unmarked one
  bag.RemoveSet(1);
  struct Want {
    std::int32_t index;
    std::int16_t mark;
    Variant name, layer;
  };
  const Want before[] = {{1, -1, Variant("own2"), Variant()}, {2, 1, Variant("P0"), Variant("L")},
                         {3, 0, Variant("P1"), Variant("L")}, {4, 0, Variant("own5"), Variant("L")},
                         {5, -1, Variant("P3"), Variant("M")}, {6, 0, Variant("P4"), Variant("L")},
                         {7, 0, Variant("own8"), Variant()},  {8, 0, Variant(), Variant()}};
  for (const Want& w : before) {
    SCOPED_TRACE(w.index);
    EXPECT_EQ(bag.Deleted(w.index), w.mark);
    EXPECT_EQ(bag.ElementProperty(w.index, "NAME"), w.name);
    EXPECT_EQ(bag.ElementProperty(w.index, "layer"), w.layer);
  }

  PropertyBag copy = bag;
  const Want after[] = {{1, 0, Variant("P1"), Variant("L")}, {2, 0, Variant("own5"), Variant("L")},
                        {3, 0, Variant("P4"), Variant("L")}, {4, 0, Variant("own8"), Variant()}};
  for (PropertyBag* b : {&bag, &copy}) {
    b->RemoveDeletedSets();
    ASSERT_EQ(b->SetCount(), 4);
    for (const Want& w : after) {
      SCOPED_TRACE(::testing::Message() << (b == &bag ? "bag " : "copy ") << w.index);
      EXPECT_EQ(b->Deleted(w.index), w.mark);
      EXPECT_EQ(b->ElementProperty(w.index, "NAME"), w.name);
      EXPECT_EQ(b->ElementProperty(w.index, "layer"), w.layer);
    }
  }
  // Marks after a compaction are kept again; a mark of 0 removes nothing.
  bag.SetDeleted(2, 0);
  bag.SetDeleted(3, 1);
  bag.RemoveDeletedSets();
  ASSERT_EQ(bag.SetCount(), 3);
  EXPECT_EQ(bag.ElementProperty(3, "Name"), Variant("own8"));
}

// A lookup carried from set to set answers what the bag answers for each: own sets,
// two runs sharing keys in different orders, a shared set since written to, a gap.
TEST(PropertyBag, LookupAcrossSetsAnswersAsTheBag) {
  for (const KeyCompare compare : {KeyCompare::kIgnoreCase, KeyCompare::kExact}) {
    PropertyBag bag(compare);
    bag.SetElementProperty(1, "Type", Variant(1));
    bag.SetElementProperty(2, "Name", Variant("own"));
    const std::array<std::string_view, 2> first = {"Type", "Name"};
    const std::array<std::string_view, 2> second = {"Name", "TYPE"};
    auto fill = [](std::int32_t row, std::size_t column) {
      return Variant(Label(row) + std::to_string(column));
    };
    bag.AppendSets(3, 3, first, fill);   // sets 3..5
    bag.AppendSets(7, 2, second, fill);  // set 6 empty, sets 7..8
    bag.SetElementProperty(4, "type", Variant(9));
    for (const char* key : {"Type", "TYPE", "type", "Name", "Other"}) {
      PropertyLookup lookup(key, compare);
      for (std::int32_t i = 0; i <= bag.SetCount() + 1; ++i) {
        SCOPED_TRACE(::testing::Message() << key << " in set " << i);
        const Variant* got = lookup.In(bag.ElementSet(i));
        const Variant want = bag.ElementProperty(i, key);
        if (got == nullptr) {
          EXPECT_TRUE(want.IsEmpty());
        } else {
          EXPECT_EQ(*got, want);
        }
      }
    }
  }
}

// A list whose point k holds `sets[k]`, saved and read back: every value as written,
// the bytes again the same (keys as they were spelled), whatever runs of keys, names
// counting up or not, and empty sets the table holds.
TEST(PropertyBag, SetsReadFromAFileHoldTheirValuesAndWriteTheSameBytes) {
  using Set = std::vector<std::pair<std::string, Variant>>;
  struct Case {
    const char* name;
    std::vector<Set> sets;
  };
  const Case cases[] = {
      {"names counting, one layer", {{{"Name", Variant("1")}, {"Layer", Variant("A")}},
                                     {{"Name", Variant("2")}, {"Layer", Variant("A")}},
                                     {{"Name", Variant("3")}, {"Layer", Variant("A")}}}},
      {"a count broken", {{{"Name", Variant("7")}}, {{"Name", Variant("8")}}, {{"Name", Variant("x")}},
                          {{"Name", Variant("10")}}, {{"Name", Variant("11")}}}},
      {"a count that skips", {{{"Name", Variant("1")}}, {{"Name", Variant("2")}}, {{"Name", Variant("4")}}}},
      {"leading zeros", {{{"Name", Variant("007")}}, {{"Name", Variant("008")}}, {{"Name", Variant("009")}}}},
      {"through zero", {{{"Name", Variant("-1")}}, {{"Name", Variant("0")}}, {{"Name", Variant("1")}}}},
      {"minus zero", {{{"Name", Variant("-1")}}, {{"Name", Variant("-0")}}, {{"Name", Variant("1")}}}},
      {"a zero after the sign", {{{"Name", Variant("-10")}}, {{"Name", Variant("-09")}}}},
      {"one number", {{{"Name", Variant("0")}}, {{"Name", Variant("0")}}, {{"Name", Variant("0")}}}},
      {"second no number", {{{"Name", Variant("5")}}, {{"Name", Variant("+6")}}, {{"Name", Variant("7")}}}},
      {"the largest", {{{"Name", Variant("9223372036854775806")}}, {{"Name", Variant("9223372036854775807")}}}},
      {"numbers as numbers", {{{"Z", Variant(1.5)}}, {{"Z", Variant(2.5)}}, {{"Z", Variant(std::int32_t{3})}}}},
      {"runs of other keys", {{{"Name", Variant("1")}}, {{"Name", Variant("2")}}, {{"Code", Variant("3")}},
                              {{"Name", Variant("4")}, {"Layer", Variant("B")}}, {},
                              {{"Name", Variant("5")}}, {{"NAME", Variant("6")}}, {{"Name", Variant("7")}}}},
      {"one set", {{{"Name", Variant("12")}, {"Layer", Variant("C")}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointList list;
    for (std::size_t k = 0; k < c.sets.size(); ++k) {
      const auto i = static_cast<std::int32_t>(k + 1);
      list.AddVertex(static_cast<double>(k), 0, 0, 0);
      for (const auto& [key, value] : c.sets[k]) list.PointProperty(i, key, value);
    }
    std::ostringstream written;
    list.SaveToStream(written);
    PointList back;
    back.LoadFromBytes(written.str());
    for (std::size_t k = 0; k < c.sets.size(); ++k) {
      SCOPED_TRACE(k + 1);
      const PropertySet* set = back.PointProperties(static_cast<std::int32_t>(k + 1));
      ASSERT_EQ(set != nullptr ? set->Count() : 0, static_cast<std::int32_t>(c.sets[k].size()));
      for (std::size_t e = 0; e < c.sets[k].size(); ++e) {
        EXPECT_EQ(set->Key(e), c.sets[k][e].first);
        EXPECT_EQ(set->Value(e), c.sets[k][e].second);
        EXPECT_EQ(set->Value(e).VarType(), c.sets[k][e].second.VarType());
      }
    }
    std::ostringstream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.str(), written.str());
  }
}

// Heap bytes in use: blocks handed back and kept by the allocator do not count.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// A survey read from a file holds its names as the import kept them: the keys once, the
// names counting up as one number, one layer once; a set a point is 12 bytes, the point
// 32. Kept as a set of its own each, a point took 150 bytes and more.
TEST(PropertyBag, ASurveyReadFromAFileKeepsItsSetsAsARun) {
  constexpr int kPoints = 20000;
  std::string bytes;
  {
    PointList made;
    std::vector<std::array<double, 3>> xyz(kPoints);
    for (int k = 0; k < kPoints; ++k) xyz[static_cast<std::size_t>(k)] = {static_cast<double>(k), 0, 0};
    const std::array<std::string_view, 2> keys = {"Name", "Layer"};
    const std::array<Variant, 1> layer = {Variant("survey")};
    made.AddVertices(xyz, keys, [](std::int32_t row, std::size_t) { return DecimalText{row + 1}; }, layer);
    std::ostringstream out;
    made.SaveToStream(out);
    bytes = out.str();
  }
  const double before = HeapBytes();
  PointList back;
  back.LoadFromBytes(bytes);
  const double held = HeapBytes() - before;
  EXPECT_LT(held / kPoints, 32 + 12 + 8);
  EXPECT_EQ(back.PointProperty(kPoints, "name").ToString(), std::to_string(kPoints));
  EXPECT_EQ(back.PointProperty(1, "layer").ToString(), "survey");
}

}  // namespace property_bag_test
}  // namespace mdv::terrain
