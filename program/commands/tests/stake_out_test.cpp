// A surveyor's stake-out through the commands: points placed with the mouse at the
// elevation the readout shows, the distance tool's measure, names no point holds, closed
// lines through DXF and back, the plan's own frame left out when it comes back, and
// numbers as the language writes them. At the origin and at national-grid origins.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "base/words.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_import_form.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "program/commands/dxf_import.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/commands/tests/origins.h"
#include "program/commands/volume_dialog.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/frame.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
#include "mdv_test_paths.h"

namespace mdv::commands {
namespace stake_out_test {

using terrain::PointList;
using workspace::PointListPtr;

// The main window's command box, where the distance tool writes its measure.
struct BoxFrame : program::Frame {
  BoxFrame() : Frame("frmMain") { program::SetCurrentFrame(this); }
  ~BoxFrame() override { program::SetCurrentFrame(nullptr); }
  void Status(std::int32_t, const std::string&, bool) override {}
  void DrawStatusBar() override {}
  void RefreshLayers() override {}
  std::string ShowLanguageWindow() override { return ""; }
};

// A window whose world window is the origin's 800 x 600 on an 800 x 600 box; clicks and
// results in coordinates from the origin.
struct Env : test::CommandEnv {
  test::Origin o;
  std::vector<std::string> panes;

