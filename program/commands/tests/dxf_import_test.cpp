// Reading POINT and LINE entities of a DXF file, sound and damaged.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstdlib>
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
#include <tuple>
#include <utility>
#include <variant>

#include "base/coordinate_text.h"
#include "base/error.h"
#include "base/tests/scratch_dir.h"
#include "base/variant.h"
#include "base/words.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/dxf_import.h"
#include "program/commands/dxf_layer_filter.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/import_formats.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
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
    ImportTarget = ImportOption::kAdd;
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
  // The same text through the pooled route or the plain one.
  void ImportBy(bool pooled, const std::string& text) {
    if (pooled) {
      Import2(text);
    } else {
      Import(text);
    }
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
  EXPECT_NE(said.find("1 16612-"), std::string::npos) << said;  // one line: the singular
  EXPECT_NE(said.find("1 CIRCLE"), std::string::npos) << said;
  EXPECT_EQ(env.doc().DrawingExtents.xMax, 10.5);
}

// A file that declares its lengths ($INSUNITS) is read in its unit, kept in metres, and
// says so, on both routes; one in metres or declaring none reads as it is.
TEST(DxfImport, TheDeclaredUnitIsReadAndSaid) {
  struct Case {
    const char* header;  // the HEADER's groups, if any
    double metres;       // in one unit of the file
  };
  const Case cases[] = {
      {"9\n$INSUNITS\n70\n4\n", 0.001},
      {"9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n    5\n", 0.01},
      {"9\n$INSUNITS\n70\n6\n", 1},
      {"9\n$INSUNITS\n70\n0\n", 1},
      {"", 1},
  };
  for (const bool pooled : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pooled ? "pooled " : "plain ") + c.header);
      Env env;
      // A benchmark and a house side of 16.4 m, as millimetres.
      const std::string text = "0\nSECTION\n2\nHEADER\n" + std::string(c.header) + "0\nENDSEC\n" + kHead +
                               "0\nPOINT\n10\n312316400\n20\n34712250\n30\n312850\n"
                               "0\nLINE\n10\n312300000\n20\n34712250\n30\n312850\n"
                               "11\n312316400\n21\n34712250\n31\n312850\n0\nENDSEC\n0\nEOF\n";
      env.ImportBy(pooled, text);
      const terrain::PointList& pt = *env.doc().ActiveMesh->pt;
      ASSERT_EQ(pt.Count(), 1);
      double x = 0, y = 0, z = 0;
      pt.GetPoint(1, x, y, z);
      EXPECT_EQ(x, 312316400 * c.metres);
      EXPECT_EQ(y, 34712250 * c.metres);
      EXPECT_EQ(z, 312850 * c.metres);
      bool said = false;
      for (const auto& b : env.host.calls("MessageBox")) said = said || b.args.at(0).find("17173-") != std::string::npos;
      EXPECT_EQ(said, c.metres != 1);
      if (pooled) continue;  // that route takes no LINE
      ASSERT_EQ(env.Lines(), 1u);
      const auto& line = std::get<workspace::PointListPtr>(env.doc().DrawingObjects.back());
      double x1 = 0, x2 = 0;
      line->GetPoint(1, x1, y, z);
      line->GetPoint(2, x2, y, z);
      EXPECT_NEAR(x2 - x1, 16400 * c.metres, 1e-6);
    }
  }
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

// Group codes that are no numbers put the file out of step: one report names the line,
// and nothing is read from there on (it may be any line that follows).
TEST(DxfImport, JunkGivesOneMessageNamingItsLine) {
  Env env;
  env.Import(std::string(kHead) + "0\nPOINT\n10\n1\n20\n2\n30\n3\nzz\n1\nqq\n2\n0\nPOINT\n10\n4\n20\n5\n30\n6\n0\nEOF\n");
  EXPECT_EQ(env.Boxes(), 1u);
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
  const std::string said = env.host.calls("MessageBox").back().args.at(0);
  EXPECT_NE(said.find(program::GetLangString(11684) + " 13" + program::GetLangString(11685)), std::string::npos) << said;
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
      // At most the report of the lines that came in; no word of a cut.
      EXPECT_LE(env.Boxes(), c.lines);
      for (const auto& b : env.host.calls("MessageBox")) EXPECT_EQ(b.args.at(2).find("10406-"), std::string::npos);
      continue;
    }
    // The reason first (the kinds left out may follow), not also "nothing imported".
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_GE(boxes.size(), 1u);
    std::string box;
    for (const std::string& a : boxes[0].args) box += a + "|";
    // The reason is the text, 10406 the title.
    EXPECT_EQ(boxes[0].args.at(2), program::GetLangString(10406)) << box;
    EXPECT_NE(boxes[0].args.at(0).find(c.says), std::string::npos) << box;
    for (const auto& b : boxes) EXPECT_EQ(b.args.at(0).find("10404-"), std::string::npos);
  }
}

// The Italian program said why a DXF brought nothing in English.
// The readers' words of where a file went wrong came in English in the Italian program:
// "(the file is out of step from line N)", "(line N)" and "Type mismatch: group code ...
// before line N".
TEST(DxfImport, TheReadersSayWhereInTheTablesLanguage) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  {
    Env env;
    ASSERT_TRUE(program::LoadLanguageFile("IT", 3, "Mendrova"));
    const std::string file = env.dir.File("where.dxf");
    const std::string head = std::string(kHead) + "0\nPOINT\n10\n1\n20\n2\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + "0\nLINE\n8\nA\n\n70\n1\n0\nENDSEC\n0\nEOF\n", "Tipo non corrispondente (il file \xC3\xA8 sfasato dalla riga 15)"},
        {head + "0\nLINE\n70\n1E12\n0\nENDSEC\n0\nEOF\n", "Valore troppo grande (riga 13)"},
    };
    for (const auto& [text, said] : cases) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
      drawing::cDXFPooled d;
      d.LoadDXF(file);
      EXPECT_EQ(d.Fault(), said);
    }
    drawing::DXF reader;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "0\nPOINT\nx\n1\n";
    reader.OpenForInput(file);
    std::int32_t code = 0;
    std::string value;
    reader.dxRead(code, value);
    try {
      reader.dxRead(code, value);
      ADD_FAILURE() << "no error";
    } catch (const mdv::base::Error& e) {
      EXPECT_EQ(e.description(), "Tipo non corrispondente: codice di gruppo \"x\" prima della riga 4");
    }
  }
  program::StringTable.clear();
  mdv::base::SetWordSource(nullptr);
  program::SetInstallFolder("");
}

