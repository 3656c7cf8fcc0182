// Vertex arrays reaching the canvas by name: read into vectors kept between calls, so
// each call must see its own arrays, whatever size the previous one had, and only the
// exchange output hands resampled points back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/tests/canvas_fixture.h"

namespace mdv::drawing::canvas_test {
namespace {

using base::Variant;

Variant Doubles(const std::vector<double>& v) {
  auto a = base::VariantArray::Vector(base::VarKind::Double, 0, static_cast<std::int32_t>(v.size()) - 1);
  for (std::size_t i = 0; i < v.size(); ++i) a.SetDouble(i, v[i]);
  return Variant(std::move(a));
}

class LateBoundVertices : public CanvasFixture {
 protected:
  Variant Call(const char* member, std::vector<Variant> args) {
    return canvas->Invoke(canvas->GetMemberId(member), base::InvokeKind::Method, args);
  }
  std::vector<Variant> Args(const std::vector<double>& x, const std::vector<double>& y,
                            std::int32_t nv) {
    return {Doubles(x), Doubles(y), Variant(nv), Variant(kRed)};
  }
};

TEST_F(LateBoundVertices, EachCallDrawsItsOwnArraysWhateverTheLastOnesWere) {
  // A long line first, then a short one: the kept vectors must not leak old points.
  Call("dwPolyLine", Args({0, 1, 5, 10, 20, 30, 39}, {0, 5, 5, 5, 5, 5, 5}, 6));
  canvas->Cls();
  Call("dwPolyLine", Args({0, 2, 8}, {0, 20, 20}, 2));
  EXPECT_EQ(Row(10, 0, 12), "..######.....");  // end pixel left out
  EXPECT_EQ(Row(25), std::string(40, '.'));
  canvas->Cls();
  Call("dwPolygon", Args({0, 2, 12, 12, 2, 2}, {0, 2, 2, 12, 12, 2}, 5));
  EXPECT_EQ(Row(22, 0, 14), "..###########..");
  // An array of Longs reads as well as one of Doubles.
  canvas->Cls();
  auto x = base::VariantArray::Vector(base::VarKind::Long, 0, 2);
  auto y = base::VariantArray::Vector(base::VarKind::Long, 0, 2);
  x.Set(std::size_t{1}, Variant(std::int32_t{2}));
  x.Set(std::size_t{2}, Variant(std::int32_t{8}));
  y.Set(std::size_t{1}, Variant(std::int32_t{20}));
  y.Set(std::size_t{2}, Variant(std::int32_t{20}));
  Call("dwPolyLine", {Variant(std::move(x)), Variant(std::move(y)), Variant(std::int32_t{2}),
                      Variant(kRed)});
  EXPECT_EQ(Row(10, 0, 12), "..######.....");
}

TEST_F(LateBoundVertices, BezierHandsPointsBackOnlyUnderDxfCapture) {
  std::vector<Variant> args = Args({0, 5, 20, 35, 35}, {0, 5, 25, 25, 5}, 4);
  const Variant x_before = args[0];
  canvas->Invoke(canvas->GetMemberId("dwBezier"), base::InvokeKind::Method, args);
  EXPECT_EQ(args[0], x_before);
  EXPECT_GT(InkCount(), 0);
  DxfLines([&] {
    canvas->Invoke(canvas->GetMemberId("dwBezier"), base::InvokeKind::Method, args);
  });
  ASSERT_TRUE(args[0].IsArray());
  EXPECT_EQ(args[0].array().UBound(), 8);  // twice the control points, from index 1
}

}  // namespace
}  // namespace mdv::drawing::canvas_test
