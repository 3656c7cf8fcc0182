/*
 * Checks what a point list sends to a canvas and to a 3D viewer, call by call, and the kriging and
 * marching cubes it offers. A recording canvas stands in for both targets and keeps each call's
 * name, kind and arguments, which are compared with a written-out sequence, so order and argument
 * values both count. The cases vary the list's model, colour, flag and fill, since these decide
 * which calls are made. The last test reads computed results back from the list itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "terrain/generators/generators.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/recording_canvas.h"

namespace mdv::terrain {
namespace point_list_drawing_test {

using base::Variant;
using testing::Doubles;
using testing::RecordedCall;
using testing::RecordingCanvas;

constexpr auto M = base::InvokeKind::Method;
Variant L(std::int32_t v) { return Variant(v); }
Variant D(double v) { return Variant(v); }

std::shared_ptr<PointList> List(cEnumModel model, std::vector<std::array<double, 3>> pts,
                                std::int32_t colour) {
  auto pl = std::make_shared<PointList>();
  pl->Model = model;
  pl->Color = colour;
  for (const auto& p : pts) pl->AddVertex(p[0], p[1], p[2]);
  return pl;
}

TEST(PointListDraw, CallsPerModelAndFlag) {
  const std::vector<std::array<double, 3>> three = {{{1, 2, 7}}, {{3, 4, 8}}, {{5, 0, 9}}};
  // The coordinate arrays carry an unused 0 at index 0, so the points start at index 1 and the
  // count passed with them leaves that slot out: 3 here for arrays of four.
  const Variant xs = Doubles({0, 1, 3, 5}), ys = Doubles({0, 2, 4, 0});
  // Closed figures repeat the first vertex at the end, so three vertices are passed with a count
  // of 4.
  const Variant xc = Doubles({0, 1, 3, 5, 1}), yc = Doubles({0, 2, 4, 0, 2});
  // A contour of colour 0 is drawn in this grey, while points of colour 0 keep 0.
  const std::int32_t grey = 0xC0C0C0;
  struct Case {
    const char* name;
    cEnumModel model;
    std::int32_t colour, flag, fill;
    std::string bmp;
    std::vector<RecordedCall> expected;
  };
  // Flag 0 draws a contour as a curve and a polyline as straight lines; flag 1 swaps the two. For
  // closed models flag 0 asks for the outline and a nonzero fill adds the polygon before it, so
  // flag 1 without fill draws nothing. A contour also passes its first vertex's elevation, 7 out
  // of 7, 8 and 9.
  const std::vector<Case> cases = {
      {"points, colour 0", tdPoint, 0, 0, 0, "",
       {{"dwPoint", M, {D(1), D(2), L(0)}}, {"dwPoint", M, {D(3), D(4), L(0)}}, {"dwPoint", M, {D(5), D(0), L(0)}}}},
      {"contour as curve", tdCurveLevel, 0, 0, 0, "", {{"dwBezier", M, {xs, ys, L(3), L(grey), D(7)}}}},
      {"contour as line", tdCurveLevel, 5, 1, 0, "", {{"dwPolyLine", M, {xs, ys, L(3), L(5), D(7)}}}},
      {"polyline", tdPolyline, 5, 0, 0, "", {{"dwPolyLine", M, {xs, ys, L(3), L(5)}}}},
      {"polyline as curve", tdPolyline, 5, 1, 0, "", {{"dwBezier", M, {xs, ys, L(3), L(5)}}}},
      {"polyline flag 2", tdPolyline, 5, 2, 0, "", {}},
      {"path whatever flag", csPath, 5, 9, 0, "", {{"dwPolyLine", M, {xs, ys, L(3), L(5)}}}},
      {"polygon outline only", tdPolygon, 5, 0, 0, "", {{"dwPolyLine", M, {xc, yc, L(4), L(5)}}}},
      {"polygon, flag 1, no fill", tdPolygon, 5, 1, 0, "", {}},
      {"hull filled and outlined", csHull, 5, 0, 9, "",
       {{"dwPolygon", M, {xc, yc, L(4), L(9), Variant("")}}, {"dwPolyLine", M, {xc, yc, L(4), L(5)}}}},
      {"hole with bitmap", csHole, 5, 1, 9, "pat.bmp",
       {{"dwPolygon", M, {xc, yc, L(4), Variant(std::int16_t{0}), Variant("pat.bmp")}}}},
      {"other model", tdTriangleMesh, 5, 0, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pl = List(c.model, three, c.colour);
    RecordingCanvas canvas;
    pl->Draw(canvas, c.flag, c.fill, c.bmp);
    EXPECT_EQ(canvas.calls, c.expected);
    EXPECT_TRUE(canvas.EachNameLookedUpOnce());
  }
}

// A curve of two points is its segment: the canvas draws no curve of fewer than three
// control points, and a two-point contour had vanished from the plan and the DXF.
TEST(PointListDraw, TwoPointCurvesAreDrawnAsTheirSegment) {
  const std::vector<std::array<double, 3>> two = {{{1, 2, 7}}, {{3, 4, 7}}};
  const Variant xs = Doubles({0, 1, 3}), ys = Doubles({0, 2, 4});
  const std::int32_t grey = 0xC0C0C0;
  struct Case {
    const char* name;
    cEnumModel model;
    std::int32_t flag;
    RecordedCall expected;
  };
  // These are the flags that give a curve when there are three points.
  const Case cases[] = {
      {"contour", tdCurveLevel, 0, {"dwPolyLine", M, {xs, ys, L(2), L(grey), D(7)}}},
      {"polyline", tdPolyline, 1, {"dwPolyLine", M, {xs, ys, L(2), L(grey)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pl = List(c.model, two, 0);
    RecordingCanvas canvas;
    pl->Draw(canvas, c.flag, 0, "");
    EXPECT_EQ(canvas.calls, std::vector<RecordedCall>{c.expected});
  }
}

// Count is asked before each line, and its answer becomes the line's first argument.
TEST(PointListInitQ3D, SegmentsGoToTheNewestObject) {
  const std::vector<std::array<double, 3>> pts = {{{0, 0, 0}}, {{4, 2, 6}}};
  const auto G = base::InvokeKind::PropertyGet;
  struct Case {
    const char* name;
    cEnumModel model;
    std::vector<RecordedCall> expected;
  };
  // Points and polylines are shifted by the middle of their extents, here (2, 1, 3), so (0, 0, 0)
  // becomes (-2, -1, -3). A point has no length, so it is drawn as a segment 0.02 long in x. A
  // contour keeps its own coordinates and skips normalising and centring.
  const std::vector<Case> cases = {
      {"points: short segments about the centre", tdPoint,
       {{"NewObject", M, {}},
        {"Count", G, {}}, {"Add3DLine", M, {L(3), D(-2), D(-1), D(-3), D(-2 + 0.02), D(-1), D(-3), L(6)}},
        {"Count", G, {}}, {"Add3DLine", M, {L(3), D(2), D(1), D(3), D(2 + 0.02), D(1), D(3), L(6)}},
        {"NormalizeScene", M, {}}, {"AutoCenter", M, {}}, {"DrawScene", M, {}}}},
      {"contour: absolute, no normalising", tdCurveLevel,
       {{"NewObject", M, {}},
        {"Count", G, {}}, {"Add3DLine", M, {L(3), D(0), D(0), D(0), D(4), D(2), D(6), L(6)}},
        {"DrawScene", M, {}}}},
      {"polyline: about the centre", tdPolyline,
       {{"NewObject", M, {}},
        {"Count", G, {}}, {"Add3DLine", M, {L(3), D(-2), D(-1), D(-3), D(2), D(1), D(3), L(6)}},
        {"NormalizeScene", M, {}}, {"AutoCenter", M, {}}, {"DrawScene", M, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pl = List(c.model, pts, 6);
    RecordingCanvas viewer;
    // The scripted answer 3 is what reappears as L(3) in the expected lines.
    viewer.On("Count", [](auto) { return Variant(std::int32_t{3}); });
    pl->InitQ3D(viewer);
    EXPECT_EQ(viewer.calls, c.expected);
    EXPECT_TRUE(viewer.EachNameLookedUpOnce());
  }
  // An empty list leaves the viewer untouched: not even a new object is started.
  RecordingCanvas viewer;
  PointList empty;
  empty.InitQ3D(viewer);
  EXPECT_TRUE(viewer.calls.empty());
}

TEST(PointListGenerators, KrigingDefaultsTakeThePlanDiagonal) {
  // The plan differences are 30 and 40, so the diagonal is 50. The elevation difference of 5 must
  // stay out of it, or the radius would come to about 50.25.
  auto pl = List(tdPoint, {{{10, 20, 0}}, {{40, 60, 5}}}, 0);
  // The value given with the defaults is read back below as the first variogram type.
  pl->KrigeSet(KG_DEFAULT, Variant(std::int32_t{2}));
  Variant v;
  pl->KrigeGet(KG_MaxPntRadius, v);
  EXPECT_EQ(v.ToDouble(), 50);
  pl->KrigeGet(KG_VariogramType1, v);
  EXPECT_EQ(v.ToLong(), 2);
  // Marching cubes around the points.
  auto mc = pl->MC(5);
  ASSERT_TRUE(mc);
  EXPECT_GT(mc->TriangleCount(), 0);
}

}  // namespace point_list_drawing_test
}  // namespace mdv::terrain