TEST(DxfImport, WhyNothingCameIsSaidInTheTablesLanguage) {
  const struct {
    const char* name;
    std::string text;
    const char* it;
    const char* en;  // what the English program says instead
  } cases[] = {
      {"empty", "", "Il file è vuoto", "empty"},
      {"cut inside a LINE", std::string(kHead) + "0\nLINE\n10\n1\n", "troncato", "truncated"},
      {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "junk", "i file DXF binari non si possono leggere",
       "cannot be read"},
  };
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    ASSERT_TRUE(program::LoadLanguageFile("IT", 3, "Mendrova"));
    env.Import(c.text);
    ASSERT_GE(env.Boxes(), 1u);
    const std::string box = env.host.calls("MessageBox")[0].args.at(0);
    EXPECT_NE(box.find(c.it), std::string::npos) << box;
    EXPECT_EQ(box.find(c.en), std::string::npos) << box;
  }
  program::StringTable.clear();
  program::SetInstallFolder("");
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
  program::SelectLayer("PT");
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
      for (int i = 0; i < 600; ++i) {
        const double x = 1000 + i * 0.25, y = 2000 - i * 0.5, z = 100 + (i % 7) * 0.125;
        text += "0\nPOINT\n8\nP\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
                "\n30\n" + std::to_string(z) + "\n";
        // Both routes name points from the count on (no point holds a number there).
        AddOneByOne(want, x, y, z, std::to_string(want.Count() + 1));
        if (i % 97 == 5) {
          text += pooled ? "0\nLWPOLYLINE\n8\nL\n10\n0\n20\n0\n10\n5\n20\n5\n"
                         : "0\nLINE\n8\nL\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n";
        }
      }
      text += "0\nENDSEC\n0\nEOF\n";
      if (pooled) {
        env.Import2(text, [](FFiltroDXF& f) { f.PushButtonOk_Click(); });
      } else {
        env.Import(text);
      }
      // The lines are drawing lines, and the report says so.
      ASSERT_EQ(env.Boxes(), 1u);
      EXPECT_NE(env.host.calls("MessageBox")[0].args.at(0).find(program::GetLangString(11602)), std::string::npos);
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
      // Points take numbers no point holds: from the count on.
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
        EXPECT_EQ(Said(env), GetLangString(11411) + " 1 " + GetLangString(16611, "point") + ", 0 " +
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
      // The closed toe is the outline it is: a polygon, its four corners once.
      const terrain::PointList& toe = *lines[2];
      EXPECT_EQ(toe.Model, terrain::tdPolygon);
      EXPECT_EQ(Heights(toe), std::vector<double>(4, 250));
      double x1 = 0, y1 = 0, z1 = 0, x4 = 0, y4 = 0, z4 = 0;
      toe.GetPoint(1, x1, y1, z1);
      toe.GetPoint(4, x4, y4, z4);
      EXPECT_NE(std::vector<double>({x1, y1}), std::vector<double>({x4, y4}));
      if (r12) {
        EXPECT_EQ(Heights(*lines[3]), std::vector<double>({260.5, 261}));
      }
      // The sheet's 420 x 297 stays out of the extents.
      EXPECT_EQ(env.doc().DrawingExtents.xMax, 100);
      EXPECT_EQ(env.doc().DrawingExtents.yMax, 60);
      EXPECT_EQ(env.doc().DrawingExtents.zMin, 250);
      EXPECT_EQ(env.doc().DrawingExtents.zMax, 270);
      EXPECT_EQ(Said(env), GetLangString(11411) + " 1 " + GetLangString(16611, "point") + ", " + (r12 ? "4 " : "3 ") +
                               GetLangString(11413) + ".\r\n" + GetLangString(11414) + " 2 3DFACE, " + paper + ".\r\n" +
                               GetLangString(11602));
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
                           ".\r\n" + GetLangString(11414) + " 2 3DFACE, 2 " + GetLangString(11490) + ".");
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
    env.ImportBy(pooled, text);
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
  EXPECT_NE(Said(env).find(GetLangString(11414) + " 1 INSERT."), std::string::npos) << Said(env);
  EXPECT_EQ(Said(env).find("ATTRIB"), std::string::npos) << Said(env);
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
      env.ImportBy(pooled, text);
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

// --- A colleague's site, written here as a CAD program writes it --------------------------

// Groups of one entity or table entry, one "code\nvalue\n" each.
struct Groups {
  std::string text;
  Groups& operator()(int code, const std::string& value) {
    text += std::to_string(code) + "\n" + value + "\n";
    return *this;
  }
  Groups& operator()(int code, double value) {
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return (*this)(code, std::string(buffer.data(), end));
  }
};

struct Vertex {
  double x, y, bulge = 0;
};
using Axis = std::array<double, 3>;
constexpr Axis kUp = {0, 0, 1}, kMirrored = {0, 0, -1};

// An LWPOLYLINE as an R2000 writer puts it (subclass markers, count, flag, elevation,
// vertices with their bulges, extrusion).
std::string Lwpolyline(const std::string& layer, const std::vector<Vertex>& v, double elevation,
                       const Axis& axis = kUp, bool closed = false) {
  Groups g;
  g(0, "LWPOLYLINE")(100, "AcDbEntity")(8, layer)(100, "AcDbPolyline")(90, static_cast<double>(v.size()));
  g(70, closed ? "1" : "0")(38, elevation);
  for (const Vertex& p : v) {
    g(10, p.x)(20, p.y);
    if (p.bulge != 0) g(42, p.bulge);
  }
  g(210, axis[0])(220, axis[1])(230, axis[2]);
  return g.text;
}

// A 2D POLYLINE with its VERTEX entities at the header's elevation.
std::string Polyline2d(const std::string& layer, const std::vector<Vertex>& v, double elevation,
                       const Axis& axis = kUp) {
  Groups g;
  g(0, "POLYLINE")(100, "AcDbEntity")(8, layer)(100, "AcDb2dPolyline")(66, "1")(10, "0")(20, "0");
  g(30, elevation)(70, "0")(210, axis[0])(220, axis[1])(230, axis[2]);
  for (const Vertex& p : v) {
    g(0, "VERTEX")(100, "AcDbEntity")(8, layer)(100, "AcDbVertex")(100, "AcDb2dVertex")(10, p.x)(20, p.y);
    if (p.bulge != 0) g(42, p.bulge);
  }
  g(0, "SEQEND")(100, "AcDbEntity")(8, layer);
  return g.text;
}

