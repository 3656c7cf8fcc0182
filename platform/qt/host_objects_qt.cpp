/*
 * Joins Qt to the host objects. DrawingBox paints the memory of its surface and turns Qt's events
 * into handler calls with virtual key codes, bit masks and positions in the surface's scale; a
 * handler that is not set is skipped. Drawing goes through QtSurface, which draws in the base
 * class and then asks the box to repaint. QtScrollBar keeps the truth in state_ and copies it to a
 * widget, while QtScreen gives the twips per pixel.
 */
#include "platform/qt/host_objects_qt.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "platform/gdi/gdi.h"
#include "platform/qt/hwnd.h"

namespace mdv::platform::qt {

// Returns 0 for a key without a code, and the callers then raise no KeyDown or KeyUp. The keypad
// test comes first because Qt uses the same key values for both rows of digits: 5 gives 101 on the
// keypad and 53 elsewhere.
int VirtualKeyOf(int key, bool keypad) {
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    // Qt reports Shift+Tab as Backtab; the Shift shows in the mask instead.
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Asterisk: return keypad ? 106 : 0;
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    case Qt::Key_Period: return keypad ? 110 : 190;
    case Qt::Key_Slash: return keypad ? 111 : 191;
    case Qt::Key_Comma: return 188;
    default: return 0;
  }
}

