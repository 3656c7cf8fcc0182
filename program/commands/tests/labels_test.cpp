// Labels: point and contour labels from the dialog, dynamic labels and slopes along two
// picked points, the contour label size, and the dialog's sample placement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/labels.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace labels_test {

using test::ScratchDir;
using workspace::cObj;

// Runs the label commands against a scripted host and checks the text objects they leave in the
// document. A test queues the host's answers first, then fires the action or seam that uses them,
// and reads the result back from the drawing objects, the settings store or the undo position. The
// fixture starts from three points with uneven properties, so a label kind that skips points
// lacking its text gives a different count from one that labels them all. The label request and
// the picked 3D points are shared outside the fixture, so they are reset on construction, and the
// points are cleared again on destruction.
struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallLabelCommands) {
    graf->Redraw();  // sets the decimals FormatNum writes
    LabelRequest = {};
    program::ClearPoints3D();
    terrain::PointList& pt = *doc().ActiveMesh->pt;
    // Three points; the second has neither name nor description.
    pt.AddVertex(1, 2, 3.25);
    pt.PointProperty(1, "Name", base::Variant(std::string("P1")));
    pt.PointProperty(1, "Dex", base::Variant(std::string("  well ")));
    pt.AddVertex(4, 5, 6.5);
    pt.AddVertex(7, 8, 9.75);
    pt.PointProperty(3, "Name", base::Variant(std::string("P3")));
  }
  ~Env() {
    program::ClearPoints3D();
  }

  // Text objects with that Bitmap, in drawing order.
  std::vector<std::shared_ptr<cObj>> Labels(const std::string& kind) {
    std::vector<std::shared_ptr<cObj>> out;
    for (const auto& o : doc().DrawingObjects) {
      // The comparison is exact, so "PTNAME" and "ptname" are counted apart; the test with another
      // model's label relies on this.
      if (const auto* c = std::get_if<std::shared_ptr<cObj>>(&o); c && (*c)->Bitmap == kind) out.push_back(*c);
    }
    return out;
  }
  std::vector<std::string> Texts(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& c : Labels(kind)) out.push_back(c->Text);
    return out;
  }
  // Runs the dialog: chooses a kind and presses one of its buttons.
  void Dialog(int kind, void (fEtichi::*button)()) {
    // The script has to be queued before the action below, which opens the form and runs it. Kind
    // and button are captured by value.
    host.QueueFormScript("fEtichi", [=](platform::Form& form) {
      auto& f = static_cast<fEtichi&>(form);
      f.Combo1.ListIndex(kind);
      (f.*button)();
    });
    graf->DoAction("ID_Etichette");
  }
};

// Contour lines x = 0, 10, 20 from y -5 to 5 at elevations 10, 20, 30.
void AddContours(workspace::Mesh& m) {
  // Neighbouring lines are 10 apart in x and 10 apart in elevation, so the slope between them is
  // exactly 100 percent.
  for (int k = 0; k < 3; ++k) {
    auto l = std::make_shared<terrain::PointList>();
    l->Model = terrain::tdCurveLevel;
    l->Elevation = 10.0 * (k + 1);
    // The vertex at y -5 comes first, and the contour label is expected at this end of the line.
    l->AddVertex(10.0 * k, -5, l->Elevation);
    l->AddVertex(10.0 * k, 5, l->Elevation);
    m.Levels.push_back(l);
  }
}

