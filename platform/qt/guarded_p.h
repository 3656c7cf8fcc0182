#pragma once
// A user action, timer or deferred call reaches the libraries from Qt through here. An
// error it lets out must not cross Qt's event loop (which would end the program): it is
// shown like an unhandled run-time error, and the loop goes on.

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
