#include "program/drawing_window/view3d.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <vector>
#include <string>

#include "base/object.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/preview_surface.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/frame.h"
#include "program/services/install_folder.h"
#include "program/services/progress.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/dx8_engine.h"
#include "scene3d/frame.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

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
    program::IgnoringViewerErrors([&] {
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
  if (pushing_) return;
  ShowDirect3DView(g_.Direct3DShowing ? 0 : 1);
}

void View3D::ShowDirect3DView(std::int32_t Mode) {
  // The command's check follows the view on every way out.
  struct ShowState {
    GrafWindow& g;
    ~ShowState() {
      if (program::Frame* frame = program::CurrentFrame()) {
        if (platform::CommandControl* c = frame->CommandBars1.FindControl(7870)) c->Checked(g.Direct3DShowing);
      }
    }
  } show_state{g_};
  if (!g_.Direct3DReady || !engine_) {
    if (Mode == 1) g_.SetPanel(2, NotAvailableText(), 1, 1);
    return;
  }
  auto back_to_preview = [&] {
    ShowDragFrame(false);
    g_.PX.Visible(false);
    g_.P3D.Visible(true);
    g_.Direct3DShowing = false;
    g_.Timer3.Enabled(false);
    program::IgnoringViewerErrors([&] { engine_->ClearScene(); });
    whole_frame_.clear(), drag_frame_.clear();
    dragging_ = false;
    g_.Layout();
  };
  if (Mode == 1) {
    g_.PX.Visible(true);
    g_.P3D.Visible(false);
    g_.Direct3DShowing = true;
    g_.Layout();
    // Held while the push lets window events run.
    const std::shared_ptr<terrain::TriangleMesh> tin = g_.doc().ActiveMesh ? g_.doc().ActiveMesh->Tr : nullptr;
    if (tin && tin->TriangleCount() > 0 && !DX_LoadMesh(*tin)) {
      back_to_preview();
      return;
    }
    g_.Timer3.Enabled(true);
  } else {
    back_to_preview();
  }
}

void View3D::Timer3_Timer() {
  if (!g_.Direct3DReady || !engine_ || engine_->Frame_Count() <= 0) return;
  if (engine_->EditState != scene3d::esUseKeys) return;
  program::IgnoringViewerErrors([&] { engine_->DrawScene(); });
}

void View3D::Vsx_Change() {
  if (!g_.Direct3DReady || !engine_ || engine_->Frame_Count() <= 0 || pushing_) return;
  program::IgnoringViewerErrors([&] {
    float x = 0, y = 0, z = 0;
    engine_->GetCameraView(x, y, z);
    engine_->SetCameraView(x, y, static_cast<float>(vsx_->Value()));
    engine_->DrawScene();
  });
}

void View3D::MouseWheel(std::int32_t Rotation) {
  if (Rotation == 0 || !g_.Direct3DShowing) return;
  // A notch moves the eye a sixtieth of the bar (about a tenth of the starting distance),
  // nearer for a turn away from the user: at a twentieth five notches passed the site.
  const double step = std::max(1.0, (static_cast<double>(vsx_->Max()) - vsx_->Min()) / 60);
  const double v = vsx_->Value() + (Rotation > 0 ? step : -step);
  program::IgnoringViewerErrors([&] { vsx_->Value(ClampBar(std::clamp(v, static_cast<double>(vsx_->Min()), static_cast<double>(vsx_->Max())))); });
}

void View3D::PX_MouseDown(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  if (Button == 1) {
    action_ = "rotate", axes_ = "xyz";
  } else if (Button == 2) {
    action_ = "move", axes_ = "xyz";
  }
  last_x_ = x, last_y_ = y;
  if (Button == 1 || Button == 2) ShowDragFrame(true);
  program::IgnoringViewerErrors([&] { engine_->Window_MouseDown(Button, Shift, x, y); });
}

void View3D::ShowDragFrame(bool drag) {
  if (drag_frame_.empty() || dragging_ == drag) return;
  dragging_ = drag;
  program::IgnoringViewerErrors([&] {
    engine_->Frame_Visible(drag_frame_, drag);
    engine_->Frame_Visible(whole_frame_, !drag);
  });
  // The stand-in is drawn solid: the preview's wireframe, which the view takes, fills
  // a million triangles' view but left the stand-in's grid lines a lattice of
  // background pixels, and its lines are not the TIN's edges anyway.
  if (const std::shared_ptr<scene3d::Direct3DDevice8>& dev = scene3d::Globals().g_dev) {
    if (drag) {
      still_fill_ = dev->GetRenderState(scene3d::D3DRS_FILLMODE);
      dev->SetRenderState(scene3d::D3DRS_FILLMODE, scene3d::D3DFILL_SOLID);
    } else if (still_fill_ != 0) {
      dev->SetRenderState(scene3d::D3DRS_FILLMODE, still_fill_);
      still_fill_ = 0;
    }
  }
}

void View3D::PX_MouseMove(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  if (Button == 0 && dragging_) {
    // The release was missed: the whole TIN again.
    ShowDragFrame(false);
    program::IgnoringViewerErrors([&] { engine_->DrawScene(); });
    return;
  }
  if (action_ == "rotate" && Button == 1) {
    // The engine's free trackball turned the site over (a drag down showed it from
    // below, mirrored): the eye goes round the site's vertical and between the horizon
    // and straight above, a drag right turning the site as the preview's does.
    const double dx = static_cast<double>(x) - last_x_, dy = static_cast<double>(y) - last_y_;
    last_x_ = x, last_y_ = y;
    if (dx == 0 && dy == 0) return;
    turn_ = std::remainder(turn_ - dx * kTurnPerPixel, 2 * 3.14159265358979323846);
    rise_ = std::clamp(rise_ + dy * kTurnPerPixel, 0.0, 3.14159265358979323846 / 2);
    program::IgnoringViewerErrors([&] {
      ApplyTurn();
      engine_->DrawScene();
    });
    return;
  }
  program::IgnoringViewerErrors([&] { engine_->Window_MouseMove(action_, axes_, Button, Shift, x, y); });
}

void View3D::ApplyTurn() {
  const scene3d::CD3DFramePtr root = engine_ ? engine_->Root() : nullptr;
  if (!root) return;
  // The root's move, taken back into the site's own axes, stays under the new turn.
  const scene3d::D3DMATRIX m = root->GetMatrix();
  float local[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) local[c] += m.m[3][k] * orientation_[c][k];
  // About the vertical first, then up about the eye's horizontal.
  const scene3d::D3DMATRIX turn = scene3d::D3DXMatrixMultiply(
      scene3d::D3DXMatrixRotationY(static_cast<float>(turn_)), scene3d::D3DXMatrixRotationX(static_cast<float>(-rise_)));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation_[r][c] = turn.m[r][c];
  root->SetMatrix(scene3d::D3DXMatrixMultiply(scene3d::D3DXMatrixTranslation(local[0], local[1], local[2]), turn));
  // The sun turns with the site: fixed to the eye, it lit flat ground ever more
  // slantwise as the eye rose, and each turn lit other slopes.
  if (engine_->LightsCount >= 1) {
    const float* d = scene3d::Dx8Engine::kDefaultLightDirection;
    float w[3];
    for (int c = 0; c < 3; ++c) w[c] = d[0] * turn.m[0][c] + d[1] * turn.m[1][c] + d[2] * turn.m[2][c];
    engine_->Light_Direction(1, w[0], w[1], w[2]);
    engine_->Light_Update(1, true);
  }
}

void View3D::PX_MouseUp(int Button, int Shift, float x, float y) {
  if (!engine_) return;
  program::IgnoringViewerErrors([&] { engine_->Window_MouseUp(Button, Shift, x, y); });
  if (dragging_) {
    // Still again: every triangle.
    ShowDragFrame(false);
    program::IgnoringViewerErrors([&] { engine_->DrawScene(); });
  }
}

void View3D::PX_KeyDown(int KeyCode, int) {
  if (engine_) program::IgnoringViewerErrors([&] { engine_->Window_KeyDown(KeyCode); });
}

void View3D::PX_KeyUp(int KeyCode, int) {
  if (engine_) program::IgnoringViewerErrors([&] { engine_->Window_KeyUp(KeyCode); });
}

void View3D::ClipPlanesFor(double radius, double reach, float& near_plane, float& far_plane) {
  const double r = std::max(radius, 1e-3);
  // The far plane passes the far side of the site from the farthest eye; the near one
  // keeps the depth buffer's range to about 1 : 20,000.
  const double far_d = 2 * (std::max(reach, 0.0) + r);
  far_plane = static_cast<float>(far_d);
  near_plane = static_cast<float>(std::min(1.0, far_d / 20000));
}

namespace {

// One mesh to be: its triangles, colour and texture.
struct Piece {
  std::int32_t colour = 0;
  std::string texture;
  scene3d::D3DXMeshPtr mesh;
  std::int32_t triangles = 0;
};

// The colour a material reflects: the engine's ambient light is three quarters white
// and its light from above white, so a pale colour taken whole for both clamped flat
// ground to cream on the white background. Ambient and diffuse together give flat
// ground nine tenths of the colour, a slope turned from the light a third.
constexpr double kAmbientShare = 0.45, kDiffuseShare = 0.7;

std::int32_t ShadeOf(std::int32_t colour, double share) {
  std::int32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double c = static_cast<double>((colour >> shift) & 0xFF) * share;
    out |= static_cast<std::int32_t>(std::lround(std::min(255.0, c))) << shift;
  }
  return out;
}

// The push's steps on one bar, each by its share of the work: a step's figure is its
// time a triangle, reading one counting 1. Measured at a million triangles (1280 x 960,
// a second push): reading and grouping by colour 0.10 s, the stand-in's sampling and
// meshes 0.04-0.12 s, the meshes 0.14-0.8 s (the first push pays for fresh memory),
// the scene taking them 0.05 s, the first frame 0.55 s; counted by triangles alone,
// the bar had been full for the last two thirds of the push.
class PushBar {
 public:
  enum Step { kRead, kSimplify, kBuild, kScene, kDraw, kSteps };
  // Of the stand-in's step: the sampling; its meshes the rest.
  static constexpr double kSampling = 0.8;

  PushBar(double triangles, bool stand_in) {
    static constexpr double kWork[kSteps] = {1.0, 0.8, 3.0, 0.6, 5.5};
    double at = 0;
    for (int s = 0; s < kSteps; ++s) {
      start_[s] = at;
      length_[s] = s == kSimplify && !stand_in ? 0 : kWork[s] * triangles;
      at += length_[s];
    }
    total_ = at;
    program::ProgressStart(total_);
  }
  // `done` of the step, 0 ... 1.
  void Show(Step s, double done) const {
    const double v = start_[s] + length_[s] * std::clamp(done, 0.0, 1.0);
    // 0 would hide the bar.
    if (v > 0) program::ProgressValue(v);
  }

 private:
  double start_[kSteps] = {}, length_[kSteps] = {};
  double total_ = 0;
};

// The user stops a long push with Esc; window events run meanwhile.
bool EscPressed() {
  platform::Host().PumpMessages();
  return platform::Host().EscKeyDown();
}

// The first frame of a large push is drawn in parts, each a frame of its own under the
// whole TIN's, which on its way calls its part's number back: the bar moves and Esc is
// read while the frame is drawn (a million triangles' first frame took half a second
// and read no key; the view opened after the key). Esc ends the frame with this.
struct FirstFrameStopped {};
constexpr std::int32_t kFrameParts = 16;

class FramePart : public base::Object {
 public:
  explicit FramePart(std::function<void(std::int32_t)> drawn) : drawn_(std::move(drawn)) {}
  int GetMemberId(std::string_view name) const override { return name == "DXCallback" ? 0 : base::kNoMember; }
  base::Variant Invoke(int, base::InvokeKind, std::span<base::Variant> args) override {
    drawn_(args.empty() ? 0 : args[0].ToLong());
    return {};
  }

 private:
  std::function<void(std::int32_t)> drawn_;
};

}  // namespace

