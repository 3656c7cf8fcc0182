// Contour labels in the mesh's table and slope marks between contour levels.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/collection.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

std::shared_ptr<PointList> Contour(double level, const std::vector<std::array<double, 2>>& pts) {
  auto l = std::make_shared<PointList>();
  l->Model = tdCurveLevel;
  l->Elevation = level;
  for (const auto& p : pts) l->AddVertex(p[0], p[1], level);
  return l;
}

base::CollectionPtr Levels(const std::vector<std::shared_ptr<PointList>>& lists) {
  auto c = std::make_shared<base::Collection>();
  for (const auto& l : lists) c->Add(base::Variant(l));
  return c;
}

struct Label {
  double x, y, elevation;
  float angle;
};

std::vector<Label> LabelsOf(const TriangleMesh& m) {
  std::vector<Label> out;
  for (std::int32_t i = 1; i <= m.LabelCount(); ++i) {
    Label l{};
    m.GetLabel(i, l.x, l.y, l.elevation, l.angle);
    out.push_back(l);
  }
  return out;
}

TEST(ContourLabelsTest, OnePerLineAtItsFirstVertexUpToTheLimit) {
  std::vector<std::shared_ptr<PointList>> many;
  for (int k = 0; k < 500; ++k) many.push_back(Contour(k, {{double(k), 1}, {double(k), 2}}));
  const base::CollectionPtr levels = Levels(many);
  TriangleMesh m;
  m.GenerateLabels(levels.get(), 10, 10);
  ASSERT_EQ(m.LabelCount(), 300);
  const std::vector<Label> a = LabelsOf(m);
  EXPECT_EQ(a[299].x, 299);
  EXPECT_EQ(a[299].y, 1);
  EXPECT_EQ(a[299].elevation, 299);
  EXPECT_EQ(a[0].angle, 0);
  m.GenerateLabels(levels.get(), 999, 0.5);  // spacing takes no part
  EXPECT_EQ(LabelsOf(m)[17].x, a[17].x);
  for (const std::int32_t max : {0, 1}) {
    m.GenerateLabels(levels.get(), 10, 10, max);
    EXPECT_EQ(m.LabelCount(), 1);
  }
  m.GenerateLabels(levels.get(), 10, 10, 300, true);
  EXPECT_EQ(m.LabelCount(), 0);
}

TEST(ContourLabelsTest, PathLabelsTurnAlongTheContour) {
  struct Case {
    std::array<double, 2> from, to;
    float angle;
  };
  const Case cases[] = {
      {{-5, 0}, {5, 0}, 0},      // west to east
      {{0, 5}, {0, -5}, -90},    // north to south
      {{5, 0}, {-5, 0}, -180},   // east to west
      {{0, -5}, {0, 5}, -270},   // south to north
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const base::CollectionPtr levels = Levels({Contour(7, {c.from, c.to})});
    TriangleMesh m;
    m.GenerateLabelsOnPath(levels.get(), -3, -4, 3, 4);  // through (0, 0), slanted
    ASSERT_EQ(m.LabelCount(), 1);
    const Label l = LabelsOf(m)[0];
    EXPECT_FLOAT_EQ(l.angle, c.angle);
    EXPECT_NEAR(l.x, 0, 1e-12);
    EXPECT_EQ(l.elevation, 7);
  }
}

// The n-th crossing was asked for while found, and the line's last segment crossing
// the path answered "found" for every n past the last crossing: the loop never ended.
TEST(ContourLabelsTest, PathCrossingTheLastSegmentEnds) {
  // A zigzag crossing x = 0 on its first and last segments.
  const base::CollectionPtr levels = Levels({Contour(3, {{-1, 0}, {1, 1}, {2, 2}, {1, 3}, {-1, 4}})});
  TriangleMesh m;
  m.GenerateLabelsOnPath(levels.get(), 0, -10, 0, 10);
  ASSERT_EQ(m.LabelCount(), 2);
  // Appending keeps the earlier labels.
  m.GenerateLabelsOnPath(levels.get(), 0, -10, 0, 10, false);
  EXPECT_EQ(m.LabelCount(), 4);
  EXPECT_NEAR(LabelsOf(m)[3].y, 3.5, 1e-12);
}

