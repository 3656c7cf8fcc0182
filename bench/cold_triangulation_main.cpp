// mdv_cold_bench: one triangulation in a fresh process, as a program meets it.
//
//   mdv_cold_bench ours|cgal CASE N [mesh file]   (CASE: see MakeCase in triangulation_cases.h)
//   mdv_cold_bench core|core_sweep CASE N
//
// core runs the triangulator's core on the case's points (no constraints) into a mesh,
// core_sweep the same without the tie rule (ties left as the insertion decided them):
// the pair measures what the rule costs.
//   mdv_cold_bench ours|cgal csv=FILE 0 [mesh file]
//
// csv=FILE reads the points of a survey file of "name;x;y;z" lines (the file the program
// imports on the surveyor's road), so that the program's figures stand beside ours for the
// same points.
//
// Builds the case's input (ours: a PointList and the constraint collection; cgal:
// its point vector and segments), then times Initialise + GetTriangleMesh (or
// CGAL's constrained triangulation) and prints one line:
//
//   ms=<wall> maxrss_kb=<peak RSS (VmHWM)> rss_before_kb=<RSS with the input built>
//   minflt=<minor page faults of the timed part> triangles=<count> code=<result>
//   cpu_ms=<process CPU time of the timed part> [gap_ms=<core: the longest wait between
//   two progress reports>]
//
// The CPU time stands beside the wall time because the machine is shared: under
// load the wall time counts the turns of other processes too, the CPU time only
// this one's work (its page faults included).
//
// Ours saves the mesh to the file when one is named (after the timed part), so that
// a change meant only for speed can be checked byte for byte against the result
// before it.
//
// No allocator tuning: whatever the timed part touches first, it pays for.
// triangulator_bench runs it once per case and side.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/cgal_yardstick.h"
#include "bench/process_figures.h"
#include "bench/triangulation_cases.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace {

long RssKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The points of "name;x;y;z" lines; false when the file cannot be read.
bool CsvCase(const std::string& path, mdv::bench::TriangulationCase& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find(';');
    if (a == std::string::npos) continue;
    double v[3] = {};
    const char* at = line.c_str() + a + 1;
    char* end = nullptr;
    bool ok = true;
    for (double& d : v) {
      d = std::strtod(at, &end);
      ok = ok && end != at;
      at = *end == ';' ? end + 1 : end;
    }
    if (ok) out.points.push_back({v[0], v[1], v[2], 0});
  }
  return true;
}

// The result into a new mesh, which takes the point table over, as the triangulator's.
class MeshSink final : public mdv::terrain::TriangulationSink {
 public:
  explicit MeshSink(mdv::terrain::TriangleMesh& mesh) : mesh_(mesh) {}
  void AddPoint(const mdv::terrain::TerrainPoint& p) override { mesh_.AddPoint(p.X, p.Y, p.Z, p.T); }
  const mdv::terrain::TerrainPoint* AddPoints(std::vector<mdv::terrain::TerrainPoint>& V, std::int32_t n) override {
    V.resize(static_cast<size_t>(n) + 1);
    const mdv::terrain::TerrainPoint* table = V.data();
    mesh_.AddPoints(std::move(V));
    return table;
  }
  void AddTriangle(const mdv::terrain::TerrainPoint&, std::int32_t ia, const mdv::terrain::TerrainPoint&,
                   std::int32_t ib, const mdv::terrain::TerrainPoint&, std::int32_t ic) override {
    mesh_.AddTriangleOfPoints(ia, ib, ic);
  }
  void AddTriangles(mdv::terrain::TriangleBuffer& table, const mdv::terrain::TerrainPoint*) override {
    mesh_.AddTriangles(std::move(table));
  }

 private:
  mdv::terrain::TriangleMesh& mesh_;
};

