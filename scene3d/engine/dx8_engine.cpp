/*
 * Runs a 3D scene in a host window: it starts the device, holds frames, meshes, lights, a camera
 * and a background, and draws them. InitDevice has to succeed first; Window_Resize then sets the
 * view and adds the default light. Frames hang in a tree under root_, while frames_ and meshes_
 * are flat lists whose positions plus one are the ids callers use. DrawScene renders the tree;
 * mouse, keyboard and picking calls work on the same one, and the file calls save it or fill it.
 */
#include "scene3d/engine/dx8_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "scene3d/d3d_init.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/land.h"
#include "scene3d/pick.h"
#include "scene3d/pub_dx.h"
#include "scene3d/scene_text_p.h"
#include "scene3d/select_device_form.h"

namespace mdv::scene3d {

namespace {

// Makes 180 degrees 3.1415 radians, about 0.0001 short. The degree arguments of SetCamera,
// Light_SetSPOT and Frame_Rotate share it, so equal angles stay equal across them.
constexpr float kPiFourDigits = 3.1415f;

// Library-wide, one per thread like the rest of the module state.
thread_local bool g_pause = false;
// Set by InitDevice and cleared by the destructor if it still points at that engine. It does not
// own the engine, and another thread sees null until it starts one of its own.
thread_local Dx8Engine* g_current = nullptr;

// The casts to unsigned char matter: tolower is undefined for most negative values, which bytes
// above 127 would give where char is signed.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal number (what a numeric variant would be); false otherwise.
bool AsNumber(const std::string& s, long& out) {
  if (s.empty()) return false;
  // Conversion stops at the first character that does not belong, so anything left over means the
  // text is a name: 12 passes, 12a does not. An overflowing number comes back as the limit of
  // long, which the caller's range check refuses.
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

D3DCOLORVALUE Colour(std::int32_t c) { return LongToColorValue(c); }

// Rounds halves to even, as the pointer coordinates are handed on.
std::int32_t RoundEven(float v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace

Dx8Engine* CurrentEngine() { return g_current; }

Dx8Engine::Dx8Engine() = default;

Dx8Engine::~Dx8Engine() {
  if (g_current == this) g_current = nullptr;
  // An exception leaving a destructor would end the program, so whatever the release of the frames
  // throws is swallowed.
  try {
    frames_.clear();
    meshes_.clear();
    if (root_) root_->Destroy();
    root_.reset();
    ready_ = false;
    FrameTimer(3);
  } catch (...) {
  }
}

// ---- device and lifecycle ------------------------------------------------------------------

csInit Dx8Engine::InitDevice(base::Object* Window, std::int32_t InitMode) {
  // Checks the window, resets the settings, starts the device, then builds the gizmo and an empty
  // scene. The view and the default light are left to Window_Resize. The window has to measure in
  // pixels because its ScaleWidth and ScaleHeight are used as pixel counts.
  auto* host = dynamic_cast<platform::HostSurface*>(Window);
  if (host == nullptr) return IM_ErrInvalidCanvas;
  if (host->ScaleMode() != platform::kScalePixels) return IM_ErrCanvasScaleMode;
  host->AutoRedraw(false);
  host_ = host;
  BackColor(host->BackColor());
  g_current = this;
  InitNamedColors();
  cull_ = D3DCULL_NONE;
  Globalillumination(0);
  RotationSpeed = 1.0f;
  ClipDepth = 1.25f;
  MinPositionY = 1.0f;
  // Together these two flags make the next Window_Resize add the default light, once after each
  // start.
  init_once = true;
  default_light_added_ = false;
  hwnd_ = host->hWnd();
  SetPresentWindow(hwnd_, host);
  ready_ = false;
  switch (InitMode) {
    case IM_Windowed:
    case IM_FullScreen:
      ready_ = InitDirect3D(hwnd_, InitMode != IM_FullScreen, 0, 0, 1, nullptr);
      break;
    case IM_AskDevice: {
      // The library's one dialog; its OK starts the device on this host's window.
      static thread_local std::unique_ptr<frmSelectDevice> dialog;
      if (!dialog) dialog = std::make_unique<frmSelectDevice>();
      // The dialog starts the device itself, so the window handle has to be in place before it
      // opens. DeviceCreated then tells whether that worked.
      InitGlobals().g_focusHwnd = hwnd_;
      dialog->SelectDevice(nullptr);
      ready_ = dialog->DeviceCreated();
      break;
    }
    default:
      break;
  }
  if (!ready_) return IM_ErrInitFailed;
  csInit result = IM_ErrInitFailed;
  // The result names the kind of device found in g_devType after the start, not the mode asked
  // for. A number without a case takes ready_ back, so nothing will be drawn.
  switch (InitGlobals().g_devType) {
    case 1: result = IM_SetupHAL; break;
    case 2: result = IM_SetupREF; break;
    case 3: result = IM_SetupSW; break;
    default: ready_ = false; return IM_ErrInitFailed;
  }
  FrameTimer(2);
  kb_vel_ = {0, 0, 0};
  float one = 1;
  BuildAxesGizmo(one);
  gizmo_->Enabled = false;
  // ClearScene returns at once unless ready_ is set, so the root frame can only be made here,
  // after the device has started.
  ClearScene();
  return result;
}

std::shared_ptr<cLand> Dx8Engine::xLand() {
  // Made on first use. LoadLand replaces and then drops the object, so one taken from here earlier
  // is not the one found afterwards.
  if (!xland_) xland_ = std::make_shared<cLand>(MeshBuilderObject());
  return xland_;
}

std::shared_ptr<base::Object> Dx8Engine::MeshBuilderObject() {
  // Aliasing: owns the engine when something shares it, else a plain pointer.
  return std::shared_ptr<base::Object>(weak_from_this().lock(), &xMesh);
}

void Dx8Engine::Deactivate() {
  // This has to come while ready_ is still true, or ClearScene would return at once and leave the
  // frames. The device goes last, after the scene and background made for it.
  try {
    ClearScene();
  } catch (...) {
  }
  lights_.clear();
  light_on_.clear();
  LightsCount = 0;
  ready_ = false;
  background_.reset();
  background_picture_.reset();
  FrameTimer(3);
  SetPresentWindow(hwnd_, nullptr);
  Globals().g_dev.reset();
}

void Dx8Engine::Window_Resize() {
  if (!ready_) return;
  // The resize resets the device, so what it held is sent again from the copies kept here: states
  // first, then the lights that are on.
  if (!ResizeWindowedDevice(hwnd_)) throw base::Error(5, "the device could not be reset");
  RestoreRenderStates();
  SendLights();
  // A picture of the old size would not fit the new back buffer.
  StretchBackground();
  if (init_once && !default_light_added_) {
    default_light_added_ = true;
    const std::int32_t i = Light_Add(ltDirectional);
    Light_Color(i, 0, 0xFFFFFF, 0xFFFFFF);
    Light_Range(i, 1000);
    // From above, out of the north and a little west, so that slopes facing any of the
    // four ways shade apart.
    Light_Direction(i, kDefaultLightDirection[0], kDefaultLightDirection[1], kDefaultLightDirection[2]);
    Light_Update(i, true);
  }
}

std::int32_t Dx8Engine::DeviceMode() const { return InitGlobals().g_devType; }

std::string Dx8Engine::Version() const { return "19.0.12   "; }

// The flag belongs to the thread, not to one engine: pausing one stops DrawScene for every engine
// on this thread. File loads raise it too, through PauseScope.
bool Dx8Engine::Pause() const { return g_pause; }
void Dx8Engine::Pause(bool value) { g_pause = value; }

void Dx8Engine::BackColor(std::int32_t value) {
  clear_colour_ = value;
  if (ready_) {
    DrawScene();
  } else if (host_ != nullptr) {
    host_->BackColor(value);
  }
}

void Dx8Engine::CullMode(std::int32_t value) {
  // The argument counts from 0 and the device's cull values from 1, so 0 becomes D3DCULL_NONE and
  // 2 D3DCULL_CCW. Another number keeps the old mode, but the states are sent again in either
  // case.
  if (value >= 0 && value <= 2) cull_ = static_cast<std::uint32_t>(value + 1);
  RestoreRenderStates();
}

void Dx8Engine::RenderMode(std::int16_t value) {
  auto dev = Globals().g_dev;
  if (!dev) return;
  const bool wire = value == 0;
  dev->SetRenderState(D3DRS_FILLMODE, wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  dev->SetRenderState(D3DRS_SHADEMODE, value <= 1 ? D3DSHADE_FLAT
                                       : value == 2 ? D3DSHADE_GOURAUD
                                                    : D3DSHADE_PHONG);
}

// Relative file names are appended to this as it stands, with no separator put between, so the
// value has to end in one.
void Dx8Engine::MediaPath(const std::string& value) { Globals().g_mediaPath = value; }

void Dx8Engine::DXCallback(std::int32_t) {
  DrawAxisLine({1, 1, 1}, {0, 0, 0}, static_cast<std::int32_t>(0xFF00FF00u));
}

// ---- rendering ---------------------------------------------------------------------------

void Dx8Engine::RestoreRenderStates() {
  // Sends the engine's own settings after a reset or a camera change: clip planes, view, culling,
  // and fog off. SetCameraView and MousePan come through here, so fog from SetupVertexFog has to
  // be asked for again after them. The keyboard camera's matrix also goes back to identity.
  auto dev = Globals().g_dev;
  if (!dev || host_ == nullptr) throw base::Error(91);
  kb_camera_ = D3DXMatrixIdentity();
  SceneGlobals& g = Globals();
  g.g_windowWidth = static_cast<std::int32_t>(host_->ScaleWidth());
  g.g_windowHeight = static_cast<std::int32_t>(host_->ScaleHeight());
  SetupDefaultScene(z_near_, z_far_);
  SetViewMatrix(eye_, {0, 0, 0}, {0, 1, 0});
  dev->SetRenderState(D3DRS_CULLMODE, cull_);
  dev->SetRenderState(D3DRS_FOGENABLE, 0);
}

void Dx8Engine::SendLights() {
  auto dev = Globals().g_dev;
  if (!dev) return;
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    if (!light_on_[i]) continue;
    dev->SetLight(static_cast<std::uint32_t>(i + 1), lights_[i]);
    dev->LightEnable(static_cast<std::uint32_t>(i + 1), true);
  }
}

void Dx8Engine::DrawScene() {
  if (!ready_ || g_pause) return;
  auto dev = Globals().g_dev;
  if (!dev) return;
  // A device that waits for a reset gets it here, with the present parameters kept from the start.
  // A reset loses states and lights, so both are sent again once it has succeeded.
  if (dev->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
    const D3DPRESENT_PARAMETERS pp = InitGlobals().g_d3dpp;
    if (dev->Reset(pp, Globals().g_windowWidth, Globals().g_windowHeight) == D3D_OK) {
      RestoreRenderStates();
      SendLights();
    }
  }
  ClearTarget(static_cast<D3DCOLOR>(clear_colour_));
  dev->SetRenderState(D3DRS_AMBIENT, static_cast<std::uint32_t>(ambient_));
  UpdateKeyboardCamera();
  dev->BeginScene();
  // Drawing can throw between BeginScene and EndScene. The catch closes the scene before it passes
  // the error on, so the pair stays matched and a later DrawScene can begin again.
  try {
    if (sky_ && SkyEnabled) {
      sky_->UpdateFrames();
      sky_->Render(*dev);
    }
    if (background_) dev->CopyRects(*background_, 0, 0, background_->Width, background_->Height, 0, 0);
    if (root_) {
      root_->UpdateFrames();
      root_->Render(*dev);
      if (gizmo_) {
        // Over everything.
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        gizmo_->UpdateFrames();
        gizmo_->Render(*dev);
        // Depth testing and writing come back on here, or the axis lines below and the next frame
        // would ignore depth.
        dev->SetRenderState(D3DRS_ZENABLE, 1);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
      }
      DrawAxisLine({0, 0, 0}, {50, 0, 0}, 0x008080);
      DrawAxisLine({0, 0, 0}, {0, 50, 0}, 0x008080);
      DrawAxisLine({0, 0, 0}, {0, 0, 50}, 0x008080);
      for (const Line3D& l : lines_) DrawAxisLine(l.From, l.To, l.Color);
    }
  } catch (...) {
    dev->EndScene();
    throw;
  }
  dev->EndScene();
  PresentFrame(hwnd_);
}

void Dx8Engine::DrawAxisLine(const D3DVECTOR& from, const D3DVECTOR& to, std::int32_t colour) {
  auto dev = Globals().g_dev;
  if (!dev) return;
  D3DMATERIAL8 m;
  // The line's colour comes from the material. It is put into both ambient and diffuse, so that it
  // shows under the general light as well as under the scene's lights.
  m.Diffuse = m.Ambient = Colour(colour);
  m.Specular = m.Emissive = {0, 0, 0, 0};
  m.Power = 0;
  dev->SetMaterial(m);
  MeshVertex v[3];
  v[0].x = from.x, v[0].y = from.y, v[0].z = from.z;
  v[1].x = to.x, v[1].y = to.y, v[1].z = to.z;
  // Drawn with the root's matrix, so the axes and added lines turn and move with the scene.
  dev->SetTransform(D3DTS_WORLD, root_ ? root_->GetMatrix() : D3DXMatrixIdentity());
  dev->SetVertexShader(kMeshFVF);
  dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(MeshVertex));
}

void Dx8Engine::BackGroundImage(const std::string& path) {
  // The old picture goes first, so an empty path removes the background. A missing or unreadable
  // file does the same and raises no error to the caller.
  background_.reset();
  background_picture_.reset();
  try {
    auto dev = Globals().g_dev;
    std::error_code ec;
    if (path.empty() || !dev || !std::filesystem::is_regular_file(path, ec)) return;
    background_picture_ = LoadTexture(dev.get(), path);
    background_image_ = path;
    StretchBackground();
  } catch (const std::exception&) {
  }
}

void Dx8Engine::StretchBackground() {
  background_.reset();
  if (!background_picture_ || host_ == nullptr) return;
  const int w = static_cast<int>(host_->ScaleWidth()), h = static_cast<int>(host_->ScaleHeight());
  const Direct3DTexture8& pic = *background_picture_;
  if (w <= 0 || h <= 0 || pic.Width() <= 0 || pic.Height() <= 0) return;
  auto surface = std::make_unique<Direct3DSurface8>();
  surface->Width = w, surface->Height = h;
  surface->Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // Nearest texel, as point filtering does.
  for (int y = 0; y < h; ++y) {
    // Scales the row down to the picture: with 100 picture rows and h = 300, y = 299 gives 29900 /
    // 300 = 99, the last row. The product is taken in long long so that large sizes cannot
    // overflow int.
    const int ty = static_cast<int>(static_cast<long long>(y) * pic.Height() / h);
    for (int x = 0; x < w; ++x) {
      const int tx = static_cast<int>(static_cast<long long>(x) * pic.Width() / w);
      surface->Pixels[static_cast<std::size_t>(y) * w + x] =
          pic.Texels()[static_cast<std::size_t>(ty) * pic.Width() + tx];
    }
  }
  background_ = std::move(surface);
}

void Dx8Engine::AddSkyMap(const std::string& SkyFile, const std::string& frame) {
  std::string path = SkyFile;
  const bool rooted = (path.size() > 1 && path[1] == ':') || (!path.empty() && path[0] == '/');
  if (!rooted) path = Globals().g_mediaPath + path;
  auto sky = std::make_shared<CD3DFrame>();
  // The new sky is loaded before sky_ is touched, so a file that fails leaves the old sky in
  // place.
  if (!sky->InitFromFile(path, nullptr, nullptr)) throw base::Error(5, "The sky file could not be loaded: " + path);
  sky->ObjectName = "Sky-" + frame;
  sky->HasSkyBox = true;
  sky_ = sky;
  SkyEnabled = true;
}

void Dx8Engine::UpdateNormals(std::int16_t Flip) {
  if (!root_) throw base::Error(91);
  if (Flip != 0) {
    root_->FlipNormals();
  } else {
    root_->ComputeNormals();
  }
}

void Dx8Engine::SetupVertexFog(std::int32_t Color, std::int32_t Mode, bool UseRange, float Density) {
  auto dev = Globals().g_dev;
  if (!dev) throw base::Error(91);
  auto bits = [](float f) {
    std::uint32_t u;
    static_assert(sizeof u == sizeof f);
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  dev->SetRenderState(D3DRS_FOGENABLE, 1);
  dev->SetRenderState(D3DRS_FOGCOLOR, static_cast<std::uint32_t>(Color));
  dev->SetRenderState(D3DRS_FOGVERTEXMODE, static_cast<std::uint32_t>(Mode));
  // Linear fog takes its fixed start and end of 0.5 and 0.8 and ignores Density; the other modes
  // set only the density.
  if (Mode == 3) {
    dev->SetRenderState(D3DRS_FOGSTART, bits(0.5f));
    dev->SetRenderState(D3DRS_FOGEND, bits(0.8f));
  } else {
    dev->SetRenderState(D3DRS_FOGDENSITY, bits(Density));
  }
  if (UseRange) dev->SetRenderState(D3DRS_RANGEFOGENABLE, 1);
}

void Dx8Engine::Globalillumination(std::int16_t value) {
  static constexpr std::int32_t kPresets[] = {0xC0C0C0, 0xFFFFFF, 0x808080, 0x808000, 0};
  if (value >= 0 && value <= 4) ambient_ = kPresets[value];
}

// ---- lights ----------------------------------------------------------------------------------

D3DLIGHT8& Dx8Engine::LightAt(std::int32_t Index) {
  // Light ids start at 1, so id 1 is lights_[0]. The reference points into the vector and holds
  // only until Light_Add resizes it.
  if (Index < 1 || Index > static_cast<std::int32_t>(lights_.size())) throw base::Error(9);
  return lights_[static_cast<std::size_t>(Index - 1)];
}

const D3DLIGHT8& Dx8Engine::Light(std::int32_t Index) const {
  return const_cast<Dx8Engine*>(this)->LightAt(Index);
}

std::int32_t Dx8Engine::Light_Add(std::int32_t LightType) {
  // The new id comes from LightsCount, not from the vector's size; if the count was lowered, the
  // resize drops the lights above it. The light starts black and off, and the device learns of it
  // only through Light_Update.
  const std::int32_t n = std::max(0, LightsCount) + 1;
  lights_.resize(static_cast<std::size_t>(n));
  light_on_.resize(static_cast<std::size_t>(n));
  D3DLIGHT8 fresh;
  fresh.Type = static_cast<std::uint32_t>(LightType);
  fresh.Diffuse = fresh.Specular = fresh.Ambient = {0, 0, 0, 0};
  fresh.Position = fresh.Direction = {0, 0, 0};
  lights_.back() = fresh;
  light_on_.back() = false;
  LightsCount = n;
  return n;
}

void Dx8Engine::Light_Color(std::int32_t Index, std::int32_t Ambient, std::int32_t Diffuse,
                            std::int32_t Specular) {
  D3DLIGHT8& l = LightAt(Index);
  l.Ambient = Colour(Ambient);
  l.Diffuse = Colour(Diffuse);
  l.Specular = Colour(Specular);
  // Setting the colours also sets the range to 1000, so Light_Range has to be called after this
  // for another range to hold.
  l.Range = 1000;
}

void Dx8Engine::Light_Direction(std::int32_t Index, float x, float y, float z) {
  LightAt(Index).Direction = D3DXVec3Normalize({x, y, z});
}
void Dx8Engine::Light_Position(std::int32_t Index, float x, float y, float z) {
  LightAt(Index).Position = {x, y, z};
}
void Dx8Engine::Light_Range(std::int32_t Index, float Range) { LightAt(Index).Range = Range; }
void Dx8Engine::Light_Attenuation(std::int32_t Index, float a0, float a1, float a2) {
  D3DLIGHT8& l = LightAt(Index);
  l.Attenuation0 = a0, l.Attenuation1 = a1, l.Attenuation2 = a2;
}
void Dx8Engine::Light_SetSPOT(std::int32_t Index, float FallOff, float Theta, float Phi) {
  D3DLIGHT8& l = LightAt(Index);
  l.Falloff = FallOff;
  l.Theta = Theta * kPiFourDigits / 180;
  l.Phi = Phi * kPiFourDigits / 180;
}

void Dx8Engine::Light_Update(std::int32_t Index, bool OnOff) {
  // Sends the stored copy to the device; the other setters only change that copy. The on/off flag
  // is kept so that SendLights can bring the same lights back after a reset.
  D3DLIGHT8& l = LightAt(Index);
  auto dev = Globals().g_dev;
  if (!dev) throw base::Error(91);
  dev->SetLight(static_cast<std::uint32_t>(Index), l);
  dev->LightEnable(static_cast<std::uint32_t>(Index), OnOff);
  light_on_[static_cast<std::size_t>(Index - 1)] = OnOff;
}

// ---- camera and input ------------------------------------------------------------------------

void Dx8Engine::SetCameraView(float x, float y, float z) {
  eye_ = {x, y, z};
  RestoreRenderStates();
}

void Dx8Engine::ClipPlanes(float z_near, float z_far) {
  // Negated comparisons refuse NaN as well. The new planes reach a running device at once,
  // otherwise with the next RestoreRenderStates.
  if (!(z_near > 0) || !(z_far > z_near) || !std::isfinite(z_far)) throw base::Error(5);
  z_near_ = z_near;
  z_far_ = z_far;
  if (ready_ && host_ != nullptr) RestoreRenderStates();
}

void Dx8Engine::GetCameraView(float& x, float& y, float& z) const {
  x = eye_.x, y = eye_.y, z = eye_.z;
}

void Dx8Engine::SetCamera(float x1, float y1, float z1, float, float, float, float, float, float) {
  auto dev = Globals().g_dev;
  if (!dev) return;
  // Turns the view held in g_viewMatrix without storing the result, so calls in a row do not add
  // up. x1 is the yaw, y1 the pitch and z1 the roll, in degrees.
  const D3DMATRIX turn = D3DXMatrixRotationYawPitchRoll(x1 * kPiFourDigits / 180, y1 * kPiFourDigits / 180, z1 * kPiFourDigits / 180);
  dev->SetTransform(D3DTS_VIEW, D3DXMatrixMultiply(Globals().g_viewMatrix, turn));
}

void Dx8Engine::MouseHandle(std::int16_t, std::int16_t, std::int16_t, float, float) {}

void Dx8Engine::MousePan(float x, float y) {
  const float dx = x - last_x_, dy = y - last_y_;
  last_x_ = x, last_y_ = y;
  const float height = host_ != nullptr ? static_cast<float>(host_->ScaleHeight()) : 0.0f;
  // Scene units for one pixel: with eye_.z = -10 and a height of 400 it is 0.025, so dragging 40
  // pixels right moves the eye 1 unit left. Without a host or a height it is 0 and the eye stays.
  const float scale = height > 0 ? std::abs(eye_.z) / height : 0.0f;
  // The scene follows the pointer: the eye moves the other way.
  SetCameraView(eye_.x - dx * scale, eye_.y + dy * scale, eye_.z);
}

void Dx8Engine::Window_KeyDown(std::int32_t KeyCode) {
  // Presses count only in the esUseKeys state, but Window_KeyUp clears them in any state, so a key
  // released after the state changes does not stay down.
  if (EditState != esUseKeys) return;
  if (KeyCode < 0 || KeyCode > 256) throw base::Error(9);
  keys_[KeyCode] = true;
}

void Dx8Engine::Window_KeyUp(std::int32_t KeyCode) {
  if (KeyCode < 0 || KeyCode > 256) throw base::Error(9);
  keys_[KeyCode] = false;
}

void Dx8Engine::UpdateKeyboardCamera() {
  if (EditState != esUseKeys) return;
  auto dev = Globals().g_dev;
  if (!dev) return;
  float step = FrameTimer(7) * 1.3f;
  if (step < 0) return;
  if (InitGlobals().g_devType == 2) step = 0.05f;
  const float m = LinearSpeed * step, r = RotationSpeed * step;
  // The velocities of the last call are scaled by InertiaSpeed before the keys add to them. With a
  // value below 1 the movement fades after a key is let go and does not stop at once.
  kb_vel_ = D3DXVec3Scale(kb_vel_, InertiaSpeed);
  kb_yaw_rate_ *= InertiaSpeed;
  kb_pitch_rate_ *= InertiaSpeed;
  // Key, component (0-2 velocity, 3 yaw rate, 4 pitch rate), sign.
  static constexpr struct {
    int key, what;
    float sign;
  } kKeys[] = {{53, 0, 1},  {52, 0, -1}, {33, 1, 1},  {34, 1, -1}, {38, 2, 1},
               {40, 2, -1}, {39, 3, 1},  {37, 3, -1}, {90, 4, 1},  {65, 4, -1}};
  for (const auto& k : kKeys) {
    if (!keys_[k.key]) continue;
    float* target = k.what == 0   ? &kb_vel_.x
                    : k.what == 1 ? &kb_vel_.y
                    : k.what == 2 ? &kb_vel_.z
                    : k.what == 3 ? &kb_yaw_rate_
                                  : &kb_pitch_rate_;
    *target += k.sign * m;
  }
  // The velocity is turned by the camera of the previous call, so movement follows the camera's
  // own axes. TransformNormal leaves the translation out, as a direction needs.
  const D3DVECTOR d = D3DXVec3TransformNormal(D3DXVec3Scale(kb_vel_, m), kb_camera_);
  kb_pos_ = D3DXVec3Add(kb_pos_, d);
  if (kb_pos_.y < MinPositionY) kb_pos_.y = MinPositionY;
  kb_yaw_ += kb_yaw_rate_ * r;
  kb_pitch_ += kb_pitch_rate_ * r;
  constexpr float kHalfTurn = 3.1415f / 2;
  if (kb_pitch_ < 0) kb_pitch_ = 0;
  if (kb_pitch_ > kHalfTurn) kb_pitch_ = kHalfTurn;
  // Scaling about the origin, then the turn, then the move.
  kb_camera_ = D3DXMatrixMultiply(
      D3DXMatrixMultiply(D3DXMatrixScaling(ClipDepth, ClipDepth, ClipDepth),
                         D3DXMatrixRotationYawPitchRoll(kb_yaw_, kb_pitch_, 0)),
      D3DXMatrixTranslation(kb_pos_.x, kb_pos_.y, kb_pos_.z));
  D3DMATRIX view;
  // The view is the inverse of the camera's placement. A ClipDepth of 0 would leave nothing to
  // invert, and the view already set then stays.
  if (!D3DXMatrixInverse(view, nullptr, kb_camera_)) return;
  dev->SetTransform(D3DTS_VIEW, view);
}

void Dx8Engine::Window_MouseDown(std::int32_t, std::int32_t, float x, float y) {
  last_x_ = x, last_y_ = y;
  dragging_ = true;
}

void Dx8Engine::Window_MouseMove(const std::string& strAction, const std::string& strAxe,
                                 std::int32_t Button, std::int32_t, float x, float y) {
  // A move with no button down ends the drag, which covers a release the window never heard of.
  if (Button == 0) dragging_ = false;
  if (!dragging_ || strAction.empty()) return;
  ManipulateFrame(RoundEven(x), RoundEven(y), strAction, strAxe);
  DrawScene();
}

void Dx8Engine::Window_MouseUp(std::int32_t, std::int32_t, float, float) { dragging_ = false; }

void Dx8Engine::ManipulateFrame(std::int32_t x, std::int32_t y, const std::string& action,
                                const std::string& axe) {
  // Applies one step of a drag: the pointer's way since the last step becomes a turn, shift or
  // scale of the target, with turns and shifts limited to the axes named in `axe`. The target is
  // the whole scene unless MoveSingleFrame names a frame; LockRootFrame blocks only the whole
  // scene.
  const float dx = static_cast<float>(x) - last_x_, dy = static_cast<float>(y) - last_y_;
  CD3DFramePtr target;
  if (MoveSingleFrame.empty()) {
    if (LockRootFrame) return;
    target = root_;
  } else if (root_) {
    target = root_->FindChildObject(MoveSingleFrame).frame;
  }
  if (!target) return;
  const std::string axes = Upper(axe.empty() ? "XYZ" : axe);
  const bool X = axes.find('X') != std::string::npos, Y = axes.find('Y') != std::string::npos,
             Z = axes.find('Z') != std::string::npos, All = X && Y && Z;
  const std::string act = Upper(action);
  auto dev = Globals().g_dev;
  if (act == "ROTATE") {
    const float d = std::sqrt(dx * dx + dy * dy);
    // The angle d / r stays below 1 radian however long the drag: 50 pixels give 50 / 70.7 =
    // 0.707. The test for d == 0 has to come before the divisions by d.
    const float r = std::sqrt(50.0f * 50.0f + d * d);
    if (d == 0 || r == 0) return;
    const float angle = d / r;
    // The axis is at right angles to the drag: a sideways drag turns about y, an upright one about
    // x. If Z is chosen without Y, the upright part drives z as well.
    const D3DVECTOR v{-dy / d, -dx / d, (Z && !Y) ? -dy / d : 0.0f};
    if (!dev) return;
    Globals().g_viewMatrix = dev->GetTransform(D3DTS_VIEW);
    // The axis is carried through both matrices as two points, its end and the origin. Their
    // difference drops the translations and leaves only the direction.
    const D3DVECTOR p1w = D3DXVec3TransformCoord(v, Globals().g_viewMatrix);
    const D3DVECTOR p0w = D3DXVec3TransformCoord({0, 0, 0}, Globals().g_viewMatrix);
    target->UpdateFrames();
    const D3DVECTOR p1 = target->InverseTransformCoord(p1w), p0 = target->InverseTransformCoord(p0w);
    const D3DVECTOR a = D3DXVec3Subtract(p1, p0);
    if (All) {
      target->AddRotation(0, a.x, a.y, a.z, angle);
    } else {
      if (X) target->AddRotation(0, a.x, 0, 0, angle);
      if (Y) target->AddRotation(0, 0, a.y, 0, angle);
      if (Z) target->AddRotation(0, 0, 0, a.z, angle);
    }
    if (sky_) sky_->AddRotation(0, 0, a.y, 0, angle);
  } else if (act == "MOVE") {
    if (!dev) return;
    CD3DPick pick;
    target->UpdateFrames();
    // The shift is the difference between the points under the old and the new pointer, both taken
    // at the same eye_.z. A result that is not finite is dropped below, since it would spoil the
    // frame's matrix.
    const D3DVECTOR p1 = pick.GetXYZ(*dev, *target, last_x_, last_y_, eye_.z);
    const D3DVECTOR p2 = pick.GetXYZ(*dev, *target, static_cast<float>(x), static_cast<float>(y), eye_.z);
    const D3DVECTOR t{p2.x - p1.x, p2.y - p1.y, (Z && !Y) ? p2.y - p1.y : p2.z - p1.z};
    if (!(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z))) return;
    if (All) {
      target->AddTranslation(0, t.x, t.y, t.z);
    } else {
      if (X) target->AddTranslation(0, t.x, 0, 0);
      if (Y) target->AddTranslation(0, 0, t.y, 0);
      if (Z) target->AddTranslation(0, 0, 0, t.z);
    }
  } else if (act == "SCALE") {
    float s = target->GetScale();
    // Moving up, or staying level, grows the frame by 0.05 and moving down shrinks it. A scale of
    // exactly 0 would flatten it and leave no inverse, so 0.0001 stands in.
    s += last_y_ >= static_cast<float>(y) ? 0.05f : -0.05f;
    if (s == 0) s = 0.0001f;
    target->AddScale(0, s, s, s);
  }
  // The gizmo's own scale goes in front of the target's matrix, so it follows the frame without
  // losing the size ResetAxes gave it.
  if (gizmo_ && gizmo_->Enabled) {
    const float g = gizmo_->GetScale();
    gizmo_->SetMatrix(D3DXMatrixMultiply(D3DXMatrixScaling(g, g, g), target->GetMatrix()));
  }
  last_x_ = static_cast<float>(x), last_y_ = static_cast<float>(y);
}

// ---- frames ------------------------------------------------------------------------------------

void Dx8Engine::ClearScene() {
  // Empties the scene but leaves camera, lights and background alone. root_ is not entered in
  // frames_, so it has no id and FrameByName does not find it by way of the list.
  if (!ready_) return;
  frames_.clear();
  meshes_.clear();
  lines_.clear();
  nlines = 0;
  if (gizmo_) gizmo_->Enabled = false;
  sky_.reset();
  if (root_) root_->Destroy();
  root_ = std::make_shared<CD3DFrame>();
  root_->ObjectName = "Root";
}

std::int16_t Dx8Engine::newFrame(const std::string& FrameName) {
  // Ids are 16-bit, so the list stops at 32767 entries. The id returned is the entry's position
  // plus one and holds only until the lists are rebuilt, as Frame_Remove and a scene load do.
  if (frames_.size() >= 32767) throw base::Error(6);
  auto f = std::make_shared<CD3DFrame>();
  if (root_) root_->AddChild(f);
  f->ObjectName = FrameName;
  frames_.push_back(f);
  return Frame_Count();
}

std::int16_t Dx8Engine::NewChildFrame(const std::string& MainFrame, const std::string& FrameName) {
  CD3DFramePtr parent = FrameByName(MainFrame);
  if (!parent) return 0;
  if (frames_.size() >= 32767) throw base::Error(6);
  auto f = std::make_shared<CD3DFrame>();
  parent->AddChild(f);
  f->ObjectName = FrameName;
  frames_.push_back(f);
  return Frame_Count();
}

std::int16_t Dx8Engine::GetFrameID(const std::string& FrameName) const {
  for (std::size_t i = 0; i < frames_.size(); ++i)
    if (SameText(frames_[i]->ObjectName, FrameName)) return static_cast<std::int16_t>(i + 1);
  return 0;
}

std::int16_t Dx8Engine::GetMeshID(const std::string& MeshName) const {
  long n = 0;
  // A number in range is taken as an id before any name is tried, so with three meshes the text 2
  // means the second one, even if another is named 2. The text 0 gives 0, no mesh.
  if (AsNumber(MeshName, n) && n >= 0 && n <= Mesh_Count()) return static_cast<std::int16_t>(n);
  for (std::size_t i = 0; i < meshes_.size(); ++i)
    if (meshes_[i] && SameText(meshes_[i]->ObjectName, MeshName)) return static_cast<std::int16_t>(i + 1);
  return 0;
}

CD3DFramePtr Dx8Engine::FrameByName(const std::string& name) const {
  const std::int16_t id = GetFrameID(name);
  return id == 0 ? nullptr : frames_[static_cast<std::size_t>(id - 1)];
}

CD3DMeshPtr Dx8Engine::MeshByName(const std::string& name) const {
  const std::int16_t id = GetMeshID(name);
  return id == 0 ? nullptr : meshes_[static_cast<std::size_t>(id - 1)];
}

std::string Dx8Engine::Frame_Name(std::int16_t id) const {
  const CD3DFramePtr f = Frame_GetObject(id);
  return f ? f->ObjectName : std::string();
}

void Dx8Engine::Frame_Name(std::int16_t id, const std::string& value) {
  if (CD3DFramePtr f = Frame_GetObject(id)) f->ObjectName = value;
}

CD3DFramePtr Dx8Engine::Frame_GetObject(std::int16_t i) const {
  if (i < 1 || i > Frame_Count()) return nullptr;
  return frames_[static_cast<std::size_t>(i - 1)];
}

CD3DMeshPtr Dx8Engine::Mesh_GetObject(std::int16_t i) const {
  if (i < 1 || i > Mesh_Count()) return nullptr;
  return meshes_[static_cast<std::size_t>(i - 1)];
}

bool Dx8Engine::Frame_Visible(const std::string& FrameName) const {
  const CD3DFramePtr f = FrameByName(FrameName);
  return f && f->Enabled;
}

void Dx8Engine::Frame_Visible(const std::string& FrameName, bool value) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->Enabled = value;
}

void Dx8Engine::Frame_Translate(const std::string& FrameName, float x, float y, float z) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->AddTranslation(0, x, y, z);
}

void Dx8Engine::Frame_Rotate(const std::string& FrameName, float x, float y, float z, float Angle) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->AddRotation(0, x, y, z, Angle * kPiFourDigits / 180);
}

