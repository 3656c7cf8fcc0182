#include "terrain/model/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scripted_host.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {
namespace {

using platform::ScopedHost;
using platform::ScriptedHost;

// Connects to a Status object and writes down what it raises.
struct EventLog {
  std::vector<std::string> events;
  bool answer_cancel = false;

  void Connect(Status& s) {
    s.Progress = [this](std::int32_t p) {
      events.push_back("Progress(" + std::to_string(p) + ")");
    };
    s.EscKeyPressed = [this](bool& cancel) {
      events.push_back("EscKeyPressed(" + std::string(cancel ? "True" : "False") + ")");
      cancel = answer_cancel;
    };
    s.StatusPhase = [this](const std::string& code) {
      events.push_back("StatusPhase(" + code + ")");
    };
  }
};

// A long operation that follows the reporting protocol: reports every step and stops
// when a cancel comes back. Returns its result code; `done` counts finished steps.
cExitCodes RunOperation(int steps, int& done, const char* phase = "INITTRI") {
  done = 0;
  CurrentStatus().SendPhase(phase);
  for (int i = 1; i <= steps; ++i) {
    CurrentStatus().SendEvents(i * 100 / steps, true);
    if (TakeCancel()) return ecInterruptByUser;
    ++done;
  }
  CurrentStatus().SendPhase("IDLE");
  return ecNoErrors;
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeCancel(); }
  void TearDown() override { TakeCancel(); }

  // `s` reports to `log`, which answers Esc with a stop, a second passing every report.
  void ListenCancelling(Status& s, EventLog& log) {
    log.Connect(s);
    log.answer_cancel = true;
    s.Listen();
    host_.SetClockStep(1000);
  }

  ScriptedHost host_;
  ScopedHost scope_{host_};
};

TEST_F(StatusTest, DisabledRaisesNothingAndLeavesTheKeyboardAlone) {
  Status s;
  EventLog log;
  log.Connect(s);
  s.SetEnabled(false);
  host_.QueueEscKey(true);

  s.SendEvents(40);
  s.SendEvents(50, true);
  s.SendPhase("INITTRI");

  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(host_.calls("EscKeyDown").empty());
  EXPECT_TRUE(host_.calls("PumpMessages").empty());
  EXPECT_FALSE(CancelPending());
}

