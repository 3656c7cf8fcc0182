// The DEM viewer's model: its readout, the two-click pick and the region it hands
// back, the menus' state and the saved bitmap, on our headless picture box.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "platform/gdi/bmp.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "terrain/generators/dem.h"
#include "terrain/generators/dem_viewer.h"

namespace mdv::terrain {
namespace dem_viewer_test {

namespace fs = std::filesystem;

// A 100 x 50 grid of elevations 10 c + k.
std::shared_ptr<cDEM> Grid(const fs::path& dir) {
  auto put = [](std::string& r, std::size_t col, const std::string& t) { r.replace(col - 1, t.size(), t); };
  auto i6 = [](long v) {
    char b[16];
    std::snprintf(b, sizeof b, "%6ld", v);
    return std::string(b);
  };
  std::string a(1024, ' ');
  put(a, 1, "GRID");
  put(a, 41, "FOR THE VIEWER");
  put(a, 157, i6(1));
  put(a, 529, i6(2));
  put(a, 853, i6(1) + i6(100));
  std::string bytes = a;
  for (long c = 1; c <= 100; ++c) {
    std::string r(1024, ' ');
    put(r, 1, i6(1) + i6(c));
    put(r, 13, i6(50) + i6(1));
    for (long k = 1; k <= 50; ++k) put(r, 145 + 6 * static_cast<std::size_t>(k - 1), i6(10 * c + k));
    bytes += r;
  }
  const std::string path = (dir / "grid.dem").string();
  base::WriteFileAtomic(path, bytes);
  auto dem = std::make_shared<cDEM>();
  dem->Load(path);
  dem->CreateShade(0x000000, 0xFFFFFF);
  return dem;
}

class DemViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("mdv_dem_viewer_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    platform::SetHost(&host_);
    box_.ScaleMode(3);
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    fs::remove_all(dir_);
  }
  std::vector<platform::gdi::COLORREF> Snapshot() const {
    std::vector<platform::gdi::COLORREF> p;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 400; ++x) p.push_back(box_.Pixel(x, y));
    }
    return p;
  }
  int Differing(const std::vector<platform::gdi::COLORREF>& before) const {
    const auto now = Snapshot();
    int n = 0;
    for (std::size_t i = 0; i < now.size(); ++i) n += now[i] != before[i] ? 1 : 0;
    return n;
  }

  fs::path dir_;
  platform::ScriptedHost host_;
  platform::HeadlessPictureBox box_{400, 300};
};

TEST_F(DemViewerTest, OpensLitAtStepTwoAndReadsOutTheCell) {
  auto dem = Grid(dir_);
  host_.QueueFormScript("fDEM", [&](platform::Form& f) {
    auto& v = static_cast<fDEM&>(f);
    v.P.Surface(&box_);
    v.Resize(6000, 4500);  // the first resize draws
    EXPECT_EQ(v.Label1.Caption(), dem->DEMName + "  " + dem->Description);
    EXPECT_TRUE(v.light_i.Checked);
    EXPECT_TRUE(v.Low_i.Checked);  // the design's check mark, though the step is 2
    EXPECT_EQ(v.Accuracy, 2);
    // Profile 10 is at x = 10 / 0.5 + 150, elevation 7 at y = 50 - 7 + 125.
    v.P.MouseMove(0, 0, 170, 168);
    EXPECT_EQ(v.Label2.Caption(), "East: 10  North: 43 Elev.: 107");
    // Picked from lower right to upper left: the same region as the other way round.
    v.P.MouseDown(1, 0, 190, 160);
    v.P.MouseMove(0, 0, 175, 140);
    v.P.MouseDown(1, 0, 170, 130);
    v.Exit_i.Click();
  });
  dem->ShowDialog();
  const DemRect r = dem->GetSelectedRegion();
  EXPECT_EQ(r.Left, 10);
  EXPECT_EQ(r.Right, 20);
  EXPECT_EQ(r.Top, 5);
  EXPECT_EQ(r.Bottom, 35);
}

TEST_F(DemViewerTest, PickRectangleIsInvertedAwayAndAnUnfinishedPickKeepsTheRegion) {
  auto dem = Grid(dir_);
  host_.QueueFormScript("fDEM", [&](platform::Form& f) {
    auto& v = static_cast<fDEM&>(f);
    v.P.Surface(&box_);
    v.Resize(6000, 4500);
    const std::vector<platform::gdi::COLORREF> clean = Snapshot();
    v.P.MouseDown(1, 0, 160, 140);
    v.P.MouseMove(0, 0, 180, 150);
    EXPECT_GT(Differing(clean), 20);  // the dotted box, inverted
    v.P.MouseMove(0, 0, 200, 170);
    const int bigger = Differing(clean);
    EXPECT_GT(bigger, 40);
    v.P.MouseDown(1, 0, 200, 170);
    EXPECT_EQ(Differing(clean), bigger);  // the rectangle stays shown after the pick
    // A second pick starts from the clean picture; saving shows no rectangle either.
    const std::string file = (dir_ / "map.bmp").string();
    host_.QueueFileDialog({true, file, 1});
    v.Save_i.Click();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(fs::file_size(file), 400u * 300u * 3u);
    EXPECT_EQ(Differing(clean), bigger);  // shown again after the save
    v.P.MouseDown(1, 0, 10, 10);  // started, never finished
    EXPECT_LE(Differing(clean), 1);  // the old rectangle gone, the new one a dot at most
    v.Exit_i.Click();
  });
  dem->ShowDialog();
  const DemRect r = dem->GetSelectedRegion();
  EXPECT_EQ(r.Left, 5);
  EXPECT_EQ(r.Right, 25);
  EXPECT_EQ(r.Top, 15);
  EXPECT_EQ(r.Bottom, 45);
}

TEST_F(DemViewerTest, MenusRedrawWithTheirState) {
  auto dem = Grid(dir_);
  fDEM v;
  v.Dem = dem;
  v.P.Surface(&box_);
  v.Load();
  v.High.Click();
  EXPECT_TRUE(v.High.Checked);
  EXPECT_FALSE(v.Low_i.Checked);
  EXPECT_EQ(v.Accuracy, 2);
  v.Low_i.Click();
  EXPECT_EQ(v.Accuracy, 1);
  v.light_i.Click();
  EXPECT_FALSE(v.Lighting);
  EXPECT_FALSE(v.light_i.Checked);
  // Plain at step 1: cell (10, 7) is its own pixel, coloured by its elevation.
  EXPECT_NE(box_.Pixel(170, 168), 0xFFFFFFu);
  const std::size_t cls = static_cast<std::size_t>(box_.ClsCount());
  v.light_i.Click();
  EXPECT_GT(static_cast<std::size_t>(box_.ClsCount()), cls);
  host_.QueueFileDialog({false, "", 1});
  v.Save_i.Click();  // cancelled: nothing
  v.Unload();
  EXPECT_FALSE(v.Dem);
}

}  // namespace dem_viewer_test
}  // namespace mdv::terrain