// A sum of bits: Shift is 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3.
int ShiftOf(Qt::KeyboardModifiers modifiers) {
  return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
         (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

// Takes either the one button that changed or the whole set held down; left and right together
// give 3.
int ButtonsOf(Qt::MouseButtons buttons) {
  return (buttons.testFlag(Qt::LeftButton) ? 1 : 0) |
         (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
         (buttons.testFlag(Qt::MiddleButton) ? 4 : 0);
}

// ---- QtSurface -----------------------------------------------------------------------

void QtSurface::Refresh() {
  // The base class goes first, so the repaint asked for next finds the finished pixels.
  HeadlessPictureBox::Refresh();
  if (repaint_) repaint_();
}

void QtSurface::Cls() {
  HeadlessPictureBox::Cls();
  if (repaint_) repaint_();
}

void QtSurface::Line(float x1, float y1, float x2, float y2, LineShape shape,
                     std::optional<std::int32_t> color) {
  HeadlessPictureBox::Line(x1, y1, x2, y2, shape, color);
  if (repaint_) repaint_();
}

void QtSurface::Circle(float x, float y, float radius, std::int32_t color, float start,
                       float end) {
  HeadlessPictureBox::Circle(x, y, radius, color, start, end);
  if (repaint_) repaint_();
}

// ---- DrawingBox ----------------------------------------------------------------------

DrawingBox::DrawingBox(QWidget* parent) : QWidget(parent) {
  // update() coalesces: many drawing calls give one paint.
  surface_ = std::make_shared<QtSurface>(0, 0, [this] { update(); });
  // Widget and surface share one window handle, so either can be found by it.
  SetHwnd(this, surface_->hWnd());
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // Without tracking, Qt sends moves only while a button is held, and MouseMove would miss plain
  // hovering.
  setMouseTracking(true);
  // Every pixel comes from the raster.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

DrawingBox::~DrawingBox() = default;

// Turns widget pixels into the surface's current scale mode, read anew at each call.
float DrawingBox::ScaleX(double pixels) const {
  return surface_->ScaleX(static_cast<float>(pixels), kScalePixels, surface_->ScaleMode());
}

float DrawingBox::ScaleY(double pixels) const {
  return surface_->ScaleY(static_cast<float>(pixels), kScalePixels, surface_->ScaleMode());
}

void DrawingBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const gdi::HGDIOBJ bitmap = gdi::GetCurrentObject(surface_->hDC(), gdi::OBJ_BITMAP);
  gdi::BITMAP info;
  // With no bitmap or no width there is nothing to show. The area is still filled, because an
  // opaque widget gets no background from Qt.
  if (gdi::GetObject(bitmap, sizeof info, &info) == 0 || info.bmBits == nullptr ||
      surface_->PixelWidth() == 0) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // The DIB's own memory seen as an image: no copy. 32-bit rows are B, G, R, unused,
  // which is RGB32 on a little-endian machine.
  const QImage image(static_cast<const uchar*>(info.bmBits), info.bmWidth, info.bmHeight,
                     info.bmWidthBytes,
                     info.bmBitsPixel == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  // A bottom-up DIB holds its last row first: draw it mirrored.
  painter.translate(0, info.bmHeight);
  painter.scale(1, -1);
  painter.drawImage(0, 0, image);
}

void DrawingBox::resizeEvent(QResizeEvent* event) {
  // The surface is resized before the handler runs, so the handler can draw at the new size.
  surface_->SetSize(event->size().width(), event->size().height());
  if (Resize) Resize();
}

void DrawingBox::mousePressEvent(QMouseEvent* event) {
  // Set even without a MouseDown handler, since Click depends on it.
  pressed_ = true;
  const QPointF p = event->position();
  if (MouseDown) {
    MouseDown(ButtonsOf(event->button()), ShiftOf(event->modifiers()), ScaleX(p.x()),
              ScaleY(p.y()));
  }
}

void DrawingBox::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (MouseMove) {
    // Passes all the buttons held, which is 0 while hovering; press and release pass only the
    // button that changed.
    MouseMove(ButtonsOf(event->buttons()), ShiftOf(event->modifiers()), ScaleX(p.x()),
              ScaleY(p.y()));
  }
}

void DrawingBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // MouseUp comes before Click.
  if (MouseUp) {
    MouseUp(ButtonsOf(event->button()), ShiftOf(event->modifiers()), ScaleX(p.x()),
            ScaleY(p.y()));
  }
  // A click is a press and a release over the box.
  if (pressed_ && rect().contains(p.toPoint()) && Click) Click();
  pressed_ = false;
}

// Clearing pressed_ keeps the second release from giving another Click, so a double click runs
// MouseDown, MouseUp, Click, DblClick, MouseUp.
void DrawingBox::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  // The second press of a double click: DblClick in place of MouseDown, as the
  // toolkit did; its release still gives MouseUp.
  pressed_ = false;
  if (DblClick) DblClick();
}

// One press can raise both events, KeyDown first: the A key gives KeyDown 65 in either case, then
// KeyPress 97 for "a". Characters from 256 up raise no KeyPress.
void DrawingBox::keyPressEvent(QKeyEvent* event) {
  int code = VirtualKeyOf(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
  if (code != 0 && KeyDown) KeyDown(code, ShiftOf(event->modifiers()));
  const QString text = event->text();
  if (text.size() == 1 && KeyPress) {
    const char16_t c = text.at(0).unicode();
    int ascii = c < 256 ? c : 0;
    if (ascii != 0) KeyPress(ascii);
  }
}

void DrawingBox::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases in Qt; dropping them leaves one KeyUp at the end, while
  // KeyDown does repeat.
  if (event->isAutoRepeat()) return;
  int code = VirtualKeyOf(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
  if (code != 0 && KeyUp) KeyUp(code, ShiftOf(event->modifiers()));
}

void DrawingBox::wheelEvent(QWheelEvent* event) {
  // Never consumed: the form's wheel catcher gets it after us.
  event->ignore();
  const int dy = event->angleDelta().y();
  if (dy == 0) return;  // a sideways wheel is no wheel message
  // A turn the other way starts a new count: a touchpad's rest one way must not eat a
  // notch the other way.
  if ((wheel_rest_ > 0) != (dy > 0)) wheel_rest_ = 0;
  // Turns add up until a notch of 120: steps of 50, 50 and 50 reach 150 and give one call, and the
  // 30 left over is dropped. A single turn of 240 also gives one call.
  wheel_rest_ += dy;
  if (std::abs(wheel_rest_) < 120) return;  // touchpads: wait for a whole notch
  const int rotation = wheel_rest_ > 0 ? 1 : -1;
  wheel_rest_ = 0;
  const QPointF p = event->position();
  if (MouseWheel) MouseWheel(rotation, ShiftOf(event->modifiers()), ScaleX(p.x()), ScaleY(p.y()));
}

void DrawingBox::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without addresses is not accepted, so its drop does not arrive.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DrawingBox::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string path = url.toLocalFile().toStdString();
    // With an error code the file test does not throw, and a path that cannot be examined counts
    // as no file.
    std::error_code ec;
    // Folders and things that are gone are left out.
    if (std::filesystem::is_regular_file(path, ec)) files.push_back(path);
  }
  event->acceptProposedAction();
  // One call carries all the files; a drop that leaves none raises nothing.
  if (!files.empty() && OLEDragDrop) OLEDragDrop(files);
}

