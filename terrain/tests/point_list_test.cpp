#include "terrain/model/point_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terrain/model/geometry.h"

namespace mdv::terrain {

// Reaches the private property table, to flag sets as the thinning members do.
struct PointListTestPeer {
  static PropertyBag& Props(PointList& list) { return list.Props(); }
};

namespace point_list_test {

using base::Variant;

// "P1", "P2", ...
std::string Label(int i) {
  std::string s = "P";
  s += std::to_string(i);
  return s;
}

TerrainPoint Get(const PointList& list, std::int32_t i) {
  TerrainPoint p{-99, -99, -99, -99};
  list.GetPoint(i, p.X, p.Y, p.Z, p.T);
  return p;
}

void ExpectPoint(const PointList& list, std::int32_t i, double x, double y, double z, double t) {
  SCOPED_TRACE(::testing::Message() << "point " << i);
  const TerrainPoint p = Get(list, i);
  EXPECT_EQ(p.X, x);
  EXPECT_EQ(p.Y, y);
  EXPECT_EQ(p.Z, z);
  EXPECT_EQ(p.T, t);
}

std::shared_ptr<PointList> MakeList(const std::vector<TerrainPoint>& pts, cEnumModel model) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const TerrainPoint& p : pts) list->AddVertex(p.X, p.Y, p.Z, p.T);
  return list;
}

Extents ExtentsOf(const PointList& list) {
  Extents e;
  list.GetExtents(e.Min.X, e.Min.Y, e.Min.Z, e.Max.X, e.Max.Y, e.Max.Z);
  return e;
}

// The points and their sets as AddVertex and PointProperty key by key store them: what
// AddVertices must store.
template <class Fill>
void AddOneByOne(PointList& list, const std::vector<std::array<double, 3>>& xyz,
                 std::span<const std::string_view> keys, Fill&& fill) {
  for (std::size_t r = 0; r < xyz.size(); ++r) {
    list.AddVertex(xyz[r][0], xyz[r][1], xyz[r][2]);
    for (std::size_t c = 0; c < keys.size(); ++c) {
      list.PointProperty(list.Count(), std::string(keys[c]), fill(static_cast<std::int32_t>(r), c));
    }
  }
}

// The plain reading of FindPoint, written from its contract: the oracle of the index.
std::int32_t FindPointScan(const PointList& list, double X, double Y, double Tolerance, double z) {
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TerrainPoint p = Get(list, i);
    if (X - Tolerance <= p.X && p.X <= X + Tolerance && Y - Tolerance <= p.Y &&
        p.Y <= Y + Tolerance) {
      if (!(z > 0) || (z - Tolerance <= p.Z && p.Z <= z + Tolerance)) return i;
    }
  }
  return 0;
}

TEST(PointList, CreatedEmpty) {
  PointList list;
  EXPECT_EQ(list.Model, tdPoint);
  EXPECT_EQ(list.Elevation, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.LastErrorCode, ecNoErrors);
  EXPECT_FALSE(list.Selected);
  EXPECT_EQ(list.Color, 0);
  EXPECT_TRUE(list.Tag.IsEmpty());
  const Extents e = ExtentsOf(list);
  EXPECT_EQ(e.Min.X, 1e30);
  EXPECT_EQ(e.Max.Z, -1e30);
  EXPECT_EQ(list.Length(), 0);
  EXPECT_EQ(list.FindPoint(0, 0, 1e300), 0);
}

TEST(PointList, AddVertexNumbersPointsAndGrowsBounds) {
  PointList list;
  list.AddVertex(1, 2, 3);
  EXPECT_EQ(list.Count(), 1);
  ExpectPoint(list, 1, 1, 2, 3, 1);
  Extents e = ExtentsOf(list);
  EXPECT_EQ(e.Min.X, 1);
  EXPECT_EQ(e.Min.Y, 2);
  EXPECT_EQ(e.Min.Z, 3);
  EXPECT_EQ(e.Max.X, 1);
  EXPECT_EQ(e.Max.Y, 2);
  EXPECT_EQ(e.Max.Z, 3);

  list.AddVertex(4, 5, 6, 99);
  ExpectPoint(list, 2, 4, 5, 6, 99);
  list.AddVertex(-1, 9, 0);
  ExpectPoint(list, 3, -1, 9, 0, 3);
  e = ExtentsOf(list);
  EXPECT_EQ(e.Min.X, -1);
  EXPECT_EQ(e.Max.Y, 9);
  EXPECT_EQ(e.Min.Z, 0);
}

