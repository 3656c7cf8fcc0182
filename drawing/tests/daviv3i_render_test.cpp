// The viewer's rendering: projection, culling, depth order, the pixels of the flat and
// wireframe modes, shading, the depth sort against the plain quicksort, and drawing
// onto a capture canvas.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/daviv3i_sort_p.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/shaded_triangles.h"
#include "drawing/canvas/surface.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

// Reaches the capture canvas, which only the print preview sets, and the switch to the
// plain polygon-by-polygon frame.
struct Daviv3ITestPeer {
  static void SetCanvas(Daviv3I& v, std::shared_ptr<base::Object> canvas) {
    v.canvas_ = std::move(canvas);
  }
  static void SetPlainFrames(Daviv3I& v, bool plain) { v.plain_frames_ = plain; }
};

namespace daviv3i_render_test {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kLightGreen = 0x00FF00;

// A viewer on a picture box, looking straight along +z (both angles 0) from `camera_z`
// with a white background.
struct Viewer {
  Viewer(int width, int height) : box(std::make_shared<platform::HeadlessPictureBox>(width, height)) {
    CanvasShared() = CanvasSharedState{};
    v.Init(box);
    v.Resize();
    v.BackColor(kWhite);
    v.RotAngleX(0);
    v.RotAngleY(0);
  }
  std::int32_t Pixel(int x, int y) const { return static_cast<std::int32_t>(box->Pixel(x, y)); }
  // Pixels of colour c in the box.
  int CountOf(std::int32_t c) const {
    int n = 0;
    for (int y = 0; y < box->PixelHeight(); ++y) {
      for (int x = 0; x < box->PixelWidth(); ++x) n += Pixel(x, y) == c;
    }
    return n;
  }
  std::shared_ptr<platform::HeadlessPictureBox> box;
  Daviv3I v;
};

// The flat-shading colour of a polygon of colour c whose shade index is idx.
std::int32_t Gradient(std::int32_t c, std::int16_t idx) {
  cMath palette;
  palette.CreateGradateColors(0, c);
  return palette.GetGradateColor(idx);
}

// A triangle in the plane z, corners given in order.
void Triangle(Daviv3I& v, std::int32_t obj, double z, std::pair<double, double> a,
              std::pair<double, double> b, std::pair<double, double> c, std::int32_t colour) {
  v.AddTriangle(obj, a.first, a.second, z, b.first, b.second, z, c.first, c.second, z, colour);
}

TEST(Daviv3IProjection, PlacesViewPositionsOnThePixelGrid) {
  // 400 x 300: ProjScale 150, OffsetX 50. The scene box is centred on the origin, so
  // the view positions are the model positions.
  Viewer w(400, 300);
  Daviv3I& v = w.v;
  v.NewObject();
  v.AddVertex(1, 0, 0, 5);
  v.AddVertex(1, 15, 0, 5);
  v.AddVertex(1, -15, 0, -5);
  v.AddVertex(1, 0, 0, -9.5);  // 0.5 in front of the camera: projected as if at 1
  v.AddVertex(1, 1, 1, -9.5);
  v.AddVertex(1, -1, -1, 9.5);  // keeps the box centred
  v.NormalizeScene();
  v.SetCamera(0, 0, -10);
  v.DrawScene();
  const SceneObject& o = v.SceneObjectAt(1);
  EXPECT_FLOAT_EQ(o.Vertex(1).ScreenX, 200);
  EXPECT_FLOAT_EQ(o.Vertex(1).ScreenY, 150);
  EXPECT_FLOAT_EQ(o.Vertex(2).ScreenX, 500);  // 15 x 300 / 15 + 200
  EXPECT_FLOAT_EQ(o.Vertex(5).ScreenX, 200 + 300);
  EXPECT_FLOAT_EQ(o.Vertex(5).ScreenY, 150 + 300);
  EXPECT_EQ(w.box->RefreshCount(), 1);
}

TEST(Daviv3IFlat, SingleTriangleCoversExactlyItsPixels) {
  // 200 x 200 and the camera 200 in front: one unit is one pixel, the centre at 100.
  // The triangle (80, 80), (120, 80), (80, 120) covers x, y >= 80 with x + y <= 200.
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  v.NewObject();
  Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kRed);
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.SetLight(0, 0, 1);
  v.RenderMode = kRenderFlat;
  v.DrawScene();

