/*
 * Produces reference timings for a sort and a memory copy, and turns the printed figures of a
 * separate process into benchmark counters. Both timings go through one best-of-five helper and
 * are remembered per size until the process ends. The counters are parsed from the text captured
 * from the child, where an empty string stands for a failed run.
 */
#include "bench/yardstick.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace mdv::bench {

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double BestOfFive(F&& run) {
  // Far above any expected run in seconds, so the first measurement replaces it.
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
  // The fixed seed gives the same keys for a given n each time.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> keys(n);
  for (double& k : keys) k = u(rng);
  std::vector<double> copy;
  const double seconds = BestOfFive([&] {
    // Each run must start from unsorted keys, so this copy is part of the measured time.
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

std::string RunFresh(const std::string& path, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into words, which must stay unchanged until the spawn returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, read would never report end of file.
  close(fds[1]);
  std::string out;
  char buf[256];
  // Drained before waiting, because a child blocked on a full pipe could not exit.
  for (ssize_t got; spawned == 0 && (got = read(fds[0], buf, sizeof buf)) > 0;) {
    out.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

bool FreshCounters(benchmark::State& state, const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& names) {
  // The added newline lets the first line match too: "a=1 b=2" becomes "\na=1 b=2", found at 0, so
  // parsing starts at 1.
  const std::string out = "\n" + RunFresh(path, args);
  const std::size_t line = names.empty() ? std::string::npos : out.rfind("\n" + names.front() + "=");
  std::vector<double> values;
  for (std::size_t at = line + 1; line != std::string::npos && values.size() < names.size();) {
    const std::string& name = names[values.size()];
    if (out.compare(at, name.size() + 1, name + "=") != 0) break;
    const char* from = out.c_str() + at + name.size() + 1;
    char* end = nullptr;
    const double value = std::strtod(from, &end);
    if (end == from) break;
    values.push_back(value);
    // In that example strtod stops at 4, and skipping the space puts the next name at 5.
    at = static_cast<std::size_t>(end - out.c_str());
    while (at < out.size() && out[at] == ' ') ++at;
  }
  if (values.size() != names.size()) {
    state.SkipWithError("a fresh run failed");
    return false;
  }
  // Reached only once every value has parsed, so a failure sets no counters.
  for (std::size_t i = 0; i < names.size(); ++i) state.counters[names[i]] = values[i];
  return true;
}

}  // namespace mdv::bench
