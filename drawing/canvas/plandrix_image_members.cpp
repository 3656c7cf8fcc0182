#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

void AppendImageMembers(PlandrixMembers& /*members*/) {}

}  // namespace mdv::drawing
