// Point lists and meshes reached by member name: every member of their interfaces is
// in the table, and the members the program calls by name read and write back their
// arguments.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "text_output_support.h"

namespace mdv::terrain {
namespace {

using base::CallByName;
using base::InvokeKind;
using base::Variant;

std::vector<std::string_view> Missing(const base::Object& o, std::initializer_list<std::string_view> names) {
  std::vector<std::string_view> out;
  for (std::string_view n : names) {
    if (o.GetMemberId(n) == base::kNoMember) out.push_back(n);
  }
  return out;
}

TEST(PointListDispatchTest, EveryMemberOfTheInterfaceIsReachableByName) {
  PointList list;
  EXPECT_EQ(Missing(list,
                    {// storage and editing
                     "Model", "Elevation", "Count", "LastErrorCode", "Selected", "Color", "Tag",
                     "InsertVertex", "MergePointList", "Translate", "InvertArray", "IsCCWPoly",
                     "Clone", "UpdateBounds", "RemovePoint", "FindPoint", "AddVertex",
                     "ChangePoint", "GetExtents", "GetPoint", "Length", "Length3D",
                     // measures and relations
                     "ComparePointLists", "GetBestFitPlane", "GetSurfaceArea", "IsPointInside",
                     "GetIntersectingPoint", "PointListRelations",
                     // polygon operations
                     "BooleanXOR", "CheckForDuplicates", "Decimate", "ResizePolyLine", "Shrink",
                     "OffSet", "Reduce",
                     // output and drawing
                     "MC", "Draw", "GetKriging", "InitQ3D", "KrigeGet", "KrigeSet", "EsportaTxt",
                     // property bags, files, hull
                     "PointProperty", "ClassProperty", "SaveToBinary", "LoadFromBinary",
                     "GetConvexHull", "SaveToDXF", "WriteProperties", "ReadProperties"}),
            std::vector<std::string_view>{});
}

std::shared_ptr<PointList> Square(double side) {
  auto l = std::make_shared<PointList>();
  l->Model = tdPolygon;
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0}, {side, 0}, {side, side}, {0, side}}) {
    l->AddVertex(x, y, 0);
  }
  return l;
}

TEST(PointListDispatchTest, InsideTestAndCrossingByName) {
  auto sq = Square(10);
  struct Case {
    double x, y;
    bool inside;
  };
  for (const Case& c : {Case{5, 5, true}, Case{10, 5, true}, Case{0, 0, true}, Case{11, 5, false}}) {
    std::array<Variant, 2> args{Variant(c.x), Variant(c.y)};
    EXPECT_EQ(CallByName(*sq, "IsPointInside", InvokeKind::Method, args), Variant(c.inside))
        << c.x << " " << c.y;
  }
  // The second crossing of y = 5 along the list: segment 3-4 is not crossed (the ring
  // is not closed), so the scan runs through.
  std::array<Variant, 10> args{Variant(-5.0), Variant(5.0), Variant(15.0), Variant(5.0), Variant(0.0),
                               Variant(0.0), Variant(false), Variant(0), Variant(0), Variant(1)};
  EXPECT_EQ(CallByName(*sq, "getintersectingpoint", InvokeKind::Method, args), Variant(true));
  EXPECT_EQ(args[4], Variant(10.0));
  EXPECT_EQ(args[5], Variant(5.0));
  EXPECT_EQ(args[7], Variant(std::int32_t{2}));
  EXPECT_EQ(args[8], Variant(std::int32_t{3}));
  // Check only: the crossing outputs keep what they held; optional outputs left out.
  std::array<Variant, 7> check{Variant(-5.0), Variant(5.0), Variant(15.0), Variant(5.0),
                               Variant(7.0), Variant(8.0), Variant(true)};
  EXPECT_EQ(CallByName(*sq, "GetIntersectingPoint", InvokeKind::Method, check), Variant(true));
  EXPECT_EQ(check[4], Variant(7.0));
  EXPECT_EQ(check[5], Variant(8.0));
}

class PointListDispatchFileTest : public testing::TextOutputTest {};

TEST_F(PointListDispatchFileTest, EsportaTxtByNameWritesTheBlock) {
  PointList list;
  list.Color = 255;
  list.AddVertex(2, 4, 9);
  const std::string path = Path("block.txt");
  std::array<Variant, 3> args{Variant(path), Variant(10.0), Variant(1.0)};
  CallByName(list, "EsportaTxt", InvokeKind::Method, args);
  const std::vector<std::string> lines = testing::SplitLines(Read(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "\"Color\",255,\"\"");
  EXPECT_EQ(lines[2], "\"VERTEXOBJ\",20,4");
}

}  // namespace
}  // namespace mdv::terrain