  explicit Env(test::Origin origin = {0, 0}) : CommandEnv(InstallCommands), o(origin) {
    graf->OnStatus = [this](std::int32_t idx, const std::string& text, bool) {
      panes.push_back(std::to_string(idx) + ":" + text);
    };
    drawing::Plandrix& cad = *doc().CAD;
    float v0 = 0, v1 = 0, v2 = 800, v3 = 600;
    cad.SetBoxViewPort(v0, v1, v2, v3);
    double w0 = o.x, w1 = o.y, w2 = o.x + 800, w3 = o.y + 600;
    cad.SetBoxWindow(w0, w1, w2, w3);
    cad.SetViewPort();
    doc().DrawingExtents = {o.x, o.y, 0, o.x + 800, o.y + 600, 10};
    graf->Redraw();  // the point decimals: 2
  }
  ~Env() {
    ImportRequest = {};
    ImportTarget = ImportOption::kAdd;
  }
  PointList& pt() { return *doc().ActiveMesh->pt; }
  void Click(double x, double y, int button = 1) {
    drawing::Plandrix& cad = *doc().CAD;
    const float px = cad.xToPix(o.x + x), py = cad.yToPix(o.y + y);
    graf->P.MouseDown(button, 0, px, py);
    graf->P.MouseUp(button, 0, px, py);
  }
  // What status pane `idx` shows last.
  std::string Pane(int idx) const {
    const std::string tag = std::to_string(idx) + ":";
    for (auto p = panes.rbegin(); p != panes.rend(); ++p) {
      if (p->rfind(tag, 0) == 0) return p->substr(tag.size());
    }
    return {};
  }
  // A ground rising 1 m in 100 m eastwards from 60 m, over the whole window.
  void Ground() {
    auto tr = std::make_shared<terrain::TriangleMesh>();
    const double z0 = 60, z1 = 68;
    tr->AddTriangle(o.x, o.y, z0, 1, o.x + 800, o.y, z1, 2, o.x, o.y + 600, z0, 3);
    tr->AddTriangle(o.x + 800, o.y, z1, 2, o.x + 800, o.y + 600, z1, 4, o.x, o.y + 600, z0, 3);
    doc().ActiveMesh->Tr = tr;
  }
  PointListPtr AddLine(terrain::cEnumModel model, const std::vector<std::array<double, 3>>& vertices) {
    auto line = std::make_shared<PointList>();
    line->Model = model;
    for (const auto& v : vertices) line->AddVertex(o.x + v[0], o.y + v[1], v[2]);
    if (model == terrain::tdPolygon || model == terrain::csHull || model == terrain::csHole) {
      graf->ApplyPolygonStyle(*line);
    } else {
      graf->ApplyLineStyle(*line);
    }
    doc().DrawingObjects.emplace_back(line);
    return line;
  }
  std::vector<PointListPtr> Lines() {
    std::vector<PointListPtr> out;
    for (const auto& d : doc().DrawingObjects)
      if (const auto* l = std::get_if<PointListPtr>(&d)) out.push_back(*l);
    return out;
  }
  std::string Export(const std::string& name) {
    const std::string file = dir.File(name);
    host.QueueFileDialog({true, file, 1});
    graf->DoAction("ID_EsportaDXF");
    return file;
  }
  void ImportDxf(const std::string& file, bool pooled) {
    ImportRequest.FileName = file;
    graf->RunSeam(pooled ? "Graf.ImportFromDxf2" : "Graf.ImportFromDXF");
  }
  // `text` imported through the import dialog as NAME;EST;NORD;QUOTA for `option`.
  void ImportCsv(const std::string& text, ImportOption option) {
    const std::string file = dir.File("punti.csv");
    std::ofstream(file, std::ios::binary) << text;
    SetImportFormatsPath(dir.File("MVimport.flt"));
    ImportFormats = {test::CsvFormat()};
    SaveImportFormats();
    host.QueueFormScript("fImport", [file, option](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(0);
      d.Combo2.ListIndex(static_cast<int>(option));
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
    SetImportFormatsPath("");
    ImportTarget = ImportOption::kAdd;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
};

// A DXF file's entities as the group pairs say them.
struct Entity {
  std::string kind, layer;
  int flag = 0;
  std::vector<std::pair<double, double>> xy;  // 10/20 (and 11/21) pairs
};

struct Polyline {
  std::string layer;
  int flag = 0;
  std::vector<std::pair<double, double>> vertices;
};

std::vector<std::pair<std::string, std::string>> Groups(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::pair<std::string, std::string>> out;
  std::string code, value;
  auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
  };
  while (std::getline(in, code) && std::getline(in, value)) out.emplace_back(trim(code), trim(value));
  return out;
}

std::vector<Entity> Entities(const std::string& file) {
  std::vector<Entity> out;
  bool entities = false;
  double x = 0;
  for (const auto& [code, value] : Groups(file)) {
    if (code == "2" && value == "ENTITIES") entities = true;
    if (!entities) continue;
    if (code == "0") {
      if (value == "ENDSEC" || value == "EOF") break;
      out.push_back({value, "", 0, {}});
    } else if (out.empty()) {
      continue;
    } else if (code == "8") {
      out.back().layer = value;
    } else if (code == "70") {
      out.back().flag = std::stoi(value);
    } else if (code == "10" || code == "11") {
      x = std::stod(value);
    } else if (code == "20" || code == "21") {
      out.back().xy.emplace_back(x, std::stod(value));
    }
  }
  return out;
}

std::vector<Polyline> Polylines(const std::string& file) {
  std::vector<Polyline> out;
  for (const Entity& e : Entities(file)) {
    if (e.kind == "POLYLINE") out.push_back({e.layer, e.flag, {}});
    if (e.kind == "VERTEX" && !out.empty()) out.back().vertices.push_back(e.xy.at(0));
  }
  return out;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file's text written into `env`'s folder (another window's folder goes with it).
std::string Put(Env& env, const std::string& name, const std::string& text) {
  const std::string file = env.dir.File(name);
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::string FrameLayer() { return drawing_window::DxfLayerName(drawing_window::ScaleLayerCaption()); }

bool Closed(const Polyline& p) { return (p.flag & 1) != 0 && p.vertices.front() != p.vertices.back(); }

// A hill of 7 x 7 shots 10 m apart, 407.9 m at the corners to 423.9 m on top, named 1..49.
void Hill(Env& env) {
  PointList& pt = env.pt();
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 7; ++i) {
      const double dx = (i - 3) * 10.0, dy = (j - 3) * 10.0;
      pt.AddVertex(env.o.x + 100 + dx, env.o.y + 100 + dy, 423.9 - 16 * (dx * dx + dy * dy) / 1800);
      pt.PointProperty(pt.Count(), "Name", base::Variant(std::to_string(pt.Count())));
      pt.PointProperty(pt.Count(), "LayerVisible", base::Variant(std::int16_t{1}));
    }
  }
  env.doc().DrawingExtents = {env.o.x + 70, env.o.y + 70, 407.9, env.o.x + 130, env.o.y + 130, 423.9};
  env.graf->DoAction("ID_Triangolazione");
  env.doc().Panel().Value("lvlstepz", base::Variant("1"));
  env.doc().Panel().Value("lvlstart", base::Variant(false));
  env.graf->DoAction("ID_CurvediLivello");
}

// --- Points placed with the mouse ----------------------------------------------------------

// Three clicks after "Use the mouse" on a TIN at 60 m gave three points at 0 (the
// setting "pntz" never set) and the status said nothing. They take the ground's
// elevation under the pointer, the tool stays for the next, and the status says what
// goes on; a "pntz" the user set is taken as set, and Esc stops.
TEST(StakeOut, PointsPlacedWithTheMouseTakeTheElevationShown) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    env.Ground();
    env.graf->SetSeam("FPnt", [&env] { env.graf->PointInput.CaptureMode = "SELPT"; });
    env.graf->DoAction("ID_Punto");
    ASSERT_EQ(env.graf->Shape, 13);
    EXPECT_NE(env.Pane(2).find("16602-"), std::string::npos) << env.Pane(2);
    EXPECT_NE(env.Pane(2).find("16604-"), std::string::npos) << env.Pane(2);
    EXPECT_NE(env.Pane(2).find("16605-"), std::string::npos) << env.Pane(2);
    const double clicks[3][2] = {{100, 100}, {300, 500}, {700, 50}};
    for (const auto& c : clicks) env.Click(c[0], c[1]);
    ASSERT_EQ(env.pt().Count(), 3);
    for (int i = 1; i <= 3; ++i) {
      double x = 0, y = 0, z = 0;
      env.pt().GetPoint(i, x, y, z);
      EXPECT_NEAR(x - o.x, clicks[i - 1][0], 1e-3);  // a pixel's world point
      EXPECT_NEAR(z, 60 + (x - o.x) / 100, 1e-9) << i;
      EXPECT_EQ(env.pt().PointProperty(i, "Name").ToString(), std::to_string(i));
    }
    EXPECT_EQ(env.graf->Shape, 13);
    EXPECT_NE(env.Pane(2).find("16602-"), std::string::npos);
    // The elevation set in the panel, as the user sets it, is the one taken.
    env.doc().Panel().Value("pntz", base::Variant(12.5));
    env.doc().Panel().SaveSettings("pntz");
    env.Click(400, 400);
    ASSERT_EQ(env.pt().Count(), 4);
    EXPECT_EQ(env.pt().PointProperty(4, "Name").ToString(), "4");
    double x = 0, y = 0, z = 0;
    env.pt().GetPoint(4, x, y, z);
    EXPECT_EQ(z, 12.5);
    EXPECT_NE(env.Pane(2).find("16603-"), std::string::npos) << env.Pane(2);
    EXPECT_NE(env.Pane(2).find(" 12.50;"), std::string::npos) << env.Pane(2);
    // Esc stops placing, and the status no longer says it goes on.
    int esc = 27;
    env.graf->P.KeyPress(esc);
    EXPECT_EQ(env.graf->Shape, 0);
    EXPECT_EQ(env.Pane(2), "");
    env.Click(500, 500);
    EXPECT_EQ(env.pt().Count(), 4);
  }
  // Without a TIN the readout shows 0, and so does the point.
  Env env;
  env.graf->SetSeam("FPnt", [&env] { env.graf->PointInput.CaptureMode = "SELPT"; });
  env.graf->DoAction("ID_Punto");
  EXPECT_NE(env.Pane(2).find(" 0.00;"), std::string::npos) << env.Pane(2);
  env.Click(100, 100);
  ASSERT_EQ(env.pt().Count(), 1);
  double x = 0, y = 0, z = 1;
  env.pt().GetPoint(1, x, y, z);
  EXPECT_EQ(z, 0);
}

// --- A distance that says what it is -------------------------------------------------------

// Distance A->B read 50; Distance again and C->D read AB + BC + CD. Choosing the command
// starts a new measure, and the box says the last leg and the total with their unit.
TEST(StakeOut, DistanceStartsANewMeasureAndSaysLegAndTotal) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    BoxFrame frame;
    env.graf->DoAction("ID_Distanza");
    env.Click(100, 100);
    env.Click(130, 140);
    EXPECT_EQ(frame.TXTINFO.Text(), "16600-Leg 50.00 m, 16601-total 50.00 m");
    env.Click(130, 150);
    EXPECT_EQ(frame.TXTINFO.Text(), "16600-Leg 10.00 m, 16601-total 60.00 m");
    env.graf->DoAction("ID_Distanza");
    EXPECT_TRUE(program::PickedPoints().empty());
    env.Click(400, 300);
    env.Click(406, 308);
    EXPECT_EQ(frame.TXTINFO.Text(), "16600-Leg 10.00 m, 16601-total 10.00 m");
    // Another tool starts afresh too: a line is not drawn from the measure's points.
    env.graf->DoAction("ID_linea");
    env.Click(500, 100);
    env.Click(600, 100);
    env.Click(600, 100, 2);
    const std::vector<PointListPtr> lines = env.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Count(), 2);
  }
}