TEST(PointList, GetPointOutsideTheListKeepsTheOutputs) {
  const auto list = MakeList({{1, 2, 3, 0}}, tdPoint);
  for (std::int32_t idx : {0, -1, 2}) {
    SCOPED_TRACE(idx);
    double x = 7, y = 8, z = 9, t = 10;
    list->GetPoint(idx, x, y, z, t);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
    EXPECT_EQ(t, 10);
  }
  double x = 0, y = 0, z = 0;
  list->GetPoint(1, x, y, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(z, 3);
}

TEST(PointList, ChangePointKeepsClosedRingsClosed) {
  const std::vector<TerrainPoint> ring = {{0, 0, 1, 0}, {4, 0, 2, 0}, {4, 4, 3, 0}, {0, 4, 4, 0},
                                          {0, 0, 1, 0}};
  struct Case {
    cEnumModel model;
    std::int32_t idx;
    // The other end after the change: X, T.
    double other_x, other_t;
  };
  const Case cases[] = {
      {csHull, 1, 10, 5},     {csHole, 1, 10, 5},     {tdPolygon, 1, 10, 5},
      {csHull, 5, 10, 1},     {tdPolygon, 5, 10, 1},
      {tdPolyline, 1, 0, 5},  {csPath, 5, 0, 1},       {tdPoint, 1, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << " idx " << c.idx);
    const auto list = MakeList(ring, c.model);
    list->ChangePoint(c.idx, 10);
    const std::int32_t other = c.idx == 1 ? 5 : 1;
    const TerrainPoint changed = Get(*list, c.idx);
    EXPECT_EQ(changed.X, 10);
    const TerrainPoint p = Get(*list, other);
    EXPECT_EQ(p.X, c.other_x);
    EXPECT_EQ(p.T, c.other_t);
    if (c.other_x == 10) {
      EXPECT_EQ(p.Z, changed.Z);
    }
    // The middle points never move.
    EXPECT_EQ(Get(*list, 3).X, 4);
  }
}

TEST(PointList, ChangePointStoresOnlyTheGivenCoordinates) {
  const auto list = MakeList({{1, 2, 3, 0}, {4, 5, 6, 0}}, tdPolyline);
  list->ChangePoint(2, {}, 50, {}, 7);
  ExpectPoint(*list, 2, 4, 50, 6, 7);
  list->ChangePoint(3, 1, 1, 1, 1);  // outside: nothing
  list->ChangePoint(0, 1, 1, 1, 1);
  ExpectPoint(*list, 1, 1, 2, 3, 1);
  EXPECT_EQ(list->Count(), 2);

  // Bounds stay as they were until UpdateBounds.
  list->ChangePoint(1, -100);
  EXPECT_EQ(ExtentsOf(*list).Min.X, 1);
  EXPECT_EQ(ExtentsOf(*list).Max.Y, 5);
  list->UpdateBounds();
  EXPECT_EQ(ExtentsOf(*list).Min.X, -100);
  EXPECT_EQ(ExtentsOf(*list).Max.Y, 50);
}

TEST(PointList, RemovePointMovesPointsAndPropertySetsDown) {
  const auto list = MakeList({{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, tdPoint);
  for (std::int32_t i = 1; i <= 3; ++i) list->PointProperty(i, "Name", Variant(Label(i)));
  for (std::int32_t idx : {0, 4, -1}) {
    list->RemovePoint(idx);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(PointListTestPeer::Props(*list).SetCount(), 3);
  }
  list->RemovePoint(2);
  EXPECT_EQ(list->Count(), 2);
  ExpectPoint(*list, 1, 1, 0, 0, 1);
  ExpectPoint(*list, 2, 3, 0, 0, 3);  // keeps its own T
  EXPECT_EQ(list->PointProperty(2, "name"), Variant("P3"));
  EXPECT_EQ(PointListTestPeer::Props(*list).SetCount(), 2);
  // Bounds are left as they were.
  EXPECT_EQ(ExtentsOf(*list).Min.X, 1);

  // A point beyond the property table removes no set.
  list->AddVertex(9, 9, 9);
  list->RemovePoint(3);
  EXPECT_EQ(PointListTestPeer::Props(*list).SetCount(), 2);
}

// One pass over the list must leave what removing the points one by one, the last
// first, leaves: points, tags, property sets, the bounds untouched, and a FindPoint
// index that knows the points moved.
TEST(PointList, ErasePointsLeavesWhatRemovingEachLeaves) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    const auto plain = std::make_shared<PointList>();
    const auto fast = std::make_shared<PointList>();
    const int n = 1 + static_cast<int>(rng() % 200);
    for (int i = 1; i <= n; ++i) {
      const double x = static_cast<double>(rng() % 1000), y = static_cast<double>(rng() % 1000);
      for (PointList* l : {plain.get(), fast.get()}) {
        l->AddVertex(x, y, i);
        if (i % 3 == 0) l->PointProperty(i, "Name", Variant(Label(i)));
      }
    }
    EXPECT_EQ(fast->FindPoint(1000, 1000, 2000), 1);  // the index is built
    std::vector<std::int32_t> drop;
    for (int i = -1; i <= n + 2; ++i) {
      if (rng() % 3 == 0) drop.push_back(i);
    }
    for (std::size_t j = drop.size(); j-- > 0;) plain->RemovePoint(drop[j]);
    fast->ErasePoints(drop);
    ASSERT_EQ(fast->Count(), plain->Count());
    for (std::int32_t i = 1; i <= plain->Count(); ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      plain->GetPoint(i, x, y, z, t);
      ExpectPoint(*fast, i, x, y, z, t);
      EXPECT_EQ(fast->PointProperty(i, "Name"), plain->PointProperty(i, "Name"));
      EXPECT_EQ(fast->FindPoint(x, y, 0), plain->FindPoint(x, y, 0));
    }
    EXPECT_EQ(PointListTestPeer::Props(*fast).SetCount(), PointListTestPeer::Props(*plain).SetCount());
    const Extents a = ExtentsOf(*plain), b = ExtentsOf(*fast);
    EXPECT_EQ(a.Min.X, b.Min.X);
    EXPECT_EQ(a.Max.Y, b.Max.Y);
    EXPECT_EQ(a.Max.Z, b.Max.Z);
  }
}

TEST(PointList, FindPointBoxEdgesAndZRule) {
  const auto list = MakeList({{5, 5, 0, 0}, {0.001, -0.001, 500, 0}, {0, 0, 5, 0}}, tdPoint);
  struct Case {
    double x, y, tol, z;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0.001, 0, 2},       // the box includes its edges; z = 0 ignores Z
      {0, 0, 0.001, -5, 2},      // so does a negative z
      {0, 0, 0.001, 5, 3},       // z > 0 restricts Z: point 2 is at 500
      {0, 0, 0.001, 500, 2},
      {0, 0, 0.0009, 0, 3},
      {0.0011, -0.0011, 0.0001, 0, 2},
      {5, 5, 0, 0, 1},           // exact
      {5, 5.000001, 0, 0, 0},
      {2.5, 2.5, 2.5, 0, 1},     // list order decides, not distance
      {0, 0, -0.001, 0, 0},      // a negative tolerance empties the box
      {0, 0, 0.001, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " tol " << c.tol << " z " << c.z);
    EXPECT_EQ(list->FindPoint(c.x, c.y, c.tol, c.z), c.expected);
  }
  EXPECT_EQ(list->FindPoint(0, 0), 2);  // default tolerance 0.001
}

