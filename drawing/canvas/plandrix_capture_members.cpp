#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_members_p.h"

namespace mdv::drawing {

void AppendCaptureMembers(PlandrixMembers& /*members*/) {}

}  // namespace mdv::drawing
