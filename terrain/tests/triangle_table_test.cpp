// The two forms of the triangle table (point numbers alone, or full vertex records)
// read the same through every member: a mesh and its twin forced into full records
// are driven through the same edits and observed after each.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/collection.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_oracles.h"
#include "terrain/tests/recording_canvas.h"

namespace mdv::terrain {

struct TriangleMeshTestAccess {
  static bool Compact(const TriangleMesh& m) { return m.triangles_.compact(); }
  static void Expand(TriangleMesh& m) { m.triangles_.expand(); }
  static std::size_t MarkBytes(const TriangleMesh& m) { return m.triangles_.MarkBytes(); }
  static bool MarksInStep(const TriangleMesh& m) { return m.triangles_.MarksInStep(); }
};

namespace triangle_table_test {

namespace fs = std::filesystem;
using Access = TriangleMeshTestAccess;

std::string TempPath(const std::string& name) {
  return (fs::temp_directory_path() /
          ("mdv_triangle_table_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return bytes;
}

// Everything a caller can read of the mesh, numbers bit for bit. Leaves the table's
// form alone.
class Observer {
 public:
  // One entry per member family, so a mismatch names what differs.
  std::vector<std::string> Of(TriangleMesh& m) {
    sections_.clear();
    out_.str("");
    const bool compact = Access::Compact(m);
    EXPECT_TRUE(Access::MarksInStep(m));
    Int(m.PointCount());
    Int(m.TriangleCount());
    for (std::int32_t i = 0; i <= m.PointCount() + 1; ++i) {
      double x = 7, y = 7, z = 7, t = 7;
      m.GetPoint(i, x, y, z, &t);
      Num({x, y, z, t});
    }
    double e[6];
    m.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    Num({e[0], e[1], e[2], e[3], e[4], e[5]});
    Section("points");
    for (std::int32_t i = 0; i <= m.TriangleCount() + 1; ++i) {
      Triangle(m, i);
      Section("triangle " + std::to_string(i));
    }
    // Point queries: the plain scan, then (after enough of them) the index.
    for (int pass = 0; pass < 2; ++pass) {
      for (double x = -1.5; x < 13; x += 0.7) {
        for (double y = -1.5; y < 13; y += 0.9) {
          Num({m.InterpolateZ(x, y, -99)});
          Int(m.TriangleAt(x, y));
        }
      }
    }
    Section("point queries");
    Points(*m.GetPointList());
    m.GenerateEdgeList();
    for (std::int32_t i = 1; i <= m.EdgeCount(); ++i) {
      std::int32_t a = 0, b = 0, c = 0, d = 0;
      m.GetEdge(i, a, b, c, d);
      Int(a), Int(b), Int(c), Int(d);
    }
    Section("edges");
    if (auto lines = m.InterpolateCurveLevel(7, -999, 1, 1)) {
      for (std::int32_t i = 1; i <= lines->Count(); ++i) {
        Points(*std::dynamic_pointer_cast<PointList>(lines->Item(i).ToObject()));
      }
    }
    Section("contours");
    testing::RecordingCanvas canvas;
    m.Draw(&canvas, 2);
    m.Draw(&canvas, 4);
    m.InitQ3D(&canvas);
    for (const testing::RecordedCall& c : canvas.calls) out_ << c;
    Section("drawing");
    Files(m);
    Section("files");
    EXPECT_EQ(Access::Compact(m), compact) << "observing changed the table's form";
    return sections_;
  }

 private:
  void Section(const std::string& name) {
    sections_.push_back(name + ": " + out_.str());
    out_.str("");
  }
  void Int(std::int64_t v) { out_ << v << ' '; }
  void Num(std::initializer_list<double> vs) {
    for (double v : vs) out_ << std::hex << std::bit_cast<std::uint64_t>(v) << std::dec << ' ';
  }
  void Points(const PointList& list) {
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      double x = 0, y = 0, z = 0, t = 0;
      list.GetPoint(i, x, y, z, t);
      Num({x, y, z, t});
    }
    out_ << '|';
  }

  void Triangle(const TriangleMesh& m, std::int32_t i) {
    double v[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    m.GetTriangle(i, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (double x : v) Num({x});
    std::int32_t a = -7, b = -7, c = -7;
    m.GetTriangleIndexes(i, a, b, c);
    Int(a), Int(b), Int(c);
    Int(m.Color(i)), Int(m.Group(i)), Int(m.Selected(i));
    double e[6] = {7, 7, 7, 7, 7, 7};
    m.GetTriangleExtents(i, e[0], e[1], e[2], e[3], e[4], e[5]);
    Num({e[0], e[1], e[2], e[3], e[4], e[5]});
    double n[3] = {7, 7, 7};
    m.GetTriangleNormal(i, n[0], n[1], n[2]);
    Num({n[0], n[1], n[2]});
    Int(m.GetTriangleOrientation(i));
    if (i < 1 || i > m.TriangleCount()) return;  // the members below need a triangle
    Num({m.GetTriangleSlope(i), m.GetZ(i, 3.3, 4.4)});
    float a1 = 0, a2 = 0, a3 = 0;
    m.GetTriDegrees(i, a1, a2, a3);
    Num({a1, a2, a3});
    double cx = 0, cy = 0, r = 0;
    m.GetCircumCenter(i, cx, cy, r);
    Num({cx, cy, r});
    double tx = 0, ty = 0;
    m.GetBestFitInscribedCircle(i, cx, cy, r, &tx, &ty);
    Num({cx, cy, r, tx, ty});
    double s = 0, p = 0, vol = 0, bx = 0, by = 0, q = 0;
    m.TriangleInfo(i, &s, &p, &vol, 5, &bx, &by, &q);
    Num({s, p, vol, bx, by, q});
    float u[6];
    m.TextureCoord(i, u[0], u[1], u[2], u[3], u[4], u[5]);
    Num({u[0], u[1], u[2], u[3], u[4], u[5]});
    Int(m.PointInsideTriangle(i, 3.3, 4.4));
    double w[9];
    m.GetTriangle(i, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]);
    Int(m.FindTriangle(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]));
  }

  void Files(TriangleMesh& m) {
    const std::string bin = TempPath("mesh.bin");
    const std::int32_t code = m.LastErrorCode();
    m.SaveToBinary(bin);
    const std::string bytes = Slurp(bin);
    out_ << bytes.size() << ':' << std::hash<std::string>{}(bytes);
    m.SetLastErrorCode(code);
    const std::string wrl = TempPath("mesh.wrl");
    m.SaveToWRL(wrl);
    const std::string vrml = Slurp(wrl);
    out_ << std::hash<std::string>{}(vrml.substr(vrml.find("#tx")));  // after the date
    const std::string dxf = TempPath("mesh.dxf");
    m.SaveToDXF(dxf, 1, 1, true, true);
    out_ << std::hash<std::string>{}(Slurp(dxf));
    const std::string txt = TempPath("mesh.txt");
    double scale = 1;
    m.SaveToTXT(txt, scale);
    out_ << std::hash<std::string>{}(Slurp(txt));
  }

  std::ostringstream out_;
  std::vector<std::string> sections_;
};

// The first section that differs (the whole of it), or success.
::testing::AssertionResult SameReading(const std::vector<std::string>& a,
                                       const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return ::testing::AssertionFailure() << "\n  " << a[i].substr(0, 2000) << "\nvs\n  "
                                           << b[i].substr(0, 2000);
    }
  }
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "section counts differ";
  return ::testing::AssertionSuccess();
}

// A small TIN whose vertices are exact copies of its points: compact. `marked`: some
// triangles, the last two among them, have a group or are selected.
std::unique_ptr<TriangleMesh> Tin(bool marked = true) {
  auto m = testing::GridMesh(5, 2.0, 0.3, 11);
  for (std::int32_t t = 1; t <= m->TriangleCount(); t += 3) m->SetColor(t, 0x102030 + t);
  if (!marked) return m;
  const std::int32_t n = m->TriangleCount();
  m->SetGroup(2, 4);
  m->SetGroup(n, 6);
  m->SetSelected(5, true);
  m->SetSelected(n - 1, true);
  return m;
}

void AddTriangleOf(TriangleMesh& m, std::int32_t a, std::int32_t b, std::int32_t c,
                   double nudge = 0) {
  double v[3][4];
  const std::int32_t ids[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) m.GetPoint(ids[k], v[k][0], v[k][1], v[k][2], &v[k][3]);
  m.AddTriangle(v[0][0] + nudge, v[0][1], v[0][2], a, v[1][0], v[1][1], v[1][2], b, v[2][0],
                v[2][1], v[2][2], c);
}

struct Edit {
  const char* name;
  std::function<void(TriangleMesh&)> apply;
  bool stays_compact;  // the form of the compact mesh afterwards
  bool marks = false;  // gives a triangle a group or a selection
};

// Triangles 1, 3 and the last marked for removal.
std::vector<bool> FirstThirdAndLast(const TriangleMesh& m) {
  std::vector<bool> drop(static_cast<std::size_t>(m.TriangleCount()) + 1, false);
  drop[1] = drop[3] = drop.back() = true;
  return drop;
}

const std::vector<Edit>& Edits() {
  static const std::vector<Edit> edits = {
      {"nothing", [](TriangleMesh&) {}, true},
      {"colour, group, selection",
       [](TriangleMesh& m) {
         m.SetColor(3, 0xff), m.SetGroup(4, 2), m.SetSelected(5, false), m.SetSelected(6, true);
       },
       true, true},
      {"group 0 and no selection written", [](TriangleMesh& m) { m.SetGroup(4, 0), m.SetSelected(6, false); }, true},
      {"ChangePoint", [](TriangleMesh& m) { m.ChangePoint(8, 4.25, 3.5, 99); }, true},
      {"Translate", [](TriangleMesh& m) { m.Translate(10, -5.5, 2); }, true},
      {"InvertTriangleOrientation", [](TriangleMesh& m) { m.InvertTriangleOrientation(2); }, true},
      {"RemoveTriangle inside", [](TriangleMesh& m) { m.RemoveTriangle(12); }, true},
      {"RemoveTriangle at a corner", [](TriangleMesh& m) { m.RemoveTriangle(1); }, true},
      {"AddTriangle naming its points", [](TriangleMesh& m) { AddTriangleOf(m, 1, 9, 3); },
       true},
      {"AddTriangleOfPoints", [](TriangleMesh& m) { m.AddTriangleOfPoints(1, 9, 3); }, true},
      {"AddTriangle off its points", [](TriangleMesh& m) { AddTriangleOf(m, 1, 9, 3, 1e-9); },
       false},
      {"AddTriangle unindexed",
       [](TriangleMesh& m) { m.AddTriangle(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0); }, false},
      {"AddPoint, then RemoveUnusedPoints",
       [](TriangleMesh& m) {
         m.AddPoint(50, 50, 1);
         m.RemoveUnusedPoints();
       },
       true},
      {"RemoveUnusedPoints dropping a point that moves later ones",
       [](TriangleMesh& m) {
         // n + 1 goes; n + 2 becomes n + 1 and n + 3 (kept: it lies on point 1) takes
         // its place.
         const std::int32_t n = m.PointCount();
         double x = 0, y = 0, z = 0;
         m.GetPoint(1, x, y, z);
         m.AddPoint(50, 50, 1);
         m.AddPoint(60, 50, 2);
         m.AddPoint(x, y, z);
         AddTriangleOf(m, n + 2, 1, 2);
         m.RemoveUnusedPoints();
       },
       false},
      {"fewer points", [](TriangleMesh& m) { m.SetPointCount(m.PointCount() - 4); }, false},
      {"more points", [](TriangleMesh& m) { m.SetPointCount(m.PointCount() + 2); }, true},
      {"more triangles", [](TriangleMesh& m) { m.SetTriangleCount(m.TriangleCount() + 2); },
       true},
      {"fewer triangles", [](TriangleMesh& m) { m.SetTriangleCount(m.TriangleCount() - 5); },
       true},
      {"fewer triangles, then as many as before",
       [](TriangleMesh& m) {
         const std::int32_t n = m.TriangleCount();
         m.SetTriangleCount(n - 2);
         m.SetTriangleCount(n);
       },
       true},
      {"RemoveTriangles", [](TriangleMesh& m) { m.RemoveTriangles(FirstThirdAndLast(m)); }, true},
      {"every triangle removed, then a table added",
       [](TriangleMesh& m) {
         m.RemoveTriangles(std::vector<bool>(static_cast<std::size_t>(m.TriangleCount()) + 1, true));
         m.AddTriangles({{}, {1, 2, 7, 0x33}, {2, 8, 7}});
       },
       true},
      {"a table added", [](TriangleMesh& m) { m.AddTriangles({{}, {1, 2, 7, 0x33}, {2, 8, 7}}); }, true},
      {"AddPoints",
       [](TriangleMesh& m) {
         m.AddPoints({TerrainPoint{}, TerrainPoint{1, 2, 3, 0}, TerrainPoint{4, 5, 6, 9}});
       },
       true},
      {"Reindex", [](TriangleMesh& m) { m.Reindex(); }, true},
      // The merged vertex moves onto its point.
      {"Reindex merging a vertex 0.0005 off its point",
       [](TriangleMesh& m) {
         AddTriangleOf(m, 7, 3, 9, 0.0005);
         m.Reindex();
       },
       true},
      {"Merge", [](TriangleMesh& m) { m.MergeTriangleMesh(Tin().get()); }, true, true},
      {"Merge without reindexing",
       [](TriangleMesh& m) { m.MergeTriangleMesh(Tin().get(), false); }, false, true},
      {"Merge with itself", [](TriangleMesh& m) { m.MergeTriangleMesh(&m); }, true},
      {"Clone",
       [](TriangleMesh& m) {
         std::unique_ptr<TriangleMesh> copy = m.Clone();
         m = std::move(*copy);
       },
       true},
      {"save and load",
       [](TriangleMesh& m) {
         const std::string path = TempPath("round.bin");
         m.SaveToBinary(path);
         TriangleMesh loaded;
         loaded.LoadFromBinary(path);
         fs::remove(path);
         m = std::move(loaded);
       },
       true},
  };
  return edits;
}

TEST(TriangleTableTest, BothFormsReadTheSameThroughEveryEdit) {
  Observer observe;
  for (const Edit& e : Edits()) {
    SCOPED_TRACE(e.name);
    auto compact = Tin();
    auto full = Tin();
    Access::Expand(*full);
    ASSERT_TRUE(Access::Compact(*compact));
    ASSERT_FALSE(Access::Compact(*full));
    e.apply(*compact);
    e.apply(*full);
    EXPECT_EQ(Access::Compact(*compact), e.stays_compact);
    EXPECT_TRUE(SameReading(observe.Of(*compact), observe.Of(*full)));
    // A second edit on top of the first: the forms may now differ in their history.
    for (const Edit& then : {Edits()[2], Edits()[3], Edits()[4]}) {
      SCOPED_TRACE(then.name);
      then.apply(*compact);
      then.apply(*full);
      EXPECT_TRUE(SameReading(observe.Of(*compact), observe.Of(*full)));
    }
  }
}

// Every triangle's colour at once is SetColor one by one, in both forms, on one thread
// and on several (runs of eight triangles, the last one short).
TEST(TriangleTableTest, AllColoursAtOnceAreEachSetOneByOne) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  Observer observe;
  for (const bool full : {false, true}) {
    for (const unsigned threads : {1u, 2u, 7u}) {
      SCOPED_TRACE(::testing::Message() << (full ? "records, " : "numbers, ") << threads << " threads");
      SetTriangulationThreads(threads, 8);
      auto one = Tin();
      auto all = Tin();
      if (full) {
        Access::Expand(*one);
        Access::Expand(*all);
      }
      ASSERT_EQ(all->TriangleCount() % 8, 2);
      for (std::int32_t t = 1; t <= one->TriangleCount(); ++t) one->SetColor(t, 7 * t + 1);
      all->SetColors([](std::int32_t t) { return 7 * t + 1; });
      EXPECT_TRUE(SameReading(observe.Of(*one), observe.Of(*all)));
    }
  }
}