TEST(PointList, InsertVertexPlacesThePointOnTheNearestSegment) {
  struct Case {
    double x, y, min_radius;
    bool inserted;
    std::int32_t at;  // index of the new point
    double t;         // its T
  };
  const Case cases[] = {
      {5, 1, 1e30, true, 2, 2},     // between the two points, T of the old second point
      {-3, 4, 1e30, true, 1, 0},    // left of every point: first
      {12, 4, 1e30, true, 3, 0},    // right of every point: appended
      {5, 1, 0.5, false, 0, 0},     // the foot is 1 away, not less than MinRadius
      {5, 1, 1, false, 0, 0},       // strictly less
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " r " << c.min_radius);
    const auto list = MakeList({{0, 0, 0, 0}, {10, 0, 0, 0}}, tdPolyline);
    EXPECT_EQ(list->InsertVertex(c.x, c.y, c.min_radius, 3.5), c.inserted);
    if (c.inserted) {
      EXPECT_EQ(list->Count(), 3);
      ExpectPoint(*list, c.at, c.x, c.y, 3.5, c.t);
      EXPECT_EQ(list->LastErrorCode, ecNoErrors);
      // Bounds are not adjusted.
      EXPECT_EQ(ExtentsOf(*list).Min.X, 0);
      EXPECT_EQ(ExtentsOf(*list).Max.X, 10);
    } else {
      EXPECT_EQ(list->Count(), 2);
      EXPECT_EQ(list->LastErrorCode, ecGeneralFailure);
    }
  }

  // The nearest of several accepting segments wins; ties keep the first.
  const auto zigzag = MakeList({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}},
                               tdPolyline);
  EXPECT_TRUE(zigzag->InsertVertex(5, 7));
  ExpectPoint(*zigzag, 4, 5, 7, 0, 4);
  const auto tie = MakeList({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}},
                            tdPolyline);
  EXPECT_TRUE(tie->InsertVertex(5, 5));
  ExpectPoint(*tie, 2, 5, 5, 0, 2);
  // A diagonal segment takes the foot through the rotation.
  const auto diagonal = MakeList({{0, 0, 0, 0}, {10, 10, 0, 0}}, tdPolyline);
  EXPECT_TRUE(diagonal->InsertVertex(4, 6));
  EXPECT_EQ(Get(*diagonal, 2).X, 4);
  EXPECT_EQ(Get(*diagonal, 2).T, 2);

  PointList empty;
  EXPECT_TRUE(empty.InsertVertex(1, 2));
  ExpectPoint(empty, 1, 1, 2, 0, 0);
}

TEST(PointList, LengthAddsTheClosingSegmentForHullsAndHoles) {
  struct Case {
    cEnumModel model;
    double length;
  };
  const Case cases[] = {{tdPolyline, 3}, {csHull, 4}, {csHole, 4}, {tdPolygon, 3}, {csPath, 3}};
  // (0,0,0) (1,0,1) (1,1,1) (0,1,0): 3D sides sqrt2, 1, sqrt2, closing 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const auto list = MakeList({{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}}, c.model);
    EXPECT_DOUBLE_EQ(list->Length(), c.length);
    const bool closing = c.model == csHull || c.model == csHole;
    EXPECT_DOUBLE_EQ(list->Length3D(), 2 * std::sqrt(2.0) + 1 + (closing ? 1 : 0));
  }
  EXPECT_EQ(MakeList({{3, 3, 3, 0}}, csHull)->Length(), 0);
  EXPECT_EQ(MakeList({}, csHole)->Length3D(), 0);
}

TEST(PointList, ClonedListsCopyPointsModelAndBagsOnly) {
  const auto list = MakeList({{1, 2, 3, 0}, {4, 5, 6, 42}}, csHull);
  list->Color = 255;
  list->Elevation = 12;
  list->Selected = true;
  list->Tag = Variant("DTM 1");
  list->LastErrorCode = ecWrongFormat;
  list->PointProperty(2, "Name", Variant("P2"));
  list->ClassProperty("Owner", Variant("me"));
  PointListTestPeer::Props(*list).SetDeleted(1, -1);

  const auto clone = list->Clone();
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone.get(), list.get());
  EXPECT_EQ(clone->Model, csHull);
  EXPECT_EQ(clone->Color, 0);
  EXPECT_EQ(clone->Elevation, 0);
  EXPECT_FALSE(clone->Selected);
  EXPECT_TRUE(clone->Tag.IsEmpty());
  EXPECT_EQ(clone->LastErrorCode, ecNoErrors);
  ASSERT_EQ(clone->Count(), 2);
  ExpectPoint(*clone, 1, 1, 2, 3, 1);
  ExpectPoint(*clone, 2, 4, 5, 6, 42);
  EXPECT_EQ(clone->PointProperty(2, "NAME"), Variant("P2"));
  EXPECT_EQ(clone->ClassProperty("owner"), Variant("me"));
  PropertyBag& props = PointListTestPeer::Props(*clone);
  EXPECT_EQ(props.SetCount(), 2);
  EXPECT_EQ(props.Deleted(1), -1);
  const Extents e = ExtentsOf(*clone);
  EXPECT_EQ(e.Min.X, 1);
  EXPECT_EQ(e.Max.Z, 6);

  // Independent afterwards.
  clone->ChangePoint(2, 0);
  clone->PointProperty(2, "Name", Variant("other"));
  EXPECT_EQ(Get(*list, 2).X, 4);
  EXPECT_EQ(list->PointProperty(2, "Name"), Variant("P2"));
}

