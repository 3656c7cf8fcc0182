// A project save, and so every undo snapshot, leaves nothing behind in memory but what
// it held before: a triangulated survey as the commands leave it keeps its size. A
// snapshot reports as it writes, and Esc then stops the triangulation it is taken for.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/commands/tin_commands.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "terrain/model/terrain_types.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::test {
namespace {

// Heap bytes in use: blocks handed back and kept by the allocator do not count.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A jittered grid of `n` points with numbers for names, as a drone survey's file.
std::string Survey(int n, double e, double north) {
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.08, 0.08);
  std::string text;
  char line[96];
  for (int k = 0; k < n; ++k) {
    const double x = (k % side) * 0.316 + jitter(rng), y = (k / side) * 0.316 + jitter(rng);
    std::snprintf(line, sizeof line, "%d;%.3f;%.3f;%.3f\n", k + 1, e + x, north + y, 400 + 0.01 * x + std::sin(y));
    text += line;
  }
  return text;
}

// A survey of `points` imported through the import's reading.
void ImportSurvey(CsvImportEnv& env, int points) {
  commands::ImportRequest = CsvFormat();
  commands::ImportRequest.FileName = env.Write("survey.csv", Survey(points, 2618400, 1187300));
  commands::ImportaFromASCII(*env.graf);
}

// The first save of a freshly triangulated survey (its TIN as the triangulation left it,
// its edge list asked for and not built, its names as imported) and a snapshot after it:
// the heap is what it was before, but for the few bytes a point the TIN's re-index keeps
// (its edge list's numbers of then).
TEST(SaveMemory, ASaveLeavesNoLastingMemoryOnATriangulatedSurvey) {
  constexpr int kPoints = 60000;
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  d.Panel().Value("UndoOn", base::Variant(false));
  commands::ImportRequest = CsvFormat();
  commands::ImportRequest.FileName = env.Write("survey.csv", Survey(kPoints, 2618400, 1187300));
  commands::ImportaFromASCII(*env.graf);
  commands::Triangulate(*env.graf);
  ASSERT_EQ(d.ActiveMesh->pt->Count(), kPoints);
  ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), kPoints);

  const double before = HeapBytes();
  d.SavePrj(env.dir.File("month.mdv"), false);
  const double after_save = HeapBytes();
  d.Panel().Value("UndoOn", base::Variant(true));
  EXPECT_TRUE(d.Undo_Add());
  const double after_snapshot = HeapBytes();
  EXPECT_LT(after_save - before, 16.0 * kPoints);
  EXPECT_LT(after_snapshot - after_save, 1.0 * kPoints);
  // The names read as the file gave them.
  EXPECT_EQ(d.ActiveMesh->pt->PointProperty(kPoints / 2, "Name").ToString(), std::to_string(kPoints / 2));
}

// A survey of `points` imported, then "Triangulation" with the Esc key down at the first
// report that reads it (every report passes the reporter's delay): the undo position
// before, the status texts said meanwhile.
struct EscRun {
  int undo = 0;
  std::vector<std::string> said;
};
EscRun TriangulateWithEscDown(CsvImportEnv& env, int points) {
  workspace::Document& d = env.doc();
  ImportSurvey(env, points);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), points);
  EscRun run;
  run.undo = d.UndoPosition();
  const auto shown = env.graf->OnStatus;
  env.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool h) {
    run.said.push_back(text);
    if (shown) shown(idx, text, h);
  };
  env.host.SetClock(60000);
  env.host.SetClockStep(1000);
  env.host.QueueEscKey(true);
  env.host.ClearCalls();
  commands::Triangulate(*env.graf);
  env.graf->OnStatus = shown;
  // Stopped, said as a stopped run, nothing changed.
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
  EXPECT_EQ(d.UndoPosition(), run.undo);
  const auto boxes = env.host.calls("MessageBox");
  EXPECT_EQ(boxes.size(), 1u);
  if (!boxes.empty()) {
    EXPECT_EQ(boxes.back().args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
  }
  return run;
}

