#include "program/drawing_window/view3d.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "base/text_case.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/services/frame.h"
#include "program/services/install_folder.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "scene3d/engine/dx8_engine.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

// Engine calls fail as automation errors; the window goes on without them.
template <class F>
void Quietly(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

std::int32_t ClampBar(double v) { return static_cast<std::int32_t>(std::clamp(std::round(v), -32767.0, 32767.0)); }

}  // namespace

View3D::View3D(GrafWindow& graf) : g_(graf), vsx_(std::make_shared<platform::HeadlessScrollBar>()) {
  g_.SetSeam("InitDirectX", [this] { InitDirectX(); });
  g_.SetSeam("ShowDirect3DView(0)", [this] { ShowDirect3DView(0); });
  g_.SetSeam("mnu_render", [this] { mnu_render(); });
  g_.SetSeam("Engine3D.Deactivate", [this] {
    if (engine_) engine_->Deactivate();
  });
  g_.SetSeam("Engine3D.Window_Resize", [this] {
    if (!engine_) return;
    Quietly([&] {
      engine_->Window_Resize();
      engine_->DrawScene();
    });
  });
  g_.PX.MouseDown = [this](int b, int s, float x, float y) { PX_MouseDown(b, s, x, y); };
  g_.PX.MouseMove = [this](int b, int s, float x, float y) { PX_MouseMove(b, s, x, y); };
  g_.PX.MouseUp = [this](int b, int s, float x, float y) { PX_MouseUp(b, s, x, y); };
  g_.PX.KeyDown = [this](int& k, int s) { PX_KeyDown(k, s); };
  g_.PX.KeyUp = [this](int& k, int s) { PX_KeyUp(k, s); };
  g_.Timer3.TimerEvent = [this] { Timer3_Timer(); };
  vsx_->SetOnChange([this] { Vsx_Change(); });
}

View3D::~View3D() {
  g_.PX.KeyDown = nullptr;
  g_.PX.KeyUp = nullptr;
  vsx_->SetOnChange(nullptr);
  g_.Timer3.TimerEvent = nullptr;
}

void View3D::SetVsx(std::shared_ptr<platform::HostScrollBar> bar) {
  vsx_->SetOnChange(nullptr);
  vsx_ = std::move(bar);
  vsx_->SetOnChange([this] { Vsx_Change(); });
}

void View3D::InitDirectX() {
  if (!g_.doc().Panel().Value("DxEnable").ToBool()) return;
  if (g_.PX.Surface() == nullptr) {
    pending_ = true;
    return;
  }
  std::string reason;
  try {
    engine_ = std::make_unique<scene3d::Dx8Engine>();
    // The box measures in pixels, as the device and the pointer want.
    g_.PX.Surface()->ScaleMode(platform::kScalePixels);
    platform::Host().SetCursor(platform::Cursor::kHourglass);
    const scene3d::csInit r = engine_->InitDevice(g_.PX.Surface(), scene3d::IM_Windowed);
    platform::Host().SetCursor(platform::Cursor::kDefault);
    if (r == scene3d::IM_SetupHAL || r == scene3d::IM_SetupREF || r == scene3d::IM_SetupSW) {
      engine_->SetCameraView(0, 0, -50);
      engine_->BackColor(0xFFFFFF);
      engine_->LockRootFrame = false;
      engine_->DrawScene();
      g_.Direct3DReady = true;
      return;
    }
    reason = program::GetLangString(10408, "");
  } catch (const std::exception&) {
    platform::Host().SetCursor(platform::Cursor::kDefault);
  }
  engine_.reset();
  start_failed_ = true;
  start_failure_ = reason;
  g_.SetPanel(2, reason, 0, 1);
  const std::string text = reason + "\n" + program::GetLangString(10409, "") + "\n\n" +
                           program::GetLangString(10410, "");
  if (platform::Host().MessageBox(text, platform::kMbYesNo | platform::kMbQuestion,
                                  program::GetLangString(10411, "")) == platform::kMbResYes) {
    g_.doc().Panel().Value("DxEnable", base::Variant(false));
    g_.doc().Panel().SaveSettings("DxEnable");
  }
}

