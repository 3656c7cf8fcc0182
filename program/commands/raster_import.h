#pragma once
// The picture window: a picture file chosen from folder and file lists, previewed, and
// placed by its insertion point and scale. The drawing window's picture command opens it
// (seam "ImportaRaster") for a new picture or the selected one and makes the picture
// object from RasterRequest.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::drawing {
class Plandrix;
class PictureObject;
}  // namespace mdv::drawing
namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

struct RasterRequestRecord {
  std::string FileName;  // the chosen picture; empty: cancelled
  std::int32_t Mode = 1;  // 1 a new picture, 2 the selected picture object
  double UnitWidth = 0, UnitHeight = 0;  // the picture's size in world units at ratio 1
  float Width = 0, Height = 0;  // the picture's size in world units
  float XO = 0, YO = 0;  // the insertion point
};
extern RasterRequestRecord RasterRequest;

// The folder the lists start in for a new picture: "Image" in the user's data folder
// ($XDG_DATA_HOME/mendrova, else ~/.local/share/mendrova), made when missing.
std::string RasterImageFolder();

class ImportaRaster : public platform::Form {
 public:
  // `canvas` turns the picture's pixels into world units (none: one unit a pixel).
  explicit ImportaRaster(drawing::Plandrix* canvas = nullptr);
  ~ImportaRaster() override;

  platform::ListBox DirList{*this, "DirList"};
  platform::ListBox FilList{*this, "FilList"};
  platform::ComboBox cboPattern{*this, "cboPattern"};
  platform::Frame Frame2{*this, "Frame2"};
  platform::PictureBox picViewZ{*this, "picViewZ"};
  platform::Slider HscrView{*this, "HscrView"};
  platform::Slider VScrView{*this, "VScrView"};
  platform::Frame Frame3{*this, "Frame3"};
  platform::CommandButton Command1_0{*this, "Command1", 0};
  platform::CommandButton Command1_1{*this, "Command1", 1};
  platform::CommandButton Command1_2{*this, "Command1", 2};
  platform::FlexGrid Flex;
  float GridLeft = 0, GridTop = 0, GridWidth = 0, GridHeight = 0;  // twips, on the form

  // The picture box inside the view box, in pixels: moved by the scroll bars, as large
  // as the picture. Only its visible part is drawn (into picViewZ).
  struct Place {
    int Left = 0, Top = 0, Width = 0, Height = 0;
  } picViewX;

  // The folder the lists show and the file list's pattern.
  const std::string& DirPath() const { return dir_; }
  void SetDirPath(const std::string& folder);
  // The full name of the last file loaded by a click; empty before.
  const std::string& ClickedFile() const { return clicked_; }
  const std::shared_ptr<drawing::PictureObject>& Picture() const { return picture_; }

  void DirList_DblClick();
  void cboPattern_Click();
  void FilList_Click();
  void Scroll_Change();
  void Flex_AfterEdit(int Row, int Col);
  void Command1_Click(int Index);
  // The visible part of the picture into the view box.
  void DrawPreview();

 protected:
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  void FillDirs();
  void FillFiles();
  void ClearPreview();
  void FillGrid();
  void Recompute();

  drawing::Plandrix* canvas_;
  std::string dir_;
  std::string clicked_;
  std::shared_ptr<drawing::PictureObject> picture_;
  bool loading_ = false;
  bool ok_ = false;
};

// Connects the seam "ImportaRaster" to the window's picture request.
void InstallRasterImport(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
