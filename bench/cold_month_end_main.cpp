// mdv_cold_month_end: a quarry's month-end in one fresh process, as the program runs it.
//
//   mdv_cold_month_end N [dir] [undo=off] [esc=SECONDS] [day] [esc=day]
//     writes two survey files of N points each ("name;x;y;z" lines, before the clock) at
//     E 2,618,400 N 1,187,300 on a jittered grid about 1 point in 0.1 m2, the second
//     with a stockpile grown on the first (a cone in the middle, a tenth of the side
//     across); then, each step timed, in one drawing window with the program's settings
//     (Undo on unless undo=off): imports the first (the import as the file dialog runs
//     it: a file that brings no point, Esc in it, leaves no undo step) and
//     triangulates it (the Triangulate command, from the menu), the same for the second
//     in a model of its own, and runs "Volume between two surveys" (the command: its
//     checks, the reference elevation 0, Yes, the table). Every step reports progress and
//     stops on Esc as the commands do; with esc=S the Esc key is down from S seconds into
//     the volume command on, and the line says when it took effect.
//   day: the rest of the day through the commands after the volume: Save ("ID_Salva"),
//     Undo, Undo ("ID_Undo"), New ("ID_Nuovo", its question answered No) and Open
//     ("ID_Apri"), then the volume again on the project opened.
//   esc=day (implies day): the day is run once for the steps' times, then from New
//     again, Esc pressed at a tenth, half and nine tenths of each step's time (import,
//     triangulation, volume, save, undo, open), each press on the project as it stands
//     before the step; a press that stops the step must leave it exactly as before.
//
// Prints one line: for each step <step>_ms (wall) and <step>_cpu_ms (CPU of every
// thread), its share of the whole wall time (<step>_share), <step>_gap_ms (the longest
// time without a progress report, the step's start and end counted as reports) and
// <step>_reports (how many); <step>_paint_ms (what the window's event loop runs once the
// step's command has returned, apart from the step: the paint and the 3D preview a large
// TIN leaves to it), <step>_paint_gap_ms and <step>_paint_reports (its reports, as the
// step's);
// held_bytes_a_point (the heap the first survey holds once
// triangulated, points, TIN and drawing, a point, with the snapshots Undo took by then;
// of_them_points once imported), end_bytes_a_point (the heap held at the end by both
// surveys, a survey point), resident_bytes_a_point (the first survey as the process's
// resident set grew), maxrss_kb (the process's peak), volume_peak_add_kb (what the
// volume command added to the resident set at its peak) and the volumes. With day:
// undo1_ok and undo2_ok (each Undo gave back the surveys as they were before the
// command it takes back), open_ok (the surveys' counts after Open as saved),
// reopened_cut and reopened_fill (the volume again), open_bytes_a_point (the heap after
// Open, a survey point), snapshot_asked (snapshots that could not be taken, asked and
// gone on without), largest_gap_ms, snapshot_ms (one snapshot of the whole project
// after the volume, taken back); with esc=day, for each step and press
// esc_<step>_<tenths>=<ms from the press to the return>/<stopped, ran or CHANGED>.
// MDV_MONTH_END_TRACE=1 adds a line a step on stderr: each report's time from the step's
// start, then after "|" the library's phases with theirs, how often the key was read
// with a command listening and the longest time it went unheard (and from when), its
// end, and its start on the monotonic clock (the clock a profiler can stamp its samples
// with).

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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
#include "program/drawing_window/preview3d.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/commands/volumes.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace cold_month_end_main {

using namespace mdv;

constexpr double kE = 2618400, kN = 1187300;

// Heap bytes in use (freed blocks the allocator keeps do not count, as they do in the
// resident size).
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// The ground of the quarry's floor, and the stockpile grown on it by the second survey.
double Ground(double x, double y) { return 412 + 6 * std::sin(x / 90) * std::cos(y / 130) + 0.01 * x; }
// A cone over a tenth of the side, in the middle of the survey `side` metres across.
double Stockpile(double x, double y, double side) {
  const double r = std::hypot(x - 0.5 * side, y - 0.5 * side), foot = 0.1 * side;
  return r < foot ? 0.12 * foot * (1 - r / foot) : 0;
}

