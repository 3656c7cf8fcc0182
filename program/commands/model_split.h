#pragma once
// Splitting the active model at an elevation, and its points taken from its TIN.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

void DTM_Dividi(drawing_window::GrafWindow& Graf);
void CatturaPunti(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
