/*
 * Checks how a device is started, resized, reset and put back to windowed mode, and how the
 * adapter list is built. The fixture swaps in a scripted host that records message boxes and a
 * picture box as the target window; tests then set switches in Direct3DTestSeam() to imitate
 * missing hardware, refused formats or failing resets. Results are read from Globals() and
 * InitGlobals(), which outlive a test, so the constructor clears the device and the start data.
 */
#include "scene3d/d3d_init.h"

#include <gtest/gtest.h>

#include "base/variant.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {
namespace {

// A host window of 300 x 200 pixels with a scripted host, the seam back to normal.
class DeviceStartTest : public ::testing::Test {
 protected:
  DeviceStartTest() : scoped(host), box(300, 200) {
    box.ScaleMode(3);
    SetPresentWindow(box.hWnd(), &box);
    Direct3DTestSeam() = Direct3DSeam{};
    Globals().g_dev.reset();
    InitGlobals() = D3DInitGlobals{};
  }
  ~DeviceStartTest() override {
    // Unregistered while box still exists, since its address was what got registered.
    SetPresentWindow(box.hWnd(), nullptr);
    Direct3DTestSeam() = Direct3DSeam{};
    Globals().g_dev.reset();
  }
  std::size_t Messages() const { return host.calls("MessageBox").size(); }
  // Declared before scoped, which is built from it, and so destroyed after it.
  platform::ScriptedHost host;
  platform::ScopedHost scoped;
  platform::HeadlessPictureBox box;
};

TEST_F(DeviceStartTest, WindowedStartSizesTheBufferFromTheClientArea) {
  ASSERT_TRUE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  EXPECT_EQ(InitGlobals().g_devType, 1);
  EXPECT_EQ(Globals().g_windowWidth, 300);
  EXPECT_EQ(Globals().g_windowHeight, 200);
  EXPECT_EQ(Globals().g_dev->BackBufferWidth(), 300);
  EXPECT_EQ(InitGlobals().g_behaviorFlags, 32);
  EXPECT_EQ(InitGlobals().g_d3dpp.AutoDepthStencilFormat, D3DFMT_D16);
  // The new client area is read on the resize, so the buffer height follows from 200 to 80.
  box.SetSize(120, 80);
  ASSERT_TRUE(ResizeWindowedDevice(box.hWnd()));
  EXPECT_EQ(Globals().g_dev->BackBufferHeight(), 80);
}

TEST_F(DeviceStartTest, NoHardwareFallsBackSilentlyWindowedAndWithAMessageFullscreen) {
  Direct3DTestSeam().refuse_hardware = true;
  ASSERT_TRUE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  EXPECT_EQ(InitGlobals().g_devType, 2);
  EXPECT_TRUE(InitGlobals().g_adapters[0].Reference);
  EXPECT_EQ(Messages(), 0u);
  ASSERT_TRUE(InitDirect3D(box.hWnd(), false, 0, 0, 1, nullptr));
  EXPECT_EQ(InitGlobals().g_devType, 2);
  ASSERT_EQ(Messages(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0],
            "No hardware support found. Switching to reference rasterizer.");
  Direct3DTestSeam().refuse_all = true;
  EXPECT_FALSE(InitDirect3D(box.hWnd(), false, 0, 0, 1, nullptr));
  // The refused fullscreen start adds two messages to the one before, 1 + 2 = 3, so index 2 is its
  // last.
  ASSERT_EQ(Messages(), 3u);
  EXPECT_EQ(host.calls("MessageBox")[2].args[0],
            "No suitable device was found to initialize D3D. Application will now exit.");
  EXPECT_FALSE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  EXPECT_EQ(Messages(), 3u);  // windowed failures say nothing
}

TEST_F(DeviceStartTest, ModeListsFoldRefreshRatesSkipSmallModesAndRefusedFormats) {
  Direct3DTestSeam().modes = {{320, 240, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_R8G8B8},
                              {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 85, D3DFMT_X8R8G8B8},
                              {640, 400, 60, D3DFMT_X8R8G8B8}};
  Direct3DTestSeam().refused_formats = {D3DFMT_R8G8B8};
  ASSERT_TRUE(BuildAdapterList(nullptr));
  const auto& modes = InitGlobals().g_adapters[0].Devices[1].Modes;
  // Of five modes two stay: 320 x 240 is too small, 800 x 600 has the refused format, and 1024 x
  // 768 at 60 and 85 Hz becomes one.
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].Width, 1024);  // enumeration order, not the desktop mode
  EXPECT_EQ(modes[1].Height, 400);
  // Both remaining modes use X8R8G8B8, so one format is listed.
  EXPECT_EQ(InitGlobals().g_adapters[0].Devices[1].Formats.size(), 1u);
  EXPECT_EQ(FindFormat(0, 2, D3DFMT_R8G8B8), -1);
  // Fullscreen mode 0 is the first listed mode.
  ASSERT_TRUE(InitDirect3D(box.hWnd(), false, 0, 0, 1, nullptr));
  EXPECT_EQ(Globals().g_dev->BackBufferWidth(), 1024);
  EXPECT_EQ(InitGlobals().g_d3dpp.SwapEffect, 2u);
  // A fullscreen device is not resized, and nothing changes.
  EXPECT_FALSE(ResizeWindowedDevice(box.hWnd()));
  EXPECT_EQ(InitGlobals().g_d3dpp.Windowed, 0);
  // Mode 1 is 640 x 400, the second in the folded list.
  ASSERT_TRUE(ResetFullscreenDevice(box.hWnd(), 1, 1));
  EXPECT_EQ(Globals().g_dev->BackBufferHeight(), 400);
  Direct3DTestSeam().refuse_resets = true;
  EXPECT_FALSE(ResetFullscreenDevice(box.hWnd(), 0, 1));
  // A failed reset keeps the parameters of mode 1, not those of the mode asked for.
  EXPECT_EQ(InitGlobals().g_d3dpp.BackBufferHeight, 400u);
  // Nonzero means failure here and 0 success, unlike the bool results above.
  EXPECT_NE(RestoreWindowedMode(), 0);
  Direct3DTestSeam().refuse_resets = false;
  EXPECT_EQ(RestoreWindowedMode(), 0);
  EXPECT_EQ(InitGlobals().g_d3dpp.Windowed, 1);
}

