// Every number a user types goes through one check: the walk types absurd numbers into
// each prompt every command of the table shows, under each kind of selection, and the
// point form, the measurement check and the text form get them in their boxes. Each is
// refused in words naming its field, with nothing changed; none becomes 0 without a
// word, none raises "Overflow".

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/command_bars.h"
#include "platform/scripted_host.h"
#include "program/commands/compare.h"
#include "program/commands/install.h"
#include "program/commands/point_input.h"
#include "program/commands/surfaces.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/command_walk.h"
#include "program/commands/tests/origins.h"
#include "program/commands/tests/session_soak.h"
#include "program/drawing_window/commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {
namespace typed_numbers_test {

using test::Commands;
using test::WalkEnv;

// The prompts that take a text, not a number: names, a layer, the mirror's axis.
bool TakesText(const std::string& prompt) {
  for (const char* mark : {"10849-", "10758-", "10228-", "10280-", "10425-", "Nome del nuovo DTM"}) {
    if (prompt.find(mark) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string>& Failures() {
  static std::vector<std::string> list;
  return list;
}
void Failed(const drawing_window::CommandRow& row, const std::string& why) {
  Failures().push_back(std::to_string(row.Id) + " " + why);
}

bool SaysRefused(const std::string& text) {
  return text.find("16700-") != std::string::npos || text.find("16701-") != std::string::npos ||
         text.find("14801-") != std::string::npos;
}

// Each numeric prompt of each command, found under the first selection that shows it,
// gets each absurd number: a box refuses it in words naming the prompt's field, the
// project and its undo ring stay as they were, and nothing fails or says "Overflow".
TEST(TypedNumbers, EveryPromptOfTheCommandListRefusesAbsurdNumbersInWords) {
  drawing_window::SetCommandFailureObserver(&Failed);
  int checked = 0;
  std::set<std::string> numeric;
  for (const test::Origin origin : {test::kOrigins[0], test::kOrigins[1]}) {
    for (const std::int32_t id : Commands()) {
      std::set<std::string> walked;  // prompts of this command already given the numbers
      for (int selection = 0; selection <= 4; ++selection) {
        std::vector<std::string> prompts;
        {
          WalkEnv env(origin);
          env.Select(selection);
          env.Execute(id);
          prompts = env.host.prompts;
        }
        for (std::size_t k = 0; k < prompts.size(); ++k) {
          const std::string& prompt = prompts[k];
          if (TakesText(prompt) || !walked.insert(prompt).second) continue;
          numeric.insert(prompt);
          for (const char* absurd : {"1e308", "NaN", "1e9999", "-inf", "1e16"}) {
            Failures().clear();
            WalkEnv env(origin);
            env.Select(selection);
            const std::string before = test::ProjectContent(env.doc());
            const int undo_before = env.doc().UndoPosition();
            env.host.absurd_at = static_cast<int>(k) + 1;
            env.host.absurd = absurd;
            env.Execute(id);
            const std::string where = "command " + std::to_string(id) + ", selection " + std::to_string(selection) +
                                      ", \"" + absurd + "\" at: " + prompt;
            ASSERT_GE(env.host.asked, env.host.absurd_at) << where;
            // The first box after the prompt is the refusal.
            const std::vector<platform::HostCall>& calls = env.host.calls();
            int seen = 0;
            std::string box;
            for (const platform::HostCall& c : calls) {
              if (c.kind == "InputBox") ++seen;
              if (seen >= env.host.absurd_at && c.kind == "MessageBox") {
                box = c.args.at(0);
                break;
              }
            }
            EXPECT_TRUE(SaysRefused(box)) << where << "\n" << env.host.CallLog();
            EXPECT_EQ(test::ProjectContent(env.doc()), before) << where;
            EXPECT_EQ(env.doc().UndoPosition(), undo_before) << where;
            EXPECT_TRUE(Failures().empty()) << where << ": " << (Failures().empty() ? "" : Failures().front());
            EXPECT_EQ(env.host.CallLog().find("Overflow"), std::string::npos) << where;
            ++checked;
          }
        }
      }
    }
  }
  drawing_window::SetCommandFailureObserver(nullptr);
  // Among the prompts walked, those that had let such numbers through: the elevation of
  // "Points from a line", both plane prompts, Set Z, the offset, the sections' step and
  // width, the count of random points.
  const auto shown = [&](const char* mark) {
    for (const std::string& p : numeric)
      if (p.find(mark) != std::string::npos) return true;
    return false;
  };
  for (const char* mark : {"10632-", "Quota", "10361-", "10217-", "10808-", "10711-", "10713-", "10757-"}) {
    EXPECT_TRUE(shown(mark)) << "the walk never reached the prompt " << mark;
  }
  EXPECT_GT(checked, 100);
}

// "1,5" is 1.5 at every numeric prompt of the command list, in English and in Italian:
// each command ends as it does with "1.5" typed there (the same project, the same boxes
// said and prompts asked). "Extrusion height" and the excavation's kind had cut the answer at the comma.
TEST(TypedNumbers, ACommaIsTheDecimalPointAtEveryPrompt) {
  struct Walked {
    std::int32_t id;
    int selection;
    int at;
    std::string prompt;
  };
  // The numeric prompts, found as the walk above finds them, marks on.
  std::vector<Walked> walked;
  for (const std::int32_t id : Commands()) {
    std::set<std::string> seen;
    for (int selection = 0; selection <= 4; ++selection) {
      WalkEnv env(test::kOrigins[1]);
      env.Select(selection);
      env.Execute(id);
      for (std::size_t k = 0; k < env.host.prompts.size(); ++k) {
        const std::string& prompt = env.host.prompts[k];
        if (TakesText(prompt) || !seen.insert(prompt).second) continue;
        walked.push_back({id, selection, static_cast<int>(k) + 1, prompt});
      }
    }
  }
  const auto run = [](const Walked& w, const char* language, test::Origin origin, const char* typed) {
    WalkEnv env(origin);
    if (language != nullptr) {
      program::SetInstallFolder(MDV_SOURCE_DIR "/data");
      EXPECT_TRUE(program::LoadLanguageFile(language, 3, "Mendrova"));
    }
    env.Select(w.selection);
    env.host.absurd_at = w.at;
    env.host.absurd = typed;
    SeedRandomPoints(7);  // the random points the same in both runs
    env.Execute(w.id);
    SeedRandomPoints(std::nullopt);
    // The boxes said and the prompts asked after it (a kind read as another asks another).
    std::string said;
    for (const platform::HostCall& c : env.host.calls()) {
      if (c.kind == "MessageBox" || c.kind == "InputBox") said += c.args.at(0) + "\n";
    }
    const std::string content = test::ProjectContent(env.doc());
    if (language != nullptr) {
      program::StringTable.clear();
      base::SetWordSource(nullptr);
      program::SetInstallFolder("");
    }
    return std::make_pair(content, said);
  };
  bool extrusion = false, excavation = false;
  for (const char* language : {"EN", "IT"}) {
    for (const test::Origin origin : {test::kOrigins[0], test::kOrigins[1]}) {
      for (const Walked& w : walked) {
        const std::string where = std::string(language) + ", command " + std::to_string(w.id) + ", selection " +
                                  std::to_string(w.selection) + ", at: " + w.prompt;
        EXPECT_EQ(run(w, language, origin, "1,5"), run(w, language, origin, "1.5")) << where;
        extrusion = extrusion || w.prompt.find("10396-") != std::string::npos;
        excavation = excavation || w.prompt.find("10378-") != std::string::npos;
      }
    }
  }
  EXPECT_TRUE(extrusion && excavation) << "the walk never reached the extrusion's or the excavation's prompt";
}

// The kriging parameters' boxes through the one check: each absurd text in each box is
// refused at OK in words naming the box, the window stays open and neither the window's
// record nor kriging's changes (NaN and inf had been taken, "1e9999" and a word made 0,
// the grid pulled to 0). The trimming limits take any finite number (their defaults,
// -1e21 and 1e21, stand for none). A comma is the decimal point in every box.
TEST(TypedNumbers, TheKrigingBoxesRefuseAbsurdNumbersInWords) {
  using Box = platform::TextBox& (*)(terrain::KPar&, int);
  const struct {
    const char* name;
    Box box;
    int index;
    bool limit;
  } boxes[] = {
      {"Trimming Limit       ZMIN", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 0, true},
      {"ZMAX", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 1, true},
      {"Points per block along  X", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 2, false},
      {"Y", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 3, false},
      {"Samples for kriging   MIN", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 4, false},
      {"MAX", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 5, false},
      {"Elevation for null heights", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 6, false},
      {"Isotropy Nugget.", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 7, false},
      {"Horiz. Subdivision (n.Cells)", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 8, false},
      {"Vert.  Subdivision (n.Cells)", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text7(i); }, 9, false},
      {"Scale 1", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text3(i); }, 0, false},
      {"Azim. 1", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text4(i); }, 0, false},
      {"Coeff. 1", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text5(i); }, 0, false},
      {"Anisotr. 1", [](terrain::KPar& k, int i) -> platform::TextBox& { return k.Text6(i); }, 0, false},
  };
  // Kriging's parameters as the library gives them, every field.
  const auto working = [](terrain::PointList& pt) {
    std::string all;
    for (int key = terrain::KG_MinTrimLim; key <= terrain::KG_yCells; ++key) {
      base::Variant v;
      pt.KrigeGet(static_cast<terrain::cKrigingConstants>(key), v);
      all += v.ToString() + ";";
    }
    return all;
  };
  // What the window shows, which is its record again after SetParameters.
  const auto shown = [](terrain::KPar& k) {
    std::string all;
    for (int i = 0; i < 10; ++i) all += k.Text7(i).Text() + ";";
    return all + k.Text3(0).Text() + ";" + k.Text4(0).Text() + ";" + k.Text5(0).Text() + ";" + k.Text6(0).Text();
  };
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    for (const auto& b : boxes) {
      for (const char* absurd : {"NaN", "-inf", "1e9999", "abc", "1e16"}) {
        const bool kept = b.limit && std::string(absurd) == "1e16";
        const std::string where = std::string(b.name) + " \"" + absurd + "\"";
        WalkEnv env(o);
        terrain::PointList& pt = *env.doc().ActiveMesh->pt;
        const std::string before = test::ProjectContent(env.doc());
        std::string record, kriging, said;
        bool open = false;
        env.host.QueueFormScript("KPar", [&](platform::Form& form) {
          auto& k = static_cast<terrain::KPar&>(form);
          record = shown(k);
          kriging = working(pt);
          b.box(k, b.index).Text(absurd);
          k.Command1_Click();
          open = k.Visible();
          const auto said_boxes = env.host.calls("MessageBox");
          said = said_boxes.empty() ? std::string() : said_boxes.back().args.at(0);
          if (open) {
            k.SetParameters();
            EXPECT_EQ(shown(k), record) << where;
            k.Command2_Click();
          }
        });
        env.Execute(5604);
        if (kept) {
          EXPECT_FALSE(open) << where;
          continue;
        }
        EXPECT_TRUE(open) << where;
        EXPECT_TRUE(SaysRefused(said)) << where << ": " << said;
        EXPECT_NE(said.find(std::string("\"") + b.name + "\""), std::string::npos) << where << ": " << said;
        EXPECT_EQ(working(pt), kriging) << where;
        EXPECT_EQ(test::ProjectContent(env.doc()), before) << where;
      }
    }
  }
  // A comma is the decimal point: the nugget 1,5 is 1.5, the cells 24,5 are 24 (half to
  // even) and 25,5 are 26; a whole-number box had stopped at the comma.
  WalkEnv env(test::kOrigins[1]);
  env.host.QueueFormScript("KPar", [&](platform::Form& form) {
    auto& k = static_cast<terrain::KPar&>(form);
    k.Text7(7).Text("1,5");
    k.Text7(8).Text("24,5");
    k.Text7(9).Text("25,5");
    k.Command1_Click();
  });
  env.Execute(5604);
  terrain::PointList& pt = *env.doc().ActiveMesh->pt;
  for (const auto& [key, want] : {std::pair{terrain::KG_Nugget, 1.5}, {terrain::KG_xCells, 24.0}, {terrain::KG_yCells, 26.0}}) {
    base::Variant v;
    pt.KrigeGet(key, v);
    EXPECT_EQ(v.ToDouble(), want) << key;
  }
}