  // The normal (0, 0, 1) faces the light with intensity 1: index 1 x 253.746 / 1.001 + 1.
  const std::int32_t shade = Gradient(kRed, 254);
  int covered = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 80 && y >= 80 && x + y <= 200;
      ASSERT_EQ(w.Pixel(x, y), inside ? shade : kWhite) << x << "," << y;
      covered += inside;
    }
  }
  EXPECT_EQ(covered, 861);
  EXPECT_DOUBLE_EQ(v.rcolormin, 0);
  EXPECT_DOUBLE_EQ(v.rcolormax, 1);
  EXPECT_DOUBLE_EQ(v.Delta, 254.0 * 0.999 / 1.001);
}

TEST(Daviv3IFlat, ShadeIndexOfTheFullRangeIsTheFullColour) {
  // rcolormin -1, rcolormax 1 and intensity 1: 2 x 253.746 / 2.001 + 1 = 254.62 -> 255,
  // the polygon's own colour.
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  v.NewObject();
  Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kBlue);
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.SetLight(0, 0, 1);
  v.rcolormin = -1;
  v.rcolormax = 1;
  v.RenderMode = kRenderFlat;
  v.DrawScene();
  EXPECT_EQ(w.Pixel(90, 90), Gradient(kBlue, 255));
  EXPECT_EQ(w.Pixel(90, 90), kBlue);
}

TEST(Daviv3IFlat, NearTriangleIsDrawnOverTheFarOneWhateverTheOrderAdded) {
  struct Case {
    const char* name;
    bool near_first;
  };
  for (const Case& c : {Case{"near added first", true}, Case{"far added first", false}}) {
    SCOPED_TRACE(c.name);
    Viewer w(200, 200);
    Daviv3I& v = w.v;
    v.NewObject();
    // Both squares-ish triangles overlap around the centre; the near one at z = -20.
    auto near = [&] { Triangle(v, 1, -20, {-30, -30}, {30, -30}, {-30, 30}, kRed); };
    auto far = [&] { Triangle(v, 1, 20, {-30, -30}, {30, -30}, {-30, 30}, kBlue); };
    if (c.near_first) {
      near();
      far();
    } else {
      far();
      near();
    }
    v.NormalizeScene();
    v.SetCamera(0, 0, -200);
    v.SetLight(0, 0, 1);
    v.RenderMode = kRenderFlat;
    v.DrawScene();
    EXPECT_EQ(w.Pixel(90, 90), Gradient(kRed, 254));
    // Where only the far one reaches (it is smaller on screen, so nowhere) the near one
    // still shows: no far pixel is left anywhere.
    EXPECT_EQ(w.CountOf(Gradient(kBlue, 254)), 0);
  }
}

TEST(Daviv3IFlat, CullModeDropsTrianglesRunningCounterClockwiseOnScreen) {
  // Screen y points down: (0,0), (40,0), (0,40) runs clockwise on screen and is kept;
  // its reverse runs counter-clockwise and is culled.
  struct Case {
    const char* name;
    bool reversed;
    bool cull;
    bool drawn;
  };
  const Case cases[] = {
      {"clockwise, culling", false, true, true},
      {"counter-clockwise, culling", true, true, false},
      {"counter-clockwise, no culling", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer w(200, 200);
    Daviv3I& v = w.v;
    v.NewObject();
    if (c.reversed) {
      Triangle(v, 1, 0, {0, 40}, {40, 0}, {0, 0}, kRed);
    } else {
      Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kRed);
    }
    v.NormalizeScene();
    v.SetCamera(0, 0, -200);
    v.SetLight(1, 1, 1);
    v.CullMode = c.cull;
    v.RenderMode = kRenderFlat;
    v.DrawScene();
    EXPECT_EQ(v.HiddenPoly(1, 1), c.reversed);
    EXPECT_EQ(w.Pixel(90, 90) != kWhite, c.drawn);
  }
}

