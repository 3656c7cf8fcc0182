#pragma once
// The late-bound members of cDialog, gathered by the parts of the facade.

#include <vector>

#include "base/object.h"

namespace mdv::drawing {

class cDialog;
using DialogMembers = std::vector<base::DispatchMember<cDialog>>;

// Pre-print items, the print preview, printing and the choosers.
void AppendPrintDialogMembers(DialogMembers& members);
// The DXF import filter.
void AppendDxfDialogMembers(DialogMembers& members);

}  // namespace mdv::drawing