// The one check's reading: what it keeps and what it refuses, by kind.
TEST(TypedNumbers, TheCheckReadsByTheLeadingNumberRuleAndRefusesWhatNoProjectKeeps) {
  using program::TypedFault;
  using program::TypedKind;
  struct Case {
    const char* text;
    TypedKind kind;
    TypedFault fault;
    double value;
  } const cases[] = {
      {"12.5", TypedKind::kElevation, TypedFault::kNone, 12.5},
      {"1,5e3", TypedKind::kElevation, TypedFault::kNone, 1500},
      {"  -7abc", TypedKind::kPlan, TypedFault::kNone, -7},
      {"abc", TypedKind::kPlan, TypedFault::kNoNumber, 0},
      {" -x1", TypedKind::kAny, TypedFault::kNoNumber, 0},
      {"-.5", TypedKind::kAny, TypedFault::kNone, -0.5},
      {",25", TypedKind::kAny, TypedFault::kNone, 0.25},
      {"&H10", TypedKind::kAny, TypedFault::kNone, 16},
      {"  ", TypedKind::kAny, TypedFault::kNone, 0},
      {"", TypedKind::kAny, TypedFault::kNone, 0},
      {"999999", TypedKind::kElevation, TypedFault::kNone, 999999},
      {"1000001", TypedKind::kElevation, TypedFault::kBeyond, 0},
      {"1e9", TypedKind::kPlan, TypedFault::kNone, 1e9},
      {"-1.0000001e9", TypedKind::kPlan, TypedFault::kBeyond, 0},
      {"9.99e14", TypedKind::kAny, TypedFault::kNone, 9.99e14},
      {"1e16", TypedKind::kAny, TypedFault::kBeyond, 0},
      {"1e308", TypedKind::kAny, TypedFault::kBeyond, 0},
      {"-1e308", TypedKind::kPlan, TypedFault::kBeyond, 0},
      {"1e9999", TypedKind::kAny, TypedFault::kNoNumber, 0},
      {"NaN", TypedKind::kAny, TypedFault::kNoNumber, 0},
      {" -Infinity", TypedKind::kElevation, TypedFault::kNoNumber, 0},
      {"inf", TypedKind::kPlan, TypedFault::kNoNumber, 0},
  };
  for (const Case& c : cases) {
    TypedFault fault = TypedFault::kNone;
    const double v = program::ReadTyped(c.text, c.kind, fault);
    EXPECT_EQ(fault, c.fault) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// The point form, new and edited, at the origin and a national-grid origin: an absurd
// number in X, Y, Z, the symbol's scale or a linked survey's elevation is refused naming
// its box, the form stays open with nothing stored; a name "1e9999" is a name (it
// raised "Overflow" when the next name was offered).
TEST(TypedNumbers, ThePointFormRefusesAbsurdNumbersNamingTheBox) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    for (const char* mode : {"New", "Edit"}) {
      for (int box = 0; box < 5; ++box) {
        for (const char* absurd : {"1e308", "-1e308", "1e16", "NaN", "inf", "1e9999"}) {
          test::CommandEnv env(InstallPointInput);
          workspace::Document& d = env.doc();
          d.ActiveMesh->Name = "A";
          d.ActiveMesh->pt->AddVertex(o.x + 1, o.y + 2, 3);
          d.ActiveMesh->pt->PointProperty(1, "Name", base::Variant(std::string("P1")));
          auto other = std::make_shared<workspace::Mesh>();
          other->Name = "B";
          d.MeshCollection.push_back(other);
          const std::string before = test::ProjectContent(d);
          env.graf->CurrentSelection = {"pnt", "", 1, 1};
          const std::string where = std::string(mode) + " box " + std::to_string(box) + " " + absurd;
          bool open = false;
          std::string field;
          env.host.QueueFormScript("FPnt", [&](platform::Form& form) {
            auto& f = static_cast<FPnt&>(form);
            f.Combo1.ListIndex(2);  // a linked point: a symbol's scale and the other survey's row
            f.Text2.Text(std::to_string(o.x + 5));
            f.Text3.Text(std::to_string(o.y + 5));
            f.Text4.Text("7");
            f.Text6.Text("1");
            f.Flex1.TextMatrix(1, 1, "B");
            f.Flex1.TextMatrix(1, 0, "8");
            platform::TextBox* boxes[4] = {&f.Text2, &f.Text3, &f.Text4, &f.Text6};
            const platform::Label* labels[4] = {&f.Label2, &f.Label3, &f.Label4, &f.Label6};
            if (box < 4) {
              boxes[box]->Text(absurd);
              field = labels[box]->Caption();
            } else {
              f.Flex1.TextMatrix(1, 0, absurd);
              field = "B";
            }
            f.Command1_Click();
            open = f.Visible();
          });
          env.graf->RunSeam(std::string("InputPoint(") + mode + ")");
          const auto boxes = env.host.calls("MessageBox");
          ASSERT_EQ(boxes.size(), 1u) << where << "\n" << env.host.CallLog();
          EXPECT_TRUE(SaysRefused(boxes[0].args.at(0))) << where << ": " << boxes[0].args.at(0);
          EXPECT_NE(boxes[0].args.at(0).find("\"" + field + "\""), std::string::npos) << where << ": " << boxes[0].args.at(0);
          EXPECT_TRUE(open) << where;
          EXPECT_EQ(test::ProjectContent(d), before) << where;
          EXPECT_EQ(other->pt->Count(), 0) << where;
        }
      }
    }
  }
  test::CommandEnv env(InstallPointInput);
  std::string next;
  env.host.QueueFormScript("FPnt", [&](platform::Form& form) {
    auto& f = static_cast<FPnt&>(form);
    f.Text1.Text("1e9999");
    f.Text2.Text("1");
    f.Text3.Text("2");
    f.Text4.Text("3");
    f.Command1_Click();
    next = f.Text1.Text();
  });
  env.graf->RunSeam("InputPoint(New)");
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u) << env.host.CallLog();
  ASSERT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
  EXPECT_EQ(env.doc().ActiveMesh->pt->PointProperty(1, "Name").ToString(), "1e9999");
  EXPECT_EQ(next, "1");
}

