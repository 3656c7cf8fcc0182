#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_drawn_extents.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_pooled.h"
#include "drawing/exchange/dxf_scan_p.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "base/tests/error_of.h"
#include "mdv_test_paths.h"

namespace mdv::drawing {
namespace {

namespace fs = std::filesystem;
using base::InvokeKind;
using base::Variant;

constexpr std::int32_t kByLayer = cDXFPooled::kByLayer;
const std::string kFixtures = std::string(MDV_TEST_DATA) + "/dxf_fixtures/";

using mdv::test::ErrorOf;

// The RGB colour a DXF colour index is stored as.
std::int32_t Rgb(std::int32_t aci) { return QBColor(AutoCADToQBColor(aci)); }

std::string Join(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// A drawing's entities wrapped in a minimal file.
std::string Entities(const std::vector<std::string>& groups) {
  std::vector<std::string> all = {"0", "SECTION", "2", "ENTITIES"};
  all.insert(all.end(), groups.begin(), groups.end());
  all.insert(all.end(), {"0", "ENDSEC", "0", "EOF"});
  return Join(all);
}

struct Rec {
  std::int16_t kind;
  std::string layer;
  std::int32_t nv;
  std::int32_t colour;
  std::string text;
  std::vector<double> xyz;  // every vertex, x y z
  float height = 0;
  float angle = 0;
  std::int32_t flag = 0;
};

void ExpectRecords(const cDXFPooled& d, const std::vector<Rec>& expected) {
  ASSERT_EQ(d.DXFCount, static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    const Rec& e = expected[i];
    std::int16_t kind = 0;
    std::string layer, text;
    std::int32_t nv = 0, colour = 0, flag = 0;
    double height = 0;
    float angle = 0;
    const auto idx = static_cast<std::int32_t>(i + 1);
    d.GetRecord(idx, kind, layer, nv, colour, text, height, angle, flag);
    EXPECT_EQ(kind, e.kind);
    EXPECT_EQ(layer, e.layer);
    EXPECT_EQ(colour, e.colour);
    EXPECT_EQ(text, e.text);
    EXPECT_EQ(height, e.height);
    EXPECT_EQ(angle, e.angle);
    EXPECT_EQ(flag, e.flag);
    ASSERT_EQ(nv, e.nv);
    ASSERT_EQ(e.xyz.size(), static_cast<std::size_t>(3 * (nv + 1)));
    for (std::int32_t k = 0; k <= nv; ++k) {
      double x = 0, y = 0, z = 0;
      d.GetVertex(idx, k, x, y, z);
      EXPECT_EQ(x, e.xyz[static_cast<std::size_t>(3 * k)]) << "vertex " << k;
      EXPECT_EQ(y, e.xyz[static_cast<std::size_t>(3 * k + 1)]) << "vertex " << k;
      EXPECT_EQ(z, e.xyz[static_cast<std::size_t>(3 * k + 2)]) << "vertex " << k;
    }
  }
}

std::vector<std::string> LayerNames(const cDXFPooled& d) {
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= d.LayerCount(); ++i) {
    std::string name;
    std::int32_t colour = 0;
    bool visible = false;
    d.GetLayerProperties(i, name, colour, visible);
    EXPECT_TRUE(visible);
    names.push_back(name);
  }
  return names;
}

class DxfPooled : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("mdv_dxf_pooled_" + std::to_string(rd()));
    fs::create_directories(dir_);
    platform::SetHost(&host_);
    DxfFilter() = DxfFilterRecord{};
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    DxfFilter() = DxfFilterRecord{};
    fs::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const platform::HostCall& c : host_.calls("MessageBox")) out.push_back(c.text);
    return out;
  }

  // The filter window (0, 0)-(3, 3), on for `path` alone.
  static DxfFilterRecord& FilterToSquare(const std::string& path) {
    DxfFilterRecord& f = DxfFilter();
    f.FileName = path;
    f.FilterOn = 1;
    f.XMin = 0;
    f.YMin = 0;
    f.XMax = 3;
    f.YMax = 3;
    return f;
  }

  static std::string Fault(const std::string& description) {
    return "MessageBox(\"Alcuni errori hanno impedito il completo caricamento del file DXF. "
           "Il messaggio di errore era: " +
           description + "\", 16, \"DXF incompleto\")";
  }

  fs::path dir_;
  platform::ScriptedHost host_;
};

// --- Files of another writer -------------------------------------------------------

std::vector<Rec> CommonRecords(const std::string& text_layer, const std::string& text,
                               std::int32_t text_colour) {
  return {
      {kDxfLine, "Walls", 1, Rgb(1), "", {0, 0, 1, 100, 50, 2}},
      {kDxfLine, "Walls", 1, Rgb(3), "", {10, 10, 0, 20, 20, 0}},
      // Colour 256 is the layer's colour.
      {kDxfLine, "Walls", 1, Rgb(1), "", {5, 5, 0, 6, 6, 0}},
      {kDxfCircle, "Walls", 0, Rgb(1), "", {50, 25, 0}, 7.5f},
      // An arc holds its centre, as a circle.
      {kDxfArc, "Walls", 0, Rgb(1), "", {60, 30, 0}, 4, 10},
      {kDxfPoint, "Walls", 0, Rgb(1), "", {1, 2, 3}},
      {kDxfText, "Text", 0, Rgb(5), "45\xC2\xB0" "30", {3, 4, 0}, 2.5f, 30},
      {kDxfText, text_layer, 0, text_colour, text, {7, 8, 0}, 1},
      // The header's flag 1 (closed), which the VERTEX records' flags 0 leave alone.
      {kDxfPolyline, "Nocolour", 2, Rgb(7), "", {0, 0, 0, 10, 0, 0, 10, 10, 0}, 0, 0, 1},
      {kDxfInsert, "0", 0, Rgb(7), "", {30, 40, 0}, 3, 15},
  };
}

Rec PaperLine() {
  // Paper space at the model's scale: extents 120 x 80 on paper limits 420 x 297.
  const double s = MinSng(base::CSng(120.0 / 420.0), base::CSng(80.0 / 297.0));
  return {kDxfLine, "Walls", 1, Rgb(1), "", {s, s, 0, 2 * s, 2 * s, 0}};
}

TEST_F(DxfPooled, FilesOfAnotherWriterLoadWhole) {
  struct Case {
    std::string file;
    std::vector<Rec> records;
    std::vector<std::string> layers;
  };
  const std::vector<std::string> layers = {"0", "Defpoints", "Walls", "Text", "Nocolour"};
  std::vector<Case> cases;
  {
    Case c{"ezdxf_r12.dxf", CommonRecords("Text", "plain", Rgb(5)), layers};
    c.records.push_back(PaperLine());
    cases.push_back(c);
  }
  {
    Case c{"ezdxf_r2000.dxf", CommonRecords("Text", "plain", Rgb(5)), layers};
    // LWPOLYLINE flags 128 (line-type generation) keep every vertex; 129 is not closed
    // for drawing, only the exact 1 is.
    c.records.push_back({kDxfPolyline, "Walls", 2, Rgb(1), "", {0, 0, 0, 4, 0, 0, 4, 3, 0},
                         0, 0, 128});
    c.records.push_back({kDxfPolyline, "Walls", 2, Rgb(1), "", {0, 0, 0, 4, 0, 0, 4, 3, 0},
                         0, 0, 129});
    c.records.push_back({kDxfText, "Text", 0, Rgb(5), "multi\\Pline", {9, 9, 0}, 2});
    c.records.push_back(PaperLine());
    cases.push_back(c);
  }
  {
    // Version AC1032: texts and names are UTF-8.
    Case c{"ezdxf_r2018.dxf", CommonRecords("Stra\xC3\x9F" "e \xCE\xA9", "Stra\xC3\x9F" "e \xCE\xA9", Rgb(3)),
           layers};
    c.layers.push_back("Stra\xC3\x9F" "e \xCE\xA9");
    c.records.push_back(PaperLine());
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    cDXFPooled d;
    d.LoadDXF(kFixtures + c.file);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(d.FileName, kFixtures + c.file);
    ExpectRecords(d, c.records);
    EXPECT_EQ(LayerNames(d), c.layers);
    EXPECT_EQ(d.Minx, -10);
    EXPECT_EQ(d.Miny, -5);
    EXPECT_EQ(d.MaxX, 110);
    EXPECT_EQ(d.Maxy, 75);
    // The block MARK's line and circle go to the block table only.
    EXPECT_EQ(d.BlockRecordCount(), 2u);
  }
}

TEST_F(DxfPooled, FileOfAThirdWriterLoadsWhole) {
  // GDAL's writer: its own header template and block records, a HATCH for the polygon
  // (no record), an MTEXT label in Windows-1252 (version AC1018).
  cDXFPooled d;
  d.LoadDXF(kFixtures + "ogr2ogr_r2004.dxf");
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ExpectRecords(d, {{kDxfPoint, "Survey", 0, Rgb(7), "", {10.5, 20.25, 3}},
                    {kDxfPolyline, "Roads", 2, Rgb(7), "", {0, 0, 0, 50, 10, 0, 100, 0, 0}},
                    {kDxfText, "Labels", 0, Rgb(7), "Localit\xC3\xA0", {5, 5, 0}, 2.5f, 30}});
  EXPECT_EQ(LayerNames(d), (std::vector<std::string>{"0", "Survey", "Roads", "Parcels", "Labels"}));
  EXPECT_EQ(d.Minx, 0);
  EXPECT_EQ(d.Miny, 0);
  EXPECT_EQ(d.MaxX, 100);
  EXPECT_EQ(d.Maxy, 30);
  EXPECT_EQ(d.BlockRecordCount(), 0u);
}

TEST_F(DxfPooled, EveryLineEndReadsAlike) {
  const std::vector<std::string> groups = {
      "0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "A", "10", "1", "20", "2",
      "11", "3", "21", "4", "0", "ENDSEC", "0", "EOF"};
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(static_cast<int>(eol.size()));
    cDXFPooled d;
    d.LoadDXF(Write("eol.dxf", Join(groups, eol)));
    ExpectRecords(d, {{kDxfLine, "A", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}}});
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// --- The loader's rules, one small file each -------------------------------------------

