// Roads through the commands to the project file and the undo ring: "Delete the vector
// drawing" takes its own undo step; a survey's name is kept as typed (blanks around it
// trimmed when typed, never by the file); a byte the file never holds opens partial
// and what that open saves opens whole.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "platform/command_bars.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "program/commands/install.h"
#include "program/commands/data_browser.h"
#include "program/commands/model_groups.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/commands/tests/session_soak.h"
#include "program/drawing_window/commands.h"
#include "program/drawing_window/export_dxf.h"
#include "program/services/number_text.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "program/workspace/project_file.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace project_roads_test {

struct Env : test::CommandEnv {
  platform::CommandBars bars;
  Env() : CommandEnv(InstallCommands) {}
  void Execute(std::int32_t id) {
    platform::CommandControl control(bars, platform::CommandType::kButton, id);
    graf->Doaction_Execute(control);
  }
  // A survey of 6 x 6 points at `o`, triangulated.
  void Survey(test::Origin o) {
    terrain::PointList& pt = *doc().ActiveMesh->pt;
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) pt.AddVertex(o.x + i * 10 + (j % 2) * 0.5, o.y + j * 10, 100 + i + 0.5 * j);
    graf->DoAction("ID_Triangolazione");
    ASSERT_GT(doc().ActiveMesh->Tr->TriangleCount(), 0);
  }
  std::size_t Arrows() const {
    std::size_t n = 0;
    for (const workspace::DrawingObject& o : graf->doc().DrawingObjects) {
      const auto* l = std::get_if<workspace::PointListPtr>(&o);
      if (l != nullptr && *l && !(*l)->ClassProperty("arr").IsEmpty() && (*l)->ClassProperty("arr").ToDouble() == 2) ++n;
    }
    return n;
  }
};

// Undo right after "Delete the vector drawing" brings the arrows back; it had taken
// back the vector map's own step, leaving no arrows. Nothing to delete takes no step.
TEST(ProjectRoads, DeleteTheVectorDrawingThenUndoBringsTheArrowsBack) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    env.Survey(o);
    env.Execute(5590);
    EXPECT_EQ(env.doc().UndoPosition(), 1);  // the triangulation's alone
    env.Execute(5580);
    const std::size_t arrows = env.Arrows();
    ASSERT_GT(arrows, 0u);
    const std::string with_arrows = test::ProjectContent(env.doc());
    const int undo = env.doc().UndoPosition();
    env.Execute(5590);
    EXPECT_EQ(env.Arrows(), 0u);
    EXPECT_EQ(env.doc().UndoPosition(), undo + 1);
    env.Execute(2003);
    EXPECT_EQ(env.Arrows(), arrows);
    EXPECT_EQ(test::ProjectContent(env.doc()), with_arrows);
  }
}

// A name typed with blanks around it is trimmed as it is typed (the file pads its
// field with blanks and keeps none after a name): " 12 " is "12" in the list, saved
// and opened; blanks inside a name stay. It came back as " 12" without a word.
TEST(ProjectRoads, ASurveyNameIsKeptAsTypedThroughSaveAndOpen) {
  Env env;
  env.host.QueueInputBox(" 12 ");
  env.Execute(4300);
  env.host.QueueInputBox("\tnorth  bank ");
  env.Execute(4300);
  ASSERT_EQ(env.doc().MeshCollection.size(), 3u);
  EXPECT_EQ(env.doc().MeshCollection[1]->Name, "12");
  EXPECT_EQ(env.doc().MeshCollection[2]->Name, "north  bank");
  // The survey manager: new, duplicate and a rename typed in its list.
  env.host.QueueFormScript("frmGroups", [&](platform::Form& form) {
    auto& f = static_cast<frmGroups&>(form);
    env.host.QueueInputBox("  east ");
    f.cNew.UserClick();
    for (const char* typed : {" ", " r", " re", " renamed", " renamed "}) f.Combo2.UserEdit(typed);
    f.Combo2.LostFocus();
    EXPECT_EQ(f.Combo2.Text(), "renamed");
  });
  env.Execute(4340);
  std::vector<std::string> names;
  for (const workspace::MeshPtr& m : env.doc().MeshCollection) names.push_back(m->Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "east"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "renamed"), names.end());
  const std::string path = env.dir.File("names.mdv");
  env.doc().SavePrj(path, true);
  workspace::Document opened;
  ASSERT_EQ(opened.OpenPrj(path, true), workspace::OpenResult::kOpened);
  std::vector<std::string> back;
  for (const workspace::MeshPtr& m : opened.MeshCollection) back.push_back(m->Name);
  EXPECT_EQ(back, names);
  EXPECT_EQ(workspace::TypedMeshName(" a\tb\x01 "), "a b");
}

