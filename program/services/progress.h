#pragma once
// The main window's progress bar, as the long operations drive it.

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

}  // namespace mdv::program
