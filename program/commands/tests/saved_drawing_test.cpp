// A project made through the commands, each of its line entries and survey links changed
// in the file: the open says what no save writes, with its byte, keeps the rest, and what
// Save then writes opens whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/variant.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/project_file.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace saved_drawing_test {

using workspace::ChunkRef;
using workspace::OpenResult;

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {}

  std::size_t objects = 0;  // the drawing objects of the project made

  // A survey of named points at (e, n), triangulated; a line from its first point to
  // its eleventh, styled as the drawing tools style it, one vertex without an elevation,
  // bound to the survey; an outline; a text bound to the survey; a section along the
  // line. The bytes Save writes.
  std::string Made(double e, double n) {
    workspace::Document& d = doc();
    terrain::PointList& pt = *d.ActiveMesh->pt;
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        pt.AddVertex(e + 10 * i + (j % 2) * 0.5, n + 10 * j, 100 + i + 0.5 * j);
        pt.PointProperty(pt.Count(), "Name", base::Variant("P" + std::to_string(pt.Count())));
      }
    }
    graf->DoAction("ID_Triangolazione");
    auto line = std::make_shared<terrain::PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(e, n, 0);
    line->AddVertex(e + 20, n + 20, 102);
    graf->ApplyLineStyle(*line);
    workspace::MarkNoElevation(*line, 1, true);
    d.DrawingObjects.emplace_back(line);
    graf->CurrentSelection = {"lin", "", 1, 1};
    graf->DoAction("ID_LockObj");
    auto outline = std::make_shared<terrain::PointList>();
    outline->Model = terrain::tdPolygon;
    for (const auto& [x, y] : {std::pair{5.0, 5.0}, {15.0, 5.0}, {15.0, 15.0}}) outline->AddVertex(e + x, n + y, 101);
    graf->ApplyPolygonStyle(*outline);
    d.DrawingObjects.emplace_back(outline);
    auto text = std::make_shared<workspace::cObj>();
    text->ClassType = "txt";
    text->Model = 1500;
    text->Text = "P1";
    text->XPos = e;
    text->YPos = n;
    d.DrawingObjects.emplace_back(text);
    graf->CurrentSelection = {"txt", "", 3, 3};
    graf->DoAction("ID_LockObj");
    graf->CurrentSelection = {"lin", "obj", 1, -1};
    graf->DoAction("ID_Sezione");
    EXPECT_EQ(d.MeshCollection.size(), 2u);
    EXPECT_TRUE(text->IsPrivate);
    objects = d.DrawingObjects.size();
    const std::string path = dir.File("made.mdv");
    d.SavePrj(path, false);
    d.ProjectChanged = false;
    return base::ReadFileBytes(path);
  }

  // Opens `bytes` through File > Open: partial, one box naming text `text` and byte
  // `named`, everything else open; then Save (which asks for a name) writes a file
  // that opens whole. The box.
  std::string ExpectPartialAndSavedWhole(const std::string& bytes, int text, std::size_t named) {
    workspace::Document& d = doc();
    const std::string path = dir.File("damaged.mdv");
    base::WriteFileAtomic(path, std::string_view(bytes));
    host.ClearCalls();
    host.QueueFileDialog({true, path, 1});
    d.ApriProgetto();
    const auto boxes = host.calls("MessageBox");
    EXPECT_EQ(boxes.size(), 1u);
    const std::string said = boxes.empty() ? std::string() : boxes[0].args.at(0);
    EXPECT_NE(said.find(std::to_string(text) + "-"), std::string::npos) << said;
    EXPECT_NE(said.find(" " + std::to_string(named) + " "), std::string::npos) << named << ": " << said;
    EXPECT_EQ(d.ProjectFileName, "");
    EXPECT_EQ(d.MeshCollection.size(), 2u);
    EXPECT_EQ(d.DrawingObjects.size(), objects);
    if (!d.ProjectFileName.empty()) return said;  // opened whole: Save would write over it
    const std::string copy = dir.File("copy.mdv");
    std::remove(copy.c_str());
    host.ClearCalls();
    host.QueueFileDialog({true, copy, 1});
    d.Salva();
    workspace::Document back;
    EXPECT_EQ(back.OpenPrj(copy, false), OpenResult::kOpened);
    EXPECT_EQ(host.calls("MessageBox").size(), 0u);
    return said;
  }
};

