#include "terrain/model/status.h"

#include <algorithm>

#include "platform/host.h"

namespace mdv::terrain {
namespace {

// One reporter and one cancel flag for the whole library, on the caller's one thread.
Status* g_current = nullptr;
bool g_cancel = false;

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
  g_cancel = false;
  if (!enabled_) return;

  // A clock reading below the last report (another host installed since) makes the
  // report due rather than silencing the reporter until the new clock catches up.
  if (CheckTimer && reported_) {
    const double since = ClockSeconds() - last_report_;
    if (since >= 0 && since < delay_) return;
  }

  if (Progress) Progress(PercentComplete);
  platform::Host().PumpMessages();
  if (platform::Host().EscKeyDown()) {
    bool cancel = false;
    if (EscKeyPressed) EscKeyPressed(cancel);
    if (cancel) {
      if (Progress) Progress(100);
      g_cancel = true;
    }
  }
  last_report_ = ClockSeconds();
  reported_ = true;
}

void Status::SendPhase(const std::string& strCode) {
  if (enabled_ && StatusPhase) StatusPhase(strCode);
}

Status& CurrentStatus() { return g_current ? *g_current : OwnStatus(); }

bool TakeCancel() {
  const bool cancel = g_cancel;
  g_cancel = false;
  return cancel;
}

bool CancelPending() { return g_cancel; }

bool PercentSpan::Report(std::int64_t done) {
  const double percent = from_ + scale_ * static_cast<double>(done);
  CurrentStatus().SendEvents(static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0)), true);
  return !TakeCancel();
}

}  // namespace mdv::terrain
