#include "program/drawing_window/window_helpers_p.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

#include "base/error.h"
#include "base/variant.h"
#include "program/workspace/document.h"

namespace mdv::drawing_window {

base::Variant SettingOf(workspace::Document& d, const char* key) {
  try {
    return d.Panel().Value(key);
  } catch (const base::Error&) {
    return {};
  }
}

std::string TextOf(const base::Variant& v) {
  try {
    return v.ToString();
  } catch (const base::Error&) {
    return {};
  }
}

unsigned ProcessCores() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace mdv::drawing_window
