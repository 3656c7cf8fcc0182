#include "drawing/canvas/cdialog.h"

#include "base/error.h"
#include "base/variant.h"

namespace mdv::drawing {

cDialog::~cDialog() = default;

void cDialog::GetPPData(std::int32_t i, std::string& tp, std::string& strv, std::string& fntn,
                        float& fnts, float& x, float& y, float& x1, float& y1, float& x2,
                        float& y2) const {
  if (i < 1 || i > PrePrintCount()) throw base::Error(base::kErrSubscript, "Subscript out of range");
  const PrePrintItem& item = PrePrintItems[static_cast<std::size_t>(i - 1)];
  tp = item.Kind;
  strv = item.Text;
  fntn = item.FontName;
  fnts = item.FontSize;
  x = item.X;
  y = item.Y;
  x1 = item.X1;
  y1 = item.Y1;
  x2 = item.X2;
  y2 = item.Y2;
}

void cDialog::ShowPrintPreview(const std::shared_ptr<Plandrix>& /*dCAD*/,
                               const std::string& /*Language*/, bool /*ForceScale1000*/) {
  throw base::Error(base::kErrInvalidCall, "The print preview is not available");
}

int cDialog::GetMemberId(std::string_view /*name*/) const { return base::kNoMember; }

base::Variant cDialog::Invoke(int /*id*/, base::InvokeKind /*kind*/,
                              std::span<base::Variant> /*args*/) {
  throw base::Error(base::kErrNoSuchMember, "Object doesn't support this property or method");
}

}  // namespace mdv::drawing
