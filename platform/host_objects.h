#pragma once
// Host objects: the window-toolkit objects the libraries draw on or read from — the
// picture box or form a canvas binds to, the scroll bars bound to a canvas, and the
// screen. Each is an interface; the Qt build implements them on real widgets, and the
// headless implementations here serve the tests and the libraries run without a display.
//
// Units. A surface measures its inside in its ScaleMode (ScaleWidth, ScaleHeight, and
// the coordinates of Line, Circle, TextWidth, TextHeight); its outside (Left, Width) in
// the units of its container, which for every host of this system is pixels. ScaleX and
// ScaleY convert between the unit codes below at the surface's resolution.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/object.h"
#include "platform/gdi/gdi.h"

namespace mdv::platform {

class GdiTarget;

// ScaleMode values and the unit codes of ScaleX / ScaleY.
enum ScaleUnit : std::int16_t {
  kScaleTwips = 1,
  kScalePoints = 2,
  kScalePixels = 3,
  kScaleMillimetres = 6,
  kScaleHimetric = 8,  // hundredths of a millimetre
};

// DrawMode values: 13 paints the pen colour, 6 inverts what lies under the pen.
inline constexpr std::int32_t kDrawModeInvert = 6;
inline constexpr std::int32_t kDrawModeCopyPen = 13;

// "Invalid property value": a property given a value outside its range.
inline constexpr int kErrInvalidPropertyValue = 380;

// What Line draws between its two points.
enum class LineShape { kSegment, kBox, kFilledBox };

// A host object can travel as a late-bound Object (a canvas's Init and BindScrollBars
// take theirs that way); its members are reached through the typed interface, not by
// name, so GetMemberId finds nothing and Invoke raises 438.
class HostObject : public base::Object {
 public:
  int GetMemberId(std::string_view name) const override;
  base::Variant Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) override;
};

// A picture box or form: a persistent raster with a device context, drawn on by the
// canvas through GDI and by the members below.
class HostSurface : public HostObject {
 public:
  // Error 380 for a mode other than the ScaleUnit codes.
  virtual std::int16_t ScaleMode() const = 0;
  virtual void ScaleMode(std::int16_t mode) = 0;
  // Inside size in ScaleMode units.
  virtual float ScaleWidth() const = 0;
  virtual float ScaleHeight() const = 0;
  // `value` converted from unit `from` to unit `to` (ScaleUnit codes, Error 5 for
  // others); ScaleX for horizontal lengths, ScaleY for vertical ones.
  virtual float ScaleX(float value, std::int16_t from, std::int16_t to) const = 0;
  virtual float ScaleY(float value, std::int16_t from, std::int16_t to) const = 0;
  // Position and outer width in the container's units.
  virtual float Left() const = 0;
  virtual float Width() const = 0;

  // The device context of the persistent raster; it stays valid while the surface
  // lives and keeps its size.
  virtual gdi::HDC hDC() const = 0;
  // The window's identifier.
  virtual std::int32_t hWnd() const = 0;

  virtual bool AutoRedraw() const = 0;
  virtual void AutoRedraw(bool on) = 0;
  // Colours are 0x00BBGGRR.
  virtual std::int32_t BackColor() const = 0;
  virtual void BackColor(std::int32_t color) = 0;
  // The pen colour of Line and Circle when they are given none.
  virtual std::int32_t ForeColor() const = 0;
  virtual void ForeColor(std::int32_t color) = 0;
  // Fills the raster with BackColor.
  virtual void Cls() = 0;
  // Shows the raster on screen.
  virtual void Refresh() = 0;

  // The raster operation of Line and Circle (the GDI R2_ codes, 1..16; Error 380 for
  // others) and their pen style (PS_SOLID..PS_INSIDEFRAME, 0..6; Error 380 for others).
  virtual std::int32_t DrawMode() const = 0;
  virtual void DrawMode(std::int32_t mode) = 0;
  virtual std::int32_t DrawStyle() const = 0;
  virtual void DrawStyle(std::int32_t style) = 0;
  // A one-pixel line from (x1, y1) to (x2, y2) with the GDI rule (the end pixel is left
  // out), or the box with those corners (both corners inside), outlined or filled; in
  // `color`, or ForeColor when none is given.
  virtual void Line(float x1, float y1, float x2, float y2, LineShape shape,
                    std::optional<std::int32_t> color) = 0;
  // The arc of the circle about (x, y) (radius in horizontal units) counter-clockwise
  // on screen from `start` to `end` (radians, 0 pointing right); the whole circle when
  // they are equal.
  virtual void Circle(float x, float y, float radius, std::int32_t color, float start,
                      float end) = 0;