// The file of a project made through the commands, and the payload byte `at` of the
// `nth` chunk of `tag` as a file byte.
struct Saved {
  std::string bytes;
  std::vector<workspace::ChunkRef> chunks;
  std::size_t At(const char* tag, int nth, std::size_t payload_at) const {
    for (int seen = 0; const workspace::ChunkRef& c : chunks) {
      if (c.tag == tag && ++seen == nth) return workspace::PayloadFileByte(c, payload_at);
    }
    ADD_FAILURE() << tag;
    return 0;
  }
};

Saved MakeProject(Env& env, test::Origin o) {
  // Random points in the first survey: points with their property sets.
  env.host.QueueInputBox("6");
  env.host.QueueInputBox("0");
  env.Execute(4320);
  env.host.QueueInputBox("Site");
  env.Execute(4300);
  env.Survey(o);
  env.Execute(5580);  // the vector map: drawn lines with their properties
  const std::string path = env.dir.File("made.mdv");
  env.doc().SavePrj(path, true);
  Saved s;
  s.bytes = base::ReadFileBytes(path);
  s.chunks = workspace::ListChunks(s.bytes);
  return s;
}

// Opens `bytes`: partial, naming what it says; what it then saves opens whole and the
// same again (save, open and save give the same bytes).
void ExpectPartialThenWhole(Env& env, const std::string& bytes, const std::string& why) {
  const std::string damaged = env.dir.File("damaged.mdv"), again = env.dir.File("again.mdv"),
                    third = env.dir.File("third.mdv");
  base::WriteFileAtomic(damaged, std::string_view(bytes));
  workspace::Document first;
  ASSERT_EQ(first.OpenPrj(damaged, true), workspace::OpenResult::kPartial) << why;
  first.SavePrj(again, true);
  workspace::Document second;
  ASSERT_EQ(second.OpenPrj(again, true), workspace::OpenResult::kOpened) << why;
  second.SavePrj(third, true);
  EXPECT_EQ(base::ReadFileBytes(third), base::ReadFileBytes(again)) << why;
}

// A NUL in the padding of a survey record's name or key: the open said the length cut
// the text and kept the NUL in the name, its save wrote it, and the next open was
// partial again ("a character no name holds"). Other control characters in a name are
// left out as a NUL is.
TEST(ProjectRoads, ANulInTheRecordsPaddingOpensPartialAndItsSaveOpensWhole) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    const Saved s = MakeProject(env, o);
    struct Case {
      const char* name;
      std::size_t payload_at;
      char value;
    } const cases[] = {
        {"a NUL in the name's padding", 50, '\0'},
        {"a NUL right after the name", 4, '\0'},
        {"a NUL inside the name", 1, '\0'},
        {"a NUL in the key's padding", 100 + 60, '\0'},
        {"a tab in the name", 1, '\t'},
        {"a unit separator in the name's padding", 70, '\x1f'},
        {"a line feed in the kind", 200 + 1, '\n'},
    };
    for (const Case& c : cases) {
      std::string bytes = s.bytes;
      bytes[s.At("mesh", 2, c.payload_at)] = c.value;
      ExpectPartialThenWhole(env, bytes, c.name);
    }
  }
}

