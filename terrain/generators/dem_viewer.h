#pragma once
// fDEM: the DEM viewer window's model. It draws a cDEM's map into its picture P, reports
// the cell under the pointer, lets the user pick a region with two clicks (a dotted
// rectangle drawn inverted while picking) and saves the picture as a bitmap.

#include <memory>
#include <string>

#include "platform/forms.h"
#include "terrain/generators/dem.h"

namespace mdv::terrain {

// A menu entry of the window; the view shows it and calls Click.
struct ViewerMenuItem {
  std::string Name;
  std::string Caption;
  bool Checked = false;
  std::function<void()> Click;
};

class fDEM : public platform::Form {
 public:
  fDEM();

  platform::PictureBox P;
  platform::Label Label1;
  platform::Label Label2;
  ViewerMenuItem File_m, Save_i, Exit_i, opt_m, light_i, Low_i, High;

  // Set before showing.
  std::shared_ptr<cDEM> Dem;
  bool AllowDraw = false;
  bool Lighting = false;
  std::int32_t Accuracy = 1;
  // The picked region, read back after the window closes (0 when nothing was picked).
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

  void ReDraw();

  void Save_i_Click();
  void Exit_i_Click();
  void light_i_Click();
  void Low_i_Click();
  void High_Click();
  void P_MouseMove(int Button, int Shift, float X, float Y);
  void P_MouseDown(int Button, int Shift, float X, float Y);

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& Cancel) override;

 private:
  // The inverted dotted rectangle from the start point to (x, y).
  void InvertRectangle(float x, float y);

  float start_x_ = 0, start_y_ = 0;
  float last_x_ = 0, last_y_ = 0;
  bool picking_ = false;
  // A rectangle left on the picture by the last pick, erased before the next one.
  bool rectangle_shown_ = false;
};

}  // namespace mdv::terrain