  // The font of TextWidth and TextHeight. FontSize is in points; Error 380 outside
  // (0, 2160].
  virtual std::string FontName() const = 0;
  virtual void FontName(std::string name) = 0;
  virtual float FontSize() const = 0;
  virtual void FontSize(float points) = 0;
  // Advance width and line height of `text` in the current font, in ScaleMode units.
  virtual float TextWidth(std::string_view text) const = 0;
  virtual float TextHeight(std::string_view text) const = 0;
};

// A scroll bar. Min, Max and Value are 16-bit in the toolkit the system was written for,
// which is why the canvas maps world ranges onto a fixed number of steps.
class HostScrollBar : public HostObject {
 public:
  virtual std::int32_t Min() const = 0;
  virtual void Min(std::int32_t value) = 0;
  virtual std::int32_t Max() const = 0;
  virtual void Max(std::int32_t value) = 0;
  // Between Min and Max (either may be the larger); Error 380 outside.
  virtual std::int32_t Value() const = 0;
  virtual void Value(std::int32_t value) = 0;
  // The steps of the arrows and of the track; at least 1 (Error 380 otherwise).
  virtual std::int32_t SmallChange() const = 0;
  virtual void SmallChange(std::int32_t value) = 0;
  virtual std::int32_t LargeChange() const = 0;
  virtual void LargeChange(std::int32_t value) = 0;
  virtual bool Enabled() const = 0;
  virtual void Enabled(bool on) = 0;
  // Placement in the container's units.
  virtual float Left() const = 0;
  virtual void Left(float v) = 0;
  virtual float Top() const = 0;
  virtual void Top(float v) = 0;
  virtual float Width() const = 0;
  virtual void Width(float v) = 0;
  virtual float Height() const = 0;
  virtual void Height(float v) = 0;
  // Called after every change of Value, whether the user or the program made it
  // (a new Min or Max that moves Value included).
  virtual void SetOnChange(std::function<void()> handler) = 0;
};

// The screen.
class HostScreen {
 public:
  virtual ~HostScreen() = default;
  virtual float TwipsPerPixelX() const = 0;
  virtual float TwipsPerPixelY() const = 0;
};

// The current screen; the headless one until another is installed.
HostScreen& Screen();
// Installs a screen (nullptr restores the headless one); the caller keeps ownership.
void SetScreen(HostScreen* screen);

// ---- Headless implementations --------------------------------------------------------

// Twips per pixel at the resolution of the GDI screen (15 at 96 dots per inch).
class HeadlessScreen : public HostScreen {
 public:
  float TwipsPerPixelX() const override;
  float TwipsPerPixelY() const override;
};

// A picture box on a pixel container: a 32-bit DIB section (24-bit when the screen is
// 24-bit) in its own memory DC, white, ScaleMode twips, font "MS Sans Serif" 8.25 pt,
// DrawMode 13, DrawStyle 0, AutoRedraw False, ForeColor black, Left 0. A size of 0 or
// less gives an empty box: its DC stays valid but has no raster to draw on.
class HeadlessPictureBox : public HostSurface {
 public:
  HeadlessPictureBox(int width_pixels, int height_pixels);
  ~HeadlessPictureBox() override;
  HeadlessPictureBox(const HeadlessPictureBox&) = delete;
  HeadlessPictureBox& operator=(const HeadlessPictureBox&) = delete;

  // Resizes the raster; what fits is kept at the top left, new parts get BackColor.
  void SetSize(int width_pixels, int height_pixels);
  void SetLeft(float left) { left_ = left; }
  int PixelWidth() const { return width_; }
  int PixelHeight() const { return height_; }
  // How many times Refresh and Cls were called.
  int RefreshCount() const { return refresh_count_; }
  int ClsCount() const { return cls_count_; }
  // A pixel of the raster; CLR_INVALID outside.
  gdi::COLORREF Pixel(int x, int y) const;

