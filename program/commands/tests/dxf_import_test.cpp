// Reading POINT and LINE entities of a DXF file, sound and damaged.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "base/coordinate_text.h"
#include "base/tests/scratch_dir.h"
#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/dxf_import.h"
#include "program/commands/dxf_layer_filter.h"
#include "program/commands/import_formats.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "mdv_test_paths.h"

namespace mdv::commands {
namespace dxf_import_test {

using test::ScratchDir;

struct Env {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<drawing_window::GrafWindow> graf;

  Env() {
    program::LanguageDebug = true;
    drawing_window::SetCommandLine("");
    graf = std::make_unique<drawing_window::GrafWindow>();
    InstallDxfImport(*graf);
    graf->Load();
  }
  ~Env() {
    program::ResetLayers();
    program::LanguageDebug = false;
    ImportRequest = {};
  }
  workspace::Document& doc() { return graf->doc(); }
  void Import(const std::string& text) {
    const std::string file = dir.File("in.dxf");
    std::ofstream(file, std::ios::binary) << text;
    ImportRequest.FileName = file;
    graf->RunSeam("Graf.ImportFromDXF");
  }
  std::size_t Lines() {
    std::size_t n = 0;
    for (const auto& o : doc().DrawingObjects)
      if (std::holds_alternative<workspace::PointListPtr>(o)) ++n;
    return n;
  }
  std::size_t Boxes() const { return host.calls("MessageBox").size(); }
  // The pooled import with the layer window answered by `script` (none: closed).
  void Import2(const std::string& text, std::function<void(FFiltroDXF&)> script = {}) {
    const std::string file = dir.File("in2.dxf");
    std::ofstream(file, std::ios::binary) << text;
    ImportRequest.FileName = file;
    if (script) {
      host.QueueFormScript("FFiltroDXF", [script](platform::Form& f) { script(static_cast<FFiltroDXF&>(f)); });
    }
    graf->RunSeam("Graf.ImportFromDxf2");
  }
};

const char* kHead = "0\nSECTION\n2\nENTITIES\n";

// A file of one POINT a text, the text as its X; the imported survey points.
const terrain::PointList& ImportPointsAtX(Env& env, const std::vector<std::string>& texts) {
  std::string text = kHead;
  for (const std::string& t : texts) text += "0\nPOINT\n10\n" + t + "\n20\n0\n30\n0\n";
  env.Import(text + "0\nEOF\n");
  return *env.doc().ActiveMesh->pt;
}

TEST(DxfImport, PointsAndTwoEndedLinesComeInOnePointLinesAndYBeforeXDoNot) {
  Env env;
  env.Import(std::string(kHead) +
             "0\nPOINT\n8\nA\n10\n10.5\n20\n20\n19\n77\n30\n30\n"  // 19: no coordinate
             "0\nCIRCLE\n10\n50\n20\n50\n30\n0\n40\n2\n"          // not imported
             "0\nLINE\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n5\n"
             "0\nLINE\n10\n7\n20\n8\n"       // one point only: dropped
             "0\npoint\n20\n99\n10\n1\n20\n1\n"  // Y before X passed over
             "0\nENDSEC\n0\nEOF\n");
  terrain::PointList& pt = *env.doc().ActiveMesh->pt;
  ASSERT_EQ(pt.Count(), 2);
  double x = 0, y = 0, z = 0;
  pt.GetPoint(1, x, y, z);
  EXPECT_EQ(x, 10.5);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(z, 30);
  EXPECT_EQ(pt.PointProperty(2, "Name").ToString(), "2");
  ASSERT_EQ(env.Lines(), 1u);
  const auto& line = std::get<workspace::PointListPtr>(env.doc().DrawingObjects.back());
  EXPECT_EQ(line->Model, terrain::tdPolyline);
  line->GetPoint(2, x, y, z);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(z, 5);
  // The circle is named as left out, beside what came in.
  ASSERT_EQ(env.Boxes(), 1u);
  const std::string said = env.host.calls("MessageBox").front().args.at(0);
  EXPECT_NE(said.find("2 11412-"), std::string::npos) << said;
  EXPECT_NE(said.find("1 11413-"), std::string::npos) << said;
  EXPECT_NE(said.find("1 CIRCLE"), std::string::npos) << said;
  EXPECT_EQ(env.doc().DrawingExtents.xMax, 10.5);
}

// Coordinates keep every bit from_chars gives them, -0 and the last rounding included,
// on both sides of the short-decimal limit.
TEST(DxfImport, PlainNumbersReadAsFromCharsReadsThem) {
  std::vector<std::string> texts = {
      "512345.1250", "0.1",  "0.3", "2.675", "123.456", "-0",   "-0.000",  "4987654.0000", "-213.013", " 7.25 ",
      "123456789012345", "1234567890123456", "0.000000000000001", "0.30000000000000004",
      "9007199254740993", "99999999999999.9", "1e3", "2.5E-3", "5.",
      "1234567.", "12345678.", ".12345678", "-.5", "00000000.00000001", "1234567.12345678",
      "12345678.1234567", "12345678.12345678", "123456789.5", "0.123456789"};
  // And decimals of 1 to 17 digits with the point anywhere, either sign: around the
  // digit count and the powers of ten a short parse can take exactly.
  std::mt19937_64 random(30);
  for (int i = 0; i < 3000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    std::string t = random() % 3 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point && k > 0) t += '.';
      t += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(t);
  }
  Env env;
  const terrain::PointList& pt = ImportPointsAtX(env, texts);
  // Beyond 1e9 no survey lies: those are refused, the others come in in order.
  std::int32_t n = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string t = texts[i];
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    double want = 0;
    std::from_chars(t.data(), t.data() + t.size(), want);
    if (std::abs(want) > 1e9) continue;
    ASSERT_LT(n, pt.Count());
    double x = 0, y = 0, z = 0;
    pt.GetPoint(++n, x, y, z);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(want)) << texts[i];
  }
  EXPECT_EQ(n, pt.Count());
  EXPECT_GT(n, 2000);
}

