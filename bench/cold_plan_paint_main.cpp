// mdv_cold_plan_paint: the plan's paint of a large TIN at full extents, as the window paints
// it after a command, in a fresh process.
//
//   mdv_cold_plan_paint tin=FILE [paints=K] [threads=T]
//     the TIN read from FILE (mdv_cold_preview N tin=FILE writes the month-end's ground),
//     coloured and shown as the program shows a new TIN (fills and outlines), in the
//     window's own drawing area; K paints (default 1), the first one cold; on T threads
//     (default: the cores the process may run on).
//
// Prints one line: width, height (the drawing area in pixels), triangles, paint_ms (wall
// of the first paint), paint_cpu_ms (CPU of every thread in it), next_ms (the mean wall of
// the later paints), digest (of the picture's pixels: the same digest, the same picture).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/process_figures.h"
#include "drawing/canvas/data_folder.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/triangle_mesh.h"

namespace cold_plan_paint_main {

using namespace mdv;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

int Run(const std::string& file, int paints, unsigned threads) {
  drawing_window::SetPlanThreads(threads);
  auto tin = std::make_shared<terrain::TriangleMesh>();
  if (!tin->LoadFromBinary(file)) return 1;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host;
  platform::ScopedHost scoped{host};
  drawing_window::SetCommandLine("");
  program::SetInstallFolder(drawing::DataFolder().string());
  program::LoadLanguageFile("EN", 3, "Mendrova");
  auto g = std::make_unique<drawing_window::GrafWindow>();
  g->Load();
  workspace::Document& d = g->doc();
  auto mesh = std::make_shared<workspace::Mesh>();
  mesh->Tr = tin;
  d.MeshCollection.push_back(mesh);
  d.ActiveMesh = mesh;
  d.SetTrColors(*tin);
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  tin->GetExtents(x0, y0, z0, x1, y1, z1);
  d.DrawingExtents = {x0, y0, z0, x1, y1, z1};
  d.SetupDTMExtents();

  const double c0 = bench::CpuMs();
  const auto t0 = Clock::now();
  d.Redraw();
  const auto t1 = Clock::now();
  const double c1 = bench::CpuMs();
  for (int k = 1; k < paints; ++k) d.Redraw();
  const auto t2 = Clock::now();

  const auto* box = dynamic_cast<const platform::HeadlessPictureBox*>(d.Box.get());
  if (box == nullptr) return 1;
  const int w = box->PixelWidth(), h = box->PixelHeight();
  std::uint64_t digest = 1469598103934665603ull;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = box->Pixel(x, y);
      for (int b = 0; b < 4; ++b) digest = (digest ^ ((c >> (8 * b)) & 0xFFu)) * 1099511628211ull;
    }
  }
  std::printf("width=%d height=%d triangles=%d paint_ms=%.0f paint_cpu_ms=%.0f next_ms=%.0f digest=%016llx\n",
              w, h, tin->TriangleCount(), Ms(t0, t1), c1 - c0,
              paints > 1 ? Ms(t1, t2) / (paints - 1) : 0.0, static_cast<unsigned long long>(digest));
  return 0;
}

}  // namespace cold_plan_paint_main

int main(int argc, char** argv) {
  std::string file;
  int paints = 1;
  unsigned threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("tin=", 0) == 0) file = a.substr(4);
    if (a.rfind("paints=", 0) == 0) paints = std::max(1, std::atoi(a.c_str() + 7));
    if (a.rfind("threads=", 0) == 0) threads = static_cast<unsigned>(std::max(0, std::atoi(a.c_str() + 8)));
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: mdv_cold_plan_paint tin=FILE [paints=K]\n");
    return 2;
  }
  return cold_plan_paint_main::Run(file, paints, threads);
}
