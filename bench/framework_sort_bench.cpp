// The framework's quicksorts on 1M keys beside std::sort of the same keys: random,
// sorted, reversed and all-equal input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/engineering/geometry.h"

namespace framework_sort_bench {

namespace {

using mdv::framework::Geometry;

constexpr int kCount = 1 << 20;

// Kind 0 is random, 1 ascending, 2 descending from kCount to 1, and anything else all equal. The
// fixed seed gives each benchmark the same random keys, so their times can be compared.
std::vector<double> Keys(int kind) {
  std::vector<double> v(kCount);
  std::mt19937_64 gen(42);
  for (int i = 0; i < kCount; ++i) {
    switch (kind) {
      case 0: v[static_cast<size_t>(i)] = std::uniform_real_distribution<double>(0, 1)(gen); break;
      case 1: v[static_cast<size_t>(i)] = i; break;
      case 2: v[static_cast<size_t>(i)] = kCount - i; break;
      default: v[static_cast<size_t>(i)] = 5; break;
    }
  }
  return v;
}

void BM_StdSort(benchmark::State& state) {
  const std::vector<double> keys = Keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The sort works in place, so each iteration needs a fresh unsorted copy, made while the clock
    // is stopped.
    state.PauseTiming();
    std::vector<double> v = keys;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_QuickSortD(benchmark::State& state) {
  const std::vector<double> keys = Keys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = keys;
    state.ResumeTiming();
    // The bounds are the first and last index, both included, unlike the past-the-end iterator of
    // std::sort.
    Geometry::QuickSortD(0, kCount - 1, v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_QuickSortD)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_QuickSort16(benchmark::State& state) {
  std::vector<int16_t> keys(kCount);
  std::mt19937 gen(7);
  // Keeps the low 16 bits of each draw. With 65,536 possible values for 1,048,576 keys, each value
  // occurs about 16 times, so this input is full of duplicates.
  for (auto& k : keys) k = static_cast<int16_t>(gen());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int16_t> v = keys;
    state.ResumeTiming();
    Geometry::QuickSort(0, kCount - 1, v);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_QuickSort16)->Unit(benchmark::kMillisecond);

void BM_QuickSort3(benchmark::State& state) {
  const std::vector<double> keys = Keys(static_cast<int>(state.range(0)));
  // A flat table of four doubles a row with the key in column 1 and zeros elsewhere; row 2 has its
  // key at index 9. The 4 passed to QuickSort3 matches this row width.
  std::vector<double> table(static_cast<size_t>(kCount) * 4);
  for (int i = 0; i < kCount; ++i) table[static_cast<size_t>(i) * 4 + 1] = keys[static_cast<size_t>(i)];
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = table;
    state.ResumeTiming();
    Geometry::QuickSort3(0, kCount - 1, v, 4);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_QuickSort3)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace framework_sort_bench
