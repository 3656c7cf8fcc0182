#pragma once
// The host objects on Qt: the drawing box (a picture box widget showing its raster),
// scroll bars and the screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/host_objects.h"

class QScrollBar;

namespace mdv::platform::qt {

// Virtual-key code of a Qt key (the letters and digits as their upper-case ASCII,
// F1 = 112, the arrows 37..40, the keypad digits 96..105...); 0 for keys without one.
int VirtualKeyOf(int qt_key, bool keypad);
// The toolkit's Shift argument: 1 shift, 2 ctrl, 4 alt.
int ShiftOf(Qt::KeyboardModifiers modifiers);
// The Button argument: 1 left, 2 right, 4 middle (added for several).
int ButtonsOf(Qt::MouseButtons buttons);

// The raster of a picture box with the surface members; drawing reaches the screen at
// the next paint, which Refresh, Cls, Line and Circle ask for.
class QtSurface : public HeadlessPictureBox {
 public:
  QtSurface(int width, int height, std::function<void()> repaint)
      : HeadlessPictureBox(width, height), repaint_(std::move(repaint)) {}
  void Refresh() override;
  void Cls() override;
  void Line(float x1, float y1, float x2, float y2, LineShape shape,
            std::optional<std::int32_t> color) override;
  void Circle(float x, float y, float radius, std::int32_t color, float start,
              float end) override;

 private:
  std::function<void()> repaint_;
};

// The drawing box: a widget that shows its surface's DIB section as a QImage on the
// bitmap's own bits (no copy) and reports input in the toolkit's terms. Its hWnd is the
// surface's. The events are the handlers below; the wheel is reported and then passed
// on to the parent, so a form's wheel catcher sees it too.
class DrawingBox : public QWidget {
 public:
  explicit DrawingBox(QWidget* parent = nullptr);
  ~DrawingBox() override;

  // Shared so a canvas may keep it as its late-bound host object.
  const std::shared_ptr<QtSurface>& surface() const { return surface_; }

  std::function<void(int Button, int Shift, float X, float Y)> MouseDown;
  std::function<void(int Button, int Shift, float X, float Y)> MouseMove;
  std::function<void(int Button, int Shift, float X, float Y)> MouseUp;
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int& KeyCode, int Shift)> KeyDown;
  std::function<void(int& KeyCode, int Shift)> KeyUp;
  std::function<void(int& KeyAscii)> KeyPress;
  std::function<void(int Rotation, int Shift, float X, float Y)> MouseWheel;
  std::function<void()> Resize;
  std::function<void(const std::vector<std::string>& Files)> OLEDragDrop;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  float ScaleX(double pixels) const;
  float ScaleY(double pixels) const;

  std::shared_ptr<QtSurface> surface_;
  bool pressed_ = false;
  int wheel_rest_ = 0;  // touchpad deltas below a notch, added up
};

// A scroll bar on a QScrollBar, with the 16-bit ranges of the headless one. Min above
// Max runs the bar backwards. Placement is in the container's pixels.
class QtScrollBar : public HostScrollBar {
 public:
  explicit QtScrollBar(QScrollBar* widget);
  ~QtScrollBar() override;
  QScrollBar* widget() const;

  std::int32_t Min() const override { return state_.Min(); }
  void Min(std::int32_t value) override;
  std::int32_t Max() const override { return state_.Max(); }
  void Max(std::int32_t value) override;
  std::int32_t Value() const override { return state_.Value(); }
  void Value(std::int32_t value) override;
  std::int32_t SmallChange() const override { return state_.SmallChange(); }
  void SmallChange(std::int32_t value) override;
  std::int32_t LargeChange() const override { return state_.LargeChange(); }
  void LargeChange(std::int32_t value) override;
  bool Enabled() const override { return state_.Enabled(); }
  void Enabled(bool on) override;
  float Left() const override { return state_.Left(); }
  void Left(float v) override;
  float Top() const override { return state_.Top(); }
  void Top(float v) override;
  float Width() const override { return state_.Width(); }
  void Width(float v) override;
  float Height() const override { return state_.Height(); }
  void Height(float v) override;
  void SetOnChange(std::function<void()> handler) override;

 private:
  void Sync();
  HeadlessScrollBar state_;
  QPointer<QScrollBar> widget_;
  bool syncing_ = false;
};

// The screen: twips per pixel from the primary screen's logical resolution.
class QtScreen : public HostScreen {
 public:
  float TwipsPerPixelX() const override;
  float TwipsPerPixelY() const override;
};

}  // namespace mdv::platform::qt
