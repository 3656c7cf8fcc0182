#pragma once
// A user who clicks everything, by machine: seeded random command sessions through the
// drawing window's dispatcher (the ribbon's ids), from a project of two surveys of some
// thousands of points at national-grid coordinates with breaklines, a polyline and a
// polygon, with random selections, random active surveys, plausible
// and absurd answers, cancelled dialogs and Esc at random progress reports. After every
// command: no failure out of the command, every TIN valid (corners in range, no corner
// named twice, every corner on its point, every triangle with an area), every position
// finite, the command within its time bound, the active survey in the list; after many
// commands that took an undo step, Undo at once, which must give back the project as
// it was before the command. Every few commands: the project saved, opened whole with
// the same content (and, once saves are stable, the same bytes), and an undo walk where
// each undone project is one the session had. Every random choice of the commands
// (random points, group colours) is seeded from the session's choices.
//
// Used by the soak test (a fixed set of seeds, or as long as asked) and by the fuzz
// target, which draws the choices from the fuzzer's bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "program/commands/install.h"
#include "program/commands/model_groups.h"
#include "program/commands/surfaces.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/commands.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::test {

struct SoakOptions {
  int commands = 200;
  int checkpoint_every = 50;
  // Wall time one command may take (a bound for hangs, far above what any takes).
  double command_seconds = 20;
  // Save -> open -> save must give the same bytes (else the same content only).
  bool same_bytes = false;
  // The first survey's points on a side (the second has four fifths as many).
  int survey_side = 50;
};

// Where the session's choices come from: a seeded generator, or a fuzzer's bytes (then
// zeros once they run out).
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : rng_(seed) {}
  explicit Choices(std::span<const std::uint8_t> bytes) : bytes_(bytes), from_bytes_(true) {}
  // 0 .. n - 1 (n >= 1).
  std::uint32_t Below(std::uint32_t n) {
    if (n <= 1) return 0;
    if (!from_bytes_) return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_);
    std::uint32_t v = 0;
    for (int k = 0; k < 4 && (n - 1) >> (8 * k) != 0; ++k) v = (v << 8) | Byte();
    return v % n;
  }
  bool Percent(std::uint32_t p) { return Below(100) < p; }
  double Between(double lo, double hi) { return lo + (hi - lo) * Below(1 << 20) / double(1 << 20); }
  bool Exhausted() const { return from_bytes_ && at_ >= bytes_.size(); }

 private:
  std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::mt19937_64 rng_;
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool from_bytes_ = false;
};

// The project's content as a user sees it, one line a thing, independent of the
// order a file stores a TIN's points and triangles in: the models (name, kind, survey
// points, TIN triangles by their corners, section profile) and the drawing objects.
inline std::string ProjectContent(workspace::Document& d) {
  std::string out;
  const auto num = [&](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%a ", v);
    out += buf;
  };
  const auto list = [&](const char* what, const terrain::PointList* p) {
    out += what;
    if (p == nullptr) {
      out += " none\n";
      return;
    }
    out += " " + std::to_string(p->Model) + " " + std::to_string(p->Count()) + ":";
    for (std::int32_t i = 1; i <= p->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      p->GetPoint(i, x, y, z);
      num(x), num(y), num(z);
    }
    out += "\n";
  };
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    out += "model " + m->Model + " " + m->Name + "\n";
    list("points", m->pt.get());
    if (m->Tr) {
      std::vector<std::string> tris;
      for (std::int32_t t = 1; t <= m->Tr->TriangleCount(); ++t) {
        std::array<std::array<double, 3>, 3> c{};
        m->Tr->GetTriangle(t, c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2]);
        // The same triangle from any of its corners.
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        std::string s;
        std::swap(s, out);
        for (const auto& p : c) num(p[0]), num(p[1]), num(p[2]);
        std::swap(s, out);
        tris.push_back(std::move(s));
      }
      std::sort(tris.begin(), tris.end());
      out += "tin " + std::to_string(tris.size()) + "\n";
      for (const std::string& s : tris) out += s + "\n";
    }
    if (m->IsSection()) {
      list("trace", m->sec.PT2D.get());
      list("profile", m->sec.PTSez.get());
    }
  }
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    if (const auto* p = std::get_if<workspace::PointListPtr>(&o)) {
      list("object", p->get());
    } else if (const auto* c = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) {
      out += "cobj " + ((*c) ? (*c)->ClassType + " " + (*c)->Text + " " : std::string("none "));
      if (*c) num((*c)->XPos), num((*c)->YPos);
      out += "\n";
    } else {
      out += "other\n";
    }
  }
  return out;
}

