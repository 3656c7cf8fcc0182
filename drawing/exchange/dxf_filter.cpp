#include "drawing/exchange/dxf_filter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mdv::drawing {

DxfFilterRecord& DxfFilter() {
  static DxfFilterRecord record;
  return record;
}

double DxfFitScale(double box_w, double box_h, double width, double height) {
  std::optional<double> scale;
  const auto fit = [&scale](double box, double size) {
    if (!(box > 0) || !(size > 0)) return;
    const double s = box / size;
    scale = scale ? std::min(*scale, s) : s;
  };
  fit(box_w, width);
  fit(box_h, height);
  return scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1;
}

}  // namespace mdv::drawing
