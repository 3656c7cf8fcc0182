// The elevation bands cut in one pass, against the cut of the whole surface level by
// level that the command did before (each level copying everything above it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace iso_zones_test {

using terrain::TriangleMesh;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands, false) {}
};

// Rough ground: a hill, a pit and noise, so that triangles span several levels and
// touch levels at vertices.
std::shared_ptr<TriangleMesh> Ground() {
  terrain::PointList pts;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(0, 200), noise(-1, 1);
  for (int i = 0; i < 1500; ++i) {
    const double x = at(rng), y = at(rng);
    double z = 100 + 30 * std::exp(-((x - 80) * (x - 80) + (y - 90) * (y - 90)) / 900) -
               12 * std::exp(-((x - 150) * (x - 150) + (y - 40) * (y - 40)) / 400) + noise(rng);
    if (i % 50 == 0) z = std::round(z);  // some vertices right on a level
    pts.AddVertex(x, y, z);
  }
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<TriangleMesh>(t.GetTriangleMesh());
}

struct Band {
  std::unique_ptr<TriangleMesh> tin;
  double level;
};

// The command's old loop: the remaining surface cut at each level in turn.
std::vector<Band> LevelByLevel(const TriangleMesh& tin, double step, bool models,
                               const std::vector<std::int32_t>& colours) {
  double x0, y0, zmin, x1, y1, zmax;
  tin.GetExtents(x0, y0, zmin, x1, y1, zmax);
  const auto nc = static_cast<std::int32_t>(colours.size());
  const std::int32_t h = static_cast<std::int32_t>(std::floor(nc / ((zmax - zmin) / step)));
  std::int32_t k = 0, g = 5000;
  double level = zmin - 0.01;
  auto accumulator = std::make_unique<TriangleMesh>();
  std::vector<Band> out;
  std::unique_ptr<TriangleMesh> current = tin.Clone();
  while (level <= zmax + 0.01) {
    std::unique_ptr<TriangleMesh> lower, upper;
    current->HorizontalSplitSimple(level, lower, upper);
    ++g;
    for (std::int32_t i = 1; lower && i <= lower->TriangleCount(); ++i) {
      lower->SetColor(i, colours[static_cast<std::size_t>(std::min(k, nc - 1))]);
      lower->SetGroup(i, g);
    }
    k = std::min(k + h, nc - 1);
    if (lower && lower->TriangleCount() > 0) {
      if (models) {
        lower->Reindex();
        out.push_back({std::move(lower), level});
      } else {
        accumulator->MergeTriangleMesh(lower.get(), false);
      }
    }
    current = upper ? std::move(upper) : std::make_unique<TriangleMesh>();
    level += step;
  }
  if (models) {
    current->Reindex();
    out.push_back({std::move(current), level});
  } else {
    for (std::int32_t i = 1; i <= current->TriangleCount(); ++i) {
      current->SetColor(i, colours[static_cast<std::size_t>(k)]);
      current->SetGroup(i, g + 1);
    }
    accumulator->MergeTriangleMesh(current.get(), false);
    accumulator->Reindex();
    out.push_back({std::move(accumulator), level});
  }
  return out;
}

