#include "program/drawing_window/preview3d.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview_surface.h"
#include "program/drawing_window/printing.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/frame.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

constexpr float kSpinStep = 3;
constexpr float kSpinTurn = 630;  // one turn and a little more in the viewer's units
// The spin's tick: a 1 ms timer fires at the system's clock tick, and
// a timer that really fires every millisecond kept a core busy on any model.
constexpr std::int32_t kSpinTickMs = 16;
// The share of one core the spin may take: a frame that took longer waits longer.
constexpr double kSpinShare = 0.03;
// A preview box has far fewer pixels than a large TIN has triangles: beyond this many,
// the preview shows the TIN thinned to this many triangles (the whole site, its own
// vertices where the relief bends), so that a frame, which transforms and draws the
// whole scene, stays short.
constexpr std::int32_t kPreviewTriangles = 18000;
// The wait before a preview asked for later is built: the picture the command left is
// painted first.
constexpr std::int32_t kLaterMs = 50;

}  // namespace

Preview3D::Preview3D(GrafWindow& graf) : g_(graf), viewer_(std::make_shared<drawing::Daviv3I>()) {
  g_.SetSeam("Preview3D.Init", [this] { Init(); });
  g_.SetSeam("Preview3D.Resize", [this] { Resize(); });
  g_.SetSeam("Send3D", [this] { Send3D(); });
  g_.SetSeam("Send3DLater", [this] { Send3DLater(); });
  g_.SetSeam("Q3DClear", [this] { Q3DClear(); });
  g_.SetSeam("Preview3D.RenderMode", [this] {
    viewer_->RenderMode = viewer_->RenderMode == 0 ? 1 : 0;
    if (program::Frame* frame = program::CurrentFrame()) {
      if (platform::CommandControl* c = frame->CommandBars1.FindControl(7830))
        c->Checked(viewer_->RenderMode != 0);
    }
    Draw();
  });
  g_.SetSeam("Preview3D.PrintPreview", [this] { mnuPrint3D_Click(); });
  g_.SetSeam("Preview3D.LockRotation", [this] { LockRotation(); });
  // The Qt box learns its size in its own resize event, after the window's layout ran.
  g_.P3D.Resize = [this] { Resize(); };
  g_.P3D.MouseDown = [this](int b, int s, float x, float y) { P3D_MouseDown(b, s, x, y); };
  g_.P3D.MouseMove = [this](int b, int s, float x, float y) { P3D_MouseMove(b, s, x, y); };
  g_.P3D.MouseUp = [this](int b, int s, float x, float y) { P3D_MouseUp(b, s, x, y); };
  g_.Timer2.Interval(kSpinTickMs);
  g_.Timer2.TimerEvent = [this] { Timer2_Timer(); };
  g_.PreviewTimer.TimerEvent = [this] { PreviewTimer_Timer(); };
}

Preview3D::~Preview3D() {
  g_.Timer2.TimerEvent = nullptr;
  g_.PreviewTimer.TimerEvent = nullptr;
  g_.P3D.Resize = nullptr;
  g_.P3D.MouseDown = nullptr;
  g_.P3D.MouseMove = nullptr;
  g_.P3D.MouseUp = nullptr;
}

void Preview3D::Bind(platform::HostSurface* surface) {
  bound_ = nullptr;
  program::IgnoringViewerErrors([&] {
    viewer_->Init(std::static_pointer_cast<platform::HostSurface>(surface->shared_from_this()));
    viewer_->BackColor(base::CLng(program::ToDouble(g_.doc().Panel().Value("BackColor"))));
    bound_ = surface;
  });
}

void Preview3D::Init() { BoxReady(); }

void Preview3D::BoxReady() {
  platform::HostSurface* s = g_.P3D.Surface();
  if (s == nullptr || s == bound_) return;
  Bind(s);
  // Without a projection the whole scene falls on one pixel.
  Resize();
}

void Preview3D::Resize() {
  // The view may have swapped the box's surface since the last binding.
  if (g_.P3D.Surface() != bound_) BoxReady();
  if (!bound_ || bound_->ScaleWidth() <= 0 || bound_->ScaleHeight() <= 0) return;
  program::IgnoringViewerErrors([&] { viewer_->Resize(); });
  Draw();
}

void Preview3D::Draw() {
  if (!bound_ || bound_->ScaleWidth() <= 0 || bound_->ScaleHeight() <= 0) return;
  program::IgnoringViewerErrors([&] { viewer_->DrawScene(); });
}

void Preview3D::Q3DClear() { viewer_->ClearScene(); }

void Preview3D::Send3D() { Build(); }

