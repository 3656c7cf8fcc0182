#include "program/drawing_window/printing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"

namespace mdv::drawing_window {

namespace {

PrintDialogFunction& PrintDialogSlot() {
  static PrintDialogFunction dialog;
  return dialog;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

drawing::Plandrix& CanvasOf(workspace::Document& doc) {
  if (!doc.CAD) throw base::Error(base::kErrObjectNotSet);
  return *doc.CAD;
}

// What printing changes on the canvas, taken before and put back afterwards. The
// canvas does not return to its box by itself once bound to the printer: it keeps
// drawing into the page's buffer until bound again.
struct CanvasView {
  double view[4] = {};
  double extents[4] = {};
  double viewport[4] = {};
  std::int32_t back_color = 0;

  explicit CanvasView(const drawing::Plandrix& cad) {
    cad.GetCurrentView(view[0], view[1], view[2], view[3]);
    cad.GetExtents(extents[0], extents[1], extents[2], extents[3]);
    cad.GetViewPort(viewport[0], viewport[1], viewport[2], viewport[3]);
    back_color = cad.BackColor();
  }

  void Restore(workspace::Document& doc, drawing::Plandrix& cad) const {
    cad.PrinterOn(false);
    cad.PrintMonoChrome(false);
    if (doc.Box) cad.Init(doc.Box);
    cad.BackColor(back_color);
    // SetBoxWindow brings the extents back, SetView the window shown.
    double e[4] = {extents[0], extents[1], extents[2], extents[3]};
    cad.SetBoxWindow(e[0], e[1], e[2], e[3]);
    double v[4] = {view[0], view[1], view[2], view[3]};
    cad.SetView(v[0], v[1], v[2], v[3]);
    float p[4] = {static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                  static_cast<float>(viewport[2]), static_cast<float>(viewport[3])};
    cad.SetBoxViewPort(p[0], p[1], p[2], p[3]);
    cad.SetViewPort();
  }
};

// The layout of a window that gave none: the viewport takes the whole box.
void DefaultLayout(workspace::Document& doc, drawing::Plandrix& cad) {
  if (!doc.Box) return;
  float x0 = 0, y0 = 0;
  float w = doc.Box->ScaleWidth();
  float h = doc.Box->ScaleHeight();
  cad.SetBoxViewPort(x0, y0, w, h);
  cad.SetViewPort();
  doc.Redraw();
}

// A setting as a number; `fallback` when it reads as none.
double Setting(workspace::Document& doc, const char* key, double fallback) {
  try {
    const double v = program::ToDouble(doc.Panel().Value(key));
    return std::isfinite(v) ? v : fallback;
  } catch (const base::Error&) {
    return fallback;
  }
}

// The page's margins in the printer's pixels. The scale's labels lie around the
// extents, left of and below them, and the elevation legend below them, all sized in
// screen pixels taken to paper: a page fitted to the extents lost them over its edges.
// Each side keeps the room they take, within a paper margin that a printer can print in.
struct Margins {
  float left = 0, top = 0, right = 0, bottom = 0;
};

constexpr float kPaperMarginMm = 10;

Margins PageMargins(workspace::Document& doc, platform::HostPrinter& printer) {
  const double paper = std::max(0.0f, printer.ScaleX(kPaperMarginMm, platform::kScaleMillimetres, platform::kScalePixels));
  const double px = PrinterPixelsPerScreenPixel();
  const double h = px * std::clamp(Setting(doc, "ScalaFontSize", 8), 0.0, 1000.0);
  const double legend = px * std::clamp(Setting(doc, "HeightLegenda", 20), 0.0, 1000.0);
  const int decimals = static_cast<int>(std::clamp(Setting(doc, "ScalaDecimali", 0), 0.0, 20.0));
  // The widest label a side of the extents can have, its characters at most 0.7 of the
  // font's height wide.
  const workspace::DrawingExtentsRecord& e = doc.DrawingExtents;
  int chars = 1;
  for (const double v : {e.xMin, e.xMax, e.yMin, e.yMax}) {
    char text[400];
    if (std::isfinite(v) && std::fabs(v) < 1e300) {
      chars = std::max(chars, std::snprintf(text, sizeof text, "%.*f", decimals, v));
    }
  }
  const double label = 0.7 * h * chars;
  // Left: a label, a gap of the font's height and the ticks. Below: the labels run up
  // to the extents from 5 heights under them; the legend's band starts 6 heights under
  // them and its labels end 2.5 heights under the band. Above and right: the labels at
  // the last tick stand out by about a height.
  Margins m;
  m.left = static_cast<float>(paper + label + 2 * h);
  m.bottom = static_cast<float>(paper + 8.5 * h + legend + h);
  m.top = m.right = static_cast<float>(paper + h);
  return m;
}

// Widens `view` (the extents: x min, y min, x max, y max) by the margins of a page of
// `width` x `height` pixels, at the scale that fits the extents within the margins.
void PageView(const Margins& m, double width, double height, double (&view)[4]) {
  const double w = view[2] - view[0], h = view[3] - view[1];
  const double inner_w = std::max(1.0, width - m.left - m.right);
  const double inner_h = std::max(1.0, height - m.top - m.bottom);
  double pixels = HUGE_VAL;  // per world unit
  if (w > 0) pixels = std::min(pixels, inner_w / w);
  if (h > 0) pixels = std::min(pixels, inner_h / h);
  if (!(pixels > 0) || !std::isfinite(pixels)) return;
  view[0] -= m.left / pixels;
  view[1] -= m.bottom / pixels;
  view[2] += m.right / pixels;
  view[3] += m.top / pixels;
}

// Only the paper's own margin: a section draws its table and legend inside what it
// draws.
Margins PaperMargins(platform::HostPrinter& printer) {
  const float paper = std::max(0.0f, printer.ScaleX(kPaperMarginMm, platform::kScaleMillimetres, platform::kScalePixels));
  return Margins{paper, paper, paper, paper};
}

// The world box a printed page holds: the plan's drawing extents, or for sections (drawn
// in chainage and height, far from the plan's extents, which gave a white page) the
// extents of what the redraw draws, as the preview shows them.
struct PageContent {
  double extents[4] = {};
  bool section = false;
};

PageContent WhatThePageShows(workspace::Document& doc, drawing::Plandrix& cad) {
  PageContent page;
  const workspace::DrawingExtentsRecord& e = doc.DrawingExtents;
  page.extents[0] = e.xMin, page.extents[1] = e.yMin, page.extents[2] = e.xMax, page.extents[3] = e.yMax;
  if (!doc.SectionMode && !doc.AllSectionsMode) return page;
  struct Measure {
    drawing::Plandrix& cad;
    ~Measure() { cad.ZoomCaptureExtents(false); }
  } measure{cad};
  cad.ZoomCaptureExtents(true);
  doc.Redraw();
  cad.ZoomCaptureExtents(false);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cad.GetExtents(x0, y0, x1, y1);
  if (!(x0 <= x1 && y0 <= y1 && std::isfinite(x1 - x0) && std::isfinite(y1 - y0))) return page;
  page.extents[0] = x0, page.extents[1] = y0, page.extents[2] = x1, page.extents[3] = y1;
  page.section = true;
  return page;
}

// The section the drawing shows: the active one, or with all of them the first (they
// share the scales of the settings); null when none is generated.
const workspace::ViewSez* ShownSection(const workspace::Document& doc) {
  if (doc.SectionMode && !doc.AllSectionsMode && doc.ActiveMesh && doc.ActiveMesh->IsSection())
    return doc.ActiveMesh->sec.ScaX > 0 ? &doc.ActiveMesh->sec : nullptr;
  for (const workspace::MeshPtr& m : doc.MeshCollection) {
    if (m && m->IsSection() && m->sec.ScaX > 0) return &m->sec;
  }
  return nullptr;
}

}  // namespace

double PrinterPixelsPerScreenPixel() {
  const double px = platform::Printer().ScaleY(platform::Screen().TwipsPerPixelY(), platform::kScaleTwips,
                                               platform::kScalePixels);
  return std::isfinite(px) && px > 0 ? px : 1;
}

PrintDialogFunction SetPrintDialog(PrintDialogFunction dialog) {
  return std::exchange(PrintDialogSlot(), std::move(dialog));
}

std::string ShowPrintDialog() {
  const PrintDialogFunction& dialog = PrintDialogSlot();
  return dialog ? dialog() : std::string("CANCEL");
}

std::string& PrintColourMode() {
  static std::string mode;
  return mode;
}

void Stampa(workspace::Document& doc, const std::function<void()>& layout) {
  if (Upper(ShowPrintDialog()) != "OK") return;
  drawing::Plandrix& cad = CanvasOf(doc);
  NormalCursorOnExit cursor;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  const CanvasView before(cad);
  platform::HostPrinter& printer = platform::Printer();
  try {
    PageContent page = WhatThePageShows(doc, cad);
    printer.ScaleMode(platform::kScalePixels);
    // The printer outlives the call; the canvas only borrows it.
    cad.Init(std::shared_ptr<platform::HostSurface>(std::shared_ptr<void>(), &printer));
    cad.BackColor(0xFFFFFF);
    cad.Cls();
    // The viewport is the whole page and the world window reaches over the margins:
    // the canvas clips to its viewport, and a viewport within the margins cut away the
    // scale's ticks and stroke-font labels wherever the extents met its edge.
    float x0 = 0, y0 = 0, x1 = printer.ScaleWidth(), y1 = printer.ScaleHeight();
    cad.SetBoxViewPort(x0, y0, x1, y1);
    cad.SetBoxWindow(page.extents[0], page.extents[1], page.extents[2], page.extents[3]);
    double view[4] = {page.extents[0], page.extents[1], page.extents[2], page.extents[3]};
    PageView(page.section ? PaperMargins(printer) : PageMargins(doc, printer), x1, y1, view);
    cad.SetView(view[0], view[1], view[2], view[3]);
    cad.SetViewPort();
    cad.PrinterOn(true);
    cad.PrintMonoChrome(PrintColourMode() == "MONO");
    printer.Print(" ");
    doc.Redraw();
    cad.PrinterOn(false);
    cad.PrintMonoChrome(false);
    printer.EndDoc();
  } catch (...) {
    // The page is discarded and the canvas put back before the first error goes on;
    // a second one on the way back would only hide it.
    cad.PrinterOn(false);
    cad.PrintMonoChrome(false);
    try {
      printer.KillDoc();
    } catch (...) {
    }
    try {
      before.Restore(doc, cad);
    } catch (...) {
    }
    throw;
  }
  before.Restore(doc, cad);
  if (layout) {
    layout();
  } else {
    DefaultLayout(doc, cad);
  }
}

std::string PreviewLanguage() {
  return Upper(platform::Settings().Get(program::kAppKey, "Settings", "language", ""));
}

void PreviewDrawing(workspace::Document& doc, const std::shared_ptr<drawing::cDialog>& dialog) {
  drawing::Plandrix& cad = CanvasOf(doc);
  cad.BufferState("StartCapture");
  try {
    doc.Redraw();
    const std::string language = PreviewLanguage();
    const std::shared_ptr<drawing::cDialog> facade =
        dialog ? dialog : std::make_shared<drawing::cDialog>();
    // A section's relief is drawn at its Y scale: where to change it is said where the
    // section is printed.
    if (doc.SectionMode || doc.AllSectionsMode) {
      facade->PreviewNote = program::GetLangString(14265);
      // A section's drawing unit is ScaX metres of chainage across and ScaY of height
      // up: the preview's scales are the ground's, as the sheet states them.
      facade->PreviewPage = drawing::PageKind::kSection;
      const workspace::ViewSez* sec = ShownSection(doc);
      facade->PreviewGroundX = sec != nullptr ? sec->ScaX : 0;
      facade->PreviewGroundY = sec != nullptr ? sec->ScaY : 0;
    }
    facade->ShowPrintPreview(doc.CAD, language, false);
  } catch (...) {
    cad.BufferState("Stop");
    throw;
  }
  cad.BufferState("Stop");
}

}  // namespace mdv::drawing_window