// Texts that are no plain number as a whole (a second point, a comma, a sign inside, a
// blank between digits, a plus) come in when the survey text import reads them as a
// coordinate, also when as long as the plain decimals; the others are refused.
TEST(DxfImport, OtherNumberFormsReadAsTheSurveyTextImportReadsThem) {
  const std::vector<std::string> texts = {"1.2.3.4.5",  "12345.6-7",    "1234 5678.9", "12345678,5",
                                          "+1234567.5", "--1234567.5", "12345678.9e", "1234567.\t",
                                          "1,234567.5", "1234.5678.9",  "12345678x.5", "-"};
  Env env;
  const terrain::PointList& pt = ImportPointsAtX(env, texts);
  std::vector<double> want;
  for (const std::string& t : texts) {
    double v = 0;
    if (base::ReadCoordinate(t, &v)) want.push_back(v);
  }
  EXPECT_EQ(want, (std::vector<double>{12345678.5, 1234567.5, 1234567}));
  ASSERT_EQ(pt.Count(), static_cast<std::int32_t>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    double x = 0, y = 0, z = 0;
    pt.GetPoint(static_cast<std::int32_t>(i + 1), x, y, z);
    EXPECT_EQ(x, want[i]);
  }
  ASSERT_EQ(env.Boxes(), 1u);
  EXPECT_NE(env.host.calls("MessageBox")[0].args.at(0).find(program::GetLangString(11491) + " 9 " +
                                                             program::GetLangString(11402) + "."),
            std::string::npos)
      << env.host.calls("MessageBox")[0].args.at(0);
}

TEST(DxfImport, JunkGivesOneMessageAndTheRestIsRead) {
  Env env;
  env.Import(std::string(kHead) + "zz\n1\nqq\n2\nxx\n3\n0\nPOINT\n10\n1\n20\n2\n30\n3\n0\nEOF\n");
  EXPECT_EQ(env.Boxes(), 1u);
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
}

