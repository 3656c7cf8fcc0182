#pragma once
// Raster and colour routines of the mesh drawing, shared inside the terrain library
// (levelling maps and DEM shading paint with them too).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// `colour` with percent x 255 / 100 (rounded half to even) added to each of R, G and B,
// each held to 0..255. percent is first held to -100..100, written back.
std::int32_t AdjustBrightness(std::int32_t colour, std::int32_t& percent);

// Linear ramp over table[0..size - 1] (size >= 2): with n = size - 1, each channel
// starts at `from`'s, steps by (to - from) / n before every entry and is held to
// 0..255 as it goes, so entry 0 is one step past `from`, entry n - 1 reaches `to`
// and entry n is one step beyond, held. A table of fewer than 2 entries is left alone.
void FillColorRamp(std::int32_t from, std::int32_t to, std::span<std::int32_t> table);

// One solid 1-pixel line in `colour` from (x1, y1) to (x2, y2), end pixel excluded,
// through a pen made for the call; the DC's pen is restored.
void DrawLineDC(platform::gdi::HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                std::int32_t y2, std::int32_t colour);

// Samples the row y across the plan triangle A, B, C from xFrom stepping by stepX
// while x <= xTo. Samples count from the first one on, in or within the point test's
// tolerance of the outline, up to the first one outside after it. zs becomes
// {0, z1, ..., zcount} (slot 0 unused) with the plane elevation at each sample (0 for
// a triangle without plan area). When some sample counted, xFrom and xTo become the
// first and last counted x; otherwise both are left and count is 0.
void TriangleScanSpan(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C,
                      double y, double& xFrom, double& xTo, std::vector<double>& zs,
                      std::int32_t& count, double stepX);

// Walks over pixels start where the window begins and end where it ends: a box far
// outside the view walked millions of rows, or for ever where y + 1 == y in single
// precision.
//
// The first value of the walk from, from + 1, from + 2, ... that lies above `floor`.
// Below zero such a walk is exact, so the jump lands on the value the walk reaches.
double FirstStepAbove(double from, double floor);

// A row's samples run from the box's left edge by steps of 1; those that can mark a
// pixel of a window W wide (a sample marks the column before it, the run's last one
// also its own) lie from -2 to W + 1. cut_right: the box reaches past that.
struct PixelWalk {
  double from = 0;
  double to = 0;
  bool cut_right = false;
};
PixelWalk ClipWalk(double min_x, double max_x, float W);

// A finite box that meets the window W x H (with the walks' margin).
bool WithinReach(const Extents& box, float W, float H);

// The order in which the mesh paints its shaded relief and raster: the positions
// 0..n-1 of `keys` as the exchange sort "for i < j: swap rows i and j when key j <
// key i" leaves them, equal keys included, in O(n log n).
std::vector<std::int32_t> ExchangeSortOrder(std::span<const std::int32_t> keys);

}  // namespace mdv::terrain
