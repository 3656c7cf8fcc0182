/*
 * Refines a triangle mesh by butterfly subdivision, where old vertices stay in place and new ones
 * are computed on the edges. ButterflySubdivide turns the triangle list into vertex numbers, and
 * each pass rebuilds the corner table from them, pairs corners across shared edges, makes the edge
 * points and cuts the triangles into a new number list. New vertices go to the shared grid vertex
 * list, which also supplies the coordinates when the triangle list is rewritten at the end. Within
 * a pass the order is fixed: edge points need the twins, and the cutting needs the edge points.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "terrain/generators/butterfly_p.h"
#include "terrain/generators/generators.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {

namespace butterfly {

namespace {

// Runs only once the twins are final, because it copies them from the neighbouring corners. A
// missing twin carries over as 0, which EdgePointOf reads as a missing wing.
void LinkTwins(std::vector<ButterflyCorner>& c) {
  for (std::size_t i = 1; i < c.size(); ++i) {
    c[i].PrevTwin = c[At(c[i].Prev)].Twin;
    c[i].NextTwin = c[At(c[i].Next)].Twin;
  }
}

}  // namespace

// Quadratic in the corner count. When more than two corners share an edge, a later match
// overwrites an earlier one: corners 4, 9 and 15 end as 4 to 9, 9 to 15 and 15 to 9, so twins are
// mutual only where two corners meet.
void PairCornerTwinsPlain(std::vector<ButterflyCorner>& c) {
  const auto count = static_cast<std::int32_t>(c.size()) - 1;
  auto v = [&](std::int32_t k) { return c[At(k)].Vertex; };
  for (std::int32_t i = 1; i <= count - 1; ++i) {
    const std::int32_t ni = v(c[At(i)].Next), pi = v(c[At(i)].Prev);
    for (std::int32_t j = i + 1; j <= count; ++j) {
      const std::int32_t nj = v(c[At(j)].Next), pj = v(c[At(j)].Prev);
      if ((ni == pj && pi == nj) || (ni == nj && pi == pj)) {
        c[At(i)].Twin = j;
        c[At(j)].Twin = i;
        break;
      }
    }
  }
  LinkTwins(c);
}

void PairCornerTwins(std::vector<ButterflyCorner>& c) {
  const auto count = static_cast<std::int32_t>(c.size()) - 1;
  if (count < 2) {
    LinkTwins(c);
    return;
  }
  // Corners by the lower vertex of their edge (a stable counting sort keeps corner
  // order), each bucket then by the higher one: a group holds the corners of one edge
  // in corner order, and the plain loop pairs each with the next in its group.
  std::int32_t top = 0;
  for (std::int32_t i = 1; i <= count; ++i) top = std::max(top, c[At(i)].Vertex);
  std::vector<std::int32_t> lo(At(count) + 1), hi(At(count) + 1);
  // Two slots more than the highest vertex number: counts go in one place up, so after the running
  // sum bucket k spans start[k] to start[k + 1]. Lower vertices 1, 1, 2 with top 3 give 0, 0, 2,
  // 3, 3, so bucket 1 holds positions 0 and 1.
  std::vector<std::int32_t> start(At(top) + 2, 0);
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::int32_t a = c[At(c[At(i)].Next)].Vertex, b = c[At(c[At(i)].Prev)].Vertex;
    lo[At(i)] = std::min(a, b);
    hi[At(i)] = std::max(a, b);
    ++start[At(lo[At(i)]) + 1];
  }
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::int32_t> order(At(count));
  // The write positions advance in a copy, since start is still needed for the bucket bounds
  // below.
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (std::int32_t i = 1; i <= count; ++i) order[At(fill[At(lo[At(i)])]++)] = i;
  for (std::size_t k = 0; k + 1 < start.size(); ++k) {
    const auto first = order.begin() + start[k], last = order.begin() + start[k + 1];
    if (last - first < 2) continue;
    // Stability matters: corners of one edge must stay in corner order, or the twins would differ
    // from those of the plain loop.
    std::stable_sort(first, last, [&](std::int32_t x, std::int32_t y) { return hi[At(x)] < hi[At(y)]; });
    for (auto it = first; it + 1 < last; ++it) {
      if (hi[At(*it)] != hi[At(*(it + 1))]) continue;
      c[At(*it)].Twin = *(it + 1);
      c[At(*(it + 1))].Twin = *it;
    }
  }
  LinkTwins(c);
}

}  // namespace butterfly

namespace {

using butterfly::ButterflyCorner;

struct Vec {
  double x, y, z;
};

Vec Of(const TerrainPoint& p) { return {p.X, p.Y, p.Z}; }

// The butterfly point of the edge opposite corner h.
Vec EdgePointOf(const std::vector<ButterflyCorner>& c, std::int32_t h) {
  const std::vector<TerrainPoint>& v = GridVertices();
  auto vert = [&](std::int32_t corner) { return Of(v[At(c[At(corner)].Vertex)]); };
  const Vec a = vert(c[At(h)].Prev), b = vert(c[At(h)].Next);
  const std::int32_t h2 = c[At(h)].Twin;
  // A border edge has no far side, so its point is the plain midpoint.
  if (h2 == 0) return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
  const Vec cc = vert(h), d = vert(h2);
  const std::int32_t wings[4] = {c[At(h)].NextTwin, c[At(h)].PrevTwin, c[At(h2)].PrevTwin,
                                 c[At(h2)].NextTwin};
  if (wings[0] == 0 || wings[1] == 0 || wings[2] == 0 || wings[3] == 0) {
    // A wing is missing at the border: the four-point rule, which also keeps planes.
    return {3.0 / 8 * (a.x + b.x) + 1.0 / 8 * (cc.x + d.x),
            3.0 / 8 * (a.y + b.y) + 1.0 / 8 * (cc.y + d.y),
            3.0 / 8 * (a.z + b.z) + 1.0 / 8 * (cc.z + d.z)};
  }
  const Vec e = vert(wings[0]), f = vert(wings[1]), g = vert(wings[2]), k = vert(wings[3]);
  // The weights add up to 1 (two halves, two eighths, minus four sixteenths), so a flat area stays
  // flat. The result can leave the range of its inputs: with a, b, cc and d at height 8 and the
  // wings at 0 it is 8 + 2 - 0 = 10.
  return {(a.x + b.x) / 2 + (cc.x + d.x) / 8 - (e.x + f.x + g.x + k.x) / 16,
          (a.y + b.y) / 2 + (cc.y + d.y) / 8 - (e.y + f.y + g.y + k.y) / 16,
          (a.z + b.z) / 2 + (cc.z + d.z) / 8 - (e.z + f.z + g.z + k.z) / 16};
}

std::int32_t Append(const Vec& p) { return AppendGridVertex({p.x, p.y, p.z, 0}); }

void ComputeEdgePoints(std::vector<ButterflyCorner>& c) {
  for (std::size_t h = 1; h < c.size(); ++h) {
    // Already set through the twin; a second point here would give the two triangles different
    // vertices on their common edge.
    if (c[h].EdgePoint != 0) continue;
    const std::int32_t p = Append(EdgePointOf(c, static_cast<std::int32_t>(h)));
    c[h].EdgePoint = p;
    if (c[h].Twin != 0) c[At(c[h].Twin)].EdgePoint = p;
  }
}

// Makes a point only where it would bend the surface enough. An unsplit edge keeps EdgePoint 0, so
// it is tested again from its twin, and that later verdict is again written to both sides.
void ComputeEdgePointsAdaptive(std::vector<ButterflyCorner>& c) {
  for (std::size_t h = 1; h < c.size(); ++h) {
    if (c[h].EdgePoint != 0) continue;
    const Vec p = EdgePointOf(c, static_cast<std::int32_t>(h));
    const TerrainPoint& a = GridVertices()[At(c[At(c[h].Prev)].Vertex)];
    const TerrainPoint& b = GridVertices()[At(c[At(c[h].Next)].Vertex)];
    const double dx = p.x - (a.X + b.X) / 2, dy = p.y - (a.Y + b.Y) / 2, dz = p.z - (a.Z + b.Z) / 2;
    const double ex = a.X - b.X, ey = a.Y - b.Y, ez = a.Z - b.Z;
    // The point must lie more than a sixteenth of the edge length from the midpoint: over 1 unit
    // for an edge of length 16. Border edges get exactly the midpoint and so are not split.
    const bool split = std::sqrt(ex * ex + ey * ey + ez * ez) / 16 < std::sqrt(dx * dx + dy * dy + dz * dz);
    const std::int32_t twin = c[h].Twin;
    c[h].Split = split;
    if (twin != 0) c[At(twin)].Split = split;
    if (!split) continue;
    // The references a and b point into the vertex list, so they are not used after this call
    // lengthens it.
    const std::int32_t index = Append(p);
    c[h].EdgePoint = index;
    if (twin != 0) c[At(twin)].EdgePoint = index;
  }
}

// Writes vertex numbers in threes after an unused slot 0, the layout the next pass reads. The
// pieces keep the winding of A, B, C in all eight cases.
void SplitTriangles(std::vector<ButterflyCorner>& c, bool adaptive, std::vector<std::int32_t>& out) {
  out.assign(1, 0);
  out.reserve(c.size() * (adaptive ? 2 : 4));
  auto add = [&](std::int32_t a, std::int32_t b, std::int32_t d) { out.insert(out.end(), {a, b, d}); };
  for (std::size_t h = 1; h < c.size(); ++h) {
    if (!c[h].Active) continue;
    const std::int32_t next = c[h].Next, prev = c[h].Prev;
    // Clearing all three corners makes the loop handle a triangle once, from the first corner it
    // meets.
    c[h].Active = c[At(next)].Active = c[At(prev)].Active = false;
    const std::int32_t A = c[h].Vertex, B = c[At(next)].Vertex, C = c[At(prev)].Vertex;
    // A corner holds the point of the edge opposite it, so A's corner gives the point on BC.
    const std::int32_t mBC = c[h].EdgePoint, mCA = c[At(next)].EdgePoint, mAB = c[At(prev)].EdgePoint;
    const bool bc = !adaptive || c[h].Split, ca = !adaptive || c[At(next)].Split,
               ab = !adaptive || c[At(prev)].Split;
    if (bc && ca && ab) {
      add(A, mAB, mCA);
      add(mAB, B, mBC);
      add(mCA, mBC, C);
      add(mBC, mCA, mAB);
    } else if (bc && ca) {
      // With two edges split, one corner triangle is cut off and the remaining quadrilateral is
      // divided by a diagonal, here from A to mBC.
      add(A, B, mBC);
      add(A, mBC, mCA);
      add(mCA, mBC, C);
    } else if (bc && ab) {
      add(A, mBC, C);
      add(A, mAB, mBC);
      add(mAB, B, mBC);
    } else if (ca && ab) {
      add(A, mAB, mCA);
      add(mAB, C, mCA);
      add(mAB, B, C);
    } else if (bc) {
      add(A, B, mBC);
      add(A, mBC, C);
    } else if (ca) {
      add(A, B, mCA);
      add(B, C, mCA);
    } else if (ab) {
      add(A, mAB, C);
      add(mAB, B, C);
    } else {
      add(A, B, C);
    }
  }
}

}  // namespace

void ButterflySubdivide(std::int32_t nTimes, const std::string& mode) {
  std::string up = mode;
  for (char& ch : up) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (up != "GLOBAL" && up != "ADAPTIVE") return;
  const bool adaptive = up == "ADAPTIVE";
  std::vector<PointTriangle>& tris = ButterflyTriangles();
  if (tris.empty()) tris.resize(1);
  const std::int32_t vertex_count = GridVertexCount();
  // Vertex numbers from the points' T; a triangle naming no vertex of the list leaves
  // everything as it was.
  std::vector<std::int32_t> vertex(1, 0);
  vertex.reserve(tris.size() * 3 + 1);
  for (std::size_t t = 1; t < tris.size(); ++t) {
    for (const TerrainPoint* p : {&tris[t].V1, &tris[t].V2, &tris[t].V3}) {
      const double r = std::nearbyint(p->T);
      // Written as a negated range test so that a NaN is rejected too. Nothing has been appended
      // yet, so returning here leaves the mesh untouched.
      if (!(r >= 1 && r <= vertex_count)) return;
      vertex.push_back(static_cast<std::int32_t>(r));
    }
  }
  constexpr std::int64_t kMaxCorners = std::numeric_limits<std::int32_t>::max();
  std::vector<ButterflyCorner> corners;
  for (std::int32_t pass = 0; pass < nTimes; ++pass) {
    const auto count = static_cast<std::int64_t>(vertex.size()) - 1;
    // A global pass turns each triangle into four. If the corner numbers could then exceed 32
    // bits, refinement stops and the passes already made are kept.
    if (count * 4 > kMaxCorners) break;
    corners.assign(vertex.size(), {});
    for (std::int64_t k = 1; k <= count; ++k) {
      ButterflyCorner& r = corners[static_cast<std::size_t>(k)];
      const auto i = static_cast<std::int32_t>(k);
      // The first corner of the triangle: for i = 5 it is 5 - 4 % 3 = 4, so Next is 6 and Prev is
      // 4.
      const std::int32_t first = i - (i - 1) % 3;
      r.Vertex = vertex[static_cast<std::size_t>(k)];
      r.Next = i == first + 2 ? first : i + 1;
      r.Prev = i == first ? first + 2 : i - 1;
      r.Active = true;
    }
    butterfly::PairCornerTwins(corners);
    if (adaptive) {
      ComputeEdgePointsAdaptive(corners);
    } else {
      ComputeEdgePoints(corners);
    }
    SplitTriangles(corners, adaptive, vertex);
  }
  const std::vector<TerrainPoint>& v = GridVertices();
  const std::size_t triangles = (vertex.size() - 1) / 3;
  // Reached even when nTimes is 0 or less: the triangles are then rebuilt unchanged in number,
  // with their points taken afresh from the vertex list.
  tris.assign(triangles + 1, PointTriangle{});
  for (std::size_t t = 1; t <= triangles; ++t) {
    TerrainPoint* points[3] = {&tris[t].V1, &tris[t].V2, &tris[t].V3};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::int32_t index = vertex[3 * t - 2 + k];
      *points[k] = v[At(index)];
      // Appended vertices carry 0 in their last field, so the number is set here; a later call
      // finds its vertices through T.
      points[k]->T = index;
    }
  }
}

}  // namespace mdv::terrain
