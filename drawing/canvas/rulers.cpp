// Rulers along the left and top edges of the target, labelled with world
// coordinates. They are drawn into the back buffer by Refresh, over whatever
// the buffer holds, just before the buffer is copied to the target.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

// Parts of the inner strips outside the drawing extents.
constexpr std::int32_t kOutsideExtentsColor = 0xE6E6E6;  // RGB(230, 230, 230)
// The notch pair of each tick: colours 15 and 8 of the 16-colour palette.
constexpr std::int32_t kNotchLight = 0xFFFFFF;
constexpr std::int32_t kNotchDark = 0x808080;
// The drawing always uses this many intervals, whatever RulerNumSteps says.
constexpr int kIntervals = 20;
// Labels never carry more decimals than a double can tell apart, and the text
// stays bounded for any setting.
constexpr std::int32_t kMaxDecimals = 30;

// A failing step of the ruler drawing is skipped; the rest goes on.
template <class Step>
void Try(Step&& step) {
  try {
    step();
  } catch (const base::Error&) {
  }
}

// A pixel position held inside [lo, hi] before it becomes a Long, so that
// extents far outside the view give the edge instead of an overflow.
std::int32_t ClampedPixel(float v, std::int32_t lo, std::int32_t hi) {
  if (std::isnan(v)) return lo;
  return base::CLng(
      std::clamp(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi)));
}

// With no decimals a whole number (halves away from zero); otherwise fixed decimals
// with "." whatever the locale. Never a negative zero.
std::string RulerLabelText(double v, std::int32_t decimals) {
  std::array<char, 400> buffer{};
  std::to_chars_result r;
  if (decimals <= 0) {
    double whole = std::round(v);
    if (whole == 0) whole = 0;  // drops the sign of -0
    r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole, std::chars_format::fixed,
                      0);
  } else {
    r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed,
                      std::min(decimals, kMaxDecimals));
  }
  if (r.ec != std::errc()) return {};
  std::string text(buffer.data(), r.ptr);
  // A small negative value rounded to zero reads "0.0", not "-0.0".
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// The fewest decimals (at least `asked`) that tell apart labels `spacing` apart.
std::int32_t DecimalsToTell(double spacing, std::int32_t asked) {
  std::int32_t d = std::max<std::int32_t>(asked, 0);
  if (spacing > 0 && spacing < 1 && std::isfinite(spacing)) {
    d = std::max(d, static_cast<std::int32_t>(std::ceil(-std::log10(spacing) - 1e-9)));
  }
  return std::min(d, kMaxDecimals);
}

}  // namespace

void Plandrix::InitRulers(const base::Variant& Size, const base::Variant& NumSteps,
                          const base::Variant& BorderColor, const base::Variant& InsideColor,
                          const base::Variant& TickColor, const base::Variant& TextColor,
                          const base::Variant& FontName, const base::Variant& FontSize,
                          const base::Variant& NumDecimals) {
  // Every given value is converted before any is stored: a bad one changes
  // nothing.
  auto long_or = [](const base::Variant& v, std::int32_t current) {
    return v.IsMissing() ? current : v.ToLong();
  };
  const std::int32_t size = long_or(Size, RulerSize);
  const std::int32_t num_steps = long_or(NumSteps, RulerNumSteps);
  const std::int32_t border = long_or(BorderColor, RulerBorderColor);
  const std::int32_t inside = long_or(InsideColor, RulerInsideColor);
  const std::int32_t tick = long_or(TickColor, RulerTickColor);
  const std::int32_t text = long_or(TextColor, RulerTextColor);
  std::string font_name = FontName.IsMissing() ? RulerFontName : FontName.ToString();
  const float font_size = FontSize.IsMissing() ? RulerFontSize : FontSize.ToSingle();
  const std::int32_t decimals = long_or(NumDecimals, RulerNumDecimals);

  RulerSize = size;
  RulerNumSteps = num_steps;
  RulerBorderColor = border;
  RulerInsideColor = inside;
  RulerTickColor = tick;
  RulerTextColor = text;
  RulerFontName = std::move(font_name);
  RulerFontSize = font_size;
  RulerNumDecimals = decimals;
}