// --- Numbers as they are -------------------------------------------------------------------

// At 6 decimals the status read "Xo 1398740.000010" for a whole-metre corner.
TEST(StakeOut, AWholeMetreCoordinateAtSixDecimalsShowsNoNudge) {
  for (const test::Origin o : test::kOrigins) {
    Env env(o);
    env.doc().Panel().Value("pntDecimal", base::Variant(std::int32_t{6}));
    env.doc().DrawingExtents = {o.x + 40, o.y + 450, 0, o.x + 800, o.y + 600, 61};
    env.graf->Redraw();
    const std::string status = env.Pane(3);
    EXPECT_NE(status.find("Xo " + program::FormatNum(base::Variant(o.x + 40)) + " "), std::string::npos);
    EXPECT_NE(status.find(std::to_string(static_cast<long long>(o.x + 40)) + ".000000 Yo " +
                          std::to_string(static_cast<long long>(o.y + 450)) + ".000000 Zo 0.000000 "),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("Z(61.000000)"), std::string::npos) << status;
  }
  program::DecimalCount = 2;
}

// --- One name for one place ----------------------------------------------------------------

// POINTs of a DXF came into a survey numbered 1..5 as 6-9 by their records on one route
// while the numbering went on from the count, and on the lines' layer. On both routes
// they take numbers no point holds, the points' layer, and the next clicked point the
// number after them.
TEST(StakeOut, DxfPointsIntoANumberedSurveyTakeFreeNamesAndThePointsLayer) {
  for (const bool pooled : {false, true}) {
    for (const test::Origin o : test::kOrigins) {
      SCOPED_TRACE(std::to_string(pooled) + " " + std::to_string(o.x));
      Env env(o);
      for (int i = 1; i <= 5; ++i) {
        env.pt().AddVertex(o.x + i, o.y + 1, 10);
        env.pt().PointProperty(i, "Name", base::Variant(std::to_string(i == 5 ? 12 : i)));
      }
      std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nroad\n10\n" + std::to_string(o.x) + "\n20\n" +
                         std::to_string(o.y) + "\n30\n0\n11\n" + std::to_string(o.x + 5) + "\n21\n" +
                         std::to_string(o.y) + "\n31\n0\n";
      for (int i = 0; i < 4; ++i) {
        text += "0\nPOINT\n8\nspot\n10\n" + std::to_string(o.x + 50 + i) + "\n20\n" + std::to_string(o.y + 50) +
                "\n30\n61.5\n";
      }
      text += "0\nENDSEC\n0\nEOF\n";
      const std::string file = env.dir.File("points.dxf");
      std::ofstream(file, std::ios::binary) << text;
      env.ImportDxf(file, pooled);
      ASSERT_EQ(env.pt().Count(), 9);
      program::SelectLayer("PT");
      for (int i = 6; i <= 9; ++i) {
        EXPECT_EQ(env.pt().PointProperty(i, "Name").ToString(), std::to_string(i + 7)) << i;  // after "12"
        EXPECT_EQ(env.pt().PointProperty(i, "Layer").ToString(), program::CurrentLayer.Caption);
      }
      env.graf->SetSeam("FPnt", [&env] { env.graf->PointInput.CaptureMode = "SELPT"; });
      env.graf->DoAction("ID_Punto");
      // Clicked points are named by their index unless a point holds it: 12 does.
      for (int k = 0; k < 3; ++k) env.Click(300 + k, 300);
      ASSERT_EQ(env.pt().Count(), 12);
      EXPECT_EQ(env.pt().PointProperty(10, "Name").ToString(), "10");
      EXPECT_EQ(env.pt().PointProperty(11, "Name").ToString(), "11");
      EXPECT_EQ(env.pt().PointProperty(12, "Name").ToString(), "17");
    }
  }
}

