// The picture window in its Qt view: the scale grid beside the controls, the preview's
// scroll bars (the one beside the box vertical) moving the picture.

#include <QApplication>
#include <QSlider>
#include <QTableView>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/scratch_dir.h"
#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "program/commands/raster_import.h"
#include "program/ui/command_views.h"

namespace raster_import_view_test {

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static. The object is made at the first call, handed back by later ones and not
// deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "mdv_shell_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// A 24-bit bitmap file of w x h grey pixels.
void WriteBmp(const std::string& path, int w, int h) {
  // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16,
  // while 1500 pixels take 4500 and need no padding.
  const int row = (w * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * h);
  std::vector<unsigned char> b(size, 0x80);
  // Writes the low n bytes of v at offset `at`, lowest byte first.
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  // The buffer starts out all grey, so the 54 header bytes are zeroed before the fields are put
  // in; a field not written below stays 0.
  std::fill(b.begin(), b.begin() + 54, 0);
  b[0] = 'B', b[1] = 'M';
  put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4), put(26, 1, 2), put(28, 24, 2);
  put(34, static_cast<std::uint32_t>(row * h), 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(RasterImportView, TheSideBarIsVerticalAndTheBarsMoveThePicture) {
  App();
  mdv::test::ScratchDir dir;
  const std::string images = dir.path() + "/mendrova/Image";
  std::filesystem::create_directories(images);
  WriteBmp(images + "/big.bmp", 1500, 900);
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  mdv::platform::MemorySettingsStore settings;
  mdv::platform::ScopedSettings scoped(settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::program::ui::RegisterCommandViews();
  {
    // The form lives in an inner block so that it is destroyed while the host is still installed.
    mdv::commands::ImportaRaster form;
    form.Load();
    host.ShowForm(form, false);
    QApplication::processEvents();
    form.cboPattern.UserSelect(1);
    form.FilList.UserSelect(0);
    QApplication::processEvents();
    QWidget* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->findChild<QTableView*>("Flex") != nullptr) view = w;
    ASSERT_NE(view, nullptr);
    QSlider* across = nullptr;
    QSlider* down = nullptr;
    // The conditional picks which pointer is assigned, sorting the sliders by orientation.
    for (QSlider* s : view->findChildren<QSlider*>()) (s->orientation() == Qt::Vertical ? down : across) = s;
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(across->maximum(), form.HscrView.Max());
    EXPECT_GT(down->maximum(), 0);
    // A QSlider clamps to its maximum, so the -120 below also needs a range of at least 120.
    down->setValue(120);
    QApplication::processEvents();
    EXPECT_EQ(form.picViewX.Top, -120);
    form.Command1_2.UserClick();
    QApplication::processEvents();
  }
  unsetenv("XDG_DATA_HOME");
  mdv::platform::SetHost(nullptr);
}

}  // namespace raster_import_view_test