// One byte that read as another value no save writes opened the project whole with
// other content; now it opens partial, and what that open saves opens whole: a huge T
// extent of a drawn line or a survey's list, a TIN's tag Empty made Null, a drawn
// line's kind 6 made 4 (a contour's), a setting's number beyond any a save writes, a
// control character in the font's name.
TEST(ProjectRoads, BytesThatReadAsOtherContentOpenPartialAndTheirSaveOpensWhole) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    const Saved s = MakeProject(env, o);
    // The byte `by` after the first `key` of the file (a setting's, a property's).
    const auto after = [&](std::string_view key, std::size_t by) {
      const std::size_t at = s.bytes.find(key);
      EXPECT_NE(at, std::string::npos) << key;
      return at + key.size() + by;
    };
    struct Case {
      const char* name;
      std::size_t at;
      char value;
    } const cases[] = {
        {"a drawn line's T max", s.At("plobj", 1, 4 + 56 + 7), '\x7f'},
        {"the survey's T min", s.At("pt", 2, 4 + 24 + 7), '\x7f'},
        {"the TIN's tag Null", s.At("tr", 1, 4), '\x01'},
        {"a drawn line's kind 4", s.At("plobj", 1, 0), '\x04'},
        {"the first elevation of the contours", after("lvlstartz", 2 + 7), '\x7f'},
        {"the section's base", after("SezBaseQ", 2 + 7), '\x7f'},
        {"the scale's font", after("ScalaFont", 2 + 2 + 1), '\x01'},
        // A point's "Type", a Long, read as a Single: another number of the same size.
        {"a survey point's Long read as a Single", after(std::string_view("\x04\x00Type", 6), 0), '\x04'},
    };
    for (const Case& c : cases) {
      std::string bytes = s.bytes;
      bytes[c.at] = c.value;
      ExpectPartialThenWhole(env, bytes, c.name);
    }
  }
}

// A value one byte off that no command writes for its property opened whole as other
// content: a drawn line's style, flags, arrow and width, a survey point's layer flags,
// a control character in a point's name or a text, the mark of a list's first property
// set. Each opens partial now, and what that open saves opens whole.
TEST(ProjectRoads, PropertiesAreReadAgainstWhatTheWriterWrites) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    MakeProject(env, o);
    // A section along the first arrow of the vector map: its label is a text object.
    env.graf->CurrentSelection = {"lin", "obj", 1, -1};
    env.doc().ActivateMesh(env.doc().MeshCollection[1]->Name, false);
    env.graf->DoAction("ID_Sezione");
    const std::string path = env.dir.File("made.mdv");
    env.doc().SavePrj(path, true);
    Saved s;
    s.bytes = base::ReadFileBytes(path);
    s.chunks = workspace::ListChunks(s.bytes);
    // The byte `by` after the value's type of the first entry `key` in the `nth` chunk
    // of `tag` (the key as written: its length, then its letters).
    const auto value = [&](const char* tag, int nth, std::string_view key, std::size_t by) {
      for (int seen = 0; const workspace::ChunkRef& c : s.chunks) {
        if (c.tag != tag || ++seen != nth) continue;
        std::string written(2, '\0');
        written[0] = static_cast<char>(key.size());
        written += key;
        const std::size_t from = workspace::PayloadFileByte(c, 0);
        const std::size_t at = s.bytes.find(written, from);
        EXPECT_LT(at, workspace::PayloadFileByte(c, static_cast<std::size_t>(c.len) - 1)) << key;
        return at + written.size() + 2 + by;
      }
      ADD_FAILURE() << tag;
      return std::size_t{0};
    };
    // The survey's empty set before its first point's (type, count, mark): its Deleted
    // mark. The list's tag is Empty, its type alone.
    const std::size_t list = s.At("pt", 1, 0);
    ASSERT_EQ(s.bytes.substr(list + 4 + 64, 2), std::string(2, '\0'));
    std::int32_t points = 0;
    std::memcpy(&points, s.bytes.data() + list + 4 + 64 + 2 + 4 + 8, 4);
    const std::size_t mark = list + 4 + 64 + 2 + 4 + 8 + 12 + (static_cast<std::size_t>(points) + 1) * 32 + 2 + 4;
    ASSERT_EQ(s.bytes.substr(mark - 6, 8), std::string(8, '\0'));
    // The section's label: its text, the section's name.
    const std::size_t text = s.bytes.find(std::string("\x06\0Sec #1", 8), s.At("obj", 1, 0)) + 2;
    struct Case {
      const char* name;
      std::size_t at;
      char byte;
    } const cases[] = {
        {"a drawn line's style 131072", value("plobj", 1, "style", 7), '\x41'},
        {"a drawn line's style a denormal", value("plobj", 1, "style", 6), '\x08'},
        {"a drawn line's arrow 16777218", value("plobj", 1, "arr", 3), '\x01'},
        {"a drawn line's LayerVisible 16777217", value("plobj", 1, "LayerVisible", 3), '\x01'},
        {"a drawn line's LayerLocked 256", value("plobj", 1, "LayerLocked", 1), '\x01'},
        {"a drawn line's arrow size a denormal", value("plobj", 1, "arrds", 7), '\0'},
        {"a drawn line's Width 1.0000000000000002", value("plobj", 1, "Width", 0), '\x01'},
        {"a survey point's LayerVisible 257", value("pt", 1, "LayerVisible", 1), '\x01'},
        {"a survey point's LayerLocked 256", value("pt", 1, "LayerLocked", 1), '\x01'},
        {"a NUL in a text", text + 1, '\0'},
        {"the first set's Deleted mark 8", mark, '\x08'},
    };
    for (const Case& c : cases) {
      std::string bytes = s.bytes;
      bytes[c.at] = c.byte;
      ASSERT_NE(bytes, s.bytes) << c.name;
      ExpectPartialThenWhole(env, bytes, c.name);
    }
  }
}

