#include "drawing/exchange/dxf_filter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text_case.h"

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

DxfLayersOut::DxfLayersOut(std::string_view list) {
  while (!list.empty()) {
    const std::size_t bar = list.find('|');
    // The window's empty first entry names no layer.
    if (bar != 0) folded_.push_back(base::FoldCase(list.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
}

bool DxfLayersOut::Has(const std::string& layer) const {
  if (folded_.empty()) return false;
  if (asked_ && layer == last_) return last_out_;
  const std::string folded = base::FoldCase(layer.empty() ? std::string_view("0") : std::string_view(layer));
  last_ = layer;
  last_out_ = std::find(folded_.begin(), folded_.end(), folded) != folded_.end();
  asked_ = true;
  return last_out_;
}

}  // namespace mdv::drawing