// Where entry `key` of a line's or section list's table begins in the payload (at its
// key's length), or npos.
std::size_t EntryAt(const std::string& payload, const std::string& key) {
  std::string head(2, '\0');
  head[0] = static_cast<char>(key.size());
  return payload.find(head + key);
}

// Every key and type code the commands write for a line, an outline and a section's
// trace and profile, changed: each is said and left out.
// Bytes, not places, are changed: the project lies at a national-grid origin only.
TEST(SavedDrawing, ALineEntryOfAnotherKeyOrTypeOpensPartialNamingIt) {
  {
    Env env;
    const std::string good = env.Made(1512000.0, 5034000.0);
    const char* const keys[] = {"style",       "Width",   "geo",    "arr",  "arrs",        "arrds",
                                "Layer",       "LayerVisible", "LayerLocked", "VertexMarks", "Private",
                                "TIN-ID",      "Fill",    "FillColor", "Bitmap", "NoElevation", "Name"};
    std::vector<std::string> found;
    for (const ChunkRef& c : workspace::ListChunks(good)) {
      if (c.tag != "plobj" && c.tag != "pt2d" && c.tag != "ptSez") continue;
      std::string payload;
      workspace::ChunkPayload(good, c, payload);
      for (const std::string key : keys) {
        const std::size_t at = EntryAt(payload, key);
        // Each key once for each kind of list (the outline's style is the line's).
        if (at == std::string::npos || std::find(found.begin(), found.end(), c.tag + " " + key) != found.end()) continue;
        SCOPED_TRACE(c.tag + " " + key);
        found.push_back(c.tag + " " + key);
        // Another letter (not another case): a key no command writes.
        std::string bytes = good;
        bytes[workspace::PayloadFileByte(c, at + 3)] ^= 2;
        env.ExpectPartialAndSavedWhole(bytes, 14560, workspace::PayloadFileByte(c, at));
        // Another type of the same size: a number read as another number (a Double as a
        // Currency: a Date that far out does not read at all).
        const std::size_t type_at = at + 2 + key.size();
        const unsigned char type = static_cast<unsigned char>(payload[type_at]);
        const unsigned char other = type == 5 ? 6 : type == 3 ? 4 : type == 2 ? 11 : type == 11 ? 2 : 0;
        if (other == 0) continue;  // a text's length follows its code: no other code reads as far
        bytes = good;
        bytes[workspace::PayloadFileByte(c, type_at)] = static_cast<char>(other);
        env.ExpectPartialAndSavedWhole(bytes, 14562, workspace::PayloadFileByte(c, type_at));
      }
      // A key made into one the table holds further on: the first is read, as a
      // look-up finds it, and the other is said.
      const std::size_t geo = EntryAt(payload, "geo"), arr = EntryAt(payload, "arr");
      if (geo != std::string::npos && arr != std::string::npos) {
        ASSERT_LT(geo, arr);
        std::string bytes = good;
        for (int k = 0; k < 3; ++k) bytes[workspace::PayloadFileByte(c, geo + 2 + k)] = "arr"[k];
        env.ExpectPartialAndSavedWhole(bytes, 14561, workspace::PayloadFileByte(c, arr));
      }
    }
    for (const char* held : {"plobj Width", "plobj VertexMarks", "plobj NoElevation", "plobj TIN-ID",
                             "plobj FillColor", "pt2d Width", "ptSez Name"}) {
      EXPECT_NE(std::find(found.begin(), found.end(), held), found.end()) << held;
    }
  }
}