std::string Point(const std::string& layer, double x, double y, double z, bool paper = false) {
  Groups g;
  g(0, "POINT")(100, "AcDbEntity");
  if (paper) g(67, "1");
  g(8, layer)(100, "AcDbPoint")(10, x)(20, y)(30, z);
  return g.text;
}

// A header (version, code page), a layer table of (name, flags, colour) and entities.
std::string Drawing(const std::string& version, const std::string& code_page,
                    const std::vector<std::tuple<std::string, int, int>>& layers, const std::string& entities) {
  Groups g;
  g(0, "SECTION")(2, "HEADER")(9, "$ACADVER")(1, version);
  if (!code_page.empty()) g(9, "$DWGCODEPAGE")(3, code_page);
  g(0, "ENDSEC")(0, "SECTION")(2, "TABLES")(0, "TABLE")(2, "LAYER")(70, static_cast<double>(layers.size()));
  for (const auto& [name, flags, colour] : layers) {
    g(0, "LAYER")(2, name)(70, static_cast<double>(flags))(62, static_cast<double>(colour))(6, "CONTINUOUS");
  }
  g(0, "ENDTAB")(0, "ENDSEC")(0, "SECTION")(2, "ENTITIES");
  return g.text + entities + "0\nENDSEC\n0\nEOF\n";
}

// The site: four spot heights, one each on a frozen layer (Z 999) and one switched off
// (Z 888) and on layers named in Windows-1250 and by a "\U+" escape; a contour drawn
// mirrored (extrusion 0, 0, -1) at the national grid, 316 m; a kerb with a half circle
// of 5 m at 317 m; a TIN as a polyface mesh; a breakline as a LINE; a title block in
// paper space.
const std::string kCp1250Layer = "\xD8" "ez_\x8E";           // Řez_Ž in Windows-1250
const std::string kCp1250Name = "\xC5\x98" "ez_\xC5\xBD";    // the same in UTF-8
const std::string kEscapedName = "\xC5\x98" "ez_B";          // written as \U+0158ez_B
std::string Site() {
  std::string e;
  e += Point("SPOT", 1500050, 5000050, 316.5) + Point("SPOT", 1500150, 5000020, 320) +
       Point("SPOT", 1500100, 5000090, 318) + Point("SPOT", 1500010, 5000080, 314);
  e += Point("SPOT_FROZEN", 1500060, 5000040, 999) + Point("SPOT_OFF", 1500070, 5000030, 888);
  e += Point(kCp1250Layer, 1500080, 5000070, 317) + Point("\\U+0158ez_B", 1500090, 5000060, 317.5);
  e += Lwpolyline("CONTOURS", {{-1500000, 5000020}, {-1500100, 5000060}, {-1500200, 5000020}}, -316, kMirrored);
  e += Lwpolyline("KERB", {{1500100, 5000010, 1}, {1500110, 5000010}}, 317);
  Groups tin;
  tin(0, "POLYLINE")(100, "AcDbEntity")(8, "TIN")(100, "AcDbPolyFaceMesh")(66, "1")(10, "0")(20, "0")(30, "0");
  tin(70, "64")(71, "3")(72, "1");
  for (const auto& [x, y, z] : std::vector<Axis>{{1500000, 5000000, 310}, {1500200, 5000000, 320}, {1500100, 5000100, 330}}) {
    tin(0, "VERTEX")(100, "AcDbEntity")(8, "TIN")(100, "AcDbVertex")(100, "AcDbPolyFaceMeshVertex");
    tin(10, x)(20, y)(30, z)(70, "192");
  }
  tin(0, "VERTEX")(100, "AcDbEntity")(8, "TIN")(100, "AcDbFaceRecord")(10, "0")(20, "0")(30, "0")(70, "128");
  tin(71, "1")(72, "2")(73, "3")(0, "SEQEND")(100, "AcDbEntity")(8, "TIN");
  e += tin.text;
  e += "0\nLINE\n100\nAcDbEntity\n8\nBREAK\n100\nAcDbLine\n10\n1500000\n20\n5000100\n30\n310\n11\n1500200\n21\n"
       "5000100\n31\n330\n";
  e += "0\nLINE\n100\nAcDbEntity\n67\n1\n8\nTITLE\n100\nAcDbLine\n10\n0\n20\n0\n11\n420\n21\n0\n";
  e += "0\nTEXT\n100\nAcDbEntity\n67\n1\n8\nTITLE\n100\nAcDbText\n10\n300\n20\n10\n40\n5\n1\nSite\n";
  return Drawing("AC1015", "ANSI_1250",
                 {{"SPOT", 0, 7}, {"SPOT_FROZEN", 1, 7}, {"SPOT_OFF", 0, -7}, {kCp1250Layer, 0, 3},
                  {"\\U+0158ez_B", 0, 3}, {"CONTOURS", 0, 1}, {"KERB", 0, 2}, {"TIN", 0, 4}, {"BREAK", 0, 5},
                  {"TITLE", 0, 7}},
                 e);
}

std::vector<workspace::PointListPtr> LineObjects(Env& env) {
  std::vector<workspace::PointListPtr> out;
  for (const auto& o : env.doc().DrawingObjects) {
    if (const auto* l = std::get_if<workspace::PointListPtr>(&o)) out.push_back(*l);
  }
  return out;
}

std::vector<std::array<double, 3>> Points(const terrain::PointList& list) {
  std::vector<std::array<double, 3>> out;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    std::array<double, 3> p{};
    list.GetPoint(i, p[0], p[1], p[2]);
    out.push_back(p);
  }
  return out;
}

