// Exporting the drawing as DXF through the canvas's capture, read back by our pooled
// loader and, when Debian's python3-ezdxf is installed, by an independent reader.

#include "program/drawing_window/export_dxf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "mdv_test_paths.h"
#include "program/drawing_window/tests/printing_fixture.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::drawing_window {
namespace {

using printing_testing::kRed;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plain files in `dir` other than `keep` (left-over temporary files).
int StrayFiles(const std::string& dir, const std::string& keep) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    n += entry.is_regular_file() && entry.path().filename() != keep;
  return n;
}

class ExportDxfTest : public printing_testing::PrintingFixture {
 protected:
  ExportDxfTest() {
    // The layers with their Italian captions, blanks and accents included.
    program::SetInstallFolder(MDV_SOURCE_DIR "/data");
    program::LoadLanguageFile("IT", 3, "Mendrova");
    program::ResetLayers();
    program::LoadDefaultLayers(nullptr);
    // As the redraw does: each item names its layer on the capturing writer.
    doc->OnRedraw = [this] {
      ++redraws;
      drawing::Plandrix& cad = *doc->CAD;
      if (!cad.PrinterOn()) cad.Cls();
      const bool dxf = cad.DXF_CaptureOutput();
      if (dxf) cad.mDXF->CurrentLayer = Caption("LINES");
      cad.dwRect(10, 10, 90, 60, kRed, 0);
      cad.dwLine(0, 0, 100, 75, kRed);
      if (dxf) cad.mDXF->CurrentLayer = Caption("PT");
      cad.dwPoint(50, 40, kRed);
      if (dxf) cad.mDXF->CurrentLayer = Caption("TEXT");
      cad.dwPrint("Quota 12", 20, 20, 3, 0, kRed);
      if (fail_while_capturing && dxf) throw std::runtime_error("redraw failed");
      cad.Refresh();
    };
  }
  ~ExportDxfTest() override {
    SetSectionDxfExport(nullptr);
    program::ResetLayers();
    program::StringTable.clear();
    program::SetInstallFolder("");
  }
  static std::string Caption(const std::string& key) {
    for (const program::LayerRecord& layer : program::LayerTable)
      if (layer.Key == key) return layer.Caption;
    return "0";
  }
  bool fail_while_capturing = false;
};

TEST_F(ExportDxfTest, AnExportedProjectReadsBackWithItsLayersExtentsAndEntities) {
  ASSERT_FALSE(Caption("PT").empty());
  const std::string file = dir.File("plan.dxf");
  redraws = 0;
  Export2DXF(*doc, file);
  EXPECT_EQ(redraws, 2);  // the captured one and the view's afterwards
  EXPECT_FALSE(doc->CAD->DXF_CaptureOutput());

  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  EXPECT_TRUE(host.calls("MessageBox").empty());  // read whole, no fault reported
  EXPECT_EQ(dxf.Minx, 0);
  EXPECT_EQ(dxf.Miny, 0);
  EXPECT_EQ(dxf.MaxX, 100);
  EXPECT_EQ(dxf.Maxy, 75);
  // Every layer of the table is declared.
  std::map<std::string, bool> declared;
  for (int i = 1; i <= dxf.LayerCount(); ++i) {
    std::string name;
    std::int32_t colour = 0;
    bool visible = false;
    dxf.GetLayerProperties(i, name, colour, visible);
    declared[name] = true;
  }
  // Under a name a DXF can carry ("Polilinee/Poligoni" as Polilinee_Poligoni).
  const std::string illegal = " <>/\\\":;?*|,=`";
  for (const program::LayerRecord& layer : program::LayerTable) {
    std::string name;
    for (const char c : layer.Caption) {
      if (c != '.') name += illegal.find(c) == std::string::npos ? c : '_';
    }
    EXPECT_TRUE(declared.count(name)) << name;
  }
  // The redraw's items, each on the layer it named.
  std::map<int, int> kinds;
  std::map<int, std::string> layer_of;
  for (int i = 1; i <= dxf.DXFCount; ++i) {
    std::int16_t kind = 0;
    std::string layer, text;
    std::int32_t nv = 0, colour = 0, flag = 0;
    double height = 0;
    float angle = 0;
    dxf.GetRecord(i, kind, layer, nv, colour, text, height, angle, flag);
    ++kinds[kind];
    layer_of[kind] = layer;
    if (kind == drawing::kDxfText) {
      EXPECT_EQ(text, "Quota 12");
    }
  }
  EXPECT_GE(kinds[drawing::kDxfPolyline] + kinds[drawing::kDxfLine], 2);
  EXPECT_EQ(kinds[drawing::kDxfPoint], 1);
  EXPECT_EQ(kinds[drawing::kDxfText], 1);
  EXPECT_EQ(layer_of[drawing::kDxfPoint], Caption("PT"));
  EXPECT_EQ(layer_of[drawing::kDxfText], Caption("TEXT"));
  // 3D coordinates: entities carry Z groups.
  const std::string bytes = ReadAll(file);
  const std::size_t entities = bytes.find("ENTITIES");
  ASSERT_NE(entities, std::string::npos);
  EXPECT_NE(bytes.find("\r\n30\r\n", entities), std::string::npos);
  EXPECT_EQ(StrayFiles(dir.path(), "plan.dxf"), 0);
}

