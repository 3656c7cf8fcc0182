#pragma once
// DxfFilterRecord: what the DXF import filter window last decided, shared by the
// dialog facade, the window and every pooled DXF load of the process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::drawing {

struct DxfFilterRecord {
  std::string Result;    // "OK" after a confirmation, "CANCEL" otherwise
  std::string FileName;  // the file the window was shown for
  double InsX = 0, InsY = 0;
  double ScaleX = 0, ScaleY = 0;
  std::int32_t FilterOn = 0;  // 1: keep only entities inside XMin..XMax, YMin..YMax
  double XMin = 0, YMin = 0, ZMin = 0;
  double XMax = 0, YMax = 0, ZMax = 0;
  std::string LayerList;  // "|" before each name
  std::int32_t FileSize = 0;
  std::int32_t LineCount = 0;
  double Angle = 0;
};

// The process's one record.
DxfFilterRecord& DxfFilter();

// The scale at which a drawing `width` by `height` fits inside a box `box_w` by
// `box_h`, one for both axes so that no shape is stretched: the smaller ratio of the
// axes on which both the box and the drawing have a size; 1 when there is none.
double DxfFitScale(double box_w, double box_h, double width, double height);

// The layers that hold a plan's frame (the scale bar, grid and legend the program draws
// round its own export): no part of the drawing, so a DXF read in never draws, measures,
// offers or imports them. Names as the file writes them, matched without regard to
// case; the program declares them, the library knows none.
void SetFrameLayers(const std::vector<std::string>& names);
bool IsFrameLayer(std::string_view layer);

// The layers a drawing leaves out, from a list with "|" before each name (the window's
// LayerList), and the frame's layers. Names match without regard to case; an entity
// without a layer is on "0".
class DxfLayersOut {
 public:
  explicit DxfLayersOut(std::string_view list);
  bool empty() const { return folded_.empty(); }
  // Asked record by record: the answer for the last layer asked is kept.
  bool Has(const std::string& layer) const;

 private:
  std::vector<std::string> folded_;
  mutable std::string last_;
  mutable bool last_out_ = false;
  mutable bool asked_ = false;
};

}  // namespace mdv::drawing
