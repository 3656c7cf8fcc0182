// Contours of designed ground lying exactly on contour levels (mesa rings, a flat top, a
// basin and a tank floor, quarry benches, a road pad), through "Triangulation",
// "Contour lines" and the DXF export, at the origin and at a national-grid origin,
// against a tracer of the program's own TIN written here: a corner at or above a level
// counts as above it, each triangle with corners on both sides gives the piece between
// its two crossed edges, pieces meet where they cross the same edge, and an edge on the
// level with lower ground on both sides (a crest of no width) is left out with the
// lines on its two sides joined.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "drawing/exchange/dxf_pooled.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace level_ground_contours_test {

using test::kOrigins;
using test::Origin;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands, false) {}
};

struct Pt {
  double x, y;
};
struct Shot {
  double x, y, z;
};

// A contour line, shifted back to the survey's own origin.
struct Line {
  double level = 0;
  std::vector<Pt> points;
  bool closed = false;
  double length = 0;
};

double LengthOf(const std::vector<Pt>& p) {
  double s = 0;
  for (std::size_t i = 1; i < p.size(); ++i) s += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return s;
}

// --- The tracer -----------------------------------------------------------------------------

struct Corner {
  double x, y, z;
  int id;
};

std::vector<Line> Trace(const std::vector<std::array<Corner, 3>>& tris, double level, Origin o) {
  using Key = std::pair<int, int>;  // the crossed edge: its corner below, its corner above
  struct Piece {
    Key a, b;
    Pt pa, pb;
    bool along = false;  // both ends on corners on the level, the third corner below
    Key edge;            // then the edge's corners, ordered
  };
  auto cross = [&](const Corner& lo, const Corner& hi, Key& k) {
    k = {lo.id, hi.id};
    if (hi.z == level) return Pt{hi.x, hi.y};
    const double t = (level - lo.z) / (hi.z - lo.z);
    return Pt{lo.x + t * (hi.x - lo.x), lo.y + t * (hi.y - lo.y)};
  };
  std::vector<Piece> pieces;
  for (const auto& t : tris) {
    int above = 0;
    for (const Corner& c : t) above += c.z >= level;
    if (above == 0 || above == 3) continue;
    // The corner alone on its side, and the other two.
    int k = 0;
    for (int i = 0; i < 3; ++i) {
      if ((t[i].z >= level) == (above == 1)) k = i;
    }
    const Corner &c = t[k], &d = t[(k + 1) % 3], &e = t[(k + 2) % 3];
    Piece p;
    p.pa = above == 1 ? cross(d, c, p.a) : cross(c, d, p.a);
    p.pb = above == 1 ? cross(e, c, p.b) : cross(c, e, p.b);
    p.along = above == 2 && d.z == level && e.z == level;
    p.edge = {std::min(d.id, e.id), std::max(d.id, e.id)};
    pieces.push_back(p);
  }
  // Crests: the pieces along an edge given by both its triangles.
  std::map<Key, Key> joined;
  std::function<Key(Key)> root = [&](Key k) {
    auto it = joined.find(k);
    return it == joined.end() ? k : root(it->second);
  };
  std::map<Key, std::vector<std::size_t>> along;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].along) along[pieces[i].edge].push_back(i);
  }
  std::vector<bool> gone(pieces.size(), false);
  for (const auto& [edge, at] : along) {
    if (at.size() != 2) continue;
    const Piece &p = pieces[at[0]], &q = pieces[at[1]];
    for (const auto& [u, v] : {std::pair{p.a, q.a.second == p.a.second ? q.a : q.b},
                               std::pair{p.b, q.b.second == p.b.second ? q.b : q.a}}) {
      const Key ru = root(u), rv = root(v);
      if (ru != rv) joined[rv] = ru;
    }
    gone[at[0]] = gone[at[1]] = true;
  }
  std::map<Key, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (gone[i]) continue;
    pieces[i].a = root(pieces[i].a), pieces[i].b = root(pieces[i].b);
    at[pieces[i].a].push_back(i);
    at[pieces[i].b].push_back(i);
  }
  std::vector<bool> used(pieces.size(), false);
  auto next = [&](const Key& k) -> std::ptrdiff_t {
    for (const std::size_t i : at[k]) {
      if (!used[i]) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  };
  std::vector<Line> out;
  for (std::size_t s = 0; s < pieces.size(); ++s) {
    if (used[s] || gone[s]) continue;
    used[s] = true;
    std::vector<Pt> fwd{pieces[s].pa, pieces[s].pb}, back;
    Key head = pieces[s].a, tail = pieces[s].b;
    for (std::ptrdiff_t i; (i = next(tail)) >= 0;) {
      const Piece& p = pieces[static_cast<std::size_t>(i)];
      used[static_cast<std::size_t>(i)] = true;
      fwd.push_back(p.a == tail ? p.pb : p.pa);
      tail = p.a == tail ? p.b : p.a;
    }
    for (std::ptrdiff_t i; head != tail && (i = next(head)) >= 0;) {
      const Piece& p = pieces[static_cast<std::size_t>(i)];
      used[static_cast<std::size_t>(i)] = true;
      back.push_back(p.a == head ? p.pb : p.pa);
      head = p.a == head ? p.b : p.a;
    }
    Line l{level, {}, false, 0};
    std::vector<Pt> all(back.rbegin(), back.rend());
    all.insert(all.end(), fwd.begin(), fwd.end());
    for (const Pt& q : all) {
      if (l.points.empty() || q.x - o.x != l.points.back().x || q.y - o.y != l.points.back().y) {
        l.points.push_back({q.x - o.x, q.y - o.y});
      }
    }
    if (l.points.size() < 2) continue;
    // Closed where its ends meet (an open line may too, at a corner on the level).
    l.closed = l.points.front().x == l.points.back().x && l.points.front().y == l.points.back().y;
    l.length = LengthOf(l.points);
    out.push_back(std::move(l));
  }
  return out;
}