// An independent reader, when installed: Debian's python3-ezdxf (the system Python,
// not whatever python3 comes first on PATH).
TEST_F(ExportDxfTest, AnIndependentReaderAgrees) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python) ||
      std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  const std::string file = dir.File("plan.dxf");
  Export2DXF(*doc, file);
  const std::string out = dir.File("ezdxf.txt");
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "msp = doc.modelspace()\n"
      "kinds = sorted(set(e.dxftype() for e in msp))\n"
      "print(' '.join(kinds))\n"
      "print(len(msp.query('POINT')), len(msp.query('TEXT')))\n"
      "print(' '.join(str(v) for v in doc.header['$EXTMIN']))\n"
      "print(' '.join(str(v) for v in doc.header['$EXTMAX']))\n"
      "print(len(doc.audit().errors))\n"
      "print(int(all(doc.layers.has_entry(e.dxf.layer) for e in msp)))\n";
  const std::string script_file = dir.File("read.py");
  std::ofstream(script_file) << script;
  const std::string command =
      std::string(python) + " " + script_file + " " + file + " > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  const std::string text = ReadAll(out);
  EXPECT_NE(text.find("POINT"), std::string::npos) << text;
  EXPECT_NE(text.find("TEXT"), std::string::npos) << text;
  EXPECT_NE(text.find("\n1 1\n"), std::string::npos) << text;
  // The header's extents are the entities' (all at z 0), not the drawing's settings.
  EXPECT_NE(text.find("0.0 0.0 0.0\n100.0 75.0 0.0\n0\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "1\n") << text;  // every entity's layer declared
}

// The basin outline went out as an open polyline with its first vertex repeated; a CAD
// program reads a boundary by the closed flag. Rings (a polygon drawn back to its start,
// a hull that is not) go out closed, each vertex once, and so does a polyline that ends
// where it began (a site boundary, a pond rim). Read back by our loader and, when
// installed, by ezdxf. At survey coordinates.
TEST_F(ExportDxfTest, ClosedOutlinesGoOutClosed) {
  constexpr double x0 = 1512000, y0 = 5034000;
  const struct Ring {
    terrain::cEnumModel model;
    std::vector<std::array<double, 3>> at;
    bool closed;
    std::int32_t vertices;
  } rings[] = {
      {terrain::tdPolygon, {{0, 0, 100}, {86, 0, 100}, {86, 56, 100}, {0, 56, 100}, {0, 0, 100}}, true, 4},
      {terrain::csHull, {{10, 10, 100}, {20, 10, 100}, {15, 20, 100}}, true, 3},
      // A polyline that ends where it began is closed too: the flag, its corners once.
      {terrain::tdPolyline, {{30, 30, 100}, {40, 30, 100}, {40, 40, 100}, {30, 30, 100}}, true, 3},
      // Ends that meet in plan at another height (a ramp), or share one coordinate only
      // (a U open to the north, a C open to the east), do not meet: open, every vertex.
      {terrain::tdPolyline, {{50, 50, 100}, {60, 50, 101}, {60, 60, 102}, {50, 50, 103}}, false, 4},
      {terrain::tdPolyline, {{70, 60, 100}, {70, 50, 100}, {80, 50, 100}, {80, 60, 100}}, false, 4},
      {terrain::tdPolyline, {{90, 60, 100}, {85, 60, 100}, {85, 50, 100}, {90, 50, 100}}, false, 4},
  };
  doc->DrawingExtents = {x0, y0, 0, x0 + 100, y0 + 75, 10};
  doc->OnRedraw = [&] {
    drawing::Plandrix& cad = *doc->CAD;
    if (!cad.DXF_CaptureOutput()) return;
    cad.mDXF->CurrentLayer = Caption("LINES");
    for (const Ring& r : rings) {
      terrain::PointList line;
      line.Model = r.model;
      for (const auto& [x, y, z] : r.at) line.AddVertex(x0 + x, y0 + y, z);
      WriteLineToDxf(*cad.mDXF, line, 1);
    }
  };
  const std::string file = dir.File("basin.dxf");
  Export2DXF(*doc, file);
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  EXPECT_TRUE(host.calls("MessageBox").empty());
  std::vector<std::pair<bool, std::int32_t>> ours;
  for (int i = 1; i <= dxf.DXFCount; ++i) {
    const drawing::DxfEntityRecord& r = dxf.Record(i);
    if (r.Kind != drawing::kDxfPolyline) continue;
    ours.emplace_back((r.Flag & 1) != 0, static_cast<std::int32_t>(dxf.Vertices(i).size()));
    ASSERT_LE(ours.size(), std::size(rings));
    EXPECT_EQ(dxf.Vertices(i).front().x, x0 + rings[ours.size() - 1].at.front()[0]);
  }
  std::vector<std::pair<bool, std::int32_t>> want;
  for (const Ring& r : rings) want.emplace_back(r.closed, r.vertices);
  EXPECT_EQ(ours, want);

  if (!std::filesystem::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  const std::string out = dir.File("ezdxf.txt"), script_file = dir.File("rings.py");
  std::ofstream(script_file) << "import sys, ezdxf\n"
                                "doc = ezdxf.readfile(sys.argv[1])\n"
                                "for e in doc.modelspace().query('POLYLINE'):\n"
                                "    print(int(e.is_closed), len(list(e.vertices)))\n"
                                "print(len(doc.audit().errors))\n";
  const std::string command = "/usr/bin/python3 " + script_file + " " + file + " > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  EXPECT_EQ(ReadAll(out), "1 4\n1 3\n1 3\n0 4\n0 4\n0 4\n0\n");
}

TEST_F(ExportDxfTest, TheMenuAsksForTheFileAndACancelWritesNothing) {
  const std::string file = dir.File("menu.dxf");
  host.QueueFileDialog({false, file, 1});
  redraws = 0;
  mnu_export_dxf(*doc);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(redraws, 0);
  ASSERT_EQ(host.calls("SaveFileDialog").size(), 1u);
  EXPECT_EQ(host.calls("SaveFileDialog")[0].args[1], "AutoCAD DXF(*.dxf)|*.dxf");
  EXPECT_EQ(host.calls("SaveFileDialog")[0].args[4], "");

  host.QueueFileDialog({true, file, 1});
  mnu_export_dxf(*doc);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
  EXPECT_FALSE(host.calls("PumpMessages").empty());
}

// A name typed bare was written with no suffix at all. It gets ".dxf", and an existing
// file it then names is asked about: No keeps it and exports nothing.
TEST_F(ExportDxfTest, ABareNameGetsDxfAndAnExistingFileIsAskedAbout) {
  const std::string file = dir.File("plan.dxf");
  host.QueueFileDialog({true, dir.File("fresh"), 1});
  mnu_export_dxf(*doc);
  EXPECT_NE(ReadAll(dir.File("fresh.dxf")).find("EOF"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("fresh")));
  EXPECT_TRUE(host.calls("MessageBox").empty());
  for (const bool replace : {false, true}) {
    std::ofstream(file) << "the drawing before";
    host.ClearCalls();
    redraws = 0;
    host.QueueFileDialog({true, dir.File("plan"), 1});
    host.QueueMessageBox(replace ? platform::kMbResYes : platform::kMbResNo);
    mnu_export_dxf(*doc);
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_EQ(host.calls("MessageBox")[0].args[0], file + " esiste gi\xC3\xA0. Sostituirlo?");
    EXPECT_EQ(redraws, replace ? 2 : 0);
    EXPECT_EQ(ReadAll(file) == "the drawing before", !replace);
    EXPECT_FALSE(std::filesystem::exists(dir.File("plan")));
  }
}

TEST_F(ExportDxfTest, AFailedExportKeepsTheOldFileAndEndsTheCapture) {
  const std::string file = dir.File("kept.dxf");
  std::ofstream(file) << "the drawing before";
  fail_while_capturing = true;
  host.QueueFileDialog({true, file, 1});
  EXPECT_THROW(mnu_export_dxf(*doc), std::runtime_error);
  EXPECT_EQ(ReadAll(file), "the drawing before");
  EXPECT_EQ(StrayFiles(dir.path(), "kept.dxf"), 0);
  EXPECT_FALSE(doc->CAD->DXF_CaptureOutput());
  EXPECT_EQ(host.cursor(), platform::Cursor::kDefault);
  // The next drawing calls write nowhere, and a later export works.
  doc->CAD->dwLine(0, 0, 1, 1, kRed);
  fail_while_capturing = false;
  Export2DXF(*doc, file);
  EXPECT_NE(ReadAll(file).find("EOF"), std::string::npos);
}

TEST_F(ExportDxfTest, ASectionModelGoesToTheSectionExport) {
  doc->ActiveMesh->Model = "SECTION";
  const std::string file = dir.File("section.dxf");
  redraws = 0;
  Export2DXF(*doc, file);  // nothing until the section commands install theirs
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(redraws, 0);
  std::string asked;
  SetSectionDxfExport([&](workspace::Document&, const std::string& name) { asked = name; });
  Export2DXF(*doc, file);
  EXPECT_EQ(asked, file);
  EXPECT_FALSE(doc->CAD->DXF_CaptureOutput());
}

}  // namespace
}  // namespace mdv::drawing_window
