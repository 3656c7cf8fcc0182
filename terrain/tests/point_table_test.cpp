// A list holds T apart only once a point's T is not its own index: every edit leaves
// the T's a list of full records would hold, with no T table while they are the
// indexes, and the file keeps its X, Y, Z, T records.

#include "terrain/model/point_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "terrain/analysis/triangulator.h"
#include "terrain/model/block_arena_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace point_table_test {

std::vector<double> TsOf(const PointList& list) {
  std::vector<double> t;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double x = 0, y = 0, z = 0, ti = -99;
    list.GetPoint(i, x, y, z, ti);
    t.push_back(ti);
  }
  return t;
}

// Five points along X, 10 apart, added with T = 0.
void FillFive(PointList& list) {
  list.Model = tdPolyline;
  for (int i = 1; i <= 5; ++i) list.AddVertex(10.0 * i, 0, i);
}

// The point records at the end of a list's file (a list without property sets ends with
// them): slot 0 as zeros, then X, Y, Z, T of each point.
void ExpectRecords(const std::string& bytes, const PointList& list) {
  const std::size_t n = static_cast<std::size_t>(list.Count()) + 1;
  ASSERT_GE(bytes.size(), n * 32);
  std::vector<double> want(4, 0.0);
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double p[4];
    list.GetPoint(i, p[0], p[1], p[2], p[3]);
    want.insert(want.end(), p, p + 4);
  }
  std::vector<double> got(want.size());
  std::memcpy(got.data(), bytes.data() + bytes.size() - n * 32, n * 32);
  EXPECT_EQ(got, want);
}

struct TCase {
  const char* name;
  std::function<void(PointList&)> edit;
  std::vector<double> t;  // every point's T afterwards
  bool table;             // whether a T table is held
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases{
      {"added with 0", [](PointList&) {}, {1, 2, 3, 4, 5}, false},
      {"a T that is its index", [](PointList& l) { l.AddVertex(60, 0, 6, 6); }, {1, 2, 3, 4, 5, 6}, false},
      {"a T of its own", [](PointList& l) { l.AddVertex(60, 0, 6, 9); }, {1, 2, 3, 4, 5, 9}, true},
      {"a T of its own, then 0",
       [](PointList& l) {
         l.AddVertex(60, 0, 6, 9);
         l.AddVertex(70, 0, 7);
       },
       {1, 2, 3, 4, 5, 9, 7},
       true},
      {"bulk import",
       [](PointList& l) {
         const std::vector<std::array<double, 3>> xyz = {{60, 0, 6}, {70, 0, 7}, {80, 0, 8}};
         l.AddVertices(xyz, {}, [](std::int32_t, std::size_t) { return base::Variant(); });
       },
       {1, 2, 3, 4, 5, 6, 7, 8},
       false},
      {"remove the last", [](PointList& l) { l.RemovePoint(5); }, {1, 2, 3, 4}, false},
      {"remove the first", [](PointList& l) { l.RemovePoint(1); }, {2, 3, 4, 5}, true},
      {"remove two", [](PointList& l) { l.RemovePoints(std::vector<std::int32_t>{2, 4}); }, {1, 3, 5}, true},
      {"erase the tail", [](PointList& l) { l.ErasePoints(std::vector<std::int32_t>{4, 5}); }, {1, 2, 3}, false},
      {"erase inside", [](PointList& l) { l.ErasePoints(std::vector<std::int32_t>{3}); }, {1, 2, 4, 5}, true},
      {"insert between", [](PointList& l) { l.InsertVertex(25, 1); }, {1, 2, 3, 3, 4, 5}, true},
      {"insert in front", [](PointList& l) { l.InsertVertex(5, 0); }, {0, 1, 2, 3, 4, 5}, true},
      {"insert at the end", [](PointList& l) { l.InsertVertex(55, 0); }, {1, 2, 3, 4, 5, 0}, true},
      {"invert", [](PointList& l) { l.InvertArray(); }, {5, 4, 3, 2, 1}, true},
      {"change a T to its index", [](PointList& l) { l.ChangePoint(3, {}, {}, {}, 3.0); }, {1, 2, 3, 4, 5}, false},
      {"change a T", [](PointList& l) { l.ChangePoint(3, {}, {}, {}, 7.0); }, {1, 2, 7, 4, 5}, true},
      {"move a point", [](PointList& l) { l.ChangePoint(2, 21.0, 1.0, 2.0); }, {1, 2, 3, 4, 5}, false},
      {"close a ring",
       [](PointList& l) {
         l.Model = csHull;
         l.ChangePoint(5, 50.0, 1.0);  // point 1 takes point 5's place and T = 1
         l.ChangePoint(1, 10.0, 0.0);  // point 5 takes point 1's place and T = 5
       },
       {1, 2, 3, 4, 5},
       false},
      {"translate", [](PointList& l) { l.Translate(1, 2, 3); }, {1, 2, 3, 4, 5}, false},
      {"merge into itself", [](PointList& l) { l.MergePointList(l); }, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, true},
      {"decimate", [](PointList& l) { l.Decimate(15); }, {1, 3, 5}, true},
      {"cut the line short", [](PointList& l) { l.ResizePolyLine(25); }, {1, 2, 3, 0}, true},
      {"offset", [](PointList& l) { l.OffSet(1); }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
  };
  return cases;
}

// Each edit leaves the T's of full records, a T table only where they differ from the
// indexes, and a copy, a file and the list read back from it say the same.
TEST(PointTable, EditsLeaveEveryTAndATableOnlyWhereATDiffers) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    PointList list;
    FillFive(list);
    EXPECT_FALSE(list.StoredPoints().HasTTable());
    c.edit(list);
    EXPECT_EQ(TsOf(list), c.t);
    EXPECT_EQ(list.StoredPoints().HasTTable(), c.table);

