// Marching cubes: the iso-surface of a field sampled on a regular grid, cube by cube
// from the case table in the data folder's cell_table.dat.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/iso_surface_p.h"
#include "terrain/model/table_index_p.h"

namespace mdv::terrain {
namespace {

constexpr std::int32_t kTriangleLimit = 400000;
constexpr int kRecordNumbers = 54;

// Corner n (1..8) of the cube on node (i, j, k) as offsets.
constexpr std::array<std::array<int, 3>, 8> kCorner = {{
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
// Edge e (1..12): the corner its crossing is measured from, the corner it runs to, and
// its axis.
struct EdgeDef {
  int from, to, axis;
};
constexpr std::array<EdgeDef, 12> kEdge = {{{1, 2, 0}, {2, 3, 1}, {4, 3, 0}, {1, 4, 1},
                                            {5, 6, 0}, {6, 7, 1}, {8, 7, 0}, {5, 8, 1},
                                            {1, 5, 2}, {2, 6, 2}, {4, 8, 2}, {3, 7, 2}}};

struct Tables {
  std::mutex lock;
  bool loaded = false;
  CaseTable table;
};

Tables& IsoTables() {
  static Tables tables;
  return tables;
}

std::string TableFile() {
  std::string folder;
  if (const char* env = std::getenv("MDV_DATA_DIR"); env != nullptr && *env != '\0') {
    folder = env;
  } else {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      for (const char* relative : {"../data", "../share/mendrova"}) {
        const std::filesystem::path candidate = (exe.parent_path() / relative).lexically_normal();
        if (std::filesystem::is_directory(candidate, ec)) {
          folder = candidate.string();
          break;
        }
      }
    }
  }
  return (std::filesystem::path(folder) / "cell_table.dat").string();
}

}  // namespace

CaseTable ParseCaseTable(std::string_view text) {
  CaseTable t{};
  std::size_t pos = 0;
  int record = 0;
  auto fail = [&](const char* why) {
    throw base::Error(base::kErrInvalidCall,
                      "cell_table.dat: record " + std::to_string(record) + " " + why);
  };
  // The next whole number; separators are commas, blanks and line breaks.
  auto next = [&]() -> long {
    while (pos < text.size() && (text[pos] == ',' || text[pos] == ' ' || text[pos] == '\t' ||
                                 text[pos] == '\r' || text[pos] == '\n')) {
      ++pos;
    }
    if (pos >= text.size()) fail("ends early");
    const std::size_t start = pos;
    if (text[pos] == '-' || text[pos] == '+') ++pos;
    long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      v = v * 10 + (text[pos] - '0');
      if (v > 1000000) fail("holds a number out of range");
      ++pos;
    }
    if (pos == start || (pos == start + 1 && (text[start] == '-' || text[start] == '+')))
      fail("holds something that is not a whole number");
    if (pos < text.size() && !(text[pos] == ',' || text[pos] == ' ' || text[pos] == '\t' ||
                               text[pos] == '\r' || text[pos] == '\n'))
      fail("holds something that is not a whole number");
    return text[start] == '-' ? -v : v;
  };
  for (record = 0; record < 256; ++record) {
    for (int i = 0; i < 9; ++i) next();
    auto& edges = t.edges[At(record)];
    auto& tris = t.triangles[At(record)];
    for (int i = 0; i <= 12; ++i) edges[At(i)] = static_cast<std::int16_t>(std::clamp(next(), -1L, 99L));
    for (int i = 0; i <= 30; ++i) tris[At(i)] = static_cast<std::int16_t>(std::clamp(next(), -1L, 99L));
    if (next() != -99) fail("does not end with -99");
    if (edges[0] < 0 || edges[0] > 12) fail("has a cut-edge count outside 0..12");
    if (tris[0] < 0 || tris[0] > 10) fail("has a triangle count outside 0..10");
    for (int i = 1; i <= edges[0]; ++i) {
      if (edges[At(i)] < 1 || edges[At(i)] > 12) fail("names an edge outside 1..12");
    }
    for (int i = 1; i <= 3 * tris[0]; ++i) {
      if (tris[At(i)] < 1 || tris[At(i)] > 12) fail("names an edge outside 1..12");
    }
  }
  static_assert(kRecordNumbers == 9 + 13 + 31 + 1);
  return t;
}

const CaseTable& LoadCaseTable() {
  Tables& s = IsoTables();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.loaded) {
    // A failed read or a malformed record leaves the tables unloaded: the next call
    // reads the file again.
    s.table = ParseCaseTable(base::ReadFileBytes(TableFile()));
    s.loaded = true;
  }
  return s.table;
}

