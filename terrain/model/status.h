#pragma once
// Progress, phase and cancel reporting of the long terrain operations.
//
// The library has no window: it raises events on a Status object that the program
// creates, connects and registers with Listen(). Operations follow this protocol:
//   1. CurrentStatus().SendPhase("CODE") at the start of each phase, "IDLE" when done.
//   2. CurrentStatus().SendEvents(percent, true) inside their loops; optionally one
//      SendEvents(percent) without the timer at the end so the last value is shown.
//   3. Right after each SendEvents: if (TakeCancel()) { LastErrorCode =
//      ecInterruptByUser; return; } keeping whatever was built so far.
//   4. An operation that must not report saves Enabled(), calls SetEnabled(false) and
//      restores it afterwards.
//
// A confirmed cancel lives only until the next SendEvents call: each call starts by
// dropping a cancel that nobody took, so a cancel left over from an operation that
// ended without testing the flag never stops the next one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace mdv::terrain {

class Status {
 public:
  // Delay 0.5 s, Enabled; sends the phase "IDLE" (nobody is connected yet to see it).
  Status();
  // When this object is the current reporter, the library falls back to its own.
  ~Status();
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  // Events. Unset events are simply not raised.
  // Progress of the running operation, 0 to 100.
  std::function<void(std::int32_t PercentComplete)> Progress;
  // The Esc key is down; set Cancel (false on entry) to true to stop the operation.
  std::function<void(bool& Cancel)> EscKeyPressed;
  // The running operation entered the phase strCode ("INITTRI", "CAF_STEP1", "IDLE"...).
  std::function<void(const std::string& strCode)> StatusPhase;

  // Least number of seconds between two throttled reports (0.5 at creation).
  double Delay() const { return delay_; }
  void SetDelay(double seconds) { delay_ = seconds; }
  // When false the object raises nothing and does not look at the Esc key.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Makes this object the library-wide reporter until another Listen() replaces it or
  // this object is destroyed.
  void Listen();

  // Drops any untaken cancel; then, when enabled and (unless CheckTimer) not within
  // Delay seconds of the last report: raises Progress(PercentComplete), lets pending
  // window messages run, and when Esc is down raises EscKeyPressed; a receiver that
  // sets Cancel gets Progress(100) and the library-wide cancel flag is set.
  void SendEvents(std::int32_t PercentComplete, bool CheckTimer = false);

  // As SendEvents, for work that cannot stop or whose stop is its caller's to take
  // later: raises Progress and lets window messages run, but never looks at the Esc key
  // (a key read here would be lost to the command) and leaves the cancel flag alone.
  // Paced by every report; it never delays a SendEvents.
  void SendProgress(std::int32_t PercentComplete, bool CheckTimer = false);

  // Raises StatusPhase(strCode) when enabled.
  void SendPhase(const std::string& strCode);

  // The last percentage raised (0 before any).
  std::int32_t LastPercent() const { return last_percent_; }

 private:
  double delay_ = 0.5;
  bool enabled_ = true;
  // Clock time in seconds of the end of the last report; the first throttled call
  // always reports.
  double last_report_ = 0;
  bool reported_ = false;
  // The same for any report, SendProgress's included.
  double last_any_ = 0;
  bool any_ = false;
  std::int32_t last_percent_ = 0;

  // Whether a throttled report is due, the last being at `last` (none yet: !reported).
  bool Due(bool CheckTimer, double last, bool reported) const;
  void Raise(std::int32_t PercentComplete);
};

// The part of the bar, `from` to `to` percent, in which the work run while this object
// lives reports through ReportQuietly; the share before it comes back at its end.
class ProgressShare {
 public:
  ProgressShare(double from, double to);
  // The part `a` to `b` (0 to 1) of the share in force, for a step of the work; none
  // while none is.
  static ProgressShare Part(double a, double b);
  ~ProgressShare();
  ProgressShare(const ProgressShare&) = delete;
  ProgressShare& operator=(const ProgressShare&) = delete;

 private:
  ProgressShare(bool has, double from, double to);
  double from_, to_;
  bool had_;
  bool silent_;  // made on a silent thread: the share in force is not its
};

// Work of fewer items than this (points, triangles, names) ends well within a report's
// delay: it keeps no bar alive.
inline constexpr std::int64_t kQuietItems = 65536;

// Work that cannot stop, run inside another operation (a save's tables, a re-index),
// reports `done` (0 to 1) of itself, throttled, without reading Esc: within the share
// its caller gave, or with none at the bar's last value, so the bar never runs back.
// Inside a QuietWorkStops it reads Esc as SendEvents does and throws QuietWorkStopped
// on a confirmed cancel (on a SilentThread, once its stop is set).
void ReportQuietly(double done);

// Thrown out of work that reports quietly, for the caller who let Esc stop it. The work
// is left as an exception leaves it: the caller throws its result away.
struct QuietWorkStopped {};

// While alive, the quiet reports of the work run meanwhile read Esc: for a caller that
// can throw that work's result away (a save's payload, a TIN not yet in the project).
class QuietWorkStops {
 public:
  QuietWorkStops();
  ~QuietWorkStops();
  QuietWorkStops(const QuietWorkStops&) = delete;
  QuietWorkStops& operator=(const QuietWorkStops&) = delete;

 private:
  bool had_;
};

// A loop's share of an operation's percentage, from `from` to `to` over `total` steps.
// Step(done) reports (throttled by the reporter's Delay) every 4096th step and is false
// once a cancel was confirmed, the flag then taken: the loop stops.
class PercentSpan {
 public:
  PercentSpan(double from, double to, std::int64_t total)
      : from_(from), scale_(total > 0 ? (to - from) / static_cast<double>(total) : 0) {}
  bool Step(std::int64_t done) { return (done & 4095) != 0 || Report(done); }
  // Reports now, also between the 4096th steps.
  bool Report(std::int64_t done);

 private:
  double from_, scale_;
};

// The library-wide reporter: the object of the last Listen(), or the library's own
// (whose events reach nobody, so Esc can never be confirmed) when none is listening.
Status& CurrentStatus();

// While alive, the library reports nothing from the thread that made it and sees no
// cancel there: work run on a thread of its own beside an operation (an undo snapshot
// written while a command computes) leaves the bar, the key and the share in force to
// the caller's thread. With `stop`, the thread that let the work go stops it there: its
// quiet reports inside a QuietWorkStops throw QuietWorkStopped once *stop is set.
class SilentThread {
 public:
  explicit SilentThread(const std::atomic<bool>* stop = nullptr);
  ~SilentThread();
  SilentThread(const SilentThread&) = delete;
  SilentThread& operator=(const SilentThread&) = delete;

 private:
  bool was_;
  const std::atomic<bool>* stop_was_;
};

// The library-wide cancel flag, set by SendEvents when a cancel was confirmed.
// TakeCancel returns it and clears it (what an operation does right after SendEvents);
// CancelPending only reads it.
bool TakeCancel();
bool CancelPending();

}  // namespace mdv::terrain
