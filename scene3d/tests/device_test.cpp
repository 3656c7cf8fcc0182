/*
 * Checks the device by drawing small shapes and comparing pixels with values worked out by hand.
 * The fixture's quads cover the whole 16 x 16 target, so a count of 256 means that the picture has
 * one colour throughout; depth, light, texture and fog states carry over from one draw to the next
 * within a test. Colour channels are expected as floor(value * 255 + 0.5). Later tests build
 * devices of their own for thread bands, reset, loss, presentation and mesh subsets.
 */
#include "scene3d/device/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/host_objects.h"
#include "scene3d/mesh.h"

namespace mdv::scene3d {
namespace {

// Handed to the device as raw bytes with sizeof as the stride, so the order of members must match
// kColorFVF: position, then diffuse colour.
struct ColorVertex {
  float x, y, z;
  std::uint32_t color;
};
constexpr std::uint32_t kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A 16 x 16 device with identity transforms: clip space is object space, so the square
// -1..1 covers the viewport and pixel x has its centre at clip x = (x + 0.5) / 8 - 1.
class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() : dev(D3DPRESENT_PARAMETERS{}, 16, 16) {
    // Culling is off so that winding does not matter; depth is cleared to 1, the far end, so quads
    // nearer than that pass.
    dev.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  }
  // The square at depth z, clockwise on screen, in one colour (or left/right colours).
  void ColorQuad(float z, std::uint32_t left, std::uint32_t right = 0x12345678u) {
    // 0x12345678 stands for no right colour, so that value cannot itself be asked for on the
    // right.
    if (right == 0x12345678u) right = left;
    const ColorVertex v[6] = {{-1, 1, z, left},  {1, 1, z, right},  {1, -1, z, right},
                              {-1, 1, z, left},  {1, -1, z, right}, {-1, -1, z, left}};
    dev.SetVertexShader(kColorFVF);
    ASSERT_EQ(dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ColorVertex)), D3D_OK);
  }
  void MeshQuad(float z, float u0 = 0, float u1 = 1) {
    // The normals point to -z, towards the viewer. u0 and u1 serve both directions: u runs from
    // left to right and v from top to bottom.
    const MeshVertex v[6] = {{-1, 1, z, 0, 0, -1, u0, u0}, {1, 1, z, 0, 0, -1, u1, u0},
                             {1, -1, z, 0, 0, -1, u1, u1}, {-1, 1, z, 0, 0, -1, u0, u0},
                             {1, -1, z, 0, 0, -1, u1, u1}, {-1, -1, z, 0, 0, -1, u0, u1}};
    dev.SetVertexShader(kMeshFVF);
    ASSERT_EQ(dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(MeshVertex)), D3D_OK);
  }
  int Count(std::uint32_t color) const {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) n += dev.Pixel(x, y) == color;
    return n;
  }
  Direct3DDevice8 dev;
};

TEST_F(DeviceTest, UnlitColoursFillAndInterpolateOnScreen) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  ColorQuad(0.5f, 0xFF336699u);
  EXPECT_EQ(Count(0x336699u), 256);
  // Red from 0 at the left edge to 255 at the right: pixel 7's centre lies at 7.5 / 16.
  ColorQuad(0.5f, 0xFF000000u, 0xFFFF0000u);
  EXPECT_EQ(dev.Pixel(7, 3), 0x780000u);  // floor(0.46875 * 255 + 0.5) = 120
  EXPECT_EQ(dev.Pixel(0, 9), 0x080000u);  // 0.03125 * 255 = 7.97
  // Flat shading: the first vertex of each triangle.
  dev.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // Drawn again at depth 0.5 without a clear, so an equal depth has to pass the test. Several
  // checks below rely on this.
  ColorQuad(0.5f, 0xFF000000u, 0xFFFF0000u);
  EXPECT_EQ(Count(0), 256);  // both triangles start at the left-top corner
}

