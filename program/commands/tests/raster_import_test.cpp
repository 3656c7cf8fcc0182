// The picture window: files by pattern, the preview's scroll bars, the scale grid and the
// picture object the window's command makes from it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/tests/scratch_dir.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/raster_import.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"

namespace mdv::commands {
namespace raster_import_test {

using test::ScratchDir;
namespace fs = std::filesystem;

// A 24-bit bitmap file of w x h grey pixels.
void WriteBmp(const std::string& path, int w, int h) {
  // Rows in a bitmap file are padded to a multiple of four bytes. A width of 5 needs 15 bytes and
  // takes 16, while the width of 20 used below needs 60 and gets no padding.
  const int row = (w * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * h);
  // The fill gives the grey pixels but also lands in the 54 header bytes, so the calls below have
  // to write every one of those, zeros included.
  std::vector<unsigned char> b(size, 0x80);
  // Writes the low n bytes of v, lowest first, as the format requires: a size of 654 (0x28E)
  // becomes 8E 02 00 00.
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, size, 4), put(6, 0, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4), put(26, 1, 2), put(28, 24, 2), put(30, 0, 4);
  put(34, static_cast<std::uint32_t>(row * h), 4), put(38, 2835, 4), put(42, 2835, 4), put(46, 0, 4), put(50, 0, 4);
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be read straight away.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Member order matters here. The paths are built from dir, and settings and scoped each refer to
// the object declared just before them. graf comes last, so it is destroyed first, while the host
// and the settings are still in place.
struct Env {
  ScratchDir dir;
  std::string images = dir.path() + "/data/mendrova/Image";
  // Read before the constructor body overwrites the variable. An unset variable and an empty one
  // both end up as "", and the destructor unsets it in either case.
  std::string old_data = getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : "";
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<drawing_window::GrafWindow> graf;

  Env() {
    program::LanguageDebug = true;
    setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
    drawing_window::SetCommandLine("");
    graf = std::make_unique<drawing_window::GrafWindow>();
    InstallRasterImport(*graf);
    graf->Load();
    graf->Redraw();  // sets the decimals FormatNum writes, as the running window has
    fs::create_directories(images);
    // The fixtures differ on purpose: one bitmap that fits the view box, one that is only too wide
    // and has an upper-case extension, a .jpg whose content is text, and a file that is no picture
    // at all.
    WriteBmp(images + "/small.bmp", 20, 10);
    WriteBmp(images + "/Wide.BMP", 2000, 30);
    std::ofstream(images + "/broken.jpg") << "not a picture";
    std::ofstream(images + "/notes.txt") << "x";
  }
  // This body runs before any member is destroyed, so graf still exists during the reset. The
  // variable and the flag belong to the whole process and would otherwise carry over into the next
  // test.
  ~Env() {
    if (old_data.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", old_data.c_str(), 1);
    }
    program::ResetLayers();
    program::LanguageDebug = false;
  }
  workspace::Document& doc() { return graf->doc(); }
  // Runs the picture command with `script` acting on the window.
  void Place(std::function<void(ImportaRaster&)> script) {
    // The script has to be queued before the action that opens the window. The cast relies on the
    // queue name matching the form's real type.
    host.QueueFormScript("ImportaRaster", [script](platform::Form& f) { script(static_cast<ImportaRaster&>(f)); });
    graf->DoAction("ID_InserisciImmagine");
  }
};

std::vector<std::string> Items(const platform::ListBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
  return out;
}

int Find(const platform::ListBox& list, const std::string& text) { return list.FindItem(text); }

TEST(RasterImport, PatternsFilterTheFilesWithoutRegardToCase) {
  Env env;
  std::vector<std::vector<std::string>> seen;
  env.Place([&](ImportaRaster& w) {
    EXPECT_EQ(w.DirPath(), env.images);
    seen.push_back(Items(w.FilList));
    w.cboPattern.UserSelect(1);
    seen.push_back(Items(w.FilList));
    w.cboPattern.UserSelect(2);
    seen.push_back(Items(w.FilList));
    w.Command1_2.UserClick();
  });
  // Also shows that the script ran to its end; had it never run, the expectations inside it would
  // have been skipped without a failure.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::vector<std::string>({"broken.jpg"}));
  // The expected order ignores case as well: by plain byte value "Wide.BMP" would come before
  // "small.bmp".
  EXPECT_EQ(seen[1], std::vector<std::string>({"small.bmp", "Wide.BMP"}));
  EXPECT_EQ(seen[2], std::vector<std::string>({"broken.jpg", "notes.txt", "small.bmp", "Wide.BMP"}));
  EXPECT_TRUE(env.doc().DrawingObjects.empty());
}

TEST(RasterImport, ScaleRowsSetTheWorldSizeAndOkPlacesThePicture) {
  Env env;
  // Saved before the window opens, which takes its starting position from these values. The
  // decimal comma is read as 12.5.
  platform::Settings().Save(program::kAppKey, "Settings", "xo", "12,5");
  platform::Settings().Save(program::kAppKey, "Settings", "yo", "-3");
  double unit_w = 0, unit_h = 0;
  env.Place([&](ImportaRaster& w) {
    w.cboPattern.UserSelect(1);
    w.FilList.UserSelect(Find(w.FilList, "small.bmp"));
    EXPECT_EQ(w.Caption(), "w=20  h=10 Pixel");
    // Smaller than the view box: no scrolling.
    EXPECT_FALSE(w.HscrView.Enabled());
    EXPECT_FALSE(w.VScrView.Enabled());
    // Taken before any scaling, so the later checks can be written as multiples of the size at
    // scale 1.
    unit_w = RasterRequest.UnitWidth, unit_h = RasterRequest.UnitHeight;
    EXPECT_EQ(RasterRequest.Width, static_cast<float>(unit_w));
    EXPECT_EQ(std::string(w.Flex.TextMatrix(2, 1)), program::FormatNum(12.5));
    w.Flex.UserBeginEdit(0, 1);
    w.Flex.UserEndEdit(0, 1, "2");
    EXPECT_EQ(RasterRequest.Width, static_cast<float>(2 * unit_w));
    EXPECT_TRUE(w.Flex.CellFontBold(6, 1));
    // A scale of 0 changes nothing; the size rows cannot be edited.
    w.Flex.UserBeginEdit(1, 1);
    w.Flex.UserEndEdit(1, 1, "0");
    EXPECT_EQ(RasterRequest.Width, static_cast<float>(2 * unit_w));
    EXPECT_FALSE(w.Flex.UserBeginEdit(4, 1));
    w.Command1_1.UserClick();
  });
  // Both sizes start at 0, so without this check a script that never ran could let comparisons
  // with twice the unit size pass as 0 against 0.
  EXPECT_GT(unit_w, 0);
  ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
  const auto& obj = std::get<std::shared_ptr<workspace::cObj>>(env.doc().DrawingObjects[0]);
  EXPECT_EQ(obj->ClassType, "bmp");
  EXPECT_EQ(obj->Bitmap, env.images + "/small.bmp");
  EXPECT_EQ(obj->XPos, 12.5);
  EXPECT_EQ(obj->YPos, -3);
  EXPECT_FLOAT_EQ(static_cast<float>(obj->width), static_cast<float>(2 * unit_w));
  // Only row 0 was given a scale of 2, yet the height doubles too: the one edit scales both sides.
  EXPECT_FLOAT_EQ(static_cast<float>(obj->Height), static_cast<float>(2 * unit_h));
}

TEST(RasterImport, AWidePictureScrollsAndAFailedOneSaysSoAndPlacesNothing) {
  Env env;
  env.Place([&](ImportaRaster& w) {
    w.cboPattern.UserSelect(2);
    w.FilList.UserSelect(Find(w.FilList, "Wide.BMP"));
    // Converts the box width from twips to pixels. At 15 twips per pixel, for instance, a box of
    // 3000 twips shows 200 pixels, and the bar's maximum would be 1800, where the picture's right
    // edge meets the box's.
    const int view = static_cast<int>(std::lround(w.picViewZ.Width() / platform::Screen().TwipsPerPixelX()));
    EXPECT_TRUE(w.HscrView.Enabled());
    EXPECT_EQ(w.HscrView.Max(), 2000 - view);
    EXPECT_FALSE(w.VScrView.Enabled());
    w.HscrView.UserScroll(300);
    EXPECT_EQ(w.picViewX.Left, -300);
    // The bar stands at 300 from the wide picture, so the checks below show that a failed load
    // both drops the old picture and returns the bar to 0.
    w.FilList.UserSelect(Find(w.FilList, "broken.jpg"));
    EXPECT_FALSE(w.Picture());
    EXPECT_EQ(w.HscrView.Value(), 0);
    w.Command1_2.UserClick();
  });
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args.at(0).substr(0, 6), "10350-");
  EXPECT_TRUE(env.doc().DrawingObjects.empty());