TEST(PointList, MergePointListNeedsTheSameModel) {
  const auto hull = MakeList({{0, 0, 0, 0}, {1, 0, 0, 0}}, csHull);
  const auto points = MakeList({{5, 5, 5, 0}}, tdPoint);
  EXPECT_FALSE(hull->MergePointList(*points));
  EXPECT_EQ(hull->LastErrorCode, ecWrongFormat);
  EXPECT_EQ(hull->Count(), 2);

  const auto other = MakeList({{7, 8, 9, 0}, {-1, 0, 2, 55}}, tdPoint);
  other->ChangePoint(1, {}, {}, {}, 0);  // a T of 0 becomes the new index
  other->PointProperty(1, "Name", Variant("x"));
  points->PointProperty(1, "Name", Variant("keep"));
  PointListTestPeer::Props(*points).SetDeleted(1, 1);
  EXPECT_TRUE(points->MergePointList(*other));
  ASSERT_EQ(points->Count(), 3);
  ExpectPoint(*points, 2, 7, 8, 9, 2);
  ExpectPoint(*points, 3, -1, 0, 2, 55);
  // UpdateBounds ran: flagged sets dropped, bounds rebuilt; no properties copied.
  EXPECT_EQ(PointListTestPeer::Props(*points).SetCount(), 0);
  EXPECT_EQ(ExtentsOf(*points).Min.X, -1);
  EXPECT_EQ(ExtentsOf(*points).Max.Z, 9);

  // Merging a list into itself doubles it.
  EXPECT_TRUE(other->MergePointList(*other));
  ASSERT_EQ(other->Count(), 4);
  ExpectPoint(*other, 3, 7, 8, 9, 3);
  ExpectPoint(*other, 4, -1, 0, 2, 55);
}

TEST(PointList, TranslateInvertAndUpdateBounds) {
  const auto list = MakeList({{1, 1, 1, 0}, {2, 3, 4, 0}, {0, 5, -1, 0}}, tdPolyline);
  list->Translate(10, -10, 0.5);
  ExpectPoint(*list, 2, 12, -7, 4.5, 2);
  Extents e = ExtentsOf(*list);
  EXPECT_EQ(e.Min.X, 10);
  EXPECT_EQ(e.Max.Y, -5);
  EXPECT_EQ(e.Min.Z, -0.5);

  list->InvertArray();
  ExpectPoint(*list, 1, 10, -5, -0.5, 3);
  ExpectPoint(*list, 3, 11, -9, 1.5, 1);
  e = ExtentsOf(*list);
  EXPECT_EQ(e.Min.X, 10);  // unchanged

  // UpdateBounds first compacts the flagged property sets.
  for (std::int32_t i = 1; i <= 3; ++i) list->PointProperty(i, "Name", Variant(i));
  PointListTestPeer::Props(*list).SetDeleted(2, -1);
  list->UpdateBounds();
  EXPECT_EQ(PointListTestPeer::Props(*list).SetCount(), 2);
  EXPECT_EQ(list->PointProperty(2, "Name"), Variant(3));
}