void Dx8Engine::Frame_Scale(const std::string& Name, float Scala) {
  if (CD3DFramePtr f = FrameByName(Name)) f->SetScale(Scala, true);
}

void Dx8Engine::Frame_GetBoundingBox(const std::string& FrameName, float& xmin, float& ymin,
                                     float& zmin, float& xmax, float& ymax, float& zmax) const {
  const CD3DFramePtr f = FrameByName(FrameName);
  if (!f) return;
  D3DVECTOR mn = MinStartVector(), mx = MaxStartVector();
  f->GetLocalBox(mn, mx, D3DXMatrixIdentity());
  xmin = mn.x, ymin = mn.y, zmin = mn.z, xmax = mx.x, ymax = mx.y, zmax = mx.z;
}

void Dx8Engine::RegisterFrameTree(const CD3DFramePtr& frame) {
  // Adds what lies below a frame, but not the frame itself: each child, then that child's subtree,
  // and last the meshes. Frames are therefore listed before their descendants, while a child's
  // meshes come before its parent's.
  for (std::int32_t i = 0; i < frame->GetChildFrameCount(); ++i) {
    frames_.push_back(frame->GetChildFrame(i));
    RegisterFrameTree(frame->GetChildFrame(i));
  }
  for (std::int32_t i = 0; i < frame->GetChildMeshCount(); ++i) meshes_.push_back(frame->GetChildMesh(i));
}

