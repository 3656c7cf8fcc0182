#include "drawing/canvas/page_scale.h"

namespace mdv::drawing {

void PageScaleState::KeepScale() {
  KeptScale = PageScale;
  KeptOriginX = PageOriginX;
  KeptOriginY = PageOriginY;
  KeptUnitToMillimetres = UnitToMillimetres;
}

void PageScaleState::RestoreKeptScale() {
  PageScale = KeptScale;
  PageOriginX = KeptOriginX;
  PageOriginY = KeptOriginY;
  UnitToMillimetres = KeptUnitToMillimetres;
}

PageScaleState& SharedPageScale() {
  static PageScaleState state;
  return state;
}

void ResetSharedPageScale() { SharedPageScale() = PageScaleState{}; }

}  // namespace mdv::drawing