// A CSV file added to a survey numbered 1-4 and 12 brought its names as they were: "3"
// named two points 35 m apart. A name a point holds (the survey's, or one the file
// gave before) takes the next free number and the import says so, line by line; a
// point without a name takes its count when free. Replacing the points, only the
// file's own names count.
TEST(StakeOut, CsvPointsTakeFreeNamesWhereTheirsAreHeldAndSaySo) {
  struct Case {
    ImportOption option;
    std::vector<std::string> names;  // of the file's points, in turn
    std::vector<std::string> said;   // the renamings said
  };
  const Case cases[] = {
      {ImportOption::kAdd, {"13", "P9", "14", "15", "7", "6"}, {" 1: 3, ", " 13", " 4: P9, ", " 15"}},
      {ImportOption::kReplacePoints, {"3", "P9", "4", "5", "7", "6"}, {" 4: P9, ", " 5"}},
  };
  for (const Case& c : cases) {
    for (const test::Origin o : test::kOrigins) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.option)) + " " + std::to_string(o.x));
      Env env(o);
      for (int i = 1; i <= 5; ++i) {
        env.pt().AddVertex(o.x + i, o.y + 1, 10);
        env.pt().PointProperty(i, "Name", base::Variant(std::to_string(i == 5 ? 12 : i)));
      }
      std::string text;
      const char* file_names[] = {"3", "P9", "", "P9", "7", ""};
      for (int k = 0; k < 6; ++k) {
        text += std::string(file_names[k]) + ";" + std::to_string(o.x + 35 + k) + ";" + std::to_string(o.y + 20) +
                ";61.5\n";
      }
      env.ImportCsv(text, c.option);
      const std::int32_t first = c.option == ImportOption::kAdd ? 6 : 1;
      ASSERT_EQ(env.pt().Count(), first + 5);
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(env.pt().PointProperty(first + k, "Name").ToString(), c.names[static_cast<std::size_t>(k)]) << k;
        double x = 0, y = 0, z = 0;
        env.pt().GetPoint(first + k, x, y, z);
        EXPECT_EQ(x, o.x + 35 + k);
      }
      const std::vector<std::string> boxes = env.Boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.option == ImportOption::kAdd ? "17181-" : "17180-"), std::string::npos) << boxes[0];
      std::size_t at = 0;
      for (const std::string& part : c.said) {
        at = boxes[0].find(part, at);
        EXPECT_NE(at, std::string::npos) << part << " in " << boxes[0];
      }
    }
  }
}