void Dx8Engine::Frame_Remove(const std::string& FrameName) {
  if (!root_ || !root_->RemoveChild(FrameName)) return;
  // A removed frame takes its branch along, so both lists are built afresh from the tree. Ids kept
  // from before may now mean other frames or meshes.
  if (gizmo_) gizmo_->Enabled = false;
  frames_.clear();
  meshes_.clear();
  RegisterFrameTree(root_);
}

std::string Dx8Engine::Frame_GetRoot(const std::string& FrameName) const {
  if (!root_) return FrameName;
  // Finds the branch directly under the root that holds the frame and returns that branch's name.
  // A name found in none comes back unchanged.
  for (std::int32_t i = 0; i < root_->GetChildFrameCount(); ++i) {
    const CD3DFramePtr top = root_->GetChildFrame(i);
    if (top->FindChildParent(FrameName)) return top->ObjectName;
  }
  return FrameName;
}

bool Dx8Engine::Frame_Select(const std::string& FrameName) const {
  const CD3DFramePtr f = FrameByName(FrameName);
  return f && f->Selected;
}

void Dx8Engine::Frame_Select(const std::string& FrameName, bool value) {
  // Not const, because ResetAxes overwrites it with the id of the top frame. There is one gizmo
  // for all frames, so deselecting one hides it even while another is still selected.
  std::int16_t id = GetFrameID(FrameName);
  if (id == 0) return;
  frames_[static_cast<std::size_t>(id - 1)]->Selected = value;
  if (gizmo_) gizmo_->Enabled = value;
  if (value) ResetAxes(id);
}

