// Mesh drawing: outlines, fills and shaded relief on a canvas reached by member name,
// the elevation raster painted into the canvas's device context, and the mesh loaded
// into the 3D viewer.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "terrain/analysis/draw_calls.h"
#include "terrain/analysis/mesh_drawing_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace gdi = platform::gdi;
using base::Variant;

namespace {

// --- Small helpers ---------------------------------------------------------------------

std::int32_t ChannelsToRgb(double r, double g, double b) {
  return base::CLng(r) | (base::CLng(g) << 8) | (base::CLng(b) << 16);
}

// Binary indexed tree over 0..n-1 (counts).
class Fenwick {
 public:
  explicit Fenwick(std::size_t n) : t_(n + 1, 0) {}
  void Add(std::size_t i, std::int32_t v) {
    for (++i; i < t_.size(); i += i & (~i + 1)) t_[i] += v;
  }
  // Sum over 0..i-1.
  std::int32_t Prefix(std::size_t i) const {
    std::int32_t s = 0;
    for (; i > 0; i -= i & (~i + 1)) s += t_[i];
    return s;
  }
  // The smallest i whose Prefix(i + 1) reaches k (k >= 1).
  std::size_t FindKth(std::int32_t k) const {
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 < t_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step < t_.size() && t_[pos + step] < k) {
        pos += step;
        k -= t_[pos];
      }
    }
    return pos;
  }

 private:
  std::vector<std::int32_t> t_;
};

// The three vertices of a triangle mapped to the view plane: Axe 2 takes Y for X, any
// non-zero Axe takes Z for Y.
std::array<TerrainPoint, 3> ViewVertices(const MeshTriangle& t, std::int32_t Axe) {
  std::array<TerrainPoint, 3> v{t.V1, t.V2, t.V3};
  for (TerrainPoint& p : v) {
    if (Axe == 2) p.X = p.Y;
    if (Axe != 0) p.Y = p.Z;
  }
  return v;
}

std::int32_t TriangleColour(const MeshTriangle& t, std::int32_t fill) {
  return t.Color != 0 ? t.Color : fill;
}

// The arguments of dwPolygon / dwPolyLine for one triangle: arrays 0..4 (entry 4
// repeats entry 1), the count as the 16-bit 4, the colour. The Variants are reused
// from call to call; the callee gets them by reference and may change them, so each
// call checks the arrays are still what we built.
class TriangleArgs {
 public:
  std::span<Variant> Fill(const std::array<TerrainPoint, 3>& v, std::int32_t colour) {
    for (std::size_t a = 0; a < 2; ++a) {
      Variant& arr = args_[a];
      if (!arr.IsArray() || !Unchanged(arr.array())) {
        arr = Variant(base::VariantArray::Vector(base::VarKind::Double, 0, 4));
      }
      // Written in place: no Variant is made or freed per triangle.
      base::VariantArray& e = arr.array();
      e.SetDouble(0, 0.0);
      for (std::size_t k = 0; k < 3; ++k) e.SetDouble(k + 1, a == 0 ? v[k].X : v[k].Y);
      e.SetDouble(4, a == 0 ? v[0].X : v[0].Y);
    }
    args_[2] = Variant(std::int16_t{4});
    args_[3] = Variant(colour);
    return args_;
  }

 private:
  static bool Unchanged(const base::VariantArray& e) {
    const std::vector<base::ArrayBound>& b = e.bounds();
    return e.element_kind() == base::VarKind::Double && b.size() == 1 && b[0].lower_bound == 0 &&
           b[0].count == 5;
  }

  std::array<Variant, 4> args_;
};

// Remembers the answer for the group last asked about: triangles of a group usually
// come together.
class HiddenGroups {
 public:
  explicit HiddenGroups(const TriangleMesh& mesh) : mesh_(mesh) {}
  bool Hidden(std::int32_t group) {
    if (!known_ || group != group_) {
      group_ = group;
      known_ = true;
      hidden_ = Lookup(group);
    }
    return hidden_;
  }

 private:
  bool Lookup(std::int32_t group) const {
    const Variant v = mesh_.ClassProperty("K" + std::to_string(group) + "-Hidden");
    try {
      return base::Compare(v, Variant(std::int32_t{1})) == 0;
    } catch (const base::Error&) {
      return false;  // Null or an object: not a stored 1
    }
  }