// What the user can do about it: the engine starts only at load, with the setting on.
std::string View3D::NotAvailableText() const {
  using program::GetLangString;
  const std::string setting = "\"" + GetLangString(10447, "Direct3D view at start") + "\"";
  std::string why;
  if (start_failed_) {
    why = start_failure_.empty() ? GetLangString(10408, "Direct3D cannot be started.") : start_failure_;
  } else if (g_.doc().Panel().Value("DxEnable").ToBool()) {
    why = GetLangString(11968, "the setting") + " " + setting + " " +
          GetLangString(11969, "takes effect when the program starts again.");
  } else {
    why = GetLangString(11966, "turn on the setting") + " " + setting + " (" + GetLangString(10457, "General") +
          ") " + GetLangString(11967, "in the settings panel and start the program again.");
  }
  return GetLangString(10764, "Direct3D view not available") + ": " + why;
}

void View3D::BoxReady() {
  if (!pending_) return;
  pending_ = false;
  InitDirectX();
  if (g_.Direct3DReady) g_.Layout();
}

void View3D::mnu_render() {
  checked_ = !checked_;
  if (program::Frame* frame = program::CurrentFrame()) {
    if (platform::CommandControl* c = frame->CommandBars1.FindControl(7870)) c->Checked(checked_);
  }
  ShowDirect3DView(checked_ ? 1 : 0);
}

void View3D::ShowDirect3DView(std::int32_t Mode) {
  if (!g_.Direct3DReady || !engine_) {
    if (Mode == 1) g_.SetPanel(2, NotAvailableText(), 1, 1);
    return;
  }
  if (Mode == 1) {
    g_.PX.Visible(true);
    g_.P3D.Visible(false);
    g_.Direct3DShowing = true;
    g_.Layout();
    const auto& mesh = g_.doc().ActiveMesh;
    if (mesh && mesh->Tr && mesh->Tr->TriangleCount() > 0) DX_LoadMesh(*mesh->Tr);
    g_.Timer3.Enabled(true);
  } else {
    g_.PX.Visible(false);
    g_.P3D.Visible(true);
    g_.Direct3DShowing = false;
    g_.Timer3.Enabled(false);
    Quietly([&] { engine_->ClearScene(); });
    g_.Layout();
  }
}

void View3D::Timer3_Timer() {
  if (!g_.Direct3DReady || !engine_ || engine_->Frame_Count() <= 0) return;
  Quietly([&] { engine_->DrawScene(); });
}

void View3D::Vsx_Change() {
  if (!g_.Direct3DReady || !engine_ || engine_->Frame_Count() <= 0) return;
  Quietly([&] {
    float x = 0, y = 0, z = 0;
    engine_->GetCameraView(x, y, z);
    engine_->SetCameraView(x, y, static_cast<float>(vsx_->Value()));
  });
}

void View3D::PX_MouseDown(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  if (Button == 1) {
    action_ = "rotate", axes_ = "xyz";
  } else if (Button == 2) {
    action_ = "move", axes_ = "xyz";
  }
  Quietly([&] { engine_->Window_MouseDown(Button, Shift, x, y); });
}

void View3D::PX_MouseMove(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  Quietly([&] { engine_->Window_MouseMove(action_, axes_, Button, Shift, x, y); });
}

void View3D::PX_MouseUp(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  Quietly([&] { engine_->Window_MouseUp(Button, Shift, x, y); });
}

void View3D::PX_KeyDown(int KeyCode, int) {
  if (engine_) Quietly([&] { engine_->Window_KeyDown(KeyCode); });
}

void View3D::PX_KeyUp(int KeyCode, int) {
  if (engine_) Quietly([&] { engine_->Window_KeyUp(KeyCode); });
}

