#pragma once
// The hit test of lines and polygons under the pointer, shared by the select tool and
// the benchmark: the first object in collection order, its first vertex in the box or
// its first segment crossing the box's sides; a cut and fill's result lines only where
// no other object is hit, and not while hidden.

#include <cstdint>
#include <span>
#include <variant>

#include "program/workspace/document.h"

namespace mdv::drawing_window {

struct LineHit {
  std::int32_t ObjectIndex = 0;  // 1-based; 0 no hit
  std::int32_t ItemIndex = 0;    // the vertex, -1 for a segment
};

// The scan of every vertex and segment of every unlocked line object against the box
// X +- d, Y +- d. `PlainLineHit` tests each segment against the four sides as they
// come; `FindLineHit` passes over segments whose own box misses the search box first
// (a segment that touches a side always meets its box), with the same answer.
LineHit PlainLineHit(std::span<const workspace::DrawingObject> objects, double X, double Y,
                     double d);
LineHit FindLineHit(std::span<const workspace::DrawingObject> objects, double X, double Y,
                    double d);

}  // namespace mdv::drawing_window