TEST_F(StatusTest, ReportsArePacedByDelay) {
  struct Case {
    const char* name;
    double delay;
    bool check_timer;
    std::uint64_t gap_ms;  // clock advance between the two calls
    int expected_reports;
    bool first_quiet = false, second_quiet = false;  // SendProgress instead of SendEvents
  };
  const Case cases[] = {
      {"untimed calls always report", 0.5, false, 0, 2},
      {"second timed call within Delay is dropped", 0.5, true, 499, 1},
      {"timed call after Delay reports", 0.5, true, 500, 2},
      {"longer Delay", 2.0, true, 1500, 1},
      {"zero Delay reports every time", 0.0, true, 0, 2},
      {"quiet calls are paced alike", 0.5, true, 499, 1, true, true},
      {"a quiet call after Delay reports", 0.5, true, 500, 2, true, true},
      {"untimed quiet calls always report", 0.5, false, 0, 2, true, true},
      // The next SendEvents may have an Esc key to read.
      {"a quiet report never holds back SendEvents", 0.5, true, 0, 2, true, false},
      {"SendEvents holds back a quiet report", 0.5, true, 499, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetClock(10000);
    Status s;
    EventLog log;
    log.Connect(s);
    s.SetDelay(c.delay);
    c.first_quiet ? s.SendProgress(50, c.check_timer) : s.SendEvents(50, c.check_timer);
    host_.AdvanceClock(c.gap_ms);
    c.second_quiet ? s.SendProgress(60, c.check_timer) : s.SendEvents(60, c.check_timer);
    EXPECT_EQ(static_cast<int>(log.events.size()), c.expected_reports);
  }
}

TEST_F(StatusTest, FirstTimedReportIsNeverHeldBackByTheClockOrigin) {
  // The clock starts at 0: a "last report at 0" would swallow the first half second.
  Status s;
  EventLog log;
  log.Connect(s);
  s.SendEvents(5, true);
  EXPECT_EQ(log.events, std::vector<std::string>{"Progress(5)"});
}

TEST_F(StatusTest, DelayCountsFromTheEndOfTheLastReport) {
  Status s;
  EventLog log;
  log.Connect(s);
  // The program's handler takes 400 ms (repainting, say).
  s.Progress = [&](std::int32_t p) {
    log.events.push_back("Progress(" + std::to_string(p) + ")");
    host_.AdvanceClock(400);
  };
  s.SendEvents(10, true);
  host_.AdvanceClock(200);  // 600 ms after the start of the first report, 200 after its end
  s.SendEvents(20, true);
  host_.AdvanceClock(300);
  s.SendEvents(30, true);
  EXPECT_EQ(log.events, (std::vector<std::string>{"Progress(10)", "Progress(30)"}));
}

TEST_F(StatusTest, EscKeyAsksTheReceiverAndOnlyAConfirmedCancelSetsTheFlag) {
  struct Case {
    const char* name;
    bool esc_down;
    bool answer;
    std::vector<std::string> events;
    bool cancel;
  };
  const Case cases[] = {
      {"no key", false, true, {"Progress(30)"}, false},
      {"key, receiver goes on", true, false, {"Progress(30)", "EscKeyPressed(False)"}, false},
      {"key, receiver cancels",
       true,
       true,
       {"Progress(30)", "EscKeyPressed(False)", "Progress(100)"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearCalls();
    Status s;
    EventLog log;
    log.Connect(s);
    log.answer_cancel = c.answer;
    host_.QueueEscKey(c.esc_down);

    s.SendEvents(30);

    EXPECT_EQ(log.events, c.events);
    EXPECT_EQ(CancelPending(), c.cancel);
    EXPECT_EQ(TakeCancel(), c.cancel);
    EXPECT_FALSE(CancelPending());  // taking clears it
    // Window messages run after the report and before the key is read.
    std::vector<std::string> order;
    for (const auto& call : host_.calls()) {
      if (call.kind == "PumpMessages" || call.kind == "EscKeyDown") order.push_back(call.kind);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"PumpMessages", "EscKeyDown"}));
  }
}

TEST_F(StatusTest, ListenMakesTheLibraryReportToThatObject) {
  Status& own = CurrentStatus();
  {
    Status first;
    EventLog first_log;
    first_log.Connect(first);
    first.Listen();
    EXPECT_EQ(&CurrentStatus(), &first);

    Status second;
    EventLog second_log;
    second_log.Connect(second);
    second.Listen();
    int done = 0;
    EXPECT_EQ(RunOperation(2, done), ecNoErrors);
    EXPECT_TRUE(first_log.events.empty());
    EXPECT_EQ(second_log.events, (std::vector<std::string>{"StatusPhase(INITTRI)", "Progress(50)",
                                                           "StatusPhase(IDLE)"}));
  }
  // Destroyed listeners are forgotten, not left dangling.
  EXPECT_EQ(&CurrentStatus(), &own);
}

TEST_F(StatusTest, WithoutListenerOperationsRunAndEscCannotCancel) {
  host_.SetClockStep(1000);
  host_.QueueEscKey(true);
  host_.QueueEscKey(true);
  int done = 0;
  EXPECT_EQ(RunOperation(2, done), ecNoErrors);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(host_.PendingAnswers(), 0u);
}

TEST_F(StatusTest, ConfirmedCancelStopsTheRunningOperationKeepingItsWork) {
  Status s;
  EventLog log;
  log.Connect(s);
  log.answer_cancel = true;
  s.Listen();
  host_.SetClockStep(1000);  // every timed report is due
  host_.QueueEscKey(false);
  host_.QueueEscKey(false);
  host_.QueueEscKey(true);

  int done = 0;
  EXPECT_EQ(RunOperation(10, done), ecInterruptByUser);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(host_.PendingAnswers(), 0u);
  EXPECT_EQ(log.events.back(), "Progress(100)");
  EXPECT_FALSE(CancelPending());
}

// Regression: a cancel confirmed during a report that no operation tested (the final
// untimed report of an operation, say) stayed set and aborted the next operation at
// its first step. Each SendEvents now drops such a left-over cancel.
TEST_F(StatusTest, StaleCancelDoesNotStopTheNextOperation) {
  struct Case {
    const char* name;
    bool next_enabled;
  };
  const Case cases[] = {{"next operation reports", true}, {"next operation runs silent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s;
    EventLog log;
    ListenCancelling(s, log);

    // An operation ends with an untimed last report and does not test the flag.
    host_.QueueEscKey(true);
    s.SendEvents(100);
    ASSERT_TRUE(CancelPending());

    s.SetEnabled(c.next_enabled);
    int done = 0;
    EXPECT_EQ(RunOperation(3, done), ecNoErrors);
    EXPECT_EQ(done, 3);
  }
}

// Work that cannot stop reports as SendEvents does (paced as the table above shows), but
// never looks at the key and leaves a pending cancel to the operation it belongs to.
TEST_F(StatusTest, QuietReportsLeaveTheKeyAndTheCancelAlone) {
  Status s;
  EventLog log;
  log.Connect(s);
  log.answer_cancel = true;
  // A cancel confirmed for the running operation, not yet taken.
  host_.QueueEscKey(true);
  s.SendEvents(10);
  ASSERT_TRUE(CancelPending());
  log.events.clear();
  host_.ClearCalls();
  host_.AdvanceClock(1000);
  host_.QueueEscKey(true);
  s.SendProgress(50, true);
  EXPECT_EQ(log.events, std::vector<std::string>{"Progress(50)"});
  EXPECT_TRUE(host_.calls("EscKeyDown").empty());
  EXPECT_FALSE(host_.calls("PumpMessages").empty());
  EXPECT_TRUE(TakeCancel());
}

// ReportQuietly shows the work's part done within the share its caller gave, a step's
// part within that; with none the bar stays where it is.
TEST_F(StatusTest, QuietReportsShowWithinTheirCallersShare) {
  Status s;
  EventLog log;
  log.Connect(s);
  s.Listen();
  host_.SetClockStep(1000);
  s.SendEvents(37);
  log.events.clear();
  ReportQuietly(0.5);
  {
    const ProgressShare none = ProgressShare::Part(0.5, 1);
    ReportQuietly(0.5);
  }
  {
    const ProgressShare share(20, 60);
    ReportQuietly(0.5);
    ReportQuietly(2);
    {
      const ProgressShare step = ProgressShare::Part(0.5, 1);
      ReportQuietly(0.5);
    }
    ReportQuietly(0.25);
  }
  ReportQuietly(0.9);
  EXPECT_EQ(log.events, (std::vector<std::string>{"Progress(37)", "Progress(37)", "Progress(40)", "Progress(60)",
                                                   "Progress(50)", "Progress(30)", "Progress(30)"}));
}

// Work on a thread of its own beside an operation (a snapshot written while a command
// computes) reports nothing: the operation's reporter, key, pending cancel and share are
// untouched by anything it calls, and its own thread reports again once it ends.
TEST_F(StatusTest, ASilentThreadReachesNoneOfTheCallersReporting) {
  Status s;
  EventLog log;
  ListenCancelling(s, log);
  host_.QueueEscKey(true);
  s.SendEvents(10);
  ASSERT_TRUE(CancelPending());  // the operation's cancel, not yet taken
  log.events.clear();
  host_.ClearCalls();
  const ProgressShare share(20, 60);
  bool saw_cancel = true, took_cancel = true, span_goes_on = false;
  std::promise<void> shared, reported;
  std::thread beside([&] {
    const SilentThread silent;
    CurrentStatus().SendEvents(70);
    CurrentStatus().SendProgress(71);
    CurrentStatus().SendPhase("SAVE");
    {
      const ProgressShare own(80, 90);
      const ProgressShare part = ProgressShare::Part(0, 1);
      ReportQuietly(0.5);
      // The caller reports while this share lives.
      shared.set_value();
      reported.get_future().wait();
    }
    PercentSpan span(0, 100, 4096);
    span_goes_on = span.Report(4096);
    saw_cancel = CancelPending();
    took_cancel = TakeCancel();
  });
  shared.get_future().wait();
  ReportQuietly(0.25);
  reported.set_value();
  beside.join();
  EXPECT_EQ(log.events, std::vector<std::string>{"Progress(30)"});
  log.events.clear();
  EXPECT_TRUE(host_.calls("EscKeyDown").empty());
  EXPECT_EQ(host_.calls("PumpMessages").size(), 1u);  // the caller's own report
  EXPECT_TRUE(span_goes_on);
  EXPECT_FALSE(saw_cancel);
  EXPECT_FALSE(took_cancel);
  EXPECT_TRUE(CancelPending());
  // The share in force is still the caller's.
  ReportQuietly(0.5);
  EXPECT_EQ(log.events, std::vector<std::string>{"Progress(40)"});
  {
    const SilentThread silent;
    ReportQuietly(0.5);
  }
  ReportQuietly(1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"Progress(40)", "Progress(60)"}));
  EXPECT_TRUE(TakeCancel());
}