// Esc while the triangulation's snapshot is written: the command stops there, the
// snapshot taken back and the survey without a TIN as before.
TEST(SaveMemory, EscDuringTheSnapshotStopsTheTriangulation) {
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  const EscRun run = TriangulateWithEscDown(env, 400);
  EXPECT_EQ(std::count(run.said.begin(), run.said.end(), program::GetLangString(11471)), 1);
  // Without the key the same command triangulates.
  commands::Triangulate(*env.graf);
  EXPECT_GT(d.ActiveMesh->Tr->TriangleCount(), 400);
  EXPECT_EQ(d.UndoPosition(), run.undo + 1);
}

// Esc at the k-th look at the key in the triangulation's snapshot, with the ring full
// (the snapshot replaces the oldest): the writing stops there, the file it made goes and
// the one it replaced comes back; no TIN, the ring and the changed flag as before.
TEST(SaveMemory, EscAtAnyReportOfTheSnapshotThrowsItAway) {
  for (const int k : {1, 2, 3}) {
    SCOPED_TRACE(k);
    CsvImportEnv env;
    workspace::Document& d = env.doc();
    ImportSurvey(env, 400);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(d.Undo_Add());
    const int position = d.UndoPosition();
    const std::string oldest = ReadAll(d.UndoFile(position % 5 + 1));
    d.ProjectChanged = false;
    env.host.SetClock(60000);
    env.host.SetClockStep(1000);
    for (int i = 1; i < k; ++i) env.host.QueueEscKey(false);
    env.host.QueueEscKey(true);
    env.host.ClearCalls();
    commands::Triangulate(*env.graf);
    EXPECT_EQ(env.host.calls("EscKeyDown").size(), static_cast<std::size_t>(k));
    EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
    EXPECT_EQ(d.UndoPosition(), position);
    EXPECT_EQ(ReadAll(d.UndoFile(position % 5 + 1)), oldest);
    EXPECT_FALSE(d.ProjectChanged);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
  }
}

// A survey of `points` imported as the first undo step, the project then as saved, and
// every report from now on due.
void ImportAsFirstStep(CsvImportEnv& env, int points) {
  ImportSurvey(env, points);
  ASSERT_EQ(env.doc().UndoPosition(), 1);
  env.doc().ProjectChanged = false;
  env.host.SetClock(60000);
  env.host.SetClockStep(1000);
}

// A step that changed nothing: no undo step and the changed flag as ImportAsFirstStep
// left them.
void ExpectNoStep(workspace::Document& d) {
  EXPECT_EQ(d.UndoPosition(), 1);
  EXPECT_FALSE(std::filesystem::exists(d.UndoFile(2)));
  EXPECT_FALSE(d.ProjectChanged);
}

// Esc in the triangulation's own run, once its snapshot is taken: the survey keeps no
// TIN, the step that changed nothing leaves no undo step (Undo then took back the
// import), the changed flag as it was and no memory held.
TEST(SaveMemory, EscInTheTriangulationLeavesNoUndoStep) {
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  ImportAsFirstStep(env, 40000);
  const double heap_before = HeapBytes();
  const auto shown = env.graf->OnStatus;
  env.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool h) {
    if (text == program::GetLangString(10751)) env.host.QueueEscKey(true);  // the run begins
    if (shown) shown(idx, text, h);
  };
  commands::Triangulate(*env.graf);
  env.graf->OnStatus = shown;
  // Nothing of the stopped run is held (its triangulator's copy of the points had
  // been, 32 bytes a point).
  EXPECT_LT(HeapBytes() - heap_before, 2.0 * 40000);
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
  ExpectNoStep(d);
}

