#pragma once
// Shaping the active TIN: an excavation along the selected outline and a solid
// extruded from a selected closed outline.

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::commands {

// Class property an excavation with vertical walls leaves on the TIN it makes (saved
// with the project): those walls put two vertices at each plan position of the outline,
// and cut and fill names the excavation only when the mark is there.
inline constexpr const char* kVerticalWallsMark = "VerticalWalls";

// A TIN made from a marked one (a later excavation, a split, a merge) still holds those
// walls, and keeps the mark.
bool HasVerticalWallsMark(const terrain::TriangleMesh& tin);
void KeepVerticalWallsMark(const terrain::TriangleMesh& from, terrain::TriangleMesh& to);

void Scavo(drawing_window::GrafWindow& Graf);
void ExtrudePoly(drawing_window::GrafWindow& Graf);
void InstallExcavationCommands(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