bool Preview3D::Build() {
  // Built now: one asked for later would only repeat it.
  g_.PreviewTimer.Enabled(false);
  if (!g_.P3D.Visible()) return true;
  const auto& mesh = g_.doc().ActiveMesh;
  const std::int32_t n = mesh && mesh->Tr ? mesh->Tr->TriangleCount() : 0;
  bool built = true;
  if (n > kPreviewTriangles) {
    // The build reads Esc and moves the bar to its end; stopped, the preview shows what
    // it showed. The key is taken here whoever asked for the preview.
    terrain::Status& status = terrain::CurrentStatus();
    struct EscStops {
      terrain::Status& s;
      std::function<void(bool&)> saved = s.EscKeyPressed;
      ~EscStops() { s.EscKeyPressed = saved; }
    } esc{status};
    status.EscKeyPressed = [](bool& cancel) { cancel = true; };
    bool stopped = false;
    ThinTin thin;
    program::IgnoringViewerErrors([&] {
      thin = ThinPreview(*mesh->Tr, kPreviewTriangles, [&](double done) {
        // Every look, not every half second: the key is taken within a tile's time.
        status.SendEvents(static_cast<std::int32_t>(std::clamp(100 * done, 0.0, 99.0)));
        stopped = stopped || terrain::TakeCancel();
        return !stopped;
      });
    });
    // Full, then gone.
    status.SendProgress(100);
    built = !stopped;
    if (built) {
      Q3DClear();
      program::IgnoringViewerErrors([&] { PutThinTin(*mesh->Tr, thin, *viewer_); });
    }
  } else {
    Q3DClear();
    if (n > 0) program::IgnoringViewerErrors([&] { mesh->Tr->InitQ3D(viewer_.get()); });
  }
  if (g_.P3D.Surface() != bound_) BoxReady();
  Draw();
  g_.Timer2.Interval(kSpinTickMs);
  g_.Timer2.Enabled(g_.doc().Panel().Value("v3DAnimate").ToBool());
  return built;
}

void Preview3D::Send3DLater() {
  if (!g_.P3D.Visible()) return;
  const auto& mesh = g_.doc().ActiveMesh;
  if (!mesh || !mesh->Tr || mesh->Tr->TriangleCount() <= kPreviewTriangles) {
    Send3D();
    return;
  }
  // Not the TIN replaced meanwhile.
  Q3DClear();
  Draw();
  g_.PreviewTimer.Interval(kLaterMs);
  g_.PreviewTimer.Enabled(true);
}

void Preview3D::PreviewTimer_Timer() {
  // Not in the middle of a command, which may be changing the TIN: at the next tick.
  g_.RunUnlessBusy([this] {
    g_.SetPanel(2, program::GetLangString(10755), 0, 1);
    if (Build()) {
      g_.SetPanel(2, "", 0, 0);
      return;
    }
    // Stopped: the preview stays as Send3DLater emptied it (no scene of the TIN before
    // passes for this one's), and the status says why until Refresh 3D.
    g_.SetPanel(2, program::GetLangString(11409), 0, 0);
  });
}

void Preview3D::LockRotation() {
  const bool locked = !(viewer_->LockXRot && viewer_->LockYRot);
  viewer_->LockXRot = locked;
  viewer_->LockYRot = locked;
  if (program::Frame* frame = program::CurrentFrame()) {
    if (platform::CommandControl* c = frame->CommandBars1.FindControl(7860)) c->Checked(locked);
  }
}

void Preview3D::Timer2_Timer() {
  // A locked preview does not spin either.
  if (viewer_->LockXRot && viewer_->LockYRot) return;
  spin_ += kSpinStep;
  if (spin_ >= kSpinTurn) spin_ = 0;
  program::IgnoringViewerErrors([&] { viewer_->RotAngleY(spin_); });
  const auto start = std::chrono::steady_clock::now();
  Draw();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The next frame waits until this one is a small share of the time between them.
  const double wait = std::min(5000.0, std::max<double>(kSpinTickMs, ms / kSpinShare));
  g_.Timer2.Interval(static_cast<std::int32_t>(wait));
}

void Preview3D::SetCursor(std::int32_t n) {
  MousePointer = n;
  if (OnCursor) OnCursor(n);
}

void Preview3D::P3D_MouseDown(int Button, int, float x, float y) {
  SetCursor(Button == 1 ? 9 : 4);
  if (bound_) program::IgnoringViewerErrors([&] { viewer_->TrackBall_Init(x, y, Button == 1 ? 0 : 2); });
}

void Preview3D::P3D_MouseMove(int Button, int, float x, float y) {
  if (Button == 0 || !bound_) return;
  program::IgnoringViewerErrors([&] { viewer_->TrackBall_Run(x, y); });
  Draw();
}

void Preview3D::P3D_MouseUp(int Button, int, float, float) {
  SetCursor(15);
  if (Button == 2 && OnPopupMenu) OnPopupMenu();
}

void Preview3D::mnuMax_Click() {
  platform::PictureBox& b = g_.P3D;
  // A second "Max" keeps the first rectangle, so "Restore" still finds the layout's.
  if (!saved_) saved_ = SavedRect{b.Left(), b.Top(), b.Width(), b.Height()};
  b.Move(0, 0, g_.Width(), g_.Height());
  Resize();
}

void Preview3D::mnuRestore_Click() {
  if (saved_) {
    g_.P3D.Move(saved_->Left, saved_->Top, saved_->Width, saved_->Height);
    saved_.reset();
  }
  g_.Layout();
  Resize();
}

void Preview3D::mnuPrint3D_Click() {
  if (!bound_) return;
  program::IgnoringViewerErrors([&] {
    viewer_->PrintPreview(std::static_pointer_cast<platform::HostSurface>(bound_->shared_from_this()),
                          PreviewLanguage());
  });
}

}  // namespace mdv::drawing_window