void View3D::DX_LoadMesh(const terrain::TriangleMesh& tr) {
  if (!engine_) return;
  scene3d::Dx8Engine& e = *engine_;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2, cz = (zmin + zmax) / 2;
  g_.SetPanel(2, program::GetLangString(10809, ""), 0, 1);

  std::string frame_name;
  std::int16_t frame_id = 0;
  Quietly([&] {
    e.ClearScene();
    frame_name = "F-" + e.GenerateHandle();
    frame_id = e.newFrame(frame_name);
    e.xMesh.Init();
  });
  const std::int32_t n = tr.TriangleCount();
  program::ProgressStart(n);
  Quietly([&] {
    if (drawing::Daviv3I* viewer = g_.preview3d().Viewer())
      e.RenderMode(static_cast<std::int16_t>(viewer->RenderMode));
    const std::string picture = program::FindEntryNoCase(program::InstallFolder(), "b1.bmp");
    std::error_code ec;
    if (!program::InstallFolder().empty() && std::filesystem::is_regular_file(picture, ec))
      e.BackGroundImage(picture);
  });

  std::int32_t piece_colour = 0;
  std::string piece_texture;
  std::int32_t last = -1;  // the piece's last index
  // Each piece keeps its own colour and texture.
  auto flush = [&] {
    if (e.xMesh.vCount < 1) return;
    Quietly([&] {
      const std::string name = "M-" + e.GenerateHandle();
      const std::int16_t id = e.AddUserMesh(frame_name, name, e.xMesh.ResolveMesh(), frame_id);
      std::int32_t mat = 0;
      const std::int32_t c = scene3d::Dx8Engine::InvertRGB(piece_colour);
      e.Mesh_AddMaterial(name, mat, c, c, 0, 1.0f, -1, id);
      if (!piece_texture.empty()) e.Mesh_AddTexture(name, 0, piece_texture);
    });
    e.xMesh.Init();
    last = -1;
  };
  float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
  for (std::int32_t i = 1; i <= n; ++i) {
    if ((i & 1023) == 0) program::ProgressValue(i);
    double p[9];
    tr.GetTriangle(i, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    float uv[6];
    tr.TextureCoord(i, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]);
    const std::int32_t colour = tr.Color(i);
    const base::Variant tex = tr.ClassProperty("K" + std::to_string(tr.Group(i)) + "-Texture");
    const std::string texture = tex.IsEmpty() ? std::string() : tex.ToString();
    if (i == 1) {
      piece_colour = colour;
      piece_texture = texture;
    }
    if ((colour != piece_colour || !base::EqualsNoCase(texture, piece_texture)) && e.xMesh.vCount >= 1) flush();
    piece_colour = colour;
    piece_texture = texture;
    for (int k = 0; k < 3; ++k) {
      const float v[3] = {static_cast<float>(p[3 * k] - cx), static_cast<float>(p[3 * k + 2] - cz),
                          static_cast<float>(p[3 * k + 1] - cy)};
      for (int a = 0; a < 3; ++a) mn[a] = std::min(mn[a], v[a]), mx[a] = std::max(mx[a], v[a]);
      e.xMesh.AddVertex(v[0], v[1], v[2], 0, uv[2 * k], uv[2 * k + 1]);
    }
    Quietly([&] {
      e.xMesh.ConnectIndexes(static_cast<std::int16_t>(last + 1), static_cast<std::int16_t>(last + 2),
                             static_cast<std::int16_t>(last + 3));
    });
    last += 3;
    if (last > kPieceLastIndex) flush();
  }
  flush();

  if (n > 0) {
    const double minN = mn[2], s = mx[2] - mn[2];
    Quietly([&] {
      vsx_->Min(ClampBar(minN - 4 * s));
      vsx_->Max(ClampBar(minN + 4 * s));
      vsx_->Value(ClampBar(minN - s / 2));
    });
    Quietly([&] {
      e.SetCameraView((mn[0] + mx[0]) / 2, (mn[1] + mx[1]) / 2, static_cast<float>(vsx_->Value()));
    });
  }
  Quietly([&] { e.DrawScene(); });
  g_.SetPanel(2, "", 0, 1);
  program::ProgressValue(0);
  platform::Host().SetCursor(platform::Cursor::kDefault);
}

}  // namespace mdv::drawing_window
