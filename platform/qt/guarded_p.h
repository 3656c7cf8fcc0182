#pragma once
// A user action reaches a model from a Qt handler through here. An error the action lets
// out must not cross Qt's event loop: it is shown like an unhandled run-time error.

#include <exception>
#include <functional>

#include "base/error.h"
#include "base/words.h"
#include "platform/host.h"

namespace mdv::platform::qt {

inline void Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const base::Error& e) {
    Host().MessageBox(base::RunTimeErrorText(e.number(), e.what()),
                      kMbCritical, "Mendrova");
  } catch (const std::exception& e) {
    Host().MessageBox(e.what(), kMbCritical, "Mendrova");
  }
}

}  // namespace mdv::platform::qt
