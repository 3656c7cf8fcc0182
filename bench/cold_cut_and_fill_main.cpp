// mdv_cold_cut_and_fill: one cut and fill in a fresh process, as the program meets it,
// or one of its yardsticks beside it.
//
//   mdv_cold_cut_and_fill tri N
//     triangulates N random points over 10 x 10 km on a smooth surface (the analyses
//     benchmark's) cold: Initialise + GetTriangleMesh.
//   mdv_cold_cut_and_fill plane N [dir]
//     triangulates the same points (not timed), then times CutAndFillVolumes against
//     the program's plane: two triangles 100 m beyond the TIN at the surface's mean
//     elevation.
//   mdv_cold_cut_and_fill tin N [dir]
//     the same against a TIN of another N points on the same surface.
//   mdv_cold_cut_and_fill command plane|tin N
//     what the program's commands run of it (CutAndFillVolumesOnly): against the
//     plane with the lines, as the elevation command answered Yes draws them; against
//     the TIN the volumes alone, as "Volume between two surveys". Prints the phases, the
//     volumes and (line counts aside) the same figures as plane and tin.
//   mdv_cold_cut_and_fill ratio plane|tin N [rounds] [full]
//     spawns command and tri in alternation (and with "full" the whole call too), each
//     in a fresh process, and prints the ratios of the best CPU times and of the peaks
//     to the triangulation's.
//   mdv_cold_cut_and_fill band s|straight N
//     "Volume between two surveys" of a road corridor: N random points in a band
//     3 km long and 120 m wide at E 500,000 N 4,500,000, either straight or along a
//     centreline with two 90-degree curves of radius 400 m (an S), the ground and a
//     design on the same plan points. Times what the command runs of it
//     (CutAndFillVolumesOnly without lines) and prints the volumes in hexadecimal.
//   mdv_cold_cut_and_fill corridor N [rounds]
//     spawns band s and band straight in alternation and prints the ratio of the best
//     CPU times, S-shaped against straight (x_straight).
//   mdv_cold_cut_and_fill file PATH
//     triangulates cold the points written by plane or tin into dir (r1.pts, r2.pts):
//     the two results' point sets, which the steps must triangulate at least.
//   mdv_cold_cut_and_fill cdt ours|cgal PTS SEG
//     the constrained re-triangulation that the call performs, on its own input:
//     the points of one result (written by plane or tin into dir as r1.pts or
//     r2.pts) and the overlay lines (lines.seg), cold. Ours: Initialise with the
//     lines as path constraints + GetTriangleMesh, the line objects made before the
//     clock; it also prints the CPU time of the breaklines' insertion (the
//     SET_CONSTRAINTS phase) and of the sweep before it. CGAL (when the benchmarks
//     were built with it): its constrained Delaunay triangulation of the same points
//     with the lines as constraints between their vertices.
//   mdv_cold_cut_and_fill lines K
//     makes K two-point csPath lists in a collection, as the overlay hands its lines
//     back (their ends ready beforehand): what the returned lines alone cost.
//   mdv_cold_cut_and_fill run plane|tin N [rounds]
//     spawns the above in alternation, each in a fresh process, and prints every
//     line, the ratios of the best CPU times and of the peaks (the re-triangulations
//     of both results against CGAL's when it is there), and last one line of them as
//     key=value (analyses_bench reads it).
//
// Each timed process prints ms=<wall> cpu_ms=<CPU> maxrss_kb=<peak RSS of the process
// (VmHWM)> rss_before_kb=<RSS before the timed part> peak_kb=<the timed part's peak RSS
// (VmHWM reset before it) less rss_before>; cut and fill also prints, for each phase
// it sends, the CPU time, the RSS at its end and its minor page faults (fresh pages
// touched, which on a loaded machine cost more than the arithmetic), then the results'
// point counts, the cut, the fill and a hash over both results, the lines and the two
// volumes, so that a change meant only for speed or memory can be checked to leave
// the results as they were, and kept_kb, the RSS the returned objects hold after the
// call less rss_before. No allocator tuning: whatever the timed part touches
// first, it pays for.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "bench/cgal_yardstick.h"
#include "bench/process_figures.h"
#include "terrain/analysis/mesh_intersection_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

