// mdv_cold_project: one save or one open of a large project in a fresh process, as the
// program meets them.
//
//   mdv_cold_project save FILE
//     builds the project of workspace_bench (1M survey points on a grid with their TIN
//     of 2M triangles, 100 contour lines of 2,000 points, 500 polylines and 500 texts),
//     then times SavePrj(FILE); prints
//     save_ms=<wall> save_cpu_ms=<CPU> minflt=<minor faults of the timed part>
//     maxrss_kb=<peak RSS (VmHWM)>
//   mdv_cold_project open FILE [AGAIN]
//     times OpenPrj(FILE) in a process that has done nothing else; prints
//     open_ms=<wall> open_cpu_ms=<CPU> minflt=<minor faults> maxrss_kb=<peak RSS>
//     and, when AGAIN is named, saves what it opened there after the timed part, so
//     that a change meant only for speed can be checked byte for byte.
//
// The save pays for its first payload buffer, as a program's first save does. No
// allocator tuning: whatever the timed part touches first, it pays for.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/process_figures.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace {

using mdv::workspace::Document;

constexpr int kSide = 1001;

long MaxRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// workspace_bench's project.
void Fill(Document& d) {
  mdv::workspace::Mesh& m = *d.ActiveMesh;
  auto& tr = *m.Tr;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const double z = 100 + 10 * std::sin(i / 50.0) * std::cos(j / 70.0);
      tr.AddPoint(500000 + i, 5000000 + j, z);
      m.pt->AddVertex(500000 + i, 5000000 + j, z, 0);
    }
  }
  double x[3], y[3], z[3];
  auto corner = [&](int k, int i, int j) {
    const std::int32_t n = j * kSide + i + 1;
    tr.GetPoint(n, x[k], y[k], z[k]);
    return n;
  };
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      std::int32_t a = corner(0, i, j), b = corner(1, i + 1, j), c = corner(2, i + 1, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
      b = corner(1, i + 1, j + 1), c = corner(2, i, j + 1);
      tr.AddTriangle(x[0], y[0], z[0], a, x[1], y[1], z[1], b, x[2], y[2], z[2], c);
    }
  }
  for (int k = 0; k < 100; ++k) {
    auto line = std::make_shared<mdv::terrain::PointList>();
    for (int p = 0; p < 2000; ++p)
      line->AddVertex(500000 + p * 0.5, 5000000 + k * 10 + std::sin(p), 90 + k * 0.2, 0);
    m.Levels.push_back(line);
  }
  for (int k = 0; k < 500; ++k) {
    auto line = std::make_shared<mdv::terrain::PointList>();
    line->Model = mdv::terrain::tdPolyline;
    for (int p = 0; p < 10; ++p) line->AddVertex(500000 + k + p, 5000000 + p, 0, 0);
    d.DrawingObjects.emplace_back(line);
    auto text = std::make_shared<mdv::workspace::cObj>();
    text->ClassType = "txt";
    text->Text = "Quota " + std::to_string(k);
    text->XPos = 500000 + k;
    text->YPos = 5000000;
    d.DrawingObjects.emplace_back(text);
  }
}

struct Timed {
  double ms = 0, cpu_ms = 0;
  long faults = 0;
};

template <class Fn>
Timed Time(Fn&& fn) {
  Timed t;
  const long f0 = mdv::bench::MinorFaults();
  const double c0 = mdv::bench::CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  t.cpu_ms = mdv::bench::CpuMs() - c0;
  t.faults = mdv::bench::MinorFaults() - f0;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string side = argc >= 3 ? argv[1] : "";
  if (!((side == "save" && argc == 3) || (side == "open" && (argc == 3 || argc == 4)))) {
    std::fprintf(stderr, "usage: %s save FILE | open FILE [AGAIN]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[2];
  Document doc;
  if (side == "save") {
    Fill(doc);
    const Timed t = Time([&] { doc.SavePrj(file, false); });
    std::printf("save_ms=%.3f save_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld\n", t.ms, t.cpu_ms,
                t.faults, MaxRssKb());
    return 0;
  }
  mdv::workspace::OpenResult result = mdv::workspace::OpenResult::kRefused;
  const Timed t = Time([&] { result = doc.OpenPrj(file, false); });
  if (result != mdv::workspace::OpenResult::kOpened) return 1;
  std::printf("open_ms=%.3f open_cpu_ms=%.3f minflt=%ld maxrss_kb=%ld\n", t.ms, t.cpu_ms, t.faults,
              MaxRssKb());
  if (argc == 4) doc.SavePrj(argv[3], false);
  return 0;
}