// Keeps the longest wait between two reports: a user sees nothing move for that long.
struct Quiet final : mdv::terrain::TriangulationProgress {
  void SendPhase(const char*) override { Tick(); }
  bool SendEvents(std::int32_t, bool) override {
    Tick();
    return false;
  }
  void Tick() {
    const auto now = std::chrono::steady_clock::now();
    gap_ms = std::max(gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  double gap_ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace mdv;
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s ours|cgal uniform|grid|survey|ring|ring_free|steps|steps_free|circle|disk|rows|turned|turned_far|circles|csv=FILE N [mesh file]\n", argv[0]);
    return 2;
  }
  const std::string side = argv[1];
  const std::int64_t n = std::atoll(argv[3]);
  bench::TriangulationCase in;
  const std::string name = argv[2];
  const bool made = name.rfind("csv=", 0) == 0 ? CsvCase(name.substr(4), in)
                                               : bench::MakeCase(name, n, in);
  if ((side != "ours" && side != "cgal" && side != "core" && side != "core_sweep") || n < 0 || !made) {
    std::fprintf(stderr, "unknown side or case\n");
    return 2;
  }

  double ms = 0, cpu_ms = 0, gap_ms = -1;  // gap_ms: the longest wait between reports (core only)
  long triangles = 0, code = 0, rss_before = 0, faults = 0;
  if (side == "ours") {
    auto points = std::make_shared<terrain::PointList>();
    for (const terrain::TerrainPoint& p : in.points) points->AddVertex(p.X, p.Y, p.Z);
    std::vector<terrain::TerrainPoint>().swap(in.points);
    rss_before = RssKb();
    const long f0 = bench::MinorFaults();
    const double c0 = bench::CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    terrain::Triangulator tri;
    tri.Initialise(*points, in.constraints.get());
    std::unique_ptr<terrain::TriangleMesh> mesh = tri.GetTriangleMesh();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpu_ms = bench::CpuMs() - c0;
    faults = bench::MinorFaults() - f0;
    triangles = mesh ? mesh->TriangleCount() : 0;
    code = tri.LastErrorCode;
    if (argc == 5 && mesh) mesh->SaveToBinary(argv[4]);
  } else if (side == "core" || side == "core_sweep") {
    terrain::TriangulationSetup setup;
    setup.AllPointCount = static_cast<std::int32_t>(in.points.size());
    terrain::ResetBounds(setup.VertexBounds);
    setup.Vertices.reserve(in.points.size() + 1);
    for (const terrain::TerrainPoint& p : in.points) {
      setup.Vertices.push_back(p);
      terrain::ExtendBounds(setup.VertexBounds, p);
    }
    setup.VertexCount = setup.AllPointCount;
    setup.SettleTies = side == "core";
    std::vector<terrain::TerrainPoint>().swap(in.points);
    rss_before = RssKb();
    const long f0 = bench::MinorFaults();
    const double c0 = bench::CpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    terrain::TriangleMesh mesh;
    MeshSink sink(mesh);
    Quiet quiet;
    code = terrain::BuildTriangulation(setup, quiet, sink).code;
    quiet.Tick();
    gap_ms = quiet.gap_ms;
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpu_ms = bench::CpuMs() - c0;
    faults = bench::MinorFaults() - f0;
    triangles = mesh.TriangleCount();
  } else {
    if (!bench::HaveCgal()) {
      std::fprintf(stderr, "built without CGAL\n");
      return 3;
    }
    std::vector<bench::PeerPoint> plan;
    plan.reserve(in.points.size());
    for (const terrain::TerrainPoint& p : in.points) plan.push_back({p.X, p.Y});
    std::vector<terrain::TerrainPoint>().swap(in.points);
    rss_before = RssKb();
    const long f0 = bench::MinorFaults();
    double cpu_s = 0;
    ms = 1000 * bench::CgalCdtSecondsOnce(std::move(plan), in.segments, &cpu_s);
    cpu_ms = 1000 * cpu_s;
    faults = bench::MinorFaults() - f0;
  }
  std::printf("ms=%.3f maxrss_kb=%ld rss_before_kb=%ld minflt=%ld triangles=%ld code=%ld cpu_ms=%.3f", ms,
              mdv::bench::MaxRssKb(), rss_before, faults, triangles, code, cpu_ms);
  if (gap_ms >= 0) std::printf(" gap_ms=%.1f", gap_ms);
  std::printf("\n");
  return 0;
}
