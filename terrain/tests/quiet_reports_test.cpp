// The library's long steps that cannot stop report as they go, without reading the Esc
// key: a survey's names put together for a save, the re-index of a large TIN, its
// volume, the hand-over of a triangulation's triangles.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "platform/scripted_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// A jittered grid of side x side points at a national-grid origin, named by number.
std::shared_ptr<PointList> Survey(int side) {
  std::vector<std::array<double, 3>> xyz;
  for (int k = 0; k < side * side; ++k) {
    const double x = (k % side) * 0.316 + 0.05 * ((k * 7919) % 13) / 13;
    const double y = (k / side) * 0.316 + 0.05 * ((k * 104729) % 11) / 11;
    xyz.push_back({1.5e6 + x, 5e6 + y, 400 + 0.01 * x});
  }
  auto list = std::make_shared<PointList>();
  const std::string_view keys[] = {"Name"};
  list->AddVertices(xyz, keys, [](std::int32_t row, std::size_t) { return base::Variant(row); });
  return list;
}

std::unique_ptr<TriangleMesh> Tin(PointList& points) {
  Triangulator t;
  t.Initialise(points, nullptr);
  return t.GetTriangleMesh();
}

TEST(QuietReports, LongStepsThatCannotStopReportWithoutReadingTheKey) {
  platform::ScriptedHost host;
  platform::ScopedHost scope{host};
  Status status;
  status.Listen();
  int reports = 0;
  std::int32_t counted = -1;  // the percentage counted once the triangles go, -1 every one
  bool saving = false;
  status.Progress = [&](std::int32_t percent) { reports += counted < 0 || (saving && percent == counted); };
  status.StatusPhase = [&](const std::string& code) { saving = saving || code == "SAVING_TRIANGLES"; };

  const std::shared_ptr<PointList> survey = Survey(300);
  std::unique_ptr<TriangleMesh> fresh = Tin(*survey);
  ASSERT_TRUE(fresh);
  // The same TIN as loose triangles: the re-index files their corners by place.
  TriangleMesh loose;
  for (std::int32_t t = 1; t <= fresh->TriangleCount(); ++t) {
    double p[9];
    fresh->GetTriangle(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    loose.AddTriangle(p[0], p[1], p[2], 0, p[3], p[4], p[5], 0, p[6], p[7], p[8], 0);
  }
  struct Case {
    const char* name;
    std::function<void()> run;
    int least;  // the reports due when every one is: each part of the work reports
    std::int32_t percent = -1;
    bool quiet = true;  // no report of the run reads the key (the insertion's do)
  };
  const Case cases[] = {
      {"a survey's names put together for a save",
       [&] {
         std::ostringstream out;
         survey->SaveToStream(out);
       },
       5},
      // Two while the triangles are read, two while they are filed, one before the
      // tables are rebuilt.
      {"the re-index of a fresh TIN", [&] { fresh->Reindex(); }, 5},
      {"the re-index of loose triangles", [&] { loose.Reindex(); }, 5},
      {"the volume of a TIN", [&] { fresh->Volume(0); }, 2},
      // After the sort on the threads (and each round of merges, none at this size).
      {"a search for points near each other", [&] { survey->CheckForDuplicates(0.001, false, false); }, 1},
      // Twice while the triangles are handed over, at 99 until the mesh is whole.
      {"a TIN's triangles handed over", [&] { ASSERT_TRUE(Tin(*survey)); }, 2, 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.AdvanceClock(1000);
    host.SetClockStep(1000);  // every report is due
    host.ClearCalls();
    reports = 0;
    counted = c.percent;
    saving = false;
    c.run();
    EXPECT_GE(reports, c.least);
    EXPECT_TRUE(!c.quiet || host.calls("EscKeyDown").empty());
  }
  // Fewer names than a bar is kept alive for (but more than one report's worth): none.
  const std::shared_ptr<PointList> small = Survey(150);
  host.AdvanceClock(1000);
  reports = 0;
  counted = -1;
  std::ostringstream out;
  small->SaveToStream(out);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(fresh->PointCount(), 300 * 300);
  EXPECT_EQ(loose.PointCount(), 300 * 300);
}

}  // namespace
}  // namespace mdv::terrain
