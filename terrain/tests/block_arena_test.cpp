// Lists whose points live in a block behave as heap lists whatever is done to them, and
// the block serves what it holds for as long as anything it handed out lives.

#include "terrain/model/block_arena_p.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "terrain/model/point_list.h"

namespace mdv::terrain {
namespace block_arena_test {

std::vector<TerrainPoint> StoredOf(const PointList& l) {
  std::vector<TerrainPoint> out(static_cast<std::size_t>(l.Count()));
  for (std::int32_t i = 1; i <= l.Count(); ++i) {
    TerrainPoint& p = out[static_cast<std::size_t>(i - 1)];
    l.GetPoint(i, p.X, p.Y, p.Z, p.T);
  }
  return out;
}

void ExpectSameList(const PointList& got, const PointList& want) {
  ASSERT_EQ(got.Count(), want.Count());
  const std::vector<TerrainPoint> g = StoredOf(got), w = StoredOf(want);
  for (std::size_t i = 0; i < g.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g[i].X, w[i].X);
    EXPECT_EQ(g[i].Y, w[i].Y);
    EXPECT_EQ(g[i].Z, w[i].Z);
    EXPECT_EQ(g[i].T, w[i].T);
  }
  double a[6], b[6];
  got.GetExtents(a[0], a[1], a[2], a[3], a[4], a[5]);
  want.GetExtents(b[0], b[1], b[2], b[3], b[4], b[5]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], b[k]);
}

bool InBlock(const BlockArena& arena, const void* p) {
  const auto* b = static_cast<const std::byte*>(p);
  return b >= arena.data() && b < arena.data() + arena.size();
}

struct ListStep {
  const char* name;
  std::function<void(PointList&)> run;
};

const std::vector<ListStep>& ListSteps() {
  static const std::vector<ListStep> steps{
      {"append past the room", [](PointList& l) { for (int k = 0; k < 9; ++k) l.AddVertex(k, 0.5 * k * k, 1); }},
      {"insert in front", [](PointList& l) { l.InsertVertex(-5, 1); }},
      {"insert between", [](PointList& l) { l.InsertVertex(2.5, 3, 10); }},
      {"remove", [](PointList& l) { l.RemovePoint(3); }},
      {"change", [](PointList& l) { l.ChangePoint(2, 7.0, 8.0); }},
      {"invert", [](PointList& l) { l.InvertArray(); }},
      {"merge into itself", [](PointList& l) { l.MergePointList(l); }},
      {"reload its own bytes", [](PointList& l) {
         std::ostringstream out;
         l.SaveToStream(out);
         l.LoadFromBytes(out.str());
       }},
      {"translate", [](PointList& l) { l.Translate(1, 2, 3); }},
      {"decimate", [](PointList& l) { l.Decimate(2.0); }},
  };
  return steps;
}

// A block whose point lane holds `room` bytes: enough for the list, or too little (the
// list then takes the heap from the start).
TEST(BlockArenaTest, ListsInABlockBehaveAsHeapLists) {
  for (const std::size_t room : {std::size_t{4096}, std::size_t{64}}) {
    SCOPED_TRACE(room);
    BlockArena* arena = BlockArena::Make(1 << 16);
    arena->SetLane(BlockArena::kObjects, 0, 4096);
    arena->SetLane(BlockArena::kPoints, 4096, 4096 + room);
    auto in_block = std::allocate_shared<PointList>(BlockAllocator<PointList>(arena), *arena, 4);
    EXPECT_TRUE(InBlock(*arena, in_block.get()));
    EXPECT_EQ(InBlock(*arena, in_block->StoredPoints().XyzData()), room == 4096);
    // The list alone keeps the block now.
    arena->Release();
    PointList on_heap;
    for (const ListStep& step : ListSteps()) {
      SCOPED_TRACE(step.name);
      step.run(*in_block);
      step.run(on_heap);
      ExpectSameList(*in_block, on_heap);
    }
    // A copy is a heap list that outlives the block.
    const std::shared_ptr<PointList> copy = in_block->Clone();
    in_block.reset();
    ExpectSameList(*copy, *on_heap.Clone());
  }
}

// Whatever does not fit its lane comes from the heap, and every piece holds the block:
// it goes only with the last of them, in any order.
TEST(BlockArenaTest, PiecesPastTheLaneComeFromTheHeapAndHoldTheBlock) {
  BlockArena* arena = BlockArena::Make(1 << 12);
  arena->SetLane(BlockArena::kObjects, 0, 512);
  arena->SetLane(BlockArena::kPoints, 512, 512 + 3 * 4 * sizeof(PointXyz));
  const BlockAllocator<PointList> alloc(arena);
  std::vector<std::shared_ptr<PointList>> lists;
  for (int k = 0; k < 4; ++k) {
    lists.push_back(std::allocate_shared<PointList>(alloc, *arena, 3));
    lists.back()->AddVertex(k, k, k);
  }
  EXPECT_TRUE(InBlock(*arena, lists[0].get()));
  EXPECT_TRUE(InBlock(*arena, lists[0]->StoredPoints().XyzData()));
  EXPECT_FALSE(InBlock(*arena, lists[3].get()));  // the object lane is full
  EXPECT_FALSE(InBlock(*arena, lists[3]->StoredPoints().XyzData()));
  arena->Release();
  lists[1].reset();
  lists[3].reset();
  for (const std::size_t k : {std::size_t{0}, std::size_t{2}}) {
    double x = 0, y = 0, z = 0;
    lists[k]->GetPoint(1, x, y, z);
    EXPECT_EQ(x, static_cast<double>(k));
  }
}

}  // namespace block_arena_test
}  // namespace mdv::terrain