// A file cut inside an entity imported the part read (a POINT cut after its X became a
// point at (X, 0, 0)) and said nothing; an empty file said nothing either. An entity is
// complete at the next code-0 group only.
TEST(DxfImport, AFileCutShortKeepsNothingOfItsLastEntityAndSaysSo) {
  const std::string head = kHead, point = "0\nPOINT\n10\n1\n20\n2\n30\n3\n";
  const std::string line = "0\nLINE\n10\n1\n20\n2\n11\n3\n21\n4\n";
  struct Case {
    const char* name;
    std::string text;
    std::int32_t points;
    std::size_t lines;
    const char* says;  // "" for no message
  } cases[] = {
      {"empty", "", 0, 0, "The file is empty"},
      {"cut after a POINT's X", head + point + "0\nPOINT\n10\n5\n", 1, 0, "truncated"},
      {"cut after a POINT's Z", head + point + point, 1, 0, "truncated"},
      {"cut inside a LINE", head + point + line, 1, 0, "truncated"},
      {"cut inside a VERTEX", head + line + "0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n", 0, 1, "truncated"},
      {"cut inside the header", "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n", 0, 0, "truncated"},
      {"ending with its section", head + point + line + "0\nENDSEC\n", 1, 1, ""},
      {"ending with its end mark", head + point + line + "0\nENDSEC\n0\nEOF\n", 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    env.Import(c.text);
    EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), c.points);
    EXPECT_EQ(env.Lines(), c.lines);
    if (c.points > 0) {
      double x = 0, y = 0, z = 0;
      env.doc().ActiveMesh->pt->GetPoint(1, x, y, z);
      EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({1, 2, 3}));
    }
    if (std::string(c.says).empty()) {
      EXPECT_EQ(env.Boxes(), 0u);
      continue;
    }
    // The reason first (the kinds left out may follow), not also "nothing imported".
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_GE(boxes.size(), 1u);
    std::string box;
    for (const std::string& a : boxes[0].args) box += a + "|";
    EXPECT_NE(box.find("10406-"), std::string::npos) << box;
    EXPECT_NE(box.find(c.says), std::string::npos) << box;
    for (const auto& b : boxes) EXPECT_EQ(b.args.at(0).find("10404-"), std::string::npos);
  }
}

TEST(DxfImport, NoEntitiesOrNoFileSaysNothingWasImported) {
  for (const char* text : {"0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", "0\nEOF\n"}) {
    Env env;
    env.Import(text);
    EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
    ASSERT_EQ(env.Boxes(), 1u) << text;
    EXPECT_NE(env.host.calls("MessageBox")[0].args.at(0).find("10404-"), std::string::npos);
  }
  Env env;
  ImportRequest.FileName = env.dir.File("missing.dxf");
  env.graf->RunSeam("Graf.ImportFromDXF");
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
  EXPECT_GE(env.Boxes(), 1u);
}

// What the imports store for their points, written one by one: the point, then its
// name, layer and the layer's flags.
void AddOneByOne(terrain::PointList& pt, double x, double y, double z, const std::string& name) {
  program::SelectLayer("LINES");
  const program::LayerRecord& layer = program::CurrentLayer;
  pt.AddVertex(x, y, z);
  const std::int32_t n = pt.Count();
  pt.PointProperty(n, "Name", base::Variant(name));
  pt.PointProperty(n, "Layer", base::Variant(layer.Caption));
  pt.PointProperty(n, "LayerVisible", base::Variant(static_cast<std::int16_t>(layer.Visible ? 1 : 0)));
  pt.PointProperty(n, "LayerLocked", base::Variant(static_cast<std::int16_t>(layer.Locked ? 1 : 0)));
}

std::string Saved(const terrain::PointList& pt) {
  std::ostringstream out;
  pt.SaveToStream(out);
  return out.str();
}

// Both imports against the one-by-one path, saved bytes and answers, into an empty
// model and one holding points (with a property set past them); more points than one
// batch of the append, LINEs and polylines between them.
TEST(DxfImport, ImportedPointsAnswerAndSaveAsTheOneByOnePath) {
  for (const bool pooled : {false, true}) {
    for (const int before : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << (pooled ? "pooled" : "plain") << ", " << before);
      Env env;
      terrain::PointList& pt = *env.doc().ActiveMesh->pt;
      terrain::PointList want;
      for (terrain::PointList* list : {&pt, &want}) {
        for (int i = 1; i <= before; ++i) list->AddVertex(-i, -i, -i);
        if (before > 0) list->PointProperty(before + 1, "Name", base::Variant("old"));
      }
      std::string text = kHead;
      std::int32_t record = 0;
      for (int i = 0; i < 600; ++i) {
        const double x = 1000 + i * 0.25, y = 2000 - i * 0.5, z = 100 + (i % 7) * 0.125;
        text += "0\nPOINT\n8\nP\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
                "\n30\n" + std::to_string(z) + "\n";
        ++record;
        AddOneByOne(want, x, y, z, std::to_string(pooled ? record : want.Count() + 1));
        if (i % 97 == 5) {
          text += pooled ? "0\nLWPOLYLINE\n8\nL\n10\n0\n20\n0\n10\n5\n20\n5\n"
                         : "0\nLINE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n";
          ++record;
        }
      }
      text += "0\nENDSEC\n0\nEOF\n";
      if (pooled) {
        env.Import2(text, [](FFiltroDXF& f) { f.PushButtonOk_Click(); });
      } else {
        env.Import(text);
      }
      EXPECT_EQ(env.Boxes(), 0u);
      EXPECT_EQ(env.Lines(), 7u);
      ASSERT_EQ(pt.Count(), want.Count());
      for (std::int32_t i = 1; i <= want.Count() + 1; i += 37) {
        for (const char* key : {"NAME", "layer", "LayerVisible", "LayerLocked"}) {
          EXPECT_EQ(pt.PointProperty(i, key), want.PointProperty(i, key)) << i << " " << key;
        }
      }
      EXPECT_EQ(Saved(pt), Saved(want));
    }
  }
}

