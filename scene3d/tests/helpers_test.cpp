#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "base/error.h"
#include "platform/gdi/bmp.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_util.h"
#include "scene3d/pub_dx.h"

namespace mdv::scene3d {
namespace {

TEST(SceneText, NumbersKeywordsAndBraceLists) {
  EXPECT_EQ(FormatSingle(0.5f), "0.5");
  EXPECT_EQ(FormatSingle(-0.25f), "-0.25");
  EXPECT_EQ(FormatSingle(1e20f), "1E+20");

  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  std::istringstream file("   scale 2.5\nPosition {1,2,3}\nA\nB\nRotation x\n");
  EXPECT_EQ(ReadKeywordValue("Scale ", file, false), "2.5");
  EXPECT_EQ(ReadKeywordValue("Scale ", file, false), "");  // Position: message, line used
  EXPECT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(ReadKeywordValue("rotation", file, true), " x");  // A and B skipped
  EXPECT_EQ(ReadKeywordValue("Missing", file, true), "");
  EXPECT_EQ(host.calls("MessageBox").size(), 2u);
  EXPECT_THROW(ReadKeywordValue("Missing", file, false), base::Error);

  const struct {
    const char* text;
    std::vector<std::string> items;
  } lists[] = {{"{1,,3}", {"1", "", "3"}},
               {"1,2}", {"1", "2"}},
               {"a{b,c", {"a{b", "c"}},
               {"", {}},
               {"{}", {""}}};
  for (const auto& l : lists) EXPECT_EQ(ParseBraceList(l.text), l.items) << l.text;
}

TEST(SceneNames, RepeatedNamesGetDistinctHandlesWithinOneTick) {
  const std::string first = UniqueName("BoxNamesTest");
  EXPECT_EQ(first, "BoxNamesTest");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string n = UniqueName("BoxNamesTest");
    ASSERT_EQ(n.rfind("BoxNamesTest-", 0), 0u);
    seen.insert(n);
  }
  EXPECT_GT(seen.size(), 195u);  // reseeding per call repeated names within a tick
  for (int i = 0; i < 500; ++i) {
    const std::string h = RandomHex();
    const unsigned long v = std::stoul(h, nullptr, 16);
    EXPECT_TRUE(v == 0 || v >= 0xFC2F7000ul) << h;
  }
}

TEST(SceneSmallHelpers, TiesColoursAndDegrees) {
  EXPECT_EQ(MaxSingle(1, 1), 1);
  const float pz = 0.0f, nz = -0.0f;
  EXPECT_FALSE(std::signbit(MaxSingle(pz, nz)));  // the first on a tie
  EXPECT_TRUE(std::signbit(MinSingle(pz, nz)));   // the second on a tie
  EXPECT_EQ(SwapRedBlue(0x123456), 0x563412);
  EXPECT_EQ(SwapRedBlue(0x7FFFFFFF), 0xFFFFFF);  // parts limited to 255
  EXPECT_FLOAT_EQ(DegToRad(180), 3.1415f);
  const D3DCOLORVALUE a = LongToColorValue(static_cast<std::int32_t>(0x80FF0000u));
  EXPECT_FLOAT_EQ(a.a, 128.0f / 255);
  EXPECT_FLOAT_EQ(a.r, 1);
  const D3DCOLORVALUE b = LongToColorValue(0x00FF8040);
  EXPECT_EQ(b.a, 0);
  EXPECT_FLOAT_EQ(b.g, 128.0f / 255);
  EXPECT_FLOAT_EQ(b.b, 64.0f / 255);
}

TEST(SceneDefaults, DefaultSceneAspectIsWidthOverHeight) {
  SceneGlobals& g = Globals();
  EXPECT_THROW(SetupDefaultScene(), base::Error);  // no device yet
  g.g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, 200, 100);
  g.g_windowWidth = 200;
  g.g_windowHeight = 100;
  SetupDefaultScene();
  EXPECT_FLOAT_EQ(g.g_aspect, 2.0f);
  // A unit across spans as many pixels as a unit up on a 2 : 1 view: the x scale is
  // the y scale over the aspect, and the viewport's x half-width is twice its y one.
  const D3DMATRIX p = g.g_dev->GetTransform(D3DTS_PROJECTION);
  EXPECT_FLOAT_EQ(p.m[0][0] * 200, p.m[1][1] * 100);
  EXPECT_EQ(g.g_zNear, 1);
  EXPECT_EQ(g.g_zFar, 3000);
  SetupDefaultScene(0.5f, 9000);
  EXPECT_EQ(g.g_zNear, 0.5f);
  EXPECT_EQ(g.g_zFar, 9000);
  EXPECT_EQ(g.g_dev->GetRenderState(D3DRS_SHADEMODE), D3DSHADE_PHONG);
  EXPECT_EQ(g.g_dev->GetRenderState(D3DRS_AMBIENT), 0x10101010u);
  g.g_windowWidth = 0;  // a zero-size window: aspect 1
  SetupDefaultScene();
  EXPECT_EQ(g.g_aspect, 1);
  ClearTarget(0xFF00FF00u);
  EXPECT_EQ(g.g_dev->Pixel(3, 3), 0x00FF00u);
  g.g_dev.reset();
  ClearTarget(0);  // ignored without a device
  PresentFrame(5);
}