class SessionSoak {
 public:
  SessionSoak(SoakOptions options, Choices& choices)
      : options_(options), choices_(choices), env_(commands::InstallCommands, false) {
    drawing_window::SetCommandFailureObserver(&SessionSoak::Failed);
  }
  ~SessionSoak() {
    drawing_window::SetCommandFailureObserver(nullptr);
    commands::SeedRandomPoints(std::nullopt);
    commands::SeedGroupColours(std::nullopt);
  }
  SessionSoak(const SessionSoak&) = delete;
  SessionSoak& operator=(const SessionSoak&) = delete;

  // What went wrong, each with the step and the command; empty when nothing did.
  std::vector<std::string> Run() {
    commands::SeedRandomPoints(choices_.Below(0xFFFFFFFFu));
    commands::SeedGroupColours(choices_.Below(0xFFFFFFFFu));
    WritePointsFile();
    StartProject();
    Remember();
    for (int step = 1; step <= options_.commands && findings_.size() < 10; ++step) {
      if (choices_.Exhausted()) break;
      OneCommand(step);
      if (options_.checkpoint_every > 0 && step % options_.checkpoint_every == 0) Checkpoint(step);
    }
    return findings_;
  }
  int CommandsRun() const { return commands_run_; }
  workspace::Document& doc() { return env_.doc(); }

 private:
  static std::vector<std::string>& FailureList() {
    static std::vector<std::string> list;
    return list;
  }
  static void Failed(const drawing_window::CommandRow& row, const std::string& why) {
    FailureList().push_back(std::to_string(row.Id) + " " + why);
  }

  void Find(int step, const std::string& what) {
    findings_.push_back("step " + std::to_string(step) + " after " + last_command_ + ": " + what);
  }

  void Execute(std::int32_t id) {
    platform::CommandControl control(bars_, platform::CommandType::kButton, id);
    env_.graf->Doaction_Execute(control);
  }

