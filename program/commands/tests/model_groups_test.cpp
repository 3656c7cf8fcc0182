// The model manager, run by its action string with its window driven by scripts: the
// group list and its class properties, the preview, and the model list's edits.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/install.h"
#include "program/commands/model_groups.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace model_groups_test {

// A 3 x 3 grid of points 10 apart (8 triangles); triangles 1-3 in group 5001, 4-6 in
// 5002, the rest in group 0.
std::shared_ptr<terrain::TriangleMesh> GroupedTin() {
  terrain::PointList pts;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) pts.AddVertex(i * 10, j * 10, 100 + i);
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  auto tin = std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
  for (std::int32_t i = 1; i <= tin->TriangleCount(); ++i) tin->SetGroup(i, i <= 3 ? 5001 : i <= 6 ? 5002 : 0);
  return tin;
}

struct Env : test::CommandEnv {
  std::shared_ptr<platform::HeadlessPictureBox> box = std::make_shared<platform::HeadlessPictureBox>(160, 120);

  Env() : CommandEnv(InstallCommands) {
    auto& d = graf->doc();
    d.MeshCollection.clear();
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = "alpha";
    m->Tr = GroupedTin();
    m->pt = std::make_shared<terrain::PointList>();
    m->pt->AddVertex(1, 2, 3);
    m->pt->AddVertex(4, 5, 6);
    m->Levels.push_back(std::make_shared<terrain::PointList>());
    d.MeshCollection.push_back(m);
    d.ActiveMesh = m;
  }
  terrain::TriangleMesh& tin() { return *doc().MeshCollection[0]->Tr; }
  // A second survey, after "alpha", with no data of its own.
  std::shared_ptr<workspace::Mesh> AddSurvey(const std::string& name) {
    auto other = std::make_shared<workspace::Mesh>();
    other->Name = name;
    doc().MeshCollection.push_back(other);
    return other;
  }
  void Run(const std::function<void(frmGroups&)>& script) {
    host.QueueFormScript("frmGroups", [&](platform::Form& form) {
      auto& f = static_cast<frmGroups&>(form);
      f.P3.Surface(box.get());
      script(f);
      f.P3.Surface(nullptr);
    });
    graf->DoAction("ID_Gruppi");
  }
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

TEST(ReadGroups, GroupsInOrderOfFirstAppearanceWithTheirStoredLook) {
  auto tin = GroupedTin();
  tin->SetGroup(1, 5002);  // 5002 now comes first
  tin->SetClassProperty("K5001-Color", base::Variant(std::int32_t{255}));
  tin->SetClassProperty("K5001-Alpha", base::Variant(std::int32_t{40}));
  tin->SetClassProperty("K5001-Texture", base::Variant(std::string("/x/rock.jpg")));
  tin->SetClassProperty("K5001-Hidden", base::Variant(std::int32_t{1}));
  tin->SetClassProperty("K5002-Color", base::Variant(std::string("not a number")));
  tin->SetClassProperty("K5002-Hidden", base::Variant(std::int32_t{0}));
  const std::vector<c3DProp> g = ReadGroups(*tin);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].Id, 5002);
  EXPECT_EQ(g[1].Id, 5001);
  EXPECT_EQ(g[2].Id, 0);
  EXPECT_EQ(g[1].Color, 255);
  EXPECT_EQ(g[1].Alpha, 40);
  EXPECT_EQ(g[1].Texture, "/x/rock.jpg");
  EXPECT_TRUE(g[1].Hidden);
  // An unreadable colour is passed over.
  EXPECT_EQ(g[0].Color, 0);
  EXPECT_FALSE(g[0].Hidden);
}