// A closed polyline of 5 corners gave 6 points, its first corner twice.
TEST(StakeOut, AClosedPolylineOfFiveCornersGivesFivePoints) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    env.pt().AddVertex(o.x, o.y, 1);
    env.pt().PointProperty(1, "Name", base::Variant("1"));
    const std::vector<std::array<double, 3>> corners = {
        {10, 10, 0}, {40, 10, 0}, {50, 30, 0}, {30, 45, 0}, {5, 30, 0}, {10, 10, 0}};
    PointListPtr fence = env.AddLine(terrain::tdPolyline, corners);
    fence->Selected = true;
    env.host.QueueInputBox("61.25");
    env.graf->DoAction("ID_Strumenti_Trasfpunti");
    ASSERT_EQ(env.pt().Count(), 6);
    for (int k = 0; k < 5; ++k) {
      double x = 0, y = 0, z = 0;
      env.pt().GetPoint(k + 2, x, y, z);
      EXPECT_EQ(x, o.x + corners[static_cast<std::size_t>(k)][0]);
      EXPECT_EQ(y, o.y + corners[static_cast<std::size_t>(k)][1]);
      EXPECT_EQ(z, 61.25);
      EXPECT_EQ(env.pt().PointProperty(k + 2, "Name").ToString(), std::to_string(k + 2));
    }
    // An open polyline keeps its last vertex as a point of its own.
    fence->Selected = false;
    PointListPtr open = env.AddLine(terrain::tdPolyline, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    open->Selected = true;
    env.host.QueueInputBox("1");
    env.graf->DoAction("ID_Strumenti_Trasfpunti");
    EXPECT_EQ(env.pt().Count(), 9);
  }
}

// --- DXF back as it went -------------------------------------------------------------------

