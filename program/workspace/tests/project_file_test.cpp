// The project file: the writer against files built by tools/build_project_file.py, the
// reader on them and on bad input, and the project commands' faults.

#include "program/workspace/project_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "base/binary_io.h"
#include "base/error.h"
#include "drawing/canvas/plandrix.h"
#include "platform/flex_grid.h"
#include "platform/settings.h"
#include "program/shell/install_folder.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::Golden;
using testing::ReadAll;
using testing::WorkspaceEnv;
using testing::WriteAll;

// A byte-level difference in a readable form.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "none";
  return "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
         std::to_string(b.size());
}

TEST(ProjectFile, ChunkRecordsCutPayloadsIntoBlocks) {
  std::string file;
  WriteChunk(file, "a", "A");
  WriteChunk(file, "b", std::string(1024, 'B'));
  WriteChunk(file, "c", std::string(1025, 'C'));
  const std::string golden = Golden("chunk_sizes.mdv");
  EXPECT_EQ(FirstDifference(file, golden), "none");

  const std::vector<ChunkRef> chunks = ListChunks(golden);
  ASSERT_EQ(chunks.size(), 3u);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {1024, 1}, {1025, 2}};
  std::string payload;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i].len, sizes[i].first);
    EXPECT_EQ(chunks[i].nblocks, sizes[i].second);
    ChunkPayload(golden, chunks[i], payload);
    EXPECT_EQ(payload,
              std::string(static_cast<std::size_t>(sizes[i].first), static_cast<char>('A' + i)));
  }

  // A record that would begin past the format's 2 GB offsets: an error, nothing written.
  std::ostringstream past;
  std::int64_t length = std::numeric_limits<std::int32_t>::max();
  EXPECT_THROW(WriteChunk(past, "pt", "x", length), base::Error);
  EXPECT_TRUE(past.str().empty());
}

TEST(ProjectFile, ANewProjectIsWrittenAsTheHandMadeFile) {
  WorkspaceEnv env;
  Document doc;
  doc.MeshCollection.front()->Id = "{1-2}";
  const std::string path = env.dir.File("new.mdv");
  doc.SavePrj(path, false);
  EXPECT_EQ(FirstDifference(ReadAll(path), Golden("new_project.mdv")), "none");
  EXPECT_EQ(doc.ProjectFileName, path);
}

TEST(ProjectFile, TwoModelsReadAndWriteBackByteForByte) {
  WorkspaceEnv env;
  const std::string golden = Golden("two_models.mdv");
  const std::string in = env.dir.File("in.mdv");
  WriteAll(in, golden);
  Document doc;
  ASSERT_EQ(doc.OpenPrj(in, false), OpenResult::kOpened);
  ASSERT_EQ(doc.MeshCollection.size(), 2u);
  const Mesh& dtm = *doc.MeshCollection[0];
  EXPECT_EQ(doc.ActiveMesh.get(), &dtm);
  EXPECT_EQ(dtm.Name, "DTM 1");
  EXPECT_EQ(dtm.pt->Count(), 4);
  EXPECT_EQ(dtm.Tr->TriangleCount(), 2);
  EXPECT_EQ(dtm.Levels.size(), 1u);
  EXPECT_EQ(dtm.Vor.size(), 1u);
  const Mesh& sez = *doc.MeshCollection[1];
  EXPECT_TRUE(sez.IsSection());
  EXPECT_EQ(sez.sec.PT2D->Count(), 2);
  EXPECT_EQ(sez.sec.PTSez->Count(), 2);
  ASSERT_EQ(doc.DrawingObjects.size(), 2u);
  const auto& text = std::get<std::shared_ptr<cObj>>(doc.DrawingObjects[1]);
  EXPECT_EQ(text->Text, "Quota 12");
  EXPECT_TRUE(text->IsPrivate);
  EXPECT_EQ(VolumeRecord.VolNeg, -20.25);

  const std::string out = env.dir.File("out.mdv");
  doc.SavePrj(out, false);
  EXPECT_EQ(FirstDifference(ReadAll(out), golden), "none");
  VolumeRecord = VolumeData();
}

