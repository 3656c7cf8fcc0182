#include "program/services/progress.h"

#include <cmath>

#include "platform/forms.h"
#include "platform/host.h"
#include "terrain/model/status.h"

namespace mdv::program {

namespace {
platform::ProgressBar* g_bar = nullptr;
}  // namespace

void SetProgressBar(platform::ProgressBar* bar) { g_bar = bar; }

platform::ProgressBar* CurrentProgressBar() { return g_bar; }

void ProgressStart(double max) {
  if (g_bar == nullptr || !(max > 0) || !std::isfinite(max)) return;
  const auto top = static_cast<float>(max);
  if (!(top > 0)) return;  // below the smallest Single
  // In an order that keeps Min below Max at every step.
  if (top > g_bar->Min()) {
    g_bar->Max(top);
    g_bar->Min(0);
  } else {
    g_bar->Min(0);
    g_bar->Max(top);
  }
  g_bar->Visible(true);
}

void ProgressValue(double value) {
  if (g_bar == nullptr || !(value >= g_bar->Min() && value <= g_bar->Max())) return;
  g_bar->Value(static_cast<float>(value));
  if (value == 0) g_bar->Visible(false);
}

void QuietProgress::Report(std::int32_t percent) {
  terrain::Status& status = terrain::CurrentStatus();
  if (!status.Enabled()) return;
  const double now = static_cast<double>(platform::Host().MonotonicMs()) / 1000.0;
  if (reported_ && now - last_ >= 0 && now - last_ < status.Delay()) return;
  if (status.Progress) status.Progress(percent);
  platform::Host().PumpMessages();
  last_ = static_cast<double>(platform::Host().MonotonicMs()) / 1000.0;
  reported_ = true;
}

}  // namespace mdv::program