  const TriangleMesh& mesh_;
  bool known_ = false;
  std::int32_t group_ = 0;
  bool hidden_ = false;
};

// One pen per colour run instead of one per line; every line is still drawn, in the
// same order, so raster operations other than copy give the same pixels.
class RasterPen {
 public:
  explicit RasterPen(gdi::HDC dc) : dc_(dc) {}
  ~RasterPen() {
    if (pen_ != 0) {
      gdi::SelectObject(dc_, old_);
      gdi::DeleteObject(pen_);
    }
  }
  RasterPen(const RasterPen&) = delete;
  RasterPen& operator=(const RasterPen&) = delete;

  void Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
            std::int32_t colour) {
    if (pen_ == 0 || colour != colour_) {
      const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(colour));
      const gdi::HGDIOBJ previous = gdi::SelectObject(dc_, pen);
      if (pen_ == 0) {
        old_ = previous;
      } else {
        gdi::DeleteObject(pen_);
      }
      pen_ = pen;
      colour_ = colour;
    }
    gdi::MoveToEx(dc_, x1, y1, nullptr);
    gdi::LineTo(dc_, x2, y2);
  }

 private:
  gdi::HDC dc_;
  gdi::HPEN pen_ = 0;
  gdi::HGDIOBJ old_ = 0;
  std::int32_t colour_ = 0;
};

// The position test of TriangleScanSpan without its trigonometry where the answer is
// certain. PointInPolygon answers 2 within 0.001 of a vertex and 3 where an edge is
// seen under an angle within 0.001 of pi; everywhere else its angle sum is the exact
// winding number to far better than its thresholds, so 1 outside and 4 inside. Points
// clear of those zones (with margin) and clearly on one side of the edges are
// answered here; the rest go to PointInPolygon itself, code carried as there.
class ScanTriangle {
 public:
  ScanTriangle(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C) {
    outline_[1] = {A.X, A.Y};
    outline_[2] = {B.X, B.Y};
    outline_[3] = {C.X, C.Y};
    outline_[4] = {A.X, A.Y};
    for (int i = 0; i < 3; ++i) {
      const PlanPoint& p = outline_[static_cast<std::size_t>(i + 1)];
      const PlanPoint& q = outline_[static_cast<std::size_t>(i + 2)];
      Edge& e = edges_[static_cast<std::size_t>(i)];
      e.x = p.X;
      e.y = p.Y;
      e.dx = q.X - p.X;
      e.dy = q.Y - p.Y;
      e.len2 = e.dx * e.dx + e.dy * e.dy;
      e.len = std::sqrt(e.len2);
    }
  }

  void Classify(double x, double y, std::int16_t& code) const {
    const std::int16_t quick = Quick(x, y);
    if (quick != 0) {
      code = quick;
    } else {
      PointInPolygon(outline_, 4, x, y, code);
    }
  }

 private:
  struct Edge {
    double x, y, dx, dy, len2, len;
  };

  // 1 or 4 when certain, 0 otherwise.
  std::int16_t Quick(double x, double y) const {
    constexpr double kBox = 0.0011;   // vertex tolerance 0.001, with margin
    constexpr double kLens = 0.0012;  // tan(0.001) ~ 0.0010000003, with margin
    bool pos = false;
    bool neg = false;
    bool unsure = false;
    for (const Edge& e : edges_) {
      const double px = x - e.x;
      const double py = y - e.y;
      if (std::abs(px) < kBox && std::abs(py) < kBox) return 0;
      const double cross = e.dx * py - e.dy * px;  // length x signed distance
      const double dot = e.dx * px + e.dy * py;    // length x position along the edge
      const double slop = e.len * (1e-7 + 1e-12 * (std::abs(px) + std::abs(py)));
      if (dot > -slop && dot < e.len2 + slop &&
          std::abs(cross) <= kLens * std::min(dot, e.len2 - dot) + slop) {
        return 0;
      }
      if (cross > slop) {
        pos = true;
      } else if (cross < -slop) {
        neg = true;
      } else {
        unsure = true;
      }
    }
    if (pos && neg) return 1;
    if (unsure) return 0;
    return 4;
  }