// The site through both routes, adding to the survey and as constraints only: what comes
// in lies where the drawing shows it, the mesh and the sheet stay out, the layers say
// their states and names, and every import says what it did.
TEST(DxfImport, AColleaguesSiteThroughBothRoutesAndConstraintsOnly) {
  using program::GetLangString;
  program::LanguageDebug = true;  // as each Env has it, for the texts below
  const std::string L = GetLangString(11413), P = GetLangString(11412), B = GetLangString(11603);
  // One takes the singular.
  const std::string L1 = GetLangString(16612, "line"), P1 = GetLangString(16611, "point");
  const std::string paper = "2 " + GetLangString(11490), mesh = "1 " + GetLangString(11607);
  // "Constraints only" binds the breaklines to the survey they come into.
  const std::string bound = "\r\n" + GetLangString(11930) + " \"DTM 1\": " + GetLangString(11931);
  const std::string hidden = "\r\n" + GetLangString(11605) + " 1 " + P1 + ", 0 " + L + ".\r\n" +
                             GetLangString(11606) + " 1 " + P1 + ", 0 " + L + ".";
  struct Case {
    const char* name;
    bool pooled, constraints;
    std::vector<int> chosen;  // list rows ticked (pooled)
    std::int32_t points;
    std::size_t lines;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"plain", false, false, {}, 8, 1,
       GetLangString(11411) + " 8 " + P + ", 1 " + L1 + ".\r\n" + GetLangString(11414) + " 2 LWPOLYLINE, " + mesh +
           ", " + paper + "." + hidden + "\r\n" + GetLangString(11602) + "\r\n" + GetLangString(11415)},
      {"plain, constraints only", false, true, {}, 0, 1,
       GetLangString(11411) + " 0 " + P + ", 1 " + GetLangString(16613, "breakline") + ".\r\n" + GetLangString(11414) + " 8 POINT, 2 LWPOLYLINE, " +
           mesh + ", " + paper + ".\r\n" + GetLangString(11604) + bound + "\r\n" + GetLangString(11415)},
      {"pooled, every layer", true, false, {}, 8, 2,
       GetLangString(11411) + " 8 " + P + ", 2 " + L + ".\r\n" + GetLangString(11414) + " " + mesh + ", 1 LINE, " +
           paper + "." + hidden + "\r\n" + GetLangString(11602)},
      {"pooled, spot heights, contour, kerb and TIN as constraints only", true, true, {0, 5, 6, 7}, 0, 2,
       GetLangString(11411) + " 0 " + P + ", 2 " + B + ".\r\n" + GetLangString(11414) + " 4 POINT, " + mesh + ", " +
           paper + ".\r\n" + GetLangString(11604) + bound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    ImportTarget = c.constraints ? ImportOption::kConstraintsOnly : ImportOption::kAdd;
    std::vector<std::string> listed;
    if (c.pooled) {
      env.Import2(Site(), [&](FFiltroDXF& f) {
        for (int i = 0; i < f.List1.ListCount(); ++i) listed.push_back(f.List1.List(i));
        for (int i : c.chosen) f.List1.Selected(i, true);
        if (!c.chosen.empty()) f.PushButtonOk_Click();
      });
      // Each layer once, its state beside it, its name decoded; the sheet's is none.
      EXPECT_EQ(listed, (std::vector<std::string>{"SPOT", "SPOT_FROZEN  (" + GetLangString(11609) + ")",
                                                  "SPOT_OFF  (" + GetLangString(11610) + ")", kCp1250Name,
                                                  kEscapedName, "CONTOURS", "KERB", "TIN", "BREAK"}));
    } else {
      env.Import(Site());
    }
    EXPECT_EQ(Said(env), c.said);
    EXPECT_EQ(env.Boxes(), 1u);
    const terrain::PointList& pt = *env.doc().ActiveMesh->pt;
    ASSERT_EQ(pt.Count(), c.points);
    if (c.points > 0) {
      EXPECT_EQ(Points(pt)[4], (std::array<double, 3>{1500060, 5000040, 999}));
      EXPECT_EQ(env.doc().DrawingExtents.xMin, c.pooled ? 1500000 : 1500010);
      EXPECT_EQ(env.doc().DrawingExtents.xMax, c.pooled ? 1500200 : 1500150);
    }
    const std::vector<workspace::PointListPtr> lines = LineObjects(env);
    ASSERT_EQ(lines.size(), c.lines);
    for (const workspace::PointListPtr& l : lines) {
      EXPECT_EQ(l->Model, c.constraints ? terrain::csPath : terrain::tdPolyline);
      EXPECT_EQ(l->ClassProperty("TIN-ID").ToString(), c.constraints ? env.doc().ActiveMesh->Id : "");
    }
    if (!c.pooled) continue;
    // The mirrored contour where it is drawn, at +316; the kerb around its half circle.
    EXPECT_EQ(Points(*lines[0]), (std::vector<std::array<double, 3>>{
                                     {1500000, 5000020, 316}, {1500100, 5000060, 316}, {1500200, 5000020, 316}}));
    const std::vector<std::array<double, 3>> kerb = Points(*lines[1]);
    ASSERT_EQ(kerb.size(), 57u);
    EXPECT_EQ(kerb.front(), (std::array<double, 3>{1500100, 5000010, 317}));
    EXPECT_EQ(kerb.back(), (std::array<double, 3>{1500110, 5000010, 317}));
    for (const auto& p : kerb) {
      EXPECT_NEAR(std::hypot(p[0] - 1500105, p[1] - 5000010), 5, 1e-9);
      EXPECT_LE(p[1], 5000010);
      EXPECT_EQ(p[2], 317);
    }
    if (c.points > 0) {
      EXPECT_EQ(env.doc().DrawingExtents.zMin, 314);
      EXPECT_EQ(env.doc().DrawingExtents.yMin, 5000005);
    }
  }
}

// Paper space is group 67 = 1 only: a POINT with 67 = 0 and a model-space POINT after a
// paper-space one come in, on both routes.
TEST(DxfImport, OnlyPaperSpaceIsLeftOutAsTheSheet) {
  const std::string text = std::string(kHead) + "0\nPOINT\n67\n0\n10\n1\n20\n1\n30\n1\n" +
                           "0\nPOINT\n67\n1\n10\n2\n20\n2\n30\n2\n0\nPOINT\n10\n3\n20\n3\n30\n3\n0\nENDSEC\n0\nEOF\n";
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "plain");
    Env env;
    env.ImportBy(pooled, text);
    EXPECT_EQ(Points(*env.doc().ActiveMesh->pt),
              (std::vector<std::array<double, 3>>{{1, 1, 1}, {3, 3, 3}}));
    EXPECT_NE(Said(env).find("1 " + program::GetLangString(11490)), std::string::npos) << Said(env);
  }
}

