// The redraw on the headless canvas: the TIN's drawing modes and colour ramps, the legend,
// the scales and grid, lines and texts, section views, and the faults the redraw must
// pass over.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mdv_test_paths.h"
#include "base/error.h"
#include "base/variant.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/colour_index.h"
#include "platform/gdi/gdi.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/tests/redraw_fixture.h"
#include "program/drawing_window/tests/site_tin.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/settings_catalogue.h"
#include "terrain/analysis/color_table.h"

namespace mdv::drawing_window::testing {
namespace {

using base::Variant;

constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kEdge = 0x00FF00;
constexpr std::int32_t kPale = 230 | (255 << 8) | (200 << 16);  // ColorTri 5

// --- TIN ------------------------------------------------------------------------------------

TEST_F(RedrawFixture, TriPaintChoosesOutlinesFillsOrBoth) {
  auto m = AddModel();
  m->Tr = Square(20, 20, 170, 130, 0, 0, 0, 0);
  Set("ColorTri", std::int32_t{5});
  redraw.SetTrColors(*m->Tr);
  const struct {
    std::int32_t paint;
    std::int32_t inside;  // the upper-left triangle's inner pixel
    std::int32_t edge;    // a pixel on the left edge
  } cases[] = {{0, kWhite, kEdge}, {1, kPale, kPale}, {2, kPale, kEdge}};
  for (const auto& c : cases) {
    Set("TriPaint", c.paint);
    redraw.Redraw();
    EXPECT_EQ(At(60, 100), c.inside) << "TriPaint " << c.paint;
    EXPECT_EQ(At(20, 80), c.edge) << "TriPaint " << c.paint;
  }
  m->Tr = Square(20, 20, 170, 130, 0, 30, 30, 0);  // shading needs a slope
  for (std::int32_t shaded : {3, 4}) {
    Set("TriPaint", shaded);
    redraw.Redraw();
    EXPECT_GT(Ink(), 1000) << "TriPaint " << shaded;
  }
}

// The redraw hands outlines and fills to the canvas's typed call and passes over triangles
// wholly off the buffer: the pixels stay those of the TIN's own Draw, for every plain mode,
// pen width, view plane and view, hidden groups and the mesh's fill colour included.
TEST_F(RedrawFixture, TinThroughTheTypedCallKeepsThePixelsOfItsOwnDraw) {
  auto m = AddModel();
  auto tr = std::make_shared<terrain::TriangleMesh>();
  // A 24 x 20 grid reaching well beyond the 200 x 150 box on every side, Z up to 140.
  constexpr int kCols = 24, kRows = 20;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(-4, 4);
  for (int j = 0; j <= kRows; ++j) {
    for (int i = 0; i <= kCols; ++i) {
      tr->AddPoint(-120 + 19.0 * i + jitter(rng), -90 + 17.0 * j + jitter(rng), 7.0 * j);
    }
  }
  auto corner = [&](int i, int j) { return j * (kCols + 1) + i + 1; };
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kCols; ++i) {
      for (const auto& t : {std::array{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)},
                            std::array{corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)}}) {
        double x[3], y[3], z[3];
        for (int k = 0; k < 3; ++k) tr->GetPoint(t[static_cast<std::size_t>(k)], x[k], y[k], z[k]);
        tr->AddTriangle(x[0], y[0], z[0], t[0], x[1], y[1], z[1], t[1], x[2], y[2], z[2], t[2]);
      }
    }
  }
  tr->SetClassProperty("LayerVisible", Variant(std::int32_t{1}));
  m->Tr = tr;
  Set("ColorTri", std::int32_t{1});
  redraw.SetTrColors(*tr);
  for (std::int32_t t = 1; t <= tr->TriangleCount(); ++t) {
    if (t % 7 == 0) tr->SetColor(t, 0);  // drawn in the mesh's fill colour
    if (t % 5 == 0) tr->SetGroup(t, 1);
  }
  tr->SetFillColor(0x336699);
  tr->SetClassProperty("K1-Hidden", Variant(std::int32_t{1}));

  drawing::Plandrix& cad = *doc.CAD;
  const struct {
    double x0, y0, x1, y1;
  } windows[] = {{0, 0, 200, 150}, {60, 40, 100, 70}, {-300, -200, 500, 400}};
  for (const auto& w : windows) {
    double w0 = w.x0, w1 = w.y0, w2 = w.x1, w3 = w.y1;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    for (std::int32_t paint = 0; paint <= 2; ++paint) {
      for (std::int32_t view : {0, 1}) {
        for (std::int32_t width : {1, 3}) {
          SCOPED_TRACE(::testing::Message() << "window " << w.x0 << " TriPaint " << paint
                                            << " view " << view << " width " << width);
          Set("TriPaint", paint);
          Set("2DView", view);
          cad.DrawWidth(width);
          redraw.Redraw();
          const auto typed = Pixels();
          cad.DrawWidth(width);
          cad.Cls();
          tr->Draw(&cad, paint, view);
          cad.Refresh();
          EXPECT_EQ(typed, Pixels());
        }
      }
    }
  }
}