TEST(Labels, PointKindsOnePerPointWithTextTheirLayerAndTheModel) {
  struct Case {
    int kind;
    const char* name;
    const char* layer_key;  // "" when the layer stays the current one
    std::vector<std::string> texts;
  };
  // Kind 0 passes over the second point, which has no name. Kind 2 finds one description and trims
  // "  well " to "well". Kinds 1 and 3 need no property, so they label all three points.
  const std::vector<Case> cases = {
      {0, "ptname", "ETI-NOME", {"P1", "P3"}},
      {1, "ptelev", "ETI-QT", {"3.25", "6.50", "9.75"}},  // the window's two decimals
      {2, "ptdex", "ETI-DEX", {"well"}},
      {3, "ptcoord", "", {"1.00,2.00", "4.00,5.00", "7.00,8.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    // Stored before the dialog opens, and different from the default colour 0xFF0000, so a label
    // coloured 255 must have taken it from the settings.
    env.store.Save(program::kAppKey, "etichi", "FontColor", "255");
    env.Dialog(c.kind, &fEtichi::Command1_Click);
    EXPECT_EQ(env.Texts(c.name), c.texts);
    const auto labels = env.Labels(c.name);
    // Stops here when nothing was made, since front() on an empty vector is undefined.
    ASSERT_FALSE(labels.empty());
    const cObj& o = *labels.front();
    EXPECT_EQ(o.ClassType, "TXT");
    EXPECT_EQ(o.LinkedMesh, env.doc().ActiveMesh->Id);
    EXPECT_TRUE(o.IsPrivate);
    EXPECT_EQ(o.Color, 255);
    EXPECT_EQ(o.FontName, "Tahoma");
    EXPECT_EQ(o.XPos, 1);
    EXPECT_EQ(o.FillColor, 0);
    if (*c.layer_key != '\0') {
      for (const program::LayerRecord& l : program::LayerTable)
        if (l.Key == c.layer_key) {
          EXPECT_EQ(o.Layer, l.Caption);
        }
    }
  }
}

TEST(Labels, GeneratingTwiceKeepsOneSetAndOtherModelsAndKindsStay) {
  Env env;
  workspace::Document& d = env.doc();
  // Kind and class match the generated labels except for letter case, which leaves the linked
  // model as the real difference that must protect this object from replacement and deletion.
  auto foreign = std::make_shared<cObj>();
  foreign->ClassType = "txt";  // a label of another model, written in another case
  foreign->Bitmap = "PTNAME";
  foreign->LinkedMesh = "another model";
  d.DrawingObjects.emplace_back(foreign);
  env.Dialog(1, &fEtichi::Command1_Click);
  env.Dialog(0, &fEtichi::Command1_Click);
  env.Dialog(0, &fEtichi::Command1_Click);
  // Two of the three points have names, so a second run that added instead of replacing would give
  // 4.
  EXPECT_EQ(env.Texts("ptname").size(), 2u);
  EXPECT_EQ(env.Texts("ptelev").size(), 3u);
  EXPECT_EQ(env.Labels("PTNAME").size(), 1u);
  // Delete removes that kind of this model only.
  const int undo = d.UndoPosition();
  env.Dialog(0, &fEtichi::Command4_Click);
  EXPECT_TRUE(env.Texts("ptname").empty());
  EXPECT_EQ(env.Texts("ptelev").size(), 3u);
  EXPECT_EQ(env.Labels("PTNAME").size(), 1u);
  // Deleting must record an undo step, so the position has to move past the one taken just before.
  EXPECT_GT(d.UndoPosition(), undo);
}

TEST(Labels, CancelAndSaveDefaultsGenerateNothingSaveWritesTheSettings) {
  Env env;
  const std::size_t objects = env.doc().DrawingObjects.size();
  const int undo = env.doc().UndoPosition();
  env.Dialog(0, &fEtichi::Command2_Click);
  // The font and colour answers wait in the host until the two cmd_Click calls inside the script
  // ask for them.
  env.host.QueueFont({true, {"Verdana", 12}});
  env.host.QueueColor(0x00FF00);
  env.host.QueueFormScript("fEtichi", [](platform::Form& form) {
    auto& f = static_cast<fEtichi&>(form);
    EXPECT_EQ(f.lblFont.Caption(), "1 Tahoma");  // nothing stored yet: the defaults
    EXPECT_EQ(f.Label1.BackColor(), 0xFF0000);
    f.cmd_Click(0);
    f.cmd_Click(1);
    EXPECT_EQ(f.lblFont.Caption(), "12 Verdana");
    f.Command3_Click();
  });
  env.graf->DoAction("ID_Etichette");
  EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
  EXPECT_EQ(env.doc().UndoPosition(), undo);
  EXPECT_EQ(env.store.Get(program::kAppKey, "etichi", "FontName", ""), "Verdana");
  EXPECT_EQ(env.store.Get(program::kAppKey, "etichi", "FontSize", ""), "12");
  // The colour is stored as decimal text: 0x00FF00 becomes "65280".
  EXPECT_EQ(env.store.Get(program::kAppKey, "etichi", "FontColor", ""), std::to_string(0x00FF00));
  // The next opening reads them back; a comma in a stored size is the decimal point, as
  // in every number typed (it had ended the size: 2).
  env.store.Save(program::kAppKey, "etichi", "FontSize", "2,5");
  env.host.QueueFormScript("fEtichi", [](platform::Form& form) {
    EXPECT_EQ(static_cast<fEtichi&>(form).lblFont.Caption(), "2.5 Verdana");
  });
  env.graf->DoAction("ID_Etichette");
}

TEST(Labels, DraggedSampleIsKeptAsTheOffsetAndPlacedThereNextTime) {
  Env env;
  // Declared outside both scripts because the second dialog is compared with where the first one
  // left the sample.
  float left = 0, top = 0;
  env.host.QueueFormScript("fEtichi", [&](platform::Form& form) {
    auto& f = static_cast<fEtichi&>(form);
    EXPECT_EQ(f.Label3.Caption(), LabelSample(0));
    // At first the sample's bottom-left corner is on the anchor.
    EXPECT_FLOAT_EQ(f.SampleLeft(), f.AnchorX());
    EXPECT_FLOAT_EQ(f.SampleTop() + f.SampleHeight(), f.AnchorY());
    // A press beside the sample drags nothing.
    f.P_MouseDown(1, 0, f.SampleLeft() - 5, f.SampleTop());
    f.P_MouseUp(1, 0, 1, 1);
    EXPECT_FLOAT_EQ(f.SampleLeft(), f.AnchorX());
    // The grip point inside the sample is kept during the drag: pressed at offset (3, 2) and
    // released at (23, 32), the corner lands at (20, 30).
    f.P_MouseDown(1, 0, f.SampleLeft() + 3, f.SampleTop() + 2);
    EXPECT_FALSE(f.Label3.Visible());
    f.P_MouseUp(1, 0, 23, 32);
    EXPECT_TRUE(f.Label3.Visible());
    left = f.SampleLeft();
    top = f.SampleTop();
    EXPECT_FLOAT_EQ(left, 20);
    EXPECT_FLOAT_EQ(top, 30);
    f.Command1_Click();
  });
  env.graf->DoAction("ID_Etichette");
  EXPECT_EQ(LabelRequest.Answer, "OK");
  env.host.QueueFormScript("fEtichi", [&](platform::Form& form) {
    auto& f = static_cast<fEtichi&>(form);
    EXPECT_FLOAT_EQ(f.SampleLeft(), left);
    EXPECT_FLOAT_EQ(f.SampleTop(), top);
    // A drop beyond the preview keeps the sample inside it.
    f.P_MouseDown(1, 0, left + 1, top + 1);
    f.P_MouseUp(1, 0, -500, -500);
    EXPECT_FLOAT_EQ(f.SampleLeft(), 0);
    EXPECT_FLOAT_EQ(f.SampleTop(), 0);
  });
  env.graf->DoAction("ID_Etichette");
}

TEST(Labels, ContourLabelsOnePerLineAboveItsPointAndAnOtherKindOnlyRedraws) {
  Env env;
  AddContours(*env.doc().ActiveMesh);
  env.Dialog(4, &fEtichi::Command1_Click);
  const auto labels = env.Labels("levels");
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(env.Texts("levels"), (std::vector<std::string>{"10.0", "20.0", "30.0"}));
  EXPECT_EQ(labels[1]->XPos, 10);
  // The label stands one text height above the line's first vertex, which is at y -5.
  EXPECT_DOUBLE_EQ(labels[1]->YPos, -5 + labels[1]->Height);
  for (const program::LayerRecord& l : program::LayerTable)
    if (l.Key == "ISOL") {
      EXPECT_EQ(labels[0]->Layer, l.Caption);
    }
  const std::size_t objects = env.doc().DrawingObjects.size();
  env.host.QueueFormScript("fEtichi", [](platform::Form& form) {
    auto& f = static_cast<fEtichi&>(form);
    // With no kind selected, pressing the same button must add no objects.
    f.Combo1.ListIndex(-1);
    f.Command1_Click();
  });
  env.graf->DoAction("ID_Etichette");
  EXPECT_EQ(env.doc().DrawingObjects.size(), objects);
}

TEST(Labels, DynamicLabelsAtTheCrossingsAddedToTheEarlierOnes) {
  Env env;
  workspace::Document& d = env.doc();
  AddContours(*d.ActiveMesh);
  d.ActiveMesh->Tr = std::make_shared<terrain::TriangleMesh>();
  env.store.Save(program::kAppKey, "etichi", "FontSize", "3");
  // Shape selects what the seam produces: 24 gives elevation labels here, while 29 in the slopes
  // test gives lines with percentages.
  env.graf->Shape = 24;
  // The picked points lie just outside the contours, at x -1 and 21, so the path between them
  // crosses all three lines, at x 0, 10 and 20.
  program::AddPoint3D(-1, 0, 0);
  program::AddPoint3D(21, 0, 0);
  env.host.QueueInputBox("");  // cancelled: the stored size stays
  env.graf->RunSeam("GenerateDinamicLabels");
  ASSERT_EQ(env.host.calls("InputBox").size(), 1u);
  // The third argument is the size the box proposes, taken from the stored setting.
  EXPECT_EQ(env.host.calls("InputBox")[0].args.at(2), "3");
  EXPECT_EQ(env.Texts("levels"),
            (std::vector<std::string>{program::FormatNum(10), program::FormatNum(20), program::FormatNum(30)}));
  EXPECT_EQ(env.Labels("levels")[2]->XPos, 20);
  EXPECT_EQ(env.Labels("levels")[0]->FontSize, 3);
  EXPECT_EQ(env.Labels("levels")[0]->Color, 0xFF0000);
  // A typed size is used and kept; the second run adds to the first.
  env.host.QueueInputBox("4,5");
  env.graf->RunSeam("GenerateDinamicLabels");
  // Three labels from each run. Index 5 below is therefore the last label of the second run, the
  // one that must have the new size.
  EXPECT_EQ(env.Texts("levels").size(), 6u);
  EXPECT_EQ(env.Labels("levels")[5]->FontSize, 4.5f);
  // The typed comma is read as the decimal point, and the size is written back with a point.
  EXPECT_EQ(env.store.Get(program::kAppKey, "etichi", "FontSize", ""), "4.5");
}

TEST(Labels, SlopesToolJoinsConsecutiveLevelsWithALineAndItsPercent) {
  Env env;
  workspace::Document& d = env.doc();
  AddContours(*d.ActiveMesh);
  d.ActiveMesh->Tr = std::make_shared<terrain::TriangleMesh>();
  env.graf->Shape = 29;
  program::AddPoint3D(-1, 0, 0);
  program::AddPoint3D(21, 0, 0);
  const std::size_t objects = d.DrawingObjects.size();
  env.graf->RunSeam("GenerateDinamicLabels");
  // Three crossings give two intervals, each rising 10 over a distance of 10. The texts sit at the
  // midpoints, x 5 and 15.
  EXPECT_EQ(env.Texts("slope"), (std::vector<std::string>{"100%", "100%"}));
  EXPECT_EQ(env.Labels("slope")[0]->XPos, 5);
  EXPECT_EQ(env.Labels("slope")[1]->XPos, 15);
  EXPECT_TRUE(env.Labels("levels").empty());
  // Two lines and two texts are added. The first line takes the index that was the object count
  // before the run.
  ASSERT_EQ(d.DrawingObjects.size(), objects + 4);
  const auto* line = std::get_if<workspace::PointListPtr>(&d.DrawingObjects[objects]);
  ASSERT_TRUE(line && *line);
  EXPECT_EQ((*line)->Model, terrain::tdPolyline);
  double x = 0, y = 0, z = 0;
  (*line)->GetPoint(2, x, y, z);
  EXPECT_EQ(x, 10);
  // The picked points have z 0, so this 20 can only come from the elevation of the crossed
  // contour.
  EXPECT_EQ(z, 20);
}

TEST(Labels, SlopeTextRoundsToWholePercentAndZeroShowsThePercentSignAlone) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "%"}, {0.4, "%"}, {0.5, "1%"}, {12.49, "12%"}, {150, "150%"}};
  // Rounding comes before the zero check: 0.4 becomes 0 and loses its digit, while 0.5 goes up to
  // 1, which rounding halves to even would not do.
  for (const auto& [v, text] : cases) EXPECT_EQ(SlopeText(v), text) << v;
}