TEST(Daviv3IFlat, DrawListIsNotLimitedTo50000Polygons) {
  // Fault: the draw list held 50,000 entries and the 50,001st stopped the frame.
  Viewer w(16, 16);
  Daviv3I& v = w.v;
  v.NewObject();
  for (int k = 0; k < 50'001; ++k) {
    Triangle(v, 1, k * 0.001, {0, 0}, {4, 0}, {0, 4}, kRed);
  }
  v.NormalizeScene();
  v.AutoCenter();
  v.RenderMode = kRenderFlat;
  EXPECT_NO_THROW(v.DrawScene());
  EXPECT_GT(w.CountOf(kWhite), 0);
  EXPECT_LT(w.CountOf(kWhite), 16 * 16);
}

TEST(Daviv3IFlat, RenderModesOutsideZeroToThreeShowTheBackgroundOnly) {
  for (const std::int32_t mode : {4, -1}) {
    SCOPED_TRACE(mode);
    Viewer w(64, 64);
    w.v.NewObject();
    Triangle(w.v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kRed);
    w.v.NormalizeScene();
    w.v.AutoCenter();
    w.v.RenderMode = mode;
    w.v.DrawScene();
    EXPECT_EQ(w.CountOf(kWhite), 64 * 64);
  }
}

TEST(Daviv3IWireframe, DrawsTheThreeEdgesAndLeavesTheInsideAlone) {
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  v.NewObject();
  Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, 0);  // colour 0 draws light green
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.DrawScene();
  // Edges (80,80)-(120,80), (120,80)-(80,120) and (80,120)-(80,80), each without its
  // end pixel, which the next edge starts on.
  int edge_pixels = 0;
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(w.Pixel(80 + k, 80), kLightGreen) << k;
    EXPECT_EQ(w.Pixel(120 - k, 80 + k), kLightGreen) << k;
    EXPECT_EQ(w.Pixel(80, 120 - k), kLightGreen) << k;
    edge_pixels += 3;
  }
  EXPECT_EQ(w.CountOf(kLightGreen), edge_pixels);
  EXPECT_EQ(w.Pixel(90, 90), kWhite);
}

TEST(Daviv3IWireframe, PointMarkersAreDrawnWithTheirObjectsPolygons) {
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  v.NewObject();
  Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kBlue);
  v.Add3Dpoint(1, 10, 10, 0, kRed);
  v.NewObject();
  v.Add3Dpoint(2, 0, 0, 0, kRed);  // an object without polygons shows nothing
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.DrawScene();
  EXPECT_EQ(w.Pixel(90, 90), kRed);   // the marker of object 1 at (10, 10)
  EXPECT_EQ(w.Pixel(80, 80), kBlue);  // a corner
  // The marker of object 2 would land at (80, 80) too, where the edge is still blue.
}