  std::array<PlanPoint, 5> outline_{};
  std::array<Edge, 3> edges_{};
};

void ScanRow(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C,
             const ScanTriangle& tri, double y, double& xFrom, double& xTo,
             std::vector<double>& zs, std::int32_t& count, double stepX) {
  count = 0;
  zs.assign(1, 0.0);
  bool have_first = false;
  double first = 0;
  double last = -1e30;
  const double a = (B.Y - C.Y) * (A.Z - C.Z) - (B.Z - C.Z) * (A.Y - C.Y);
  const double b = (B.Z - C.Z) * (A.X - C.X) - (B.X - C.X) * (A.Z - C.Z);
  const double c = (B.X - C.X) * (A.Y - C.Y) - (B.Y - C.Y) * (A.X - C.X);
  std::int16_t code = 0;
  for (double x = xFrom; x <= xTo; x = x + stepX) {
    tri.Classify(x, y, code);
    if (code < 2) {
      if (have_first) break;
      continue;
    }
    if (!have_first) {
      first = x;
      have_first = true;
    }
    if (x > last) last = x;
    ++count;
    zs.push_back(c == 0 ? 0.0 : A.Z - ((x - A.X) * a + (y - A.Y) * b) / c);
  }
  if (count > 0) {
    xFrom = first;
    xTo = last;
  }
}

// --- Shaded relief ---------------------------------------------------------------------------

void PaintShaded(const TriangleMesh& mesh, const MeshTriangleReader& tris,
                 const Extents& bounds, MemberCalls& canvas, std::size_t polygon,
                 std::int32_t Axe, double xL, double yL, double zL) {
  if (bounds.Max.Z == bounds.Min.Z) return;
  const std::int32_t n = mesh.TriangleCount();
  if (n <= 0) return;
  // ShadeRange: the extremes start at 255 and 0, as in the system.
  std::vector<double> dots(static_cast<std::size_t>(n) + 1, 0.0);
  double lo = 255;
  double hi = 0;
  for (std::int32_t t = 1; t <= n; ++t) {
    double nx = 0, ny = 0, nz = 0;
    mesh.GetTriangleNormal(t, nx, ny, nz);
    const double d = nx * xL + ny * yL + nz * zL;
    dots[static_cast<std::size_t>(t)] = d;
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  const double scale = 253.746 / (hi - lo + 0.001);

  std::vector<std::int32_t> keys(static_cast<std::size_t>(n));
  for (std::int32_t t = 1; t <= n; ++t) {
    keys[static_cast<std::size_t>(t - 1)] = tris[static_cast<std::size_t>(t)].Color;
  }
  const std::vector<std::int32_t> order = ExchangeSortOrder(keys);

  std::array<std::int32_t, 257> table{};
  bool have_table = false;
  std::int32_t table_colour = 0;
  TriangleArgs args;
  for (const std::int32_t k : order) {
    const std::size_t t = static_cast<std::size_t>(k) + 1;
    const MeshTriangle tri = tris[t];
    const std::array<TerrainPoint, 3> v = ViewVertices(tri, Axe);
    const std::int32_t colour = TriangleColour(tri, mesh.FillColor());
    if (!have_table || colour != table_colour) {
      FillColorRamp(0, colour, table);
      table_colour = colour;
      have_table = true;
    }
    // ShadeIndex: a larger n . L gives a darker shade.
    double s = std::nearbyint((dots[t] - lo) * scale + 1);
    if (!(s >= 0)) s = 0;  // negative, or NaN from a broken normal
    if (s >= 256) s = 256;
    // s stays within 1..255 for finite dot products; held so entry -1 is never read.
    const std::size_t entry = static_cast<std::size_t>(std::max(0.0, 255 - s));
    canvas.Call(polygon, args.Fill(v, table[entry]));
  }
}

}  // namespace

// --- Walks over pixels ------------------------------------------------------------------------

double FirstStepAbove(double from, double floor) {
  if (from > floor) return from;
  double k = std::ceil(floor - from);
  if (!(from + k > floor)) k += 1;
  while (k >= 1 && from + (k - 1) > floor) k -= 1;
  return from + k;
}

