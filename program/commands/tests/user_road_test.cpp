// The program as a surveyor meets it, through the commands: the import dialog's options,
// Save As (suffix, pictures, failures), the save question, DXF out and back in with its
// layers and elevations, the active survey, the horizontal plane over a selection.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/variant.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/command_bars.h"
#include "platform/host.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/labels.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/csv_import_env.h"
#include "program/commands/tests/strict_dxf.h"
#include "program/drawing_window/export_dxf.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace user_road_test {

struct Env : test::CsvImportEnv {
  // The import dialog answered with `entry` of the format list, `option` of the
  // second list and `file`.
  void Import(const std::string& file, int option = 0, int entry = 0, bool layers = false) {
    host.QueueFormScript("fImport", [=](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(entry);
      d.Combo2.UserSelect(option);
      if (layers) d.CheckBox1.UserClick();
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
  workspace::MeshPtr Model(const std::string& name) {
    for (const workspace::MeshPtr& m : doc().MeshCollection)
      if (m->Name == name) return m;
    return nullptr;
  }
};

// A 10 x 10 survey on a slope, 100 points.
std::string Survey(double x0 = 1500000, double y0 = 5000000) {
  std::string text;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i)
      text += "S" + std::to_string(j * 10 + i) + ";" + std::to_string(x0 + i * 10) + ";" +
              std::to_string(y0 + j * 10) + ";" + std::to_string(100 + i + j) + "\n";
  return text;
}

TEST(ImportOptions, EachOptionDoesWhatItSays) {
  struct Case {
    ImportOption option;
    const char* model;  // where the 100 points land
    int first_model_points;
    int breaklines;
  };
  const Case cases[] = {{ImportOption::kAdd, "DTM 1", 103, 0},
                        {ImportOption::kNewSurvey, "DTM2", 3, 0},
                        {ImportOption::kReplacePoints, "DTM 1", 100, 0},
                        {ImportOption::kConstraintsOnly, "DTM 1", 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    Env env;
    env.Import(env.Write("three.csv", "A;1;1;1\nB;2;1;1\nC;1;2;1\n"));
    ASSERT_EQ(env.doc().ActiveMesh->pt->Count(), 3);
    env.Import(env.Write("survey.csv", Survey()), static_cast<int>(c.option));
    EXPECT_EQ(env.Model("DTM 1")->pt->Count(), c.first_model_points);
    // The survey the points went into is the active one, and the list shows it.
    const workspace::MeshPtr target = env.Model(c.model);
    ASSERT_TRUE(target);
    EXPECT_EQ(env.doc().ActiveMesh, target);
    const workspace::ModelList& list = env.doc().DtmCombo;
    ASSERT_GE(list.ListIndex, 0);
    EXPECT_EQ(list.items[static_cast<std::size_t>(list.ListIndex)], c.model);
    int paths = 0;
    for (const auto& o : env.doc().DrawingObjects) {
      const auto* l = std::get_if<workspace::PointListPtr>(&o);
      if (l != nullptr && (*l)->Model == terrain::csPath) {
        ++paths;
        EXPECT_EQ((*l)->Count(), 100);
      }
    }
    EXPECT_EQ(paths, c.breaklines);
    if (c.option == ImportOption::kNewSurvey) {
      EXPECT_EQ(target->pt->Count(), 100);
    }
    // The plan shows where the points are, national-grid coordinates and all.
    EXPECT_GT(env.doc().DrawingExtents.xMin, c.option == ImportOption::kReplacePoints ? 1e6 : -1);
  }
}

TEST(ImportOptions, AShownSectionNeverTakesThePoints) {
  Env env;
  auto section = std::make_shared<workspace::Mesh>();
  section->Name = "Sec 1";
  section->Model = "Section";
  env.doc().MeshCollection.push_back(section);
  env.doc().RefreshMeshList();
  env.doc().ActivateMesh("Sec 1", false);
  ASSERT_TRUE(env.doc().SectionMode);
  env.Import(env.Write("survey.csv", Survey()));
  EXPECT_EQ(section->pt->Count(), 0);
  EXPECT_EQ(env.Model("DTM 1")->pt->Count(), 100);
  EXPECT_EQ(env.doc().ActiveMesh, env.Model("DTM 1"));
  EXPECT_FALSE(env.doc().SectionMode);
}

TEST(ActiveSurvey, ANewSurveyIsShownAndTheLevellingTakesTheOneOnScreen) {
  Env env;
  env.Import(env.Write("a.csv", Survey(0, 0)));
  env.graf->DoAction("ID_Triangolazione");
  env.host.QueueInputBox("Platform");
  platform::CommandBars bars;
  platform::CommandControl new_survey(bars, platform::CommandType::kButton, 4300);
  env.graf->Doaction_Execute(new_survey);
  // Made from the list: selected there and active.
  const workspace::MeshPtr platform = env.Model("Platform");
  ASSERT_TRUE(platform);
  EXPECT_EQ(env.doc().ActiveMesh, platform);
  EXPECT_EQ(env.doc().DtmCombo.items[static_cast<std::size_t>(env.doc().DtmCombo.ListIndex)], "Platform");
  env.Import(env.Write("b.csv", Survey(5, 5)));
  EXPECT_EQ(platform->pt->Count(), 100);
  env.graf->DoAction("ID_Triangolazione");
  ASSERT_TRUE(platform->Tr && platform->Tr->TriangleCount() > 0);
  // The levelling with only the other survey ticked: the one on screen is the second.
  env.host.ClearCalls();
  env.graf->SetSeam("ChooseDTM", [&] { env.Model("DTM 1")->Selected = true; });
  env.host.QueueInputBox("100");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->RunSeam("Graf.Spiana2");
  for (const std::string& box : env.Boxes()) EXPECT_EQ(box.find("10731-"), std::string::npos) << box;
}

TEST(SaveAs, TheSuffixIsAddedPicturesAreWrittenAndFailuresSaid) {
  Env env;
  env.Import(env.Write("survey.csv", Survey()));
  struct Case {
    const char* name;
    int filter;
    const char* written;  // empty: nothing written, a message instead
  };
  const Case cases[] = {{"valley", 1, "valley.mdv"},
                        {"plan", 3, "plan.bmp"},
                        {"view3d", 4, ""},  // no 3D preview shown headless
                        {"missing/dir/valley", 1, ""},
                        {"missing/dir/plan", 3, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.host.ClearCalls();
    env.host.QueueFileDialog({true, env.dir.File(c.name), c.filter});
    env.graf->DoAction("ID_Salvaconnome");
    if (*c.written != 0) {
      EXPECT_TRUE(std::filesystem::exists(env.dir.File(c.written)));
      EXPECT_TRUE(env.Boxes().empty());
    } else {
      ASSERT_EQ(env.Boxes().size(), 1u);
    }
  }
  std::ifstream picture(env.dir.File("plan.bmp"), std::ios::binary);
  std::string head(2, '\0');
  picture.read(head.data(), 2);
  EXPECT_EQ(head, "BM");
  EXPECT_EQ(env.doc().ProjectFileName, env.dir.File("valley.mdv"));
}

TEST(SaveQuestion, AskedOnlyAfterAChangeAndNamingTheFile) {
  Env env;
  EXPECT_FALSE(env.doc().ProjectChanged);
  // An untouched start, zoomed and redrawn: nothing to ask.
  env.graf->DoAction("ID_ZoomTutto");
  EXPECT_FALSE(env.doc().ProjectChanged);
  env.graf->Redraw();
  env.graf->DoAction("ID_Nuovo");
  EXPECT_TRUE(env.Boxes().empty()) << env.Boxes().front();
  // A change: the question names the project as untitled.
  env.Import(env.Write("survey.csv", Survey()));
  env.host.QueueMessageBox(platform::kMbResCancel);
  env.graf->DoAction("ID_Nuovo");
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_NE(env.Boxes()[0].find("11407-"), std::string::npos) << env.Boxes()[0];
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 100);
  // Saved, then exported and redrawn: nothing to ask.
  env.host.QueueFileDialog({true, env.dir.File("valley"), 1});
  env.graf->DoAction("ID_Salvaconnome");
  drawing_window::Export2DXF(env.doc(), env.dir.File("valley.dxf"));
  env.host.ClearCalls();
  env.graf->DoAction("ID_Nuovo");
  EXPECT_TRUE(env.Boxes().empty());
  // Opened and changed: the question names the file.
  env.host.QueueFileDialog({true, env.dir.File("valley.mdv"), 1});
  env.graf->DoAction("ID_Apri");
  env.graf->DoAction("ID_Triangolazione");
  env.host.ClearCalls();
  env.host.QueueMessageBox(platform::kMbResCancel);
  env.graf->DoAction("ID_Nuovo");
  ASSERT_EQ(env.Boxes().size(), 1u);
  EXPECT_NE(env.Boxes()[0].find("valley.mdv"), std::string::npos) << env.Boxes()[0];
}

// Per layer: the records, the points and polylines, and whether every vertex of them
// kept a survey elevation (all of this survey's lie above 100).
struct LayerRead {
  int records = 0, points = 0, polylines = 0;
  bool keep_z = true;
};

std::map<std::string, LayerRead> ReadBack(const std::string& file) {
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  std::map<std::string, LayerRead> out;
  for (int i = 1; i <= dxf.DXFCount; ++i) {
    const drawing::DxfEntityRecord& rec = dxf.Record(i);
    LayerRead& r = out[rec.Layer];
    ++r.records;
    if (rec.Kind == drawing::kDxfPoint) ++r.points;
    if (rec.Kind == drawing::kDxfPolyline) ++r.polylines;
    if (rec.Kind == drawing::kDxfPoint || rec.Kind == drawing::kDxfPolyline) {
      for (const drawing::DxfVertex& v : dxf.Vertices(i)) r.keep_z = r.keep_z && v.z >= 100;
    }
  }
  return out;
}

TEST(DxfRoundTrip, ThePlanKeepsItsLayersAndElevationsAndComesBackOnThem) {
  Env env;
  env.Import(env.Write("survey.csv", Survey()));
  env.graf->DoAction("ID_Triangolazione");
  const std::int32_t triangles = env.doc().ActiveMesh->Tr->TriangleCount();
  ASSERT_GT(triangles, 100);
  env.doc().Panel().Value("lvlstepz", base::Variant("2"));
  env.graf->DoAction("ID_CurvediLivello");
  ASSERT_FALSE(env.doc().ActiveMesh->Levels.empty());
  auto caption = [](const char* key) {
    for (const program::LayerRecord& l : program::LayerTable)
      if (l.Key == key) return drawing_window::DxfLayerName(l.Caption);
    return std::string();
  };
  // The lines' layer under its English caption, which a DXF name cannot carry; points
  // recorded on it, as the DXF import records them, still go out on the points' layer.
  for (program::LayerRecord& l : program::LayerTable)
    if (l.Key == "LINES") l.Caption = "Polylines/Polygons";
  for (std::int32_t i = 1; i <= 10; ++i) {
    env.doc().ActiveMesh->pt->PointProperty(i, "Layer", base::Variant("Polylines/Polygons"));
  }
  // A breakline on the lines' layer, whose caption holds a "/".
  auto breakline = std::make_shared<terrain::PointList>();
  breakline->Model = terrain::csPath;
  breakline->AddVertex(1500005, 5000005, 101);
  breakline->AddVertex(1500085, 5000085, 117);
  env.doc().DrawingObjects.emplace_back(breakline);
  // Labels: the points' names and the contours' elevations.
  for (const int kind : {0, 4}) {
    env.host.QueueFormScript("fEtichi", [kind](platform::Form& form) {
      auto& f = static_cast<fEtichi&>(form);
      f.Combo1.ListIndex(kind);
      f.Command1_Click();
    });
    env.graf->DoAction("ID_Etichette");
  }
  const std::string file = env.dir.File("plan.dxf");
  drawing_window::Export2DXF(env.doc(), file);
  const test::StrictDxfRead strict = test::ReadDxfStrictly(file);
  if (strict.available) {
    EXPECT_TRUE(strict.clean) << strict.report;
    EXPECT_NE(strict.report.find("version AC1009"), std::string::npos) << strict.report;
  }
  // The header: the version, and the extents of the survey (elevations 100 to 118).
  {
    drawing::DXF reader;
    reader.OpenForInput(file);
    std::map<std::string, std::vector<std::string>> header;
    std::string variable, value;
    std::int32_t code = 0;
    while (!reader.dxEOF()) {
      reader.dxRead(code, value);
      if (code == 0 && value == "ENDSEC") break;
      if (code == 9) variable = value;
      else if (!variable.empty()) header[variable].push_back(value);
    }
    EXPECT_EQ(header["$ACADVER"], std::vector<std::string>{"AC1009"});
    ASSERT_EQ(header["$EXTMAX"].size(), 3u);
    EXPECT_EQ(std::stod(header["$EXTMAX"][2]), 118);
  }
  std::map<std::string, LayerRead> r = ReadBack(file);
  const LayerRead& points = r[caption("PT")];
  EXPECT_EQ(points.points, 100);
  EXPECT_TRUE(points.keep_z);
  const LayerRead& tin = r[caption("TRI")];
  EXPECT_EQ(tin.polylines, triangles);
  EXPECT_TRUE(tin.keep_z);  // no triangle flattened to z = 0
  EXPECT_EQ(r.count("Polylines/Polygons"), 0u);
  EXPECT_EQ(r["Polylines_Polygons"].points, 0);
  const LayerRead& contours = r[caption("ISOL")];
  EXPECT_GT(contours.polylines, 0);
  EXPECT_TRUE(contours.keep_z);
  EXPECT_GT(contours.records, contours.polylines);  // their labels
  EXPECT_EQ(r[caption("ETI-NOME")].records, 100);   // one name per point
  // Layer "0" keeps nothing: the scales' ticks and texts and the legend go on the layer
  // of the scale and grid, which can be switched off on its own.
  EXPECT_EQ(r["0"].polylines, 0);
  EXPECT_EQ(r["0"].points, 0);
  EXPECT_EQ(r["0"].records, 0);
  const LayerRead& scales = r[drawing_window::DxfLayerName(drawing_window::ScaleLayerCaption())];
  EXPECT_GT(scales.records, 0);
  EXPECT_EQ(scales.points, 0);

  // Our own import reads the points back onto their layer and says what it left out.
  Env back;
  back.Import(file, 0, 1);
  ASSERT_EQ(back.doc().ActiveMesh->pt->Count(), 100);
  back.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(back.doc().ActiveMesh->Tr->TriangleCount(), triangles);
  std::string pt_caption;
  for (const program::LayerRecord& l : program::LayerTable)
    if (l.Key == "PT") pt_caption = l.Caption;
  EXPECT_EQ(back.doc().ActiveMesh->pt->PointProperty(1, "Layer").ToString(), pt_caption);
  EXPECT_EQ(back.doc().ActiveMesh->pt->PointProperty(100, "Layer").ToString(), pt_caption);
  ASSERT_EQ(back.Boxes().size(), 1u);
  const std::string box = back.Boxes()[0];
  EXPECT_NE(box.find("100 11412-"), std::string::npos) << box;
  EXPECT_NE(box.find("POLYLINE"), std::string::npos) << box;
  EXPECT_NE(box.find("11415-"), std::string::npos) << box;
}

TEST(HorizontalPlane, ASelectedPolygonBoundsThePlane) {
  Env env;
  env.Import(env.Write("survey.csv", Survey(0, 0)));
  // An L-shaped platform.
  auto polygon = std::make_shared<terrain::PointList>();
  polygon->Model = terrain::tdPolygon;
  for (auto [x, y] : {std::pair{10.0, 10.0}, {50.0, 10.0}, {50.0, 30.0}, {30.0, 30.0}, {30.0, 50.0},
                      {10.0, 50.0}, {10.0, 10.0}})
    polygon->AddVertex(x, y, 0);
  env.doc().DrawingObjects.emplace_back(polygon);
  env.graf->CurrentSelection = {"pol", "obj", 1, -1};
  env.host.QueueInputBox("120");
  env.host.QueueMessageBox(platform::kMbResYes);
  env.graf->RunSeam("MakePlaneDtm");
  const workspace::MeshPtr plane = env.doc().ActiveMesh;
  ASSERT_TRUE(plane && plane->Tr);
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  plane->Tr->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  EXPECT_EQ(xmin, 10);
  EXPECT_EQ(xmax, 50);
  EXPECT_EQ(zmin, 120);
  EXPECT_EQ(zmax, 120);
  // The notch stays open: its area is 1200 (40 x 40 less 20 x 20), not the hull's.
  double area = 0;
  for (std::int32_t i = 1; i <= plane->Tr->TriangleCount(); ++i) {
    double x[3], y[3], z[3];
    plane->Tr->GetTriangle(i, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]);
    area += std::abs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
  }
  EXPECT_NEAR(area, 1200, 1e-6);
}

TEST(InsertDxf, TheToolSaysWhatItWaitsFor) {
  Env env;
  std::string pane;
  env.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool) {
    if (idx == 2) pane = text;
  };
  env.graf->DoAction("ID_InsertDXF");
  EXPECT_EQ(env.graf->Shape, 30);
  EXPECT_NE(pane.find("11410-"), std::string::npos) << pane;
  // Another tool chosen: the prompt goes with the tool it belonged to.
  env.graf->DoAction("ID_Selezione");
  EXPECT_EQ(pane, "");
}

}  // namespace user_road_test
}  // namespace mdv::commands
