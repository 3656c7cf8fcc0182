#pragma once
// cDialog: the facade of the library's dialogs. It opens the print preview, the print
// window and the host's colour and folder choosers, and holds the pre-print items
// (texts and lines drawn on every printed page before the drawing). Clients reach it
// typed or by name.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "drawing/canvas/page_scale.h"

namespace mdv::platform {
class Form;
}

namespace mdv::drawing {

class Plandrix;
class cDXFPooled;

// One pre-print item: Kind "txt" (Text at X, Y in FontName / FontSize) or "lin" (a
// line from X1, Y1 to X2, Y2); positions in printer character units.
struct PrePrintItem {
  std::string Kind;
  std::string Text;
  std::string FontName = "Arial";
  float FontSize = 10;
  float X = 0;
  float Y = 0;
  float X1 = 0;
  float Y1 = 0;
  float X2 = 0;
  float Y2 = 0;
};

class cDialog : public base::Object {
 public:
  cDialog() = default;
  ~cDialog() override;

  // Items 1..PrePrintCount() are PrePrintItems[0..].
  std::vector<PrePrintItem> PrePrintItems;
  std::int32_t PrePrintCount() const { return static_cast<std::int32_t>(PrePrintItems.size()); }
  // A new count: 0 starts a new list; a larger count adds empty items. Error 9 below 0.
  void PrePrintCount(std::int32_t count);
  // Copies item i into the other arguments; item 0 is an empty item. Error 9 below 0
  // or past PrePrintCount.
  void GetPPData(std::int32_t i, std::string& tp, std::string& strv, std::string& fntn,
                 float& fnts, float& x, float& y, float& x1, float& y1, float& x2,
                 float& y2) const;

  // ---- Printing -------------------------------------------------------------------------
  std::string Folder;             // the last ChooseFolder's result
  double ScaleStep = 50;          // the step of the scale window's "+" and "-"
  std::string PPFontName = "Arial";  // font of the text items added from now on
  float PPFontSize = 10;
  // Whose kept page the preview uses: the 3D view's picture and sections keep their own.
  PageKind PreviewPage = PageKind::kDrawing;
  // For sections: the metres of ground a world unit stands for, across and up; the
  // preview's scales are the ground's on the paper. 0 for a drawing in the user's unit.
  double PreviewGroundX = 0;
  double PreviewGroundY = 0;
  // A word on what is previewed, shown in the preview's status bar when not empty.
  std::string PreviewNote;

  // A text item at (x, y) in the current PPFontName and PPFontSize.
  void AddPrePrintString(const std::string& strValue, float x, float y);
  void AddPrePrintLine(float x1, float y1, float x2, float y2);
  // The print preview of dCAD's captured drawing on a clone of it; returns when the
  // window closes. ForceScale1000 opens it at 1:1000 with the origin at (0, 0).
  void ShowPrintPreview(const std::shared_ptr<Plandrix>& dCAD, const std::string& Language = {},
                        bool ForceScale1000 = false);
  // Prints dCAD's drawing on one page after the print window; nothing when it is
  // cancelled. The printer, the canvas's switches and the pointer come back on every
  // way out; a failed page is discarded and the error raised.
  void ShowPrint(const std::shared_ptr<Plandrix>& dCAD);
  // The host's colour chooser; the chosen RGB colour, -1 when cancelled.
  std::int32_t ChooseColor(std::int32_t hWnd = 0);
  // The host's folder chooser; Folder becomes the path, CR LF and the folder's name, or
  // "" when cancelled.
  void ChooseFolder(const std::string& Title = {});

  // ---- DXF import ------------------------------------------------------------------------
  // Given, it gives the DXF import filter window its words before it shows (the host's
  // string tables, by the numbers in the controls' tags); without it the window keeps
  // its Italian captions.
  std::function<void(platform::Form&)> FormTexts;
  // Given, it words the fault of a file that leaves nothing to insert (the host's words
  // for a file out of step); without it the load's own description is shown.
  std::function<std::string(const cDXFPooled&)> FaultText;
  // The DXF import filter: fills DxfFilterRecord for FileName (its layers, extents,
  // size and line count; the insertion point InsX, InsY, or the drawing's minimum
  // corner when InsX is omitted; the scales that make the drawing fill wX x hY, 1
  // without wX or along an axis on which the drawing has no size) and shows the
  // filter window modally. "OK" when the user confirmed, "CANCEL" otherwise, also for
  // a file that cannot be read, whose reason is shown in a message box.
  std::string ShowDXFImportFilter(const std::string& FileName,
                                  std::optional<double> InsX = std::nullopt,
                                  std::optional<double> InsY = std::nullopt,
                                  std::optional<double> wX = std::nullopt,
                                  std::optional<double> hY = std::nullopt,
                                  std::optional<float> Angle = std::nullopt);
  // What DxfFilterRecord holds now: after a confirmation sExcludelayers is the layers
  // to leave out, each preceded by "|" ("" for none).
  void GetDXFFilterData(double& posx, double& posy, double& ScaX, double& ScaY, double& xmin,
                        double& ymin, double& xmax, double& ymax, std::string& sExcludelayers,
                        float& Angle) const;

  int GetMemberId(std::string_view name) const override;
  base::Variant Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) override;
};

}  // namespace mdv::drawing