void ExtractIsoSurface(std::span<const double> descriptor, std::span<const double> field,
                       double iso, std::vector<PointTriangle>& triangles, std::int32_t& count) {
  if (descriptor.size() < 12) throw base::Error(base::kErrSubscript);
  const CaseTable& table = LoadCaseTable();
  triangles.assign(1, PointTriangle{});
  count = 0;
  // Nodes 1..n along each axis; fewer than 2 (or a count that is not a number) make no
  // cube.
  std::array<std::int64_t, 3> n{};
  for (int a = 0; a < 3; ++a) {
    const double d = descriptor[At(a + 1)];
    if (!(d >= 2)) return;
    if (d > 2147483647.0) throw base::Error(base::kErrSubscript);
    n[At(a)] = static_cast<std::int64_t>(std::floor(d));
  }
  const std::int64_t sx = n[0] + 1, sxy = sx * (n[1] + 1);
  const std::int64_t total = sxy * (n[2] + 1);
  if (total / sxy != n[2] + 1 || static_cast<std::uint64_t>(total) > field.size())
    throw base::Error(base::kErrSubscript);
  const std::array<double, 3> origin = {descriptor[4], descriptor[5], descriptor[6]};
  const std::array<double, 3> step = {descriptor[7], descriptor[8], descriptor[9]};

  // Each used node: 1 above iso, 2 not a number (cubes touching it are skipped), else 0.
  std::vector<std::uint8_t> side(At(total), 0);
  for (std::int64_t k = 1; k <= n[2]; ++k) {
    for (std::int64_t j = 1; j <= n[1]; ++j) {
      const std::int64_t row = j * sx + k * sxy;
      for (std::int64_t i = 1; i <= n[0]; ++i) {
        const double v = field[At(row + i)];
        side[At(row + i)] = v > iso ? 1 : (std::isnan(v) ? 2 : 0);
      }
    }
  }
  // Corner offsets in the field, in corner order.
  std::array<std::int64_t, 8> offset{};
  for (std::size_t c = 0; c < 8; ++c) offset[c] = kCorner[c][0] + kCorner[c][1] * sx + kCorner[c][2] * sxy;

  // The cut cubes, found in memory order and visited in the order of the loops i, j, k
  // (k fastest), which fixes the order of the triangles.
  struct Cut {
    std::int64_t key;  // ((i - 1) (ny - 1) + j - 1) (nz - 1) + k - 1
    std::int64_t node;
    int cube_case;
  };
  std::vector<Cut> cuts;
  const std::int64_t cy = n[1] - 1, cz = n[2] - 1;
  for (std::int64_t k = 1; k < n[2]; ++k) {
    for (std::int64_t j = 1; j < n[1]; ++j) {
      const std::int64_t row = j * sx + k * sxy;
      for (std::int64_t i = 1; i < n[0]; ++i) {
        const std::int64_t node = row + i;
        int c = 0, bad = 0;
        for (std::size_t b = 0; b < 8; ++b) {
          const int s = side[At(node + offset[b])];
          c |= (s & 1) << b;
          bad |= s;
        }
        if ((bad & 2) || c == 0 || c == 255) continue;
        cuts.push_back({((i - 1) * cy + (j - 1)) * cz + (k - 1), node, c});
      }
    }
  }
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.key < b.key; });
  triangles.reserve(std::min<std::size_t>(cuts.size() * 2, kTriangleLimit) + 1);

  std::array<TerrainPoint, 13> point{};
  for (const Cut& cut : cuts) {
    const std::int64_t k = cut.node / sxy, j = (cut.node % sxy) / sx, i = cut.node % sx;
    // Node coordinates from their indices, so neighbouring cubes share edge points
    // exactly and the surface has no cracks.
    const std::array<std::array<double, 2>, 3> at = {{
        {origin[0] + static_cast<double>(i - 1) * step[0], origin[0] + static_cast<double>(i) * step[0]},
        {origin[1] + static_cast<double>(j - 1) * step[1], origin[1] + static_cast<double>(j) * step[1]},
        {origin[2] + static_cast<double>(k - 1) * step[2], origin[2] + static_cast<double>(k) * step[2]}}};
    const auto& edges = table.edges[At(cut.cube_case)];
    point.fill(TerrainPoint{});
    for (int m = 1; m <= edges[0]; ++m) {
      const int e = edges[At(m)];
      const EdgeDef& d = kEdge[At(e - 1)];
      const double a = field[At(cut.node + offset[At(d.from - 1)])];
      const double b = field[At(cut.node + offset[At(d.to - 1)])];
      const double t = (a - iso) / (a - b);
      const auto& c = kCorner[At(d.from - 1)];
      double xyz[3] = {at[0][At(c[0])], at[1][At(c[1])], at[2][At(c[2])]};
      xyz[d.axis] += t * step[At(d.axis)];
      point[At(e)] = TerrainPoint{xyz[0], xyz[1], xyz[2], 0};
    }
    const auto& tris = table.triangles[At(cut.cube_case)];
    for (int t = 1; t <= tris[0]; ++t) {
      if (count == kTriangleLimit) {
        platform::Host().MessageBox(
            "Sorry, to complicated scene, Number of reguired triangles > 1 200 000",
            platform::kMbOkOnly, "");
        return;
      }
      ++count;
      triangles.push_back(
          {point[At(tris[At(3 * t - 2)])], point[At(tris[At(3 * t - 1)])], point[At(tris[At(3 * t)])]});
    }
  }
}

}  // namespace mdv::terrain