// Quiet reports leave Esc alone but inside a QuietWorkStops, whose end (a nested one's
// too) gives that back; there a confirmed Esc unwinds the work, an unconfirmed one or
// a key up lets it go on.
TEST_F(StatusTest, QuietReportsReadEscOnlyWhereTheWorkMayStop) {
  Status s;
  EventLog log;
  log.Connect(s);
  s.Listen();
  host_.SetClockStep(1000);
  // Whether the report unwound, and how many times it read the key.
  const auto quiet = [&](bool down, bool confirm) {
    log.answer_cancel = confirm;
    host_.ClearCalls();
    if (down) host_.QueueEscKey(true);
    bool stopped = false;
    try {
      ReportQuietly(0.5);
    } catch (const QuietWorkStopped&) {
      stopped = true;
    }
    return std::pair<bool, std::size_t>(stopped, host_.calls("EscKeyDown").size());
  };
  using Seen = std::pair<bool, std::size_t>;
  EXPECT_EQ(quiet(false, true), Seen(false, 0));
  {
    const QuietWorkStops stops;
    EXPECT_EQ(quiet(false, true), Seen(false, 1));
    EXPECT_EQ(quiet(true, false), Seen(false, 1));
    {
      const QuietWorkStops inner;
      EXPECT_EQ(quiet(true, true), Seen(true, 1));
    }
    EXPECT_FALSE(TakeCancel());
    EXPECT_EQ(quiet(true, true), Seen(true, 1));
  }
  EXPECT_EQ(quiet(false, true), Seen(false, 0));
  EXPECT_EQ(host_.PendingAnswers(), 0u);
}