TEST(Daviv3ICapture, WireframeAndFlatGoToTheCanvasWithYUp) {
  // A canvas that records the calls it gets, 100 pixels high.
  struct Recorder : base::Object {
    std::vector<std::string> calls;
    int GetMemberId(std::string_view name) const override {
      static const char* const names[] = {"scaleheight", "dwline", "dwpolygon",
                                          "dwprint",     "fontname", "drawwidth"};
      std::string lower(name);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      for (int k = 0; k < 6; ++k) {
        if (lower == names[k]) return k;
      }
      return base::kNoMember;
    }
    base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> a) override {
      if (id == 0) return base::Variant(std::int32_t{100});
      static const char* const verbs[] = {"", "line", "polygon", "print", "font", "width"};
      std::string s = verbs[id];
      auto add = [&s](const base::Variant& x) {
        s.push_back(' ');
        s.append(x.ToString());
      };
      for (const base::Variant& x : a) {
        if (x.IsArray()) {
          for (std::size_t k = 1; k < x.array().size(); ++k) add(x.array()[k]);
        } else {
          add(x);
        }
      }
      calls.push_back(s);
      return base::Variant();
    }
  };
  struct Case {
    std::int32_t mode;
    std::vector<std::string> expected;
  };
  const std::int32_t red_254 = Gradient(kRed, 254);
  const Case cases[] = {
      // Labels and markers follow each polygon of their object, in wireframe only; the
      // label sits 1.5 x its size below its vertex in the canvas's y-up frame.
      {kRenderWireframe,
       {"line 80 20 120 20 255", "line 120 20 80 -20 255", "line 80 -20 80 20 255",
        "font Arial", "print A 90 -2 8 0 5", "width 3", "line 100 0 101 0 6", "width 1"}},
      {kRenderFlat,
       {"polygon 80 120 80 80 20 20 -20 20 4 " + std::to_string(red_254) + " "}},
      {kRenderGradient, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Viewer w(200, 200);
    Daviv3I& v = w.v;
    auto recorder = std::make_shared<Recorder>();
    Daviv3ITestPeer::SetCanvas(v, recorder);
    v.NewObject();
    Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kRed);
    v.Add3DText(1, 10, 10, 0, "A", "Arial", 8, 5);
    v.Add3Dpoint(1, 20, 20, 0, 6);
    v.NormalizeScene();
    v.SetCamera(0, 0, -200);
    v.SetLight(0, 0, 1);
    v.RenderMode = c.mode;
    v.BufferState = kStartCapture;
    v.DrawScene();
    EXPECT_EQ(recorder->calls, c.expected);
  }
}

TEST(Daviv3IGradient, FillsTheTriangleWithShadedCorners) {
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  v.NewObject();
  Triangle(v, 1, 0, {0, 0}, {40, 0}, {0, 40}, kRed);
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.SetLight(1, 1, 1);
  v.RenderMode = kRenderGradient;
  v.DrawScene();
  // The fill rule keeps the top and left edges and leaves the sloping right edge out.
  int covered = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 80 && y >= 80 && x + y < 200;
      ASSERT_EQ(w.Pixel(x, y) != kWhite, inside) << x << "," << y;
      if (inside) {
        ASSERT_EQ(w.Pixel(x, y) & 0xFFFF00, 0) << x << "," << y;  // shades of red only
        ++covered;
      }
    }
  }
  EXPECT_EQ(covered, 820);
}

// A texture whose mapper paints the first corner's pixel in its colour and records what
// the viewer handed it.
struct RecordingMapper : TriangleTexture {
  void AddTriVertex(std::int32_t index, std::int32_t x, std::int32_t y, float u,
                    float v) override {
    corners.push_back({index, x, y, u, v});
  }
  void BrightnessLevel(float level) override { brightness = level; }
  bool SetupTriangle() override { return true; }
  std::int32_t MinX() const override { return corners.at(0).x; }
  std::int32_t MinY() const override { return corners.at(0).y; }
  std::int32_t DestWidth() const override { return 0; }
  std::int32_t DestHeight() const override { return 0; }
  std::int32_t GetPixel(std::int32_t, std::int32_t) const override { return 0x00AA00; }
  struct Corner {
    std::int32_t index, x, y;
    float u, v;
  };
  std::vector<Corner> corners;
  float brightness = -1;
};

struct MapperPicture : TexturePicture {
  std::int32_t Handle() const override { return 7; }
  std::shared_ptr<TriangleTexture> MakeTexture() const override { return mapper; }
  std::shared_ptr<RecordingMapper> mapper = std::make_shared<RecordingMapper>();
};

