#pragma once
// The corner table of the butterfly subdivision, for the tests: three corners per
// triangle (corners 3t - 2, 3t - 1, 3t of triangle t), slot 0 unused. A corner stands
// for a vertex of its triangle and for the edge opposite it.

#include <cstdint>
#include <vector>

namespace mdv::terrain::butterfly {

struct ButterflyCorner {
  std::int32_t Vertex = 0;
  std::int32_t Prev = 0;
  std::int32_t Next = 0;
  std::int32_t Twin = 0;       // the corner facing the same edge in the neighbour; 0 none
  std::int32_t EdgePoint = 0;  // the new vertex on the opposite edge; 0 until made
  std::int32_t PrevTwin = 0;
  std::int32_t NextTwin = 0;
  bool Active = false;
  bool Split = false;
};

// Each corner i takes as twin the first later corner j whose opposite edge joins the
// same two vertices (either way round), and j takes i; then PrevTwin and NextTwin.
// The plain reading compares all pairs; the fast one groups corners by their edge.
void PairCornerTwins(std::vector<ButterflyCorner>& corners);
void PairCornerTwinsPlain(std::vector<ButterflyCorner>& corners);

}  // namespace mdv::terrain::butterfly