double View3D::FitSiteBox(const float (&mn)[3], const float (&mx)[3], double rise, double aspect) {
  // The projection's vertical angle is 3.1415 / 4; a fiftieth of the view stays free
  // round the picture.
  const double ty = std::tan(3.1415 / 8) * 0.98, tx = ty * std::max(aspect, 1e-6);
  const scene3d::D3DMATRIX turn = scene3d::D3DXMatrixRotationX(static_cast<float>(-rise));
  const double mid[3] = {(static_cast<double>(mn[0]) + mx[0]) / 2, (static_cast<double>(mn[1]) + mx[1]) / 2,
                         (static_cast<double>(mn[2]) + mx[2]) / 2};
  // Each corner seen from the eye on the view's axis, `d` from the middle, lies within
  // both angles when d is at least this.
  double d = 1;
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {(k & 1 ? mx[0] : mn[0]) - mid[0], (k & 2 ? mx[1] : mn[1]) - mid[1],
                         (k & 4 ? mx[2] : mn[2]) - mid[2]};
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = p[0] * turn.m[0][c] + p[1] * turn.m[1][c] + p[2] * turn.m[2][c];
    d = std::max({d, std::abs(v[0]) / tx - v[2], std::abs(v[1]) / ty - v[2]});
  }
  return d;
}

