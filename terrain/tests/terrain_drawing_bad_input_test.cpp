// Bad input to drawing and file output: meshes with nothing to draw, canvases and
// viewers that lack a member the library calls, and files aimed at a folder that does
// not exist.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/recording_canvas.h"

namespace mdv::terrain {
namespace terrain_drawing_bad_input_test {

namespace fs = std::filesystem;
using testing::RecordingCanvas;

// Matched as a prefix only, because the description goes on to name the member that was missing.
constexpr std::string_view kNoMemberText = "Object doesn't support this property or method";

// --- Meshes with nothing to draw ------------------------------------------------------------

struct EmptyMeshCase {
  const char* name;
  // Puts the case's points into a fresh mesh. Neither case adds a triangle.
  std::function<void(TriangleMesh&)> fill;
  // The AddVertex calls expected from InitQ3D. Points reach the viewer even when no triangle uses
  // them, so the second case expects 3.
  int points;
};

const EmptyMeshCase kEmptyMeshes[] = {
    {"no points, no triangles", [](TriangleMesh&) {}, 0},
    {"points without triangles",
     [](TriangleMesh& m) {
       m.AddPoint(0, 0, 1);
       m.AddPoint(5, 0, 2);
       m.AddPoint(0, 5, 3);
     },
     3},
};

TEST(TerrainDrawingBadInput, MeshWithoutTrianglesDrawsNothing) {
  for (const EmptyMeshCase& c : kEmptyMeshes) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    c.fill(m);
    for (std::int32_t view_as = 0; view_as <= 4; ++view_as) {
      SCOPED_TRACE(view_as);
      // A new canvas for each view mode keeps the calls and lookups of one mode out of the next
      // mode's checks.
      RecordingCanvas canvas;
      double xl = 0, yl = 0, zl = 0;
      EXPECT_NO_THROW(m.Draw(&canvas, view_as, 0, &xl, &yl, &zl));
      EXPECT_TRUE(canvas.calls.empty());
      // Stricter than an empty call list: the drawing members must not even be looked up, so a
      // mesh without triangles draws without error on a canvas that lacks them.
      EXPECT_EQ(canvas.Lookups("dwPolygon") + canvas.Lookups("dwPolyLine"), 0);
    }
    RecordingCanvas device;
    EXPECT_NO_THROW(m.DrawImageMap(&device));
    EXPECT_TRUE(device.calls.empty());

    // The viewer gets the points and the scene calls, and no polygon.
    RecordingCanvas viewer;
    EXPECT_NO_THROW(m.InitQ3D(&viewer));
    EXPECT_EQ(viewer.Invokes("NewObject"), 1);
    EXPECT_EQ(viewer.Invokes("AddVertex"), c.points);
    EXPECT_EQ(viewer.Invokes("NewPoly"), 0);
    EXPECT_EQ(viewer.Invokes("AddPolyVert"), 0);
    EXPECT_EQ(viewer.Invokes("DrawScene"), 1);
  }
}

// Runs an empty list through six models, since the model selects how the list is drawn. A call
// with too few vertices to show anything is accepted, but a dwPoint call is not.
TEST(TerrainDrawingBadInput, EmptyListDrawsNoPointsAndNoFigure) {
  const cEnumModel models[] = {tdPoint, tdCurveLevel, tdPolyline, tdSection, tdPolygon, csHull};
  for (const cEnumModel model : models) {
    SCOPED_TRACE(static_cast<int>(model));
    PointList list;
    list.Model = model;
    RecordingCanvas canvas;
    EXPECT_NO_THROW(list.Draw(canvas, 0, 0x00FF00));
    // Whatever reaches the canvas carries a vertex count below a drawable figure.
    for (const auto& call : canvas.calls) {
      SCOPED_TRACE(call.name);
      EXPECT_NE(call.name, "dwPoint");
      // Guards the read of args[2] below. Being an ASSERT, it leaves the whole test when it fails,
      // while the EXPECT checks let the remaining models run.
      ASSERT_GE(call.args.size(), 3u);
      EXPECT_LE(call.args[2].ToLong(), 1);
    }
    RecordingCanvas viewer;
    EXPECT_NO_THROW(list.InitQ3D(viewer));
    // Unlike the empty mesh above, which still sends NewObject and DrawScene, an empty list must
    // leave the viewer untouched.
    EXPECT_TRUE(viewer.calls.empty());
  }
}

// --- Canvases and viewers that lack a member --------------------------------------------------

// A mesh of two triangles with a relief, so every view mode draws.
void FillSquare(TriangleMesh& m) {
  m.AddPoint(0, 0, 1);
  m.AddPoint(10, 0, 2);
  m.AddPoint(10, 10, 4);
  m.AddPoint(0, 10, 3);
  // Each corner is given as x, y, z and its point number, counted from 1 in the order of the
  // AddPoint calls. Both triangles run clockwise, so the shared diagonal goes from 1 to 3 in one
  // and from 3 to 1 in the other. IsValidTin demands the same of a table.
  m.AddTriangle(0, 0, 1, 1, 10, 10, 4, 3, 10, 0, 2, 2);
  m.AddTriangle(0, 0, 1, 1, 0, 10, 3, 4, 10, 10, 4, 3);
}

// Three vertices at height 5 forming a right angle. The model alone decides whether they are drawn
// as points, a curve, a line or a filled polygon, so one shape serves the cases for every list
// model below.
std::shared_ptr<PointList> Line(cEnumModel model) {
  auto l = std::make_shared<PointList>();
  l->Model = model;
  l->AddVertex(0, 0, 5);
  l->AddVertex(10, 0, 5);
  l->AddVertex(10, 10, 5);
  return l;
}

struct MissingMemberCase {
  const char* name;
  std::vector<std::string> members;  // all the object answers to
  std::function<void(RecordingCanvas&)> act;
  // The member the error has to name. It must not appear in `members`, or the call would succeed
  // and the test would report that no error came.
  const char* missing;
};

const MissingMemberCase kMissingMembers[] = {
    {"mesh outlines without dwPolyLine", {"dwPolygon"},
     [](RecordingCanvas& c) {
       TriangleMesh m;
       FillSquare(m);
       m.Draw(&c, 0);
     },
     "dwPolyLine"},
    {"mesh fills without dwPolygon", {"dwPolyLine"},
     [](RecordingCanvas& c) {
       TriangleMesh m;
       FillSquare(m);
       m.Draw(&c, 1);
     },
     "dwPolygon"},
    {"shaded and outlined without dwPolyLine", {"dwPolygon"},
     [](RecordingCanvas& c) {
       TriangleMesh m;
       FillSquare(m);
       // View mode 4 needs both members. The canvas offers dwPolygon, so the fill can't be what
       // fails and the error has to come from the outline.
       m.Draw(&c, 4);
     },
     "dwPolyLine"},
    {"image map on a device without ScaleWidth", {"ScaleHeight", "xToPix", "yToPix", "hDC"},
     [](RecordingCanvas& c) {
       TriangleMesh m;
       FillSquare(m);
       m.DrawImageMap(&c);
     },
     "ScaleWidth"},
    {"contour curve without dwBezier", {"dwPolyLine", "dwPolygon", "dwPoint"},
     [](RecordingCanvas& c) { Line(tdCurveLevel)->Draw(c, 0); }, "dwBezier"},
    {"points without dwPoint", {"dwPolyLine", "dwPolygon", "dwBezier"},
     [](RecordingCanvas& c) { Line(tdPoint)->Draw(c); }, "dwPoint"},
    {"filled polygon without dwPolygon", {"dwPolyLine", "dwBezier", "dwPoint"},
     [](RecordingCanvas& c) { Line(tdPolygon)->Draw(c, 0, 0x0000FF); }, "dwPolygon"},
    {"list in a viewer without Add3DLine", {"NewObject", "Count", "NormalizeScene", "AutoCenter", "DrawScene"},
     [](RecordingCanvas& c) { Line(tdPolyline)->InitQ3D(c); }, "Add3DLine"},
};

TEST(TerrainDrawingBadInput, MissingMemberFailsWithError438NamingIt) {
  for (const MissingMemberCase& c : kMissingMembers) {
    SCOPED_TRACE(c.name);
    RecordingCanvas canvas;
    // Must come before act, since the restriction has to be in place when the drawing code looks
    // its members up.
    canvas.OnlyMembers(c.members);
    try {
      c.act(canvas);
      // Records the failure without throwing, so the lookup checks after the try block still run
      // for this case.
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrNoSuchMember);
      // rfind with start position 0 can only match at the very beginning: it returns 0 when the
      // description starts with the text and npos otherwise.
      EXPECT_EQ(e.description().rfind(kNoMemberText, 0), 0u) << e.description();
      EXPECT_NE(e.description().find(c.missing), std::string::npos) << e.description();
    }
    EXPECT_EQ(canvas.Lookups(c.missing), 1);  // failed at the first call, looked up once
    // The failed member must not show up as a recorded call either. Calls made before the failure,
    // such as a fill ahead of its outline, are allowed.
    for (const auto& call : canvas.calls) EXPECT_NE(call.name, c.missing);
  }
}

