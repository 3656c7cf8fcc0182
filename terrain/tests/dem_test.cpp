// The USGS DEM reader: our elevations against GDAL's reading of files it wrote,
// records made by hand for the layout's edges and bad input, the text export and the
// map on our raster.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/generators/dem.h"
#include "mdv_test_paths.h"

namespace mdv::terrain {
namespace dem_test {

namespace fs = std::filesystem;

const std::string kDir = MDV_TEST_DATA "/dem/";

std::string I6(long v) {
  char b[16];
  std::snprintf(b, sizeof b, "%6ld", v);
  return b;
}

std::string Put(std::string record, std::size_t column, const std::string& text) {
  record.replace(column - 1, text.size(), text);
  return record;
}

// An A record: UTM in metres unless told, `profiles` columns, 30 m.
std::string ARecord(long profiles, long system = 1, long units = 2) {
  std::string r(1024, ' ');
  r = Put(r, 1, "HAND MADE");
  r = Put(r, 41, "TEST GRID");
  r = Put(r, 157, I6(system));
  r = Put(r, 529, I6(units));
  r = Put(r, 817, "3.000000D+012.500000D+011.000000D+00");
  r = Put(r, 853, I6(1) + I6(profiles));
  return r;
}

constexpr long kOwnCount = -999999;

// The B records of profile c (count: the elevation count written, when not z's own): 146 elevations in the first, 170 in each next one.
std::string BRecords(long c, const std::vector<long>& z, long count = kOwnCount) {
  std::string r(1024, ' ');
  r = Put(r, 1, I6(1) + I6(c));
  r = Put(r, 13, I6(count != kOwnCount ? count : static_cast<long>(z.size())) + I6(1));
  std::string out;
  std::size_t p = 145;
  for (const long v : z) {
    if (p + 6 > 1024) {
      out += r;
      r.assign(1024, ' ');
      p = 1;
    }
    r = Put(r, p, I6(v));
    p += 6;
  }
  return out + r;
}

std::vector<long> Ramp(long n, long base) {
  std::vector<long> z;
  for (long k = 1; k <= n; ++k) z.push_back(base + k);
  return z;
}

class DemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("mdv_dem_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    platform::SetHost(&host_);
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    base::WriteFileAtomic(path, bytes);
    return path;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& c : host_.calls("MessageBox")) out.push_back(c.args[0]);
    return out;
  }

  fs::path dir_;
  platform::ScriptedHost host_;
};

// GDAL's reading of the same file, one row a line from the north, -32767 for voids.
std::vector<std::vector<long>> GdalGrid(const std::string& asc) {
  std::ifstream in(asc);
  std::string key;
  long ncols = 0, nrows = 0;
  std::string value;
  for (int i = 0; i < 6; ++i) {
    in >> key >> value;
    if (key == "ncols") ncols = std::stol(value);
    if (key == "nrows") nrows = std::stol(value);
  }
  std::vector<std::vector<long>> rows(static_cast<std::size_t>(nrows), std::vector<long>(static_cast<std::size_t>(ncols)));
  for (auto& row : rows) {
    for (auto& v : row) in >> v;
  }
  return rows;
}

TEST_F(DemTest, ElevationsEqualGdalsReading) {
  cDEM dem;
  dem.Load(kDir + "utm_voids.dem");
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(dem.ProfileCount(), 5);
  EXPECT_EQ(dem.MaxProfileLength(), 147);
  const auto grid = GdalGrid(kDir + "utm_voids.asc");
  ASSERT_EQ(grid.size(), 148u);  // GDAL adds a void row at the north edge
  long zmin = 1L << 30, zmax = -(1L << 30), voids = 0;
  for (std::int32_t c = 1; c <= 5; ++c) {
    ASSERT_EQ(dem.Last(c), 147);
    for (std::int32_t k = 1; k <= 147; ++k) {
      const long want = grid[static_cast<std::size_t>(148 - k)][static_cast<std::size_t>(c - 1)];
      SCOPED_TRACE(::testing::Message() << "profile " << c << " elevation " << k);
      if (want == -32767) {
        EXPECT_FALSE(dem.HasData(k, c));
        EXPECT_EQ(dem.GetZD(k, c), 0);
        ++voids;
      } else {
        ASSERT_TRUE(dem.HasData(k, c));
        EXPECT_EQ(dem.GetZD(k, c), want);
        zmin = std::min(zmin, want), zmax = std::max(zmax, want);
      }
    }
  }
  EXPECT_EQ(voids, 3);
  // Sea level and below are elevations, not voids.
  EXPECT_EQ(dem.zmin, -12);
  EXPECT_EQ(zmin, -12);
  EXPECT_EQ(dem.zmax, zmax);
}