extern char** environ;

namespace {

using namespace mdv;

constexpr double kSide = 10000;

double Surface(double x, double y) { return 100 + 30 * std::sin(x / 700) * std::cos(y / 900); }

std::unique_ptr<terrain::PointList> Points(std::int64_t n, unsigned seed) {
  auto list = std::make_unique<terrain::PointList>();
  list->Reserve(static_cast<std::int32_t>(n));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, kSide);
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = u(rng), y = u(rng);
    list->AddVertex(x, y, Surface(x, y));
  }
  return list;
}

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// Resets VmHWM to the present RSS, so that the next reading is the timed part's peak.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::uint64_t Mix(std::uint64_t h, double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return (h ^ b) * 0x100000001B3ull + (h >> 29);
}

struct Timed {
  double ms = 0, cpu_ms = 0;
  long rss_before = 0, peak = 0;
  std::chrono::steady_clock::time_point t0;
  double c0 = 0;
  void Start() {
    rss_before = StatusKb("VmRSS:");
    ResetPeak();
    c0 = bench::CpuMs();
    t0 = std::chrono::steady_clock::now();
  }
  void Stop() {
    ms = MsSince(t0);
    cpu_ms = bench::CpuMs() - c0;
    peak = StatusKb("VmHWM:");
  }
  void Print() const {
    std::printf("ms=%.1f cpu_ms=%.1f maxrss_kb=%ld rss_before_kb=%ld peak_kb=%ld", ms, cpu_ms, peak, rss_before,
                peak - rss_before);
  }
};

std::unique_ptr<terrain::TriangleMesh> Triangulate(terrain::PointList& points) {
  terrain::Triangulator tri;
  tri.Initialise(points, nullptr);
  return tri.GetTriangleMesh();
}

int ColdTriangulation(terrain::PointList& points) {
  Timed t;
  t.Start();
  const std::unique_ptr<terrain::TriangleMesh> mesh = Triangulate(points);
  t.Stop();
  t.Print();
  std::printf(" points=%d triangles=%d\n", points.Count(), mesh ? mesh->TriangleCount() : 0);
  return mesh ? 0 : 1;
}

void WritePoints(const terrain::TriangleMesh& m, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  for (std::int32_t i = 1; i <= m.PointCount(); ++i) {
    double p[3] = {0, 0, 0};
    m.GetPoint(i, p[0], p[1], p[2]);
    std::fwrite(p, sizeof p, 1, f);
  }
  std::fclose(f);
}

// The lines' two ends, x1 y1 z1 x2 y2 z2 a line.
void WriteLines(const base::Collection& lines, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  for (std::int32_t i = 1; i <= lines.Count(); ++i) {
    const auto* l = dynamic_cast<const terrain::PointList*>(lines.Item(i).ToObject().get());
    if (!l || l->Count() != 2) continue;
    double e[6] = {0, 0, 0, 0, 0, 0};
    l->GetPoint(1, e[0], e[1], e[2]);
    l->GetPoint(2, e[3], e[4], e[5]);
    std::fwrite(e, sizeof e, 1, f);
  }
  std::fclose(f);
}

std::vector<std::array<double, 3>> ReadTriples(const char* path) {
  std::vector<std::array<double, 3>> out;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return out;
  std::array<double, 3> p{};
  while (std::fread(p.data(), sizeof p, 1, f) == 1) out.push_back(p);
  std::fclose(f);
  return out;
}