TEST_F(DeviceStartTest, AnAdapterWithoutModesFailsFullscreenWithoutAMessage) {
  Direct3DTestSeam().no_modes = true;
  EXPECT_FALSE(InitDirect3D(box.hWnd(), false, 0, 0, 1, nullptr));
  EXPECT_EQ(Messages(), 0u);
  EXPECT_FALSE(Globals().g_dev);
}

// A verifier consulted by member name.
class Verifier : public base::Object {
 public:
  explicit Verifier(bool accept) : accept_(accept) {}
  // Knows one member, under id 1; -1 stands for an unknown name.
  int GetMemberId(std::string_view name) const override { return name == "VerifyDevice" ? 1 : -1; }
  base::Variant Invoke(int, base::InvokeKind, std::span<base::Variant> args) override {
    // Keeps the first argument of each query, the behaviour flags the test looks at, and answers
    // with the fixed verdict.
    asked.push_back(args[0].ToLong());
    return base::Variant(accept_);
  }
  std::vector<std::int32_t> asked;

 private:
  bool accept_;
};

TEST_F(DeviceStartTest, CheckFormatAsksTheVerifierByName) {
  auto no = std::make_shared<Verifier>(false);
  ASSERT_TRUE(BuildAdapterList(no));
  // A verifier that refuses everything leaves no format at all.
  EXPECT_TRUE(InitGlobals().g_adapters[0].Devices[1].Formats.empty());
  EXPECT_EQ(no->asked.front(), 32);  // no hardware transform: software processing only
  auto yes = std::make_shared<Verifier>(true);
  ASSERT_TRUE(BuildAdapterList(yes));
  ASSERT_FALSE(InitGlobals().g_adapters[0].Devices[1].Formats.empty());
  EXPECT_EQ(InitGlobals().g_adapters[0].Devices[1].Formats[0].VertexBehavior, 32);
  ReleaseAdapterList();
  // Releasing the list also lets go of the verifier passed to the build.
  EXPECT_FALSE(InitGlobals().g_verifier);
}

}  // namespace
}  // namespace mdv::scene3d
