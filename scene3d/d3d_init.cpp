/*
 * Builds the list of adapters with their formats and modes, then creates, resizes and resets the
 * one 3D device on top of it. InitDirect3D fills the list and hands over to the windowed or the
 * fullscreen path; the device lands in Globals().g_dev, and the parameters it was made with stay
 * in InitGlobals().g_d3dpp, which the later resets start from. The list must therefore exist
 * before a device is initialised, and a device before a resize, reset or restore. Device type 1 is
 * hardware and 2 the reference device. Errors raised inside the init and reset calls come back as
 * false or as a code.
 */
#include "scene3d/d3d_init.h"

#include <algorithm>

#include "base/error.h"
#include "base/variant.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "scene3d/d3d_util.h"
#include "scene3d/message_style_p.h"

namespace mdv::scene3d {

namespace {

// The screen's modes: the common sizes that fit it and the screen itself, each at two
// refresh rates (which the lists fold into one), 32-bit.
std::vector<D3DDISPLAYMODE> ScreenModes() {
  const auto info = platform::gdi::GetScreenInfo();
  std::vector<D3DDISPLAYMODE> modes;
  const std::uint32_t sizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  for (const auto& s : sizes)
    if (s[0] <= std::uint32_t(info.width) && s[1] <= std::uint32_t(info.height))
      for (std::uint32_t hz : {60u, 75u}) modes.push_back({s[0], s[1], hz, D3DFMT_X8R8G8B8});
  // The screen's own size is added even when it is one of the common sizes. A 1024 x 768 screen
  // gives four sizes at two rates plus this one, 9 entries; BuildModeList drops 320 x 240 and
  // folds the rest into 3.
  modes.push_back({std::uint32_t(info.width), std::uint32_t(info.height), 60, D3DFMT_X8R8G8B8});
  return modes;
}

// The one source of modes for both the count and the enumeration. It is worked out afresh on each
// call, and no_modes wins over a list set in the seam.
std::vector<D3DDISPLAYMODE> Modes() {
  const Direct3DSeam& s = Direct3DTestSeam();
  if (s.no_modes) return {};
  return s.modes.empty() ? ScreenModes() : s.modes;
}

// The client size of a window in pixels; 0 x 0 for an unknown window.
void ClientSize(std::int32_t hwnd, std::int32_t& w, std::int32_t& h) {
  w = h = 0;
  platform::HostSurface* s = PresentWindowSurface(hwnd);
  if (!s) return;
  // The surface may measure in its own units, so its size is converted from its current scale mode
  // to mode 3, pixels.
  const std::int16_t mode = s->ScaleMode();
  w = static_cast<std::int32_t>(s->ScaleX(s->ScaleWidth(), mode, 3));
  h = static_cast<std::int32_t>(s->ScaleY(s->ScaleHeight(), mode, 3));
}

// Records the window's client size twice: in the scene globals, where a resize reads it, and as a
// rectangle from which RestoreWindowedMode takes the size to go back to.
void ReadWindow(std::int32_t hwnd) {
  SceneGlobals& g = Globals();
  ClientSize(hwnd, g.g_windowWidth, g.g_windowHeight);
  InitGlobals().g_windowRect = {0, 0, g.g_windowWidth, g.g_windowHeight};
}

// Uses the focus window, behavior flags and parameters already in the globals, so callers fill
// those first. The current device is replaced only on success; after a failure g_dev still holds
// the earlier one.
bool Create(std::int32_t adapter, std::int32_t type) {
  D3DInitGlobals& ig = InitGlobals();
  std::int32_t err = 0;
  auto dev = ig.g_d3d->CreateDevice(static_cast<std::uint32_t>(adapter), type, ig.g_focusHwnd,
                                    ig.g_behaviorFlags, ig.g_d3dpp, err);
  if (!dev) return false;
  Globals().g_dev = std::move(dev);
  return true;
}

// Last step of both init paths. It reads the type from the globals and the record, which a
// fallback may have changed from 1 to 2, so the capabilities and the Reference mark describe the
// device really created.
void Created(AdapterRecord& a) {
  D3DInitGlobals& ig = InitGlobals();
  ig.g_d3dCaps = ig.g_d3d->GetDeviceCaps(static_cast<std::uint32_t>(ig.g_currentAdapter), ig.g_devType);
  Globals().g_identityMatrix = D3DXMatrixIdentity();
  a.Reference = a.DeviceType == 2;
}

// Checked access to an adapter record; an index outside the list raises error 9, which the init
// and reset functions turn into a failure result. The reference is good only until the list is
// assigned again.
AdapterRecord& Adapter(std::int32_t a) {
  auto& list = InitGlobals().g_adapters;
  if (a < 0 || a >= static_cast<std::int32_t>(list.size())) throw base::Error(9, "Subscript out of range");
  return list[static_cast<std::size_t>(a)];
}

}  // namespace

Direct3DSeam& Direct3DTestSeam() {
  thread_local Direct3DSeam seam;
  return seam;
}

// State is per thread: a list built on one thread is not seen from another, which starts with its
// own default globals.
D3DInitGlobals& InitGlobals() {
  thread_local D3DInitGlobals g;
  return g;
}

D3DADAPTER_IDENTIFIER8 Direct3D8::GetAdapterIdentifier(std::uint32_t, std::uint32_t) const {
  return {"Mendrova software 3D device"};
}
std::uint32_t Direct3D8::GetAdapterModeCount(std::uint32_t) const {
  return static_cast<std::uint32_t>(Modes().size());
}
D3DDISPLAYMODE Direct3D8::EnumAdapterModes(std::uint32_t, std::uint32_t mode) const {
  const auto m = Modes();
  // The valid range is 0 to count - 1; an empty mode list makes every index an error.
  if (mode >= m.size()) throw base::Error(5, "Invalid procedure call or argument");
  return m[mode];
}
D3DDISPLAYMODE Direct3D8::GetAdapterDisplayMode(std::uint32_t) const {
  const auto info = platform::gdi::GetScreenInfo();
  return {std::uint32_t(info.width), std::uint32_t(info.height), 60, D3DFMT_X8R8G8B8};
}
std::int32_t Direct3D8::CheckDeviceType(std::uint32_t, std::int32_t type, std::int32_t display,
                                        std::int32_t, bool) const {
  // Only the device type and the display format decide. The back buffer format and the windowed
  // flag are ignored, so CheckFormat gets the same answer to its fullscreen and windowed
  // questions.
  const auto& refused = Direct3DTestSeam().refused_formats;
  if (type < 1 || type > 2) return D3DERR_NOTAVAILABLE;
  if (std::find(refused.begin(), refused.end(), display) != refused.end()) return D3DERR_NOTAVAILABLE;
  return display == D3DFMT_X8R8G8B8 || display == D3DFMT_A8R8G8B8 || display == D3DFMT_R8G8B8
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}
D3DCAPS8 Direct3D8::GetDeviceCaps(std::uint32_t, std::int32_t type) const { return {type, 0}; }

std::shared_ptr<Direct3DDevice8> Direct3D8::CreateDevice(std::uint32_t adapter, std::int32_t type,
                                                         std::int32_t hwnd, std::int32_t,
                                                         D3DPRESENT_PARAMETERS& params,
                                                         std::int32_t& error) const {
  const Direct3DSeam& s = Direct3DTestSeam();
  // Only adapter 0 exists here. The seam can refuse every device or just type 1, the case that
  // sends the init functions to their type 2 fallback.
  if (adapter != 0 || type < 1 || type > 2 || s.refuse_all || (type == 1 && s.refuse_hardware)) {
    error = D3DERR_NOTAVAILABLE;
    return nullptr;
  }
  std::int32_t w = static_cast<std::int32_t>(params.BackBufferWidth),
               h = static_cast<std::int32_t>(params.BackBufferHeight);
  // A windowed device takes its size from the client area of the device window, or of the focus
  // window when none is given; the width and height in the parameters count only for fullscreen.
  if (params.Windowed) {
    ClientSize(params.hDeviceWindow ? params.hDeviceWindow : hwnd, w, h);
  }
  error = 0;
  return std::make_shared<Direct3DDevice8>(params, w, h);
}

// Leaves one blank record rather than an empty list, so Adapter(0) still answers after a release.
// The verifier is let go as well.
void ReleaseAdapterList() {
  InitGlobals().g_verifier.reset();
  InitGlobals().g_adapters.assign(1, AdapterRecord{});
}

// Looks for the same width, height and format and gives its index, or -1. The refresh rate is not
// compared, so 800 x 600 at 60 and at 75 Hz count as one mode.
std::int32_t FindMode(std::int32_t a, std::int32_t t, const D3DDISPLAYMODE& mode) {
  const auto& modes = Adapter(a).Devices[t].Modes;
  for (std::size_t i = 0; i < modes.size(); ++i)
    if (modes[i].Width == std::int32_t(mode.Width) && modes[i].Height == std::int32_t(mode.Height) &&
        modes[i].Format == mode.Format)
      return static_cast<std::int32_t>(i);
  return -1;
}

// Gives the behavior flag stored for the format, not its index; -1 means the format is not in the
// list.
std::int32_t FindFormat(std::int32_t a, std::int32_t t, std::int32_t format) {
  for (const FormatRecord& f : Adapter(a).Devices[t].Formats)
    if (f.Format == format) return f.VertexBehavior;
  return -1;
}

// Returns the behavior flag to create a device with, 32 or 64, or -1 when the format cannot be
// used. Without a verifier a usable format gets 32.
std::int32_t CheckFormat(std::int32_t a, std::int32_t t, std::int32_t format, bool& fullscreen_ok,
                         bool& windowed_ok) {
  D3DInitGlobals& ig = InitGlobals();
  fullscreen_ok = windowed_ok = true;
  std::int32_t result = -1;
  if (ig.g_d3d->CheckDeviceType(std::uint32_t(a), t, format, format, false) != 0) fullscreen_ok = false;
  if (ig.g_d3d->CheckDeviceType(std::uint32_t(a), t, format, format, true) != 0) windowed_ok = false;
  if (fullscreen_ok || windowed_ok) {
    ig.g_d3dCaps = ig.g_d3d->GetDeviceCaps(std::uint32_t(a), t);
    result = 32;
  } else {
    return -1;
  }
  if (ig.g_verifier) {
    auto verify = [&](std::int32_t flags) {
      base::Variant args[2] = {base::Variant(flags), base::Variant(format)};
      return base::CallByName(*ig.g_verifier, "VerifyDevice", base::InvokeKind::Method, args).ToBool();
    };
    // 64 is tried first, and only if the device reports hardware transform and lighting. If the
    // verifier turns it down, 32 is offered next, and a second refusal rejects the format.
    if ((ig.g_d3dCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && verify(64)) return 64;
    return verify(32) ? 32 : -1;
  }
  return result;
}

void BuildFormatList(std::int32_t a, std::int32_t t) {
  DeviceEntry& d = Adapter(a).Devices[t];
  d.Formats.clear();
  const std::uint32_t n = InitGlobals().g_d3d->GetAdapterModeCount(std::uint32_t(a));
  for (std::uint32_t i = 0; i < n; ++i) {
    const D3DDISPLAYMODE m = InitGlobals().g_d3d->EnumAdapterModes(std::uint32_t(a), i);
    // Many modes share a format, so one already listed is passed over. A rejected format is not
    // remembered: it is checked again, verifier included, for each mode that has it.
    if (FindFormat(a, t, m.Format) != -1) continue;
    bool full = false, win = false;
    const std::int32_t f = CheckFormat(a, t, m.Format, full, win);
    if (f != -1) d.Formats.push_back({m.Format, f, full, win});
  }
}

void BuildModeList(std::int32_t a, std::int32_t t) {
  AdapterRecord& rec = Adapter(a);
  DeviceEntry& d = rec.Devices[t];
  d.Modes.clear();
  const auto& d3d = *InitGlobals().g_d3d;
  // RestoreWindowedMode later takes its back buffer format from this record.
  rec.DesktopMode = d3d.GetAdapterDisplayMode(std::uint32_t(a));
  const std::uint32_t n = d3d.GetAdapterModeCount(std::uint32_t(a));
  for (std::uint32_t i = 0; i < n; ++i) {
    const D3DDISPLAYMODE m = d3d.EnumAdapterModes(std::uint32_t(a), i);
    if (m.Width < 640 || m.Height < 400) continue;
    // Duplicates go, and so do modes whose format BuildFormatList did not accept; that list has to
    // be built first or no mode would pass.
    if (FindMode(a, t, m) != -1 || FindFormat(a, t, m.Format) == -1) continue;
    d.Modes.push_back({std::int32_t(m.Width), std::int32_t(m.Height), m.Format, 0});
  }
}

bool BuildAdapterList(std::shared_ptr<base::Object> verifier) {
  ReleaseAdapterList();
  D3DInitGlobals& ig = InitGlobals();
  if (!ig.g_d3d) ig.g_d3d = std::make_shared<Direct3D8>();
  // Set after the release, which clears it, and before the format lists, whose checks call it.
  ig.g_verifier = std::move(verifier);
  ig.g_numAdapters = static_cast<std::int32_t>(ig.g_d3d->GetAdapterCount());
  // One record more than there are adapters, so the list is never empty.
  ig.g_adapters.assign(static_cast<std::size_t>(ig.g_numAdapters) + 1, AdapterRecord{});
  for (std::int32_t a = 0; a < ig.g_numAdapters; ++a) {
    BuildFormatList(a, 1);
    BuildFormatList(a, 2);
    BuildModeList(a, 1);
    BuildModeList(a, 2);
    Adapter(a).Identifier = ig.g_d3d->GetAdapterIdentifier(std::uint32_t(a), 0);
  }
  return true;
}

bool InitDirect3D(std::int32_t hwnd, bool windowed, std::int32_t adapter, std::int32_t mode_index,
                  std::int32_t device_type, std::shared_ptr<base::Object> verifier) {
  try {
    // A new Direct3D object is made on every call. Errors raised while the list is built,
    // including base::Error from the verifier, end in false before any device is tried.
    InitGlobals().g_d3d = std::make_shared<Direct3D8>();
    BuildAdapterList(std::move(verifier));
  } catch (const base::Error&) {
    return false;
  }
  return windowed ? InitWindowedDevice(hwnd, adapter, device_type, true)
                  : InitFullscreenDevice(hwnd, adapter, mode_index, device_type, true);
}

bool InitWindowedDevice(std::int32_t hwnd, std::int32_t a, std::int32_t t, bool try_fallback) {
  D3DInitGlobals& ig = InitGlobals();
  try {
    AdapterRecord& rec = Adapter(a);
    // The type is tested before it is used as an index into the record's devices, and before any
    // of the globals change.
    if (t < 1 || t > 2) return false;
    ig.g_currentAdapter = a;
    ig.g_d3dpp = D3DPRESENT_PARAMETERS{};
    ig.g_d3dpp.BackBufferCount = 1;
    ig.g_d3dpp.EnableAutoDepthStencil = 1;
    ig.g_d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    ig.g_d3dpp.hDeviceWindow = hwnd;
    ig.g_focusHwnd = hwnd;
    ReadWindow(hwnd);
    ig.g_d3dpp.BackBufferFormat = ig.g_d3d->GetAdapterDisplayMode(std::uint32_t(a)).Format;
    ig.g_behaviorFlags = FindFormat(a, t, ig.g_d3dpp.BackBufferFormat);
    // FindFormat gives -1 when the desktop format is not listed for this type; creation is then
    // still tried, with 32.
    if (ig.g_behaviorFlags < 1) ig.g_behaviorFlags = 32;
    ig.g_d3dpp.BackBufferWidth = ig.g_d3dpp.BackBufferHeight = 0;
    ig.g_d3dpp.Windowed = 1;
    ig.g_d3dpp.SwapEffect = 1;
    rec.Windowed = true;
    rec.DeviceType = t;
    ig.g_devType = t;
    // With the fallback allowed, a refused type 1 is tried once more as type 2, without telling
    // the user. A refused type 2 has nothing left to fall back to.
    if (!Create(a, t)) {
      if (!try_fallback) return false;
      if (ig.g_devType == 1) {
        rec.DeviceType = 2;
        rec.Reference = true;
        ig.g_devType = 2;
        if (!Create(a, 2)) return false;
      } else {
        return false;
      }
    }
    Created(rec);
    return true;
  } catch (const base::Error&) {
    return false;
  }
}

bool InitFullscreenDevice(std::int32_t hwnd, std::int32_t a, std::int32_t m, std::int32_t t,
                          bool try_fallback) {
  D3DInitGlobals& ig = InitGlobals();
  try {
    AdapterRecord& rec = Adapter(a);
    ig.g_currentAdapter = a;
    ig.g_focusHwnd = hwnd;
    // Must run before g_d3dpp is replaced below: the window is measured only while the last
    // parameters are windowed, so a change between fullscreen modes keeps the size recorded
    // earlier.
    if (ig.g_d3dpp.Windowed) ReadWindow(hwnd);
    if (t < 0 || t > 2) return false;
    DeviceEntry& dev = rec.Devices[t];
    // The mode index counts within this device type's own list, as BuildModeList filled it.
    if (m < 0 || m >= static_cast<std::int32_t>(dev.Modes.size())) return false;
    const ModeRecord& mode = dev.Modes[static_cast<std::size_t>(m)];
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferCount = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.hDeviceWindow = hwnd;
    pp.BackBufferWidth = static_cast<std::uint32_t>(mode.Width);
    pp.BackBufferHeight = static_cast<std::uint32_t>(mode.Height);
    pp.BackBufferFormat = mode.Format;
    pp.SwapEffect = 2;
    pp.Windowed = 0;
    ig.g_d3dpp = pp;
    // BuildModeList stores 0 as the mode's behavior, which becomes 32 here.
    ig.g_behaviorFlags = mode.VertexBehavior ? mode.VertexBehavior : 32;
    dev.CurrentMode = m;
    rec.Windowed = false;
    rec.DeviceType = t;
    ig.g_devType = t;
    // Unlike the windowed path, this one tells the user: once when it moves from type 1 to 2, and
    // again when no device could be made. Without try_fallback it fails silently.
    if (!Create(a, t)) {
      if (!try_fallback) return false;
      bool ok = false;
      if (ig.g_devType == 1) {
        platform::Host().MessageBox("No hardware support found. Switching to reference rasterizer.",
                                    kInformation, "");
        rec.DeviceType = 2;
        ig.g_devType = 2;
        ok = Create(a, 2);
      }
      if (!ok) {
        platform::Host().MessageBox(
            "No suitable device was found to initialize D3D. Application will now exit.", kCritical, "");
        return false;
      }
    }
    Created(rec);
    return true;
  } catch (const base::Error&) {
    return false;
  }
}

bool ResizeWindowedDevice(std::int32_t hwnd) {
  D3DInitGlobals& ig = InitGlobals();
  auto dev = Globals().g_dev;
  if (!ig.g_d3dpp.Windowed || !dev) return false;
  ig.g_focusHwnd = hwnd;
  ReadWindow(hwnd);
  // Changes go into a copy, stored only once the reset succeeds, so g_d3dpp keeps describing the
  // device after a refusal. The focus window and the measured size are already updated by then.
  D3DPRESENT_PARAMETERS pp = ig.g_d3dpp;
  pp.BackBufferWidth = pp.BackBufferHeight = 0;
  pp.hDeviceWindow = hwnd;
  pp.Windowed = 1;
  if (Direct3DTestSeam().refuse_resets ||
      dev->Reset(pp, Globals().g_windowWidth, Globals().g_windowHeight) != D3D_OK)
    return false;
  ig.g_d3dpp = pp;
  // The device is already reset at this point, so a bad adapter index does not turn the result
  // into a failure.
  try {
    Adapter(ig.g_currentAdapter).Windowed = true;
  } catch (const base::Error&) {
  }
  return true;
}

bool ResetFullscreenDevice(std::int32_t hwnd, std::int32_t m, std::int32_t t) {
  D3DInitGlobals& ig = InitGlobals();
  auto dev = Globals().g_dev;
  const std::int32_t was_windowed = ig.g_d3dpp.Windowed;
  // Cleared for the length of the attempt; the handler below puts the old value back. The throws
  // in this block serve as jumps to that handler, so every refusal restores it.
  ig.g_d3dpp.Windowed = 0;
  try {
    if (!dev || t < 0 || t > 2) throw base::Error(5);
    AdapterRecord& rec = Adapter(ig.g_currentAdapter);
    const auto& modes = rec.Devices[t].Modes;
    if (m < 0 || m >= static_cast<std::int32_t>(modes.size())) throw base::Error(9);
    const ModeRecord& mode = modes[static_cast<std::size_t>(m)];
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<std::uint32_t>(mode.Width);
    pp.BackBufferHeight = static_cast<std::uint32_t>(mode.Height);
    pp.BackBufferFormat = mode.Format;
    pp.BackBufferCount = 0;
    pp.hDeviceWindow = hwnd;
    pp.EnableAutoDepthStencil = ig.g_d3dpp.EnableAutoDepthStencil;
    pp.AutoDepthStencilFormat = ig.g_d3dpp.AutoDepthStencilFormat;
    pp.SwapEffect = 2;
    pp.Windowed = 0;
    if (Direct3DTestSeam().refuse_resets || dev->Reset(pp, mode.Width, mode.Height) != D3D_OK)
      throw base::Error(5);
    ig.g_d3dpp = pp;
    ig.g_behaviorFlags = mode.VertexBehavior;
    rec.Windowed = false;
    return true;
  } catch (const base::Error&) {
    ig.g_d3dpp.Windowed = was_windowed;
    return false;
  }
}

// Returns 0 on success, 91 without a device, the error's number when the adapter record cannot be
// reached, or the failing reset's code.
std::int32_t RestoreWindowedMode() {
  D3DInitGlobals& ig = InitGlobals();
  auto dev = Globals().g_dev;
  if (!dev) return 91;
  D3DPRESENT_PARAMETERS pp{};
  try {
    pp.BackBufferFormat = Adapter(ig.g_currentAdapter).DesktopMode.Format;
  } catch (const base::Error& e) {
    return e.number();
  }
  pp.SwapEffect = 1;
  pp.hDeviceWindow = ig.g_d3dpp.hDeviceWindow;
  pp.EnableAutoDepthStencil = ig.g_d3dpp.EnableAutoDepthStencil;
  pp.AutoDepthStencilFormat = ig.g_d3dpp.AutoDepthStencilFormat;
  pp.Windowed = 1;
  // The size comes from the rectangle saved by the last ReadWindow, not from the window as it is
  // now.
  const std::int32_t r = Direct3DTestSeam().refuse_resets
                             ? D3DERR_INVALIDCALL
                             : dev->Reset(pp, ig.g_windowRect.right - ig.g_windowRect.left,
                                          ig.g_windowRect.bottom - ig.g_windowRect.top);
  if (r != D3D_OK) return r;
  ig.g_d3dpp = pp;
  // Messages are pumped after the new parameters are stored, so handlers that run here already see
  // the windowed state.
  platform::Host().PumpMessages();
  return 0;
}

}  // namespace mdv::scene3d