// The property entries of a survey's points and of a TIN took any key ("KayerVisible",
// "UerticalWalls"), and a TIN any kind and count of groups; a layer's or a font's name
// kept a NUL. Each key, type, kind and count no command writes there is said with its
// byte and left out (or given its usual value); the NUL is left out of the name.
TEST(SavedDrawing, ASurveyOrTinEntryNoCommandWritesOpensPartialNamingIt) {
  Env env;
  env.Made(1512000.0, 5034000.0);
  workspace::Document& d = env.doc();
  d.ActivateMesh(d.MeshCollection[0]->Name, false);
  // The survey's points taken from its TIN (each with its type, name, layer and the
  // layer's flags), then a pit with vertical walls dug in the TIN.
  env.graf->DoAction("ID_CatturaPunti");
  auto outline = std::make_shared<terrain::PointList>();
  outline->Model = terrain::tdPolygon;
  for (const auto& [x, y] : {std::pair{8.0, 8.0}, {22.0, 8.0}, {22.0, 22.0}, {8.0, 22.0}}) {
    outline->AddVertex(1512000.0 + x, 5034000.0 + y, 0);
  }
  d.DrawingObjects.emplace_back(outline);
  env.graf->CurrentSelection = {"pol", "obj", static_cast<std::int32_t>(d.DrawingObjects.size()), -1};
  for (const char* a : {"1", "3", "0"}) env.host.QueueInputBox(a);
  env.graf->DoAction("ID_Scavo");
  ASSERT_EQ(d.MeshCollection.size(), 2u);
  ASSERT_FALSE(d.MeshCollection[0]->Tr->ClassProperty("VerticalWalls").IsEmpty());
  env.objects = d.DrawingObjects.size();
  // The text on a layer, as the text tool puts it on the current one.
  std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[2])->Layer = "TEXT";
  const std::string path = env.dir.File("keys.mdv");
  d.SavePrj(path, false);
  d.ProjectChanged = false;
  const std::string good = base::ReadFileBytes(path);
  {
    workspace::Document back;
    env.host.ClearCalls();
    ASSERT_EQ(back.OpenPrj(path, false), OpenResult::kOpened);
  }
  std::vector<ChunkRef> chunks;
  for (const char* tag : {"pt", "tr", "plobj", "obj"}) {
    for (const ChunkRef& c : workspace::ListChunks(good)) {
      if (c.tag == tag) {
        chunks.push_back(c);
        break;
      }
    }
  }
  ASSERT_EQ(chunks.size(), 4u);
  std::string pt, tr, line, text;
  workspace::ChunkPayload(good, chunks[0], pt);
  workspace::ChunkPayload(good, chunks[1], tr);
  workspace::ChunkPayload(good, chunks[2], line);
  workspace::ChunkPayload(good, chunks[3], text);
  // Where a text entry's value's second character lies (after its key, type code and
  // length): a NUL there.
  const auto second_character = [](const std::string& payload, std::size_t at) {
    const std::size_t key = static_cast<unsigned char>(payload[at]);
    EXPECT_EQ(payload[at + 2 + key], 8);  // a String
    EXPECT_GE(static_cast<unsigned char>(payload[at + 2 + key + 2]), 2);  // of two characters or more
    return at + 2 + key + 2 + 2 + 1;
  };
  // The text's font name, its eighth record (after seven with empty keys).
  std::size_t font = 0;
  {
    base::BinaryReader in(text);
    std::string key;
    base::Variant v;
    for (int k = 1; k < 8; ++k) in.PropertyEntry(key, v);
    font = in.Position();
    in.PropertyEntry(key, v);
    ASSERT_EQ(v.ToString(), "Arial");
  }
  const std::size_t visible = EntryAt(tr, "LayerVisible");
  ASSERT_NE(visible, std::string::npos);
  const unsigned char visible_type = static_cast<unsigned char>(tr[visible + 2 + 12]);
  ASSERT_TRUE(visible_type == 2 || visible_type == 3) << int(visible_type);
  ASSERT_EQ(tr[4], 0);  // the TIN's tag: Empty, so its count of groups lies at 4 + 2 + 8
  const std::size_t type = EntryAt(pt, "Type"), name = EntryAt(pt, "Name");
  ASSERT_LT(type, name);
  const struct {
    const char* what;
    std::size_t chunk, at;
    std::string bytes;
    int text;
    std::size_t named;
  } cases[] = {
      {"a survey point's LayerVisible as KayerVisible", 0, EntryAt(pt, "LayerVisible") + 2, "K", 15100,
       EntryAt(pt, "LayerVisible")},
      {"a survey point's Name as Mame", 0, name + 2, "M", 15100, name},
      {"a survey point's Type as a second Name", 0, type + 2, "Name", 15101, name},
      {"a TIN's VerticalWalls as UerticalWalls", 1, EntryAt(tr, "VerticalWalls") + 2, "U", 15102,
       EntryAt(tr, "VerticalWalls")},
      {"a TIN's LayerVisible as KayerVisible", 1, visible + 2, "K", 15102, visible},
      // Another type of the same size: an Integer as a yes or no, a Long as a Single.
      {"a TIN's LayerVisible in another type", 1, visible + 2 + 12,
       std::string(1, visible_type == 2 ? '\x0B' : '\x04'), 15104, visible + 2 + 12},
      {"a TIN's kind one up", 1, 0, std::string(1, '\x1F'), 15108, 0},
      {"a TIN's count of groups below 0", 1, 4 + 2 + 8, "\xFF\xFF\xFF\xFF", 15109, 4 + 2 + 8},
      // Left out as a vertex that is no number is: its contours, sections and texts
      // would be beyond any survey in turn.
      {"a TIN vertex beyond any survey", 1, 4 + 2 + 12 + 20 + 64 + 32, std::string("\0\0\0\0\0\0\xF0\x7E", 8), 14200,
       4 + 2 + 12 + 20 + 64 + 32},
      {"a NUL in a TIN's layer", 1, second_character(tr, EntryAt(tr, "Layer")), std::string(1, '\0'), 15107,
       second_character(tr, EntryAt(tr, "Layer"))},
      {"a NUL in a line's layer", 2, second_character(line, EntryAt(line, "Layer")), std::string(1, '\0'), 15107,
       second_character(line, EntryAt(line, "Layer"))},
      {"a NUL in a text's font", 3, font + 2 + 2 + 2 + 1, std::string(1, '\0'), 15107, font + 2 + 2 + 2 + 1},
      {"a NUL in a text's layer", 3, second_character(text, EntryAt(text, "Layer")), std::string(1, '\0'), 15107,
       second_character(text, EntryAt(text, "Layer"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.at, std::string::npos);
    std::string bytes = good;
    for (std::size_t k = 0; k < c.bytes.size(); ++k) bytes[workspace::PayloadFileByte(chunks[c.chunk], c.at + k)] = c.bytes[k];
    env.ExpectPartialAndSavedWhole(bytes, c.text, workspace::PayloadFileByte(chunks[c.chunk], c.named));
  }
  // A byte 0xFF in a name is the letter y with diaeresis of the code page names are
  // written in (a name typed with it saves so): it opens whole.
  std::string letter = good;
  letter[workspace::PayloadFileByte(chunks[3], font + 2 + 2 + 2 + 1)] = '\xFF';
  base::WriteFileAtomic(path, std::string_view(letter));
  workspace::Document back;
  env.host.ClearCalls();
  EXPECT_EQ(back.OpenPrj(path, false), OpenResult::kOpened);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
  const auto& opened_text = *std::get<std::shared_ptr<workspace::cObj>>(back.DrawingObjects[2]);
  EXPECT_EQ(opened_text.FontName, "A\xC3\xBFial");
}

// A survey's key or a link one byte off left a text and a line bound to no survey: never
// drawn again, and the line shaped no TIN. They are said and made free; a second survey
// with the key of the first takes a new one.
TEST(SavedDrawing, ALinkToNoSurveyOpensPartialAndFree) {
  for (const double origin : {0.0, 1512000.0}) {
    SCOPED_TRACE(origin);
    Env env;
    const std::string good = env.Made(origin, origin == 0 ? 0 : 5034000.0);
    const std::vector<ChunkRef> chunks = workspace::ListChunks(good);
    std::vector<ChunkRef> models, lines, texts;
    for (const ChunkRef& c : chunks) {
      if (c.tag == "mesh") models.push_back(c);
      if (c.tag == "plobj") lines.push_back(c);
      if (c.tag == "obj") texts.push_back(c);
    }
    ASSERT_EQ(models.size(), 2u);
    ASSERT_GE(texts.size(), 1u);  // the bound text first, then the section's own
    std::string line, text;
    workspace::ChunkPayload(good, lines[0], line);
    workspace::ChunkPayload(good, texts[0], text);
    const std::size_t bound = EntryAt(line, "TIN-ID"), linked = EntryAt(text, "LinkedMesh");
    ASSERT_NE(bound, std::string::npos);
    ASSERT_NE(linked, std::string::npos);
    // A key's second character (its first hexadecimal digit) made another digit.
    const auto digit = [](char c) { return c == '1' ? '2' : '1'; };
    const std::size_t key = workspace::PayloadFileByte(models[0], 105);
    const std::size_t line_key = workspace::PayloadFileByte(lines[0], bound + 2 + 6 + 2 + 2 + 1);
    const std::size_t text_key = workspace::PayloadFileByte(texts[0], linked + 2 + 10 + 2 + 2 + 1);
    const std::size_t line_named = workspace::PayloadFileByte(lines[0], bound);
    const std::size_t text_named = workspace::PayloadFileByte(texts[0], linked);
    ASSERT_EQ(good[key], good[line_key]);
    ASSERT_EQ(good[key], good[text_key]);

    std::string survey_key = good;
    survey_key[key] = digit(good[key]);
    std::string said = env.ExpectPartialAndSavedWhole(survey_key, 14564, line_named);
    EXPECT_NE(said.find("14565-"), std::string::npos) << said;
    EXPECT_NE(said.find(" " + std::to_string(text_named) + " "), std::string::npos) << said;
    workspace::Document& d = env.doc();
    const auto& opened_text = *std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[2]);
    EXPECT_FALSE(opened_text.IsPrivate);
    EXPECT_EQ(opened_text.LinkedMesh, "");
    const auto& opened_line = *std::get<workspace::PointListPtr>(d.DrawingObjects[0]);
    for (const workspace::MeshPtr& m : d.MeshCollection) EXPECT_FALSE(workspace::BoundElsewhere(opened_line, m->Id));

    std::string line_link = good;
    line_link[line_key] = digit(good[line_key]);
    env.ExpectPartialAndSavedWhole(line_link, 14564, line_named);
    std::string text_link = good;
    text_link[text_key] = digit(good[text_key]);
    env.ExpectPartialAndSavedWhole(text_link, 14565, text_named);

    // The section's key made the survey's: the section takes a new one, and what is
    // bound to the survey stays bound to it.
    std::string twice = good;
    for (std::size_t k = 0; k < 104; ++k) {
      twice[workspace::PayloadFileByte(models[1], 104 + k)] = good[workspace::PayloadFileByte(models[0], 104 + k)];
    }
    env.ExpectPartialAndSavedWhole(twice, 14563, workspace::PayloadFileByte(models[1], 104));
    EXPECT_NE(d.MeshCollection[1]->Id, d.MeshCollection[0]->Id);
    EXPECT_TRUE(std::get<std::shared_ptr<workspace::cObj>>(d.DrawingObjects[2])->IsPrivate);
  }
}

