#pragma once
// Exporting the drawing as DXF: the canvas captures a redraw, each drawing call of it
// becoming an entity of the file, on the layer the redraw names before each item.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mdv::drawing {
class DXF;
}
namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain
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

// What the redraw writes itself under the capture, so that every entity keeps its
// elevation (the canvas's drawing calls carry one z per call, or none).
// The layer name a caption is written as: blanks become "_", dots go (as the layer table
// is declared).
std::string DxfLayerName(std::string_view caption);
// The layer of the coordinate scales, their grid and the elevation legend: the caption of
// the settings group that switches them ("Scale and grid"), declared with the others.
std::string ScaleLayerCaption();
// Tells the DXF readers that the layer of the scales, grid and legend holds the frame
// of a plan this program exported, which no reading takes in as drawing
// (drawing::SetFrameLayers), in every language of the program.
void DeclareFrameLayers();
// Each triangle as a closed 3D polyline through its three vertices, on the current layer.
void WriteTinToDxf(drawing::DXF& dxf, const terrain::TriangleMesh& tin, std::int32_t color);
// A line or polygon object as one 3D polyline through its vertices, on the current
// layer; a polygon or outline of three vertices or more, and any line that ends where
// it began, is closed by the polyline's flag (a last vertex repeating its first is
// left out).
void WriteLineToDxf(drawing::DXF& dxf, const terrain::PointList& line, std::int32_t color);

}  // namespace mdv::drawing_window