// One constrained re-triangulation of a result's points with the overlay lines.
int Cdt(bool cgal, const char* points_path, const char* lines_path) {
  const std::vector<std::array<double, 3>> pts = ReadTriples(points_path);
  const std::vector<std::array<double, 3>> ends = ReadTriples(lines_path);
  if (pts.empty() || ends.size() % 2 != 0) return 1;
  if (cgal) {
    if (!bench::HaveCgal()) {
      std::printf("cgal=0\n");
      return 0;
    }
    // Each end is the point the triangulator takes for it: the first point within
    // 0.001 in X and Y, found through cells of that size (an end near no point joins
    // the points). What ours pays for in the timed part, CGAL is handed.
    constexpr double kTol = 0.001;
    std::vector<bench::PeerPoint> peer;
    peer.reserve(pts.size());
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    cells.reserve(pts.size() * 2);
    auto cell = [](double x, double y) {
      const auto cx = static_cast<std::int64_t>(std::floor(x / kTol));
      const auto cy = static_cast<std::int64_t>(std::floor(y / kTol));
      return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cy);
    };
    auto add = [&](double x, double y) {
      cells[cell(x, y)].push_back(peer.size());
      peer.push_back({x, y});
      return peer.size() - 1;
    };
    auto index = [&](double x, double y) {
      std::size_t best = SIZE_MAX;
      for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
          const auto it = cells.find(cell(x + i * kTol, y + j * kTol));
          if (it == cells.end()) continue;
          for (const std::size_t k : it->second) {
            if (std::abs(peer[k].x - x) <= kTol && std::abs(peer[k].y - y) <= kTol) best = std::min(best, k);
          }
        }
      }
      return best != SIZE_MAX ? best : add(x, y);
    };
    for (const auto& p : pts) add(p[0], p[1]);
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    segments.reserve(ends.size() / 2);
    for (std::size_t k = 0; k + 1 < ends.size(); k += 2) {
      const std::size_t a = index(ends[k][0], ends[k][1]), b = index(ends[k + 1][0], ends[k + 1][1]);
      if (a != b) segments.emplace_back(a, b);
    }
    decltype(cells)().swap(cells);
    const std::size_t points = peer.size();
    Timed t;
    t.Start();
    double cpu_s = 0;
    bench::CgalCdtIndexedSecondsOnce(std::move(peer), segments, &cpu_s);
    t.Stop();
    t.cpu_ms = 1e3 * cpu_s;
    t.Print();
    std::printf(" points=%zu segments=%zu\n", points, segments.size());
    return 0;
  }
  terrain::PointList points;
  points.Reserve(static_cast<std::int32_t>(pts.size()));
  for (const auto& p : pts) points.AddVertex(p[0], p[1], p[2]);
  std::vector<terrain::TerrainPoint> ends1, ends2;
  for (std::size_t k = 0; k + 1 < ends.size(); k += 2) {
    ends1.push_back({ends[k][0], ends[k][1], ends[k][2], 0});
    ends2.push_back({ends[k + 1][0], ends[k + 1][1], ends[k + 1][2], 0});
  }
  const base::CollectionPtr lines = terrain::PathLines(ends1, ends2);
  std::vector<terrain::TerrainPoint>().swap(ends1);
  std::vector<terrain::TerrainPoint>().swap(ends2);
  // The CPU time at the constraints' phase and at the one after it, and each phase's.
  double at_constraints = 0, after_constraints = 0, last = 0;
  std::string phases;
  terrain::Status status;
  status.StatusPhase = [&](const std::string& code) {
    const double now = bench::CpuMs();
    if (code == "SET_CONSTRAINTS") {
      at_constraints = now;
    } else if (at_constraints > 0 && after_constraints == 0) {
      after_constraints = now;
    }
    phases += (phases.empty() ? "" : ":" + std::to_string(static_cast<long>(now - last)) + "ms,") + code;
    last = now;
  };
  status.Listen();
  Timed t;
  t.Start();
  last = t.c0;
  phases = "start";
  terrain::Triangulator tri;
  tri.Initialise(points, lines.get());
  const std::unique_ptr<terrain::TriangleMesh> mesh = tri.GetTriangleMesh();
  t.Stop();
  t.Print();
  std::printf(" sweep_ms=%.1f constraints_ms=%.1f points=%d segments=%d triangles=%d code=%d phases=%s\n",
              at_constraints - t.c0, after_constraints - at_constraints, points.Count(), lines->Count(),
              mesh ? mesh->TriangleCount() : 0, static_cast<int>(tri.LastErrorCode), phases.c_str());
  return mesh ? 0 : 1;
}

