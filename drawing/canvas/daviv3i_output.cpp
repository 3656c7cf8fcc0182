// The viewer's printed page and print preview. Both need services that are not in the
// library yet (the printer page and the preview dialog): they refuse with a clear error
// and change nothing.

#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

void Daviv3I::Print3D() {
  throw base::Error(base::kErrInvalidCall, "Printing of the 3D view is not available");
}

void Daviv3I::PrintPreview(const std::shared_ptr<platform::HostSurface>& /*PictureBox*/,
                           const std::string& /*Language*/) {
  throw base::Error(base::kErrInvalidCall, "The print preview of the 3D view is not available");
}

}  // namespace mdv::drawing
