/*
 * Holds the process-wide state of a DXF import and works out the fitting scale and which layers
 * are left out. Layer names are folded once when a list is set, so a query folds only the name
 * asked and searches the list. DxfLayersOut checks its own list first and then asks IsFrameLayer,
 * which reads the shared frame names.
 */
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
    // Written as negations so that NaN is skipped along with zero and negative sizes.
    if (!(box > 0) || !(size > 0)) return;
    const double s = box / size;
    // Box 100 by 50, drawing 200 by 50: ratios 0.5 and 1, so 0.5 is kept.
    scale = scale ? std::min(*scale, s) : s;
  };
  fit(box_w, width);
  fit(box_h, height);
  return scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1;
}

namespace {

// The frame's layers folded, and the last layer asked with its answer: a file's records
// come in runs on one layer, asked about record by record.
struct FrameLayerNames {
  std::vector<std::string> folded;
  std::string last;
  bool last_is_frame = false;
  bool asked = false;
};

FrameLayerNames& FrameLayers() {
  static FrameLayerNames names;
  return names;
}

}  // namespace

void SetFrameLayers(const std::vector<std::string>& names) {
  FrameLayerNames& frame = FrameLayers();
  frame.folded.clear();
  // The remembered answer belongs to the old names and must not outlive them.
  frame.asked = false;
  for (const std::string& n : names) {
    if (!n.empty()) frame.folded.push_back(base::FoldCase(n));
  }
}

bool IsFrameLayer(std::string_view layer) {
  FrameLayerNames& frame = FrameLayers();
  if (frame.folded.empty() || layer.empty()) return false;
  if (frame.asked && layer == frame.last) return frame.last_is_frame;
  frame.last.assign(layer);
  frame.asked = true;
  frame.last_is_frame = std::find(frame.folded.begin(), frame.folded.end(), base::FoldCase(layer)) != frame.folded.end();
  return frame.last_is_frame;
}

DxfLayersOut::DxfLayersOut(std::string_view list) {
  while (!list.empty()) {
    const std::size_t bar = list.find('|');
    // The window's empty first entry names no layer.
    if (bar != 0) folded_.push_back(base::FoldCase(list.substr(0, bar)));
    // "|A|B" skips the empty start, adds A, then B as the unbarred remainder, and stops here.
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
}

bool DxfLayersOut::Has(const std::string& layer) const {
  if (folded_.empty() && FrameLayers().folded.empty()) return false;
  if (asked_ && layer == last_) return last_out_;
  const std::string folded = base::FoldCase(layer.empty() ? std::string_view("0") : std::string_view(layer));
  last_ = layer;
  last_out_ = std::find(folded_.begin(), folded_.end(), folded) != folded_.end() || IsFrameLayer(layer);
  asked_ = true;
  return last_out_;
}

}  // namespace mdv::drawing
