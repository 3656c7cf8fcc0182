#include "scene3d/engine/dx8_engine.h"
#include "scene3d/engine/land.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "platform/gdi/bmp.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/select_device_form.h"
#include "mdv_test_paths.h"

namespace mdv::scene3d {
namespace engine_test {

// All three bytes are equal, so the value reads the same in either byte order and serves both as a
// BackColor argument and as an expected pixel.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A started engine on a 160 x 120 headless picture box, white background.
class EngineTest : public ::testing::Test {
 protected:
  // The seam, the device and the init globals outlive a test. Without these resets a
  // refuse_hardware left on by one test would turn the next test's IM_SetupHAL into IM_SetupREF.
  EngineTest() : scoped(host), box(160, 120) {
    // InitDevice answers a box in scale mode 1 with IM_ErrCanvasScaleMode, so mode 3 has to be set
    // before Start.
    box.ScaleMode(3);
    Direct3DTestSeam() = Direct3DSeam{};
    Globals().g_dev.reset();
    InitGlobals() = D3DInitGlobals{};
  }
  // The body runs before any member is destroyed, so the engine is deactivated while its box and
  // the device still exist. The global device is dropped last, so that no later test finds it.
  ~EngineTest() override {
    engine.Deactivate();
    SetPresentWindow(box.hWnd(), nullptr);
    Globals().g_dev.reset();
  }
  // An ASSERT in a helper leaves only the helper: after a failed InitDevice the failure is
  // recorded, the remaining steps here are skipped and the calling test still goes on. The eye
  // distance of -30 is relied on later by the keyboard camera test.
  void Start() {
    ASSERT_EQ(engine.InitDevice(&box, IM_Windowed), IM_SetupHAL);
    engine.Window_Resize();
    engine.SetCameraView(0, 15, -30);
    engine.BackColor(static_cast<std::int32_t>(kWhite));
  }
  // A square terrain patch of 2 n² triangles in the xz plane with a ridge along x,
  // pushed as the drawing window pushes a TIN.
  std::int16_t PushPatch(int n, float size) {
    // The mesh hangs in a frame of its own, so on a fresh scene the patch is frame 1 and mesh 1.
    const std::int16_t frame = engine.newFrame("F-" + engine.GenerateHandle());
    engine.xMesh.Init();
    // Index of the last vertex added. From -1 the first face gets 0, 1, 2 and the next 3, 4, 5. No
    // vertex is shared, so a patch has 6 n² of them, and n may go up to 73 (31974 vertices) before
    // the 16-bit index overflows.
    std::int16_t last = -1;
    const float step = size / static_cast<float>(n);
    // The ridge is 4 high at z = 0 and falls by 0.3 per unit on both sides: a patch of size 20
    // ends at 1, one of size 10 at 2.5.
    auto h = [&](float z) { return 4.0f - std::abs(z) * 0.3f; };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const float x0 = -size / 2 + static_cast<float>(i) * step, z0 = -size / 2 + static_cast<float>(j) * step;
        const float x1 = x0 + step, z1 = z0 + step;
        // Each array holds three x, z pairs, hence t[2 * k] for x and t[2 * k + 1] for z below.
        // The two triangles share the diagonal from (x0, z0) to (x1, z1) and go round in the same
        // sense, so both face the same way.
        const std::array<float, 6> a{x0, z0, x1, z1, x1, z0}, b{x0, z0, x0, z1, x1, z1};
        for (const float* t : {a.data(), b.data()}) {
          for (int k = 0; k < 3; ++k) engine.xMesh.AddVertex(t[2 * k], h(t[2 * k + 1]), t[2 * k + 1], 0, 0, 0);
          engine.xMesh.ConnectIndexes(static_cast<std::int16_t>(last + 1), static_cast<std::int16_t>(last + 2),
                                      static_cast<std::int16_t>(last + 3));
          last = static_cast<std::int16_t>(last + 3);
        }
      }
    }
    const std::string name = "M-" + engine.GenerateHandle();
    // A frame number given as the last argument decides where the mesh goes; the name in the first
    // argument is then not looked up.
    const std::int16_t id = engine.AddUserMesh("ignored", name, engine.xMesh.ResolveMesh(), frame);
    std::int32_t mat = 0;
    const std::int32_t c = Dx8Engine::InvertRGB(0x00C08040);
    engine.Mesh_AddMaterial(name, mat, c, c, 0, 1.0f, -1, id);
    return id;
  }
  // The top byte is masked off so that a pixel can be compared with a plain colour. What remains
  // has red in the high byte: a pure red pixel is 0xFF0000.
  std::uint32_t Pixel(int x, int y) const { return Globals().g_dev->Pixel(x, y) & 0xFFFFFF; }
  // The loops cover the fixture's first size, 160 x 120. A test that shrinks the box must restore
  // it before using this or Picture.
  int CountNot(std::uint32_t colour) const {
    int n = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) n += Pixel(x, y) != colour;
    return n;
  }
  // Row by row, 19200 values. Two pictures compared with == must agree in every pixel, without
  // tolerance.
  std::vector<std::uint32_t> Picture() const {
    std::vector<std::uint32_t> p;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) p.push_back(Pixel(x, y));
    return p;
  }

  // The order of these members matters: scoped is built from host, and destruction runs backwards,
  // so the engine goes before its box and the scope ends before the host it refers to.
  platform::ScriptedHost host;
  platform::ScopedHost scoped;
  platform::HeadlessPictureBox box;
  Dx8Engine engine;
};

