#include "bench/triangulation_cases.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "base/variant.h"
#include "terrain/model/point_list.h"

namespace mdv::bench {
namespace {

using terrain::cEnumModel;
using terrain::PlanPoint;
using terrain::PointList;
using Ring = std::vector<PlanPoint>;

void AddConstraint(TriangulationCase& in, cEnumModel model, const Ring& ring) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const PlanPoint& p : ring) list->AddVertex(p.X, p.Y, 0);
  in.constraints->Add(base::Variant(std::move(list)));
  for (size_t k = 1; k < ring.size(); ++k) {
    in.segments.push_back({{ring[k - 1].X, ring[k - 1].Y}, {ring[k].X, ring[k].Y}});
  }
}

}  // namespace

TriangulationCase UniformCase(std::int64_t n) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, 1000);
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) in.points.push_back({u(rng), u(rng), u(rng) / 10, 0});
  return in;
}

TriangulationCase GridCase(std::int64_t n) {
  const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(side * side));
  for (std::int64_t i = 0; i < side; ++i) {
    for (std::int64_t j = 0; j < side; ++j) {
      in.points.push_back(
          {static_cast<double>(i), static_cast<double>(j), static_cast<double>((i * j) % 17), 0});
    }
  }
  std::mt19937_64 rng(2);
  std::shuffle(in.points.begin(), in.points.end(), rng);
  return in;
}

// Points in a 1000 x 1000 square in survey coordinates, a 1000-vertex hull, 20 holes,
// 2000 short breaklines, each in its own cell so none cross.
TriangulationCase SurveyCase(std::int64_t n) {
  constexpr double kOx = 512000, kOy = 4987000, kSide = 1000;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    in.points.push_back({kOx + kSide * u(rng), kOy + kSide * u(rng), 100 + 10 * u(rng), 0});
  }
  auto star = [&](double cx, double cy, double r0, double r1, int m) {
    Ring ring;
    for (int k = 0; k < m; ++k) {
      const double a = 2 * std::numbers::pi * k / m, r = r0 + (r1 - r0) * u(rng);
      ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    ring.push_back(ring.front());
    return ring;
  };
  in.constraints = std::make_shared<base::Collection>();
  AddConstraint(in, terrain::csHull, star(kOx + 500, kOy + 500, 470, 490, 1000));
  // Cells of a 48 x 48 lattice inside radius 400: breaklines, every 60th a hole.
  constexpr int kCells = 48;
  const double cell = kSide / kCells;
  int lines = 0, holes = 0;
  for (int cy = 0; cy < kCells && lines < 2000; ++cy) {
    for (int cx = 0; cx < kCells && lines < 2000; ++cx) {
      const double x0 = kOx + cx * cell, y0 = kOy + cy * cell;
      if (std::hypot(x0 + cell / 2 - kOx - 500, y0 + cell / 2 - kOy - 500) > 440) continue;
      if ((cx * 7 + cy * 13) % 60 == 0 && holes < 20) {
        AddConstraint(in, terrain::csHole, star(x0 + cell / 2, y0 + cell / 2, cell * 0.2, cell * 0.35, 9));
        ++holes;
        continue;
      }
      Ring line;
      for (int k = 0; k < 4; ++k) {
        line.push_back({x0 + cell * (0.1 + 0.27 * k), y0 + cell * (0.2 + 0.6 * u(rng))});
      }
      AddConstraint(in, terrain::csPath, line);
      ++lines;
    }
  }
  return in;
}

