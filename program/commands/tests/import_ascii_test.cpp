// The point import's memory and its Esc, through the command as a click runs it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/file_buffer.h"
#include "base/variant.h"
#include "platform/forms.h"
#include "platform/scripted_host.h"
#include "program/commands/import_ascii.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {
namespace import_ascii_test {

// Bytes this process has read from files so far (Linux); -1 where the system does not say.
std::int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// The figure in MB that follows `label` in `text`; -1 when there is none.
double MegabytesAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  const std::size_t mb = text.find(" MB", at);
  if (mb == std::string::npos) return -1;
  const std::size_t from = text.rfind(' ', mb - 1);
  return std::stod(text.substr(from + 1, mb - from - 1));
}

struct Env : test::CommandEnv {
  Env() : CommandEnv(InstallCommands) {
    SetImportFormatsPath(dir.File("MVimport.flt"));
    ImportFormats = {test::CsvFormat()};
    SaveImportFormats();
    doc().ActiveMesh->pt->AddVertex(1, 2, 3);
  }
  ~Env() {
    SetImportFormatsPath("");
    ImportMemoryFree = base::MemoryFree;
  }
  terrain::PointList& pt() { return *doc().ActiveMesh->pt; }
  void Import(const std::string& file) {
    host.QueueFormScript("fImport", [file](platform::Form& form) {
      auto& d = static_cast<fImport&>(form);
      d.Combo1.UserSelect(0);
      d.Text1.Text(file);
      d.Command3_Click();
    });
    graf->DoAction("ID_Importa");
  }
  // `lines` lines of `width` bytes each (a name padded with blanks, then x;y;z); with
  // `distinct`, each name ends in its line's number (one name, one place).
  std::string Survey(const std::string& name, int lines, int width, bool distinct = false) {
    const std::string path = dir.File(name);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
      std::string line = (distinct ? std::to_string(i) : "") + ";" + std::to_string(i % 1000) + ";" +
                         std::to_string(i / 1000) + ";5\n";
      line.insert(0, std::string(static_cast<std::size_t>(std::max<int>(1, width - static_cast<int>(line.size()))), 'P'));
      out << line;
    }
    return path;
  }
};