// Where the caller lets Esc stop it, colouring a large mesh reads the key as it goes and
// unwinds: after a run on one thread, and once at the end whatever runs the calling
// thread took (one run alone reports nowhere else).
TEST(TriangleTableTest, AllColoursAtOnceReadEscAsTheyGo) {
  struct Reset {
    ~Reset() { SetTriangulationThreads(0); }
  } reset;
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  host.SetClockStep(1000);
  Status status;
  status.EscKeyPressed = [](bool& cancel) { cancel = true; };
  status.Listen();
  auto m = testing::GridMesh(182, 1.0, 0.3, 5);
  ASSERT_GE(m->TriangleCount(), kQuietItems);
  const struct {
    unsigned threads;
    std::int64_t least;
    int key_up_first;  // reads before the one that stops
  } cases[] = {{1, std::int64_t{1} << 17, 0}, {1, 8192, 2}, {7, 8192, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, runs of " << c.least);
    SetTriangulationThreads(c.threads, c.least);
    for (int k = 0; k < c.key_up_first; ++k) host.QueueEscKey(false);
    host.QueueEscKey(true);
    const ProgressShare share(0, 100);
    const QuietWorkStops stops;
    EXPECT_THROW(m->SetColors([](std::int32_t t) { return t; }), QuietWorkStopped);
    EXPECT_EQ(host.PendingAnswers(), 0u);
  }
}

// A compact table holds no group or selection while all are 0 and false, whatever
// changes it: the first write of another value makes the table for it. Clearing the
// selection (a copy of the mesh) lets its table go.
TEST(TriangleTableTest, NoGroupOrSelectionIsHeldWhileAllAreDefault) {
  for (const Edit& e : Edits()) {
    if (e.marks) continue;
    SCOPED_TRACE(e.name);
    auto m = Tin(false);
    e.apply(*m);
    EXPECT_EQ(Access::MarkBytes(*m), 0u);
  }
  auto m = Tin(false);
  m->SetGroup(3, 1);
  EXPECT_GT(Access::MarkBytes(*m), 0u);
  m = Tin(false);
  m->SetSelected(3, true);
  const std::size_t selection = Access::MarkBytes(*m);
  EXPECT_GT(selection, 0u);
  m->SetGroup(7, 2);
  EXPECT_GT(Access::MarkBytes(*m), selection);
  std::unique_ptr<TriangleMesh> copy = m->Clone();
  EXPECT_FALSE(copy->Selected(3));
  EXPECT_EQ(copy->Group(7), 2);
  EXPECT_EQ(Access::MarkBytes(*copy), Access::MarkBytes(*m) - selection);
}

// A triangle appended whole keeps its group and selection in the compact table, made
// for them as it comes, and one without them makes none.
TEST(TriangleTableTest, AnAppendedTriangleKeepsItsGroupAndSelection) {
  MeshTriangleTable table;
  for (const TerrainPoint& p : {TerrainPoint{0, 0, 1, 1}, TerrainPoint{4, 0, 2, 2}, TerrainPoint{0, 4, 3, 3}}) {
    table.AppendPoint(p);
  }
  const auto triangle = [&](std::int32_t group, bool selected) {
    return MeshTriangle{table.points()[1], table.points()[2], table.points()[3], 0x20, selected, group};
  };
  table.push_back(triangle(0, false));
  EXPECT_EQ(table.MarkBytes(), 0u);
  table.push_back(triangle(5, false));
  table.push_back(triangle(0, true));
  table.push_back(triangle(0, false));
  ASSERT_TRUE(table.compact());
  EXPECT_TRUE(table.MarksInStep());
  const std::int32_t groups[] = {0, 0, 5, 0, 0};
  const bool selected[] = {false, false, false, true, false};
  for (std::size_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].Group, groups[i]);
    EXPECT_EQ(table[i].Selected, selected[i]);
    EXPECT_EQ(table[i].Color, 0x20);
  }
}

