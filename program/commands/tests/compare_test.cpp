// The measurement check: the pairing rules against a plain scan, and the window run by
// its action string with the chooser, the rule box and the count question scripted.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/compare.h"
#include "program/commands/install.h"
#include "program/commands/model_chooser.h"
#include "mdv_test_paths.h"
#include "program/commands/tests/command_env.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace compare_test {

// Pairs surveyed points with reference points and checks the result twice: directly on rows, and
// through the window that shows the differences. Small literal point tables become point lists,
// then rows, which `MatchReference` fills; a naive scan fills a copy, and the two must agree. The
// window tests build a document with two meshes, open the form by its action, and drive it with
// answers queued on the scripted host. An answer has to be queued before the click that consumes
// it, and the form pointer is usable only after `Open`.
struct Pt {
  double x, y, z;
  std::string name, description;
};

std::shared_ptr<terrain::PointList> Points(const std::vector<Pt>& pts) {
  auto l = std::make_shared<terrain::PointList>();
  for (const Pt& p : pts) {
    l->AddVertex(p.x, p.y, p.z);
    // Points are numbered from 1, so the count just after adding is the new point's own index. An
    // empty name or description is left unset rather than stored as empty text.
    const std::int32_t i = l->Count();
    if (!p.name.empty()) l->PointProperty(i, "name", base::Variant(p.name));
    if (!p.description.empty()) l->PointProperty(i, "description", base::Variant(p.description));
  }
  return l;
}

std::string Trimmed(const std::string& s) {
  // Only blanks are stripped. For " P1" the first non-blank is at 1 and the last at 2, giving
  // length 2; text of blanks alone gives an empty string.
  const auto a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The pairing as a scan from the top for every reference point.
void ScanOracle(std::vector<CheckRow>& rows, const std::vector<Pt>& ref, int rule) {
  // Only as many reference points as there are rows take part: with 3 rows, a fourth reference
  // point is ignored even if its name would match.
  const std::size_t m = std::min(ref.size(), rows.size());
  for (std::size_t i = 0; i < m; ++i) {
    const Pt& p = ref[i];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      bool hit = false;
      if (rule == 1) hit = r == i;
      if (rule == 2) hit = Trimmed(rows[r].Name) == Trimmed(p.name);
      // Names are not trimmed under this rule. An empty row name is found at position 0 of any
      // text, so without the check for an empty description an unnamed row would pair with points
      // that have none.
      if (rule == 3) hit = !p.description.empty() && p.description.find(rows[r].Name) != std::string::npos;
      if (!hit) continue;
      rows[r].RefX = p.x, rows[r].RefY = p.y, rows[r].RefZ = p.z;
      rows[r].RefName = p.name;
      rows[r].HasRef = true;
      // A reference point goes to the first row that fits, but a row can be overwritten by a later
      // reference point, so among duplicates the last one wins.
      break;
    }
  }
}

std::vector<CheckRow> Rows(const std::vector<Pt>& pts) { return CheckRowsOf(*Points(pts)); }

// Rows without a pair are compared too, so a value changed by mistake in an untouched row shows
// up. Exact equality is right for the coordinates, which are copied and not computed.
void ExpectSame(const std::vector<CheckRow>& a, const std::vector<CheckRow>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].HasRef, b[i].HasRef);
    EXPECT_EQ(a[i].RefX, b[i].RefX);
    EXPECT_EQ(a[i].RefName, b[i].RefName);
  }
}