  std::int16_t ScaleMode() const override;
  void ScaleMode(std::int16_t mode) override;
  float ScaleWidth() const override;
  float ScaleHeight() const override;
  float ScaleX(float value, std::int16_t from, std::int16_t to) const override;
  float ScaleY(float value, std::int16_t from, std::int16_t to) const override;
  float Left() const override { return left_; }
  float Width() const override { return static_cast<float>(width_); }
  gdi::HDC hDC() const override;
  std::int32_t hWnd() const override { return hwnd_; }
  bool AutoRedraw() const override { return auto_redraw_; }
  void AutoRedraw(bool on) override { auto_redraw_ = on; }
  std::int32_t BackColor() const override { return back_color_; }
  void BackColor(std::int32_t color) override { back_color_ = color; }
  std::int32_t ForeColor() const override;
  void ForeColor(std::int32_t color) override;
  void Cls() override;
  void Refresh() override { ++refresh_count_; }
  std::int32_t DrawMode() const override;
  void DrawMode(std::int32_t mode) override;
  std::int32_t DrawStyle() const override;
  void DrawStyle(std::int32_t style) override;
  void Line(float x1, float y1, float x2, float y2, LineShape shape,
            std::optional<std::int32_t> color) override;
  void Circle(float x, float y, float radius, std::int32_t color, float start,
              float end) override;
  std::string FontName() const override;
  void FontName(std::string name) override;
  float FontSize() const override;
  void FontSize(float points) override;
  float TextWidth(std::string_view text) const override;
  float TextHeight(std::string_view text) const override;

 private:
  std::unique_ptr<GdiTarget> gdi_;  // the DC, its drawing state and font
  int width_ = 0;
  int height_ = 0;
  gdi::HBITMAP bitmap_ = 0;
  std::int32_t hwnd_ = 0;
  float left_ = 0;
  bool auto_redraw_ = false;
  std::int32_t back_color_ = 0xFFFFFF;
  int refresh_count_ = 0;
  int cls_count_ = 0;
};

// A scroll bar with the 16-bit ranges of the form toolkit: Min, Max and Value
// outside -32768..32767 raise Error 380. Starts at Min 0, Max 32767, Value 0,
// SmallChange 1, LargeChange 1, enabled, placed at (0, 0) with size 0.
class HeadlessScrollBar : public HostScrollBar {
 public:
  std::int32_t Min() const override { return min_; }
  void Min(std::int32_t value) override;
  std::int32_t Max() const override { return max_; }
  void Max(std::int32_t value) override;
  std::int32_t Value() const override { return value_; }
  void Value(std::int32_t value) override;
  std::int32_t SmallChange() const override { return small_change_; }
  void SmallChange(std::int32_t value) override;
  std::int32_t LargeChange() const override { return large_change_; }
  void LargeChange(std::int32_t value) override;
  bool Enabled() const override { return enabled_; }
  void Enabled(bool on) override { enabled_ = on; }
  float Left() const override { return left_; }
  void Left(float v) override { left_ = v; }
  float Top() const override { return top_; }
  void Top(float v) override { top_ = v; }
  float Width() const override { return width_; }
  void Width(float v) override { width_ = v; }
  float Height() const override { return height_; }
  void Height(float v) override { height_ = v; }
  void SetOnChange(std::function<void()> handler) override { on_change_ = std::move(handler); }

 private:
  // Puts Value back between Min and Max and raises the change event when it moved.
  void KeepValueInRange();
  void SetValue(std::int32_t value);

  std::int32_t min_ = 0;
  std::int32_t max_ = 32767;
  std::int32_t value_ = 0;
  std::int32_t small_change_ = 1;
  std::int32_t large_change_ = 1;
  bool enabled_ = true;
  float left_ = 0;
  float top_ = 0;
  float width_ = 0;
  float height_ = 0;
  std::function<void()> on_change_;
};

}  // namespace mdv::platform