// N points on a square grid about 0.316 m apart, each moved up to a quarter step.
void WriteSurvey(const std::string& path, std::int64_t n, unsigned seed, bool grown) {
  const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double step = 0.316;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.25 * step, 0.25 * step);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  for (std::int64_t k = 0; k < n; ++k) {
    const double x = (k % side) * step + jitter(rng), y = (k / side) * step + jitter(rng);
    const double z = Ground(x, y) + (grown ? Stockpile(x, y, side * step) : 0);
    std::fprintf(f, "%lld;%.3f;%.3f;%.3f\n", static_cast<long long>(k + 1), kE + x, kN + y, z);
  }
  std::fclose(f);
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Every progress report's time.
std::vector<Clock::time_point> Reports;
// The library's phases as they came, to tell where a gap lies.
std::vector<std::pair<Clock::time_point, std::string>> Marks;
// When the key was looked at with a command listening for it (the trace's Esc gaps).
std::vector<Clock::time_point> EscReads;

struct Step {
  const char* name;
  double ms = 0, cpu_ms = 0, gap_ms = 0, paint_ms = 0, paint_gap_ms = 0;
  std::size_t reports = 0, paint_reports = 0;
};

// The window's event loop after a command (the deferred calls: a large TIN's paint).
std::function<void()> WindowLoop;

// The longest time between t0, the reports and t1.
double LongestGap(Clock::time_point t0, Clock::time_point t1) {
  double gap = 0;
  auto last = t0;
  for (const auto t : Reports) {
    gap = std::max(gap, std::chrono::duration<double, std::milli>(t - last).count());
    last = t;
  }
  return std::max(gap, std::chrono::duration<double, std::milli>(t1 - last).count());
}

template <class F>
Step Timed(const char* name, F&& f) {
  Step s{name};
  const double c0 = bench::CpuMs();
  const auto t0 = Clock::now();
  Reports.clear();
  Marks.clear();
  EscReads.clear();
  f();
  const auto t1 = Clock::now();
  s.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  s.cpu_ms = bench::CpuMs() - c0;
  s.gap_ms = LongestGap(t0, t1);
  s.reports = Reports.size();
  if (std::getenv("MDV_MONTH_END_TRACE") != nullptr) {
    std::fprintf(stderr, "%s:", name);
    for (const auto t : Reports) std::fprintf(stderr, " %.0f", std::chrono::duration<double, std::milli>(t - t0).count());
    std::fprintf(stderr, " |");
    for (const auto& [t, mark] : Marks) {
      std::fprintf(stderr, " %s@%.0f", mark.c_str(), std::chrono::duration<double, std::milli>(t - t0).count());
    }
    // The longest time the key went unheard, the step's start and end counted as reads.
    double unheard = 0, from = 0;
    auto heard = t0;
    for (const auto t : EscReads) {
      const double ms = std::chrono::duration<double, std::milli>(t - heard).count();
      if (ms > unheard) {
        unheard = ms;
        from = std::chrono::duration<double, std::milli>(heard - t0).count();
      }
      heard = t;
    }
    if (std::chrono::duration<double, std::milli>(t1 - heard).count() > unheard) {
      unheard = std::chrono::duration<double, std::milli>(t1 - heard).count();
      from = std::chrono::duration<double, std::milli>(heard - t0).count();
    }
    std::fprintf(stderr, " esc_reads %zu unheard %.0f from %.0f", EscReads.size(), unheard, from);
    // The step's start on the monotonic clock, to line the trace up with a profile.
    std::fprintf(stderr, " end %.0f at %.3f\n", s.ms,
                 std::chrono::duration<double>(t0.time_since_epoch()).count());
  }
  // Run after every step, as the window does once the command has returned: a paint
  // left there is the window's, timed apart (no report comes in a paint).
  if (WindowLoop) {
    Reports.clear();
    const auto p0 = Clock::now();
    WindowLoop();
    const auto p1 = Clock::now();
    s.paint_ms = std::chrono::duration<double, std::milli>(p1 - p0).count();
    s.paint_gap_ms = LongestGap(p0, p1);
    s.paint_reports = Reports.size();
    if (std::getenv("MDV_MONTH_END_TRACE") != nullptr) {
      std::fprintf(stderr, "%s paint:", name);
      for (const auto t : Reports) std::fprintf(stderr, " %.0f", std::chrono::duration<double, std::milli>(t - p0).count());
      std::fprintf(stderr, " end %.0f\n", s.paint_ms);
    }
  }
  return s;
}