// Esc while the survey is checked for near points, before the triangulation proper, or
// while the new TIN is coloured, after it (66,000 points: each reports there), stops the
// command there with the project as before: a first triangulation leaves no TIN, a second the
// TIN before; no undo step, the changed flag, the current layer and the heap as they
// were, and the stop said.
TEST(SaveMemory, EscWhileTheTriangulationChecksOrColoursLeavesTheProjectAsItWas) {
  constexpr int kPoints = 66000;
  // The status texts said as each begins.
  constexpr std::int32_t kCheck = 11472, kColour = 10753;
  for (const auto& [moment, again] : {std::pair{kCheck, false}, {kColour, false}, {kColour, true}}) {
    SCOPED_TRACE(std::to_string(moment) + (again ? " again" : " first"));
    CsvImportEnv env;
    workspace::Document& d = env.doc();
    ImportAsFirstStep(env, kPoints);
    if (again) {
      commands::Triangulate(*env.graf);
      ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 65536);
      // Saved once, as the snapshot would save it: its re-index is not the stop's.
      d.SavePrj(env.dir.File("again.mdv"), true);
      d.ProjectChanged = false;
    }
    const int position = d.UndoPosition();
    const std::shared_ptr<terrain::TriangleMesh> tin = d.ActiveMesh->Tr;
    const std::int32_t triangles = tin->TriangleCount();
    const std::string layer = program::CurrentLayer.Key;
    const double heap_before = HeapBytes();
    const auto shown = env.graf->OnStatus;
    bool ran = false;  // the triangulation proper began
    env.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool h) {
      if (text == program::GetLangString(moment)) env.host.QueueEscKey(true);
      ran = ran || text == program::GetLangString(10751);
      if (shown) shown(idx, text, h);
    };
    env.host.ClearCalls();
    commands::Triangulate(*env.graf);
    env.graf->OnStatus = shown;
    EXPECT_EQ(ran, moment == kColour);
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    const auto boxes = env.host.calls("MessageBox");
    env.host.ClearCalls();
    // What a finished triangulation leaves in the triangulator and the window (about
    // 2 bytes a point, as after any triangulation), nothing of the TIN (70 bytes a point).
    EXPECT_LT(HeapBytes() - heap_before, 3.0 * kPoints);
    EXPECT_EQ(d.ActiveMesh->Tr, tin);
    EXPECT_EQ(tin->TriangleCount(), triangles);
    EXPECT_EQ(d.UndoPosition(), position);
    EXPECT_FALSE(std::filesystem::exists(d.UndoFile(position + 1)));
    EXPECT_FALSE(d.ProjectChanged);
    EXPECT_EQ(program::CurrentLayer.Key, layer);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
  }
}

// Esc at the first report of an import's snapshot stops the import there: no point
// comes in and no snapshot is left (the reading would have stopped too, after it).
TEST(SaveMemory, EscInTheImportsSnapshotStopsTheImport) {
  CsvImportEnv env;
  ImportAsFirstStep(env, 400);
  env.host.QueueEscKey(true);
  ImportSurvey(env, 400);
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 400);
  ExpectNoStep(env.doc());
}

// A snapshot that cannot be taken is asked about before the command changes anything,
// for the import and the triangulation alike: No stops it with the survey, the ring and
// the changed flag as they were; Yes runs it without an undo step, so the next Undo
// goes back to the snapshot before.
TEST(SaveMemory, ASnapshotThatCannotBeTakenIsAskedBeforeTheCommand) {
  for (const bool triangulate : {false, true}) {
    for (const int answer : {platform::kMbResYes, platform::kMbResNo}) {
      SCOPED_TRACE(std::string(triangulate ? "triangulation " : "import ") + std::to_string(answer));
      CsvImportEnv env;
      workspace::Document& d = env.doc();
      commands::ImportRequest = CsvFormat();
      const std::string file = env.Write("survey.csv", Survey(400, 2618400, 1187300));
      commands::ImportRequest.FileName = file;
      commands::ImportaFromASCII(*env.graf);
      ASSERT_EQ(d.UndoPosition(), 1);
      std::filesystem::create_directories(d.UndoFile(2));  // a folder where the file goes
      d.ProjectChanged = false;
      env.host.ClearCalls();
      env.host.QueueMessageBox(answer);
      if (triangulate) {
        commands::Triangulate(*env.graf);
      } else {
        commands::ImportRequest.FileName = file;
        commands::ImportaFromASCII(*env.graf);
      }
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_GE(boxes.size(), 1u);
      EXPECT_NE(boxes[0].args.at(0).find(program::GetLangString(16950)), std::string::npos) << boxes[0].text;
      const bool ran = answer == platform::kMbResYes;
      EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount() > 0, ran && triangulate);
      EXPECT_EQ(d.ActiveMesh->pt->Count(), ran && !triangulate ? 800 : 400);
      EXPECT_EQ(d.ProjectChanged, ran);
      EXPECT_EQ(d.UndoPosition(), 1);
      d.Undo_Restore();
      EXPECT_EQ(d.ActiveMesh->pt->Count(), 0);
    }
  }
}

