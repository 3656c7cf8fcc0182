#include "terrain/model/status.h"

#include <algorithm>

#include "platform/host.h"

namespace mdv::terrain {
namespace {

// One reporter and one cancel flag for the whole library, on the caller's one thread.
Status* g_current = nullptr;
bool g_cancel = false;
// The share of the bar that ReportQuietly reports in (none: the bar's last value).
bool g_has_share = false;
double g_share_from = 0, g_share_to = 0;
// A thread that reports nothing (SilentThread): only the caller's thread reaches the
// reporter, the cancel flag and the share.
thread_local bool t_silent = false;
// What stops the quiet work of a silent thread (SilentThread's `stop`).
thread_local const std::atomic<bool>* t_stop = nullptr;
// Whether quiet reports read Esc (QuietWorkStops): the scope's own thread only, so a
// snapshot written beside a command never makes the command's quiet work throw.
thread_local bool g_quiet_stops = false;

// The library's own reporter, made on first use while nobody listens. Never destroyed,
// so operations run from static destructors still find it.
Status& OwnStatus() {
  static Status* own = new Status();
  return *own;
}

double ClockSeconds() { return static_cast<double>(platform::Host().MonotonicMs()) / 1000.0; }

}  // namespace

Status::Status() { SendPhase("IDLE"); }

Status::~Status() {
  if (g_current == this) g_current = nullptr;
}

void Status::Listen() { g_current = this; }

void Status::SendEvents(std::int32_t PercentComplete, bool CheckTimer) {
  // Every operation tests the flag right after its SendEvents, so a flag still set
  // here was confirmed during a report whose caller never looked: it belongs to an
  // operation that has already ended and must not stop this one.
  if (t_silent) return;
  g_cancel = false;
  if (!enabled_ || !Due(CheckTimer, last_report_, reported_)) return;

  Raise(PercentComplete);
  platform::Host().PumpMessages();
  if (platform::Host().EscKeyDown()) {
    bool cancel = false;
    if (EscKeyPressed) EscKeyPressed(cancel);
    if (cancel) {
      Raise(100);
      g_cancel = true;
    }
  }
  last_report_ = last_any_ = ClockSeconds();
  reported_ = any_ = true;
}

void Status::SendProgress(std::int32_t PercentComplete, bool CheckTimer) {
  // Paced by every report, but it never holds back the next SendEvents: that one may
  // have an Esc key to read.
  if (t_silent || !enabled_ || !Due(CheckTimer, last_any_, any_)) return;
  Raise(PercentComplete);
  platform::Host().PumpMessages();
  last_any_ = ClockSeconds();
  any_ = true;
}

bool Status::Due(bool CheckTimer, double last, bool reported) const {
  // A clock reading below the last report (another host installed since) makes the
  // report due rather than silencing the reporter until the new clock catches up.
  if (!CheckTimer || !reported) return true;
  const double since = ClockSeconds() - last;
  return !(since >= 0 && since < delay_);
}

void Status::Raise(std::int32_t PercentComplete) {
  last_percent_ = PercentComplete;
  if (Progress) Progress(PercentComplete);
}

void Status::SendPhase(const std::string& strCode) {
  if (!t_silent && enabled_ && StatusPhase) StatusPhase(strCode);
}

Status& CurrentStatus() { return g_current ? *g_current : OwnStatus(); }

bool TakeCancel() {
  if (t_silent) return false;
  const bool cancel = g_cancel;
  g_cancel = false;
  return cancel;
}

bool CancelPending() { return !t_silent && g_cancel; }

SilentThread::SilentThread(const std::atomic<bool>* stop) : was_(t_silent), stop_was_(t_stop) {
  t_silent = true;
  t_stop = stop;
}

SilentThread::~SilentThread() {
  t_silent = was_;
  t_stop = stop_was_;
}

ProgressShare::ProgressShare(double from, double to) : ProgressShare(true, from, to) {}

ProgressShare::ProgressShare(bool has, double from, double to)
    : from_(0), to_(0), had_(false), silent_(t_silent) {
  if (silent_) return;
  from_ = g_share_from;
  to_ = g_share_to;
  had_ = g_has_share;
  g_has_share = has;
  g_share_from = from;
  g_share_to = to;
}

ProgressShare ProgressShare::Part(double a, double b) {
  if (t_silent) return ProgressShare(false, 0, 0);
  const double span = g_share_to - g_share_from;
  return ProgressShare(g_has_share, g_share_from + span * a, g_share_from + span * b);
}

ProgressShare::~ProgressShare() {
  if (silent_) return;
  g_has_share = had_;
  g_share_from = from_;
  g_share_to = to_;
}

void ReportQuietly(double done) {
  if (t_silent) {
    if (g_quiet_stops && t_stop != nullptr && t_stop->load(std::memory_order_relaxed)) throw QuietWorkStopped{};
    return;
  }
  Status& status = CurrentStatus();
  const double percent = g_has_share ? g_share_from + (g_share_to - g_share_from) * std::clamp(done, 0.0, 1.0)
                                     : status.LastPercent();
  const auto shown = static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0));
  if (!g_quiet_stops) {
    status.SendProgress(shown, true);
    return;
  }
  status.SendEvents(shown, true);
  if (TakeCancel()) throw QuietWorkStopped{};
}

QuietWorkStops::QuietWorkStops() : had_(g_quiet_stops) { g_quiet_stops = true; }

QuietWorkStops::~QuietWorkStops() { g_quiet_stops = had_; }

bool PercentSpan::Report(std::int64_t done) {
  if (t_silent) return true;
  const double percent = from_ + scale_ * static_cast<double>(done);
  CurrentStatus().SendEvents(static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0)), true);
  return !TakeCancel();
}

}  // namespace mdv::terrain
