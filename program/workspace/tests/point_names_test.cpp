// Names of new survey points: one name, one place.

#include <gtest/gtest.h>

#include <string>

#include "base/variant.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"

namespace mdv::workspace {
namespace {

// Thousands of names, as an import brings them: each kept once and renamed the second
// time, numbers counting on above every number held; names that differ only in blanks
// around them are one name.
TEST(ImportNames, EveryNameIsGivenOnceAcrossThousands) {
  terrain::PointList pt;
  pt.AddVertex(0, 0, 0);
  pt.PointProperty(1, "Name", base::Variant(std::string("2000")));
  pt.AddVertex(1, 0, 0);
  pt.PointProperty(2, "Name", base::Variant(std::string(" P7 ")));
  ImportNames names(pt, 2);
  constexpr int kNames = 5000;
  std::int64_t count = 0;
  for (int i = 0; i < kNames; ++i) {
    const ImportNames::Given g = names.Give("Q" + std::to_string(i), ++count);
    EXPECT_TRUE(g.kept) << i;
  }
  for (int i = 0; i < kNames; ++i) {
    const ImportNames::Given g = names.Give(" Q" + std::to_string(i), ++count);
    ASSERT_TRUE(g.renamed) << i;
    EXPECT_EQ(g.number, 2 + kNames + 1 + i) << i;  // above the points named so far
  }
  EXPECT_TRUE(names.Give("P7", ++count).renamed);
  EXPECT_TRUE(names.Give("2000", ++count).renamed);
  // A number above kSmall and one written with a leading zero are names of their own.
  EXPECT_TRUE(names.Give("100000000", ++count).kept);
  EXPECT_TRUE(names.Give("100000000", ++count).renamed);
  EXPECT_TRUE(names.Give("007", ++count).kept);
  // A point without a name takes its count when free, else the next number.
  const ImportNames::Given free = names.Give("", 4999);
  EXPECT_FALSE(free.kept || free.renamed);
  EXPECT_EQ(free.number, 4999);
  const ImportNames::Given held = names.Give("", 5003);
  EXPECT_FALSE(held.kept || held.renamed);
  EXPECT_EQ(held.number, 100000002);
}

}  // namespace
}  // namespace mdv::workspace