TEST_F(DemTest, ProfilesContinueAfter146Elevations) {
  for (const long n : {145L, 146L, 147L, 316L, 317L, 1000L}) {
    SCOPED_TRACE(n);
    const std::string path =
        Write("grid.dem", ARecord(2) + BRecords(2, Ramp(n, 1000)) + BRecords(1, Ramp(3, 50)));
    cDEM dem;
    dem.Load(path);
    ASSERT_EQ(dem.Last(2), n);
    EXPECT_EQ(dem.GetZD(1, 2), 1001);
    EXPECT_EQ(dem.GetZD(static_cast<std::int32_t>(n), 2), 1000 + n);
    EXPECT_EQ(dem.GetZD(147, 2), n >= 147 ? 1147 : 0);
    EXPECT_EQ(dem.Last(1), 3);  // the record after the continuation is a profile's first
    EXPECT_EQ(dem.GetZD(3, 1), 53);
  }
}

TEST_F(DemTest, RefusedSystemsSayWhy) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {{"state_plane.dem", "Unable to convert State Plane coordinates"},
                        {"feet.dem", "Unable to convert measurement system as FEET or RADIANS"},
                        {"radians.dem", "Unable to convert measurement system as FEET or RADIANS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    host_.ClearCalls();
    cDEM dem;
    dem.Load(kDir + c.file);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(dem.ProfileCount(), 5);
    for (std::int32_t p = 1; p <= 5; ++p) EXPECT_EQ(dem.Last(p), 0);
    EXPECT_EQ(dem.zmin, 100000000);
  }
}

TEST_F(DemTest, BadInputReadsNothingOutsideTheFile) {
  const std::string two = BRecords(1, Ramp(3, 10)) + BRecords(2, Ramp(2, 20));
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t profiles, last1, last2;
  };
  const Case cases[] = {
      {"profile numbers outside the grid are skipped",
       ARecord(2) + BRecords(0, Ramp(3, 1)) + BRecords(7, Ramp(3, 1)) + two, 2, 0, 0},
      {"a profile number outside, then the real ones",
       ARecord(3) + BRecords(-3, Ramp(3, 1)) + two, 3, 3, 2},
      {"more profiles than records", ARecord(99999) + two, 2, 3, 2},
      {"negative profile count", ARecord(-4) + two, 0, 0, 0},
      {"an elevation count beyond the file", ARecord(2) + BRecords(1, Ramp(3, 10), 2000000000) + two,
       2, 0, 0},
      {"a negative elevation count", ARecord(2) + BRecords(1, Ramp(3, 10), -5) + BRecords(2, Ramp(2, 20)),
       2, 0, 2},
      {"junk", std::string(5000, '\xff'), 0, 0, 0},
      {"empty", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDEM dem;
    dem.Load(Write("bad.dem", c.bytes));
    EXPECT_EQ(dem.ProfileCount(), c.profiles);
    EXPECT_EQ(dem.Last(1), c.last1);
    EXPECT_EQ(dem.Last(2), c.last2);
    EXPECT_EQ(dem.GetZD(1, 99), 0);
  }
  // A missing file: nothing read and no file made.
  cDEM dem;
  const std::string missing = (dir_ / "missing.dem").string();
  dem.Load(missing);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(dem.ProfileCount(), 0);
}

TEST_F(DemTest, EveryPrefixKeepsTheWholeProfilesReadSoFar) {
  const std::string whole = base::ReadFileBytes(kDir + "utm_voids.dem");
  cDEM full;
  full.Load(kDir + "utm_voids.dem");
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    // Each prefix in a buffer of its own size, so a read past it is caught.
    const std::string prefix = whole.substr(0, size);
    cDEM dem;
    dem.LoadBytes(prefix);
    // Profile c takes records 2c - 1 and 2c after the A record 0.
    for (std::int32_t c = 1; c <= 5; ++c) {
      const bool complete = size >= (1 + 2 * static_cast<std::size_t>(c)) * 1024;
      ASSERT_EQ(dem.Last(c), complete ? 147 : 0) << size << " profile " << c;
      if (complete) {
        ASSERT_EQ(dem.GetZD(147, c), full.GetZD(147, c));
      }
    }
  }
}

// --- Map pixels, the screen mapping and the export -------------------------------------

TEST_F(DemTest, MapFixesTheScreenMapping) {
  std::string bytes = ARecord(100);
  for (long c = 1; c <= 100; ++c) bytes += BRecords(c, Ramp(50, c));
  cDEM dem;
  dem.Load(Write("grid.dem", bytes));
  platform::HeadlessPictureBox box(400, 300);
  box.ScaleMode(3);  // pixels
  dem.CreateShade(0x000000, 0xFFFFFF);
  dem.ShowMap(box, 1, false);
  EXPECT_EQ(dem.ScoX, 150);
  EXPECT_EQ(dem.ScoY, 125);
  EXPECT_EQ(dem.RatX, 0.5);  // 1 divided by the aspect 100 / 50
  EXPECT_EQ(dem.RatY, 1);
  // The pixel of profile c, elevation k: (round(c / RatX) + ScoX, 50 - k + ScoY).
  EXPECT_EQ(dem.GetY(2 * 10 + 150), 10);
  EXPECT_EQ(dem.GetZ(50 - 7 + 125, 2 * 10 + 150), 10 + 7);
  EXPECT_EQ(dem.GetZ(0, 0), 0);         // left of the map
  EXPECT_EQ(dem.GetZ(-500, 170), 0);    // above it
  EXPECT_EQ(dem.GetX(5, 101), 0);       // no such profile
  EXPECT_GE(box.RefreshCount(), 11);    // every 10 profiles and at the end
}