TEST(PointList, IsCCWPolyCountsTurnsInWholeUnits) {
  struct Case {
    std::vector<TerrainPoint> pts;
    bool expected;
  };
  const Case cases[] = {
      {{{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}, true},
      {{{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}}, false},
      // Counterclockwise but tiny: the rounded vectors are 0, every turn counts right.
      {{{0, 0, 0, 0}, {0.4, 0, 0, 0}, {0.4, 0.4, 0, 0}, {0, 0.4, 0, 0}}, false},
      {{}, true},
      {{{1, 1, 0, 0}}, true},
      // Wide polygons report turns by sign only.
      {{{0, 0, 0, 0}, {100000, 0, 0, 0}, {100000, 100000, 0, 0}, {0, 100000, 0, 0}}, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(MakeList(c.pts, tdPolygon)->IsCCWPoly(), c.expected);
  }
}

TEST(PointList, PropertiesThroughTheList) {
  PointList list;
  for (int i = 0; i < 4; ++i) list.AddVertex(i, i, i);
  list.PointProperty(3, "Layer", Variant("Quote"));
  EXPECT_EQ(list.PointProperty(3, "LAYER"), Variant("Quote"));
  EXPECT_EQ(PointListTestPeer::Props(list).SetCount(), 3);
  list.PointProperty(10, "Name", Variant("far"));  // beyond Count: accepted
  EXPECT_EQ(PointListTestPeer::Props(list).SetCount(), 10);
  EXPECT_TRUE(list.PointProperty(11, "Name").IsEmpty());
  list.ClassProperty("Settings", Variant(true));
  EXPECT_EQ(list.ClassProperty("SETTINGS"), Variant(true));
  EXPECT_TRUE(list.ClassProperty("Other").IsEmpty());
}

// The bags are made at their first write: a list that was only read from, or given a
// property at index 0 (stored nowhere), saves and clones as one never touched, and a
// file without bags read over a list with bags leaves it with none.
TEST(PointList, BagsNeverWrittenAreEmptyBags) {
  auto bytes = [](const PointList& l) {
    std::ostringstream out;
    l.SaveToStream(out);
    return out.str();
  };
  PointList plain;
  PointList read;
  for (PointList* l : {&plain, &read}) {
    for (int i = 0; i < 4; ++i) l->AddVertex(i, 2 * i, i);
  }
  EXPECT_TRUE(read.PointProperty(2, "Layer").IsEmpty());
  EXPECT_TRUE(read.ClassProperty("Name").IsEmpty());
  EXPECT_EQ(read.PointProperties(2), nullptr);
  EXPECT_TRUE(read.ClassProperties().empty());
  read.PointProperty(0, "Layer", Variant("none"));
  read.RemovePoint(4);
  read.AddVertex(3, 6, 3);
  read.UpdateBounds();
  EXPECT_EQ(read.FindPoint(2, 4), 3);
  EXPECT_EQ(bytes(read), bytes(plain));
  EXPECT_EQ(bytes(*read.Clone()), bytes(*plain.Clone()));

  PointList with;
  with.AddVertex(1, 1, 1);
  with.PointProperty(1, "Layer", Variant("Quote"));
  with.ClassProperty("Name", Variant("rilievo"));
  EXPECT_EQ(with.FindPoint(1, 1), 1);
  with.LoadFromBytes(bytes(plain));
  EXPECT_TRUE(with.PointProperty(1, "Layer").IsEmpty());
  EXPECT_TRUE(with.ClassProperties().empty());
  EXPECT_EQ(with.FindPoint(2, 4), 3);
  EXPECT_EQ(bytes(with), bytes(plain));
}

// The bulk append of an import against AddVertex and PointProperty key by key, from
// lists whose property table is empty, shorter than the points, or runs past them.
TEST(PointList, AddVerticesStoresWhatTheOneByOnePathStores) {
  const std::array<std::string_view, 3> keys = {"Name", "Layer", "Visible"};
  const std::vector<std::array<double, 3>> xyz = {{5, -1, 2}, {-3, 7, 0.5}, {1e6, 2, -4}};
  auto value = [](std::int32_t row, std::size_t column) {
    if (column == 0) return Variant(Label(row));
    return column == 1 ? Variant("LINES") : Variant(std::int16_t{1});
  };
  struct Start {
    const char* name;
    std::int32_t points;
    std::int32_t set_at;  // a PointProperty written there first; 0: none
  };
  const Start starts[] = {{"empty", 0, 0}, {"table shorter", 3, 1}, {"no table", 2, 0},
                          {"table past the points", 1, 3}, {"table far past", 1, 9}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    PointList one, bulk, declared;
    for (PointList* list : {&one, &bulk, &declared}) {
      for (std::int32_t i = 1; i <= start.points; ++i) list->AddVertex(i, i, i);
      if (start.set_at > 0) list->PointProperty(start.set_at, "layer", Variant("old"));
    }
    AddOneByOne(one, xyz, keys, value);
    bulk.AddVertices(xyz, keys, value);
    // The last two columns given as one value each.
    const std::array<Variant, 2> same = {value(0, 1), value(0, 2)};
    declared.AddVertices(xyz, keys, value, same);
    EXPECT_EQ(PointListTestPeer::Props(declared).Sets().size(),
              PointListTestPeer::Props(one).Sets().size());
    for (std::int32_t i = 1; i <= PointListTestPeer::Props(one).SetCount(); ++i) {
      for (const std::string_view key : keys) {
        const Variant want = one.PointProperty(i, std::string(key));
        EXPECT_EQ(declared.PointProperty(i, std::string(key)).VarType(), want.VarType());
        EXPECT_EQ(declared.PointProperty(i, std::string(key)), want) << i << " " << key;
      }
    }

    ASSERT_EQ(bulk.Count(), one.Count());
    for (std::int32_t i = 1; i <= one.Count(); ++i) {
      const TerrainPoint p = Get(one, i);
      ExpectPoint(bulk, i, p.X, p.Y, p.Z, p.T);
    }
    const Extents a = ExtentsOf(one), b = ExtentsOf(bulk);
    EXPECT_EQ(a.Min.X, b.Min.X);
    EXPECT_EQ(a.Max.Y, b.Max.Y);
    EXPECT_EQ(a.Min.Z, b.Min.Z);
    const std::vector<PropertySet>& want = PointListTestPeer::Props(one).Sets();
    const std::vector<PropertySet>& got = PointListTestPeer::Props(bulk).Sets();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "set " << i + 1);
      ASSERT_EQ(got[i].Count(), want[i].Count());
      for (std::size_t k = 0; k < static_cast<std::size_t>(want[i].Count()); ++k) {
        EXPECT_EQ(got[i].Key(k), want[i].Key(k));
        EXPECT_EQ(got[i].Value(k).VarType(), want[i].Value(k).VarType());
        EXPECT_EQ(got[i].Value(k), want[i].Value(k));
      }
    }
  }
}

// Values repeated down a column are stored once by the bulk append: what the lists
// answer and save must not show it, before and after a set is written to, and a copy
// taken before the write keeps the old values.
TEST(PointList, AddVerticesSharingRepeatedValuesAnswersAndSavesAsTheOneByOnePath) {
  const std::array<std::string_view, 6> keys = {"Name", "Layer", "Mixed", "Zero", "Kind", "Unset"};
  const std::vector<std::array<double, 3>> xyz = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  auto value = [](std::int32_t row, std::size_t column) {
    switch (column) {
      case 0:
        return Variant(Label(row));
      case 1:
        return Variant("LINES");
      case 2:  // one value, then another from the third row on
        return Variant(row < 2 ? "A" : "B");
      case 3:  // equal as numbers, stored apart
        return Variant(row % 2 == 0 ? 0.0 : -0.0);
      case 4:  // equal as numbers, of two kinds
        return row % 2 == 0 ? Variant(std::int16_t{1}) : Variant(std::int32_t{1});
      default:
        return Variant();
    }
  };
  PointList one, bulk;
  AddOneByOne(one, xyz, keys, value);
  bulk.AddVertices(xyz, keys, value);
  auto expect_same = [&](const PointList& want, const PointList& got) {
    for (std::int32_t i = 1; i <= want.Count(); ++i) {
      for (const char* key : {"NAME", "layer", "Mixed", "zero", "Kind", "Unset", "New"}) {
        SCOPED_TRACE(::testing::Message() << "point " << i << " " << key);
        EXPECT_EQ(got.PointProperty(i, key).VarType(), want.PointProperty(i, key).VarType());
        EXPECT_EQ(got.PointProperty(i, key), want.PointProperty(i, key));
      }
    }
    std::ostringstream a, b;
    want.SaveToStream(a);
    got.SaveToStream(b);
    EXPECT_EQ(b.str(), a.str());
  };
  expect_same(one, bulk);

  const std::shared_ptr<PointList> before = bulk.Clone();
  for (PointList* list : {&one, &bulk}) {
    list->PointProperty(2, "LAYER", Variant("Other"));
    list->PointProperty(3, "New", Variant(7));
  }
  expect_same(one, bulk);
  EXPECT_EQ(bulk.PointProperty(1, "Layer"), Variant("LINES"));
  EXPECT_EQ(before->PointProperty(2, "Layer"), Variant("LINES"));
  EXPECT_TRUE(before->PointProperty(3, "New").IsEmpty());
}

