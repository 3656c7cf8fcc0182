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
namespace dispatch_test {

using base::CallByName;
using base::InvokeKind;
using base::Variant;

// Collects, in the order asked, each name whose lookup in the object's member table yields
// kNoMember. Both interface tests compare the result with an empty vector, so a failure prints the
// very names that are absent instead of a bare false. The returned views point at the caller's
// characters, so the names must outlive the result; string literals do.
std::vector<std::string_view> Missing(const base::Object& o, std::initializer_list<std::string_view> names) {
  std::vector<std::string_view> out;
  for (std::string_view n : names) {
    if (o.GetMemberId(n) == base::kNoMember) out.push_back(n);
  }
  return out;
}

// Only the name lookup is tested: no member is called, so argument order and write-back need tests
// of their own, like those further down. The check runs one way. A name listed here but dropped
// from the table fails, while a member added to the table goes unnoticed until its name is added
// to this list.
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

// Works like the point list's check, on an empty mesh, since looking up a name needs no points or
// triangles.
TEST(TriangleMeshDispatchTest, EveryBuiltMemberOfTheInterfaceIsReachableByName) {
  TriangleMesh mesh;
  EXPECT_EQ(Missing(mesh,
                    {"Model", "GroupCount", "PointCount", "TriangleCount", "Tag", "EdgeColor",
                     "FillColor", "LastErrorCode", "EdgeCount", "LabelCount", "DebugTriangle",
                     "ChangePoint", "ClassProperties", "GetTriangleSlope", "LoadFromBinary",
                     "Reindex", "RemoveUnusedPoints", "SaveToBinary", "ReadProperties",
                     "TextureCoord", "WriteProperties", "ClassProperty", "TriProperty", "Draw",
                     "FindTriangle", "InitQ3D", "DrawImageMap", "GetExtents",
                     "GetTriangleOrientation", "GetBestFitInscribedCircle", "GetCircumCenter",
                     "Group", "Color", "Clone", "GetEdge", "GetPointList", "GetTriangleIndexes",
                     "GetTriangleNormal", "GetTriDegrees", "InvertTriangleOrientation",
                     "MergeTriangleMesh", "PointInsideTriangle", "RemoveTriangle", "SaveToDXF",
                     "SaveToTXT", "InterpolateZ", "GetZ", "SaveToWRL", "Selected", "AddPoint",
                     "GetPoint", "AddTriangle", "GetTriangle", "InterpolateCurveLevel",
                     "GenerateEdgeList", "Translate", "TriangleAt", "TriangleInfo",
                     "GetTriangleExtents",
                     // intersections
                     "TriangleIntersectTriangle", "Mesh_Intersects_Mesh",
                     "TriangleIntersectTriangle2D", "Mesh_Intersects_Mesh_2D",
                     // sections and splits
                     "GetCrossSection", "HorizontalSplit", "HorizontalSplitSimple",
                     // Voronoi cells and the outline
                     "VoronoiDiagram", "GetConcaveHull",
                     // labels and slope marks
                     "GenerateLabels", "GenerateLabelsOnPath", "GenerateSlopeOnPath",
                     "GenerateSlope", "GetLabel",
                     // volumes and areas
                     "Volume", "Superfici3D", "VolumiSterroRiporto", "CutAndFillVolumes",
                     // refinement
                     "MultiPass",
                     // excavation, extrusion, grids, generator calls, B-spline surfaces
                     "Excavation", "Excavation2", "Extrude", "ExtrudeOnMesh",
                     "GetSquareQuadMesh", "LevellingSystem", "GetVectorMap",
                     "ButterflySubdivision", "KrigeSet", "KrigeGet", "GetKriging", "BSPSurface"}),
            std::vector<std::string_view>{});
}

// One triangle with corners (0, 0, 0), (4, 0, 4) and (0, 4, 4) serves the whole test. Its plane is
// z = x + y, so expected heights can be worked out by hand.
TEST(TriangleMeshDispatchTest, MembersByNameReadAndWriteBackTheirArguments) {
  auto m = std::make_shared<TriangleMesh>();
  std::array<Variant, 12> tri{Variant(0.0), Variant(0.0), Variant(0.0), Variant(0),
                              Variant(4.0), Variant(0.0), Variant(4.0), Variant(0),
                              Variant(0.0), Variant(4.0), Variant(4.0), Variant(0)};
  CallByName(*m, "AddTriangle", InvokeKind::Method, tri);
  CallByName(*m, "Reindex", InvokeKind::Method);
  EXPECT_EQ(CallByName(*m, "TriangleCount", InvokeKind::PropertyGet), Variant(std::int32_t{1}));
  std::array<Variant, 2> at{Variant(1.0), Variant(1.0)};
  // (1, 1) lies within the triangle because 1 + 1 is less than 4, so the answer is triangle number
  // 1; numbering starts at 1. The same two arguments then serve the height query, which gives 1 +
  // 1 = 2.
  EXPECT_EQ(CallByName(*m, "TriangleAt", InvokeKind::Method, at), Variant(std::int32_t{1}));
  EXPECT_EQ(CallByName(*m, "InterpolateZ", InvokeKind::Method, at), Variant(2.0));
  // An index outside the table leaves the outputs as they were.
  std::array<Variant, 4> idx{Variant(1), Variant(-1), Variant(-1), Variant(-1)};
  // The first argument is the triangle's number and the other three are outputs. They start at -1,
  // which is no point number, so a 3 in the last slot can only have been written back through the
  // argument array.
  CallByName(*m, "GetTriangleIndexes", InvokeKind::Method, idx);
  EXPECT_EQ(idx[3], Variant(std::int32_t{3}));
  idx = {Variant(7), Variant(-1), Variant(-1), Variant(-1)};
  // With a single triangle in the mesh, number 7 is out of range; the array was refilled with -1
  // beforehand so that values left from the previous call can't hide a write.
  CallByName(*m, "GetTriangleIndexes", InvokeKind::Method, idx);
  EXPECT_EQ(idx[1], Variant(std::int32_t{-1}));
  // Per-triangle properties: the let takes its value last.
  std::array<Variant, 3> let{Variant(1), Variant("Soil"), Variant("clay")};
  CallByName(*m, "TriProperty", InvokeKind::PropertyLet, let);
  std::array<Variant, 2> get{Variant(1), Variant("Soil")};
  EXPECT_EQ(CallByName(*m, "TriProperty", InvokeKind::PropertyGet, get), Variant("clay"));
  // Contours come back as a collection object.
  std::array<Variant, 2> levels{Variant(1.0), Variant(-999.0)};
  const Variant lines = CallByName(*m, "InterpolateCurveLevel", InvokeKind::Method, levels);
  // Fatal on failure, because the next call is made by name on the object held in this result.
  ASSERT_TRUE(lines.IsObject());
  EXPECT_EQ(CallByName(lines, "Count", InvokeKind::PropertyGet), Variant(std::int32_t{4}));
}

// The corners run counter-clockwise from the origin and the first is not repeated at the end. The
// list therefore holds three segments, 1-2, 2-3 and 3-4; the side x = 0, from corner 4 back to
// corner 1, is not among them, which matters to the crossing test below.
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
  // Points on the outline count as inside: (10, 5) is the middle of the right side and (0, 0) is a
  // corner. Only (11, 5), beyond the right side, is outside.
  for (const Case& c : {Case{5, 5, true}, Case{10, 5, true}, Case{0, 0, true}, Case{11, 5, false}}) {
    std::array<Variant, 2> args{Variant(c.x), Variant(c.y)};
    EXPECT_EQ(CallByName(*sq, "IsPointInside", InvokeKind::Method, args), Variant(c.inside))
        << c.x << " " << c.y;
  }
  // The second crossing of y = 5 along the list: segment 3-4 is not crossed (the ring
  // is not closed), so the scan runs through.
  std::array<Variant, 10> args{Variant(-5.0), Variant(5.0), Variant(15.0), Variant(5.0), Variant(0.0),
                               Variant(0.0), Variant(false), Variant(0), Variant(0), Variant(1)};
  // The name is all lower case here and in mixed case further down, so lookup by name must ignore
  // case. Arguments 0 to 3 are the two ends of the crossing line, 4 and 5 receive the crossing
  // point, and 6 asks for a check only.
  EXPECT_EQ(CallByName(*sq, "getintersectingpoint", InvokeKind::Method, args), Variant(true));
  // Segment 2-3 runs from (10, 0) to (10, 10), so it meets y = 5 at (10, 5). Both outputs started
  // at 0, which shows that they were written.
  EXPECT_EQ(args[4], Variant(10.0));
  EXPECT_EQ(args[5], Variant(5.0));
  // The numbers of the crossed segment's end points, counted from 1.
  EXPECT_EQ(args[7], Variant(std::int32_t{2}));
  EXPECT_EQ(args[8], Variant(std::int32_t{3}));
  // Check only: the crossing outputs keep what they held; optional outputs left out.
  std::array<Variant, 7> check{Variant(-5.0), Variant(5.0), Variant(15.0), Variant(5.0),
                               Variant(7.0), Variant(8.0), Variant(true)};
  // The same line still reports a crossing, but with the flag true the point is not written. The
  // starting values 7 and 8 differ from the real crossing (10, 5), so a stray write would show.
  EXPECT_EQ(CallByName(*sq, "GetIntersectingPoint", InvokeKind::Method, check), Variant(true));
  EXPECT_EQ(check[4], Variant(7.0));
  EXPECT_EQ(check[5], Variant(8.0));
}

// A fixture of its own name is needed because GoogleTest does not let TEST and TEST_F share one
// suite name, and PointListDispatchTest already uses TEST.
class PointListDispatchFileTest : public testing::TextOutputTest {};

TEST_F(PointListDispatchFileTest, EsportaTxtByNameWritesTheBlock) {
  PointList list;
  list.Color = 255;
  list.AddVertex(2, 4, 9);
  const std::string path = Path("block.txt");
  std::array<Variant, 3> args{Variant(path), Variant(10.0), Variant(1.0)};
  CallByName(list, "EsportaTxt", InvokeKind::Method, args);
  const std::vector<std::string> lines = testing::SplitLines(Read(path));
  // Fatal, since the checks below index into the vector and a shorter file would make them read
  // past its end.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "\"Color\",255,\"\"");
  // The vertex (2, 4, 9) comes out as 20,4: x is multiplied by the first factor, 10, and y by the
  // second, 1. The elevation 9 does not appear on this line.
  EXPECT_EQ(lines[2], "\"VERTEXOBJ\",20,4");
}

}  // namespace dispatch_test
}  // namespace mdv::terrain
