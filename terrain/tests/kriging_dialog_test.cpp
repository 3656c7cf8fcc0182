// The kriging parameter window: what it shows, what it stores, its files, and its
// outcome through SetKrigingParameter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "platform/scripted_host.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/generators/kriging_p.h"

namespace mdv::terrain {
namespace kriging_dialog_test {

namespace fs = std::filesystem;

// Drives the KPar window without a screen, through a scripted host, and checks its boxes, its
// record files and what reaches GetKrigingParameter. Two records shared by the whole process are
// in play: the working one that GetKrigingParameter reads, and the dialog's own copy that the
// boxes are filled from and stored to. Some tests load a KPar directly and call its methods;
// others queue a form script first and then set KG_DialogShow, which runs the script inside the
// call. The fixture saves both records before a test and puts them back after it, so edits don't
// leak into other tests.
class KParTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_working_ = WorkingParameters();
    saved_dialog_ = DialogParameters();
    WorkingParameters() = KrigingParameters{};
    SetKrigingParameter(KG_DEFAULT, base::Variant(std::int32_t{1}));
    // The process id in the name keeps test processes running at the same time out of each other's
    // files, which TearDown deletes as a whole.
    dir_ = fs::path(::testing::TempDir()) / ("mdv_kpar_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    platform::SetHost(&host_);
  }
  void TearDown() override {
    // The host is a member of this fixture, so the global pointer to it has to go before the
    // fixture does.
    platform::SetHost(nullptr);
    fs::remove_all(dir_);
    WorkingParameters() = saved_working_;
    DialogParameters() = saved_dialog_;
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // The answer must be queued before the click on Command3 or Command4 that asks for a file.
  void QueueFile(const std::string& path) { host_.QueueFileDialog({true, path, 1}); }

  platform::ScriptedHost host_;
  fs::path dir_;
  KrigingParameters saved_working_, saved_dialog_;
};

// Gives the texts in index order, so a position in the expected list is the box's index: 6 is the
// mean, 7 the nugget, 8 the cells along x.
std::vector<std::string> Frame2Texts(KPar& k) {
  std::vector<std::string> out;
  for (int i = 0; i < 10; ++i) out.push_back(k.Text7(i).Text());
  return out;
}

TEST_F(KParTest, ShowsTheDefaults) {
  KPar k;
  k.Load();
  // No mean given: an empty box, and its tip says what the number is for.
  EXPECT_EQ(Frame2Texts(k), (std::vector<std::string>{"-1E+21", "1E+21", "1", "1", "4", "8", "",
                                                      "2.0000", "25", "25"}));
  EXPECT_EQ(k.Label2.ToolTipText(), KParTexts().mean_tip);
  EXPECT_EQ(k.Text7(6).ToolTipText(), KParTexts().mean_tip);
  EXPECT_EQ(k.Combo1.Text(), "1- Point Kriging");
  EXPECT_EQ(k.Combo2(0).Text(), "1-Spherical");
  EXPECT_EQ(k.Text3(0).Text(), "8.0000");
  EXPECT_EQ(k.Text4(0).Text(), "0.0000");
  EXPECT_EQ(k.Text5(0).Text(), "1.0000");
  EXPECT_EQ(k.Text6(0).Text(), "1.0000");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(k.Combo2(i).Text(), "0-<none>");
    EXPECT_EQ(k.Text3(i).Text(), "");
  }
  EXPECT_EQ(k.Caption(), "Variograms");
  k.ChangeLanguage(KG_DialogLangEnglish);
  EXPECT_EQ(k.Command2.Caption(), "&Cancel");
  k.ChangeLanguage(KG_DialogLangItalian);
  EXPECT_EQ(k.Caption(), "Variogramma");
  EXPECT_EQ(k.Command2.Caption(), "&Annulla");
  EXPECT_EQ(k.Label3(2).Caption(), "N° di Celle per Y");
  EXPECT_EQ(k.Label10.Caption(), "ZMAX :");  // stays English
}

TEST_F(KParTest, TextsBecomeNumbers) {
  struct Case {
    const char* text;
    double value;
  };
  // Comma and point both serve as the decimal sign, but a text holding both gives 0, as does a
  // number with anything but blanks after it.
  const Case doubles[] = {{"2,5", 2.5}, {"2.5", 2.5}, {"", 0},        {"word", 0},   {" 1E+21 ", 1e21},
                          {"-1,5e3", -1500}, {"1,234.5", 0}, {"2.5x", 0}, {"+.5", 0.5}, {".", 0}};
  for (const Case& c : doubles) EXPECT_EQ(KPar::TextToDouble(c.text), c.value) << c.text;

  KPar k;
  k.Load();
  // Whole numbers are read more leniently than the doubles above: "12abc" gives 12. Halves go to
  // the even neighbour (2.5 to 2, 3.5 to 4), and 1e30 stops at the largest 32-bit integer.
  const Case wholes[] = {{"2.5", 2}, {"3.5", 4}, {"12abc", 12}, {"", 0}, {"x", 0}, {"1e30", 2147483647}};
  for (const Case& c : wholes) {
    k.Text7(8).Text(c.text);
    k.StoreVar();
    EXPECT_EQ(DialogParameters().xCells, c.value) << c.text;
  }
}

// A text that gives no finite number is refused, every box read before any is stored:
// NaN in the nugget had been taken, and the record keeps what it held.
TEST_F(KParTest, ATextOfNoFiniteNumberIsRefusedAndNothingStored) {
  KPar k;
  k.Load();
  for (const char* text : {"nan", "inf", "-Infinity", "1e9999"}) {
    const KrigingParameters before = DialogParameters();
    // A good value in another box, set anew in each pass: if StoreVar wrote boxes as it read them,
    // 30 could reach the record before the nugget is refused.
    k.Text7(8).Text("30");
    k.Text7(7).Text(text);
    EXPECT_FALSE(k.StoreVar()) << text;
    EXPECT_EQ(DialogParameters().xCells, before.xCells) << text;
    k.Command1_Click();
    EXPECT_NE(DialogParameters().DialogStatus, KG_DialogWasConfirmed) << text;
  }
  // With the nugget mended, the 30 still waiting in its box is stored along with it.
  k.Text7(7).Text("2,5");
  EXPECT_TRUE(k.StoreVar());
  EXPECT_EQ(DialogParameters().Nugget, 2.5);
  EXPECT_EQ(DialogParameters().xCells, 30);
}

// The mean's box: empty (blanks too) is no mean, the data's; a number is the user's,
// shown again as typed.
TEST_F(KParTest, AnEmptyMeanBoxLeavesTheMeanToTheData) {
  KPar k;
  k.Load();
  k.StoreVar();
  // NaN stands for "no mean" in the record. It compares unequal even to itself, so the check needs
  // isnan.
  EXPECT_TRUE(std::isnan(DialogParameters().zMean));
  // "0" is among the cases because a typed zero is a real mean and must not be taken for an empty
  // box.
  for (const char* text : {"2,302", "0", "205.5"}) {
    k.Text7(6).Text(text);
    k.StoreVar();
    EXPECT_EQ(DialogParameters().zMean, KPar::TextToDouble(text)) << text;
  }
  k.SetParameters();
  EXPECT_EQ(k.Text7(6).Text(), "205.5000");
  k.Text7(6).Text("  ");
  k.StoreVar();
  EXPECT_TRUE(std::isnan(DialogParameters().zMean));
  k.SetParameters();
  EXPECT_EQ(k.Text7(6).Text(), "");
}

TEST_F(KParTest, RowsUpToTheFirstNoneAreStored) {
  DialogParameters().TotalVariograms = 3;
  for (int i = 0; i < 3; ++i) DialogParameters().VariogramType[static_cast<std::size_t>(i)] = 2;
  KPar k;
  k.Load();
  // Row 1 becomes none while row 2 still has a type and gets a new scale. Reading stops at row 1,
  // which leaves a count of 1.
  k.Combo2(1).ListIndex(0);
  k.Text3(2).Text("9");
  k.StoreVar();
  EXPECT_EQ(DialogParameters().TotalVariograms, 1);
  EXPECT_EQ(DialogParameters().Scale[2], 0);  // row 2 not read
  // The count is put back to 3 by hand to show that none in the very first row leaves it alone
  // instead of storing 0.
  DialogParameters().TotalVariograms = 3;
  k.Combo2(0).ListIndex(0);
  k.StoreVar();
  EXPECT_EQ(DialogParameters().TotalVariograms, 3);
}

TEST_F(KParTest, OkTakesTheEditsCancelKeepsTheWorkingRecord) {
  // The script has to be queued before KG_DialogShow, since the window opens, runs it and closes
  // within that one call.
  host_.QueueFormScript("KPar", [](platform::Form& f) {
    auto& k = static_cast<KPar&>(f);
    k.Text7(7).Text("0,75");
    k.Command2.UserClick();
  });
  SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{KG_DialogLangEnglish}));
  EXPECT_EQ(GetKrigingParameter(KG_DialogStatus), base::Variant(std::int32_t{KG_DialogWasCancelled}));
  EXPECT_EQ(GetKrigingParameter(KG_Nugget), base::Variant(2.0));

  std::string caption;
  host_.QueueFormScript("KPar", [&](platform::Form& f) {
    auto& k = static_cast<KPar&>(f);
    caption = k.Caption();
    k.Text7(7).Text("0,75");
    k.Combo2(1).ListIndex(3);
    k.Text3(1).Text("4");
    k.Command1.UserClick();
  });
  SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{KG_DialogLangItalian}));
  EXPECT_EQ(caption, "Variogramma");
  EXPECT_EQ(GetKrigingParameter(KG_DialogStatus), base::Variant(std::int32_t{KG_DialogWasConfirmed}));
  EXPECT_EQ(GetKrigingParameter(KG_Nugget), base::Variant(0.75));
  EXPECT_EQ(GetKrigingParameter(KG_TotalVariograms), base::Variant(std::int32_t{2}));
  EXPECT_EQ(GetKrigingParameter(KG_VariogramType2), base::Variant(std::int32_t{3}));
  EXPECT_EQ(GetKrigingParameter(KG_Scale2), base::Variant(4.0));
}

