#pragma once
// The section commands: one section along a selected line, equidistant perpendicular
// sections along it, their removal and the removal of their labels. A section is a
// model of its own ("Section") whose view holds the trace and the profile.

#include <string>

#include "program/workspace/mesh.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

// Copies the section settings into the view and generates it.
void GenerateSection(workspace::Document& d, workspace::ViewSez& sec);
void DoSezione(GrafWindow& Graf);
void SezioneSuPath(GrafWindow& Graf);
void RemoveSection(GrafWindow& Graf);
void RemoveAllSections(GrafWindow& Graf);
// Removes every text object whose text equals `txt` (any case).
void EliminaTesti(workspace::Document& d, const std::string& txt);
// Removes every text object whose text contains "#".
void EliminaTuttiTestiSezioni(workspace::Document& d);

// The DXF export of the active section model: 2D coordinates over the drawn extents,
// the section layers beside the layer table's. The old file stays when anything fails.
void ExportSectionDxf(workspace::Document& d, const std::string& FileName);

// Fills the window's seams of these commands, the document's section generation and the
// redraw's section drawing.
void InstallSectionCommands(GrafWindow& Graf);

}  // namespace mdv::commands