// Esc while a large survey's points are read for the triangulation stops the command
// there, before its snapshot is even begun.
TEST(SaveMemory, EscWhileTheSurveyIsReadStopsBeforeTheSnapshot) {
  CsvImportEnv env;
  const EscRun run = TriangulateWithEscDown(env, 5000);
  EXPECT_EQ(std::count(run.said.begin(), run.said.end(), program::GetLangString(11471)), 0);
}

// Any other snapshot reports as it writes too, and leaves the Esc key to the command's
// own run.
TEST(SaveMemory, ASnapshotReportsAndLeavesEscToTheCommand) {
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  ImportSurvey(env, 400);
  commands::Triangulate(*env.graf);
  ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), 400);
  terrain::Status& status = terrain::CurrentStatus();
  const auto window_progress = status.Progress;
  int reports = 0;
  status.Progress = [&](std::int32_t percent) {
    window_progress(percent);
    ++reports;
  };
  env.host.SetClock(60000);
  env.host.SetClockStep(1000);
  env.host.QueueEscKey(true);
  env.host.ClearCalls();
  EXPECT_TRUE(d.Undo_Add());
  status.Progress = window_progress;
  EXPECT_GE(reports, 4);  // the chunks, the TIN's re-index
  EXPECT_TRUE(env.host.calls("EscKeyDown").empty());
}

// A survey whose snapshot "Triangulation" writes beside its run.
constexpr int kLarge = 70000;
static_assert(kLarge >= terrain::kQuietItems);

// Pane 2's texts from now on, as `said` receives them; the window's own handler still
// sees them, and `heard` too when set.
void ListenToTexts(CsvImportEnv& env, std::vector<std::string>& said,
                   std::function<void(const std::string&)> heard = {}) {
  const auto shown = env.graf->OnStatus;
  env.graf->OnStatus = [&said, shown, heard](std::int32_t idx, const std::string& text, bool h) {
    if (idx == 2 && !text.empty()) {
      said.push_back(text);
      if (heard) heard(text);
    }
    if (shown) shown(idx, text, h);
  };
}

// A large survey's snapshot is written while its points are triangulated, and waited
// for after the run: it holds the project the snapshot in one piece holds, and Undo
// gives the survey back without its TIN.
TEST(SaveMemory, ALargeSurveysSnapshotWrittenBesideItsTriangulationIsTheSame) {
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  ImportAsFirstStep(env, kLarge);
  const std::string one_piece = env.dir.File("one_piece.mdv");
  d.SavePrj(one_piece, true);
  std::vector<std::string> said;
  ListenToTexts(env, said);
  commands::Triangulate(*env.graf);
  ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), kLarge);
  const auto run = std::find(said.begin(), said.end(), program::GetLangString(10751));
  ASSERT_NE(run, said.end());
  EXPECT_NE(std::find(run, said.end(), program::GetLangString(11471)), said.end());
  EXPECT_EQ(d.UndoPosition(), 2);
  EXPECT_EQ(ReadAll(d.UndoFile(2)), ReadAll(one_piece));
  d.Undo_Restore();
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), kLarge);
}