// "Anisotr." holds the minor range in metres: the window says so where it is typed, says
// that nothing is kept with the project, and asks before OK takes a minor range far below
// the range (a ratio typed as a range). No goes back to the values.
TEST_F(KParTest, AMinorRangeFarBelowTheRangeIsSaidBeforeOkTakesIt) {
  const struct {
    // A minor range of 400 against 4000, a tenth, passes without a question; 1 against 4000 does
    // not.
    int type;
    const char* coeff;
    const char* aniso;
    bool said;
  } cases[] = {{1, "4000", "1", true},   {3, "50", "0", true},      {2, "4000", "400", false},
               {1, "1", "1", false},     {4, "1.5", "0.01", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.coeff) + " / " + c.aniso);
    // Drops the boxes recorded for the previous case, so that the count below belongs to this one
    // alone.
    host_.ClearCalls();
    std::string frame, tip, note;
    int status_after_no = 0;
    host_.QueueFormScript("KPar", [&](platform::Form& f) {
      auto& k = static_cast<KPar&>(f);
      frame = k.Frame1.Caption(), tip = k.Text6(0).ToolTipText(), note = k.Label15.Caption();
      k.Combo2(0).ListIndex(c.type);
      k.Text5(0).Text(c.coeff);
      k.Text6(0).Text(c.aniso);
      if (c.said) {
        // Each answer is queued before the click that raises its question: No for the first OK,
        // Yes for the second, hence two boxes in all.
        host_.QueueMessageBox(platform::kMbResNo);
        k.Command1.UserClick();
        status_after_no = DialogParameters().DialogStatus;
        host_.QueueMessageBox(platform::kMbResYes);
      }
      k.Command1.UserClick();
    });
    SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{KG_DialogLangEnglish}));
    EXPECT_NE(frame.find("minor range, in metres"), std::string::npos) << frame;
    EXPECT_NE(tip.find("not a ratio"), std::string::npos) << tip;
    EXPECT_NE(note.find("Not saved with the project"), std::string::npos) << note;
    const auto boxes = host_.calls("MessageBox");
    // Stops the test on a wrong count, because boxes[0] is read next.
    ASSERT_EQ(boxes.size(), c.said ? 2u : 0u);
    if (c.said) {
      EXPECT_EQ(status_after_no, KG_DialogWasCancelled);  // still open
      EXPECT_NE(boxes[0].args[0].find("Variogram 1:"), std::string::npos) << boxes[0].args[0];
      // Appending ".0000" works because the cases that ask have whole coefficients: "4000" is
      // shown as "4000.0000".
      EXPECT_NE(boxes[0].args[0].find(std::string("Coeff. ") + c.coeff + ".0000"), std::string::npos)
          << boxes[0].args[0];
    }
    EXPECT_EQ(GetKrigingParameter(KG_DialogStatus), base::Variant(std::int32_t{KG_DialogWasConfirmed}));
    EXPECT_EQ(GetKrigingParameter(KG_Coeff1), base::Variant(KPar::TextToDouble(c.coeff)));
  }
}

