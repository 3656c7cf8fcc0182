/*
 * Sets up a white canvas on a headless picture box and turns what is drawn into values a test can
 * compare: colours and row strings from the back buffer, lines from a DXF file, or an error
 * number. The capture switches and the display list are shared by all canvases, so the fixture
 * resets them both before it builds its canvas and after it drops it. Pixel helpers read through
 * the canvas's hDC, so drawing that goes straight to the box doesn't show in them.
 */
#include "drawing/tests/canvas_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/error.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/dxf.h"
#include "platform/host_objects.h"

namespace mdv::drawing::canvas_test {

namespace gdi = platform::gdi;

std::string UniqueTempPath(const std::string& suffix) {
  std::string name = "mdv_" + std::to_string(::getpid());
  // Outside a running test there is no test info and the name holds only the process id. Two calls
  // with one suffix in the same test give the same path.
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("_") + info->test_suite_name() + "." + info->name();
  }
  // Parameterised names carry '/'.
  std::replace(name.begin(), name.end(), '/', '_');
  return ::testing::TempDir() + name + suffix;
}

bool InitWhiteCanvas(Plandrix& canvas, const std::shared_ptr<platform::HeadlessPictureBox>& box,
                     int w, int h) {
  canvas.Init(box);
  float v0 = 0, v1 = 0, v2 = static_cast<float>(w), v3 = static_cast<float>(h);
  canvas.SetBoxViewPort(v0, v1, v2, v3);
  double w0 = 0, w1 = 0, w2 = w, w3 = h;
  canvas.SetBoxWindow(w0, w1, w2, w3);
  const bool ok = canvas.SetViewPort();
  // The colour must be set before Cls, which clears with it.
  canvas.BackColor(kWhite);
  canvas.Cls();
  return ok;
}

std::vector<gdi::COLORREF> Pixels(const Plandrix& canvas, int w, int h) {
  std::vector<gdi::COLORREF> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out.push_back(gdi::GetPixel(canvas.hDC(), x, y));
  }
  return out;
}

int InkCount(const Plandrix& canvas, int w, int h) {
  int n = 0;
  for (gdi::COLORREF c : Pixels(canvas, w, h)) n += c != static_cast<gdi::COLORREF>(kWhite);
  return n;
}

std::vector<std::string> CaptureDxfLines(Plandrix& canvas, const std::function<void()>& draw) {
  const std::string path = UniqueTempPath(".dxf");
  // This comes first because mDXF may be null until the canvas itself has switched capture on.
  canvas.DXF_CaptureOutput(true);
  canvas.mDXF->OpenForOutput(path);
  draw();
  // Closed before reading, so that buffered output is in the file.
  canvas.mDXF->CloseFile();
  canvas.DXF_CaptureOutput(false);
  const std::string text = base::ReadFileBytes(path);
  std::filesystem::remove(path);
  std::vector<std::string> lines;
  std::string::size_type start = 0, end;
  // Text after the last CRLF is dropped: "0\r\nLINE\r\n" gives two lines and no empty third.
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

int ErrorNumber(const std::function<void()>& f) {
  // Other exception types pass through to the test.
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

void ResetCanvasState() {
  CanvasShared() = CanvasSharedState{};
  SharedDisplayList() = DisplayListState{};
}

void CanvasFixture::SetUp() {
  ResetCanvasState();
  box = std::make_shared<platform::HeadlessPictureBox>(width_, height_);
  canvas = std::make_shared<Plandrix>();
  // A fatal failure here makes gtest skip the test body, so tests may rely on a bound canvas.
  ASSERT_TRUE(InitWhiteCanvas(*canvas, box, width_, height_));
}

void CanvasFixture::TearDown() {
  canvas.reset();
  ResetCanvasState();
}

std::string CanvasFixture::Row(int y, int x0, int x1) const {
  if (x1 < 0) x1 = width_ - 1;
  std::string s;
  for (int x = x0; x <= x1; ++x) {
    const gdi::COLORREF c = gdi::GetPixel(canvas->hDC(), x, y);
    s += c == static_cast<gdi::COLORREF>(kRed) ? '#' : c == kWhite ? '.' : '?';
  }
  return s;
}

int CanvasFixture::InkCount() const { return canvas_test::InkCount(*canvas, width_, height_); }

std::vector<std::string> CanvasFixture::DxfLines(const std::function<void()>& draw) {
  return CaptureDxfLines(*canvas, draw);
}

}  // namespace mdv::drawing::canvas_test
