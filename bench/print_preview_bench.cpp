// The print preview on a captured drawing of 2M triangles (outlines, one polyline
// record each): opening the preview (layout and first replay into the sheet), one pan
// step, one wheel zoom step, and printing the page at 300 dpi to a PDF file. Each
// figure is reported beside the drawing window's plain redraw of the same drawing on a
// 1920 x 1080 view, measured in the same run ("x_redraw"), with the absolute "ms".

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_dialogs.h"
#include "drawing/canvas/print_preview.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"

namespace print_preview_bench {

namespace {

using Clock = std::chrono::steady_clock;
using mdv::drawing::Plandrix;
using mdv::drawing::fPrintPreview;

constexpr int kCells = 1000;  // 1000 x 1000 cells, two triangles each

// The view and window are set before capture starts, and capture before the first polyline, so
// that the setup stays out of the records and all the triangles get in.
struct Drawing {
  Drawing() : box(std::make_shared<mdv::platform::HeadlessPictureBox>(1920, 1080)) {
    canvas = std::make_shared<Plandrix>();
    canvas->Init(box);
    float v0 = 0, v1 = 0, v2 = 1920, v3 = 1080;
    canvas->SetBoxViewPort(v0, v1, v2, v3);
    double x0 = 0, y0 = 0, x1 = kCells, y1 = kCells;
    canvas->SetBoxWindow(x0, y0, x1, y1);
    canvas->SetViewPort();
    canvas->BackColor(0xFFFFFF);
    canvas->BufferState("StartCapture");
    std::vector<double> x(5), y(5);
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kCells; ++j) {
        const double a = i, b = j;
        // Slot 0 is filler, as the points are read from index 1; the count of 4 leaves it out. The
        // fourth point repeats the first to close the outline: cell (2, 3) gives (2,3), (3,3),
        // (3,4), (2,3).
        x = {0, a, a + 1, a + 1, a};
        y = {0, b, b, b + 1, b};
        canvas->dwPolyLine(x, y, 4, 0x804020);
        x = {0, a, a + 1, a, a};
        y = {0, b, b + 1, b + 1, b};
        canvas->dwPolyLine(x, y, 4, 0x204080);
      }
    }
    // Timed once, after all the records are in. Each "x_redraw" of the process divides by this one
    // reading, so a disturbance here shifts them all alike.
    const auto t0 = Clock::now();
    canvas->Cls();
    canvas->Refresh();
    redraw = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::shared_ptr<mdv::platform::HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;
  double redraw = 0;  // seconds of one plain redraw
};

// The first call captures the whole drawing, which is slow. The benchmarks therefore call it ahead
// of their loops, to keep that work out of the timing.
Drawing& TheDrawing() {
  static Drawing d;
  return d;
}

// Takes the summed seconds of all iterations: 0.6 s over 3 iterations with a redraw of 0.1 s gives
// "ms" 200 and "x_redraw" 2.
void Report(benchmark::State& state, double seconds) {
  const double per = seconds / static_cast<double>(state.iterations());
  state.counters["ms"] = per * 1e3;
  state.counters["redraw_ms"] = TheDrawing().redraw * 1e3;
  state.counters["x_redraw"] = per / TheDrawing().redraw;
}

// A shown preview of the drawing on an A4 printer at 300 dots per inch.
struct Preview {
  Preview() : printer(210, 297, 300) {
    // The printer and a reset page scale must be in place before the form is set up, so that it
    // starts from this page and not from what an earlier preview left in the shared state.
    mdv::platform::SetPrinter(&printer);
    mdv::drawing::ResetSharedPageScale();
    Drawing& d = TheDrawing();
    double step = 50;
    form.InitLanguage("EN");
    // The form gets a clone, so the canvas that the other benchmarks share is not handed to it.
    form.Init(d.canvas->Clone(), 0, 0, kCells, kCells, 0, 0, kCells, kCells, "EN", step);
    form.ClientResized(1920, 1040);
  }
  // Runs before the members are destroyed, so the global pointer never outlives the printer it
  // points to. It also means that only one Preview may exist at a time.
  ~Preview() { mdv::platform::SetPrinter(nullptr); }
  mdv::platform::HeadlessPrinter printer;
  fPrintPreview form;
};

void BM_PreviewOpen(benchmark::State& state) {
  TheDrawing();
  double total = 0;
  for (auto _ : state) {
    // A new preview in each round makes every opening a first one. Its construction falls before
    // t0 and so is not part of "ms", though the framework's own time includes it.
    Preview p;
    const auto t0 = Clock::now();
    p.form.Show();
    p.form.Activate();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Report(state, total);
}
BENCHMARK(BM_PreviewOpen)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPanAndZoomStep(benchmark::State& state) {
  TheDrawing();
  Preview p;
  p.form.Show();
  p.form.Activate();
  // The button goes down once and is never released, so each move in the loop continues the same
  // drag.
  p.form.Pic_MouseDown(1, 0, 100, 100);
  double pan = 0, zoom = 0;
  float x = 100;
  for (auto _ : state) {
    // Moves on by 3 in each round (103, 106, ...), so that no step is a move to the same place.
    x += 3;
    const auto t0 = Clock::now();
    p.form.Pic_MouseMove(1, 0, x, 100);
    const auto t1 = Clock::now();
    std::int32_t keys = 0, rotation = (state.iterations() % 2) ? 1 : -1, px = 0, py = 0;
    std::int32_t hwnd = p.form.PicSurface->hWnd();
    p.form.WheelCatcher1_MouseScroll(keys, rotation, px, py, hwnd);
    const auto t2 = Clock::now();
    pan += std::chrono::duration<double>(t1 - t0).count();
    zoom += std::chrono::duration<double>(t2 - t1).count();
  }
  // "ms" and "x_redraw" are the pan step alone; the zoom step has its own two counters below. The
  // framework's time per iteration holds both.
  Report(state, pan);
  const double n = static_cast<double>(state.iterations());
  state.counters["zoom_ms"] = zoom / n * 1e3;
  state.counters["zoom_x_redraw"] = zoom / n / TheDrawing().redraw;
}
BENCHMARK(BM_PreviewPanAndZoomStep)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintPageToPdf300Dpi(benchmark::State& state) {
  TheDrawing();
  mdv::platform::ScriptedHost host;
  mdv::platform::ScopedHost scoped(host);
  Preview p;
  p.form.Show();
  p.form.Activate();
  // The process id in the name keeps benchmarks running at the same time from writing to one file.
  const auto file = std::filesystem::temp_directory_path() /
                    ("mdv-bench-" + std::to_string(::getpid()) + ".pdf");
  double total = 0;
  for (auto _ : state) {
    // Queued before the click, since the print dialog has to be answered while cmdPrint_Click is
    // still running. One script is queued per round. The cast is unchecked and relies on the form
    // named "fPrint" being of that type.
    host.QueueFormScript("fPrint", [](mdv::platform::Form& f) {
      static_cast<mdv::drawing::fPrint&>(f).Command3.UserClick();
    });
    // Drops the pages of the round before, so that each PDF holds one round's output and the
    // rounds stay comparable.
    p.printer.ClearPages();
    const auto t0 = Clock::now();
    p.form.cmdPrint_Click();
    p.printer.SavePagesPdf(file.string());
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::filesystem::remove(file);
  Report(state, total);
}
BENCHMARK(BM_PrintPageToPdf300Dpi)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace print_preview_bench