TEST_F(DxfPooled, LoaderRules) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Rec> records;
  };
  const std::vector<Case> cases = {
      {"polyline flags from the header, VERTEX flags never replace them",
       Entities({"0", "POLYLINE", "8", "H", "66", "1", "70", "1", "0", "VERTEX", "8", "P", "10",
                 "1", "20", "2", "0", "VERTEX", "8", "P", "10", "3", "20", "4", "0", "SEQEND",
                 "0", "POLYLINE", "70", "1", "0", "VERTEX", "10", "5", "20", "6", "70", "0",
                 "0", "SEQEND"}),
       {{kDxfPolyline, "P", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}, 0, 0, 1},
        {kDxfPolyline, "", 0, kByLayer, "", {5, 6, 0}, 0, 0, 1}}},
      {"%%d becomes a degree sign, only the first",
       Entities({"0", "TEXT", "1", "45%%d30%%d", "10", "1", "20", "2"}),
       {{kDxfText, "", 0, kByLayer, "45\xC2\xB0" "30%%d", {1, 2, 0}}}},
      {"an LWPOLYLINE ends at ENDSEC",
       Entities({"0", "LWPOLYLINE", "90", "2", "70", "0", "10", "1", "20", "1", "10", "2",
                 "20", "2"}),
       {{kDxfPolyline, "", 1, kByLayer, "", {1, 1, 0, 2, 2, 0}}}},
      {"a DIMENSION and unknown entities give no record",
       Entities({"0", "DIMENSION", "10", "1", "20", "1", "0", "HATCH", "10", "1", "20", "1",
                 "0", "3DFACE", "10", "1", "20", "1", "0", "POINT", "10", "7", "20", "8"}),
       {{kDxfPoint, "", 0, kByLayer, "", {7, 8, 0}}}},
      {"an INSERT with attributes is one record",
       Entities({"0", "INSERT", "66", "1", "2", "B", "10", "1", "20", "2", "42", "3", "0",
                 "ATTRIB", "10", "9", "20", "9", "1", "v", "0", "SEQEND"}),
       {{kDxfInsert, "", 0, kByLayer, "", {1, 2, 0}, 3}}},
      {"decimal reads take a comma, plain reads stop at it",
       Entities({"0", "CIRCLE", "10", "1,5", "20", " 2.5", "30", "x", "40", "2,5", "0",
                 "ARC", "10", "0", "20", "0", "40", "1", "50", "12,5"}),
       {{kDxfCircle, "", 0, kByLayer, "", {1.5, 2.5, 0}, 2.5f},
        {kDxfArc, "", 0, kByLayer, "", {0, 0, 0}, 1, 12}}},
      {"codes right-aligned and read with blanks",
       Entities({"  0", "LINE", "  8", "L", " 10", "1", " 20", "2", " 11", "3", " 21", "4"}),
       {{kDxfLine, "L", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}}}},
      {"the end marker ends the drawing",
       Join({"0", "SECTION", "2", "ENTITIES", "0", "POINT", "10", "1", "20", "1", "0", "EOF",
             "0", "POINT", "10", "2", "20", "2", "junk"}),
       {{kDxfPoint, "", 0, kByLayer, "", {1, 1, 0}}}},
      {"unknown sections give nothing",
       Join({"0", "SECTION", "2", "THUMBNAILIMAGE", "90", "3", "310", "0A0B0C", "0", "ENDSEC",
             "0", "SECTION", "2", "ENTITIES", "0", "POINT", "10", "1", "20", "1", "0",
             "ENDSEC", "0", "EOF"}),
       {{kDxfPoint, "", 0, kByLayer, "", {1, 1, 0}}}},
      {"a POLYLINE without VERTEX ends at the next entity (regression)",
       Entities({"0", "POLYLINE", "8", "A", "70", "1", "0", "LINE", "10", "1", "20", "2", "11",
                 "3", "21", "4", "0", "SEQEND", "0", "POINT", "10", "5", "20", "6"}),
       {{kDxfPolyline, "A", -1, kByLayer, "", {}, 0, 0, 1},
        {kDxfLine, "", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}},
        {kDxfPoint, "", 0, kByLayer, "", {5, 6, 0}}}},
      {"a polyface face record loses its own point",
       Entities({"0", "POLYLINE", "70", "64", "0", "VERTEX", "10", "1", "20", "1", "70", "192",
                 "0", "VERTEX", "10", "0", "20", "0", "70", "128", "71", "1", "0", "SEQEND"}),
       {{kDxfPolyline, "", 0, kByLayer, "", {1, 1, 0}, 0, 0, 64}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDXFPooled d;
    d.LoadDXF(Write("rules.dxf", c.file));
    ExpectRecords(d, c.records);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(DxfPooled, LwpolylineFlag128KeepsItsFirstVertex) {
  cDXFPooled d;
  d.LoadDXF(Write("lw.dxf", Entities({"0", "LWPOLYLINE", "70", "128", "10", "1", "20", "2",
                                      "10", "3", "20", "4"})));
  ExpectRecords(d, {{kDxfPolyline, "", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}, 0, 0, 128}});
}

// Contours at 251 and 252 m, a closed pile toe at 250 m, a 3D breakline, a survey point,
// two 3DFACEs and a title block in paper space, as an R12 and an R2000 writer put them.
TEST_F(DxfPooled, ElevationsClosuresPaperSpaceAndEntitiesNoRecordHolds) {
  const std::vector<Rec> model = {
      {kDxfPolyline, "CONTOURS", 2, kByLayer, "", {0, 0, 251, 50, 5, 251, 100, 0, 251}},
      {kDxfPolyline, "CONTOURS", 1, kByLayer, "", {0, 10, 252, 100, 12, 252}},
      {kDxfPolyline, "PILE", 3, kByLayer, "", {40, 40, 250, 60, 40, 250, 60, 60, 250, 40, 60, 250}, 0, 0, 1},
  };
  for (const bool r12 : {true, false}) {
    SCOPED_TRACE(r12 ? "R12" : "R2000");
    cDXFPooled d;
    d.LoadDXF(kFixtures + (r12 ? "contours_r12.dxf" : "contours_r2000.dxf"));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    std::vector<Rec> want = model;
    if (r12) {
      // A 3D polyline's vertices keep their own heights.
      want.push_back({kDxfPolyline, "CONTOURS", 1, kByLayer, "", {0, 20, 260.5, 100, 20, 261}, 0, 0, 8});
    }
    want.push_back({kDxfPoint, "SURVEY", 0, kByLayer, "", {50, 50, 270}});
    if (r12) {
      want.push_back({kDxfLine, "TITLE", 1, kByLayer, "", {0, 0, 0, 420, 0, 0}});
      want.push_back({kDxfText, "TITLE", 0, kByLayer, "Pile P1", {300, 10, 0}, 5});
    } else {
      want.push_back({kDxfPolyline, "TITLE", 3, kByLayer, "", {0, 0, 0, 420, 0, 0, 420, 297, 0, 0, 297, 0}, 0, 0, 1});
    }
    want.push_back({kDxfPoint, "TITLE", 0, kByLayer, "", {410, 5, 0}});
    // The R12 file's layer table gives colour 7; TITLE and the R2000 file have none.
    for (Rec& r : want) r.colour = r12 && r.layer != "TITLE" ? Rgb(7) : kByLayer;
    ExpectRecords(d, want);
    for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
      EXPECT_EQ(d.Record(i).PaperSpace, d.Record(i).Layer == "TITLE") << i;
    }
    // The faces are no records, but counted on their layer, after the survey point.
    ASSERT_EQ(d.OtherEntities().size(), 1u);
    const DxfOtherEntities& faces = d.OtherEntities()[0];
    EXPECT_EQ(faces.Kind, "3DFACE");
    EXPECT_EQ(faces.Layer, "FACES");
    EXPECT_FALSE(faces.PaperSpace);
    EXPECT_EQ(faces.Count, 2);
    EXPECT_EQ(faces.Before, r12 ? 6 : 5);
  }
}

// A 2D polyline's elevation is its vertices' height unless one has its own; VERTEX flags
// (a 3D vertex's 32, a polyface record's 128) leave the header's flag alone; other
// entities are counted by kind, layer and space; a coordinate that is no number marks
// its record.
TEST_F(DxfPooled, ElevationRulesAndMarks) {
  cDXFPooled d;
  d.LoadDXF(Write("rules.dxf", Entities({
      "0", "POLYLINE", "30", "100", "70", "1", "0", "VERTEX", "10", "1", "20", "1", "30", "90",
      "0", "VERTEX", "10", "2", "20", "2", "30", "0", "0", "SEQEND",
      "0", "LWPOLYLINE", "38", "7", "70", "129", "10", "1", "20", "1", "10", "2", "20", "2",
      "0", "LINE", "38", "5", "10", "1", "20", "1", "11", "2", "21", "2", "31", "3",
      "0", "HATCH", "8", "H", "0", "3DFACE", "8", "F", "67", "1", "0", "HATCH", "8", "h",
      "0", "POINT", "10", "nan", "20", "1",
      "0", "POINT", "10", "1e400", "20", "1",
      "0", "POINT", "10", "1.5e15", "20", " +2,5", "30", "1e300"})));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ASSERT_EQ(d.DXFCount, 6);
  ExpectRecords(d, {{kDxfPolyline, "", 1, kByLayer, "", {1, 1, 90, 2, 2, 100}, 0, 0, 1},
                    {kDxfPolyline, "", 1, kByLayer, "", {1, 1, 7, 2, 2, 7}, 0, 0, 129},
                    {kDxfLine, "", 1, kByLayer, "", {1, 1, 5, 2, 2, 3}},
                    {kDxfPoint, "", 0, kByLayer, "", {0, 1, 0}},
                    {kDxfPoint, "", 0, kByLayer, "", {0, 1, 0}},
                    {kDxfPoint, "", 0, kByLayer, "", {1.5e15, 2.5, 1e300}}});
  for (std::int32_t i = 1; i <= 6; ++i) EXPECT_EQ(d.Record(i).BadNumber, i == 4 || i == 5) << i;
  ASSERT_EQ(d.OtherEntities().size(), 3u);
  EXPECT_EQ(d.OtherEntities()[0].Layer, "H");
  EXPECT_EQ(d.OtherEntities()[1].Kind, "3DFACE");
  EXPECT_TRUE(d.OtherEntities()[1].PaperSpace);
  EXPECT_EQ(d.OtherEntities()[2].Layer, "h");
  EXPECT_EQ(d.OtherEntities()[2].Before, 4);
}

// A 3D polyline's vertices are world points: a vertex at 0 stays at 0 whatever the
// header's group 30 says (only a 2D polyline's vertices lie at its elevation).
TEST_F(DxfPooled, A3dPolylineKeepsAVertexAtZero) {
  cDXFPooled d;
  d.LoadDXF(Write("3d.dxf", Entities({"0", "POLYLINE", "10", "0", "20", "0", "30", "100", "70", "8",
                                      "0", "VERTEX", "70", "32", "10", "1", "20", "1", "30", "0",
                                      "0", "VERTEX", "70", "32", "10", "2", "20", "2", "30", "7",
                                      "0", "SEQEND"})));
  ExpectRecords(d, {{kDxfPolyline, "", 1, kByLayer, "", {1, 1, 0, 2, 2, 7}, 0, 0, 8}});
}

// What no record holds is counted by kind, layer and space: an INSERT's ATTRIBs and
// SEQEND are parts of it (a record), and a 3DFACE in paper space and one in model space
// on the same layer are two entries.
TEST_F(DxfPooled, EntitiesLeftOutAreCountedBySpace) {
  cDXFPooled d;
  d.LoadDXF(Write("others.dxf", Entities({
      "0", "INSERT", "8", "B", "66", "1", "2", "BLK", "10", "1", "20", "2",
      "0", "ATTRIB", "8", "B", "1", "v", "10", "1", "20", "2", "0", "ATTRIB", "8", "B", "1", "w",
      "0", "SEQEND", "8", "B",
      "0", "3DFACE", "8", "F", "10", "0", "20", "0", "11", "1", "21", "0", "12", "1", "22", "1",
      "0", "3DFACE", "8", "F", "67", "1", "10", "0", "20", "0", "11", "1", "21", "0", "12", "1", "22", "1",
      "0", "3DFACE", "8", "F", "10", "5", "20", "0", "11", "6", "21", "0", "12", "6", "22", "1"})));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ASSERT_EQ(d.DXFCount, 1);
  EXPECT_EQ(d.Record(1).Kind, kDxfInsert);
  ASSERT_EQ(d.OtherEntities().size(), 2u);
  for (const DxfOtherEntities& o : d.OtherEntities()) {
    EXPECT_EQ(o.Kind, "3DFACE");
    EXPECT_EQ(o.Layer, "F");
  }
  EXPECT_FALSE(d.OtherEntities()[0].PaperSpace);
  EXPECT_EQ(d.OtherEntities()[0].Count, 2);
  EXPECT_TRUE(d.OtherEntities()[1].PaperSpace);
  EXPECT_EQ(d.OtherEntities()[1].Count, 1);
}

