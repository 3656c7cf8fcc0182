// The information window and the model chooser, as the volume commands reach them by
// action string with the dialogs answered by scripts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mdv_test_paths.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/info_table.h"
#include "program/commands/install.h"
#include "program/commands/model_chooser.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace info_table_test {

std::shared_ptr<terrain::TriangleMesh> Pyramid(double height) {
  terrain::PointList pts;
  for (auto [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, height}})
    pts.AddVertex(x, y, z);
  terrain::Triangulator t;
  t.Initialise(pts, nullptr);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

workspace::MeshPtr Model(const std::string& name, double height) {
  auto m = std::make_shared<workspace::Mesh>();
  m->Name = name;
  m->Tr = Pyramid(height);
  return m;
}

// Records the printed lines on a headless page.
class LinePrinter : public platform::HeadlessPrinter {
 public:
  std::vector<std::string> lines;
  void Print(std::string_view text) override {
    lines.emplace_back(text);
    HeadlessPrinter::Print(text);
  }
};

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {
    doc().ActiveMesh->Tr = Pyramid(10);
    doc().ActiveMesh->Name = "top";
    doc().MeshCollection.push_back(Model("flat", 0));
    graf->Redraw();
    LastVolumeTable = {};
  }
  // The chooser answered by ticking `entries` and pressing OK.
  void Choose(std::vector<int> entries) {
    host.QueueFormScript("ChooseDTM", [entries](platform::Form& form) {
      auto& c = static_cast<ChooseDTM&>(form);
      for (int i : entries) c.List1.Selected(i, true);
      c.Command1.Click();
    });
  }
};

TEST(InfoTable, CutAndFillBetweenTwoModelsReachesTheUserAndPrintsOneLinePerRow) {
  Env env;
  ASSERT_GE(env.doc().MeshCollection.size(), 2u);
  env.Choose({0, 1});
  env.host.QueueInputBox("0");
  env.host.QueueMessageBox(platform::kMbResNo);
  LinePrinter printer;
  platform::SetPrinter(&printer);
  std::vector<std::vector<std::string>> shown;
  std::string caption;
  bool still_open = false;
  env.host.QueueFormScript("fDett", [&](platform::Form& form) {
    auto& f = static_cast<fDett&>(form);
    caption = f.Caption();
    for (int r = 0; r < f.Flex.Rows(); ++r) {
      shown.emplace_back();
      for (int c = 0; c < f.Flex.Cols(); ++c) shown.back().emplace_back(f.Flex.TextMatrix(r, c));
    }
    f.Command2.Click();
    still_open = f.Visible();
    f.Command1.Click();
  });
  env.graf->DoAction("ID_Spiana2");
  platform::SetPrinter(nullptr);
  EXPECT_EQ(env.host.PendingAnswers(), 0u);
  ASSERT_EQ(LastVolumeTable.Rows.size(), 5u);
  EXPECT_EQ(caption, LastVolumeTable.Title);
  ASSERT_EQ(shown.size(), 5u);
  for (std::size_t r = 0; r < shown.size(); ++r) {
    ASSERT_EQ(shown[r].size(), 2u);
    EXPECT_EQ(shown[r][0], LastVolumeTable.Rows[r][0]);
    EXPECT_EQ(shown[r][1], LastVolumeTable.Rows[r][1]);
  }
  EXPECT_TRUE(still_open);
  ASSERT_EQ(printer.lines.size(), 5u);
  EXPECT_NE(printer.lines[0].find(LastVolumeTable.Rows[0][0]), std::string::npos);
  EXPECT_NE(printer.lines[4].find(LastVolumeTable.Rows[4][1]), std::string::npos);
  EXPECT_EQ(printer.EndDocCount(), 1);
}