// A double no extent recomputes made not finite (one byte of its top turned): a line's
// and the survey's elevation, a point's T, a line's width, a text's position and size,
// a volume. Each is said with its byte and takes its usual value, so Save writes a
// number again. So is one made larger than any the program writes (1e15, a volume's
// 1e48: the prompts and the imports take plan coordinates within 1e9), and a point
// whose coordinate is is left out.
TEST(SavedDrawing, ANumberThatIsNotFiniteOrBeyondAnyWrittenOpensPartialNamingIt) {
  Env env;
  const std::string good = env.Made(1512000.0, 5034000.0);
  std::vector<ChunkRef> chunks;
  for (const char* tag : {"pt", "plobj", "obj", "volumi"}) {
    for (const ChunkRef& c : workspace::ListChunks(good)) {
      if (c.tag == tag) {
        chunks.push_back(c);
        break;
      }
    }
  }
  ASSERT_EQ(chunks.size(), 4u);
  // Where a list's elevation lies, after its kind, extents, tag and colour.
  const auto elevation = [](const std::string& payload) {
    base::BinaryReader in(payload);
    in.Skip(4 + 64);
    (void)in.VariantValue();
    return in.Position() + 4;
  };
  // Where the value of the `n`th of a record's entries lies (after its key and type).
  const auto value = [](const std::string& payload, int n) {
    base::BinaryReader in(payload);
    std::string key;
    base::Variant v;
    for (int k = 1; k < n; ++k) in.PropertyEntry(key, v);
    base::BinaryReader ahead = in;
    return in.Position() + 2 + ahead.U16() + 2;
  };
  const std::string nan("\0\0\0\0\0\0\xF8\x7F", 8), inf("\0\0\0\0\0\0\xF0\x7F", 8);
  const std::string minus_inf("\0\0\0\0\0\0\xF0\xFF", 8), single_nan("\0\0\xC0\x7F", 4);
  // About 1.7e303 and -1.7e303 (the top byte turned), 2e16, and a Single's 8.5e37.
  const std::string huge("\0\0\0\0\0\0\xF0\x7E", 8), minus_huge("\0\0\0\0\0\0\xF0\xFE", 8);
  const std::string just_beyond("\0\0\0\0\0\0\x52\x43", 8), single_huge("\0\0\x80\x7E", 4);
  double beyond = 0;
  std::memcpy(&beyond, just_beyond.data(), 8);
  ASSERT_GT(beyond, 1e15);
  ASSERT_LT(beyond, 1e17);
  std::string pt, line, text;
  workspace::ChunkPayload(good, chunks[0], pt);
  workspace::ChunkPayload(good, chunks[1], line);
  workspace::ChunkPayload(good, chunks[2], text);
  const std::size_t width = EntryAt(line, "Width") + 2 + 5;
  ASSERT_EQ(line[width], 5);  // a Double
  const std::size_t point3 = elevation(pt) + 8 + 12 + 32 * 3;  // the survey's third point
  const struct {
    const char* what;
    std::size_t chunk, at;
    const std::string& bytes;
    int text = 14804;
    std::size_t back = 0;  // how far before `at` the byte named lies (a point's start)
  } cases[] = {
      {"the survey's elevation", 0, elevation(pt), nan},
      {"a survey point's T", 0, point3 + 24, inf},
      {"a line's elevation", 1, elevation(line), minus_inf},
      {"a line point's T", 1, elevation(line) + 8 + 12 + 32 * 2 + 24, nan},
      {"a line's width", 1, width + 2, nan},
      {"a text's X", 2, value(text, 4), inf},
      {"a text's height", 2, value(text, 7), nan},
      {"a text's size", 2, value(text, 9), single_nan},
      {"a volume", 3, 12 * 10 + 4, inf},
      // Finite, beyond any the program writes.
      {"the survey's elevation beyond", 0, elevation(pt), huge, 15105},
      {"a survey point's T beyond", 0, point3 + 24, just_beyond, 15105},
      {"a line's elevation beyond", 1, elevation(line), minus_huge, 15105},
      {"a line's width beyond", 1, width + 2, huge, 15105},
      {"a text's X beyond", 2, value(text, 4), just_beyond, 15105},
      {"a text's height beyond", 2, value(text, 7), huge, 15105},
      {"a text's size beyond", 2, value(text, 9), single_huge, 15105},
      {"a volume plane's X beyond", 3, 12 * 0 + 4, just_beyond, 15105},
      {"a volume beyond", 3, 12 * 10 + 4, huge, 15105},
      // A point beyond any survey is left out (what is made of it would be damage in turn).
      {"a survey point's X beyond", 0, point3, just_beyond, 15106},
      {"a survey point's Z beyond", 0, point3 + 16, minus_huge, 15106, 16},
      {"a line point's Y beyond", 1, elevation(line) + 8 + 12 + 32 * 2 + 8, huge, 15106, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    for (std::size_t k = 0; k < c.bytes.size(); ++k) bytes[workspace::PayloadFileByte(chunks[c.chunk], c.at + k)] = c.bytes[k];
    env.ExpectPartialAndSavedWhole(bytes, c.text, workspace::PayloadFileByte(chunks[c.chunk], c.at - c.back));
  }
  // A volume the program can write (a site of 2e9 m a side dug 2e6 m) opens whole.
  {
    std::string bytes = good;
    const double most = 8e24;
    for (std::size_t k = 0; k < 8; ++k) {
      bytes[workspace::PayloadFileByte(chunks[3], 12 * 9 + 4 + k)] = reinterpret_cast<const char*>(&most)[k];
    }
    const std::string path = env.dir.File("volume.mdv");
    base::WriteFileAtomic(path, std::string_view(bytes));
    workspace::Document back;
    env.host.ClearCalls();
    EXPECT_EQ(back.OpenPrj(path, false), OpenResult::kOpened);
    EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
  }
  workspace::VolumeRecord = workspace::VolumeData();
}

// A survey point's property count, or its table's first subscript, one byte off: the
// point read fewer properties (its name) and Save wrote a shorter line. Said with its
// byte.
TEST(SavedDrawing, APropertyCountOutOfStepOpensPartialNamingIt) {
  Env env;
  const std::string good = env.Made(1512000.0, 5034000.0);
  const ChunkRef pt = workspace::ListChunks(good)[2];
  ASSERT_EQ(pt.tag, "pt");
  std::string payload;
  workspace::ChunkPayload(good, pt, payload);
  // The first point's set: past the head, the point table and the empty slot 0.
  base::BinaryReader in(payload);
  in.Skip(4 + 64);
  (void)in.VariantValue();
  in.Skip(4 + 8);
  const std::int32_t count = in.I32();
  in.Skip(8 + (static_cast<std::size_t>(count) + 1) * 32 + 8);
  ASSERT_EQ(in.U16(), 1);
  const std::int32_t records = in.I32();
  ASSERT_EQ(records, 2);  // the empty slot and the name
  const std::size_t lower_at = in.Position();
  in.Skip(4);
  std::string key;
  base::Variant value;
  for (int k = 0; k < records; ++k) in.PropertyEntry(key, value);
  ASSERT_EQ(key, "Name");
  const std::size_t count_at = in.Position();
  const struct {
    const char* what;
    std::size_t at;
    char byte;
  } cases[] = {
      {"a count of 0", count_at, 0},
      {"a table from subscript 1", lower_at, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes[workspace::PayloadFileByte(pt, c.at)] = c.byte;
    env.ExpectPartialAndSavedWhole(bytes, 14805, workspace::PayloadFileByte(pt, c.at));
  }
}

// A list's tag type one byte off, of the same size: the survey's and a line's Empty
// made Null, a Voronoi cell's Long (its vertex) made Single. Each is said and read in
// the type the writer writes: the cell keeps its vertex.
TEST(SavedDrawing, AListTagOfAnotherTypeOpensPartialNamingIt) {
  Env env;
  env.Made(1512000.0, 5034000.0);
  workspace::Document& d = env.doc();
  d.ActivateMesh(d.MeshCollection[0]->Name, false);
  env.graf->DoAction("ID_VoronoiDiagram");
  ASSERT_FALSE(d.MeshCollection[0]->Vor.empty());
  const std::int32_t vertex = d.MeshCollection[0]->Vor[0]->Tag.ToLong();
  const std::string path = env.dir.File("cells.mdv");
  d.SavePrj(path, false);
  d.ProjectChanged = false;
  const std::string good = base::ReadFileBytes(path);
  std::vector<ChunkRef> chunks;
  for (const char* tag : {"pt", "plobj", "vor"}) {
    for (const ChunkRef& c : workspace::ListChunks(good)) {
      if (c.tag == tag) {
        chunks.push_back(c);
        break;
      }
    }
  }
  ASSERT_EQ(chunks.size(), 3u);
  const struct {
    const char* what;
    const ChunkRef& chunk;
    char type;
  } cases[] = {
      {"the survey's Empty made Null", chunks[0], 1},
      {"a line's Empty made Null", chunks[1], 1},
      {"a cell's Long made Single", chunks[2], 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes[workspace::PayloadFileByte(c.chunk, 4 + 64)] = c.type;
    env.ExpectPartialAndSavedWhole(bytes, 14806, workspace::PayloadFileByte(c.chunk, 4 + 64));
  }
  EXPECT_EQ(d.MeshCollection[0]->Vor[0]->Tag.VarType(), 3);
  EXPECT_EQ(d.MeshCollection[0]->Vor[0]->Tag.ToLong(), vertex);
}

}  // namespace saved_drawing_test
}  // namespace mdv::commands