// A large TIN at full extents: most triangles fall within a pixel, found on threads and
// left out where they draw none. The pixels and the pen's last position stay those of the
// TIN's own Draw, on one thread and on three, at the origin and at a national grid's, for
// a thin and a wide pen, with the last triangle shown and hidden.
TEST_F(RedrawFixture, TinWithinPixelsKeepsThePixelsOfItsOwnDrawOnAnyThreads) {
  auto m = AddModel();
  Set("TriPaint", std::int32_t{2});
  Set("ColorTri", std::int32_t{1});
  drawing::Plandrix& cad = *doc.CAD;
  struct Restore {
    ~Restore() { SetPlanThreads(0); }
  } restore;
  const struct {
    double e0, n0;
  } origins[] = {{0, 0}, {site_tin::kNationalE, site_tin::kNationalN}};
  for (const auto& o : origins) {
    // 121 x 121 points 0.3 m apart (28,800 triangles), about 0.4 pixels each; the
    // window leaves the site's western part off the buffer.
    auto tr = site_tin::SiteTin(121, 0.3, o.e0, o.n0);
    tr->SetClassProperty("LayerVisible", Variant(std::int32_t{1}));
    m->Tr = tr;
    redraw.SetTrColors(*tr);
    for (std::int32_t t = 1; t <= tr->TriangleCount(); t += 97) tr->SetGroup(t, 1);
    tr->SetClassProperty("K1-Hidden", Variant(std::int32_t{1}));
    double w0 = o.e0 + 5, w1 = o.n0 - 40, w2 = o.e0 + 155, w3 = o.n0 + 72.5;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    const std::int32_t last = tr->TriangleCount();
    for (const bool last_hidden : {false, true}) {
      tr->SetGroup(last, last_hidden ? 1 : 0);
      for (const std::int32_t width : {1, 3}) {
        cad.DrawWidth(width);
        cad.Cls();
        tr->Draw(&cad, 2, 0);
        cad.Refresh();
        const auto by_name = Pixels();
        platform::gdi::POINT by_name_at{};
        platform::gdi::MoveToEx(cad.hDC(), 0, 0, &by_name_at);
        for (const unsigned threads : {1u, 3u}) {
          SCOPED_TRACE(::testing::Message() << "origin " << o.e0 << " last hidden " << last_hidden
                                            << " width " << width << " threads " << threads);
          SetPlanThreads(threads);
          cad.DrawWidth(width);
          redraw.Redraw();
          EXPECT_EQ(Pixels(), by_name);
          platform::gdi::POINT at{};
          platform::gdi::MoveToEx(cad.hDC(), 0, 0, &at);
          EXPECT_EQ(at.x, by_name_at.x);
          EXPECT_EQ(at.y, by_name_at.y);
        }
      }
    }
  }
}

// A triangle of a large TIN whose corner has no pixel (far beyond single precision) raises
// once the triangles before it are drawn, on any threads; hidden, it is passed over.
TEST_F(RedrawFixture, TinCornerWithoutAPixelRaisesAfterTheTrianglesBeforeIt) {
  auto m = AddModel();
  Set("TriPaint", std::int32_t{2});
  drawing::Plandrix& cad = *doc.CAD;
  struct Restore {
    ~Restore() { SetPlanThreads(0); }
  } restore;
  for (const double e0 : {0.0, site_tin::kNationalE}) {
    const double n0 = e0 == 0 ? 0 : site_tin::kNationalN;
    const auto site = site_tin::SiteTin(101, 0.3, e0, n0);
    // The site's triangles with one reaching 1e300 m east put in at number 9,000.
    auto tr = std::make_shared<terrain::TriangleMesh>();
    for (std::int32_t p = 1; p <= site->PointCount(); ++p) {
      double x = 0, y = 0, z = 0;
      site->GetPoint(p, x, y, z);
      tr->AddPoint(x, y, z);
    }
    tr->AddPoint(1e300, n0, 0);
    const std::int32_t far = tr->PointCount();
    const auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
      double x[3], y[3], z[3];
      const std::int32_t v[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) tr->GetPoint(v[k], x[k], y[k], z[k]);
      tr->AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
    };
    for (std::int32_t t = 1; t <= site->TriangleCount(); ++t) {
      if (t == 9000) add(1, 2, far);
      std::int32_t a = 0, b = 0, c = 0;
      site->GetTriangleIndexes(t, a, b, c);
      add(a, b, c);
    }
    tr->SetClassProperty("LayerVisible", Variant(std::int32_t{1}));
    tr->SetClassProperty("K1-Hidden", Variant(std::int32_t{1}));
    m->Tr = tr;
    double w0 = e0 + 5, w1 = n0 - 40, w2 = e0 + 155, w3 = n0 + 72.5;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    const std::int32_t n = tr->TriangleCount();
    for (const bool hidden : {false, true}) {
      // By name, without the triangle hidden, and up to it shown (the TIN's own Draw
      // clips its edges and goes on).
      for (std::int32_t t = 9000; t <= n; ++t) tr->SetGroup(t, t == 9000 || !hidden ? 1 : 0);
      cad.Cls();
      tr->Draw(&cad, 2, 0);
      cad.Refresh();
      const auto by_name = Pixels();
      EXPECT_GT(Ink(), 600);
      for (std::int32_t t = 9000; t <= n; ++t) tr->SetGroup(t, t == 9000 && hidden ? 1 : 0);
      for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "origin " << e0 << " hidden " << hidden << " threads " << threads);
        SetPlanThreads(threads);
        cad.Cls();
        if (hidden) {
          redraw.DrawTin();
        } else {
          EXPECT_THROW(redraw.DrawTin(), base::Error);
        }
        cad.Refresh();
        EXPECT_EQ(Pixels(), by_name);
      }
    }
  }
}

// The upper-left triangle has mean Z 10 and the other 20 over a Z range of 30.
TEST_F(RedrawFixture, ColorTriRampsColourTrianglesByMeanElevationOrGroup) {
  auto graded = [](std::int32_t from, std::int32_t to, int idx) {
    drawing::cMath g;
    g.CreateGradateColors(drawing::QBColor(from), drawing::QBColor(to));
    return g.GetGradateColor(static_cast<std::int16_t>(idx));
  };
  const std::vector<std::int32_t> t1280 = terrain::BuildColorTable(1280);
  const std::vector<std::int32_t> t256 = terrain::BuildColorTable(256);
  const std::vector<std::int32_t> t16 = terrain::BuildColorTable(16);
  const struct {
    std::int32_t ramp;
    std::int32_t first, second;
  } cases[] = {
      {0, t1280[426], t1280[853]},  {1, t256[85], t256[170]},
      {2, t16[5], t16[10]},         {3, graded(9, 10, 85), graded(9, 10, 170)},
      {4, graded(0, 15, 85), graded(0, 15, 170)}, {5, kPale, kPale},
      {6, 0x123456, 0x654321},  // group 1 from its colour key; group 0 keeps its colour
  };
  auto m = AddModel();
  Set("TriPaint", std::int32_t{1});
  for (const auto& c : cases) {
    m->Tr = Square(20, 20, 170, 130, 0, 30, 30, 0);
    m->Tr->SetGroup(1, 1);
    m->Tr->SetColor(2, 0x654321);
    m->Tr->SetClassProperty("K1-Color", Variant(std::int32_t{0x123456}));
    Set("ColorTri", c.ramp);
    redraw.SetTrColors(*m->Tr);
    EXPECT_EQ(m->Tr->Color(1), c.first) << "ColorTri " << c.ramp;
    EXPECT_EQ(m->Tr->Color(2), c.second) << "ColorTri " << c.ramp;
    redraw.Redraw();
    EXPECT_EQ(At(60, 100), c.first) << "ColorTri " << c.ramp;
    EXPECT_EQ(At(130, 50), c.second) << "ColorTri " << c.ramp;
  }
  EXPECT_EQ(m->Tr->EdgeColor(), kEdge);
  EXPECT_TRUE(m->Tr->ClassProperty("LayerVisible") == Variant(std::int16_t{1}));
  EXPECT_EQ(m->Tr->ClassProperty("Layer").ToString(), program::CurrentLayer.Caption);
}