// Names given as numbers counting up are kept as their first number by the bulk
// append: runs that count, break, start near the largest number or run backwards must
// answer, copy and save as the texts stored one by one, before and after a set is
// written to, and whether the points come from a table or one at a time from a reader.
TEST(PointList, AddVerticesOfNumberNamesAnswersAndSavesAsTheOneByOnePath) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    std::vector<std::int64_t> numbers;
    // A name given as a text instead where set (a reader's names of both kinds).
    std::vector<const char*> texts = {};
  };
  const std::vector<Case> cases = {
      {"counting", {7, 8, 9, 10, 11}},
      {"carrying", {18, 19, 20, 99, 100, 101}},
      {"a gap", {1, 2, 3, 5, 6}},
      {"broken at once", {4, 4, 5}},
      {"negative", {-2, -1, 0, 1}},
      {"up to the largest", {kMax - 2, kMax - 1, kMax}},
      {"one", {42}},
      {"counting, then a text, then counting on", {1, 2, 3, 0, 5, 6}, {nullptr, nullptr, nullptr, "P4"}},
      {"a text, then counting", {0, 2, 3}, {"A"}},
  };
  const std::array<std::string_view, 2> keys = {"Name", "Layer"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<double, 3>> xyz;
    for (std::size_t r = 0; r < c.numbers.size(); ++r) {
      xyz.push_back({static_cast<double>(r), -static_cast<double>(r), 0.5});
    }
    auto text = [&](std::size_t r) {
      return r < c.texts.size() && c.texts[r] != nullptr ? std::string(c.texts[r]) : std::to_string(c.numbers[r]);
    };
    auto fill = [&](std::int32_t row, std::size_t) {
      const auto r = static_cast<std::size_t>(row);
      if (r < c.texts.size() && c.texts[r] != nullptr) return CellValue(Variant(c.texts[r]));
      return CellValue(DecimalText{c.numbers[r]});
    };
    const std::array<Variant, 1> same = {Variant("LINES")};
    PointList one, table, reader;
    for (PointList* list : {&one, &table, &reader}) list->AddVertex(-5, -5, -5);
    for (std::size_t r = 0; r < xyz.size(); ++r) {
      one.AddVertex(xyz[r][0], xyz[r][1], xyz[r][2]);
      one.PointProperty(one.Count(), "Name", Variant(text(r)));
      one.PointProperty(one.Count(), "Layer", Variant("LINES"));
    }
    table.AddVertices(xyz, keys, fill, same);
    std::size_t at = 0;
    reader.AddVertices([&](std::array<double, 3>& p) {
      if (at == xyz.size()) return false;
      p = xyz[at++];
      return true;
    }, keys, fill, same);

    const std::shared_ptr<PointList> copy = table.Clone();
    auto expect_same = [&](const PointList& got) {
      for (std::int32_t i = 0; i <= one.Count() + 1; ++i) {
        SCOPED_TRACE(::testing::Message() << "point " << i);
        EXPECT_EQ(got.PointProperty(i, "NAME").VarType(), one.PointProperty(i, "NAME").VarType());
        EXPECT_EQ(got.PointProperty(i, "name"), one.PointProperty(i, "name"));
        if (i >= 1 && i <= one.Count()) {
          const TerrainPoint p = Get(one, i);
          ExpectPoint(got, i, p.X, p.Y, p.Z, p.T);
        }
      }
      // The bytes told before the first are those written.
      std::ostringstream a, b;
      one.SaveToStream(a);
      std::uint64_t told = 0;
      got.SaveToStream(b, [&](std::uint64_t bytes) { told = bytes; });
      EXPECT_EQ(b.str(), a.str());
      EXPECT_EQ(told, b.str().size());
    };
    // A set written to before any text was read, then the rest read.
    for (PointList* list : {&one, &table, &reader}) list->PointProperty(2, "Layer", Variant("X"));
    expect_same(table);
    expect_same(reader);
    EXPECT_EQ(copy->PointProperty(2, "Layer"), Variant("LINES"));
    EXPECT_EQ(copy->PointProperty(2, "Name"), Variant(text(0)));
  }
}

