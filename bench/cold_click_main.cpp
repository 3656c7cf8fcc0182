// mdv_cold_click: "Triangulation" as the user clicks it, beside the library's own
// triangulation of the same points, each in a fresh process.
//
//   mdv_cold_click N CASE library|command [undo=off] [preview=off]
//     writes N points of CASE as a survey file ("name;x;y;z" lines, before the clock)
//     at E 2,618,400 N 1,187,300, imports it through the import command's reading,
//     then times either the library's triangulation of the imported points
//     (Triangulator: Initialise and GetTriangleMesh) or the Triangulate command in a
//     drawing window with the program's settings (Undo on, the 3D preview shown; the
//     duplicates question, when it comes, answered No: go on with them). Prints one
//     line: import_ms, ms and cpu_ms (the timed part, wall and CPU of every thread; the
//     command run from the menu, as the window runs it), triangles, preview (1 when the
//     preview box was shown), paint_ms (the plan's paint the command posted for after it
//     returned), preview_later_ms (the preview built after the command returned, as its
//     timer builds it) and maxrss_kb.
//     MDV_CLICK_TRACE=1 writes the command's status texts (its phases) with their times
//     on stderr.
//   mdv_cold_click N CASE snapshot
//     times instead the undo snapshot the command takes before it triangulates (the
//     imported survey written to the undo ring), alone on the timed thread; prints
//     import_ms, ms, cpu_ms, snapshot_bytes and maxrss_kb.
//   mdv_cold_click pairs=K N CASE [cores=C] [undo=off] [preview=off]
//     runs K pairs of fresh processes, the library then the command, each held to the
//     first C cores of this process's mask when given (C=1: one core), and prints each
//     pair's ratio command / library, wall and CPU, then their medians.
//
// CASE: "uniform" (a 1000 m square, a point in 1 m2 at a million), "survey" (a jittered
// grid, a point in 0.1 m2, on a relief), "lidar" (scan lines 0.5 m apart, points 5 cm
// apart along each, across a 1 km strip, elevations with noise).

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/process_figures.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/csv_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace cold_click_main {

using namespace mdv;

constexpr double kE = 2618400, kN = 1187300;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool WriteCase(const std::string& path, const std::string& name, std::int64_t n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const auto put = [&](std::int64_t k, double x, double y, double z) {
    std::fprintf(f, "%lld;%.3f;%.3f;%.3f\n", static_cast<long long>(k + 1), kE + x, kN + y, z);
  };
  if (name == "uniform") {
    const double side = 1000 * std::sqrt(static_cast<double>(n) / 1e6);
    for (std::int64_t k = 0; k < n; ++k) put(k, side * u(rng), side * u(rng), 100 + 20 * u(rng));
  } else if (name == "survey") {
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double step = 0.316;
    for (std::int64_t k = 0; k < n; ++k) {
      const double x = static_cast<double>(k % side) * step + (u(rng) - 0.5) * 0.5 * step;
      const double y = static_cast<double>(k / side) * step + (u(rng) - 0.5) * 0.5 * step;
      put(k, x, y, 412 + 6 * std::sin(x / 90) * std::cos(y / 130) + 0.01 * x);
    }
  } else if (name == "lidar") {
    // Lines across the strip, a little turned, each with its own small offset along it.
    const double along = 0.05, across = 0.5, length = 1000;
    const auto per_line = static_cast<std::int64_t>(length / along);
    const double c = std::cos(0.02), s = std::sin(0.02);
    for (std::int64_t k = 0; k < n; ++k) {
      const std::int64_t line = k / per_line, at = k % per_line;
      const double t = static_cast<double>(at) * along + 0.01 * static_cast<double>(line % 5) + 0.004 * (u(rng) - 0.5);
      const double w = static_cast<double>(line) * across + 0.02 * (u(rng) - 0.5);
      const double x = t * c - w * s, y = t * s + w * c;
      put(k, x, y, 300 + 4 * std::sin(x / 60) + 0.05 * u(rng));
    }
  } else {
    std::fclose(f);
    return false;
  }
  return std::fclose(f) == 0;
}

int RunOne(std::int64_t n, const std::string& name, const std::string& mode, bool undo, bool preview) {
  const bool command = mode == "command";
  const std::string dir = std::filesystem::temp_directory_path() / ("mdv-click-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/survey.csv";
  if (!WriteCase(path, name, n)) {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  int rc = 0;
  {
    platform::MemorySettingsStore store;
    platform::ScopedSettings settings{store};
    platform::ScriptedHost host{dir};
    platform::ScopedHost scoped{host};
    auto g = std::make_unique<drawing_window::GrafWindow>();
    commands::InstallCommands(*g);
    g->Load();
    workspace::Document& d = g->doc();
    if (!undo) d.Panel().Value("UndoOn", base::Variant(false));
    if (!preview) g->P3D.Visible(false);
    const auto t_import = Clock::now();
    commands::ImportRequest = test::CsvFormat();
    commands::ImportRequest.FileName = path;
    commands::ImportaFromASCII(*g);
    const double import_ms = MsSince(t_import);
    terrain::PointList& pt = *d.ActiveMesh->pt;
    if (pt.Count() != n) {
      std::fprintf(stderr, "imported %d of %lld points\n", pt.Count(), static_cast<long long>(n));
      rc = 1;
    } else if (mode == "snapshot") {
      const double c0 = bench::CpuMs();
      const auto t0 = Clock::now();
      const bool taken = d.Undo_Add();
      const double ms = MsSince(t0), cpu_ms = bench::CpuMs() - c0;
      std::error_code ec;
      const auto bytes = std::filesystem::file_size(d.UndoFile(d.UndoPosition()), ec);
      std::printf("import_ms=%.0f ms=%.0f cpu_ms=%.0f snapshot_bytes=%llu maxrss_kb=%ld\n", import_ms, ms, cpu_ms,
                  static_cast<unsigned long long>(ec ? 0 : bytes), bench::MaxRssKb());
      rc = taken && !ec ? 0 : 1;
    } else {
      std::int32_t triangles = 0;
      const double c0 = bench::CpuMs();
      const auto t0 = Clock::now();
      if (command) {
        // With MDV_CLICK_TRACE=1, each status text of the command (its phases) and when it
        // came, on stderr.
        if (std::getenv("MDV_CLICK_TRACE") != nullptr) {
          program::LanguageDebug = true;  // the texts' numbers, without the tables
          g->OnStatus = [t0](std::int32_t pane, const std::string& text, bool) {
            if (pane == 2 && !text.empty()) std::fprintf(stderr, "%.0f ms: %s\n", MsSince(t0), text.c_str());
          };
        }
        // The duplicates question, when it comes: No, go on with them.
        host.QueueMessageBox(platform::kMbResNo);
        // As the menu runs it: a large TIN's paint is posted for after the command.
        g->DoAction("ID_Triangolazione");
      } else {
        terrain::Triangulator t;
        t.Initialise(pt, nullptr);
        const std::unique_ptr<terrain::TriangleMesh> tin = t.GetTriangleMesh();
        triangles = tin ? tin->TriangleCount() : 0;
      }
      const double ms = MsSince(t0), cpu_ms = bench::CpuMs() - c0;
      if (command) triangles = d.ActiveMesh->Tr ? d.ActiveMesh->Tr->TriangleCount() : 0;
      // The paint the command posted, as the window's loop runs it once it has returned.
      const auto tp = Clock::now();
      if (command) host.PumpMessages();
      const double paint_ms = MsSince(tp);
      // The preview the command left to be built once it returned, as its tick builds it.
      double later_ms = 0;
      if (g->PreviewTimer.Enabled() && g->PreviewTimer.TimerEvent) {
        const auto t1 = Clock::now();
        g->PreviewTimer.TimerEvent();
        later_ms = MsSince(t1);
      }
      std::printf("import_ms=%.0f ms=%.0f cpu_ms=%.0f triangles=%d preview=%d paint_ms=%.0f preview_later_ms=%.0f "
                  "maxrss_kb=%ld\n",
                  import_ms, ms, cpu_ms, triangles, g->P3D.Visible() ? 1 : 0, paint_ms, later_ms, bench::MaxRssKb());
      rc = triangles > 0 ? 0 : 1;
    }
  }
  std::filesystem::remove_all(dir);
  return rc;
}

// One fresh process's line, held to the first `cores` cores of the mask (0: all).
bool Child(const std::string& self, const std::vector<std::string>& args, int cores, double& ms, double& cpu_ms) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (cores > 0) {
      cpu_set_t mask, some;
      CPU_ZERO(&some);
      if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
          if (CPU_ISSET(c, &mask)) CPU_SET(c, &some), ++taken;
        }
        sched_setaffinity(0, sizeof(some), &some);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t got; (got = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fputs(out.c_str(), stderr);
  const auto figure = [&](const char* key, double& v) {
    const std::size_t at = out.find(std::string(" ") + key + "=");
    if (at == std::string::npos) return false;
    v = std::atof(out.c_str() + at + std::strlen(key) + 2);
    return true;
  };
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && figure("ms", ms) && figure("cpu_ms", cpu_ms);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

int RunPairs(const std::string& self, int pairs, const std::string& n, const std::string& name, int cores,
             const std::vector<std::string>& extra) {
  std::vector<double> wall, cpu;
  for (int k = 0; k < pairs; ++k) {
    double lib_ms = 0, lib_cpu = 0, cmd_ms = 0, cmd_cpu = 0;
    std::vector<std::string> lib = {n, name, "library"}, cmd = {n, name, "command"};
    cmd.insert(cmd.end(), extra.begin(), extra.end());
    if (!Child(self, lib, cores, lib_ms, lib_cpu) || !Child(self, cmd, cores, cmd_ms, cmd_cpu)) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    wall.push_back(cmd_ms / lib_ms);
    cpu.push_back(cmd_cpu / lib_cpu);
    std::printf("pair %d: library %.0f ms (cpu %.0f), command %.0f ms (cpu %.0f), ratio wall %.2f cpu %.2f\n", k + 1,
                lib_ms, lib_cpu, cmd_ms, cmd_cpu, wall.back(), cpu.back());
  }
  std::printf("%s %s cores=%s: command / library median wall %.2f (%.2f-%.2f) cpu %.2f (%.2f-%.2f)\n", n.c_str(),
              name.c_str(), cores > 0 ? std::to_string(cores).c_str() : "all", Median(wall),
              *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
  return 0;
}

}  // namespace cold_click_main

int main(int argc, char** argv) {
  using namespace cold_click_main;
  const std::string usage = " N CASE library|command|snapshot [undo=off] [preview=off]\n   or: pairs=K N CASE [cores=C] [undo=off] [preview=off]\n";
  if (argc >= 4 && std::strncmp(argv[1], "pairs=", 6) == 0) {
    int cores = 0;
    std::vector<std::string> extra;
    for (int i = 4; i < argc; ++i) {
      if (std::strncmp(argv[i], "cores=", 6) == 0) {
        cores = std::atoi(argv[i] + 6);
      } else {
        extra.emplace_back(argv[i]);
      }
    }
    return RunPairs("/proc/self/exe", std::atoi(argv[1] + 6), argv[2], argv[3], cores, extra);
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s%s", argv[0], usage.c_str());
    return 2;
  }
  bool undo = true, preview = true;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "undo=off") == 0) undo = false;
    if (std::strcmp(argv[i], "preview=off") == 0) preview = false;
  }
  return RunOne(std::atoll(argv[1]), argv[2], argv[3], undo, preview);
}