// --- Through the commands -----------------------------------------------------------------

struct Made {
  std::vector<std::array<Corner, 3>> tin;
  std::vector<Line> lines;  // the program's
  double top = 0;
};

Made Contours(Env& env, const std::vector<Shot>& shots, Origin o, const char* step) {
  auto list = std::make_shared<terrain::PointList>();
  for (const Shot& s : shots) list->AddVertex(s.x + o.x, s.y + o.y, s.z);
  env.doc().ActiveMesh->pt = list;
  env.graf->DoAction("ID_Triangolazione");
  Made r;
  const auto& tr = env.doc().ActiveMesh->Tr;
  if (!tr || tr->TriangleCount() == 0) return r;
  std::map<std::pair<double, double>, int> ids;
  for (std::int32_t i = 1; i <= tr->TriangleCount(); ++i) {
    std::array<Corner, 3> t;
    tr->GetTriangle(i, t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z);
    for (Corner& c : t) {
      c.id = ids.emplace(std::pair{c.x, c.y}, static_cast<int>(ids.size())).first->second;
      r.top = std::max(r.top, c.z);
    }
    r.tin.push_back(t);
  }
  env.doc().Panel().Value("lvlstepz", base::Variant(step));
  env.doc().Panel().Value("lvlstart", base::Variant(true));
  env.doc().Panel().Value("lvlstartz", base::Variant("0"));
  env.graf->DoAction("ID_CurvediLivello");
  for (const auto& l : env.doc().ActiveMesh->Levels) {
    Line line{l->Elevation, {}, false, 0};
    for (std::int32_t i = 1; i <= l->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      l->GetPoint(i, x, y, z);
      line.points.push_back({x - o.x, y - o.y});
    }
    line.closed = line.points.size() > 2 && std::hypot(line.points.front().x - line.points.back().x,
                                                       line.points.front().y - line.points.back().y) < 1e-9;
    line.length = LengthOf(line.points);
    r.lines.push_back(std::move(line));
  }
  return r;
}

std::vector<Line> At(const std::vector<Line>& lines, double level) {
  std::vector<Line> out;
  for (const Line& l : lines) {
    if (l.level == level) out.push_back(l);
  }
  std::sort(out.begin(), out.end(), [](const Line& a, const Line& b) { return a.length < b.length; });
  return out;
}

