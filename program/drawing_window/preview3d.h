#pragma once
// The drawing window's 3D preview: the software viewer bound to the box P3D, rebuilt
// from the active TIN by Send3D and spun by Timer2. The viewer draws on the surface the
// box has when it is bound; the Qt view replaces the box's headless surface with its
// drawing box after the window loaded, so BoxReady binds the viewer again. The right
// button opens the pop-up menu mnuq3d: "Max", "Restore" and "Print 3D".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mdv::drawing {
class Daviv3I;
}
namespace mdv::platform {
class HostSurface;
}

namespace mdv::drawing_window {

class GrafWindow;

class Preview3D {
 public:
  // Connects the window's preview seams, P3D's resize and Timer2.
  explicit Preview3D(GrafWindow& graf);
  ~Preview3D();

  // Binds the viewer to P3D's surface (load step); waits for BoxReady without one.
  void Init();
  // The view gave P3D its own surface: bind to it and draw what the scene holds.
  void BoxReady();
  // The back buffer at the box's size, then a frame.
  void Resize();
  // The active TIN into the viewer and a frame; nothing while P3D is hidden.
  void Send3D();
  // Send3D once the command running has returned, for a TIN the preview thins (seconds
  // at millions of triangles, more than its triangulation): the preview is empty till
  // then. A smaller TIN at once.
  void Send3DLater();
  // PreviewTimer: the Send3D asked for, with its status text, unless a command runs.
  // Esc in it leaves the preview empty and pane 2 saying it is not shown (11409).
  void PreviewTimer_Timer();
  void Q3DClear();
  // The spin: a step about the ground's vertical, unless the rotation is locked.
  void Timer2_Timer();
  // The command 7860: locks the preview's rotation (the mouse's turns and the spin) or
  // frees it; its check shows which.
  void LockRotation();

  // Left button: trackball turn (cursor 9); any other: the viewer's second trackball
  // mode (cursor 4). A release shows cursor 15; the right button's opens mnuq3d.
  void P3D_MouseDown(int Button, int Shift, float x, float y);
  void P3D_MouseMove(int Button, int Shift, float x, float y);
  void P3D_MouseUp(int Button, int Shift, float x, float y);
  // "Max": the box covers the window's inner area, its rectangle kept for "Restore".
  void mnuMax_Click();
  // "Restore": the kept rectangle back and the window's layout; only the layout when
  // the box was never maximised.
  void mnuRestore_Click();
  // "Print 3D" and the command 1120: the viewer's print preview of the box.
  void mnuPrint3D_Click();

  // The box's cursor number (pictures of the tools' list); OnCursor tells the view.
  std::int32_t MousePointer = 15;
  std::function<void(std::int32_t n)> OnCursor;
  // The view shows mnuq3d at the pointer; its entries call the mnu*_Click members.
  std::function<void()> OnPopupMenu;

  // Null until the box had a surface.
  drawing::Daviv3I* Viewer() const { return bound_ ? viewer_.get() : nullptr; }

 private:
  // Send3D; false when Esc stopped the build, the scene then as it was.
  bool Build();
  void Bind(platform::HostSurface* surface);
  void Draw();
  void SetCursor(std::int32_t n);

  struct SavedRect {
    float Left, Top, Width, Height;
  };

  GrafWindow& g_;
  std::shared_ptr<drawing::Daviv3I> viewer_;
  platform::HostSurface* bound_ = nullptr;
  float spin_ = 0;
  std::optional<SavedRect> saved_;
};

}  // namespace mdv::drawing_window