int CutAndFill(std::int64_t n, bool against_tin, const char* dir, bool command = false) {
  std::unique_ptr<terrain::PointList> points = Points(n, 1);
  const std::unique_ptr<terrain::TriangleMesh> tin = Triangulate(*points);
  std::unique_ptr<terrain::TriangleMesh> other;
  if (against_tin) {
    std::unique_ptr<terrain::PointList> second = Points(n, 2);
    other = Triangulate(*second);
  } else {
    // As the program builds it: the drawing's extents widened by 100, triangulated.
    terrain::PointList corners;
    for (const auto& [x, y] : {std::pair{-100.0, -100.0}, {kSide + 100, -100.0}, {kSide + 100, kSide + 100},
                               {-100.0, kSide + 100}}) {
      corners.AddVertex(x, y, 100, 0);
    }
    other = Triangulate(corners);
  }
  if (!tin || !other) return 1;

  std::unique_ptr<terrain::TriangleMesh> r1, r2;
  base::CollectionPtr lines;
  double cut = 0, fill = 0;
  // The CPU time and RSS at each phase the operation sends.
  std::string phases;
  double last = 0;
  long last_faults = 0;
  terrain::Status status;
  status.StatusPhase = [&](const std::string& code) {
    const double now = bench::CpuMs();
    const long faults = bench::MinorFaults();
    if (!phases.empty()) {
      phases += ":" + std::to_string(static_cast<long>(now - last)) + "ms/" +
                std::to_string(StatusKb("VmRSS:") / 1024) + "MB/" + std::to_string(faults - last_faults) + "flt";
    }
    phases += phases.empty() ? code : "," + code;
    last = now;
    last_faults = faults;
  };
  status.Listen();
  Timed t;
  t.Start();
  last = bench::CpuMs();
  last_faults = bench::MinorFaults();
  if (command) {
    const bool done = tin->CutAndFillVolumesOnly(other.get(), against_tin ? nullptr : &lines, cut, fill);
    t.Stop();
    t.Print();
    std::printf(" phases=%s\n", phases.c_str());
    std::printf(" kept_kb=%ld lines=%d cut=%.6f fill=%.6f done=%d\n", StatusKb("VmRSS:") - t.rss_before,
                lines ? lines->Count() : 0, cut, fill, done ? 1 : 0);
    return done ? 0 : 1;
  }
  tin->CutAndFillVolumes(other.get(), 0, r1, r2, lines, cut, fill);
  t.Stop();
  const long kept = StatusKb("VmRSS:") - t.rss_before;

  if (!r1 || !r2 || !lines) return 1;
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const terrain::TriangleMesh* r : {r1.get(), r2.get()}) {
    for (std::int32_t i = 1; i <= r->TriangleCount(); ++i) {
      double v[9];
      r->GetTriangle(i, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      for (const double d : v) h = Mix(h, d);
    }
  }
  for (std::int32_t i = 1; i <= lines->Count(); ++i) {
    const auto* l = dynamic_cast<const terrain::PointList*>(lines->Item(i).ToObject().get());
    if (!l) return 1;
    for (std::int32_t k = 1; k <= l->Count(); ++k) {
      double x = 0, y = 0, z = 0;
      l->GetPoint(k, x, y, z);
      h = Mix(Mix(Mix(h, x), y), z);
    }
  }
  h = Mix(Mix(h, cut), fill);
  t.Print();
  std::printf(" phases=%s\n", phases.c_str());
  std::printf(" kept_kb=%ld n1=%d n2=%d lines=%d cut=%.6f fill=%.6f bytes_per_point=%.0f hash=%016llx\n", kept,
              r1->PointCount(), r2->PointCount(), lines->Count(), cut, fill,
              1024.0 * static_cast<double>(t.peak - t.rss_before) / r1->PointCount(),
              static_cast<unsigned long long>(h));
  if (dir) {
    WritePoints(*r1, std::string(dir) + "/r1.pts");
    WritePoints(*r2, std::string(dir) + "/r2.pts");
    WriteLines(*lines, std::string(dir) + "/lines.seg");
  }
  return 0;
}