// The mesh's viewer calls pass failures over: a viewer without AddVertex still gets
// its polygons and the scene calls.
TEST(TerrainDrawingBadInput, MeshViewerWithoutAddVertexIsPassedOver) {
  TriangleMesh m;
  FillSquare(m);
  RecordingCanvas viewer;
  viewer.OnlyMembers({"NewObject", "NewPoly", "AddPolyVert", "NormalizeScene", "AutoCenter",
                      "DrawScene"});
  EXPECT_NO_THROW(m.InitQ3D(&viewer));
  // The square has four points, yet the missing member is looked up once, so the lookup is not
  // repeated for each point.
  EXPECT_EQ(viewer.Lookups("AddVertex"), 1);
  EXPECT_EQ(viewer.Invokes("NewPoly"), 2);
  // Two triangles with three corners each give 6 calls. The polygons are sent in full although
  // none of the vertices arrived.
  EXPECT_EQ(viewer.Invokes("AddPolyVert"), 6);
  EXPECT_EQ(viewer.Invokes("DrawScene"), 1);
}

// --- File outputs into a folder that does not exist ----------------------------------------

class MissingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep parallel runs and other tests of this fixture out of
    // each other's folder.
    dir_ = fs::temp_directory_path() / (std::string("mdv_bad_input_") + std::to_string(::getpid()) + "_" + info->name());
    // Clears what an earlier run with the same process id may have left, because the test relies
    // on the folder being empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