// A surveyor picks a ColorTri choice by its words: each choice, as the shipped tables
// word it, must name the ramp it gives (by elevation or not, its count of colours, the
// colours at its two ends) and nothing else. "1 - By slope" once named an elevation ramp.
TEST_F(RedrawFixture, ColorTriChoicesNameTheRampTheyGive) {
  const workspace::SettingRow* row = nullptr;
  for (const workspace::SettingRow& r : workspace::SettingsCatalogue())
    if (r.key == "ColorTri") row = &r;
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->choices.size(), 7u);
  struct Language {
    const char* code;
    const char* elevation;
    const char* group;
    std::vector<std::pair<const char*, std::int32_t>> colours;  // longest names first
  };
  const Language languages[] = {
      {"EN", "elevation", "group",
       {{"light green", drawing::QBColor(10)}, {"light blue", drawing::QBColor(9)},
        {"pale green", kPale}, {"magenta", 0xFF00FF}, {"black", 0}, {"white", 0xFFFFFF},
        {"blue", 0xFF0000}, {"red", 0x0000FF}}},
      {"IT", "quota", "gruppo",
       {{"verde pallido", kPale}, {"verde chiaro", drawing::QBColor(10)},
        {"azzurro", drawing::QBColor(9)}, {"magenta", 0xFF00FF}, {"nero", 0},
        {"bianco", 0xFFFFFF}, {"rosso", 0x0000FF}, {"blu", 0xFF0000}}},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const Language& lang : languages) {
    ASSERT_TRUE(program::LoadLanguageFile(lang.code, 3, "Mendrova"));
    for (std::size_t k = 0; k < row->choices.size(); ++k) {
      const std::string text = program::GetLangString(row->choices[k].number, "");
      SCOPED_TRACE(std::string(lang.code) + " " + text);
      ASSERT_EQ(text.rfind(std::to_string(k) + " - ", 0), 0u);
      Set("ColorTri", static_cast<std::int32_t>(k));
      const auto tin = Square(20, 20, 170, 130, 0, 30, 30, 0);
      redraw.SetTrColors(*tin);  // reads the settings
      std::vector<std::int32_t> cols;
      std::int32_t nc = -1;
      redraw.GetRampColor(cols, nc);
      if (nc > 1) {
        // The triangles take the ramp lowest first: the upper-left one is the lower.
        EXPECT_LT(std::find(cols.begin(), cols.end(), tin->Color(1)) - cols.begin(),
                  std::find(cols.begin(), cols.end(), tin->Color(2)) - cols.begin());
      }
      // The colours named, in the order the text names them.
      std::string rest = text;
      std::vector<std::pair<std::size_t, std::int32_t>> named;
      for (const auto& [name, colour] : lang.colours) {
        for (auto at = rest.find(name); at != std::string::npos; at = rest.find(name)) {
          named.emplace_back(at, colour);
          rest.replace(at, std::string(name).size(), std::string(std::string(name).size(), '_'));
        }
      }
      std::sort(named.begin(), named.end());
      EXPECT_EQ(text.find(lang.elevation) != std::string::npos, nc > 1);
      EXPECT_EQ(text.find(lang.group) != std::string::npos, nc == 0);
      const auto digits = text.find_first_of("0123456789", 4);
      if (digits != std::string::npos) {
        EXPECT_EQ(std::stoi(text.substr(digits)), nc);
      }
      if (nc == 0) {
        EXPECT_TRUE(named.empty());
      } else if (nc == 1) {
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].second, cols.at(0));
      } else {
        // The graded ramps start one grade into their first colour.
        auto near = [](std::int32_t a, std::int32_t b) {
          for (int shift : {0, 8, 16})
            if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > 4) return false;
          return true;
        };
        ASSERT_EQ(named.size(), 2u);
        EXPECT_PRED2(near, named[0].second, cols.front());
        EXPECT_PRED2(near, named[1].second, cols.back());
      }
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST_F(RedrawFixture, FlatTinTakesTheMiddleRampColour) {
  auto m = AddModel();
  m->Tr = Square(20, 20, 170, 130, 7, 7, 7.0005, 7);
  const struct {
    std::int32_t ramp;
    std::int32_t colour;
  } cases[] = {{0, terrain::BuildColorTable(1280)[640]},
               {1, terrain::BuildColorTable(256)[128]},
               {2, terrain::BuildColorTable(16)[8]}};
  for (const auto& c : cases) {
    Set("ColorTri", c.ramp);
    redraw.SetTrColors(*m->Tr);
    EXPECT_EQ(m->Tr->Color(1), c.colour) << "ColorTri " << c.ramp;
    EXPECT_EQ(m->Tr->Color(2), c.colour) << "ColorTri " << c.ramp;
  }
}

// --- Legend ---------------------------------------------------------------------------------

class LegendFixture : public RedrawFixture {
 protected:
  LegendFixture() {
    // The bar lies from world y 52 down to 32 (6 text heights under yMin, 20 high).
    doc.DrawingExtents = {10, 100, 0, 190, 140, 50};
    Set("ShowLegenda", true);
    Set("ColorTri", std::int32_t{5});
    Set("LegTacche", std::int32_t{4});
    Set("ScalaColor", kRed);
    auto m = AddModel();
    AddShownPoint(*m->pt, 100, 120, 0);
  }
  bool PointDrawn() const { return At(100, 120) != kWhite; }
};

