// mdv_dxf_probe FILE [--png OUT] [--filter]
// Loads a DXF drawing as the program does and prints what came of it: records per
// kind, layers, the header's and the vertices' extents, and the load's messages.
// --png draws it through the canvas's DXF pool (dwDXF) into an 800 x 600 PNG;
// --filter opens the import filter window on it and prints what the user chose.

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/png_output.h"
#include "drawing/exchange/dxf_pooled.h"
#include "drawing/ui/dxf_import_view.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/scripted_host.h"

namespace {

using namespace mdv;

// The polyline and text names each stand for two DXF entities, because the loader files both under
// one kind. A kind not listed prints as "?".
const char* KindName(int kind) {
  switch (kind) {
    case drawing::kDxfLine: return "LINE";
    case drawing::kDxfSolid: return "SOLID";
    case drawing::kDxfPolyline: return "POLYLINE/LWPOLYLINE";
    case drawing::kDxfText: return "TEXT/MTEXT";
    case drawing::kDxfCircle: return "CIRCLE";
    case drawing::kDxfInsert: return "INSERT";
    case drawing::kDxfArc: return "ARC";
    case drawing::kDxfPoint: return "POINT";
    default: return "?";
  }
}

// The scripted host records message boxes instead of opening them, so the load's messages can be
// printed once it is over.
void PrintMessages(const platform::ScriptedHost& host) {
  for (const platform::HostCall& c : host.calls("MessageBox")) {
    std::printf("message: %s\n", c.text.c_str());
  }
}

// The scripted host goes in before the load, so that messages raised while reading are caught, and
// is taken out at the end because it is a local object.
void Report(const std::string& file) {
  platform::ScriptedHost host;
  platform::SetHost(&host);
  drawing::cDXFPooled d;
  d.LoadDXF(file);
  std::map<int, int> kinds;
  std::int64_t vertices = 0;
  for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
    ++kinds[d.Record(i).Kind];
    // VertexCount is treated as the index of the last vertex, counted from 0: a record with
    // VertexCount 1 adds two vertices.
    vertices += d.Record(i).VertexCount + 1;
  }
  std::printf("file: %s\nrecords: %d (vertices %lld), in blocks: %zu\n", file.c_str(), d.DXFCount,
              static_cast<long long>(vertices), d.BlockRecordCount());
  // The map is ordered by kind number and holds just the kinds that occurred, so kinds without
  // records print no line.
  for (const auto& [kind, n] : kinds) std::printf("  %-20s %d\n", KindName(kind), n);
  std::printf("layers: %d\n", d.LayerCount());
  for (std::int32_t i = 1; i <= d.LayerCount(); ++i) {
    std::string name;
    std::int32_t colour = 0;
    bool visible = false;
    d.GetLayerProperties(i, name, colour, visible);
    std::printf("  %-30s colour #%06X\n", name.c_str(), static_cast<unsigned>(colour));
  }
  std::printf("header extents: %g %g .. %g %g\n", d.Minx, d.Miny, d.MaxX, d.Maxy);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  d.GetextEstension(x0, x1, y0, y1);
  std::printf("vertex extents: %g %g .. %g %g\n", x0, y0, x1, y1);
  PrintMessages(host);
  platform::SetHost(nullptr);
}