// Explores one-byte changes of the project above: each that opens whole yet saves
// other bytes is printed (chunk, payload byte, value). A tool, not a check.
TEST(ProjectRoads, DISABLED_ExploreByteChangesThatOpenWholeAsOtherContent) {
  Env env;
  const Saved s = MakeProject(env, test::kOrigins[1]);
  const std::string path = env.dir.File("x.mdv"), resaved = env.dir.File("y.mdv");
  const char* only = std::getenv("MDV_EXPLORE_TAG");
  std::map<std::string, int> by_chunk;
  for (const workspace::ChunkRef& c : s.chunks) {
    if (only != nullptr && c.tag != only) continue;
    for (std::size_t k = 0; k < static_cast<std::size_t>(c.len); ++k) {
      for (int change : {1, -1, 0x100}) {
        std::string bytes = s.bytes;
        char& b = bytes[workspace::PayloadFileByte(c, k)];
        const char was = b;
        b = change == 0x100 ? static_cast<char>(b ^ 0x40) : static_cast<char>(b + change);
        if (b == was) continue;
        base::WriteFileAtomic(path, std::string_view(bytes));
        workspace::Document d;
        if (d.OpenPrj(path, true) != workspace::OpenResult::kOpened) continue;
        d.SavePrj(resaved, true);
        if (base::ReadFileBytes(resaved) == s.bytes) continue;
        ++by_chunk[c.tag];
        std::printf("%s payload %zu: %02x -> %02x\n", c.tag.c_str(), k, static_cast<unsigned char>(was),
                    static_cast<unsigned char>(b));
      }
    }
  }
  for (const auto& [tag, n] : by_chunk) std::printf("%s: %d\n", tag.c_str(), n);
}

// The survey manager with a picture box for its preview, running `script`.
void Manager(Env& env, const std::function<void(frmGroups&)>& script) {
  auto box = std::make_shared<platform::HeadlessPictureBox>(160, 120);
  env.host.QueueFormScript("frmGroups", [&](platform::Form& form) {
    auto& f = static_cast<frmGroups&>(form);
    f.P3.Surface(box.get());
    script(f);
    f.P3.Surface(nullptr);
  });
  env.Execute(4340);
}