    // A copy adds the points through AddVertex: a T of 0 becomes the index.
    std::vector<double> copy_t = c.t;
    bool copy_table = false;
    for (std::size_t k = 0; k < copy_t.size(); ++k) {
      if (copy_t[k] == 0) copy_t[k] = static_cast<double>(k + 1);
      copy_table |= copy_t[k] != static_cast<double>(k + 1);
    }
    const std::shared_ptr<PointList> copy = list.Clone();
    EXPECT_EQ(TsOf(*copy), copy_t);
    EXPECT_EQ(copy->StoredPoints().HasTTable(), copy_table);

    std::ostringstream out;
    list.SaveToStream(out);
    ExpectRecords(out.str(), list);
    PointList back;
    back.LoadFromBytes(out.str());
    EXPECT_EQ(TsOf(back), c.t);
    EXPECT_EQ(back.StoredPoints().HasTTable(), c.table);
    std::ostringstream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.str(), out.str());
  }
}

// A list in a block holds its T's as a heap list does, and an import's T's make no
// table there either.
TEST(PointTable, ListsInABlockHoldTheirTsAlike) {
  BlockArena* arena = BlockArena::Make(1 << 16);
  arena->SetLane(BlockArena::kObjects, 0, 4096);
  arena->SetLane(BlockArena::kPoints, 4096, 1 << 16);
  auto in_block = std::allocate_shared<PointList>(BlockAllocator<PointList>(arena), *arena, 8);
  arena->Release();
  FillFive(*in_block);
  EXPECT_FALSE(in_block->StoredPoints().HasTTable());
  in_block->AddVertex(60, 0, 6, 42);
  in_block->RemovePoint(2);
  EXPECT_EQ(TsOf(*in_block), (std::vector<double>{1, 3, 4, 5, 42}));
  EXPECT_TRUE(in_block->StoredPoints().HasTTable());
}

// The TIN's own points carry the survey points' T's, whether the list holds a T table
// or not, and the triangles are the same.
TEST(PointTable, TriangulationCarriesTheSurveyTs) {
  std::vector<std::vector<double>> tin_ts;
  std::vector<std::int32_t> triangles;
  for (const bool own_ts : {false, true}) {
    SCOPED_TRACE(own_ts);
    PointList survey;
    // A 30 x 30 grid, shifted by row so that no four points share a circle; 900
    // points take the sort's long path.
    for (int r = 0; r < 30; ++r) {
      for (int c = 0; c < 30; ++c) {
        const double t = own_ts ? 1000.0 + r * 30 + c : 0.0;
        survey.AddVertex(1.5e6 + c * 2.0 + r * 0.013, 5e6 + r * 2.0 + c * 0.007, (r * c) % 7, t);
      }
    }
    EXPECT_EQ(survey.StoredPoints().HasTTable(), own_ts);
    Triangulator tri;
    tri.Initialise(survey, nullptr);
    const std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
    ASSERT_TRUE(mesh);
    std::vector<double> ts;
    for (std::int32_t i = 1; i <= mesh->PointCount(); ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      mesh->GetPoint(i, x, y, z, &t);
      ts.push_back(own_ts ? t - 1000.0 + 1 : t);
    }
    tin_ts.push_back(ts);
    triangles.push_back(mesh->TriangleCount());
  }
  EXPECT_EQ(triangles[0], triangles[1]);
  // The same points in the same places, each with its own T.
  EXPECT_EQ(tin_ts[0], tin_ts[1]);
  std::vector<double> sorted = tin_ts[0];
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<double>(k + 1));
}

}  // namespace point_table_test
}  // namespace mdv::terrain
