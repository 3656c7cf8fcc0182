#include "terrain/generators/anisotropic_triangulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "base/error.h"
#include "base/object.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/generators/anisotropic_mesher_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/table_index_p.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

using mesher::Mesher;

// Input points closer than this in X and in Y are one vertex (the mesher's FindVertex).
constexpr double kInputTolerance = 0.001;
constexpr double kInf = std::numeric_limits<double>::infinity();
// A vertex of a line this near the straight piece through its neighbours lies on it.
constexpr double kOnPiece = 1e-6;
// The mesher's frame takes a survey's coordinates as whole numbers of its last decimal:
// at least a micrometre (every survey to the millimetre), at most the ninth decimal (a
// double's step at national-grid coordinates is about a nanometre).
constexpr int kFewestDecimals = 6;
constexpr int kMostDecimals = 9;
constexpr int kAsTheyCome = kMostDecimals + 1;
constexpr double kDecimalSteps[] = {1e6, 1e7, 1e8, 1e9};

double StepsPerMetre(int decimals) { return kDecimalSteps[decimals - kFewestDecimals]; }

// The whole number of steps (10^-decimals) that v stands for, or NaN: v lies within
// its own rounding of it (a step of a double there, at least 1e-11) as a coordinate
// written to that many decimals does at any origin.
double WholeSteps(double v, int decimals) {
  const double scale = StepsPerMetre(decimals);
  const double p = v * scale;
  if (!(std::abs(p) < 0x1p53)) return std::numeric_limits<double>::quiet_NaN();
  // The product's own rounding can take it past a half step: the nearest whole number
  // is that of the exact product.
  double n = std::nearbyint(p);
  double off = (p - n) + std::fma(v, scale, -p);
  if (off > 0.5) n += 1, off -= 1;
  if (off < -0.5) n -= 1, off += 1;
  const double slack = std::max(std::nextafter(std::abs(v), kInf) - std::abs(v), 1e-11) * scale;
  return std::abs(off) <= slack ? n : std::numeric_limits<double>::quiet_NaN();
}

// The fewest decimals v is written to (kAsTheyCome for more than the most).
int DecimalsOf(double v) {
  for (int d = kFewestDecimals; d <= kMostDecimals; ++d) {
    if (!std::isnan(WholeSteps(v, d))) return d;
  }
  return kAsTheyCome;
}

// One axis of the mesher's frame: coordinates relative to a corner of the survey. On a
// grid of decimals they are counted in whole steps from the corner's, so a survey is
// the same numbers at every origin; a coordinate off the grid is its exact distance
// from the corner's step, rounded once.
class DecimalFrame {
 public:
  // Coordinates as they come, less the corner.
  explicit DecimalFrame(double corner = 0) : origin_(corner) {}
  // The corner lies on the grid.
  DecimalFrame(double corner, int decimals)
      : origin_(corner), decimals_(decimals), scale_(StepsPerMetre(decimals)), base_(WholeSteps(corner, decimals)) {}

  // The survey coordinate the frame's 0 stands for.
  double origin() const { return origin_; }
  double Local(double v) const {
    if (decimals_ == kAsTheyCome) return v - origin_;
    const double n = WholeSteps(v, decimals_);
    if (!std::isnan(n)) return (n - base_) / scale_;
    const double p = v * scale_;
    return ((p - base_) + std::fma(v, scale_, -p)) / scale_;
  }

 private:
  double origin_;
  int decimals_ = kAsTheyCome;
  double scale_ = 1, base_ = 0;
};

// Vertex numbers by plan position over a box: buckets in a plain array, each a list
// from its newest vertex. A position outside the box counts in the nearest bucket, a
// monotone map, so a box query covers every vertex inside it.
class PlanBuckets {
 public:
  PlanBuckets(double minx, double miny, double maxx, double maxy, double bucket, std::size_t vertices)
      : minx_(minx), miny_(miny) {
    auto count = [&](double extent) {
      return extent > 0 ? std::min(std::ceil(extent / bucket), static_cast<double>(vertices) + 1) : 1.0;
    };
    const double nx = count(maxx - minx), ny = count(maxy - miny);
    inv_x_ = maxx > minx ? nx / (maxx - minx) : 0;
    inv_y_ = maxy > miny ? ny / (maxy - miny) : 0;
    last_x_ = nx - 1;
    last_y_ = ny - 1;
    ny_ = static_cast<std::size_t>(ny);
    heads_.assign(static_cast<std::size_t>(nx) * ny_, 0);
    links_.assign(vertices + 1, 0);
  }

  void Add(std::int32_t v, double x, double y) {
    if (At(v) >= links_.size()) links_.resize(At(v) + 1, 0);
    std::int32_t& head = heads_[Slot(Bin(x, minx_, inv_x_, last_x_), Bin(y, miny_, inv_y_, last_y_))];
    links_[At(v)] = head;
    head = v;
  }