// A group's texture is a text in the TIN's entries: read as a number, a project whose
// groups carry textures opened partial and lost them.
TEST(ProjectRoads, AGroupsTextureGoesThroughSaveAndOpen) {
  Env env;
  env.Survey(test::kOrigins[1]);
  const std::string picture = env.dir.File("rock.jpg");
  base::WriteFileAtomic(picture, std::string_view("not a picture a test needs"));
  env.host.QueueFileDialog({true, picture, 1});
  std::int32_t group = 0;
  Manager(env, [&](frmGroups& f) {
    ASSERT_FALSE(f.Groups().empty());
    group = f.Groups()[0].Id;
    f.Command1.UserClick();
    f.Command3.UserClick();
  });
  const std::string key = "K" + std::to_string(group) + "-Texture";
  ASSERT_EQ(env.doc().ActiveMesh->Tr->ClassProperty(key).ToString(), picture);
  const std::string path = env.dir.File("textured.mdv");
  env.doc().SavePrj(path, true);
  workspace::Document opened;
  ASSERT_EQ(opened.OpenPrj(path, true), workspace::OpenResult::kOpened);
  EXPECT_EQ(opened.MeshCollection.front()->Tr->ClassProperty(key).ToString(), picture);
}

// Survey manager > Duplicate: the copy gets its own copies of the breaklines and holes
// bound to the survey, bound to the copy; free lines and those bound to another survey
// stay as they are, uncopied.
TEST(ProjectRoads, DuplicateCopiesTheLinesBoundToTheSurveyAlone) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    env.Survey(o);
    workspace::Document& d = env.doc();
    const std::string own = d.ActiveMesh->Id;
    auto other = std::make_shared<workspace::Mesh>();
    other->Name = "other";
    d.MeshCollection.push_back(other);
    const auto line = [&](terrain::cEnumModel model, const std::string& survey, double shift) {
      auto l = std::make_shared<terrain::PointList>();
      l->Model = model;
      for (const auto& p : {std::array<double, 2>{5, 5}, {25, 5}, {25, 25}, {5, 5}})
        l->AddVertex(o.x + p[0] + shift, o.y + p[1] + shift, 100);
      if (!survey.empty()) workspace::BindToSurvey(*l, survey);
      d.DrawingObjects.emplace_back(l);
    };
    line(terrain::csPath, own, 0);
    line(terrain::csHole, own, 1);
    line(terrain::csPath, other->Id, 2);
    line(terrain::csHole, other->Id, 3);
    line(terrain::csPath, "", 4);
    const std::size_t before = d.DrawingObjects.size();
    env.host.QueueInputBox("copy");
    Manager(env, [&](frmGroups& f) { f.cDup.UserClick(); });
    workspace::MeshPtr copy;
    for (const workspace::MeshPtr& m : d.MeshCollection)
      if (m->Name == "copy") copy = m;
    ASSERT_TRUE(copy);
    ASSERT_EQ(d.DrawingObjects.size(), before + 2);
    std::vector<terrain::cEnumModel> copied;
    for (std::size_t i = before; i < d.DrawingObjects.size(); ++i) {
      const auto& l = std::get<workspace::PointListPtr>(d.DrawingObjects[i]);
      EXPECT_EQ(workspace::BoundSurvey(*l).value_or(""), copy->Id);
      double x = 0, y = 0, z = 0;
      l->GetPoint(1, x, y, z);
      EXPECT_LT(x - o.x, 7);  // one of the survey's own, never the other's
      copied.push_back(l->Model);
    }
    EXPECT_EQ(copied, (std::vector<terrain::cEnumModel>{terrain::csPath, terrain::csHole}));
  }
}

