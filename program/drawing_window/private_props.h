#pragma once
// The object pages of the settings panel: which page key shows and edits which
// attribute of the selected object. The tables are the single source for filling a
// page from the object and for applying an edit to it.

#include <span>

namespace mdv::drawing_window {

// What a page key stands for on the object.
enum class PageField {
  kListProp,   // a property of the line's bag (ListKey)
  kColor,      // the list's or object's Color
  kLineUse,    // model: 0 polyline (6), 1 breakline (1300)
  kPolUse,     // model: 0 polygon (7), 1 hull (1100), 2 hole (1200)
  kVertexX,    // coordinate of the selected vertex (ItemIndex > 0)
  kVertexY,
  kVertexZ,
  kPointName,  // the selected survey point
  kPointX,
  kPointY,
  kPointZ,
  kShowEdge,   // picture and insert fields
  kBitmap,
  kStretch,
  kXPos,
  kYPos,
  kWidth,
  kHeight,
  kScaX,
  kScaY,
  kFontSize,
  kTriColor,   // triangle ItemIndex of the active TIN
  kTriGroup,
};

struct PageKey {
  const char* Page;     // "pnt", "lin", "pol", "bmp", "dxf", "tri"
  const char* Key;      // the page row's key (any case)
  PageField Field;
  const char* ListKey;  // kListProp only
};

// Filling a page from the selected object (Prop_Change).
std::span<const PageKey> PageFillTable();
// Edits applied to the selected object, per operation.
std::span<const PageKey> LineApplyTable();
std::span<const PageKey> PolApplyTable();
std::span<const PageKey> BmpApplyTable();

}  // namespace mdv::drawing_window