// Entities placed in object coordinates (an extrusion direction other than 0, 0, 1) come
// out in world coordinates by the arbitrary-axis rule: a mirrored contour (0, 0, -1) at
// the national grid, object Z axes along world X and Y, a circle, an arc (seen from
// below it runs the other way), a text and an insert. Lines, points, MTEXT and 3D
// polylines are world points already.
TEST_F(DxfPooled, ObjectCoordinatesBecomeWorldCoordinates) {
  const std::vector<std::string> mirrored = {"210", "0", "220", "0", "230", "-1"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  std::vector<std::string> groups;
  auto add = [&](const std::vector<std::string>& g) { groups.insert(groups.end(), g.begin(), g.end()); };
  add(with({"0", "LWPOLYLINE", "38", "-316", "10", "-1500100", "20", "5000000", "10", "-1500200", "20",
            "5000050"}, mirrored));
  add(with({"0", "LWPOLYLINE", "38", "5", "10", "2", "20", "3"}, {"210", "1", "220", "0", "230", "0"}));
  add(with({"0", "LWPOLYLINE", "38", "5", "10", "2", "20", "3"}, {"210", "0", "220", "2", "230", "0"}));
  add(with({"0", "POLYLINE", "10", "0", "20", "0", "30", "-250"}, with(mirrored, {
            "0", "VERTEX", "10", "-10", "20", "20", "0", "VERTEX", "10", "-30", "20", "40", "0", "SEQEND"})));
  add(with({"0", "CIRCLE", "10", "-50", "20", "25", "30", "-4", "40", "7.5"}, mirrored));
  // An entity without a direction of its own is in world coordinates, whatever came before.
  add({"0", "CIRCLE", "10", "-50", "20", "25", "30", "-4", "40", "7.5"});
  add(with({"0", "ARC", "10", "-60", "20", "30", "40", "4", "50", "10", "51", "80"}, mirrored));
  add(with({"0", "TEXT", "10", "-3", "20", "4", "40", "2", "50", "30", "1", "t"}, mirrored));
  add(with({"0", "INSERT", "2", "B", "10", "-30", "20", "40", "50", "15"}, mirrored));
  add(with({"0", "LINE", "10", "1", "20", "2", "30", "3", "11", "4", "21", "5", "31", "6"}, mirrored));
  add(with({"0", "POINT", "10", "1", "20", "2", "30", "3"}, mirrored));
  add(with({"0", "MTEXT", "10", "-3", "20", "4", "1", "m"}, mirrored));
  add(with({"0", "POLYLINE", "70", "8"}, with(mirrored, {
            "0", "VERTEX", "10", "-1", "20", "2", "30", "3", "0", "SEQEND"})));
  add({"0", "LWPOLYLINE", "38", "5", "10", "2", "20", "3"});
  cDXFPooled d;
  d.LoadDXF(Write("ocs.dxf", Entities(groups)));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ExpectRecords(d, {{kDxfPolyline, "", 1, kByLayer, "", {1500100, 5000000, 316, 1500200, 5000050, 316}},
                    // Object Z along world X: (x, y, z) lies at world (z, x, y).
                    {kDxfPolyline, "", 0, kByLayer, "", {5, 2, 3}},
                    // Along world Y: at world (-x, z, y).
                    {kDxfPolyline, "", 0, kByLayer, "", {-2, 5, 3}},
                    {kDxfPolyline, "", 1, kByLayer, "", {10, 20, 250, 30, 40, 250}},
                    {kDxfCircle, "", 0, kByLayer, "", {50, 25, 4}, 7.5f},
                    {kDxfCircle, "", 0, kByLayer, "", {-50, 25, -4}, 7.5f},
                    // Object 10 to 80 degrees seen from below: world 100 to 170.
                    {kDxfArc, "", 0, kByLayer, "", {60, 30, 0}, 4, 100},
                    {kDxfText, "", 0, kByLayer, "t", {3, 4, 0}, 2, 150},
                    {kDxfInsert, "", 0, kByLayer, "", {30, 40, 0}, 0, 165},
                    {kDxfLine, "", 1, kByLayer, "", {1, 2, 3, 4, 5, 6}},
                    {kDxfPoint, "", 0, kByLayer, "", {1, 2, 3}},
                    {kDxfText, "", 0, kByLayer, "m", {-3, 4, 0}},
                    {kDxfPolyline, "", 0, kByLayer, "", {-1, 2, 3}, 0, 0, 8},
                    {kDxfPolyline, "", 0, kByLayer, "", {2, 3, 5}}});
}

// A bulge (group 42) makes the side after its vertex an arc: followed by chords that keep
// within 2 mm of it, through points on the circle, the vertices kept and the height
// running between theirs. Positive bulges turn counter-clockwise; a closed polyline's
// last bulge bends its closing side; a 3D polyline has none.
TEST_F(DxfPooled, BulgesFollowTheirArcs) {
  struct Case {
    const char* name;
    std::vector<std::string> groups;
    double cx, cy, r;  // the circle the arc points lie on
    double side;       // the sign of their y (the chord lies on y = 0)
    std::size_t vertices;
    bool ring = false;
  };
  const std::vector<Case> cases = {
      {"a kerb: a half circle of 5 m at the national grid, bulge 1",
       {"0", "LWPOLYLINE", "38", "2", "10", "1500000", "20", "0", "42", "1", "10", "1500010", "20", "0"},
       1500005, 0, 5, -1, 57},
      {"bulge -1 turns the other way", {"0", "LWPOLYLINE", "10", "0", "20", "0", "42", "-1", "10", "10", "20", "0"},
       5, 0, 5, 1, 57},
      {"a quarter circle, bulge tan(22.5 degrees)",
       {"0", "LWPOLYLINE", "10", "0", "20", "0", "42", "0.41421356237309503", "10", "10", "20", "0"},
       5, 5, std::sqrt(50.0), -1, 35},
      {"a 2D POLYLINE's VERTEX", {"0", "POLYLINE", "30", "2", "0", "VERTEX", "10", "0", "20", "0", "42", "1",
                                  "0", "VERTEX", "10", "10", "20", "0", "0", "SEQEND"},
       5, 0, 5, -1, 57},
      {"a closed circle of two bulges: the closing side too",
       {"0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "42", "1", "10", "10", "20", "0", "42", "1"},
       5, 0, 5, 0, 112, true},
      {"a 3D polyline has no arcs", {"0", "POLYLINE", "70", "8", "0", "VERTEX", "10", "0", "20", "0", "42", "1",
                                     "0", "VERTEX", "10", "10", "20", "0", "0", "SEQEND"},
       5, 0, 5, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDXFPooled d;
    d.LoadDXF(Write("bulge.dxf", Entities(c.groups)));
    ASSERT_EQ(d.DXFCount, 1);
    const std::span<const DxfVertex> v = d.Vertices(1);
    ASSERT_EQ(v.size(), c.vertices);
    EXPECT_EQ(v.front().x, c.cx - 5);
    EXPECT_EQ(v.front().y, 0);
    if (!c.ring) {
      EXPECT_EQ(v.back().x, c.cx + 5);
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i].z, c.groups[3] == "2" ? 2 : 0) << i;
      if (c.vertices == 2) continue;
      EXPECT_NEAR(std::hypot(v[i].x - c.cx, v[i].y - c.cy), c.r, 1e-9) << i;
      if (i > 0 && i + 1 < v.size() && c.side != 0) {
        EXPECT_GT(v[i].y * c.side, 0) << i;
      }
      // Each chord's sagitta is within the tolerance (a ring's closing chord too).
      if (i + 1 == v.size() && !c.ring) continue;
      const DxfVertex& a = v[i];
      const DxfVertex& b = v[(i + 1) % v.size()];
      const double half = std::hypot(b.x - a.x, b.y - a.y) / 2;
      EXPECT_LE(c.r - std::sqrt(c.r * c.r - half * half), cDXFPooled::kArcTolerance + 1e-12) << i;
    }
  }
}

// Road edges bending 30 degrees on 500 m and 2,000 m radii at the national grid, each
// way round, as LWPOLYLINE and as a 2D POLYLINE: every chord keeps within 2 mm of the
// exact arc (a thousandth of the radius put the kerb 0.48 m and 1.9 m off), and the
// vertices stay near the fewest that do.
TEST_F(DxfPooled, RoadBendsKeepWithinMillimetresOfTheirArcs) {
  const double pi = std::acos(-1.0), sweep = pi / 6;
  for (const double r : {500.0, 2000.0}) {
    for (const double turn : {1.0, -1.0}) {
      for (const bool lw : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "radius " << r << (turn > 0 ? " left" : " right") << (lw ? " LW" : ""));
        // The centre at the national grid; the edge from angle 0 to +-30 degrees.
        const double cx = 1500000.25, cy = 5000000.75;
        auto text = [](double v) {
          std::ostringstream o;
          o.precision(17);
          o << v;
          return o.str();
        };
        const double ax = cx + r, ay = cy;
        const double bx = cx + r * std::cos(sweep), by = cy + turn * r * std::sin(sweep);
        const std::string bulge = text(turn * std::tan(sweep / 4));
        std::vector<std::string> groups;
        if (lw) {
          groups = {"0", "LWPOLYLINE", "38", "101.5", "10", text(ax), "20", text(ay), "42", bulge,
                    "10", text(bx), "20", text(by)};
        } else {
          groups = {"0", "POLYLINE", "30", "101.5", "70", "0", "0", "VERTEX", "10", text(ax), "20", text(ay),
                    "42", bulge, "0", "VERTEX", "10", text(bx), "20", text(by), "0", "SEQEND"};
        }
        cDXFPooled d;
        d.LoadDXF(Write("road.dxf", Entities(groups)));
        ASSERT_EQ(d.DXFCount, 1);
        const std::span<const DxfVertex> v = d.Vertices(1);
        const double fewest = std::ceil(sweep / (2 * std::acos(1 - cDXFPooled::kArcTolerance / r)));
        EXPECT_GE(static_cast<double>(v.size()), fewest + 1);
        EXPECT_LE(static_cast<double>(v.size()), std::ceil(fewest * 1.05) + 1);
        EXPECT_EQ(v.front().x, ax);
        EXPECT_EQ(v.back().x, bx);
        double worst = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
          EXPECT_NEAR(std::hypot(v[i].x - cx, v[i].y - cy), r, 1e-6) << i;
          EXPECT_EQ(v[i].z, 101.5);
          if (i + 1 == v.size()) continue;
          // The chord's midpoint is its farthest point from the arc.
          const double mx = (v[i].x + v[i + 1].x) / 2 - cx, my = (v[i].y + v[i + 1].y) / 2 - cy;
          worst = std::max(worst, r - std::hypot(mx, my));
          EXPECT_GT((v[i + 1].y - v[i].y) * turn, 0) << i;
        }
        EXPECT_LE(worst, cDXFPooled::kArcTolerance + 1e-6);
        EXPECT_GT(worst, cDXFPooled::kArcTolerance / 2);
      }
    }
  }
}

// An arc whose circle reaches far beyond the drawing is none it can mean: a bulge of
// 1E+4 on a 10 m side of a 500 m parcel (a circle of 25 km) and one of 2,000 on a 20 m
// side came in and shrank the survey to a dot. Such a side is its chord and is counted,
// wherever the arc stands in the file; a kerb's half circle and an arc as large as the
// drawing are arcs.
TEST_F(DxfPooled, ArcsFarBeyondTheDrawingLeaveTheirChords) {
  const std::string x0 = "1500000", y0 = "5000000";
  auto parcel = [&](const std::string& bulge, const std::string& side) {
    // 500 m square, its first side `side` long in the corner of a 500 m west side.
    return std::vector<std::string>{"0", "LWPOLYLINE", "8", "PARCEL", "70", "1",
                                    "10", "1500000", "20", "5000000", "42", bulge,
                                    "10", "1500000", "20", std::to_string(5000000 + std::stoi(side)),
                                    "10", "1500000", "20", "5000500", "10", "1500500", "20", "5000500",
                                    "10", "1500500", "20", "5000000"};
  };
  const std::vector<std::string> spot = {"0", "POINT", "10", "1500250", "20", "5000250"};
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> entities;
    std::int64_t absurd;
  };
  const std::vector<Case> cases = {
      {"1E+4 on a 10 m side", {parcel("1E+4", "10")}, 1},
      {"2,000 on a 20 m side", {parcel("2000", "20")}, 1},
      {"-2,000 on a 20 m side, the parcel after a spot", {spot, parcel("-2000", "20")}, 1},
      // A polyline of the one side, before the parcel that makes the drawing.
      {"a side alone, first", {{"0", "LWPOLYLINE", "10", x0, "20", y0, "42", "2000", "10", x0, "20", "5000020"},
                               parcel("0", "10")}, 1},
      {"a half circle on a 10 m side", {parcel("1", "10")}, 0},
      // Its arc reaches 2.5 km from its side: five times the drawing.
      {"a circle of 2.5 km round a 10 m gap", {parcel("500", "10")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> groups;
    for (const auto& e : c.entities) groups.insert(groups.end(), e.begin(), e.end());
    cDXFPooled d;
    d.LoadDXF(Write("parcel.dxf", Entities(groups)));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(d.AbsurdArcs(), c.absurd);
    std::size_t vertices = 0, given = 0;
    for (std::int32_t i = 1; i <= d.DXFCount; ++i) vertices += d.Vertices(i).size();
    for (std::size_t i = 0; i < groups.size(); i += 2) given += groups[i] == "10" ? 1 : 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    d.GetextEstension(xmin, xmax, ymin, ymax);
    if (c.absurd > 0) {
      EXPECT_EQ(vertices, given);
      EXPECT_EQ(std::vector<double>({xmin, xmax, ymin, ymax}), std::vector<double>({1500000, 1500500, 5000000, 5000500}));
    } else {
      EXPECT_GT(vertices, given + 10);
    }
  }
}

// Bulges no drawing can mean (1E+8 drew a 500,000 km circle; from 1E+12 and NaN the
// polyline was refused as beyond any survey) leave their sides straight and are
// counted, a polyline's other arcs followed all the same; a near-full circle with a
// small gap is an arc.
TEST_F(DxfPooled, AbsurdBulgesLeaveTheirChords) {
  struct Case {
    const char* bulge;
    std::int32_t absurd;
  };
  for (const Case& c : {Case{"1e8", 1}, Case{"1E+12", 1}, Case{"1.4e154", 1}, Case{"1e300", 1}, Case{"-1e300", 1},
                        Case{"nan", 1}, Case{"1e400", 1}, Case{"abc", 1}, Case{"1e-320", 1}, Case{"400", 0}}) {
    SCOPED_TRACE(c.bulge);
    cDXFPooled d;
    // The absurd side from (0, 0) to (10, 0), then a half circle of bulge 1 to (20, 0).
    d.LoadDXF(Write("absurd.dxf", Entities({"0", "LWPOLYLINE", "8", "ROAD", "10", "1500000", "20", "5000000", "42",
                                            c.bulge, "10", "1500000.05", "20", "5000000", "42", "1", "10",
                                            "1500010.05", "20", "5000000"})));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(d.DXFCount, 1);
    EXPECT_EQ(d.Record(1).AbsurdArcs, c.absurd);
    EXPECT_EQ(d.AbsurdArcs(), c.absurd);
    EXPECT_FALSE(d.Record(1).BadNumber);
    const std::span<const DxfVertex> v = d.Vertices(1);
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const DxfVertex& p : v) {
      xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x), ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    if (c.absurd > 0) {
      // The straight side, then the half circle.
      EXPECT_EQ(v[1].x, 1500000.05);
      EXPECT_EQ(std::vector<double>({xmin, xmax, ymin, ymax}),
                std::vector<double>({1500000, 1500010.05, 5000000 - 5, 5000000}));
      EXPECT_EQ(v.size(), 58u);
    } else {
      // Bulge 400 on 5 cm: a circle of 5 m round the gap, within reach of the polyline.
      EXPECT_GT(v.size(), 100u);
      EXPECT_NEAR(5000000 - ymin, 10, 0.01);
    }
  }
}