  // OK after only a failed picture places nothing either.
  env.Place([&](ImportaRaster& w) {
    // No pattern is chosen first, because the list the window opens with already holds this file.
    w.FilList.UserSelect(Find(w.FilList, "broken.jpg"));
    w.Command1_1.UserClick();
  });
  EXPECT_TRUE(env.doc().DrawingObjects.empty());
}

TEST(RasterImport, EditingAPictureKeepsItsPlaceAndSizeAndShowsItsFile) {
  Env env;
  const std::string other = env.dir.path() + "/maps";
  fs::create_directories(other);
  WriteBmp(other + "/Sheet.bmp", 40, 40);
  auto obj = std::make_shared<workspace::cObj>();
  obj->ClassType = "bmp";
  obj->Bitmap = other + "/sheet.BMP";  // another spelling of the name
  obj->XPos = 100, obj->YPos = 200, obj->width = 30, obj->Height = 40;
  // The document shares this object with the test, so the checks after the command can read the
  // result through obj.
  env.doc().DrawingObjects.emplace_back(obj);
  // With a picture selected, the same command edits that object instead of adding another, which
  // is why the count is still 1 afterwards.
  env.graf->CurrentSelection = {"bmp", "", 1, 1};
  env.Place([&](ImportaRaster& w) {
    EXPECT_EQ(w.DirPath(), other);
    EXPECT_EQ(w.FilList.ListIndex(), Find(w.FilList, "Sheet.bmp"));
    EXPECT_TRUE(w.Picture());
    // The file is 40 pixels square but the object is 30 by 40, so this row has to come from the
    // object's stored size and not from the file.
    EXPECT_EQ(std::string(w.Flex.TextMatrix(6, 1)), program::FormatNum(30.0));
    EXPECT_EQ(std::string(w.Flex.TextMatrix(2, 1)), program::FormatNum(100.0));
    w.Command1_1.UserClick();
  });
  ASSERT_EQ(env.doc().DrawingObjects.size(), 1u);
  // The path now has the spelling found on disk, which also proves that OK wrote to the object.
  EXPECT_EQ(obj->Bitmap, other + "/Sheet.bmp");
  EXPECT_EQ(std::vector<double>({obj->XPos, obj->YPos, obj->width, obj->Height}),
            std::vector<double>({100, 200, 30, 40}));
}

}  // namespace raster_import_test
}  // namespace mdv::commands
