#include "bench/yardstick.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace mdv::bench {

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double BestOfFive(F&& run) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

double SortSeconds(std::size_t n) {
  static std::map<std::size_t, double> cache;
  if (auto it = cache.find(n); it != cache.end()) return it->second;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(n);
  for (double& k : keys) k = u(rng);
  std::vector<double> copy;
  const double seconds = BestOfFive([&] {
    copy = keys;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  });
  return cache[n] = seconds;
}

double MemcpySeconds(std::size_t bytes) {
  static std::map<std::size_t, double> cache;
  if (auto it = cache.find(bytes); it != cache.end()) return it->second;
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  const double seconds = BestOfFive([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });
  return cache[bytes] = seconds;
}

}  // namespace mdv::bench
