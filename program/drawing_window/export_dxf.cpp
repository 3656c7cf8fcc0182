#include "program/drawing_window/export_dxf.h"

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/object.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "platform/host.h"
#include "program/shell/layers.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh.h"

namespace mdv::drawing_window {

namespace {

SectionDxfExportFunction& SectionExportSlot() {
  static SectionDxfExportFunction export_fn;
  return export_fn;
}

struct NormalCursorOnExit {
  ~NormalCursorOnExit() { platform::Host().SetCursor(platform::Cursor::kDefault); }
};

}  // namespace

SectionDxfExportFunction SetSectionDxfExport(SectionDxfExportFunction export_fn) {
  return std::exchange(SectionExportSlot(), std::move(export_fn));
}

void mnu_export_dxf(workspace::Document& doc) {
  platform::FileDialogRequest request;
  request.filter = "AutoCAD DXF(*.dxf)|*.dxf";
  const platform::FileDialogResult answer = platform::Host().SaveFileDialog(request);
  if (!answer.accepted || answer.path.empty()) return;
  NormalCursorOnExit cursor;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  platform::Host().PumpMessages();
  Export2DXF(doc, answer.path);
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

}  // namespace mdv::drawing_window