  // Calls f(v) for every vertex whose bucket meets [x0, x1] x [y0, y1].
  template <class F>
  void Visit(double x0, double x1, double y0, double y1, F&& f) const {
    const std::size_t bx1 = Bin(x1, minx_, inv_x_, last_x_), by0 = Bin(y0, miny_, inv_y_, last_y_);
    const std::size_t by1 = Bin(y1, miny_, inv_y_, last_y_);
    for (std::size_t bx = Bin(x0, minx_, inv_x_, last_x_); bx <= bx1; ++bx) {
      for (std::size_t by = by0; by <= by1; ++by) {
        for (std::int32_t v = heads_[Slot(bx, by)]; v != 0; v = links_[At(v)]) f(v);
      }
    }
  }

 private:
  static std::size_t Bin(double v, double min, double inverse, double last) {
    const double q = (v - min) * inverse;
    if (!(q > 0)) return 0;
    return static_cast<std::size_t>(q < last ? q : last);
  }
  std::size_t Slot(std::size_t bx, std::size_t by) const { return bx * ny_ + by; }

  double minx_, miny_;
  double inv_x_ = 0, inv_y_ = 0;
  double last_x_ = 0, last_y_ = 0;
  std::size_t ny_ = 1;
  std::vector<std::int32_t> heads_;
  std::vector<std::int32_t> links_;
};

// Exact enough for input segments: strictly opposite sides on both lines.
bool ProperlyCross(const mesher::MesherVertex& a, const mesher::MesherVertex& b,
                   const mesher::MesherVertex& c, const mesher::MesherVertex& d) {
  auto orient = [](const mesher::MesherVertex& p, const mesher::MesherVertex& q,
                   const mesher::MesherVertex& r) {
    return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X);
  };
  const double o1 = orient(a, b, c), o2 = orient(a, b, d);
  const double o3 = orient(c, d, a), o4 = orient(c, d, b);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// The input segments made ready for enforcement, which can only make a segment an
