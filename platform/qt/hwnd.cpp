/*
 * Keeps each id both as a dynamic property on the widget and in a map from id to widget, with
 * SetHwnd writing the two together, so lookup works either way.
 */
#include "platform/qt/hwnd.h"

#include <unordered_map>

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace mdv::platform::qt {

namespace {

constexpr const char* kProperty = "mdv_hwnd";

// Headless host objects count their ids up from 1; widget ids start far above them.
std::int32_t g_next_id = 0x40000000;

std::unordered_map<std::int32_t, QPointer<QWidget>>& Registry() {
  static std::unordered_map<std::int32_t, QPointer<QWidget>> registry;
  return registry;
}

}  // namespace

std::int32_t HwndOf(const QWidget* widget) {
  if (widget == nullptr) return 0;
  const QVariant id = widget->property(kProperty);
  if (id.isValid()) return id.toInt();
  auto* w = const_cast<QWidget*>(widget);
  // Reached only without an earlier id: the first widget gets 0x40000000, the next 0x40000001.
  const std::int32_t fresh = g_next_id++;
  SetHwnd(w, fresh);
  return fresh;
}

void SetHwnd(QWidget* widget, std::int32_t hwnd) {
  // 0 means no widget, so it is never registered.
  if (widget == nullptr || hwnd == 0) return;
  widget->setProperty(kProperty, hwnd);
  Registry()[hwnd] = widget;
}

bool HasHwnd(const QWidget* widget) {
  return widget != nullptr && widget->property(kProperty).isValid();
}

QWidget* WidgetOfHwnd(std::int32_t hwnd) {
  const auto it = Registry().find(hwnd);
  if (it == Registry().end()) return nullptr;
  // The QPointer turns null once its widget is destroyed; the dead entry stays until this lookup
  // erases it.
  if (it->second.isNull()) {
    Registry().erase(it);
    return nullptr;
  }
  return it->second.data();
}

}  // namespace mdv::platform::qt