// Half of n points on the sides of the ring `corners` (its corners among them), evenly
// spread and rounded as survey points are, the rest from `inside`; the ring, closed,
// as the given hull when with_ring.
template <class Inside>
TriangulationCase OnSides(Ring corners, std::int64_t n, bool with_ring, std::mt19937_64& rng, Inside inside) {
  std::uniform_real_distribution<double> u(0, 1);
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  const auto sides = static_cast<std::int64_t>(corners.size());
  const std::int64_t per_side = std::max<std::int64_t>(n / 2 / sides - 1, 0);
  for (size_t k = 0; k < corners.size(); ++k) {
    const PlanPoint& p = corners[k];
    const PlanPoint& q = corners[(k + 1) % corners.size()];
    in.points.push_back({p.X, p.Y, 100 + 10 * u(rng), 0});
    for (std::int64_t j = 1; j <= per_side; ++j) {
      const double t = static_cast<double>(j) / static_cast<double>(per_side + 1);
      in.points.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, 100 + 10 * u(rng), 0});
    }
  }
  while (static_cast<std::int64_t>(in.points.size()) < n) {
    PlanPoint p;
    if (inside(p)) in.points.push_back({p.X, p.Y, 100 + 10 * u(rng), 0});
  }
  if (with_ring) {
    in.constraints = std::make_shared<base::Collection>();
    corners.push_back(corners.front());
    AddConstraint(in, terrain::csHull, corners);
  }
  return in;
}

// A 960-sided star ring (corners 470 to 490 from its centre) in survey coordinates, the
// other half of the points inside a circle that every side keeps clear of.
TriangulationCase RingCase(std::int64_t n, bool with_ring) {
  constexpr double kCx = 1500500, kCy = 5000500, kInner = 465;
  constexpr int kSides = 960;
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0, 1);
  Ring corners;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2 * std::numbers::pi * k / kSides, r = 470 + 20 * u(rng);
    corners.push_back({kCx + r * std::cos(a), kCy + r * std::sin(a)});
  }
  return OnSides(corners, n, with_ring, rng, [&](PlanPoint& p) {
    const double x = 2 * u(rng) - 1, y = 2 * u(rng) - 1;
    p = {kCx + kInner * x, kCy + kInner * y};
    return x * x + y * y < 1;
  });
}

// A 1000 m square in survey coordinates whose top and bottom run in 240 steps each, 2 m
// high (960 sides in all, most of them along two lines), the other half of the points
// inside clear of the steps.
TriangulationCase StepsCase(std::int64_t n, bool with_ring) {
  constexpr double kOx = 1500000, kOy = 5000000;
  constexpr int kSteps = 120;  // 2 kSteps level sides on each stepped edge
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> u(0, 1);
  Ring corners;
  const double w = 1000.0 / (2 * kSteps);
  for (int k = 0; k < 2 * kSteps; ++k) {
    const double y = (k % 2) * 2.0;
    corners.push_back({kOx + k * w, kOy + y});
    corners.push_back({kOx + (k + 1) * w, kOy + y});
  }
  for (int k = 2 * kSteps; k > 0; --k) {
    const double y = 1000 - (k % 2) * 2.0;
    corners.push_back({kOx + k * w, kOy + y});
    corners.push_back({kOx + (k - 1) * w, kOy + y});
  }
  return OnSides(corners, n, with_ring, rng, [&](PlanPoint& p) {
    p = {kOx + 1000 * u(rng), kOy + 3 + 994 * u(rng)};
    return true;
  });
}

// Half of n points on a circle in survey coordinates, 2 mm apart (a tank or a pond
// whose arcs were densified), the other half scattered inside; "disk": n points
// scattered over the same disk, the same work without the outline.
TriangulationCase CircleCase(std::int64_t n, bool outline) {
  constexpr double kCx = 1500300, kCy = 5000300, kStep = 0.002;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const std::int64_t on_circle = outline ? n / 2 : 0;
  const double r = std::max(1.0, static_cast<double>(n / 2) * kStep / (2 * std::numbers::pi));
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  for (std::int64_t k = 0; k < on_circle; ++k) {
    const double a = 0.3 + 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(on_circle);
    in.points.push_back({kCx + r * std::cos(a), kCy + r * std::sin(a), 100 + 10 * u(rng), 0});
  }
  while (static_cast<std::int64_t>(in.points.size()) < n) {
    const double x = 2 * u(rng) - 1, y = 2 * u(rng) - 1;
    if (x * x + y * y < 0.99) in.points.push_back({kCx + r * x, kCy + r * y, 100 + 10 * u(rng), 0});
  }
  return in;
}

