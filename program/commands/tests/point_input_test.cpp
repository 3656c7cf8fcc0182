// The point dialog: new and edited points, types and widths, the duplicate question,
// the next name, linked points in other models and the mouse buttons.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/point_input.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace point_input_test {

using terrain::PointList;

// Exercises the point dialog through scripted sessions and checks the points, copies and window
// state it leaves behind. Dialog queues a script under the form's name and then runs the
// InputPoint command, so the script plays the user while the form is open and the checks after it
// see the stored result. Env names the active model "A" and AddModel adds further models for the
// linked points. Answers to message boxes have to be queued before the click that raises them, and
// point indices count from 1.
struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallPointInput) {
    graf->Redraw();
    doc().ActiveMesh->Name = "A";
  }
  PointList& pt() { return *doc().ActiveMesh->pt; }
  // Returning a reference to a local shared pointer's target works because the collection keeps
  // the model alive. The active model stays the one it was.
  workspace::Mesh& AddModel(const std::string& name) {
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = name;
    m->pt = std::make_shared<PointList>();
    doc().MeshCollection.push_back(m);
    return *m;
  }
  // Opens the dialog for a new point (or the selected point) and runs the script.
  void Dialog(const char* mode, std::function<void(FPnt&)> script) {
    // Queued before the command runs, because the form opens inside RunSeam. The cast relies on
    // "FPnt" naming a form of that type.
    host.QueueFormScript("FPnt", [script](platform::Form& form) { script(static_cast<FPnt&>(form)); });
    graf->RunSeam(std::string("InputPoint(") + mode + ")");
  }
  std::string Prop(PointList& list, std::int32_t i, const char* key) {
    const base::Variant v = list.PointProperty(i, key);
    return v.IsEmpty() ? "<none>" : v.ToString();
  }
};

void Type(FPnt& f, int type) { f.Combo1.ListIndex(type); }

// Takes the text as typed, so a test can pass a decimal comma or leave a box empty.
void Coordinates(FPnt& f, const char* x, const char* y, const char* z) {
  f.Text2.Text(x);
  f.Text3.Text(y);
  f.Text4.Text(z);
}

TEST(PointDialog, NewPointsAreStoredAndTheNextNameOffered) {
  Env env;
  env.Dialog("New", [](FPnt& f) {
    EXPECT_EQ(f.Width(), PointDialogWidth(0));
    EXPECT_EQ(f.Text1.Text(), "1");  // the point count + 1
    EXPECT_TRUE(f.Command3.Visible());
    f.Text1.Text("12");
    // The comma is a decimal mark: "1,5" is stored as 1.5.
    Coordinates(f, "1,5", "2", "3");
    f.Text5.Text("kerb");
    f.Command1_Click();
    // The next name counts on from the name just stored, 12 + 1, not from the point count, which
    // would give 2.
    EXPECT_EQ(f.Text1.Text(), "13");
    EXPECT_TRUE(f.Visible());  // a new point leaves the dialog open
    Type(f, 1);
    EXPECT_EQ(f.Width(), PointDialogWidth(1));
    f.Text1.Text("");
    Coordinates(f, "5", "5", "5");
    f.Command1_Click();
    f.Command2_Click();
  });
  ASSERT_EQ(env.pt().Count(), 2);
  double x = 0, y = 0, z = 0;
  env.pt().GetPoint(1, x, y, z);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(env.Prop(env.pt(), 1, "Name"), "12");
  EXPECT_EQ(env.Prop(env.pt(), 1, "Dex"), "<none>");  // type 0 keeps no description
  EXPECT_EQ(env.Prop(env.pt(), 1, "Layer"), program::GetLangString(10192));
  EXPECT_EQ(env.Prop(env.pt(), 1, "LayerVisible"), "1");
  EXPECT_EQ(env.Prop(env.pt(), 2, "Name"), "2");  // an empty name: the index
  // The description was typed for the first point and is still in the box, so the second point, of
  // type 1, keeps it.
  EXPECT_EQ(env.Prop(env.pt(), 2, "Dex"), "kerb");
  EXPECT_EQ(env.Prop(env.pt(), 2, "Type"), "1");
  EXPECT_EQ(env.Prop(env.pt(), 2, "prj"), "0");
}

TEST(PointDialog, TypesSetWidthAndExclusionAndALinkNeedsTwoModels) {
  Env env;
  // Capturing by reference is fine here, as the script runs before Dialog returns.
  env.Dialog("New", [&](FPnt& f) {
    Type(f, 3);
    EXPECT_EQ(f.Triangolabile.Value(), 1);
    EXPECT_EQ(f.Width(), PointDialogWidth(3));
    // With model "A" alone there is nothing to link to: the type falls back to 0, and the
    // exclusion that type 3 had ticked is cleared with it.
    Type(f, 2);  // one model only
    EXPECT_EQ(f.Combo1.ListIndex(), 0);
    EXPECT_EQ(f.Triangolabile.Value(), 0);
    EXPECT_EQ(f.Width(), PointDialogWidth(0));
    f.Command2_Click();
  });
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  // atoi reads the leading digits of the message and stops at the first other character, so only
  // the message number is compared.
  EXPECT_EQ(std::atoi(env.host.calls("MessageBox")[0].args[0].c_str()), 10194);
  EXPECT_EQ(env.pt().Count(), 0);
  EXPECT_EQ(PointDialogWidth(2), 8745);
}