TEST_F(LegendFixture, LegendBarIsFilledWithTheRampAndFramed) {
  redraw.Redraw();
  EXPECT_EQ(At(30, 42), kPale);
  EXPECT_EQ(At(150, 42), kPale);
  EXPECT_TRUE(PointDrawn());
  // Without a ramp ("ColorTri" 6) only the frame shows.
  Set("ColorTri", std::int32_t{6});
  redraw.Redraw();
  EXPECT_EQ(At(100, 52), kRed);
  EXPECT_EQ(At(30, 42), kWhite);
  // A first, the 1280-colour ramp: four divisions at Z 0, 12.5, 25, 37.5.
  Set("ColorTri", std::int32_t{0});
  redraw.Redraw();
  const std::vector<std::int32_t> t = terrain::BuildColorTable(1280);
  EXPECT_EQ(At(30, 42), t[0]);
  EXPECT_EQ(At(80, 42), t[320]);
  EXPECT_EQ(At(170, 42), t[960]);
}

TEST_F(LegendFixture, NoLegendForAFlatDrawingOrTooFewDivisions) {
  const struct {
    const char* name;
    double zMax;
    std::int32_t parts;
  } cases[] = {{"zero Z extent", 0, 4}, {"no division", 50, 0}, {"negative divisions", 50, -3}};
  for (const auto& c : cases) {
    doc.DrawingExtents.zMax = c.zMax;
    Set("LegTacche", c.parts);
    redraw.Redraw();
    EXPECT_EQ(Count(kPale), 0) << c.name;
    EXPECT_EQ(Count(kRed), 0) << c.name;
    EXPECT_TRUE(PointDrawn()) << c.name << ": the rest of the redraw runs";
  }
}

// --- Scales and grid --------------------------------------------------------------------------

class ScaleFixture : public RedrawFixture {
 protected:
  ScaleFixture() {
    doc.DrawingExtents = {20, 30, 0, 180, 130, 50};
    Set("ScalaEnabled", true);
    Set("ScalaColor", kRed);
    Set("ScalaPasso", 20.0);
    Set("ScalaPassoY", 20.0);
    Set("GridMode", std::int32_t{0});
  }
};

TEST_F(ScaleFixture, GridModeDrawsRowsColumnsBothOrDots) {
  // H lies on the grid row y = 50 only, V on the column x = 60 only, D on both.
  const struct {
    std::int32_t mode;
    bool h, v, d;
  } cases[] = {{0, false, false, false}, {1, true, false, true}, {2, false, true, true},
               {3, true, true, true},    {4, false, false, true}};
  for (const auto& c : cases) {
    Set("GridMode", c.mode);
    redraw.Redraw();
    EXPECT_EQ(At(101, 50) == kRed, c.h) << "GridMode " << c.mode;
    EXPECT_EQ(At(60, 71) == kRed, c.v) << "GridMode " << c.mode;
    EXPECT_EQ(At(60, 50) == kRed, c.d) << "GridMode " << c.mode;
    // Both axes in every mode.
    EXPECT_EQ(At(20, 111), kRed) << "GridMode " << c.mode;
    EXPECT_EQ(At(111, 30), kRed) << "GridMode " << c.mode;
  }
}

TEST_F(ScaleFixture, SmallStepIsLimitedToTwentyDivisions) {
  Set("ScalaPasso", 0.001);
  redraw.Redraw();
  // Ticks two pixels long left of the axis every (130 - 30) / 20 = 5.
  for (int k = 0; k <= 20; ++k) EXPECT_EQ(At(19, 30 + 5 * k), kRed) << "tick " << k;
  EXPECT_EQ(At(19, 33), kWhite);
  EXPECT_EQ(At(19, 137), kWhite);
}

TEST_F(ScaleFixture, StepsOfZeroOrBelowLeaveThatScaleOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {0.0, -5.0, nan}) {
    Set("ScalaPasso", bad);
    Set("ScalaPassoY", 20.0);
    redraw.Redraw();
    EXPECT_EQ(At(20, 111), kWhite) << bad << ": no left scale";
    EXPECT_EQ(At(111, 30), kRed) << bad << ": the bottom scale stays";
    Set("ScalaPasso", 20.0);
    Set("ScalaPassoY", bad);
    redraw.Redraw();
    EXPECT_EQ(At(20, 111), kRed) << bad << ": the left scale stays";
    EXPECT_EQ(At(111, 30), kWhite) << bad << ": no bottom scale";
  }
}

TEST_F(ScaleFixture, ExtentsBeyondTheStepsPrecisionStillEnd) {
  // A step of 1 is lost against 1E17: stepping a coordinate would never end.
  doc.DrawingExtents = {1e17, 1e17, 0, 1e17 + 1e3, 1e17 + 1e3, 0};
  Set("ScalaPasso", 1.0);
  Set("ScalaPassoY", 1.0);
  Set("GridMode", std::int32_t{4});
  EXPECT_NO_THROW(redraw.Redraw());
}

// --- Lines, polygons, texts ----------------------------------------------------------------------

std::shared_ptr<terrain::PointList> Line(terrain::cEnumModel model,
                                         std::vector<std::pair<double, double>> pts) {
  auto l = std::make_shared<terrain::PointList>();
  l->Model = model;
  l->Color = kRed;
  l->ClassProperty("LayerVisible", Variant(std::int16_t{1}));
  for (auto [x, y] : pts) l->AddVertex(x, y, 0);
  return l;
}

TEST_F(RedrawFixture, PrivateLineFollowsTheActiveModel) {
  auto a = AddModel("a");
  auto b = AddModel("b");
  auto line = Line(terrain::tdPolyline, {{20, 50}, {180, 50}});
  line->ClassProperty("Private", Variant(std::int32_t{1}));
  line->ClassProperty("TIN-ID", Variant("ID-A"));  // ids compare without regard to case
  doc.DrawingObjects = {line};
  doc.ActiveMesh = b;
  redraw.Redraw();
  EXPECT_EQ(At(100, 50), kWhite);
  doc.ActiveMesh = a;
  redraw.Redraw();
  EXPECT_EQ(At(100, 50), kRed);
  // A hidden line, and a line drawn on a section's view, are not drawn.
  line->ClassProperty("LayerVisible", Variant(std::int32_t{0}));
  AddModel("Axis 1")->Model = "Section";
  auto traced = Line(terrain::tdPolyline, {{20, 80}, {180, 80}});
  traced->Tag = Variant("AXIS 1");
  doc.DrawingObjects.push_back(traced);
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
}