// Profiles: rows 5 m apart across a 1000 m square in survey coordinates, each row's
// points on one north line (one X) at steps of 1000 m / points per row, from an offset
// of its own; listed row by row, as a profile survey comes.
TriangulationCase RowsCase(std::int64_t n) {
  constexpr double kOx = 1500000, kOy = 5000000, kGap = 5;
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(0, 1);
  const auto rows = static_cast<std::int64_t>(1000 / kGap);
  const std::int64_t per_row = std::max<std::int64_t>(1, (n + rows - 1) / rows);
  const double step = 1000.0 / static_cast<double>(per_row);
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  for (std::int64_t r = 0; r < rows; ++r) {
    const double x = kOx + kGap * static_cast<double>(r), offset = step * u(rng);
    for (std::int64_t k = 0; k < per_row && static_cast<std::int64_t>(in.points.size()) < n; ++k) {
      in.points.push_back({x, kOy + offset + step * static_cast<double>(k), 100 + 10 * u(rng), 0});
    }
  }
  return in;
}

// A regular grid 1 m apart turned 30 degrees about its corner at (ox, oy), each coordinate
// rounded to the millimetre as a survey of a regular design comes. Most of its squares
// stay rectangles to the millimetre: at a site's own origin the doubles hold them within
// a few units of their last bit, ties the fast circle test cannot tell.
TriangulationCase TurnedGridCase(std::int64_t n, double ox, double oy) {
  const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(side * side));
  for (std::int64_t i = 0; i < side; ++i) {
    for (std::int64_t j = 0; j < side; ++j) {
      const auto x = static_cast<double>(i), y = static_cast<double>(j);
      in.points.push_back({mm(ox + c * x - s * y), mm(oy + s * x + c * y), static_cast<double>((i * j) % 17), 0});
    }
  }
  std::mt19937_64 rng(9);
  std::shuffle(in.points.begin(), in.points.end(), rng);
  return in;
}

// Concentric circles 1 m apart in survey coordinates, each with points about 1 m apart
// along it (a tank's or a roundabout's rings), rounded to the millimetre.
TriangulationCase CirclesCase(std::int64_t n) {
  constexpr double kCx = 1500600, kCy = 5000600;
  auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  TriangulationCase in;
  in.points.reserve(static_cast<size_t>(n));
  in.points.push_back({kCx, kCy, 100, 0});
  for (std::int64_t k = 1; static_cast<std::int64_t>(in.points.size()) < n; ++k) {
    const auto r = static_cast<double>(k);
    const std::int64_t m = std::llround(2 * std::numbers::pi * r);
    for (std::int64_t j = 0; j < m && static_cast<std::int64_t>(in.points.size()) < n; ++j) {
      const double a = 2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
      in.points.push_back({mm(kCx + r * std::cos(a)), mm(kCy + r * std::sin(a)), 100 + r / 100, 0});
    }
  }
  return in;
}

bool MakeCase(const std::string& name, std::int64_t n, TriangulationCase& out) {
  if (name == "uniform") {
    out = UniformCase(n);
  } else if (name == "grid") {
    out = GridCase(n);
  } else if (name == "survey") {
    out = SurveyCase(n);
  } else if (name == "ring" || name == "ring_free") {
    out = RingCase(n, name == "ring");
  } else if (name == "steps" || name == "steps_free") {
    out = StepsCase(n, name == "steps");
  } else if (name == "circle" || name == "disk") {
    out = CircleCase(n, name == "circle");
  } else if (name == "rows") {
    out = RowsCase(n);
  } else if (name == "turned" || name == "turned_far") {
    out = name == "turned" ? TurnedGridCase(n, 0, 0) : TurnedGridCase(n, 1500000, 5000000);
  } else if (name == "circles") {
    out = CirclesCase(n);
  } else {
    return false;
  }
  return true;
}

}  // namespace mdv::bench
