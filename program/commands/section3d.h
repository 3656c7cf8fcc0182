#pragma once
// The closed 3D section: a selected polygon cut out of one or more terrain models, each
// model's surface draped inside the polygon, walls down to the next surface, the
// bottom from the last one (or a plane, or the model moved down, when there is one).

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

void MakeSection3D(drawing_window::GrafWindow& Graf);
void InstallSection3D(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