// ---- QtScrollBar ---------------------------------------------------------------------

QtScrollBar::QtScrollBar(QScrollBar* widget) : widget_(widget) {
  // Without a widget the object still works as plain state.
  if (widget_ != nullptr) {
    QObject::connect(widget_, &QScrollBar::valueChanged, widget_, [this](int v) {
      // Changes made by Sync itself come back through this signal and must not be written into the
      // state.
      if (syncing_) return;
      // A bar with Min above Max runs backwards: the widget's range is the other way.
      const std::int32_t value = state_.Min() <= state_.Max()
                                     ? v
                                     : state_.Min() + state_.Max() - v;
      // Sets the state directly and not through this class's Value, so no Sync follows.
      state_.Value(value);
    });
  }
  Sync();
}

QtScrollBar::~QtScrollBar() = default;

QScrollBar* QtScrollBar::widget() const { return widget_.data(); }

// Copies the whole state to the widget, whichever property changed. The range goes before the
// value, because Qt clips a value to the range in force.
void QtScrollBar::Sync() {
  if (widget_ == nullptr) return;
  syncing_ = true;
  const std::int32_t lo = std::min(state_.Min(), state_.Max());
  const std::int32_t hi = std::max(state_.Min(), state_.Max());
  widget_->setRange(lo, hi);
  // With Min 100 and Max 0, a Value of 30 shows as 70, and the handler above turns 70 back into
  // 30.
  widget_->setValue(state_.Min() <= state_.Max() ? state_.Value()
                                                 : state_.Min() + state_.Max() - state_.Value());
  widget_->setSingleStep(state_.SmallChange());
  widget_->setPageStep(state_.LargeChange());
  widget_->setEnabled(state_.Enabled());
  widget_->setGeometry(static_cast<int>(std::lround(state_.Left())),
                       static_cast<int>(std::lround(state_.Top())),
                       static_cast<int>(std::lround(state_.Width())),
                       static_cast<int>(std::lround(state_.Height())));
  syncing_ = false;
}

// Each setter changes the state first and then copies it, so the widget shows what the state holds
// after the call.
void QtScrollBar::Min(std::int32_t value) { state_.Min(value); Sync(); }
void QtScrollBar::Max(std::int32_t value) { state_.Max(value); Sync(); }
void QtScrollBar::Value(std::int32_t value) { state_.Value(value); Sync(); }
void QtScrollBar::SmallChange(std::int32_t value) { state_.SmallChange(value); Sync(); }
void QtScrollBar::LargeChange(std::int32_t value) { state_.LargeChange(value); Sync(); }
void QtScrollBar::Enabled(bool on) { state_.Enabled(on); Sync(); }
void QtScrollBar::Left(float v) { state_.Left(v); Sync(); }
void QtScrollBar::Top(float v) { state_.Top(v); Sync(); }
void QtScrollBar::Width(float v) { state_.Width(v); Sync(); }
void QtScrollBar::Height(float v) { state_.Height(v); Sync(); }
void QtScrollBar::SetOnChange(std::function<void()> handler) {
  state_.SetOnChange(std::move(handler));
}

// ---- QtScreen ------------------------------------------------------------------------

namespace {
// An inch has 1440 twips: 96 dpi gives 15 and 144 dpi gives 10. A dpi of zero or less falls back
// to 15.
float TwipsPer(double dpi) { return dpi > 0 ? static_cast<float>(1440.0 / dpi) : 15.0f; }
}  // namespace

float QtScreen::TwipsPerPixelX() const {
  // Asked at each call, so a change of primary screen or its dpi is seen; with no screen, 96 dpi
  // is taken.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return TwipsPer(screen != nullptr ? screen->logicalDotsPerInchX() : 96.0);
}

float QtScreen::TwipsPerPixelY() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return TwipsPer(screen != nullptr ? screen->logicalDotsPerInchY() : 96.0);
}

}  // namespace mdv::platform::qt