TEST(ProjectFile, ReaderTakesUpperCaseTagsUnknownChunksAndNineteenRecordObjects) {
  WorkspaceEnv env;
  const std::string in = env.dir.File("old.mdv");
  WriteAll(in, Golden("reader_only.mdv"));
  Document doc;
  ASSERT_EQ(doc.OpenPrj(in, false), OpenResult::kOpened);
  EXPECT_EQ(doc.Panel().Value("backcolor").VarType(), 3);  // kept as read: a Long
  EXPECT_EQ(doc.Panel().Value("BackColor").ToLong(), 255);
  EXPECT_EQ(doc.DrawingExtents.xMax, 500);
  ASSERT_EQ(doc.MeshCollection.size(), 1u);
  EXPECT_EQ(doc.MeshCollection[0]->Name, "Rilievo");
  ASSERT_EQ(doc.DrawingObjects.size(), 1u);
  const auto& o = std::get<std::shared_ptr<cObj>>(doc.DrawingObjects[0]);
  EXPECT_EQ(o->Model, 1500);
  EXPECT_EQ(o->XPos, 4);
  EXPECT_EQ(o->YPos, 5.5);
  EXPECT_EQ(o->FontSize, 9.5f);
  EXPECT_EQ(o->Color, 12);
  EXPECT_EQ(o->BMP_Stretch, 2);
  EXPECT_EQ(o->LayerVisible, 1);
}

