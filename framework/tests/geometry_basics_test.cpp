/*
 * Pins the results of Geometry's helpers for coordinates, extremes, angle units, colours and
 * boxes, along with the error numbers they raise. The first tests call the static functions
 * directly on plain records built by Pt and Bx. The last one goes through base::CallByName, where
 * records travel as objects inside Variants and results come back as the return value or through
 * elements of the argument vector. It therefore exercises argument conversion and write-back as
 * well as the arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/error.h"
#include "framework/engineering/geometry.h"
#include "base/tests/error_of.h"

namespace mdv::framework {
namespace geometry_basics_test {

using base::Variant;
using G = Geometry;

using mdv::test::ErrorOf;

// Takes the name after x and y, although Coord starts with it, so that a nameless point needs just
// two numbers.
Coord Pt(double x, double y, std::string name = {}, double z = 0) { return {std::move(name), x, y, z}; }
Box Bx(double x0, double y0, double x1, double y1) { return {Pt(x0, y0), Pt(x1, y1)}; }

TEST(GeometryBasics, DivAndCoordinateArithmetic) {
  EXPECT_EQ(G::Div(5, 0), 0);
  EXPECT_EQ(G::Div(0, 0), 0);
  EXPECT_EQ(G::Div(1, 4), 0.25);

  const Coord a = Pt(1, 2, "A", 9), b = Pt(3, 5, "B", 4);
  // The operands carry names and z values 9 and 4, so an empty Nome and a z of 0 show that the
  // result inherits neither.
  for (const Coord& r : {G::cSub(a, b), G::cAdd(a, b)}) {
    EXPECT_EQ(r.x, -2);
    EXPECT_EQ(r.Y, -3);
    EXPECT_EQ(r.Nome, "");
    EXPECT_EQ(r.z, 0);
  }
  const Coord m = G::cMult(a, b);
  EXPECT_EQ(m.x, 3);
  EXPECT_EQ(m.Y, 10);
  // A zero divisor gives 0 for its own component and leaves the other alone: 4 / 0 becomes 0 while
  // 6 / 3 stays 2.
  const Coord d = G::cDiv(Pt(4, 6), Pt(0, 3));
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.Y, 2);
  EXPECT_EQ(G::cDiv(Pt(1e308, 1), Pt(1e-308, 1)).x, 0);  // overflow gives 0 too
  // Unlike division, an overflowing product or difference raises error 6: 1e200 squared would be
  // 1e400, beyond the range of a double.
  EXPECT_EQ(ErrorOf([] { G::cMult(Pt(1e200, 0), Pt(1e200, 0)); }), 6);
  EXPECT_EQ(ErrorOf([] { G::cSub(Pt(-1.7e308, 0), Pt(1.7e308, 0)); }), 6);
}

TEST(GeometryBasics, MinMaxTiesGoToTheSecond) {
  // The two ones are equal in value but differ in kind, so the kind of the result reveals which
  // operand was returned on a tie.
  const Variant one_int(int16_t{1}), one_dbl(1.0), two(2.0);
  EXPECT_EQ(G::max(one_int, one_dbl).kind(), base::VarKind::Double);
  EXPECT_EQ(G::Min(one_int, one_dbl).kind(), base::VarKind::Double);
  EXPECT_EQ(G::MinS(one_dbl, one_int).kind(), base::VarKind::Integer);
  EXPECT_EQ(G::max(one_dbl, two).ToDouble(), 2);
  EXPECT_EQ(G::max(two, one_dbl).ToDouble(), 2);
  EXPECT_EQ(G::Min(two, one_dbl).ToDouble(), 1);
  EXPECT_EQ(G::MinS(one_dbl, two).ToDouble(), 1);
  EXPECT_EQ(G::MaxS(1.5f, 2.5f), 2.5f);
  EXPECT_EQ(ErrorOf([] { G::max(Variant::Null(), Variant(1.0)); }), 94);
  Variant x("a"), y(3.0);
  G::Swap(x, y);
  EXPECT_EQ(x.ToDouble(), 3);
  EXPECT_EQ(y.ToString(), "a");
}

TEST(GeometryBasics, AngleUnitsUseTheWrittenFactor) {
  EXPECT_EQ(G::An360(0), 0);
  EXPECT_EQ(G::An400(0), 0);
  // The factor is cut off after 14 decimals, so 400 / 1.11111111111111 is not exactly 360; the
  // exact comparison holds because the error disappears when rounding to float.
  EXPECT_EQ(G::An360(400), 360.0f);
  EXPECT_EQ(G::An400(90), 100.0f);
  EXPECT_EQ(G::An400(1), static_cast<float>(1.11111111111111));
  EXPECT_EQ(G::An360(100), static_cast<float>(100 / 1.11111111111111));
}

TEST(GeometryBasics, Colours) {
  int32_t r = 0, g = 0, b = 0;
  // Red sits in the lowest byte: 16744512 = 255 * 65536 + 128 * 256 + 64, which gives blue 255,
  // green 128 and red 64.
  G::GetRGB(16744512, r, g, b);
  EXPECT_EQ(r, 64);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 255);
  G::GetRGB(-1, r, g, b);  // negative colours give negative parts
  EXPECT_EQ(b, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(r, -1);
  // Inversion works on the low 24 bits: 16777216 is 2^24, whose low bits are zero, so it gives the
  // same result as 0.
  struct Case {
    int32_t in, out;
  } cases[] = {{0, 16777215}, {16777215, 0}, {255, 16776960}, {16777216, 16777215}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(G::InvertRGB(c.in), c.out) << c.in;
  // Just the range is asserted, with both ends allowed; neither particular values nor uniqueness
  // are promised here.
  for (int i = 0; i < 20; ++i) {
    const int32_t h = G::GenHandle();
    EXPECT_LE(h, 0);
    EXPECT_GE(h, -64000000);
  }
}

TEST(GeometryBasics, CompareBoxes) {
  const Box b = Bx(0, 0, 10, 10);
  struct Case {
    Box other;
    // 1 means strictly inside the first box, 2 means touching or overlapping, 0 means apart.
    // Sharing one edge is enough for 2, as with (0, 1)-(9, 9), and so is enclosing the first box.
    int16_t expected;
  } cases[] = {
      {Bx(0, 0, 10, 10), 2},   {Bx(10, 0, 20, 10), 2},  {Bx(11, 0, 20, 10), 0},
      {Bx(1, 1, 9, 9), 1},     {Bx(0, 1, 9, 9), 2},     {Bx(-5, -5, 15, 15), 2},
      {Bx(2, -9, 3, -0.5), 0}, {Bx(2, 10.5, 3, 12), 0}, {Bx(-3, 2, -1, 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.Min.x);
    EXPECT_EQ(G::CompareBoxes(b, c.other), c.expected);
  }
}

TEST(GeometryLateBound, RecordsTravelAsObjectsInInterfaceOrder) {
  auto g = std::make_shared<Geometry>();
  const char* order[] = {"RuotaSup", "CompareBoxes", "Div", "orienta", "Orientation", "CircleInTriangle",
                         "cAngle2", "OffsetLine", "PointSide", "QuickSort3", "BezierG", "Quota2Linee", "cSub",
                         "cAdd", "cMult", "cDiv", "max", "MinS", "MaxS", "Min", "GenHandle",
                         "GetRGB", "InvertRGB", "InterCerchioRetta", "CircumCircle", "AreaEx", "GetMisureArco3P",
                         "RetriveMline", "PoligonArea", "ArcCos", "AreaArco", "CalcolaArco3P", "CalcolaArco2P", "CircleArea", "CircleCirconferenza", "DrawArco3P", "Circle2Line",
                         "Perpend2", "Perpend3", "QuickSort", "QuickSortD", "Swap", "An360",
                         "An400", "CAngolo", "Atn2", "LineAngle", "LineAngleDistance", "Ruota",
                         "Rad", "CircleIntersectRect", "MidLine", "RedimLine", "PntOnLine", "CalcPerpend", "Atan2",
                         "Dist", "dist3", "Distanza_Single", "Distanza_Int", "INSIDEP", "LINE_DISTANCE",
                         "Coefficente_Angolare", "Coefficenti", "Get_x", "GetX_Extend", "Get_y",
                         "Intersez", "Ipotenusa", "Line1", "LINE_INTERSECTION",
                         "SEGMENT_INTERSECT", "ConvStr", "InsertPt", "ProdMat", "CsinCcos", "CalcolaAngolo",
                         "Intersezionirette", "polygon_centroid_3d", "triangle_area_3d",
                         "cross_3d", "enorm_3d", "line_seg_contains_point_3D",
                         "line_seg_point_dist_3d", "enorm0_3d", "line_seg_contains_point_2d",
                         "plane_exp2imp_3d", "plane_exp2norm_3d", "plane_exp_normal_3d",
                         "cross0_3d", "plane_exp_point_dist_3d", "plane_imp_point_dist_3d",
                         "plane_imp_triangle_int_3d", "plane_imp_triangle_near_3d",
                         "plane_imp_line_seg_near_3d"};
  int last = -1;
  // Ids must rise strictly along the list but may leave gaps, so moving a listed member in the
  // interface order breaks this, while adding one in between does not.
  for (const char* name : order) {
    const int id = g->GetMemberId(name);
    EXPECT_GT(id, last) << name;
    last = id;
  }
  // The lower-case "csub" must still find cSub, since late-bound names ignore case. The returned
  // record is itself an object, so its Y can be read by name.
  std::vector<Variant> args{MakeCoord(Pt(1, 2, "A", 7)), MakeCoord(Pt(3, 5))};
  const Variant r = base::CallByName(*g, "csub", base::InvokeKind::Method, args);
  EXPECT_EQ(ToCoord(r).x, -2);
  EXPECT_EQ(base::CallByName(r, "Y", base::InvokeKind::PropertyGet).ToDouble(), -3);

  // The three empty Variants are output slots: the call writes red, green and blue back into
  // elements 1 to 3.
  std::vector<Variant> rgb{Variant(int32_t{16744512}), Variant(), Variant(), Variant()};
  base::CallByName(*g, "GetRGB", base::InvokeKind::Method, rgb);
  EXPECT_EQ(rgb[1].ToLong(), 64);
  EXPECT_EQ(rgb[3].ToLong(), 255);

  std::vector<Variant> boxes{Variant(std::make_shared<BoxObject>(Bx(0, 0, 10, 10))),
                             Variant(std::make_shared<BoxObject>(Bx(1, 1, 2, 2)))};
  EXPECT_EQ(base::CallByName(*g, "CompareBoxes", base::InvokeKind::Method, boxes).ToInteger(), 1);
  // Arrays of records: a set of points turned in place, an offset line built anew.
  base::VariantArray pts = base::VariantArray::Vector(base::VarKind::Variant, 0, 2);
  pts.Set(1, MakeCoord(Pt(0, 0)));
  pts.Set(2, MakeCoord(Pt(1, 0, "n", 3)));
  std::vector<Variant> turn{Variant(pts), Variant(int16_t{1}), Variant(int16_t{90})};
  // Copied before the call, yet expected to show the turned position: the copy and the array
  // element refer to one record object, which RuotaSup changes in place. Turning (1, 0) by 90
  // degrees about the origin gives (0, 1).
  const Variant second = turn[0].array().at(2);
  base::CallByName(*g, "RuotaSup", base::InvokeKind::Method, turn);
  EXPECT_NEAR(ToCoord(second).Y, 1, 1e-7);
  EXPECT_EQ(ToCoord(second).Nome, "n");
  // The distance is passed by reference and comes back multiplied by the direction: 1.0 * -1 = -1.
  // The empty third argument receives the new array.
  std::vector<Variant> offset{turn[0], Variant(int16_t{2}), Variant(), Variant(1.0), Variant(int16_t{-1})};
  EXPECT_TRUE(base::CallByName(*g, "OffsetLine", base::InvokeKind::Method, offset).ToBool());
  EXPECT_EQ(offset[3].ToDouble(), -1);
  EXPECT_EQ(offset[2].array().UBound(), 2);
  // A two-dimensional table sorted by its first column, late-bound.
  base::VariantArray table(base::VarKind::Double, {{4, 0}, {5, 0}});
  const double keys[] = {0, 3, 1, 2};
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t c = 1; c <= 4; ++c) {
      const int32_t sub[2] = {r, c};
      table.Set(sub, Variant(c == 1 ? keys[r] : keys[r] * 10 + c));
    }
  }
  std::vector<Variant> sort{Variant(int16_t{1}), Variant(int16_t{3}), Variant(std::move(table))};
  base::CallByName(*g, "QuickSort3", base::InvokeKind::Method, sort);
  const int32_t r1c1[2] = {1, 1}, r1c3[2] = {1, 3}, r1c4[2] = {1, 4};
  // Key 1 started in row 2 and brings its third column along, 1 * 10 + 3 = 13. Row 1 keeps its own
  // fourth column, 3 * 10 + 4 = 34.
  EXPECT_EQ(sort[2].array().at(r1c1).ToDouble(), 1);
  EXPECT_EQ(sort[2].array().at(r1c3).ToDouble(), 13);
  EXPECT_EQ(sort[2].array().at(r1c4).ToDouble(), 34);  // the fourth column stays
  // Plain numbers where records are expected must raise error 13 instead of being converted.
  std::vector<Variant> wrong{Variant(1.0), Variant(2.0)};
  EXPECT_EQ(ErrorOf([&] { base::CallByName(*g, "cAdd", base::InvokeKind::Method, wrong); }), 13);
}

}  // namespace geometry_basics_test
}  // namespace mdv::framework