// Quiet work let go on a thread of its own (SilentThread) stops where the thread that
// let it go says so: its quiet reports unwind once the stop is set, inside a
// QuietWorkStops only, never on a silent thread given no stop, and never read the key
// or reach the reporter; the thread's stop goes with the SilentThread.
TEST_F(StatusTest, ASilentThreadsQuietWorkStopsWhereItsCallerSaysSo) {
  Status s;
  EventLog log;
  ListenCancelling(s, log);
  host_.QueueEscKey(true);
  struct Case {
    bool given, set, stops, unwinds;
  };
  const Case cases[] = {{true, false, true, false},
                        {true, true, false, false},
                        {true, true, true, true},
                        {false, true, true, false}};
  const auto unwinds = [] {
    try {
      ReportQuietly(0.5);
    } catch (const QuietWorkStopped&) {
      return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.given << c.set << c.stops);
    std::atomic<bool> stop{c.set};
    const SilentThread silent(c.given ? &stop : nullptr);
    std::optional<QuietWorkStops> stops;
    if (c.stops) stops.emplace();
    EXPECT_EQ(unwinds(), c.unwinds);
  }
  std::atomic<bool> set{true};
  {
    const SilentThread outer(&set);
    const QuietWorkStops stops;
    {
      const SilentThread inner;
      EXPECT_FALSE(unwinds());
    }
    EXPECT_TRUE(unwinds());
  }
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(host_.calls("EscKeyDown").empty());
  // Its own thread again: the key read there.
  const QuietWorkStops stops;
  EXPECT_TRUE(unwinds());
  EXPECT_EQ(host_.calls("EscKeyDown").size(), 1u);
}

}  // namespace
}  // namespace mdv::terrain
