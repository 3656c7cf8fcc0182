#pragma once
// cDialog: the facade of the library's dialogs as the canvas and the 3D viewer use it.
// Here it holds the pre-print items (texts and lines that the print windows add to a
// printed page); its windows arrive with the dialog library, until then
// ShowPrintPreview raises Error 5.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"

namespace mdv::drawing {

class Plandrix;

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
  // Copies item i into the other arguments. Error 9 outside 1..PrePrintCount.
  void GetPPData(std::int32_t i, std::string& tp, std::string& strv, std::string& fntn,
                 float& fnts, float& x, float& y, float& x1, float& y1, float& x2,
                 float& y2) const;
  // Error 5: the preview window is not available yet.
  void ShowPrintPreview(const std::shared_ptr<Plandrix>& dCAD, const std::string& Language = {},
                        bool ForceScale1000 = false);

  // Not reached by name yet: GetMemberId finds nothing, Invoke raises 438.
  int GetMemberId(std::string_view name) const override;
  base::Variant Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) override;
};

}  // namespace mdv::drawing