bool Dx8Engine::Frame_BoundingBoxEnabled(const std::string& FrameName) const {
  const CD3DFramePtr f = FrameByName(FrameName);
  return f && f->BoundingBoxEnabled;
}

void Dx8Engine::Frame_BoundingBoxEnabled(const std::string& FrameName, bool value) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->BoundingBoxEnabled = value;
}

void Dx8Engine::ClearSelections() {
  for (const CD3DFramePtr& f : frames_) f->Selected = false, f->BoundingBoxEnabled = false;
  for (const CD3DMeshPtr& m : meshes_)
    if (m) m->SelectedFace = 0;
  if (gizmo_) gizmo_->Enabled = false;
}

void Dx8Engine::ShowObjectTree(base::Object& Control) {
  if (!root_) return;
  // The control is told apart by its members: one with Nodes gets a Root node and the tree under
  // it, one with AddItem is cleared and filled instead. Any other is left alone.
  if (Control.GetMemberId("Nodes") != base::kNoMember) {
    const base::Variant nodes = base::CallByName(Control, "Nodes", base::InvokeKind::PropertyGet);
    base::CallByName(nodes, "Clear", base::InvokeKind::Method);
    base::Variant args[] = {base::Variant::Missing(), base::Variant::Missing(), base::Variant(std::string("Root")),
                            base::Variant(std::string("Scena"))};
    base::CallByName(nodes, "Add", base::InvokeKind::Method, args);
    root_->ResolveTree(Control, "Root", 1);
  } else if (Control.GetMemberId("AddItem") != base::kNoMember) {
    base::CallByName(Control, "Clear", base::InvokeKind::Method);
    root_->ResolveTree(Control, "", 3);
  }
}