// The triangle of three points reads as AddTriangle with their coordinates, in both
// forms (numbered from the table's points, which may carry other T values).
TEST(TriangleTableTest, TriangleOfPointsReadsAsItsCopies) {
  Observer observe;
  for (const bool expand : {false, true}) {
    SCOPED_TRACE(expand);
    auto by_points = Tin();
    auto by_copies = Tin();
    for (TriangleMesh* m : {by_points.get(), by_copies.get()}) {
      m->AddPoints({TerrainPoint{}, TerrainPoint{70, 80, 9, 41}});
      if (expand) Access::Expand(*m);
    }
    const std::int32_t last = by_points->PointCount();
    by_points->AddTriangleOfPoints(last, 2, 5);
    AddTriangleOf(*by_copies, last, 2, 5);
    EXPECT_EQ(Access::Compact(*by_points), !expand);
    EXPECT_TRUE(SameReading(observe.Of(*by_points), observe.Of(*by_copies)));
  }
}

// A table of point numbers added at once reads as its triangles added one by one with
// their colours; a mesh without triangles takes it over in the compact form.
TEST(TriangleTableTest, AddedTableReadsAsItsTrianglesAddedOneByOne) {
  Observer observe;
  const std::vector<CompactTriangle> table = {{}, {1, 9, 3, 0x55}, {2, 5, 7, 0}, {4, 4, 8, 0}};
  for (const bool empty : {true, false}) {
    for (const bool expand : {false, true}) {
      SCOPED_TRACE(std::string(empty ? "empty" : "with triangles") + (expand ? ", records" : ""));
      auto by_table = Tin();
      auto one_by_one = Tin();
      for (TriangleMesh* m : {by_table.get(), one_by_one.get()}) {
        if (empty) m->SetTriangleCount(0);
        if (expand) Access::Expand(*m);
      }
      by_table->AddTriangles(TriangleBuffer(table));
      for (std::size_t k = 1; k < table.size(); ++k) {
        const CompactTriangle& c = table[k];
        AddTriangleOf(*one_by_one, c.I1, c.I2, c.I3);
        one_by_one->SetColor(one_by_one->TriangleCount(), c.Color);
      }
      EXPECT_EQ(Access::Compact(*by_table), empty || !expand);
      EXPECT_TRUE(SameReading(observe.Of(*by_table), observe.Of(*one_by_one)));
    }
  }
}