// Layer A: a point, a line (not imported) and a point on "a"; layer B: a polyline;
// a point without a layer.
const char* kLayered =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nPOINT\n8\nA\n10\n1\n20\n2\n30\n3\n"
    "0\nLINE\n8\nA\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n1\n"
    "0\nLWPOLYLINE\n8\nB\n90\n3\n10\n0\n20\n0\n10\n40\n20\n0\n10\n40\n20\n30\n"
    "0\nPOINT\n8\na\n10\n5\n20\n6\n30\n7\n"
    "0\nPOINT\n10\n9\n20\n9\n30\n9\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(DxfImport2, TheWindowListsEachLayerOnceAndImportsTheChosenOnes) {
  struct Case {
    const char* name;
    std::vector<int> select;  // list rows selected before OK; none: the window is closed
    bool ok;
    std::size_t points, lines;
  };
  const std::vector<Case> cases = {
      {"closed: every layer", {}, false, 3, 1},
      {"OK with nothing selected: every layer", {}, true, 3, 1},
      {"A only (and a): its points, not the unnamed one", {0}, true, 2, 0},
      {"B only", {1}, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    std::vector<std::string> listed;
    env.Import2(kLayered, [&](FFiltroDXF& f) {
      for (int i = 0; i < f.List1.ListCount(); ++i) listed.push_back(f.List1.List(i));
      for (int i : c.select) f.List1.Selected(i, true);
      if (c.ok) f.PushButtonOk_Click();
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "B"}));
    terrain::PointList& pt = *env.doc().ActiveMesh->pt;
    EXPECT_EQ(static_cast<std::size_t>(pt.Count()), c.points);
    EXPECT_EQ(env.Lines(), c.lines);
    if (c.points > 0) {
      // Points are named after their record, not their position in the model.
      EXPECT_EQ(pt.PointProperty(1, "Name").ToString(), "1");
      double x = 0, y = 0, z = 0;
      pt.GetPoint(1, x, y, z);
      EXPECT_EQ(z, 3);
    }
    if (c.lines > 0) {
      const auto& line = std::get<workspace::PointListPtr>(env.doc().DrawingObjects.back());
      EXPECT_EQ(line->Model, terrain::tdPolyline);
      EXPECT_EQ(line->Count(), 3);
      EXPECT_EQ(env.doc().DrawingExtents.xMax, 40);
    }
  }
}

TEST(DxfImport2, CancelImportsNothingAndAnEmptyFileKeepsTheExtents) {
  Env env;
  env.Import2(kLayered, [](FFiltroDXF& f) {
    f.List1.Selected(0, true);
    f.PushButtonCancel_Click();
  });
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
  EXPECT_EQ(env.Lines(), 0u);
  EXPECT_EQ(env.Boxes(), 0u);
  const workspace::DrawingExtentsRecord before = env.doc().DrawingExtents;
  const std::size_t forms = env.host.calls("ShowForm").size();
  for (const char* text : {"0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", "junk\n"}) {
    env.Import2(text);
    EXPECT_EQ(env.doc().DrawingExtents.xMin, before.xMin) << text;
    EXPECT_EQ(env.doc().DrawingExtents.xMax, before.xMax) << text;
  }
  EXPECT_EQ(env.host.calls("ShowForm").size(), forms);  // no layer: no window
}