TEST_F(DeviceTest, DirectionalPointAndSpotLightsGiveHandComputedColours) {
  D3DMATERIAL8 m;
  m.Diffuse = {1, 0.5f, 0, 1};
  m.Ambient = {1, 1, 1, 1};
  dev.SetMaterial(m);
  dev.SetRenderState(D3DRS_AMBIENT, 0x00404040u);
  D3DLIGHT8 sun;
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Direction = {0, 0, 1};
  dev.SetLight(0, sun);
  dev.LightEnable(0, true);
  MeshQuad(0.5f);
  // 64/255 ambient + full diffuse: red saturates, green 0.25098 + 0.5, blue 0.25098.
  EXPECT_EQ(dev.Pixel(5, 5), 0xFFC040u);
  // The vector has length 1. With the normal (0, 0, -1), N.L is the z part, 0.5; green gets
  // 0.25098 + 0.5 * 0.5 = 0.50098, which rounds to 128.
  sun.Direction = {0, std::sqrt(3.0f) / 2, 0.5f};  // N.L = 0.5
  dev.SetLight(0, sun);
  MeshQuad(0.5f);
  EXPECT_EQ(dev.Pixel(5, 5), 0xC08040u);  // red 0.25098 + 0.5 gives 192, green 128

  // Point light half a unit in front of the square, attenuation 1 / d: at every corner
  // d = sqrt 3 and N.L = 1 / sqrt 3, so the diffuse term is 1/3 everywhere.
  dev.SetRenderState(D3DRS_AMBIENT, 0);
  m.Diffuse = {1, 1, 1, 1};
  dev.SetMaterial(m);
  D3DLIGHT8 bulb;
  bulb.Type = D3DLIGHT_POINT;
  bulb.Position = {0, 0, -0.5f};
  bulb.Range = 10;
  bulb.Attenuation1 = 1;
  dev.SetLight(0, bulb);
  MeshQuad(0.5f);
  // 255 / 3 = 85 = 0x55. The corners are lit alike, so interpolation is constant and the pixel
  // chosen does not matter.
  EXPECT_EQ(dev.Pixel(9, 2), 0x555555u);
  bulb.Range = 1.5f;  // the corners lie beyond the range
  dev.SetLight(0, bulb);
  MeshQuad(0.5f);
  EXPECT_EQ(dev.Pixel(9, 2), 0u);

  // A spot aimed along +z: the corners see it at rho = 1 / sqrt 3 = 0.577.
  const struct {
    float theta, phi;
    std::uint32_t want;
  } spots[] = {{0.5f, 1.0f, 0u},          // outside the outer cone (cos 0.5 = 0.878)
               {2.0f, 2.5f, 0x555555u}};  // inside the inner cone (cos 1 = 0.540)
  for (const auto& s : spots) {
    // The copy keeps the bulb's position and 1 / d attenuation; its range of 1.5 is set back to
    // 10, or the corners would stay dark in both cases.
    D3DLIGHT8 spot = bulb;
    spot.Type = D3DLIGHT_SPOT;
    spot.Range = 10;
    spot.Direction = {0, 0, 1};
    spot.Theta = s.theta;
    spot.Phi = s.phi;
    spot.Falloff = 1;
    dev.SetLight(0, spot);
    MeshQuad(0.5f);
    EXPECT_EQ(dev.Pixel(9, 2), s.want) << s.theta;
  }
}

TEST_F(DeviceTest, SpecularAddsAfterTheDiffuseTerm) {
  D3DMATERIAL8 m;
  m.Diffuse = {0, 0, 0.5f, 1};
  m.Specular = {1, 1, 1, 1};
  m.Power = 4;
  dev.SetMaterial(m);
  D3DLIGHT8 sun;
  // Type, direction and diffuse colour come from the defaults of D3DLIGHT8. The red specular stays
  // out of the first picture because specular is off until it is enabled.
  sun.Specular = {1, 0, 0, 0};
  dev.SetLight(0, sun);
  dev.LightEnable(0, true);
  MeshQuad(0.5f);
  const std::uint32_t plain = dev.Pixel(8, 8);
  EXPECT_EQ(plain, 0x000080u);
  dev.SetRenderState(D3DRS_SPECULARENABLE, 1);
  MeshQuad(0.5f);
  // Per vertex: at a corner (1, 1, 0.5) the eye lies along -(1, 1, 0.5) / 1.5, so
  // N.H = 1.3333 / 1.63299 = 0.8165 and 0.8165^4 = 0.4444, red 113 everywhere.
  EXPECT_EQ(Count(0x710080u), 256);
}

