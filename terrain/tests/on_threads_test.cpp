// Work cut into chunks on the threads: a stop the calling thread hears reaches them all.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "terrain/analysis/on_threads_p.h"

namespace mdv::terrain {
namespace {

// Chunks that step on until told: a stop the calling thread's report gives (false, or
// thrown) ends every chunk under way at its next step, none begins after it, and the
// report is asked no more; on one thread or several.
TEST(OnThreads, AStopFromTheCallingThreadsReportEndsEveryChunk) {
  for (const unsigned threads : {1u, 4u}) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << (throws ? "thrown" : "false"));
      // Steps a chunk that is never told takes before it gives up (seconds).
      constexpr std::int64_t kCap = std::int64_t{1} << 22;
      std::atomic<int> capped{0};
      int reports = 0;
      bool went_on = true, thrown = false;
      try {
        went_on = RunChunksStepping(
            8, threads,
            [&](std::int32_t, const auto& step) {
              std::int64_t k = 0;
              for (; k < kCap && step(); ++k) std::this_thread::yield();
              if (k == kCap) ++capped;
            },
            [&] {
              if (++reports < 3) return true;
              if (throws) throw 3;
              return false;
            });
      } catch (int) {
        thrown = true;
      }
      EXPECT_EQ(thrown, throws);
      EXPECT_FALSE(went_on && !throws);
      EXPECT_EQ(capped.load(), 0);
      EXPECT_EQ(reports, 3);
    }
  }
}

// The calling thread hears the key for as long as the others work: its own chunk done
// at once, it goes on reporting, and the stop it hears ends the chunk still under way.
TEST(OnThreads, TheCallingThreadReportsUntilTheOthersEnd) {
  constexpr std::int64_t kCap = std::int64_t{1} << 22;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> other_began{false};
  std::atomic<int> capped{0};
  int reports = 0;
  const bool went_on = RunChunksStepping(
      2, 2,
      [&](std::int32_t, const auto& step) {
        if (std::this_thread::get_id() == caller) {
          // Its chunk ends once the other thread has one.
          while (!other_began.load()) std::this_thread::yield();
          return;
        }
        other_began.store(true);
        std::int64_t k = 0;
        for (; k < kCap && step(); ++k) std::this_thread::yield();
        if (k == kCap) ++capped;
      },
      [&] { return ++reports < 3; });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(reports, 3);
  EXPECT_EQ(capped.load(), 0);
}

}  // namespace
}  // namespace mdv::terrain