TEST(TexturePool, LoadsOncePerNameAndGrowsInTens) {
  ReleaseTexturePool();
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 4, 4);
  const std::string dir = ::testing::TempDir();
  platform::gdi::BmpImage img;
  img.width = 2;
  img.height = 1;
  img.pixels = {0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0, 0};  // B G R, padded to 8
  const std::string path = dir + "scene3d_tex.bmp";
  {
    std::ofstream out(path, std::ios::binary);
    out << platform::gdi::EncodeBmp(img);
  }
  auto t = LoadTexture(&dev, path, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Texels()[0], 0xFF102030u);
  EXPECT_EQ(LoadTexture(&dev, path, 0), t);  // pooled
  EXPECT_EQ(Globals().g_texturePool.size(), 1u);
  // Missing and corrupt files: null, no entry; the media folder is tried second.
  EXPECT_FALSE(LoadTexture(&dev, "scene3d_missing.bmp", 0));
  const std::string junk = dir + "scene3d_junk.bmp";
  { std::ofstream(junk) << "not a picture"; }
  EXPECT_FALSE(LoadTexture(&dev, junk, 0));
  EXPECT_FALSE(LoadTexture(&dev, "", 0));
  Globals().g_mediaPath = dir;
  EXPECT_TRUE(LoadTexture(&dev, "scene3d_tex.bmp", 0));
  EXPECT_EQ(Globals().g_texturePool.size(), 2u);
  Globals().g_mediaPath.clear();
  for (int i = 0; i < 9; ++i) AddTexture(t, "n" + std::to_string(i));
  EXPECT_EQ(Globals().poolCapacity, 20);  // the 11th entry grew it
  EXPECT_EQ(Globals().g_texturePool[0].Name, path);
  ReleaseTexturePool();
  EXPECT_EQ(Globals().poolCapacity, 0);
  EXPECT_FALSE(FindTexture(path));
  std::remove(path.c_str());
  std::remove(junk.c_str());
}

TEST(FrameTimerTest, CommandsOnTheHostClock) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  host.SetClock(10000);
  EXPECT_EQ(FrameTimer(1), 0);
  host.SetClock(12000);
  EXPECT_FLOAT_EQ(FrameTimer(6), 2);
  EXPECT_FLOAT_EQ(FrameTimer(7), 12);  // LastTime was 0
  host.SetClock(12500);
  EXPECT_FLOAT_EQ(FrameTimer(7), 0.5f);
  FrameTimer(3);  // stop at 12.5
  host.SetClock(20000);
  FrameTimer(2);  // start: the stopped time does not count
  EXPECT_FLOAT_EQ(FrameTimer(6), 2.5f);
  EXPECT_FLOAT_EQ(FrameTimer(99), 20);
}

TEST(NamedColors, EightyAsListedFilledOnce) {
  Globals().g_namedColors.clear();
  InitNamedColors();
  InitNamedColors();
  const auto& c = Globals().g_namedColors;
  ASSERT_EQ(c.size(), 80u);
  EXPECT_EQ(c[0].Name, "White");
  EXPECT_EQ(c[9].Name, "BlueViolet");
  EXPECT_EQ(c[9].Red, 0.62352);  // stored as listed
  EXPECT_EQ(c[79].Name, "Quartz");
  EXPECT_EQ(c[79].Blue, 0.95);
}

}  // namespace
}  // namespace mdv::scene3d