// A point of the corridor at chainage s and offset t from its centreline: straight
// along X, or 600 m straight, a left curve, 544 m straight, a right curve and straight
// on (3 km in all), each curve 90 degrees of radius 400 m.
std::pair<double, double> CorridorPoint(bool curved, double s, double t) {
  if (!curved) return {s, t};
  constexpr double kR = 400, kArc = kR * 1.5707963267948966;
  double x = 0, y = 0, heading = 0;  // the start of the leg s lies in
  const double legs[5] = {600, kArc, 544, kArc, 1e9};
  const int turn[5] = {0, 1, 0, -1, 0};
  for (int k = 0; k < 5; ++k) {
    const double run = std::min(s, legs[k]);
    double nx = 0, ny = 0, nh = heading;
    if (turn[k] == 0) {
      nx = x + run * std::cos(heading), ny = y + run * std::sin(heading);
    } else {
      // About the curve's centre, on the side it turns to.
      const double cx = x - turn[k] * kR * std::sin(heading), cy = y + turn[k] * kR * std::cos(heading);
      nh = heading + turn[k] * run / kR;
      nx = cx + turn[k] * kR * std::sin(nh), ny = cy - turn[k] * kR * std::cos(nh);
    }
    if (s <= legs[k]) return {nx - t * std::sin(nh), ny + t * std::cos(nh)};
    s -= legs[k];
    x = nx, y = ny, heading = nh;
  }
  return {x, y};
}

int Corridor(bool curved, std::int64_t n) {
  constexpr double kE = 500000, kN = 4500000;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> along(0, 3000), across(-60, 60);
  terrain::PointList ground, design;
  ground.Reserve(static_cast<std::int32_t>(n));
  design.Reserve(static_cast<std::int32_t>(n));
  for (std::int64_t k = 0; k < n; ++k) {
    const double s = along(rng), t = across(rng);
    const auto [x, y] = CorridorPoint(curved, s, t);
    const double z = 100 + 0.004 * s + 3 * std::sin(s / 170) + 0.02 * t;
    ground.AddVertex(kE + x, kN + y, z);
    design.AddVertex(kE + x, kN + y, 100 + 0.004 * s + 0.5 * std::abs(t) / 60 - 0.3);
  }
  const std::unique_ptr<terrain::TriangleMesh> a = Triangulate(ground);
  const std::unique_ptr<terrain::TriangleMesh> b = Triangulate(design);
  if (!a || !b) return 1;
  double cut = 0, fill = 0;
  Timed t;
  t.Start();
  const bool done = b->CutAndFillVolumesOnly(a.get(), nullptr, cut, fill);
  t.Stop();
  t.Print();
  std::printf(" triangles=%d cut=%a fill=%a done=%d\n", a->TriangleCount(), cut, fill, done ? 1 : 0);
  return done ? 0 : 1;
}

int FromFile(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  terrain::PointList points;
  double p[3];
  while (std::fread(p, sizeof p, 1, f) == 1) points.AddVertex(p[0], p[1], p[2]);
  std::fclose(f);
  return ColdTriangulation(points);
}

int Lines(std::int64_t k) {
  std::vector<terrain::TerrainPoint> ends1, ends2;
  for (std::int64_t i = 0; i < k; ++i) {
    ends1.push_back({static_cast<double>(i), 1, 2, 0});
    ends2.push_back({static_cast<double>(i), 2, 3, 0});
  }
  Timed t;
  t.Start();
  const base::CollectionPtr lines = terrain::PathLines(ends1, ends2);
  t.Stop();
  t.Print();
  std::printf(" lines=%d\n", lines->Count());
  return 0;
}

// Runs this program with the arguments in a fresh process; its output line, parsed.
std::map<std::string, double> Spawn(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  std::map<std::string, double> out;
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  const bool ok = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(r));
  close(fds[0]);
  int status = 0;
  if (ok) waitpid(pid, &status, 0);
  std::string label;
  for (const std::string& a : args) label += a + " ";
  std::printf("%s: %s", label.c_str(), text.c_str());
  std::fflush(stdout);
  std::size_t at = 0;
  while (at < text.size()) {
    // Keys start after the blanks that part them (a line may begin with one).
    at = text.find_first_not_of(" \n", at);
    if (at == std::string::npos) break;
    const std::size_t eq = text.find('=', at);
    if (eq == std::string::npos) break;
    std::size_t end = text.find_first_of(" \n", eq);
    if (end == std::string::npos) end = text.size();
    out[text.substr(at, eq - at)] = std::strtod(text.c_str() + eq + 1, nullptr);
    at = end + 1;
  }
  return out;
}

