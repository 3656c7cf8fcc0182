// The undo ring.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/host.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/project_file.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "grid_tin.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::WorkspaceEnv;

TEST(UndoRing, SixSnapshotsGiveBackTheNewestFiveInReverse) {
  WorkspaceEnv env;
  Document doc;
  for (int state = 1; state <= 6; ++state) {
    doc.MeshCollection.front()->Name = "state " + std::to_string(state);
    EXPECT_TRUE(doc.Undo_Add());
  }
  doc.MeshCollection.front()->Name = "now";
  doc.Panel().PrivateProp = true;
  doc.Panel().InitList("pnt", false);  // an object page is shown during the undos
  for (int want : {6, 5, 4, 3, 2}) {
    doc.DoAction("ID_Undo");
    EXPECT_EQ(doc.ActiveMesh->Name, "state " + std::to_string(want));
    EXPECT_EQ(doc.Panel().ActiveGroup(), "pnt");
  }
  doc.MeshCollection.front()->Name = "kept";
  doc.Execute(2003);  // the sixth finds no file
  EXPECT_EQ(doc.ActiveMesh->Name, "kept");
  EXPECT_EQ(doc.UndoPosition(), 0);
}

// Undo with nothing left to take back did nothing without a word.
TEST(UndoRing, NothingLeftToUndoIsSaid) {
  WorkspaceEnv env;
  program::LanguageDebug = true;  // a text from the table carries its number
  Document doc;
  std::vector<std::string> said;
  doc.OnSetPanel = [&](int pane, const std::string& text) {
    if (pane == 2) said.push_back(text);
  };
  doc.MeshCollection.front()->Name = "before";
  EXPECT_TRUE(doc.Undo_Add());
  doc.MeshCollection.front()->Name = "after";
  doc.DoAction("ID_Undo");
  const std::size_t after_first = said.size();
  doc.DoAction("ID_Undo");
  doc.Panel().Value("UndoOn", base::Variant(false));
  doc.DoAction("ID_Undo");
  program::LanguageDebug = false;
  EXPECT_EQ(doc.ActiveMesh->Name, "before");
  for (std::size_t i = 0; i < after_first; ++i) EXPECT_EQ(said[i].rfind("11752-", 0), std::string::npos);
  ASSERT_EQ(said.size(), after_first + 2);
  EXPECT_EQ(said[after_first].rfind("11752-", 0), 0u) << said[after_first];
  EXPECT_EQ(said[after_first + 1].rfind("11752-", 0), 0u);
}

TEST(UndoRing, SnapshotsLiveInAFolderOfThisProcess) {
  WorkspaceEnv env;
  Document doc;
  EXPECT_TRUE(doc.Undo_Add());
  const std::string file = doc.UndoFile(1);
  EXPECT_EQ(file, env.host.TempFolder() + "undo-" + std::to_string(::getpid()) + "/^mvtemp.001");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  doc.Undo_Init();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(doc.UndoPosition(), 0);
}

TEST(UndoRing, TheNextStartRemovesTheFoldersOfEndedProgramsOnly) {
  WorkspaceEnv env;
  const std::string temp = env.host.TempFolder();
  const std::string ended = temp + "undo-999999999";  // beyond any process number
  const std::string running = temp + "undo-" + std::to_string(::getppid());
  for (const std::string& folder : {ended, running}) {
    std::filesystem::create_directory(folder);
    testing::WriteAll(folder + "/^mvtemp.001", "snapshot");
  }
  Document doc;
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_TRUE(std::filesystem::exists(running + "/^mvtemp.001"));
}

TEST(UndoRing, OffWritesNothingAndAFailedSnapshotKeepsTheRing) {
  WorkspaceEnv env;
  Document doc;
  doc.Panel().Value("UndoOn", base::Variant(false));
  EXPECT_TRUE(doc.Undo_Add());
  EXPECT_EQ(doc.UndoPosition(), 0);
  EXPECT_FALSE(std::filesystem::exists(doc.UndoFile(1)));

  doc.Panel().Value("UndoOn", base::Variant(true));
  doc.MeshCollection.front()->Name = "first";
  EXPECT_TRUE(doc.Undo_Add());
  ASSERT_EQ(doc.UndoPosition(), 1);
  // Snapshot 2 cannot be written: a folder stands where the file goes.
  std::filesystem::create_directory(doc.UndoFile(2));
  doc.MeshCollection.front()->Name = "second";
  EXPECT_TRUE(doc.Undo_Add());
  EXPECT_EQ(doc.UndoPosition(), 1);
  doc.Undo_Restore();
  EXPECT_EQ(doc.ActiveMesh->Name, "first");
}