// A closed LWPOLYLINE (a triangle) is a polygon of its corners, once, whether or not the
// writer repeated the first at the end; taken as a constraint, a path with its closing
// side.
TEST(DxfImport2, AClosedTriangleIsAPolygonOrAPathWithItsClosingSide) {
  using P = std::vector<std::array<double, 3>>;
  const std::string once = "10\n0\n20\n0\n10\n4\n20\n0\n10\n0\n20\n3\n";
  for (const bool repeated : {false, true}) {
    for (const bool constraint : {false, true}) {
      SCOPED_TRACE(::testing::Message() << repeated << constraint);
      Env env;
      if (constraint) ImportTarget = ImportOption::kConstraintsOnly;
      env.Import2(std::string(kHead) + "0\nLWPOLYLINE\n70\n1\n" + once + (repeated ? "10\n0\n20\n0\n" : "") +
                  "0\nENDSEC\n0\nEOF\n");
      const std::vector<workspace::PointListPtr> lines = LineObjects(env);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]->Model, constraint ? terrain::csPath : terrain::tdPolygon);
      const P want = constraint ? P{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, 0, 0}} : P{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
      EXPECT_EQ(Points(*lines[0]), want);
    }
  }
}

// Where an outside reader is installed (Debian's python3-ezdxf, the system Python), its
// own world coordinates and arcs of the drawing's polylines hold the imported vertices:
// every vertex it gives is imported, in order, and every imported vertex between them
// lies on its arc, in the arc's plane. Mirrored, tilted and upright planes, LWPOLYLINE
// and 2D POLYLINE, a closed ring, and the centre of a mirrored circle.
TEST(DxfImport2, ImportedVerticesAgreeWithAnOutsideReader) {
  if (!std::filesystem::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  Env env;
  const Axis tilted = {0.3, 0.4, 0.866};
  std::string e;
  e += Lwpolyline("A", {{-1500000, 5000000, 1}, {-1500010, 5000000, -0.5}, {-1500020, 5000010}}, -316, kMirrored);
  e += Lwpolyline("B", {{10, 20, 0.4}, {30, 25, -2}, {35, 40}}, 12.5, tilted);
  e += Lwpolyline("C", {{0, 0, 1}, {10, 0, 1}}, 3, kUp, true);
  e += Polyline2d("D", {{-100, 50, 0.25}, {-120, 70}, {-140, 40, -1}, {-160, 40}}, -250, kMirrored);
  e += Polyline2d("E", {{1, 2, 0.5}, {5, 2}}, 7, {0, 1, 0});
  // Road edges bending 30 degrees on 500 m and 2,000 m at the national grid.
  const double bend = std::acos(-1.0) / 6;
  for (const double r : {500.0, 2000.0}) {
    e += Lwpolyline("G", {{1500000 + r, 5000000, std::tan(bend / 4)}, {1500000 + r * std::cos(bend), 5000000 + r * std::sin(bend)}},
                    101.5);
  }
  e += "0\nCIRCLE\n100\nAcDbEntity\n8\nF\n100\nAcDbCircle\n10\n-50\n20\n25\n30\n-4\n40\n7.5\n210\n0\n220\n0\n230\n-1\n";
  const std::string file = env.dir.File("outside.dxf"), drawing = Drawing("AC1015", "ANSI_1252", {}, e);
  std::ofstream(file, std::ios::binary) << drawing;
  const std::string script = env.dir.File("ocs.py"), out = env.dir.File("ocs.txt");
  std::ofstream(script) << "import sys\nfrom ezdxf import recover\nfrom ezdxf.math import Vec3\n"
                           "doc, auditor = recover.readfile(sys.argv[1])\n"
                           "for e in doc.modelspace():\n"
                           "    if e.dxftype() in ('LWPOLYLINE', 'POLYLINE'):\n"
                           "        print('polyline')\n"
                           "        for v in e.virtual_entities():\n"
                           "            if v.dxftype() == 'LINE':\n"
                           "                print('line %r %r %r %r %r %r' % (*v.dxf.start, *v.dxf.end))\n"
                           "            else:\n"
                           "                c = v.ocs().to_wcs(v.dxf.center)\n"
                           "                n = Vec3(v.dxf.extrusion).normalize()\n"
                           "                print('arc %r %r %r %r %r %r %r %r %r %r %r %r %r' % (*v.start_point,\n"
                           "                      *v.end_point, *c, v.dxf.radius, *n))\n"
                           "    elif e.dxftype() == 'CIRCLE':\n"
                           "        print('centre %r %r %r' % (*e.ocs().to_wcs(e.dxf.center),))\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + file + "' > '" + out + "' 2>&1").c_str()), 0);
  // Per polyline, the outside reader's pieces: a start, an end and, for an arc, its
  // centre, radius and plane.
  struct Piece {
    std::array<double, 3> start, end, centre{}, normal{};
    double radius = 0;
  };
  std::vector<std::vector<Piece>> polylines;
  std::array<double, 3> circle{};
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "polyline") {
      polylines.emplace_back();
    } else if (word == "centre") {
      words >> circle[0] >> circle[1] >> circle[2];
    } else {
      ASSERT_FALSE(polylines.empty()) << line;
      Piece p;
      for (double& v : p.start) words >> v;
      for (double& v : p.end) words >> v;
      if (word == "arc") {
        for (double& v : p.centre) words >> v;
        words >> p.radius;
        for (double& v : p.normal) words >> v;
      }
      ASSERT_TRUE(words) << line;
      polylines.back().push_back(p);
    }
  }
  ASSERT_EQ(polylines.size(), 7u);
  env.Import2(drawing);
  const std::vector<workspace::PointListPtr> lines = LineObjects(env);
  ASSERT_EQ(lines.size(), polylines.size());
  auto near = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1e-6;
  };
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE("polyline " + std::to_string(k));
    std::vector<std::array<double, 3>> got = Points(*lines[k]);
    // A closed polyline comes in as a polygon, its first corner once: walked round, the
    // outline ends where it began.
    if (lines[k]->Model == terrain::tdPolygon) got.push_back(got.front());
    std::size_t at = 0;
    for (Piece p : polylines[k]) {
      ASSERT_LT(at, got.size());
      // The outside reader's arcs run counter-clockwise about their own axis.
      if (!near(got[at], p.start) && near(got[at], p.end)) std::swap(p.start, p.end);
      EXPECT_TRUE(near(got[at], p.start)) << got[at][0] << " " << got[at][1] << " " << got[at][2];
      const std::size_t first = at++;
      for (; at < got.size() && !near(got[at], p.end); ++at) {
        ASSERT_GT(p.radius, 0) << "a vertex off a straight side";
        const std::array<double, 3> d = {got[at][0] - p.centre[0], got[at][1] - p.centre[1], got[at][2] - p.centre[2]};
        EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), p.radius, 1e-6);
        EXPECT_NEAR(d[0] * p.normal[0] + d[1] * p.normal[1] + d[2] * p.normal[2], 0, 1e-6);
      }
      ASSERT_LT(at, got.size()) << "the piece's end is missing";
      // Each chord keeps within the tolerance of the outside reader's arc.
      for (std::size_t j = first; p.radius > 0 && j < at; ++j) {
        const double m = std::hypot((got[j][0] + got[j + 1][0]) / 2 - p.centre[0], (got[j][1] + got[j + 1][1]) / 2 - p.centre[1],
                                    (got[j][2] + got[j + 1][2]) / 2 - p.centre[2]);
        EXPECT_LE(p.radius - m, drawing::cDXFPooled::kArcTolerance + 1e-6) << j;
      }
    }
    EXPECT_EQ(at + 1, got.size());
  }
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(file);
  for (std::int32_t i = 1; i <= dxf.DXFCount; ++i) {
    if (dxf.Record(i).Kind != drawing::kDxfCircle) continue;
    const drawing::DxfVertex c = dxf.Vertices(i)[0];
    EXPECT_TRUE(near({c.x, c.y, c.z}, circle));
  }
}