// A file of many small arcs: their points are foreseen before reading and held within
// the bound, each arc followed by its share and counted; within a bound that holds
// them every arc keeps within the tolerance and none is counted.
TEST_F(DxfPooled, ManySmallArcsStayWithinTheBoundOnTheirPoints) {
  std::vector<std::string> groups;
  const int circles = 200;
  for (int i = 0; i < circles; ++i) {
    const std::string x = std::to_string(i * 2);
    groups.insert(groups.end(), {"0", "LWPOLYLINE", "70", "1", "10", x, "20", "0", "42", "1", "10",
                                 std::to_string(i * 2 + 1), "20", "0", "42", "1"});
  }
  const std::string path = Write("arcs.dxf", Entities(groups));
  for (const std::int64_t limit : {1000, 100000}) {
    SCOPED_TRACE(limit);
    const bool bound = limit < 34 * circles;  // 17 points to each half circle
    cDXFPooled d;
    d.ArcPointLimit = limit;
    d.LoadDXF(path);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(d.DXFCount, circles);
    std::int64_t points = 0, coarse = 0;
    for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
      const std::span<const DxfVertex> v = d.Vertices(i);
      points += static_cast<std::int64_t>(v.size()) - 2;
      coarse += d.Record(i).CoarseArcs;
      const double cx = (i - 1) * 2 + 0.5;
      double worst = 0;
      for (std::size_t k = 0; k < v.size(); ++k) {
        EXPECT_NEAR(std::hypot(v[k].x - cx, v[k].y), 0.5, 1e-9);
        const DxfVertex& b = v[(k + 1) % v.size()];
        worst = std::max(worst, 0.5 - std::hypot((v[k].x + b.x) / 2 - cx, (v[k].y + b.y) / 2));
      }
      EXPECT_EQ(worst > cDXFPooled::kArcTolerance, d.Record(i).CoarseArcs > 0) << i;
    }
    EXPECT_EQ(d.CoarseArcs(), coarse);
    if (bound) {
      EXPECT_LE(points, limit);
      EXPECT_GE(points, limit * 3 / 4);
      EXPECT_GE(coarse, circles);
    } else {
      EXPECT_EQ(points, 34 * circles);
      EXPECT_EQ(coarse, 0);
    }
  }
}

// The circle of a bulge's arc from a to b: the centre lies on the chord's bisector,
// left of it for a positive bulge.
struct Circle {
  double cx, cy, r;
};
Circle BulgeCircle(double ax, double ay, double bx, double by, double bulge) {
  const double dx = bx - ax, dy = by - ay, c = std::hypot(dx, dy);
  const double d = c * (1 - bulge * bulge) / (4 * bulge);
  return {(ax + bx) / 2 - dy / c * d, (ay + by) / 2 + dx / c * d, c * (1 + bulge * bulge) / (4 * std::fabs(bulge))};
}

// How far the chords between vertices from..to stray from the circle, at most.
double WorstChord(std::span<const DxfVertex> v, std::size_t from, std::size_t to, const Circle& k) {
  double worst = 0;
  for (std::size_t i = from; i < to; ++i) {
    worst = std::max(worst, k.r - std::hypot((v[i].x + v[i + 1].x) / 2 - k.cx, (v[i].y + v[i + 1].y) / 2 - k.cy));
  }
  return worst;
}

// A road edge bending 30 degrees on 2,000 m at the national grid, first in the file, then
// kerbs of small half circles. The bound on the points arcs add is shared by what each
// arc needs, not by the order of the file: while the arcs together keep within it, every
// one (the edge above all) is followed to 2 mm and none is counted; when they pass it,
// each is followed by the same share of what it needs, and an arc after a large one is
// no chord.
TEST_F(DxfPooled, TheArcsShareTheBoundByWhatTheyNeed) {
  const double pi = std::acos(-1.0), r = 2000, x0 = 1500000, y0 = 5000000;
  const double bulge = std::tan(pi / 6 / 4);
  const double bx = x0 - r + r * std::cos(pi / 6), by = y0 + r * std::sin(pi / 6);
  auto text = [](double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
  };
  std::vector<std::string> groups = {"0", "LWPOLYLINE", "8", "ROAD", "10", text(x0), "20", text(y0), "42",
                                     text(bulge), "10", text(bx), "20", text(by)};
  const int kerbs = 300;
  for (int i = 0; i < kerbs; ++i) {
    const double x = x0 + 10 + i * 2;
    groups.insert(groups.end(), {"0", "LWPOLYLINE", "8", "KERB", "10", text(x), "20", text(y0), "42", "1",
                                 "10", text(x + 1), "20", text(y0)});
  }
  const std::string path = Write("road.dxf", Entities(groups));
  const Circle edge = BulgeCircle(x0, y0, bx, by, bulge);
  const Circle kerb0 = BulgeCircle(x0 + 10, y0, x0 + 11, y0, 1);
  // What each arc needs, and all of them.
  cDXFPooled full;
  full.ArcPointLimit = 100'000'000;
  full.LoadDXF(path);
  ASSERT_EQ(full.DXFCount, kerbs + 1);
  std::vector<std::int64_t> need;
  std::int64_t total = 0;
  for (std::int32_t i = 1; i <= full.DXFCount; ++i) {
    need.push_back(static_cast<std::int64_t>(full.Vertices(i).size()) - 2);
    total += need.back();
  }
  EXPECT_GT(need[0], 150);
  EXPECT_EQ(full.CoarseArcs(), 0);
  for (const std::int64_t bound : {total, total + 1, 2 * total, total / 2, total / 5}) {
    SCOPED_TRACE(bound);
    cDXFPooled d;
    d.ArcPointLimit = bound;
    d.LoadDXF(path);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_EQ(d.DXFCount, kerbs + 1);
    EXPECT_EQ(d.ArcPointBound(), bound);
    std::int64_t points = 0, coarse = 0;
    for (std::int32_t i = 1; i <= d.DXFCount; ++i) {
      const std::span<const DxfVertex> v = d.Vertices(i);
      const std::int64_t got = static_cast<std::int64_t>(v.size()) - 2;
      const std::int64_t fair = need[static_cast<std::size_t>(i - 1)] * std::min(bound, total) / total;
      EXPECT_LE(got, need[static_cast<std::size_t>(i - 1)]) << i;
      EXPECT_GE(got, fair - 1) << i;
      EXPECT_GT(got, 0) << i;
      coarse += d.Record(i).CoarseArcs;
      const Circle k = i == 1 ? edge : Circle{kerb0.cx + (i - 2) * 2, kerb0.cy, kerb0.r};
      EXPECT_EQ(WorstChord(v, 0, v.size() - 1, k) > cDXFPooled::kArcTolerance + 1e-9, got < need[static_cast<std::size_t>(i - 1)]) << i;
      points += got;
    }
    EXPECT_EQ(d.CoarseArcs(), coarse);
    if (bound >= total) {
      EXPECT_EQ(points, total);
      EXPECT_EQ(coarse, 0);
    } else {
      EXPECT_LE(points, bound);
      EXPECT_GE(points, bound - (kerbs + 1));
      EXPECT_EQ(coarse, kerbs + 1);
    }
  }
}

// Points coloured 42 are no bulges: a value line reading "42" takes no share of the bound
// from the one arc of the file, which keeps within 2 mm of its curve.
TEST_F(DxfPooled, AColourOf42IsNoBulge) {
  std::string entities;
  for (int i = 0; i < 2000; ++i) {
    entities += "0\nPOINT\n100\nAcDbEntity\n8\nSPOT\n62\n42\n100\nAcDbPoint\n10\n" + std::to_string(i) +
                "\n20\n42\n30\n42\n";
  }
  entities += "0\nLWPOLYLINE\n8\nROAD\n90\n2\n70\n0\n10\n0\n20\n0\n42\n0.13165249758739583\n10\n1035.2761804100830\n20\n0\n";
  const std::string path = Write("spots.dxf", "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n");
  cDXFPooled d;
  d.ArcPointLimit = 20'000;  // ten points to each line reading "42" would not do
  d.LoadDXF(path);
  ASSERT_EQ(d.DXFCount, 2001);
  const std::span<const DxfVertex> v = d.Vertices(2001);
  EXPECT_GT(v.size(), 150u);
  EXPECT_EQ(d.CoarseArcs(), 0);
  EXPECT_LE(WorstChord(v, 0, v.size() - 1, BulgeCircle(0, 0, 1035.2761804100830, 0, 0.13165249758739583)),
            cDXFPooled::kArcTolerance + 1e-9);
}

// Esc stops a long load: what was read stays, nothing is said.
TEST_F(DxfPooled, EscStopsALoad) {
  std::vector<std::string> groups;
  for (int i = 0; i < 20000; ++i) {
    groups.insert(groups.end(), {"0", "POINT", "10", std::to_string(i), "20", "0"});
  }
  const std::string path = Write("long.dxf", Entities(groups));
  host_.SetClockStep(60);
  host_.QueueEscKey(true);
  cDXFPooled d;
  d.LoadDXF(path);
  EXPECT_TRUE(d.Interrupted());
  EXPECT_GT(d.DXFCount, 0);
  EXPECT_LT(d.DXFCount, 20000);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  // Without Esc it reads to the end.
  d.LoadDXF(path);
  EXPECT_FALSE(d.Interrupted());
  EXPECT_EQ(d.DXFCount, 20000);
}

// A spline-fit POLYLINE (flag 4, 12 in 3D) holds its fitted vertices (flag 8) and the
// frame's control points (flag 16), written before or after them. The frame is never
// drawn: a smoothed 312 m contour zig-zagged through points 20 m off its curve. Both
// pooled loaders leave it out, and the group reader's extents do not reach it.
TEST_F(DxfPooled, SplineFrameVerticesAreLeftOut) {
  const std::vector<std::array<double, 2>> fitted = {{0, 0}, {10, 2}, {20, 0}, {30, 1}};
  const std::vector<std::array<double, 2>> frame = {{0, 0}, {10, 20}, {20, -20}, {30, 1}};
  for (const bool three_d : {false, true}) {
    for (const bool frame_first : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (three_d ? "3D" : "2D") << (frame_first ? ", frame first" : ", frame last"));
      std::vector<std::string> g = {"0", "POLYLINE", "8", "CONTOURS", "66", "1", "10", "0", "20", "0", "30",
                                    three_d ? "0" : "312", "70", three_d ? "12" : "4"};
      auto vertices = [&](const std::vector<std::array<double, 2>>& pts, int flag) {
        for (const auto& p : pts) {
          g.insert(g.end(), {"0", "VERTEX", "8", "CONTOURS", "10", std::to_string(p[0]), "20", std::to_string(p[1]),
                             "30", three_d ? "312" : "0", "70", std::to_string(flag + (three_d ? 32 : 0))});
        }
      };
      vertices(frame_first ? frame : fitted, frame_first ? 16 : 8);
      vertices(frame_first ? fitted : frame, frame_first ? 8 : 16);
      g.insert(g.end(), {"0", "SEQEND"});
      const std::string path = Write("spline.dxf", Entities(g));
      std::vector<double> want;
      for (const auto& p : fitted) want.insert(want.end(), {p[0], p[1], 312});
      cDXFPooled d;
      d.LoadDXF(path);
      EXPECT_EQ(Messages(), std::vector<std::string>{});
      ExpectRecords(d, {{kDxfPolyline, "CONTOURS", 3, kByLayer, "", want, 0, 0, three_d ? 12 : 4}});
      cDXFPooled small;
      small.LoadDXF_small(path);
      ASSERT_EQ(small.DXFCount, 1);
      const std::span<const DxfVertex> v = small.Vertices(1);
      ASSERT_EQ(v.size(), fitted.size());
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].y, fitted[i][1]) << i;
      DXF reader;
      reader.OpenForInput(path);
      double e[6] = {};
      reader.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
      reader.CloseFile();
      EXPECT_EQ(std::vector<double>(e, e + 6), std::vector<double>({0, 0, 0, 30, 2, 312}));
    }
  }
}

