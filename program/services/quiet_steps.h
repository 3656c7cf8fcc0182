#pragma once
// Steps whose failure is passed over: the window or the command goes on without them.
// Plain functions, not templates, so that the steps of every file run through the same
// two functions.

#include <exception>
#include <memory>
#include <type_traits>

#include "base/error.h"

namespace mdv::program {

// A step borrowed for the one call that takes it.
class StepRef {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, StepRef>)
  StepRef(F&& step)  // implicit: a lambda is passed as it is
      : step_(const_cast<void*>(static_cast<const void*>(std::addressof(step)))),
        run_([](void* s) { (*static_cast<std::remove_reference_t<F>*>(s))(); }) {}

  void operator()() const { run_(step_); }

 private:
  void* step_;
  void (*run_)(void*);
};

// Runs a step whose library error is passed over.
inline void IgnoringErrors(StepRef step) {
  try {
    step();
  } catch (const base::Error&) {
  }
}

// Runs a viewer or engine call whose failure (a box of no size, a bad scene, a broken
// picture, an automation error) leaves the window working.
inline void IgnoringViewerErrors(StepRef call) {
  try {
    call();
  } catch (const std::exception&) {
  }
}

}  // namespace mdv::program
