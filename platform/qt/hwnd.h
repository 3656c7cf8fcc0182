#pragma once
// Window ids for widgets. The system compares windows by handle (the wheel's
// ControlHWnd against a drawing box's hWnd), so every host widget gets a 32-bit id.

#include <cstdint>

class QWidget;

namespace mdv::platform::qt {

// The widget's id, given on first use; 0 for null.
std::int32_t HwndOf(const QWidget* widget);
// Gives a widget the id its host object already has (a picture box's surface).
void SetHwnd(QWidget* widget, std::int32_t hwnd);
// True when the widget has an id.
bool HasHwnd(const QWidget* widget);
// The living widget of an id, or null.
QWidget* WidgetOfHwnd(std::int32_t hwnd);

}  // namespace mdv::platform::qt