TEST(FrmGroups, ShowsCountsExtentsAndTheFirstGroupsPreview) {
  Env env;
  env.Run([&](frmGroups& f) {
    EXPECT_EQ(f.Combo2.List(0), "alpha");
    EXPECT_EQ(f.SelectedModel(), 1);
    EXPECT_EQ(f.Label7_0.Caption(), "2");
    EXPECT_EQ(f.Label7_1.Caption(), "8");
    EXPECT_EQ(f.Label7_2.Caption(), "9");
    EXPECT_EQ(f.Label7_3.Caption(), "1");
    EXPECT_EQ(f.Label7_4.Caption(), "0");
    EXPECT_EQ(f.Label7_1.ForeColor(), 0x0000FF);
    EXPECT_EQ(f.Label7_4.ForeColor(), -1);
    EXPECT_EQ(f.Flex.TextMatrix(1, 2), program::FormatNum(base::Variant(20.0)));
    EXPECT_EQ(f.Flex.TextMatrix(3, 3), program::FormatNum(base::Variant(2.0)));
    ASSERT_EQ(f.Combo1.ListCount(), 3);
    EXPECT_EQ(f.Combo1.List(0), "5001");
    EXPECT_EQ(f.Combo1.List(2), "0");
    EXPECT_FALSE(f.Command3.Enabled());
    ASSERT_NE(f.Preview(), nullptr);
    EXPECT_EQ(f.Preview()->TriangleCount(), 3);
    EXPECT_EQ(f.Viewer().Count, 1);
    f.Combo1.UserSelect(1);
    EXPECT_EQ(f.Preview()->TriangleCount(), 3);
    f.Check1.UserClick();
    EXPECT_EQ(f.Viewer().RenderMode, drawing::kRenderFlat);
  });
}

TEST(FrmGroups, GroupLooksReachTheTinOnlyThroughApply) {
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "applied" : "closed without applying");
    Env env;
    env.host.QueueColor(0x00FF00);
    env.Run([&](frmGroups& f) {
      f.Combo1.UserSelect(1);  // group 5002
      f.Command2.UserClick();
      EXPECT_EQ(f.Label3.BackColor(), 0x00FF00);
      EXPECT_TRUE(f.Command3.Enabled());
      for (std::int32_t t = 1; t <= f.Preview()->TriangleCount(); ++t) EXPECT_EQ(f.Preview()->Color(t), 0x00FF00);
      f.Check2.UserClick();
      f.Alpha.UserScroll(35);
      EXPECT_EQ(f.Label5.Caption(), "35%");
      if (apply) {
        f.Command3.UserClick();
        EXPECT_FALSE(f.Command3.Enabled());
      }
      f.Command4.UserClick();
    });
    const terrain::TriangleMesh& tin = env.tin();
    if (!apply) {
      EXPECT_TRUE(tin.ClassProperty("K5002-Color").IsEmpty());
      continue;
    }
    EXPECT_EQ(tin.ClassProperty("K5002-Color").ToDouble(), 0x00FF00);
    EXPECT_EQ(tin.ClassProperty("K5002-Alpha").ToDouble(), 35);
    EXPECT_EQ(tin.ClassProperty("K5002-Hidden").ToDouble(), 1);
    EXPECT_EQ(tin.ClassProperty("K5001-Hidden").ToDouble(), 0);
    EXPECT_EQ(tin.ClassProperty("K5001-Texture").ToString(), "");
  }
}

TEST(FrmGroups, CancelledColourAndRandomColoursAndTextures) {
  Env env;
  env.host.QueueColor(-1);
  env.host.QueueFileDialog({true, env.dir.path() + "/missing.jpg", 1});
  env.Run([&](frmGroups& f) {
    f.Command2.UserClick();
    EXPECT_EQ(f.Groups()[0].Color, 0);
    EXPECT_FALSE(f.Command3.Enabled());
    f.Command1.UserClick();  // a file that is not there is not taken
    EXPECT_EQ(f.Groups()[0].Texture, "");
    f.Command6.UserClick();
    for (const c3DProp& g : f.Groups()) {
      for (int shift : {0, 8, 16}) {
        const int channel = (g.Color >> shift) & 0xFF;
        EXPECT_GE(channel, 1);
        EXPECT_LE(channel, 255);
      }
    }
    EXPECT_EQ(f.Label3.BackColor(), f.Groups()[0].Color);
  });
}

TEST(FrmGroups, ModelsAreMadeDuplicatedDeletedAndEmptiedInPart) {
  Env env;
  env.host.QueueInputBox("alpha");   // new: the same name again gives the next free one
  env.host.QueueInputBox("");        // new: cancelled
  env.host.QueueInputBox("beta");    // duplicate
  env.Run([&](frmGroups& f) {
    f.cNew.UserClick();
    f.cNew.UserClick();
    f.cDup.UserClick();
    ASSERT_EQ(f.Combo2.ListCount(), 3);
    EXPECT_EQ(f.Combo2.List(1), "alpha1");
    EXPECT_EQ(f.Combo2.List(2), "beta");
    // Emptying the selected model's TIN leaves its points and contour lines.
    f.Command5_1.UserClick();
    EXPECT_EQ(f.Label7_1.Caption(), "0");
    EXPECT_EQ(f.Label7_1.ForeColor(), 0x808080);
    f.Combo2.UserEdit("renamed");
  });
  auto& coll = env.doc().MeshCollection;
  ASSERT_EQ(coll.size(), 3u);
  EXPECT_EQ(coll[0]->Name, "renamed");
  EXPECT_EQ(coll[0]->Tr->TriangleCount(), 0);
  EXPECT_EQ(coll[0]->pt->Count(), 2);
  EXPECT_EQ(coll[0]->Levels.size(), 1u);
  EXPECT_EQ(coll[1]->Tr->TriangleCount(), 0);
  // The duplicate has its own copies.
  EXPECT_EQ(coll[2]->Tr->TriangleCount(), 8);
  EXPECT_EQ(coll[2]->pt->Count(), 2);
  EXPECT_NE(coll[2]->pt, coll[0]->pt);
  EXPECT_EQ(env.doc().DtmCombo.items.size(), 3u);
}

