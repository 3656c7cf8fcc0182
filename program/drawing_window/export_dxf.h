#pragma once
// Exporting the drawing as DXF: the canvas captures a redraw, each drawing call of it
// becoming an entity of the file, on the layer the redraw names before each item.

#include <functional>
#include <string>

namespace mdv::workspace {
class Document;
}

namespace mdv::drawing_window {

// The export of a section model (its measured extents, 2D coordinates and the section
// layers), built with the section commands; until then it writes nothing.
using SectionDxfExportFunction =
    std::function<void(workspace::Document& doc, const std::string& file_name)>;
// Installs the section export (null restores the default) and returns the one before.
SectionDxfExportFunction SetSectionDxfExport(SectionDxfExportFunction export_fn);

// Asks for a file name (filter "AutoCAD DXF(*.dxf)|*.dxf") and exports to it under the
// hourglass; nothing when no name is chosen.
void mnu_export_dxf(workspace::Document& doc);

// Writes the drawing to FileName, replacing an existing file: one layer of colour 7 per
// layer of the layer table, 3D coordinates, the drawing extents in the header, then
// the redraw's entities; the view is redrawn afterwards. A section model goes to the
// section export. When anything fails the file is left as it was, the capture is off
// and the error raised.
void Export2DXF(workspace::Document& doc, const std::string& FileName);

}  // namespace mdv::drawing_window