// A hole goes to the DXF as a closed polyline (flag 70 with bit 1), as outlines do.
TEST(ProjectRoads, AHoleGoesToTheDxfClosed) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    auto hole = std::make_shared<terrain::PointList>();
    hole->Model = terrain::csHole;
    for (const auto& p : {std::array<double, 2>{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})
      hole->AddVertex(o.x + p[0], o.y + p[1], 50);
    hole->ClassProperty("LayerVisible", base::Variant(std::int32_t{1}));
    env.doc().DrawingObjects.emplace_back(hole);
    const std::string file = env.dir.File("hole.dxf");
    drawing_window::Export2DXF(env.doc(), file);
    const std::string text = base::ReadFileBytes(file);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(at, end - at);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      lines.push_back(l);
      at = end + 1;
    }
    bool seen = false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      if (lines[i] != "POLYLINE") continue;
      // The polyline's own groups, up to its first vertex (group 0).
      for (std::size_t k = i + 1; k + 1 < lines.size() && std::stoi(lines[k]) != 0; k += 2) {
        if (std::stoi(lines[k]) == 70) {
          EXPECT_EQ(std::stoi(lines[k + 1]) & 1, 1) << "flag " << lines[k + 1];
          seen = true;
        }
      }
    }
    EXPECT_TRUE(seen);
  }
}

// The long steps say what the bar stands for, read Esc, and clear the text at the end:
// the elevation zones (two steps) and the data grid's list of triangles, which on a
// large TIN took tens of seconds with the bar alone.
TEST(ProjectRoads, ElevationZonesAndTheDataGridSayWhatTheBarStandsForAndReadEsc) {
  Env env;
  env.Survey(test::kOrigins[1]);
  std::vector<std::string> said;
  env.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool) {
    if (idx == 2) said.push_back(text);
  };
  const auto saw = [&](const char* number) {
    for (const std::string& t : said)
      if (t.find(number) != std::string::npos) return true;
    return false;
  };
  const std::shared_ptr<terrain::TriangleMesh> tin = env.doc().ActiveMesh->Tr;
  env.doc().Panel().Value("lvlstepz", base::Variant("0.5"));
  env.host.AdvanceClock(1000);  // the last report is long past: the next one reads Esc
  env.host.QueueEscKey(true);
  env.graf->DoAction("ID_ISOZONE");
  EXPECT_EQ(env.doc().ActiveMesh->Tr, tin);  // stopped
  EXPECT_TRUE(saw("16702-"));
  EXPECT_FALSE(saw("16703-"));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "");
  said.clear();
  env.graf->DoAction("ID_ISOZONE");
  EXPECT_NE(env.doc().ActiveMesh->Tr, tin);
  EXPECT_TRUE(saw("16702-") && saw("16703-"));
  EXPECT_EQ(said.back(), "");

  // A TIN of more triangles than one report's worth: Esc at the report lists none.
  Env grid;
  auto many = std::make_shared<terrain::TriangleMesh>();
  for (int i = 0; i < 3000; ++i) many->AddTriangle(i, 0, 0, 1, i + 1, 0, 0, 2, i, 1, 0, 3);
  many->Reindex();
  grid.doc().ActiveMesh->Tr = many;
  frmGrid browser(*grid.graf);
  browser.Load();
  browser.LoadObject(grid.doc().MeshCollection);
  browser.LoadObjects();
  std::vector<std::string> listed;
  grid.graf->OnStatus = [&](std::int32_t idx, const std::string& text, bool) {
    if (idx == 2) listed.push_back(text);
  };
  const int node = browser.TV.FindKey("D01|TRI");
  ASSERT_GE(node, 0);
  grid.host.AdvanceClock(1000);
  grid.host.QueueEscKey(true);
  browser.TV_NodeClick(node);
  EXPECT_EQ(browser.FlexT.Rows(), 1);
  EXPECT_NE(browser.ShownPanel(), 2);
  ASSERT_GE(listed.size(), 2u);
  EXPECT_NE(listed.front().find("16704-"), std::string::npos);
  EXPECT_EQ(listed.back(), "");
  browser.TV_NodeClick(node);
  EXPECT_EQ(browser.FlexT.Rows(), many->TriangleCount() + 1);
  EXPECT_EQ(browser.ShownPanel(), 2);
}

