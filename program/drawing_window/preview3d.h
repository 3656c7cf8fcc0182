#pragma once
// The drawing window's 3D preview: the software viewer bound to the box P3D, rebuilt
// from the active TIN by Send3D and spun by Timer2. The viewer draws on the surface the
// box has when it is bound; the Qt view replaces the box's headless surface with its
// drawing box after the window loaded, so BoxReady binds the viewer again.

#include <cstdint>
#include <memory>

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
  void Q3DClear();
  void Timer2_Timer();

  // Null until the box had a surface.
  drawing::Daviv3I* Viewer() const { return bound_ ? viewer_.get() : nullptr; }

 private:
  void Bind(platform::HostSurface* surface);
  void Draw();

  GrafWindow& g_;
  std::shared_ptr<drawing::Daviv3I> viewer_;
  platform::HostSurface* bound_ = nullptr;
  float spin_ = 0;
};

}  // namespace mdv::drawing_window
