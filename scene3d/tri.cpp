/*
 * Splits a polygon outline into triangles, as a fan when it is convex and otherwise by cutting
 * ears, corners whose triangle holds no other corner. Points are added first; Triangola then turns
 * the outline if needed, hands ClipEars a ring of point numbers counted from 1, and stores the
 * list that GetTriangle reads. Each geometric decision goes through CornerTurn, whose rounding
 * makes very small turns count as straight.
 */
#include "scene3d/tri.h"

#include <algorithm>

#include "base/error.h"
#include "base/numbers.h"

namespace mdv::scene3d {

void clsTri::AddPoint(float x, float y) {
  // Point numbers are 16-bit and start at 1, so 32767 is the last one that fits.
  if (nv == 32767) throw base::Error(6, "Overflow");
  ++nv;
  x_.push_back(x);
  y_.push_back(y);
}

void clsTri::GetTriangle(std::int16_t i, std::int16_t& a, std::int16_t& b, std::int16_t& c) const {
  if (i < 0 || static_cast<std::size_t>(i) >= triangles_.size())
    throw base::Error(9, "Subscript out of range");
  const auto& t = triangles_[static_cast<std::size_t>(i)];
  a = t[0];
  b = t[1];
  c = t[2];
}

std::int32_t clsTri::CornerTurn(std::int32_t a, std::int32_t b, std::int32_t c) const {
  const std::size_t ia = static_cast<std::size_t>(a - 1), ib = static_cast<std::size_t>(b - 1),
                    ic = static_cast<std::size_t>(c - 1);
  const double dx1 = double(x_[ib]) - x_[ia], dy1 = double(y_[ib]) - y_[ia];
  const double dx2 = double(x_[ic]) - x_[ia], dy2 = double(y_[ic]) - y_[ia];
  // Only dx1 and dy1 are made whole before the products; CLng raises 6 past 32 bits.
  const std::int32_t r = base::CLng(base::CLng(dx1) * dy2 - base::CLng(dy1) * dx2);
  return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

bool clsTri::Triangola() {
  if (nv < 3) return false;
  // The stored points themselves are reversed, so triangle numbers refer to the reversed list from
  // here on.
  if (CornerTurn(1, 2, 3) < 0) {
    std::reverse(x_.begin(), x_.end());
    std::reverse(y_.begin(), y_.end());
  }
  std::vector<std::int16_t> ring(static_cast<std::size_t>(nv));
  for (std::int16_t k = 0; k < nv; ++k) ring[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k + 1);
  // Entry test: the first ring point not collinear with the first two must turn left.
  for (std::size_t k = 2; k < ring.size(); ++k) {
    const std::int32_t t = CornerTurn(ring[0], ring[1], ring[k]);
    if (t == 0) continue;
    if (t < 0) {
      triangles_.clear();
      nTriangles = 0;
      return false;
    }
    break;
  }
  std::vector<std::array<std::int16_t, 3>> out;
  out.reserve(static_cast<std::size_t>(nv) - 2);
  const std::int32_t n = ClipEars(ring, out);
  if (n > 0) {
    triangles_ = std::move(out);
    nTriangles = static_cast<std::int16_t>(n);
  } else {
    triangles_.clear();
    nTriangles = 0;
  }
  return nTriangles != 0;
}

std::int32_t clsTri::ClipEars(std::vector<std::int16_t>& ring,
                              std::vector<std::array<std::int16_t, 3>>& out) const {
  std::size_t k = ring.size();
  if (k < 3) return -1;
  if (k == 3) {
    // No turn is tested here, so three points on one line still give a triangle.
    out.push_back({ring[0], ring[1], ring[2]});
    return 1;
  }
  std::vector<std::int32_t> turn(k, 0);
  bool convex = true;  // set once: a pass restarted after a drop does not set it again
  for (bool again = true; again && k >= 3;) {
    again = false;
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t j = (i + 1) % k, l = (j + 1) % k;
      turn[j] = CornerTurn(ring[i], ring[j], ring[l]);
      if (turn[j] == 0) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(j));
        turn.erase(turn.begin() + static_cast<std::ptrdiff_t>(j));
        --k;
        // A drop changes the turn at both neighbours, so the pass starts over.
        again = true;
        break;
      }
      if (turn[j] < 0) convex = false;
    }
  }
  if (k < 3) return -1;
  if (convex) {
    for (std::size_t i = 0; i + 2 < k; ++i) out.push_back({ring[0], ring[i + 1], ring[i + 2]});
    return static_cast<std::int32_t>(k - 2);
  }
  std::vector<std::size_t> next(k);
  for (std::size_t i = 0; i < k; ++i) next[i] = (i + 1) % k;
  std::size_t prev = 0, a = next[prev], b = next[a], c = next[b];
  auto turn_of = [&](std::size_t p, std::size_t q, std::size_t r) { return CornerTurn(ring[p], ring[q], ring[r]); };
  for (std::size_t m = k; m >= 3; --m) {
    const std::size_t tries = m + 1;
    for (std::size_t attempt = 0; attempt < tries; ++attempt) {
      const std::int32_t A = ring[a], B = ring[b], C = ring[c];
      bool ear = turn[b] > 0;
      // Bounded by the ring's size, so a broken link can never spin.
      for (std::size_t q = next[c], steps = 0; ear && q != a && steps < k; q = next[q], ++steps) {
        const std::int32_t P = ring[q];
        // A point on an edge gives a turn of 0, not a negative one, so it counts as inside and
        // blocks the ear.
        const bool outside = P == A || P == B || P == C || CornerTurn(A, B, P) < 0 ||
                             CornerTurn(B, C, P) < 0 || CornerTurn(C, A, P) < 0;
        if (!outside) ear = false;
      }
      if (ear) out.push_back({static_cast<std::int16_t>(A), static_cast<std::int16_t>(B), static_cast<std::int16_t>(C)});
      if (ear || turn[b] == 0) {
        next[a] = c;
        b = c;
        c = next[c];
        // Cutting an ear narrows the angle at its two neighbours, so a left turn stays one and
        // only the other corners need a new test.
        if (turn[a] <= 0) turn[a] = turn_of(prev, a, b);
        if (turn[b] <= 0) turn[b] = turn_of(a, b, c);
        // In the L (0, 0), (20, 0), (20, 10), (10, 10), (10, 20), (0, 20), cutting {4, 5, 6}
        // leaves corner 4 on the line from 2 to 6. It is unlinked without a triangle, and m drops
        // once more for it.
        while (turn[a] == 0 && m > 2) {
          next[prev] = b;
          a = b;
          b = c;
          c = next[c];
          --m;
        }
        while (turn[b] == 0 && m > 2) {
          next[a] = c;
          b = c;
          c = next[c];
          --m;
        }
        break;
      }
      prev = a;
      a = b;
      b = c;
      c = next[c];
    }
    if (m < 3) break;
  }
  return static_cast<std::int32_t>(out.size());
}

}  // namespace mdv::scene3d