// A name typed to the end that another survey has, then Enter, left the survey named
// with the part typed before it ("DTM ") and said nothing; a new survey under a taken
// name was renamed silently. The old name stays and a box says the name is taken; the
// survey's own name in other letters is no other survey's.
TEST(FrmGroups, ATakenNameKeepsTheOldOneAndIsSaid) {
  const struct {
    std::vector<const char*> typed;
    bool enter;  // else the box is left
    const char* name;
    bool said;
  } cases[] = {
      {{"D", "DT", "DTM", "DTM ", "DTM 2"}, true, "alpha", true},
      {{"D", "DT", "DTM", "DTM ", "dtm 2"}, false, "alpha", true},
      {{"Alpha"}, true, "Alpha", false},
      {{"ALPHA"}, false, "ALPHA", false},
      {{"r", "ro", "road"}, true, "road", false},
      {{"r", ""}, true, "alpha", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.back());
    Env env;
    env.AddSurvey("DTM 2");
    env.Run([&](frmGroups& f) {
      for (const char* t : c.typed) f.Combo2.UserEdit(t);
      if (c.enter) {
        int key = 13;
        EXPECT_FALSE(f.Combo2.UserKeyPress(key));  // no beep, no other use of the key
      } else {
        f.Combo2.LostFocus();
      }
      EXPECT_EQ(f.Combo2.Text(), c.name);
      EXPECT_EQ(f.Combo2.List(0), c.name);
      EXPECT_EQ(f.Combo2.List(1), "DTM 2");
      EXPECT_EQ(f.Combo2.ListIndex(), 0);
    });
    EXPECT_EQ(env.doc().MeshCollection[0]->Name, c.name);
    EXPECT_EQ(env.Said(12694), c.said);
  }
  // New and Duplicate under a taken name: the next free one, and said so.
  Env env;
  env.host.QueueInputBox("ALPHA");
  env.host.QueueInputBox("alpha1");
  env.Run([&](frmGroups& f) {
    f.cNew.UserClick();
    EXPECT_EQ(f.Combo2.List(1), "ALPHA1");
    EXPECT_TRUE(env.Said(12695));
    env.host.ClearCalls();
    f.cDup.UserClick();
    EXPECT_EQ(f.Combo2.List(2), "alpha2");
    EXPECT_TRUE(env.Said(12695));
  });
}

