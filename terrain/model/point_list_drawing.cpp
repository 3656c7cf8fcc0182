// Point lists on the canvas and in the 3D viewer (members reached by name), and the
// surface generators reached through a list: marching cubes and kriging.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/analysis/draw_calls.h"
#include "terrain/generators/generators.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

using base::Variant;

namespace {

constexpr std::int32_t kLightGrey = 192 | (192 << 8) | (192 << 16);

// Table: a PointTable or a span of TerrainPoints.
template <class Table>
Variant DoubleArray(const Table& pts, std::int32_t upper, bool use_x) {
  base::VariantArray a = base::VariantArray::Vector(base::VarKind::Double, 0, upper);
  for (std::int32_t i = 1; i <= upper; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (k < pts.size()) a.SetDouble(k, use_x ? pts[k].X : pts[k].Y);
  }
  return Variant(std::move(a));
}

// DoubleArray into `slot`, reusing the array it already holds (its storage grows only).
template <class Table>
void FillDoubleArray(Variant& slot, const Table& pts, std::int32_t upper, bool use_x) {
  if (!slot.IsArray() || slot.array().element_kind() != base::VarKind::Double) {
    slot = DoubleArray(pts, upper, use_x);
    return;
  }
  base::VariantArray& a = slot.array();
  a.Redim({base::ArrayBound{upper + 1, 0}}, false);
  for (std::int32_t i = 1; i <= upper; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (k < pts.size()) a.SetDouble(k, use_x ? pts[k].X : pts[k].Y);
  }
}

// The argument Variants of an open line's call, kept for the thread so that drawing
// a hundred contour lines does not build and free a hundred pairs of vertex arrays.
// A call made while they are in use gets its own.
class OpenLineArgs {
 public:
  OpenLineArgs() : slots_(busy_ ? own_ : shared_), held_(!busy_) { busy_ = true; }
  ~OpenLineArgs() {
    if (held_) busy_ = false;
  }
  OpenLineArgs(const OpenLineArgs&) = delete;
  OpenLineArgs& operator=(const OpenLineArgs&) = delete;

  std::span<Variant> Fill(const PointTable& pts, std::int32_t n, std::int32_t colour,
                          const Variant* z1) {
    FillDoubleArray(slots_[0], pts, n, true);
    FillDoubleArray(slots_[1], pts, n, false);
    slots_[2] = Variant(n);
    slots_[3] = Variant(colour);
    if (z1 == nullptr) return std::span<Variant>(slots_.data(), 4);
    slots_[4] = *z1;
    return std::span<Variant>(slots_.data(), 5);
  }

 private:
  static thread_local std::array<Variant, 5> shared_;
  static thread_local bool busy_;
  std::array<Variant, 5> own_;
  std::array<Variant, 5>& slots_;
  bool held_;
};

thread_local std::array<Variant, 5> OpenLineArgs::shared_;
thread_local bool OpenLineArgs::busy_ = false;

}  // namespace

void PointList::Draw(base::Object& dCad, std::int32_t Flag, std::int32_t FillColor,
                     const std::string& bmp) {
  enum : std::size_t { kPoint, kPolyLine, kBezier, kPolygon };
  MemberCalls canvas(&dCad, {"dwPoint", "dwPolyLine", "dwBezier", "dwPolygon"});
  const std::int32_t n = Count();
  const std::int32_t curve_colour = Color != 0 ? Color : kLightGrey;

  // Open kinds: arrays 0..Count with the points in 1..Count.
  const auto open_line = [&](std::size_t member, std::int32_t colour, const Variant* z1) {
    OpenLineArgs args;
    canvas.Call(member, args.Fill(points_, n, colour, z1));
  };

  // A curve needs three control points: the canvas draws none for two, and a contour
  // of two points (across one triangle) was lost on screen and in the DXF export. Two
  // points are drawn as their segment.
  switch (Model) {
    case tdPoint: {
      std::array<Variant, 3> args;
      for (std::int32_t i = 1; i <= n; ++i) {
        const TerrainPoint& p = points_[static_cast<std::size_t>(i)];
        args = {Variant(p.X), Variant(p.Y), Variant(Color)};
        canvas.Call(kPoint, args);
      }
      return;
    }
    case tdCurveLevel: {
      const Variant z1(n >= 1 ? points_[1].Z : 0.0);
      open_line(Flag == 0 && n >= 3 ? kBezier : kPolyLine, curve_colour, &z1);
      return;
    }
    case tdPolyline:
      if (Flag == 0) open_line(kPolyLine, Color, nullptr);
      if (Flag == 1) open_line(n >= 3 ? kBezier : kPolyLine, curve_colour, nullptr);
      return;
    case tdSection:
    case csPath:
      open_line(kPolyLine, Color, nullptr);
      return;
    case tdPolygon:
    case csHull:
    case csHole: {
      // Closed: arrays 0..Count + 1, the last entry repeating point 1 (left 0 when the
      // list is empty). Both calls get the same arrays, as working copies.
      std::vector<TerrainPoint> ring = points_.ToVector();
      ring.push_back(n >= 1 ? points_[1] : TerrainPoint{});
      std::array<Variant, 5> args{DoubleArray(ring, n + 1, true), DoubleArray(ring, n + 1, false),
                                  Variant(), Variant(), Variant()};
      if (!bmp.empty()) {
        args[2] = Variant(n + 1);
        args[3] = Variant(std::int16_t{0});
        args[4] = Variant(bmp);
        canvas.Call(kPolygon, args);
      } else if (FillColor != 0) {
        args[2] = Variant(n + 1);
        args[3] = Variant(FillColor);
        args[4] = Variant(bmp);
        canvas.Call(kPolygon, args);
      }
      if (Flag == 0) {
        args[2] = Variant(n + 1);
        args[3] = Variant(Color);
        canvas.Call(kPolyLine, std::span<Variant>(args.data(), 4));
      }
      return;
    }
    default:
      return;
  }
}

