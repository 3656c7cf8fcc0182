#pragma once
// Steps whose failure is passed over: the window or the command goes on without them.

#include <exception>

#include "base/error.h"

namespace mdv::program {

// Runs a step whose library error is passed over.
template <class Step>
void IgnoringErrors(Step&& step) {
  try {
    step();
  } catch (const base::Error&) {
  }
}

// Runs a viewer or engine call whose failure (a box of no size, a bad scene, a broken
// picture, an automation error) leaves the window working.
template <class Call>
void IgnoringViewerErrors(Call&& call) {
  try {
    call();
  } catch (const std::exception&) {
  }
}

}  // namespace mdv::program