// edge: a segment passing within 0.001 of an input vertex becomes a chain through it
// (else its halves would be split towards that vertex until the budget is gone), and
// a piece crossing an earlier one is left out (the two can never both be edges).
// Returns false when a piece was left out.
// `filed`, when given, holds vertices 4 on by position.
bool PrepareSegments(Mesher& m, const PlanBuckets* filed) {
  const std::int32_t n = m.VertexCount();
  if (m.SegmentCount() == 0 || n < 5) return true;
  double minx = m.vertices[4].X, maxx = minx, miny = m.vertices[4].Y, maxy = miny;
  for (std::int32_t v = 5; v <= n; ++v) {
    minx = std::min(minx, m.vertices[At(v)].X);
    maxx = std::max(maxx, m.vertices[At(v)].X);
    miny = std::min(miny, m.vertices[At(v)].Y);
    maxy = std::max(maxy, m.vertices[At(v)].Y);
  }
  const double side = std::max(maxx - minx, maxy - miny);
  mesher::CellGrid points;
  // Cells in a plain array over the vertices' box (every lookup lies in it).
  points.Reset(side > 0 ? side / std::sqrt(static_cast<double>(n)) * 2 : 1, minx, miny, maxx, maxy);
  for (std::int32_t v = 4; v <= n && !filed; ++v) {
    points.Add(points.CellOf(m.vertices[At(v)].X), points.CellOf(m.vertices[At(v)].Y), v);
  }
  mesher::CellGrid pieces_grid;
  pieces_grid.Reset(points.cell(), minx, miny, maxx, maxy);
  std::vector<mesher::MesherSegment> pieces;
  std::vector<std::int32_t> wide;
  std::vector<std::uint32_t> seen;
  std::uint32_t mark = 0;
  bool all_kept = true;
  auto cells = [&](const mesher::MesherVertex& a, const mesher::MesherVertex& b, double pad,
                   std::int64_t& x0, std::int64_t& x1, std::int64_t& y0, std::int64_t& y1) {
    x0 = points.CellOf(std::min(a.X, b.X) - pad);
    x1 = points.CellOf(std::max(a.X, b.X) + pad);
    y0 = points.CellOf(std::min(a.Y, b.Y) - pad);
    y1 = points.CellOf(std::max(a.Y, b.Y) + pad);
  };
  std::set<std::pair<std::int32_t, std::int32_t>> kept_set;
  auto add_piece = [&](std::int32_t a, std::int32_t b) {
    if (a == b) return;
    // A piece given twice (a breakline along the hull, a repeated line) is one
    // segment: both copies would be split at the same point, one vertex on another.
    if (!kept_set.insert({std::min(a, b), std::max(a, b)}).second) return;
    const mesher::MesherVertex& A = m.vertices[At(a)];
    const mesher::MesherVertex& B = m.vertices[At(b)];
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    cells(A, B, 0, x0, x1, y0, y1);
    ++mark;
    seen.resize(pieces.size() + 1, 0);
    auto crosses = [&](std::int32_t k) {
      if (seen[At(k)] == mark) return false;
      seen[At(k)] = mark;
      const mesher::MesherSegment& p = pieces[At(k)];
      if (p.A == a || p.A == b || p.B == a || p.B == b) return false;
      return ProperlyCross(A, B, m.vertices[At(p.A)], m.vertices[At(p.B)]);
    };
    const bool is_wide = (x1 - x0 + 1) * (y1 - y0 + 1) > 4096;
    bool hit = std::any_of(wide.begin(), wide.end(), crosses);
    if (is_wide) {
      for (std::size_t k = 0; k < pieces.size() && !hit; ++k) hit = crosses(static_cast<std::int32_t>(k));
    } else {
      for (std::int64_t y = y0; y <= y1 && !hit; ++y) {
        for (std::int64_t x = x0; x <= x1 && !hit; ++x) {
          const auto c = pieces_grid.At(x, y);
          hit = std::any_of(c.begin(), c.end(), crosses);
        }
      }
    }
    if (hit) {
      all_kept = false;
      return;
    }
    const auto k = static_cast<std::int32_t>(pieces.size());
    pieces.push_back({a, b});
    if (is_wide) {
      wide.push_back(k);
    } else {
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) pieces_grid.Add(x, y, k);
      }
    }
  };
  for (std::int32_t s = 1; s <= m.SegmentCount(); ++s) {
    const std::int32_t a = m.segments[At(s)].A, b = m.segments[At(s)].B;
    const mesher::MesherVertex& A = m.vertices[At(a)];
    const mesher::MesherVertex& B = m.vertices[At(b)];
    const double dx = B.X - A.X, dy = B.Y - A.Y, len2 = dx * dx + dy * dy;
    std::vector<std::pair<double, std::int32_t>> on;
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    cells(A, B, 0.001, x0, x1, y0, y1);
    if (len2 > 0 && (x1 - x0 + 1) * (y1 - y0 + 1) <= 4 * static_cast<std::int64_t>(n) + 64) {
      auto consider = [&](std::int32_t v) {
        if (v == a || v == b) return;
        const mesher::MesherVertex& P = m.vertices[At(v)];
        const double t = ((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len2;
        if (!(t > 0 && t < 1)) return;
        const double qx = A.X + t * dx - P.X, qy = A.Y + t * dy - P.Y;
        if (std::abs(qx) < 0.001 && std::abs(qy) < 0.001) on.emplace_back(t, v);
      };
      if (filed) {
        // The vertices of the same cells: the buckets over a margin of two cells around
        // them, kept by their cells.
        const double margin = 0.001 + 2 * points.cell();
        filed->Visit(std::min(A.X, B.X) - margin, std::max(A.X, B.X) + margin, std::min(A.Y, B.Y) - margin,
                     std::max(A.Y, B.Y) + margin, [&](std::int32_t v) {
                       const std::int64_t x = points.CellOf(m.vertices[At(v)].X);
                       const std::int64_t y = points.CellOf(m.vertices[At(v)].Y);
                       if (x >= x0 && x <= x1 && y >= y0 && y <= y1) consider(v);
                     });
      } else {
        for (std::int64_t y = y0; y <= y1; ++y) {
          for (std::int64_t x = x0; x <= x1; ++x) {
            for (std::int32_t v : points.At(x, y)) consider(v);
          }
        }
      }
    }
    std::sort(on.begin(), on.end());
    std::int32_t from = a;
    for (const auto& [t, v] : on) {
      add_piece(from, v);
      from = v;
    }
    add_piece(from, b);
  }
  // Through SetSegment, so that the pair index forgets the pieces left out or split.
  for (std::int32_t s = 1; s <= m.SegmentCount(); ++s) m.SetSegment(s, 0, 0);
  m.segments.assign(1, {});
  for (const mesher::MesherSegment& p : pieces) m.SetSegment(m.NewSegment(), p.A, p.B);
  return all_kept;
}

// Split points lie on their segment's line only up to rounding: a triangle of three of
// them (or two and an end) has no area and may come out a hair inverted.
[[gnu::always_inline]] inline bool WithoutArea(const mesher::MesherVertex& a, const mesher::MesherVertex& b,
                 const mesher::MesherVertex& c) {
  const double area2 = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
  // Squares settle the clear cases without the hypotenuses (their roundings lie far
  // inside the margin; near underflow or overflow the test runs as is).
  const double l1 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
  const double l2 = (c.X - a.X) * (c.X - a.X) + (c.Y - a.Y) * (c.Y - a.Y);
  const double sq = 1e-24 * l1 * l2;
  const bool clear = sq > 1e-250 && sq < 1e250 && area2 * area2 > 1.0001 * sq;
  return !clear &&
         std::abs(area2) <= 1e-12 * std::hypot(b.X - a.X, b.Y - a.Y) * std::hypot(c.X - a.X, c.Y - a.Y);
}

}  // namespace

AnisotropicTriangulator::AnisotropicTriangulator() : mesher_(std::make_unique<Mesher>()) {}
AnisotropicTriangulator::~AnisotropicTriangulator() = default;

base::CollectionPtr AnisotropicTriangulator::TransformationList() {
  if (!transformations_) transformations_ = std::make_shared<base::Collection>();
  return transformations_;
}

std::unique_ptr<TriangleMesh> AnisotropicTriangulator::GetTriangleMesh(
    const PointList& Plist, base::CollectionPtr& cCon, bool Grading, std::int32_t MaxVert,
    double& AngleBound, bool Is3DTriangulation) {
  if (!cCon) cCon = std::make_shared<base::Collection>();
  if (AngleBound > 30) AngleBound = 30;
  return GetTriangleMesh(Plist, cCon.get(), Grading, MaxVert, AngleBound, Is3DTriangulation);
}