  // Two surveys at national-grid coordinates, a breakline, a polyline and a polygon.
  void StartProject() {
    workspace::Document& d = doc();
    const double e0 = 1512000.25, n0 = 5034000.5;
    const auto survey = [&](terrain::PointList& pt, int n, double cell, double dx, double dy) {
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const double x = e0 + dx + i * cell + choices_.Between(-1, 1);
          const double y = n0 + dy + j * cell + choices_.Between(-1, 1);
          pt.AddVertex(x, y, 100 + 0.1 * i * cell - 0.05 * j * cell + 3 * std::sin(0.3 * i) * std::cos(0.2 * j) + choices_.Between(0, 0.5));
        }
      }
    };
    // Some thousands of points, as users' surveys have.
    survey(*d.ActiveMesh->pt, options_.survey_side, 4, 0, 0);
    const double w = 4.0 * options_.survey_side;
    const auto object = [&](terrain::cEnumModel model, std::initializer_list<std::array<double, 2>> pts) {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = model;
      for (const auto& p : pts) line->AddVertex(e0 + p[0] * w, n0 + p[1] * w, 100);
      d.DrawingObjects.emplace_back(line);
    };
    object(terrain::csPath, {{0.1, 0.1}, {0.3, 0.35}, {0.6, 0.4}});
    object(terrain::csPath, {{0.2, 0.8}, {0.7, 0.65}});
    object(terrain::tdPolyline, {{-0.05, 0.2}, {0.25, 0.2}, {0.5, 0.22}});
    object(terrain::tdPolygon, {{0.05, 0.05}, {0.3, 0.05}, {0.3, 0.3}, {0.05, 0.3}, {0.05, 0.05}});
    env_.graf->DoAction("ID_Triangolazione");
    env_.host.QueueInputBox("DTM 2");
    Execute(4300);
    survey(*d.ActiveMesh->pt, options_.survey_side * 4 / 5, 5, 0.2 * w, 0.15 * w);
    env_.graf->DoAction("ID_Triangolazione");
    env_.host.ClearCalls();
    FailureList().clear();
    last_command_ = "the start";
  }

  // The commands a session clicks: every row but those that end the program or reach
  // outside it.
  std::vector<std::int32_t> Commands() const {
    static const std::set<std::int32_t> left_out = {
        1100,   // ends the program
        10850,  // the language window, then the program closes
        10980,  // the web map
        7034, 7790,  // the web site
    };
    std::vector<std::int32_t> ids;
    for (const drawing_window::CommandRow& row : drawing_window::CommandTable()) {
      if (row.Id != 0 && !left_out.contains(row.Id)) ids.push_back(row.Id);
    }
    return ids;
  }

  std::string Scratch(const std::string& name) const { return env_.dir.path() + "/" + name; }

  // Answers for what the next command may ask, of every kind.
  void QueueAnswers() {
    platform::ScriptedHost& host = env_.host;
    if (host.PendingAnswers() > 12) return;
    static const char* const texts[] = {"1", "5", "10", "2,5", "0.5", "100", "3", "",
                                        "abc", "1e308", "99999999999", "-5", "NaN", "0",
                                        "1,512,000,000", "DTM 1"};
    for (std::uint32_t k = choices_.Below(4); k > 0; --k) {
      if (choices_.Percent(15)) {
        host.QueueInputBoxCancel();
      } else {
        host.QueueInputBox(texts[choices_.Below(std::size(texts))]);
      }
    }
    static const int boxes[] = {platform::kMbResYes, platform::kMbResNo, platform::kMbResCancel,
                                platform::kMbResOk};
    for (std::uint32_t k = choices_.Below(3); k > 0; --k) host.QueueMessageBox(boxes[choices_.Below(4)]);
    if (choices_.Percent(30)) {
      platform::FileDialogResult file;
      switch (choices_.Below(5)) {
        case 0: break;  // cancelled
        case 1: file = {true, points_file_}; break;
        case 2: file = {true, Scratch("saved.mdv")}; break;
        case 3: file = {true, Scratch("none.txt")}; break;  // a name typed that is no file
        default: file = {true, Scratch("out_" + std::to_string(choices_.Below(3)) + ".dxf")}; break;
      }
      host.QueueFileDialog(file);
    }
    if (choices_.Percent(20)) {
      // Esc at a random progress report.
      for (std::uint32_t k = choices_.Below(12); k > 0; --k) host.QueueEscKey(false);
      host.QueueEscKey(true);
    }
  }

  void RandomSelection() {
    drawing_window::GrafWindow& g = *env_.graf;
    workspace::Document& d = doc();
    const std::uint32_t what = choices_.Below(10);
    if (what < 3) {
      g.CurrentSelection = {};
    } else if (what < 8 && !d.DrawingObjects.empty()) {
      const std::int32_t i = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(d.DrawingObjects.size()))) + 1;
      const workspace::DrawingObject& o = d.DrawingObjects[static_cast<std::size_t>(i - 1)];
      std::string kind = "lin";
      if (const auto* p = std::get_if<workspace::PointListPtr>(&o)) {
        if (*p && (*p)->Model == terrain::tdPolygon) kind = "pol";
      } else if (const auto* c = std::get_if<std::shared_ptr<workspace::cObj>>(&o)) {
        kind = *c ? (*c)->ClassType : "txt";
      }
      g.CurrentSelection = {kind, "obj", i, -1};
    } else if (what < 9 && d.ActiveMesh && d.ActiveMesh->pt && d.ActiveMesh->pt->Count() > 0) {
      const std::int32_t k = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(d.ActiveMesh->pt->Count()))) + 1;
      g.CurrentSelection = {"pnt", "", 1, k};
    } else {
      g.CurrentSelection = {"lin", "obj", static_cast<std::int32_t>(choices_.Below(1000)) + 1, -1};
    }
    if (choices_.Percent(15) && !d.MeshCollection.empty()) {
      const workspace::MeshPtr& m = d.MeshCollection[choices_.Below(static_cast<std::uint32_t>(d.MeshCollection.size()))];
      d.ActivateMesh(m->Name, false);
    }
  }

  void OneCommand(int step) {
    static const std::vector<std::int32_t> ids = Commands();
    RandomSelection();
    QueueAnswers();
    const std::int32_t id = ids[choices_.Below(static_cast<std::uint32_t>(ids.size()))];
    const drawing_window::CommandRow* row = drawing_window::FindCommand(id);
    last_command_ = std::to_string(id) + " " + (row && row->Action ? row->Action : row ? row->Target : "");
    const int undo_before = doc().UndoPosition();
    const auto start = std::chrono::steady_clock::now();
    try {
      Execute(id);
    } catch (const std::exception& e) {
      Find(step, std::string("an error out of the dispatcher: ") + e.what());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++commands_run_;
    if (std::getenv("MDV_SOAK_TRACE") != nullptr) {
      std::fprintf(stderr, "%d %s %.3f s, %zu models, %zu objects, %zu calls\n", step, last_command_.c_str(),
                   seconds, doc().MeshCollection.size(), doc().DrawingObjects.size(), env_.host.calls().size());
    }
    if (seconds > options_.command_seconds) Find(step, "took " + std::to_string(seconds) + " s");
    for (const std::string& f : FailureList()) Find(step, "a failure out of the command: " + f);
    FailureList().clear();
    CheckModels(step);
    env_.host.ClearCalls();
    // A command that took an undo step: Undo at once gives back the project before it,
    // content for content (often enough to see a fault, not always, so that sessions
    // still build up).
    if (id != kUndo && doc().UndoPosition() != undo_before && doc().UndoPosition() != 0 &&
        choices_.Percent(40)) {
      const std::string command = last_command_;
      last_command_ = "2003 ID_Undo (at once, after " + command + ")";
      Execute(kUndo);
      for (const std::string& f : FailureList()) Find(step, "a failure out of Undo: " + f);
      FailureList().clear();
      if (ProjectContent(doc()) != before_) Find(step, "Undo did not give back the project as it was before it");
      CheckModels(step);
      env_.host.ClearCalls();
      last_command_ = command;
    }
    Remember();
  }

  void CheckModels(int step) {
    workspace::Document& d = doc();
    if (!d.ActiveMesh) {
      Find(step, "no active survey");
      return;
    }
    if (std::find(d.MeshCollection.begin(), d.MeshCollection.end(), d.ActiveMesh) == d.MeshCollection.end()) {
      Find(step, "the active survey " + d.ActiveMesh->Name + " is not in the project");
    }
    const int li = d.DtmCombo.ListIndex;
    if (!d.AllSectionsMode &&
        (li < 0 || static_cast<std::size_t>(li) >= d.DtmCombo.items.size() || d.DtmCombo.items[static_cast<std::size_t>(li)] != d.ActiveMesh->Name)) {
      Find(step, "the list does not show the active survey " + d.ActiveMesh->Name);
    }
    for (const workspace::MeshPtr& m : d.MeshCollection) {
      if (m->pt && !Finite(*m->pt)) Find(step, "a point of " + m->Name + " has no position");
      if (m->Tr) CheckTin(step, *m->Tr, m->Name);
    }
    for (const workspace::DrawingObject& o : d.DrawingObjects) {
      const auto* p = std::get_if<workspace::PointListPtr>(&o);
      if (p != nullptr && *p && !Finite(**p)) {
        Find(step, "a drawing object has a point without a position");
        break;
      }
    }
  }

  static bool Finite(const terrain::PointList& l) {
    for (std::int32_t i = 1; i <= l.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      l.GetPoint(i, x, y, z);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    }
    return true;
  }

  // What a file holds of a TIN and gives back: corners that are their points, three
  // of them, spanning an area.
  void CheckTin(int step, const terrain::TriangleMesh& tin, const std::string& name) {
    const std::int32_t n = tin.PointCount();
    const auto say = [&](std::int32_t t, const std::string& what) {
      Find(step, "triangle " + std::to_string(t) + " of " + name + " " + what);
    };
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0, z = 0;
      tin.GetPoint(i, x, y, z);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        Find(step, "point " + std::to_string(i) + " of the TIN of " + name + " has no position");
        return;
      }
    }
    for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
      std::int32_t k[3] = {};
      tin.GetTriangleIndexes(t, k[0], k[1], k[2]);
      if (k[0] < 1 || k[0] > n || k[1] < 1 || k[1] > n || k[2] < 1 || k[2] > n) {
        return say(t, "names a corner out of its " + std::to_string(n) + " points");
      }
      if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) {
        return say(t, "names corner " + std::to_string(k[0] == k[1] ? k[0] : k[2]) + " twice");
      }
      double c[9];
      tin.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
      for (int j = 0; j < 3; ++j) {
        double x = 0, y = 0, z = 0;
        tin.GetPoint(k[j], x, y, z);
        if (x != c[3 * j] || y != c[3 * j + 1] || z != c[3 * j + 2]) {
          return say(t, "has corner " + std::to_string(j + 1) + " off its point " + std::to_string(k[j]));
        }
      }
      // Relative to the first corner, in space (a vertical wall has an area).
      const double ux = c[3] - c[0], uy = c[4] - c[1], uz = c[5] - c[2];
      const double vx = c[6] - c[0], vy = c[7] - c[1], vz = c[8] - c[2];
      if (ux * vy - uy * vx == 0 && uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0) {
        return say(t, "has no area");
      }
    }
  }

  static std::size_t Key(const std::string& content) { return std::hash<std::string>{}(content); }
  void Remember() {
    before_ = ProjectContent(doc());
    had_.insert(Key(before_));
  }

  void Checkpoint(int step) {
    workspace::Document& d = doc();
    const std::string first = Scratch("first.mdv"), second = Scratch("second.mdv");
    try {
      d.SavePrj(first, true);
    } catch (const std::exception& e) {
      Find(step, std::string("the save failed: ") + e.what());
      return;
    }
    std::error_code ec;
    std::filesystem::copy_file(first, Scratch("saved.mdv"), std::filesystem::copy_options::overwrite_existing, ec);
    {
      workspace::Document opened;
      if (opened.OpenPrj(first, true) != workspace::OpenResult::kOpened) {
        Find(step, "the saved project does not open whole");
      } else if (ProjectContent(opened) != ProjectContent(d)) {
        Find(step, "the opened project holds other content than the one saved");
      } else if (options_.same_bytes) {
        try {
          opened.SavePrj(second, true);
          if (base::ReadFileBytes(first) != base::ReadFileBytes(second)) {
            Find(step, "save, open and save gave other bytes");
          }
        } catch (const std::exception& e) {
          Find(step, std::string("the opened project does not save: ") + e.what());
        }
      }
    }
    // The undo walk: each undone project is one the session had.
    for (std::uint32_t k = 1 + choices_.Below(5); k > 0; --k) {
      last_command_ = "2003 ID_Undo (walk)";
      Execute(2003);
      for (const std::string& f : FailureList()) Find(step, "a failure out of Undo: " + f);
      FailureList().clear();
      if (!had_.contains(Key(ProjectContent(d)))) Find(step, "Undo made a project the session never had");
      CheckModels(step);
    }
    env_.host.ClearCalls();
  }

  void WritePointsFile() {
    points_file_ = Scratch("points.txt");
    std::ostringstream out;
    for (int i = 0; i < 30; ++i) {
      out << 1512060 + choices_.Between(0, 40) << ";" << 5034000 + choices_.Between(0, 40) << ";"
          << 100 + choices_.Between(0, 5) << "\n";
    }
    base::WriteFileAtomic(points_file_, std::string_view(out.str()));
  }

  SoakOptions options_;
  Choices& choices_;
  CommandEnv env_;
  platform::CommandBars bars_;
  static constexpr std::int32_t kUndo = 2003;
  std::set<std::size_t> had_;
  std::string before_;  // the project's content before the command running
  std::vector<std::string> findings_;
  std::string last_command_;
  std::string points_file_;
  int commands_run_ = 0;
};

}  // namespace mdv::test