// A closed breakline (a pond rim of 12 vertices), a closed site boundary drawn as a
// polyline, a hull and the contours whose ends meet went out with the first vertex
// repeated and no closed flag. Every closed line goes out with flag bit 1 and its
// vertices once; an open line stays open.
TEST(StakeOut, EveryClosedLineGoesOutClosed) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env(o);
    Hill(env);
    std::size_t closed_levels = 0, open_levels = 0;
    for (const PointListPtr& level : env.doc().ActiveMesh->Levels) {
      if (level->Count() < 2) continue;
      double x1 = 0, y1 = 0, z1 = 0, xn = 0, yn = 0, zn = 0;
      level->GetPoint(1, x1, y1, z1);
      level->GetPoint(level->Count(), xn, yn, zn);
      ++(x1 == xn && y1 == yn ? closed_levels : open_levels);
    }
    ASSERT_GT(closed_levels, 0u);
    std::vector<std::array<double, 3>> rim;
    for (int k = 0; k < 12; ++k) {
      const double a = k * 3.14159265358979 / 6;
      rim.push_back({100 + 8 * std::cos(a), 100 + 8 * std::sin(a), 418.5});
    }
    rim.push_back(rim.front());
    env.AddLine(terrain::csPath, rim);
    env.AddLine(terrain::tdPolyline, {{60, 60, 0}, {140, 60, 0}, {140, 140, 0}, {60, 140, 0}, {60, 60, 0}});
    env.AddLine(terrain::csHull, {{65, 65, 0}, {135, 65, 0}, {135, 135, 0}, {65, 65, 0}});
    env.AddLine(terrain::tdPolyline, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    const std::vector<Polyline> out = Polylines(env.Export("plan.dxf"));
    program::SelectLayer("ISOL");
    const std::string contours = drawing_window::DxfLayerName(program::CurrentLayer.Caption);
    std::size_t rings = 0, open_lines = 0, closed_contours = 0, open_contours = 0;
    for (const Polyline& p : out) {
      // No line goes out ending where it began without the flag: triangles neither.
      EXPECT_TRUE((p.flag & 1) != 0 || p.vertices.front() != p.vertices.back()) << p.layer;
      if (p.vertices.size() == 12 && Closed(p)) ++rings;  // the pond rim
      if (p.vertices.size() == 4 && Closed(p)) ++rings;   // the site boundary
      if (p.vertices.size() == 3 && Closed(p) && p.vertices[0].first == o.x + 65) ++rings;  // the hull
      if (p.vertices.size() == 3 && p.vertices[0].first == o.x && (p.flag & 1) == 0) ++open_lines;
      if (base::EqualsNoCase(p.layer, contours)) ++(Closed(p) ? closed_contours : open_contours);
    }
    EXPECT_EQ(rings, 3u);
    EXPECT_EQ(open_lines, 1u);
    EXPECT_EQ(closed_contours, closed_levels);
    EXPECT_EQ(open_contours, open_levels);
  }
}

// A closed polygon exported, read back by the DXF route and exported again went out
// open with its first vertex repeated; it stays closed all the way.
TEST(StakeOut, AClosedPolygonThroughDxfOutInOutStaysClosed) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    std::string first_text;
    {
      Env env(o);
      env.doc().Panel().Value("ScalaEnabled", base::Variant(false));
      env.doc().Panel().Value("ShowLegenda", base::Variant(false));
      env.AddLine(terrain::tdPolygon, {{10, 10, 5}, {50, 10, 5}, {60, 40, 5}, {30, 60, 5}, {5, 40, 5}, {10, 10, 5}});
      first_text = ReadAll(env.Export("one.dxf"));
    }
    Env env(o);
    env.doc().Panel().Value("ScalaEnabled", base::Variant(false));
    env.doc().Panel().Value("ShowLegenda", base::Variant(false));
    env.ImportDxf(Put(env, "one.dxf", first_text), true);
    const std::vector<PointListPtr> lines = env.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Polyline> again = Polylines(env.Export("two.dxf"));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(Closed(again[0]));
    ASSERT_EQ(again[0].vertices.size(), 5u);
    EXPECT_EQ(again[0].vertices[2], std::make_pair(o.x + 60, o.y + 40));
  }
}