PixelWalk ClipWalk(double min_x, double max_x, float W) {
  const double right = static_cast<double>(W) + 1;
  return {FirstStepAbove(min_x, -2), std::min(max_x, right), max_x > right};
}

bool WithinReach(const Extents& box, float W, float H) {
  return std::isfinite(box.Min.X) && std::isfinite(box.Max.X) && std::isfinite(box.Min.Y) &&
         std::isfinite(box.Max.Y) && box.Max.X > -2 && box.Min.X < static_cast<double>(W) + 1 &&
         box.Max.Y > 0 && box.Min.Y < static_cast<double>(H);
}

// --- TerrModule routines ---------------------------------------------------------------------

std::int32_t AdjustBrightness(std::int32_t colour, std::int32_t& percent) {
  percent = std::clamp(percent, -100, 100);
  const std::int32_t d = base::CLng(static_cast<double>(percent) * 255 / 100);
  const auto channel = [&](int shift) {
    return std::clamp(((colour >> shift) & 0xFF) + d, 0, 255);
  };
  return channel(0) | (channel(8) << 8) | (channel(16) << 16);
}

void FillColorRamp(std::int32_t from, std::int32_t to, std::span<std::int32_t> table) {
  if (table.size() < 2) return;
  const double n = static_cast<double>(table.size() - 1);
  double r = from & 0xFF, g = (from >> 8) & 0xFF, b = (from >> 16) & 0xFF;
  const double dr = ((to & 0xFF) - r) / n;
  const double dg = (((to >> 8) & 0xFF) - g) / n;
  const double db = (((to >> 16) & 0xFF) - b) / n;
  for (std::int32_t& entry : table) {
    r = std::clamp(r + dr, 0.0, 255.0);
    g = std::clamp(g + dg, 0.0, 255.0);
    b = std::clamp(b + db, 0.0, 255.0);
    entry = ChannelsToRgb(r, g, b);
  }
}

void DrawLineDC(gdi::HDC dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int32_t colour) {
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, static_cast<gdi::COLORREF>(colour));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  gdi::MoveToEx(dc, x1, y1, nullptr);
  gdi::LineTo(dc, x2, y2);
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);
}

void TriangleScanSpan(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C,
                      double y, double& xFrom, double& xTo, std::vector<double>& zs,
                      std::int32_t& count, double stepX) {
  ScanRow(A, B, C, ScanTriangle(A, B, C), y, xFrom, xTo, zs, count, stepX);
}

