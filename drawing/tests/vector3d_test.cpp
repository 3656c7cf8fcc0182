/*
 * Checks the vector, matrix, box and angle-table functions against values small enough to work out
 * by hand. Points carry a fourth component W, and many cases give it a stray value to show whether
 * a function drops, keeps or ignores it. Matrices act on column vectors, with the translation in
 * column 3.
 */
#include "drawing/canvas/vector3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mdv::drawing {
namespace vector3d_test {

Point4D P(double x, double y, double z, double w = 0) { return {x, y, z, w}; }

// W defaults to 0 and is compared exactly, so leaving it out also checks that the function cleared
// it.
void ExpectPoint(const Point4D& p, double x, double y, double z, double w = 0) {
  EXPECT_DOUBLE_EQ(p.X, x);
  EXPECT_DOUBLE_EQ(p.Y, y);
  EXPECT_DOUBLE_EQ(p.Z, z);
  EXPECT_EQ(p.W, w);
}

// Sets just the diagonal, relying on a new Matrix4 being all zeros.
Matrix4 Identity() {
  Matrix4 m;
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

TEST(Vector3D, Arithmetic) {
  ExpectPoint(Sub3(P(5, 7, 9, 4), P(1, 2, 3, 1)), 4, 5, 6);
  ExpectPoint(Cross3(P(1, 0, 0, 3), P(0, 1, 0, 3)), 0, 0, 1);
  ExpectPoint(Cross3(P(2, 3, 4), P(5, 6, 7)), -3, 6, -3);
  EXPECT_EQ(Dot3(P(1, 2, 3, 100), P(4, 5, 6, 100)), 32);
  EXPECT_EQ(NegDot3(P(1, 2, 3), P(4, 5, 6)), -32);
  ExpectPoint(Normalized3(P(3, 0, 4, 9)), 0.6, 0, 0.8);
}

// A zero vector has no length to divide by and stays zero. Normalized3 returns W as 0, while
// NormalizeInPlace keeps it.
TEST(Vector3D, ZeroVectors) {
  ExpectPoint(Normalized3(P(0, 0, 0, 5)), 0, 0, 0, 0);
  Point4D v = P(0, 0, 0, 5);
  NormalizeInPlace(v);
  ExpectPoint(v, 0, 0, 0, 5);
  Point4D u = P(0, 3, 4, 5);
  NormalizeInPlace(u);
  ExpectPoint(u, 0, 0.6, 0.8, 5);  // W untouched
}

// For the same corners PlaneNormal follows the right-hand rule and NormalOfTriangle gives its
// opposite, so swapping one for the other turns a face round.
TEST(Vector3D, NormalsPointOppositeWays) {
  const Point4D a = P(0, 0, 0), b = P(1, 0, 0), c = P(0, 1, 0);
  ExpectPoint(NormalOfTriangle(a, b, c), 0, 0, -1);
  ExpectPoint(PlaneNormal(a, b, c), 0, 0, 1);
  ExpectPoint(NormalOfTriangle(a, a, a), 0, 0, 0);  // degenerate
}

TEST(Vector3D, FacesForward2D) {
  // With y up, these corners run counterclockwise and do not face forward; the clockwise ones on
  // the next line do.
  EXPECT_FALSE(FacesForward2D({0, 0}, {1, 0}, {0, 1}));
  EXPECT_TRUE(FacesForward2D({0, 1}, {1, 0}, {0, 0}));
  EXPECT_FALSE(FacesForward2D({0, 0}, {1, 1}, {2, 2}));  // collinear: zero is not positive
}

TEST(Vector3D, TransformPoint4) {
  Matrix4 m = Identity();
  m.m[0][3] = 10;
  m.m[1][3] = 20;
  m.m[2][3] = 30;
  m.m[3][0] = 99;  // row 3 is not used
  // The last argument weights the translation: 0 leaves it out, 1 adds it in full. The point's own
  // W of 7 plays no part.
  ExpectPoint(TransformPoint4(P(1, 2, 3, 7), m, 0), 1, 2, 3);
  ExpectPoint(TransformPoint4(P(1, 2, 3, 7), m, 1), 11, 22, 33);
  Matrix4 s;
  s.m[0][0] = 2;
  s.m[0][1] = 1;
  s.m[1][1] = 3;
  s.m[2][2] = -1;
  ExpectPoint(TransformPoint4(P(1, 2, 3), s, 1), 4, 6, -3);
}

TEST(Vector3D, MatMul4RotatesThenTranslates) {
  Matrix4 t = Identity();  // translate by (5, 0, 0)
  t.m[0][3] = 5;
  Matrix4 r;  // quarter turn about Z: (x, y) -> (-y, x)
  r.m[0][1] = -1;
  r.m[1][0] = 1;
  r.m[2][2] = 1;
  r.m[3][3] = 1;
  Matrix4 out;
  // The right factor acts first: (1, 0, 0) turns to (0, 1, 0), then moves to (5, 1, 0). The other
  // order would give (0, 6, 0).
  MatMul4(out, t, r);
  ExpectPoint(TransformPoint4(P(1, 0, 0), out, 1), 5, 1, 0);
  // The product may be written over one of its factors.
  Matrix4 in_place = t;
  MatMul4(in_place, in_place, r);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(in_place.m[i][j], out.m[i][j]);
  }
  Matrix4 copy;
  CopyMat4(copy, out);
  EXPECT_EQ(copy.m[0][3], 5);
  EXPECT_EQ(copy.m[1][0], 1);
}

TEST(Vector3D, Boxes) {
  // An empty box is inside out, so the first point becomes both minimum and maximum.
  Box3D6 box = NoExtents3D();
  EXPECT_EQ(box.MinX, 1e30);
  EXPECT_EQ(box.MaxZ, -1e30);
  GrowBox3D(box, P(1, 2, 3));
  EXPECT_EQ(box.MinX, 1);
  EXPECT_EQ(box.MaxX, 1);
  EXPECT_EQ(box.MinZ, 3);
  EXPECT_EQ(box.MaxZ, 3);
  GrowBox3D(box, P(-1, 5, 3));
  EXPECT_EQ(box.MinX, -1);
  EXPECT_EQ(box.MaxX, 1);
  EXPECT_EQ(box.MaxY, 5);
  EXPECT_EQ(box.MinY, 2);

  Box2DF b2 = EmptyBox2D();
  EXPECT_EQ(b2.MinX, 32000);
  EXPECT_EQ(b2.MaxY, -32000);
  GrowBox2D(b2, {5, 7});
  EXPECT_EQ(b2.MinX, 5);
  EXPECT_EQ(b2.MinY, 7);
  EXPECT_EQ(b2.MaxX, 5);
  EXPECT_EQ(b2.MaxY, 7);
}

TEST(Vector3D, WrapAngleIndex) {
  struct Case {
    int16_t in, out;
  };
  // One turn of 629 is added or taken off once, not repeatedly: 1300 gives 671 and -700 gives -71.
  // 629 itself stays.
  const Case cases[] = {{630, 1},  {629, 629}, {1258, 629}, {-1, 628}, {-629, 0},
                        {-700, -71}, {0, 0},   {1300, 671}, {314, 314}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WrapAngleIndex(c.in), c.out);
  }
}

TEST(Vector3D, TrigTables) {
  InitTrigTables();
  const auto& s = SinTable();
  const auto& c = CosTable();
  ASSERT_EQ(s.size(), 630u);
  // The index counts hundredths of a radian, so entry 157 is the sine of 1.57, rounded to float.
  EXPECT_EQ(s[157], static_cast<float>(std::sin(1.57)));
  EXPECT_NEAR(s[157], 0.99999968, 1e-7);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(c[629], static_cast<float>(std::cos(6.29)));
  InitTrigTables();  // again: same values, same tables
  EXPECT_EQ(&SinTable(), &s);
  EXPECT_EQ(SinTable()[157], static_cast<float>(std::sin(1.57)));
}

}  // namespace vector3d_test
}  // namespace mdv::drawing