TEST(MatchReference, AgreesWithAScanFromTheTopOnRandomSurveys) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Chosen to collide: "1" lies inside "12" and "P1" inside "P12", " P1" and "P1 " are equal only
  // once trimmed, and "A" and "a" differ only by case.
  const char* names[] = {"", "1", "12", "P1", " P1", "P1 ", "P12", "A", "a", "S3"};
  for (int round = 0; round < 200; ++round) {
    std::vector<Pt> own, ref;
    // Both sizes run from 1 to 12, so either side may be the longer, and there is always a row 0
    // to preset below.
    const int n = 1 + pick(12), m = 1 + pick(12);
    for (int i = 0; i < n; ++i) own.push_back({double(i), 0, 0, names[pick(10)], ""});
    for (int i = 0; i < m; ++i) {
      std::string d = pick(3) == 0 ? "" : std::string("xx") + names[pick(10)] + "-" + names[pick(10)];
      // X is 100 plus the index, which tells apart reference points that share a name.
      ref.push_back({100.0 + i, 1, 2, names[pick(10)], d});
    }
    // Rule 4 matches nothing in the scan, so it checks that an unknown rule leaves the rows alone,
    // the preset pair included.
    for (int rule = 1; rule <= 4; ++rule) {
      SCOPED_TRACE("round " + std::to_string(round) + " rule " + std::to_string(rule));
      // A row paired by an earlier match keeps it where the new one does not reach.
      std::vector<CheckRow> fast = Rows(own);
      fast[0].HasRef = true, fast[0].RefName = "old", fast[0].RefX = -1;
      // Copied after the preset, so both sides start from the same earlier pairing.
      std::vector<CheckRow> slow = fast;
      MatchReference(fast, *Points(ref), rule);
      ScanOracle(slow, ref, rule);
      ExpectSame(fast, slow);
    }
  }
}

TEST(MatchReference, EdgeCasesOfTheThreeRules) {
  // The unnamed middle row is there for rule 3: "no match" contains neither "A" nor "B", so the
  // point falls to that row. With "B and A" row order decides, not the order in the text, and "A"
  // gets it.
  const std::vector<Pt> own = {{0, 0, 0, "A", ""}, {0, 0, 0, "", ""}, {0, 0, 0, "B", ""}};
  struct Case {
    const char* name;
    std::vector<Pt> ref;
    int rule;
    std::vector<std::string> want;  // RefName per row, "-" for none
  };
  const Case cases[] = {
      {"more reference points: only the first rows' worth", {{1, 0, 0, "r1", ""}, {2, 0, 0, "r2", ""}, {3, 0, 0, "r3", ""}, {4, 0, 0, "r4", ""}}, 1, {"r1", "r2", "r3"}},
      {"fewer: the last rows stay", {{1, 0, 0, "r1", ""}}, 1, {"r1", "-", "-"}},
      {"same name twice: the later wins", {{1, 0, 0, "B", ""}, {2, 0, 0, " B", ""}}, 2, {"-", "-", " B"}},
      {"names beyond the first n are not looked at", {{1, 0, 0, "x", ""}, {2, 0, 0, "y", ""}, {3, 0, 0, "z", ""}, {4, 0, 0, "A", ""}}, 2, {"-", "-", "-"}},
      {"an empty name lies in any description", {{1, 0, 0, "r1", "no match"}, {2, 0, 0, "r2", ""}}, 3, {"-", "r1", "-"}},
      {"the first row in the description wins", {{1, 0, 0, "r1", "B and A"}}, 3, {"r1", "-", "-"}},
      {"another rule pairs nothing", {{1, 0, 0, "A", "A"}}, 4, {"-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CheckRow> rows = Rows(own);
    MatchReference(rows, *Points(c.ref), c.rule);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].HasRef ? rows[i].RefName : "-", c.want[i]) << i;
  }
}

struct Env : test::CommandEnv {
  // Null until the form script in `Open` has run; it is borrowed, and nothing here deletes it.
  FCompare* form = nullptr;

  Env() : CommandEnv(InstallCommands) {
    auto& d = graf->doc();
    if (!d.ActiveMesh) {
      d.MeshCollection.push_back(std::make_shared<workspace::Mesh>());
      d.ActiveMesh = d.MeshCollection.back();
    }
    d.ActiveMesh->Name = "survey";
    d.ActiveMesh->pt = Points({{10, 20, 30, "P1", ""}, {11, 21, 31, "P2", ""}, {12, 22, 32, "P3", ""}});
    auto ref = std::make_shared<workspace::Mesh>();
    ref->Name = "reference";
    // P1 off by 0.5 in X, P2 by 2 in Z, P3 exact.
    ref->pt = Points({{9.5, 20, 30, "P1", ""}, {11, 21, 29, "P2", ""}, {12, 22, 32, "P3", ""}});
    d.MeshCollection.push_back(ref);
  }