// The exchange sort puts at position i the first row of the smallest key in i..n,
// and the rows it displaces travel along the chain of running minima. Seen from one
// key v, with S the positions holding smaller keys: each pass takes the first of S
// to the front, and when the first row of key v lies before it, that row jumps to
// the vacated position. Pass after pass the rows of key v therefore behave as a
// queue fed from a merge of their own positions with S: it takes in a new row at
// each own position and turns by one at each position of S. Replaying only the turn
// counts between own positions costs O(m log n) for m rows of the key.
std::vector<std::int32_t> ExchangeSortOrder(std::span<const std::int32_t> keys) {
  const std::size_t n = keys.size();
  std::vector<std::int32_t> by_key(n);
  std::iota(by_key.begin(), by_key.end(), 0);
  std::sort(by_key.begin(), by_key.end(), [&](std::int32_t a, std::int32_t b) {
    const std::int32_t ka = keys[static_cast<std::size_t>(a)];
    const std::int32_t kb = keys[static_cast<std::size_t>(b)];
    return ka != kb ? ka < kb : a < b;
  });

  std::vector<std::int32_t> out;
  out.reserve(n);
  Fenwick smaller(n);  // positions of the keys already placed
  std::int32_t placed = 0;  // L: how many rows hold a smaller key
  std::vector<std::int32_t> less;      // smaller positions before each own position
  std::vector<std::int32_t> inserted;  // queue insertion index of each taken row
  std::vector<std::int32_t> queue;     // token per final queue slot

  for (std::size_t lo = 0; lo < n;) {
    std::size_t hi = lo + 1;
    while (hi < n && keys[static_cast<std::size_t>(by_key[hi])] ==
                         keys[static_cast<std::size_t>(by_key[lo])]) {
      ++hi;
    }
    const std::span<const std::int32_t> pos(by_key.data() + lo, hi - lo);
    const std::int32_t m = static_cast<std::int32_t>(pos.size());
    less.resize(pos.size());
    for (std::size_t j = 0; j < pos.size(); ++j) {
      less[j] = smaller.Prefix(static_cast<std::size_t>(pos[j]));
    }
    const std::int32_t before_first = less[0];
    if (before_first == placed) {
      // No smaller key lies after the first row: the rows never move.
      out.insert(out.end(), pos.begin(), pos.end());
    } else {
      // Passes that move rows of this key: one per smaller position after the first row.
      const std::int64_t moves = placed - before_first;
      // Rows taken into the queue: those whose place in the merge comes within `moves`.
      std::int32_t taken = 0;
      while (taken < m && taken + (less[static_cast<std::size_t>(taken)] - before_first) < moves) {
        ++taken;
      }
      // Replay the queue as a cycle in an array: a row joins at the back (just before
      // the front), then the front advances by the turns up to the next own position.
      inserted.assign(static_cast<std::size_t>(taken), 0);
      std::int64_t front = 0;
      for (std::int32_t j = 0; j < taken; ++j) {
        const std::size_t sj = static_cast<std::size_t>(j);
        inserted[sj] = static_cast<std::int32_t>(front);
        const std::int64_t size = j + 1;
        const std::int64_t merge_index = j + (less[sj] - before_first);
        const std::int64_t turns = j + 1 < taken ? less[sj + 1] - less[sj] : moves - 1 - merge_index;
        front = (front + 1 + turns) % size;
      }
      // Resolve the insertion indexes into final slots, last insertion first.
      queue.assign(static_cast<std::size_t>(taken), 0);
      Fenwick free_slots(static_cast<std::size_t>(taken));
      for (std::int32_t j = 0; j < taken; ++j) free_slots.Add(static_cast<std::size_t>(j), 1);
      for (std::int32_t j = taken - 1; j >= 0; --j) {
        const std::size_t slot = free_slots.FindKth(inserted[static_cast<std::size_t>(j)] + 1);
        queue[slot] = j;
        free_slots.Add(slot, -1);
      }
      // The queue rows now sit on the last `taken` smaller positions, in queue order;
      // the rows never taken keep theirs. Merge the two by position.
      std::int32_t q = 0;
      const auto emit_queue_until = [&](std::int32_t count) {
        for (; q < count; ++q) {
          const std::size_t slot = static_cast<std::size_t>((front + q) % taken);
          out.push_back(pos[static_cast<std::size_t>(queue[slot])]);
        }
      };
      for (std::int32_t j = taken; j < m; ++j) {
        const std::int32_t queue_before =
            std::max(0, less[static_cast<std::size_t>(j)] - (placed - taken));
        emit_queue_until(queue_before);
        out.push_back(pos[static_cast<std::size_t>(j)]);
      }
      emit_queue_until(taken);
    }
    for (const std::int32_t p : pos) smaller.Add(static_cast<std::size_t>(p), 1);
    placed += m;
    lo = hi;
  }
  return out;
}

// --- TriangleMesh members ---------------------------------------------------------------------

namespace {
enum CanvasMember : std::size_t { kPolygon, kPolyLine };
}  // namespace

void TriangleMesh::Draw(base::Object* dCad, std::int32_t ViewAs, std::int32_t Axe,
                        double* xLight, double* yLight, double* zLight) {
  if (ViewAs < 0 || ViewAs > 4) return;
  MemberCalls canvas(dCad, {"dwPolygon", "dwPolyLine"});
  const MeshTriangleReader tris = triangles_.reader();
  if (ViewAs == 3 || ViewAs == 4) {
    const double xL = (bounds_.Max.X - bounds_.Min.X) * 0.5;
    const double yL = (bounds_.Max.Y - bounds_.Min.Y) * 0.5;
    const double zL = -(bounds_.Max.Z - bounds_.Min.Z) * 0.5;
    if (xLight != nullptr) *xLight = xL;
    if (yLight != nullptr) *yLight = yL;
    if (zLight != nullptr) *zLight = zL;
    PaintShaded(*this, tris, bounds_, canvas, kPolygon, Axe, xL, yL, zL);
    if (ViewAs == 3) return;
  }
  const bool fill = ViewAs == 1 || ViewAs == 2;
  const bool outline = ViewAs == 0 || ViewAs == 2 || ViewAs == 4;
  HiddenGroups groups(*this);
  TriangleArgs args;
  const std::int32_t n = TriangleCount();
  for (std::int32_t t = 1; t <= n; ++t) {
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    if (groups.Hidden(tri.Group)) continue;
    const std::array<TerrainPoint, 3> v = ViewVertices(tri, Axe);
    if (fill) canvas.Call(kPolygon, args.Fill(v, TriangleColour(tri, fill_color_)));
    if (outline) canvas.Call(kPolyLine, args.Fill(v, edge_color_));
  }
}