// The S-shaped corridor against the straight one of the same points, in one run.
int CorridorRatio(const std::string& n, int rounds) {
  double curved = 1e300, straight = 1e300, curved_peak = 0, straight_peak = 0;
  for (int r = 0; r < rounds; ++r) {
    auto c = Spawn({"band", "s", n});
    auto s = Spawn({"band", "straight", n});
    curved = std::min(curved, c["cpu_ms"]);
    straight = std::min(straight, s["cpu_ms"]);
    curved_peak = std::max(curved_peak, c["peak_kb"]);
    straight_peak = std::max(straight_peak, s["peak_kb"]);
  }
  std::printf("best cpu: S-shaped %.0f ms, straight %.0f ms; peaks %.0f and %.0f MB\n", curved, straight,
              curved_peak / 1024, straight_peak / 1024);
  std::printf("x_straight=%.3f peak_x_straight=%.3f\n", curved / straight, curved_peak / straight_peak);
  return 0;
}

int Run(const std::string& kind, const std::string& n, int rounds) {
  char dir[] = "/tmp/mdv-cold-caf-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  double caf = 1e300, tri = 1e300, floor = 1e300, caf_peak = 0, tri_peak = 0, caf_max = 0, tri_max = 0;
  double bytes = 0, lines = 1e300, lines_peak = 0, kept = 0;
  double ours[2] = {1e300, 1e300}, ours_lines[2] = {0, 0}, cgal[2] = {1e300, 1e300};
  for (int r = 0; r < rounds; ++r) {
    auto c = Spawn({kind, n, dir});
    kept = std::max(kept, c["kept_kb"]);
    auto l = Spawn({"lines", std::to_string(static_cast<long long>(c["lines"]))});
    lines = std::min(lines, l["cpu_ms"]);
    lines_peak = std::max(lines_peak, l["peak_kb"]);
    caf = std::min(caf, c["cpu_ms"]);
    caf_peak = std::max(caf_peak, c["peak_kb"]);
    caf_max = std::max(caf_max, c["maxrss_kb"]);
    bytes = std::max(bytes, c["bytes_per_point"]);
    auto t = Spawn({"tri", n});
    tri = std::min(tri, t["cpu_ms"]);
    tri_peak = std::max(tri_peak, t["peak_kb"]);
    tri_max = std::max(tri_max, t["maxrss_kb"]);
    auto f1 = Spawn({"file", std::string(dir) + "/r1.pts"});
    auto f2 = Spawn({"file", std::string(dir) + "/r2.pts"});
    floor = std::min(floor, f1["cpu_ms"] + f2["cpu_ms"]);
    // The call's two constrained re-triangulations, ours and CGAL's, side by side.
    for (int k = 0; k < 2; ++k) {
      const std::string pts = std::string(dir) + (k == 0 ? "/r1.pts" : "/r2.pts");
      auto o = Spawn({"cdt", "ours", pts, std::string(dir) + "/lines.seg"});
      auto g = Spawn({"cdt", "cgal", pts, std::string(dir) + "/lines.seg"});
      if (o["cpu_ms"] < ours[k]) {
        ours[k] = o["cpu_ms"];
        ours_lines[k] = o["constraints_ms"];
      }
      if (g.count("cpu_ms")) cgal[k] = std::min(cgal[k], g["cpu_ms"]);
    }
  }
  std::printf("best cpu: caf %.0f ms, tri %.0f ms (x%.2f), two results' triangulations %.0f ms (x%.2f)\n", caf, tri,
              caf / tri, floor, caf / floor);
  std::printf("peak of the timed part: caf %.0f MB, tri %.0f MB (x%.2f); process peaks %.0f and %.0f MB (x%.2f); "
              "%.0f bytes per result point\n",
              caf_peak / 1024, tri_peak / 1024, caf_peak / tri_peak, caf_max / 1024, tri_max / 1024,
              caf_max / tri_max, bytes);
  std::printf("the returned lines alone: %.0f ms, %.0f MB; the returned objects hold %.0f MB after the call\n", lines,
              lines_peak / 1024, kept / 1024);
  const bool have_cgal = cgal[0] < 1e300 && cgal[1] < 1e300;
  for (int k = 0; k < 2; ++k) {
    std::printf("re-triangulation of result %d: ours %.0f ms (breaklines %.0f ms, %.0f %% of the call)", k + 1,
                ours[k], ours_lines[k], 100 * ours_lines[k] / caf);
    if (have_cgal) std::printf(", CGAL %.0f ms (x%.2f)", cgal[k], ours[k] / cgal[k]);
    std::printf("\n");
  }
  std::printf("x_tri=%.3f x_floor=%.3f peak_x_tri=%.3f bytes_per_point=%.0f lines_x_tri=%.3f lines_peak_x_tri=%.3f "
              "kept_mb=%.1f",
              caf / tri, caf / floor, caf_peak / tri_peak, bytes, lines / tri, lines_peak / tri_peak, kept / 1024);
  if (have_cgal) std::printf(" r1_x_cgal=%.3f r2_x_cgal=%.3f", ours[0] / cgal[0], ours[1] / cgal[1]);
  std::printf("\n");
  std::remove((std::string(dir) + "/r1.pts").c_str());
  std::remove((std::string(dir) + "/r2.pts").c_str());
  std::remove((std::string(dir) + "/lines.seg").c_str());
  rmdir(dir);
  return 0;
}