std::string Dx8Engine::GetObjectByKey(const std::string& Key, std::int32_t& ObjType) const {
  // ObjType goes both ways: 0 searches frames and then meshes, 1 frames only, 2 meshes only, and a
  // match sets it to the kind found. Without a match the result is empty and ObjType stays.
  if (ObjType == 0 || ObjType == 1) {
    for (const CD3DFramePtr& f : frames_) {
      if (f && SameText(f->TreeKey, Key)) {
        ObjType = 1;
        return f->ObjectName;
      }
    }
  }
  if (ObjType == 0 || ObjType == 2) {
    for (const CD3DMeshPtr& m : meshes_) {
      if (m && SameText(m->TreeKey, Key)) {
        ObjType = 2;
        return m->ObjectName;
      }
    }
  }
  return {};
}

// ---- knots, pivot and the axes gizmo ---------------------------------------------------------

void Dx8Engine::Frame_SetPivot(const std::string& FrameName, float x, float y, float z) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->SetOrientationCenter({x, y, z});
}

void Dx8Engine::Frame_UpdateKnots(const std::string& FrameName) {
  std::int16_t id = GetFrameID(FrameName);
  if (id == 0) return;
  ResetAxes(id);
  if (CD3DFramePtr f = Frame_GetObject(id)) f->UpdateKnots();
}

void Dx8Engine::Frame_KSetOrg(const std::string& FrameName, std::int32_t value) {
  if (CD3DFramePtr f = FrameByName(FrameName)) f->KSetOrg(value);
}

void Dx8Engine::Frame_KMove(const std::string& FrameName, float x, float y, float z) {
  std::int16_t id = GetFrameID(FrameName);
  if (id == 0) return;
  // The move comes before ResetAxes, since that call changes id to the top frame's and measures
  // the box as it then stands.
  frames_[static_cast<std::size_t>(id - 1)]->KMove(x, y, z);
  ResetAxes(id);
}