// Only makes up a path and creates nothing. The process id and the test's name keep parallel runs
// and different tests apart; each test removes its own file.
std::string TempName(const std::string& what) {
  return (std::filesystem::temp_directory_path() /
          ("mdv-engine-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + what))
      .string();
}

// Read in binary, so that line ends count in a byte-for-byte comparison. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A valid object that knows no member name, used wherever the engine is handed the wrong kind of
// control: as a canvas here and as an object tree target further down.
struct NotASurface : base::Object {
  int GetMemberId(std::string_view) const override { return -1; }
  base::Variant Invoke(int, base::InvokeKind, std::span<base::Variant>) override { return {}; }
};

TEST_F(EngineTest, InitDeviceCodesAndWhatEachLeavesBehind) {
  NotASurface text_box;
  EXPECT_EQ(engine.InitDevice(&text_box, IM_Windowed), IM_ErrInvalidCanvas);
  EXPECT_EQ(engine.InitDevice(nullptr, IM_Windowed), IM_ErrInvalidCanvas);
  box.ScaleMode(1);
  // Set beforehand to show that a canvas refused for its scale mode keeps its own AutoRedraw.
  box.AutoRedraw(true);
  EXPECT_EQ(engine.InitDevice(&box, IM_Windowed), IM_ErrCanvasScaleMode);
  EXPECT_TRUE(box.AutoRedraw());
  box.ScaleMode(3);
  // The canvas is accepted but mode 0 gives no device. ClipDepth and init_once are set all the
  // same, while Ready stays false.
  EXPECT_EQ(engine.InitDevice(&box, 0), IM_ErrInitFailed);
  EXPECT_FLOAT_EQ(engine.ClipDepth, 1.25f);
  EXPECT_TRUE(engine.init_once);
  EXPECT_FALSE(engine.Ready());
  // Before a device the colour goes to the host window.
  engine.BackColor(0x123456);
  EXPECT_EQ(box.BackColor(), 0x123456);
  // Asking for a device gives ours once Select Device is confirmed.
  host.QueueFormScript("frmSelectDevice",
                       [](platform::Form& f) { static_cast<frmSelectDevice&>(f).cmdOk.UserClick(); });
  EXPECT_EQ(engine.InitDevice(&box, IM_AskDevice), IM_SetupHAL);
  // With hardware refused, the same windowed start falls back to the reference device and reports
  // it both in the return code and as DeviceMode 2.
  Direct3DTestSeam().refuse_hardware = true;
  EXPECT_EQ(engine.InitDevice(&box, IM_Windowed), IM_SetupREF);
  EXPECT_EQ(engine.DeviceMode(), 2);
  // The root frame exists after a start but is not counted, so an empty scene has Frame_Count 0.
  EXPECT_EQ(engine.Frame_Count(), 0);
  ASSERT_TRUE(engine.Root());
  EXPECT_EQ(engine.Root()->ObjectName, "Root");
  EXPECT_EQ(engine.Version(), "19.0.12   ");
}

TEST_F(EngineTest, ResizesAddTheDefaultLightOnceAndResendEveryLight) {
  Start();
  // Start has already resized once, so this is the second of several resizes that must still leave
  // a single default light.
  engine.Window_Resize();
  box.SetSize(100, 80);
  engine.Window_Resize();
  ASSERT_EQ(engine.LightsCount, 1);
  // It shines down (the engine's y is up) and sideways, so that flanks shade apart.
  EXPECT_NEAR(engine.Light(1).Direction.y, -0.7895f, 1e-4f);
  EXPECT_NEAR(engine.Light(1).Direction.x, 0.3158f, 1e-4f);
  const std::int32_t spot = engine.Light_Add(ltSpot);
  engine.Light_SetSPOT(spot, 1, 90, 180);
  // Degrees become radians with 3.1415 in place of pi: 90 * 3.1415 / 180 = 1.570750, where pi
  // would give 1.570796 and fail this comparison.
  EXPECT_FLOAT_EQ(engine.Light(spot).Theta, 1.570750f);
  engine.Light_Update(spot, true);
  box.SetSize(140, 90);
  engine.Window_Resize();  // a reset forgets the device's lights
  auto& dev = *Globals().g_dev;
  EXPECT_EQ(dev.BackBufferWidth(), 140);
  EXPECT_TRUE(dev.GetLightEnable(1));
  EXPECT_TRUE(dev.GetLightEnable(2));
  EXPECT_EQ(dev.GetLight(2).Type, static_cast<std::uint32_t>(ltSpot));
  // A light switched off keeps its number and its place in LightsCount, and the resend on a resize
  // must not switch it on again.
  engine.Light_Update(spot, false);
  engine.Window_Resize();
  EXPECT_FALSE(dev.GetLightEnable(2));
  EXPECT_EQ(engine.LightsCount, 2);
  // Light numbers run from 1 to LightsCount, here 2, so 3 and 0 are both errors.
  EXPECT_THROW(engine.Light_Range(3, 1), base::Error);
  EXPECT_THROW(engine.Light_Color(0, 0, 0, 0), base::Error);
}

TEST_F(EngineTest, FramesAndMeshesAreFoundByNameOrIdAndRenumberedOnRemoval) {
  Start();
  EXPECT_EQ(engine.newFrame("Alpha"), 1);
  EXPECT_EQ(engine.NewChildFrame("ALPHA", "Beta"), 2);
  // An unknown parent gives 0 and adds nothing, which is why Delta gets number 3 below.
  EXPECT_EQ(engine.NewChildFrame("nobody", "Gamma"), 0);
  EXPECT_EQ(engine.newFrame("Delta"), 3);
  EXPECT_EQ(engine.GetFrameID("beta"), 2);
  EXPECT_EQ(engine.AddUserMesh("nobody", "M0", D3DXCreateBox(1, 1, 1)), 0);
  // The number wins over the name even when it is wrong: Alpha exists, but there are only three
  // frames, so 4 gives 0 and no mesh is added.
  EXPECT_EQ(engine.AddUserMesh("Alpha", "M1", D3DXCreateBox(1, 1, 1), 4), 0);
  EXPECT_EQ(engine.Mesh_Count(), 0);
  EXPECT_EQ(engine.AddUserMesh("ignored", "M1", D3DXCreateBox(1, 1, 1), 2), 1);
  EXPECT_EQ(engine.AddUserMesh("Delta", "M2", D3DXCreateBox(1, 1, 1)), 2);
  EXPECT_EQ(engine.GetMeshID("m2"), 2);
  // A mesh can be named by its number written as text.
  EXPECT_EQ(engine.GetMeshID("1"), 1);
  std::int32_t mat = 5;
  engine.Mesh_AddMaterial("M2", mat, 0, 0x00FF0000, 0, 1.0f, 0.5f);
  // The argument is written back: it went in as 5 and returns as 2, the number under which the new
  // material is read below.
  EXPECT_EQ(mat, 2);
  EXPECT_FLOAT_EQ(engine.Mesh_GetObject(2)->GetMaterial(2).Diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(engine.Mesh_GetObject(2)->GetMaterial(2).Diffuse.r, 1.0f);
  // Removing a frame takes its whole branch along: Beta goes with Alpha, and so does M1, which
  // hung in Beta. Delta moves from 3 to 1 and M2 from 2 to 1, so numbers kept from before a
  // removal are stale.
  engine.Frame_Remove("Alpha");
  EXPECT_EQ(engine.Frame_Count(), 1);
  EXPECT_EQ(engine.Frame_Name(1), "Delta");
  ASSERT_EQ(engine.Mesh_Count(), 1);
  EXPECT_EQ(engine.GetMeshID("M2"), 1);
  engine.Frame_Translate("Delta", 1, 2, 3);
  engine.Frame_Scale("Delta", 2);  // rebuilds from the components: the move is gone
  EXPECT_FLOAT_EQ(engine.Frame_GetObject(1)->GetMatrix().m[3][0], 0.0f);
  engine.ClearScene();
  EXPECT_EQ(engine.Frame_Count(), 0);
  EXPECT_EQ(engine.Mesh_Count(), 0);
}

TEST_F(EngineTest, KeyCodesOutsideTheTableAreError9) {
  engine.EditState = esUseKeys;
  for (int code : {-1, 257, 1000}) {
    EXPECT_THROW(engine.Window_KeyDown(code), base::Error);
    EXPECT_THROW(engine.Window_KeyUp(code), base::Error);
  }
  // Both ends of the allowed range, 0 to 256; an exception here would fail the test.
  engine.Window_KeyDown(256);
  engine.Window_KeyUp(0);
}

// The fly camera on the scripted clock: 100 ms a frame gives a time step of 0.13 s.
TEST_F(EngineTest, KeyboardCameraFliesDampedClampsPitchAndLeavesTheLookAtEye) {
  Start();
  PushPatch(4, 10);
  auto view = [] { return Globals().g_dev->GetTransform(D3DTS_VIEW); };
  auto frame = [&] {
    host.AdvanceClock(100);
    engine.DrawScene();
  };
  // Keys pressed outside mode 5 are not recorded.
  engine.Window_KeyDown(38);
  engine.EditState = esUseKeys;
  frame();
  // All speeds 0: only the lift to MinPositionY, seen through the clip scale 1.25.
  EXPECT_FLOAT_EQ(view().m[0][0], 0.8f);
  // The clip scale divides by 1.25: the unit axis shows as 1 / 1.25 = 0.8 and an eye height of 1
  // as -0.8.
  EXPECT_FLOAT_EQ(view().m[3][1], -0.8f);
  EXPECT_FLOAT_EQ(view().m[3][2], 0.0f);

  // Up arrow held: the velocity settles at m / (1 - inertia), so steps stop growing.
  engine.LinearSpeed = 1;
  // The velocity tends to 0.13 / (1 - 0.9) = 1.3 and the step per frame to 1.3 * 0.13 = 0.169.
  // After 150 frames the part still missing is about 0.9 to the power 150, far below the
  // tolerance.
  engine.InertiaSpeed = 0.9f;
  engine.Window_KeyDown(38);
  for (int i = 0; i < 150; ++i) frame();
  const float z0 = view().m[3][2];
  frame();
  const float m = 0.13f;
  EXPECT_NEAR(z0 - view().m[3][2], m / 0.1f * m, 1e-3);  // world step 1.25 x, seen / 1.25
  EXPECT_LT(view().m[3][2], -20.0f);
  engine.Window_KeyUp(38);

  // "A" keeps the pitch at 0; "Z" lifts it to a quarter turn and no further.
  const struct {
    int key;
    // Expected cosine and sine of the pitch, both divided by 1.25: pitch 0 gives 0.8 and 0, a
    // quarter turn 0 and 0.8. The sign of m12 is dropped by the abs in the check.
    float m11, m12;
  } pitches[] = {{65, 0.8f, 0.0f}, {90, 0.0f, 0.8f}};
  for (const auto& c : pitches) {
    SCOPED_TRACE(c.key);
    engine.Window_KeyDown(c.key);
    // Two hundred frames are enough to run into the limit and stay there, so the check sees the
    // clamped pitch and not one passing through.
    for (int i = 0; i < 200; ++i) frame();
    engine.Window_KeyUp(c.key);
    EXPECT_NEAR(view().m[1][1], c.m11, 1e-3);
    EXPECT_NEAR(std::abs(view().m[1][2]), c.m12, 1e-3);
  }
  float x = 0, y = 0, z = 0;
  engine.GetCameraView(x, y, z);
  // The look-at eye is still the one Start set; flying changes only the view sent to the device.
  EXPECT_EQ(z, -30.0f);
}

TEST_F(EngineTest, PushedPatchIsDrawnLitAndTurnsAndMovesWithTheDrag) {
  Start();
  PushPatch(8, 20);
  engine.DrawScene();
  // At least an eighth of the view, 2400 pixels, must differ from the background, far more than
  // thin axis lines alone.
  EXPECT_GT(CountNot(kWhite), 160 * 120 / 8);
  const std::uint32_t centre = Pixel(80, 60);
  EXPECT_NE(centre, kWhite);
  EXPECT_NE(centre, 0u);  // lit, not black
  const auto before = Picture();

  // Left drag turns the root, right drag moves it; both redraw.
  engine.Window_MouseDown(1, 0, 80, 60);
  for (int x = 82; x <= 100; x += 2) engine.Window_MouseMove("rotate", "xyz", 1, 0, static_cast<float>(x), 60);
  engine.Window_MouseUp(1, 0, 100, 60);
  const D3DMATRIX turned = engine.Root()->GetMatrix();
  EXPECT_NE(turned.m[0][0], 1.0f);
  EXPECT_NE(Picture(), before);
  engine.Window_MouseDown(2, 0, 80, 60);
  engine.Window_MouseMove("move", "xyz", 2, 0, 90, 60);
  EXPECT_NE(engine.Root()->GetMatrix().m[3][0], turned.m[3][0]);
  // A move with no button ends the drag.
  const D3DMATRIX moved = engine.Root()->GetMatrix();
  engine.Window_MouseMove("move", "xyz", 0, 0, 120, 60);
  // The button is down again but no Window_MouseDown came before, so the ended drag must not
  // resume.
  engine.Window_MouseMove("move", "xyz", 2, 0, 130, 60);
  const D3DMATRIX after = engine.Root()->GetMatrix();
  // A bytewise comparison, so that even the smallest drift of the root's matrix is noticed.
  EXPECT_EQ(std::memcmp(&moved, &after, sizeof moved), 0);
}

TEST_F(EngineTest, PauseKeepsTheLastPictureAndALostDeviceIsResetAndDrawnWhole) {
  Start();
  PushPatch(4, 20);
  engine.DrawScene();
  const auto drawn = Picture();
  engine.Pause(true);
  engine.BackColor(0x000000FF);
  // While paused, even a new background colour leaves the old pixels in place.
  EXPECT_EQ(Picture(), drawn);
  engine.Pause(false);
  // White has to be back before the next drawing, or the comparison with the first picture would
  // fail on the background alone.
  engine.BackColor(static_cast<std::int32_t>(kWhite));
  Globals().g_dev->LoseDevice(true);
  // One DrawScene must both reset the lost device and draw the full picture; the test makes no
  // reset call of its own.
  engine.DrawScene();
  EXPECT_EQ(Globals().g_dev->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(Picture(), drawn);
  EXPECT_FALSE(Globals().g_dev->InScene());
}

TEST_F(EngineTest, AddedLinesAreDrawnAfterTheAxes) {
  Start();
  engine.newFrame("F");
  engine.DrawScene();
  // Counted after a drawing, so the axis lines are already in this number and the margin of 20
  // pixels below belongs to the added line.
  const int plain = CountNot(kWhite);
  engine.Add3DLine(-10, -5, 0, 10, -5, 0, 0x00FF0000);
  EXPECT_EQ(engine.nlines, 1);
  engine.DrawScene();
  EXPECT_GT(CountNot(kWhite), plain + 20);
}

TEST_F(EngineTest, PickingNamesTheNearestFaceAndLeavesTheNamesOnAMiss) {
  Start();
  PushPatch(4, 20);
  engine.Frame_Name(1, "Ground");
  engine.DrawScene();
  std::string frame = "before", mesh = "before";
  EXPECT_EQ(engine.PickSelectFace(2, 2, frame, mesh), 0);
  EXPECT_EQ(frame, "before");
  EXPECT_EQ(mesh, "before");
  const std::int32_t face = engine.PickSelectFace(80, 60, frame, mesh);
  EXPECT_GE(face, 1);
  // Face numbers start at 1, with 0 for a miss; a patch of n = 4 has 2 * 4 * 4 = 32 faces.
  EXPECT_LE(face, 32);
  EXPECT_EQ(frame, "Ground");
  EXPECT_EQ(mesh, engine.Mesh_GetObject(1)->ObjectName);
  // PickSelect toggles: the first pick selects the frame under the point, the second deselects it.
  engine.PickSelect(80, 60);
  EXPECT_TRUE(engine.Frame_GetObject(1)->Selected);
  engine.PickSelect(80, 60);
  EXPECT_FALSE(engine.Frame_GetObject(1)->Selected);
  float nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
  engine.Get3DPointFromXY(80, 60, nx, ny, nz, fx, fy, fz);
  EXPECT_LT(nz, fz);  // from the eye in front towards the far plane behind
}

// Push, draw, turn, save, clear, open: the same tree, names, matrices and picture.
TEST_F(EngineTest, SavedSceneOpensToTheSameTreeAndPicture) {
  Start();
  PushPatch(6, 20);
  engine.NewChildFrame(engine.Frame_Name(1), "F-child");
  engine.AddBox("F-child", "M-box", 2, 4, 6);
  // The drag turns the root away from its starting matrix, so the file has to carry the root's
  // matrix too for the picture to come back.
  engine.Window_MouseDown(1, 0, 80, 60);
  engine.Window_MouseMove("rotate", "xyz", 1, 0, 95, 50);
  engine.DrawScene();
  const auto picture = Picture();
  const std::string name1 = engine.Frame_Name(1);
  const D3DMATRIX root = engine.Root()->GetMatrix(), child = engine.Frame_GetObject(2)->GetMatrix();
  const std::string file = TempName("scene");
  engine.SaveScene(file);
  engine.ClearScene();
  engine.DrawScene();
  // Shows that clearing really changed the view, so the equality after opening cannot come from
  // pixels left over.
  EXPECT_NE(Picture(), picture);

  engine.OpenScene(file);
  EXPECT_FALSE(engine.Pause());
  ASSERT_EQ(engine.Frame_Count(), 2);
  ASSERT_EQ(engine.Mesh_Count(), 2);
  EXPECT_EQ(engine.GetFrameID(name1), 1);
  EXPECT_EQ(engine.Frame_Name(2), "F-child");
  // The patch was mesh 1 and the box mesh 2 before saving; after opening they have changed places,
  // so meshes should be found by name and not by a remembered number.
  EXPECT_EQ(engine.GetMeshID("M-box"), 1);  // a frame's meshes follow its children's
  const D3DMATRIX root2 = engine.Root()->GetMatrix(), child2 = engine.Frame_GetObject(2)->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {  // seven significant digits in the file
      EXPECT_NEAR(root.m[r][c], root2.m[r][c], 1e-6f);
      EXPECT_NEAR(child.m[r][c], child2.m[r][c], 1e-6f);
    }
  engine.DrawScene();
  EXPECT_EQ(Picture(), picture);
  std::filesystem::remove(file);
}

TEST_F(EngineTest, SmallSceneFileIsByteForByteTheGoldenFile) {
  Start();
  // Names are written out here and not taken from GenerateHandle, so the expected file can hold
  // fixed text. Any change in layout, number format or line ends of the saved scene shows up in
  // this test.
  engine.newFrame("F-1");
  engine.AddBox("F-1", "M-1", 1, 2, 3);
  std::int32_t mat = 0;
  engine.Mesh_AddMaterial("M-1", mat, 0x00102030, 0x00405060, 0, 8.0f);
  engine.SetCameraView(1.5f, 2, -40);
  const std::string file = TempName("golden");
  engine.SaveScene(file);
  EXPECT_EQ(ReadAll(file), ReadAll(std::string(MDV_TEST_DATA) + "/engine_small.scene"));
  std::filesystem::remove(file);
}

TEST_F(EngineTest, ScenesOfAnotherVersionAreRefusedAndAFailedSaveKeepsTheOldFile) {
  Start();
  engine.newFrame("Kept");
  const std::string file = TempName("bad");
  for (const char* version : {"VERSION 2", "VERSION 1.5", "NOVERSION"}) {
    {
      // The inner block closes the stream, so the text is on disk before OpenScene reads it.
      std::ofstream out(file, std::ios::binary);
      out << "* x\r\n" << version << "\r\nENCODED 0\r\nBEGIN SCENE\r\n";
    }
    // The host keeps the calls of earlier rounds, so only a growing count proves that this file
    // brought up a message.
    const std::size_t before = host.calls("MessageBox").size();
    engine.OpenScene(file);
    EXPECT_GT(host.calls("MessageBox").size(), before) << version;
    EXPECT_EQ(engine.Frame_Name(1), "Kept") << version;
    EXPECT_FALSE(engine.Pause());
  }
  // A mesh with a vertex that is not finite cannot be written: the old file stays.
  engine.SaveScene(file);
  // The save above has replaced the last refused text with a valid scene, which the failing save
  // below must leave untouched.
  const std::string good = ReadAll(file);
  auto bad = D3DXCreateBox(1, 1, 1);
  bad->Vertices()[0].x = std::nanf("");
  engine.AddUserMesh("Kept", "M-nan", bad);
  EXPECT_THROW(engine.SaveScene(file), base::Error);
  EXPECT_EQ(ReadAll(file), good);
  // A failed X load leaves neither the pause nor the hourglass on.
  EXPECT_THROW(engine.LoadXFile(TempName("missing.x"), "X"), base::Error);
  EXPECT_FALSE(engine.Pause());
  // The last cursor call is the one that counts: an hourglass may have been shown before it.
  EXPECT_EQ(host.calls("SetCursor").back().args[0], "kDefault");
  std::filesystem::remove(file);
}

}  // namespace engine_test
}  // namespace mdv::scene3d

namespace mdv::scene3d {
namespace engine_test {

// The first line counts the points, each given as name, x, y, height; then come the face count and
// faces by point number, starting at 1. The quoted name holds a comma, so splitting at every comma
// would shift that point's fields.
std::string Tin200By100() {
  // Two triangles over a 200 x 100 plan, heights 0 … 10.
  return "4\n\"a, b\",0,0,0\nb,200,0,10\nc,200,100,10\nd,0,100,0\n2\n1,2,3\n1,3,4\n";
}

TEST_F(EngineTest, TextTinBecomesA21By21GridOnTheGround) {
  Start();
  const std::string file = TempName("land");
  std::ofstream(file, std::ios::binary) << Tin200By100();
  engine.LoadLand(file);
  EXPECT_FALSE(engine.Pause());
  // 20 x 20 cells with four vertices and six indices each: 400 * 4 = 1600 and 400 * 6 = 2400.
  EXPECT_EQ(engine.xMesh.vCount, 1600);
  EXPECT_EQ(engine.xMesh.iCount, 2400);
  // A second loader reads the same text from a stream, because the one LoadLand used is not at
  // hand and the grid nodes are to be checked.
  cLand land(engine.xMesh);
  std::istringstream in(Tin200By100());
  land.LoadLandFromStream(in);
  EXPECT_EQ(land.nVert, 4);
  // 21 x 21 nodes, stored column by column as column * 21 + row, with row 0 at the top. Nodes are
  // 5 apart, so a node's plan position is (column * 5, 100 - row * 5), and 50 is taken off both to
  // centre the grid.
  ASSERT_EQ(land.Grid().size(), 441u);
  // Scaled by 0.5 to 100 x 50 and squared to 100 x 100: the top left node (0, 100) lies
  // outside the TIN.
  const LandPoint first = land.Grid()[0];
  EXPECT_DOUBLE_EQ(first.x, -50);
  EXPECT_DOUBLE_EQ(first.y, 50);
  EXPECT_NEAR(first.z, 0, 1e-12);
  // Column 20 row 20: plan (100, 0), the corner b: height 5.
  EXPECT_NEAR(land.Grid()[20 * 21 + 20].z, 5, 1e-9);
  // Column 10 row 15: plan (50, 25) lies on the shared edge a-c and takes its height.
  EXPECT_NEAR(land.Grid()[10 * 21 + 15].z, 2.5, 1e-9);
  // Nodes outside the TIN are included here: they must not drop below the ground.
  for (const LandPoint& g : land.Grid()) EXPECT_GE(g.z, 0);
  std::filesystem::remove(file);
}

TEST_F(EngineTest, BadTextTinsAreClearErrorsAndLeaveNoPause) {
  Start();
  const struct {
    const char* text;
    int error;
  } cases[] = {
      {"3\na,0,0,0\nb,1,0,0\nc,0,1,0\n1\n1,2,4\n", 9},     // point number past n
      {"3\na,0,0,0\nb,1,0,0\nc,0,1,0\n1\n0,2,3\n", 9},     // point number 0
      {"3\na,1,1,1\nb,1,1,1\nc,1,1,1\n1\n1,2,3\n", 5},     // all points equal
      {"3\na,0,0,0\nb,1,0,nan\nc,0,1,0\n1\n1,2,3\n", 5},   // NaN vertex
      {"3\na,0,0,0\nb,1,0,0\n", 62},                      // count past the data
      {"3\na,0,0,0\nb,x,0,0\nc,0,1,0\n1\n1,2,3\n", 13},    // junk number
      {"", 62},
  };
  const std::string file = TempName("badland");
  for (const auto& c : cases) {
    // The stream is a temporary and is closed at the end of this statement, before the load.
    // Truncating matters because every case reuses the same file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    try {
      engine.LoadLand(file);
      // Reached only when LoadLand did not throw, so a text that is accepted by mistake cannot
      // pass unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error) << c.text;
    }
    // Checked after every case: the pause and the hourglass must be undone on the error path as
    // well.
    EXPECT_FALSE(engine.Pause());
    EXPECT_EQ(host.calls("SetCursor").back().args[0], "kDefault");
  }
  std::filesystem::remove(file);
}

}  // namespace engine_test
}  // namespace mdv::scene3d

namespace mdv::scene3d {
namespace engine_test {

// A tree view's Nodes (Clear, Count, Add) and a list box (Clear, AddItem), by name.
class FakeNodes : public base::Object {
 public:
  std::vector<std::string> added;
  // The comparison is exact, so the caller has to ask for the names in this spelling; the ids
  // returned here are the ones Invoke tests.
  int GetMemberId(std::string_view n) const override {
    return n == "Clear" ? 0 : n == "Count" ? 1 : n == "Add" ? 2 : -1;
  }
  base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> a) override {
    if (id == 0) added.clear();
    if (id == 1) return base::Variant(static_cast<std::int32_t>(added.size()));
    // Written as parent>key:text from arguments 0, 2 and 3. A missing parent becomes an empty
    // string, so the top node reads >Root:Scena.
    if (id == 2) added.push_back((a[0].IsMissing() ? "" : a[0].ToString()) + ">" + a[2].ToString() + ":" + a[3].ToString());
    return {};
  }
};
class FakeTreeView : public base::Object {
 public:
  // Shared, so that the caller adds to the very list the test reads afterwards.
  std::shared_ptr<FakeNodes> nodes = std::make_shared<FakeNodes>();
  int GetMemberId(std::string_view n) const override { return n == "Nodes" ? 0 : -1; }
  base::Variant Invoke(int, base::InvokeKind, std::span<base::Variant>) override {
    return base::Variant(std::shared_ptr<base::Object>(nodes));
  }
};
class FakeListBox : public base::Object {
 public:
  // The leftover entry shows whether the control is emptied before it is filled.
  std::vector<std::string> items{"stale"};
  int GetMemberId(std::string_view n) const override { return n == "Clear" ? 0 : n == "AddItem" ? 1 : -1; }
  base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> a) override {
    if (id == 0) items.clear();
    if (id == 1) items.push_back(a[0].ToString());
    return {};
  }
};

TEST_F(EngineTest, ObjectTreeKeysFindTheirFramesAndMeshes) {
  Start();
  engine.newFrame("Pier");
  engine.NewChildFrame("Pier", "Deck");
  engine.AddBox("Deck", "slab", 1, 1, 1);
  FakeTreeView tree;
  tree.nodes->added.push_back("stale");
  engine.ShowObjectTree(tree);
  EXPECT_EQ(tree.nodes->added,
            (std::vector<std::string>{">Root:Scena", "Root>K002:Pier", "K002>K003:Deck", "K003>K004:slab"}));
  const struct {
    const char* key;
    // The type goes in as a filter and comes back as the kind found: 0 accepts either, 1 a frame,
    // 2 a mesh. K004 is a mesh, so asking for it as a frame gives an empty name and leaves the
    // type at 1. Keys ignore case, and frames and meshes share one numbering.
    std::int32_t type, type_after;
    const char* name;
  } cases[] = {{"k003", 0, 1, "Deck"}, {"K004", 0, 2, "slab"}, {"K004", 1, 1, ""},
               {"K002", 2, 2, ""},     {"K009", 0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::int32_t type = c.type;
    EXPECT_EQ(engine.GetObjectByKey(c.key, type), c.name);
    EXPECT_EQ(type, c.type_after);
  }
  FakeListBox list;
  engine.ShowObjectTree(list);
  EXPECT_EQ(list.items, (std::vector<std::string>{" F-Root", "     F-Pier", "         F-Deck",
                                                  "                M-slab"}));
  NotASurface other;
  engine.ShowObjectTree(other);  // neither kind: left alone
}

// Copies are named past every existing frame; knot moves carry the frame and the
// gizmo follows the top-level frame.
TEST_F(EngineTest, KnotActionsCopiesAndTheGizmoOnTheTopLevelFrame) {
  Start();
  const struct {
    std::vector<std::string> frames;
    const char* copy_of;
    // A trailing number is counted up until the name is free: Pier1 is taken, so Pier becomes
    // Pier2; A9 grows to A10 and Tree09 to Tree10.
    const char* copy;
  } names[] = {{{"Pier", "Pier1"}, "Pier", "Pier2"}, {{"A9"}, "A9", "A10"},
               {{"Tree09"}, "Tree09", "Tree10"},    {{"123"}, "123", "124"}};
  for (const auto& c : names) {
    engine.ClearScene();
    for (const auto& f : c.frames) {
      engine.newFrame(f);
      engine.AddBox(f, "b", 1, 1, 1);
    }
    // The move is by nothing; the final true asks for the copy, which is then the last frame in
    // the list.
    engine.Frame_KAction(c.copy_of, "move", 13, 0, 0, 0, true);
    EXPECT_EQ(engine.Frame_Name(engine.Frame_Count()), c.copy);
  }

  engine.ClearScene();
  engine.newFrame("Top");
  engine.NewChildFrame("Top", "Child");
  engine.AddBox("Child", "box", 4, 2, 6);
  engine.DrawScene();
  float x0 = 0, y0 = 0, z0 = 0;
  // The three numbers go in as a point in the frame and come back transformed, so zeros give the
  // place of the frame's origin. For an unknown frame they stay as they were.
  engine.Frame_TransformCoord("child", x0, y0, z0);
  // Frame_KMove takes no knot number, so the knot is set first.
  engine.Frame_KSetOrg("Child", 13);
  engine.Frame_KMove("Child", 1, 2, 3);
  engine.DrawScene();
  float x = 0, y = 0, z = 0;
  engine.Frame_TransformCoord("child", x, y, z);
  EXPECT_FLOAT_EQ(x - x0, 1.0f);
  EXPECT_FLOAT_EQ(y - y0, 2.0f);
  EXPECT_FLOAT_EQ(z - z0, 3.0f);
  x = 7;
  engine.Frame_TransformCoord("nobody", x, y, z);
  EXPECT_EQ(x, 7.0f);

  std::int16_t s = engine.GetFrameID("Child");
  // The argument is written back: the child's number goes in and that of its top-level frame comes
  // out.
  engine.ResetAxes(s);
  EXPECT_EQ(s, engine.GetFrameID("Top"));
  ASSERT_TRUE(engine.Gizmo());
  EXPECT_FLOAT_EQ(engine.Gizmo()->GetScale(), 6.0f);  // the larger of the x and z spans
  // The gizmo's matrix is the frame's at the gizmo's scale, never all zeros.
  EXPECT_FLOAT_EQ(engine.Gizmo()->GetMatrix().m[0][0], 6.0f);
  EXPECT_FLOAT_EQ(engine.Gizmo()->GetMatrix().m[3][3], 1.0f);
  std::int16_t bad = 99;
  EXPECT_THROW(engine.ResetAxes(bad), base::Error);
}

// The gizmo is drawn over the scene while a frame is selected and picked by its
// meshes' names; hidden, it is neither drawn nor hit.
TEST_F(EngineTest, SelectedFrameShowsAPickableGizmo) {
  Start();
  PushPatch(4, 10);
  const std::string frame = engine.Frame_Name(1);
  engine.DrawScene();
  const auto plain = Picture();
  engine.Frame_Select(frame, true);
  EXPECT_TRUE(engine.Gizmo()->Enabled);
  engine.DrawScene();
  EXPECT_NE(Picture(), plain);
  // Probes every second pixel. A miss leaves the names alone, so the dash marks points where
  // nothing was hit.
  auto hits = [&] {
    std::set<std::string> names;
    for (int py = 0; py < 120; py += 2)
      for (int px = 0; px < 160; px += 2) {
        std::string f = "-", m = "-";
        engine.GetAxeFromXY(static_cast<float>(px), static_cast<float>(py), f, m);
        if (m != "-") names.insert(m);
      }
    return names;
  };
  const std::set<std::string> seen = hits();
  // Without this the loop below would pass on an empty set without checking a single name.
  ASSERT_FALSE(seen.empty());
  for (const std::string& m : seen) EXPECT_EQ(m[0], 'A') << m;
  engine.Frame_Select(frame, false);
  EXPECT_TRUE(hits().empty());
  engine.DrawScene();
  EXPECT_EQ(Picture(), plain);
}

// The picture is stretched over the view and again at each new size of the view; a
// missing file or an empty path removes it and keeps the stored path.
TEST_F(EngineTest, BackgroundPictureCoversTheSkyAndFollowsTheViewsSize) {
  Start();
  platform::gdi::BmpImage red;
  red.width = red.height = 2;
  // Two rows of two pixels, each pixel blue, green, red. Six bytes of colour are padded to eight
  // because BMP rows end on a four-byte boundary.
  red.pixels = {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  const std::string picture = TempName("red.bmp");
  std::ofstream(picture, std::ios::binary) << platform::gdi::EncodeBmp(red);
  const std::string sky = TempName("sky.x");
  // A cube of 1000 around the eye: every pixel shows it.
  std::ofstream(sky) << "xof 0303txt 0032\nMesh {\n 8;\n"
                        " -500;-500;-500;, 500;-500;-500;, 500;500;-500;, -500;500;-500;,\n"
                        " -500;-500;500;, 500;-500;500;, 500;500;500;, -500;500;500;;\n"
                        " 12;\n 3;0,1,2;, 3;0,2,3;, 3;4,6,5;, 3;4,7,6;, 3;0,4,5;, 3;0,5,1;,\n"
                        " 3;3,2,6;, 3;3,6,7;, 3;0,3,7;, 3;0,7,4;, 3;1,5,6;, 3;1,6,2;;\n"
                        " MeshMaterialList { 1; 1; 0;; Material { 0.2;0.4;0.8;1.0;; 1.0; 0;0;0;; 0.2;0.4;0.8;; } }\n}\n";
  // Against black any non-zero pixel must come from the sky; a white background would hide it.
  engine.BackColor(0);  // the sky draws unlit, in white
  engine.DrawScene();
  const auto blank = Picture();  // black with the axis lines
  EXPECT_THROW(engine.AddSkyMap(TempName("no-sky.x"), "none"), base::Error);
  EXPECT_FALSE(engine.Sky());
  engine.AddSkyMap(sky, "cube");
  ASSERT_TRUE(engine.Sky());
  EXPECT_EQ(engine.Sky()->ObjectName, "Sky-cube");
  EXPECT_TRUE(engine.SkyEnabled);
  engine.DrawScene();
  EXPECT_NE(Pixel(5, 5), 0u);
  EXPECT_NE(Pixel(150, 110), 0u);

  engine.BackGroundImage(picture);
  EXPECT_EQ(engine.BackGroundImage(), picture);
  engine.DrawScene();
  EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
  EXPECT_EQ(Pixel(150, 110), 0xFF0000u);
  // A smaller view: the picture is stretched again instead of failing to fit.
  box.SetSize(80, 60);
  engine.Window_Resize();
  engine.DrawScene();
  // The last pixel of the 80 x 60 view, so the picture must reach right into the corner.
  EXPECT_EQ(Pixel(79, 59), 0xFF0000u);
  box.SetSize(160, 120);  // and larger again: no strip of sky beside a small picture
  engine.Window_Resize();
  engine.DrawScene();
  EXPECT_EQ(Pixel(150, 110), 0xFF0000u);

  engine.BackGroundImage(TempName("missing.bmp"));
  EXPECT_EQ(engine.BackGroundImage(), picture);
  engine.ClearScene();  // forgets the sky, leaves it switched on
  EXPECT_FALSE(engine.Sky());
  EXPECT_TRUE(engine.SkyEnabled);
  engine.DrawScene();
  // The stored path still names the red picture, yet the view is black with axes again: the
  // missing file took the picture away and ClearScene the sky. The box is back at 160 x 120, as
  // this comparison needs.
  EXPECT_EQ(Picture(), blank);
  std::filesystem::remove(picture);
  std::filesystem::remove(sky);
}

TEST_F(EngineTest, TreeQueriesSelectionsAndMeshData) {
  Start();
  engine.newFrame("Top");
  engine.NewChildFrame("Top", "Mid");
  engine.AddUserMesh("Mid", "M-a", D3DXCreateBox(2, 2, 2));
  EXPECT_EQ(engine.Frame_GetRoot("Mid"), "Top");
  // A mesh name works too and gives the top frame above it; a name that is not found comes back
  // unchanged.
  EXPECT_EQ(engine.Frame_GetRoot("M-a"), "Top");
  EXPECT_EQ(engine.Frame_GetRoot("Top"), "Top");
  EXPECT_EQ(engine.Frame_GetRoot("nobody"), "nobody");
  EXPECT_EQ(engine.Mesh_GetParentFrame("m-A"), "Mid");
  EXPECT_EQ(engine.Mesh_GetNumFaces("M-a"), 0);  // before the copies are made
  engine.Mesh_ExposeData("M-a");
  // Six sides of a box with two triangles each make 12 faces, and four vertices of its own per
  // side make 24.
  EXPECT_EQ(engine.Mesh_GetNumFaces("M-a"), 12);
  EXPECT_EQ(engine.Mesh_GetVertexCount("1"), 24);
  std::int32_t a = -1, b = -1, c = -1;
  engine.Mesh_GetFaceT("M-a", 1, a, b, c);
  // Face numbers start at 1, so face 1 begins at the mesh's index 0.
  EXPECT_EQ(a, static_cast<std::int32_t>(engine.Mesh_GetObject(1)->Mesh->Indices()[0]));
  float x = 7, y = 7, z = 7;
  engine.Mesh_GetVertex("M-a", 1000, x, y, z);
  // The box has 24 vertices, so number 1000 finds none and the arguments keep their values.
  EXPECT_EQ(x, 7);
  engine.Frame_Select("mid", true);
  engine.Frame_BoundingBoxEnabled("Mid", true);
  engine.Mesh_SelectFace("M-a", 3);
  EXPECT_TRUE(engine.Frame_Select("Mid"));
  engine.ClearSelections();
  EXPECT_FALSE(engine.Frame_Select("Mid"));
  EXPECT_FALSE(engine.Frame_BoundingBoxEnabled("Mid"));
  // Face 0 means that no face is selected, since face numbers start at 1.
  EXPECT_EQ(engine.Mesh_GetObject(1)->SelectedFace, 0);
  // Names resolve afresh after the lists change.
  engine.Frame_Remove("Top");
  // Removing Top took Mid and M-a with it. A name that is gone gives 0 or an empty string here,
  // not an error, even though the mesh's data had been exposed before.
  EXPECT_EQ(engine.Mesh_GetNumFaces("M-a"), 0);
  EXPECT_EQ(engine.Mesh_GetParentFrame("M-a"), "");
}

}  // namespace engine_test
}  // namespace mdv::scene3d