// Bad input: what is no project leaves the open project as it was; a payload that
// fails keeps what was read before it.
TEST(ProjectFile, BadFilesLeaveTheProjectOrKeepWhatWasRead) {
  WorkspaceEnv env;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  auto at_chunk = [&](const char* tag) {
    for (const ChunkRef& c : chunks) {
      if (c.tag == tag) return c;
    }
    return ChunkRef{};
  };
  // A "pt" chunk whose point count claims more points than its bytes hold.
  std::string short_points = good;
  short_points.replace(at_chunk("pt").blocks_at + 2 + 4 + 64 + 2 + 4 + 8, 4,
                       std::string("\xFF\xFF\x00\x00", 4));
  // A chunk count beyond the bytes left.
  std::string huge_blocks = good;
  huge_blocks.replace(at_chunk("mesh").blocks_at - 8, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  // A payload length past 2 GB (negative as an i32).
  std::string negative_len = good;
  negative_len.replace(at_chunk("mesh").blocks_at - 14, 4, std::string("\x00\x00\x00\x80", 4));
  // A model chunk before any "mesh".
  std::string orphan;
  WriteChunk(orphan, "pt", std::string(120, '\0'));
  WriteChunk(orphan, "mesh", std::string(312, ' '));
  // An unknown VarType in the settings.
  std::string bad_type;
  WriteChunk(bad_type, "mesh", std::string(312, ' '));
  WriteChunk(bad_type, "app", std::string("\x01\x00\x00\x00\x01\x00X\x63\x00", 9));
  // A short volume record.
  std::string short_volumes;
  base::BinaryWriter volumes;
  SaveVolumeRecord(volumes);
  WriteChunk(short_volumes, "mesh", std::string(312, ' '));
  WriteChunk(short_volumes, "volumi", volumes.Buffer().substr(0, 100));
  std::string no_mesh;
  WriteChunk(no_mesh, "app", std::string(4, '\0'));

  const struct {
    const char* name;
    std::string bytes;
    OpenResult want;
  } cases[] = {
      {"empty", "", OpenResult::kRefused},
      {"junk", "Questo non è un progetto", OpenResult::kRefused},
      {"truncated", good.substr(0, good.size() - 700), OpenResult::kRefused},
      {"count beyond the bytes", huge_blocks, OpenResult::kRefused},
      {"length past 2 GB", negative_len, OpenResult::kRefused},
      {"no model", no_mesh, OpenResult::kRefused},
      {"model chunk before mesh", orphan, OpenResult::kRefused},
      {"points beyond the bytes", short_points, OpenResult::kPartial},
      {"unknown VarType", bad_type, OpenResult::kPartial},
      {"short volumi", short_volumes, OpenResult::kPartial},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.MeshCollection.front()->Name = "Mine";
    doc.DrawingObjects.emplace_back(std::make_shared<cObj>());
    const std::string path = env.dir.File("bad.mdv");
    WriteAll(path, c.bytes);
    env.host.ClearCalls();
    EXPECT_EQ(doc.OpenPrj(path, false), c.want) << c.name;
    EXPECT_EQ(env.host.calls("MessageBox").size(), 1u) << c.name;
    ASSERT_FALSE(doc.MeshCollection.empty()) << c.name;
    ASSERT_TRUE(doc.ActiveMesh) << c.name;
    if (c.want == OpenResult::kRefused) {
      EXPECT_EQ(doc.MeshCollection.front()->Name, "Mine") << c.name;
      EXPECT_EQ(doc.DrawingObjects.size(), 1u) << c.name;
    }
  }
  // The partly read project keeps its models read before the failing chunk, and its
  // panel and extents show the settings it read, not the store's.
  env.store.Save(program::kAppKey, "10457", "SelColor", "65280");
  env.store.Save(program::kAppKey, "Proprietà disegno", "xMax", "250");
  Document doc;
  WriteAll(env.dir.File("bad.mdv"), short_points);
  env.host.QueueFileDialog({true, env.dir.File("bad.mdv"), 1});
  doc.ApriProgetto();
  EXPECT_EQ(doc.MeshCollection.front()->Name, "DTM 1");
  EXPECT_EQ(doc.MeshCollection.front()->pt->Count(), 0);
  const platform::FlexGrid& g = *doc.Panel().Flex1();
  int sel = -1;
  for (int r = 1; r < g.Rows(); ++r) {
    if (g.HasRowData(r) && doc.Panel().key(g.RowData(r)) == "SelColor") sel = r;
  }
  ASSERT_GT(sel, 0);
  EXPECT_EQ(g.TextMatrix(sel, 3), "     &H000000FF&");
  EXPECT_EQ(doc.DrawingExtents.xMax, 100);
  // ... and no path: Save asks for a name instead of writing the part over the whole.
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", "-"), "-");
  const std::string before = ReadAll(env.dir.File("bad.mdv"));
  env.host.ClearCalls();
  doc.Salva();
  EXPECT_EQ(env.host.calls("SaveFileDialog").size(), 1u);
  EXPECT_EQ(ReadAll(env.dir.File("bad.mdv")), before);
}

// What the writer once refused made the whole project unsavable; what the panel
// could not list made an open fail after the project was replaced.
TEST(ProjectFile, AnUnnumberedTinAndAColourBeyondALongStillSaveAndOpen) {
  WorkspaceEnv env;
  Document doc;
  doc.ActiveMesh->Tr->AddTriangle(0, 0, 1, 0, 10, 0, 2, 0, 0, 10, 3, 0);
  doc.ActiveMesh->Tr->AddTriangle(10, 0, 2, 0, 10, 10, 4, 0, 0, 10, 3, 0);
  doc.Panel().Value("BackColor", base::Variant(1e20));
  const std::string path = env.dir.File("p.mdv");
  ASSERT_NO_THROW(doc.SavePrj(path, false));

  Document back;
  env.host.ClearCalls();
  ASSERT_EQ(back.OpenPrj(path, false), OpenResult::kOpened);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(back.ActiveMesh->Tr->TriangleCount(), 2);
  EXPECT_EQ(back.ActiveMesh->Tr->PointCount(), 4);  // shared corners merged
  EXPECT_EQ(back.Panel().Value("BackColor").ToDouble(), 1e20);
  ASSERT_NO_THROW(back.SavePrj(env.dir.File("q.mdv"), false));
}

TEST(ProjectFile, AFailedSaveKeepsTheOldFileThePathAndRecent) {
  WorkspaceEnv env;
  Document doc;
  const std::string path = env.dir.File("p.mdv");
  doc.SavePrj(path, false);
  const std::string before = ReadAll(path);
  // A polyline whose tag holds an object cannot be saved: nothing of the new file
  // reaches the old one.
  auto line = std::make_shared<terrain::PointList>();
  line->AddVertex(1, 2, 3, 0);
  line->Tag = base::Variant(std::make_shared<terrain::PointList>());
  doc.DrawingObjects.emplace_back(line);
  doc.ProjectFileName = "elsewhere.mdv";
  EXPECT_THROW(doc.SavePrj(path, false), base::Error);
  EXPECT_EQ(doc.ProjectFileName, "elsewhere.mdv");
  EXPECT_EQ(ReadAll(path), before);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no scratch or temporary file left

  // Save As into a folder that is not there: a message, Recent and the title
  // unchanged, and the save question that asked answers Cancel.
  doc.DrawingObjects.clear();
  doc.ProjectTitle = "old title";
  doc.ProjectChanged = true;
  env.host.QueueMessageBox(platform::kMbResYes);
  env.host.QueueFileDialog({true, env.dir.File("missing/p.mdv"), 1});
  env.host.ClearCalls();
  EXPECT_TRUE(doc.CheckChanges());
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u);  // the question, the failure
  EXPECT_EQ(doc.ProjectTitle, "old title");
  EXPECT_EQ(doc.ProjectFileName, "elsewhere.mdv");
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", "-"), "-");
}

