#pragma once
// Checks of the active model's input before and after triangulation: duplicate points,
// constraints against the points and each other, and the TIN cut to a polygon.

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// Lists the points lying within the tolerance box of an earlier point.
void CheckDup(drawing_window::GrafWindow& Graf);
// Lists the points on constraint segments, the points inside constraints, and the
// constraints that cross.
void VerificaVincoli(drawing_window::GrafWindow& Graf);
// Removes the triangles none of whose vertices lies inside the selected polygon.
void RemoveExternalTriangles(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
