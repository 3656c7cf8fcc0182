/*
 * Makes a height field as separate meshes, and sets up a device for textured, fogged and blended
 * drawing. Each mesh is a band of rows with its own copy of the row it shares with the next band,
 * so it can be drawn alone.
 */
#include "scene3d/tests/terrain_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "scene3d/device/device.h"

namespace mdv::scene3d::test {

std::vector<D3DXMeshPtr> Terrain(int triangles, int pieces) {
  const int cells = static_cast<int>(std::sqrt(triangles / 2.0));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::vector<D3DXMeshPtr> out;
  // Rounded up, so the last band may be shorter: 70 rows in 4 pieces give 18, 18, 18 and 16. With
  // 5 rows the fourth band would start at 6, and the loop ends with three meshes.
  const int rows_per = (cells + pieces - 1) / pieces;
  for (int p = 0; p < pieces; ++p) {
    const int r0 = p * rows_per, r1 = std::min(cells, r0 + rows_per);
    if (r0 >= r1) break;
    const int nv = (r1 - r0 + 1) * (cells + 1), nf = 2 * (r1 - r0) * cells;
    auto m = std::make_shared<D3DXMesh>(nf, nv, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    auto v = m->Vertices();
    for (int r = r0; r <= r1; ++r)
      for (int c = 0; c <= cells; ++c) {
        // Shifts stay within 0.3 of a cell, so neighbours in a row keep their order; the edge
        // columns multiply the shift by 0 and stay at -500 and 500.
        const float x = (c + jitter(rng) * (c > 0 && c < cells)) * 1000.0f / cells - 500;
        const float y = r * 1000.0f / cells - 500;
        const float z = 40 * std::sin(x / 90) * std::cos(y / 70);
        v[(r - r0) * (cells + 1) + c] = {x, z, y, 0, 1, 0, x / 100, y / 100};
      }
    std::vector<std::uint32_t> idx;
    for (int r = 0; r < r1 - r0; ++r)
      for (int c = 0; c < cells; ++c) {
        const std::uint32_t a = r * (cells + 1) + c, b = a + 1, d = a + cells + 1, e = d + 1;
        idx.insert(idx.end(), {a, d, b, b, d, e});
      }
    m->SetIndices(idx);
    m->ComputeNormals();
    out.push_back(m);
  }
  return out;
}

void TextureFogAndBlend(Direct3DDevice8& dev) {
  auto tex = std::make_shared<Direct3DTexture8>(64, 64);
  // i / 8 changes parity every 8 texels along a row and i / 512 every 8 rows, which makes 8 by 8
  // squares.
  for (std::size_t i = 0; i < tex->Texels().size(); ++i)
    tex->Texels()[i] = ((i / 8 + i / 512) % 2) ? 0xFFE0D0B0u : 0xFF806040u;
  dev.SetTexture(0, tex);
  dev.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  dev.SetRenderState(D3DRS_FOGENABLE, 1);
  dev.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  dev.SetRenderState(D3DRS_FOGSTART, FloatBits(300));
  dev.SetRenderState(D3DRS_FOGEND, FloatBits(1400));
  dev.SetRenderState(D3DRS_FOGCOLOR, 0xFFC0C8D0u);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

}  // namespace mdv::scene3d::test
