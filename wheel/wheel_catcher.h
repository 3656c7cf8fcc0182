#pragma once
// The mouse-wheel control: an event filter for its host form that turns each notch of a
// wheel anywhere over the form (children included, whether they use the wheel or not)
// into MouseScroll, with the direction as +1 or -1, the pointer in the form's
// scale units and the window under the pointer. The wheel is never consumed: the
// widget under the pointer and its parents get it as before.
//
// The host form calls FormLoad, FormActivate and FormUnload from its own events, as the
// control saw its form's events. Every catcher of the thread is kept in hook order with
// the handle of the current form (the one hooked or activated last).

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace mdv::platform {
class HostSurface;
}

namespace mdv::wheel {

// The MK_ flags of a wheel message.
inline constexpr std::int32_t MK_LBUTTON = 0x1;
inline constexpr std::int32_t MK_RBUTTON = 0x2;
inline constexpr std::int32_t MK_SHIFT = 0x4;
inline constexpr std::int32_t MK_CONTROL = 0x8;
inline constexpr std::int32_t MK_MBUTTON = 0x10;
inline constexpr std::int32_t MK_XBUTTON1 = 0x20;
inline constexpr std::int32_t MK_XBUTTON2 = 0x40;

class WheelCatcher : public QObject {
 public:
  // `form` is the host form's window. `scale` gives the form's scale units (its
  // ScaleMode and conversions); without it X and Y are in twips.
  explicit WheelCatcher(QWidget* form, const platform::HostSurface* scale = nullptr);
  // Unhooks when still hooked.
  ~WheelCatcher() override;

  // The subclassed form and the saved window procedure of the window-procedure interface.
  // Nothing is subclassed here; LocalPrevWndProc is kept for callers that read it.
  std::int32_t LocalHwnd() const { return local_hwnd_; }
  void LocalHwnd(std::int32_t hwnd) { local_hwnd_ = hwnd; }
  std::int32_t LocalPrevWndProc() const { return local_prev_wnd_proc_; }
  void LocalPrevWndProc(std::int32_t proc) { local_prev_wnd_proc_ = proc; }
  // Turns one wheel message into MouseScroll: Xpos and Ypos are the pointer on the
  // screen in pixels, Rotation the wheel delta. A step that fails keeps its value.
  void MouseWheel(std::int32_t MouseKeys, std::int32_t Rotation, std::int32_t Xpos,
                  std::int32_t Ypos);
  // The form's window handle.
  std::int32_t hWndForm() const;
  std::string Information() const { return "Quorvex version 3.2"; }

  // All by reference, as the wheel event passes them.
  std::function<void(std::int32_t& MouseKeys, std::int32_t& Rotation, std::int32_t& X,
                     std::int32_t& Y, std::int32_t& ControlHWnd)>
      MouseScroll;

  // The form's events.
  void FormLoad();
  void FormActivate();
  void FormUnload(bool cancelled);
  bool Hooked() const { return hooked_; }

  // The module state: the current form handle and the number of hooked catchers.
  static std::int32_t CurrentFormHwnd();
  static int HookedCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HookForm();
  void UnhookForm();

  QPointer<QWidget> form_;
  const platform::HostSurface* scale_;
  std::int32_t local_hwnd_ = 0;
  std::int32_t local_prev_wnd_proc_ = 0;
  bool hooked_ = false;
  int wheel_rest_ = 0;  // touchpad deltas below a notch
  // The wheel event seen last, to pass over its deliveries to the receiver's parents.
  const QEvent* last_event_ = nullptr;
  quint64 last_time_ = 0;
  QPointF last_global_;
  QPointer<QWidget> last_receiver_;
};

}  // namespace mdv::wheel
