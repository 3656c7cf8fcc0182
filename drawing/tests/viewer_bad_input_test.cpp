// The 3D viewer and the printer on bad input: an empty scene, degenerate polygons, a
// texture that failed to load, a page size the printer refuses. Each gives its error
// number (0: drawn without one) and never crashes; the picture stays the background
// where nothing drawable was given.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/picture_file.h"
#include "drawing/canvas/plandrix_shared.h"
#include "platform/host_objects.h"
#include "platform/printer.h"

namespace mdv::drawing {
namespace viewer_bad_input_test {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

struct Viewer {
  Viewer() : box(std::make_shared<platform::HeadlessPictureBox>(40, 40)) {
    CanvasShared() = CanvasSharedState{};
    v.Init(box);
    v.Resize();
    v.BackColor(kWhite);
  }
  int NonBackground() const {
    int n = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) n += static_cast<std::int32_t>(box->Pixel(x, y)) != kWhite;
    }
    return n;
  }
  std::shared_ptr<platform::HeadlessPictureBox> box;
  Daviv3I v;
};

TEST(ViewerBadInput, EmptySceneDrawsTheBackgroundInEveryMode) {
  for (const std::int32_t mode : {kRenderWireframe, kRenderFlat, kRenderGradient, kRenderTextured}) {
    SCOPED_TRACE(mode);
    Viewer w;
    w.v.RenderMode = mode;
    EXPECT_EQ(ErrorNumber([&] { w.v.NormalizeScene(); }), 0);
    EXPECT_EQ(ErrorNumber([&] { w.v.AutoCenter(); }), 0);
    EXPECT_EQ(ErrorNumber([&] { w.v.DrawScene(); }), 0);
    EXPECT_EQ(w.NonBackground(), 0);
    w.v.NewObject();  // an object without vertices
    EXPECT_EQ(ErrorNumber([&] { w.v.DrawScene(); }), 0);
    EXPECT_EQ(w.NonBackground(), 0);
    EXPECT_EQ(w.v.FindObjectAt(20, 20), "0|0");
  }
}

TEST(ViewerBadInput, DegeneratePolygons) {
  struct Case {
    const char* name;
    int corners;             // corners added: vertices 1..corners
    double x2, y2, x3, y3;   // second and third vertex
    int normalize_error;     // NormalizeScene
    int draw_error;          // DrawScene in flat mode after a successful NormalizeScene
  };
  const Case cases[] = {
      {"no corners", 0, 10, 0, 0, 10, base::kErrSubscript, 0},
      {"one corner", 1, 10, 0, 0, 10, base::kErrSubscript, 0},
      {"two corners", 2, 10, 0, 0, 10, base::kErrSubscript, 0},
      {"collinear", 3, 5, 0, 10, 0, 0, 0},
      {"one point thrice", 3, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer w;
    w.v.NewObject();
    w.v.AddVertex(1, 0, 0, 0);
    w.v.AddVertex(1, c.x2, c.y2, 0);
    w.v.AddVertex(1, c.x3, c.y3, 0);
    const std::int32_t p = w.v.NewPoly(1, kRed);
    for (int k = 1; k <= c.corners; ++k) w.v.AddPolyVert(1, p, k);
    EXPECT_EQ(ErrorNumber([&] { w.v.NormalizeScene(); }), c.normalize_error);
    if (c.normalize_error != 0) continue;
    w.v.SetCamera(0, 0, -100);
    w.v.SetLight(0, 0, 1);
    for (const std::int32_t mode : {kRenderWireframe, kRenderFlat, kRenderGradient}) {
      w.v.RenderMode = mode;
      EXPECT_EQ(ErrorNumber([&] { w.v.DrawScene(); }), c.draw_error);
    }
    double nx = 1, ny = 1, nz = 1;
    w.v.TriangleNormal(0, 0, 0, c.x2, c.y2, 0, c.x3, c.y3, 0, nx, ny, nz);
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(ny, 0);
    EXPECT_EQ(nz, 0);
  }
}

TEST(ViewerBadInput, TextureThatFailedToLoad) {
  const std::filesystem::path junk = std::filesystem::temp_directory_path() / ("mdv_bad_texture_" + std::to_string(::getpid()) + ".png");
  {
    std::ofstream out(junk, std::ios::binary);
    out << "not a picture";
  }
  EXPECT_EQ(ErrorNumber([&] { LoadPicture(junk.string()); }), 481);
  EXPECT_EQ(ErrorNumber([&] { LoadPicture((junk.parent_path() / "mdv_no_such.png").string()); }),
            base::kErrFileNotFound);
  std::filesystem::remove(junk);

  // What a failed load leaves the caller with: the empty picture. The viewer refuses it
  // when the polygon is made and keeps its scene as it was.
  Viewer w;
  w.v.NewObject();
  const std::shared_ptr<PictureObject> empty = LoadPicture("");
  ASSERT_EQ(empty->BitmapHandle(), 0u);
  try {
    w.v.NewPoly(1, kRed, empty);
    ADD_FAILURE() << "an empty picture became a texture";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), -1);  // the image's own error: it could not be created
    EXPECT_FALSE(e.description().empty());
  }
  EXPECT_EQ(w.v.TextureCount(), 0);
  w.v.RenderMode = kRenderTextured;
  EXPECT_EQ(ErrorNumber([&] { w.v.DrawScene(); }), 0);
}

TEST(ViewerBadInput, PrinterRefusesPageSizes) {
  struct Case {
    const char* name;
    double width_mm, height_mm;
    int dpi;
    int error;
  };
  const Case cases[] = {
      {"zero paper", 0, 297, 300, 380},
      {"negative paper", 210, -1, 300, 380},
      {"zero resolution", 210, 297, 0, 380},
      {"over 32767 dots", 3000, 297, 300, 380},
      {"A5", 148, 210, 100, 0},
  };
  platform::HeadlessPrinter printer(25.4, 25.4, 72);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = printer.PageWidthPixels(), h = printer.PageHeightPixels();
    EXPECT_EQ(ErrorNumber([&] { printer.SetPaper(c.width_mm, c.height_mm, c.dpi); }), c.error);
    if (c.error != 0) {
      EXPECT_EQ(printer.PageWidthPixels(), w);
      EXPECT_EQ(printer.PageHeightPixels(), h);
    }
  }
  EXPECT_EQ(ErrorNumber([&] { platform::HeadlessPrinter(0, 0, 300); }), 380);
  // While a document is open the page size stays.
  printer.Print(" ");
  EXPECT_EQ(ErrorNumber([&] { printer.SetPaper(210, 297, 300); }), base::kErrInvalidCall);
  printer.KillDoc();
  EXPECT_EQ(printer.PageCount(), 0);
}

}  // namespace viewer_bad_input_test
}  // namespace mdv::drawing