// The import dialog's road, as the user takes it: the site added to the survey through
// "Choose layers", then its spot heights', contours' and kerb's layers ticked again with
// "Constraints only" (which joined every spot height into one zig-zag breakline). The
// survey keeps its own points, the lines are breaklines, each import says what it did,
// and the TIN builds without a word about wrong constraints.
TEST(DxfImportRoad, ConstraintsOnlyThroughTheImportDialog) {
  test::CommandEnv env(InstallCommands);
  SetImportFormatsPath(env.dir.File("none.flt"));  // the DXF entry alone
  const std::string file = env.dir.File("site.dxf");
  std::ofstream(file, std::ios::binary) << Site();
  auto import = [&](int option, std::vector<int> rows) {
    env.host.QueueFormScript("fImport", [&, option](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(0);
      d.Combo2.UserSelect(option);
      d.CheckBox1.UserClick();
      d.Text1.Text(file);
      d.Command3_Click();
    });
    env.host.QueueFormScript("FFiltroDXF", [rows](platform::Form& form) {
      auto& f = static_cast<FFiltroDXF&>(form);
      for (int i : rows) f.List1.Selected(i, true);
      f.PushButtonOk_Click();
    });
    env.graf->DoAction("ID_Importa");
  };
  import(static_cast<int>(ImportOption::kAdd), {0, 1, 2, 3, 4});
  import(static_cast<int>(ImportOption::kConstraintsOnly), {0, 5, 6});
  SetImportFormatsPath("");
  ImportTarget = ImportOption::kAdd;
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 8);
  std::vector<std::int32_t> breaklines;
  for (const auto& o : env.doc().DrawingObjects) {
    const auto* l = std::get_if<workspace::PointListPtr>(&o);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ((*l)->Model, terrain::csPath);
    breaklines.push_back((*l)->Count());
  }
  EXPECT_EQ(breaklines, (std::vector<std::int32_t>{3, 57}));
  // The extents and elevation bands are still the survey's, the breaklines taken in.
  EXPECT_EQ(env.doc().DrawingExtents.zMin, 314);
  EXPECT_EQ(env.doc().DrawingExtents.zMax, 999);
  EXPECT_EQ(env.doc().DrawingExtents.xMax, 1500200);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].args.at(0).find(program::GetLangString(11604)), std::string::npos) << boxes[1].args.at(0);
  env.graf->DoAction("ID_Triangolazione");
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u) << env.host.calls("MessageBox").back().args.at(0);
  ASSERT_TRUE(env.doc().ActiveMesh->Tr);
  EXPECT_GT(env.doc().ActiveMesh->Tr->TriangleCount(), 8);
}

// --- Arcs, spline frames and files out of step --------------------------------------------

// A smoothed contour (a spline-fit POLYLINE, flag 4) holds its frame's control points
// besides its fitted vertices, before or after them: as a breakline it follows the curve
// (it zig-zagged 20 m off it), and the TIN is built on that.
TEST(DxfImport2, ASplineFitContourComesInAlongItsCurve) {
  const std::vector<Vertex> fitted = {{0, 0}, {10, 2}, {20, 0}, {30, 1}};
  const std::vector<Vertex> frame = {{0, 0}, {10, 20}, {20, -20}, {30, 1}};
  for (const bool frame_first : {true, false}) {
    SCOPED_TRACE(frame_first ? "frame first" : "frame last");
    Groups g;
    g(0, "POLYLINE")(8, "CONTOURS")(66, "1")(10, "0")(20, "0")(30, 312.0)(70, "4");
    for (const auto& [points, flag] : {std::pair{frame_first ? frame : fitted, frame_first ? "16" : "8"},
                                       std::pair{frame_first ? fitted : frame, frame_first ? "8" : "16"}}) {
      for (const Vertex& p : points) g(0, "VERTEX")(8, "CONTOURS")(10, p.x)(20, p.y)(30, 0.0)(70, flag);
    }
    g(0, "SEQEND");
    Env env;
    ImportTarget = ImportOption::kConstraintsOnly;
    env.Import2(Drawing("AC1009", "", {{"CONTOURS", 0, 7}}, g.text));
    const std::vector<workspace::PointListPtr> lines = LineObjects(env);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Model, terrain::csPath);
    EXPECT_EQ(Points(*lines[0]), (std::vector<std::array<double, 3>>{{0, 0, 312}, {10, 2, 312}, {20, 0, 312},
                                                                     {30, 1, 312}}));
  }
}

// Bulges no drawing can mean (1E+8: a 500,000 km circle that shrank the survey to a dot;
// 1E+300 and NaN: the polyline refused as beyond any survey) come in as their chords,
// counted in the report; the road's other arc is followed.
TEST(DxfImport2, AbsurdBulgesComeInAsChordsAndAreCounted) {
  using program::GetLangString;
  Env env;
  std::string e;
  for (const double bulge : {1e8, 1e300, std::nan("")}) {
    e += Lwpolyline("ROAD", {{1500000, 5000000, bulge}, {1500010, 5000000, 1}, {1500020, 5000000}}, 250);
  }
  e += Point("SPOT", 1500005, 5000002, 251);
  env.Import2(Drawing("AC1015", "", {{"ROAD", 0, 7}, {"SPOT", 0, 7}}, e));
  const std::vector<workspace::PointListPtr> lines = LineObjects(env);
  ASSERT_EQ(lines.size(), 3u);
  for (const workspace::PointListPtr& l : lines) {
    const std::vector<std::array<double, 3>> v = Points(*l);
    EXPECT_EQ(v[1], (std::array<double, 3>{1500010, 5000000, 250}));
    EXPECT_GT(v.size(), 30u);
  }
  const workspace::DrawingExtentsRecord& x = env.doc().DrawingExtents;
  EXPECT_EQ(std::vector<double>({x.xMin, x.xMax, x.yMax}), std::vector<double>({1500000, 1500020, 5000002}));
  EXPECT_NE(Said(env).find("\r\n" + GetLangString(11680) + " 3."), std::string::npos) << Said(env);
}