bool View3D::DX_LoadMesh(const terrain::TriangleMesh& tr) {
  if (!engine_ || pushing_) return false;
  scene3d::Dx8Engine& e = *engine_;
  pushing_ = true;
  struct Done {
    View3D& v;
    ~Done() {
      v.pushing_ = false;
      v.g_.SetPanel(2, "", 0, 1);
      program::ProgressValue(0);
      platform::Host().SetCursor(platform::Cursor::kDefault);
    }
  } done{*this};
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  const std::int32_t n = tr.TriangleCount();
  const bool stand_in = n > kDragTriangles;
  // One bar for the whole push, each step moving it by its share of the work, so that
  // it is full only when the view shows.
  PushBar bar(static_cast<double>(n), stand_in);
  g_.SetPanel(2, program::GetLangString(14900, "Reading the triangles for the 3D view..."), 0, 1);
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2, cz = (zmin + zmax) / 2;
  constexpr std::int32_t kCheckEvery = 4096;

  // Each triangle's group of one colour and texture (texture names without regard to
  // case), groups numbered in the order they first appear.
  struct Group {
    std::int32_t colour;
    std::int32_t texture;
    std::int32_t count;
  };
  std::vector<Group> groups;
  std::vector<std::string> textures{""};
  std::unordered_map<std::string, std::int32_t> texture_id{{"", 0}};
  std::unordered_map<std::int32_t, std::int32_t> class_texture;
  std::unordered_map<std::uint64_t, std::int32_t> group_of;
  std::vector<std::int32_t> key(static_cast<std::size_t>(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    if (i % kCheckEvery == 0) {
      bar.Show(PushBar::kRead, static_cast<double>(i) / n);
      if (EscPressed()) return false;
    }
    const std::int32_t cls = tr.Group(i);
    auto [ct, fresh] = class_texture.try_emplace(cls, 0);
    if (fresh) {
      const base::Variant tex = tr.ClassProperty("K" + std::to_string(cls) + "-Texture");
      const std::string name = tex.IsEmpty() ? std::string() : tex.ToString();
      auto [tid, added] = texture_id.try_emplace(base::FoldCase(name), static_cast<std::int32_t>(textures.size()));
      if (added) textures.push_back(name);
      ct->second = tid->second;
    }
    const std::int32_t colour = tr.Color(i);
    const std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)) << 32) |
                            static_cast<std::uint32_t>(ct->second);
    auto [g, added] = group_of.try_emplace(k, static_cast<std::int32_t>(groups.size()));
    if (added) groups.push_back({colour, ct->second, 0});
    ++groups[static_cast<std::size_t>(g->second)].count;
    key[static_cast<std::size_t>(i - 1)] = g->second;
  }

  // The groups that fit the engine's meshes, the largest first when not all do.
  std::vector<std::int32_t> admitted(groups.size());
  std::iota(admitted.begin(), admitted.end(), 0);
  auto pieces_of = [](std::int32_t count) { return (count + kPieceTriangles - 1) / kPieceTriangles; };
  std::int64_t pieces_needed = 0;
  for (const Group& g : groups) pieces_needed += pieces_of(g.count);
  std::int64_t left_out = 0;
  if (pieces_needed > kMaxPieces) {
    std::stable_sort(admitted.begin(), admitted.end(), [&](std::int32_t a, std::int32_t b) {
      return groups[static_cast<std::size_t>(a)].count > groups[static_cast<std::size_t>(b)].count;
    });
    std::int64_t used = 0;
    std::size_t keep = 0;
    while (keep < admitted.size() &&
           used + pieces_of(groups[static_cast<std::size_t>(admitted[keep])].count) <= kMaxPieces) {
      used += pieces_of(groups[static_cast<std::size_t>(admitted[keep])].count);
      ++keep;
    }
    for (std::size_t k = keep; k < admitted.size(); ++k) left_out += groups[static_cast<std::size_t>(admitted[k])].count;
    admitted.resize(keep);
    std::sort(admitted.begin(), admitted.end());
  }
  // The triangles of each group together, in the TIN's order (a counting sort).
  std::vector<std::int32_t> first(groups.size() + 1, 0);
  for (std::size_t g = 0; g < groups.size(); ++g) first[g + 1] = first[g] + groups[g].count;
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  {
    std::vector<std::int32_t> next(first.begin(), first.end() - 1);
    for (std::int32_t i = 1; i <= n; ++i) order[static_cast<std::size_t>(next[static_cast<std::size_t>(key[static_cast<std::size_t>(i - 1)])]++)] = i;
  }
  key = {};

  // The view shows no stale picture while the meshes are built.
  program::IgnoringViewerErrors([&] { e.DrawScene(); });
  // The stand-in for drags: the TIN sampled on a grid (one pass over the TIN; thinning
  // it as the preview does cost ten times the triangulation at a million triangles),
  // in meshes of one colour (no texture).
  std::vector<Piece> drag_pieces;
  if (stand_in) {
    g_.SetPanel(2, program::GetLangString(14902, "Simplifying the surface for turning the 3D view..."), 0, 1);
    bool stopped = false;
    const SampledTin thin = SampleTin(tr, kDragTriangles, cx, cy, cz, [&](double done) {
      bar.Show(PushBar::kSimplify, PushBar::kSampling * done);
      stopped = stopped || EscPressed();
      return !stopped;
    });
    if (stopped || EscPressed()) return false;
    std::vector<std::int32_t> colours;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> of_colour;
    for (std::size_t t = 0; t < thin.triangles.size(); ++t) {
      const std::int32_t c = thin.triangles[t].colour;
      auto [it, added] = of_colour.try_emplace(c);
      if (added) colours.push_back(c);
      it->second.push_back(static_cast<std::int32_t>(t));
    }
    std::size_t made = 0;
    for (const std::int32_t c : colours) {
      const std::vector<std::int32_t>& list = of_colour[c];
      for (std::size_t at = 0; at < list.size(); at += kPieceTriangles) {
        const std::size_t end = std::min(list.size(), at + kPieceTriangles);
        // A piece at a time, at most a tenth of the stand-in's triangles.
        bar.Show(PushBar::kSimplify, PushBar::kSampling + (1 - PushBar::kSampling) * static_cast<double>(made) /
                                                             static_cast<double>(thin.triangles.size()));
        if (EscPressed()) {
          e.xMesh.Init();
          return false;
        }
        made += end - at;
        e.xMesh.Init();
        std::int32_t last = -1;
        for (std::size_t o = at; o < end; ++o) {
          const SampledTin::Triangle& t = thin.triangles[static_cast<std::size_t>(list[o])];
          // Counter-clockwise from above: taken the other way round, as the whole TIN's.
          for (const int k : {0, 2, 1}) {
            const auto v = static_cast<std::size_t>(t.v[k]);
            e.xMesh.AddVertex(static_cast<float>(thin.x[v]), static_cast<float>(thin.z[v]), static_cast<float>(thin.y[v]),
                              0, 0, 0);
          }
          e.xMesh.ConnectIndexes(static_cast<std::int16_t>(last + 1), static_cast<std::int16_t>(last + 2),
                                 static_cast<std::int16_t>(last + 3));
          last += 3;
        }
        try {
          drag_pieces.push_back({c, "", e.xMesh.ResolveMesh(), static_cast<std::int32_t>(end - at)});
        } catch (const std::exception&) {
          drag_pieces.clear();
          break;
        }
      }
    }
    e.xMesh.Init();
  }

  // The meshes, built before the scene is touched so that Esc leaves it as it was.
  g_.SetPanel(2, program::GetLangString(14901, "Building the 3D view's meshes..."), 0, 1);
  std::vector<Piece> pieces;
  std::int64_t refused = 0;
  std::string refusal;
  float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
  std::int64_t built = 0;
  for (const std::int32_t g : admitted) {
    const Group& group = groups[static_cast<std::size_t>(g)];
    for (std::int32_t at = first[static_cast<std::size_t>(g)]; at < first[static_cast<std::size_t>(g) + 1];
         at += kPieceTriangles) {
      const std::int32_t end = std::min(at + kPieceTriangles, first[static_cast<std::size_t>(g) + 1]);
      e.xMesh.Init();
      std::int32_t last = -1;  // the piece's last index
      for (std::int32_t o = at; o < end; ++o) {
        if (++built % kCheckEvery == 0) {
          bar.Show(PushBar::kBuild, static_cast<double>(built) / n);
          if (EscPressed()) {
            e.xMesh.Init();
            return false;
          }
        }
        const std::int32_t i = order[static_cast<std::size_t>(o)];
        double p[9];
        tr.GetTriangle(i, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
        float uv[6];
        tr.TextureCoord(i, uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]);
        // Wound so that the engine's face normal points up, whichever way the TIN
        // winds its triangles: lit from above, a terrain turned down stayed dark.
        const double plan = (p[3] - p[0]) * (p[7] - p[1]) - (p[4] - p[1]) * (p[6] - p[0]);
        const int order[3] = {0, plan > 0 ? 2 : 1, plan > 0 ? 1 : 2};
        for (const int k : order) {
          // The engine's y is the elevation.
          const float v[3] = {static_cast<float>(p[3 * k] - cx), static_cast<float>(p[3 * k + 2] - cz),
                              static_cast<float>(p[3 * k + 1] - cy)};
          for (int a = 0; a < 3; ++a) mn[a] = std::min(mn[a], v[a]), mx[a] = std::max(mx[a], v[a]);
          e.xMesh.AddVertex(v[0], v[1], v[2], 0, uv[2 * k], uv[2 * k + 1]);
        }
        e.xMesh.ConnectIndexes(static_cast<std::int16_t>(last + 1), static_cast<std::int16_t>(last + 2),
                               static_cast<std::int16_t>(last + 3));
        last += 3;
      }
      try {
        pieces.push_back({group.colour, textures[static_cast<std::size_t>(group.texture)], e.xMesh.ResolveMesh(),
                          end - at});
      } catch (const std::exception& x) {
        refused += end - at;
        if (refusal.empty()) refusal = x.what();
      }
    }
  }
  e.xMesh.Init();

  // The new scene.
  std::string frame_name;
  std::int16_t frame_id = 0;
  ShowDragFrame(false);
  whole_frame_.clear(), drag_frame_.clear();
  dragging_ = false;
  program::IgnoringViewerErrors([&] {
    e.ClearScene();
    frame_name = "F-" + e.GenerateHandle();
    frame_id = e.newFrame(frame_name);
  });
  whole_frame_ = frame_name;
  program::IgnoringViewerErrors([&] {
    if (drawing::Daviv3I* viewer = g_.preview3d().Viewer())
      e.RenderMode(static_cast<std::int16_t>(viewer->RenderMode));
    const std::string picture = program::FindEntryNoCase(program::InstallFolder(), "b1.bmp");
    std::error_code ec;
    if (!program::InstallFolder().empty() && std::filesystem::is_regular_file(picture, ec))
      e.BackGroundImage(picture);
  });
  std::int64_t added = 0;
  for (Piece& piece : pieces) {
    bar.Show(PushBar::kScene, static_cast<double>(added) / n);
    if (EscPressed()) return false;
    added += piece.triangles;
    try {
      const std::string name = "M-" + e.GenerateHandle();
      const std::int16_t id = e.AddUserMesh(frame_name, name, std::move(piece.mesh), frame_id);
      if (id == 0) throw std::runtime_error(program::GetLangString(14604, "the scene has no frame to hold them."));
      std::int32_t mat = 0;
      const std::int32_t c = scene3d::Dx8Engine::InvertRGB(piece.colour);
      e.Mesh_AddMaterial(name, mat, ShadeOf(c, kAmbientShare), ShadeOf(c, kDiffuseShare), 0, 1.0f, -1, id);
      if (!piece.texture.empty()) program::IgnoringViewerErrors([&] { e.Mesh_AddTexture(name, 0, piece.texture); });
    } catch (const std::exception& x) {
      refused += piece.triangles;
      if (refusal.empty()) refusal = x.what();
    }
  }
  pieces.clear();
  if (!drag_pieces.empty()) {
    // Hidden until a drag; dropped whole when the engine refuses any of it.
    try {
      drag_frame_ = "F-" + e.GenerateHandle();
      const std::int16_t id = e.newFrame(drag_frame_);
      for (Piece& piece : drag_pieces) {
        const std::string name = "M-" + e.GenerateHandle();
        const std::int16_t mesh = e.AddUserMesh(drag_frame_, name, std::move(piece.mesh), id);
        if (mesh == 0) throw std::runtime_error("");
        std::int32_t mat = 0;
        const std::int32_t c = scene3d::Dx8Engine::InvertRGB(piece.colour);
        e.Mesh_AddMaterial(name, mat, ShadeOf(c, kAmbientShare), ShadeOf(c, kDiffuseShare), 0, 1.0f, -1, mesh);
      }
      e.Frame_Visible(drag_frame_, false);
    } catch (const std::exception&) {
      program::IgnoringViewerErrors([&] {
        if (!drag_frame_.empty()) e.Frame_Remove(drag_frame_);
      });
      drag_frame_.clear();
    }
    drag_pieces.clear();
  }

  // From the south and above: level with the site the client saw a strip a few pixels
  // high.
  turn_ = 0, rise_ = kStartRise;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation_[r][c] = r == c ? 1.0f : 0.0f;
  if (n > 0 && mn[0] <= mx[0]) {
    // The eye starts south of the site at the distance where the site's box, as the
    // view shows it, fills the view whatever its shape: the site's sphere fitted to the
    // narrower angle had left a wide view nine tenths empty. (Centring the box's
    // picture up and down would lift the site along its vertical, putting the eye
    // below the ground at the horizon, for little more of the view.)
    double aspect = 1;
    if (platform::HostSurface* box = g_.PX.Surface(); box != nullptr && box->ScaleHeight() > 0 && box->ScaleWidth() > 0)
      aspect = box->ScaleWidth() / box->ScaleHeight();
    const double distance = FitSiteBox(mn, mx, rise_, aspect);
    const double sx = mx[0] - mn[0], sy = mx[1] - mn[1], sz = mx[2] - mn[2];
    const double radius = std::sqrt(sx * sx + sy * sy + sz * sz) / 2;
    const double minN = mn[2], s = std::max<double>(sz, 1);
    program::IgnoringViewerErrors([&] {
      vsx_->Min(ClampBar(std::min(minN - 4 * s, -2 * distance)));
      vsx_->Max(ClampBar(minN + 4 * s));
      vsx_->Value(ClampBar(-distance));
    });
    float near_plane = 1, far_plane = 3000;
    ClipPlanesFor(radius,
                  std::max(std::abs(static_cast<double>(vsx_->Min())), std::abs(static_cast<double>(vsx_->Max()))),
                  near_plane, far_plane);
    program::IgnoringViewerErrors([&] {
      e.ClipPlanes(near_plane, far_plane);
      e.SetCameraView((mn[0] + mx[0]) / 2, (mn[1] + mx[1]) / 2, static_cast<float>(vsx_->Value()));
    });
  }
  program::IgnoringViewerErrors([&] { ApplyTurn(); });
  // The first frame: the bar's last share, full when it shows.
  bar.Show(PushBar::kDraw, 0);
  if (EscPressed()) return false;
  {
    // Its meshes in parts for the frame, then back in the whole TIN's frame.
    const scene3d::CD3DFramePtr whole = frame_id > 0 ? e.Frame_GetObject(frame_id) : nullptr;
    std::vector<scene3d::CD3DMeshPtr> meshes;
    if (whole && whole->GetChildFrameCount() == 0)
      for (std::int32_t i = 0; i < whole->GetChildMeshCount(); ++i) meshes.push_back(whole->GetChildMesh(i));
    const auto parts = static_cast<std::int32_t>(std::min<std::size_t>(kFrameParts, meshes.size()));
    if (parts > 1) {
      std::int32_t shown = 0;
      const auto drawn = std::make_shared<FramePart>([&](std::int32_t part) {
        // The frame's second pass, over translucent meshes, calls them again; showing
        // it is the last part.
        shown = std::max(shown, part);
        bar.Show(PushBar::kDraw, static_cast<double>(shown) / (parts + 1));
        if (EscPressed()) throw FirstFrameStopped{};
      });
      whole->Destroy();
      for (std::int32_t k = 0; k < parts; ++k) {
        auto part = std::make_shared<scene3d::CD3DFrame>();
        const std::size_t from = meshes.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
        const std::size_t to = meshes.size() * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(parts);
        for (std::size_t m = from; m < to; ++m) part->AddMesh(meshes[m]);
        part->SetPostRenderCallback(drawn, k + 1);
        whole->AddChild(part);
      }
    }
    bool stopped = false;
    try {
      program::IgnoringViewerErrors([&] { e.DrawScene(); });
    } catch (const FirstFrameStopped&) {
      stopped = true;
    }
    if (parts > 1) {
      whole->Destroy();
      for (const scene3d::CD3DMeshPtr& m : meshes) whole->AddMesh(m);
    }
    if (stopped) return false;
  }
  bar.Show(PushBar::kDraw, 1);
  if (left_out > 0 || refused > 0) {
    using program::GetLangString;
    std::string text;
    if (left_out > 0) {
      text += std::to_string(left_out) + " " + GetLangString(14300, "of") + " " + std::to_string(n) + " " +
              GetLangString(14301, "triangles cannot be shown in the Direct3D view:") + " " +
              GetLangString(14302, "it holds at most 32,767 pieces of one colour and texture.");
    }
    if (refused > 0) {
      if (!text.empty()) text += "\n";
      text += std::to_string(refused) + " " + GetLangString(14300, "of") + " " + std::to_string(n) + " " +
              GetLangString(14301, "triangles cannot be shown in the Direct3D view:") + " " + refusal;
    }
    platform::Host().MessageBox(text, platform::kMbExclamation, GetLangString(14303, "Direct3D view"));
  }
  return true;
}

}  // namespace mdv::drawing_window