TEST(Labels, ChangingTheSizeTouchesOnlyContourLabels) {
  Env env;
  workspace::Document& d = env.doc();
  AddContours(*d.ActiveMesh);
  env.Dialog(4, &fEtichi::Command1_Click);
  // Point labels are made as a control group: they must keep size 1 when the contour labels
  // change.
  env.Dialog(0, &fEtichi::Command1_Click);
  // Zero, text that is not a number and a cancelled box must all leave the size at its default of
  // 1.
  for (const char* answer : {"0", "abc", ""}) {
    env.host.QueueInputBox(answer);
    env.graf->RunSeam("Graf.Etichette_Cambia_dimensione");
  }
  for (const auto& o : env.Labels("levels")) EXPECT_EQ(o->FontSize, 1);
  env.host.QueueInputBox("2.5");
  env.graf->RunSeam("Graf.Etichette_Cambia_dimensione");
  for (const auto& o : env.Labels("levels")) EXPECT_EQ(o->FontSize, 2.5f);
  for (const auto& o : env.Labels("ptname")) EXPECT_EQ(o->FontSize, 1);
  EXPECT_EQ(env.store.Get(program::kAppKey, "etichi", "FontSize", ""), "2.5");
}

}  // namespace labels_test
}  // namespace mdv::commands