TEST(ContourLabelsTest, SlopePairsOneIntervalApart) {
  auto l100 = Contour(100, {{-10, 0}, {10, 0}});
  auto l101 = Contour(101, {{-10, 1}, {10, 1}});
  auto l102 = Contour(102, {{-10, 3}, {10, 3}});
  TriangleMesh m;
  m.GenerateLabelsOnPath(Levels({l100}).get(), 0, -5, 0, 5);
  m.GenerateSlopeOnPath(Levels({l100, l101, l102}).get(), 0, -5, 0, 5, false);  // still cleared
  const std::vector<Label> pairs = LabelsOf(m);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].elevation, 100);
  EXPECT_EQ(pairs[1].elevation, 101);
  EXPECT_EQ(pairs[2].elevation, 101);
  EXPECT_EQ(pairs[3].elevation, 102);
  EXPECT_EQ(pairs[3].y, 3);
  EXPECT_EQ(pairs[3].angle, 0);
  // The path misses the line at 101: no pair.
  auto short101 = Contour(101, {{5, 1}, {10, 1}});
  m.GenerateSlopeOnPath(Levels({l100, short101, l102}).get(), 0, -5, 0, 5);
  EXPECT_EQ(m.LabelCount(), 0);
  m.GenerateSlopeOnPath(Levels({l100}).get(), 0, -5, 0, 5);
  EXPECT_EQ(m.LabelCount(), 0);
  m.GenerateSlopeOnPath(Levels({l100, Contour(100, {{-10, 2}, {10, 2}})}).get(), 0, -5, 0, 5);
  EXPECT_EQ(m.LabelCount(), 0);
}

TEST(ContourLabelsTest, GetLabelOutsideTheTableLeavesTheOutputs) {
  TriangleMesh m;
  m.GenerateLabels(Levels({Contour(5, {{1, 2}, {3, 4}})}).get(), 1, 1);
  double x = -7, y = -7, e = -7;
  float a = -7;
  m.GetLabel(2, x, y, e, a);
  m.GetLabel(0, x, y, e, a);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(a, -7);
  m.GetLabel(1, x, y, e, a);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(e, 5);
}

// Marks from each line to the next level. The probes end on the next line's only
// segment, which also pins the endless "while found" loop of the crossings.
TEST(SlopeMarksTest, MarksRunToTheNextLevel) {
  // Vertical lines going north: probes go east.
  const base::CollectionPtr levels = Levels({Contour(102, {{20, 0}, {20, 100}}),
                                             Contour(100, {{0, 0}, {0, 100}}),
                                             Contour(101, {{10, 0}, {10, 100}})});
  TriangleMesh m;
  const base::CollectionPtr marks = m.GenerateSlope(levels.get(), 10);
  ASSERT_TRUE(marks);
  ASSERT_EQ(marks->Count(), 10);  // only from the lowest line
  for (const base::Variant& v : *marks) {
    auto mark = std::dynamic_pointer_cast<PointList>(v.ToObject());
    ASSERT_EQ(mark->Count(), 2);
    EXPECT_EQ(mark->Model, tdPolyline);
    double x1, y1, z1, x2, y2, z2;
    mark->GetPoint(1, x1, y1, z1);
    mark->GetPoint(2, x2, y2, z2);
    EXPECT_EQ(x1, 0);
    EXPECT_NEAR(x2, 10, 1e-9);
    EXPECT_NEAR(y2, y1, 1e-9);
    EXPECT_EQ(z2, 101);
  }
  EXPECT_EQ(m.LabelCount(), 0);  // the table is left alone
  // Two distinct levels: nothing.
  EXPECT_FALSE(m.GenerateSlope(Levels({Contour(100, {{0, 0}, {0, 100}}), Contour(101, {{10, 0}, {10, 100}})}).get(), 10));
}

TEST(SlopeMarksTest, BadInput) {
  TriangleMesh m;
  const base::CollectionPtr three = Levels({Contour(100, {{0, 0}, {0, 100}}), Contour(101, {{10, 0}, {10, 100}}),
                                            Contour(102, {{20, 0}, {20, 100}})});
  for (const double step : {0.0, -5.0, double(NAN), 1e9}) EXPECT_FALSE(m.GenerateSlope(three.get(), step)) << step;
  EXPECT_FALSE(m.GenerateSlope(nullptr, 10));
  auto empty = std::make_shared<base::Collection>();
  EXPECT_FALSE(m.GenerateSlope(empty.get(), 10));
  m.GenerateLabels(empty.get(), 1, 1);
  m.GenerateLabelsOnPath(empty.get(), 0, 0, 1, 1);
  m.GenerateSlopeOnPath(empty.get(), 0, 0, 1, 1);
  EXPECT_EQ(m.LabelCount(), 0);
  // Wildly spaced levels end.
  m.GenerateSlopeOnPath(Levels({Contour(0, {{0, 0}, {1, 0}}), Contour(1e-9, {{0, 1}, {1, 1}}),
                                Contour(1e12, {{0, 2}, {1, 2}})}).get(), 0.5, -1, 0.5, 3);
  // Empty and one-point lines.
  m.GenerateLabels(Levels({Contour(1, {}), Contour(2, {{1, 1}})}).get(), 1, 1);
  EXPECT_EQ(m.LabelCount(), 2);
  m.GenerateLabelsOnPath(Levels({Contour(1, {}), Contour(2, {{1, 1}})}).get(), 0, 0, 2, 2);
}

}  // namespace
}  // namespace mdv::terrain
