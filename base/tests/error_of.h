#pragma once
// The error number a call raises, or 0 when it returns: the tests' way of asking
// which base::Error a member reports.

#include <functional>

#include "base/error.h"

namespace mdv::test {

inline int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace mdv::test