TEST(Daviv3ITextured, HandsTheMapperScreenCornersCoordinatesAndShade) {
  Viewer w(200, 200);
  Daviv3I& v = w.v;
  auto picture = std::make_shared<MapperPicture>();
  v.NewObject();
  v.AddVertex(1, 0, 0, 0);
  v.AddVertex(1, 40, 0, 0);
  v.AddVertex(1, 0, 40, 0);
  const std::int32_t textured = v.NewPoly(1, kRed, picture);
  const std::int32_t plain = v.NewPoly(1, kBlue);
  for (std::int32_t k = 1; k <= 3; ++k) {
    v.AddPolyVert(1, textured, k, 0.25f * static_cast<float>(k), 0.5f);
    v.AddPolyVert(1, plain, k);
  }
  v.NormalizeScene();
  v.SetCamera(0, 0, -200);
  v.SetLight(0, 0, 1);
  v.RenderMode = kRenderTextured;
  v.DrawScene();
  const RecordingMapper& m = *picture->mapper;
  ASSERT_EQ(m.corners.size(), 3u);  // once: the polygon without texture is not drawn
  EXPECT_EQ(m.corners[0].index, 0);
  EXPECT_EQ(m.corners[1].x, 120);
  EXPECT_EQ(m.corners[2].y, 120);
  EXPECT_FLOAT_EQ(m.corners[2].u, 0.75f);
  EXPECT_FLOAT_EQ(m.brightness, 254 * 100 / 256.0f);
  EXPECT_EQ(w.Pixel(80, 80), 0x00AA00);
  EXPECT_EQ(w.CountOf(kWhite), 200 * 200 - 1);
}

// A scene that reaches every branch of the frame: a jittered TIN with a few hundred
// triangles (enough for the radix sort) on a regular grid part (equal depths), a few
// quadrilaterals among them, polygons of three to six corners with repeated corners, a polygon of two corners (gradient mode
// raises on it after drawing what lies behind it), segments, points, a flat triangle.
void BuildMixedScene(Daviv3I& v, std::uint32_t seed, bool with_two_corners) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-40, 40), jitter(-0.3, 0.3);
  const std::int32_t tin = v.NewObject();
  for (int j = 0; j < 14; ++j) {
    for (int i = 0; i < 14; ++i) {
      const bool regular = j < 4;
      v.AddVertex(tin, i * 5 + (regular ? 0 : jitter(rng)), j * 5 + (regular ? 0 : jitter(rng)),
                  regular ? 0 : 3 * std::sin(i / 3.0) * std::cos(j / 2.0));
    }
  }
  for (int j = 0; j + 1 < 14; ++j) {
    for (int i = 0; i + 1 < 14; ++i) {
      const std::int32_t k = j * 14 + i + 1;
      const std::int32_t colour = (i + j) % 5 == 0 ? 0 : 0x3C8C50 + 0x10 * (i % 3);
      for (const auto& c : {std::array<std::int32_t, 3>{k, k + 14, k + 1},
                            std::array<std::int32_t, 3>{k + 1, k + 14, k + 15}}) {
        const std::int32_t p = v.NewPoly(tin, colour);
        for (std::int32_t corner : c) v.AddPolyVert(tin, p, corner);
      }
      if ((i * 7 + j) % 23 == 0) {  // across the cell, over the triangles drawn so far
        const std::int32_t p = v.NewPoly(tin, 0x802040);
        for (std::int32_t corner : {k, k + 15, k + 14, k + 13}) v.AddPolyVert(tin, p, corner);
      }
    }
  }
  const std::int32_t loose = v.NewObject();
  for (int k = 0; k < 40; ++k) v.AddVertex(loose, u(rng), u(rng), u(rng));
  for (int k = 0; k < 60; ++k) {
    const std::int32_t p = v.NewPoly(loose, static_cast<std::int32_t>(rng() & 0xFFFFFF));
    const int corners = 3 + static_cast<int>(rng() % 4);
    for (int c = 0; c < corners; ++c) v.AddPolyVert(loose, p, 1 + static_cast<std::int32_t>(rng() % 40));
  }
  v.Add3DLine(loose, u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), kRed);
  v.Add3Dpoint(loose, u(rng), u(rng), u(rng), kBlue);
  v.AddTriangle(loose, 1, 1, 1, 1, 1, 1, 2, 2, 2, kRed);
  v.NormalizeScene();
  if (with_two_corners) {  // after NormalizeScene, which refuses it
    const std::int32_t p = v.NewPoly(loose, kBlue);
    v.AddPolyVert(loose, p, 1);
    v.AddPolyVert(loose, p, 2);
  }
}