TEST_F(DeviceTest, DepthTestKeepsTheNearerSurfaceUnlessSwitchedOff) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  ColorQuad(0.2f, 0xFF00FF00u);
  ColorQuad(0.8f, 0xFFFF0000u);
  EXPECT_EQ(Count(0x00FF00u), 256);
  EXPECT_FLOAT_EQ(dev.Depth(4, 4), 0.2f);
  dev.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  ColorQuad(0.1f, 0xFF0000FFu);  // passes, leaves depth
  EXPECT_EQ(Count(0x0000FFu), 256);
  EXPECT_FLOAT_EQ(dev.Depth(4, 4), 0.2f);
  // With the depth test off, 0.9 is drawn although 0.2 is stored.
  dev.SetRenderState(D3DRS_ZENABLE, 0);
  ColorQuad(0.9f, 0xFFFF0000u);
  EXPECT_EQ(Count(0xFF0000u), 256);
}

TEST_F(DeviceTest, SourceAlphaBlendingMixesWithTheBackBuffer) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  // Against white, a black source adds nothing and the result is the inverse source alpha alone.
  dev.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1, 0);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ColorQuad(0.5f, 0x80000000u);
  EXPECT_EQ(Count(0x7F7F7Fu), 256);  // 1 - 128/255 = 0.49804 -> 127
}

TEST_F(DeviceTest, TextureStageSamplesAddressesAndTransforms) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  auto tex = std::make_shared<Direct3DTexture8>(2, 2);
  // Row by row: red, green, then blue, yellow. Stretched once over the square, each texel covers 8
  // x 8 = 64 pixels.
  tex->Texels() = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  // No texture: the lit (here unlit white) colour passes.
  MeshQuad(0.5f);
  EXPECT_EQ(Count(0xFFFFFFu), 256);
  dev.SetTexture(0, tex);
  MeshQuad(0.5f);
  EXPECT_EQ(dev.Pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(dev.Pixel(12, 3), 0x00FF00u);
  EXPECT_EQ(dev.Pixel(3, 12), 0x0000FFu);
  EXPECT_EQ(Count(0xFFFF00u), 64);
  // Border addressing outside 0..1.
  dev.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
  dev.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
  dev.SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF102030u);
  // The coordinates span 3 over 16 pixels. Pixel 0 gets -1 + 3 * 0.5 / 16 = -0.906, in the border;
  // pixel 6 gets -1 + 3 * 6.5 / 16 = 0.21875.
  MeshQuad(0.5f, -1, 2);
  EXPECT_EQ(dev.Pixel(0, 0), 0x102030u);
  EXPECT_EQ(dev.Pixel(6, 6), 0xFF0000u);  // u = v = 0.21875 + ... inside texel (0, 0)
  // Camera-space normals through the sphere-map matrix: (0, 0, -1) maps to (0.5, 0.5).
  D3DMATRIX sphere{};
  // With row vectors this gives u = 0.5 x + 0.5 and v = -0.5 y + 0.5. The point (0.5, 0.5) falls
  // in texel (1, 1), yellow.
  sphere.m[0][0] = 0.5f; sphere.m[1][1] = -0.5f; sphere.m[2][2] = 1;
  sphere.m[3][0] = 0.5f; sphere.m[3][1] = 0.5f; sphere.m[3][3] = 1;
  dev.SetTransform(D3DTS_TEXTURE0, sphere);
  dev.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  dev.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  MeshQuad(0.5f);
  EXPECT_EQ(Count(0xFFFF00u), 256);
  // Texture times diffuse.
  dev.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ColorQuad(0.5f, 0xFF808080u);  // no texture coordinates: (0, 0) through the matrix
  EXPECT_EQ(Count(0x808000u), 256);
}