std::string Fixture(const char* name) {
  std::ifstream in(std::string(MDV_SOURCE_DIR) + "/drawing/tests/data/dxf_fixtures/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Said(Env& env) {
  const auto boxes = env.host.calls("MessageBox");
  return boxes.empty() ? std::string() : boxes.back().args.at(0);
}

std::vector<double> Heights(const terrain::PointList& line) {
  std::vector<double> z;
  for (std::int32_t i = 1; i <= line.Count(); ++i) {
    double px = 0, py = 0, pz = 0;
    line.GetPoint(i, px, py, pz);
    z.push_back(pz);
  }
  return z;
}

// Contours at 251 and 252 m (a 2D POLYLINE's header elevation, an LWPOLYLINE's group 38),
// a closed pile toe at 250 m without a repeated vertex, a survey point, two 3DFACEs and
// a title block in paper space (group 67), from an R12 and an R2000 writer. Both routes
// leave the sheet out and say what they left out; the polylines keep their heights and
// the toe its closing side.
TEST(DxfImport, ContoursPileAndTitleBlockOnBothRoutes) {
  using program::GetLangString;
  for (const bool r12 : {true, false}) {
    for (const bool pooled : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (r12 ? "R12 " : "R2000 ") << (pooled ? "pooled" : "plain"));
      Env env;
      const std::string file = Fixture(r12 ? "contours_r12.dxf" : "contours_r2000.dxf");
      std::vector<std::string> listed;
      if (pooled) {
        env.Import2(file, [&](FFiltroDXF& f) {
          for (int i = 0; i < f.List1.ListCount(); ++i) listed.push_back(f.List1.List(i));
        });
      } else {
        env.Import(file);
      }
      const terrain::PointList& pt = *env.doc().ActiveMesh->pt;
      ASSERT_EQ(pt.Count(), 1);
      double x = 0, y = 0, z = 0;
      pt.GetPoint(1, x, y, z);
      EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({50, 50, 270}));
      const std::string paper = std::to_string(r12 ? 3 : 2) + " " + GetLangString(11490);
      const std::string polylines = r12 ? "4 POLYLINE" : "3 LWPOLYLINE";
      if (!pooled) {
        // A whole POLYLINE is one entity: its VERTEX and SEQEND are no kinds of their own.
        EXPECT_EQ(env.Lines(), 0u);
        EXPECT_EQ(Said(env), GetLangString(11411) + " 1 " + GetLangString(11412) + ", 0 " +
                                 GetLangString(11413) + ".\r\n" + GetLangString(11414) + " " + polylines +
                                 ", 2 3DFACE, " + paper + ".\r\n" + GetLangString(11415));
        continue;
      }
      EXPECT_EQ(listed, (std::vector<std::string>{"CONTOURS", "PILE", "SURVEY", "FACES"}));
      ASSERT_EQ(env.Lines(), r12 ? 4u : 3u);
      std::vector<std::shared_ptr<terrain::PointList>> lines;
      for (const auto& o : env.doc().DrawingObjects) {
        if (std::holds_alternative<workspace::PointListPtr>(o)) lines.push_back(std::get<workspace::PointListPtr>(o));
      }
      EXPECT_EQ(Heights(*lines[0]), std::vector<double>({251, 251, 251}));
      EXPECT_EQ(Heights(*lines[1]), std::vector<double>({252, 252}));
      const terrain::PointList& toe = *lines[2];
      EXPECT_EQ(toe.Model, terrain::tdPolyline);
      EXPECT_EQ(Heights(toe), std::vector<double>(5, 250));
      double x1 = 0, y1 = 0, z1 = 0, x5 = 0, y5 = 0, z5 = 0;
      toe.GetPoint(1, x1, y1, z1);
      toe.GetPoint(5, x5, y5, z5);
      EXPECT_EQ(std::vector<double>({x1, y1}), std::vector<double>({x5, y5}));
      if (r12) {
        EXPECT_EQ(Heights(*lines[3]), std::vector<double>({260.5, 261}));
      }
      // The sheet's 420 x 297 stays out of the extents.
      EXPECT_EQ(env.doc().DrawingExtents.xMax, 100);
      EXPECT_EQ(env.doc().DrawingExtents.yMax, 60);
      EXPECT_EQ(env.doc().DrawingExtents.zMin, 250);
      EXPECT_EQ(env.doc().DrawingExtents.zMax, 270);
      EXPECT_EQ(Said(env), GetLangString(11411) + " 1 " + GetLangString(11412) + ", " + (r12 ? "4 " : "3 ") +
                               GetLangString(11413) + ".\r\n" + GetLangString(11414) + " 2 3DFACE, " + paper + ".");
    }
  }
}

TEST(DxfImport2, ALayerOfFacesOnlyIsOfferedAndItsFacesReported) {
  using program::GetLangString;
  Env env;
  env.Import2(Fixture("contours_r2000.dxf"), [](FFiltroDXF& f) {
    ASSERT_EQ(f.List1.List(3), "FACES");
    f.List1.Selected(3, true);
    f.PushButtonOk_Click();
  });
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
  EXPECT_EQ(env.Lines(), 0u);
  EXPECT_EQ(Said(env), GetLangString(11411) + " 0 " + GetLangString(11412) + ", 0 " + GetLangString(11413) +
                           ".\r\n" + GetLangString(11414) + " 2 3DFACE.");
}