// With the ring full (the snapshot replaces the oldest), Esc at the run's first report,
// or while the command waits for the snapshot after the run: the command stops with no
// TIN, its snapshot goes, written whole or not, and the one it replaced comes back; the
// ring and the changed flag as before.
TEST(SaveMemory, EscBesideALargeSurveysSnapshotLeavesNoStep) {
  for (const int at : {10751, 11471}) {  // the run begins; the wait after it
    SCOPED_TRACE(at);
    CsvImportEnv env;
    workspace::Document& d = env.doc();
    ImportSurvey(env, kLarge);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(d.Undo_Add());
    const int position = d.UndoPosition();
    const std::string slot = d.UndoFile(position % 5 + 1), oldest = ReadAll(slot);
    d.ProjectChanged = false;
    env.host.SetClock(60000);
    env.host.SetClockStep(1000);
    env.host.ClearCalls();
    std::vector<std::string> said;
    int times = 0;  // 11471 comes first as the snapshot begins
    ListenToTexts(env, said, [&](const std::string& text) {
      if (text == program::GetLangString(at) && (at == 10751 || ++times == 2)) env.host.QueueEscKey(true);
    });
    commands::Triangulate(*env.graf);
    EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
    EXPECT_EQ(d.UndoPosition(), position);
    EXPECT_EQ(ReadAll(slot), oldest);
    EXPECT_FALSE(std::filesystem::exists(d.AsideFile()));
    EXPECT_FALSE(d.ProjectChanged);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
  }
}

// The check of a large survey for near points and the setup of its triangulation (the
// hull, the points merged and sorted into the core's order) report before the core's
// first phase, through every pass of theirs: Esc at any of those reports stops the
// command there, with no TIN, no undo step, the changed flag as before and the stop said.
TEST(SaveMemory, EscAtEveryReportOfTheTriangulationsSetupStopsItThere) {
  // Each stretch begins with its status text and ends with the next one's beginning.
  struct Stretch {
    const char* name;
    std::int32_t begins;
    int least;  // reports in it
  };
  // The check: the bounds' and the keys' passes, the sort's, the scan's, its end. The
  // setup: before the hull, after it, the merge and the sort's passes.
  for (const Stretch& stretch : {Stretch{"the check", 11472, 11}, Stretch{"the setup", 10751, 4}}) {
    SCOPED_TRACE(stretch.name);
    int reports = 0;  // counted on a run to the end first (-1)
    for (int esc_at = -1; esc_at < reports; ++esc_at) {
      SCOPED_TRACE("Esc at report " + std::to_string(esc_at));
      CsvImportEnv env;
      workspace::Document& d = env.doc();
      ImportAsFirstStep(env, kLarge);
      bool in = false, ended = false, core = false;
      int seen = 0;
      std::vector<std::string> said;
      ListenToTexts(env, said, [&](const std::string& text) {
        in = in || text == program::GetLangString(stretch.begins);
        ended = ended || (stretch.begins != 10751 && text == program::GetLangString(10751));
      });
      terrain::Status& status = terrain::CurrentStatus();
      const auto window_phase = status.StatusPhase;
      const auto window_progress = status.Progress;
      status.StatusPhase = [&](const std::string& code) {
        core = core || (in && code == "INITTRI");
        if (window_phase) window_phase(code);
      };
      status.Progress = [&](std::int32_t percent) {
        if (in && !ended && !core && seen++ == esc_at) env.host.QueueEscKey(true);
        if (window_progress) window_progress(percent);
      };
      env.host.ClearCalls();
      commands::Triangulate(*env.graf);
      status.StatusPhase = window_phase;
      status.Progress = window_progress;
      const auto boxes = env.host.calls("MessageBox");
      if (esc_at < 0) {
        ASSERT_TRUE(core);
        ASSERT_GT(d.ActiveMesh->Tr->TriangleCount(), kLarge);
        reports = seen;
        EXPECT_GE(reports, stretch.least);
        continue;
      }
      EXPECT_FALSE(core);
      EXPECT_FALSE(ended);
      EXPECT_EQ(env.host.PendingAnswers(), 0u);
      EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
      ExpectNoStep(d);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].args.at(0), program::ProcessErrorText(terrain::ecInterruptByUser));
    }
  }
}