TEST_F(DeviceTest, LinearVertexFogMixesTowardsTheFogColour) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  dev.SetRenderState(D3DRS_FOGENABLE, 1);
  dev.SetRenderState(D3DRS_FOGCOLOR, 0x000000FFu);
  dev.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  // Render states are 32-bit integers, so float settings go in as their bit patterns.
  dev.SetRenderState(D3DRS_FOGSTART, FloatBits(0));
  dev.SetRenderState(D3DRS_FOGEND, FloatBits(2));
  // Its depth equals the cleared 1 and still passes. The fog factor is (2 - 1) / 2 = 0.5, so red
  // and green drop to 128 and blue stays 255.
  ColorQuad(1, 0xFFFFFFFFu);  // camera z 1: half way
  EXPECT_EQ(Count(0x8080FFu), 256);
  dev.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
  dev.SetRenderState(D3DRS_FOGDENSITY, FloatBits(std::log(4.0f)));
  ColorQuad(0.5f, 0xFFFFFFFFu);  // e^-(ln 4 / 2) = 0.5
  EXPECT_EQ(Count(0x8080FFu), 256);
}

TEST_F(DeviceTest, CullModesDropTheFacesTheyName) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  const ColorVertex cw[3] = {{-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}};
  // Swapping the last two corners reverses the winding and keeps the area.
  const ColorVertex ccw[3] = {cw[0], cw[2], cw[1]};
  const struct {
    std::uint32_t mode;
    bool cw_drawn, ccw_drawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
  dev.SetVertexShader(kColorFVF);
  for (const auto& c : cases) {
    dev.SetRenderState(D3DRS_CULLMODE, c.mode);
    for (int which = 0; which < 2; ++which) {
      // Cleared before each draw, or the pixels of an earlier triangle would be counted for a
      // culled one.
      dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
      dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, which ? ccw : cw, sizeof(ColorVertex));
      EXPECT_EQ(Count(0xFFFFFFu) > 0, which ? c.ccw_drawn : c.cw_drawn) << c.mode << " " << which;
    }
  }
}

TEST_F(DeviceTest, ClippingKeepsTheVisiblePartOfBadTriangles) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  dev.SetVertexShader(kColorFVF);
  // Half the triangle lies in front of the near plane (z < 0).
  const ColorVertex near[3] = {{-1, 1, -1, 0xFFFFFFFFu}, {1, 1, 1, 0xFFFFFFFFu}, {1, -1, 1, 0xFFFFFFFFu}};
  // The edges from the first corner run from z = -1 to 1 and meet z = 0 half way, at (0, 1) and
  // (0, 0); the part before that is cut off.
  dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, near, sizeof(ColorVertex));
  const int kept = Count(0xFFFFFFu);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 120);  // the whole triangle would cover 120
  // Huge: covers the viewport; NaN: draws nothing.
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  const ColorVertex huge[3] = {{-1e7f, 1e7f, 0.5f, 0xFFFFFFFFu}, {1e7f, 1e7f, 0.5f, 0xFFFFFFFFu},
                               {0, -1e7f, 0.5f, 0xFFFFFFFFu}};
  dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, huge, sizeof(ColorVertex));
  EXPECT_EQ(Count(0xFFFFFFu), 256);
  // Beyond float range after the transform: clipped or dropped, never undefined.
  for (float big : {1e30f, 3e38f}) {
    const ColorVertex vast[3] = {{-big, big, 0.5f, 0xFFFFFFFFu}, {big, big, 0.5f, 0xFFFFFFFFu},
                                 {0, -big, 0.5f, 0xFFFFFFFFu}};
    // No pixel is checked here. 3e38 is close to the float limit of about 3.4e38, so a difference
    // such as big - (-big) overflows; the draws have to come through that, and the clear
    // afterwards removes what they left.
    dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vast, sizeof(ColorVertex));
    dev.DrawPrimitiveUP(D3DPT_LINELIST, 1, vast, sizeof(ColorVertex));
  }
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  // The NaN sits in the first corner, which the triangle, the line and the point all use.
  const ColorVertex bad[3] = {{nan, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}};
  dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, bad, sizeof(ColorVertex));
  dev.DrawPrimitiveUP(D3DPT_LINELIST, 1, bad, sizeof(ColorVertex));
  dev.DrawPrimitiveUP(D3DPT_POINTLIST, 1, bad, sizeof(ColorVertex));
  EXPECT_EQ(Count(0), 256);
}

