/*
 * Reads scattered survey points and the triangles joining them from text, resamples the surface on
 * a regular grid and sends it to a mesh builder as quads of two triangles. Points are scaled to a
 * largest span of 100 before the triangles copy them, the plan is widened to a square, and each
 * grid node takes its height from the plane of a triangle holding it. The builder is driven by
 * member name, and its vertex count is read back after every quad to number the corners. A throw
 * part way leaves the points and builder partly filled.
 */
#include "scene3d/engine/land.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "base/atomic_file.h"
#include "base/error.h"
#include "scene3d/engine/dx8_engine.h"

namespace mdv::scene3d {

namespace {

constexpr double kPi = 3.14159265358979;

// Items of the sequential-input convention.
class ItemReader {
 public:
  explicit ItemReader(std::istream& in) : in_(in) {}

  // Reads one text item, quoted or bare. In quotes, commas and line breaks belong to the text; a
  // bare item ends at either and loses its trailing spaces. Error 62 means that nothing but blanks
  // was left.
  std::string Text() {
    SkipBlanks();
    if (in_.peek() == std::char_traits<char>::eof()) throw base::Error(62);
    std::string s;
    if (in_.peek() == '"') {
      in_.get();
      for (int c = in_.get(); c != '"'; c = in_.get()) {
        // A quote left open is ended by the end of input, and the text so far is returned without
        // an error.
        if (c == std::char_traits<char>::eof()) return s;
        s.push_back(static_cast<char>(c));
      }
      EndItem(false);
      return s;
    }
    for (int c = in_.peek(); c != std::char_traits<char>::eof() && c != ',' && c != '\n' && c != '\r';
         c = in_.peek())
      s.push_back(static_cast<char>(in_.get()));
    EndItem(false);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // Unlike a bare text item, a number also ends at a blank, so "10 20" gives two items.
  double Number() {
    SkipBlanks();
    if (in_.peek() == std::char_traits<char>::eof()) throw base::Error(62);
    std::string s;
    for (int c = in_.peek(); c != std::char_traits<char>::eof() && c != ',' && c != '\n' && c != '\r' &&
                             c != ' ' && c != '\t';
         c = in_.peek())
      s.push_back(static_cast<char>(in_.get()));
    EndItem(true);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Refuses an empty item, as between two commas, and any trailing characters: "12a" stops
    // strtod after 12, before the end of the string.
    if (s.empty() || end != s.c_str() + s.size()) throw base::Error(13, "Type mismatch: \"" + s + "\"");
    return v;
  }

  std::int32_t Integer() {
    const double v = Number();
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    // The check must precede the cast, which is undefined for values out of range.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw base::Error(6);
    return static_cast<std::int32_t>(std::nearbyint(v));
  }

 private:
  void SkipBlanks() {
    for (int c = in_.peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in_.peek()) in_.get();
  }
  // Past trailing blanks and one separator.
  void EndItem(bool number) {
    while (in_.peek() == ' ' || in_.peek() == '\t') in_.get();
    const int c = in_.peek();
    if (c == ',') {
      in_.get();
    } else if (c == '\r') {
      in_.get();
      if (in_.peek() == '\n') in_.get();
    } else if (c == '\n') {
      in_.get();
    }
    (void)number;
  }
  std::istream& in_;
};

// Angle of (x, y) between -pi and pi, and 0 for the origin. atan covers only the right half plane,
// so the left half is shifted by pi: y = 1, x = -1 gives -pi/4 + pi = 3pi/4.
double LandAtan2(double y, double x) {
  if (x == 0) return y > 0 ? kPi / 2 : (y < 0 ? -kPi / 2 : 0);
  if (y == 0) return x < 0 ? static_cast<double>(static_cast<float>(kPi)) : 0;
  const double a = std::atan(y / x);
  if (x > 0) return a;
  return y < 0 ? a - kPi : a + kPi;
}

// Starts inside out, so the first point sets both ends. With no points each span stays negative,
// which the loader's span check catches.
struct Extents {
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30, zmin = 1e30, zmax = -1e30;
  void Grow(const LandPoint& p) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    zmin = std::min(zmin, p.z), zmax = std::max(zmax, p.z);
  }
};

}  // namespace

// Returns 0 for fewer than three points, 1 for outside, 2 for a corner and 4 for inside or on an
// edge. The polygon must be closed, its last point repeating the first, because the edges run only
// from i to i + 1.
std::int32_t LandPointInPolygon(const LandPoint* p, std::int32_t n, double x, double y) {
  if (n < 3) return 0;
  for (std::int32_t i = 0; i < n; ++i)
    if (p[i].x == x && p[i].y == y) return 2;
  // On an edge the angle sum is half a turn of either sign: decide it directly.
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    const double ax = p[i].x - x, ay = p[i].y - y, bx = p[i + 1].x - x, by = p[i + 1].y - y;
    const double cross = ax * by - ay * bx, scale = std::abs(ax * by) + std::abs(ay * bx);
    // The cross product is near zero when the point lies on the edge's line, and a dot product of
    // at most zero puts it between the ends. The tolerance scales with the coordinates.
    if (std::abs(cross) <= 1e-12 * scale && ax * bx + ay * by <= 0) return 4;
  }
  double sum = 0;
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    const double ax = p[i].x - x, ay = p[i].y - y, bx = p[i + 1].x - x, by = p[i + 1].y - y;
    const double t = static_cast<float>(LandAtan2(ay, ax));
    // Turns the next corner by -t, so that its angle is measured from the current one and each
    // step stays within half a turn. The steps add up to about 2pi either way round inside, and to
    // about 0 outside.
    const double u = bx * std::cos(t) + by * std::sin(t), v = by * std::cos(t) - bx * std::sin(t);
    sum += static_cast<float>(LandAtan2(v, u));
  }
  return std::abs(sum) < 0.001 ? 1 : 4;
}