TEST_F(KParTest, SaveThenCancelKeepsTheFileAndTheDialogsCopy) {
  const std::string file = Path("model.var");
  // The size check below fails if any of these 500 bytes outlast the save.
  base::WriteFileAtomic(file, std::string(500, 'x'));  // a longer old file
  host_.QueueFormScript("KPar", [&](platform::Form& f) {
    auto& k = static_cast<KPar&>(f);
    k.Text7(8).Text("40");
    QueueFile(file);
    k.Command4.UserClick();
    k.Command2.UserClick();
  });
  SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{0}));
  // Saving wrote the file and the dialog's copy but not the working record, which keeps its 25
  // after Cancel.
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{25}));
  const std::string bytes = base::ReadFileBytes(file);
  ASSERT_EQ(bytes.size(), kKrigingRecordSize);
  const KrigingParameters saved = KrigingRecordFromBytes(bytes);
  // The record was written while the window was still open, before any OK, so the file carries the
  // cancelled status.
  EXPECT_EQ(saved.DialogStatus, KG_DialogWasCancelled);
  EXPECT_EQ(saved.xCells, 40);
  // The next dialog shows the dialog's copy; KG_LoadFile reads what it saved.
  std::string shown;
  host_.QueueFormScript("KPar", [&](platform::Form& f) { shown = static_cast<KPar&>(f).Text7(8).Text(); });
  SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{0}));
  EXPECT_EQ(shown, "40");
  SetKrigingParameter(KG_LoadFile, base::Variant(file));
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{40}));
}