TEST_F(DeviceTest, WireframeAndPointFillDrawEdgesAndCorners) {
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  dev.SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  // 0.75 maps to (0.75 + 1) * 8 = 14 and -0.75 to 2.
  const ColorVertex tri[3] = {{-0.75f, 0.75f, 0.5f, 0xFFFFFFFFu}, {0.75f, 0.75f, 0.5f, 0xFFFFFFFFu},
                              {-0.75f, -0.75f, 0.5f, 0xFFFFFFFFu}};
  dev.SetVertexShader(kColorFVF);
  dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
  // Corners at pixels 2 and 14: the top edge covers 2..13 of row 2 and nothing inside.
  for (int x = 2; x < 14; ++x) EXPECT_EQ(dev.Pixel(x, 2), 0xFFFFFFu) << x;
  EXPECT_EQ(dev.Pixel(5, 5), 0u);
  dev.Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  dev.SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
  dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
  // One pixel for each corner. The depth buffer was not cleared with the target, and the corners
  // at the same depth still pass.
  EXPECT_EQ(Count(0xFFFFFFu), 3);
  EXPECT_EQ(dev.Pixel(2, 2), 0xFFFFFFu);
}

TEST(DeviceThreads, BandsGiveTheOneThreadImageByteForByte) {
  // Filled once and shared by the three drawings, so that just the thread count differs. 3000
  // corners make 1000 triangles.
  std::vector<MeshVertex> v;
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> c(-3, 3), z(2, 8);
  for (int i = 0; i < 3000; ++i)
    v.push_back({c(rng), c(rng), z(rng), c(rng), c(rng), -1, c(rng), c(rng)});
  auto draw = [&](int threads) {
    // 157 rows divide evenly by neither 4 nor 7, so a split by rows leaves a remainder.
    Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 203, 157);
    dev.SetThreadCount(threads);
    dev.SetTransform(D3DTS_PROJECTION, D3DXMatrixPerspectiveFovLH(0.9f, 1, 1, 100));
    dev.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Blending makes a pixel depend on the order of the triangles over it, so a band that took
    // them in another order would show.
    dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3DMATERIAL8 m;
    m.Diffuse = {0.8f, 0.6f, 0.3f, 0.6f};
    dev.SetMaterial(m);
    dev.LightEnable(0, true);
    dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1, 0);
    dev.SetVertexShader(kMeshFVF);
    dev.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1000, v.data(), sizeof(MeshVertex));
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 157; ++y)
      for (int x = 0; x < 203; ++x) out.push_back(dev.Pixel(x, y));
    return out;
  };
  const auto one = draw(1);
  EXPECT_EQ(draw(4), one);
  EXPECT_EQ(draw(7), one);
}