// The duplicates table printed its list from a button captioned "OK", where a surveyor
// expected it to close: each button, as the shipped tables word it, does what it says.
TEST(InfoTable, DuplicatesTableButtonsDoWhatTheirCaptionsSay) {
  Env env;
  auto pt = std::make_shared<terrain::PointList>();
  for (auto [x, z] : {std::pair{0.0, 1.0}, {0.001, 2.0}, {50.0, 3.0}}) pt->AddVertex(x, 0, z);
  env.doc().ActiveMesh->pt = pt;
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* code;
    const char* close;
    const char* print;
  } languages[] = {{"EN", "Close", "Print"}, {"IT", "Chiudi", "Stampa"}};
  for (const auto& lang : languages) {
    SCOPED_TRACE(lang.code);
    ASSERT_TRUE(program::LoadLanguageFile(lang.code, 3, "Mendrova"));
    LinePrinter printer;
    platform::SetPrinter(&printer);
    std::string close_caption, print_caption;
    bool open_after_print = false, open_after_close = true;
    env.host.QueueFormScript("fDett", [&](platform::Form& form) {
      auto& f = static_cast<fDett&>(form);
      close_caption = f.Command1.Caption();
      print_caption = f.Command2.Caption();
      f.Command2.Click();
      open_after_print = f.Visible();
      f.Command1.Click();
      open_after_close = f.Visible();
    });
    env.graf->DoAction("ID_AnalizeDup");
    platform::SetPrinter(nullptr);
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    EXPECT_EQ(close_caption, lang.close);
    EXPECT_FALSE(open_after_close);
    EXPECT_EQ(print_caption, lang.print);
    EXPECT_TRUE(open_after_print);
    EXPECT_EQ(printer.lines.size(), 2u);  // the heading and the one duplicate
    EXPECT_EQ(printer.EndDocCount(), 1);
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST(InfoTable, SetColGrowsTheGridAndAnEmptyTitleKeepsTheCaption) {
  fDett f;
  f.FormatFlex(5, 2, 1, "Volumi");
  EXPECT_EQ(f.Caption(), "Volumi");
  f.FormatFlex(5, 2, 0, "");
  EXPECT_EQ(f.Caption(), "Volumi");
  f.SetHeadCol(1, "Valore", 2500);
  EXPECT_EQ(f.Flex.TextMatrix(0, 1), "Valore");
  EXPECT_EQ(f.Flex.ColWidth(1), 2500);
  f.SetCol(10, 4, "x");
  EXPECT_EQ(f.Flex.Rows(), 11);
  EXPECT_EQ(f.Flex.Cols(), 5);
  EXPECT_EQ(f.Flex.TextMatrix(10, 4), "x");
  f.SetCol(3, 1, "y");  // inside: no growth
  EXPECT_EQ(f.Flex.Rows(), 11);
  // An empty grid still takes a cell anywhere.
  f.FormatFlex(0, 0, 1, "");
  f.SetCol(2, 0, "z");
  EXPECT_EQ(f.Flex.Rows(), 3);
  EXPECT_EQ(f.Flex.TextMatrix(2, 0), "z");
}

TEST(ModelChooser, CloseBoxCancelActOrTooFewTicksShowNoTable) {
  Env env;
  // Closed with the close box (no script): a cancel, no question asked.
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(DtmChooserCancelled);
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  // Cancel with both ticked: the same.
  env.host.QueueFormScript("ChooseDTM", [](platform::Form& form) {
    auto& c = static_cast<ChooseDTM&>(form);
    c.List1.Selected(0, true);
    c.List1.Selected(1, true);
    c.Command2.Click();
  });
  env.graf->DoAction("ID_Spiana2");
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  // OK with the active model alone: the command says a second one is needed.
  env.Choose({0});
  env.graf->DoAction("ID_Spiana2");
  EXPECT_FALSE(DtmChooserCancelled);
  EXPECT_TRUE(LastVolumeTable.Rows.empty());
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_TRUE(env.doc().MeshCollection[0]->Selected);
  EXPECT_FALSE(env.doc().MeshCollection[1]->Selected);
}

// One other model ticked: it is measured against the active one, the survey on screen
// (asking for "the second survey" until the user ticked the one shown misled).
TEST(ModelChooser, OneOtherModelTickedGoesAgainstTheActiveOne) {
  Env env;
  env.Choose({1});
  env.host.QueueInputBox("0");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->DoAction("ID_Spiana2");
  EXPECT_FALSE(DtmChooserCancelled);
  EXPECT_FALSE(LastVolumeTable.Rows.empty());
}

// The two volumes swap with the survey that is active: the chooser says that the survey
// ticked is compared with the active one, named, and the table's rows name both, the
// one above first. Each survey active in turn: figures and names swap together.
TEST(ModelChooser, TheChooserAndTheTableSayWhichSurveyIsWhich) {
  Env env;
  workspace::Document& d = env.doc();
  const std::string third = program::FormatNum(1000.0 / 3), none = program::FormatNum(0.0);
  for (const bool top_active : {true, false}) {
    SCOPED_TRACE(top_active ? "top active" : "flat active");
    d.ActiveMesh = d.MeshCollection[top_active ? 0 : 1];
    const std::string active = top_active ? "\"top\"" : "\"flat\"", other = top_active ? "\"flat\"" : "\"top\"";
    std::string caption, note;
    env.host.QueueFormScript("ChooseDTM", [&](platform::Form& form) {
      auto& c = static_cast<ChooseDTM&>(form);
      caption = c.Caption();
      note = c.Label1.Caption();
      c.List1.Selected(top_active ? 1 : 0, true);
      c.Command1.Click();
    });
    env.host.QueueInputBox("0");
    env.host.QueueMessageBox(platform::kMbResNo);
    env.graf->DoAction("ID_Spiana2");
    EXPECT_EQ(caption.rfind("10731-", 0), 0u) << caption;
    EXPECT_NE(note.find("14153-"), std::string::npos) << note;
    EXPECT_NE(note.find(active), std::string::npos) << note;
    EXPECT_NE(note.find("14154-"), std::string::npos) << note;
    ASSERT_EQ(LastVolumeTable.Rows.size(), 5u);
    const auto& rows = LastVolumeTable.Rows;
    EXPECT_NE(rows[2][0].find(active), std::string::npos) << rows[2][0];
    EXPECT_EQ(rows[3][0].rfind("10982-", 0), 0u) << rows[3][0];
    EXPECT_EQ(rows[4][0].rfind("10983-", 0), 0u) << rows[4][0];
    for (const auto& [row, where] : {std::pair{3, "14150-"}, std::pair{4, "14151-"}}) {
      const std::string& caption_of = rows[static_cast<std::size_t>(row)][0];
      const std::size_t first = caption_of.find(active), sense = caption_of.find(where),
                        second = caption_of.find(other);
      EXPECT_TRUE(first < sense && sense < second && second != std::string::npos) << caption_of;
    }
    EXPECT_EQ(rows[3][1], top_active ? third : none);
    EXPECT_EQ(rows[4][1], top_active ? none : third);
    LastVolumeTable = {};
  }
}

TEST(ModelChooser, ListsFlagsTickedAndATickReachesOnlyTheFirstModelOfItsName) {
  std::vector<workspace::MeshPtr> models = {Model("a", 1), Model("twin", 2), Model("twin", 3)};
  models[0]->Selected = true;
  ChooseDTM c;
  c.Load();
  c.AddHIdx(99);
  c.LoadColl(models, "");
  ASSERT_EQ(c.List1.ListCount(), 3);
  EXPECT_TRUE(c.List1.Selected(0));
  EXPECT_FALSE(c.List1.Selected(1));
  EXPECT_TRUE(models[0]->Selected);  // listing changes no flag
  c.List1.Selected(2, true);
  EXPECT_TRUE(models[1]->Selected);
  EXPECT_FALSE(models[2]->Selected);
  c.List1.Selected(0, false);
  EXPECT_FALSE(models[0]->Selected);
  EXPECT_TRUE(models[1]->Selected);

  ChooseDTM hiding;
  hiding.Load();
  hiding.AddHIdx(2);
  hiding.LoadColl(models, "");
  ASSERT_EQ(hiding.List1.ListCount(), 2);
  EXPECT_EQ(hiding.List1.List(1), "twin");
  models[1]->Selected = false;
  hiding.List1.Selected(1, true);  // the third model's entry, still the first "twin"
  EXPECT_TRUE(models[1]->Selected);
  EXPECT_FALSE(models[2]->Selected);
}

}  // namespace info_table_test
}  // namespace mdv::commands