// The empty owner makes this a non-owning pointer: the builder must outlive the cLand.
cLand::cLand(base::Object& builder) : builder_(std::shared_ptr<base::Object>(), &builder) {}

namespace {

// The builder's members by name, looked up once per load.
class BuilderCalls {
 public:
  explicit BuilderCalls(base::Object& b)
      : b_(b), init_(Id("Init")), add_(Id("AddVertex")), count_(Id("vCount")), connect_(Id("ConnectIndexes")) {}
  void Init() { b_.Invoke(init_, base::InvokeKind::Method, {}); }
  void AddVertex(float x, float y, float z, float nz, float tu, float tv) {
    base::Variant a[] = {x, y, z, nz, tu, tv};
    b_.Invoke(add_, base::InvokeKind::Method, a);
  }
  std::int32_t vCount() { return b_.Invoke(count_, base::InvokeKind::PropertyGet, {}).ToLong(); }
  void ConnectIndexes(std::int16_t i1, std::int16_t i2, std::int16_t i3) {
    base::Variant a[] = {i1, i2, i3};
    b_.Invoke(connect_, base::InvokeKind::Method, a);
  }

 private:
  int Id(std::string_view name) const {
    const int id = b_.GetMemberId(name);
    if (id == base::kNoMember)
      throw base::Error(base::kErrNoSuchMember, "The mesh builder has no member " + std::string(name));
    return id;
  }
  // Must stay declared before the ids: members are initialised in declaration order, and Id()
  // already uses b_.
  base::Object& b_;
  int init_, add_, count_, connect_;
};

}  // namespace

void cLand::LoadLandAsMesh(const std::string& DelaunayFile) {
  std::istringstream in(base::ReadFileBytes(DelaunayFile));  // regular files only
  LoadLandFromStream(in);
}