// The program's lines at every level against the tracer's: the same closed and open
// lines, lengths within 0.5 %, every corner of a traced line among the program's points.
::testing::AssertionResult SameAsTraced(const Made& r, double step, Origin o) {
  for (double level = 0; level <= r.top; level += step) {
    const std::vector<Line> want = At(Trace(r.tin, level, o), level), got = At(r.lines, level);
    if (got.size() != want.size()) {
      return ::testing::AssertionFailure() << "level " << level << ": " << got.size() << " lines, traced "
                                           << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i].closed != want[i].closed || std::abs(got[i].length - want[i].length) > 0.005 * want[i].length) {
        return ::testing::AssertionFailure() << "level " << level << " line " << i << ": closed " << got[i].closed
                                             << " length " << got[i].length << ", traced closed "
                                             << want[i].closed << " length " << want[i].length;
      }
      for (const Pt& q : want[i].points) {
        bool found = false;
        for (const Line& g : got) {
          for (const Pt& p : g.points) found = found || std::hypot(p.x - q.x, p.y - q.y) < 1e-6;
        }
        if (!found) {
          return ::testing::AssertionFailure() << "level " << level << ": traced point (" << q.x << ", " << q.y
                                               << ") on no line";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The lines and polylines of the DXF export lying wholly at one level, the TIN's
// triangles left out, by level: how many are closed and how many open.
std::map<double, std::pair<int, int>> ExportedLines(Env& env) {
  const std::string file = env.dir.File("contours.dxf");
  env.host.QueueFileDialog({true, file, 1});
  env.graf->DoAction("ID_EsportaDXF");
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  std::map<double, std::pair<int, int>> out;
  for (int i = 1; i <= dxf.DXFCount; ++i) {
    const drawing::DxfEntityRecord& rec = dxf.Record(i);
    if (rec.Kind != drawing::kDxfPolyline && rec.Kind != drawing::kDxfLine) continue;
    const auto v = dxf.Vertices(i);
    if (v.size() < 2) continue;
    bool flat = true;
    for (const drawing::DxfVertex& p : v) flat = flat && p.z == v.front().z;
    if (!flat || v.front().z < 1) continue;  // the sheet's frame and scale lie at 0
    const bool closed = (rec.Flag & 1) != 0 || (v.front().x == v.back().x && v.front().y == v.back().y);
    std::vector<std::pair<double, double>> corners;
    for (const drawing::DxfVertex& p : v) corners.emplace_back(p.x, p.y);
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    if (closed && corners.size() == 3) continue;  // a triangle of the TIN
    ++(closed ? out[v.front().z].first : out[v.front().z].second);
  }
  return out;
}

// --- The surveys ------------------------------------------------------------------------------

// A square lattice of pitch `pitch`, -n..n both ways, each shot's height from its
// lattice ring (the larger of |i| and |j|) or from its place.
std::vector<Shot> Lattice(int n, double pitch, const std::function<double(int, int)>& z) {
  std::vector<Shot> out;
  for (int j = -n; j <= n; ++j) {
    for (int i = -n; i <= n; ++i) out.push_back({i * pitch, j * pitch, z(i, j)});
  }
  return out;
}
int Ring(int i, int j) { return std::max(std::abs(i), std::abs(j)); }

struct Expect {
  double level;
  int closed, open;
  double length;  // of all lines at the level; not checked when negative
};

struct Survey {
  const char* name;
  std::vector<Shot> shots;
  std::vector<Expect> expect;
};

std::vector<Survey> Surveys() {
  std::vector<Survey> out;
  // A mesa: a flat top at 240 out to ring 4 (16 m across), then rings of shots 1 m
  // lower each to 232.
  auto mesa = [](int i, int j) { return std::min(240.0, 244.0 - Ring(i, j)); };
  out.push_back({"mesa", Lattice(12, 2, mesa), {{236, 1, 0, 128}, {240, 1, 0, 64}, {235, 1, 0, 144}}});
  // The mesa upside down. A ring's corner cell takes its level diagonal (the shorter in
  // space), so each loop cuts its four corners.
  const double cut2 = 4 * (4 - 2 * std::sqrt(2.0)), cut25 = 4 * (5 - 2.5 * std::sqrt(2.0));
  out.push_back({"basin", Lattice(12, 2, [&](int i, int j) { return 480 - mesa(i, j); }),
                 {{240, 0, 0, 0}, {241, 1, 0, 80 - cut2}, {245, 1, 0, 144 - cut2}}});
  // Quarry benches on a 2.5 m lattice: floors 3 rings wide at 100, 105 ... 120, each
  // wall one pitch.
  out.push_back({"quarry", Lattice(14, 2.5, [](int i, int j) { return 100.0 + 5 * std::min(4, Ring(i, j) / 3); }),
                 {{105, 1, 0, 60 - cut25}, {110, 1, 0, 120 - cut25}, {115, 1, 0, 180 - cut25},
                  {120, 1, 0, 240 - cut25}}});
  // A round tank, its floor at 90.000 out to 10 m, its wall rising 0.5 m a metre.
  out.push_back({"tank", Lattice(10, 2,
                                 [](int i, int j) {
                                   const double r = std::hypot(2.0 * i, 2.0 * j);
                                   return 90 + std::round(std::max(0.0, r - 10) * 500) / 1000;
                                 }),
                 {{90, 0, 0, 0}}});
  // A pad at 122.000 between y -6 and 6, ground rising to the north and falling to the
  // south at 1 in 5, its edges shot every 0.25 m.
  auto pad = [](double y) { return y > 6 ? 122 + (y - 6) / 5 : y < -6 ? 122 + (y + 6) / 5 : 122.0; };
  std::vector<Shot> site = Lattice(10, 2, [&](int, int j) { return pad(2.0 * j); });
  for (int k = -80; k <= 80; ++k) {
    if (k % 8 == 0) continue;  // on the lattice already
    for (const double y : {-6.0, 6.0}) site.push_back({k * 0.25, y, 122});
  }
  out.push_back({"pad", site, {{122, 0, 1, 40}}});
  // A peak ringed by points at 6 m, one ring point and a spur point beyond it exactly at
  // 5 m, the spur flanked by higher ground on both sides, an outer ring at 2 m: one loop
  // at 5 m (it went out open, 2 m short).
  std::vector<Shot> peak{{0, 0, 9}, {4, 0, 5}, {6, 0, 5}, {6.5, 1.5, 6.5}, {6.5, -1.5, 6.5}};
  for (int k = 1; k < 8; ++k) {
    peak.push_back({std::round(4000 * std::cos(k * std::numbers::pi / 4)) / 1000,
                    std::round(4000 * std::sin(k * std::numbers::pi / 4)) / 1000, 6});
  }
  for (int k = 0; k < 8; ++k) {
    const double a = (k + 0.5) * std::numbers::pi / 4;
    peak.push_back({std::round(9000 * std::cos(a)) / 1000, std::round(9000 * std::sin(a)) / 1000, 2});
  }
  out.push_back({"spur", peak, {{5, 1, 0, -1}}});
  return out;
}

TEST(LevelGroundContours, EachLineIsTheRimOfTheGroundAtOrAboveItsLevel) {
  for (const Survey& s : Surveys()) {
    for (const char* step : {"1", "5"}) {
      std::vector<Line> first;
      for (const Origin o : {kOrigins[0], kOrigins[1]}) {
        SCOPED_TRACE(::testing::Message() << s.name << ", step " << step << " at " << o.x);
        Env env;
        const Made r = Contours(env, s.shots, o, step);
        ASSERT_FALSE(r.tin.empty()) << env.host.CallLog();
        EXPECT_TRUE(SameAsTraced(r, std::stod(step), o));
        for (const Expect& e : s.expect) {
          if (std::fmod(e.level, std::stod(step)) != 0) continue;
          const std::vector<Line> at = At(r.lines, e.level);
          int closed = 0;
          double length = 0;
          for (const Line& l : at) closed += l.closed, length += l.length;
          EXPECT_EQ(closed, e.closed) << e.level;
          EXPECT_EQ(static_cast<int>(at.size()) - closed, e.open) << e.level;
          if (e.length >= 0) {
            EXPECT_NEAR(length, e.length, 1e-6) << e.level;
          }
        }
        // The export carries the lines as they are, two-point ones too: closed loops closed.
        std::map<double, std::pair<int, int>> want;
        for (const Line& l : r.lines) ++(l.closed ? want[l.level].first : want[l.level].second);
        EXPECT_EQ(ExportedLines(env), want);
        // The same lines at every origin, after the shift.
        if (first.empty()) {
          first = r.lines;
          continue;
        }
        ASSERT_EQ(r.lines.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
          EXPECT_EQ(r.lines[i].level, first[i].level);
          EXPECT_EQ(r.lines[i].closed, first[i].closed);
          EXPECT_NEAR(r.lines[i].length, first[i].length, 1e-6);
        }
      }
    }
  }
}

// Small lattices of whole-metre heights: most corners lie on some level, in every
// arrangement (saddles on a corner, crests, floors, pieces of flat ground).
TEST(LevelGroundContours, RandomWholeMetreLatticesMatchTheTracer) {
  std::mt19937 rng(116);
  for (int trial = 0; trial < 24; ++trial) {
    std::uniform_int_distribution<int> h(0, trial % 3 + 2), n(2, 4);
    const int size = n(rng);
    std::vector<int> z(static_cast<std::size_t>((2 * size + 1) * (2 * size + 1)));
    for (int& v : z) v = h(rng);
    const std::vector<Shot> shots = Lattice(size, 2, [&](int i, int j) {
      return 100.0 + z[static_cast<std::size_t>((j + size) * (2 * size + 1) + i + size)];
    });
    const Origin o = kOrigins[trial % 2];
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " at " << o.x);
    Env env;
    const Made r = Contours(env, shots, o, "1");
    ASSERT_FALSE(r.tin.empty()) << env.host.CallLog();
    EXPECT_TRUE(SameAsTraced(r, 1, o));
  }
}

}  // namespace level_ground_contours_test
}  // namespace mdv::commands
