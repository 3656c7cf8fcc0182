#include "drawing/exchange/dxf_filter.h"

namespace mdv::drawing {

DxfFilterRecord& DxfFilter() {
  static DxfFilterRecord record;
  return record;
}

}  // namespace mdv::drawing