void Plandrix::DrawRulers() {
  if (!Initialised || !Target || !ShowRulers) return;
  Try([&] { Target->FontName(RulerFontName); });
  Try([&] { Target->FontSize(RulerFontSize); });
  if (Extents.YMax == -1e30 || Extents.YMin == 1e30) return;

  // The rulers borrow the back buffer's pen; the drawing calls after the next
  // Cls find it as they left it. Ruler ticks are no grip markers.
  const std::int32_t saved_fore = BackBuffer.ForeColor();
  const std::int32_t saved_width = BackBuffer.DrawWidth();
  const bool saved_skip = BackBuffer.SkipKnots;
  BackBuffer.SkipKnots = true;

  const std::int32_t S = RulerSize;
  const float SW = Target->ScaleWidth();
  const float SH = Target->ScaleHeight();
  std::int32_t sw = 0;
  std::int32_t sh = 0;
  Try([&] { sw = base::CLng(SW); });
  Try([&] { sh = base::CLng(SH); });

  auto label_width = [&](const std::string& label) -> double {
    double w = 0;
    Try([&] { w = Target->TextWidth(label); });
    return w;
  };

  // ---- Left ruler ----
  Try([&] {
    LeftRulerRect = {0, 0, S, sh};
    BackBuffer.mFillRect(0, 0, S, sh, RulerBorderColor);
    const std::int32_t strip_top = S + 4;
    BackBuffer.mFillRect(4, strip_top, S - 4, sh, RulerInsideColor);
    std::int32_t top = ClampedPixel(SaturatedYToPix(Extents.YMax), strip_top, sh);
    std::int32_t bottom = ClampedPixel(SaturatedYToPix(Extents.YMin), strip_top, sh);
    if (top > bottom) std::swap(top, bottom);  // y grows downward in the world
    BackBuffer.mFillRect(4, strip_top, S - 4, top, kOutsideExtentsColor);
    BackBuffer.mFillRect(4, bottom, S - 4, sh, kOutsideExtentsColor);
  });

  // Every tick gets its notch, but only every `every`-th a label: as many ticks as
  // keep the labels (each as long as its text along the ruler) a character's width
  // apart, so that they read as separate numbers, with as many decimals as tell
  // neighbouring labels apart.
  struct Labels {
    int every = 1;
    std::int32_t decimals = 0;
  };
  auto choose_labels = [&](const std::vector<double>& values, float step_pixels) {
    Labels l;
    l.decimals = RulerNumDecimals;
    if (values.size() < 2 || !(step_pixels > 0)) return l;
    const double world_step = std::fabs(values[1] - values[0]);
    const double gap = label_width("0");
    for (int every = 1; every <= kIntervals; ++every) {
      l.every = every;
      l.decimals = DecimalsToTell(world_step * every, RulerNumDecimals);
      double widest = 0;
      for (std::size_t i = 0; i < values.size(); i += static_cast<std::size_t>(every))
        widest = std::max(widest, label_width(RulerLabelText(values[i], l.decimals)));
      if (widest + gap <= static_cast<double>(step_pixels) * every) break;
    }
    return l;
  };

  BackBuffer.DrawWidth(1);
  const float left_step = std::fabs(SH - 0.0f) / kIntervals;
  if (left_step > 0 && std::isfinite(left_step)) {
    // Single-precision loop variable: the tick rows accumulate as
    // saved drawings show them.
    std::vector<double> values;
    {
      int guard = 0;
      for (float y = SH; y >= 0 && guard <= kIntervals + 1; y -= left_step, ++guard) {
        double v = 0;
        Try([&] { v = yPixToPt(y); });
        values.push_back(v);
      }
    }
    const Labels labels = choose_labels(values, left_step);
    int guard = 0;
    for (float y = SH; y >= 0 && guard <= kIntervals + 1; y -= left_step, ++guard) {
      if (guard % labels.every == 0) {
        Try([&] {
          const std::string label = RulerLabelText(yPixToPt(y), labels.decimals);
          BackBuffer.ForeColor(RulerTextColor);
          BackBuffer.xTextOut(label, 4, static_cast<float>(y + label_width(label) * 0.5), 90,
                              RulerFontName, RulerFontSize);
        });
      }
      Try([&] {
        BackBuffer.DrawWidth(2);
        BackBuffer.ForeColor(kNotchLight);
        BackBuffer.xLine(0, y, 2, y);
        BackBuffer.ForeColor(kNotchDark);
        BackBuffer.xLine(0, y - 1, 2, y - 1);
      });
      Try([&] {
        BackBuffer.DrawWidth(1);
        BackBuffer.ForeColor(RulerTickColor);
        const float ty = static_cast<float>(y + left_step * 0.5);
        BackBuffer.xLine(7, ty, static_cast<float>(S - 7), ty);
      });
    }
  }

  // ---- Top ruler ----
  const float right_end = SW - static_cast<float>(S);
  Try([&] {
    const std::int32_t right = sw - S;
    TopRulerRect = {S, 0, right, S};
    BackBuffer.mFillRect(S, 0, right, S, RulerBorderColor);
    const std::int32_t strip_left = S + 4;
    const std::int32_t strip_right = right - 4;
    BackBuffer.mFillRect(strip_left, 4, strip_right, S - 4, RulerInsideColor);
    if (strip_right > strip_left) {
      const std::int32_t xmin =
          ClampedPixel(SaturatedXToPix(Extents.XMin), strip_left, strip_right);
      const std::int32_t xmax =
          ClampedPixel(SaturatedXToPix(Extents.XMax), strip_left, strip_right);
      BackBuffer.mFillRect(strip_left, 4, xmin, S - 4, kOutsideExtentsColor);
      BackBuffer.mFillRect(xmax, 4, strip_right, S - 4, kOutsideExtentsColor);
    }
  });

  BackBuffer.DrawWidth(1);
  const float top_step = std::fabs(static_cast<float>(S) - right_end) / kIntervals;
  if (top_step > 0 && std::isfinite(top_step)) {
    std::vector<double> values;
    {
      int guard = 0;
      for (float x = static_cast<float>(S) + top_step; x <= right_end && guard <= kIntervals + 1;
           x += top_step, ++guard) {
        double v = 0;
        Try([&] { v = xPixToPt(x); });
        values.push_back(v);
      }
    }
    const Labels labels = choose_labels(values, top_step);
    int guard = 0;
    for (float x = static_cast<float>(S) + top_step; x <= right_end && guard <= kIntervals + 1;
         x += top_step, ++guard) {
      if (guard % labels.every == 0) {
        Try([&] {
          const std::string label = RulerLabelText(xPixToPt(x), labels.decimals);
          BackBuffer.ForeColor(RulerTextColor);
          BackBuffer.xTextOut(label, static_cast<float>(x - label_width(label) * 0.5), 4, 0,
                              RulerFontName, RulerFontSize);
        });
      }
      Try([&] {
        BackBuffer.DrawWidth(2);
        BackBuffer.ForeColor(kNotchLight);
        BackBuffer.xLine(x, 0, x, 2);
        BackBuffer.ForeColor(kNotchDark);
        BackBuffer.xLine(x - 1, 0, x - 1, 2);
      });
      Try([&] {
        BackBuffer.DrawWidth(1);
        BackBuffer.ForeColor(RulerTickColor);
        const float tx = static_cast<float>(x + top_step * 0.5);
        BackBuffer.xLine(tx, 7, tx, static_cast<float>(S - 7));
      });
    }
  }

  BackBuffer.ForeColor(saved_fore);
  BackBuffer.DrawWidth(saved_width);
  BackBuffer.SkipKnots = saved_skip;
}

}  // namespace mdv::drawing