TEST_F(RedrawFixture, PolygonFillsAndLineStateIsRestored) {
  auto poly = Line(terrain::tdPolygon, {{40, 40}, {160, 40}, {160, 110}, {40, 110}, {40, 40}});
  poly->ClassProperty("Fill", Variant(std::int32_t{1}));
  poly->ClassProperty("FillColor", Variant(std::int32_t{0x00FFFF}));
  poly->ClassProperty("Width", Variant(std::int32_t{3}));
  poly->ClassProperty("style", Variant(std::int32_t{3}));
  auto hull = Line(terrain::csHull, {{10, 10}, {190, 10}, {190, 140}, {10, 140}, {10, 10}});
  hull->ClassProperty("Fill", Variant(std::int32_t{1}));  // hulls are never filled
  hull->ClassProperty("FillColor", Variant(std::int32_t{0x00FFFF}));
  doc.DrawingObjects = {poly, hull};
  doc.CAD->DrawStyle(0);
  doc.CAD->DrawWidth(1);
  redraw.Redraw();
  EXPECT_EQ(At(100, 75), 0x00FFFF);
  EXPECT_EQ(At(25, 75), kWhite);
  EXPECT_EQ(doc.CAD->DrawWidth(), 1);
  EXPECT_EQ(doc.CAD->DrawStyle(), 0);
}

TEST_F(RedrawFixture, PolylineArrowsAreBlack) {
  auto line = Line(terrain::tdPolyline, {{40, 75}, {160, 75}});
  line->ClassProperty("arr", Variant(std::int32_t{3}));
  line->ClassProperty("arrs", Variant(std::int32_t{1}));
  line->ClassProperty("arrds", Variant(10.0));
  doc.DrawingObjects = {line};
  redraw.Redraw();
  EXPECT_GT(Count(0x000000), 4);
  EXPECT_EQ(At(100, 75), kRed);
}

// Line and polygon settings as the shipped tables word them, against what the redraw
// draws: "0 - 2D"/"1 - 3D" once named straight and smooth polylines, "Arrows on contours"
// smooth contours, polygon styles were one off and arrow model 2 draws no head.
TEST_F(RedrawFixture, LineSettingsNameWhatIsDrawn) {
  auto m = AddModel();
  const std::vector<std::pair<double, double>> vee = {{20, 20}, {100, 130}, {180, 20}};
  const std::vector<std::pair<double, double>> box = {{40, 40}, {160, 40}, {160, 110}, {40, 110}, {40, 40}};
  struct Case {
    std::int32_t text;
    const char* en;
    const char* it;
    std::function<void()> set;
    std::function<bool()> drawn;  // what the words promise, on the redrawn window
  };
  auto polyline = [&](std::int32_t geo) {
    auto l = Line(terrain::tdPolyline, vee);
    l->ClassProperty("geo", Variant(geo));
    doc.DrawingObjects = {l};
  };
  auto polygon = [&](std::int32_t style) {
    auto l = Line(terrain::tdPolygon, box);
    l->ClassProperty("style", Variant(style));
    doc.DrawingObjects = {l};
  };
  auto contour = [&](bool smooth) {
    auto l = Line(terrain::tdCurveLevel, vee);
    m->Levels = {l};
    doc.DrawingObjects.clear();
    Set("lvlclr", kRed);
    Set("lvlArr", smooth);
  };
  // Red pixels along the polygon's bottom edge.
  auto bottom = [&] {
    int n = 0;
    for (int x = 41; x < 160; ++x) n += At(x, 40) == kRed;
    return n;
  };
  const Case cases[] = {
      {10611, "Straight", "rettilinei", [&] { polyline(0); }, [&] { return At(100, 130) == kRed; }},
      {10612, "Smooth", "morbida", [&] { polyline(1); }, [&] { return At(100, 130) == kWhite && Ink() > 100; }},
      {10543, "Smooth", "arrotondate", [&] { contour(true); }, [&] { return At(100, 130) == kWhite && Ink() > 100; }},
      {10644, "No outline", "Senza contorno", [&] { polygon(0); }, [&] { return bottom() == 0; }},
      {10645, "Solid", "Continua", [&] { polygon(1); }, [&] { return bottom() == 119; }},
      {10646, "Dashed", "Tratteggiata", [&] { polygon(2); }, [&] { return bottom() > 40 && bottom() < 119; }},
      {10626, "None", "Nessuna",
       [&] {
         polyline(0);
         auto l = std::get<workspace::PointListPtr>(doc.DrawingObjects[0]);
         l->ClassProperty("arr", Variant(std::int32_t{3}));
         l->ClassProperty("arrs", Variant(std::int32_t{2}));
         l->ClassProperty("arrds", Variant(10.0));
       },
       [&] { return Count(0x000000) == 0 && Ink() > 100; }},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "IT"}) {
    ASSERT_TRUE(program::LoadLanguageFile(code, 3, "Mendrova"));
    for (const Case& c : cases) {
      const std::string text = program::GetLangString(c.text, "");
      SCOPED_TRACE(std::string(code) + " " + std::to_string(c.text) + " " + text);
      EXPECT_NE(text.find(std::string(code) == "EN" ? c.en : c.it), std::string::npos);
      m->Levels.clear();
      c.set();
      redraw.Redraw();
      EXPECT_TRUE(c.drawn());
    }
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST_F(RedrawFixture, TextsDrawInTheirRectangleAndPrivateOnesWithTheirModel) {
  auto m = AddModel("a");
  auto text = std::make_shared<workspace::cObj>();
  text->ClassType = "txt";
  text->Text = "MMMM";
  text->XPos = 30;
  text->YPos = 60;
  text->width = 100;
  text->Height = 30;
  text->FontSize = 20;
  text->Color = kRed;
  text->IsPrivate = true;
  text->LinkedMesh = "other";
  doc.DrawingObjects = {text};
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
  text->LinkedMesh = m->Id;
  redraw.Redraw();
  EXPECT_GT(Count(kRed), 20);
  // A contour label prints in black whatever its colour.
  text->Bitmap = "levels";
  redraw.Redraw();
  EXPECT_EQ(Count(kRed), 0);
  EXPECT_GT(Ink(), 20);
  // A text on a hidden layer draws nothing.
  text->LayerVisible = 0;
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
}

// --- Points --------------------------------------------------------------------------------------

TEST_F(RedrawFixture, PointSymbolsZeroToThree) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  Set("pntcolor", kRed);
  Set("pntds", 4.0);
  const struct {
    std::int32_t symbol;
    std::int32_t centre;  // symbols 2 and 3 end with a black cross
    bool arm_end;         // (103, 75): the cross reaches 4 pixels to each side
    bool box_edge;        // (104, 77): the square's right side, half side 4
  } cases[] = {{0, kRed, false, false},
               {1, kRed, true, false},
               {2, 0x000000, true, false},
               {3, 0x000000, true, true}};
  for (const auto& c : cases) {
    Set("pntsymb", c.symbol);
    redraw.Redraw();
    EXPECT_EQ(At(100, 75), c.centre) << "symbol " << c.symbol;
    EXPECT_EQ(At(103, 75) != kWhite, c.arm_end) << "symbol " << c.symbol;
    EXPECT_EQ(At(104, 77) == kRed, c.box_edge) << "symbol " << c.symbol;
  }
  // Symbol 2: a coloured dot inside a black one.
  Set("pntsymb", std::int32_t{2});
  redraw.Redraw();
  EXPECT_GT(Count(kRed), 4);
  Set("pntsymb", std::int32_t{7});
  redraw.Redraw();
  EXPECT_EQ(Ink(), 0);
}

