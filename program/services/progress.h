#pragma once
// The main window's progress bar, as the long operations drive it.

#include <cstdint>

namespace mdv::platform {
class ProgressBar;
}

namespace mdv::program {

// The bar the helpers drive (the main window's); null leaves them doing nothing.
void SetProgressBar(platform::ProgressBar* bar);
platform::ProgressBar* CurrentProgressBar();

// max <= 0 (or not a number) does nothing; otherwise the bar shows with Min 0 and
// Max max.
void ProgressStart(double max);
// A value outside Min..Max is ignored; otherwise it becomes the bar's value, and 0
// then hides the bar.
void ProgressValue(double value);

// Reports to the library's reporter as its SendEvents does (at most every Delay
// seconds), without looking at the Esc key: for work that cannot stop, or whose stop is
// the command's to take later (a key read here would be lost to it).
class QuietProgress {
 public:
  void Report(std::int32_t percent);

 private:
  double last_ = 0;
  bool reported_ = false;
};

}  // namespace mdv::program