// Coordinates no survey holds: not a number ("nan" read as 0 gave a point the file does
// not hold), beyond 1e9 in plan or 1e6 in height (a 300-digit Z in the status bar). The
// entity is refused, counted, and left out of the extents; the limits themselves pass.
TEST(DxfImport, NumbersNoSurveyHoldsAreRefusedOnBothRoutes) {
  using program::GetLangString;
  auto point = [](const std::string& x, const std::string& y, const std::string& z) {
    return "0\nPOINT\n10\n" + x + "\n20\n" + y + "\n30\n" + z + "\n";
  };
  const std::string points = point("1", "2", "3") + point("nan", "2", "3") + point("1.5e15", "2", "3") +
                             point("1", "2", "1e300") + point("1", "-inf", "3") + point("12.5abc", "2", "3") +
                             point("1e9", "-1e9", "-1e6") + point("1e400", "2", "3");
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "plain");
    Env env;
    const std::string line = pooled ? "0\nLWPOLYLINE\n10\n0\n20\n0\n10\n2e9\n20\n0\n0\nLWPOLYLINE\n10\n0\n20\n0\n10\n5\n20\n5\n"
                                    : "0\nLINE\n10\n0\n20\n0\n11\n2e9\n21\n0\n0\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n";
    const std::string text = std::string(kHead) + points + line + "0\nENDSEC\n0\nEOF\n";
    if (pooled) {
      env.Import2(text);
    } else {
      env.Import(text);
    }
    const terrain::PointList& pt = *env.doc().ActiveMesh->pt;
    ASSERT_EQ(pt.Count(), 2);
    double x = 0, y = 0, z = 0;
    pt.GetPoint(2, x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({1e9, -1e9, -1e6}));
    EXPECT_EQ(env.Lines(), 1u);
    EXPECT_LE(env.doc().DrawingExtents.xMax, 1e9);
    EXPECT_NE(Said(env).find(GetLangString(11491) + " 4 " + GetLangString(11402) + ", 3 " +
                             GetLangString(11404) + "."),
              std::string::npos)
        << Said(env);
  }
}

// An INSERT's ATTRIBs are parts of it, as a POLYLINE's VERTEXs are.
TEST(DxfImport, AnInsertIsOneEntityLeftOut) {
  using program::GetLangString;
  Env env;
  env.Import(std::string(kHead) + "0\nINSERT\n66\n1\n2\nB\n10\n1\n20\n2\n0\nATTRIB\n1\nv\n0\nATTRIB\n1\nw\n" +
             "0\nSEQEND\n0\nPOINT\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n");
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
  EXPECT_NE(Said(env).find(GetLangString(11414) + " 1 INSERT.\r\n"), std::string::npos) << Said(env);
}

// A file cut after an entity's code-0 group, among an INSERT's ATTRIBs or after a
// polyline's end is reported as cut on both routes, as every other cut is.
TEST(DxfImport, EveryRouteSaysAFileWasCut) {
  const std::string head = std::string(kHead) + "0\nPOINT\n10\n1\n20\n2\n30\n3\n";
  const std::vector<std::pair<const char*, std::string>> cuts = {
      {"after a code-0 group", head + "0\nPOINT\n"},
      {"after a 3DFACE's code-0 group", head + "0\n3DFACE\n"},
      {"among ATTRIBs", head + "0\nINSERT\n66\n1\n2\nB\n10\n1\n20\n2\n0\nATTRIB\n1\nv\n0\nATTRIB\n"},
      {"after SEQEND", head + "0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n1\n0\nSEQEND\n"},
  };
  for (const auto& [name, text] : cuts) {
    for (const bool pooled : {false, true}) {
      SCOPED_TRACE(::testing::Message() << name << (pooled ? ", pooled" : ", plain"));
      Env env;
      if (pooled) {
        env.Import2(text);
      } else {
        env.Import(text);
      }
      EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
      bool told = false;
      for (const auto& b : env.host.calls("MessageBox")) {
        std::string box;
        for (const std::string& a : b.args) box += a + "|";
        told = told || box.find(pooled ? "the file ends inside an entity" : "truncated") != std::string::npos;
      }
      EXPECT_TRUE(told);
    }
  }
}

}  // namespace dxf_import_test
}  // namespace mdv::commands