// Cut and fill refuses two vertices at one plan position other than a vertical wall's
// ends, naming where: with a pit's walls in the TIN and a stray pair away from them, it
// names the stray pair, never a wall's ends.
TEST(ProjectRoads, TheVolumesNameTheStrayPairBesideAWall) {
  for (const test::Origin o : {test::kOrigins[0], test::kOrigins[1]}) {
    Env env;
    env.Survey(o);
    workspace::Document& d = env.doc();
    auto pit = std::make_shared<terrain::PointList>();
    pit->Model = terrain::tdPolygon;
    for (const auto& p : {std::array<double, 2>{15, 15}, {35, 15}, {35, 35}, {15, 35}, {15, 15}})
      pit->AddVertex(o.x + p[0], o.y + p[1], 0);
    d.DrawingObjects.emplace_back(pit);
    env.graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
    for (const char* a : {"1", "2", "0"}) env.host.QueueInputBox(a);
    env.graf->DoAction("ID_Scavo");
    ASSERT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
    // A triangle outside the survey with a corner over the survey's corner (0, 0).
    terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
    double x0 = 0, y0 = 0, z0 = 0;
    std::int32_t corner = 0;
    for (std::int32_t i = 1; i <= tin.PointCount() && corner == 0; ++i) {
      tin.GetPoint(i, x0, y0, z0);
      if (x0 == o.x && y0 == o.y) corner = i;
    }
    ASSERT_NE(corner, 0);
    const std::int32_t n = tin.PointCount();
    tin.AddPoint(o.x, o.y, z0 + 1);
    tin.AddPoint(o.x - 3, o.y - 1, z0);
    tin.AddPoint(o.x - 1, o.y - 3, z0);
    tin.AddTriangle(o.x, o.y, z0 + 1, n + 1, o.x - 3, o.y - 1, z0, n + 2, o.x - 1, o.y - 3, z0, n + 3);
    env.host.ClearCalls();
    env.graf->DoAction("ID_Spiana1");
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << env.host.CallLog();
    const std::string said = boxes[0].args.at(0);
    EXPECT_NE(said.find("11933-"), std::string::npos) << said;
    EXPECT_NE(said.find("X " + program::FormatNum(base::Variant(o.x)) + ", Y " + program::FormatNum(base::Variant(o.y))),
              std::string::npos)
        << said;
  }
}

// The data grid's numbers go through the one check when applied: a point's X, Y, Z or
// symbol scale, a line's vertex: "1e9999" or NaN, refused naming column and row, the
// survey and the undo ring as they were.
TEST(ProjectRoads, TheDataGridRefusesAbsurdNumbersWhenApplied) {
  {
    for (const int column : {kPcX, kPcY, kPcZ}) {
      for (const char* absurd : {"1e9999", "NaN", "1e308"}) {
        Env env;
        // Random points: each with its type and layer, as the grid asks.
        env.host.QueueInputBox("6");
        env.host.QueueInputBox("0");
        env.Execute(4320);
        frmGrid browser(*env.graf);
        browser.Load();
        browser.LoadObject(env.doc().MeshCollection);
        browser.LoadObjects();
        browser.TV_NodeClick(browser.TV.FindKey("D01|PT"));
        ASSERT_EQ(browser.ShownPanel(), 1);
        const std::string before = test::ProjectContent(env.doc());
        const int undo = env.doc().UndoPosition();
        ASSERT_TRUE(browser.Flex.UserBeginEdit(2, column));
        browser.Flex.UserEndEdit(2, column, absurd);
        env.host.ClearCalls();
        EXPECT_FALSE(browser.Command2_Click());
        const auto boxes = env.host.calls("MessageBox");
        ASSERT_EQ(boxes.size(), 1u) << absurd;
        EXPECT_TRUE(boxes[0].args.at(0).find("16700-") != std::string::npos ||
                    boxes[0].args.at(0).find("14801-") != std::string::npos ||
                    boxes[0].args.at(0).find("16701-") != std::string::npos)
            << boxes[0].args.at(0);
        EXPECT_NE(boxes[0].args.at(0).find(" 2\""), std::string::npos) << boxes[0].args.at(0);
        EXPECT_EQ(test::ProjectContent(env.doc()), before);
        EXPECT_EQ(env.doc().UndoPosition(), undo);
      }
    }
  }
}

}  // namespace project_roads_test
}  // namespace mdv::commands
