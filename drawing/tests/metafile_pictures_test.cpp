// The canvas's pictures and pattern fills in its metafiles: recorded, then played back
// onto a bitmap, they give the pixels the canvas draws into its own buffer. (Their
// transfers and clip regions once left no record, so such a metafile came out blank;
// and a pattern fill stopped its tiles at the metafile DC's one-pixel clip box.)

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/tests/canvas_fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "platform/metafile.h"
#include "platform/tests/gdi_test_canvas.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace metafile_pictures_test {

namespace gdi = platform::gdi;

constexpr int kW = 80;
constexpr int kH = 60;

void DrawPictures(Plandrix& canvas) {
  const std::string picture = std::string(MDV_TEST_DATA) + "/img_3x2.bmp";
  double w = 24, h = 16;
  canvas.dwPicture(6, 50, picture, w, h, base::Variant(std::int32_t{4}));  // stretched
  double w2 = 0, h2 = 0;
  canvas.dwPicture(40, 56, picture, w2, h2);  // as it is
  // A polygon filled with the picture as its pattern.
  std::vector<double> x = {10, 70, 60, 20, 10}, y = {4, 8, 30, 26, 4};
  canvas.dwPolyGon(x, y, 4, canvas_test::kRed, picture);
}

TEST(MetafilePictures, PicturesAndPatternFillsPlayBackAsTheBufferDrawsThem) {
  for (const bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced ? "enhanced" : "plain");
    canvas_test::ResetCanvasState();
    auto box = std::make_shared<platform::HeadlessPictureBox>(kW, kH);
    auto canvas = std::make_shared<Plandrix>();
    ASSERT_TRUE(canvas_test::InitWhiteCanvas(*canvas, box, kW, kH));
    const std::string file = canvas_test::UniqueTempPath(enhanced ? ".emf" : ".wmf");
    canvas->METAFILE_Create(base::Variant(), file, enhanced);
    DrawPictures(*canvas);
    canvas->METAFILE_Close();
    canvas->Cls();
    DrawPictures(*canvas);

    gdi::gdi_test::Canvas played(kW, kH);
    ASSERT_TRUE(platform::PlayMetafile(played.dc, base::ReadFileBytes(file)));
    std::remove(file.c_str());
    int ink = 0, differences = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const gdi::COLORREF drawn = gdi::GetPixel(canvas->hDC(), x, y);
        ink += drawn != gdi::gdi_test::kWhite;
        differences += drawn != gdi::GetPixel(played.dc, x, y);
      }
    }
    EXPECT_GT(ink, kW * kH / 10);  // the pictures and the fill are there
    EXPECT_EQ(differences, 0);
  }
  canvas_test::ResetCanvasState();
}

}  // namespace metafile_pictures_test
}  // namespace mdv::drawing
