// Whole terrain frames through the device, pinned by a digest of their pixels and depths:
// the vertex and pixel stages may get faster, never different.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "scene3d/device/device.h"
#include "scene3d/mesh.h"
#include "scene3d/tests/terrain_fixture.h"

namespace mdv::scene3d {
namespace {

enum Look { kGouraud, kFlat, kSpecular, kTexturedFoggedBlended, kWireframe };

// Renders one frame on a device of its own and folds the colour and depth of each pixel into one
// 64-bit number. No device state carries over between calls, so two results can be compared by
// their arguments alone.
std::uint64_t FrameDigest(int triangles, Look look, int threads, const D3DVECTOR& eye) {
  constexpr int kW = 480, kH = 270;
  const auto meshes = test::Terrain(triangles, 4);
  Direct3DDevice8 dev(D3DPRESENT_PARAMETERS{}, kW, kH);
  dev.SetThreadCount(threads);
  dev.SetTransform(D3DTS_PROJECTION,
                   D3DXMatrixPerspectiveFovLH(3.1415f / 4, float(kH) / kW, 1, 3000));
  dev.SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH(eye, {0, 0, -40}, {0, 1, 0}));
  dev.SetRenderState(D3DRS_AMBIENT, 0x10101010u);
  D3DLIGHT8 sun;
  sun.Direction = {0.3f, -1, 0.4f};
  sun.Specular = {1, 1, 1, 1};
  dev.SetLight(0, sun);
  dev.LightEnable(0, true);
  D3DMATERIAL8 m;
  // Only the blended look gets an alpha below 1; the other looks leave the blend states at the
  // device's defaults.
  m.Diffuse = {0.6f, 0.7f, 0.4f, look == kTexturedFoggedBlended ? 0.7f : 1.0f};
  m.Ambient = {1, 1, 1, 1};
  m.Specular = {0.5f, 0.5f, 0.5f, 1};
  m.Power = 12;
  dev.SetMaterial(m);
  if (look == kFlat) dev.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  if (look == kSpecular) dev.SetRenderState(D3DRS_SPECULARENABLE, 1);
  if (look == kWireframe) dev.SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  if (look == kTexturedFoggedBlended) test::TextureFogAndBlend(dev);
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1, 0);
  dev.BeginScene();
  for (const auto& mesh : meshes) dev.DrawSubset(*mesh, 0);
  dev.EndScene();
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Takes the low byte first by shifting, so the digest does not depend on the machine's byte
  // order. Each step builds on the one before, so the order of the values counts too.
  auto mix = [&h](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      mix(dev.Pixel(x, y));
      // The bit pattern goes in, not a rounded number, so a change in the last bit of a single
      // depth shows in the digest.
      mix(FloatBits(dev.Depth(x, y)));
    }
  return h;
}

TEST(TerrainFrame, PixelsAndDepthsKeepTheirDigest) {
  struct Case {
    int triangles;
    Look look;
    D3DVECTOR eye;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {10000, kGouraud, {0, 420, -520}, 0x7f8e7450881de723ull},
      {100000, kGouraud, {0, 420, -520}, 0x5b062e5838065c05ull},
      {100000, kGouraud, {0, 60, -300}, 0x6ff4373b381a7c90ull},  // the near plane and the sides cut triangles
      {10000, kFlat, {0, 420, -520}, 0x994fcd14229d3759ull},
      {10000, kSpecular, {0, 420, -520}, 0x4de3b53fe61d1274ull},
      {10000, kTexturedFoggedBlended, {0, 420, -520}, 0x9d9a285b277ac849ull},
      {10000, kWireframe, {0, 420, -520}, 0x955c0f4724689ff2ull},
  };
  for (const Case& c : cases) {
    // The look prints as its enum number: "look 3" is kTexturedFoggedBlended.
    SCOPED_TRACE(testing::Message() << c.triangles << " look " << c.look);
    const std::uint64_t one = FrameDigest(c.triangles, c.look, 1, c.eye);
    EXPECT_EQ(one, c.digest);
    // Compared with the one-thread result, not with the stored digest: a changed picture fails
    // only the check above, and a difference between thread counts fails only this one.
    EXPECT_EQ(FrameDigest(c.triangles, c.look, 4, c.eye), one);  // bands draw the same frame
  }
}

}  // namespace
}  // namespace mdv::scene3d
