// Text lookups: every number of the shipped English table looked up once, in a shuffled
// order, as the windows and commands ask for them; beside the plain first-match scan
// of the same table that the lookups used to be ("x_scan").
// Run alone in a fresh process:
//   mdv_bench --benchmark_filter=LangString

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace string_table_bench {

namespace {

using mdv::program::StringTable;

// The shipped table loaded once, and its numbers shuffled.
const std::vector<std::int32_t>& Numbers() {
  static const std::vector<std::int32_t> numbers = [] {
    static mdv::platform::ScriptedHost host;
    static mdv::platform::MemorySettingsStore settings;
    mdv::platform::SetHost(&host);
    mdv::platform::SetSettings(&settings);
    mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
    mdv::program::LoadLanguageFile("EN", 3, "Mendrova");
    std::vector<std::int32_t> n;
    for (const mdv::program::StringEntry& e : StringTable) n.push_back(e.Id);
    n.push_back(999999);  // one number without a text
    std::shuffle(n.begin(), n.end(), std::mt19937(7));
    return n;
  }();
  return numbers;
}

void BM_LangString(benchmark::State& state) {
  const std::vector<std::int32_t>& numbers = Numbers();
  for (auto _ : state)
    for (std::int32_t n : numbers) benchmark::DoNotOptimize(mdv::program::GetLangString(n, "d"));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}
BENCHMARK(BM_LangString)->Unit(benchmark::kMicrosecond);

// The yardstick: the linear search each lookup made before the index.
void BM_LangString_x_scan(benchmark::State& state) {
  const std::vector<std::int32_t>& numbers = Numbers();
  for (auto _ : state)
    for (std::int32_t n : numbers) {
      std::string result = "d";
      for (const mdv::program::StringEntry& e : StringTable)
        if (e.Id == n) {
          result = e.Text;
          break;
        }
      benchmark::DoNotOptimize(result);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
}
BENCHMARK(BM_LangString_x_scan)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace string_table_bench