void PointList::InitQ3D(base::Object& Daviv3IClass) {
  const std::int32_t n = Count();
  if (n == 0) return;
  enum : std::size_t { kNewObject, kCount, kAdd3DLine, kNormalize, kAutoCenter, kDrawScene };
  MemberCalls viewer(&Daviv3IClass,
                     {"NewObject", "Count", "Add3DLine", "NormalizeScene", "AutoCenter", "DrawScene"});
  TerrainPoint c;
  c.X = bounds_.Min.X + (bounds_.Max.X - bounds_.Min.X) * 0.5;
  c.Y = bounds_.Min.Y + (bounds_.Max.Y - bounds_.Min.Y) * 0.5;
  c.Z = bounds_.Min.Z + (bounds_.Max.Z - bounds_.Min.Z) * 0.5;
  viewer.Call(kNewObject);

  std::array<Variant, 8> args;
  const auto segment = [&](double x1, double y1, double z1, double x2, double y2, double z2) {
    // The target is the viewer's newest object, read afresh before every segment.
    const std::int32_t obj = viewer.Get(kCount).ToLong();
    args = {Variant(obj), Variant(x1), Variant(y1), Variant(z1),
            Variant(x2), Variant(y2), Variant(z2), Variant(Color)};
    viewer.Call(kAdd3DLine, args);
  };
  const auto at = [&](std::int32_t i) -> const PointXyz& {
    return points_.Xyz(static_cast<std::size_t>(i));
  };

  if (Model == tdPoint) {
    const double step = (bounds_.Max.X - bounds_.Min.X) / 200;
    for (std::int32_t i = 1; i <= n; ++i) {
      const double x = at(i).X - c.X, y = at(i).Y - c.Y, z = at(i).Z - c.Z;
      segment(x, y, z, x + step, y, z);
    }
  } else if (Model == tdCurveLevel) {
    for (std::int32_t i = 1; i < n; ++i) {
      segment(at(i).X, at(i).Y, at(i).Z, at(i + 1).X, at(i + 1).Y, at(i + 1).Z);
    }
  } else {
    for (std::int32_t i = 1; i < n; ++i) {
      segment(at(i).X - c.X, at(i).Y - c.Y, at(i).Z - c.Z, at(i + 1).X - c.X, at(i + 1).Y - c.Y,
              at(i + 1).Z - c.Z);
    }
  }
  if (Model != tdCurveLevel) {
    viewer.Call(kNormalize);
    viewer.Call(kAutoCenter);
  }
  viewer.Call(kDrawScene);
}