TEST(Daviv3IGathered, FlatGradientAndWireframeFramesDrawAsPolygonByPolygon) {
  // Turned, culled, with the camera inside the scene (corners far off-screen), on a
  // buffer that clips most of it, over a background equal to a shade or a wire's colour:
  // the gathered or batched frame and the plain one leave the same pixels and raise the
  // same errors.
  struct Case {
    const char* name;
    int width, height;
    float angle_x, angle_y;
    bool cull;
    double camera_scale;  // of AutoCenter's camera distance
    std::int32_t back;
  };
  const Case cases[] = {
      {"straight", 120, 90, 0, 0, false, 1, kWhite},
      {"turned", 120, 90, 158, 50, false, 1, kWhite},
      {"culled", 120, 90, 300, 500, true, 1, 0},
      {"camera inside", 120, 90, 40, 90, false, 0.05, kWhite},
      {"small buffer", 23, 17, 158, 50, false, 1, kWhite},
      {"background a shade", 120, 90, 158, 50, false, 1, Gradient(0x3C8C50, 128)},
      {"background a wire's colour", 120, 90, 158, 50, false, 1, 0x3C8C50},
  };
  for (const Case& c : cases) {
    for (const std::int32_t mode : {kRenderFlat, kRenderGradient, kRenderWireframe}) {
      for (const bool two_corners : {false, true}) {
        SCOPED_TRACE(std::string(c.name) +
                     (mode == kRenderFlat ? ", flat" : mode == kRenderGradient ? ", gradient" : ", wireframe") +
                     (two_corners ? ", two corners" : ""));
        Viewer fast(c.width, c.height), plain(c.width, c.height);
        Daviv3ITestPeer::SetPlainFrames(plain.v, true);
        std::string errors[2];
        int k = 0;
        for (Viewer* w : {&fast, &plain}) {
          BuildMixedScene(w->v, 17, two_corners);
          w->v.AutoCenter();
          w->v.SetCamera(0, 0, w->v.Camera().Z * c.camera_scale);
          w->v.RotAngleX(c.angle_x);
          w->v.RotAngleY(c.angle_y);
          w->v.CullMode = c.cull;
          w->v.BackColor(c.back);
          w->v.RenderMode = mode;
          for (int frame = 0; frame < 2; ++frame) {  // the second sees the first's shading
            try {
              w->v.DrawScene();
            } catch (const base::Error& e) {
              errors[k] += std::to_string(e.number()) + " ";
              w->v.Surface().Apply(w->box->hDC());  // what was drawn before the error
            }
          }
          ++k;
        }
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_EQ(errors[0].empty(), !(two_corners && mode == kRenderGradient));
        for (int y = 0; y < c.height; ++y) {
          for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(fast.Pixel(x, y), plain.Pixel(x, y)) << x << ", " << y;
          }
        }
      }
    }
  }
}

// The plain recursive quicksort the depth sort must agree with.
void PlainQuickSort(std::vector<DepthKey>& k, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  if (hi <= lo) return;
  std::ptrdiff_t i = lo, j = hi;
  const double pivot = k[static_cast<std::size_t>((lo + hi) / 2)].Distance;
  do {
    while (k[static_cast<std::size_t>(i)].Distance > pivot) ++i;
    while (pivot > k[static_cast<std::size_t>(j)].Distance) --j;
    if (i < j) std::swap(k[static_cast<std::size_t>(i)], k[static_cast<std::size_t>(j)]);
    if (i <= j) {
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) PlainQuickSort(k, lo, j);
  if (i < hi) PlainQuickSort(k, i, hi);
}

TEST(Daviv3IDepthSort, MatchesThePlainQuicksortTiesIncluded) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(rng() % 40);
    const int distinct = 1 + static_cast<int>(rng() % 6);  // few values: many ties
    std::vector<DepthKey> keys(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      keys[static_cast<std::size_t>(k)] = DepthKey{static_cast<double>(rng() % distinct), k};
    }
    std::vector<DepthKey> expected = keys;
    PlainQuickSort(expected, 0, n - 1);
    SortKeysFarToNear(keys);
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      ASSERT_EQ(keys[k].Position, expected[k].Position) << "round " << round << " at " << k;
      if (k > 0) {
        ASSERT_GE(keys[k - 1].Distance, keys[k].Distance);
      }
    }
  }
}