void Dx8Engine::Frame_KRotate(const std::string& FrameName, float x, float y, float z) {
  std::int16_t id = GetFrameID(FrameName);
  if (id == 0) return;
  frames_[static_cast<std::size_t>(id - 1)]->KRotate(x, y, z);
  ResetAxes(id);
}

std::string Dx8Engine::NextFrameName(const std::string& name) {
  std::size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == name.size()) return name + "1";
  // Digit by digit, so a long run of digits cannot overflow.
  std::string digits = name.substr(i);
  std::size_t k = digits.size();
  while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
  // All digits were nines and are zeros by now, so one more is needed: Box99 becomes Box00 and
  // then Box100.
  if (k == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[k - 1];
  }
  // The number's text carries no leading zeros: Tree09 gives Tree10, Tree007 Tree8.
  const std::size_t nz = digits.find_first_not_of('0');
  return name.substr(0, i) + (nz == std::string::npos ? "0" : digits.substr(nz));
}

void Dx8Engine::Frame_KAction(const std::string& FrameName, const std::string& Action, std::int32_t Knot,
                              float x, float y, float z, bool Copy) {
  std::int16_t id = GetFrameID(FrameName);
  if (id == 0) return;
  if (Copy) {
    // With Copy the action falls on a clone and the original stays as it is. The name counts up
    // until no frame has it: a clone named Tree1, with Tree2 taken, becomes Tree3.
    CD3DFramePtr clone = frames_[static_cast<std::size_t>(id - 1)]->Clone();
    if (!clone) clone = std::make_shared<CD3DFrame>();
    std::string name = clone->ObjectName;
    do {
      name = NextFrameName(name);
    } while (GetFrameID(name) != 0);
    if (frames_.size() >= 32767) throw base::Error(6);
    clone->ObjectName = name;
    frames_.push_back(clone);
    if (root_) root_->AddChild(clone);
    id = Frame_Count();
  }
  CD3DFrame& f = *frames_[static_cast<std::size_t>(id - 1)];
  f.KSetOrg(Knot);
  const std::string act = Upper(Action);
  if (act == "MOVE") {
    f.KMove(x, y, z);
  } else if (act == "ROTATE") {
    f.KRotate(x, y, z);
  } else if (act == "SCALE") {
    f.KScale(x, y, z);
  }
  ResetAxes(id);
}

void Dx8Engine::ResetAxes(std::int16_t& s) {
  // Puts the gizmo on the top-level frame that holds the given one and hands that frame's id back
  // through s, or 0 if its name is not found. The frame's box is measured afresh, stored as its
  // extents, and gives the gizmo its size.
  if (s < 1 || s > Frame_Count()) throw base::Error(9);
  s = GetFrameID(Frame_GetRoot(frames_[static_cast<std::size_t>(s - 1)]->ObjectName));
  if (s == 0) return;
  CD3DFrame& f = *frames_[static_cast<std::size_t>(s - 1)];
  // The corners start inside out, so that the first point measured replaces both. This works for
  // coordinates within 32000 of the origin.
  D3DVECTOR mn{32000, 32000, 32000}, mx{-32000, -32000, -32000};
  f.GetLocalBox(mn, mx, D3DXMatrixIdentity());
  f.SetExtents(mn, mx);
  float size = std::max({std::abs(mx.x - mn.x), 0.0f, std::abs(mx.z - mn.z)});
  BuildAxesGizmo(size);
  // On the frame, at the gizmo's scale, as a drag step places it.
  const float g = gizmo_->GetScale();
  gizmo_->SetMatrix(D3DXMatrixMultiply(D3DXMatrixScaling(g, g, g), f.GetMatrix()));
}

void Dx8Engine::BuildAxesGizmo(float& size) {
  // Meshes are made only at size 1 or when there is no gizmo yet; another size just rescales the
  // one that exists. The caller's size changes only when it was 0.
  if (size == 0) size = 1;
  if (size != 1 && gizmo_) {
    gizmo_->SetScale(size, false);
    return;
  }
  const bool enabled = gizmo_ && gizmo_->Enabled;
  if (gizmo_) gizmo_->Destroy();
  gizmo_ = std::make_shared<CD3DFrame>();
  gizmo_->Enabled = enabled;
  D3DMATERIAL8 m;
  m.Diffuse = {0.753f, 0.753f, 0.753f, 1.0f};
  m.Specular = {0.753f, 0.753f, 0.753f, 0.435f};
  m.Emissive = {0, 0, 0, 0};
  m.Power = 100;
  constexpr float kQuarter = 3.1415f / 2;
  const struct {
    const char* name;
    D3DCOLORVALUE colour;
    D3DVECTOR axis;
  } axes[] = {{"AX", {1, 0, 0, 0}, {1, 0, 0}}, {"AY", {0, 1, 0, 0}, {0, 1, 0}}, {"AZ", {0, 0, 1, 0}, {0, 0, 1}}};
  const float s = 1;
  for (const auto& a : axes) {
    auto frame = std::make_shared<CD3DFrame>();
    gizmo_->AddChild(frame);
    m.Ambient = a.colour;
    const std::string base = a.name;
    const struct {
      std::string name;
      D3DXMeshPtr mesh;
      float z;
    } parts[] = {{base, D3DXCreateCylinder(s / 90, s / 90, s, 8, 1), 0},
                 {base + "Arrow", D3DXCreateCylinder(s / 40, 0.001f, s / 4, 8, 1), s * 0.5f},
                 {base + "Ball", D3DXCreateSphere(s / 40, 8, 8), -s * 0.5f}};
    for (const auto& p : parts) {
      CD3DMeshPtr mesh = frame->AddD3DXMesh(p.mesh);
      mesh->ObjectName = p.name;
      mesh->NewMaterial();
      mesh->SetMaterial(0, m);
      if (p.z != 0) mesh->Translate(0, 0, p.z);
    }
    frame->SetOrientation(D3DXQuaternionRotationAxis(a.axis, kQuarter));
  }
  gizmo_->SetOrientation(D3DXQuaternionRotationAxis({1, 0, 0}, kQuarter));
  if (size != 1) gizmo_->SetScale(size, false);
}

void Dx8Engine::GetAxeFromXY(float x, float y, std::string& FrameName, std::string& MeshName) {
  auto dev = Globals().g_dev;
  // The names are written only on a hit, so the caller's values survive a miss. UpdateFrames has
  // to run before the pick, which works from the frames' matrices.
  if (!ready_ || !dev || !gizmo_ || !gizmo_->Enabled) return;
  CD3DPick pick;
  gizmo_->UpdateFrames();
  pick.ViewportPick(*dev, *gizmo_, x, y);
  const std::int32_t i = pick.FindNearest();
  if (i < 0) return;
  FrameName = pick.GetFrame(i)->ObjectName;
  MeshName = pick.GetMesh(i)->ObjectName;
}

void Dx8Engine::Frame_TransformCoord(const std::string& FrameName, float& x, float& y, float& z) const {
  // Looked up on every call: a kept index would outlive renames and removals.
  const CD3DFramePtr f = FrameByName(FrameName);
  if (!f) return;
  const D3DVECTOR v = f->TransformCoord({x, y, z});
  x = v.x, y = v.y, z = v.z;
}

std::string Dx8Engine::GenerateHandle() const { return RandomHex(); }

std::int32_t Dx8Engine::InvertRGB(std::int32_t Color) { return SwapRedBlue(Color); }

// ---- meshes ------------------------------------------------------------------------------------

std::int16_t Dx8Engine::NewMesh() {
  if (meshes_.size() >= 32767) throw base::Error(6);
  // The null entry reserves the id before the mesh exists, so code that walks meshes_ has to allow
  // for null.
  meshes_.push_back(nullptr);
  return static_cast<std::int16_t>(meshes_.size());
}

std::int16_t Dx8Engine::AddUserMesh(const std::string& FrameName, const std::string& Name,
                                    D3DXMeshPtr Mesh, std::int32_t FrameID) {
  std::int16_t fid = 0;
  if (FrameID == 0) {
    fid = GetFrameID(FrameName);
  } else if (FrameID > 0 && FrameID <= Frame_Count()) {
    fid = static_cast<std::int16_t>(FrameID);
  }
  // Frame and mesh are both checked before NewMesh, so a refused call leaves no empty slot behind.
  if (fid == 0 || !Mesh) return 0;
  const CD3DFramePtr frame = frames_[static_cast<std::size_t>(fid - 1)];
  const std::int16_t id = NewMesh();
  CD3DMeshPtr m = frame->AddD3DXMesh(std::move(Mesh));
  meshes_[static_cast<std::size_t>(id - 1)] = m;
  m->ComputeNormals();
  m->ObjectName = Name;
  frame->Enabled = true;
  std::int32_t mat = 0;
  // Gives the mesh a black, opaque first material; the alpha of -1 stands for 1. It goes by id,
  // because the name may be taken already or read as a number.
  Mesh_AddMaterial(Name, mat, 0, 0, 0, 0.0f, -1, id);
  return id;
}