void TriangleMesh::DrawImageMap(base::Object* Device, std::int32_t Axe) {
  if (bounds_.Max.Z == bounds_.Min.Z) return;
  const std::int32_t n = TriangleCount();
  if (n <= 0) return;
  const double minZ = bounds_.Min.Z;
  const double step = (bounds_.Max.Z - bounds_.Min.Z) / 256;

  enum : std::size_t { kScaleWidth, kScaleHeight, kXToPix, kYToPix, kHDC, kRefresh };
  MemberCalls device(Device, {"ScaleWidth", "ScaleHeight", "xToPix", "yToPix", "hDC", "Refresh"});
  // A picture box is drawn on in its own units and reached through its typed interface.
  auto* picture = dynamic_cast<platform::HostSurface*>(Device);
  float W = 0;
  float H = 0;
  if (picture != nullptr) {
    W = picture->ScaleWidth();
    H = picture->ScaleHeight();
  } else {
    W = device.Get(kScaleWidth).ToSingle();
    H = device.Get(kScaleHeight).ToSingle();
  }

  const MeshTriangleReader tris = triangles_.reader();
  std::vector<std::int32_t> keys(static_cast<std::size_t>(n));
  for (std::int32_t t = 1; t <= n; ++t) {
    keys[static_cast<std::size_t>(t - 1)] = tris[static_cast<std::size_t>(t)].Color;
  }
  const std::vector<std::int32_t> order = ExchangeSortOrder(keys);

  // Nothing between here and the end can change the device context, so it is read
  // once; the pen is made once per colour; the window is refreshed once at the end.
  gdi::HDC dc = 0;
  bool have_dc = false;
  std::array<std::int32_t, 257> table{};
  bool have_table = false;
  std::int32_t table_colour = 0;
  std::vector<double> zs;
  std::array<Variant, 1> arg;
  {
    std::unique_ptr<RasterPen> pen;
    for (const std::int32_t k : order) {
      const MeshTriangle tri = tris[static_cast<std::size_t>(k) + 1];
      std::array<TerrainPoint, 3> v = ViewVertices(tri, Axe);
      const std::int32_t colour = TriangleColour(tri, fill_color_);
      if (picture == nullptr) {
        for (TerrainPoint& p : v) {
          arg[0] = Variant(p.X);
          p.X = device.Call(kXToPix, arg).ToDouble();
          arg[0] = Variant(p.Y);
          p.Y = device.Call(kYToPix, arg).ToDouble();
        }
      }
      Extents box;
      ResetBounds(box);
      for (const TerrainPoint& p : v) ExtendBounds(box, p);
      box.Min.X -= 1;
      box.Min.Y -= 1;
      box.Max.X += 1;
      box.Max.Y += 1;
      if (!have_table || colour != table_colour) {
        FillColorRamp(0, colour, table);
        table_colour = colour;
        have_table = true;
      }
      // Only what meets the window is walked: a box far outside it (a section's TIN
      // through the section view lies 6.6e8 px off, where y + 1 == y in single
      // precision) never ended, and a huge one walked millions of rows.
      if (!WithinReach(box, W, H)) continue;
      const ScanTriangle scan(v[0], v[1], v[2]);
      const PixelWalk cols = ClipWalk(box.Min.X, box.Max.X, W);
      const std::int64_t rows = static_cast<std::int64_t>(H) + 2;
      float y = static_cast<float>(FirstStepAbove(static_cast<float>(box.Min.Y), 0));
      for (std::int64_t r = 0; r < rows && y <= box.Max.Y && y < H; ++r, y = y + 1.0f) {
        double xFrom = cols.from;
        double xTo = cols.to;
        std::int32_t m = 0;
        ScanRow(v[0], v[1], v[2], scan, y, xFrom, xTo, zs, m, 1);
        if (m == 0) continue;
        if (!have_dc) {
          dc = static_cast<gdi::HDC>(picture != nullptr ? picture->hDC()
                                                         : device.Get(kHDC).ToLong());
          have_dc = true;
          pen = std::make_unique<RasterPen>(dc);
        }
        const std::int32_t row_above = base::CLng(static_cast<double>(y) - 1);
        const std::int32_t row_below = base::CLng(static_cast<double>(y) + 1);
        std::int32_t c = 0;
        double x = xFrom;
        double xs = 0;
        for (std::int32_t j = 1; j <= m; ++j) {
          double idx = base::Int(SafeDivide(zs[static_cast<std::size_t>(j)] - minZ, step));
          if (idx >= 256) idx = 256;
          if (!(idx > 0)) idx = 0;
          c = table[static_cast<std::size_t>(idx)];
          x = x + 1;
          xs = x - 2;
          if (0 < xs && xs < W) {
            const std::int32_t px = base::CLng(xs);
            pen->Line(px, row_above, px, row_below, c);
          }
        }
        // Where the walk was cut on the right the run goes on past the window.
        if (c != 0 && !(cols.cut_right && !(xs + 1 < W))) {
          pen->Line(base::CLng(xs + 1), base::CLng(static_cast<double>(y)), base::CLng(xs + 2),
                    base::CLng(static_cast<double>(y)), c);
        }
      }
    }
  }
  if (picture != nullptr) {
    picture->Refresh();
  } else {
    device.Call(kRefresh);
  }
}

