#include "program/services/progress.h"

#include <cmath>

#include "platform/forms.h"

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

}  // namespace mdv::program
