// Accelerogram text files: the import's extraction with every separator and unit, the
// resampling of what it gives, and the record reader with the seismic parameters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "framework/engineering/accelerogram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fw = mdv::framework;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = fw::SplitAccelerogramLines(text);
  for (int separator = 0; separator <= 4; ++separator) {
    const fw::ImportExtraction got = fw::ExtractAccelerogram(lines, separator, separator, separator % 2, 1.5f);
    // Up to 10^7 points is the resampling's own bound; the fuzzer keeps to fewer.
    std::int32_t m = 0;
    if (fw::ResampleCount(got.times, 0.01, m) != fw::ResampleResult::kDone || m > 100000) continue;
    fw::SampleArray times, acc;
    try {
      fw::ResampleAccelerogram(got.times, got.accelerations, 0.01, times, acc);
    } catch (const mdv::base::Error&) {
    }
  }
  for (const char* list : {"SPACE", "TAB", ",", ";"}) {
    fw::AccelerogramRecord record;
    if (!fw::ReadAccelerogramRecord(text, fw::RecordSeparator(list), 1.0f, 9.81f, record)) continue;
    float ia = 0, crossings = 0, duration = 0;
    if (fw::AriasIntensity(record, 3.14159265f, ia)) fw::TrifunacDuration(record, 3.14159265f, ia, duration);
    // A record read from a file never goes back in time, so neither result is negative.
    if (ia < 0 || duration < 0) __builtin_trap();
    fw::CrossingIntensity(record, crossings);
    fw::ModuleArias::PeakAbsValue(record.A);
  }
  return 0;
}
