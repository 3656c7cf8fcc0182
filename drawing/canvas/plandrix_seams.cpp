// Canvas members that the window, refresh and clear code already calls but whose work
// arrives with later parts of the canvas: each is a no-op until its own file defines it,
// and is then removed from here.

#include "base/error.h"
#include "drawing/canvas/plandrix.h"

namespace mdv::drawing {

}  // namespace mdv::drawing
