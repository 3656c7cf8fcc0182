#pragma once
// The places a command's test runs a survey at: the origin and national-grid origins,
// where a coordinate keeps about a nanometre and a product of two keeps nothing below
// the millimetre. Results are compared after the shift back.

namespace mdv::test {

struct Origin {
  double x, y;
};

inline constexpr Origin kOrigins[] = {{0, 0}, {3'500'000, 6'200'000}, {2'618'400, 1'187'300}};

}  // namespace mdv::test
