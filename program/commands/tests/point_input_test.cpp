// The point dialog: new and edited points, types and widths, the duplicate question,
// the next name, linked points in other models and the mouse buttons.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/point_input.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace point_input_test {

using terrain::PointList;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallPointInput) {
    graf->Redraw();
    doc().ActiveMesh->Name = "A";
  }
  PointList& pt() { return *doc().ActiveMesh->pt; }
  workspace::Mesh& AddModel(const std::string& name) {
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = name;
    m->pt = std::make_shared<PointList>();
    doc().MeshCollection.push_back(m);
    return *m;
  }
  // Opens the dialog for a new point (or the selected point) and runs the script.
  void Dialog(const char* mode, std::function<void(FPnt&)> script) {
    host.QueueFormScript("FPnt", [script](platform::Form& form) { script(static_cast<FPnt&>(form)); });
    graf->RunSeam(std::string("InputPoint(") + mode + ")");
  }
  std::string Prop(PointList& list, std::int32_t i, const char* key) {
    const base::Variant v = list.PointProperty(i, key);
    return v.IsEmpty() ? "<none>" : v.ToString();
  }
};

void Type(FPnt& f, int type) { f.Combo1.ListIndex(type); }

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
    Coordinates(f, "1,5", "2", "3");
    f.Text5.Text("kerb");
    f.Command1_Click();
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
  EXPECT_EQ(env.Prop(env.pt(), 2, "Dex"), "kerb");
  EXPECT_EQ(env.Prop(env.pt(), 2, "Type"), "1");
  EXPECT_EQ(env.Prop(env.pt(), 2, "prj"), "0");
}

TEST(PointDialog, TypesSetWidthAndExclusionAndALinkNeedsTwoModels) {
  Env env;
  env.Dialog("New", [&](FPnt& f) {
    Type(f, 3);
    EXPECT_EQ(f.Triangolabile.Value(), 1);
    EXPECT_EQ(f.Width(), PointDialogWidth(3));
    Type(f, 2);  // one model only
    EXPECT_EQ(f.Combo1.ListIndex(), 0);
    EXPECT_EQ(f.Triangolabile.Value(), 0);
    EXPECT_EQ(f.Width(), PointDialogWidth(0));
    f.Command2_Click();
  });
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(std::atoi(env.host.calls("MessageBox")[0].args[0].c_str()), 10194);
  EXPECT_EQ(env.pt().Count(), 0);
  EXPECT_EQ(PointDialogWidth(2), 8745);
}

TEST(PointDialog, DuplicateQuestionNoStoresNothing) {
  Env env;
  env.pt().AddVertex(10, 10, 0, 0);
  env.host.QueueMessageBox(platform::kMbResNo);
  env.host.QueueMessageBox(platform::kMbResYes);
  env.Dialog("New", [](FPnt& f) {
    Coordinates(f, "10.0005", "10", "1");
    f.Command1_Click();
    Coordinates(f, "10.0005", "10", "1");
    f.Command1_Click();
    f.Command2_Click();
  });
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
  ASSERT_EQ(b.pt->Count(), 1);
  b.pt->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 8);
  EXPECT_NE(env.Prop(env.pt(), 1, "Handle"), handle);
  EXPECT_EQ(env.Prop(*b.pt, 1, "Handle"), env.Prop(env.pt(), 1, "Handle"));
}

TEST(PointDialog, MouseButtonsStoreTheRecordAndStartTheTool) {
  Env env;
  env.Dialog("New", [](FPnt& f) {
    Type(f, 1);
    f.Text1.Text("P9");
    f.Text6.Text("2.5x");
    f.Command3_Click();
  });
  const drawing_window::PointInputRecord& r = env.graf->PointInput;
  EXPECT_EQ(r.CaptureMode, "SELPT");
  EXPECT_EQ(r.Name, "P9");
  EXPECT_EQ(r.SymbolScale, 2.5);
  EXPECT_EQ(env.graf->Shape, 13);
  EXPECT_EQ(env.pt().Count(), 0);
  // Closing changes nothing and starts no tool.
  env.graf->Shape = 0;
  env.Dialog("New", [](FPnt& f) { f.Command2_Click(); });
  EXPECT_EQ(env.graf->Shape, 0);
  EXPECT_EQ(env.pt().Count(), 0);
}

}  // namespace point_input_test
}  // namespace mdv::commands
