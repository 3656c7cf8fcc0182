/*
 * Copies the live page settings into one slot per page kind and back.
 */
#include "drawing/canvas/page_scale.h"

namespace mdv::drawing {

void PageScaleState::KeepScale(PageKind kind) {
  KeptPage& k = KeptOf(kind);
  k.Scale = PageScale;
  k.OriginX = PageOriginX;
  k.OriginY = PageOriginY;
  k.UnitToMillimetres = UnitToMillimetres;
  k.PaperWidthMm = PageWidthMm;
  k.PaperHeightMm = PageHeightMm;
}

// The live paper size is left alone; a slot never filled sets PageScale to 0.
void PageScaleState::RestoreKeptScale(PageKind kind) {
  const KeptPage& k = KeptOf(kind);
  PageScale = k.Scale;
  PageOriginX = k.OriginX;
  PageOriginY = k.OriginY;
  UnitToMillimetres = k.UnitToMillimetres;
}

PageScaleState& SharedPageScale() {
  static PageScaleState state;
  return state;
}

// Assigning in place keeps references already handed out valid.
void ResetSharedPageScale() { SharedPageScale() = PageScaleState{}; }

}  // namespace mdv::drawing