// The program's own plan export read back brought in its scale bar, grid and legend as
// drawing lines at elevation 0, on Import points > DXF and Insert DXF alike (which also
// fitted the drawing to them). The frame stays out on every route, and the user is told.
TEST(StakeOut, ThePlansOwnFrameStaysOutOnEveryRoute) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    std::string plan_text, frame_layer;
    std::vector<Entity> entities;
    {
      Env env(o);
      Hill(env);
      env.AddLine(terrain::tdPolyline, {{70, 70, 0}, {130, 75, 0}});
      const std::string plan = env.Export("plan.dxf");
      plan_text = ReadAll(plan);
      frame_layer = FrameLayer();
      entities = Entities(plan);
    }
    std::size_t frame = 0, drawing_lines = 0, drawing_polylines = 0;
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const Entity& e : entities) {
      if (e.kind == "VERTEX" || e.kind == "SEQEND") continue;
      if (base::EqualsNoCase(e.layer, frame_layer)) {
        ++frame;
        continue;
      }
      drawing_lines += e.kind == "LINE" ? 1 : 0;
      drawing_polylines += e.kind == "POLYLINE" ? 1 : 0;
    }
    bool in_frame = false;
    for (const Entity& e : entities) {
      if (e.kind != "VERTEX") in_frame = base::EqualsNoCase(e.layer, frame_layer);
      if (in_frame || (e.kind != "VERTEX" && e.kind != "LINE" && e.kind != "TEXT")) continue;
      for (const auto& [x, y] : e.xy) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
      }
    }
    std::string layers;
    for (const Entity& e : entities) layers += e.kind + "/" + e.layer + " ";
    ASSERT_GT(frame, 10u) << frame_layer << ": " << layers;  // the scales, their grid and the legend
    for (const bool pooled : {false, true}) {
      Env env(o);
      env.ImportDxf(Put(env, "plan.dxf", plan_text), pooled);
      EXPECT_EQ(env.pt().Count(), 49);
      const std::vector<PointListPtr> lines = env.Lines();
      EXPECT_EQ(lines.size(), pooled ? drawing_lines + drawing_polylines : drawing_lines);
      for (const PointListPtr& l : lines) {
        double x = 0, y = 0, z = 0;
        l->GetPoint(1, x, y, z);
        EXPECT_GE(x, xmin);
      }
      const std::vector<std::string> said = env.Boxes();
      ASSERT_FALSE(said.empty());
      EXPECT_NE(said.back().find(": " + std::to_string(frame) + " 16608-"), std::string::npos) << said.back();
      // The elevation legend spans the survey, not the lines at 0.
      EXPECT_EQ(env.doc().DrawingExtents.zMin, 407.9);
    }
    // Insert DXF: the frame is neither offered, nor drawn, nor part of the fit.
    Env env(o);
    std::string offered;
    env.host.QueueFileDialog({true, Put(env, "plan.dxf", plan_text), 1});
    env.host.QueueFormScript("FImpDXF", [&offered](platform::Form& form) {
      offered = drawing::DxfFilter().LayerList;
      if (auto* b = dynamic_cast<platform::CommandButton*>(form.FindControl("Command1"))) b->UserClick();
    });
    env.graf->DoAction("ID_InsertDXF");
    env.Click(0, 0);
    env.Click(400, 300);
    EXPECT_EQ(base::FoldCase(offered).find(base::FoldCase(frame_layer)), std::string::npos) << offered;
    std::shared_ptr<workspace::cObj> insert;
    for (const auto& d : env.doc().DrawingObjects)
      if (const auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&d)) insert = *obj;
    ASSERT_TRUE(insert);
    EXPECT_NEAR(insert->width, xmax - xmin, 1e-6);
    EXPECT_NEAR(insert->Height, ymax - ymin, 1e-6);
    EXPECT_NEAR(insert->ScaX, drawing::DxfFitScale(400, 300, xmax - xmin, ymax - ymin), 1e-9);
    const std::vector<std::string> said = env.Boxes();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find(": " + std::to_string(frame) + " 16608-"), std::string::npos) << said.back();
  }
}

// --- In Italian ----------------------------------------------------------------------------

