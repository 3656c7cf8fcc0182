#include "wheel/wheel_catcher.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QWheelEvent>

#include "base/error.h"
#include "base/words.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/hwnd.h"

namespace mdv::wheel {

namespace {

// Module state, one per thread: the hooked catchers in hook order
// and the current form.
thread_local std::vector<WheelCatcher*> g_hooked;
thread_local std::int32_t g_current_form = 0;

std::int32_t MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::int32_t keys = 0;
  if (buttons.testFlag(Qt::LeftButton)) keys |= MK_LBUTTON;
  if (buttons.testFlag(Qt::RightButton)) keys |= MK_RBUTTON;
  if (modifiers.testFlag(Qt::ShiftModifier)) keys |= MK_SHIFT;
  if (modifiers.testFlag(Qt::ControlModifier)) keys |= MK_CONTROL;
  if (buttons.testFlag(Qt::MiddleButton)) keys |= MK_MBUTTON;
  if (buttons.testFlag(Qt::BackButton)) keys |= MK_XBUTTON1;
  if (buttons.testFlag(Qt::ForwardButton)) keys |= MK_XBUTTON2;
  return keys;
}

// The nearest widget with a window handle under `widget`'s ancestors, itself included.
std::int32_t HostWindowOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (platform::qt::HasHwnd(w)) return platform::qt::HwndOf(w);
  }
  return 0;
}

}  // namespace

WheelCatcher::WheelCatcher(QWidget* form, const platform::HostSurface* scale)
    : form_(form), scale_(scale) {}

WheelCatcher::~WheelCatcher() {
  if (hooked_) UnhookForm();
}

std::int32_t WheelCatcher::hWndForm() const { return platform::qt::HwndOf(form_.data()); }

std::int32_t WheelCatcher::CurrentFormHwnd() { return g_current_form; }

int WheelCatcher::HookedCount() { return static_cast<int>(g_hooked.size()); }

void WheelCatcher::FormLoad() {
  if (hooked_) return;
  HookForm();
  hooked_ = true;
}

void WheelCatcher::FormActivate() { g_current_form = hWndForm(); }

void WheelCatcher::FormUnload(bool cancelled) {
  // A cancelled unload keeps the form and its wheel.
  if (cancelled || !hooked_) return;
  UnhookForm();
  hooked_ = false;
}

void WheelCatcher::HookForm() {
  local_hwnd_ = hWndForm();
  // On the application, so that a wheel a child uses itself (a grid scrolling its rows)
  // reaches the form's catcher too, as every wheel message reached the subclassed form.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  g_current_form = local_hwnd_;
  g_hooked.push_back(this);
}

void WheelCatcher::UnhookForm() {
  // Our own form and our own entry: the one that asks is the one that goes, whichever
  // form is current (undoing the current form's hook instead took the wrong one).
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  const auto it = std::find(g_hooked.begin(), g_hooked.end(), this);
  if (it == g_hooked.end()) return;
  const std::size_t position = static_cast<std::size_t>(it - g_hooked.begin());
  g_hooked.erase(it);
  if (g_hooked.empty()) return;  // the current form keeps its value
  // The entry before ours (or the first) becomes current, as before.
  g_current_form = g_hooked[position > 0 ? position - 1 : 0]->LocalHwnd();
}

void WheelCatcher::MouseWheel(std::int32_t MouseKeys, std::int32_t Rotation, std::int32_t Xpos,
                              std::int32_t Ypos) {
  const QPoint screen(Xpos, Ypos);
  std::int32_t control = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  if (form_ != nullptr) {
    const QPoint client = form_->mapFromGlobal(screen);
    QWidget* under = form_->rect().contains(client) ? form_->childAt(client) : nullptr;
    if (under == nullptr) under = QApplication::widgetAt(screen);
    if (under == nullptr && form_->rect().contains(client)) under = form_.data();
    control = HostWindowOf(under);
    const auto px = static_cast<float>(client.x());
    const auto py = static_cast<float>(client.y());
    // Each conversion on its own: one that fails leaves its value and the event still
    // comes.
    try {
      x = base::CLng(scale_ != nullptr
                         ? scale_->ScaleX(px, platform::kScalePixels, scale_->ScaleMode())
                         : px * platform::Screen().TwipsPerPixelX());
    } catch (const base::Error&) {
    }
    try {
      y = base::CLng(scale_ != nullptr
                         ? scale_->ScaleY(py, platform::kScalePixels, scale_->ScaleMode())
                         : py * platform::Screen().TwipsPerPixelY());
    } catch (const base::Error&) {
    }
  }
  std::int32_t rotation = Rotation < 0 ? -1 : 1;
  std::int32_t keys = MouseKeys;
  if (MouseScroll) MouseScroll(keys, rotation, x, y, control);
}

bool WheelCatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || form_ == nullptr || !watched->isWidgetType()) {
    return QObject::eventFilter(watched, event);
  }
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != form_.data() && !form_->isAncestorOf(widget)) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  // A wheel a child leaves goes on to its parents: once per turn, where it arrived
  // first. The same event, time and place at an ancestor of the last receiver is the
  // same turn passed up.
  const QPointF global = wheel->globalPosition();
  if (event == last_event_ && wheel->timestamp() == last_time_ && global == last_global_ &&
      last_receiver_ != nullptr && widget != last_receiver_ && widget->isAncestorOf(last_receiver_)) {
    return false;
  }
  last_event_ = event;
  last_time_ = wheel->timestamp();
  last_global_ = global;
  last_receiver_ = widget;
  const int dy = wheel->angleDelta().y();
  // A sideways wheel is not a wheel message; touchpads send parts of a notch.
  if (dy != 0) {
    // A turn the other way starts a new count (a touchpad's rest must not eat a notch).
    if ((wheel_rest_ > 0) != (dy > 0)) wheel_rest_ = 0;
    wheel_rest_ += dy;
    if (std::abs(wheel_rest_) >= 120) {
      const int delta = wheel_rest_;
      wheel_rest_ = 0;
      const QPoint global = wheel->globalPosition().toPoint();
      // The host's handler may fail; its error is shown, not thrown through Qt's event
      // loop (which would end the program), and the wheel still goes on to the form.
      try {
        MouseWheel(MouseKeysOf(wheel->buttons(), wheel->modifiers()), delta, global.x(),
                   global.y());
      } catch (const base::Error& e) {
        platform::Host().MessageBox(
            base::RunTimeErrorText(e.number(), e.what()),
            platform::kMbCritical, "Mendrova");
      } catch (const std::exception& e) {
        platform::Host().MessageBox(e.what(), platform::kMbCritical, "Mendrova");
      }
    }
  }
  // Never consumed: the form gets its wheel as before.
  return false;
}

}  // namespace mdv::wheel