CD3DMeshPtr Dx8Engine::AddShape(const std::string& FrameName, const std::string& Name, D3DXMeshPtr mesh) {
  const CD3DFramePtr frame = FrameByName(FrameName);
  if (!frame) return nullptr;
  const std::int16_t id = NewMesh();
  CD3DMeshPtr m = frame->AddD3DXMesh(std::move(mesh));
  meshes_[static_cast<std::size_t>(id - 1)] = m;
  m->ObjectName = Name;
  frame->Enabled = true;
  std::int32_t mat = 0;
  Mesh_AddMaterial(Name, mat, 0, 0, 0, 0.0f, -1, 0);
  return m;
}

void Dx8Engine::AddShapeSphere(const std::string& FrameName, const std::string& Name, float Radius,
                               std::int32_t Slices, std::int32_t Stacks) {
  if (!FrameByName(FrameName)) return;
  // Negative counts become 0 before the cast, since -1 as an unsigned number would ask for more
  // than four billion slices.
  AddShape(FrameName, Name,
           D3DXCreateSphere(Radius, static_cast<std::uint32_t>(std::max(0, Slices)),
                            static_cast<std::uint32_t>(std::max(0, Stacks))));
}

void Dx8Engine::AddShapeCylinder(const std::string& FrameName, const std::string& Name, float Length,
                                 float Radius, std::int32_t Slices, std::int32_t Stacks) {
  const CD3DFramePtr frame = FrameByName(FrameName);
  if (!frame) return;
  AddShape(FrameName, Name,
           D3DXCreateCylinder(Radius, Radius, Length, static_cast<std::uint32_t>(std::max(0, Slices)),
                              static_cast<std::uint32_t>(std::max(0, Stacks))));
  // The quarter turn is set on the frame, not on the mesh, so whatever else the frame holds turns
  // with it.
  frame->SetOrientation(MakeRotationQuaternion(1, 0, 0, 90));
}

void Dx8Engine::AddPolygon(const std::string& FrameName, const std::string& Name, std::int32_t Lenght,
                           std::int32_t Sides) {
  const CD3DFramePtr frame = FrameByName(FrameName);
  if (!frame) return;
  AddShape(FrameName, Name,
           D3DXCreatePolygon(static_cast<float>(Lenght), static_cast<std::uint32_t>(std::max(0, Sides))));
  frame->SetOrientation(MakeRotationQuaternion(1, 0, 0, 90));
}