// The LAYER table's states: flag 1 of group 70 is frozen, a negative colour is off (and
// its magnitude the colour).
TEST_F(DxfPooled, LayerStatesFromTheLayerTable) {
  cDXFPooled d;
  d.LoadDXF(Write("states.dxf", Join({"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "4",
                                      "0", "LAYER", "2", "ON", "70", "0", "62", "7",
                                      "0", "LAYER", "2", "FROZEN", "70", "1", "62", "3",
                                      "0", "LAYER", "2", "OFF", "70", "4", "62", "-5",
                                      "0", "LAYER", "2", "BOTH", "70", "65", "62", "-2",
                                      "0", "ENDTAB", "0", "ENDSEC", "0", "EOF"})));
  struct Want {
    const char* name;
    bool frozen, off;
    std::int32_t colour;
  };
  for (const Want& w : {Want{"on", false, false, Rgb(7)}, Want{"Frozen", true, false, Rgb(3)},
                        Want{"OFF", false, true, Rgb(5)}, Want{"both", true, true, Rgb(2)}}) {
    SCOPED_TRACE(w.name);
    const DxfLayerRecord* l = d.FindLayer(w.name);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Frozen, w.frozen);
    EXPECT_EQ(l->Off, w.off);
    EXPECT_EQ(l->Color, w.colour);
  }
  EXPECT_EQ(d.FindLayer("none"), nullptr);
}

// Texts of files before AC1021 are read in the code page the header declares, those of
// later files as UTF-8; "\U+XXXX" escapes are characters in every version; by both
// readers. Ř is 0xD8 in Windows-1250 and Ø in Windows-1252.
TEST_F(DxfPooled, NamesReadInTheirCodePageWithUnicodeEscapes) {
  struct Case {
    const char* name;
    const char* version;
    const char* code_page;  // "" for none
    std::string layer;      // as the file holds it
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Windows-1250", "AC1015", "ANSI_1250", "\xD8" "ez_\x8E", "\xC5\x98" "ez_\xC5\xBD"},
      {"lower case, blanks", "AC1009", " ansi_1250", "\xD8", "\xC5\x98"},
      {"no code page: Windows-1252", "AC1015", "", "\xD8" "ez", "\xC3\x98" "ez"},
      {"an unknown code page: Windows-1252", "AC1015", "ANSI_9999", "\xD8", "\xC3\x98"},
      {"DOS 852", "AC1012", "DOS852", "\xFC", "\xC5\x98"},
      {"a byte Windows-1250 lacks", "AC1015", "ANSI_1250", "a\x98" "b", "a\xEF\xBF\xBD" "b"},
      {"the bytes Windows-1252 leaves undefined", "AC1015", "", "a\x81\x8D\x8F\x90\x9D" "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"no UTF-8 in a UTF-8 file: Windows-1252", "AC1021", "", "\x81\xE9", "\xEF\xBF\xBD\xC3\xA9"},
      {"escapes", "AC1015", "ANSI_1252", "\\U+0158ez_\\U+017D", "\xC5\x98" "ez_\xC5\xBD"},
      {"escapes of two bytes up to U+07FF: Cyrillic, Hebrew, Arabic", "AC1015", "ANSI_1252",
       "\\U+0400\\U+0416_\\U+05D0_\\U+0627\\U+07FF", "\xD0\x80\xD0\x96_\xD7\x90_\xD8\xA7\xDF\xBF"},
      {"a surrogate pair, a lone half, too few digits", "AC1018", "ANSI_1252",
       "\\U+D83D\\U+DE00|\\U+D83D|\\U+12", "\xF0\x9F\x98\x80|\\U+D83D|\\U+12"},
      {"UTF-8 from AC1021 on, escapes too", "AC1021", "ANSI_1250", "\xC5\x98" "ez_\\U+017D",
       "\xC5\x98" "ez_\xC5\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> header = {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", c.version};
    if (*c.code_page != 0) header.insert(header.end(), {"9", "$DWGCODEPAGE", "3", c.code_page});
    header.insert(header.end(), {"0", "ENDSEC", "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER",
                                 "0", "LAYER", "2", c.layer, "70", "1", "0", "ENDTAB", "0", "ENDSEC",
                                 "0", "SECTION", "2", "ENTITIES", "0", "POINT", "8", c.layer, "10", "1",
                                 "20", "2", "0", "ENDSEC", "0", "EOF"});
    const std::string file = Write("cp.dxf", Join(header));
    cDXFPooled d;
    d.LoadDXF(file);
    ASSERT_EQ(d.DXFCount, 1);
    EXPECT_EQ(d.Record(1).Layer, c.want);
    ASSERT_NE(d.FindLayer(c.want), nullptr);
    EXPECT_TRUE(d.FindLayer(c.want)->Frozen);
    DXF reader;
    reader.OpenForInput(file);
    reader.dxSeek(2, "ENTITIES");
    std::int32_t code = 0;
    std::string value;
    while (code != 8) reader.dxRead(code, value);
    EXPECT_EQ(value, c.want);
    reader.CloseFile();
  }
  EXPECT_EQ(dxf_scan::CodePageCharset("ANSI_1252"), "");
  EXPECT_EQ(dxf_scan::CodePageCharset("ANSI_936"), "GBK");
  EXPECT_EQ(dxf_scan::CodePageCharset("ISO8859-2"), "ISO-8859-2");
}

TEST_F(DxfPooled, PaperSpaceWithoutPaperLimitsKeepsItsSize) {
  cDXFPooled d;
  d.LoadDXF(Write("paper.dxf", Entities({"0", "LINE", "67", "1", "10", "1", "20", "2", "11",
                                         "3", "21", "4", "0", "TEXT", "67", "1", "40", "2",
                                         "10", "1", "20", "1", "1", "t"})));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ExpectRecords(d, {{kDxfLine, "", 1, kByLayer, "", {1, 2, 0, 3, 4, 0}},
                    {kDxfText, "", 0, kByLayer, "t", {1, 1, 0}, 2}});
}

TEST_F(DxfPooled, VertexCountsBeyond32767Load) {
  std::vector<std::string> groups = {"0", "LWPOLYLINE"};
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    groups.insert(groups.end(), {"10", std::to_string(i), "20", "1"});
  }
  cDXFPooled d;
  d.LoadDXF(Write("many.dxf", Entities(groups)));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ASSERT_EQ(d.DXFCount, 1);
  EXPECT_EQ(d.Record(1).VertexCount, n - 1);
  EXPECT_EQ(d.Vertices(1)[n - 1].x, n - 1);
}

TEST_F(DxfPooled, LayersAndByLayerColours) {
  const std::string file = Join({
      "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER",             //
      "0", "LAYER", "2", "Red", "62", "1",                                   //
      "0", "LAYER", "2", "Plain",                                            // no colour
      "0", "LAYER", "2", "RED", "62", "3",                                   // same name: colour only
      "0", "LAYER", "2", "STANDARD",                                         // reserved
      "0", "ENDTAB", "0", "TABLE", "2", "STYLE", "0", "STYLE", "2", "Standard",  //
      "0", "ENDTAB", "0", "ENDSEC",                                          //
      "0", "SECTION", "2", "ENTITIES",                                       //
      "0", "POINT", "8", "Red", "10", "1", "20", "1",                        //
      "0", "POINT", "8", "red", "10", "1", "20", "1",                        // case differs
      "0", "POINT", "8", "Plain", "10", "1", "20", "1",                      //
      "0", "POINT", "8", "Gone", "10", "1", "20", "1",                       //
      "0", "POINT", "8", "Red", "62", "0", "10", "1", "20", "1",             // by block
      "0", "ENDSEC", "0", "EOF"});
  cDXFPooled d;
  d.LoadDXF(Write("layers.dxf", file));
  // The style table after the layers adds no layer.
  EXPECT_EQ(LayerNames(d), (std::vector<std::string>{"Red", "Plain"}));
  std::string name;
  std::int32_t colour = 0;
  bool visible = false;
  d.GetLayerProperties(1, name, colour, visible);
  EXPECT_EQ(colour, Rgb(3));
  d.GetLayerProperties(2, name, colour, visible);
  EXPECT_EQ(colour, 0);
  const std::vector<std::int32_t> colours = {Rgb(3), kByLayer, 0, kByLayer, 0};
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(d.Record(i).Color, colours[i - 1]) << i;

  d.LayerVisible(Variant(std::int32_t{2}), false);
  d.GetLayerProperties(2, name, colour, visible);
  EXPECT_FALSE(visible);
  EXPECT_EQ(ErrorOf([&] { d.LayerVisible(Variant(std::int32_t{3}), false); }), 9);
  EXPECT_EQ(ErrorOf([&] { d.LayerVisible(Variant("x"), false); }), 13);

  // A second load never takes a colour from the first file's layers.
  d.LoadDXF(Write("nolayers.dxf", Entities({"0", "POINT", "8", "Red", "10", "1", "20", "1"})));
  EXPECT_EQ(d.LayerCount(), 0);
  EXPECT_EQ(d.Record(1).Color, kByLayer);
}

