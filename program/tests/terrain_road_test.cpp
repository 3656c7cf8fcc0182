// The main road through the libraries, as the program strings them together: survey
// points with a hull, a hole and breaklines triangulated, contoured, drawn on the real
// canvas and compared with a reference picture, then saved, loaded back and written as
// DXF. Run with MDV_UPDATE_GOLDEN=1 to rewrite the references in tests/data on purpose.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/collection.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
#include "mdv_test_paths.h"

namespace mdv {
namespace {

namespace gdi = platform::gdi;
using terrain::PointList;
using terrain::TriangleMesh;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Colours are 0x00BBGGRR.
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kMeadow = 0xB0E0C0;
constexpr std::int32_t kEdgeGrey = 0x707070;
constexpr std::int32_t kContourBrown = 0x1040A0;

bool UpdatingGolden() {
  const char* v = std::getenv("MDV_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

std::string DataPath(const std::string& name) { return std::string(MDV_TEST_DATA) + "/" + name; }

// A smooth hill on a gentle tilt over (0, 0)-(100, 80).
double Hill(double x, double y) {
  const double dx = x - 50, dy = y - 40;
  return 100 + 20 * std::exp(-(dx * dx + dy * dy) / 800) + 0.05 * x;
}

// A fixed linear congruential generator, so every platform gets the same survey.
class Lcg {
 public:
  // Uniform in [-1, 1).
  double Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 20261214;
};

// cols x rows points on a `step` grid from (origin, origin), each moved by up to
// `jitter` in X and Y.
std::shared_ptr<PointList> Survey(int cols, int rows, double origin, double step, double jitter) {
  auto points = std::make_shared<PointList>();
  Lcg lcg;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double x = origin + i * step + jitter * lcg.Next();
      const double y = origin + j * step + jitter * lcg.Next();
      points->AddVertex(x, y, Hill(x, y));
    }
  }
  return points;
}

struct XY {
  double x, y;
};

std::shared_ptr<PointList> Constraint(terrain::cEnumModel model, const std::vector<XY>& xy) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const XY& p : xy) list->AddVertex(p.x, p.y, Hill(p.x, p.y));
  return list;
}

// Closed rings repeat their first vertex.
base::Collection RoadConstraints() {
  base::Collection c;
  c.Add(base::Variant(Constraint(terrain::csHull, {{4, 4}, {60, 2}, {97, 6}, {98, 50}, {90, 77},
                                                   {40, 78}, {3, 70}, {2, 30}, {4, 4}})));
  c.Add(base::Variant(
      Constraint(terrain::csHole, {{66, 22}, {80, 24}, {82, 36}, {68, 38}, {66, 22}})));
  c.Add(base::Variant(Constraint(terrain::csPath, {{10, 62}, {30, 66.3}, {55, 67.1}, {86, 61.2}})));
  c.Add(base::Variant(Constraint(terrain::csPath, {{12, 14.2}, {28, 21.7}, {44, 19.1}})));
  return c;
}

std::unique_ptr<TriangleMesh> Triangulate(PointList& points, const base::Collection& constraints) {
  terrain::Triangulator tri;
  tri.Initialise(points, &constraints);
  std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
  EXPECT_EQ(tri.LastErrorCode, terrain::ecNoErrors);
  return mesh;
}

// Channel differences above this many levels count a pixel as changed; at most
// kMaxChangedShare of the pixels may change (room for rounding in the rasteriser).
constexpr int kLevelTolerance = 6;
constexpr double kMaxChangedShare = 0.005;

