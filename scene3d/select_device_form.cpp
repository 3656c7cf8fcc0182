/*
 * Lets the user pick adapter, device type and display mode, then resets or recreates the shared
 * Direct3D device. SelectDevice stores the callback and shows the form; Form_Load fills the lists
 * from InitGlobals(), and a change of adapter or device type rebuilds the mode list. OK compares
 * the choice with the current adapter and its Reference flag to decide between the two ways, and
 * tells the callback by member name about the steps. List positions double as adapter and mode
 * numbers, so the lists must keep the order of the data behind them.
 */
#include "scene3d/select_device_form.h"

#include "base/error.h"
#include "platform/host.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"

namespace mdv::scene3d {

frmSelectDevice::frmSelectDevice() : platform::Form("frmSelectDevice") {
  Caption("Select Device");
  Resize(6045, 2805);
  Frame1.Caption("Rendering device");
  Frame1.Move(120, 120, 4575, 1095);
  // The casts give the braced list one element type; the controls are of different classes.
  for (platform::Control* c : {static_cast<platform::Control*>(&Label1), static_cast<platform::Control*>(&cboAdapter),
                               static_cast<platform::Control*>(&Label2), static_cast<platform::Control*>(&cboDevice)})
    c->Container(&Frame1);
  Label1.Caption("&Adapter:");
  Label1.Move(360, 300, 600, 195);
  cboAdapter.Style(2);
  cboAdapter.Move(1440, 240, 2775, 315);
  Label2.Caption("D3D &device:");
  Label2.Move(360, 660, 900, 195);
  cboDevice.Style(2);
  cboDevice.Move(1440, 600, 2775, 315);
  Frame2.Caption("Rendering Mode");
  Frame2.Move(120, 1320, 4575, 1335);
  for (platform::Control* c : {static_cast<platform::Control*>(&optRenderingMode0),
                               static_cast<platform::Control*>(&optRenderingMode1),
                               static_cast<platform::Control*>(&cboFullScreenMode)})
    c->Container(&Frame2);
  optRenderingMode0.Caption("Use desktop &window");
  optRenderingMode0.Move(240, 240, 1815, 375);
  optRenderingMode1.Caption("&Fullscreen mode");
  optRenderingMode1.Move(240, 690, 1455, 375);
  cboFullScreenMode.Style(2);
  cboFullScreenMode.Move(2040, 720, 2295, 315);
  cmdOk.Caption("OK");
  cmdOk.Move(4800, 240, 975, 375);
  cmdCancel.Caption("Cancel");
  cmdCancel.Move(4800, 720, 975, 375);
  cboAdapter.Click = [this] { cboAdapter_Click(); };
  cboDevice.Click = [this] { cboDevice_Click(); };
  optRenderingMode0.Click = [this] { optRenderingMode_Click(0); };
  optRenderingMode1.Click = [this] { optRenderingMode_Click(1); };
  cmdOk.Click = [this] { cmdOk_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

// Does nothing without a callback. A base::Error from the called member is dropped, so the device
// change goes on; other exceptions pass through.
void frmSelectDevice::Callback(const char* member) {
  if (!callback_) return;
  try {
    base::CallByName(*callback_, member, base::InvokeKind::Method);
  } catch (const base::Error&) {
  }
}

void frmSelectDevice::SelectDevice(std::shared_ptr<base::Object> callback) {
  callback_ = std::move(callback);
  // Only this showing's OK tells that a device is ready.
  device_created_ = false;
  // A fullscreen device goes back to windowed mode before the dialog appears, with its objects
  // invalidated before the reset and restored after it.
  if (callback_ && !InitGlobals().g_d3dpp.Windowed && Globals().g_dev) {
    Callback("InvalidateDeviceObjects");
    RestoreWindowedMode();
    Callback("RestoreDeviceObjects");
  }
  platform::Host().ShowForm(*this, true);
  // Dropped so the form does not keep the caller's object alive between showings.
  callback_.reset();
}

void frmSelectDevice::Form_Load() {
  optRenderingMode0.Value(true);
  cboFullScreenMode.Enabled(false);
  // Comes first because the updates below read the adapter list it builds.
  BuildAdapterList(nullptr);
  UpdateAdapters();
  UpdateDevices();
  const D3DInitGlobals& g = InitGlobals();
  // at() throws for an index outside the list; a negative one turns into a huge size_t. The form
  // then still goes on loading.
  try {
    UpdateModes(g.g_currentAdapter, g.g_adapters.at(std::size_t(g.g_currentAdapter)).DeviceType);
  } catch (const std::exception&) {
  }
  cboAdapter_Click();
}

void frmSelectDevice::UpdateAdapters() {
  cboAdapter.Clear();
  const D3DInitGlobals& g = InitGlobals();
  for (std::int32_t a = 0; a < g.g_numAdapters; ++a) {
    // The 512-character description, NULs shown as blanks and not trimmed.
    std::string name = g.g_adapters[std::size_t(a)].Identifier.Description;
    name.resize(512, ' ');
    for (char& c : name)
      if (c == '\0') c = ' ';
    cboAdapter.AddItem(name);
  }
  if (g.g_currentAdapter >= 0 && g.g_currentAdapter < cboAdapter.ListCount())
    cboAdapter.ListIndex(g.g_currentAdapter);
}

void frmSelectDevice::UpdateDevices() {
  cboDevice.Clear();
  cboDevice.AddItem("HAL");
  cboDevice.AddItem("REF");
  const D3DInitGlobals& g = InitGlobals();
  const bool reference = g.g_currentAdapter >= 0 && std::size_t(g.g_currentAdapter) < g.g_adapters.size() &&
                         g.g_adapters[std::size_t(g.g_currentAdapter)].Reference;
  cboDevice.ListIndex(reference ? 1 : 0);
}

void frmSelectDevice::UpdateModes(int a, int t) {
  cboFullScreenMode.Clear();
  // t indexes Devices below. Anything outside 0..2 becomes 1, the type the HAL entry stands for.
  if (t < 0 || t > 2) t = 1;
  BuildModeList(a, t);
  const DeviceEntry& d = InitGlobals().g_adapters.at(std::size_t(a)).Devices[t];
  for (const ModeRecord& m : d.Modes) {
    // R8G8B8 is listed as 32 as well; a format other than these three reads 16.
    const bool deep = m.Format == D3DFMT_X8R8G8B8 || m.Format == D3DFMT_A8R8G8B8 || m.Format == D3DFMT_R8G8B8;
    cboFullScreenMode.AddItem(std::to_string(m.Width) + " x " + std::to_string(m.Height) + " x " +
                              (deep ? "32" : "16"));
  }
  // Without modes fullscreen cannot be chosen, and the choice falls back to the desktop window.
  if (cboFullScreenMode.ListCount() > 0) {
    optRenderingMode1.Enabled(true);
    if (d.CurrentMode >= 0 && d.CurrentMode < cboFullScreenMode.ListCount())
      cboFullScreenMode.ListIndex(d.CurrentMode);
  } else {
    optRenderingMode1.Enabled(false);
    optRenderingMode0.Value(true);
  }
}

void frmSelectDevice::cboAdapter_Click() {
  if (cboAdapter.ListIndex() < 0) return;
  UpdateModes(cboAdapter.ListIndex(), cboDevice.ListIndex() == 1 ? 2 : 1);
}
void frmSelectDevice::cboDevice_Click() { cboAdapter_Click(); }

void frmSelectDevice::optRenderingMode_Click(int index) { cboFullScreenMode.Enabled(index == 1); }

void frmSelectDevice::cmdOk_Click() {
  D3DInitGlobals& g = InitGlobals();
  const int a = cboAdapter.ListIndex(), m = cboFullScreenMode.ListIndex();
  const int t = cboDevice.ListIndex() == 1 ? 2 : 1;
  const bool windowed = !optRenderingMode1.Value();
  bool reference = false;
  try {
    reference = g.g_adapters.at(std::size_t(g.g_currentAdapter)).Reference;
  } catch (const std::exception&) {
  }
  const bool adapter_changed = a != g.g_currentAdapter;
  // REF (2) on an adapter without the Reference flag counts as a change, as does HAL (1) on one
  // with it.
  const bool rasterizer_changed = (t == 2 && !reference) || (t == 1 && reference);
  // With no device yet there is nothing to reset: create one.
  if (!adapter_changed && !rasterizer_changed && Globals().g_dev) {
    if (windowed)
      ResizeWindowedDevice(g.g_focusHwnd);
    else
      ResetFullscreenDevice(g.g_focusHwnd, m, t);
    Callback("RestoreDeviceObjects");
  } else {
    // The device is let go before the callbacks run, so invalidate and delete handlers find g_dev
    // empty.
    Globals().g_dev.reset();
    ReleaseTexturePool();
    Callback("InvalidateDeviceObjects");
    Callback("DeleteDeviceObjects");
    if (windowed)
      InitWindowedDevice(g.g_focusHwnd, a, t, true);
    else
      InitFullscreenDevice(g.g_focusHwnd, a, m, t, true);
    Callback("InitDeviceObjects");
    Callback("RestoreDeviceObjects");
  }
  // Judged by the device's own state, so one that exists but is lost counts as not created.
  device_created_ = Globals().g_dev != nullptr && Globals().g_dev->TestCooperativeLevel() == D3D_OK;
  Unload();
}

void frmSelectDevice::cmdCancel_Click() {
  // device_created_ stays false from SelectDevice, so a cancelled showing reports no device.
  callback_.reset();
  Unload();
}

}  // namespace mdv::scene3d
