#include "program/services/random_keys.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "base/numbers.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::program {

namespace {

// One generator for the process. Reseeding from the clock at every call
// gave two keys asked for within one clock tick the same value.
double Draw() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{static_cast<std::uint64_t>(device()), now};
    return std::mt19937_64(seed);
  }();
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

std::string Hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string RandomName() {
  const std::int32_t h1 = base::CLng(Draw() * 640000 + 1);
  const std::int32_t h2 = base::CLng(Draw() * 640000 + 1);
  return "{" + Hex(h1) + "-" + Hex(h2) + "}";
}

void RandomGroupAll(terrain::TriangleMesh& mesh) {
  const std::int32_t group = base::CLng(Draw() * 6000000) + 1;
  for (std::int32_t t = 1; t <= mesh.TriangleCount(); ++t) mesh.SetGroup(t, group);
}

}  // namespace mdv::program
