#pragma once
// Yardsticks measured in the same run as the figures they scale, so a benchmark
// reports "x times a sort" instead of machine-dependent seconds.

#include <cstddef>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace mdv::bench {

// Seconds for std::sort of n random doubles: the best of five runs, cached per n.
double SortSeconds(std::size_t n);

// Seconds for a memcpy of `bytes` between two touched buffers: the best of five runs.
double MemcpySeconds(std::size_t bytes);

// Runs the program at `path` with `args` in a fresh process and returns what it wrote
// to its standard output; empty when it could not run or did not exit with 0.
std::string RunFresh(const std::string& path, const std::vector<std::string>& args);

// Runs `path` fresh and sets one counter of `state` per name from the last line of its
// output that starts with "<names[0]>=": "name=value" pairs in the order of `names`.
// False, with the benchmark skipped, when the run or that line failed.
bool FreshCounters(benchmark::State& state, const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& names);

}  // namespace mdv::bench