// Expanding keeps every value, and the records go on following the copy rules: a point
// edit after expansion leaves the vertices as they were.
TEST(TriangleTableTest, AWriteTheNumbersCannotHoldExpandsKeepingTheValues) {
  Observer observe;
  auto m = Tin();
  const std::vector<std::string> before = observe.Of(*m);
  std::vector<double> vertex(9);
  m->GetTriangle(7, vertex[0], vertex[1], vertex[2], vertex[3], vertex[4], vertex[5], vertex[6],
                 vertex[7], vertex[8]);
  AddTriangleOf(*m, 1, 2, 3, 1e-9);
  ASSERT_FALSE(Access::Compact(*m));
  m->SetTriangleCount(m->TriangleCount() - 1);
  EXPECT_TRUE(SameReading(observe.Of(*m), before));

  // Points cut from the table: the vertices that named them keep their copies.
  m->SetPointCount(3);
  std::vector<double> after(9);
  m->GetTriangle(7, after[0], after[1], after[2], after[3], after[4], after[5], after[6],
                 after[7], after[8]);
  EXPECT_EQ(after, vertex);
}

// Reindex of a table of point numbers reads each point once; it must give what the
// same triangles held as records give: numbers, points, form and messages, with
// merged points, exact twins and points no cell can take.
TEST(TriangleTableTest, ReindexOfNumbersGivesWhatRecordsGive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    std::vector<TerrainPoint> points;  // 1..
    std::vector<std::array<std::int32_t, 3>> triangles;
  };
  const Case cases[] = {
      {"every point named in order, numbered otherwise",
       {{0, 0, 0, 7}, {4, 0, 1, 9}, {0, 4, 2, 8}, {4, 4, 3, 0}},
       {{1, 2, 3}, {3, 2, 4}, {4, 3, 2}}},
      {"distinct points, one unused",
       {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 2, 0}, {4, 4, 3, 0}, {9, 9, 9, 0}},
       {{1, 2, 3}, {3, 2, 4}, {4, 3, 2}}},
      {"a point 0.0005 off another",
       {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 2, 0}, {4.0005, 0, 1, 0}, {4, 4, 3, 0}},
       {{1, 2, 3}, {3, 4, 5}, {5, 4, 2}}},
      {"a chain of near points, the first filed wins",
       {{4.0008, 0, 0, 0}, {4, 0, 0, 0}, {4.0016, 0, 0, 0}, {0, 4, 0, 0}, {8, 4, 0, 0}},
       {{2, 4, 5}, {1, 4, 5}, {3, 5, 4}}},
      {"exact twins", {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 2, 0}, {4, 0, 1, 0}}, {{1, 2, 3}, {4, 3, 1}}},
      {"a merge at a triangle's last corner",
       {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 2, 0}, {4.0005, 0, 1, 0}, {4, 4, 3, 0}},
       {{1, 2, 3}, {3, 1, 4}, {4, 5, 3}, {5, 2, 4}}},
      {"points named in order, then out of it",
       {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 2, 0}, {4, 4, 3, 0}, {8, 0, 4, 0}},
       {{1, 2, 3}, {2, 5, 4}, {4, 5, 3}}},
      {"a NaN point", {{0, 0, 0, 0}, {nan, 0, 1, 0}, {0, 4, 2, 0}, {4, 4, 0, 0}}, {{1, 2, 3}, {2, 4, 3}}},
      {"an infinite point", {{0, 0, 0, 0}, {4, 0, 1, 0}, {inf, 4, 2, 0}}, {{1, 2, 3}, {3, 2, 1}}},
      {"one X", {{3, 0, 0, 0}, {3, 1, 5, 0}, {3, 1.0004, 5.0003, 0}, {3, 2, 0, 0}}, {{1, 2, 4}, {4, 3, 1}}},
      // Extent 0..100: cells centred on whole numbers, 0.4996 and 0.5004 in cells 0 and 1.
      {"near points on either side of a cell border",
       {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}, {0.4996, 50, 0, 0}, {0.5004, 50, 0, 0}, {0.4996, 60, 0, 0}},
       {{1, 2, 3}, {4, 5, 6}}},
      {"a near pair in a vast extent",
       {{0, 0, 0, 0}, {1e16, 0, 0, 0}, {0, 4, 0, 0}, {0.0005, 0, 0, 0}}, {{1, 2, 3}, {4, 3, 2}}},
      // A subnormal cell size rounds: the last point lands beyond cell 100.
      {"an extent of subnormal cells",
       {{0, 0, 0, 0}, {250 * tiny, 0, 0, 0}, {0, 4, 0, 0}, {tiny, 4, 0, 0}}, {{1, 2, 3}, {4, 3, 2}}},
  };
  // Clusters of points a few thousandths apart (chains of near points, where the first
  // filed wins), named in order and out of it, and such chains straddling the lookup's
  // buckets.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const int kind : {0, 1, 2}) {
    std::mt19937 rng(static_cast<unsigned>(4 + kind));
    std::uniform_real_distribution<double> off(-0.0025, 0.0025);
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    const TerrainPoint centres[] = {{1, 1, 0, 0}, {1.5, 1.01, 0, 0}, {50, 50, 0, 0}, {100, 100, 0, 0}};
    const bool shuffled = kind == 1;
    Case c{kind == 0 ? "clusters, named in order" : shuffled ? "clusters, named out of order" : "lattice", {}, {}};
    for (int k = 0; k < 1210; ++k) {
      const TerrainPoint& o = centres[k % 4];
      // Ten points about each node of a 0.02 lattice, buckets about 0.01 wide.
      const double lx = (k / 10) % 11 * 0.02, ly = (k / 110) * 0.02;
      c.points.push_back(kind == 2 ? TerrainPoint{lx + jitter(rng), ly + jitter(rng), jitter(rng) * 0.5, 0}
                                   : TerrainPoint{o.X + off(rng), o.Y + off(rng), o.Z + off(rng) * 0.3, 0});
    }
    std::vector<std::int32_t> order(c.points.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::int32_t>(k + 1);
    if (shuffled) std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t k = 0; k + 2 < order.size(); k += 3) c.triangles.push_back({order[k], order[k + 1], order[k + 2]});
    all.push_back(std::move(c));
  }
  Observer observe;
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    auto build = [&] {
      auto m = std::make_unique<TriangleMesh>();
      std::vector<TerrainPoint> points(1);
      points.insert(points.end(), c.points.begin(), c.points.end());
      m->AddPoints(std::move(points));
      TriangleBuffer triangles(1);
      for (const auto& t : c.triangles) {
        triangles.push_back(CompactTriangle{t[0], t[1], t[2], 0x10 * static_cast<std::int32_t>(triangles.size())});
      }
      m->AddTriangles(std::move(triangles));
      for (std::int32_t n = 1; n <= m->TriangleCount(); ++n) {
        m->SetGroup(n, n % 2);
        m->SetSelected(n, n == 2);
      }
      return m;
    };
    auto numbers = build();
    auto records = build();
    Access::Expand(*records);
    ASSERT_TRUE(Access::Compact(*numbers));
    // An edge list asked for before the re-index holds the numbers of then: the full
    // records build it at the re-index, the numbers keep it asked for until it is read.
    numbers->GenerateEdgeList();
    records->GenerateEdgeList();
    host.ClearCalls();
    numbers->Reindex();
    const std::size_t boxes = host.calls("MessageBox").size();
    host.ClearCalls();
    records->Reindex();
    EXPECT_EQ(boxes, host.calls("MessageBox").size());
    const auto edges = [](const TriangleMesh& m) {
      std::vector<std::array<std::int32_t, 4>> e;
      for (std::int32_t i = 1; i <= m.EdgeCount(); ++i) {
        std::array<std::int32_t, 4> v{};
        m.GetEdge(i, v[0], v[1], v[2], v[3]);
        e.push_back(v);
      }
      return e;
    };
    EXPECT_EQ(edges(*numbers), edges(*records));
    EXPECT_EQ(Access::Compact(*numbers), Access::Compact(*records));
    EXPECT_TRUE(SameReading(observe.Of(*numbers), observe.Of(*records)));
  }
}