// Draws the file through the canvas's DXF pool, the world fitted to the vertices.
void Png(const std::string& file, const std::string& out) {
  platform::ScriptedHost host;
  platform::SetHost(&host);
  constexpr int kW = 800, kH = 600;
  drawing::cDXFPooled probe;
  probe.LoadDXF(file);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  probe.GetextEstension(x0, x1, y0, y1);
  // An inverted range means that no vertex was found; the unit square then gives the canvas a
  // world of non-zero size.
  if (x0 > x1) x0 = y0 = 0, x1 = y1 = 1;
  // The margin is 5 % of the longer side. The small constant keeps the world from shrinking to
  // nothing when all vertices coincide.
  const double pad = 0.05 * std::max(x1 - x0, y1 - y0) + 1e-9;
  double wx0 = x0 - pad, wy0 = y0 - pad;
  // Widens or heightens the world to the picture's 4:3 shape so that nothing is distorted. With
  // vertices in 0..100 by 0..50 the margin is 5; wx1 stays 105, since 75 would do for the height,
  // and wy1 grows from 55 to 77.5, giving 110 by 82.5. The lower left corner stays put, so spare
  // room falls to the right and above.
  double wx1 = std::max(x1 + pad, wx0 + (y1 - y0 + 2 * pad) * kW / kH);
  double wy1 = std::max(y1 + pad, wy0 + (wx1 - wx0) * kH / kW);
  auto box = std::make_shared<platform::HeadlessPictureBox>(kW, kH);
  auto canvas = std::make_shared<drawing::Plandrix>();
  canvas->Init(box);
  float v0 = 0, v1 = 0, v2 = kW, v3 = kH;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  canvas->SetBoxWindow(wx0, wy0, wx1, wy1);
  canvas->SetViewPort();
  canvas->BackColor(0xFFFFFF);
  canvas->Cls();
  // First use with no place or size: the drawing at its own place and size.
  double x = 0, y = 0, w = 0, h = 0, sx = 1, sy = 1;
  canvas->dwDXF(file, x, y, w, h, sx, sy, true);
  namespace gdi = platform::gdi;
  // The PNG writer takes a bitmap while the canvas offers a device context, so the picture is
  // copied into a bitmap made for the purpose.
  const gdi::HDC mem = gdi::CreateCompatibleDC(canvas->hDC());
  const gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(canvas->hDC(), kW, kH);
  const gdi::HGDIOBJ old = gdi::SelectObject(mem, bmp);
  gdi::BitBlt(mem, 0, 0, kW, kH, canvas->hDC(), 0, 0, gdi::SRCCOPY);
  // The bitmap is deselected before its context is deleted and before it is handed on, as GDI does
  // not let a selected bitmap be deleted or selected elsewhere.
  gdi::SelectObject(mem, old);
  gdi::DeleteDC(mem);
  drawing::SavePagePng(bmp, out);
  gdi::DeleteObject(bmp);
  std::printf("png: %s (world %g %g .. %g %g)\n", out.c_str(), wx0, wy0, wx1, wy1);
  PrintMessages(host);
  platform::SetHost(nullptr);
}

// Unlike the other two steps this one opens a real window, so it needs the Qt application and the
// Qt host and screen, installed before the dialog is shown. The choices are read from the dialog
// object after the window has closed.
int Filter(int argc, char** argv, const std::string& file) {
  QApplication app(argc, argv);
  platform::qt::QtHost host;
  platform::SetHost(&host);
  platform::qt::QtScreen screen;
  platform::SetScreen(&screen);
  drawing::ui::RegisterDxfImportViews();
  drawing::cDialog dialog;
  const std::string result = dialog.ShowDXFImportFilter(file);
  double v[8] = {};
  std::string layers;
  float angle = 0;
  dialog.GetDXFFilterData(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], layers, angle);
  std::printf("filter: %s insert %g %g scale %g %g window %g %g .. %g %g angle %g excluded \"%s\"\n",
              result.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], angle,
              layers.c_str());
  platform::SetScreen(nullptr);
  platform::SetHost(nullptr);
  return 0;
}

}  // namespace

// Exit codes: 2 for a wrong command line, 1 for an error raised by the program's libraries, 0
// otherwise. The options are checked before the file is loaded.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mdv_dxf_probe FILE [--png OUT] [--filter]\n");
    return 2;
  }
  const std::string file = argv[1];
  std::string png;
  bool filter = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // A --png with no name after it fails this test and ends up as an unknown argument.
    if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--filter") {
      filter = true;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
      return 2;
    }
  }
  try {
    // The report is printed whatever the options. Each step loads the file afresh and installs its
    // own host, so none depends on what another left behind.
    Report(file);
    if (!png.empty()) Png(file, png);
    if (filter) return Filter(argc, argv, file);
  } catch (const base::Error& e) {
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
  return 0;
}