// A snapshot that cannot be taken is asked about, in the program's language, before
// the command changes anything (gone on in silence, the next Undo took back two steps):
// Yes goes on without an undo step, No stops with the ring and the changed flag as they
// were.
TEST(UndoRing, ASnapshotThatCannotBeTakenIsAskedGoOnOrStop) {
  for (const int answer : {platform::kMbResYes, platform::kMbResNo}) {
    SCOPED_TRACE(answer);
    WorkspaceEnv env;
    program::LanguageDebug = true;  // a text from the table carries its number
    Document doc;
    doc.MeshCollection.front()->Name = "first";
    EXPECT_TRUE(doc.Undo_Add());
    ASSERT_EQ(doc.UndoPosition(), 1);
    doc.ProjectChanged = false;
    std::filesystem::create_directories(doc.UndoFile(2));  // a folder where the file goes
    env.host.ClearCalls();
    env.host.QueueMessageBox(answer);
    const bool go_on = doc.Undo_Add();
    program::LanguageDebug = false;
    const auto boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string said = boxes[0].args.at(0);
    EXPECT_EQ(said.rfind("10988-", 0), 0u) << said;
    for (const char* text : {"16950-", "16951-", "16952-"}) EXPECT_NE(said.find(text), std::string::npos) << said;
    EXPECT_EQ(boxes[0].args.at(1), std::to_string(platform::kMbYesNo + platform::kMbExclamation));
    EXPECT_EQ(go_on, answer == platform::kMbResYes);
    EXPECT_EQ(doc.ProjectChanged, answer == platform::kMbResYes);
    EXPECT_EQ(doc.UndoPosition(), 1);
    doc.MeshCollection.front()->Name = "second";
    doc.Undo_Restore();
    EXPECT_EQ(doc.ActiveMesh->Name, "first");
  }
}

// Esc at the first, a middle and the last report of an Undo (the snapshot as it is
// read) leaves the project, its snapshot, the ring's position, the changed flag and the
// page shown as they were; without Esc the Undo gives back the project as it was
// before the step, to the byte.
TEST(UndoRing, EscDuringAnUndoLeavesTheProjectAndTheRingAsTheyWere) {
  WorkspaceEnv env;
  Document doc;
  FillGridTin(*doc.ActiveMesh, 201, 500000, 5000000, [](int i, int j) { return 100 + 0.1 * i + 0.01 * j; });
  const std::string before = env.dir.File("before.mdv"), undone = env.dir.File("undone.mdv");
  doc.SavePrj(before, true);
  terrain::Status status;
  status.Listen();
  env.host.SetClockStep(1000);  // every report is due
  // The reports the snapshot's reading makes: it holds the bytes of `before`. (A
  // document made later would empty the ring.)
  std::size_t reads = 0;
  {
    Document probe;
    env.host.ClearCalls();
    ASSERT_EQ(probe.OpenPrj(before, true), OpenResult::kOpened);
    reads = env.host.calls("EscKeyDown").size();
  }
  ASSERT_GE(reads, 10u);
  ASSERT_TRUE(doc.Undo_Add());
  ASSERT_EQ(doc.UndoPosition(), 1);
  const std::string snapshot = testing::ReadAll(doc.UndoFile(1));
  ASSERT_TRUE(snapshot == testing::ReadAll(before));
  const MeshPtr changed = doc.ActiveMesh;
  changed->Name = "after";
  changed->pt->AddVertex(500300, 5000300, 90, 0);
  doc.ProjectChanged = false;
  doc.Panel().PrivateProp = true;
  doc.Panel().InitList("pnt", false);
  for (const std::size_t at : {std::size_t{1}, reads / 2, reads}) {
    SCOPED_TRACE(at);
    for (std::size_t k = 1; k < at; ++k) env.host.QueueEscKey(false);
    env.host.QueueEscKey(true);
    env.host.ClearCalls();
    doc.DoAction("ID_Undo");
    EXPECT_EQ(env.host.calls("EscKeyDown").size(), at);
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    ASSERT_EQ(doc.MeshCollection.size(), 1u);
    EXPECT_EQ(doc.MeshCollection.front(), changed);
    EXPECT_EQ(doc.ActiveMesh, changed);
    EXPECT_EQ(changed->Name, "after");
    EXPECT_EQ(changed->pt->Count(), 201 * 201 + 1);
    EXPECT_EQ(doc.UndoPosition(), 1);
    EXPECT_TRUE(testing::ReadAll(doc.UndoFile(1)) == snapshot);
    EXPECT_FALSE(doc.ProjectChanged);
    EXPECT_FALSE(doc.IgnoreScroll);
    EXPECT_EQ(doc.Panel().ActiveGroup(), "pnt");
    EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
  }
  doc.DoAction("ID_Undo");
  EXPECT_EQ(doc.UndoPosition(), 0);
  EXPECT_FALSE(std::filesystem::exists(doc.UndoFile(1)));
  EXPECT_EQ(doc.Panel().ActiveGroup(), "pnt");
  doc.SavePrj(undone, true);
  EXPECT_TRUE(testing::ReadAll(undone) == testing::ReadAll(before));
}

TEST(UndoRing, ASnapshotReadInPartLeavesNoPathToSaveOver) {
  WorkspaceEnv env;
  Document doc;
  doc.ProjectFileName = env.dir.File("mine.mdv");
  EXPECT_TRUE(doc.Undo_Add());
  std::string snapshot = testing::ReadAll(doc.UndoFile(1));
  WriteChunk(snapshot, "obj", "junk");  // a payload that does not read
  testing::WriteAll(doc.UndoFile(1), snapshot);
  doc.Undo_Restore();
  EXPECT_EQ(doc.ProjectFileName, "");
}

}  // namespace
}  // namespace mdv::workspace
