#pragma once
// The Qt views of the terrain library's windows, registered with the Qt host by form
// name so that Host().ShowForm opens them: the kriging parameter window (KPar) and the
// DEM viewer (fDEM).

#include <memory>

class QWidget;

namespace mdv::terrain {
class KPar;
class fDEM;
}  // namespace mdv::terrain

namespace mdv::terrain::ui {

// The form's controls at their places, inside their frames.
std::unique_ptr<QWidget> MakeKParView(KPar& form);

// The menu bar over the picture, which fills the rest of the window; the labels lie on
// the picture. Resizing the window resizes the picture and the form (which redraws).
std::unique_ptr<QWidget> MakeDemViewerView(fDEM& form);

// Registers both with the Qt host; nothing when another host is installed.
void RegisterTerrainViews();

}  // namespace mdv::terrain::ui