// A file of many small arcs within a lowered bound on their points: the arcs come in
// with fewer sides, and the report says the bound was met.
TEST(DxfImport2, ArcsBeyondTheBoundOnTheirPointsAreSaidSo) {
  using program::GetLangString;
  std::string e;
  const int circles = 100;
  for (int i = 0; i < circles; ++i) {
    e += Lwpolyline("ARCS", {{i * 2.0, 0, 1}, {i * 2.0 + 1, 0, 1}}, 10, kUp, true);
  }
  for (const std::int64_t limit : {std::int64_t{500}, std::int64_t{34 * circles}, drawing::cDXFPooled::kArcPointLimit}) {
    SCOPED_TRACE(limit);
    Env env;
    DxfImportArcPointLimit = limit;
    env.Import2(Drawing("AC1015", "", {{"ARCS", 0, 7}}, e));
    DxfImportArcPointLimit = drawing::cDXFPooled::kArcPointLimit;
    std::int64_t points = 0;
    // Each circle: its two vertices and the points of its arcs (a polygon's corners once).
    for (const workspace::PointListPtr& l : LineObjects(env)) points += l->Count() - 2;
    const std::string said = GetLangString(11681) + " " + std::to_string(limit) + " " + GetLangString(11682) + " ";
    if (limit < 34 * circles) {
      EXPECT_LE(points, 500);
      EXPECT_NE(Said(env).find(said), std::string::npos) << Said(env);
      EXPECT_NE(Said(env).find(GetLangString(11683)), std::string::npos) << Said(env);
    } else {
      EXPECT_EQ(points, 34 * circles);
      EXPECT_EQ(Said(env).find(GetLangString(11681)), std::string::npos) << Said(env);
    }
  }
}

// A road edge bending on 2,000 m among spot heights of colour 42: the colour is no bulge,
// and the edge comes in within 2 mm of its curve, with no word of a bound. It came in
// 171 mm off, and the report said the file would pass the bound.
TEST(DxfImport2, SpotsOfColour42LeaveTheRoadEdgeWhole) {
  using program::GetLangString;
  std::string e;
  for (int i = 0; i < 2000; ++i) {
    Groups g;
    g(0, "POINT")(100, "AcDbEntity")(8, "SPOT")(62, "42")(100, "AcDbPoint")(10, 1500000.0 + i)(20, 5000042.0)(30, 42.0);
    e += g.text;
  }
  const double pi = std::acos(-1.0), r = 2000, sweep = pi / 6;
  const double bx = 1500000 - r + r * std::cos(sweep), by = 5000000 + r * std::sin(sweep);
  e += Lwpolyline("ROAD", {{1500000, 5000000, std::tan(sweep / 4)}, {bx, by}}, 300);
  Env env;
  DxfImportArcPointLimit = 20'000;  // ten points to each line reading "42" would not do
  env.Import2(Drawing("AC1015", "", {{"SPOT", 0, 7}, {"ROAD", 0, 7}}, e));
  DxfImportArcPointLimit = drawing::cDXFPooled::kArcPointLimit;
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 2000);
  const std::vector<workspace::PointListPtr> lines = LineObjects(env);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<std::array<double, 3>> v = Points(*lines[0]);
  ASSERT_GT(v.size(), 150u);
  double worst = 0;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    const double mx = (v[i][0] + v[i + 1][0]) / 2 - (1500000 - r), my = (v[i][1] + v[i + 1][1]) / 2 - 5000000;
    worst = std::max(worst, r - std::hypot(mx, my));
  }
  EXPECT_LE(worst, drawing::cDXFPooled::kArcTolerance + 1e-6);
  EXPECT_EQ(Said(env).find(GetLangString(11681)), std::string::npos) << Said(env);
}

// Esc while the file loads: nothing of it comes in, nothing is said.
TEST(DxfImport2, EscWhileLoadingBringsNothing) {
  std::string e;
  for (int i = 0; i < 5000; ++i) e += Point("SPOT", i, 0, 1);
  Env env;
  env.host.SetClockStep(60);
  env.host.QueueEscKey(true);
  env.Import2(Drawing("AC1015", "", {{"SPOT", 0, 7}}, e));
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 0);
  EXPECT_EQ(env.Boxes(), 0u);
  EXPECT_EQ(env.host.calls("ShowForm").size(), 0u);
}

