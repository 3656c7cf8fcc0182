#include "program/drawing_window/export_dxf.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_filter.h"
#include "platform/host.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

SectionDxfExportFunction& SectionExportSlot() {
  static SectionDxfExportFunction export_fn;
  return export_fn;
}

}  // namespace

SectionDxfExportFunction SetSectionDxfExport(SectionDxfExportFunction export_fn) {
  return std::exchange(SectionExportSlot(), std::move(export_fn));
}

void mnu_export_dxf(workspace::Document& doc) {
  platform::FileDialogRequest request;
  request.filter = "AutoCAD DXF(*.dxf)|*.dxf";
  const platform::FileDialogResult answer = platform::Host().SaveFileDialog(request);
  if (!answer.accepted || answer.path.empty()) return;
  // A bare name gets the type's suffix; an existing file it then names is asked about.
  const std::optional<std::string> file = platform::ChosenSaveFile(answer.path, ".dxf", doc.AppTitle);
  if (!file) return;
  NormalCursorOnExit cursor;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  platform::Host().PumpMessages();
  Export2DXF(doc, *file);
}

void Export2DXF(workspace::Document& doc, const std::string& FileName) {
  if (!doc.CAD) throw base::Error(base::kErrObjectNotSet);
  if (doc.ActiveMesh && doc.ActiveMesh->IsSection()) {
    if (const SectionDxfExportFunction& section = SectionExportSlot()) section(doc, FileName);
    return;
  }
  drawing::Plandrix& cad = *doc.CAD;
  cad.DXF_CaptureOutput(true);
  const std::shared_ptr<drawing::DXF> dxf = cad.mDXF;
  try {
    dxf->OpenForOutput(FileName);
    for (const program::LayerRecord& layer : program::LayerTable) dxf->AddLayer(layer.Caption, 7);
    dxf->AddLayer(ScaleLayerCaption(), 7);
    dxf->Save3DCoordinate = true;
    const workspace::DrawingExtentsRecord& e = doc.DrawingExtents;
    dxf->WriteHeader(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
    doc.Redraw();
    dxf->WriteEOF();
    dxf->CloseFile();
  } catch (...) {
    // Switching the capture off releases the writer, which would put the half-written
    // drawing in place of the old file.
    dxf->Abandon();
    cad.DXF_CaptureOutput(false);
    throw;
  }
  cad.DXF_CaptureOutput(false);
  doc.Redraw();
}

std::string ScaleLayerCaption() { return program::GetLangString(10458, "Scale and grid"); }

void DeclareFrameLayers() {
  // The program's own export in any of its languages: an Italian plan read by the
  // English program keeps its frame out too.
  std::vector<std::string> names;
  std::vector<std::string> captions = program::TextsInEveryLanguage(10458);
  captions.push_back(ScaleLayerCaption());
  for (const std::string& caption : captions) {
    names.push_back(caption);
    names.push_back(DxfLayerName(caption));
  }
  drawing::SetFrameLayers(names);
}

std::string DxfLayerName(std::string_view caption) {
  std::string name = drawing::DxfBlankAndDotName(caption);
  return name.empty() ? std::string("0") : name;
}

void WriteTinToDxf(drawing::DXF& dxf, const terrain::TriangleMesh& tin, std::int32_t color) {
  const std::int32_t n = tin.TriangleCount();
  for (std::int32_t i = 1; i <= n; ++i) {
    double x[3], y[3], z[3];
    tin.GetTriangle(i, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
    // A triangle is a closed line: the flag, its three vertices once.
    dxf.WritePolyLine_BEGIN(3, true, std::nullopt, color, true);
    for (int k = 0; k < 3; ++k) dxf.WritePolyLine_VERTEX(x[k], y[k], z[k]);
    dxf.WritePolyLine_END();
  }
}

void WriteLineToDxf(drawing::DXF& dxf, const terrain::PointList& line, std::int32_t color) {
  std::int32_t n = line.Count();
  if (n < 2) return;
  const bool ring =
      line.Model == terrain::tdPolygon || line.Model == terrain::csHull || line.Model == terrain::csHole;
  double x1 = 0, y1 = 0, z1 = 0, xn = 0, yn = 0, zn = 0;
  line.GetPoint(1, x1, y1, z1);
  line.GetPoint(n, xn, yn, zn);
  // A closed line goes out closed, as a CAD program reads a boundary: the closed flag,
  // not its first vertex written again at the end (an open polyline that merely ends
  // where it began). A ring is closed by its kind; any other line (a breakline round a
  // pond, a site boundary drawn as a polyline) when it ends where it began.
  const bool ends_meet = n > 3 && x1 == xn && y1 == yn && z1 == zn;
  if (ends_meet) --n;
  const bool closed = (ring || ends_meet) && n > 2;
  dxf.WritePolyLine_BEGIN(n, true, std::nullopt, color, closed);
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0, z = 0;
    line.GetPoint(i, x, y, z);
    dxf.WritePolyLine_VERTEX(x, y, z);
  }
  dxf.WritePolyLine_END();
}

}  // namespace mdv::drawing_window