// Marks on the sets of a bulk append (rows of a shared run) and on sets of their own
// answer, save, open and clone as the same marks on sets stored one by one; the
// compaction after RemovePoints and UpdateBounds drops the same sets from both.
TEST(PointList, DeletedMarksOnBulkSetsSaveOpenAndCompactAsOneByOne) {
  const std::array<std::string_view, 2> keys = {"Name", "Layer"};
  std::vector<std::array<double, 3>> xyz;
  for (int r = 0; r < 7; ++r) xyz.push_back({1.0 * r, 2.0 * r, 3.0 * r});
  auto fill = [](std::int32_t row, std::size_t column) {
    return column == 0 ? Variant(Label(row)) : Variant("LINES");
  };
  PointList one, bulk;
  AddOneByOne(one, xyz, keys, fill);
  bulk.AddVertices(xyz, keys, fill);
  for (PointList* list : {&one, &bulk}) {
    list->PointProperty(3, "Layer", Variant("OWN"));  // a row of the run made its own
    PropertyBag& props = PointListTestPeer::Props(*list);
    props.SetDeleted(1, 1);
    props.SetDeleted(3, -1);
    props.SetDeleted(6, 7);
    list->ClassProperty("Survey", Variant("Größe"));
  }
  std::ostringstream a, b;
  one.SaveToStream(a);
  bulk.SaveToStream(b);
  ASSERT_EQ(b.str(), a.str());
  // The bytes told before the first are those written, for sets of a run and of their own.
  for (PointList* list : {&one, &bulk}) {
    std::ostringstream out;
    std::uint64_t told = 0;
    list->SaveToStream(out, [&](std::uint64_t bytes) { told = bytes; });
    EXPECT_EQ(told, out.str().size());
  }

  PointList opened;
  opened.LoadFromBytes(b.str());
  const std::shared_ptr<PointList> clone = bulk.Clone();
  for (PointList* list : {&opened, clone.get()}) {
    SCOPED_TRACE(list == &opened ? "opened" : "clone");
    std::ostringstream again;
    list->SaveToStream(again);
    EXPECT_EQ(again.str(), a.str());
    PropertyBag& props = PointListTestPeer::Props(*list);
    EXPECT_EQ(props.Deleted(3), -1);
    EXPECT_EQ(props.Deleted(6), 7);
    EXPECT_EQ(props.Deleted(7), 0);
  }

  // RemovePoints marks the removed points' sets and compacts: the old marks go too.
  for (PointList* list : {&one, &bulk, &opened}) {
    const std::int32_t drop[] = {2, 4};
    list->RemovePoints(drop);
    ASSERT_EQ(list->Count(), 5);
  }
  const char* names[] = {"P4", "P6"};  // points 1, 3, 6 marked, 2 and 4 removed
  for (PointList* list : {&bulk, &opened}) {
    SCOPED_TRACE(list == &bulk ? "bulk" : "opened");
    ASSERT_EQ(PointListTestPeer::Props(*list).SetCount(), 2);
    for (std::int32_t i = 1; i <= 2; ++i) {
      EXPECT_EQ(list->PointProperty(i, "name"), Variant(names[i - 1]));
      EXPECT_EQ(list->PointProperty(i, "layer"), Variant("LINES"));
      EXPECT_EQ(PointListTestPeer::Props(*list).Deleted(i), 0);
    }
    std::ostringstream x, y;
    one.SaveToStream(x);
    list->SaveToStream(y);
    EXPECT_EQ(y.str(), x.str());
  }
}

// A reader that fails half-way leaves the list as it was, points and bounds; one that
// gives more points than a batch holds has them all.
TEST(PointList, AddVerticesFromAReaderThatThrowsLeavesTheListAsItWas) {
  PointList list;
  list.AddVertex(1, 2, 3);
  const std::array<std::string_view, 1> keys = {"Name"};
  auto fill = [](std::int32_t row, std::size_t) { return Variant(Label(row)); };
  for (const int fail_at : {3, 700}) {
    SCOPED_TRACE(fail_at);
    int given = 0;
    EXPECT_THROW(list.AddVertices([&](std::array<double, 3>& p) {
      if (given == fail_at) throw std::runtime_error("read error");
      p = {100.0 + given, 0, 0};
      ++given;
      return true;
    }, keys, fill), std::runtime_error);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ExtentsOf(list).Max.X, 1);
    EXPECT_EQ(list.FindPoint(100, 0), 0);
    EXPECT_EQ(PointListTestPeer::Props(list).SetCount(), 0);
  }
  int given = 0;
  list.AddVertices([&](std::array<double, 3>& p) {
    if (given == 700) return false;
    p = {100.0 + given, 0, 0};
    ++given;
    return true;
  }, keys, fill);
  ASSERT_EQ(list.Count(), 701);
  ExpectPoint(list, 701, 799, 0, 0, 701);
  EXPECT_EQ(list.PointProperty(701, "Name"), Variant("P699"));
  EXPECT_EQ(ExtentsOf(list).Max.X, 799);
}

// --- The FindPoint index against the plain scan ---------------------------------------

struct Query {
  double x, y, tol, z;
};

void ExpectSameAsScan(const PointList& list, const Query& q) {
  const std::int32_t expected = FindPointScan(list, q.x, q.y, q.tol, q.z);
  const std::int32_t got = list.FindPoint(q.x, q.y, q.tol, q.z);
  if (got != expected) {
    ADD_FAILURE() << "FindPoint(" << q.x << ", " << q.y << ", " << q.tol << ", " << q.z
                  << ") = " << got << ", scan " << expected << ", Count " << list.Count();
  }
}

const double kTolerances[] = {0.001, 0.001, 0.001, 0.25, 0.5, 1, 3.7, 0, 1e-9, 0.0005, 1000,
                              1e9, 1e300, -0.001, std::numeric_limits<double>::infinity()};

// Coordinates on a coarse lattice (so duplicates and exact box edges are common),
// around an offset that may be large or negative.
struct Lattice {
  double origin;
  double step;
  int span;
};

