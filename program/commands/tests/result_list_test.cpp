// The result list window: columns, rows and their cells, and the list filling the
// window below the button.

#include <gtest/gtest.h>

#include <string>

#include "base/variant.h"
#include "program/commands/result_list.h"

namespace mdv::commands {
namespace {

TEST(ResultList, RowsTakeTheirCellsAndTheListFillsTheWindowBelowTheButton) {
  fResult f;
  f.Load();
  f.AddSubItem(1, base::Variant(std::string("lost")));  // no row yet: nothing happens
  f.AddColumn("Name", 1500, 0);
  f.AddColumn("Volume", 1200, 1);
  f.Additem(base::Variant(std::string("Sec #1")));
  f.AddSubItem(1, base::Variant(12.5));
  f.Additem(base::Variant(std::int32_t{7}));
  f.AddSubItem(2, base::Variant(std::string("x")));
  ASSERT_EQ(f.LV.ColumnCount(), 2);
  EXPECT_EQ(f.LV.Column(1).text, "Volume");
  EXPECT_EQ(f.LV.Column(1).width, 1200);
  EXPECT_EQ(f.ColumnAlign, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(f.LV.ItemCount(), 2);
  EXPECT_EQ(f.LV.ItemAt(0).text, "Sec #1");
  EXPECT_EQ(f.LV.ItemAt(0).sub_items, (std::vector<std::string>{"12.5"}));
  EXPECT_EQ(f.LV.ItemAt(1).text, "7");
  EXPECT_EQ(f.LV.ItemAt(1).sub_items, (std::vector<std::string>{"", "x"}));

  f.Resize(9000, 6000);
  EXPECT_EQ(f.LV.Left(), 0);
  EXPECT_EQ(f.LV.Top(), f.Command1.Height());
  EXPECT_EQ(f.LV.Width(), 9000);
  EXPECT_EQ(f.LV.Height(), 6000 - f.Command1.Height());
  f.Resize(9000, 100);  // smaller than the button: no negative height
  EXPECT_EQ(f.LV.Height(), 0);
  f.Command1_Click();
  EXPECT_FALSE(f.Loaded());
}

}  // namespace
}  // namespace mdv::commands