TEST(PointDialog, DuplicateQuestionNoStoresNothing) {
  Env env;
  env.pt().AddVertex(10, 10, 0, 0);
  // Answers are used in the order queued: No for the first click, Yes for the second. The new
  // point lies 0.0005 from the stored one, close enough to raise the question both times.
  env.host.QueueMessageBox(platform::kMbResNo);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.Dialog("New", [](FPnt& f) {
    Coordinates(f, "10.0005", "10", "1");
    f.Command1_Click();
    Coordinates(f, "10.0005", "10", "1");
    f.Command1_Click();
    f.Command2_Click();
  });
  // The point added at the start and the one confirmed with Yes; the refused one would make it 3.
  EXPECT_EQ(env.pt().Count(), 2);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u);
}

TEST(PointDialog, LinkedPointsGetCopiesInOtherModelsAndReplaceThemOnEdit) {
  Env env;
  workspace::Mesh& b = env.AddModel("B");
  env.AddModel("C");
  env.Dialog("New", [](FPnt& f) {
    EXPECT_EQ(f.Flex1.Rows(), 3);  // heading, then one row for each other model
    EXPECT_EQ(f.Flex1.ColComboList(1), "B|C");
    Type(f, 2);
    EXPECT_EQ(f.Width(), PointDialogWidth(2));
    Coordinates(f, "4", "5", "6");
    // Column 0 of the grid holds the elevation and column 1 the model, so the copy in "B" takes x
    // and y from the dialog but z 7.5 from its row.
    f.Flex1.TextMatrix(1, 0, "7,5");
    f.Flex1.TextMatrix(1, 1, "B");
    f.Flex1.TextMatrix(2, 0, "9");
    f.Flex1.TextMatrix(2, 1, "nowhere");  // no such model: skipped
    f.Command1_Click();
    f.Command2_Click();
  });
  ASSERT_EQ(env.pt().Count(), 1);
  ASSERT_EQ(b.pt->Count(), 1);
  const std::string handle = env.Prop(env.pt(), 1, "Handle");
  EXPECT_EQ(env.Prop(*b.pt, 1, "Handle"), handle);
  double x = 0, y = 0, z = 0;
  b.pt->GetPoint(1, x, y, z);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(z, 7.5);
  // The edit shows the linked elevation and re-applying replaces the copy.
  env.graf->CurrentSelection = {"pnt", "", 1, 1};
  env.Dialog("Edit", [](FPnt& f) {
    EXPECT_EQ(f.Caption(), program::GetLangString(10191));
    EXPECT_FALSE(f.Command3.Visible());
    EXPECT_EQ(f.Flex1.TextMatrix(1, 1), "B");
    EXPECT_EQ(f.Flex1.TextMatrix(1, 0), program::FormatNum(base::Variant(7.5)));
    f.Flex1.TextMatrix(1, 0, "8");
    f.Command1_Click();
    EXPECT_FALSE(f.Visible());  // an edit closes
  });
  // Still one point: the old copy went when the new one was added.
  ASSERT_EQ(b.pt->Count(), 1);
  b.pt->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 8);
  // Point and copy are tied by equal handles. The edit changes the point's handle, so the copy's
  // has to change with it.
  EXPECT_NE(env.Prop(env.pt(), 1, "Handle"), handle);
  EXPECT_EQ(env.Prop(*b.pt, 1, "Handle"), env.Prop(env.pt(), 1, "Handle"));
}

