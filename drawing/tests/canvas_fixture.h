#pragma once
// Shared set-up of the canvas tests: a canvas on a headless picture box, pixel helpers,
// DXF capture read back as text lines, and temp paths unique to the running test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace mdv::platform {
class HeadlessPictureBox;
}

namespace mdv::drawing {
class Plandrix;
}

namespace mdv::drawing::canvas_test {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;

// A path in the test temp folder naming this process and the running test, so the
// tests of one file may run side by side as separate processes.
std::string UniqueTempPath(const std::string& suffix);

// Binds `canvas` to `box` (w x h pixels) with world (0, 0)-(w, h) filling it, y up,
// and clears it to white. Returns whether the canvas accepted the view port.
bool InitWhiteCanvas(Plandrix& canvas, const std::shared_ptr<platform::HeadlessPictureBox>& box,
                     int w, int h);

// The w x h buffer pixels, row by row.
std::vector<platform::gdi::COLORREF> Pixels(const Plandrix& canvas, int w, int h);
// How many of the w x h buffer pixels are not white.
int InkCount(const Plandrix& canvas, int w, int h);

// The CRLF-separated lines written through `canvas`'s DXF writer while `draw` runs
// (the canvas must have been bound, so that it owns a writer).
std::vector<std::string> CaptureDxfLines(Plandrix& canvas, const std::function<void()>& draw);

// The number of the base::Error `f` throws, 0 when it throws none.
int ErrorNumber(const std::function<void()>& f);

// The shared canvas state and display list back to their defaults.
void ResetCanvasState();

// A width x height canvas (see InitWhiteCanvas) with fresh shared state around each test.
class CanvasFixture : public ::testing::Test {
 protected:
  explicit CanvasFixture(int width = 40, int height = 30) : width_(width), height_(height) {}
  void SetUp() override;
  void TearDown() override;

  // One buffer row from x0 to x1 inclusive (x1 < 0: the last column): '#' red,
  // '.' white, '?' anything else.
  std::string Row(int y, int x0 = 0, int x1 = -1) const;
  int InkCount() const;
  std::vector<std::string> DxfLines(const std::function<void()>& draw);

  std::shared_ptr<platform::HeadlessPictureBox> box;
  std::shared_ptr<Plandrix> canvas;

 private:
  int width_, height_;
};

}  // namespace mdv::drawing::canvas_test