int ChangedPixels(const gdi::BmpImage& got, const gdi::BmpImage& want) {
  const int bpp_got = got.bits_per_pixel / 8, bpp_want = want.bits_per_pixel / 8;
  const int row_got = gdi::BmpRowBytes(got.width, got.bits_per_pixel);
  const int row_want = gdi::BmpRowBytes(want.width, want.bits_per_pixel);
  int changed = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const std::uint8_t* a = &got.pixels[static_cast<std::size_t>(y * row_got + x * bpp_got)];
      const std::uint8_t* b = &want.pixels[static_cast<std::size_t>(y * row_want + x * bpp_want)];
      for (int k = 0; k < 3; ++k) {
        if (std::abs(int{a[k]} - int{b[k]}) > kLevelTolerance) {
          ++changed;
          break;
        }
      }
    }
  }
  return changed;
}

class TerrainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing::CanvasShared() = drawing::CanvasSharedState{};
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("mdv_road_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    drawing::CanvasShared() = drawing::CanvasSharedState{};
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Temp(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(TerrainRoad, SurveyToPictureFilesAndDxf) {
  // --- Survey and triangulation ----------------------------------------------------------
  std::shared_ptr<PointList> points = Survey(21, 17, 0, 5, 1.5);
  const base::Collection constraints = RoadConstraints();
  std::unique_ptr<TriangleMesh> mesh = Triangulate(*points, constraints);
  ASSERT_TRUE(mesh);
  ASSERT_GT(mesh->TriangleCount(), 400);

  // No triangle has its centroid in the hole or outside the hull; the plan area is the
  // hull's less the hole's.
  const auto hull = std::dynamic_pointer_cast<PointList>(constraints.Item(1).ToObject());
  const auto hole = std::dynamic_pointer_cast<PointList>(constraints.Item(2).ToObject());
  ASSERT_TRUE(hull && hole);
  double area = 0;
  for (std::int32_t i = 1; i <= mesh->TriangleCount(); ++i) {
    double x1, y1, z1, x2, y2, z2, x3, y3, z3;
    mesh->GetTriangle(i, x1, y1, z1, x2, y2, z2, x3, y3, z3);
    const double cx = (x1 + x2 + x3) / 3, cy = (y1 + y2 + y3) / 3;
    EXPECT_TRUE(hull->IsPointInside(cx, cy)) << "triangle " << i;
    EXPECT_FALSE(hole->IsPointInside(cx, cy)) << "triangle " << i;
    area += std::abs((x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1)) / 2;
  }
  double hull_area = 0, hole_area = 0, mid = 0;
  hull->GetSurfaceArea(hull_area, mid);
  hole->GetSurfaceArea(hole_area, mid);
  EXPECT_NEAR(area, std::abs(hull_area) - std::abs(hole_area), 1e-6 * std::abs(hull_area));

  // --- Contours ---------------------------------------------------------------------------
  base::CollectionPtr contours = mesh->InterpolateCurveLevel(2, 100);
  ASSERT_TRUE(contours);
  EXPECT_EQ(mesh->LastErrorCode(), terrain::ecNoErrors);
  std::vector<std::shared_ptr<PointList>> lines;
  for (const base::Variant& item : *contours) {
    auto line = std::dynamic_pointer_cast<PointList>(item.ToObject());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Model, terrain::tdCurveLevel);
    EXPECT_GE(line->Count(), 2);
    lines.push_back(line);
  }
  // The surface spans about 100.1 to 122.6 and each level is one unbroken line there.
  std::vector<double> levels, want_levels;
  for (const auto& l : lines) levels.push_back(l->Elevation);
  for (int z = 102; z <= 122; z += 2) want_levels.push_back(z);
  EXPECT_EQ(levels, want_levels);

  // --- Drawing on the canvas --------------------------------------------------------------
  auto box = std::make_shared<platform::HeadlessPictureBox>(kWidth, kHeight);
  auto canvas = std::make_shared<drawing::Plandrix>();
  canvas->Init(box);
  float v0 = 0, v1 = 0, v2 = kWidth, v3 = kHeight;
  canvas->SetBoxViewPort(v0, v1, v2, v3);
  double xmin, ymin, zmin, xmax, ymax, zmax;
  mesh->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  canvas->SetBoxWindow(xmin, ymin, xmax, ymax);
  ASSERT_TRUE(canvas->SetViewPort());
  canvas->BackColor(kWhite);
  canvas->Cls();
  mesh->SetFillColor(kMeadow);
  mesh->SetEdgeColor(kEdgeGrey);
  mesh->Draw(canvas.get(), 2);
  for (const auto& line : lines) {
    line->Color = kContourBrown;
    line->Draw(*canvas, 1);
  }

  const gdi::HBITMAP bitmap =
      static_cast<gdi::HBITMAP>(gdi::GetCurrentObject(canvas->hDC(), gdi::OBJ_BITMAP));
  const std::string picture = DataPath("terrain_road.bmp");
  if (UpdatingGolden()) gdi::SaveBitmapFile(picture, bitmap);
  const gdi::BmpImage got = gdi::BitmapToImage(bitmap);
  const gdi::BmpImage want = gdi::DecodeBmp(base::ReadFileBytes(picture));
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  const int changed = ChangedPixels(got, want);
  EXPECT_LE(changed, kMaxChangedShare * kWidth * kHeight)
      << changed << " of " << kWidth * kHeight << " pixels differ";

  // --- Binary files -----------------------------------------------------------------------
  points->SaveToBinary(Temp("points.bin"));
  PointList points_back;
  points_back.LoadFromBinary(Temp("points.bin"));
  ASSERT_EQ(points_back.Count(), points->Count());
  for (std::int32_t i = 1; i <= points->Count(); ++i) {
    double a[4], b[4];
    points->GetPoint(i, a[0], a[1], a[2], a[3]);
    points_back.GetPoint(i, b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(a[k], b[k]) << "point " << i << " field " << k;
  }

  mesh->SaveToBinary(Temp("mesh.bin"));
  TriangleMesh mesh_back;
  ASSERT_TRUE(mesh_back.LoadFromBinary(Temp("mesh.bin")));
  ASSERT_EQ(mesh_back.PointCount(), mesh->PointCount());
  ASSERT_EQ(mesh_back.TriangleCount(), mesh->TriangleCount());
  for (std::int32_t i = 1; i <= mesh->PointCount(); ++i) {
    double a[4], b[4];
    mesh->GetPoint(i, a[0], a[1], a[2], &a[3]);
    mesh_back.GetPoint(i, b[0], b[1], b[2], &b[3]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(a[k], b[k]) << "mesh point " << i << " field " << k;
  }
  for (std::int32_t i = 1; i <= mesh->TriangleCount(); ++i) {
    double a[9], b[9];
    mesh->GetTriangle(i, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    mesh_back.GetTriangle(i, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
    for (int k = 0; k < 9; ++k) ASSERT_EQ(a[k], b[k]) << "triangle " << i << " field " << k;
  }
}

// The DXF of a small survey of the same hill with a hole, byte for byte: the full
// road's file would be too large to check by eye.
TEST_F(TerrainRoad, SmallMeshDxfMatchesReference) {
  std::shared_ptr<PointList> points = Survey(5, 4, 10, 20, 3);
  base::Collection constraints;
  constraints.Add(base::Variant(
      Constraint(terrain::csHole, {{45, 35}, {55, 35}, {55, 45}, {45, 45}, {45, 35}})));
  std::unique_ptr<TriangleMesh> mesh = Triangulate(*points, constraints);
  ASSERT_TRUE(mesh);
  ASSERT_GT(mesh->TriangleCount(), 10);

  const std::string path = Temp("small.dxf");
  mesh->SaveToDXF(path, 1, 3, true, true);
  const std::string reference = DataPath("terrain_road.dxf");
  if (UpdatingGolden()) base::WriteFileAtomic(reference, base::ReadFileBytes(path));
  EXPECT_EQ(base::ReadFileBytes(path), base::ReadFileBytes(reference));
}

}  // namespace
}  // namespace mdv
