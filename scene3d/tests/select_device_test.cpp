/*
 * Drives the device selection form without a real display: each test sets up a device or leaves it
 * out, loads the form, acts as the user through its controls and then looks at the global device.
 * The modes on offer come from a test seam. Device, init state, seam and texture pool are global,
 * so the fixture sets up or clears them around each test.
 */
#include "scene3d/select_device_form.h"

#include <gtest/gtest.h>

#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {
namespace {

// The member order matters: the scope needs the host already built, and the picture box, declared
// last, is destroyed first while the host is still installed.
class SelectDeviceTest : public ::testing::Test {
 protected:
  SelectDeviceTest() : scoped(host), box(320, 240) {
    box.ScaleMode(3);
    SetPresentWindow(box.hWnd(), &box);
    Direct3DTestSeam() = Direct3DSeam{};
    Direct3DTestSeam().modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}};
    InitGlobals() = D3DInitGlobals{};
    Globals().g_dev.reset();
  }
  ~SelectDeviceTest() override {
    // The window is unregistered while the box still exists, so no pointer to a destroyed box
    // stays behind.
    SetPresentWindow(box.hWnd(), nullptr);
    Direct3DTestSeam() = Direct3DSeam{};
    Globals().g_dev.reset();
    ReleaseTexturePool();
  }
  platform::ScriptedHost host;
  platform::ScopedHost scoped;
  platform::HeadlessPictureBox box;
};

TEST_F(SelectDeviceTest, LoadsListsAndCaptions) {
  ASSERT_TRUE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  frmSelectDevice f;
  f.Load();
  EXPECT_EQ(f.Caption(), "Select Device");
  EXPECT_EQ(f.cboAdapter.List(0).size(), 512u);  // blanks up to 512 characters
  EXPECT_EQ(f.cboDevice.List(1), "REF");
  EXPECT_EQ(f.cboDevice.ListIndex(), 0);
  ASSERT_EQ(f.cboFullScreenMode.ListCount(), 2);
  // The 32 is the pixel size in bits of the X8R8G8B8 format.
  EXPECT_EQ(f.cboFullScreenMode.List(1), "800 x 600 x 32");
  EXPECT_TRUE(f.optRenderingMode0.Value());
  EXPECT_FALSE(f.cboFullScreenMode.Enabled());
  f.optRenderingMode1.UserClick();
  EXPECT_TRUE(f.cboFullScreenMode.Enabled());
  EXPECT_EQ(f.cmdCancel.Left(), 4800);
}

TEST_F(SelectDeviceTest, FullscreenOnTheSameDeviceResetsAndRefRecreates) {
  ASSERT_TRUE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  const auto first = Globals().g_dev;
  // This texture acts as a marker: it survives a reset, but is gone once the device is recreated.
  AddTexture(std::make_shared<Direct3DTexture8>(1, 1), "t");
  {
    frmSelectDevice f;
    f.Load();
    f.optRenderingMode1.UserClick();
    f.cboFullScreenMode.UserSelect(1);
    f.cmdOk.UserClick();
    EXPECT_EQ(Globals().g_dev, first);  // reset, not recreated
    EXPECT_EQ(first->BackBufferWidth(), 800);
    EXPECT_TRUE(f.DeviceCreated());
    EXPECT_FALSE(f.Loaded());
  }
  EXPECT_TRUE(FindTexture("t"));
  {
    frmSelectDevice f;
    f.Load();
    f.cboDevice.UserSelect(1);  // REF
    f.cmdOk.UserClick();
    // The first pointer still holds the old device, so a new one can't reuse its address and the
    // comparison is reliable.
    EXPECT_NE(Globals().g_dev, first);
    EXPECT_EQ(InitGlobals().g_devType, 2);
    EXPECT_FALSE(FindTexture("t"));  // the pool was emptied
  }
}

TEST_F(SelectDeviceTest, NoModesDisablesFullscreenAndOkWithoutDeviceCreatesOne) {
  Direct3DTestSeam().no_modes = true;
  frmSelectDevice f;
  // No InitDirect3D call ran here, so the window for the new device is set by hand.
  InitGlobals().g_focusHwnd = box.hWnd();
  f.Load();
  EXPECT_EQ(f.cboFullScreenMode.ListCount(), 0);
  EXPECT_FALSE(f.optRenderingMode1.Enabled());
  EXPECT_TRUE(f.optRenderingMode0.Value());
  f.cmdOk.UserClick();
  EXPECT_TRUE(Globals().g_dev);
  EXPECT_TRUE(f.DeviceCreated());
}

TEST_F(SelectDeviceTest, CancelLeavesTheDevice) {
  ASSERT_TRUE(InitDirect3D(box.hWnd(), true, 0, 0, 1, nullptr));
  const auto first = Globals().g_dev;
  frmSelectDevice f;
  f.Load();
  // Choosing REF changes only the list; without OK the device stays as it was.
  f.cboDevice.UserSelect(1);
  f.cmdCancel.UserClick();
  EXPECT_EQ(Globals().g_dev, first);
  EXPECT_FALSE(f.DeviceCreated());
}

}  // namespace
}  // namespace mdv::scene3d
