// The session soak: random command sessions through the dispatcher keep the invariants
// of session_soak.h. A fixed set of seeds runs in the suite; MDV_SOAK_SECONDS=n runs
// further seeds (from MDV_SOAK_SEED, default 1000) for n seconds, for a sanitizer build.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/commands/tests/session_soak.h"

namespace mdv::test {
namespace {

std::vector<std::string> Soak(std::uint64_t seed, int commands) {
  Choices choices(seed);
  SoakOptions options;
  options.commands = commands;
  options.checkpoint_every = 25;
  options.same_bytes = true;
  SessionSoak soak(options, choices);
  return soak.Run();
}

void Expect(std::uint64_t seed, const std::vector<std::string>& findings) {
  for (const std::string& f : findings) ADD_FAILURE() << "seed " << seed << ", " << f;
}

TEST(SessionSoak, FixedSeedsKeepTheInvariants) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) Expect(seed, Soak(seed, 250));
}

TEST(SessionSoak, AsLongAsAsked) {
  const char* seconds = std::getenv("MDV_SOAK_SECONDS");
  if (seconds == nullptr) GTEST_SKIP() << "MDV_SOAK_SECONDS not set";
  const char* first = std::getenv("MDV_SOAK_SEED");
  std::uint64_t seed = first != nullptr ? std::strtoull(first, nullptr, 10) : 1000;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoll(seconds));
  int sessions = 0;
  while (std::chrono::steady_clock::now() < end) {
    Expect(seed, Soak(seed, 300));
    ++seed;
    ++sessions;
  }
  std::printf("%d sessions of 300 commands\n", sessions);
}

}  // namespace
}  // namespace mdv::test