// The import read the whole file and then its points, 4 to 5.5 times the file at its
// peak, admitted up to half the memory free. It reads a piece at a time and foresees
// the points' memory from what the pieces give: a file of short lines that would not
// fit is refused after its first piece, one of long lines the same size is read.
TEST(ImportaFromASCII, AdmitsByWhatThePointsWillTakeAndKeepsNothingOfARefusedFile) {
  Env env;
  ImportMemoryFree = [] { return std::uint64_t{40} << 20; };
  const std::string dense = env.Survey("dense.csv", 1'000'000, 12);    // 12 MB, a million points
  const std::string sparse = env.Survey("sparse.csv", 60'000, 200, true);  // 12 MB, 60,000 points
  const int undo = env.doc().UndoPosition();
  const std::int64_t read_before = BytesRead();
  env.Import(dense);
  const std::int64_t read = BytesRead() - read_before;
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0].rfind("11801-", 0), 0u) << boxes[0].args[0];
  // The first piece's points scaled to the whole file: a million points of 112 bytes,
  // refused after that piece, not read on until the points so far fill the memory.
  const double need = MegabytesAfter(boxes[0].args[0], "11803-");
  EXPECT_GT(need, 100) << boxes[0].args[0];
  EXPECT_LT(need, 115) << boxes[0].args[0];
  if (read_before >= 0) {
    EXPECT_LT(read, std::int64_t{3} << 20);
  }
  EXPECT_EQ(env.pt().Count(), 1);
  double x = 0, y = 0, z = 0;
  env.pt().GetPoint(1, x, y, z);
  EXPECT_EQ(z, 3);

  // The names held so that none is given twice take memory too: some 13 MB for these,
  // beside the points' 18 MB.
  env.host.ClearCalls();
  ImportMemoryFree = [] { return std::uint64_t{25} << 20; };
  env.Import(sparse);
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(env.host.calls("MessageBox")[0].args[0].rfind("11801-", 0), 0u);
  EXPECT_EQ(env.pt().Count(), 1);

  ImportMemoryFree = [] { return std::uint64_t{40} << 20; };
  env.host.ClearCalls();
  env.Import(sparse);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(env.pt().Count(), 60'001);
  EXPECT_EQ(env.pt().PointProperty(60'001, "Name").ToString().size(), 200u - 10u);
  EXPECT_GT(env.doc().UndoPosition(), undo);
}

// The names of the survey a file is added to are held once, not foreseen again for
// every piece of the file still to come: a survey of 100,000 named points (some 4 MB of
// names) had been foreseen as twelve times that beside a 12 MB file.
TEST(ImportaFromASCII, TheSurveysOwnNamesAreForeseenOnce) {
  Env env;
  for (int i = 2; i <= 100'000; ++i) env.pt().AddVertex(i, 2, 3);
  for (int i = 1; i <= 100'000; ++i) env.pt().PointProperty(i, "Name", base::Variant("S" + std::to_string(i)));
  ImportMemoryFree = [] { return std::uint64_t{48} << 20; };
  env.Import(env.Survey("sparse.csv", 60'000, 200, true));
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(env.pt().Count(), 160'000);
}

// A file too large for memory was refused as "Invalid procedure call or argument";
// the refusal says the file is too large (sparse: it costs no disk).
TEST(ImportaFromASCII, AFileTooLargeSaysSoAndChangesNothing) {
  Env env;
  const std::string path = env.Survey("huge.csv", 1, 20);
  std::error_code ec;
  std::filesystem::resize_file(path, std::uintmax_t{8} << 40, ec);
  if (ec) GTEST_SKIP() << "no sparse file of 8 TB here: " << ec.message();
  const int undo = env.doc().UndoPosition();
  env.Import(path);
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0].rfind("11801-", 0), 0u) << boxes[0].args[0];
  EXPECT_EQ(boxes[0].args[0].find("Invalid procedure"), std::string::npos) << boxes[0].args[0];
  EXPECT_EQ(env.pt().Count(), 1);
  EXPECT_EQ(env.doc().UndoPosition(), undo);
}

// The import read no Esc: it stops it, the survey as it was (its points, its extents).
TEST(ImportaFromASCII, EscStopsTheImportWithNothingChanged) {
  Env env;
  const std::string path = env.Survey("survey.csv", 200'000, 20);  // 4 MB: several pieces
  const workspace::DrawingExtentsRecord extents = env.doc().DrawingExtents;
  env.host.AdvanceClock(1000);  // the last report is long past: the next one is made
  env.host.QueueEscKey(false);
  env.host.QueueEscKey(true);
  env.host.SetClockStep(300);
  env.Import(path);
  env.host.SetClockStep(0);
  EXPECT_EQ(env.host.PendingAnswers(), 0u);
  EXPECT_EQ(env.pt().Count(), 1);
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(env.doc().DrawingExtents.xMax, extents.xMax);
  EXPECT_EQ(env.doc().DrawingExtents.yMax, extents.yMax);
}

// An import that brought nothing took an undo step and marked the project changed: after
// three real steps and five tries of a wrong file none of the three could be undone, and
// Exit asked to save an untouched project.
TEST(Importa, AnImportThatBringsNothingLeavesNoUndoStepAndNoChange) {
  Env env;
  workspace::Document& d = env.doc();
  auto file = [&](const std::string& name, const std::string& bytes) {
    const std::string path = env.dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // format: 0 the survey layout, 1 DXF; option: 0 add, 1 a new survey, 3 breaklines
  // only; route: the DXF import's pooled reader (-1) or the plain one (0).
  auto import = [&](const std::string& path, int format, int option = 0, int route = 0) {
    env.host.QueueFormScript("fImport", [=](platform::Form& form) {
      auto& f = static_cast<fImport&>(form);
      f.Combo1.UserSelect(format);
      f.Combo2.ListIndex(option);
      f.Text1.Text(path);
      f.Command3_Click();
      if (format == 1) ImportRequest.CrFlag = route;
    });
    env.graf->DoAction("ID_Importa");
  };
  const struct {
    const char* name;
    std::string bytes;
    int format, option, route;
  } nothing[] = {
      {"empty.csv", "", 0, 0, 0},
      {"refused.csv", "not a point\nnor this one\n", 0, 0, 0},
      {"empty.dxf", "", 1, 0, 0},
      {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0\x07\x01", 26), 1, 0, -1},
      {"none into a new survey.csv", "x\n", 0, 1, 0},
      {"one point, no breakline.csv", "P;1;2;3\n", 0, 3, 0},
  };
  auto import_nothing = [&] {
    for (const auto& c : nothing) {
      SCOPED_TRACE(c.name);
      import(file(c.name, c.bytes), c.format, c.option, c.route);
      EXPECT_EQ(d.MeshCollection.size(), 1u);
      EXPECT_EQ(d.ActiveMesh, d.MeshCollection.front());
    }
  };
  auto points = [&] { return d.ActiveMesh->pt->Count(); };
  auto said = [&](const std::string& number) {
    for (const auto& box : env.host.calls("MessageBox")) {
      if (box.args[0].rfind(number, 0) == 0) return true;
    }
    return false;
  };

  // Untouched: no step to undo, nothing to save, Exit asks nothing.
  d.ProjectChanged = false;
  import_nothing();
  EXPECT_EQ(d.UndoPosition(), 0);
  EXPECT_FALSE(d.ProjectChanged);
  env.host.ClearCalls();
  env.graf->DoAction("ID_Chiudi");
  EXPECT_FALSE(said("10257-")) << env.host.CallLog();

  // Three real steps, five wrong files: Undo takes the three back.
  for (int step = 1; step <= 3; ++step) {
    std::string lines;
    for (int i = 0; i < step; ++i) lines += "P" + std::to_string(i) + ";" + std::to_string(10 * step + i) + ";5;1\n";
    import(file("step" + std::to_string(step) + ".csv", lines), 0);
  }
  ASSERT_EQ(points(), 7);
  d.ProjectChanged = false;  // as saved
  import_nothing();
  EXPECT_FALSE(d.ProjectChanged);
  for (const int want : {4, 2, 1}) {
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(points(), want);
  }
  EXPECT_EQ(d.UndoPosition(), 0);

  // With the ring full, the snapshot a wrong file's step replaced comes back with it.
  for (int step = 1; step <= 6; ++step) import(file("more.csv", "Q;1;" + std::to_string(step) + ";2\n"), 0);
  ASSERT_EQ(points(), 7);
  import(file("empty.csv", ""), 0);
  for (const int want : {6, 5, 4, 3, 2}) {
    env.graf->DoAction("ID_Undo");
    EXPECT_EQ(points(), want);
  }

  // The web map's import the same: a wrong file leaves no step, a point takes one.
  const int undo = d.UndoPosition();
  d.ProjectChanged = false;
  test::MapTextImport(*env.graf, file("map.txt", "no point here\n"));
  env.graf->RunSeam("Graf.ImportaFromASCII");
  EXPECT_EQ(d.UndoPosition(), undo);
  EXPECT_FALSE(d.ProjectChanged);
  test::MapTextImport(*env.graf, file("map.txt", "1;2;3\n"));
  env.graf->RunSeam("Graf.ImportaFromASCII");
  EXPECT_EQ(points(), 3);
  EXPECT_NE(d.UndoPosition(), undo);
  EXPECT_TRUE(d.ProjectChanged);
}

// A wrong file picked (a disk image, a zero-filled download) is one line hundreds of MB
// long: it was held whole and read for minutes with Esc read once. It is refused once
// the line is longer than any survey line (4 MB), a few MB into the file; Esc is read
// while the line is gathered. Sparse files: 500 MB that cost no disk. With 1 GB free
// (a capped address space): the two survey lines before the long one do not foresee
// 500 MB of such lines, too many points for the memory.
TEST(ImportaFromASCII, ALineLongerThanAnySurveyLineIsRefusedEarly) {
  const struct {
    const char* name;
    std::string head;  // the file's first bytes, zeros after them up to 500 MB
    bool esc;
    const char* line;  // where the refusal says the long line starts
  } cases[] = {
      {"zeros", "", false, "11405-Line 1:"},
      {"survey then zeros", "P1;1;2;3\nP2;4;5;6\n", false, "11405-Line 3:"},
      {"Esc on the first poll", "", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    ImportMemoryFree = [] { return std::uint64_t{1} << 30; };
    const std::string path = env.dir.File("image.csv");
    std::ofstream(path, std::ios::binary) << c.head;
    std::error_code ec;
    std::filesystem::resize_file(path, std::uintmax_t{500} << 20, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 500 MB here: " << ec.message();
    const workspace::DrawingExtentsRecord extents = env.doc().DrawingExtents;
    if (c.esc) {
      env.host.AdvanceClock(1000);
      env.host.QueueEscKey(true);
    }
    const std::int64_t read_before = BytesRead();
    env.Import(path);
    const std::int64_t read = BytesRead() - read_before;
    if (read_before >= 0) {
      EXPECT_LT(read, std::int64_t{c.esc ? 2 : 6} << 20);
    }
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    const auto boxes = env.host.calls("MessageBox");
    if (c.line == nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].args[0].rfind("11960-", 0), 0u) << boxes[0].args[0];
      EXPECT_NE(boxes[0].args[0].find(path), std::string::npos) << boxes[0].args[0];
      EXPECT_NE(boxes[0].args[0].find(c.line), std::string::npos) << boxes[0].args[0];
    }
    EXPECT_EQ(env.pt().Count(), 1);
    EXPECT_EQ(env.doc().DrawingExtents.xMax, extents.xMax);
  }
}

}  // namespace import_ascii_test
}  // namespace mdv::commands
