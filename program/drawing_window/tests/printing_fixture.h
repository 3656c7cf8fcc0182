#pragma once
// A document on a 200 x 150 headless drawing box, a scripted host, an empty settings
// store and a small headless printer, in a scratch folder. The canvas shows the world
// 0..100 x 0..75 on a blue ground; the stand-in redraw draws a red frame around the
// drawing extents and a diagonal, clearing the box first unless it prints.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/tests/scratch_dir.h"
#include "base/error.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/workspace/document.h"

namespace mdv::drawing_window::printing_testing {

inline constexpr std::int32_t kRed = 0x0000FF;
inline constexpr std::int32_t kBlue = 0xFF0000;
inline constexpr std::int32_t kWhite = 0xFFFFFF;

using test::ScratchDir;

// A printer whose Print fails once armed (the page cannot be opened).
class FailingPrinter : public platform::HeadlessPrinter {
 public:
  FailingPrinter() : HeadlessPrinter(210, 297, 25) {}
  bool armed = false;
  void Print(std::string_view text) override {
    if (armed) throw base::Error(482, "Printer error");
    HeadlessPrinter::Print(text);
  }
};

class PrintingFixture : public ::testing::Test {
 protected:
  PrintingFixture() {
    drawing::CanvasShared() = drawing::CanvasSharedState{};
    platform::SetPrinter(&printer);
    box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
    doc = std::make_unique<workspace::Document>(box);
    doc->DrawingExtents = {0, 0, 0, 100, 75, 10};
    doc->CAD->BackColor(kBlue);
    double x0 = 0, y0 = 0, x1 = 100, y1 = 75;
    doc->CAD->SetBoxWindow(x0, y0, x1, y1);
    float v0 = 0, w0 = 0, v1 = 200, w1 = 150;
    doc->CAD->SetBoxViewPort(v0, w0, v1, w1);
    doc->CAD->SetViewPort();
    doc->OnRedraw = [this] { StandInRedraw(); };
  }
  ~PrintingFixture() override {
    doc.reset();
    platform::SetPrinter(nullptr);
    drawing::CanvasShared() = drawing::CanvasSharedState{};
  }

  void StandInRedraw() {
    ++redraws;
    drawing::Plandrix& cad = *doc->CAD;
    if (!cad.PrinterOn()) cad.Cls();
    const workspace::DrawingExtentsRecord& e = doc->DrawingExtents;
    cad.dwRect(e.xMin, e.yMin, e.xMax, e.yMax, kRed, 0);
    cad.dwLine(e.xMin, e.yMin, e.xMax, e.yMax, kRed);
    cad.Refresh();
  }

  int BoxInk(std::int32_t colour) const {
    int n = 0;
    for (int y = 0; y < box->PixelHeight(); ++y)
      for (int x = 0; x < box->PixelWidth(); ++x)
        n += box->Pixel(x, y) == static_cast<platform::gdi::COLORREF>(colour);
    return n;
  }
  int PageInk(int page, std::int32_t colour) const {
    int n = 0;
    for (int y = 0; y < printer.PageHeightPixels(); ++y)
      for (int x = 0; x < printer.PageWidthPixels(); ++x)
        n += printer.PagePixel(page, x, y) == static_cast<platform::gdi::COLORREF>(colour);
    return n;
  }

  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  FailingPrinter printer;
  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::unique_ptr<workspace::Document> doc;
  int redraws = 0;
};

}  // namespace mdv::drawing_window::printing_testing
