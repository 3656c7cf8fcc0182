// Regions as y-x bands and the clip calls. Rows of a region are looked up by binary
// search over the bands, so a clipped span costs O(log bands + intervals of its row).

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_p.h"

namespace mdv::platform::gdi {
namespace detail {

// Edges may come in either order. FromRect(10, 0, 4, 5) becomes the interval [4, 10) in the band
// [0, 5), right and bottom being exclusive. A rectangle without area gives a region with no bands,
// which is how an empty region is represented throughout.
Region Region::FromRect(int left, int top, int right, int bottom) {
  Region r;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return r;
  r.intervals.push_back(Interval{left, right});
  r.bands.push_back(Band{top, bottom, 0, 1});
  return r;
}

// Bands are sorted by y, so the first top and the last bottom give the vertical extent. Intervals
// within a band are sorted by x, so only the first and last of each band can widen the box. This
// relies on every stored band having at least one interval.
RECT Region::Box() const {
  if (bands.empty()) return RECT{0, 0, 0, 0};
  RECT box{intervals[bands[0].first].left, bands.front().top, intervals[bands[0].first].right,
           bands.back().bottom};
  for (const Band& b : bands) {
    box.left = std::min(box.left, intervals[b.first].left);
    box.right = std::max(box.right, intervals[b.first + b.count - 1].right);
  }
  return box;
}

// The search finds the first band whose bottom lies below y, which may still start further down
// when there is a gap. With bands [0, 5) and [8, 10), y = 5 finds the second one, and the test
// against its top turns that into an empty row. The returned pointer leads into the interval
// vector, so adding spans can invalidate it.
const Interval* Region::Row(int y, std::uint32_t* count) const {
  auto it = std::upper_bound(bands.begin(), bands.end(), y,
                             [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands.end() || y < it->top) {
    *count = 0;
    return nullptr;
  }
  *count = it->count;
  return intervals.data() + it->first;
}

bool Region::Contains(int x, int y) const {
  std::uint32_t n = 0;
  const Interval* iv = Row(y, &n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Intervals ascend in x, so once x is left of one, no later interval can hold it.
    if (x < iv[i].left) return false;
    if (x < iv[i].right) return true;
  }
  return false;
}

Region Region::Intersect(const RECT& r) const {
  Region out;
  if (r.left >= r.right || r.top >= r.bottom) return out;
  for (const Band& b : bands) {
    const int top = std::max(b.top, r.top), bottom = std::min(b.bottom, r.bottom);
    if (top >= bottom) continue;
    // Clip the band's intervals, then add it as one tall row.
    const std::uint32_t first = static_cast<std::uint32_t>(out.intervals.size());
    for (std::uint32_t i = 0; i < b.count; ++i) {
      const Interval& iv = intervals[b.first + i];
      const int a = std::max(iv.left, r.left), e = std::min(iv.right, r.right);
      if (a < e) out.intervals.push_back(Interval{a, e});
    }
    const std::uint32_t n = static_cast<std::uint32_t>(out.intervals.size()) - first;
    // A band with nothing left inside r is dropped, because Box reads the first and last interval
    // of a band without checking its count.
    if (n == 0) continue;
    // Coalesce with the band above when it touches and holds the same intervals.
    if (!out.bands.empty()) {
      Band& prev = out.bands.back();
      // Bands that differed only outside r can become equal after clipping. Joining them keeps the
      // band list short, but only when no empty rows lie between them.
      if (prev.bottom == top && prev.count == n &&
          std::equal(out.intervals.begin() + prev.first, out.intervals.begin() + prev.first + n,
                     out.intervals.begin() + first, [](const Interval& p, const Interval& q) {
                       return p.left == q.left && p.right == q.right;
                     })) {
        prev.bottom = bottom;
        // The band above already holds these intervals, so the copy just appended is taken off
        // again.
        out.intervals.resize(first);
        continue;
      }
    }
    out.bands.push_back(Band{top, bottom, first, n});
  }
  return out;
}

// Spans collect in row_ until one with another y arrives, which flushes the finished row. Callers
// must deliver rows from top to bottom and the spans of a row by ascending x0, since nothing here
// sorts them.
void Region::AddSpan(int y, int x0, int x1) {
  if (x0 >= x1) return;
  if (row_open_ && y != row_y_) FlushRow();
  if (!row_open_) {
    row_open_ = true;
    row_y_ = y;
    row_.clear();
  }
  // Overlapping and touching spans merge: [2, 5) followed by [5, 9) is kept as [2, 9). That leaves
  // a gap between neighbouring intervals, so equal rows also compare equal in FlushRow.
  if (!row_.empty() && x0 <= row_.back().right) {
    row_.back().right = std::max(row_.back().right, x1);
  } else {
    row_.push_back(Interval{x0, x1});
  }
}

// Turns the pending row into a band one pixel high, or lengthens the band above if that ends at
// this row and has the same intervals. Equal rows 4, 5 and 6 thus end up as the single band [4,
// 7).
void Region::FlushRow() {
  row_open_ = false;
  if (row_.empty()) return;
  const std::uint32_t n = static_cast<std::uint32_t>(row_.size());
  if (!bands.empty()) {
    Band& prev = bands.back();
    if (prev.bottom == row_y_ && prev.count == n &&
        std::equal(row_.begin(), row_.end(), intervals.begin() + prev.first,
                   [](const Interval& p, const Interval& q) {
                     return p.left == q.left && p.right == q.right;
                   })) {
      ++prev.bottom;
      return;
    }
  }
  bands.push_back(Band{row_y_, row_y_ + 1, static_cast<std::uint32_t>(intervals.size()), n});
  intervals.insert(intervals.end(), row_.begin(), row_.end());
}

// No further span comes to push out the last row, so this must run before bands is read. It also
// gives up the row buffer, which a finished region no longer needs.
void Region::FinishBuilding() {
  if (row_open_) FlushRow();
  row_.clear();
  row_.shrink_to_fit();
}

namespace {

// Context for AddToRegion, passed through the untyped pointer of ScanPolygon. The region is
// borrowed and must outlive the scan.
struct WindowedRegion {
  Region* region;
  int left;
  int right;
};

void AddToRegion(void* context, int y, int x0, int x1) {
  auto* w = static_cast<WindowedRegion*>(context);
  // A span wholly outside the window comes out reversed, and AddSpan ignores it: [0, 3) against
  // the window [5, 9) becomes 5 to 3.
  w->region->AddSpan(y, std::max(x0, w->left), std::min(x1, w->right));
}

HRGN RegisterRegion(RegionShape shape) {
  auto r = std::make_unique<RegionObj>();
  r->shape = std::move(shape);
  return Register(std::move(r));
}

}  // namespace

// The rectangle limit is applied to the window first, so a polygon is scanned only for the rows
// that can matter. The shape itself is not changed and can be resolved again for another window.
Region RegionShape::Resolve(const RECT& window) const {
  RECT w = window;
  if (limited) {
    w.left = std::max(w.left, limit.left);
    w.top = std::max(w.top, limit.top);
    w.right = std::min(w.right, limit.right);
    w.bottom = std::min(w.bottom, limit.bottom);
  }
  if (w.left >= w.right || w.top >= w.bottom) return Region();
  if (!polygon) return bands.Intersect(w);
  Region out;
  WindowedRegion ctx{&out, w.left, w.right};
  ScanPolygon(points.data(), static_cast<int>(points.size()), winding, w.top, w.bottom, AddToRegion,
              &ctx);
  out.FinishBuilding();
  return out;
}

// Only the limit shrinks; the bands or polygon points stay as they were. Disjoint rectangles leave
// a reversed limit, which Resolve reports as an empty region.
void RegionShape::IntersectRect(const RECT& r) {
  if (!limited) {
    limited = true;
    limit = r;
    return;
  }
  limit.left = std::max(limit.left, r.left);
  limit.top = std::max(limit.top, r.top);
  limit.right = std::min(limit.right, r.right);
  limit.bottom = std::min(limit.bottom, r.bottom);
}

}  // namespace detail

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  detail::RegionShape shape;
  shape.bands = detail::Region::FromRect(left, top, right, bottom);
  return detail::RegisterRegion(std::move(shape));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  if (!points || count < 2 || !detail::PointsInRange(points, count)) return 0;
  if (fill_mode != ALTERNATE && fill_mode != WINDING) return 0;
  detail::RegionShape shape;
  shape.polygon = true;
  // The points are copied, so the caller's array is not needed after this call.
  shape.points.assign(points, points + count);
  shape.winding = fill_mode == WINDING;
  return detail::RegisterRegion(std::move(shape));
}

namespace {

// The new clip region for a recorder, as rectangles: every pixel of the shape that
// coordinates of 16 bits can name (a polygon is scanned there only).
void RecordClip(detail::DcObj& d) {
  if (!d.has_clip) {
    // The last argument tells the absence of a clip from an empty clip, which is sent below as
    // zero rectangles with false.
    d.recorder->SelectClipRgn(nullptr, 0, true);
    return;
  }
  const detail::Region region = d.clip.Resolve(RECT{-32768, -32768, 32767, 32767});
  std::vector<RECT> rects;
  for (const detail::Band& b : region.bands) {
    for (std::uint32_t i = 0; i < b.count; ++i) {
      const detail::Interval& v = region.intervals[b.first + i];
      rects.push_back(RECT{v.left, b.top, v.right, b.bottom});
    }
  }
  d.recorder->SelectClipRgn(rects.data(), rects.size(), false);
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN region) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return REGION_ERROR;
  if (region == 0) {
    d->has_clip = false;
    d->clip = detail::RegionShape();
  } else {
    const auto* r = detail::LookupAs<detail::RegionObj>(region, detail::Kind::kRegion);
    // The handle is checked before the context is touched, so a bad one leaves the current clip in
    // place.
    if (!r) return REGION_ERROR;
    d->has_clip = true;
    // The shape is copied, so later changes to the region object do not reach this context.
    d->clip = r->shape;
  }
  // The order matters: the cached clip is invalidated, GetTarget runs, and only then is the
  // effective region read for the result.
  detail::InvalidateClip(*d);
  if (d->recorder) RecordClip(*d);
  detail::Target t;
  detail::GetTarget(dc, &t);
  return d->effective.Type();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  detail::DcObj* d = detail::LookupDc(dc);
  if (!d) return REGION_ERROR;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const RECT r{left, top, right, bottom};
  // An existing clip is narrowed through its limit, which also works for a polygon. Without one,
  // the rectangle itself becomes the clip.
  if (d->has_clip) {
    d->clip.IntersectRect(r);
  } else {
    d->clip = detail::RegionShape();
    d->clip.bands = detail::Region::FromRect(left, top, right, bottom);
    d->has_clip = true;
  }
  detail::InvalidateClip(*d);
  if (d->recorder) d->recorder->IntersectClipRect(r);
  detail::Target t;
  detail::GetTarget(dc, &t);
  return d->effective.Type();
}

int GetClipBox(HDC dc, RECT* box) {
  detail::Target t;
  if (!detail::GetTarget(dc, &t)) return REGION_ERROR;
  if (box) *box = t.clip.box;
  return t.dc->effective.Type();
}

}  // namespace mdv::platform::gdi
