#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

void AppendTextMembers(PlandrixMembers& /*members*/) {}

}  // namespace mdv::drawing