std::unique_ptr<TriangleMesh> AnisotropicTriangulator::GetTriangleMesh(
    const PointList& Plist, const base::Collection* cCon, bool Grading, std::int32_t MaxVert,
    double AngleBound, bool Is3DTriangulation) {
  // The constraints, all checked before anything is changed.
  std::vector<std::shared_ptr<PointList>> constraints;
  if (cCon) {
    for (const base::Variant& item : *cCon) {
      const std::shared_ptr<base::Object> object = item.ToObject();
      if (!object) {
        throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
      }
      auto list = std::dynamic_pointer_cast<PointList>(object);
      if (!list) throw base::Error(base::kErrTypeMismatch);
      constraints.push_back(std::move(list));
    }
  }
  const bool with_constraints = !constraints.empty();

  Mesher& m = *mesher_;
  const auto after_step = std::move(m.after_step);
  const bool plain = m.plain_scans;
  m.Clear();
  m.after_step = after_step;
  m.plain_scans = plain;
  m.messages = messages_;
  shortfalls_ = 0;
  m.Grading = Grading;
  m.AngleBound = AngleBound > 30 ? 30 : AngleBound;
  m.MaxVert = MaxVert;
  m.Is3DTriangulation = Is3DTriangulation;
  m.keywords.clear();
  if (transformations_) {
    for (const base::Variant& item : *transformations_) {
      m.keywords.push_back(item.kind() == base::VarKind::String && !item.IsArray()
                               ? mesher::KeywordOf(item.StringValue())
                               : mesher::Keyword::None);
    }
  }
  auto step = [&](const char* name) {
    if (m.after_step) m.after_step(name);
  };
  bool dropped = false;
  bool constraints_failed = false;

  std::int64_t input_points = 3 + std::int64_t{Plist.Count()};
  for (const auto& c : constraints) input_points += c->Count();
  m.ReserveVertices(input_points);

  // The enclosing vertices.
  for (int k = 0; k < 3; ++k) {
    const double angle = 0.123 + k * 2 * kPi / 3;
    m.AppendVertex(1e20 * std::cos(angle), 1e20 * std::sin(angle), 0);
  }

  // Without a hull among the constraints, the convex hull of the points serves.
  if (with_constraints &&
      std::none_of(constraints.begin(), constraints.end(),
                   [](const auto& c) { return c->Model == csHull; })) {
    std::shared_ptr<PointList> finite = nullptr;
    for (std::int32_t i = 1; i <= Plist.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      Plist.GetPoint(i, x, y, z);
      if (AllFinite(x, y, z)) continue;
      finite = std::make_shared<PointList>();
      for (std::int32_t k = 1; k <= Plist.Count(); ++k) {
        Plist.GetPoint(k, x, y, z);
        if (AllFinite(x, y, z)) finite->AddVertex(x, y, z);
      }
      break;
    }
    if (auto hull = (finite ? *finite : Plist).GetConvexHull()) constraints.push_back(std::move(hull));
  }

  for (const auto& c : constraints) {
    if (c->Model == csHull && !c->IsCCWPoly()) c->InvertArray();
  }
  if (Is3DTriangulation) {
    for (const auto& c : constraints) {
      for (std::int32_t k = 1; k <= c->Count(); ++k) {
        double x = 0, y = 0, z = 0;
        c->GetPoint(k, x, y, z);
        if (!AllFinite(x, y, z)) continue;
        const std::int32_t found = Plist.FindPoint(x, y, 0.001, 0);
        if (found == 0) continue;
        double px = 0, py = 0, pz = 0;
        Plist.GetPoint(found, px, py, pz);
        c->ChangePoint(k, px, py, pz);
      }
    }
  }

  // The box of the finite input points.
  double minx = kInf, miny = kInf, maxx = -kInf, maxy = -kInf;
  std::size_t finite = 0;
  auto extend = [&](const PointList& list) {
    for (std::int32_t k = 1; k <= list.Count(); ++k) {
      double x = 0, y = 0, z = 0;
      list.GetPoint(k, x, y, z);
      if (!AllFinite(x, y, z)) continue;
      minx = std::min(minx, x);
      maxx = std::max(maxx, x);
      miny = std::min(miny, y);
      maxy = std::max(maxy, y);
      ++finite;
    }
  };
  for (const auto& c : constraints) extend(*c);
  extend(Plist);
  // The mesher works in a local frame relative to the lower corner of the survey, a
  // point of it wherever it lies. A survey's coordinates at the origin and at a
  // national-grid origin differ in their last bits, and the mesher's ties (points on
  // one circle or line, congruent triangles) went by those bits: the same survey gave
  // another mesh at every origin. A survey is taken as the whole numbers of the finest
  // decimal its points are written to (the millimetre, the eighth or ninth decimal;
  // the lines' vertices set it when there is no point), the same numbers at every
  // origin and so the same mesh. A vertex off that grid (a line's crossing of the
  // ground's edges) comes as it is: moved to the grid, it would leave its line. At
  // survey coordinates the ratings of the triangles at the enclosing vertices, 1e20
  // away, would also differ by more than their roundings. The input's vertices come
  // back exactly as given.
  int decimals = kFewestDecimals;
  double gx = kInf, gy = kInf;
  auto finest = [&](const PointList& list) {
    for (std::int32_t k = 1; k <= list.Count() && decimals != kAsTheyCome; ++k) {
      double x = 0, y = 0, z = 0;
      list.GetPoint(k, x, y, z);
      if (!AllFinite(x, y, z)) continue;
      decimals = std::max({decimals, DecimalsOf(x), DecimalsOf(y)});
      gx = std::min(gx, x);
      gy = std::min(gy, y);
    }
  };
  finest(Plist);
  if (gx == kInf) {
    for (const auto& c : constraints) finest(*c);
  }
  const bool grid = gx != kInf && decimals != kAsTheyCome;
  const DecimalFrame frame_x = grid ? DecimalFrame(gx, decimals) : DecimalFrame(finite > 0 ? minx : 0);
  const DecimalFrame frame_y = grid ? DecimalFrame(gy, decimals) : DecimalFrame(finite > 0 ? miny : 0);
  const double ox = frame_x.origin(), oy = frame_y.origin();
  auto local_x = [&frame_x](double v) { return frame_x.Local(v); };
  auto local_y = [&frame_y](double v) { return frame_y.Local(v); };
  // By vertex, the coordinates it was given (input vertices; 0 for the others).
  std::vector<PlanPoint> given(4);

  // The input stage's vertex lookups through plan cells over the input points' box,
  // about one point each, filed as the vertices are made; the answers are FindVertex's
  // (the enclosing vertices lie far beyond any finite point).
  std::optional<PlanBuckets> input_cells;
  if (!m.plain_scans) {
    const double side = std::max(maxx - minx, maxy - miny);
    if (finite > 0 && side < 1e15) {
      const double bucket = std::max(side / std::sqrt(static_cast<double>(finite)), 2 * kInputTolerance);
      input_cells.emplace(local_x(minx), local_y(miny), local_x(maxx), local_y(maxy), bucket, finite + 3);
    }
  }
  auto find_vertex = [&](double x, double y) {
    if (!input_cells) return m.FindVertex(x, y);
    // A hit lies strictly within the tolerance, so between x - tolerance and
    // x + tolerance as rounded.
    std::int32_t best = 0;
    input_cells->Visit(x - kInputTolerance, x + kInputTolerance, y - kInputTolerance, y + kInputTolerance,
                       [&](std::int32_t v) {
                         const mesher::MesherVertex& p = m.vertices[At(v)];
                         if ((best == 0 || v < best) && std::abs(p.X - x) < kInputTolerance &&
                             std::abs(p.Y - y) < kInputTolerance) {
                           best = v;
                         }
                       });
    return best;
  };
  auto append_vertex = [&](double x, double y, double z, double gx, double gy) {
    const std::int32_t v = m.AppendVertex(x, y, z);
    if (input_cells && v > 0) input_cells->Add(v, x, y);
    if (v > 0) {
      if (given.size() <= At(v)) given.resize(At(v) + 1);
      given[At(v)] = {gx, gy};
    }
    return v;
  };

  // The survey points by local X, for the points that lie on a line's pieces.
  struct Framed {
    double lx, ly, z, x, y;
  };
  std::vector<Framed> framed;
  framed.reserve(At(Plist.Count()));
  for (std::int32_t i = 1; i <= Plist.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    Plist.GetPoint(i, x, y, z);
    if (AllFinite(x, y, z)) framed.push_back({local_x(x), local_y(y), z, x, y});
  }
  std::stable_sort(framed.begin(), framed.end(), [](const Framed& a, const Framed& b) { return a.lx < b.lx; });
  std::vector<std::pair<double, std::size_t>> on_piece;
  // Constraint vertices and segments, then the points. A survey point within the input
  // tolerance of a line's piece is a vertex of the line there, in order along it,
  // numbered with the line's: a straight side shot point by point (a hull, an outline
  // through survey points) comes to the mesher as the same ring whichever of its
  // points the line names, at every origin. Split later, the same pieces were
  // numbered after the points and the mesher failed to make some of them edges.
  for (const auto& c : constraints) {
    const bool closed = c->Model == csHull || c->Model == csHole;
    std::int32_t first = 0, previous = 0;
    double px = 0, py = 0, fx = 0, fy = 0;
    auto join = [&](std::int32_t from, double ax, double ay, double bx, double by) {
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      on_piece.clear();
      if (len2 > 0) {
        const auto lo = std::lower_bound(framed.begin(), framed.end(), std::min(ax, bx) - kInputTolerance,
                                         [](const Framed& f, double v) { return f.lx < v; });
        for (auto it = lo; it != framed.end() && it->lx <= std::max(ax, bx) + kInputTolerance; ++it) {
          const double t = ((it->lx - ax) * dx + (it->ly - ay) * dy) / len2;
          if (!(t > 0 && t < 1)) continue;
          const double qx = ax + t * dx - it->lx, qy = ay + t * dy - it->ly;
          if (std::abs(qx) < kInputTolerance && std::abs(qy) < kInputTolerance) {
            on_piece.emplace_back(t, static_cast<std::size_t>(it - framed.begin()));
          }
        }
        std::sort(on_piece.begin(), on_piece.end());
      }
      for (const auto& [t, i] : on_piece) {
        const Framed& f = framed[i];
        std::int32_t v = find_vertex(f.lx, f.ly);
        if (v == 0) v = append_vertex(f.lx, f.ly, f.z, f.x, f.y);
        if (from != v) m.SetSegment(m.NewSegment(), from, v);
        from = v;
      }
      return from;
    };
    // The line's places in the frame. A vertex worked out on a drawn line (a crossing of
    // the ground's edges, on a straight piece between two of the line's corners) carries
    // the rounding of a double at survey coordinates, other at every origin, and the
    // mesher's ties went by it: it is put on the piece between those corners, whose
    // places are the survey's, at its place along it to 2^-20 of the piece. A survey
    // point stays where it is.
    const std::int32_t count = c->Count();
    std::vector<std::array<double, 2>> at(At(count) + 1);
    std::vector<bool> finite_at(At(count) + 1, false);
    for (std::int32_t k = 1; k <= count; ++k) {
      double x = 0, y = 0, z = 0;
      c->GetPoint(k, x, y, z);
      if (!AllFinite(x, y, z)) continue;
      at[At(k)] = {local_x(x), local_y(y)};
      finite_at[At(k)] = true;
    }
    auto back = [&](std::int32_t i) { return i > 1 ? i - 1 : closed ? count : 0; };
    auto ahead = [&](std::int32_t i) { return i < count ? i + 1 : closed ? 1 : 0; };
    // A corner: off the line through its neighbours by more than a micrometre (ends of
    // an open line are corners).
    std::vector<bool> corner(At(count) + 1, false);
    for (std::int32_t k = 1; k <= count; ++k) {
      if (!finite_at[At(k)]) continue;
      // The neighbours at other places (a ring may repeat its first point last; points
      // within the input tolerance are one vertex).
      auto same = [&](std::int32_t i) {
        return i != 0 && finite_at[At(i)] && std::abs(at[At(i)][0] - at[At(k)][0]) < kInputTolerance &&
               std::abs(at[At(i)][1] - at[At(k)][1]) < kInputTolerance;
      };
      std::int32_t j = back(k), l = ahead(k);
      for (std::int32_t n = 0; same(j) && n < count; ++n) j = back(j);
      for (std::int32_t n = 0; same(l) && n < count; ++n) l = ahead(l);
      if (j == 0 || l == 0 || !finite_at[At(j)] || !finite_at[At(l)]) {
        corner[At(k)] = true;
        continue;
      }
      const auto& A = at[At(j)];
      const auto& B = at[At(l)];
      const double dx = B[0] - A[0], dy = B[1] - A[1];
      const double ex = at[At(k)][0] - A[0], ey = at[At(k)][1] - A[1];
      corner[At(k)] = std::abs(ex * dy - ey * dx) > kOnPiece * std::hypot(dx, dy);
    }
    for (std::int32_t k = 1; k <= count; ++k) {
      if (!finite_at[At(k)] || corner[At(k)]) continue;
      double x = 0, y = 0, z = 0;
      c->GetPoint(k, x, y, z);
      if (Plist.FindPoint(x, y, 0, 0) != 0) continue;
      std::int32_t j = back(k), l = ahead(k);
      for (std::int32_t n = 0; j != 0 && finite_at[At(j)] && !corner[At(j)] && n < count; ++n) j = back(j);
      for (std::int32_t n = 0; l != 0 && finite_at[At(l)] && !corner[At(l)] && n < count; ++n) l = ahead(l);
      if (j == 0 || l == 0 || j == l || !corner[At(j)] || !corner[At(l)]) continue;
      const auto& A = at[At(j)];
      const auto& B = at[At(l)];
      const double dx = B[0] - A[0], dy = B[1] - A[1], len2 = dx * dx + dy * dy;
      const double ex = at[At(k)][0] - A[0], ey = at[At(k)][1] - A[1];
      const double t = (ex * dx + ey * dy) / len2;
      if (!(t > 0 && t < 1) || std::abs(ex * dy - ey * dx) > kOnPiece * std::sqrt(len2)) continue;
      const double along = std::nearbyint(t * 0x1p20) / 0x1p20;
      at[At(k)] = {A[0] + along * dx, A[1] + along * dy};
    }
    for (std::int32_t k = 1; k <= c->Count(); ++k) {
      double x = 0, y = 0, z = 0;
      c->GetPoint(k, x, y, z);
      if (!AllFinite(x, y, z)) {
        // No place: a line breaks there, a ring closes over it.
        dropped = true;
        if (!closed) previous = 0;
        continue;
      }
      const double lx = at[At(k)][0], ly = at[At(k)][1];
      if (previous != 0) previous = join(previous, px, py, lx, ly);
      std::int32_t v = find_vertex(lx, ly);
      if (v == 0) v = append_vertex(lx, ly, z, x, y);
      // Repeated points give no zero-length segment.
      if (previous != 0 && previous != v) m.SetSegment(m.NewSegment(), previous, v);
      if (first == 0) first = v, fx = lx, fy = ly;
      previous = v, px = lx, py = ly;
    }
    if (closed && previous != 0 && previous != first) {
      previous = join(previous, px, py, fx, fy);
      if (previous != first) m.SetSegment(m.NewSegment(), previous, first);
    }
  }
  for (std::int32_t i = 1; i <= Plist.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    Plist.GetPoint(i, x, y, z);
    if (!AllFinite(x, y, z)) {
      dropped = true;
      continue;
    }
    const double lx = local_x(x), ly = local_y(y);
    if (find_vertex(lx, ly) == 0) append_vertex(lx, ly, z, x, y);
  }
  if (!PrepareSegments(m, input_cells ? &*input_cells : nullptr)) {
    constraints_failed = true;
    shortfalls_ |= kCrossingLeftOut;
  }
  // A vertex in survey coordinates: as given for an input vertex, else from the frame.
  const std::int32_t given_count = m.VertexCount();
  given.resize(At(given_count) + 1);
  auto survey_point = [&](std::int32_t v) {
    if (v >= 4 && v <= given_count) return given[At(v)];
    const mesher::MesherVertex& p = m.vertices[At(v)];
    return PlanPoint{p.X + ox, p.Y + oy};
  };
  // The input vertices are known now; the first triangles' ratings count their
  // corners between two segments too.
  m.input_count = m.VertexCount();
  step("input");

  m.ComputeNormalisation();
  m.BuildEnclosingTriangulation();
  step("initial");

  if (!with_constraints) {
    m.RemoveEnclosingTriangles();
    step("enclosing removed");
  } else {
    m.SaveInitialTriangulation();
    m.EnforceSegments();
    step("segments");
    if (m.segments_enforced) {
      m.CarveOutside();
      bool any = false;
      for (std::int32_t t = 1; t <= m.TriangleCount() && !any; ++t) any = m.triangles[At(t)].Live;
      if (!any) {
        shortfalls_ |= kNothingInside;
        m.Message("every triangle was eaten");
      }
      step("carved");
    } else {
      m.RemoveEnclosingTriangles();
      constraints_failed = true;
      shortfalls_ |= m.VertexCount() >= m.MaxVert ? kBudgetSpent : kLinesTooClose;
      step("enclosing removed");
    }
    m.MarkSegmentEdges();
    step("segment edges");
    m.RefineMesh();
    step("refined");
    std::vector<std::vector<PlanPoint>> holes;
    for (const auto& c : constraints) {
      if (c->Model != csHole) continue;
      std::vector<PlanPoint> ring;
      for (std::int32_t k = 1; k <= c->Count(); ++k) {
        double x = 0, y = 0, z = 0;
        c->GetPoint(k, x, y, z);
        if (AllFinite(x, y, z)) ring.push_back({local_x(x), local_y(y)});
      }
      // The polygon test wants the ring closed.
      if (!ring.empty() && (std::abs(ring.front().X - ring.back().X) >= 0.001 ||
                            std::abs(ring.front().Y - ring.back().Y) >= 0.001)) {
        ring.push_back(ring.front());
      }
      holes.push_back(std::move(ring));
    }
    m.RemoveHoleTriangles(holes);
    step("holes");
    if (Is3DTriangulation) {
      m.InterpolateNewElevations();
      step("elevations");
    } else if (ground_) {
      for (std::int32_t v = 4; v <= m.VertexCount(); ++v) {
        mesher::MesherVertex& p = m.vertices[At(v)];
        const PlanPoint at = survey_point(v);
        const double z = ground_(at.X, at.Y);
        if (!std::isnan(z)) p.Z = z;
      }
      step("elevations");
    }
  }

  auto mesh = std::make_unique<TriangleMesh>();
  // With a re-index to follow, each corner names its point, so the triangles go in as
  // point numbers (the re-index then looks a point up once, not once for every
  // triangle around it, and its numbers replace these). The points then go in as the
  // kept triangles first name them, the order the re-index numbers them in (so it
  // reads them in order and renumbers none); points no kept triangle names, which it
  // would drop, stay out. An enclosing corner names no point: such a mesh goes in by
  // coordinates, all points first.
  std::vector<TerrainPoint> output_points(1);
  TriangleBuffer numbered(1);
  // By vertex, its number in the order of first use by a kept triangle (0 before).
  // When the re-index keeps as many points as were used, it merged none, and no
  // triangle can repeat a corner.
  std::vector<std::int32_t> used(m.vertices.size(), 0);
  std::int32_t used_count = 0;
  bool repeated_corner = false;
  // The kept triangles by coordinates.
  auto emit = [&] {
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      // The triangles are read in order, their vertices anywhere: fetched a few ahead.
      if (t + 8 <= m.TriangleCount()) {
        const mesher::MesherTriangle& ahead = m.triangles[At(t + 8)];
        __builtin_prefetch(&m.vertices[At(ahead.V0)]);
        __builtin_prefetch(&m.vertices[At(ahead.V1)]);
        __builtin_prefetch(&m.vertices[At(ahead.V2)]);
      }
      const mesher::MesherTriangle& r = m.triangles[At(t)];
      if (!r.Live) continue;
      const mesher::MesherVertex& a = m.vertices[At(r.V0)];
      const mesher::MesherVertex& b = m.vertices[At(r.V1)];
      const mesher::MesherVertex& c = m.vertices[At(r.V2)];
      if (with_constraints) {
        if (WithoutArea(a, b, c)) continue;
        repeated_corner = repeated_corner || r.V0 == r.V1 || r.V1 == r.V2 || r.V2 == r.V0;
        for (const std::int32_t v : {r.V2, r.V1, r.V0}) {
          if (used[At(v)] == 0) used[At(v)] = ++used_count;
        }
      }
      // Corners in the output's order: V2, V1, V0.
      const PlanPoint pa = survey_point(r.V0), pb = survey_point(r.V1), pc = survey_point(r.V2);
      mesh->AddTriangle(pc.X, pc.Y, c.Z, 0, pb.X, pb.Y, b.Z, 0, pa.X, pa.Y, a.Z, 0);
    }
  };
  // The kept triangles as point numbers, written in place into the final arrays (sized
  // once, cut to what was kept); false when a live triangle has an enclosing corner.
  auto emit_numbered = [&] {
    output_points.resize(m.vertices.size());
    numbered.resize(At(m.TriangleCount()) + 1);
    const mesher::MesherVertex* vertices = m.vertices.data();
    std::int32_t* number_of = used.data();
    TerrainPoint* point = output_points.data() + 1;
    CompactTriangle* kept = numbered.data() + 1;
    std::int32_t count = 0;
    bool repeated = false;
    auto use = [&](std::int32_t v) __attribute__((always_inline)) {
      std::int32_t& number = number_of[At(v)];
      if (number == 0) {
        number = ++count;
        const PlanPoint at = survey_point(v);
        *point++ = TerrainPoint{at.X, at.Y, vertices[At(v)].Z, 0};  // numbered as AddPoint would
      }
      return number;
    };
    const std::int32_t n = m.TriangleCount();
    for (std::int32_t t = 1; t <= n; ++t) {
      // The triangles are read in order, their vertices anywhere: fetched a few ahead.
      if (t + 8 <= n) {
        const mesher::MesherTriangle& ahead = m.triangles[At(t + 8)];
        __builtin_prefetch(&vertices[At(ahead.V0)]);
        __builtin_prefetch(&vertices[At(ahead.V1)]);
        __builtin_prefetch(&vertices[At(ahead.V2)]);
      }
      const mesher::MesherTriangle& r = m.triangles[At(t)];
      if (!r.Live) continue;
      if (Mesher::TouchesEnclosingVertex(r.V0, r.V1, r.V2)) return false;
      if (WithoutArea(vertices[At(r.V0)], vertices[At(r.V1)], vertices[At(r.V2)])) continue;
      repeated |= (r.V0 == r.V1) | (r.V1 == r.V2) | (r.V2 == r.V0);
      // Corners in the output's order: V2, V1, V0.
      const std::int32_t n2 = use(r.V2);
      const std::int32_t n1 = use(r.V1);
      const std::int32_t n0 = use(r.V0);
      *kept++ = CompactTriangle{n2, n1, n0};
    }
    output_points.resize(At(count) + 1);
    numbered.resize(static_cast<std::size_t>(kept - numbered.data()));
    used_count = count;
    repeated_corner = repeated;
    return true;
  };
  if (with_constraints && emit_numbered()) {
    mesh->AddPoints(std::move(output_points));
    mesh->AddTriangles(std::move(numbered));
  } else {
    // emit_numbered leaves the counts alone when it gives up, but not the uses.
    TriangleBuffer().swap(numbered);
    std::fill(used.begin(), used.end(), 0);
    output_points.assign(1, TerrainPoint{});
    output_points.reserve(m.vertices.size());
    for (std::int32_t v = 4; v <= m.VertexCount(); ++v) {
      const PlanPoint at = survey_point(v);
      output_points.push_back({at.X, at.Y, m.vertices[At(v)].Z, 0});  // numbered as AddPoint would
    }
    mesh->AddPoints(std::move(output_points));
    std::int32_t live = 0;
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) live += m.triangles[At(t)].Live ? 1 : 0;
    mesh->ReserveTriangles(live);
    emit();
  }
  if (with_constraints) {
    mesh->Reindex();
    // Vertices closer than the library's 0.001 (refinement at a sharp corner goes
    // below it) are one point after the re-index: a triangle between them repeats a
    // corner and is left out.
    // A removal may re-index over new bounds, whose cells can merge another pair.
    for (bool removed = repeated_corner || mesh->PointCount() != used_count; removed;) {
      removed = false;
      for (std::int32_t t = mesh->TriangleCount(); t >= 1; --t) {
        std::int32_t a = 0, b = 0, c = 0;
        mesh->GetTriangleIndexes(t, a, b, c);
        if (a == b || b == c || c == a) {
          mesh->RemoveTriangle(t);
          removed = true;
        }
      }
    }
  }
  if (mesh->LastErrorCode() == ecNoErrors) {
    if (mesh->TriangleCount() == 0) {
      mesh->SetLastErrorCode(ecMissingData);
    } else if (constraints_failed) {
      mesh->SetLastErrorCode(ecWrongConstraints);
    } else if (dropped) {
      mesh->SetLastErrorCode(ecWrongFormat);
    }
  }
  if (constraints_failed && mesh->TriangleCount() == 0) mesh->SetLastErrorCode(ecWrongConstraints);
  if (mesh->TriangleCount() == 0) shortfalls_ |= kNothingInside;
  if (dropped) shortfalls_ |= kNotFinite;
  if (m.inconsistent) shortfalls_ |= kInconsistent;
  last_error_code_ = mesh->LastErrorCode();
  return mesh;
}

}  // namespace mdv::terrain