// Lines drawn on a section are linked to it by its name: a renamed section keeps
// them, and a rename that ends on a taken name gives them back the old one.
TEST(FrmGroups, ARenamedSectionKeepsTheLinesDrawnOnIt) {
  const struct {
    std::vector<const char*> typed;
    const char* name;
  } cases[] = {
      {{"A", "Ax", "Axis A-B"}, "Axis A-B"},
      {{"D", "DT", "DTM", "DTM ", "DTM 2"}, "alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.AddSurvey("DTM 2");
    env.doc().MeshCollection[0]->Model = "Section";
    auto line = std::make_shared<terrain::PointList>();
    line->AddVertex(0.5, 1, 0);
    line->AddVertex(2.5, 1.5, 0);
    line->Tag = base::Variant("alpha");
    auto plan = std::make_shared<terrain::PointList>();
    plan->Tag = base::Variant("Alphabet");
    env.doc().DrawingObjects = {line, plan};
    env.Run([&](frmGroups& f) {
      for (const char* t : c.typed) f.Combo2.UserEdit(t);
      int key = 13;
      f.Combo2.UserKeyPress(key);
    });
    EXPECT_EQ(env.doc().MeshCollection[0]->Name, c.name);
    EXPECT_EQ(line->Tag.ToString(), c.name);
    EXPECT_EQ(plan->Tag.ToString(), "Alphabet");
  }
}

// In the manager shown without a modal loop a rename takes its own snapshot: one that
// ended on a taken name kept it and marked the project changed, with nothing changed.
TEST(FrmGroups, ARenameEndingOnTheOldNameLeavesNoUndoStep) {
  const struct {
    std::vector<const char*> typed;
    const char* name;
    int steps;
  } cases[] = {
      {{"D", "DT", "DTM", "DTM ", "DTM 2"}, "alpha", 0},
      {{"alpha1", "alpha"}, "alpha", 0},
      {{"r", "ro", "road"}, "road", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.back());
    Env env;
    env.AddSurvey("DTM 2");
    env.doc().ProjectChanged = false;
    const int undo = env.doc().UndoPosition();
    std::unique_ptr<frmGroups> window;
    env.host.QueueFormScript("frmGroups", [&](platform::Form& form) {
      auto& f = static_cast<frmGroups&>(form);
      for (const char* t : c.typed) f.Combo2.UserEdit(t);
      f.Combo2.LostFocus();
    });
    ShowModelManagerModeless(env.doc(), window);
    EXPECT_EQ(env.doc().MeshCollection[0]->Name, c.name);
    EXPECT_EQ(env.doc().UndoPosition(), undo + c.steps);
    EXPECT_EQ(env.doc().ProjectChanged, c.steps > 0);
  }
}

TEST(FrmGroups, DeletingRefusesTheLastModelAndMovesTheActiveOne) {
  Env env;
  env.Run([&](frmGroups& f) { f.cDel.UserClick(); });
  EXPECT_TRUE(env.Said(10224));
  EXPECT_EQ(env.doc().MeshCollection.size(), 1u);
  const auto other = env.AddSurvey("other");
  // The deleted survey's label and bound line go with it (never drawn again, they
  // would open as damage); a text of no survey stays.
  workspace::Document& d = env.doc();
  const std::string alpha = d.MeshCollection[0]->Id;
  for (const bool bound : {true, false}) {
    auto text = std::make_shared<workspace::cObj>();
    text->ClassType = "txt";
    text->IsPrivate = bound;
    text->LinkedMesh = bound ? alpha : "";
    d.DrawingObjects.emplace_back(text);
  }
  auto line = std::make_shared<terrain::PointList>();
  line->AddVertex(0, 0, 0);
  line->AddVertex(1, 1, 0);
  workspace::BindToSurvey(*line, alpha);
  d.DrawingObjects.emplace_back(line);
  env.host.QueueMessageBox(platform::kMbResNo);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.Run([&](frmGroups& f) {
    f.cDel.UserClick();
    EXPECT_EQ(f.Combo2.ListCount(), 2);
    EXPECT_EQ(d.DrawingObjects.size(), 3u);
    f.cDel.UserClick();
    EXPECT_EQ(f.Combo2.ListCount(), 1);
  });
  ASSERT_EQ(d.MeshCollection.size(), 1u);
  EXPECT_EQ(d.MeshCollection[0], other);
  EXPECT_EQ(d.ActiveMesh, other);
  ASSERT_EQ(d.DrawingObjects.size(), 1u);
  EXPECT_FALSE(std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[0])->IsPrivate);
  d.SavePrj(env.dir.File("left.mdv"), false);
  env.host.ClearCalls();
  EXPECT_EQ(d.OpenPrj(env.dir.File("left.mdv"), false), workspace::OpenResult::kOpened);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
}

// The survey manager's own id ran a target nothing connected: it did nothing. It shows
// the manager without a modal loop and without an undo snapshot, on the project's models.
TEST(ModelManager, ItsIdShowsTheManagerModelessOnTheProjectsModels) {
  Env env;
  std::vector<std::string> listed;
  env.host.QueueFormScript("frmGroups", [&](platform::Form& form) {
    auto& f = static_cast<frmGroups&>(form);
    for (int i = 0; i < f.Combo2.ListCount(); ++i) listed.push_back(f.Combo2.List(i));
  });
  const int undo = env.doc().UndoPosition();
  platform::CommandBars bars;
  platform::CommandControl control(bars, platform::CommandType::kButton, 10855);
  env.graf->Doaction_Execute(control);
  EXPECT_EQ(listed, std::vector<std::string>{"alpha"});
  const auto shown = env.host.calls("ShowForm");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().args, (std::vector<std::string>{"frmGroups", "0"}));
  EXPECT_EQ(env.doc().UndoPosition(), undo);
}

}  // namespace model_groups_test
}  // namespace mdv::commands