// The program's host as the reports meet it: the real clock (the reporter's timer), a
// pump with nothing to do, and the Esc key down from a set time on, as a user presses it
// during a long step. The boxes are answered as the day's user does: No to the question
// whether to save (New), Yes to any other; the reference elevation is 0 and Open's
// dialog gives the project saved.
class EscHost : public platform::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void PressAt(Clock::time_point t) {
    armed_ = true;
    at_ = t;
  }
  void Release() { armed_ = false; }
  // What the window's event loop runs once a command has returned (a large TIN's paint).
  void RunDeferred() { ScriptedHost::PumpMessages(); }
  bool EscKeyDown() override {
    if (terrain::CurrentStatus().EscKeyPressed) EscReads.push_back(Clock::now());
    return armed_ && Clock::now() >= at_;
  }
  void PumpMessages() override {}
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
  }
  int MessageBox(const std::string& text, int style, const std::string& title) override {
    ScriptedHost::MessageBox(text, style, title);
    if (text.find(program::GetLangString(16950, "Run the command without an undo step?")) != std::string::npos)
      ++snapshot_asked;
    return answer_no ? platform::kMbResNo : platform::kMbResYes;
  }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return std::string("0");
  }
  platform::FileDialogResult OpenFileDialog(const platform::FileDialogRequest&) override {
    return {true, project, 1};
  }
  std::string project;
  int snapshot_asked = 0;
  bool answer_no = false;  // New's question whether to save

 private:
  bool armed_ = false;
  Clock::time_point at_{};
  Clock::time_point start_ = Clock::now();
};

// What a step may change: each survey's name and counts, the drawing's objects, the
// undo ring and the changed flag, and the project file.
struct State {
  std::vector<std::string> surveys;
  std::size_t objects = 0;
  int undo = 0;
  bool changed = false;
  std::uintmax_t file = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const State&) const = default;
};

State Now(workspace::Document& d, const std::string& file) {
  State s;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    s.surveys.push_back(m->Name + ":" + std::to_string(m->pt ? m->pt->Count() : 0) + "/" +
                        std::to_string(m->Tr ? m->Tr->TriangleCount() : 0));
  }
  s.objects = d.DrawingObjects.size();
  s.undo = d.UndoPosition();
  s.changed = d.ProjectChanged;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) {
    s.file = std::filesystem::file_size(file, ec);
    s.written = std::filesystem::last_write_time(file, ec);
  }
  return s;
}