// The command's call (and the whole call) against one triangulation, in one run.
int Ratio(const std::string& kind, const std::string& n, int rounds, bool full) {
  double tri = 1e300, tri_peak = 0, cmd = 1e300, cmd_peak = 0, all = 1e300, all_peak = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t = Spawn({"tri", n});
    tri = std::min(tri, t["cpu_ms"]);
    tri_peak = std::max(tri_peak, t["peak_kb"]);
    auto c = Spawn({"command", kind, n});
    cmd = std::min(cmd, c["cpu_ms"]);
    cmd_peak = std::max(cmd_peak, c["peak_kb"]);
    if (full) {
      auto f = Spawn({kind, n});
      all = std::min(all, f["cpu_ms"]);
      all_peak = std::max(all_peak, f["peak_kb"]);
    }
  }
  std::printf("best cpu: tri %.0f ms; command %.0f ms (x%.2f), peak %.0f MB against %.0f MB (x%.2f)\n", tri, cmd,
              cmd / tri, cmd_peak / 1024, tri_peak / 1024, cmd_peak / tri_peak);
  if (full) {
    std::printf("the whole call %.0f ms (x%.2f), peak %.0f MB (x%.2f)\n", all, all / tri, all_peak / 1024,
                all_peak / tri_peak);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "tri" && argc == 3) {
    std::unique_ptr<terrain::PointList> points = Points(std::atoll(argv[2]), 1);
    return ColdTriangulation(*points);
  }
  if ((mode == "plane" || mode == "tin") && (argc == 3 || argc == 4)) {
    return CutAndFill(std::atoll(argv[2]), mode == "tin", argc == 4 ? argv[3] : nullptr);
  }
  if (mode == "command" && argc == 4) {
    return CutAndFill(std::atoll(argv[3]), std::string(argv[2]) == "tin", nullptr, true);
  }
  if (mode == "ratio" && argc >= 4 && argc <= 6) {
    return Ratio(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 3, argc == 6 && std::string(argv[5]) == "full");
  }
  if (mode == "band" && argc == 4) return Corridor(std::string(argv[2]) == "s", std::atoll(argv[3]));
  if (mode == "corridor" && (argc == 3 || argc == 4)) return CorridorRatio(argv[2], argc == 4 ? std::atoi(argv[3]) : 3);
  if (mode == "file" && argc == 3) return FromFile(argv[2]);
  if (mode == "lines" && argc == 3) return Lines(std::atoll(argv[2]));
  if (mode == "cdt" && argc == 5) return Cdt(std::string(argv[2]) == "cgal", argv[3], argv[4]);
  if (mode == "run" && (argc == 4 || argc == 5)) return Run(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 3);
  std::fprintf(stderr, "usage: %s tri N | plane|tin N [dir] | command plane|tin N | ratio plane|tin N [rounds] [full] | band s|straight N | corridor N [rounds] | file PATH | cdt ours|cgal PTS SEG | lines K | run plane|tin N [rounds]\n", argv[0]);
  return 2;
}