// "Check measurements": its tolerances and factor are read as typed, a keystroke at a
// time; "1e9999" raised "Overflow" at the keystroke. A refused text keeps the value
// before it, and leaving the box says so and shows the value kept.
TEST(TypedNumbers, CheckMeasurementsKeepsItsToleranceAndSaysWhyOnLeavingTheBox) {
  test::CommandEnv env(InstallCommands);
  FCompare* form = nullptr;
  env.host.QueueFormScript("FCompare", [&](platform::Form& f) { form = &static_cast<FCompare&>(f); });
  env.graf->DoAction("ID_CheckMis");
  ASSERT_NE(form, nullptr);
  for (const char* absurd : {"1e9999", "NaN", "1e308", "-inf"}) {
    env.host.ClearCalls();
    form->Text1_0.Text("2");
    ASSERT_NO_THROW(form->Text1_0.Text(absurd)) << absurd;
    EXPECT_EQ(form->UpperTolerance(), 2) << absurd;
    EXPECT_TRUE(env.host.calls("MessageBox").empty()) << absurd;
    form->Text1_0.LostFocus();
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << absurd;
    EXPECT_TRUE(SaysRefused(boxes[0].args.at(0))) << boxes[0].args.at(0);
    EXPECT_EQ(form->Text1_0.Text(), "2") << absurd;
  }
  form->Text1_2.Text("1e9999");
  EXPECT_EQ(form->Factor(), 1);
  env.host.ClearCalls();
  form->Text1_2.Text("10");
  form->Text1_2.LostFocus();
  EXPECT_EQ(form->Factor(), 10);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
}

}  // namespace typed_numbers_test
}  // namespace mdv::commands