// A linked point's copies took its name in their surveys whatever those held. A name
// another point of a copy's survey holds is refused there as in the point's own, naming
// the survey, before anything changes; a copy that keeps its name keeps it.
TEST(PointDialog, LinkedCopiesTakeOnlyANameNoPointOfTheirSurveyHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> copies;  // the models of the grid's rows
    const char* refused;              // in the words of the box; empty: taken
  };
  // The cases share one open dialog, so a refusal that stored something would upset the counts of
  // the next. "Q" is free in B but held in C, and B must get nothing either. "P8" with B twice
  // fails though no point holds it yet, because the two copies would clash with each other. The
  // empty name becomes 3, as the survey has two points.
  const Case cases[] = {
      {"P7", {"B"}, "\"P7\" (B) 17170-"},
      {"Q", {"B", "C"}, "\"Q\" (C) 17170-"},
      {"", {"B"}, "\"3\" (B) 17170-"},  // an empty box takes 3
      {"P8", {"B", "B"}, "\"P8\" (B) 17170-"},
      {"P8", {"B", "C"}, ""},
  };
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    // Writes coordinates as whole numbers with the origin added back. The cast drops fractions, so
    // it suits only whole values like those used here.
    auto at = [&o](double x, double y, double z) {
      return std::to_string(static_cast<long long>(o.x + x)) + ";" + std::to_string(static_cast<long long>(o.y + y)) +
             ";" + std::to_string(static_cast<long long>(z));
    };
    // The points stand one unit apart in y and well away from the (4, 5) typed below, so they do
    // not coincide with the new point.
    auto named = [&](PointList& pt, std::vector<const char*> names) {
      for (const char* n : names) {
        pt.AddVertex(o.x + 50, o.y + 50 + pt.Count(), 3);
        pt.PointProperty(pt.Count(), "Name", base::Variant(std::string(n)));
      }
    };
    named(env.pt(), {"1", "2"});
    workspace::Mesh& b = env.AddModel("B");
    workspace::Mesh& c = env.AddModel("C");
    named(*b.pt, {"P7", "3"});
    named(*c.pt, {"Q"});
    env.Dialog("New", [&](FPnt& f) {
      Type(f, 2);
      for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.host.ClearCalls();
        f.Text1.Text(k.name);
        Coordinates(f, std::to_string(static_cast<long long>(o.x) + 4).c_str(),
                    std::to_string(static_cast<long long>(o.y) + 5).c_str(), "6");
        // Row 0 is the heading. Rows the case does not use are blanked, or they would keep the
        // entries of the case before.
        for (int row = 1; row < f.Flex1.Rows(); ++row) {
          const std::size_t r = static_cast<std::size_t>(row - 1);
          f.Flex1.TextMatrix(row, 0, r < k.copies.size() ? "7" : "");
          f.Flex1.TextMatrix(row, 1, r < k.copies.size() ? k.copies[r] : "");
        }
        f.Command1_Click();
        const auto boxes = env.host.calls("MessageBox");
        const bool refused = *k.refused != '\0';
        ASSERT_EQ(boxes.size(), refused ? 1u : 0u);
        if (refused) {
          // rfind with start 0 can match only at the beginning, so this tests that the message
          // starts with the expected words.
          EXPECT_EQ(boxes[0].args.at(0).rfind(k.refused, 0), 0u) << boxes[0].args.at(0);
        }
        // Refusals leave the starting counts of 2, 2 and 1; the last case adds one point to each
        // survey.
        EXPECT_EQ(env.pt().Count(), refused ? 2 : 3);
        EXPECT_EQ(b.pt->Count(), refused ? 2 : 3);
        EXPECT_EQ(c.pt->Count(), refused ? 1 : 2);
      }
      f.Command2_Click();
    });
    double x = 0, y = 0, z = 0;
    b.pt->GetPoint(3, x, y, z);
    EXPECT_EQ(at(x - o.x, y - o.y, z), at(4, 5, 7));
    EXPECT_EQ(env.Prop(*b.pt, 3, "Name"), "P8");
    EXPECT_EQ(env.Prop(*c.pt, 2, "Name"), "P8");
    // A survey that held the name twice already: the edit keeps the copy's name there.
    b.pt->PointProperty(1, "Name", base::Variant(std::string("P8")));
    env.host.ClearCalls();
    env.graf->CurrentSelection = {"pnt", "", 3, 3};
    env.Dialog("Edit", [](FPnt& f) {
      EXPECT_EQ(f.Text1.Text(), "P8");
      f.Flex1.TextMatrix(1, 0, "8");
      f.Command1_Click();
    });
    EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
    ASSERT_EQ(b.pt->Count(), 3);
    b.pt->GetPoint(3, x, y, z);
    EXPECT_EQ(at(x - o.x, y - o.y, z), at(4, 5, 8));
    EXPECT_EQ(env.Prop(*b.pt, 3, "Name"), "P8");
  }
}

TEST(PointDialog, MouseButtonsStoreTheRecordAndStartTheTool) {
  Env env;
  env.Dialog("New", [](FPnt& f) {
    Type(f, 1);
    f.Text1.Text("P9");
    // The scale is read from the leading number, so "2.5x" gives 2.5.
    f.Text6.Text("2.5x");
    f.Command3_Click();
  });
  const drawing_window::PointInputRecord& r = env.graf->PointInput;
  EXPECT_EQ(r.CaptureMode, "SELPT");
  EXPECT_EQ(r.Name, "P9");
  EXPECT_EQ(r.SymbolScale, 2.5);
  EXPECT_EQ(env.graf->Shape, 13);
  // The button only fills the record and starts the tool; no point is stored yet.
  EXPECT_EQ(env.pt().Count(), 0);
  // Closing changes nothing and starts no tool.
  env.graf->Shape = 0;
  env.Dialog("New", [](FPnt& f) { f.Command2_Click(); });
  EXPECT_EQ(env.graf->Shape, 0);
  EXPECT_EQ(env.pt().Count(), 0);
}

}  // namespace point_input_test
}  // namespace mdv::commands
