// "Triangulation"'s "3D preview..." step, run once the command has returned: Esc stops
// the preview's build and leaves the preview as it was, the new TIN made. At the origin and at national-grid
// origins.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "drawing/canvas/daviv3i.h"
#include "platform/host_objects.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace preview_step_test {

// A host that presses Esc at every look once `armed`.
struct EscHost : platform::ScriptedHost {
  using ScriptedHost::ScriptedHost;
  bool armed = false;
  int looks = 0;
  bool EscKeyDown() override {
    const bool queued = ScriptedHost::EscKeyDown();
    looks += armed;
    return armed || queued;
  }
};

struct Env : test::BasicCommandEnv<EscHost> {
  std::shared_ptr<platform::HeadlessPictureBox> box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
  Env() : BasicCommandEnv(InstallCommands) {
    graf->P3D.Surface(box.get());
    graf->preview3d().BoxReady();
    graf->P3D.Visible(true);
    // The key is pressed once the command says it builds the preview.
    graf->OnStatus = [this](std::int32_t index, const std::string& text, bool) {
      if (index == 2 && text.rfind("10755", 0) == 0) host.armed = true;
    };
  }
};

// About 24,000 triangles (a preview thinned whole) of curved ground, jittered 1 m apart.
std::shared_ptr<terrain::PointList> Survey(test::Origin o) {
  auto pts = std::make_shared<terrain::PointList>();
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int j = 0; j < 110; ++j)
    for (int i = 0; i < 110; ++i) {
      const double x = i + jitter(rng), y = j + jitter(rng);
      pts->AddVertex(x + o.x, y + o.y, 100 + 3 * std::sin(x / 9) * std::cos(y / 13));
    }
  return pts;
}

TEST(PreviewStep, EscInTheTriangulationsPreviewStepKeepsThePreviewAndTheNewTin) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    env.doc().ActiveMesh->pt = Survey(o);
    env.graf->DoAction("ID_Triangolazione");
    ASSERT_TRUE(env.doc().ActiveMesh->Tr);
    EXPECT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 23000);
    // A TIN this large has its preview built once the command has returned.
    EXPECT_EQ(env.host.looks, 0);
    env.host.AdvanceClock(1000);
    // The build looked once and stopped: the preview still empty.
    EXPECT_EQ(env.host.looks, 1);
    EXPECT_EQ(env.graf->preview3d().Viewer()->Count, 0);
    env.host.armed = false;
    env.graf->DoAction("ID_Aggiorna3D");
    ASSERT_EQ(env.graf->preview3d().Viewer()->Count, 1);
    EXPECT_GT(env.graf->preview3d().Viewer()->SceneObjectAt(1).PolyCount(), 17000);
  }
}

}  // namespace preview_step_test
}  // namespace mdv::commands