struct FileOutputCase {
  const char* name;
  // Takes the target path, so that one loop can drive savers with different parameters.
  std::function<void(const std::string&)> save;
};

TEST_F(MissingFolderTest, EverySaveFailsWithAnErrorAndWritesNothing) {
  auto mesh = std::make_shared<TriangleMesh>();
  FillSquare(*mesh);
  mesh->Reindex();
  auto list = Line(tdPolyline);
  const FileOutputCase cases[] = {
      {"mesh DXF create", [&](const std::string& f) { mesh->SaveToDXF(f, 1, 0, true, true); }},
      {"mesh DXF append", [&](const std::string& f) { mesh->SaveToDXF(f, 0, 0, true, true); }},
      {"mesh text", [&](const std::string& f) { double s = 1; mesh->SaveToTXT(f, s); }},
      {"mesh text append", [&](const std::string& f) { double s = 1; mesh->SaveToTXT(f, s, true); }},
      {"mesh VRML", [&](const std::string& f) { mesh->SaveToWRL(f); }},
      {"mesh binary", [&](const std::string& f) { mesh->SaveToBinary(f); }},
      {"list DXF create", [&](const std::string& f) { list->SaveToDXF(f, 1, 0, true, true); }},
      {"list DXF append", [&](const std::string& f) { list->SaveToDXF(f, 0, 0, true, true); }},
      {"list binary", [&](const std::string& f) { list->SaveToBinary(f); }},
  };
  // Named but never created by the test. Its parent dir_ does exist, which lets the checks below
  // notice both a folder created on the way and a file dropped next to it.
  const fs::path missing = dir_ / "no such folder";
  for (const FileOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (missing / "out.file").string();
    try {
      c.save(path);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      // The append cases expect the same error as the create cases: the missing folder is reported
      // as a file not found.
      EXPECT_EQ(e.number(), base::kErrFileNotFound) << e.description();
    }
    // A save must not create the folder to make its path valid. If one did, the cases after it
    // would no longer be testing a missing folder.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(dir_));  // no temporary file left beside it either
    // The failure is reported by the exception alone. The objects' own error codes stay at
    // ecNoErrors, and since the same mesh and list serve all cases, a code left behind by one save
    // would show here.
    EXPECT_EQ(mesh->LastErrorCode(), ecNoErrors);
    EXPECT_EQ(list->LastErrorCode, ecNoErrors);
  }
}

}  // namespace terrain_drawing_bad_input_test
}  // namespace mdv::terrain
