#pragma once
// Device start-up: the adapter table, the windowed and fullscreen creators with their
// fall-back from the hardware type to the reference type, resizes and resets.
//
// Our one adapter offers both device types on the same software device; the screen's
// modes come from the raster layer's screen. A test seam makes it refuse type 1, list
// no mode or refuse formats.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "scene3d/device/device.h"

namespace mdv::scene3d {

struct D3DDISPLAYMODE {
  std::uint32_t Width = 0, Height = 0, RefreshRate = 0;
  std::int32_t Format = 0;
};
struct D3DADAPTER_IDENTIFIER8 {
  std::string Description;
};
inline constexpr std::uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
struct D3DCAPS8 {
  std::int32_t DeviceType = 0;
  std::uint32_t DevCaps = 0;
};
inline constexpr std::int32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 32;
inline constexpr std::int32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 64;

// What the platform object answers; tests change it.
struct Direct3DSeam {
  bool refuse_hardware = false;          // CreateDevice of type 1 fails
  bool refuse_all = false;               // every CreateDevice fails
  bool refuse_resets = false;            // Reset fails
  std::vector<D3DDISPLAYMODE> modes;     // empty: the screen's defaults
  bool no_modes = false;                 // the adapter lists no mode
  std::vector<std::int32_t> refused_formats;  // CheckDeviceType refuses these
};
Direct3DSeam& Direct3DTestSeam();

// The platform's root object: adapters, modes, device creation.
class Direct3D8 {
 public:
  std::uint32_t GetAdapterCount() const { return 1; }
  D3DADAPTER_IDENTIFIER8 GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags) const;
  std::uint32_t GetAdapterModeCount(std::uint32_t adapter) const;
  D3DDISPLAYMODE EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode) const;
  D3DDISPLAYMODE GetAdapterDisplayMode(std::uint32_t adapter) const;
  // 0 when the device type accepts the format (windowed or fullscreen).
  std::int32_t CheckDeviceType(std::uint32_t adapter, std::int32_t type, std::int32_t display,
                               std::int32_t back_buffer, bool windowed) const;
  D3DCAPS8 GetDeviceCaps(std::uint32_t adapter, std::int32_t type) const;
  // Null with `error` set when refused.
  std::shared_ptr<Direct3DDevice8> CreateDevice(std::uint32_t adapter, std::int32_t type,
                                                std::int32_t hwnd, std::int32_t behavior,
                                                D3DPRESENT_PARAMETERS& params,
                                                std::int32_t& error) const;
};

struct ModeRecord {
  std::int32_t Width = 0, Height = 0, Format = 0, VertexBehavior = 0;
};
struct FormatRecord {
  std::int32_t Format = 0, VertexBehavior = 0;
  bool FullscreenOK = false, WindowedOK = false;
};
struct DeviceEntry {
  std::vector<ModeRecord> Modes;  // ModeCount = size
  std::vector<FormatRecord> Formats;
  std::int32_t CurrentMode = 0;
};
struct AdapterRecord {
  std::int32_t DeviceType = 0;
  DeviceEntry Devices[3];
  D3DADAPTER_IDENTIFIER8 Identifier;
  D3DDISPLAYMODE DesktopMode;
  bool Windowed = false, Reference = false;
};
struct RECT {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The start-up module's state (one set per thread); the device itself, the window size
// and the identity matrix are in Globals().
struct D3DInitGlobals {
  std::shared_ptr<Direct3D8> g_d3d;
  D3DPRESENT_PARAMETERS g_d3dpp;
  D3DCAPS8 g_d3dCaps;
  std::int32_t g_devType = 0, g_behaviorFlags = 0, g_focusHwnd = 0;
  RECT g_windowRect;
  std::vector<AdapterRecord> g_adapters;  // positions 0 … g_numAdapters
  std::int32_t g_numAdapters = 0, g_currentAdapter = 0;
  std::shared_ptr<base::Object> g_verifier;
};
D3DInitGlobals& InitGlobals();

bool InitDirect3D(std::int32_t hwnd, bool windowed, std::int32_t adapter, std::int32_t mode_index,
                  std::int32_t device_type, std::shared_ptr<base::Object> verifier);
bool InitWindowedDevice(std::int32_t hwnd, std::int32_t adapter, std::int32_t device_type,
                        bool try_fallback);
bool InitFullscreenDevice(std::int32_t hwnd, std::int32_t adapter, std::int32_t mode_index,
                          std::int32_t device_type, bool try_fallback);
bool ResizeWindowedDevice(std::int32_t hwnd);
bool ResetFullscreenDevice(std::int32_t hwnd, std::int32_t mode_index, std::int32_t device_type);
std::int32_t RestoreWindowedMode();
bool BuildAdapterList(std::shared_ptr<base::Object> verifier);
void ReleaseAdapterList();
void BuildFormatList(std::int32_t adapter, std::int32_t device_type);
void BuildModeList(std::int32_t adapter, std::int32_t device_type);
std::int32_t FindMode(std::int32_t adapter, std::int32_t device_type, const D3DDISPLAYMODE& mode);
std::int32_t FindFormat(std::int32_t adapter, std::int32_t device_type, std::int32_t format);
std::int32_t CheckFormat(std::int32_t adapter, std::int32_t device_type, std::int32_t format,
                         bool& fullscreen_ok, bool& windowed_ok);

}  // namespace mdv::scene3d