TEST_F(RedrawFixture, PointWithItsOwnColourAndAHiddenSymbol) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  m->pt->PointProperty(1, "Type", Variant(std::int32_t{3}));
  m->pt->PointProperty(1, "Color", Variant(kRed));
  m->pt->PointProperty(1, "simb", Variant(std::int32_t{99999}));  // no such symbol
  m->pt->PointProperty(1, "SimbLayVis", Variant(std::int32_t{0}));
  redraw.Redraw();
  EXPECT_EQ(At(100, 75), kRed);  // drawn as a plain dot in its own colour
  m->pt->PointProperty(1, "SimbLayVis", Variant(std::int32_t{1}));
  EXPECT_NO_THROW(redraw.Redraw());
}

TEST_F(RedrawFixture, PointsBeyondThePixelRangeArePassedOver) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 1e300, 75, 0);
  AddShownPoint(*m->pt, 100, 75, 0);
  Set("pntsymb", std::int32_t{1});
  Set("pntcolor", kRed);
  EXPECT_NO_THROW(redraw.Redraw());
  EXPECT_EQ(At(100, 75), kRed);
}

// The whole frame of points whose property sets differ in key order, case, value kinds and
// presence, digested: a faster way of reading the sets must draw the same pixels.
TEST_F(RedrawFixture, PointsFrameWithMixedPropertySetsKeepsItsPixels) {
  auto m = AddModel();
  terrain::PointList& pt = *m->pt;
  Set("pntcolor", kRed);
  Set("pntds", 2.0);
  // Recorded from the by-name lookups, one frame per settings' symbol.
  const std::uint64_t kDigests[] = {8854832945517559911ULL, 12304646912978552939ULL,
                                    3766649508702019363ULL, 16967605895379021403ULL};
  for (std::int32_t symbol = 0; symbol <= 3; ++symbol) {
    for (std::int32_t k = 0; k < 40; ++k) {
      const double x = 12 + (k % 10) * 17 + symbol * 3, y = 14 + (k / 10) * 30 + symbol * 7;
      pt.AddVertex(x, y, k);
      const std::int32_t i = pt.Count();
      switch (k % 8) {
        case 0:  // as the DXF import stores them
          pt.PointProperty(i, "Name", Variant(std::to_string(k)));
          pt.PointProperty(i, "Layer", Variant(std::string("LINES")));
          pt.PointProperty(i, "LayerVisible", Variant(std::int16_t{1}));
          pt.PointProperty(i, "LayerLocked", Variant(std::int16_t{0}));
          break;
        case 1:  // other order and case, its own colour
          pt.PointProperty(i, "type", Variant(std::int32_t{2}));
          pt.PointProperty(i, "COLOR", Variant(std::int32_t{0x0000FF}));
          pt.PointProperty(i, "layervisible", Variant(std::int32_t{1}));
          break;
        case 2:  // hidden
          pt.PointProperty(i, "LayerVisible", Variant(std::int32_t{0}));
          break;
        case 3:  // no properties at all: hidden
          break;
        case 4:  // visible as text, a hidden symbol, its own colour
          pt.PointProperty(i, "LayerVisible", Variant(std::string("1")));
          pt.PointProperty(i, "Type", Variant(std::int32_t{1}));
          pt.PointProperty(i, "Color", Variant(std::int32_t{0x00AA00}));
          pt.PointProperty(i, "simb", Variant(std::int32_t{5}));
          pt.PointProperty(i, "SimbLayVis", Variant(std::int32_t{0}));
          break;
        case 5:  // type 0 as text: the settings' symbol
          pt.PointProperty(i, "Type", Variant(std::string("0")));
          pt.PointProperty(i, "LayerVisible", Variant(std::int32_t{1}));
          break;
        case 6:  // a type with no colour: black
          pt.PointProperty(i, "LayerVisible", Variant(std::int16_t{1}));
          pt.PointProperty(i, "Type", Variant(std::int32_t{4}));
          pt.PointProperty(i, "simb", Variant(std::string()));
          break;
        default:  // a colour that is no number
          pt.PointProperty(i, "Color", Variant(std::string("x")));
          pt.PointProperty(i, "Type", Variant(std::int32_t{3}));
          pt.PointProperty(i, "LayerVisible", Variant(std::int32_t{1}));
          break;
      }
    }
    Set("pntsymb", symbol);
    redraw.Redraw();
    std::uint64_t digest = 1469598103934665603ULL;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        digest = (digest ^ static_cast<std::uint32_t>(box->Pixel(x, y))) * 1099511628211ULL;
      }
    }
    EXPECT_EQ(digest, kDigests[symbol]) << "symbol " << symbol;
    EXPECT_GT(Count(0x0000FF), 0);  // the points' own colours are there
    EXPECT_GT(Count(0x00AA00), 0);
  }
}