  void Open() {
    // Queued before the action, because the script is what hands over the form that the action
    // opens.
    host.QueueFormScript("FCompare", [this](platform::Form& f) { form = &static_cast<FCompare&>(f); });
    graf->DoAction("ID_CheckMis");
    ASSERT_NE(form, nullptr);
  }
  // Ticks the reference in the chooser and answers the rule box.
  void Match(const std::string& rule, bool cancel_chooser = false) {
    host.QueueFormScript("ChooseDTM", [cancel_chooser](platform::Form& f) {
      auto& c = static_cast<ChooseDTM&>(f);
      c.List1.Selected(c.List1.FindItem("reference"), true);
      (cancel_chooser ? c.Command2 : c.Command1).UserClick();
    });
    // A cancelled chooser gets no rule answer queued, since one left unused could answer a later
    // question.
    if (!cancel_chooser) host.QueueInputBox(rule);
    form->Command1.UserClick();
  }
  std::string Cell(int r, int c) const { return std::string(form->Flex.TextMatrix(r, c)); }
  // Looks through all message boxes recorded so far in this Env, so a message from an earlier step
  // counts as well.
  bool Said(int number) const {
    for (const auto& c : host.calls("MessageBox"))
      if (c.args.at(0).find(std::to_string(number) + "-") != std::string::npos) return true;
    return false;
  }
};

// Red is in the lowest byte and blue in the third, the order of a Windows COLORREF.
constexpr std::int32_t kRed = 0x0000FF, kBlue = 0xFF0000;