TEST_F(DemTest, PlainMapLeavesVoidsUnpaintedAndPaintsSeaLevel) {
  std::string bytes = ARecord(3) + BRecords(1, {0, -32767, 10}) + BRecords(2, {-32768, 5, 10}) +
                      BRecords(3, {1, 2, 3});
  cDEM dem;
  dem.Load(Write("grid.dem", bytes));
  EXPECT_EQ(dem.zmin, 0);
  EXPECT_EQ(dem.zmax, 10);
  platform::HeadlessPictureBox box(4, 3);
  box.ScaleMode(3);
  dem.CreateShade(0x0000FF, 0xFF0000);
  dem.ShowMap(box, 1, false);
  ASSERT_EQ(dem.RatX, 1);
  ASSERT_EQ(dem.ScoX, 0);  // round(0.5), half to even
  // Profile c at x = c, elevation k at y = 3 - k: north up.
  const platform::gdi::COLORREF white = 0xFFFFFF;
  EXPECT_NE(box.Pixel(1, 2), white);  // sea level, profile 1 south end
  EXPECT_EQ(box.Pixel(1, 1), white);  // void
  EXPECT_EQ(box.Pixel(2, 2), white);  // void below the format's void value
  EXPECT_NE(box.Pixel(2, 1), white);
  EXPECT_EQ(box.Pixel(1, 0), box.Pixel(2, 0));  // equal elevations, equal colours
}

TEST_F(DemTest, FlatLitMapIsOneDarkenedColour) {
  std::string bytes = ARecord(6);
  for (long c = 1; c <= 6; ++c) bytes += BRecords(c, std::vector<long>(6, 40));
  cDEM dem;
  dem.Load(Write("grid.dem", bytes));
  platform::HeadlessPictureBox box(6, 6);
  box.ScaleMode(3);
  dem.CreateShade(0x808080, 0xFFFFFF);
  dem.ShowMap(box, 2, true);
  // Every square: shade 1, brightness -89, on colour index 0 (zrange 0).
  std::vector<std::int32_t> ramp(257);
  FillColorRamp(0x808080, 0xFFFFFF, ramp);
  std::int32_t b = -89;
  const auto want = static_cast<platform::gdi::COLORREF>(AdjustBrightness(ramp[0], b));
  // Squares of 2 x 2 on cells 1 and 3 of profiles 1 and 3: pixels 1..4 both ways.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      EXPECT_EQ(box.Pixel(x, y), inside ? want : 0xFFFFFFu) << x << "," << y;
    }
  }
}

TEST_F(DemTest, Save2AsciiWritesTheRegionInGridTerms) {
  cDEM dem;
  dem.Load(Write("grid.dem", ARecord(3) + BRecords(1, {1, 2, 3, 4}) + BRecords(2, {5, -32767, 7, 8}) +
                                  BRecords(3, {9, 10, 11, 12})));
  const std::string out = (dir_ / "points.txt").string();
  host_.QueueMessageBox(platform::kMbResYes);
  std::int32_t minx = -5, miny = 1, maxx = 2, maxy = 2;
  dem.Save2ASCII(out, minx, miny, maxx, maxy);
  EXPECT_EQ(minx, 0);  // held to the grid, in place
  EXPECT_EQ(maxx, 2);
  // The question counts the points written, not the cells of the corrected bounds.
  ASSERT_EQ(Messages(), std::vector<std::string>{"Il rilievo conterrà 4 punti. Continuare?"});
  EXPECT_EQ(host_.calls("MessageBox")[0].args[1], "36");
  // Profiles 1 and 2, rows 1 and 2 from the north: elevations 3 and 2; X by the X
  // resolution 30, Y by the Y resolution 25; the void as zmin.
  const std::string S = "      ,    ";
  EXPECT_EQ(base::ReadFileBytes(out), "1" + S + "30" + S + "75" + S + "3\r\n" +  //
                                          "2" + S + "30" + S + "50" + S + "2\r\n" +  //
                                          "3" + S + "60" + S + "75" + S + "7\r\n" +  //
                                          "4" + S + "60" + S + "50" + S + "1\r\n");
  // Answered No: nothing written.
  fs::remove(out);
  host_.QueueMessageBox(platform::kMbResNo);
  maxx = 99, maxy = 99;
  dem.Save2ASCII(out, minx, miny, maxx, maxy);
  EXPECT_EQ(maxx, 3);
  EXPECT_EQ(maxy, 4);
  EXPECT_FALSE(fs::exists(out));
  // Bounds past the grid both ways: rows 0..3 of profiles 1..3 are written, column 0
  // and the row past each profile's end are not, and the question says so.
  host_.QueueMessageBox(platform::kMbResYes);
  minx = -1, miny = 0;
  dem.Save2ASCII(out, minx, miny, maxx, maxy);
  EXPECT_EQ(Messages().back(), "Il rilievo conterrà 12 punti. Continuare?");
  const std::string all = base::ReadFileBytes(out);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 12);
}

}  // namespace dem_test
}  // namespace mdv::terrain
