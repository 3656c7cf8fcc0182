// The viewer reached by member name, as the terrain library reaches it: names in any
// case, arguments by reference, out-arguments written back, and the errors of a
// late-bound call.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace {

using base::InvokeKind;
using base::Variant;

// Takes the arguments by value, so whatever the member writes back goes into this copy and is
// lost. Tests that look at out-arguments call base::CallByName with a vector of their own.
Variant Call(base::Object& o, std::string_view name, std::vector<Variant> args = {},
             InvokeKind kind = InvokeKind::Method) {
  return base::CallByName(o, name, kind, args);
}

// Builds and draws a small scene purely by name: bind the box, add an object, give it vertices and
// polygons, normalize, centre, then draw. The typed members are used only at the end, to confirm
// that the late-bound calls reached the same viewer.
TEST(Daviv3IDispatch, TerrainMembersResolveWithoutRegardToCase) {
  // This state is shared outside any one canvas, so it is reset to keep earlier tests from
  // affecting the drawing.
  CanvasShared() = CanvasSharedState{};
  auto box = std::make_shared<platform::HeadlessPictureBox>(64, 64);
  auto viewer = std::make_shared<Daviv3I>();
  base::Object& o = *viewer;
  Call(o, "INIT", {Variant(std::shared_ptr<base::Object>(box))});
  Call(o, "resize");

  // A caller looks each name up once and invokes by id.
  const int new_object = o.GetMemberId("newobject");
  // Spellings that differ only in case must yield the same id, otherwise an id kept by a caller
  // would depend on how it wrote the name.
  const int add_vertex = o.GetMemberId("ADDVERTEX");
  ASSERT_NE(new_object, base::kNoMember);
  ASSERT_EQ(add_vertex, o.GetMemberId("AddVertex"));
  EXPECT_EQ(o.Invoke(new_object, InvokeKind::Method, {}).ToLong(), 1);
  // Objects, polygons and vertices are all numbered from 1, so the count after the first NewObject
  // is also that object's index.
  const std::int32_t n = Call(o, "count", {}, InvokeKind::PropertyGet).ToLong();
  EXPECT_EQ(n, 1);
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {0.0, 10.0}}) {
    std::vector<Variant> args{Variant(n), Variant(x), Variant(y), Variant(1.0)};
    o.Invoke(add_vertex, InvokeKind::Method, args);
  }
  const std::int32_t p = Call(o, "newPOLY", {Variant(n), Variant(std::int32_t{0xFF})}).ToLong();
  EXPECT_EQ(p, 1);
  for (std::int32_t k = 1; k <= 3; ++k) {
    Call(o, "addpolyvert", {Variant(n), Variant(p), Variant(k)});  // u, v left out
  }
  Call(o, "Add3dLine", {Variant(n), Variant(0.0), Variant(0.0), Variant(0.0), Variant(5.0),
                        Variant(5.0), Variant(5.0), Variant(std::int32_t{0})});
  Call(o, "normalizeSCENE");
  Call(o, "autocenter");
  Call(o, "renderMODE", {Variant(std::int32_t{1})}, InvokeKind::PropertyLet);
  Call(o, "DRAWSCENE");

  EXPECT_EQ(viewer->RenderMode, 1);
  // Three vertices were added by hand and two more by Add3dLine for its end points. The line also
  // counts as a polygon, which makes two with the triangle.
  EXPECT_EQ(viewer->GetVertexCount(1), 5);
  EXPECT_EQ(viewer->SceneObjectAt(1).PolyCount(), 2);
  // One refresh in the whole sequence: the steps before DrawScene must not refresh the box
  // themselves.
  EXPECT_EQ(box->RefreshCount(), 1);
  EXPECT_EQ(Call(o, "GetVertexCount", {Variant("1")}).ToLong(), 5);  // a Variant, as Long
}