TEST_F(DxfPooled, HeaderExtents) {
  const auto header = [](const std::vector<std::string>& vars) {
    std::vector<std::string> g = {"0", "SECTION", "2", "HEADER"};
    g.insert(g.end(), vars.begin(), vars.end());
    g.insert(g.end(), {"0", "ENDSEC", "0", "EOF"});
    return Join(g);
  };
  struct Case {
    const char* name;
    std::vector<std::string> vars;
    std::vector<double> extents;  // Minx, Miny, MaxX, Maxy
  };
  const std::vector<Case> cases = {
      {"in order", {"9", "$INSBASE", "10", "7", "20", "7", "30", "0", "9", "$EXTMIN", "10", "1",
                    "20", "2", "30", "0", "9", "$EXTMAX", "10", "3", "20", "4", "30", "0", "9",
                    "$LIMMIN", "10", "8", "20", "8", "9", "$LIMMAX", "10", "9", "20", "9"},
       {1, 2, 3, 4}},
      {"maximum first", {"9", "$EXTMAX", "10", "3", "20", "4", "9", "$EXTMIN", "10", "1", "20",
                         "2"},
       {1, 2, 3, 4}},
      {"none: kept", {"9", "$ACADVER", "1", "AC1009"}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDXFPooled d;
    d.Minx = d.Miny = d.MaxX = d.Maxy = -1;
    d.LoadDXF(Write("header.dxf", header(c.vars)));
    EXPECT_EQ(std::vector<double>({d.Minx, d.Miny, d.MaxX, d.Maxy}), c.extents);
    EXPECT_EQ(d.DXFCount, 0);
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(DxfPooled, BlocksStayInTheBlockTable) {
  cDXFPooled d;
  d.LoadDXF(Write("blocks.dxf",
                  Join({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "10", "0", "20",
                        "0", "0", "LINE", "10", "1", "20", "1", "11", "2", "21", "2", "0",
                        "ENDBLK", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "POINT",
                        "10", "1", "20", "1", "0", "ENDSEC", "0", "EOF"})));
  EXPECT_EQ(d.DXFCount, 1);
  EXPECT_EQ(d.BlockRecordCount(), 1u);
}

// --- The filter window ---------------------------------------------------------------

TEST_F(DxfPooled, FilterWindowAppliesOnlyToItsOwnFile) {
  const std::string drawing = Entities({"0", "LINE", "10", "1", "20", "1", "11", "5", "21",
                                        "5", "0", "LINE", "10", "1", "20", "1", "11", "2",
                                        "21", "2", "0", "TEXT", "1", "t", "10", "1", "20", "9"});
  const std::string path = Write("filtered.dxf", drawing);
  const std::string other = Write("other.dxf", drawing);
  DxfFilterRecord& f = FilterToSquare(path);
  cDXFPooled d;
  d.LoadDXF(path);
  ExpectRecords(d, {{kDxfLine, "", 1, kByLayer, "", {1, 1, 0, 2, 2, 0}}});
  d.LoadDXF(other);
  EXPECT_EQ(d.DXFCount, 3);
  f.FilterOn = 0;
  d.LoadDXF(path);
  EXPECT_EQ(d.DXFCount, 3);
}

// The window keeps what lies on its border: a vertex on any of its four sides, or on a
// corner, is inside; the smallest step beyond a side is outside.
TEST_F(DxfPooled, FilterWindowKeepsVerticesOnItsBorder) {
  const double below = std::nextafter(0.0, -1.0), beyond = std::nextafter(3.0, 4.0);
  struct Case {
    double x, y;
    bool kept;
  } cases[] = {{0, 1, true},      {3, 1, true},       {1, 0, true},      {1, 3, true},
               {0, 0, true},      {3, 3, true},       {below, 1, false}, {beyond, 1, false},
               {1, below, false}, {1, beyond, false}, {1.5, 1.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    std::ostringstream x, y;
    x.precision(17);
    y.precision(17);
    x << c.x;
    y << c.y;
    const std::string path = Write("border.dxf", Entities({"0", "POINT", "10", x.str(), "20", y.str()}));
    FilterToSquare(path);
    cDXFPooled d;
    d.LoadDXF(path);
    EXPECT_EQ(d.DXFCount, c.kept ? 1 : 0);
  }
  DxfFilter().FilterOn = 0;
}

// --- Faults ---------------------------------------------------------------------------

// The box an inserted drawing is placed by holds what Draw shows of model space: lines,
// polylines and texts (their insertion points), each alone; points, circles, paper space
// and blocks draw nothing there.
TEST_F(DxfPooled, TheDrawnBoxHoldsLinesPolylinesAndTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> groups;
    std::optional<std::vector<double>> box;  // x, y, z min, then max
  };
  const std::vector<Case> cases = {
      {"a line", {"0", "LINE", "10", "1", "20", "2", "30", "3", "11", "4", "21", "6", "31", "5"},
       std::vector<double>{1, 2, 3, 4, 6, 5}},
      {"a polyline", {"0", "LWPOLYLINE", "38", "7", "10", "-1", "20", "8", "10", "2", "20", "9"},
       std::vector<double>{-1, 8, 7, 2, 9, 7}},
      {"a text", {"0", "TEXT", "10", "500", "20", "600", "30", "1", "40", "2", "1", "Site"},
       std::vector<double>{500, 600, 1, 500, 600, 1}},
      {"a text beside a line", {"0", "LINE", "10", "1", "20", "2", "11", "4", "21", "6",
                                "0", "TEXT", "10", "500", "20", "-600", "40", "2", "1", "Site"},
       std::vector<double>{1, -600, 0, 500, 6, 0}},
      {"points, circles and the sheet draw nothing",
       {"0", "POINT", "10", "1", "20", "2", "0", "CIRCLE", "10", "5", "20", "5", "40", "1",
        "0", "TEXT", "67", "1", "10", "500", "20", "600", "40", "2", "1", "Sheet"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDXFPooled d;
    d.LoadDXF(Write("drawn.dxf", Entities(c.groups)));
    const std::optional<DxfDrawnBox> box = DrawnExtents(d);
    ASSERT_EQ(box.has_value(), c.box.has_value());
    if (box) {
      EXPECT_EQ(std::vector<double>({box->XMin, box->YMin, box->ZMin, box->XMax, box->YMax, box->ZMax}), *c.box);
    }
  }
}

TEST_F(DxfPooled, FaultsShowOneMessageAndKeepTheRecordsRead) {
  const std::string point = "0\r\nPOINT\r\n10\r\n1\r\n20\r\n1\r\n";
  const std::string start = "0\r\nSECTION\r\n2\r\nENTITIES\r\n" + point;
  struct Case {
    const char* name;
    std::string bytes;
    std::string description;
    std::int32_t kept;
  };
  const std::vector<Case> cases = {
      {"inside a polyline header", start + "0\r\nPOLYLINE\r\n70\r\n1\r\n",
       "Input past end of file", 1},
      {"a code line without its value", start + "0\r\n", "Input past end of file", 0},
      // Where it went wrong: the line of the group read last.
      {"a TEXT without insertion point", start + "0\r\nTEXT\r\n1\r\nx\r\n0\r\nENDSEC\r\n",
       "TEXT without an insertion point (line 15)", 1},
      {"a flag beyond a Long", start + "0\r\nLINE\r\n70\r\n1E12\r\n", "Overflow (line 13)", 1},
      // A code line that is no whole number is out of step, however large.
      {"a huge code", start + "1E400\r\nx\r\n", "Type mismatch (the file is out of step from line 11)", 0},
      {"$EXTMAX alone", "9\r\n$EXTMAX\r\n10\r\n1\r\n20\r\n2\r\n9\r\n$X\r\n",
       "$EXTMAX without $EXTMIN (line 7)", 0},
      // A line break inside a name's two-byte character: from there on values would be
      // read as codes. Nothing more is read, nor the LINE it broke.
      {"out of step", start + "0\r\nLINE\r\n8\r\nA\xC5\r\n\x98\r\n70\r\n1E12\r\nx\r\n",
       "Type mismatch (the file is out of step from line 15)", 1},
      {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\x01\x02", 24),
       "Invalid file format: binary DXF files cannot be read", 0},
      // An entity cut short is dropped, and said to be (it came in, or went silently).
      {"inside a vertex", start + "0\r\nPOLYLINE\r\n66\r\n1\r\n0\r\nVERTEX\r\n10\r\n1\r\n",
       "Input past end of file: the file ends inside an entity", 1},
      {"after a point's X", start + "0\r\nPOINT\r\n10\r\n5\r\n",
       "Input past end of file: the file ends inside an entity", 1},
      {"after a point's code-0 group", start + "0\r\nPOINT\r\n",
       "Input past end of file: the file ends inside an entity", 1},
      {"after a 3DFACE's code-0 group", start + "0\r\n3DFACE\r\n",
       "Input past end of file: the file ends inside an entity", 1},
      {"among an INSERT's ATTRIBs",
       start + "0\r\nINSERT\r\n66\r\n1\r\n2\r\nB\r\n10\r\n1\r\n20\r\n2\r\n0\r\nATTRIB\r\n1\r\nv\r\n",
       "Input past end of file: the file ends inside an entity", 2},
      {"after a polyline's SEQEND",
       start + "0\r\nPOLYLINE\r\n66\r\n1\r\n0\r\nVERTEX\r\n10\r\n1\r\n20\r\n1\r\n0\r\nSEQEND\r\n",
       "Input past end of file: the file ends inside an entity", 2},
      {"empty", "", "Input past end of file: the file is empty", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.ClearCalls();
    cDXFPooled d;
    d.LoadDXF(Write("fault.dxf", c.bytes));
    EXPECT_EQ(Messages(), std::vector<std::string>{Fault(c.description)});
    EXPECT_EQ(d.Fault(), c.description);
    EXPECT_EQ(d.DXFCount, c.kept);
    // SetColors did not run.
    if (c.kept > 0) {
      EXPECT_EQ(d.Record(1).Color, kByLayer);
    }
  }
  // A file cut short broke at the group read last: the code-0 group of the point cut.
  cDXFPooled cut;
  EXPECT_FALSE(cut.LoadDXFQuietly(Write("cut.dxf", start + "0\r\nPOINT\r\n")));
  EXPECT_EQ(cut.FaultLine(), 11);
  EXPECT_EQ(cut.DXFCount, 1);
  host_.ClearCalls();
  cDXFPooled d;
  d.LoadDXF((dir_ / "missing.dxf").string());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("File not found"), std::string::npos);
}

// A value line missing, or a line break inside a two-byte character, puts the file out
// of step: codes are read as values and values as codes, a subclass marker's "100" as a
// coordinate and a Z of 0 as the start of an entity. Nothing is read from there on, nor
// the point it broke; the point before stays, and the load says from which line.
TEST_F(DxfPooled, AFileOutOfStepBringsNoStrayPoint) {
  auto point = [](const std::string& layer, const std::string& x, const std::string& y, const std::string& z) {
    return std::vector<std::string>{"0", "POINT", "100", "AcDbEntity", "8", layer, "100", "AcDbPoint",
                                    "10", x, "20", y, "30", z};
  };
  struct Case {
    const char* name;
    std::size_t drop;        // the line left out (1-based), 0 for none
    std::string layer, z;    // of the second point
    std::int64_t line;       // where the file is out of step
  };
  // Lines 1-4 open the section, 5-18 hold the first point, 19-32 the second.
  const std::vector<Case> cases = {
      {"its Y missing, Z 0: a code 0 named 0", 30, "SPOT", "0", 31},
      {"its Y missing", 30, "SPOT", "6", 33},
      {"its layer missing", 24, "SPOT", "6", 25},
      {"its Z missing", 32, "SPOT", "6", 33},
      {"a line break inside its layer's two-byte character", 0, "S\xC5\n\x98", "6", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES"};
    for (const auto& p : {point("SPOT", "1", "2", "3"), point(c.layer, "4", "5", c.z), point("SPOT", "100", "70", "0"),
                          point("SPOT", "7", "8", "9")}) {
      lines.insert(lines.end(), p.begin(), p.end());
    }
    lines.insert(lines.end(), {"0", "ENDSEC", "0", "EOF"});
    if (c.drop > 0) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(c.drop - 1));
    for (const char* eol : {"\n", "\r\n"}) {
      host_.ClearCalls();
      cDXFPooled d;
      d.LoadDXF(Write("step.dxf", Join(lines, eol)));
      ExpectRecords(d, {{kDxfPoint, "SPOT", 0, kByLayer, "", {1, 2, 3}}});
      EXPECT_EQ(d.OutOfStepLine(), c.line);
      EXPECT_EQ(d.FaultLine(), c.line);
      const std::string said = "Type mismatch (the file is out of step from line " + std::to_string(c.line) + ")";
      EXPECT_EQ(d.Fault(), said);
      EXPECT_EQ(Messages(), std::vector<std::string>{Fault(said)});
    }
  }
  // A sound file has no fault.
  cDXFPooled d;
  d.LoadDXF(Write("sound.dxf", Entities({"0", "POINT", "10", "1", "20", "2"})));
  EXPECT_EQ(d.Fault(), "");
  EXPECT_EQ(d.FaultLine(), 0);
  EXPECT_EQ(d.OutOfStepLine(), 0);
}

// A code line turned into another whole number ("-20" for "20") leaves a point without
// its Y, which became 0, or without its X, whose Y then went to the point before. No
// record holds such an entity: it is named with its line, the load goes on, and what is
// whole comes in. A point without its Z (a 2D drawing's), a Y before the first X of a
// whole point, a text's second point and a polyline's elevation are no such fault.
TEST_F(DxfPooled, AnEntityLackingACoordinateIsNamedNotRecorded) {
  const struct {
    const char* name;
    std::vector<std::string> groups;  // an entity on layer A, from line 5
    bool lacking;
  } cases[] = {
      {"a point's Y code turned", {"0", "POINT", "8", "A", "10", "1", "-20", "2", "30", "3"}, true},
      {"a point's X code turned", {"0", "POINT", "8", "A", "-10", "1", "20", "2", "30", "3"}, true},
      {"a line's second Y", {"0", "LINE", "8", "A", "10", "1", "20", "2", "11", "3", "-21", "4"}, true},
      {"a polyline vertex's X", {"0", "LWPOLYLINE", "8", "A", "10", "1", "20", "2", "-10", "3", "20", "4", "10", "5", "20", "6"}, true},
      {"a VERTEX's Y",
       {"0", "POLYLINE", "8", "A", "66", "1", "0", "VERTEX", "10", "1", "20", "1", "0", "VERTEX", "10", "2", "-20", "2",
        "0", "SEQEND"},
       true},
      {"a text's insertion Y", {"0", "TEXT", "8", "A", "10", "1", "-20", "2", "40", "1", "1", "t"}, true},
      {"a point without Z", {"0", "POINT", "8", "A", "10", "1", "20", "2"}, false},
      {"a Y before the X", {"0", "POINT", "8", "A", "20", "9", "10", "1", "20", "2"}, false},
      {"a 2D polyline at its elevation", {"0", "LWPOLYLINE", "8", "A", "38", "5", "10", "1", "20", "2", "10", "3", "20", "4"}, false},
      {"a text's second point", {"0", "TEXT", "8", "A", "10", "1", "20", "2", "30", "0", "11", "3", "21", "4", "31", "0", "40", "1", "72", "1", "1", "t"}, false},
      {"an MTEXT's direction", {"0", "MTEXT", "8", "A", "10", "1", "20", "2", "30", "0", "11", "1", "21", "0", "31", "0", "40", "1", "1", "t"}, false},
  };
  const std::vector<std::string> after = {"0", "POINT", "8", "B", "10", "7", "20", "8", "30", "9"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> groups = c.groups;
    groups.insert(groups.end(), after.begin(), after.end());
    host_.ClearCalls();
    cDXFPooled d;
    EXPECT_TRUE(d.LoadDXFQuietly(Write("lack.dxf", Entities(groups))));
    const std::vector<DxfLackingEntity>& lacking = d.LackingEntities();
    ASSERT_EQ(lacking.size(), c.lacking ? 1u : 0u);
    ASSERT_EQ(d.DXFCount, c.lacking ? 1 : 2);
    EXPECT_EQ(d.Record(d.DXFCount).Layer, "B");
    EXPECT_EQ(d.LackingDrawn().size(), lacking.size());
    if (c.lacking) {
      EXPECT_EQ(lacking[0].Kind, c.groups[1]);
      EXPECT_EQ(lacking[0].Layer, "A");
      EXPECT_EQ(lacking[0].Line, 5);
      EXPECT_EQ(lacking[0].Before, 1);
    }
  }
  // Lines counted on over the file; paper space is the sheet's, a layer left out is not
  // drawn.
  cDXFPooled d;
  d.LoadDXF(Write("lacks.dxf", Entities({"0", "POINT", "8", "A", "10", "1", "-20", "2", "0", "LINE", "8", "B", "10",
                                          "0", "20", "0", "11", "1", "21", "1", "0", "LINE", "8", "C", "67", "1", "10",
                                          "0", "20", "0", "11", "1", "-21", "1", "0", "POINT", "8", "D", "-10", "1",
                                          "20", "2"})));
  const std::vector<DxfLackingEntity>& lacking = d.LackingEntities();
  ASSERT_EQ(lacking.size(), 3u);
  EXPECT_EQ(std::vector<std::int64_t>({lacking[0].Line, lacking[1].Line, lacking[2].Line}),
            std::vector<std::int64_t>({5, 25, 39}));
  EXPECT_TRUE(lacking[1].PaperSpace);
  EXPECT_EQ(d.DXFCount, 1);
  d.LayersOut = "|D";
  ASSERT_EQ(d.LackingDrawn().size(), 1u);
  EXPECT_EQ(d.LackingDrawn()[0].Layer, "A");
  ASSERT_EQ(d.NotDrawn().size(), 1u);
  EXPECT_EQ(d.NotDrawn()[0].Kind, "PAPER");
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(DxfPooled, EveryPrefixLoadsWithoutHarm) {
  std::ifstream in(kFixtures + "ezdxf_r2000.dxf", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cDXFPooled full;
  full.LoadDXF(kFixtures + "ezdxf_r2000.dxf");
  const std::string path = Write("prefix.dxf", "");
  // Every prefix would take long in a debug build; a stride that is prime to the
  // line lengths still cuts inside every kind of line.
  for (std::size_t n = 0; n <= whole.size(); n += (n < 400 ? 1 : 61)) {
    host_.ClearCalls();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
    cDXFPooled d;
    d.LoadDXF(path);
    ASSERT_LE(Messages().size(), 1u) << n;
    ASSERT_LE(d.DXFCount, full.DXFCount) << n;
  }
}

// --- Accessors, placing and drawing ------------------------------------------------------

TEST_F(DxfPooled, AccessorsAndExtentsOfTheVertices) {
  cDXFPooled d;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  d.GetextEstension(x0, x1, y0, y1);
  EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({1e30, -1e30, 1e30, -1e30}));
  d.LoadDXF(Write("pt.dxf", Entities({"0", "POINT", "10", "3", "20", "4", "0", "POLYLINE",
                                      "0", "SEQEND"})));
  d.GetextEstension(x0, x1, y0, y1);
  EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({3, 3, 4, 4}));
  EXPECT_EQ(d.Record(2).VertexCount, -1);

  std::int16_t kind = 0;
  std::string s;
  std::int32_t l = 0;
  double h = 0, x = 0;
  float a = 0;
  EXPECT_EQ(ErrorOf([&] { d.GetRecord(0, kind, s, l, l, s, h, a, l); }), 9);
  EXPECT_EQ(ErrorOf([&] { d.GetRecord(3, kind, s, l, l, s, h, a, l); }), 9);
  EXPECT_EQ(ErrorOf([&] { d.GetVertex(1, 1, x, x, x); }), 9);
  EXPECT_EQ(ErrorOf([&] { d.GetVertex(2, 0, x, x, x); }), 9);
  bool b = false;
  EXPECT_EQ(ErrorOf([&] { d.GetLayerProperties(1, s, l, b); }), 9);
  // A caller may lower DXFCount: the loops stop there.
  d.DXFCount = 0;
  d.GetextEstension(x0, x1, y0, y1);
  EXPECT_EQ(x0, 1e30);

  d.xScale(2);
  d.xScale(0);
  EXPECT_EQ(d.xScale(), 2);
}

TEST_F(DxfPooled, LateBoundReadingWritesBack) {
  auto d = std::make_shared<cDXFPooled>();
  const std::string path = Write("lb.dxf", Entities({"0", "TEXT", "8", "T", "40", "2.5", "50",
                                                     "10", "1", "ab", "10", "1", "20", "2",
                                                     "30", "3"}));
  std::vector<Variant> args = {Variant(path)};
  base::CallByName(*d, "loaddxf", InvokeKind::Method, args);
  EXPECT_EQ(base::CallByName(*d, "DXFCount", InvokeKind::PropertyGet).ToLong(), 1);
  std::vector<Variant> rec(9);
  rec[0] = Variant(std::int32_t{1});
  base::CallByName(*d, "GetRecord", InvokeKind::Method, rec);
  EXPECT_EQ(rec[1].ToInteger(), kDxfText);
  EXPECT_EQ(rec[2].ToString(), "T");
  EXPECT_EQ(rec[3].ToLong(), 0);
  EXPECT_EQ(rec[4].ToLong(), kByLayer);
  EXPECT_EQ(rec[5].ToString(), "ab");
  EXPECT_EQ(rec[6].ToDouble(), 2.5);
  EXPECT_EQ(rec[7].ToSingle(), 10.0f);
  std::vector<Variant> v = {Variant(std::int32_t{1}), Variant(std::int32_t{0}), Variant(),
                            Variant(), Variant()};
  base::CallByName(*d, "GetVertex", InvokeKind::Method, v);
  EXPECT_EQ(v[4].ToDouble(), 3);
  std::vector<Variant> scale = {Variant(0.0)};
  base::CallByName(*d, "xScale", InvokeKind::PropertyLet, scale);
  EXPECT_EQ(base::CallByName(*d, "xscale", InvokeKind::PropertyGet).ToDouble(), 0);
}

// A canvas that records the calls Draw makes.
class RecordingCanvas : public base::Dispatch<RecordingCanvas> {
 public:
  std::string font;
  std::vector<std::string> calls;

  static std::string N(double v) { return base::CStr(v); }

  static std::vector<base::DispatchMember<RecordingCanvas>> Members() {
    using R = RecordingCanvas;
    using Args = std::span<Variant>;
    return {
        {"FontName", InvokeKind::PropertyGet, [](R& r, Args) { return Variant(r.font); }},
        {"FontName", InvokeKind::PropertyLet,
         [](R& r, Args a) {
           r.font = a.back().ToString();
           return Variant();
         }},
        {"dwLine", InvokeKind::Method,
         [](R& r, Args a) {
           r.calls.push_back("line " + N(a[0].ToDouble()) + " " + N(a[1].ToDouble()) + " " +
                             N(a[2].ToDouble()) + " " + N(a[3].ToDouble()) + " c" +
                             N(a[4].ToLong()));
           return Variant();
         }},
        {"dwPolyLine", InvokeKind::Method,
         [](R& r, Args a) {
           const auto& xs = a[0].array();
           const auto& ys = a[1].array();
           std::string s = "poly n" + N(a[2].ToLong()) + " lb" + N(xs.LBound());
           for (std::int32_t i = xs.LBound(); i <= xs.UBound(); ++i) {
             s += " " + N(xs.at(i).ToDouble()) + "," + N(ys.at(i).ToDouble());
           }
           r.calls.push_back(s + " c" + N(a[3].ToLong()));
           return Variant();
         }},
        {"dwPrint", InvokeKind::Method,
         [](R& r, Args a) {
           r.calls.push_back("text " + a[0].ToString() + " " + N(a[1].ToDouble()) + " " +
                             N(a[2].ToDouble()) + " h" + N(a[3].ToDouble()) + " a" +
                             base::CStr(a[4].ToSingle()) + " c" + N(a[5].ToLong()));
           return Variant();
         }},
    };
  }
};

TEST_F(DxfPooled, DrawScalesClosesAndTurns) {
  cDXFPooled d;
  d.LoadDXF(Write("draw.dxf",
                  Entities({"0", "LINE", "62", "1", "10", "1", "20", "1", "11", "2", "21", "3",
                            "0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10", "1",
                            "20", "0", "10", "1", "20", "1", "0", "LWPOLYLINE", "70", "129",
                            "10", "0", "20", "0", "10", "1", "20", "0", "0", "TEXT", "1", "t",
                            "40", "2", "50", "350", "10", "1", "20", "1", "0", "CIRCLE", "10",
                            "1", "20", "1", "40", "1", "0", "POINT", "10", "1", "20", "1"})));
  d.xScale(2);
  d.yScale(1);
  RecordingCanvas canvas;
  d.Draw(canvas);
  EXPECT_EQ(canvas.font, "Arial");
  const std::string red = base::CStr(Rgb(1));
  // The canvas prints a text from its top: one height above the baseline, turned with it.
  const Point4D up = RotateXY(Point4D{0, 2, 0, 0}, 350);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                              "line 2 1 4 3 c" + red,
                              "poly n4 lb1 0,0 2,0 2,1 0,0 c30",
                              "poly n3 lb1 0,0 2,0 0,0 c30",
                              "text t " + base::CStr(2 + up.X) + " " + base::CStr(1 + up.Y) +
                                  " h2 a350 c30",
                          }));
  // Turned by 20 degrees about the centre of the extents (0, 0 .. 10, 10).
  d.Minx = d.Miny = 0;
  d.MaxX = d.Maxy = 10;
  d.xScale(1);
  d.Angolo = 20;
  canvas.calls.clear();
  canvas.font = "Courier";
  d.Draw(canvas);
  EXPECT_EQ(canvas.font, "Courier");
  const Point4D p = RotateXY(Point4D{1 - 5.0, 1 - 5.0, 0, 0}, 20);
  const Point4D turned_up = RotateXY(Point4D{0, 2, 0, 0}, 10);
  EXPECT_EQ(canvas.calls[3], "text t " + base::CStr(p.X + 5 + turned_up.X) + " " +
                                 base::CStr(p.Y + 5 + turned_up.Y) + " h2 a10 c30");
}

// Closed is bit 1 of the flag, whatever else it holds: closed 3D polylines (9) and
// polylines with the line-type flag (129) lost their closing side. A mesh's vertices
// (polyface 64, polygon mesh 16) make no line: they were drawn as one zig-zag.
TEST_F(DxfPooled, DrawClosesByBitOneAndLeavesMeshesOut) {
  const std::string open = "poly n3 lb1 0,0 4,0 4,3 c30";
  const std::string closed = "poly n4 lb1 0,0 4,0 4,3 0,0 c30";
  const struct {
    const char* flag;
    std::vector<std::string> drawn;
    std::vector<std::string> not_drawn;
  } cases[] = {
      {"0", {open}, {}},         {"1", {closed}, {}},       {"8", {open}, {}},
      {"9", {closed}, {}},       {"128", {open}, {}},       {"129", {closed}, {}},
      {"16", {}, {"POLYMESH"}},  {"64", {}, {"POLYFACE"}},  {"65", {}, {"POLYFACE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    const bool face = std::string(c.flag) == "64" || std::string(c.flag) == "65";
    std::vector<std::string> groups = {"0", "POLYLINE", "66", "1", "10", "0", "20", "0",
                                       "30", "0", "70", c.flag};
    for (const auto& [x, y] : {std::pair{"0", "0"}, {"4", "0"}, {"4", "3"}}) {
      groups.insert(groups.end(), {"0", "VERTEX", "10", x, "20", y, "30", "0", "70", face ? "192" : "0"});
    }
    // A polyface's face record names its corners by index.
    if (face) {
      groups.insert(groups.end(), {"0", "VERTEX", "10", "0", "20", "0", "30", "0", "70", "128",
                                   "71", "1", "72", "2", "73", "3"});
    }
    groups.insert(groups.end(), {"0", "SEQEND"});
    cDXFPooled d;
    d.LoadDXF(Write("flags.dxf", Entities(groups)));
    d.xScale(1);
    d.yScale(1);
    RecordingCanvas canvas;
    d.Draw(canvas);
    EXPECT_EQ(canvas.calls, c.drawn);
    std::vector<std::string> kinds;
    for (const DxfNotDrawn& k : d.NotDrawn()) kinds.push_back(k.Kind + " " + std::to_string(k.Count));
    std::vector<std::string> expected;
    for (const std::string& k : c.not_drawn) expected.push_back(k + " 1");
    EXPECT_EQ(kinds, expected);
  }
}

// What a drawing holds that Draw never draws, each kind once in the order it first
// appears, with its count: records without a drawing, entities no record holds, paper
// space; a file of points alone is all left out.
TEST_F(DxfPooled, NotDrawnNamesEveryKindLeftOut) {
  const struct {
    const char* name;
    std::vector<std::string> groups;
    std::vector<std::string> expected;
  } cases[] = {
      {"lines and texts only",
       {"0", "LINE", "10", "0", "20", "0", "11", "1", "21", "1", "0", "TEXT", "1", "t", "10",
        "0", "20", "0", "40", "1"},
       {}},
      {"points only",
       {"0", "POINT", "10", "1", "20", "2", "30", "3", "0", "POINT", "10", "4", "20", "5", "30",
        "6"},
       {"POINT 2"}},
      {"every kind",
       {"0", "POINT", "10", "1", "20", "2", "0", "HATCH", "8", "a", "0", "CIRCLE", "10", "0",
        "20", "0", "40", "1", "0", "LINE", "10", "0", "20", "0", "11", "1", "21", "1",
        "0", "POINT", "10", "1", "20", "2", "0", "ARC", "10", "0", "20", "0", "40", "1",
        "0", "INSERT", "2", "B", "10", "0", "20", "0", "0", "SOLID", "10", "0", "20", "0",
        "11", "1", "21", "0", "12", "1", "22", "1", "0", "SPLINE", "0", "ELLIPSE", "0",
        "HATCH", "8", "b", "0", "LINE", "67", "1", "10", "0", "20", "0", "11", "1", "21", "1",
        "0", "SPLINE", "67", "1"},
       {"POINT 2", "HATCH 2", "CIRCLE 1", "ARC 1", "INSERT 1", "SOLID 1", "SPLINE 1",
        "ELLIPSE 1", "PAPER 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cDXFPooled d;
    d.LoadDXF(Write("kinds.dxf", Entities(c.groups)));
    std::vector<std::string> kinds;
    for (const DxfNotDrawn& k : d.NotDrawn()) kinds.push_back(k.Kind + " " + std::to_string(k.Count));
    EXPECT_EQ(kinds, c.expected);
  }
}

TEST_F(DxfPooled, ShiftMovesTheDrawnKindsOnce) {
  cDXFPooled d;
  d.LoadDXF(Write("shift.dxf",
                  Join({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "100", "20", "50",
                        "9", "$EXTMAX", "10", "200", "20", "80", "0", "ENDSEC", "0", "SECTION",
                        "2", "ENTITIES", "0", "LINE", "10", "100", "20", "50", "11", "110", "21",
                        "60", "0", "POINT", "10", "100", "20", "50", "0", "CIRCLE", "10", "100",
                        "20", "50", "40", "1", "0", "TEXT", "1", "t", "10", "120", "20", "70",
                        "0", "ENDSEC", "0", "EOF"})));
  EXPECT_EQ(ErrorOf([&] { d.Shift(0, 0); }), 11);
  d.xScale(1);
  d.yScale(1);
  for (int pass = 0; pass < 2; ++pass) {
    d.Shift(0, 0);
    EXPECT_EQ(std::vector<double>({d.Minx, d.Miny, d.MaxX, d.Maxy}),
              std::vector<double>({0, 0, 100, 30}));
    EXPECT_EQ(d.Vertices(1)[1].x, 10);
    EXPECT_EQ(d.Vertices(2)[0].x, 100);  // POINT and CIRCLE stay
    EXPECT_EQ(d.Vertices(3)[0].x, 100);
    EXPECT_EQ(d.Vertices(4)[0].y, 20);
  }
}

// --- The small loader ------------------------------------------------------------------

TEST_F(DxfPooled, SmallLoaderReadsFlatAndUnfiltered) {
  DxfFilterRecord& f = DxfFilter();
  const std::string path = Write(
      "small.dxf",
      Join({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "1", "20", "2", "9",
            "$EXTMAX", "10", "3", "20", "4", "0", "ENDSEC",                             //
            "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER", "2",
            "A", "62", "1", "0", "ENDTAB", "0", "ENDSEC",                                //
            "0", "SECTION", "2", "ENTITIES",                                             //
            "0", "LINE", "8", "A", "10", "1", "20", "2", "30", "9", "11", "50", "21", "60",
            "0", "LWPOLYLINE", "70", "128", "10", "1", "20", "1", "10", "2", "20", "2",
            "10", "3", "20", "3",                                                        //
            "0", "POINT", "10", "5", "20", "5",                                          //
            "0", "CIRCLE", "10", "1", "20", "1", "40", "2",                              //
            "0", "ARC", "10", "1", "20", "1", "40", "2", "50", "10", "51", "20",         //
            "0", "TEXT", "1", "45%%d", "10", "7", "20", "8", "11", "9", "21", "9",      //
            "0", "INSERT", "2", "BLK", "10", "1", "20", "1", "42", "2",                  //
            "0", "ENDSEC", "0", "EOF"}));
  f.FileName = path;
  f.FilterOn = 1;
  f.XMax = f.YMax = 0.5;
  cDXFPooled d;
  d.LoadDXF_small(path);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_EQ(std::vector<double>({d.Minx, d.Miny, d.MaxX, d.Maxy}),
            std::vector<double>({1, 2, 3, 4}));
  ExpectRecords(d, {
                       {kDxfLine, "A", 1, kByLayer, "", {1, 2, 0, 50, 60, 0}},
                       {kDxfPolyline, "", 2, kByLayer, "", {1, 1, 0, 2, 2, 0, 3, 3, 0}},
                       {kDxfCircle, "", 0, kByLayer, "", {1, 1, 0}, 2},
                       {kDxfArc, "", 0, kByLayer, "", {1, 1, 0}, 2, 10},
                       {kDxfText, "", 0, kByLayer, "45%%d", {7, 8, 0}},
                       {kDxfInsert, "", 0, kByLayer, "", {1, 1, 0}},
                   });
  EXPECT_EQ(d.Record(6).BlockName, "BLK");
  // By-layer colours wait for SetColors.
  d.SetColors();
  EXPECT_EQ(d.Record(1).Color, Rgb(1));
  // The wait cursor while reading, the default one after.
  EXPECT_EQ(host_.cursor(), platform::Cursor::kDefault);
  const auto cursors = host_.calls("SetCursor");
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_NE(cursors[0].text, cursors[1].text);

  // A second file adds its layers to the first's; the entity table starts again.
  d.LoadDXF_small(Write("small2.dxf", Join({"0", "LAYER", "2", "B", "0", "ENDTAB", "0", "EOF"})));
  EXPECT_EQ(LayerNames(d), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(d.DXFCount, 0);
}

TEST_F(DxfPooled, SmallLoaderKeepsEveryVertexAndPumpsMessages) {
  std::vector<std::string> groups = {"0", "LWPOLYLINE"};
  const int n = 20000;
  for (int i = 0; i < n; ++i) groups.insert(groups.end(), {"10", std::to_string(i), "20", "0"});
  const std::string path = Write("big.dxf", Entities(groups));
  host_.SetClockStep(20);
  cDXFPooled d;
  d.LoadDXF_small(path);
  ASSERT_EQ(d.DXFCount, 1);
  EXPECT_EQ(d.Record(1).VertexCount, n - 1);
  EXPECT_EQ(d.Vertices(1)[n - 1].x, n - 1);
  EXPECT_FALSE(host_.calls("PumpMessages").empty());
  // Its file is closed: it can be replaced at once.
  fs::remove(path);
  EXPECT_FALSE(fs::exists(path));
}

// --- The group reader's tolerance ------------------------------------------------------

TEST_F(DxfPooled, GroupReaderRefusesBinaryAndReadsUtf8ByVersion) {
  DXF reader;
  const std::string binary = Write("bin.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
  EXPECT_EQ(ErrorOf([&] { reader.OpenForInput(binary); }), dxf_scan::kErrBadFormat);
  struct Case {
    const char* version;
    std::string expected;
  };
  for (const Case& c : {Case{"AC1018", "\xC3\x83\xC2\xA4"}, Case{"AC1021", "\xC3\xA4"}}) {
    SCOPED_TRACE(c.version);
    reader.OpenForInput(Write("v.dxf", Join({"0", "SECTION", "2", "HEADER", "9", "$ACADVER",
                                             "1", c.version, "0", "ENDSEC", "0", "SECTION",
                                             "2", "ENTITIES", "1", "\xC3\xA4"})));
    reader.dxSeek(2, "ENTITIES");
    std::int32_t code = 0;
    std::string value;
    reader.dxRead(code, value);
    EXPECT_EQ(value, c.expected);
    // Invalid UTF-8 in a new file is read as Windows-1252 all the same.
  }
  reader.CloseFile();
}

// --- Number reads --------------------------------------------------------------------------

TEST(DxfNumbers, FastPathMatchesTheRuntimeRead) {
  const std::vector<std::string> texts = {
      "0",      "1",       "-1",      "+2",       "1.5",     "-0.25",    ".5",      "5.",
      "1e5",    "1E-5",    "1e+300",  "2.5E+10",  "  7",     "123456789012345678901234567890",
      "0.1",    "0.30000000000000004", "-0",     "1e-320",   "1e400",   "1,5",     "1.5x",
      "1 2",    "&H10",    "1D3",     "e5",       "-",       "",        ".",       "1e",
      "\t3",    "9007199254740993",   "2.2250738585072011e-308"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    double fast = 0;
    if (dxf_scan::FastNumber(t, &fast)) {
      EXPECT_EQ(fast, base::Val(t));
      EXPECT_EQ(std::signbit(fast), std::signbit(base::Val(t)));
    }
    int plain_error = 0, val_error = 0;
    double plain = 0, val = 0;
    try {
      plain = dxf_scan::PlainRead(t);
    } catch (const base::Error& e) {
      plain_error = e.number();
    }
    try {
      val = base::Val(t);
    } catch (const base::Error& e) {
      val_error = e.number();
    }
    EXPECT_EQ(plain_error, val_error);
    EXPECT_EQ(plain, val);
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mag(-20, 20);
  for (int i = 0; i < 20000; ++i) {
    const double v = std::pow(10.0, mag(rng)) * (rng() % 2 ? 1 : -1);
    char buf[64];
    std::snprintf(buf, sizeof buf, i % 2 ? "%.17g" : "%.6f", v);
    double fast = 0;
    ASSERT_TRUE(dxf_scan::FastNumber(buf, &fast)) << buf;
    ASSERT_EQ(fast, base::Val(buf)) << buf;
  }
  EXPECT_EQ(dxf_scan::DecimalRead("1,5"), 1.5);
  EXPECT_EQ(dxf_scan::DecimalRead("1e400"), 0);
  EXPECT_EQ(dxf_scan::ReadCode(" 10 "), 10);
  EXPECT_EQ(dxf_scan::ReadCode("2.5"), 2);
  EXPECT_EQ(dxf_scan::ReadCode("3.5"), 4);
  EXPECT_EQ(dxf_scan::ReadCode("x"), 0);
  EXPECT_EQ(dxf_scan::ReadCode("-1"), -1);
  // A group code is a whole number and nothing else: a letter for a digit, a decimal or
  // an exponent puts the file out of step.
  const std::vector<std::pair<std::string, std::int32_t>> whole = {
      {"0", 0}, {"  0", 0}, {" 20 ", 20}, {"\t10", 10}, {"-1", -1}, {"+5", 5}, {"1071", 1071}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}};
  for (const auto& [line, code] : whole) {
    std::int32_t read = -7;
    EXPECT_TRUE(dxf_scan::WholeCode(line, read)) << line;
    EXPECT_EQ(read, code) << line;
  }
  for (const std::string line : {" 2O", "2O", "O", "", " ", "2.5", "20.0", "1E3", "-", "+", "2 0", "2147483648",
                                 "99999999999999999999", "POINT", "0x10"}) {
    std::int32_t read = 0;
    EXPECT_FALSE(dxf_scan::WholeCode(line, read)) << line;
  }
}

}  // namespace
}  // namespace mdv::drawing
