// mdv_cold_voronoi: the Voronoi cells of N points in a fresh process, as the program
// meets them, or qvoronoi on the same points beside it.
//
//   mdv_cold_voronoi ours N [seed]
//     builds N random points over 10 x 10 km (the analyses benchmark's), triangulates
//     them (Initialise + GetTriangleMesh) and takes VoronoiDiagram(tdPolygon); prints
//     tri_ms=<wall> tri_cpu_ms=<CPU> cells_ms=<wall> cells_cpu_ms=<CPU>
//     maxrss_kb=<peak RSS of the process (VmHWM)> cells=<count> hash=<of the cells>
//     tri_maxrss_kb=<the peak when the triangulation is done>
//     cells_faults=<page faults of the cell step: fresh memory it touched>
//   mdv_cold_voronoi qvoronoi N [seed]
//     writes the same points as qvoronoi's text input, then runs "qvoronoi o" on them
//     (cells written to /dev/null); prints qv_ms=<wall> qv_maxrss_kb=<its peak RSS>
//
// The hash runs over every cell in order (Model, Tag, point count, the bits of X, Y
// and Z), so that a change meant only for speed or memory can be checked to leave the
// returned objects and their order as they were.
//
// qvoronoi is spawned while this process is still small: its peak RSS as wait4
// reports it then is its own (across exec the kernel keeps the larger of the two
// images' peaks). No allocator tuning on either side.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/collection.h"
#include "bench/process_figures.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

extern char** environ;

namespace {

constexpr double kSide = 10000;

template <class Add>
void MakePoints(std::int64_t n, unsigned seed, Add add) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, kSide);
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = u(rng), y = u(rng);
    add(x, y, 100 + 30 * std::sin(x / 700) * std::cos(y / 900));
  }
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t Bits(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

int Ours(std::int64_t n, unsigned seed) {
  using namespace mdv;
  auto points = std::make_shared<terrain::PointList>();
  points->Reserve(static_cast<std::int32_t>(n));
  MakePoints(n, seed, [&](double x, double y, double z) { points->AddVertex(x, y, z); });

  double c0 = bench::CpuMs();
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<terrain::TriangleMesh> mesh;
  {
    terrain::Triangulator tri;
    tri.Initialise(*points, nullptr);
    mesh = tri.GetTriangleMesh();
  }
  const double tri_ms = MsSince(t0), tri_cpu = bench::CpuMs() - c0;
  if (!mesh) return 1;
  const long tri_peak = mdv::bench::MaxRssKb();

  const long faults0 = bench::MinorFaults();
  c0 = bench::CpuMs();
  t0 = std::chrono::steady_clock::now();
  const base::CollectionPtr cells = mesh->VoronoiDiagram(terrain::tdPolygon);
  const double cells_ms = MsSince(t0), cells_cpu = bench::CpuMs() - c0;
  const long cells_faults = bench::MinorFaults() - faults0;
  const long peak = mdv::bench::MaxRssKb();

  std::uint64_t h = 0;
  for (const base::Variant& v : *cells) {
    const auto* l = dynamic_cast<const terrain::PointList*>(v.ToObject().get());
    if (!l) return 1;
    h = Mix(Mix(Mix(h, static_cast<std::uint64_t>(l->Model)), static_cast<std::uint64_t>(l->Tag.ToLong())),
            static_cast<std::uint64_t>(l->Count()));
    for (std::int32_t i = 1; i <= l->Count(); ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      l->GetPoint(i, x, y, z, t);
      h = Mix(Mix(Mix(Mix(h, Bits(x)), Bits(y)), Bits(z)), Bits(t));
    }
  }
  std::printf("tri_ms=%.3f tri_cpu_ms=%.3f cells_ms=%.3f cells_cpu_ms=%.3f maxrss_kb=%ld cells=%d hash=%016llx "
              "tri_maxrss_kb=%ld cells_faults=%ld\n",
              tri_ms, tri_cpu, cells_ms, cells_cpu, peak, cells->Count(), static_cast<unsigned long long>(h),
              tri_peak, cells_faults);
  return 0;
}

int Qvoronoi(std::int64_t n, unsigned seed) {
  char dir[] = "/tmp/mdv-cold-voronoi-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string in = std::string(dir) + "/in.txt";
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "2\n%lld\n", static_cast<long long>(n));
    MakePoints(n, seed, [&](double x, double y, double) { std::fprintf(f, "%.17g %.17g\n", x, y); });
    std::fclose(f);
  }
  std::string a0 = "qvoronoi", a1 = "o", a2 = "TI", a3 = in, a4 = "TO", a5 = "/dev/null";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = 1;
  if (posix_spawnp(&pid, "qvoronoi", nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::printf("qv_ms=%.3f qv_maxrss_kb=%ld\n", MsSince(t0), ru.ru_maxrss);
      rc = 0;
    }
  }
  std::remove(in.c_str());
  rmdir(dir);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s ours|qvoronoi N [seed]\n", argv[0]);
    return 2;
  }
  const std::string side = argv[1];
  const std::int64_t n = std::atoll(argv[2]);
  const unsigned seed = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
  if (n < 3 || n > 100000000) return 2;
  if (side == "ours") return Ours(n, seed);
  if (side == "qvoronoi") return Qvoronoi(n, seed);
  std::fprintf(stderr, "unknown side\n");
  return 2;
}
