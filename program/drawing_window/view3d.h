#pragma once
// The drawing window's 3D view: the scene engine bound to the box PX, which covers the
// window while shown; the active TIN pushed into it as meshes of one colour and
// texture; the left button turns the eye round the site and raises it between the
// horizon and straight above (as the preview's drag does), the right one moves the
// scene, the scroll bar Vsx (and the wheel over the view) brings the eye nearer. The
// view draws when something changed, never on an idle timer.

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
inline constexpr std::int32_t kPieceTriangles = (kPieceLastIndex + 3) / 3;
// Meshes the engine holds at most.
inline constexpr std::int32_t kMaxPieces = 32767;
// The eye's height above the horizon after a push (radians): the site seen from the
// south and above, its relief in view.
inline constexpr double kStartRise = 35 * 3.14159265358979323846 / 180;
// A TIN of more triangles is shown sampled on a grid of about this many while the
// mouse turns or moves the scene, and whole again when it stops: a frame of a million
// triangles took a quarter to half a second on the software device.
inline constexpr std::int32_t kDragTriangles = 100000;
// A pixel of drag turns or raises the eye this much (radians).
inline constexpr double kTurnPerPixel = 3.14159265358979323846 / 360;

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
  // The command 7870: asks for the other view; its check then shows the view's state.
  void mnu_render();
  // The status text when the view is asked for without an engine: why, and what turns
  // it on.
  std::string NotAvailableText() const;
  // Near and far planes round a site whose bounding sphere has `radius`, seen from an
  // eye that may go `reach` from its centre.
  static void ClipPlanesFor(double radius, double reach, float& near_plane, float& far_plane);
  // The starting eye's distance from the middle of the site's box (engine axes, y up),
  // on the view's axis `rise` radians above the horizon, at which the box's picture
  // fits a view of width / height `aspect`.
  static double FitSiteBox(const float (&mn)[3], const float (&mx)[3], double rise, double aspect);
  // The TIN into the engine: its triangles grouped by colour and texture, each group
  // in meshes of at most kPieceTriangles, so the whole TIN arrives at any colouring.
  // Groups past the engine's mesh limit, or meshes it refuses, are named in a box.
  // One bar shows the whole push, each step moving it by its share; Esc in any step
  // stops it and it returns false (the caller empties the scene).
  bool DX_LoadMesh(const terrain::TriangleMesh& tr);
  // Draws only in the fly-camera mode, whose held keys move the eye between ticks.
  void Timer3_Timer();
  void Vsx_Change();
  // A wheel turn over the view moves the eye along Vsx.
  void MouseWheel(std::int32_t Rotation);
  void PX_MouseDown(int Button, int Shift, float x, float y);
  void PX_MouseMove(int Button, int Shift, float x, float y);
  void PX_MouseUp(int Button, int Shift, float x, float y);
  // The keys steer the engine's fly camera while its EditState is esUseKeys.
  void PX_KeyDown(int KeyCode, int Shift);
  void PX_KeyUp(int KeyCode, int Shift);

  scene3d::Dx8Engine* Engine3D() const { return engine_.get(); }
  // The eye's turn about the site's vertical from the south and its rise above the
  // horizon, both in radians; the rise stays within 0 ... a quarter turn.
  double Turn() const { return turn_; }
  double Rise() const { return rise_; }
  // The frames of the whole TIN and of its thinned stand-in for drags ("" without one).
  const std::string& WholeFrame() const { return whole_frame_; }
  const std::string& DragFrame() const { return drag_frame_; }
  // The view hands over its own bar; headless until then.
  void SetVsx(std::shared_ptr<platform::HostScrollBar> bar);
  platform::HostScrollBar& Vsx() const { return *vsx_; }

 private:
  GrafWindow& g_;
  std::unique_ptr<scene3d::Dx8Engine> engine_;
  std::shared_ptr<platform::HostScrollBar> vsx_;
  std::string action_, axes_;
  double turn_ = 0, rise_ = kStartRise;
  // The orientation last given to the scene's root, whose move the next turn keeps.
  float orientation_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float last_x_ = 0, last_y_ = 0;
  std::string whole_frame_, drag_frame_;
  bool dragging_ = false;
  std::uint32_t still_fill_ = 0;  // the device's fill mode before the drag
  void ApplyTurn();
  // Shows the stand-in (true) or the whole TIN.
  void ShowDragFrame(bool drag);
  bool pending_ = false;
  bool pushing_ = false;
  // Why the engine did not start at load ("" when it was not asked to).
  std::string start_failure_;
  bool start_failed_ = false;
};

}  // namespace mdv::drawing_window
