/*
 * Resizes and reads cDialog's pre-print items and answers late-bound calls on it. A caller turns a
 * member name into an id with GetMemberId, then passes that id to Invoke. Both go through a single
 * table, joined from the printing rows and the DXF rows and shared by all cDialog objects.
 */
#include "drawing/canvas/cdialog.h"

#include "base/error.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog_members_p.h"

namespace mdv::drawing {

namespace {

const base::DispatchTable<cDialog>& DialogTable() {
  // Filled on the first call; C++ makes this initialisation thread-safe.
  static const base::DispatchTable<cDialog> table([] {
    DialogMembers members;
    AppendPrintDialogMembers(members);
    AppendDxfDialogMembers(members);
    return members;
  }());
  return table;
}

}  // namespace

cDialog::~cDialog() = default;

void cDialog::PrePrintCount(std::int32_t count) {
  if (count < 0) throw base::Error(base::kErrSubscript, "Subscript out of range");
  // Shrinking drops items from the end; growing adds items with an empty Kind and the default
  // Arial 10.
  PrePrintItems.resize(static_cast<std::size_t>(count));
}

void cDialog::GetPPData(std::int32_t i, std::string& tp, std::string& strv, std::string& fntn,
                        float& fnts, float& x, float& y, float& x1, float& y1, float& x2,
                        float& y2) const {
  if (i < 0 || i > PrePrintCount()) throw base::Error(base::kErrSubscript, "Subscript out of range");
  PrePrintItem empty;
  // A new item starts with Arial 10, so both font fields are blanked for item 0.
  empty.FontName.clear();
  empty.FontSize = 0;
  // Numbers start at 1: i = 3 reads PrePrintItems[2].
  const PrePrintItem& item = i == 0 ? empty : PrePrintItems[static_cast<std::size_t>(i - 1)];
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

int cDialog::GetMemberId(std::string_view name) const { return DialogTable().Find(name); }

base::Variant cDialog::Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) {
  return DialogTable().Invoke(*this, id, kind, args);
}

}  // namespace mdv::drawing