// A value line missing, a line break inside a two-byte character, or a code line that is
// no whole number (" 2O" with a letter O, "20.5") puts the file out of step: codes are
// read as values and values as codes. It brought one "Type mismatch" box and then points
// at (100, 0, 0), (70, 0, 0) and (100, 70, 0) read from subclass markers, the broken
// point at N 30, Z 0, and no report: the survey became a dot; " 2O" was read as code 2
// by the pooled reader, which brought every point, the broken one at N 0, without a
// word. On every route ("Constraints only" too) nothing is read from there on, nor the
// point being read; the point before comes in, and one report says from which line and
// which entity went with it.
TEST(DxfImport, AFileOutOfStepBringsNoStrayPointOnEitherRoute) {
  using program::GetLangString;
  const std::string first = Point("SPOT", 1500001, 5000002, 303);
  const std::string broken = Point("SPOT", 1500004, 5000005, 0);
  std::string after;
  for (int i = 0; i < 20; ++i) after += Point("SPOT", 1500100 + i, 5000070, 0);
  after += Lwpolyline("SPOT", {{1500000, 5000000}, {1500001, 5000001}}, 0);
  const std::string text = Drawing("AC1021", "", {{"SPOT", 0, 7}}, first + broken + after);
  auto line_of = [](const std::string& t, std::size_t at) {
    return std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  };
  const std::size_t y = text.find("20\n5000005\n");
  const std::size_t layer = text.find("8\nSPOT\n", text.find(broken));
  const std::int64_t broken_line = line_of(text, text.find(broken));
  struct Case {
    const char* name;
    std::string text;
    std::int64_t line;  // where the file is out of step
  };
  const std::vector<Case> cases = {
      // The Y's value gone: "30" is the Y, "0" a code-0 group named "0".
      {"a value line missing", text.substr(0, y + 3) + text.substr(y + 11), line_of(text, y) + 2},
      {"a line break inside a two-byte character",
       text.substr(0, layer + 2) + "S\xC5\n\x98" + text.substr(layer + 6), line_of(text, layer) + 2},
      {"a letter O for a digit", text.substr(0, y) + " 2O" + text.substr(y + 2), line_of(text, y)},
      {"a code that is no whole number", text.substr(0, y) + "20.5" + text.substr(y + 2), line_of(text, y)},
      {"a code beyond a Double", text.substr(0, y) + "1E400" + text.substr(y + 2), line_of(text, y)},
      {"a code beyond a Long", text.substr(0, y) + "99999999999" + text.substr(y + 2), line_of(text, y)},
  };
  for (const Case& c : cases) {
    for (const bool pooled : {false, true}) {
      for (const bool constraints : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.name << (pooled ? ", pooled" : ", plain")
                                          << (constraints ? ", constraints only" : ""));
        Env env;
        const std::string out_of_step = GetLangString(11684) + " " + std::to_string(c.line) + GetLangString(11685) +
                                        "\r\n" + GetLangString(13750) + " POINT (" + base::Say(base::Word::kLine) +
                                        " " + std::to_string(broken_line) + ").";
        if (constraints) ImportTarget = ImportOption::kConstraintsOnly;
        env.ImportBy(pooled, c.text);
        const terrain::PointList& pt = *env.doc().ActiveMesh->pt;
        EXPECT_EQ(env.Lines(), 0u);
        ASSERT_EQ(env.Boxes(), 1u);
        if (constraints) {
          // The spot heights are no breaklines: only the report comes.
          EXPECT_EQ(pt.Count(), 0);
          EXPECT_NE(Said(env).find("\r\n" + out_of_step + "\r\n" + GetLangString(11604)), std::string::npos)
              << Said(env);
          continue;
        }
        ASSERT_EQ(pt.Count(), 1);
        double x = 0, yy = 0, z = 0;
        pt.GetPoint(1, x, yy, z);
        EXPECT_EQ(std::vector<double>({x, yy, z}), std::vector<double>({1500001, 5000002, 303}));
        EXPECT_EQ(Said(env), GetLangString(11411) + " 1 " + GetLangString(16611, "point") + ", 0 " + GetLangString(11413) +
                                 ".\r\n" + out_of_step);
      }
    }
  }
}

// A code line turned into another whole number left a LINE's end at 0 on the plain
// route, or gave its Y to the end before; a point with a Z alone vanished without a
// word. Both routes leave such an entity out and name it with its line; as spot heights
// with "Constraints only" they are left out as every spot height is.
TEST(DxfImport, AnEntityLackingACoordinateIsNamedOnBothRoutes) {
  using program::GetLangString;
  const std::string spot = "0\nPOINT\n10\n7\n20\n8\n30\n9\n0\nENDSEC\n0\nEOF\n";
  const struct {
    const char* name;
    std::string entity;  // from line 5
    const char* kind;
  } cases[] = {
      {"a LINE's second Y code turned", "0\nLINE\n10\n1\n20\n2\n11\n3\n-21\n4\n", "LINE"},
      {"a LINE's second X code turned", "0\nLINE\n10\n1\n20\n2\n-11\n3\n21\n4\n", "LINE"},
      {"a POINT with a Z alone", "0\nPOINT\n-10\n1\n-20\n2\n30\n3\n", "POINT"},
  };
  for (const auto& c : cases) {
    for (const bool pooled : {false, true}) {
      for (const bool constraints : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.name << (pooled ? ", pooled" : ", plain")
                                          << (constraints ? ", constraints only" : ""));
        Env env;
        if (constraints) ImportTarget = ImportOption::kConstraintsOnly;
        env.ImportBy(pooled, kHead + c.entity + spot);
        EXPECT_EQ(env.Lines(), 0u);
        EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), constraints ? 0 : 1);
        ASSERT_EQ(env.Boxes(), 1u);
        const std::string said = Said(env);
        if (constraints && std::string(c.kind) == "POINT") {
          EXPECT_EQ(said.find(GetLangString(14580)), std::string::npos) << said;
          EXPECT_NE(said.find(GetLangString(11604)), std::string::npos) << said;
        } else {
          EXPECT_NE(said.find(GetLangString(14580) + " " + c.kind + " (" + base::Say(base::Word::kLine) + " 5)."),
                    std::string::npos)
              << said;
        }
      }
    }
  }
}

// What a drawing hides is said of the layer that hides it: a visible layer whose name is
// as long as a frozen one's is no frozen layer, on both routes; and the pooled import
// names only what it left out of the layers chosen.
TEST(DxfImport, FrozenLayersAndLeftOutKindsAreTheChosenLayersOwn) {
  using program::GetLangString;
  program::LanguageDebug = true;  // as each Env has it, for the texts below
  const std::string face = "0\n3DFACE\n8\nCD\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n";
  const std::string text = Drawing("AC1015", "", {{"AB", 1, 7}, {"CD", 0, 7}},
                                   Point("AB", 1, 1, 1) + Point("CD", 2, 2, 2) + Point("CD", 3, 3, 3) + face);
  const std::string frozen = GetLangString(11605) + " 1 " + GetLangString(16611, "point") + ", 0 ";
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "plain");
    Env env;
    env.ImportBy(pooled, text);
    EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 3);
    EXPECT_NE(Said(env).find(frozen), std::string::npos) << Said(env);
    EXPECT_NE(Said(env).find("1 3DFACE"), std::string::npos) << Said(env);
  }
  // Layer AB chosen alone: CD's face is none of its business.
  Env env;
  env.Import2(text, [](FFiltroDXF& f) {
    ASSERT_EQ(f.List1.List(1), "CD");
    f.List1.Selected(0, true);
    f.PushButtonOk_Click();
  });
  EXPECT_EQ(env.doc().ActiveMesh->pt->Count(), 1);
  EXPECT_NE(Said(env).find(frozen), std::string::npos) << Said(env);
  EXPECT_EQ(Said(env).find("3DFACE"), std::string::npos) << Said(env);
}

}  // namespace dxf_import_test
}  // namespace mdv::commands
