// A survey whose points share one northing, as a levelling line along a grid axis:
// imported, it is in view; triangulated, it is told that its points lie on one line.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "drawing/canvas/plandrix.h"
#include "platform/forms.h"
#include "platform/scripted_host.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/services/texts.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace survey_line_test {

struct Env : test::CsvImportEnv {
  Env() : CsvImportEnv("Rilievo CSV") {}
  void Import(const std::string& text) {
    const std::string file = dir.File("line.csv");
    std::ofstream(file, std::ios::binary) << text;
    host.QueueFormScript("fImport", [file](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(0);
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
};

// The extents of a flat axis became 0 to 100, so a line at national-grid coordinates
// was drawn off the screen; triangulating it said, in Italian, that a polyline's
// crossings gave wrong constraints, though there was none.
TEST(SurveyLine, APointsLineIsInViewAndTriangulationSaysTheyLieOnOneLine) {
  const struct Case {
    const char* name;
    double dx, dy;  // the step between the points
    bool in_line;
  } cases[] = {
      {"one northing", 25, 0, true},
      {"one easting", 0, 25, true},
      {"a slanting line", 30, 40, true},
      {"a bend in the line", 25, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    std::string text;
    for (int i = 0; i < 6; ++i) {
      const bool bent = !c.in_line && i == 5;
      text += "L" + std::to_string(i) + ";" + std::to_string(1500000 + c.dx * i) + ";" +
              std::to_string(5000120 + c.dy * i + (bent ? 30 : 0)) + ";" + std::to_string(300 + i) + "\n";
    }
    env.Import(text);
    workspace::Document& d = env.doc();
    ASSERT_EQ(d.ActiveMesh->pt->Count(), 6);
    // Every point on the screen, the line across its middle.
    const drawing::Plandrix& cad = *d.CAD;
    for (std::int32_t i = 1; i <= 6; ++i) {
      double x, y, z;
      d.ActiveMesh->pt->GetPoint(i, x, y, z);
      EXPECT_GT(cad.xToPix(x), 0);
      EXPECT_LT(cad.xToPix(x), 800);
      EXPECT_GT(cad.yToPix(y), 0);
      EXPECT_LT(cad.yToPix(y), 600);
    }
    env.host.ClearCalls();
    env.graf->DoAction("ID_Triangolazione");
    const auto boxes = env.host.calls("MessageBox");
    if (!c.in_line) {
      EXPECT_TRUE(boxes.empty()) << boxes[0].args.at(0);
      EXPECT_GT(d.ActiveMesh->Tr->TriangleCount(), 0);
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].args.at(0), "11936-");
    EXPECT_EQ(d.ActiveMesh->Tr->TriangleCount(), 0);
  }
}

}  // namespace survey_line_test
}  // namespace mdv::commands
