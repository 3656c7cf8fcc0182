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

namespace {

std::vector<std::string>& FrameLayers() {
  static std::vector<std::string> folded;
  return folded;
}

}  // namespace

void SetFrameLayers(const std::vector<std::string>& names) {
  std::vector<std::string>& folded = FrameLayers();
  folded.clear();
  for (const std::string& n : names) {
    if (!n.empty()) folded.push_back(base::FoldCase(n));
  }
}

bool IsFrameLayer(std::string_view layer) {
  const std::vector<std::string>& folded = FrameLayers();
  if (folded.empty() || layer.empty()) return false;
  return std::find(folded.begin(), folded.end(), base::FoldCase(layer)) != folded.end();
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
  if (folded_.empty() && FrameLayers().empty()) return false;
  if (asked_ && layer == last_) return last_out_;
  const std::string folded = base::FoldCase(layer.empty() ? std::string_view("0") : std::string_view(layer));
  last_ = layer;
  last_out_ = std::find(folded_.begin(), folded_.end(), folded) != folded_.end() || IsFrameLayer(layer);
  asked_ = true;
  return last_out_;
}

}  // namespace mdv::drawing