void ExpectSame(const TriangleMesh& a, const TriangleMesh& b) {
  ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
  ASSERT_EQ(a.PointCount(), b.PointCount());
  for (std::int32_t i = 1; i <= a.TriangleCount(); ++i) {
    double p[9], q[9];
    a.GetTriangle(i, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    b.GetTriangle(i, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
    for (int c = 0; c < 9; ++c) ASSERT_EQ(p[c], q[c]) << "triangle " << i;
    ASSERT_EQ(a.Color(i), b.Color(i)) << i;
    ASSERT_EQ(a.Group(i), b.Group(i)) << i;
  }
}

TEST(IsoZonePaint, TheLibraryReporterIsQuietForTheRunAndComesBackAsItWas) {
  Env env;
  env.doc().ActiveMesh->Tr = Ground();
  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  int phases = 0;
  terrain::Status& status = terrain::CurrentStatus();
  auto before = status.StatusPhase;
  status.StatusPhase = [&phases](const std::string&) { ++phases; };
  for (bool enabled : {true, false}) {
    status.SetEnabled(enabled);
    env.graf->DoAction("ID_ISOZONE");
    EXPECT_EQ(status.Enabled(), enabled);
  }
  status.StatusPhase = before;
  status.SetEnabled(true);
  EXPECT_EQ(phases, 0);
}

// Any number of levels was taken: 7,500 on a 50-triangle TIN froze the program past a
// minute, a tiny step ended in std::bad_alloc. Beyond 10,000 bands the step is refused
// with nothing changed; below, progress shows and Esc leaves the TIN as it was.
TEST(IsoZonePaint, TooManyBandsAreRefusedAndEscStops) {
  Env env;
  env.doc().ActiveMesh->Tr = Ground();
  const auto before = env.doc().ActiveMesh->Tr;
  const int undo = env.doc().UndoPosition();
  for (const char* step : {"0.004", "1e-300"}) {
    SCOPED_TRACE(step);
    env.host.ClearCalls();
    env.doc().Panel().Value("lvlstepz", base::Variant(step));
    env.graf->DoAction("ID_ISOZONE");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args[0].find("10000"), std::string::npos) << boxes[0].args[0];
    EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }

  int reports = 0;
  terrain::Status& status = terrain::CurrentStatus();
  auto progress = status.Progress;
  status.Progress = [&reports](std::int32_t) { ++reports; };
  env.host.ClearCalls();
  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.doc().ProjectChanged = false;
  env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
  env.host.QueueEscKey(true);
  env.graf->DoAction("ID_ISOZONE");
  status.Progress = progress;
  EXPECT_GT(reports, 0);
  EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  // Stopped, it leaves no undo step and nothing to save.
  EXPECT_EQ(env.doc().UndoPosition(), undo);
  EXPECT_FALSE(env.doc().ProjectChanged);
}

// Two triangles from 0 to 100: each cut of the part above a level leaves it in more
// slivers, every one crossing the levels above.
std::shared_ptr<TriangleMesh> Coarse() {
  auto tin = std::make_shared<TriangleMesh>();
  tin->AddTriangle(0, 0, 0, 0, 100, 0, 40, 0, 50, 100, 100, 0);
  tin->AddTriangle(0, 0, 0, 0, 50, 100, 100, 0, 0, 100, 60, 0);
  tin->Reindex();
  return tin;
}

// A step giving at most 10,000 bands still cut a coarse TIN for minutes (10,000 bands
// on 50 triangles: 400 s, 2 GB): the cuts are counted too. Each refusal says the count
// as a whole number (1e-300 printed 300 digits). Esc is queued before each: a limit
// that lets a run start is stopped at its first report and fails here at once, not
// by the suite's timeout.
TEST(IsoZonePaint, StepsThatCutTooMuchAreRefusedNamingTheCount) {
  const struct {
    const char* name;
    bool coarse;
    const char* step;
    const char* said;   // the text number of the refusal
    const char* count;  // the count it names, as a pattern
  } cases[] = {
      {"about 11,000 bands", false, "0.004", "11551-", "1[01][0-9]{3}"},
      {"about 4e301 bands", false, "1e-300", "11551-", "[1-9]E\\+301"},
      {"2,001 bands over two triangles", true, "0.05", "11800-", "4002000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommandEnv env(InstallCommands);
    env.doc().ActiveMesh->Tr = c.coarse ? Coarse() : Ground();
    const auto before = env.doc().ActiveMesh->Tr;
    const int undo = env.doc().UndoPosition();
    env.doc().Panel().Value("lvlstepz", base::Variant(c.step));
    env.host.AdvanceClock(1000);
    env.host.QueueEscKey(true);
    env.graf->DoAction("ID_ISOZONE");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << "the limit let the run start";
    const std::string& text = boxes[0].args[0];
    const std::size_t said = text.find(c.said);
    ASSERT_NE(said, std::string::npos) << text;
    const std::size_t from = text.find(": ", said) + 2, to = text.find(" (", from);
    ASSERT_LT(to, text.size()) << text;
    EXPECT_TRUE(std::regex_match(text.substr(from, to - from), std::regex(c.count))) << text;
    EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
    EXPECT_EQ(env.doc().UndoPosition(), undo);
  }
}

// Just under the limit of cuts a run took 105 s and 283 MB without a word. Beyond
// 100,000 cuts the command asks first, naming them, as many sections do: No leaves
// the TIN, the undo ring and the reporter untouched; Yes runs (Esc queued stops it at
// its first report). Fewer cuts run without a question.
TEST(IsoZonePaint, ALongRunIsAskedForFirst) {
  const struct {
    const char* name;
    const char* step;
    bool asked;
    int answer;
    bool runs;
  } cases[] = {
      {"250,500 cuts, No", "0.2", true, platform::kMbResNo, false},
      {"250,500 cuts, Yes", "0.2", true, platform::kMbResYes, true},
      {"40,200 cuts", "0.5", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommandEnv env(InstallCommands);
    env.doc().ActiveMesh->Tr = Coarse();
    const auto before = env.doc().ActiveMesh->Tr;
    const int undo = env.doc().UndoPosition();
    env.doc().Panel().Value("lvlstepz", base::Variant(c.step));
    if (c.asked) env.host.QueueMessageBox(c.answer);
    env.host.AdvanceClock(1000);
    if (c.runs) env.host.QueueEscKey(true);
    int reports = 0;
    terrain::Status& status = terrain::CurrentStatus();
    auto progress = status.Progress;
    status.Progress = [&reports](std::int32_t) { ++reports; };
    env.graf->DoAction("ID_ISOZONE");
    status.Progress = progress;
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes[0].args[0].rfind("11544-", 0), 0u) << boxes[0].args[0];
      EXPECT_NE(boxes[0].args[0].find(" 250500 11965-"), std::string::npos) << boxes[0].args[0];
      EXPECT_EQ(boxes[0].args[1], std::to_string(platform::kMbYesNo | platform::kMbQuestion));
    }
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    EXPECT_EQ(reports > 0, c.runs);
    EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
    if (!c.runs) {
      EXPECT_EQ(env.doc().UndoPosition(), undo);
    }
  }
}

// Esc was read once per 64 triangles: over two triangles cut at 201 levels it was
// never read after the start. It is read by the clock, every few pieces: here every
// reading of the clock is 100 ms later and Esc goes down after the first report.
TEST(IsoZonePaint, EscIsReadByTheClockWhileOneTriangleIsCutAtManyLevels) {
  Env env;
  env.doc().ActiveMesh->Tr = Coarse();
  const auto before = env.doc().ActiveMesh->Tr;
  env.doc().Panel().Value("lvlstepz", base::Variant("0.5"));
  int reports = 0;
  terrain::Status& status = terrain::CurrentStatus();
  auto progress = status.Progress;
  status.Progress = [&reports](std::int32_t) { ++reports; };
  env.host.AdvanceClock(1000);
  env.host.QueueEscKey(false);
  env.host.QueueEscKey(true);
  env.host.SetClockStep(100);
  env.graf->DoAction("ID_ISOZONE");
  env.host.SetClockStep(0);
  status.Progress = progress;
  EXPECT_GE(reports, 2);
  EXPECT_EQ(env.doc().ActiveMesh->Tr, before);
  EXPECT_EQ(env.host.PendingAnswers(), 0u);
}

TEST(IsoZonePaint, OnePassGivesWhatCuttingLevelByLevelGave) {
  const std::shared_ptr<TriangleMesh> ground = Ground();
  for (const char* step : {"1", "2.5", "7"}) {
    for (bool models : {false, true}) {
      SCOPED_TRACE(std::string(step) + (models ? " models" : " one model"));
      Env env;
      env.doc().ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(ground->Clone());
      env.doc().Panel().Value("lvlstepz", base::Variant(step));
      env.doc().Panel().Value("lvlIsoZone", base::Variant(std::int32_t{models ? 1 : 0}));
      std::vector<std::int32_t> colours;
      std::int32_t nc = 0;
      env.graf->redraw().GetRampColor(colours, nc);
      colours.resize(static_cast<std::size_t>(nc));
      const std::size_t before = env.doc().MeshCollection.size();
      env.graf->DoAction("ID_ISOZONE");
      const std::vector<Band> want = LevelByLevel(*ground, std::stod(step), models, colours);
      if (!models) {
        ExpectSame(*env.doc().ActiveMesh->Tr, *want[0].tin);
        continue;
      }
      EXPECT_EQ(env.doc().ActiveMesh->Tr->TriangleCount(), 0);
      ASSERT_EQ(env.doc().MeshCollection.size(), before + want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        const workspace::MeshPtr& m = env.doc().MeshCollection[before + i];
        ExpectSame(*m->Tr, *want[i].tin);
      }
    }
  }
}

// Iso-zones left triangles naming one corner twice and corners off their points (the
// re-index merged cut points within 1 mm while the triangles kept their own), so the
// project that opened again, and every Undo past it, was another. At the origin and at
// a national-grid origin: every triangle's corners are its points, three of them, and
// a save and an open give the same TIN; the two runs cut alike.
TEST(IsoZonePaint, TheBandsTakeTheirCornersFromTheirPointsAndOpenAlike) {
  std::vector<std::int32_t> counts;
  for (const auto& [ox, oy] : {std::pair{0.0, 0.0}, {1512000.0, 5034000.0}}) {
    SCOPED_TRACE(ox);
    // Steep ground at whole metres, and one low point that puts every level 0.3 mm
    // above a whole metre: the cuts next to the vertices lie within 1 mm of them.
    terrain::PointList pts;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0, 100);
    for (int i = 0; i < 600; ++i) {
      const double x = at(rng), y = at(rng);
      pts.AddVertex(ox + x, oy + y, 110 + std::round(8 * std::sin(x / 9) + 6 * std::cos(y / 7)));
    }
    pts.AddVertex(ox - 5, oy - 5, 96 - 0.9897);
    terrain::Triangulator tri;
    tri.Initialise(pts, nullptr);
    Env env;
    workspace::Document& d = env.doc();
    d.ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(tri.GetTriangleMesh());
    const std::int32_t before = d.ActiveMesh->Tr->TriangleCount();
    d.Panel().Value("lvlstepz", base::Variant(1.0));
    d.Panel().Value("lvlIsoZone", base::Variant(std::int32_t{0}));
    env.graf->DoAction("ID_ISOZONE");
    const TriangleMesh& bands = *d.ActiveMesh->Tr;
    ASSERT_GT(bands.TriangleCount(), before);
    for (std::int32_t t = 1; t <= bands.TriangleCount(); ++t) {
      std::int32_t k[3];
      bands.GetTriangleIndexes(t, k[0], k[1], k[2]);
      ASSERT_TRUE(k[0] != k[1] && k[1] != k[2] && k[0] != k[2]) << "triangle " << t;
      double c[9];
      bands.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      for (int j = 0; j < 3; ++j) {
        double x = 0, y = 0, z = 0;
        bands.GetPoint(k[j], x, y, z);
        ASSERT_TRUE(x == c[3 * j] && y == c[3 * j + 1] && z == c[3 * j + 2]) << "triangle " << t;
      }
    }
    const std::unique_ptr<TriangleMesh> saved = bands.Clone();
    const std::string file = env.dir.File("bands.mdv");
    d.SavePrj(file, false);
    ASSERT_EQ(d.OpenPrj(file, false), workspace::OpenResult::kOpened) << env.host.CallLog();
    ExpectSame(*d.ActiveMesh->Tr, *saved);
    counts.push_back(saved->TriangleCount());
  }
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace iso_zones_test
}  // namespace mdv::commands