int Run(std::int64_t n, const std::string& dir, bool undo, double esc_s, bool day, bool esc_day) {
  const std::string first = dir + "/month-1.csv", second = dir + "/month-2.csv";
  const std::string project = dir + "/month.mdv";
  WriteSurvey(first, n, 1, false);
  WriteSurvey(second, n, 2, true);

  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  EscHost host{dir};
  host.project = project;
  platform::ScopedHost scoped{host};
  WindowLoop = [&host] { host.RunDeferred(); };
  struct Unset {
    ~Unset() { WindowLoop = nullptr; }
  } unset;
  auto g = std::make_unique<drawing_window::GrafWindow>();
  commands::InstallCommands(*g);
  g->Load();
  // And the 3D preview a command left for after it (its timer's tick, here at once).
  WindowLoop = [&host, &g] {
    host.RunDeferred();
    if (g->PreviewTimer.Enabled()) g->preview3d().PreviewTimer_Timer();
  };
  workspace::Document& d = g->doc();
  if (!undo) d.Panel().Value("UndoOn", base::Variant(false));
  {
    terrain::Status& status = terrain::CurrentStatus();
    auto shown = status.Progress;
    status.Progress = [shown](std::int32_t percent) {
      Reports.push_back(Clock::now());
      if (shown) shown(percent);
    };
    auto phase = status.StatusPhase;
    status.StatusPhase = [phase](const std::string& code) {
      Marks.emplace_back(Clock::now(), code);
      if (phase) phase(code);
    };
  }
  // Each command runs as the window runs one (busy, a large TIN's paint posted for
  // after it): called bare, the plan of 20M triangles was painted inside the command.
  const auto import = [&](const std::string& path) {
    commands::ImportRequest = test::CsvFormat();
    commands::ImportRequest.FileName = path;
    g->RunUnlessBusy([&] { commands::ImportaTextFile(*g); });
  };
  const auto triangulate = [&] { g->DoAction("ID_Triangolazione"); };
  // "Volume between two surveys" of the grown survey (active) against the first.
  const auto volume = [&] {
    g->SetSeam("ChooseDTM", [&d] {
      if (d.MeshCollection.size() > 1) d.MeshCollection.front()->Selected = true;
    });
    commands::LastVolumeTable = {};
    g->DoAction("ID_Spiana2");
    const bool done = commands::LastVolumeTable.Rows.size() >= 5;
    return std::pair<std::string, std::string>(done ? commands::LastVolumeTable.Rows[3][1] : "-",
                                               done ? commands::LastVolumeTable.Rows[4][1] : "-");
  };
  const auto second_survey = [&] {
    auto m2 = std::make_shared<workspace::Mesh>();
    m2->Name = d.NewMeshName("DTM");
    d.MeshCollection.push_back(m2);
    d.ActiveMesh = m2;
  };
  std::vector<Step> steps;
  const double heap0 = HeapBytes();
  const double rss0 = static_cast<double>(bench::RssKb());

  // The day after the volume, each step a command; and Esc at three moments of each step
  // (a run before gives the steps' times).
  struct DayStep {
    const char* name;
    std::function<void()> run;
    bool reads_esc;
  };
  std::pair<std::string, std::string> reopened{"-", "-"};
  const std::vector<DayStep> esc_day_steps = {
      {"import1", [&] { import(first); }, true},
      {"tin1", [&] { triangulate(); }, true},
      {"import2", [&] { import(second); }, true},
      {"tin2", [&] { triangulate(); }, true},
      {"volume", [&] { volume(); }, true},
      {"save", [&] { d.ProjectFileName = project; g->DoAction("ID_Salva"); }, true},
      {"undo1", [&] { g->DoAction("ID_Undo"); }, true},
      {"undo2", [&] { g->DoAction("ID_Undo"); }, true},
      {"new", [&] { host.answer_no = true; g->DoAction("ID_Nuovo"); host.answer_no = false; }, false},
      {"open", [&] { g->DoAction("ID_Apri"); }, true},
  };
  std::string esc_line;
  if (esc_day) {
    std::vector<double> took;
    for (const DayStep& st : esc_day_steps) {
      if (std::string(st.name) == "import2") second_survey();
      const auto t0 = Clock::now();
      st.run();
      took.push_back(MsSince(t0));
      host.RunDeferred();
    }
    host.answer_no = true;
    g->DoAction("ID_Nuovo");
    host.answer_no = false;
    std::filesystem::remove(project);
    for (std::size_t i = 0; i < esc_day_steps.size(); ++i) {
      const DayStep& st = esc_day_steps[i];
      if (std::string(st.name) == "import2") second_survey();
      bool done = false;
      for (const int tenths : {1, 5, 9}) {
        if (!st.reads_esc || done) break;
        const State before = Now(d, project);
        const auto pressed = Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(100 * tenths * took[i]));
        host.PressAt(pressed);
        st.run();
        host.Release();
        const double after = MsSince(pressed);
        host.RunDeferred();
        const State now = Now(d, project);
        // A step that ran whole (the press came after its end, or it did not stop) is
        // the day's step: the next ones go on from it.
        const bool stopped = now == before && (std::string(st.name) != "volume" || commands::LastVolumeTable.Rows.empty());
        done = !stopped;
        char text[96];
        std::snprintf(text, sizeof text, " esc_%s_%d=%.0f/%s", st.name, tenths, after, stopped ? "stopped" : "ran");
        esc_line += text;
      }
      if (!done) st.run();
      host.RunDeferred();
    }
    std::printf("esc_day%s\n", esc_line.c_str());
    return 0;
  }

  steps.push_back(Timed("import1", [&] { import(first); }));
  const double held_points = HeapBytes() - heap0;
  steps.push_back(Timed("tin1", [&] { triangulate(); }));
  const double held = HeapBytes() - heap0;
  const double resident = 1024 * (static_cast<double>(bench::RssKb()) - rss0);
  workspace::MeshPtr m1 = d.ActiveMesh;
  second_survey();
  workspace::MeshPtr m2 = d.ActiveMesh;
  const State before_import2 = Now(d, project);
  steps.push_back(Timed("import2", [&] { import(second); }));
  const State before_tin2 = Now(d, project);
  steps.push_back(Timed("tin2", [&] { triangulate(); }));
  if (!m1->Tr || !m2->Tr || m1->pt->Count() != n || m2->pt->Count() != n || m1->Tr->TriangleCount() == 0 ||
      m2->Tr->TriangleCount() == 0) {
    std::fprintf(stderr, "a survey was not imported or triangulated\n");
    return 1;
  }
  const State after_tin2 = Now(d, project);
  commands::LastVolumeTable = {};
  // The process's peak so far, then the peak set back to the resident set, so that the
  // volume command's own peak can be read (Linux: "5" to clear_refs).
  const long peak_before_volume = bench::MaxRssKb();
  std::ofstream("/proc/self/clear_refs") << "5";
  const long rss_before_volume = bench::RssKb();
  Clock::time_point pressed{};
  double esc_effect_ms = -1;
  std::pair<std::string, std::string> volumes;
  steps.push_back(Timed("volume", [&] {
    const auto t0 = Clock::now();
    if (esc_s >= 0) {
      pressed = t0 + std::chrono::milliseconds(static_cast<std::int64_t>(1000 * esc_s));
      host.PressAt(pressed);
    }
    volumes = volume();
    if (esc_s >= 0) esc_effect_ms = MsSince(pressed);
    host.Release();
  }));
  const bool done = volumes.first != "-";
  const double end_held = HeapBytes() - heap0;
  // What the volume command added to the resident set at its peak.
  const long volume_peak_add_kb = bench::MaxRssKb() - rss_before_volume;
  const std::int32_t triangles = m1->Tr->TriangleCount();
  // The bench keeps no survey of its own past here: held, the surveys Undo and Open
  // replace stayed in memory, counted in their figures and their peak.
  m1.reset();
  m2.reset();
  // The surveys alone, as Undo and Open give them back (the ring and the flag aside).
  const auto surveys = [](const State& st) { return st.surveys; };
  bool undo1_ok = false, undo2_ok = false, open_ok = false;
  double open_held = 0;
  double snapshot_ms = -1;
  if (day) {
    // What one snapshot of the whole project costs (both surveys with their TINs), taken
    // back at once: the ring stays as the day left it.
    const workspace::Document::UndoMark mark = d.Undo_Mark();
    const auto s0 = Clock::now();
    if (d.Undo_Add()) snapshot_ms = MsSince(s0);
    d.Undo_TakeBack(mark);
    steps.push_back(Timed("save", [&] {
      d.ProjectFileName = project;
      g->DoAction("ID_Salva");
    }));
    steps.push_back(Timed("undo1", [&] { g->DoAction("ID_Undo"); }));
    undo1_ok = surveys(Now(d, project)) == surveys(before_tin2);
    steps.push_back(Timed("undo2", [&] { g->DoAction("ID_Undo"); }));
    undo2_ok = surveys(Now(d, project)) == surveys(before_import2);
    steps.push_back(Timed("new", [&] {
      host.answer_no = true;
      g->DoAction("ID_Nuovo");
      host.answer_no = false;
    }));
    steps.push_back(Timed("open", [&] { g->DoAction("ID_Apri"); }));
    open_ok = surveys(Now(d, project)) == surveys(after_tin2);
    open_held = HeapBytes() - heap0;
    // The grown survey active again, as before the save.
    if (d.MeshCollection.size() > 1) d.ActiveMesh = d.MeshCollection[1];
    reopened = volume();
  }
  const long peak_kb = std::max(peak_before_volume, bench::MaxRssKb());
  double whole = 0, largest_gap = 0;
  for (const Step& st : steps) {
    whole += st.ms;
    largest_gap = std::max(largest_gap, st.gap_ms);
  }
  for (const Step& st : steps) {
    std::printf("%s_ms=%.0f %s_cpu_ms=%.0f %s_share=%.3f %s_gap_ms=%.0f %s_reports=%zu %s_paint_ms=%.0f "
                "%s_paint_gap_ms=%.0f %s_paint_reports=%zu ",
                st.name, st.ms, st.name, st.cpu_ms, st.name, st.ms / whole, st.name, st.gap_ms, st.name, st.reports,
                st.name, st.paint_ms, st.name, st.paint_gap_ms, st.name, st.paint_reports);
  }
  std::printf(
      "held_bytes_a_point=%.1f of_them_points=%.1f end_bytes_a_point=%.1f resident_bytes_a_point=%.1f maxrss_kb=%ld "
      "volume_peak_add_kb=%ld triangles=%d cut=%s fill=%s done=%d",
      held / static_cast<double>(n), held_points / static_cast<double>(n), end_held / static_cast<double>(2 * n),
      resident / static_cast<double>(n), peak_kb, volume_peak_add_kb, triangles, volumes.first.c_str(),
      volumes.second.c_str(), done ? 1 : 0);
  if (esc_s >= 0) std::printf(" esc_at_ms=%.0f esc_took_effect_after_ms=%.0f", 1000 * esc_s, esc_effect_ms);
  if (day) {
    std::printf(
        " undo1_ok=%d undo2_ok=%d open_ok=%d reopened_cut=%s reopened_fill=%s reopened_equal=%d "
        "open_bytes_a_point=%.1f snapshot_asked=%d largest_gap_ms=%.0f snapshot_ms=%.0f",
        undo1_ok ? 1 : 0, undo2_ok ? 1 : 0, open_ok ? 1 : 0, reopened.first.c_str(), reopened.second.c_str(),
        reopened == volumes ? 1 : 0, open_held / static_cast<double>(2 * n), host.snapshot_asked, largest_gap,
        snapshot_ms);
  }
  std::printf("\n");
  return done || esc_s >= 0 ? 0 : 1;
}

}  // namespace cold_month_end_main

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s N [dir] [undo=off] [esc=SECONDS] [day] [esc=day]\n", argv[0]);
    return 2;
  }
  const std::int64_t n = std::atoll(argv[1]);
  std::string dir;
  bool undo = true, day = false, esc_day = false;
  double esc_s = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "undo=off") {
      undo = false;
    } else if (a == "day") {
      day = true;
    } else if (a == "esc=day") {
      day = esc_day = true;
    } else if (a.rfind("esc=", 0) == 0) {
      esc_s = std::atof(a.c_str() + 4);
    } else {
      dir = a;
    }
  }
  bool made = false;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-month-end-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
    made = true;
  }
  const int rc = cold_month_end_main::Run(n, dir, undo, esc_s, day, esc_day);
  if (made) std::filesystem::remove_all(dir);
  return rc;
}