// Survey points go to the canvas in one pass: that must keep the pixels of drawing them
// one by one. Marks cut by the edges, points on pixel halves (the rounding ties), repeated
// and overlapping points, points with their own colour among them, one beyond the pixel
// range; every symbol and size, a wide pen left on the canvas, an XOR raster and the
// canvas's inverting mode.
TEST_F(RedrawFixture, PointsInOnePassKeepThePixelsOfDrawingThemOneByOne) {
  auto m = AddModel();
  terrain::PointList& pt = *m->pt;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> ux(-6, kW + 6), uy(-6, kH + 6);
  double x = 100, y = 75;
  for (int k = 0; k < 400; ++k) {
    if (k % 7 != 3) {  // else the point before again
      x = k % 9 == 0 ? x + 0.4 : ux(rng);
      y = k % 9 == 0 ? y : uy(rng);
    }
    if (k % 5 == 0) x = std::floor(x) + 0.5, y = std::floor(y) + 0.5;
    AddShownPoint(pt, k == 200 ? 1e300 : x, y, k);
    if (k % 11 == 0) {
      pt.PointProperty(pt.Count(), "Type", Variant(std::int32_t{1}));
      pt.PointProperty(pt.Count(), "Color", Variant(std::int32_t{0x00AA00}));
    }
  }
  Set("pntcolor", kRed);
  drawing::Plandrix& cad = *doc.CAD;
  // The points as the redraw used to draw them, each with its own calls.
  auto one_by_one = [&](std::int32_t symbol, std::int32_t size) {
    cad.Cls();
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      double px = 0, py = 0, pz = 0;
      pt.GetPoint(i, px, py, pz);
      try {
        if (pt.PointProperty(i, "Type").IsEmpty()) {
          redraw.DrawPoint(px, py, kRed, symbol, size);
        } else {
          redraw.DrawPointEx(pt, i, px, py, 2 * size);
        }
      } catch (const base::Error&) {
      }
    }
    cad.Refresh();
  };
  enum class Mode { kPlain, kWidePen, kXorRaster, kInverting };
  for (const Mode mode : {Mode::kPlain, Mode::kWidePen, Mode::kXorRaster, Mode::kInverting}) {
    for (std::int32_t symbol = 0; symbol <= 3; ++symbol) {
      for (std::int32_t size = 1; size <= 5; ++size) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << " symbol "
                                        << symbol << " size " << size);
        Set("pntsymb", symbol);
        Set("pntds", static_cast<double>(size));
        auto set_up = [&] {
          cad.DrawWidth(mode == Mode::kWidePen ? 3 : 1);
          platform::gdi::SetROP2(cad.hDC(), mode == Mode::kXorRaster ? platform::gdi::R2_XORPEN
                                                                   : platform::gdi::R2_COPYPEN);
          cad.DrawMode(mode == Mode::kInverting ? 6 : 13);
        };
        set_up();
        redraw.Redraw();
        const auto together = Pixels();
        const std::int32_t width = cad.DrawWidth();
        set_up();
        one_by_one(symbol, size);
        EXPECT_EQ(together, Pixels());
        EXPECT_EQ(width, cad.DrawWidth());
      }
    }
  }
  platform::gdi::SetROP2(cad.hDC(), platform::gdi::R2_COPYPEN);
  cad.DrawMode(13);
  // The pass draws on a plain canvas, and stops at a mark the view cuts.
  const double xs[] = {50, 60, 199.6, 70}, ys[] = {50, 60, 70, 80};
  const drawing::Plandrix::PointMark cross[] = {{true, 4, 1, kRed}};
  EXPECT_EQ(cad.dwPointMarks(xs, ys, cross), 2u);
}

// Zoom extents of a survey without a TIN: the crosses and symbols are drawn in pixels,
// which the extents capture passed over, so the view stayed or zoomed to the few points
// the view's edge cut. Every shown point counts by its position, in each view plane.
TEST_F(RedrawFixture, ExtentsCaptureTakesEveryShownPointWhateverItsSymbol) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 30, 40, 5);
  AddShownPoint(*m->pt, 150, 110, 60);
  AddShownPoint(*m->pt, 500, 500, 900);  // hidden: not counted
  m->pt->PointProperty(3, "LayerVisible", Variant(std::int32_t{0}));
  drawing::Plandrix& cad = *doc.CAD;
  const struct {
    std::int32_t view;
    double xmin, ymin, xmax, ymax;
  } cases[] = {{0, 30, 40, 150, 110}, {1, 30, 5, 150, 60}, {2, 40, 5, 110, 60}};
  for (const auto& c : cases) {
    for (std::int32_t symbol = 0; symbol <= 3; ++symbol) {
      SCOPED_TRACE(::testing::Message() << "view " << c.view << " symbol " << symbol);
      Set("2DView", c.view);
      Set("pntsymb", symbol);
      cad.ZoomCaptureExtents(true);
      redraw.Redraw();
      cad.ZoomCaptureExtents(false);
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      cad.GetExtents(x0, y0, x1, y1);
      EXPECT_EQ(x0, c.xmin);
      EXPECT_EQ(y0, c.ymin);
      EXPECT_EQ(x1, c.xmax);
      EXPECT_EQ(y1, c.ymax);
    }
  }
}

// A point beyond the pixel range threw with the pen still wide, so the crosses and lines
// drawn after it came out thick.
TEST_F(RedrawFixture, PointBeyondThePixelRangeLeftThePenWideRegression) {
  drawing::Plandrix& cad = *doc.CAD;
  for (const std::int32_t symbol : {0, 2}) {
    SCOPED_TRACE(symbol);
    cad.DrawWidth(1);
    EXPECT_THROW(redraw.DrawPoint(1e300, 75, kRed, symbol, 5), base::Error);
    EXPECT_EQ(cad.DrawWidth(), 1);
  }
}

// --- Sections, capture, status, layers ------------------------------------------------------------