TEST(Daviv3IDepthSort, RadixPathGivesThePlainQuicksortOrder) {
  // Inputs large enough for the radix path: distinct distances take it, a single tie or
  // a value it cannot order (negative, -0, NaN) sends the whole input to the quicksort.
  struct Case {
    const char* name;
    double spread;  // distances in [1, 1 + spread): a small spread shares the high digits
    std::optional<double> special;  // put at position 17
    bool tie;        // position 40 repeats position 3's distance
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"distinct, wide", 1e6, std::nullopt, false},
      {"distinct, narrow", 1e-9, std::nullopt, false},
      {"one tie", 1e6, std::nullopt, true},
      {"one tie, narrow", 1e-9, std::nullopt, true},
      {"infinity", 1e3, std::numeric_limits<double>::infinity(), false},
      {"zero", 1e3, 0.0, false},
      {"minus zero", 1e3, -0.0, false},
      {"negative", 1e3, -5.0, false},
      {"NaN", 1e3, nan, false},
  };
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    for (const std::size_t n : {std::size_t{256}, std::size_t{3001}}) {
      SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(n));
      std::uniform_real_distribution<double> d(1.0, 1.0 + c.spread);
      std::vector<DepthKey> keys(n);
      for (std::size_t k = 0; k < n; ++k) keys[k] = DepthKey{d(rng), static_cast<std::int32_t>(k)};
      if (c.special) keys[17].Distance = *c.special;
      if (c.tie) keys[40].Distance = keys[3].Distance;
      std::vector<DepthKey> expected = keys;
      SortKeysFarToNearPlain(expected);
      std::vector<DepthKey> scratch;
      SortKeysFarToNear(keys, scratch);
      for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(keys[k].Position, expected[k].Position) << k;
    }
  }
}

TEST(Daviv3IDepthSort, SortedAndEqualInputsKeepAShallowStack) {
  // Large runs that would recurse deeply in a naive sort finish, in order.
  for (const bool equal : {true, false}) {
    std::vector<DepthKey> keys(200'000);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      keys[k] = DepthKey{equal ? 1.0 : static_cast<double>(k), static_cast<std::int32_t>(k)};
    }
    SortKeysFarToNear(keys);
    for (std::size_t k = 1; k < keys.size(); ++k) ASSERT_GE(keys[k - 1].Distance, keys[k].Distance);
  }
}

TEST(Daviv3IErrors, BadPolygonsStopTheFrameWithTheirErrors) {
  struct Case {
    const char* name;
    std::int32_t mode;
    int corners;
    int error;
  };
  const Case cases[] = {
      {"no corners, wireframe", kRenderWireframe, 0, base::kErrSubscript},
      {"no corners, flat", kRenderFlat, 0, base::kErrDivisionByZero},
      {"two corners, gradient", kRenderGradient, 2, base::kErrSubscript},
      {"corner beyond the vertices", kRenderFlat, -1, base::kErrSubscript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer w(32, 32);
    Daviv3I& v = w.v;
    v.NewObject();
    Triangle(v, 1, 0, {0, 0}, {4, 0}, {0, 4}, kRed);
    v.NormalizeScene();
    v.AutoCenter();
    const std::int32_t p = v.NewPoly(1, kRed);
    if (c.corners < 0) {
      v.AddPolyVert(1, p, 1);
      v.AddPolyVert(1, p, 2);
      v.AddPolyVert(1, p, 99);
    }
    for (int k = 1; k <= c.corners; ++k) v.AddPolyVert(1, p, k);
    v.RenderMode = c.mode;
    const int refreshes = w.box->RefreshCount();
    try {
      v.DrawScene();
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    EXPECT_EQ(w.box->RefreshCount(), refreshes);  // the picture box keeps its picture
  }
}

}  // namespace daviv3i_render_test
}  // namespace mdv::drawing