void TriangleMesh::InitQ3D(base::Object* Q3D) {
  enum : std::size_t { kNewObject, kAddVertex, kNewPoly, kAddPolyVert, kNormalize, kAutoCenter,
                       kDrawScene };
  MemberCalls viewer(Q3D, {"NewObject", "AddVertex", "NewPoly", "AddPolyVert", "NormalizeScene",
                           "AutoCenter", "DrawScene"});
  // Every viewer call that fails is passed over and the next one is made.
  const auto attempt = [](auto&& call) {
    try {
      call();
    } catch (const base::Error&) {
    }
  };
  const double cx = bounds_.Min.X + (bounds_.Max.X - bounds_.Min.X) * 0.5;
  const double cy = bounds_.Min.Y + (bounds_.Max.Y - bounds_.Min.Y) * 0.5;
  const double cz = bounds_.Min.Z + (bounds_.Max.Z - bounds_.Min.Z) * 0.5;
  std::int32_t obj = 0;
  attempt([&] { obj = viewer.Call(kNewObject).ToLong(); });
  std::array<Variant, 4> args;
  const std::int32_t points = PointCount();
  for (std::int32_t i = 1; i <= points; ++i) {
    const TerrainPoint& p = this->points()[static_cast<std::size_t>(i)];
    args = {Variant(obj), Variant(p.X - cx), Variant(p.Y - cy), Variant(p.Z - cz)};
    attempt([&] { viewer.Call(kAddVertex, args); });
  }
  const MeshTriangleReader tris = triangles_.reader();
  std::int32_t poly = 0;  // keeps its last value when NewPoly fails
  const std::int32_t n = TriangleCount();
  for (std::int32_t t = 1; t <= n; ++t) {
    const MeshTriangle tri = tris[static_cast<std::size_t>(t)];
    attempt([&] {
      std::array<Variant, 2> a{Variant(obj), Variant(tri.Color)};
      poly = viewer.Call(kNewPoly, a).ToLong();
    });
    for (const TerrainPoint* v : {&tri.V1, &tri.V2, &tri.V3}) {
      attempt([&] {
        std::array<Variant, 3> a{Variant(obj), Variant(poly), Variant(base::CLng(v->T))};
        viewer.Call(kAddPolyVert, a);
      });
    }
  }
  attempt([&] { viewer.Call(kNormalize); });
  attempt([&] { viewer.Call(kAutoCenter); });
  attempt([&] { viewer.Call(kDrawScene); });
}

}  // namespace mdv::terrain
