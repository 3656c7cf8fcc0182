#pragma once
// Elevation bands of the active model's TIN, and its contours turned into polylines.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

void IsoZonePaint(drawing_window::GrafWindow& Graf);
void ConvertiISOLINE(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