TEST(FCompare, PairsByTheChosenRuleAndColoursTheAmplifiedDifferences) {
  struct Case {
    const char* name;
    std::string factor, upper, lower;
    std::string dx1, dz2;
    std::int32_t colour_x1, colour_z2;
  };
  // P1 differs by 10 - 9.5 = 0.5 in X and P2 by 31 - 29 = 2 in Z. Factor 10 shows 5 and 20, yet
  // 0.5 is still within 1 and -1 (blue) and 2 is outside (red). A colour of -1 means none was set.
  const Case cases[] = {
      {"inside the band", "1", "1", "-1", "0.5", "2", kBlue, kRed},
      {"amplified, judged unamplified", "10", "1", "-1", "5", "20", kBlue, kRed},
      {"wide band", "1", "3", "-3", "0.5", "2", kBlue, kBlue},
      {"factor 0 colours nothing", "0", "1", "-1", "0", "0", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.Open();
    env.form->Text1_2.Text(c.factor);
    env.form->Text1_0.Text(c.upper);
    env.form->Text1_1.Text(c.lower);
    env.Match("2");
    EXPECT_EQ(env.Cell(0, 1), program::GetLangString(10175, base::Variant(std::string("Nome"))) + " P");
    // Row 0 holds the headers, so P1 is row 1. Column 5 is the reference X, column 8 the X
    // difference and column 10 the Z difference.
    EXPECT_EQ(env.Cell(1, 5), program::FormatNum(base::Variant(9.5)));
    EXPECT_EQ(env.Cell(1, 8), program::FormatNum(base::Variant(std::stod(c.dx1))));
    EXPECT_EQ(env.Cell(2, 10), program::FormatNum(base::Variant(std::stod(c.dz2))));
    EXPECT_EQ(env.form->Flex.CellForeColor(1, 8), c.colour_x1);
    EXPECT_EQ(env.form->Flex.CellForeColor(2, 10), c.colour_z2);
    EXPECT_EQ(env.form->Flex.CellFontBold(1, 8), c.colour_x1 != -1);
    // A difference of exactly 0 shows, uncoloured.
    EXPECT_EQ(env.Cell(3, 8), program::FormatNum(base::Variant(0.0)));
    EXPECT_EQ(env.form->Flex.CellForeColor(3, 8), -1);
    EXPECT_FALSE(env.form->Flex.CellFontBold(3, 8));
  }
}

TEST(FCompare, CancelsAndDeclinesChangeNoReference) {
  Env env;
  env.Open();
  env.Match("1");
  ASSERT_TRUE(env.form->Rows()[0].HasRef);
  env.form->Flex.TextMatrix(1, 0, "1");
  // The chooser cancelled, the rule box emptied, a rule of no number, a declined count
  // question: every earlier pairing stays.
  env.Match("", true);
  env.Match("");
  env.Match("abc");
  // A fourth reference point against three rows makes the counts unequal, which brings up the
  // count question that is then answered No.
  env.graf->doc().MeshCollection[1]->pt->AddVertex(0, 0, 0);
  env.host.QueueMessageBox(platform::kMbResNo);
  env.Match("3");
  EXPECT_TRUE(env.Said(10129));
  for (const CheckRow& r : env.form->Rows()) EXPECT_TRUE(r.HasRef);
  EXPECT_EQ(env.form->Rows()[0].RefX, 9.5);
  // The grid was refreshed all the same: ticks gone.
  EXPECT_EQ(env.Cell(1, 0), "");
}

// The coordinate headers showed Italian in the English program.
TEST(FCompare, CoordinateHeadersAreInTheUsersLanguage) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* language;
    std::vector<std::string> heads;  // columns 2, 3, 5, 6
  } cases[] = {{"EN", {"East P (X)", "North P  (Y)", "East R (X)", "North R (Y)"}},
               {"IT", {"Est P (X)", "Nord P  (Y)", "Est R (X)", "Nord R (Y)"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Env env;
    // Loaded before the form opens, as the headers are read straight after opening.
    ASSERT_TRUE(program::LoadLanguageFile(c.language, 3, "Mendrova"));  // debug marks off
    env.Open();
    EXPECT_EQ((std::vector<std::string>{env.Cell(0, 2), env.Cell(0, 3), env.Cell(0, 5), env.Cell(0, 6)}), c.heads);
  }
  // The string table and install folder are global and outlive this test; left set, they would
  // give later tests the last language loaded.
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST(FCompare, TicksInvertAndTheViewDrawsTheTickedPairs) {
  Env env;
  env.Open();
  auto box = std::make_shared<platform::HeadlessPictureBox>(200, 150);
  env.form->P.Surface(box.get());
  // Nothing is ticked yet, so the view appears with a message and no drawing in it; the next click
  // hides it again.
  env.form->Check1.UserClick();
  EXPECT_TRUE(env.Said(10120));
  EXPECT_TRUE(env.form->P.Visible());
  EXPECT_EQ(env.form->Viewer().Count, 0);
  env.form->Check1.UserClick();
  env.Match("1");
  env.form->Flex.TextMatrix(3, 0, "1");
  // Inverting turns the single tick on row 3 into ticks on rows 1 and 2, the two pairs drawn
  // below.
  env.form->Command3.UserClick();
  EXPECT_EQ(env.Cell(1, 0), "1");
  EXPECT_EQ(env.Cell(3, 0), "0");
  env.form->Check2.Value(1);
  env.form->Check3.Value(1);
  env.form->Check1.UserClick();
  drawing::Daviv3I& v = env.form->Viewer();
  // P1 differs only in X and P2 only in Z, hence one axis line of two vertices per pair in the
  // counts that follow.
  ASSERT_EQ(v.Count, 2);
  // A: the white stub and the two project points; B: the stub, then per pair its end,
  // one axis line and the placed difference text.
  EXPECT_EQ(v.GetVertexCount(1), 2 + 2);
  EXPECT_EQ(v.GetVertexCount(2), 2 + 2 * (1 + 2 + 1));
  EXPECT_EQ(v.LabelCount(), 2 + 2 + 2);
  env.form->Check1.UserClick();
  EXPECT_FALSE(env.form->P.Visible());
  EXPECT_EQ(v.Count, 0);
  // The box is declared after `env` and so destroyed before it; detaching it keeps the form from
  // holding a dangling pointer during its own teardown.
  env.form->P.Surface(nullptr);
}

}  // namespace compare_test
}  // namespace mdv::commands