TEST(ProjectFile, ACancelledSaveAsCancelsTheQuestion) {
  WorkspaceEnv env;
  Document doc;
  doc.ProjectChanged = true;
  env.host.QueueMessageBox(platform::kMbResYes);  // save? yes; then the dialog is cancelled
  EXPECT_TRUE(doc.CheckChanges());
  // Save As wrote a picture instead of the project: the project is not saved.
  int others = 0;
  doc.OnSaveAsOther = [&](int, const std::string&) { ++others; };
  env.host.QueueMessageBox(platform::kMbResYes);
  env.host.QueueFileDialog({true, env.dir.File("view.bmp"), 3});
  EXPECT_TRUE(doc.CheckChanges());
  EXPECT_EQ(others, 1);
  env.host.QueueMessageBox(platform::kMbResNo);
  EXPECT_FALSE(doc.CheckChanges());
  env.host.QueueMessageBox(platform::kMbResCancel);
  EXPECT_TRUE(doc.CheckChanges());
  doc.ProjectChanged = false;
  EXPECT_FALSE(doc.CheckChanges());
}

TEST(ProjectFile, PlainSaveStoresTheProgramSettingsWhateverPageIsListed) {
  WorkspaceEnv env;
  Document doc;
  doc.MeshCollection.front()->Id = "{1-2}";
  doc.Panel().PrivateProp = true;
  doc.Panel().InitList("lin", false);
  doc.ProjectFileName = env.dir.File("p.mdv");
  doc.Salva();
  EXPECT_EQ(FirstDifference(ReadAll(doc.ProjectFileName), Golden("new_project.mdv")), "none");
  EXPECT_EQ(doc.Panel().ActiveGroup(), "lin");
  EXPECT_EQ(doc.Panel().key(1), "linName");
}

TEST(ProjectCommands, NewOpenAndImportSetThePathAndTitle) {
  WorkspaceEnv env;
  Document doc;
  int captions = 0;
  doc.OnCaption = [&] { ++captions; };
  const std::string path = env.dir.File("two.mdv");
  WriteAll(path, Golden("two_models.mdv"));
  env.host.QueueFileDialog({true, path, 1});
  doc.DoAction("ID_Apri");
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(doc.ProjectTitle, path);
  EXPECT_FALSE(doc.ProjectChanged);
  EXPECT_EQ(doc.DtmCombo.items, (std::vector<std::string>{"DTM 1", "Sec 1", "All sec"}));
  EXPECT_EQ(doc.DtmCombo.ListIndex, 0);
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", ""), path);

  // An elevation text through Open is no project: no path, no title.
  std::string imported;
  doc.OnImportSrtm = [&](const std::string& p) { imported = p; };
  env.host.QueueFileDialog({true, env.dir.File("dem.txt"), 2});
  doc.DoAction("id_apri");
  EXPECT_EQ(imported, env.dir.File("dem.txt"));
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_EQ(doc.ProjectTitle, "");

  // Open Recent reopens the stored project.
  doc.ProjectChanged = false;
  doc.Execute(1090);
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(doc.MeshCollection.size(), 2u);

  doc.ProjectChanged = false;
  doc.Execute(1010);
  EXPECT_EQ(doc.MeshCollection.size(), 1u);
  EXPECT_EQ(doc.MeshCollection.front()->Name, "DTM 1");
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_FALSE(doc.ProjectChanged);
  EXPECT_GE(captions, 3);

  doc.DrawingObjects.emplace_back(std::make_shared<cObj>());
  doc.Execute(10862);
  EXPECT_TRUE(doc.DrawingObjects.empty());
  EXPECT_TRUE(doc.ProjectChanged);  // it redrew
  VolumeRecord = VolumeData();
}

TEST(ProjectCommands, NewEmptiesTheCanvasPoolOfInsertedDrawings) {
  WorkspaceEnv env;
  Document doc;
  const std::string dxf = env.dir.File("insert.dxf");
  WriteAll(dxf, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n"
                "0\nENDSEC\n0\nEOF\n");
  double x = 0, y = 0, w = 0, h = 0, sx = 1, sy = 1;
  doc.CAD->dwDXF(dxf, x, y, w, h, sx, sy);
  const auto pooled = doc.CAD->UT_GetDXFObject(dxf);
  ASSERT_EQ(doc.CAD->UT_GetDXFObject(dxf), pooled);
  doc.DoAction("ID_Nuovo");
  EXPECT_NE(doc.CAD->UT_GetDXFObject(dxf), pooled);
}

}  // namespace
}  // namespace mdv::workspace
