// The viewer's interaction: view angles and their wrap, the trackball's rotate, pan and
// zoom steps, and picking the polygon under a pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"

namespace mdv::drawing {
namespace {

TEST(Daviv3IAngles, NewViewerLooksFromItsDefaultAngles) {
  Daviv3I v;
  EXPECT_EQ(v.AngleX(), 158);
  EXPECT_EQ(v.AngleY(), 50);
}

TEST(Daviv3IAngles, RotAngleWrapsAnyValueIntoTheTable) {
  // Fault: the wrap was one step, so 1259 or -700 stayed outside 0..629 and the next
  // frame failed. The modulo agrees with the step wherever the step was enough.
  struct Case {
    float value;
    std::int16_t angle;
  };
  const Case cases[] = {
      {700, 71},    {630, 1},      {-1, 628},   {629.5f, 1},  {629, 629},
      {0, 0},       {1258, 629},   {1259, 1},   {-629, 0},    {-630, 628},
      {-700, 558},  {32767, 59},   {-32768, 569},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Daviv3I v;
    v.RotAngleY(c.value);
    v.RotAngleX(c.value);
    EXPECT_EQ(v.AngleY(), c.angle);
    EXPECT_EQ(v.AngleX(), c.angle);
  }
}

TEST(Daviv3IAngles, LargeAnglesStillDraw) {
  CanvasShared() = CanvasSharedState{};
  auto box = std::make_shared<platform::HeadlessPictureBox>(32, 32);
  Daviv3I v;
  v.Init(box);
  v.Resize();
  v.NewObject();
  v.AddTriangle(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 255);
  v.NormalizeScene();
  v.AutoCenter();
  v.RotAngleX(30000);
  v.RotAngleY(-20000);
  EXPECT_NO_THROW(v.DrawScene());
}

TEST(Daviv3IAngles, OutOfSixteenBitsIsAnOverflowAndKeepsTheAngle) {
  Daviv3I v;
  try {
    v.RotAngleY(40000);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrOverflow);
  }
  EXPECT_EQ(v.AngleY(), 50);
}

// A viewer whose scene is dx x dy x dz.
void Scene(Daviv3I& v, double dx, double dy, double dz) {
  v.NewObject();
  v.AddVertex(1, 0, 0, 0);
  v.AddVertex(1, dx, dy, dz);
  v.NormalizeScene();
}

TEST(Daviv3ITrackBall, RotateStepsFromTheDragStart) {
  struct Case {
    const char* name;
    float x, y;
    bool lock_x;
    int dx_angle, dy_angle;
  };
  const Case cases[] = {
      {"25 below: floor(-2.5) = -3, X grows by 3", 100, 125, false, 3, 0},
      {"same, X locked", 100, 125, true, 0, 0},
      {"3 right: floor(-0.3) = -1, Y shrinks by 1", 103, 100, false, 0, -1},
      {"9 above: floor(0.9) = 0", 100, 91, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Daviv3I v;
    Scene(v, 1, 1, 1);
    v.LockXRot = c.lock_x;
    v.TrackBall_Init(100, 100, 0);
    v.TrackBall_Run(c.x, c.y);
    EXPECT_EQ(v.AngleX(), 158 + c.dx_angle);
    EXPECT_EQ(v.AngleY(), 50 + c.dy_angle);
  }
  // A huge drag wraps instead of leaving the table.
  Daviv3I v;
  Scene(v, 1, 1, 1);
  v.TrackBall_Init(0, 0, 0);
  v.TrackBall_Run(1e6f, -1e6f);
  EXPECT_TRUE(v.AngleX() >= 0 && v.AngleX() <= 629);
  EXPECT_TRUE(v.AngleY() >= 0 && v.AngleY() <= 629);
}

TEST(Daviv3ITrackBall, PanAndZoomMoveTheCamera) {
  {
    SCOPED_TRACE("pan: 100 wide, 6 pixels down");
    Daviv3I v;
    Scene(v, 100, 40, 10);
    v.TrackBall_Init(50, 50, 1);
    v.TrackBall_Run(50, 56);
    EXPECT_DOUBLE_EQ(v.Camera().Y, -0.5);
    EXPECT_DOUBLE_EQ(v.Camera().X, 0);
    v.TrackBall_Run(60, 56);  // 10 right: x by the y size, 40 / 20 / 10
    EXPECT_DOUBLE_EQ(v.Camera().X, -0.2);
    EXPECT_DOUBLE_EQ(v.Camera().Y, -1.0);
  }
  {
    SCOPED_TRACE("zoom: dx 50, dy 80, no vertical movement");
    Daviv3I v;
    Scene(v, 50, 80, 1);
    v.TrackBall_Init(10, 10, 2);
    v.TrackBall_Run(30, 10);
    EXPECT_DOUBLE_EQ(v.Camera().Z, 0.8);
    v.TrackBall_Run(10, 20);  // below the start: away from the scene
    EXPECT_DOUBLE_EQ(v.Camera().Z, 0.0);
  }
  {
    SCOPED_TRACE("other actions do nothing");
    Daviv3I v;
    Scene(v, 50, 80, 1);
    v.TrackBall_Init(10, 10, 3);
    v.TrackBall_Run(300, 300);
    EXPECT_EQ(v.Camera().Z, 0);
    EXPECT_EQ(v.AngleX(), 158);
  }
}

TEST(Daviv3IPicking, FindsTheNearestPolygonUnderThePixel) {
  CanvasShared() = CanvasSharedState{};
  auto box = std::make_shared<platform::HeadlessPictureBox>(200, 200);
  Daviv3I v;
  v.Init(box);
  v.Resize();
  v.RotAngleX(0);
  v.RotAngleY(0);
  EXPECT_EQ(v.FindObjectAt(100, 100), "0|0");

  v.NewObject();
  v.AddTriangle(1, -30, -30, 20, 30, -30, 20, -30, 30, 20, 1);  // far
  v.NewObject();
  v.AddTriangle(2, -30, -30, -20, 30, -30, -20, -30, 30, -20, 2);  // near
  v.AddTriangle(2, 50, 50, -20, 60, 50, -20, 50, 60, -20, 3);      // off to the side
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.DrawScene();
  EXPECT_EQ(v.FindObjectAt(70, 70), "2|1");
  EXPECT_EQ(v.FindObjectAt(5, 5), "0|0");
  // On a corner counts: the side triangle's first corner.
  const SceneVertex& corner = v.SceneObjectAt(2).Vertex(4);
  EXPECT_EQ(v.FindObjectAt(corner.ScreenX, corner.ScreenY), "2|2");
}

}  // namespace
}  // namespace mdv::drawing