void cLand::LoadLandFromStream(std::istream& in) {
  base::Object* object = builder_.get();
  // Without a builder of its own, the land is built into the current engine's xMesh.
  if (object == nullptr) {
    Dx8Engine* engine = CurrentEngine();
    if (engine == nullptr) throw base::Error(91, "No scene engine has been started");
    object = &engine->xMesh;
  }
  BuilderCalls builder(*object);
  builder.Init();
  ItemReader r(in);
  const std::int32_t n = r.Integer();
  if (n < 0) throw base::Error(5, "A negative point count");
  points_.clear();
  nVert = 0;
  Extents e;
  for (std::int32_t i = 0; i < n; ++i) {
    r.Text();
    LandPoint p;
    p.x = r.Number(), p.y = r.Number(), p.z = r.Number();
    // strtod accepts "inf" and "nan", so such items get through Number and have to be stopped
    // here.
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
      throw base::Error(5, "A point that is not finite");
    // Grown point by point, not reserved from n, so a count larger than the data ends in error 62
    // and not in a huge allocation.
    points_.push_back(p);
    ++nVert;
    e.Grow(p);
  }
  const double m = std::max({e.xmax - e.xmin, e.ymax - e.ymin, e.zmax - e.zmin});
  if (!(m > 0)) throw base::Error(5, "The points span nothing");
  // Spans of 250, 100 and 50 give s = 0.4 and become 100, 40 and 20.
  const double s = 100 / m;
  for (LandPoint& p : points_) p.x *= s, p.y *= s, p.z *= s;
  e.xmin *= s, e.xmax *= s, e.ymin *= s, e.ymax *= s, e.zmin *= s, e.zmax *= s;

  const std::int32_t nT = r.Integer();
  if (nT < 0) throw base::Error(5, "A negative triangle count");
  std::vector<LandPoint> tri;
  for (std::int32_t j = 0; j < nT; ++j) {
    for (int k = 0; k < 3; ++k) {
      const std::int32_t a = r.Integer();
      // Point numbers in the file start at 1, hence the a - 1 below.
      if (a < 1 || a > n) throw base::Error(9, "A point number outside the points");
      tri.push_back(points_[static_cast<std::size_t>(a - 1)]);
    }
  }

  const double dx = e.xmax - e.xmin, dy = e.ymax - e.ymin, d = std::abs(dx - dy);
  if (dy > dx) {
    e.xmax += d;
  } else {
    e.ymax += d;
  }
  const double W = e.xmax - e.xmin;
  // For W = 100 the step is 5, giving 21 nodes a side. Rounding W down makes the step 0 when W is
  // below 1, which is refused next.
  const double step = std::floor(W) / 20;
  if (!(step > 0)) throw base::Error(5, "The heights span over 100 times the plan");
  const auto nx = static_cast<std::int32_t>(std::floor((e.xmax - e.xmin) / step)) + 1;
  const auto ny = static_cast<std::int32_t>(std::floor((e.ymax - e.ymin) / step)) + 1;
  const std::int32_t total = nx * ny;
  grid_.assign(static_cast<std::size_t>(total), LandPoint{});
  std::vector<bool> found(static_cast<std::size_t>(total), false);
  for (std::int32_t i = 0; i < nx; ++i)
    for (std::int32_t j = 0; j < ny; ++j) {
      LandPoint& g = grid_[static_cast<std::size_t>(i * ny + j)];
      g.x = e.xmin + i * step;
      g.y = e.ymax - j * step;
    }
  // Each node takes the first triangle, in file order, that holds it: walk the
  // triangles once and visit only the nodes inside each one's box.
  std::int32_t left = total;
  for (std::size_t t = 0; t + 2 < tri.size() && left > 0; t += 3) {
    const LandPoint& p1 = tri[t];
    const LandPoint& p2 = tri[t + 1];
    const LandPoint& p3 = tri[t + 2];
    const double bx0 = std::min({p1.x, p2.x, p3.x}), bx1 = std::max({p1.x, p2.x, p3.x});
    const double by0 = std::min({p1.y, p2.y, p3.y}), by1 = std::max({p1.y, p2.y, p3.y});
    // The index range is one node wider on each side, to allow for rounding; the box test in the
    // loop makes the exact cut. Rows count down from ymax, so j0 comes from the top edge by1.
    const auto i0 = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::ceil((bx0 - e.xmin) / step)) - 1);
    const auto i1 = std::min<std::int32_t>(nx - 1, static_cast<std::int32_t>(std::floor((bx1 - e.xmin) / step)) + 1);
    const auto j0 = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::ceil((e.ymax - by1) / step)) - 1);
    const auto j1 = std::min<std::int32_t>(ny - 1, static_cast<std::int32_t>(std::floor((e.ymax - by0) / step)) + 1);
    const LandPoint poly[4] = {p1, p2, p3, p1};
    for (std::int32_t i = i0; i <= i1; ++i)
      for (std::int32_t j = j0; j <= j1; ++j) {
        const std::size_t k = static_cast<std::size_t>(i * ny + j);
        LandPoint& g = grid_[k];
        if (found[k] || g.x < bx0 || g.x > bx1 || g.y < by0 || g.y > by1) continue;
        if (LandPointInPolygon(poly, 4, g.x, g.y) <= 1) continue;
        // A, B and C are the normal of the triangle's plane. For (0,0,0), (10,0,10) and (0,10,0)
        // they are 100, 0 and -100, so the node (5,0) gets 0 - 500 / -100 = 5.
        const double A = (p2.y - p3.y) * (p1.z - p3.z) - (p2.z - p3.z) * (p1.y - p3.y);
        const double B = (p2.z - p3.z) * (p1.x - p3.x) - (p2.x - p3.x) * (p1.z - p3.z);
        const double C = (p2.x - p3.x) * (p1.y - p3.y) - (p2.y - p3.y) * (p1.x - p3.x);
        if (C == 0) continue;  // a triangle without plan area holds no node
        g.z = p1.z - (A * (g.x - p1.x) + B * (g.y - p1.y)) / C;
        found[k] = true;
        --left;
      }
  }

  const double cx = e.xmin + (e.xmax - e.xmin) * 0.5, cy = e.ymin + (e.ymax - e.ymin) * 0.5;
  Extents g_ext;
  for (LandPoint& g : grid_) {
    g.x -= cx, g.y -= cy, g.z -= e.zmin;
    if (g.z < 0) g.z = 0;
    g_ext.Grow(g);
  }
  auto tex = [&](const LandPoint& p, float& tu, float& tv) {
    const double wx = g_ext.xmax - g_ext.xmin, wy = g_ext.ymax - g_ext.ymin;
    tu = wx != 0 ? static_cast<float>((p.x - g_ext.xmin) / wx) : 0.0f;
    tv = wy != 0 ? static_cast<float>((p.y - g_ext.ymin) / wy) : 0.0f;
  };
  for (std::int32_t i = 0; i + 1 < nx; ++i)
    for (std::int32_t j = 0; j + 1 < ny; ++j) {
      const std::int32_t a = i * ny + j;
      for (const std::int32_t k : {a, a + 1, a + ny + 1, a + ny}) {
        const LandPoint& p = grid_[static_cast<std::size_t>(k)];
        float tu = 0, tv = 0;
        tex(p, tu, tv);
        // The height p.z goes into the builder's second coordinate and the plan's y into its
        // third.
        builder.AddVertex(static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(p.y), 0, tu, tv);
      }
      // Each cell adds four corners of its own, so they are the last four: v - 4 to v - 1. Both
      // triangles share the diagonal from v - 4 to v - 2.
      const auto v = static_cast<std::int16_t>(builder.vCount());
      builder.ConnectIndexes(static_cast<std::int16_t>(v - 4), static_cast<std::int16_t>(v - 3),
                              static_cast<std::int16_t>(v - 2));
      builder.ConnectIndexes(static_cast<std::int16_t>(v - 4), static_cast<std::int16_t>(v - 2),
                              static_cast<std::int16_t>(v - 1));
    }
}

std::vector<base::DispatchMember<cLand>> cLand::Members() {
  using base::Variant;
  using Args = std::span<Variant>;
  return {
      {"nVert", base::InvokeKind::PropertyGet, [](cLand& l, Args) { return Variant(l.nVert); }},
      {"nVert", base::InvokeKind::PropertyLet,
       [](cLand& l, Args a) {
         l.nVert = base::RequiredArg(a, a.empty() ? 0 : a.size() - 1).ToLong();
         return Variant();
       }},
      {"LoadLandAsMesh", base::InvokeKind::Method,
       [](cLand& l, Args a) {
         l.LoadLandAsMesh(base::RequiredArg(a, 0).ToString());
         return Variant();
       }},
  };
}

}  // namespace mdv::scene3d