void Dx8Engine::AddBox(const std::string& FrameName, const std::string& Name, double x, double y,
                       double z) {
  const CD3DFramePtr frame = FrameByName(FrameName);
  if (!frame) return;
  MeshBuilder b;
  AddShape(FrameName, Name,
           b.CreateBoxWithTextureCoords(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  // The frame moves by half of each side: a 2 x 4 x 6 box shifts it by 1, 2 and 3. The shift adds
  // to the frame's place, so a second box moves the first one along.
  frame->AddTranslation(0, static_cast<float>(x / 2), static_cast<float>(y / 2), static_cast<float>(z / 2));
  std::int16_t id = GetFrameID(FrameName);
  if (id != 0) ResetAxes(id);
}

void Dx8Engine::Mesh_AddMaterial(const std::string& IDMesh, std::int32_t& MatID, std::int32_t Ambient,
                                 std::int32_t Diffuse, std::int32_t Specular, float Power, float Alpha,
                                 std::int32_t MeshID) {
  // MeshID 0 looks the mesh up by IDMesh; any other value is an id, and one out of range changes
  // nothing. MatID is passed back, because a material made here may get another number than the
  // one asked for.
  CD3DMeshPtr m;
  if (MeshID == 0) {
    m = MeshByName(IDMesh);
  } else if (MeshID > 0 && MeshID <= Mesh_Count()) {
    m = meshes_[static_cast<std::size_t>(MeshID - 1)];
  }
  if (!m) return;
  if (MatID > m->GetMaterialCount()) MatID = m->NewMaterial();
  D3DMATERIAL8 mat = m->GetMaterial(MatID);
  mat.Ambient = Colour(Ambient);
  mat.Diffuse = Colour(Diffuse);
  mat.Diffuse.a = Alpha < 0 ? 1.0f : Alpha;
  mat.Specular = Colour(Specular);
  mat.Power = Power;
  m->SetMaterial(MatID, mat);
}

void Dx8Engine::Mesh_AddTexture(const std::string& MeshName, std::int32_t MatID, const std::string& strFile,
                                std::int16_t mapMode) {
  const CD3DMeshPtr m = MeshByName(MeshName);
  if (!m) return;
  if (MatID > m->GetMaterialCount()) m->SetMaterialCount(MatID);
  D3DMATERIAL8 mat = m->GetMaterial(MatID);
  // White in both, so that an earlier material colour does not tint the texture.
  mat.Diffuse = mat.Ambient = {1, 1, 1, 1};
  m->SetMaterial(MatID, mat);
  auto dev = Globals().g_dev;
  Direct3DTexturePtr tex = dev ? LoadTexture(dev.get(), strFile, 23) : nullptr;
  m->SetMaterialTexture(MatID, tex, strFile);
  m->TextureMapMode = mapMode;
}

void Dx8Engine::Mesh_SetColor(const std::string& IDMesh, std::int16_t ColorIdx, std::int16_t) {
  const CD3DMeshPtr m = MeshByName(IDMesh);
  if (!m) return;
  const auto& table = Globals().g_namedColors;
  // Colour numbers start at 1. The named colour goes into ambient only, while diffuse becomes a
  // fixed grey of 192 / 255, about 0.753.
  if (ColorIdx < 1 || ColorIdx > static_cast<std::int32_t>(table.size())) throw base::Error(9);
  const NamedColor& c = table[static_cast<std::size_t>(ColorIdx - 1)];
  D3DMATERIAL8 mat = m->GetMaterial(0);
  mat.Ambient.r = static_cast<float>(c.Red);
  mat.Ambient.g = static_cast<float>(c.Green);
  mat.Ambient.b = static_cast<float>(c.Blue);
  mat.Diffuse = {192.0f / 255, 192.0f / 255, 192.0f / 255, 1.0f};
  m->SetMaterial(0, mat);
}

void Dx8Engine::Mesh_Translate(const std::string& MeshName, float x, float y, float z) {
  if (const CD3DMeshPtr m = MeshByName(MeshName)) m->Translate(x, y, z);
}

void Dx8Engine::Mesh_ExposeData(const std::string& MeshID) {
  if (const CD3DMeshPtr m = MeshByName(MeshID)) m->ExposeData();
}

std::int32_t Dx8Engine::Mesh_GetNumFaces(const std::string& MeshID) const {
  const CD3DMeshPtr m = MeshByName(MeshID);
  return m ? m->FaceCount : 0;
}

std::int32_t Dx8Engine::Mesh_GetIndexCount(const std::string& MeshID) const {
  const CD3DMeshPtr m = MeshByName(MeshID);
  return m ? m->IndexCount : 0;
}

std::int32_t Dx8Engine::Mesh_GetVertexCount(const std::string& MeshID) const {
  const CD3DMeshPtr m = MeshByName(MeshID);
  return m ? m->VertexCount : 0;
}

void Dx8Engine::Mesh_GetFaceT(const std::string& MeshID, std::int32_t FaceNum, std::int32_t& a, std::int32_t& b,
                              std::int32_t& c) const {
  // Faces are numbered from 1 here and from 0 in the mesh. Mesh_GetVertex, by contrast, passes its
  // index on unchanged.
  if (const CD3DMeshPtr m = MeshByName(MeshID)) m->GetFacet(FaceNum - 1, a, b, c);
}

void Dx8Engine::Mesh_GetVertex(const std::string& MeshID, std::int32_t VertexIndex, float& x, float& y,
                               float& z) const {
  if (const CD3DMeshPtr m = MeshByName(MeshID)) m->GetVertex(VertexIndex, x, y, z);
}

std::string Dx8Engine::Mesh_GetParentFrame(const std::string& MeshID) const {
  const CD3DMeshPtr m = MeshByName(MeshID);
  if (!m) return {};
  // Names are compared, not pointers, so of two meshes with the same name the first frame found is
  // returned. A mesh held by the root itself gives an empty text, because the root is not in
  // frames_.
  for (const CD3DFramePtr& f : frames_)
    for (std::int32_t i = 0; i < f->GetChildMeshCount(); ++i)
      if (SameText(f->GetChildMesh(i)->ObjectName, m->ObjectName)) return f->ObjectName;
  return {};
}

void Dx8Engine::Mesh_SelectFace(const std::string& MeshID, std::int32_t FaceId) {
  const CD3DMeshPtr m = MeshByName(MeshID);
  if (!m) return;
  m->SelectedFace = static_cast<std::int16_t>(FaceId);
  m->SetSelectedFace();
}

void Dx8Engine::Mesh_SetMaterialOverride(const std::string& IDMesh, std::int32_t Ambient, std::int32_t Diffuse,
                                         std::int32_t Specular, float Power) {
  const CD3DMeshPtr m = MeshByName(IDMesh);
  if (!m) return;
  D3DMATERIAL8 mat = m->GetMaterialOverride();
  mat.Ambient = Colour(Ambient);
  mat.Diffuse = Colour(Diffuse);
  mat.Specular = Colour(Specular);
  mat.Power = Power;
  m->SetMaterialOverride(mat);
}

void Dx8Engine::Add3DLine(float x1, float y1, float z1, float x2, float y2, float z2, std::int32_t Color) {
  lines_.push_back({{x1, y1, z1}, {x2, y2, z2}, Color});
  nlines = static_cast<std::int32_t>(lines_.size());
}

// ---- picking ---------------------------------------------------------------------------------

std::int32_t Dx8Engine::PickSelectFace(float x, float y, std::string& FrameName, std::string& MeshName) {
  auto dev = Globals().g_dev;
  if (!ready_ || !dev || !root_) return 0;
  CD3DPick pick;
  root_->UpdateFrames();
  pick.ViewportPick(*dev, *root_, x, y);
  const std::int32_t i = pick.FindNearest();
  // A result of 0 means that nothing was hit, and both names then keep what the caller had in
  // them.
  if (i < 0) return 0;
  MeshName = pick.GetMesh(i)->ObjectName;
  FrameName = pick.GetFrame(i)->ObjectName;
  return pick.GetPickedFace(i);
}

void Dx8Engine::GetObjectsFromXY(float x, float y, std::string& FrameName, std::string& MeshName) {
  PickSelectFace(x, y, FrameName, MeshName);
}

void Dx8Engine::PickSelect(float x, float y) {
  auto dev = Globals().g_dev;
  if (!ready_ || !dev || !root_) return;
  CD3DPick pick;
  root_->UpdateFrames();
  pick.ViewportPick(*dev, *root_, x, y);
  const std::int32_t i = pick.FindNearest();
  if (i < 0) return;
  CD3DFramePtr f = pick.GetFrame(i);
  f->Selected = !f->Selected;
}

void Dx8Engine::Get3DPointFromXY(float x, float y, float& NearX, float& NearY, float& NearZ, float& FarX,
                                 float& FarY, float& FarZ) {
  auto dev = Globals().g_dev;
  if (!ready_ || !dev || !root_) return;
  CD3DPick pick;
  root_->UpdateFrames();
  pick.ViewportPick(*dev, *root_, x, y);
  // Hits do not matter here: the pick is run for the line it leaves in its pt_ and pt_L_ fields,
  // the near and the far point under the pointer.
  NearX = pick.pt_X, NearY = pick.pt_Y, NearZ = pick.pt_Z;
  FarX = pick.pt_L_X, FarY = pick.pt_L_Y, FarZ = pick.pt_L_Z;
}

// ---- files ------------------------------------------------------------------------------------

namespace {

// Clears the pause flag (and the hourglass) however the load ends.
struct PauseScope {
  // While this object lives DrawScene returns at once, so a half-loaded scene is not drawn even if
  // something asks for a redraw during the load.
  PauseScope() {
    g_pause = true;
    platform::Host().SetCursor(platform::Cursor::kHourglass);
  }
  ~PauseScope() {
    g_pause = false;
    platform::Host().SetCursor(platform::Cursor::kDefault);
  }
  PauseScope(const PauseScope&) = delete;
  PauseScope& operator=(const PauseScope&) = delete;
};

// The plain-number rule: sign, digits, one point, exponent; 0 when none.
double PlainNumber(const std::string& s) {
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  std::size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
  while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
  }
  // The exponent counts only if a digit follows: 1.5e3 gives 1500, but 1.5e and 1.5e+ stop before
  // the e and give 1.5.
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
      j = k;
    }
  }
  const std::string text = s.substr(i, j - i);
  if (text.empty() || text == "+" || text == "-" || text == ".") return 0;
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

void Dx8Engine::SaveScene(const std::string& file, bool Crypt) {
  // The lines go out in the order in which OpenSceneFromStream asks for them, so a change here
  // needs the same change there. Lights, sky, fog and added lines have no entry and are not saved.
  if (!root_) throw base::Error(91);
  base::WriteFileAtomic(file, [&](std::ostream& out) {
    out << "* Mendrova scene engine 2026\r\n";
    out << "* https://mendrova.invalid/\r\n";
    out << "VERSION 1\r\n";
    out << "ENCODED " << (Crypt ? 1 : 0) << "\r\n";
    out << "BEGIN SCENE\r\n";
    out << "Camera {" << FormatSingle(eye_.x) << "," << FormatSingle(eye_.y) << "," << FormatSingle(eye_.z)
        << "}\r\n";
    out << "BackColor " << clear_colour_ << "\r\n";
    out << "BackGroundImage " << background_image_ << "\r\n";
    root_->SaveFrame(out, 1);
    out << "END SCENE\r\n";
  });
}

void Dx8Engine::OpenScene(const std::string& file) {
  std::istringstream in(base::ReadFileBytes(file));  // regular files only
  OpenSceneFromStream(in, file);
}

void Dx8Engine::OpenSceneFromStream(std::istream& in, const std::string& file) {
  PauseScope pause;
  const std::string version = ReadKeywordValue("VERSION", in, true);
  // Checked before ClearScene, so a file of another kind leaves the present scene untouched. The
  // text is cut to 100 characters before it is read as a number.
  if (PlainNumber(version.substr(0, 100)) != 1.0) {
    platform::Host().MessageBox("Wrong File type. Unable to open the file " + file, platform::kMbCritical,
                                "OpenScene Error");
    return;
  }
  ClearScene();
  if (!root_) throw base::Error(91);
  ReadKeywordValue("ENCODED", in, false);
  ReadKeywordValue("BEGIN SCENE", in, false);
  const std::vector<std::string> camera = ParseBraceList(ReadKeywordValue("Camera", in, false));
  if (camera.size() < 3) throw base::Error(13, "Type mismatch: the camera line");
  // Held in a local and applied at the very end, and only if all three numbers are finite;
  // otherwise the earlier eye position stays.
  const D3DVECTOR eye{static_cast<float>(PlainNumber(camera[0])), static_cast<float>(PlainNumber(camera[1])),
                      static_cast<float>(PlainNumber(camera[2]))};
  clear_colour_ = static_cast<std::int32_t>(std::lround(PlainNumber(ReadKeywordValue("BackColor", in, false))));
  BackGroundImage(Trim(ReadKeywordValue("BackGroundImage", in, false)));
  ReadKeywordValue("BEGIN FRAME", in, false);
  root_->LoadFrameFromSceneFile(in);
  root_->ComputeNormals();
  frames_.clear();
  meshes_.clear();
  RegisterFrameTree(root_);
  if (std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) SetCameraView(eye.x, eye.y, eye.z);
}

void Dx8Engine::LoadXFile(const std::string& strFile, const std::string& FrameName,
                          const std::string& RootFrame) {
  PauseScope pause;
  const std::int16_t id = RootFrame.empty() ? newFrame(FrameName) : NewChildFrame(RootFrame, FrameName);
  if (id == 0) return;
  const CD3DFramePtr frame = frames_[static_cast<std::size_t>(id - 1)];
  std::string path = strFile;
  if (path.size() < 2 || path[1] != ':') {
    if (!(path.size() > 0 && path[0] == '/')) path = Globals().g_mediaPath + path;
  }
  if (!frame->InitFromFile(path, nullptr)) throw base::Error(5, "The X file could not be loaded: " + path);
  // Set again after the load, so the caller's name stands whatever the loading did. The frame
  // itself entered frames_ when it was made, and RegisterFrameTree adds only what is below it.
  frame->ObjectName = FrameName;
  RegisterFrameTree(frame);
}

void Dx8Engine::LoadLand(const std::string& DelaunayFile) {
  PauseScope pause;
  // xland_ holds the loader while it works, so a call of xLand in between returns this object. It
  // is dropped at the end, and the next xLand makes a new one.
  xland_ = std::make_shared<cLand>(MeshBuilderObject());
  xland_->LoadLandAsMesh(DelaunayFile);
  xland_.reset();
}

}  // namespace mdv::scene3d