TEST_F(KParTest, OpenKeepsRowsTheFileDoesNotUseAndIgnoresShortFiles) {
  // Copied before the dialog's record gets its three rows, so the file doesn't hold the 7 set for
  // row 2 below.
  KrigingParameters one = DialogParameters();
  one.TotalVariograms = 1;
  one.Scale[0] = 5;
  one.xCells = 12;
  base::WriteFileAtomic(Path("one.var"), KrigingRecordBytes(one));
  base::WriteFileAtomic(Path("short.var"), KrigingRecordBytes(one).substr(0, 100));
  DialogParameters().TotalVariograms = 3;
  for (int i = 0; i < 3; ++i) DialogParameters().VariogramType[static_cast<std::size_t>(i)] = 1;
  DialogParameters().Scale[2] = 7;
  KPar k;
  k.Load();
  // The cut file goes first: had it been taken, the count would have dropped from 3 to the 1 at
  // which the full file is set.
  QueueFile(Path("short.var"));
  k.Command3.UserClick();
  EXPECT_EQ(DialogParameters().TotalVariograms, 3);
  QueueFile(Path("one.var"));
  k.Command3.UserClick();
  EXPECT_EQ(k.Text7(8).Text(), "12");
  EXPECT_EQ(k.Text3(0).Text(), "5.0000");
  EXPECT_EQ(k.Text3(2).Text(), "7.0000");
  // Storing counts the rows on show, not the file's: rows 1 and 2 kept their types when the file
  // was opened, so the total is 3 again.
  k.StoreVar();
  EXPECT_EQ(DialogParameters().TotalVariograms, 3);
}

}  // namespace kriging_dialog_test
}  // namespace mdv::terrain