std::shared_ptr<TriangleMesh> PointList::MC(double Res) {
  // Node counts: the system counted in 16-bit integers; more nodes than those reach
  // is an overflow rather than a wrapped loop.
  const auto nodes = [&](double lo, double hi) {
    const std::int32_t k = base::CLng(base::Int((hi - lo) / Res) + 1);
    if (k > 32767) throw base::Error(base::kErrOverflow, "Too many marching-cubes nodes along an axis");
    return k;
  };
  const std::int32_t nx = nodes(bounds_.Min.X, bounds_.Max.X);
  const std::int32_t ny = nodes(bounds_.Min.Y, bounds_.Max.Y);
  const std::int32_t nz = nodes(bounds_.Min.Z, bounds_.Max.Z);
  std::array<double, 12> desc{};
  desc[1] = nx;
  desc[2] = ny;
  desc[3] = nz;
  desc[4] = bounds_.Min.X;
  desc[5] = bounds_.Min.Y;
  desc[6] = bounds_.Min.Z;
  desc[7] = desc[8] = desc[9] = Res;
  const double shift = std::abs(Res - 20) * 0.5;
  const double ox = bounds_.Min.X - shift, oy = bounds_.Min.Y - shift, oz = bounds_.Min.Z - shift;

  const std::size_t sx = static_cast<std::size_t>(nx) + 1;
  const std::size_t sy = static_cast<std::size_t>(ny) + 1;
  std::vector<double> field(sx * sy * (static_cast<std::size_t>(nz) + 1), 0.0);
  double smallest = 1e30, largest = -1e30;

  // Only points within 20 of a node count, so points are bucketed in cells a little
  // wider than 20 and each node looks at its own cell and the neighbours. The last
  // point within 20 in list order sets the node, so candidates are taken in order.
  constexpr double kCell = 20.5;
  // Clamped (NaN to the low end): a cell number never leaves the integer range; far
  // or NaN points only share cells, and the distance test sorts them out.
  const auto cell = [](double v, double o) {
    constexpr double kLimit = 1e15;
    const double q = std::floor((v - o) / kCell);
    return static_cast<std::int64_t>(q > -kLimit ? std::min(q, kLimit) : -kLimit);
  };
  const auto key = [](std::int64_t i, std::int64_t j, std::int64_t k) {
    return (i & 0x1FFFFF) | ((j & 0x1FFFFF) << 21) | ((k & 0x1FFFFF) << 42);
  };
  std::unordered_map<std::int64_t, std::vector<std::int32_t>> buckets;
  const std::int32_t n = Count();
  for (std::int32_t p = 1; p <= n; ++p) {
    const TerrainPoint& q = points_[static_cast<std::size_t>(p)];
    buckets[key(cell(q.X, ox), cell(q.Y, oy), cell(q.Z, oz))].push_back(p);
  }
  std::vector<std::int32_t> near;
  for (std::int32_t k = 1; k <= nz; ++k) {
    const double z = (k - 1) * Res + oz;
    for (std::int32_t i = 1; i <= nx; ++i) {
      const double x = (i - 1) * Res + ox;
      for (std::int32_t j = 1; j <= ny; ++j) {
        const double y = (j - 1) * Res + oy;
        const std::int64_t ci = cell(x, ox), cj = cell(y, oy), ck = cell(z, oz);
        std::int32_t last = 0;
        double last_d = 0;
        for (std::int64_t a = -1; a <= 1; ++a) {
          for (std::int64_t b = -1; b <= 1; ++b) {
            for (std::int64_t e = -1; e <= 1; ++e) {
              const auto it = buckets.find(key(ci + a, cj + b, ck + e));
              if (it == buckets.end()) continue;
              for (const std::int32_t p : it->second) {
                const TerrainPoint& q = points_[static_cast<std::size_t>(p)];
                const double d = Distance3D(q.X, q.Y, q.Z, x, y, z);
                if (!(d < 20)) continue;
                if (d < smallest) smallest = d;
                if (d > largest) largest = d;
                if (p > last) {
                  last = p;
                  last_d = d;
                }
              }
            }
          }
        }
        if (last != 0) {
          field[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * sx +
                static_cast<std::size_t>(k) * sx * sy] = last_d;
        }
      }
    }
  }
  desc[10] = smallest;
  desc[11] = largest;
  const double iso = smallest + 0.1 * (largest - smallest);
  std::vector<PointTriangle> triangles;
  std::int32_t count = 0;
  ExtractIsoSurface(desc, field, iso, triangles, count);
  if (count == 0) return nullptr;
  auto mesh = std::make_shared<TriangleMesh>();
  for (std::int32_t t = 1; t <= count; ++t) {
    const PointTriangle& r = triangles[static_cast<std::size_t>(t)];
    mesh->AddTriangle(r.V1.X, r.V1.Y, r.V1.Z, 0, r.V2.X, r.V2.Y, r.V2.Z, 0, r.V3.X, r.V3.Y,
                      r.V3.Z, 0);
  }
  mesh->Reindex();
  return mesh;
}

std::shared_ptr<QuadMesh> PointList::GetKriging() { return KrigeToQuadMesh(*this); }

void PointList::KrigeGet(cKrigingConstants key, base::Variant& value) {
  value = GetKrigingParameter(key);
}

void PointList::KrigeSet(cKrigingConstants key, const base::Variant& value) {
  SetKrigingParameter(key, value);
  if (key == KG_DEFAULT) {
    const double dx = bounds_.Max.X - bounds_.Min.X;
    const double dy = bounds_.Max.Y - bounds_.Min.Y;
    SetKrigingParameter(KG_MaxPntRadius, Variant(std::sqrt(dx * dx + dy * dy)));
  }
}

}  // namespace mdv::terrain