TEST(DeviceLifecycle, ResetRestoresDefaultsKeepsTexturesAndIsRefusedInAScene) {
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 0, 0);
  EXPECT_EQ(dev.BackBufferWidth(), 1);  // a zero-size window still gets a buffer
  auto tex = std::make_shared<Direct3DTexture8>(1, 1);
  dev.SetTexture(0, tex);
  // These states are moved off their defaults, so that the later checks can see what Reset puts
  // back.
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  dev.SetTransform(D3DTS_WORLD, D3DXMatrixTranslation(1, 2, 3));
  dev.LightEnable(3, true);
  ASSERT_EQ(dev.BeginScene(), D3D_OK);
  // Refused while a scene is open, and the refusal must leave state and size untouched; after
  // EndScene the same kind of call succeeds.
  EXPECT_EQ(dev.Reset(D3DPRESENT_PARAMETERS{}, 8, 8), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev.GetRenderState(D3DRS_LIGHTING), 0u);  // nothing changed
  EXPECT_EQ(dev.BackBufferWidth(), 1);
  ASSERT_EQ(dev.EndScene(), D3D_OK);
  ASSERT_EQ(dev.Reset(D3DPRESENT_PARAMETERS{}, 8, 6), D3D_OK);
  EXPECT_EQ(dev.GetRenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(dev.GetRenderState(D3DRS_CULLMODE), D3DCULL_CCW);
  EXPECT_TRUE(D3DXMatrixIsIdentity(dev.GetTransform(D3DTS_WORLD)));
  EXPECT_FALSE(dev.GetLightEnable(3));
  EXPECT_EQ(dev.GetTexture(0), tex);
  EXPECT_EQ(dev.GetViewport().Width, 8u);
  EXPECT_EQ(dev.GetViewport().Height, 6u);
}

TEST(DeviceLifecycle, LostDevicePresentAndClosedWindows) {
  platform::HeadlessPictureBox box(4, 4);
  D3DPRESENT_PARAMETERS pp;
  pp.hDeviceWindow = box.hWnd();
  Direct3DDevice8 dev(pp, 4, 4);
  dev.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1, 0);
  EXPECT_EQ(dev.Present(), D3D_OK);  // not registered: a closed window, nothing happens
  EXPECT_EQ(box.RefreshCount(), 0);
  SetPresentWindow(box.hWnd(), &box);
  EXPECT_EQ(dev.Present(), D3D_OK);
  // GDI keeps red in the low byte, so the colour is built with RGB() instead of compared as
  // 0x102030.
  EXPECT_EQ(box.Pixel(2, 1), platform::gdi::RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(box.RefreshCount(), 1);
  SetPresentWindow(box.hWnd(), nullptr);
  // Lost and not yet ready for a reset: Reset fails until LoseDevice(true) moves the device on to
  // D3DERR_DEVICENOTRESET.
  dev.LoseDevice(false);
  EXPECT_EQ(dev.TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev.Present(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev.Reset(pp, 4, 4), D3DERR_INVALIDCALL);
  dev.LoseDevice(true);
  EXPECT_EQ(dev.TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev.Reset(pp, 4, 4), D3D_OK);
  EXPECT_EQ(dev.TestCooperativeLevel(), D3D_OK);
}

TEST(DeviceLifecycle, SubsetsDrawTheirFacesAndTheRecorderKeepsStateOrder) {
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, 8, 8);
  std::vector<DeviceCall> calls;
  dev.SetCallRecorder(&calls);
  dev.SetRenderState(D3DRS_LIGHTING, 0);
  dev.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  D3DXMesh mesh(2, 4, D3DXMESH_MANAGED);
  // Two triangles, (0, 1, 2) upper right and (0, 2, 3) lower left, share these corners; the
  // members left out get their default values.
  const MeshVertex v[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}};
  std::copy(std::begin(v), std::end(v), mesh.Vertices().begin());
  const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  mesh.SetIndices(idx);
  // Puts the second face into subset 1 and leaves the first out of it, which is why drawing subset
  // 1 leaves pixel (7, 0) black.
  mesh.Attributes()[1] = 1;
  dev.DrawSubset(mesh, 1);  // the lower-left half only
  EXPECT_EQ(dev.Pixel(0, 7), 0xFFFFFFu);
  EXPECT_EQ(dev.Pixel(7, 0), 0u);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "SetRenderState");
  EXPECT_EQ(calls[0].what, D3DRS_LIGHTING);
  EXPECT_EQ(calls[1].what, D3DRS_CULLMODE);
  EXPECT_EQ(calls.back().name, "Draw");
}

}  // namespace
}  // namespace mdv::scene3d