// A snapshot written beside a command and let go unjoined goes even once written whole:
// with the ring full the one it replaced comes back, else its slot stays empty.
TEST(SaveMemory, ASnapshotWrittenBesideAndLetGoLeavesNoStep) {
  for (const int before : {0, 5}) {  // snapshots taken after the import's
    SCOPED_TRACE(before);
    CsvImportEnv env;
    workspace::Document& d = env.doc();
    ImportSurvey(env, 400);
    for (int i = 0; i < before; ++i) EXPECT_TRUE(d.Undo_Add());
    const int position = d.UndoPosition();
    const std::string slot = d.UndoFile(position % 5 + 1), held = ReadAll(slot);
    EXPECT_EQ(held.empty(), before == 0);
    d.ProjectChanged = false;
    std::unique_ptr<workspace::SnapshotAlongside> beside = d.Undo_AddAlongside();
    // Waits for the writing to put its file in place (it ends in milliseconds).
    for (int i = 0; i < 100000 && !std::filesystem::exists(slot); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::filesystem::exists(slot));
    beside.reset();
    EXPECT_EQ(std::filesystem::exists(slot), before > 0);
    EXPECT_EQ(ReadAll(slot), held);
    EXPECT_FALSE(std::filesystem::exists(d.AsideFile()));
    EXPECT_EQ(d.UndoPosition(), position);
    EXPECT_FALSE(d.ProjectChanged);
  }
}

// "Yes" to the duplicates question of a large survey thins it out instead: the snapshot
// written beside the check goes, and the thinning's own step is the one Undo takes back.
TEST(SaveMemory, ThinningALargeSurveyInsteadLeavesOnlyItsOwnStep) {
  CsvImportEnv env;
  workspace::Document& d = env.doc();
  std::string text = Survey(kLarge, 2618400, 1187300);
  text += "twin" + text.substr(text.find(';'), text.find('\n') - text.find(';') + 1);  // point 1 again
  commands::ImportRequest = CsvFormat();
  commands::ImportRequest.FileName = env.Write("survey.csv", text);
  commands::ImportaFromASCII(*env.graf);
  ASSERT_EQ(d.ActiveMesh->pt->Count(), kLarge + 1);
  ASSERT_EQ(d.UndoPosition(), 1);
  env.host.QueueMessageBox(platform::kMbResYes);
  commands::Triangulate(*env.graf);
  EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
  EXPECT_EQ(d.ActiveMesh->pt->Count(), kLarge);
  EXPECT_EQ(d.UndoPosition(), 2);
  EXPECT_FALSE(std::filesystem::exists(d.UndoFile(3)));
  EXPECT_FALSE(std::filesystem::exists(d.AsideFile()));
  d.Undo_Restore();
  EXPECT_EQ(d.ActiveMesh->pt->Count(), kLarge + 1);
}

// A large survey's snapshot that cannot be written beside its run is asked about before
// the TIN goes in: No stops the command with the survey, the ring and the changed flag
// as they were; Yes puts the TIN in without an undo step.
TEST(SaveMemory, ALargeSurveysSnapshotThatFailsBesideTheRunIsAskedBeforeTheTin) {
  for (const int answer : {platform::kMbResYes, platform::kMbResNo}) {
    SCOPED_TRACE(answer);
    CsvImportEnv env;
    workspace::Document& d = env.doc();
    ImportAsFirstStep(env, kLarge);
    std::filesystem::create_directories(d.UndoFile(2));  // a folder where the file goes
    env.host.ClearCalls();
    env.host.QueueMessageBox(answer);
    commands::Triangulate(*env.graf);
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args.at(0).find(program::GetLangString(16950)), std::string::npos) << boxes[0].text;
    const bool ran = answer == platform::kMbResYes;
    EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount() > 0, ran);
    EXPECT_EQ(d.ProjectChanged, ran);
    EXPECT_EQ(d.UndoPosition(), 1);
  }
}

}  // namespace
}  // namespace mdv::test
