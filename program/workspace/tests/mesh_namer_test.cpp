// The namer of many new models against NewMeshName, the plain walk it must agree with.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "program/workspace/document.h"
#include "program/workspace/mesh.h"
#include "program/workspace/mesh_namer.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace mesh_namer_test {

// Runs of takes from several bases, interleaved, over collections that already hold
// names of the walks (in other cases, out of order, with gaps): each name given is the
// one NewMeshName gives on the collection as it stands.
TEST(MeshNamer, GivesWhatNewMeshNameGivesOneByOne) {
  const std::vector<std::string> bases = {
      "Sec #1", "DTM 1", "Sec 3", "12", "A 99999999999999999999", "ISO-qt: 109.99", "x", "-4", "Sec #0.5",
  };
  const std::vector<std::string> present = {"sec #2", "Sec #4", "SEC #7", "DTM2", "dtm 5", "13", "x1",
                                            "Sec4", "A1", "ISO-qt: 110", "-3", "Sec #1.5"};
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    testing::WorkspaceEnv env;
    Document d;
    for (const std::string& name : present) {
      if (rng() % 2 == 0) continue;
      auto m = std::make_shared<Mesh>();
      m->Name = name;
      d.MeshCollection.push_back(m);
    }
    MeshNamer namer(d);
    for (int k = 0; k < 120; ++k) {
      // Mostly one base, as a run of sections makes them; now and then another.
      const std::string& base = rng() % 4 == 0 ? bases[rng() % bases.size()] : bases[round % 2];
      const std::string want = d.NewMeshName(base);
      const std::string got = namer.Take(base);
      ASSERT_EQ(got, want) << base << " after " << k;
      auto m = std::make_shared<Mesh>();
      m->Name = got;
      d.MeshCollection.push_back(m);
    }
  }
}

}  // namespace mesh_namer_test
}  // namespace mdv::workspace