TEST(Daviv3IDispatch, OutArgumentsAreWrittenBack) {
  auto viewer = std::make_shared<Daviv3I>();
  base::Object& o = *viewer;
  viewer->NewObject();
  // Opposite corners of the scene: x runs from -1 to 4 and z from 3 to 8, so the extents begin
  // with -1 and end with 8, and both sizes come to 5.
  viewer->AddVertex(1, -1, 2, 3);
  viewer->AddVertex(1, 4, 6, 8);
  viewer->NormalizeScene();

  // The slots must exist before the call, one for each out-argument, because the results are
  // written into this vector.
  std::vector<Variant> box(6, Variant(0.0));
  base::CallByName(o, "getsceneextents", InvokeKind::Method, box);
  EXPECT_EQ(box[0].ToDouble(), -1);
  EXPECT_EQ(box[5].ToDouble(), 8);
  std::vector<Variant> size(3, Variant(0.0));
  base::CallByName(o, "GETSCENEDIMENSION", InvokeKind::Method, size);
  EXPECT_EQ(size[0].ToDouble(), 5);
  EXPECT_EQ(size[2].ToDouble(), 5);
  // Nine coordinates for the points (0, 0, 0), (1, 0, 0) and (0, 1, 0), then three Empty slots for
  // the result. The points lie in the z = 0 plane, counter-clockwise seen from +z, so the normal's
  // z is 1.
  std::vector<Variant> normal{Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.0),
                              Variant(0.0), Variant(0.0), Variant(0.0), Variant(1.0),
                              Variant(0.0), Variant(), Variant(), Variant()};
  base::CallByName(o, "trianglenormal", InvokeKind::Method, normal);
  EXPECT_EQ(normal[11].ToDouble(), 1);
}

TEST(Daviv3IDispatch, PropertiesAndErrorsOfLateBoundCalls) {
  auto viewer = std::make_shared<Daviv3I>();
  base::Object& o = *viewer;
  Call(o, "cullmode", {Variant(true)}, InvokeKind::PropertyLet);
  EXPECT_TRUE(viewer->CullMode);
  EXPECT_EQ(Call(o, "CULLMODE", {}, InvokeKind::PropertyGet).ToLong(), -1);  // True is -1
  // The late-bound property goes through the same wrap as a direct call: 700 - 629 = 71.
  Call(o, "RotAngleY", {Variant(700.0f)}, InvokeKind::PropertyLet);
  EXPECT_EQ(viewer->AngleY(), 71);
  Call(o, "bufferstate", {Variant("StartCapture")}, InvokeKind::PropertyLet);
  EXPECT_EQ(viewer->BufferState, kStartCapture);
  // With no objects in the scene the pick still returns its object|polygon text, with zero for
  // both.
  EXPECT_EQ(Call(o, "FindObjectAt", {Variant(1.0f), Variant(1.0f)}).ToString(), "0|0");

  struct Case {
    const char* name;
    std::vector<Variant> args;
    int error;
  };
  // The viewer has no objects and no picture box here. AddVertex names object 1, which does not
  // exist, yet the expected errors are about the arguments: their number and types are checked
  // before the object is looked up. NewPoly has valid arguments and so gets as far as the
  // subscript error.
  const Case cases[] = {
      {"NoSuchMember", {}, base::kErrNoSuchMember},
      {"AddVertex", {Variant(std::int32_t{1})}, base::kErrWrongArguments},
      {"AddVertex", {Variant(std::int32_t{1}), Variant("x"), Variant(0.0), Variant(0.0)},
       base::kErrTypeMismatch},
      {"NewPoly", {Variant(std::int32_t{1}), Variant(std::int32_t{0})}, base::kErrSubscript},
      {"Init", {Variant("not a picture box")}, base::kErrTypeMismatch},
      {"Print3D", {}, base::kErrObjectNotSet},  // no picture box to come back to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Call(o, c.name, c.args);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error);
    }
  }
}

}  // namespace
}  // namespace mdv::drawing
