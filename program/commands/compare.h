#pragma once
// The measurement check: each point of the active model paired with a point of a
// reference model (by order, by name or by description), the differences amplified
// and coloured against a tolerance band, the chosen pairs drawn in a small 3D view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::drawing {
class Daviv3I;
}
namespace mdv::platform {
class HostSurface;
}
namespace mdv::terrain {
class PointList;
}
namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// One project point and the reference point it was paired with.
struct CheckRow {
  double X = 0, Y = 0, Z = 0;
  std::string Name;
  double RefX = 0, RefY = 0, RefZ = 0;
  bool HasRef = false;  // no reference yet
  std::string RefName;
};

// Rows taken from the points and their "name" property, none paired.
std::vector<CheckRow> CheckRowsOf(const terrain::PointList& points);

// Pairs the first min(reference count, rows) reference points with rows by `rule`:
// 1 row i takes reference i; 2 the first row whose trimmed name equals the reference's
// trimmed "name"; 3 the first row whose name occurs in the reference's "description"
// (an empty name occurs in any non-empty description). Any other rule pairs nothing;
// rows not taken keep what they had. Name and description lookups go through tables
// that answer the first row, as a scan from the top would.
void MatchReference(std::vector<CheckRow>& rows, const terrain::PointList& reference, int rule);

class FCompare : public platform::Form {
 public:
  explicit FCompare(drawing_window::GrafWindow& graf);
  ~FCompare() override;

  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::CommandButton Command3{*this, "Command3"};
  platform::CheckBox Check1{*this, "Check1"};
  platform::Label Label2{*this, "Label2"};
  platform::CheckBox Check2{*this, "Check2"};
  platform::CheckBox Check3{*this, "Check3"};
  platform::Label Label1_0{*this, "Label1", 0};
  platform::TextBox Text1_0{*this, "Text1", 0};
  platform::Label Label1_1{*this, "Label1", 1};
  platform::TextBox Text1_1{*this, "Text1", 1};
  platform::Label Label1_2{*this, "Label1", 2};
  platform::TextBox Text1_2{*this, "Text1", 2};
  platform::PictureBox P{*this, "P"};
  platform::FlexGrid Flex;
  // Where the view puts the grid (twips); the picture box lies over the same area.
  float GridLeft = 120, GridTop = 540, GridWidth = 11160, GridHeight = 5280;

  void LoadPT1(const terrain::PointList& points, const std::string& name);
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Check1_Click();
  // A click in the tick column turns the row's tick.
  void Flex_Click();

  const std::vector<CheckRow>& Rows() const { return rows_; }
  double UpperTolerance() const { return upper_; }
  double LowerTolerance() const { return lower_; }
  double Factor() const { return factor_; }
  drawing::Daviv3I& Viewer() { return *viewer_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  void ReadSettings();
  // Leaving a box whose text the number check refuses says so and shows the value kept.
  void CheckSetting(platform::TextBox& box);
  void Refresh();
  void SetDiff(int row, int col, double value);
  void Draw3D();
  void BindViewer();
  void DrawScene();

  drawing_window::GrafWindow& graf_;
  std::vector<CheckRow> rows_;
  double upper_ = 1, lower_ = -1, factor_ = 1;
  std::shared_ptr<drawing::Daviv3I> viewer_;
  platform::HostSurface* bound_ = nullptr;
};

// The check window of one drawing window: made on first use, reloaded from the active
// model and shown modeless; released with the window.
void InstallCompare(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