TEST_F(RedrawFixture, SectionViewsDrawThroughTheSeam) {
  auto plan = AddModel("plan");
  auto s1 = AddModel("Sec 1");
  s1->Model = "Section";
  auto s2 = AddModel("Sec 2");
  s2->Model = "Section";
  std::vector<std::pair<std::string, double>> drawn;
  redraw.OnDrawSection = [&](workspace::Mesh& m, double x0) {
    drawn.emplace_back(m.Name, x0);
    return 50.0;
  };
  doc.AllSectionsMode = true;
  redraw.Redraw();
  EXPECT_EQ(drawn, (std::vector<std::pair<std::string, double>>{{"Sec 1", 0}, {"Sec 2", 50}}));
  EXPECT_EQ(doc.ActiveMesh, s2);

  drawn.clear();
  doc.AllSectionsMode = false;
  doc.SectionMode = true;
  doc.ActiveMesh = s1;
  auto mine = Line(terrain::tdPolyline, {{20, 50}, {180, 50}});
  mine->Tag = Variant("sec 1");
  auto other = Line(terrain::tdPolyline, {{20, 80}, {180, 80}});
  other->Tag = Variant("Sec 2");
  doc.DrawingObjects = {mine, other};
  redraw.Redraw();
  EXPECT_EQ(drawn, (std::vector<std::pair<std::string, double>>{{"Sec 1", 0}}));
  EXPECT_EQ(At(100, 50), kRed);
  EXPECT_EQ(At(100, 80), kWhite);
  (void)plan;
}

TEST_F(RedrawFixture, OpenBufferDrawsNothingButRefreshes) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  int marks = 0;
  redraw.OnDrawSelections = [&] { ++marks; };
  doc.CAD->BufferState("open");
  const int refreshed = box->RefreshCount();
  redraw.Redraw();
  doc.CAD->BufferState("STOP");
  EXPECT_EQ(Ink(), 0);
  EXPECT_GT(box->RefreshCount(), refreshed);
  EXPECT_EQ(marks, 1);
}

TEST_F(RedrawFixture, ExtentsCaptureLeavesLegendAndScalesOut) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 100, 75, 0);
  Set("ShowLegenda", true);
  Set("ScalaEnabled", true);
  doc.CAD->ZoomCaptureExtents(true);
  redraw.Redraw();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  doc.CAD->GetExtents(x0, y0, x1, y1);
  doc.CAD->ZoomCaptureExtents(false);
  EXPECT_DOUBLE_EQ(x0, 100);
  EXPECT_DOUBLE_EQ(y0, 75);
  EXPECT_DOUBLE_EQ(x1, 100);
  EXPECT_DOUBLE_EQ(y1, 75);
}

TEST_F(RedrawFixture, StatusPaneThreeShowsExtentsAndCounts) {
  auto m = AddModel();
  AddShownPoint(*m->pt, 1, 2, 3);
  AddShownPoint(*m->pt, 4, 5, 6);
  m->Tr = Square(0, 0, 1, 1, 0, 0, 0, 0);
  m->Levels = {std::make_shared<terrain::PointList>()};
  doc.DrawingObjects = {Line(terrain::tdPolyline, {{0, 0}, {1, 1}})};
  doc.DrawingExtents = {10, 20.5, 0, 190, 140, 50.25};
  Set("pntDecimal", std::int32_t{2});
  redraw.Redraw();
  EXPECT_EQ(program::DecimalCount, 2);
  EXPECT_EQ(panes[3],
            "Xo 10.00 Yo 20.50 Zo 0.00 X(180.00) Y(119.50) Z(50.25)  2 punti 2 tri, 1 Curve 1 "
            "elem");
}

TEST_F(RedrawFixture, WorldToPixConvertsPlanAndKeepsZ) {
  program::Point3D p;
  p.X = 10;
  p.Y = 20;
  p.Z = 5;
  p.Tag = Variant("kept");
  const program::Point3D q = redraw.WorldToPix(p);
  EXPECT_DOUBLE_EQ(q.X, 10);
  EXPECT_DOUBLE_EQ(q.Y, kH - 20);
  EXPECT_DOUBLE_EQ(q.Z, 5);
  EXPECT_EQ(q.Tag, Variant("kept"));
}

TEST_F(RedrawFixture, GripDistanceIsTheGripInWorldUnits) {
  Set("Grip", 7.0);
  redraw.Redraw();
  EXPECT_NEAR(redraw.GripDistance, 7.0, 1e-6);
}

TEST(RedrawLayers, LayerOnAndIsLayerLocked) {
  program::ResetLayers();
  program::LayerTable = {{"PT", "Punti", true, false, true},
                         {"VINC", "Vincoli", true, true, true},
                         {"LINES", "Linee", false, false, true},
                         {"TEXT", "Testi", true, false, true},
                         {"ETI-NOME", "Nomi", true, true, true},
                         {"ETI-QT", "Quote", true, false, true},
                         {"BMP", "Immagini", true, false, false}};
  EXPECT_EQ(GrafRedraw::LayerOn("pt", 0), -1);
  EXPECT_EQ(GrafRedraw::LayerOn("VINC", 1), 0);
  EXPECT_EQ(GrafRedraw::LayerOn("VINC", 2), 0);
  EXPECT_EQ(GrafRedraw::LayerOn("LINES", 1), -1);
  EXPECT_EQ(GrafRedraw::LayerOn("LINES", 2), 0);
  EXPECT_EQ(GrafRedraw::LayerOn("PT", 3), 0);
  EXPECT_EQ(GrafRedraw::LayerOn("nope", 0), 0);

  const struct {
    terrain::cEnumModel model;
    bool locked;
  } lists[] = {{terrain::tdPoint, false},   {terrain::csPath, true},    {terrain::csHull, true},
               {terrain::csHole, true},     {terrain::tdPolygon, true}, {terrain::tdPolyline, true},
               {terrain::tdCurveLevel, false}};
  for (const auto& c : lists) {
    terrain::PointList l;
    l.Model = c.model;
    EXPECT_EQ(GrafRedraw::IsLayerLocked(l), c.locked) << c.model;
  }
  const struct {
    const char* cls;
    const char* bitmap;
    bool locked;
  } objects[] = {{"txt", "", false},        {"TXT", "pntname", true}, {"txt", "ptelev", false},
                 {"bmp", "", false},        {"dxf", "", false},       {"other", "", false}};
  for (const auto& c : objects) {
    workspace::cObj o;
    o.ClassType = c.cls;
    o.Bitmap = c.bitmap;
    EXPECT_EQ(GrafRedraw::IsLayerLocked(o), c.locked) << c.cls << " " << c.bitmap;
  }
  program::LayerTable[3].Locked = true;  // TEXT locked: every text is
  workspace::cObj t;
  t.ClassType = "txt";
  EXPECT_TRUE(GrafRedraw::IsLayerLocked(t));
  program::ResetLayers();
}

}  // namespace
}  // namespace mdv::drawing_window::testing
