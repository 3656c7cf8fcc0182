/*
 * Shows an elevation model in a window, reads out the cell under the pointer, and lets the user
 * pick a region and save the picture. Drawing goes through ReDraw, where the model paints itself
 * and fixes the ratios and margins that the mouse handlers then use to turn pixels into cells. The
 * first mouse press starts a pick, moves stretch an inverted rectangle, and the second press
 * stores the region in cells. cDEM::ShowDialog lends the model to the form, waits for it to close
 * and copies the region back.
 */
#include "terrain/generators/dem_viewer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"

namespace mdv::terrain {
namespace {

constexpr std::int16_t kPixels = 3;
constexpr std::int32_t kDotted = 2;

// Rounds halves to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4. NaN is
// caught first and the rest clamped, because casting a double outside the 32-bit range is
// undefined.
std::int32_t Round(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace

fDEM::fDEM() : platform::Form("fDEM"), P(*this, "P"), Label1(*this, "Label1"), Label2(*this, "Label2") {
  Caption("DEM Viewver");
  Resize(9660, 7845);
  P.Move(0, 0, 9660, 7845);
  Label1.Container(&P);
  Label1.Move(0, 0, 8295, 195);
  Label2.Container(&P);
  Label2.Move(0, 180, 8295, 195);
  // A heading has an empty Click; calling it would throw std::bad_function_call.
  File_m = {"File_m", "File", false, nullptr};
  Save_i = {"Save_i", "Save Image", false, [this] { Save_i_Click(); }};
  Exit_i = {"Exit_i", "Close", false, [this] { Exit_i_Click(); }};
  opt_m = {"opt_m", "Options", false, nullptr};
  light_i = {"light_i", "Lighting", true, [this] { light_i_Click(); }};
  Low_i = {"Low_i", "Low Resolution", true, [this] { Low_i_Click(); }};
  High = {"High", "High Resolution", false, [this] { High_Click(); }};
  P.MouseMove = [this](int b, int s, float x, float y) { P_MouseMove(b, s, x, y); };
  P.MouseDown = [this](int b, int s, float x, float y) { P_MouseDown(b, s, x, y); };
}

void fDEM::Form_Load() {
  Label1.Caption("");
  Label2.Caption("");
}

void fDEM::Form_Resize() {
  P.Move(0, 0, Width(), Height());
  if (AllowDraw) ReDraw();
}

// Only the model is let go. Left, Top, Right and Bottom stay, because ShowDialog reads them after
// the window has closed.
void fDEM::Form_Unload(int& /*Cancel*/) { Dem.reset(); }

void fDEM::ReDraw() {
  if (!Dem) return;
  Label1.Caption(Dem->DEMName + "  " + Dem->Description);
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  if (platform::HostSurface* s = P.Surface()) {
    s->ScaleMode(kPixels);
    Dem->ShowMap(*s, Accuracy, Lighting);
    rectangle_shown_ = false;  // the map starts from a clear picture
  }
  platform::Host().SetCursor(platform::Cursor::kDefault);
}

void fDEM::Save_i_Click() {
  platform::FileDialogRequest request;
  request.filter = "Windows Bitmap (*.bmp)|*.bmp";
  const platform::FileDialogResult r = platform::Host().SaveFileDialog(request);
  platform::HostSurface* s = P.Surface();
  if (!r.accepted || r.path.empty() || s == nullptr) return;
  // The stored image: without a pick's rectangle.
  if (rectangle_shown_) InvertRectangle(last_x_, last_y_);
  namespace gdi = platform::gdi;
  try {
    gdi::SaveBitmapFile(r.path, static_cast<gdi::HBITMAP>(gdi::GetCurrentObject(s->hDC(), gdi::OBJ_BITMAP)));
  } catch (...) {
    // A failed save also puts the rectangle back, so that rectangle_shown_ still matches the
    // picture when the error travels on.
    if (rectangle_shown_) InvertRectangle(last_x_, last_y_);
    throw;
  }
  if (rectangle_shown_) InvertRectangle(last_x_, last_y_);
}

void fDEM::Exit_i_Click() { Unload(); }

void fDEM::light_i_Click() {
  light_i.Checked = !light_i.Checked;
  Lighting = light_i.Checked;
  ReDraw();
}

void fDEM::Low_i_Click() {
  Low_i.Checked = true;
  High.Checked = false;
  Accuracy = 1;
  ReDraw();
}

void fDEM::High_Click() {
  High.Checked = true;
  Low_i.Checked = false;
  Accuracy = 2;
  ReDraw();
}

// Inverting the same pixels twice restores them, so one routine both draws and erases. To erase,
// callers must pass the corner last drawn and leave the start point unchanged in between.
void fDEM::InvertRectangle(float x, float y) {
  platform::HostSurface* s = P.Surface();
  if (s == nullptr) return;
  const std::int32_t mode = s->DrawMode(), style = s->DrawStyle();
  s->DrawMode(platform::kDrawModeInvert);
  s->DrawStyle(kDotted);
  s->Line(start_x_, start_y_, x, y, platform::LineShape::kBox, std::nullopt);
  s->DrawMode(mode);
  s->DrawStyle(style);
  s->Refresh();
}

void fDEM::P_MouseMove(int /*Button*/, int /*Shift*/, float X, float Y) {
  if (AllowDraw && Dem) {
    // GetZ takes the vertical pixel first, hence Y before X.
    const std::int32_t z = Dem->GetZ(Round(Y), Round(X));
    const std::int32_t north = Round((Y - static_cast<double>(Dem->ScoY)) * Dem->RatY);
    // With ScoX 10 and RatX 0.5, pixel 110 gives (110 - 10) * 0.5 = 50.
    const std::int32_t east = Round((X - static_cast<double>(Dem->ScoX)) * Dem->RatX);
    Label2.Caption("East: " + std::to_string(east) + "  North: " + std::to_string(north) +
                   " Elev.: " + std::to_string(z));
  }
  if (picking_) {
    InvertRectangle(last_x_, last_y_);
    InvertRectangle(X, Y);
    last_x_ = X;
    last_y_ = Y;
  }
}

void fDEM::P_MouseDown(int /*Button*/, int /*Shift*/, float X, float Y) {
  if (!picking_) {
    // An earlier pick's rectangle goes, as the picture shows its stored image again.
    if (rectangle_shown_) InvertRectangle(last_x_, last_y_);
    start_x_ = last_x_ = X;
    start_y_ = last_y_ = Y;
    picking_ = true;
    rectangle_shown_ = true;  // the degenerate one, drawn by the first move
    InvertRectangle(X, Y);
    return;
  }
  const double sco_x = Dem ? Dem->ScoX : 0, sco_y = Dem ? Dem->ScoY : 0;
  const double rat_x = Dem ? Dem->RatX : 0, rat_y = Dem ? Dem->RatY : 0;
  // Ordering the corners lets the user drag in any direction. With ScoX 10 and RatX 0.5, presses
  // at 110 and then 30 give Left 10 and Right 50. Nothing is held to the grid here, so a press in
  // the left margin gives a negative Left.
  const double xmin = Round(std::min(start_x_, X)), xmax = Round(std::max(start_x_, X));
  const double ymin = Round(std::min(start_y_, Y)), ymax = Round(std::max(start_y_, Y));
  Top = Round((ymin - sco_y) * rat_y);
  Left = Round((xmin - sco_x) * rat_x);
  Bottom = Round((ymax - sco_y) * rat_y);
  Right = Round((xmax - sco_x) * rat_x);
  // Moves no longer touch the rectangle, which stays on the picture until the next pick or redraw.
  picking_ = false;
}

}  // namespace mdv::terrain

namespace mdv::terrain {

void cDEM::ShowDialog() {
  fDEM viewer;
  // The viewer shows this object for as long as it is open; it owns nothing.
  viewer.Dem = std::shared_ptr<cDEM>(this, [](cDEM*) {});
  viewer.Lighting = true;
  viewer.Accuracy = 2;
  viewer.AllowDraw = true;
  platform::Host().ShowForm(viewer, true);
  // Closing without a finished pick leaves all four at 0, and that replaces any earlier selection.
  SelectedRegion = {viewer.Left, viewer.Top, viewer.Right, viewer.Bottom};
}

}  // namespace mdv::terrain
