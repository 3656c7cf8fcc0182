// Accelerogram import: the lines of a text read, extracted and resampled at half the
// step, and a record read by separator, at 5k, 30k and 100k samples, beside the
// yardstick of splitting the same lines with two strtod per line. Time per sample
// should stay flat as the record grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engineering/accelerogram.h"

namespace accelerogram_bench {

namespace {

using namespace mdv::framework;

// The values come from plain arithmetic, so each run parses the same text. The remainder lies in 0
// to 2000, which gives accelerations from -0.3 to 0.3: for i = 1, 7919 % 2001 is 1916, less 1000
// is 916, written as 0.274800. The product has to fit an int, which holds for i up to 271181.
std::string RecordText(int n) {
  std::string text = "time acceleration\r\n";
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.3f %.6f\r\n", i * 0.01, 0.3 * ((i * 7919) % 2001 - 1000) / 1000.0);
    text += line;
  }
  return text;
}

// Called after the timed loop, when iterations() is final. The items are samples, so the rates of
// different record sizes can be compared directly.
void Counters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SplitStrtodYardstick(benchmark::State& state) {
  const std::string text = RecordText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<float> t, a;
    const char* p = text.c_str();
    while (*p) {
      char* end = nullptr;
      // On the header line neither call finds a number: both return 0 and leave end at p, so a
      // pair of zeros goes in first and the scan for the line feed moves on.
      const double x = std::strtod(p, &end);
      const double y = std::strtod(end, &end);
      t.push_back(static_cast<float>(x));
      a.push_back(static_cast<float>(y));
      while (*end && *end != '\n') ++end;
      p = *end ? end + 1 : end;
    }
    benchmark::DoNotOptimize(t.data());
    benchmark::DoNotOptimize(a.data());
  }
  Counters(state);
}
BENCHMARK(BM_SplitStrtodYardstick)->Arg(5000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadExtractResample(benchmark::State& state) {
  const std::string text = RecordText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto lines = SplitAccelerogramLines(text);
    const ImportExtraction x = ExtractAccelerogram(lines, 1, 0, 1, 1);
    SampleArray t, a;
    // 0.005 is half the 0.01 step that RecordText writes; the two have to change together.
    ResampleAccelerogram(x.times, x.accelerations, 0.005, t, a);
    benchmark::DoNotOptimize(a.data());
  }
  Counters(state);
}
BENCHMARK(BM_ReadExtractResample)->Arg(5000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadRecord(benchmark::State& state) {
  const std::string text = RecordText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    AccelerogramRecord r;
    ReadAccelerogramRecord(text, " ", 1, 1, r);
    benchmark::DoNotOptimize(r.A.data());
  }
  Counters(state);
}
BENCHMARK(BM_ReadRecord)->Arg(5000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AriasParameters(benchmark::State& state) {
  AccelerogramRecord r;
  // Read once before the loop, so parsing stays out of the measured time.
  ReadAccelerogramRecord(RecordText(static_cast<int>(state.range(0))), " ", 1, 1, r);
  for (auto _ : state) {
    float ia = 0, n = 0, td = 0;
    AriasIntensity(r, 3.1415927f, ia);
    CrossingIntensity(r, n);
    // Has to come before TrifunacDuration, which is handed ia.
    TrifunacDuration(r, 3.1415927f, ia, td);
    benchmark::DoNotOptimize(td);
  }
  Counters(state);
}
BENCHMARK(BM_AriasParameters)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace accelerogram_bench