// A vertex stays a number only when it is its point bit for bit: a copy that differs
// in the sign of a zero is kept as a record, a NaN copied is the same NaN.
TEST(TriangleTableTest, OnlyExactCopiesStayNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    TerrainPoint point;   // point 1
    TerrainPoint vertex;  // V1 of the triangle, T its index
    bool compact;
  };
  const Case cases[] = {
      {"same", {0.5, 1, 2, 0}, {0.5, 1, 2, 1}, true},
      {"-0 for +0", {0, 1, 2, 0}, {-0.0, 1, 2, 1}, false},
      {"NaN copied", {nan, 1, 2, 0}, {nan, 1, 2, 1}, true},
      {"Z off by one step", {0.5, 1, 2, 0}, {0.5, 1, std::nextafter(2.0, 3.0), 1}, false},
      {"slot 0", {5, 5, 5, 0}, {0, 0, 0, 0}, true},
      {"slot 0, -0", {5, 5, 5, 0}, {0, -0.0, 0, 0}, false},
      {"beyond the table", {0.5, 1, 2, 0}, {0.5, 1, 2, 4}, false},
      {"negative", {0.5, 1, 2, 0}, {0.5, 1, 2, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh m;
    m.AddPoint(c.point.X, c.point.Y, c.point.Z);
    m.AddPoint(3, 0, 0);
    m.AddPoint(0, 3, 0);
    m.AddTriangle(c.vertex.X, c.vertex.Y, c.vertex.Z, static_cast<std::int32_t>(c.vertex.T), 3,
                  0, 0, 2, 0, 3, 0, 3);
    EXPECT_EQ(Access::Compact(m), c.compact);
    double v[9];
    m.GetTriangle(1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (int k = 0; k < 3; ++k) {
      const double want[3] = {c.vertex.X, c.vertex.Y, c.vertex.Z};
      EXPECT_EQ(std::bit_cast<std::uint64_t>(v[k]), std::bit_cast<std::uint64_t>(want[k]));
    }
    std::int32_t a = 0, b = 0, d = 0;
    m.GetTriangleIndexes(1, a, b, d);
    EXPECT_EQ(a, static_cast<std::int32_t>(c.vertex.T));
  }
}

}  // namespace triangle_table_test
}  // namespace mdv::terrain