TEST(PointListIndex, MatchesTheScanOnRandomData) {
  const Lattice lattices[] = {
      {0, 0.001, 40},        // steps equal to the default tolerance: edges everywhere
      {-250, 0.25, 30},      // dyadic steps meet dyadic tolerances exactly
      {5000000, 0.5, 60},    // map coordinates far from the origin
      {-1e-3, 0.0005, 20},
  };
  std::mt19937_64 rng(12345);
  for (const Lattice& lat : lattices) {
    SCOPED_TRACE(::testing::Message() << "origin " << lat.origin << " step " << lat.step);
    std::uniform_int_distribution<int> cell(-lat.span, lat.span);
    std::uniform_int_distribution<int> zpick(0, 3);
    auto coord = [&] { return lat.origin + cell(rng) * lat.step; };
    auto zval = [&] { return static_cast<double>(zpick(rng)) * 5; };

    PointList list;
    std::vector<TerrainPoint> added;
    for (int round = 0; round < 12; ++round) {
      // Grow the list (the index takes the new points in lazily)...
      for (int k = 0; k < 300; ++k) {
        const TerrainPoint p{coord(), coord(), zval(), 0};
        list.AddVertex(p.X, p.Y, p.Z);
        added.push_back(p);
      }
      // ...then query often enough that grids get built for several tolerances.
      for (int k = 0; k < 400; ++k) {
        const double tol = kTolerances[static_cast<std::size_t>(k) % std::size(kTolerances)];
        double z = 0;
        switch (k % 5) {
          case 1: z = zval(); break;
          case 2: z = -5; break;
          case 3: z = zval() + tol; break;   // a Z on the box edge
          default: break;
        }
        const TerrainPoint& at = added[static_cast<std::size_t>(rng() % added.size())];
        // Exactly at a point, on the edge of its box, or anywhere on the lattice.
        const Query queries[] = {{at.X, at.Y, tol, z},
                                 {at.X + tol, at.Y - tol, tol, z},
                                 {coord(), coord(), tol, z},
                                 {coord() + lat.step / 3, coord(), tol, z}};
        for (const Query& q : queries) ExpectSameAsScan(list, q);
      }
      // Edits that move, remove or reorder points must not leave stale cells.
      switch (round % 6) {
        case 0: list.ChangePoint(1 + static_cast<std::int32_t>(rng() % 50), coord(), coord()); break;
        case 1: list.RemovePoint(1 + static_cast<std::int32_t>(rng() % 50)); break;
        case 2: list.InsertVertex(coord(), coord()); break;
        case 3: list.InvertArray(); break;
        case 4: list.Translate(lat.step, -lat.step, 0); break;
        default: list.ChangePoint(list.Count(), {}, {}, 5); break;
      }
      added.clear();
      for (std::int32_t i = 1; i <= list.Count(); ++i) added.push_back(Get(list, i));
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(PointListIndex, InterleavedAddAndFindLikeAnImport) {
  // The import loop: look the point up, add it when it is new.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> cell(0, 200);
  PointList list;
  std::vector<TerrainPoint> kept;
  for (int k = 0; k < 20000; ++k) {
    const double x = cell(rng) * 0.01;
    const double y = cell(rng) * 0.01;
    const std::int32_t found = list.FindPoint(x, y, 0.004);
    std::int32_t expected = 0;
    for (std::size_t i = 0; i < kept.size() && expected == 0; ++i) {
      if (x - 0.004 <= kept[i].X && kept[i].X <= x + 0.004 && y - 0.004 <= kept[i].Y &&
          kept[i].Y <= y + 0.004) {
        expected = static_cast<std::int32_t>(i + 1);
      }
    }
    ASSERT_EQ(found, expected) << "at step " << k;
    if (found == 0) {
      list.AddVertex(x, y, 0);
      kept.push_back(TerrainPoint{x, y, 0, 0});
    }
  }
  EXPECT_GT(list.Count(), 10000);
}

TEST(PointListIndex, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PointList list;
  for (int i = 0; i < 200; ++i) list.AddVertex(i, -i, i % 7);
  list.AddVertex(nan, 0, 0);
  list.AddVertex(inf, 3, 0);
  list.AddVertex(-inf, -inf, 0);
  list.AddVertex(1e308, -1e308, 1);
  list.AddVertex(5, -5, 0);  // a duplicate of point 6
  const Query queries[] = {
      {nan, 0, 1, 0},      {0, 0, nan, 0},       {inf, 3, 1, 0},      {inf, 3, inf, 0},
      {-inf, -inf, 0, 0},  {0, 0, inf, 0},       {0, 0, 1e308, 0},    {1e308, -1e308, 0, 0},
      {1e308, -1e308, 1e300, 1}, {5, -5, 0, 0},  {5, -5, 0, 5},       {5, -5, 1e-300, 0},
      {3, 4, 1e-320, 0},   {0, 0, 0, nan},       {199, -199, 0.5, 3}, {-0.0, 0.0, 0, 0},
  };
  // Repeat so that the grids are built and then used.
  for (int pass = 0; pass < 40; ++pass) {
    for (const Query& q : queries) ExpectSameAsScan(list, q);
  }
}

TEST(PointListIndex, ManyPointsInOneCell) {
  // Duplicates pile up in one cell; the z rule makes most of them fail.
  PointList list;
  for (int i = 0; i < 5000; ++i) list.AddVertex(1, 1, i == 4321 ? 50 : 1);
  for (int i = 0; i < 5000; ++i) list.AddVertex(i * 0.001, 2, 0);
  for (int pass = 0; pass < 30; ++pass) {
    ExpectSameAsScan(list, {1, 1, 0.001, 50});
    ExpectSameAsScan(list, {1, 1, 0.001, 0});
    ExpectSameAsScan(list, {1.0005, 1.9995, 1, 0});
    ExpectSameAsScan(list, {2.5, 2, 0.0005, 0});
  }
}

TEST(PointListIndex, LargeList) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(0, 1000);
  PointList list;
  for (int i = 0; i < 200000; ++i) list.AddVertex(u(rng), u(rng), 0);
  for (int k = 0; k < 300; ++k) {
    double x = 0, y = 0, z = 0;
    list.GetPoint(1 + static_cast<std::int32_t>(rng() % 200000), x, y, z);
    ExpectSameAsScan(list, {x, y, 0.001, 0});
    ExpectSameAsScan(list, {u(rng), u(rng), 0.5, 0});
  }
}

}  // namespace point_list_test
}  // namespace mdv::terrain