// The Italian program showed "Dimensioni in bytes 17,388" (17.4 to an Italian) in the
// Insert DXF window, "1 punti" in the import's one-line message and "1 righe del file
// non hanno dato un punto".
TEST(StakeOut, ItalianNumbersAndSingulars) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  {
    Env env;
    program::LanguageDebug = false;
    ASSERT_TRUE(program::LoadLanguageFile("IT", 3, "Mendrova"));
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n3\n0\nLINE\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n"
                       "0\nCIRCLE\n10\n5\n20\n5\n30\n0\n40\n1\n";
    for (int i = 0; i < 300; ++i) text += "0\nLINE\n8\nx\n10\n0\n20\n0\n11\n1\n21\n" + std::to_string(i) + "\n";
    text += "0\nENDSEC\n0\nEOF\n";
    const std::string file = env.dir.File("one.dxf");
    std::ofstream(file, std::ios::binary) << text;
    env.ImportDxf(file, false);
    ASSERT_FALSE(env.Boxes().empty());
    EXPECT_EQ(env.Boxes().back().substr(0, env.Boxes().back().find('\r')), "Importati: 1 punto, 301 linee.");
    EXPECT_EQ(drawing::GroupedCount(17388), "17.388");
    EXPECT_EQ(FormatVolume(1234567.5), "1234567.500");  // "." is the decimal point: no grouping
    EXPECT_EQ(drawing::GroupedCount(1234567), "1.234.567");
    // The window shows the file's size and lines so.
    std::string size, lines;
    env.host.QueueFileDialog({true, file, 1});
    env.host.QueueFormScript("FImpDXF", [&](platform::Form& form) {
      auto& f = static_cast<drawing::FImpDXF&>(form);
      size = f.Label1(12).Caption();
      lines = f.Label1(13).Caption();
    });
    env.graf->DoAction("ID_InsertDXF");
    env.Click(0, 0);
    env.Click(400, 300);
    const std::string bytes = std::to_string(text.size());
    EXPECT_EQ(size, bytes.substr(0, bytes.size() - 3) + "." + bytes.substr(bytes.size() - 3));
    EXPECT_NE(lines.find('.'), std::string::npos) << lines;
    ImportReport one;
    one.Add(7, RefusedLine::kNotANumber);
    EXPECT_EQ(RefusedLinesText(one).substr(0, RefusedLinesText(one).find('\r')),
              "1 riga del file non ha dato un punto:");
    ImportReport two = one;
    two.Add(9, RefusedLine::kNotANumber);
    EXPECT_EQ(RefusedLinesText(two).substr(0, RefusedLinesText(two).find('\r')),
              "2 righe del file non hanno dato un punto:");
  }
  program::StringTable.clear();
  base::SetWordSource(nullptr);
  program::SetInstallFolder("");
  EXPECT_EQ(drawing::GroupedCount(17388), "17,388");
  EXPECT_EQ(FormatVolume(-1234567.5), "-1,234,567.500");
}

// A plan the Italian program exported keeps its frame out of the English program too.
TEST(StakeOut, TheFrameOfAnotherLanguagesPlanStaysOut) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  {
    Env env;
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nScala_e_griglia\n10\n0\n20\n0\n30\n0\n11\n50\n21\n0\n31\n0\n"
        "0\nLINE\n8\nroad\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n0\nENDSEC\n0\nEOF\n";
    for (const bool pooled : {false, true}) {
      env.ImportDxf(Put(env, "italian.dxf", text), pooled);
      EXPECT_EQ(env.Lines().size(), 1u);  // the road, by the plain route (the pooled takes no LINE)
      EXPECT_NE(env.Boxes().back().find(": 1 16607-"), std::string::npos) << env.Boxes().back();
    }
  }
  program::SetInstallFolder("");
}

// An MTEXT was counted as a TEXT on the routes that load the whole file.
TEST(StakeOut, AnMTextIsNamedSoOnEveryRoute) {
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n3\n0\nMTEXT\n8\nT\n10\n1\n20\n1\n30\n0\n1\nnote\n"
      "0\nTEXT\n8\nT\n10\n2\n20\n2\n30\n0\n1\nlabel\n0\nENDSEC\n0\nEOF\n";
  for (const bool pooled : {false, true}) {
    for (const bool constraints : {false, true}) {
      SCOPED_TRACE(std::to_string(pooled) + std::to_string(constraints));
      Env env;
      ImportTarget = constraints ? ImportOption::kConstraintsOnly : ImportOption::kAdd;
      env.ImportDxf(Put(env, "notes.dxf", text), pooled);
      ASSERT_FALSE(env.Boxes().empty());
      EXPECT_NE(env.Boxes().back().find("1 MTEXT"), std::string::npos) << env.Boxes().back();
      EXPECT_NE(env.Boxes().back().find("1 TEXT"), std::string::npos) << env.Boxes().back();
    }
  }
}

}  // namespace stake_out_test
}  // namespace mdv::commands
