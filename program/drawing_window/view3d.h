#pragma once
// The drawing window's 3D view: the scene engine bound to the box PX, which covers the
// window while shown; the active TIN pushed into it as meshes of one colour and
// texture; the left button turns the scene, the right one moves it, the scroll bar Vsx
// brings the eye nearer.

#include <cstdint>
#include <memory>
#include <string>

namespace mdv::platform {
class HostScrollBar;
}
namespace mdv::scene3d {
class Dx8Engine;
}
namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::drawing_window {

class GrafWindow;

// Indices a piece may reach before it is flushed: 16-bit indices stay below 32,767.
inline constexpr std::int32_t kPieceLastIndex = 31899;

class View3D {
 public:
  // Connects the window's 3D seams, PX's mouse, Timer3 and Vsx.
  explicit View3D(GrafWindow& graf);
  ~View3D();

  // Starts the engine on PX when "DxEnable" allows it (load step). Before PX has a
  // surface (the window loads before its view exists) the start waits for BoxReady.
  void InitDirectX();
  void BoxReady();
  // 1 shows the 3D view with the active TIN, any other value the preview.
  void ShowDirect3DView(std::int32_t Mode);
  // The command 7870: flips its check and the view.
  void mnu_render();
  // The status text when the view is asked for without an engine: why, and what turns
  // it on.
  std::string NotAvailableText() const;
  // The TIN into the engine: one mesh per run of triangles of one colour and texture,
  // a new piece whenever its last index passes kPieceLastIndex; the whole TIN arrives.
  void DX_LoadMesh(const terrain::TriangleMesh& tr);
  void Timer3_Timer();
  void Vsx_Change();
  void PX_MouseDown(int Button, int Shift, float x, float y);
  void PX_MouseMove(int Button, int Shift, float x, float y);
  void PX_MouseUp(int Button, int Shift, float x, float y);
  // The keys steer the engine's fly camera while its EditState is esUseKeys.
  void PX_KeyDown(int KeyCode, int Shift);
  void PX_KeyUp(int KeyCode, int Shift);

  scene3d::Dx8Engine* Engine3D() const { return engine_.get(); }
  // The view hands over its own bar; headless until then.
  void SetVsx(std::shared_ptr<platform::HostScrollBar> bar);
  platform::HostScrollBar& Vsx() const { return *vsx_; }

 private:
  GrafWindow& g_;
  std::unique_ptr<scene3d::Dx8Engine> engine_;
  std::shared_ptr<platform::HostScrollBar> vsx_;
  std::string action_, axes_;
  bool checked_ = false;
  bool pending_ = false;
  // Why the engine did not start at load ("" when it was not asked to).
  std::string start_failure_;
  bool start_failed_ = false;
};

}  // namespace mdv::drawing_window
