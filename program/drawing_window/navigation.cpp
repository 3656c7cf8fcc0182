// Moving around the drawing (scroll bars, wheel, zoom window, zoom guard, view plane)
// and what the window reports while it works (status panes, progress, phases).

#include <cmath>
#include <string>

#include "base/error.h"
#include "base/text_case.h"
#include "drawing/canvas/plandrix.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/view3d.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"

namespace mdv::drawing_window {

void GrafWindow::SetPanel(std::int32_t idx, const std::string& dex, int h, int DoEventYes) {
  if (idx == 2) no_point_said_ = false;
  if (OnStatus) OnStatus(idx, dex, h != 0);
  if (idx > 1 && DoEventYes != 0) platform::Host().PumpMessages();
}

void GrafWindow::Hs_Change() {
  Document& d = doc();
  if (d.IgnoreScroll) return;
  IgnoreScrollScope ignore(d);
  d.CAD->ScrollHorizontal();
  Redraw();
}

void GrafWindow::VS_Change() {
  Document& d = doc();
  if (d.IgnoreScroll) return;
  IgnoreScrollScope ignore(d);
  d.CAD->ScrollVertical();
  Redraw();
}

void GrafWindow::MouseScroll(std::int32_t /*MouseKeys*/, std::int32_t Rotation, float /*X*/,
                             float /*Y*/, std::int32_t ControlHWnd) {
  // The 3D view covers the plan: the wheel moves its eye, the plan stays as it is.
  if (Direct3DShowing) {
    view3d().MouseWheel(Rotation);
    return;
  }
  Document& d = doc();
  IgnoreScrollScope ignore(d);
  try {
    const platform::HostSurface* box = P.Surface() ? P.Surface() : d.Box.get();
    if (box != nullptr && ControlHWnd == box->hWnd()) {
      if (Rotation > 0) d.CAD->Zoom(drawing::VIEW_ZOOM_IN);
      if (Rotation < 0) d.CAD->Zoom(drawing::VIEW_ZOOM_OUT);
    }
  } catch (const base::Error&) {
  }
  try {
    CheckZoom();
  } catch (const base::Error&) {
  }
  try {
    Redraw();
  } catch (const base::Error&) {
  }
}

void GrafWindow::CheckZoom() {
  Document& d = doc();
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  drawing::Plandrix& cad = *d.CAD;
  const double a = cad.xToPix(e.xMin);
  const double b = cad.xToPix(e.xMax);
  const double c = cad.xToPix(0);
  const double dd = cad.xToPix(1);
  const double box_width = d.Box ? d.Box->ScaleWidth() : 0;
  if (std::fabs(a - b) < 100 || std::fabs(dd - c) > box_width) {
    IgnoreScrollScope ignore(d);
    cad.Zoom(drawing::VIEW_ZOOM_EXTENTS);
  }
}

void GrafWindow::SetZoomWin(float x1, float y1, float x2, float y2) {
  // A click without a drag gives a window of no size, which no view can show.
  if (x1 == x2 || y1 == y2) return;
  Document& d = doc();
  IgnoreScrollScope ignore(d);
  drawing::Plandrix& cad = *d.CAD;
  double wx1 = cad.xPixToPt(x1), wy1 = cad.yPixToPt(y1);
  double wx2 = cad.xPixToPt(x2), wy2 = cad.yPixToPt(y2);
  cad.SetView(wx1, wy1, wx2, wy2);
  cad.SetViewPort();
  Redraw();
}

void GrafWindow::Set2DView(std::int32_t axe) {
  Document& d = doc();
  IgnoreScrollScope ignore(d);
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool set = true;
  switch (axe) {
    case 0:
      x1 = e.xMin, y1 = e.yMin, x2 = e.xMax, y2 = e.yMax;
      break;
    case 1:
      x1 = e.xMin, y1 = e.zMin, x2 = e.xMax, y2 = e.zMax;
      break;
    case 2:
      x1 = e.yMin, y1 = e.zMin, x2 = e.yMax, y2 = e.zMax;
      break;
    default:
      set = false;
      break;
  }
  if (set) d.CAD->SetBoxWindow(x1, y1, x2, y2);
  d.CAD->SetViewPort();
}

void GrafWindow::Status_Progress(std::int32_t PercentComplete) {
  try {
    platform::ProgressBar* bar = program::CurrentProgressBar();
    if (bar == nullptr) return;
    bar->Visible(PercentComplete != 100);
    // A bar no command has given a range of its own shows the percentage.
    if (bar->Min() == 0 && bar->Max() == 100 && PercentComplete >= 0 && PercentComplete <= 100)
      bar->Value(static_cast<float>(PercentComplete));
  } catch (const base::Error&) {
  }
}

std::int32_t GrafWindow::PhaseText(const std::string& strCode) {
  struct Phase {
    const char* code;
    std::int32_t text;
  };
  // START_TRIANGULATION shows 10829 (not 10820). CAF_STEP4 has a text of its own: the
  // cut and fill's first three steps count to four.
  static constexpr Phase kPhases[] = {
      {"IDLE", 0},
      {"MAKING_AREAS", 10818},
      {"INITTRI", 10819},
      {"START_TRIANGULATION", 10829},
      {"SET_CONSTRAINTS", 10821},
      {"REMOVING_EXTERNAL_HULL", 10822},
      {"SAVING_TRIANGLES", 10823},
      {"OPTIMIZING_MESHES", 10824},
      {"MESH_INTERSECTIONS", 10825},
      {"CAF_STEP1", 10826},
      {"CAF_STEP2", 10827},
      {"CAF_STEP3", 10828},
      {"CAF_STEP4", 12904},
      {"CAF_TRIANGULATING_STEP1", 10830},
      {"CAF_TRIANGULATING_STEP2", 10831},
      {"CAF_CALC_VOLUME", 10832},
  };
  for (const Phase& p : kPhases) {
    if (base::EqualsNoCase(strCode, p.code)) return p.text;
  }
  return 0;
}

void GrafWindow::Status_StatusPhase(const std::string& strCode) {
  const std::int32_t number = PhaseText(strCode);
  const std::string text = number == 0 ? std::string() : program::GetLangString(number, "");
  SetPanel(2, text, 0, 1);
}

}  // namespace mdv::drawing_window
