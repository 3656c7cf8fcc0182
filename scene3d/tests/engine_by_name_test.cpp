// The engine as a program reaches it by name: created by class name, every member
// called late-bound, out-arguments written back into the caller's Variants.

#include "scene3d/engine/engine_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/dx8_engine.h"
#include "scene3d/engine/land.h"
#include "scene3d/math3d.h"
#include "scene3d/scene_objects.h"
#include "scene3d/select_device_form.h"

namespace mdv::scene3d {
namespace {

using base::CallByName;
using base::InvokeKind;
using base::Variant;

Variant Call(base::Object& o, const char* name, std::vector<Variant> a = {}) {
  return CallByName(o, name, InvokeKind::Method, a);
}
Variant Get(base::Object& o, const char* name) { return CallByName(o, name, InvokeKind::PropertyGet); }
void Let(base::Object& o, const char* name, Variant v) {
  std::vector<Variant> a = {std::move(v)};
  CallByName(o, name, InvokeKind::PropertyLet, a);
}

std::string TempName(const std::string& what) {
  return (std::filesystem::temp_directory_path() /
          ("mdv-byname-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + what))
      .string();
}

// An engine created by name on a 160 x 120 headless picture box handed over by name.
class EngineByNameTest : public ::testing::Test {
 protected:
  EngineByNameTest() : scoped(host), box(std::make_shared<platform::HeadlessPictureBox>(160, 120)) {
    box->ScaleMode(3);
    Direct3DTestSeam() = Direct3DSeam{};
    Globals().g_dev.reset();
    InitGlobals() = D3DInitGlobals{};
    engine = CreateSceneObject("dx8engine");
  }
  ~EngineByNameTest() override {
    if (engine) Call(*engine, "Deactivate");
    SetPresentWindow(box->hWnd(), nullptr);
    Globals().g_dev.reset();
  }
  std::int32_t Start(std::int32_t mode = IM_Windowed) {
    return Call(*engine, "InitDevice", {Variant(std::shared_ptr<base::Object>(box)), Variant(mode)}).ToLong();
  }
  Dx8Engine& Typed() { return static_cast<Dx8Engine&>(*engine); }

  platform::ScriptedHost host;
  platform::ScopedHost scoped;
  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::shared_ptr<base::Object> engine;
};

TEST_F(EngineByNameTest, ClassesByNameAndMembersInInterfaceOrder) {
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(CreateSceneObject("CLAND"), nullptr);
  EXPECT_EQ(CreateSceneObject("MeshBuilder"), nullptr);
  // The variables first, then the members as the interface lists them.
  const char* order[] = {"init_once", "xMesh",     "xLand",      "InitMode",          "SkyEnabled",
                         "Frame_SetPivot", "ResetAxes", "PickSelectFace", "SetCamera", "GetCameraPosition",
                         "MouseHandle", "MousePan", "AddBox",     "AddUserMesh",       "InitDevice",
                         "Window_Resize"};
  int last = -1;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const int id = engine->GetMemberId(name);
    EXPECT_GT(id, last);
    last = id;
  }
  // InitMode is stored and read back; the start takes its mode from InitDevice's argument.
  Let(*engine, "InitMode", std::int16_t{31});
  EXPECT_EQ(Get(*engine, "initmode").ToInteger(), 31);
  EXPECT_EQ(Start(), IM_SetupHAL);
  EXPECT_EQ(Get(*engine, "Version").ToString(), "19.0.12   ");
  // Not a canvas: 13, whatever the argument is.
  EXPECT_EQ(Call(*engine, "InitDevice", {Variant("picture"), Variant(std::int32_t{30})}).ToLong(), 13);
}

// The host's road, all by name: the mesh builder filled and resolved, the mesh hung into
// a frame, the camera, a pick whose names come back through the caller's arguments,
// the scene saved and opened again.
TEST_F(EngineByNameTest, PushPickSaveAndOpenByName) {
  ASSERT_EQ(Start(), IM_SetupHAL);
  Call(*engine, "Window_Resize");
  const std::int16_t frame = Call(*engine, "newFrame", {Variant("F-road")}).ToInteger();
  ASSERT_EQ(frame, 1);
  const std::shared_ptr<base::Object> builder = Get(*engine, "xMesh").ToObject();
  ASSERT_NE(builder, nullptr);
  Call(*builder, "Init");
  // A 20 x 20 square in the xz plane, two faces.
  const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  for (const auto& c : corners)
    Call(*builder, "AddVertex", {Variant(c[0]), Variant(0.0f), Variant(c[1]), Variant(0.0f), Variant(0.0f),
                                 Variant(0.0f)});
  Call(*builder, "ConnectIndexes", {Variant(std::int16_t{0}), Variant(std::int16_t{2}), Variant(std::int16_t{1})});
  Call(*builder, "ConnectIndexes", {Variant(std::int16_t{0}), Variant(std::int16_t{3}), Variant(std::int16_t{2})});
  const Variant mesh = Call(*builder, "ResolveMesh");
  EXPECT_EQ(Call(*mesh.ToObject(), "GetNumFaces").ToLong(), 2);
  EXPECT_EQ(Call(*engine, "AddUserMesh", {Variant(""), Variant("M-road"), mesh, Variant(std::int32_t{frame})})
                .ToInteger(),
            1);
  EXPECT_THROW(Call(*engine, "AddUserMesh", {Variant("F-road"), Variant("M-bad"), Variant(3.0)}), base::Error);
  Call(*engine, "SetCameraView", {Variant(0.0f), Variant(30.0f), Variant(-1.0f)});
  Call(*engine, "DrawScene");

  std::vector<Variant> pick = {Variant(100.0f), Variant(60.0f), Variant(""), Variant("")};
  const std::int32_t face = CallByName(*engine, "PickSelectFace", InvokeKind::Method, pick).ToLong();
  EXPECT_GE(face, 1);
  EXPECT_LE(face, 2);
  EXPECT_EQ(pick[2].ToString(), "F-road");
  EXPECT_EQ(pick[3].ToString(), "M-road");
  std::vector<Variant> miss = {Variant(1.0f), Variant(1.0f), Variant("before"), Variant("before")};
  Call(*engine, "SetCameraView", {Variant(0.0f), Variant(0.0f), Variant(-200.0f)});
  EXPECT_EQ(CallByName(*engine, "PickSelectFace", InvokeKind::Method, miss).ToLong(), 0);
  EXPECT_EQ(miss[2].ToString(), "before");

  // The camera's eye as a vector of three Singles.
  const Variant eye = Call(*engine, "GetCameraPosition");
  ASSERT_TRUE(eye.IsArray());
  EXPECT_FLOAT_EQ(eye.array().at(2).ToSingle(), -200.0f);
  std::vector<Variant> view = {Variant(), Variant(), Variant()};
  CallByName(*engine, "GetCameraView", InvokeKind::Method, view);
  EXPECT_FLOAT_EQ(view[2].ToSingle(), -200.0f);

  const std::string file = TempName("scene");
  Call(*engine, "SaveScene", {Variant(file)});
  Call(*engine, "ClearScene");
  EXPECT_EQ(Get(*engine, "Frame_Count").ToInteger(), 0);
  Call(*engine, "OpenScene", {Variant(file)});
  EXPECT_EQ(Call(*engine, "GetFrameID", {Variant("f-road")}).ToInteger(), 1);
  EXPECT_EQ(Call(*engine, "GetMeshID", {Variant("M-road")}).ToInteger(), 1);
  const std::shared_ptr<base::Object> reopened = Call(*engine, "Frame_GetObject", {Variant(std::int16_t{1})}).ToObject();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Get(*reopened, "ObjectName").ToString(), "F-road");
  EXPECT_EQ(Call(*reopened, "GetChildMeshCount").ToLong(), 1);
  std::filesystem::remove(file);
}

TEST_F(EngineByNameTest, SetCameraTurnsTheViewUntilTheNextCameraChangeAndPanMovesTheEye) {
  ASSERT_EQ(Start(), IM_SetupHAL);
  Call(*engine, "SetCameraView", {Variant(0.0f), Variant(0.0f), Variant(-60.0f)});
  const D3DMATRIX look = Globals().g_dev->GetTransform(D3DTS_VIEW);
  std::vector<Variant> turn(9, Variant(0.0f));
  turn[0] = Variant(90.0f);
  CallByName(*engine, "SetCamera", InvokeKind::Method, turn);
  const D3DMATRIX turned = Globals().g_dev->GetTransform(D3DTS_VIEW);
  const D3DMATRIX expected = D3DXMatrixMultiply(look, D3DXMatrixRotationYawPitchRoll(90 * 3.1415f / 180, 0, 0));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(turned.m[r][c], expected.m[r][c]) << r << "," << c;
  EXPECT_NE(turned.m[0][0], look.m[0][0]);
  // The library's view is untouched: a camera change gives the look-at view again.
  Call(*engine, "SetCameraView", {Variant(0.0f), Variant(0.0f), Variant(-60.0f)});
  EXPECT_FLOAT_EQ(Globals().g_dev->GetTransform(D3DTS_VIEW).m[0][0], look.m[0][0]);

  // A window message does nothing; a pan of the view's height moves the eye by its
  // distance, against the pointer, and keeps the distance.
  Call(*engine, "MouseHandle", {Variant(std::int16_t{512}), Variant(std::int16_t{1}), Variant(std::int16_t{0}),
                                Variant(5.0f), Variant(5.0f)});
  Call(*engine, "Window_MouseDown",
       {Variant(std::int16_t{1}), Variant(std::int16_t{0}), Variant(10.0f), Variant(10.0f)});
  Call(*engine, "Window_MouseUp",
       {Variant(std::int16_t{1}), Variant(std::int16_t{0}), Variant(10.0f), Variant(10.0f)});
  Call(*engine, "MousePan", {Variant(10.0f), Variant(130.0f)});
  Call(*engine, "MousePan", {Variant(70.0f), Variant(130.0f)});
  const Variant eye = Call(*engine, "GetCameraPosition");
  EXPECT_FLOAT_EQ(eye.array().at(0).ToSingle(), -30.0f);
  EXPECT_FLOAT_EQ(eye.array().at(1).ToSingle(), 60.0f);
  EXPECT_FLOAT_EQ(eye.array().at(2).ToSingle(), -60.0f);
}

// A box moves its frame by half its size and the axes gizmo goes onto the frame, sized
// by the box's larger plan side.
TEST_F(EngineByNameTest, AddBoxPlacesTheGizmoOnTheFrame) {
  ASSERT_EQ(Start(), IM_SetupHAL);
  Call(*engine, "newFrame", {Variant("Pier")});
  Call(*engine, "AddBox", {Variant("pier"), Variant("Box"), Variant(4.0), Variant(2.0), Variant(6.0)});
  const CD3DFramePtr gizmo = Typed().Gizmo();
  ASSERT_TRUE(gizmo);
  EXPECT_FLOAT_EQ(gizmo->GetScale(), 6.0f);
  const D3DMATRIX frame = Typed().Frame_GetObject(1)->GetMatrix();
  EXPECT_FLOAT_EQ(frame.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(frame.m[3][2], 3.0f);
  const D3DMATRIX expected = D3DXMatrixMultiply(D3DXMatrixScaling(6, 6, 6), frame);
  const D3DMATRIX placed = gizmo->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(placed.m[r][c], expected.m[r][c]) << r << "," << c;
  EXPECT_FALSE(gizmo->Enabled);  // placed, still hidden until a frame is chosen
}

// Asking for a device shows Select Device; only its OK gives a device.
TEST_F(EngineByNameTest, AskDeviceShowsSelectDeviceAndReadsItsOutcome) {
  auto ok = [](platform::Form& f) { static_cast<frmSelectDevice&>(f).cmdOk.UserClick(); };
  auto cancel = [](platform::Form& f) { static_cast<frmSelectDevice&>(f).cmdCancel.UserClick(); };
  host.QueueFormScript("frmSelectDevice", cancel);
  EXPECT_EQ(Start(IM_AskDevice), IM_ErrInitFailed);
  EXPECT_FALSE(Typed().Ready());
  host.QueueFormScript("frmSelectDevice", ok);
  EXPECT_EQ(Start(IM_AskDevice), IM_SetupHAL);
  EXPECT_TRUE(Typed().Ready());
  EXPECT_EQ(Globals().g_dev->BackBufferWidth(), 160);  // on the host's window
  // The dialog's earlier OK does not count for a later Cancel, nor does closing it.
  host.QueueFormScript("frmSelectDevice", cancel);
  EXPECT_EQ(Start(IM_AskDevice), IM_ErrInitFailed);
  EXPECT_EQ(Start(IM_AskDevice), IM_ErrInitFailed);
  EXPECT_EQ(host.calls("ShowForm").size(), 4u);
}

// Records the calls a mesh builder receives by name.
class RecordingBuilder : public base::Dispatch<RecordingBuilder> {
 public:
  int inits = 0, vertices = 0, faces = 0;
  float max_y = -1e30f;
  static std::vector<base::DispatchMember<RecordingBuilder>> Members() {
    using Args = std::span<Variant>;
    return {
        {"Init", InvokeKind::Method,
         [](RecordingBuilder& b, Args) {
           ++b.inits;
           b.vertices = 0;
           return Variant();
         }},
        {"AddVertex", InvokeKind::Method,
         [](RecordingBuilder& b, Args a) {
           b.max_y = std::max(b.max_y, a[1].ToSingle());
           ++b.vertices;
           return Variant();
         }},
        {"vCount", InvokeKind::PropertyGet,
         [](RecordingBuilder& b, Args) { return Variant(static_cast<std::int32_t>(b.vertices)); }},
        {"ConnectIndexes", InvokeKind::Method,
         [](RecordingBuilder& b, Args a) {
           // The three numbers name vertices already added.
           if (a[2].ToInteger() < b.vertices - 2 || a[2].ToInteger() >= b.vertices) throw base::Error(5);
           ++b.faces;
           return Variant();
         }},
    };
  }
};

TEST_F(EngineByNameTest, TheTextTinLoaderFillsABuilderByMemberName) {
  const std::string file = TempName("land");
  // Two triangles over a 200 x 100 plan, heights 0 … 10: 400 cells.
  std::ofstream(file, std::ios::binary) << "4\n\"a, b\",0,0,0\nb,200,0,10\nc,200,100,10\nd,0,100,0\n2\n1,2,3\n1,3,4\n";
  auto recording = std::make_shared<RecordingBuilder>();
  cLand land(recording);
  std::vector<Variant> path = {Variant(file)};
  CallByName(land, "LoadLandAsMesh", InvokeKind::Method, path);
  EXPECT_EQ(recording->inits, 1);
  EXPECT_EQ(recording->vertices, 1600);
  EXPECT_EQ(recording->faces, 800);
  EXPECT_FLOAT_EQ(recording->max_y, 5.0f);  // heights scaled by 0.5
  EXPECT_EQ(Get(land, "nVert").ToLong(), 4);

  // A builder without the members: a clear error, not a crash.
  cLand no_builder(std::make_shared<FrameObject>(std::make_shared<CD3DFrame>()));
  EXPECT_THROW(no_builder.LoadLandAsMesh(file), base::Error);

  // A loader made by name fills the current engine's builder; without one, error 91.
  const std::shared_ptr<base::Object> by_name = CreateSceneObject("cLand");
  engine.reset();
  try {
    Call(*by_name, "LoadLandAsMesh", {Variant(file)});
    ADD_FAILURE() << "no engine, yet the load went on";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), 91);
  }
  engine = CreateSceneObject("Dx8Engine");
  ASSERT_EQ(Start(), IM_SetupHAL);
  Call(*by_name, "LoadLandAsMesh", {Variant(file)});
  EXPECT_EQ(Typed().xMesh.vCount, 1600);

  // The engine's own load: xLand holds a loader during it and none after; a read makes
  // a fresh one on the engine's builder.
  Typed().xMesh.Init();
  Call(*engine, "LoadLand", {Variant(file)});
  EXPECT_EQ(Typed().xMesh.vCount, 1600);
  EXPECT_FALSE(Get(*engine, "Pause").ToBool());
  const std::shared_ptr<base::Object> fresh = Get(*engine, "xLand").ToObject();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Get(*fresh, "nVert").ToLong(), 0);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace mdv::scene3d
